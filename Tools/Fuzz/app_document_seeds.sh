#!/usr/bin/env bash
# Writes seed inputs for AppDocumentFuzzer into <folder>/<mode>/: each file is the mode byte
# followed by a document, taken from the readers' test fixtures and from SampleData/App.
#   bash Tools/Fuzz/app_document_seeds.sh app-corpus
set -euo pipefail
cd "$(dirname "$0")/../.."
out="${1:?usage: app_document_seeds.sh <folder>}"
n=0
# seed <mode folder> <first byte, octal> <document>
seed() {
  mkdir -p "$out/$1"
  n=$((n + 1))
  { printf "\\$2"; printf '%s' "$3"; } > "$out/$1/seed$n"
}
seedfile() {
  mkdir -p "$out/$1"
  n=$((n + 1))
  { printf "\\$2"; cat "$3"; } > "$out/$1/seed$n"
}

# 0: the serializer's test type.
seed 0 000 '<?xml version="1.0"?><FuzzDoc id="heart" count="-3" unknown="x"><title>Heart &amp; lungs</title><number>7</number><scale>0.5</scale><items><FuzzItem name="a" flag="1"><value>2</value><inner name="b"/></FuzzItem><Other/><FuzzItem name="c" flag="false"/></items><words><string>one</string><string/></words><single name="s" flag=" true "><inner><inner/></inner></single></FuzzDoc>'
seed 0 000 '<FuzzDoc><scale>half</scale></FuzzDoc>'
seed 0 000 '<FuzzDoc count="2147483648"/>'

# 1: the catalogue (byte 1) and a topic page walk (byte 7).
seed 1 001 '<catalog><chapter id="A" title_en="Blood" title_de="Blut"><section id="A1" title_en="Cells"><topic type="image" id="t1" title_en="Red" file="/p1"/><topic type="nothing" id="tx" file="/px"/><topic type="movie" id="t2" title_en="White" file="/p2"/><quiz type="choice" id="q1" title_en="Test" file="/q1" score="8"/><quiz type="tap" id="q2" title_en="Tap" file="/q2"/></section><section id="A2" title_en="Plasma"><topic type="scene" id="t3" title_en="Salt" file="/p3"/><topic type="sceneview" id="t5" file="/p5"/><topic type="parts" id="t6" file="/p6"/></section></chapter><chapter id="B" title_en="Bone"><section id="B1" title_en="Skull"><topic type="figure" id="t4" title_en="Jaw" file="/p4" figures="3"/></section></chapter></catalog>'
seed 1 001 '<catalog><chapter id="A" title_en="A"><section id="S" title_en="S"/><section id="T" title_en="T"></section><section id="U" title_en="U"><topic type="image" id="t" file="/p"/></section></chapter><c k="old" v="t"/><q k="s" v="q1"/></catalog>'
seed 1 007 '<page><en>Text of the page</en><ahead/><hidden/><style r="1" g="0" b="0"/><label id="l1" x="3">Aorta</label></page>'

# 2: a guide text.
seed 2 002 '<guide><entry title="welcome"><step mode="tap"><segment style="" text="Hello" target="a"/><segment style="B" text="World"/></step><step/></entry><entry><step><segment style="" text="Hidden"/></step></entry><entry title="second"><step mode="other"><segment style="x" text="One"/><segment style="low" text="Two"/><segment style="+" text="Three"/><segment style="Up" text="Four"/></step></entry><entry title="third"><step><segment style="" text="Last"/></step></entry></guide>'

# 3: quiz pages, choice (byte 3) and tap (byte 9).
seed 3 003 '<quiz><next/><question>Q1</question><answer>a</answer><answer correct="1">b</answer><answer correct="1">c</answer><next/><question>Q2</question><next/><question>Q3</question><answer>x</answer><answer correct="1">y</answer></quiz>'
seed 3 003 '<quiz><question>Q0</question><answer>z</answer><next/><question>Q1</question></quiz>'
seed 3 011 '<quiz scene="Heart" alt=""><parts>{0|0|hide|.Lung}</parts><next/><question en="Tap the aorta" de="Tippe die Aorta"/><answer>PT_Aorta</answer><answer>PT_Arch</answer><next/><question de="Nur deutsch"/></quiz>'

# 4: saved-view records.
seed 4 004 '<?xml version="1.0" encoding="utf-8"?>
<SavedView>
  <Name>Heart &amp; lungs</Name>
  <Group>A1.2</Group>
  <TopicId>t2</TopicId>
  <Index>4</Index>
  <IsMigrated>false</IsMigrated>
  <Id>638400000000000000_1234</Id>
  <Width>1024</Width>
  <Height>768</Height>
  <FileName>638400000000000000_1234_thumb.png</FileName>
</SavedView>
'
seed 4 004 '<SavedView><Id>../../x</Id><Name>Bad</Name></SavedView>'
seed 4 004 '<SavedView><Name>Left <!-- a note -->ventricle&#13;</Name><Group><![CDATA[A1]]>.2</Group><TopicId>  </TopicId><Id>1_2</Id><Width>4<b/>0</Width></SavedView>'

# 5: the guided tour's topic index.
seed 5 005 '<TopicList><TopicIndices><TopicIndex id="welcome" name="topic.welcome" file="Welcome" hidden="false"/><TopicIndex id="model" name="topic.model" file="Model" hidden=" 1 "/><Other/></TopicIndices><TopicIndex id="outside"/></TopicList>'
seed 5 005 '<TopicList><TopicIndices><TopicIndex/><TopicIndex id="heart" name="topic.heart" file="Heart" hidden=" true "/><TopicIndex id="lungs" hidden="0"/><TopicIndex id="skin" hidden="1"/></TopicIndices><TopicIndex id="outside"/></TopicList>'
seed 5 005 '<TopicList><TopicIndices><TopicIndex id="a" hidden="yes"/></TopicIndices></TopicList>'
seed 5 005 '<Topics><TopicIndices/></Topics>'
seedfile 5 005 SampleData/App/Onboarding/TopicIndex.xml

# Every other XML document of the sample content, once for each mode.
for f in SampleData/App/*.xml SampleData/App/Models/*.xml SampleData/App/Models/Texts/*.xml SampleData/App/Texts/*.xml; do
  for m in 0 1 2 3 4 5; do
    seedfile "$m" "00$m" "$f"
  done
done
echo "wrote $n seeds below $out"

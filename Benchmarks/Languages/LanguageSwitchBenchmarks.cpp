// A language switch against its outside anchor, in one run:
//   LanguageSwitch: Localizer.SetLanguage between two languages of 500 texts each: the table is
//     cleared and refilled from the language's XML text resource (read through the base class
//     library's XmlReader over libxml2), then the change event relabels 500 keyed labels, each
//     translating its key as a KeyedLocalizedText does when the language changes.
//   The anchor: libxml2's text reader filling a std::unordered_map from the same XML, then the
//   same 500 look-ups.
// Reported: the medians of both and their ratio (engine over anchor); nothing is asserted.

#include "Benchmarks/LocalizerStandIns.h"
#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/Engine/CoreModule/Object.h"

#include <libxml/xmlreader.h>

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

KAVRIN_DECLARE_CLASS(LanguageBench_Label);

namespace
{
constexpr int kLabels = 500;

using namespace LocalizerBench;

std::string BenchTable(const char* language)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<texts>\n";
    for (int i = 0; i < kLabels; ++i)
        xml += "  <text key=\"label." + std::to_string(i) + "\">" + language + " label number " + std::to_string(i) + " &amp; more</text>\n";
    return xml + "</texts>\n";
}

std::vector<BenchLabel*> g_Labels;

void EnsureStarted()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    StartLocalizerStandIns();

    g_Tables["Texts/en"] = BenchTable("English");
    g_Tables["Texts/de"] = BenchTable("Deutsch");

    for (int i = 0; i < kLabels; ++i)
        g_Labels.push_back(NewFollowingLabel(LanguageBench_Label, "label." + std::to_string(i)));
}

// libxml2's reader over the same text, each entry's text into the map, then the same look-ups.
size_t AnchorSwitch(const std::string& xml, std::unordered_map<std::string, std::string>& table, const std::vector<std::string>& keys)
{
    table.clear();
    table.emplace(std::string(), std::string());
    xmlTextReaderPtr reader = xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), "texts", nullptr, XML_PARSE_NONET);
    while (xmlTextReaderRead(reader) == 1)
    {
        if (xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT || !xmlStrEqual(xmlTextReaderConstName(reader), BAD_CAST "text"))
            continue;
        xmlChar* key = xmlTextReaderGetAttribute(reader, BAD_CAST "key");
        if (xmlTextReaderRead(reader) == 1 && key != nullptr)
        {
            const xmlChar* value = xmlTextReaderConstValue(reader);
            table.emplace(reinterpret_cast<const char*>(key), value != nullptr ? reinterpret_cast<const char*>(value) : "");
        }
        xmlFree(key);
    }
    xmlFreeTextReader(reader);
    size_t total = 0;
    for (const std::string& key : keys)
    {
        auto found = table.find(key);
        total += found != table.end() ? found->second.size() : 0;
    }
    return total;
}

void LanguageSwitch(benchmark::State& state)
{
    EnsureStarted();
    std::vector<std::string> keys;
    for (int i = 0; i < kLabels; ++i)
        keys.push_back("label." + std::to_string(i));
    std::unordered_map<std::string, std::string> table;
    const std::string* xml[] = {&g_Tables["Texts/de"], &g_Tables["Texts/en"]};
    TimeLanguageSwitches(
        state, g_Labels.back(), [&](size_t which) { benchmark::DoNotOptimize(AnchorSwitch(*xml[which], table, keys)); }, "switch_over_libxml2_map");
}
BENCHMARK(LanguageSwitch)->Unit(benchmark::kMicrosecond);
}

KAVRIN_BEGIN_CLASS(LanguageBench_Label, LocalizerBench::BenchLabel, "LanguageBench.dll", "public class LanguageBench.Label")
    KAVRIN_FIELD(key, "public")
    KAVRIN_FIELD(text, "public")
    KAVRIN_METHOD(LocalizerBench::BenchLabel_Relabel, "public Relabel()")
KAVRIN_END_CLASS()

BENCHMARK_MAIN();

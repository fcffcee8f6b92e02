// The input field's filtered assignment against a plain loop, in one run:
//   NameValueOf16000: assigning a 16,000-character value to a field whose content type is Name
//     (every character through the name filter's letter, case and apostrophe rules, then the
//     value-changed event with no listener). Two values alternate so that every assignment
//     stores.
//   SelectionOf200Lines: the selection quads of a selection over 200 lines of a multi-line field
//     (one quad per line from the text component's generator, here a stand-in laying the lines out
//     with the static test font's advances), into a vertex helper.
// The anchors apply the same rules to the same characters into a std::u16string, and write the
// same 800 vertices from the same character and line tables into a plain array. The ratio
// (engine over anchor) is the price of the script strings and lists, the native calls and the
// vertex helper; each engine result is checked against its anchor's once.

#include "Benchmarks/PairedSamples.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/FontImpl.h"
#include "Modules/TextRendering/Public/Tests/StaticFontFixture.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Scripts/UI/InputField.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace
{
const char kAssembly[] = "InputFieldBench.dll";
constexpr size_t kValueLength = 16000;

// A script class with no fields of its own. It is registered at the end of the file under
// kAssembly, the same name that scripting is started with, so the two uses must stay in step.
struct BenchMarker
{
    ZolvaEngine::MonoBehaviour base;
};

// Builds the field on the first call and returns the same one afterwards. That first call also
// starts scripting and the job system, which is why MultiLineScene calls it too and ignores the
// result. Scripting has to be running before any script component is created here.
ZolvaEngine::UI::InputField* NameField()
{
    static ZolvaEngine::UI::InputField* s_Field = nullptr;
    if (s_Field != nullptr)
        return s_Field;
    StartScriptingWithObjectLayerForBenchmarks(kAssembly);
    if (!IsJobSystemCreated())
        CreateJobSystem();
    GameObject* go = CreateGameObject("field", "RectTransform", nullptr);
    MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
    behaviour->SetScriptFromClass(ZolvaEngine_UI_InputField);
    go->AddComponentInternal(behaviour);
    s_Field = reinterpret_cast<ZolvaEngine::UI::InputField*>(behaviour->GetInstance());
    ZolvaEngine::UI::InputField_set_contentType(s_Field, ZolvaEngine::UI::InputFieldContentType::Name);
    return s_Field;
}

// Repeats the word and cuts the last copy to reach exactly kValueLength. The 21-character name
// list fits 761 times, leaving 19 characters of a final copy. The word must not be empty, or the
// outer loop would never end.
std::u16string Repeated(const char* word)
{
    std::u16string out;
    while (out.size() < kValueLength)
        for (const char* c = word; *c && out.size() < kValueLength; ++c)
            out.push_back(static_cast<char16_t>(*c));
    return out;
}

// The name rules for ASCII letters, apostrophes and spaces, as a plain loop.
void PlainName(const std::u16string& in, std::u16string& out)
{
    out.clear();
    bool hasApostrophe = false;
    for (char16_t c : in)
    {
        // Looks at the last character kept, not the last one read, so dropped characters have no
        // influence. In "ANNE  LEE" the second space is dropped and the L still follows a space.
        const char16_t before = out.empty() ? u'\0' : out.back();
        const bool lower = c >= u'a' && c <= u'z', upper = c >= u'A' && c <= u'Z';
        if (lower || upper)
        {
            // A letter is raised at the start or after a space, and lowered elsewhere except after
            // an apostrophe, where either case stays. So "O'HARA" becomes "O'Hara", while "o'neil"
            // becomes "O'neil".
            if (lower && (out.empty() || before == u' '))
                c = static_cast<char16_t>(c - 32);
            else if (upper && !out.empty() && before != u' ' && before != u'\'')
                c = static_cast<char16_t>(c + 32);
            out.push_back(c);
        }
        else if (c == u'\'' || c == u' ')
        {
            // One apostrophe is kept in the whole value, and no space or apostrophe may follow
            // another. From the second repeat on, "O'HARA" therefore loses its apostrophe and ends
            // as "Ohara". A space at the very start is kept, since there is nothing before it.
            if ((c == u'\'' && hasApostrophe) || (!out.empty() && (before == u' ' || before == u'\'')))
                continue;
            hasApostrophe = hasApostrophe || c == u'\'';
            out.push_back(c);
        }
    }
}

void NameValueOf16000(benchmark::State& state)
{
    ZolvaEngine::UI::InputField* field = NameField();
    const std::u16string values[2] = {Repeated("john o'neil mary ann "), Repeated("ANNE  LEE O'HARA ")};
    kavrin::String* strings[2] = {kavrin_string_new_utf16(values[0].data(), values[0].size()),
                                  kavrin_string_new_utf16(values[1].data(), values[1].size())};
    // The handles hold both strings for the whole loop, so the same two objects can be assigned
    // again and again. They are released after the final check.
    const uint32_t handles[2] = {kavrin_gchandle_new(&strings[0]->header, false), kavrin_gchandle_new(&strings[1]->header, false)};
    std::u16string plain;
    size_t turn = 0;
    PairedSamples samples;
    for (auto _ : state)
    {
        // Both sides use the same index, so after the last pass the field and the plain string
        // come from the same value. The check after the loop depends on that.
        const size_t which = turn++ & 1;
        samples.Run([&] { return PairedSamples::Seconds([&] { ZolvaEngine::UI::InputField_set_text(field, strings[which]); }); },
                    [&] {
                        return PairedSamples::Seconds([&] {
                            PlainName(values[which], plain);
                            benchmark::DoNotOptimize(plain.data());
                        });
                    });
    }
    samples.Report(state, "ratio");
    kavrin::String* stored = ZolvaEngine::UI::InputField_get_text(field);
    if (std::u16string(kavrin_string_chars(stored), static_cast<size_t>(kavrin_string_length(stored))) != plain)
        state.SkipWithError("the field's value is not the plain loop's");
    kavrin_gchandle_free(handles[0]);
    kavrin_gchandle_free(handles[1]);
}
BENCHMARK(NameValueOf16000)->Unit(benchmark::kMicrosecond);

// ---- the stand-in generator: one line per line feed, 18 units apart, the static font's advances ----
constexpr int kLines = 200;
std::u16string g_Laid;
bool BenchPopulate(kavrin::Object*, kavrin::String* str, kavrin::Object*, ZolvaEngine::Color&, int32_t, float, float, int32_t, bool, bool, int32_t,
                   int32_t, int32_t, int32_t, bool, int32_t, float, float, float, float, bool, bool, uint32_t& error)
{
    g_Laid.assign(kavrin_string_chars(str), static_cast<size_t>(kavrin_string_length(str)));
    error = 0;
    return true;
}
void BenchRectExtents(kavrin::Object*, ZolvaEngine::Rect& rect) { rect = {0, 0, 400, 18.0f * kLines}; }
// One more than the text length, for the closing entry that LaidCharacters appends: "ab" reports
// 3. The two must agree.
int32_t BenchCharacterCount(kavrin::Object*) { return static_cast<int32_t>(g_Laid.size()) + 1; }
// A line feed starts a new line even when nothing follows it, and empty text still has one line,
// just as LaidLines lays it out.
int32_t BenchLineCount(kavrin::Object*)
{
    int32_t lines = 1;
    for (char16_t c : g_Laid)
        lines += c == u'\n';
    return lines;
}
// Made-up handles, each distinct and non-zero, starting with 0x9010. Nothing is allocated behind
// them, so destroying one has nothing to release.
intptr_t g_NextBenchGenerator = 0x9000;
intptr_t BenchCreate() { return g_NextBenchGenerator += 0x10; }
void BenchDestroy(intptr_t) {}
// Walks a pen through the text and records where each character starts. A line feed gets a
// zero-width entry at the end of its own line, and only then does the pen return to x = 0 and drop
// 18 units.
std::vector<ZolvaEngine::UICharInfo> LaidCharacters()
{
    std::vector<ZolvaEngine::UICharInfo> out;
    float x = 0, y = 0;
    for (char16_t c : g_Laid)
    {
        const float advance = c == u'\n' ? 0.0f : StaticFontFixture::Advance(c);
        out.push_back({{x, y}, advance});
        x += advance;
        if (c == u'\n')
        {
            x = 0;
            y -= 18;
        }
    }
    // The closing entry gives the pen position after the last character, so an index equal to the
    // text length is still valid.
    out.push_back({{x, y}, 0});
    return out;
}
std::vector<ZolvaEngine::UILineInfo> LaidLines()
{
    std::vector<ZolvaEngine::UILineInfo> out{{0, 18, 0.0f, 2.0f}};
    // The list's size before the push is the index of the new line, which gives its top. For
    // "ab\ncd" the feed at index 2 adds a line starting at character 3 with its top at -18.
    for (size_t i = 0; i < g_Laid.size(); ++i)
        if (g_Laid[i] == u'\n')
            out.push_back({static_cast<int32_t>(i + 1), 18, -18.0f * static_cast<float>(out.size()), 2.0f});
    return out;
}
void BenchCharacters(kavrin::Object*, kavrin::Object* list)
{
    auto* typed = reinterpret_cast<kavrin::List<ZolvaEngine::UICharInfo>*>(list);
    kavrin::list_detail::Clear(typed);
    for (const ZolvaEngine::UICharInfo& c : LaidCharacters())
        kavrin::list_detail::Add(typed, c);
}
void BenchLinesList(kavrin::Object*, kavrin::Object* list)
{
    auto* typed = reinterpret_cast<kavrin::List<ZolvaEngine::UILineInfo>*>(list);
    kavrin::list_detail::Clear(typed);
    for (const ZolvaEngine::UILineInfo& l : LaidLines())
        kavrin::list_detail::Add(typed, l);
}
void BenchVertices(kavrin::Object*, kavrin::Object* list) { kavrin::list_detail::Clear(reinterpret_cast<kavrin::List<ZolvaEngine::UIVertex>*>(list)); }

struct SelectionScene
{
    ZolvaEngine::UI::InputField* field = nullptr;
    ZolvaEngine::UI::VertexHelper* helper = nullptr;
    std::u16string value;
};

SelectionScene& MultiLineScene()
{
    static SelectionScene s_Scene;
    if (s_Scene.field != nullptr)
        return s_Scene;
    NameField();
    kavrin::AddInternalCall("ZolvaEngine.TextGenerator::Populate_Internal_Injected", &BenchPopulate);
    kavrin::AddInternalCall("ZolvaEngine.TextGenerator::get_rectExtents_Injected", &BenchRectExtents);
    kavrin::AddInternalCall("ZolvaEngine.TextGenerator::get_characterCount", &BenchCharacterCount);
    kavrin::AddInternalCall("ZolvaEngine.TextGenerator::get_lineCount", &BenchLineCount);
    kavrin::AddInternalCall("ZolvaEngine.TextGenerator::Internal_Create", &BenchCreate);
    kavrin::AddInternalCall("ZolvaEngine.TextGenerator::Internal_Destroy", &BenchDestroy);
    kavrin::AddInternalCall("ZolvaEngine.TextGenerator::GetVerticesInternal", &BenchVertices);
    kavrin::AddInternalCall("ZolvaEngine.TextGenerator::GetCharactersInternal", &BenchCharacters);
    kavrin::AddInternalCall("ZolvaEngine.TextGenerator::GetLinesInternal", &BenchLinesList);
    GameObject* root = CreateGameObject("Canvas", "RectTransform", "Canvas", nullptr);
    root->QueryComponent<UI::Canvas>()->SetRenderMode(UI::Canvas::kRenderModeOverlay);
    GameObject* fieldObject = CreateGameObject("field", "RectTransform", nullptr);
    fieldObject->QueryComponent<UI::RectTransform>()->SetParent(root->QueryComponent<UI::RectTransform>(), false);
    MonoBehaviour* fieldBehaviour = CreateObjectFromCode<MonoBehaviour>();
    fieldBehaviour->SetScriptFromClass(ZolvaEngine_UI_InputField);
    fieldObject->AddComponentInternal(fieldBehaviour);
    s_Scene.field = reinterpret_cast<ZolvaEngine::UI::InputField*>(fieldBehaviour->GetInstance());
    GameObject* label = CreateGameObject("Label", "RectTransform", "CanvasRenderer", nullptr);
    UI::RectTransform* rect = label->QueryComponent<UI::RectTransform>();
    rect->SetParent(fieldObject->QueryComponent<UI::RectTransform>(), false);
    // The same 400 x 3600 area that BenchRectExtents reports, with the pivot at the top left, so
    // that lines run down from y = 0 as in the tables.
    rect->SetSizeDelta(Vector2f(400, 18.0f * kLines));
    rect->SetPivot(Vector2f(0.0f, 1.0f));
    MonoBehaviour* textBehaviour = CreateObjectFromCode<MonoBehaviour>();
    textBehaviour->SetScriptFromClass(ZolvaEngine_UI_Text);
    label->AddComponentInternal(textBehaviour);
    auto* text = reinterpret_cast<ZolvaEngine::UI::Text*>(textBehaviour->GetInstance());
    TextRendering::Font* font = CreateObjectFromCode<TextRendering::Font>();
    StaticFontFixture::Fill(*font);
    ZolvaEngine::UI::Text_set_font(text, reinterpret_cast<ZolvaEngine::Font*>(ScriptingWrapperFor(font)));
    kavrin::CallVirtual<void>(kavrin_class_get_method_from_name(ZolvaEngine_UI_Text, "set_fontSize", 1), text, int32_t{16});
    ZolvaEngine::UI::InputField_set_textComponent(s_Scene.field, text);
    ZolvaEngine::UI::InputField_set_lineType(s_Scene.field, ZolvaEngine::UI::InputFieldLineType::MultiLineNewline);
    // Gives 200 lines of 12 characters with feeds between them but none at the end, 2599
    // characters in all. A trailing feed would add a 201st line.
    for (int i = 0; i < kLines; ++i)
    {
        s_Scene.value += u"line of text";
        if (i + 1 < kLines)
            s_Scene.value += u'\n';
    }
    kavrin::String* value = kavrin_string_new_utf16(s_Scene.value.data(), s_Scene.value.size());
    ZolvaEngine::UI::InputField_set_text(s_Scene.field, value);
    // Populates the text's cached generator directly with the whole value instead of waiting for a
    // canvas update. The benchmark reads its character and line tables from g_Laid as soon as this
    // function returns, so the layout has to be in place by then.
    const ZolvaEngine::TextGenerationSettings settings = ZolvaEngine::UI::Text_GetGenerationSettings(text, ZolvaEngine::Vector2{400, 18.0f * kLines});
    kavrin::CallVirtual<bool>(kavrin_class_get_method_from_name(ZolvaEngine_TextGenerator, "PopulateWithErrors", 3),
                              ZolvaEngine::UI::Text_get_cachedTextGenerator(text), value, settings, static_cast<kavrin::Object*>(nullptr));
    // Selects everything by writing the field's state directly, with no input events. The anchor
    // is 0 and the focus 2599, one past the last character.
    s_Scene.field->m_Focused = true;
    s_Scene.field->m_AnchorIndex = 0;
    s_Scene.field->m_FocusIndex = static_cast<int32_t>(s_Scene.value.size());
    s_Scene.helper = ZolvaEngine::UI::VertexHelper_New();
    // The helper is referenced from a native static, so a handle is taken on it and kept for the
    // life of the process.
    kavrin_gchandle_new(reinterpret_cast<kavrin::Object*>(s_Scene.helper), false);
    return s_Scene;
}

struct PlainVertex
{
    float x, y;
};

// One quad per line from the first character's pen to the last selected character's right edge.
void PlainSelection(const std::vector<ZolvaEngine::UICharInfo>& chars, const std::vector<ZolvaEngine::UILineInfo>& lines, int32_t end,
                    std::vector<PlainVertex>& out)
{
    out.clear();
    for (size_t line = 0; line < lines.size(); ++line)
    {
        const int32_t first = lines[line].startCharIdx;
        int32_t last = line + 1 < lines.size() ? lines[line + 1].startCharIdx - 1 : end;
        if (last > end)
            last = end;
        const float left = chars[static_cast<size_t>(first)].cursorPos.x;
        const float right = chars[static_cast<size_t>(last)].cursorPos.x + chars[static_cast<size_t>(last)].charWidth;
        const float top = lines[line].topY, bottom = top - static_cast<float>(lines[line].height);
        // The corners go bottom left, bottom right, top right, top left. The final check compares
        // vertices by index, so this order has to match that of the field's quads.
        out.push_back({left, bottom});
        out.push_back({right, bottom});
        out.push_back({right, top});
        out.push_back({left, top});
    }
}

void SelectionOf200Lines(benchmark::State& state)
{
    SelectionScene& scene = MultiLineScene();
    // The tables are computed once, before the loop, so the anchor's time covers only building the
    // quads. They are valid only after MultiLineScene has populated g_Laid.
    const std::vector<ZolvaEngine::UICharInfo> chars = LaidCharacters();
    const std::vector<ZolvaEngine::UILineInfo> lines = LaidLines();
    // The last selected character, inclusive: 2598, whereas the field's focus index is the
    // exclusive 2599.
    const int32_t end = static_cast<int32_t>(scene.value.size()) - 1;
    std::vector<PlainVertex> plain;
    plain.reserve(4 * kLines);
    PairedSamples samples;
    for (auto _ : state)
    {
        samples.Run(
            [&] {
                return PairedSamples::Seconds([&] {
                    // Cleared inside the timed part because quads are appended: without it the
                    // vertices of every pass would pile up and the count would no longer be 800.
                    ZolvaEngine::UI::VertexHelper_Clear(scene.helper);
                    ZolvaEngine::UI::InputField_BuildSelectionQuads(scene.field, scene.helper, ZolvaEngine::Vector2{0, 0});
                });
            },
            [&] {
                return PairedSamples::Seconds([&] {
                    PlainSelection(chars, lines, end, plain);
                    benchmark::DoNotOptimize(plain.data());
                });
            });
    }
    samples.Report(state, "ratio");
    const int32_t count = ZolvaEngine::UI::VertexHelper_get_currentVertCount(scene.helper);
    // Equal counts are required first, which keeps the index into the plain array in range.
    // Positions are then compared exactly, with no tolerance, and the loop stops at the first
    // difference.
    bool same = count == static_cast<int32_t>(plain.size());
    for (int32_t i = 0; same && i < count; ++i)
    {
        ZolvaEngine::UIVertex v{};
        ZolvaEngine::UI::VertexHelper_PopulateUIVertex(scene.helper, v, i);
        same = v.position.x == plain[static_cast<size_t>(i)].x && v.position.y == plain[static_cast<size_t>(i)].y;
    }
    if (!same)
        state.SkipWithError("the selection quads are not the plain loop's");
}
BENCHMARK(SelectionOf200Lines)->Unit(benchmark::kMicrosecond);
}

KAVRIN_BEGIN_CLASS(InputFieldBench_Marker, BenchMarker, kAssembly, "public class InputFieldBench.Marker : ZolvaEngine.MonoBehaviour")
KAVRIN_END_CLASS()

BENCHMARK_MAIN();

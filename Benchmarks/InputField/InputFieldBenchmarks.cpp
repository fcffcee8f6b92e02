// The input field's filtered assignment against a plain loop, in one run:
//   NameValueOf16000: assigning a 16,000-character value to a field whose content type is Name
//     (every character through the name filter's letter, case and apostrophe rules, then the
//     value-changed event with no listener). Two values alternate so that every assignment
//     stores.
// The anchor applies the same rules to the same characters into a std::u16string. The ratio
// (engine over anchor) is the price of the script string, the behaviour's enabled test per
// character and the event; the engine's result is checked against the anchor's once.

#include "Benchmarks/PairedSamples.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Scripts/UI/InputField.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
const char kAssembly[] = "InputFieldBench.dll";
constexpr size_t kValueLength = 16000;

struct BenchMarker
{
    ZolvaEngine::MonoBehaviour base;
};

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
        const char16_t before = out.empty() ? u'\0' : out.back();
        const bool lower = c >= u'a' && c <= u'z', upper = c >= u'A' && c <= u'Z';
        if (lower || upper)
        {
            if (lower && (out.empty() || before == u' '))
                c = static_cast<char16_t>(c - 32);
            else if (upper && !out.empty() && before != u' ' && before != u'\'')
                c = static_cast<char16_t>(c + 32);
            out.push_back(c);
        }
        else if (c == u'\'' || c == u' ')
        {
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
    const uint32_t handles[2] = {kavrin_gchandle_new(&strings[0]->header, false), kavrin_gchandle_new(&strings[1]->header, false)};
    std::u16string plain;
    size_t turn = 0;
    PairedSamples samples;
    for (auto _ : state)
    {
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
}

KAVRIN_BEGIN_CLASS(InputFieldBench_Marker, BenchMarker, kAssembly, "public class InputFieldBench.Marker : ZolvaEngine.MonoBehaviour")
KAVRIN_END_CLASS()

BENCHMARK_MAIN();

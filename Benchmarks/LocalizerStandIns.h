#pragma once

// The localizer's surroundings for a language benchmark program: its text tables, preferences,
// data asset and log as natives over maps the program fills, labels that translate their key
// when the language changes, as a KeyedLocalizedText does, and the timing loop of a switch
// against its anchor. Each program registers the label class
// under an assembly of its own (LocalizerBenchLabelClass) before starting.

#include "Benchmarks/PairedSamples.h"
#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/Engine/CoreModule/Object.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

KAVRIN_DECLARE_CLASS(ZolvaEngine_TextAsset);

namespace LocalizerBench
{
struct BenchLabel
{
    kavrin::Object header;
    kavrin::String* key;
    kavrin::String* text;
};

inline void BenchLabel_Relabel(BenchLabel* self) { self->text = App::Localizer_Translate(self->key); }

inline std::map<std::string, std::string> g_Tables;
inline std::map<kavrin::Object*, std::string> g_TextOf;
inline kavrin::Object* g_Data = nullptr;
inline std::map<std::string, std::string> g_Prefs;

inline std::string BenchUtf8(kavrin::String* s)
{
    size_t length = 0;
    char* text = kavrin_string_to_utf8(s, &length);
    std::string result(text, length);
    kavrin_free(text);
    return result;
}

inline kavrin::Object* BenchEngineObject(kavrin::Class* klass)
{
    static intptr_t next = 0x10000;
    kavrin::Object* made = kavrin_object_new(klass);
    reinterpret_cast<ZolvaEngine::Object*>(made)->m_CachedPtr = (next += 0x100);
    return made;
}

// The resources, preferences and log as natives the localizer reaches.
inline kavrin::Object* BenchLoad(kavrin::String* path, kavrin::corlib::TypeObject*)
{
    const std::string name = BenchUtf8(path);
    if (name == App::kLocalizerDataPath)
        return g_Data;
    static std::map<std::string, kavrin::Object*> assets;
    auto found = g_Tables.find(name);
    if (found == g_Tables.end())
        return nullptr;
    kavrin::Object*& asset = assets[name];
    if (asset == nullptr)
    {
        asset = BenchEngineObject(ZolvaEngine_TextAsset);
        kavrin_gchandle_new(asset, false);
        g_TextOf[asset] = found->second;
    }
    return asset;
}
inline kavrin::String* BenchAssetText(kavrin::Object* asset) { return kavrin_string_new(g_TextOf[asset].c_str()); }
inline void BenchUnload(kavrin::Object*) {}
inline bool BenchHasKey(kavrin::String* key) { return g_Prefs.count(BenchUtf8(key)) != 0; }
inline kavrin::String* BenchGetString(kavrin::String* key, kavrin::String* fallback)
{
    auto found = g_Prefs.find(BenchUtf8(key));
    return found == g_Prefs.end() ? fallback : kavrin_string_new(found->second.c_str());
}
inline bool BenchSetString(kavrin::String* key, kavrin::String* value)
{
    g_Prefs[BenchUtf8(key)] = BenchUtf8(value);
    return true;
}
inline int32_t BenchGetInt(kavrin::String*, int32_t fallback) { return fallback; }
inline bool BenchSetInt(kavrin::String*, int32_t) { return true; }
inline void BenchLog(int32_t, kavrin::String*, kavrin::Object*) {}

// The runtime with the natives above, the preferences on English and the data asset offering
// English and German.
inline void StartLocalizerStandIns()
{
    StartBareRuntimeForBenchmarks(
        []
        {
            kavrin::AddInternalCall("ZolvaEngine.Resources::Load", &BenchLoad);
            kavrin::AddInternalCall("ZolvaEngine.Resources::UnloadAsset", &BenchUnload);
            kavrin::AddInternalCall("ZolvaEngine.TextAsset::get_text", &BenchAssetText);
            kavrin::AddInternalCall("ZolvaEngine.PlayerPrefs::HasKey", &BenchHasKey);
            kavrin::AddInternalCall("ZolvaEngine.PlayerPrefs::GetString", &BenchGetString);
            kavrin::AddInternalCall("ZolvaEngine.PlayerPrefs::TrySetSetString", &BenchSetString);
            kavrin::AddInternalCall("ZolvaEngine.PlayerPrefs::GetInt", &BenchGetInt);
            kavrin::AddInternalCall("ZolvaEngine.PlayerPrefs::TrySetInt", &BenchSetInt);
            kavrin::AddInternalCall("ZolvaEngine.DebugLogHandler::Internal_Log", &BenchLog);
        });
    g_Prefs[App::kLocalizerLanguageKey] = "en";
    auto* data = reinterpret_cast<App::LocalizerData*>(BenchEngineObject(App_LocalizerData));
    kavrin_gchandle_new(&data->base.base.header, false);
    data->languages = reinterpret_cast<kavrin::ArrayOf<App::LanguageInfo*>*>(kavrin_array_new(App_LanguageInfo, 2));
    const char* codes[] = {"en", "de"};
    for (uint32_t i = 0; i < 2; ++i)
    {
        auto* info = reinterpret_cast<App::LanguageInfo*>(kavrin_object_new(App_LanguageInfo));
        info->code = kavrin_string_new(codes[i]);
        info->displayName = info->code;
        info->boldAllowed = true;
        (*data->languages)[i] = info;
    }
    g_Data = &data->base.base.header;
}

// A label of the class that follows the language, for `key`.
inline BenchLabel* NewFollowingLabel(kavrin::Class* labelClass, const std::string& key)
{
    static kavrin::Method* relabel = kavrin_class_get_method_from_name(labelClass, "Relabel", 0);
    auto* label = reinterpret_cast<BenchLabel*>(kavrin_object_new(labelClass));
    kavrin_gchandle_new(&label->header, false);
    label->key = kavrin_string_new(key.c_str());
    App::Localizer_add_LanguageChanged(
        reinterpret_cast<App::LanguageChangedHandler*>(kavrin_delegate_new(App_LanguageChangedHandler, &label->header, relabel)), true);
    return label;
}

// The codes the switches alternate between: German first, then back to English.
inline kavrin::String* const* BenchLanguages()
{
    static kavrin::String* const languages[] = {kavrin_string_new("de"), kavrin_string_new("en")};
    return languages;
}

// The timing loop of both programs: each round switches the localizer to the other language
// (BenchLanguages()[which], which alternating from 0) and times it in a pair with the anchor's
// work for the same language, `anchor(which)`; the medians and their ratio, named `ratioName`, go
// to the report. `last` is a label the switch relabels, kept from the optimiser.
template <class Anchor>
void TimeLanguageSwitches(benchmark::State& state, const BenchLabel* last, Anchor&& anchor, const char* ratioName)
{
    kavrin::String* const* languages = BenchLanguages();
    PairedSamples samples;
    size_t round = 0;
    for (auto _ : state)
    {
        const size_t which = round++ & 1;
        samples.Run([&] { return PairedSamples::Seconds([&] { App::Localizer_SetLanguage(languages[which]); }); },
                    [&] { return PairedSamples::Seconds([&] { anchor(which); }); });
        benchmark::DoNotOptimize(last->text);
    }
    samples.Report(state, ratioName);
}
}

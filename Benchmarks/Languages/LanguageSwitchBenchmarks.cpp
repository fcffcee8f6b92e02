// A language switch against its outside anchor, in one run:
//   LanguageSwitch: Localizer.SetLanguage between two languages of 500 texts each: the table is
//     cleared and refilled from the language's XML text resource (read through the base class
//     library's XmlReader over libxml2), then the change event relabels 500 keyed labels, each
//     translating its key as a KeyedLocalizedText does when the language changes.
//   The anchor: libxml2's text reader filling a std::unordered_map from the same XML, then the
//   same 500 look-ups.
// Reported: the medians of both and their ratio (engine over anchor); nothing is asserted.

#include "Benchmarks/PairedSamples.h"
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

KAVRIN_DECLARE_CLASS(ZolvaEngine_TextAsset);
KAVRIN_DECLARE_CLASS(LanguageBench_Label);

namespace
{
constexpr int kLabels = 500;

struct BenchLabel
{
    kavrin::Object header;
    kavrin::String* key;
    kavrin::String* text;
};

void BenchLabel_Relabel(BenchLabel* self) { self->text = App::Localizer_Translate(self->key); }

std::map<std::string, std::string> g_Tables;
std::map<kavrin::Object*, std::string> g_TextOf;
kavrin::Object* g_Data = nullptr;
std::map<std::string, std::string> g_Prefs;

std::string BenchUtf8(kavrin::String* s)
{
    size_t length = 0;
    char* text = kavrin_string_to_utf8(s, &length);
    std::string result(text, length);
    kavrin_free(text);
    return result;
}

kavrin::Object* BenchEngineObject(kavrin::Class* klass)
{
    static intptr_t next = 0x10000;
    kavrin::Object* made = kavrin_object_new(klass);
    reinterpret_cast<ZolvaEngine::Object*>(made)->m_CachedPtr = (next += 0x100);
    return made;
}

// The resources, preferences and log as natives the localizer reaches.
kavrin::Object* BenchLoad(kavrin::String* path, kavrin::corlib::TypeObject*)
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
kavrin::String* BenchAssetText(kavrin::Object* asset) { return kavrin_string_new(g_TextOf[asset].c_str()); }
void BenchUnload(kavrin::Object*) {}
bool BenchHasKey(kavrin::String* key) { return g_Prefs.count(BenchUtf8(key)) != 0; }
kavrin::String* BenchGetString(kavrin::String* key, kavrin::String* fallback)
{
    auto found = g_Prefs.find(BenchUtf8(key));
    return found == g_Prefs.end() ? fallback : kavrin_string_new(found->second.c_str());
}
bool BenchSetString(kavrin::String* key, kavrin::String* value)
{
    g_Prefs[BenchUtf8(key)] = BenchUtf8(value);
    return true;
}
int32_t BenchGetInt(kavrin::String*, int32_t fallback) { return fallback; }
bool BenchSetInt(kavrin::String*, int32_t) { return true; }
void BenchLog(int32_t, kavrin::String*, kavrin::Object*) {}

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

    g_Tables["Texts/en"] = BenchTable("English");
    g_Tables["Texts/de"] = BenchTable("Deutsch");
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

    kavrin::Method* relabel = kavrin_class_get_method_from_name(LanguageBench_Label, "Relabel", 0);
    for (int i = 0; i < kLabels; ++i)
    {
        auto* label = reinterpret_cast<BenchLabel*>(kavrin_object_new(LanguageBench_Label));
        kavrin_gchandle_new(&label->header, false);
        label->key = kavrin_string_new(("label." + std::to_string(i)).c_str());
        App::Localizer_add_LanguageChanged(
            reinterpret_cast<App::LanguageChangedHandler*>(kavrin_delegate_new(App_LanguageChangedHandler, &label->header, relabel)), true);
        g_Labels.push_back(label);
    }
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
    kavrin::String* languages[] = {kavrin_string_new("de"), kavrin_string_new("en")};
    const std::string* xml[] = {&g_Tables["Texts/de"], &g_Tables["Texts/en"]};
    PairedSamples samples;
    size_t round = 0;
    for (auto _ : state)
    {
        const size_t which = round++ & 1;
        samples.Run([&] { return PairedSamples::Seconds([&] { App::Localizer_SetLanguage(languages[which]); }); },
                    [&] { return PairedSamples::Seconds([&] { benchmark::DoNotOptimize(AnchorSwitch(*xml[which], table, keys)); }); });
        benchmark::DoNotOptimize(g_Labels.back()->text);
    }
    samples.Report(state, "switch_over_libxml2_map");
}
BENCHMARK(LanguageSwitch)->Unit(benchmark::kMicrosecond);
}

KAVRIN_BEGIN_CLASS(LanguageBench_Label, BenchLabel, "LanguageBench.dll", "public class LanguageBench.Label")
    KAVRIN_FIELD(key, "public")
    KAVRIN_FIELD(text, "public")
    KAVRIN_METHOD(BenchLabel_Relabel, "public Relabel()")
KAVRIN_END_CLASS()

BENCHMARK_MAIN();

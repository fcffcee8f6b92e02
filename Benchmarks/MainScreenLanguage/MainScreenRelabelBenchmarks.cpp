// The main screen's language switch against its outside anchor, in one run:
//   MainScreenRelabel: Localizer.SetLanguage between English and German with the app's own text
//     tables (SampleData/App/Texts): the table is read again from the language's XML resource and
//     the change event relabels one label for every keyed label of the main scene
//     (SampleData/App/level2.txt), each translating its key as a KeyedLocalizedText does.
//   The anchor: a plain loop setting the same labels to the same texts, already translated.
// Reported: the medians of both and their ratio (switch over plain loop); nothing is asserted.

#include "Benchmarks/LocalizerStandIns.h"
#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/Engine/CoreModule/Object.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

KAVRIN_DECLARE_CLASS(MainScreenBench_Label);

namespace
{
using namespace LocalizerBench;

// The source tree (ZOLVA_SOURCE_DIR, else the tree this file was compiled from, a relative path
// taken from the build folder above the program's bin folder).
std::string BenchSourceRoot()
{
    if (const char* env = std::getenv("ZOLVA_SOURCE_DIR"))
        return env;
    std::string root = __FILE__;
    root = root.substr(0, root.rfind("/Benchmarks/"));
    if (root.empty() || root[0] != '/')
    {
        std::error_code error;
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
        if (!error)
            root = (program.parent_path().parent_path() / root).string();
    }
    return root;
}

std::string BenchReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The keys of the scene's keyed labels, in file order (a key shown twice is two labels).
std::vector<std::string> BenchSceneKeys(const std::string& scene)
{
    std::vector<std::string> keys;
    std::istringstream lines(scene);
    std::string line;
    const std::regex key("\"key\": \"([^\"]*)\"");
    while (std::getline(lines, line))
    {
        std::smatch match;
        if (line.rfind("+ ", 0) == 0 && line.find("App.KeyedLocalizedText") != std::string::npos && std::regex_search(line, match, key))
            keys.push_back(match[1]);
    }
    return keys;
}

std::vector<BenchLabel*> g_Labels;
std::vector<std::string> g_Keys;

bool EnsureStarted()
{
    static bool started = false, ready = false;
    if (started)
        return ready;
    started = true;
    StartLocalizerStandIns();

    const std::string root = BenchSourceRoot() + "/SampleData/App/";
    g_Tables["Texts/en"] = BenchReadFile(root + "Texts/en.xml");
    g_Tables["Texts/de"] = BenchReadFile(root + "Texts/de.xml");
    g_Keys = BenchSceneKeys(BenchReadFile(root + "level2.txt"));
    if (g_Tables["Texts/en"].empty() || g_Tables["Texts/de"].empty() || g_Keys.empty())
    {
        std::fprintf(stderr, "The app's texts or main scene are missing below %s (set ZOLVA_SOURCE_DIR).\n", root.c_str());
        return false;
    }

    for (const std::string& key : g_Keys)
        g_Labels.push_back(NewFollowingLabel(MainScreenBench_Label, key));
    ready = true;
    return true;
}

void MainScreenRelabel(benchmark::State& state)
{
    if (!EnsureStarted())
    {
        state.SkipWithError("the app's texts or main scene are missing");
        return;
    }
    // The anchor's texts: what each label shows in each language, translated once beforehand.
    std::vector<kavrin::String*> texts[2];
    for (int which = 0; which < 2; ++which)
    {
        App::Localizer_SetLanguage(BenchLanguages()[which]);
        for (BenchLabel* label : g_Labels)
        {
            texts[which].push_back(label->text);
            kavrin_gchandle_new(&label->text->header, false);
        }
    }
    TimeLanguageSwitches(
        state, g_Labels.back(),
        [&](size_t which) {
            for (size_t i = 0; i < g_Labels.size(); ++i)
                g_Labels[i]->text = texts[which][i];
            benchmark::ClobberMemory();
        },
        "switch_over_plain_loop");
    state.counters["labels"] = double(g_Labels.size());
}
BENCHMARK(MainScreenRelabel)->Unit(benchmark::kMicrosecond);
}

KAVRIN_BEGIN_CLASS(MainScreenBench_Label, LocalizerBench::BenchLabel, "MainScreenBench.dll", "public class MainScreenBench.Label")
    KAVRIN_FIELD(key, "public")
    KAVRIN_FIELD(text, "public")
    KAVRIN_METHOD(LocalizerBench::BenchLabel_Relabel, "public Relabel()")
KAVRIN_END_CLASS()

BENCHMARK_MAIN();

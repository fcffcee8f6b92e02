// The whole shell on a small build of the content builder with the app's language resources: the
// localizer's data asset and text tables load from the build's resources in the player, the
// device languages come from --languages (the second offered language first), and the choice is
// stored in the sandbox's preferences at once.

#include "Classes/ShellMain.h"
#include "Classes/Tests/CaptureRunSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
    const char kLanguageRunSettings[] =
        "[PlayerSettings]\nproductName = Language Run\nbundleVersion = 1.0\n"
        "[BuildSettings]\nscene = Assets/Scenes/Probe.zolva\nm_Version = 2018.2.8f1\nm_GraphicsAPIs = 11, 8\n"
        "[MonoManager]\nassemblies = ZolvaEngine.dll:0, ZolvaEngine.CoreModule.dll:4, ZolvaEngine.UIModule.dll:4, "
        "ZolvaEngine.TextRenderingModule.dll:4, ZolvaEngine.UI.dll:0, App.dll:0\n"
        "[Localizer]\nlanguages = en, de\nname.en = English\nname.de = Deutsch\nbold.de = 0\nnoLineStart.de = )\n";

    // A label that shows the translation of its key follows the language from its Start.
    const char kLanguageRunLevel[] =
        "Canvas - 0 0 0 anchorMin=0,0 anchorMax=0,0 pivot=0.5,0.5 sizeDelta=100,100\n"
        "Label Canvas 0 0 0 anchorMin=0,0 anchorMax=0,0 pivot=0,0 sizeDelta=100,20\n"
        "font Sans face=DejaVuSans size=16\n"
        "= Canvas Canvas renderMode=0\n"
        "= Label CanvasRenderer\n"
        "+ Label App.KeyedLocalizedText {\"key\": \"menu.language\", \"m_FontData\": {\"m_Font\": {\"$asset\": \"Sans\"}, \"m_FontSize\": 16}}\n";

    int LanguageRun(const std::string& bundle, const std::string& sandbox, const char* languages)
    {
        std::vector<std::string> args = {"LanguageRunTests", bundle, "--sandbox", sandbox, "--headless", "--frames", "5",
                                         "--screen", "160x120@1", "--languages", languages};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        return ZolvaShellMain((int)argv.size(), argv.data());
    }
}

TEST(LanguageRun, TheDataAssetAndTablesLoadAndTheDevicesChoiceIsStored)
{
    const std::filesystem::path builder = BuildFolderOfTestProgram() / "bin" / "PlayerDataBuilder";
    if (!std::filesystem::exists(builder))
        GTEST_SKIP() << "the content builder is not built at " << builder;
    TemporaryFolder folder;
    const std::filesystem::path source = std::string(folder / "source");
    const std::filesystem::path bundle = std::string(folder / "bundle");
    std::filesystem::create_directories(source / "Texts");
    std::filesystem::create_directories(bundle / "Data");
    std::ofstream(source / "settings.txt") << kLanguageRunSettings;
    std::ofstream(source / "level0.txt") << kLanguageRunLevel;
    std::ofstream(source / "Texts" / "en.xml") << "<texts><text key=\"menu.language\">Language</text><text key=\"a\">A</text></texts>";
    std::ofstream(source / "Texts" / "de.xml") << "<texts><text key=\"menu.language\">Sprache</text></texts>";
    // The content builder runs as its own program: this process starts the player.
    const std::string command = "'" + builder.string() + "' '" + source.string() + "' '" + (bundle / "Data").string() + "' > /dev/null";
    ASSERT_EQ(0, std::system(command.c_str()));

    const std::string sandbox = folder / "sandbox";
    {
        LogCapture log;
        ASSERT_EQ(0, LanguageRun(bundle.string(), sandbox, "de-AT,en"));
        log.Expect(kLogTypeLog, "Localizer: starting.");
        log.Expect(kLogTypeLog, "Localizer: language set to de.").Times(2);
        log.Expect(kLogTypeLog, "Localizer: 1 texts from 'Texts/de'.");
        log.Forbid(kLogTypeWarning).MessageContains("Localizer");
    }
    // The device's choice was stored at once: a second start reads it (the unit tests of the
    // localizer show that it then ignores the device).
    std::ifstream store(std::filesystem::path(sandbox) / "Library" / "Preferences" / "zolva.userdefaults.json");
    ASSERT_TRUE(store.good());
    const std::string text((std::istreambuf_iterator<char>(store)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, text.find("[\"Language\",\"@\",\"de\"]")) << text;
    EXPECT_NE(std::string::npos, text.find("[\"app.language.nonEnglish\",\"i\",1]")) << text;
}

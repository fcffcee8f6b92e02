// A steady screen of 200 widgets in the whole shell in this process: a scene of its own built
// from the sample's sources (the sample's canvas set-up and 200 images, texts, buttons, toggles
// and sliders) runs 130 frames without input, and the main thread's managed allocations are
// counted at the end of every frame.

#include "Classes/ShellMain.h"
#include "Classes/Tests/CaptureRunSupport.h"
#include "Classes/Tests/WidgetRunSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// A scene of its own: the canvas, scaler, raycaster and event system of the sample, and 200
// widgets in a 20 x 10 grid of cells 40 x 50 units: images, texts, buttons with labels, toggles
// with check marks and sliders with fills and handles, 40 of each.
std::string WidgetScreenOf200()
{
    std::string s = "MainCamera - 0 1 -3\n"
                    "Screen - 0 0 0 anchorMin=0,0 anchorMax=0,0 pivot=0.5,0.5 sizeDelta=100,100\n"
                    "EventSystem - 0 0 0\n"
                    "font ScreenSans face=DejaVuSans size=16\n"
                    "= MainCamera Camera tag=MainCamera fov=60 near=0.3 far=100 clear=2\n"
                    "= Screen Canvas renderMode=0\n"
                    "+ Screen ZolvaEngine.UI.CanvasScaler {\"m_UiScaleMode\": 1, \"m_ReferenceResolution\": {\"x\": 800, \"y\": 600}}\n"
                    "+ Screen ZolvaEngine.UI.GraphicRaycaster\n"
                    "+ EventSystem ZolvaEngine.EventSystems.EventSystem\n"
                    "+ EventSystem ZolvaEngine.EventSystems.StandaloneInputModule\n";
    const char* centre = " anchorMin=0.5,0.5 anchorMax=0.5,0.5 pivot=0.5,0.5 ";
    const char* stretch = " anchorMin=0,0 anchorMax=1,1 pivot=0.5,0.5 sizeDelta=0,0\n";
    auto graphic = [&](const std::string& name, const std::string& fields) {
        s += "= " + name + " CanvasRenderer\n+ " + name + " ZolvaEngine.UI.Image {\"m_Color\": {\"r\": 0.5, \"g\": 0.6, \"b\": 0.7, \"a\": 1}" + fields + "}\n";
    };
    auto text = [&](const std::string& name, const std::string& words) {
        s += "= " + name + " CanvasRenderer\n+ " + name + " ZolvaEngine.UI.Text {\"m_Text\": \"" + words +
             "\", \"m_FontData\": {\"m_Font\": {\"$asset\": \"ScreenSans\"}, \"m_FontSize\": 14}}\n";
    };
    auto ref = [](const std::string& object, const char* component) {
        return std::string("{\"$object\": \"") + object + "\", \"$component\": \"" + component + "\"}";
    };
    for (int i = 0; i < 200; ++i)
    {
        const std::string n = "W" + std::to_string(i);
        const int x = -380 + (i % 20) * 40, y = 225 - (i / 20) * 50;
        s += n + " Screen " + std::to_string(x) + " " + std::to_string(y) + " 0" + centre + "sizeDelta=36,40\n";
        switch (i % 5)
        {
        case 0: graphic(n, ""); break;
        case 1: text(n, "T" + std::to_string(i)); break;
        case 2:
            s += n + "L " + n + " 0 0 0" + stretch;
            graphic(n, "");
            text(n + "L", "B");
            s += "+ " + n + " ZolvaEngine.UI.Button {\"m_TargetGraphic\": " + ref(n, "Image") + "}\n";
            break;
        case 3:
            s += n + "C " + n + " 0 0 0" + centre + "sizeDelta=20,20\n";
            graphic(n, "");
            graphic(n + "C", "");
            s += "+ " + n + " ZolvaEngine.UI.Toggle {\"m_TargetGraphic\": " + ref(n, "Image") + ", \"graphic\": " + ref(n + "C", "Image") +
                 ", \"m_IsOn\": " + (i % 2 == 0 ? "true" : "false") + "}\n";
            break;
        default:
            s += n + "F " + n + " 0 0 0 anchorMin=0,0 anchorMax=0,1 pivot=0.5,0.5 sizeDelta=0,0\n";
            s += n + "H " + n + " 0 0 0 anchorMin=0,0 anchorMax=0,1 pivot=0.5,0.5 sizeDelta=6,0\n";
            graphic(n, "");
            graphic(n + "F", "");
            graphic(n + "H", "");
            s += "+ " + n + " ZolvaEngine.UI.Slider {\"m_TargetGraphic\": " + ref(n + "H", "Image") + ", \"m_FillRect\": " + ref(n + "F", "RectTransform") +
                 ", \"m_HandleRect\": " + ref(n + "H", "RectTransform") + ", \"m_Value\": " + std::to_string((i % 7) / 7.0) + "}\n";
            break;
        }
    }
    return s;
}
}

TEST(WidgetScreenRun, ASteadyScreenOf200WidgetsAllocatesNothingOver100Frames)
{
    namespace fs = std::filesystem;
    const fs::path build = BuildFolderOfTestProgram();
    const char* sourceDir = std::getenv("ZOLVA_SOURCE_DIR");
    if (sourceDir == nullptr || !fs::exists(build / "SampleBundle/Data/globalgamemanagers") || !fs::exists(build / "bin/PlayerDataBuilder"))
        GTEST_SKIP() << "needs ZOLVA_SOURCE_DIR, the sample bundle and PlayerDataBuilder";
    TemporaryFolder folder;
    const fs::path root(folder.Path());
    const fs::path sources = root / "sources", bundle = root / "bundle";
    fs::copy(fs::path(sourceDir) / "SampleData/PlayerData", sources, fs::copy_options::recursive);
    std::ofstream(sources / "level0.txt") << WidgetScreenOf200();
    fs::copy(build / "SampleBundle", bundle, fs::copy_options::recursive);
    const fs::path output = root / "builder.txt";
    const std::string command = "'" + (build / "bin/PlayerDataBuilder").string() + "' '" + sources.string() + "' '" + (bundle / "Data").string() +
                                "' > '" + output.string() + "' 2>&1";
    ASSERT_EQ(0, std::system(command.c_str())) << std::ifstream(output).rdbuf();

    constexpr int kFrames = 130, kSettled = 20, kSteady = 100;
    if (fs::is_directory("/dev/shm"))
        setenv("TMPDIR", "/dev/shm", 1);
    std::vector<std::string> args = {"WidgetScreenRunTests", bundle.string(), "--temporary-sandbox", "--headless", "--frames", std::to_string(kFrames),
                                     "--screen", "240x150@2", "--capture", (root / "captures").string(), "--capture-every", std::to_string(kFrames)};
    static WidgetAllocationProbe probe;
    probe.counts.clear();
    probe.remaining = kFrames + 20;
    RegisterEndOfFrameCallback(&probe, false);
    LogCapture log;
    const int status = RunShellWithArguments(args);
    for (const CapturedLogEntry& entry : log.Entries())
        EXPECT_NE(kLogTypeError, entry.type) << entry.message;
    ASSERT_EQ(0, status);
    ASSERT_TRUE(probe.counts.count(kSettled) && probe.counts.count(kSettled + kSteady));
    EXPECT_EQ(probe.counts[kSettled], probe.counts[kSettled + kSteady]) << "managed allocations over 100 steady frames";
    // The widgets were built (more than one managed object each) and drawn: the last frame shows
    // them over the camera's clear.
    EXPECT_GT(probe.counts[kSettled], 200u);
    const CapturedFrame last = ReadCapturedFrame((root / "captures").string(), kFrames);
    ASSERT_TRUE(last.read) << last.error;
    // The first image's cell, centred at (-380, 225) units: (12, 15) pixels from the top left.
    EXPECT_TRUE(WidgetIs(last, 12, 15, {0.5, 0.6, 0.7})) << WidgetPixelText(last, 12, 15);
}

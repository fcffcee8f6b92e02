// The device turns during a scripted session of the player on the engine's sample bundle, which
// autorotates: from portrait to landscape at frame 30 and back at frame 60. While it is turned the
// frames are the landscape shape and byte-identical to those of a run that started in landscape;
// once it is back they are byte-identical to those of a run that never turned. A surface left at
// the old shape, a camera keeping its old aspect or a layout not redone shows as a difference.

#include "Classes/Tests/CaptureRunSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
namespace fs = std::filesystem;

// Width and height from a PNG's header.
bool RotateRunPngSize(const std::string& bytes, uint32_t& width, uint32_t& height)
{
    if (bytes.size() < 24 || bytes.compare(12, 4, "IHDR") != 0)
        return false;
    auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) | (uint32_t(uint8_t(bytes[at + 2])) << 8) |
               uint32_t(uint8_t(bytes[at + 3]));
    };
    width = be32(16);
    height = be32(20);
    return true;
}

std::string RotateRunFrameName(int frame)
{
    char name[32];
    std::snprintf(name, sizeof(name), "frame-%06d.png", frame);
    return name;
}
}

TEST(RotateRun, TurnedFramesMatchALandscapeRunAndTurnedBackFramesMatchAPortraitRun)
{
    const fs::path bin = TestProgramFolder(), bundle(SampleBundleBesideTestProgram());
    if (!fs::exists(bundle / "Data/globalgamemanagers") || !fs::exists(bin / "zolva-player"))
        GTEST_SKIP() << "needs the sample bundle (ninja SampleBundle) and zolva-player";
    TemporaryFolder folder;
    const fs::path root(folder.Path());
    std::ofstream(root / "turns.txt") << "frame 30 rotate orientation=3\nframe 60 rotate orientation=1\n";
    // The same session without the turns (an interruption at the same frame keeps the runs' event
    // counts alike).
    std::ofstream(root / "still.txt") << "frame 30 resign\nframe 30 active\n";
    struct RotateRunCase
    {
        const char* name;
        const char* screen;
        const char* session;
    };
    const RotateRunCase runs[] = {{"turned", "240x320@1", "turns.txt"}, {"portrait", "240x320@1", "still.txt"}, {"landscape", "320x240@1", "still.txt"}};
    for (const RotateRunCase& run : runs)
    {
        const fs::path out = root / run.name;
        const std::string command = ShellQuoted(bin / "zolva-player") + " " + ShellQuoted(bundle) +
                                    " --temporary-sandbox --headless --frames 100 --screen " + run.screen + " --capture " +
                                    ShellQuoted(out) + " --capture-every 5 --input " + ShellQuoted(root / run.session) + " > " +
                                    ShellQuoted(root / (std::string(run.name) + ".log")) + " 2>&1";
        ASSERT_EQ(0, std::system(command.c_str())) << ReadTextFile(root / (std::string(run.name) + ".log"));
    }
    for (int frame = 35; frame <= 95; frame += 5)
    {
        // The frames at the two turns themselves are left out: which shape they show depends on
        // where in the frame the turn lands, not on the turn being right.
        if (frame == 60)
            continue;
        const bool turned = frame < 60;
        const std::string name = RotateRunFrameName(frame);
        const std::string mine = ReadTextFile(root / "turned" / name);
        uint32_t width = 0, height = 0;
        ASSERT_TRUE(RotateRunPngSize(mine, width, height)) << name;
        EXPECT_EQ(turned ? 320u : 240u, width) << name;
        EXPECT_EQ(turned ? 240u : 320u, height) << name;
        const std::string other = ReadTextFile(root / (turned ? "landscape" : "portrait") / name);
        EXPECT_FALSE(other.empty()) << name;
        EXPECT_TRUE(mine == other) << name << " differs from the " << (turned ? "landscape" : "portrait") << " run's";
    }
    // Before the turn the run is the portrait one.
    EXPECT_TRUE(ReadTextFile(root / "turned" / RotateRunFrameName(25)) == ReadTextFile(root / "portrait" / RotateRunFrameName(25)));
}

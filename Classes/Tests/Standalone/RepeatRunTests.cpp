// Two runs of the player on the engine's sample bundle with the same options give the same
// result: headless on virtual time, with a scripted session that taps, resigns and comes back,
// goes to the background and returns, and gets a memory warning, both runs print the same log
// (apart from the sandbox folder and the GL context's address), capture byte-identical frames
// and write the same sound mix. A frame or sample that depends on the wall clock, on a thread's
// timing or on memory left uninitialised shows here as a difference between the runs.

#include "Classes/Tests/CaptureRunSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The log without its lines that name the run's own sandbox, the GL context's address or a thread's id, or that
// give a wall-clock measurement (the unload and collection timings). The sample's bundle download
// finishes on its loader thread's time, so the frame its report lands in may differ between runs:
// that report's lines go to `download`, in their own order.
std::vector<std::string> RepeatRunLogLines(const std::string& text, std::vector<std::string>& download)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("BundleProps: ", 0) == 0)
            download.push_back(line);
        else if (line.rfind("Sandbox: ", 0) != 0 && line.find("Context handle 0x") == std::string::npos && line.rfind("UnloadTime: ", 0) != 0 &&
                 line.rfind("  Thread -> id: ", 0) != 0 && line.find(" ms (FindLiveObjects: ") == std::string::npos)
            lines.push_back(line);
    return lines;
}
}

TEST(RepeatRun, TwoRunsOfTheSampleBundleGiveTheSameLogFramesAndSound)
{
    const fs::path bin = TestProgramFolder(), bundle(SampleBundleBesideTestProgram());
    if (!fs::exists(bundle / "Data/globalgamemanagers") || !fs::exists(bin / "zolva-player"))
        GTEST_SKIP() << "needs the sample bundle (ninja SampleBundle) and zolva-player";
    TemporaryFolder folder;
    const fs::path root(folder.Path());
    std::ofstream(root / "session.txt") << "frame 10 began id=1 x=100 y=200\n"
                                           "frame 12 ended id=1 x=100 y=200\n"
                                           "frame 40 resign\n"
                                           "frame 55 active\n"
                                           "frame 70 background\n"
                                           "frame 80 foreground\n"
                                           "frame 82 active\n"
                                           "frame 90 memory-warning\n";
    std::string logs[2];
    for (int run = 0; run < 2; ++run)
    {
        const fs::path out = root / ("run" + std::to_string(run));
        fs::create_directories(out);
        const std::string command = ShellQuoted(bin / "zolva-player") + " " + ShellQuoted(bundle) +
                                    " --temporary-sandbox --headless --verbose --frames 120 --screen 320x240@1 --capture " +
                                    ShellQuoted(out / "captures") + " --capture-every 5 --audio-out " + ShellQuoted(out / "mix.wav") +
                                    " --input " + ShellQuoted(root / "session.txt") + " > " + ShellQuoted(out / "log.txt") + " 2>&1";
        const int status = std::system(command.c_str());
        logs[run] = ReadTextFile(out / "log.txt");
        ASSERT_EQ(0, status) << logs[run];
    }
    std::vector<std::string> download0, download1;
    const std::vector<std::string> lines0 = RepeatRunLogLines(logs[0], download0), lines1 = RepeatRunLogLines(logs[1], download1);
    EXPECT_GE(download0.size(), 2u) << "the sample's bundle download reports its steps";
    EXPECT_EQ(download0, download1);
    EXPECT_EQ(lines0.size(), lines1.size());
    for (size_t i = 0; i < lines0.size() && i < lines1.size(); ++i)
        ASSERT_EQ(lines0[i], lines1[i]) << "line " << i << " of the log without the run's own lines";
    int frames = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(root / "run0/captures"))
    {
        const fs::path other = root / "run1/captures" / entry.path().filename();
        ASSERT_TRUE(fs::exists(other)) << other;
        EXPECT_TRUE(ReadTextFile(entry.path()) == ReadTextFile(other)) << entry.path().filename();
        ++frames;
    }
    // As many as the run reports (frames are not presented while the application is inactive).
    long captured = -1;
    const size_t at = logs[0].find("), captured ");
    ASSERT_NE(std::string::npos, at) << logs[0];
    captured = std::strtol(logs[0].c_str() + at + 12, nullptr, 10);
    EXPECT_EQ(captured, frames);
    EXPECT_GE(frames, 10);
    size_t others = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(root / "run1/captures"))
        others += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(size_t(frames), others);
    const std::string mix0 = ReadTextFile(root / "run0/mix.wav"), mix1 = ReadTextFile(root / "run1/mix.wav");
    EXPECT_GT(mix0.size(), 44u);
    EXPECT_TRUE(mix0 == mix1) << "the sound mixes differ";
}

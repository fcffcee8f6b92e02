// The sample scene's touch markers, run by the player on the sample bundle with a scripted session:
// two fingers go down a few frames apart, move, and lift, the first while its marker's pulse is
// still playing, the second after it has ended. Once the first lifts, the second is touch 0: its
// disc keeps following it only if markers go by finger id, not by touch index. The test reads the marker's clips, controller and
// scene lines from the sample's sources and works out on its own, frame by frame from the logged
// frame deltas, each marker's state: the rest, the transition at its exit time (fixed, in
// seconds) and the pulse, with their normalized times, which the verbose log must give within
// 1e-5. The captured frames must show a disc under each finger, where the marker camera projects
// the touch, of the size the clip's scale curve (blended with the rest's during the transition)
// gives, and no disc from the first frame after the lift whose Update finds the marker's state at
// normalized time 1.

#include "Classes/Tests/CubeCaptureRunSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int kMarkerScreenW = 480, kMarkerScreenH = 360;

// The scale curve of a marker clip (its disc's x scale) and its length (the last key's time).
struct MarkerClipText
{
    CubeRunCurve scale;
    double length = 0;
};

bool ReadMarkerClip(const fs::path& file, MarkerClipText& clip, std::string& error)
{
    std::ifstream in(file);
    if (!in)
    {
        error = "cannot read " + file.string();
        return false;
    }
    bool inScale = false;
    for (std::string line; std::getline(in, line);)
    {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string key;
        words >> key;
        if (key == "curve")
        {
            std::string path, component, attribute;
            words >> path >> component >> attribute;
            inScale = path == "Disc" && component == "Transform" && attribute == "m_LocalScale.x";
        }
        else if (key == "key" && inScale)
        {
            CubeRunKey k{0, 0, 0, 0};
            words >> k.time >> k.value;
            if (!(words >> k.inSlope >> k.outSlope))
                k.inSlope = k.outSlope = 0;
            clip.scale.push_back(k);
        }
    }
    if (clip.scale.size() < 2)
    {
        error = file.string() + " has no scale curve of the disc";
        return false;
    }
    clip.length = clip.scale.back().time;
    return true;
}

// The controller's rest state, its one transition into the pulse and the pulse state.
struct MarkerControllerText
{
    std::string layer, rest, pulse;
    double duration = -1, exit = -1, offset = 0;
    bool fixed = false;
};

bool ReadMarkerController(const fs::path& file, MarkerControllerText& controller, std::string& error)
{
    std::ifstream in(file);
    std::vector<std::string> states;
    for (std::string line; std::getline(in, line);)
    {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string key;
        words >> key;
        if (key == "layer")
            words >> controller.layer;
        else if (key == "state")
        {
            states.emplace_back();
            words >> states.back();
        }
        else if (key == "transition" && states.size() == 1)
        {
            words >> controller.pulse;
            for (std::string word; words >> word;)
            {
                if (word == "duration")
                    words >> controller.duration;
                else if (word == "exit")
                    words >> controller.exit;
                else if (word == "offset")
                    words >> controller.offset;
                else if (word == "fixed")
                    controller.fixed = true;
            }
        }
    }
    if (states.size() != 2 || controller.pulse != states[1] || controller.duration <= 0 || controller.exit <= 0 || controller.exit >= 1)
    {
        error = "the marker controller is not a rest state with one exit-time transition into a second state";
        return false;
    }
    controller.rest = states[0];
    return true;
}

// The numbers of the sample scene's marker lines: the camera's place and half height, the disc's
// height above its marker.
struct MarkerSceneText
{
    double cameraX = 0, cameraY = 0, cameraZ = 0, half = 0, near = 0, far = 0, discZ = 0;
    bool found = false;
};

MarkerSceneText ReadMarkerScene(const fs::path& file)
{
    MarkerSceneText scene;
    std::ifstream in(file);
    int parts = 0;
    for (std::string line; std::getline(in, line);)
    {
        std::istringstream words(line);
        std::string name, parent;
        words >> name >> parent;
        if (name == "MarkerCamera" && parent == "-")
            parts += (words >> scene.cameraX >> scene.cameraY >> scene.cameraZ) ? 1 : 0;
        else if (name == "Disc" && parent == "TouchMarker")
        {
            double x = 0, y = 0;
            parts += (words >> x >> y >> scene.discZ) ? 1 : 0;
        }
        else if (line.rfind("= MarkerCamera Camera ", 0) == 0)
        {
            for (std::string word; words >> word;)
            {
                const size_t is = word.find('=');
                if (is == std::string::npos)
                    continue;
                const std::string key = word.substr(0, is);
                const double value = std::atof(word.c_str() + is + 1);
                if (key == "ortho")
                    scene.half = value, ++parts;
                else if (key == "near")
                    scene.near = value;
                else if (key == "far")
                    scene.far = value;
            }
        }
    }
    scene.found = parts == 3;
    return scene;
}

// One finger of the session, in points from the top left (the screen's scale is 1): where it goes
// down, the frames it moves at (a step each), and the frame it lifts.
struct MarkerFinger
{
    int id;
    int downFrame;
    double x, y;
    int moveFrom, moveTo;
    double stepX, stepY;
    int liftFrame;

    // Its place at a session frame.
    void At(int frame, double& px, double& py) const
    {
        const int steps = std::clamp(frame - moveFrom + 1, 0, moveTo - moveFrom + 1);
        px = x + stepX * steps;
        py = y + stepY * steps;
    }
};

// The first finger lifts while its pulse plays; the second well after its pulse has ended. All
// before the sample's widget board shows its canvas over the screen (update 40).
const MarkerFinger kMarkerFingers[2] = {
    {1, 2, 120, 130, 4, 8, 3, -2, 9},
    {2, 4, 340, 250, 6, 20, -2, 1.5, 30},
};

std::string MarkerSession()
{
    std::ostringstream out;
    std::map<int, std::vector<std::string>> lines;
    for (const MarkerFinger& finger : kMarkerFingers)
    {
        auto event = [&](int frame, const char* what) {
            double px = 0, py = 0;
            finger.At(frame, px, py);
            std::ostringstream line;
            line << "frame " << frame << " " << what << " id=" << finger.id << " x=" << px << " y=" << py;
            lines[frame].push_back(line.str());
        };
        event(finger.downFrame, "began");
        for (int frame = finger.moveFrom; frame <= finger.moveTo; ++frame)
            event(frame, "moved");
        event(finger.liftFrame, "ended");
    }
    for (const auto& frame : lines)
        for (const std::string& line : frame.second)
            out << line << "\n";
    return out.str();
}

// A marker's state after an evaluation: the current state and its normalized time, and in the
// transition the next state's, with the transition's progress; the disc's scale.
struct MarkerState
{
    std::string current, next;
    double currentTime = 0, nextTime = 0;
    double scale = 0;
};

// The marker's state once its Animator has run `elapsed` seconds: the rest until its normalized
// time passes the exit time, then the transition (its time counted from the exit point, in
// seconds when fixed, else in the rest's normalized time) into the pulse, whose time starts at the
// offset; the scale blends the rest's and the pulse's by the transition's progress.
MarkerState MarkerStateAfter(double elapsed, const MarkerControllerText& controller, const MarkerClipText& rest, const MarkerClipText& pulse)
{
    MarkerState state;
    const std::string prefix = controller.layer + ".";
    const double restTime = elapsed / rest.length;
    if (restTime < controller.exit)
    {
        state.current = prefix + controller.rest;
        state.currentTime = restTime;
        state.scale = CubeRunHermite(rest.scale, elapsed);
        return state;
    }
    const double since = elapsed - controller.exit * rest.length;
    const double progress = controller.fixed ? since / controller.duration : since / rest.length / controller.duration;
    const double pulseTime = controller.offset + since / pulse.length;
    const double pulseScale = CubeRunHermite(pulse.scale, std::min(pulseTime, 1.0) * pulse.length);
    if (progress < 1.0)
    {
        state.current = prefix + controller.rest;
        state.currentTime = restTime;
        state.next = prefix + controller.pulse;
        state.nextTime = pulseTime;
        state.scale = (1.0 - progress) * CubeRunHermite(rest.scale, std::min(elapsed, rest.length)) + progress * pulseScale;
        return state;
    }
    state.current = prefix + controller.pulse;
    state.currentTime = pulseTime;
    state.scale = pulseScale;
    return state;
}

// The clones' logged states of one frame, in the log's order.
struct MarkerLogged
{
    std::string current, next;
    double currentTime = 0, nextTime = -1;
};

std::vector<MarkerLogged> MarkerLoggedStates(const std::string& log)
{
    std::vector<MarkerLogged> states;
    std::istringstream lines(log);
    const std::string head = "Animator TouchMarker(Clone): layer 0 ";
    for (std::string line; std::getline(lines, line);)
    {
        const size_t at = line.find(head);
        if (at == std::string::npos)
            continue;
        const std::string rest = line.substr(at + head.size());
        char name[128] = {};
        double time = 0;
        if (std::sscanf(rest.c_str(), "state %127s normalized time %lf", name, &time) == 2)
            states.push_back({name, "", time, -1});
        else if (std::sscanf(rest.c_str(), "next state %127s normalized time %lf", name, &time) == 2 && !states.empty())
        {
            states.back().next = name;
            states.back().nextTime = time;
        }
    }
    return states;
}

bool MarkerMagenta(const uint8_t* c) { return c[0] > 2 * c[1] + 10 && c[2] > 2 * c[1] + 10; }

// A disc seen in a frame: how many pixels inside its circle (shrunk by a pixel and a half) are not
// its colour, and how many of the ring from 1.5 to 4 pixels beyond it are.
struct MarkerDiscSeen
{
    int inside = 0, insideWrong = 0, ring = 0, ringWrong = 0;
};

MarkerDiscSeen MarkerDiscIn(const CapturedFrame& frame, double cx, double cy, double radius)
{
    MarkerDiscSeen seen;
    for (int row = std::max(0, int(cy - radius - 5)); row < std::min(frame.height, int(cy + radius + 6)); ++row)
        for (int column = std::max(0, int(cx - radius - 5)); column < std::min(frame.width, int(cx + radius + 6)); ++column)
        {
            const double d = std::hypot(column + 0.5 - cx, row + 0.5 - cy);
            const bool disc = MarkerMagenta(frame.Pixel(column, row));
            if (d < radius - 1.5)
                ++seen.inside, seen.insideWrong += disc ? 0 : 1;
            else if (d > radius + 1.5 && d < radius + 4)
                ++seen.ring, seen.ringWrong += disc ? 1 : 0;
        }
    return seen;
}
}

TEST(TouchMarkerCaptureRun, EachFingersDiscPulsesUnderItAndGoesWhenItsStateReachesOne)
{
    const fs::path bin = TestProgramFolder(), bundle(SampleBundleBesideTestProgram());
    if (std::getenv("ZOLVA_SOURCE_DIR") == nullptr || !fs::exists(bundle / "Data/globalgamemanagers") || !fs::exists(bin / "zolva-player"))
        GTEST_SKIP() << "needs ZOLVA_SOURCE_DIR, the sample bundle (ninja SampleBundle) and zolva-player";
    const fs::path sources = fs::path(std::getenv("ZOLVA_SOURCE_DIR")) / "SampleData/PlayerData";
    MarkerClipText rest, pulse;
    MarkerControllerText controller;
    std::string error;
    ASSERT_TRUE(ReadMarkerClip(sources / "Clips/MarkerRest.clip.txt", rest, error)) << error;
    ASSERT_TRUE(ReadMarkerClip(sources / "Clips/MarkerPulse.clip.txt", pulse, error)) << error;
    ASSERT_TRUE(ReadMarkerController(sources / "Clips/TouchMarker.controller.txt", controller, error)) << error;
    const MarkerSceneText scene = ReadMarkerScene(sources / "level0.txt");
    ASSERT_TRUE(scene.found) << "the sample scene has the marker camera, its orthographic line and the marker's disc";
    ASSERT_GT(scene.cameraZ + scene.far, scene.discZ);
    ASSERT_LT(scene.cameraZ + scene.near, scene.discZ) << "the disc lies between the marker camera's planes";

    TemporaryFolder folder;
    const fs::path root(folder.Path()), captures = root / "captures";
    std::ofstream(root / "session.txt") << MarkerSession();
    const int frames = 36;
    const std::string sandboxPlace = fs::is_directory("/dev/shm") ? "TMPDIR=/dev/shm " : "";
    const std::string command = sandboxPlace + ShellQuoted(bin / "zolva-player") + " " + ShellQuoted(bundle) +
                                " --temporary-sandbox --headless --verbose --frames " + std::to_string(frames) + " --capture " + ShellQuoted(captures) +
                                " --capture-every 1 --screen " + std::to_string(kMarkerScreenW) + "x" + std::to_string(kMarkerScreenH) +
                                "@1 --input " + ShellQuoted(root / "session.txt") + " > " + ShellQuoted(root / "player.txt") + " 2>&1";
    ASSERT_EQ(0, std::system(command.c_str())) << ReadTextFile(root / "player.txt");
    const std::string text = ReadTextFile(root / "player.txt");
    EXPECT_EQ(text.find("is not valid"), std::string::npos) << text;
    EXPECT_EQ(text.find("is not implemented"), std::string::npos) << text;

    // Each frame's delta. Headless, the clock advances by whole display intervals; the log gives
    // the delta to four places only, so it names the display rate, whose interval is taken exact.
    std::vector<double> delta(frames, 0.0);
    std::vector<std::string> logs(frames);
    for (int frame = 0; frame < frames; ++frame)
    {
        const std::string line = "Frame " + std::to_string(frame) + ": time ";
        const size_t at = text.find(line);
        ASSERT_NE(std::string::npos, at) << "frame " << frame << "\n" << text;
        double time = 0;
        double logged = 0;
        ASSERT_EQ(2, std::sscanf(text.c_str() + at + line.size(), "%lf, delta %lf", &time, &logged)) << text.substr(at, 80);
        ASSERT_GT(logged, 0.001) << "frame " << frame;
        delta[frame] = 1.0 / std::round(1.0 / logged);
        ASSERT_NEAR(logged, delta[frame], 5e-5) << "frame " << frame << ": a whole number of frames a second";
        logs[frame] = CubeRunFrameLog(text, frame);
    }
    std::vector<std::vector<MarkerLogged>> logged(frames);
    for (int frame = 0; frame < frames; ++frame)
        logged[frame] = MarkerLoggedStates(logs[frame]);

    // The session's frames become the log's with one offset: the first clone appears in the frame
    // the first finger goes down in.
    int firstClone = -1;
    for (int frame = 0; frame < frames && firstClone < 0; ++frame)
        if (!logged[frame].empty())
            firstClone = frame;
    ASSERT_GE(firstClone, 0) << text;
    const int offset = firstClone - kMarkerFingers[0].downFrame;

    // Each marker's life as the test works it out: from its finger's down frame, its state after
    // each frame's evaluation; it goes in the first frame from its finger's lift on whose Update
    // finds the previous frame's state at 1 or more.
    struct MarkerLife
    {
        int born = 0, gone = -1;
        std::vector<MarkerState> states;
    };
    MarkerLife lives[2];
    for (int m = 0; m < 2; ++m)
    {
        MarkerLife& life = lives[m];
        life.born = kMarkerFingers[m].downFrame + offset;
        life.states.resize(frames);
        double elapsed = 0;
        for (int frame = life.born; frame < frames; ++frame)
        {
            elapsed += delta[frame];
            life.states[frame] = MarkerStateAfter(elapsed, controller, rest, pulse);
        }
        for (int frame = kMarkerFingers[m].liftFrame + offset; frame < frames && life.gone < 0; ++frame)
            if (life.states[frame - 1].currentTime >= 1.0)
                life.gone = frame;
        ASSERT_GT(life.gone, 0) << "marker " << m << " ends within the run";
    }
    // The first marker outlives its finger, the second goes in its lift's frame; the first
    // ends while the second still plays: the test sees both ways of ending.
    EXPECT_GT(lives[0].gone, kMarkerFingers[0].liftFrame + offset + 3);
    EXPECT_EQ(lives[1].gone, kMarkerFingers[1].liftFrame + offset);
    EXPECT_LT(lives[0].gone, lives[1].gone);

    // The log, frame by frame: the live clones' states, compared in order of their normalized
    // times (the clones share a name).
    int transitionsSeen = 0;
    for (int frame = 0; frame < frames; ++frame)
    {
        std::vector<const MarkerState*> expected;
        for (const MarkerLife& life : lives)
            if (frame >= life.born && frame < life.gone)
                expected.push_back(&life.states[frame]);
        std::vector<MarkerLogged> got = logged[frame];
        ASSERT_EQ(expected.size(), got.size()) << "frame " << frame << ":\n" << logs[frame];
        std::sort(expected.begin(), expected.end(), [](const MarkerState* a, const MarkerState* b) { return a->currentTime < b->currentTime; });
        std::sort(got.begin(), got.end(), [](const MarkerLogged& a, const MarkerLogged& b) { return a.currentTime < b.currentTime; });
        for (size_t k = 0; k < got.size(); ++k)
        {
            EXPECT_EQ(expected[k]->current, got[k].current) << "frame " << frame;
            EXPECT_NEAR(expected[k]->currentTime, got[k].currentTime, 1e-5) << "frame " << frame;
            EXPECT_EQ(expected[k]->next, got[k].next) << "frame " << frame;
            if (!expected[k]->next.empty())
            {
                EXPECT_NEAR(expected[k]->nextTime, got[k].nextTime, 1e-5) << "frame " << frame;
                ++transitionsSeen;
            }
        }
    }
    EXPECT_GE(transitionsSeen, 4) << "each marker's transition shows in at least two frames";

    // The frames: each live marker's disc under its finger, where the marker camera projects the
    // touch (in pixels from the bottom left, as the engine gets it) lifted to the disc's plane;
    // its diameter is the scale, in world units, over the camera's pixels per unit.
    const double pixelsPerUnit = kMarkerScreenH / (2.0 * scene.half), aspect = double(kMarkerScreenW) / kMarkerScreenH;
    int discsSeen = 0;
    for (int frame = 0; frame < frames; ++frame)
    {
        const CapturedFrame pixels = ReadCapturedFrame(captures.string(), frame);
        ASSERT_TRUE(pixels.read) << pixels.error;
        ASSERT_EQ(kMarkerScreenW, pixels.width);
        ASSERT_EQ(kMarkerScreenH, pixels.height);
        int expectedDiscPixels = 0, magenta = 0;
        for (int m = 0; m < 2; ++m)
        {
            const MarkerLife& life = lives[m];
            if (frame < life.born)
                continue;
            double px = 0, py = 0;
            kMarkerFingers[m].At(std::min(frame, life.gone - 1) - offset, px, py);
            const double worldX = px, worldY = kMarkerScreenH - py;
            const double cx = ((worldX - scene.cameraX) / (scene.half * aspect) + 1.0) * 0.5 * kMarkerScreenW;
            const double cy = (1.0 - (worldY - scene.cameraY) / scene.half) * 0.5 * kMarkerScreenH;
            const double radius = 0.5 * life.states[std::min(frame, life.gone - 1)].scale * pixelsPerUnit;
            const MarkerDiscSeen seen = MarkerDiscIn(pixels, cx, cy, radius);
            if (frame < life.gone)
            {
                ASSERT_GT(seen.inside, 100) << "frame " << frame << " marker " << m;
                EXPECT_EQ(0, seen.insideWrong) << "frame " << frame << " marker " << m << " at " << cx << "," << cy << " radius " << radius;
                EXPECT_EQ(0, seen.ringWrong) << "frame " << frame << " marker " << m << " at " << cx << "," << cy << " radius " << radius;
                expectedDiscPixels += int(M_PI * radius * radius);
                ++discsSeen;
            }
            else
                EXPECT_EQ(seen.inside, seen.insideWrong) << "frame " << frame << " marker " << m << ": its disc is gone";
        }
        // Nothing else in the frame has the discs' colour.
        for (int row = 0; row < pixels.height; ++row)
            for (int column = 0; column < pixels.width; ++column)
                magenta += MarkerMagenta(pixels.Pixel(column, row)) ? 1 : 0;
        EXPECT_NEAR(expectedDiscPixels, magenta, 8.0 * (1 + std::sqrt(double(expectedDiscPixels)))) << "frame " << frame;
    }
    EXPECT_GT(discsSeen, 40);
}

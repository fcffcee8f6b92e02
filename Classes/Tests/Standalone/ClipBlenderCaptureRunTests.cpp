// Two legacy clips built by a sample script, blended by the Animation component, run by the
// player. The sample's Sample.ClipBlender builds "Swing" (looping) and "Glide" (ping-pong) with
// SetCurve on the local position x and y, the local rotation quaternion and the material colour,
// each with an event that logs its text; it plays Swing and at update 90 cross-fades to Glide over
// 0.5 s, and logs every frame (after the animation step) the time, each state's enabled flag,
// time and weight, and the position, rotation and colour they produced. The test builds a bundle
// of its own with the data builder (the sample scene keeps its cube out of sight) and replays the
// run from the logged times: the states' clocks, the fade of both weights (Swing stopping at the
// end of its fade and posing once more at the smallest weight), the wrap of each clip, its own
// Hermite evaluation of the script's keys and the normalised weighted blend (quaternions summed
// in the same hemisphere, then normalised), all within 1e-5, and the event lines at the updates
// whose clock crossed an event. Then it projects the cube's corners in the captured frames 60
// and 180 and checks the Swing red and the Glide green inside their outline, the sky outside it.

#include "Classes/Tests/CubeCaptureRunSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

using BlendCurve = CubeRunCurve;

// One clip of Sample.ClipBlender (Scripts/App/Samples/ClipBlender.cpp): its length, whether it ping-pongs
// (else it loops), its event, and its curves: position x, y; rotation x, y, z, w; colour r, g, b, a.
struct BlendClip
{
    const char* name;
    double length;
    bool pingPong;
    double eventTime;
    const char* eventText;
    BlendCurve curves[10];
};

const BlendClip kBlendSwing = {"Swing", 1.2, false, 0.3, "swing",
                               {{{0.0, -0.5, 0, 0}, {0.6, 0.5, 0, 0}, {1.2, -0.5, 0, 0}},
                                {{0.0, 1.6, 0, 0}, {0.3, 1.9, 0, 0}, {0.9, 1.5, 0, 0}, {1.2, 1.6, 0, 0}},
                                {{0.0, 0.0, 0, 0}, {1.2, 0.0, 0, 0}},
                                {{0.0, 0.0, 0, 0}, {0.6, 0.5, 0, 0}, {1.2, 0.0, 0, 0}},
                                {{0.0, 0.0, 0, 0}, {1.2, 0.0, 0, 0}},
                                {{0.0, 1.0, 0, 0}, {0.6, 0.866025404, 0, 0}, {1.2, 1.0, 0, 0}},
                                {{0.0, 0.8, 0, 0}, {1.2, 0.6, 0, 0}},
                                {{0.0, 0.1, 0, 0}, {1.2, 0.1, 0, 0}},
                                {{0.0, 0.1, 0, 0}, {1.2, 0.15, 0, 0}},
                                {{0.0, 1.0, 0, 0}, {1.2, 1.0, 0, 0}}}};
const BlendClip kBlendGlide = {"Glide", 1.0, true, 0.35, "glide",
                               {{{0.0, 0.6, 0, 0}, {1.0, 0.0, -0.5, -0.5}},
                                {{0.0, 1.8, 0, 0}, {1.0, 1.4, 0, 0}},
                                {{0.0, 0.0, 0, 0}, {1.0, 0.0, 0, 0}},
                                {{0.0, -0.258819045, 0, 0}, {1.0, 0.382683432, 0, 0}},
                                {{0.0, 0.0, 0, 0}, {1.0, 0.0, 0, 0}},
                                {{0.0, 0.965925826, 0, 0}, {1.0, 0.923879533, 0, 0}},
                                {{0.0, 0.1, 0, 0}, {1.0, 0.15, 0, 0}},
                                {{0.0, 0.7, 0, 0}, {1.0, 0.8, 0, 0}},
                                {{0.0, 0.2, 0, 0}, {1.0, 0.2, 0, 0}},
                                {{0.0, 1.0, 0, 0}, {1.0, 1.0, 0, 0}}}};
constexpr int kBlendCrossFadeUpdate = 90;
constexpr double kBlendFade = 0.5;
// The weight a state that stopped at the end of its fade poses with once more.
constexpr double kBlendStopPoseWeight = 0.0001001, kBlendMinWeight = 0.0001;

// A clip's clock folded into its range: looping from the start, ping-pong reflected at the end.
double BlendWrap(const BlendClip& clip, double time)
{
    if (!clip.pingPong)
        return time - clip.length * std::floor(time / clip.length);
    const double x = time - 2.0 * clip.length * std::floor(time / (2.0 * clip.length));
    return x <= clip.length ? x : 2.0 * clip.length - x;
}

// Whether a clock going from `from` to `to` (forward) passed the clip's event, on any pass: a
// looping clip meets it at eventTime + k * length, a ping-pong one also on the way back, at
// (2 * length - eventTime) + 2k * length.
bool BlendCrossesEvent(const BlendClip& clip, double from, double to)
{
    const double period = clip.pingPong ? 2.0 * clip.length : clip.length;
    std::vector<double> offsets = {clip.eventTime};
    if (clip.pingPong)
        offsets.push_back(2.0 * clip.length - clip.eventTime);
    for (double offset : offsets)
        for (int k = 0; offset + k * period <= to; ++k)
            if (offset + k * period > from)
                return true;
    return false;
}

struct BlendLine
{
    double time;
    int swingOn;
    double swingTime, swingWeight;
    int glideOn;
    double glideTime, glideWeight;
    double value[10]; // position x, y, z; rotation x, y, z, w; colour r, g, b (a is not kept)
};

struct BlendLog
{
    std::map<int, BlendLine> lines;
    std::set<std::pair<int, std::string>> events;
};

BlendLog BlendParse(const std::string& text)
{
    BlendLog log;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        int update = 0;
        BlendLine l = {};
        double alpha = 0;
        char word[32] = {};
        if (std::sscanf(line.c_str(),
                        "ClipBlender: update %d time %lf swing %d %lf %lf glide %d %lf %lf position (%lf, %lf, %lf) rotation (%lf, %lf, %lf, "
                        "%lf) color (%lf, %lf, %lf, %lf)",
                        &update, &l.time, &l.swingOn, &l.swingTime, &l.swingWeight, &l.glideOn, &l.glideTime, &l.glideWeight, &l.value[0],
                        &l.value[1], &l.value[2], &l.value[3], &l.value[4], &l.value[5], &l.value[6], &l.value[7], &l.value[8], &l.value[9],
                        &alpha) == 19)
            log.lines[update] = l;
        else if (std::sscanf(line.c_str(), "ClipBlender: update %d event %31s", &update, word) == 2)
            log.events.insert({update, word});
    }
    return log;
}

// The test scene's numbers: the holder's place.
constexpr double kBlendHolderX = 0.0, kBlendHolderY = -0.4, kBlendHolderZ = 1.0;
}

TEST(ClipBlenderCaptureRun, TheCrossFadeBlendsTheScriptBuiltClipsByTheirWrapFadeAndWeights)
{
    if (!CubeRunPossible())
        GTEST_SKIP() << kCubeRunNeeds;
    TemporaryFolder folder;
    const fs::path root(folder.Path());
    const fs::path sources = CubeRunLaySources(root);
    std::ofstream(sources / "level0.txt")
        << CubeRunScene("", "Holder - 0 -0.4 1\nCube Holder 0 0 0\n", "BlendPaint", "0.5,0.5,0.5,1", "+ Cube Sample.ClipBlender\n");
    std::string builderOutput;
    ASSERT_EQ(CubeRunBuildBundle(root, builderOutput), 0) << builderOutput;

    const int w = 160, h = 120, frames = 200;
    const std::string captures = (root / "captures").string();
    std::string text;
    ASSERT_EQ(CubeRunPlay(root, frames, 60, w, h, text), 0) << text;
    EXPECT_NE(text.find("ClipBlender: 2 states, playing Swing: yes"), std::string::npos) << text;
    EXPECT_NE(text.find("ClipBlender: update 90 cross-fades to Glide over 0.5 s"), std::string::npos);
    for (const char* forbidden : {"is not implemented", "Exception", "must be marked as Legacy", "could not be played"})
        EXPECT_EQ(text.find(forbidden), std::string::npos) << forbidden;
    const BlendLog log = BlendParse(text);

    // Frame f is drawn after update f + 1 (the first update runs before frame 0).
    const int updates = frames + 1;
    ASSERT_EQ(size_t(updates), log.lines.size()) << text;
    for (int u = 1; u <= updates; ++u)
        ASSERT_EQ(1u, log.lines.count(u)) << "update " << u;
    const double fadeFrom = log.lines.at(kBlendCrossFadeUpdate - 1).time, glideFrom = log.lines.at(kBlendCrossFadeUpdate).time;

    // The replay. A state's clock advances by the frame's time while it plays. Swing plays from
    // Start (so its clock reads 0 at update 1); the cross-fade at update 90 starts Glide's clock
    // there, while Swing's fade runs over its own step from update 89: both weights move by
    // 1 / 0.5 per second. Swing stops when its weight reaches 0 (where the float sum meets 0
    // within 1e-5 either update is right: the log says which) and is posed once more that update.
    double swingClock = 0.0, glideClock = 0.0, previousTime = log.lines.at(1).time;
    bool swingOn = true, glideOn = false;
    int swingStopped = 0;
    std::set<std::pair<int, std::string>> expectedEvents;
    for (int u = 1; u <= updates; ++u)
    {
        const BlendLine& l = log.lines.at(u);
        const double dt = l.time - previousTime;
        previousTime = l.time;
        EXPECT_GE(dt, 0.0) << "update " << u;
        double swingWeight = swingOn ? 1.0 : 0.0, glideWeight = 0.0;
        bool swingPosesOnce = false;
        if (swingOn)
        {
            if (u > 1 && BlendCrossesEvent(kBlendSwing, swingClock, swingClock + dt))
                expectedEvents.insert({u, kBlendSwing.eventText});
            swingClock += dt;
            if (u >= kBlendCrossFadeUpdate)
            {
                swingWeight = 1.0 - (l.time - fadeFrom) / kBlendFade;
                const bool ends = swingWeight < -1e-5 || (swingWeight <= 1e-5 && !l.swingOn);
                if (ends)
                {
                    swingOn = false;
                    swingStopped = u;
                    swingPosesOnce = true;
                    swingWeight = 0.0;
                }
            }
        }
        if (u == kBlendCrossFadeUpdate)
            glideOn = true;
        else if (glideOn)
        {
            if (BlendCrossesEvent(kBlendGlide, glideClock, glideClock + dt))
                expectedEvents.insert({u, kBlendGlide.eventText});
            glideClock += dt;
        }
        if (glideOn)
            glideWeight = std::min(1.0, (l.time - glideFrom) / kBlendFade);

        EXPECT_EQ(swingOn ? 1 : 0, l.swingOn) << "update " << u;
        EXPECT_EQ(glideOn ? 1 : 0, l.glideOn) << "update " << u;
        EXPECT_NEAR(swingOn ? swingClock : 0.0, l.swingTime, 1e-5) << "update " << u;
        EXPECT_NEAR(glideOn ? glideClock : 0.0, l.glideTime, 1e-5) << "update " << u;
        EXPECT_NEAR(std::max(swingWeight, 0.0), l.swingWeight, 1e-5) << "update " << u;
        EXPECT_NEAR(glideWeight, l.glideWeight, 1e-5) << "update " << u;

        // The blend: states in the component's order (names descending: Swing, then Glide), those
        // above the smallest weight taking part, weights normalised to sum 1.
        struct Part
        {
            const BlendClip* clip;
            double clock, weight;
        };
        std::vector<Part> parts;
        if (swingPosesOnce)
            parts.push_back({&kBlendSwing, swingClock, kBlendStopPoseWeight});
        else if (swingOn && swingWeight > kBlendMinWeight)
            parts.push_back({&kBlendSwing, swingClock, swingWeight});
        if (glideOn && glideWeight > kBlendMinWeight)
            parts.push_back({&kBlendGlide, glideClock, glideWeight});
        ASSERT_FALSE(parts.empty()) << "update " << u;
        double total = 0.0;
        for (const Part& part : parts)
            total += part.weight;
        double expected[10] = {};
        double q[4] = {0, 0, 0, 0};
        for (const Part& part : parts)
        {
            const double t = BlendWrap(*part.clip, part.clock), weight = part.weight / total;
            expected[0] += weight * CubeRunHermite(part.clip->curves[0], t);
            expected[1] += weight * CubeRunHermite(part.clip->curves[1], t);
            double r[4];
            for (int c = 0; c < 4; ++c)
                r[c] = CubeRunHermite(part.clip->curves[2 + c], t);
            const double dot = r[0] * q[0] + r[1] * q[1] + r[2] * q[2] + r[3] * q[3];
            for (int c = 0; c < 4; ++c)
                q[c] += weight * (dot < 0.0 ? -r[c] : r[c]);
            for (int c = 0; c < 3; ++c)
                expected[7 + c] += weight * CubeRunHermite(part.clip->curves[6 + c], t);
        }
        const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        for (int c = 0; c < 4; ++c)
            expected[3 + c] = q[c] / length;
        static const char* const kNames[10] = {"x", "y", "z", "qx", "qy", "qz", "qw", "r", "g", "b"};
        for (int v = 0; v < 10; ++v)
            EXPECT_NEAR(expected[v], l.value[v], 1e-5) << "update " << u << " " << kNames[v] << " (swing clock " << swingClock
                                                       << ", glide clock " << glideClock << ")";
    }
    // Swing's fade ends half a second after it began, on the update that reaches it.
    EXPECT_GT(swingStopped, kBlendCrossFadeUpdate);
    EXPECT_NEAR(fadeFrom + kBlendFade, log.lines.at(swingStopped).time, 0.04);
    // Both clips fired their events on several passes (Glide's on the way back too).
    EXPECT_GE(std::count_if(expectedEvents.begin(), expectedEvents.end(), [](const auto& e) { return e.second == "swing"; }), 2);
    EXPECT_GE(std::count_if(expectedEvents.begin(), expectedEvents.end(), [](const auto& e) { return e.second == "glide"; }), 3);
    EXPECT_EQ(expectedEvents, log.events);

    // The captures: every pixel centre more than 0.75 pixels inside the hull of the cube's
    // projected corners shows the clip's colour (Swing red at frame 60, Glide green at frame 180),
    // every one more than 0.75 pixels outside it and above the horizon the sky (blue above red).
    for (int frame : {60, 180})
    {
        const CapturedFrame pixels = ReadCapturedFrame(captures, frame);
        ASSERT_TRUE(pixels.read) << pixels.error;
        ASSERT_EQ(w, pixels.width);
        ASSERT_EQ(h, pixels.height);
        const BlendLine& l = log.lines.at(frame + 1);
        const bool green = frame > kBlendCrossFadeUpdate;
        // The pose: a turn about y only (both clips keep x and z of the rotation at 0).
        const double angle = 2.0 * std::atan2(l.value[4], l.value[6]);
        const std::vector<CubeRunPoint> outline =
            CubeRunOutline(kBlendHolderX + l.value[0], kBlendHolderY + l.value[1], kBlendHolderZ + l.value[2], angle, w, h);
        const CubeRunJudged judged = CubeRunJudgeFrame(pixels, outline,
                                                       [green](const uint8_t* rgba)
                                                       {
                                                           const int main = green ? rgba[1] : rgba[0];
                                                           const int other = green ? std::max(rgba[0], rgba[2]) : std::max(rgba[1], rgba[2]);
                                                           return main > other + 20;
                                                       });
        EXPECT_GT(judged.inside, 300) << "frame " << frame;
        EXPECT_GT(judged.outside, 4000) << "frame " << frame;
        EXPECT_EQ(0, judged.wrong) << "frame " << frame << ": pixels of the wrong colour";
    }
}

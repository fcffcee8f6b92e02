// The sample's humanoid, run by the player in a scene of the test's own: the sample scene's
// figure lines, the figure moved in front of the camera. The builder makes the avatar from the
// sample's text (Clips/Figure.avatar.txt: 25 bones and their muscle ranges) and the muscle clip
// (Clips/FigureWave.clip.txt) it plays through the sample's controller; boxes mark the hands and
// the head. The test reads the same two texts and poses the figure itself:
// each muscle turns its joint by the range's angle (the half-angle tangent roll decomposition),
// the rotations chain down the rest skeleton, and the body is placed so that its centre of mass
// and torso orientation sit on the Animator's object, as the clip has no root curves. It checks in
// the captured frames 0 (the clip's first pose), 20 (between its poses) and 90 (its last) that
// each box's pixels are centred where its bone projects.

#include "Classes/Tests/CubeCaptureRunSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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

constexpr int kFigureBones = 25;

// The human bones: name, human parent (-1 for the hips), raw mass, and the muscles on the twist,
// y and z axes ("" for an axis without one).
struct FigureBoneRow
{
    const char* name;
    int parent;
    double mass;
    const char* muscles[3];
};
const FigureBoneRow kFigureBoneRows[kFigureBones] = {
    {"Hips", -1, 12, {"", "", ""}},
    {"LeftUpperLeg", 0, 10, {"Left Upper Leg Twist In-Out", "Left Upper Leg In-Out", "Left Upper Leg Front-Back"}},
    {"RightUpperLeg", 0, 10, {"Right Upper Leg Twist In-Out", "Right Upper Leg In-Out", "Right Upper Leg Front-Back"}},
    {"LeftLowerLeg", 1, 4, {"Left Lower Leg Twist In-Out", "", "Left Lower Leg Stretch"}},
    {"RightLowerLeg", 2, 4, {"Right Lower Leg Twist In-Out", "", "Right Lower Leg Stretch"}},
    {"LeftFoot", 3, 0.8, {"", "Left Foot Twist In-Out", "Left Foot Up-Down"}},
    {"RightFoot", 4, 0.8, {"", "Right Foot Twist In-Out", "Right Foot Up-Down"}},
    {"Spine", 0, 2.5, {"Spine Twist Left-Right", "Spine Left-Right", "Spine Front-Back"}},
    {"Chest", 7, 12, {"Chest Twist Left-Right", "Chest Left-Right", "Chest Front-Back"}},
    {"UpperChest", 8, 12, {"UpperChest Twist Left-Right", "UpperChest Left-Right", "UpperChest Front-Back"}},
    {"Neck", 9, 1, {"Neck Turn Left-Right", "Neck Tilt Left-Right", "Neck Nod Down-Up"}},
    {"Head", 10, 4, {"Head Turn Left-Right", "Head Tilt Left-Right", "Head Nod Down-Up"}},
    {"LeftShoulder", 9, 0.5, {"", "Left Shoulder Front-Back", "Left Shoulder Down-Up"}},
    {"RightShoulder", 9, 0.5, {"", "Right Shoulder Front-Back", "Right Shoulder Down-Up"}},
    {"LeftUpperArm", 12, 2, {"Left Arm Twist In-Out", "Left Arm Front-Back", "Left Arm Down-Up"}},
    {"RightUpperArm", 13, 2, {"Right Arm Twist In-Out", "Right Arm Front-Back", "Right Arm Down-Up"}},
    {"LeftLowerArm", 14, 1.5, {"Left Forearm Twist In-Out", "", "Left Forearm Stretch"}},
    {"RightLowerArm", 15, 1.5, {"Right Forearm Twist In-Out", "", "Right Forearm Stretch"}},
    {"LeftHand", 16, 0.5, {"", "Left Hand In-Out", "Left Hand Down-Up"}},
    {"RightHand", 17, 0.5, {"", "Right Hand In-Out", "Right Hand Down-Up"}},
    {"LeftToes", 5, 0.2, {"", "", "Left Toes Up-Down"}},
    {"RightToes", 6, 0.2, {"", "", "Right Toes Up-Down"}},
    {"LeftEye", 11, 0, {"", "Left Eye In-Out", "Left Eye Down-Up"}},
    {"RightEye", 11, 0, {"", "Right Eye In-Out", "Right Eye Down-Up"}},
    {"Jaw", 11, 0, {"", "Jaw Left-Right", "Jaw Close"}},
};
enum FigureBone
{
    kFigHips = 0, kFigLeftUpperLeg = 1, kFigRightUpperLeg = 2, kFigLeftLowerLeg = 3, kFigRightLowerLeg = 4, kFigSpine = 7,
    kFigChest = 8, kFigUpperChest = 9, kFigNeck = 10, kFigHead = 11, kFigLeftShoulder = 12, kFigRightShoulder = 13,
    kFigLeftUpperArm = 14, kFigRightUpperArm = 15, kFigLeftLowerArm = 16, kFigRightLowerArm = 17, kFigLeftHand = 18, kFigRightHand = 19,
};

struct FigVec
{
    double x = 0, y = 0, z = 0;
};
FigVec operator+(FigVec a, FigVec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
FigVec operator-(FigVec a, FigVec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
FigVec operator*(FigVec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
FigVec FigCross(FigVec a, FigVec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
FigVec FigNormalized(FigVec a) { return a * (1.0 / std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z)); }

struct FigQuat
{
    double x = 0, y = 0, z = 0, w = 1;
};
FigQuat FigMul(FigQuat a, FigQuat b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
FigQuat FigConj(FigQuat q) { return {-q.x, -q.y, -q.z, q.w}; }
FigQuat FigNormalized(FigQuat q)
{
    const double n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}
FigVec FigRotate(FigQuat q, FigVec v)
{
    const FigQuat r = FigMul(FigMul(q, FigQuat{v.x, v.y, v.z, 0}), FigConj(q));
    return {r.x, r.y, r.z};
}

// The rotation matrix with columns right, up, forward as a quaternion (the torso's frame).
FigQuat FigFrame(FigVec right, FigVec up, FigVec forward)
{
    const double m00 = right.x, m11 = up.y, m22 = forward.z, m01 = up.x, m10 = right.y, m02 = forward.x, m20 = right.z, m12 = forward.y,
                 m21 = up.z;
    FigQuat q;
    if (m00 >= 0)
        q = m11 + m22 >= 0 ? FigQuat{m21 - m12, m02 - m20, m10 - m01, 1 + m00 + m11 + m22}
                           : FigQuat{1 + m00 - m11 - m22, m01 + m10, m02 + m20, m21 - m12};
    else
        q = m11 - m22 >= 0 ? FigQuat{m01 + m10, 1 - m00 + m11 - m22, m12 + m21, m02 - m20}
                           : FigQuat{m02 + m20, m12 + m21, 1 - m00 - m11 + m22, m10 - m01};
    return FigNormalized(q);
}

struct FigureText
{
    std::array<FigVec, kFigureBones> rest;
    std::array<bool, kFigureBones> present{};
    double min[3] = {-40, -40, -40}, max[3] = {40, 40, 40};
    std::map<std::string, CubeRunCurve> curves;
};

int FigureBoneIndex(const std::string& name)
{
    for (int bone = 0; bone < kFigureBones; ++bone)
        if (name == kFigureBoneRows[bone].name)
            return bone;
    return -1;
}

// The avatar's bones and limits and the clip's muscle curves, read from the sample's texts.
bool ReadFigureText(const fs::path& avatarFile, const fs::path& clipFile, FigureText& figure, std::string& error)
{
    std::ifstream avatar(avatarFile), clip(clipFile);
    if (!avatar || !clip)
    {
        error = "cannot read the sample's avatar or clip text";
        return false;
    }
    for (std::string line; std::getline(avatar, line);)
    {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string key;
        words >> key;
        if (key == "bone")
        {
            std::string name;
            FigVec at;
            words >> name >> at.x >> at.y >> at.z;
            const int bone = FigureBoneIndex(name);
            if (bone < 0)
            {
                error = "unknown bone " + name;
                return false;
            }
            figure.rest[bone] = at;
            figure.present[bone] = true;
        }
        else if (key == "limits")
            words >> figure.min[0] >> figure.min[1] >> figure.min[2] >> figure.max[0] >> figure.max[1] >> figure.max[2];
    }
    std::string current;
    for (std::string line; std::getline(clip, line);)
    {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "muscle")
        {
            std::getline(words >> std::ws, current);
            while (!current.empty() && current.back() == ' ')
                current.pop_back();
            figure.curves[current];
        }
        else if (key == "key")
        {
            CubeRunKey k{0, 0, 0, 0};
            words >> k.time >> k.value;
            if (!(words >> k.inSlope >> k.outSlope))
                k.inSlope = k.outSlope = 0;
            figure.curves[current].push_back(k);
        }
    }
    for (int bone = 0; bone < kFigureBones; ++bone)
        if (!figure.present[bone])
        {
            error = std::string("the sample's avatar lacks ") + kFigureBoneRows[bone].name;
            return false;
        }
    return true;
}

// A joint's local rotation from its three muscle values: each becomes an angle through the
// axis range, the half-angle tangents compose by the roll decomposition.
FigQuat FigureJointRotation(const FigureText& figure, const double muscles[3])
{
    double t[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        const double m = muscles[axis], min = figure.min[axis] * M_PI / 180.0, max = figure.max[axis] * M_PI / 180.0;
        const double angle = m < 0 ? -(min * m) : max * m;
        t[axis] = std::tan(0.5 * angle);
    }
    return FigNormalized(FigQuat{t[0], t[1] + t[0] * t[2], t[2] - t[0] * t[1], 1});
}

struct FigurePose
{
    std::array<FigVec, kFigureBones> position;
    std::array<FigQuat, kFigureBones> rotation;
};

// Positions of the bones with their rest offsets chained under the given local rotations.
FigurePose FigureForward(const FigureText& figure, const std::array<FigQuat, kFigureBones>& local)
{
    FigurePose pose;
    for (int bone = 0; bone < kFigureBones; ++bone)
    {
        const int parent = kFigureBoneRows[bone].parent;
        if (parent < 0)
        {
            pose.position[bone] = figure.rest[bone];
            pose.rotation[bone] = local[bone];
            continue;
        }
        pose.position[bone] = pose.position[parent] + FigRotate(pose.rotation[parent], figure.rest[bone]);
        pose.rotation[bone] = FigMul(pose.rotation[parent], local[bone]);
    }
    return pose;
}

// The body's centre of mass (each bone's mass at its segment's middle, as the human's mass rules
// put it for a figure with every bone) and its torso orientation (hips to shoulders up, left to
// right across hips and arms, made square to up).
FigVec FigureCentreOfMass(const FigurePose& pose)
{
    const auto& p = pose.position;
    auto mid = [&](int a, int b) { return (p[a] + p[b]) * 0.5; };
    FigVec sum;
    double mass = 0;
    for (int bone = 0; bone < kFigureBones; ++bone)
    {
        FigVec point = p[bone];
        switch (bone)
        {
        case kFigHips: point = (p[kFigLeftUpperLeg] + p[kFigRightUpperLeg] + p[kFigSpine]) * (1.0 / 3.0); break;
        case kFigLeftUpperLeg: case kFigRightUpperLeg: point = mid(bone, bone + 2); break;
        case kFigLeftLowerLeg: case kFigRightLowerLeg: point = mid(bone, bone + 2); break;
        case kFigSpine: point = mid(kFigSpine, kFigChest); break;
        case kFigChest: point = mid(kFigChest, kFigUpperChest); break;
        case kFigUpperChest: point = (p[kFigUpperChest] + p[kFigNeck] + p[kFigLeftShoulder] + p[kFigRightShoulder]) * 0.25; break;
        case kFigNeck: point = mid(kFigNeck, kFigHead); break;
        case kFigLeftShoulder: case kFigRightShoulder: case kFigLeftUpperArm: case kFigRightUpperArm: case kFigLeftLowerArm:
        case kFigRightLowerArm: point = mid(bone, bone + 2); break;
        default: break;
        }
        sum = sum + point * kFigureBoneRows[bone].mass;
        mass += kFigureBoneRows[bone].mass;
    }
    return sum * (1.0 / mass);
}

FigQuat FigureTorso(const FigurePose& pose)
{
    const auto& p = pose.position;
    const FigVec hip = (p[kFigLeftUpperLeg] + p[kFigRightUpperLeg]) * 0.5, shoulder = (p[kFigLeftUpperArm] + p[kFigRightUpperArm]) * 0.5;
    const FigVec up = FigNormalized(shoulder - hip);
    const FigVec right = FigNormalized((p[kFigRightUpperLeg] - p[kFigLeftUpperLeg]) + (p[kFigRightUpperArm] - p[kFigLeftUpperArm]));
    // An orthonormal frame with up as its primary axis: forward across right and up, normalised
    // (right and up are not square once the chest leans), right recomputed from the two.
    const FigVec forward = FigNormalized(FigCross(right, up));
    return FigFrame(FigCross(up, forward), up, forward);
}

struct FigurePlacement
{
    // Each bone relative to the Animator's object.
    std::array<FigVec, kFigureBones> position;
    // Each bone's local transform under its parent object (the hips' under the Animator's).
    std::array<FigVec, kFigureBones> localPosition;
    std::array<FigQuat, kFigureBones> localRotation;
};

// The figure at clip time `time`: posed from the muscles, then moved so that its centre of mass
// is at the Animator's object and its torso turned as far from the rest pose's torso as the
// pose's own.
FigurePlacement FigurePlaced(const FigureText& figure, double time)
{
    std::array<FigQuat, kFigureBones> local, none;
    for (int bone = 0; bone < kFigureBones; ++bone)
    {
        double muscles[3] = {0, 0, 0};
        for (int axis = 0; axis < 3; ++axis)
        {
            auto curve = figure.curves.find(kFigureBoneRows[bone].muscles[axis]);
            if (curve != figure.curves.end())
                muscles[axis] = CubeRunHermite(curve->second, time);
        }
        local[bone] = bone == kFigHips ? FigQuat{} : FigureJointRotation(figure, muscles);
    }
    const FigurePose rest = FigureForward(figure, none), posed = FigureForward(figure, local);
    const FigQuat torso = FigNormalized(FigMul(FigureTorso(posed), FigConj(FigureTorso(rest))));
    const FigVec centre = FigureCentreOfMass(posed);
    FigurePlacement placed;
    for (int bone = 0; bone < kFigureBones; ++bone)
    {
        placed.position[bone] = FigRotate(FigConj(torso), posed.position[bone] - centre);
        placed.localPosition[bone] = figure.rest[bone];
        placed.localRotation[bone] = local[bone];
    }
    placed.localPosition[kFigHips] = placed.position[kFigHips];
    placed.localRotation[kFigHips] = FigConj(torso);
    return placed;
}

// The sample clip's keys run from 0 to 1.5 s.
constexpr double kFigureClipLength = 1.5;

// The figure's object, and the marks: a box on each hand and on the head, each of its own colour.
constexpr double kFigureX = 0.0, kFigureY = 0.9, kFigureZ = 1.0;
struct FigureMark
{
    const char* name;
    int bone;
    bool (*is)(const uint8_t* rgba);
};
const FigureMark kFigureMarks[] = {
    {"LeftMark", kFigLeftHand, [](const uint8_t* c) { return c[1] > 2 * c[0] + 10 && c[1] > 2 * c[2] + 10; }},
    {"RightMark", kFigRightHand, [](const uint8_t* c) { return c[0] > 2 * c[2] + 10 && c[1] > 2 * c[2] + 10; }},
    {"HeadMark", kFigHead, [](const uint8_t* c) { return c[0] > 2 * c[1] + 10 && c[0] > 2 * c[2] + 10; }},
};

// The test's scene: the camera, the sun and the sky, and the sample scene's own figure lines (its
// avatar, clip and controller, the figure's objects, marks and Animator) with the figure's object
// moved from beyond the far planes to (kFigureX, kFigureY, kFigureZ). Empty when the sample
// scene holds no figure.
std::string FigureSceneText(const fs::path& sampleScene)
{
    return CubeRunSampleBlockScene(sampleScene, "avatar Figure file=", "= Figure Animator ", "Figure", kFigureX, kFigureY, kFigureZ,
                                   "material HeartRed shader=Shaders/Diffuse.shader color=_Color:0.58,0.1,0.12,1\n");
}
}

TEST(HumanoidCaptureRun, TheHandsAndHeadStandWhereTheTestsOwnMusclePosePutsThem)
{
    if (!CubeRunPossible())
        GTEST_SKIP() << kCubeRunNeeds;
    TemporaryFolder folder;
    const fs::path root(folder.Path());
    const fs::path sources = CubeRunLaySources(root);
    FigureText figure;
    std::string error;
    ASSERT_TRUE(ReadFigureText(sources / "Clips/Figure.avatar.txt", sources / "Clips/FigureWave.clip.txt", figure, error)) << error;
    ASSERT_GE(figure.curves.size(), 5u);
    double lastKey = 0.0;
    for (const auto& curve : figure.curves)
        lastKey = std::max(lastKey, curve.second.back().time);
    ASSERT_EQ(kFigureClipLength, lastKey) << "the clip's keys end at its length";
    // The verbose lines of the controller's float parameters, from its text.
    std::vector<std::string> parameterLines;
    {
        std::ifstream controller(sources / "Clips/FigureWave.controller.txt");
        for (std::string line; std::getline(controller, line);)
        {
            std::istringstream words(line.substr(0, line.find('#')));
            std::string key, name, type;
            double value = 0;
            if (words >> key >> name >> type >> value && key == "parameter" && type == "float")
            {
                char formatted[64];
                std::snprintf(formatted, sizeof(formatted), "%.6f", value);
                parameterLines.push_back("Animator Figure: parameter " + name + " = " + formatted);
            }
        }
    }
    ASSERT_FALSE(parameterLines.empty()) << "the sample controller has a float parameter";
    const std::string scene = FigureSceneText(sources / "level0.txt");
    ASSERT_FALSE(scene.empty()) << "the sample scene holds the figure, from its avatar line to its Animator line";
    // The sample's figure objects stand where its avatar's bones rest.
    for (int bone = 0; bone < kFigureBones; ++bone)
    {
        const int parent = kFigureBoneRows[bone].parent;
        std::ostringstream line;
        line << "\n" << kFigureBoneRows[bone].name << " " << (parent < 0 ? "Figure" : kFigureBoneRows[parent].name) << " " << figure.rest[bone].x << " "
             << figure.rest[bone].y << " " << figure.rest[bone].z << "\n";
        EXPECT_NE(std::string::npos, scene.find(line.str())) << line.str();
    }
    std::ofstream(sources / "level0.txt") << scene;
    std::string builderOutput;
    ASSERT_EQ(CubeRunBuildBundle(root, builderOutput), 0) << builderOutput;

    const int w = 480, h = 360, frames = 100;
    const std::string captures = (root / "captures").string();
    std::string text;
    ASSERT_EQ(CubeRunPlay(root, frames, 10, w, h, text), 0) << text;
    EXPECT_EQ(text.find("is not implemented"), std::string::npos) << text;
    EXPECT_EQ(text.find("is not valid"), std::string::npos) << text;

    // Frame 0 shows the clip's first pose (held for its first 0.5 s), frame 20 the way between the
    // poses, frame 90 the last pose (the state holds it after the clip's end at 1.5 s). The
    // frame's time as the player logs it starts at 0 on frame 0, while the Animator's state has
    // advanced by every frame's delta, frame 0's included: its time is the frame's plus frame 0's
    // delta. The verbose log gives the state's normalized time to six places (the frame's time
    // only to four), so the pose is computed at the normalized time times the clip's length.
    const std::string firstFrame = "Frame 0: time 0.0000, delta ";
    const size_t firstAt = text.find(firstFrame);
    ASSERT_NE(std::string::npos, firstAt) << text;
    const double firstDelta = std::stod(text.substr(firstAt + firstFrame.size(), 12));
    struct Probe
    {
        int frame;
        double time;
    };
    std::vector<Probe> probes;
    for (int frame : {0, 20, 90})
    {
        const std::string line = "Frame " + std::to_string(frame) + ": time ";
        const size_t at = text.find(line);
        ASSERT_NE(std::string::npos, at) << text;
        const double clock = std::stod(text.substr(at + line.size(), 12)) + firstDelta;
        const std::string log = CubeRunFrameLog(text, frame);
        const std::string state = "Animator Figure: layer 0 state Base.Wave normalized time ";
        const size_t stateAt = log.find(state);
        ASSERT_NE(std::string::npos, stateAt) << "frame " << frame << ":\n" << log;
        const double normalized = std::stod(log.substr(stateAt + state.size(), 12));
        EXPECT_NEAR(clock / kFigureClipLength, normalized, 1e-4) << "frame " << frame;
        probes.push_back({frame, normalized * kFigureClipLength});
        // Each float parameter of the controller with its default (nothing sets it).
        for (const std::string& parameter : parameterLines)
            EXPECT_NE(std::string::npos, log.find(parameter + "\n")) << "frame " << frame << ": " << parameter << "\n" << log;

        // Each bone's written local transform, as the log gives it, against the test's pose.
        const FigurePlacement placed = FigurePlaced(figure, normalized * kFigureClipLength);
        for (int bone = 0; bone < kFigureBones; ++bone)
        {
            double v[7];
            ASSERT_TRUE(CubeRunBoneLine(log, "Figure", kFigureBoneRows[bone].name, v)) << "frame " << frame << " " << kFigureBoneRows[bone].name << ":\n" << log;
            const FigVec& t = placed.localPosition[bone];
            const FigQuat& q = placed.localRotation[bone];
            const double sign = q.x * v[3] + q.y * v[4] + q.z * v[5] + q.w * v[6] < 0 ? -1.0 : 1.0;
            const double expected[7] = {t.x, t.y, t.z, sign * q.x, sign * q.y, sign * q.z, sign * q.w};
            for (int k = 0; k < 7; ++k)
                EXPECT_NEAR(expected[k], v[k], 1e-5) << "frame " << frame << " " << kFigureBoneRows[bone].name << " value " << k;
        }
    }
    ASSERT_GT(probes[1].time, 0.55) << "frame 20 lies in the move between the poses";
    ASSERT_LT(probes[1].time, 0.95) << "frame 20 lies in the move between the poses";
    ASSERT_GT(probes[2].time, 1.5);
    std::vector<std::array<double, 2>> centres;
    for (const Probe& probe : probes)
    {
        const CapturedFrame pixels = ReadCapturedFrame(captures, probe.frame);
        ASSERT_TRUE(pixels.read) << pixels.error;
        ASSERT_EQ(w, pixels.width);
        ASSERT_EQ(h, pixels.height);
        const std::array<FigVec, kFigureBones> placed = FigurePlaced(figure, probe.time).position;
        for (const FigureMark& mark : kFigureMarks)
        {
            const FigVec at = placed[mark.bone];
            const CubeRunPoint expected = CubeRunProject(kFigureX + at.x, kFigureY + at.y, kFigureZ + at.z, w, h);
            double sumX = 0, sumY = 0;
            int count = 0;
            for (int row = 0; row < h; ++row)
                for (int column = 0; column < w; ++column)
                    if (mark.is(pixels.Pixel(column, row)))
                        sumX += column + 0.5, sumY += row + 0.5, ++count;
            // A box of 0.1 seen from about 4 away covers some 60 pixels.
            ASSERT_GT(count, 25) << "frame " << probe.frame << ": " << mark.name << " expected near " << expected.x << "," << expected.y;
            EXPECT_NEAR(expected.x, sumX / count, 1.0) << "frame " << probe.frame << ": " << mark.name;
            EXPECT_NEAR(expected.y, sumY / count, 1.0) << "frame " << probe.frame << ": " << mark.name;
            centres.push_back({sumX / count, sumY / count});
        }
    }
    // The poses differ enough that each hand moved by many pixels between the frames.
    for (int mark = 0; mark < 2; ++mark)
        EXPECT_GT(std::hypot(centres[mark][0] - centres[6 + mark][0], centres[mark][1] - centres[6 + mark][1]), 10.0) << kFigureMarks[mark].name;
}

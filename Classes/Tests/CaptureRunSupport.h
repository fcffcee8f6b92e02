#pragma once

// What the tests that run the player on the sample bundle share: the bundle the build makes
// beside the test programs, the shell's entry called with a list of arguments, the frames it
// captures, and the numbers of the sample's first scene the tests work their expected pixels out
// from (in double precision, apart from the engine's float maths they check).

#include "Classes/ShellMain.h"
#include "Platform/UIKit/LayerStorage.h"
#include "Runtime/Camera/Tests/SceneVector.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// <build>: the test programs live in <build>/bin.
inline std::filesystem::path BuildFolderOfTestProgram()
{
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path().parent_path();
}

inline std::string SampleBundleBesideTestProgram()
{
    return (BuildFolderOfTestProgram() / "SampleBundle").string();
}

// The shell's entry with these arguments (the first one names the program); its exit status.
inline int RunShellWithArguments(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    return ZolvaShellMain((int)argv.size(), argv.data());
}

// One "frame-NNNNNN.png" of a capture folder, as RGBA rows from the top.
struct CapturedFrame
{
    bool read = false;
    std::string error; // why it could not be read
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;

    const uint8_t* Pixel(int x, int row) const { return &rgba[(size_t(row) * width + x) * 4]; }
};

inline CapturedFrame ReadCapturedFrame(const std::string& folder, int index)
{
    char name[32];
    std::snprintf(name, sizeof(name), "/frame-%06d.png", index);
    CapturedFrame frame;
    frame.read = uikit::ReadPng(folder + name, frame.rgba, frame.width, frame.height, frame.error);
    return frame;
}

// level0.txt: the render settings' ambient colour and squared-exponential fog, and the sun (its
// colour times intensity; turned 25 degrees down about x, then -20 about y, from forward +z).
const SceneVec kSampleAmbient = {0.22, 0.22, 0.26};
const SceneVec kSampleFogColour = {0.62, 0.66, 0.72};
constexpr double kSampleFogDensity = 0.08;
const SceneVec kSampleSunColour = {1.0, 0.96, 0.9};

// The direction the sun shines along (its forward axis).
inline SceneVec SampleSunForward()
{
    const double down = 25.0 * M_PI / 180.0, turn = -20.0 * M_PI / 180.0;
    return {std::sin(turn) * std::cos(down), -std::sin(down), std::cos(turn) * std::cos(down)};
}

// Towards the sun: the other way.
inline SceneVec SampleToSun()
{
    return SampleSunForward() * -1.0;
}

// The sample's diffuse shading after the lighting: mixed towards the fog colour by
// exp(-(density x view depth)^2).
inline SceneVec SampleFogged(SceneVec lit, double viewDepth)
{
    const double fog = std::exp(-(kSampleFogDensity * viewDepth) * (kSampleFogDensity * viewDepth));
    return kSampleFogColour * (1.0 - fog) + lit * fog;
}

// The scene's cameras look along +z with +y up, 60 degrees vertically.
constexpr double kSampleCameraFov = 60.0;

// The ray through the centre of pixel (column, row from the top) of a w x h image seen by such a
// camera, with a view-axis component of 1.
inline SceneVec SampleCameraPixelRay(int column, int row, int w, int h)
{
    const double tanHalf = std::tan(kSampleCameraFov * 0.5 * M_PI / 180.0);
    const double ndcX = (column + 0.5) / w * 2.0 - 1.0;
    const double ndcY = 1.0 - (row + 0.5) / h * 2.0;
    return {ndcX * tanHalf * double(w) / double(h), ndcY * tanHalf, 1.0};
}

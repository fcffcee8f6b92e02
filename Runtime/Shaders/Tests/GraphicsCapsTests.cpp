// Whether the device can run the player: the linear colour space check and the driver version
// each OpenGL ES feature level and desktop OpenGL need (the boundaries on both sides).

#include "Runtime/Shaders/GraphicsCaps.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    struct GpuCase
    {
        int renderer;
        int featureLevel;
        int major, minor;
        bool linearRendering;
        int colorSpace;
        const char* expected;
    };

    const GpuCase kGpuCases[] = {
        // The null device never fails, even in linear space without linear rendering.
        {4, 0, 0, 0, false, 1, ""},
        {16, 0, 0, 0, false, 1, "Your GPU (Tester) or driver doesn't support linear rendering"},
        {16, 0, 0, 0, true, 1, ""},
        {16, 0, 0, 0, false, 0, ""},
        {8, 2, 0, 0, true, 0, "Your GPU (Tester) or driver doesn't support OpenGL ES 3"},
        {8, 2, 2, 9, true, 0, "OpenGL ES 3.0 is required. Your GPU (Tester) or OpenGL ES drivers only supports OpenGL 2.9"},
        {11, 2, 3, 0, true, 0, ""},
        {8, 3, 3, 0, true, 0, "OpenGL ES 3.1 is required. Your GPU (Tester) or OpenGL ES drivers only supports OpenGL 3.0"},
        {8, 4, 3, 1, true, 0, ""},
        {11, 1, 1, 9, true, 0, "OpenGL ES 2.0 is required. Your GPU (Tester) or OpenGL ES drivers only supports OpenGL 1.9"},
        {11, 1, 2, 0, true, 0, ""},
        {8, 7, 0, 0, true, 0, ""},
        {17, 0, 3, 1, true, 0, "OpenGL 3.2 is required. Your GPU (Tester) or OpenGL drivers only supports OpenGL 3.1"},
        {17, 0, 3, 2, true, 0, ""},
        // The colour-space check comes first.
        {8, 2, 0, 0, false, 1, "Your GPU (Tester) or driver doesn't support linear rendering"},
    };
}

TEST(GraphicsCaps, GpuRequirementErrorNamesTheDeviceAndTheMissingVersion)
{
    for (const GpuCase& c : kGpuCases)
    {
        GraphicsCaps caps;
        caps.rendererString = "Tester";
        caps.rendererId = c.renderer;
        caps.gles.featureLevel = c.featureLevel;
        caps.driverVersionMajor = c.major;
        caps.driverVersionMinor = c.minor;
        caps.hasLinearRendering = c.linearRendering;
        EXPECT_EQ(std::string(c.expected), GetGPURequirementError(caps, c.colorSpace).c_str())
            << "renderer " << c.renderer << " level " << c.featureLevel << " version " << c.major << "." << c.minor;
    }
}

TEST(GraphicsCaps, TheUnfilledRecordIsTheNullDeviceAndPasses)
{
    GraphicsCaps caps;
    EXPECT_EQ(4, caps.rendererId);
    EXPECT_STREQ("", GetGPURequirementError(caps, 1).c_str());
}

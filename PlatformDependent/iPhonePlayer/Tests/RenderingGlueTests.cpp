/*
 * Covers the state the shell exchanges with the player: the list of rendering APIs, screen
 * orientation, connected displays, controller names and the player settings with their script
 * overrides. The functions under test work on global state, so each test sets up its inputs
 * through setters or a settings reference, calls the shell-facing function and then resets what it
 * changed. Where an input has no match or is too long, the tests fix the fallback or the limit.
 */
#include "PlatformDependent/iPhonePlayer/RenderingGlue.h"

#include "Platform/Motion/MotionSources.h"
#include "PlatformDependent/iPhonePlayer/PlayerServices.h"
#include "PlatformDependent/iPhonePlayer/SensorValues.h"

#include <gtest/gtest.h>

TEST(RenderingGlue, APISelectionMapsRenderersAndFallsBackToES2)
{
    int codes[3];
    SetBuildGraphicsAPIs({16, 11, 8, 21});
    // Renderers 16, 11 and 8 map to codes 4, 3 and 2 in the order given. 21 has no code and is
    // left out, so four entries give three results.
    ASSERT_EQ(3, ZolvaSelectRenderingAPIs(3, codes));
    EXPECT_EQ(4, codes[0]);
    EXPECT_EQ(3, codes[1]);
    EXPECT_EQ(2, codes[2]);
    // The first argument is the capacity of the array: with room for one, only the first code is
    // written.
    EXPECT_EQ(1, ZolvaSelectRenderingAPIs(1, codes));
    SetBuildGraphicsAPIs({21});
    // If nothing in the list maps, one entry with code 2 is still returned, so the caller has an
    // API to try. The same holds for an empty list.
    ASSERT_EQ(1, ZolvaSelectRenderingAPIs(3, codes));
    EXPECT_EQ(2, codes[0]);
    SetBuildGraphicsAPIs({});
    ASSERT_EQ(1, ZolvaSelectRenderingAPIs(3, codes));
    EXPECT_EQ(2, codes[0]);
    ResetBuildGraphicsAPIs();
}

TEST(RenderingGlue, OrientationFollowsTheReportedSize)
{
    struct Case { int width, height, orientation, expected; };
    // A reported size that contradicts the orientation changes it: a wide size turns 1 into 3 and
    // 2 into 4, a tall one turns 3 into 2 and 4 into 1. An orientation that already fits is kept,
    // as in the last two cases.
    for (Case c : {Case{1334, 750, 1, 3}, Case{1334, 750, 2, 4}, Case{750, 1334, 3, 2}, Case{750, 1334, 4, 1},
                   Case{750, 1334, 1, 1}, Case{1334, 750, 4, 4}})
        EXPECT_EQ(c.expected, ZolvaUpdateScreenSize(c.width, c.height, c.orientation));
    RequestInterfaceOrientation(5);
    EXPECT_TRUE(ZolvaIsOrientationRequestPending());
    EXPECT_TRUE(ZolvaIsAutoRotationRequested());
    EXPECT_EQ(5, ZolvaGetRequestedOrientation());
    ZolvaOrientationRequestHandled();
    EXPECT_FALSE(ZolvaIsOrientationRequestPending());
    // Once the request is handled, the answer is the system's orientation again and no longer the
    // 5 that was asked for.
    EXPECT_EQ(GetSystemOrientation(), ZolvaGetRequestedOrientation());
}

namespace
{
    // Derives the width from the handle's number, so handle 4 reports 400 and a test can tell
    // which display filled a slot.
    void FakeDisplaySize(void* handle, int* width, int* height)
    {
        *width = (int)(intptr_t)handle * 100;
        *height = 10;
    }
}

TEST(RenderingGlue, DroppedDisplaysLeaveAHoleTheNextOneFills)
{
    ResetDisplayListForTests();
    SetDisplaySizeFunction(&FakeDisplaySize);
    // These handles are plain numbers and must never be dereferenced.
    void* a = (void*)1;
    void* b = (void*)2;
    void* c = (void*)3;
    void* d = (void*)4;
    void* first[] = {a, b, c};
    ZolvaUpdateDisplayList(first, 3);
    EXPECT_TRUE(ConsumeDisplayListChanged());
    EXPECT_EQ(3, ZolvaGetDisplayCount());
    void* second[] = {a, c};
    ZolvaUpdateDisplayList(second, 2);
    // Slot 1 is left empty when b goes; c does not move down, so indices already handed out for
    // other displays stay valid. The next new display, d, then takes slot 1.
    EXPECT_EQ(nullptr, ZolvaGetDisplayInfo(1));
    void* third[] = {a, c, d};
    ZolvaUpdateDisplayList(third, 3);
    ASSERT_NE(nullptr, ZolvaGetDisplayInfo(1));
    EXPECT_EQ(d, ZolvaGetDisplayInfo(1)->handle);
    EXPECT_EQ(400, ZolvaGetDisplayInfo(1)->width);
    void* many[10];
    for (int i = 0; i < 10; ++i)
        many[i] = (void*)(intptr_t)(i + 1);
    ZolvaUpdateDisplayList(many, 10);
    EXPECT_EQ(8, ZolvaGetDisplayCount()) << "a ninth display is ignored";
    EXPECT_TRUE(ZolvaIsDisplayRendered(0));
    EXPECT_FALSE(ZolvaIsDisplayRendered(1));
    // Leaves no made-up handles in the list for later tests; the change flag this raises is
    // consumed below.
    ZolvaUpdateDisplayList(nullptr, 0);
    SetDisplaySizeFunction(nullptr);
    ConsumeDisplayListChanged();
}

TEST(ControllerNames, NamesAreCutTo127Bytes)
{
    zplatform::ResetMotionSources();
    zplatform::ControllerState pad;
    pad.vendorName = std::string(200, 'n');
    zplatform::GetControllerSource().push_back(pad);
    // push_back stored a copy, so the first controller keeps its 200-character name. The second is
    // disconnected and must not be listed, which leaves one name.
    pad.vendorName = "gone";
    pad.connected = false;
    zplatform::GetControllerSource().push_back(pad);
    dynamic_array<core::string> names;
    ZolvaGetJoystickNames(names);
    ASSERT_EQ(1u, names.size());
    EXPECT_EQ(127u, names[0].size());
    zplatform::ResetMotionSources();
}

TEST(RenderingGlue, PlayerSettingsTheShellReadsWithScriptOverrides)
{
    PlayerSettingsView& settings = GetPlayerSettingsView();
    const PlayerSettingsView saved = settings;
    // The mode is a set of bits: 1 | 8 turns on the top and right edges and leaves the other two
    // off.
    settings.deferSystemGesturesMode = 1 | 8;
    EXPECT_TRUE(ZolvaDeferSystemGesturesTop());
    EXPECT_FALSE(ZolvaDeferSystemGesturesLeft());
    EXPECT_FALSE(ZolvaDeferSystemGesturesBottom());
    EXPECT_TRUE(ZolvaDeferSystemGesturesRight());
    // The override replaces the setting and is not combined with it: with 4, the top edge goes off
    // although its bit is still set in the mode.
    settings.deferSystemGesturesModeOverride = 4;
    EXPECT_FALSE(ZolvaDeferSystemGesturesTop());
    EXPECT_TRUE(ZolvaDeferSystemGesturesBottom());
    settings.hideHomeButton = true;
    EXPECT_TRUE(ZolvaGetHideHomeButton());
    // An override of 0 is a real answer, "do not hide", and beats the setting's true.
    settings.hideHomeButtonOverride = 0;
    EXPECT_FALSE(ZolvaGetHideHomeButton());
    settings = saved;
}

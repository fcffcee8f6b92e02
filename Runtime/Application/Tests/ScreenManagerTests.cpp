/*
 * Checks ScreenManager's own bookkeeping through a subclass that reports a fixed screen size and
 * records the calls it receives. The tests make requests through the public methods, then compare
 * the recorded calls and the getters with what should have reached the platform. The input manager
 * slot and the display size query outlive a single screen, so the tests that set them put them
 * back before they end.
 */
#include "Runtime/Application/ScreenManager.h"

#include "Runtime/Application/LowerResBlitTexture.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputManager.h"

#include <gtest/gtest.h>

namespace
{
    // A 750 x 1334 screen that accepts every resolution. The vectors keep one entry per call, so a
    // test can check how often an override ran as well as with which values.
    class TestScreen : public ScreenManager
    {
    public:
        int GetWidth() override { return 750; }
        int GetHeight() override { return 1334; }
        bool SetResolutionNow(int width, int height, int mode, int rate) override
        {
            applied.push_back({width, height, mode, rate});
            return true;
        }
        // Reads the applied state during the call, so the expected entries hold only if
        // ScreenManager updates that state before it calls this override.
        void ApplyCursorLock() override { lockApplications.push_back(GetAppliedCursorLockState()); }
        void ShowCursor(bool show) override { shown.push_back(show); }

        struct Applied { int width, height, mode, rate; };
        std::vector<Applied> applied;
        std::vector<int> lockApplications;
        std::vector<bool> shown;
    };
}

TEST(ScreenManager, APartialResolutionRequestAppliesOnceWithCurrentValues)
{
    TestScreen screen;
    EXPECT_FALSE(screen.ApplyPendingResolution());
    // -1 marks a field as not requested: the height falls back to the current 1334, the mode is
    // passed on as -1 and the rate arrives as 0.
    screen.RequestResolution(1024, -1, -1, -1);
    EXPECT_TRUE(screen.ApplyPendingResolution());
    ASSERT_EQ(1u, screen.applied.size());
    EXPECT_EQ(1024, screen.applied[0].width);
    EXPECT_EQ(1334, screen.applied[0].height);
    EXPECT_EQ(-1, screen.applied[0].mode);
    EXPECT_EQ(0, screen.applied[0].rate);
    // The first apply used up the request, so a second one reports false and adds no record.
    EXPECT_FALSE(screen.ApplyPendingResolution());
    EXPECT_EQ(1u, screen.applied.size());
}

TEST(ScreenManager, CursorLockWaitsForResumeAndAppliesOnce)
{
    TestScreen screen;
    // Despite the name, false switches the given suppression reason on and true lifts it.
    screen.SetCursorLockSuppressed(false, ScreenManager::kSuppressedPaused);
    screen.SetCursorLockState(1);
    EXPECT_TRUE(screen.lockApplications.empty());
    EXPECT_EQ(0, screen.GetAppliedCursorLockState());
    screen.SetCursorLockSuppressed(false, ScreenManager::kSuppressedNoFocus);
    screen.SetCursorLockSuppressed(true, ScreenManager::kSuppressedPaused);
    EXPECT_TRUE(screen.lockApplications.empty()) << "focus still suppresses";
    // Two reasons were active; lifting the last one applies the waiting lock, and only once.
    screen.SetCursorLockSuppressed(true, ScreenManager::kSuppressedNoFocus);
    EXPECT_EQ(std::vector<int>{1}, screen.lockApplications);
    screen.SetCursorLockState(1);
    EXPECT_EQ(std::vector<int>{1}, screen.lockApplications);
}

TEST(ScreenManager, PointerInsideTheScreen)
{
    TestScreen screen;
    // The context is shared with other tests, so the old manager is put back before the test's own
    // one is destroyed.
    Object* previous = GetManagerPtrFromContext(ManagerContext::kInputManager);
    InputManager* input = CreateObjectFromCode<InputManager>();
    SetManagerInContext(ManagerContext::kInputManager, input);
    struct Case { float x, y; bool inside; };
    // Both axes are half-open: with a width of 750, x = 749 is inside and x = 750 is outside.
    for (Case c : {Case{-1, 10, false}, Case{750, 10, false}, Case{0, 0, true}, Case{749, 1333, true}, Case{10, 1334, false}})
    {
        input->mousePosition[0] = c.x;
        input->mousePosition[1] = c.y;
        screen.UpdateMouseInside();
        EXPECT_EQ(c.inside, screen.GetMouseInside()) << c.x << "," << c.y;
    }
    screen.SetCursorLockState(1);
    screen.UpdateMouseInside();
    EXPECT_FALSE(screen.shown.back()) << "a locked cursor is not shown";
    SetManagerInContext(ManagerContext::kInputManager, previous);
    DestroySingleObject(input);
}

TEST(ScreenManager, OrientationSettingsAndDisplayRects)
{
    TestScreen screen;
    screen.ApplyAutorotationSettings(true, false, true, false);
    // The first and third flags are set, giving bits 1 and 8.
    EXPECT_EQ(1 | 8, screen.GetAllowedAutorotations());
    struct Case { int setting, requested; };
    for (Case c : {Case{0, 1}, Case{1, 2}, Case{2, 4}, Case{3, 3}})
    {
        screen.ApplyDefaultOrientation(c.setting);
        EXPECT_EQ(c.requested, screen.GetRequestedOrientation());
    }
    screen.ApplyDefaultOrientation(4);
    EXPECT_EQ(3, screen.GetRequestedOrientation()) << "4 is the caller's to handle";
    ScreenRect rect = screen.GetDisplayRect(0);
    EXPECT_EQ(750.0f, rect.width);
    EXPECT_EQ(1334.0f, rect.height);
    // Displays other than 0 ask this query: display 2 gets 100 * 2 = 200. With no query installed
    // its width is 0.
    ScreenManager::SetDisplaySizeQuery([](int display, int* w, int* h) { *w = 100 * display; *h = 50; return true; });
    EXPECT_EQ(200.0f, screen.GetDisplayRect(2).width);
    ScreenManager::SetDisplaySizeQuery(nullptr);
    EXPECT_EQ(0.0f, screen.GetDisplayRect(2).width);
}

TEST(ScreenManager, TheBlitTextureGoesWithTheScreen)
{
    // Only the ID outlives the inner scope; the lookup then shows whether the object is gone
    // without touching a dead pointer.
    InstanceID id = kInstanceIDNone;
    {
        TestScreen screen;
        id = screen.GetLowerResBlitTexture()->GetInstanceID();
        ASSERT_NE(nullptr, Object::IDToPointer(id));
    }
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
    // A texture destroyed before its screen is not destroyed again.
    TestScreen screen;
    DestroySingleObject(screen.GetLowerResBlitTexture());
}

TEST(ScreenManager, TheBlitTextureIsMadeOnceAsAHiddenRegisteredTexture)
{
    TestScreen screen;
    LowerResBlitTexture* texture = screen.GetLowerResBlitTexture();
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(texture, screen.GetLowerResBlitTexture()) << "created on first use only";
    // A registered object of its own class, derived from the texture base.
    EXPECT_EQ(texture, Object::IDToPointer(texture->GetInstanceID()));
    EXPECT_TRUE(texture->Is<Texture>());
    EXPECT_EQ(1480428607, texture->GetType()->classID);
    EXPECT_STREQ("LowerResBlitTexture", texture->GetType()->className);
    EXPECT_EQ(0x3d, texture->GetHideFlags());
    EXPECT_EQ(0, texture->GetDataWidth());

    texture->SetSurfaceSize(640, 360, true);
    EXPECT_EQ(640, texture->GetDataWidth());
    EXPECT_FLOAT_EQ(1.0f / 640, texture->GetTexelSizeX());
    EXPECT_FLOAT_EQ(-1.0f / 360, texture->GetTexelSizeY());

    // Destroyed behind the screen's back: the next request makes a new one.
    const int oldID = texture->GetInstanceID();
    DestroySingleObject(texture);
    LowerResBlitTexture* again = screen.GetLowerResBlitTexture();
    ASSERT_NE(nullptr, again);
    // IDs are compared because a new object may reuse the freed address, so pointers would prove
    // nothing.
    EXPECT_NE(oldID, again->GetInstanceID());
    DestroySingleObject(again);
}

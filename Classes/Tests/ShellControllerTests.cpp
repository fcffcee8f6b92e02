#include "Classes/UI/SplashScreen.h"
#include "Classes/UI/ZolvaView.h"
#include "Classes/ZolvaAppController.h"
#include "Classes/Zolva/DisplayManager.h"
#include "PlatformDependent/iPhonePlayer/RenderingGlue.h"

#include <gtest/gtest.h>

TEST(ShellScreenState, ReportedSizesCorrectTheOrientationAndOrientTheRequestedSize)
{
    EXPECT_EQ(ZolvaUpdateScreenSize(2436, 1125, 1), 3);
    EXPECT_EQ(GetSystemOrientation(), 3);
    SetRequestedRenderingResolution(640, 1136);
    int w = 0, h = 0;
    ZolvaGetRenderingResolution(&w, &h);
    EXPECT_EQ(w, 1136);
    EXPECT_EQ(h, 640);
    SetRequestedRenderingResolution(-1, -1);
    ZolvaGetRenderingResolution(&w, &h);
    EXPECT_EQ(w, 2436);
    EXPECT_EQ(h, 1125);
    // Orientation 0 is kept as it is, whatever the aspect.
    EXPECT_EQ(ZolvaUpdateScreenSize(2436, 1125, 0), 0);
    // Autorotation stays requested once the request is handled.
    RequestInterfaceOrientation(5);
    ZolvaOrientationRequestHandled();
    EXPECT_TRUE(ZolvaIsAutoRotationRequested());
    RequestInterfaceOrientation(1);
    ZolvaOrientationRequestHandled();
    EXPECT_FALSE(ZolvaIsAutoRotationRequested());
}

TEST(ShellController, AnOrientationRequestTurnsTheWindowAndTheViewReportsTheNewSizeAndSafeArea)
{
    uikit::Screen::Main().Configure(375, 667, 2);
    RequestInterfaceOrientation(1);
    {
        ZolvaAppController controller;
        controller.CreateWindowAndViews();
        ZolvaOrientationRequestHandled();
        ASSERT_NE(controller.RootViewController(), nullptr);
        EXPECT_NE(SplashScreen::Instance(), nullptr);
        EXPECT_EQ(GetSystemScreenWidth(), 750);
        EXPECT_EQ(GetSystemScreenHeight(), 1334);
        EXPECT_EQ(controller.InterfaceOrientation(), 1);

        RequestInterfaceOrientation(3);
        controller.CheckOrientationRequest();
        EXPECT_FALSE(ZolvaIsOrientationRequestPending());
        EXPECT_EQ(controller.InterfaceOrientation(), 3);
        EXPECT_EQ(controller.RootViewController()->SupportedInterfaceOrientations(), 8u);
        EXPECT_EQ(GetSystemScreenWidth(), 1334);
        EXPECT_EQ(GetSystemScreenHeight(), 750);
        EXPECT_EQ(GetSystemOrientation(), 3);
        EXPECT_EQ(controller.GetZolvaView()->ContentOrientation(), 3);
        EXPECT_EQ(controller.SupportedInterfaceOrientationsForWindow(controller.GetWindow()), 8u | (1u << 3));

        controller.GetZolvaView()->SetSafeAreaInsets(uikit::EdgeInsets{0, 44, 21, 44});
        int area[4];
        ZolvaGetSafeArea(area);
        EXPECT_EQ(area[0], 88);
        EXPECT_EQ(area[1], 42);
        EXPECT_EQ(area[2], (667 - 88) * 2);
        EXPECT_EQ(area[3], (375 - 21) * 2);

        // The same orientation again while a fixed controller is root: nothing changes.
        uikit::ViewController* root = controller.RootViewController();
        controller.OrientInterface(3);
        EXPECT_EQ(controller.RootViewController(), root);
        HideActivityIndicator();
        HideSplashScreen();
    }
    DisplayManager::Destroy();
}

TEST(ShellController, SecondaryAutorotatingControllersAlternate)
{
    ZolvaAppController controller;
    uikit::ViewController* first = controller.CreateSecondaryAutorotatingViewController();
    uikit::ViewController* second = controller.CreateSecondaryAutorotatingViewController();
    uikit::ViewController* third = controller.CreateSecondaryAutorotatingViewController();
    EXPECT_NE(first, second);
    EXPECT_EQ(first, third);
    EXPECT_EQ(controller.SupportedInterfaceOrientationsForWindow(nullptr), 30u);
}

#pragma once

// The view controllers that decide which interface orientations the system may use: the
// autorotating default one and four fixed ones. Appearance callbacks are posted for plug-ins.

#include "Platform/UIKit/View.h"

class ZolvaViewControllerBase : public uikit::ViewController
{
public:
    bool shouldAutorotate() override { return true; }
    bool prefersStatusBarHidden() override;
    int preferredStatusBarStyle() override;
    int preferredScreenEdgesDeferringSystemGestures() override;
    bool prefersHomeIndicatorAutoHidden() override;
    void viewWillLayoutSubviews() override;
    void viewDidLayoutSubviews() override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillTransitionToSize(uikit::Size size, const uikit::AffineTransform* target) override;
    // Forgets the cached Info list answers (tests).
    static void ResetInfoCache();
};

class ZolvaDefaultViewController : public ZolvaViewControllerBase
{
public:
    unsigned supportedInterfaceOrientations() override;
};

// What the four fixed controllers share: the mask of their one orientation (1..4) and the
// orientation they report to the application controller on appearing.
class ZolvaFixedOrientationViewController : public ZolvaViewControllerBase
{
public:
    unsigned supportedInterfaceOrientations() override { return 1u << m_Orientation; }
    void viewWillAppear(bool animated) override;
    int FixedOrientation() const { return m_Orientation; }

protected:
    explicit ZolvaFixedOrientationViewController(int orientation) : m_Orientation(orientation) {}

private:
    int m_Orientation;
};

// Mask 2.
class ZolvaPortraitOnlyViewController : public ZolvaFixedOrientationViewController
{
public:
    ZolvaPortraitOnlyViewController() : ZolvaFixedOrientationViewController(1) {}
};

// Mask 4.
class ZolvaPortraitUpsideDownOnlyViewController : public ZolvaFixedOrientationViewController
{
public:
    ZolvaPortraitUpsideDownOnlyViewController() : ZolvaFixedOrientationViewController(2) {}
};

// Mask 16.
class ZolvaLandscapeLeftOnlyViewController : public ZolvaFixedOrientationViewController
{
public:
    ZolvaLandscapeLeftOnlyViewController() : ZolvaFixedOrientationViewController(4) {}
};

// Mask 8.
class ZolvaLandscapeRightOnlyViewController : public ZolvaFixedOrientationViewController
{
public:
    ZolvaLandscapeRightOnlyViewController() : ZolvaFixedOrientationViewController(3) {}
};

#pragma once

// The view controllers that decide which interface orientations the system may use: the
// autorotating default one and four fixed ones. Appearance callbacks are posted for plug-ins.

#include "Platform/UIKit/View.h"

class ZolvaViewControllerBase : public uikit::ViewController
{
public:
    bool ShouldAutorotate() override { return true; }
    bool PrefersStatusBarHidden() override;
    int PreferredStatusBarStyle() override;
    int PreferredScreenEdgesDeferringSystemGestures() override;
    bool PrefersHomeIndicatorAutoHidden() override;
    void ViewWillLayoutSubviews() override;
    void ViewDidLayoutSubviews() override;
    void ViewWillDisappear(bool animated) override;
    void ViewDidDisappear(bool animated) override;
    void ViewWillAppear(bool animated) override;
    void ViewDidAppear(bool animated) override;
    void ViewWillTransitionToSize(uikit::Size size, const uikit::AffineTransform* target) override;
    // Forgets the cached Info list answers (tests).
    static void ResetInfoCache();
};

class ZolvaDefaultViewController : public ZolvaViewControllerBase
{
public:
    unsigned SupportedInterfaceOrientations() override;
};

// A controller fixed to one orientation (1..4): its mask and the orientation it reports on appearing.
class ZolvaFixedOrientationViewController : public ZolvaViewControllerBase
{
public:
    explicit ZolvaFixedOrientationViewController(int orientation) : m_Orientation(orientation) {}
    unsigned SupportedInterfaceOrientations() override { return 1u << m_Orientation; }
    void ViewWillAppear(bool animated) override;
    int FixedOrientation() const { return m_Orientation; }

private:
    int m_Orientation;
};

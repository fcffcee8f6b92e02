/*
 * Answers the system's questions about the status bar, edge gestures and home indicator, posts
 * layout and appearance callbacks as notifications, and carries a size transition through from
 * start to end. The status bar answers come from the bundle's Info list, read once and kept in two
 * file-level integers shared by all controllers. A transition runs in one call: the keyboard and
 * application controller are told, the view is laid out, then both are told it is over. The
 * subclasses supply the orientation mask that decides whether this happens.
 */
#include "Classes/UI/ZolvaViewControllerBase+iOS.h"

#include "Classes/PluginBase/LifeCycleListener.h"
#include "Classes/ShellAssert.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/OrientationSupport.h"
#include "Classes/ZolvaAppController.h"
#include "Platform/BundleInfo/BundleInfo.h"
#include "PlatformDependent/iPhonePlayer/PlayerServices.h"
#include "PlatformDependent/iPhonePlayer/RenderingGlue.h"
#include "PlatformDependent/iPhonePlayer/ShellRequests.h"

namespace
{
    // -1 means not read yet, 0 no and 1 yes. Both values are filled together, so ReadInfoCache
    // tests only this one.
    int gStatusBarHidden = -1;
    int gLightContent = -1;

    void ReadInfoCache()
    {
        if (gStatusBarHidden >= 0)
            return;
        const zplatform::PlistValue* hidden = zplatform::MainBundle().GetInfo().Find("UIStatusBarHidden");
        // A missing key counts as hidden; the bar shows only when the key is present and not true.
        gStatusBarHidden = hidden == nullptr || hidden->IsTrue() ? 1 : 0;
        gLightContent = zplatform::MainBundle().GetString("UIStatusBarStyle") == "UIStatusBarStyleLightContent" ? 1 : 0;
    }
}

void ZolvaViewControllerBase::ResetInfoCache() { gStatusBarHidden = gLightContent = -1; }

bool ZolvaViewControllerBase::prefersStatusBarHidden()
{
    ReadInfoCache();
    return gStatusBarHidden == 1;
}

int ZolvaViewControllerBase::preferredStatusBarStyle()
{
    ReadInfoCache();
    return gLightContent == 1 ? 1 : 0;
}

// Keeps the low four bits, one for each screen edge, so a mode of 20 (16 + 4) gives 4.
int ZolvaViewControllerBase::preferredScreenEdgesDeferringSystemGestures() { return ZolvaDeferSystemGesturesMode() & 15; }
bool ZolvaViewControllerBase::prefersHomeIndicatorAutoHidden() { return ZolvaHideHomeIndicator(); }

void ZolvaViewControllerBase::viewWillLayoutSubviews() { PostViewControllerNotification(kZolvaViewWillLayoutSubviews); }
void ZolvaViewControllerBase::viewDidLayoutSubviews() { PostViewControllerNotification(kZolvaViewDidLayoutSubviews); }
void ZolvaViewControllerBase::viewWillDisappear(bool) { PostViewControllerNotification(kZolvaViewWillDisappear); }
void ZolvaViewControllerBase::viewDidDisappear(bool) { PostViewControllerNotification(kZolvaViewDidDisappear); }
void ZolvaViewControllerBase::viewWillAppear(bool) { PostViewControllerNotification(kZolvaViewWillAppear); }
void ZolvaViewControllerBase::viewDidAppear(bool) { PostViewControllerNotification(kZolvaViewDidAppear); }

void ZolvaViewControllerBase::viewWillTransitionToSize(uikit::Size size, const uikit::AffineTransform* target)
{
    const int current = ClampedScreenOrientationOf(this);
    // Without a transform the orientation stays the same, but the steps below still run, because
    // the size may have changed.
    const int next = target != nullptr ? OrientationAfterTransform(current, *target) : current;
    // The mask has one bit per orientation number: orientation 3 needs bit 8. Leaving here, before
    // anything is announced, keeps the start and finish calls below paired.
    if ((supportedInterfaceOrientations() & (1u << ClampOrientation(next))) == 0)
        return;
    ZolvaAppController* controller = GetAppController();
    if (controller == nullptr)
        return;
    uikit::SetAnimationsEnabled(ZolvaGetUseOSAutorotation());
    // The system keyboard hides and comes back around a rotation: that is not the user's hide.
    KeyboardDelegate::StartReorientation();
    controller->interfaceWillChangeOrientationTo(ClampOrientation(next));
    // No animation runs here: the transition completes at once, its layout with it (the view
    // takes its new shape before the rotation ends, so the surface is rebuilt for it).
    if (GetView() != nullptr)
    {
        // Marking the view first makes LayoutIfNeeded do the work now, before the controller hears
        // that the orientation has changed.
        GetView()->SetNeedsLayout();
        GetView()->LayoutIfNeeded();
    }
    controller->interfaceDidChangeOrientationFrom(current);
    KeyboardDelegate::FinishReorientation();
    uikit::SetAnimationsEnabled(true);
}

unsigned ZolvaDefaultViewController::supportedInterfaceOrientations()
{
    SHELL_ASSERT("Classes/UI/ZolvaViewControllerBase+iOS", ZolvaIsAutoRotationRequested(),
                 "ZolvaDefaultViewController should be used only if zolva is set to autorotate");
    unsigned mask = 0;
    // Orientations 1 to 4 use bits 1 to 4 and bit 0 stays clear: allowing 1 and 3 gives 2 + 8 =
    // 10.
    for (int o = 1; o <= 4; ++o)
        if (ZolvaIsAutorotationEnabledFor(o))
            mask |= 1u << o;
    return mask;
}

void ZolvaFixedOrientationViewController::viewWillAppear(bool animated)
{
    // The orientation is updated before the base class posts the notification, so listeners run
    // after the update.
    if (ZolvaAppController* controller = GetAppController())
        controller->updateAppOrientation(m_Orientation);
    ZolvaViewControllerBase::viewWillAppear(animated);
}

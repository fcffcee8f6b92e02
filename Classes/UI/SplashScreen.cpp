/*
 * Shows a launch image until HideSplashScreen is called, and separately a centred activity
 * indicator. ShowSplashScreen makes the controller, whose Create fills gSettings first, because
 * the view setup, the supported orientations and later rotations read them. UpdateOrientation
 * reports the screen size and safe area to the engine, then picks the first launch image found in
 * the bundle. The live objects are held in file-level pointers, and HideSplashScreen and
 * HideActivityIndicator delete them.
 */
#include "Classes/UI/SplashScreen.h"

#include "Classes/UI/OrientationSupport.h"
#include "Classes/UI/ZolvaView.h"
#include "Classes/Zolva/DisplayManager.h"
#include "Platform/BundleInfo/BundleInfo.h"
#include "Platform/UIKit/View.h"
#include "PlatformDependent/iPhonePlayer/RenderingGlue.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

namespace
{
    SplashSettings gSettings;
    SplashScreen* gSplash = nullptr;
    SplashScreenController* gSplashController = nullptr;
    ActivityIndicator* gIndicator = nullptr;

    bool BundleHas(const std::string& relative)
    {
        const std::string& bundle = zplatform::MainBundle().GetBundlePath();
        if (bundle.empty())
            return false;
        struct stat status;
        // stat succeeds for directories as well as plain files, which the storyboard check needs,
        // since a compiled storyboard is a directory.
        return ::stat((bundle + "/" + relative).c_str(), &status) == 0;
    }

    std::string Format(const char* format, const char* a = "", const char* b = "", const char* c = "")
    {
        // snprintf cuts a result at 127 characters and ignores arguments the format does not use,
        // so the defaulted ones do no harm.
        char buffer[128];
        std::snprintf(buffer, sizeof(buffer), format, a, b, c);
        return buffer;
    }

    bool LaunchScreenStoryboard() { return BundleHas("LaunchScreen.storyboardc"); }
}

SplashSettings ComputeSplashSettings(int idiom, double width, double height, bool osAtLeast11)
{
    SplashSettings s;
    if (const zplatform::PlistValue* list = zplatform::MainBundle().GetInfo().Find("UISupportedInterfaceOrientations"))
        for (const zplatform::PlistValue& item : list->items)
        {
            // The flags are or-ed so that one list entry does not clear what an earlier one set.
            s.portraitAllowed |= item.text == "UIInterfaceOrientationPortrait";
            s.upsideDownAllowed |= item.text == "UIInterfaceOrientationPortraitUpsideDown";
            s.landscapeRightAllowed |= item.text == "UIInterfaceOrientationLandscapeRight";
            s.landscapeLeftAllowed |= item.text == "UIInterfaceOrientationLandscapeLeft";
        }
    // Both sides are compared because the bounds may be reported in portrait or landscape.
    s.autorotate = width == 736 || height == 736 || idiom != 0 || osAtLeast11;
    const char* storyboard = ZolvaGetLaunchStoryboardName();
    s.usesLaunchXib = storyboard != nullptr && std::string(storyboard) == (idiom == 0 ? "LaunchScreen-iPhone" : "LaunchScreen-iPad");
    s.defaultOrientation = s.usesLaunchXib && !s.portraitAllowed && !s.upsideDownAllowed ? 3 : 1;
    if (!s.autorotate)
    {
        // Without autorotation one family has to win, and it is portrait: a list with portrait and
        // landscape left ends as portrait only, with default orientation 1.
        if (s.portraitAllowed || s.upsideDownAllowed)
            s.landscapeLeftAllowed = s.landscapeRightAllowed = false;
        if (s.landscapeLeftAllowed && s.usesLaunchXib)
        {
            // Portrait is ruled out by now, so the default is already 3. With both landscapes
            // allowed, right is kept to match it; with left alone, the default moves to 4.
            if (s.landscapeRightAllowed)
                s.landscapeLeftAllowed = false;
            else
                s.defaultOrientation = 4;
        }
    }
    return s;
}

std::vector<std::string> LaunchImageNames(int idiom, double w, double h, double scale, int o, const SplashSettings& s)
{
    const bool portrait = s.portraitAllowed || s.upsideDownAllowed, landscape = s.landscapeLeftAllowed || s.landscapeRightAllowed;
    const char* word;
    // The orientation decides only if its family is allowed. Orientation 3 in a portrait-only app
    // gives "-Portrait"; with no flag set at all the result is "-Landscape".
    if ((o == 1 || o == 2) && portrait)
        word = "-Portrait";
    else if ((o == 3 || o == 4) && landscape)
        word = "-Landscape";
    else
        word = portrait ? "-Portrait" : "-Landscape";
    std::vector<std::string> names;
    // Scales above 2 still use "@2x", so a pad at scale 2 or 3 in landscape tries
    // "LaunchImage-700-Landscape@2x~ipad" first.
    if (idiom == 1)
        names.push_back(Format("LaunchImage%s%s%s~ipad", "-700", word, std::min(scale, 2.0) > 1 ? "@2x" : ""));
    else if (idiom == 0)
    {
        // Matches either side, so a 667 x 375 screen selects the same names as 375 x 667.
        auto is = [&](double v) { return w == v || h == v; };
        if (is(568))
        {
            names.push_back(Format("LaunchImage%s-568h@2x", "-700"));
            names.push_back("LaunchImage~568h");
        }
        else if (is(667))
        {
            if (scale < 2)
                names.push_back("LaunchImage-800-667h");
            names.push_back("LaunchImage-800-667h@2x");
            names.push_back("LaunchImage~667h");
        }
        else if (is(736))
        {
            if (scale < 3)
                names.push_back(Format("LaunchImage-800%s-736h", word));
            names.push_back(Format("LaunchImage-800%s-736h@3x", word));
            names.push_back("LaunchImage~736h");
        }
        else if (is(812))
        {
            if (scale < 3)
                names.push_back(Format("LaunchImage-1100%s-2436h", word));
            names.push_back(Format("LaunchImage-1100%s-2436h@3x", word));
        }
        if (scale > 1)
            names.push_back("LaunchImage@2x");
    }
    // The plain name goes last as the fallback; an idiom other than 0 and 1 gets this name alone.
    names.push_back("LaunchImage");
    return names;
}

const SplashSettings& GetSplashSettings() { return gSettings; }

SplashScreen* SplashScreen::Instance() { return gSplash; }

SplashScreen::SplashScreen(const uikit::Rect& frame) : uikit::View(frame)
{
    SetName("SplashScreen");
    gSplash = this;
}

SplashScreen::~SplashScreen()
{
    // Clears the pointer only if it still refers to this object, so destroying an older splash
    // leaves a newer one registered.
    if (gSplash == this)
        gSplash = nullptr;
}

void SplashScreen::UpdateOrientation(int orientation)
{
    const double scale = ContentScaleForScreen(uikit::Screen::Main());
    const uikit::Rect bounds = GetBounds();
    // Size and safe area are reported before the storyboard check, so the engine gets them even
    // when no launch image is used.
    ZolvaUpdateScreenSize((int)(unsigned)(bounds.size.width * scale), (int)(unsigned)(bounds.size.height * scale), orientation);
    float area[4];
    SafeAreaInPixels(bounds, GetSafeAreaInsets(), scale, area);
    ZolvaSetSafeArea(area[0], area[1], area[2], area[3]);
    if (LaunchScreenStoryboard())
        return;
    const uikit::Screen& screen = uikit::Screen::Main();
    const int idiom = uikit::Device::Current().UserInterfaceIdiom();
    // A launch interface file is not loaded here (there are no interface files); a launch image is.
    const std::vector<std::string> names =
        LaunchImageNames(idiom, screen.GetBounds().size.width, screen.GetBounds().size.height, screen.GetScale(), orientation, gSettings);
    // The first existing name wins. If none exists, the previous name and image view stay as they
    // were.
    for (const std::string& name : names)
        if (BundleHas(name + ".png"))
        {
            m_ImageName = name;
            // The image view is made once and reused; later orientations only rename and keep it.
            if (!m_ImageView)
            {
                m_ImageView = std::make_unique<uikit::View>(GetBounds());
                AddSubview(m_ImageView.get());
            }
            m_ImageView->SetName(name);
            break;
        }
}

void SplashScreen::layoutSubviews()
{
    if (m_ImageView)
        m_ImageView->SetFrame(GetBounds());
}

void SplashScreen::FreeSubviews()
{
    m_ImageView.reset();
}

SplashScreenController* SplashScreenController::Instance() { return gSplashController; }
SplashScreenController::SplashScreenController() { gSplashController = this; }
SplashScreenController::~SplashScreenController()
{
    if (gSplashController == this)
        gSplashController = nullptr;
}

void SplashScreenController::Create(uikit::Window* window)
{
    const uikit::Screen& screen = uikit::Screen::Main();
    const uikit::Device& device = uikit::Device::Current();
    // Stays 0 if the version does not start with a number, which counts as older than 11; "11.2"
    // gives 11.
    int major = 0;
    std::sscanf(device.SystemVersion().c_str(), "%d", &major);
    gSettings = ComputeSplashSettings(device.UserInterfaceIdiom(), screen.GetBounds().size.width, screen.GetBounds().size.height, major >= 11);
    SplashScreen* splash = new SplashScreen(screen.GetBounds());
    splash->SetContentScaleFactor(screen.GetScale());
    splash->SetSafeAreaInsets(screen.GetSafeAreaInsets());
    if (gSettings.autorotate)
        splash->SetAutoresizingMask(uikit::kFlexibleWidth | uikit::kFlexibleHeight);
    SetView(splash);
    window->SetRootViewController(this);
    // With a launch storyboard, neither the image nor the turning transform is set up here.
    if (!LaunchScreenStoryboard())
    {
        window->BringSubviewToFront(splash);
        const int orientation = ClampedScreenOrientationOf(this);
        splash->UpdateOrientation(orientation);
        // An autorotating splash is turned to the orientation it is already in, giving an identity
        // transform; otherwise it is turned to the fixed default.
        OrientView(this, splash, gSettings.autorotate ? orientation : gSettings.defaultOrientation);
    }
}

unsigned SplashScreenController::supportedInterfaceOrientations()
{
    // Each bit is 1 shifted left by the orientation number: portrait 1 gives 2, landscape left 4
    // gives 16.
    return (gSettings.portraitAllowed ? 2u : 0u) | (gSettings.upsideDownAllowed ? 4u : 0u) | (gSettings.landscapeRightAllowed ? 8u : 0u) |
           (gSettings.landscapeLeftAllowed ? 16u : 0u);
}

void SplashScreenController::viewWillTransitionToSize(uikit::Size, const uikit::AffineTransform* target)
{
    const int current = ClampedScreenOrientationOf(this);
    // Without a target transform the orientation is taken as unchanged. The new size is not used.
    const int next = target != nullptr ? OrientationAfterTransform(current, *target) : current;
    if (gSettings.autorotate)
    {
        if (gSplash != nullptr)
            gSplash->UpdateOrientation(next);
    }
    else if (gSplash != nullptr)
        OrientView(this, gSplash, gSettings.defaultOrientation);
}

void ShowSplashScreen(uikit::Window* window)
{
    if (window == nullptr)
        return;
    // The constructor stores the controller in gSplashController, through which HideSplashScreen
    // later deletes it.
    SplashScreenController* controller = new SplashScreenController();
    controller->Create(window);
    window->MakeKeyAndVisible();
}

void HideSplashScreen()
{
    if (gSplashController != nullptr)
    {
        // The window and controller let go of their pointers before the objects are deleted. A
        // root controller that has since replaced this one is left in place.
        uikit::Window* window = uikit::Window::KeyWindow();
        if (window != nullptr && window->GetRootViewController() == gSplashController)
            window->SetRootViewController(nullptr);
        gSplashController->SetView(nullptr);
    }
    if (gSplash != nullptr)
    {
        gSplash->RemoveFromSuperview();
        gSplash->FreeSubviews();
        // The destructors reset both globals, so a second call finds null pointers and does
        // nothing.
        delete gSplash;
    }
    delete gSplashController;
}

ActivityIndicator* ActivityIndicator::Instance() { return gIndicator; }
ActivityIndicator::ActivityIndicator(int style) : uikit::View(uikit::MakeRect(0, 0, 37, 37)), m_Style(style) { SetName("ActivityIndicator"); }

void ActivityIndicator::Show(uikit::View* parent)
{
    // The parent is not owned and must not be null here; ShowActivityIndicator checks it first.
    m_Parent = parent;
    parent->AddSubview(this);
    m_Animating = true;
}

void ActivityIndicator::layoutSubviews()
{
    if (m_Parent != nullptr)
        SetCenter(uikit::Point{m_Parent->GetBounds().size.width / 2, m_Parent->GetBounds().size.height / 2});
}

void ShowActivityIndicator(uikit::View* parent, int style)
{
    // A negative style means no indicator, and a second request keeps the one already shown.
    if (style < 0 || gIndicator != nullptr || parent == nullptr)
        return;
    gIndicator = new ActivityIndicator(style);
    gIndicator->SetContentScaleFactor(uikit::Screen::Main().GetScale());
    gIndicator->Show(parent);
}

void HideActivityIndicator()
{
    if (gIndicator == nullptr)
        return;
    gIndicator->StopAnimating();
    gIndicator->RemoveFromSuperview();
    delete gIndicator;
    // The indicator's class does not reset this pointer itself; without this line the next show
    // request would return early.
    gIndicator = nullptr;
}

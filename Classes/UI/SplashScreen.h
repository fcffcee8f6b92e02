#pragma once

// The splash screen shown from launch until the game view: a launch image (or launch interface
// file) turned to the allowed orientation, with its own view controller, and an optional
// spinning activity indicator in its middle.

#include "Platform/UIKit/View.h"

#include <string>
#include <vector>

struct SplashSettings
{
    bool portraitAllowed = false, upsideDownAllowed = false, landscapeRightAllowed = false, landscapeLeftAllowed = false;
    bool autorotate = false;
    bool usesLaunchXib = false;
    int defaultOrientation = 1;
};

// The settings from the Info list, the device family (0 phone, 1 pad), the screen's bounds in
// points and whether the system is at least 11.0.
SplashSettings ComputeSplashSettings(int idiom, double screenWidth, double screenHeight, bool osAtLeast11);

// Launch-image names to try, in order (pad or phone, screen points and scale, orientation).
std::vector<std::string> LaunchImageNames(int idiom, double width, double height, double scale, int orientation, const SplashSettings& settings);

class SplashScreen : public uikit::View
{
public:
    static SplashScreen* Instance();
    explicit SplashScreen(const uikit::Rect& frame);
    ~SplashScreen() override;
    void UpdateOrientation(int orientation);
    void layoutSubviews() override;
    void FreeSubviews();
    // The launch image shown (empty: none found).
    const std::string& GetImageName() const { return m_ImageName; }

private:
    std::unique_ptr<uikit::View> m_ImageView;
    std::string m_ImageName;
};

class SplashScreenController : public uikit::ViewController
{
public:
    static SplashScreenController* Instance();
    SplashScreenController();
    ~SplashScreenController() override;
    void Create(uikit::Window* window);
    bool shouldAutorotate() override { return true; }
    unsigned supportedInterfaceOrientations() override;
    void viewWillTransitionToSize(uikit::Size size, const uikit::AffineTransform* target) override;
};

void ShowSplashScreen(uikit::Window* window);
void HideSplashScreen();
const SplashSettings& GetSplashSettings();

class ActivityIndicator : public uikit::View
{
public:
    static ActivityIndicator* Instance();
    explicit ActivityIndicator(int style);
    void Show(uikit::View* parent);
    void layoutSubviews() override;
    int GetStyle() const { return m_Style; }
    bool IsAnimating() const { return m_Animating; }
    void StopAnimating() { m_Animating = false; }

private:
    uikit::View* m_Parent = nullptr;
    int m_Style;
    bool m_Animating = false;
};

void ShowActivityIndicator(uikit::View* parent, int style);
void HideActivityIndicator();

#pragma once

// The rendering view: receives touches, reports its pixel size, orientation and safe area to
// the engine's screen state, and rebuilds the main display surface when its size or the
// requested rendering parameters change.

#include "Platform/UIKit/View.h"

class ZolvaRenderingView : public uikit::View
{
public:
    using uikit::View::View;
    // The layer kind follows the API: 2 and 3 an OpenGL ES layer, 4 a Metal layer.
    static void InitializeForAPI(int api);
    static const char* layerClass();
};

// A subview that wants to hear when the rendering view lays itself out.
class ZolvaViewLayoutListener
{
public:
    virtual ~ZolvaViewLayoutListener() {}
    virtual void onZolvaUpdateViewLayout() = 0;
};

class ZolvaView : public ZolvaRenderingView
{
public:
    static ZolvaView* initFromMainScreen();
    ZolvaView(const uikit::Rect& frame, double scale);

    void onUpdateSurfaceSize(uikit::Size size);
    void layoutSubviews() override;
    void safeAreaInsetsDidChange() override;
    void recreateRenderingSurfaceIfNeeded();
    void recreateRenderingSurface();
    // The older names of the two above, still called by plug-ins.
    void recreateGLESSurfaceIfNeeded() { recreateRenderingSurfaceIfNeeded(); }
    void recreateGLESSurface() { recreateRenderingSurface(); }
    int contentOrientation() const { return _curOrientation; }
    void willRotateToOrientation(int to, int from);
    void didRotate();
    bool ShouldRecreateView() const { return _shouldRecreateView; }
    bool IsRotating() const { return _viewIsRotating; }

    void touchesBegan(const uikit::TouchList& touches, const zplatform::PlatformTouchEvent& event) override;
    void touchesMoved(const uikit::TouchList& touches, const zplatform::PlatformTouchEvent& event) override;
    void touchesEnded(const uikit::TouchList& touches, const zplatform::PlatformTouchEvent& event) override;
    void touchesCancelled(const uikit::TouchList& touches, const zplatform::PlatformTouchEvent& event) override;

    // The rendering parameters asked of the next rebuild (anti-aliasing samples, sRGB).
    static void SetRequestedAntiAliasing(int samples);

private:
    void ReportSafeArea();
    // The orientation the content is rendered for; the size changed since the surface was made;
    // between a will-rotate and its did-rotate; the size last reported (points).
    int _curOrientation = 0;
    bool _shouldRecreateView = false;
    bool _viewIsRotating = false;
    uikit::Size _surfaceSize;
};

// The safe area as the engine takes it: x = left, y = bottom inset, width and height without the
// insets, in pixels.
void SafeAreaInPixels(const uikit::Rect& bounds, const uikit::EdgeInsets& insets, double scale, float out[4]);

uikit::ViewController* ZolvaGetRootViewController();
ZolvaView* ZolvaGetMainView();
int ZolvaGetContentOrientation();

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
    static const char* LayerClass();
};

class ZolvaView : public ZolvaRenderingView
{
public:
    static ZolvaView* InitFromMainScreen();
    ZolvaView(const uikit::Rect& frame, double scale);

    void OnUpdateSurfaceSize(uikit::Size size);
    void LayoutSubviews() override;
    void SafeAreaInsetsDidChange() override;
    void RecreateRenderingSurfaceIfNeeded();
    void RecreateRenderingSurface();
    int ContentOrientation() const { return m_CurOrientation; }
    void WillRotateToOrientation(int to, int from);
    void DidRotate();
    bool ShouldRecreateView() const { return m_ShouldRecreateView; }
    bool IsRotating() const { return m_ViewIsRotating; }

    void TouchesBegan(const uikit::TouchList& touches, const zplatform::PlatformTouchEvent& event) override;
    void TouchesMoved(const uikit::TouchList& touches, const zplatform::PlatformTouchEvent& event) override;
    void TouchesEnded(const uikit::TouchList& touches, const zplatform::PlatformTouchEvent& event) override;
    void TouchesCancelled(const uikit::TouchList& touches, const zplatform::PlatformTouchEvent& event) override;

    // The rendering parameters asked of the next rebuild (anti-aliasing samples, sRGB).
    static void SetRequestedAntiAliasing(int samples);

private:
    void ReportSafeArea();
    int m_CurOrientation = 0;
    bool m_ShouldRecreateView = false;
    bool m_ViewIsRotating = false;
    uikit::Size m_SurfaceSize;
};

// The safe area as the engine takes it: x = left, y = bottom inset, width and height without the
// insets, in pixels.
void SafeAreaInPixels(const uikit::Rect& bounds, const uikit::EdgeInsets& insets, double scale, float out[4]);

uikit::ViewController* ZolvaGetRootViewController();
ZolvaView* ZolvaGetMainView();
int ZolvaGetContentOrientation();

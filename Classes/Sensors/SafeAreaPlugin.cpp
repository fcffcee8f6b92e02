/*
 * Turns a view's bounds and insets into a pixel rectangle and hands it to C callers as floats.
 */
#include "Classes/Sensors/SafeAreaPlugin.h"

#include "Classes/UI/ZolvaView.h"

SafeAreaRectD SafeAreaRectOfView(const uikit::View& view)
{
    const uikit::Rect bounds = view.GetBounds();
    const uikit::EdgeInsets insets = view.GetSafeAreaInsets();
    const double scale = (double)(float)view.GetContentScaleFactor();
    // The origin is at the bottom, so y comes from the bottom inset: 812 points high with insets
    // 44 and 34 at scale 3 gives y 102 and height 2202.
    return SafeAreaRectD{insets.left * scale, insets.bottom * scale,
                         (bounds.size.width - insets.left - insets.right) * scale,
                         (bounds.size.height - insets.top - insets.bottom) * scale};
}

extern "C" void GetSafeAreaRect(float* x, float* y, float* width, float* height)
{
    // Before the rendering view exists there is no area to report.
    SafeAreaRectD rect = {0, 0, 0, 0};
    if (const ZolvaView* view = ZolvaGetMainView())
        rect = SafeAreaRectOfView(*view);
    // A caller may pass null for a value it doesn't want.
    if (x != nullptr) *x = (float)rect.x;
    if (y != nullptr) *y = (float)rect.y;
    if (width != nullptr) *width = (float)rect.width;
    if (height != nullptr) *height = (float)rect.height;
}

// App.SafeArea: insets of the screen's safe area.

#include "Scripts/App/SafeArea.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/ScreenMetrics.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
// Turns the engine's safe rectangle into distances from the four screen edges, and builds such a
// rectangle from a platform view's own insets. Awake records the component in one static, which
// only the instance getter and the canvas query read; the other component functions take the
// object as an argument. An inset query first refreshes the stored rectangle, then measures
// against the current screen size. The sensor housing checks use nothing but the size passed in.
struct SafeAreaStatics
{
    SafeArea* s_Instance;
};

SafeAreaStatics s_SafeArea = {};

bool SafeAreaSameRect(const ZolvaEngine::Rect& a, const ZolvaEngine::Rect& b)
{
    return a.m_XMin == b.m_XMin && a.m_YMin == b.m_YMin && a.m_Width == b.m_Width && a.m_Height == b.m_Height;
}

struct SizePair
{
    int32_t width;
    int32_t height;
};
// Both orientations are listed because the lookup compares width and height in order, without
// swapping them.
constexpr SizePair kSensorHousingScreens[] = {{1125, 2436}, {2436, 1125}, {2688, 1242}, {1242, 2688}, {1792, 828}, {828, 1792}};
}

// A later Awake replaces the earlier instance.
void SafeArea_Awake(SafeArea* self) { s_SafeArea.s_Instance = self; }
SafeArea* SafeArea_get_Instance() { return s_SafeArea.s_Instance; }

ZolvaEngine::Rect SafeArea_Refresh(SafeArea* self)
{
    const ZolvaEngine::Rect area = ScreenMetrics_SafeArea();
    if (!SafeAreaSameRect(area, self->safeRect))
        self->safeRect = area;
    return area;
}

SafeAreaInsets SafeArea_GetInsets(SafeArea* self)
{
    SafeArea_Refresh(self);
    // Must follow the refresh. On a 2436 pixel wide screen, x 132 and width 2172 leave 2436 - 132
    // - 2172 = 132 on the right.
    const ZolvaEngine::Rect& r = self->safeRect;
    const float width = static_cast<float>(ScreenMetrics_Width());
    const float height = static_cast<float>(ScreenMetrics_Height());
    // The right inset is measured from the right edge: a landscape phone's housing is on one side only.
    return SafeAreaInsets{r.m_XMin, r.m_YMin, width - r.m_XMin - r.m_Width, height - r.m_YMin - r.m_Height};
}

SafeAreaInsets SafeArea_GetCanvasInsets(float scaleFactor)
{
    SafeArea* instance = s_SafeArea.s_Instance;
    if (instance == nullptr)
        kavrin_raise_null_reference();
    // scaleFactor must not be zero; at 2, an inset of 132 pixels becomes 66 canvas units.
    const SafeAreaInsets pixels = SafeArea_GetInsets(instance);
    return SafeAreaInsets{pixels.left / scaleFactor, pixels.bottom / scaleFactor, pixels.right / scaleFactor, pixels.top / scaleFactor};
}

void SafeArea_SetSafeRect(SafeArea* self, float x, float y, float width, float height)
{
    // Lasts until a refresh finds that the engine's rectangle differs.
    self->safeRect = ZolvaEngine::Rect{x, y, width, height};
}

ZolvaEngine::Rect SafeArea_NativeSafeAreaFor(double viewWidth, double viewHeight, const uikit::EdgeInsets& insets, double contentScale)
{
    // An 812 x 375 view with left and right 44, bottom 21 and scale 3 gives x 132, y 63, width
    // 2172, height 1062.
    return ZolvaEngine::Rect{static_cast<float>(insets.left * contentScale), static_cast<float>(insets.bottom * contentScale),
                             static_cast<float>((viewWidth - insets.left - insets.right) * contentScale),
                             static_cast<float>((viewHeight - insets.top - insets.bottom) * contentScale)};
}

ZolvaEngine::Rect SafeArea_QueryNativeSafeArea(const uikit::View& view)
{
    const uikit::Rect bounds = view.GetBounds();
    return SafeArea_NativeSafeAreaFor(bounds.size.width, bounds.size.height, view.GetSafeAreaInsets(), view.GetContentScaleFactor());
}

bool SafeArea_HasSensorHousing(int32_t width, int32_t height)
{
    for (const SizePair& size : kSensorHousingScreens)
        if (size.width == width && size.height == height)
            return true;
    return false;
}

bool SafeArea_IsLargeSensorHousingPhone(int32_t width, int32_t height)
{
    return (width == 2688 && height == 1242) || (width == 1242 && height == 2688);
}

void SafeArea_ResetForTests() { s_SafeArea = {}; }
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_SafeArea, SafeArea, kAppScriptAssembly, "public class App.SafeArea : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(safeRect, "private ZolvaEngine.Rect")
    KAVRIN_METHOD(SafeArea_Awake, "private Awake()")
    KAVRIN_METHOD(SafeArea_Refresh, "public Refresh()")
    KAVRIN_METHOD(SafeArea_SetSafeRect, "public SetSafeRect(x, y, width, height)")
KAVRIN_END_CLASS()

// App.SafeArea: insets of the screen's safe area.

#include "Scripts/App/Layout/SafeArea.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Base/ScreenMetrics.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/UI/CanvasScaler.h"

namespace App
{
namespace
{
// Turns the screen's safe rectangle into insets from the four edges, in pixels or in canvas units.
// The component that last ran Awake is kept in one static slot, and the canvas queries read the
// rectangle through it, so they need an Awake to have run. Each inset query refreshes the stored
// rectangle first, then subtracts it from the screen size and, for canvas units, divides by a
// scale factor. Separate static helpers compute the same rectangle from a platform view and
// recognise certain screens by their pixel size.
struct SafeAreaStatics
{
    SafeArea* s_Instance;
};

SafeAreaStatics s_SafeArea = {};

// An exact comparison without tolerance: the smallest difference counts as a new rectangle.
bool SafeAreaSameRect(const ZolvaEngine::Rect& a, const ZolvaEngine::Rect& b)
{
    return a.m_XMin == b.m_XMin && a.m_YMin == b.m_YMin && a.m_Width == b.m_Width && a.m_Height == b.m_Height;
}

struct SizePair
{
    int32_t width;
    int32_t height;
};
// Pixel sizes, with each screen listed in both orientations because the lookup does not swap width
// and height.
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
    // Must come before safeRect is read: the field is zero until the first refresh, which would
    // make the right and top insets the whole screen.
    SafeArea_Refresh(self);
    const ZolvaEngine::Rect& r = self->safeRect;
    const float width = static_cast<float>(ScreenMetrics_Width());
    const float height = static_cast<float>(ScreenMetrics_Height());
    // The right inset is measured from the right edge: a landscape phone's housing is on one side only.
    return SafeAreaInsets{r.m_XMin, r.m_YMin, width - r.m_XMin - r.m_Width, height - r.m_YMin - r.m_Height};
}

// The scale factor is pixels per canvas unit and must not be zero: an inset of 132 pixels at
// factor 3 becomes 44 units.
SafeAreaInsets SafeArea_CanvasInsetsAt(float scaleFactor)
{
    SafeArea* instance = s_SafeArea.s_Instance;
    if (instance == nullptr)
        kavrin_raise_null_reference();
    const SafeAreaInsets pixels = SafeArea_GetInsets(instance);
    return SafeAreaInsets{pixels.left / scaleFactor, pixels.bottom / scaleFactor, pixels.right / scaleFactor, pixels.top / scaleFactor};
}

// The component passed in supplies only the scale factor; the rectangle comes from the static
// instance, which may be another component.
SafeAreaInsets SafeArea_GetCanvasInsets(SafeArea* self)
{
    auto* scaler = reinterpret_cast<ZolvaEngine::UI::CanvasScaler*>(
        ZolvaEngine::Component_GetComponentOf(&self->base.base.base, ZolvaEngine_UI_CanvasScaler));
    if (ZolvaEngine::Object_op_Equality(reinterpret_cast<ZolvaEngine::Object*>(scaler), nullptr))
        kavrin_raise_null_reference();
    return SafeArea_CanvasInsetsAt(scaler->m_ScaleFactor);
}

// Each of these four runs the whole query, component lookup included. A caller that needs several
// sides gets them from one GetCanvasInsets call.
float SafeArea_LeftInset(SafeArea* self) { return SafeArea_GetCanvasInsets(self).left; }
float SafeArea_BottomInset(SafeArea* self) { return SafeArea_GetCanvasInsets(self).bottom; }
float SafeArea_RightInset(SafeArea* self) { return SafeArea_GetCanvasInsets(self).right; }
float SafeArea_TopInset(SafeArea* self) { return SafeArea_GetCanvasInsets(self).top; }

// Replaces the stored rectangle only. The inset queries refresh first, so they go back to the
// engine's area.
void SafeArea_SetSafeRect(SafeArea* self, float x, float y, float width, float height)
{
    self->safeRect = ZolvaEngine::Rect{x, y, width, height};
}

ZolvaEngine::Rect SafeArea_NativeSafeAreaFor(double viewWidth, double viewHeight, const uikit::EdgeInsets& insets, double contentScale)
{
    // For a view of 812 by 375 points with insets left 44, right 44, bottom 21, top 0 and scale 3,
    // this gives x 132, y 63, width 2172, height 1062. The arithmetic stays in double and is
    // narrowed to float last.
    return ZolvaEngine::Rect{static_cast<float>(insets.left * contentScale), static_cast<float>(insets.bottom * contentScale),
                             static_cast<float>((viewWidth - insets.left - insets.right) * contentScale),
                             static_cast<float>((viewHeight - insets.top - insets.bottom) * contentScale)};
}

ZolvaEngine::Rect SafeArea_NativeSafeAreaOf(const uikit::View& view)
{
    const uikit::Rect bounds = view.GetBounds();
    return SafeArea_NativeSafeAreaFor(bounds.size.width, bounds.size.height, view.GetSafeAreaInsets(), view.GetContentScaleFactor());
}

void SafeArea_QueryNativeSafeArea(float& x, float& y, float& width, float& height)
{
    // Starts at zero so that all four outputs are defined even without a key window.
    ZolvaEngine::Rect area = {};
    if (uikit::Window* window = uikit::Window::KeyWindow())
    {
        uikit::ViewController* root = window->GetRootViewController();
        // The window serves as the view when there is no root controller or the controller has no
        // view.
        const uikit::View* view = root && root->GetView() ? root->GetView() : window;
        area = SafeArea_NativeSafeAreaOf(*view);
    }
    x = area.m_XMin;
    y = area.m_YMin;
    width = area.m_Width;
    height = area.m_Height;
}

// Matches exact pixel sizes only, so a screen that is not in the table, or one rendering at a
// reduced resolution, gives false.
bool SafeArea_HasSensorHousingAt(int32_t width, int32_t height)
{
    for (const SizePair& size : kSensorHousingScreens)
        if (size.width == width && size.height == height)
            return true;
    return false;
}

// This size is also in the table above, so a screen accepted here is accepted by
// HasSensorHousingAt too.
bool SafeArea_IsLargeSensorHousingPhoneAt(int32_t width, int32_t height)
{
    return (width == 2688 && height == 1242) || (width == 1242 && height == 2688);
}

bool SafeArea_HasSensorHousing() { return SafeArea_HasSensorHousingAt(ScreenMetrics_Width(), ScreenMetrics_Height()); }
bool SafeArea_IsLargeSensorHousingPhone() { return SafeArea_IsLargeSensorHousingPhoneAt(ScreenMetrics_Width(), ScreenMetrics_Height()); }

ZolvaEngine::Rect SafeArea_GetInsetsRecord(SafeArea* self)
{
    const SafeAreaInsets insets = SafeArea_GetInsets(self);
    // Width and height carry the right and top insets here, not a size, so the result must not be
    // used as an ordinary rectangle.
    return ZolvaEngine::Rect{insets.left, insets.bottom, insets.right, insets.top};
}

ZolvaEngine::Rect SafeArea_GetCanvasInsetsRecord(SafeArea* self)
{
    const SafeAreaInsets insets = SafeArea_GetCanvasInsets(self);
    return ZolvaEngine::Rect{insets.left, insets.bottom, insets.right, insets.top};
}

// Forgets the instance; canvas queries then raise a null reference until another Awake.
void SafeArea_ResetForTests() { s_SafeArea = {}; }
}

using namespace App;

// Scripts see the record forms under the plain names GetInsets and GetCanvasInsets, while C++
// callers of those names get a SafeAreaInsets.
KAVRIN_BEGIN_CLASS(App_SafeArea, SafeArea, kAppScriptAssembly, "public class App.SafeArea : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(safeRect, "private ZolvaEngine.Rect")
    KAVRIN_METHOD(SafeArea_Awake, "private Awake()")
    KAVRIN_METHOD(SafeArea_Refresh, "public Refresh()")
    KAVRIN_METHOD(SafeArea_SetSafeRect, "public SetSafeRect(x, y, width, height)")
    KAVRIN_METHOD(SafeArea_GetInsetsRecord, "public GetInsets()")
    KAVRIN_METHOD(SafeArea_GetCanvasInsetsRecord, "public GetCanvasInsets()")
    KAVRIN_METHOD(SafeArea_LeftInset, "public LeftInset()")
    KAVRIN_METHOD(SafeArea_BottomInset, "public BottomInset()")
    KAVRIN_METHOD(SafeArea_RightInset, "public RightInset()")
    KAVRIN_METHOD(SafeArea_TopInset, "public TopInset()")
    KAVRIN_METHOD(SafeArea_QueryNativeSafeArea, "public static QueryNativeSafeArea(out x, out y, out width, out height)")
    KAVRIN_METHOD(SafeArea_HasSensorHousing, "public static HasSensorHousing()")
    KAVRIN_METHOD(SafeArea_IsLargeSensorHousingPhone, "public static IsLargeSensorHousingPhone()")
KAVRIN_END_CLASS()

// App.ScreenWatcher: width classes of the screen.

#include "Scripts/App/Base/ScreenWatcher.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Base/ScreenMetrics.h"
#include "Scripts/App/Base/ScreenScale.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"

namespace App
{
namespace
{
// Sorts the screen into width classes and tells subscribers when its size or narrow state changes.
// The static tests share one inclusive limit check, which reads the live screen size and scale
// factor on each call, so their answers change with those globals. An instance adds memory: Awake
// marks that no width is known yet, and Check, registered as Update, compares the live size with
// the stored one, raises the events and stores the new size. Awake has to run before the first
// Check, or the initial width would count as a real earlier one.
bool ScreenWatcherAtMost(float width, float limit)
{
    if (ScreenMetrics_IsTablet())
        return false;
    // A negative width stands for the current screen, so a caller holding -1 as "no earlier width"
    // must filter it out before asking.
    if (width < 0.0f)
        width = static_cast<float>(ScreenMetrics_Width());
    // The limit itself still counts: with a factor of 2, a limit of 650 accepts 1300 and refuses
    // 1301.
    return width <= ScreenScale_get_Factor() * limit;
}
}

bool ScreenWatcher_IsNarrow(float width) { return ScreenWatcherAtMost(width, kNarrowWidth); }
bool ScreenWatcher_IsVeryNarrow(float width) { return ScreenWatcherAtMost(width, kVeryNarrowWidth); }

bool ScreenWatcher_IsWideLayout()
{
    if (ScreenMetrics_IsTablet())
        return true;
    const float width = static_cast<float>(ScreenMetrics_Width());
    const float height = static_cast<float>(ScreenMetrics_Height());
    const float factor = ScreenScale_get_Factor();
    // A square screen fails this test and is judged by the portrait rule, which then requires both
    // 1024 and 768 units.
    if (height < width)
        return width >= factor * 1024.0f;
    return height >= factor * 1024.0f && width >= factor * 768.0f;
}

bool ScreenWatcher_VeryNarrowChanged(float previousWidth, bool& nowVeryNarrow)
{
    nowVeryNarrow = false;
    const bool now = ScreenWatcher_IsVeryNarrow(-1.0f);
    // Without the -1 check, the test would read the current width instead, both states would
    // match, and the first very narrow screen would go unreported.
    const bool before = previousWidth != -1.0f && ScreenWatcher_IsVeryNarrow(previousWidth);
    if (now && !before)
    {
        nowVeryNarrow = true;
        return true;
    }
    return !now && before;
}

void ScreenWatcher_StretchToCanvasHeight(ZolvaEngine::Component* component)
{
    if (component == nullptr)
        kavrin_raise_null_reference();
    kavrin::Object* transform = reinterpret_cast<kavrin::Object*>(ZolvaEngine::Component_get_transform(component));
    auto* rect = reinterpret_cast<ZolvaEngine::RectTransform*>(kavrin_object_castclass(transform, ZolvaEngine_RectTransform));
    // The inset and size are in the parent's units, so the height comes from the canvas size and
    // not from screen pixels.
    constexpr int32_t kTopEdge = 2;
    ZolvaEngine::RectTransform_SetInsetAndSizeFromParentEdge(rect, kTopEdge, 0.0f, ScreenScale_GetCanvasSize().y);
}

// No real screen has this width, so on a phone the first Check gets past the unchanged test.
void ScreenWatcher_Awake(ScreenWatcher* self) { self->lastWidth = -1.0f; }

void ScreenWatcher_add_SizeChanged(ScreenWatcher* self, ScreenSizeHandler* handler)
{
    self->sizeChanged = kavrin_delegate_combine(self->sizeChanged, &handler->base.header);
}

void ScreenWatcher_add_NarrowChanged(ScreenWatcher* self, NarrowChangedHandler* handler)
{
    self->narrowChanged = kavrin_delegate_combine(self->narrowChanged, &handler->base.header);
}

void ScreenWatcher_Check(ScreenWatcher* self)
{
    const float width = static_cast<float>(ScreenMetrics_Width());
    const float height = static_cast<float>(ScreenMetrics_Height());
    const bool widthCounts = !ScreenMetrics_IsTablet();
    // On a tablet the width is left out, so only a new height gets past this point.
    if ((!widthCounts || width == self->lastWidth) && height == self->lastHeight)
        return;
    const float previous = self->lastWidth;
    const bool now = ScreenWatcher_IsNarrow(width);
    // Both widths are tested against the factor in force now. With -1 excluded, a first check on a
    // narrow phone counts as entering the narrow state.
    const bool before = previous != -1.0f && ScreenWatcher_IsNarrow(previous);
    if (now != before && self->narrowChanged != nullptr)
        kavrin::InvokeDelegate<void>(reinterpret_cast<kavrin::corlib::Delegate*>(self->narrowChanged), now);
    if (self->sizeChanged != nullptr)
        kavrin::InvokeDelegate<void>(reinterpret_cast<kavrin::corlib::Delegate*>(self->sizeChanged), previous);
    // Stored after both events, so handlers that run during them still find the old size in the
    // watcher. The width is stored on tablets too, once a height change has let the check through.
    self->lastWidth = width;
    self->lastHeight = height;
}
}

using namespace App;

// The native signature has to agree with the argument Check passes when it invokes the chain: a
// float here, a bool for the narrow event.
KAVRIN_DELEGATE(App_ScreenSizeHandler, ScreenSizeHandler, kAppScriptAssembly, "public sealed class App.ScreenSizeHandler", void(float))
KAVRIN_DELEGATE(App_NarrowChangedHandler, NarrowChangedHandler, kAppScriptAssembly, "public sealed class App.NarrowChangedHandler", void(bool))

KAVRIN_BEGIN_CLASS(App_ScreenWatcher, ScreenWatcher, kAppScriptAssembly, "public class App.ScreenWatcher : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(sizeChanged, "private App.ScreenSizeHandler")
    KAVRIN_FIELD(narrowChanged, "private App.NarrowChangedHandler")
    KAVRIN_FIELD(lastWidth, "private")
    KAVRIN_FIELD(lastHeight, "private")
    KAVRIN_METHOD(ScreenWatcher_Awake, "private Awake()")
    KAVRIN_METHOD(ScreenWatcher_Check, "private Update()")
    KAVRIN_METHOD(ScreenWatcher_add_SizeChanged, "public add_SizeChanged(value)")
    KAVRIN_METHOD(ScreenWatcher_add_NarrowChanged, "public add_NarrowChanged(value)")
    KAVRIN_METHOD(ScreenWatcher_IsNarrow, "public static IsNarrow(width)")
    KAVRIN_METHOD(ScreenWatcher_IsVeryNarrow, "public static IsVeryNarrow(width)")
    KAVRIN_METHOD(ScreenWatcher_IsWideLayout, "public static IsWideLayout()")
    KAVRIN_METHOD(ScreenWatcher_StretchToCanvasHeight, "public static StretchToCanvasHeight(component)")
    KAVRIN_METHOD(ScreenWatcher_VeryNarrowChanged, "public static VeryNarrowChanged(previousWidth, out nowVeryNarrow)")
KAVRIN_END_CLASS()

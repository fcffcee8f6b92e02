// App.SafeAreaBars: the main screen's bars and content inside the safe area.

#include "Scripts/App/Layout/SafeAreaBars.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Object.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <cmath>
#include <cstdio>

namespace App
{
namespace
{
using ZolvaEngine::RectTransform;
using ZolvaEngine::Vector2;

// Keeps a screen's bars, content and sheet clear of the safe area's insets. Awake records the
// original edges and the bottom group's padding, and these must be captured before anything is
// moved. Update then polls the insets every frame and calls Apply when they differ from those
// applied last. Apply always works from the recorded originals, so repeated changes such as
// rotations do not add up.
KAVRIN_EXTERN(SafeAreaBarsPaddingBottom, "ZolvaEngine.RectOffset::get_bottom()", int32_t(ZolvaEngine::RectOffset*));
KAVRIN_EXTERN(SafeAreaBarsSetPaddingBottom, "ZolvaEngine.RectOffset::set_bottom(System.Int32)", void(ZolvaEngine::RectOffset*, int32_t));

template <class T>
bool SafeAreaBarsHas(T* object)
{
    // The plain pointer test comes first; the engine's own null comparison then decides for a
    // non-null pointer.
    return object != nullptr && ZolvaEngine::Object_op_Inequality(reinterpret_cast<ZolvaEngine::Object*>(object), nullptr);
}

void SafeAreaBarsSave(RectTransform* rect, Vector2& min, Vector2& max)
{
    // A rectangle that is not assigned is skipped and its saved edges stay as they were;
    // SafeAreaBarsPlace skips it in the same way.
    if (!SafeAreaBarsHas(rect))
        return;
    min = ZolvaEngine::RectTransform_OffsetMin(rect);
    max = ZolvaEngine::RectTransform_OffsetMax(rect);
}

// The saved edges moved by (dx0, dy0) at the lower left and (dx1, dy1) at the upper right.
void SafeAreaBarsPlace(RectTransform* rect, Vector2 min, Vector2 max, float dx0, float dy0, float dx1, float dy1)
{
    if (!SafeAreaBarsHas(rect))
        return;
    // Positive deltas move an edge right or up, so an inset is added at the left and bottom and
    // passed in negated for the right and top.
    ZolvaEngine::RectTransform_SetOffsetMin(rect, Vector2{min.x + dx0, min.y + dy0});
    ZolvaEngine::RectTransform_SetOffsetMax(rect, Vector2{max.x + dx1, max.y + dy1});
}
}

void SafeAreaBars_Awake(SafeAreaBars* self)
{
    SafeAreaBarsSave(self->topBar, self->topMin, self->topMax);
    SafeAreaBarsSave(self->bottomBar, self->bottomMin, self->bottomMax);
    SafeAreaBarsSave(self->content, self->contentMin, self->contentMax);
    SafeAreaBarsSave(self->sheet, self->sheetMin, self->sheetMax);
    if (SafeAreaBarsHas(self->bottomGroup) && self->bottomGroup->m_Padding != nullptr)
        self->bottomPadding = SafeAreaBarsPaddingBottom(self->bottomGroup->m_Padding);
    // Makes the first Update with a live safe area place everything, even if all insets are zero
    // and so equal the stored ones.
    self->applied = false;
}

void SafeAreaBars_Update(SafeAreaBars* self)
{
    SafeArea* area = SafeArea_get_Instance();
    // Without a safe area component nothing is placed and applied stays false, so a later frame
    // tries again.
    if (!SafeAreaBarsHas(area))
        return;
    const SafeAreaInsets insets = SafeArea_GetCanvasInsets(area);
    // The rectangles are placed again only when the insets moved (or were never applied).
    RectCacheValues applied{self->insetLeft, self->insetBottom, self->insetRight, self->insetTop};
    // Works on a local copy of the stored insets; the fields themselves are written by Apply.
    const bool moved = RectCache_SetIfChanged(applied, insets.left, insets.bottom, insets.right, insets.top);
    if (self->applied && !moved)
        return;
    SafeAreaBars_Apply(self, insets);
    char line[192];
    std::snprintf(line, sizeof(line), "SafeAreaBars: the safe area's insets are left %g, bottom %g, right %g, top %g canvas units", insets.left,
                  insets.bottom, insets.right, insets.top);
    // Reached only after a placement, so the log gets one line per change of insets and not one
    // per frame.
    ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, line, nullptr);
}

void SafeAreaBars_Apply(SafeAreaBars* self, const SafeAreaInsets& insets)
{
    const float L = insets.left, B = insets.bottom, R = insets.right, T = insets.top;
    // Both vertical edges move down by T, so the bar keeps its height: with T 44, edges at -100
    // and 0 become -144 and -44.
    SafeAreaBarsPlace(self->topBar, self->topMin, self->topMax, L, -T, -R, -T);
    // Only the upper edge rises, so the bar grows and still covers the strip below the safe area:
    // with B 34, edges at 0 and 80 become 0 and 114.
    SafeAreaBarsPlace(self->bottomBar, self->bottomMin, self->bottomMax, L, 0.0f, -R, B);
    // Content and sheet are drawn in on all four sides, by the same amounts the bars take up.
    SafeAreaBarsPlace(self->content, self->contentMin, self->contentMax, L, B, -R, -T);
    SafeAreaBarsPlace(self->sheet, self->sheetMin, self->sheetMax, L, B, -R, -T);
    // The new padding is the recorded one plus the inset, not the current one plus the inset: with
    // a recorded 10 and B 20.3 it is 10 + 21 = 31, however often this runs.
    if (SafeAreaBarsHas(self->bottomGroup) && self->bottomGroup->m_Padding != nullptr)
    {
        // A padding is whole units: the inset rounded up, so the buttons clear it.
        SafeAreaBarsSetPaddingBottom(self->bottomGroup->m_Padding, self->bottomPadding + static_cast<int32_t>(std::ceil(B)));
        // The padding is changed on the offset object and not through the group, so the rebuild is
        // requested explicitly.
        if (SafeAreaBarsHas(self->bottomBar))
            ZolvaEngine::UI::LayoutRebuilder_MarkLayoutForRebuild(self->bottomBar);
    }
    // Stored as the reference for the next Update's comparison; without it every frame would place
    // and log again.
    self->insetLeft = L;
    self->insetBottom = B;
    self->insetRight = R;
    self->insetTop = T;
    self->applied = true;
}
}

using namespace App;

// Apply is not registered, so scripts reach it only through Update.
KAVRIN_BEGIN_CLASS(App_SafeAreaBars, SafeAreaBars, kAppScriptAssembly, "public class App.SafeAreaBars : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(topBar, "public ZolvaEngine.RectTransform")
    KAVRIN_FIELD(bottomBar, "public ZolvaEngine.RectTransform")
    KAVRIN_FIELD(bottomGroup, "public ZolvaEngine.UI.LayoutGroup")
    KAVRIN_FIELD(content, "public ZolvaEngine.RectTransform")
    KAVRIN_FIELD(sheet, "public ZolvaEngine.RectTransform")
    KAVRIN_FIELD(topMin, "private ZolvaEngine.Vector2")
    KAVRIN_FIELD(topMax, "private ZolvaEngine.Vector2")
    KAVRIN_FIELD(bottomMin, "private ZolvaEngine.Vector2")
    KAVRIN_FIELD(bottomMax, "private ZolvaEngine.Vector2")
    KAVRIN_FIELD(contentMin, "private ZolvaEngine.Vector2")
    KAVRIN_FIELD(contentMax, "private ZolvaEngine.Vector2")
    KAVRIN_FIELD(sheetMin, "private ZolvaEngine.Vector2")
    KAVRIN_FIELD(sheetMax, "private ZolvaEngine.Vector2")
    KAVRIN_FIELD(bottomPadding, "private")
    KAVRIN_FIELD(applied, "private")
    KAVRIN_FIELD(insetLeft, "private")
    KAVRIN_FIELD(insetBottom, "private")
    KAVRIN_FIELD(insetRight, "private")
    KAVRIN_FIELD(insetTop, "private")
    KAVRIN_METHOD(SafeAreaBars_Awake, "private Awake()")
    KAVRIN_METHOD(SafeAreaBars_Update, "private Update()")
KAVRIN_END_CLASS()

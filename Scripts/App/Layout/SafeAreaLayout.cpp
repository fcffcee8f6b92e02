// App.SafeAreaLayout: the main screen's one-time safe-area adjustments.

#include "Scripts/App/Layout/SafeAreaLayout.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Layout/SafeArea.h"
#include "Scripts/App/Base/ScreenScale.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
using ZolvaEngine::RectTransform;
using ZolvaEngine::Vector2;
using ZolvaEngine::Vector3;

// Shifts, resizes and pads the scene-linked widgets by the safe area's left and bottom insets.
// Start takes the insets from the SafeArea instance and hands them to Apply, which stores them and
// works through the widgets in four steps with the small helpers here. The helpers skip a missing
// widget, so a scene may link just some of them. Many changes are added to the value a widget
// already holds, so a second Apply would add the insets again.
KAVRIN_EXTERN(SafeAreaLayoutPaddingLeft, "ZolvaEngine.RectOffset::get_left()", int32_t(ZolvaEngine::RectOffset*));
KAVRIN_EXTERN(SafeAreaLayoutSetPaddingLeft, "ZolvaEngine.RectOffset::set_left(System.Int32)", void(ZolvaEngine::RectOffset*, int32_t));
KAVRIN_EXTERN(SafeAreaLayoutSetPaddingRight, "ZolvaEngine.RectOffset::set_right(System.Int32)", void(ZolvaEngine::RectOffset*, int32_t));
KAVRIN_EXTERN(SafeAreaLayoutSetPaddingTop, "ZolvaEngine.RectOffset::set_top(System.Int32)", void(ZolvaEngine::RectOffset*, int32_t));
KAVRIN_EXTERN(SafeAreaLayoutPaddingBottom, "ZolvaEngine.RectOffset::get_bottom()", int32_t(ZolvaEngine::RectOffset*));
KAVRIN_EXTERN(SafeAreaLayoutSetPaddingBottom, "ZolvaEngine.RectOffset::set_bottom(System.Int32)", void(ZolvaEngine::RectOffset*, int32_t));

// Asks the engine's own inequality operator instead of comparing pointers, so a reference that the
// engine counts as null is skipped like an empty one.
template <class T>
bool SafeAreaLayoutHas(T* widget)
{
    return ZolvaEngine::Object_op_Inequality(reinterpret_cast<ZolvaEngine::Object*>(widget), nullptr);
}

// Moves along the world axes by adding to the current position; z stays as it was. Apply passes a
// negative dx to move left.
void SafeAreaLayoutMoveWorld(ZolvaEngine::Transform* t, float dx, float dy)
{
    if (!SafeAreaLayoutHas(t))
        return;
    Vector3 position = ZolvaEngine::Transform_get_position(t);
    position.x += dx;
    position.y += dy;
    ZolvaEngine::Transform_set_position(t, position);
}

// Padding values are whole units: the inset is truncated as an integer field takes it.
void SafeAreaLayoutAddLeftPadding(ZolvaEngine::UI::LayoutGroup* group, float amount)
{
    // A group can be present and still have no padding object, so both are checked before the
    // padding is read.
    if (!SafeAreaLayoutHas(group) || group->m_Padding == nullptr)
        return;
    // The sum is made in float and cut toward zero once, at the end: padding 10 with 44.7 gives
    // 54, and 10 with -44.7 gives -34.
    SafeAreaLayoutSetPaddingLeft(group->m_Padding, static_cast<int32_t>(static_cast<float>(SafeAreaLayoutPaddingLeft(group->m_Padding)) + amount));
}

// Overwrites all four sides, where SafeAreaLayoutAddLeftPadding adds to one. Whatever left, right
// and top padding the scene gave these groups is lost.
void SafeAreaLayoutBottomOnlyPadding(ZolvaEngine::UI::LayoutGroup* group, int32_t bottom)
{
    if (!SafeAreaLayoutHas(group) || group->m_Padding == nullptr)
        return;
    SafeAreaLayoutSetPaddingLeft(group->m_Padding, 0);
    SafeAreaLayoutSetPaddingRight(group->m_Padding, 0);
    SafeAreaLayoutSetPaddingTop(group->m_Padding, 0);
    SafeAreaLayoutSetPaddingBottom(group->m_Padding, bottom);
}

// Adds to the x of the rectangle's lower and upper offsets separately; y is untouched. Equal
// amounts shift the rectangle and keep its width, while a single amount changes the width: minDx =
// -44 with maxDx = 0 makes it 44 wider on the left.
void SafeAreaLayoutMoveEdges(RectTransform* rect, float minDx, float maxDx)
{
    if (!SafeAreaLayoutHas(rect))
        return;
    // A zero amount means that the edge is left alone, so its offset is neither read nor written.
    if (minDx != 0.0f)
    {
        Vector2 edge = ZolvaEngine::RectTransform_OffsetMin(rect);
        edge.x += minDx;
        ZolvaEngine::RectTransform_SetOffsetMin(rect, edge);
    }
    if (maxDx != 0.0f)
    {
        Vector2 edge = ZolvaEngine::RectTransform_OffsetMax(rect);
        edge.x += maxDx;
        ZolvaEngine::RectTransform_SetOffsetMax(rect, edge);
    }
}

// A null array counts as empty. Elements are passed on unchecked, so the callback must cope with
// null ones; SafeAreaLayoutMoveEdges does.
template <class Each>
void SafeAreaLayoutEachRect(kavrin::ArrayOf<RectTransform*>* rects, Each&& each)
{
    if (rects == nullptr)
        return;
    for (uint32_t i = 0; i < rects->length; ++i)
        each((*rects)[i]);
}

// The side panel is a class of its own; its widening is called by name on whatever component the
// scene linked.
void SafeAreaLayoutWidenSidePanel(ZolvaEngine::MonoBehaviour* panel, float amount)
{
    if (!SafeAreaLayoutHas(panel))
        return;
    kavrin::Object* object = &panel->base.base.base.header;
    // The lookup uses the class of the linked object itself, since the field is typed only as
    // MonoBehaviour. The name and the count of one parameter must match the panel's method,
    // otherwise a missing-method error is raised below.
    kavrin::Method* widen = kavrin_class_get_method_from_name(kavrin_object_get_class(object), "AddToTabletWidth", 1);
    if (widen == nullptr)
        kavrin_raise_missing_method("AddToTabletWidth");
    // The argument is passed as the address of the local float, so the called method has to take a
    // float.
    void* args[] = {&amount};
    kavrin_runtime_invoke(widen, object, args, nullptr);
}
}

void SafeAreaLayout_Awake(SafeAreaLayout* self) { SingletonBehaviour_Awake(self); }

// Needs a SafeArea instance to exist by the time Start runs. Unlike an empty widget reference, a
// missing instance is an error and raises.
void SafeAreaLayout_Start(SafeAreaLayout* self)
{
    SafeArea* area = SafeArea_get_Instance();
    if (ZolvaEngine::Object_op_Equality(reinterpret_cast<ZolvaEngine::Object*>(area), nullptr))
        kavrin_raise_null_reference();
    const SafeAreaInsets insets = SafeArea_GetCanvasInsets(area);
    // Only the bottom inset is cut to a whole number (20.8 becomes 20); the left one keeps its
    // fraction until a padding takes it.
    SafeAreaLayout_Apply(self, insets.left, static_cast<int32_t>(insets.bottom));
}

// Relative steps read the widget's present value and absolute ones replace it, so check which kind
// a step is before changing it or calling this at another time.
void SafeAreaLayout_Apply(SafeAreaLayout* self, float left, int32_t bottom)
{
    self->leftInset = left;
    self->bottomInset = bottom;
    const float L = left;
    const float B = static_cast<float>(bottom);
    // Before any canvas published its factor the panel is sized as at scale 1.
    const float published = ScreenScale_get_Factor();
    // The factor is used as a divisor further down, so zero or a negative value must not get
    // through.
    const float scale = published > 0.0f ? published : 1.0f;

    // 1. Moves and sizes.
    SafeAreaLayoutMoveWorld(self->shiftedRight, L, 0.0f);
    SafeAreaLayoutMoveWorld(self->shiftedLeftA, -L, 0.0f);
    SafeAreaLayoutMoveWorld(self->shiftedLeftB, -L, 0.0f);
    if (SafeAreaLayoutHas(self->tallerByBottom))
    {
        Vector2 size = ZolvaEngine::RectTransform_get_sizeDelta(self->tallerByBottom);
        size.y += B;
        ZolvaEngine::RectTransform_set_sizeDelta(self->tallerByBottom, size);
    }
    // B is a float, so the half is not truncated: a bottom inset of 21 raises each of these by
    // 10.5.
    for (ZolvaEngine::Transform* raised : {self->raisedA, self->raisedB, self->raisedC})
        SafeAreaLayoutMoveWorld(raised, 0.0f, B / 2.0f);
    if (SafeAreaLayoutHas(self->shrunkPanel))
    {
        Vector2 size = ZolvaEngine::RectTransform_get_sizeDelta(self->shrunkPanel);
        // The width loses the inset twice, once for each side. With L = 44, B = 21 and scale 2 the
        // panel becomes 44 narrower and 10.5 lower.
        size.x -= 2.0f * L / scale;
        size.y -= B / scale;
        ZolvaEngine::RectTransform_set_sizeDelta(self->shrunkPanel, size);
    }

    // 2. Paddings.
    if (SafeAreaLayoutHas(self->paddedGroup))
    {
        SafeAreaLayoutAddLeftPadding(self->paddedGroup, L);
        ZolvaEngine::Transform* parent = ZolvaEngine::Component_get_transform(&self->paddedGroup->base.base.base.base);
        const int32_t count = ZolvaEngine::Transform_get_childCount(parent);
        // Only direct children are visited. A child without a layout group yields nothing to pad
        // and is passed over by the helper.
        for (int32_t i = 0; i < count; ++i)
        {
            ZolvaEngine::Transform* child = ZolvaEngine::Transform_GetChild(parent, i);
            SafeAreaLayoutAddLeftPadding(
                reinterpret_cast<ZolvaEngine::UI::LayoutGroup*>(ZolvaEngine::Component_GetComponentOf(&child->base, ZolvaEngine_UI_LayoutGroup)), L);
        }
    }
    if (SafeAreaLayoutHas(self->pulledGroup))
    {
        SafeAreaLayoutAddLeftPadding(self->pulledGroup, -L);
        ZolvaEngine::Transform* t = ZolvaEngine::Component_get_transform(&self->pulledGroup->base.base.base.base);
        Vector3 position = ZolvaEngine::Transform_get_localPosition(t);
        // The local x is set, not moved: L = 44 puts it at about -101.2 wherever the scene had it.
        // y and z are kept.
        position.x = -2.3f * L;
        ZolvaEngine::Transform_set_localPosition(t, position);
    }
    SafeAreaLayoutAddLeftPadding(self->thirdGroup, L);
    // The spacing is replaced as well, so the scene's own value does not count: L = 44 gives -44.
    if (SafeAreaLayoutHas(self->spacedGroup))
        self->spacedGroup->m_Spacing = -L;
    SafeAreaLayoutBottomOnlyPadding(self->bottomGroupA, bottom);
    SafeAreaLayoutBottomOnlyPadding(self->bottomGroupB, bottom);

    // 3. The side panel and the menu rows.
    SafeAreaLayoutWidenSidePanel(self->sidePanel, L);
    if (SafeAreaLayoutHas(self->widened))
    {
        constexpr int32_t kHorizontal = 0;
        // The new width starts from the measured rectangle, not from sizeDelta, so it is right for
        // stretched anchors too.
        ZolvaEngine::RectTransform_SetSizeWithCurrentAnchors(self->widened, kHorizontal,
                                                             ZolvaEngine::RectTransform_get_rect(self->widened).m_Width + L);
    }
    SafeAreaLayoutAddLeftPadding(self->extraPaddedA, L);
    SafeAreaLayoutAddLeftPadding(self->extraPaddedB, L);
    // The first two get the same amount on both edges and so slide left at the same width; the
    // third moves its left edge alone and grows wider by L.
    SafeAreaLayoutMoveEdges(self->leftEdgeOutA, -L, -L);
    SafeAreaLayoutMoveEdges(self->leftEdgeOutB, -L, -L);
    SafeAreaLayoutMoveEdges(self->leftEdgeOutC, -L, 0.0f);
    if (SafeAreaLayoutHas(self->footer))
    {
        SafeAreaLayoutMoveEdges(self->footer, L, 0.0f);
        auto* group = reinterpret_cast<ZolvaEngine::UI::LayoutGroup*>(
            ZolvaEngine::Component_GetComponentOf(&self->footer->base.base, ZolvaEngine_UI_LayoutGroup));
        // Here the inset is added to the scene's bottom padding (8 and 21 give 29), unlike the two
        // bottom groups above. A footer without a layout group still has its edge moved.
        if (SafeAreaLayoutHas(group) && group->m_Padding != nullptr)
            SafeAreaLayoutSetPaddingBottom(group->m_Padding, SafeAreaLayoutPaddingBottom(group->m_Padding) + bottom);
    }

    // 4. The two arrays.
    SafeAreaLayoutEachRect(self->rightEdgesIn, [&](RectTransform* rect) { SafeAreaLayoutMoveEdges(rect, 0.0f, -L); });
    SafeAreaLayoutEachRect(self->leftEdgesIn, [&](RectTransform* rect) { SafeAreaLayoutMoveEdges(rect, L, 0.0f); });
}
}

using namespace App;

// Awake and Start are registered under these names; Apply is not listed and is reached from C++
// alone.
KAVRIN_BEGIN_CLASS(App_SafeAreaLayout, SafeAreaLayout, kAppScriptAssembly, "public class App.SafeAreaLayout : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(leftInset, "private")
    KAVRIN_FIELD(bottomInset, "private")
    KAVRIN_FIELD(rightEdgesIn, "public ZolvaEngine.RectTransform[]")
    KAVRIN_FIELD(leftEdgesIn, "public ZolvaEngine.RectTransform[]")
    KAVRIN_FIELD(shiftedRight, "public ZolvaEngine.Transform")
    KAVRIN_FIELD(shiftedLeftA, "public ZolvaEngine.Transform")
    KAVRIN_FIELD(shiftedLeftB, "public ZolvaEngine.Transform")
    KAVRIN_FIELD(tallerByBottom, "public ZolvaEngine.RectTransform")
    KAVRIN_FIELD(raisedA, "public ZolvaEngine.Transform")
    KAVRIN_FIELD(raisedB, "public ZolvaEngine.Transform")
    KAVRIN_FIELD(raisedC, "public ZolvaEngine.Transform")
    KAVRIN_FIELD(shrunkPanel, "public ZolvaEngine.RectTransform")
    KAVRIN_FIELD(paddedGroup, "public ZolvaEngine.UI.LayoutGroup")
    KAVRIN_FIELD(pulledGroup, "public ZolvaEngine.UI.LayoutGroup")
    KAVRIN_FIELD(thirdGroup, "public ZolvaEngine.UI.LayoutGroup")
    KAVRIN_FIELD(spacedGroup, "public ZolvaEngine.UI.HorizontalOrVerticalLayoutGroup")
    KAVRIN_FIELD(bottomGroupA, "public ZolvaEngine.UI.LayoutGroup")
    KAVRIN_FIELD(bottomGroupB, "public ZolvaEngine.UI.LayoutGroup")
    KAVRIN_FIELD(sidePanel, "public ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(widened, "public ZolvaEngine.RectTransform")
    KAVRIN_FIELD(extraPaddedA, "public ZolvaEngine.UI.LayoutGroup")
    KAVRIN_FIELD(extraPaddedB, "public ZolvaEngine.UI.LayoutGroup")
    KAVRIN_FIELD(leftEdgeOutA, "public ZolvaEngine.RectTransform")
    KAVRIN_FIELD(leftEdgeOutB, "public ZolvaEngine.RectTransform")
    KAVRIN_FIELD(leftEdgeOutC, "public ZolvaEngine.RectTransform")
    KAVRIN_FIELD(footer, "public ZolvaEngine.RectTransform")
    KAVRIN_METHOD(SafeAreaLayout_Awake, "protected Awake()")
    KAVRIN_METHOD(SafeAreaLayout_Start, "private Start()")
KAVRIN_END_CLASS()

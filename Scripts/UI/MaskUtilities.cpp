// ZolvaEngine.UI.MaskUtilities: the tree queries masks, maskable graphics and rect masks share:
// notifications down the tree, the sorting canvas that ends a stencil, the stencil depth and the
// rect masks that apply to an element.

#include "Scripts/UI/Masking.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"

namespace ZolvaEngine
{
namespace UI
{
namespace
{
// Answers masking questions by walking the transform tree with lists borrowed from the pool, which
// go back once a walk is done. For stencil masks, the root canvas found here serves as the stop
// for the depth count. For rectangle masks, the rect masks above an element are collected and
// those cut off by a canvas with its own sorting are dropped. Results are not cached, so the next
// call sees a changed tree.
KAVRIN_EXTERN(MaskUtilities_Canvas_get_overrideSorting, "ZolvaEngine.Canvas::get_overrideSorting()", bool(Canvas*));

bool MaskUtilitiesAlive(void* object) { return !Object_op_Equality(reinterpret_cast<Object*>(object), nullptr); }

// Components of `t` on the object and its active ancestors, nearest first, into a pooled list.
EventSystems::ComponentList* MaskUtilitiesInParents(Component* start, kavrin::Class* t)
{
    // The caller owns the returned list and must release it.
    EventSystems::ComponentList* list = ListPool_Get();
    GameObject_GetComponentsInParentOfIntoList(Component_get_gameObject(start), t, false, reinterpret_cast<kavrin::Object*>(list));
    return list;
}

// The same walk down: every active IMaskable or IClippable below (and on) the component's object,
// except those on the object itself.
void MaskUtilitiesNotifyBelow(Component* mask, kavrin::Class* t, void (*notify)(kavrin::Object*))
{
    if (!MaskUtilitiesAlive(mask))
        return;
    GameObject* own = Component_get_gameObject(mask);
    EventSystems::ComponentList* components = ListPool_Get();
    GameObject_GetComponentsInChildrenOfIntoList(own, t, false, reinterpret_cast<kavrin::Object*>(components));
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(components); ++i)
    {
        Component* component = kavrin::list_detail::GetItem(components, i);
        if (!MaskUtilitiesAlive(component) || Component_get_gameObject(component) == own)
            continue;
        notify(&component->base.header);
    }
    ListPool_Release(components);
}

// A canvas (from the outermost inwards) that sorts on its own and does not contain `target`
// separates the element from `target`.
bool MaskUtilitiesSortingCanvasBetween(EventSystems::ComponentList* canvases, Transform* target)
{
    for (int32_t i = kavrin::list_detail::GetCount(canvases) - 1; i >= 0; --i)
    {
        auto* canvas = reinterpret_cast<Canvas*>(kavrin::list_detail::GetItem(canvases, i));
        // Say canvas A holds target M, M holds canvas B with its own sorting, and B holds the
        // element: A contains M and is passed over, B does not, so the result is true. A canvas on
        // M's own object counts as containing it.
        if (!MaskUtilities_IsDescendantOrSelf(Component_get_transform(reinterpret_cast<Component*>(canvas)), target) &&
            MaskUtilities_Canvas_get_overrideSorting(canvas))
            return true;
    }
    return false;
}
}

// Mask_OnEnable and Mask_OnDisable call this so that maskable elements below recalculate their
// masking.
void MaskUtilities_NotifyStencilStateChanged(Component* mask) { MaskUtilitiesNotifyBelow(mask, ZolvaEngine_UI_IMaskable, &IMaskable_RecalculateMasking); }

void MaskUtilities_Notify2DMaskStateChanged(Component* mask) { MaskUtilitiesNotifyBelow(mask, ZolvaEngine_UI_IClippable, &IClippable_RecalculateClipping); }

// Returns the transform of the nearest canvas that overrides sorting, or null when there is no
// canvas.
Transform* MaskUtilities_FindRootSortOverrideCanvas(Transform* start)
{
    if (!MaskUtilitiesAlive(start))
        return nullptr;
    EventSystems::ComponentList* canvases = MaskUtilitiesInParents(&start->base, ZolvaEngine_Canvas);
    Canvas* found = nullptr;
    const int32_t count = kavrin::list_detail::GetCount(canvases);
    for (int32_t i = 0; i < count; ++i)
    {
        // Because found is set before the test, a loop that ends without a break leaves the last,
        // outermost canvas as the result.
        found = reinterpret_cast<Canvas*>(kavrin::list_detail::GetItem(canvases, i));
        if (MaskUtilities_Canvas_get_overrideSorting(found))
            break;
    }
    ListPool_Release(canvases);
    return found != nullptr ? Component_get_transform(reinterpret_cast<Component*>(found)) : nullptr;
}

// Counts the masking objects above transform, leaving out its own mask. For mask A holding mask B
// holding an image, the image gets 2, B gets 1 and A gets 0. A null stopAfter lets the walk go up
// to the root.
int32_t MaskUtilities_GetStencilDepth(Transform* transform, Transform* stopAfter)
{
    int32_t depth = 0;
    if (transform == stopAfter || !MaskUtilitiesAlive(transform))
        return depth;
    EventSystems::ComponentList* masks = ListPool_Get();
    for (Transform* t = Transform_get_parent(transform); MaskUtilitiesAlive(t); t = Transform_get_parent(t))
    {
        GameObject_GetComponentsOfIntoList(Component_get_gameObject(&t->base), ZolvaEngine_UI_Mask, reinterpret_cast<kavrin::Object*>(masks));
        for (int32_t i = 0; i < kavrin::list_detail::GetCount(masks); ++i)
        {
            auto* mask = reinterpret_cast<Mask*>(kavrin::list_detail::GetItem(masks, i));
            // The order matters: the mask must be alive before its virtual method is called, and
            // Mask_MaskEnabled checks for a live graphic before the graphic's active state is read
            // here.
            if (MaskUtilitiesAlive(mask) && Mask_Virtual_MaskEnabled(mask) && Graphic_Virtual_IsActive(Mask_get_graphic(mask)))
            {
                ++depth;
                // An object adds at most one level, however many masks it carries.
                break;
            }
        }
        // Tested after counting, so a mask on stopAfter itself is included.
        if (t == stopAfter)
            break;
    }
    ListPool_Release(masks);
    return depth;
}

// The first argument is the ancestor. If either object is not alive the answer is false, even when
// both are the same pointer.
bool MaskUtilities_IsDescendantOrSelf(Transform* father, Transform* child)
{
    if (!MaskUtilitiesAlive(father) || !MaskUtilitiesAlive(child))
        return false;
    if (father == child)
        return true;
    for (Transform* t = Transform_get_parent(child); MaskUtilitiesAlive(t); t = Transform_get_parent(t))
        if (t == father)
            return true;
    return false;
}

// Returns the nearest enabled rect mask above the clippable, or null. One on the clippable's own
// object is passed over, so a rect mask is not its own clipper.
RectMask2D* MaskUtilities_GetRectMaskForClippable(kavrin::Object* clippable)
{
    if (clippable == nullptr)
        return nullptr;
    auto* component = reinterpret_cast<Component*>(clippable);
    if (!MaskUtilitiesAlive(component))
        return nullptr;
    GameObject* own = Component_get_gameObject(component);
    EventSystems::ComponentList* rectMasks = MaskUtilitiesInParents(component, ZolvaEngine_UI_RectMask2D);
    EventSystems::ComponentList* canvases = ListPool_Get();
    RectMask2D* componentToReturn = nullptr;
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(rectMasks); ++i)
    {
        auto* candidate = reinterpret_cast<RectMask2D*>(kavrin::list_detail::GetItem(rectMasks, i));
        if (!MaskUtilitiesAlive(candidate) || Component_get_gameObject(reinterpret_cast<Component*>(candidate)) == own ||
            !Behaviour_get_isActiveAndEnabled(&candidate->base.base.base))
            continue;
        componentToReturn = candidate;
        GameObject_GetComponentsInParentOfIntoList(own, ZolvaEngine_Canvas, false, reinterpret_cast<kavrin::Object*>(canvases));
        if (MaskUtilitiesSortingCanvasBetween(canvases, Component_get_transform(reinterpret_cast<Component*>(candidate))))
            componentToReturn = nullptr;
        // No farther mask is tried after a separation: a sorting canvas below this mask also lies
        // below every mask above it, so those are cut off as well.
        break;
    }
    ListPool_Release(rectMasks);
    ListPool_Release(canvases);
    return componentToReturn;
}

// Fills masks outermost first: with an outer mask O and clipper I, both active, the list is O, I.
// Unlike the lookup above, the clipper's own mask is included.
void MaskUtilities_GetRectMasksForClip(RectMask2D* clipper, RectMaskList* masks)
{
    // Cleared before the alive test, so a dead clipper leaves an empty list and not old entries.
    kavrin::list_detail::Clear(masks);
    if (!MaskUtilitiesAlive(clipper))
        return;
    auto* component = reinterpret_cast<Component*>(clipper);
    EventSystems::ComponentList* rectMasks = MaskUtilitiesInParents(component, ZolvaEngine_UI_RectMask2D);
    EventSystems::ComponentList* canvases = ListPool_Get();
    if (kavrin::list_detail::GetCount(rectMasks) > 0)
        GameObject_GetComponentsInParentOfIntoList(Component_get_gameObject(component), ZolvaEngine_Canvas, false,
                                                   reinterpret_cast<kavrin::Object*>(canvases));
    for (int32_t i = kavrin::list_detail::GetCount(rectMasks) - 1; i >= 0; --i)
    {
        auto* rectMask = reinterpret_cast<RectMask2D*>(kavrin::list_detail::GetItem(rectMasks, i));
        if (!MaskUtilitiesAlive(rectMask) || !UIBehaviour_IsActive(&rectMask->base))
            continue;
        // Only the cut-off mask is dropped and the loop goes on, since masks nearer the clipper
        // may lie inside the separating canvas.
        if (MaskUtilitiesSortingCanvasBetween(canvases, Component_get_transform(reinterpret_cast<Component*>(rectMask))))
            continue;
        kavrin::list_detail::Add(masks, rectMask);
    }
    ListPool_Release(rectMasks);
    ListPool_Release(canvases);
}
}
}

using namespace ZolvaEngine::UI;

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_MaskUtilities, kavrin::Object, ZolvaEngine::kUIAssembly, "public class ZolvaEngine.UI.MaskUtilities")
    KAVRIN_METHOD(MaskUtilities_NotifyStencilStateChanged, "public static NotifyStencilStateChanged(mask)")
    KAVRIN_METHOD(MaskUtilities_Notify2DMaskStateChanged, "public static Notify2DMaskStateChanged(mask)")
    KAVRIN_METHOD(MaskUtilities_FindRootSortOverrideCanvas, "public static FindRootSortOverrideCanvas(start)")
    KAVRIN_METHOD(MaskUtilities_GetStencilDepth, "public static GetStencilDepth(transform, stopAfter)")
    KAVRIN_METHOD(MaskUtilities_IsDescendantOrSelf, "public static IsDescendantOrSelf(father, child)")
    KAVRIN_METHOD(MaskUtilities_GetRectMaskForClippable, "public static GetRectMaskForClippable(clippable)")
    KAVRIN_METHOD(MaskUtilities_GetRectMasksForClip, "public static GetRectMasksForClip(clipper, masks)")
KAVRIN_END_CLASS()

// ZolvaEngine.UI.LayoutGroup: the base of the row, column and grid groups. As a layout element it
// reports totals its subclass computes from the children; as a layout group it places the children
// it collected in its horizontal calculation (direct children that are active rect transforms not
// ignored by every ignorer on them). Positions are measured from the parent's left and top edges.

#include "Scripts/UI/Layout.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

// Collects the children a group lays out, stores the totals its subclass computes, and places
// children while recording which of their properties are driven. The horizontal calculation has to
// come first, because it refills m_RectChildren and empties m_Tracker before the placing steps use
// them. Subclasses hand in their results through LayoutGroup_SetLayoutInputForAxis, and the size
// getters read them back from the same three vectors. Changes to the group end in a mark on
// LayoutRebuilder, made at once or, while a layout is running, by a small coroutine a frame later.
// Axis 0 is horizontal and axis 1 vertical throughout.
KAVRIN_DECLARE_CLASS(ZolvaEngine_RectOffset);

namespace ZolvaEngine
{
namespace
{
// The offsets are read through bound engine calls, so each signature string has to name the getter
// and agree with the C++ function type beside it.
KAVRIN_EXTERN(LayoutRectOffset_get_left, "ZolvaEngine.RectOffset::get_left()", int32_t(RectOffset*));
KAVRIN_EXTERN(LayoutRectOffset_get_right, "ZolvaEngine.RectOffset::get_right()", int32_t(RectOffset*));
KAVRIN_EXTERN(LayoutRectOffset_get_top, "ZolvaEngine.RectOffset::get_top()", int32_t(RectOffset*));
KAVRIN_EXTERN(LayoutRectOffset_get_bottom, "ZolvaEngine.RectOffset::get_bottom()", int32_t(RectOffset*));
}

// A group whose padding was set to none lays out as if without padding.
int32_t RectOffset_Left(RectOffset* offset) { return offset != nullptr ? LayoutRectOffset_get_left(offset) : 0; }
int32_t RectOffset_Right(RectOffset* offset) { return offset != nullptr ? LayoutRectOffset_get_right(offset) : 0; }
int32_t RectOffset_Top(RectOffset* offset) { return offset != nullptr ? LayoutRectOffset_get_top(offset) : 0; }
int32_t RectOffset_Bottom(RectOffset* offset) { return offset != nullptr ? LayoutRectOffset_get_bottom(offset) : 0; }
// With left 10 and right 20 this gives 30, the amount LayoutGroup_GetStartOffsetIn adds to the
// width the children need. Without a padding object it gives 0.
int32_t RectOffset_Horizontal(RectOffset* offset) { return RectOffset_Left(offset) + RectOffset_Right(offset); }
int32_t RectOffset_Vertical(RectOffset* offset) { return RectOffset_Top(offset) + RectOffset_Bottom(offset); }

RectOffset* RectOffset_NewEmpty()
{
    kavrin::Object* offset = kavrin_object_new(ZolvaEngine_RectOffset);
    // Allocation alone does not run the managed constructor, so it is invoked here before the
    // object is handed out.
    kavrin_runtime_invoke(kavrin_class_get_method_from_name(ZolvaEngine_RectOffset, ".ctor", 0), offset, nullptr, nullptr);
    return reinterpret_cast<RectOffset*>(offset);
}

namespace UI
{
namespace
{
// The driven-property flags the tracker records.
constexpr int32_t kLayoutDrivenAnchoredPositionX = 2;
constexpr int32_t kLayoutDrivenAnchoredPositionY = 4;
// The anchor bits add up to 3840 and are recorded with each placement, because placing a child
// from a parent edge also sets its anchors. Together with the X position and X size bits the mask
// is 3840 + 2 + 4096 = 7938.
constexpr int32_t kLayoutDrivenAnchors = 256 | 512 | 1024 | 2048;
constexpr int32_t kLayoutDrivenSizeDeltaX = 4096;
constexpr int32_t kLayoutDrivenSizeDeltaY = 8192;

// Borrows a pooled component list for one scope. The destructor gives it back on every way out,
// including an exception, and copying is deleted because two owners would release the same list
// twice.
struct LayoutGroupBorrowedList
{
    LayoutGroupBorrowedList() : list(ListPool_Get()) {}
    ~LayoutGroupBorrowedList() { ListPool_Release(list); }
    LayoutGroupBorrowedList(const LayoutGroupBorrowedList&) = delete;
    LayoutGroupBorrowedList& operator=(const LayoutGroupBorrowedList&) = delete;
    EventSystems::ComponentList* list;
};

// Returns a reference, so the same helper serves reads and writes of the totals. Axis 0 selects x
// and any other value selects y.
float& LayoutGroupAxisOf(Vector2& v, int32_t axis) { return axis == 0 ? v.x : v.y; }

// The C++ structs embed their managed base class as the first step of a chain, so these two
// helpers only walk up the bases: five levels to Object, four to Component.
Object* LayoutGroupSelfObject(LayoutGroup* self) { return &self->base.base.base.base.base; }
Component* LayoutGroupSelfComponent(LayoutGroup* self) { return &self->base.base.base.base; }

// ---- the delayed mark ----

bool LayoutGroupDelayedSetDirty_MoveNext(LayoutGroupDelayedSetDirty* self)
{
    // The first call yields null, which makes the coroutine wait a frame, and the second call
    // makes the mark and ends. States other than 0 and 1 mean the routine is finished.
    switch (self->m_State)
    {
    case 0:
        self->m_Current = nullptr;
        self->m_State = 1;
        return true;
    case 1:
        // Set before the mark, so the routine counts as finished even if marking throws, and a
        // further MoveNext returns false.
        self->m_State = -1;
        LayoutRebuilder_MarkLayoutForRebuild(self->rectTransform);
        return false;
    default:
        return false;
    }
}
kavrin::Object* LayoutGroupDelayedSetDirty_get_Current(LayoutGroupDelayedSetDirty* self) { return self->m_Current; }
// Moves the routine to its finished state. If this happens between the two steps, the delayed mark
// is not made.
void LayoutGroupDelayedSetDirty_Dispose(LayoutGroupDelayedSetDirty* self) { self->m_State = -1; }
void LayoutGroupDelayedSetDirty_Reset(LayoutGroupDelayedSetDirty*)
{
    kavrin_raise_exception(kavrin_exception_from_name_msg(kavrin_get_corlib(), "System", "NotSupportedException", "Specified method is not supported."));
}

// Takes the rect transform instead of the group, so the mark made a frame later does not read the
// group again. It checks then whether the rect is still alive.
kavrin::IEnumerator* LayoutGroup_DelayedSetDirty(RectTransform* rectTransform)
{
    // No constructor is run here: the routine relies on a new object starting with m_State at 0,
    // the first step of MoveNext.
    auto* routine = reinterpret_cast<LayoutGroupDelayedSetDirty*>(kavrin_object_new(ZolvaEngine_UI_LayoutGroup_DelayedSetDirty));
    routine->rectTransform = rectTransform;
    return reinterpret_cast<kavrin::IEnumerator*>(routine);
}

// ---- construction and properties ----

RectOffset* LayoutGroup_get_padding(LayoutGroup* self) { return self->m_Padding; }
// The getter hands out the padding object itself, so changing an offset inside that object does
// not pass through this setter.
void LayoutGroup_set_padding(LayoutGroup* self, RectOffset* value) { LayoutGroup_SetProperty(self, self->m_Padding, value); }
TextAnchor LayoutGroup_get_childAlignment(LayoutGroup* self) { return self->m_ChildAlignment; }
void LayoutGroup_set_childAlignment(LayoutGroup* self, TextAnchor value) { LayoutGroup_SetProperty(self, self->m_ChildAlignment, value); }
RectTransformChildren* LayoutGroup_get_rectChildren(LayoutGroup* self) { return self->m_RectChildren; }
// This getter and the five below report stored totals and compute nothing. They are current only
// after the subclass has run its calculation for that axis.
float LayoutGroup_get_minWidth(LayoutGroup* self) { return LayoutGroup_GetTotalMinSize(self, 0); }
float LayoutGroup_get_preferredWidth(LayoutGroup* self) { return LayoutGroup_GetTotalPreferredSize(self, 0); }
float LayoutGroup_get_flexibleWidth(LayoutGroup* self) { return LayoutGroup_GetTotalFlexibleSize(self, 0); }
float LayoutGroup_get_minHeight(LayoutGroup* self) { return LayoutGroup_GetTotalMinSize(self, 1); }
float LayoutGroup_get_preferredHeight(LayoutGroup* self) { return LayoutGroup_GetTotalPreferredSize(self, 1); }
float LayoutGroup_get_flexibleHeight(LayoutGroup* self) { return LayoutGroup_GetTotalFlexibleSize(self, 1); }
int32_t LayoutGroup_get_layoutPriority(LayoutGroup*) { return 0; }

// Overloads need distinct C++ names for their registration.
void LayoutGroup_SetChildAlongAxisKeepingSize(LayoutGroup* self, RectTransform* rect, int32_t axis, float pos)
{
    LayoutGroup_SetChildAlongAxis(self, rect, axis, pos);
}
// With an explicit size the child's own size delta is not read, and its size on this axis is
// recorded as driven along with its position.
void LayoutGroup_SetChildAlongAxisWithSize(LayoutGroup* self, RectTransform* rect, int32_t axis, float pos, float size)
{
    LayoutGroup_SetChildAlongAxis(self, rect, axis, pos, size);
}

// ---- engine messages ----

void LayoutGroup_OnEnable(LayoutGroup* self) { LayoutGroup_SetDirty(self); }

// Does not go through LayoutGroup_SetDirty, which returns without marking when the behaviour is no
// longer active and would postpone the mark during a layout.
void LayoutGroup_OnDisable(LayoutGroup* self)
{
    // Drops the record of the child properties this group was driving, since a disabled group no
    // longer places anything.
    DrivenRectTransformTracker_Clear(&self->m_Tracker);
    // Directly, even during a rebuild: the layout above must adapt to the group's absence.
    LayoutRebuilder_MarkLayoutForRebuild(LayoutGroup_get_rectTransform(self));
}

// Animated fields can change without set_padding or set_childAlignment running, so the mark has to
// be made here.
void LayoutGroup_OnDidApplyAnimationProperties(LayoutGroup* self) { LayoutGroup_SetDirty(self); }

void LayoutGroup_OnRectTransformDimensionsChange(LayoutGroup* self)
{
    // A nested group is resized by the group above it, which is already being laid out.
    if (LayoutGroup_get_isRootLayoutGroup(self))
        LayoutGroup_SetDirty(self);
}

// Only requests a layout. m_RectChildren keeps its old content until the next horizontal
// calculation collects the children again.
void LayoutGroup_OnTransformChildrenChanged(LayoutGroup* self) { LayoutGroup_SetDirty(self); }
}

void LayoutGroup_ctor(LayoutGroup* self)
{
    // Padding that is already present is kept, so the constructor only fills the gap with an empty
    // offset.
    if (self->m_Padding == nullptr)
        self->m_Padding = RectOffset_NewEmpty();
    self->m_ChildAlignment = TextAnchor::UpperLeft;
    auto* children = reinterpret_cast<RectTransformChildren*>(kavrin_object_new(List_LayoutRectTransform));
    // The list needs its own constructor before use, and the field is assigned only once the list
    // is ready. LayoutGroup_CalculateLayoutInputHorizontal clears it without a null check, so this
    // constructor has to run first.
    kavrin::list_detail::Ctor(children);
    self->m_RectChildren = children;
}

RectTransform* LayoutGroup_get_rectTransform(LayoutGroup* self)
{
    // The component is looked up on first use and again if the cached one is no longer alive. The
    // result can still be null or dead when the object has no rect transform, so callers that use
    // it test it.
    if (!LayoutIsAlive(self->m_Rect))
        self->m_Rect = reinterpret_cast<RectTransform*>(Component_GetComponentOf(LayoutGroupSelfComponent(self), ZolvaEngine_RectTransform));
    return self->m_Rect;
}

float LayoutGroup_RectSize(LayoutGroup* self, int32_t axis)
{
    // A group on an object without a rect transform has no space to lay out in.
    RectTransform* own = LayoutGroup_get_rectTransform(self);
    if (!LayoutIsAlive(own))
        return 0;
    const Rect rect = RectTransform_get_rect(own);
    return axis == 0 ? rect.m_Width : rect.m_Height;
}

void LayoutGroup_CalculateLayoutInputHorizontal(LayoutGroup* self)
{
    // Cleared before the early return below, so a group without a rect transform ends up with no
    // children instead of those from an earlier layout.
    kavrin::list_detail::Clear(self->m_RectChildren);
    RectTransform* ownRect = LayoutGroup_get_rectTransform(self);
    if (!LayoutIsAlive(ownRect))
        return;
    // One borrowed list serves the whole loop and is filled again for each child that passes the
    // tests above the query.
    LayoutGroupBorrowedList toIgnoreList;
    Transform* own = &ownRect->base;
    for (int32_t i = 0; i < Transform_get_childCount(own); ++i)
    {
        Transform* child = Transform_GetChild(own, i);
        // Plain transforms below the group have no rectangle to place, so they are passed over.
        if (child == nullptr || kavrin_object_isinst(&child->base.base.header, ZolvaEngine_RectTransform) == nullptr)
            continue;
        auto* rect = reinterpret_cast<RectTransform*>(child);
        GameObject* gameObject = Component_get_gameObject(&child->base);
        // Inactive children take no space. Reactivating one does not add it here until the
        // horizontal calculation runs again.
        if (!GameObject_get_activeInHierarchy(gameObject))
            continue;
        GameObject_GetComponentsOfIntoList(gameObject, ZolvaEngine_UI_ILayoutIgnorer, reinterpret_cast<kavrin::Object*>(toIgnoreList.list));
        const int32_t ignorers = kavrin::list_detail::GetCount(toIgnoreList.list);
        if (ignorers == 0)
        {
            kavrin::list_detail::Add(self->m_RectChildren, rect);
            continue;
        }
        // Disabled ignorers are asked too: one that does not ignore keeps the child.
        for (int32_t j = 0; j < ignorers; ++j)
        {
            // One ignorer answering false is enough. With answers true and false the child is
            // kept, and with true and true it is left out. The break keeps a child with several
            // such ignorers from being added more than once.
            if (!ILayoutIgnorer_get_ignoreLayout(&kavrin::list_detail::GetItem(toIgnoreList.list, j)->base.header))
            {
                kavrin::list_detail::Add(self->m_RectChildren, rect);
                break;
            }
        }
    }
    // The old records go before the new placements add theirs. Doing this in the horizontal
    // calculation, and not again in the vertical one, preserves what the horizontal placement
    // recorded while the vertical axis is worked out.
    DrivenRectTransformTracker_Clear(&self->m_Tracker);
}

float LayoutGroup_GetTotalMinSize(LayoutGroup* self, int32_t axis) { return LayoutGroupAxisOf(self->m_TotalMinSize, axis); }
float LayoutGroup_GetTotalPreferredSize(LayoutGroup* self, int32_t axis) { return LayoutGroupAxisOf(self->m_TotalPreferredSize, axis); }
float LayoutGroup_GetTotalFlexibleSize(LayoutGroup* self, int32_t axis) { return LayoutGroupAxisOf(self->m_TotalFlexibleSize, axis); }

// The subclass calls this once its sums for an axis are known. Only that component of the three
// vectors changes, so storing heights leaves the widths intact.
void LayoutGroup_SetLayoutInputForAxis(LayoutGroup* self, float totalMin, float totalPreferred, float totalFlexible, int32_t axis)
{
    LayoutGroupAxisOf(self->m_TotalMinSize, axis) = totalMin;
    LayoutGroupAxisOf(self->m_TotalPreferredSize, axis) = totalPreferred;
    LayoutGroupAxisOf(self->m_TotalFlexibleSize, axis) = totalFlexible;
}

float LayoutGroup_GetAlignmentOnAxis(LayoutGroup* self, int32_t axis)
{
    // The alignment value counts through a grid of three by three, row by row. Value 5 gives 5 % 3
    // = 2, so 1.0 on axis 0, and 5 / 3 = 1, so 0.5 on axis 1: the far end horizontally and the
    // middle vertically.
    const int32_t alignment = static_cast<int32_t>(self->m_ChildAlignment);
    return axis == 0 ? static_cast<float>(alignment % 3) * 0.5f : static_cast<float>(alignment / 3) * 0.5f;
}

// Measures against the group's current rectangle. Callers that already know the available space
// use LayoutGroup_GetStartOffsetIn directly.
float LayoutGroup_GetStartOffset(LayoutGroup* self, int32_t axis, float requiredSpaceWithoutPadding)
{
    return LayoutGroup_GetStartOffsetIn(self, axis, requiredSpaceWithoutPadding, LayoutGroup_RectSize(self, axis));
}

float LayoutGroup_GetStartOffsetIn(LayoutGroup* self, int32_t axis, float requiredSpaceWithoutPadding, float availableSpace)
{
    RectOffset* padding = self->m_Padding;
    const float requiredSpace =
        requiredSpaceWithoutPadding + static_cast<float>(axis == 0 ? RectOffset_Horizontal(padding) : RectOffset_Vertical(padding));
    // With 200 available, padding 10 and 20, and 100 needed, the surplus is 200 - 130 = 70.
    // Centred, the children start at 10 + 70 * 0.5 = 45. If they need 200, the surplus is -30 and
    // they start at 10 - 15 = -5, so the overflow is shared between both sides.
    const float surplusSpace = availableSpace - requiredSpace;
    const float alignmentOnAxis = LayoutGroup_GetAlignmentOnAxis(self, axis);
    return static_cast<float>(axis == 0 ? RectOffset_Left(padding) : RectOffset_Top(padding)) + surplusSpace * alignmentOnAxis;
}

// Places a child on one axis and keeps its size. A child that is no longer alive is skipped, as it
// may have been destroyed since it was collected.
void LayoutGroup_SetChildAlongAxis(LayoutGroup* self, RectTransform* rect, int32_t axis, float pos)
{
    if (!LayoutIsAlive(rect))
        return;
    DrivenRectTransformTracker_Add(&self->m_Tracker, LayoutGroupSelfObject(self), &rect->base,
                                   kLayoutDrivenAnchors | (axis == 0 ? kLayoutDrivenAnchoredPositionX : kLayoutDrivenAnchoredPositionY));
    // The call below needs a size, so the child's own size delta is passed back. That is why no
    // size bit was recorded above.
    Vector2 sizeDelta = RectTransform_get_sizeDelta(rect);
    RectTransform_SetInsetAndSizeFromParentEdge(rect, axis == 0 ? 0 : 2, pos, LayoutGroupAxisOf(sizeDelta, axis));
}

void LayoutGroup_SetChildAlongAxis(LayoutGroup* self, RectTransform* rect, int32_t axis, float pos, float size)
{
    if (!LayoutIsAlive(rect))
        return;
    DrivenRectTransformTracker_Add(&self->m_Tracker, LayoutGroupSelfObject(self), &rect->base,
                                   kLayoutDrivenAnchors | (axis == 0 ? kLayoutDrivenAnchoredPositionX | kLayoutDrivenSizeDeltaX
                                                                    : kLayoutDrivenAnchoredPositionY | kLayoutDrivenSizeDeltaY));
    // Edge 0 is the left and edge 2 the top of the parent, so a larger pos moves the child right
    // on axis 0 and down on axis 1.
    RectTransform_SetInsetAndSizeFromParentEdge(rect, axis == 0 ? 0 : 2, pos, size);
}

// A group is a root when its direct parent carries no layout group; groups further up are not
// looked at. The resize message uses this to decide whether to mark.
bool LayoutGroup_get_isRootLayoutGroup(LayoutGroup* self)
{
    Transform* parent = Transform_get_parent(Component_get_transform(LayoutGroupSelfComponent(self)));
    if (parent == nullptr)
        return true;
    // Any layout group above counts, enabled or not.
    return GameObject_GetComponentOf(Component_get_gameObject(&parent->base), ZolvaEngine_UI_ILayoutGroup) == nullptr;
}

void LayoutGroup_SetDirty(LayoutGroup* self)
{
    // An inactive group drops the request. Enabling it marks the layout again through
    // LayoutGroup_OnEnable.
    if (!LayoutUIBehaviourIsActive(&self->base))
        return;
    // Kept on purpose: a mark made while the registry lays out (a group resized by the layout of
    // the group above it) waits one frame, so the change lands in the next frame's layout.
    if (CanvasUpdateRegistry_IsRebuildingLayout())
        MonoBehaviour_StartCoroutine(&self->base.base, LayoutGroup_DelayedSetDirty(LayoutGroup_get_rectTransform(self)));
    else
        LayoutRebuilder_MarkLayoutForRebuild(LayoutGroup_get_rectTransform(self));
}
}
}

using namespace ZolvaEngine::UI;

// Registers the class with the runtime. The two placement wrappers share the managed name
// SetChildAlongAxis and differ by parameters. The three abstract entries are what a concrete group
// has to supply. Padding and alignment are serialized, the latter also under its former name,
// while the cached rect and the child list are not and are found again at run time.
KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_LayoutGroup, LayoutGroup, ZolvaEngine::kUIAssembly,
                   "[ZolvaEngine.DisallowMultipleComponent] public abstract class ZolvaEngine.UI.LayoutGroup : "
                   "ZolvaEngine.EventSystems.UIBehaviour, ZolvaEngine.UI.ILayoutElement, ZolvaEngine.UI.ILayoutController, "
                   "ZolvaEngine.UI.ILayoutGroup")
    KAVRIN_FIELD(m_Padding, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(m_ChildAlignment, "[ZolvaEngine.Serialization.FormerlySerializedAs(\"m_Alignment\")] [ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(m_Rect, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_Tracker, "protected")
    KAVRIN_FIELD(m_TotalMinSize, "private")
    KAVRIN_FIELD(m_TotalPreferredSize, "private")
    KAVRIN_FIELD(m_TotalFlexibleSize, "private")
    KAVRIN_FIELD(m_RectChildren, "[System.NonSerialized] private")
    KAVRIN_METHOD(LayoutGroup_ctor, "protected .ctor()")
    KAVRIN_METHOD(LayoutGroup_get_padding, "public get_padding()")
    KAVRIN_METHOD(LayoutGroup_set_padding, "public set_padding(value)")
    KAVRIN_METHOD(LayoutGroup_get_childAlignment, "public get_childAlignment()")
    KAVRIN_METHOD(LayoutGroup_set_childAlignment, "public set_childAlignment(value)")
    KAVRIN_METHOD(LayoutGroup_get_rectTransform, "protected get_rectTransform()")
    KAVRIN_METHOD(LayoutGroup_get_rectChildren, "protected get_rectChildren()")
    KAVRIN_METHOD(LayoutGroup_CalculateLayoutInputHorizontal, "public virtual CalculateLayoutInputHorizontal()")
    KAVRIN_ABSTRACT("public abstract void CalculateLayoutInputVertical()")
    KAVRIN_METHOD(LayoutGroup_get_minWidth, "public virtual get_minWidth()")
    KAVRIN_METHOD(LayoutGroup_get_preferredWidth, "public virtual get_preferredWidth()")
    KAVRIN_METHOD(LayoutGroup_get_flexibleWidth, "public virtual get_flexibleWidth()")
    KAVRIN_METHOD(LayoutGroup_get_minHeight, "public virtual get_minHeight()")
    KAVRIN_METHOD(LayoutGroup_get_preferredHeight, "public virtual get_preferredHeight()")
    KAVRIN_METHOD(LayoutGroup_get_flexibleHeight, "public virtual get_flexibleHeight()")
    KAVRIN_METHOD(LayoutGroup_get_layoutPriority, "public virtual get_layoutPriority()")
    KAVRIN_ABSTRACT("public abstract void SetLayoutHorizontal()")
    KAVRIN_ABSTRACT("public abstract void SetLayoutVertical()")
    KAVRIN_METHOD(LayoutGroup_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(LayoutGroup_OnDisable, "protected override OnDisable()")
    KAVRIN_METHOD(LayoutGroup_OnDidApplyAnimationProperties, "protected override OnDidApplyAnimationProperties()")
    KAVRIN_METHOD(LayoutGroup_GetTotalMinSize, "protected GetTotalMinSize(axis)")
    KAVRIN_METHOD(LayoutGroup_GetTotalPreferredSize, "protected GetTotalPreferredSize(axis)")
    KAVRIN_METHOD(LayoutGroup_GetTotalFlexibleSize, "protected GetTotalFlexibleSize(axis)")
    KAVRIN_METHOD(LayoutGroup_GetStartOffset, "protected GetStartOffset(axis, requiredSpaceWithoutPadding)")
    KAVRIN_METHOD(LayoutGroup_GetAlignmentOnAxis, "protected GetAlignmentOnAxis(axis)")
    KAVRIN_METHOD(LayoutGroup_SetLayoutInputForAxis, "protected SetLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis)")
    KAVRIN_METHOD(LayoutGroup_SetChildAlongAxisKeepingSize, "protected SetChildAlongAxis(rect, axis, pos)")
    KAVRIN_METHOD(LayoutGroup_SetChildAlongAxisWithSize, "protected SetChildAlongAxis(rect, axis, pos, size)")
    KAVRIN_METHOD(LayoutGroup_get_isRootLayoutGroup, "private get_isRootLayoutGroup()")
    KAVRIN_METHOD(LayoutGroup_OnRectTransformDimensionsChange, "protected override OnRectTransformDimensionsChange()")
    KAVRIN_METHOD(LayoutGroup_OnTransformChildrenChanged, "protected virtual OnTransformChildrenChanged()")
    KAVRIN_METHOD(LayoutGroup_SetDirty, "protected SetDirty()")
    KAVRIN_METHOD(LayoutGroup_DelayedSetDirty, "private static DelayedSetDirty(rectTransform)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_LayoutGroup_DelayedSetDirty, LayoutGroupDelayedSetDirty, ZolvaEngine::kUIAssembly,
                   "internal sealed class ZolvaEngine.UI.LayoutGroup/DelayedSetDirtyIterator : System.Object, "
                   "System.Collections.IEnumerator, System.IDisposable")
    KAVRIN_FIELD(m_Current, "private")
    KAVRIN_FIELD(rectTransform, "internal")
    KAVRIN_FIELD(m_State, "private")
    KAVRIN_METHOD(LayoutGroupDelayedSetDirty_MoveNext, "public virtual MoveNext()")
    KAVRIN_METHOD(LayoutGroupDelayedSetDirty_get_Current, "public virtual get_Current()")
    KAVRIN_METHOD(LayoutGroupDelayedSetDirty_Dispose, "public virtual Dispose()")
    KAVRIN_METHOD(LayoutGroupDelayedSetDirty_Reset, "public virtual Reset()")
KAVRIN_END_CLASS()

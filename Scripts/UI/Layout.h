#pragma once

// The widget library's automatic layout: the interfaces through which components take part
// (elements report sizes, controllers set them), the rebuilder that queues one layout job per
// layout root with the canvas update registry and runs the four passes over the root's subtree,
// the size queries with their priority rule, the layout element, the row, column and grid groups,
// and the two fitters that size their own rectangle.
//
// Interface members are called through the vtable (kavrin::CallVirtual on the interface method),
// so an override in a derived script class always runs.

#include "Platform/Kavrin/KavrinCollections.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Scripts/Engine/CoreModule/PropertySetters.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/Engine/TextRenderingModule/TextRenderingModule.h"
#include "Scripts/UI/CanvasUpdateRegistry.h"
#include "Scripts/UI/UI.h"

#include <type_traits>

namespace ZolvaEngine
{
struct RectOffset;

// The margins of a RectOffset (its native record), for the layout code.
int32_t RectOffset_Left(RectOffset* offset);
int32_t RectOffset_Right(RectOffset* offset);
int32_t RectOffset_Top(RectOffset* offset);
int32_t RectOffset_Bottom(RectOffset* offset);
int32_t RectOffset_Horizontal(RectOffset* offset);
int32_t RectOffset_Vertical(RectOffset* offset);
RectOffset* RectOffset_NewEmpty();

namespace UI
{
// Any object implementing ILayoutElement, in C++ signatures (the property selectors' argument).
struct ILayoutElement
{
    kavrin::Object header;
};
using LayoutPropertySelector = kavrin::Func<ILayoutElement*, float>;
using RectTransformChildren = kavrin::List<RectTransform*>;

// The interface members, through the vtable. `element` must not be null.
float ILayoutElement_get_minWidth(kavrin::Object* element);
float ILayoutElement_get_preferredWidth(kavrin::Object* element);
float ILayoutElement_get_flexibleWidth(kavrin::Object* element);
float ILayoutElement_get_minHeight(kavrin::Object* element);
float ILayoutElement_get_preferredHeight(kavrin::Object* element);
float ILayoutElement_get_flexibleHeight(kavrin::Object* element);
int32_t ILayoutElement_get_layoutPriority(kavrin::Object* element);
void ILayoutElement_CalculateLayoutInputHorizontal(kavrin::Object* element);
void ILayoutElement_CalculateLayoutInputVertical(kavrin::Object* element);
void ILayoutController_SetLayoutHorizontal(kavrin::Object* controller);
void ILayoutController_SetLayoutVertical(kavrin::Object* controller);
bool ILayoutIgnorer_get_ignoreLayout(kavrin::Object* ignorer);

// ---- the rebuilder ----

// One pooled job: lays out the subtree of one layout root. Equal to any object with the same hash
// code, so the registry's queue holds one job per root.
struct LayoutRebuilder
{
    kavrin::Object header;
    RectTransform* m_ToRebuild;
    int32_t m_CachedHashFromTransform;
};

void LayoutRebuilder_MarkLayoutForRebuild(RectTransform* rect);
void LayoutRebuilder_ForceRebuildLayoutImmediate(RectTransform* layoutRoot);
void LayoutRebuilder_Rebuild(LayoutRebuilder* self, CanvasUpdate executing);
void LayoutRebuilder_Initialize(LayoutRebuilder* self, RectTransform* controller);
void LayoutRebuilder_Clear(LayoutRebuilder* self);
bool LayoutRebuilder_IsDestroyed(LayoutRebuilder* self);
int32_t LayoutRebuilder_GetHashCode(LayoutRebuilder* self);
bool LayoutRebuilder_Equals(LayoutRebuilder* self, kavrin::Object* obj);
void LayoutRebuilder_StripDisabledBehavioursFromList(EventSystems::ComponentList* components);
// The pool of jobs, for tests (counts); never torn down.
ObjectPool* LayoutRebuilder_Pool();
// Test-only: a fresh, empty pool (call it with no job taken or queued).
void LayoutRebuilder_ResetPoolForTests();

// ---- size queries ----

float LayoutUtility_GetMinSize(RectTransform* rect, int32_t axis);
float LayoutUtility_GetPreferredSize(RectTransform* rect, int32_t axis);
float LayoutUtility_GetFlexibleSize(RectTransform* rect, int32_t axis);
float LayoutUtility_GetMinWidth(RectTransform* rect);
float LayoutUtility_GetPreferredWidth(RectTransform* rect);
float LayoutUtility_GetFlexibleWidth(RectTransform* rect);
float LayoutUtility_GetMinHeight(RectTransform* rect);
float LayoutUtility_GetPreferredHeight(RectTransform* rect);
float LayoutUtility_GetFlexibleHeight(RectTransform* rect);
float LayoutUtility_GetLayoutProperty(RectTransform* rect, LayoutPropertySelector* property, float defaultValue);
float LayoutUtility_GetLayoutProperty(RectTransform* rect, LayoutPropertySelector* property, float defaultValue, ILayoutElement*& source);

// ---- the layout element ----

struct LayoutElement
{
    EventSystems::UIBehaviour base;
    bool m_IgnoreLayout;
    float m_MinWidth;
    float m_MinHeight;
    float m_PreferredWidth;
    float m_PreferredHeight;
    float m_FlexibleWidth;
    float m_FlexibleHeight;
    int32_t m_LayoutPriority;
};

// ---- layout groups ----

struct LayoutGroup
{
    EventSystems::UIBehaviour base;
    RectOffset* m_Padding;
    TextAnchor m_ChildAlignment;
    RectTransform* m_Rect;
    DrivenRectTransformTracker m_Tracker;
    Vector2 m_TotalMinSize;
    Vector2 m_TotalPreferredSize;
    Vector2 m_TotalFlexibleSize;
    RectTransformChildren* m_RectChildren;
};

// The coroutine that marks a rect one frame later (a layout group's SetDirty during layout).
struct LayoutGroupDelayedSetDirty
{
    kavrin::Object header;
    kavrin::Object* m_Current;
    RectTransform* rectTransform;
    int32_t m_State;
};

void LayoutGroup_ctor(LayoutGroup* self);
RectTransform* LayoutGroup_get_rectTransform(LayoutGroup* self);
void LayoutGroup_CalculateLayoutInputHorizontal(LayoutGroup* self);
float LayoutGroup_GetStartOffset(LayoutGroup* self, int32_t axis, float requiredSpaceWithoutPadding);
// The same with the group's size on the axis already read (a placement loop reads it once).
float LayoutGroup_GetStartOffsetIn(LayoutGroup* self, int32_t axis, float requiredSpaceWithoutPadding, float availableSpace);
float LayoutGroup_GetAlignmentOnAxis(LayoutGroup* self, int32_t axis);
void LayoutGroup_SetLayoutInputForAxis(LayoutGroup* self, float totalMin, float totalPreferred, float totalFlexible, int32_t axis);
float LayoutGroup_GetTotalMinSize(LayoutGroup* self, int32_t axis);
float LayoutGroup_GetTotalPreferredSize(LayoutGroup* self, int32_t axis);
float LayoutGroup_GetTotalFlexibleSize(LayoutGroup* self, int32_t axis);
void LayoutGroup_SetChildAlongAxis(LayoutGroup* self, RectTransform* rect, int32_t axis, float pos);
void LayoutGroup_SetChildAlongAxis(LayoutGroup* self, RectTransform* rect, int32_t axis, float pos, float size);
void LayoutGroup_SetDirty(LayoutGroup* self);
bool LayoutGroup_get_isRootLayoutGroup(LayoutGroup* self);
// The size of the group's own rectangle on an axis.
float LayoutGroup_RectSize(LayoutGroup* self, int32_t axis);
// A setter of a LayoutGroup property: nothing happens when both values are none or the old one
// equals the new one (numbers, flags and enumerations by value, two NaNs equal; references by
// identity); otherwise the field takes the value and the group is marked.
template <class T>
void LayoutGroup_SetProperty(LayoutGroup* self, T& currentValue, T newValue)
{
    if constexpr (std::is_pointer_v<T>)
    {
        if (currentValue == newValue)
            return;
    }
    else if (ValueEquals(currentValue, newValue))
        return;
    currentValue = newValue;
    LayoutGroup_SetDirty(self);
}

struct HorizontalOrVerticalLayoutGroup
{
    LayoutGroup base;
    float m_Spacing;
    bool m_ChildForceExpandWidth;
    bool m_ChildForceExpandHeight;
    bool m_ChildControlWidth;
    bool m_ChildControlHeight;
};

void HorizontalOrVerticalLayoutGroup_ctor(HorizontalOrVerticalLayoutGroup* self);
void HorizontalOrVerticalLayoutGroup_CalcAlongAxis(HorizontalOrVerticalLayoutGroup* self, int32_t axis, bool isVertical);
void HorizontalOrVerticalLayoutGroup_SetChildrenAlongAxis(HorizontalOrVerticalLayoutGroup* self, int32_t axis, bool isVertical);

struct HorizontalLayoutGroup
{
    HorizontalOrVerticalLayoutGroup base;
};
struct VerticalLayoutGroup
{
    HorizontalOrVerticalLayoutGroup base;
};

enum class GridLayoutGroupCorner : int32_t
{
    UpperLeft = 0,
    UpperRight = 1,
    LowerLeft = 2,
    LowerRight = 3,
};
enum class GridLayoutGroupAxis : int32_t
{
    Horizontal = 0,
    Vertical = 1,
};
enum class GridLayoutGroupConstraint : int32_t
{
    Flexible = 0,
    FixedColumnCount = 1,
    FixedRowCount = 2,
};

// Properties startCorner, startAxis, cellSize, spacing, constraint and constraintCount (written as
// at least 1; loaded data is kept as it is).
struct GridLayoutGroup
{
    LayoutGroup base;
    GridLayoutGroupCorner m_StartCorner;
    GridLayoutGroupAxis m_StartAxis;
    Vector2 m_CellSize;
    Vector2 m_Spacing;
    GridLayoutGroupConstraint m_Constraint;
    int32_t m_ConstraintCount;
};

void GridLayoutGroup_SetCellsAlongAxis(GridLayoutGroup* self, int32_t axis);

// ---- fitters ----

enum class AspectRatioFitterAspectMode : int32_t
{
    None = 0,
    WidthControlsHeight = 1,
    HeightControlsWidth = 2,
    FitInParent = 3,
    EnvelopeParent = 4,
};

// Properties aspectMode and aspectRatio: a write of a new value updates the rect at once.
struct AspectRatioFitter
{
    EventSystems::UIBehaviour base;
    AspectRatioFitterAspectMode m_AspectMode;
    float m_AspectRatio;
    RectTransform* m_Rect;
    bool m_DelayedSetDirty;
    DrivenRectTransformTracker m_Tracker;
};

void AspectRatioFitter_UpdateRect(AspectRatioFitter* self);

enum class ContentSizeFitterFitMode : int32_t
{
    Unconstrained = 0,
    MinSize = 1,
    PreferredSize = 2,
};

// Properties horizontalFit and verticalFit: a write of a new value marks the layout.
struct ContentSizeFitter
{
    EventSystems::UIBehaviour base;
    ContentSizeFitterFitMode m_HorizontalFit;
    ContentSizeFitterFitMode m_VerticalFit;
    RectTransform* m_Rect;
    DrivenRectTransformTracker m_Tracker;
};

void ContentSizeFitter_HandleSelfFittingAlongAxis(ContentSizeFitter* self, int32_t axis);

// Shared by the layout classes: the engine-object liveness test (a destroyed object equals null),
// the component's rect transform when it has one, and the class's virtual method by name.
inline bool LayoutIsAlive(void* object) { return Object_op_Inequality(reinterpret_cast<Object*>(object), nullptr); }
RectTransform* LayoutRectTransformOf(Component* component);
bool LayoutIsActiveAndEnabledBehaviour(Component* component);
// IsActive through the vtable (a derived behaviour may replace it).
bool LayoutUIBehaviourIsActive(EventSystems::UIBehaviour* behaviour);
}
}

KAVRIN_CPP_NAME(ZolvaEngine::UI::ILayoutElement, "ZolvaEngine.UI.ILayoutElement");

KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_ILayoutElement);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_ILayoutController);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_ILayoutGroup);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_ILayoutSelfController);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_ILayoutIgnorer);
KAVRIN_DECLARE_CLASS(Func_UILayoutElement_Float);
KAVRIN_DECLARE_CLASS(List_LayoutRectTransform);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_LayoutRebuilder);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_LayoutUtility);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_LayoutElement);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_LayoutGroup);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_LayoutGroup_DelayedSetDirty);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_HorizontalOrVerticalLayoutGroup);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_HorizontalLayoutGroup);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_VerticalLayoutGroup);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_GridLayoutGroup);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_GridLayoutGroup_Corner);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_GridLayoutGroup_Axis);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_GridLayoutGroup_Constraint);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_AspectRatioFitter);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_AspectRatioFitter_AspectMode);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_ContentSizeFitter);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_ContentSizeFitter_FitMode);

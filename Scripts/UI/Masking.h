#pragma once

// The widget library's masking: the reference-counted cache of stencil variants of materials
// (StencilMaterial), the destroy helpers it uses (Misc), the interfaces of clippable and maskable
// elements, the stencil mask (Mask), the maskable graphic, the rectangular mask (RectMask2D) and
// the tree queries they share (MaskUtilities).

#include "Scripts/UI/Graphic.h"

#include "Platform/Kavrin/KavrinHashSet.h"

namespace ZolvaEngine
{
namespace UI
{
struct RectMask2D;

// The C++ stand-in of an IClippable reference in the rect mask's target set.
struct ClippableItem
{
    kavrin::Object header;
};
using ClippableSet = kavrin::HashSet<ClippableItem*>;
using RectMaskList = kavrin::List<RectMask2D*>;
using Vector3Corners = kavrin::ArrayOf<Vector3>;

// The world corners of a rect transform's rectangle (bottom left, top left, top right, bottom
// right) into a four-element array; rectangles overlap (negative sizes ordered first).
void MaskingWorldCorners(RectTransform* rectTransform, Vector3Corners* corners);
bool MaskingRectOverlaps(Rect a, Rect b);

// IClippable, in its order: gameObject, RecalculateClipping, rectTransform, Cull, SetClipRect.
GameObject* IClippable_get_gameObject(kavrin::Object* clippable);
void IClippable_RecalculateClipping(kavrin::Object* clippable);
RectTransform* IClippable_get_rectTransform(kavrin::Object* clippable);
void IClippable_Cull(kavrin::Object* clippable, Rect clipRect, bool validRect);
void IClippable_SetClipRect(kavrin::Object* clippable, Rect value, bool validRect);
// IMaskable.RecalculateMasking.
void IMaskable_RecalculateMasking(kavrin::Object* maskable);

// Raised with the new cull state.
struct CullStateChangedEvent
{
    Events::ZolvaEvent1<bool> base;
};

// A graphic that masks and rect masks above it can cut (the base of images and texts).
struct MaskableGraphic
{
    Graphic base;
    bool m_ShouldRecalculateStencil;
    Material* m_MaskMaterial;
    RectMask2D* m_ParentMask;
    bool m_Maskable;
    CullStateChangedEvent* m_OnCullStateChanged;
    int32_t m_StencilValue;
    Vector3Corners* m_Corners;
};

// For derived classes: the bodies of MaskableGraphic's overrides, which theirs call as the base.
void MaskableGraphic_ctor(MaskableGraphic* self);
void MaskableGraphic_OnEnable(MaskableGraphic* self);
void MaskableGraphic_OnDisable(MaskableGraphic* self);
void MaskableGraphic_OnTransformParentChanged(MaskableGraphic* self);
void MaskableGraphic_OnCanvasHierarchyChanged(MaskableGraphic* self);
Material* MaskableGraphic_GetModifiedMaterial(MaskableGraphic* self, Material* baseMaterial);
bool MaskableGraphic_get_maskable(MaskableGraphic* self);
void MaskableGraphic_set_maskable(MaskableGraphic* self, bool value);
void MaskableGraphic_Cull(MaskableGraphic* self, Rect clipRect, bool validRect);
void MaskableGraphic_SetClipRect(MaskableGraphic* self, Rect clipRect, bool validRect);
void MaskableGraphic_RecalculateClipping(MaskableGraphic* self);
void MaskableGraphic_RecalculateMasking(MaskableGraphic* self);
Rect MaskableGraphic_get_rootCanvasRect(MaskableGraphic* self);

// A stencil mask: its graphic writes the stencil its children read.
struct Mask
{
    EventSystems::UIBehaviour base;
    RectTransform* m_RectTransform;
    bool m_ShowMaskGraphic;
    Graphic* m_Graphic;
    Material* m_MaskMaterial;
    Material* m_UnmaskMaterial;
};

bool Mask_Virtual_MaskEnabled(Mask* self);
Graphic* Mask_get_graphic(Mask* self);

// Converts a rect transform's rectangle into a canvas's space.
struct RectangularVertexClipper
{
    kavrin::Object header;
    Vector3Corners* m_WorldCorners;
    Vector3Corners* m_CanvasCorners;
};

Rect RectangularVertexClipper_GetCanvasRect(RectangularVertexClipper* self, RectTransform* t, Canvas* c);

// Clips the maskable graphics below it to its rectangle.
struct RectMask2D
{
    EventSystems::UIBehaviour base;
    RectangularVertexClipper* m_VertexClipper;
    RectTransform* m_RectTransform;
    ClippableSet* m_ClipTargets;
    bool m_ShouldRecalculateClipRects;
    RectMaskList* m_Clippers;
    Rect m_LastClipRectCanvasSpace;
    bool m_ForceClip;
    Canvas* m_Canvas;
    Vector3Corners* m_Corners;
};

Rect RectMask2D_get_canvasRect(RectMask2D* self);
void RectMask2D_AddClippable(RectMask2D* self, kavrin::Object* clippable);
void RectMask2D_RemoveClippable(RectMask2D* self, kavrin::Object* clippable);
void RectMask2D_PerformClipping(RectMask2D* self);

// The tree queries the masks share.
void MaskUtilities_NotifyStencilStateChanged(Component* mask);
void MaskUtilities_Notify2DMaskStateChanged(Component* mask);
Transform* MaskUtilities_FindRootSortOverrideCanvas(Transform* start);
int32_t MaskUtilities_GetStencilDepth(Transform* transform, Transform* stopAfter);
bool MaskUtilities_IsDescendantOrSelf(Transform* father, Transform* child);
RectMask2D* MaskUtilities_GetRectMaskForClippable(kavrin::Object* clippable);
void MaskUtilities_GetRectMasksForClip(RectMask2D* clipper, RectMaskList* masks);

// The common clip rectangle of the rect masks (outermost canvas space); validRect false and the
// zero rectangle when there is none or it has no area.
Rect Clipping_FindCullAndClipWorldRect(RectMaskList* rectMaskParents, bool& validRect);

// One stencil variant of a base material and the number of its holders.
struct StencilEntry
{
    kavrin::Object header;
    Material* baseMaterial;
    Material* customMaterial;
    int32_t count;
    int32_t stencilId;
    int32_t operation;
    int32_t compareFunction;
    int32_t readMask;
    int32_t writeMask;
    bool useAlphaClip;
    int32_t colorMask;
};
using StencilEntryList = kavrin::List<StencilEntry*>;

struct StencilMaterialStatics
{
    StencilEntryList* m_List;
};

// Stencil operations and comparisons as the engine numbers them (the values this library uses).
inline constexpr int32_t kStencilOpKeep = 0;
inline constexpr int32_t kStencilOpZero = 1;
inline constexpr int32_t kStencilOpReplace = 2;
inline constexpr int32_t kCompareEqual = 3;
inline constexpr int32_t kCompareAlways = 8;
inline constexpr int32_t kColorWriteAll = 15;

Material* StencilMaterial_Add(Material* baseMat, int32_t stencilID, int32_t operation, int32_t compareFunction, int32_t colorWriteMask,
                              int32_t readMask, int32_t writeMask);
Material* StencilMaterial_Add(Material* baseMat, int32_t stencilID, int32_t operation, int32_t compareFunction, int32_t colorWriteMask);
void StencilMaterial_Remove(Material* customMat);
void StencilMaterial_ClearAll();
// The cache's entries (test and diagnostics use).
StencilEntryList* StencilMaterial_Entries();

void Misc_Destroy(Object* obj);
void Misc_DestroyImmediate(Object* obj);
}
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_IClippable);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_IMaskable);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_MaskableGraphic);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_MaskableGraphic_CullStateChangedEvent);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Mask);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_MaskUtilities);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_RectMask2D);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_RectangularVertexClipper);
KAVRIN_DECLARE_CLASS(List_UIRectMask2D);
KAVRIN_DECLARE_CLASS(HashSet_UIClippable);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_StencilMaterial);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_StencilMaterial_StencilEntry);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Misc);
KAVRIN_DECLARE_CLASS(List_UIStencilEntry);

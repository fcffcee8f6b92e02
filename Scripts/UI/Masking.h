#pragma once

// The widget library's masking: the reference-counted cache of stencil variants of materials
// (StencilMaterial), the destroy helpers it uses (Misc), the interfaces of clippable and maskable
// elements, the stencil mask (Mask), the maskable graphic, the rectangular mask (RectMask2D) and
// the tree queries they share (MaskUtilities).

#include "Scripts/UI/UI.h"

namespace ZolvaEngine
{
struct Canvas;

namespace UI
{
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

KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_StencilMaterial);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_StencilMaterial_StencilEntry);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Misc);
KAVRIN_DECLARE_CLASS(List_UIStencilEntry);

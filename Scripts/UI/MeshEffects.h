#pragma once

// The widget library's mesh effects: the base of components that rewrite the mesh of the graphic
// on their object (BaseMeshEffect, an IMeshModifier), and the shadow, outline and position-as-uv1
// effects built on it.

#include "Scripts/UI/Graphic.h"

namespace ZolvaEngine
{
namespace UI
{
struct BaseMeshEffect
{
    EventSystems::UIBehaviour base;
    Graphic* m_Graphic;
};

// For derived classes: the bodies their overrides call as the base, and calls through the slots.
Graphic* BaseMeshEffect_get_graphic(BaseMeshEffect* self);
void BaseMeshEffect_OnEnable(BaseMeshEffect* self);
void BaseMeshEffect_OnDisable(BaseMeshEffect* self);
void BaseMeshEffect_OnDidApplyAnimationProperties(BaseMeshEffect* self);
void BaseMeshEffect_ModifyMeshLegacy(BaseMeshEffect* self, Mesh* mesh);
void BaseMeshEffect_Virtual_ModifyMesh(BaseMeshEffect* self, VertexHelper* vh);

// The shadow's copy and colour; an outline is a shadow drawn four times.
struct Shadow
{
    BaseMeshEffect base;
    Color m_EffectColor;
    Vector2 m_EffectDistance;
    bool m_UseGraphicAlpha;
};

// The distance is kept within this in each axis.
inline constexpr float kShadowMaxEffectDistance = 600.0f;

void Shadow_ctor(Shadow* self);
void Shadow_ApplyShadowZeroAlloc(Shadow* self, UIVertexList* verts, Color32 color, int32_t start, int32_t end, float x, float y);
void Shadow_set_effectDistance(Shadow* self, Vector2 value);
// The colour a channel of 0 to 1 becomes in 8 bits (truncated; NaN counts as 0).
Color32 ShadowColor32Of(Color color);

struct Outline
{
    Shadow base;
};

struct PositionAsUV1
{
    BaseMeshEffect base;
};
}
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_BaseMeshEffect);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_BaseVertexEffect);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Shadow);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Outline);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_PositionAsUV1);

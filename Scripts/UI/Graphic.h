#pragma once

// The base of every drawable UI element, `Graphic`, the per-canvas registry of enabled graphics
// (`GraphicRegistry`) and the interfaces a graphic looks for on its game object: material and
// mesh modifiers and raycast filters.
//
// A graphic keeps two dirty flags (geometry, material), queues itself in the canvas update
// registry when either is set, and on its rebuild builds its mesh in the one shared vertex helper,
// passes it through the mesh modifiers on its object and hands mesh, material and texture to its
// canvas renderer.
//
// For derived classes (C++): `Graphic_X` is the body of member X, what an override calls as its
// base; `Graphic_Virtual_X` calls X through the virtual slot, so the most derived override runs.
// Every internal call of a virtual member goes through its slot.

#include "Scripts/UI/CanvasUpdateRegistry.h"
#include "Scripts/UI/VertexHelper.h"

#include "Scripts/Engine/CoreModule/Texture.h"

namespace ZolvaEngine
{
// The UI module's engine components (their layouts are the module's own).
struct Canvas;
struct CanvasRenderer;
struct CanvasGroup;

namespace UI
{
struct Graphic
{
    EventSystems::UIBehaviour base;
    Material* m_Material;
    Color m_Color;
    bool m_RaycastTarget;
    RectTransform* m_RectTransform;
    CanvasRenderer* m_CanvasRenderer;
    Canvas* m_Canvas;
    bool m_VertsDirty;
    bool m_MaterialDirty;
    Events::ZolvaAction* m_OnDirtyLayoutCallback;
    Events::ZolvaAction* m_OnDirtyVertsCallback;
    Events::ZolvaAction* m_OnDirtyMaterialCallback;
    CoroutineTween::ColorTweenRunner* m_ColorTweenRunner;
    bool m_UseLegacyMeshGeneration;
};

struct GraphicStatics
{
    Material* s_DefaultUI;
    Texture2D* s_WhiteTexture;
    Mesh* s_Mesh;
    VertexHelper* s_VertexHelper;
};

// ---- properties and members (bodies) ----
Color Graphic_get_color(Graphic* self);
void Graphic_set_color(Graphic* self, Color value);
bool Graphic_get_raycastTarget(Graphic* self);
void Graphic_set_raycastTarget(Graphic* self, bool value);
bool Graphic_get_useLegacyMeshGeneration(Graphic* self);
void Graphic_set_useLegacyMeshGeneration(Graphic* self, bool value);
int32_t Graphic_get_depth(Graphic* self);
RectTransform* Graphic_get_rectTransform(Graphic* self);
Canvas* Graphic_get_canvas(Graphic* self);
CanvasRenderer* Graphic_get_canvasRenderer(Graphic* self);
Material* Graphic_get_defaultGraphicMaterial();
Material* Graphic_get_defaultMaterial(Graphic* self);
Material* Graphic_get_material(Graphic* self);
void Graphic_set_material(Graphic* self, Material* value);
Material* Graphic_get_materialForRendering(Graphic* self);
Texture* Graphic_get_mainTexture(Graphic* self);
Mesh* Graphic_get_workerMesh();
VertexHelper* Graphic_get_sharedVertexHelper();

void Graphic_SetAllDirty(Graphic* self);
void Graphic_SetLayoutDirty(Graphic* self);
void Graphic_SetVerticesDirty(Graphic* self);
void Graphic_SetMaterialDirty(Graphic* self);
void Graphic_RegisterDirtyLayoutCallback(Graphic* self, Events::ZolvaAction* action);
void Graphic_UnregisterDirtyLayoutCallback(Graphic* self, Events::ZolvaAction* action);
void Graphic_RegisterDirtyVerticesCallback(Graphic* self, Events::ZolvaAction* action);
void Graphic_UnregisterDirtyVerticesCallback(Graphic* self, Events::ZolvaAction* action);
void Graphic_RegisterDirtyMaterialCallback(Graphic* self, Events::ZolvaAction* action);
void Graphic_UnregisterDirtyMaterialCallback(Graphic* self, Events::ZolvaAction* action);

void Graphic_OnCullingChanged(Graphic* self);
void Graphic_Rebuild(Graphic* self, CanvasUpdate update);
void Graphic_LayoutComplete(Graphic* self);
void Graphic_GraphicUpdateComplete(Graphic* self);
void Graphic_UpdateMaterial(Graphic* self);
void Graphic_UpdateGeometry(Graphic* self);
void Graphic_OnFillVBO(Graphic* self, UIVertexList* vbo);
void Graphic_OnPopulateMeshLegacy(Graphic* self, Mesh* m);
void Graphic_OnPopulateMesh(Graphic* self, VertexHelper* vh);
void Graphic_SetNativeSize(Graphic* self);
bool Graphic_Raycast(Graphic* self, Vector2 sp, Camera* eventCamera);
void Graphic_CrossFadeColor(Graphic* self, Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha);
void Graphic_CrossFadeColor(Graphic* self, Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB);
void Graphic_CrossFadeAlpha(Graphic* self, float alpha, float duration, bool ignoreTimeScale);
Color Graphic_CreateColorFromAlpha(float alpha);
Rect Graphic_GetPixelAdjustedRect(Graphic* self);
Vector2 Graphic_PixelAdjustPoint(Graphic* self, Vector2 point);

// The engine messages (UIBehaviour overrides) and the canvas lookup.
void Graphic_ctor(Graphic* self);
void Graphic_OnEnable(Graphic* self);
void Graphic_OnDisable(Graphic* self);
void Graphic_OnRectTransformDimensionsChange(Graphic* self);
void Graphic_OnBeforeTransformParentChanged(Graphic* self);
void Graphic_OnTransformParentChanged(Graphic* self);
void Graphic_OnDidApplyAnimationProperties(Graphic* self);
void Graphic_OnCanvasHierarchyChanged(Graphic* self);
void Graphic_CacheCanvas(Graphic* self);

// ---- calls through the virtual slots ----
Color Graphic_Virtual_get_color(Graphic* self);
void Graphic_Virtual_set_color(Graphic* self, Color value);
bool Graphic_Virtual_get_raycastTarget(Graphic* self);
void Graphic_Virtual_set_raycastTarget(Graphic* self, bool value);
void Graphic_Virtual_SetAllDirty(Graphic* self);
void Graphic_Virtual_SetLayoutDirty(Graphic* self);
void Graphic_Virtual_SetVerticesDirty(Graphic* self);
void Graphic_Virtual_SetMaterialDirty(Graphic* self);
Material* Graphic_Virtual_get_defaultMaterial(Graphic* self);
Material* Graphic_Virtual_get_material(Graphic* self);
void Graphic_Virtual_set_material(Graphic* self, Material* value);
Material* Graphic_Virtual_get_materialForRendering(Graphic* self);
Texture* Graphic_Virtual_get_mainTexture(Graphic* self);
void Graphic_Virtual_OnCullingChanged(Graphic* self);
void Graphic_Virtual_Rebuild(Graphic* self, CanvasUpdate update);
void Graphic_Virtual_UpdateMaterial(Graphic* self);
void Graphic_Virtual_UpdateGeometry(Graphic* self);
void Graphic_Virtual_OnPopulateMeshLegacy(Graphic* self, Mesh* m);
void Graphic_Virtual_OnPopulateMesh(Graphic* self, VertexHelper* vh);
void Graphic_Virtual_SetNativeSize(Graphic* self);
bool Graphic_Virtual_Raycast(Graphic* self, Vector2 sp, Camera* eventCamera);
void Graphic_Virtual_CrossFadeColor(Graphic* self, Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha);
void Graphic_Virtual_CrossFadeColor(Graphic* self, Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB);
void Graphic_Virtual_CrossFadeAlpha(Graphic* self, float alpha, float duration, bool ignoreTimeScale);
// UIBehaviour's IsActive, through its slot.
bool Graphic_Virtual_IsActive(Graphic* self);

// Test-only: clears the shared vertex helper and forgets the default material, white texture and
// worker mesh, so the next use fetches them again. The helper itself is never replaced.
void Graphic_ResetStaticsForTests();

// ---- the interfaces a graphic looks for (calls through the interface) ----
// IMaterialModifier.GetModifiedMaterial(baseMaterial)
Material* IMaterialModifier_GetModifiedMaterial(kavrin::Object* modifier, Material* baseMaterial);
// IMeshModifier.ModifyMesh(Mesh) and ModifyMesh(VertexHelper)
void IMeshModifier_ModifyMeshLegacy(kavrin::Object* modifier, Mesh* mesh);
void IMeshModifier_ModifyMesh(kavrin::Object* modifier, VertexHelper* verts);
// ICanvasRaycastFilter.IsRaycastLocationValid(sp, eventCamera)
bool ICanvasRaycastFilter_IsRaycastLocationValid(kavrin::Object* filter, Vector2 sp, Camera* eventCamera);

// ---- the graphic registry ----
using GraphicsByCanvas = kavrin::Dictionary<kavrin::Object*, IndexedSet*>;
struct GraphicRegistry
{
    kavrin::Object header;
    GraphicsByCanvas* m_Graphics;
};

GraphicRegistry* GraphicRegistry_get_instance();
void GraphicRegistry_RegisterGraphicForCanvas(Canvas* c, Graphic* graphic);
void GraphicRegistry_UnregisterGraphicForCanvas(Canvas* c, Graphic* graphic);
// The graphics of a canvas (callers only read it); the shared empty set for a canvas without any.
IndexedSet* GraphicRegistry_GetGraphicsForCanvas(Canvas* canvas);
// Test-only: forgets every canvas's entry.
void GraphicRegistry_ResetForTests();
}
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Graphic);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_GraphicRegistry);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_IMaterialModifier);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_IMeshModifier);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_ICanvasRaycastFilter);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Canvas);
KAVRIN_DECLARE_CLASS(ZolvaEngine_CanvasRenderer);
KAVRIN_DECLARE_CLASS(ZolvaEngine_CanvasGroup);

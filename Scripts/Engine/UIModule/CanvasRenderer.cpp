// ZolvaEngine.CanvasRenderer: the per-element renderer that hands meshes, materials, textures,
// colour and clipping to the native canvas. Scripts add the colour property, the one-texture
// material form and the vertex-stream calls (the native does the copying).

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/TextRenderingModule/TextRenderingModule.h"
#include "Scripts/Engine/UIModule/UIModule.h"

// Forwards one UI element's drawing state to its native renderer and converts between whole
// vertices and separate attribute lists. Colour and clip rectangles are script-side values that
// cross to the native by reference, so thin wrappers supply the storage. The material-and-texture
// form is built from four simpler native calls whose order matters. The stream functions recast
// typed lists as plain objects and pass them on in a fixed order, without touching the elements.
// No state is held here between calls.
KAVRIN_DECLARE_CLASS(ZolvaEngine_CanvasRenderer);

namespace ZolvaEngine
{
// Derives from Component rather than Behaviour, unlike the canvas and the canvas group, and adds
// no fields.
struct CanvasRenderer { Component base; };

namespace
{
using List = kavrin::Object;

KAVRIN_EXTERN(CanvasRenderer_set_hasPopInstruction, "ZolvaEngine.CanvasRenderer::set_hasPopInstruction(System.Boolean)",
              void(CanvasRenderer*, bool));
KAVRIN_EXTERN(CanvasRenderer_get_materialCount, "ZolvaEngine.CanvasRenderer::get_materialCount()", int32_t(CanvasRenderer*));
KAVRIN_EXTERN(CanvasRenderer_set_materialCount, "ZolvaEngine.CanvasRenderer::set_materialCount(System.Int32)", void(CanvasRenderer*, int32_t));
KAVRIN_EXTERN(CanvasRenderer_set_popMaterialCount, "ZolvaEngine.CanvasRenderer::set_popMaterialCount(System.Int32)",
              void(CanvasRenderer*, int32_t));
KAVRIN_EXTERN(CanvasRenderer_get_absoluteDepth, "ZolvaEngine.CanvasRenderer::get_absoluteDepth()", int32_t(CanvasRenderer*));
KAVRIN_EXTERN(CanvasRenderer_get_hasMoved, "ZolvaEngine.CanvasRenderer::get_hasMoved()", bool(CanvasRenderer*));
KAVRIN_EXTERN(CanvasRenderer_get_cull, "ZolvaEngine.CanvasRenderer::get_cull()", bool(CanvasRenderer*));
KAVRIN_EXTERN(CanvasRenderer_set_cull, "ZolvaEngine.CanvasRenderer::set_cull(System.Boolean)", void(CanvasRenderer*, bool));
// The injected natives take their struct argument by reference. Scripts see the by-value wrappers
// further down, and these bindings are not registered as members.
KAVRIN_EXTERN(SetColor_Injected, "ZolvaEngine.CanvasRenderer::SetColor_Injected(ZolvaEngine.Color&)", void(CanvasRenderer*, Color&));
KAVRIN_EXTERN(GetColor_Injected, "ZolvaEngine.CanvasRenderer::GetColor_Injected(ZolvaEngine.Color&)", void(CanvasRenderer*, Color&));
KAVRIN_EXTERN(EnableRectClipping_Injected, "ZolvaEngine.CanvasRenderer::EnableRectClipping_Injected(ZolvaEngine.Rect&)",
              void(CanvasRenderer*, Rect&));
KAVRIN_EXTERN(CanvasRenderer_DisableRectClipping, "ZolvaEngine.CanvasRenderer::DisableRectClipping()", void(CanvasRenderer*));
// The script side has two SetMaterial overloads. This one, taking a slot index, gets a distinct
// C++ name so that the material-and-texture overload below can keep the plain one.
KAVRIN_EXTERN(CanvasRenderer_SetMaterialAt, "ZolvaEngine.CanvasRenderer::SetMaterial(ZolvaEngine.Material,System.Int32)",
              void(CanvasRenderer*, Material*, int32_t));
KAVRIN_EXTERN(CanvasRenderer_SetPopMaterial, "ZolvaEngine.CanvasRenderer::SetPopMaterial(ZolvaEngine.Material,System.Int32)",
              void(CanvasRenderer*, Material*, int32_t));
KAVRIN_EXTERN(CanvasRenderer_SetTexture, "ZolvaEngine.CanvasRenderer::SetTexture(ZolvaEngine.Texture)", void(CanvasRenderer*, Texture*));
KAVRIN_EXTERN(CanvasRenderer_SetAlphaTexture, "ZolvaEngine.CanvasRenderer::SetAlphaTexture(ZolvaEngine.Texture)",
              void(CanvasRenderer*, Texture*));
// The mesh is passed as a base Object pointer, although the native signature names Mesh.
KAVRIN_EXTERN(CanvasRenderer_SetMesh, "ZolvaEngine.CanvasRenderer::SetMesh(ZolvaEngine.Mesh)", void(CanvasRenderer*, Object*));
KAVRIN_EXTERN(CanvasRenderer_Clear, "ZolvaEngine.CanvasRenderer::Clear()", void(CanvasRenderer*));
// Order: vertices, positions, colours, uv0 to uv3, normals, tangents. This differs from the field
// order in UIVertex, where normal and tangent follow position. As the parameters all share one
// type, the compiler cannot catch two swapped lists.
KAVRIN_EXTERN(CanvasRenderer_SplitUIVertexStreamsInternal,
              "ZolvaEngine.CanvasRenderer::SplitUIVertexStreamsInternal(System.Object,System.Object,System.Object,System.Object,System."
              "Object,System.Object,System.Object,System.Object,System.Object)",
              void(List*, List*, List*, List*, List*, List*, List*, List*, List*));
// Indices have their own native, which takes the vertex list again as its first argument.
KAVRIN_EXTERN(CanvasRenderer_SplitIndicesStreamsInternal,
              "ZolvaEngine.CanvasRenderer::SplitIndicesStreamsInternal(System.Object,System.Object)", void(List*, List*));
// Takes the same nine lists in the same order as the split, with the index list as a tenth.
KAVRIN_EXTERN(CanvasRenderer_CreateUIVertexStreamInternal,
              "ZolvaEngine.CanvasRenderer::CreateUIVertexStreamInternal(System.Object,System.Object,System.Object,System.Object,System."
              "Object,System.Object,System.Object,System.Object,System.Object,System.Object)",
              void(List*, List*, List*, List*, List*, List*, List*, List*, List*, List*));

// Adapts the native's output parameter to a normal return value.
Color CanvasRenderer_GetColor(CanvasRenderer* self)
{
    // Zero-initialised, so the result is defined even for a component the native leaves unwritten.
    Color color{};
    GetColor_Injected(self, color);
    return color;
}
// The by-value parameter is this call's own copy, so the native gets a reference to that copy and
// not to the caller's colour.
void CanvasRenderer_SetColor(CanvasRenderer* self, Color color) { SetColor_Injected(self, color); }
// The property accessors delegate to the GetColor and SetColor methods, so both forms share one
// path to the native.
Color CanvasRenderer_get_color(CanvasRenderer* self) { return CanvasRenderer_GetColor(self); }
void CanvasRenderer_set_color(CanvasRenderer* self, Color value) { CanvasRenderer_SetColor(self, value); }
// The reference handed to the native points at this function's parameter and is valid only until
// the call returns.
void CanvasRenderer_EnableRectClipping(CanvasRenderer* self, Rect rect) { EnableRectClipping_Injected(self, rect); }

// One material with its texture: at least one slot, material 0 replaced, other slots kept.
void CanvasRenderer_SetMaterial(CanvasRenderer* self, Material* material, Texture* texture)
{
    // Reads the current slot count first, so that slots already in use are not dropped.
    const int32_t count = CanvasRenderer_get_materialCount(self);
    // Raises the count to at least one: 0 becomes 1, while 3 stays 3. This must come before the
    // next call, which writes slot 0 and needs that slot to exist.
    CanvasRenderer_set_materialCount(self, count > 1 ? count : 1);
    // Only index 0 is written. With three slots, the materials at 1 and 2 are left as they were.
    CanvasRenderer_SetMaterialAt(self, material, 0);
    // The texture is set on the renderer as a whole; the call carries no slot index.
    CanvasRenderer_SetTexture(self, texture);
}

// The public members take lists of the stream element types; the natives take them as objects
// and check each list's element class themselves.
using VertexList = kavrin::List<UIVertex>;
using Vector3List = kavrin::List<Vector3>;
using Vector4List = kavrin::List<Vector4>;
using Vector2List = kavrin::List<Vector2>;
using Color32List = kavrin::List<Color32>;
using IndexList = kavrin::List<int32_t>;
// Reinterprets the pointer without converting or checking anything, so null stays null and a list
// of the wrong element type would compile here. Element checking is left to the natives.
template<class L>
List* AsObject(L* list) { return reinterpret_cast<List*>(list); }

// Breaks whole vertices into one list per attribute, plus indices. It needs two native calls,
// because the attribute split has no index parameter.
void CanvasRenderer_SplitUIVertexStreams(VertexList* verts, Vector3List* positions, Color32List* colors, Vector2List* uv0S, Vector2List* uv1S,
                                         Vector2List* uv2S, Vector2List* uv3S, Vector3List* normals, Vector4List* tangents, IndexList* indices)
{
    CanvasRenderer_SplitUIVertexStreamsInternal(AsObject(verts), AsObject(positions), AsObject(colors), AsObject(uv0S), AsObject(uv1S), AsObject(uv2S),
                                                AsObject(uv3S), AsObject(normals), AsObject(tangents));
    // Passes the same vertex list again, so verts must still hold the source vertices after the
    // first call.
    CanvasRenderer_SplitIndicesStreamsInternal(AsObject(verts), AsObject(indices));
}
// The opposite direction to the split: attribute lists and indices are combined into verts. The
// parameter order matches the split's, although here verts is the destination.
void CanvasRenderer_CreateUIVertexStream(VertexList* verts, Vector3List* positions, Color32List* colors, Vector2List* uv0S, Vector2List* uv1S,
                                         Vector2List* uv2S, Vector2List* uv3S, Vector3List* normals, Vector4List* tangents, IndexList* indices)
{
    // A single native call covers vertices and indices together, unlike the two calls of the
    // split.
    CanvasRenderer_CreateUIVertexStreamInternal(AsObject(verts), AsObject(positions), AsObject(colors), AsObject(uv0S), AsObject(uv1S), AsObject(uv2S),
                                                AsObject(uv3S), AsObject(normals), AsObject(tangents), AsObject(indices));
}
// Makes the same native call as the first half of SplitUIVertexStreams, with the same argument
// order, and leaves indices out. Despite its name, data goes from verts to the attribute lists, so
// a change to that native affects both functions.
void CanvasRenderer_AddUIVertexStream(VertexList* verts, Vector3List* positions, Color32List* colors, Vector2List* uv0S, Vector2List* uv1S,
                                      Vector2List* uv2S, Vector2List* uv3S, Vector3List* normals, Vector4List* tangents)
{
    CanvasRenderer_SplitUIVertexStreamsInternal(AsObject(verts), AsObject(positions), AsObject(colors), AsObject(uv0S), AsObject(uv1S), AsObject(uv2S),
                                                AsObject(uv3S), AsObject(normals), AsObject(tangents));
}
}
}

using namespace ZolvaEngine;

// Both SetMaterial overloads are registered under one script name and told apart by their second
// parameter, index or texture. The internal stream natives are registered as private next to their
// typed public wrappers.
KAVRIN_BEGIN_CLASS(ZolvaEngine_CanvasRenderer, CanvasRenderer, kUIModuleAssembly,
                   "public sealed class ZolvaEngine.CanvasRenderer : ZolvaEngine.Component")
    KAVRIN_METHOD(CanvasRenderer_set_hasPopInstruction, "public set_hasPopInstruction(value)")
    KAVRIN_METHOD(CanvasRenderer_get_materialCount, "public get_materialCount()")
    KAVRIN_METHOD(CanvasRenderer_set_materialCount, "public set_materialCount(value)")
    KAVRIN_METHOD(CanvasRenderer_set_popMaterialCount, "public set_popMaterialCount(value)")
    KAVRIN_METHOD(CanvasRenderer_get_absoluteDepth, "public get_absoluteDepth()")
    KAVRIN_METHOD(CanvasRenderer_get_hasMoved, "public get_hasMoved()")
    KAVRIN_METHOD(CanvasRenderer_get_cull, "public get_cull()")
    KAVRIN_METHOD(CanvasRenderer_set_cull, "public set_cull(value)")
    KAVRIN_METHOD(CanvasRenderer_get_color, "public get_color()")
    KAVRIN_METHOD(CanvasRenderer_set_color, "public set_color(value)")
    KAVRIN_METHOD(CanvasRenderer_SetColor, "public SetColor(color)")
    KAVRIN_METHOD(CanvasRenderer_GetColor, "public GetColor()")
    KAVRIN_METHOD(CanvasRenderer_EnableRectClipping, "public EnableRectClipping(rect)")
    KAVRIN_METHOD(CanvasRenderer_DisableRectClipping, "public DisableRectClipping()")
    KAVRIN_METHOD(CanvasRenderer_SetMaterialAt, "public SetMaterial(material, index)")
    KAVRIN_METHOD(CanvasRenderer_SetMaterial, "public SetMaterial(material, texture)")
    KAVRIN_METHOD(CanvasRenderer_SetPopMaterial, "public SetPopMaterial(material, index)")
    KAVRIN_METHOD(CanvasRenderer_SetTexture, "public SetTexture(texture)")
    KAVRIN_METHOD(CanvasRenderer_SetAlphaTexture, "public SetAlphaTexture(texture)")
    KAVRIN_METHOD(CanvasRenderer_SetMesh, "public SetMesh(mesh)")
    KAVRIN_METHOD(CanvasRenderer_Clear, "public Clear()")
    KAVRIN_METHOD(CanvasRenderer_SplitUIVertexStreams,
                  "public static SplitUIVertexStreams(verts, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents, indices)")
    KAVRIN_METHOD(CanvasRenderer_CreateUIVertexStream,
                  "public static CreateUIVertexStream(verts, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents, indices)")
    KAVRIN_METHOD(CanvasRenderer_AddUIVertexStream,
                  "public static AddUIVertexStream(verts, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents)")
    KAVRIN_METHOD(CanvasRenderer_SplitUIVertexStreamsInternal,
                  "private static SplitUIVertexStreamsInternal(verts, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents)")
    KAVRIN_METHOD(CanvasRenderer_SplitIndicesStreamsInternal, "private static SplitIndicesStreamsInternal(verts, indices)")
    KAVRIN_METHOD(CanvasRenderer_CreateUIVertexStreamInternal,
                  "private static CreateUIVertexStreamInternal(verts, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents, indices)")
KAVRIN_END_CLASS()

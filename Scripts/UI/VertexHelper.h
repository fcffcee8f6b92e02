#pragma once

// The vertex helper, the geometry stream a graphic builds its mesh in: eight parallel vertex
// channel lists plus the triangle indices, taken from the list pools; vertices and triangles are
// appended, read and overwritten, converted to and from flat vertex-record lists (by the canvas
// renderer's stream natives) and copied into an engine mesh.
//
// Also here: the list pools of the value-type lists geometry code borrows (ListPool<Vector3>,
// <Color32>, <Vector2>, <Vector4>, <int>, <UIVertex>). `ValueListPool_Get<T>()` hands out an empty list,
// `ValueListPool_Release(list)` empties it (keeping its storage) and gives it back.

#include "Platform/Kavrin/KavrinList.h"
#include "Scripts/Engine/CoreModule/Mesh.h"
#include "Scripts/Engine/TextRenderingModule/TextRenderingModule.h"
#include "Scripts/UI/UI.h"

namespace ZolvaEngine
{
namespace UI
{
using Vector3List = kavrin::List<Vector3>;
using Color32List = kavrin::List<Color32>;
using Vector2List = kavrin::List<Vector2>;
using Vector4List = kavrin::List<Vector4>;
using IndexList = kavrin::List<int32_t>;
using UIVertexList = kavrin::List<UIVertex>;

// Defined for Vector3, Color32, Vector2, Vector4, int32_t and UIVertex.
template <class T>
kavrin::List<T>* ValueListPool_Get();
template <class T>
void ValueListPool_Release(kavrin::List<T>* list);
template <class T>
ObjectPool* ValueListPool_Pool();

struct VertexHelper
{
    kavrin::Object header;
    Vector3List* m_Positions;
    Color32List* m_Colors;
    Vector2List* m_Uv0S;
    Vector2List* m_Uv1S;
    Vector2List* m_Uv2S;
    Vector2List* m_Uv3S;
    Vector3List* m_Normals;
    Vector4List* m_Tangents;
    IndexList* m_Indices;
};

// More vertices than this cannot be put into one mesh.
inline constexpr int32_t kVertexHelperMaxVertices = 64999;

VertexHelper* VertexHelper_New();
VertexHelper* VertexHelper_NewFromMesh(Mesh* m);
void VertexHelper_Dispose(VertexHelper* self);
void VertexHelper_Clear(VertexHelper* self);
int32_t VertexHelper_get_currentVertCount(VertexHelper* self);
int32_t VertexHelper_get_currentIndexCount(VertexHelper* self);
void VertexHelper_PopulateUIVertex(VertexHelper* self, UIVertex& vertex, int32_t i);
void VertexHelper_SetUIVertex(VertexHelper* self, UIVertex vertex, int32_t i);
void VertexHelper_FillMesh(VertexHelper* self, Mesh* mesh);
void VertexHelper_AddVert(VertexHelper* self, Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1, Vector3 normal, Vector4 tangent);
void VertexHelper_AddVert(VertexHelper* self, Vector3 position, Color32 color, Vector2 uv0);
void VertexHelper_AddVert(VertexHelper* self, UIVertex v);
void VertexHelper_AddTriangle(VertexHelper* self, int32_t idx0, int32_t idx1, int32_t idx2);
void VertexHelper_AddUIVertexQuad(VertexHelper* self, kavrin::ArrayOf<UIVertex>* verts);
void VertexHelper_AddUIVertexStream(VertexHelper* self, UIVertexList* verts, IndexList* indices);
void VertexHelper_AddUIVertexTriangleStream(VertexHelper* self, UIVertexList* verts);
void VertexHelper_GetUIVertexStream(VertexHelper* self, UIVertexList* stream);
}
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_VertexHelper);
KAVRIN_DECLARE_CLASS(List_UIVertex);
KAVRIN_DECLARE_CLASS(List_MeshVector3);
KAVRIN_DECLARE_CLASS(List_MeshVector2);
KAVRIN_DECLARE_CLASS(List_MeshVector4);
KAVRIN_DECLARE_CLASS(List_MeshColor32);
KAVRIN_DECLARE_CLASS(List_MeshInt32);

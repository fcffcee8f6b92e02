#pragma once

// ZolvaEngine.Mesh and its two components, ZolvaEngine.MeshFilter and ZolvaEngine.MeshRenderer,
// and ZolvaEngine.NoAllocHelpers. Mesh data lives in the native mesh: the script side picks the
// channel, element format and dimension of each typed accessor, and turns accesses the mesh does
// not allow into logged errors and empty results.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace kavrin
{
template <class T>
struct List;
}

namespace ZolvaEngine
{
struct Mesh { Object base; };
// Qualified: a file of the same batch may have a file-local helper named Component.
struct MeshFilter { ::ZolvaEngine::Component base; };
struct MeshRenderer { Renderer base; };

// The vertex channel numbers the mesh bindings take.
enum class InternalShaderChannel : int32_t
{
    Vertex = 0,
    Normal = 1,
    Tangent = 2,
    Color = 3,
    TexCoord0 = 4,
    TexCoord1 = 5,
    TexCoord2 = 6,
    TexCoord3 = 7,
    TexCoord4 = 8,
    TexCoord5 = 9,
    TexCoord6 = 10,
    TexCoord7 = 11,
};

// 0: 32-bit float components; 2: packed 8-bit colour, one 4-byte element (dimension 1).
enum class InternalVertexChannelType : int32_t
{
    Float = 0,
    Color = 2,
};

enum class MeshTopology : int32_t
{
    Triangles = 0,
};

// Members other script classes call.
Mesh* Mesh_New();
bool Mesh_get_canAccess(Mesh* self);
int32_t Mesh_get_vertexCount(Mesh* self);
int32_t Mesh_get_subMeshCount(Mesh* self);
kavrin::ArrayOf<Vector3>* Mesh_get_vertices(Mesh* self);
void Mesh_set_vertices(Mesh* self, kavrin::ArrayOf<Vector3>* value);
kavrin::ArrayOf<int32_t>* Mesh_get_triangles(Mesh* self);
void Mesh_SetTriangles(Mesh* self, kavrin::List<int32_t>* triangles, int32_t submesh);

// The generic routines, for the class of T (the element class of the array or list).
int32_t Mesh_DefaultDimensionForChannel(InternalShaderChannel channel);
InternalShaderChannel Mesh_GetUVChannel(int32_t uvIndex);
kavrin::Array* Mesh_GetAllocArrayFromChannelOf(Mesh* self, InternalShaderChannel channel, InternalVertexChannelType format, int32_t dim,
                                               kavrin::Class* t);
kavrin::Array* Mesh_GetAllocArrayFromChannelDefaultOf(Mesh* self, InternalShaderChannel channel, kavrin::Class* t);
void Mesh_SetSizedArrayForChannel(Mesh* self, InternalShaderChannel channel, InternalVertexChannelType format, int32_t dim,
                                  kavrin::Array* values, int32_t valuesCount);
void Mesh_SetArrayForChannelOf(Mesh* self, InternalShaderChannel channel, InternalVertexChannelType format, int32_t dim, kavrin::Array* values);
void Mesh_SetListForChannelOf(Mesh* self, InternalShaderChannel channel, InternalVertexChannelType format, int32_t dim, kavrin::Object* values);
void Mesh_SetUvsImplOf(Mesh* self, int32_t uvIndex, int32_t dim, kavrin::Object* uvs);
bool Mesh_CheckCanAccessSubmesh(Mesh* self, int32_t submesh, bool errorAboutTriangles);

Mesh* MeshFilter_get_sharedMesh(MeshFilter* self);
void MeshFilter_set_sharedMesh(MeshFilter* self, Mesh* value);
Mesh* MeshRenderer_get_additionalVertexStreams(MeshRenderer* self);
void MeshRenderer_set_additionalVertexStreams(MeshRenderer* self, Mesh* value);

// NoAllocHelpers: a list's own storage array (null for a null list) and null-safe lengths.
kavrin::Array* NoAllocHelpers_ExtractArrayFromList(kavrin::Object* list);
int32_t NoAllocHelpers_SafeLength(kavrin::Array* values);
int32_t NoAllocHelpers_SafeLengthOfList(kavrin::Object* values);
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_Mesh);
KAVRIN_DECLARE_CLASS(ZolvaEngine_MeshFilter);
KAVRIN_DECLARE_CLASS(ZolvaEngine_MeshRenderer);
KAVRIN_DECLARE_CLASS(ZolvaEngine_NoAllocHelpers);

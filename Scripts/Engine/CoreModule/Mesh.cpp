// ZolvaEngine.Mesh: typed vertex channels as arrays and lists, index buffers per submesh, bounds,
// clearing and recalculation, each reaching the native mesh through its bindings. A mesh that
// scripts may not read or write answers with a logged error and an empty array (reads) or no
// change (writes), never an exception; out-of-range submeshes are logged the same way. Bad channel
// numbers and UV set indices given to the routines that map them raise argument errors.

#include "Scripts/Engine/CoreModule/Mesh.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/Debug.h"

#include <string>

namespace ZolvaEngine
{
namespace
{
using kavrin::Array;
// Shorthand for the typed array; the bindings below mix it with the untyped Array, whose element
// type has to be established by the caller.
template <class T>
using ArrayOf = kavrin::ArrayOf<T>;

// The bindings for instance methods take the mesh as an extra first argument that the signature
// text does not list. Internal_Create is static, so its text names the mesh itself.
KAVRIN_EXTERN(Mesh_Internal_Create, "ZolvaEngine.Mesh::Internal_Create(ZolvaEngine.Mesh)", void(Mesh*));
KAVRIN_EXTERN(Mesh_GetTrianglesImpl, "ZolvaEngine.Mesh::GetTrianglesImpl(System.Int32,System.Boolean)", ArrayOf<int32_t>*(Mesh*, int32_t, bool));
KAVRIN_EXTERN(Mesh_GetIndicesImpl, "ZolvaEngine.Mesh::GetIndicesImpl(System.Int32,System.Boolean)", ArrayOf<int32_t>*(Mesh*, int32_t, bool));
// The count is passed beside the array because the array may be a list's storage, which can be
// longer than the part in use.
KAVRIN_EXTERN(Mesh_SetIndicesImpl,
              "ZolvaEngine.Mesh::SetIndicesImpl(System.Int32,ZolvaEngine.MeshTopology,System.Array,System.Int32,System.Boolean,System.Int32)",
              bool(Mesh*, int32_t, MeshTopology, Array*, int32_t, bool, int32_t));
KAVRIN_EXTERN(Mesh_PrintErrorCantAccessChannel, "ZolvaEngine.Mesh::PrintErrorCantAccessChannel(ZolvaEngine.Mesh/InternalShaderChannel)",
              void(Mesh*, InternalShaderChannel));
KAVRIN_EXTERN(Mesh_HasChannel, "ZolvaEngine.Mesh::HasChannel(ZolvaEngine.Mesh/InternalShaderChannel)", bool(Mesh*, InternalShaderChannel));
KAVRIN_EXTERN(Mesh_SetArrayForChannelImpl,
              "ZolvaEngine.Mesh::SetArrayForChannelImpl(ZolvaEngine.Mesh/InternalShaderChannel,ZolvaEngine.Mesh/InternalVertexChannelType,"
              "System.Int32,System.Array,System.Int32)",
              void(Mesh*, InternalShaderChannel, InternalVertexChannelType, int32_t, Array*, int32_t));
// Returns an untyped array; Mesh_GetAllocArrayFromChannelOf checks its class before it goes out as
// a typed one.
KAVRIN_EXTERN(Mesh_GetAllocArrayFromChannelImpl,
              "ZolvaEngine.Mesh::GetAllocArrayFromChannelImpl(ZolvaEngine.Mesh/InternalShaderChannel,ZolvaEngine.Mesh/InternalVertexChannelType,"
              "System.Int32)",
              Array*(Mesh*, InternalShaderChannel, InternalVertexChannelType, int32_t));
// The bindings with a _Native suffix are wrapped further down by functions without it, which are
// visible outside this unnamed namespace.
KAVRIN_EXTERN(Mesh_get_canAccess_Native, "ZolvaEngine.Mesh::get_canAccess()", bool(Mesh*));
KAVRIN_EXTERN(Mesh_get_vertexCount_Native, "ZolvaEngine.Mesh::get_vertexCount()", int32_t(Mesh*));
KAVRIN_EXTERN(Mesh_get_subMeshCount_Native, "ZolvaEngine.Mesh::get_subMeshCount()", int32_t(Mesh*));
KAVRIN_EXTERN(Mesh_set_bounds_Injected, "ZolvaEngine.Mesh::set_bounds_Injected(ZolvaEngine.Bounds&)", void(Mesh*, Bounds&));
KAVRIN_EXTERN(Mesh_ClearImpl, "ZolvaEngine.Mesh::ClearImpl(System.Boolean)", void(Mesh*, bool));
KAVRIN_EXTERN(Mesh_RecalculateBoundsImpl, "ZolvaEngine.Mesh::RecalculateBoundsImpl()", void(Mesh*));
KAVRIN_EXTERN(Mesh_RecalculateNormalsImpl, "ZolvaEngine.Mesh::RecalculateNormalsImpl()", void(Mesh*));

// The first two texts are picked by the errorAboutTriangles flag in Mesh_CheckCanAccessSubmesh, so
// that the log names the kind of access the script asked for.
constexpr const char kMeshTrianglesOutOfBounds[] = "Failed getting triangles. Submesh index is out of bounds.";
constexpr const char kMeshIndicesOutOfBounds[] = "Failed getting indices. Submesh index is out of bounds.";
constexpr const char kMeshInvalidUVIndex[] = "The uv index is invalid. Must be in the range 0 to 7.";

// Turns the mesh's managed name into a std::string for log texts. A null name becomes empty text,
// so an error about a nameless mesh can still be written.
std::string MeshNameText(Mesh* mesh)
{
    kavrin::String* name = Object_get_name(&mesh->base);
    if (name == nullptr)
        return std::string();
    size_t length = 0;
    // The returned buffer belongs to this function. It is copied with its explicit length first
    // and then released with kavrin_free; freeing it earlier would leave the copy reading released
    // memory.
    char* text = kavrin_string_to_utf8(name, &length);
    std::string result(text, length);
    kavrin_free(text);
    return result;
}

// Makes a new zero-length array for refused reads, so that a script can loop over the answer
// without a null test.
ArrayOf<int32_t>* MeshEmptyIndexArray() { return reinterpret_cast<ArrayOf<int32_t>*>(kavrin_array_new(System_Int32, 0)); }

// Hands the managed object to the native creator. Mesh_New calls this right after allocating.
void Mesh_ctor(Mesh* self) { Mesh_Internal_Create(self); }

// Logs that the mesh's indices may not be read or written from scripts.
void Mesh_PrintErrorCantAccessIndices(Mesh* self)
{
    const std::string text = "Not allowed to access triangles/indices on mesh '" + MeshNameText(self) +
                             "' (isReadable is false; Read/Write must be enabled in import settings)";
    // text is a named local, so the characters stay alive for the whole call. The mesh goes along
    // as the log's context object.
    Debug_LogText(LogType::Error, text.c_str(), &self->base);
}

// This and the next function run the same test; the flag changes nothing but the wording of an
// out-of-range error.
bool Mesh_CheckCanAccessSubmeshTriangles(Mesh* self, int32_t submesh) { return Mesh_CheckCanAccessSubmesh(self, submesh, true); }
bool Mesh_CheckCanAccessSubmeshIndices(Mesh* self, int32_t submesh) { return Mesh_CheckCanAccessSubmesh(self, submesh, false); }

ArrayOf<int32_t>* Mesh_GetIndicesApplied(Mesh* self, int32_t submesh, bool applyBaseVertex)
{
    // The native is reached after both the access test and the range test have passed. On failure
    // the check has already logged, so an empty array is all that is left to return.
    return Mesh_CheckCanAccessSubmeshIndices(self, submesh) ? Mesh_GetIndicesImpl(self, submesh, applyBaseVertex) : MeshEmptyIndexArray();
}
// The short form asks for the base vertex to be applied.
ArrayOf<int32_t>* Mesh_GetIndices(Mesh* self, int32_t submesh) { return Mesh_GetIndicesApplied(self, submesh, true); }

// Triangles are indices with topology 0.
void Mesh_SetTrianglesImpl(Mesh* self, int32_t submesh, Array* triangles, int32_t arraySize, bool calculateBounds, int32_t baseVertex)
{
    // Fixes the topology and reorders the arguments for the general index setter. The native's
    // bool result is not passed on.
    Mesh_SetIndicesImpl(self, submesh, MeshTopology::Triangles, triangles, arraySize, calculateBounds, baseVertex);
}

// The submesh must already exist: a mesh with one submesh accepts index 0 here and logs an error
// for 1. When the check fails, the mesh keeps its old triangles.
void Mesh_SetTrianglesFull(Mesh* self, kavrin::List<int32_t>* triangles, int32_t submesh, bool calculateBounds, int32_t baseVertex)
{
    if (!Mesh_CheckCanAccessSubmeshTriangles(self, submesh))
        return;
    // The list helpers work on any element type and take a plain object, hence the cast.
    kavrin::Object* list = reinterpret_cast<kavrin::Object*>(triangles);
    // Passes the list's storage with its count. A list that holds 6 indices in room for 8 must
    // send 6, or the two spare slots would be taken for indices.
    Mesh_SetTrianglesImpl(self, submesh, NoAllocHelpers_ExtractArrayFromList(list), NoAllocHelpers_SafeLengthOfList(list), calculateBounds,
                          baseVertex);
}

// The true is keepVertexLayout, so this form of Clear asks for the layout to stay.
void Mesh_Clear(Mesh* self) { Mesh_ClearImpl(self, true); }

// The access test comes first, so a mesh that scripts may not touch gets a logged error in place
// of the native call.
void Mesh_RecalculateBounds(Mesh* self)
{
    if (Mesh_get_canAccess(self))
        Mesh_RecalculateBoundsImpl(self);
    else
        Debug_LogText(LogType::Error, ("Not allowed to call RecalculateBounds() on mesh '" + MeshNameText(self) + "'").c_str(), &self->base);
}

// Follows the same pattern as RecalculateBounds, with its own name in the log text.
void Mesh_RecalculateNormals(Mesh* self)
{
    if (Mesh_get_canAccess(self))
        Mesh_RecalculateNormalsImpl(self);
    else
        Debug_LogText(LogType::Error, ("Not allowed to call RecalculateNormals() on mesh '" + MeshNameText(self) + "'").c_str(), &self->base);
}

// value is a by-value copy, which gives the native something to refer to without exposing the
// caller's Bounds. Unlike the recalculation calls, it makes no access test here.
void Mesh_set_bounds(Mesh* self, Bounds value) { Mesh_set_bounds_Injected(self, value); }

// ---- typed channel accessors ----

template <class T>
ArrayOf<T>* MeshReadChannel(Mesh* self, InternalShaderChannel channel, kavrin::Class* t)
{
    // T and t must name the same element type. The class check further down is made against t
    // alone, and this cast to T is unchecked, so a mismatch would make callers read the elements
    // with the wrong layout.
    return reinterpret_cast<ArrayOf<T>*>(Mesh_GetAllocArrayFromChannelDefaultOf(self, channel, t));
}

// The default dimension of the normal channel is 3, which fits Vector3.
ArrayOf<Vector3>* Mesh_get_normals(Mesh* self) { return MeshReadChannel<Vector3>(self, InternalShaderChannel::Normal, ZolvaEngine_Vector3); }
// Tangents have a default dimension of 4, hence Vector4.
ArrayOf<Vector4>* Mesh_get_tangents(Mesh* self) { return MeshReadChannel<Vector4>(self, InternalShaderChannel::Tangent, ZolvaEngine_Vector4); }
void Mesh_set_tangents(Mesh* self, ArrayOf<Vector4>* value)
{
    // Writes floats with the channel's default of 4 per vertex, matching the Vector4 elements that
    // the getter returns.
    Mesh_SetArrayForChannelOf(self, InternalShaderChannel::Tangent, InternalVertexChannelType::Float,
                              Mesh_DefaultDimensionForChannel(InternalShaderChannel::Tangent), value);
}
// Script names count from one and channels from zero: uv is TexCoord0, uv2 is TexCoord1, and so on
// up to uv4 on TexCoord3. The default of 2 components fits Vector2.
ArrayOf<Vector2>* Mesh_get_uv(Mesh* self) { return MeshReadChannel<Vector2>(self, InternalShaderChannel::TexCoord0, ZolvaEngine_Vector2); }
ArrayOf<Vector2>* Mesh_get_uv2(Mesh* self) { return MeshReadChannel<Vector2>(self, InternalShaderChannel::TexCoord1, ZolvaEngine_Vector2); }
ArrayOf<Vector2>* Mesh_get_uv3(Mesh* self) { return MeshReadChannel<Vector2>(self, InternalShaderChannel::TexCoord2, ZolvaEngine_Vector2); }
ArrayOf<Vector2>* Mesh_get_uv4(Mesh* self) { return MeshReadChannel<Vector2>(self, InternalShaderChannel::TexCoord3, ZolvaEngine_Vector2); }
void Mesh_set_uv(Mesh* self, ArrayOf<Vector2>* value)
{
    Mesh_SetArrayForChannelOf(self, InternalShaderChannel::TexCoord0, InternalVertexChannelType::Float,
                              Mesh_DefaultDimensionForChannel(InternalShaderChannel::TexCoord0), value);
}
ArrayOf<Color32>* Mesh_get_colors32(Mesh* self)
{
    // Asks for the Color format with dimension 1, one packed Color32 per vertex. The default
    // reader would ask for 4 floats per vertex, which is a different layout, so it is bypassed.
    return reinterpret_cast<ArrayOf<Color32>*>(
        Mesh_GetAllocArrayFromChannelOf(self, InternalShaderChannel::Color, InternalVertexChannelType::Color, 1, ZolvaEngine_Color32));
}
void Mesh_set_colors32(Mesh* self, ArrayOf<Color32>* value)
{
    // Must use the same format and dimension as the getter above, or colours would not survive
    // being written and read back.
    Mesh_SetArrayForChannelOf(self, InternalShaderChannel::Color, InternalVertexChannelType::Color, 1, value);
}

// Writes a list as floats with the channel's default dimension. The list arrives without its
// element type, so the caller must pick one that fits: Vector3 for 3, Vector4 for 4.
void Mesh_SetListDefault(Mesh* self, InternalShaderChannel channel, kavrin::Object* list)
{
    Mesh_SetListForChannelOf(self, channel, InternalVertexChannelType::Float, Mesh_DefaultDimensionForChannel(channel), list);
}
void Mesh_SetVertices(Mesh* self, kavrin::List<Vector3>* inVertices)
{
    // Vertex has dimension 3, which suits the Vector3 list.
    Mesh_SetListDefault(self, InternalShaderChannel::Vertex, reinterpret_cast<kavrin::Object*>(inVertices));
}
void Mesh_SetNormals(Mesh* self, kavrin::List<Vector3>* inNormals)
{
    Mesh_SetListDefault(self, InternalShaderChannel::Normal, reinterpret_cast<kavrin::Object*>(inNormals));
}
void Mesh_SetTangents(Mesh* self, kavrin::List<Vector4>* inTangents)
{
    // Tangent has dimension 4, so this list holds Vector4 where the two setters above take
    // Vector3.
    Mesh_SetListDefault(self, InternalShaderChannel::Tangent, reinterpret_cast<kavrin::Object*>(inTangents));
}
void Mesh_SetColors(Mesh* self, kavrin::List<Color32>* inColors)
{
    // Goes round Mesh_SetListDefault for the same reason as colors32: that helper would describe
    // the packed colours as 4 floats each.
    Mesh_SetListForChannelOf(self, InternalShaderChannel::Color, InternalVertexChannelType::Color, 1, reinterpret_cast<kavrin::Object*>(inColors));
}
void Mesh_SetUVs(Mesh* self, int32_t channel, kavrin::List<Vector2>* uvs)
{
    // channel is the number of a UV set, not an InternalShaderChannel: 1 means TexCoord1, whose
    // channel value is 5. The 2 is the component count of Vector2.
    Mesh_SetUvsImplOf(self, channel, 2, reinterpret_cast<kavrin::Object*>(uvs));
}
}

// Creates a mesh from native code in the two steps a script's new would take: allocate the object,
// then run its constructor. Skipping the second would leave out Mesh_Internal_Create.
Mesh* Mesh_New()
{
    auto* mesh = reinterpret_cast<Mesh*>(kavrin_object_new(ZolvaEngine_Mesh));
    Mesh_ctor(mesh);
    return mesh;
}

// The reading, writing and recalculating routines ask this before they touch mesh data.
bool Mesh_get_canAccess(Mesh* self) { return Mesh_get_canAccess_Native(self); }
int32_t Mesh_get_vertexCount(Mesh* self) { return Mesh_get_vertexCount_Native(self); }
// Supplies the upper limit for the range test in Mesh_CheckCanAccessSubmesh.
int32_t Mesh_get_subMeshCount(Mesh* self) { return Mesh_get_subMeshCount_Native(self); }

// Gives the float count per vertex that a channel uses when the caller names none. It works on raw
// enum numbers, so renumbering the enum means changing these tests too.
int32_t Mesh_DefaultDimensionForChannel(InternalShaderChannel channel)
{
    const int32_t value = static_cast<int32_t>(channel);
    // Vertex and Normal: x, y and z.
    if (value == 0 || value == 1)
        return 3;
    // TexCoord0 to TexCoord7, two components each.
    if (value >= 4 && value <= 11)
        return 2;
    // Tangent and Color.
    if (value == 2 || value == 3)
        return 4;
    // Reached by values outside 0 to 11, such as -1 or 12.
    kavrin_raise_argument("Bad vertex channel", "channel");
}

// Maps a UV set number to its channel by adding it to TexCoord0: set 3 gives 4 + 3 = 7, which is
// TexCoord3. This depends on the eight TexCoord values being consecutive.
InternalShaderChannel Mesh_GetUVChannel(int32_t uvIndex)
{
    // The limit of 7 leads to channel 11, the last one; 8 would produce a value that no channel
    // has.
    if (uvIndex < 0 || uvIndex > 7)
        kavrin_raise_argument("Bad UV index", "uvIndex");
    return static_cast<InternalShaderChannel>(static_cast<int32_t>(InternalShaderChannel::TexCoord0) + uvIndex);
}

// Common route for channel reads. The tests run in a fixed order: access first, then whether the
// channel exists, and the native fetch last.
kavrin::Array* Mesh_GetAllocArrayFromChannelOf(Mesh* self, InternalShaderChannel channel, InternalVertexChannelType format, int32_t dim,
                                               kavrin::Class* t)
{
    // An unreadable mesh gets a log entry and an empty array, still of element class t, so the
    // caller's typed view of it stays valid.
    if (!Mesh_get_canAccess(self))
    {
        Mesh_PrintErrorCantAccessChannel(self, channel);
        return kavrin_array_new(t, 0);
    }
    // A channel the mesh does not have is an ordinary case, so the empty array comes back with no
    // error logged.
    if (!Mesh_HasChannel(self, channel))
        return kavrin_array_new(t, 0);
    // The native builds the array with the channel's element class; a dimension without one
    // comes back null and stays null.
    kavrin::Array* values = Mesh_GetAllocArrayFromChannelImpl(self, channel, format, dim);
    if (values == nullptr)
        return nullptr;
    // Checks the result against the one-dimensional array class of t. Callers then reinterpret the
    // pointer as a typed array, and this is the check they lean on.
    return reinterpret_cast<kavrin::Array*>(kavrin_object_castclass(reinterpret_cast<kavrin::Object*>(values), kavrin_array_class_get(t, 1)));
}

kavrin::Array* Mesh_GetAllocArrayFromChannelDefaultOf(Mesh* self, InternalShaderChannel channel, kavrin::Class* t)
{
    // The dimension is worked out before the call, so a bad channel number raises an argument
    // error even on a mesh that scripts may not read.
    return Mesh_GetAllocArrayFromChannelOf(self, channel, InternalVertexChannelType::Float, Mesh_DefaultDimensionForChannel(channel), t);
}

// Array and list writes both end here, which keeps the access test for channel writes in one
// place. valuesCount says how many elements count, since values may be a longer backing array.
void Mesh_SetSizedArrayForChannel(Mesh* self, InternalShaderChannel channel, InternalVertexChannelType format, int32_t dim, kavrin::Array* values,
                                  int32_t valuesCount)
{
    if (Mesh_get_canAccess(self))
        Mesh_SetArrayForChannelImpl(self, channel, format, dim, values, valuesCount);
    else
        Mesh_PrintErrorCantAccessChannel(self, channel);
}

void Mesh_SetArrayForChannelOf(Mesh* self, InternalShaderChannel channel, InternalVertexChannelType format, int32_t dim, kavrin::Array* values)
{
    // For a plain array the whole length is sent, in contrast to the list version below.
    Mesh_SetSizedArrayForChannel(self, channel, format, dim, values, NoAllocHelpers_SafeLength(values));
}

// The list's own storage goes to the native with the list's count: only its elements are used
// and nothing is copied here.
void Mesh_SetListForChannelOf(Mesh* self, InternalShaderChannel channel, InternalVertexChannelType format, int32_t dim, kavrin::Object* values)
{
    // Storage and count are taken before the access test inside the callee, so both helpers run
    // even when the write is then refused.
    Mesh_SetSizedArrayForChannel(self, channel, format, dim, NoAllocHelpers_ExtractArrayFromList(values), NoAllocHelpers_SafeLengthOfList(values));
}

void Mesh_SetUvsImplOf(Mesh* self, int32_t uvIndex, int32_t dim, kavrin::Object* uvs)
{
    // Checked here first so that a bad set index only logs.
    if (uvIndex < 0 || uvIndex > 7)
    {
        // Logged with a null context, so unlike the submesh errors this one is not tied to the
        // mesh. The write is then dropped.
        Debug_LogText(LogType::Error, kMeshInvalidUVIndex, nullptr);
        return;
    }
    // Mesh_GetUVChannel repeats the range test and would raise, but the index has already passed
    // the same limits here.
    Mesh_SetListForChannelOf(self, Mesh_GetUVChannel(uvIndex), InternalVertexChannelType::Float, dim, uvs);
}

// Gate for index work on a single submesh. It returns true when the caller may go on; on false the
// reason is already logged, so callers add no message of their own.
bool Mesh_CheckCanAccessSubmesh(Mesh* self, int32_t submesh, bool errorAboutTriangles)
{
    // Access is tested before the range, so a closed mesh gives the access error whatever submesh
    // was asked for.
    if (!Mesh_get_canAccess(self))
    {
        Mesh_PrintErrorCantAccessIndices(self);
        return false;
    }
    // With 2 submeshes, 0 and 1 pass while -1 and 2 are refused. With none, no index passes.
    if (submesh >= 0 && submesh < Mesh_get_subMeshCount(self))
        return true;
    Debug_LogText(LogType::Error, errorAboutTriangles ? kMeshTrianglesOutOfBounds : kMeshIndicesOutOfBounds, &self->base);
    return false;
}

kavrin::ArrayOf<Vector3>* Mesh_get_vertices(Mesh* self)
{
    // Shares the default reader with normals and tangents, so an unreadable mesh gives an empty
    // array here too.
    return MeshReadChannel<Vector3>(self, InternalShaderChannel::Vertex, ZolvaEngine_Vector3);
}

// Replaces positions from a whole array. A refused write logs an error and leaves the old
// positions in place.
void Mesh_set_vertices(Mesh* self, kavrin::ArrayOf<Vector3>* value)
{
    Mesh_SetArrayForChannelOf(self, InternalShaderChannel::Vertex, InternalVertexChannelType::Float,
                              Mesh_DefaultDimensionForChannel(InternalShaderChannel::Vertex), value);
}

kavrin::ArrayOf<int32_t>* Mesh_get_triangles(Mesh* self)
{
    // The -1 is not a submesh index and would fail the range test in Mesh_CheckCanAccessSubmesh,
    // so access alone is tested here and the native is called directly.
    if (Mesh_get_canAccess(self))
        return Mesh_GetTrianglesImpl(self, -1, true);
    Mesh_PrintErrorCantAccessIndices(self);
    return MeshEmptyIndexArray();
}

// The short form asks for the bounds to be calculated with the new triangles and uses a base
// vertex of 0, so the indices go in without an offset.
void Mesh_SetTriangles(Mesh* self, kavrin::List<int32_t>* triangles, int32_t submesh) { Mesh_SetTrianglesFull(self, triangles, submesh, true, 0); }
}

using namespace ZolvaEngine;

// These numbers are part of the logic: Mesh_DefaultDimensionForChannel compares against them and
// Mesh_GetUVChannel adds to TexCoord0, so they must agree with the C++ enum and keep their order.
KAVRIN_BEGIN_CLASS(ZolvaEngine_Mesh_InternalShaderChannel, InternalShaderChannel, kCoreModuleAssembly,
                   "internal enum ZolvaEngine.Mesh/InternalShaderChannel : int")
    KAVRIN_ENUM_VALUE(Vertex, 0)
    KAVRIN_ENUM_VALUE(Normal, 1)
    KAVRIN_ENUM_VALUE(Tangent, 2)
    KAVRIN_ENUM_VALUE(Color, 3)
    KAVRIN_ENUM_VALUE(TexCoord0, 4)
    KAVRIN_ENUM_VALUE(TexCoord1, 5)
    KAVRIN_ENUM_VALUE(TexCoord2, 6)
    KAVRIN_ENUM_VALUE(TexCoord3, 7)
    KAVRIN_ENUM_VALUE(TexCoord4, 8)
    KAVRIN_ENUM_VALUE(TexCoord5, 9)
    KAVRIN_ENUM_VALUE(TexCoord6, 10)
    KAVRIN_ENUM_VALUE(TexCoord7, 11)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Mesh_InternalVertexChannelType, InternalVertexChannelType, kCoreModuleAssembly,
                   "internal enum ZolvaEngine.Mesh/InternalVertexChannelType : int")
    KAVRIN_ENUM_VALUE(Float, 0)
    KAVRIN_ENUM_VALUE(Color, 2)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_MeshTopology, MeshTopology, kCoreModuleAssembly, "public enum ZolvaEngine.MeshTopology : int")
    KAVRIN_ENUM_VALUE(Triangles, 0)
KAVRIN_END_CLASS()

KAVRIN_LIST_INSTANCE(List_MeshInt32, int32_t, "int", kCoreModuleAssembly)
KAVRIN_LIST_INSTANCE(List_MeshVector2, Vector2, "ZolvaEngine.Vector2", kCoreModuleAssembly)
KAVRIN_LIST_INSTANCE(List_MeshVector3, Vector3, "ZolvaEngine.Vector3", kCoreModuleAssembly)
KAVRIN_LIST_INSTANCE(List_MeshVector4, Vector4, "ZolvaEngine.Vector4", kCoreModuleAssembly)
KAVRIN_LIST_INSTANCE(List_MeshColor32, Color32, "ZolvaEngine.Color32", kCoreModuleAssembly)

KAVRIN_BEGIN_CLASS(ZolvaEngine_Mesh, Mesh, kCoreModuleAssembly, "public sealed class ZolvaEngine.Mesh : ZolvaEngine.Object")
    KAVRIN_METHOD(Mesh_ctor, "public .ctor()")
    KAVRIN_METHOD(Mesh_Internal_Create, "private static Internal_Create(mono)")
    KAVRIN_METHOD(Mesh_GetTrianglesImpl, "private GetTrianglesImpl(submesh, applyBaseVertex)")
    KAVRIN_METHOD(Mesh_GetIndicesImpl, "private GetIndicesImpl(submesh, applyBaseVertex)")
    KAVRIN_METHOD(Mesh_SetIndicesImpl, "private SetIndicesImpl(submesh, topology, indices, arraySize, calculateBounds, baseVertex)")
    KAVRIN_METHOD(Mesh_PrintErrorCantAccessChannel, "private PrintErrorCantAccessChannel(ch)")
    KAVRIN_METHOD(Mesh_HasChannel, "internal HasChannel(ch)")
    KAVRIN_METHOD(Mesh_SetArrayForChannelImpl, "private SetArrayForChannelImpl(channel, format, dim, values, arraySize)")
    KAVRIN_METHOD(Mesh_GetAllocArrayFromChannelImpl, "private GetAllocArrayFromChannelImpl(channel, format, dim)")
    KAVRIN_METHOD(Mesh_get_canAccess, "internal get_canAccess()")
    KAVRIN_METHOD(Mesh_get_vertexCount, "public get_vertexCount()")
    KAVRIN_METHOD(Mesh_get_subMeshCount, "public get_subMeshCount()")
    KAVRIN_METHOD(Mesh_set_bounds_Injected, "private set_bounds_Injected(ref value)")
    KAVRIN_METHOD(Mesh_set_bounds, "public set_bounds(value)")
    KAVRIN_METHOD(Mesh_ClearImpl, "private ClearImpl(keepVertexLayout)")
    KAVRIN_METHOD(Mesh_Clear, "public Clear()")
    KAVRIN_METHOD(Mesh_RecalculateBoundsImpl, "private RecalculateBoundsImpl()")
    KAVRIN_METHOD(Mesh_RecalculateNormalsImpl, "private RecalculateNormalsImpl()")
    KAVRIN_METHOD(Mesh_RecalculateBounds, "public RecalculateBounds()")
    KAVRIN_METHOD(Mesh_RecalculateNormals, "public RecalculateNormals()")
    KAVRIN_METHOD(Mesh_PrintErrorCantAccessIndices, "private PrintErrorCantAccessIndices()")
    KAVRIN_METHOD(Mesh_DefaultDimensionForChannel, "internal static DefaultDimensionForChannel(channel)")
    KAVRIN_METHOD(Mesh_GetUVChannel, "private static GetUVChannel(uvIndex)")
    KAVRIN_METHOD(Mesh_SetSizedArrayForChannel, "private SetSizedArrayForChannel(channel, format, dim, values, valuesCount)")
    KAVRIN_ABSTRACT("private T[] GetAllocArrayFromChannel<T>(ZolvaEngine.Mesh/InternalShaderChannel channel, "
                    "ZolvaEngine.Mesh/InternalVertexChannelType format, int dim)")
    KAVRIN_ABSTRACT("private T[] GetAllocArrayFromChannel<T>(ZolvaEngine.Mesh/InternalShaderChannel channel)")
    KAVRIN_ABSTRACT("private void SetArrayForChannel<T>(ZolvaEngine.Mesh/InternalShaderChannel channel, "
                    "ZolvaEngine.Mesh/InternalVertexChannelType format, int dim, T[] values)")
    KAVRIN_ABSTRACT("private void SetArrayForChannel<T>(ZolvaEngine.Mesh/InternalShaderChannel channel, T[] values)")
    KAVRIN_ABSTRACT("private void SetListForChannel<T>(ZolvaEngine.Mesh/InternalShaderChannel channel, "
                    "ZolvaEngine.Mesh/InternalVertexChannelType format, int dim, System.Collections.Generic.List<T> values)")
    KAVRIN_ABSTRACT("private void SetListForChannel<T>(ZolvaEngine.Mesh/InternalShaderChannel channel, System.Collections.Generic.List<T> values)")
    KAVRIN_ABSTRACT("private void SetUvsImpl<T>(int uvIndex, int dim, System.Collections.Generic.List<T> uvs)")
    KAVRIN_METHOD(Mesh_get_vertices, "public get_vertices()")
    KAVRIN_METHOD(Mesh_set_vertices, "public set_vertices(value)")
    KAVRIN_METHOD(Mesh_get_normals, "public get_normals()")
    KAVRIN_METHOD(Mesh_get_tangents, "public get_tangents()")
    KAVRIN_METHOD(Mesh_set_tangents, "public set_tangents(value)")
    KAVRIN_METHOD(Mesh_get_uv, "public get_uv()")
    KAVRIN_METHOD(Mesh_get_uv2, "public get_uv2()")
    KAVRIN_METHOD(Mesh_get_uv3, "public get_uv3()")
    KAVRIN_METHOD(Mesh_get_uv4, "public get_uv4()")
    KAVRIN_METHOD(Mesh_set_uv, "public set_uv(value)")
    KAVRIN_METHOD(Mesh_get_colors32, "public get_colors32()")
    KAVRIN_METHOD(Mesh_set_colors32, "public set_colors32(value)")
    KAVRIN_METHOD(Mesh_SetVertices, "public SetVertices(inVertices)")
    KAVRIN_METHOD(Mesh_SetNormals, "public SetNormals(inNormals)")
    KAVRIN_METHOD(Mesh_SetTangents, "public SetTangents(inTangents)")
    KAVRIN_METHOD(Mesh_SetColors, "public SetColors(inColors)")
    KAVRIN_METHOD(Mesh_SetUVs, "public SetUVs(channel, uvs)")
    KAVRIN_METHOD(Mesh_get_triangles, "public get_triangles()")
    KAVRIN_METHOD(Mesh_GetIndices, "public GetIndices(submesh)")
    KAVRIN_METHOD(Mesh_GetIndicesApplied, "public GetIndices(submesh, applyBaseVertex)")
    KAVRIN_METHOD(Mesh_SetTriangles, "public SetTriangles(triangles, submesh)")
    KAVRIN_METHOD(Mesh_SetTrianglesFull, "public SetTriangles(triangles, submesh, calculateBounds, baseVertex)")
    KAVRIN_METHOD(Mesh_SetTrianglesImpl, "private SetTrianglesImpl(submesh, triangles, arraySize, calculateBounds, baseVertex)")
    KAVRIN_METHOD(Mesh_CheckCanAccessSubmesh, "private CheckCanAccessSubmesh(submesh, errorAboutTriangles)")
    KAVRIN_METHOD(Mesh_CheckCanAccessSubmeshTriangles, "private CheckCanAccessSubmeshTriangles(submesh)")
    KAVRIN_METHOD(Mesh_CheckCanAccessSubmeshIndices, "private CheckCanAccessSubmeshIndices(submesh)")
KAVRIN_END_CLASS()

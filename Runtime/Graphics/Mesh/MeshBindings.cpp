// The script natives of ZolvaEngine.Mesh, MeshFilter, MeshRenderer and StaticBatchingHelper.
// Script arrays are read in place for the length of the call; counts the script passes are
// bounded by the arrays' own lengths so no read leaves an array. A null or destroyed mesh (or
// filter, renderer) raises NullReferenceException before anything runs.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/StaticBatchCombine.h"
#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingArrayConversions.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Connects script calls on meshes, filters, renderers and static batching to the native
    // engine. A native resolves its script self to a C++ object, turns script arrays into a raw
    // pointer with a bounded element count, and hands the work to MeshScripting or to the object
    // itself. Results travel back as freshly allocated script arrays, plain values or script
    // wrappers. Mesh arguments other than self go through separate helpers that tolerate null. The
    // static objects at the end pair script method names with these functions, and the size
    // assertions guard the records that are read straight out of script memory.
    Mesh& MeshBindingSelf(ScriptingObjectPtr self) { return *static_cast<Mesh*>(ScriptingEngineSelf(self, *TypeOf<Mesh>())); }
    MeshFilter& MeshFilterBindingSelf(ScriptingObjectPtr self) { return *static_cast<MeshFilter*>(ScriptingEngineSelf(self, *TypeOf<MeshFilter>())); }
    MeshRenderer& MeshRendererBindingSelf(ScriptingObjectPtr self)
    {
        return *static_cast<MeshRenderer*>(ScriptingEngineSelf(self, *TypeOf<MeshRenderer>()));
    }

    // Resolves a mesh passed as an argument, not as self. A null script reference gives a null
    // pointer and no exception, so the caller decides what null means: set_mesh stores no mesh,
    // while InternalCombineIndices raises.
    Mesh* MeshBindingNative(ScriptingObjectPtr mesh)
    {
        return mesh != nullptr ? dynamic_zolva_cast<Mesh>(GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(mesh))) : nullptr;
    }

    // A value-type class of the core module ("Vector3", "Color32"), or the unmarshalling error.
    ScriptingClassPtr MeshBindingValueClass(const char* name)
    {
        CoreScriptingClasses* classes = GetCoreScriptingClasses();
        // The class of the core Object type is used only to find the script image that also holds
        // the value types. A failure at any of these steps leaves a null class and ends in the
        // same exception.
        ScriptingClassPtr objectClass = classes != nullptr ? classes->Class(kCoreObject) : nullptr;
        ScriptingClassPtr klass = objectClass != nullptr ? ScriptingClassFromName(ScriptingClassGetImage(objectClass), "ZolvaEngine", name) : nullptr;
        if (klass == nullptr)
            RaiseArgumentException("Cannot unmarshal. No scripting class type for element!");
        return klass;
    }

    // Script index arrays are signed, the native ones unsigned. The bits are copied unchanged, so
    // values up to 2147483647 read the same on both sides and 0xFFFFFFFF would appear as -1.
    ScriptingArrayPtr MeshBindingIndexArray(const dynamic_array<uint32_t>& indices)
    {
        dynamic_array<int32_t> values(kMemTempAlloc);
        values.resize_uninitialized(indices.size());
        if (!indices.empty())
            std::memcpy(values.data(), indices.data(), indices.size() * sizeof(uint32_t));
        return ScriptingIntArrayFromVector(values);
    }

    // How many elements of elementSize bytes the script array's storage holds (its own elements
    // may be of another size: a Vector2[] handed over for positions).
    uint32_t MeshBindingArrayCapacity(ScriptingArrayPtr array, size_t elementSize)
    {
        const uint32_t length = ScriptingArrayGetLengthOrZero(array);
        // Returning here covers a null or empty array before its class is looked up, and rules out
        // a division by zero below.
        if (length == 0 || elementSize == 0)
            return 0;
        const int own = ScriptingArrayClassGetElementSize(ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(array)));
        // The total byte size is computed in 64 bits and divided rounding down, so a partial last
        // element does not count. A Vector2[9] read as positions holds 9 * 8 / 12 = 6 elements.
        return own > 0 ? (uint32_t)(((uint64_t)length * (uint64_t)own) / elementSize) : 0;
    }

    // Bytes of one element of a channel's script array; 0 for a channel or dimension without one.
    size_t MeshChannelElementSize(int channel, int format, int dimension)
    {
        // Positions and normals are three floats.
        if (channel == 0 || channel == 1)
            return 12;
        if (channel == 2)
            return 16;
        // Colours are the one case decided by format: any nonzero format means four bytes, zero
        // means four floats.
        if (channel == 3)
            return format != 0 ? 4 : 16;
        // Texture coordinates take four bytes per component, so dimension 3 gives 12. A dimension
        // of 1 falls through to 0, which makes the array setter pass no data.
        if (channel >= 4 && channel <= 11 && dimension >= 2 && dimension <= 4)
            return (size_t)dimension * 4;
        return 0;
    }

    // ---- Mesh ----
    // Internal_Create takes no self; every other native, the Impl ones included, checks its self
    // first.

    void Mesh_Internal_Create(ScriptingObjectPtr wrapper)
    {
        // The wrapper exists already but has no native object yet, which is why it cannot go
        // through the self check. The mesh is reset and tied to the wrapper before it is woken.
        Mesh* mesh = CreateObjectFromCode<Mesh>();
        mesh->Reset();
        ConnectScriptingWrapper(wrapper, mesh);
        mesh->AwakeFromLoad(kAwakeFromLoadAfterClone);
    }

    // The success flag of the read is dropped, so after a logged failure the script gets whatever
    // was gathered: an empty array for one bad sub-mesh, or the triangles of the good ones when
    // subMesh is -1.
    ScriptingArrayPtr Mesh_GetTrianglesImpl(ScriptingObjectPtr self, int32_t subMesh, bool applyBaseVertex)
    {
        Mesh& mesh = MeshBindingSelf(self);
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        MeshScripting::GetTriangles(mesh, subMesh, applyBaseVertex, triangles);
        return MeshBindingIndexArray(triangles);
    }

    // Returns the indices in the sub-mesh's own topology, without turning strips or quads into
    // triangles. Unlike the triangle getter, it has no meaning for sub-mesh -1, which logs an
    // error and yields an empty array.
    ScriptingArrayPtr Mesh_GetIndicesImpl(ScriptingObjectPtr self, int32_t subMesh, bool applyBaseVertex)
    {
        Mesh& mesh = MeshBindingSelf(self);
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        MeshScripting::GetIndices(mesh, subMesh, applyBaseVertex, indices);
        return MeshBindingIndexArray(indices);
    }

    bool Mesh_SetIndicesImpl(ScriptingObjectPtr self, int32_t subMesh, int32_t topology, ScriptingArrayPtr indices, int32_t count,
                             bool calculateBounds, int32_t baseVertex)
    {
        Mesh& mesh = MeshBindingSelf(self);
        // Sub-mesh -1 (the whole mesh as one sub-mesh) is merged only once the indices pass.
        const uint32_t used = count < 0 ? 0u : std::min<uint32_t>((uint32_t)count, MeshBindingArrayCapacity(indices, sizeof(uint32_t)));
        // The pointer stays null when nothing is to be read, so a null array with a positive count
        // arrives as an empty write. A count of 12 with an int[9] is cut to 9 indices.
        const uint32_t* data = used != 0 ? static_cast<const uint32_t*>(ScriptingArrayElementPtr(indices, 0, sizeof(uint32_t))) : nullptr;
        return MeshScripting::SetMeshIndicesFromScript(mesh, subMesh, topology, data, used, calculateBounds, (uint32_t)baseVertex);
    }

    void Mesh_PrintErrorCantAccessChannel(ScriptingObjectPtr self, int32_t channel)
    {
        MeshScripting::PrintErrorCantAccessChannel(MeshBindingSelf(self), channel);
    }

    bool Mesh_HasChannel(ScriptingObjectPtr self, int32_t channel)
    {
        // Self is resolved before the channel is looked at, so a destroyed mesh raises even when
        // the channel is -1.
        Mesh& mesh = MeshBindingSelf(self);
        return channel != -1 && MeshScripting::HasChannel(mesh, channel);
    }

    void Mesh_SetArrayForChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t format, int32_t dimension, ScriptingArrayPtr values,
                                     int32_t count)
    {
        Mesh& mesh = MeshBindingSelf(self);
        const size_t elementSize = MeshChannelElementSize(channel, format, dimension);
        const void* data = nullptr;
        // A negative count is treated as zero; converted directly to unsigned it would become a
        // huge count.
        uint32_t used = count < 0 ? 0u : (uint32_t)count;
        if (values != nullptr && elementSize != 0)
        {
            // The array's storage bounds the count, whatever its element type.
            used = std::min<uint32_t>(used, MeshBindingArrayCapacity(values, elementSize));
            data = used != 0 ? ScriptingArrayElementPtr(values, 0, elementSize) : nullptr;
        }
        else if (values == nullptr)
            used = 0;
        // Null data with count 0 is a request and not an error: it removes normals, tangents,
        // colours or a texture coordinate set. For positions it asks for a mesh of no vertices,
        // which is refused while indices still refer to vertices.
        MeshScripting::SetMeshComponentFromArrayFromScript(mesh, channel, format, dimension, data, used);
    }

    ScriptingArrayPtr Mesh_GetAllocArrayFromChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t format, int32_t dimension)
    {
        Mesh& mesh = MeshBindingSelf(self);
        const char* className = nullptr;
        // Colour is tested first because its element type depends on format alone. The other
        // channels pick their class by dimension, and a dimension outside 2 to 4 returns null
        // before anything is allocated.
        if (channel == 3)
            className = format != 0 ? "Color32" : "Color";
        else if (dimension == 2)
            className = "Vector2";
        else if (dimension == 3)
            className = "Vector3";
        else if (dimension == 4)
            className = "Vector4";
        else
            return nullptr;
        // This size must agree with what the extraction writes per vertex, as the element count is
        // derived from it. Ten vertices of Vector3 give 120 bytes, and 120 / 12 = 10 elements.
        const size_t elementSize = channel == 3 ? (format != 0 ? 4u : 16u) : (size_t)dimension * 4u;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        if (!MeshScripting::AllocExtractMeshComponentFromScript(mesh, channel, format, dimension, bytes))
            return nullptr;
        const size_t count = bytes.size() / elementSize;
        ScriptingArrayPtr array = ScriptingArrayNew(MeshBindingValueClass(className), (int)elementSize, count);
        // A mesh without vertices still returns an empty array, not null; only the copy is
        // skipped.
        if (array != nullptr && count != 0)
            std::memcpy(ScriptingArrayElementPtr(array, 0, elementSize), bytes.data(), count * elementSize);
        return array;
    }

    bool Mesh_get_canAccess(ScriptingObjectPtr self) { return MeshBindingSelf(self).IsReadable(); }
    int32_t Mesh_get_vertexCount(ScriptingObjectPtr self) { return (int32_t)MeshBindingSelf(self).GetVertexCount(); }
    int32_t Mesh_get_subMeshCount(ScriptingObjectPtr self) { return (int32_t)MeshBindingSelf(self).GetSubMeshCount(); }
    // The bounds come by reference to the script's own struct, so its memory layout has to match
    // AABB; the size assertion further down checks part of that.
    void Mesh_set_bounds_Injected(ScriptingObjectPtr self, AABB& bounds) { MeshBindingSelf(self).SetBounds(bounds); }
    void Mesh_ClearImpl(ScriptingObjectPtr self, bool keepVertexLayout) { MeshBindingSelf(self).Clear(keepVertexLayout); }
    void Mesh_RecalculateBoundsImpl(ScriptingObjectPtr self) { MeshBindingSelf(self).RecalculateBounds(); }
    void Mesh_RecalculateNormalsImpl(ScriptingObjectPtr self) { MeshBindingSelf(self).RecalculateNormals(); }

    // ---- MeshFilter and MeshRenderer ----

    ScriptingObjectPtr MeshFilter_get_sharedMesh(ScriptingObjectPtr self)
    {
        // Works from the stored instance id and does not resolve the mesh pointer here.
        return ScriptingWrapperForInstanceID(MeshFilterBindingSelf(self).GetSharedMesh().GetInstanceID());
    }

    // The id is taken from the script object even when its mesh is not loaded.
    void MeshFilter_set_sharedMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
    {
        MeshFilter& filter = MeshFilterBindingSelf(self);
        filter.SetSharedMesh((InstanceID)(mesh != nullptr ? GetInstanceIDFromScriptingWrapper(mesh) : kInstanceIDNone));
    }

    // Differs from set_sharedMesh in resolving the argument to a native mesh first. If that gives
    // null, the filter is set to no mesh instead of keeping an id that leads nowhere.
    void MeshFilter_set_mesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
    {
        MeshFilter& filter = MeshFilterBindingSelf(self);
        Mesh* native = MeshBindingNative(mesh);
        filter.SetSharedMesh(native != nullptr ? native->GetInstanceID() : kInstanceIDNone);
    }

    ScriptingObjectPtr MeshRenderer_get_additionalVertexStreams(ScriptingObjectPtr self)
    {
        return ScriptingWrapperFor(MeshRendererBindingSelf(self).GetAdditionalVertexStreams());
    }

    void MeshRenderer_set_additionalVertexStreams(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
    {
        MeshRendererBindingSelf(self).SetAdditionalVertexStreams(MeshBindingNative(mesh));
    }

    // ---- StaticBatchingHelper ----

    ScriptingObjectPtr StaticBatchingHelper_InternalCombineVertices(ScriptingArrayPtr instances, ScriptingStringPtr name)
    {
        // The script records are read in place as native structs, so the count is the number of
        // whole 108-byte records that the array's storage holds.
        const uint32_t count = MeshBindingArrayCapacity(instances, sizeof(MeshSubsetCombineUtility::MeshInstance));
        // Element 0 is requested, so the element size of 1 passed here does not shift the address.
        const auto* records = count != 0 ? static_cast<const MeshSubsetCombineUtility::MeshInstance*>(ScriptingArrayElementPtr(instances, 0, 1)) : nullptr;
        const core::string text = name != nullptr ? ScriptingStringToCoreString(name) : core::string();
        return ScriptingWrapperFor(MeshScripting::CombineMeshVerticesForStaticBatching(records, (int)count, text.c_str()));
    }

    void StaticBatchingHelper_InternalCombineIndices(ScriptingArrayPtr instances, ScriptingObjectPtr combinedMesh)
    {
        Mesh* mesh = MeshBindingNative(combinedMesh);
        // This must leave the function, because the mesh is dereferenced at the end.
        if (mesh == nullptr)
            RaiseArgumentNullException("combinedMesh");
        const uint32_t count = MeshBindingArrayCapacity(instances, sizeof(MeshSubsetCombineUtility::SubMeshInstance));
        const auto* records = count != 0 ? static_cast<const MeshSubsetCombineUtility::SubMeshInstance*>(ScriptingArrayElementPtr(instances, 0, 1)) : nullptr;
        MeshScripting::CombineMeshIndicesForStaticBatching(records, (int)count, *mesh);
    }

    // The combine natives cast script array memory directly to these structs. Changing a field on
    // one side without the other would misread the records, and these checks stop the build when
    // the native size moves. They do not notice fields that swap places at the same size.
    static_assert(sizeof(MeshSubsetCombineUtility::MeshInstance) == 108, "script MeshInstance records are 108 bytes");
    static_assert(sizeof(MeshSubsetCombineUtility::SubMeshInstance) == 80, "script SubMeshInstance records are 80 bytes");
    static_assert(sizeof(AABB) == 24, "script Bounds are centre then extents");

    // Constructing these objects during static initialisation registers the natives. The string
    // has to match the script method's full name, and the function's parameters have to match its
    // signature, with the script self first for instance methods.
    ScriptingBindingNative s_MeshInternalCreate("ZolvaEngine.Mesh::Internal_Create", &Mesh_Internal_Create);
    ScriptingBindingNative s_MeshGetTriangles("ZolvaEngine.Mesh::GetTrianglesImpl", &Mesh_GetTrianglesImpl);
    ScriptingBindingNative s_MeshGetIndices("ZolvaEngine.Mesh::GetIndicesImpl", &Mesh_GetIndicesImpl);
    ScriptingBindingNative s_MeshSetIndices("ZolvaEngine.Mesh::SetIndicesImpl", &Mesh_SetIndicesImpl);
    ScriptingBindingNative s_MeshPrintError("ZolvaEngine.Mesh::PrintErrorCantAccessChannel", &Mesh_PrintErrorCantAccessChannel);
    ScriptingBindingNative s_MeshHasChannel("ZolvaEngine.Mesh::HasChannel", &Mesh_HasChannel);
    ScriptingBindingNative s_MeshSetArray("ZolvaEngine.Mesh::SetArrayForChannelImpl", &Mesh_SetArrayForChannelImpl);
    ScriptingBindingNative s_MeshGetArray("ZolvaEngine.Mesh::GetAllocArrayFromChannelImpl", &Mesh_GetAllocArrayFromChannelImpl);
    ScriptingBindingNative s_MeshCanAccess("ZolvaEngine.Mesh::get_canAccess", &Mesh_get_canAccess);
    ScriptingBindingNative s_MeshVertexCount("ZolvaEngine.Mesh::get_vertexCount", &Mesh_get_vertexCount);
    ScriptingBindingNative s_MeshSubMeshCount("ZolvaEngine.Mesh::get_subMeshCount", &Mesh_get_subMeshCount);
    ScriptingBindingNative s_MeshSetBounds("ZolvaEngine.Mesh::set_bounds_Injected", &Mesh_set_bounds_Injected);
    ScriptingBindingNative s_MeshClear("ZolvaEngine.Mesh::ClearImpl", &Mesh_ClearImpl);
    ScriptingBindingNative s_MeshRecalculateBounds("ZolvaEngine.Mesh::RecalculateBoundsImpl", &Mesh_RecalculateBoundsImpl);
    ScriptingBindingNative s_MeshRecalculateNormals("ZolvaEngine.Mesh::RecalculateNormalsImpl", &Mesh_RecalculateNormalsImpl);
    ScriptingBindingNative s_MeshFilterGetShared("ZolvaEngine.MeshFilter::get_sharedMesh", &MeshFilter_get_sharedMesh);
    ScriptingBindingNative s_MeshFilterSetShared("ZolvaEngine.MeshFilter::set_sharedMesh", &MeshFilter_set_sharedMesh);
    ScriptingBindingNative s_MeshFilterSetMesh("ZolvaEngine.MeshFilter::set_mesh", &MeshFilter_set_mesh);
    ScriptingBindingNative s_MeshRendererGetStreams("ZolvaEngine.MeshRenderer::get_additionalVertexStreams", &MeshRenderer_get_additionalVertexStreams);
    ScriptingBindingNative s_MeshRendererSetStreams("ZolvaEngine.MeshRenderer::set_additionalVertexStreams", &MeshRenderer_set_additionalVertexStreams);
    ScriptingBindingNative s_StaticBatchCombineVertices("ZolvaEngine.StaticBatchingHelper::InternalCombineVertices",
                                                        &StaticBatchingHelper_InternalCombineVertices);
    ScriptingBindingNative s_StaticBatchCombineIndices("ZolvaEngine.StaticBatchingHelper::InternalCombineIndices",
                                                       &StaticBatchingHelper_InternalCombineIndices);
}

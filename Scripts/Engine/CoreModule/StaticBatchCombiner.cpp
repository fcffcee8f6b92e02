// ZolvaEngine.StaticBatchCombiner: combines the meshes of game objects that never move into a few
// large meshes so the renderer draws them in fewer batches. Candidates are sorted so that objects
// sharing material and lightmap come together, filtered to those that can share a combined mesh,
// cut into batches of at most 64000 vertices, and each batch of two or more objects is combined by
// the native static-batching service; every member's filter and renderer then point at the
// combined mesh. ZolvaEngine.StaticBatchingUtility is the public front end.

#include "Scripts/Engine/CoreModule/Mesh.h"
#include "Scripts/Engine/CoreModule/MeshSubsetCombineUtility.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/Debug.h"

#include <algorithm>
#include <string>

// Turns many separate meshes into combined ones in a single pass. CollectAndCombine gathers the
// game objects, under a root or in the whole scene, and hands them to CombineObjects, which sorts
// them, drops the unsuitable ones and records a mesh instance and submesh instances for each of
// the rest. BuildBatch passes a full batch to the native calls and repoints the filters and
// renderers. The steps are tied together by order: vertex offsets and submesh numbers are running
// sums over the candidates, so the list must not be reordered between recording and building.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Renderer);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Material);
KAVRIN_DECLARE_CLASS(ZolvaEngine_StaticBatchCombiner);
KAVRIN_DECLARE_CLASS(ZolvaEngine_StaticBatchCombiner_BatchCandidate);
KAVRIN_DECLARE_CLASS(ZolvaEngine_StaticBatchCombiner_BatchOrder);
KAVRIN_DECLARE_CLASS(List_StaticBatchCandidate);
KAVRIN_DECLARE_CLASS(List_StaticBatchSubMeshInstance);

namespace ZolvaEngine
{
// One accepted game object with what the native calls need to know about it. It is a runtime
// object so that a runtime list can hold it.
struct BatchCandidate
{
    kavrin::Object header;
    GameObject* gameObject;
    MeshInstance meshInstance;
    // One record for each submesh that has a material, so it can be shorter than the mesh's
    // submesh count, or empty.
    kavrin::List<SubMeshInstance>* subMeshInstances;
};

// A comparer without state.
struct BatchOrder
{
    kavrin::Object header;
};

namespace
{
using kavrin::Array;
template <class T>
using ArrayOf = kavrin::ArrayOf<T>;

// Lightmap kinds of the renderer bindings: 0 the baked lightmap, 1 the realtime one.
constexpr int32_t kStaticLightmap = 0;
constexpr int32_t kRealtimeLightmap = 1;
// A batch may hold exactly this many. A larger single mesh ends up alone in its batch, and
// BuildBatch then leaves it as it is.
constexpr int32_t kMaxVerticesInBatch = 64000;

// Each binding names its runtime call by signature text, and the C++ type beside it has to agree
// with that text in parameters and order. The calls ending in _Injected hand their matrix or
// vector back through the reference.
KAVRIN_EXTERN(StaticBatch_IsChildOf, "ZolvaEngine.Transform::IsChildOf(ZolvaEngine.Transform)", bool(Transform*, Transform*));
KAVRIN_EXTERN(StaticBatch_WorldToLocal, "ZolvaEngine.Transform::get_worldToLocalMatrix_Injected(ZolvaEngine.Matrix4x4&)", void(Transform*, Matrix4x4&));
KAVRIN_EXTERN(StaticBatch_LocalToWorld, "ZolvaEngine.Transform::get_localToWorldMatrix_Injected(ZolvaEngine.Matrix4x4&)", void(Transform*, Matrix4x4&));
KAVRIN_EXTERN(StaticBatch_IsStaticBatchable, "ZolvaEngine.GameObject::get_isStaticBatchable()", bool(GameObject*));
KAVRIN_EXTERN(StaticBatch_RendererEnabled, "ZolvaEngine.Renderer::get_enabled()", bool(Renderer*));
KAVRIN_EXTERN(StaticBatch_SetRendererEnabled, "ZolvaEngine.Renderer::set_enabled(System.Boolean)", void(Renderer*, bool));
KAVRIN_EXTERN(StaticBatch_StaticBatchIndex, "ZolvaEngine.Renderer::get_staticBatchIndex()", int32_t(Renderer*));
KAVRIN_EXTERN(StaticBatch_SetStaticBatchInfo, "ZolvaEngine.Renderer::SetStaticBatchInfo(System.Int32,System.Int32)", void(Renderer*, int32_t, int32_t));
KAVRIN_EXTERN(StaticBatch_SetStaticBatchRoot, "ZolvaEngine.Renderer::set_staticBatchRootTransform(ZolvaEngine.Transform)", void(Renderer*, Transform*));
KAVRIN_EXTERN(StaticBatch_SharedMaterial, "ZolvaEngine.Renderer::GetSharedMaterial()", Material*(Renderer*));
KAVRIN_EXTERN(StaticBatch_SharedMaterials, "ZolvaEngine.Renderer::GetSharedMaterialArray()", ArrayOf<Material*>*(Renderer*));
KAVRIN_EXTERN(StaticBatch_SetSharedMaterials, "ZolvaEngine.Renderer::SetMaterialArray(ZolvaEngine.Material[])", void(Renderer*, ArrayOf<Material*>*));
KAVRIN_EXTERN(StaticBatch_LightmapIndex, "ZolvaEngine.Renderer::GetLightmapIndex(ZolvaEngineInternal.LightmapType)", int32_t(Renderer*, int32_t));
KAVRIN_EXTERN(StaticBatch_LightmapST, "ZolvaEngine.Renderer::GetLightmapST_Injected(ZolvaEngineInternal.LightmapType,ZolvaEngine.Vector4&)",
              void(Renderer*, int32_t, Vector4&));
KAVRIN_EXTERN(StaticBatch_MaterialShader, "ZolvaEngine.Material::get_shader()", Object*(Material*));
KAVRIN_EXTERN(StaticBatch_DisableBatching, "ZolvaEngine.Shader::get_disableBatching()", int32_t(Object*));
// Returns the combined mesh that InternalCombineIndices takes as its second argument, so this call
// has to come first.
KAVRIN_EXTERN(StaticBatchingHelper_InternalCombineVertices,
              "ZolvaEngine.StaticBatchingHelper::InternalCombineVertices(ZolvaEngine.MeshSubsetCombineUtility/MeshInstance[],System.String)",
              Mesh*(ArrayOf<MeshInstance>*, kavrin::String*));
KAVRIN_EXTERN(StaticBatchingHelper_InternalCombineIndices,
              "ZolvaEngine.StaticBatchingHelper::InternalCombineIndices(ZolvaEngine.MeshSubsetCombineUtility/SubMeshInstance[],ZolvaEngine.Mesh)",
              void(ArrayOf<SubMeshInstance>*, Mesh*));

// The void* hides the type from the compiler, so pass only pointers to engine objects that begin
// with an Object. The engine's own test is used because a destroyed object can still have a
// non-null pointer.
bool StaticBatchAlive(void* object) { return Object_op_Implicit(static_cast<Object*>(object)); }

// Null gives an empty string. The bytes are copied with their length before the runtime's buffer
// is freed.
std::string StaticBatchUtf8(kavrin::String* text)
{
    if (text == nullptr)
        return std::string();
    size_t length = 0;
    char* bytes = kavrin_string_to_utf8(text, &length);
    std::string result(bytes, length);
    kavrin_free(bytes);
    return result;
}

// The mesh filter of a game object: null when it has none, the invalid-cast error when the
// component found is of another class.
MeshFilter* StaticBatchFilterOf(GameObject* gameObject)
{
    ::ZolvaEngine::Component* found = GameObject_GetComponent(gameObject, TypeOf(ZolvaEngine_MeshFilter));
    return reinterpret_cast<MeshFilter*>(found != nullptr ? kavrin_object_castclass(&found->base.header, ZolvaEngine_MeshFilter) : nullptr);
}

// Looks on the filter's own game object and accepts renderers of all kinds, so callers that need a
// MeshRenderer go through StaticBatchAsMeshRenderer. The filter must not be null.
Renderer* StaticBatchRendererOfFilter(MeshFilter* filter)
{
    return reinterpret_cast<Renderer*>(Component_GetComponentOf(&filter->base, ZolvaEngine_Renderer));
}

// Null when the renderer is of another kind; additional vertex streams are read and cleared on
// mesh renderers alone.
MeshRenderer* StaticBatchAsMeshRenderer(Renderer* renderer)
{
    return reinterpret_cast<MeshRenderer*>(kavrin_object_isinst(&renderer->base.base.header, ZolvaEngine_MeshRenderer));
}

// ---- BatchOrder ----

void BatchOrder_ctor(BatchOrder*) {}

// Renderers with the same material get the same key, which is all the sort needs; the size of the
// id carries no meaning here. A missing renderer or material counts as 0. Further materials of the
// renderer do not take part.
int32_t BatchOrder_MaterialKey(Renderer* renderer)
{
    if (!StaticBatchAlive(renderer))
        return 0;
    Material* shared = StaticBatch_SharedMaterial(renderer);
    return StaticBatchAlive(shared) ? Object_GetInstanceID(&shared->base) : 0;
}

// A missing renderer counts as -1, which sorts it ahead of index 0.
int32_t BatchOrder_LightmapKey(Renderer* renderer)
{
    return StaticBatchAlive(renderer) ? StaticBatch_LightmapIndex(renderer, kStaticLightmap) : -1;
}

// Returns null as soon as a link is missing. The sort runs before the skip tests, so it also meets
// objects without a filter or renderer and must be able to place them.
Renderer* BatchOrder_RendererOf(GameObject* gameObject)
{
    if (!StaticBatchAlive(gameObject))
        return nullptr;
    MeshFilter* filter = StaticBatchFilterOf(gameObject);
    if (!StaticBatchAlive(filter))
        return nullptr;
    return StaticBatchRendererOfFilter(filter);
}

// Compares instead of subtracting, since instance ids can be far apart: 2000000000 minus
// -2000000000 does not fit in 32 bits and the order would come out wrong.
int32_t StaticBatchCompareInts(int32_t a, int32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Orders by material, then by lightmap, and returns 0 when both agree. The keys are read afresh at
// each comparison, so materials and lightmap indices must not change while a sort is running.
int32_t BatchOrder_Compare(BatchOrder*, kavrin::Object* a, kavrin::Object* b)
{
    if (a == b)
        return 0;
    Renderer* first = BatchOrder_RendererOf(reinterpret_cast<GameObject*>(a));
    Renderer* second = BatchOrder_RendererOf(reinterpret_cast<GameObject*>(b));
    const int32_t byMaterial = StaticBatchCompareInts(BatchOrder_MaterialKey(first), BatchOrder_MaterialKey(second));
    if (byMaterial != 0)
        return byMaterial;
    return StaticBatchCompareInts(BatchOrder_LightmapKey(first), BatchOrder_LightmapKey(second));
}

// ---- the pass ----

BatchCandidate* StaticBatchNewCandidate(GameObject* gameObject, const MeshInstance& instance)
{
    auto* candidate = reinterpret_cast<BatchCandidate*>(kavrin_object_new(ZolvaEngine_StaticBatchCombiner_BatchCandidate));
    candidate->gameObject = gameObject;
    candidate->meshInstance = instance;
    // Starts without records; CombineObjects adds them once the candidate is in its list.
    candidate->subMeshInstances = reinterpret_cast<kavrin::List<SubMeshInstance>*>(kavrin_object_new(List_StaticBatchSubMeshInstance));
    return candidate;
}

// The combined mesh's name: after the root (or the scene) and, from the second batch on, the batch
// number counted from 1.
kavrin::String* StaticBatchMeshName(Transform* rootTransform, int32_t batchIndex)
{
    std::string name = "Combined Mesh";
    name += " (root: ";
    name += rootTransform != nullptr ? StaticBatchUtf8(Object_get_name(&rootTransform->base.base)) : std::string("scene");
    name += ")";
    // For a root named "Level", batch 0 is "Combined Mesh (root: Level)" and batch 1 is "Combined
    // Mesh (root: Level) 2".
    if (batchIndex > 0)
        name.append(" ").append(std::to_string(batchIndex + 1));
    return kavrin_string_new(name.c_str());
}

// The skip tests of a candidate, in order; on success the filter, mesh, renderer, materials and
// vertex count are handed back.
struct StaticBatchAccepted
{
    // These members are filled one after another as the tests pass, so after a failed test some
    // are set and others are not. Read them only when StaticBatchAccept returned true.
    MeshFilter* filter = nullptr;
    Mesh* mesh = nullptr;
    Renderer* renderer = nullptr;
    // Null when the renderer has no additional vertex streams.
    Mesh* extraStreams = nullptr;
    // Can be null and can contain null entries.
    ArrayOf<Material*>* materials = nullptr;
    int32_t vertexCount = 0;
};

// Changes nothing on the object itself, so a rejected one keeps its mesh, renderer and materials.
// Each test relies on the ones before it: the mesh is read from a live filter, the materials from
// a live renderer.
bool StaticBatchAccept(GameObject* gameObject, bool includeUnreadable, StaticBatchAccepted& out)
{
    out.filter = StaticBatchFilterOf(gameObject);
    if (!StaticBatchAlive(out.filter))
        return false;
    out.mesh = MeshFilter_get_sharedMesh(out.filter);
    if (!StaticBatchAlive(out.mesh))
        return false;
    // Meshes whose data scripts cannot read pass only when the caller asked for them.
    if (!includeUnreadable && !Mesh_get_canAccess(out.mesh))
        return false;
    out.renderer = StaticBatchRendererOfFilter(out.filter);
    if (!StaticBatchAlive(out.renderer))
        return false;
    if (!StaticBatch_RendererEnabled(out.renderer))
        return false;
    // Turns away a renderer whose static batch index is already set, so it is not combined a
    // second time.
    if (StaticBatch_StaticBatchIndex(out.renderer) != 0)
        return false;
    out.materials = StaticBatch_SharedMaterials(out.renderer);
    const uint32_t materialCount = out.materials != nullptr ? out.materials->length : 0;
    // One shader that disables batching rejects the whole object, because its submeshes are
    // combined together. Empty material slots are passed over and do not reject it.
    for (uint32_t i = 0; i < materialCount; ++i)
    {
        Material* material = (*out.materials)[i];
        if (!StaticBatchAlive(material))
            continue;
        Object* shader = StaticBatch_MaterialShader(material);
        if (StaticBatchAlive(shader) && StaticBatch_DisableBatching(shader) != 0)
            return false;
    }
    out.vertexCount = Mesh_get_vertexCount(out.mesh);
    // An object without vertices would take a place in the batch and add nothing to it.
    if (out.vertexCount <= 0)
        return false;
    out.extraStreams = nullptr;
    if (MeshRenderer* meshRenderer = StaticBatchAsMeshRenderer(out.renderer))
    {
        Mesh* streams = MeshRenderer_get_additionalVertexStreams(meshRenderer);
        if (StaticBatchAlive(streams))
        {
            // Additional streams carry data for each vertex of the mesh, so with a different
            // vertex count the two cannot be paired and the object is rejected.
            if (Mesh_get_vertexCount(streams) != out.vertexCount)
                return false;
            out.extraStreams = streams;
        }
    }
    return true;
}

// Works in three steps: flatten the candidates into arrays, have the native side build one mesh
// from them, then point each object at its part of that mesh. With fewer than two candidates
// nothing is touched, and a single object goes on drawing its own mesh.
void StaticBatchCombiner_BuildBatch(kavrin::List<BatchCandidate*>* candidates, Transform* staticBatchRootTransform, int32_t batchIndex)
{
    if (candidates == nullptr || candidates->_size < 2)
        return;
    // The backing array can be longer than the list, so loops run to `count` and not to the
    // array's length.
    BatchCandidate** items = kavrin::list_detail::Items(candidates);
    const int32_t count = candidates->_size;
    // The records are counted first because the runtime array gets a fixed length; the fill loop
    // below writes exactly this many.
    int32_t subMeshTotal = 0;
    for (int32_t i = 0; i < count; ++i)
        subMeshTotal += items[i]->subMeshInstances->_size;

    auto* meshInstances = reinterpret_cast<ArrayOf<MeshInstance>*>(kavrin_array_new(ZolvaEngine_MeshSubsetCombineUtility_MeshInstance, count));
    auto* subMeshInstances =
        reinterpret_cast<ArrayOf<SubMeshInstance>*>(kavrin_array_new(ZolvaEngine_MeshSubsetCombineUtility_SubMeshInstance, subMeshTotal));
    // Runs on across candidates: with 2 and 3 records, the first takes slots 0 and 1 and the
    // second slots 2 to 4. The renderers are given their submesh ranges in the same order below.
    int32_t at = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        (*meshInstances)[i] = items[i]->meshInstance;
        const int32_t n = items[i]->subMeshInstances->_size;
        for (int32_t k = 0; k < n; ++k)
            (*subMeshInstances)[at++] = kavrin::list_detail::Items(items[i]->subMeshInstances)[k];
    }

    Mesh* combined = StaticBatchingHelper_InternalCombineVertices(meshInstances, StaticBatchMeshName(staticBatchRootTransform, batchIndex));
    // The records name submeshes by vertex offset and source mesh, and can be applied only once
    // the vertices are in `combined`.
    StaticBatchingHelper_InternalCombineIndices(subMeshInstances, combined);

    int32_t firstSubMesh = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        BatchCandidate* candidate = items[i];
        // The candidate keeps the game object and not its components, so both are looked up again.
        // They are used without a test because StaticBatchAccept found them alive earlier in the
        // same pass.
        MeshFilter* filter = StaticBatchFilterOf(candidate->gameObject);
        MeshFilter_set_sharedMesh(filter, combined);
        const int32_t subMeshCount = candidate->subMeshInstances->_size;
        Renderer* renderer = StaticBatchRendererOfFilter(filter);
        // Gives the renderer its range in the combined mesh. With 2 and 3 records the calls
        // receive (0, 2) and (2, 3).
        StaticBatch_SetStaticBatchInfo(renderer, firstSubMesh, subMeshCount);
        // Null for a batch without a root, whose vertices were recorded in world space.
        StaticBatch_SetStaticBatchRoot(renderer, staticBatchRootTransform);
        // Off and on again re-registers the renderer with its new mesh.
        StaticBatch_SetRendererEnabled(renderer, false);
        // Ending in the enabled state restores what was there, since StaticBatchAccept lets
        // through enabled renderers only.
        StaticBatch_SetRendererEnabled(renderer, true);
        // The streams were made for the object's own mesh and do not fit the vertex count of the
        // combined one. Their id was already passed to the native side in the mesh instance, so
        // they are dropped here, after the combine.
        if (MeshRenderer* meshRenderer = StaticBatchAsMeshRenderer(renderer))
            if (StaticBatchAlive(MeshRenderer_get_additionalVertexStreams(meshRenderer)))
                MeshRenderer_set_additionalVertexStreams(meshRenderer, nullptr);
        firstSubMesh += subMeshCount;
    }
}

// Sorts the caller's array in place, so its order is changed on return. A null array counts as
// empty, and one with a single object ends without a combined mesh.
void StaticBatchCombiner_CombineObjects(ArrayOf<GameObject*>* gos, GameObject* staticBatchRoot, bool includeUnreadable)
{
    // Stays the identity without a live root, which leaves the vertices in world space.
    Matrix4x4 rootMatrix = Matrix4x4_get_identity();
    Transform* rootTransform = nullptr;
    if (StaticBatchAlive(staticBatchRoot))
    {
        rootTransform = GameObject_get_transform(staticBatchRoot);
        StaticBatch_WorldToLocal(rootTransform, rootMatrix);
    }

    auto* candidates = reinterpret_cast<kavrin::List<BatchCandidate*>*>(kavrin_object_new(List_StaticBatchCandidate));
    const int32_t objectCount = gos != nullptr ? static_cast<int32_t>(gos->length) : 0;
    if (objectCount > 1)
    {
        // In place, on the array itself: the collector sees every element throughout.
        auto* order = reinterpret_cast<BatchOrder*>(kavrin_object_new(ZolvaEngine_StaticBatchCombiner_BatchOrder));
        // std::sort needs a strict order, hence the "< 0": objects with equal keys are not less
        // than each other. It is not stable, so such objects can end up in an order other than the
        // given one.
        std::sort(gos->data(), gos->data() + objectCount, [order](GameObject* a, GameObject* b) {
            return BatchOrder_Compare(order, &a->base.header, &b->base.header) < 0;
        });
    }

    // Serves two purposes: it is checked against the limit, and it is the offset at which the next
    // object's vertices begin.
    int32_t verticesInBatch = 0;
    int32_t batchIndex = 0;
    for (int32_t i = 0; i < objectCount; ++i)
    {
        GameObject* gameObject = (*gos)[i];
        StaticBatchAccepted accepted;
        if (!StaticBatchAccept(gameObject, includeUnreadable, accepted))
            continue;

        // Tested before the object is added, so it opens the next batch instead of overfilling
        // this one: 40000 + 24000 = 64000 still fits, 40000 + 24001 does not.
        if (verticesInBatch + accepted.vertexCount > kMaxVerticesInBatch)
        {
            // The batch must be built before the list is cleared and before the index moves on,
            // because the mesh name uses the index.
            StaticBatchCombiner_BuildBatch(candidates, rootTransform, batchIndex);
            kavrin::list_detail::Clear(candidates);
            // Moves on even when BuildBatch found fewer than two candidates, so the numbers in
            // mesh names can have gaps.
            ++batchIndex;
            verticesInBatch = 0;
        }

        MeshInstance instance{};
        instance.meshId = Object_GetInstanceID(&accepted.mesh->base);
        instance.rendererId = Object_GetInstanceID(&accepted.renderer->base.base);
        // 0 stands for no additional streams.
        instance.extraStreamsMeshId = accepted.extraStreams != nullptr ? Object_GetInstanceID(&accepted.extraStreams->base) : 0;
        Matrix4x4 localToWorld{};
        StaticBatch_LocalToWorld(Component_get_transform(&accepted.filter->base), localToWorld);
        // The right-hand matrix applies first: from mesh space to world space, then into the
        // root's space. With a root at x = 10 and an object at x = 12, neither rotated nor scaled,
        // the mesh lands at x = 2.
        instance.transform = Matrix4x4_op_Multiply(rootMatrix, localToWorld);
        StaticBatch_LightmapST(accepted.renderer, kStaticLightmap, instance.staticLightmapST);
        StaticBatch_LightmapST(accepted.renderer, kRealtimeLightmap, instance.realtimeLightmapST);
        BatchCandidate* candidate = StaticBatchNewCandidate(gameObject, instance);
        // The list holds a pointer, so the records added to the candidate below still reach
        // BuildBatch.
        kavrin::list_detail::Add(candidates, candidate);

        const int32_t subMeshCount = Mesh_get_subMeshCount(accepted.mesh);
        const int32_t materialCount = accepted.materials != nullptr ? static_cast<int32_t>(accepted.materials->length) : 0;
        // Materials beyond the submesh count have no submesh of their own to draw. The renderer is
        // given a shortened array, so material k belongs to submesh k: 3 materials on a mesh with
        // 2 submeshes keep entries 0 and 1. The warning names the mesh and carries the renderer as
        // its context object.
        if (materialCount > subMeshCount)
        {
            const std::string text = "Mesh '" + StaticBatchUtf8(Object_get_name(&accepted.mesh->base)) + "' has " + std::to_string(subMeshCount) +
                                     " submeshes but the renderer has " + std::to_string(materialCount) +
                                     " materials. Only the first " + std::to_string(subMeshCount) +
                                     " materials are kept for static batching.";
            Debug_LogText(LogType::Warning, text.c_str(), &accepted.renderer->base.base);
            auto* kept = reinterpret_cast<ArrayOf<Material*>*>(kavrin_array_new(ZolvaEngine_Material, subMeshCount));
            for (int32_t k = 0; k < subMeshCount; ++k)
                kavrin_array_set_ref(kept, k, reinterpret_cast<kavrin::Object*>((*accepted.materials)[k]));
            StaticBatch_SetSharedMaterials(accepted.renderer, kept);
        }

        // With fewer materials than submeshes, the submeshes left over get no record and so do not
        // enter the combined mesh: 3 submeshes and 2 materials give records 0 and 1. A renderer
        // without materials gives none, though its vertices still count.
        const int32_t records = std::min(materialCount, subMeshCount);
        for (int32_t k = 0; k < records; ++k)
        {
            SubMeshInstance sub{};
            sub.meshId = instance.meshId;
            // All submeshes of one object share its vertex offset. Objects with 100 and 250
            // vertices start at 0 and 100, and the next one at 350.
            sub.firstVertex = verticesInBatch;
            sub.gameObjectId = Object_GetInstanceID(&gameObject->base);
            sub.subMesh = k;
            sub.transform = instance.transform;
            kavrin::list_detail::Add(candidate->subMeshInstances, sub);
        }
        // Has to follow the records above, which need the offset from before this object was
        // counted.
        verticesInBatch += accepted.vertexCount;
    }
    // The loop builds a batch only when a further object does not fit, so the last one is still
    // waiting here.
    StaticBatchCombiner_BuildBatch(candidates, rootTransform, batchIndex);
}

// Without a live root the whole scene is taken. Objects can be limited to those marked as
// batchable with `onlyStatic`; the tests on mesh and renderer are left to CombineObjects.
void StaticBatchCombiner_CollectAndCombine(GameObject* staticBatchRoot, bool onlyStatic, bool includeUnreadable)
{
    ArrayOf<Object*>* found = Object_FindObjectsOfType(TypeOf(ZolvaEngine_GameObject));
    auto* all = reinterpret_cast<ArrayOf<GameObject*>*>(Resources_CastArrayOf(found, ZolvaEngine_GameObject));
    // A null result counts as no objects, and the calls below then work on empty arrays.
    const uint32_t total = all != nullptr ? all->length : 0;
    const bool hasRoot = StaticBatchAlive(staticBatchRoot);
    Transform* rootTransform = hasRoot ? GameObject_get_transform(staticBatchRoot) : nullptr;

    // Kept in the order found.
    auto* kept = reinterpret_cast<ArrayOf<GameObject*>*>(kavrin_array_new(ZolvaEngine_GameObject, total));
    uint32_t keptCount = 0;
    for (uint32_t i = 0; i < total; ++i)
    {
        GameObject* gameObject = (*all)[i];
        // Tested only with a live root, since `rootTransform` is null otherwise.
        if (hasRoot && !StaticBatch_IsChildOf(GameObject_get_transform(gameObject), rootTransform))
            continue;
        if (onlyStatic && !StaticBatch_IsStaticBatchable(gameObject))
            continue;
        kavrin_array_set_ref(kept, keptCount++, &gameObject->base.header);
    }
    // Copied into an array of the exact length, because CombineObjects takes the array's length as
    // its object count and would otherwise run into the unfilled slots at the end of `kept`.
    auto* objects = reinterpret_cast<ArrayOf<GameObject*>*>(kavrin_array_new(ZolvaEngine_GameObject, keptCount));
    for (uint32_t i = 0; i < keptCount; ++i)
        kavrin_array_set_ref(objects, i, &(*kept)[i]->base.header);
    StaticBatchCombiner_CombineObjects(objects, staticBatchRoot, includeUnreadable);
}

// Passes false twice: objects under the root are combined whether or not they are marked static,
// and meshes that scripts cannot read are left out.
void StaticBatchCombiner_CombineUnderRoot(GameObject* staticBatchRoot) { StaticBatchCombiner_CollectAndCombine(staticBatchRoot, false, false); }

}

// Changes the objects in place and returns nothing; a null root combines across the whole scene.
void StaticBatchingUtility_Combine(GameObject* staticBatchRoot) { StaticBatchCombiner_CombineUnderRoot(staticBatchRoot); }
}

using namespace ZolvaEngine;

// Records are held by value, so Add stores a copy and later changes to the local `sub` would not
// reach the list. The candidate list registered further down holds pointers instead.
KAVRIN_LIST_INSTANCE(List_StaticBatchSubMeshInstance, SubMeshInstance, "ZolvaEngine.MeshSubsetCombineUtility/SubMeshInstance", kCoreModuleAssembly)

KAVRIN_BEGIN_CLASS(ZolvaEngine_StaticBatchCombiner, kavrin::Object, kCoreModuleAssembly, "internal static class ZolvaEngine.StaticBatchCombiner")
    KAVRIN_METHOD(StaticBatchCombiner_CombineUnderRoot, "public static CombineUnderRoot(staticBatchRoot)")
    KAVRIN_METHOD(StaticBatchCombiner_CollectAndCombine, "public static CollectAndCombine(staticBatchRoot, onlyStatic, includeUnreadable)")
    KAVRIN_METHOD(StaticBatchCombiner_CombineObjects, "public static CombineObjects(gos, staticBatchRoot, includeUnreadable)")
    KAVRIN_METHOD(StaticBatchCombiner_BuildBatch, "private static BuildBatch(candidates, staticBatchRootTransform, batchIndex)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_StaticBatchCombiner_BatchCandidate, BatchCandidate, kCoreModuleAssembly,
                   "private class ZolvaEngine.StaticBatchCombiner/BatchCandidate")
    KAVRIN_FIELD(gameObject, "public")
    KAVRIN_FIELD(meshInstance, "public")
    KAVRIN_FIELD(subMeshInstances, "public")
KAVRIN_END_CLASS()

KAVRIN_LIST_INSTANCE(List_StaticBatchCandidate, BatchCandidate*, "ZolvaEngine.StaticBatchCombiner/BatchCandidate", kCoreModuleAssembly)

KAVRIN_BEGIN_CLASS(ZolvaEngine_StaticBatchCombiner_BatchOrder, BatchOrder, kCoreModuleAssembly,
                   "private class ZolvaEngine.StaticBatchCombiner/BatchOrder")
    KAVRIN_METHOD(BatchOrder_ctor, "public .ctor()")
    KAVRIN_METHOD(BatchOrder_Compare, "public Compare(a, b)")
    KAVRIN_METHOD(BatchOrder_MaterialKey, "private static MaterialKey(renderer)")
    KAVRIN_METHOD(BatchOrder_LightmapKey, "private static LightmapKey(renderer)")
    KAVRIN_METHOD(BatchOrder_RendererOf, "private static RendererOf(go)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_StaticBatchingUtility, kavrin::Object, kCoreModuleAssembly, "public sealed class ZolvaEngine.StaticBatchingUtility")
    KAVRIN_METHOD(StaticBatchingUtility_Combine, "public static Combine(staticBatchRoot)")
KAVRIN_END_CLASS()

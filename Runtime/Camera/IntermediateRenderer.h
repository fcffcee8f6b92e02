#pragma once

// Renderers that live for one frame and belong to no game object (immediate draws): each has a
// world matrix, bounds, one material and a layer. They wait in an intermediate-renderer list,
// the global one of the renderer scene or one per camera in the map below, are culled and
// flattened like scene renderers, and are deleted when their list is emptied.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Renderer.h"

#include <cstdint>

class Material;

class IntermediateRenderer : public BaseRenderer
{
public:
    enum { kRendererType = 12 };

    IntermediateRenderer();
    // Releases the renderer-wide property sheet (render nodes may still hold their own references).
    ~IntermediateRenderer() override;

    // layer 32 and above becomes 0; castShadows is the shadow-casting mode (low two bits).
    void Initialize(const Matrix4x4f& matrix, const AABB& localAABB, PPtr<Material> material, int layer, int castShadows, int receiveShadows);

    int FillRenderNode(RenderNodeQueue& queue, uint32_t nodeIndex, RenderNodeLinearWriter& writer, float lodFade, uint32_t flags) override;
    // Final: a list that knows it holds an intermediate renderer reads the layer without a call.
    int GetLayer() const final { return m_Layer; }
    int GetMaterialCount() const override { return 1; }
    InstanceID GetMaterialID(int index) const override { return m_Material.GetInstanceID(); }
    PPtr<Material> GetMaterialPPtr(int index) const override { return m_Material; }

    // A sheet only this renderer holds, for writing (copied when shared, created when absent).
    ShaderPropertySheet* GetWritableCustomProperties(MemLabelId label);

protected:
    // Constructed and initialised in one: the same state as the default constructor followed by
    // Initialize, with the matrices and bounds written once instead of reset first.
    IntermediateRenderer(const Matrix4x4f& matrix, const AABB& localAABB, PPtr<Material> material, int layer, int castShadows, int receiveShadows);

    PPtr<Material> m_Material;
    int m_Layer;

private:
    void InitializeFields(const Matrix4x4f& matrix, const AABB& localAABB, PPtr<Material> material, int layer, int castShadows, int receiveShadows);
};

// The sheet of slot, made exclusive to it: the slot's own when nobody else holds it, else a copy
// under label (the old one released), or a new empty sheet when the slot is empty.
ShaderPropertySheet* GetWritablePropertySheet(ShaderPropertySheet*& slot, MemLabelId label);

// The transform kind of a world matrix (tolerance 1e-5): 0 no scale, 1 uniform scale, 2 other.
int ComputeIntermediateTransformType(const Matrix4x4f& matrix);

class IntermediateRenderers
{
public:
    IntermediateRenderers() : m_SceneNodes(kMemDynamicArray), m_BoundingBoxes(kMemDynamicArray), m_PreventAddCount(0) {}
    // Deletes the renderers still listed.
    ~IntermediateRenderers();
    IntermediateRenderers(const IntermediateRenderers&) = delete;
    IntermediateRenderers& operator=(const IntermediateRenderers&) = delete;

    // Appends the renderer, which the list then owns. While adding is prevented (after culling)
    // the error is logged and the renderer is deleted at once: nothing else would free it.
    bool Add(BaseRenderer* renderer, uint64_t sceneMask);
    bool Add(IntermediateRenderer* renderer, uint64_t sceneMask);
    // Keeps the first n renderers and deletes the rest.
    void Resize(size_t n);

    const SceneNode* GetSceneNodes() const { return m_SceneNodes.data(); }
    const AABB* GetBoundingBoxes() const { return m_BoundingBoxes.data(); }
    size_t GetCount() const { return m_SceneNodes.size(); }

    void PreventAdd() { ++m_PreventAddCount; }
    void AllowAdd()
    {
        if (m_PreventAddCount > 0)
            --m_PreventAddCount;
    }
    uint32_t GetPreventAddCount() const { return m_PreventAddCount; }

private:
    bool AddWithLayer(BaseRenderer* renderer, int layer, uint64_t sceneMask);

    dynamic_array<SceneNode> m_SceneNodes;
    dynamic_array<AABB> m_BoundingBoxes;
    uint32_t m_PreventAddCount;
};

// Per camera (by instance id) an intermediate-renderer list only that camera culls and draws:
// the engine's open-addressing hash table keyed by the id (Jenkins integer hash, triangular
// probing, markers for empty and deleted buckets, 64 buckets first, rebuilt in place while
// sparse, else doubled). Main thread only.
class CameraIntermediateRenderersMap
{
public:
    explicit CameraIntermediateRenderersMap(MemLabelId tableLabel = kMemRenderer, MemLabelId listLabel = kMemRenderer);
    // Removes every list.
    ~CameraIntermediateRenderersMap();
    CameraIntermediateRenderersMap(const CameraIntermediateRenderersMap&) = delete;
    CameraIntermediateRenderersMap& operator=(const CameraIntermediateRenderersMap&) = delete;

    IntermediateRenderers& GetOrCreate(int cameraID);
    IntermediateRenderers* Find(int cameraID) const;
    // Resize(n) of the camera's list when it exists.
    void ResizeList(int cameraID, size_t n);
    // Empties every list; the lists stay.
    void ClearAll();
    // Empties and frees the camera's list and marks its bucket deleted.
    void Remove(int cameraID);

    size_t GetCount() const { return m_Lists.size(); }
    size_t GetBucketCount() const { return m_Lists.bucket_count(); }
    size_t GetNeverUsedCount() const { return m_Lists.free_count(); }

private:
    HashMap<int32_t, IntermediateRenderers*, IntHashFunctor> m_Lists;
    // The same lists, for ClearAll, which runs every frame: a walk of the table would visit
    // every bucket (at least 64) for the few cameras there are.
    dynamic_array<IntermediateRenderers*> m_ListArray;
    MemLabelId m_ListLabel;
    // GetOrCreate's last answer (null when none, or when Remove took that list).
    int32_t m_LastID = 0;
    IntermediateRenderers* m_LastList = nullptr;
};

// The program's map (created on first use, destroyed by DestroyCameraIntermediateRenderersMap).
CameraIntermediateRenderersMap& GetCameraIntermediateRenderersMap();
void DestroyCameraIntermediateRenderersMap();

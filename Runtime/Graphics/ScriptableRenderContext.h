#pragma once

// Hand-over of a frame's cameras to a render pipeline written in script code. The pipeline asset
// is a script object (a MonoBehaviour-backed asset); when one is set, the camera render paths ask
// IsScriptableRenderPipelineActive and call RenderCamerasWithScriptablePipeline, which runs the
// script entry "DoRenderLoop_Internal" with the cameras' script objects and the address of a
// native ScriptableRenderContext that lives for that one call. The same unit answers the
// pipeline's default materials, keeps the pool of shadow-caster records, and holds three routines
// of the render loops: camera culling parameters, the camera key and the instancing test of a
// render node.

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Graphics/RenderingCommandBuffer.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/AtomicNode.h"
#include "Runtime/Threading/AtomicStack.h"
#include "Runtime/Utilities/SharedObject.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class Camera;
class Material;
class MonoBehaviour;
struct RenderNode;
namespace Glimra { class Pass; }

class ScriptableRenderContext;

// Called back by the context's script-facing operations for the render loop that set it.
using ScriptableRenderLoopCallback = void (*)(ScriptableRenderContext& context, void* userData);

// One block of the culling results a pipeline call makes; the context owns and deletes them.
class ScriptableCullResults
{
public:
    virtual ~ScriptableCullResults() {}
};

class ScriptableRenderContext
{
public:
    enum { kMaxAllocationBlocks = 8192, kAllocationBlockSize = 16 * 1024 };

    ScriptableRenderContext();
    ~ScriptableRenderContext();
    ScriptableRenderContext(const ScriptableRenderContext&) = delete;
    ScriptableRenderContext& operator=(const ScriptableRenderContext&) = delete;

    // Memory that lives as long as the context (freed all at once with it); null when the block
    // list is full or the size cannot be served.
    void* Allocate(size_t size, size_t alignment = 16);
    int32_t GetAllocationBlockCount() const { return m_Allocations.blockCount; }

    // The context keeps one reference of the buffer until it is destroyed.
    void AddCommandBuffer(RenderingCommandBuffer* buffer);
    // The context owns the record from now on.
    void AddCullResults(ScriptableCullResults* results);
    ScriptableCullResults* GetLastCullResults() const;

    void SetRenderCallback(ScriptableRenderLoopCallback callback, void* userData)
    {
        m_RenderCallback = callback;
        m_RenderCallbackUserData = userData;
    }
    ScriptableRenderLoopCallback GetRenderCallback() const { return m_RenderCallback; }
    void* GetRenderCallbackUserData() const { return m_RenderCallbackUserData; }

    // The temporary render textures the context's command buffers made, by property name.
    dynamic_array<CommandBufferTempRT>& GetTempRTs() { return m_TempRTs; }

    // The blit material shared by every context (null when its shader was missing).
    static Material* GetBlitMaterial();

private:
    struct AllocationList
    {
        MemLabelId label;
        const char* name;
        int32_t blockCount;
        void* blocks[kMaxAllocationBlocks];
        std::atomic<int32_t> handedOut;
    };
    // Bump allocation inside the newest block of the list.
    struct LinearAllocator
    {
        AllocationList* list;
        char* cursor;
        char* end;
    };
    struct NestedArray
    {
        dynamic_array<uint8_t> items;
    };

    AllocationList m_Allocations;
    LinearAllocator m_Allocator;
    dynamic_array<CommandBufferTempRT> m_TempRTs;
    dynamic_array<uint8_t> m_TempRTBytes;
    ScriptableRenderLoopCallback m_RenderCallback;
    void* m_RenderCallbackUserData;
    int32_t m_Reserved;
    dynamic_array<uint8_t> m_TempData;
    dynamic_array<NestedArray> m_NestedArrays;
    dynamic_array<RenderingCommandBuffer*> m_CommandBuffers;
    dynamic_array<ScriptableCullResults*> m_CullResults;
    dynamic_array<uint8_t> m_Scratch;
    uint64_t m_Words[2];
};

// ---- the pipeline asset ----

// The asset the graphics settings' custom render pipeline reference ("m_CustomRenderPipeline")
// resolves to, or null (no graphics settings, an empty reference, an object of another type).
MonoBehaviour* GetCustomRenderPipeline();

// True when the scripting manager exists and the custom pipeline reference resolves to an object.
bool IsScriptableRenderPipelineActive();

// Renders the cameras through the pipeline's script entry, then empties every camera's
// intermediate-renderer list (the graphics services' clearIntermediateRenderers).
void RenderCamerasWithScriptablePipeline(Camera* const* cameras, size_t count, ScriptableRenderLoopCallback callback, void* userData);
// Runs the script entry; returns the context's last culling results, or null.
ScriptableCullResults* InvokeRenderPipeline(Camera* const* cameras, size_t count, ScriptableRenderContext& context,
                                            ScriptableRenderLoopCallback callback, void* userData);

// ---- default materials ----

enum DefaultMaterialKind
{
    kDefaultMaterial = 0,
    kDefaultParticleMaterial = 1,
    kDefaultLineMaterial = 2,
    kDefaultTerrainMaterial = 3,
    kDefaultUIMaterial = 4,
    kDefaultUIOverdrawMaterial = 5,
    kDefaultUIETC1SupportedMaterial = 6,
    kDefault2DMaterial = 7,
    kDefaultMaterialKindCount = 8
};
// The script method asked for each kind ("GetDefaultMaterial" ...).
const char* GetDefaultMaterialMethodName(int kind);
// The pipeline's material of that kind, or null (no pipeline, no such method, no material).
Material* GetDefaultMaterialFromPipeline(int kind);
// Makes the material code ask the pipeline for its default material.
void InstallRenderPipelineDefaultMaterialQuery();

// ---- shadow-caster records and their pool ----

// A pool of reference-counted records shared by threads: the record released by its last
// reference is reset and pushed on the free stack; Take pops one or makes a new one.
template<typename T>
class ThreadSharedObjectPool
{
public:
    struct PoolReleaseOp
    {
        static void Release(T* object);
    };
    class Base : public ThreadSharedObject<T, PoolReleaseOp>
    {
    public:
        explicit Base(MemLabelId label) : ThreadSharedObject<T, PoolReleaseOp>(label) {}
        // Makes the record ready for re-use.
        virtual void Reset() = 0;
        // A record taken from the pool starts again with one reference.
        void RestartReferenceCount() { __atomic_store_n(&this->m_RefCount, 1, __ATOMIC_RELEASE); }
        AtomicNode m_PoolNode;
    };

    explicit ThreadSharedObjectPool(MemLabelId label) : m_Label(label), m_FreeList(CreateAtomicStack()) {}
    // Frees every pooled record under the pool's label, then the stack.
    ~ThreadSharedObjectPool();
    ThreadSharedObjectPool(const ThreadSharedObjectPool&) = delete;
    ThreadSharedObjectPool& operator=(const ThreadSharedObjectPool&) = delete;

    // The process-wide pool of T, created under one lock on first use.
    static ThreadSharedObjectPool& Get();
    static bool Exists();

    // A record with one reference: a pooled one, else a new one.
    T* Take();
    void Put(T* object);
    MemLabelId GetMemoryLabel() const { return m_Label; }

private:
    MemLabelId m_Label;
    AtomicStack* m_FreeList;
};

class ScriptableShadowCasterData : public ThreadSharedObjectPool<ScriptableShadowCasterData>::Base
{
public:
    explicit ScriptableShadowCasterData(MemLabelId label);
    ~ScriptableShadowCasterData();
    void Reset() override;

    JobFence m_Fence;
    int32_t m_Value;
    RenderNodeQueue m_Queue;
    dynamic_array<int32_t> m_Casters;
    dynamic_array<int32_t> m_Splits;
    dynamic_array<int32_t> m_Bounds;
};

template<> ThreadSharedObjectPool<ScriptableShadowCasterData>& ThreadSharedObjectPool<ScriptableShadowCasterData>::Get();
template<> bool ThreadSharedObjectPool<ScriptableShadowCasterData>::Exists();

// ---- render-loop routines ----

// Whether the node may be drawn by the instanced path for that pass and material slot.
bool IsRenderNodeInstancable(const RenderNode& node, const Glimra::Pass& pass, int materialIndex);

// The camera's culling key: the first word is the caller's.
struct ScriptableCameraKey
{
    uint64_t owner;
    uint32_t cullingMask;
    int32_t instanceID;
    uint64_t reserved;
};

// The camera values the culling parameters are computed from.
struct ScriptableCameraValues
{
    int32_t instanceID = 0;
    uint32_t cullingMask = 0xFFFFFFFFu;
    float pixelRect[4] = {0, 0, 0, 0};      // x, y, width, height
    float normalizedViewport[4] = {0, 0, 1, 1};
    Matrix4x4f cameraToWorld{Matrix4x4f::kIdentity};
    Matrix4x4f worldToCamera{Matrix4x4f::kIdentity};
    Matrix4x4f projection{Matrix4x4f::kIdentity};
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    float lodViewSize = 0.0f;
    float layerCullDistances[32] = {};
    bool layerCullSpherical = false;
    bool hasSceneCullingMask = false;
    uint64_t sceneCullingMask = 0;
    bool stereoEnabled = false;
    float stereoSeparation = 0.0f;
    Matrix4x4f stereoCombinedView{Matrix4x4f::kIdentity};
    Matrix4x4f stereoCombinedProjection{Matrix4x4f::kIdentity};
    Matrix4x4f stereoViewProjection[2] = {Matrix4x4f(Matrix4x4f::kIdentity), Matrix4x4f(Matrix4x4f::kIdentity)};
};

// The parameters of one cull.
struct ScriptableCullingParameters
{
    enum : uint32_t { kFlagCullShadowCasters = 1u << 2, kFlagCullReflectionProbes = 1u << 3, kFlagStereo = 1u << 4 };

    uint32_t flags = 0;
    ScriptableCameraKey cameraKey = {};
    uint32_t layerMask = 0;
    uint64_t sceneMask = 0;
    float stereoSeparation = 0.0f;
    Matrix4x4f stereoCullingMatrix{Matrix4x4f::kIdentity};
    Vector3f position = Vector3f(0, 0, 0);
    float pixelRect[4] = {0, 0, 0, 0};
    Vector3f viewDirection = Vector3f(0, 0, 0);
    float cullingNear = 0.0f;
    float cullingFar = 0.0f;
    float cameraNear = 0.0f;
    float cameraFar = 0.0f;
    Matrix4x4f worldToCamera{Matrix4x4f::kIdentity};
    Matrix4x4f projection{Matrix4x4f::kIdentity};
    Matrix4x4f cameraToWorld{Matrix4x4f::kIdentity};
    Matrix4x4f inverseProjection{Matrix4x4f::kIdentity};
    Vector3f forward = Vector3f(0, 0, 0);
    Vector3f up = Vector3f(0, 0, 0);
    Vector3f right = Vector3f(0, 0, 0);
    Matrix4x4f rotation{Matrix4x4f::kIdentity};
    float lodViewSize = 0.0f;
    Matrix4x4f cullingViewProjection{Matrix4x4f::kIdentity};
    Matrix4x4f inverseCullingViewProjection{Matrix4x4f::kIdentity};
    bool cullingMatrixRebuilt = false;
    float shadowDistance = 0.0f;
    float layerCullDistances[32] = {};
    bool layerCullSpherical = false;
    Matrix4x4f stereoViewProjection[2] = {Matrix4x4f(Matrix4x4f::kIdentity), Matrix4x4f(Matrix4x4f::kIdentity)};
};

// Gives the culling values of a camera (installed by the camera code).
void SetScriptableCameraValuesQuery(bool (*query)(const Camera& camera, ScriptableCameraValues& values));

void GetCameraKey(const ScriptableCameraValues& camera, ScriptableCameraKey& key);
void GetCameraKey(const Camera& camera, ScriptableCameraKey& key);
// False when the camera cannot cull (degenerate viewport or clipping range).
bool ComputeCameraCullingParameters(const ScriptableCameraValues& camera, bool useStereo, ScriptableCullingParameters& parameters);
bool ComputeCameraCullingParameters(const Camera& camera, bool useStereo, ScriptableCullingParameters& parameters);

// ---- pool template ----

template<typename T>
void ThreadSharedObjectPool<T>::PoolReleaseOp::Release(T* object)
{
    ThreadSharedObjectPool<T>::Get().Put(object);
}

template<typename T>
ThreadSharedObjectPool<T>::~ThreadSharedObjectPool()
{
    while (AtomicNode* node = m_FreeList->Pop())
    {
        T* object = static_cast<T*>(node->GetData(0));
        object->~T();
        FreeWithLabel(object, m_Label);
    }
    DestroyAtomicStack(m_FreeList);
}

template<typename T>
T* ThreadSharedObjectPool<T>::Take()
{
    if (AtomicNode* node = m_FreeList->Pop())
    {
        T* object = static_cast<T*>(node->GetData(0));
        object->RestartReferenceCount();
        return object;
    }
    return NewSharedObject<T>(m_Label);
}

template<typename T>
void ThreadSharedObjectPool<T>::Put(T* object)
{
    object->Reset();
    object->m_PoolNode.SetData(0, object);
    m_FreeList->Push(&object->m_PoolNode);
}

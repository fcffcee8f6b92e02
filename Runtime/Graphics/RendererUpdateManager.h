#pragma once

// Keeps the renderers' world matrices, previous matrices, world boxes and transform types in step
// with their transforms without asking every renderer every frame. Each concrete renderer class
// registers its type once; the type gets a transform change system of its own, registered
// renderers make their transforms interested in it, and UpdateAll runs the type's transform job
// over exactly the transforms whose change bits are set.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Transform/TransformAccess.h"

#include <cstdint>

struct AABB;
struct RTTI;
class Renderer;
class RendererScene;

// What a type's prepare callbacks make; types extend it with fields of their own.
struct RendererJobData
{
    AABB* sceneBounds;       // null: the job must not write scene bounds
    int frameCounter;
    uint64_t systemBit;
};

class RendererUpdateManager
{
public:
    enum { kTypeCount = 13 };

    typedef void (*FrameCallback)(RendererScene& scene, int frameCounter);
    typedef RendererJobData* (*PrepareAllCallback)(RendererScene& scene, MemLabelId label);
    typedef RendererJobData* (*PrepareOneCallback)(RendererScene& scene, Renderer& renderer, MemLabelId label);
    typedef void (*FinishCallback)(RendererJobData* data, MemLabelId label);
    typedef void (*TransformJob)(RendererJobData* data, uint32_t batchIndex, const TransformAccess* access,
                                 const uint64_t* changeMasks, uint32_t count);

    struct TypeEntry
    {
        bool registered;
        FrameCallback frameCallback;
        int32_t systemIndex;
        uint64_t changeMask;
        PrepareAllCallback prepareAll;
        PrepareOneCallback prepareOne;
        FinishCallback finish;
        TransformJob job;
    };

    // The global manager, made and torn down with the engine.
    static void Create();
    static void Destroy();

    void RegisterRendererType(uint32_t type, uint64_t extraMask, TransformJob job, PrepareAllCallback prepareAll,
                              PrepareOneCallback prepareOne, FinishCallback finish);

    void AddRendererInterest(Renderer& renderer);
    void RemoveRendererInterest(Renderer& renderer);
    void SetRendererDirty(Renderer& renderer);

    void RunFrameCallbacks(RendererScene& scene);
    void UpdateAll(RendererScene& scene);
    void UpdateRendererNow(Renderer& renderer, RendererScene& scene);
    bool IsRendererTransformCurrent(Renderer& renderer) const;

    // Advanced by the player loop in frames where some camera needs motion vectors.
    void AdvanceFrameCounter() { ++m_FrameCounter; }
    int GetFrameCounter() const { return m_FrameCounter; }
    int GetLastProcessedFrame() const { return m_LastProcessedFrame; }
    uint64_t GetRendererSystemsMask() const { return m_RendererSystemsMask; }
    const TypeEntry& GetTypeEntry(uint32_t type) const { return m_Types[type]; }

    // The job contract's steps 2-4 for one renderer whose world matrix is `world`.
    static void WriteRendererTransformData(Renderer& renderer, const RendererJobData& data, const Matrix4x4f& world,
                                           int transformType);
    // A type's job for renderer class T: finds the T on each transform's game object.
    template<class T>
    static void TransformJobFor(RendererJobData* data, uint32_t batchIndex, const TransformAccess* access,
                                const uint64_t* changeMasks, uint32_t count);
    // Prepare and finish callbacks for types whose job data is the base record alone.
    static RendererJobData* PrepareAllDefault(RendererScene& scene, MemLabelId label);
    static RendererJobData* PrepareOneDefault(RendererScene& scene, Renderer& renderer, MemLabelId label);
    static void FinishDefault(RendererJobData* data, MemLabelId label);

    // Made and freed by Create and Destroy only.
    RendererUpdateManager();
    ~RendererUpdateManager();

private:
    static void JobForFound(RendererJobData* data, const TransformAccess* access, uint32_t count, const RTTI* type);

    TypeEntry m_Types[kTypeCount];
    uint64_t m_RendererSystemsMask;
    int m_LastProcessedFrame;
    int m_FrameCounter;
};

// The name of a renderer type ("Unknown" beyond the table), also its transform system's name.
const char* GetRendererTypeName(uint32_t type);

// Null before Create and after Destroy.
RendererUpdateManager* GetRendererUpdateManagerPtr();
RendererUpdateManager& GetRendererUpdateManager();

template<class T>
void RendererUpdateManager::TransformJobFor(RendererJobData* data, uint32_t, const TransformAccess* access, const uint64_t*,
                                            uint32_t count)
{
    JobForFound(data, access, count, T::GetTypeStatic());
}

#pragma once

// What the engine would hand to the 3D physics kit: controller filtering and hit reports, error
// reports into the engine log, the kit's allocator on engine memory, the kit's task dispatcher on
// the engine's job system, and the completion task. This program has no 3D physics module, so
// each exists as one instance from start-up to exit and no kit ever calls it.

#include "Platform/PhysX/PxGlueInterfaces.h"
#include "Runtime/Containers/dynamic_array.h"

#include <cstdint>

namespace Zolva { class Component; }

// What a 3D collider carries for the controller filter: the colliders it ignores, sorted by
// address (a binary search finds one).
struct ControllerGlueCollider
{
    dynamic_array<const ControllerGlueCollider*> ignoredColliders;
};

class ControllerFilterCallback : public physx::PxControllerFilterCallback
{
public:
    ~ControllerFilterCallback() override {}
    // Whether the two controllers may collide: their objects' layers by the layer collision
    // matrix, then their first shapes' layers and whether A's collider ignores B's.
    bool filter(const physx::PxController& a, const physx::PxController& b) override;
};

// One reported hit.
struct ControllerHitRecord
{
    void* collider;
    float point[3];
    float normal[3];
    float moveDirection[3];
    float moveLength;
};

class ControllerHitReport : public physx::PxUserControllerHitReport
{
public:
    void onShapeHit(const physx::PxControllerShapeHit& hit) override;
    void onControllerHit(const physx::PxControllersHit& hit) override;
    void onObstacleHit(const physx::PxControllerObstacleHit&) override {}
    ~ControllerHitReport() override;

    const dynamic_array<ControllerHitRecord>& GetHits() const { return m_Hits; }
    void ClearHits() { m_Hits.clear(); }

private:
    void RecordHit(const physx::PxControllerHit& hit, void* collider);
    dynamic_array<ControllerHitRecord> m_Hits;
};

class ErrorStream : public physx::PxErrorCallback
{
public:
    ~ErrorStream() override {}
    // Debug and performance warnings are dropped; debug info is a plain log line; anything else
    // an error at the kit's file and line. The text is "[Physics.PhysX] " and the message.
    void reportError(physx::PxErrorCode code, const char* message, const char* file, int line) override;
};

class NovodexAllocator : public physx::PxAllocatorCallback
{
public:
    ~NovodexAllocator() override {}
    // 16-byte aligned engine memory under the physics label.
    void* allocate(size_t size, const char* typeName, const char* filename, int line) override;
    void deallocate(void* ptr) override;
};

class PhysxJobDispatcher : public physx::PxCpuDispatcher
{
public:
    // A job without a kept fence that runs the task, then releases it.
    void submitTask(physx::PxBaseTask& task) override;
    // The job system's workers and the calling thread.
    uint32_t getWorkerCount() const override;
    ~PhysxJobDispatcher() override {}
};

class CompletionTask : public physx::PxLightCpuTask
{
public:
    ~CompletionTask() override {}
    void run() override { completed = true; }
    const char* getName() const override { return "Completion Task"; }

    bool completed = false;
};

// The start-up instances.
ControllerFilterCallback& GetControllerFilterCallback();
ControllerHitReport& GetControllerHitReport();
ErrorStream& GetPhysicsErrorStream();
NovodexAllocator& GetNovodexAllocator();
PhysxJobDispatcher& GetPhysxJobDispatcher();

// The layer collision matrix the controller filter reads: 32 rows of layer bits. Without a 3D
// physics manager every layer collides with every other; tests install a matrix (null: none).
void SetControllerFilterLayerMatrix(const uint32_t* rows32);

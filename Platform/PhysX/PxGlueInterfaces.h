#pragma once

// The callback interfaces the engine's 3D physics glue derives from. The physics kit itself is not
// on this machine and the program has no 3D physics module; these are only the shapes the glue
// needs to exist (its objects are made at start-up and never handed to a kit).

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace physx
{
struct PxVec3
{
    float x, y, z;
};
struct PxExtendedVec3
{
    double x, y, z;
};
struct PxFilterData
{
    uint32_t word0, word1, word2, word3;
};

class PxShape
{
public:
    virtual ~PxShape() = default;
    virtual PxFilterData getSimulationFilterData() const = 0;
    void* userData = nullptr;
};

class PxRigidActor
{
public:
    virtual ~PxRigidActor() = default;
    // Up to bufferSize of the actor's shapes from the start; the number written.
    virtual uint32_t getShapes(PxShape** buffer, uint32_t bufferSize) const = 0;
};

class PxController
{
public:
    virtual ~PxController() = default;
    virtual PxRigidActor* getActor() const = 0;
    virtual void* getUserData() const = 0;
};

struct PxControllerHit
{
    PxController* controller;
    PxExtendedVec3 worldPos;
    PxVec3 worldNormal;
    PxVec3 dir;
    float length;
};
struct PxControllerShapeHit : PxControllerHit
{
    PxShape* shape;
    PxRigidActor* actor;
    uint32_t triangleIndex;
};
struct PxControllersHit : PxControllerHit
{
    PxController* other;
};
struct PxControllerObstacleHit : PxControllerHit
{
    const void* userData;
};

class PxControllerFilterCallback
{
public:
    virtual ~PxControllerFilterCallback() = default;
    virtual bool filter(const PxController& a, const PxController& b) = 0;
};

class PxUserControllerHitReport
{
public:
    virtual void onShapeHit(const PxControllerShapeHit& hit) = 0;
    virtual void onControllerHit(const PxControllersHit& hit) = 0;
    virtual void onObstacleHit(const PxControllerObstacleHit& hit) = 0;
    virtual ~PxUserControllerHitReport() = default;
};

enum PxErrorCode : int
{
    eNO_ERROR = 0,
    eDEBUG_INFO = 1,
    eDEBUG_WARNING = 2,
    eINVALID_PARAMETER = 4,
    eINVALID_OPERATION = 8,
    eOUT_OF_MEMORY = 16,
    eINTERNAL_ERROR = 32,
    eABORT = 64,
    ePERF_WARNING = 128,
};

class PxErrorCallback
{
public:
    virtual ~PxErrorCallback() = default;
    virtual void reportError(PxErrorCode code, const char* message, const char* file, int line) = 0;
};

class PxAllocatorCallback
{
public:
    virtual ~PxAllocatorCallback() = default;
    virtual void* allocate(size_t size, const char* typeName, const char* filename, int line) = 0;
    virtual void deallocate(void* ptr) = 0;
};

class PxBaseTask
{
public:
    virtual ~PxBaseTask() = default;
    virtual void run() = 0;
    virtual const char* getName() const = 0;
    virtual void addReference() = 0;
    virtual void removeReference() = 0;
    virtual int32_t getReference() const = 0;
    virtual void release() = 0;
};

class PxCpuDispatcher
{
public:
    virtual void submitTask(PxBaseTask& task) = 0;
    virtual uint32_t getWorkerCount() const = 0;
    virtual ~PxCpuDispatcher() = default;
};

// A task run once its reference count reaches zero; releasing it drops a reference on its
// continuation.
class PxLightCpuTask : public PxBaseTask
{
public:
    PxLightCpuTask() : mCont(nullptr), mRefCount(0), mTm(nullptr), mEventId(0xFFFF) {}
    void addReference() override { ++mRefCount; }
    void removeReference() override { --mRefCount; }
    int32_t getReference() const override { return mRefCount; }
    void release() override
    {
        if (mCont != nullptr)
            mCont->removeReference();
    }

    PxBaseTask* mCont;
    // Dropped by whichever worker releases a predecessor while the submitter may read it.
    std::atomic<int32_t> mRefCount;
    void* mTm;
    uint16_t mEventId;
};
} // namespace physx

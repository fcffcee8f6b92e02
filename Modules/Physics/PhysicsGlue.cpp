/*
 * Connects the physics kit's callback interfaces to engine services: controller pair filtering,
 * hit records, log output, memory and jobs. User data on controllers leads back to engine
 * components, and the filter data on shapes carries a layer and a collider address, so filtering
 * relies on both being filled in that way. The layer matrix pointer and the recorded hits are
 * shared state, since the accessors at the end hand out one instance of each class.
 */
#include "Modules/Physics/PhysicsGlue.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

#include <algorithm>
#include <string>

namespace
{
    // Borrowed, not copied: the 32 rows must stay alive until another pointer or null is
    // installed.
    const uint32_t* g_LayerMatrix = nullptr;

    // Whether layer b is set in layer a's row (every pair collides without a matrix).
    bool PhysicsGlueLayersCollide(uint32_t a, uint32_t b)
    {
        // Only a's row is read, so the order of the pair matters unless the matrix is symmetric.
        // Both numbers must be below 32, which the filter checks first: a larger one would read
        // past the rows or shift too far. Layers 2 and 5 test bit 0x20 of row 2.
        return g_LayerMatrix == nullptr || (g_LayerMatrix[a] & (1u << b)) != 0;
    }

    GameObject* PhysicsGlueOwner(void* userData)
    {
        // Nothing checks the cast: the user data must be null or a pointer stored as
        // Zolva::Component*.
        Zolva::Component* component = static_cast<Zolva::Component*>(userData);
        return component != nullptr ? component->GetGameObject() : nullptr;
    }

    physx::PxShape* PhysicsGlueFirstShape(const physx::PxController& controller)
    {
        physx::PxRigidActor* actor = controller.getActor();
        physx::PxShape* shape = nullptr;
        // There is room for one pointer, so an actor with several shapes still returns 1 and gives
        // its first.
        if (actor == nullptr || actor->getShapes(&shape, 1) != 1)
            return nullptr;
        return shape;
    }

    // Words 1 (low half) and 3 (high half) of the shape's filter data hold its collider's address.
    const ControllerGlueCollider* PhysicsGlueColliderOf(const physx::PxFilterData& data)
    {
        // word3 is widened before the shift, as shifting a 32-bit value by 32 is undefined. word1
        // 0x12345678 and word3 0x7 give 0x712345678; zero in both gives null.
        const uint64_t address = (uint64_t)data.word1 | ((uint64_t)data.word3 << 32);
        return reinterpret_cast<const ControllerGlueCollider*>((uintptr_t)address);
    }

    void PhysicsGlueRunTask(void* userData)
    {
        physx::PxBaseTask* task = static_cast<physx::PxBaseTask*>(userData);
        // The release comes last, since the task may be gone once it returns.
        task->run();
        task->release();
    }

    constexpr int kPhysicsLayerCount = 32;
    constexpr size_t kPhysicsErrorTextLimit = 10239;
}

void SetControllerFilterLayerMatrix(const uint32_t* rows32) { g_LayerMatrix = rows32; }

bool ControllerFilterCallback::filter(const physx::PxController& a, const physx::PxController& b)
{
    GameObject* ownerA = PhysicsGlueOwner(a.getUserData());
    GameObject* ownerB = PhysicsGlueOwner(b.getUserData());
    // A pair without two owners, or with a layer of 32 or more, is not decided here and goes on to
    // the shapes.
    if (ownerA != nullptr && ownerB != nullptr && ownerA->GetLayer() < kPhysicsLayerCount && ownerB->GetLayer() < kPhysicsLayerCount &&
        !PhysicsGlueLayersCollide(ownerA->GetLayer(), ownerB->GetLayer()))
        return false;
    physx::PxShape* shapeA = PhysicsGlueFirstShape(a);
    physx::PxShape* shapeB = PhysicsGlueFirstShape(b);
    if (shapeA == nullptr || shapeB == nullptr)
        return true;
    const physx::PxFilterData dataA = shapeA->getSimulationFilterData();
    const physx::PxFilterData dataB = shapeB->getSimulationFilterData();
    const uint32_t layerA = dataA.word0 & 0xFF, layerB = dataB.word0 & 0xFF;
    bool ignoreLayer = false;
    // The low byte can hold up to 255, so the range is checked before the matrix is indexed. A bad
    // number is logged and leaves ignoreLayer false; the ignore list can still refuse the pair.
    if (layerA >= (uint32_t)kPhysicsLayerCount || layerB >= (uint32_t)kPhysicsLayerCount)
        ErrorStringFormat("layer numbers must be between 0 and %d", kPhysicsLayerCount - 1);
    else
        ignoreLayer = !PhysicsGlueLayersCollide(layerA, layerB);
    const ControllerGlueCollider* colliderA = PhysicsGlueColliderOf(dataA);
    const ControllerGlueCollider* colliderB = PhysicsGlueColliderOf(dataB);
    const bool ignorePair = colliderA != nullptr && colliderB != nullptr &&
                            std::binary_search(colliderA->ignoredColliders.begin(), colliderA->ignoredColliders.end(), colliderB);
    return !(ignoreLayer || ignorePair);
}

ControllerHitReport::~ControllerHitReport() { m_Hits.clear_dealloc(); }

void ControllerHitReport::onShapeHit(const physx::PxControllerShapeHit& hit)
{
    RecordHit(hit, hit.shape != nullptr ? hit.shape->userData : nullptr);
}

void ControllerHitReport::onControllerHit(const physx::PxControllersHit& hit)
{
    RecordHit(hit, hit.other != nullptr ? hit.other->getUserData() : nullptr);
}

// Kept only when something on the hitting controller's object receives the hit message.
void ControllerHitReport::RecordHit(const physx::PxControllerHit& hit, void* collider)
{
    GameObject* owner = hit.controller != nullptr ? PhysicsGlueOwner(hit.controller->getUserData()) : nullptr;
    if (owner == nullptr || !owner->WillHandleMessage(kOnControllerColliderHit))
        return;
    ControllerHitRecord record;
    record.collider = collider;
    record.point[0] = (float)hit.worldPos.x;
    record.point[1] = (float)hit.worldPos.y;
    record.point[2] = (float)hit.worldPos.z;
    record.normal[0] = hit.worldNormal.x;
    record.normal[1] = hit.worldNormal.y;
    record.normal[2] = hit.worldNormal.z;
    record.moveDirection[0] = hit.dir.x;
    record.moveDirection[1] = hit.dir.y;
    record.moveDirection[2] = hit.dir.z;
    record.moveLength = hit.length;
    // The requested capacity goes 4, 8, 16 and so on, so a long run of hits does not reallocate
    // for each one.
    if (m_Hits.size() == m_Hits.capacity())
        m_Hits.reserve(std::max<size_t>(4, m_Hits.capacity() * 2));
    m_Hits.push_back(record);
}

void ErrorStream::reportError(physx::PxErrorCode code, const char* message, const char* file, int line)
{
    if (code == physx::eDEBUG_WARNING || code == physx::ePERF_WARNING)
        return;
    std::string text = std::string("[Physics.PhysX] ") + (message != nullptr ? message : "");
    // The limit covers the 16-character prefix too, which leaves 10223 for the message.
    if (text.size() > kPhysicsErrorTextLimit)
        text.resize(kPhysicsErrorTextLimit);
    if (code == physx::eDEBUG_INFO)
        LogString(text.c_str(), 0, "", 0, kLogModeLog, 0, 0);
    else
        LogString(text.c_str(), 0, file != nullptr ? file : "", line, kLogModeError, 0, 0);
}

void* NovodexAllocator::allocate(size_t size, const char*, const char*, int)
{
    // PhysX requires 16-byte alignment from this callback.
    return ZOLVA_MALLOC_ALIGNED(kMemPhysics, size, 16);
}

void NovodexAllocator::deallocate(void* ptr)
{
    ZOLVA_FREE(kMemPhysics, ptr);
}

void PhysxJobDispatcher::submitTask(physx::PxBaseTask& task)
{
    // The kit waits on its own tasks; the fence is not kept.
    JobFence fence;
    // The job gets only the task's address, so the task must stay alive until PhysicsGlueRunTask
    // has released it.
    ScheduleJob(fence, &PhysicsGlueRunTask, &task, kJobPriorityStartNow);
}

uint32_t PhysxJobDispatcher::getWorkerCount() const
{
    // With 4 job workers the kit is told 5.
    return (uint32_t)GetJobWorkerCount() + 1;
}

// Made on first use (the start-up path asks for each) and kept to exit.
ControllerFilterCallback& GetControllerFilterCallback()
{
    static ControllerFilterCallback s_Filter;
    return s_Filter;
}
ControllerHitReport& GetControllerHitReport()
{
    // Hits gather in this one report until ClearHits is called, whichever controller they came
    // from.
    static ControllerHitReport s_Report;
    return s_Report;
}
ErrorStream& GetPhysicsErrorStream()
{
    static ErrorStream s_Stream;
    return s_Stream;
}
NovodexAllocator& GetNovodexAllocator()
{
    static NovodexAllocator s_Allocator;
    return s_Allocator;
}
PhysxJobDispatcher& GetPhysxJobDispatcher()
{
    static PhysxJobDispatcher s_Dispatcher;
    return s_Dispatcher;
}

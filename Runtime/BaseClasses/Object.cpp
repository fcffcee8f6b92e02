/*
 * Keeps the process-wide registry of native objects, an id map plus one set per run-time class
 * behind one mutex, and runs the creation and deletion of objects. Creation calls the class
 * factory, sets the id, caches the type index and inserts into both tables. Deletion fires the
 * destroy event, removes the entries, clears the id, detaches the script wrapper and then frees
 * the memory. The registry is built by a static-initialisation node or on first use, whichever
 * comes first. Functions with NoLock in their name leave locking to the caller, and so do
 * IDToPointer, ObjectIDMap and the Find queries.
 */
#include "Runtime/BaseClasses/Object.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/EventManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>

static_assert(sizeof(void*) == 8, "the object layout contract assumes 64-bit pointers");

// The script layer reads the instance id at byte 8 of every native object (after the vtable
// pointer); offsetof on a polymorphic class is supported by the compilers this builds with.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
struct ObjectLayoutCheck
{
    // The 4-byte id and the 4-byte label word fill bytes 8 to 15 and the event list pointer bytes
    // 16 to 23. Adding or reordering members ahead of the handle stops the build here.
    static_assert(offsetof(Object, m_InstanceID) == 8, "the instance id lies at byte 8");
    static_assert(offsetof(Object, m_LabelWord) == 12, "the label word follows the instance id");
    static_assert(offsetof(Object, m_EventList) == 16, "then the event list");
    static_assert(offsetof(Object, m_ScriptingHandle) == 24, "then the script wrapper handle");
};
#pragma GCC diagnostic pop

ZOLVA_IMPLEMENT_CLASS(Object, 0, kClassAbstract)

namespace
{
    enum : uint32_t { kObjectIDMapInitialBuckets = 262144 };

    struct ObjectRegistryState
    {
        // Guards both tables, which have to change together: a registered object is found by id
        // and by type.
        Mutex lock;
        ObjectIDMapType idMap{kMemBaseObject};
        // Indexed by run-time type index. A set holds objects of exactly that class; queries for a
        // base class visit the sets of its derived classes as well.
        ObjectTypeSet typeSets[RTTI::kMaxRuntimeTypeCount];
    };

    // Both pointers are published with release after the objects are fully built, so an acquire
    // load sees either null or a usable registry.
    std::atomic<ObjectRegistryState*> g_Registry{nullptr};
    std::atomic<ClassRegistry*> g_ClassRegistry{nullptr};
    // Spin lock around building and tearing down. It is constant-initialised, so it already works
    // when another static constructor asks for the registry first.
    std::atomic<bool> g_InitLock{false};

    // Starts at -10 so that the first run-time id is -12.
    std::atomic<int64_t> g_InstanceIDCounter{-10};
    std::atomic<int> g_ObjectCreationMode{0};

    // What lookups see before start-up and after shut-down: a table without buckets.
    ObjectIDMapType& EmptyIDMap()
    {
        // Deliberately not destroyed, so references to it remain valid during static destruction.
        static ObjectIDMapType* s_Empty = new (ZOLVA_MALLOC(kMemBaseObject, sizeof(ObjectIDMapType))) ObjectIDMapType(kMemBaseObject);
        return *s_Empty;
    }

    const ObjectTypeSet& EmptyTypeSet()
    {
        static ObjectTypeSet* s_Empty = new (ZOLVA_MALLOC(kMemBaseObject, sizeof(ObjectTypeSet))) ObjectTypeSet(kMemHashMap);
        return *s_Empty;
    }

    // Creates the registry on demand, so it never returns null. Paths that must not create one
    // load g_Registry themselves.
    ObjectRegistryState& Registry()
    {
        ObjectRegistryState* state = g_Registry.load(std::memory_order_acquire);
        if (state == nullptr)
        {
            InitializeObjectRegistry();
            state = g_Registry.load(std::memory_order_acquire);
        }
        return *state;
    }

    void StaticCreateObjectRegistry(void*) { InitializeObjectRegistry(); }
    void StaticDestroyObjectRegistry(void*) { CleanupObjectRegistry(); }
    StaticInitRegistration g_ObjectRegistryNode(&StaticCreateObjectRegistry, &StaticDestroyObjectRegistry, 0);

    // Enters the object into the id map and its class's set. A second object under an id that is
    // already taken is refused: entering it would make the two objects share one id.
    bool InsertIntoRegistry(ObjectRegistryState& registry, Object* obj)
    {
        const InstanceID id = obj->GetInstanceID();
        if (id == kInstanceIDNone)
        {
            ErrorString("An object without an instance id cannot be registered.");
            return false;
        }
        auto inserted = registry.idMap.insert(id, obj);
        if (!inserted.second)
        {
            // Registering the same object twice is not logged, but it still returns false and
            // leaves the type set alone.
            if (inserted.first->value != obj)
            {
                LogStringFormat(__FILE__, __LINE__, kLogModeError, id,
                                "Instance id %d is already registered to another object; the object of class %s is not registered.",
                                id, obj->GetType()->className);
            }
            return false;
        }
        // An object whose index is out of range goes into the id map alone: lookups by id find it,
        // queries by type do not.
        const uint32_t typeIndex = obj->GetRuntimeTypeIndex();
        if (typeIndex < RTTI::kMaxRuntimeTypeCount)
            registry.typeSets[typeIndex].insert(obj);
        return true;
    }

    // Looks the object up by its current id and cached type index, so it has to run before the id
    // is cleared.
    void EraseFromRegistry(ObjectRegistryState& registry, Object* obj)
    {
        auto found = registry.idMap.find(obj->GetInstanceID());
        // Only the object's own entry: an unregistered object may carry an id someone else holds.
        if (found != registry.idMap.end() && found->value == obj)
            registry.idMap.erase(found);
        const uint32_t typeIndex = obj->GetRuntimeTypeIndex();
        if (typeIndex < RTTI::kMaxRuntimeTypeCount)
            registry.typeSets[typeIndex].erase(obj);
    }

    Object* AssignAndRegister(Object* obj, bool takeLock)
    {
        // On exhaustion the object comes back without an id and unregistered; callers recognise
        // this by kInstanceIDNone.
        const InstanceID id = TakeRuntimeInstanceID();
        if (id == kInstanceIDNone)
            return obj;
        ObjectRegistryState& registry = Registry();
        if (takeLock)
            registry.lock.Lock();
        // Id and type index have to be set before the insertion, which reads both from the object
        // to choose the map key and the set.
        obj->SetInstanceID(id);
        obj->UpdateRuntimeTypeIndex();
        InsertIntoRegistry(registry, obj);
        if (takeLock)
            registry.lock.Unlock();
        return obj;
    }

    void DestructAndFree(Object* obj)
    {
        // The label is stored inside the object, so it has to be read before the destructor ends
        // the object's lifetime.
        const MemLabelId label = obj->GetMemoryLabel();
        obj->~Object();
        FreeWithLabel(obj, label);
    }

    // The persistent manager forgets the object's id; it installs this when it is created.
    void (*g_ForgetPersistentObject)(InstanceID id, bool recordDestroyed) = nullptr;
}

void SetForgetPersistentObjectFunction(void (*function)(InstanceID id, bool recordDestroyed))
{
    // Null switches the notification off; both deletion paths that use it test for null first.
    g_ForgetPersistentObject = function;
}

// ---- Object ----

Object::Object(MemLabelId label, ObjectCreationMode)
    : m_InstanceID(kInstanceIDNone),
      m_LabelWord((kUnassignedRuntimeTypeIndex << kRuntimeTypeIndexShift) | ((uint32_t)label.identifier & kMemLabelBits)),
      m_EventList(nullptr)
{
}

Object::~Object()
{
}

// Neutral defaults for derived classes to override: the hooks do nothing, the queries answer
// false, zero or an empty name.
void Object::MainThreadCleanup() {}
void Object::AwakeFromLoad(AwakeFromLoadMode) {}
void Object::PostRead() {}
void Object::CheckConsistency() {}
void Object::Reset() {}
void Object::SmartReset() {}
bool Object::ScriptInstanceQuery() const { return false; }
const RTTI* Object::GetType() const { return &s_TypeRecord; }
const char* Object::GetName() const { return ""; }
void Object::SetName(const char*) {}
bool Object::IgnoreInUnusedAssetScan() const { return false; }
size_t Object::GetRuntimeMemorySize() const { return 0; }
bool Object::ScriptDataQuery() const { return false; }
void Object::TransferBinaryWrite(BinaryWriteTransfer&) {}
void Object::TransferBinaryRead(BinaryReadTransfer&) {}
void Object::TransferPPtrRemap(PPtrRemapTransfer&) {}
void Object::TransferTypeTreeBuild(TypeTreeBuildTransfer&) {}
void Object::TransferTypeTreeRead(TypeTreeReadTransfer&) {}

void Object::SetHideFlags(int flags)
{
    // Clears the old flags and then inserts the new ones. Bits outside kHideFlagsMask are dropped,
    // so they cannot spill into the memory label or the type index that share this word.
    m_LabelWord = (m_LabelWord & ~(kHideFlagsMask << kHideFlagsShift)) | (((uint32_t)flags & kHideFlagsMask) << kHideFlagsShift);
}

void Object::SetCachedScriptingObject(ScriptingObjectPtr wrapper)
{
    if (wrapper != nullptr)
    {
        // A strong handle keeps the wrapper from being collected while the native object holds it.
        m_ScriptingHandle.AcquireStrong(wrapper);
        return;
    }
    if (!m_ScriptingHandle.HasHandle())
        return;
    // Script code must see the object as destroyed from now on.
    SetCachedPtrOnScriptingWrapper(m_ScriptingHandle.Resolve(), nullptr);
    // Released last, because resolving the wrapper above still needs the handle.
    m_ScriptingHandle.ReleaseAndClear();
}

// Caches the class's index in the upper bits of the label word and keeps the bits below. The
// constructor cannot do this: a virtual GetType() call there would yield Object's own record, so
// it stores the unassigned index, and this runs once the object is complete.
void Object::UpdateRuntimeTypeIndex()
{
    uint32_t index = GetType()->runtimeTypeIndex;
    if (index >= kUnassignedRuntimeTypeIndex)
        index = kUnassignedRuntimeTypeIndex;
    m_LabelWord = (m_LabelWord & ((1u << kRuntimeTypeIndexShift) - 1)) | (index << kRuntimeTypeIndexShift);
}

const RTTI* Object::GetTypeFromIndex() const
{
    return GetClassRegistry().GetRuntimeType(GetRuntimeTypeIndex());
}

Object* Object::AllocateAndAssignInstanceID(Object* obj)
{
    return AssignAndRegister(obj, true);
}

Object* Object::AllocateAndAssignInstanceIDNoLock(Object* obj)
{
    return AssignAndRegister(obj, false);
}

// Expects the id and the type index to be set already. Unlike the NoLock form it does not refresh
// the index, and a stale one would put the object in the wrong set or in none.
bool Object::RegisterInstanceID(Object* obj)
{
    ObjectRegistryState& registry = Registry();
    Mutex::AutoLock lock(registry.lock);
    return InsertIntoRegistry(registry, obj);
}

// The caller holds the registry lock; the id must be set beforehand, the type index is refreshed
// here.
bool Object::RegisterInstanceIDNoLock(Object* obj)
{
    obj->UpdateRuntimeTypeIndex();
    return InsertIntoRegistry(Registry(), obj);
}

// Runs the factory, then registers under the given id, or under a fresh one when id is
// kInstanceIDNone. Returns null when the type has no factory, the factory fails, the id is taken,
// ids have run out or the result does not derive from castType; in the last three cases the new
// object is deleted first.
Object* Object::CreateObjectOfType(const RTTI* castType, const RTTI* type, InstanceID id, MemLabelId label,
                                   ObjectCreationMode registrationMode)
{
    if (type == nullptr || type->factory == nullptr)
        return nullptr;
    Object* obj = type->factory(label, registrationMode);
    if (obj == nullptr)
        return nullptr;

    if (id != kInstanceIDNone)
    {
        // With a registration mode other than the two tested below, the object carries its id but
        // stays unfindable until it is registered.
        obj->SetInstanceID(id);
        obj->UpdateRuntimeTypeIndex();
        bool registered = true;
        if (registrationMode == kCreateObjectDefault)
            registered = RegisterInstanceID(obj);
        else if (registrationMode == kCreateObjectDefaultNoLock)
            registered = RegisterInstanceIDNoLock(obj);
        if (!registered)
        {
            // The id is another object's (logged): this one was never findable.
            DeleteObjectMemoryOnly(obj);
            return nullptr;
        }
    }
    else
    {
        // Without a given id the object is registered in every mode; the mode decides just whether
        // the lock is taken here.
        if (registrationMode == kCreateObjectDefaultNoLock)
            AllocateAndAssignInstanceIDNoLock(obj);
        else
            AllocateAndAssignInstanceID(obj);
        if (obj->GetInstanceID() == kInstanceIDNone)
        {
            // No id could be had; the object was never registered.
            DeleteObjectMemoryOnly(obj);
            return nullptr;
        }
    }

    // Checked after registration, so a mismatch needs the full destroy path: freeing the memory
    // alone would leave dangling pointers in both tables. A null castType accepts any class.
    if (castType != nullptr && !obj->IsDerivedFrom(*castType))
    {
        obj->Reset();
        DestroySingleObject(obj);
        return nullptr;
    }
    return obj;
}

// Takes no lock and does not create the registry. The caller has to hold the lock or otherwise
// rule out concurrent registration and deletion.
Object* Object::IDToPointer(InstanceID id)
{
    ObjectRegistryState* registry = g_Registry.load(std::memory_order_acquire);
    if (registry == nullptr)
        return nullptr;
    return registry->idMap.find_value(id, nullptr);
}

// The lock covers the lookup alone; it does not keep the returned object alive afterwards.
Object* Object::IDToPointerThreadSafe(InstanceID id)
{
    ObjectRegistryState& registry = Registry();
    Mutex::AutoLock lock(registry.lock);
    return registry.idMap.find_value(id, nullptr);
}

// ---- registry ----

void LockObjectRegistry()
{
    Registry().lock.Lock();
}

void UnlockObjectRegistry()
{
    Registry().lock.Unlock();
}

ObjectIDMap::iterator ObjectIDMap::Find(InstanceID id)
{
    return Get().find(id);
}

ObjectIDMap::iterator ObjectIDMap::End()
{
    return Get().end();
}

size_t ObjectIDMap::Size()
{
    return Get().size();
}

// Before start-up and after shut-down this is the shared empty table, so Find gives End and Size
// gives 0.
ObjectIDMapType& ObjectIDMap::Get()
{
    ObjectRegistryState* registry = g_Registry.load(std::memory_order_acquire);
    return registry != nullptr ? registry->idMap : EmptyIDMap();
}

const ObjectTypeSet& GetObjectTypeSet(uint32_t runtimeTypeIndex)
{
    ObjectRegistryState* registry = g_Registry.load(std::memory_order_acquire);
    if (registry == nullptr || runtimeTypeIndex >= RTTI::kMaxRuntimeTypeCount)
        return EmptyTypeSet();
    return registry->typeSets[runtimeTypeIndex];
}

InstanceID TakeRuntimeInstanceID()
{
    // fetch_add returns the value before the step, so 2 is subtracted again: from -10 the first id
    // is -12 and the counter is -12 too, then -14 follows. The atomic step gives concurrent
    // callers different ids.
    const int64_t id = g_InstanceIDCounter.fetch_add(-2, std::memory_order_seq_cst) - 2;
    // The 64-bit counter passes INT_MIN without wrapping. -2147483648 is still handed out; the
    // next value, -2147483650, is refused, and so is each one after it.
    if (id < (int64_t)INT_MIN)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, 0,
                        "Run-time instance ids are exhausted (the next id would be %lld); no more objects can be created.",
                        (long long)id);
        return kInstanceIDNone;
    }
    return (InstanceID)id;
}

void SetRuntimeInstanceIDCounterForTesting(int64_t value)
{
    // The next id is value - 2, so the value acts as the id handed out last.
    g_InstanceIDCounter.store(value, std::memory_order_seq_cst);
}

// ---- destruction ----

void Object::DetachForDeletion(Object* obj)
{
    // Handlers run first, while the object still has its id and can be found. DestroySingleObject
    // and DeleteObjectLocked call in with the registry lock held, so handlers and
    // MainThreadCleanup run under it on those paths.
    if (obj->m_EventList != nullptr)
    {
        EventManager::FireEvent(*obj, kObjectEventWillDestroy);
        EventManager::ReleaseAll(*obj);
    }

    ObjectRegistryState* registry = g_Registry.load(std::memory_order_acquire);
    if (registry != nullptr)
        EraseFromRegistry(*registry, obj);

    // Virtual, so it has to run before the destructor takes the derived parts apart. The id is
    // still readable here, although lookups no longer find the object.
    obj->MainThreadCleanup();
    obj->SetInstanceID(kInstanceIDNone);

    // Without a script manager the wrapper is left untouched.
    if (GetMonoManagerPtr() != nullptr && obj->m_ScriptingHandle.HasHandle())
        obj->SetCachedScriptingObject(nullptr);
}

void DestroySingleObject(Object* obj)
{
    if (obj == nullptr)
        return;
    // Has to come before DetachForDeletion, which resets the id that the persistent manager needs.
    if (obj->IsPersistent() && g_ForgetPersistentObject != nullptr)
        g_ForgetPersistentObject(obj->GetInstanceID(), true);

    ObjectRegistryState& registry = Registry();
    Mutex::AutoLock lock(registry.lock);
    Object::DetachForDeletion(obj);
    DestructAndFree(obj);
}

void DestroyObjectByInstanceID(InstanceID id, bool unpersist)
{
    // Runs even if no object with this id is in memory, so an object that is merely stored can be
    // forgotten too. Unlike DestroySingleObject it passes false for recordDestroyed.
    if (unpersist && g_ForgetPersistentObject != nullptr)
        g_ForgetPersistentObject(id, false);
    Object* obj = Object::IDToPointer(id);
    if (obj != nullptr)
        DeleteObjectLocked(obj);
}

void DeleteObjectLocked(Object* obj)
{
    if (obj == nullptr)
        return;
    ObjectRegistryState& registry = Registry();
    Mutex::AutoLock lock(registry.lock);
    Object::DetachForDeletion(obj);
    DestructAndFree(obj);
}

// Same steps as DeleteObjectLocked, for callers that already hold the registry lock.
void DeleteObjectNoLock(Object* obj)
{
    if (obj == nullptr)
        return;
    Object::DetachForDeletion(obj);
    DestructAndFree(obj);
}

// Skips events, cleanup and registry removal, so it suits objects that were never registered; a
// registered one would leave dangling entries behind.
void DeleteObjectMemoryOnly(Object* obj)
{
    if (obj == nullptr)
        return;
    DestructAndFree(obj);
}

// ---- queries ----

void FindObjectsOfType(const RTTI* type, dynamic_array<Object*>& out, bool sorted)
{
    if (type == nullptr)
        return;
    ObjectRegistryState* registry = g_Registry.load(std::memory_order_acquire);
    if (registry == nullptr)
        return;
    dynamic_array<const RTTI*> types(kMemTempAlloc);
    GetClassRegistry().GetDerivedTypes(*type, types, false);
    // Results are appended: entries already in out keep their place, and the sort covers the new
    // part alone.
    const size_t first = out.size();
    for (const RTTI* derived : types)
    {
        // A class without a valid index has no set, and its index would read past the end of
        // typeSets.
        if (derived->runtimeTypeIndex >= RTTI::kMaxRuntimeTypeCount)
            continue;
        for (const auto& bucket : registry->typeSets[derived->runtimeTypeIndex])
            out.push_back(bucket.key);
    }
    // Ascending by id. Run-time ids count downwards, so among those objects the newest comes
    // first: -14 before -12.
    if (sorted)
        std::sort(out.begin() + first, out.end(),
                  [](const Object* a, const Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
}

void FindInstanceIDsOfType(const RTTI* type, dynamic_array<InstanceID>& out, bool sorted)
{
    if (type == nullptr)
        return;
    ObjectRegistryState* registry = g_Registry.load(std::memory_order_acquire);
    if (registry == nullptr)
        return;
    dynamic_array<const RTTI*> types(kMemTempAlloc);
    GetClassRegistry().GetDerivedTypes(*type, types, false);
    const size_t first = out.size();
    for (const RTTI* derived : types)
    {
        if (derived->runtimeTypeIndex >= RTTI::kMaxRuntimeTypeCount)
            continue;
        for (const auto& bucket : registry->typeSets[derived->runtimeTypeIndex])
            out.push_back(bucket.key->GetInstanceID());
    }
    // Without sorting, the order follows the hash sets and must not be relied on.
    if (sorted)
        std::sort(out.begin() + first, out.end());
}

// Overwrites in place the ids whose objects are in memory and leaves the others, so the array
// keeps its length and positions. Takes no lock.
void ClearResidentInstanceIDs(InstanceID* ids, int count)
{
    ObjectIDMapType& map = ObjectIDMap::Get();
    for (int i = 0; i < count; ++i)
        if (map.contains(ids[i]))
            ids[i] = kInstanceIDNone;
}

// ---- creation mode ----

int GetObjectCreationMode()
{
    return g_ObjectCreationMode.load(std::memory_order_relaxed);
}

int SetObjectCreationMode(int newValue)
{
    // Returns the previous mode so that a caller can restore it. Relaxed order is enough because
    // the mode publishes no other data.
    return g_ObjectCreationMode.exchange(newValue, std::memory_order_relaxed);
}

// ---- start-up and shut-down ----

void InitializeObjectRegistry()
{
    while (g_InitLock.exchange(true, std::memory_order_acquire))
        ;
    // Tested again under the spin lock: two threads may both have found null, and the second must
    // keep what the first one built.
    if (g_Registry.load(std::memory_order_acquire) == nullptr)
    {
        ClassRegistry* classes = ZOLVA_NEW(ClassRegistry, kMemBaseObject)(kMemBaseObject);
        ObjectRegistryState* state = ZOLVA_NEW(ObjectRegistryState, kMemBaseObject)();
        // Buckets for 262144 entries' worth of table are set aside up front, which avoids repeated
        // rehashing while the first objects are loaded.
        state->idMap.reserve_buckets(kObjectIDMapInitialBuckets);
        // Receives the new registry directly. GetClassRegistry() would still find null here, call
        // this function again and spin forever on the lock already held.
        Object::RegisterWith(*classes, "Core");
        // Stored before g_Registry, so a thread that sees the object registry also sees the class
        // registry.
        g_ClassRegistry.store(classes, std::memory_order_release);
        g_Registry.store(state, std::memory_order_release);
    }
    g_InitLock.store(false, std::memory_order_release);
}

void CleanupObjectRegistry()
{
    while (g_InitLock.exchange(true, std::memory_order_acquire))
        ;
    // Both pointers become null before anything is deleted, so lookups that start from now on get
    // the empty tables. A later call that goes through Registry() or GetClassRegistry() builds a
    // new registry.
    ObjectRegistryState* state = g_Registry.exchange(nullptr, std::memory_order_acq_rel);
    ClassRegistry* classes = g_ClassRegistry.exchange(nullptr, std::memory_order_acq_rel);
    if (state != nullptr)
        ZOLVA_DELETE(state, kMemBaseObject);
    if (classes != nullptr)
        ZOLVA_DELETE(classes, kMemBaseObject);
    g_InitLock.store(false, std::memory_order_release);
}

bool IsObjectRegistryInitialized()
{
    return g_Registry.load(std::memory_order_acquire) != nullptr;
}

ClassRegistry& GetClassRegistry()
{
    ClassRegistry* classes = g_ClassRegistry.load(std::memory_order_acquire);
    if (classes == nullptr)
    {
        // Builds both registries. The call does nothing if another thread finished first, and the
        // reload then picks up that thread's result.
        InitializeObjectRegistry();
        classes = g_ClassRegistry.load(std::memory_order_acquire);
    }
    return *classes;
}

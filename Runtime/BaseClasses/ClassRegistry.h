#pragma once

// The class registry: type records by class id (the numbers in serialized files) and by name,
// runtime type indices such that "is a C" is one unsigned range test, the per-class start-up and
// shut-down callbacks, class attribute bitsets, and placeholder records for class ids no class
// uses. The program has one (GetClassRegistry); tests may build their own with their own records.
//
// Registration and index assignment happen on the main thread before other threads use the
// registry; afterwards everything but the placeholder map is read without locks.

#include "Runtime/BaseClasses/RTTI.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Threading/ReadWriteLock.h"

class ClassRegistry
{
public:
    struct ClassCallbacks
    {
        int32_t classID;
        ClassRegistrationRecord::CallbackFunction* initialize;
        ClassRegistrationRecord::CallbackFunction* postInitialize;
        ClassRegistrationRecord::CallbackFunction* cleanup;
    };

    explicit ClassRegistry(MemLabelId label = kMemBaseObject);
    ~ClassRegistry();

    ClassRegistry(const ClassRegistry&) = delete;
    ClassRegistry& operator=(const ClassRegistry&) = delete;

    // Copies the record into the class's static storage and enters it into the maps. A class id
    // that is already registered is reported and the later class wins.
    void RegisterClass(const ClassRegistrationRecord& record);
    // A plain value type (message parameter types): no base, no factory, module "undefined".
    void RegisterNonObjectType(int32_t classID, RTTI* destination, const char* name, const char* classNamespace);

    // The registered record, or null.
    const RTTI* FindRTTIByClassID(int32_t classID) const;
    // A record for a class id nothing registered (callers try FindRTTIByClassID first): named
    // "[UNREGISTERED]", module "undefined"; the same record on every call. Thread-safe.
    const RTTI* GetOrCreatePlaceholder(int32_t classID);
    // By name: exact (strcmp), or the first name in bucket order equal ignoring ASCII case.
    const RTTI* FindRTTIByName(const char* name, bool caseInsensitive = false) const;
    // Appends the records of type and every class derived from it (type first, index order),
    // leaving out the abstract ones when asked.
    void GetDerivedTypes(const RTTI& type, dynamic_array<const RTTI*>& out, bool onlyNonAbstract) const;
    // The same list in place of what out held: for callers that reuse one list per query.
    void FindAllDerivedClasses(const RTTI& type, dynamic_array<const RTTI*>& out, bool onlyNonAbstract) const;

    // Numbers every registered class by a depth-first walk of the class forest with siblings in
    // name order: Object's tree first (Object = 0), then the other roots. Run once after every
    // class registered, before any object exists. Also fills the attribute bitsets.
    void AssignRuntimeTypeIndices();

    // Every non-null callback: initialize and post-initialize in ascending class-id order,
    // cleanup in descending order.
    void CallInitializeClassHooks();
    void CallPostInitializeClassHooks();
    void CallCleanupClassHooks();

    // Runtime type array.
    uint32_t GetRuntimeTypeCount() const { return m_RuntimeTypeCount; }
    // The record at a runtime type index, null outside the array.
    const RTTI* GetRuntimeType(uint32_t index) const
    {
        return index < m_RuntimeTypeCount ? m_RuntimeTypes[index] : nullptr;
    }

    // Number of classes registered by id (value types included).
    size_t GetRegisteredCount() const { return m_IDMap.size(); }
    // Calls function(record) for every registered record, in the id map's bucket order.
    template<typename TFunction>
    void ForEachRegistered(TFunction function) const
    {
        for (const auto& bucket : m_IDMap)
            function(*bucket.value);
    }

    // The list of attribute bitsets this registry fills (the process-wide list by default).
    void SetAttributeBitsetList(ClassAttributeBitset* head) { m_AttributeBitsets = head; }

private:
    struct Node
    {
        RTTI* record;
        int32_t firstChild;
        int32_t nextSibling;
    };

    int32_t CreateNode(RTTI* record, dynamic_array<Node>& nodes);
    uint32_t NumberSubtree(dynamic_array<Node>& nodes, int32_t node, uint32_t start);
    void StoreCallbacks(const ClassCallbacks& callbacks);

    MemLabelId m_Label;
    IntHashMap<RTTI*> m_IDMap;
    ConstCharPtrHashMap<RTTI*> m_NameMap;
    dynamic_array<ClassCallbacks> m_Callbacks;     // sorted by class id
    ReadWriteLock m_PlaceholderLock;
    IntHashMap<RTTI*> m_Placeholders;
    ClassAttributeBitset* m_AttributeBitsets;
    uint32_t m_RuntimeTypeCount;
    const RTTI* m_RuntimeTypes[RTTI::kMaxRuntimeTypeCount];
};

// The program's registry; created with the object registry (it exists from the first use).
ClassRegistry& GetClassRegistry();

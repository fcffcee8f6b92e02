/*
 * Keeps the registered types and numbers them so that a query for derived types becomes a scan of
 * one index range. RegisterClass copies a record into the storage its caller supplies and enters
 * that address in the id and name maps. AssignRuntimeTypeIndices then builds a tree from the base
 * pointers, numbers it depth first and fills the attribute bitsets, so derived-type queries must
 * come after it and new registrations need another pass. Class hooks sit in a separate array
 * sorted by class id. The placeholder map is the one part guarded by a lock here.
 */
#include "Runtime/BaseClasses/ClassRegistry.h"

#include "Runtime/BaseClasses/Object.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cstring>

namespace
{
    ClassAttributeBitset* g_AttributeBitsetList = nullptr;
}

// Links the bitset into the global list, newest first. It starts with all bits clear and gets its
// contents when indices are assigned.
ClassAttributeBitset::ClassAttributeBitset(const void* key)
    : m_Key(key), m_Next(g_AttributeBitsetList)
{
    ClearAll();
    g_AttributeBitsetList = this;
}

// Links into the caller's list instead, which keeps the bitset out of the global one.
ClassAttributeBitset::ClassAttributeBitset(const void* key, ClassAttributeBitset*& listHead)
    : m_Key(key), m_Next(listHead)
{
    ClearAll();
    listHead = this;
}

ClassAttributeBitset* ClassAttributeBitset::GetListHead()
{
    return g_AttributeBitsetList;
}

ClassRegistry::ClassRegistry(MemLabelId label)
    : m_Label(label),
      m_IDMap(kMemHashMap),
      m_NameMap(kMemHashMap),
      m_Callbacks(label),
      m_Placeholders(kMemHashMap),
      m_AttributeBitsets(g_AttributeBitsetList),
      m_RuntimeTypeCount(0)
{
    for (const RTTI*& entry : m_RuntimeTypes)
        entry = nullptr;
}

// Frees the placeholders, which the registry allocated itself. Registered records belong to
// whoever supplied their storage. Pointers from GetOrCreatePlaceholder end here.
ClassRegistry::~ClassRegistry()
{
    for (auto& bucket : m_Placeholders)
        ZOLVA_FREE(kMemBaseObject, bucket.value);
}

void ClassRegistry::RegisterClass(const ClassRegistrationRecord& record)
{
    const int32_t classID = record.rtti.classID;
    // A duplicate id is reported but not refused. The check has to precede the copy below, which
    // could overwrite the existing record if both share the same storage.
    auto existing = m_IDMap.find(classID);
    if (existing != m_IDMap.end())
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, 0,
                        "ClassID %d (%s) conflicts with that of another class (%s). Please resolve the conflict.",
                        classID, record.rtti.className, existing->value->className);
    }

    RTTI* storage = record.storage;
    *storage = record.rtti;
    // The map holds the address of the storage, so that storage must outlive the registry's use of
    // it.
    m_IDMap.insert_or_assign(classID, storage);

    if (record.initialize != nullptr || record.postInitialize != nullptr || record.cleanup != nullptr)
        StoreCallbacks(ClassCallbacks{classID, record.initialize, record.postInitialize, record.cleanup});

    // An excluded class can still be found by id, but not by name, and it gets no runtime type
    // index.
    if (!storage->isExcluded)
        m_NameMap.insert_or_assign(storage->className, storage);
}

// Builds a record without hooks and sends it through RegisterClass, so value types share the id
// and name maps with classes. A null namespace becomes an empty string.
void ClassRegistry::RegisterNonObjectType(int32_t classID, RTTI* destination, const char* name, const char* classNamespace)
{
    ClassRegistrationRecord record = {};
    record.rtti = RTTI ZOLVA_RTTI_PLACEHOLDER_INITIALIZER;
    record.rtti.className = name;
    record.rtti.classNamespace = classNamespace != nullptr ? classNamespace : "";
    record.rtti.module = "undefined";
    record.rtti.classID = classID;
    record.rtti.size = 0;
    record.storage = destination;
    RegisterClass(record);
}

// Keeps the array sorted by class id, as the binary search requires, with one entry per id; a
// repeated id replaces its hooks. Adding 5 to 1, 4, 9 gives index 2, appends 5 at index 3 and
// swaps once to reach 1, 4, 5, 9.
void ClassRegistry::StoreCallbacks(const ClassCallbacks& callbacks)
{
    ClassCallbacks* position = std::lower_bound(m_Callbacks.begin(), m_Callbacks.end(), callbacks.classID,
                                                [](const ClassCallbacks& entry, int32_t id) { return entry.classID < id; });
    if (position != m_Callbacks.end() && position->classID == callbacks.classID)
    {
        *position = callbacks;
        return;
    }
    // The position is saved as an index because push_back may move the array and invalidate the
    // pointer.
    const size_t index = position - m_Callbacks.begin();
    m_Callbacks.push_back(callbacks);
    // Move the new entry into its sorted place.
    for (size_t i = m_Callbacks.size() - 1; i > index; --i)
        std::swap(m_Callbacks[i], m_Callbacks[i - 1]);
}

const RTTI* ClassRegistry::FindRTTIByClassID(int32_t classID) const
{
    return m_IDMap.find_value(classID, nullptr);
}

// Returns one stable record per id, creating it on first request. It does not look in the id map,
// so a registered id would get a placeholder too.
const RTTI* ClassRegistry::GetOrCreatePlaceholder(int32_t classID)
{
    {
        ReadWriteLock::AutoReadLock lock(m_PlaceholderLock);
        RTTI* found = m_Placeholders.find_value(classID, nullptr);
        if (found != nullptr)
            return found;
    }

    // The read lock ended with its block above, so the thread does not wait for the write lock
    // while still holding the other.
    ReadWriteLock::AutoWriteLock lock(m_PlaceholderLock);
    RTTI* record = (RTTI*)ZOLVA_MALLOC(kMemBaseObject, sizeof(RTTI));
    *record = RTTI ZOLVA_RTTI_PLACEHOLDER_INITIALIZER;
    record->classID = classID;
    auto inserted = m_Placeholders.insert(classID, record);
    if (!inserted.second)
    {
        // Another thread made it between the two locks.
        ZOLVA_FREE(kMemBaseObject, record);
        return inserted.first->value;
    }
    return record;
}

const RTTI* ClassRegistry::FindRTTIByName(const char* name, bool caseInsensitive) const
{
    if (name == nullptr)
        return nullptr;
    if (!caseInsensitive)
        return m_NameMap.find_value(name, nullptr);
    // The hash map works only for exact names, so this is a linear scan. If two names differ only
    // in case, the first in bucket order wins.
    for (const auto& bucket : m_NameMap)
        if (StrICmp(bucket.key, name) == 0)
            return bucket.value;
    return nullptr;
}

// Appends the type itself and its descendants, which occupy consecutive indices. With index 5 and
// descendantCount 3 it visits 5, 6 and 7. A count of 0 means the type was not numbered, and
// nothing is added.
void ClassRegistry::GetDerivedTypes(const RTTI& type, dynamic_array<const RTTI*>& out, bool onlyNonAbstract) const
{
    if (type.descendantCount == 0 || type.runtimeTypeIndex >= m_RuntimeTypeCount)
        return;
    const uint32_t end = std::min<uint32_t>(type.runtimeTypeIndex + type.descendantCount, m_RuntimeTypeCount);
    for (uint32_t i = type.runtimeTypeIndex; i < end; ++i)
    {
        const RTTI* derived = m_RuntimeTypes[i];
        if (derived == nullptr || (onlyNonAbstract && derived->isAbstract))
            continue;
        out.push_back(derived);
    }
}

void ClassRegistry::FindAllDerivedClasses(const RTTI& type, dynamic_array<const RTTI*>& out, bool onlyNonAbstract) const
{
    out.clear();
    GetDerivedTypes(type, out, onlyNonAbstract);
}

// Gives a record its tree node, creating the nodes of its bases first. Meanwhile runtimeTypeIndex
// holds the node's index, which is how a second visit finds the existing node. An excluded base
// gets a node too, so its children stay linked to it.
int32_t ClassRegistry::CreateNode(RTTI* record, dynamic_array<Node>& nodes)
{
    if (record->runtimeTypeIndex != RTTI::kUndefinedRuntimeTypeIndex)
        return (int32_t)record->runtimeTypeIndex;

    int32_t parent = -1;
    if (record->base != nullptr)
        parent = CreateNode(const_cast<RTTI*>(record->base), nodes);

    const int32_t index = (int32_t)nodes.size();
    nodes.push_back(Node{record, -1, -1});
    record->runtimeTypeIndex = (uint32_t)index;

    // Nodes refer to each other by index, and the link pointer is taken only after push_back,
    // since growth may move the array.
    if (parent >= 0)
    {
        // Children stay in ascending name order: insert before the first not-smaller name.
        int32_t* link = &nodes[parent].firstChild;
        while (*link >= 0 && std::strcmp(nodes[*link].record->className, record->className) < 0)
            link = &nodes[*link].nextSibling;
        nodes[index].nextSibling = *link;
        *link = index;
    }
    return index;
}

// Numbers a subtree depth first and returns the next free index. A class with two leaf children
// and start 10 gets 10, the children 11 and 12, its count is 3 and the result is 13. If that class
// is excluded, the children get 10 and 11 and its own count is 0.
uint32_t ClassRegistry::NumberSubtree(dynamic_array<Node>& nodes, int32_t node, uint32_t start)
{
    RTTI* record = nodes[node].record;
    uint32_t next = start;
    const bool numbered = !record->isExcluded;
    if (numbered)
    {
        record->runtimeTypeIndex = start;
        ++next;
    }
    for (int32_t child = nodes[node].firstChild; child >= 0; child = nodes[child].nextSibling)
        next = NumberSubtree(nodes, child, next);
    record->descendantCount = numbered ? next - start : 0;
    return next;
}

void ClassRegistry::AssignRuntimeTypeIndices()
{
    dynamic_array<Node> nodes(kMemTempAlloc);
    nodes.reserve(m_IDMap.size() + 1);

    // CreateNode treats any defined index as an existing node, so values from an earlier pass must
    // go first.
    for (auto& bucket : m_IDMap)
        bucket.value->runtimeTypeIndex = RTTI::kUndefinedRuntimeTypeIndex;

    // Object's tree first, then every other class in the id map's bucket order.
    RTTI* root = m_IDMap.find_value(0, nullptr);
    if (root != nullptr && !root->isExcluded)
        CreateNode(root, nodes);
    for (auto& bucket : m_IDMap)
        if (!bucket.value->isExcluded)
            CreateNode(bucket.value, nodes);

    // The field still holds node indices; clear it so that the loop below can tell numbered
    // records from those not yet reached.
    for (Node& node : nodes)
    {
        node.record->runtimeTypeIndex = RTTI::kUndefinedRuntimeTypeIndex;
        node.record->descendantCount = 0;
    }

    uint32_t total = 0;
    // Bases precede their children in the array, so an unnumbered record met here starts a new
    // tree. An excluded root is skipped, and its children then start trees of their own.
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        if (nodes[i].record->isExcluded || nodes[i].record->runtimeTypeIndex != RTTI::kUndefinedRuntimeTypeIndex)
            continue;
        total = NumberSubtree(nodes, (int32_t)i, total);
    }

    if (total > RTTI::kMaxRuntimeTypeCount)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, 0,
                        "Too many classes registered (%u); only %u runtime type indices exist. The classes beyond them cannot be created.",
                        total, (unsigned)RTTI::kMaxRuntimeTypeCount);
        total = RTTI::kMaxRuntimeTypeCount;
    }

    // Clears entries left by an earlier pass that may have numbered more classes.
    for (const RTTI*& entry : m_RuntimeTypes)
        entry = nullptr;
    m_RuntimeTypeCount = total;
    for (auto& bucket : m_IDMap)
    {
        const RTTI* record = bucket.value;
        if (!record->isExcluded && record->runtimeTypeIndex < total)
            m_RuntimeTypes[record->runtimeTypeIndex] = record;
    }

    // Attribute bitsets.
    PointerHashMap<const void*, ClassAttributeBitset*> bitsets(kMemTempAlloc);
    // The bits are runtime type indices, so renumbering makes the old ones meaningless and each
    // set is rebuilt.
    for (ClassAttributeBitset* set = m_AttributeBitsets; set != nullptr; set = set->GetNext())
    {
        set->ClearAll();
        bitsets.insert(set->GetKey(), set);
    }
    if (bitsets.empty())
        return;
    for (auto& bucket : m_IDMap)
    {
        const RTTI* record = bucket.value;
        if (record->isExcluded)
            continue;
        for (uint64_t i = 0; i < record->attributeCount; ++i)
        {
            // Keys match by address, not by text. An attribute without a bitset is skipped.
            ClassAttributeBitset* set = bitsets.find_value(record->attributes[i].key, nullptr);
            if (set != nullptr)
                set->Set(record->runtimeTypeIndex);
        }
    }
}

// Runs the hooks in ascending class id order, whatever the order of registration or inheritance.
void ClassRegistry::CallInitializeClassHooks()
{
    for (size_t i = 0; i < m_Callbacks.size(); ++i)
        if (m_Callbacks[i].initialize != nullptr)
            m_Callbacks[i].initialize();
}

void ClassRegistry::CallPostInitializeClassHooks()
{
    for (size_t i = 0; i < m_Callbacks.size(); ++i)
        if (m_Callbacks[i].postInitialize != nullptr)
            m_Callbacks[i].postInitialize();
}

// Runs in descending id order, the reverse of initialization. The decrement inside the condition
// lets the unsigned counter stop after index 0 and handles an empty array.
void ClassRegistry::CallCleanupClassHooks()
{
    for (size_t i = m_Callbacks.size(); i-- > 0;)
        if (m_Callbacks[i].cleanup != nullptr)
            m_Callbacks[i].cleanup();
}

// The record itself is needed only during the call, but its storage and the strings it points to
// must live on.
void class_registration_detail::SubmitClassRegistration(ClassRegistry& registry, const ClassRegistrationRecord& record)
{
    registry.RegisterClass(record);
}

/*
 * Finds objects by resource path and lists or loads what they depend on, using two sorted vectors
 * and binary search. SortAfterRead puts both in order after a read, and AddEntry and
 * AddDependencies insert at the sorted position, so code that changes the vectors directly must
 * keep that order. GetPathRange yields the entries for a path, and an object's instance ID then
 * leads to its dependency record, from which CollectDependencies and PreloadDependencies walk the
 * graph.
 */
#include "Runtime/Misc/ResourceManager.h"

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

ZOLVA_IMPLEMENT_CLASS(ResourceManager, 147, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(ResourceManager)
INSTANTIATE_TEMPLATE_TRANSFER(ResourceManager)

namespace
{
    // Byte order of unsigned characters, a prefix first.
    bool PathLess(const core::string& a, const core::string& b)
    {
        const size_t n = std::min(a.size(), b.size());
        const int order = std::memcmp(a.c_str(), b.c_str(), n);
        return order != 0 ? order < 0 : a.size() < b.size();
    }

    bool EntryLess(const ResourceManager::Entry& a, const ResourceManager::Entry& b) { return PathLess(a.first, b.first); }

    // Changes only the bytes A to Z, so the result does not depend on the locale and non-ASCII
    // bytes stay as they are.
    core::string ToLowerASCII(const core::string& text)
    {
        core::string lower(text);
        for (size_t i = 0; i < lower.size(); ++i)
            if (lower[i] >= 'A' && lower[i] <= 'Z')
                lower[i] = (char)(lower[i] - 'A' + 'a');
        return lower;
    }
}

template<class TransferFunction>
void ResourceManager_Dependency::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Object);
    TRANSFER(m_Dependencies);
    transfer.Align();
}

template<class TransferFunction>
void ResourceManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Container);
    TRANSFER(m_DependentAssets);
    transfer.Align();
    if (transfer.IsReading())
        SortAfterRead();
}

void ResourceManager::SortAfterRead()
{
    // A stable sort keeps entries that share a path in their stored order.
    std::stable_sort(m_Container.begin(), m_Container.end(), &EntryLess);
    // FindDependencies searches by instance ID, so the records must follow the IDs their
    // references have now, whatever the stored order was.
    std::sort(m_DependentAssets.begin(), m_DependentAssets.end(),
              [](const ResourceManager_Dependency& a, const ResourceManager_Dependency& b) {
                  return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID();
              });
}

void ResourceManager::AddEntry(const core::string& path, PPtr<Object> object)
{
    // The path is stored as given while GetPathRange searches in lower case, so callers must pass
    // lower case. The new entry goes behind those with an equal path, and the insertion
    // invalidates ranges obtained earlier.
    const Entry entry(path, object);
    m_Container.insert(std::upper_bound(m_Container.begin(), m_Container.end(), entry, &EntryLess), entry);
}

void ResourceManager::AddDependencies(PPtr<Object> object, const std::vector<PPtr<Object> >& dependencies)
{
    ResourceManager_Dependency dependency;
    dependency.m_Object = object;
    dependency.m_Dependencies = dependencies;
    // A second record for the same object is not merged. It lands behind the first, which is the
    // one FindDependencies returns.
    auto at = std::upper_bound(m_DependentAssets.begin(), m_DependentAssets.end(), object.GetInstanceID(),
                               [](InstanceID value, const ResourceManager_Dependency& entry) { return value < entry.m_Object.GetInstanceID(); });
    m_DependentAssets.insert(at, dependency);
}

ResourceManager::Range ResourceManager::GetPathRange(const core::string& path) const
{
    // The null object is only filler, as EntryLess compares paths alone. An unknown path gives an
    // empty range.
    const Entry key(ToLowerASCII(path), PPtr<Object>());
    return std::equal_range(m_Container.begin(), m_Container.end(), key, &EntryLess);
}

const ResourceManager_Dependency* ResourceManager::FindDependencies(InstanceID id) const
{
    auto it = std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), id,
                               [](const ResourceManager_Dependency& entry, InstanceID value) { return entry.m_Object.GetInstanceID() < value; });
    // The search stops at the first ID not below the wanted one, so equality still has to be
    // tested. The pointer lasts until the vector next changes.
    return it != m_DependentAssets.end() && it->m_Object.GetInstanceID() == id ? &*it : nullptr;
}

// Appends id and everything reachable from it. IDs already in out count as visited, so repeated
// calls with one vector build a union without duplicates.
void ResourceManager::CollectDependencies(InstanceID id, std::vector<InstanceID>& out) const
{
    // Iterative depth-first walk in the order a recursion would take; a long chain in the data
    // cannot exhaust the stack.
    std::unordered_set<InstanceID> seen(out.begin(), out.end());
    std::vector<InstanceID> stack(1, id);
    while (!stack.empty())
    {
        const InstanceID current = stack.back();
        stack.pop_back();
        // An ID can be pushed several times before it is popped. This test drops the repeats and
        // ends cycles.
        if (!seen.insert(current).second)
            continue;
        out.push_back(current);
        // Pushing in reverse makes the first dependency pop first: with A needing B and C, and B
        // needing D, the order is A, B, D, C.
        if (const ResourceManager_Dependency* entry = FindDependencies(current))
            for (auto it = entry->m_Dependencies.rbegin(); it != entry->m_Dependencies.rend(); ++it)
                stack.push_back(it->GetInstanceID());
    }
}

void ResourceManager::PreloadDependencies(InstanceID id) const
{
    // The first pass resolves just the MonoScript dependencies of the whole graph and the second
    // resolves all of them, so scripts come before the objects that may use them.
    for (int pass = 0; pass < 2; ++pass)
    {
        std::unordered_set<InstanceID> visited;
        std::vector<InstanceID> stack(1, id);
        while (!stack.empty())
        {
            const InstanceID current = stack.back();
            stack.pop_back();
            const ResourceManager_Dependency* entry = FindDependencies(current);
            // An object without a record has nothing to walk, and its parent's loop has already
            // dealt with it. The starting id itself is resolved only if something in the graph
            // depends on it.
            if (entry == nullptr || !visited.insert(current).second)
                continue;
            for (const PPtr<Object>& dependency : entry->m_Dependencies)
            {
                const InstanceID d = dependency.GetInstanceID();
                bool resolve = pass == 1;
                if (pass == 0)
                {
                    // Finds the type without loading the object. If neither source knows it, the
                    // dependency waits for the second pass.
                    Object* loaded = Object::IDToPointer(d);
                    const RTTI* type = loaded != nullptr ? loaded->GetType()
                                       : GetPersistentManagerPtr() != nullptr ? GetPersistentManager().GetSerializedType(d) : nullptr;
                    resolve = type == TypeOf<MonoScript>();
                }
                if (resolve)
                    PPtrDereference(d);
            }
            for (auto it = entry->m_Dependencies.rbegin(); it != entry->m_Dependencies.rend(); ++it)
                stack.push_back(it->GetInstanceID());
        }
    }
}

ResourceManager* GetResourceManager()
{
    return static_cast<ResourceManager*>(GetManagerFromContext(ManagerContext::kResourceManager));
}

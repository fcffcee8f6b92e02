#pragma once

// The assets scripts may load by path from the project's Resources folders, and for each of them
// the objects it needs. Paths are looked up lower-cased; several entries may share a path and
// keep their file order.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/Word.h"

#include <utility>
#include <vector>

struct ResourceManager_Dependency
{
    DECLARE_SERIALIZE(ResourceManager_Dependency)
    PPtr<Object> m_Object;
    std::vector<PPtr<Object> > m_Dependencies;
};

class ResourceManager : public GlobalGameManager
{
    ZOLVA_DECLARE_CLASS(ResourceManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef std::pair<core::string, PPtr<Object> > Entry;
    typedef std::vector<Entry>::const_iterator Iterator;
    typedef std::pair<Iterator, Iterator> Range;

    ResourceManager(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}

    // Entries whose path equals path with ASCII letters lower-cased.
    Range GetPathRange(const core::string& path) const;
    Range GetAllRange() const { return Range(m_Container.begin(), m_Container.end()); }
    // Appends id and its dependency closure, depth first, each instance id once.
    void CollectDependencies(InstanceID id, std::vector<InstanceID>& out) const;
    // Loads the dependency closure of id (scripts in a first pass); id itself is not loaded.
    void PreloadDependencies(InstanceID id) const;

    // Adds an entry in file order (content building and tests).
    void AddEntry(const core::string& path, PPtr<Object> object);
    void AddDependencies(PPtr<Object> object, const std::vector<PPtr<Object> >& dependencies);
    // Orders the container by path (stable) and the dependencies by object, as after a read.
    void SortAfterRead();

private:
    const ResourceManager_Dependency* FindDependencies(InstanceID id) const;

    // Sorted by path; equal paths in file order.
    std::vector<Entry> m_Container;
    // Sorted by object instance id.
    std::vector<ResourceManager_Dependency> m_DependentAssets;
};

// Null before the settings managers are loaded.
ResourceManager* GetResourceManager();

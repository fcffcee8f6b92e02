#pragma once

// The program's one persistent manager: path names get stable file indices in the order they are
// first met. Names are compared after folding A to Z to lower case; the spelling of the first
// registration is the one kept.
//
// Built-in names: "library/zolva default resources" (the default resources, also listed as
// "Library/zolva default resources") and "library/zolva editor resources" are opened with read
// option 0x1000000.

#include "Runtime/Serialization/PersistentManager.h"

#include <map>

class PathNamePersistentManager : public PersistentManager
{
public:
    explicit PathNamePersistentManager(MemLabelId label);
    ~PathNamePersistentManager() override;

    int RegisterPathName(const char* path, bool create) override;
    int FindPathIndex(const char* path, bool create) override;
    core::string PathNameOfIndex(int index) const override;
    core::string PathNameOfIndexCopy(int index) const override;

private:
    typedef std::map<core::string, int, std::less<core::string>,
                     LabelledSTLAllocator<std::pair<const core::string, int>, kMemManagerId> > PathToIndexMap;

    PathToIndexMap m_PathToIndex;
    dynamic_array<core::string> m_IndexToPath;
};

// Creates the manager (label "Manager"), installs it as the mapping of references in serialized
// data and as the receiver of destroyed persistent objects, fills the class id remap table and
// registers the type converters (once). Start-up, after the classes registered.
void InitPathNamePersistentManager();
// Destroys the manager and takes those installations back. Shut-down.
void CleanupPersistentManager();
// The manager; null before InitPathNamePersistentManager and after CleanupPersistentManager.
PathNamePersistentManager* GetPersistentManagerPtr();
PathNamePersistentManager& GetPersistentManager();

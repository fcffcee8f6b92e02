#pragma once

// The TagManager names three small integer spaces: tags (a game object's 16-bit tag id), layers
// (0-31) and sorting layers (ordered for 2D drawing, addressed by a unique id or by a value
// relative to the default layer). Built-in names are registered in code on every reset; user names
// come from the project's serialized TagManager. Main thread only.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/LabelledSTLAllocator.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"

#include <functional>
#include <map>

struct SortingLayerEntry
{
    DECLARE_SERIALIZE_NO_PPTR(SortingLayerEntry)

    core::string name;
    uint32_t uniqueID;
    // Not serialized; only copied.
    bool flag;

    SortingLayerEntry() : uniqueID(1), flag(false) {}
    SortingLayerEntry(const char* name_, uint32_t uniqueID_) : name(name_), uniqueID(uniqueID_), flag(false) {}
};

class TagManager : public GlobalGameManager
{
    ZOLVA_DECLARE_CLASS(TagManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kLayerCount = 32,
        kFirstUserLayer = 8,
        kFirstUserTag = 20000,
        kLastUserTag = 30000
    };

    typedef std::map<core::string, int, std::less<core::string>,
                     LabelledSTLAllocator<std::pair<const core::string, int>, kMemPermanentId> > NameToIDMap;
    typedef std::map<int, core::string, std::less<int>,
                     LabelledSTLAllocator<std::pair<const int, core::string>, kMemPermanentId> > IDToNameMap;

    TagManager(MemLabelId label, ObjectCreationMode mode);
    ~TagManager() override;

    // Slot 6: the built-in names only, and the single "Default" sorting layer.
    void Reset() override;
    bool IgnoreInUnusedAssetScan() const override { return true; }

    // Duplicates are reported and ignored (the first registration wins).
    void RegisterTag(int id, const char* name);
    void RegisterLayer(int index, const char* name);

    // -1 for an unknown name.
    int StringToTag(const char* name) const;
    // Empty for an unknown id.
    core::string TagToString(int id) const;
    int StringToLayer(const char* name) const;
    // The name of layer 0-31; anything else is reported and gives an empty name.
    core::string LayerToString(int index) const;

    // Sorting layers: a value is the position relative to the default layer.
    uint32_t GetSortingLayerUniqueIDFromValue(int value) const;
    uint32_t GetSortingLayerIDFromName(const char* name) const;
    int GetSortingLayerValueFromUniqueID(uint32_t id) const;
    bool IsSortingLayerUniqueIDValid(uint32_t id) const;
    size_t GetSortingLayerCount() const { return m_SortingLayers.size(); }
    const SortingLayerEntry& GetSortingLayer(size_t index) const { return m_SortingLayers[index]; }
    int GetDefaultSortingLayerIndex() const { return m_DefaultSortingLayerIndex; }
    // Replaces the sorting layers, then makes sure a default layer exists (inserted first when
    // missing) and finds it.
    void SetSortingLayers(const dynamic_array<SortingLayerEntry>& layers);

    const IDToNameMap& GetTags() const { return *m_NameByTag; }

    // Carries the attribute that stops the unused-asset collection from following references.
    static const ClassAttributeEntry* GetClassAttributes(uint64_t& count);

private:
    void EnsureDefaultSortingLayer();

    NameToIDMap* m_TagByName;
    IDToNameMap* m_NameByTag;
    NameToIDMap* m_LayerByName;
    core::string m_LayerNames[kLayerCount];
    dynamic_array<SortingLayerEntry> m_SortingLayers;
    int m_DefaultSortingLayerIndex;
};

// The manager from the manager context; null before it is loaded.
TagManager* GetTagManager();

// The tag id for a name coming from scripts; an empty or unknown name is reported (tied to the
// context object) and gives -1.
int ExtractTag(const char* tagName, const Object* contextObject);

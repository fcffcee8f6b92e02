/*
 * Keeps the tags, the layer names and the ordered sorting layers, and answers lookups between
 * names, ids and positions. Reset installs the built-in names; a reading Transfer calls it first
 * and then adds the stored user entries through RegisterTag and RegisterLayer. A sorting layer's
 * value is its position relative to the default layer, the entry with unique id 0, so code that
 * changes the list must run EnsureDefaultSortingLayer afterwards. ExtractTag does its lookup on
 * the manager found in the manager context.
 */
#include "Runtime/BaseClasses/TagManager.h"

#include "Runtime/BaseClasses/ClassAttributes.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <cstdio>
#include <type_traits>

ZOLVA_IMPLEMENT_CLASS(TagManager, 78, kClassSealed)

namespace
{
    const ClassAttributeEntry kTagManagerAttributes[] = {
        {&kNoFollowReferencesInUnusedAssetScan, nullptr}
    };

    void LogPlain(const core::string& message, InstanceID instanceID)
    {
        LogString(message.c_str(), 0, __FILE__, __LINE__, kLogModeLog, instanceID);
    }
}

const ClassAttributeEntry* TagManager::GetClassAttributes(uint64_t& count)
{
    count = sizeof(kTagManagerAttributes) / sizeof(kTagManagerAttributes[0]);
    return kTagManagerAttributes;
}

TagManager::TagManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode),
      m_TagByName(ZOLVA_NEW(NameToIDMap, kMemResource)()),
      m_NameByTag(ZOLVA_NEW(IDToNameMap, kMemResource)()),
      m_LayerByName(ZOLVA_NEW(NameToIDMap, kMemResource)()),
      m_SortingLayers(label),
      m_DefaultSortingLayerIndex(0)
{
    // Reset clears the three maps through their pointers, so it can run only after the
    // initialisers have allocated them.
    Reset();
}

TagManager::~TagManager()
{
    ZOLVA_DELETE(m_TagByName, kMemResource);
    ZOLVA_DELETE(m_NameByTag, kMemResource);
    ZOLVA_DELETE(m_LayerByName, kMemResource);
}

void TagManager::Reset()
{
    m_TagByName->clear();
    m_NameByTag->clear();
    m_LayerByName->clear();
    // The slots must be emptied before the built-in layers are registered, because RegisterLayer
    // refuses a slot that already has a name.
    for (core::string& name : m_LayerNames)
        name.clear();

    m_SortingLayers.clear();
    m_SortingLayers.push_back(SortingLayerEntry("Default", 0));
    m_DefaultSortingLayerIndex = 0;

    // Ids are given explicitly and are not contiguous: tag 4 and, below, layer 3 get no built-in
    // name.
    RegisterTag(0, "Untagged");
    RegisterTag(1, "Respawn");
    RegisterTag(2, "Finish");
    RegisterTag(3, "EditorOnly");
    RegisterTag(5, "MainCamera");
    RegisterTag(7, "GameController");
    RegisterTag(6, "Player");

    RegisterLayer(0, "Default");
    RegisterLayer(1, "TransparentFX");
    RegisterLayer(2, "Ignore Raycast");
    RegisterLayer(4, "Water");
    RegisterLayer(5, "UI");
}

void TagManager::RegisterTag(int id, const char* name)
{
    if (name == nullptr)
        name = "";
    const core::string key(name);
    // emplace never overwrites, so the first registration wins, separately in each map.
    // Registering "Player" again under an unused id 9 would log a message and leave
    // StringToTag("Player") at 6, yet TagToString(9) would return "Player". Empty names may repeat
    // without a message here.
    if (!m_TagByName->emplace(key, id).second && !key.empty())
        LogPlain("Default GameObject Tag: " + key + " already registered", GetInstanceID());
    if (!m_NameByTag->emplace(id, key).second)
        LogPlain("Default GameObject Tag for name: " + key + " already registered", GetInstanceID());
}

void TagManager::RegisterLayer(int index, const char* name)
{
    // The unsigned cast covers negative indices in the same compare: -1 becomes 4294967295 and is
    // rejected.
    if ((unsigned)index >= kLayerCount)
    {
        ErrorStringInstance("Layer index out of bounds", GetInstanceID());
        return;
    }
    if (name == nullptr)
        name = "";
    const core::string key(name);
    if (!m_LayerByName->emplace(key, index).second && !key.empty())
        LogPlain("Default GameObject BitMask: " + key + " already registered", GetInstanceID());
    if (!m_LayerNames[index].empty())
    {
        LogPlain("Default GameObject BitMask for name: " + key + " already registered", GetInstanceID());
        return;
    }
    m_LayerNames[index] = key;
}

int TagManager::StringToTag(const char* name) const
{
    auto found = m_TagByName->find(core::string(name != nullptr ? name : ""));
    return found != m_TagByName->end() ? found->second : -1;
}

core::string TagManager::TagToString(int id) const
{
    auto found = m_NameByTag->find(id);
    // An unknown id and a tag registered with an empty name both give an empty string, so callers
    // can't tell them apart.
    return found != m_NameByTag->end() ? found->second : core::string();
}

int TagManager::StringToLayer(const char* name) const
{
    auto found = m_LayerByName->find(core::string(name != nullptr ? name : ""));
    return found != m_LayerByName->end() ? found->second : -1;
}

core::string TagManager::LayerToString(int index) const
{
    if ((unsigned)index >= kLayerCount)
    {
        ErrorStringInstance("Layer index out of bounds", GetInstanceID());
        return core::string();
    }
    return m_LayerNames[index];
}

uint32_t TagManager::GetSortingLayerUniqueIDFromValue(int value) const
{
    // With the layers Back, Default, Front the default index is 1, so value -1 gives index 0
    // (Back) and value 1 gives index 2 (Front). The sum is made in 64 bits so that an extreme
    // value can't overflow before the range check.
    const int64_t index = (int64_t)value + m_DefaultSortingLayerIndex;
    if (index < 0 || index >= (int64_t)m_SortingLayers.size())
        return 0;
    return m_SortingLayers[(size_t)index].uniqueID;
}

uint32_t TagManager::GetSortingLayerIDFromName(const char* name) const
{
    if (name == nullptr || name[0] == 0)
        return 0;
    // The first match wins when names repeat. An unknown name gives 0, the same answer as for the
    // default layer.
    for (const SortingLayerEntry& entry : m_SortingLayers)
        if (entry.name == name)
            return entry.uniqueID;
    return 0;
}

int TagManager::GetSortingLayerValueFromUniqueID(uint32_t id) const
{
    if (id == 0)
        return 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
        if (m_SortingLayers[i].uniqueID == id)
            return (int)i - m_DefaultSortingLayerIndex;
    return 0;
}

bool TagManager::IsSortingLayerUniqueIDValid(uint32_t id) const
{
    if (id == 0)
        return true;
    for (const SortingLayerEntry& entry : m_SortingLayers)
        if (entry.uniqueID == id)
            return true;
    return false;
}

void TagManager::SetSortingLayers(const dynamic_array<SortingLayerEntry>& layers)
{
    m_SortingLayers = layers;
    // The new list may lack the default layer or hold it at another position, which would leave
    // the cached index stale.
    EnsureDefaultSortingLayer();
}

void TagManager::EnsureDefaultSortingLayer()
{
    bool found = false;
    for (const SortingLayerEntry& entry : m_SortingLayers)
        found |= entry.uniqueID == 0;
    // Going in at the front gives the existing layers positive values: Back, Front becomes Default
    // 0, Back 1, Front 2.
    if (!found)
        m_SortingLayers.insert(m_SortingLayers.begin(), SortingLayerEntry("Default", 0));
    m_DefaultSortingLayerIndex = 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
    {
        // If several entries have id 0, the first is taken as the origin for all values.
        if (m_SortingLayers[i].uniqueID == 0)
        {
            m_DefaultSortingLayerIndex = (int)i;
            break;
        }
    }
}

TagManager* GetTagManager()
{
    return dynamic_zolva_cast<TagManager>(GetManagerFromContext(ManagerContext::kTagManager));
}

int ExtractTag(const char* tagName, const Object* contextObject)
{
    const InstanceID contextID = contextObject != nullptr ? contextObject->GetInstanceID() : kInstanceIDNone;
    if (tagName == nullptr || tagName[0] == 0)
    {
        ErrorString("Tag: tag name is null or empty.");
        return -1;
    }
    TagManager* manager = GetTagManager();
    // A missing manager is treated like an undefined tag: the error is logged and -1 returned.
    const int tag = manager != nullptr ? manager->StringToTag(tagName) : -1;
    if (tag == -1)
        LogStringFormat(__FILE__, __LINE__, kLogModeError, contextID, "Tag: %s is not defined.", tagName);
    return tag;
}

// ---- serialization ----

template<class TransferFunction>
void SortingLayerEntry::Transfer(TransferFunction& transfer)
{
    TRANSFER(name);
    TRANSFER(uniqueID);
}

INSTANTIATE_TEMPLATE_TRANSFER(SortingLayerEntry)

template<class TransferFunction>
void TagManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);

    // Only TypeTreeReadTransfer is asked about the stored version and whether a field was present;
    // BinaryReadTransfer data is taken to have every field in the current layout.
    constexpr bool kConverting = std::is_same_v<TransferFunction, TypeTreeReadTransfer>;
    constexpr bool kReading = kConverting || std::is_same_v<TransferFunction, BinaryReadTransfer>;

    // No object references: nothing to visit.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return;
    else if constexpr (kReading)
    {
        // Every read replaces the user names; the built-in ones stay.
        Reset();

        dynamic_array<core::string> tags(kMemTempAlloc);
        transfer.Transfer(tags, "tags");
        if (!kConverting || transfer.DidReadLastProperty())
        {
            for (size_t i = 0; i < tags.size(); ++i)
                RegisterTag(kFirstUserTag + (int)i, tags[i].c_str());
        }

        if (kConverting && transfer.IsVersion(1))
        {
            // Each layer was a field of its own.
            for (int layer = 0; layer < kLayerCount; ++layer)
            {
                char fieldName[64];
                std::snprintf(fieldName, sizeof(fieldName), layer < kFirstUserLayer ? "Builtin Layer %d" : "User Layer %d", layer);
                core::string name(m_LayerNames[layer]);
                transfer.Transfer(name, fieldName);
                // The built-in fields are transferred too, but their values are dropped, so the
                // names set by Reset stay.
                if (layer >= kFirstUserLayer && transfer.DidReadLastProperty())
                    RegisterLayer(layer, name.c_str());
            }
        }
        else
        {
            dynamic_array<core::string> layers(kMemTempAlloc);
            transfer.Transfer(layers, "layers");
            if (!kConverting || transfer.DidReadLastProperty())
            {
                // The built-in range and anything past layer 31 are ignored.
                const size_t count = layers.size() < (size_t)kLayerCount ? layers.size() : (size_t)kLayerCount;
                for (size_t i = kFirstUserLayer; i < count; ++i)
                    RegisterLayer((int)i, layers[i].c_str());
            }
        }

        transfer.Transfer(m_SortingLayers, "m_SortingLayers");
        // The default index is not serialized, so it has to be worked out again from the list just
        // read.
        EnsureDefaultSortingLayer();
    }
    else
    {
        dynamic_array<core::string> tags(kMemTempAlloc);
        dynamic_array<core::string> layers(kMemTempAlloc);
        // Other transfer types reaching this branch pass through the same three fields, with tags
        // and layers left empty.
        if constexpr (std::is_same_v<TransferFunction, BinaryWriteTransfer>)
        {
            const bool skipEmpty = (transfer.GetFlags() & kTransferFlagReadWriteFromSerializedFile) != 0;
            // Built-in tags lie outside this range and are not written, since Reset restores them
            // on reading. The map is walked in ascending id order, which reading relies on when it
            // numbers tags by position.
            for (auto it = m_NameByTag->lower_bound(kFirstUserTag); it != m_NameByTag->end() && it->first <= kLastUserTag; ++it)
            {
                if (skipEmpty && it->second.empty())
                    continue;
                tags.push_back(it->second);
            }
            // Layers are written from index 0, built-in and empty ones included, so that the array
            // position equals the layer number.
            for (const core::string& name : m_LayerNames)
                layers.push_back(name);
        }
        transfer.Transfer(tags, "tags");
        transfer.Transfer(layers, "layers");
        transfer.Transfer(m_SortingLayers, "m_SortingLayers");
    }
}

IMPLEMENT_OBJECT_SERIALIZE(TagManager)
INSTANTIATE_TEMPLATE_TRANSFER(TagManager)

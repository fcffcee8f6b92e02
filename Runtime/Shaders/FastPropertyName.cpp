/*
 * Gives each shader property name one 32-bit id and turns ids back into names. Init searches a
 * shared map from name text to id, then the device's built-in tables, and registers unknown names
 * under the next counter value; GetName goes the other way, choosing its source by the id's top
 * two bits. Until InitializeFastPropertyNames creates the registry, Init just queues requests, and
 * start-up replays them in order. The map, the name list and the counter change under one
 * read-write lock.
 */
#include "Runtime/Shaders/FastPropertyName.h"

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/ShaderNameCopies.h"
#include "Runtime/Threading/ReadWriteSpinLock.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <cstring>
#include <map>
#include <new>

namespace
{
    const char* const kNoninitName = "<noninit>";
    const uint32_t kBuiltinVector = 0x40000000u;
    const uint32_t kBuiltinMatrix = 0x80000000u;
    const uint32_t kBuiltinTexture = 0xC0000000u;
    const uint32_t kBuiltinMask = 0xC0000000u;

    // Plain data, constant-initialised: static initialisers of any batch may append to it.
    PendingFastPropertyName gPending[kMaxPendingFastPropertyNames];
    int gPendingCount = 0;

    // Orders keys by their text, so a caller's pointer finds the registry's own copy of the same
    // name.
    struct CStringLess
    {
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
    };

    // The map holds run-time and built-in names and owns its key texts. The names array shares
    // those pointers for run-time ids only: names[id] is the text of id, and its size equals
    // counter whenever the write lock is free.
    struct FastPropertyNameRegistry
    {
        std::map<const char*, int32_t, CStringLess> map;
        dynamic_array<const char*> names { kMemDynamicArray };
        int32_t counter = 0;
    };

    FastPropertyNameRegistry* gRegistry = nullptr;
    ReadWriteSpinLock gRegistryLock;

    // The device layer's built-in name tables, searched vectors, matrices, textures.
    int32_t FindBuiltin(const char* name)
    {
        int index = 0;
        if (LookupBuiltinVector(name, &index))
            return (int32_t)(kBuiltinVector | (uint32_t)index);
        // The table index is tagged with its kind: matrix 5 becomes 0x80000005, which is negative
        // as an int32_t. A miss is therefore recognised by -1 alone, not by the sign.
        if (LookupBuiltinMatrix(name, &index))
            return (int32_t)(kBuiltinMatrix | (uint32_t)index);
        if (LookupBuiltinTexture(name, &index))
            return (int32_t)(kBuiltinTexture | (uint32_t)index);
        return -1;
    }

    void CreateFastPropertyNames(void*) { InitializeFastPropertyNames(); }
    void DestroyFastPropertyNames(void*) { CleanupFastPropertyNames(); }
    StaticInitRegistration s_FastPropertyNamesInit(&CreateFastPropertyNames, &DestroyFastPropertyNames, 0);
}

void FastPropertyName::Init(const char* name)
{
    FastPropertyNameRegistry* registry = gRegistry;
    if (registry == nullptr)
    {
        // The registry does not exist yet: queue the resolution for its start-up.
        if (gPendingCount >= kMaxPendingFastPropertyNames)
        {
            ErrorStringFormat("Too many shader property names resolved before start-up; '%s' stays unresolved", name);
            return;
        }
        gPending[gPendingCount].propertyName = this;
        gPending[gPendingCount].name = name;
        ++gPendingCount;
        return;
    }
    if (name == nullptr || std::strcmp(name, kNoninitName) == 0)
    {
        index = -1;
        return;
    }
    // Names seen before need just the shared lock. It is dropped before the built-in lookup and
    // the text copy, so the insert below has to cope with a name added meanwhile.
    gRegistryLock.ReadLock();
    auto found = registry->map.find(name);
    if (found != registry->map.end())
    {
        index = found->second;
        gRegistryLock.ReadUnlock();
        return;
    }
    gRegistryLock.ReadUnlock();

    int32_t id = FindBuiltin(name);
    if (id == -1)
        id = index;
    char* copy = CopyShaderName(name);

    gRegistryLock.WriteLock();
    bool fromCounter = false;
    // -1 has both top bits set and would pass for a texture id, so it is tested apart from the
    // mask.
    if (id == -1 || ((uint32_t)id & kBuiltinMask) == 0)
    {
        id = registry->counter++;
        fromCounter = true;
    }
    auto inserted = registry->map.insert(std::make_pair((const char*)copy, id));
    if (!inserted.second)
    {
        // Another thread registered the name in between: its id stands.
        FreeShaderName(copy);
        // The write lock is still held, so this was the last number handed out; giving it back
        // keeps counter equal to the size of names.
        if (fromCounter)
            --registry->counter;
        id = inserted.first->second;
    }
    else if (((uint32_t)id & kBuiltinMask) == 0)
        registry->names.push_back(copy);
    gRegistryLock.WriteUnlock();
    index = id;
}

const char* FastPropertyName::GetName() const
{
    if (index == -1)
        return kNoninitName;
    const uint32_t id = (uint32_t)index;
    const uint32_t slot = id & ~kBuiltinMask;
    switch (id & kBuiltinMask)
    {
    case kBuiltinMatrix: return GetBuiltinMatrixName((int)slot);
    case kBuiltinTexture: return GetBuiltinTextureName((int)slot);
    case kBuiltinVector: return GetBuiltinVectorName((int)slot);
    default: break;
    }
    const char* result = kNoninitName;
    gRegistryLock.ReadLock();
    if (gRegistry != nullptr && slot < gRegistry->names.size())
        result = gRegistry->names[slot];
    gRegistryLock.ReadUnlock();
    // The text stays valid after the unlock, because registered copies are freed only in
    // CleanupFastPropertyNames.
    return result;
}

int PropertyNameToID(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property.index;
}

void InitializeFastPropertyNames()
{
    if (gRegistry != nullptr)
        return;
    // The built-in tables must be ready before the first Init, which searches them.
    InitBuiltinShaderParamNames();
    FastPropertyNameRegistry* registry = ZOLVA_NEW(FastPropertyNameRegistry, kMemShader)();
    // Set before any name is resolved: with gRegistry null, Init would queue these calls instead
    // of resolving them.
    gRegistry = registry;
    PropertyNameToID("");
    for (int i = 0; i < gPendingCount; ++i)
        gPending[i].propertyName->Init(gPending[i].name);
}

void CleanupFastPropertyNames()
{
    FastPropertyNameRegistry* registry = gRegistry;
    if (registry == nullptr)
        return;
    gRegistryLock.WriteLock();
    gRegistry = nullptr;
    gRegistryLock.WriteUnlock();
    // Only the map's keys are freed; names points at the same texts.
    for (auto& entry : registry->map)
        FreeShaderName(entry.first);
    ZOLVA_DELETE(registry, kMemShader);
    CleanupBuiltinShaderParamNames();
}

uint32_t ComputePropertyNameHash(const char* name)
{
    // A CRC of 0xCBF43926 becomes 0x0BF43926; the terminating zero is not hashed.
    return ComputeCRC32(name, std::strlen(name)) & 0x0FFFFFFFu;
}

void FastPropertyName::InitFromNameHash(uint32_t hash)
{
    index = -1;
    FastPropertyNameRegistry* registry = gRegistry;
    if (registry == nullptr)
        return;
    // Every name is tested: when several share the hash, the one that sorts last wins.
    gRegistryLock.ReadLock();
    for (const auto& entry : registry->map)
        if (ComputePropertyNameHash(entry.first) == hash)
            index = entry.second;
    gRegistryLock.ReadUnlock();
}

bool AreFastPropertyNamesInitialized()
{
    return gRegistry != nullptr;
}

int GetPendingFastPropertyNameCount()
{
    return gPendingCount;
}

const PendingFastPropertyName& GetPendingFastPropertyName(int index)
{
    return gPending[index];
}

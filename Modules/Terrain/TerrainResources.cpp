/*
 * Two static-init nodes create and destroy one memory pool apiece, a third does the same for a
 * pool that also joins the process-wide pool list, and a fourth fills the small records and
 * resolves the property names to ids. The create and destroy callbacks share state through the
 * file-level pointers, which are null outside the span between the two. The accessors at the end
 * read that state and create nothing themselves, so a caller that runs too early gets null pools
 * and a record count of 0.
 */
#include "Modules/Terrain/TerrainResources.h"

#include "Runtime/Utilities/StaticInitialize.h"

#include <new>

namespace
{
    struct TerrainSmallRecord
    {
        int32_t value;
        // Owned by the record when set: DestroyTerrainRecords frees it under a different label
        // from the record's own.
        void* target;
    };

    MemoryPool* gQuadTreeNodePool = nullptr;
    MemoryPool* gLocalWindPool = nullptr;
    MemoryPool* gMemPoolAlloc = nullptr;
    TerrainSmallRecord* gTerrainRecords[16] = {};
    bool gMemPoolAllocRegistered = false;

    // A name's position is its public index, so entries must keep their order and their number
    // must match kTerrainPropertyNameCount. The blocks start at 0, 8, 25, 50 and 60. A shorter
    // list would still compile and leave null names at the end.
    const char* const kTerrainPropertyNames[kTerrainPropertyNameCount] = {
        // grass and details
        "_MainTex", "_Cutoff", "_maxDistanceSqr", "_CameraPosition", "_WaveAndDistance", "_WavingTint", "_CameraRight", "_CameraUp",
        // tree wind
        "_WindEnabled", "_ST_WindVector", "_ST_WindGlobal", "_ST_WindBranch", "_ST_WindBranchTwitch", "_ST_WindBranchWhip",
        "_ST_WindBranchAnchor", "_ST_WindBranchAdherences", "_ST_WindTurbulences", "_ST_WindLeaf1Ripple", "_ST_WindLeaf1Tumble",
        "_ST_WindLeaf1Twitch", "_ST_WindLeaf2Ripple", "_ST_WindLeaf2Tumble", "_ST_WindLeaf2Twitch", "_ST_WindFrondRipple",
        "_ST_WindAnimation",
        // terrain splat maps
        "_Control", "_SpecColor", "_Shininess", "_SpecularTex", "_MetallicTex", "_Splat0", "_Splat1", "_Splat2", "_Splat3",
        "_Normal0", "_Normal1", "_Normal2", "_Normal3", "_Specular0", "_Specular1", "_Specular2", "_Specular3", "_Metallic0",
        "_Metallic1", "_Metallic2", "_Metallic3", "_Smoothness0", "_Smoothness1", "_Smoothness2", "_Smoothness3",
        // trees
        "_Wind", "_WindQuality", "_WindEnabled", "_TerrainTreeLightDirections", "_TerrainTreeLightColors",
        "_TreeBillboardCameraRight", "_TreeBillboardCameraUp", "_TreeBillboardCameraFront", "_TreeBillboardCameraPos",
        "_TreeBillboardDistances",
        // (the tree renderers' copies of the wind vectors resolve to the same ids)
        "_ST_WindVector", "_ST_WindGlobal", "_ST_WindBranch", "_ST_WindBranchTwitch", "_ST_WindBranchWhip", "_ST_WindBranchAnchor",
        "_ST_WindBranchAdherences", "_ST_WindTurbulences", "_ST_WindLeaf1Ripple", "_ST_WindLeaf1Tumble", "_ST_WindLeaf1Twitch",
        "_ST_WindLeaf2Ripple", "_ST_WindLeaf2Tumble", "_ST_WindLeaf2Twitch", "_ST_WindFrondRipple"};
    FastPropertyName gTerrainPropertyIds[kTerrainPropertyNameCount];

    MemoryPool* NewTerrainPool(MemLabelId label, const char* name, int blockSize, int bubbleSize)
    {
        void* memory = MallocWithLabel(sizeof(MemoryPool), alignof(MemoryPool), label, kAllocateOptionNone, __FILE__, __LINE__);
        // The object is built in place in labelled memory, so plain delete must not be used on it;
        // DeleteTerrainPool undoes the two steps in reverse.
        return new (memory) MemoryPool(label, false, name, blockSize, bubbleSize, 16);
    }

    // Takes the pointer by reference so that it can be cleared, which turns a second call into a
    // no-op. The label must be the one the pool was allocated with.
    void DeleteTerrainPool(MemoryPool*& pool, MemLabelId label)
    {
        if (pool == nullptr)
            return;
        pool->~MemoryPool();
        FreeWithLabel(pool, label);
        pool = nullptr;
    }

    void CreateQuadTreeNodePool(void*) { gQuadTreeNodePool = NewTerrainPool(kMemTerrain, "QuadTreeNodeRenderer", 288, 3600); }
    void DestroyQuadTreeNodePool(void*) { DeleteTerrainPool(gQuadTreeNodePool, kMemTerrain); }
    void CreateLocalWindPool(void*) { gLocalWindPool = NewTerrainPool(kMemTerrain, "SpeedTreeLocalWind", 1904, 38080); }
    void DestroyLocalWindPool(void*) { DeleteTerrainPool(gLocalWindPool, kMemTerrain); }

    void CreateMemPoolAlloc(void*)
    {
        gMemPoolAlloc = NewTerrainPool(kMemPoolAlloc, "MemPoolAlloc", 64, 32768);
        // Puts the pool on the list that GetMemoryPoolList returns, which is why its destroy
        // callback has more to do than the other two.
        MemoryPool::RegisterStatic(gMemPoolAlloc);
    }

    void DestroyMemPoolAlloc(void*)
    {
        // Off the process-wide list before it goes.
        if (dynamic_array<MemoryPool*>* list = GetMemoryPoolList())
            for (size_t i = 0; i < list->size(); ++i)
                if ((*list)[i] == gMemPoolAlloc)
                {
                    list->erase(list->begin() + i);
                    // Erasing shifts the later entries down and changes the size, so the search
                    // ends here instead of carrying on with a stale index.
                    break;
                }
        // This sets gMemPoolAlloc to null, so the search above has to run first, while the pointer
        // can still be matched.
        DeleteTerrainPool(gMemPoolAlloc, kMemPoolAlloc);
    }

    void CreateTerrainRecords(void*)
    {
        for (TerrainSmallRecord*& record : gTerrainRecords)
        {
            void* memory = MallocWithLabel(sizeof(TerrainSmallRecord), 16, MakeMemLabel(6), kAllocateOptionNone, __FILE__, __LINE__);
            record = new (memory) TerrainSmallRecord{0, nullptr};
        }
        // Indices 9 and 60 both hold "_ST_WindVector", so these two slots end up with equal ids.
        for (int i = 0; i < kTerrainPropertyNameCount; ++i)
            gTerrainPropertyIds[i].Init(kTerrainPropertyNames[i]);
    }

    void DestroyTerrainRecords(void*)
    {
        for (TerrainSmallRecord*& record : gTerrainRecords)
        {
            // Skips slots that were never filled or have already been freed.
            if (record == nullptr)
                continue;
            // The target goes first, because its pointer is stored inside the record that is freed
            // next.
            if (record->target != nullptr)
                FreeWithLabel(record->target, MakeMemLabel(15));
            FreeWithLabel(record, MakeMemLabel(6));
            record = nullptr;
        }
    }

    struct TerrainResourcesInit
    {
        // The nodes are registered by address, so they live in this static object until its
        // destructor unregisters them. The object is defined after the pointers and ids that its
        // callbacks use, and is therefore destroyed before them.
        StaticInitNode nodes[4];
        TerrainResourcesInit()
        {
            RegisterStaticInitNode(&nodes[0], &CreateQuadTreeNodePool, &DestroyQuadTreeNodePool, 0, nullptr);
            RegisterStaticInitNode(&nodes[1], &CreateLocalWindPool, &DestroyLocalWindPool, 0, nullptr);
            // Registered once, however many units ask for it.
            if (!gMemPoolAllocRegistered)
            {
                gMemPoolAllocRegistered = true;
                RegisterStaticInitNode(&nodes[2], &CreateMemPoolAlloc, &DestroyMemPoolAlloc, 0, nullptr);
            }
            RegisterStaticInitNode(&nodes[3], &CreateTerrainRecords, &DestroyTerrainRecords, 0, nullptr);
        }
        ~TerrainResourcesInit()
        {
            for (StaticInitNode& node : nodes)
                UnregisterStaticInitNode(&node);
        }
    } gTerrainResourcesInit;
}

MemoryPool* GetQuadTreeNodeRendererPool() { return gQuadTreeNodePool; }
MemoryPool* GetSpeedTreeLocalWindPool() { return gLocalWindPool; }
MemoryPool* GetMemPoolAllocPool() { return gMemPoolAlloc; }

// Gives 16 between the create and destroy callbacks and 0 outside them.
int GetTerrainSmallRecordCount()
{
    int count = 0;
    for (TerrainSmallRecord* record : gTerrainRecords)
        count += record != nullptr ? 1 : 0;
    return count;
}

const char* GetTerrainPropertyName(int index) { return index >= 0 && index < kTerrainPropertyNameCount ? kTerrainPropertyNames[index] : nullptr; }
// Unlike the name lookup, this does no range check: index must lie between 0 and 74.
const FastPropertyName& GetTerrainPropertyId(int index) { return gTerrainPropertyIds[index]; }

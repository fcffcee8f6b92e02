/*
 * Keeps a fixed table of per-instance property records and answers, for one program stage, whether
 * a record binds it. Registering, removing and resetting change the table under its mutex and then
 * rebuild two union masks; the stage tests load only those atomics and so take no lock. Slot 0 is
 * filled by the constructor and passed over by both ways of removal, which keeps the vertex stage
 * set in both unions. The instancing keyword test does not depend on the table.
 */
#include "Runtime/Shaders/InstancedPropertyRecords.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Threading/Mutex.h"

#include <atomic>

namespace
{
    const uint32_t kVertexStageBit = 1u << Glimra::kStageVertex;
    // Stages 1 to 5: vertex, fragment, geometry, hull, domain.
    const uint32_t kProgramStageBits = 0x3Eu;

    struct RecordTable
    {
        Mutex lock;
        InstancedPropertyRecord records[kMaxInstancedPropertyRecords];
        bool used[kMaxInstancedPropertyRecords] = {};
        // Unions of the masks of every record, read without the lock by the stage tests.
        std::atomic<uint32_t> lookupStages{kVertexStageBit};
        std::atomic<uint32_t> creationStages{kVertexStageBit};

        RecordTable()
        {
            // Slot 0: the engine's built-in per-instance properties, read by vertex programs.
            records[0] = {-1, kVertexStageBit, kVertexStageBit};
            used[0] = true;
        }

        // The caller holds the lock. The unions are rebuilt from every used slot because records
        // may share a stage: clearing just a removed record's bits could drop a stage that another
        // one still binds.
        void UpdateUnionsLocked()
        {
            uint32_t lookup = 0, creation = 0;
            for (int i = 0; i < kMaxInstancedPropertyRecords; ++i)
                if (used[i])
                {
                    lookup |= records[i].lookupStageMask;
                    creation |= records[i].creationStageMask;
                }
            // Each mask is gathered in a local and stored once, so a reader never meets a
            // half-built union. The two stores are separate, and a reader may see the new lookup
            // mask beside the old creation mask.
            lookupStages.store(lookup, std::memory_order_release);
            creationStages.store(creation, std::memory_order_release);
        }
    };

    RecordTable& Table()
    {
        static RecordTable table;
        return table;
    }

    bool StageInMask(uint32_t mask, int stage)
    {
        // The range is tested first, as a shift by a negative count or by 32 or more is undefined.
        // With mask 0x6, stages 1 and 2 pass and stage 3 does not.
        return stage > 0 && stage < 32 && ((mask >> stage) & 1u) != 0;
    }

    ShaderKeywordSet MakeInstancingKeywordMask()
    {
        ShaderKeywordSet mask;
        mask.Enable(kShaderKeywordInstancingOn);
        mask.Enable(kShaderKeywordProceduralInstancingOn);
        return mask;
    }
}

int RegisterInstancedPropertyRecord(const InstancedPropertyRecord& record)
{
    const uint32_t stages = record.lookupStageMask | record.creationStageMask;
    // One mask may be zero, but not both; a bit outside 1 to 5, such as 0x40, refuses the whole
    // record.
    if ((stages & ~kProgramStageBits) != 0 || stages == 0)
    {
        ErrorStringFormat("Instanced property record with stage masks 0x%x, 0x%x names no program stage.", record.lookupStageMask,
                          record.creationStageMask);
        return kInvalidInstancedPropertyRecord;
    }
    RecordTable& table = Table();
    Mutex::AutoLock lock(table.lock);
    for (int i = 1; i < kMaxInstancedPropertyRecords; ++i)
    {
        if (table.used[i])
            continue;
        table.records[i] = record;
        table.used[i] = true;
        table.UpdateUnionsLocked();
        // The slot index is the handle. A freed slot is handed out again, so a handle kept after
        // its removal may name a later record.
        return i;
    }
    ErrorStringFormat("Too many instanced property records (more than %d); the record is ignored.", kMaxInstancedPropertyRecords - 1);
    return kInvalidInstancedPropertyRecord;
}

void UnregisterInstancedPropertyRecord(int handle)
{
    if (handle <= 0 || handle >= kMaxInstancedPropertyRecords)
        return;
    RecordTable& table = Table();
    Mutex::AutoLock lock(table.lock);
    if (!table.used[handle])
        return;
    table.used[handle] = false;
    table.UpdateUnionsLocked();
}

void ResetInstancedPropertyRecords()
{
    RecordTable& table = Table();
    Mutex::AutoLock lock(table.lock);
    for (int i = 1; i < kMaxInstancedPropertyRecords; ++i)
        table.used[i] = false;
    table.UpdateUnionsLocked();
}

bool IsInstancedStageForLookup(int stage)
{
    return StageInMask(Table().lookupStages.load(std::memory_order_acquire), stage);
}

bool IsInstancedStageForCreation(int stage)
{
    return StageInMask(Table().creationStages.load(std::memory_order_acquire), stage);
}

const ShaderKeywordSet& GetInstancingKeywordMask()
{
    static const ShaderKeywordSet mask = MakeInstancingKeywordMask();
    return mask;
}

bool HasInstancingKeyword(const ShaderKeywordSet& keywords)
{
    const ShaderKeywordSet& mask = GetInstancingKeywordMask();
    for (int w = 0; w < 4; ++w)
        if ((keywords.bits[w] & mask.bits[w]) != 0)
            return true;
    return false;
}

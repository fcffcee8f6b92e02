/*
 * Keeps an atlas set's user count in step with the bindings of a system: SetAtlasSet counts one
 * for each output bound, and ClearAtlasSet gives the same number back. OnSolved passes a finished
 * solve on to the set's flags.
 */
#include "Runtime/GI/Enlighten/AtlasedSystem.h"

void AtlasedSystem::SetAtlasSet(AtlasTextureSet* set)
{
    if (set == nullptr)
    {
        ClearAtlasSet();
        return;
    }
    if (set != m_AtlasSet)
        ClearAtlasSet();
    m_AtlasSet = set;
    ++m_Bindings;
}

void AtlasedSystem::ClearAtlasSet()
{
    if (m_AtlasSet != nullptr)
        m_AtlasSet->users.fetch_sub(m_Bindings, std::memory_order_acq_rel);
    m_AtlasSet = nullptr;
    m_Bindings = 0;
}

AtlasedSystem::~AtlasedSystem()
{
    // One user less for each bound output.
    ClearAtlasSet();
    for (Enlighten::IGpuTexture*& output : m_Outputs)
    {
        if (output != nullptr)
            output->Release();
        output = nullptr;
    }
}

void AtlasedSystem::OnSolved()
{
    Enlighten::SystemSolutionSpace* space = GetSolutionSpace();
    if (space == nullptr || !space->HasNewResult())
        return;
    // Finished before the atlas check, so a result is consumed even when no set is bound.
    space->FinishNewResult();
    if (m_AtlasSet == nullptr)
        return;
    for (int slot = 0; slot < 2; ++slot)
    {
        m_AtlasSet->dirty[slot] = 1;
        m_AtlasSet->valid[slot] = space->IsOutputValid(slot) ? 1 : 0;
    }
}

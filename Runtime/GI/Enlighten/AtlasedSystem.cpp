#include "Runtime/GI/Enlighten/AtlasedSystem.h"

AtlasedSystem::~AtlasedSystem()
{
    if (m_AtlasSet != nullptr)
        m_AtlasSet->users.fetch_sub(2, std::memory_order_acq_rel);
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
    space->FinishNewResult();
    if (m_AtlasSet == nullptr)
        return;
    for (int slot = 0; slot < 2; ++slot)
    {
        m_AtlasSet->dirty[slot] = 1;
        m_AtlasSet->valid[slot] = space->IsOutputValid(slot) ? 1 : 0;
    }
}

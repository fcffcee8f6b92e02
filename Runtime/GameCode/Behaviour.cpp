/*
 * Turns the enabled switch and the game object's active state into joining or leaving a manager.
 * Loading and SetEnabled both go through UpdateManagerState, which compares the wanted state with
 * m_AddedToManager and acts only on a difference, so repeated calls add nothing twice. Deactivate
 * leaves directly, whatever the switch says, and keeps m_Enabled for the next activation.
 */
#include "Runtime/GameCode/Behaviour.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/Serialization/TransferUtility.h"

ZOLVA_IMPLEMENT_CLASS(Behaviour, 8, kClassAbstract)
IMPLEMENT_OBJECT_SERIALIZE(Behaviour)

Behaviour::Behaviour(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_Enabled(1), m_AddedToManager(0)
{
}

void Behaviour::InitializeClass()
{
    CreateBehaviourManagers();
}

void Behaviour::CleanupClass()
{
    DestroyBehaviourManagers();
}

void Behaviour::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    UpdateManagerState(m_GameObject != nullptr && m_GameObject->IsActive());
}

void Behaviour::Deactivate(int)
{
    if (m_AddedToManager)
    {
        m_AddedToManager = 0;
        RemoveFromManager();
    }
}

void Behaviour::SetEnabled(bool enabled)
{
    if (enabled == (m_Enabled != 0))
        return;
    m_Enabled = enabled ? 1 : 0;
    UpdateManagerState(m_GameObject != nullptr && m_GameObject->IsActive());
}

void Behaviour::UpdateManagerState(bool active)
{
    if (active)
    {
        if (m_Enabled && !m_AddedToManager)
        {
            m_AddedToManager = 1;
            AddToManager();
        }
        else if (!m_Enabled && m_AddedToManager)
        {
            m_AddedToManager = 0;
            RemoveFromManager();
        }
    }
    else if (m_AddedToManager)
    {
        m_AddedToManager = 0;
        RemoveFromManager();
    }
}

// m_AddedToManager is left out of the data: it describes the running object, and AwakeFromLoad
// settles it from the m_Enabled just read.
template<class TransferFunction>
void Behaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", 0x101);
    transfer.Align();
}
INSTANTIATE_TEMPLATE_TRANSFER(Behaviour)

/*
 * Implements the three abstract manager bases. GameManager takes a dying manager out of the shared
 * table in the manager context, and the other two inherit that. Both of them name a manager after
 * its class, and the transfer routines pass straight on to the base class.
 */
#include "Runtime/BaseClasses/GameManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialization/TransferUtility.h"

ZOLVA_IMPLEMENT_CLASS(GameManager, 9, kClassAbstract)
ZOLVA_IMPLEMENT_CLASS(GlobalGameManager, 6, kClassAbstract)
ZOLVA_IMPLEMENT_CLASS(LevelGameManager, 3, kClassAbstract)

void GameManager::MainThreadCleanup()
{
    ManagerContext& context = GetManagerContext();
    // The loop does not stop at the first match, so a manager entered in several slots leaves each
    // of them. Slots become null instead of being removed, which keeps the other managers at their
    // positions.
    for (Object*& manager : context.m_Managers)
        if (manager == this)
            manager = nullptr;
    Super::MainThreadCleanup();
}

const char* GlobalGameManager::GetName() const
{
    return GetType()->className;
}

const char* LevelGameManager::GetName() const
{
    return GetType()->className;
}

// The three bases have no fields of their own: their routines run only the Object part.
template<class TransferFunction>
void GameManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

template<class TransferFunction>
void GlobalGameManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

template<class TransferFunction>
void LevelGameManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(GameManager)
IMPLEMENT_OBJECT_SERIALIZE(GlobalGameManager)
IMPLEMENT_OBJECT_SERIALIZE(LevelGameManager)
INSTANTIATE_TEMPLATE_TRANSFER(GameManager)
INSTANTIATE_TEMPLATE_TRANSFER(GlobalGameManager)
INSTANTIATE_TEMPLATE_TRANSFER(LevelGameManager)

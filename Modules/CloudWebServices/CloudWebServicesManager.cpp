/*
 * Hooks the cloud services into the player loop. Loading the manager registers a static
 * early-update step, which looks the manager up in the manager context and updates its handlers.
 */
#include "Modules/CloudWebServices/CloudWebServicesManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"

ZOLVA_IMPLEMENT_CLASS(CloudWebServicesManager, 301, kClassNoFlags)

CloudWebServicesManager::~CloudWebServicesManager()
{
    // Only the instance that registered the step passes null for it, so destroying another one
    // leaves the step alone.
    if (m_StepRegistered)
        PlayerLoopStepTable::Get().RegisterNativeStep("EarlyUpdate", "CloudWebServicesUpdate", nullptr);
}

void CloudWebServicesManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (!m_StepRegistered)
        m_StepRegistered = PlayerLoopStepTable::Get().RegisterNativeStep("EarlyUpdate", "CloudWebServicesUpdate", &CloudWebServicesManager::UpdateStep);
}

void CloudWebServicesManager::UpdateStep()
{
    if (CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr())
        manager->Update();
}

CloudWebServicesManager* GetCloudWebServicesManagerPtr()
{
    return static_cast<CloudWebServicesManager*>(GetManagerPtrFromContext(ManagerContext::kCloudWebServicesManager));
}

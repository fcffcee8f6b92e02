#pragma once

// The engine manager of the cloud services: one handler per service type, visited every frame by
// the early-update step "CloudWebServicesUpdate". It has no serialized fields of its own.

#include "Modules/CloudWebServices/CloudServiceHandler.h"
#include "Runtime/BaseClasses/GameManager.h"

class CloudWebServicesManager : public GlobalGameManager
{
    ZOLVA_DECLARE_CLASS(CloudWebServicesManager, GlobalGameManager)
public:
    CloudWebServicesManager(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
    ~CloudWebServicesManager() override;

    // Enters the per-frame step (once the manager is loaded as the program's manager).
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    ZolvaEngine::CloudWebService::CloudServiceHandler* GetOrCreateServiceHandler(int32_t type) { return m_Handlers.GetOrCreateServiceHandler(type); }
    void Update() { m_Handlers.Update(); }
    ZolvaEngine::CloudWebService::CloudServiceHandlers& GetHandlers() { return m_Handlers; }

    // The step: updates the manager of the manager context, if there is one.
    static void UpdateStep();

private:
    ZolvaEngine::CloudWebService::CloudServiceHandlers m_Handlers;
    bool m_StepRegistered = false;
};

// The manager of the manager context (entry 17); null while none is loaded.
CloudWebServicesManager* GetCloudWebServicesManagerPtr();

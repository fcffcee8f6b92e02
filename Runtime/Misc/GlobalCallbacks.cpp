#include "Runtime/Misc/GlobalCallbacks.h"

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Modules/ModuleManager.h"

namespace
{
    constinit GlobalCallbacks gGlobalCallbacks;

    // The classes this unit announces to the module registry, with their base classes. The type
    // records exist only once the class registry's statics are up, so the table is filled when
    // the registry asks for the module, not at static initialisation.
    enum { kHubTypePairCount = 9 };
    ModuleTypePair gHubTypePairs[kHubTypePairCount];
    const ModuleTable kHubModuleTable = {"GlobalCallbacks", gHubTypePairs, kHubTypePairCount};

    template <class T>
    ModuleTypePair PairOf()
    {
        return ModuleTypePair{TypeOf<T>(), TypeOf<typename T::Super>()};
    }

    void NothingToDo(void*) {}

    void RegisterHubModule(ModuleManager& manager)
    {
        const ModuleTypePair pairs[kHubTypePairCount] = {
            PairOf<GlobalGameManager>(), PairOf<TimeManager>(), PairOf<InputManager>(),
            PairOf<QualitySettings>(), PairOf<PlayerSettings>(), PairOf<BuildSettings>(),
            PairOf<ResourceManager>(), PairOf<RuntimeInitializeOnLoadManager>(), PairOf<LowerResBlitTexture>()};
        for (int i = 0; i < kHubTypePairCount; ++i)
            gHubTypePairs[i] = pairs[i];
        manager.RegisterModule(&kHubModuleTable, &NothingToDo, &NothingToDo, &NothingToDo);
    }

    struct HubModuleRegistration
    {
        HubModuleRegistration() { AddStaticModuleRegistration(&RegisterHubModule); }
    } gHubModuleRegistration;
}

GlobalCallbacks& GlobalCallbacks::Get()
{
    return gGlobalCallbacks;
}

/*
 * Loads global managers from a serialized file into the manager context, in two stages. The first
 * takes a fixed list and stops with an error text at the first manager it cannot use. The second
 * takes the entries a bit mask selects, tolerates absent ones, then brings in the preload data and
 * the assets file. Both look for entry i under path id i + 1 and check its class against
 * m_ManagerTypes, so InitializeManagerContextClasses has to run before either.
 */
#include "Runtime/BaseClasses/ManagerContext.h"

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    // The object stored in path under pathID, loaded when needed; null when there is none.
    Object* LoadStoredObject(const char* path, int64_t pathID)
    {
        PersistentManager* manager = GetPersistentManagerPtr();
        if (manager == nullptr)
            return nullptr;
        const InstanceID id = manager->GetInstanceIDFromPathAndPathID(path, pathID);
        return id != kInstanceIDNone ? PPtrDereference(id) : nullptr;
    }
}

// On a failure the failed entry is set to null, the entries before it in kIndices stay loaded and
// the later ones are not touched. An entry without a known type counts as a failure here.
core::string LoadGlobalManagersNoGraphics(const char* path)
{
    static const int kIndices[] = {
        ManagerContext::kPlayerSettings, ManagerContext::kInputManager, ManagerContext::kBuildSettings,
        ManagerContext::kGraphicsSettings, ManagerContext::kQualitySettings, ManagerContext::kRuntimeInitializeOnLoadManager
    };
    const ManagerContext& context = GetManagerContext();
    for (int index : kIndices)
    {
        Object* manager = LoadStoredObject(path, index + 1);
        const RTTI* type = context.m_ManagerTypes[index];
        const bool usable = manager != nullptr && type != nullptr && manager->IsDerivedFrom(*type);
        // An object of another class never enters the context: its readers rely on the class.
        SetManagerInContext(index, usable ? manager : nullptr);
        if (usable)
            continue;
        return FormatString("Failed to load %s (internal index #%i).\r\nMost likely data file is corrupted, or built with mismatching\r\neditor and platform support versions.",
                            ManagerContext::GetManagerClassName(index), index);
    }
    return core::string();
}

core::string LoadGlobalManagersAndAssets(const char* managersPath, const char* assetsPath, uint32_t mask)
{
    const ManagerContext& context = GetManagerContext();
    for (int index = 0; index < ManagerContext::kGlobalManagerCount; ++index)
    {
        // A skipped entry keeps its current manager, so one loaded earlier survives when its bit
        // is clear. Mask 0x1004 selects entries 2 and 12, read from path ids 3 and 13.
        const RTTI* type = context.m_ManagerTypes[index];
        if ((mask & (1u << index)) == 0 || type == nullptr)
            continue;
        Object* manager = LoadStoredObject(managersPath, index + 1);
        if (manager != nullptr && !manager->IsDerivedFrom(*type))
        {
            // Readers of the context rely on the entry's class; an object of another class stays out.
            LogStringFormat(__FILE__, __LINE__, kLogModeError, manager->GetInstanceID(),
                            "The object stored for %s (internal index #%i) is a %s; the manager is not loaded.",
                            ManagerContext::GetManagerClassName(index), index, manager->GetType()->className);
            manager = nullptr;
        }
        // Null is stored too: a selected manager that is absent clears its entry, and loading goes
        // on.
        SetManagerInContext(index, manager);
    }

    PreloadData* preload = dynamic_zolva_cast<PreloadData>(LoadStoredObject(assetsPath, 1));
    if (preload == nullptr)
        return core::string("PreloadData is missing. It should always be there.");

    dynamic_array<InstanceID> assets(kMemTempAlloc);
    preload->GetAssetInstanceIDs(assets);
    // The preload data was reached through the persistent manager, so the manager exists here and
    // needs no null test.
    PersistentManager& manager = GetPersistentManager();
    LoadProgress progress;
    manager.LoadObjectList(assets.data(), (int)assets.size(), progress, true);
    if (manager.LoadWholeFileAndIntegrate(assetsPath) != 0)
        return core::string("PlayerInitEngineGraphics: Loading game manager assets failed");
    return core::string();
}

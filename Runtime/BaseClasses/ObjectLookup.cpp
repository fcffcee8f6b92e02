/*
 * Answers two questions about an instance id: which object it names, and whether that object
 * exists or could be loaded. Both functions ask the objects in memory first and the persistent
 * manager second.
 */
#include "Runtime/BaseClasses/Object.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"

Object* LookupObjectByInstanceID(InstanceID id, bool lockFlag)
{
    if (!lockFlag)
        return PPtrDereference(id);
    // With lockFlag set, the on-demand load inside PPtrDereference is bypassed.
    Object* found = Object::IDToPointerThreadSafe(id);
    if (found != nullptr)
        return found;
    // Outside the registry lock: the persistent manager's integration mutex comes first.
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr ? manager->FindCompletedPendingObject(id) : nullptr;
}

bool InstanceIDExistsOrLoadable(InstanceID id)
{
    if (Object::IDToPointer(id) != nullptr)
        return true;
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr && manager->IsObjectAvailable(id);
}

/*
 * Turns instance ids into live objects and translates ids to and from file-local identifiers
 * through the persistent manager. PPtrDereference tries memory before loading, while
 * DereferenceForReading uses a different manager call on loading threads. The pptr_detail
 * functions build on both and add a class check.
 */
#include "Runtime/BaseClasses/PPtr.h"

#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Threading/Mutex.h"

#include <map>
#include <string>

Object* PPtrDereference(InstanceID id)
{
    if (id == kInstanceIDNone)
        return nullptr;
    Object* object = Object::IDToPointer(id);
    if (object != nullptr)
        return object;
    return LoadObjectByInstanceID(id);
}

Object* LoadObjectByInstanceID(InstanceID id)
{
    // A negative id can still resolve in PPtrDereference, which looks in memory first; only the
    // load is refused here.
    if (id <= 0)
        return nullptr;
    PathNamePersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr ? manager->LoadObjectOnDemand(id) : nullptr;
}

Object* DereferenceForReading(InstanceID id, bool loadingThread)
{
    if (!loadingThread)
        return PPtrDereference(id);
    if (id == kInstanceIDNone)
        return nullptr;
    PathNamePersistentManager* manager = GetPersistentManagerPtr();
    if (manager == nullptr)
        return Object::IDToPointerThreadSafe(id);
    return manager->GetOrProduceObject(id, kPersistentNoLocksHeld);
}

void InstanceIDToLocalObjectIdentifier(InstanceID id, LocalObjectIdentifier& out)
{
    // Set before the manager check, so the caller gets a defined value even without a manager.
    out = LocalObjectIdentifier(0, 0);
    PathNamePersistentManager* manager = GetPersistentManagerPtr();
    if (manager != nullptr)
        manager->InstanceIDToLocalObjectIdentifier(id, out);
}

void LocalObjectIdentifierToInstanceID(const LocalObjectIdentifier& identifier, InstanceID& out)
{
    out = kInstanceIDNone;
    PathNamePersistentManager* manager = GetPersistentManagerPtr();
    if (manager != nullptr)
        manager->LocalObjectIdentifierToInstanceID(-1, identifier, out, kPersistentNoLocksHeld);
}

const char* GetPPtrTypeString(const RTTI& type)
{
    // One text per class name for the life of the process (map nodes never move).
    static Mutex s_Lock;
    // Never deleted, so the returned pointers stay valid even during static destruction.
    static std::map<std::string, std::string>* s_Texts = new std::map<std::string, std::string>();
    Mutex::AutoLock lock(s_Lock);
    // The subscript inserts an empty text on first use and the next test fills it in, so the lock
    // must cover both steps.
    std::string& text = (*s_Texts)[type.className];
    if (text.empty())
        text = std::string("PPtr<") + type.className + ">";
    return text.c_str();
}

namespace pptr_detail
{
    void ResolveImmediate(InstanceID id, bool fromFile, bool loadingThread, const RTTI& type, Object*& pointer)
    {
        Object* target = fromFile ? DereferenceForReading(id, loadingThread) : PPtrDereference(id);
        // A target of another class becomes null here, which is what makes the caller's
        // static_cast to T valid.
        pointer = target != nullptr && target->IsDerivedFrom(type) ? target : nullptr;
    }

    void RemapImmediate(InstanceID newID, const RTTI& type, Object*& pointer)
    {
        Object* target = PPtrDereference(newID);
        pointer = target != nullptr && target->IsDerivedFrom(type) ? target : nullptr;
    }
}

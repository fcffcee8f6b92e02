/*
 * Pairs native objects with their script objects and finds either side from the other. The link
 * runs both ways: a field in the script object holds the native address, and the native object
 * caches its script object. A lookup tries the cached object first, then allocates a new one and
 * connects it under the registry lock, where the first caller to connect wins. The object layer
 * gets its GC handle functions from a table that must be installed at start-up.
 */
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

#include "Platform/Kavrin/Kavrin.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingManagerQueries.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

#include <cstring>

namespace
{
    // Returns a reference so that one helper serves both reading and writing. The offset is
    // applied to the raw object address, so wrapper must not be null.
    void*& CachedPtrField(ScriptingObjectPtr wrapper)
    {
        return *reinterpret_cast<void**>(reinterpret_cast<char*>(wrapper) + kScriptingCachedPtrOffset);
    }

    // ---- the object layer's scripting services on this runtime ----

    // GC handle numbers are 32-bit and never 0; the object layer's "no handle" is -1.
    int64_t NewHandle(ScriptingObjectPtr target, int kind)
    {
        uint32_t handle = 0;
        if (kind == kScriptingGCHandleWeak)
            handle = kavrin_gchandle_new_weakref(target, false);
        else if (kind == kScriptingGCHandleStrong)
            handle = kavrin_gchandle_new(target, false);
        // An unknown kind leaves the handle at 0 and so gives -1 as well. The widening starts from
        // an unsigned value, so 0x80000001 becomes 2147483649 and not a negative number.
        return handle != 0 ? (int64_t)handle : -1;
    }

    ScriptingObjectPtr GetHandleTarget(int64_t handle)
    {
        // The range is tested before narrowing to 32 bits; otherwise -1 would turn into 4294967295
        // and could name a real handle.
        if (handle <= 0 || handle > (int64_t)UINT32_MAX)
            return nullptr;
        return kavrin_gchandle_get_target((uint32_t)handle);
    }

    void FreeHandle(int64_t handle)
    {
        // The same range test makes freeing the "no handle" value -1 do nothing.
        if (handle > 0 && handle <= (int64_t)UINT32_MAX)
            kavrin_gchandle_free((uint32_t)handle);
    }

    void* GetCachedPtr(ScriptingObjectPtr wrapper)
    {
        return CachedPtrField(wrapper);
    }

    // The initialisers are positional, so their order must follow the members of
    // ScriptingObjectServices.
    const ScriptingObjectServices kRuntimeServices = {&NewHandle, &GetHandleTarget, &FreeHandle, &GetCachedPtr,
                                                      &SetCachedPtr};
}

void SetCachedPtr(ScriptingObjectPtr wrapper, void* nativeObject)
{
    // Once null is stored here, GetInstanceIDFromScriptingWrapper answers 0 for this script
    // object.
    if (wrapper != nullptr)
        CachedPtrField(wrapper) = nativeObject;
}

void InstallScriptingObjectServices()
{
    SetScriptingObjectServices(&kRuntimeServices);
}

void RemoveScriptingObjectServices()
{
    // Clears the table only while it is still this one, so that services installed by other code
    // in the meantime stay in place.
    if (GetScriptingObjectServices() == &kRuntimeServices)
        SetScriptingObjectServices(nullptr);
}

int32_t GetInstanceIDFromScriptingWrapper(ScriptingObjectPtr wrapper)
{
    if (wrapper == nullptr)
        return 0;
    // The cast holds only for script objects of engine objects. Those made by
    // GetOrCreateScriptObjectForRecord keep a record's address in the same field and must not be
    // passed here.
    Object* native = static_cast<Object*>(CachedPtrField(wrapper));
    return native != nullptr ? native->GetInstanceID() : 0;
}

ScriptingObjectPtr ConnectScriptingWrapper(ScriptingObjectPtr wrapper, Object* nativeObject)
{
    if (wrapper == nullptr || nativeObject == nullptr)
        return nullptr;
    // The test and both writes share one lock. Without it two threads could each find no script
    // object and connect their own, leaving two script objects that claim the same native one.
    ObjectRegistryAutoLock lock;
    ScriptingObjectPtr existing = nativeObject->GetCachedScriptingObject();
    if (existing != nullptr)
        return existing;
    SetCachedPtr(wrapper, nativeObject);
    nativeObject->SetCachedScriptingObject(wrapper);
    return wrapper;
}

ScriptingClassPtr GetScriptingClassForNativeType(const RTTI* type)
{
    // Null here means no class is known for the type, and ScriptingWrapperFor answers it by trying
    // the base type.
    const ScriptingManagerQueries* manager = GetScriptingManagerQueries();
    if (type == nullptr || manager == nullptr || manager->getClassForRuntimeTypeIndex == nullptr)
        return nullptr;
    return manager->getClassForRuntimeTypeIndex(type->runtimeTypeIndex);
}

ScriptingObjectPtr ScriptingWrapperFor(Object* nativeObject)
{
    if (nativeObject == nullptr)
        return nullptr;
    // This early test takes no lock here. If two callers both get past it, ConnectScriptingWrapper
    // settles which script object stays.
    if (ScriptingObjectPtr existing = nativeObject->GetCachedScriptingObject())
        return existing;
    // Script components create their script instance themselves.
    if (nativeObject->ScriptInstanceQuery())
        return nullptr;
    const RTTI* root = Object::GetTypeStatic();
    // Walks from the object's own type towards the root and stops before Object itself. If the own
    // type has no script class but its direct base has one, the second pass creates an instance of
    // the base's class.
    for (const RTTI* type = nativeObject->GetType(); type != nullptr && type != root; type = type->base)
    {
        if (ScriptingClassPtr klass = GetScriptingClassForNativeType(type))
            return ScriptingObjectNewAndConnect(klass, nativeObject);
    }
    return nullptr;
}

Object* GetObjectFromInstanceID(int32_t instanceID)
{
    if (instanceID == kInstanceIDNone)
        return nullptr;
    // The registry is asked first, so an object that is already registered is not loaded again.
    if (Object* registered = Object::IDToPointer(instanceID))
        return registered;
    return LoadObjectByInstanceID(instanceID);
}

ScriptingObjectPtr ScriptingWrapperForInstanceID(int32_t instanceID)
{
    if (instanceID == kInstanceIDNone)
        return nullptr;
    return ScriptingWrapperFor(PPtrDereference(instanceID));
}

ScriptingObjectPtr GetOrCreateScriptObjectForRecord(ScriptingGCHandle* recordHandle, ScriptingClassPtr klass)
{
    if (recordHandle == nullptr)
        return nullptr;
    // A handle can outlive its target. Resolve then gives null, and the stale handle is released
    // before a new one is taken, so that it does not leak.
    if (recordHandle->HasHandle())
    {
        if (ScriptingObjectPtr existing = recordHandle->Resolve())
            return existing;
        recordHandle->ReleaseAndClear();
    }
    ScriptingObjectPtr created = ScriptingObjectNew(klass);
    if (created == nullptr)
        return nullptr;
    // The script object stores the address of the record, so the record must stay where it is for
    // as long as that field is used.
    recordHandle->AcquireStrong(created);
    CachedPtrField(created) = recordHandle;
    return created;
}

// ---- arrays of object references ----

uint32_t ScriptingArrayLength(ScriptingArrayPtr array)
{
    return ScriptingArrayGetLengthOrZero(array);
}

void ScriptingArraySetObject(ScriptingArrayPtr array, size_t index, ScriptingObjectPtr object)
{
    *ScriptingArrayObjectElementPtr(array, index) = object;
}

ScriptingArrayPtr ScriptingArrayFromObjects(ScriptingObjectPtr const* objects, size_t count, ScriptingClassPtr elementClass)
{
    // Elements are written below as references, a layout that arrays of value types do not have.
    if (elementClass == nullptr || ScriptingClassIsValueType(elementClass))
    {
        ErrorString("Failed to create a script array of objects: the element class is not a reference type.");
        return nullptr;
    }
    ScriptingArrayPtr array = ScriptingArrayNew(elementClass, (int)sizeof(ScriptingObjectPtr), count);
    if (array == nullptr)
        return nullptr;
    // The element writes have no bounds check of their own; they stay in range because the array
    // was made with the same count.
    for (size_t i = 0; i < count; ++i)
        ScriptingArraySetObject(array, i, objects[i]);
    return array;
}

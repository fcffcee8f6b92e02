/*
 * Lets scripts fetch a built-in resource by class and path. The binding turns the script's type
 * and string into native values, the manager method maps the script class to a native class for
 * the table lookup, and the script class of the resulting wrapper is checked against the requested
 * one before it is returned.
 */
#include "Runtime/Misc/BuiltinResourceScripting.h"

#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

ScriptingObjectPtr BuiltinResourceManager::GetResourceOfScriptingType(ScriptingClassPtr klass, const char* path)
{
    if (path == nullptr || path[0] == '\0')
        RaiseArgumentException("Invalid path");
    const RTTI* type = ScriptingClassToNativeType(klass);
    if (type == nullptr)
        return nullptr;
    // A lookup that finds nothing may log an error; the class mismatch below returns null
    // silently.
    Object* resource = GetResource(type, path);
    if (resource == nullptr)
        return nullptr;
    // A script class that maps to a broader native type (a ScriptableObject subclass asks for
    // any MonoBehaviour) must not receive another class's object.
    ScriptingObjectPtr wrapper = ScriptingWrapperFor(resource);
    if (wrapper == nullptr || !ScriptingClassIsSameOrSubclass(ScriptingObjectGetClass(wrapper), klass))
        return nullptr;
    return wrapper;
}

ScriptingObjectPtr GetBuiltinResourceOfScriptingType(ScriptingClassPtr klass, const char* path)
{
    return GetBuiltinResourceManager().GetResourceOfScriptingType(klass, path);
}

namespace
{
    ScriptingObjectPtr Resources_GetBuiltinResource(ScriptingObjectPtr systemType, ScriptingStringPtr path)
    {
        if (systemType == nullptr)
            RaiseArgumentNullException("type");
        // The local string owns the characters that c_str() points to, so it has to outlive the
        // call.
        const core::string name = ScriptingStringToCoreString(path, kMemTempAlloc);
        return GetScriptingBuiltinResource(ScriptingClassFromSystemType(systemType), name.c_str());
    }

    ScriptingBindingNative s_GetBuiltinResource("ZolvaEngine.Resources::GetBuiltinResource", &Resources_GetBuiltinResource);
}

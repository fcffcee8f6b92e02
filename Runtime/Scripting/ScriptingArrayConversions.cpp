/*
 * Builds new script arrays from engine containers: find the element class, allocate at the final
 * length, then fill in order. Integers are copied as one block, while objects and strings are
 * stored one reference at a time. Each function returns null when the allocation yields no array.
 */
#include "Runtime/Scripting/ScriptingArrayConversions.h"

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

#include <cstring>

ScriptingArrayPtr ScriptingIntArrayFromVector(const dynamic_array<int32_t>& values)
{
    ScriptingClassPtr int32Class = System_Int32;
    if (int32Class == nullptr)
        RaiseArgumentException("Cannot unmarshal. No scripting class type for element!");
    ScriptingArrayPtr array = ScriptingArrayNew(int32Class, (int)sizeof(int32_t), values.size());
    // An empty vector skips the copy, since there is no element 0 to point at. Three values copy 3
    // * 4 = 12 bytes.
    if (array != nullptr && !values.empty())
        std::memcpy(ScriptingArrayElementPtr(array, 0, sizeof(int32_t)), values.data(), values.size() * sizeof(int32_t));
    return array;
}

ScriptingArrayPtr ScriptingObjectArrayFromInstanceIDs(const dynamic_array<InstanceID>& ids)
{
    CoreScriptingClasses* classes = GetCoreScriptingClasses();
    // A missing class table is treated like a missing class, so both end in the same
    // ArgumentException.
    ScriptingClassPtr objectClass = classes ? classes->Class(kCoreObject) : nullptr;
    if (objectClass == nullptr)
        RaiseArgumentException("Cannot unmarshal. No scripting class type for element!");
    ScriptingArrayPtr array = ScriptingArrayNew(objectClass, (int)sizeof(ScriptingObjectPtr), ids.size());
    if (array == nullptr)
        return nullptr;
    // Position i always belongs to ids[i]: an id without an object leaves a null element and does
    // not shorten the array.
    for (size_t i = 0; i < ids.size(); ++i)
        ScriptingArraySetObject(array, i, ScriptingWrapperForInstanceID(ids[i]));
    return array;
}

ScriptingArrayPtr StringVectorToScriptingArray(const std::vector<core::string>& strings)
{
    ScriptingClassPtr stringClass = ScriptingClassFromName(ScriptingGetCoreLibrary(), "System", "String");
    ScriptingArrayPtr array = ScriptingArrayNew(stringClass, (int)sizeof(ScriptingObjectPtr), strings.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < strings.size(); ++i)
        ScriptingArraySetObject(array, i, StringAsObject(ScriptingStringNew(strings[i].c_str())));
    return array;
}

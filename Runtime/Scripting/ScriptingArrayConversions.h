#pragma once

// Conversions between engine arrays and script arrays that bindings return or take.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

#include <cstdint>
#include <vector>

// A new System.Int32[] holding the values; raises ArgumentException when the runtime has no
// System.Int32 class.
ScriptingArrayPtr ScriptingIntArrayFromVector(const dynamic_array<int32_t>& values);

// A new ZolvaEngine.Object[] whose element i is the script object of ids[i] (loaded on demand;
// null when it cannot be loaded).
ScriptingArrayPtr ScriptingObjectArrayFromInstanceIDs(const dynamic_array<InstanceID>& ids);

// A new System.String[] whose element i is a new script string of the UTF-8 text strings[i].
ScriptingArrayPtr StringVectorToScriptingArray(const std::vector<core::string>& strings);
inline ScriptingArrayPtr ScriptingStringArrayFromVector(const std::vector<core::string>& strings)
{
    return StringVectorToScriptingArray(strings);
}

// Points view at the struct elements of a script array without owning them (empty for null).
// The view is valid while the script array is alive and must not grow.
template<class T>
void ScriptingArrayView(ScriptingArrayPtr array, dynamic_array<T>& view)
{
    const size_t length = ScriptingArrayGetLengthOrZero(array);
    if (length == 0)
    {
        view.assign_external(nullptr, (size_t)0, (size_t)0);
        return;
    }
    T* first = static_cast<T*>(ScriptingArrayElementPtr(array, 0, sizeof(T)));
    view.assign_external(first, length, length);
}

// The bytes of a System.Byte[] in place (empty for null): nothing is copied or freed, and the view
// lasts while the call that made it runs.
inline void ScriptingByteArrayView(ScriptingArrayPtr array, dynamic_array<uint8_t>& view)
{
    ScriptingArrayView(array, view);
}

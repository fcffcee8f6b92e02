#pragma once

// What the scripting bridge asks of the scripting manager (the MonoManager, manager context entry
// 5): script classes by assembly, namespace and name; the script class registered for a native
// runtime type index; the build's assemblies; the table of common base-class-library classes.
// The manager installs its answers when it has loaded its assemblies and removes them (null)
// before it goes away; until then every lookup that depends on it finds nothing.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Scripting/ScriptingTypes.h"

#include <cstdint>

// The base-class-library classes and methods the engine uses, in table order.
struct CommonScriptingClasses
{
    ScriptingImagePtr engineImage;          // the image of the assembly holding ZolvaEngine.Object
    ScriptingClassPtr enumClass;
    ScriptingClassPtr iEnumerator;
    ScriptingClassPtr systemObject;
    ScriptingClassPtr systemType;
    ScriptingClassPtr valueType;
    ScriptingClassPtr attribute;
    ScriptingClassPtr fixedBufferAttribute;
    ScriptingClassPtr intPtr;
    ScriptingClassPtr uInt16;
    ScriptingClassPtr uInt32;
    ScriptingClassPtr uInt64;
    ScriptingClassPtr int16;
    ScriptingClassPtr int32;
    ScriptingClassPtr int64;
    ScriptingClassPtr boolean;
    ScriptingClassPtr multicastDelegate;
    ScriptingClassPtr attributeUsageAttribute;
    ScriptingClassPtr hashtable;
    ScriptingClassPtr arrayList;
    ScriptingClassPtr dateTime;
    ScriptingClassPtr iDictionary;
    ScriptingClassPtr iList;
    ScriptingClassPtr sByte;
    ScriptingClassPtr byteClass;
    ScriptingClassPtr charClass;
    ScriptingClassPtr string;
    ScriptingClassPtr floatSingle;
    ScriptingClassPtr floatSingleArray;     // one-dimensional array of System.Single
    ScriptingClassPtr floatDouble;
    ScriptingMethodPtr iEnumeratorMoveNext;
    ScriptingMethodPtr iEnumeratorGetCurrent;
    ScriptingMethodPtr iDisposableDispose;
};

static_assert(sizeof(CommonScriptingClasses) == 33 * sizeof(void*), "33 pointer fields");

struct ScriptingManagerQueries
{
    // MonoManager::GetScriptingClass: the class in the named assembly, or null.
    ScriptingClassPtr (*getScriptingClass)(const char* assemblyName, const char* nameSpace, const char* className);
    // The classByTypeIndex entry at a native runtime type index; null outside the table.
    ScriptingClassPtr (*getClassForRuntimeTypeIndex)(uint32_t runtimeTypeIndex);
    // Number of entries of the assembly list.
    int (*getAssemblyCount)();
    // MonoManager::GetAssemblyName: the name when the index is valid and its image loaded, else "".
    core::string (*getAssemblyName)(int index);
    // The loaded image of an assembly, or null.
    ScriptingImagePtr (*getAssemblyImage)(int index);
    // The manager's table of common classes.
    CommonScriptingClasses* (*getCommonScriptingClasses)();
};

// Installs (or, with null, removes) the manager's answers. Main thread.
void SetScriptingManagerQueries(const ScriptingManagerQueries* queries);
const ScriptingManagerQueries* GetScriptingManagerQueries();

#pragma once

// The instance method of a name on a class (its own or a base's), looked up once per class and
// name: the cache is keyed by the class and the xxHash32 of the name, and a hit is taken only when
// the stored name is the asked one, so two names of equal hash never stand for each other.
// Misses are cached as null. Main thread.

#include "Runtime/Scripting/ScriptingTypes.h"

#include <cstddef>
#include <cstdint>

ScriptingMethodPtr FindMethodCached(ScriptingClassPtr klass, const char* name);
// The same with the name's hash given (tests make names collide with it).
ScriptingMethodPtr FindMethodCachedWithHash(ScriptingClassPtr klass, const char* name, uint32_t nameHash);
// Empties the cache (the scripting domain went away).
void ClearScriptMethodCache();
size_t GetScriptMethodCacheSize();
// The hash the cache keys names by.
uint32_t ScriptMethodNameHash(const char* name);

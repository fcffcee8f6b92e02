/*
 * Remembers the result of instance method lookups in one process-wide map. A lookup hashes the
 * name, goes to the list for that class and hash, compares the stored names, and asks the
 * scripting runtime only when none matches.
 */
#include "Runtime/Mono/ScriptMethodCache.h"

#include "Runtime/Containers/HashMap.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
struct MethodCacheKey
{
    ScriptingClassPtr klass;
    uint32_t nameHash;
    bool operator==(const MethodCacheKey& other) const { return klass == other.klass && nameHash == other.nameHash; }
};

struct MethodCacheKeyHash
{
    size_t operator()(const MethodCacheKey& key) const
    {
        return std::hash<const void*>()(key.klass) ^ (size_t(key.nameHash) * 0x9E3779B97F4A7C15ull);
    }
};

struct CachedMethod
{
    // An owned copy, so the caller's string may go away after the lookup.
    std::string name;
    ScriptingMethodPtr method;
};

// Each key holds the names that hashed to it, usually one.
std::unordered_map<MethodCacheKey, std::vector<CachedMethod>, MethodCacheKeyHash>& MethodCache()
{
    static std::unordered_map<MethodCacheKey, std::vector<CachedMethod>, MethodCacheKeyHash> cache;
    return cache;
}
}

uint32_t ScriptMethodNameHash(const char* name)
{
    return ComputeHashMapXXH32(name, std::strlen(name));
}

ScriptingMethodPtr FindMethodCached(ScriptingClassPtr klass, const char* name)
{
    return name ? FindMethodCachedWithHash(klass, name, ScriptMethodNameHash(name)) : nullptr;
}

ScriptingMethodPtr FindMethodCachedWithHash(ScriptingClassPtr klass, const char* name, uint32_t nameHash)
{
    if (!klass || !name)
        return nullptr;
    // Creates an empty list for a new key, which the push_back below fills.
    std::vector<CachedMethod>& entries = MethodCache()[MethodCacheKey{klass, nameHash}];
    for (const CachedMethod& entry : entries)
        if (entry.name == name)
            return entry.method;
    ScriptingMethodPtr method = ScriptingClassFindMethod(klass, name, -1, kMethodSearchInstanceOnly);
    entries.push_back(CachedMethod{name, method});
    return method;
}

void ClearScriptMethodCache()
{
    // Keys are raw class pointers; a new class at a reused address would otherwise receive the old
    // class's methods.
    MethodCache().clear();
}

size_t GetScriptMethodCacheSize()
{
    size_t count = 0;
    // Counts names, not keys, and includes cached misses.
    for (const auto& entry : MethodCache())
        count += entry.second.size();
    return count;
}

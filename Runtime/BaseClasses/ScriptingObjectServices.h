#pragma once

// What the object layer needs from the scripting bridge about an engine object's script wrapper:
// GC handles on managed objects and the native-pointer field every wrapper carries. The bridge
// installs its implementation with SetScriptingObjectServices when the scripting runtime starts;
// until then no wrapper can exist, handles stay empty and every query answers null.

#include <cstdint>

namespace kavrin
{
struct Object;
}
typedef kavrin::Object* ScriptingObjectPtr;

enum ScriptingGCHandleKind : int
{
    kScriptingGCHandleNone = 0,
    kScriptingGCHandleWeak = 1,
    kScriptingGCHandleStrong = 2
};

struct ScriptingObjectServices
{
    // A new handle of that kind on target; -1 when none can be taken.
    int64_t (*newHandle)(ScriptingObjectPtr target, int kind);
    // The object a handle refers to (null for a collected weak target).
    ScriptingObjectPtr (*getHandleTarget)(int64_t handle);
    void (*freeHandle)(int64_t handle);
    // The native-object pointer kept inside a wrapper, and its setter (null marks the wrapper's
    // object as destroyed for script code).
    void* (*getCachedPtr)(ScriptingObjectPtr wrapper);
    void (*setCachedPtr)(ScriptingObjectPtr wrapper, void* nativeObject);
};

// Installs (or, with null, removes) the bridge's services. Main thread, start-up and shut-down.
void SetScriptingObjectServices(const ScriptingObjectServices* services);
const ScriptingObjectServices* GetScriptingObjectServices();

// The wrapper's native pointer; null for a null wrapper or without services.
void* GetCachedPtrFromScriptingWrapper(ScriptingObjectPtr wrapper);
void SetCachedPtrOnScriptingWrapper(ScriptingObjectPtr wrapper, void* nativeObject);

// A handle on a managed object: number (-1 = none), kind, and the target cached for strong
// handles.
struct ScriptingGCHandle
{
    int64_t m_Handle;
    int32_t m_Kind;
    ScriptingObjectPtr m_Target;

    ScriptingGCHandle() : m_Handle(-1), m_Kind(kScriptingGCHandleNone), m_Target(nullptr) {}

    bool HasHandle() const { return m_Handle != -1; }
    int64_t GetHandle() const { return m_Handle; }
    int GetKind() const { return m_Kind; }

    // Takes a handle of that kind on target (kind 0 or a null target leaves it empty).
    void Acquire(ScriptingObjectPtr target, int kind);
    // Takes a strong handle and caches the target.
    void AcquireStrong(ScriptingObjectPtr target) { Acquire(target, kScriptingGCHandleStrong); }
    // The target: the cached one of a strong handle, else resolved through the handle.
    ScriptingObjectPtr Resolve() const;
    // Frees the handle if one is held and returns to the empty state.
    void ReleaseAndClear();

    static ScriptingObjectPtr ResolveTarget(int64_t handle);
};

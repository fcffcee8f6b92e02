#pragma once

// What the object layer needs from the scripting bridge about an engine object's script wrapper:
// GC handles on managed objects and the native-pointer field every wrapper carries. The bridge
// installs its implementation with SetScriptingObjectServices when the scripting runtime starts;
// until then no wrapper can exist, handles stay empty and every query answers null.

#include <atomic>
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
// handles. Taking the first handle may race with lock-free readers on other threads (an object's
// script wrapper is created under the object registry lock and looked up without it): the number
// is published last with release order and read with acquire order, so a reader that sees a
// handle also sees its kind and target. Replacing or clearing a handle that others may be
// reading needs the caller's own synchronization.
struct ScriptingGCHandle
{
    int64_t m_Handle;
    int32_t m_Kind;
    ScriptingObjectPtr m_Target;

    ScriptingGCHandle() : m_Handle(-1), m_Kind(kScriptingGCHandleNone), m_Target(nullptr) {}

    bool HasHandle() const { return GetHandle() != -1; }
    int64_t GetHandle() const { return std::atomic_ref<const int64_t>(m_Handle).load(std::memory_order_acquire); }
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

private:
    void PublishHandle(int64_t handle) { std::atomic_ref<int64_t>(m_Handle).store(handle, std::memory_order_release); }
};

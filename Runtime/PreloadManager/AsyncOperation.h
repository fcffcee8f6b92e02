#pragma once

// The base of every piece of work that runs over several frames and whose progress and completion
// scripts can observe. Shared between the worker and the main thread: reference counted with
// atomic counts (the creator holds the first reference). Two completion channels: the native
// continuation of a waiting coroutine, and the managed counterpart whose "InvokeCompletionEvent"
// is raised.

#include "Runtime/BaseClasses/ScriptingObjectServices.h"
#include "Runtime/Utilities/SharedObject.h"

#include <cstdint>

class Object;

class AsyncOperation : public ThreadSharedObject<AsyncOperation, SharedObjectDeleteReleaseOp<AsyncOperation> >
{
public:
    typedef void (*CoroutineCallback)(Object* object, void* userData);
    typedef void (*CleanupCallback)(void* userData);

    explicit AsyncOperation(MemLabelId label);
    // Releases the managed counterpart's handle when one is held.
    ~AsyncOperation() override;

    virtual bool IsDone() = 0;
    virtual float GetProgress() = 0;
    virtual int GetPriority() { return 0; }
    virtual void SetPriority(int) {}
    virtual bool GetAllowSceneActivation() { return true; }
    virtual void SetAllowSceneActivation(bool) {}
    // Completion, once, on the main thread.
    virtual void InvokeCoroutine();

    // The coroutine machinery's continuation; all null clears it. object may be null (id 0).
    void SetCoroutineCallback(CoroutineCallback callback, Object* object, void* userData, CleanupCallback cleanup);
    // Drops a set continuation without resuming it: its cleanup runs.
    void CancelCoroutineCallback();
    bool HasCoroutineCallback() const { return m_CoroutineCallback != nullptr; }

    // A strong handle on the managed counterpart (pinned while the work is in flight).
    void SetScriptingObject(ScriptingObjectPtr object);
    void ReleaseScriptingObject();
    bool HasScriptingObject() const { return m_ScriptingObject.HasHandle(); }
    // The script object lets go of this operation: its handle (if held) and the script object's
    // reference go; the last reference destroys the operation.
    void ReleaseFromScript();

    // Raises the managed completion event on a counterpart; replaceable by tests and by the
    // scripting layer before it exists. Default: invoke "InvokeCompletionEvent" without arguments.
    typedef void (*CompletionEventInvoker)(ScriptingObjectPtr counterpart);
    static void SetCompletionEventInvoker(CompletionEventInvoker invoker);

private:
    CoroutineCallback m_CoroutineCallback;
    CleanupCallback m_CleanupCallback;
    void* m_UserData;
    int32_t m_CallbackObjectID;
    ScriptingGCHandle m_ScriptingObject;
};

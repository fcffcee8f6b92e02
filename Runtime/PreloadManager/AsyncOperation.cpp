/*
 * Brings an asynchronous operation to completion for two listeners: a native continuation, kept as
 * callback, object id and user data, and a managed counterpart held through a strong handle.
 * InvokeCoroutine serves both, the native one first, and disarms each once served. The invoker
 * that raises the managed event is shared by all operations.
 */
#include "Runtime/PreloadManager/AsyncOperation.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
    void InvokeManagedCompletionEvent(ScriptingObjectPtr counterpart)
    {
        ScriptingInvocation invocation(counterpart, "InvokeCompletionEvent");
        invocation.logException = true;
        ScriptingExceptionPtr exception = nullptr;
        invocation.InvokeChecked(&exception);
    }

    AsyncOperation::CompletionEventInvoker gCompletionInvoker = &InvokeManagedCompletionEvent;
}

void AsyncOperation::SetCompletionEventInvoker(CompletionEventInvoker invoker)
{
    // Null puts the default back, so the pointer is never null and InvokeCoroutine can call it
    // unchecked.
    gCompletionInvoker = invoker != nullptr ? invoker : &InvokeManagedCompletionEvent;
}

AsyncOperation::AsyncOperation(MemLabelId label)
    : ThreadSharedObject(label), m_CoroutineCallback(nullptr), m_CleanupCallback(nullptr), m_UserData(nullptr),
      m_CallbackObjectID(0)
{
}

AsyncOperation::~AsyncOperation()
{
    ReleaseScriptingObject();
}

void AsyncOperation::SetCoroutineCallback(CoroutineCallback callback, Object* object, void* userData, CleanupCallback cleanup)
{
    m_CoroutineCallback = callback;
    m_CleanupCallback = cleanup;
    m_UserData = userData;
    m_CallbackObjectID = object != nullptr ? object->GetInstanceID() : 0;
}

void AsyncOperation::CancelCoroutineCallback()
{
    if (m_CoroutineCallback == nullptr)
        return;
    if (m_CleanupCallback != nullptr)
        m_CleanupCallback(m_UserData);
    // Clearing this one pointer disarms the cleanup too, because the cleanup is only reached
    // behind a non-null callback. It therefore cannot run twice for the same user data.
    m_CoroutineCallback = nullptr;
}

void AsyncOperation::SetScriptingObject(ScriptingObjectPtr object)
{
    ReleaseScriptingObject();
    m_ScriptingObject.AcquireStrong(object);
}

void AsyncOperation::ReleaseScriptingObject()
{
    if (m_ScriptingObject.HasHandle())
        m_ScriptingObject.ReleaseAndClear();
}

void AsyncOperation::ReleaseFromScript()
{
    ReleaseScriptingObject();
    // This must come last: it may drop the final reference and destroy the operation.
    Release();
}

void AsyncOperation::InvokeCoroutine()
{
    if (m_CoroutineCallback != nullptr)
    {
        Object* object = m_CallbackObjectID != 0 ? Object::IDToPointer(m_CallbackObjectID) : nullptr;
        // The continuation needs an object that can still be found by its id; the cleanup below
        // runs either way, so the user data is not left behind.
        if (object != nullptr)
            m_CoroutineCallback(object, m_UserData);
        if (m_CleanupCallback != nullptr)
            m_CleanupCallback(m_UserData);
        m_CoroutineCallback = nullptr;
    }

    if (!m_ScriptingObject.HasHandle())
        return;
    ScriptingObjectPtr target = m_ScriptingObject.Resolve();
    if (target != nullptr)
    {
        gCompletionInvoker(target);
        // With the handle gone, a second call returns early and does not raise the event again.
        ReleaseScriptingObject();
    }
}

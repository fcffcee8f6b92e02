// The natives behind the script class AsyncOperation. Its first field holds the native
// operation, and the script object owns one reference of it.

#include "Runtime/PreloadManager/AsyncOperationBindings.h"

#include "Platform/Kavrin/Kavrin.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

#include <cstring>

namespace
{
    AsyncOperation* NativeOperation(kavrin::Object* self)
    {
        if (self == nullptr)
            RaiseArgumentNullException(SCRIPTING_SELF_PARAMETER_NAME);
        AsyncOperation* operation = nullptr;
        std::memcpy(&operation, reinterpret_cast<const char*>(self) + kAsyncOperationScriptPtrOffset, sizeof(operation));
        if (operation == nullptr)
            RaiseArgumentNullException(SCRIPTING_SELF_PARAMETER_NAME);
        return operation;
    }

    bool AsyncOperation_get_isDone(kavrin::Object* self)
    {
        return NativeOperation(self)->IsDone();
    }

    // Called when the script object is finalised: the completion pin (if still held) and the
    // script object's reference go.
    void AsyncOperation_InternalDestroy(intptr_t pointer)
    {
        AsyncOperation* operation = reinterpret_cast<AsyncOperation*>(pointer);
        if (operation == nullptr)
            return;
        operation->ReleaseFromScript();
    }

    // The scripting start-up registers them with the build's binding list.
    ScriptingBindingNative s_AsyncOperationIsDone("ZolvaEngine.AsyncOperation::get_isDone", &AsyncOperation_get_isDone);
    ScriptingBindingNative s_AsyncOperationInternalDestroy("ZolvaEngine.AsyncOperation::InternalDestroy", &AsyncOperation_InternalDestroy);
}

void RegisterAsyncOperationBindings()
{
    RegisterInternalCall("ZolvaEngine.AsyncOperation::get_isDone", &AsyncOperation_get_isDone);
    RegisterInternalCall("ZolvaEngine.AsyncOperation::InternalDestroy", &AsyncOperation_InternalDestroy);
}

// The natives behind the script class AsyncOperation. Its first field holds the native
// operation, and the script object owns one reference of it.

#include "Runtime/PreloadManager/AsyncOperationBindings.h"

#include "Platform/Kavrin/Kavrin.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"

namespace
{
    // The pointer check: a null object or a zero field raises ArgumentNullException "_zolva_self".
    AsyncOperation* NativeOperation(kavrin::Object* self)
    {
        static_assert(kAsyncOperationScriptPtrOffset == kScriptingObjectHeaderSize, "the operation is the first field");
        return &ScriptingObjectWithIntPtrField<AsyncOperation>(reinterpret_cast<ScriptingObjectPtr>(self)).GetReference();
    }

    bool AsyncOperation_get_isDone(kavrin::Object* self)
    {
        return NativeOperation(self)->IsDone();
    }

    // Called when the script object is finalised: the completion pin (if still held) and the
    // script object's reference go; a zero pointer does nothing.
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

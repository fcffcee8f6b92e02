// The natives of the script classes ZolvaWebRequest, DownloadHandler, DownloadHandlerBuffer,
// UploadHandler, UploadHandlerRaw and CertificateHandler. Every receiver is a pointer-holding script
// object: its first field holds the native request or handler, which owns one reference for it.

#include "Modules/ZolvaWebRequest/Public/DownloadHandler/DownloadHandlerBuffer.h"
#include "Modules/ZolvaWebRequest/Public/UploadHandler/UploadHandlerRaw.h"
#include "Modules/ZolvaWebRequest/Public/ZolvaWebRequest.h"
#include "Modules/ZolvaWebRequest/Public/WebRequestCommon.h"
#include "Platform/Kavrin/KavrinCorlib.h"
#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Scripting/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace
{
    // Index into the table from GetZolvaWebRequestScriptingClasses; it selects the script class
    // that wraps the operation BeginWebRequest returns.
    enum { kZolvaWebRequestAsyncOperationEntry = 5 };

    core::string WebBindingText(kavrin::String* text)
    {
        // A null script string becomes empty text, so the natives below cannot tell null from "".
        // The result is a temporary: callers use its c_str() within the same expression or keep
        // the string in a local.
        return text != nullptr ? ScriptingStringToCoreString(FromRuntimeString(text), kMemWebRequest) : core::string();
    }

    // The native behind a pointer-holding argument (not a receiver): null for a null object.
    template<class T>
    T* WebPointerFieldOf(kavrin::Object* object)
    {
        // A null object and an object whose pointer field is null both give null, so one test in
        // the caller covers both. No reference is taken for the caller.
        if (object == nullptr)
            return nullptr;
        T* native = nullptr;
        // The native pointer is the first field, directly behind the object header. The copy
        // through memcpy reads it without treating the object's memory as another type.
        std::memcpy(&native, reinterpret_cast<const char*>(object) + kScriptingObjectHeaderSize, sizeof(native));
        return native;
    }

    ZolvaWebRequest& WebRequestSelf(kavrin::Object* self) { return ScriptingPointerSelf<ZolvaWebRequest>(self); }

    // ---- ZolvaWebRequest ----

    kavrin::String* ZolvaWebRequest_GetWebErrorString(int32_t code)
    {
        const char* text = GetWebErrorString(code);
        // A code without a text gives the script a null string, not an empty one.
        return text != nullptr ? reinterpret_cast<kavrin::String*>(ScriptingStringNew(text)) : nullptr;
    }

    intptr_t ZolvaWebRequest_Create()
    {
        // The pointer crosses to the script as an integer together with its one reference, which
        // ZolvaWebRequest_Release later gives back.
        return reinterpret_cast<intptr_t>(ZolvaWebRequest::Create());
    }

    void ZolvaWebRequest_Release(kavrin::Object* self)
    {
        // Drops only the script's reference. A running step chain, queued main-thread work and the
        // async operation hold their own, so a request that is still being sent outlives its
        // script object. If this was the last one, Release aborts and deletes the request.
        WebRequestSelf(self).Release();
    }

    // Two references to the operation are in play: the creator's and the one the request takes in
    // SetAsyncOperation. On success the first goes to the script object and the second to the
    // completion job that Finalize queues. When Begin fails with a stored error it drops the
    // request's reference itself, and the creator's is dropped here.
    kavrin::Object* ZolvaWebRequest_BeginWebRequest(kavrin::Object* self)
    {
        ZolvaWebRequest& request = WebRequestSelf(self);
        // Tested before anything is created: SetAsyncOperation on a request in progress would
        // replace the operation whose completion is still due.
        if (!request.IsModifiable())
            ScriptingRaiseException(CreateInvalidOperationException("ZolvaWebRequest has already been sent; cannot begin sending the request again"));

        ZolvaWebRequestAsyncOperation* operation = ZOLVA_NEW(ZolvaWebRequestAsyncOperation, kMemWebRequest)(&request);
        // Must precede Begin, which schedules the step chain at once. Finalize may run on a job
        // thread before Begin even returns, and it queues the completion only for an operation
        // that is already set.
        request.SetAsyncOperation(operation);
        const int code = request.Begin();
        // 0 and 1 both count as no error, as in the first-error rule. A code of 2 or more was
        // stored before the send, and Begin has then moved the request straight to an error state
        // without starting a chain.
        if (code <= 1)
        {
            void** classes = GetZolvaWebRequestScriptingClasses();
            ScriptingClassPtr klass = classes != nullptr ? static_cast<ScriptingClassPtr>(classes[kZolvaWebRequestAsyncOperationEntry]) : nullptr;
            // The script object takes over the creator's reference.
            return WrapAsyncOperationForScript(operation, klass);
        }
        // Done ahead of both exits below, since nothing after the raise would run to release it.
        operation->Release();
        // A script may abort a request it has not sent yet: Abort then only stores the code, the
        // request stays modifiable, and Begin returns that code here. This ends quietly with a
        // null operation instead of an exception.
        if (code == kWebErrorAborted)
            return nullptr;
        const char* text = GetWebErrorString(code);
        // The text goes through "%s" so that a percent sign in it is not read as a format.
        ScriptingRaiseException(CreateInvalidOperationException("%s", text != nullptr ? text : "Unknown Error"));
    }

    void ZolvaWebRequest_Abort(kavrin::Object* self)
    {
        // Does not wait for the end. For a request in progress it stores the code and aborts the
        // transport; isDone turns true only when the step chain has reached Finalize.
        WebRequestSelf(self).Abort();
    }

    int32_t ZolvaWebRequest_SetMethod(kavrin::Object* self, int32_t method)
    {
        // Like the other setters, it reports a request that was already sent through the returned
        // code and raises nothing. It also clears a custom method set earlier, so the last of the
        // two method calls wins.
        return WebRequestSelf(self).SetMethod(method);
    }

    int32_t ZolvaWebRequest_SetCustomMethod(kavrin::Object* self, kavrin::String* method)
    {
        ZolvaWebRequest& request = WebRequestSelf(self);
        // The text is not checked here: a method such as "MY VERB" is accepted now and refused by
        // the Send step with kWebErrorInvalidMethod.
        return request.SetCustomMethod(WebBindingText(method).c_str());
    }

    int32_t ZolvaWebRequest_GetError(kavrin::Object* self)
    {
        // The code may be set while the chain is still running, so a non-zero value does not mean
        // the request is done.
        return int32_t(WebRequestSelf(self).GetError());
    }

    kavrin::String* ZolvaWebRequest_GetUrl(kavrin::Object* self)
    {
        // After a followed redirect this is the new address, because ResolveRedirect overwrites
        // the URL that the script set.
        return reinterpret_cast<kavrin::String*>(ScriptingStringNew(WebRequestSelf(self).GetUrl().c_str()));
    }

    int32_t ZolvaWebRequest_SetUrl(kavrin::Object* self, kavrin::String* url)
    {
        ZolvaWebRequest& request = WebRequestSelf(self);
        // Passes the string itself, not its c_str(), to pick the overload that keeps the full
        // length. With c_str() the text would end at an embedded NUL and the Send step could not
        // see and refuse it.
        return request.SetUrl(WebBindingText(url));
    }

    kavrin::Int64 ZolvaWebRequest_get_responseCode(kavrin::Object* self)
    {
        // The status of the newest response, 0 while there is none: a 302 followed by a 200 ends
        // up as 200.
        return kavrin::Int64(WebRequestSelf(self).GetResponseCode());
    }

    // A request whose wait needs the main thread (a handler's main-thread completion, a redirect
    // resolved on the main thread) gets it here: script code that waits on the main thread polls
    // isDone, and each poll runs that request's pending main-thread work.
    //
    // Frames that wait for their results (headless runs) wait here for a local file's request
    // that is under way, so that the frame a script sees it done in is the same on every run,
    // however busy the machine. A remote request is not waited for: its server's time is not the
    // session's. A request still running after kWebRequestFrameWaitLimitSeconds is logged and
    // not waited for again; it finishes in a later frame.
    double gWebRequestFrameWaitLimit = kWebRequestFrameWaitLimitSeconds;
    // The request whose wait last ran into the limit. It is only compared by address, never
    // dereferenced, and holds no reference.
    const ZolvaWebRequest* gWebRequestGivenUp = nullptr;

    // Main thread only, since it runs the request's main-thread work; ZolvaWebRequest_get_isDone
    // checks the thread before calling.
    void WaitForLocalRequestInFrame(ZolvaWebRequest& request)
    {
        const core::string& url = request.GetUrl();
        if (request.GetState() != ZolvaWebRequest::kStateInProgress || &request == gWebRequestGivenUp ||
            !WebRequestStartsWithNoCase(url.c_str(), url.size(), "file://"))
            return;
        // Read once, so that the deadline and the number in the warning agree even if the limit is
        // changed meanwhile.
        const double limit = gWebRequestFrameWaitLimit;
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
        while (!request.IsDone())
        {
            // The wait blocks the main thread, so the job queued there for this work cannot run
            // and the chain would stay paused. For example, FinishStep pauses for a handler that
            // needs main-thread completion; this call completes the content and resumes the chain,
            // and Finalize then runs on a job thread. After such a pass the state is tested again
            // at once, without a sleep or a look at the deadline.
            if (request.RunPendingMainThreadWork())
                continue;
            if (std::chrono::steady_clock::now() > until)
            {
                WarningStringFormat("ZolvaWebRequest: a frame waited %.1f s for '%s'; the frame goes on without it and it completes in a later frame",
                                    limit, url.c_str());
                // Without this mark, a script that polls isDone every frame would lose the full
                // limit, 30 seconds by default, in each of them.
                gWebRequestGivenUp = &request;
                return;
            }
            // Leaves the processor to the job threads that do the actual work. At 200 microseconds
            // a pass, the default limit allows at most about 150,000 passes.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    bool ZolvaWebRequest_get_isDone(kavrin::Object* self)
    {
        ZolvaWebRequest& request = WebRequestSelf(self);
        // Other threads only read the state: a handler's completion and a redirect resolved
        // without a script domain belong on the main thread.
        if (!request.IsDone() && IsWebRequestMainThread())
        {
            // Runs in ordinary frames as well. It merely resumes the chain, whose remaining steps
            // run on the job queue, so the request is often still not done right afterwards.
            request.RunPendingMainThreadWork();
            if (!request.IsDone() && PlayerFramesWaitForResults())
                WaitForLocalRequestInFrame(request);
        }
        // Read afresh, because the work or the wait above may have let the request finish.
        return request.IsDone();
    }

    bool ZolvaWebRequest_get_isModifiable(kavrin::Object* self) { return WebRequestSelf(self).IsModifiable(); }
    // Follows the state, not the stored code: a request aborted in flight already has an error
    // code while this stays false until Finalize sets the final state.
    bool ZolvaWebRequest_get_isNetworkError(kavrin::Object* self) { return WebRequestSelf(self).IsNetworkError(); }
    // True for kWebErrorGenericHttpError alone; any other code of 2 or more ends as a network
    // error, so the two flags are never true together.
    bool ZolvaWebRequest_get_isHttpError(kavrin::Object* self) { return WebRequestSelf(self).IsHttpError(); }

    int32_t ZolvaWebRequest_SetChunked(kavrin::Object* self, bool chunked)
    {
        return WebRequestSelf(self).SetChunked(chunked);
    }

    int32_t ZolvaWebRequest_InternalSetRequestHeader(kavrin::Object* self, kavrin::String* name, kavrin::String* value)
    {
        ZolvaWebRequest& request = WebRequestSelf(self);
        const core::string nameText = WebBindingText(name);
        const core::string valueText = WebBindingText(value);
        // The last argument asks for replacement, so setting a name twice keeps the later value.
        // The result is either the refusal of a sent request or the code from the header helper.
        return request.SetRequestHeader(nameText.c_str(), valueText.c_str(), true);
    }

    int32_t ZolvaWebRequest_SetUploadHandler(kavrin::Object* self, kavrin::Object* handler)
    {
        // A null handler is valid and detaches the current one. The request takes its own
        // reference, so the script object may release its handler while the request still uses it.
        UploadHandler* native = WebPointerFieldOf<UploadHandler>(handler);
        return WebRequestSelf(self).SetUploadHandler(native);
    }

    int32_t ZolvaWebRequest_SetDownloadHandler(kavrin::Object* self, kavrin::Object* handler)
    {
        DownloadHandler* native = WebPointerFieldOf<DownloadHandler>(handler);
        // Setting the handler that is already attached returns OK and takes no second reference; a
        // sent request refuses the call and leaves both handlers' counts alone.
        return WebRequestSelf(self).SetDownloadHandler(native);
    }

    // ---- handlers ----

    void DownloadHandler_Release(kavrin::Object* self)
    {
        // Gives back the script object's reference only; a request the handler is attached to
        // keeps it alive until the request itself is destroyed.
        ScriptingPointerSelf<DownloadHandler>(self).Release();
    }

    kavrin::String* DownloadHandler_GetContentType(kavrin::Object* self)
    {
        return reinterpret_cast<kavrin::String*>(ScriptingStringNew(ScriptingPointerSelf<DownloadHandler>(self).GetContentType().c_str()));
    }

    kavrin::Array* DownloadHandler_InternalGetByteArray(kavrin::Object* handler)
    {
        // The handler comes as a plain argument, not a receiver, so a null object is possible here
        // and raises the same exception as a cleared pointer field.
        DownloadHandler* native = WebPointerFieldOf<DownloadHandler>(handler);
        if (native == nullptr)
            ScriptingRaiseException(CreateNullReferenceException("DownloadHandler has already been destroyed"));
        const uint64_t size = native->GetDataSize();
        const uint8_t* data = native->GetData();
        // No data gives an empty array rather than null, and a null data pointer counts as length
        // 0 whatever size is reported, so the copy never reads from null.
        const size_t length = (size == 0 || data == nullptr) ? 0 : size_t(size);
        ScriptingArrayPtr bytes = ScriptingArrayNew(System_Byte, 1, length);
        // The script gets its own copy of the bytes, which stays valid after the handler is
        // released.
        if (bytes != nullptr && length != 0)
            std::memcpy(ScriptingArrayElementPtr(bytes, 0, 1), data, length);
        return reinterpret_cast<kavrin::Array*>(bytes);
    }

    intptr_t DownloadHandlerBuffer_Create(kavrin::Object* scriptObject)
    {
        return reinterpret_cast<intptr_t>(DownloadHandlerBuffer::Create(scriptObject));
    }

    void UploadHandler_Release(kavrin::Object* self)
    {
        ScriptingPointerSelf<UploadHandler>(self).Release();
    }

    intptr_t UploadHandlerRaw_Create(kavrin::Object* scriptObject, kavrin::Array* data)
    {
        ScriptingArrayPtr bytes = reinterpret_cast<ScriptingArrayPtr>(data);
        const size_t length = ScriptingArrayGetLengthOrZero(bytes);
        // An empty array has no first element to take the address of, so Create then receives null
        // with length 0.
        const void* first = length != 0 ? ScriptingArrayElementPtr(bytes, 0, 1) : nullptr;
        return reinterpret_cast<intptr_t>(UploadHandlerRaw::Create(scriptObject, first, length));
    }

    void UploadHandlerRaw_InternalSetContentType(kavrin::Object* self, kavrin::String* type)
    {
        UploadHandler& handler = ScriptingPointerSelf<UploadHandler>(self);
        // An empty type, which a null string also gives, makes Prepare send
        // "application/octet-stream". A Content-Type header set on the request itself takes
        // precedence over either.
        handler.SetContentType(WebBindingText(type).c_str());
    }

    void CertificateHandler_Release(kavrin::Object* self)
    {
        ScriptingPointerSelf<CertificateHandler>(self).Release();
    }

    // These objects are built during static initialisation, each tying a script method's full name
    // to its native; a property getter carries the "get_" prefix in its name. A new native needs
    // its own entry here.
    ScriptingBindingNative s_WebGetWebErrorString("ZolvaEngine.Networking.ZolvaWebRequest::GetWebErrorString", &ZolvaWebRequest_GetWebErrorString);
    ScriptingBindingNative s_WebCreate("ZolvaEngine.Networking.ZolvaWebRequest::Create", &ZolvaWebRequest_Create);
    ScriptingBindingNative s_WebRelease("ZolvaEngine.Networking.ZolvaWebRequest::Release", &ZolvaWebRequest_Release);
    ScriptingBindingNative s_WebBegin("ZolvaEngine.Networking.ZolvaWebRequest::BeginWebRequest", &ZolvaWebRequest_BeginWebRequest);
    ScriptingBindingNative s_WebAbort("ZolvaEngine.Networking.ZolvaWebRequest::Abort", &ZolvaWebRequest_Abort);
    ScriptingBindingNative s_WebSetMethod("ZolvaEngine.Networking.ZolvaWebRequest::SetMethod", &ZolvaWebRequest_SetMethod);
    ScriptingBindingNative s_WebSetCustomMethod("ZolvaEngine.Networking.ZolvaWebRequest::SetCustomMethod", &ZolvaWebRequest_SetCustomMethod);
    ScriptingBindingNative s_WebGetError("ZolvaEngine.Networking.ZolvaWebRequest::GetError", &ZolvaWebRequest_GetError);
    ScriptingBindingNative s_WebGetUrl("ZolvaEngine.Networking.ZolvaWebRequest::GetUrl", &ZolvaWebRequest_GetUrl);
    ScriptingBindingNative s_WebSetUrl("ZolvaEngine.Networking.ZolvaWebRequest::SetUrl", &ZolvaWebRequest_SetUrl);
    ScriptingBindingNative s_WebResponseCode("ZolvaEngine.Networking.ZolvaWebRequest::get_responseCode", &ZolvaWebRequest_get_responseCode);
    ScriptingBindingNative s_WebIsModifiable("ZolvaEngine.Networking.ZolvaWebRequest::get_isModifiable", &ZolvaWebRequest_get_isModifiable);
    ScriptingBindingNative s_WebIsDone("ZolvaEngine.Networking.ZolvaWebRequest::get_isDone", &ZolvaWebRequest_get_isDone);
    ScriptingBindingNative s_WebIsNetworkError("ZolvaEngine.Networking.ZolvaWebRequest::get_isNetworkError", &ZolvaWebRequest_get_isNetworkError);
    ScriptingBindingNative s_WebIsHttpError("ZolvaEngine.Networking.ZolvaWebRequest::get_isHttpError", &ZolvaWebRequest_get_isHttpError);
    ScriptingBindingNative s_WebSetChunked("ZolvaEngine.Networking.ZolvaWebRequest::SetChunked", &ZolvaWebRequest_SetChunked);
    ScriptingBindingNative s_WebSetHeader("ZolvaEngine.Networking.ZolvaWebRequest::InternalSetRequestHeader",
                                          &ZolvaWebRequest_InternalSetRequestHeader);
    ScriptingBindingNative s_WebSetUpload("ZolvaEngine.Networking.ZolvaWebRequest::SetUploadHandler", &ZolvaWebRequest_SetUploadHandler);
    ScriptingBindingNative s_WebSetDownload("ZolvaEngine.Networking.ZolvaWebRequest::SetDownloadHandler", &ZolvaWebRequest_SetDownloadHandler);
    ScriptingBindingNative s_DownloadRelease("ZolvaEngine.Networking.DownloadHandler::Release", &DownloadHandler_Release);
    ScriptingBindingNative s_DownloadContentType("ZolvaEngine.Networking.DownloadHandler::GetContentType", &DownloadHandler_GetContentType);
    ScriptingBindingNative s_DownloadBytes("ZolvaEngine.Networking.DownloadHandler::InternalGetByteArray", &DownloadHandler_InternalGetByteArray);
    ScriptingBindingNative s_BufferCreate("ZolvaEngine.Networking.DownloadHandlerBuffer::Create", &DownloadHandlerBuffer_Create);
    ScriptingBindingNative s_UploadRelease("ZolvaEngine.Networking.UploadHandler::Release", &UploadHandler_Release);
    ScriptingBindingNative s_RawCreate("ZolvaEngine.Networking.UploadHandlerRaw::Create", &UploadHandlerRaw_Create);
    ScriptingBindingNative s_RawContentType("ZolvaEngine.Networking.UploadHandlerRaw::InternalSetContentType",
                                            &UploadHandlerRaw_InternalSetContentType);
    ScriptingBindingNative s_CertificateRelease("ZolvaEngine.Networking.CertificateHandler::Release", &CertificateHandler_Release);
}

// The value is in seconds, so 0.05 means 50 milliseconds. A wait already under way keeps the limit
// it started with. With 0, a wait still runs the work that is pending and then gives up almost at
// once.
void SetWebRequestFrameWaitLimit(double seconds) { gWebRequestFrameWaitLimit = seconds; }
double GetWebRequestFrameWaitLimit() { return gWebRequestFrameWaitLimit; }

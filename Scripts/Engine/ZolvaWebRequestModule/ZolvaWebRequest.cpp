// ZolvaEngine.Networking.ZolvaWebRequest: the script face of one HTTP or file request. The native
// request does the transfer; the script side owns it through m_Ptr, holds the handlers it
// attached, normalises the URL, maps method names to codes, checks every setter against the
// request's modifiable state first and turns native error codes into exceptions.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/ZolvaWebRequestModule/WWWForm.h"
#include "Scripts/Engine/ZolvaWebRequestModule/WWWTranscoder.h"
#include "Scripts/Engine/ZolvaWebRequestModule/WebRequestUtils.h"
#include "Scripts/Engine/ZolvaWebRequestModule/ZolvaWebRequestModule.h"

#include <string>

namespace ZolvaEngine::Networking
{
// The result of every native setter: 0 is success, 2 to 38 have texts (GetWebErrorString).
enum class ZolvaWebRequestError : int32_t
{
    // GuardedSet takes this value alone as success; each other code leads to an exception. The
    // numbers are repeated in the enum table at the end of the file, so a new or changed code has
    // to be entered in both places.
    OK = 0,
    OKCached = 1,
    Unknown = 2,
    SDKError = 3,
    UnsupportedProtocol = 4,
    MalformattedUrl = 5,
    CannotResolveProxy = 6,
    CannotResolveHost = 7,
    CannotConnectToHost = 8,
    AccessDenied = 9,
    GenericHttpError = 10,
    WriteError = 11,
    ReadError = 12,
    OutOfMemory = 13,
    Timeout = 14,
    HTTPPostError = 15,
    SSLCannotConnect = 16,
    Aborted = 17,
    TooManyRedirects = 18,
    ReceivedNoData = 19,
    SSLNotSupported = 20,
    FailedToSendData = 21,
    FailedToReceiveData = 22,
    SSLCertificateError = 23,
    SSLCipherNotAvailable = 24,
    SSLCACertError = 25,
    UnrecognizedContentEncoding = 26,
    LoginFailed = 27,
    SSLShutdownFailed = 28,
    RedirectLimitInvalid = 29,
    InvalidRedirect = 30,
    CannotModifyRequest = 31,
    HeaderNameContainsInvalidCharacters = 32,
    HeaderValueContainsInvalidCharacters = 33,
    CannotOverrideSystemHeaders = 34,
    AlreadySent = 35,
    InvalidMethod = 36,
    NotImplemented = 37,
    NoInternetConnection = 38,
};

namespace
{
using ByteArray = kavrin::ArrayOf<uint8_t>;
using Error = ZolvaWebRequestError;

// The returned handle goes into m_Ptr, where zero stands for no native request.
KAVRIN_EXTERN(ZolvaWebRequest_Create, "ZolvaEngine.Networking.ZolvaWebRequest::Create()", intptr_t());
// Takes the script object and not the handle, so m_Ptr must still hold its value when this is
// called; InternalDestroy clears it afterwards.
KAVRIN_EXTERN(ZolvaWebRequest_Release, "ZolvaEngine.Networking.ZolvaWebRequest::Release()", void(ZolvaWebRequest*));
KAVRIN_EXTERN(ZolvaWebRequest_Abort, "ZolvaEngine.Networking.ZolvaWebRequest::Abort()", void(ZolvaWebRequest*));
// The result can be null, which SendWebRequest tests for before it writes to the operation.
KAVRIN_EXTERN(ZolvaWebRequest_BeginWebRequest, "ZolvaEngine.Networking.ZolvaWebRequest::BeginWebRequest()",
              ZolvaWebRequestAsyncOperation*(ZolvaWebRequest*));
// Covers the four methods that have an enum value. Other names go through SetCustomMethod as text.
KAVRIN_EXTERN(ZolvaWebRequest_SetMethod,
              "ZolvaEngine.Networking.ZolvaWebRequest::SetMethod(ZolvaEngine.Networking.ZolvaWebRequest/ZolvaWebRequestMethod)",
              Error(ZolvaWebRequest*, ZolvaWebRequestMethod));
KAVRIN_EXTERN(ZolvaWebRequest_SetCustomMethod, "ZolvaEngine.Networking.ZolvaWebRequest::SetCustomMethod(System.String)",
              Error(ZolvaWebRequest*, kavrin::String*));
// Read by get_error once one of the two failure flags is set; the setters get their error code as
// a return value instead.
KAVRIN_EXTERN(ZolvaWebRequest_GetError, "ZolvaEngine.Networking.ZolvaWebRequest::GetError()", Error(ZolvaWebRequest*));
// Needs no request, only the code. GuardedSet allows for a null result and then makes up its own
// text.
KAVRIN_EXTERN(ZolvaWebRequest_GetWebErrorString,
              "ZolvaEngine.Networking.ZolvaWebRequest::GetWebErrorString(ZolvaEngine.Networking.ZolvaWebRequest/ZolvaWebRequestError)",
              kavrin::String*(Error));
KAVRIN_EXTERN(ZolvaWebRequest_GetUrl, "ZolvaEngine.Networking.ZolvaWebRequest::GetUrl()", kavrin::String*(ZolvaWebRequest*));
// Expects a URL that MakeInitialUrl has already normalised. The path from script code to here is
// set_url, then InternalSetUrl, then this call.
KAVRIN_EXTERN(ZolvaWebRequest_SetUrl, "ZolvaEngine.Networking.ZolvaWebRequest::SetUrl(System.String)", Error(ZolvaWebRequest*, kavrin::String*));
// The _Native suffix keeps the binding apart from the function of the same name further down,
// which forwards to it and is the one the class table registers. The isDone and isNetworkError
// bindings follow the same pattern.
KAVRIN_EXTERN(ZolvaWebRequest_get_responseCode_Native, "ZolvaEngine.Networking.ZolvaWebRequest::get_responseCode()",
              kavrin::Int64(ZolvaWebRequest*));
// GuardedSet asks this before each native setter call. It has no wrapper, so the class table
// registers the binding itself as the public property.
KAVRIN_EXTERN(ZolvaWebRequest_get_isModifiable, "ZolvaEngine.Networking.ZolvaWebRequest::get_isModifiable()", bool(ZolvaWebRequest*));
KAVRIN_EXTERN(ZolvaWebRequest_get_isDone_Native, "ZolvaEngine.Networking.ZolvaWebRequest::get_isDone()", bool(ZolvaWebRequest*));
KAVRIN_EXTERN(ZolvaWebRequest_get_isNetworkError_Native, "ZolvaEngine.Networking.ZolvaWebRequest::get_isNetworkError()",
              bool(ZolvaWebRequest*));
KAVRIN_EXTERN(ZolvaWebRequest_get_isHttpError, "ZolvaEngine.Networking.ZolvaWebRequest::get_isHttpError()", bool(ZolvaWebRequest*));
KAVRIN_EXTERN(ZolvaWebRequest_SetChunked, "ZolvaEngine.Networking.ZolvaWebRequest::SetChunked(System.Boolean)", Error(ZolvaWebRequest*, bool));
// The checks for an empty name and a null value are made in SetRequestHeader, so code that calls
// this binding directly goes without them.
KAVRIN_EXTERN(ZolvaWebRequest_InternalSetRequestHeader,
              "ZolvaEngine.Networking.ZolvaWebRequest::InternalSetRequestHeader(System.String,System.String)",
              Error(ZolvaWebRequest*, kavrin::String*, kavrin::String*));
KAVRIN_EXTERN(ZolvaWebRequest_SetUploadHandler,
              "ZolvaEngine.Networking.ZolvaWebRequest::SetUploadHandler(ZolvaEngine.Networking.UploadHandler)",
              Error(ZolvaWebRequest*, UploadHandler*));
KAVRIN_EXTERN(ZolvaWebRequest_SetDownloadHandler,
              "ZolvaEngine.Networking.ZolvaWebRequest::SetDownloadHandler(ZolvaEngine.Networking.DownloadHandler)",
              Error(ZolvaWebRequest*, DownloadHandler*));

// The fixed messages of the script-side refusals (one per guarded setter; the method setters share one).
constexpr const char kMethodAfterSend[] = "Request method can no longer be set: the request has already been sent";
constexpr const char kUrlAfterSend[] = "URL can no longer be set: the request has already been sent";
constexpr const char kChunkedAfterSend[] = "Chunked transfer can no longer be set: the request has already been sent";
constexpr const char kHeaderAfterSend[] = "Request headers can no longer be set: the request has already been sent";
constexpr const char kUploadAfterSend[] = "The upload handler can no longer be set: the request has already been sent";
constexpr const char kDownloadAfterSend[] = "The download handler can no longer be set: the request has already been sent";
// This message and the two below belong to argument exceptions. They are raised before the
// modifiable test, so a bad argument is reported as such even when the request has already been
// sent.
constexpr const char kEmptyMethod[] = "Cannot set a null or empty HTTP method";
constexpr const char kEmptyHeaderName[] = "Cannot set a request header with a null or empty name";
constexpr const char kNullHeaderValue[] = "Cannot set a request header with a null value";

// Converts the script string's UTF-16 to UTF-8. Callers either test for null first or pass a
// string they have just made.
std::string RequestText(kavrin::String* s)
{
    return kavrin::text::EncodeUtf16(kavrin::text::kCodePageUtf8, kavrin_string_chars(s), kavrin_string_length(s));
}

// The guarded-setter rule: the script-side test first, then the native, whose refusal raises with
// its own text.
template <class F>
void GuardedSet(ZolvaWebRequest* self, const char* refusal, F&& call)
{
    // A refusal here raises with the setter's own message, and the native setter is not called at
    // all.
    if (!ZolvaWebRequest_get_isModifiable(self))
        kavrin_raise_invalid_operation(refusal);
    // The callable runs exactly once and inside this function, so the lambdas below can capture
    // their arguments by reference.
    const Error result = call();
    if (result == Error::OK)
        return;
    kavrin::String* text = ZolvaWebRequest_GetWebErrorString(result);
    // When the native has no text for a code the number is shown instead: InvalidMethod would read
    // "Web request error 36".
    const std::string message = text ? RequestText(text) : "Web request error " + std::to_string(static_cast<int32_t>(result));
    kavrin_raise_invalid_operation(message.c_str());
}

// The handlers come in as plain objects, so Dispose is looked up by name on the object's own
// class, with zero parameters, and called virtually. A handler subclass written in script thus
// gets its own Dispose run.
void DisposeHandlerObject(kavrin::Object* handler)
{
    kavrin::Method* dispose = kavrin_class_get_method_from_name(kavrin_object_get_class(handler), "Dispose", 0);
    if (!dispose)
        kavrin_raise_missing_method("Dispose");
    kavrin::CallVirtual<void>(dispose, handler);
}

// Upper case as the current culture has it for the letters a method name can use (Latin-1).
kavrin::String* UpperCaseMethod(kavrin::String* value)
{
    // Works on a copy, because script strings are immutable and the caller may still be using the
    // original.
    std::u16string chars(kavrin_string_chars(value), static_cast<size_t>(kavrin_string_length(value)));
    for (char16_t& c : chars)
    {
        // Lower and upper case lie 0x20 apart in these ranges: "g" (0x67) becomes "G" (0x47), and
        // 0xE9 becomes 0xC9. 0xF7 is the division sign and would turn into the multiplication
        // sign, so it is left out. 0xFF has its capital outside Latin-1, at 0x178. Each character
        // maps to one character, so the length stays the same.
        if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
            c = static_cast<char16_t>(c - 0x20);
        else if (c == 0xFF)
            c = 0x178;
    }
    return kavrin_string_new_utf16(chars.data(), chars.size());
}

// Makes the request the owner of its handlers by default: whatever is attached is disposed along
// with it. A caller who wants to reuse a handler must switch its flag off before the request is
// disposed.
void ZolvaWebRequest_InternalSetDefaults(ZolvaWebRequest* self)
{
    self->disposeDownloadHandlerOnDispose = true;
    self->disposeUploadHandlerOnDispose = true;
    self->disposeCertificateHandlerOnDispose = true;
}

// For the four methods with an enum value. It shares its refusal message with
// InternalSetCustomMethod, so script code sees the same text for either kind of method.
void ZolvaWebRequest_InternalSetMethod(ZolvaWebRequest* self, ZolvaWebRequestMethod methodType)
{
    GuardedSet(self, kMethodAfterSend, [&] { return ZolvaWebRequest_SetMethod(self, methodType); });
}

// Sends the name on exactly as given. When it comes through set_method it is already in upper
// case.
void ZolvaWebRequest_InternalSetCustomMethod(ZolvaWebRequest* self, kavrin::String* customMethodName)
{
    GuardedSet(self, kMethodAfterSend, [&] { return ZolvaWebRequest_SetCustomMethod(self, customMethodName); });
}

// Does no normalising of its own, so a caller other than set_url has to pass a finished URL.
void ZolvaWebRequest_InternalSetUrl(ZolvaWebRequest* self, kavrin::String* url)
{
    GuardedSet(self, kUrlAfterSend, [&] { return ZolvaWebRequest_SetUrl(self, url); });
}

void ZolvaWebRequest_set_method(ZolvaWebRequest* self, kavrin::String* value)
{
    // Tested before the name is converted, so an empty name never reaches the comparisons or the
    // native request.
    if (kavrin_string_length(value) == 0)
        kavrin_raise_argument(kEmptyMethod, "value");
    // Matching is done on the upper-case form, which makes "get" and "GET" the same method. A name
    // outside the four known ones is passed on in upper case too: "patch" is set as "PATCH".
    kavrin::String* upper = UpperCaseMethod(value);
    const std::string m = RequestText(upper);
    if (m == "GET")
        ZolvaWebRequest_InternalSetMethod(self, ZolvaWebRequestMethod::Get);
    else if (m == "POST")
        ZolvaWebRequest_InternalSetMethod(self, ZolvaWebRequestMethod::Post);
    else if (m == "PUT")
        ZolvaWebRequest_InternalSetMethod(self, ZolvaWebRequestMethod::Put);
    else if (m == "HEAD")
        ZolvaWebRequest_InternalSetMethod(self, ZolvaWebRequestMethod::Head);
    else
        ZolvaWebRequest_InternalSetCustomMethod(self, upper);
}

void ZolvaWebRequest_set_url(ZolvaWebRequest* self, kavrin::String* value)
{
    // A null URL is treated as an empty one. MakeInitialUrl returns empty text for it, and the
    // native request is then given an empty string.
    const std::string target = value ? RequestText(value) : std::string();
    const std::string normalised = ZolvaEngineInternal::MakeInitialUrl(target, ZolvaEngineInternal::kLocalBaseUrl);
    ZolvaWebRequest_InternalSetUrl(self, kavrin_string_new_len(normalised.data(), normalised.size()));
}

void ZolvaWebRequest_ctor(ZolvaWebRequest* self, kavrin::String* url, kavrin::String* method)
{
    // Must come first: the setters below ask the native request whether it can be modified. If one
    // of them raises, m_Ptr is already filled in and Finalize can still release the native
    // request.
    self->m_Ptr = ZolvaWebRequest_Create();
    ZolvaWebRequest_InternalSetDefaults(self);
    // The URL is set before the method, so when both are bad the exception is about the URL.
    ZolvaWebRequest_set_url(self, url);
    ZolvaWebRequest_set_method(self, method);
}

void ZolvaWebRequest_ctorHandlers(ZolvaWebRequest* self, kavrin::String* url, kavrin::String* method, DownloadHandler* downloadHandler,
                                  UploadHandler* uploadHandler)
{
    // The handlers are attached only after the URL and method were accepted. If either raises, the
    // handler fields stay unset and the request does not dispose the caller's handlers.
    ZolvaWebRequest_ctor(self, url, method);
    ZolvaWebRequest_set_downloadHandler(self, downloadHandler);
    ZolvaWebRequest_set_uploadHandler(self, uploadHandler);
}

void ZolvaWebRequest_InternalDestroy(ZolvaWebRequest* self)
{
    // The test makes a repeated call harmless, for instance when Dispose is called twice: the
    // second time the handle is zero and nothing is released again.
    if (self->m_Ptr != 0)
    {
        // Stops a transfer that may still be running before its native request is released. Both
        // calls need the handle, so it is cleared last.
        ZolvaWebRequest_Abort(self);
        ZolvaWebRequest_Release(self);
        self->m_Ptr = 0;
    }
}

void ZolvaWebRequest_DisposeHandlers(ZolvaWebRequest* self)
{
    // The fields keep their references: a handler whose flag is off stays usable by its owner.
    if (self->disposeDownloadHandlerOnDispose && self->m_DownloadHandler)
        DisposeHandlerObject(&self->m_DownloadHandler->header);
    // Each handler is looked at on its own: it is disposed when its flag is on and one is
    // attached. The order is download, upload, certificate.
    if (self->disposeUploadHandlerOnDispose && self->m_UploadHandler)
        DisposeHandlerObject(&self->m_UploadHandler->header);
    if (self->disposeCertificateHandlerOnDispose && self->m_CertificateHandler)
        DisposeHandlerObject(&self->m_CertificateHandler->header);
}

void ZolvaWebRequest_Finalize(ZolvaWebRequest* self)
{
    // System.Object's finalizer, which runs afterwards in any case, does nothing.
    ZolvaWebRequest_DisposeHandlers(self);
    // Same order as in Dispose: the handlers go first, while the native request still exists, and
    // then the request itself. A request that was disposed properly does not get here, because
    // Dispose turns the finalizer off.
    ZolvaWebRequest_InternalDestroy(self);
}

// The working part of the property; the function without the suffix forwards here and is the one
// registered for script code.
void ZolvaWebRequest_set_chunkedTransfer_Impl(ZolvaWebRequest* self, bool value)
{
    GuardedSet(self, kChunkedAfterSend, [&] { return ZolvaWebRequest_SetChunked(self, value); });
}

// Reads the field without asking the native request, so it returns the last handler the setter
// accepted, or null if there was none.
UploadHandler* ZolvaWebRequest_get_uploadHandler(ZolvaWebRequest* self) { return self->m_UploadHandler; }
CertificateHandler* ZolvaWebRequest_get_certificateHandler(ZolvaWebRequest* self) { return self->m_CertificateHandler; }

// The three flags are plain fields with no guard. They can be changed after the request has been
// sent, and they take effect when DisposeHandlers reads them.
bool ZolvaWebRequest_get_disposeDownloadHandlerOnDispose(ZolvaWebRequest* self) { return self->disposeDownloadHandlerOnDispose; }
void ZolvaWebRequest_set_disposeDownloadHandlerOnDispose(ZolvaWebRequest* self, bool value) { self->disposeDownloadHandlerOnDispose = value; }
bool ZolvaWebRequest_get_disposeUploadHandlerOnDispose(ZolvaWebRequest* self) { return self->disposeUploadHandlerOnDispose; }
void ZolvaWebRequest_set_disposeUploadHandlerOnDispose(ZolvaWebRequest* self, bool value) { self->disposeUploadHandlerOnDispose = value; }
bool ZolvaWebRequest_get_disposeCertificateHandlerOnDispose(ZolvaWebRequest* self) { return self->disposeCertificateHandlerOnDispose; }
void ZolvaWebRequest_set_disposeCertificateHandlerOnDispose(ZolvaWebRequest* self, bool value)
{
    self->disposeCertificateHandlerOnDispose = value;
}

// Gives a POST request its body, its response buffer and the form's headers. It goes through the
// guarded setters, so it has to run before the request is sent.
void ZolvaWebRequest_SetupPost(ZolvaWebRequest* request, WWWForm* formData)
{
    // Stays null when there is no form, and is set back to null for a form without content, so the
    // upload handler is built the same way in both cases.
    ByteArray* data = nullptr;
    if (formData)
    {
        data = WWWForm_get_data(formData);
        if (data->length == 0)
            data = nullptr;
    }
    // Both handlers are attached even without a form, so the response of an empty POST can still
    // be read through the download handler.
    ZolvaWebRequest_set_uploadHandler(request, &UploadHandlerRaw_New(data)->base);
    ZolvaWebRequest_set_downloadHandler(request, &DownloadHandlerBuffer_New()->base);
    if (!formData)
        return;
    // Walks the dictionary's entry arrays directly. An entry whose hash is -1 is not in use and is
    // skipped; the others go through SetRequestHeader and its checks, so a header the native
    // refuses raises from here.
    auto* headers = WWWForm_get_headers(formData);
    // Entries in the order they were added (a form's dictionary never removes).
    for (int32_t i = 0; i < headers->_count; ++i)
        if ((*headers->_hashes)[i] != -1)
            ZolvaWebRequest_SetRequestHeader(request, (*headers->_keys)[i], (*headers->_values)[i]);
}

// Nothing to set up: SendWebRequest fills in the request after the native has returned the
// operation.
void ZolvaWebRequestAsyncOperation_ctor(ZolvaWebRequestAsyncOperation*) {}
ZolvaWebRequest* ZolvaWebRequestAsyncOperation_get_webRequest(ZolvaWebRequestAsyncOperation* self) { return self->webRequest; }
void ZolvaWebRequestAsyncOperation_set_webRequest(ZolvaWebRequestAsyncOperation* self, ZolvaWebRequest* value) { self->webRequest = value; }
}

// For native callers: allocates the script object and then runs the constructor on it explicitly.
// Exceptions for a bad URL or method pass through to the caller.
ZolvaWebRequest* ZolvaWebRequest_New(kavrin::String* url, kavrin::String* method)
{
    auto* request = reinterpret_cast<ZolvaWebRequest*>(kavrin_object_new(ZolvaEngine_Networking_ZolvaWebRequest));
    ZolvaWebRequest_ctor(request, url, method);
    return request;
}

// Differs from ZolvaWebRequest_New in the constructor it runs. Either handler may be null, as in
// ZolvaWebRequest_Get.
ZolvaWebRequest* ZolvaWebRequest_NewWithHandlers(kavrin::String* url, kavrin::String* method, DownloadHandler* downloadHandler,
                                                 UploadHandler* uploadHandler)
{
    auto* request = reinterpret_cast<ZolvaWebRequest*>(kavrin_object_new(ZolvaEngine_Networking_ZolvaWebRequest));
    ZolvaWebRequest_ctorHandlers(request, url, method, downloadHandler, uploadHandler);
    return request;
}

ZolvaWebRequest* ZolvaWebRequest_Get(kavrin::String* uri)
{
    // The buffer handler is made here and not by the caller, yet it needs no separate clean-up:
    // with the default flags it is disposed together with the request.
    DownloadHandlerBuffer* handler = DownloadHandlerBuffer_New();
    // A GET has no body, hence the null upload handler. It still passes through the guarded setter
    // like any other value.
    return ZolvaWebRequest_NewWithHandlers(uri, kavrin_string_new("GET"), &handler->base, nullptr);
}

ZolvaWebRequest* ZolvaWebRequest_Post(kavrin::String* uri, WWWForm* formData)
{
    // Construction sets the URL and method with no handlers yet; SetupPost adds those afterwards.
    ZolvaWebRequest* request = ZolvaWebRequest_New(uri, kavrin_string_new("POST"));
    ZolvaWebRequest_SetupPost(request, formData);
    return request;
}

ZolvaWebRequestAsyncOperation* ZolvaWebRequest_SendWebRequest(ZolvaWebRequest* self)
{
    // Starts the transfer. Changes to the URL, method, headers or handlers belong before this
    // call, since the guarded setters refuse them once the request is no longer modifiable.
    ZolvaWebRequestAsyncOperation* op = ZolvaWebRequest_BeginWebRequest(self);
    // The link back lets code that holds only the operation reach its request. Without an
    // operation there is nothing to link, and the caller gets null.
    if (op)
        op->webRequest = self;
    return op;
}

void ZolvaWebRequest_Dispose(ZolvaWebRequest* self)
{
    // The handler fields are not cleared, so calling Dispose on the request again also calls
    // Dispose on its handlers again, while the native part is skipped because the handle is zero.
    ZolvaWebRequest_DisposeHandlers(self);
    ZolvaWebRequest_InternalDestroy(self);
    // Comes last on purpose: the finalizer would repeat the two steps above, and it is switched
    // off only once both have completed. If one of them raises, the finalizer stays active.
    kavrin_gc_suppress_finalize(&self->header);
}

void ZolvaWebRequest_set_chunkedTransfer(ZolvaWebRequest* self, bool value) { ZolvaWebRequest_set_chunkedTransfer_Impl(self, value); }

void ZolvaWebRequest_SetRequestHeader(ZolvaWebRequest* self, kavrin::String* name, kavrin::String* value)
{
    // Both argument checks come before the modifiable test and name the parameter at fault.
    if (kavrin_string_length(name) == 0)
        kavrin_raise_argument(kEmptyHeaderName, "name");
    // Only null is refused here. An empty value is passed on, and the native decides whether it is
    // acceptable.
    if (!value)
        kavrin_raise_argument(kNullHeaderValue, "value");
    GuardedSet(self, kHeaderAfterSend, [&] { return ZolvaWebRequest_InternalSetRequestHeader(self, name, value); });
}

void ZolvaWebRequest_set_uploadHandler(ZolvaWebRequest* self, UploadHandler* value)
{
    // A refusal raises out of this call, so the line below runs only when the native has taken the
    // handler. The field and the native request therefore stay in step.
    GuardedSet(self, kUploadAfterSend, [&] { return ZolvaWebRequest_SetUploadHandler(self, value); });
    // Getter and DisposeHandlers both work from this field. A handler that was attached earlier is
    // replaced without being disposed, so it is then up to whoever holds it.
    self->m_UploadHandler = value;
}

void ZolvaWebRequest_set_downloadHandler(ZolvaWebRequest* self, DownloadHandler* value)
{
    // The same order as for the upload handler: the native first, then the field, so a refused
    // handler is neither returned by the getter nor disposed with the request.
    GuardedSet(self, kDownloadAfterSend, [&] { return ZolvaWebRequest_SetDownloadHandler(self, value); });
    self->m_DownloadHandler = value;
}

DownloadHandler* ZolvaWebRequest_get_downloadHandler(ZolvaWebRequest* self) { return self->m_DownloadHandler; }
// Asks the native request for its URL, so the result can differ from what script code assigned:
// set_url stores the normalised form.
kavrin::String* ZolvaWebRequest_get_url(ZolvaWebRequest* self) { return ZolvaWebRequest_GetUrl(self); }
bool ZolvaWebRequest_get_isDone(ZolvaWebRequest* self) { return ZolvaWebRequest_get_isDone_Native(self); }
bool ZolvaWebRequest_get_isNetworkError(ZolvaWebRequest* self) { return ZolvaWebRequest_get_isNetworkError_Native(self); }
kavrin::Int64 ZolvaWebRequest_get_responseCode(ZolvaWebRequest* self) { return ZolvaWebRequest_get_responseCode_Native(self); }

// The error code is fetched only when one of the failure flags is set. Network errors and HTTP
// errors both take their text from the same table of codes.
kavrin::String* ZolvaWebRequest_get_error(ZolvaWebRequest* self)
{
    // An HTTP error's text is the native's text for its code, not the status line.
    if (ZolvaWebRequest_get_isNetworkError_Native(self) || ZolvaWebRequest_get_isHttpError(self))
        return ZolvaWebRequest_GetWebErrorString(ZolvaWebRequest_GetError(self));
    // No failure is reported as null, not as an empty string, so script code can test the result
    // for null.
    return nullptr;
}

kavrin::String* ZolvaWebRequest_EscapeURL(kavrin::String* s, kavrin::corlib::Encoding* e)
{
    if (!s)
        return nullptr;
    // The order of the tests matters: a null string gives null, an empty one gives an empty string
    // even without an encoding, and a missing encoding gives null only when there is text to
    // escape.
    if (kavrin_string_length(s) == 0)
        return kavrin_string_empty();
    if (!e)
        return nullptr;
    // Always the UTF-8 bytes, whatever e is; the escaped bytes are ASCII.
    const std::string escaped = WWWTranscoder::URLEncode(RequestText(s));
    return kavrin::text::GetString(e, reinterpret_cast<const uint8_t*>(escaped.data()), escaped.size());
}
}

using namespace ZolvaEngine;
using namespace ZolvaEngine::Networking;

// Ties the functions above to the script class. Native bindings such as Create or SetMethod are
// listed next to the functions written here, and where a name has both a _Native binding and a
// wrapper, the wrapper is listed. The text of each entry gives the access level and parameter
// names, so it has to be kept in line when a function changes. The enum tables further down must
// match the C++ enums value by value.
KAVRIN_BEGIN_CLASS(ZolvaEngine_Networking_ZolvaWebRequest, ZolvaWebRequest, kZolvaWebRequestModuleAssembly,
                   "public class ZolvaEngine.Networking.ZolvaWebRequest : System.Object, System.IDisposable")
    KAVRIN_FIELD(m_Ptr, "internal")
    KAVRIN_FIELD(m_DownloadHandler, "internal")
    KAVRIN_FIELD(m_UploadHandler, "internal")
    KAVRIN_FIELD(m_CertificateHandler, "internal")
    KAVRIN_FIELD(disposeCertificateHandlerOnDispose, "private")
    KAVRIN_FIELD(disposeDownloadHandlerOnDispose, "private")
    KAVRIN_FIELD(disposeUploadHandlerOnDispose, "private")
    KAVRIN_METHOD(ZolvaWebRequest_ctor, "public .ctor(url, method)")
    KAVRIN_METHOD(ZolvaWebRequest_ctorHandlers, "public .ctor(url, method, downloadHandler, uploadHandler)")
    KAVRIN_METHOD(ZolvaWebRequest_get_disposeCertificateHandlerOnDispose, "public get_disposeCertificateHandlerOnDispose()")
    KAVRIN_METHOD(ZolvaWebRequest_set_disposeCertificateHandlerOnDispose, "public set_disposeCertificateHandlerOnDispose(value)")
    KAVRIN_METHOD(ZolvaWebRequest_get_disposeDownloadHandlerOnDispose, "public get_disposeDownloadHandlerOnDispose()")
    KAVRIN_METHOD(ZolvaWebRequest_set_disposeDownloadHandlerOnDispose, "public set_disposeDownloadHandlerOnDispose(value)")
    KAVRIN_METHOD(ZolvaWebRequest_get_disposeUploadHandlerOnDispose, "public get_disposeUploadHandlerOnDispose()")
    KAVRIN_METHOD(ZolvaWebRequest_set_disposeUploadHandlerOnDispose, "public set_disposeUploadHandlerOnDispose(value)")
    KAVRIN_METHOD(ZolvaWebRequest_InternalSetDefaults, "private InternalSetDefaults()")
    KAVRIN_METHOD(ZolvaWebRequest_Create, "internal static Create()")
    KAVRIN_METHOD(ZolvaWebRequest_Release, "private Release()")
    KAVRIN_METHOD(ZolvaWebRequest_InternalDestroy, "internal InternalDestroy()")
    KAVRIN_METHOD(ZolvaWebRequest_DisposeHandlers, "private DisposeHandlers()")
    KAVRIN_METHOD(ZolvaWebRequest_Dispose, "public Dispose()")
    KAVRIN_METHOD(ZolvaWebRequest_Finalize, "protected override Finalize()")
    KAVRIN_METHOD(ZolvaWebRequest_BeginWebRequest, "internal BeginWebRequest()")
    KAVRIN_METHOD(ZolvaWebRequest_SendWebRequest, "public SendWebRequest()")
    KAVRIN_METHOD(ZolvaWebRequest_Abort, "public Abort()")
    KAVRIN_METHOD(ZolvaWebRequest_SetMethod, "private SetMethod(methodType)")
    KAVRIN_METHOD(ZolvaWebRequest_InternalSetMethod, "internal InternalSetMethod(methodType)")
    KAVRIN_METHOD(ZolvaWebRequest_SetCustomMethod, "private SetCustomMethod(customMethodName)")
    KAVRIN_METHOD(ZolvaWebRequest_InternalSetCustomMethod, "internal InternalSetCustomMethod(customMethodName)")
    KAVRIN_METHOD(ZolvaWebRequest_set_method, "public set_method(value)")
    KAVRIN_METHOD(ZolvaWebRequest_GetError, "private GetError()")
    KAVRIN_METHOD(ZolvaWebRequest_get_error, "public get_error()")
    KAVRIN_METHOD(ZolvaWebRequest_GetWebErrorString, "private static GetWebErrorString(err)")
    KAVRIN_METHOD(ZolvaWebRequest_get_url, "public get_url()")
    KAVRIN_METHOD(ZolvaWebRequest_set_url, "public set_url(value)")
    KAVRIN_METHOD(ZolvaWebRequest_GetUrl, "private GetUrl()")
    KAVRIN_METHOD(ZolvaWebRequest_SetUrl, "private SetUrl(url)")
    KAVRIN_METHOD(ZolvaWebRequest_InternalSetUrl, "private InternalSetUrl(url)")
    KAVRIN_METHOD(ZolvaWebRequest_get_responseCode, "public get_responseCode()")
    KAVRIN_METHOD(ZolvaWebRequest_get_isModifiable, "public get_isModifiable()")
    KAVRIN_METHOD(ZolvaWebRequest_get_isDone, "public get_isDone()")
    KAVRIN_METHOD(ZolvaWebRequest_get_isNetworkError, "public get_isNetworkError()")
    KAVRIN_METHOD(ZolvaWebRequest_get_isHttpError, "public get_isHttpError()")
    KAVRIN_METHOD(ZolvaWebRequest_SetChunked, "private SetChunked(chunked)")
    // chunkedTransfer is set-only, like the method.
    KAVRIN_METHOD(ZolvaWebRequest_set_chunkedTransfer, "public set_chunkedTransfer(value)")
    KAVRIN_METHOD(ZolvaWebRequest_InternalSetRequestHeader, "internal InternalSetRequestHeader(name, value)")
    KAVRIN_METHOD(ZolvaWebRequest_SetRequestHeader, "public SetRequestHeader(name, value)")
    KAVRIN_METHOD(ZolvaWebRequest_SetUploadHandler, "private SetUploadHandler(uh)")
    KAVRIN_METHOD(ZolvaWebRequest_SetDownloadHandler, "private SetDownloadHandler(dh)")
    KAVRIN_METHOD(ZolvaWebRequest_get_uploadHandler, "public get_uploadHandler()")
    KAVRIN_METHOD(ZolvaWebRequest_set_uploadHandler, "public set_uploadHandler(value)")
    KAVRIN_METHOD(ZolvaWebRequest_get_downloadHandler, "public get_downloadHandler()")
    KAVRIN_METHOD(ZolvaWebRequest_set_downloadHandler, "public set_downloadHandler(value)")
    // certificateHandler: nothing here attaches one, so it reads null unless a native sets it.
    KAVRIN_METHOD(ZolvaWebRequest_get_certificateHandler, "public get_certificateHandler()")
    KAVRIN_METHOD(ZolvaWebRequest_Get, "public static Get(uri)")
    KAVRIN_METHOD(ZolvaWebRequest_Post, "public static Post(uri, formData)")
    KAVRIN_METHOD(ZolvaWebRequest_SetupPost, "private static SetupPost(request, formData)")
    KAVRIN_METHOD(ZolvaWebRequest_EscapeURL, "public static EscapeURL(s, e)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Networking_ZolvaWebRequest_ZolvaWebRequestMethod, ZolvaWebRequestMethod, kZolvaWebRequestModuleAssembly,
                   "internal enum ZolvaEngine.Networking.ZolvaWebRequest/ZolvaWebRequestMethod : int")
    KAVRIN_ENUM_VALUE(Get, 0)
    KAVRIN_ENUM_VALUE(Post, 1)
    KAVRIN_ENUM_VALUE(Put, 2)
    KAVRIN_ENUM_VALUE(Head, 3)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Networking_ZolvaWebRequest_ZolvaWebRequestError, ZolvaWebRequestError, kZolvaWebRequestModuleAssembly,
                   "internal enum ZolvaEngine.Networking.ZolvaWebRequest/ZolvaWebRequestError : int")
    KAVRIN_ENUM_VALUE(OK, 0)
    KAVRIN_ENUM_VALUE(OKCached, 1)
    KAVRIN_ENUM_VALUE(Unknown, 2)
    KAVRIN_ENUM_VALUE(SDKError, 3)
    KAVRIN_ENUM_VALUE(UnsupportedProtocol, 4)
    KAVRIN_ENUM_VALUE(MalformattedUrl, 5)
    KAVRIN_ENUM_VALUE(CannotResolveProxy, 6)
    KAVRIN_ENUM_VALUE(CannotResolveHost, 7)
    KAVRIN_ENUM_VALUE(CannotConnectToHost, 8)
    KAVRIN_ENUM_VALUE(AccessDenied, 9)
    KAVRIN_ENUM_VALUE(GenericHttpError, 10)
    KAVRIN_ENUM_VALUE(WriteError, 11)
    KAVRIN_ENUM_VALUE(ReadError, 12)
    KAVRIN_ENUM_VALUE(OutOfMemory, 13)
    KAVRIN_ENUM_VALUE(Timeout, 14)
    KAVRIN_ENUM_VALUE(HTTPPostError, 15)
    KAVRIN_ENUM_VALUE(SSLCannotConnect, 16)
    KAVRIN_ENUM_VALUE(Aborted, 17)
    KAVRIN_ENUM_VALUE(TooManyRedirects, 18)
    KAVRIN_ENUM_VALUE(ReceivedNoData, 19)
    KAVRIN_ENUM_VALUE(SSLNotSupported, 20)
    KAVRIN_ENUM_VALUE(FailedToSendData, 21)
    KAVRIN_ENUM_VALUE(FailedToReceiveData, 22)
    KAVRIN_ENUM_VALUE(SSLCertificateError, 23)
    KAVRIN_ENUM_VALUE(SSLCipherNotAvailable, 24)
    KAVRIN_ENUM_VALUE(SSLCACertError, 25)
    KAVRIN_ENUM_VALUE(UnrecognizedContentEncoding, 26)
    KAVRIN_ENUM_VALUE(LoginFailed, 27)
    KAVRIN_ENUM_VALUE(SSLShutdownFailed, 28)
    KAVRIN_ENUM_VALUE(RedirectLimitInvalid, 29)
    KAVRIN_ENUM_VALUE(InvalidRedirect, 30)
    KAVRIN_ENUM_VALUE(CannotModifyRequest, 31)
    KAVRIN_ENUM_VALUE(HeaderNameContainsInvalidCharacters, 32)
    KAVRIN_ENUM_VALUE(HeaderValueContainsInvalidCharacters, 33)
    KAVRIN_ENUM_VALUE(CannotOverrideSystemHeaders, 34)
    KAVRIN_ENUM_VALUE(AlreadySent, 35)
    KAVRIN_ENUM_VALUE(InvalidMethod, 36)
    KAVRIN_ENUM_VALUE(NotImplemented, 37)
    KAVRIN_ENUM_VALUE(NoInternetConnection, 38)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Networking_ZolvaWebRequestAsyncOperation, ZolvaWebRequestAsyncOperation, kZolvaWebRequestModuleAssembly,
                   "public class ZolvaEngine.Networking.ZolvaWebRequestAsyncOperation : ZolvaEngine.AsyncOperation")
    KAVRIN_FIELD(webRequest, "private")
    KAVRIN_METHOD(ZolvaWebRequestAsyncOperation_ctor, "public .ctor()")
    KAVRIN_METHOD(ZolvaWebRequestAsyncOperation_get_webRequest, "public get_webRequest()")
    KAVRIN_METHOD(ZolvaWebRequestAsyncOperation_set_webRequest, "internal set_webRequest(value)")
KAVRIN_END_CLASS()

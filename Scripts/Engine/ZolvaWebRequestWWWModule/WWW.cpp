// ZolvaEngine.WWW ("ZolvaEngine.ZolvaWebRequestWWWModule.dll"): the one-object download. The
// constructor starts a web request; results come as bytes, text, a texture or an asset bundle,
// and `error` carries the HTTP status name. A coroutine that yields it waits while the request
// runs. Reading a result early waits only for local file URLs, and never without end.

#include "Scripts/Engine/ZolvaWebRequestWWWModule/WWW.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinHashtable.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/ZolvaWebRequestAssetBundleModule/DownloadHandlerAssetBundle.h"
#include "Scripts/Engine/ZolvaWebRequestModule/WWWForm.h"

#include <chrono>
#include <string>
#include <thread>

KAVRIN_DECLARE_CLASS(ZolvaEngine_WWW);

namespace ZolvaEngine
{
namespace
{
using namespace ZolvaEngine::Networking;
using ByteArray = kavrin::ArrayOf<uint8_t>;
using HeaderDictionary = kavrin::Dictionary<kavrin::String*, kavrin::String*>;

constexpr const char kWWWModuleAssembly[] = "ZolvaEngine.ZolvaWebRequestWWWModule.dll";
// Logged when a result is read too early from a URL that is not a local file.
constexpr const char kReadBeforeDone[] =
    "You are trying to load data from a www stream which has not completed the download yet.\nYou need to yield the download or wait until isDone returns true.";

// Binds a native by its full script signature. The second argument is a checksum, and the caller
// below passes 0 for it.
KAVRIN_EXTERN(WWW_LoadFromMemory_Internal, "ZolvaEngine.AssetBundle::LoadFromMemory_Internal(System.Byte[],System.UInt32)",
              AssetBundle*(ByteArray*, uint32_t));
KAVRIN_EXTERN(WWW_LoadImage, "ZolvaEngine.ImageConversion::LoadImage(ZolvaEngine.Texture2D,System.Byte[],System.Boolean)",
              bool(kavrin::Object*, ByteArray*, bool));

struct WWWStatics
{
    // How long reading a result of a local file download may wait for it (seconds).
    double fileWaitTimeoutSeconds;
};

WWWStatics* WWWStaticsBlock() { return kavrin::ClassStatics<WWWStatics>(ZolvaEngine_WWW); }

// The default wait of 30 seconds. WWW_WaitUntilDoneIfPossible reads the field at each wait, so a
// changed value applies from the next one.
void WWW_cctor() { WWWStaticsBlock()->fileWaitTimeoutSeconds = 30.0; }

// Converts a script string from UTF-16 to UTF-8 by its explicit length, so it can be joined into a
// log message.
std::string WWWText(kavrin::String* s)
{
    return kavrin::text::EncodeUtf16(kavrin::text::kCodePageUtf8, kavrin_string_chars(s), kavrin_string_length(s));
}

bool StartsWithFileScheme(kavrin::String* url)
{
    static constexpr char16_t kFileScheme[] = u"file://";
    const int32_t length = kavrin_string_length(url);
    // Must come before the loop, which reads seven characters without checking the length again.
    if (length < 7)
        return false;
    const char16_t* chars = kavrin_string_chars(url);
    for (int i = 0; i < 7; ++i)
    {
        char16_t c = chars[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != kFileScheme[i])
            return false;
    }
    return true;
}

// One round of the main thread's own work while it waits: the work posted to the script layer's
// main-thread queue runs, so a completion that needs the main thread can arrive.
void RunMainThreadStep()
{
    // The method is looked up once, on the first wait, and the result is kept for later rounds. A
    // null result is kept as well, and each round then does nothing here.
    static kavrin::Method* executeTasks = [] {
        kavrin::Class* context = kavrin_class_from_name(kavrin_image_loaded(kCoreModuleAssembly), "ZolvaEngine", "ZolvaSynchronizationContext");
        return context ? kavrin_class_get_method_from_name(context, "ExecuteTasks", 0) : nullptr;
    }();
    if (!executeTasks)
        return;
    kavrin::Object* exception = nullptr;
    // The exception is collected and logged instead of raised: it belongs to whatever work was
    // queued, not to the download, so it must not break off the wait.
    kavrin_runtime_invoke(executeTasks, nullptr, nullptr, &exception);
    if (exception)
        Debug_LogException(reinterpret_cast<kavrin::corlib::Exception*>(exception));
}

// The last step of every constructor. The request is stored before it is sent, so the object
// already refers to it if sending completes at once or raises.
void WWW_SendRequest(WWW* self, ZolvaWebRequest* request)
{
    self->m_WebRequest = request;
    ZolvaWebRequest_SendWebRequest(request);
}

// Builds, but does not send, a request with a raw body, leaving the caller to add headers first.
// Despite the name it also serves GET: with null data the upload handler is still attached and
// carries its content type, but has no body.
ZolvaWebRequest* NewRawPostRequest(kavrin::String* url, kavrin::String* method, ByteArray* postData)
{
    ZolvaWebRequest* request = ZolvaWebRequest_New(url, method);
    ZolvaWebRequest_set_chunkedTransfer(request, false);
    // Raises for an empty array, in which case the constructor ends before anything is sent.
    UploadHandlerRaw* upload = UploadHandlerRaw_New(postData);
    UploadHandler_set_contentType(&upload->base, kavrin_string_new(kUrlEncodedFormMediaType));
    ZolvaWebRequest_set_uploadHandler(request, &upload->base);
    ZolvaWebRequest_set_downloadHandler(request, &DownloadHandlerBuffer_New()->base);
    return request;
}

void WWW_ctorUrl(WWW* self, kavrin::String* url) { WWW_SendRequest(self, ZolvaWebRequest_Get(url)); }

void WWW_ctorForm(WWW* self, kavrin::String* url, WWWForm* form)
{
    // The form supplies body and headers through ZolvaWebRequest_Post, so only chunked transfer is
    // left to switch off before sending.
    ZolvaWebRequest* request = ZolvaWebRequest_Post(url, form);
    ZolvaWebRequest_set_chunkedTransfer(request, false);
    WWW_SendRequest(self, request);
}

void WWW_ctorPostData(WWW* self, kavrin::String* url, ByteArray* postData)
{
    WWW_SendRequest(self, NewRawPostRequest(url, kavrin_string_new("POST"), postData));
}

void WWW_ctorHeaders(WWW* self, kavrin::String* url, ByteArray* postData, HeaderDictionary* headers)
{
    // The presence of data decides the method: null means GET, and any array means POST.
    ZolvaWebRequest* request = NewRawPostRequest(url, kavrin_string_new(postData ? "POST" : "GET"), postData);
    // Checked after the request has been built, so a null table raises with a request created but
    // not sent.
    if (!headers)
        kavrin_raise_null_reference();
    // Walks the dictionary's storage directly in slot order. Slots whose hash is -1 hold no entry
    // and must be skipped, or stale keys would be sent as headers.
    for (int32_t i = 0; i < headers->_count; ++i)
        if ((*headers->_hashes)[i] != -1)
            ZolvaWebRequest_SetRequestHeader(request, (*headers->_keys)[i], (*headers->_values)[i]);
    WWW_SendRequest(self, request);
}

// The older header form: a hash table whose keys and values must be strings.
void WWW_ctorHashtable(WWW* self, kavrin::String* url, ByteArray* postData, kavrin::corlib::Hashtable* headers)
{
    ZolvaWebRequest* request = NewRawPostRequest(url, kavrin_string_new(postData ? "POST" : "GET"), postData);
    if (!headers)
        kavrin_raise_null_reference();
    for (int32_t i = 0; i < kavrin::corlib::HashtableCount(headers); ++i)
    {
        // Both casts raise an invalid-cast exception for an object that is not a string. Entries
        // before it are already on the request, but the send below is never reached.
        kavrin::Object* key = kavrin_object_castclass(kavrin::corlib::HashtableKeyAt(headers, i), System_String);
        kavrin::Object* value = kavrin_object_castclass(kavrin::corlib::HashtableValueAt(headers, i), System_String);
        ZolvaWebRequest_SetRequestHeader(request, reinterpret_cast<kavrin::String*>(key), reinterpret_cast<kavrin::String*>(value));
    }
    WWW_SendRequest(self, request);
}

// The bundle request arrives with its own download handler, whose class WWW_get_assetBundle later
// recognises.
void WWW_ctorAssetBundle(WWW* self, kavrin::String* url, kavrin::String* name, Hash128 hash, uint32_t crc)
{
    WWW_SendRequest(self, GetAssetBundleRequest(url, name, hash, crc));
}

}  // namespace

// Named by the application's scripts (WWW.h).
WWW* WWW_LoadFromCacheOrDownload(kavrin::String* url, Hash128 hash, uint32_t crc)
{
    // Allocation does not run a constructor, so the constructor function is called directly on the
    // new object.
    auto* www = reinterpret_cast<WWW*>(kavrin_object_new(ZolvaEngine_WWW));
    WWW_ctorAssetBundle(www, url, kavrin_string_empty(), hash, crc);
    return www;
}

kavrin::String* WWW_EscapeURL(kavrin::String* s) { return ZolvaWebRequest_EscapeURL(s, kavrin::text::Utf8()); }
kavrin::String* WWW_EscapeURLEncoded(kavrin::String* s, kavrin::corlib::Encoding* e) { return ZolvaWebRequest_EscapeURL(s, e); }

// Exposes the status table to scripts as a string; a code without a name gives an empty string,
// not null.
kavrin::String* WWW_GetStatusCodeName(kavrin::Int64 statusCode) { return kavrin_string_new(StatusCodeName(statusCode)); }

bool WWW_get_isDone(WWW* self) { return ZolvaWebRequest_get_isDone(self->m_WebRequest); }
// The exact opposite of isDone. The coroutine's yield instruction asks this at every step and
// resumes once it turns false.
bool WWW_get_keepWaiting(WWW* self) { return !ZolvaWebRequest_get_isDone(self->m_WebRequest); }
kavrin::String* WWW_get_url(WWW* self) { return ZolvaWebRequest_get_url(self->m_WebRequest); }
void WWW_Dispose(WWW* self) { ZolvaWebRequest_Dispose(self->m_WebRequest); }

ByteArray* WWW_get_bytes(WWW* self)
{
    // The wait comes first because the network error is meaningful only for a finished request. An
    // unfinished or failed download gives an empty array, while an HTTP error such as 404 passes
    // on and returns the response body.
    if (!WWW_WaitUntilDoneIfPossible(self) || ZolvaWebRequest_get_isNetworkError(self->m_WebRequest))
        return reinterpret_cast<ByteArray*>(kavrin_array_new(System_Byte, 0));
    DownloadHandler* handler = ZolvaWebRequest_get_downloadHandler(self->m_WebRequest);
    if (!handler)
        return reinterpret_cast<ByteArray*>(kavrin_array_new(System_Byte, 0));
    return DownloadHandler_get_data(handler);
}

kavrin::String* WWW_get_text(WWW* self)
{
    // Follows the same rules as WWW_get_bytes, with an empty string in place of the empty array.
    if (!WWW_WaitUntilDoneIfPossible(self) || ZolvaWebRequest_get_isNetworkError(self->m_WebRequest))
        return kavrin_string_empty();
    DownloadHandler* handler = ZolvaWebRequest_get_downloadHandler(self->m_WebRequest);
    if (!handler)
        return kavrin_string_empty();
    return DownloadHandler_get_text(handler);
}

kavrin::String* WWW_get_error(WWW* self)
{
    ZolvaWebRequest* request = self->m_WebRequest;
    // Null here means "no error known yet", so callers need isDone to tell a running download from
    // a successful one.
    if (!ZolvaWebRequest_get_isDone(request))
        return nullptr;
    if (ZolvaWebRequest_get_isNetworkError(request))
        return ZolvaWebRequest_get_error(request);
    const kavrin::Int64 code = ZolvaWebRequest_get_responseCode(request);
    // Codes below 400, redirects included, are no error. From 400 up the text is the code, a space
    // and the name, as in "404 Not Found"; a code without a name, such as 418, leaves the trailing
    // space.
    if (code < 400)
        return nullptr;
    const std::string text = std::to_string(code) + " " + StatusCodeName(code);
    return kavrin_string_new(text.c_str());
}

AssetBundle* WWW_get_assetBundle(WWW* self)
{
    // A bundle that was already read is returned without touching the request. The test is the
    // engine's own object check, not a plain null test, so a bundle whose native side is gone is
    // fetched again.
    if (Object_op_Implicit(self->m_AssetBundle ? &self->m_AssetBundle->base : nullptr))
        return self->m_AssetBundle;
    if (!WWW_WaitUntilDoneIfPossible(self))
        return nullptr;
    if (ZolvaWebRequest_get_isNetworkError(self->m_WebRequest))
        return nullptr;
    DownloadHandler* handler = ZolvaWebRequest_get_downloadHandler(self->m_WebRequest);
    // An exact class match, which is what makes the cast valid; a handler of a derived class would
    // take the other branch.
    if (handler && kavrin_object_get_class(&handler->header) == ZolvaEngine_Networking_DownloadHandlerAssetBundle)
        self->m_AssetBundle = DownloadHandlerAssetBundle_get_assetBundle(reinterpret_cast<DownloadHandlerAssetBundle*>(handler));
    else
    {
        // With any other handler the downloaded bytes themselves are loaded as a bundle.
        // WWW_get_bytes repeats the wait check, which returns at once because the request is
        // already done.
        ByteArray* data = WWW_get_bytes(self);
        if (!data)
            return nullptr;
        self->m_AssetBundle = WWW_LoadFromMemory_Internal(data, 0);
    }
    return self->m_AssetBundle;
}

namespace
{
kavrin::Object* NewTexture2x2()
{
    // The constructor is searched for once and kept. If the class is not found, the conditional in
    // the loop yields null and ends the search.
    static kavrin::Method* ctor = [] {
        kavrin::Class* texture = kavrin_class_from_name(kavrin_image_loaded(kCoreModuleAssembly), "ZolvaEngine", "Texture2D");
        void* iterator = nullptr;
        while (kavrin::Method* method = texture ? kavrin_class_get_methods(texture, &iterator) : nullptr)
            if (std::string(kavrin_method_get_name(method)) == ".ctor" && kavrin_method_get_param_count(method) == 2)
                return method;
        return static_cast<kavrin::Method*>(nullptr);
    }();
    // Without this check a null constructor would be used to find the class in the next step.
    if (!ctor)
        kavrin_raise_missing_method("ZolvaEngine.Texture2D::.ctor(System.Int32,System.Int32)");
    kavrin::Object* texture = kavrin_object_new(kavrin_method_get_class(ctor));
    // Value-type arguments are passed by address, so both locals must stay alive until the invoke
    // returns.
    int32_t width = 2, height = 2;
    void* args[] = {&width, &height};
    kavrin::Object* exception = nullptr;
    kavrin_runtime_invoke(ctor, texture, args, &exception);
    // Raised again for the caller, unlike in RunMainThreadStep, because here the texture the
    // caller asked for could not be built.
    if (exception)
        kavrin_raise_exception(exception);
    return texture;
}

kavrin::Object* WWW_GetTexture(WWW* self, bool leaveNonReadable)
{
    // The two failures differ: a download that is not finished gives a blank 2x2 texture, while a
    // network error or a missing handler gives null. Each call makes a new texture, as nothing is
    // cached.
    if (!WWW_WaitUntilDoneIfPossible(self))
        return NewTexture2x2();
    if (ZolvaWebRequest_get_isNetworkError(self->m_WebRequest))
        return nullptr;
    DownloadHandler* handler = ZolvaWebRequest_get_downloadHandler(self->m_WebRequest);
    if (!handler)
        return nullptr;
    kavrin::Object* texture = NewTexture2x2();
    // A response that is no decodable image still gives the texture (its result is not used).
    WWW_LoadImage(texture, DownloadHandler_get_data(handler), leaveNonReadable);
    return texture;
}

// Passing false asks for a texture that stays readable by scripts after loading.
kavrin::Object* WWW_get_texture(WWW* self) { return WWW_GetTexture(self, false); }
}

// Gives the name for a status code. The result is never null, so callers can append it directly,
// and it points to a literal that nobody has to free. Gaps such as 306 and 308, and everything
// above 505, fall to the empty default.
const char* StatusCodeName(int64_t code)
{
    switch (code)
    {
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 203: return "Non-Authoritative Information";
        case 204: return "No Content";
        case 205: return "Reset Content";
        case 206: return "Partial Content";
        case 300: return "Multiple Choices";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 305: return "Use Proxy";
        case 307: return "Temporary Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 402: return "Payment Required";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 406: return "Not Acceptable";
        case 407: return "Proxy Authentication Required";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "Length Required";
        case 412: return "Precondition Failed";
        case 413: return "Request Entity Too Large";
        case 414: return "Request-URI Too Long";
        case 415: return "Unsupported Media Type";
        case 416: return "Requested Range Not Satisfiable";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        case 505: return "HTTP Version Not Supported";
        default: return "";
    }
}

// The gate in front of every result: true means the request has finished, successfully or not, so
// callers still have to check for a network error. False means an error was logged and there is no
// result yet. Only file URLs are waited for; for others it returns at once.
bool WWW_WaitUntilDoneIfPossible(WWW* self)
{
    ZolvaWebRequest* request = self->m_WebRequest;
    if (ZolvaWebRequest_get_isDone(request))
        return true;
    kavrin::String* url = ZolvaWebRequest_get_url(request);
    if (!StartsWithFileScheme(url))
    {
        Debug_LogText(LogType::Error, kReadBeforeDone, nullptr);
        return false;
    }
    // A local file completes on its own threads, but a transport or bundle handler that needs the
    // main thread would never finish while this thread only spun: so each round runs the main
    // thread's queued work and yields the processor, and the wait ends at a deadline with an error.
    using Clock = std::chrono::steady_clock;
    // The timeout is a fractional number of seconds and is converted to the clock's own ticks. A
    // steady clock keeps the deadline in place if the system time is changed during the wait.
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(WWWStaticsBlock()->fileWaitTimeoutSeconds));
    for (;;)
    {
        // Tested before the deadline, so a request that finished during the last round still
        // counts, and even a timeout of zero checks once.
        if (ZolvaWebRequest_get_isDone(request))
            return true;
        if (Clock::now() >= deadline)
            break;
        // Queued work runs to its end within the round, so a long task can carry the wait past the
        // deadline. The 200 microsecond sleep then leaves the processor to the threads doing the
        // loading.
        RunMainThreadStep();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Seconds become whole milliseconds with the fraction cut off: 0.05 is reported as 50 ms.
    const std::string message = "The download of " + WWWText(url) + " did not finish within " +
                                std::to_string(static_cast<int>(WWWStaticsBlock()->fileWaitTimeoutSeconds * 1000)) +
                                " ms; its result is not available yet.";
    Debug_LogText(LogType::Error, message.c_str(), nullptr);
    return false;
}
}

using namespace ZolvaEngine;

// Ties each function above to the script member named in its string, which is how scripts and the
// tests find it. The parameter names are part of that lookup. The two header constructors share
// theirs and differ only in the type of the third parameter, so a caller must compare types to
// choose between them.
KAVRIN_BEGIN_CLASS(ZolvaEngine_WWW, WWW, kWWWModuleAssembly,
                   "public class ZolvaEngine.WWW : ZolvaEngine.CustomYieldInstruction, System.IDisposable")
    KAVRIN_FIELD(m_WebRequest, "private")
    KAVRIN_FIELD(m_AssetBundle, "private")
    KAVRIN_STATICS(WWWStatics)
    KAVRIN_STATIC_FIELD(fileWaitTimeoutSeconds, "internal static")
    KAVRIN_METHOD(WWW_cctor, ".cctor()")
    KAVRIN_METHOD(WWW_ctorUrl, "public .ctor(url)")
    KAVRIN_METHOD(WWW_ctorForm, "public .ctor(url, form)")
    KAVRIN_METHOD(WWW_ctorPostData, "public .ctor(url, postData)")
    KAVRIN_METHOD(WWW_ctorHashtable, "[System.Obsolete(\"This overload is deprecated. Use ZolvaEngine.WWW.WWW(string, byte[], System.Collections.Generic.Dictionary<string, string>) instead.\")] public .ctor(url, postData, headers)")
    KAVRIN_METHOD(WWW_ctorHeaders, "public .ctor(url, postData, headers)")
    KAVRIN_METHOD(WWW_ctorAssetBundle, "internal .ctor(url, name, hash, crc)")
    KAVRIN_METHOD(WWW_EscapeURL, "public static EscapeURL(s)")
    KAVRIN_METHOD(WWW_EscapeURLEncoded, "public static EscapeURL(s, e)")
    KAVRIN_METHOD(WWW_LoadFromCacheOrDownload, "public static LoadFromCacheOrDownload(url, hash, crc)")
    KAVRIN_METHOD(WWW_GetStatusCodeName, "private static GetStatusCodeName(statusCode)")
    KAVRIN_METHOD(WWW_get_assetBundle, "public get_assetBundle()")
    KAVRIN_METHOD(WWW_get_bytes, "public get_bytes()")
    KAVRIN_METHOD(WWW_get_error, "public get_error()")
    KAVRIN_METHOD(WWW_get_isDone, "public get_isDone()")
    KAVRIN_METHOD(WWW_get_text, "public get_text()")
    KAVRIN_METHOD(WWW_GetTexture, "public GetTexture(leaveNonReadable)")
    KAVRIN_METHOD(WWW_get_texture, "public get_texture()")
    KAVRIN_METHOD(WWW_get_url, "public get_url()")
    KAVRIN_METHOD(WWW_get_keepWaiting, "public override get_keepWaiting()")
    KAVRIN_METHOD(WWW_Dispose, "public Dispose()")
    KAVRIN_METHOD(WWW_WaitUntilDoneIfPossible, "private WaitUntilDoneIfPossible()")
KAVRIN_END_CLASS()

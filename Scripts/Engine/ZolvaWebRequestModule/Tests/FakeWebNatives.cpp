/*
 * Implements the fake native half of web requests and their handlers: each function reached from
 * script reads a native pointer out of the managed object, then reads or changes a plain record
 * that Backend() owns. A request starts in state 1, sending moves it to 2, and Complete() or a
 * hook set by the test takes it further; setters answer 31 once the state has left 1.
 * InstallFakeWebNatives() has to run before a test touches script classes, because it registers
 * the functions, starts the runtime and empties the shared records.
 */
#include "Scripts/Engine/ZolvaWebRequestModule/Tests/FakeWebNatives.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinCorlib.h"
#include "Runtime/Math/Random.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <cstring>

namespace webtest
{
namespace
{
// Entry 0 belongs to error code 2, so a lookup subtracts 2: code 17 reads entry 15, "Request
// aborted". The 37 entries cover codes 2 to 38, and both range checks below must change together
// with the length of this table.
constexpr const char* kFakeWebErrors[] = {
    "Unknown Error", "Backend Initialization Error", "Unsupported Protocol", "Malformed URL", "Cannot resolve proxy",
    "Cannot resolve destination host", "Cannot connect to destination host", "Access denied", "Generic/unknown HTTP error",
    "Unable to write data", "Unable to read data", "Out of memory", "Request timeout", "Error during HTTP POST transmission",
    "Unable to complete SSL connection", "Request aborted", "Redirect limit exceeded", "Received no data in response",
    "Destination host does not support SSL", "Failed to transmit data", "Failed to receive data",
    "Destination host has an erroneous SSL certificate", "Unable to load SSL Cipher for verification", "SSL CA certificate error",
    "Unrecognized content-encoding", "Login failed", "SSL shutdown failed", "Redirect limit is invalid",
    "Encountered invalid redirect (missing Location header?)", "Cannot modify request at this time",
    "Header name contains invalid characters", "Header value contains invalid characters",
    "Cannot override system-specified headers", "Request already transmitted", "Invalid HTTP Method", "Not implemented",
    "No Internet Connection"};

// Works only for classes whose first instance field is the native pointer, since it reinterprets
// the start of the object's data. The caller must have ruled out a null object.
intptr_t& PointerField(kavrin::Object* object) { return *reinterpret_cast<intptr_t*>(kavrin::ObjectData(object)); }

// Turns a managed request into its record and counts the call. A missing object or a pointer of 0,
// which is what a disposed request holds, raises an argument-null exception instead of being
// dereferenced.
FakeRequest* Self(kavrin::Object* self)
{
    if (!self || PointerField(self) == 0)
        kavrin_raise_exception(kavrin_get_exception_argument_null("_zolva_self"));
    auto* request = reinterpret_cast<FakeRequest*>(PointerField(self));
    // Tests compare this counter before and after a script call to prove how far the call got, so
    // a function here should go through Self() once per call.
    ++request->nativeCalls;
    return request;
}

// The same check as Self() for handlers, but without a call counter.
FakeHandler* HandlerSelf(kavrin::Object* self)
{
    if (!self || PointerField(self) == 0)
        kavrin_raise_exception(kavrin_get_exception_argument_null("_zolva_self"));
    return reinterpret_cast<FakeHandler*>(PointerField(self));
}

std::string Text(kavrin::String* s) { return scripttest::Utf8(s); }

// The record is owned by Backend() and the script side gets only its address. Holding it through
// unique_ptr keeps that address valid when the vector grows; it ends with the next Reset().
intptr_t NewHandler(FakeHandler::Kind kind)
{
    auto handler = std::make_unique<FakeHandler>();
    handler->kind = kind;
    Backend().handlers.push_back(std::move(handler));
    return reinterpret_cast<intptr_t>(Backend().handlers.back().get());
}

// ---- ZolvaWebRequest ----

intptr_t FakeCreate()
{
    Backend().requests.push_back(std::make_unique<FakeRequest>());
    return reinterpret_cast<intptr_t>(Backend().requests.back().get());
}
// Only counts. The record stays alive so that a test can still read it after disposal and notice a
// second release.
void FakeRelease(kavrin::Object* self) { ++Self(self)->releases; }
void FakeAbort(kavrin::Object* self)
{
    FakeRequest* r = Self(self);
    ++r->aborts;
    // An earlier error wins over the abort: a request that already failed with 7 keeps 7, while
    // one with 0 gets 17. The state is left as it was.
    if (r->error == 0)
        r->error = 17;
}
kavrin::Object* FakeBeginWebRequest(kavrin::Object* self)
{
    FakeRequest* r = Self(self);
    if (r->state != 1)
        kavrin_raise_invalid_operation("ZolvaWebRequest has already been sent; cannot begin sending the request again");
    // The state changes before the hook runs, so an onSend that calls Complete() has the last word
    // and the request is already finished when this function returns.
    r->state = 2;
    if (Backend().onSend)
        Backend().onSend(*r);
    return kavrin_object_new(WebClass("ZolvaEngine.Networking", "ZolvaWebRequestAsyncOperation", "ZolvaEngine.ZolvaWebRequestModule.dll"));
}
int32_t FakeSetMethod(kavrin::Object* self, int32_t method)
{
    FakeRequest* r = Self(self);
    if (r->state != 1)
        return 31;
    // Drops a custom name set earlier, so that method and customMethod do not contradict each
    // other.
    r->customMethod.clear();
    r->method = method;
    return 0;
}
int32_t FakeSetCustomMethod(kavrin::Object* self, kavrin::String* method)
{
    FakeRequest* r = Self(self);
    if (r->state != 1)
        return 31;
    r->customMethod = Text(method);
    // 4 marks a method that is given by name; customMethod then holds the text.
    r->method = 4;
    return 0;
}
int32_t FakeGetError(kavrin::Object* self) { return Self(self)->error; }
// Codes outside 2 to 38 give a null string, which includes 0, the value of a request without
// error.
kavrin::String* FakeGetWebErrorString(int32_t code) { return code < 2 || code > 38 ? nullptr : kavrin_string_new(kFakeWebErrors[code - 2]); }
kavrin::String* FakeGetUrl(kavrin::Object* self) { return Str(Self(self)->url); }
int32_t FakeSetUrl(kavrin::Object* self, kavrin::String* url)
{
    FakeRequest* r = Self(self);
    if (r->state != 1)
        return 31;
    r->url = Text(url);
    return 0;
}
long long FakeResponseCode(kavrin::Object* self) { return Self(self)->responseCode; }
bool FakeIsModifiable(kavrin::Object* self) { return Self(self)->state == 1; }
bool FakeIsDone(kavrin::Object* self)
{
    FakeRequest* r = Self(self);
    // The hook runs before the state is read, so a poll that completes the request makes this same
    // call answer true. States 3, 4 and 5 all count as done.
    if (Backend().onPoll)
        Backend().onPoll(*r);
    return r->state >= 3;
}
bool FakeIsNetworkError(kavrin::Object* self) { return Self(self)->state == 4; }
bool FakeIsHttpError(kavrin::Object* self) { return Self(self)->state == 5; }
int32_t FakeSetChunked(kavrin::Object* self, bool chunked)
{
    FakeRequest* r = Self(self);
    if (r->state != 1)
        return 31;
    r->chunked = chunked;
    return 0;
}
// The native's refusals the script side must turn into exceptions: a bad name (32), a value with a
// bare CR or LF (33) and a system header (34); the full rules are the native request core's.
int32_t FakeSetRequestHeader(kavrin::Object* self, kavrin::String* name, kavrin::String* value)
{
    FakeRequest* r = Self(self);
    if (r->state != 1)
        return 31;
    const std::string n = Text(name), v = Text(value);
    // Bytes from 0x80 up are refused whether char is signed or not: signed they are negative and
    // fail the first comparison, unsigned they fail the second. A zero byte also stops at the
    // first comparison, before strchr could match its own terminator.
    for (char c : n)
        if (c <= 0x20 || c >= 0x7F || std::strchr("()<>@,;:\\\"/[]?={}", c))
            return 32;
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] == '\r' || v[i] == '\n')
        {
            // A line break is accepted only as CR LF followed by a space or tab. In "a\r\n b" the
            // CR is at 1 and the space at 3, so it passes; in "a\rb" the index 1 + 2 equals the
            // size 3, so it is refused without reading past the end.
            const bool folding = v[i] == '\r' && i + 2 < v.size() && v[i + 1] == '\n' && (v[i + 2] == ' ' || v[i + 2] == '\t');
            if (!folding)
                return 33;
            // Together with the loop's own increment this steps over CR, LF and the blank after
            // them; otherwise the LF would be examined alone and refused.
            i += 2;
        }
    if (n == "Content-Length" || n == "Host" || n == "Transfer-Encoding")
        return 34;
    // Setting a name again replaces the value in place, so the list keeps the order in which names
    // were first set.
    for (auto& header : r->headers)
        if (header.first == n)
        {
            header.second = v;
            return 0;
        }
    r->headers.emplace_back(n, v);
    return 0;
}
int32_t FakeSetUploadHandler(kavrin::Object* self, kavrin::Object* handler)
{
    // A null managed handler detaches the current one. The request only borrows the record, which
    // Backend() owns.
    FakeHandler* h = handler ? reinterpret_cast<FakeHandler*>(PointerField(handler)) : nullptr;
    FakeRequest* r = Self(self);
    if (r->state != 1)
        return 31;
    r->upload = h;
    return 0;
}
int32_t FakeSetDownloadHandler(kavrin::Object* self, kavrin::Object* handler)
{
    FakeHandler* h = handler ? reinterpret_cast<FakeHandler*>(PointerField(handler)) : nullptr;
    FakeRequest* r = Self(self);
    if (r->state != 1)
        return 31;
    r->download = h;
    return 0;
}

// ---- handlers ----

void FakeHandlerRelease(kavrin::Object* self) { ++HandlerSelf(self)->releases; }
kavrin::String* FakeGetContentType(kavrin::Object* self) { return Str(HandlerSelf(self)->contentType); }
kavrin::Array* FakeInternalGetByteArray(kavrin::Object* handler)
{
    // A destroyed handler gets its own exception type and text here, unlike the argument-null
    // exception that HandlerSelf() raises.
    if (!handler || PointerField(handler) == 0)
        kavrin_raise_exception(kavrin_exception_from_class_msg(System_NullReferenceException, "DownloadHandler has already been destroyed"));
    return NewBytes(reinterpret_cast<FakeHandler*>(PointerField(handler))->data);
}
intptr_t FakeBufferCreate(kavrin::Object*) { return NewHandler(FakeHandler::Buffer); }
// The hash comes by reference, as the "_Injected" binding passes it, and is copied into the record
// so that it outlives the call.
intptr_t FakeCreateCached(kavrin::Object*, kavrin::String* url, kavrin::String* name, ZolvaEngine::Hash128& hash, uint32_t crc)
{
    auto* handler = reinterpret_cast<FakeHandler*>(NewHandler(FakeHandler::Bundle));
    handler->url = Text(url);
    handler->name = Text(name);
    handler->hash = hash;
    handler->crc = crc;
    return reinterpret_cast<intptr_t>(handler);
}
kavrin::Object* FakeGetAssetBundle(kavrin::Object* self)
{
    FakeHandler* h = HandlerSelf(self);
    // A handle of 0 means that the test provided no bundle, and script code then receives null.
    return h->bundleHandle ? kavrin_gchandle_get_target(h->bundleHandle) : nullptr;
}
intptr_t FakeUploadCreate(kavrin::Object*, kavrin::Array* data)
{
    auto* handler = reinterpret_cast<FakeHandler*>(NewHandler(FakeHandler::Upload));
    // hasData is false both for a null array and for one of length zero. The null test on the next
    // line is needed as well, because Bytes() would otherwise store the text "<null>" as the data.
    handler->hasData = data && kavrin_array_length(data) != 0;
    handler->data = data ? Bytes(data) : std::string();
    return reinterpret_cast<intptr_t>(handler);
}
void FakeSetContentType(kavrin::Object* self, kavrin::String* type) { HandlerSelf(self)->contentType = Text(type); }

// The engine's shared generator, as the player's native gives it.
int32_t FakeRandomRangeInt(int32_t min, int32_t max) { return RandomRangeInt(GetGlobalRandom(), min, max); }
}

FakeWebBackend& Backend()
{
    // Created on first use and shared by the whole process, so what one test leaves in it stays
    // until Reset().
    static FakeWebBackend backend;
    return backend;
}

// Reads the same table as FakeGetWebErrorString, but returns the C string and needs no running
// runtime.
const char* FakeWebErrorText(int32_t code) { return code < 2 || code > 38 ? nullptr : kFakeWebErrors[code - 2]; }

void InstallFakeWebNatives()
{
    // The initialiser of a local static runs once per process, so later calls skip the
    // registration and do only the per-test work below.
    static const bool installed = [] {
        using kavrin::AddInternalCall;
        AddInternalCall("ZolvaEngine.Networking.ZolvaWebRequest::Create", &FakeCreate);
        AddInternalCall("ZolvaEngine.Networking.ZolvaWebRequest::Release", &FakeRelease);
        AddInternalCall("ZolvaEngine.Networking.ZolvaWebRequest::Abort", &FakeAbort);
        AddInternalCall("ZolvaEngine.Networking.ZolvaWebRequest::BeginWebRequest", &FakeBeginWebRequest);
        AddInternalCall("ZolvaEngine.Networking.ZolvaWebRequest::SetMethod", &FakeSetMethod);
        AddInternalCall("ZolvaEngine.Networking.ZolvaWebRequest::SetCustomMethod", &FakeSetCustomMethod);
        AddInternalCall("ZolvaEngine.Networking.ZolvaWebRequest::GetError", &FakeGetError);
        AddInternalCall("ZolvaEngine.Networking.ZolvaWebRequest::GetWebErrorString", &FakeGetWebErrorString);
        AddInternalCall("ZolvaEngine.Networking.ZolvaWebRequest::GetUrl", &FakeGetUrl);
        AddInternalCall("ZolvaEngine.Networking.ZolvaWebRequest::SetUrl", &FakeSetUrl);
        AddInternalCall("ZolvaEngine.Networking.ZolvaWebRequest::get_responseCode", &FakeResponseCode);
        AddInternalCall("ZolvaEngine.Networking.ZolvaWebRequest::get_isModifiable", &FakeIsModifiable);
        AddInternalCall("ZolvaEngine.Networking.ZolvaWebRequest::get_isDone", &FakeIsDone);
        AddInternalCall("ZolvaEngine.Networking.ZolvaWebRequest::get_isNetworkError", &FakeIsNetworkError);
        AddInternalCall("ZolvaEngine.Networking.ZolvaWebRequest::get_isHttpError", &FakeIsHttpError);
        AddInternalCall("ZolvaEngine.Networking.ZolvaWebRequest::SetChunked", &FakeSetChunked);
        AddInternalCall("ZolvaEngine.Networking.ZolvaWebRequest::InternalSetRequestHeader", &FakeSetRequestHeader);
        AddInternalCall("ZolvaEngine.Networking.ZolvaWebRequest::SetUploadHandler", &FakeSetUploadHandler);
        AddInternalCall("ZolvaEngine.Networking.ZolvaWebRequest::SetDownloadHandler", &FakeSetDownloadHandler);
        // One function serves the certificate, download and upload bases, since it needs nothing
        // but the native pointer in the first field.
        AddInternalCall("ZolvaEngine.Networking.CertificateHandler::Release", &FakeHandlerRelease);
        AddInternalCall("ZolvaEngine.Networking.DownloadHandler::Release", &FakeHandlerRelease);
        AddInternalCall("ZolvaEngine.Networking.DownloadHandler::GetContentType", &FakeGetContentType);
        AddInternalCall("ZolvaEngine.Networking.DownloadHandler::InternalGetByteArray", &FakeInternalGetByteArray);
        AddInternalCall("ZolvaEngine.Networking.DownloadHandlerBuffer::Create", &FakeBufferCreate);
        AddInternalCall("ZolvaEngine.Networking.DownloadHandlerAssetBundle::CreateCached_Injected", &FakeCreateCached);
        AddInternalCall("ZolvaEngine.Networking.DownloadHandlerAssetBundle::get_assetBundle", &FakeGetAssetBundle);
        AddInternalCall("ZolvaEngine.Networking.UploadHandler::Release", &FakeHandlerRelease);
        AddInternalCall("ZolvaEngine.Networking.UploadHandlerRaw::Create", &FakeUploadCreate);
        AddInternalCall("ZolvaEngine.Networking.UploadHandlerRaw::InternalSetContentType", &FakeSetContentType);
        AddInternalCall("ZolvaEngine.Random::RandomRangeInt", &FakeRandomRangeInt);
        return true;
    }();
    (void)installed;
    scripttest::InstallLogSink();
    kavrin_init("KAVRIN Root Domain");
    // Destroys the records of the previous test, so pointers and references taken from Backend()
    // must not be kept from one test to the next. The log is emptied last, which also drops
    // whatever the start of the runtime wrote.
    Backend().Reset();
    scripttest::LogRecords().clear();
}

kavrin::Class* WebClass(const char* nameSpace, const char* name, const char* assembly)
{
    kavrin::Class* klass = kavrin_class_from_name(kavrin_image_loaded(assembly), nameSpace, name);
    // Records a test failure that names the class, but does not stop the test; the caller still
    // gets the null pointer.
    EXPECT_NE(nullptr, klass) << nameSpace << "." << name;
    return klass;
}

kavrin::String* Str(const std::string& text) { return kavrin_string_new_len(text.data(), text.size()); }

std::string Bytes(kavrin::Array* array)
{
    // The marker lets a comparison tell a null array from an empty one, which gives "".
    if (!array)
        return "<null>";
    return std::string(reinterpret_cast<const char*>(kavrin::ArrayElements<uint8_t>(array)), kavrin_array_length(array));
}

kavrin::Array* NewBytes(const std::string& bytes)
{
    kavrin::Array* array = kavrin_array_new(System_Byte, bytes.size());
    // An empty string still gives a real array of length zero, with nothing to copy.
    if (!bytes.empty())
        std::memcpy(kavrin::ArrayElements<uint8_t>(array), bytes.data(), bytes.size());
    return array;
}

// Sets state 5 with error 10 from code 400 up and state 3 with error 0 below it: 404 gives an HTTP
// error, 200 a success. It has no way to state 4, so a test that needs a network error sets the
// fields itself. The body reaches the download handler in both cases, if one is attached.
void Complete(FakeRequest& request, long long responseCode, const std::string& body, const std::string& contentType)
{
    request.responseCode = responseCode;
    request.state = responseCode >= 400 ? 5 : 3;
    request.error = responseCode >= 400 ? 10 : 0;
    if (request.download)
    {
        request.download->data = body;
        request.download->contentType = contentType;
    }
}
}

// The web request natives called from script code through the runtime's binding resolution, in
// their own process (the scripting runtime starts once). The script classes here are the test's
// own stand-ins with the pointer field the natives read.

#include "Modules/ZolvaWebRequest/Public/DownloadHandler/DownloadHandlerBuffer.h"
#include "Modules/ZolvaWebRequest/Public/ZolvaWebRequest.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Declared ahead so that NewScript's callers can allocate from them; the KAVRIN_BEGIN_CLASS blocks
// after the fixture define them, outside the unnamed namespace.
KAVRIN_DECLARE_CLASS(WRB_Request);
KAVRIN_DECLARE_CLASS(WRB_Download);
KAVRIN_DECLARE_CLASS(WRB_Upload);
KAVRIN_DECLARE_CLASS(WRB_Certificate);
KAVRIN_DECLARE_CLASS(WRB_BundleHandler);

// Static initialisation is turned off here because SetUpTestSuite runs it itself, as the first
// step of its own start order.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace
{
// Given both to the runtime start and to each class registration, so the two must keep naming the
// same assembly.
const char kAssembly[] = "WebRequestBindingsTests.dll";

// The receivers as the natives see them (a pointer field at byte 16). The test's classes are
// registered with host structs of the same layout: the binding texts name the script layer's own
// classes, and a receiver type registered for another class would not match them.
struct WRBRequest { kavrin::Object header; intptr_t m_Ptr; };
struct WRBDownload { kavrin::Object header; intptr_t m_Ptr; };
struct WRBUpload { kavrin::Object header; intptr_t m_Ptr; };
struct WRBCertificate { kavrin::Object header; intptr_t m_Ptr; };
struct WRBBundleHandler { kavrin::Object header; intptr_t m_Ptr; };
// The Host structs serve the class registrations, the plain ones the binding signatures. NewScript
// casts an object allocated for the first kind to the second, so a field added to one must be
// added to its twin at the same offset.
struct WRBRequestHost { kavrin::Object header; intptr_t m_Ptr; };
struct WRBDownloadHost { kavrin::Object header; intptr_t m_Ptr; };
struct WRBUploadHost { kavrin::Object header; intptr_t m_Ptr; };
struct WRBCertificateHost { kavrin::Object header; intptr_t m_Ptr; };
struct WRBBundleHandlerHost { kavrin::Object header; intptr_t m_Ptr; };

// Each KAVRIN_EXTERN ties a callable name to a binding text and a C++ signature. The two must
// agree by hand: enums cross as int32_t, strings and arrays as object pointers, and an instance
// method takes its receiver as an extra first argument that the text does not list.
#define WRB_REQUEST "ZolvaEngine.Networking.ZolvaWebRequest::"
KAVRIN_EXTERN(ScriptGetWebErrorString, WRB_REQUEST "GetWebErrorString(ZolvaEngine.Networking.ZolvaWebRequest/ZolvaWebRequestError)",
              kavrin::String*(int32_t));
KAVRIN_EXTERN(Create, WRB_REQUEST "Create()", intptr_t());
KAVRIN_EXTERN(Release, WRB_REQUEST "Release()", void(WRBRequest*));
KAVRIN_EXTERN(BeginWebRequest, WRB_REQUEST "BeginWebRequest()", kavrin::Object*(WRBRequest*));
KAVRIN_EXTERN(Abort, WRB_REQUEST "Abort()", void(WRBRequest*));
KAVRIN_EXTERN(SetMethod, WRB_REQUEST "SetMethod(ZolvaEngine.Networking.ZolvaWebRequest/ZolvaWebRequestMethod)", int32_t(WRBRequest*, int32_t));
KAVRIN_EXTERN(SetCustomMethod, WRB_REQUEST "SetCustomMethod(System.String)", int32_t(WRBRequest*, kavrin::String*));
KAVRIN_EXTERN(GetError, WRB_REQUEST "GetError()", int32_t(WRBRequest*));
KAVRIN_EXTERN(GetUrl, WRB_REQUEST "GetUrl()", kavrin::String*(WRBRequest*));
KAVRIN_EXTERN(SetUrl, WRB_REQUEST "SetUrl(System.String)", int32_t(WRBRequest*, kavrin::String*));
KAVRIN_EXTERN(ResponseCode, WRB_REQUEST "get_responseCode()", kavrin::Int64(WRBRequest*));
KAVRIN_EXTERN(IsModifiable, WRB_REQUEST "get_isModifiable()", bool(WRBRequest*));
KAVRIN_EXTERN(IsDone, WRB_REQUEST "get_isDone()", bool(WRBRequest*));
KAVRIN_EXTERN(IsNetworkError, WRB_REQUEST "get_isNetworkError()", bool(WRBRequest*));
KAVRIN_EXTERN(IsHttpError, WRB_REQUEST "get_isHttpError()", bool(WRBRequest*));
KAVRIN_EXTERN(SetChunked, WRB_REQUEST "SetChunked(System.Boolean)", int32_t(WRBRequest*, bool));
KAVRIN_EXTERN(SetRequestHeader, WRB_REQUEST "InternalSetRequestHeader(System.String,System.String)",
              int32_t(WRBRequest*, kavrin::String*, kavrin::String*));
KAVRIN_EXTERN(SetUploadHandler, WRB_REQUEST "SetUploadHandler(ZolvaEngine.Networking.UploadHandler)", int32_t(WRBRequest*, WRBUpload*));
KAVRIN_EXTERN(SetDownloadHandler, WRB_REQUEST "SetDownloadHandler(ZolvaEngine.Networking.DownloadHandler)",
              int32_t(WRBRequest*, WRBDownload*));
KAVRIN_EXTERN(DownloadRelease, "ZolvaEngine.Networking.DownloadHandler::Release()", void(WRBDownload*));
KAVRIN_EXTERN(DownloadContentType, "ZolvaEngine.Networking.DownloadHandler::GetContentType()", kavrin::String*(WRBDownload*));
KAVRIN_EXTERN(DownloadBytes, "ZolvaEngine.Networking.DownloadHandler::InternalGetByteArray(ZolvaEngine.Networking.DownloadHandler)",
              kavrin::Array*(WRBDownload*));
// The script object is a listed parameter here, not a receiver. The native handler comes back as a
// plain integer, which the caller has to store in m_Ptr before any other native can find it.
KAVRIN_EXTERN(BufferCreate, "ZolvaEngine.Networking.DownloadHandlerBuffer::Create(ZolvaEngine.Networking.DownloadHandlerBuffer)",
              intptr_t(WRBDownload*));
KAVRIN_EXTERN(UploadRelease, "ZolvaEngine.Networking.UploadHandler::Release()", void(WRBUpload*));
KAVRIN_EXTERN(RawCreate, "ZolvaEngine.Networking.UploadHandlerRaw::Create(ZolvaEngine.Networking.UploadHandlerRaw,System.Byte[])",
              intptr_t(WRBUpload*, kavrin::Array*));
KAVRIN_EXTERN(RawContentType, "ZolvaEngine.Networking.UploadHandlerRaw::InternalSetContentType(System.String)",
              void(WRBUpload*, kavrin::String*));
KAVRIN_EXTERN(CertificateRelease, "ZolvaEngine.Networking.CertificateHandler::Release()", void(WRBCertificate*));
// The hash is passed by reference, as the & in the text says, so the signature takes Hash128& and
// callers need a named variable.
KAVRIN_EXTERN(BundleCreate,
              "ZolvaEngine.Networking.DownloadHandlerAssetBundle::CreateCached_Injected(ZolvaEngine.Networking.DownloadHandlerAssetBundle,"
              "System.String,System.String,ZolvaEngine.Hash128&,System.UInt32)",
              intptr_t(WRBBundleHandler*, kavrin::String*, kavrin::String*, Hash128&, uint32_t));
KAVRIN_EXTERN(BundleGet, "ZolvaEngine.Networking.DownloadHandlerAssetBundle::get_assetBundle()", kavrin::Object*(WRBBundleHandler*));

// Makes a managed object without running a script constructor and sets its native pointer
// directly. Left at null, it gives the state of an object whose native side is gone, which
// ReceiversWithoutNativeRaise relies on.
template<class T>
T* NewScript(kavrin::ClassRef& klass, void* native = nullptr)
{
    T* object = reinterpret_cast<T*>(kavrin_object_new(klass));
    object->m_Ptr = reinterpret_cast<intptr_t>(native);
    return object;
}

// Stops at the first NUL because it goes through c_str(); a text that holds one has to be made
// with kavrin_string_new_len.
kavrin::String* Text(const std::string& s) { return kavrin_string_new(s.c_str()); }

// A null string becomes "(null)", so a test can tell it from an empty one, which stays "". The
// length is passed on explicitly, so a NUL inside the text survives, and the buffer goes back
// through kavrin_free once copied.
std::string Utf8(kavrin::String* text)
{
    if (text == nullptr)
        return "(null)";
    size_t length = 0;
    char* utf8 = kavrin_string_to_utf8(text, &length);
    std::string result(utf8, length);
    kavrin_free(utf8);
    return result;
}

// "Class: message" of the managed exception a call raises, "" when none.
std::string Raised(const std::function<void()>& call)
{
    try
    {
        call();
        return "";
    }
    catch (const kavrin::ManagedException& thrown)
    {
        // An exception without a message gives the class name alone, with no colon. C++ exceptions
        // of other types are not caught here and fail the test.
        kavrin::Object* exception = thrown.exception();
        std::string text = kavrin_class_get_name(kavrin_object_get_class(exception));
        if (kavrin::String* message = kavrin_exception_get_message(exception))
            text += ": " + Utf8(message);
        return text;
    }
}

// Completes its content only on the main thread.
class MainThreadOnlyHandler : public DownloadHandlerBuffer
{
public:
    bool NeedsMainThreadCompletion() override { return true; }
};

// The runtime, the job system and the request manager are shared by all tests of the suite, while
// each test gets its own m_Folder. A test therefore has to release its requests and put back the
// global settings it changes.
class WebRequestBindings : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The order matters: static initialisation and class registration come before the object
        // layer, and the MonoManager is put in the manager context before its PostLoadStartup
        // runs.
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        MonoManager* manager = StartManagedRuntimeForTests(kAssembly);
        SetManagerInContext(ManagerContext::kMonoManager, manager);
        {
            // Lives for this block alone, so that it takes in the messages of PostLoadStartup and
            // leaves those of the tests to their own captures.
            LogCapture quiet;
            manager->PostLoadStartup();
        }
        if (!IsJobSystemCreated())
            CreateJobSystem();
        ZolvaWebRequestManager::Get().Initialize();
    }

    // The object takes over the reference Create returns; the test gives it back with Release.
    WRBRequest* NewRequest() { return NewScript<WRBRequest>(WRB_Request, reinterpret_cast<void*>(Create())); }

    // Polls isDone as a waiting script does, serving nothing else; false after the limit.
    static bool SpinUntilDone(WRBRequest* request, double seconds = 20)
    {
        // The limit keeps a request that never ends from hanging the process. It is looked at only
        // after an ask that answered false, so one long wait inside isDone can pass it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!IsDone(request))
            if (std::chrono::steady_clock::now() > end)
                return false;
        return true;
    }

    // Reaches past the bindings to state the script natives do not show, such as the stored
    // headers. Valid only while the request is alive.
    static ZolvaWebRequest* Native(WRBRequest* request) { return reinterpret_cast<ZolvaWebRequest*>(request->m_Ptr); }

    TemporaryFolder m_Folder;
};
}

// The classes carry names of their own, WRB.Request and so on, and register just the pointer
// field. Registration uses the Host struct, so the offset the runtime learns is the one the plain
// struct reads.
KAVRIN_BEGIN_CLASS(WRB_Request, WRBRequestHost, kAssembly, "public class WRB.Request")
    KAVRIN_FIELD(m_Ptr, "public")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(WRB_Download, WRBDownloadHost, kAssembly, "public class WRB.Download")
    KAVRIN_FIELD(m_Ptr, "public")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(WRB_Upload, WRBUploadHost, kAssembly, "public class WRB.Upload")
    KAVRIN_FIELD(m_Ptr, "public")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(WRB_Certificate, WRBCertificateHost, kAssembly, "public class WRB.Certificate")
    KAVRIN_FIELD(m_Ptr, "public")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(WRB_BundleHandler, WRBBundleHandlerHost, kAssembly, "public class WRB.BundleHandler")
    KAVRIN_FIELD(m_Ptr, "public")
KAVRIN_END_CLASS()

TEST_F(WebRequestBindings, TheRuntimeStartedAndEveryTextResolves)
{
    // A binding text above with a typing error or an outdated parameter list shows up in the
    // second count, before a test calls it.
    EXPECT_EQ(0, kavrin_startup_error_count());
    EXPECT_EQ(0, kavrin_startup_unresolved_binding_count());
}

TEST_F(WebRequestBindings, ErrorTexts)
{
    struct Case { int32_t code; const char* text; };
    // Codes 0, 1 and 39 answer a null string, which Utf8 turns into "(null)"; 2 and 38 still have
    // texts of their own, so the cases pin both ends of the range.
    const Case cases[] = {{0, "(null)"}, {1, "(null)"}, {39, "(null)"}, {2, "Unknown Error"}, {38, "No Internet Connection"},
                          {31, "Cannot modify request at this time"}};
    for (const Case& c : cases)
        EXPECT_EQ(c.text, Utf8(ScriptGetWebErrorString(c.code))) << c.code;
}

TEST_F(WebRequestBindings, AFileFetchedFromScriptCode)
{
    const std::string url = "file://" + m_Folder.WriteFile("hello.txt", "hello, bytes");
    WRBRequest* request = NewRequest();
    ASSERT_NE(0, request->m_Ptr);
    EXPECT_TRUE(IsModifiable(request));
    EXPECT_EQ(0, SetUrl(request, Text(url)));
    EXPECT_EQ(url, Utf8(GetUrl(request)));
    WRBDownload* download = NewScript<WRBDownload>(WRB_Download);
    // Create returns the handler with one reference, the script's. Attaching it to the request
    // below adds the second.
    download->m_Ptr = BufferCreate(download);
    ASSERT_NE(0, download->m_Ptr);
    DownloadHandler* handler = reinterpret_cast<DownloadHandler*>(download->m_Ptr);
    // The handler finds its script object again through the handle that Create set up, so both
    // directions of the pairing are checked.
    EXPECT_EQ(download, reinterpret_cast<WRBDownload*>(handler->GetScriptObject()));
    EXPECT_EQ(0, SetDownloadHandler(request, download));
    EXPECT_EQ(0, SetDownloadHandler(request, download));
    EXPECT_EQ(2, handler->GetRefCount());  // the same handler again takes no second reference

    struct HeaderCase { const char* name; const char* value; int32_t code; };
    // The codes tell the causes apart: 34 for a name that scripts may not set, in any letter case,
    // 32 for a name with a space in it, 33 for a value that is refused. Let through, the value of
    // X-Split would end its line and add a second header, "Injected: 1".
    const HeaderCase headers[] = {{"X-Lesson", "anatomy", 0}, {"Content-Length", "1", 34}, {"sec-fetch", "x", 34},
                                  {"X-Split", "a\r\nInjected: 1", 33}, {"X-LF", "a\nb", 33}, {"Bad Name", "v", 32},
                                  {"Accept-Language", "en (x)", 33}};
    for (const HeaderCase& h : headers)
        EXPECT_EQ(h.code, SetRequestHeader(request, Text(h.name), Text(h.value))) << h.name;

    EXPECT_EQ(0, ResponseCode(request));
    // Until the script layer's web request module is present its class table lacks entries (each
    // reported once); the operation class decides whether BeginWebRequest can wrap its result.
    LogCapture tableReports;
    void** classes = GetZolvaWebRequestScriptingClasses();
    // Entry 5 is the class of the operation object. The table itself may be null, so it is tested
    // before it is indexed.
    const bool operationClassKnown = classes != nullptr && classes[5] != nullptr;
    kavrin::Object* operation = BeginWebRequest(request);
    // A null result here does not mean that the request was not sent. Without the operation class
    // there is nothing to wrap it in, yet the request is under way, and the checks below hold in
    // both cases.
    EXPECT_EQ(operationClassKnown, operation != nullptr);
    EXPECT_FALSE(IsModifiable(request));
    ASSERT_TRUE(SpinUntilDone(request));
    EXPECT_EQ(0, GetError(request));
    // A file that was read reports 200, as a successful HTTP answer would, where it was 0 before
    // sending.
    EXPECT_EQ(200, ResponseCode(request));
    EXPECT_FALSE(IsNetworkError(request));
    EXPECT_FALSE(IsHttpError(request));
    kavrin::Array* bytes = DownloadBytes(download);
    ASSERT_NE(nullptr, bytes);
    ASSERT_EQ(12u, kavrin_array_length(bytes));
    // The elements of a managed array start 32 bytes into the object; the upload test writes its
    // bytes at the same offset. The 12 is the length of "hello, bytes".
    EXPECT_EQ(0, std::memcmp("hello, bytes", reinterpret_cast<char*>(bytes) + 32, 12));
    // A file brings no content type, and the answer is then an empty string, not a null one, which
    // would read "(null)".
    EXPECT_EQ("", Utf8(DownloadContentType(download)));
    EXPECT_STREQ("anatomy", Native(request)->GetRequestHeaders().GetValue("X-Lesson")->c_str());

    // Changed after sending: refused, nothing changes; a second send raises.
    EXPECT_EQ(31, SetUrl(request, Text("file:///other")));
    EXPECT_EQ(url, Utf8(GetUrl(request)));
    EXPECT_EQ(31, SetMethod(request, 1));
    EXPECT_EQ(31, SetCustomMethod(request, Text("PATCH")));
    EXPECT_EQ(31, SetChunked(request, true));
    EXPECT_EQ(31, SetRequestHeader(request, Text("X-Late"), Text("1")));
    // Detaching is refused as well, so the request still holds its reference to the handler; the
    // count of 1 below depends on it.
    EXPECT_EQ(31, SetDownloadHandler(request, nullptr));
    EXPECT_EQ("InvalidOperationException: ZolvaWebRequest has already been sent; cannot begin sending the request again",
              Raised([&] { BeginWebRequest(request); }));

    // The script's reference goes (its Dispose clears the pointer); the request's keeps the
    // handler until the request itself goes with its operation's last main-thread step.
    DownloadRelease(download);
    download->m_Ptr = 0;
    // The raw handler pointer may still be used after the script's release only because the
    // request holds this last reference.
    EXPECT_EQ(1, handler->GetRefCount());
    Release(request);
    // Runs the main-thread step still queued for the operation, so that it does not stay behind
    // for the next test.
    GetBackgroundJobQueue().ExecuteMainThreadJobs();
}

TEST_F(WebRequestBindings, UploadsAndMethodsOnALocalUrl)
{
    WRBRequest* request = NewRequest();
    SetUrl(request, Text("file://" + m_Folder.WriteFile("post.txt", "x")));
    EXPECT_EQ(0, SetCustomMethod(request, Text("PATCH")));
    EXPECT_EQ(kWebRequestMethodCustom, Native(request)->GetMethod());
    EXPECT_EQ(0, SetMethod(request, kWebRequestMethodPost));
    // Choosing a built-in method clears the custom name, so "PATCH" does not linger behind POST.
    EXPECT_STREQ("", Native(request)->GetCustomMethod().c_str());
    WRBUpload* upload = NewScript<WRBUpload>(WRB_Upload);
    kavrin::Array* data = kavrin_array_new(System_Byte, 3);
    std::memcpy(reinterpret_cast<char*>(data) + 32, "abc", 3);
    upload->m_Ptr = RawCreate(upload, data);
    RawContentType(upload, Text("text/plain"));
    UploadHandler* native = reinterpret_cast<UploadHandler*>(upload->m_Ptr);
    EXPECT_STREQ("text/plain", native->GetContentType().c_str());
    std::memcpy(reinterpret_cast<char*>(data) + 32, "zzz", 3);  // the handler owns a copy
    EXPECT_EQ(0, std::memcmp("abc", native->GetData(), 3));
    EXPECT_EQ(0, SetUploadHandler(request, upload));
    EXPECT_EQ(0, SetChunked(request, false));
    BeginWebRequest(request);
    ASSERT_TRUE(SpinUntilDone(request));
    // A POST to a file URL is accepted while it is set up and fails once it is sent. The failure
    // counts as a network error, not as an HTTP one.
    EXPECT_EQ(kWebErrorInvalidMethod, GetError(request));
    EXPECT_TRUE(IsNetworkError(request));
    // Sending copied the upload handler's content type into the request's headers, although the
    // method was then refused.
    EXPECT_STREQ("text/plain", Native(request)->GetRequestHeaders().GetValue("Content-Type")->c_str());
    UploadRelease(upload);
    Release(request);

    // An upload handler over a null array has no data.
    WRBUpload* empty = NewScript<WRBUpload>(WRB_Upload);
    // A null array still gives a handler with a native side, which has to be released like the
    // others.
    empty->m_Ptr = RawCreate(empty, nullptr);
    EXPECT_EQ(nullptr, reinterpret_cast<UploadHandler*>(empty->m_Ptr)->GetData());
    UploadRelease(empty);
}

// A script's URL is kept whole, a NUL in it included, and refused: the part before the NUL (a
// readable file here) is never fetched.
TEST_F(WebRequestBindings, AUrlWithANulIsKeptWholeAndRefused)
{
    const std::string readable = m_Folder.WriteFile("readable.txt", "must not be read");
    // The NUL needs std::string(1, '\0'): a "\0" literal would be appended as an empty string, and
    // the URL would end in "readable.txt.other".
    const std::string url = "file://" + readable + std::string(1, '\0') + ".other";
    WRBRequest* request = NewRequest();
    // Setting the URL succeeds; the refusal comes only when the request is sent. Text() would cut
    // the string at the NUL and so hide the case.
    EXPECT_EQ(0, SetUrl(request, kavrin_string_new_len(url.data(), url.size())));
    EXPECT_EQ(url.size(), Native(request)->GetUrl().size());
    LogCapture log;
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("ZolvaWebRequest refused the URL: it holds the control byte 0x00 at offset " +
                                                                    std::to_string(7 + readable.size())));
    BeginWebRequest(request);
    ASSERT_TRUE(SpinUntilDone(request));
    EXPECT_EQ(kWebErrorMalformattedUrl, GetError(request));
    EXPECT_TRUE(IsNetworkError(request));
    Release(request);
    GetBackgroundJobQueue().ExecuteMainThreadJobs();
}

TEST_F(WebRequestBindings, AbortBeforeSendingMakesBeginAnswerNull)
{
    WRBRequest* request = NewRequest();
    SetUrl(request, Text("file:///never/read"));
    Abort(request);
    // Null could also mean that the operation class is not known, so the checks below settle it:
    // the request is done without a transfer, and its error is the abort.
    EXPECT_EQ(nullptr, BeginWebRequest(request));
    EXPECT_TRUE(IsDone(request));
    EXPECT_TRUE(IsNetworkError(request));
    EXPECT_EQ(kWebErrorAborted, GetError(request));
    Release(request);
}

TEST_F(WebRequestBindings, ReceiversWithoutNativeRaise)
{
    WRBRequest* request = NewScript<WRBRequest>(WRB_Request);
    WRBDownload* download = NewScript<WRBDownload>(WRB_Download);
    WRBUpload* upload = NewScript<WRBUpload>(WRB_Upload);
    WRBCertificate* certificate = NewScript<WRBCertificate>(WRB_Certificate);
    WRBBundleHandler* bundle = NewScript<WRBBundleHandler>(WRB_BundleHandler);
    // Compared as a prefix: rfind with position 0 gives 0 only when the text starts with it, so
    // the message after the class name may differ from call to call.
    const std::string argumentNull = "ArgumentNullException";
    // All but the last call pass a real object whose pointer field is 0; the last passes no object
    // at all and must raise the same exception.
    const std::function<void()> calls[] = {
        [&] { Release(request); },
        [&] { BeginWebRequest(request); },
        [&] { Abort(request); },
        [&] { GetError(request); },
        [&] { SetUrl(request, Text("x")); },
        [&] { GetUrl(request); },
        [&] { IsDone(request); },
        [&] { ResponseCode(request); },
        [&] { SetRequestHeader(request, Text("a"), Text("b")); },
        [&] { SetDownloadHandler(request, download); },
        [&] { DownloadRelease(download); },
        [&] { DownloadContentType(download); },
        [&] { UploadRelease(upload); },
        [&] { RawContentType(upload, Text("x")); },
        [&] { CertificateRelease(certificate); },
        [&] { BundleGet(bundle); },
        [&] { IsDone(nullptr); },
    };
    for (const auto& call : calls)
        EXPECT_EQ(0u, Raised(call).rfind(argumentNull, 0)) << Raised(call);
    // The byte array native takes the handler as an argument and words its own exception, the same
    // one for an object without a native side and for a null object.
    EXPECT_EQ("NullReferenceException: DownloadHandler has already been destroyed", Raised([&] { DownloadBytes(download); }));
    EXPECT_EQ("NullReferenceException: DownloadHandler has already been destroyed", Raised([&] { DownloadBytes(nullptr); }));
}

TEST_F(WebRequestBindings, WaitingOnTheMainThreadServesTheRequestsMainThreadWork)
{
    // A handler whose completion must run on the main thread: a script that waits by polling
    // isDone on the main thread (and does nothing else) must still see the request finish.
    WRBRequest* request = NewRequest();
    SetUrl(request, Text("file://" + m_Folder.WriteFile("wait.txt", "waited")));
    // Made natively because BufferCreate would give the plain buffer class. The creator's
    // reference passes to the script object below, and DownloadRelease gives it back at the end.
    MainThreadOnlyHandler* handler = ZOLVA_NEW(MainThreadOnlyHandler, kMemWebRequest)();
    WRBDownload* download = NewScript<WRBDownload>(WRB_Download, handler);
    EXPECT_EQ(0, SetDownloadHandler(request, download));
    BeginWebRequest(request);
    // SpinUntilDone never runs the job queue, so the completion can only happen inside isDone. If
    // isDone merely read a flag, this would fail after 20 s.
    ASSERT_TRUE(SpinUntilDone(request));
    EXPECT_EQ(0, GetError(request));
    // The buffer sets this flag in OnCompleteContent alone, so it shows that the completion really
    // ran.
    EXPECT_TRUE(handler->IsDone());
    kavrin::Array* bytes = DownloadBytes(download);
    ASSERT_EQ(6u, kavrin_array_length(bytes));
    // The request goes first and drops its reference when its last step has run; the handler stays
    // valid until the script's own release after it.
    Release(request);
    GetBackgroundJobQueue().ExecuteMainThreadJobs();
    DownloadRelease(download);
}

TEST_F(WebRequestBindings, TheBundleHandlerIsMadeFromScriptArguments)
{
    WRBBundleHandler* bundle = NewScript<WRBBundleHandler>(WRB_BundleHandler);
    Hash128 version(1, 2);
    bundle->m_Ptr = BundleCreate(bundle, Text("file:///content/lessons.bundle"), Text("lessons"), version, 7);
    ASSERT_NE(0, bundle->m_Ptr);
    DownloadHandler* native = reinterpret_cast<DownloadHandler*>(bundle->m_Ptr);
    EXPECT_EQ(reinterpret_cast<kavrin::Object*>(bundle), native->GetScriptObject());
    // Nothing downloaded yet: no bundle, and the read changes nothing.
    EXPECT_EQ(nullptr, BundleGet(bundle));
    EXPECT_EQ(nullptr, BundleGet(bundle));
    // The bundle class has no release of its own here. The base class native reads nothing but the
    // pointer field, which lies at the same offset in both structs, so the cast holds.
    DownloadRelease(reinterpret_cast<WRBDownload*>(bundle));
}

// A frame that waits for its results (a headless run's) waits in isDone for a local file's
// request under way: one that finishes within the limit is done at the first ask; one still
// running at the limit is logged once, is not waited for again, and completes in a later frame.
// A frame that does not wait answers at once. The file is a FIFO: its read starts only once a
// writer opens it, so the request stays under way until the test says.
TEST_F(WebRequestBindings, FramesThatWaitForResultsWaitForALocalRequestUpToTheLimit)
{
    // The warning text expected below spells this out as "0.5 s", so the two change together.
    constexpr double kLimit = 0.5;
    const double limitBefore = GetWebRequestFrameWaitLimit();
    SetWebRequestFrameWaitLimit(kLimit);
    const std::string fifo = m_Folder.Path() + "/pipe";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    // Opening a FIFO for writing blocks until a reader has it open, so this returns only once the
    // request's read has begun. Closing it at once gives the reader an end of file: the request
    // completes with an empty body and no error.
    auto openWriter = [&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd >= 0)
            ::close(fd);
    };
    auto begin = [&] {
        WRBRequest* request = NewRequest();
        SetUrl(request, Text("file://" + fifo));
        BeginWebRequest(request);
        return request;
    };
    // Times a single ask, which is how the cases below tell an isDone that waited from one that
    // answered at once.
    auto secondsOfIsDone = [](WRBRequest* request, bool& done) {
        const auto start = std::chrono::steady_clock::now();
        done = IsDone(request);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    auto finish = [&](WRBRequest* request) {
        EXPECT_TRUE(SpinUntilDone(request));
        EXPECT_EQ(0, GetError(request));
        Release(request);
        GetBackgroundJobQueue().ExecuteMainThreadJobs();
    };
    const std::string waited = "ZolvaWebRequest: a frame waited 0.5 s for 'file://" + fifo + "'";
    bool done = true;

    // Frames that do not wait: the first ask answers at once.
    SetPlayerFramesWaitForResults(false);
    {
        WRBRequest* request = begin();
        // Half the limit, 0.25 s, leaves room for a slow machine and still lies clearly below a
        // full wait.
        EXPECT_LT(secondsOfIsDone(request, done), kLimit / 2);
        EXPECT_FALSE(done);
        // May run on the main thread, although it blocks until the pipe is read, because the file
        // is read on another thread.
        openWriter();
        finish(request);
    }

    SetPlayerFramesWaitForResults(true);
    // The writer comes within the limit: done at the first ask, nothing logged.
    {
        LogCapture log;
        WRBRequest* request = begin();
        // The writer needs its own thread, since the main one is held inside isDone. It comes
        // after 0.1 s, well within the limit of 0.5 s.
        std::thread writer([&] {
            std::this_thread::sleep_for(std::chrono::duration<double>(kLimit / 5));
            openWriter();
        });
        const double seconds = secondsOfIsDone(request, done);
        // Joined before the checks: the lambda uses locals of this test, and destroying a thread
        // that is still joinable ends the process.
        writer.join();
        EXPECT_TRUE(done);
        EXPECT_GE(seconds, kLimit / 5);
        EXPECT_EQ(0u, log.Count(kLogTypeWarning));
        finish(request);
    }
    // No writer by the limit: the ask gives up after it with one warning; the next ask does not
    // wait; the request completes once the writer comes.
    {
        LogCapture log;
        WRBRequest* request = begin();
        EXPECT_GE(secondsOfIsDone(request, done), kLimit);
        EXPECT_FALSE(done);
        // An ASSERT, because the next line indexes the first entry. That line wants the message to
        // start with the expected text, hence the position 0.
        ASSERT_EQ(1u, log.Count(kLogTypeWarning));
        EXPECT_EQ(0u, log.Entries()[0].message.find(waited)) << log.Entries()[0].message;
        // The request has used up its one wait, so this ask returns quickly although frames still
        // wait for results, and it adds no second warning.
        EXPECT_LT(secondsOfIsDone(request, done), kLimit / 2);
        EXPECT_FALSE(done);
        EXPECT_EQ(1u, log.Count(kLogTypeWarning));
        openWriter();
        finish(request);
    }
    // Both settings outlive the test, so they are put back for whichever one runs next.
    SetPlayerFramesWaitForResults(false);
    SetWebRequestFrameWaitLimit(limitBefore);
}

// The download class over the stand-in web natives: requests it builds, results and error texts,
// bundle downloads from file URLs, and a wait for a file result that always ends.

#include "Scripts/Engine/ZolvaWebRequestModule/Tests/FakeWebNatives.h"

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinDictionary.h"
#include "Platform/Kavrin/KavrinHashtable.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"
#include "Scripts/Engine/ZolvaWebRequestWWWModule/WWW.h"

#include <chrono>

using namespace scripttest;
using namespace webtest;

namespace WWWTests
{
constexpr const char kWWWAssembly[] = "ZolvaEngine.ZolvaWebRequestWWWModule.dll";

// Members are looked up by name plus parameter names, not types. That is enough for every member
// used here except the two header constructors, which HeaderConstructor tells apart.
kavrin::Class* WWWClass() { return WebClass("ZolvaEngine", "WWW", kWWWAssembly); }
kavrin::Method* WM(const char* name, std::initializer_list<const char*> params) { return FindMember(WWWClass(), name, params); }

// Allocation and construction are separate steps: kavrin_object_new gives the object, and the
// constructor has to be invoked on it explicitly. Since the constructor sends the request,
// Backend().LastRequest() is this download's request right after the call.
kavrin::Object* NewWWW(const std::string& url)
{
    kavrin::Object* www = kavrin_object_new(WWWClass());
    Invoke<void>(WM(".ctor", {"url"}), www, Str(url));
    return www;
}

// Reads the start of the class's static block as a double, which holds only while
// fileWaitTimeoutSeconds is the first field of WWWStatics. It returns a reference so that tests
// can assign a new limit in seconds.
double& FileWaitTimeout()
{
    return *static_cast<double*>(kavrin_class_get_static_data(WWWClass()));
}

// A completion that a transport hands to the main thread: it runs only when the main thread's
// script work queue does.
FakeRequest* g_WaitingForMainThread = nullptr;
// The delegate's state argument is ignored; the request to finish comes from
// g_WaitingForMainThread, so nothing happens while that is null.
void CompleteOnMainThread(kavrin::Object*)
{
    if (g_WaitingForMainThread)
        Complete(*g_WaitingForMainThread, 200, "from the main thread");
}
struct MainThreadCallback { kavrin::corlib::Delegate base; };
}

KAVRIN_DELEGATE(WWWTests_MainThreadCallback, WWWTests::MainThreadCallback, "ScriptLayerTests.dll",
                "public sealed class WWWTests.MainThreadCallback", void(kavrin::Object*))
KAVRIN_BEGIN_CLASS(WWWTests_Work, kavrin::Object, "ScriptLayerTests.dll", "public static class WWWTests.Work")
    KAVRIN_METHOD(WWWTests::CompleteOnMainThread, "public static CompleteOnMainThread(state)")
KAVRIN_END_CLASS()

namespace WWWTests
{
class WWWScriptTest : public ::testing::Test
{
protected:
    // The timeout and the waiting request outlive a single test, so both are reset here. The last
    // test shortens the timeout to 0.05 seconds, and without the reset that value would leak into
    // whichever test runs next. 30.0 is the value the class's static constructor sets.
    void SetUp() override
    {
        InstallFakeWebNatives();
        FileWaitTimeout() = 30.0;
        g_WaitingForMainThread = nullptr;
    }
};

// The constructor taking the hash table or the dictionary (they share their parameter names).
kavrin::Method* HeaderConstructor(bool hashTable)
{
    const std::string tableType = "System.Collections.Hashtable";
    void* iterator = nullptr;
    while (kavrin::Method* method = kavrin_class_get_methods(WWWClass(), &iterator))
    {
        // Three parameters leaves just the two header constructors: the others take one, two or
        // four.
        if (std::string(kavrin_method_get_name(method)) != ".ctor" || kavrin_method_get_param_count(method) != 3)
            continue;
        // Index 2 is the third parameter, the header table, which is the only one whose type
        // differs between the two overloads.
        char* name = kavrin_type_get_name(kavrin_method_get_param(method, 2));
        // The comparison with hashTable makes one test serve both requests: for true it matches
        // the Hashtable overload, for false the one whose third parameter is anything else.
        const bool same = (std::string(name) == tableType) == hashTable;
        // The type name is a buffer the caller must free, so it is released before either way out
        // of this iteration.
        kavrin_free(name);
        if (same)
            return method;
    }
    ADD_FAILURE() << "no header constructor";
    return nullptr;
}

// Follows one download through its running and finished states, reading the same members before
// and after completion.
TEST_F(WWWScriptTest, ResultsOfAFinishedDownload)
{
    kavrin::Object* www = NewWWW("http://h/file.txt");
    FakeRequest& fake = *Backend().LastRequest();
    // State 2 is a request that has been sent and is still running; 1, seen in later tests, is one
    // that was created but not sent.
    EXPECT_EQ(2, fake.state) << "sent by the constructor";
    EXPECT_EQ(0, fake.method);
    EXPECT_FALSE(Invoke<bool>(WM("get_isDone", {}), www));
    EXPECT_TRUE(Invoke<bool>(WM("get_keepWaiting", {}), www));
    // A coroutine that yields it keeps waiting through the yield instruction's own step.
    auto moveNext = FindMember(CoreClass("CustomYieldInstruction"), "MoveNext", {});
    EXPECT_TRUE(Invoke<bool>(moveNext, www));
    EXPECT_EQ("<null>", Utf8(Invoke<kavrin::String*>(WM("get_error", {}), www))) << "no error while running";

    // The two bytes C3 A9 are one character in UTF-8, so the body is six bytes but five
    // characters. Text must decode it, while get_bytes must return it untouched.
    Complete(fake, 200, "h\xC3\xA9llo", "text/plain; charset=utf-8");
    EXPECT_TRUE(Invoke<bool>(WM("get_isDone", {}), www));
    EXPECT_FALSE(Invoke<bool>(WM("get_keepWaiting", {}), www));
    EXPECT_FALSE(Invoke<bool>(moveNext, www));
    EXPECT_EQ("h\xC3\xA9llo", Utf8(Invoke<kavrin::String*>(WM("get_text", {}), www)));
    EXPECT_EQ("h\xC3\xA9llo", Bytes(Invoke<kavrin::Array*>(WM("get_bytes", {}), www)));
    EXPECT_EQ("http://h/file.txt", Utf8(Invoke<kavrin::String*>(WM("get_url", {}), www)));
    EXPECT_TRUE(LogRecords().empty());

    // Disposing the download must release the native request and its download handler exactly once
    // each; a count of 2 would mean a double release.
    Invoke<void>(WM("Dispose", {}), www);
    EXPECT_EQ(1, fake.releases);
    EXPECT_EQ(1, fake.download->releases);
}

TEST_F(WWWScriptTest, ErrorTextsCarryTheStatusName)
{
    struct Row
    {
        long long code;
        const char* error;
    };
    // The rows straddle the limit of 400 below which no error is reported: 302 and 306 give null
    // although neither is a success code. 418 has no name in the table, so its text is the number
    // followed by a lone space.
    const Row rows[] = {{200, "<null>"}, {302, "<null>"}, {306, "<null>"}, {404, "404 Not Found"}, {416, "416 Requested Range Not Satisfiable"},
                        {418, "418 "}, {500, "500 Internal Server Error"}, {505, "505 HTTP Version Not Supported"}};
    for (const Row& row : rows)
    {
        kavrin::Object* www = NewWWW("http://h/");
        Complete(*Backend().LastRequest(), row.code, "body");
        EXPECT_EQ(row.error, Utf8(Invoke<kavrin::String*>(WM("get_error", {}), www))) << row.code;
        EXPECT_EQ("body", Bytes(Invoke<kavrin::Array*>(WM("get_bytes", {}), www))) << "an HTTP error still gives the data";
    }

    kavrin::Object* failed = NewWWW("http://h/");
    // The failure is set directly on the fake instead of through Complete: state 4 is read as a
    // network error, and the text then comes from the request's own error, not from the status
    // table.
    Backend().LastRequest()->state = 4;
    Backend().LastRequest()->error = 7;
    EXPECT_EQ("Cannot resolve destination host", Utf8(Invoke<kavrin::String*>(WM("get_error", {}), failed)));
    // Here a network failure differs from an HTTP error: the rows above still returned their body,
    // while this one gives empty bytes and empty text.
    EXPECT_EQ("", Bytes(Invoke<kavrin::Array*>(WM("get_bytes", {}), failed)));
    EXPECT_EQ("", Utf8(Invoke<kavrin::String*>(WM("get_text", {}), failed)));

    // Calls the private static lookup directly to check codes at the edges of the table. 306, 308,
    // 417 and 506 lie in or next to the covered ranges but have no entry, so they give an empty
    // name.
    auto name = WM("GetStatusCodeName", {"statusCode"});
    const std::pair<long long, const char*> names[] = {{200, "OK"}, {206, "Partial Content"}, {305, "Use Proxy"}, {306, ""}, {307, "Temporary Redirect"},
                                                       {308, ""}, {400, "Bad Request"}, {417, ""}, {504, "Gateway Timeout"}, {506, ""}, {0, ""}};
    for (const auto& [code, text] : names)
        EXPECT_EQ(text, Utf8(Invoke<kavrin::String*>(name, nullptr, code))) << code;
}

TEST_F(WWWScriptTest, ReadingAnUnfinishedRemoteDownloadLogsAndGivesEmptyResults)
{
    // Nothing completes this request. Because its URL is not a file URL, each read must return at
    // once instead of waiting out the 30 seconds.
    kavrin::Object* www = NewWWW("http://h/slow");
    EXPECT_EQ("", Bytes(Invoke<kavrin::Array*>(WM("get_bytes", {}), www)));
    EXPECT_EQ("", Utf8(Invoke<kavrin::String*>(WM("get_text", {}), www)));
    EXPECT_EQ(nullptr, Invoke<kavrin::Object*>(WM("get_assetBundle", {}), www));
    // One error per read, three in total: the check logs every time it refuses and does not
    // remember an earlier refusal.
    ASSERT_EQ(3u, LogRecords().size());
    for (const LogRecord& record : LogRecords())
    {
        // Log type 0 is the error level that the download class passes to the log.
        EXPECT_EQ(0, record.type);
        EXPECT_EQ("You are trying to load data from a www stream which has not completed the download yet.\nYou need to yield the download or wait "
                  "until isDone returns true.",
                  record.text);
    }
}

TEST_F(WWWScriptTest, PostsTurnChunkedTransferOffAndCarryTheFormContentType)
{
    kavrin::Class* formClass = WebClass("ZolvaEngine", "WWWForm", "ZolvaEngine.ZolvaWebRequestModule.dll");
    kavrin::Object* form = kavrin_object_new(formClass);
    Invoke<void>(FindMember(formClass, ".ctor", {}), form);
    // The ampersand in the value would otherwise separate two form fields, so it must arrive
    // escaped: "a&b" becomes "a%26b" in the body checked below.
    Invoke<void>(FindMember(formClass, "AddField", {"fieldName", "value"}), form, Str("q"), Str("a&b"));
    Invoke<void>(WM(".ctor", {"url", "form"}), kavrin_object_new(WWWClass()), Str("http://h/f"), form);
    FakeRequest& formPost = *Backend().LastRequest();
    EXPECT_EQ(1, formPost.method);
    EXPECT_FALSE(formPost.chunked);
    EXPECT_EQ("q=a%26b", formPost.upload->data);

    Invoke<void>(WM(".ctor", {"url", "postData"}), kavrin_object_new(WWWClass()), Str("http://h/r"), NewBytes("raw"));
    FakeRequest& rawPost = *Backend().LastRequest();
    EXPECT_EQ(1, rawPost.method);
    EXPECT_FALSE(rawPost.chunked);
    EXPECT_EQ("raw", rawPost.upload->data);
    EXPECT_EQ("application/x-www-form-urlencoded", rawPost.upload->contentType);
    EXPECT_EQ(FakeHandler::Buffer, rawPost.download->kind);

    // The header form with no data is a GET that still carries the upload handler and its type.
    auto* headers = Invoke<kavrin::Dictionary<kavrin::String*, kavrin::String*>*>(FindMember(formClass, "get_headers", {}), form);
    // Added after the form's own Content-Type entry, so the header list below also proves that
    // headers are sent in insertion order.
    kavrin::dictionary_detail::Add(headers, Str("X-Second"), Str("2"));
    // The null array is cast to a typed pointer so that Invoke can deduce the argument type. Null
    // data is what selects GET in this constructor.
    Invoke<void>(HeaderConstructor(false), kavrin_object_new(WWWClass()), Str("http://h/g"), static_cast<kavrin::Array*>(nullptr), headers);
    FakeRequest& get = *Backend().LastRequest();
    EXPECT_EQ(0, get.method);
    EXPECT_FALSE(get.chunked);
    EXPECT_FALSE(get.upload->hasData);
    EXPECT_EQ("application/x-www-form-urlencoded", get.upload->contentType);
    const std::vector<std::pair<std::string, std::string>> inOrder = {{"Content-Type", "application/x-www-form-urlencoded"}, {"X-Second", "2"}};
    EXPECT_EQ(inOrder, get.headers);

    // The request count is taken first because a null header table fails midway: the native
    // request has already been created, so the count grows by one, but it stays in state 1.
    const size_t sent = Backend().requests.size();
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] {
                  Invoke<void>(HeaderConstructor(false), kavrin_object_new(WWWClass()), Str("http://h/n"), NewBytes("x"),
                               static_cast<kavrin::Object*>(nullptr));
              }).type);
    EXPECT_EQ(sent + 1, Backend().requests.size());
    EXPECT_EQ(1, Backend().LastRequest()->state) << "a null table: the request is not sent";
    // Empty data is not treated like null data: a null array gives a GET, while a zero-length
    // array makes the constructor raise.
    EXPECT_EQ("System.ArgumentException",
              RaisedBy([&] { Invoke<void>(WM(".ctor", {"url", "postData"}), kavrin_object_new(WWWClass()), Str("http://h/e"), NewBytes("")); }).type);
}

TEST_F(WWWScriptTest, TheOlderHashTableFormSendsStringHeadersAndRefusesOthers)
{
    kavrin::Method* ctor = HeaderConstructor(true);
    ASSERT_NE(nullptr, ctor);
    // The deprecation mark is the visible difference between the two overloads for script code, so
    // it must be on the hash-table one and absent from the dictionary one.
    kavrin::Class* obsolete = kavrin_class_from_name(kavrin_get_corlib(), "System", "ObsoleteAttribute");
    EXPECT_TRUE(kavrin_method_has_attribute(ctor, obsolete));
    EXPECT_FALSE(kavrin_method_has_attribute(HeaderConstructor(false), obsolete));

    kavrin::corlib::Hashtable* table = kavrin::corlib::HashtableNew();
    kavrin::corlib::HashtableSet(table, reinterpret_cast<kavrin::Object*>(Str("X-One")), reinterpret_cast<kavrin::Object*>(Str("1")), true);
    kavrin::corlib::HashtableSet(table, reinterpret_cast<kavrin::Object*>(Str("X-Two")), reinterpret_cast<kavrin::Object*>(Str("2")), true);
    // Passing false replaces the value of an existing key, while the calls above pass true to add
    // new ones. The replaced entry keeps its place, so "X-One" still comes first below, now with
    // "uno".
    kavrin::corlib::HashtableSet(table, reinterpret_cast<kavrin::Object*>(Str("X-One")), reinterpret_cast<kavrin::Object*>(Str("uno")), false);
    auto add = FindMember(System_Collections_Hashtable, "Add", {"key", "value"});
    // The refused duplicate must leave the table as it was, which the count of 2 and the unchanged
    // "X-Two" header confirm.
    EXPECT_EQ("System.ArgumentException", RaisedBy([&] {
                  Invoke<void>(add, table, reinterpret_cast<kavrin::Object*>(Str("X-Two")), static_cast<kavrin::Object*>(nullptr));
              }).type) << "a key added twice";
    EXPECT_EQ(2, Invoke<int32_t>(FindMember(System_Collections_Hashtable, "get_Count", {}), table));
    Invoke<void>(ctor, kavrin_object_new(WWWClass()), Str("http://h/t"), NewBytes("d"), table);
    FakeRequest& post = *Backend().LastRequest();
    EXPECT_EQ(1, post.method);
    EXPECT_EQ(2, post.state);
    const std::vector<std::pair<std::string, std::string>> headers = {{"X-One", "uno"}, {"X-Two", "2"}};
    EXPECT_EQ(headers, post.headers);

    // A boxed integer is a valid hash table value but not a string. The cast fails inside the
    // header loop, before the send, so the new request is left in state 1.
    int32_t number = 5;
    kavrin::corlib::HashtableSet(table, reinterpret_cast<kavrin::Object*>(Str("X-Number")), kavrin_value_box(System_Int32, &number), true);
    EXPECT_EQ("System.InvalidCastException", RaisedBy([&] { Invoke<void>(ctor, kavrin_object_new(WWWClass()), Str("http://h/t"), NewBytes("d"), table); }).type);
    EXPECT_EQ(1, Backend().LastRequest()->state) << "not sent";
}

TEST_F(WWWScriptTest, LoadFromCacheOrDownloadOnAFileUrlWaitsForTheBundle)
{
    // The bundle object the native handler answers, alive while the test holds it.
    kavrin::Object* bundle = kavrin_object_new(WebClass("ZolvaEngine", "AssetBundle", "ZolvaEngine.AssetBundleModule.dll"));
    *reinterpret_cast<intptr_t*>(kavrin::ObjectData(bundle)) = 0x1000;   // a live native object
    // The handle keeps the bundle reachable while the fake native handler holds just the handle
    // number. It is freed on the last line of the test.
    const uint32_t bundleHandle = kavrin_gchandle_new(bundle, false);
    int polls = 0;
    // Each poll of the running request passes through here, so the wait loop itself drives
    // progress. The count rises only in state 2, and the fifth such poll completes the request.
    Backend().onPoll = [&](FakeRequest& request) {
        // The file transport finishes on its own after a few polls.
        if (request.state == 2 && ++polls == 5)
        {
            // The bundle is put in place before Complete, so it can be read as soon as the request
            // reports being done.
            request.download->bundleHandle = bundleHandle;
            Complete(request, 0, "");
        }
    };
    ZolvaEngine::Hash128 hash{9, 8, 7, 6};
    kavrin::Object* www = Invoke<kavrin::Object*>(WM("LoadFromCacheOrDownload", {"url", "hash", "crc"}), nullptr, Str("file:///data/models.bundle"), hash,
                                                  uint32_t{0});
    FakeRequest& fake = *Backend().LastRequest();
    EXPECT_EQ("", fake.download->name);
    // The four hash words are all different, so finding 8 in u1 shows that the second word arrived
    // in its own position.
    EXPECT_EQ(8u, fake.download->hash.u1);
    // The request is still running at this point, so this read has to wait through the polls
    // before it can return the bundle.
    EXPECT_EQ(bundle, Invoke<kavrin::Object*>(WM("get_assetBundle", {}), www));
    fake.download->bundleHandle = 0;   // the second read must not ask the handler again
    EXPECT_EQ(bundle, Invoke<kavrin::Object*>(WM("get_assetBundle", {}), www));
    EXPECT_TRUE(LogRecords().empty());
    kavrin_gchandle_free(bundleHandle);
}

TEST_F(WWWScriptTest, AFileWaitRunsTheMainThreadsWorkAndNeverSpinsForever)
{
    // A transport that completes only when the main thread's work queue runs.
    Invoke<void>(FindMember(CoreClass("ZolvaSynchronizationContext"), "InitializeSynchronizationContext", {}), nullptr);
    kavrin::Object* current = Invoke<kavrin::Object*>(FindMember(CoreClass("ZolvaSynchronizationContext"), "get_Current", {}), nullptr);
    kavrin::Class* work = kavrin_class_from_name(kavrin_image_loaded("ScriptLayerTests.dll"), "WWWTests", "Work");
    // The target is null because CompleteOnMainThread is static.
    kavrin::Object* completion = kavrin_delegate_new(WWWTests_MainThreadCallback, nullptr, kavrin_class_get_method_from_name(work, "CompleteOnMainThread", 1));
    // Sending does not finish the request but queues its completion as main-thread work. It can
    // therefore finish only if the wait runs that queue; a loop that merely slept would run into
    // the timeout.
    Backend().onSend = [&](FakeRequest& request) {
        g_WaitingForMainThread = &request;
        Invoke<void>(FindMember(CoreClass("ZolvaSynchronizationContext"), "Post", {"callback", "state"}), current, completion,
                     static_cast<kavrin::Object*>(nullptr));
    };
    // The upper-case scheme also checks that file URLs are recognised without regard to case.
    kavrin::Object* www = NewWWW("FILE:///data/notes.txt");
    EXPECT_EQ("from the main thread", Bytes(Invoke<kavrin::Array*>(WM("get_bytes", {}), www)));
    EXPECT_TRUE(LogRecords().empty());

    // A transport that never completes: the wait ends at its deadline with an error and no result.
    Backend().onSend = nullptr;
    // Short enough to keep the test quick; it appears as 50 ms in the expected message.
    FileWaitTimeout() = 0.05;
    kavrin::Object* stuck = NewWWW("file:///data/stuck.bundle");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(nullptr, Invoke<kavrin::Object*>(WM("get_assetBundle", {}), stuck));
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Only the lower bound is checked, because a busy machine may stretch the wait by any amount.
    EXPECT_GE(waited, 0.05);
    ASSERT_EQ(1u, LogRecords().size());
    EXPECT_EQ(0, LogRecords()[0].type);
    EXPECT_EQ("The download of file:///data/stuck.bundle did not finish within 50 ms; its result is not available yet.", LogRecords()[0].text);
    // Giving up ends the wait and not the request, which is still running and could be read later.
    EXPECT_FALSE(Invoke<bool>(WM("get_isDone", {}), stuck));
}
}

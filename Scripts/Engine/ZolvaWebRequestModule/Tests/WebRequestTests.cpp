// Web requests, forms, transcoding and handlers as script code sees them, over stand-in natives
// registered under the binding texts (FakeWebNatives.h).

#include "Scripts/Engine/ZolvaWebRequestModule/Tests/FakeWebNatives.h"

#include "Platform/Kavrin/KavrinDictionary.h"
#include "Platform/Kavrin/KavrinText.h"
#include "Runtime/Math/Random.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"
#include "Scripts/Engine/ZolvaWebRequestModule/WWWForm.h"

#include <set>

using namespace scripttest;
using namespace webtest;

namespace WebRequestTests
{
// The default assembly for the lookups below. The asset bundle and WWW classes live in assemblies
// of their own, and their tests name those explicitly.
constexpr const char kModule[] = "ZolvaEngine.ZolvaWebRequestModule.dll";

kavrin::Class* Net(const char* name) { return WebClass("ZolvaEngine.Networking", name, kModule); }
// The list holds parameter names, not types. They tell overloads apart, such as the AddField with
// "e" and the one without, so renaming a script parameter means changing the lookups here too.
kavrin::Method* NetM(const char* klass, const char* name, std::initializer_list<const char*> params)
{
    return FindMember(Net(klass), name, params);
}
kavrin::Method* TranscoderM(const char* name, std::initializer_list<const char*> params)
{
    return FindMember(WebClass("ZolvaEngine", "WWWTranscoder", kModule), name, params);
}
kavrin::Method* FormM(const char* name, std::initializer_list<const char*> params)
{
    return FindMember(WebClass("ZolvaEngine", "WWWForm", kModule), name, params);
}
kavrin::Method* UtilsM(const char* name, std::initializer_list<const char*> params)
{
    return FindMember(WebClass("ZolvaEngineInternal", "WebRequestUtils", kModule), name, params);
}

// Allocation and construction are separate steps, as kavrin_object_new is followed by an explicit
// constructor call. The constructor creates the native record, so right after this call
// Backend().LastRequest() is the fake behind the returned object. Exceptions from the constructor
// pass through to the caller, which the malformed URL test relies on.
kavrin::Object* NewRequest(const std::string& url, const std::string& method)
{
    kavrin::Object* request = kavrin_object_new(Net("ZolvaWebRequest"));
    Invoke<void>(NetM("ZolvaWebRequest", ".ctor", {"url", "method"}), request, Str(url), Str(method));
    return request;
}

// Constructing a form draws 40 numbers from the global generator for its boundary, which matters
// to tests that compare the generator's state.
kavrin::Object* NewForm()
{
    kavrin::Object* form = kavrin_object_new(WebClass("ZolvaEngine", "WWWForm", kModule));
    Invoke<void>(FormM(".ctor", {}), form);
    return form;
}

// Only for fields that hold a reference, because the value is written into an object pointer. The
// field is looked up from the object's own class, and a null field comes back as nullptr.
kavrin::Object* Field(kavrin::Object* object, const char* name)
{
    kavrin::Object* value = nullptr;
    kavrin_field_get_value(object, kavrin_class_get_field_from_name(kavrin_object_get_class(object), name), &value);
    return value;
}

// Reads the native pointer from the first field. Fetch it before disposing the handler; the record
// itself belongs to Backend() and can still be read afterwards.
FakeHandler* HandlerOf(kavrin::Object* handler) { return *reinterpret_cast<FakeHandler**>(kavrin::ObjectData(handler)); }

class WebRequestScriptTest : public ::testing::Test
{
protected:
    // Each test therefore starts with no requests, handlers, hooks or log records, and
    // LastRequest() or handlers.back() can only mean something the test itself created.
    void SetUp() override { InstallFakeWebNatives(); }
};

TEST_F(WebRequestScriptTest, ClassesRegisterWithoutStartupErrors)
{
    // Checked first, since a class that failed to register would otherwise show up only as a
    // failing lookup further down.
    EXPECT_EQ(0, kavrin_startup_error_count());
    for (const char* name : {"ZolvaWebRequest", "ZolvaWebRequestAsyncOperation", "DownloadHandler", "DownloadHandlerBuffer", "UploadHandler",
                             "UploadHandlerRaw", "CertificateHandler"})
        EXPECT_NE(nullptr, Net(name)) << name;
    EXPECT_NE(nullptr, WebClass("ZolvaEngine.Networking", "DownloadHandlerAssetBundle", "ZolvaEngine.ZolvaWebRequestAssetBundleModule.dll"));
    EXPECT_NE(nullptr, WebClass("ZolvaEngine", "WWW", "ZolvaEngine.ZolvaWebRequestWWWModule.dll"));
}

// ---- transcoding ----

TEST_F(WebRequestScriptTest, PercentEncodingTable)
{
    struct Row
    {
        const char* method;
        std::string input;
        std::string expected;
    };
    // The encoders write lower-case digits while the decoder takes either case, so "%4a" and "%4A"
    // both give J. URLEncode turns a space into "+", which is why a real plus has to become "%2b".
    // A bad pair such as "%G1" is consumed whole and leaves a single "?".
    const Row rows[] = {
        {"URLEncode", "a b/\xC3\xA4", "a+b%2f%c3%a4"},        // space, slash, a two-byte letter
        {"URLEncode", std::string("\x01\x7F", 2), "%01%7f"},  // control bytes always escaped
        {"URLEncode", "k&v=1%+", "k%26v%3d1%25%2b"},          // the separators a form relies on
        {"URLEncode", "A-z_0.9~", "A-z_0.9~"},                // unreserved bytes stay
        {"DataEncode", "a b+c", "a%20b%2bc"},                 // a space in form data
        {"URLDecode", "a+b", "a b"},
        {"URLDecode", "%41%4a%4A", "AJJ"},
        {"URLDecode", "%G1", "?"},                            // a bad digit pair
        {"URLDecode", "x%4", "x%4"},                          // an escape in the last two positions stays
        {"URLDecode", "%4", "%4"},
        {"URLDecode", "%c3%a4", "\xC3\xA4"},                  // byte-wise
    };
    // The decoder's parameter is called "toEncode" too, so one lookup by parameter names serves
    // every row.
    for (const Row& row : rows)
        EXPECT_EQ(row.expected, Bytes(Invoke<kavrin::Array*>(TranscoderM(row.method, {"toEncode"}), nullptr, NewBytes(row.input))))
            << row.method << " " << row.input;

    // The general forms: upper-case digits on request, any space text, a multi-byte space marker.
    auto encode = TranscoderM("Encode", {"input", "escapeChar", "space", "forbidden", "uppercase"});
    // The slash is in the forbidden set and becomes "%2F" with upper-case digits, the space
    // becomes the given marker "_", and x is left alone.
    EXPECT_EQ("x%2F_", Bytes(Invoke<kavrin::Array*>(encode, nullptr, NewBytes("x/ "), uint8_t{'%'}, NewBytes("_"), NewBytes("/"), true)));
    auto decode = TranscoderM("Decode", {"input", "escapeChar", "space"});
    // The escape byte is "!" here, so "$41" is ordinary text and stays, while the two-byte marker
    // "##" shrinks to one space.
    EXPECT_EQ("a b$41", Bytes(Invoke<kavrin::Array*>(decode, nullptr, NewBytes("a##b$41"), uint8_t{'!'}, NewBytes("##"))));
    // An empty space marker matches nowhere (matching it would never advance).
    EXPECT_EQ("a b", Bytes(Invoke<kavrin::Array*>(decode, nullptr, NewBytes("a b"), uint8_t{'%'}, NewBytes(""))));

    auto hex2Byte = TranscoderM("Hex2Byte", {"b", "offset"});
    // The digits 1 and 2 combine as 1 * 16 + 2 = 0x12.
    EXPECT_EQ(0x12, Invoke<uint8_t>(hex2Byte, nullptr, NewBytes(std::string("\x01\x02", 2)), int32_t{0}));   // bytes below 16 count as themselves
    // Offset 1 skips the z; f and E then give 15 * 16 + 14 = 0xFE, so the case of the digits does
    // not matter.
    EXPECT_EQ(0xFE, Invoke<uint8_t>(hex2Byte, nullptr, NewBytes("zfE"), int32_t{1}));
    // One bad digit spoils the pair: the 1 is not kept, and the whole result is "?".
    EXPECT_EQ('?', Invoke<uint8_t>(hex2Byte, nullptr, NewBytes("1g"), int32_t{0}));
    auto subEquals = TranscoderM("ByteSubArrayEquals", {"array", "index", "comperand"});
    EXPECT_TRUE(Invoke<bool>(subEquals, nullptr, NewBytes("abc"), int32_t{1}, NewBytes("bc")));
    EXPECT_FALSE(Invoke<bool>(subEquals, nullptr, NewBytes("abc"), int32_t{2}, NewBytes("cd")));   // runs past the end

    // A null array surfaces as a null reference, not as an argument exception.
    EXPECT_EQ("System.NullReferenceException",
              RaisedBy([&] { Invoke<kavrin::Array*>(TranscoderM("URLEncode", {"toEncode"}), nullptr, static_cast<kavrin::Array*>(nullptr)); }).type);
}

// ---- forms ----

TEST_F(WebRequestScriptTest, FormDataGoldenBytesAndHeaders)
{
    auto addField = FormM("AddField", {"fieldName", "value"});
    auto addEncoded = FormM("AddField", {"fieldName", "value", "e"});
    auto data = FormM("get_data", {});

    kavrin::Object* empty = NewForm();
    // The expected "" means an array of length zero; a null array would read "<null>".
    EXPECT_EQ("", Bytes(Invoke<kavrin::Array*>(data, empty)));

    kavrin::Object* pair = NewForm();
    Invoke<void>(addField, pair, Str("a"), Str("1"));
    Invoke<void>(addField, pair, Str("b"), Str("2"));
    EXPECT_EQ("a=1&b=2", Bytes(Invoke<kavrin::Array*>(data, pair)));

    // Names always UTF-8, values in their own encoding, both escaped after encoding.
    kavrin::Object* mixed = NewForm();
    Invoke<void>(addField, mixed, Str("na me&\xC3\xA4"), Str("v=1 +\xC3\xA4"));
    // The same letter is the two bytes C3 A4 in UTF-8 but the single byte E4 in ISO-8859-1, so
    // this value ends as "%e4" where the field before it has "%c3%a4".
    Invoke<void>(addEncoded, mixed, Str("l"), Str("\xC3\xA4"), kavrin::text::GetEncoding(Str("iso-8859-1")));
    EXPECT_EQ("na%20me%26%c3%a4=v%3d1%20%2b%c3%a4&l=%e4", Bytes(Invoke<kavrin::Array*>(data, mixed)));

    // A null encoding raises after the name was listed.
    kavrin::Object* broken = NewForm();
    EXPECT_EQ("System.NullReferenceException",
              RaisedBy([&] { Invoke<void>(addEncoded, broken, Str("n"), Str("v"), static_cast<kavrin::Object*>(nullptr)); }).type);
    // Pins the order of work in AddField: the name is stored before the encoding is used, so the
    // failed call leaves one name behind. The cast reads the managed object through its native
    // layout.
    EXPECT_EQ(1, reinterpret_cast<ZolvaEngine::WWWForm*>(broken)->fieldNames->_size);

    auto* headers = Invoke<kavrin::Dictionary<kavrin::String*, kavrin::String*>*>(FormM("get_headers", {}), pair);
    // Has to stop the test on failure, because the next lines read slot 0 of the dictionary's
    // storage directly.
    ASSERT_EQ(1, headers->_count);
    EXPECT_EQ("Content-Type", Utf8((*headers->_keys)[0]));
    EXPECT_EQ("application/x-www-form-urlencoded", Utf8((*headers->_values)[0]));
    EXPECT_NE(static_cast<void*>(headers), static_cast<void*>(Invoke<kavrin::Object*>(FormM("get_headers", {}), pair))) << "a new dictionary each time";
}

TEST_F(WebRequestScriptTest, FormBoundariesDrawFromTheSharedGenerator)
{
    // The 62 draws map one to one onto digits and letters.
    std::set<char> seen;
    // 48 to 109 are 62 values, as many as 10 digits and 2 * 26 letters. Each result is
    // alphanumeric and the set ends with 62 members, so no character is missing or drawn twice.
    for (int r = 48; r < 110; ++r)
    {
        const char c = static_cast<char>(ZolvaEngine::FormBoundaryCharacter(r));
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << r;
        seen.insert(c);
    }
    EXPECT_EQ(62u, seen.size());

    // The global generator and the local copy start from the same seed, so the copy can replay
    // what the forms drew. Any other draw from the global one before the last comparison would
    // break the match.
    GetGlobalRandom().SetSeed(20261218);
    Rand expected(20261218);
    auto boundaryOf = [](kavrin::Object* form) { return Bytes(reinterpret_cast<kavrin::Array*>(Field(form, "boundary"))); };
    const std::string first = boundaryOf(NewForm());
    const std::string second = boundaryOf(NewForm());
    std::string own;
    // Replays the draws of the first form: 40 characters, each from the range 48 up to but not
    // including 110.
    for (int i = 0; i < 40; ++i)
        own += static_cast<char>(ZolvaEngine::FormBoundaryCharacter(RandomRangeInt(expected, 48, 110)));
    EXPECT_EQ(own, first);
    EXPECT_EQ(40u, second.size());
    EXPECT_NE(first, second);
    // Moves the copy past the 40 draws of the second form, one step for each character, without
    // working the characters out.
    for (int i = 0; i < 40; ++i)
        expected.Get();
    // Compares the state of the generators, so it catches a form that draws too many or too few
    // numbers even when its boundary looks right.
    EXPECT_TRUE(expected == GetGlobalRandom()) << "two forms consume 80 draws";
}

// ---- URL rules ----

TEST_F(WebRequestScriptTest, UrlNormalisationTable)
{
    struct Row
    {
        const char* url;
        const char* expected;
    };
    // In the fifth row scheme and host become lower case, the default port 80 goes, and
    // "/a/./b/../c" folds to "/a/c"; port 8080 in the third row is not the default and stays. A
    // raw space becomes "%20" in the second row, but stays raw in "a%2Fb c", where the caller
    // already used an escape. Of the inputs without a scheme, "localhost/y" is read as a host and
    // "relative/path" as a path under the base.
    const Row rows[] = {
        {"/path/x?q=1", "http://localhost/path/x?q=1"},              // a path resolves against the local base
        {"www.example.com/a b", "http://www.example.com/a%20b"},     // a host without scheme borrows the base's
        {"example.com:8080/x", "http://example.com:8080/x"},
        {"localhost/y", "http://localhost/y"},
        {"HTTP://Example.COM:80/a/./b/../c", "http://example.com/a/c"},
        {"http://example.com", "http://example.com/"},
        {"https://example.com:443/x#f", "https://example.com/x#f"},
        {"file:///var/a%20b/c", "file:///var/a b/c"},                // local file: decoded absolute path
        {"file:///var/plain", "file:///var/plain"},
        {"file://server/share/x%20y", "file://server/share/x%20y"},  // remote file: unchanged
        {"http://host/a%2Fb c", "http://host/a%2Fb c"},              // the caller's escapes stay
        {"relative/path", "http://localhost/relative/path"},
        {"./rel", "http://localhost/rel"},
        {"../up", "http://localhost/up"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        {"jar:file:///x/a.zip!/c", "jar:file:///x/a.zip!/c"},
        {"", ""},
    };
    for (const Row& row : rows)
    {
        // The managed object is not needed: the check reads the URL that arrived at the native
        // side, after the script side normalised it.
        NewRequest(row.url, "GET");
        EXPECT_EQ(row.expected, Backend().LastRequest()->url) << row.url;
    }
}

TEST_F(WebRequestScriptTest, MalformedUrlsRaiseFormatException)
{
    // A space in the host, a port above 65535, a space in the scheme and an IPv6 address without
    // its closing bracket.
    for (const char* url : {"http://exa mple.com/", "http://host:99999/", "ht tp://x", "http://[::1/"})
    {
        const Raised raised = RaisedBy([&] { NewRequest(url, "GET"); });
        EXPECT_EQ("System.FormatException", raised.type) << url;
        // Requires some message but leaves its wording open.
        EXPECT_NE("", raised.message) << url;
    }
}

TEST_F(WebRequestScriptTest, RedirectsResolveAgainstTheCurrentUrl)
{
    struct Row
    {
        const char* location;
        const char* expected;
    };
    const Row rows[] = {
        {"/z", "http://a.com/z"},
        {"z?q", "http://a.com/x/z?q"},
        {"../w", "http://a.com/w"},
        {"//c.com/p", "http://c.com/p"},
        {"https://B.com", "https://b.com/"},
        {"#top", "http://a.com/x/y#top"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.expected, Utf8(Invoke<kavrin::String*>(UtilsM("RedirectTo", {"baseUri", "redirectUri"}), nullptr, Str("http://a.com/x/y"),
                                                            Str(row.location))))
            << row.location;
    // The percent bytes are gathered and then read as UTF-8, so C3 and A4 become one letter; the
    // plus becomes a space.
    EXPECT_EQ("a b\xC3\xA4", Utf8(Invoke<kavrin::String*>(UtilsM("URLDecode", {"encoded"}), nullptr, Str("a+b%C3%a4"))));
}

// ---- the request ----

TEST_F(WebRequestScriptTest, MethodNamesMapToCodesOrAnUpperCaseCustomMethod)
{
    struct Row
    {
        const char* method;
        int32_t code;
        const char* custom;
    };
    // Codes 0 to 3 are GET, POST, PUT and HEAD in whatever case they are written, and they leave
    // no custom name. Other names get code 4 and are stored in upper case. The last row shows that
    // this goes beyond ASCII: the bytes C3 A9 become C3 89.
    const Row rows[] = {{"get", 0, ""}, {"Post", 1, ""}, {"pUt", 2, ""}, {"HEAD", 3, ""}, {"patch", 4, "PATCH"}, {"d\xC3\xA9lete", 4, "D\xC3\x89LETE"}};
    for (const Row& row : rows)
    {
        NewRequest("http://h/", row.method);
        EXPECT_EQ(row.code, Backend().LastRequest()->method) << row.method;
        EXPECT_EQ(row.custom, Backend().LastRequest()->customMethod) << row.method;
    }
    kavrin::Object* request = NewRequest("http://h/", "GET");
    const Raised empty = RaisedBy([&] { Invoke<void>(NetM("ZolvaWebRequest", "set_method", {"value"}), request, Str("")); });
    EXPECT_EQ("System.ArgumentException", empty.type);
    // The refused value did not reach the native side, so the code is still that of GET.
    EXPECT_EQ(0, Backend().LastRequest()->method);
}

TEST_F(WebRequestScriptTest, EverySetterRefusesAfterSendingBeforeAnyNativeCall)
{
    kavrin::Object* request = NewRequest("http://h/a", "GET");
    kavrin::Object* op = Invoke<kavrin::Object*>(NetM("ZolvaWebRequest", "SendWebRequest", {}), request);
    ASSERT_NE(nullptr, op);
    EXPECT_EQ(request, Invoke<kavrin::Object*>(NetM("ZolvaWebRequestAsyncOperation", "get_webRequest", {}), op));
    // Stays valid for the whole test, since the record is held by pointer and is destroyed only by
    // the next Reset().
    FakeRequest& fake = *Backend().LastRequest();

    // Constructed before the rows run, so an exception in the download row can come only from the
    // setter.
    kavrin::Object* buffer = kavrin_object_new(Net("DownloadHandlerBuffer"));
    Invoke<void>(NetM("DownloadHandlerBuffer", ".ctor", {}), buffer);
    struct Row
    {
        const char* what;
        std::function<void()> call;
    };
    // The upload row passes null, so it shows that even detaching a handler is refused once the
    // request is sent.
    const Row rows[] = {
        {"method", [&] { Invoke<void>(NetM("ZolvaWebRequest", "set_method", {"value"}), request, Str("POST")); }},
        {"custom method", [&] { Invoke<void>(NetM("ZolvaWebRequest", "set_method", {"value"}), request, Str("PATCH")); }},
        {"url", [&] { Invoke<void>(NetM("ZolvaWebRequest", "set_url", {"value"}), request, Str("http://other/")); }},
        {"chunked", [&] { Invoke<void>(NetM("ZolvaWebRequest", "set_chunkedTransfer", {"value"}), request, false); }},
        {"header", [&] { Invoke<void>(NetM("ZolvaWebRequest", "SetRequestHeader", {"name", "value"}), request, Str("X-A"), Str("1")); }},
        {"upload", [&] { Invoke<void>(NetM("ZolvaWebRequest", "set_uploadHandler", {"value"}), request, static_cast<kavrin::Object*>(nullptr)); }},
        {"download", [&] { Invoke<void>(NetM("ZolvaWebRequest", "set_downloadHandler", {"value"}), request, buffer); }},
    };
    std::set<std::string> messages;
    for (const Row& row : rows)
    {
        // get_isModifiable adds one to the counter. A setter that went on to its own native call
        // would make the difference 2.
        const int callsBefore = fake.nativeCalls;
        const Raised raised = RaisedBy(row.call);
        EXPECT_EQ("System.InvalidOperationException", raised.type) << row.what;
        EXPECT_EQ(1, fake.nativeCalls - callsBefore) << row.what << ": only the modifiable test reached the native";
        messages.insert(raised.message);
    }
    // Seven rows give six texts, because the first two both go through set_method.
    EXPECT_EQ(6u, messages.size()) << "one message per setter, the method setters share one";
    // The fake keeps its original values, which confirms that no setter took effect before it
    // raised.
    EXPECT_EQ("http://h/a", fake.url);
    EXPECT_TRUE(fake.chunked);
    EXPECT_TRUE(fake.headers.empty());
    // Sending again is refused with the same exception type as the setters.
    EXPECT_EQ("System.InvalidOperationException", RaisedBy([&] { Invoke<kavrin::Object*>(NetM("ZolvaWebRequest", "SendWebRequest", {}), request); }).type);
}

TEST_F(WebRequestScriptTest, HeaderChecksAndNativeRefusals)
{
    kavrin::Object* request = NewRequest("http://h/", "GET");
    auto setHeader = NetM("ZolvaWebRequest", "SetRequestHeader", {"name", "value"});
    struct Row
    {
        const char* name;
        const char* value;
        const char* type;
        const char* message;   // null: any message
    };
    const Row rows[] = {
        {"X-Empty", "", "", ""},
        {"X-Folded", "a\r\n b", "", ""},
        {"X-Split", "a\r\nInjected: 1", "System.InvalidOperationException", "Header value contains invalid characters"},
        {"X-Cr", "a\rb", "System.InvalidOperationException", "Header value contains invalid characters"},
        {"Bad Name", "v", "System.InvalidOperationException", "Header name contains invalid characters"},
        {"Na\r\nme", "v", "System.InvalidOperationException", "Header name contains invalid characters"},
        {"Content-Length", "5", "System.InvalidOperationException", "Cannot override system-specified headers"},
        {"", "v", "System.ArgumentException", nullptr},
        {nullptr, "v", "System.ArgumentException", nullptr},
        {"X-Null", nullptr, "System.ArgumentException", nullptr},
    };
    for (const Row& row : rows)
    {
        const Raised raised = RaisedBy([&] {
            // A null in the row has to arrive as a null string reference, so Str() is skipped for
            // it.
            Invoke<void>(setHeader, request, row.name ? Str(row.name) : nullptr, row.value ? Str(row.value) : nullptr);
        });
        EXPECT_EQ(row.type, raised.type) << (row.name ? row.name : "<null>");
        if (row.message)
        {
            EXPECT_EQ(row.message, raised.message) << (row.name ? row.name : "<null>");
        }
    }
    // Only the two accepted headers are stored, in the order they were set; none of the refused
    // rows left a trace.
    const std::vector<std::pair<std::string, std::string>> stored = {{"X-Empty", ""}, {"X-Folded", "a\r\n b"}};
    EXPECT_EQ(stored, Backend().LastRequest()->headers);
}

TEST_F(WebRequestScriptTest, ErrorTextOnlyForFinishedFailures)
{
    auto error = NetM("ZolvaWebRequest", "get_error", {});
    struct Row
    {
        int state;
        int32_t code;
        const char* expected;
    };
    // In states 1 to 3 the property is null, which Utf8 shows as "<null>". Code 10 is entry 10 - 2
    // = 8 of the error table and code 7 is entry 5.
    const Row rows[] = {{1, 0, "<null>"}, {2, 0, "<null>"}, {3, 0, "<null>"}, {5, 10, "Generic/unknown HTTP error"}, {4, 7, "Cannot resolve destination host"}};
    for (const Row& row : rows)
    {
        kavrin::Object* request = NewRequest("http://h/", "GET");
        // Written straight into the record, because Complete() cannot produce the network error
        // state 4.
        Backend().LastRequest()->state = row.state;
        Backend().LastRequest()->error = row.code;
        EXPECT_EQ(row.expected, Utf8(Invoke<kavrin::String*>(error, request))) << row.state;
    }
}

TEST_F(WebRequestScriptTest, DisposalFollowsTheHandlerFlags)
{
    auto dispose = NetM("ZolvaWebRequest", "Dispose", {});
    // Passing true makes Dispose release the download handler; false keeps it.
    auto setKeepDownload = NetM("ZolvaWebRequest", "set_disposeDownloadHandlerOnDispose", {"value"});
    for (bool disposeDownload : {true, false})
    {
        // Post serves here because it attaches both handlers, even with a null form.
        kavrin::Object* request = Invoke<kavrin::Object*>(NetM("ZolvaWebRequest", "Post", {"uri", "formData"}), nullptr, Str("http://h/"),
                                                          static_cast<kavrin::Object*>(nullptr));
        FakeRequest& fake = *Backend().LastRequest();
        EXPECT_TRUE(Invoke<bool>(NetM("ZolvaWebRequest", "get_disposeDownloadHandlerOnDispose", {}), request)) << "true after construction";
        Invoke<void>(setKeepDownload, request, disposeDownload);
        kavrin::Object* download = Field(request, "m_DownloadHandler");
        kavrin::Object* upload = Field(request, "m_UploadHandler");
        // Both records are fetched before disposal, and their counters are read after it.
        FakeHandler* downloadFake = HandlerOf(download);
        FakeHandler* uploadFake = HandlerOf(upload);
        // A known body, so that the check at the end of the round can show that a kept handler
        // still reaches its data.
        downloadFake->data = "kept";

        Invoke<void>(dispose, request);
        // The second call must find nothing left to do, or the counters below would read 2.
        Invoke<void>(dispose, request);
        EXPECT_EQ(1, fake.aborts);
        EXPECT_EQ(1, fake.releases) << "disposing twice releases once";
        // The flag for the upload handler is not touched, so that handler is released in both
        // rounds.
        EXPECT_EQ(1, uploadFake->releases);
        EXPECT_EQ(disposeDownload ? 1 : 0, downloadFake->releases);
        EXPECT_EQ(download, Field(request, "m_DownloadHandler")) << "the fields keep their references";
        if (!disposeDownload)
        {
            EXPECT_EQ("kept", Bytes(Invoke<kavrin::Array*>(NetM("DownloadHandler", "get_data", {}), download))) << "still usable";
        }
    }

    // The finalizer disposes handlers and destroys the native request too.
    kavrin::Object* request = NewRequest("http://h/", "GET");
    FakeRequest& fake = *Backend().LastRequest();
    // Called directly, so the test does not depend on when a garbage collection would run it.
    Invoke<void>(NetM("ZolvaWebRequest", "Finalize", {}), request);
    EXPECT_EQ(1, fake.releases);
    EXPECT_EQ(1, fake.aborts);
    // A pointer of 0 is what Self() refuses, so a later native call raises an exception instead of
    // using a released request.
    EXPECT_EQ(0, *reinterpret_cast<intptr_t*>(kavrin::ObjectData(request))) << "m_Ptr cleared";
}

TEST_F(WebRequestScriptTest, GetAndPostAttachTheirHandlers)
{
    kavrin::Object* get = Invoke<kavrin::Object*>(NetM("ZolvaWebRequest", "Get", {"uri"}), nullptr, Str("http://h/g"));
    FakeRequest& getFake = *Backend().LastRequest();
    EXPECT_EQ(0, getFake.method);
    ASSERT_NE(nullptr, getFake.download);
    EXPECT_EQ(FakeHandler::Buffer, getFake.download->kind);
    EXPECT_EQ(nullptr, getFake.upload);
    // Checks the script side as well: neither the native record nor the managed field has an
    // upload handler.
    EXPECT_EQ(nullptr, Field(get, "m_UploadHandler"));

    kavrin::Object* form = NewForm();
    Invoke<kavrin::Object*>(NetM("ZolvaWebRequest", "Post", {"uri", "formData"}), nullptr, Str("http://h/p"), form);
    FakeRequest& emptyPost = *Backend().LastRequest();
    EXPECT_EQ(1, emptyPost.method);
    ASSERT_NE(nullptr, emptyPost.upload);
    // The raw upload handler refuses an array of length zero, as HandlerConstructionAndDisposal
    // shows, so Post cannot simply hand on the empty data. The content type header is sent all the
    // same.
    EXPECT_FALSE(emptyPost.upload->hasData) << "an empty form posts no data";
    const std::vector<std::pair<std::string, std::string>> formHeader = {{"Content-Type", "application/x-www-form-urlencoded"}};
    EXPECT_EQ(formHeader, emptyPost.headers);

    // The same form object is used again, now with a field. The space comes out as "%20", the form
    // data rule, and not as the "+" of URLEncode.
    Invoke<void>(FormM("AddField", {"fieldName", "value"}), form, Str("k"), Str("v w"));
    Invoke<kavrin::Object*>(NetM("ZolvaWebRequest", "Post", {"uri", "formData"}), nullptr, Str("http://h/p"), form);
    EXPECT_EQ("k=v%20w", Backend().LastRequest()->upload->data);

    // Unlike an empty form, a null form sets no content type, but an upload handler without data
    // is still attached.
    Invoke<kavrin::Object*>(NetM("ZolvaWebRequest", "Post", {"uri", "formData"}), nullptr, Str("http://h/p"), static_cast<kavrin::Object*>(nullptr));
    EXPECT_TRUE(Backend().LastRequest()->headers.empty());
    EXPECT_FALSE(Backend().LastRequest()->upload->hasData);
}

TEST_F(WebRequestScriptTest, EscapeUrlAlwaysEscapesUtf8)
{
    auto escape = NetM("ZolvaWebRequest", "EscapeURL", {"s", "e"});
    kavrin::Object* ascii = reinterpret_cast<kavrin::Object*>(kavrin::text::Ascii());
    // The ASCII encoding that is passed in has no effect on the letter: it comes out as its UTF-8
    // bytes "%c3%bc", where ASCII could not represent it.
    EXPECT_EQ("a+b%26%c3%bc", Utf8(Invoke<kavrin::String*>(escape, nullptr, Str("a b&\xC3\xBC"), ascii)));
    EXPECT_EQ("<null>", Utf8(Invoke<kavrin::String*>(escape, nullptr, static_cast<kavrin::String*>(nullptr), ascii)));
    // The order of the checks shows here: an empty string is returned before the encoding is
    // looked at, while a non-empty one with a null encoding gives null.
    EXPECT_EQ("", Utf8(Invoke<kavrin::String*>(escape, nullptr, Str(""), static_cast<kavrin::Object*>(nullptr))));
    EXPECT_EQ("<null>", Utf8(Invoke<kavrin::String*>(escape, nullptr, Str("x"), static_cast<kavrin::Object*>(nullptr))));
}

// ---- handlers ----

TEST_F(WebRequestScriptTest, TextDecodesByTheResponseCharset)
{
    struct Row
    {
        const char* contentType;
        // A std::string with an explicit length, because the UTF-16 bodies contain zero bytes that
        // would end a C string.
        std::string body;
        const char* expected;
    };
    // The parameter name matches in any case, quotes and blanks around the value are dropped, and
    // a following ";" ends it. Without a charset the text is read as UTF-8. Plain "utf-16" means
    // little-endian: 41 00 E4 00 gives A and U+00E4. The ASCII row replaces the byte E4 by "?".
    const Row rows[] = {
        {"text/plain; charset=\"iso-8859-1\"", "\xE4", "\xC3\xA4"},
        {"text/plain; CHARSET = ' Latin1 ' ", "\xE4", "\xC3\xA4"},
        {"text/plain; charset=utf-8; format=flowed", "\xC3\xA4", "\xC3\xA4"},
        {"text/plain", "\xC3\xA4", "\xC3\xA4"},
        {"", "\xC3\xA4", "\xC3\xA4"},
        {"text/plain; charset=us-ascii", "a\xE4", "a?"},
        {"text/plain; charset=utf-16", std::string("A\0\xE4\0", 4), "A\xC3\xA4"},
        {"text/plain; charset=UTF-16BE", std::string("\0A", 2), "A"},
    };
    auto text = NetM("DownloadHandler", "get_text", {});
    for (const Row& row : rows)
    {
        kavrin::Object* request = Invoke<kavrin::Object*>(NetM("ZolvaWebRequest", "Get", {"uri"}), nullptr, Str("http://h/"));
        // Needs the handler that Get has just attached, since Complete() writes the body and
        // content type into it.
        Complete(*Backend().LastRequest(), 200, row.body, row.contentType);
        EXPECT_EQ(row.expected, Utf8(Invoke<kavrin::String*>(text, Field(request, "m_DownloadHandler")))) << row.contentType;
    }
    // Must come before the unsupported charset below, which does write to the log; the rows above
    // must stay silent.
    EXPECT_TRUE(LogRecords().empty());

    kavrin::Object* request = Invoke<kavrin::Object*>(NetM("ZolvaWebRequest", "Get", {"uri"}), nullptr, Str("http://h/"));
    Complete(*Backend().LastRequest(), 200, "\xC3\xA4", "text/html; charset=klingon");
    // An unknown charset does not raise: the text is still decoded as UTF-8, and a single log
    // record reports it.
    EXPECT_EQ("\xC3\xA4", Utf8(Invoke<kavrin::String*>(text, Field(request, "m_DownloadHandler"))));
    ASSERT_EQ(1u, LogRecords().size());
    EXPECT_EQ(2, LogRecords()[0].type);
    EXPECT_EQ("Unsupported encoding 'klingon' in the response's content type: 'klingon' is not a supported encoding name. The text is decoded as UTF-8.",
              LogRecords()[0].text);
}

TEST_F(WebRequestScriptTest, HandlerConstructionAndDisposal)
{
    kavrin::Object* buffer = kavrin_object_new(Net("DownloadHandlerBuffer"));
    Invoke<void>(NetM("DownloadHandlerBuffer", ".ctor", {}), buffer);
    kavrin::String* text = Invoke<kavrin::String*>(NetM("DownloadHandler", "get_text", {}), buffer);
    ASSERT_NE(nullptr, text) << "nothing received: the empty string";
    EXPECT_EQ("", Utf8(text));
    EXPECT_EQ("", Bytes(Invoke<kavrin::Array*>(NetM("DownloadHandler", "get_data", {}), buffer)));
    Invoke<void>(NetM("DownloadHandler", "Dispose", {}), buffer);
    Invoke<void>(NetM("DownloadHandler", "Dispose", {}), buffer);
    // The buffer is the only handler created so far, so back() refers to it. Two calls to Dispose
    // give one release.
    EXPECT_EQ(1, Backend().handlers.back()->releases);

    auto rawCtor = NetM("UploadHandlerRaw", ".ctor", {"data"});
    kavrin::Object* none = kavrin_object_new(Net("UploadHandlerRaw"));
    // Null data is accepted and means "no data", in contrast to the empty array further down.
    Invoke<void>(rawCtor, none, static_cast<kavrin::Array*>(nullptr));
    EXPECT_FALSE(Backend().handlers.back()->hasData);
    Invoke<void>(NetM("UploadHandler", "set_contentType", {"value"}), none, Str("text/x"));
    EXPECT_EQ("text/x", Backend().handlers.back()->contentType) << "through the raw handler's override";
    // The count is taken before the failing constructor, to show that it raised without creating a
    // native record.
    const size_t before = Backend().handlers.size();
    kavrin::Object* empty = kavrin_object_new(Net("UploadHandlerRaw"));
    EXPECT_EQ("System.ArgumentException", RaisedBy([&] { Invoke<void>(rawCtor, empty, NewBytes("")); }).type);
    EXPECT_EQ(before, Backend().handlers.size()) << "refused before the native was asked";

    // Only allocated, since the call below needs no native handler. The base class answers false,
    // so a certificate is accepted only if a subclass says so.
    kavrin::Object* certificate = kavrin_object_new(Net("CertificateHandler"));
    EXPECT_FALSE(Invoke<bool>(NetM("CertificateHandler", "ValidateCertificateNative", {"certificateData"}), certificate, NewBytes("cert")));
}

TEST_F(WebRequestScriptTest, AssetBundleHandlerAndRequest)
{
    constexpr const char kBundleModule[] = "ZolvaEngine.ZolvaWebRequestAssetBundleModule.dll";
    kavrin::Class* cached = WebClass("ZolvaEngine", "CachedAssetBundle", "ZolvaEngine.AssetBundleModule.dll");
    // Mirrors the field order of the script's value type, a string reference followed by the hash,
    // because the struct is passed to the method by value.
    struct CachedValue
    {
        kavrin::String* name;
        ZolvaEngine::Hash128 hash;
    } value{Str("models"), {1, 2, 3, 4}};
    // Stops the test if the script type changes size; calling with a struct of another size would
    // hand over the wrong bytes.
    ASSERT_EQ(static_cast<int32_t>(sizeof(CachedValue)), kavrin_class_value_size(cached));
    kavrin::Method* getAssetBundle =
        FindMember(WebClass("ZolvaEngine.Networking", "ZolvaWebRequestAssetBundle", kBundleModule), "GetAssetBundle", {"uri", "cachedAssetBundle", "crc"});
    // The braces fix the last argument as uint32_t, so its type matches the crc parameter.
    kavrin::Object* request = Invoke<kavrin::Object*>(getAssetBundle, nullptr, Str("file:///data/models.bundle"), value, uint32_t{77});
    FakeRequest& fake = *Backend().LastRequest();
    EXPECT_EQ(0, fake.method);
    EXPECT_EQ("file:///data/models.bundle", fake.url);
    ASSERT_NE(nullptr, fake.download);
    EXPECT_EQ(FakeHandler::Bundle, fake.download->kind);
    EXPECT_EQ("models", fake.download->name);
    // u2 is the third of the values {1, 2, 3, 4}; finding 3 there shows that the hash crossed with
    // its order intact.
    EXPECT_EQ(3u, fake.download->hash.u2);
    EXPECT_EQ(77u, fake.download->crc);

    kavrin::Object* handler = Field(request, "m_DownloadHandler");
    // A bundle handler offers neither bytes nor text. The getters are looked up on the base class,
    // so the refusal has to come through the handler's overrides.
    for (const char* member : {"get_data", "get_text"})
        EXPECT_EQ("System.NotSupportedException", RaisedBy([&] { Invoke<kavrin::Object*>(NetM("DownloadHandler", member, {}), handler); }).type)
            << member;
}
}

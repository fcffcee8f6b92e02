// The app's usage analytics in their own process: the tracker's hits against a loopback server
// in this process, the offline cache's loop on a fake clock, the cache file's bounds and bad
// contents, the Analytics component and the event API over the real preference store.

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/HTTP/Tests/LoopbackServer.h"
#include "Platform/Kavrin/KavrinCorlib.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Testing/CollectScriptObjectsAtExit.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/App/Services/Analytics.h"
#include "Scripts/App/Services/AnalyticsEvents.h"
#include "Scripts/App/Services/AnalyticsTracker.h"
#include "Scripts/Engine/CoreModule/Application.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/PlayerPrefs.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include "Platform/Kavrin/Kavrin.h"

// Runs the analytics tracker, the Analytics component and the event API in one process and judges
// them by three results: the hits a local server received, the text of the cache file and the
// stored preferences. The base fixture gives each test its own folder and swaps reachability,
// clocks and device facts for statics that the test changes. Tests drive the tracker's coroutines
// by hand through RunFor, so loop time moves only there and waits of many seconds pass quickly.
// Statics, preferences and config text have to be set before the tracker or component that reads
// them starts. The derived fixture adds a live component and reads the cache back as short event
// strings.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    // Scripting is started by the fixture instead, once, in SetUpTestSuite.
    options.runStaticInit = false;
    return options;
}

namespace AnalyticsTests
{
namespace fs = std::filesystem;
using scripttest::Utf8;

const char kAssembly[] = "AnalyticsTests.dll";

// Passes the length along, so the bytes need no terminator and a text of 9000 characters or with
// odd bytes arrives whole.
kavrin::String* Text(const std::string& text) { return kavrin_string_new_len(text.data(), text.size()); }

// ---- the fake device: reachability, clocks, model ----

std::atomic<int32_t> s_Reachability{0};
// Atomic because two threads use it: the test thread moves it on in RunFor while the server's
// thread stamps arriving hits with it.
std::atomic<double> s_LoopSeconds{0};
constexpr int64_t kStartMillis = 1790000000000LL;   // 2026-09-21
std::atomic<int64_t> s_MillisOffset{0};
std::string s_Model = "iPhone10,1";
std::string s_DataFolder;
std::string s_Os = "iOS 12.1.4";
int32_t s_Random = 12345;

// Derives the wall clock from the loop clock, so both move together: after 2.5 loop seconds it
// returns kStartMillis + 2500. Without RunFor the time stands still, which lets tests predict the
// stamps in the cache file exactly.
int64_t FakeNow() { return kStartMillis + s_MillisOffset.load() + static_cast<int64_t>(s_LoopSeconds.load() * 1000.0); }

// The lambdas read the statics at each call, so a test can change s_Reachability or s_Random later
// without installing the environment again.
App::AnalyticsEnvironment FakeEnvironment()
{
    App::AnalyticsEnvironment e = {};
    e.internetReachability = [] { return s_Reachability.load(); };
    e.nowMillis = &FakeNow;
    e.loopSeconds = [] { return s_LoopSeconds.load(); };
    e.deviceModel = [] { return s_Model; };
    e.operatingSystem = [] { return s_Os; };
    e.systemLanguage = [] { return int32_t(10); };
    // Ignores the asked range and returns the chosen number, so a test can feed the extremes to
    // the code that makes the cache buster.
    e.randomRange = [](int32_t, int32_t) { return s_Random; };
    return e;
}

// ---- the loopback collection service ----

struct ReceivedHit
{
    // The request line and the headers; the body is kept apart because it holds the hit's
    // parameters.
    std::string head;
    std::string body;
    double at;   // the loop clock when it arrived
};

// The answers the collector can give. The tracker accepts Gif; OtherImage makes it pause ten
// seconds, and Error, Malformed, Oversized and Reset make it pause twenty, as the test of the
// pauses checks.
enum class Reply
{
    Gif,
    Error,
    OtherImage,
    Malformed,
    Oversized,
    Reset,
};

// A small collection service on the loopback interface. It records a hit before it answers, so
// once the tracker counts no request in flight the answered hits can be read through Hits.
class Collector
{
public:
    Collector()
        : m_Server([this](loopback::ServerConnection& c) { Serve(c); })
    {
    }
    // The port comes from the running server, so collectors in parallel test processes do not need
    // a fixed one. The address is plain http, which the component refuses as an endpoint; tests
    // therefore hand it to the tracker directly.
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(m_Server.Port()) + "/collect"; }
    // May be called while the server is running; the new answer holds from the next request that
    // reaches the switch in Serve.
    void SetReply(Reply reply) { m_Reply = reply; }
    // Returns a copy made under the lock, so the caller can loop over it while further hits
    // arrive.
    std::vector<ReceivedHit> Hits()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_Hits;
    }

private:
    // Handles one connection: reads the head, then exactly the announced body, records both with
    // the loop time, then answers as m_Reply says at that moment.
    void Serve(loopback::ServerConnection& c)
    {
        const std::string head = c.ReadHead();
        size_t length = 0;
        const size_t at = head.find("Content-Length: ");
        // The header name with its colon and space is 16 characters long, and stoul stops at the
        // line end after the digits. Without the header the length stays 0 and the body is
        // recorded as empty.
        if (at != std::string::npos)
            length = std::stoul(head.substr(at + 16));
        const std::string body = c.ReadBytes(length);
        {
            // The lock is held for the record alone and released before the answer is written, so
            // a test reading Hits does not wait for the network.
            std::lock_guard<std::mutex> guard(m_Lock);
            m_Hits.push_back({head, body, s_LoopSeconds.load()});
        }
        switch (m_Reply.load())
        {
            // The length of 6 is exactly the GIF signature. Closing after each answer gives each
            // hit a connection of its own.
            case Reply::Gif: c.Write("HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nGIF89a"); break;
            case Reply::Error: c.Write("HTTP/1.1 500 Server Error\r\nContent-Length: 4\r\nConnection: close\r\n\r\nfail"); break;
            case Reply::OtherImage: c.Write("HTTP/1.1 200 OK\r\nContent-Length: 8\r\nConnection: close\r\n\r\n\x89PNG\r\n\x1a\n"); break;
            case Reply::Malformed: c.Write("HTTX/9 two hundred\r\n\r\n"); break;
            case Reply::Oversized:
                // Starts with the accepted signature and fills up with 69994 more bytes, so the
                // size of the answer, and not its content, is what gets it refused.
                c.Write("HTTP/1.1 200 OK\r\nContent-Length: 70000\r\nConnection: close\r\n\r\nGIF89a" + std::string(70000 - 6, 'x'));
                break;
            case Reply::Reset: break;   // closes without a word
        }
    }

    // Guards m_Hits, which the server's thread fills and the test thread copies; m_Reply is atomic
    // and needs no lock.
    std::mutex m_Lock;
    std::vector<ReceivedHit> m_Hits;
    std::atomic<Reply> m_Reply{Reply::Gif};
    // Has to stay the last member. Members are built in order and destroyed in reverse, so the
    // server starts after the lock, list and reply that Serve uses exist, and goes before they do.
    loopback::Server m_Server;
};

// Reads the bytes unchanged. A file that does not exist gives an empty text, so a missing cache
// shows up as no lines instead of an error.
std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Replaces the whole content and creates the file if needed, but not its folder. Tests use it to
// put hand-made cache contents under the tracker.
void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A newline at the end adds no empty line: "a\nb\n" gives two lines. A last line without its
// newline still counts as one.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The value of parameter `name` ("&name=" or the first) in a hit text; "(absent)" without it.
std::string Param(const std::string& hit, const std::string& name)
{
    // The ampersand keeps a short name from matching the end of a longer one: a search for "p="
    // alone would also hit "prop=".
    const std::string amp = "&" + name + "=";
    // rfind from position 0 tests the start of the text and nothing else. In a raw cache line the
    // first parameter follows a tab and is not found this way; the tests ask such lines for later
    // parameters.
    size_t at = hit.rfind(name + "=", 0) == 0 ? 0 : hit.find(amp);
    if (at == std::string::npos)
        return "(absent)";
    // Takes the text between the equals sign and the next ampersand or the end. In "p=1&act=two"
    // the match for act is at 3, the value starts at 8 and runs to the end. The value stays
    // percent-encoded, so expectations are written encoded too.
    at = hit.find('=', at) + 1;
    const size_t end = hit.find('&', at);
    return hit.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The parameter names of a hit text, in order.
std::vector<std::string> Names(const std::string& hit)
{
    std::vector<std::string> names;
    size_t start = 0;
    // The comparison includes the size itself, so an empty text gives one empty name and an
    // ampersand at the end gives an empty last one; stray separators thus fail a comparison of the
    // order. After the last piece, start is size + 1 and the loop ends.
    while (start <= hit.size())
    {
        size_t end = hit.find('&', start);
        if (end == std::string::npos)
            end = hit.size();
        const std::string piece = hit.substr(start, end - start);
        // A piece without an equals sign is kept whole, since substr then runs to the end.
        names.push_back(piece.substr(0, piece.find('=')));
        start = end + 1;
    }
    return names;
}

// Keeps the order of logging, for tests that compare the whole list and for readable failure
// texts.
std::vector<std::string> Messages(const LogCapture& log)
{
    std::vector<std::string> messages;
    for (const CapturedLogEntry& entry : log.Entries())
        messages.push_back(entry.message);
    return messages;
}

// The fixture for the tracker, cache and component tests. It owns the sandbox folder and the game
// objects made through Make, and puts the static state back before and after each test.
class AnalyticsRun : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // gtest calls this for each suite, the derived fixture's included, while scripting is to
        // start once per process. The flag is set before the start, so a failed start is not tried
        // again by the next suite.
        static bool started = false;
        if (started)
            return;
        started = true;
        StartScriptingWithObjectLayerForTests(kAssembly, 0, {.tagManager = true});
        ASSERT_EQ(0, kavrin_startup_error_count());
    }

    void SetUp() override
    {
        // The process id and the test's name make the folder its own, so tests running in several
        // processes do not share preferences or a cache file.
        m_Folder = fs::temp_directory_path() /
                   ("analytics-" + std::to_string(::getpid()) + "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run with the same process id may have left; an old cache file or
        // preference would change the counts.
        fs::remove_all(m_Folder);
        fs::create_directories(m_Folder / "Library");
        fs::create_directories(m_Folder / "Documents");
        ASSERT_TRUE(PlayerPrefs::OpenStore(core::string((m_Folder / "Library").c_str())));
        // The player's file rules: only the sandbox folders, as the scripting start-up sets them.
        bcl::SetFileSandbox({(m_Folder / "Documents").string(), (m_Folder / "Library").string()});
        // The statics outlive a test, so each starts from the same state: offline, loop clock at
        // zero, a known device. Tests that need a connection set the reachability themselves.
        s_Reachability = 0;
        s_LoopSeconds = 0;
        s_MillisOffset = 0;
        s_Model = "iPhone10,1";
        s_Os = "iOS 12.1.4";
        s_Random = 12345;
        // The resets come first and the fakes are installed after them, the order ResetAnalytics
        // keeps as well. Tests that reset the tracker on their own also install the environment
        // again.
        App::AnalyticsTracker_ResetForTests();
        App::Analytics_ResetForTests();
        App::AnalyticsEvents_ResetForTests();
        App::AnalyticsTracker_SetEnvironment(FakeEnvironment());
        App::AnalyticsTracker_SetHitLog(false);
        // The device's data path lambda returns this static, so it has to point at the new folder
        // before a component wakes and places its cache file there.
        s_DataFolder = (m_Folder / "Documents").string();
        App::Analytics_SetDevice(FakeDevice());
    }

    // The device facts the component asks for. The test of the first-launch statistics expects
    // these exact texts as labels.
    static App::AnalyticsDevice FakeDevice()
    {
        App::AnalyticsDevice device = {};
        device.graphicsDeviceName = [] { return std::string("llvmpipe"); };
        device.graphicsDeviceVersion = [] { return std::string("OpenGL ES 3.2"); };
        device.processorType = [] { return std::string("x86_64"); };
        device.deviceTypeName = [] { return std::string("Handheld"); };
        device.systemLanguageName = [] { return std::string("English"); };
        device.persistentDataPath = [] { return s_DataFolder; };
        device.currentLanguage = [] { return std::string("en"); };
        device.unixTime = [] { return int64_t(FakeNow() / 1000); };
        return device;
    }

    void TearDown() override
    {
        // A PPtr gives null once its object is gone, so objects the test has already destroyed are
        // skipped here instead of being destroyed twice.
        for (PPtr<GameObject> gameObject : m_Created)
            if (GameObject* alive = gameObject)
                DestroyObjectHighLevel(alive);
        m_Created.clear();
        // Answers still on their way finish before the server goes.
        for (int i = 0; i < 2000 && App::AnalyticsTracker_RequestsInFlightForTests() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        App::AnalyticsTracker_ResetForTests();
        App::Analytics_ResetForTests();
        App::AnalyticsEvents_ResetForTests();
        {
            // The preference store moves off the test's folder before the folder is deleted; the
            // capture takes up whatever is logged meanwhile.
            LogCapture quiet;
            PlayerPrefs::OpenStore(core::string());
        }
        bcl::SetFileSandbox({});
        std::error_code ignored;
        // The form with an error code does not throw, so leftovers that cannot be deleted do not
        // fail a test that passed.
        fs::remove_all(m_Folder, ignored);
    }

    // The component and the tracker as at start, with the fake device.
    void ResetAnalytics()
    {
        App::Analytics_ResetForTests();
        App::AnalyticsTracker_ResetForTests();
        App::AnalyticsTracker_SetEnvironment(FakeEnvironment());
        App::AnalyticsTracker_SetHitLog(false);
        App::Analytics_SetDevice(FakeDevice());
    }

    // A fresh tracker: client "client-1234", app "HumanBiology" 2.0, the cache when asked.
    App::AnalyticsTracker* Tracker(bool cache, const std::string& address = std::string())
    {
        // The addresses are set before Initialize, so the tracker already has its endpoint when it
        // starts. Without an address argument there is no endpoint, and hits can only wait in the
        // cache.
        App::AnalyticsTracker_SetCollectionAddresses(Text(address), Text(""));
        App::AnalyticsTracker* tracker = App::AnalyticsTracker_get_Instance();
        // An empty cache path turns the offline cache off; this is how the cache argument takes
        // effect.
        App::AnalyticsTracker_Initialize(tracker, nullptr, Text("ZA-1"), Text("client-1234"), Text("HumanBiology"), Text("2.0"), false,
                                         Text(cache ? CachePath().string() : std::string()));
        return tracker;
    }

    // Lies in Documents, one of the two folders the file sandbox set in SetUp allows.
    fs::path CachePath() const { return m_Folder / "Documents/cache.txt"; }

    // Runs the tracker's coroutines for `seconds` of the loop clock in steps of 50 ms; the clock
    // stands still while a request is on its way.
    void RunFor(double seconds)
    {
        const double end = s_LoopSeconds.load() + seconds;
        while (s_LoopSeconds.load() < end)
        {
            // Each round first lets the coroutines act at the present loop time and then moves the
            // clock. RunFor(1) makes about twenty such rounds.
            App::AnalyticsTracker_StepRoutinesForTests();
            if (App::AnalyticsTracker_RequestsInFlightForTests() > 0)
            {
                // Sleeps in real time and leaves the loop clock alone, so a slow machine does not
                // stretch the measured gaps between hits. Each request therefore has to end, with
                // an answer or an error, before loop time goes on.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            s_LoopSeconds = s_LoopSeconds.load() + 0.05;
        }
        // One more step after the clock has reached the end, so a wait that is over at exactly
        // that time still resumes within this call.
        App::AnalyticsTracker_StepRoutinesForTests();
    }

    // Waits (in real time) for the hits a send without the cache put on their way.
    static void WaitForRequests()
    {
        // Gives up after about five seconds, so a request that hangs leads to a failed count of
        // hits and not to a test that hangs.
        for (int i = 0; i < 5000 && App::AnalyticsTracker_RequestsInFlightForTests() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    static bool HasKey(const char* key) { return ZolvaEngine::PlayerPrefs_HasKey(Text(key)); }
    // The default of -999 stands for an absent key, which a stored 0 could not be told apart from
    // otherwise.
    static int GetInt(const char* key) { return ZolvaEngine::PlayerPrefs_GetIntDefault(Text(key), -999); }

    // Remembers the object so TearDown destroys it even if an assertion ends the test early. A
    // test that destroys it first also clears m_Created.
    GameObject& Make(const char* name)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
        m_Created.push_back(PPtr<GameObject>(gameObject));
        return *gameObject;
    }

    // Creates a script component of the given class and returns its instance after it has been
    // woken. Config text, preferences and fakes therefore have to be in place before the call;
    // fields that must be set before waking need the steps done by hand, as in the first-launch
    // test.
    template <class T>
    T* Add(GameObject& gameObject, kavrin::Class* klass)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        // The class has to be set before GetInstance, which returns the script object of that
        // class.
        behaviour->SetScriptFromClass(klass);
        T* script = reinterpret_cast<T*>(behaviour->GetInstance());
        gameObject.AddComponentInternal(behaviour);   // wakes it
        return script;
    }

    fs::path m_Folder;
    std::vector<PPtr<GameObject>> m_Created;
};

// ---- the tracker against the loopback server ----

TEST_F(AnalyticsRun, AScreenViewCarriesItsFieldsInOrderAndANonNegativeCacheBuster)
{
    Collector collector;
    App::AnalyticsTracker* tracker = Tracker(false, collector.Address());
    s_Reachability = 2;
    App::AnalyticsTracker_SetCommonText4(tracker, Text("store"));
    App::AnalyticsTracker_SetCommonFlag(tracker, true);
    // Includes both ends of the range, 0 and 2147483647, since the cache buster has to stay within
    // it whatever the random source gives.
    for (int32_t random : {0, 2147483647, 0x2A5C3E71, 1})
    {
        s_Random = random;
        App::AnalyticsTracker_SendScreenViewHit(tracker, Text("Start Screen"));
        // Waiting in each round keeps one random value to one hit, because s_Random is shared and
        // the next round overwrites it.
        WaitForRequests();
    }
    WaitForRequests();
    const std::vector<ReceivedHit> hits = collector.Hits();
    ASSERT_EQ(4u, hits.size());
    EXPECT_EQ(0u, hits[0].head.find("POST /collect HTTP/1.1")) << hits[0].head;
    const std::vector<std::string> order = {"p", "prop", "client", "kind", "screen", "app", "ver", "installer", "lang", "anon", "nocache"};
    for (const ReceivedHit& hit : hits)
    {
        // Compares the complete list of names, so an extra, missing or moved parameter fails, not
        // just a wrong value.
        EXPECT_EQ(order, Names(hit.body)) << hit.body;
        EXPECT_EQ("screenview", Param(hit.body, "kind"));
        EXPECT_EQ("Start%20Screen", Param(hit.body, "screen"));
        EXPECT_EQ("client-1234", Param(hit.body, "client"));
        EXPECT_EQ("en", Param(hit.body, "lang"));
        // Read as 64 bits, so a negative number or one above the 32-bit limit reaches the two
        // range checks instead of making the conversion throw.
        const long long buster = std::stoll(Param(hit.body, "nocache"));
        EXPECT_GE(buster, 0);
        EXPECT_LE(buster, 2147483647LL);
    }
}

TEST_F(AnalyticsRun, EventValuesLabelsAndExceptionsFollowTheirRules)
{
    Collector collector;
    App::AnalyticsTracker* tracker = Tracker(false, collector.Address());
    // A reachability of 1 is enough for sending, as the value 2 is in the other tests.
    s_Reachability = 1;
    // Keeps an absent label (null) apart from an empty one: the first leaves the parameter out,
    // the second sends the name with nothing after it.
    struct Case
    {
        const char* what;
        kavrin::String* label;
        int32_t value;
        const char* expectLabel;
        const char* expectValue;
    };
    const Case cases[] = {
        {"value -1 carries no value", Text("L"), -1, "L", "(absent)"},
        {"value 0 is a value", Text("L"), 0, "L", "0"},
        {"an empty label carries the name with an empty value", Text(""), 7, "", "7"},
        {"no label carries none", nullptr, 3, "(absent)", "3"},
    };
    // One at a time: each hit has its own connection, and they may overtake each other.
    for (const Case& c : cases)
    {
        App::AnalyticsTracker_SendEventHit(tracker, Text("Cat"), Text("Act"), c.label, c.value);
        WaitForRequests();
    }
    App::AnalyticsTracker_SendExceptionHit(tracker, Text(""), true);
    WaitForRequests();
    const std::vector<ReceivedHit> hits = collector.Hits();
    // Four events and one exception. The test stops here on any other number, since the checks
    // below index into the list.
    ASSERT_EQ(5u, hits.size());
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(cases[i].expectLabel, Param(hits[i].body, "lbl")) << cases[i].what;
        EXPECT_EQ(cases[i].expectValue, Param(hits[i].body, "val")) << cases[i].what;
        EXPECT_EQ("Cat", Param(hits[i].body, "cat"));
    }
    EXPECT_EQ("(absent)", Param(hits[4].body, "desc")) << "an empty description is left out";
    EXPECT_EQ("1", Param(hits[4].body, "fatal"));
}

TEST_F(AnalyticsRun, TypedAppendersAddNothingToAnotherHitTypeAndIndicesAreClamped)
{
    // No address is given, so nothing leaves the process; the test reads the open hit's text
    // directly.
    App::AnalyticsTracker* tracker = Tracker(true);
    // The hit is opened as a screen view, and the appenders for events and exceptions called next
    // have to leave its text alone.
    App::AnalyticsTracker_BeginHit(tracker, App::kAnalyticsHitScreenView);
    App::AnalyticsTracker_AddEventCategory(tracker, Text("Cat"));
    App::AnalyticsTracker_AddExceptionFatal(tracker, true);
    EXPECT_EQ("(absent)", Param(App::AnalyticsTracker_HitText(tracker), "cat"));
    EXPECT_EQ("(absent)", Param(App::AnalyticsTracker_HitText(tracker), "fatal"));
    struct Case
    {
        int32_t list, item;
        const char* name;
    };
    // Out-of-range indices are moved to the nearest bound and not refused: list 0 with item 250
    // becomes list 1 with item 200, and list -5 becomes 1 while item 199 stays.
    for (const Case c : {Case{0, 250, "gi1it200nm"}, Case{1, 200, "gi1it200nm"}, Case{2, 201, "gi2it200nm"}, Case{-5, 199, "gi1it199nm"}})
    {
        App::AnalyticsTracker_BeginHit(tracker, App::kAnalyticsHitScreenView);
        App::AnalyticsTracker_AppendIndexedPairText(tracker, c.list, c.item, Text("v"));
        EXPECT_EQ("v", Param(App::AnalyticsTracker_HitText(tracker), c.name)) << c.list << "," << c.item;
    }
    struct Custom
    {
        int32_t index;
        bool appended;
    };
    // Custom indices behave differently from the pairs above: outside 1 to 200 the value is left
    // out instead of being moved to a bound.
    for (const Custom c : {Custom{0, false}, Custom{1, true}, Custom{200, true}, Custom{201, false}})
    {
        App::AnalyticsTracker_BeginHit(tracker, App::kAnalyticsHitEvent);
        App::AnalyticsTracker_AppendCustomText(tracker, c.index, Text("x"));
        EXPECT_EQ(c.appended ? "x" : "(absent)", Param(App::AnalyticsTracker_HitText(tracker), "cx" + std::to_string(c.index))) << c.index;
    }
    EXPECT_EQ(1, App::AnalyticsTracker_ClampIndex(0));
    EXPECT_EQ(200, App::AnalyticsTracker_ClampIndex(250));
    // The last round left a hit open; clearing it ends the test without one.
    App::AnalyticsTracker_ClearHit(tracker);
}

TEST_F(AnalyticsRun, OptingOutDuringAnOpenHitSendsNothingAndKeepsNothing)
{
    Collector collector;
    App::AnalyticsTracker* tracker = Tracker(true, collector.Address());
    // The device is still offline, so this hit goes into the cache and gives the opting out
    // something to delete.
    App::AnalyticsTracker_SendEventHit(tracker, Text("Cat"), Text("Before"), nullptr, -1);
    ASSERT_EQ(1, App::AnalyticsTracker_GetCachedHitCount(tracker));
    App::AnalyticsTracker_BeginHit(tracker, App::kAnalyticsHitEvent);
    App::AnalyticsTracker_AddEventCategory(tracker, Text("Cat"));
    App::AnalyticsTracker_SetDisabled(tracker, true);
    EXPECT_FALSE(fs::exists(CachePath())) << "opting out empties the cache";
    EXPECT_FALSE(App::AnalyticsTracker_SendHit(tracker));
    EXPECT_FALSE(App::AnalyticsTracker_IsHitPending(tracker)) << "the open hit is cleared";
    App::AnalyticsTracker_SendEventHit(tracker, Text("Cat"), Text("After"), nullptr, -1);
    // Storing directly is refused as well, so the opt-out holds below the send functions too.
    EXPECT_FALSE(App::AnalyticsTracker_StoreHit(tracker, "p=1&kind=event"));
    EXPECT_FALSE(fs::exists(CachePath())) << "nothing is cached while opted out";
    // The connection comes back for thirty loop seconds, longer than the longest pause tested in
    // this file, so a loop still at work would have sent its probe.
    s_Reachability = 2;
    RunFor(30);
    EXPECT_TRUE(collector.Hits().empty()) << "not even the probe goes out";
}

TEST_F(AnalyticsRun, TheAgentHeaderNamesAKnownFamilyOnly)
{
    struct Case
    {
        const char* model;
        const char* os;
        const char* header;   // null: none
    };
    // The model's start picks the family and the system text supplies the rest: dots become
    // underscores, "iPadOS 13.2" turns into "OS 13_2", and a bare "13.2" stays without a system
    // name. A model outside the three families gives no header.
    const Case cases[] = {
        {"iPhone10,1", "iOS 12.1.4", "User-Agent: ZolvaApp/1.0 (iPhone; CPU iOS 12_1_4 like a phone)"},
        {"iPad8,1", "iPadOS 13.2", "User-Agent: ZolvaApp/1.0 (iPad; CPU OS 13_2 like a phone)"},
        {"iPad8,1", "13.2", "User-Agent: ZolvaApp/1.0 (iPad; CPU 13_2 like a phone)"},
        {"iPod9,1", "12.0", "User-Agent: ZolvaApp/1.0 (iPod; CPU 12_0 like a phone)"},
        {"Pixel3", "Android 10", nullptr},
        {"", "iOS 12", nullptr},
    };
    for (const Case& c : cases)
    {
        // A new collector for each case, so exactly one hit is expected each time.
        Collector collector;
        s_Model = c.model;
        s_Os = c.os;
        App::AnalyticsTracker* tracker = Tracker(false, collector.Address());
        s_Reachability = 2;
        App::AnalyticsTracker_SendScreenViewHit(tracker, Text("S"));
        WaitForRequests();
        const std::vector<ReceivedHit> hits = collector.Hits();
        ASSERT_EQ(1u, hits.size()) << c.model;
        // For an unknown family the header has to be missing altogether; a default one from the
        // HTTP layer would fail here as well.
        if (c.header != nullptr)
            EXPECT_NE(std::string::npos, hits[0].head.find(c.header)) << hits[0].head;
        else
            EXPECT_EQ(std::string::npos, hits[0].head.find("User-Agent")) << hits[0].head;
    }
}

TEST_F(AnalyticsRun, WithoutAnEndpointNothingIsSentAndHitsWaitInTheCache)
{
    App::AnalyticsTracker* tracker = Tracker(true);
    s_Reachability = 2;
    // The device is online here, so the refusal comes from the missing endpoint.
    EXPECT_FALSE(App::AnalyticsTracker_CanSendNow(tracker));
    App::AnalyticsTracker_SendScreenViewHit(tracker, Text("S"));
    RunFor(30);
    EXPECT_EQ(0, App::AnalyticsTracker_RequestsInFlightForTests());
    EXPECT_EQ(1, App::AnalyticsTracker_GetCachedHitCount(tracker));
    // Without the cache the hit is dropped.
    App::AnalyticsTracker* uncached = Tracker(false);
    // With neither an endpoint nor a cache there is nowhere for a hit to go, so it is refused when
    // it is begun.
    EXPECT_FALSE(App::AnalyticsTracker_BeginHit(uncached, App::kAnalyticsHitEvent));
}

TEST_F(AnalyticsRun, AHitPastTheCeilingIsDroppedWithALogLineAndNoHitStaysOpen)
{
    App::AnalyticsTracker* tracker = Tracker(true);
    LogCapture log;
    // The 9000 letters need no encoding and exceed the limit of 8192 characters by themselves.
    App::AnalyticsTracker_SendExceptionHit(tracker, Text(std::string(9000, 'e')), false);
    EXPECT_TRUE(log.Contains(kLogTypeWarning, "An analytics exception over 8192 characters is dropped.")) << testing::PrintToString(Messages(log));
    // The half-built hit has to be cleared when it is dropped, not left open.
    EXPECT_FALSE(App::AnalyticsTracker_IsHitPending(tracker));
    EXPECT_EQ(0, App::AnalyticsTracker_GetCachedHitCount(tracker));
}

// ---- the offline cache on a fake clock ----

TEST_F(AnalyticsRun, StartOfflineThenOnlineTheProbeGoesFirstThenTheStoredHitsOnePerSecond)
{
    Collector collector;
    App::AnalyticsTracker* tracker = Tracker(true, collector.Address());
    // One loop second while offline, enough for the cache's loop to take its first pass and note
    // the missing connection.
    RunFor(1);
    EXPECT_EQ(App::kAnalyticsCacheNoConnection, App::AnalyticsTracker_GetCacheState(tracker));
    for (const char* action : {"one", "two", "three"})
    {
        App::AnalyticsTracker_SendEventHit(tracker, Text("Cat"), Text(action), nullptr, -1);
        // Two loop seconds between the events give each stored line a different age.
        RunFor(2);
    }
    const std::vector<std::string> lines = Lines(ReadFile(CachePath()));
    ASSERT_EQ(3u, lines.size());
    for (const std::string& line : lines)
    {
        EXPECT_EQ(0u, line.find("hit\t")) << line;
        EXPECT_EQ("(absent)", Param(line, "nocache")) << "a stored hit has no cache buster yet";
    }
    EXPECT_EQ(3, GetInt(App::kAnalyticsStoredCountKey));
    const double online = s_LoopSeconds.load();
    s_Reachability = 2;
    // Twelve seconds cover the wait of up to five until the loop looks at the connection again,
    // the probe, and three hits a second apart.
    RunFor(12);
    const std::vector<ReceivedHit> hits = collector.Hits();
    ASSERT_EQ(4u, hits.size());
    EXPECT_EQ("screenview", Param(hits[0].body, "kind")) << "the probe first";
    EXPECT_EQ("1", Param(hits[0].body, "ni"));
    EXPECT_EQ("HumanBiology", Param(hits[0].body, "app")) << "with the common values";
    const char* actions[] = {"one", "two", "three"};
    for (size_t i = 1; i < 4; ++i)
    {
        EXPECT_EQ(actions[i - 1], Param(hits[i].body, "act"));
        // The queue time is the hit's age in milliseconds. The first event was stored about six
        // loop seconds before the connection came back, so it reports at least about 6000.
        const int64_t queued = std::stoll(Param(hits[i].body, "queued"));
        EXPECT_GT(queued, 0);
        // Searches again just after the first match; a second queue time would mean one was added
        // on top of another.
        EXPECT_EQ(std::string::npos, hits[i].body.find("queued=", hits[i].body.find("queued=") + 1)) << "one queue time";
        EXPECT_NE("(absent)", Param(hits[i].body, "nocache"));
    }
    EXPECT_LT(hits[0].at, online + 5.1) << "the probe follows the change of reachability at the loop's next pass";
    // The tolerance of 0.11 allows for two clock steps of 0.05 seconds.
    EXPECT_NEAR(1.0, hits[2].at - hits[1].at, 0.11);
    EXPECT_NEAR(1.0, hits[3].at - hits[2].at, 0.11);
    // Draining ends in the same state as a cache that was never used: no file and neither of the
    // two counters.
    EXPECT_FALSE(fs::exists(CachePath())) << "the drained file is deleted";
    EXPECT_FALSE(HasKey(App::kAnalyticsStoredCountKey));
    EXPECT_FALSE(HasKey(App::kAnalyticsSentCountKey));
    EXPECT_EQ(App::kAnalyticsCacheVerified, App::AnalyticsTracker_GetCacheState(tracker));
}

TEST_F(AnalyticsRun, AgesDecideTheQueueTimeAndStaleHitsAreDroppedAndCounted)
{
    Collector collector;
    App::AnalyticsTracker* tracker = Tracker(true, collector.Address());
    const int64_t now = FakeNow();
    struct Case
    {
        const char* action;
        int64_t written;
        const char* queued;   // "(absent)" or "" for "present"
    };
    // The age limit is 36 hours, 129600000 ms, in both directions. The last case starts one minute
    // below it, because the clock runs on for some seconds before the line is read. A stamp ten
    // minutes ahead is still sent, but without a queue time, since its age would be negative.
    const Case cases[] = {
        {"future10min", now + 10 * 60 * 1000, "(absent)"},
        {"old37h", now - 37LL * 3600 * 1000, nullptr},
        {"future37h", now + 37LL * 3600 * 1000, nullptr},
        {"age36h", now - 129600000LL + 60000, ""},
    };
    std::string file;
    for (const Case& c : cases)
        file += "hit\t" + std::to_string(c.written) + "\tp=1&prop=ZA-1&client=c&kind=event&cat=Cat&act=" + c.action + "\n";
    WriteFile(CachePath(), file);
    // The tracker goes by these counts when it reads the file, so a hand-written file needs a
    // stored count equal to its four lines.
    ZolvaEngine::PlayerPrefs_SetInt(Text(App::kAnalyticsStoredCountKey), 4);
    ZolvaEngine::PlayerPrefs_SetInt(Text(App::kAnalyticsSentCountKey), 0);
    s_Reachability = 2;
    RunFor(10);
    std::vector<ReceivedHit> hits = collector.Hits();
    ASSERT_EQ(3u, hits.size()) << "probe, the future hit and the 36-hour one";
    EXPECT_EQ("future10min", Param(hits[1].body, "act"));
    EXPECT_EQ("(absent)", Param(hits[1].body, "queued"));
    EXPECT_EQ("age36h", Param(hits[2].body, "act"));
    EXPECT_NE("(absent)", Param(hits[2].body, "queued"));
    // The two stale hits have to raise the sent count as well; counting just the two that were
    // sent would leave it at 2 of 4 and the file in place.
    EXPECT_FALSE(fs::exists(CachePath())) << "all four counted: the cache is reset";
    EXPECT_EQ(0, App::AnalyticsTracker_GetCachedHitCount(tracker));
}

TEST_F(AnalyticsRun, AnErrorReplyPausesTwentySecondsAndAnotherImageTen)
{
    struct Case
    {
        Reply reply;
        int state;
        double pause;
    };
    for (const Case c : {Case{Reply::Error, App::kAnalyticsCacheError, 20.0}, Case{Reply::OtherImage, App::kAnalyticsCacheUnexpectedAnswer, 10.0},
                         Case{Reply::Malformed, App::kAnalyticsCacheError, 20.0}, Case{Reply::Oversized, App::kAnalyticsCacheError, 20.0},
                         Case{Reply::Reset, App::kAnalyticsCacheError, 20.0}})
    {
        App::AnalyticsTracker_ResetForTests();
        App::AnalyticsTracker_SetEnvironment(FakeEnvironment());
        App::AnalyticsTracker_SetHitLog(false);
        // Made anew in each round, so the counts of hits below start from zero.
        Collector collector;
        collector.SetReply(c.reply);
        s_Reachability = 2;
        App::AnalyticsTracker* tracker = Tracker(true, collector.Address());
        // Although the device is online, the hit is stored: the cache has to see a good answer to
        // its probe first.
        App::AnalyticsTracker_SendEventHit(tracker, Text("Cat"), Text("kept"), nullptr, -1);
        RunFor(0.2);
        ASSERT_EQ(1u, collector.Hits().size()) << int(c.reply);
        EXPECT_EQ(c.state, App::AnalyticsTracker_GetCacheState(tracker)) << int(c.reply);
        // One second past the expected pause, enough for the second probe but not for a third.
        RunFor(c.pause + 1);
        const std::vector<ReceivedHit> hits = collector.Hits();
        ASSERT_EQ(2u, hits.size()) << int(c.reply);
        EXPECT_NEAR(c.pause, hits[1].at - hits[0].at, 0.11) << int(c.reply);
        EXPECT_EQ("screenview", Param(hits[1].body, "kind")) << "a new probe, not the stored hit";
        // A failed probe must not cost the stored hit.
        EXPECT_EQ(1, App::AnalyticsTracker_GetCachedHitCount(tracker));
        RunFor(0.5);
        // Empties the file and its counts so the next round again stores exactly one hit.
        App::AnalyticsTracker_ResetCache(tracker);
        // The collector ends with this round, so requests still under way are given up to about
        // two seconds to finish first.
        for (int i = 0; i < 2000 && App::AnalyticsTracker_RequestsInFlightForTests() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST_F(AnalyticsRun, AFileEmptiedBehindTheTrackerResetsTheCache)
{
    Collector collector;
    App::AnalyticsTracker* tracker = Tracker(true, collector.Address());
    App::AnalyticsTracker_SendEventHit(tracker, Text("Cat"), Text("a"), nullptr, -1);
    App::AnalyticsTracker_SendEventHit(tracker, Text("Cat"), Text("b"), nullptr, -1);
    // The preferences still count two stored hits while the file now has none. The tracker has to
    // notice the difference when it reads, after the probe has been answered.
    WriteFile(CachePath(), "");
    s_Reachability = 2;
    LogCapture log;
    RunFor(5);
    EXPECT_TRUE(log.Contains(kLogTypeWarning, "The analytics cache file is damaged or shorter than its counts; the cache is emptied."))
        << testing::PrintToString(Messages(log));
    EXPECT_EQ(1u, collector.Hits().size()) << "only the probe";
    EXPECT_EQ(0, App::AnalyticsTracker_GetCachedHitCount(tracker));
    EXPECT_FALSE(HasKey(App::kAnalyticsStoredCountKey));
}

TEST_F(AnalyticsRun, AStoreDuringAFlushClosesTheReaderAndTheNextFlushSkipsTheSentLines)
{
    Collector collector;
    App::AnalyticsTracker* tracker = Tracker(true, collector.Address());
    for (const char* action : {"a", "b", "c"})
        App::AnalyticsTracker_SendEventHit(tracker, Text("Cat"), Text(action), nullptr, -1);
    s_Reachability = 2;
    // Probe and the first stored hit.
    while (collector.Hits().size() < 2)
        RunFor(0.05);
    // A new hit arrives while the reader is open: stored because a flush is running.
    App::AnalyticsTracker_StoreHit(tracker, "p=1&prop=ZA-1&client=c&kind=event&cat=Cat&act=d");
    RunFor(6);
    std::vector<std::string> actions;
    for (const ReceivedHit& hit : collector.Hits())
        actions.push_back(Param(hit.body, "act"));
    // The first entry is the probe, which has no action. Each hit appears once and in order, so
    // the count of sent lines, not the closed reader's position, tells the next flush where to go
    // on.
    EXPECT_EQ((std::vector<std::string>{"(absent)", "a", "b", "c", "d"}), actions);
    EXPECT_FALSE(fs::exists(CachePath()));
}

// ---- mended faults of the cache ----

TEST_F(AnalyticsRun, TheCacheNeitherWritesReadsNorDeletesThroughALinkAtTheFileOrItsFolder)
{
    Collector collector;
    const fs::path outside = m_Folder / "outside";
    fs::create_directories(outside);
    // A valid and recent line, so the link is the one reason left for not sending it.
    const std::string planted = "hit\t" + std::to_string(FakeNow()) + "\tp=1&prop=ZA-1&client=c&kind=event&cat=Cat&act=outside\n";
    WriteFile(outside / "cache.txt", planted);
    struct Case
    {
        const char* what;
        fs::path cachePath, link, target;
    };
    const Case cases[] = {
        {"a link at the file", m_Folder / "Documents/cache.txt", m_Folder / "Documents/cache.txt", outside / "cache.txt"},
        {"a link at its folder", m_Folder / "Documents/Cache/cache.txt", m_Folder / "Documents/Cache", outside},
    };
    for (const Case& c : cases)
    {
        // The link exists before the tracker is initialised with the path, so the tracker meets it
        // from its first access on.
        fs::create_symlink(c.target, c.link);
        App::AnalyticsTracker_ResetForTests();
        App::AnalyticsTracker_SetEnvironment(FakeEnvironment());
        App::AnalyticsTracker_SetCollectionAddresses(Text(collector.Address()), Text(""));
        App::AnalyticsTracker* tracker = App::AnalyticsTracker_get_Instance();
        App::AnalyticsTracker_Initialize(tracker, nullptr, Text("ZA-1"), Text("client-1234"), Text("HumanBiology"), Text("2.0"), false,
                                         Text(c.cachePath.string()));
        {
            LogCapture log;
            EXPECT_FALSE(App::AnalyticsTracker_StoreHit(tracker, "p=1&prop=ZA-1&client=c&kind=event&cat=Cat&act=inside")) << c.what;
            EXPECT_TRUE(log.Contains(kLogTypeWarning, "The analytics cache file cannot be opened for writing; the hit is dropped."))
                << c.what << ": " << testing::PrintToString(Messages(log));
        }
        // Counts that say the linked file holds a hit: it is never read and sent.
        ZolvaEngine::PlayerPrefs_SetInt(Text(App::kAnalyticsStoredCountKey), 1);
        ZolvaEngine::PlayerPrefs_SetInt(Text(App::kAnalyticsSentCountKey), 0);
        s_Reachability = 2;
        {
            LogCapture quiet;
            RunFor(4);
        }
        for (const ReceivedHit& hit : collector.Hits())
            EXPECT_NE("outside", Param(hit.body, "act")) << c.what;
        // Emptying the cache deletes its file, the one step that could remove the file behind the
        // link; the next check shows that it is still there, unchanged.
        App::AnalyticsTracker_ResetCache(tracker);
        EXPECT_EQ(planted, ReadFile(outside / "cache.txt")) << c.what << ": the file outside is neither changed nor deleted";
        // Lists the folder outside, so a temporary or second file written there would be noticed
        // too.
        EXPECT_EQ((std::vector<std::string>{"cache.txt"}), [&] {
            std::vector<std::string> names;
            for (const fs::directory_entry& entry : fs::directory_iterator(outside))
                names.push_back(entry.path().filename().string());
            return names;
        }()) << c.what << ": nothing new outside";
        std::error_code ignored;
        // Removes the link itself and not what it points to, which the next case still needs.
        fs::remove(c.link, ignored);
        s_Reachability = 0;
    }
}

TEST_F(AnalyticsRun, ARetriedHitIsStoredWithoutItsCacheBusterAndQueueTimeAndKeepsItsAge)
{
    Collector collector;
    App::AnalyticsTracker* tracker = Tracker(true, collector.Address());
    App::AnalyticsTracker_SendEventHit(tracker, Text("Cat"), Text("retried"), nullptr, -1);
    s_Reachability = 2;
    RunFor(3);   // probe, then the hit goes with a queue time
    ASSERT_EQ(2u, collector.Hits().size());
    collector.SetReply(Reply::Error);
    // Each retry fails: the hit goes back into the file.
    for (int round = 0; round < 3; ++round)
    {
        App::AnalyticsTracker_ResetCache(tracker);
        App::AnalyticsTracker_SendEventHit(tracker, Text("Cat"), Text("again"), nullptr, -1);
        // Straight through SendChecked, then back into the cache.
    }
    RunFor(2);
    const std::vector<std::string> lines = Lines(ReadFile(CachePath()));
    // An empty file would let the loop below pass without checking a line.
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines)
    {
        EXPECT_EQ("(absent)", Param(line, "nocache")) << line;
        EXPECT_EQ("(absent)", Param(line, "queued")) << line;
    }
    // A hit stored with a queue time keeps its first age.
    App::AnalyticsTracker_ResetCache(tracker);
    // The clock does not move between here and the store, so the stamp can be compared exactly: it
    // is the present time minus the 5000 ms the hit had already waited.
    const int64_t before = FakeNow();
    ASSERT_TRUE(App::AnalyticsTracker_StoreHit(tracker, "p=1&kind=event&act=x&queued=5000&nocache=42"));
    const std::vector<std::string> stored = Lines(ReadFile(CachePath()));
    ASSERT_EQ(1u, stored.size());
    EXPECT_EQ("hit\t" + std::to_string(before - 5000) + "\tp=1&kind=event&act=x", stored[0]);
}

TEST_F(AnalyticsRun, TheCacheFileIsBoundedInLinesAndDropsTheOldestWithALogLine)
{
    App::AnalyticsTracker* tracker = Tracker(true);
    for (int i = 0; i < App::kAnalyticsCacheMaxLines; ++i)
        ASSERT_TRUE(App::AnalyticsTracker_StoreHit(tracker, "p=1&kind=event&act=n" + std::to_string(i)));
    EXPECT_EQ(1000, App::AnalyticsTracker_GetCachedHitCount(tracker)) << "exactly at the limit nothing is dropped";
    EXPECT_EQ(1000u, Lines(ReadFile(CachePath())).size());
    // The capture starts after the file is filled, so the comparison below sees the messages of
    // this one store.
    LogCapture log;
    ASSERT_TRUE(App::AnalyticsTracker_StoreHit(tracker, "p=1&kind=event&act=n1000"));
    // One past it: the oldest go until the file is down to its keep size with the new line.
    const int kept = App::kAnalyticsCacheKeepLines;
    // The new line takes one of the kept places, so kept - 1 old lines stay. If the keep size were
    // 900, 899 would stay and 101 would go.
    const int dropped = 1000 - (kept - 1);
    EXPECT_EQ((std::vector<std::string>{"The analytics cache is full: the " + std::to_string(dropped) + " oldest hits are dropped."}), Messages(log));
    const std::vector<std::string> lines = Lines(ReadFile(CachePath()));
    ASSERT_EQ(static_cast<size_t>(kept), lines.size());
    // Lines were numbered from n0, so after dropping that many the first one left carries the
    // dropped count as its number.
    EXPECT_EQ("n" + std::to_string(dropped), Param(lines.front(), "act"));
    EXPECT_EQ("n1000", Param(lines.back(), "act"));
    EXPECT_EQ(kept, App::AnalyticsTracker_GetCachedHitCount(tracker));
}

TEST_F(AnalyticsRun, TheCacheFileIsBoundedInBytes)
{
    App::AnalyticsTracker* tracker = Tracker(true);
    // 128 lines of 8192 bytes fill exactly 1 MiB; one more line passes it.
    const std::string stamp = std::to_string(FakeNow());
    const size_t lineBytes = 8192;
    // What a line has besides its text: "hit" and a tab (4), the stamp, another tab and the
    // newline. With a stamp of 13 digits that is 19 bytes, leaving 8173 for the text. The clock
    // stands still during the test, so the stamp is the same in each line.
    const size_t textSize = lineBytes - (4 + stamp.size() + 1 + 1);
    for (int i = 0; i < 128; ++i)
    {
        std::string text = "p=1&act=" + std::to_string(1000 + i) + "&x=";
        // Pads to the exact size whatever the number before it takes, so the file's total can be
        // compared to the byte.
        text += std::string(textSize - text.size(), 'y');
        ASSERT_TRUE(App::AnalyticsTracker_StoreHit(tracker, text));
    }
    EXPECT_EQ(static_cast<uintmax_t>(App::kAnalyticsCacheMaxBytes), fs::file_size(CachePath())) << "at the limit nothing is dropped";
    LogCapture log;
    ASSERT_TRUE(App::AnalyticsTracker_StoreHit(tracker, "p=1&act=2000"));
    const std::string lastLine = "hit\t" + stamp + "\tp=1&act=2000\n";
    // The new line's bytes are taken off first; the division then rounds down, because old lines
    // are kept whole or not at all.
    const size_t keptOld = (static_cast<size_t>(App::kAnalyticsCacheKeepBytes) - lastLine.size()) / lineBytes;
    EXPECT_EQ((std::vector<std::string>{"The analytics cache is full: the " + std::to_string(128 - keptOld) + " oldest hits are dropped."}),
              Messages(log));
    EXPECT_EQ(keptOld * lineBytes + lastLine.size(), fs::file_size(CachePath()));
    const std::vector<std::string> lines = Lines(ReadFile(CachePath()));
    EXPECT_EQ(std::to_string(1000 + 128 - keptOld), Param(lines.front(), "act"));
    EXPECT_EQ("2000", Param(lines.back(), "act"));
}

TEST_F(AnalyticsRun, BadCacheLinesAreSkippedWithALogLineAndNeverCrash)
{
    Collector collector;
    App::AnalyticsTracker* tracker = Tracker(true, collector.Address());
    const std::string stamp = std::to_string(FakeNow() - 1000);
    std::string binary;
    // The values step by 37 modulo 256, which gives a zero byte and bytes above 127 among others.
    // Newlines are taken out so that the result stays a single line in the file.
    for (int i = 0; i < 64; ++i)
        binary += static_cast<char>((i * 37) & 0xFF);
    binary.erase(std::remove(binary.begin(), binary.end(), '\n'), binary.end());
    // Seven lines in order: no tabs, binary, a stamp that is no number, one of over a megabyte, a
    // wrong tag, a good one, and one cut off without a newline.
    const std::string file = "no tabs on this line at all\n" + binary + "\n" + "hit\tsoon\tp=1&kind=event&act=nonnumeric\n" + "hit\t" + stamp + "\t" +
                             std::string(1024 * 1024, 'z') + "\n" + "other\t" + stamp + "\tp=1&kind=event&act=wrongtag\n" + "hit\t" + stamp +
                             "\tp=1&kind=event&act=good\n" + "hit\t12";
    WriteFile(CachePath(), file);
    // Has to match the seven lines, or the reader would stop before reaching the good line or the
    // cut-off one.
    ZolvaEngine::PlayerPrefs_SetInt(Text(App::kAnalyticsStoredCountKey), 7);
    s_Reachability = 2;
    LogCapture log;
    RunFor(12);
    std::vector<std::string> actions;
    for (const ReceivedHit& hit : collector.Hits())
        actions.push_back(Param(hit.body, "act"));
    EXPECT_EQ((std::vector<std::string>{"(absent)", "good"}), actions);
    const std::vector<std::string> messages = Messages(log);
    // The four are the line without tabs, the binary one, the stamp that is no number and the
    // wrong tag. The overlong and the cut-off line have messages of their own.
    EXPECT_EQ(4, std::count(messages.begin(), messages.end(), "A line of the analytics cache is damaged; it is skipped."))
        << testing::PrintToString(messages);
    EXPECT_EQ(1, std::count(messages.begin(), messages.end(), "A line of the analytics cache is too long; it is skipped."));
    EXPECT_EQ(1, std::count(messages.begin(), messages.end(), "The analytics cache file is damaged or shorter than its counts; the cache is emptied."))
        << "the truncated last line";
    EXPECT_FALSE(fs::exists(CachePath()));
    EXPECT_EQ(0, App::AnalyticsTracker_GetCachedHitCount(tracker));
}

// ---- the component ----

TEST_F(AnalyticsRun, TheComponentMakesAClientIdOnceKeepsEightCharactersAndNeverLogsIt)
{
    struct Case
    {
        const char* stored;   // null: absent
        bool kept;
    };
    // Covers both sides of the length limit: seven characters are replaced by a new id, eight are
    // kept.
    for (const Case c : {Case{nullptr, false}, Case{"1234567", false}, Case{"12345678", true}})
    {
        ResetAnalytics();
        // Set before Add, because the component reads its config while it wakes.
        App::Analytics_SetConfigTextForTests("<analytics version=\"3.1\" endpoint=\"\" />");
        ZolvaEngine::PlayerPrefs_DeleteKey(Text(App::kAnalyticsClientIdKey));
        if (c.stored)
            ZolvaEngine::PlayerPrefs_SetString(Text(App::kAnalyticsClientIdKey), Text(c.stored));
        LogCapture log;
        // Has to follow ResetAnalytics, which turns the hit log off. With it on, the check of the
        // messages also covers what is logged about hits.
        App::AnalyticsTracker_SetHitLog(true);
        GameObject& object = Make("analytics");
        App::Analytics* component = Add<App::Analytics>(object, App_Analytics);
        const std::string id = Utf8(ZolvaEngine::PlayerPrefs_GetStringDefault(Text(App::kAnalyticsClientIdKey), Text("")));
        if (c.kept)
            EXPECT_EQ(c.stored, id);
        else
            EXPECT_EQ(26u, id.size()) << "a new id: " << id;
        EXPECT_EQ("3.1", Utf8(App::Analytics_get_AppVersion(component)));
        for (const std::string& message : Messages(log))
            EXPECT_EQ(std::string::npos, message.find(id)) << "the client id is never logged: " << message;
        DestroyObjectHighLevel(&object);
        m_Created.clear();
    }
}

TEST_F(AnalyticsRun, FirstLaunchStatisticsGoOnceAndWaitWhileOfflineWithoutTheCache)
{
    App::Analytics_SetConfigTextForTests("<analytics version=\"1.0\" endpoint=\"\" />");
    // The first component: no cache (its setting off before Awake is not possible here, so the
    // empty cache name does it), offline.
    GameObject& object = Make("analytics");
    MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
    behaviour->SetScriptFromClass(App_Analytics);
    auto* component = reinterpret_cast<App::Analytics*>(behaviour->GetInstance());
    // The fields are set between making the instance and adding it to the object, because adding
    // wakes it. The Add helper leaves no room for that.
    component->cacheFolderName = kavrin_string_empty();
    component->useOfflineCache = false;
    object.AddComponentInternal(behaviour);
    EXPECT_FALSE(HasKey(App::kAnalyticsFirstLaunchKey)) << "offline without the cache: the statistics wait";
    DestroyObjectHighLevel(&object);
    m_Created.clear();

    ResetAnalytics();
    App::Analytics_SetConfigTextForTests("<analytics version=\"1.0\" endpoint=\"\" />");
    GameObject& second = Make("analytics 2");
    Add<App::Analytics>(second, App_Analytics);
    EXPECT_TRUE(HasKey(App::kAnalyticsFirstLaunchKey)) << "with the cache they go (into it)";
    App::AnalyticsTracker* tracker = App::Analytics_get_Tracker();
    ASSERT_NE(nullptr, tracker);
    // One hit for each of the five statistics, stored and not sent because the device is still
    // offline.
    EXPECT_EQ(5, App::AnalyticsTracker_GetCachedHitCount(tracker));
    const std::vector<std::string> lines = Lines(ReadFile(m_Folder / "Documents" / App::kAnalyticsDefaultCacheFile));
    ASSERT_EQ(5u, lines.size());
    const char* actions[] = {"OperatingSystem", "DeviceType", "DeviceModel", "AppLanguage", "SystemLanguage"};
    // The labels are the fake device's answers in encoded form: the space of "iOS 12.1.4" becomes
    // %20 and the comma of "iPhone10,1" becomes %2C.
    const char* labels[] = {"iOS%2012.1.4", "Handheld", "iPhone10%2C1", "en", "English"};
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(actions[i], Param(lines[i], "act"));
        EXPECT_EQ(labels[i], Param(lines[i], "lbl"));
        EXPECT_EQ("1", Param(lines[i], "ni"));
        // The statistics carry their information in the label and have no value parameter.
        EXPECT_EQ("(absent)", Param(lines[i], "val"));
    }
}

TEST_F(AnalyticsRun, LoggedErrorsBecomeExceptionHitsFilteredAndWithoutImmediateRepeats)
{
    App::Analytics_SetConfigTextForTests("<analytics version=\"1.0\" endpoint=\"\" />");
    GameObject& object = Make("analytics");
    App::Analytics* component = Add<App::Analytics>(object, App_Analytics);
    App::AnalyticsTracker* tracker = App::Analytics_get_Tracker();
    // Waking the component stored the first-launch statistics; they are removed so the lines below
    // come from the logged messages.
    App::AnalyticsTracker_ResetCache(tracker);
    struct Call
    {
        const char* condition;
        ZolvaEngine::LogType type;
    };
    const Call calls[] = {
        {"[not reported] missing icon", ZolvaEngine::LogType::Error},     // filtered
        {"[not reported] missing icon", ZolvaEngine::LogType::Exception}, // reported
        {"A", ZolvaEngine::LogType::Error},
        {"A", ZolvaEngine::LogType::Error},   // an immediate repeat
        {"B", ZolvaEngine::LogType::Assert},
        {"A", ZolvaEngine::LogType::Error},
        {"W", ZolvaEngine::LogType::Warning},
        {"L", ZolvaEngine::LogType::Log},
    };
    for (const Call& call : calls)
        App::Analytics_Callback_HandleLog(component, Text(call.condition), Text("at Frame()"), call.type);
    const std::vector<std::string> lines = Lines(ReadFile(m_Folder / "Documents" / App::kAnalyticsDefaultCacheFile));
    // Eight calls give four hits: the filtered error, the immediate repeat, the warning and the
    // plain log entry produce none. The same marked text is still reported as an exception, so the
    // filter applies to errors only.
    ASSERT_EQ(4u, lines.size());
    // The description is the kind, the condition, a newline and the stack trace, all encoded; %0A
    // is the newline.
    EXPECT_EQ("Log%20Exception%3A%20%5Bnot%20reported%5D%20missing%20icon%0Aat%20Frame%28%29", Param(lines[0], "desc"));
    EXPECT_EQ("1", Param(lines[0], "fatal"));
    EXPECT_EQ("Log%20Error%3A%20A%0Aat%20Frame%28%29", Param(lines[1], "desc"));
    EXPECT_EQ("0", Param(lines[1], "fatal")) << "errors are not fatal";
    EXPECT_EQ("1", Param(lines[2], "fatal")) << "asserts are";
    EXPECT_EQ("Log%20Error%3A%20A%0Aat%20Frame%28%29", Param(lines[3], "desc")) << "A, B, A gives three";

    // Through the engine's log-message event while the component lives, and not after it.
    App::AnalyticsTracker_ResetCache(tracker);
    // Type 4 arrives as an exception, as the expected description shows.
    ZolvaEngine::Application_CallLogCallback(Text("From the engine"), Text("at Update()"), 4, true);
    ASSERT_EQ(1, App::AnalyticsTracker_GetCachedHitCount(tracker));
    EXPECT_EQ("Log%20Exception%3A%20From%20the%20engine%0Aat%20Update%28%29",
              Param(Lines(ReadFile(m_Folder / "Documents" / App::kAnalyticsDefaultCacheFile))[0], "desc"));
    DestroyObjectHighLevel(&object);
    m_Created.clear();
    ZolvaEngine::Application_CallLogCallback(Text("After the component"), Text("at Update()"), 4, true);
    EXPECT_EQ(1, App::AnalyticsTracker_GetCachedHitCount(tracker)) << "OnDestroy unsubscribed";
}

TEST_F(AnalyticsRun, BadConfigsAreLoggedAndSendNothing)
{
    struct Case
    {
        const char* config;
        const char* message;
    };
    const Case cases[] = {
        {"<analytics endpoint=\"\" />", "The analytics config has no version; hits carry no version."},
        {"<analytics version=\"1\" endpoint=\"http://127.0.0.1:9/collect\" />", "The analytics endpoint is not an https address; nothing is sent."},
        {"<analytics version=\"1\"", "The analytics config is malformed; nothing is sent."},
        {"<other/>", "No analytics config was found; nothing is sent."},
    };
    for (const Case& c : cases)
    {
        ResetAnalytics();
        App::Analytics_SetConfigTextForTests(c.config);
        // The device is online, so a refusal to send has to come from the config.
        s_Reachability = 2;
        LogCapture log;
        GameObject& object = Make("analytics");
        Add<App::Analytics>(object, App_Analytics);
        EXPECT_TRUE(log.Contains(kLogTypeWarning, c.message)) << c.config << ": " << testing::PrintToString(Messages(log));
        EXPECT_FALSE(App::AnalyticsTracker_CanSendNow(App::Analytics_get_Tracker())) << c.config;
        DestroyObjectHighLevel(&object);
        m_Created.clear();
    }
}

// ---- the event API ----

struct EventRecord
{
    std::vector<std::string> lines;
};

// The fixture for the event API: a living component with an emptied cache on a device that stays
// offline, so each logged event can be read back from the file.
class AnalyticsEventsRun : public AnalyticsRun
{
protected:
    void SetUp() override
    {
        // Runs first because it makes the folder and resets the statics, which would undo the
        // config text set next.
        AnalyticsRun::SetUp();
        App::Analytics_SetConfigTextForTests("<analytics version=\"1.0\" endpoint=\"\" />");
        // Marks the first launch as already handled, so the component does not log its statistics
        // when it wakes.
        ZolvaEngine::PlayerPrefs_SetInt(Text(App::kAnalyticsFirstLaunchKey), 1);
        GameObject& object = Make("analytics");
        m_Analytics = Add<App::Analytics>(object, App_Analytics);
        App::AnalyticsTracker_ResetCache(App::Analytics_get_Tracker());
    }

    // The stored hits as "category|action|label".
    std::vector<std::string> Events()
    {
        // Reading also empties the cache, so each call returns what was logged since the previous
        // one. The parts stay encoded, and an event without a label shows "(absent)".
        std::vector<std::string> events;
        for (const std::string& line : Lines(ReadFile(m_Folder / "Documents" / App::kAnalyticsDefaultCacheFile)))
        {
            const std::string kind = Param(line, "kind");
            if (kind == "event")
                events.push_back(Param(line, "cat") + "|" + Param(line, "act") + "|" + Param(line, "lbl"));
            else
                events.push_back(kind + "|" + (kind == "screenview" ? Param(line, "screen") : Param(line, "desc")));
        }
        App::AnalyticsTracker_ResetCache(App::Analytics_get_Tracker());
        return events;
    }

    App::Analytics* m_Analytics = nullptr;
};

TEST_F(AnalyticsEventsRun, ThresholdsFireWhenOldIsAtMostAndNewAboveTheScaledValue)
{
    struct Case
    {
        int32_t oldValue, newValue;
        std::vector<std::string> events;
    };
    // A threshold t fires when old <= t and new > t. From 5 to 9 therefore still logs 5, while
    // from 0 to 1 logs nothing, because 1 is not above 1; the next step, 1 to 2, does.
    const Case cases[] = {
        {0, 3, {"C|M_1|id"}},
        {1, 2, {"C|M_1|id"}},
        {2, 6, {"C|M_5|id"}},
        {0, 6, {"C|M_1|id", "C|M_5|id"}},
        {5, 9, {"C|M_5|id"}},
        {6, 9, {}},
        {0, 1, {}},
    };
    for (const Case& c : cases)
    {
        // The scaling function returns the threshold unchanged, so the cases show the comparison
        // alone; the other function builds the action's name.
        App::AnalyticsEvents_LogThresholdsCrossed(
            std::string("C"), std::function<std::string(int32_t)>([](int32_t t) { return "M_" + std::to_string(t); }),
            std::function<int32_t(int32_t)>([](int32_t t) { return t; }), c.oldValue, c.newValue, std::vector<int32_t>{1, 5}, Text("id"), false);
        EXPECT_EQ(c.events, Events()) << c.oldValue << " to " << c.newValue;
    }
    // Counting one by one logs each threshold once.
    auto* thresholds = reinterpret_cast<kavrin::ArrayOf<int32_t>*>(kavrin_array_new(System_Int32, 2));
    (*thresholds)[0] = 1;
    (*thresholds)[1] = 5;
    std::vector<std::string> all;
    // Eight calls take the counter from 0 to 8. M_1 is logged on the step from 1 to 2 and M_5 on
    // the step from 5 to 6, one call later than the names suggest.
    for (int i = 0; i < 8; ++i)
    {
        App::AnalyticsEvents_CountAndLogMilestones(Text("C"), Text("M_"), Text("test.counter"), 1, 1, thresholds);
        for (const std::string& e : Events())
            all.push_back(e);
    }
    // No label is passed to the counting function, so it uses the client id; the expected texts
    // need the one this run made.
    const std::string id = Utf8(ZolvaEngine::PlayerPrefs_GetStringDefault(Text(App::kAnalyticsClientIdKey), Text("")));
    EXPECT_EQ((std::vector<std::string>{"C|M_1|" + id, "C|M_5|" + id}), all);
    EXPECT_EQ(8, GetInt("test.counter"));
}

TEST_F(AnalyticsEventsRun, VisitsLogAScreenAndAnEventAndAnAbnormalEndOnlyWithoutAPause)
{
    GameObject& object = Make("events");
    App::AnalyticsEvents* events = Add<App::AnalyticsEvents>(object, App_AnalyticsEvents);
    const std::string id = Utf8(ZolvaEngine::PlayerPrefs_GetStringDefault(Text(App::kAnalyticsClientIdKey), Text("")));
    App::AnalyticsEvents_OnApplicationPause(events, false);
    EXPECT_EQ((std::vector<std::string>{"screenview|Visit", "Visits|Visit|" + id}), Events()) << "the counter goes from 0 to 1: at 1, not above";
    // The pause ends the visit in order. Its mark is what keeps the next resume from being
    // reported as an abnormal end.
    App::AnalyticsEvents_OnApplicationPause(events, true);
    App::AnalyticsEvents_OnApplicationPause(events, false);
    EXPECT_EQ((std::vector<std::string>{"screenview|Visit", "Visits|Visit|" + id, "VisitCount|Visit_1|" + id}), Events())
        << "a resume after a pause: a new visit, no abnormal end";
    // The running flag still 1 at the next start: the last visit ended otherwise.
    App::AnalyticsEvents_OnApplicationPause(events, false);
    const std::vector<std::string> again = Events();
    // Screen view, visit event and exception. The counter goes from 2 to 3 here, which adds no
    // milestone.
    ASSERT_EQ(3u, again.size());
    EXPECT_EQ("exception|The%20previous%20visit%20did%20not%20end%20normally", again[2]);
}

TEST_F(AnalyticsEventsRun, TheVisitCounterStopsOnDaySixty)
{
    GameObject& object = Make("events");
    const int64_t install = 639000000000000000LL;
    // Fixed before the component is added, because the install time is taken from the clock when
    // it wakes.
    App::AnalyticsEvents_SetNowForTests(install);
    App::AnalyticsEvents* events = Add<App::AnalyticsEvents>(object, App_AnalyticsEvents);
    EXPECT_EQ(install, App::AnalyticsEvents_GetInstallTicks());
    struct Case
    {
        int64_t at;
        bool inFirstDays;
    };
    // The limit is exact to the tick: one tick before 60 full days still counts, 60 days to the
    // tick does not.
    for (const Case c : {Case{install + 59 * bcl::kTicksPerDay, true}, Case{install + 60 * bcl::kTicksPerDay - 1, true},
                         Case{install + 60 * bcl::kTicksPerDay, false}, Case{install + 61 * bcl::kTicksPerDay, false}})
    {
        App::AnalyticsEvents_SetNowForTests(c.at);
        EXPECT_EQ(c.inFirstDays, App::AnalyticsEvents_IsInFirstDays()) << c.at - install;
        const int before = GetInt(App::kAnalyticsVisitCounterKey);
        App::AnalyticsEvents_OnApplicationPause(events, false);
        // Closes the visit, so the next round begins as a normal one.
        App::AnalyticsEvents_OnApplicationPause(events, true);
        // An absent counter reads as -999 and becomes 1 on its first visit; later ones add one.
        // Past the limit the value has to stay as it was.
        EXPECT_EQ(c.inFirstDays ? (before == -999 ? 1 : before + 1) : before, GetInt(App::kAnalyticsVisitCounterKey)) << c.at - install;
    }
}

TEST_F(AnalyticsEventsRun, ChapterProgressOfTenTopicsCompletesWithoutTheTenTopicsEvent)
{
    ZolvaEngine::PlayerPrefs_SetString(Text("analytics.progress.heart"), Text("0000000000"));
    std::vector<std::string> all;
    // Eleven calls for ten topics: position 1 comes twice, and the opened count of 10 checked
    // below shows that the repeat is not counted.
    for (int position : {0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9})
    {
        App::AnalyticsEvents_LogTopicProgress(Text("heart"), position);
        for (const std::string& e : Events())
            all.push_back(e);
    }
    EXPECT_EQ((std::vector<std::string>{"Chapters|heart_Percent|10%20%25", "Chapters|heart_Percent|25%20%25", "Chapters|heart_Percent|50%20%25",
                                        "Chapters|heart_Percent|75%20%25", "Chapters|heart_Percent|90%20%25", "Chapters|heart_Topics|All%20topics"}),
              all);
    EXPECT_EQ("", Utf8(ZolvaEngine::PlayerPrefs_GetStringDefault(Text("analytics.progress.heart"), Text("(none)")))) << "the progress text empties";
    EXPECT_EQ(10, GetInt("analytics.opened.heart"));
    // Position 3 was opened before and the progress text is now empty, so the call has to cope
    // with a text shorter than the position.
    App::AnalyticsEvents_LogTopicProgress(Text("heart"), 3);
    EXPECT_TRUE(Events().empty()) << "a complete chapter logs nothing more";
}

TEST_F(AnalyticsEventsRun, FormatPercentAndTheFixedCategories)
{
    EXPECT_EQ("25 %", Utf8(App::AnalyticsEvents_FormatPercent(Text(""), 0.25f)));
    // 0.125 is exactly 12.5 percent, a true half, and goes to the even 12. A rounding that takes
    // halves up would give 13.
    EXPECT_EQ("p 12 %", Utf8(App::AnalyticsEvents_FormatPercent(Text("p "), 0.125f))) << "halves round to even";
    App::AnalyticsEvents_LogEventFixedCategory(Text("Opened"));
    App::AnalyticsEvents_LogEventFixedCategory2(Text("Jump"), Text("Index"));
    App::AnalyticsEvents_LogToggleEvent(true);
    App::AnalyticsEvents_LogToggleEvent(false);
    App::AnalyticsEvents_LogSavedFraction(0, 5, 20);   // 0.25 is not above 0.25
    // From 5 to 6 of 20 the share goes from 0.25 to 0.30 and passes the quarter; the call before
    // reached it without exceeding it and logged just the 10 percent step.
    App::AnalyticsEvents_LogSavedFraction(5, 6, 20);
    EXPECT_EQ((std::vector<std::string>{"App|Opened|(absent)", "Navigation|Jump|Index", "Settings|SwitchedOn|(absent)", "Settings|SwitchedOff|(absent)",
                                        "Collection|SavedShare|10%20%25", "Collection|SavedShare|25%20%25"}),
              Events());
    // The version comes from the config text given in the fixture's SetUp.
    EXPECT_EQ("1.0", Utf8(App::AnalyticsEvents_GetAppVersion()));
}
}

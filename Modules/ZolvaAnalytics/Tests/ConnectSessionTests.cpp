/*
 * Drives the session service and the client state machine with a fake clock, fake preferences and
 * fake UUIDs, so ids and times are exact. The first tests cover the service alone: when a session
 * starts, how running time adds up and where the ids come from. Next come the transition table,
 * the state machine with recorded entries and the timer. The last ones join the parts, with the
 * service's callback driving a client and the engine's notifications driving the service.
 */
#include "Modules/ZolvaAnalytics/ConnectClientState.h"
#include "Modules/ZolvaAnalytics/ZolvaConnectService.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/CityHash.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
// Time moves only when a test changes the clock, and preferences live in a map the tests can read
// and alter directly. The counters show how many UUIDs were asked for and how often the
// preferences were synced.
class FakeSessionEnvironment : public ConnectSessionEnvironment
{
public:
    uint64_t NowMilliseconds() override { return now; }
    GUID NewUUID() override
    {
        // Counted up before use, so the first UUID carries 0x1001 and number n carries 0x1000 + n;
        // the expected values below depend on that numbering.
        ++uuids;
        return GUID(0x1000u + uuids, 2, 3, 4);
    }
    core::string GetPreference(const char* key, const core::string& defaultValue) override
    {
        auto it = prefs.find(key);
        return it == prefs.end() ? defaultValue : core::string(it->second.c_str());
    }
    void SetPreference(const char* key, const core::string& value) override { prefs[key] = value.c_str(); }
    void SyncPreferences() override { ++syncs; }
    core::string ReadLegacyCloudUserId() override { return legacy.c_str(); }

    uint64_t now = 1000;
    uint32_t uuids = 0;
    int syncs = 0;
    std::string legacy;
    std::map<std::string, std::string> prefs;
};

// The id a session must get from the UUID of that number: the CityHash64 of its bytes with the top
// bit cleared, so the value also fits a signed 64-bit integer without turning negative.
uint64_t ExpectedSessionId(uint32_t uuidNumber)
{
    const GUID uuid(0x1000u + uuidNumber, 2, 3, 4);
    return CityHash64(uuid.data, sizeof(uuid.data)) & 0x7FFFFFFFFFFFFFFFull;
}

struct SessionCall
{
    SessionState state;
    uint64_t id, elapsed;
};

// The callback interface passes its user pointer as const; here it is the test's list, which is
// not const itself, so removing the const is allowed. The list has to outlive the notifications.
void RecordSessionCall(const void* user, SessionState state, uint64_t id, uint64_t elapsed)
{
    static_cast<std::vector<SessionCall>*>(const_cast<void*>(user))->push_back({state, id, elapsed});
}

// The limit is 30 * 60 * 1000 = 1800000 ms and belongs to the old session. The clock runs from
// 1000 to 5000 before the pause, so 4000 ms have been counted when the time away begins.
TEST(ZolvaConnectService, AResumeStartsANewSessionOnlyAfterMoreThanThirtyMinutes)
{
    struct Case
    {
        uint64_t awayMs;
        bool newSession;
    };
    const Case cases[] = {
        {0, false},
        {1800000, false},  // exactly 30 minutes keeps the session
        {1800001, true},  // one millisecond more starts a new one
        {5000000, true},
    };
    for (const Case& c : cases)
    {
        FakeSessionEnvironment env;
        ZolvaConnectService service(env);
        std::vector<SessionCall> calls;
        service.GetSessionStateCallbacks().Register(&RecordSessionCall, &calls);
        service.OnSessionStateChange(kSessionStarted);
        const uint64_t first = service.GetSessionId();
        EXPECT_EQ(ExpectedSessionId(1), first);
        // The id is stored as decimal text as soon as the session starts.
        EXPECT_EQ(std::to_string(first), env.prefs["zolva.player_sessionid"]);
        env.now += 4000;
        service.OnSessionStateChange(kSessionPaused);
        env.now += c.awayMs;
        service.OnSessionStateChange(kSessionResumed);
        ASSERT_EQ(3u, calls.size());
        EXPECT_EQ(4000u, calls[1].elapsed);
        if (c.newSession)
        {
            EXPECT_EQ(ExpectedSessionId(2), service.GetSessionId()) << c.awayMs;
            EXPECT_EQ(std::to_string(ExpectedSessionId(2)), env.prefs["zolva.player_sessionid"]);
            // A new session begins counting at zero; the resumed one below still reports the 4000
            // ms collected before the pause.
            EXPECT_EQ(0u, calls[2].elapsed);
        }
        else
        {
            EXPECT_EQ(first, service.GetSessionId()) << c.awayMs;
            EXPECT_EQ(4000u, calls[2].elapsed);
        }
        EXPECT_EQ(kSessionResumed, calls[2].state);
        // The callback must already carry the new id, not the one that was valid before the
        // resume.
        EXPECT_EQ(service.GetSessionId(), calls[2].id);
    }
}

// Three notifications remain in the end: Started, Stopped and Started. The ignored changes neither
// notify nor use up a UUID, which is why the last session has number 2.
TEST(ZolvaConnectService, StartedAlwaysStartsASessionAndStoppedIgnoresAllButStarted)
{
    FakeSessionEnvironment env;
    ZolvaConnectService service(env);
    std::vector<SessionCall> calls;
    service.GetSessionStateCallbacks().Register(&RecordSessionCall, &calls);
    service.OnSessionStateChange(kSessionPaused);
    service.OnSessionStateChange(kSessionResumed);
    EXPECT_TRUE(calls.empty()) << "a stopped session takes only Started";
    service.OnSessionStateChange(kSessionStarted);
    service.OnSessionStateChange(kSessionStarted);
    EXPECT_EQ(1u, calls.size()) << "the same state twice is ignored";
    service.OnSessionStateChange(kSessionStopped);
    // One millisecond is far below the 30-minute limit, so the new session is due to Started
    // itself and not to the time away.
    env.now += 1;
    service.OnSessionStateChange(kSessionStarted);
    EXPECT_EQ(ExpectedSessionId(2), service.GetSessionId()) << "Started right after another session still starts one";
    ASSERT_EQ(3u, calls.size());
}

// Time is banked at each pause and the current stretch is added on top: 2500 before the pause,
// nothing for the 60000 paused, then 500 more make 3000.
TEST(ZolvaConnectService, ElapsedTimeCountsOnlyRunningTimeAndABackwardClockAddsNothing)
{
    FakeSessionEnvironment env;
    ZolvaConnectService service(env);
    service.OnSessionStateChange(kSessionStarted);
    env.now += 2500;
    EXPECT_EQ(2500u, service.GetSessionElapsedTime());
    service.OnSessionStateChange(kSessionPaused);
    env.now += 60000;
    EXPECT_EQ(2500u, service.GetSessionElapsedTime()) << "paused time does not count";
    service.OnSessionStateChange(kSessionResumed);
    env.now += 500;
    EXPECT_EQ(3000u, service.GetSessionElapsedTime());
    // The clock now reads 54000, earlier than the resume at 63500. The current stretch therefore
    // counts as zero and the banked 2500 remain; an unsigned subtraction without this check would
    // wrap to a huge number.
    env.now -= 10000;
    EXPECT_EQ(2500u, service.GetSessionElapsedTime()) << "a clock going backwards adds nothing";
    service.OnSessionStateChange(kSessionPaused);
    EXPECT_EQ(2500u, service.GetSessionElapsedTime());
    // Pause and resume happen at the same clock value, so no time away is seen and the session id
    // is kept.
    service.OnSessionStateChange(kSessionResumed);
    EXPECT_EQ(ExpectedSessionId(1), service.GetSessionId()) << "a backward clock is no time away";
}

// The stored preference is tried first, then the legacy file, and a new UUID is made last. Only
// the last way syncs the preferences.
TEST(ZolvaConnectService, TheCloudUserIdComesFromThePreferenceTheLegacyFileOrANewUuid)
{
    struct Case
    {
        const char* stored;  // nullptr: no preference
        const char* legacy;
        const char* expected;  // nullptr: the new UUID's text
        bool synced;
    };
    const Case cases[] = {
        {"0123456789abcdef0123456789abcdef", "legacy", "0123456789abcdef0123456789abcdef", false},
        {"00000000000000000000000000000000", "abc", "abc", false},
        {"00000000000000000000000000000000", "", nullptr, true},
        {nullptr, "abc", "abc", false},
        {nullptr, "", nullptr, true},
        {"", "", nullptr, true},
        {nullptr, "00000000000000000000000000000000", nullptr, true},
    };
    for (const Case& c : cases)
    {
        FakeSessionEnvironment env;
        // For a null entry the key is left out of the map altogether, so the service sees its own
        // default value and not an empty preference.
        if (c.stored != nullptr)
            env.prefs["zolva.cloud_userid"] = c.stored;
        env.legacy = c.legacy;
        ZolvaConnectService service(env);
        LogCapture log;
        // The first UUID the fake hands out, as this service has asked for none before. It is made
        // by the test itself, so the environment's counter is not moved.
        const std::string expected = c.expected ? c.expected : GUIDToString(GUID(0x1001u, 2, 3, 4)).c_str();
        EXPECT_EQ(expected, std::string(service.GetCloudUserId().c_str())) << (c.stored ? c.stored : "(none)");
        // Whichever source was used, the id ends up in the preference, so the next start finds it
        // there.
        EXPECT_EQ(expected, env.prefs["zolva.cloud_userid"]);
        EXPECT_EQ(c.synced ? 1 : 0, env.syncs);
        // Cached: a changed preference is not read again by this service.
        env.prefs["zolva.cloud_userid"] = "changed";
        EXPECT_EQ(expected, std::string(service.GetCloudUserId().c_str()));
        EXPECT_EQ(0u, log.Count()) << "the id is never logged";
    }
}

// Called with false the service remembers the two ids, and with true it writes them back after the
// wipe. The session id is the largest unsigned 64-bit number, so it would change if it were kept
// in a signed or shorter type.
TEST(ZolvaConnectService, TheIdsSurviveAWipeOfThePreferences)
{
    FakeSessionEnvironment env;
    ZolvaConnectService service(env);
    env.prefs["zolva.cloud_userid"] = "u1";
    env.prefs["zolva.player_sessionid"] = "18446744073709551615";
    service.PreservePreferenceIds(false);
    env.prefs.clear();
    service.PreservePreferenceIds(true);
    EXPECT_EQ("u1", env.prefs["zolva.cloud_userid"]);
    EXPECT_EQ("18446744073709551615", env.prefs["zolva.player_sessionid"]);
    // Nothing to keep: nothing written back.
    env.prefs.clear();
    // This save finds no ids and must replace what was remembered before; otherwise "u1" would
    // come back into the emptied preferences.
    service.PreservePreferenceIds(false);
    service.PreservePreferenceIds(true);
    EXPECT_TRUE(env.prefs.empty());
}

// A requested state is not always the one reached. Running asked from Initialized becomes
// Configuring, from Configuring with analytics disabled it becomes Paused, and from Paused it is
// reached directly only if a configuration was applied and the session has not changed.
TEST(ConnectClientTransitions, TheTransitionTable)
{
    struct Case
    {
        ConnectClientState current, requested;
        bool enabled, applied, changed;
        bool allowed;
        ConnectClientState target;
    };
    const ConnectClientState N = kConnectClientNone, I = kConnectClientInitialized, C = kConnectClientConfiguring,
                             R = kConnectClientRunning, P = kConnectClientPaused, S = kConnectClientStopped;
    const Case cases[] = {
        {N, I, true, false, false, true, I},
        {N, R, true, false, false, false, R},
        {S, I, true, false, false, true, I},
        {S, P, true, false, false, false, P},
        {I, I, true, false, false, false, I},
        {I, P, true, false, false, false, P},
        {I, R, true, false, false, true, C},
        {I, S, true, false, false, true, S},
        {C, R, true, false, false, true, R},
        {C, R, false, false, false, true, P},
        {C, P, false, false, false, true, P},
        {R, P, true, true, false, true, P},
        {R, S, true, true, false, true, S},
        {R, R, true, true, false, false, R},
        {P, R, true, true, false, true, R},
        {P, R, true, false, false, true, C},
        {P, R, true, true, true, true, C},
        {P, S, true, true, false, true, S},
    };
    for (const Case& c : cases)
    {
        const ConnectTransition t = ResolveConnectTransition(c.current, c.requested, c.enabled, c.applied, c.changed);
        EXPECT_EQ(c.allowed, t.allowed) << c.current << "->" << c.requested;
        // Refused rows carry the requested state in the last column merely to fill it, so the
        // target is compared for allowed ones alone.
        if (t.allowed)
        {
            EXPECT_EQ(c.target, t.target) << c.current << "->" << c.requested;
        }
    }
}

// Each entry operation runs the base version first and then notes its name, so the list shows the
// states in the order they were entered.
class RecordingStateMachine : public ConnectClientStateMachine
{
public:
    std::vector<std::string> entered;
    // Starts as true, so the later check for false also fails if the nested attempt never took
    // place.
    bool nestedResult = true;
    bool fetchStarted = false;

protected:
    void OnEnterInitialized() override
    {
        ConnectClientStateMachine::OnEnterInitialized();
        entered.push_back("Initialized");
        // Tries to change the state while another change is still in progress; taking this would
        // leave two transitions running inside each other.
        nestedResult = ChangeState(kConnectClientRunning);
    }
    bool OnEnterConfiguring() override
    {
        // The base decides whether a request is needed. Its answer is noted and must be passed on,
        // as the caller receives it as the result of the entry.
        fetchStarted = ConnectClientStateMachine::OnEnterConfiguring();
        entered.push_back(fetchStarted ? "Configuring+fetch" : "Configuring");
        return fetchStarted;
    }
    void OnEnterRunning() override
    {
        ConnectClientStateMachine::OnEnterRunning();
        entered.push_back("Running");
    }
    void OnEnterPaused() override
    {
        ConnectClientStateMachine::OnEnterPaused();
        entered.push_back("Paused");
    }
};

TEST(ConnectClientTransitions, ANestedChangeIsRefusedAndAPauseBeforeTheConfigurationSendsNoSecondRequest)
{
    RecordingStateMachine client;
    EXPECT_TRUE(client.ChangeState(kConnectClientInitialized));
    EXPECT_FALSE(client.nestedResult) << "a ChangeState inside an entry operation is refused";
    EXPECT_EQ(kConnectClientInitialized, client.GetState());
    EXPECT_TRUE(client.ChangeState(kConnectClientRunning));
    EXPECT_EQ(kConnectClientConfiguring, client.GetState());
    EXPECT_TRUE(client.fetchStarted);
    // Set by hand, since no request is really sent here. It tells the next entry into Configuring
    // that a fetch is under way.
    client.m_ConfigurationRequestSent = true;
    // Paused before any configuration was applied, then resumed: the fetch under way is kept.
    EXPECT_TRUE(client.ChangeState(kConnectClientPaused));
    EXPECT_TRUE(client.ChangeState(kConnectClientRunning));
    EXPECT_EQ(kConnectClientConfiguring, client.GetState());
    EXPECT_FALSE(client.fetchStarted);
    EXPECT_TRUE(client.m_ConfigurationRequestSent);
    // Once applied, a pause and resume of the same session goes straight to Running.
    client.m_ConfigurationApplied = true;
    EXPECT_TRUE(client.ChangeState(kConnectClientRunning));
    EXPECT_TRUE(client.ChangeState(kConnectClientPaused));
    EXPECT_TRUE(client.ChangeState(kConnectClientRunning));
    EXPECT_EQ((std::vector<std::string>{"Initialized", "Configuring+fetch", "Paused", "Configuring", "Running", "Paused", "Running"}),
              client.entered);
    // A new session after the pause fetches again.
    EXPECT_TRUE(client.ChangeState(kConnectClientPaused));
    // Marks the session as new while paused. The resume then goes to Configuring although a
    // configuration had been applied, and entering it clears that mark so the old one is not
    // relied on.
    client.m_SessionChanged = true;
    EXPECT_TRUE(client.ChangeState(kConnectClientRunning));
    EXPECT_EQ(kConnectClientConfiguring, client.GetState());
    EXPECT_TRUE(client.fetchStarted);
    EXPECT_FALSE(client.m_ConfigurationApplied);
}

// The list {5, 7} starts at 100 and gives events at 105, 112 and 119: the last entry repeats. An
// empty list falls back to 3600 seconds.
TEST(AppRunningTimer, EventsFollowTheListAndStayOnItsLastEntry)
{
    struct Case
    {
        std::vector<int32_t> list;
        std::vector<uint32_t> expectedGaps;
    };
    const Case cases[] = {
        {{60, 120, 120, 300, 600, 900}, {60, 120, 120, 300, 600, 900, 900}},
        {{30}, {30, 30, 30}},
        {{}, {3600, 3600}},
        {{5, 7}, {5, 7, 7}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<int32_t> list;
        list.assign(c.list.begin(), c.list.end());
        AppRunningTimer timer;
        timer.Configure(list);
        uint32_t now = 100;
        EXPECT_FALSE(timer.UpdateAppRunningTimer(now, list)) << "the first tick only starts the timer";
        for (uint32_t gap : c.expectedGaps)
        {
            // Asking one second early must not disturb the timer, as the event is still expected
            // at the exact second.
            EXPECT_FALSE(timer.UpdateAppRunningTimer(now + gap - 1, list)) << gap << " one second early";
            EXPECT_TRUE(timer.UpdateAppRunningTimer(now + gap, list)) << gap;
            // The next gap is measured from the event just sent.
            now += gap;
        }
        EXPECT_FALSE(timer.UpdateAppRunningTimer(now - 50, list)) << "a clock going backwards sends nothing";
    }
}
}  // namespace

#include "Modules/ZolvaAnalytics/ConnectClientCore.h"
#include "Modules/JsonSerialization/JSONRead.h"

namespace
{
// A client core started from fixed settings; counts its fetches and app-running events.
class SessionDrivenClient : public ConnectClientCore
{
public:
    bool allowStart = true;
    int fetches = 0;
    int appRunning = 0;

    // The document goes through the client's own endpoint policy into the store; the second call
    // then lets a Configuring client go on to Running.
    void ApplyDocument(const std::string& doc)
    {
        JSONRead reader(doc.data(), doc.size(), 0);
        ApplyConfigDocument(reader);
        OnConfigApplied();
    }

protected:
    // Replaces the reading of real settings. Returning false before any change of state keeps the
    // client in None.
    bool InitializeFromCurrentSettings() override
    {
        if (!allowStart)
            return false;
        ChangeState(kConnectClientInitialized);
        return true;
    }
    bool OnEnterConfiguring() override
    {
        const bool fetch = ConnectClientCore::OnEnterConfiguring();
        // Entries that find a request already under way are not counted, so the number equals the
        // requests that would be sent.
        if (fetch)
            ++fetches;
        return fetch;
    }
    // Counts instead of building and sending a real event.
    void SendAppRunningEvent() override { ++appRunning; }
};

// The client hears of the session only through the callback, so each expectation checks the pair
// together: the state it lands in, the number of fetches and the session id it took over.
TEST(ConnectClientSession, TheSessionDrivesTheClientThroughConfiguringRunningAndPaused)
{
    FakeSessionEnvironment env;
    ZolvaConnectService service(env);
    SessionDrivenClient client;
    service.GetSessionStateCallbacks().Register(&ConnectClientCore::OnSessionStateChangedCallback, &client);

    service.OnSessionStateChange(kSessionStarted);
    // One Started notification takes the client from None through Initialized to Configuring.
    EXPECT_EQ(kConnectClientConfiguring, client.GetState());
    EXPECT_EQ(1, client.fetches);
    EXPECT_EQ(service.GetSessionId(), client.GetSessionId());
    // Paused before the configuration was applied: resuming sends no second request.
    env.now += 1000;
    service.OnSessionStateChange(kSessionPaused);
    EXPECT_EQ(kConnectClientPaused, client.GetState());
    env.now += 1000;
    service.OnSessionStateChange(kSessionResumed);
    EXPECT_EQ(kConnectClientConfiguring, client.GetState());
    EXPECT_EQ(1, client.fetches);
    client.ApplyDocument("{\"connect\":{\"app_running_timeout_in_sec\":[30]}}");
    EXPECT_EQ(kConnectClientRunning, client.GetState());

    // A resume within 30 minutes goes straight back to Running; one after 30 min + 1 ms fetches.
    service.OnSessionStateChange(kSessionPaused);
    // Exactly 30 minutes still belong to the same session, so the applied configuration stays
    // valid and no request is added.
    env.now += 1800000;
    service.OnSessionStateChange(kSessionResumed);
    EXPECT_EQ(kConnectClientRunning, client.GetState());
    EXPECT_EQ(1, client.fetches);
    service.OnSessionStateChange(kSessionPaused);
    env.now += 1800001;
    service.OnSessionStateChange(kSessionResumed);
    EXPECT_EQ(kConnectClientConfiguring, client.GetState());
    EXPECT_EQ(2, client.fetches);
    // The client has to follow the service to the new id, or its events would be counted under the
    // finished session.
    EXPECT_EQ(service.GetSessionId(), client.GetSessionId());

    service.OnSessionStateChange(kSessionStopped);
    EXPECT_EQ(kConnectClientStopped, client.GetState());
}

TEST(ConnectClientSession, WithoutAStartNothingRunsAndTheTimerTicksOnlyWhileRunning)
{
    FakeSessionEnvironment env;
    ZolvaConnectService service(env);
    SessionDrivenClient client;
    client.allowStart = false;
    service.GetSessionStateCallbacks().Register(&ConnectClientCore::OnSessionStateChangedCallback, &client);
    service.OnSessionStateChange(kSessionStarted);
    EXPECT_EQ(kConnectClientNone, client.GetState()) << "no settings or a batch run: the client stays in None";

    client.allowStart = true;
    // A repeated Started would be ignored by the service, so the session is stopped first to make
    // the second start reach the client.
    service.OnSessionStateChange(kSessionStopped);
    service.OnSessionStateChange(kSessionStarted);
    client.ApplyDocument("{\"connect\":{\"app_running_timeout_in_sec\":[30]}}");
    ASSERT_EQ(kConnectClientRunning, client.GetState());
    client.ConnectClientUpdate(100);
    // 30 seconds after the previous tick an event would be due if the timer were enabled.
    client.ConnectClientUpdate(130);
    EXPECT_EQ(0, client.appRunning) << "the timer is off until enabled";
    client.SetAppRunningTimerEnabled(true);
    // The first tick after enabling starts the count. At 229 one second is missing, and 230 and
    // 260 each give an event.
    client.ConnectClientUpdate(200);
    client.ConnectClientUpdate(229);
    client.ConnectClientUpdate(230);
    client.ConnectClientUpdate(260);
    EXPECT_EQ(2, client.appRunning) << "[30]: an appRunning every 30 s";
    service.OnSessionStateChange(kSessionPaused);
    // The last event was at 260, so 30 seconds have long passed; only the paused state holds the
    // event back.
    client.ConnectClientUpdate(400);
    EXPECT_EQ(2, client.appRunning) << "nothing while paused";
}
}  // namespace

#include "Runtime/Misc/GlobalCallbacks.h"

namespace
{
TEST(ZolvaConnectService, TheEngineNotificationsDriveTheSessionWhileRegistered)
{
    FakeSessionEnvironment env;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // The callback lists are shared by the whole process and may already have entries, so the test
    // compares with the count before and not with zero.
    const int pauseBefore = callbacks.playerPauseChanged.GetNumRegistered();
    {
        ZolvaConnectService service(env);
        service.RegisterGlobalCallbacks();
        service.RegisterGlobalCallbacks();
        EXPECT_EQ(pauseBefore + 1, callbacks.playerPauseChanged.GetNumRegistered()) << "registered once";
        struct Step
        {
            void (*notify)();
            SessionState expected;
        };
        // The lambdas capture nothing, which is what lets them convert to plain function pointers.
        // The order matters, because each notification acts on the state left by the one before.
        const Step steps[] = {
            {[] { GlobalCallbacks::Get().singleSceneLoaded.Invoke(); }, kSessionStarted},
            {[] { GlobalCallbacks::Get().playerPauseChanged.Invoke(true); }, kSessionPaused},
            {[] { GlobalCallbacks::Get().playerPauseChanged.Invoke(false); }, kSessionResumed},
            {[] { GlobalCallbacks::Get().playerQuit.Invoke(); }, kSessionStopped},
        };
        for (const Step& step : steps)
        {
            // Lets a little time pass between steps, far less than the limit that would start a
            // new session on the resume.
            env.now += 10;
            step.notify();
            EXPECT_EQ(step.expected, service.GetSessionState());
        }
        service.UnregisterGlobalCallbacks();
        // Heard by a registered service, this would start a session, as in the first step; a
        // Stopped session is thus the right state to prove that it is no longer listening.
        callbacks.singleSceneLoaded.Invoke();
        EXPECT_EQ(kSessionStopped, service.GetSessionState()) << "unregistered: no longer heard";
        // Registered once more so that the destructor at the end of this scope has something to
        // remove; otherwise the count below would be right without it.
        service.RegisterGlobalCallbacks();
    }
    EXPECT_EQ(pauseBefore, callbacks.playerPauseChanged.GetNumRegistered()) << "the destructor unregisters";
}
}  // namespace

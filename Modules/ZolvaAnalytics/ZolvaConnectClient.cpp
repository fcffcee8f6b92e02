/*
 * Runs the connect client, which sends analytics events and fetches remote configuration. Session
 * changes from ZolvaConnectService drive its states: initialized sets up the handler, configuring
 * reads the cached configuration and then asks the server for a new one, running starts the data
 * session and the dispatch, and paused and stopped save values and push out queued events. File
 * reads hand their follow-up work to the main thread through jobs that hold a reference to the
 * client. The two derived classes refresh their enabled services before the base fills the header.
 * The module hooks create the service before the client and destroy them in reverse.
 */
#include "Modules/ZolvaAnalytics/ZolvaConnectClient.h"

#include "Modules/JsonSerialization/JSONRead.h"
#include "Modules/JsonSerialization/JSONWrite.h"
#include "Modules/ZolvaAnalytics/ZolvaConnectService.h"
#include "Modules/ZolvaAnalytics/ZolvaConnectSettings.h"
#include "PlatformDependent/iPhonePlayer/ApplicationInfo.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/Input/TimeSinceStartup.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Scripting/ModuleScriptingClasses.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/EngineVersion.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/Word.h"

#include <chrono>

using namespace ZolvaEngine::Analytics;
using ZolvaEngine::CloudWebService::CloudServiceHandler;
using ZolvaEngine::CloudWebService::CloudHeaderList;

namespace
{
const char kConnectValuesPreference[] = "zolva.analytics_values";
const char kConnectServiceAnalytics[] = "analytics";
const char kConnectServiceDeviceStats[] = "deviceStats";

ZolvaConnectService* g_ConnectService = nullptr;
ZolvaAnalytics* g_Analytics = nullptr;

// The analytics script classes' entries of the four notifications.
const int kConnectScriptSessionStateChanged = 1;
// These numbers are positions in the table from GetZolvaAnalyticsScriptingClasses, so they have to
// change whenever its order does.
const int kConnectScriptBeforeFetch = 4;
const int kConnectScriptUpdateCompleted = 5;
const int kConnectScriptUpdated = 6;

// The script method of an entry, when the player's scripts are running and hold it; a program
// without scripts (a tool, a test) asks for no table at all.
bool ConnectScriptEntryAvailable(int entry)
{
    MonoManager* scripts = static_cast<MonoManager*>(GetManagerPtrFromContext(ManagerContext::kMonoManager));
    if (scripts == nullptr || !scripts->HasStarted())
        return false;
    // Scripts that do not load the analytics assembly have nothing to tell: the table would
    // report each of its classes missing.
    if (scripts->GetScriptingClass("ZolvaEngine.ZolvaAnalyticsModule.dll", "ZolvaEngine.Analytics", "AnalyticsSessionInfo") == nullptr)
        return false;
    // A table that is present can still have an empty slot, so the entry itself is tested before a
    // proxy is called.
    void** table = GetZolvaAnalyticsScriptingClasses();
    return table != nullptr && table[entry] != nullptr;
}

void ConnectScriptSessionStateChanged(SessionState state, uint64_t id, uint64_t elapsed, bool newSession)
{
    if (ConnectScriptEntryAvailable(kConnectScriptSessionStateChanged))
        Scripting::ZolvaEngine::Analytics::AnalyticsSessionInfoProxy::CallSessionStateChanged((int)state, (int64_t)id, (int64_t)elapsed,
                                                                                                newSession, nullptr);
}

void ConnectScriptBeforeFetch()
{
    if (ConnectScriptEntryAvailable(kConnectScriptBeforeFetch))
        Scripting::ZolvaEngine::RemoteSettingsProxy::RemoteSettingsBeforeFetchFromServer(nullptr);
}

void ConnectScriptUpdateCompleted(bool fromServer, bool changed, int32_t response)
{
    if (ConnectScriptEntryAvailable(kConnectScriptUpdateCompleted))
        Scripting::ZolvaEngine::RemoteSettingsProxy::RemoteSettingsUpdateCompleted(fromServer, changed, response, nullptr);
}

void ConnectScriptUpdated(bool fromServer)
{
    if (ConnectScriptEntryAvailable(kConnectScriptUpdated))
        Scripting::ZolvaEngine::RemoteSettingsProxy::RemoteSettingsUpdated(fromServer, nullptr);
}
}

// ---- BaseZolvaConnectClient ----

BaseZolvaConnectClient::BaseZolvaConnectClient(ZolvaConnectService& service)
    : m_Service(service), m_HandlerSink(*this), m_RemoteConfig(new RemoteConfigHandler())
{
}

BaseZolvaConnectClient::~BaseZolvaConnectClient()
{
    // Shutdown leaves m_Handler null when it runs to its end, so this branch serves the case where
    // it returned early.
    if (m_Handler != nullptr)
    {
        m_Handler->SetListener(nullptr);
        m_Handler->Release();
        m_Handler = nullptr;
    }
    SetRecordSink(nullptr);
    if (m_ConnectKeyRegistered)
        m_RemoteConfig->GetKeyCallbacks("connect").Unregister(&BaseZolvaConnectClient::ConnectKeyThunk, this);
    m_RemoteConfig->Release();
}

void BaseZolvaConnectClient::Release()
{
    // fetch_sub gives the count before the subtraction, so 1 marks the last reference. Shutdown is
    // called here and not in the destructor because it enters the stopped state through virtual
    // methods, which need the derived parts of the object to be alive.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    Shutdown();
    delete this;
}

uint64_t BaseZolvaConnectClient::GetCurrentTimeMs()
{
    // Wall time and engine clock are captured together once, and later calls add the engine
    // clock's progress to that wall time. A change to the system clock during the run therefore
    // does not move timestamps. If the first call saw 1000000 ms at clock 5.0, a call at clock 7.5
    // returns 1002500. A clock that went backwards counts as no progress.
    static const uint64_t s_WallAtFirstUse = (uint64_t)std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::system_clock::now().time_since_epoch())
                                                 .count();
    static const double s_ClockAtFirstUse = GetTimeSinceStartup();
    const double delta = GetTimeSinceStartup() - s_ClockAtFirstUse;
    return s_WallAtFirstUse + (uint64_t)(delta > 0.0 ? delta * 1000.0 : 0.0);
}

bool BaseZolvaConnectClient::HandlerSink::QueueEvent(CloudEventRecord* record)
{
    // Returns false before a handler exists and after Shutdown has dropped it.
    return m_Client.m_Handler != nullptr && m_Client.m_Handler->QueueEvent(record);
}

void BaseZolvaConnectClient::ConnectKeyThunk(const void* self, const core::string&, JSONRead& reader, bool)
{
    static_cast<BaseZolvaConnectClient*>(const_cast<void*>(self))->ApplyConfigDocument(reader);
}

void BaseZolvaConnectClient::ScheduleMainThread(void (*job)(void*))
{
    // The job gets a raw pointer, so it carries a reference of its own. A job function has to end
    // with Release, or the client is never deleted.
    AddRef();
    GetBackgroundJobQueue().ScheduleMainThreadJob(job, this);
}

void BaseZolvaConnectClient::OnSessionStateChanged(SessionState state, uint64_t sessionId, uint64_t elapsed)
{
    m_Header.sessionid = sessionId;
    // A stop skips the core's handling and goes through Shutdown, which also lets go of the
    // handler.
    if (state == kSessionStopped)
    {
        m_SessionChanged = sessionId != GetSessionId();
        Shutdown();
        return;
    }
    // This and the state are taken before the core call, which can change them. The ads id is then
    // asked for only if the state really moved, and not on a pause or when the same session
    // resumes.
    const bool sameResumed = state == kSessionResumed && sessionId == GetSessionId();
    const ConnectClientState before = GetState();
    ConnectClientCore::OnSessionStateChanged(state, sessionId, elapsed);
    if (state != kSessionPaused && !sameResumed && GetState() != before)
        RequestAdsId();
}

void BaseZolvaConnectClient::OnEnterInitialized()
{
    SetState(kConnectClientInitialized);
    m_ConfigurationApplied = false;
    const ConnectClientSetup& setup = GetSetup();
    m_Header.appid = setup.applicationId;
    m_Header.sdkVersion = FormatString("z%s", GetEngineVersionText());
    m_Header.platform = "iPhonePlayer";
    m_Header.platformid = 8;
    m_Header.localprojectid = setup.localProjectId;
    BuildSettings* build = GetBuildSettingsPtr();
    m_Header.debugDevice = build != nullptr && build->isDebugBuild;
    m_Header.userid = m_Service.GetCloudUserId();
    m_Header.sessionid = GetSessionId();
    m_Header.serviceDisabled = !IsAnyServiceEnabled();
    // A handler that is still held is reused. A new one gets a reference, which Shutdown or the
    // destructor gives back.
    if (m_Handler == nullptr)
    {
        m_Handler = CreateServiceHandler();
        if (m_Handler != nullptr)
            m_Handler->AddRef();
    }
    if (!m_ConnectKeyRegistered)
        m_ConnectKeyRegistered = m_RemoteConfig->GetKeyCallbacks("connect").Register(&BaseZolvaConnectClient::ConnectKeyThunk, this);
    if (m_Handler != nullptr)
    {
        const uint32_t flags = (uint32_t)setup.initMode;
        // The handler may be initialized already, since the analytics class gets it from a shared
        // manager that returns an existing one.
        if (!m_Handler->IsInitialized())
            m_Handler->Initialize(setup.applicationId.c_str(), flags);
        m_Handler->SetListener(this);
        SetRecordSink(&m_HandlerSink);
    }
    // The handler's folder stands in for the persistent data folder: it falls back to the cache
    // folder, so the values go beside the configuration whenever the handler runs.
    m_PersistentDataPathAvailable = m_Handler != nullptr && m_Handler->IsInitialized();
}

bool BaseZolvaConnectClient::OnEnterConfiguring()
{
    if (!ConnectClientCore::OnEnterConfiguring())
        return false;
    // Reset before the read starts, because OnFileRead branches on these values and can be called
    // once ReadFileAsync is under way. A code of -1 stands for no response yet.
    m_CameFromServer.store(false);
    m_ConfigurationReread.store(false);
    m_RequestSentOnWorker.store(false);
    m_ResponseCode.store(-1);
    m_RemoteConfig->ClearLastConfigHash();
    if (m_Handler != nullptr)
        m_Handler->ReadFileAsync("config");
    return true;
}

void BaseZolvaConnectClient::OnFileRead(const core::string&, const core::string& contents, bool success)
{
    if (GetState() == kConnectClientStopped)
        return;
    m_RemoteConfig->ApplyConfig(contents, m_CameFromServer.load(), success, m_ResponseCode.load());
    // Done once and ahead of the request: OnDownloadDone puts a new entity tag in the same values,
    // and a later restore could lay an older stored one over it.
    if (!m_PersistentValuesRestored)
    {
        m_PersistentValuesRestored = true;
        RestorePersistentValues();
    }
    // exchange returns the old value, so the first read after entering configuring sends the
    // request and later ones take the path below. A usual start runs: cached file read, request
    // sent, download done, file read again, OnConfigAppliedJob.
    if (!m_RequestSentOnWorker.exchange(true))
    {
        ScheduleMainThread(&BaseZolvaConnectClient::SendConfigRequestJob);
        return;
    }
    m_ConfigurationReread.store(true);
    // A client that is past configuring has taken the new values through ApplyConfig above and
    // needs no change of state.
    if (GetState() == kConnectClientConfiguring)
        ScheduleMainThread(&BaseZolvaConnectClient::OnConfigAppliedJob);
}

void BaseZolvaConnectClient::SendConfigRequestJob(void* self)
{
    BaseZolvaConnectClient* client = static_cast<BaseZolvaConnectClient*>(self);
    // Looked at again because the client may have stopped while the job was waiting. Release has
    // to stay the last step, as it can delete the client.
    if (client->GetState() != kConnectClientStopped)
        client->SendConfigRequest();
    client->Release();
}

void BaseZolvaConnectClient::OnConfigAppliedJob(void* self)
{
    BaseZolvaConnectClient* client = static_cast<BaseZolvaConnectClient*>(self);
    if (client->GetState() == kConnectClientConfiguring)
        client->OnConfigApplied();
    client->Release();
}

void BaseZolvaConnectClient::SendConfigRequest()
{
    m_ConfigurationRequestSent = true;
    m_RemoteConfig->GetBeforeFetchCallbacks().Invoke();
    // The session and the enabled services may have changed since the header was filled on
    // entering initialized.
    m_Header.sessionid = GetSessionId();
    m_Header.serviceDisabled = !IsAnyServiceEnabled();
    JSONWrite writer;
    if (writer.BeginMember(m_DispatchConfig.commonKey.c_str(), 0))
    {
        m_Header.WriteJSON(writer);
        writer.EndMember();
    }
    writer.OutputToString(m_ConfigRequestContent);
    m_ConfigRequestContent += "\n";
    const core::string url = GetConfigRequestUrl();
    // Without an endpoint or an enabled service nothing is asked for: what the cached
    // configuration gave is what the client runs with.
    if (url.empty() || !IsAnyServiceEnabled() || m_Handler == nullptr)
    {
        // OnConfigApplied is for a client still waiting in configuring; in another state there is
        // nothing to move on.
        if (GetState() == kConnectClientConfiguring)
            OnConfigApplied();
        return;
    }
    // The download is started here, where the handler's download list is kept; it runs
    // asynchronously and its end comes back through OnDownloadDone.
    m_CameFromServer.store(false);
    m_ResponseCode.store(-1);
    const CloudHeaderList headers = {{"Accept", "*/*"}, {"Content-Type", "application/json"}};
    // DownloadFile is called whatever the state is. If it refuses, a configuring client goes on at
    // once with the configuration it has, instead of waiting for a download that did not start.
    if (!m_Handler->DownloadFile("config", url.c_str(), headers, m_ConfigRequestContent) && GetState() == kConnectClientConfiguring)
        OnConfigApplied();
}

void BaseZolvaConnectClient::OnDownloadDone(const core::string&, const core::string& entityTag, bool, uint32_t responseCode)
{
    if (GetState() == kConnectClientStopped)
        return;
    if (!entityTag.empty() && m_PersistentValues != nullptr)
        m_PersistentValues->configEtag = entityTag;
    // By this rule a code of 304 counts as an answer from the server and 0 does not.
    m_CameFromServer.store(responseCode != 0);
    m_ResponseCode.store((int32_t)responseCode);
    // The file is read again whatever the outcome, because this second OnFileRead is what takes a
    // configuring client on to running.
    if (m_Handler != nullptr)
        m_Handler->ReadFileAsync("config");
}

// Needs a handler, which OnEnterRunning checks before the call. The session id goes into the
// header first, since ToText produces the text that the session starts with.
void BaseZolvaConnectClient::StartDataSession()
{
    const GroupingConfig& grouping = GetConfigStore().Current()->session.grouping;
    m_Header.sessionid = GetSessionId();
    m_Handler->StartSession(m_Header.ToText().c_str(), grouping.maxNumInQueue, grouping.maxTimeoutInSec);
}

void BaseZolvaConnectClient::ConfigureDispatch()
{
    // Keeping the shared pointer holds this configuration alive while grouping refers into it,
    // even if the store moves on to a newer one.
    std::shared_ptr<const ConnectConfig> config = GetConfigStore().Current();
    CloudHeaderList headers;
    if (m_Header.debugDevice)
        headers.push_back({"debug_device", "true"});
    const GroupingConfig& grouping = config->session.grouping;
    m_DispatchConfig.defaultMode = 1;
    m_DispatchConfig.maxEventsPerRequest = grouping.maxNumInGroup;
    m_DispatchConfig.archiveExpirySeconds = grouping.archivedSessionExpiryTimeInSec;
    m_DispatchConfig.maxContinuousRequests = grouping.maxContinuousRequest;
    m_DispatchConfig.continuousPauseSeconds = grouping.maxContinuousRequestTimeoutInSec;
    // m_DispatchConfig outlives a session, so without this the delays would pile up each time the
    // client enters running.
    m_DispatchConfig.retryDelays.clear();
    for (int32_t delay : config->session.dispatchRetryInSec)
        m_DispatchConfig.retryDelays.push_back((uint32_t)delay);
    const ConnectClientSetup& setup = GetSetup();
    // An override from the setup beats the configuration, and the two URLs are chosen separately:
    // with just eventUrlOverride set, mode 1 uses it and mode 2 keeps eventsNewEndPoint.
    m_DispatchConfig.mode1Url = !setup.eventUrlOverride.empty() ? setup.eventUrlOverride : config->eventsEndPoint;
    m_DispatchConfig.mode2Url = !setup.newEventUrlOverride.empty() ? setup.newEventUrlOverride : config->eventsNewEndPoint;
    // Without an endpoint the dispatcher is not started: the session stays in the archive (a
    // started dispatcher would count a request to no URL as delivered and drop the events).
    if (m_DispatchConfig.mode1Url.empty() && m_DispatchConfig.mode2Url.empty())
        return;
    m_Handler->Configure(m_DispatchConfig, headers);
}

DeviceInfoSources BaseZolvaConnectClient::ReadDeviceInfoSources()
{
    // A source function set on the client takes the place of the platform's own values.
    return m_DeviceInfoSource ? m_DeviceInfoSource() : ReadPlatformDeviceInfoSources();
}

void BaseZolvaConnectClient::OnEnterRunning()
{
    SetState(kConnectClientRunning);
    if (m_Handler != nullptr)
    {
        // Only a changed session drops the retry delay; a client that returns to running in the
        // same session keeps it.
        if (m_SessionChanged)
            m_Handler->ResetRetryDelay();
        StartDataSession();
        ConfigureDispatch();
    }
    // Read before the flag is set below, because CheckAppUpdate has to see the state from before
    // this run. On a first run this is false, the install event is queued, the stored flag becomes
    // true, and CheckAppUpdate still receives false.
    const bool wasInstalled = m_PersistentValues != nullptr && m_PersistentValues->appInstalled;
    const DeviceInfoSources sources = ReadDeviceInfoSources();
    if (m_SessionChanged)
    {
        AppStartEvent start;
        QueueEventImmediate(start);
        if (!wasInstalled)
        {
            AppInstallEvent install;
            install.zolvaVersion = sources.engineVersion;
            install.appVersion = sources.appVersion;
            QueueEventImmediate(install);
            if (m_PersistentValues != nullptr)
                m_PersistentValues->appInstalled = true;
        }
    }
    if (m_PersistentValues != nullptr)
        CheckAppUpdate(wasInstalled, sources, *m_PersistentValues, m_DeviceInfoCache, [this](CloudServiceEvent& event) { QueueEventImmediate(event); });
    // Comes after the install flag and CheckAppUpdate have made their changes, so that the next
    // start finds the app marked as installed and does not report it again.
    SavePersistentValues();
    FlushPendingRecords();
    // Cleared at the end because the steps above depend on it. Entering running again in the same
    // session then queues no second start event.
    m_SessionChanged = false;
}

void BaseZolvaConnectClient::SendAppRunningEvent()
{
    AppRunningEvent running;
    // Whole seconds, cut off and not rounded: 61900 gives 61.
    running.duration = (uint32_t)(m_Service.GetSessionElapsedTime() / 1000);
    running.localTimeOffset = LocalTimeOffsetMilliseconds();
    QueueEvent(running, false);
}

void BaseZolvaConnectClient::SendAppRunningAndSave()
{
    SendAppRunningEvent();
    SavePersistentValues();
}

void BaseZolvaConnectClient::OnEnterPaused()
{
    // Comes before Flush so that the event is part of what gets flushed.
    SendAppRunningAndSave();
    SetState(kConnectClientPaused);
    if (m_Handler != nullptr)
    {
        m_Handler->Flush();
        m_Handler->PauseSession(true);
    }
}

void BaseZolvaConnectClient::OnEnterStopped()
{
    // A paused client sent this event and saved its values on entering pause, so going from paused
    // to stopped does not report the time twice.
    if (GetState() == kConnectClientRunning)
        SendAppRunningAndSave();
    AppStopEvent stop;
    QueueEventImmediate(stop);
    // The process may end right after this: the last events go out now, within a bound so that
    // a dead server cannot hold the quit; what misses it stays archived for the next run.
    if (m_Handler != nullptr)
        m_Handler->DeliverQueued(m_QuitDeliveryLimitMs);
    SetState(kConnectClientStopped);
    if (m_Handler != nullptr)
    {
        m_Handler->EndSession();
        m_Handler->StopDispatcher();
    }
}

bool BaseZolvaConnectClient::Shutdown()
{
    // A null handler means that nothing was set up or that Shutdown has already run, so a repeated
    // call does nothing. A call from inside a state change is refused too.
    if (GetState() == kConnectClientNone || m_Handler == nullptr || IsChangingState())
        return false;
    // This runs OnEnterStopped, which still queues and delivers events, so the sink and the
    // handler have to stay in place until it returns.
    ChangeState(kConnectClientStopped);
    if (m_ConnectKeyRegistered)
    {
        m_RemoteConfig->GetKeyCallbacks("connect").Unregister(&BaseZolvaConnectClient::ConnectKeyThunk, this);
        m_ConnectKeyRegistered = false;
    }
    SetRecordSink(nullptr);
    m_Handler->SetListener(nullptr);
    m_Handler->Release();
    m_Handler = nullptr;
    return true;
}

void BaseZolvaConnectClient::QueueEvent(CloudServiceEvent& event, bool immediate)
{
    // Events are dropped here, not held for later, while no service is enabled or the
    // configuration is switched off.
    if (!IsAnyServiceEnabled() || !GetConfigStore().Current()->enabled)
        return;
    // Has to come before ToJson, which turns the event into the text that is queued.
    event.SetTimestamp(GetCurrentTimeMs());
    core::string text;
    ZolvaEngine::CloudWebService::ToJson(event, text, GetProtocolVersion(), kConnectServiceAnalytics);
    QueueEventText(text.c_str(), event.GetFlags(), immediate, true);
}

void BaseZolvaConnectClient::SavePersistentValues()
{
    if (m_PersistentValues == nullptr)
        return;
    const core::string text = PersistentValuesToText(*m_PersistentValues);
    // RestorePersistentValues tests the same condition. If the two differed, values would be
    // written to one place and looked for in the other.
    if (m_PersistentDataPathAvailable && m_Handler != nullptr)
        m_Handler->WriteFile("values", text.c_str(), text.size());
    else
        PlayerPrefs::SetString(kConnectValuesPreference, text);
}

void BaseZolvaConnectClient::RestorePersistentValues()
{
    if (m_PersistentValues == nullptr)
        return;
    core::string text;
    if (m_PersistentDataPathAvailable && m_Handler != nullptr)
    {
        // Without a readable file the values stay as they are.
        if (!m_Handler->ReadFile("values", text))
            return;
    }
    else
        text = PlayerPrefs::GetString(kConnectValuesPreference, core::string());
    PersistentValuesFromText(text, *m_PersistentValues);
}

// ---- ZolvaConnectClient ----

ZolvaConnectClient::ZolvaConnectClient(ZolvaConnectService& service)
    : BaseZolvaConnectClient(service), m_Prefs(RemoteConfigSettings::Create("prefs", &RemoteConfigSettings::CallScriptUpdated, false))
{
    // The base class accepts a null m_PersistentValues and then neither saves nor restores;
    // pointing it at m_Values turns both on.
    m_PersistentValues = &m_Values;
    UpdateDeviceStatsService();
}

ZolvaConnectClient::~ZolvaConnectClient()
{
    // Does nothing if the callbacks are already gone. Otherwise it has to unbind m_Prefs before
    // Destroy takes it away.
    UnregisterCallbacks();
    RemoteConfigSettings::Destroy(m_Prefs);
}

void ZolvaConnectClient::SetServiceEnabled(const core::string& name, bool enabled)
{
    // The counter moves only when the set does: enabling a name twice counts once, and disabling
    // an absent one changes nothing.
    const bool present = m_EnabledServices.count(name) != 0;
    if (enabled && !present)
    {
        m_EnabledServices.insert(name);
        ++m_EnabledServiceCount;
    }
    else if (!enabled && present)
    {
        m_EnabledServices.erase(name);
        if (m_EnabledServiceCount != 0)
            --m_EnabledServiceCount;
    }
}

void ZolvaConnectClient::UpdateDeviceStatsService()
{
    const ZolvaConnectSettings* settings = GetConnectSettings();
    SetServiceEnabled(kConnectServiceDeviceStats,
                      m_DeviceStatsAllowed && GetConfigStore().Current()->enabled && settings != nullptr && settings->m_Enabled);
}

void ZolvaConnectClient::OnEnterInitialized()
{
    // Goes ahead of the base call, which derives serviceDisabled in the header from the services
    // enabled by then.
    UpdateDeviceStatsService();
    BaseZolvaConnectClient::OnEnterInitialized();
    if (GetConfigStore().Current()->limitUserTracking)
        GetSessionHeader().deviceid = "unknown";
    else
        GetSessionHeader().deviceid = ZolvaGetDeviceUniqueIdentifier();
    core::string buildGuid;
    if (BuildSettings* build = GetBuildSettingsPtr())
    {
        const SettingsGUID& g = build->buildGUID;
        // A GUID with four zero words counts as not set, and the header then gets an empty text.
        if (g.data[0] != 0 || g.data[1] != 0 || g.data[2] != 0 || g.data[3] != 0)
            buildGuid = GUIDToString(GUID(g.data[0], g.data[1], g.data[2], g.data[3]));
    }
    GetSessionHeader().buildGuid = buildGuid;
}

void ZolvaConnectClient::RequestAdsId()
{
    const ZolvaConnectSettings* settings = GetConnectSettings();
    if (settings == nullptr || !settings->m_ZolvaAdsSettings.IsEnabled() || !IsInteractiveSession() ||
        GetConfigStore().Current()->limitUserTracking)
        return;
    AdsIdHandler::Get().Request(this);
}

void ZolvaConnectClient::OnAdsIdReceived(const core::string& id, bool trackingEnabled, const core::string& error)
{
    // With an error or an empty id no event is queued, so a blank adsId is not reported.
    if (!error.empty() || id.empty())
        return;
    DeviceInfoEvent info;
    info.adsId = id;
    info.adsTracking = trackingEnabled;
    QueueEvent(info, false);
}

namespace
{
void ConnectClientSessionThunk(const void* client, SessionState state, uint64_t id, uint64_t elapsed)
{
    static_cast<BaseZolvaConnectClient*>(const_cast<void*>(client))->OnSessionStateChanged(state, id, elapsed);
}
}

void ZolvaConnectClient::ConnectClientUpdateStep()
{
    // The step table takes a plain function, so the client is found through g_Analytics, which is
    // null before creation and again once it is being destroyed.
    if (g_Analytics != nullptr && g_Analytics->AreCallbacksRegistered())
        g_Analytics->ConnectClientUpdate((uint32_t)GetTimeSinceStartup());
}

void ZolvaConnectClient::CloudWebServicesUpdateStep()
{
    ZolvaEngine::CloudWebService::GetCloudWebServicesManager().Update();
}

void ZolvaConnectClient::RegisterCallbacks()
{
    if (m_CallbacksRegistered)
        return;
    m_CallbacksRegistered = true;
    // UnregisterCallbacks has to pass this same pair of function and pointer.
    m_Service.GetSessionStateCallbacks().Register(&ConnectClientSessionThunk, this);
    m_Prefs->Bind(GetRemoteConfigHandler());
    PlayerLoopStepTable::Get().RegisterNativeStep("EarlyUpdate", "ZolvaConnectClientUpdate", &ZolvaConnectClient::ConnectClientUpdateStep);
    PlayerLoopStepTable::Get().RegisterNativeStep("EarlyUpdate", "CloudWebServicesUpdate", &ZolvaConnectClient::CloudWebServicesUpdateStep);
}

void ZolvaConnectClient::UnregisterCallbacks()
{
    if (!m_CallbacksRegistered)
        return;
    m_CallbacksRegistered = false;
    PlayerLoopStepTable::Get().RegisterNativeStep("EarlyUpdate", "ZolvaConnectClientUpdate", nullptr);
    m_Prefs->Unbind();
    m_Service.GetSessionStateCallbacks().Unregister(&ConnectClientSessionThunk, this);
}

// ---- ZolvaAnalytics ----

ZolvaAnalytics::ZolvaAnalytics(ZolvaConnectService& service) : ZolvaConnectClient(service)
{
    if (!m_AnalyticsLocallyEnabled)
    {
        m_AnalyticsLocallyEnabled = true;
        UpdateAnalyticsService();
    }
}

ZolvaAnalytics::~ZolvaAnalytics()
{
    // Has to run at this level: once the base destructor has started, its own call no longer
    // reaches the "analytics" key or the extra reference to the remote configuration.
    ZolvaAnalytics::UnregisterCallbacks();
}

CloudServiceHandler* ZolvaAnalytics::CreateServiceHandler()
{
    return ZolvaEngine::CloudWebService::GetCloudWebServicesManager().GetOrCreateServiceHandler(ZolvaEngine::CloudWebService::kCloudServiceAnalytics);
}

int ZolvaAnalytics::GetAnalyticsState() const
{
    const ZolvaConnectSettings* settings = GetConnectSettings();
    // 1 means off in the settings, or no settings at all, and is decided before the other two.
    // With the settings on, 0 needs both the local and the remote switch, and 2 means that at
    // least one of them is off.
    if (settings == nullptr || !settings->m_ZolvaAnalyticsSettings.IsEnabled())
        return 1;
    return m_AnalyticsLocallyEnabled && m_AnalyticsEnabledByRemote.load() ? 0 : 2;
}

void ZolvaAnalytics::UpdateAnalyticsService()
{
    const ZolvaConnectSettings* settings = GetConnectSettings();
    SetServiceEnabled(kConnectServiceAnalytics, m_AnalyticsLocallyEnabled && m_AnalyticsEnabledByRemote.load() && settings != nullptr &&
                                                    settings->m_ZolvaAnalyticsSettings.IsEnabled());
}

void ZolvaAnalytics::OnEnterInitialized()
{
    // As with the device stats, the service set has to be current before the base call writes the
    // header.
    UpdateAnalyticsService();
    ZolvaConnectClient::OnEnterInitialized();
}

void ZolvaAnalytics::AnalyticsKeyThunk(const void* self, const core::string&, JSONRead& reader, bool)
{
    ZolvaAnalytics* analytics = static_cast<ZolvaAnalytics*>(const_cast<void*>(self));
    // If the section cannot be read, the last remote switch stays in force.
    if (ReadAnalyticsConfig(reader, analytics->m_AnalyticsConfig))
        analytics->m_AnalyticsEnabledByRemote.store(analytics->m_AnalyticsConfig.enabled);
}

void ZolvaAnalytics::RegisterCallbacks()
{
    ZolvaConnectClient::RegisterCallbacks();
    if (m_AnalyticsCallbacksRegistered)
        return;
    m_AnalyticsCallbacksRegistered = true;
    // A reference of its own keeps the handler alive until UnregisterCallbacks has removed the key
    // callback.
    m_AnalyticsRemoteConfig = GetRemoteConfigHandler();
    m_AnalyticsRemoteConfig->AddRef();
    SetAppRunningTimerEnabled(true);
    m_AnalyticsRemoteConfig->GetKeyCallbacks("analytics").Register(&ZolvaAnalytics::AnalyticsKeyThunk, this);
}

void ZolvaAnalytics::UnregisterCallbacks()
{
    ZolvaConnectClient::UnregisterCallbacks();
    if (!m_AnalyticsCallbacksRegistered)
        return;
    m_AnalyticsCallbacksRegistered = false;
    m_AnalyticsRemoteConfig->GetKeyCallbacks("analytics").Unregister(&ZolvaAnalytics::AnalyticsKeyThunk, this);
    m_AnalyticsRemoteConfig->Release();
    m_AnalyticsRemoteConfig = nullptr;
}

// ---- module hooks ----

void CreateConnectServices(void*)
{
    // A hook that is already set is kept, so one installed earlier wins over the script calls.
    // With the null checks further down, calling this function again changes nothing.
    if (ZolvaConnectService::ScriptNotification() == nullptr)
        ZolvaConnectService::ScriptNotification() = &ConnectScriptSessionStateChanged;
    RemoteConfigSettings::ScriptCalls& calls = RemoteConfigSettings::GetScriptCalls();
    if (calls.beforeFetchFromServer == nullptr)
        calls.beforeFetchFromServer = &ConnectScriptBeforeFetch;
    if (calls.updateCompleted == nullptr)
        calls.updateCompleted = &ConnectScriptUpdateCompleted;
    if (calls.updated == nullptr)
        calls.updated = &ConnectScriptUpdated;
    // The service goes first, because the client takes it by reference and registers its session
    // callback with it.
    if (g_ConnectService == nullptr)
    {
        g_ConnectService = new ZolvaConnectService();
        g_ConnectService->RegisterGlobalCallbacks();
    }
    if (g_Analytics == nullptr)
    {
        g_Analytics = new ZolvaAnalytics(*g_ConnectService);
        g_Analytics->RegisterCallbacks();
    }
}

void DestroyConnectServices(void*)
{
    if (g_Analytics != nullptr)
    {
        // The client is unregistered and taken out of g_Analytics before Release, so neither
        // session callbacks nor GetZolvaAnalytics lead to it while Shutdown runs.
        g_Analytics->UnregisterCallbacks();
        ZolvaAnalytics* analytics = g_Analytics;
        g_Analytics = nullptr;
        analytics->Release();
    }
    // Goes after the client's Release, since the shutdown in there reads the elapsed session time
    // from the service.
    if (g_ConnectService != nullptr)
    {
        g_ConnectService->UnregisterGlobalCallbacks();
        delete g_ConnectService;
        g_ConnectService = nullptr;
    }
}

ZolvaConnectService* GetZolvaConnectService() { return g_ConnectService; }
ZolvaAnalytics* GetZolvaAnalytics() { return g_Analytics; }

namespace
{
// The module registers no engine classes of its own here.
const ModuleTable kZolvaAnalyticsModuleTable = {"ZolvaAnalytics", nullptr, 0};

void ZolvaAnalyticsModuleCallback(void*) {}

void RegisterZolvaAnalyticsModule(ModuleManager& manager)
{
    manager.RegisterModule(&kZolvaAnalyticsModuleTable, &CreateConnectServices, &ZolvaAnalyticsModuleCallback, &DestroyConnectServices);
}

// The constructor of the global object runs during static initialisation and just hands over the
// register function, so no ModuleManager is needed at that point.
struct ZolvaAnalyticsModuleRegistration
{
    ZolvaAnalyticsModuleRegistration() { AddStaticModuleRegistration(&RegisterZolvaAnalyticsModule); }
} gZolvaAnalyticsModuleRegistration;
}

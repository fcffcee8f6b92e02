// App.AnalyticsTracker: hit texts, their transport and the offline cache with its loop.

#include "Scripts/App/Services/AnalyticsTracker.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/HTTP/HttpClient.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/PlayerPrefs.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace App
{
namespace
{
KAVRIN_EXTERN(TrackerReachability, "ZolvaEngine.Application::get_internetReachability()", int32_t());
KAVRIN_EXTERN(TrackerSystemLanguage, "ZolvaEngine.Application::get_systemLanguage()", int32_t());
KAVRIN_EXTERN(TrackerRealtime, "ZolvaEngine.Time::get_realtimeSinceStartup()", float());
KAVRIN_EXTERN(TrackerDeviceModel, "ZolvaEngine.SystemInfo::GetDeviceModel()", kavrin::String*());
KAVRIN_EXTERN(TrackerOperatingSystem, "ZolvaEngine.SystemInfo::GetOperatingSystem()", kavrin::String*());
KAVRIN_EXTERN(TrackerRandomRange, "ZolvaEngine.Random::RandomRangeInt(System.Int32,System.Int32)", int32_t(int32_t, int32_t));

constexpr const char* kTrackerHitTypeTexts[9] = {"pageview", "screenview", "event", "transaction", "item", "social", "exception", "timing", ""};
constexpr const char* kTrackerListedValues[8] = {"detail", "click", "add", "remove", "checkout", "checkout_option", "purchase", "refund"};
constexpr const char kTrackerAppNameName[] = "&app=";
constexpr const char kTrackerCommon2Name[] = "&appid=";
constexpr const char kTrackerAppVersionName[] = "&ver=";
constexpr const char kTrackerCommon4Name[] = "&installer=";
constexpr const char kTrackerUserLanguageName[] = "&lang=";
constexpr const char kTrackerCommon6Name[] = "&res=";
constexpr const char kTrackerCommonFlag[] = "&anon=1";
constexpr const char kTrackerCommon8Name[] = "&view=";
constexpr const char kTrackerCommon9Name[] = "&ref=";
constexpr const char kTrackerTrueText[] = "1";
constexpr const char kTrackerFalseText[] = "0";
constexpr const char kTrackerCustomPrefix[] = "&cx";
constexpr const char kTrackerIndexedPrefix[] = "&gi";
constexpr const char kTrackerIndexedInfix[] = "it";
constexpr const char kTrackerIndexedSuffix[] = "nm";
constexpr const char kTrackerPlaceholderProperty[] = "XX-00000000-0";
constexpr const char kTrackerDemoName[] = "AnalyticsDemo";
// Device families of the agent header, and the marker of the second family's OS text.
constexpr const char* kTrackerFamilies[3] = {"iPhone", "iPad", "iPod"};
constexpr const char kTrackerOsMarker[] = "OS ";

// The 42 system languages of the engine, as language texts.
constexpr const char* kTrackerLanguages[42] = {
    "af", "ar", "eu", "be", "bg", "ca", "zh", "cs", "da", "nl", "en", "et", "fo", "fi", "fr", "de", "el", "he", "is", "id", "it",
    "ja", "ko", "lv", "lt", "no", "pl", "pt", "ro", "ru", "sh", "sk", "sl", "es", "sv", "th", "tr", "uk", "vi", "zh-hans", "zh-hant", "hu"};

std::string TrackerUtf8(kavrin::String* text) { return ZolvaEngine::ScriptText(text); }

void TrackerLog(ZolvaEngine::LogType type, const std::string& line) { ZolvaEngine::Debug_LogText(type, line.c_str(), nullptr); }

std::string TrackerUrlEscape(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text)
    {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~')
            out += static_cast<char>(c);
        else
        {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// ---- the engine's defaults of the environment ----

int32_t TrackerDefaultReachability() { return TrackerReachability(); }
int64_t TrackerDefaultNow()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}
double TrackerDefaultLoopSeconds() { return TrackerRealtime(); }
std::string TrackerDefaultModel() { return TrackerUtf8(TrackerDeviceModel()); }
std::string TrackerDefaultOs() { return TrackerUtf8(TrackerOperatingSystem()); }
int32_t TrackerDefaultLanguage() { return TrackerSystemLanguage(); }
int32_t TrackerDefaultRandom(int32_t min, int32_t max) { return TrackerRandomRange(min, max); }

AnalyticsEnvironment TrackerDefaults()
{
    return AnalyticsEnvironment{&TrackerDefaultReachability, &TrackerDefaultNow, &TrackerDefaultLoopSeconds, &TrackerDefaultModel,
                                &TrackerDefaultOs, &TrackerDefaultLanguage, &TrackerDefaultRandom};
}

struct TrackerClassData
{
    AnalyticsEnvironment environment = TrackerDefaults();
    std::string plainAddress;
    std::string httpsAddress;
    AnalyticsTracker* instance = nullptr;
    bool logHits = true;
    std::vector<kavrin::IEnumerator*> hostlessRoutines;

    // The instance lives as long as the process, and no collection finalizes a tracker this data
    // still holds: its native state (cache files, queued hits) goes with the data at exit.
    ~TrackerClassData();
};

TrackerClassData& TrackerData()
{
    static TrackerClassData data;
    return data;
}
}

// ---- requests ----

namespace
{
std::atomic<int> s_TrackerRequestsInFlight{0};
}

struct AnalyticsRequest
{
    std::mutex lock;
    bool done = false;
    std::string error;
    std::string reply;
    std::string content;   // the hit text as sent
    std::unique_ptr<http::Connection> connection;

    void Finish(const std::string& errorText)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (done)
            return;
        done = true;
        error = errorText;
        --s_TrackerRequestsInFlight;
    }
};

bool AnalyticsRequest_IsDone(AnalyticsRequest* request)
{
    if (request == nullptr)
        return true;
    std::lock_guard<std::mutex> guard(request->lock);
    return request->done;
}

std::string AnalyticsRequest_Error(AnalyticsRequest* request)
{
    if (request == nullptr)
        return "no request";
    std::lock_guard<std::mutex> guard(request->lock);
    return request->error;
}

std::string AnalyticsRequest_Reply(AnalyticsRequest* request)
{
    if (request == nullptr)
        return std::string();
    std::lock_guard<std::mutex> guard(request->lock);
    return request->reply;
}

void AnalyticsRequest_Release(AnalyticsRequest* request)
{
    if (request == nullptr)
        return;
    if (request->connection)
        request->connection->Cancel();
    request->Finish("cancelled");
    delete request;
}

namespace
{
// Requests nobody waits for: kept until they are done, then freed by the next send.
std::vector<AnalyticsRequest*>& TrackerDetached()
{
    static std::vector<AnalyticsRequest*> requests;
    return requests;
}

void TrackerReapDetached()
{
    std::vector<AnalyticsRequest*>& requests = TrackerDetached();
    for (size_t i = 0; i < requests.size();)
    {
        if (AnalyticsRequest_IsDone(requests[i]))
        {
            AnalyticsRequest_Release(requests[i]);
            requests[i] = requests.back();
            requests.pop_back();
        }
        else
            ++i;
    }
}

void TrackerDetach(AnalyticsRequest* request)
{
    TrackerReapDetached();
    if (request != nullptr)
        TrackerDetached().push_back(request);
}
}

namespace
{
AnalyticsRequest* TrackerPost(const std::string& address, const std::string& content, const http::Headers& headers)
{
    auto* request = new AnalyticsRequest();
    request->content = content;
    ++s_TrackerRequestsInFlight;
    if (address.empty())
    {
        request->Finish("no analytics endpoint is configured");
        return request;
    }
    http::Request post;
    post.method = "POST";
    post.url = address;
    post.headers = headers;
    post.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    post.body.assign(content.begin(), content.end());
    post.timeoutSeconds = 30;
    http::Callbacks callbacks;
    callbacks.response = [request](int status, const http::Headers&, uint64_t) {
        if (status >= 400)
            request->Finish("HTTP status " + std::to_string(status));
    };
    callbacks.data = [request](const uint8_t* bytes, size_t count, uint64_t) {
        std::lock_guard<std::mutex> guard(request->lock);
        if (request->done)
            return;
        if (request->reply.size() + count > kAnalyticsMaxReplyBytes)
        {
            request->done = true;
            --s_TrackerRequestsInFlight;
            request->error = "the reply is over " + std::to_string(kAnalyticsMaxReplyBytes) + " bytes";
            request->reply.clear();
            return;
        }
        request->reply.append(reinterpret_cast<const char*>(bytes), count);
    };
    callbacks.error = [request](int code, const std::string& message) { request->Finish("error " + std::to_string(code) + ": " + message); };
    callbacks.finished = [request] { request->Finish(std::string()); };
    request->connection = std::make_unique<http::Connection>(std::move(post), std::move(callbacks));
    request->connection->Start();
    return request;
}

// The answer test: accepted when the reply starts with the letters G, I, F and has 4 bytes.
int TrackerJudge(AnalyticsRequest* request)
{
    if (!AnalyticsRequest_Error(request).empty())
        return kAnalyticsCacheError;
    const std::string reply = AnalyticsRequest_Reply(request);
    if (reply.size() >= 4 && reply.compare(0, 3, "GIF") == 0)
        return kAnalyticsCacheVerified;
    return kAnalyticsCacheUnexpectedAnswer;
}
}

// ---- state ----

struct AnalyticsTrackerState
{
    std::string baseParameters;
    std::string hit;
    bool hitOverflowed = false;
    int32_t hitType = kAnalyticsHitNone;
    bool urlEscaping = true;
    bool useHttps = true;
    ZolvaEngine::MonoBehaviour* host = nullptr;
    std::string propertyIdentifier;
    std::string clientIdentifier;
    std::string common4, common6, common9, common10;
    std::string appName, appVersion, common2;
    bool commonFlag = false;
    std::string common8;
    std::string userLanguage;
    bool disabled = false;

    bool useOfflineCache = false;
    std::string cacheFilePath;
    std::FILE* reader = nullptr;
    std::FILE* writer = nullptr;
    int32_t storedCount = -1;
    int32_t sentCount = -1;
    int32_t cacheState = kAnalyticsCacheNoConnection;
    float waitIdle = 5.0f, waitBusy = 0.25f, waitAfterError = 20.0f, waitAfterUnexpected = 10.0f, waitBetweenHits = 1.0f;
    http::Headers extraHeaders;
};

namespace
{
AnalyticsTrackerState& TrackerState(AnalyticsTracker* self)
{
    if (self->state == 0)
        self->state = reinterpret_cast<intptr_t>(new AnalyticsTrackerState());
    return *reinterpret_cast<AnalyticsTrackerState*>(self->state);
}

std::string TrackerEscape(AnalyticsTrackerState& s, const std::string& text) { return s.urlEscaping ? TrackerUrlEscape(text) : text; }

// The hit text has a ceiling; a hit that would pass it is marked and dropped when sent.
void TrackerAppendRaw(AnalyticsTrackerState& s, const std::string& text)
{
    if (s.hitOverflowed)
        return;
    if (s.hit.size() + text.size() > kAnalyticsHitMaxCharacters)
    {
        s.hitOverflowed = true;
        return;
    }
    s.hit += text;
}

void TrackerAppend(AnalyticsTrackerState& s, const char* name, const std::string& value)
{
    TrackerAppendRaw(s, std::string(name) + value);
}

void TrackerEmptyHit(AnalyticsTrackerState& s)
{
    s.hit.clear();
    s.hitOverflowed = false;
}

void TrackerStartRoutine(AnalyticsTrackerState& s, kavrin::IEnumerator* routine)
{
    if (s.host != nullptr)
        ZolvaEngine::MonoBehaviour_StartCoroutine(s.host, routine);
    else
        TrackerData().hostlessRoutines.push_back(routine);
}

// Resumes one of our own coroutine bodies; false once it has ended.
bool TrackerResume(kavrin::IEnumerator* routine)
{
    auto* object = reinterpret_cast<kavrin::CoroutineObject*>(routine);
    if (object->frame == 0)
        return false;
    auto frame = std::coroutine_handle<kavrin::CoroutinePromise>::from_address(reinterpret_cast<void*>(object->frame));
    if (frame.done())
        return false;
    frame.resume();
    if (frame.done())
    {
        object->frame = 0;
        return false;
    }
    return true;
}

const char* TrackerHitName(int32_t hitType)
{
    switch (hitType)
    {
        case kAnalyticsHitScreenView: return "screen view";
        case kAnalyticsHitEvent: return "event";
        case kAnalyticsHitException: return "exception";
        default: return "hit";
    }
}

void TrackerLogHit(const std::string& what)
{
    if (TrackerData().logHits)
        TrackerLog(ZolvaEngine::LogType::Log, "Analytics " + what);
}

// ---- the cache file ----

// The cache file goes through the script layer's file rules: below a sandbox folder, never
// through a link planted at it or at a folder on its way.
std::FILE* TrackerOpenCache(AnalyticsTrackerState& s, bcl::FileStreamMode mode)
{
    std::string problem;
    std::FILE* file = bcl::File_OpenStream(s.cacheFilePath, mode, problem);
    if (file == nullptr && mode != bcl::FileStreamMode::Read)
        TrackerLog(ZolvaEngine::LogType::Warning, "The analytics cache file cannot be used: " + problem);
    return file;
}

// ---- preferences of the cache ----

int32_t TrackerReadCount(const char* key) { return ZolvaEngine::PlayerPrefs_GetIntDefault(kavrin_string_new(key), 0); }
void TrackerWriteCount(const char* key, int32_t value) { ZolvaEngine::PlayerPrefs_SetInt(kavrin_string_new(key), value); }

int32_t& TrackerStored(AnalyticsTrackerState& s)
{
    if (s.storedCount < 0)
        s.storedCount = std::max(0, TrackerReadCount(kAnalyticsStoredCountKey));
    return s.storedCount;
}

int32_t& TrackerSent(AnalyticsTrackerState& s)
{
    if (s.sentCount < 0)
        s.sentCount = std::max(0, TrackerReadCount(kAnalyticsSentCountKey));
    return s.sentCount;
}

// Reads one line of at most `limit` bytes into `line` (without its end). A longer line is read
// to its end and reported as too long. False at the end of the file or on a read error.
enum class TrackerLine
{
    Read,
    TooLong,
    None,
};
TrackerLine TrackerReadLine(std::FILE* file, std::string& line, size_t limit)
{
    line.clear();
    bool any = false;
    bool tooLong = false;
    int c;
    // One reader per file on the main thread: no locking per character.
    while ((c = getc_unlocked(file)) != EOF)
    {
        any = true;
        if (c == '\n')
            break;
        if (line.size() < limit)
            line += static_cast<char>(c);
        else
            tooLong = true;
    }
    if (!any)
        return TrackerLine::None;
    return tooLong ? TrackerLine::TooLong : TrackerLine::Read;
}

bool TrackerParseInt64(const std::string& text, int64_t& value)
{
    if (text.empty() || text.size() > 19)
        return false;
    size_t at = 0;
    bool negative = false;
    if (text[0] == '-')
    {
        negative = true;
        at = 1;
        if (text.size() == 1)
            return false;
    }
    int64_t result = 0;
    for (; at < text.size(); ++at)
    {
        if (text[at] < '0' || text[at] > '9')
            return false;
        result = result * 10 + (text[at] - '0');
    }
    value = negative ? -result : result;
    return true;
}

// A hit that failed once keeps neither its cache buster nor its queue time: they are appended
// again when it is sent from the cache, and would otherwise pile up with each retry. Answers the
// queue time that was removed (-1: none).
int64_t TrackerStripRetryParameters(std::string& text)
{
    const size_t buster = text.rfind(kAnalyticsCacheBusterName);
    if (buster != std::string::npos && text.find('&', buster + 1) == std::string::npos)
        text.erase(buster);
    int64_t queued = -1;
    const size_t queue = text.rfind(kAnalyticsQueueTimeName);
    if (queue != std::string::npos && text.find('&', queue + 1) == std::string::npos)
    {
        if (!TrackerParseInt64(text.substr(queue + std::strlen(kAnalyticsQueueTimeName)), queued) || queued < 0)
            queued = -1;
        text.erase(queue);
    }
    return queued;
}

// Rewrites the file with its newest unsent lines that fit below the keep sizes together with the
// next line: the oldest are dropped (already sent lines first) and the counts start again over
// what is kept.
void TrackerBoundCache(AnalyticsTrackerState& s, size_t nextLineBytes)
{
    std::FILE* file = TrackerOpenCache(s, bcl::FileStreamMode::Read);
    if (file == nullptr)
        return;
    const int32_t pending = TrackerStored(s) - TrackerSent(s);
    std::fseek(file, 0, SEEK_SET);
    std::vector<std::string> lines;
    std::string line;
    int32_t index = 0;
    TrackerLine got;
    while ((got = TrackerReadLine(file, line, kAnalyticsHitMaxCharacters + 64)) != TrackerLine::None)
    {
        if (index++ >= TrackerSent(s) && got == TrackerLine::Read)
            lines.push_back(line);
    }
    std::fclose(file);
    int64_t bytes = static_cast<int64_t>(nextLineBytes);
    size_t keepFrom = lines.size();
    while (keepFrom > 0 && static_cast<int32_t>(lines.size() - keepFrom) + 1 < kAnalyticsCacheKeepLines &&
           bytes + static_cast<int64_t>(lines[keepFrom - 1].size()) + 1 <= kAnalyticsCacheKeepBytes)
    {
        --keepFrom;
        bytes += static_cast<int64_t>(lines[keepFrom].size()) + 1;
    }
    std::FILE* out = TrackerOpenCache(s, bcl::FileStreamMode::Replace);
    if (out == nullptr)
        return;
    for (size_t i = keepFrom; i < lines.size(); ++i)
    {
        std::fwrite(lines[i].data(), 1, lines[i].size(), out);
        std::fputc('\n', out);
    }
    std::fclose(out);
    const size_t dropped = static_cast<size_t>(pending > 0 ? pending : 0) - (lines.size() - keepFrom);
    TrackerLog(ZolvaEngine::LogType::Warning,
               "The analytics cache is full: the " + std::to_string(dropped) + " oldest hits are dropped.");
    s.storedCount = static_cast<int32_t>(lines.size() - keepFrom);
    s.sentCount = 0;
    TrackerWriteCount(kAnalyticsStoredCountKey, s.storedCount);
    TrackerWriteCount(kAnalyticsSentCountKey, 0);
}
}

// ---- set-up ----

void AnalyticsTracker_SetEnvironment(const AnalyticsEnvironment& environment)
{
    const AnalyticsEnvironment defaults = TrackerDefaults();
    AnalyticsEnvironment& e = TrackerData().environment;
    e.internetReachability = environment.internetReachability ? environment.internetReachability : defaults.internetReachability;
    e.nowMillis = environment.nowMillis ? environment.nowMillis : defaults.nowMillis;
    e.loopSeconds = environment.loopSeconds ? environment.loopSeconds : defaults.loopSeconds;
    e.deviceModel = environment.deviceModel ? environment.deviceModel : defaults.deviceModel;
    e.operatingSystem = environment.operatingSystem ? environment.operatingSystem : defaults.operatingSystem;
    e.systemLanguage = environment.systemLanguage ? environment.systemLanguage : defaults.systemLanguage;
    e.randomRange = environment.randomRange ? environment.randomRange : defaults.randomRange;
}

const AnalyticsEnvironment& AnalyticsTracker_GetEnvironment() { return TrackerData().environment; }

AnalyticsTracker* AnalyticsTracker_get_Instance()
{
    TrackerClassData& data = TrackerData();
    if (data.instance == nullptr)
    {
        data.instance = reinterpret_cast<AnalyticsTracker*>(kavrin_object_new(App_AnalyticsTracker));
        AnalyticsTracker_ctor(data.instance);
    }
    return data.instance;
}

void AnalyticsTracker_ctor(AnalyticsTracker* self)
{
    self->state = reinterpret_cast<intptr_t>(new AnalyticsTrackerState());
}

// A tracker no script reaches any more (one replaced by a reset) closes its cache files and frees
// its native state.
void AnalyticsTracker_Finalize(AnalyticsTracker* self)
{
    if (self->state == 0)
        return;
    AnalyticsTracker_CloseCacheReader(self);
    AnalyticsTracker_CloseCacheWriter(self);
    delete reinterpret_cast<AnalyticsTrackerState*>(self->state);
    self->state = 0;
}

TrackerClassData::~TrackerClassData()
{
    if (instance != nullptr)
        AnalyticsTracker_Finalize(instance);
}

void AnalyticsTracker_SetCollectionAddresses(kavrin::String* plainAddress, kavrin::String* httpsAddress)
{
    TrackerData().plainAddress = TrackerUtf8(plainAddress);
    TrackerData().httpsAddress = TrackerUtf8(httpsAddress);
}

void AnalyticsTracker_Initialize(AnalyticsTracker* self, ZolvaEngine::MonoBehaviour* host, kavrin::String* propertyIdentifier,
                                 kavrin::String* clientIdentifier, kavrin::String* applicationName, kavrin::String* applicationVersion,
                                 bool useHttps, kavrin::String* cacheFilePath)
{
    AnalyticsTrackerState& s = TrackerState(self);
    const AnalyticsEnvironment& env = TrackerData().environment;
    s.host = host;
    s.propertyIdentifier = TrackerEscape(s, TrackerUtf8(propertyIdentifier));
    s.useHttps = useHttps;
    s.clientIdentifier = TrackerUrlEscape(TrackerUtf8(clientIdentifier));
    s.appName = TrackerUrlEscape(TrackerUtf8(applicationName));
    s.appVersion = TrackerUrlEscape(TrackerUtf8(applicationVersion));
    s.disabled = false;
    s.cacheFilePath = TrackerUtf8(cacheFilePath);
    s.useOfflineCache = !s.cacheFilePath.empty();
    TrackerEmptyHit(s);

    const int32_t language = env.systemLanguage();
    s.userLanguage = language >= 0 && language < 42 ? kTrackerLanguages[language] : "Unknown";

    s.baseParameters = std::string(kAnalyticsFirstBaseParameter) + kAnalyticsPropertyName + s.propertyIdentifier + kAnalyticsClientName + s.clientIdentifier;

    s.extraHeaders.clear();
    const std::string model = env.deviceModel();
    const std::string os = env.operatingSystem();
    for (int family = 0; family < 3; ++family)
    {
        if (model.rfind(kTrackerFamilies[family], 0) != 0)
            continue;
        std::string version = os;
        if (family == 1)
        {
            const size_t marker = os.find(kTrackerOsMarker);
            if (marker != std::string::npos)
                version = os.substr(marker);
        }
        for (char& c : version)
            if (c == '.')
                c = '_';
        s.extraHeaders.emplace_back(kAnalyticsAgentHeader, std::string("ZolvaApp/1.0 (") + kTrackerFamilies[family] + "; CPU " + version + " like a phone)");
        break;
    }
    if (s.useOfflineCache)
        TrackerStartRoutine(s, AnalyticsTracker_CacheLoop(self));
}

bool AnalyticsTracker_get_IsDisabled(AnalyticsTracker* self) { return TrackerState(self).disabled; }

void AnalyticsTracker_SetDisabled(AnalyticsTracker* self, bool disabled)
{
    TrackerState(self).disabled = disabled;
    if (disabled)
        AnalyticsTracker_ResetCache(self);
}

void AnalyticsTracker_SetEscaping(AnalyticsTracker* self, bool urlEscaping) { TrackerState(self).urlEscaping = urlEscaping; }

bool AnalyticsTracker_CanSendNow(AnalyticsTracker* self)
{
    AnalyticsTrackerState& s = TrackerState(self);
    if (TrackerData().environment.internetReachability() == 0)
        return false;
    // Without an endpoint nothing can be sent: hits are cached (or dropped without a cache).
    if ((s.useHttps ? TrackerData().httpsAddress : TrackerData().plainAddress).empty())
        return false;
    return !s.useOfflineCache || s.cacheState == kAnalyticsCacheVerified;
}

bool AnalyticsTracker_IsHitPending(AnalyticsTracker* self)
{
    AnalyticsTrackerState& s = TrackerState(self);
    return s.hitType != kAnalyticsHitNone || !s.hit.empty();
}

bool AnalyticsTracker_CheckSettings(AnalyticsTracker* self)
{
    AnalyticsTrackerState& s = TrackerState(self);
    if (s.propertyIdentifier != TrackerEscape(s, kTrackerPlaceholderProperty))
        return false;
    // The player has no loaded-level name to compare: the demonstration setup is its app name.
    return s.appName.empty() || s.appName != kTrackerDemoName;
}

void AnalyticsTracker_SetAppName(AnalyticsTracker* self, kavrin::String* text) { TrackerState(self).appName = TrackerEscape(TrackerState(self), TrackerUtf8(text)); }
void AnalyticsTracker_SetAppVersion(AnalyticsTracker* self, kavrin::String* text)
{
    TrackerState(self).appVersion = TrackerEscape(TrackerState(self), TrackerUtf8(text));
}
void AnalyticsTracker_SetUserLanguage(AnalyticsTracker* self, kavrin::String* text)
{
    TrackerState(self).userLanguage = TrackerEscape(TrackerState(self), TrackerUtf8(text));
}
void AnalyticsTracker_SetCommonText2(AnalyticsTracker* self, kavrin::String* text) { TrackerState(self).common2 = TrackerEscape(TrackerState(self), TrackerUtf8(text)); }
void AnalyticsTracker_SetCommonText4(AnalyticsTracker* self, kavrin::String* text) { TrackerState(self).common4 = TrackerEscape(TrackerState(self), TrackerUtf8(text)); }
void AnalyticsTracker_SetCommonText6(AnalyticsTracker* self, kavrin::String* text) { TrackerState(self).common6 = TrackerEscape(TrackerState(self), TrackerUtf8(text)); }
void AnalyticsTracker_SetCommonText8(AnalyticsTracker* self, kavrin::String* text) { TrackerState(self).common8 = TrackerEscape(TrackerState(self), TrackerUtf8(text)); }
void AnalyticsTracker_SetCommonText9(AnalyticsTracker* self, kavrin::String* text, bool useEscapingFunction)
{
    AnalyticsTrackerState& s = TrackerState(self);
    s.common9 = useEscapingFunction ? TrackerEscape(s, TrackerUtf8(text)) : TrackerUrlEscape(TrackerUtf8(text));
}
void AnalyticsTracker_SetCommonText10(AnalyticsTracker* self, kavrin::String* text) { TrackerState(self).common10 = TrackerUtf8(text); }
void AnalyticsTracker_SetCommonFlag(AnalyticsTracker* self, bool flag) { TrackerState(self).commonFlag = flag; }

// ---- hits ----

bool AnalyticsTracker_BeginHit(AnalyticsTracker* self, int32_t hitType)
{
    AnalyticsTrackerState& s = TrackerState(self);
    if (!AnalyticsTracker_CanSendNow(self) && !s.useOfflineCache)
        return false;
    if (hitType < 0 || hitType > kAnalyticsHitType7)
        return false;
    s.hitType = hitType;
    TrackerEmptyHit(s);
    TrackerAppendRaw(s, s.baseParameters);
    TrackerAppend(s, kAnalyticsHitTypeName, kTrackerHitTypeTexts[hitType]);
    return true;
}

kavrin::String* AnalyticsTracker_ClearHit(AnalyticsTracker* self)
{
    AnalyticsTrackerState& s = TrackerState(self);
    TrackerEmptyHit(s);
    s.hitType = kAnalyticsHitNone;
    return kavrin_string_empty();
}

void AnalyticsTracker_AppendCommonParameters(AnalyticsTracker* self)
{
    AnalyticsTrackerState& s = TrackerState(self);
    const std::pair<const char*, const std::string*> values[] = {
        {kTrackerAppNameName, &s.appName},           {kTrackerCommon2Name, &s.common2}, {kTrackerAppVersionName, &s.appVersion},
        {kTrackerCommon4Name, &s.common4},           {kTrackerUserLanguageName, &s.userLanguage}, {kTrackerCommon6Name, &s.common6}};
    for (const auto& value : values)
        if (!value.second->empty())
            TrackerAppend(s, value.first, *value.second);
    if (s.commonFlag)
        TrackerAppendRaw(s, kTrackerCommonFlag);
    if (!s.common8.empty())
        TrackerAppend(s, kTrackerCommon8Name, s.common8);
    if (!s.common9.empty())
        TrackerAppend(s, kTrackerCommon9Name, s.common9);
}

bool AnalyticsTracker_SendHit(AnalyticsTracker* self)
{
    AnalyticsTrackerState& s = TrackerState(self);
    if (s.disabled)
    {
        AnalyticsTracker_ClearHit(self);
        return false;
    }
    if (s.hitType == kAnalyticsHitNone)
        return false;
    AnalyticsTracker_AppendCommonParameters(self);
    if (s.hitOverflowed)
    {
        TrackerLog(ZolvaEngine::LogType::Warning,
                   std::string("An analytics ") + TrackerHitName(s.hitType) + " over " + std::to_string(kAnalyticsHitMaxCharacters) +
                       " characters is dropped.");
        AnalyticsTracker_ClearHit(self);
        return false;
    }
    if (AnalyticsTracker_CanSendNow(self))
    {
        TrackerDetach(AnalyticsTracker_SendNow(self, false));
        return true;
    }
    if (!s.useOfflineCache)
    {
        AnalyticsTracker_ClearHit(self);
        return false;
    }
    std::string text = s.hit;
    AnalyticsTracker_ClearHit(self);
    return AnalyticsTracker_StoreHit(self, text);
}

AnalyticsRequest* AnalyticsTracker_SendNow(AnalyticsTracker* self, bool force)
{
    AnalyticsTrackerState& s = TrackerState(self);
    const int32_t random = TrackerData().environment.randomRange(0, 2147483647);
    // Appended past the ceiling if need be: a hit that fit is never refused for its buster.
    s.hit += kAnalyticsCacheBusterName + std::to_string((random ^ kAnalyticsCacheBusterMask) & 0x7FFFFFFF);
    std::string text = s.hit;
    AnalyticsTracker_ClearHit(self);
    if (!s.useOfflineCache || force)
        return AnalyticsTracker_SendRequest(self, text);
    TrackerStartRoutine(s, AnalyticsTracker_SendChecked(self, AnalyticsTracker_SendRequest(self, text)));
    return nullptr;
}

AnalyticsRequest* AnalyticsTracker_SendRequest(AnalyticsTracker* self, const std::string& hitText)
{
    AnalyticsTrackerState& s = TrackerState(self);
    return TrackerPost(s.useHttps ? TrackerData().httpsAddress : TrackerData().plainAddress, hitText, s.extraHeaders);
}

kavrin::IEnumerator* AnalyticsTracker_SendChecked(AnalyticsTracker* self, AnalyticsRequest* request)
{
    while (!AnalyticsRequest_IsDone(request))
        co_yield nullptr;
    const int verdict = TrackerJudge(request);
    if (verdict != kAnalyticsCacheVerified)
    {
        TrackerState(self).cacheState = verdict;
        AnalyticsTracker_StoreHit(self, request->content);
    }
    AnalyticsRequest_Release(request);
}

// ---- send operations ----

namespace
{
// A required text given as null carries its name with an empty value.
void TrackerText(AnalyticsTracker* self, const char* name, kavrin::String* text)
{
    AnalyticsTrackerState& s = TrackerState(self);
    TrackerAppend(s, name, TrackerEscape(s, TrackerUtf8(text)));
}
void TrackerUrlText(AnalyticsTracker* self, const char* name, kavrin::String* text) { TrackerAppend(TrackerState(self), name, TrackerUrlEscape(TrackerUtf8(text))); }
void TrackerOptionalText(AnalyticsTracker* self, const char* name, kavrin::String* text)
{
    if (text != nullptr && kavrin_string_length(text) > 0)
        TrackerText(self, name, text);
}
void TrackerNumber(AnalyticsTracker* self, const char* name, int64_t value) { TrackerAppend(TrackerState(self), name, std::to_string(value)); }
void TrackerAmount(AnalyticsTracker* self, const char* name, float value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(value));
    TrackerAppend(TrackerState(self), name, buffer);
}
bool TrackerIsType(AnalyticsTracker* self, int32_t type) { return TrackerState(self).hitType == type; }

void TrackerLogSend(AnalyticsTracker* self, const std::string& what)
{
    TrackerLogHit(what + (AnalyticsTracker_CanSendNow(self) ? " (sent)." : TrackerState(self).useOfflineCache ? " (cached)." : " (dropped: offline)."));
}
}

void AnalyticsTracker_SendScreenViewHit(AnalyticsTracker* self, kavrin::String* screenName)
{
    if (TrackerState(self).disabled)
        return;
    AnalyticsTracker_BeginHit(self, kAnalyticsHitScreenView);
    TrackerText(self, kAnalyticsScreenName, screenName);
    TrackerLogSend(self, "screen view \"" + TrackerUtf8(screenName) + "\"");
    AnalyticsTracker_SendHit(self);
}

void AnalyticsTracker_SendEventHit(AnalyticsTracker* self, kavrin::String* category, kavrin::String* action, kavrin::String* label, int32_t value)
{
    if (TrackerState(self).disabled)
        return;
    AnalyticsTracker_BeginHit(self, kAnalyticsHitEvent);
    AnalyticsTracker_AddEventCategory(self, category);
    AnalyticsTracker_AddEventAction(self, action);
    if (label != nullptr)
        AnalyticsTracker_AddEventLabel(self, label);
    if (value >= 0)
        AnalyticsTracker_AddEventValue(self, value);
    // The label is left out of the log: it may carry the client id.
    TrackerLogSend(self, "event \"" + TrackerUtf8(category) + "\" \"" + TrackerUtf8(action) + "\"");
    AnalyticsTracker_SendHit(self);
}

void AnalyticsTracker_SendExceptionHit(AnalyticsTracker* self, kavrin::String* description, bool fatal)
{
    if (TrackerState(self).disabled)
        return;
    AnalyticsTracker_BeginHit(self, kAnalyticsHitException);
    if (description != nullptr && kavrin_string_length(description) > 0)
        AnalyticsTracker_AddExceptionDescription(self, description);
    AnalyticsTracker_AddExceptionFatal(self, fatal);
    TrackerLogSend(self, std::string("exception (") + (fatal ? "fatal" : "not fatal") + ")");
    AnalyticsTracker_SendHit(self);
}

void AnalyticsTracker_SendHitType0(AnalyticsTracker* self, kavrin::String* t1, kavrin::String* t2, kavrin::String* t3)
{
    if (TrackerState(self).disabled)
        return;
    AnalyticsTracker_BeginHit(self, kAnalyticsHitType0);
    TrackerText(self, "&host=", t1);
    TrackerUrlText(self, "&page=", t2);
    TrackerOptionalText(self, "&title=", t3);
    AnalyticsTracker_SendHit(self);
}

void AnalyticsTracker_SendHitType3(AnalyticsTracker* self, kavrin::String* t1, kavrin::String* t2, kavrin::String* t3, float a1, float a2, float a3)
{
    if (TrackerState(self).disabled)
        return;
    AnalyticsTracker_BeginHit(self, kAnalyticsHitType3);
    TrackerText(self, "&tid=", t1);
    TrackerOptionalText(self, "&aff=", t2);
    if (a1 != 0)
        TrackerAmount(self, "&rev=", a1);
    if (a2 != 0)
        TrackerAmount(self, "&ship=", a2);
    if (a3 != 0)
        TrackerAmount(self, "&tax=", a3);
    if (TrackerIsType(self, kAnalyticsHitType3) || TrackerIsType(self, kAnalyticsHitType4))
        TrackerOptionalText(self, "&cur=", t3);
    AnalyticsTracker_SendHit(self);
}

void AnalyticsTracker_SendHitType4(AnalyticsTracker* self, kavrin::String* t1, kavrin::String* t2, int32_t n, kavrin::String* t3, kavrin::String* t4,
                                   kavrin::String* t5, float a)
{
    if (TrackerState(self).disabled)
        return;
    AnalyticsTracker_BeginHit(self, kAnalyticsHitType4);
    TrackerText(self, "&tid=", t1);
    if (TrackerIsType(self, kAnalyticsHitType4))
    {
        TrackerText(self, "&iname=", t2);
        if (a != 0)
            TrackerAmount(self, "&iprice=", a);
        if (n != 0)
            TrackerNumber(self, "&iqty=", n);
        TrackerOptionalText(self, "&icode=", t3);
        TrackerOptionalText(self, "&ivar=", t4);
        TrackerOptionalText(self, "&cur=", t5);
    }
    AnalyticsTracker_SendHit(self);
}

void AnalyticsTracker_SendHitType5(AnalyticsTracker* self, kavrin::String* t1, kavrin::String* t2, kavrin::String* t3)
{
    if (TrackerState(self).disabled)
        return;
    AnalyticsTracker_BeginHit(self, kAnalyticsHitType5);
    if (TrackerIsType(self, kAnalyticsHitType5))
    {
        TrackerText(self, "&snet=", t1);
        TrackerText(self, "&sact=", t2);
        TrackerUrlText(self, "&starget=", t3);
    }
    AnalyticsTracker_SendHit(self);
}

void AnalyticsTracker_SendHitType7(AnalyticsTracker* self, kavrin::String* t1, kavrin::String* t2, int32_t n, kavrin::String* t3)
{
    if (TrackerState(self).disabled)
        return;
    AnalyticsTracker_BeginHit(self, kAnalyticsHitType7);
    if (TrackerIsType(self, kAnalyticsHitType7))
    {
        TrackerText(self, "&tcat=", t1);
        TrackerText(self, "&tvar=", t2);
        TrackerNumber(self, "&ttime=", n);
        TrackerOptionalText(self, "&tlbl=", t3);
    }
    AnalyticsTracker_SendHit(self);
}

void AnalyticsTracker_SendHitType7Metrics(AnalyticsTracker* self, int32_t m1, int32_t m2, int32_t m3, int32_t m4, int32_t m5)
{
    if (TrackerState(self).disabled)
        return;
    AnalyticsTracker_BeginHit(self, kAnalyticsHitType7);
    if (TrackerIsType(self, kAnalyticsHitType7))
    {
        const std::pair<const char*, int32_t> metrics[] = {{"&plt=", m1}, {"&dns=", m2}, {"&pdt=", m3}, {"&rrt=", m4}, {"&tcp=", m5}};
        for (const auto& metric : metrics)
            if (metric.second >= 0)
                TrackerNumber(self, metric.first, metric.second);
    }
    AnalyticsTracker_SendHit(self);
}

// ---- appenders ----

void AnalyticsTracker_AddEventCategory(AnalyticsTracker* self, kavrin::String* text)
{
    if (TrackerIsType(self, kAnalyticsHitEvent))
        TrackerText(self, kAnalyticsEventCategoryName, text);
}
void AnalyticsTracker_AddEventAction(AnalyticsTracker* self, kavrin::String* text)
{
    if (TrackerIsType(self, kAnalyticsHitEvent))
        TrackerText(self, kAnalyticsEventActionName, text);
}
void AnalyticsTracker_AddEventLabel(AnalyticsTracker* self, kavrin::String* text)
{
    if (TrackerIsType(self, kAnalyticsHitEvent))
        TrackerText(self, kAnalyticsEventLabelName, text);
}
void AnalyticsTracker_AddEventValue(AnalyticsTracker* self, int32_t value)
{
    if (TrackerIsType(self, kAnalyticsHitEvent) && value >= 0)
        TrackerNumber(self, kAnalyticsEventValueName, value);
}
void AnalyticsTracker_AddExceptionDescription(AnalyticsTracker* self, kavrin::String* text)
{
    if (TrackerIsType(self, kAnalyticsHitException))
        TrackerText(self, kAnalyticsExceptionDescriptionName, text);
}
void AnalyticsTracker_AddExceptionFatal(AnalyticsTracker* self, bool fatal)
{
    if (TrackerIsType(self, kAnalyticsHitException))
        TrackerAppend(TrackerState(self), kAnalyticsExceptionFatalName, fatal ? kTrackerTrueText : kTrackerFalseText);
}
void AnalyticsTracker_AppendFixedParameter(AnalyticsTracker* self) { TrackerAppendRaw(TrackerState(self), kAnalyticsFixedParameter); }
void AnalyticsTracker_AppendListedValue(AnalyticsTracker* self, int32_t k)
{
    if (k >= 0 && k < 8)
        TrackerAppend(TrackerState(self), "&pa=", kTrackerListedValues[k]);
}
void AnalyticsTracker_AppendQueueTime(AnalyticsTracker* self, int64_t millis)
{
    if (millis >= 0)
        TrackerNumber(self, kAnalyticsQueueTimeName, millis);
}
void AnalyticsTracker_AppendCustomText(AnalyticsTracker* self, int32_t index, kavrin::String* text)
{
    if (index < 1 || index > 200)
        return;
    TrackerAppend(TrackerState(self), (std::string(kTrackerCustomPrefix) + std::to_string(index) + "=").c_str(),
                  TrackerEscape(TrackerState(self), TrackerUtf8(text)));
}
void AnalyticsTracker_AppendCustomNumber(AnalyticsTracker* self, int32_t index, int64_t number)
{
    if (index < 1 || index > 200)
        return;
    TrackerAppend(TrackerState(self), (std::string(kTrackerCustomPrefix) + "n" + std::to_string(index) + "=").c_str(), std::to_string(number));
}
void AnalyticsTracker_AppendIndexedText(AnalyticsTracker* self, int32_t index, kavrin::String* text)
{
    const std::string name = std::string(kTrackerIndexedPrefix) + std::to_string(AnalyticsTracker_ClampIndex(index)) + kTrackerIndexedSuffix + "=";
    TrackerText(self, name.c_str(), text);
}
void AnalyticsTracker_AppendIndexedPairText(AnalyticsTracker* self, int32_t listIndex, int32_t itemIndex, kavrin::String* text)
{
    const std::string name = std::string(kTrackerIndexedPrefix) + std::to_string(AnalyticsTracker_ClampIndex(listIndex)) + kTrackerIndexedInfix +
                             std::to_string(AnalyticsTracker_ClampIndex(itemIndex)) + kTrackerIndexedSuffix + "=";
    TrackerText(self, name.c_str(), text);
}
int32_t AnalyticsTracker_ClampIndex(int32_t index) { return index < 1 ? 1 : index > 200 ? 200 : index; }
int64_t AnalyticsTracker_NowMillis(AnalyticsTracker*) { return TrackerData().environment.nowMillis(); }

// ---- the offline cache ----

bool AnalyticsTracker_StoreHit(AnalyticsTracker* self, const std::string& hitText)
{
    AnalyticsTrackerState& s = TrackerState(self);
    // An opted-out user's hits are not kept either.
    if (s.disabled || !s.useOfflineCache)
        return false;
    AnalyticsTracker_CloseCacheReader(self);
    std::string text = hitText;
    const int64_t queued = TrackerStripRetryParameters(text);
    // A line holds no line breaks or tabs of its own (the identity escaping lets them through).
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    int64_t written = AnalyticsTracker_NowMillis(self);
    if (queued > 0)
        written -= queued;   // a retried hit keeps its first age
    const std::string line = std::string(kAnalyticsRecordTag) + "\t" + std::to_string(written) + "\t" + text + "\n";
    if (static_cast<int64_t>(line.size()) > kAnalyticsCacheMaxBytes)
        return false;
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        if (s.writer == nullptr)
            s.writer = TrackerOpenCache(s, bcl::FileStreamMode::Append);
        if (s.writer == nullptr)
        {
            TrackerLog(ZolvaEngine::LogType::Warning, "The analytics cache file cannot be opened for writing; the hit is dropped.");
            AnalyticsTracker_ClearHit(self);
            return false;
        }
        // The file stays below its bounds: a full one is cut to its newest lines first.
        std::fseek(s.writer, 0, SEEK_END);
        const long size = std::ftell(s.writer);
        if (attempt == 1 || (size >= 0 && static_cast<int64_t>(size) + static_cast<int64_t>(line.size()) <= kAnalyticsCacheMaxBytes &&
                             TrackerStored(s) - TrackerSent(s) < kAnalyticsCacheMaxLines))
            break;
        AnalyticsTracker_CloseCacheWriter(self);
        TrackerBoundCache(s, line.size());
    }
    if (std::fwrite(line.data(), 1, line.size(), s.writer) != line.size() || std::fflush(s.writer) != 0)
    {
        TrackerLog(ZolvaEngine::LogType::Warning, "The analytics cache file cannot be written; the hit is dropped.");
        return false;
    }
    AnalyticsTracker_CountStoredHit(self);
    return true;
}

bool AnalyticsTracker_HasCachedHits(AnalyticsTracker* self)
{
    AnalyticsTrackerState& s = TrackerState(self);
    return AnalyticsTracker_CanSendNow(self) && !s.disabled && TrackerSent(s) < TrackerStored(s);
}

int32_t AnalyticsTracker_GetCachedHitCount(AnalyticsTracker* self)
{
    AnalyticsTrackerState& s = TrackerState(self);
    return TrackerStored(s) - TrackerSent(s);
}

bool AnalyticsTracker_SendNextCachedHit(AnalyticsTracker* self)
{
    AnalyticsTrackerState& s = TrackerState(self);
    if (!AnalyticsTracker_HasCachedHits(self) || AnalyticsTracker_IsHitPending(self))
        return false;
    AnalyticsTracker_CloseCacheWriter(self);
    std::string line;
    if (s.reader == nullptr)
    {
        s.reader = TrackerOpenCache(s, bcl::FileStreamMode::Read);
        if (s.reader == nullptr)
            return false;
        for (int32_t i = 0; i < TrackerSent(s); ++i)
        {
            if (TrackerReadLine(s.reader, line, kAnalyticsHitMaxCharacters + 64) == TrackerLine::None)
            {
                TrackerLog(ZolvaEngine::LogType::Warning, "The analytics cache file is shorter than its counts; the cache is emptied.");
                AnalyticsTracker_ResetCache(self);
                return false;
            }
        }
    }
    const int64_t now = AnalyticsTracker_NowMillis(self);
    const TrackerLine got = TrackerReadLine(s.reader, line, kAnalyticsHitMaxCharacters + 64);
    if (got == TrackerLine::None || (got == TrackerLine::Read && line.size() < 20))
    {
        TrackerLog(ZolvaEngine::LogType::Warning, "The analytics cache file is damaged or shorter than its counts; the cache is emptied.");
        AnalyticsTracker_ResetCache(self);
        return false;
    }
    std::vector<std::string> pieces;
    if (got == TrackerLine::Read)
    {
        size_t start = 0;
        for (size_t at; (at = line.find('\t', start)) != std::string::npos && pieces.size() < 2; start = at + 1)
            pieces.push_back(line.substr(start, at - start));
        pieces.push_back(line.substr(start));
    }
    int64_t written = 0;
    if (pieces.size() < 3 || pieces[0] != kAnalyticsRecordTag || !TrackerParseInt64(pieces[1], written))
    {
        TrackerLog(ZolvaEngine::LogType::Warning, got == TrackerLine::TooLong ? "A line of the analytics cache is too long; it is skipped."
                                                                               : "A line of the analytics cache is damaged; it is skipped.");
        AnalyticsTracker_CountSentHit(self);
        return false;
    }
    TrackerEmptyHit(s);
    s.hit = pieces[2];
    const int64_t age = now - written;
    if (age <= 0)
    {
        AnalyticsTracker_CountSentHit(self);
        if (age < -kAnalyticsMaxAgeMillis)
            AnalyticsTracker_ClearHit(self);
        else
            TrackerDetach(AnalyticsTracker_SendNow(self, false));
    }
    else if (age <= kAnalyticsMaxAgeMillis)
    {
        AnalyticsTracker_AppendQueueTime(self, age);
        AnalyticsTracker_CountSentHit(self);
        TrackerDetach(AnalyticsTracker_SendNow(self, false));
    }
    else
    {
        AnalyticsTracker_CountSentHit(self);
        AnalyticsTracker_ClearHit(self);
    }
    if (TrackerSent(s) >= TrackerStored(s))
        AnalyticsTracker_ResetCache(self);
    return true;
}

void AnalyticsTracker_ResetCache(AnalyticsTracker* self)
{
    AnalyticsTrackerState& s = TrackerState(self);
    AnalyticsTracker_CloseCacheReader(self);
    AnalyticsTracker_CloseCacheWriter(self);
    std::string problem;
    if (s.cacheFilePath.empty() || bcl::File_DeleteQuietly(s.cacheFilePath, problem))
    {
        ZolvaEngine::PlayerPrefs_DeleteKey(kavrin_string_new(kAnalyticsStoredCountKey));
        ZolvaEngine::PlayerPrefs_DeleteKey(kavrin_string_new(kAnalyticsSentCountKey));
        ZolvaEngine::PlayerPrefs_Save();
        s.storedCount = 0;
        s.sentCount = 0;
        return;
    }
    s.sentCount = TrackerStored(s);
    TrackerWriteCount(kAnalyticsSentCountKey, s.sentCount);
    ZolvaEngine::PlayerPrefs_Save();
}

void AnalyticsTracker_SaveState(AnalyticsTracker* self)
{
    AnalyticsTracker_CloseCacheReader(self);
    AnalyticsTracker_CloseCacheWriter(self);
    ZolvaEngine::PlayerPrefs_Save();
}

void AnalyticsTracker_CloseCacheReader(AnalyticsTracker* self)
{
    AnalyticsTrackerState& s = TrackerState(self);
    if (s.reader != nullptr)
        std::fclose(s.reader);
    s.reader = nullptr;
}

void AnalyticsTracker_CloseCacheWriter(AnalyticsTracker* self)
{
    AnalyticsTrackerState& s = TrackerState(self);
    if (s.writer != nullptr)
        std::fclose(s.writer);
    s.writer = nullptr;
}

void AnalyticsTracker_CountStoredHit(AnalyticsTracker* self)
{
    AnalyticsTrackerState& s = TrackerState(self);
    TrackerWriteCount(kAnalyticsStoredCountKey, ++TrackerStored(s));
}

void AnalyticsTracker_CountSentHit(AnalyticsTracker* self)
{
    AnalyticsTrackerState& s = TrackerState(self);
    TrackerWriteCount(kAnalyticsSentCountKey, ++TrackerSent(s));
}

void AnalyticsTracker_SetRetryIntervals(AnalyticsTracker* self, float idle, float busy, float afterError, float afterUnexpectedAnswer, float betweenHits)
{
    AnalyticsTrackerState& s = TrackerState(self);
    s.waitIdle = idle;
    s.waitBusy = busy;
    s.waitAfterError = afterError;
    s.waitAfterUnexpected = afterUnexpectedAnswer;
    s.waitBetweenHits = betweenHits;
}

int32_t AnalyticsTracker_GetCacheState(AnalyticsTracker* self) { return TrackerState(self).cacheState; }

// Steps of the loop; waits are polls of the loop's clock, one per frame. Locals are plain values
// only (the frame is collector memory without destructors).
kavrin::IEnumerator* AnalyticsTracker_CacheLoop(AnalyticsTracker* self)
{
    // A started coroutine runs at once: the first pass waits a frame so that the component's
    // start-up (the stored opt-out above all) is applied before anything could be sent.
    co_yield nullptr;
    int32_t reachability = TrackerData().environment.internetReachability();
    TrackerState(self).cacheState = reachability == 0 ? kAnalyticsCacheNoConnection : kAnalyticsCacheUnverified;
    double until = 0;
    while (true)
    {
        // Top.
        if (!TrackerState(self).useOfflineCache)
            co_return;
        if (TrackerState(self).cacheState == kAnalyticsCacheError || TrackerState(self).cacheState == kAnalyticsCacheUnexpectedAnswer)
        {
            until = TrackerData().environment.loopSeconds() +
                    (TrackerState(self).cacheState == kAnalyticsCacheError ? TrackerState(self).waitAfterError : TrackerState(self).waitAfterUnexpected);
            while (TrackerData().environment.loopSeconds() < until)
                co_yield nullptr;
            TrackerState(self).cacheState = kAnalyticsCacheUnverified;
        }
        // Reachability.
        const int32_t now = TrackerData().environment.internetReachability();
        if (now != reachability)
        {
            TrackerState(self).cacheState = now == 0 ? kAnalyticsCacheNoConnection : kAnalyticsCacheUnverified;
            reachability = now;
        }
        // Probe.
        const bool haveEndpoint = !(TrackerState(self).useHttps ? TrackerData().httpsAddress : TrackerData().plainAddress).empty();
        // An opted-out user's device sends nothing, not even the probe.
        if (TrackerState(self).cacheState == kAnalyticsCacheUnverified && haveEndpoint && !TrackerState(self).disabled)
        {
            if (AnalyticsTracker_IsHitPending(self))
            {
                until = TrackerData().environment.loopSeconds() + TrackerState(self).waitBusy;
                while (TrackerData().environment.loopSeconds() < until)
                    co_yield nullptr;
                continue;
            }
            AnalyticsTracker_BeginHit(self, kAnalyticsHitScreenView);
            AnalyticsTracker_AppendFixedParameter(self);
            AnalyticsTracker_AppendCommonParameters(self);
            AnalyticsRequest* probe = AnalyticsTracker_SendNow(self, true);
            while (!AnalyticsRequest_IsDone(probe))
                co_yield nullptr;
            TrackerState(self).cacheState = TrackerJudge(probe);
            AnalyticsRequest_Release(probe);
            if (TrackerState(self).cacheState != kAnalyticsCacheVerified)
                continue;
        }
        // Flush.
        if (AnalyticsTracker_HasCachedHits(self) && TrackerState(self).cacheState == kAnalyticsCacheVerified)
        {
            const bool pending = AnalyticsTracker_IsHitPending(self);
            if (!pending)
                AnalyticsTracker_SendNextCachedHit(self);
            until = TrackerData().environment.loopSeconds() + (pending ? TrackerState(self).waitBusy : TrackerState(self).waitBetweenHits);
            while (TrackerData().environment.loopSeconds() < until)
                co_yield nullptr;
            continue;
        }
        // Idle.
        until = TrackerData().environment.loopSeconds() + TrackerState(self).waitIdle;
        while (TrackerData().environment.loopSeconds() < until)
            co_yield nullptr;
    }
}

std::string AnalyticsTracker_Utf8(kavrin::String* text) { return TrackerUtf8(text); }

std::string AnalyticsTracker_HitText(AnalyticsTracker* self) { return TrackerState(self).hit; }

void AnalyticsTracker_SetHitLog(bool on) { TrackerData().logHits = on; }

int AnalyticsTracker_RequestsInFlightForTests() { return s_TrackerRequestsInFlight.load(); }

int AnalyticsTracker_StepRoutinesForTests()
{
    std::vector<kavrin::IEnumerator*>& routines = TrackerData().hostlessRoutines;
    // Routines started during the step wait for the next one.
    std::vector<kavrin::IEnumerator*> running = routines;
    routines.clear();
    for (kavrin::IEnumerator* routine : running)
        if (TrackerResume(routine))
            routines.push_back(routine);
    return static_cast<int>(routines.size());
}

void AnalyticsTracker_ResetForTests()
{
    TrackerClassData& data = TrackerData();
    if (data.instance != nullptr)
    {
        AnalyticsTracker_CloseCacheReader(data.instance);
        AnalyticsTracker_CloseCacheWriter(data.instance);
    }
    data = TrackerClassData();
    for (AnalyticsRequest* request : TrackerDetached())
        AnalyticsRequest_Release(request);
    TrackerDetached().clear();
}
}

KAVRIN_BEGIN_CLASS(App_AnalyticsTracker, App::AnalyticsTracker, App::kAppScriptAssembly, "public class App.AnalyticsTracker : System.Object")
    KAVRIN_FIELD(state, "private")
    KAVRIN_METHOD(App::AnalyticsTracker_get_Instance, "public static get_Instance()")
    KAVRIN_METHOD(App::AnalyticsTracker_ctor, "public .ctor()")
    KAVRIN_METHOD(App::AnalyticsTracker_Finalize, "protected override Finalize()")
    KAVRIN_METHOD(App::AnalyticsTracker_Initialize,
                  "public Initialize(host, propertyIdentifier, clientIdentifier, applicationName, applicationVersion, useHttps, cacheFilePath)")
    KAVRIN_METHOD(App::AnalyticsTracker_SetCollectionAddresses, "public static SetCollectionAddresses(plainAddress, httpsAddress)")
    KAVRIN_METHOD(App::AnalyticsTracker_get_IsDisabled, "public get_IsDisabled()")
    KAVRIN_METHOD(App::AnalyticsTracker_SetDisabled, "public SetDisabled(disabled)")
    KAVRIN_METHOD(App::AnalyticsTracker_SetEscaping, "public SetEscaping(urlEscaping)")
    KAVRIN_METHOD(App::AnalyticsTracker_CanSendNow, "public CanSendNow()")
    KAVRIN_METHOD(App::AnalyticsTracker_IsHitPending, "public IsHitPending()")
    KAVRIN_METHOD(App::AnalyticsTracker_CheckSettings, "public CheckSettings()")
    KAVRIN_METHOD(App::AnalyticsTracker_SetAppName, "public SetAppName(text)")
    KAVRIN_METHOD(App::AnalyticsTracker_SetAppVersion, "public SetAppVersion(text)")
    KAVRIN_METHOD(App::AnalyticsTracker_SetUserLanguage, "public SetUserLanguage(text)")
    KAVRIN_METHOD(App::AnalyticsTracker_SetCommonText2, "public SetCommonText2(text)")
    KAVRIN_METHOD(App::AnalyticsTracker_SetCommonText4, "public SetCommonText4(text)")
    KAVRIN_METHOD(App::AnalyticsTracker_SetCommonText6, "public SetCommonText6(text)")
    KAVRIN_METHOD(App::AnalyticsTracker_SetCommonText8, "public SetCommonText8(text)")
    KAVRIN_METHOD(App::AnalyticsTracker_SetCommonText9, "public SetCommonText9(text, useEscapingFunction)")
    KAVRIN_METHOD(App::AnalyticsTracker_SetCommonText10, "public SetCommonText10(text)")
    KAVRIN_METHOD(App::AnalyticsTracker_SetCommonFlag, "public SetCommonFlag(flag)")
    KAVRIN_METHOD(App::AnalyticsTracker_BeginHit, "public BeginHit(hitType)")
    KAVRIN_METHOD(App::AnalyticsTracker_ClearHit, "public ClearHit()")
    KAVRIN_METHOD(App::AnalyticsTracker_SendHit, "public SendHit()")
    KAVRIN_METHOD(App::AnalyticsTracker_AppendCommonParameters, "public AppendCommonParameters()")
    KAVRIN_METHOD(App::AnalyticsTracker_SendScreenViewHit, "public SendScreenViewHit(screenName)")
    KAVRIN_METHOD(App::AnalyticsTracker_SendEventHit, "public SendEventHit(category, action, label, value)")
    KAVRIN_METHOD(App::AnalyticsTracker_SendExceptionHit, "public SendExceptionHit(description, fatal)")
    KAVRIN_METHOD(App::AnalyticsTracker_SendHitType0, "public SendHitType0(t1, t2, t3)")
    KAVRIN_METHOD(App::AnalyticsTracker_SendHitType3, "public SendHitType3(t1, t2, t3, a1, a2, a3)")
    KAVRIN_METHOD(App::AnalyticsTracker_SendHitType4, "public SendHitType4(t1, t2, n, t3, t4, t5, a)")
    KAVRIN_METHOD(App::AnalyticsTracker_SendHitType5, "public SendHitType5(t1, t2, t3)")
    KAVRIN_METHOD(App::AnalyticsTracker_SendHitType7, "public SendHitType7(t1, t2, n, t3)")
    KAVRIN_METHOD(App::AnalyticsTracker_SendHitType7Metrics, "public SendHitType7Metrics(m1, m2, m3, m4, m5)")
    KAVRIN_METHOD(App::AnalyticsTracker_AddEventCategory, "public AddEventCategory(text)")
    KAVRIN_METHOD(App::AnalyticsTracker_AddEventAction, "public AddEventAction(text)")
    KAVRIN_METHOD(App::AnalyticsTracker_AddEventLabel, "public AddEventLabel(text)")
    KAVRIN_METHOD(App::AnalyticsTracker_AddEventValue, "public AddEventValue(value)")
    KAVRIN_METHOD(App::AnalyticsTracker_AddExceptionDescription, "public AddExceptionDescription(text)")
    KAVRIN_METHOD(App::AnalyticsTracker_AddExceptionFatal, "public AddExceptionFatal(fatal)")
    KAVRIN_METHOD(App::AnalyticsTracker_AppendFixedParameter, "public AppendFixedParameter()")
    KAVRIN_METHOD(App::AnalyticsTracker_AppendListedValue, "public AppendListedValue(k)")
    KAVRIN_METHOD(App::AnalyticsTracker_AppendQueueTime, "public AppendQueueTime(millis)")
    KAVRIN_METHOD(App::AnalyticsTracker_AppendCustomText, "public AppendCustomText(index, text)")
    KAVRIN_METHOD(App::AnalyticsTracker_AppendCustomNumber, "public AppendCustomNumber(index, number)")
    KAVRIN_METHOD(App::AnalyticsTracker_AppendIndexedText, "public AppendIndexedText(index, text)")
    KAVRIN_METHOD(App::AnalyticsTracker_AppendIndexedPairText, "public AppendIndexedPairText(listIndex, itemIndex, text)")
    KAVRIN_METHOD(App::AnalyticsTracker_ClampIndex, "public static ClampIndex(index)")
    KAVRIN_METHOD(App::AnalyticsTracker_NowMillis, "public NowMillis()")
    KAVRIN_METHOD(App::AnalyticsTracker_HasCachedHits, "public HasCachedHits()")
    KAVRIN_METHOD(App::AnalyticsTracker_SendNextCachedHit, "public SendNextCachedHit()")
    KAVRIN_METHOD(App::AnalyticsTracker_GetCachedHitCount, "public GetCachedHitCount()")
    KAVRIN_METHOD(App::AnalyticsTracker_ResetCache, "public ResetCache()")
    KAVRIN_METHOD(App::AnalyticsTracker_SaveState, "public SaveState()")
    KAVRIN_METHOD(App::AnalyticsTracker_CloseCacheReader, "public CloseCacheReader()")
    KAVRIN_METHOD(App::AnalyticsTracker_CloseCacheWriter, "public CloseCacheWriter()")
    KAVRIN_METHOD(App::AnalyticsTracker_CountStoredHit, "public CountStoredHit()")
    KAVRIN_METHOD(App::AnalyticsTracker_CountSentHit, "public CountSentHit()")
    KAVRIN_METHOD(App::AnalyticsTracker_SetRetryIntervals, "public SetRetryIntervals(idle, busy, afterError, afterUnexpectedAnswer, betweenHits)")
    KAVRIN_METHOD(App::AnalyticsTracker_CacheLoop, "private CacheLoop()")
KAVRIN_END_CLASS()

/*
 * Ties web requests to the engine's main loop, script layer and shutdown. One manager, created on
 * first use, lists requests from constructor to destructor and polls queued main-thread items in
 * an EarlyUpdate step. The module's initialize function must run before requests are created,
 * since Register refuses them while the system is not initialized. At player quit the running
 * requests are aborted and their step chains waited for, with main-thread work still being run
 * meanwhile. Redirect targets come from an installed resolver, else the script method, else the
 * native rules.
 */
#include "Modules/ZolvaWebRequest/Public/ZolvaWebRequest.h"

#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/Scripting/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Threading/Thread.h"
#include "Runtime/Utilities/EngineVersion.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <chrono>
#include <cstring>
#include <thread>

template class ZolvaWebRequestProto<ZolvaWebRequestTransport, AtomicRefCounter, RedirectHelper, ResponseHelper, DownloadHandler, UploadHandler,
                                    CertificateHandler, HeaderHelper, ZolvaWebRequestAsyncOperation>;

namespace
{
    enum { kWebRequestUtilsRedirectTo = 6 };

    // Null means no override, so the script method or the native rules decide.
    std::atomic<WebRequestRedirectResolver> gRedirectResolver{nullptr};

    ZolvaWebRequestManager* gWebRequestManager = nullptr;
    std::mutex gWebRequestManagerLock;

    // An aborted transfer ends within its transport's next wait slice; this only bounds the quit.
    constexpr double kQuitStepChainWaitSeconds = 5.0;

    void EndWebRequestsAtPlayerQuit()
    {
        if (!ZolvaWebRequestManager::Get().AbortAllAndWaitForStepChains(kQuitStepChainWaitSeconds))
            WarningString("Web requests still running when the player quit were left to finish on their own");
    }

    void DestroyWebRequestManager(void*)
    {
        // Held through the delete, and std::mutex is not recursive, so an item's destructor must
        // not call Get here.
        std::lock_guard<std::mutex> lock(gWebRequestManagerLock);
        delete gWebRequestManager;
        gWebRequestManager = nullptr;
    }
    void CreateWebRequestManager(void*) { ZolvaWebRequestManager::Get(); }
    StaticInitRegistration gWebRequestManagerNode(&CreateWebRequestManager, &DestroyWebRequestManager, 0);

    void ZolvaWebRequestUpdateStep() { ZolvaWebRequestManager::Get().Update(); }

    // "scheme://authority" of a URL, empty when it has none.
    core::string WebUrlOrigin(const char* url)
    {
        const char* scheme = std::strstr(url, "://");
        if (scheme == nullptr)
            return core::string();
        const char* path = std::strchr(scheme + 3, '/');
        return path != nullptr ? core::string(url, size_t(path - url)) : core::string(url);
    }
}

const char* GetWebRequestVersionHeaderValue()
{
    return GetEngineVersionText();
}

void SetWebRequestRedirectResolver(WebRequestRedirectResolver resolver)
{
    gRedirectResolver.store(resolver, std::memory_order_release);
}

core::string ResolveWebRequestRedirectNatively(const char* currentUrl, const char* location)
{
    if (location == nullptr || *location == 0)
        return core::string();
    if (std::strstr(location, "://") != nullptr)
        return core::string(location);
    if (location[0] == '/' && location[1] == '/')
    {
        const char* scheme = std::strstr(currentUrl, "://");
        core::string joined = scheme != nullptr ? core::string(currentUrl, size_t(scheme - currentUrl) + 1) : core::string("http:");
        joined += location;
        return joined;
    }
    core::string origin = WebUrlOrigin(currentUrl);
    if (location[0] == '/')
    {
        origin += location;
        return origin;
    }
    // Beside the current path: everything up to its last "/" (query and fragment left out).
    core::string base(currentUrl);
    const char* text = base.c_str();
    size_t end = base.size();
    for (size_t i = 0; i < base.size(); ++i)
        if (text[i] == '?' || text[i] == '#')
        {
            end = i;
            break;
        }
    size_t slash = end;
    while (slash > origin.size() && text[slash - 1] != '/')
        --slash;
    core::string joined = slash > origin.size() ? core::string(text, slash) : origin + "/";
    joined += location;
    return joined;
}

core::string ResolveWebRequestRedirect(const char* currentUrl, const char* location)
{
    if (WebRequestRedirectResolver resolver = gRedirectResolver.load(std::memory_order_acquire))
        return resolver(currentUrl, location);
    // The module's class table reports every entry it lacks: ask it only when the script layer
    // has the method.
    const bool scriptHasMethod = GetScriptingRootDomain() != nullptr &&
                                 GetMethodByPath("ZolvaEngine.ZolvaWebRequestModule.dll", "ZolvaEngineInternal", "WebRequestUtils", "RedirectTo") != nullptr;
    void** classes = scriptHasMethod ? GetZolvaWebRequestScriptingClasses() : nullptr;
    ScriptingMethodPtr method = classes != nullptr ? static_cast<ScriptingMethodPtr>(classes[kWebRequestUtilsRedirectTo]) : nullptr;
    if (method == nullptr)
        return ResolveWebRequestRedirectNatively(currentUrl, location);
    ScriptingInvocation invocation(method);
    invocation.AddString(currentUrl);
    invocation.AddString(location);
    // Off because the exception is logged below with its own prefix; the result is then empty,
    // with no second try by the native rules.
    invocation.logException = false;
    ScriptingExceptionPtr exception = nullptr;
    ScriptingStringPtr result = invocation.InvokeString(&exception);
    if (exception != nullptr)
    {
        LogScriptingException(exception, 0, "ZolvaWebRequest redirect failed: ", true);
        return core::string();
    }
    return result != nullptr ? ScriptingStringToCoreString(result, kMemWebRequest) : core::string();
}

void* GetWebRequestScriptingDomain()
{
    return GetScriptingRootDomain();
}

void AttachWebRequestThreadToDomain(void* domain)
{
    // An attached thread is left as it is, so this may be called again on the same thread; a null
    // domain does nothing.
    if (domain != nullptr && !ScriptingThreadIsAttached())
        ScriptingThreadAttach(static_cast<ScriptingDomainPtr>(domain));
}

bool IsWebRequestMainThread()
{
    return Thread::CurrentThreadIsMainThread();
}

// ---- ZolvaWebRequest ----

ZolvaWebRequest* ZolvaWebRequest::Create()
{
    return ZOLVA_NEW(ZolvaWebRequest, kMemWebRequest)();
}

ZolvaWebRequest::ZolvaWebRequest()
{
    ZolvaWebRequestManager::Get().Register(this);
}

ZolvaWebRequest::~ZolvaWebRequest()
{
    ZolvaWebRequestManager::Get().Unregister(this);
}

// ---- the async operation ----

ZolvaWebRequestAsyncOperation::ZolvaWebRequestAsyncOperation(ZolvaWebRequest* request) : AsyncOperation(kMemWebRequest), m_Request(request)
{
    // The operation's own reference keeps the request alive until ReleaseRequest, at the latest in
    // the destructor.
    if (m_Request != nullptr)
        m_Request->Retain();
}

ZolvaWebRequestAsyncOperation::~ZolvaWebRequestAsyncOperation()
{
    ReleaseRequest();
}

void ZolvaWebRequestAsyncOperation::ReleaseRequest()
{
    if (ZolvaWebRequest* request = m_Request)
    {
        // Cleared before Release, so a second call, such as the destructor's after
        // InvokeCoroutine, finds null and cannot drop the reference twice.
        m_Request = nullptr;
        request->Release();
    }
}

bool ZolvaWebRequestAsyncOperation::IsDone()
{
    return m_Request == nullptr || m_Request->IsDone();
}

float ZolvaWebRequestAsyncOperation::GetProgress()
{
    if (IsDone())
        return 1.0f;
    const int handlers = (m_Request->GetDownloadHandler() != nullptr ? 1 : 0) + (m_Request->GetUploadHandler() != nullptr ? 1 : 0);
    if (handlers == 0)
        return 0.0f;
    // Averages over the attached handlers: upload 1.0 and download 0.5 with both present give
    // 0.75.
    const float progress = (m_Request->GetUploadProgress() + m_Request->GetDownloadProgress()) / float(handlers);
    return std::clamp(progress, 0.0f, 1.0f);
}

void ZolvaWebRequestAsyncOperation::InvokeCoroutine()
{
    AsyncOperation::InvokeCoroutine();
    // Released after the base call, so this reference lasts through it; from here on IsDone is
    // true and GetProgress gives 1.
    ReleaseRequest();
}

// ---- the manager ----

ZolvaWebRequestManager& ZolvaWebRequestManager::Get()
{
    // Covers only creation and lookup; callers use the returned reference without this lock. A
    // call after DestroyWebRequestManager would build a new manager.
    std::lock_guard<std::mutex> lock(gWebRequestManagerLock);
    if (gWebRequestManager == nullptr)
        gWebRequestManager = new ZolvaWebRequestManager();
    return *gWebRequestManager;
}

ZolvaWebRequestManager::~ZolvaWebRequestManager()
{
    for (ZolvaWebRequestMainThreadItem* item : m_Items)
        delete item;
}

void ZolvaWebRequestManager::Initialize()
{
    // A repeated call must not register the step and the quit callback twice.
    if (IsInitialized())
        return;
    OnInitialize();
    m_Initialized.store(true, std::memory_order_release);
    PlayerLoopStepTable::Get().RegisterNativeStep("EarlyUpdate", "ZolvaWebRequestUpdate", &ZolvaWebRequestUpdateStep);
    GlobalCallbacks::Get().afterPlayerQuit.Register(&EndWebRequestsAtPlayerQuit);
}

bool ZolvaWebRequestManager::AbortAllAndWaitForStepChains(double seconds)
{
    {
        // Holding the lock keeps a listed request from finishing its destructor, which blocks in
        // Unregister, while Abort runs on it.
        Mutex::AutoLock lock(m_RequestsLock);
        for (ZolvaWebRequestProtoBase* request : m_Requests)
            if (request->GetState() == ZolvaWebRequestProtoBase::kStateInProgress)
                request->Abort();
    }
    // Without a job system (a start-up that failed early) no chain ever ran.
    if (!IsJobSystemCreated())
        return g_WebRequestStepChains.load(std::memory_order_acquire) == 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (g_WebRequestStepChains.load(std::memory_order_acquire) > 0)
    {
        // On a timeout the chains are left running and the final drain below is skipped.
        if (std::chrono::steady_clock::now() > end)
            return false;
        // A chain may wait for a handler's completion or a redirect resolution on this thread.
        GetBackgroundJobQueue().ExecuteMainThreadJobs();
        Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A chain's last step hands its async operation's completion to the main thread just before
    // the chain ends: that job holds the operation and would otherwise never run.
    GetBackgroundJobQueue().ExecuteMainThreadJobs();
    Update();
    return true;
}

void ZolvaWebRequestManager::Shutdown()
{
    {
        // Aborts without waiting for step chains; the requests stay listed until their destructors
        // unregister them.
        Mutex::AutoLock lock(m_RequestsLock);
        for (ZolvaWebRequestProtoBase* request : m_Requests)
            if (request->GetState() == ZolvaWebRequestProtoBase::kStateInProgress)
                request->Abort();
    }
    OnShutdown();
    GlobalCallbacks::Get().afterPlayerQuit.Unregister(&EndWebRequestsAtPlayerQuit);
    m_Initialized.store(false, std::memory_order_release);
}

void ZolvaWebRequestManager::Register(ZolvaWebRequestProtoBase* request)
{
    // Called even if the request is then refused, because its destructor calls Unregister, and so
    // OnShutdown, in either case.
    OnInitialize();
    if (!IsInitialized())
    {
        ErrorString("Cannot create web request without initializing the system");
        return;
    }
    Mutex::AutoLock lock(m_RequestsLock);
    m_Requests.push_back(request);
}

void ZolvaWebRequestManager::Unregister(ZolvaWebRequestProtoBase* request)
{
    OnShutdown();
    Mutex::AutoLock lock(m_RequestsLock);
    for (size_t i = 0; i < m_Requests.size(); ++i)
        if (m_Requests[i] == request)
        {
            // The last entry fills the gap, so the list does not keep its order. A request that
            // Register refused is simply not found.
            m_Requests[i] = m_Requests.back();
            m_Requests.pop_back();
            return;
        }
}

size_t ZolvaWebRequestManager::GetRegisteredCount()
{
    Mutex::AutoLock lock(m_RequestsLock);
    return m_Requests.size();
}

void ZolvaWebRequestManager::AddMainThreadItem(ZolvaWebRequestMainThreadItem* item)
{
    if (item == nullptr)
        return;
    // The manager owns the item from here; Update deletes it once PollCompletion returns true.
    Mutex::AutoLock lock(m_ItemsLock);
    m_Items.push_back(item);
}

void ZolvaWebRequestManager::Update()
{
    std::vector<ZolvaWebRequestMainThreadItem*> done;
    {
        Mutex::AutoLock lock(m_ItemsLock);
        for (size_t i = 0; i < m_Items.size();)
        {
            // Runs under the items lock, so a slow poll holds up AddMainThreadItem on other
            // threads.
            if (m_Items[i]->PollCompletion())
            {
                done.push_back(m_Items[i]);
                // The last item takes this place and i stays, so it is polled next: with A done,
                // the list A, B, C becomes C, B and C follows at index 0.
                m_Items[i] = m_Items.back();
                m_Items.pop_back();
            }
            else
                ++i;
        }
    }
    // Deleted after the lock is dropped, so an item's destructor can queue another item.
    for (ZolvaWebRequestMainThreadItem* item : done)
        delete item;
}

// ---- the module ----

namespace
{
    const ModuleTable kZolvaWebRequestModuleTable = {"ZolvaWebRequest", nullptr, 0};
    void ZolvaWebRequestModuleInitialize(void*) { ZolvaWebRequestManager::Get().Initialize(); }
    void ZolvaWebRequestModuleCallback(void*) {}
    void ZolvaWebRequestModuleCleanup(void*) { ZolvaWebRequestManager::Get().Shutdown(); }

    void RegisterModule_ZolvaWebRequest(ModuleManager& manager)
    {
        manager.RegisterModule(&kZolvaWebRequestModuleTable, &ZolvaWebRequestModuleInitialize, &ZolvaWebRequestModuleCallback,
                               &ZolvaWebRequestModuleCleanup);
    }

    struct ZolvaWebRequestModuleRegistration
    {
        // Runs during static initialization and only hands over a function pointer; the manager's
        // Initialize waits until the module's initialize function is called.
        ZolvaWebRequestModuleRegistration() { AddStaticModuleRegistration(&RegisterModule_ZolvaWebRequest); }
    } gZolvaWebRequestModuleRegistration;
}

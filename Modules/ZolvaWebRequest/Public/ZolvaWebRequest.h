#pragma once

// The engine's web request (see ZolvaWebRequestProto.h for the step chain) and the process-wide
// manager that knows every live request.

#include "Modules/ZolvaWebRequest/Public/TransportVFS.h"
#include "Modules/ZolvaWebRequest/Public/TransportiPhone.h"
#include "Modules/ZolvaWebRequest/Public/ZolvaWebRequestAsyncOperation.h"
#include "Modules/ZolvaWebRequest/Public/ZolvaWebRequestProto.h"

typedef ZolvaWebRequestProto<ZolvaWebRequestTransport, AtomicRefCounter, RedirectHelper, ResponseHelper, DownloadHandler, UploadHandler,
                             CertificateHandler, HeaderHelper, ZolvaWebRequestAsyncOperation>
    ZolvaWebRequestProtoBase;

extern template class ZolvaWebRequestProto<ZolvaWebRequestTransport, AtomicRefCounter, RedirectHelper, ResponseHelper, DownloadHandler,
                                           UploadHandler, CertificateHandler, HeaderHelper, ZolvaWebRequestAsyncOperation>;

// Local URLs get the file transport, every other URL a new T.
template<class T>
class ZolvaWebRequestDefaultBase : public ZolvaWebRequestProtoBase
{
public:
    ZolvaWebRequestTransport* CreateTransport() override
    {
        if (IsLocalUrl(m_Url.c_str()))
            return ZOLVA_NEW(TransportVFS, kMemWebRequest)();
        return ZOLVA_NEW(T, kMemWebRequest)();
    }
};

class ZolvaWebRequestiPhone : public ZolvaWebRequestDefaultBase<TransportiPhone>
{
};

class ZolvaWebRequest : public ZolvaWebRequestiPhone
{
public:
    // A new request in state 1, registered with the manager; one reference for the caller.
    static ZolvaWebRequest* Create();

    ZolvaWebRequest();
    ~ZolvaWebRequest() override;
};

// Something that waits for the main thread's per-frame poll until it reports completion.
class ZolvaWebRequestMainThreadItem
{
public:
    virtual ~ZolvaWebRequestMainThreadItem() = default;
    // True once complete: the item is then dropped (and deleted).
    virtual bool PollCompletion() = 0;
};

class ZolvaWebRequestManager
{
public:
    ZolvaWebRequestManager() = default;
    virtual ~ZolvaWebRequestManager();
    virtual void OnInitialize() {}
    virtual void OnShutdown() {}

    // The manager (created on first use; the static-initialisation teardown destroys it).
    static ZolvaWebRequestManager& Get();

    void Initialize();
    void Shutdown();
    bool IsInitialized() const { return m_Initialized.load(std::memory_order_acquire); }
    void Register(ZolvaWebRequestProtoBase* request);
    void Unregister(ZolvaWebRequestProtoBase* request);
    size_t GetRegisteredCount();
    // Main thread, when the player quits: aborts every request in progress and runs the
    // main-thread work their step chains wait for until every chain has ended, for at most
    // `seconds`, so no step still runs on a job thread while the engine services it uses (the
    // bundle cache, the file system) are torn down. False when some chain did not end in time.
    bool AbortAllAndWaitForStepChains(double seconds);
    // Takes ownership of the item.
    void AddMainThreadItem(ZolvaWebRequestMainThreadItem* item);
    // The per-frame step: drops the items that report completion.
    void Update();

private:
    std::atomic<bool> m_Initialized{false};
    Mutex m_RequestsLock;
    std::vector<ZolvaWebRequestProtoBase*> m_Requests;
    Mutex m_ItemsLock;
    std::vector<ZolvaWebRequestMainThreadItem*> m_Items;
};

// How long a frame that waits for its results (a headless run's) waits in a script's isDone for a
// local file's request under way before it logs and goes on; tests shorten it.
constexpr double kWebRequestFrameWaitLimitSeconds = 30;
void SetWebRequestFrameWaitLimit(double seconds);
double GetWebRequestFrameWaitLimit();

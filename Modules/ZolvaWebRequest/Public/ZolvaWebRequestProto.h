#pragma once

// The web request's fields and logic, over its parts as template parameters (one instantiation in
// the player; tests plug scripted transports in through ZolvaWebRequestDefaultBase<T>).
//
// The work runs as a stack of steps (the last pushed runs first) on the background job queue:
// Prepare, Send, Finish. A null step pauses the chain until an asynchronous event (transport done,
// redirect resolved, main-thread completion done) resumes it. An event that arrives before the
// chain has paused is counted and consumes the next pause, so a resume is never lost and the step
// runner is never scheduled twice for one pause.
//
// Lock order: the request mutex guards only the step stack and the pause bookkeeping, and is never
// held while a step calls into the transport. Transports report the end of an exchange while
// holding their own connection lock; the report only stores the code and resumes the chain, and
// the response is processed by the next step, on the runner.
//
// Error codes follow the first-error rule: a code is stored only while the current one is 0 or 1.
//
// Every step chain that has started and not ended (a paused one too) is counted process-wide, so
// the player's quit can wait for them before the engine services their steps use go away.

#include "Modules/ZolvaWebRequest/Public/CertificateHandler.h"
#include "Modules/ZolvaWebRequest/Public/DownloadHandler/DownloadHandler.h"
#include "Modules/ZolvaWebRequest/Public/UploadHandler/UploadHandler.h"
#include "Modules/ZolvaWebRequest/Public/ZolvaWebRequestTransport.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threading/Mutex.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The engine version sent in "X-Zolva-Version".
const char* GetWebRequestVersionHeaderValue();

// Redirect resolution: the script method WebRequestUtils.RedirectTo when the script layer has it,
// else the native rule (absolute Location as is; "/path" on the current origin; a relative path
// beside the current one). Tests may install their own resolver (null restores the default).
typedef core::string (*WebRequestRedirectResolver)(const char* currentUrl, const char* location);
void SetWebRequestRedirectResolver(WebRequestRedirectResolver resolver);
core::string ResolveWebRequestRedirect(const char* currentUrl, const char* location);
core::string ResolveWebRequestRedirectNatively(const char* currentUrl, const char* location);

// What the step chain needs of the scripting layer, kept out of this header.
void* GetWebRequestScriptingDomain();
void AttachWebRequestThreadToDomain(void* domain);
bool IsWebRequestMainThread();

// The step chains of all requests that have started and not ended.
inline std::atomic<int> g_WebRequestStepChains{0};

template<class TTransport, class TRefCounter, class TRedirect, class TResponse, class TDownload, class TUpload, class TCertificate,
         class THeader, class TAsyncOperation>
class ZolvaWebRequestProto : public NonCopyable, public ZolvaWebRequestCallbacks
{
public:
    enum State
    {
        kStateCreated = 1,
        kStateInProgress = 2,
        kStateDone = 3,
        kStateNetworkError = 4,
        kStateHttpError = 5
    };

    typedef void (ZolvaWebRequestProto::*Step)();

    ZolvaWebRequestProto() = default;
    ~ZolvaWebRequestProto() override
    {
        if (m_DownloadHandler != nullptr)
            m_DownloadHandler->Release();
        if (m_UploadHandler != nullptr)
            m_UploadHandler->Release();
        if (m_CertificateHandler != nullptr)
            m_CertificateHandler->Release();
        if (TTransport* transport = m_Transport.exchange(nullptr, std::memory_order_acq_rel))
            ZOLVA_DELETE(transport, kMemWebRequest);
        if (m_AsyncOperation != nullptr)
            m_AsyncOperation->Release();
    }

    // Slot 1: the transport of this request's URL.
    virtual TTransport* CreateTransport() = 0;

    // Slot 4.
    virtual int Begin()
    {
        if (m_State.load(std::memory_order_acquire) != kStateCreated)
            return kWebErrorAlreadySent;
        const int64_t code = GetError();
        if (code >= 2)
        {
            if (m_AsyncOperation != nullptr)
            {
                m_AsyncOperation->Release();
                m_AsyncOperation = nullptr;
            }
            m_State.store(code == kWebErrorGenericHttpError ? kStateHttpError : kStateNetworkError, std::memory_order_release);
            return int(code);
        }
        m_ScriptingDomain = GetWebRequestScriptingDomain();
        {
            Mutex::AutoLock lock(m_Mutex);
            m_Steps.push_back(&ZolvaWebRequestProto::FinishStep);
            m_Steps.push_back(&ZolvaWebRequestProto::SendStep);
            m_Steps.push_back(&ZolvaWebRequestProto::PrepareStep);
            m_State.store(kStateInProgress, std::memory_order_release);
            m_RefCount.Retain();  // held by the step chain
            g_WebRequestStepChains.fetch_add(1, std::memory_order_acq_rel);
            m_Paused = false;
            m_JobFence = GetBackgroundJobQueue().ScheduleJob(&ZolvaWebRequestProto::StepRunnerJob, this);
        }
        return kWebErrorOK;
    }

    // Slot 5; any thread.
    virtual void Abort()
    {
        const int state = m_State.load(std::memory_order_acquire);
        const int64_t previous = GetError();
        StoreError(kWebErrorAborted);
        if (state == kStateInProgress)
        {
            if (TTransport* transport = m_Transport.load(std::memory_order_acquire))
                transport->Abort();
        }
        else if (state != kStateCreated)
            return;
        if (previous != kWebErrorAborted && m_DownloadHandler != nullptr)
            m_DownloadHandler->OnAbort();
    }

    virtual float GetDownloadProgress()
    {
        if (IsDone())
            return 1.0f;
        return m_DownloadHandler != nullptr ? m_DownloadHandler->GetProgress() : 0.0f;
    }
    virtual uint64_t GetDownloadedBytes() { return m_DownloadHandler != nullptr ? m_DownloadHandler->GetReceivedBytes() : 0; }
    virtual float GetUploadProgress()
    {
        if (IsDone())
            return 1.0f;
        return m_UploadHandler != nullptr ? m_UploadHandler->GetProgress() : 0.0f;
    }
    virtual uint64_t GetUploadedBytes() { return m_UploadHandler != nullptr ? m_UploadHandler->GetPosition() : 0; }

    // ---- references ----

    void Retain() { m_RefCount.Retain(); }
    // The last reference aborts and destroys the request.
    void Release()
    {
        if (!m_RefCount.Release())
            return;
        Abort();
        ZOLVA_DELETE(this, kMemWebRequest);
    }
    int32_t GetRefCount() const { return m_RefCount.Count(); }

    // ---- setters: state 1 only, else 31 and nothing changes ----

    int SetUrl(const char* url)
    {
        if (!IsModifiable())
            return kWebErrorCannotModifyRequest;
        m_Url = url != nullptr ? url : "";
        return kWebErrorOK;
    }
    // The whole text, a NUL in it included (a script's string may hold one): the URL is kept as it
    // came, and the Send step refuses it, rather than sending the part before the NUL.
    int SetUrl(const core::string& url)
    {
        if (!IsModifiable())
            return kWebErrorCannotModifyRequest;
        m_Url = url;
        return kWebErrorOK;
    }
    int SetMethod(int32_t method)
    {
        if (!IsModifiable())
            return kWebErrorCannotModifyRequest;
        m_CustomMethod = "";
        m_Method = method;
        return kWebErrorOK;
    }
    int SetCustomMethod(const char* method)
    {
        if (!IsModifiable())
            return kWebErrorCannotModifyRequest;
        m_CustomMethod = method != nullptr ? method : "";
        m_Method = kWebRequestMethodCustom;
        return kWebErrorOK;
    }
    int SetChunked(bool chunked)
    {
        if (!IsModifiable())
            return kWebErrorCannotModifyRequest;
        m_Chunked = chunked;
        return kWebErrorOK;
    }
    int SetRequestHeader(const char* name, const char* value, bool replace = true)
    {
        if (!IsModifiable())
            return kWebErrorCannotModifyRequest;
        return m_RequestHeaders.SetHeader(name, value, replace);
    }
    int SetUploadHandler(TUpload* handler) { return SetHandler(m_UploadHandler, handler); }
    int SetDownloadHandler(TDownload* handler) { return SetHandler(m_DownloadHandler, handler); }
    int SetCertificateHandler(TCertificate* handler) { return SetHandler(m_CertificateHandler, handler); }
    // Milliseconds, 0 = none.
    int SetTimeout(uint64_t milliseconds)
    {
        if (!IsModifiable())
            return kWebErrorCannotModifyRequest;
        m_Timeout = milliseconds;
        return kWebErrorOK;
    }

    // ---- queries ----

    const core::string& GetUrl() const { return m_Url; }
    int32_t GetMethod() const { return m_Method; }
    const core::string& GetCustomMethod() const { return m_CustomMethod; }
    bool GetChunked() const { return m_Chunked; }
    const THeader& GetRequestHeaders() const { return m_RequestHeaders; }
    TDownload* GetDownloadHandler() const { return m_DownloadHandler; }
    TUpload* GetUploadHandler() const { return m_UploadHandler; }
    TCertificate* GetCertificateHandler() const { return m_CertificateHandler; }
    int64_t GetError() const { return m_ErrorCode.load(std::memory_order_acquire); }
    int GetState() const { return m_State.load(std::memory_order_acquire); }
    bool IsModifiable() const { return GetState() == kStateCreated; }
    bool IsDone() const
    {
        const int s = GetState();
        return s == kStateDone || s == kStateNetworkError || s == kStateHttpError;
    }
    bool IsNetworkError() const { return GetState() == kStateNetworkError; }
    bool IsHttpError() const { return GetState() == kStateHttpError; }
    uint64_t GetResponseCode()
    {
        Mutex::AutoLock lock(m_ResponseLock);
        return m_Responses.empty() ? 0 : m_Responses.back()->GetStatusCode();
    }
    size_t GetResponseCount()
    {
        Mutex::AutoLock lock(m_ResponseLock);
        return m_Responses.size();
    }
    // A copy of the headers of response i.
    THeader GetResponseHeaders(size_t index)
    {
        Mutex::AutoLock lock(m_ResponseLock);
        return index < m_Responses.size() ? m_Responses[index]->GetHeaders() : THeader();
    }
    uint64_t GetResponseStatus(size_t index)
    {
        Mutex::AutoLock lock(m_ResponseLock);
        return index < m_Responses.size() ? m_Responses[index]->GetStatusCode() : 0;
    }
    const TRedirect& GetRedirectHelper() const { return m_Redirect; }
    TTransport* GetTransport() const { return m_Transport.load(std::memory_order_acquire); }

    // The async operation of the current send; the request keeps one reference on it.
    void SetAsyncOperation(TAsyncOperation* operation)
    {
        if (operation != nullptr)
            operation->Retain();
        if (m_AsyncOperation != nullptr)
            m_AsyncOperation->Release();
        m_AsyncOperation = operation;
    }
    TAsyncOperation* GetAsyncOperation() const { return m_AsyncOperation; }

    // Stores code under the first-error rule.
    void StoreError(int64_t code)
    {
        int64_t current = m_ErrorCode.load(std::memory_order_acquire);
        while (current <= 1)
            if (m_ErrorCode.compare_exchange_weak(current, code, std::memory_order_acq_rel))
                return;
    }

    // Main thread: runs the main-thread work this request is waiting for (a handler's completion,
    // a redirect resolution), so that code that waits for the request on the main thread makes
    // progress instead of spinning. True when something ran.
    bool RunPendingMainThreadWork()
    {
        std::vector<int> work;
        {
            std::lock_guard<std::mutex> lock(m_MainThreadWorkLock);
            work.swap(m_MainThreadWork);
        }
        for (int item : work)
        {
            if (item == kMainThreadCompleteContent)
            {
                if (m_DownloadHandler != nullptr)
                    m_DownloadHandler->OnCompleteContent();
                Mutex::AutoLock lock(m_Mutex);
                Resume();
            }
            else if (item == kMainThreadResolveRedirect)
                ResolveRedirect();
            Release();  // the reference the item held
        }
        return !work.empty();
    }
    bool HasPendingMainThreadWork()
    {
        std::lock_guard<std::mutex> lock(m_MainThreadWorkLock);
        return !m_MainThreadWork.empty();
    }

    // Transport thread (or inside Send): the asynchronous exchange ended. Takes the request mutex
    // only to resume; TransportDoneStep reads the response.
    void OnTransportDone(int code) override
    {
        StoreError(code);
        Mutex::AutoLock lock(m_Mutex);
        Resume();
    }

protected:
    enum
    {
        kMainThreadCompleteContent = 1,
        kMainThreadResolveRedirect = 2
    };

    template<class THandler>
    int SetHandler(THandler*& slot, THandler* handler)
    {
        if (!IsModifiable())
            return kWebErrorCannotModifyRequest;
        if (slot == handler)
            return kWebErrorOK;
        if (slot != nullptr)
            slot->Release();
        slot = handler;
        if (handler != nullptr)
            handler->AddRef();
        return kWebErrorOK;
    }

    uint64_t TransportResponseCode()
    {
        TTransport* transport = m_Transport.load(std::memory_order_acquire);
        return transport != nullptr ? transport->GetResponseCode() : 0;
    }

    void SetLastStatus(uint64_t status)
    {
        Mutex::AutoLock lock(m_ResponseLock);
        if (!m_Responses.empty())
            m_Responses.back()->SetStatusCode(status);
    }

    // Under m_Mutex: continue the paused chain, or let the next pause pass.
    void Resume()
    {
        if (m_Paused)
        {
            m_Paused = false;
            m_JobFence = GetBackgroundJobQueue().ScheduleJob(&ZolvaWebRequestProto::StepRunnerJob, this);
        }
        else
            ++m_PendingResumes;
    }

    static void StepRunnerJob(void* userData) { static_cast<ZolvaWebRequestProto*>(userData)->RunSteps(); }

    // One runner at a time: a new one is scheduled only by the Resume that ends a pause. Steps run
    // without the request mutex, so they may call into the transport, whose callbacks take it.
    void RunSteps()
    {
        for (;;)
        {
            Step step = nullptr;
            {
                Mutex::AutoLock lock(m_Mutex);
                if (m_Steps.empty())
                    break;
                step = m_Steps.back();
                m_Steps.pop_back();
                if (step == nullptr)
                {
                    if (m_PendingResumes > 0)
                    {
                        --m_PendingResumes;
                        continue;
                    }
                    m_Paused = true;
                    return;
                }
            }
            (this->*step)();
        }
        Release();  // the step chain's reference
        // Last, the request may be gone: nothing of it is touched here.
        g_WebRequestStepChains.fetch_sub(1, std::memory_order_acq_rel);
    }

    void PushStep(Step step)
    {
        Mutex::AutoLock lock(m_Mutex);
        m_Steps.push_back(step);
    }

    void PrepareStep() { StoreError(Prepare()); }

    int Prepare()
    {
        if (GetError() >= 2)
            return int(GetError());
        if (m_UploadHandler != nullptr)
        {
            m_UploadHandler->Rewind();
            if (m_RequestHeaders.Find("Content-Type") == nullptr)
            {
                const core::string& type = m_UploadHandler->GetContentType();
                m_RequestHeaders.Set("Content-Type", type.size() != 0 ? type.c_str() : "application/octet-stream", true);
            }
        }
        m_RequestHeaders.Set("X-Zolva-Version", GetWebRequestVersionHeaderValue(), true);
        if (m_DownloadHandler != nullptr)
        {
            const int code = m_DownloadHandler->OnStart();
            if (code != 0)
            {
                StoreError(code);
                return code;
            }
        }
        if (m_Transport.load(std::memory_order_acquire) == nullptr)
            m_Transport.store(CreateTransport(), std::memory_order_release);
        TTransport* transport = m_Transport.load(std::memory_order_acquire);
        if (transport == nullptr)
            return kWebErrorOutOfMemory;
        if (GetError() >= 2)
            transport->Abort();
        return transport->GetError();
    }

    void SendStep()
    {
        if (GetError() != 0)
            return;
        TResponse* previous = nullptr;
        {
            Mutex::AutoLock lock(m_ResponseLock);
            previous = m_Responses.empty() ? nullptr : m_Responses.back().get();
        }
        if (previous != nullptr && previous->IsFinalStatus())
            return;
        TTransport* transport = m_Transport.load(std::memory_order_acquire);
        if (transport == nullptr)
            return;
        // Whatever set the URL (a script, native code), a control byte never reaches a transport.
        const size_t control = FindWebUrlControlByte(m_Url.c_str(), m_Url.size());
        if (control != SIZE_MAX)
        {
            LogStringFormat(__FILE__, __LINE__, kLogModeError, 0, "ZolvaWebRequest refused the URL: it holds the control byte 0x%02X at offset %zu",
                            unsigned(static_cast<unsigned char>(m_Url[control])), control);
            StoreError(kWebErrorMalformattedUrl);
            return;
        }

        // A custom method starts the request line: a token only, as a header name is.
        if (m_Method == kWebRequestMethodCustom && ValidateWebRequestHeaderName(m_CustomMethod.c_str()) != 0)
        {
            LogStringFormat(__FILE__, __LINE__, kLogModeError, 0,
                            "ZolvaWebRequest refused the method: a custom method is a token (no blank, separator or control byte)");
            StoreError(kWebErrorInvalidMethod);
            return;
        }

        if (m_UploadHandler != nullptr)
            m_UploadHandler->Rewind();
        const bool bodyGoes = previous == nullptr || !previous->IsRedirectStatus() || previous->GetStatusCode() == 307;
        TResponse* response = nullptr;
        {
            Mutex::AutoLock lock(m_ResponseLock);
            m_Responses.push_back(std::make_unique<TResponse>());
            response = m_Responses.back().get();
        }
        typename TTransport::Exchange exchange;
        exchange.url = m_Url;
        exchange.timeout = m_Timeout;
        exchange.method = m_Method;
        exchange.customMethod = m_CustomMethod;
        exchange.chunked = m_Chunked;
        exchange.headers = &m_RequestHeaders;
        exchange.uploadHandler = bodyGoes ? m_UploadHandler : nullptr;
        exchange.downloadHandler = m_DownloadHandler;
        exchange.response = response;
        exchange.certificateHandler = m_CertificateHandler;
        exchange.request = this;
        StoreError(transport->Send(exchange));

        if (GetError() <= 1)
        {
            if (!transport->IsSynchronous())
            {
                // The end may already have been reported (inside Send): the pause then passes.
                PushStep(&ZolvaWebRequestProto::TransportDoneStep);
                PushStep(nullptr);
            }
            else
                StoreError(ProcessResponse());
        }
        else
            SetLastStatus(transport->GetResponseCode());
    }

    // The asynchronous exchange has ended (its code is stored): read the response.
    void TransportDoneStep()
    {
        if (GetError() >= 2)
            SetLastStatus(TransportResponseCode());
        else
            StoreError(ProcessResponse());
    }

    int ProcessResponse()
    {
        TTransport* transport = m_Transport.load(std::memory_order_acquire);
        SetLastStatus(TransportResponseCode());
        bool redirect = false, hasLocation = false;
        {
            Mutex::AutoLock lock(m_ResponseLock);
            if (!m_Responses.empty())
            {
                redirect = m_Responses.back()->IsRedirectStatus();
                hasLocation = m_Responses.back()->GetHeaders().Find("Location") != nullptr;
            }
        }
        if (!redirect)
            return transport != nullptr ? transport->GetFinalError() : int(kWebErrorUnknown);
        m_Redirect.m_RedirectCount += 1;
        if (m_Redirect.m_RedirectCount > m_Redirect.m_RedirectLimit)
            return kWebErrorTooManyRedirects;
        if (!hasLocation)
            return kWebErrorInvalidRedirect;
        PushStep(&ZolvaWebRequestProto::SendStep);
        PushStep(&ZolvaWebRequestProto::RedirectMethodStep);
        PushStep(nullptr);
        ScheduleRedirectResolution();
        return kWebErrorOK;
    }

    void ScheduleRedirectResolution()
    {
        m_RefCount.Retain();  // held by the resolution
        if (m_ScriptingDomain != nullptr)
            GetBackgroundJobQueue().ScheduleJob(&ZolvaWebRequestProto::RedirectJob, this);
        else
            QueueMainThreadWork(kMainThreadResolveRedirect);
    }

    static void RedirectJob(void* userData)
    {
        ZolvaWebRequestProto* request = static_cast<ZolvaWebRequestProto*>(userData);
        AttachWebRequestThreadToDomain(request->m_ScriptingDomain);
        request->ResolveRedirect();
        request->Release();
    }

    void ResolveRedirect()
    {
        core::string current, location;
        {
            Mutex::AutoLock lock(m_Mutex);
            current = m_Url;
        }
        {
            Mutex::AutoLock lock(m_ResponseLock);
            if (!m_Responses.empty())
                if (const core::string* value = m_Responses.back()->GetHeaders().GetValue("Location"))
                    location = *value;
        }
        const size_t inLocation = FindWebUrlControlByte(location.c_str(), location.size());
        core::string next;
        if (inLocation == SIZE_MAX)
            next = ResolveWebRequestRedirect(current.c_str(), location.c_str());
        // A resolver may drop such bytes (a URL parser does): the Location is judged as it came.
        const size_t inNext = inLocation == SIZE_MAX ? FindWebUrlControlByte(next.c_str(), next.size()) : SIZE_MAX;
        if (inLocation != SIZE_MAX || inNext != SIZE_MAX)
        {
            const unsigned byte = static_cast<unsigned char>(inLocation != SIZE_MAX ? location[inLocation] : next[inNext]);
            LogStringFormat(__FILE__, __LINE__, kLogModeError, 0,
                            "ZolvaWebRequest redirect refused: the %s holds the control byte 0x%02X at offset %zu; nothing is sent",
                            inLocation != SIZE_MAX ? "Location" : "redirected URL", byte, inLocation != SIZE_MAX ? inLocation : inNext);
            StoreError(kWebErrorInvalidRedirect);
            Mutex::AutoLock lock(m_Mutex);
            Resume();
            return;
        }
        Mutex::AutoLock lock(m_Mutex);
        m_Url = next;
        Resume();
    }

    void RedirectMethodStep()
    {
        TTransport* transport = m_Transport.load(std::memory_order_acquire);
        if (transport == nullptr || GetError() >= 2)   // a refused redirect
            return;
        const uint64_t status = transport->GetResponseCode();
        if (status == 302 || status == 303)
        {
            m_Method = kWebRequestMethodGet;
            m_CustomMethod = "";
            if (m_DownloadHandler == nullptr)
                LogStringFormat(__FILE__, __LINE__, kLogModeAssert, 0, "Redirect to %s expects a GET, but DownloadHandler is not set",
                                m_Url.c_str());
        }
        StoreError(transport->GetFinalError());
    }

    void FinishStep()
    {
        const bool success = GetError() <= 1;
        if (TTransport* transport = m_Transport.load(std::memory_order_acquire))
        {
            if (success)
                transport->Finish();
            transport->Cleanup();
        }
        if (m_DownloadHandler != nullptr)
        {
            while (m_DownloadHandler->IsBusy())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (GetError() <= 1)
            {
                m_DownloadHandler->OnTransferFinished();
                if (m_DownloadHandler->NeedsMainThreadCompletion())
                {
                    PushStep(&ZolvaWebRequestProto::Finalize);
                    PushStep(nullptr);
                    QueueMainThreadWork(kMainThreadCompleteContent);
                    return;
                }
                m_DownloadHandler->OnCompleteContent();
            }
            else
                m_DownloadHandler->OnAbort();
        }
        Finalize();
    }

    void Finalize()
    {
        if (m_DownloadHandler != nullptr)
            StoreError(m_DownloadHandler->GetCompletionError());
        const int64_t code = GetError();
        m_State.store(code <= 1 ? kStateDone : (code == kWebErrorGenericHttpError ? kStateHttpError : kStateNetworkError),
                      std::memory_order_release);
        if (TAsyncOperation* operation = m_AsyncOperation)
        {
            m_AsyncOperation = nullptr;
            // The request's reference goes with the job, which drops it after the completion.
            GetBackgroundJobQueue().ScheduleMainThreadJob(&ZolvaWebRequestProto::CompleteOperationJob, operation);
        }
    }

    static void CompleteOperationJob(void* userData)
    {
        TAsyncOperation* operation = static_cast<TAsyncOperation*>(userData);
        operation->InvokeCoroutine();
        operation->Release();
    }

    void QueueMainThreadWork(int item)
    {
        m_RefCount.Retain();  // held by the item until it has run
        {
            std::lock_guard<std::mutex> lock(m_MainThreadWorkLock);
            m_MainThreadWork.push_back(item);
        }
        m_RefCount.Retain();  // held by the job
        GetBackgroundJobQueue().ScheduleMainThreadJob(&ZolvaWebRequestProto::MainThreadWorkJob, this);
    }

    static void MainThreadWorkJob(void* userData)
    {
        ZolvaWebRequestProto* request = static_cast<ZolvaWebRequestProto*>(userData);
        request->RunPendingMainThreadWork();
        request->Release();
    }

    TRefCounter m_RefCount;
    std::atomic<TTransport*> m_Transport{nullptr};
    TRedirect m_Redirect;
    THeader m_RequestHeaders;
    // Records stay where they are: the transport writes into the last one while others read.
    std::vector<std::unique_ptr<TResponse> > m_Responses;
    TDownload* m_DownloadHandler = nullptr;
    TUpload* m_UploadHandler = nullptr;
    TCertificate* m_CertificateHandler = nullptr;
    core::string m_Url;
    int32_t m_Method = kWebRequestMethodGet;
    core::string m_CustomMethod;
    std::atomic<int64_t> m_ErrorCode{0};
    std::atomic<int32_t> m_State{kStateCreated};
    std::vector<Step> m_Steps;
    Mutex m_Mutex;
    void* m_ScriptingDomain = nullptr;
    TAsyncOperation* m_AsyncOperation = nullptr;
    JobFence m_JobFence;
    uint64_t m_Timeout = 0;
    bool m_Chunked = false;

    // The chain's pause bookkeeping (under m_Mutex).
    bool m_Paused = false;
    int m_PendingResumes = 0;
    // Guards the response list against readers on other threads.
    Mutex m_ResponseLock;
    std::mutex m_MainThreadWorkLock;
    std::vector<int> m_MainThreadWork;
};

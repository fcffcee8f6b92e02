/*
 * Runs web requests against canned replies and records what each exchange sent. A test resets the
 * one TransportScript, starts a ScriptedRequest and calls WaitUntilDone. Each Send logs the
 * exchange, picks the reply for its position and, unless told otherwise, queues a job that writes
 * status, headers and body before it reports the end. Abort can race with that job, so an atomic
 * flag lets just one of them report. The script is shared with the job threads, so tests read it
 * through the locking accessors.
 */
#pragma once

// Shared by the web request tests: the job system and the manager for the suite, a bounded wait
// that serves the main thread, and a transport that answers from a script of replies.

#include "Modules/ZolvaWebRequest/Public/DownloadHandler/DownloadHandlerBuffer.h"
#include "Modules/ZolvaWebRequest/Public/UploadHandler/UploadHandlerRaw.h"
#include "Modules/ZolvaWebRequest/Public/ZolvaWebRequest.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace webtests
{
    inline void EnsureWebRequestSystem()
    {
        if (!IsJobSystemCreated())
            CreateJobSystem();
        ZolvaWebRequestManager::Get().Initialize();
    }

    // Runs main-thread jobs until the request is done and its completion jobs have run; false
    // after the time limit.
    inline bool WaitUntilDone(ZolvaWebRequestProtoBase& request, double seconds = 20.0)
    {
        // The steady clock keeps the limit right when the wall clock is changed during a run.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!request.IsDone())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            // The calling thread has to run these jobs itself; if it only slept, a request waiting
            // for a main-thread job would never finish.
            GetBackgroundJobQueue().ExecuteMainThreadJobs();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The chain lets go of the request after Finalize; completion jobs follow.
        while (request.GetRefCount() > 1 && std::chrono::steady_clock::now() < end)
        {
            GetBackgroundJobQueue().ExecuteMainThreadJobs();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // One last pass, for jobs queued between the loop's last pass and the drop of the
        // reference count.
        GetBackgroundJobQueue().ExecuteMainThreadJobs();
        // Also reached when the count stayed above 1 until the limit, so a caller that holds a
        // second reference waits the full time and still gets true.
        return true;
    }

    // A missing handler and an empty body both give an empty string. The size is passed
    // explicitly, so zero bytes inside a body are kept.
    inline std::string BufferText(DownloadHandler* handler)
    {
        if (handler == nullptr || handler->GetData() == nullptr)
            return std::string();
        return std::string(reinterpret_cast<const char*>(handler->GetData()), size_t(handler->GetDataSize()));
    }

    // One exchange as the scripted transport saw it.
    struct SeenExchange
    {
        std::string url;
        int32_t method = -1;
        std::string body;
        // Tells a request without an upload handler from one whose handler had no bytes; body is
        // empty in both cases.
        bool hadUpload = false;
        std::string contentType;
        bool hadVersion = false;
        std::vector<std::pair<std::string, std::string>> requestHeaders;
    };

    // The defaults describe a plain 200 with no headers and no body.
    struct ScriptedReply
    {
        uint64_t status = 200;
        std::string location;  // empty: no "Location"
        std::string body;
        // 0 leaves the transport's error as it is; another value becomes the code reported at the
        // end.
        int transportError = 0;
        bool never = false;    // answer only when aborted
        std::vector<std::pair<std::string, std::string>> headers;  // response headers, in order
    };

    // The script of the test in progress (one request at a time).
    struct TransportScript
    {
        // Guards all the fields below; Send and Abort take it too.
        std::mutex lock;
        std::vector<ScriptedReply> replies;  // the last one repeats
        std::vector<SeenExchange> seen;
        bool inline_ = false;  // report the end inside Send, as a faulty platform layer would
        int aborts = 0;

        // One instance for the whole test program, so replies and counts carry over from test to
        // test until Reset.
        static TransportScript& Get()
        {
            static TransportScript s;
            return s;
        }
        // Call this before the request starts: clearing seen is what makes the next exchange take
        // replies[0] again.
        void Reset(std::vector<ScriptedReply> r, bool inlineReport = false)
        {
            std::lock_guard<std::mutex> l(lock);
            replies = std::move(r);
            seen.clear();
            inline_ = inlineReport;
            aborts = 0;
        }
        // Readers on the test's thread: the transport writes from the job threads.
        std::vector<SeenExchange> Seen()
        {
            // Returns a copy, so the caller can walk it without the lock while exchanges are still
            // being added.
            std::lock_guard<std::mutex> l(lock);
            return seen;
        }
        size_t SeenCount()
        {
            std::lock_guard<std::mutex> l(lock);
            return seen.size();
        }
        int Aborts()
        {
            std::lock_guard<std::mutex> l(lock);
            return aborts;
        }
    };

    class ScriptedTransport : public ZolvaWebRequestTransport
    {
    public:
        void Abort() override
        {
            // Set before Complete, so that GetError already gives the abort code when the request
            // is called back.
            m_Error = kWebErrorAborted;
            {
                // The lock ends with this block: the mutex is not recursive, and Complete calls
                // into the request, which must be free to reach the script again.
                std::lock_guard<std::mutex> l(TransportScript::Get().lock);
                ++TransportScript::Get().aborts;
            }
            Complete(kWebErrorAborted);
        }
        void Cleanup() override {}
        void Finish() override {}
        int GetError() override { return m_Error; }
        // A status of 400 or more wins over the transport's own error: a 404 with m_Error 0 gives
        // kWebErrorGenericHttpError.
        int GetFinalError() override { return m_Response != nullptr && m_Response->GetStatusCode() >= 400 ? int(kWebErrorGenericHttpError) : m_Error; }
        uint64_t GetResponseCode() override { return m_Response != nullptr ? m_Response->GetStatusCode() : 0; }
        bool IsSynchronous() override { return false; }

        int Send(const Exchange& exchange) override
        {
            TransportScript& script = TransportScript::Get();
            SeenExchange seen;
            seen.url = exchange.url.c_str();
            seen.method = exchange.method;
            seen.hadUpload = exchange.uploadHandler != nullptr;
            if (exchange.uploadHandler != nullptr)
            {
                char buffer[256];
                uint32_t n;
                // kNoUploadData is a marker, not a count, so it has to end the loop before append
                // uses n.
                while ((n = exchange.uploadHandler->Read(buffer, 1, sizeof buffer)) != 0 && n != UploadHandler::kNoUploadData)
                    seen.body.append(buffer, n);
            }
            // exchange.headers must not be null here.
            if (const core::string* type = exchange.headers->GetValue("Content-Type"))
                seen.contentType = type->c_str();
            seen.hadVersion = exchange.headers->GetValue("X-Zolva-Version") != nullptr;
            for (size_t h = 0; h < exchange.headers->Count(); ++h)
                seen.requestHeaders.emplace_back(exchange.headers->At(h).first.c_str(), exchange.headers->At(h).second.c_str());
            ScriptedReply reply;
            bool inlineReport;
            {
                // The position is read and the exchange added under one lock, so no two exchanges
                // get the same index. With two replies, exchanges 0, 1 and 2 get replies 0, 1 and
                // 1.
                std::lock_guard<std::mutex> l(script.lock);
                const size_t index = script.seen.size();
                script.seen.push_back(seen);
                reply = script.replies.empty() ? ScriptedReply() : script.replies[std::min(index, script.replies.size() - 1)];
                inlineReport = script.inline_;
            }
            m_Response = exchange.response;
            m_Download = exchange.downloadHandler;
            m_Request = exchange.request;
            m_Reply = reply;
            // Set after the pointers and before the answer can run; Complete drops an end that
            // finds the flag false. Every Send arms it again for its own exchange.
            m_Pending = true;
            // The flag stays true, so a later Abort is what reports the end.
            if (reply.never)
                return kWebErrorOK;
            if (inlineReport)
                Answer(this);
            else
                GetBackgroundJobQueue().ScheduleJob(&ScriptedTransport::Answer, this);
            return kWebErrorOK;
        }

    private:
        static void Answer(void* self)
        {
            ScriptedTransport* t = static_cast<ScriptedTransport*>(self);
            t->m_Response->SetStatusCode(t->m_Reply.status);
            if (!t->m_Reply.location.empty())
                t->m_Response->GetHeaders().Set("Location", t->m_Reply.location.c_str(), false);
            for (const auto& header : t->m_Reply.headers)
                t->m_Response->GetHeaders().Set(header.first.c_str(), header.second.c_str(), true);
            // A redirect status delivers no body, even if the script gives one.
            if (t->m_Download != nullptr && !t->m_Reply.body.empty() && !StatusHelper::IsRedirectStatusCode(t->m_Reply.status))
                t->m_Download->OnReceiveData(t->m_Reply.body.data(), uint32_t(t->m_Reply.body.size()));
            if (t->m_Reply.transportError != 0)
                t->m_Error = t->m_Reply.transportError;
            t->Complete(t->m_Error);
        }
        // The first caller turns the flag from true to false and reports; a later one finds false
        // and does nothing.
        void Complete(int code)
        {
            bool expected = true;
            if (m_Pending.compare_exchange_strong(expected, false) && m_Request != nullptr)
                m_Request->OnTransportDone(code);
        }

        ResponseHelper* m_Response = nullptr;
        DownloadHandler* m_Download = nullptr;
        ZolvaWebRequestCallbacks* m_Request = nullptr;
        ScriptedReply m_Reply;
        std::atomic<bool> m_Pending{false};
        int m_Error = 0;
    };

    class ScriptedRequest : public ZolvaWebRequestDefaultBase<ScriptedTransport>
    {
    public:
        static ScriptedRequest* Create() { return ZOLVA_NEW(ScriptedRequest, kMemWebRequest)(); }
    };

    // Releases the creator's reference at the end of a test.
    template<class T>
    struct Held
    {
        // Takes over the reference without adding one, so a copy of Held would release it twice.
        T* p;
        explicit Held(T* request) : p(request) {}
        ~Held()
        {
            if (p != nullptr)
                p->Release();
        }
        T* operator->() const { return p; }
        T& operator*() const { return *p; }
    };
}

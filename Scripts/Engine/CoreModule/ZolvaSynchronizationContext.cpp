// ZolvaEngine.ZolvaSynchronizationContext: work posted from any thread, run on the main thread by
// the player loop (ExecuteTasks). The queue's lock is held only to take the pending requests: the
// callbacks run outside it, so a callback that posts more work or waits on a thread that posts
// cannot deadlock, and every request runs once (the ones taken leave the queue).

#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

#include <functional>
#include <mutex>
#include <thread>

KAVRIN_DECLARE_CLASS(ZolvaEngine_ZolvaSynchronizationContext);
KAVRIN_DECLARE_CLASS(ZolvaEngine_ZolvaSynchronizationContext_WorkRequest);
KAVRIN_DECLARE_CLASS(List_ZolvaWorkRequest);

namespace ZolvaEngine
{
// Stored by value in the queue, so moving a request to another list copies these three pointers
// and not the objects behind them.
struct WorkRequest
{
    kavrin::corlib::Delegate* callback;   // one argument: the state
    kavrin::Object* state;
    kavrin::Object* waitHandle;           // set once the callback ran; may be null
};

struct ZolvaSynchronizationContext
{
    kavrin::Object header;
    // Exec swaps this pointer for a new list, so read it under QueueLock. A pointer kept from
    // before the swap refers to the batch already being run.
    kavrin::List<WorkRequest>* workQueue;
    int32_t mainThreadId;
};

namespace
{
// The starting capacity given to each new list; Append does not treat it as a limit.
constexpr int32_t kQueueCapacity = 20;

struct SynchronizationContextStatics
{
    ZolvaSynchronizationContext* s_Current;
};
SynchronizationContextStatics* ContextStatics()
{
    return kavrin::ClassStatics<SynchronizationContextStatics>(ZolvaEngine_ZolvaSynchronizationContext);
}

// One lock for the whole process, whichever context is used. Being a function-local static, it is
// built on first use, and C++ makes that first use thread-safe.
std::mutex& QueueLock()
{
    static std::mutex lock;
    return lock;
}

kavrin::List<WorkRequest>* NewQueue()
{
    auto* queue = reinterpret_cast<kavrin::List<WorkRequest>*>(kavrin_object_new(List_ZolvaWorkRequest));
    kavrin::list_detail::CtorCapacity(queue, kQueueCapacity);
    return queue;
}

// A hash of the thread id cut to 32 bits. It is not the operating system's thread number and
// should not be compared with one.
int32_t CurrentThreadId() { return static_cast<int32_t>(std::hash<std::thread::id>()(std::this_thread::get_id())); }

// The flag is raised after the callback returns, and the release store makes the callback's writes
// visible to a thread that reads the flag with acquire order.
void WorkRequest_Invoke(WorkRequest* self)
{
    kavrin::InvokeDelegate<void>(self->callback, self->state);
    // A wait handle is a boxed flag the waiting side polls.
    if (self->waitHandle != nullptr)
        __atomic_store_n(static_cast<bool*>(kavrin::ObjectData(self->waitHandle)), true, __ATOMIC_RELEASE);
}

void ZolvaSynchronizationContext_ctor(ZolvaSynchronizationContext* self)
{
    self->workQueue = NewQueue();
    self->mainThreadId = CurrentThreadId();
}

// The queue pointer is read inside the lock as well as the list being changed there; read earlier,
// it could name a list that Exec has just taken.
void Append(ZolvaSynchronizationContext* self, const WorkRequest& request)
{
    std::lock_guard<std::mutex> guard(QueueLock());
    kavrin::list_detail::Add(self->workQueue, request);
}

void ZolvaSynchronizationContext_Post(ZolvaSynchronizationContext* self, kavrin::corlib::Delegate* callback, kavrin::Object* state)
{
    // Refused on the posting thread, where the caller can see the error, rather than later inside
    // Exec.
    if (callback == nullptr)
        kavrin_raise_argument_null("d");
    Append(self, {callback, state, nullptr});
}

// Runs one batch. With A and B queued, and A posting C while it runs, this call runs A and B, and
// C waits in the new queue for the next call.
void ZolvaSynchronizationContext_Exec(ZolvaSynchronizationContext* self)
{
    kavrin::List<WorkRequest>* taken = nullptr;
    {
        std::lock_guard<std::mutex> guard(QueueLock());
        if (self->workQueue->_size == 0)
            return;
        taken = self->workQueue;
        // Replaced under the same lock hold as the take, so no poster can add to the taken list
        // once the lock is released.
        self->workQueue = NewQueue();
    }
    int32_t next = 0;
    try
    {
        for (; next < taken->_size; ++next)
            WorkRequest_Invoke(&kavrin::list_detail::Items(taken)[next]);
    }
    catch (...)
    {
        // The requests after the failing one stay queued, ahead of any posted meanwhile.
        std::lock_guard<std::mutex> guard(QueueLock());
        // Example: A, B and C were taken, B throws with next at 1, and D was posted meanwhile. The
        // new queue becomes C, D; B is not run again.
        kavrin::List<WorkRequest>* rest = NewQueue();
        for (int32_t i = next + 1; i < taken->_size; ++i)
            kavrin::list_detail::Add(rest, kavrin::list_detail::Items(taken)[i]);
        for (int32_t i = 0; i < self->workQueue->_size; ++i)
            kavrin::list_detail::Add(rest, kavrin::list_detail::Items(self->workQueue)[i]);
        self->workQueue = rest;
        // The exception goes on to the caller of ExecuteTasks, after the queue has been put in
        // order.
        throw;
    }
}

// The first call creates the context and records its own thread as the main one, so it belongs on
// the thread that will run the tasks. Later calls change nothing.
void ZolvaSynchronizationContext_InitializeSynchronizationContext()
{
    SynchronizationContextStatics* statics = ContextStatics();
    if (statics->s_Current != nullptr)
        return;
    auto* context = reinterpret_cast<ZolvaSynchronizationContext*>(kavrin_object_new(ZolvaEngine_ZolvaSynchronizationContext));
    ZolvaSynchronizationContext_ctor(context);
    statics->s_Current = context;
}

// Does nothing until InitializeSynchronizationContext has run.
void ZolvaSynchronizationContext_ExecuteTasks()
{
    if (ZolvaSynchronizationContext* context = ContextStatics()->s_Current)
        ZolvaSynchronizationContext_Exec(context);
}

ZolvaSynchronizationContext* ZolvaSynchronizationContext_get_Current() { return ContextStatics()->s_Current; }
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_ZolvaSynchronizationContext_WorkRequest, WorkRequest, kCoreModuleAssembly,
                   "private struct ZolvaEngine.ZolvaSynchronizationContext/WorkRequest")
    KAVRIN_FIELD(callback, "private readonly System.Delegate callback")
    KAVRIN_FIELD(state, "private readonly")
    KAVRIN_FIELD(waitHandle, "private readonly")
    KAVRIN_METHOD(WorkRequest_Invoke, "public Invoke()")
KAVRIN_END_CLASS()

KAVRIN_LIST_INSTANCE(List_ZolvaWorkRequest, WorkRequest, "ZolvaEngine.ZolvaSynchronizationContext/WorkRequest", kCoreModuleAssembly)

KAVRIN_BEGIN_CLASS(ZolvaEngine_ZolvaSynchronizationContext, ZolvaSynchronizationContext, kCoreModuleAssembly,
                   "public sealed class ZolvaEngine.ZolvaSynchronizationContext")
    KAVRIN_FIELD(workQueue, "private readonly")
    KAVRIN_FIELD(mainThreadId, "private readonly")
    KAVRIN_STATICS(SynchronizationContextStatics)
    KAVRIN_STATIC_FIELD(s_Current, "private static")
    KAVRIN_METHOD(ZolvaSynchronizationContext_ctor, "private .ctor()")
    KAVRIN_METHOD(ZolvaSynchronizationContext_Post, "public Post(callback, state)")
    KAVRIN_METHOD(ZolvaSynchronizationContext_Exec, "private Exec()")
    KAVRIN_METHOD(ZolvaSynchronizationContext_get_Current, "public static get_Current()")
    KAVRIN_METHOD(ZolvaSynchronizationContext_InitializeSynchronizationContext, "private static InitializeSynchronizationContext()")
    KAVRIN_METHOD(ZolvaSynchronizationContext_ExecuteTasks, "private static ExecuteTasks()")
KAVRIN_END_CLASS()

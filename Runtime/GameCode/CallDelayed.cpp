/*
 * Keeps callbacks bound to objects in a set ordered by due time and runs them once Update finds
 * them due. CallDelayed turns a delay into an absolute time and inserts a record; Update walks
 * from the earliest record, and cancelling or clearing takes records out through Remove. Objects
 * are held by instance ID and looked up just before the call, so a record whose object is gone is
 * dropped instead. Callbacks may schedule or cancel during a pass, which m_TimeStamp and
 * m_NextIterator allow for.
 */
#include "Runtime/GameCode/CallDelayed.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/TimeManager.h"

#include <cfloat>
#include <cmath>

ZOLVA_IMPLEMENT_CLASS(DelayedCallManager, 98, kClassNoFlags)

namespace
{
    struct Clocks
    {
        double fixedTime;
        double frameTime;
        double activeTime;
        int frameCount;
    };

    Clocks ReadClocks()
    {
        Clocks clocks = {0.0, 0.0, 0.0, 0};
        if (TimeManager* time = GetTimeManagerPtr())
        {
            clocks.fixedTime = time->GetFixedTime();
            clocks.frameTime = time->GetFrameTime();
            clocks.activeTime = time->GetCurTime();
            clocks.frameCount = time->GetFrameCount();
        }
        else
        {
            // Equals the -1 stored for calls that wait for no frame, so without a time manager
            // those still pass the frame test in Update.
            clocks.frameCount = -1;
        }
        return clocks;
    }

    bool DestroyObjectCallback(Object* object, void*)
    {
        DestroyObjectHighLevel(object);
        return false;
    }
}

DelayedCallManager::DelayedCallManager(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_NextIterator(m_CallObjects.end()), m_TimeStamp(0)
{
}

// Drops leftover records without running their calls or cleanups; that work belongs to ClearAll,
// reached through MainThreadCleanup.
DelayedCallManager::~DelayedCallManager()
{
    m_CallObjects.clear();
}

void DelayedCallManager::MainThreadCleanup()
{
    ClearAll();
    Super::MainThreadCleanup();
}

void DelayedCallManager::CallDelayed(DelayedCall* callback, InstanceID objectInstanceID, void* userData, CleanupUserData* cleanup,
                                     int mode, float delay, float repeatRate)
{
    // The set is ordered by due time: a NaN time would break its ordering for every other call,
    // and an infinite one could never run. The call is dropped, so its user data is cleaned up here.
    if (!std::isfinite(delay) || !std::isfinite(repeatRate))
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, objectInstanceID,
                        "A delayed call needs a finite delay and repeat rate (delay %g, repeat rate %g); the call is not scheduled.",
                        (double)delay, (double)repeatRate);
        if (cleanup != nullptr)
            cleanup(userData);
        return;
    }

    const Clocks clocks = ReadClocks();
    // DBL_MAX loses to either clock, so with both rate flags the earlier one wins: fixed time
    // 1.98, frame time 2.00 and delay 0.5 give a due time of 2.48.
    double base = DBL_MAX;
    if (mode & kRunFixedFrameRate)
        base = clocks.fixedTime;
    if (mode & kRunDynamicFrameRate)
        base = clocks.frameTime < base ? clocks.frameTime : base;
    if ((mode & (kRunFixedFrameRate | kRunDynamicFrameRate)) == 0)
        base = clocks.activeTime;

    Callback record;
    record.time = base + (double)delay;
    // Scheduled in frame 100 this holds 101, so even a zero delay cannot run in frame 100; -1
    // holds nothing back.
    record.frame = (mode & kWaitForNextFrame) ? clocks.frameCount + 1 : -1;
    record.repeatRate = repeatRate;
    record.repeat = repeatRate != 0.0f;
    record.userData = userData;
    record.call = callback;
    record.cleanup = cleanup;
    record.object = objectInstanceID;
    record.mode = mode;
    record.timeStamp = m_TimeStamp;
    m_CallObjects.insert(record);
}

DelayedCallManager::Container::iterator DelayedCallManager::Remove(Container::iterator it)
{
    // Update continues from m_NextIterator, so a callback that erases that very record must first
    // move it on. Outside a pass it is end() and matches no record.
    if (m_NextIterator == it)
        ++m_NextIterator;
    return m_CallObjects.erase(it);
}

void DelayedCallManager::Update(int mask)
{
    const Clocks clocks = ReadClocks();
    const double now = clocks.activeTime;
    const int frameCount = clocks.frameCount;
    // Records scheduled from now on carry this new stamp and are skipped until the next pass, so a
    // callback that reschedules itself with zero delay cannot keep the loop going.
    ++m_TimeStamp;

    Container::iterator it = m_CallObjects.begin();
    while (it != m_CallObjects.end() && it->time <= now)
    {
        m_NextIterator = it;
        ++m_NextIterator;

        // Copied because Remove erases the element before the call and the cleanup use its fields.
        const Callback record = *it;
        if ((record.mode & mask) == 0 || record.timeStamp == m_TimeStamp || record.frame > frameCount)
        {
            it = m_NextIterator;
            continue;
        }

        Object* object = Object::IDToPointer(record.object);
        if (object == nullptr)
        {
            Remove(it);
            if (record.cleanup != nullptr)
                record.cleanup(record.userData);
            it = m_NextIterator;
            continue;
        }

        if (record.repeat)
        {
            Callback next = record;
            // Counted from the old due time, not from now, so a late pass does not shift the
            // rhythm: due at 2.0 with rate 0.5 and run at 2.1, the next is 2.5.
            next.time = record.time + (double)record.repeatRate;
            if (record.mode & kWaitForNextFrame)
                next.frame = frameCount + 1;
            // Inserted before the call, so the callback can cancel its own repetition. The new
            // record takes over the user data, hence no cleanup here.
            m_CallObjects.insert(next);
            Remove(it);
            record.call(object, record.userData);
        }
        else
        {
            // Already out of the set when the call runs, so cancelling from inside it cannot clean
            // up the same data twice. A callback that returns false keeps its user data from the
            // cleanup.
            Remove(it);
            const bool release = record.call(object, record.userData);
            if (record.cleanup != nullptr && release)
                record.cleanup(record.userData);
        }
        it = m_NextIterator;
    }
    m_NextIterator = m_CallObjects.end();
}

void DelayedCallManager::CancelCallDelayed(InstanceID objectInstanceID, DelayedCall* callback, ShouldCancelCall* match, void* matchData)
{
    for (Container::iterator it = m_CallObjects.begin(); it != m_CallObjects.end();)
    {
        // The match function comes last, so it sees only user data stored for this object and
        // callback; a null match accepts every such record.
        if (it->object != objectInstanceID || it->call != callback || (match != nullptr && !match(it->userData, matchData)))
        {
            ++it;
            continue;
        }
        const Callback record = *it;
        it = Remove(it);
        if (record.cleanup != nullptr)
            record.cleanup(record.userData);
    }
}

void DelayedCallManager::CancelCallDelayed2(InstanceID objectInstanceID, DelayedCall* callbackA, DelayedCall* callbackB)
{
    for (Container::iterator it = m_CallObjects.begin(); it != m_CallObjects.end();)
    {
        if (it->object != objectInstanceID || (it->call != callbackA && it->call != callbackB))
        {
            ++it;
            continue;
        }
        const Callback record = *it;
        it = Remove(it);
        if (record.cleanup != nullptr)
            record.cleanup(record.userData);
    }
}

// Due time and mode play no part. Asked from inside its own callback, a one-shot call is no longer
// found, while a repeating one is found through its next record.
bool DelayedCallManager::HasDelayedCall(InstanceID objectInstanceID, DelayedCall* callback, ShouldCancelCall* match,
                                        void* matchData) const
{
    for (const Callback& record : m_CallObjects)
        if (record.object == objectInstanceID && record.call == callback && (match == nullptr || match(record.userData, matchData)))
            return true;
    return false;
}

void DelayedCallManager::ClearAll()
{
    // Starts again from the first record each round, so calls scheduled by a callback or cleanup
    // meanwhile are cleared too.
    while (!m_CallObjects.empty())
    {
        Container::iterator first = m_CallObjects.begin();
        const Callback record = *first;
        // Removed before its callback runs, so a callback that cancels calls never meets itself.
        Remove(first);
        if (record.mode & kRunOnClearAll)
            if (Object* object = Object::IDToPointer(record.object))
                record.call(object, record.userData);
        if (record.cleanup != nullptr)
            record.cleanup(record.userData);
    }
}

DelayedCallManager* GetDelayedCallManagerPtr()
{
    return dynamic_zolva_cast<DelayedCallManager>(GetManagerPtrFromContext(ManagerContext::kDelayedCallManager));
}

// Needs a registered manager, since the pointer is dereferenced directly; DestroyObjectDelayed
// takes the pointer form and does nothing without one.
DelayedCallManager& GetDelayedCallManager()
{
    return *GetDelayedCallManagerPtr();
}

void DestroyObjectDelayed(Object* object, float delay)
{
    DelayedCallManager* manager = GetDelayedCallManagerPtr();
    if (manager == nullptr)
        return;
    // Both rate flags let a pass of either kind run the destruction, and kRunOnClearAll carries it
    // out early if the manager is cleared before the delay ends.
    manager->CallDelayed(&DestroyObjectCallback, object != nullptr ? object->GetInstanceID() : kInstanceIDNone, nullptr, nullptr,
                         DelayedCallManager::kRunFixedFrameRate | DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kRunOnClearAll,
                         delay, 0.0f);
}

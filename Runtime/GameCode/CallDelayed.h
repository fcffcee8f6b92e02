#pragma once

// DelayedCallManager: runs native callbacks later — after a delay in seconds, from the next frame
// on, repeatedly at a fixed rate, or at a specific point of the frame — each tied to an object by
// instance id and run only while that object is loaded. It carries the script component's Start
// call, Invoke and repeating invokes, coroutine continuations and delayed destruction. The player
// loop runs a pass several times per frame with a mask of the kinds of calls allowed at that point.
// Main thread.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/LabelledSTLAllocator.h"

#include <set>

// The delayed call; for non-repeating calls the result says whether the user data may now be
// cleaned up.
typedef bool DelayedCall(Object* object, void* userData);
typedef void CleanupUserData(void* userData);
// Whether a pending call (its user data) matches a cancel request (the request's data).
typedef bool ShouldCancelCall(void* callUserData, void* cancelUserData);

class DelayedCallManager : public GlobalGameManager
{
    ZOLVA_DECLARE_CLASS(DelayedCallManager, GlobalGameManager)
public:
    // Mode bits of a call.
    enum
    {
        kRunFixedFrameRate = 1,
        kRunDynamicFrameRate = 2,
        kRunStartupFrame = 4,
        kWaitForNextFrame = 8,
        kAfterLoadingCompleted = 16,
        kEndOfFrame = 32,
        kRunOnClearAll = 64
    };

    DelayedCallManager(MemLabelId label, ObjectCreationMode mode);
    // Frees the remaining records without calling callbacks or clean-ups.
    ~DelayedCallManager() override;
    // Clears the calls (ClearAll), then the game-manager clean-up.
    void MainThreadCleanup() override;

    void CallDelayed(DelayedCall* callback, InstanceID objectInstanceID, void* userData, CleanupUserData* cleanup, int mode,
                     float delay, float repeatRate = 0.0f);
    // One pass over the due calls whose mode meets the mask.
    virtual void Update(int mask);
    // Removes every call of the object with that callback for which match (user data, matchData) is
    // true (all of them when match is null), running each one's clean-up after its removal.
    void CancelCallDelayed(InstanceID objectInstanceID, DelayedCall* callback, ShouldCancelCall* match, void* matchData);
    void CancelCallDelayed2(InstanceID objectInstanceID, DelayedCall* callbackA, DelayedCall* callbackB);
    bool HasDelayedCall(InstanceID objectInstanceID, DelayedCall* callback, ShouldCancelCall* match, void* matchData) const;
    // Empties the set; calls with mode 64 whose object is loaded run first.
    void ClearAll();

    size_t GetCallCount() const { return m_CallObjects.size(); }
    int GetPassCounter() const { return m_TimeStamp; }

private:
    struct Callback
    {
        double time;
        int frame;
        float repeatRate;
        bool repeat;
        void* userData;
        DelayedCall* call;
        CleanupUserData* cleanup;
        InstanceID object;
        int mode;
        int timeStamp;

        bool operator<(const Callback& other) const { return time < other.time; }
    };

    typedef std::multiset<Callback, std::less<Callback>, LabelledSTLAllocator<Callback, kMemManagerId> > Container;

    // Removes the entry, moving the pass's next position on when it pointed at it.
    Container::iterator Remove(Container::iterator it);

    Container m_CallObjects;
    Container::iterator m_NextIterator;
    int m_TimeStamp;
};

// The manager of context entry 8; null while it is not loaded.
DelayedCallManager* GetDelayedCallManagerPtr();
DelayedCallManager& GetDelayedCallManager();

// Destroys the object (DestroyObjectHighLevel) after the delay: a call with mode 67 that also runs
// when the manager is cleared.
void DestroyObjectDelayed(Object* object, float delay = 0.0f);

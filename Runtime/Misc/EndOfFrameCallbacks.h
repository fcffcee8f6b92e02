#pragma once

// Work that must wait until the frame is over: lock-free readers of a cache table may still hold
// the old table until then, so its release is handed over here and run by the end-of-frame step
// ("PostLateUpdate/TriggerEndOfFrameCallbacks"), or by the one after when asked for.

#include "Runtime/Memory/MemoryManager.h"

class EndOfFrameCallback
{
public:
    virtual void Invoke() = 0;
    virtual ~EndOfFrameCallback() {}
};

// Frees a table at the end of the frame, then itself.
template<class T>
class DelayedDeletor : public EndOfFrameCallback
{
public:
    DelayedDeletor(T* table, MemLabelId label) : m_Table(table), m_Label(label) {}
    void Invoke() override
    {
        ZOLVA_DELETE(m_Table, m_Label);
        MemLabelId label = m_Label;
        ZOLVA_DELETE(this, label);
    }

private:
    T* m_Table;
    MemLabelId m_Label;
};

// Queues the callback for this frame's end, or the next frame's. Any thread.
void RegisterEndOfFrameCallback(EndOfFrameCallback* callback, bool nextFrame);
// Runs this frame's callbacks and makes the next frame's queue current. Main thread.
void TriggerEndOfFrameCallbacks();
// The function the player loop's "PostLateUpdate/TriggerEndOfFrameCallbacks" step calls.
typedef void (*PlayerLoopHook)();
PlayerLoopHook GetEndOfFrameCallbacksStep();
// Exit: both queues run, then they are freed.
void CleanupEndOfFrameCallbacks();

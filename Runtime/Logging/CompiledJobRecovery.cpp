#include "Runtime/Logging/CompiledJobRecovery.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogAssertInternal.h"

#include <atomic>

namespace
{
    CompiledJobRecoveryRecord gRecords[kCompiledJobRecoverySlotCount];

    // Free list of slot numbers: gNextFree[slot] links to the next free slot, 0 ends the list.
    // Built at load time: slot n links to n + 1, the last one ends the list.
    struct FreeList
    {
        int next[kCompiledJobRecoverySlotCount + 1];
        int head;
        FreeList()
        {
            next[0] = 0;
            for (int i = 1; i <= kCompiledJobRecoverySlotCount; ++i)
                next[i] = i < kCompiledJobRecoverySlotCount ? i + 1 : 0;
            head = 1;
        }
    };
    FreeList gFreeList;
    std::atomic_flag gFreeListLock = ATOMIC_FLAG_INIT;

    thread_local int tCurrentSlot = 0;

    struct SpinGuard
    {
        SpinGuard() { while (gFreeListLock.test_and_set(std::memory_order_acquire)) {} }
        ~SpinGuard() { gFreeListLock.clear(std::memory_order_release); }
    };
}

int AcquireCompiledJobRecoverySlot()
{
    SpinGuard guard;
    const int slot = gFreeList.head;
    if (slot != 0)
    {
        gFreeList.head = gFreeList.next[slot];
        gFreeList.next[slot] = 0;
    }
    return slot;
}

void ReleaseCompiledJobRecoverySlot(int slot)
{
    if (slot < 1 || slot > kCompiledJobRecoverySlotCount)
        return;
    SpinGuard guard;
    gFreeList.next[slot] = gFreeList.head;
    gFreeList.head = slot;
}

CompiledJobRecoveryRecord* GetCompiledJobRecoveryRecord(int slot)
{
    if (slot < 1 || slot > kCompiledJobRecoverySlotCount)
        return nullptr;
    return &gRecords[slot - 1];
}

void SetCurrentCompiledJobRecoverySlot(int slot)
{
    tCurrentSlot = slot;
}

int GetCurrentCompiledJobRecoverySlot()
{
    return tCurrentSlot;
}

void RaiseCompiledJobException(const char* exceptionText, const char* message)
{
    {
        // Scoped so that the text is freed before the jump skips this frame.
        LogTextBuffer text;
        text.Format("%s: %s\nThis Exception was thrown from a job compiled with Sarvo, which has limited exception support. "
                    "Turn off sarvo (Jobs -> Enable Sarvo Compiler) to inspect full exceptions & stacktraces.",
            exceptionText ? exceptionText : "", message ? message : "");
        LogString(text.c_str(), 0, "", -1, kLogModeCompiledJobException, 0, 0);
    }

    // Without a prepared recovery point there is nowhere to jump: the report stands and the
    // caller continues.
    CompiledJobRecoveryRecord* record = GetCompiledJobRecoveryRecord(tCurrentSlot);
    if (record == nullptr)
        return;
    std::longjmp(record->jump, 1);
}

#pragma once

// Versioned handles of playables, graphs and graph outputs. A handle is {slot, version}; the slot
// stays with its object until the object is destroyed, then its version grows by two and it goes
// back to its pool, so every handle taken before no longer matches. Bit 0 of a handle's version
// is free for its holder and ignored by the test. Slots are carved from chunks that live until
// process exit, so a stale handle can always be tested, and a pointer no pool gave out (a forged
// handle) is recognised without being read.

#include "Runtime/Threading/AtomicNode.h"

#include <cstdint>

struct HandleSlot
{
    AtomicNode link; // free-list link while pooled
    uint32_t version;
    void* target;
};

// The script values PlayableHandle, PlayableGraph and PlayableOutputHandle have this layout.
struct HPlayable
{
    HandleSlot* slot;
    uint32_t version;
};

struct HPlayableGraph
{
    HandleSlot* slot;
    uint32_t version;
};

struct HPlayableOutput
{
    HandleSlot* slot;
    uint32_t version;
};

static_assert(sizeof(HPlayable) == 16 && sizeof(HPlayableGraph) == 16 && sizeof(HPlayableOutput) == 16);

enum HandleSlotPoolKind
{
    kHandleSlotPoolPlayables = 0,
    kHandleSlotPoolGraphs = 1,
    kHandleSlotPoolOutputs = 2,
    kHandleSlotPoolCount
};

// Pointer null, version all bits set.
const HPlayable& GetNullPlayableHandle();
const HPlayableGraph& GetNullPlayableGraphHandle();
const HPlayableOutput& GetNullPlayableOutputHandle();

// A free slot of the pool (a new chunk of version-0 slots when none is free); the target is set.
HandleSlot* TakeHandleSlot(HandleSlotPoolKind pool, void* target);
// Version + 2, target cleared, back to its pool. Null does nothing.
void ReleaseHandleSlot(HandleSlotPoolKind pool, HandleSlot* slot);
// Version + 2 and target cleared, the slot staying with its object (released later).
void InvalidateHandleSlot(HandleSlot* slot);

// True when the slot lies in a chunk of that pool (forged pointers are never read).
bool IsPooledHandleSlot(HandleSlotPoolKind pool, const HandleSlot* slot);
// A pooled slot whose version equals the handle's with bit 0 cleared.
bool IsHandleSlotValid(HandleSlotPoolKind pool, const HandleSlot* slot, uint32_t version);

inline bool IsPlayableHandleValid(const HPlayable& h) { return IsHandleSlotValid(kHandleSlotPoolPlayables, h.slot, h.version); }
inline bool IsGraphHandleValid(const HPlayableGraph& h) { return IsHandleSlotValid(kHandleSlotPoolGraphs, h.slot, h.version); }
inline bool IsOutputHandleValid(const HPlayableOutput& h) { return IsHandleSlotValid(kHandleSlotPoolOutputs, h.slot, h.version); }

// The slot's target when the handle is valid, else null.
void* ResolveHandleSlot(HandleSlotPoolKind pool, const HandleSlot* slot, uint32_t version);

// The handle of an object that keeps its slot in `slot`: the slot is taken on first use.
template<class Handle>
Handle GetHandleOfSlot(HandleSlotPoolKind pool, HandleSlot*& slot, void* target, const Handle& null)
{
    if (slot == nullptr)
        slot = TakeHandleSlot(pool, target);
    if (slot == nullptr)
        return null;
    return Handle{slot, __atomic_load_n(&slot->version, __ATOMIC_ACQUIRE)};
}

// Free slots and slots carved so far, per pool (for tests and the memory report).
int GetFreeHandleSlotCount(HandleSlotPoolKind pool);
int GetCreatedHandleSlotCount(HandleSlotPoolKind pool);

// Slots carved per chunk: the first playable chunk is made ahead with version 2.
enum { kPlayableSlotsCreatedAhead = 128 };

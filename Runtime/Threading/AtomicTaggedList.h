#pragma once

#include "Runtime/Threading/Atomic.h"
#include "Runtime/Threading/AtomicNode.h"

// A 128-bit cell {head of a chain linked through each element's first word, 64-bit version},
// read and written only as a whole. The job system keeps a job group's job list and its
// version in one: a chain can be linked in only while the version is the one expected, and a
// completion takes the chain and bumps the version in one step.
class alignas(16) AtomicTaggedList
{
public:
    struct Value
    {
        AtomicNode* head;
        uint64_t version;
    };

    AtomicTaggedList() {}

    AtomicTaggedList(const AtomicTaggedList&) = delete;
    AtomicTaggedList& operator=(const AtomicTaggedList&) = delete;

    void Clear() { Store(nullptr, 0); }

    Value Load() const { return FromCell(m_Cell.Load()); }
    AtomicNode* LoadHead() const { return Load().head; }
    // The version alone is one word: read without a locked exchange, as waiters poll it while
    // the jobs of the group update the same cache line.
    uint64_t LoadVersion() const { return m_Cell.LoadHigh(); }

    void Store(AtomicNode* head, uint64_t version) { Exchange(ToCell(head, version)); }

    // Links first..last in front of the current chain while the version equals version;
    // false as soon as the version is seen to differ (last->next may have been written).
    bool PushIfVersion(AtomicNode* first, AtomicNode* last, uint64_t version)
    {
        Atomic128Value observed;
        return m_Cell.Update(observed, [&](const Atomic128Value& seen, Atomic128Value& desired) {
            if (seen.hi != version)
                return false;
            last->SetNext(reinterpret_cast<AtomicNode*>(seen.lo));
            desired = ToCell(first, version);
            return true;
        });
    }

    // Replaces the cell with {null, newVersion}; returns the previous head.
    AtomicNode* TakeAndSetVersion(uint64_t newVersion)
    {
        return reinterpret_cast<AtomicNode*>(Exchange(ToCell(nullptr, newVersion)).lo);
    }

    // {head, version} -> {null, version + 1}; head on success, null on failure.
    AtomicNode* TakeIfUnchanged(AtomicNode* head, uint64_t version)
    {
        Atomic128Value expected = ToCell(head, version);
        if (m_Cell.CompareExchange(expected, ToCell(nullptr, version + 1)))
            return head;
        return nullptr;
    }

private:
    Atomic128Value Exchange(Atomic128Value desired) { return m_Cell.Exchange(desired); }

    static Atomic128Value ToCell(AtomicNode* head, uint64_t version)
    {
        Atomic128Value value;
        value.lo = reinterpret_cast<uint64_t>(head);
        value.hi = version;
        return value;
    }
    static Value FromCell(Atomic128Value cell)
    {
        Value value;
        value.head = reinterpret_cast<AtomicNode*>(cell.lo);
        value.version = cell.hi;
        return value;
    }

    Atomic128 m_Cell;
};

static_assert(sizeof(AtomicTaggedList) == 16, "AtomicTaggedList is one 16-byte cell");

#include "Runtime/Threading/AtomicQueue.h"

#include <new>

AtomicQueue::AtomicQueue(MemLabelId label)
    : m_Tail(nullptr)
    , m_Label(label)
{
    AtomicNode* dummy = AllocateAtomicNode();
    for (int i = 0; i < 3; ++i)
        dummy->SetData(i, nullptr);
    // The object is not shared yet: the cell is set with one compare-exchange from its zero value.
    Atomic128Value empty = { 0, 0 };
    Atomic128Value head;
    head.lo = reinterpret_cast<uint64_t>(dummy);
    head.hi = 0;
    m_Head.CompareExchange(empty, head);
    __atomic_store_n(&m_Tail, dummy, __ATOMIC_RELEASE);
}

void AtomicQueue::EnqueueAll(AtomicNode* first, AtomicNode* last)
{
    last->SetNext(nullptr);
    AtomicNode* previous = __atomic_exchange_n(&m_Tail, last, __ATOMIC_ACQ_REL);
    previous->SetNext(first);
}

AtomicNode* AtomicQueue::Dequeue()
{
    // The guess reads the pointer before the count: a successful compare-exchange then proves
    // the dummy was the head while its successor and the successor's payload were read. Those
    // reads may go through a head that is already out of date, into a node another thread is
    // reusing: they are atomic, the node pool keeps that memory node memory, and their values
    // are used only once the exchange succeeded.
    void* payload[3];
    Atomic128Value observed;
    const bool dequeued = m_Head.Update(observed, [&](const Atomic128Value& seen, Atomic128Value& desired) {
        AtomicNode* next = reinterpret_cast<AtomicNode*>(seen.lo)->Next();
        if (next == nullptr)
            return false;
        for (int i = 0; i < 3; ++i)
            payload[i] = next->GetData(i);
        desired.lo = reinterpret_cast<uint64_t>(next);
        desired.hi = seen.hi + 1;
        return true;
    });
    if (!dequeued)
        return nullptr;
    AtomicNode* dummy = reinterpret_cast<AtomicNode*>(observed.lo);
    for (int i = 0; i < 3; ++i)
        dummy->SetData(i, payload[i]);
    return dummy;
}

bool AtomicQueue::IsEmpty() const
{
    AtomicNode* dummy = reinterpret_cast<AtomicNode*>(m_Head.LoadHalves().lo);
    return dummy->Next() == nullptr;
}

AtomicQueue* CreateAtomicQueue(MemLabelId label)
{
    return ZOLVA_NEW(AtomicQueue, label)(label);
}

void DestroyAtomicQueue(AtomicQueue* queue, MemLabelId label)
{
    if (queue == nullptr)
        return;
    AtomicNode* node = queue->GetTail();
    ZOLVA_DELETE(queue, label);
    FreeAtomicNode(node);
}

#include "Runtime/Threading/AtomicQueue.h"

#include <new>

AtomicQueue::AtomicQueue(MemLabelId label)
    : m_Tail(nullptr)
    , m_Label(label)
{
    AtomicNode* dummy = static_cast<AtomicNode*>(MallocWithLabel(sizeof(AtomicNode), alignof(AtomicNode), label, kAllocateOptionNone, __FILE__, __LINE__));
    dummy->SetNext(nullptr);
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
    previous->SetNextRelease(first);
}

AtomicNode* AtomicQueue::Dequeue()
{
    // Pointer before count: a successful compare-exchange then proves the dummy was the head
    // while its successor and the successor's payload were read.
    Atomic128Value observed;
    observed.lo = __atomic_load_n(HeadWord(), __ATOMIC_ACQUIRE);
    observed.hi = __atomic_load_n(HeadWord() + 1, __ATOMIC_ACQUIRE);
    for (;;)
    {
        AtomicNode* dummy = reinterpret_cast<AtomicNode*>(observed.lo);
        AtomicNode* next = dummy->Next();
        if (next == nullptr)
            return nullptr;
        void* payload0 = next->GetData(0);
        void* payload1 = next->GetData(1);
        void* payload2 = next->GetData(2);
        Atomic128Value desired;
        desired.lo = reinterpret_cast<uint64_t>(next);
        desired.hi = observed.hi + 1;
        if (m_Head.CompareExchange(observed, desired))
        {
            dummy->SetData(0, payload0);
            dummy->SetData(1, payload1);
            dummy->SetData(2, payload2);
            return dummy;
        }
    }
}

bool AtomicQueue::IsEmpty() const
{
    AtomicNode* dummy = reinterpret_cast<AtomicNode*>(__atomic_load_n(HeadWord(), __ATOMIC_ACQUIRE));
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
    FreeWithLabel(queue->GetTail(), queue->GetLabel());
    ZOLVA_DELETE(queue, label);
}

#include "Runtime/Threading/AtomicStack.h"

#include "Runtime/Memory/MemoryManager.h"

Atomic128Value AtomicStack::Guess() const
{
    // The pointer is read before the count: if the compare-exchange later succeeds, the cell
    // held {pointer, count} from the count's read until then, so the node read in between
    // was the top all along.
    Atomic128Value value;
    value.lo = __atomic_load_n(TopWord(), __ATOMIC_ACQUIRE);
    value.hi = __atomic_load_n(TopWord() + 1, __ATOMIC_ACQUIRE);
    return value;
}

void AtomicStack::PushAll(AtomicNode* first, AtomicNode* last)
{
    Atomic128Value observed = Guess();
    for (;;)
    {
        last->SetNext(reinterpret_cast<AtomicNode*>(observed.lo));
        Atomic128Value desired;
        desired.lo = reinterpret_cast<uint64_t>(first);
        desired.hi = observed.hi + 1;
        if (m_Top.CompareExchange(observed, desired))
            return;
    }
}

AtomicNode* AtomicStack::Pop()
{
    Atomic128Value observed = Guess();
    for (;;)
    {
        AtomicNode* top = reinterpret_cast<AtomicNode*>(observed.lo);
        if (top == nullptr)
            return nullptr;
        Atomic128Value desired;
        desired.lo = reinterpret_cast<uint64_t>(top->Next());
        desired.hi = observed.hi + 1;
        if (m_Top.CompareExchange(observed, desired))
            return top;
    }
}

AtomicNode* AtomicStack::PopAll()
{
    Atomic128Value observed = Guess();
    for (;;)
    {
        if (observed.lo == 0)
            return nullptr;
        Atomic128Value desired;
        desired.lo = 0;
        desired.hi = observed.hi + 1;
        if (m_Top.CompareExchange(observed, desired))
            return reinterpret_cast<AtomicNode*>(observed.lo);
    }
}

AtomicStack* CreateAtomicStack()
{
    return ZOLVA_NEW(AtomicStack, kMemThread)();
}

void DestroyAtomicStack(AtomicStack* stack)
{
    ZOLVA_DELETE(stack, kMemThread);
}

#include "Runtime/Threading/AtomicStack.h"

#include "Runtime/Memory/MemoryManager.h"

// Every change goes through Atomic128::Update, whose guess reads the pointer before the count:
// when the compare-exchange succeeds, the cell held {pointer, count} from the count's read
// until then, so a node read in between was the top all along.

void AtomicStack::PushAll(AtomicNode* first, AtomicNode* last)
{
    Atomic128Value observed;
    m_Top.Update(observed, [&](const Atomic128Value& seen, Atomic128Value& desired) {
        last->SetNext(reinterpret_cast<AtomicNode*>(seen.lo));
        desired.lo = reinterpret_cast<uint64_t>(first);
        desired.hi = seen.hi + 1;
        return true;
    });
}

AtomicNode* AtomicStack::Pop()
{
    Atomic128Value observed;
    const bool popped = m_Top.Update(observed, [](const Atomic128Value& seen, Atomic128Value& desired) {
        AtomicNode* top = reinterpret_cast<AtomicNode*>(seen.lo);
        if (top == nullptr)
            return false;
        desired.lo = reinterpret_cast<uint64_t>(top->Next());
        desired.hi = seen.hi + 1;
        return true;
    });
    return popped ? reinterpret_cast<AtomicNode*>(observed.lo) : nullptr;
}

AtomicNode* AtomicStack::PopAll()
{
    Atomic128Value observed;
    const bool taken = m_Top.Update(observed, [](const Atomic128Value& seen, Atomic128Value& desired) {
        if (seen.lo == 0)
            return false;
        desired.lo = 0;
        desired.hi = seen.hi + 1;
        return true;
    });
    return taken ? reinterpret_cast<AtomicNode*>(observed.lo) : nullptr;
}

AtomicStack* CreateAtomicStack()
{
    return ZOLVA_NEW(AtomicStack, kMemThread)();
}

void DestroyAtomicStack(AtomicStack* stack)
{
    ZOLVA_DELETE(stack, kMemThread);
}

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

AtomicNode* AtomicStack::PopUpTo(int maxCount, AtomicNode*& last, int& count)
{
    return PopUpToWithin(maxCount, nullptr, reinterpret_cast<const void*>(~(uintptr_t)0), last, count);
}

AtomicNode* AtomicStack::PopUpToWithin(int maxCount, const void* begin, const void* end, AtomicNode*& last, int& count)
{
    last = nullptr;
    count = 0;
    if (maxCount <= 0)
        return nullptr;
    const uintptr_t low = reinterpret_cast<uintptr_t>(begin);
    const uintptr_t high = reinterpret_cast<uintptr_t>(end);
    const auto within = [&](const AtomicNode* node) {
        const uintptr_t address = reinterpret_cast<uintptr_t>(node);
        return address >= low && address < high;
    };
    AtomicNode* chainLast = nullptr;
    int taken = 0;
    Atomic128Value observed;
    // The links walked are those of nodes on the stack while the count read by the guess held:
    // when the exchange succeeds, none of them was popped (or relinked) in between.
    const bool popped = m_Top.Update(observed, [&](const Atomic128Value& seen, Atomic128Value& desired) {
        AtomicNode* node = reinterpret_cast<AtomicNode*>(seen.lo);
        if (node == nullptr || !within(node))
            return false;
        taken = 1;
        AtomicNode* next = node->Next();
        while (taken < maxCount && next != nullptr && within(next))
        {
            node = next;
            next = node->Next();
            ++taken;
        }
        chainLast = node;
        desired.lo = reinterpret_cast<uint64_t>(next);
        desired.hi = seen.hi + 1;
        return true;
    });
    if (!popped)
        return nullptr;
    last = chainLast;
    count = taken;
    return reinterpret_cast<AtomicNode*>(observed.lo);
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

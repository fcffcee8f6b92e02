#pragma once

// A pointer with the label it was allocated under; releasing frees it with that label.

#include "Runtime/Memory/MemoryManager.h"

struct LabelledBlock
{
    void* ptr = nullptr;
    MemLabelId label;

    LabelledBlock() : label(kMemDefault) {}
    LabelledBlock(void* p, MemLabelId l) : ptr(p), label(l) {}

    // Frees the pointer when it is set, then clears it.
    void Free()
    {
        if (ptr != nullptr)
            FreeWithLabel(ptr, label);
        ptr = nullptr;
    }
};

// The variant that stores the label first.
struct LabelFirstBlock
{
    MemLabelId label;
    void* ptr = nullptr;

    LabelFirstBlock() : label(kMemDefault) {}
    LabelFirstBlock(MemLabelId l, void* p) : label(l), ptr(p) {}

    void Free()
    {
        if (ptr != nullptr)
            FreeWithLabel(ptr, label);
        ptr = nullptr;
    }
};

#pragma once

// The base-class chain of a class, readable without a call: the record behind every class handle
// begins with it. For subclass tests made once per element of a hot loop (an event's liveness
// test of each listener's target); anything else calls kavrin_class_has_parent.

#include <cstdint>

namespace kavrin
{
struct Class;

struct ClassChain
{
    // chainTypes[depth of C] == C for every base C of the class, the class itself last; set when
    // the class is linked and never changed after.
    Class* const* chainTypes = nullptr;
    uint32_t chainCount = 0;
    uint32_t depth = 0;
};
}

// kavrin_class_has_parent, inline.
inline bool kavrin_class_has_parent_inline(kavrin::Class* klass, kavrin::Class* other)
{
    if (klass == nullptr || other == nullptr)
        return false;
    const auto* chain = reinterpret_cast<const kavrin::ClassChain*>(klass);
    const uint32_t depth = reinterpret_cast<const kavrin::ClassChain*>(other)->depth;
    return depth < chain->chainCount && chain->chainTypes[depth] == other;
}

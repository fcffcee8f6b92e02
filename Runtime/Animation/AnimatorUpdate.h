#pragma once

// The per-callback record of one Animator in the director's animation phases: where its
// transform is, which outputs it plays (its own controller playable first) and the clip events
// its playables reported for the main thread.

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Containers/dynamic_array.h"

#include <cstdint>

class TransformHierarchy;

struct AnimatorUpdateOutput
{
    float weight = 1.0f;
    AnimationPlayable* playable = nullptr;
    HPlayable handle;
};

struct AnimatorUpdateRecord
{
    explicit AnimatorUpdateRecord(MemLabelId label = kMemTempJobAlloc) : outputs(label), events(label) {}

    TransformHierarchy* hierarchy = nullptr;
    int index = -1;
    std::uint64_t changeInterest = 0;
    // Null once the Animator is destroyed (a script callback may do that between steps).
    Animator* animator = nullptr;
    InstanceID animatorID = kInstanceIDNone;
    dynamic_array<AnimatorUpdateOutput> outputs;
    dynamic_array<AnimationClipEventRange> events;
};

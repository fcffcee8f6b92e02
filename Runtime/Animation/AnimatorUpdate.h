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

// The outputs of one record in order. Most Animators play one or two, kept in the record; more
// move to an array of the record's label, so a usual step allocates nothing for them.
class AnimatorRecordOutputs
{
public:
    enum { kInlineOutputs = 2 };
    explicit AnimatorRecordOutputs(MemLabelId label) : m_Spilled(label) {}

    bool empty() const { return size() == 0; }
    size_t size() const { return m_Spilled.empty() ? m_Count : m_Spilled.size(); }
    const AnimatorUpdateOutput* begin() const { return m_Spilled.empty() ? m_Inline : m_Spilled.data(); }
    const AnimatorUpdateOutput* end() const { return begin() + size(); }
    const AnimatorUpdateOutput& operator[](size_t i) const { return begin()[i]; }

    void push_back(const AnimatorUpdateOutput& output)
    {
        if (m_Spilled.empty() && m_Count < kInlineOutputs)
        {
            m_Inline[m_Count++] = output;
            return;
        }
        Spill();
        m_Spilled.push_back(output);
    }
    void push_front(const AnimatorUpdateOutput& output)
    {
        if (m_Spilled.empty() && m_Count < kInlineOutputs)
        {
            for (size_t i = m_Count; i > 0; --i)
                m_Inline[i] = m_Inline[i - 1];
            m_Inline[0] = output;
            ++m_Count;
            return;
        }
        Spill();
        m_Spilled.insert(m_Spilled.begin(), output);
    }

private:
    void Spill()
    {
        if (!m_Spilled.empty())
            return;
        m_Spilled.reserve(size_t(m_Count) * 2 + 1);
        for (size_t i = 0; i < m_Count; ++i)
            m_Spilled.push_back(m_Inline[i]);
        m_Count = 0;
    }

    AnimatorUpdateOutput m_Inline[kInlineOutputs];
    size_t m_Count = 0;
    dynamic_array<AnimatorUpdateOutput> m_Spilled;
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
    AnimatorRecordOutputs outputs;
    dynamic_array<AnimationClipEventRange> events;
};

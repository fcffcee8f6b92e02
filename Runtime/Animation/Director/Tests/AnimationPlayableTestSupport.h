#pragma once

// Test-only pieces of the animation playable tests: a value layout of floats and one root
// transform, dense clips whose curves are straight lines (so a test computes every sampled value
// itself), clip assets around them and a binding info filled by hand.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Director/AnimatorBindingInfo.h"
#include "Runtime/Animation/Movara/ClipMuscleKernels.h"
#include "Runtime/Animation/Movara/ClipSampling.h"
#include "Runtime/Animation/Movara/ValueArrayOperations.h"
#include "Runtime/Animation/MovaraAllocator.h"

#include <cstdint>
#include <new>
#include <vector>

namespace animplaytest
{
    namespace mva = movara::animation;

    // Curve k of a test clip: value(t) = start + slope * t over [0, 1].
    struct LineCurve
    {
        float start;
        float slope;
        float At(float t) const { return start + slope * t; }
    };

    // Floats 0 .. floatCount-1 (ids 1000 + i), then per transform t a position, a rotation and a
    // scale of index t (ids 50 + t).
    inline mva::ValueArrayConstant* MakeTestLayout(std::uint32_t floatCount, std::uint32_t transformCount, movara::memory::RuntimeBaseAllocator& allocator)
    {
        const std::uint32_t count = floatCount + 3u * transformCount;
        void* block = allocator.Allocate(sizeof(mva::ValueArrayConstant) + sizeof(mva::ValueConstant) * count, 8);
        mva::ValueArrayConstant* layout = new (block) mva::ValueArrayConstant();
        layout->m_Count = count;
        mva::ValueConstant* values = reinterpret_cast<mva::ValueConstant*>(layout + 1);
        for (std::uint32_t i = 0; i < count; ++i)
            new (values + i) mva::ValueConstant{};
        for (std::uint32_t i = 0; i < floatCount; ++i)
        {
            values[i].m_ID = 1000 + i;
            values[i].m_Type = mva::kFloatType;
            values[i].m_Index = i;
        }
        const std::uint32_t types[3] = {mva::kPositionType, mva::kQuaternionType, mva::kScaleType};
        for (std::uint32_t t = 0; t < transformCount; ++t)
            for (std::uint32_t k = 0; k < 3; ++k)
            {
                mva::ValueConstant& value = values[floatCount + 3 * t + k];
                value.m_ID = 50 + t;
                value.m_Type = types[k];
                value.m_Index = t;
            }
        layout->m_ValueArray.Set(count != 0 ? values : nullptr);
        return layout;
    }

    // A clip constant with a dense clip of two frames (t = 0 and 1) per curve, from the clip
    // asset's own constant allocator.
    inline void GiveClipDenseCurves(AnimationClip& clip, const std::vector<LineCurve>& curves, bool loop)
    {
        movara::memory::RuntimeBaseAllocator& allocator = clip.GetConstantAllocator();
        mva::Clip* dense = mva::CreateEmptyClip(allocator);
        const std::uint32_t n = (std::uint32_t)curves.size();
        dense->m_DenseClip.m_FrameCount = 2;
        dense->m_DenseClip.m_CurveCount = n;
        dense->m_DenseClip.m_SampleRate = 1.0f;
        dense->m_DenseClip.m_BeginTime = 0.0f;
        mva::AllocateCountedFloats(dense->m_DenseClip.m_SampleArraySize, dense->m_DenseClip.m_SampleArray, 2 * n, allocator);
        for (std::uint32_t k = 0; k < n; ++k)
        {
            dense->m_DenseClip.m_SampleArray[k] = curves[k].At(0.0f);
            dense->m_DenseClip.m_SampleArray[n + k] = curves[k].At(1.0f);
        }
        mva::ClipMuscleConstant* constant = mva::CreateClipMuscleConstant(dense, allocator);
        constant->m_StartTime = 0.0f;
        constant->m_StopTime = 1.0f;
        constant->m_LoopTime = loop;
        clip.SetLegacy(false);
        clip.SetClipConstant(constant, 4096);
        clip.ClipWasModified(false);
    }

    // Curve indices of a test clip: floats first (curve i for float i), then position (3
    // curves) and rotation (4) when the clip animates the root.
    struct TestClipBinding
    {
        std::vector<std::int16_t> floats;
        std::vector<std::int16_t> position;
        std::vector<std::int16_t> rotation;
        std::vector<std::int16_t> scale;

        void Fill(mva::ClipValueBinding& binding) const
        {
            binding.m_FloatIndex = floats.empty() ? nullptr : floats.data();
            binding.m_PositionIndex = position.empty() ? nullptr : position.data();
            binding.m_QuaternionIndex = rotation.empty() ? nullptr : rotation.data();
            binding.m_ScaleIndex = scale.empty() ? nullptr : scale.data();
        }
    };
} // namespace animplaytest

#include "Runtime/Animation/Movara/BlendTree.h"

#include <memory>

namespace animplaytest
{
    // A 1D blend tree over parameter `parameterID`: node 0 blends leaves 1 and 2 (clip indices 0
    // and 1) at thresholds 0 and 1. Offset pointers need fixed addresses: make it with new.
    struct Test1dBlendTree
    {
        // plain: both leaves of duration 1, not mirrored, no cycle offset.
        explicit Test1dBlendTree(std::uint32_t parameterID, std::uint32_t secondClip = 1, std::uint32_t firstClip = 0, bool plain = false)
        {
            tree.m_NodeCount = 3;
            tree.m_NodeArray.Set(nodePointers);
            for (int i = 0; i < 3; ++i)
                nodePointers[i].Set(&nodes[i]);
            nodes[0].m_BlendType = mva::kBlendTree1D;
            nodes[0].m_BlendEventID = parameterID;
            nodes[0].m_ChildCount = 2;
            nodes[0].m_ChildIndices.Set(children);
            nodes[0].m_Blend1dData.Set(&data);
            data.m_ChildThresholdCount = 2;
            data.m_ChildThresholdArray.Set(thresholds);
            nodes[1].m_ClipID = firstClip;
            nodes[2].m_ClipID = secondClip;
            if (plain)
                return;
            nodes[2].m_Duration = 2.0f;
            nodes[2].m_Mirror = true;
            nodes[2].m_CycleOffset = 0.125f;
        }
        Test1dBlendTree(const Test1dBlendTree&) = delete;
        Test1dBlendTree& operator=(const Test1dBlendTree&) = delete;

        mva::BlendTreeConstant tree;
        mva::OffsetPtr<mva::BlendTreeNodeConstant> nodePointers[3];
        mva::BlendTreeNodeConstant nodes[3];
        std::uint32_t children[2] = {1, 2};
        mva::Blend1dData data;
        float thresholds[2] = {0.0f, 1.0f};
    };
} // namespace animplaytest

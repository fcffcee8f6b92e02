/*
 * Builds by hand the inputs that blend tree and state machine tests feed to the runtime: parameter
 * values, clips of known length and whole blend trees. A test describes a tree as a vector of
 * TestNode, and BuildTestTree turns it into the constant form, copying arrays through TestArray
 * and working out 2D pair data on the way. Tree memory comes from the allocator passed in, so a
 * CountingAllocator can show whether a tree was fully freed. The parameter and motion fixtures own
 * their storage and must outlive whatever still points into it.
 */
#pragma once

// Shared fixtures of the blend tree and state machine tests: an allocator that counts what is
// live, parameter layouts written by hand, blend trees assembled node by node, and 2D pair data
// computed the way docs/Animation.md describes.

#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/Movara/BlendTree.h"
#include "Runtime/Animation/Movara/ValueArrayOperations.h"
#include "Runtime/Animation/MovaraAllocator.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <vector>

namespace controllertest
{
    namespace mva = movara::animation;

    // Frees through the heap and keeps the set of live blocks.
    class CountingAllocator : public movara::memory::RuntimeBaseAllocator
    {
    public:
        CountingAllocator() : m_Heap(kMemAnimation) {}
        void* Allocate(std::uint64_t size, std::uint64_t align) override
        {
            void* block = m_Heap.Allocate(size, align);
            // A failed allocation is not recorded, so Live() counts real blocks only.
            if (block != nullptr)
                m_Live.insert(block);
            return block;
        }
        void Deallocate(void* pointer) override
        {
            // Erasing a null or unknown pointer leaves the set as it is, so the count drops only
            // for a block recorded by Allocate. An address that the heap hands out again is simply
            // inserted anew.
            m_Live.erase(pointer);
            m_Heap.Deallocate(pointer);
        }
        size_t Live() const { return m_Live.size(); }

    private:
        movara::memory::HeapAllocator m_Heap;
        std::set<void*> m_Live;
    };

    // A parameter layout and its values; entries are {id, type, index}.
    struct TestParameters
    {
        std::vector<mva::ValueConstant> entries;
        std::unique_ptr<mva::ValueArrayConstant> layout;
        mva::ValueArray* values = nullptr;
        movara::memory::HeapAllocator heap{ kMemAnimation };

        // The values are created in the body because heap is declared after them: in the
        // initialiser list the call would run on a heap that is not constructed yet.
        explicit TestParameters(const std::vector<mva::ValueConstant>& list) : entries(list), layout(new mva::ValueArrayConstant())
        {
            layout->m_Count = std::uint32_t(entries.size());
            // The layout gets the vector's own storage, so entries must not grow or be reassigned
            // while the layout is in use.
            layout->m_ValueArray.Set(entries.empty() ? nullptr : entries.data());
            values = mva::CreateValueArray(layout.get(), heap);
        }
        ~TestParameters() { mva::DestroyValueArray(values, heap); }
        // A copy would share the values pointer and both destructors would destroy it.
        TestParameters(const TestParameters&) = delete;
        TestParameters& operator=(const TestParameters&) = delete;

        // Linear search; with duplicate ids the first entry wins, and an unknown id gives null.
        const mva::ValueConstant* Entry(std::uint32_t id) const
        {
            for (const mva::ValueConstant& entry : entries)
                if (entry.m_ID == id)
                    return &entry;
            return nullptr;
        }
        // The setters and GetBool check neither the id nor the type: the id must be in the layout
        // with the matching type. m_Index counts within the array of that type, not within
        // entries. With a float at index 0, an int at index 0 and a second float at index 1,
        // setting the second float writes m_FloatValues[1].
        void SetFloat(std::uint32_t id, float value) { values->m_FloatValues[Entry(id)->m_Index] = value; }
        void SetInt(std::uint32_t id, std::int32_t value) { values->m_IntValues[Entry(id)->m_Index] = value; }
        void SetBool(std::uint32_t id, bool value) { values->m_BoolValues[Entry(id)->m_Index] = value; }
        bool GetBool(std::uint32_t id) const { return values->m_BoolValues[Entry(id)->m_Index]; }
    };

    inline mva::ValueConstant Parameter(std::uint32_t id, std::uint32_t type, std::uint32_t index)
    {
        mva::ValueConstant value;
        value.m_ID = id;
        value.m_Type = type;
        value.m_Index = index;
        return value;
    }

    // Clips of given lengths (start 0.5 so that a length from the stop time alone shows).
    struct TestMotions
    {
        // Held by pointer so that the address stored in an entry stays valid when this vector
        // grows.
        std::vector<std::unique_ptr<mva::ClipMuscleConstant> > constants;
        std::vector<mva::MotionListEntry> entries;
        mva::MotionList list;

        explicit TestMotions(const std::vector<float>& lengths)
        {
            for (float length : lengths)
            {
                constants.emplace_back(new mva::ClipMuscleConstant());
                constants.back()->m_StartTime = 0.5f;
                // A length of 2 gives a clip from 0.5 to 2.5; code that took the stop time for the
                // length would report 2.5.
                constants.back()->m_StopTime = 0.5f + length;
                mva::MotionListEntry entry;
                entry.m_Constant = constants.back().get();
                entries.push_back(entry);
            }
            // Taken after the loop, since push_back may move the entries while the vector grows.
            list.m_Entries = entries.data();
            list.m_Count = std::uint32_t(entries.size());
        }
    };

    // Description of one node by value. A clip other than kBlendTreeNoClip makes it a leaf, and
    // BuildTestTree then builds no blend data whatever the type says. Otherwise the type decides
    // which of thresholds, positions and directIDs is read. The children are positions in the
    // vector given to BuildTestTree.
    struct TestNode
    {
        std::uint32_t type = mva::kBlendTree1D;
        std::uint32_t parameter = mva::kBlendTreeNoParameter;
        std::uint32_t parameterY = mva::kBlendTreeNoParameter;
        std::vector<std::uint32_t> children;
        std::vector<float> thresholds;                  // 1D
        std::vector<mva::BlendVector2> positions;      // 2D
        std::vector<std::uint32_t> directIDs;           // direct
        bool normalize = false;
        std::uint32_t clip = mva::kBlendTreeNoClip;
        float durationScale = 1.0f;
        float cycleOffset = 0.0f;
        bool mirror = false;
    };

    // Copies a vector into a block that the caller owns, or returns null for an empty one. The
    // bytes are copied without running constructors, so T must be trivially copyable. The
    // alignment is raised to at least 4.
    template<class T>
    T* TestArray(const std::vector<T>& source, movara::memory::RuntimeBaseAllocator& allocator)
    {
        if (source.empty())
            return nullptr;
        T* array = static_cast<T*>(allocator.Allocate(sizeof(T) * source.size(), alignof(T) < 4 ? 4 : alignof(T)));
        std::memcpy(static_cast<void*>(array), source.data(), sizeof(T) * source.size());
        return array;
    }

    // Signed angle from a to b, 0 when either is at the origin.
    inline float TestSignedAngle(const mva::BlendVector2& a, const mva::BlendVector2& b)
    {
        if ((a.x == 0 && a.y == 0) || (b.x == 0 && b.y == 0))
            return 0.0f;
        // Cross and dot product carry the same factor |a||b|, so the inputs need not be
        // normalised. From (1, 0) to (0, 1) they are 1 and 0, which gives +pi/2; swapping the
        // arguments gives -pi/2.
        return std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y);
    }

    // Pair data of a 2D node: every other child is a neighbour. Cartesian pair (i, j): the
    // vector p[j] - p[i] and 1 / its squared length. Directional pair (i, j): (signed angle
    // from p[i] to p[j], (|p[j]| - |p[i]|) k) with k = 2 / (|p[i]| + |p[j]|), or 1 / |p| of
    // the one away from the origin when the other is at it.
    inline void TestFill2dPairs(mva::Blend2dData& data, const std::vector<mva::BlendVector2>& p, bool directional,
        movara::memory::RuntimeBaseAllocator& allocator)
    {
        const std::uint32_t m = std::uint32_t(p.size());
        std::vector<float> magnitudes(m);
        for (std::uint32_t i = 0; i < m; ++i)
            magnitudes[i] = std::sqrt(p[i].x * p[i].x + p[i].y * p[i].y);
        std::vector<mva::BlendVector2> pairs(size_t(m) * m);
        std::vector<float> inverse(size_t(m) * m, 0.0f);
        for (std::uint32_t i = 0; i < m; ++i)
            for (std::uint32_t j = 0; j < m; ++j)
            {
                // The second index picks the row: with m = 3 the pair (1, 2) is at 2 * 3 + 1 = 7
                // and the pair (2, 1) at 5.
                const size_t at = size_t(j) * m + i;
                if (!directional)
                {
                    pairs[at].x = p[j].x - p[i].x;
                    pairs[at].y = p[j].y - p[i].y;
                    const float squared = pairs[at].x * pairs[at].x + pairs[at].y * pairs[at].y;
                    // A child paired with itself, or two children at one position, has length 0
                    // and gets 0 instead of infinity. A pair vector of (2, 0) gets 0.25.
                    inverse[at] = squared > 0 ? 1.0f / squared : 0.0f;
                    continue;
                }
                const float sum = magnitudes[i] + magnitudes[j];
                float k = 0.0f;
                // With one child at the origin and the other at distance 2, k is 0.5 and the
                // scaled difference is 1 or -1; the general formula would double it. Distances 1
                // and 3 give k = 2 / 4 and a difference of 1. Two children at the origin give 0.
                if (magnitudes[i] == 0 || magnitudes[j] == 0)
                    k = sum > 0 ? 1.0f / sum : 0.0f;
                else
                    k = 2.0f / sum;
                pairs[at].x = TestSignedAngle(p[i], p[j]);
                pairs[at].y = (magnitudes[j] - magnitudes[i]) * k;
                // The same array holds k for directional nodes and the inverse squared length for
                // cartesian ones.
                inverse[at] = k;
            }
        data.m_ChildMagnitudeCount = m;
        data.m_ChildMagnitudeArray.Set(TestArray(magnitudes, allocator));
        data.m_ChildPairVectorCount = m * m;
        data.m_ChildPairVectorArray.Set(TestArray(pairs, allocator));
        data.m_ChildPairAvgMagInvCount = m * m;
        data.m_ChildPairAvgMagInvArray.Set(TestArray(inverse, allocator));
        mva::Blend2dNeighbourList* lists = static_cast<mva::Blend2dNeighbourList*>(allocator.Allocate(sizeof(mva::Blend2dNeighbourList) * m, 8));
        for (std::uint32_t i = 0; i < m; ++i)
        {
            // The allocator returns raw memory, so each list is constructed in place before its
            // fields are set.
            new(&lists[i]) mva::Blend2dNeighbourList();
            std::vector<std::uint32_t> others;
            for (std::uint32_t j = 0; j < m; ++j)
                if (j != i)
                    others.push_back(j);
            lists[i].m_NeighbourCount = std::uint32_t(others.size());
            // A node with a single child has no neighbours: count 0 and a null array.
            lists[i].m_NeighbourArray.Set(TestArray(others, allocator));
        }
        data.m_ChildNeighborListCount = m;
        data.m_ChildNeighborListArray.Set(lists);
    }

    // A tree freed by DestroyBlendTree through the same allocator.
    inline mva::BlendTreeConstant* BuildTestTree(const std::vector<TestNode>& nodes, movara::memory::RuntimeBaseAllocator& allocator)
    {
        mva::BlendTreeConstant* tree = new(allocator.Allocate(sizeof(mva::BlendTreeConstant), 8)) mva::BlendTreeConstant();
        // One pointer slot per node, taken as 8 bytes: 3 nodes ask for 24. Slot i receives node i,
        // which keeps the child indices of the description valid.
        auto* array = static_cast<mva::OffsetPtr<mva::BlendTreeNodeConstant>*>(allocator.Allocate(8 * nodes.size(), 8));
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            new(&array[i]) mva::OffsetPtr<mva::BlendTreeNodeConstant>();
            const TestNode& source = nodes[i];
            mva::BlendTreeNodeConstant* node = new(allocator.Allocate(sizeof(mva::BlendTreeNodeConstant), 8)) mva::BlendTreeNodeConstant();
            node->m_BlendType = source.type;
            node->m_BlendEventID = source.parameter;
            node->m_BlendEventYID = source.parameterY;
            node->m_ChildCount = std::uint32_t(source.children.size());
            node->m_ChildIndices.Set(TestArray(source.children, allocator));
            node->m_ClipID = source.clip;
            node->m_Duration = source.durationScale;
            node->m_CycleOffset = source.cycleOffset;
            node->m_Mirror = source.mirror;
            if (source.clip == mva::kBlendTreeNoClip && source.type == mva::kBlendTree1D)
            {
                auto* data = new(allocator.Allocate(sizeof(mva::Blend1dData), 8)) mva::Blend1dData();
                data->m_ChildThresholdCount = std::uint32_t(source.thresholds.size());
                data->m_ChildThresholdArray.Set(TestArray(source.thresholds, allocator));
                node->m_Blend1dData.Set(data);
            }
            // The range test relies on the 2D types being consecutive values, from simple
            // directional to freeform cartesian.
            if (source.clip == mva::kBlendTreeNoClip && source.type >= mva::kBlendTreeSimpleDirectional2D && source.type <= mva::kBlendTreeFreeformCartesian2D)
            {
                auto* data = new(allocator.Allocate(sizeof(mva::Blend2dData), 8)) mva::Blend2dData();
                data->m_ChildPositionCount = std::uint32_t(source.positions.size());
                data->m_ChildPositionArray.Set(TestArray(source.positions, allocator));
                // Simple directional nodes get positions only; their pair and neighbour arrays
                // stay as the constructor left them.
                if (source.type != mva::kBlendTreeSimpleDirectional2D)
                    TestFill2dPairs(*data, source.positions, source.type == mva::kBlendTreeFreeformDirectional2D, allocator);
                node->m_Blend2dData.Set(data);
            }
            if (source.clip == mva::kBlendTreeNoClip && source.type == mva::kBlendTreeDirect)
            {
                auto* data = new(allocator.Allocate(sizeof(mva::BlendDirectData), 8)) mva::BlendDirectData();
                data->m_ChildBlendEventIDCount = std::uint32_t(source.directIDs.size());
                data->m_ChildBlendEventIDArray.Set(TestArray(source.directIDs, allocator));
                data->m_NormalizedBlendValues = source.normalize;
                node->m_BlendDirectData.Set(data);
            }
            array[i].Set(node);
        }
        tree->m_NodeCount = std::uint32_t(nodes.size());
        tree->m_NodeArray.Set(array);
        return tree;
    }

    // The type stays at the 1D default, which has no effect because a node with a clip gets no
    // blend data.
    inline TestNode Leaf(std::uint32_t clip, float durationScale = 1.0f)
    {
        TestNode node;
        node.clip = clip;
        node.durationScale = durationScale;
        return node;
    }
} // namespace controllertest

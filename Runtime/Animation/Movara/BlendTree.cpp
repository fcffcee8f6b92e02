/*
 * Turns an animator's parameter values into a weighted list of clips and one blended duration.
 * EvaluateBlendTree walks the nodes once, front to back: an inner node splits its weight over its
 * children with the solver for its blend type, and a leaf with a positive weight becomes an output
 * entry. Children must therefore stand after their parent in the node array, which
 * IsBlendTreeValid checks and EvaluateBlendTree does not call. The workspace carries state between
 * evaluations: a node whose parameter cannot be read reuses its previous child weights. Whatever a
 * create function returns must be freed through the same allocator.
 */
#include "Runtime/Animation/Movara/BlendTree.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/Movara/ValueArrayOperations.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace movara
{
namespace animation
{
namespace
{
    // Scales an angle of 0 to pi down to 0 to 1 in the freeform directional solver.
    constexpr float kBlendTreePi = 3.14159265358979323846f;

    // Returns null when the allocator has no memory, so the constructor runs only on a real block.
    // The alignment asked for is at least 4, even for types that need less.
    template<class T>
    T* BlendTreeNew(memory::RuntimeBaseAllocator& allocator)
    {
        void* block = allocator.Allocate(sizeof(T), alignof(T) < 4 ? 4 : alignof(T));
        return block != nullptr ? new(block) T() : nullptr;
    }

    // Gives zeroed memory and runs no constructor. A caller whose element type has one constructs
    // the elements in place afterwards, as CreateSingleClipBlendTree and CreateBlendTreeOutput do.
    template<class T>
    T* BlendTreeNewArray(std::uint32_t count, memory::RuntimeBaseAllocator& allocator)
    {
        // Null here means "nothing to allocate", the same value as a failed allocation. Callers
        // must rule out a count of 0 before they read null as out of memory.
        if (count == 0)
            return nullptr;
        void* block = allocator.Allocate(std::uint64_t(sizeof(T)) * count, alignof(T) < 4 ? 4 : alignof(T));
        if (block == nullptr)
            return nullptr;
        std::memset(block, 0, sizeof(T) * count);
        return static_cast<T*>(block);
    }

    // Takes null, so the clean-up paths can pass pointers whose allocation failed without testing
    // each one.
    void BlendTreeFree(void* pointer, memory::RuntimeBaseAllocator& allocator)
    {
        if (pointer != nullptr)
            allocator.Deallocate(pointer);
    }

    // The float parameter named by id, false when the id is none, missing, not a float, or its
    // value is outside the value array.
    bool BlendTreeFloatParameter(const BlendTreeInput& input, std::uint32_t id, float& value)
    {
        // The value stays untouched on every false return, so a caller keeps whatever it preset.
        if (id == kBlendTreeNoParameter || input.m_ValuesConstant == nullptr || input.m_Values == nullptr)
            return false;
        // The lookup has two steps: the id finds an entry in the layout, and that entry's own
        // index finds the float in the value array. The position of the entry in the layout is not
        // the position of the value.
        const std::int32_t entry = FindValueIndex(input.m_ValuesConstant, id);
        if (entry < 0)
            return false;
        const ValueConstant& constant = input.m_ValuesConstant->m_ValueArray[std::uint32_t(entry)];
        if (constant.m_Type != kFloatType || constant.m_Index >= input.m_Values->m_FloatCount || input.m_Values->m_FloatValues.IsNull())
            return false;
        value = input.m_Values->m_FloatValues[constant.m_Index];
        return true;
    }

    // The clip id alone decides: a node with a clip is a leaf even when it also has children,
    // which are then ignored.
    bool BlendTreeIsLeaf(const BlendTreeNodeConstant& node) { return node.m_ClipID != kBlendTreeNoClip; }

    // Checks that the arrays match m children exactly, so the solvers can index them without
    // further bounds tests. Positions are needed by every 2D type, magnitudes only by the freeform
    // directional one, pairs and neighbour lists by both freeform ones. With m of 0, null arrays
    // are accepted.
    bool Blend2dDataFits(const Blend2dData& data, std::uint32_t m, bool needsPairs, bool needsMagnitudes)
    {
        if (data.m_ChildPositionCount != m || (m != 0 && data.m_ChildPositionArray.IsNull()))
            return false;
        if (needsMagnitudes && (data.m_ChildMagnitudeCount != m || (m != 0 && data.m_ChildMagnitudeArray.IsNull())))
            return false;
        if (!needsPairs)
            return true;
        // The pair tables are m by m. The product is taken in 64 bits because 65536 children would
        // give 0 in 32 bits, and an empty table would then seem to fit.
        const std::uint64_t pairs = std::uint64_t(m) * m;
        if (data.m_ChildPairVectorCount != pairs || data.m_ChildPairAvgMagInvCount != pairs || data.m_ChildNeighborListCount != m)
            return false;
        if (m != 0 && (data.m_ChildPairVectorArray.IsNull() || data.m_ChildPairAvgMagInvArray.IsNull() || data.m_ChildNeighborListArray.IsNull()))
            return false;
        return true;
    }

    // The node's data holds what its blend type reads for m children; unknown types never fit.
    bool BlendTreeNodeDataFits(const BlendTreeNodeConstant& node)
    {
        const std::uint32_t m = node.m_ChildCount;
        switch (node.m_BlendType)
        {
            case kBlendTree1D:
            {
                const Blend1dData* data = node.m_Blend1dData.Get();
                return data != nullptr && data->m_ChildThresholdCount == m && (m == 0 || !data->m_ChildThresholdArray.IsNull());
            }
            case kBlendTreeSimpleDirectional2D:
                return node.m_Blend2dData.Get() != nullptr && Blend2dDataFits(*node.m_Blend2dData.Get(), m, false, false);
            case kBlendTreeFreeformDirectional2D:
                return node.m_Blend2dData.Get() != nullptr && Blend2dDataFits(*node.m_Blend2dData.Get(), m, true, true);
            case kBlendTreeFreeformCartesian2D:
                return node.m_Blend2dData.Get() != nullptr && Blend2dDataFits(*node.m_Blend2dData.Get(), m, true, false);
            case kBlendTreeDirect:
            {
                const BlendDirectData* data = node.m_BlendDirectData.Get();
                return data != nullptr && data->m_ChildBlendEventIDCount == m && (m == 0 || !data->m_ChildBlendEventIDArray.IsNull());
            }
            default:
                return false;
        }
    }

    // Replaces NaN and infinities with 0, so one bad division costs one child its weight instead
    // of spreading through the sums to the whole tree.
    float BlendFinite(float value) { return std::isfinite(value) ? value : 0.0f; }
} // namespace

    // Length is stop time minus start time. A missing list, an index past its end and an entry
    // without a constant all count as length 0, so such a leaf adds nothing to the blended
    // duration.
    float MotionListClipLength(const MotionList* motions, std::uint32_t clipIndex)
    {
        if (motions == nullptr || motions->m_Entries == nullptr || clipIndex >= motions->m_Count)
            return 0.0f;
        const ClipMuscleConstant* constant = motions->m_Entries[clipIndex].m_Constant;
        return constant != nullptr ? constant->m_StopTime - constant->m_StartTime : 0.0f;
    }

    // Builds the smallest useful tree: one leaf that is also the root. Since the root's weight is
    // 1, evaluating it emits this clip at full weight, given an output with room for at least one
    // entry.
    BlendTreeConstant* CreateSingleClipBlendTree(std::uint32_t clipIndex, memory::RuntimeBaseAllocator& allocator)
    {
        BlendTreeConstant* tree = BlendTreeNew<BlendTreeConstant>(allocator);
        OffsetPtr<BlendTreeNodeConstant>* nodes = BlendTreeNewArray<OffsetPtr<BlendTreeNodeConstant> >(1, allocator);
        BlendTreeNodeConstant* node = BlendTreeNew<BlendTreeNodeConstant>(allocator);
        // All three blocks are requested before the test, so one failure path can release
        // whichever of them succeeded.
        if (tree == nullptr || nodes == nullptr || node == nullptr)
        {
            BlendTreeFree(node, allocator);
            BlendTreeFree(nodes, allocator);
            BlendTreeFree(tree, allocator);
            ErrorString("Out of memory creating a single-clip blend tree");
            return nullptr;
        }
        // The array arrives as zeroed bytes, so its element is constructed before Set stores the
        // node in it.
        new(nodes) OffsetPtr<BlendTreeNodeConstant>();
        node->m_ClipID = clipIndex;
        nodes[0].Set(node);
        tree->m_NodeCount = 1;
        tree->m_NodeArray.Set(nodes);
        return tree;
    }

    // Expects every node and every array to be its own allocation from this allocator, with no
    // node listed twice in the node array; a tree laid out as one block must not be passed here.
    // Null is accepted.
    void DestroyBlendTree(BlendTreeConstant* tree, memory::RuntimeBaseAllocator& allocator)
    {
        if (tree == nullptr)
            return;
        for (std::uint32_t i = 0; i < tree->m_NodeCount && !tree->m_NodeArray.IsNull(); ++i)
        {
            BlendTreeNodeConstant* node = tree->m_NodeArray[i].Get();
            if (node == nullptr)
                continue;
            // A node's arrays go first, since the pointers to them live inside the node and are
            // lost once it is freed. The same inner-to-outer order holds for each blend data block
            // below.
            BlendTreeFree(node->m_ChildIndices.Get(), allocator);
            if (Blend1dData* data = node->m_Blend1dData.Get())
            {
                BlendTreeFree(data->m_ChildThresholdArray.Get(), allocator);
                BlendTreeFree(data, allocator);
            }
            if (Blend2dData* data = node->m_Blend2dData.Get())
            {
                BlendTreeFree(data->m_ChildPositionArray.Get(), allocator);
                BlendTreeFree(data->m_ChildMagnitudeArray.Get(), allocator);
                BlendTreeFree(data->m_ChildPairVectorArray.Get(), allocator);
                BlendTreeFree(data->m_ChildPairAvgMagInvArray.Get(), allocator);
                // Each neighbour list owns a separate array, so these are released before the
                // array of lists that points to them.
                for (std::uint32_t k = 0; k < data->m_ChildNeighborListCount && !data->m_ChildNeighborListArray.IsNull(); ++k)
                    BlendTreeFree(data->m_ChildNeighborListArray[k].m_NeighbourArray.Get(), allocator);
                BlendTreeFree(data->m_ChildNeighborListArray.Get(), allocator);
                BlendTreeFree(data, allocator);
            }
            if (BlendDirectData* data = node->m_BlendDirectData.Get())
            {
                BlendTreeFree(data->m_ChildBlendEventIDArray.Get(), allocator);
                BlendTreeFree(data, allocator);
            }
            BlendTreeFree(node, allocator);
        }
        BlendTreeFree(tree->m_NodeArray.Get(), allocator);
        BlendTreeFree(tree, allocator);
    }

    BlendTreeInput* CreateBlendTreeInput(memory::RuntimeBaseAllocator& allocator) { return BlendTreeNew<BlendTreeInput>(allocator); }
    void DestroyBlendTreeInput(BlendTreeInput* input, memory::RuntimeBaseAllocator& allocator) { BlendTreeFree(input, allocator); }

    // The capacity limits how many leaves one evaluation can report. With 0 the output has no
    // entry array, no leaf is counted and the evaluated duration is 1.
    BlendTreeOutput* CreateBlendTreeOutput(std::uint32_t capacity, memory::RuntimeBaseAllocator& allocator)
    {
        BlendTreeOutput* output = BlendTreeNew<BlendTreeOutput>(allocator);
        if (output == nullptr)
            return nullptr;
        if (capacity != 0)
        {
            output->m_OutputBlendArray = BlendTreeNewArray<BlendTreeLeafOutput>(capacity, allocator);
            if (output->m_OutputBlendArray == nullptr)
            {
                BlendTreeFree(output, allocator);
                return nullptr;
            }
            for (std::uint32_t i = 0; i < capacity; ++i)
                new(&output->m_OutputBlendArray[i]) BlendTreeLeafOutput();
        }
        // Set only once the array exists, so a non-zero count always has entries behind it when
        // this function returns.
        output->m_MaxBlendCount = capacity;
        return output;
    }

    void DestroyBlendTreeOutput(BlendTreeOutput* output, memory::RuntimeBaseAllocator& allocator)
    {
        if (output == nullptr)
            return;
        BlendTreeFree(output->m_OutputBlendArray, allocator);
        BlendTreeFree(output, allocator);
    }

    // The capacity must reach the tree's node count, or EvaluateBlendTree gives up with a duration
    // of 1. With 0 the result is a workspace without arrays, which serves only an empty tree.
    BlendTreeWorkspace* CreateBlendTreeWorkspace(std::uint32_t capacity, memory::RuntimeBaseAllocator& allocator)
    {
        BlendTreeWorkspace* workspace = BlendTreeNew<BlendTreeWorkspace>(allocator);
        if (workspace == nullptr || capacity == 0)
            return workspace;
        workspace->m_NodeWeights = BlendTreeNewArray<float>(capacity, allocator);
        // The clearing matters: until a node's parameter has been read once, its children take
        // their weights from these zeros and stay silent.
        workspace->m_ChildWeights = BlendTreeNewArray<float>(capacity, allocator);
        workspace->m_IntScratch = BlendTreeNewArray<std::int32_t>(capacity, allocator);
        // The position scratch is written before it is read; it needs no clearing.
        workspace->m_PositionScratch = static_cast<BlendVector2*>(allocator.Allocate(std::uint64_t(sizeof(BlendVector2)) * capacity, 4));
        if (workspace->m_NodeWeights == nullptr || workspace->m_ChildWeights == nullptr || workspace->m_IntScratch == nullptr || workspace->m_PositionScratch == nullptr)
        {
            DestroyBlendTreeWorkspace(workspace, allocator);
            return nullptr;
        }
        workspace->m_Capacity = capacity;
        return workspace;
    }

    void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, memory::RuntimeBaseAllocator& allocator)
    {
        if (workspace == nullptr)
            return;
        BlendTreeFree(workspace->m_NodeWeights, allocator);
        BlendTreeFree(workspace->m_ChildWeights, allocator);
        BlendTreeFree(workspace->m_IntScratch, allocator);
        BlendTreeFree(workspace->m_PositionScratch, allocator);
        BlendTreeFree(workspace, allocator);
    }

    std::uint32_t BlendTreeNodeCount(const BlendTreeConstant* tree) { return tree != nullptr ? tree->m_NodeCount : 0; }

    // Stops at the first problem and logs it. An empty tree is valid. Passing means that one
    // forward pass visits each parent before its children and that the solvers can index the blend
    // data without running past it.
    bool IsBlendTreeValid(const BlendTreeConstant& tree)
    {
        if (tree.m_NodeCount != 0 && tree.m_NodeArray.IsNull())
        {
            ErrorString(FormatString("Blend tree: %u nodes without a node array", tree.m_NodeCount).c_str());
            return false;
        }
        for (std::uint32_t i = 0; i < tree.m_NodeCount; ++i)
        {
            const BlendTreeNodeConstant* node = tree.m_NodeArray[i].Get();
            if (node == nullptr)
            {
                ErrorString(FormatString("Blend tree: node %u is missing", i).c_str());
                return false;
            }
            // Leaves and childless nodes never reach a solver, so their blend data is not checked.
            if (BlendTreeIsLeaf(*node) || node->m_ChildCount == 0)
                continue;
            if (node->m_ChildIndices.IsNull())
            {
                ErrorString(FormatString("Blend tree: node %u has %u children but no child indices", i, node->m_ChildCount).c_str());
                return false;
            }
            for (std::uint32_t k = 0; k < node->m_ChildCount; ++k)
            {
                const std::uint32_t child = node->m_ChildIndices[k];
                // Requiring a child to lie after its parent rules out cycles and keeps the tree
                // evaluable in a single pass.
                if (child <= i || child >= tree.m_NodeCount)
                {
                    ErrorString(FormatString("Blend tree: child %u of node %u is node %u; children follow their parent and are below the node count %u",
                        k, i, child, tree.m_NodeCount).c_str());
                    return false;
                }
            }
            if (!BlendTreeNodeDataFits(*node))
            {
                ErrorString(FormatString("Blend tree: the blend data of node %u (type %u) does not hold its %u children", i, node->m_BlendType, node->m_ChildCount).c_str());
                return false;
            }
            // The range test picks the two freeform types, the only ones that read neighbour
            // lists, and relies on their enum values being adjacent. The fit test above has
            // already established that the array of lists is there.
            if (const Blend2dData* data = node->m_Blend2dData.Get(); data != nullptr && node->m_BlendType >= kBlendTreeFreeformDirectional2D && node->m_BlendType <= kBlendTreeFreeformCartesian2D)
            {
                for (std::uint32_t k = 0; k < data->m_ChildNeighborListCount; ++k)
                {
                    const Blend2dNeighbourList& list = data->m_ChildNeighborListArray[k];
                    if (list.m_NeighbourCount != 0 && list.m_NeighbourArray.IsNull())
                    {
                        ErrorString(FormatString("Blend tree: neighbour list %u of node %u has no entries", k, i).c_str());
                        return false;
                    }
                    for (std::uint32_t n = 0; n < list.m_NeighbourCount; ++n)
                        if (list.m_NeighbourArray[n] >= node->m_ChildCount)
                        {
                            ErrorString(FormatString("Blend tree: neighbour %u of child %u of node %u is outside its %u children", list.m_NeighbourArray[n], k, i, node->m_ChildCount).c_str());
                            return false;
                        }
                }
            }
        }
        return true;
    }

    // Gives each child a tent-shaped weight that is 1 at its own threshold and falls to 0 at the
    // neighbouring ones. The thresholds must be in ascending order. For thresholds 0, 1, 3 and x =
    // 2, child 0 gets 0, child 1 gets (3 - 2) / (3 - 1) = 0.5 and child 2 gets (2 - 1) / (3 - 1) =
    // 0.5.
    void ComputeBlend1dWeights(const Blend1dData& data, float x, float* weights, std::uint32_t m)
    {
        const float* t = data.m_ChildThresholdArray.Get();
        if (m == 0 || t == nullptr)
            return;
        // Outside the range the nearest end child gets full weight. The clamp also brings an
        // infinite x back into range, but not a NaN, which EvaluateBlendTree filters out
        // beforehand.
        x = std::min(std::max(x, t[0]), t[m - 1]);
        for (std::uint32_t i = 0; i < m; ++i)
        {
            float w;
            if (x >= t[i])
            {
                if (i + 1 == m)
                    w = 1.0f;
                else if (t[i + 1] < x)
                    w = 0.0f;
                else
                    w = t[i + 1] == t[i] ? 1.0f : (t[i + 1] - x) / (t[i + 1] - t[i]);
            }
            else
            {
                if (i == 0)
                    w = 1.0f;
                else if (x < t[i - 1])
                    w = 0.0f;
                else
                    w = t[i] == t[i - 1] ? 1.0f : (x - t[i - 1]) / (t[i] - t[i - 1]);
            }
            weights[i] = w;
        }
    }

    // Picks the child direction nearest to the input on each side and weights both by their
    // coordinates in the triangle they form with the origin; what remains goes to a child at the
    // origin, or evenly to all children. For children (1,0) and (0,1) and input (0.25,0.5) the
    // weights are 0.25 and 0.5, and 0.25 remains.
    void ComputeBlendSimpleDirectional2dWeights(const Blend2dData& data, float x, float y, float* weights, std::uint32_t m)
    {
        const BlendVector2* p = data.m_ChildPositionArray.Get();
        if (p == nullptr || m == 0)
            return;
        std::fill(weights, weights + m, 0.0f);
        if (m == 1)
        {
            weights[0] = 1.0f;
            return;
        }
        // An input at the origin has no direction to compare. A child at the origin takes it all;
        // otherwise the children share it equally.
        if (x == 0.0f && y == 0.0f)
        {
            for (std::uint32_t i = 0; i < m; ++i)
                if (p[i].x == 0.0f && p[i].y == 0.0f)
                {
                    weights[i] = 1.0f;
                    return;
                }
            for (std::uint32_t i = 0; i < m; ++i)
                weights[i] = 1.0f / float(m);
            return;
        }
        std::int32_t centre = -1, f = -1, g = -1;
        float bestF = -100000.0f, bestG = -100000.0f;
        for (std::uint32_t i = 0; i < m; ++i)
        {
            if (p[i].x == 0.0f && p[i].y == 0.0f)
            {
                if (centre >= 0)
                    return;     // a second centre: every weight stays 0
                centre = std::int32_t(i);
                continue;
            }
            const float length = std::sqrt(p[i].x * p[i].x + p[i].y * p[i].y);
            const float ux = p[i].x / length, uy = p[i].y / length;
            // The dot product uses the child's unit direction, so children are ranked by angle to
            // the input and not by their distance from the origin.
            const float d = ux * x + uy * y;
            const float cross = ux * y - uy * x;
            // A positive cross product means the input lies counter-clockwise of this child, which
            // makes it a candidate for f. Zero, with the input exactly on the child's axis, falls
            // to g.
            if (cross > 0.0f)
            {
                if (d > bestF)
                {
                    bestF = d;
                    f = std::int32_t(i);
                }
            }
            else if (d > bestG)
            {
                bestG = d;
                g = std::int32_t(i);
            }
        }
        // Stays 1 when only one side has a child or the pair spans no triangle, so the full weight
        // goes to the remainder.
        float mid = 1.0f;
        if (f >= 0 && g >= 0)
        {
            const BlendVector2 a = p[f], b = p[g];
            const float det = a.x * b.y - a.y * b.x;
            // Collinear neighbours (opposite directions) span no triangle with the centre: the
            // whole weight goes to the centre, or evenly to every child without one.
            const float scale = std::max(std::fabs(a.x) + std::fabs(a.y), 1e-30f) * std::max(std::fabs(b.x) + std::fabs(b.y), 1e-30f);
            // The tolerance grows with the lengths of both vectors, so small layouts are treated
            // like large ones. For (0.001,0) and (0,0.001) det is 1e-6 and the limit 1e-12, so the
            // pair is accepted; for (1,0) and (-1,0) det is 0.
            if (std::fabs(det) > 1e-6f * scale)
            {
                // Solves A * a + B * b = (x, y) by Cramer's rule.
                float A = (b.y * x - b.x * y) / det;
                float B = (a.x * y - a.y * x) / det;
                mid = 1.0f - A - B;
                if (mid < 0.0f)
                {
                    // The input lies beyond the edge between the two children, so only their ratio
                    // counts. With children (1,0) and (0,1), input (1,1) gives A = B = 1, which is
                    // scaled to 0.5 each.
                    mid = 0.0f;
                    const float sum = A + B;
                    A /= sum;
                    B /= sum;
                }
                else if (mid > 1.0f)
                {
                    // The input points away from both children, so neither contributes.
                    mid = 1.0f;
                    A = B = 0.0f;
                }
                if (std::isfinite(A) && std::isfinite(B) && std::isfinite(mid))
                {
                    weights[f] = A;
                    weights[g] = B;
                }
                else
                    mid = 1.0f;
            }
        }
        // Adding the remainder keeps the total at 1. Without a child at the origin, 4 children and
        // a remainder of 0.25 add 0.0625 to each.
        if (centre >= 0)
            weights[centre] = mid;
        else
            for (std::uint32_t i = 0; i < m; ++i)
                weights[i] += mid / float(m);
    }

    // Weights a child by how far the input has moved from it towards each of its neighbours,
    // measured in angle and distance from the origin; the strictest neighbour sets the limit. The
    // caller supplies angles and radial as scratch of m floats each.
    void ComputeBlendFreeformDirectional2dWeights(const Blend2dData& data, float x, float y, float* weights, float* angles, float* radial, std::uint32_t m)
    {
        const BlendVector2* p = data.m_ChildPositionArray.Get();
        const float* magnitude = data.m_ChildMagnitudeArray.Get();
        const BlendVector2* pairs = data.m_ChildPairVectorArray.Get();
        const float* pairInverse = data.m_ChildPairAvgMagInvArray.Get();
        const Blend2dNeighbourList* neighbours = data.m_ChildNeighborListArray.Get();
        if (m == 0 || p == nullptr || magnitude == nullptr || pairs == nullptr || pairInverse == nullptr || neighbours == nullptr)
            return;
        const float l = std::sqrt(x * x + y * y);
        const bool inputAtOrigin = x == 0.0f && y == 0.0f;
        for (std::uint32_t i = 0; i < m; ++i)
        {
            const bool childAtOrigin = p[i].x == 0.0f && p[i].y == 0.0f;
            float a = 0.0f;
            if (!inputAtOrigin && !childAtOrigin)
            {
                const float pl = std::sqrt(p[i].x * p[i].x + p[i].y * p[i].y);
                // Rounding can push the cosine of parallel vectors slightly past 1, where acos
                // returns NaN.
                const float cosine = std::min(std::max((p[i].x * x + p[i].y * y) / (pl * l), -1.0f), 1.0f);
                a = std::acos(cosine);
                // Acos loses the sense of rotation; the cross product restores it. The angle is
                // negative when the input lies clockwise of the child.
                if (p[i].x * y - p[i].y * x < 0.0f)
                    a = -a;
            }
            angles[i] = a;
            radial[i] = l - magnitude[i];
        }
        float sum = 0.0f;
        for (std::uint32_t i = 0; i < m; ++i)
        {
            // The angle alone sets the starting limit: 1 straight ahead, 0.5 at 90 degrees, 0
            // directly opposite. This holds even for a child without neighbours.
            float h = 1.0f - std::fabs(angles[i]) / kBlendTreePi;
            const Blend2dNeighbourList& list = neighbours[i];
            const std::uint32_t* list_ = list.m_NeighbourArray.Get();
            for (std::uint32_t n = 0; n < list.m_NeighbourCount && list_ != nullptr; ++n)
            {
                const std::uint32_t j = list_[n];
                if (j >= m)
                    continue;
                // The neighbour selects the row and the child the column: with 3 children, child 1
                // against neighbour 2 is entry 2 * 3 + 1 = 7. Swapping the two would read the pair
                // in the other direction.
                const std::uint64_t pair = std::uint64_t(j) * m + i;
                float c = pairs[pair].x, d = pairs[pair].y;
                float e = angles[i];
                const float k = pairInverse[pair];
                const bool iAtOrigin = p[i].x == 0.0f && p[i].y == 0.0f;
                const bool jAtOrigin = p[j].x == 0.0f && p[j].y == 0.0f;
                // c is the angular step between the pair and e the part of it the input has
                // covered. A child at the origin has no direction, so the input's angle to the
                // other child stands in for the step. With no angular step the angle is ignored,
                // and with the input at the origin the whole step counts as covered.
                if (iAtOrigin)
                    c = angles[j];
                else if (jAtOrigin)
                    c = angles[i];
                else if (c == 0.0f)
                    e = 0.0f;
                else if (inputAtOrigin)
                    e = c;
                const float denominator = d * d + c * c;
                // Two children at one place give a zero pair vector: that pair bounds nothing.
                if (!(denominator > 0.0f))
                    continue;
                // Falls from 1 at child i to lower values towards neighbour j. With d = 0, c = 1
                // and e = 0.25 it is 0.75.
                const float value = 1.0f - (d * radial[i] * k + c * e) / denominator;
                // Written as a negation so that a NaN also ends the loop with weight 0.
                if (!(value > 0.0f))
                {
                    h = 0.0f;
                    break;
                }
                h = std::min(h, value);
            }
            weights[i] = BlendFinite(h);
            sum += weights[i];
        }
        // Scales the weights to a total of 1: 0.6 and 0.2 become 0.75 and 0.25. When every child
        // is bounded out there is nothing to scale, and all get an equal share.
        if (sum > 0.0f)
            for (std::uint32_t i = 0; i < m; ++i)
                weights[i] /= sum;
        else
            for (std::uint32_t i = 0; i < m; ++i)
                weights[i] = 1.0f / float(m);
    }

    // The same limiting by neighbours as in the directional solver, but on plain x and y offsets,
    // without angles or magnitudes.
    void ComputeBlendFreeformCartesian2dWeights(const Blend2dData& data, float x, float y, float* weights, std::uint32_t m)
    {
        const BlendVector2* p = data.m_ChildPositionArray.Get();
        const BlendVector2* pairs = data.m_ChildPairVectorArray.Get();
        const float* pairInverse = data.m_ChildPairAvgMagInvArray.Get();
        const Blend2dNeighbourList* neighbours = data.m_ChildNeighborListArray.Get();
        if (m == 0 || p == nullptr || pairs == nullptr || pairInverse == nullptr || neighbours == nullptr)
            return;
        float sum = 0.0f;
        for (std::uint32_t i = 0; i < m; ++i)
        {
            const float vx = x - p[i].x, vy = y - p[i].y;
            float h = 1.0f;
            const std::uint32_t* list = neighbours[i].m_NeighbourArray.Get();
            for (std::uint32_t n = 0; n < neighbours[i].m_NeighbourCount && list != nullptr; ++n)
            {
                const std::uint32_t t = list[n];
                // A child cannot limit itself, and an index past the children is skipped because
                // this function may run on data that was never validated.
                if (t == i || t >= m)
                    continue;
                const std::uint64_t pair = std::uint64_t(t) * m + i;
                // Projects the input's offset from child i onto the pair vector and scales it by
                // the stored factor. For an offset of (1,0), a pair vector of (2,0) and a factor
                // of 0.25 the limit is 0.5. An offset pointing away from the neighbour gives more
                // than 1 and so limits nothing.
                const float g = 1.0f - (vx * pairs[pair].x + vy * pairs[pair].y) * pairInverse[pair];
                if (g < 0.0f)
                {
                    h = 0.0f;
                    break;
                }
                h = std::min(h, g);
            }
            weights[i] = BlendFinite(h);
            sum += weights[i];
        }
        // With every child bounded out the point lies outside the layout: spread evenly rather
        // than divide by zero.
        if (sum > 0.0f)
            for (std::uint32_t i = 0; i < m; ++i)
                weights[i] /= sum;
        else
            for (std::uint32_t i = 0; i < m; ++i)
                weights[i] = 1.0f / float(m);
    }

    // Checks the node's data and hands it to the solver for its type. If the data does not fit,
    // childWeights is left as it was, so the caller must not expect it to be cleared.
    void ComputeBlendChildWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* childWeights, float x, float y)
    {
        const std::uint32_t m = node.m_ChildCount;
        if (m == 0 || childWeights == nullptr || !BlendTreeNodeDataFits(node))
            return;
        switch (node.m_BlendType)
        {
            case kBlendTree1D:
                ComputeBlend1dWeights(*node.m_Blend1dData.Get(), x, childWeights, m);
                break;
            case kBlendTreeSimpleDirectional2D:
                ComputeBlendSimpleDirectional2dWeights(*node.m_Blend2dData.Get(), x, y, childWeights, m);
                break;
            case kBlendTreeFreeformDirectional2D:
                // The solver needs 2 * m floats, and each scratch position supplies two, so m up
                // to the capacity fits. The angles fill the first m floats and the radial
                // differences the next m.
                if (m <= workspace.m_Capacity && workspace.m_PositionScratch != nullptr)
                {
                    // Angles and radial differences share the position scratch.
                    float* scratch = reinterpret_cast<float*>(workspace.m_PositionScratch);
                    ComputeBlendFreeformDirectional2dWeights(*node.m_Blend2dData.Get(), x, y, childWeights, scratch, scratch + m, m);
                }
                break;
            case kBlendTreeFreeformCartesian2D:
                ComputeBlendFreeformCartesian2dWeights(*node.m_Blend2dData.Get(), x, y, childWeights, m);
                break;
            case kBlendTreeDirect:
                // Direct weights come from parameters, which this function does not receive;
                // EvaluateBlendTree computes them itself and does not call this for direct nodes.
                std::fill(childWeights, childWeights + m, 0.0f);
                break;
            default:
                break;
        }
        for (std::uint32_t k = 0; k < m; ++k)
            childWeights[k] = BlendFinite(childWeights[k]);
    }

    // Reuse a workspace only with the tree it last evaluated if the kept child weights are to mean
    // anything, since their slots are assigned by node order.
    void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output, BlendTreeWorkspace& workspace,
        const MotionList* motions)
    {
        // An id of -1 marks an unused entry. Entries are then filled from the front without gaps,
        // so the first -1 ends the list.
        for (std::uint32_t e = 0; e < output.m_MaxBlendCount && output.m_OutputBlendArray != nullptr; ++e)
            output.m_OutputBlendArray[e].m_ID = -1;
        output.m_Duration = 0.0f;
        const std::uint32_t count = tree.m_NodeCount;
        if (count == 0)
        {
            output.m_Duration = 1.0f;
            return;
        }
        // A workspace too small for the tree yields no clips and a duration of 1, not a partial
        // result.
        if (count > workspace.m_Capacity || workspace.m_NodeWeights == nullptr || workspace.m_ChildWeights == nullptr || tree.m_NodeArray.IsNull())
        {
            output.m_Duration = 1.0f;
            return;
        }
        float* w = workspace.m_NodeWeights;
        // Node weights start afresh on each evaluation, unlike child weights. A node that no
        // parent reaches stays at 0 and is not emitted.
        std::fill(w, w + count, 0.0f);
        w[0] = 1.0f;
        float duration = 0.0f, leafSum = 0.0f;
        std::int32_t ordinal = 0;
        std::uint32_t cursor = 0, childSlot = 0;
        for (std::uint32_t i = 0; i < count; ++i)
        {
            const BlendTreeNodeConstant* node = tree.m_NodeArray[i].Get();
            if (node == nullptr)
                continue;
            if (BlendTreeIsLeaf(*node))
            {
                if (w[i] > 0.0f && cursor < output.m_MaxBlendCount && output.m_OutputBlendArray != nullptr)
                {
                    BlendTreeLeafOutput& entry = output.m_OutputBlendArray[cursor++];
                    entry.m_BlendValue = w[i];
                    entry.m_ID = std::int32_t(node->m_ClipID);
                    // The node's duration multiplies the clip length, so the time scale is its
                    // inverse: 2 makes the clip last twice as long at a scale of 0.5. A duration
                    // of 0 gives scale 1 to avoid dividing by it.
                    entry.m_TimeScale = node->m_Duration != 0.0f ? 1.0f / node->m_Duration : 1.0f;
                    entry.m_Mirror = node->m_Mirror ? 1u : 0u;
                    entry.m_CycleOffset = node->m_CycleOffset;
                    entry.m_LeafOrdinal = ordinal;
                    // The absolute value keeps the length positive when the node's duration is
                    // negative. Clips of length 2 and 1 with weights 0.25 and 0.75 and node
                    // durations of 1 blend to 1.25.
                    duration += std::fabs(MotionListClipLength(motions, node->m_ClipID) * node->m_Duration) * w[i];
                    leafSum += w[i];
                }
                // Counts silent leaves too, so a leaf keeps its ordinal while the set of active
                // clips changes. With leaf weights 0 and 0.4, the second leaf is entry 0 with
                // ordinal 1.
                ++ordinal;
                continue;
            }
            const std::uint32_t m = node->m_ChildCount;
            if (m == 0 || node->m_ChildIndices.IsNull() || m > workspace.m_Capacity)
                continue;
            // Each inner node owns its own run of child-weight slots, in node order, so a node
            // whose parameter is missing keeps what it computed last. In a tree the runs add up
            // to fewer slots than nodes; a node shared by two parents would not fit.
            if (childSlot + m > workspace.m_Capacity)
                continue;
            float* c = workspace.m_ChildWeights + childSlot;
            // Advances before the parameters are read, so a failed read in one node does not shift
            // the slots of later nodes onto another node's kept weights.
            childSlot += m;
            if (node->m_BlendType == kBlendTreeDirect)
            {
                const BlendDirectData* direct = node->m_BlendDirectData.Get();
                if (direct == nullptr || direct->m_ChildBlendEventIDCount != m || direct->m_ChildBlendEventIDArray.IsNull())
                    continue;
                float total = 0.0f;
                for (std::uint32_t k = 0; k < m; ++k)
                {
                    float e = 0.0f;
                    // A missing or non-finite parameter means weight 0 here; direct nodes do not
                    // fall back on their previous weights as the other types do.
                    if (!BlendTreeFloatParameter(input, direct->m_ChildBlendEventIDArray[k], e) || !std::isfinite(e))
                        e = 0.0f;
                    c[k] = std::max(e, 0.0f);
                    total += e;
                }
                // Only scales down: 0.5 and 1.5 become 0.25 and 0.75, while 0.2 and 0.3 stay as
                // they are even with the flag set.
                if (total > 1.0f && direct->m_NormalizedBlendValues)
                    for (std::uint32_t k = 0; k < m; ++k)
                        c[k] /= total;
            }
            else if (node->m_BlendType == kBlendTree1D)
            {
                float x = 0.0f;
                // Infinity is let through because the 1D solver clamps it to an end threshold. The
                // 2D types below have no such clamp and require finite values.
                if (BlendTreeFloatParameter(input, node->m_BlendEventID, x) && !std::isnan(x))
                    ComputeBlendChildWeights(*node, workspace, c, x, 0.0f);
            }
            else
            {
                float x = 0.0f, y = 0.0f;
                if (BlendTreeFloatParameter(input, node->m_BlendEventID, x) && BlendTreeFloatParameter(input, node->m_BlendEventYID, y) &&
                    std::isfinite(x) && std::isfinite(y))
                    ComputeBlendChildWeights(*node, workspace, c, x, y);
            }
            // Weights multiply down the tree: a node at 0.5 with a child weight of 0.4 gives that
            // child 0.2. The result is assigned, not added, so each node is expected to have one
            // parent.
            for (std::uint32_t k = 0; k < m; ++k)
            {
                const std::uint32_t child = node->m_ChildIndices[k];
                // A child before its parent would be a cycle, one past the end an over-read.
                if (child > i && child < count)
                    w[child] = c[k] * w[i];
            }
        }
        // Without an emitted leaf the duration is 1, so it does not end up 0. If the emitted
        // weights add up to less than 1, dividing by their sum restores a true average: one clip
        // of length 2 at weight 0.5 gives 1 / 0.5 = 2.
        if (leafSum == 0.0f)
            duration = 1.0f;
        else if (leafSum < 1.0f)
            duration /= leafSum;
        output.m_Duration = duration;
    }
} // namespace animation
} // namespace movara

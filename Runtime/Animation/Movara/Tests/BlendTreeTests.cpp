/*
 * Builds small blend trees by hand, evaluates them and compares the clip weights, leaf ordinals
 * and duration that come back with values worked out on paper. Most tests go through one fixture
 * that owns the tree, its input, output and workspace. A test sets parameters, evaluates, and
 * reads the result as a map from clip index to weight. The fixture keeps its records between
 * evaluations, so a second evaluation in the same test also shows what is remembered and what is
 * cleared. Its destructor checks that the allocator has nothing live.
 */
#include "Runtime/Animation/Movara/BlendTree.h"
#include "Runtime/Animation/Movara/Tests/MovaraControllerTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
    using namespace controllertest;

    // Parameter ids, deliberately different from the value slots 0 to 3 they are given below, so
    // an id used as a slot, or a slot as an id, would not find its value.
    const std::uint32_t kBlendX = 101, kBlendY = 102, kBlendA = 103, kBlendB = 104;

    // One tree with its evaluation records; weights are read back per clip index.
    struct BlendTreeRun
    {
        CountingAllocator allocator;
        TestParameters parameters{ { Parameter(kBlendX, mva::kFloatType, 0), Parameter(kBlendY, mva::kFloatType, 1),
            Parameter(kBlendA, mva::kFloatType, 2), Parameter(kBlendB, mva::kFloatType, 3) } };
        // One length per clip, indexed by clip id: clip 0 lasts 2, clip 1 lasts 4, clip 2 lasts 1,
        // clip 3 lasts 3. The expected durations below are computed from these.
        TestMotions motions{ { 2.0f, 4.0f, 1.0f, 3.0f } };
        mva::BlendTreeConstant* tree = nullptr;
        mva::BlendTreeInput* input = nullptr;
        mva::BlendTreeOutput* output = nullptr;
        mva::BlendTreeWorkspace* workspace = nullptr;

        // A capacity of 0 stands for the tree's node count, which is enough for any tree, as
        // leaves cannot outnumber nodes. Another value sizes the output and the workspace alike,
        // which the capacity test uses to go one below the need.
        explicit BlendTreeRun(const std::vector<TestNode>& nodes, std::uint32_t capacity = 0)
        {
            tree = BuildTestTree(nodes, allocator);
            const std::uint32_t size = capacity != 0 ? capacity : tree->m_NodeCount;
            input = mva::CreateBlendTreeInput(allocator);
            output = mva::CreateBlendTreeOutput(size, allocator);
            workspace = mva::CreateBlendTreeWorkspace(size, allocator);
            // The input refers to the fixture's own parameters, so a SetFloat made after
            // construction reaches the next Evaluate without rebuilding anything.
            input->m_ValuesConstant = parameters.layout.get();
            input->m_Values = parameters.values;
        }
        ~BlendTreeRun()
        {
            mva::DestroyBlendTree(tree, allocator);
            mva::DestroyBlendTreeInput(input, allocator);
            mva::DestroyBlendTreeOutput(output, allocator);
            mva::DestroyBlendTreeWorkspace(workspace, allocator);
            // Runs after the four releases, so every test that uses this fixture is a leak test
            // too. A test that swaps one of the records has to destroy the old one and store the
            // new one in the same member.
            EXPECT_EQ(0u, allocator.Live());
        }
        // Can be called repeatedly: input, output and workspace are the same each time, so child
        // weights kept from an earlier call stay available to the next.
        std::map<std::int32_t, float> Evaluate()
        {
            mva::EvaluateBlendTree(*tree, *input, *output, *workspace, &motions.list);
            std::map<std::int32_t, float> weights;
            // Scans the whole array instead of stopping at the first unused entry; a negative id
            // marks an entry without a leaf. Entries of the same clip add up, so a test that needs
            // to tell leaves apart gives each its own clip.
            for (std::uint32_t i = 0; i < output->m_MaxBlendCount; ++i)
                if (output->m_OutputBlendArray[i].m_ID >= 0)
                    weights[output->m_OutputBlendArray[i].m_ID] += output->m_OutputBlendArray[i].m_BlendValue;
            return weights;
        }
    };

    // Sets both axes for every type; a 1D node is driven by the first one only. Thresholds or
    // positions stay empty and must be filled in by the caller, one per child. The children are
    // indices into the whole node list, not offsets from this node.
    TestNode Inner(std::uint32_t type, std::vector<std::uint32_t> children)
    {
        TestNode node;
        node.type = type;
        node.parameter = kBlendX;
        node.parameterY = kBlendY;
        node.children = std::move(children);
        return node;
    }

    // A clip missing from the map reads as 0, so a leaf left out of the output and a leaf written
    // with weight 0 pass the same check. Tests that care about the difference look at the output
    // entries.
    float WeightOf(const std::map<std::int32_t, float>& weights, std::int32_t clip)
    {
        auto found = weights.find(clip);
        return found != weights.end() ? found->second : 0.0f;
    }

    TEST(BlendTree, SingleClipTreeGivesTheClipWithWeightOneAndItsLength)
    {
        CountingAllocator allocator;
        TestMotions motions({ 2.0f, 3.0f });
        mva::BlendTreeConstant* tree = mva::CreateSingleClipBlendTree(1, allocator);
        ASSERT_NE(nullptr, tree);
        ASSERT_EQ(1u, tree->m_NodeCount);
        const mva::BlendTreeNodeConstant& node = *tree->m_NodeArray[0].Get();
        // Type 0 is also what a 1D node carries, as the message for node 0 in the refusal test
        // further down shows. A leaf is therefore recognised by its zero child count and its null
        // blend data, not by its type.
        EXPECT_EQ(0u, node.m_BlendType);
        EXPECT_EQ(0xFFFFFFFFu, node.m_BlendEventID);
        EXPECT_EQ(0xFFFFFFFFu, node.m_BlendEventYID);
        EXPECT_EQ(0u, node.m_ChildCount);
        EXPECT_TRUE(node.m_Blend1dData.IsNull() && node.m_Blend2dData.IsNull() && node.m_BlendDirectData.IsNull());
        mva::BlendTreeInput* input = mva::CreateBlendTreeInput(allocator);
        // The output has one entry more than the tree has leaves, so that the state of an unused
        // entry can be checked after the evaluation. The input gets no layout and no values, since
        // a lone leaf has no parameter to look up.
        mva::BlendTreeOutput* output = mva::CreateBlendTreeOutput(2, allocator);
        mva::BlendTreeWorkspace* workspace = mva::CreateBlendTreeWorkspace(1, allocator);
        mva::EvaluateBlendTree(*tree, *input, *output, *workspace, &motions.list);
        EXPECT_EQ(1, output->m_OutputBlendArray[0].m_ID);
        EXPECT_FLOAT_EQ(1.0f, output->m_OutputBlendArray[0].m_BlendValue);
        EXPECT_FLOAT_EQ(1.0f, output->m_OutputBlendArray[0].m_TimeScale);
        EXPECT_EQ(0, output->m_OutputBlendArray[0].m_LeafOrdinal);
        // Entries start with id 0, which is a valid clip, so this -1 can only have been written by
        // the evaluation.
        EXPECT_EQ(-1, output->m_OutputBlendArray[1].m_ID);
        EXPECT_FLOAT_EQ(3.0f, output->m_Duration);
        mva::DestroyBlendTree(tree, allocator);
        mva::DestroyBlendTreeInput(input, allocator);
        mva::DestroyBlendTreeOutput(output, allocator);
        mva::DestroyBlendTreeWorkspace(workspace, allocator);
        // Null is accepted by both of these and must leave the live count alone, which the check
        // after them covers.
        mva::DestroyBlendTree(nullptr, allocator);
        mva::DestroyBlendTreeOutput(nullptr, allocator);
        EXPECT_EQ(0u, allocator.Live());
    }

    TEST(BlendTree, RecordsStartAsDescribed)
    {
        CountingAllocator allocator;
        mva::BlendTreeOutput* output = mva::CreateBlendTreeOutput(3, allocator);
        for (std::uint32_t i = 0; i < 3; ++i)
        {
            const mva::BlendTreeLeafOutput& entry = output->m_OutputBlendArray[i];
            EXPECT_EQ(0.0f, entry.m_BlendValue);
            // A new entry names clip 0 with weight 0; the -1 for an unused entry appears only once
            // a tree has been evaluated. Reading an output before that would show clip 0 in every
            // entry.
            EXPECT_EQ(0, entry.m_ID);
            EXPECT_EQ(1.0f, entry.m_TimeScale);
            EXPECT_EQ(0u, entry.m_Mirror);
            EXPECT_EQ(0.0f, entry.m_CycleOffset);
        }
        // A size of 0 still gives a workspace record, only with null arrays, and it is destroyed
        // like any other.
        mva::BlendTreeWorkspace* empty = mva::CreateBlendTreeWorkspace(0, allocator);
        EXPECT_TRUE(empty->m_NodeWeights == nullptr && empty->m_ChildWeights == nullptr && empty->m_IntScratch == nullptr && empty->m_PositionScratch == nullptr);
        mva::BlendTreeWorkspace* sized = mva::CreateBlendTreeWorkspace(4, allocator);
        for (std::uint32_t i = 0; i < 4; ++i)
            EXPECT_TRUE(sized->m_NodeWeights[i] == 0.0f && sized->m_ChildWeights[i] == 0.0f && sized->m_IntScratch[i] == 0);
        mva::DestroyBlendTreeOutput(output, allocator);
        mva::DestroyBlendTreeWorkspace(empty, allocator);
        mva::DestroyBlendTreeWorkspace(sized, allocator);
        EXPECT_EQ(0u, allocator.Live());
    }

    TEST(BlendTree, OneDimensionalWeightsFollowTheThresholds)
    {
        struct Case { std::vector<float> thresholds; float x; std::vector<float> expected; };
        // Between two thresholds the weight is linear: for thresholds -1 and 3 at x = 0 the upper
        // child gets (0 + 1) / 4 = 0.25 and the lower one the remaining 0.75. Outside the range
        // the nearest end takes everything, and exactly on a threshold that child has weight 1.
        const Case cases[] = {
            { { 0.0f, 1.0f }, 0.25f, { 0.75f, 0.25f } },
            { { 0.0f, 1.0f }, 2.0f, { 0.0f, 1.0f } },
            { { 0.0f, 1.0f }, -3.0f, { 1.0f, 0.0f } },
            { { 0.0f, 1.0f, 2.0f }, 1.5f, { 0.0f, 0.5f, 0.5f } },
            { { 0.0f, 1.0f, 2.0f }, 1.0f, { 0.0f, 1.0f, 0.0f } },
            { { -1.0f, 3.0f }, 0.0f, { 0.75f, 0.25f } },
        };
        for (const Case& c : cases)
        {
            // Node 0 is the root and the leaves follow it, so child k sits at node k + 1 and plays
            // clip k. The root goes in first because children have to come after their parent.
            std::vector<TestNode> nodes{ Inner(mva::kBlendTree1D, {}) };
            nodes[0].thresholds = c.thresholds;
            for (std::uint32_t k = 0; k < c.thresholds.size(); ++k)
            {
                nodes[0].children.push_back(k + 1);
                nodes.push_back(Leaf(k));
            }
            BlendTreeRun run(nodes);
            run.parameters.SetFloat(kBlendX, c.x);
            const auto weights = run.Evaluate();
            float weighted = 0.0f, sum = 0.0f;
            for (std::uint32_t k = 0; k < c.expected.size(); ++k)
            {
                EXPECT_NEAR(c.expected[k], WeightOf(weights, std::int32_t(k)), 1e-6f) << "x " << c.x << " child " << k;
                // The expected duration is the weighted sum of the clip lengths, each being stop
                // minus start. At x = 0.25 that is 0.75 x 2 + 0.25 x 4 = 2.5. These weights add up
                // to 1, so no division by their sum is needed here.
                weighted += c.expected[k] * run.motions.constants[k]->m_StopTime - c.expected[k] * run.motions.constants[k]->m_StartTime;
                sum += c.expected[k];
            }
            EXPECT_NEAR(weighted, run.output->m_Duration, 1e-5f) << "x " << c.x;
        }
    }

    TEST(BlendTree, SimpleDirectionalSplitsBetweenTheNeighboursOfTheDirection)
    {
        struct Case { std::vector<mva::BlendVector2> positions; float x, y; std::vector<float> expected; };
        // The point is written as a combination of its two neighbours and the centre gets what is
        // left. (0.25, 0.25) is 0.25 right plus 0.25 up, which leaves 0.5 for the centre. (2, 2)
        // would need 2 of each, so the two are scaled back to 0.5 and 0.5.
        const Case cases[] = {
            // centre, right, up
            { { { 0, 0 }, { 1, 0 }, { 0, 1 } }, 0.5f, 0.5f, { 0.0f, 0.5f, 0.5f } },
            { { { 0, 0 }, { 1, 0 }, { 0, 1 } }, 0.0f, 0.0f, { 1.0f, 0.0f, 0.0f } },
            { { { 0, 0 }, { 1, 0 }, { 0, 1 } }, 0.25f, 0.25f, { 0.5f, 0.25f, 0.25f } },
            // no centre: (0, 0) spreads evenly
            { { { 1, 0 }, { 0, 1 }, { -1, 0 } }, 0.0f, 0.0f, { 1.0f / 3, 1.0f / 3, 1.0f / 3 } },
            // outside the unit square the neighbours share all of it
            { { { 0, 0 }, { 1, 0 }, { 0, 1 } }, 2.0f, 2.0f, { 0.0f, 0.5f, 0.5f } },
            // collinear neighbours (right and left, the direction straight up): no triangle, so
            // the centre takes everything, or every child an even share without one
            { { { 0, 0 }, { 1, 0 }, { -1, 0 } }, 0.0f, 1.0f, { 1.0f, 0.0f, 0.0f } },
            { { { 1, 0 }, { -1, 0 } }, 0.0f, 1.0f, { 0.5f, 0.5f } },
            { { { 2, 0 }, { -0.5f, 0 } }, 0.0f, -3.0f, { 0.5f, 0.5f } },
        };
        for (const Case& c : cases)
        {
            std::vector<TestNode> nodes{ Inner(mva::kBlendTreeSimpleDirectional2D, {}) };
            nodes[0].positions = c.positions;
            for (std::uint32_t k = 0; k < c.positions.size(); ++k)
            {
                nodes[0].children.push_back(k + 1);
                nodes.push_back(Leaf(k));
            }
            BlendTreeRun run(nodes);
            run.parameters.SetFloat(kBlendX, c.x);
            run.parameters.SetFloat(kBlendY, c.y);
            const auto weights = run.Evaluate();
            float sum = 0.0f;
            for (std::uint32_t k = 0; k < c.expected.size(); ++k)
            {
                // The measured weight is what gets summed, not the expected one. The finite check
                // matters for the collinear cases: right and left have cross product 0, and
                // dividing by that would give infinity or NaN.
                const float w = WeightOf(weights, std::int32_t(k));
                EXPECT_TRUE(std::isfinite(w));
                EXPECT_NEAR(c.expected[k], w, 1e-6f) << "(" << c.x << ", " << c.y << ") child " << k;
                sum += w;
            }
            EXPECT_NEAR(1.0f, sum, 1e-6f);
        }
    }

    TEST(BlendTree, DirectBlendReadsOneParameterPerChild)
    {
        struct Case { float a, b; bool normalize; float expectedA, expectedB; };
        // With normalize set, a total above 1 divides each weight: 2 and 2 become 2 / 4 = 0.5. For
        // 3 and -1 the total is 2, giving 3 / 2 = 1.5, and the negative child ends at 0. Clamping
        // before adding would make the total 3 and the first weight 1.
        const Case cases[] = {
            { 2.0f, 2.0f, true, 0.5f, 0.5f },
            { 2.0f, 2.0f, false, 2.0f, 2.0f },
            { 0.5f, 0.25f, true, 0.5f, 0.25f },         // total not above 1: unchanged
            { 3.0f, -1.0f, true, 1.5f, 0.0f },          // the raw value counts in the total
        };
        for (const Case& c : cases)
        {
            TestNode root;
            root.type = mva::kBlendTreeDirect;
            root.children = { 1, 2 };
            // Runs parallel to the children: the first id drives node 1, the second drives node 2.
            // The blend parameters X and Y play no part in a direct node.
            root.directIDs = { kBlendA, kBlendB };
            root.normalize = c.normalize;
            BlendTreeRun run({ root, Leaf(0), Leaf(1) });
            run.parameters.SetFloat(kBlendA, c.a);
            run.parameters.SetFloat(kBlendB, c.b);
            const auto weights = run.Evaluate();
            EXPECT_FLOAT_EQ(c.expectedA, WeightOf(weights, 0));
            EXPECT_FLOAT_EQ(c.expectedB, WeightOf(weights, 1));
        }
    }

    TEST(BlendTree, DurationOfPartialWeightIsDividedByTheWeightSum)
    {
        TestNode root;
        root.type = mva::kBlendTreeDirect;
        root.children = { 1, 2 };
        root.directIDs = { kBlendA, kBlendB };
        // The second argument of Leaf stretches clip 1 from length 4 to 8. The same factor comes
        // back inverted as the entry's time scale, 1 / 2 = 0.5.
        BlendTreeRun run({ root, Leaf(0), Leaf(1, 2.0f) });
        run.parameters.SetFloat(kBlendA, 0.25f);
        run.parameters.SetFloat(kBlendB, 0.25f);
        run.Evaluate();
        // 0.25 x 2 + 0.25 x |4 x 2| = 2.5 over the weight sum 0.5
        EXPECT_FLOAT_EQ(5.0f, run.output->m_Duration);
        EXPECT_FLOAT_EQ(0.5f, run.output->m_OutputBlendArray[1].m_TimeScale);

        // No weight at all: D = 1.
        run.parameters.SetFloat(kBlendA, 0.0f);
        // A negative direct value counts as no weight, so neither leaf is reached and there is no
        // weight sum to divide by.
        run.parameters.SetFloat(kBlendB, -2.0f);
        run.Evaluate();
        EXPECT_FLOAT_EQ(1.0f, run.output->m_Duration);
        // Entry 0 held clip 0 after the first evaluation, so this shows that results of an earlier
        // call are cleared even when the new call reaches no leaf.
        EXPECT_EQ(-1, run.output->m_OutputBlendArray[0].m_ID);
    }

    TEST(BlendTree, NestedTreesMultiplyWeightsAndNumberLeavesInNodeOrder)
    {
        // root 1D over (leaf 0, inner 1D over leaves 1 and 2)
        TestNode root = Inner(mva::kBlendTree1D, { 1, 2 });
        root.thresholds = { 0.0f, 1.0f };
        TestNode inner = Inner(mva::kBlendTree1D, { 3, 4 });
        inner.parameter = kBlendA;
        inner.thresholds = { 0.0f, 1.0f };
        // Node order is root 0, leaf 1, inner 2, leaves 3 and 4. Clip ids and leaf ordinals agree
        // here because the leaves were given clips 0, 1 and 2 in that order.
        BlendTreeRun run({ root, Leaf(0), inner, Leaf(1), Leaf(2) });
        run.parameters.SetFloat(kBlendX, 0.5f);
        run.parameters.SetFloat(kBlendA, 0.25f);
        const auto weights = run.Evaluate();
        // The root splits 0.5 and 0.5, the inner node 0.75 and 0.25. A leaf gets the product along
        // its path: 0.5 x 0.75 = 0.375 and 0.5 x 0.25 = 0.125.
        EXPECT_FLOAT_EQ(0.5f, WeightOf(weights, 0));
        EXPECT_FLOAT_EQ(0.375f, WeightOf(weights, 1));
        EXPECT_FLOAT_EQ(0.125f, WeightOf(weights, 2));
        EXPECT_EQ(0, run.output->m_OutputBlendArray[0].m_LeafOrdinal);
        EXPECT_EQ(1, run.output->m_OutputBlendArray[1].m_LeafOrdinal);
        EXPECT_EQ(2, run.output->m_OutputBlendArray[2].m_LeafOrdinal);
        // a zero-weight leaf still takes its ordinal
        run.parameters.SetFloat(kBlendA, 1.0f);
        run.Evaluate();
        // Clip 1 now has weight 0 and is left out, so clip 2 moves up to entry 1 but keeps ordinal
        // 2. The ordinal identifies the leaf within the tree and must not be taken for the index
        // of the output entry.
        EXPECT_EQ(2, run.output->m_OutputBlendArray[1].m_ID);
        EXPECT_EQ(2, run.output->m_OutputBlendArray[1].m_LeafOrdinal);
    }

    TEST(BlendTree, MissingOrNonFiniteParameterKeepsTheLastChildWeights)
    {
        TestNode root = Inner(mva::kBlendTree1D, { 1, 2 });
        root.thresholds = { 0.0f, 1.0f };
        BlendTreeRun run({ root, Leaf(0), Leaf(1) });
        run.parameters.SetFloat(kBlendX, 0.25f);
        // Fills the remembered child weights with 0.75 and 0.25. The checks below need this call,
        // since without it there would be no earlier weights to fall back on.
        run.Evaluate();
        // NaN has no place among the thresholds, so the previous weights stay. The finite 0.25
        // after it gives the same weights by ordinary evaluation, which shows that the NaN left
        // nothing behind.
        for (float bad : { std::nanf(""), 0.25f })
        {
            run.parameters.SetFloat(kBlendX, bad);
            const auto weights = run.Evaluate();
            EXPECT_FLOAT_EQ(0.75f, WeightOf(weights, 0));
            EXPECT_FLOAT_EQ(0.25f, WeightOf(weights, 1));
        }
        // the layout no longer has the parameter
        TestParameters other({ Parameter(999, mva::kFloatType, 0) });
        // Layout and values are switched together, since the layout says where in the values a
        // parameter lies. They are switched back below before the fixture's own parameters are
        // used again.
        run.input->m_ValuesConstant = other.layout.get();
        run.input->m_Values = other.values;
        const auto weights = run.Evaluate();
        EXPECT_FLOAT_EQ(0.75f, WeightOf(weights, 0));
        EXPECT_FLOAT_EQ(0.25f, WeightOf(weights, 1));
        // infinity clamps to the last threshold
        run.input->m_ValuesConstant = run.parameters.layout.get();
        run.input->m_Values = run.parameters.values;
        // Infinity is not treated like NaN: it compares as greater than every threshold, so it
        // acts like any x beyond the range, and the remembered 0.75 and 0.25 are replaced.
        run.parameters.SetFloat(kBlendX, INFINITY);
        const auto clamped = run.Evaluate();
        EXPECT_FLOAT_EQ(0.0f, WeightOf(clamped, 0));
        EXPECT_FLOAT_EQ(1.0f, WeightOf(clamped, 1));
    }

    TEST(BlendTree, FreeformLayoutsGiveEachChildItsOwnPositionAndStayNormalised)
    {
        // Children 1 and 5 lie in the same direction at lengths 1 and 2, so the angle alone cannot
        // separate them and the length has to count as well.
        const std::vector<mva::BlendVector2> directional{ { 0, 0 }, { 1, 0 }, { 0, 1 }, { -1, 0 }, { 0, -1 }, { 2, 0 } };
        const std::vector<mva::BlendVector2> cartesian{ { 0, 0 }, { 1, 0 }, { 2, 0 }, { 0, 1 }, { 1, 1 } };
        for (std::uint32_t type : { mva::kBlendTreeFreeformDirectional2D, mva::kBlendTreeFreeformCartesian2D })
        {
            const std::vector<mva::BlendVector2>& positions = type == mva::kBlendTreeFreeformDirectional2D ? directional : cartesian;
            std::vector<TestNode> nodes{ Inner(type, {}) };
            nodes[0].positions = positions;
            for (std::uint32_t k = 0; k < positions.size(); ++k)
            {
                nodes[0].children.push_back(k + 1);
                nodes.push_back(Leaf(k % 4));
                // Each leaf needs a clip id of its own, because Evaluate adds up equal ids and
                // children 0 and 4 would otherwise merge. The ids run past the four motions of the
                // fixture, so this part reads weights and not the duration.
                nodes.back().clip = k;
            }
            BlendTreeRun run(nodes);
            // With the parameters exactly on a child's position, that child must have the full
            // weight and all others none.
            for (std::uint32_t k = 0; k < positions.size(); ++k)
            {
                run.parameters.SetFloat(kBlendX, positions[k].x);
                run.parameters.SetFloat(kBlendY, positions[k].y);
                const auto weights = run.Evaluate();
                for (std::uint32_t j = 0; j < positions.size(); ++j)
                    EXPECT_NEAR(j == k ? 1.0f : 0.0f, WeightOf(weights, std::int32_t(j)), 1e-5f) << "type " << type << " at child " << k << " child " << j;
            }
            // The fixed seed repeats the same random sequence on every run. The range of -3 to 3
            // reaches past the outermost position at 2, so points outside the layout are covered
            // along with those inside.
            std::mt19937 random(7);
            std::uniform_real_distribution<float> value(-3.0f, 3.0f);
            for (int sample = 0; sample < 200; ++sample)
            {
                run.parameters.SetFloat(kBlendX, value(random));
                run.parameters.SetFloat(kBlendY, value(random));
                const auto weights = run.Evaluate();
                float sum = 0.0f;
                for (const auto& entry : weights)
                {
                    EXPECT_TRUE(std::isfinite(entry.second) && entry.second >= 0.0f);
                    sum += entry.second;
                }
                EXPECT_NEAR(1.0f, sum, 1e-5f);
            }
        }
        // Halfway along a cartesian edge the two ends share the weight.
        TestNode line = Inner(mva::kBlendTreeFreeformCartesian2D, { 1, 2, 3 });
        // At x = 0.5 the point is 0.5 away from children 0 and 1 and 1.5 away from child 2. The
        // far child must get exactly nothing, not a small share.
        line.positions = { { 0, 0 }, { 1, 0 }, { 2, 0 } };
        BlendTreeRun run({ line, Leaf(0), Leaf(1), Leaf(2) });
        run.parameters.SetFloat(kBlendX, 0.5f);
        run.parameters.SetFloat(kBlendY, 0.0f);
        const auto weights = run.Evaluate();
        EXPECT_NEAR(0.5f, WeightOf(weights, 0), 1e-6f);
        EXPECT_NEAR(0.5f, WeightOf(weights, 1), 1e-6f);
        EXPECT_NEAR(0.0f, WeightOf(weights, 2), 1e-6f);
    }

    TEST(BlendTree, DirectionalHalfwayBetweenTwoDirectionsSharesEvenly)
    {
        TestNode root = Inner(mva::kBlendTreeFreeformDirectional2D, { 1, 2 });
        root.positions = { { 1, 0 }, { 0, 1 } };
        BlendTreeRun run({ root, Leaf(0), Leaf(1) });
        // This point has length 1, like both children, and lies at 45 degrees between them. Only
        // the angle can decide the split, so each child gets half.
        run.parameters.SetFloat(kBlendX, std::sqrt(0.5f));
        run.parameters.SetFloat(kBlendY, std::sqrt(0.5f));
        const auto weights = run.Evaluate();
        EXPECT_NEAR(0.5f, WeightOf(weights, 0), 1e-5f);
        EXPECT_NEAR(0.5f, WeightOf(weights, 1), 1e-5f);
    }

    TEST(BlendTree, ChildIndicesOutsideTheTreeAreRefusedAndNeverFollowed)
    {
        struct Case { std::vector<std::uint32_t> children; std::string message; };
        // The three cases are a child that points back at the root, which would make the walk go
        // round in circles, an index equal to the node count, and the largest index, which would
        // wrap to 0 if 1 were added to it.
        const Case cases[] = {
            { { 1, 0 }, "Blend tree: child 1 of node 0 is node 0; children follow their parent and are below the node count 3" },
            { { 1, 3 }, "Blend tree: child 1 of node 0 is node 3; children follow their parent and are below the node count 3" },
            { { 1, 0xFFFFFFFFu }, "Blend tree: child 1 of node 0 is node 4294967295; children follow their parent and are below the node count 3" },
        };
        for (const Case& c : cases)
        {
            TestNode root = Inner(mva::kBlendTree1D, c.children);
            root.thresholds = { 0.0f, 1.0f };
            BlendTreeRun run({ root, Leaf(0), Leaf(1) });
            {
                // The message is announced before the check that logs it. The capture ends with
                // this block, so the evaluation that follows runs without any expected message.
                LogCapture log;
                log.Expect(kLogTypeError, c.message);
                EXPECT_FALSE(mva::IsBlendTreeValid(*run.tree));
            }
            // Evaluation does not depend on the validity check having passed. At x = 0 all weight
            // goes to child 0, which is a proper node, so a tree refused for its second child
            // still gives its first.
            run.parameters.SetFloat(kBlendX, 0.0f);
            const auto weights = run.Evaluate();
            EXPECT_FLOAT_EQ(1.0f, WeightOf(weights, 0));
        }
        // the last valid index passes
        TestNode root = Inner(mva::kBlendTree1D, { 1, 2 });
        root.thresholds = { 0.0f, 1.0f };
        BlendTreeRun run({ root, Leaf(0), Leaf(1) });
        EXPECT_TRUE(mva::IsBlendTreeValid(*run.tree));
    }

    TEST(BlendTree, BlendDataThatDoesNotHoldEveryChildIsRefused)
    {
        LogCapture log;
        TestNode root = Inner(mva::kBlendTree1D, { 1, 2 });
        // One threshold for two children: the second child has nothing to compare x with.
        root.thresholds = { 0.0f };
        BlendTreeRun oneD({ root, Leaf(0), Leaf(1) });
        log.Expect(kLogTypeError, "Blend tree: the blend data of node 0 (type 0) does not hold its 2 children");
        EXPECT_FALSE(mva::IsBlendTreeValid(*oneD.tree));
        oneD.parameters.SetFloat(kBlendX, 0.5f);
        const auto weights = oneD.Evaluate();
        // Blend data that does not match the children gives no leaf at all, not a result from the
        // part that is there. The duration then falls back to 1, as it does when all weights are
        // zero.
        EXPECT_TRUE(weights.empty());
        EXPECT_FLOAT_EQ(1.0f, oneD.output->m_Duration);

        // A type the check does not know is reported with the same message as blend data of the
        // wrong size, and evaluates to nothing as well.
        TestNode unknown = Inner(7, { 1 });
        BlendTreeRun typed({ unknown, Leaf(0) });
        log.Expect(kLogTypeError, "Blend tree: the blend data of node 0 (type 7) does not hold its 1 children");
        EXPECT_FALSE(mva::IsBlendTreeValid(*typed.tree));
        EXPECT_TRUE(typed.Evaluate().empty());
    }

    TEST(BlendTree, WorkspaceAndOutputCapacityBoundTheEvaluation)
    {
        TestNode root = Inner(mva::kBlendTree1D, { 1, 2 });
        root.thresholds = { 0.0f, 1.0f };
        const std::vector<TestNode> nodes{ root, Leaf(0), Leaf(1) };
        {
            // The limit counts nodes, not leaves: three nodes need a capacity of 3 although only
            // two leaves are written.
            BlendTreeRun atLimit(nodes, 3);
            atLimit.parameters.SetFloat(kBlendX, 0.5f);
            EXPECT_EQ(2u, atLimit.Evaluate().size());
        }
        {
            // One node short: nothing is evaluated rather than written past the arrays.
            BlendTreeRun short_(nodes, 2);
            // New output entries carry id 0, so an empty map means that the evaluation marked them
            // unused even though it refused to walk the tree.
            short_.parameters.SetFloat(kBlendX, 0.5f);
            EXPECT_TRUE(short_.Evaluate().empty());
            EXPECT_FLOAT_EQ(1.0f, short_.output->m_Duration);
        }
        {
            // Room for one leaf entry: the second reached leaf is dropped.
            BlendTreeRun run(nodes, 3);
            // Only the output shrinks; the workspace keeps its room for three nodes, so the walk
            // itself goes ahead. The replacement comes from the same allocator and is stored in
            // the fixture, whose destructor releases it.
            mva::DestroyBlendTreeOutput(run.output, run.allocator);
            run.output = mva::CreateBlendTreeOutput(1, run.allocator);
            run.parameters.SetFloat(kBlendX, 0.5f);
            const auto weights = run.Evaluate();
            EXPECT_EQ(1u, weights.size());
            // The leaf that fits keeps its 0.5. The weight of the dropped one is not handed over
            // to it.
            EXPECT_FLOAT_EQ(0.5f, WeightOf(weights, 0));
        }
    }

    TEST(BlendTree, NonFiniteThresholdsAndPositionsNeverGiveNonFiniteWeights)
    {
        TestNode root = Inner(mva::kBlendTree1D, { 1, 2 });
        // Comparisons with NaN are false, so x cannot be placed below or above this threshold, and
        // an interpolation that used it would turn both weights into NaN.
        root.thresholds = { std::nanf(""), 1.0f };
        BlendTreeRun run({ root, Leaf(0), Leaf(1) });
        run.parameters.SetFloat(kBlendX, 0.5f);
        // Which weights come out is left open; the rule is only that whatever is returned, and the
        // duration built from it, is finite.
        for (const auto& entry : run.Evaluate())
            EXPECT_TRUE(std::isfinite(entry.second));
        EXPECT_TRUE(std::isfinite(run.output->m_Duration));

        TestNode plane = Inner(mva::kBlendTreeSimpleDirectional2D, { 1, 2 });
        // Normalising or solving with an infinite position easily gives infinity divided by
        // infinity, which is NaN.
        plane.positions = { { INFINITY, 0 }, { 0, 1 } };
        BlendTreeRun run2({ plane, Leaf(0), Leaf(1) });
        run2.parameters.SetFloat(kBlendX, 0.5f);
        run2.parameters.SetFloat(kBlendY, 0.5f);
        for (const auto& entry : run2.Evaluate())
            EXPECT_TRUE(std::isfinite(entry.second));
    }
} // namespace

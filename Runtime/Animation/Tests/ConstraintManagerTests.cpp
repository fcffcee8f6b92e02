#include "Runtime/Animation/ConstraintComponents.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Transform/Tests/SceneTestClasses.h"

#include <gtest/gtest.h>

#include <thread>

#include <cmath>
#include <limits>
#include <vector>

// The program does not register the constraint classes; this test program does.
void RegisterClass_ConstraintComponent(const char* module);
void RegisterClass_PositionConstraint(const char* module);
void RegisterClass_RotationConstraint(const char* module);
void RegisterClass_ScaleConstraint(const char* module);
void RegisterClass_ParentConstraint(const char* module);
void RegisterClass_AimConstraint(const char* module);
void RegisterClass_LookAtConstraint(const char* module);
ZOLVA_REGISTER_TEST_CLASS(ConstraintComponent, "Animation");
ZOLVA_REGISTER_TEST_CLASS(PositionConstraint, "Animation");
ZOLVA_REGISTER_TEST_CLASS(RotationConstraint, "Animation");
ZOLVA_REGISTER_TEST_CLASS(ScaleConstraint, "Animation");
ZOLVA_REGISTER_TEST_CLASS(ParentConstraint, "Animation");
ZOLVA_REGISTER_TEST_CLASS(AimConstraint, "Animation");
ZOLVA_REGISTER_TEST_CLASS(LookAtConstraint, "Animation");

namespace
{
    bool ManagerTestIsIdentity(const Quaternionf& q) { return std::fabs(std::fabs(q.w) - 1.0f) < 1e-5f; }

    class ConstraintManagerTest : public SceneFixture
    {
    protected:
        // The evaluation runs on the job system's workers when there is one.
        static void SetUpTestSuite()
        {
            s_CreatedJobSystem = !IsJobSystemCreated();
            if (s_CreatedJobSystem)
                CreateJobSystem();
        }
        static void TearDownTestSuite()
        {
            if (s_CreatedJobSystem)
            {
                StopJobSystem();
                DestroyJobSystem();
            }
        }
        static bool s_CreatedJobSystem;
        void SetUp() override
        {
            SceneFixture::SetUp();
            CreateConstraintManager();
            // Leftovers of other tests' frames.
            GetConstraintManagerPtr()->Update();
        }
        template<class T>
        T& Add(Transform& t, std::initializer_list<std::pair<Transform*, float>> sources)
        {
            T& c = AddComponent<T>(*t.GetGameObject());
            for (const auto& s : sources)
                c.m_Sources.push_back(ConstraintSource{ PPtr<Transform>(s.first), s.second });
            c.UpdateManagerState(t.GetGameObject()->IsActive());
            return c;
        }
        Transform& Node(const char* name, const Vector3f& position, Transform* parent = nullptr, bool active = true)
        {
            Transform& t = MakeTransform(name, parent, active);
            t.SetLocalPosition(position);
            return t;
        }
        ConstraintManager& Manager() { return *GetConstraintManagerPtr(); }
    };
    bool ConstraintManagerTest::s_CreatedJobSystem = false;

    TEST_F(ConstraintManagerTest, RecordWeightsRestsOffsetsAndMasksByMode)
    {
        struct Case
        {
            const char* name;
            int32_t mode;
            bool useOffsetsAndAxes;
            float weight;
            float expectedWeight;
            bool rest, offset;
            int32_t mask;
        };
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const Case cases[] = {
            { "mode 0 with S", 0, true, 0.5f, 0.5f, true, true, 1 },
            { "mode 0 without S", 0, false, 0.5f, 0.5f, true, false, 7 },
            { "mode 1", 1, true, 0.5f, 0.5f, false, false, 7 },
            { "mode 2 is full weight", 2, true, 0.25f, 1.0f, false, false, 7 },
            { "mode 3 without S", 3, false, 0.5f, 0.5f, false, true, 7 },
            { "weight 1 stays", 0, true, 1.0f, 1.0f, true, true, 1 },
            { "weight 1.5 clamps", 0, true, 1.5f, 1.0f, true, true, 1 },
            { "weight -2 clamps", 0, true, -2.0f, 0.0f, true, true, 1 },
            { "weight NaN is 0", 0, true, nan, 0.0f, true, true, 1 },
        };
        Transform& source = Node("s", Vector3f(1, 0, 0));
        Transform& owner = Node("o", Vector3f(0, 0, 0));
        PositionConstraint& c = Add<PositionConstraint>(owner, { { &source, 0.5f } });
        c.m_RestTranslation = Vector3f(1, 2, 3);
        c.m_OffsetTranslation = Vector3f(4, 5, 6);
        c.m_AxisMask = 1 | 8; // only the low three bits count
        for (const Case& tc : cases)
        {
            c.m_EvaluationMode = tc.mode;
            c.m_UseOffsetsAndAxes = tc.useOffsetsAndAxes;
            c.m_Weight = tc.weight;
            const ConstraintJobRecord r = c.BuildConstraintJobRecord();
            EXPECT_EQ(kConstraintJobPosition, r.kind) << tc.name;
            EXPECT_EQ(tc.expectedWeight, r.weight) << tc.name;
            EXPECT_EQ(tc.rest ? Vector3f(1, 2, 3) : Vector3f(0, 0, 0), r.restTranslation) << tc.name;
            EXPECT_EQ(tc.offset ? Vector3f(4, 5, 6) : Vector3f(0, 0, 0), r.offsetTranslation) << tc.name;
            EXPECT_EQ(tc.mask, r.translationAxes) << tc.name;
            EXPECT_EQ(0, r.rotationAxes) << tc.name;
            ASSERT_EQ(1u, r.sourceWeights.size()) << tc.name;
            EXPECT_EQ(0.5f, r.sourceWeights[0]) << tc.name;
            EXPECT_TRUE(r.constrained == owner.GetTransformAccess()) << tc.name;
        }

        // Look-at: unclamped weight in every mode, rest only in mode 0 with S, up mode from the flag.
        LookAtConstraint& look = Add<LookAtConstraint>(owner, { { &source, 1.0f } });
        look.m_RestRotation = Vector3f(0, 30, 0);
        look.m_Weight = 1.5f;
        EXPECT_EQ(1.5f, look.BuildConstraintJobRecord().weight);
        look.m_EvaluationMode = 2;
        look.m_Weight = 0.25f;
        EXPECT_EQ(0.25f, look.BuildConstraintJobRecord().weight);
        EXPECT_EQ(Vector3f(0, 0, 0), look.BuildConstraintJobRecord().restRotation);
        look.m_EvaluationMode = 0;
        EXPECT_EQ(Vector3f(0, 30, 0), look.BuildConstraintJobRecord().restRotation);
        look.m_UseOffsetsAndAxes = false;
        EXPECT_EQ(Vector3f(0, 0, 0), look.BuildConstraintJobRecord().restRotation);
        EXPECT_EQ(0, look.BuildConstraintJobRecord().worldUpMode);
        look.m_UpFromObject = 1;
        const ConstraintJobRecord lr = look.BuildConstraintJobRecord();
        EXPECT_EQ(1, lr.worldUpMode);
        EXPECT_EQ(7, lr.rotationAxes);
        EXPECT_EQ(Vector3f(0, 0, 1), lr.aimAxis);
        EXPECT_EQ(kConstraintJobAim, lr.kind);
    }

    // A source that does not resolve is left out; the parent kind pairs the kept sources with
    // their own entries' offsets.
    TEST_F(ConstraintManagerTest, RecordSkipsDestroyedSources)
    {
        Transform& gone = Node("gone", Vector3f(0, 0, 0));
        Transform& kept = Node("kept", Vector3f(0, 0, 0));
        Transform& owner = Node("o", Vector3f(0, 0, 0));
        ParentConstraint& p = Add<ParentConstraint>(owner, { { &gone, 0.2f }, { &kept, 0.7f } });
        p.m_SourceTranslationOffsets.push_back(Vector3f(1, 0, 0));
        p.m_SourceTranslationOffsets.push_back(Vector3f(2, 0, 0));
        p.m_SourceRotationOffsets.push_back(Vector3f(0, 10, 0));
        p.m_SourceRotationOffsets.push_back(Vector3f(0, 20, 0));
        p.m_TranslationAxisMask = 5;
        p.m_RotationAxisMask = 2;
        EXPECT_EQ(2u, p.BuildConstraintJobRecord().sources.size());
        DestroyObjectHighLevel(gone.GetGameObject());
        const ConstraintJobRecord r = p.BuildConstraintJobRecord();
        ASSERT_EQ(1u, r.sources.size());
        EXPECT_TRUE(r.sources[0] == kept.GetTransformAccess());
        EXPECT_EQ(0.7f, r.sourceWeights[0]);
        EXPECT_EQ(Vector3f(2, 0, 0), r.sourceTranslationOffsets[0]);
        EXPECT_EQ(Vector3f(0, 20, 0), r.sourceRotationOffsets[0]);
        EXPECT_EQ(5, r.translationAxes);
        EXPECT_EQ(2, r.rotationAxes);
    }

    TEST_F(ConstraintManagerTest, NothingEvaluableSchedulesNothing)
    {
        Transform& owner = Node("o", Vector3f(3, 3, 3));
        PositionConstraint& none = Add<PositionConstraint>(owner, {});
        PositionConstraint& inactive = Add<PositionConstraint>(owner, { { &owner, 1.0f } });
        inactive.m_Active = false;
        (void)none;
        Manager().Update();
        EXPECT_EQ(0, Manager().GetLastGroupCount());
        EXPECT_EQ(Vector3f(3, 3, 3), owner.GetLocalPosition());
    }

    // The same-object rank: A, collected first, runs before B, and B sees A's result.
    TEST_F(ConstraintManagerTest, TwoOnOneObjectRunInCollectionOrder)
    {
        Transform& mover = Node("m", Vector3f(4, 0, 0));
        Transform& target = Node("t", Vector3f(4, 0, 10));
        Transform& owner = Node("o", Vector3f(0, 0, 0));
        Add<PositionConstraint>(owner, { { &mover, 1.0f } });
        Add<AimConstraint>(owner, { { &target, 1.0f } });
        Manager().Update();
        EXPECT_EQ(2, Manager().GetLastGroupCount());
        EXPECT_EQ(Vector3f(4, 0, 0), owner.GetLocalPosition());
        // Aimed from (4, 0, 0) the target is straight ahead.
        EXPECT_TRUE(ManagerTestIsIdentity(owner.GetLocalRotation()));
    }

    TEST_F(ConstraintManagerTest, ParentBeforeChildAndSourcesBeforeDependants)
    {
        Transform& mover = Node("m", Vector3f(10, 0, 0));
        Transform& target = Node("t", Vector3f(10, 0, 10));
        Transform& parent = Node("p", Vector3f(0, 0, 0));
        Transform& child = Node("c", Vector3f(0, 0, 0), &parent);
        // Added child first, so only the order values put the parent first.
        Add<AimConstraint>(child, { { &target, 1.0f } });
        Add<PositionConstraint>(parent, { { &mover, 1.0f } });
        // A follower of the parent, added before the constraint that moves the parent.
        Transform& follower = Node("f", Vector3f(0, 0, 0));
        Add<PositionConstraint>(follower, { { &parent, 1.0f } });
        Manager().Update();
        EXPECT_EQ(Vector3f(10, 0, 0), parent.GetLocalPosition());
        EXPECT_TRUE(ManagerTestIsIdentity(child.GetLocalRotation()));
        EXPECT_EQ(Vector3f(10, 0, 0), follower.GetLocalPosition());
    }

    TEST_F(ConstraintManagerTest, IndependentShareAGroupAndInactiveDoNotCount)
    {
        Transform& s = Node("s", Vector3f(1, 2, 3));
        Transform& a = Node("a", Vector3f(0, 0, 0));
        Transform& b = Node("b", Vector3f(0, 0, 0));
        Add<PositionConstraint>(a, { { &s, 1.0f } });
        Add<PositionConstraint>(b, { { &s, 1.0f } });
        // An inactive child with a constraint does not raise a's order.
        Transform& hidden = Node("h", Vector3f(0, 0, 0), &a, false);
        Add<PositionConstraint>(hidden, { { &s, 1.0f } });
        Manager().Update();
        EXPECT_EQ(1, Manager().GetLastGroupCount());
        EXPECT_EQ(2, Manager().GetLastChangedCount());
        EXPECT_EQ(Vector3f(1, 2, 3), a.GetLocalPosition());
        EXPECT_EQ(Vector3f(0, 0, 0), hidden.GetLocalPosition());
        // An unchanged result writes nothing.
        Manager().Update();
        EXPECT_EQ(1, Manager().GetLastGroupCount());
        EXPECT_EQ(0, Manager().GetLastChangedCount());
    }

    TEST_F(ConstraintManagerTest, CycleEndsAndBothEvaluate)
    {
        Transform& x = Node("x", Vector3f(1, 0, 0));
        Transform& y = Node("y", Vector3f(0, 5, 0));
        PositionConstraint& a = Add<PositionConstraint>(x, { { &y, 1.0f } });
        PositionConstraint& b = Add<PositionConstraint>(y, { { &x, 1.0f } });
        a.m_AxisMask = 2; // x takes y's y
        b.m_AxisMask = 1; // y takes x's x
        Manager().Update();
        EXPECT_EQ(5.0f, x.GetLocalPosition().y);
        EXPECT_EQ(1.0f, y.GetLocalPosition().x);
    }

    // A chain of followers, added last first: each runs after the one moving its source, so one frame
    // carries the head's position down the whole chain. Its dependency sets outgrow their first size.
    TEST_F(ConstraintManagerTest, ALongChainRunsHeadFirstInOneFrame)
    {
        constexpr int kChain = 150;
        Transform& head = Node("head", Vector3f(7, 8, 9));
        std::vector<Transform*> links;
        for (int i = 0; i < kChain; ++i)
            links.push_back(&Node(NumberedName("l", i).c_str(), Vector3f(0, 0, 0)));
        for (int i = kChain; i-- > 0;)
            Add<PositionConstraint>(*links[static_cast<size_t>(i)], { { i == 0 ? &head : links[static_cast<size_t>(i - 1)], 1.0f } });
        Manager().Update();
        EXPECT_EQ(kChain, Manager().GetLastGroupCount());
        EXPECT_EQ(kChain, Manager().GetLastChangedCount());
        for (Transform* t : links)
            EXPECT_EQ(Vector3f(7, 8, 9), t->GetLocalPosition());
    }

    TEST_F(ConstraintManagerTest, RangesAreAtMostSixteen)
    {
        Transform& s = Node("s", Vector3f(1, 1, 1));
        std::vector<Transform*> owners;
        for (int i = 0; i < 40; ++i)
        {
            Transform& t = Node(NumberedName("o", i).c_str(), Vector3f(0, 0, 0));
            Add<PositionConstraint>(t, { { &s, 1.0f } });
            owners.push_back(&t);
        }
        Manager().Update();
        EXPECT_EQ(1, Manager().GetLastGroupCount());
        // Ranges of ceil(40 / jobs) records, the last one the remainder.
        const int jobs = ComputeJobCount(40, 1);
        const int block = (40 + jobs - 1) / jobs;
        EXPECT_EQ((40 + block - 1) / block, Manager().GetLastMaxRangeCount());
        EXPECT_LE(Manager().GetLastMaxRangeCount(), 16);
        for (Transform* t : owners)
            EXPECT_EQ(Vector3f(1, 1, 1), t->GetLocalPosition());
    }

    // The step runs the manager; without the instance it is not set. Constraints outlive a
    // destroyed manager and join the next one.
    TEST_F(ConstraintManagerTest, PlayerLoopStepFollowsTheInstance)
    {
        Transform& s = Node("s", Vector3f(2, 0, 0));
        Transform& a = Node("a", Vector3f(0, 0, 0));
        Transform& b = Node("b", Vector3f(0, 0, 0));
        PositionConstraint& ca = Add<PositionConstraint>(a, { { &s, 1.0f } });
        Add<PositionConstraint>(b, { { &s, 1.0f } });
        EXPECT_TRUE(PlayerLoopStepTable::Get().RunNativeStep("PreLateUpdate", "ConstraintManagerUpdate"));
        EXPECT_EQ(Vector3f(2, 0, 0), a.GetLocalPosition());
        DestroyConstraintManager();
        EXPECT_EQ(nullptr, GetConstraintManagerPtr());
        EXPECT_FALSE(ca.m_ManagerNode.IsInList());
        EXPECT_FALSE(PlayerLoopStepTable::Get().RunNativeStep("PreLateUpdate", "ConstraintManagerUpdate"));
        ConstraintManagerUpdateCallback(); // nothing without an instance
        DestroyObjectHighLevel(a.GetGameObject());
        CreateConstraintManager();
        s.SetLocalPosition(Vector3f(0, 3, 0));
        Manager().Update();
        EXPECT_EQ(Vector3f(0, 3, 0), b.GetLocalPosition());
        EXPECT_EQ(1, Manager().GetLastChangedCount());
    }

    // A source destroyed between frames is skipped: with none left the rest values apply.
    TEST_F(ConstraintManagerTest, SourceDestroyedBetweenFrames)
    {
        Transform& s = Node("s", Vector3f(2, 0, 0));
        Transform& a = Node("a", Vector3f(0, 0, 0));
        PositionConstraint& c = Add<PositionConstraint>(a, { { &s, 1.0f } });
        c.m_RestTranslation = Vector3f(1, 1, 1);
        Manager().Update();
        EXPECT_EQ(Vector3f(2, 0, 0), a.GetLocalPosition());
        DestroyObjectHighLevel(s.GetGameObject());
        Manager().Update();
        EXPECT_EQ(Vector3f(1, 1, 1), a.GetLocalPosition());
    }

    // Two constraints with the same source each raise the constraint that moves it: A (base 1)
    // gets 1 + 1 + 1 and runs alone before D (raised to 2 by its child's E), then B, C and E run
    // together. Were the second of them to miss A, A and D would share a group.
    TEST_F(ConstraintManagerTest, ASharedSourceRaisesItsMoverForEveryDependant)
    {
        Transform& s0 = Node("s0", Vector3f(1, 2, 3));
        Transform& s1 = Node("s1", Vector3f(5, 5, 5));
        Transform& x = Node("x", Vector3f(0, 0, 0));
        Transform& b = Node("b", Vector3f(0, 0, 0));
        Transform& c = Node("c", Vector3f(0, 0, 0));
        Transform& d = Node("d", Vector3f(0, 0, 0));
        Transform& e = Node("e", Vector3f(0, 0, 0), &d);
        Add<PositionConstraint>(x, { { &s0, 1.0f } });
        Add<PositionConstraint>(b, { { &x, 1.0f } });
        Add<PositionConstraint>(c, { { &x, 1.0f } });
        Add<PositionConstraint>(d, { { &s1, 1.0f } });
        Add<PositionConstraint>(e, { { &s1, 1.0f } });
        Manager().Update();
        EXPECT_EQ(3, Manager().GetLastGroupCount());
        EXPECT_EQ(Vector3f(1, 2, 3), b.GetLocalPosition());
        EXPECT_EQ(Vector3f(1, 2, 3), c.GetLocalPosition());
        EXPECT_EQ(Vector3f(5, 5, 5), d.GetLocalPosition());
    }

    // The records' source lists share blocks made once per update: four lists of its own per
    // record made four allocations a constraint. What a larger scene may add is below two per
    // constraint: the evaluation's own per-record scratch, counted when this thread runs a range
    // while it waits, and the growth of the per-call arrays. The sources of each record still
    // arrive with their own weights.
    TEST_F(ConstraintManagerTest, RecordListsAddNoAllocationPerConstraint)
    {
        Transform& s1 = Node("s1", Vector3f(4, 0, 0));
        Transform& s2 = Node("s2", Vector3f(0, 8, 0));
        std::vector<Transform*> owners;
        auto allocationsOfUpdateWith = [&](int constraints) {
            while ((int)owners.size() < constraints)
            {
                Transform& t = Node(NumberedName("o", (int)owners.size()).c_str(), Vector3f(0, 0, 0));
                Add<PositionConstraint>(t, { { &s1, 1.0f }, { &s2, 3.0f } });
                owners.push_back(&t);
            }
            Manager().Update(); // the frame that first writes the results
            s1.SetLocalPosition(Vector3f(4, 0, (float)constraints));
            const uint64_t before = MemoryManager::GetThreadAllocationCount();
            Manager().Update();
            return MemoryManager::GetThreadAllocationCount() - before;
        };
        const uint64_t few = allocationsOfUpdateWith(8);
        const uint64_t many = allocationsOfUpdateWith(72);
        EXPECT_EQ(1, Manager().GetLastGroupCount());
        EXPECT_EQ(72, Manager().GetLastChangedCount());
        EXPECT_LT(many, few + 2 * 64) << "few " << few << ", many " << many;
        for (Transform* t : owners)
            EXPECT_EQ(Vector3f(1, 6, 18), t->GetLocalPosition());
    }

    // Objects are destroyed on the batch delete thread too: components made and destroyed there
    // while the main thread does the same leave the live set exact, and a manager made afterwards
    // walks it safely.
    TEST_F(ConstraintManagerTest, ComponentsMadeAndDestroyedOnTwoThreadsAtOnceKeepTheLiveSetExact)
    {
        // Earlier tests' objects may still be going on that thread.
        WaitForDeleteBatchesCompleted();
        const size_t before = GetLiveConstraintCount();
        auto churn = [] {
            for (int i = 0; i < 4000; ++i)
            {
                Object* made = TypeOf<PositionConstraint>()->factory(kMemBaseObject, kCreateObjectFromNonMainThread);
                ASSERT_NE(nullptr, made);
                DeleteObjectMemoryOnly(made);
            }
        };
        std::thread other(churn);
        churn();
        other.join();
        EXPECT_EQ(before, GetLiveConstraintCount());
        DestroyConstraintManager();
        CreateConstraintManager();
        ASSERT_NE(nullptr, GetConstraintManagerPtr());
    }
}

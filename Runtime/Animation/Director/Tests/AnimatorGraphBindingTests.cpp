// How an Animator reaches the playables it plays: the first animation playable of an output,
// the avatar root search and its cache, binding versions, the bound-output order and the
// controller playables with the IK pass count they set.

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorStateController.h"
#include "Runtime/Animation/AvatarBinding.h"
#include "Runtime/Animation/Movara/AvatarRuntime.h"
#include "Runtime/Animation/ControllerForm.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Tests/AnimatorTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Director/Core/AnimationPlayableOutput.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
    namespace agbmva = movara::animation;

    // A playable the animation passes look through (the kind outputs of any type accept).
    class AnimatorGraphLookThrough : public Playable
    {
    public:
        AnimatorGraphLookThrough() : Playable(nullptr, nullptr, 3) {}
    };

    std::uint32_t AnimatorGraphPathId(const char* path)
    {
        return ComputeCRC32(path, std::strlen(path));
    }

    class AnimatorGraphBindingTest : public AnimatorSceneFixture
    {
    protected:
        void SetUp() override
        {
            AnimatorSceneFixture::SetUp();
            clip = &MakeAsset<AnimationClip>("clip");
            oneLayer = &MakeOneClipController(*clip, "One", "clips 1\nlayer L\nstate Grow\nclip 0\n");
            twoLayers = &MakeOneClipController(*clip, "Two", "clips 1\nlayer L\nstate Grow\nclip 0\nlayer M\nstate Other\nclip 0\n");
        }
        Animator& AddAnimator(GameObject& go)
        {
            return *AnimatorSceneFixture::AddAnimator(go);
        }
        // Skeleton nodes by path (the root's path is empty) and parent; the name ids are the
        // hashes of each path's last name.
        Avatar& MakeAvatar(const std::vector<const char*>& paths, const std::vector<std::int32_t>& parents)
        {
            Avatar& avatar = MakeAsset<Avatar>("avatar");
            movara::memory::ChainedAllocator& allocator = avatar.GetAllocator();
            void* memory = allocator.Allocate(sizeof(agbmva::AvatarConstant), 16);
            agbmva::AvatarConstant* constant = new (memory) agbmva::AvatarConstant();
            agbmva::Skeleton* skeleton = agbmva::CreateSkeleton(std::uint32_t(paths.size()), 0, allocator);
            std::uint32_t* names = static_cast<std::uint32_t*>(allocator.Allocate(paths.size() * sizeof(std::uint32_t), 4));
            for (size_t i = 0; i < paths.size(); ++i)
            {
                skeleton->m_ID[i] = paths[i][0] != 0 ? AnimatorGraphPathId(paths[i]) : 0u;
                skeleton->m_Node[i].m_ParentId = parents[i];
                const char* last = std::strrchr(paths[i], '/');
                names[i] = AnimatorGraphPathId(last != nullptr ? last + 1 : paths[i]);
            }
            constant->m_AvatarSkeleton.Set(skeleton);
            constant->m_SkeletonNameIDCount = std::uint32_t(paths.size());
            constant->m_SkeletonNameIDArray.Set(names);
            avatar.SetAvatarConstant(constant, 0);
            return avatar;
        }
        const char* NameOf(const Transform* transform)
        {
            return transform != nullptr && transform->GetGameObject() != nullptr ? transform->GetGameObject()->GetName() : "(none)";
        }

        AnimationClip* clip = nullptr;
        AnimatorStateController* oneLayer = nullptr;
        AnimatorStateController* twoLayers = nullptr;
    };

    TEST_F(AnimatorGraphBindingTest, TheFirstAnimationPlayableIsFoundThroughOtherKindsAtEachInputsPort)
    {
        PlayableGraph* graph = CreateGraph("first");
        AnimationPlayableOutput* output = CreateAnimationPlayableOutput(*graph);
        AnimationClipPlayable* clipA = CreateAnimationClipPlayable(*graph, nullptr);
        AnimationClipPlayable* clipB = CreateAnimationClipPlayable(*graph, nullptr);
        AnimationClipPlayable* clipC = CreateAnimationClipPlayable(*graph, nullptr);
        // outer input 0 <- inner port 1; inner inputs: 0 <- clipA, 1 <- clipB; outer input 1 <- clipC; outer input 2 empty.
        AnimatorGraphLookThrough* outer = CreatePlayable<AnimatorGraphLookThrough>(*graph);
        AnimatorGraphLookThrough* inner = CreatePlayable<AnimatorGraphLookThrough>(*graph);
        ASSERT_TRUE(outer->SetInputCount(3));
        ASSERT_TRUE(inner->SetInputCount(2));
        ASSERT_TRUE(inner->SetOutputCount(2));
        ASSERT_TRUE(Connect(clipA, 0, inner, 0));
        ASSERT_TRUE(Connect(clipB, 0, inner, 1));
        ASSERT_TRUE(Connect(inner, 1, outer, 0));
        ASSERT_TRUE(Connect(clipC, 0, outer, 1));

        struct Case
        {
            Playable* source;
            int port;
            AnimationPlayable* expected;
        };
        const Case cases[] = {
            {clipB, 0, clipB},
            {clipB, 5, clipB},      // an animation source is taken whatever the port
            {inner, 0, clipA},
            {inner, 1, clipB},      // the last input
            {inner, 2, nullptr},    // one past the inputs
            {inner, -3, clipA},     // a negative port reads as 0
            {outer, 0, clipB},      // the inner port 1 names the next input
            {outer, 1, clipC},
            {outer, 2, nullptr},    // an empty input
            {outer, 3, nullptr},
            {nullptr, 0, nullptr},
        };
        for (const Case& c : cases)
        {
            output->SetSourcePlayable(c.source);
            output->SetSourceOutputPort(c.port);
            EXPECT_EQ(c.expected, FindFirstAnimationPlayable(*output)) << (c.source == outer ? "outer " : "") << c.port;
        }
        DestroyGraphNow(*graph);
    }

    TEST_F(AnimatorGraphBindingTest, TheAvatarRootIsTheEarliestCandidateWithTheMostMatches)
    {
        // R -> A -> hips -> spine;  R -> B -> hips -> spine -> head;  R -> C -> {hips, spine}
        // R -> X -> {a, b};  R -> Y -> {b, a}
        Transform& r = MakeTransform("R");
        Transform& a = MakeTransform("A", &r);
        Transform& aHips = MakeTransform("hips", &a);
        MakeTransform("spine", &aHips);
        Transform& b = MakeTransform("B", &r);
        Transform& bHips = MakeTransform("hips", &b);
        Transform& bSpine = MakeTransform("spine", &bHips);
        MakeTransform("head", &bSpine);
        Transform& c = MakeTransform("C", &r);
        MakeTransform("hips", &c);
        MakeTransform("spine", &c);
        Transform& x = MakeTransform("X", &r);
        MakeTransform("a", &x);
        MakeTransform("b", &x);
        Transform& y = MakeTransform("Y", &r);
        MakeTransform("b", &y);
        MakeTransform("a", &y);

        struct Case
        {
            std::vector<const char*> paths;
            std::vector<std::int32_t> parents;
            bool hierarchy;
            const char* expected;
        };
        const Case cases[] = {
            // A and B both match hips and spine: the first met wins.
            {{"", "hips", "hips/spine"}, {-1, 0, 1}, true, "A"},
            // B alone also has the head.
            {{"", "hips", "hips/spine", "hips/spine/head"}, {-1, 0, 1, 2}, true, "B"},
            // Paths are relative to the candidate: nothing matches "A/hips" under a candidate below R.
            {{"", "A/hips"}, {-1, 0}, true, "R"},
            // Nothing matches anywhere: the Animator's own transform.
            {{"", "feet"}, {-1, 0}, true, "R"},
            // Siblings: the search for the second node starts past the first match and wraps,
            // so X (a before b) matches both nodes as Y does and comes first.
            {{"", "b", "a"}, {-1, 0, 0}, true, "X"},
            // By names: C has two named direct children, A and B one.
            {{"", "hips", "spine"}, {-1, 0, 1}, false, "C"},
            {{"", "hips"}, {-1, 0}, false, "A"},
        };
        for (const Case& cs : cases)
        {
            Avatar& avatar = MakeAvatar(cs.paths, cs.parents);
            EXPECT_STREQ(cs.expected, NameOf(SearchAvatarRoot(r, *avatar.GetAvatarConstant(), cs.hierarchy)))
                << cs.paths.back() << " hierarchy " << cs.hierarchy;
        }
    }

    TEST_F(AnimatorGraphBindingTest, TheAvatarRootIsCachedUntilTheAvatarChanges)
    {
        GameObject& root = MakeObject("R");
        Transform& rootTransform = *root.QueryComponent<Transform>();
        Transform& a = MakeTransform("A", &rootTransform);
        Transform& aHips = MakeTransform("hips", &a);
        Transform& b = MakeTransform("B", &rootTransform);
        MakeTransform("hips", &b);
        Animator& animator = AddAnimator(root);
        // Without an avatar the root is the Animator's own transform.
        EXPECT_EQ(&rootTransform, animator.FindAvatarRoot());

        Avatar& avatar = MakeAvatar({"", "hips"}, {-1, 0});
        animator.SetAvatar(&avatar);
        EXPECT_EQ(&a, animator.FindAvatarRoot());
        // A's hips no longer matches: the cached root stays until the avatar says it changed.
        aHips.GetGameObject()->SetName("thigh");
        EXPECT_EQ(&a, animator.FindAvatarRoot());
        avatar.NotifyUsers();
        EXPECT_EQ(&b, animator.FindAvatarRoot());
    }

    TEST_F(AnimatorGraphBindingTest, AvatarRecordsAreBuiltAgainstTheAvatarOrAGeneratedConstant)
    {
        // The parent carries a rotation and scale, so the root stored in the avatar memory is a world value.
        Transform& parent = MakeTransform("P");
        parent.SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
        parent.SetLocalRotation(Quaternionf(0.0f, 0.70710678f, 0.0f, 0.70710678f));
        parent.SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
        GameObject& go = MakeObject("R", &parent);
        Transform& own = *go.QueryComponent<Transform>();
        own.SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
        Transform& a = MakeTransform("A", &own);
        MakeTransform("hips", &a);
        Animator& animator = AddAnimator(go);

        // Without an avatar: a generated constant without skeleton, rooted at the Animator.
        const agbmva::AvatarConstant* generated = animator.GetAvatarConstant();
        ASSERT_NE(nullptr, generated);
        EXPECT_TRUE(animator.IsAvatarReady());
        EXPECT_TRUE(animator.GetAvatarData().m_Generated);
        EXPECT_EQ(nullptr, generated->m_AvatarSkeleton.Get());
        EXPECT_EQ(-1, generated->m_RootMotionBoneIndex);
        EXPECT_EQ(&own, animator.FindAvatarRoot());
        const agbmva::AvatarMemory* memory = static_cast<const agbmva::AvatarMemory*>(animator.GetAvatarData().m_AvatarMemory);
        ASSERT_NE(nullptr, memory);
        // P maps local (1,0,0) through scale 2 and a quarter turn about y to (0,0,-2), then adds (1,2,3).
        EXPECT_NEAR(1.0f, memory->m_AvatarX.t.x, 1e-5f);
        EXPECT_NEAR(2.0f, memory->m_AvatarX.t.y, 1e-5f);
        EXPECT_NEAR(1.0f, memory->m_AvatarX.t.z, 1e-5f);
        EXPECT_NEAR(0.70710678f, memory->m_AvatarX.q.y, 1e-5f);
        EXPECT_NEAR(0.70710678f, memory->m_AvatarX.q.w, 1e-5f);
        EXPECT_NEAR(2.0f, memory->m_AvatarX.s.x, 1e-5f);
        EXPECT_NEAR(2.0f, memory->m_AvatarX.s.z, 1e-5f);

        // With an avatar: its own constant, the skeleton bound under the avatar root.
        Avatar& avatar = MakeAvatar({"", "hips"}, {-1, 0});
        animator.SetAvatar(&avatar);
        ASSERT_TRUE(animator.ReleaseBindings());
        EXPECT_FALSE(animator.IsAvatarReady());
        EXPECT_EQ(avatar.GetAvatarConstant(), animator.GetAvatarConstant());
        EXPECT_FALSE(animator.GetAvatarData().m_Generated);
        const SkeletonBinding* bindings = static_cast<const SkeletonBinding*>(animator.GetAvatarData().m_TransformBindings);
        ASSERT_NE(nullptr, bindings);
        // Bound from the avatar root A (a non-human skeleton leaves its nodes to the curves).
        EXPECT_EQ(2u, bindings->m_NodeCount);
        EXPECT_EQ(a.GetGameObject()->GetInstanceID(), bindings->m_RootObjectID);
        EXPECT_EQ(nullptr, bindings->m_NodeTransforms[1]);

        // No avatar and no transform hierarchy: nothing is bound.
        animator.SetAvatar(nullptr);
        animator.SetHasTransformHierarchy(false);
        ASSERT_TRUE(animator.ReleaseBindings());
        EXPECT_EQ(nullptr, animator.GetAvatarConstant());
        EXPECT_FALSE(animator.IsAvatarReady());
        EXPECT_EQ(nullptr, animator.GetAvatarData().m_AvatarMemory);
    }

    TEST_F(AnimatorGraphBindingTest, DestroyingTheAvatarDropsTheRecordsBuiltOnIt)
    {
        GameObject& go = MakeObject("R");
        MakeTransform("hips", go.QueryComponent<Transform>());
        Animator& animator = AddAnimator(go);
        Avatar& avatar = MakeAvatar({"", "hips"}, {-1, 0});
        animator.SetAvatar(&avatar);
        ASSERT_EQ(avatar.GetAvatarConstant(), animator.GetAvatarConstant());
        ASSERT_TRUE(animator.IsAvatarReady());
        DestroySingleObject(&avatar);
        EXPECT_FALSE(animator.IsAvatarReady());
        EXPECT_EQ(nullptr, animator.GetAvatarData().m_AvatarConstant);
        EXPECT_EQ(nullptr, animator.GetAvatarData().m_TransformBindings);
        // The next request binds against a generated constant.
        const agbmva::AvatarConstant* constant = animator.GetAvatarConstant();
        ASSERT_NE(nullptr, constant);
        EXPECT_TRUE(animator.GetAvatarData().m_Generated);
    }

    TEST_F(AnimatorGraphBindingTest, BindingVersionsSkipZeroAndOneAndTheRecordSaysNothingIsBound)
    {
        struct Case
        {
            std::uint32_t current, next;
        };
        const Case cases[] = {{0u, 2u}, {1u, 2u}, {2u, 3u}, {0xFFFFFFFEu, 0xFFFFFFFFu}, {0xFFFFFFFFu, 2u}};
        for (const Case& c : cases)
            EXPECT_EQ(c.next, Animator::NextBindingVersion(c.current)) << c.current;

        Animator& animator = AddAnimator(MakeObject("a"));
        animator.SetController(oneLayer);
        const int before = animator.GetBindingVersion();
        animator.RefreshBindingInfo();
        EXPECT_EQ(int(Animator::NextBindingVersion(std::uint32_t(before))), animator.GetBindingVersion());
        // No generic bindings yet: the record carries version 1 and nulls.
        EXPECT_EQ(1u, animator.GetBindingInfo().m_Version);
        EXPECT_EQ(nullptr, animator.GetBindingInfo().m_ValueLayout);
    }

    TEST_F(AnimatorGraphBindingTest, OwnOutputComesFirstAndTheIKPassCountNeverDecreases)
    {
        GameObject& go = MakeObject("a", nullptr, false);
        Animator& animator = AddAnimator(go);
        animator.SetController(oneLayer);
        // Another graph's output targets the Animator before its own graph exists.
        PlayableGraph* other = CreateGraph("other");
        AnimationPlayableOutput* otherOutput = CreateAnimationPlayableOutput(*other);
        AnimatorControllerPlayable* otherPlayable = CreateAnimatorControllerPlayable(*other, twoLayers);
        otherOutput->SetSourcePlayable(otherPlayable);
        otherOutput->SetTarget(&animator);
        ASSERT_EQ(1u, animator.GetBoundOutputs().size());
        EXPECT_EQ(2, animator.GetIKPassCount());

        go.Activate();
        ASSERT_NE(nullptr, animator.GetControllerPlayable());
        ASSERT_EQ(2u, animator.GetBoundOutputs().size());
        EXPECT_EQ(animator.GetOutput(), animator.GetBoundOutputs()[0]);
        EXPECT_EQ(otherOutput, animator.GetBoundOutputs()[1]);
        ASSERT_EQ(2u, animator.GetControllerPlayables().size());
        EXPECT_EQ(animator.GetControllerPlayable(), animator.GetControllerPlayables()[0]);
        EXPECT_EQ(otherPlayable, animator.GetControllerPlayables()[1]);

        // The wider controller leaves: its playable goes from the list, the pass count stays.
        otherOutput->SetTarget(nullptr);
        ASSERT_EQ(1u, animator.GetControllerPlayables().size());
        EXPECT_EQ(animator.GetControllerPlayable(), animator.GetControllerPlayables()[0]);
        EXPECT_EQ(2, animator.GetIKPassCount());
        DestroyGraphNow(*other);
    }

    TEST_F(AnimatorGraphBindingTest, UnbindingTheOwnOutputForgetsTheControllerPlayableWithoutDestroyingIt)
    {
        Animator& animator = AddAnimator(MakeObject("a"));
        animator.SetController(oneLayer);
        AnimatorControllerPlayable* playable = animator.GetControllerPlayable();
        ASSERT_NE(nullptr, playable);
        AnimationPlayableOutput* own = animator.GetOutput();
        own->SetTarget(nullptr);
        EXPECT_EQ(nullptr, animator.GetControllerPlayable());
        EXPECT_TRUE(animator.GetBoundOutputs().empty());
        EXPECT_TRUE(animator.GetControllerPlayables().empty());
        // Still in the graph and still its output's source.
        EXPECT_FALSE(playable->IsDestroyed());
        EXPECT_TRUE(playable->IsValid());
        EXPECT_EQ(playable, own->GetSourcePlayable());
        // A controller change no longer touches it.
        animator.SetController(twoLayers);
        EXPECT_FALSE(playable->IsDestroyed());
    }

    TEST_F(AnimatorGraphBindingTest, ParameterMessagesNameTheParameterForSingleFailureCodesOnly)
    {
        struct Case
        {
            int code;
            const char* message;
        };
        const Case cases[] = {
            {16, "Parameter 'Jump' is controlled by a curve."},
            {4, "Parameter 'Jump' does not exist."},
            {2, "Parameter type 'Jump' does not match."},
            {0, nullptr},
            {1, nullptr},
            {64, nullptr},
            {4 | 1, nullptr},
            {2 | 4, nullptr},
            {8, nullptr},
        };
        for (const Case& c : cases)
        {
            LogCapture log;
            Animator::ReportParameterError(c.code, "Jump");
            if (c.message != nullptr)
            {
                log.Expect(kLogTypeError, c.message);
                EXPECT_TRUE(log.Verify()) << c.code;
            }
            else
                EXPECT_EQ(0u, log.Count()) << c.code;
        }
    }

    TEST_F(AnimatorGraphBindingTest, TriggersGoToEveryControllerPlayableAndTheirCodesAreOred)
    {
        AnimatorStateController& withTrigger =
            MakeOneClipController(*clip, "Trig", "parameter Go trigger\nparameter Speed float\nclips 1\nlayer L\nstate Idle\nclip 0\n");
        EXPECT_EQ(0u, Animator::ParameterID(nullptr));
        EXPECT_EQ(AnimatorGraphPathId("Go"), Animator::ParameterID("Go"));

        // Nothing bound (the own output has no source without a controller): 64; bound to a
        // graph without a controller playable: 0.
        Animator& animator = AddAnimator(MakeObject("a"));
        EXPECT_EQ(int(Animator::kParameterNoBoundOutput), animator.SetTriggerByID(Animator::ParameterID("Go")));
        EXPECT_EQ(int(Animator::kParameterNoBoundOutput), animator.ResetTriggerByID(Animator::ParameterID("Go")));
        PlayableGraph* clipGraph = CreateGraph("clips");
        AnimationPlayableOutput* clipOutput = CreateAnimationPlayableOutput(*clipGraph);
        clipOutput->SetSourcePlayable(CreateAnimationClipPlayable(*clipGraph, clip));
        clipOutput->SetTarget(&animator);
        EXPECT_EQ(0, animator.SetTriggerByID(Animator::ParameterID("Go")));
        AnimatorStateInfo info;
        EXPECT_FALSE(animator.GetAnimatorStateInfo(0, 0, info));
        DestroyGraphNow(*clipGraph);

        animator.SetController(&withTrigger);
        AnimatorControllerPlayable* own = animator.GetControllerPlayable();
        ASSERT_NE(nullptr, own);
        struct Case
        {
            const char* name;
            int code;
        };
        for (const Case& c : {Case{"Go", 1}, Case{"Nope", 4}, Case{"Speed", 2}, Case{nullptr, 4}})
            EXPECT_EQ(c.code, animator.SetTriggerByID(Animator::ParameterID(c.name))) << (c.name ? c.name : "null");
        bool value = false;
        EXPECT_EQ(1, own->GetBool(Animator::ParameterID("Go"), value));
        EXPECT_TRUE(value);
        EXPECT_EQ(1, animator.ResetTriggerByID(Animator::ParameterID("Go")));
        EXPECT_EQ(1, own->GetBool(Animator::ParameterID("Go"), value));
        EXPECT_FALSE(value);

        // A second graph's controller without the trigger: success and "missing" together.
        PlayableGraph* other = CreateGraph("other");
        AnimationPlayableOutput* otherOutput = CreateAnimationPlayableOutput(*other);
        AnimatorControllerPlayable* otherPlayable = CreateAnimatorControllerPlayable(*other, oneLayer);
        otherOutput->SetSourcePlayable(otherPlayable);
        otherOutput->SetTarget(&animator);
        EXPECT_EQ(1 | 4, animator.SetTriggerByID(Animator::ParameterID("Go")));
        EXPECT_EQ(1 | 4, animator.ResetTriggerByID(Animator::ParameterID("Go")));
        EXPECT_TRUE(animator.GetAnimatorStateInfo(0, 0, info));
        EXPECT_EQ(AnimatorGraphPathId("L.Idle"), info.m_FullStateID);
        DestroyGraphNow(*other);
    }

    TEST_F(AnimatorGraphBindingTest, TriggersByNameLogTheNameOfAMissingOrMistypedParameterOnce)
    {
        AnimatorStateController& withTrigger =
            MakeOneClipController(*clip, "Trig", "parameter Go trigger\nparameter Speed float\nclips 1\nlayer L\nstate Idle\nclip 0\n");
        // Without controller and outputs: silent.
        Animator& bare = AddAnimator(MakeObject("bare"));
        {
            LogCapture log;
            EXPECT_EQ(int(Animator::kParameterNoBoundOutput), bare.SetTriggerByName("Nope"));
            EXPECT_EQ(int(Animator::kParameterNoBoundOutput), bare.ResetTriggerByName("Nope"));
            EXPECT_EQ(0u, log.Count());
        }
        Animator& animator = AddAnimator(MakeObject("a"));
        animator.SetController(&withTrigger);
        struct Case
        {
            const char* name;
            bool reset;
            int code;
            const char* message;
        };
        const Case cases[] = {
            {"Go", false, 1, nullptr},
            {"Go", true, 1, nullptr},
            {"Nope", false, 4, "Parameter 'Nope' does not exist."},
            {"Nope", true, 4, "Parameter 'Nope' does not exist."},
            // The name, not the type, fills the placeholder.
            {"Speed", false, 2, "Parameter type 'Speed' does not match."},
            {nullptr, false, 4, "Parameter '' does not exist."},
        };
        for (const Case& c : cases)
        {
            LogCapture log;
            EXPECT_EQ(c.code, c.reset ? animator.ResetTriggerByName(c.name) : animator.SetTriggerByName(c.name)) << (c.name ? c.name : "null");
            if (c.message != nullptr)
            {
                log.Expect(kLogTypeError, c.message);
                EXPECT_TRUE(log.Verify());
            }
            else
                EXPECT_EQ(0u, log.Count());
        }
    }

    TEST_F(AnimatorGraphBindingTest, StateInfoComesFromAnotherGraphWhenTheAnimatorHasNoController)
    {
        Animator& animator = AddAnimator(MakeObject("a"));
        PlayableGraph* other = CreateGraph("other");
        AnimationPlayableOutput* otherOutput = CreateAnimationPlayableOutput(*other);
        otherOutput->SetTarget(&animator);
        EXPECT_FALSE(animator.HasBoundPlayables());
        // Bound as soon as the output plays something, without any controller.
        AnimationClipPlayable* clipPlayable = CreateAnimationClipPlayable(*other, clip);
        otherOutput->SetSourcePlayable(clipPlayable);
        EXPECT_TRUE(animator.HasBoundPlayables());
        AnimatorStateInfo info;
        EXPECT_FALSE(animator.GetAnimatorStateInfo(0, 0, info));
        AnimatorControllerPlayable* otherPlayable = CreateAnimatorControllerPlayable(*other, twoLayers);
        otherOutput->SetSourcePlayable(otherPlayable);
        ASSERT_TRUE(animator.GetAnimatorStateInfo(1, 0, info));
        EXPECT_EQ(AnimatorGraphPathId("M.Other"), info.m_FullStateID);
        // One past the last layer.
        LogCapture log;
        EXPECT_FALSE(animator.GetAnimatorStateInfo(2, 0, info));
        log.Expect(kLogTypeWarning, "Invalid Layer Index '2'");
        EXPECT_TRUE(log.Verify());
        DestroyGraphNow(*other);
    }
} // namespace

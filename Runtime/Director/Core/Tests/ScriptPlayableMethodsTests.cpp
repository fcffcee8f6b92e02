/*
 * Tests the cache that turns a script class into an index of its behaviour methods, and the script
 * calls a graph makes with that index. Fake classes and a fake reflection table take the place of
 * the scripting runtime; a node carries the index from LookupMethods, and the calls made for it
 * end in RecordBehaviourCall, which stores them for the checks. An index is a record number
 * shifted left by two bits, with the cache's generation in the low two. The fakes are shared
 * globals that SetUp resets before each test.
 */
#include "Runtime/Director/Core/Tests/DirectorManagerTestSupport.h"

#include "Runtime/Director/Core/ScriptPlayableMethods.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace DirectorManagerTests;

namespace
{
    // Script classes as the cache sees them: a parent and the names of the methods declared.
    struct FakeBehaviourClass
    {
        FakeBehaviourClass* parent = nullptr;
        std::vector<std::string> declared;
        // One distinct address per declared method.
        char methodTokens[kBehaviourCallCount] = {};
    };

    // The address of a fake serves as its class pointer and is cast back only by FromClass. As the
    // cache finds classes by it, a fake must not move once it has been looked up.
    ScriptingClassPtr AsClass(FakeBehaviourClass& klass) { return reinterpret_cast<ScriptingClassPtr>(&klass); }
    FakeBehaviourClass* FromClass(ScriptingClassPtr klass) { return reinterpret_cast<FakeBehaviourClass*>(klass); }

    FakeBehaviourClass g_FakeObjectRoot;
    FakeBehaviourClass g_FakePlayableBehaviour;
    // Counts calls of the fake search, so a test can tell an answer from the cache's map from a
    // fresh search.
    int g_FakeMethodSearches = 0;

    // A null result marks the topmost class and ends a climb through the parents.
    ScriptingClassPtr FakeBehaviourParent(ScriptingClassPtr klass)
    {
        FakeBehaviourClass* parent = FromClass(klass)->parent;
        return parent != nullptr ? AsClass(*parent) : nullptr;
    }
    ScriptingClassPtr FakeBehaviourRootClass() { return AsClass(g_FakePlayableBehaviour); }
    // Searches from klass upwards and leaves out stop itself. With leaf below middle below the
    // behaviour base as stop, leaf and middle are searched. The nearest declaration wins, so a
    // class overrides its parents. The token returned depends on the position in declared, not on
    // the kind of call, and the bound keeps that position inside methodTokens.
    ScriptingMethodPtr FakeBehaviourFind(const char* name, ScriptingClassPtr klass, ScriptingClassPtr stop)
    {
        ++g_FakeMethodSearches;
        for (FakeBehaviourClass* c = FromClass(klass); c != nullptr && AsClass(*c) != stop; c = c->parent)
            for (size_t i = 0; i < c->declared.size() && i < (size_t)kBehaviourCallCount; ++i)
                if (c->declared[i] == name)
                    return reinterpret_cast<ScriptingMethodPtr>(&c->methodTokens[i]);
        return nullptr;
    }
    // The entries are positional: parent, search and root class have to stay in the order of the
    // struct's members.
    const ScriptPlayableReflection kFakeBehaviourReflection = {&FakeBehaviourParent, &FakeBehaviourFind, &FakeBehaviourRootClass};

    // What the behaviour calls handed to the script.
    struct RecordedBehaviourCall
    {
        PlayableBehaviourCall call;
        ScriptingMethodPtr method;
        bool withInfo;
        ScriptFrameInfo info;
    };
    std::vector<RecordedBehaviourCall> g_BehaviourCalls;
    void RecordBehaviourCall(ScriptingMethodPtr method, ScriptingObjectPtr, PlayableBehaviourCall call, const HPlayable&,
                             const ScriptFrameInfo* info, ScriptingObjectPtr)
    {
        // The frame record is copied, so the checks do not depend on the pointer after the call
        // returns. A call without a record stores a default one and withInfo false.
        g_BehaviourCalls.push_back({call, method, info != nullptr, info != nullptr ? *info : ScriptFrameInfo()});
    }

    std::vector<PlayableBehaviourCall> RecordedCallKinds()
    {
        std::vector<PlayableBehaviourCall> kinds;
        for (const RecordedBehaviourCall& c : g_BehaviourCalls)
            kinds.push_back(c.call);
        return kinds;
    }

    class ScriptPlayableTest : public ManagerFixture
    {
    protected:
        void SetUp() override
        {
            // The base fixture comes first, because cache() goes through the manager.
            ManagerFixture::SetUp();
            // Assigning a new object also clears whatever an earlier test left in this global.
            g_FakePlayableBehaviour = FakeBehaviourClass();
            g_FakePlayableBehaviour.parent = &g_FakeObjectRoot;
            // The base class's own methods are not the script's: the search stops before it.
            g_FakePlayableBehaviour.declared = {"PrepareFrame", "OnGraphStart"};
            cache().SetReflection(&kFakeBehaviourReflection);
            g_BehaviourCalls.clear();
            g_FakeMethodSearches = 0;
            SetScriptPlayableInvoker(&RecordBehaviourCall);
        }
        void TearDown() override
        {
            // The invoker is removed only after the base has torn down, so script calls made
            // during that still go to the recorder.
            ManagerFixture::TearDown();
            SetScriptPlayableInvoker(nullptr);
        }
        ScriptPlayableMethodCache& cache() { return manager->GetMethodCache(); }

        FakeBehaviourClass& MakeClass(std::vector<std::string> declared, FakeBehaviourClass* parent = &g_FakePlayableBehaviour)
        {
            // Each class is allocated on its own: the returned reference and the class pointer in
            // the cache stay good when the vector grows.
            classes.push_back(std::make_unique<FakeBehaviourClass>());
            classes.back()->parent = parent;
            classes.back()->declared = std::move(declared);
            return *classes.back();
        }

        // A node standing for a script playable of the class (its index looked up as a node's is).
        CountingPlayable* MakeScriptPlayable(PlayableGraph& graph, FakeBehaviourClass& klass)
        {
            CountingPlayable* playable = CreatePlayable<CountingPlayable>(graph);
            // The index may be -1 for a class without behaviour methods. The node is still treated
            // as a script playable, and the graph loses its thread safety either way.
            playable->SetMethodCacheIndex(cache().LookupMethods(AsClass(klass)));
            DropThreadSafety(graph);
            return playable;
        }

        std::vector<std::unique_ptr<FakeBehaviourClass>> classes;
    };

    TEST_F(ScriptPlayableTest, AClassWithOnlyOnGraphStopGetsThatMethodAloneAndOnlyItIsCalled)
    {
        FakeBehaviourClass& klass = MakeClass({"OnGraphStop"});
        const int16_t index = cache().LookupMethods(AsClass(klass));
        // Record numbers start at 1: the first class gets 4 in generation 0 and 5 in generation 1.
        EXPECT_EQ((1 << 2) | cache().GetGeneration(), (uint16_t)index);
        const ScriptPlayableMethods& methods = cache().GetMethods(index);
        // The record has an entry for each kind of call; those the class does not declare stay
        // null.
        for (int i = 0; i < kBehaviourCallCount; ++i)
            EXPECT_EQ(i == kBehaviourOnGraphStop, methods.methods[i] != nullptr) << kScriptPlayableMethodNames[i];

        PlayableGraph& graph = MakeGraph();
        CountingPlayable* playable = MakeScriptPlayable(graph, klass);
        graph.m_Outputs.begin()->SetSourcePlayable(playable);
        Play(graph);
        // Play and Stop show their effect only after ApplyCommands, so it follows each of them
        // before anything is checked.
        manager->ApplyCommands();
        // Set before SampleTime, so that the sample taken for the phase sees this step.
        g_World.delta = g_World.unscaledDelta = 0.02f;
        manager->SampleTime();
        manager->RunPhase(kDirectorPhaseUpdate);
        // The node itself is prepared; only the script call is left out, as the class has no
        // PrepareFrame.
        EXPECT_EQ(1, playable->prepareFrames);
        EXPECT_TRUE(g_BehaviourCalls.empty());
        Stop(graph);
        manager->ApplyCommands();
        ASSERT_EQ(1u, g_BehaviourCalls.size());
        EXPECT_EQ(kBehaviourOnGraphStop, g_BehaviourCalls[0].call);
        EXPECT_EQ(methods.methods[kBehaviourOnGraphStop], g_BehaviourCalls[0].method);
        EXPECT_FALSE(g_BehaviourCalls[0].withInfo);
    }

    TEST_F(ScriptPlayableTest, AClassWithNoneOfTheMethodsIsCachedAsMinusOneAndMakesNoCalls)
    {
        FakeBehaviourClass& klass = MakeClass({"Update", "OnEnable"});
        EXPECT_EQ(-1, cache().LookupMethods(AsClass(klass)));
        // A class without methods uses up no record, so it does not count towards the limit on
        // records.
        EXPECT_EQ(0u, cache().GetRecordCount());
        const int searches = g_FakeMethodSearches;
        EXPECT_EQ(-1, cache().LookupMethods(AsClass(klass)));
        EXPECT_EQ(searches, g_FakeMethodSearches); // answered from the map
        // -1 can be passed to GetMethods like any index and yields a record of nulls, so callers
        // need no check of their own.
        for (int i = 0; i < kBehaviourCallCount; ++i)
            EXPECT_EQ(nullptr, cache().GetMethods(-1).methods[i]);

        PlayableGraph& graph = MakeGraph();
        CountingPlayable* playable = MakeScriptPlayable(graph, klass);
        // Not even a class that makes no calls leaves its node thread safe.
        EXPECT_FALSE(playable->IsThreadSafe());
        graph.m_Outputs.begin()->SetSourcePlayable(playable);
        Play(graph);
        manager->ApplyCommands();
        manager->SampleTime();
        manager->RunPhase(kDirectorPhaseUpdate);
        Stop(graph);
        manager->ApplyCommands();
        EXPECT_TRUE(g_BehaviourCalls.empty());
    }

    TEST_F(ScriptPlayableTest, MethodsAreFoundOnTheClassAndItsParentsButNotOnTheBehaviourBase)
    {
        FakeBehaviourClass& middle = MakeClass({"PrepareFrame"});
        // leaf declares only OnGraphStop; its PrepareFrame has to come from middle, which is
        // checked by the address of middle's token.
        FakeBehaviourClass& leaf = MakeClass({"OnGraphStop"}, &middle);
        // Not below the behaviour base: the topmost class is the root and is not searched.
        FakeBehaviourClass& loose = MakeClass({"OnBehaviourPlay"}, nullptr);
        FakeBehaviourClass& looseChild = MakeClass({"PrepareData"}, &loose);
        const ScriptPlayableMethods& leafMethods = cache().GetMethods(cache().LookupMethods(AsClass(leaf)));
        EXPECT_NE(nullptr, leafMethods.methods[kBehaviourPrepareFrame]);
        EXPECT_EQ(reinterpret_cast<ScriptingMethodPtr>(&middle.methodTokens[0]), leafMethods.methods[kBehaviourPrepareFrame]);
        EXPECT_NE(nullptr, leafMethods.methods[kBehaviourOnGraphStop]);
        // SetUp declares OnGraphStart on the behaviour base, so a search that went one class too
        // far would find it here.
        EXPECT_EQ(nullptr, leafMethods.methods[kBehaviourOnGraphStart]); // the base's own
        const ScriptPlayableMethods& looseMethods = cache().GetMethods(cache().LookupMethods(AsClass(looseChild)));
        EXPECT_NE(nullptr, looseMethods.methods[kBehaviourPrepareData]);
        EXPECT_EQ(nullptr, looseMethods.methods[kBehaviourOnBehaviourPlay]);
        // One record each for leaf and looseChild. Their parents were searched but never looked up
        // themselves, so they have none.
        EXPECT_EQ(2u, cache().GetRecordCount());
    }

    TEST_F(ScriptPlayableTest, AfterACacheFlushAnExistingPlayableMakesNoCalls)
    {
        FakeBehaviourClass& klass = MakeClass({"PrepareFrame", "OnGraphStop"});
        PlayableGraph& graph = MakeGraph();
        CountingPlayable* playable = MakeScriptPlayable(graph, klass);
        graph.m_Outputs.begin()->SetSourcePlayable(playable);
        Play(graph);
        manager->ApplyCommands();
        manager->SampleTime();
        manager->RunPhase(kDirectorPhaseUpdate);
        ASSERT_EQ(std::vector<PlayableBehaviourCall>({kBehaviourPrepareFrame}), RecordedCallKinds());

        const int generation = cache().GetGeneration();
        // Saved before the flush to show that the index the node still carries no longer leads to
        // any method.
        const int16_t stale = playable->GetMethodCacheIndex();
        manager->Flush();
        // The generation has two bits and wraps: after 3 comes 0.
        EXPECT_EQ((generation + 1) & 3, cache().GetGeneration());
        EXPECT_EQ(0u, cache().GetRecordCount());
        EXPECT_EQ(0u, cache().GetClassCount());
        EXPECT_EQ(nullptr, cache().GetMethods(stale).methods[kBehaviourPrepareFrame]);
        g_BehaviourCalls.clear();
        manager->SampleTime();
        manager->RunPhase(kDirectorPhaseUpdate);
        Stop(graph);
        manager->ApplyCommands();
        // The graph goes on running after the flush and prepares the node a second time, but no
        // script call follows from the stale index.
        EXPECT_EQ(2, playable->prepareFrames);
        EXPECT_TRUE(g_BehaviourCalls.empty());
        // The class itself is looked up afresh, in the new generation.
        const int16_t fresh = cache().LookupMethods(AsClass(klass));
        // The record number is 1 again, as before the flush. Only the generation bits keep the new
        // index apart from the old, for example 5 from 4.
        EXPECT_EQ((1 << 2) | cache().GetGeneration(), (uint16_t)fresh);
        EXPECT_NE(stale, fresh);
    }

    TEST_F(ScriptPlayableTest, DestroyingAStartedPlayableSendsOnGraphStopBeforeOnPlayableDestroy)
    {
        // Declared in another order than the calls are expected in, so the order checked at the
        // end cannot come from the declaration.
        FakeBehaviourClass& klass = MakeClass({"OnPlayableDestroy", "OnGraphStop", "OnGraphStart"});
        PlayableGraph& graph = MakeGraph();
        CountingPlayable* playable = MakeScriptPlayable(graph, klass);
        graph.m_Outputs.begin()->SetSourcePlayable(playable);
        Play(graph);
        manager->ApplyCommands();
        ASSERT_EQ(std::vector<PlayableBehaviourCall>({kBehaviourOnGraphStart}), RecordedCallKinds());
        // Drops the OnGraphStart already checked, leaving only what the destruction sends.
        g_BehaviourCalls.clear();
        DestroyPlayable(graph, GetHandle(*playable));
        manager->RunPhase(kDirectorPhaseLateUpdate); // the clean-up step
        EXPECT_EQ(std::vector<PlayableBehaviourCall>({kBehaviourOnGraphStop, kBehaviourOnPlayableDestroy}), RecordedCallKinds());
    }

    TEST_F(ScriptPlayableTest, TheFrameRecordIsHandedByValueWithTheVisitsDeltaAndFlags)
    {
        FakeBehaviourClass& klass = MakeClass({"PrepareFrame"});
        // With a manual time source the test steps the graph itself through EvaluateNow, without
        // running the manager's phases.
        PlayableGraph& graph = MakeGraph(kTimeSourceManual);
        CountingPlayable* playable = MakeScriptPlayable(graph, klass);
        playable->SetSpeed(2.0);
        graph.m_Outputs.begin()->SetSourcePlayable(playable);
        EvaluateNow(graph, 0.25);
        ASSERT_EQ(1u, g_BehaviourCalls.size());
        const ScriptFrameInfo& info = g_BehaviourCalls[0].info;
        EXPECT_TRUE(g_BehaviourCalls[0].withInfo);
        // The delta handed over is not scaled by the node's speed: it stays 0.25, while the node's
        // time moves by 0.25 x 2 = 0.5.
        EXPECT_DOUBLE_EQ(0.25, info.deltaTime);
        EXPECT_FLOAT_EQ(2.0f, info.effectiveSpeed);
        EXPECT_FLOAT_EQ(1.0f, info.weight);
        EXPECT_FLOAT_EQ(1.0f, info.effectiveWeight);
        // Each flag is masked out on its own, so further bits in the record do not disturb the
        // check.
        EXPECT_EQ(kScriptFrameManualEvaluation, info.flags & kScriptFrameManualEvaluation);
        EXPECT_EQ(0, info.flags & kScriptFrameTimeNotAdvanced); // advanced by 0.5
        EXPECT_DOUBLE_EQ(0.5, playable->GetTime());

        // The evaluation after an explicit time keeps that time, and the script learns of it
        // through the flag checked below.
        playable->SetTime(3.0);
        g_BehaviourCalls.clear();
        EvaluateNow(graph, 0.25);
        ASSERT_EQ(1u, g_BehaviourCalls.size());
        EXPECT_EQ(kScriptFrameTimeNotAdvanced, g_BehaviourCalls[0].info.flags & kScriptFrameTimeNotAdvanced);
    }

    TEST_F(ScriptPlayableTest, TheCacheHoldsClassesUpToTheIndexEncodingsLimit)
    {
        // Sized once and never grown, because the cache keeps the addresses of the elements.
        std::vector<FakeBehaviourClass> many(ScriptPlayableMethodCache::kMaxRecords + 1);
        for (FakeBehaviourClass& klass : many)
        {
            klass.parent = &g_FakePlayableBehaviour;
            klass.declared = {"ProcessFrame"};
        }
        for (int i = 0; i < ScriptPlayableMethodCache::kMaxRecords; ++i)
        {
            // Compared as unsigned: from record 8192 on, 8192 << 2 = 32768 no longer fits an
            // int16_t and would read as negative. Record 16383 in generation 3 would be 0xFFFF,
            // which is the same as -1.
            const uint16_t index = (uint16_t)cache().LookupMethods(AsClass(many[(size_t)i]));
            ASSERT_EQ((uint16_t)(((i + 1) << 2) | cache().GetGeneration()), index) << i;
            ASSERT_NE(nullptr, cache().GetMethods((int16_t)index).methods[kBehaviourProcessFrame]) << i;
        }
        // Has to exist before the lookup that goes over the limit, to catch its error.
        LogCapture log;
        // One class too many gets the same -1 as a class without methods, so its nodes run without
        // script calls. The records already made stay as they are.
        EXPECT_EQ(-1, cache().LookupMethods(AsClass(many.back())));
        log.Expect(kLogTypeError, "Too many script playable classes: behaviour methods of further classes are not called.");
        EXPECT_EQ((size_t)ScriptPlayableMethodCache::kMaxRecords, cache().GetRecordCount());
    }
}

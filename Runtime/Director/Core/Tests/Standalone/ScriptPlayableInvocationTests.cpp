// Script playables against the managed runtime itself: behaviour classes of a test assembly
// derived from PlayableBehaviour, their methods found by the cache through the runtime's class
// walk, and called with the playable's handle and the frame record passed by value.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/Director/Core/AnimationPlayableOutput.h"
#include "Runtime/Director/Core/DirectorUpdateManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Director/Core/ScriptPlayableMethods.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/LogCapture.h"
#include "Scripts/Engine/CoreModule/Playables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ScriptPlayableInvocationTests
{
const char kAssembly[] = "ScriptPlayableInvocationTests.dll";

// The script side's frame record; the same layout as ScriptFrameInfo.
struct FrameInfo
{
    uint64_t frameId;
    double deltaTime;
    float weight;
    float effectiveWeight;
    double effectiveParentDelay;
    float effectiveParentSpeed;
    float effectiveSpeed;
    int32_t flags;
};
// Compares sizes only: the fields take 44 bytes and alignment to 8 makes that 48. Swapping two
// fields of equal size would still pass, so their order must be kept in step with ScriptFrameInfo
// by hand.
static_assert(sizeof(FrameInfo) == sizeof(ScriptFrameInfo));

// Base of the native layouts below. Each one holds its parent as the first member, so a pointer to
// a derived object is also good as the Behaviour pointer the methods take.
struct Behaviour
{
    kavrin::Object header;
};
// Each script class has its own native layout.
struct TurnerBehaviour
{
    Behaviour base;
};
// Nests TurnerBehaviour and not Behaviour, because the script class derives from Turner.
struct StopperBehaviour
{
    TurnerBehaviour base;
};
// Registered with no methods at all, for the case where the cache has nothing to call.
struct PlainBehaviour
{
    Behaviour base;
};
struct ThrowerBehaviour
{
    Behaviour base;
};

// One call as the script method received it. Calls that carry no frame record leave info zeroed.
struct SeenCall
{
    std::string name;
    ZolvaEngine::Playables::Playable playable;
    FrameInfo info;
};
// Calls in the order they arrived. It is global because the script methods are free functions with
// no way to reach the fixture; SetUp clears it, and tests clear it again between phases.
std::vector<SeenCall> g_Seen;

// Copies the frame record, since the pointer leads to a parameter of the calling method that is
// gone once that method returns.
void Record(const char* name, ZolvaEngine::Playables::Playable playable, const FrameInfo* info)
{
    g_Seen.push_back({name, playable, info != nullptr ? *info : FrameInfo()});
}

// The record is a by-value parameter, so its fields are right only if the runtime passes the whole
// struct as the script signature says. A wrong passing convention would show up as wrong numbers
// in g_Seen.
void Turner_PrepareFrame(Behaviour*, ZolvaEngine::Playables::Playable playable, FrameInfo info) { Record("PrepareFrame", playable, &info); }
void Turner_OnGraphStart(Behaviour*, ZolvaEngine::Playables::Playable playable) { Record("OnGraphStart", playable, nullptr); }
void Turner_OnBehaviourPlay(Behaviour*, ZolvaEngine::Playables::Playable playable, FrameInfo info) { Record("OnBehaviourPlay", playable, &info); }
void Stopper_OnGraphStop(Behaviour*, ZolvaEngine::Playables::Playable playable) { Record("OnGraphStop", playable, nullptr); }
void Stopper_OnPlayableDestroy(Behaviour*, ZolvaEngine::Playables::Playable playable) { Record("OnPlayableDestroy", playable, nullptr); }
// Not reset by SetUp, so a test that reads it must set it to zero first.
int g_ThrowerCalls = 0;
void Thrower_PrepareFrame(Behaviour*, ZolvaEngine::Playables::Playable, FrameInfo)
{
    // Counted before the raise, which leaves the method, so failed calls are included.
    ++g_ThrowerCalls;
    kavrin_raise_invalid_operation("behaviour failed");
}
}

using namespace ScriptPlayableInvocationTests;

KAVRIN_BEGIN_CLASS(ScriptPlayableInvocationTests_FrameInfo, FrameInfo, kAssembly, "public struct ScriptPlayableInvocationTests.FrameInfo")
    KAVRIN_FIELD(frameId, "public")
    KAVRIN_FIELD(deltaTime, "public")
    KAVRIN_FIELD(weight, "public")
    KAVRIN_FIELD(effectiveWeight, "public")
    KAVRIN_FIELD(effectiveParentDelay, "public")
    KAVRIN_FIELD(effectiveParentSpeed, "public")
    KAVRIN_FIELD(effectiveSpeed, "public")
    KAVRIN_FIELD(flags, "public")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ScriptPlayableInvocationTests_Turner, TurnerBehaviour, kAssembly,
                   "public class ScriptPlayableInvocationTests.Turner : ZolvaEngine.Playables.PlayableBehaviour")
    KAVRIN_METHOD(Turner_PrepareFrame, "public PrepareFrame(playable, info)")
    KAVRIN_METHOD(Turner_OnGraphStart, "public OnGraphStart(playable)")
    KAVRIN_METHOD(Turner_OnBehaviourPlay, "public OnBehaviourPlay(playable, info)")
KAVRIN_END_CLASS()

// Inherits the turner's methods and adds two of its own.
KAVRIN_BEGIN_CLASS(ScriptPlayableInvocationTests_Stopper, StopperBehaviour, kAssembly,
                   "public class ScriptPlayableInvocationTests.Stopper : ScriptPlayableInvocationTests.Turner")
    KAVRIN_METHOD(Stopper_OnGraphStop, "public OnGraphStop(playable)")
    KAVRIN_METHOD(Stopper_OnPlayableDestroy, "public OnPlayableDestroy(playable)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ScriptPlayableInvocationTests_Plain, PlainBehaviour, kAssembly,
                   "public class ScriptPlayableInvocationTests.Plain : ZolvaEngine.Playables.PlayableBehaviour")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ScriptPlayableInvocationTests_Thrower, ThrowerBehaviour, kAssembly,
                   "public class ScriptPlayableInvocationTests.Thrower : ZolvaEngine.Playables.PlayableBehaviour")
    KAVRIN_METHOD(Thrower_PrepareFrame, "public PrepareFrame(playable, info)")
KAVRIN_END_CLASS()

namespace
{
// Gives each test a fresh graph with one output and a manual time source. A test makes its
// playable with MakeScriptPlayable, moves time with EvaluateNow and reads the calls from g_Seen.
class ScriptPlayableInvocation : public ::testing::Test
{
protected:
    // The runtime with the scripting manager: the core class table names the behaviour base.
    static void SetUpTestSuite() { StartScriptingWithObjectLayerForTests(kAssembly); }
    void SetUp() override
    {
        g_Seen.clear();
        graph = CreateGraph("script");
        // With a manual source, time advances by exactly the deltas the tests pass in. The switch
        // also queues a Stop, which matters to the cache flush test.
        SetTimeSource(*graph, kTimeSourceManual);
        output = CreateAnimationPlayableOutput(*graph);
    }
    // Applying the commands finishes the destruction before the next SetUp. Behaviour calls made
    // on the way still land in g_Seen, which that SetUp clears.
    void TearDown() override
    {
        Destroy(GetHandle(*graph));
        DirectorUpdateManager::Get().ApplyCommands();
    }
    // The playable becomes the source of the fixture's only output so that evaluating the graph
    // reaches it. A second call in the same test would replace the first playable as that source.
    Playable* MakeScriptPlayable(kavrin::Class* klass)
    {
        kavrin::Object* object = kavrin_object_new(klass);
        Playable* playable = CreatePlayable<Playable>(*graph, reinterpret_cast<ScriptingObjectPtr>(object), nullptr, kPlayableOutputKindAny);
        output->SetSourcePlayable(playable);
        return playable;
    }
    // Reduces the calls to their names so that a test can compare the whole sequence, catching
    // extra, missing and reordered calls at once.
    std::vector<std::string> SeenNames() const
    {
        std::vector<std::string> names;
        for (const SeenCall& c : g_Seen)
            names.push_back(c.name);
        return names;
    }
    PlayableGraph* graph = nullptr;
    AnimationPlayableOutput* output = nullptr;
};

TEST_F(ScriptPlayableInvocation, TheRuntimesClassWalkFindsDeclaredAndInheritedMethodsBelowTheBehaviourBase)
{
    ScriptPlayableMethodCache& cache = DirectorUpdateManager::Get().GetMethodCache();
    const ScriptPlayableMethods& stopper = cache.GetMethods(cache.LookupMethods(static_cast<ScriptingClassPtr>(ScriptPlayableInvocationTests_Stopper)));
    // Goes through every call the cache knows, so a method found by mistake fails as surely as a
    // missing one. Three of the five expected come from Turner and two from Stopper itself.
    for (int i = 0; i < kBehaviourCallCount; ++i)
    {
        const bool expected = i == kBehaviourPrepareFrame || i == kBehaviourOnGraphStart || i == kBehaviourOnBehaviourPlay ||
                              i == kBehaviourOnGraphStop || i == kBehaviourOnPlayableDestroy;
        EXPECT_EQ(expected, stopper.methods[i] != nullptr) << kScriptPlayableMethodNames[i];
    }
    // Plain adds nothing to PlayableBehaviour, and the base's own methods do not count, so there
    // is no entry and the lookup gives -1.
    EXPECT_EQ(-1, cache.LookupMethods(static_cast<ScriptingClassPtr>(ScriptPlayableInvocationTests_Plain)));
    kavrin::Class* behaviour = kavrin_class_from_name(kavrin_image_loaded("ZolvaEngine.CoreModule.dll"), "ZolvaEngine.Playables", "PlayableBehaviour");
    ASSERT_NE(nullptr, behaviour);
    // The walk stops at this class, so the reflection must hold the very class object the runtime
    // finds by name.
    EXPECT_EQ(static_cast<ScriptingClassPtr>(behaviour), GetDefaultScriptPlayableReflection().behaviourClass());
}

TEST_F(ScriptPlayableInvocation, CallsCarryTheHandleAndTheFrameRecordByValue)
{
    Playable* playable = MakeScriptPlayable(ScriptPlayableInvocationTests_Stopper);
    EXPECT_FALSE(playable->IsThreadSafe());
    // Half speed separates the two times: the record must carry the graph's step of 0.2, while the
    // playable's own time moves by 0.2 * 0.5 = 0.1.
    playable->SetSpeed(0.5);
    EvaluateNow(*graph, 0.2);
    // An assertion and not an expectation, because g_Seen[2] is read below and exists only if all
    // three calls arrived.
    ASSERT_EQ(std::vector<std::string>({"OnGraphStart", "OnBehaviourPlay", "PrepareFrame"}), SeenNames());
    const HPlayable handle = GetHandle(*playable);
    for (const SeenCall& call : g_Seen)
    {
        // On the script side the slot's address is the handle and the slot's version is the
        // version, so script code can pass the pair back to the natives.
        EXPECT_EQ((intptr_t)handle.slot, call.playable.m_Handle.m_Handle) << call.name;
        EXPECT_EQ((int32_t)handle.version, call.playable.m_Handle.m_Version) << call.name;
    }
    const FrameInfo& info = g_Seen[2].info;
    EXPECT_DOUBLE_EQ(0.2, info.deltaTime);
    EXPECT_FLOAT_EQ(0.5f, info.effectiveSpeed);
    EXPECT_FLOAT_EQ(1.0f, info.effectiveWeight);
    // Masked, so other flags may be set as well without failing the test.
    EXPECT_EQ(kScriptFrameManualEvaluation, info.flags & kScriptFrameManualEvaluation);
    EXPECT_DOUBLE_EQ(0.1, playable->GetTime());

    g_Seen.clear();
    // The names are compared only after CleanUp. The behaviour hears that the graph stopped before
    // it hears of its own destruction.
    DestroyPlayable(*graph, handle);
    CleanUp(*graph);
    EXPECT_EQ(std::vector<std::string>({"OnGraphStop", "OnPlayableDestroy"}), SeenNames());
}

// The loading thread's wake flushes the method cache, so every asynchronous load does: a playable
// made before one keeps calling its behaviour, through its class looked up anew.
TEST_F(ScriptPlayableInvocation, APlayableMadeBeforeACacheFlushKeepsCallingItsBehaviour)
{
    Playable* playable = MakeScriptPlayable(ScriptPlayableInvocationTests_Stopper);
    // The Stop queued by the manual time source first, so the flush applies no command.
    DirectorUpdateManager::Get().ApplyCommands();
    // Uses up the start and play calls, so the evaluation after the flush should bring
    // PrepareFrame alone.
    EvaluateNow(*graph, 0.1);
    ASSERT_EQ(std::vector<std::string>({"OnGraphStart", "OnBehaviourPlay", "PrepareFrame"}), SeenNames());
    ScriptPlayableMethodCache& cache = DirectorUpdateManager::Get().GetMethodCache();
    // Kept from before the flush to show that the playable does not go on using it.
    const int16_t stale = playable->GetMethodCacheIndex();
    DirectorUpdateManager::Get().Flush();
    EXPECT_FALSE(cache.IsCurrent(stale));
    EXPECT_EQ(0u, cache.GetClassCount());

    g_Seen.clear();
    // The playable finds its index out of date and looks its class up again. OnGraphStart and
    // OnBehaviourPlay do not come a second time, so a flush does not restart the behaviour.
    EvaluateNow(*graph, 0.1);
    EXPECT_EQ(std::vector<std::string>({"PrepareFrame"}), SeenNames());
    EXPECT_TRUE(cache.IsCurrent(playable->GetMethodCacheIndex()));
    // The new index must differ from the old one although the cache holds just one class again;
    // otherwise a stale index could pass for a current one.
    EXPECT_NE(stale, playable->GetMethodCacheIndex());
    EXPECT_EQ(1u, cache.GetClassCount());
}

TEST_F(ScriptPlayableInvocation, AScriptExceptionIsLoggedAndTheEvaluationGoesOn)
{
    Playable* playable = MakeScriptPlayable(ScriptPlayableInvocationTests_Thrower);
    g_ThrowerCalls = 0;
    LogCapture log;
    EvaluateNow(*graph, 0.1);
    EvaluateNow(*graph, 0.1);
    // A behaviour that raised in one frame is called again in the next; the failure does not
    // switch it off.
    EXPECT_EQ(2, g_ThrowerCalls);
    // Time moved by 0.1 in both evaluations although PrepareFrame raised each time.
    EXPECT_DOUBLE_EQ(0.2, playable->GetTime());
    // One exception record per call (the message text needs the script stack-trace utility).
    log.Expect(LogExpectation().Type(kLogTypeException).Times(2));
}
}

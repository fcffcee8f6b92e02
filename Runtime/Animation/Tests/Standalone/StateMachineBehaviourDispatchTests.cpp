// State-machine behaviours of our stored controller run by the Animator through the director's
// phases, in their own process (the scripting runtime starts once): the messages of a
// transition in order, the move message of the root-motion step, behaviour references that
// name no behaviour class, a behaviour that destroys its Animator, and the enter and exit
// messages of a sub-state machine.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorStateController.h"
#include "Runtime/Animation/ControllerForm.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Director/Tests/AnimationPlayableTestSupport.h"
#include "Runtime/Animation/Movara/StateMachine.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/BaseClasses/ScriptingObjectServices.h"
#include "Runtime/Director/Core/AnimationPlayableOutput.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Director/Core/Tests/DirectorManagerTestSupport.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/AnimationModule/AnimationModule.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

// Drives behaviours attached to controller states through whole simulated frames and compares the
// text their callbacks leave behind. The script classes bound here append to one shared log. A
// test builds a controller from form text, puts it on a new game object and then reads the log
// frame by frame. Callbacks receive path hashes, which a map filled while the controller is built
// turns back into names, so the controller comes first, then the Animator, then the frames. The
// callbacks are free functions, which is why log, names and expected Animator are globals that the
// fixture resets before each test.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    // Static initialisation is left off at boot; SetUpTestSuite later starts the scripting runtime
    // and the object layer and names this file's assembly.
    options.runStaticInit = false;
    return options;
}

namespace
{
const char kDispatchTestAssembly[] = "StateMachineBehaviourDispatchTests.dll";

// Filled in call order. FrameLog empties it before its frame, so entries of a bare Frame call do
// not reach a later comparison.
std::vector<std::string> g_DispatchLog;
// Full path hash to state or machine name, for the log.
std::map<std::uint32_t, std::string> g_DispatchNames;
// The Animator the callbacks expect as sender. MakeAnimator sets it only at its end, so a message
// sent during set-up would carry the other-animator note.
Animator* g_DispatchAnimator = nullptr;

// One C++ struct per script class.
struct SmdBase
{
    // The parent is held as the first member, so the object's address is also that of its base;
    // the structs below nest in the same way.
    ZolvaEngine::MonoBehaviour base;
};
struct SmdRecorder
{
    SmdBase base;
};
struct SmdDestroyer
{
    SmdBase base;
};
struct SmdWatcher
{
    SmdBase base;
};
struct SmdMover
{
    SmdBase base;
};
// Holds MonoBehaviour directly and not SmdBase, in step with its registration below: the class
// exists but does not derive from StateMachineBehaviour, which is the case the skipping test
// needs.
struct SmdPlain
{
    ZolvaEngine::MonoBehaviour base;
};

// An unknown hash is logged as its decimal number and not dropped, so a message for an unexpected
// state still shows up as a mismatch.
std::string SmdName(std::uint32_t hash)
{
    const auto found = g_DispatchNames.find(hash);
    return found != g_DispatchNames.end() ? found->second : std::to_string(hash);
}

// The entry names who sent it: the Animator the wrapper stands for must be the test's.
std::string SmdFrom(ZolvaEngine::Animator* animator)
{
    // The callback receives a script-side wrapper; only the native pointer cached in it can be
    // compared with the test's Animator. A null pointer counts as a wrong sender, even while
    // g_DispatchAnimator is null itself.
    void* native = GetCachedPtrFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(animator));
    return native != nullptr && native == g_DispatchAnimator ? "" : " (other animator)";
}

// Joins message, state name, layer and sender note, giving "update Idle 0" for layer 0. The note
// is empty for the expected Animator, so any expected string ending in the layer number also
// checks the sender.
void SmdLogState(const char* message, ZolvaEngine::Animator* animator, const ZolvaEngine::AnimatorStateInfo& info, int32_t layer)
{
    g_DispatchLog.push_back(std::string(message) + " " + SmdName(info.m_FullPath) + " " + std::to_string(layer) + SmdFrom(animator));
}

// The behaviour object itself is not logged, so the entries of two recorders on one state look
// alike and can be told apart only by their number and position.
void SmdEnter(SmdRecorder*, ZolvaEngine::Animator* a, ZolvaEngine::AnimatorStateInfo info, int32_t layer) { SmdLogState("enter", a, info, layer); }
void SmdUpdate(SmdRecorder*, ZolvaEngine::Animator* a, ZolvaEngine::AnimatorStateInfo info, int32_t layer) { SmdLogState("update", a, info, layer); }
void SmdExit(SmdRecorder*, ZolvaEngine::Animator* a, ZolvaEngine::AnimatorStateInfo info, int32_t layer) { SmdLogState("exit", a, info, layer); }

// Destroys the Animator at once, as engine code allowed to do so would.
void SmdDestroyUpdate(SmdDestroyer*, ZolvaEngine::Animator*, ZolvaEngine::AnimatorStateInfo, int32_t)
{
    // Logged before the destruction, so the entry precedes anything the destroy call may cause.
    g_DispatchLog.push_back("destroy");
    // The mode is switched to 0 for the destroy call alone and the earlier value is put back, so
    // the rest of the frame runs in the mode it began with.
    const int previous = SetObjectCreationMode(0);
    // The global keeps the old address after this call. Until the test clears it, it may be
    // compared, as SmdFrom does, but not dereferenced.
    DestroyObjectHighLevel(g_DispatchAnimator, true);
    SetObjectCreationMode(previous);
}

void SmdMoverUpdate(SmdMover*, ZolvaEngine::Animator* a, ZolvaEngine::AnimatorStateInfo info, int32_t layer) { SmdLogState("update", a, info, layer); }
void SmdMoverMove(SmdMover*, ZolvaEngine::Animator* a, ZolvaEngine::AnimatorStateInfo info, int32_t layer) { SmdLogState("move", a, info, layer); }

// Machine messages carry only a path hash, as a signed integer. A hash with its top bit set
// arrives negative; the cast restores the unsigned key under which the name is stored.
void SmdMachineEnter(SmdWatcher*, ZolvaEngine::Animator* a, int32_t pathHash)
{
    g_DispatchLog.push_back("machine enter " + SmdName(std::uint32_t(pathHash)) + SmdFrom(a));
}
void SmdMachineExit(SmdWatcher*, ZolvaEngine::Animator* a, int32_t pathHash)
{
    g_DispatchLog.push_back("machine exit " + SmdName(std::uint32_t(pathHash)) + SmdFrom(a));
}
// Bound to OnStateEnter on the class that hangs on the machine. Its distinct prefix would reveal a
// state message that reached a machine's behaviour.
void SmdWatcherStateEnter(SmdWatcher*, ZolvaEngine::Animator* a, ZolvaEngine::AnimatorStateInfo info, int32_t layer) { SmdLogState("watcher enter", a, info, layer); }
} // namespace

// Stands in for the module's base class.
KAVRIN_BEGIN_CLASS(SmdT_StateMachineBehaviour, SmdBase, kDispatchTestAssembly,
                   "public abstract class ZolvaEngine.StateMachineBehaviour : ZolvaEngine.MonoBehaviour")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(SmdT_Recorder, SmdRecorder, kDispatchTestAssembly, "public class SMD.Recorder : ZolvaEngine.StateMachineBehaviour")
    KAVRIN_METHOD(SmdEnter, "public OnStateEnter(animator, stateInfo, layerIndex)")
    KAVRIN_METHOD(SmdUpdate, "public OnStateUpdate(animator, stateInfo, layerIndex)")
    KAVRIN_METHOD(SmdExit, "public OnStateExit(animator, stateInfo, layerIndex)")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(SmdT_Destroyer, SmdDestroyer, kDispatchTestAssembly, "public class SMD.Destroyer : ZolvaEngine.StateMachineBehaviour")
    KAVRIN_METHOD(SmdDestroyUpdate, "public OnStateUpdate(animator, stateInfo, layerIndex)")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(SmdT_Watcher, SmdWatcher, kDispatchTestAssembly, "public class SMD.Watcher : ZolvaEngine.StateMachineBehaviour")
    KAVRIN_METHOD(SmdMachineEnter, "public OnStateMachineEnter(animator, stateMachinePathHash)")
    KAVRIN_METHOD(SmdMachineExit, "public OnStateMachineExit(animator, stateMachinePathHash)")
    KAVRIN_METHOD(SmdWatcherStateEnter, "public OnStateEnter(animator, stateInfo, layerIndex)")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(SmdT_Mover, SmdMover, kDispatchTestAssembly, "public class SMD.Mover : ZolvaEngine.StateMachineBehaviour")
    KAVRIN_METHOD(SmdMoverUpdate, "public OnStateUpdate(animator, stateInfo, layerIndex)")
    KAVRIN_METHOD(SmdMoverMove, "public OnStateMove(animator, stateInfo, layerIndex)")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(SmdT_Plain, SmdPlain, kDispatchTestAssembly, "public class SMD.Plain : ZolvaEngine.MonoBehaviour")
KAVRIN_END_CLASS()

namespace
{
namespace smdmva = movara::animation;
using DirectorManagerTests::g_World;

// Gives each test a fresh manager and world inside a scripting runtime shared by the suite. Tests
// call MakeController, then MakeAnimator, then Frame or FrameLog. Created objects are remembered
// by instance ID, not by pointer, because an ID can still be looked up after its object is gone.
class StateMachineBehaviourDispatch : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartScriptingWithObjectLayerForTests(kDispatchTestAssembly, 0, {.modules = {"ZolvaEngine.AnimationModule.dll"}, .jobSystem = true});
        // Among its effects is the registration of the behaviour method names in the message
        // table, so it runs before any test builds a controller.
        Animator::InitializeClass();
    }

    void SetUp() override
    {
        g_DispatchLog.clear();
        g_DispatchNames.clear();
        g_DispatchAnimator = nullptr;
        // Back to default values, so the time steps of the previous test's last frame do not carry
        // over.
        g_World = DirectorManagerTests::TestWorld();
        DirectorUpdateManager::Get();
        // Owned by the fixture; TearDown deletes it once its command queue is empty.
        m_Manager = new DirectorUpdateManager(&DirectorManagerTests::kTestEnvironment);
        SetAnimationOutputCallbacks(&Animator::PrepareCallback, &Animator::WriteCallback);
    }

    void TearDown() override
    {
        // Newest first: the game object with its Animator goes before the controller, and the
        // controller before the clip it refers to. An ID whose object is already gone yields null
        // and is passed over.
        for (auto it = m_Created.rbegin(); it != m_Created.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroyObjectHighLevel(object, true);
        m_Created.clear();
        {
            LogCapture quiet; // graphs without outputs warn as they stop
            // Drained while the manager still exists. The loop also covers commands that are
            // queued while others are being applied.
            while (HasQueuedGraphCommands())
                m_Manager->ApplyCommands();
        }
        delete m_Manager;
        g_DispatchAnimator = nullptr;
    }

    // A controller of the form text over one looping clip of a second; state and machine path
    // hashes of layer "L" are named for the log.
    AnimatorStateController& MakeController(const std::string& text)
    {
        AnimationClip* clip = CreateObjectFromCode<AnimationClip>();
        clip->SetName("line");
        animplaytest::GiveClipDenseCurves(*clip, {animplaytest::LineCurve{0.0f, 1.0f}}, true);
        m_Created.push_back(clip->GetInstanceID());
        AnimatorStateController* controller = CreateObjectFromCode<AnimatorStateController>();
        controller->SetName("behaviours");
        m_Created.push_back(controller->GetInstanceID());
        dynamic_array<PPtr<AnimationClip> > clips(kMemAnimation);
        clips.push_back(PPtr<AnimationClip>(clip));
        controller->SetAnimationClips(clips);
        controllerform::Form form;
        std::string error;
        // ASSERT needs a function returning void, so a parse error is reported here with its text
        // and the code goes on. The lines below need a form with at least one layer.
        EXPECT_TRUE(controllerform::ParseFormText(text, form, error)) << error;
        // A full path is the layer name, a dot and the state name, so Idle is hashed as "L.Idle".
        // The prefix is fixed, which means the first layer has to be called L, as SmdForm writes
        // it. A state reached through a machine has no machine part in its path: Swing is
        // "L.Swing", not "L.Combat.Swing".
        for (const controllerform::State& state : form.layers[0].states)
            g_DispatchNames[smdmva::StateMachineNameID(("L." + state.name).c_str())] = state.name;
        for (const controllerform::Machine& machine : form.layers[0].machines)
            g_DispatchNames[smdmva::StateMachineNameID(("L." + machine.name).c_str())] = machine.name;
        std::vector<std::uint8_t> bytes;
        // The controller takes its form as bytes, so the parsed text is written out again before
        // it is handed over.
        controllerform::WriteForm(form, bytes);
        controller->SetForm(bytes);
        return *controller;
    }

    Animator& MakeAnimator(AnimatorStateController& controller)
    {
        GameObject* go = CreateGameObject("walker", "Transform", nullptr);
        m_Created.push_back(go->GetInstanceID());
        Animator* animator = static_cast<Animator*>(::AddComponent(*go, TypeOf<Animator>()));
        EXPECT_NE(nullptr, animator);
        animator->SetController(&controller);
        // Play is called only if setting the controller has produced a graph that is not yet
        // running.
        if (animator->GetGraph() != nullptr && !animator->GetGraph()->IsPlaying())
            Play(*animator->GetGraph());
        // Applies what set-up has queued now, ahead of the first frame.
        m_Manager->ApplyCommands();
        g_DispatchAnimator = animator;
        return *animator;
    }

    // Runs one whole frame: queued commands, the fixed-step phases, then the rest. Both clocks get
    // the same dt, so a call makes one fixed step and one update step of equal length.
    void Frame(float dt)
    {
        g_World.delta = g_World.unscaledDelta = dt;
        g_World.fixedDelta = g_World.fixedUnscaledDelta = dt;
        m_Manager->ApplyCommands();
        m_Manager->FixedSampleTime();
        m_Manager->RunPhase(kDirectorPhaseFixedUpdate);
        m_Manager->RunPhase(kDirectorPhaseFixedUpdatePostPhysics);
        m_Manager->SampleTime();
        // Relies on the order of the enum: each phase from Update up to the count runs in numeric
        // order. The two fixed phases are called by name above, so a further phase numbered before
        // Update would need its own call.
        for (int phase = kDirectorPhaseUpdate; phase < kDirectorPhaseCount; ++phase)
            m_Manager->RunPhase(phase);
    }

    // The frame's entries, and the log emptied for the next.
    std::vector<std::string> FrameLog(float dt)
    {
        // Cleared before the frame and not after it, so whatever earlier Frame calls logged is
        // dropped here.
        g_DispatchLog.clear();
        Frame(dt);
        return g_DispatchLog;
    }

    DirectorUpdateManager* m_Manager = nullptr;
    std::vector<InstanceID> m_Created;
};

// Puts the shared head in front of the states: two triggers, one clip, which the bodies refer to
// as clip 0, and layer L. Only the sub-state machine test uses the trigger "away".
std::string SmdForm(const std::string& body)
{
    return "parameter go trigger\nparameter away trigger\nclips 1\nlayer L\n" + body;
}

TEST_F(StateMachineBehaviourDispatch, ATransitionSendsEnterUpdateAndExitInTheOrderOfCurrentThenNextState)
{
    AnimatorStateController& controller = MakeController(SmdForm(
        "state Idle\nclip 0\nbehaviour StateMachineBehaviourDispatchTests.dll SMD.Recorder\n"
        "transition Walk duration 0.25 fixed\nwhen go if\n"
        "state Walk\nclip 0\nbehaviour StateMachineBehaviourDispatchTests.dll SMD.Recorder\n"));
    // The behaviour objects are made as the constant is built.
    EXPECT_TRUE(controller.IsControllerThreadSafe());
    ASSERT_NE(nullptr, controller.GetControllerConstant(true));
    // The answer changes once behaviour objects exist: the same controller reported true before
    // its constant was built.
    EXPECT_FALSE(controller.IsControllerThreadSafe());
    // Both lines name the same class, yet each reference gets an object of its own.
    ASSERT_EQ(2u, controller.GetBehaviours().size());
    Animator& animator = MakeAnimator(controller);
    // Brings the start state in. Its messages are not compared; from the next frame on Idle sends
    // plain updates.
    Frame(0.1f);
    using Log = std::vector<std::string>;
    EXPECT_EQ(Log({"update Idle 0"}), FrameLog(0.1f));
    EXPECT_EQ(1, animator.SetTriggerByID(smdmva::StateMachineNameID("go")));
    // The current state's messages go first, then the next state's.
    EXPECT_EQ(Log({"update Idle 0", "enter Walk 0"}), FrameLog(0.1f));
    // The transition starts at 0 in the frame that takes it: 0.1 s and 0.2 s of 0.25 update
    // both states, 0.3 s ends it, Idle leaves and Walk is the current state.
    EXPECT_EQ(Log({"update Idle 0", "update Walk 0"}), FrameLog(0.1f));
    EXPECT_EQ(Log({"update Idle 0", "update Walk 0"}), FrameLog(0.1f));
    // The exit takes the place of Idle's update in this frame, just as the enter took the place of
    // Walk's update in the frame that began the transition.
    EXPECT_EQ(Log({"exit Idle 0", "update Walk 0"}), FrameLog(0.1f));
    EXPECT_EQ(Log({"update Walk 0"}), FrameLog(0.1f));
}

TEST_F(StateMachineBehaviourDispatch, TheMoveMessageFollowsThePrepareStepsMessagesInTheRootMotionStep)
{
    AnimatorStateController& controller = MakeController(SmdForm(
        "state Idle\nclip 0\nbehaviour StateMachineBehaviourDispatchTests.dll SMD.Mover\n"
        "transition Walk duration 0.25 fixed\nwhen go if\n"
        "state Walk\nclip 0\nbehaviour StateMachineBehaviourDispatchTests.dll SMD.Mover\n"));
    Animator& animator = MakeAnimator(controller);
    Frame(0.1f);
    using Log = std::vector<std::string>;
    EXPECT_EQ(Log({"update Idle 0", "move Idle 0"}), FrameLog(0.1f));
    animator.SetTriggerByID(smdmva::StateMachineNameID("go"));
    // During the transition both states hear the move, current first.
    EXPECT_EQ(Log({"update Idle 0", "move Idle 0", "move Walk 0"}), FrameLog(0.1f));
}

TEST_F(StateMachineBehaviourDispatch, ReferencesThatNameNoBehaviourClassAreLoggedAndSkipped)
{
    // Created before the controller, so that it is already capturing when the references are
    // resolved.
    LogCapture log;
    AnimatorStateController& controller = MakeController(SmdForm(
        "state Idle\nclip 0\nbehaviour StateMachineBehaviourDispatchTests.dll SMD.Missing\n"
        "behaviour StateMachineBehaviourDispatchTests.dll SMD.Plain\n"
        "behaviour StateMachineBehaviourDispatchTests.dll SMD.Recorder\n"));
    // Building the constant resolves the references, and that is when the two warnings are
    // written.
    ASSERT_NE(nullptr, controller.GetControllerConstant(true));
    log.Expect(kLogTypeWarning, "The controller 'behaviours' names the behaviour class 'SMD.Missing' of 'StateMachineBehaviourDispatchTests.dll', "
                                "which is not loaded; the behaviour is skipped").InstanceID(controller.GetInstanceID());
    log.Expect(kLogTypeWarning, "The controller 'behaviours' names the behaviour class 'SMD.Plain' of 'StateMachineBehaviourDispatchTests.dll', "
                                "which is no state-machine behaviour; the behaviour is skipped").InstanceID(controller.GetInstanceID());
    log.Verify();
    // A skipped reference leaves no empty slot: the recorder is third in the text but sits at
    // index 0.
    ASSERT_EQ(1u, controller.GetBehaviours().size());
    const dynamic_array<InstanceID> idle = controller.FindBehaviours(smdmva::StateMachineNameID("L.Idle"), 0);
    ASSERT_EQ(1u, idle.size());
    EXPECT_EQ(controller.GetBehaviours()[0], idle[0]);
    // The same path hash with 1 as second argument gives an empty list, not the behaviours found
    // with 0.
    EXPECT_TRUE(controller.FindBehaviours(smdmva::StateMachineNameID("L.Idle"), 1).empty());
    // The one that resolved still runs.
    MakeAnimator(controller);
    Frame(0.1f);
    EXPECT_EQ(std::vector<std::string>({"update Idle 0"}), FrameLog(0.1f));
}

TEST_F(StateMachineBehaviourDispatch, ABehaviourThatDestroysItsAnimatorEndsTheDispatch)
{
    AnimatorStateController& controller = MakeController(SmdForm(
        "state Idle\nclip 0\nbehaviour StateMachineBehaviourDispatchTests.dll SMD.Recorder\n"
        "behaviour StateMachineBehaviourDispatchTests.dll SMD.Destroyer\n"
        "behaviour StateMachineBehaviourDispatchTests.dll SMD.Recorder\n"));
    Animator& animator = MakeAnimator(controller);
    // Taken while the Animator is alive, because the object cannot be asked for it after the
    // behaviour has run.
    const InstanceID id = animator.GetInstanceID();
    // This frame must send no update, or the destroyer would act here and leave nothing for the
    // frame that is checked.
    Frame(0.1f);
    // The first recorder runs, the destroyer ends the Animator: the second recorder is not called.
    EXPECT_EQ(std::vector<std::string>({"update Idle 0", "destroy"}), FrameLog(0.1f));
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
    g_DispatchAnimator = nullptr;
    // The controller and its behaviours still exist, but without an Animator a further frame has
    // to pass without a message.
    EXPECT_TRUE(FrameLog(0.1f).empty());
}

TEST_F(StateMachineBehaviourDispatch, ASubStateMachinesBehaviourHearsItsEntryAndExit)
{
    // The trigger "go" leads from Idle into Combat, whose entry line picks Swing; "away" leaves
    // Combat from Swing, and the leave line continues to Rest. With a duration of 0 neither change
    // spends frames blending.
    AnimatorStateController& controller = MakeController(SmdForm(
        "state Idle\nclip 0\ntransition enter:Combat duration 0\nwhen go if\n"
        "state Swing\nclip 0\nbehaviour StateMachineBehaviourDispatchTests.dll SMD.Recorder\n"
        "transition exit:Combat duration 0\nwhen away if\n"
        "state Rest\nclip 0\n"
        "machine Combat\nentry Swing\nleave Rest\nbehaviour StateMachineBehaviourDispatchTests.dll SMD.Watcher\n"));
    Animator& animator = MakeAnimator(controller);
    Frame(0.1f);
    using Log = std::vector<std::string>;
    // Idle has no behaviour, so the log stays empty until the machine is entered.
    EXPECT_EQ(Log(), FrameLog(0.1f));
    animator.SetTriggerByID(smdmva::StateMachineNameID("go"));
    const Log entering = FrameLog(0.1f);
    // The machine hears its entry as the transition passes it; its state-message methods hear
    // nothing of the states (they hang on the machine's key, not on a state's).
    ASSERT_FALSE(entering.empty());
    EXPECT_EQ("machine enter Combat", entering.front());
    // Only the first entry and these counts are fixed, so further messages of the same frame do
    // not fail the test.
    EXPECT_EQ(1, std::count(entering.begin(), entering.end(), "enter Swing 0"));
    EXPECT_EQ(0, std::count(entering.begin(), entering.end(), "watcher enter Swing 0"));
    // One frame passes inside the machine before it is left; its entries are dropped by the next
    // FrameLog.
    Frame(0.1f);
    animator.SetTriggerByID(smdmva::StateMachineNameID("away"));
    const Log leaving = FrameLog(0.1f);
    ASSERT_FALSE(leaving.empty());
    // The machine's exit has to head the frame, ahead of the exit of the state that was active
    // inside it.
    EXPECT_EQ("machine exit Combat", leaving.front());
    EXPECT_EQ(1, std::count(leaving.begin(), leaving.end(), "exit Swing 0"));
}
} // namespace

// The lookup of state-machine behaviour methods on script classes (its own process: the scripting
// runtime starts once): the accepted parameter lists of state and state-machine messages, the
// reported mismatch, other parameter counts, inherited methods and the stop at
// StateMachineBehaviour, and the method table entries the Animator's class registers.

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorBehaviourMethods.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/AnimationModule/AnimationModule.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Checks how a behaviour method is found by name on a script class and how its parameter list is
// judged. The small script classes bound here carry fitting and unfitting methods, and a table of
// cases sends them through the lookup while a log capture counts the reports. A second test looks
// at the same rules from the user's side: initialising the Animator's class fills message table
// slots 20 to 26, and a script cache built for a class holds the methods that passed. The bound
// methods have empty bodies because only their signatures matter.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace
{
const char kBehaviourTestAssembly[] = "StateMachineBehaviourMethodTests.dll";

// One C++ struct per script class: a struct stands for exactly one class.
struct SmbTestBase
{
    ZolvaEngine::MonoBehaviour base;
};
struct SmbTestGood
{
    SmbTestBase base;
};
// Nested three deep, Derived over Good over the base, to match the class chain the lookup climbs.
// It adds no method, so whatever is found on it is inherited.
struct SmbTestDerived
{
    SmbTestGood base;
};

// Has a fitting list but sits on the base class itself. Looking up OnStateExit on Good must still
// fail, which shows that the climb ends before this class.
void SmbBaseState3(SmbTestBase*, ZolvaEngine::Animator*, ZolvaEngine::AnimatorStateInfo, int32_t) {}
void SmbState3(SmbTestGood*, ZolvaEngine::Animator*, ZolvaEngine::AnimatorStateInfo, int32_t) {}
// The count of three fits, but an integer stands where the state info belongs.
void SmbStateWrong(SmbTestGood*, ZolvaEngine::Animator*, int32_t, int32_t) {}
// One parameter is a count the check does not judge, so the method is handed on without a report.
void SmbStateOne(SmbTestGood*, int32_t) {}
void SmbMachine2(SmbTestGood*, ZolvaEngine::Animator*, int32_t) {}
void SmbMachineWrong(SmbTestGood*, ZolvaEngine::Animator*, float) {}
// The first two types would suit a machine message, but it is bound to a state message, so it is
// judged and reported against the state list.
void SmbMachine3Wrong(SmbTestGood*, ZolvaEngine::Animator*, int32_t, int32_t) {}
} // namespace

// Stands in for the module's base class: the lookup stops before it.
KAVRIN_BEGIN_CLASS(SmbT_StateMachineBehaviour, SmbTestBase, kBehaviourTestAssembly,
                   "public abstract class ZolvaEngine.StateMachineBehaviour : ZolvaEngine.MonoBehaviour")
    KAVRIN_METHOD(SmbBaseState3, "public OnStateExit(animator, stateInfo, layerIndex)")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(SmbT_Good, SmbTestGood, kBehaviourTestAssembly, "public class SmbT.Good : ZolvaEngine.StateMachineBehaviour")
    KAVRIN_METHOD(SmbState3, "public OnStateEnter(animator, stateInfo, layerIndex)")
    KAVRIN_METHOD(SmbStateWrong, "public OnStateUpdate(animator, a, b)")
    KAVRIN_METHOD(SmbStateOne, "public OnStateIK(layerIndex)")
    KAVRIN_METHOD(SmbMachine2, "public OnStateMachineEnter(animator, pathHash)")
    KAVRIN_METHOD(SmbMachineWrong, "public OnStateMachineExit(animator, pathHash)")
    KAVRIN_METHOD(SmbMachine3Wrong, "public OnStateMove(animator, pathHash, other)")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(SmbT_Derived, SmbTestDerived, kBehaviourTestAssembly, "public class SmbT.Derived : SmbT.Good")
KAVRIN_END_CLASS()

namespace
{
class StateMachineBehaviourMethods : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartScriptingWithObjectLayerForTests(kBehaviourTestAssembly, 0, {.modules = {"ZolvaEngine.AnimationModule.dll"}});
    }
    // Finds the image by its assembly name, so it works only after the suite set-up has started
    // scripting with that assembly.
    static ScriptingClassPtr TestClass(const char* nameSpace, const char* name)
    {
        return ScriptingClassFromName(kavrin_image_loaded(kBehaviourTestAssembly), nameSpace, name);
    }
};

TEST_F(StateMachineBehaviourMethods, MatchingListsAreAcceptedAndOthersReportedOrHandedOnUnchecked)
{
    ScriptingClassPtr good = TestClass("SmbT", "Good");
    ScriptingClassPtr derived = TestClass("SmbT", "Derived");
    ASSERT_NE(nullptr, good);
    ASSERT_NE(nullptr, derived);
    struct Case
    {
        const char* name;
        // Index in the message table, from 20 for OnStateEnter to 26 for OnStateMachineExit. It
        // follows the order of the names array in the second test, not the order of the cases.
        int slot;
        ScriptingClassPtr klass;
        bool found;
        const char* error;     // the logged text, or null for none
    };
    // A report names the class that was asked, not the one that declares the method:
    // OnStateMachineExit is declared on Good, but asked for on Derived its text begins with
    // "Script error(Derived)".
    const Case cases[] = {
        {"OnStateEnter", 20, good, true, nullptr},
        {"OnStateEnter", 20, derived, true, nullptr},     // inherited
        {"OnStateUpdate", 22, good, false,
         "Script error(Good): OnStateUpdate.\nThe function parameters have to be of type: Animator and AnimatorStateInfo and Int32.\n"
         "The function will be ignored."},
        {"OnStateIK", 24, good, true, nullptr},           // one parameter: not a checked count
        {"OnStateMachineEnter", 25, good, true, nullptr},
        {"OnStateMachineExit", 26, derived, false,
         "Script error(Derived): OnStateMachineExit.\nThe function parameters have to be of type: Animator and Int32.\n"
         "The function will be ignored."},
        {"OnStateMove", 23, good, false,                  // three parameters: the state list's short form
         "Script error(Good): OnStateMove.\nThe function parameters have to be of type: Animator and AnimatorStateInfo and Int32.\n"
         "The function will be ignored."},
        {"OnStateExit", 21, good, false, nullptr},        // only on StateMachineBehaviour itself
        {"OnStateMissing", 20, good, false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " on " + ScriptingClassGetName(c.klass));
        // A new capture for each case, so the counts of 1 and 0 below cover this lookup alone.
        LogCapture log;
        ScriptingMethodPtr method = LookupStateMachineBehaviourMethod(c.name, c.klass, c.slot, nullptr);
        EXPECT_EQ(c.found, method != nullptr);
        if (method != nullptr)
        {
            EXPECT_STREQ(c.name, ScriptingMethodGetName(method));
        }
        if (c.error != nullptr)
        {
            EXPECT_EQ(1u, log.Count());
            EXPECT_TRUE(log.Contains(kLogTypeError, c.error));
        }
        else
        {
            EXPECT_EQ(0u, log.Count());
        }
    }
}

TEST_F(StateMachineBehaviourMethods, TheAnimatorsClassRegistersTheSevenEntriesAndTheirCheck)
{
    // The names and the cache below depend on the entries made here. The first test does without
    // them, as it passes name and slot to the lookup directly.
    Animator::InitializeClass();
    // The position is the rule: entry i must be slot 20 + i, so OnStateMove at 3 is slot 23.
    const char* names[] = {"OnStateEnter", "OnStateExit", "OnStateUpdate", "OnStateMove", "OnStateIK", "OnStateMachineEnter", "OnStateMachineExit"};
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(names[i], GetMessageMethodName(20 + i));
    // The script record of a class keeps the accepted methods and drops the reported one.
    LogCapture log;
    MonoScriptCache* cache = MonoScriptCache::Build(TestClass("SmbT", "Good"), nullptr, 0);
    ASSERT_NE(nullptr, cache);
    // Slot 20, OnStateEnter, and slot 25, OnStateMachineEnter, fit. Slot 21, OnStateExit, is empty
    // because only the base class has it, and slot 22, OnStateUpdate, because its list was
    // rejected.
    EXPECT_NE(nullptr, cache->GetMethod(20));
    EXPECT_EQ(nullptr, cache->GetMethod(21));
    EXPECT_EQ(nullptr, cache->GetMethod(22));
    EXPECT_NE(nullptr, cache->GetMethod(25));
    // Only this report is looked for and no total is checked, since Good also carries unfitting
    // OnStateMachineExit and OnStateMove methods.
    EXPECT_TRUE(log.Contains(kLogTypeError,
        "Script error(Good): OnStateUpdate.\nThe function parameters have to be of type: Animator and AnimatorStateInfo and Int32.\n"
        "The function will be ignored."));
    // Gives back the reference obtained from Build; the cache must not be used after this.
    cache->Release();
}
} // namespace

#include "Platform/Kavrin/Tests/KavrinTestAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <gtest/gtest.h>

#include <string>

using namespace kavrin;

KAVRIN_DECLARE_CLASS(FrameTests_Chain);
KAVRIN_DECLARE_CLASS(FrameTests_Step);
KAVRIN_DECLARE_CLASS(FrameTests_FailingStep);

namespace
{
struct Step
{
    Object header;
};

struct FailingStep
{
    Step base;
};

void Chain_Inner(int32_t value)
{
    KAVRIN_FRAME(Chain_Inner);
    if (value > 0)
        kavrin_raise_invalid_operation("inner failed");
}

void Chain_Middle(int32_t value)
{
    KAVRIN_FRAME(Chain_Middle);
    Chain_Inner(value);     // a direct C++ call between script methods
}

void Chain_Outer(int32_t value)
{
    KAVRIN_FRAME(Chain_Outer);
    Chain_Middle(value);
}

void Step_Run(Step*)
{
}

void FailingStep_Run(FailingStep*)
{
    KAVRIN_FRAME(FailingStep_Run);
    kavrin_raise_invalid_operation("step failed");
}

// Calls the step's override through a typed virtual call.
void Chain_RunStep(Step* step)
{
    KAVRIN_FRAME(Chain_RunStep);
    CallVirtual<void>(kavrin_class_get_method_from_name(FrameTests_Step, "Run", 0), step);
}
}

KAVRIN_BEGIN_CLASS(FrameTests_Chain, Object, "KavrinFrameTests.dll", "public static class FrameTests.Chain")
    KAVRIN_METHOD(Chain_Outer, "public static Outer(value)")
    KAVRIN_METHOD(Chain_Middle, "private static Middle(value)")
    KAVRIN_METHOD(Chain_Inner, "private static Inner(value)")
    KAVRIN_METHOD(Chain_RunStep, "public static RunStep(step)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(FrameTests_Step, Step, "KavrinFrameTests.dll", "public class FrameTests.Step")
    KAVRIN_METHOD(Step_Run, "public virtual Run()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(FrameTests_FailingStep, FailingStep, "KavrinFrameTests.dll", "public class FrameTests.FailingStep : FrameTests.Step")
    KAVRIN_METHOD(FailingStep_Run, "public override Run()")
KAVRIN_END_CLASS()

namespace
{
std::string StackOf(Object* exception)
{
    return exception ? Tests::Utf8(kavrin_exception_get_stack_trace(exception)) : "(no exception)";
}

TEST(KavrinShadowStack, AnExceptionListsEveryScriptFrameInnermostFirst)
{
    Tests::InitRuntime();
    int32_t value = 1;
    void* args[] = {&value};
    Object* exception = nullptr;
    kavrin_runtime_invoke(kavrin_class_get_method_from_name(FrameTests_Chain, "Outer", 1), nullptr, args, &exception);
    EXPECT_EQ("FrameTests.Chain:Inner(System.Int32)\nFrameTests.Chain:Middle(System.Int32)\n"
              "FrameTests.Chain:Outer(System.Int32)\n",
              StackOf(exception))
        << "the invoked method and its own frame mark are one frame";

    // Typed virtual calls enter the override's frame.
    Object* step = kavrin_object_new(FrameTests_FailingStep);
    void* stepArgs[] = {step};
    exception = nullptr;
    kavrin_runtime_invoke(kavrin_class_get_method_from_name(FrameTests_Chain, "RunStep", 1), nullptr, stepArgs, &exception);
    EXPECT_EQ("FrameTests.FailingStep:Run()\nFrameTests.Chain:RunStep(FrameTests.Step)\n", StackOf(exception));

    // Unwinding popped every frame.
    char* text = kavrin_stack_trace_text();
    EXPECT_STREQ("", text);
    kavrin_free(text);
}
}

namespace
{
void Late_Fail()
{
    KAVRIN_FRAME(Late_Fail);
    kavrin_raise_invalid_operation("late failed");
}

void Late_Outer()
{
    KAVRIN_FRAME(Late_Outer);
    Late_Fail();
}

void DescribeLateFrames(ClassBuilder& kavrin_builder)
{
    kavrin_builder.Declare("KavrinFrameTests.dll", "public static class FrameTests.Late", sizeof(Object), alignof(Object),
                           true, &kTypeKey<Object>);
    KAVRIN_METHOD(Late_Outer, "public static Outer()")
    KAVRIN_METHOD(Late_Fail, "public static First()")
    // A second method over the same function: its frames still read as the first.
    KAVRIN_METHOD(Late_Fail, "public static Again()")
}

TEST(KavrinShadowStack, FramesOfClassesBuiltLaterResolveBesideTheEarlierOnes)
{
    Tests::InitRuntime();
    ClassRef* ref = new ClassRef();     // registrars stay reachable for the process
    new ClassRegistrar(&DescribeLateFrames, ref);
    ASSERT_EQ(kavrin_metadata_update(), 0);
    ASSERT_NE(ref->get(), nullptr);

    Object* exception = nullptr;
    kavrin_runtime_invoke(kavrin_class_get_method_from_name(*ref, "Outer", 0), nullptr, nullptr, &exception);
    EXPECT_EQ("FrameTests.Late:First()\nFrameTests.Late:Outer()\n", StackOf(exception));

    // The classes of the start-up build are still found once the later ones joined them.
    int32_t value = 1;
    void* args[] = {&value};
    exception = nullptr;
    kavrin_runtime_invoke(kavrin_class_get_method_from_name(FrameTests_Chain, "Outer", 1), nullptr, args, &exception);
    EXPECT_EQ("FrameTests.Chain:Inner(System.Int32)\nFrameTests.Chain:Middle(System.Int32)\n"
              "FrameTests.Chain:Outer(System.Int32)\n",
              StackOf(exception));
}
}

namespace
{
// Interface methods called from script code with the caller's C++ types reach the implementation.
TEST(KavrinTypedCalls, InterfaceAndVirtualCallsReachTheImplementation)
{
    Tests::InitRuntime();
    auto* square = reinterpret_cast<Tests::Square*>(kavrin_object_new(Tests_Square));
    square->side = 3.0f;
    Method* resize = kavrin_class_get_method_from_name(Tests_IResizable, "Resize", 1);
    ASSERT_NE(nullptr, resize);
    CallVirtual<void>(resize, &square->base, 2.0f);
    EXPECT_EQ(6.0f, square->side);
    // A call whose argument count does not fit the method raises instead of reading past its arguments.
    EXPECT_THROW(CallVirtual<void>(resize, &square->base), ManagedException);
    // An object that does not implement the interface raises MissingMethodException.
    Object* step = kavrin_object_new(FrameTests_Step);
    EXPECT_THROW(CallVirtual<void>(resize, step, 2.0f), ManagedException);
}
}

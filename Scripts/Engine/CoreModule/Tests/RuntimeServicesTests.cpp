// Script-side services over stand-in natives: the main-thread work queue, tracked references, the
// real-time wait, the binding metadata attributes, the checks MonoBehaviour makes before its
// natives (repeat rates, coroutine refusals), the coroutine step's address check, the attribute
// readers and the completion callback of an asynchronous operation.

#include "Scripts/Engine/CoreModule/AsyncOperation.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace ServiceTests
{
using namespace scripttest;

std::vector<std::string> g_Ran;
// The fixture does not reset the clock, so a test that depends on the time sets it before
// constructing a wait.
float g_Clock = 0.0f;
std::vector<float> g_Rates;
bool g_IsMonoBehaviour = true;
int g_Completed = 0;
// Set by the work queue test before it posts anything; PostMore also reads it, from a second
// thread.
kavrin::Object* g_Context = nullptr;

kavrin::Method* Post() { return M("ZolvaSynchronizationContext", "Post", {"callback", "state"}); }
// Declared ahead because PostMore needs it, while its body needs the delegate class that is
// registered further down, after the callbacks.
kavrin::Object* Work(const char* name);

// The state is cast without a check, so work posted with this callback must carry a string.
void RecordWork(kavrin::Object* state) { g_Ran.push_back(scripttest::Utf8(reinterpret_cast<kavrin::String*>(state))); }
void PostMore(kavrin::Object*)
{
    g_Ran.push_back("posting");
    // Posting from another thread while a callback runs: the queue's lock is free.
    std::thread other([] {
        // A thread the runtime does not know must be attached before it allocates strings or
        // invokes script members.
        kavrin_thread_attach(kavrin_get_root_domain());
        Invoke<void>(Post(), g_Context, Work("RecordWork"), reinterpret_cast<kavrin::Object*>(kavrin_string_new("late")));
    });
    // Joining here keeps the post inside the running callback. If the queue held its lock during
    // callbacks, the other thread would wait for the lock and this one for the thread, and the
    // test would hang.
    other.join();
}
void FailWork(kavrin::Object*)
{
    g_Ran.push_back("fails");
    // The exception passes through ExecuteTasks and reaches the test as a Raised value. The entry
    // is recorded first, so the log shows the callback did start.
    kavrin_raise_invalid_operation("work failed");
}
void Completed(kavrin::Object*) { ++g_Completed; }

float Clock() { return g_Clock; }
// Both Invoke and InvokeRepeating end here; the repeat rate tells them apart, 0 being a call that
// does not repeat.
void InvokeDelayedNative(kavrin::Object*, kavrin::String*, float, float repeatRate) { g_Rates.push_back(repeatRate); }
bool IsMonoBehaviourNative(kavrin::Object*) { return g_IsMonoBehaviour; }
// The log entry shows that the script's own checks let the routine through. No coroutine is made,
// and the enumerator is never stepped.
kavrin::Object* StartByEnumerator(kavrin::Object*, kavrin::Object*)
{
    g_Ran.push_back("started");
    return nullptr;
}

// Each struct begins with its base, so a pointer to the derived object can also be used as one to
// the base.
struct Callback { kavrin::corlib::Delegate base; };
struct Ordered { ZolvaEngine::MonoBehaviour base; };
// Its registration below carries no execution-order attribute, so whatever a reader finds on it
// comes from Ordered.
struct OrderedChild { Ordered base; };
}

// One object parameter and no result: the work methods all share this shape, so one delegate type
// serves them.
KAVRIN_DELEGATE(ServiceTests_Callback, ServiceTests::Callback, "ScriptLayerTests.dll", "public sealed class ServiceTests.Callback",
                void(kavrin::Object*))

KAVRIN_BEGIN_CLASS(ServiceTests_Work, kavrin::Object, "ScriptLayerTests.dll", "public static class ServiceTests.Work")
    KAVRIN_METHOD(ServiceTests::RecordWork, "public static RecordWork(state)")
    KAVRIN_METHOD(ServiceTests::PostMore, "public static PostMore(state)")
    KAVRIN_METHOD(ServiceTests::FailWork, "public static FailWork(state)")
    KAVRIN_METHOD(ServiceTests::Completed, "public static Completed(operation)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ServiceTests_Ordered, ServiceTests::Ordered, "ScriptLayerTests.dll",
                   "[ZolvaEngine.DefaultExecutionOrder(-7)] public class ServiceTests.Ordered : ZolvaEngine.MonoBehaviour")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ServiceTests_OrderedChild, ServiceTests::OrderedChild, "ScriptLayerTests.dll",
                   "public class ServiceTests.OrderedChild : ServiceTests.Ordered")
KAVRIN_END_CLASS()

namespace ServiceTests
{
// The name must be one of the methods registered on ServiceTests.Work. The target is null because
// they are static, and the 1 selects the method by its parameter count.
kavrin::Object* Work(const char* name)
{
    kavrin::Class* work = kavrin_class_from_name(kavrin_image_loaded("ScriptLayerTests.dll"), "ServiceTests", "Work");
    return kavrin_delegate_new(ServiceTests_Callback, nullptr, kavrin_class_get_method_from_name(work, name, 1));
}

kavrin::Object* Text(const char* text) { return reinterpret_cast<kavrin::Object*>(kavrin_string_new(text)); }

class ScriptServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Natives are registered once for the process, since a binding site keeps the first native
        // it resolves. Tests therefore vary the answers through the globals rather than by
        // registering other functions.
        static const bool registered = [] {
            kavrin::AddInternalCall("ZolvaEngine.Time::get_realtimeSinceStartup", &Clock);
            kavrin::AddInternalCall("ZolvaEngine.MonoBehaviour::InvokeDelayed", &InvokeDelayedNative);
            kavrin::AddInternalCall("ZolvaEngine.MonoBehaviour::IsObjectMonoBehaviour", &IsMonoBehaviourNative);
            kavrin::AddInternalCall("ZolvaEngine.MonoBehaviour::StartCoroutineManaged2", &StartByEnumerator);
            return true;
        }();
        (void)registered;
        g_Ran.clear();
        g_Rates.clear();
        g_IsMonoBehaviour = true;
    }
};

TEST_F(ScriptServicesTest, WorkRunsOutsideTheQueueLockOnceEach)
{
    Invoke<void>(M("ZolvaSynchronizationContext", "InitializeSynchronizationContext", {}), nullptr);
    g_Context = Invoke<kavrin::Object*>(M("ZolvaSynchronizationContext", "get_Current", {}), nullptr);
    ASSERT_NE(nullptr, g_Context);
    // A second initialization must keep the existing context, or work already queued on it would
    // be lost.
    Invoke<void>(M("ZolvaSynchronizationContext", "InitializeSynchronizationContext", {}), nullptr);
    EXPECT_EQ(g_Context, Invoke<kavrin::Object*>(M("ZolvaSynchronizationContext", "get_Current", {}), nullptr)) << "created once";

    auto execute = M("ZolvaSynchronizationContext", "ExecuteTasks", {});
    Invoke<void>(Post(), g_Context, Work("RecordWork"), Text("first"));
    Invoke<void>(Post(), g_Context, Work("PostMore"), Text(""));
    Invoke<void>(execute, nullptr);
    // Work posted while the queue ran waits for the next pass; nothing runs twice.
    EXPECT_EQ((std::vector<std::string>{"first", "posting"}), g_Ran);
    Invoke<void>(execute, nullptr);
    EXPECT_EQ((std::vector<std::string>{"first", "posting", "late"}), g_Ran);
    // The third pass finds an empty queue, so the log stays at three entries.
    Invoke<void>(execute, nullptr);
    EXPECT_EQ(3u, g_Ran.size());

    // A failing request propagates; the requests after it stay queued, in order.
    g_Ran.clear();
    Invoke<void>(Post(), g_Context, Work("FailWork"), Text(""));
    Invoke<void>(Post(), g_Context, Work("RecordWork"), Text("after"));
    EXPECT_EQ("System.InvalidOperationException", RaisedBy([&] { Invoke<void>(execute, nullptr); }).type);
    EXPECT_EQ(std::vector<std::string>{"fails"}, g_Ran);
    // This pass succeeds only if the failing request left the queue before it ran; otherwise it
    // would raise again here and "after" would never be reached.
    Invoke<void>(execute, nullptr);
    EXPECT_EQ((std::vector<std::string>{"fails", "after"}), g_Ran);
    EXPECT_EQ("System.ArgumentNullException",
              RaisedBy([&] { Invoke<void>(Post(), g_Context, static_cast<kavrin::Object*>(nullptr), Text("")); }).type);
}

TEST_F(ScriptServicesTest, TrackedReferencesCompareByNativePointer)
{
    // Mirrors the script object, a header followed by the pointer, so the test can set the pointer
    // without a constructor.
    struct Tracked
    {
        kavrin::Object header;
        intptr_t nativePtr;
    };
    auto make = [](intptr_t pointer) {
        auto* tracked = reinterpret_cast<Tracked*>(kavrin_object_new(CoreClass("TrackedReference")));
        tracked->nativePtr = pointer;
        return &tracked->header;
    };
    auto equal = M("TrackedReference", "op_Equality", {"x", "y"});
    kavrin::Object* none = nullptr;
    kavrin::Object* a = make(0x1000);
    kavrin::Object* b = make(0x1000);
    kavrin::Object* zero = make(0);
    // a and b are separate objects that share the pointer 0x1000, so identity plays no part.
    EXPECT_TRUE(Invoke<bool>(equal, nullptr, a, b));
    EXPECT_FALSE(Invoke<bool>(equal, nullptr, a, make(0x2000)));
    // A wrapper around a zero pointer counts as null, in either argument order, and two plain
    // nulls are equal too.
    EXPECT_TRUE(Invoke<bool>(equal, nullptr, zero, none));
    EXPECT_TRUE(Invoke<bool>(equal, nullptr, none, zero));
    EXPECT_TRUE(Invoke<bool>(equal, nullptr, none, none));
    EXPECT_FALSE(Invoke<bool>(equal, nullptr, a, none));
    // An argument of another type gives false instead of a cast failure.
    EXPECT_FALSE(Invoke<bool>(M("TrackedReference", "Equals", {"o"}), a, Text("x")));
    // Equals follows the operator here: an object with a zero pointer equals null.
    EXPECT_TRUE(Invoke<bool>(M("TrackedReference", "Equals", {"o"}), zero, none));
    // The hash is the pointer's own value; 0x1000 fits in 32 bits, so nothing is cut off.
    EXPECT_EQ(0x1000, Invoke<int32_t>(M("TrackedReference", "GetHashCode", {}), a));
}

TEST_F(ScriptServicesTest, RealTimeWaitFollowsTheRealClock)
{
    g_Clock = 10.0f;
    kavrin::Object* wait = kavrin_object_new(CoreClass("WaitForRealTime"));
    // The constructor reads the clock, so the end time is 10 + 0.5 = 10.5.
    Invoke<void>(M("WaitForRealTime", ".ctor", {"time"}), wait, 0.5f);
    auto keepWaiting = M("WaitForRealTime", "get_keepWaiting", {});
    g_Clock = 10.49f;
    EXPECT_TRUE(Invoke<bool>(keepWaiting, wait));
    // The coroutine scheduler advances it through the custom yield base.
    EXPECT_TRUE(Invoke<bool>(M("CustomYieldInstruction", "MoveNext", {}), wait));
    // Exactly at the end time the wait is over, so the comparison is strict. 10, 0.5 and 10.5 are
    // exact in binary floating point, and no rounding blurs this boundary.
    g_Clock = 10.5f;
    EXPECT_FALSE(Invoke<bool>(keepWaiting, wait));
    EXPECT_FALSE(Invoke<bool>(M("CustomYieldInstruction", "MoveNext", {}), wait));
}

TEST_F(ScriptServicesTest, BindingAttributesCheckTheirTexts)
{
    kavrin::Class* header = CoreClass("ZolvaEngine.Bindings", "BindingHeaderAttribute");
    auto ctor = FindMember(header, ".ctor", {"header"});
    kavrin::Object* attribute = kavrin_object_new(header);
    // The full type name is compared, so although ArgumentNullException derives from
    // ArgumentException, the empty and the null text must each raise their own type.
    EXPECT_EQ("System.ArgumentException", RaisedBy([&] { Invoke<void>(ctor, attribute, kavrin_string_new("")); }).type);
    EXPECT_EQ("System.ArgumentNullException",
              RaisedBy([&] { Invoke<void>(ctor, attribute, static_cast<kavrin::String*>(nullptr)); }).type);
    // A single space is accepted and kept as given: the check is for an empty text, not a blank
    // one.
    Invoke<void>(ctor, attribute, kavrin_string_new(" "));
    EXPECT_EQ(" ", scripttest::Utf8(Invoke<kavrin::String*>(FindMember(header, "get_Header", {}), attribute)));

    // The flags are read straight from the object's memory, so the name reference and the four
    // one-byte flags must keep the script class's order.
    struct MethodAttribute
    {
        kavrin::Object header;
        kavrin::String* name;
        bool isThreadSafe, isFreeFunction, throwsException, hasExplicitThis;
    };
    kavrin::Class* freeFunction = CoreClass("ZolvaEngine.Bindings", "FreeFunctionBindingAttribute");
    auto* free = reinterpret_cast<MethodAttribute*>(kavrin_object_new(freeFunction));
    // The constructor without arguments sets the free-function flag and leaves the name null; the
    // base attribute built below must leave the flag off.
    Invoke<void>(FindMember(freeFunction, ".ctor", {}), free);
    EXPECT_TRUE(free->isFreeFunction);
    EXPECT_EQ(nullptr, free->name);
    kavrin::Class* method = CoreClass("ZolvaEngine.Bindings", "BindingMethodAttribute");
    auto* plain = reinterpret_cast<MethodAttribute*>(kavrin_object_new(method));
    Invoke<void>(FindMember(method, ".ctor", {}), plain);
    EXPECT_FALSE(plain->isFreeFunction);
    // The constructor with a name is run on the existing object, which is enough because the
    // argument check is all that matters here.
    EXPECT_EQ("System.ArgumentException",
              RaisedBy([&] { Invoke<void>(FindMember(method, ".ctor", {"name"}), plain, kavrin_string_new("")); }).type);

    // Another memory mirror; enabled comes after the condition text, and the one-argument
    // constructor must turn it on.
    struct Condition
    {
        kavrin::Object header;
        kavrin::String* condition;
        bool enabled;
    };
    kavrin::Class* conditionClass = CoreClass("ZolvaEngine.Bindings", "BindingConditionAttribute");
    auto* condition = reinterpret_cast<Condition*>(kavrin_object_new(conditionClass));
    Invoke<void>(FindMember(conditionClass, ".ctor", {"condition"}), condition, kavrin_string_new("PLATFORM_IPHONE"));
    EXPECT_TRUE(condition->enabled);
}

TEST_F(ScriptServicesTest, RepeatRatesAndCoroutineRefusalsAreCheckedBeforeTheNative)
{
    kavrin::Object* behaviour = kavrin_object_new(CoreClass("MonoBehaviour"));
    auto repeating = M("MonoBehaviour", "InvokeRepeating", {"methodName", "time", "repeatRate"});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        float rate;
        const char* raised;
    };
    // Zero passes as "no repeat". Otherwise the rate must exceed 0.00001: that value itself is
    // refused and 0.0000101 is accepted. NaN passes because comparing it with the limit is false;
    // a check written as "not greater than the limit" would refuse it.
    for (Row row : {Row{0.0f, ""}, {0.00001f, "ZolvaEngine.ZolvaException"}, {0.0000101f, ""}, {-1.0f, "ZolvaEngine.ZolvaException"},
                    {nan, ""}, {1e-06f, "ZolvaEngine.ZolvaException"}})
    {
        g_Rates.clear();
        EXPECT_EQ(row.raised, RaisedBy([&] { Invoke<void>(repeating, behaviour, kavrin_string_new("Ping"), 1.0f, row.rate); }).type)
            << row.rate;
        // An accepted rate reaches the native exactly once, and a refused one never does.
        EXPECT_EQ(row.raised[0] == '\0' ? 1u : 0u, g_Rates.size()) << "queued only when accepted: " << row.rate;
    }
    g_Rates.clear();
    Invoke<void>(M("MonoBehaviour", "Invoke", {"methodName", "time"}), behaviour, kavrin_string_new("Ping"), 2.0f);
    EXPECT_EQ(std::vector<float>{0.0f}, g_Rates);

    auto start = M("MonoBehaviour", "StartCoroutine", {"routine"});
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { Invoke<kavrin::Object*>(start, behaviour, static_cast<kavrin::Object*>(nullptr)); }).type);
    kavrin::Object* routine = kavrin_object_new(CoreClass("WaitForRealTime"));
    g_IsMonoBehaviour = false;
    EXPECT_EQ("System.ArgumentException", RaisedBy([&] { Invoke<kavrin::Object*>(start, behaviour, routine); }).type);
    // The refusal must come before the native; a late check would already have logged "started".
    EXPECT_TRUE(g_Ran.empty());
    g_IsMonoBehaviour = true;
    Invoke<kavrin::Object*>(start, behaviour, routine);
    EXPECT_EQ(std::vector<std::string>{"started"}, g_Ran);
    // The parameter name methodName picks the overload that starts by name, and an empty name is
    // refused with the same exception type as a null routine.
    EXPECT_EQ("System.NullReferenceException",
              RaisedBy([&] { Invoke<kavrin::Object*>(M("MonoBehaviour", "StartCoroutine", {"methodName"}), behaviour, kavrin_string_new("")); })
                  .type);

    // The coroutine step writes its result only through a real address.
    auto moveNext = M("SetupCoroutine", "InvokeMoveNext", {"enumerator", "returnValueAddress"});
    g_Clock = 0.0f;
    // Constructed at time 0 with a wait of 1, the routine is still waiting when stepped, so the
    // step must write 1.
    Invoke<void>(M("WaitForRealTime", ".ctor", {"time"}), routine, 1.0f);
    EXPECT_EQ("System.ArgumentException", RaisedBy([&] { Invoke<void>(moveNext, nullptr, routine, intptr_t{0}); }).type);
    // 7 is neither false nor true, so a step that writes nothing is noticed.
    uint8_t moved = 7;
    Invoke<void>(moveNext, nullptr, routine, reinterpret_cast<intptr_t>(&moved));
    EXPECT_EQ(1, moved);
}

TEST_F(ScriptServicesTest, AttributeReadersAndTheCompletionCallback)
{
    kavrin::Class* ordered = kavrin_class_from_name(kavrin_image_loaded("ScriptLayerTests.dll"), "ServiceTests", "Ordered");
    kavrin::Class* child = kavrin_class_from_name(kavrin_image_loaded("ScriptLayerTests.dll"), "ServiceTests", "OrderedChild");
    auto order = M("AttributeHelperEngine", "GetDefaultExecutionOrderFor", {"klass"});
    EXPECT_EQ(-7, Invoke<int32_t>(order, nullptr, kavrin_type_get_object(kavrin_class_get_type(ordered))));
    // A class without the attribute gets the neutral order 0.
    EXPECT_EQ(0, Invoke<int32_t>(order, nullptr, kavrin_type_get_object(kavrin_class_get_type(CoreClass("MonoBehaviour")))));
    // Inherited attributes count for the typed reader.
    kavrin::Object* found = ZolvaEngine::AttributeHelperEngine_FirstAttributeOfType(
        reinterpret_cast<ZolvaEngine::TypeObject*>(kavrin_type_get_object(kavrin_class_get_type(child))), CoreClass("DefaultExecutionOrder"));
    // A null here would become the self of the getter below, so the test stops instead of going
    // on.
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(-7, Invoke<int32_t>(M("DefaultExecutionOrder", "get_order", {}), found));

    auto* operation = reinterpret_cast<ZolvaEngine::AsyncOperation*>(kavrin_object_new(CoreClass("AsyncOperation")));
    // The delegate is stored straight into the field, bypassing the script's event accessors.
    operation->completed = reinterpret_cast<kavrin::corlib::Delegate*>(Work("Completed"));
    // The fixture does not reset this counter, so the test does.
    g_Completed = 0;
    auto invokeCompletion = M("AsyncOperation", "InvokeCompletionEvent", {});
    Invoke<void>(invokeCompletion, operation);
    // The second call must find no callback: the first one drops it, which keeps the count at 1.
    Invoke<void>(invokeCompletion, operation);
    EXPECT_EQ(1, g_Completed);
}

TEST_F(ScriptServicesTest, DelegatesFromReflectedMethodsAndBack)
{
    kavrin::Class* work = kavrin_class_from_name(kavrin_image_loaded("ScriptLayerTests.dll"), "ServiceTests", "Work");
    kavrin::Method* record = kavrin_class_get_method_from_name(work, "RecordWork", 1);
    kavrin::Object* callbackType = kavrin_type_get_object(kavrin_class_get_type(ServiceTests_Callback));
    auto create = M("DelegateUtility", "CreateDelegate", {"type", "method"});
    // The method handle travels as an integer value, the form in which GetMethodInfo returns it
    // below.
    kavrin::Object* made = Invoke<kavrin::Object*>(create, nullptr, callbackType, reinterpret_cast<intptr_t>(record));
    ASSERT_NE(nullptr, made);
    // Calling the delegate directly shows that it is bound to RecordWork, which logs its text
    // argument.
    kavrin::InvokeDelegate<void>(reinterpret_cast<kavrin::corlib::Delegate*>(made), Text("through"));
    EXPECT_EQ(std::vector<std::string>{"through"}, g_Ran);
    EXPECT_EQ(reinterpret_cast<intptr_t>(record), Invoke<intptr_t>(M("DelegateUtility", "GetMethodInfo", {"self"}), nullptr, made));
    EXPECT_EQ("System.NullReferenceException",
              RaisedBy([&] { Invoke<intptr_t>(M("DelegateUtility", "GetMethodInfo", {"self"}), nullptr, static_cast<kavrin::Object*>(nullptr)); })
                  .type);
    // A method of another shape does not fit the delegate type.
    kavrin::Method* clock = kavrin_class_get_method_from_name(CoreClass("Time"), "get_realtimeSinceStartup", 0);
    EXPECT_EQ("System.ArgumentException",
              RaisedBy([&] { Invoke<kavrin::Object*>(create, nullptr, callbackType, reinterpret_cast<intptr_t>(clock)); }).type);
}
}

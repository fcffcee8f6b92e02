// Events end to end over a recording listener class: listener calls (liveness, argument checks,
// bound arguments, matching), the call list's order and rebuilds, stored listeners in every mode,
// type-name tidying, and invoke order while listeners are added or removed mid-pass.

#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <functional>
#include <string>
#include <vector>

using namespace ZolvaEngine::Events;
using ZolvaEngine::Object;

namespace EventTests
{
// Transcript of the run: listeners append one line per call, so comparing the whole vector checks
// which listeners ran, with what value and in what order. Tests with several phases clear it
// between them.
std::vector<std::string> g_Calls;

// The engine object must stay the first member. The tests cast freely between Recorder*, Object*
// and the managed header, which works only while all three share one address.
struct Recorder
{
    Object base;
    int32_t id;
};
// Adds no fields. With the Recorder first, NewRecorder can allocate this class and still fill in
// id and the native pointer through a Recorder*.
struct DerivedRecorder
{
    Recorder base;
};

std::string Tag(Recorder* self) { return "R" + std::to_string(self->id); }

// Hooks a test sets to act from inside a listener.
std::function<void()> g_During;

// The line is recorded before the hook runs, so whatever a nested invoke records comes after this
// listener's own entry.
void Recorder_Ping(Recorder* self)
{
    g_Calls.push_back(Tag(self) + ".Ping");
    if (g_During)
    {
        // One-shot: the hook is copied out and cleared before it runs. A hook that invokes the
        // event again re-enters this listener, and with g_During still set it would call itself
        // without end. The local copy also keeps the function alive while the global is
        // overwritten.
        auto during = g_During;
        g_During = nullptr;
        during();
    }
}
void Recorder_Pong(Recorder* self) { g_Calls.push_back(Tag(self) + ".Pong"); }
// Records first and raises second, so a test can tell a listener that ran and failed from one that
// was never reached.
void Recorder_Fail(Recorder* self)
{
    g_Calls.push_back(Tag(self) + ".Fail");
    kavrin_raise_invalid_operation("listener failed");
}
void Recorder_TakeInt(Recorder* self, int32_t v)
{
    g_Calls.push_back(Tag(self) + ".Int " + std::to_string(v));
    if (g_During)
    {
        // Same one-shot handling as in Ping, so that events carrying an int can also be changed or
        // invoked again from inside a listener.
        auto during = g_During;
        g_During = nullptr;
        during();
    }
}
// Records the class name of the argument, not its content: a string argument gives "Anything
// String" whatever its text.
void Recorder_TakeAnything(Recorder* self, kavrin::Object* v)
{
    g_Calls.push_back(Tag(self) + ".Anything " + (v == nullptr ? std::string("null") : kavrin_class_get_name(kavrin_object_get_class(v))));
}
// std::to_string prints six decimals, so 1.5 is recorded as "1.500000". The colour and vector
// listeners use Text instead and get the short form.
void Recorder_TakeFloat(Recorder* self, float v) { g_Calls.push_back(Tag(self) + ".Float " + std::to_string(v)); }
void Recorder_TakeBool(Recorder* self, bool v) { g_Calls.push_back(Tag(self) + ".Bool " + (v ? "true" : "false")); }
void Recorder_TakeString(Recorder* self, kavrin::String* v) { g_Calls.push_back(Tag(self) + ".String " + scripttest::Utf8(v)); }
void Recorder_TakeObject(Recorder* self, Object* v)
{
    // The cast is valid only for objects that really are Recorders. A test that passes some other
    // engine object here would read an id that does not exist.
    g_Calls.push_back(Tag(self) + ".Object " + (v ? std::to_string(reinterpret_cast<Recorder*>(v)->id) : "null"));
}
void Recorder_TakeRecorder(Recorder* self, Recorder* v)
{
    g_Calls.push_back(Tag(self) + ".Recorder " + (v ? std::to_string(v->id) : "null"));
}
void Recorder_TakeFlag(Recorder* self, NullableBool v)
{
    // hasValue is tested first, so a flag with hasValue false records "empty" even when its value
    // member is true.
    g_Calls.push_back(Tag(self) + ".Flag " + (!v.hasValue ? "empty" : v.value ? "true" : "false"));
}
std::string Text(float v)
{
    char buffer[32];
    // %g drops trailing zeros, so 0.25 becomes "0.25" and 1.0 becomes "1". It keeps six
    // significant digits, so the longest result fits the buffer with room to spare.
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}
void Recorder_TakeColor(Recorder* self, ZolvaEngine::Color v)
{
    g_Calls.push_back(Tag(self) + ".Color " + Text(v.r) + " " + Text(v.g) + " " + Text(v.b) + " " + Text(v.a));
}
void Recorder_TakeVector2(Recorder* self, ZolvaEngine::Vector2 v) { g_Calls.push_back(Tag(self) + ".Vector2 " + Text(v.x) + " " + Text(v.y)); }
// Its int result is the point: this is the method that a listener delegate must refuse to bind.
int32_t Recorder_Answer(Recorder*) { return 1; }
void Derived_Hidden(DerivedRecorder* self) { g_Calls.push_back(Tag(&self->base) + ".Hidden"); }
void Static_Ping() { g_Calls.push_back("static"); }
}

// The overloads named Take differ only in parameter type, so a lookup by name has to supply a
// parameter class as well. TakeRecorder and TakeAnything have names of their own, which leaves no
// Take overload that accepts a plain System.Object. Pong is private and StaticPing static because
// the lookup tests depend on those flags.
KAVRIN_BEGIN_CLASS(EventTests_Recorder, EventTests::Recorder, "ScriptLayerTests.dll", "public class EventTests.Recorder : ZolvaEngine.Object")
    KAVRIN_FIELD(id, "public")
    KAVRIN_METHOD(EventTests::Recorder_Ping, "public Ping()")
    KAVRIN_METHOD(EventTests::Recorder_Pong, "private Pong()")
    KAVRIN_METHOD(EventTests::Recorder_Fail, "public Fail()")
    KAVRIN_METHOD(EventTests::Recorder_TakeInt, "public Take(value)")
    KAVRIN_METHOD(EventTests::Recorder_TakeFloat, "public Take(value)")
    KAVRIN_METHOD(EventTests::Recorder_TakeBool, "public Take(value)")
    KAVRIN_METHOD(EventTests::Recorder_TakeString, "public Take(value)")
    KAVRIN_METHOD(EventTests::Recorder_TakeObject, "public Take(value)")
    KAVRIN_METHOD(EventTests::Recorder_TakeFlag, "public Take(value)")
    KAVRIN_METHOD(EventTests::Recorder_TakeColor, "public Take(value)")
    KAVRIN_METHOD(EventTests::Recorder_TakeVector2, "public Take(value)")
    KAVRIN_METHOD(EventTests::Recorder_TakeRecorder, "public TakeRecorder(value)")
    KAVRIN_METHOD(EventTests::Recorder_TakeAnything, "public TakeAnything(value)")
    KAVRIN_METHOD(EventTests::Recorder_Answer, "public Answer()")
    KAVRIN_METHOD(EventTests::Static_Ping, "public static StaticPing()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(EventTests_DerivedRecorder, EventTests::DerivedRecorder, "ScriptLayerTests.dll",
                   "public class EventTests.DerivedRecorder : EventTests.Recorder")
    KAVRIN_METHOD(EventTests::Derived_Hidden, "private Hidden()")
KAVRIN_END_CLASS()

KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ZolvaEvent_Single);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ZolvaEvent_Int32);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_EventCallback_Int32);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ListenerCall_Single);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ZolvaEvent_NullableBoolean);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ZolvaEvent_Color);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ZolvaEvent_Vector2);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ZolvaEvent_String);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ZolvaEvent_Object);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ListenerCall_Int32);

namespace EventTests
{
using namespace scripttest;

// A managed exception raised by fn: its class and message, or empty when nothing was raised.
Raised Catch(const std::function<void()>& fn)
{
    // Only managed exceptions are turned into a result; any other C++ exception passes through and
    // fails the test. This suits direct calls to the C++ functions. Calls made through the Invoke
    // helper surface as Raised, and the tests check those with EXPECT_THROW.
    try
    {
        fn();
    }
    catch (const kavrin::ManagedException& e)
    {
        return Raised{kavrin_class_get_full_name(kavrin_object_get_class(e.exception())), Utf8(kavrin_exception_get_message(e.exception()))};
    }
    return Raised{};
}

// klass must be Recorder or a class that begins with one, since the fields are written through a
// Recorder*. Tests "destroy" the object later by setting m_CachedPtr to 0; any non-zero value
// counts as live. Id 1 gets 0x1010 and id 9 gets 0x1090.
Recorder* NewRecorder(int32_t id, kavrin::Class* klass = EventTests_Recorder)
{
    auto* r = reinterpret_cast<Recorder*>(kavrin_object_new(klass));
    r->id = id;
    r->base.m_CachedPtr = 0x1000 + id * 16;  // a live native object
    return r;
}

// Matches name, parameter count and the exact parameter class; without param only methods taking
// no arguments qualify. This is stricter than the event's own lookup, which also accepts a
// parameter of a base class, and unlike that lookup it does find static methods. A miss is
// reported as a test failure and gives 0.
intptr_t MethodOf(kavrin::Class* klass, const char* name, kavrin::Class* param = nullptr)
{
    void* iterator = nullptr;
    // The iterator starts as null and carries the position from one call to the next; the loop
    // ends when the runtime returns no further method.
    while (kavrin::Method* m = kavrin_class_get_methods(klass, &iterator))
        if (std::string(kavrin_method_get_name(m)) == name &&
            kavrin_method_get_param_count(m) == (param ? 1 : 0) &&
            (!param || kavrin_class_from_type(kavrin_method_get_param(m, 0)) == param))
            return reinterpret_cast<intptr_t>(m);
    ADD_FAILURE() << "no method " << name;
    return 0;
}

kavrin::String* S(const char* text) { return kavrin_string_new(text); }

// Builds the object array that ListenerCallBase_Invoke takes. Args({}) gives an array of length 0,
// not a null array, and null elements are kept as they are.
kavrin::ArrayOf<kavrin::Object*>* Args(std::initializer_list<kavrin::Object*> items)
{
    auto* array = reinterpret_cast<kavrin::ArrayOf<kavrin::Object*>*>(kavrin_array_new(System_Object, items.size()));
    uint32_t i = 0;
    for (kavrin::Object* item : items)
        (*array)[i++] = item;
    return array;
}

// Adds a stored listener as if it had been read from data. It goes straight into the entry list
// and does not mark the event as changed, so a listener added after the event's first invoke has
// no effect until the test calls MarkStoredDirty or OnAfterDeserialize.
StoredListener* Stored(ZolvaEventBase* event, Recorder* target, const char* method, ListenerMode mode)
{
    auto* listener = reinterpret_cast<StoredListener*>(kavrin_object_new(ZolvaEngine_Events_StoredListener));
    // The constructor is run explicitly because callers write to m_Args straight away, and it is
    // the constructor that creates m_Args and sets the default state of 2.
    kavrin_runtime_invoke(kavrin_class_get_method_from_name(ZolvaEngine_Events_StoredListener, ".ctor", 0), listener, nullptr, nullptr);
    listener->m_TargetObject = target ? &target->base : nullptr;
    listener->m_Method = S(method);
    listener->m_ListenerMode = mode;
    kavrin::list_detail::Add(event->m_StoredListeners->m_Entries, listener);
    return listener;
}

template <class E>
E* NewEvent(kavrin::Class* klass)
{
    auto* event = reinterpret_cast<E*>(kavrin_object_new(klass));
    // Has to run before the event is used: Stored and the tests' add helpers reach through
    // m_StoredListeners and m_CallList without checking them.
    ZolvaEventBase_Init(reinterpret_cast<ZolvaEventBase*>(event));
    return event;
}

// Goes through the registered Invoke method rather than ZolvaEvent1_Invoke, so the method's
// registration and argument passing are exercised along with the event code.
void InvokeFloatEvent(ZolvaEvent1<float>* event, float value)
{
    kavrin::Method* invoke = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent_Single, "Invoke", 1);
    Invoke<void>(invoke, event, value);
}

// Looks up the Invoke that takes no arguments. An exception raised by a listener reaches the test
// as Raised.
void InvokeEvent(ZolvaEvent* event)
{
    Invoke<void>(kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "Invoke", 0), event);
}

class ScriptEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Calls.clear();
        // A hook that never fired in one test would otherwise fire in the first Ping or int
        // listener of the next.
        g_During = nullptr;
        InstallLogSink();
        LogRecords().clear();
    }
};

// Covers two ways into a call. ListenerCall_InvokeNow takes no arguments and only looks at the
// target, while ListenerCallBase_Invoke takes an argument array and checks the element count and
// type before it looks at the target.
TEST_F(ScriptEvents, ListenerCallsSkipDeadTargetsAndCheckTheirArguments)
{
    Recorder* r = NewRecorder(1);
    ListenerCall* ping = ListenerCall_New(&r->base.header, MethodOf(EventTests_Recorder, "Ping"));
    ListenerCall_InvokeNow(ping);
    r->base.m_CachedPtr = 0;  // destroyed: skipped, no error
    ListenerCall_InvokeNow(ping);
    EXPECT_EQ((std::vector<std::string>{"R1.Ping"}), g_Calls);

    // A static method has no target and always runs.
    auto* staticCall = reinterpret_cast<ListenerCall*>(kavrin_object_new(ZolvaEngine_Events_ListenerCall));
    // The delegate is built with a null target. ListenerCall_NewFor accepts that, whereas
    // ListenerCall_New raises when given a null target, as the constructor test shows.
    auto* staticDelegate = reinterpret_cast<EventCallback*>(
        kavrin_delegate_new(ZolvaEngine_Events_EventCallback, nullptr, reinterpret_cast<kavrin::Method*>(MethodOf(EventTests_Recorder, "StaticPing"))));
    staticCall = ListenerCall_NewFor(staticDelegate);
    ListenerCall_InvokeNow(staticCall);
    EXPECT_EQ("static", g_Calls.back());

    Recorder* live = NewRecorder(2);
    auto* floatCall = ListenerCall1_New<float>(&live->base.header, MethodOf(EventTests_Recorder, "Take", System_Single));
    EXPECT_EQ("System.ArgumentException", Catch([&] { ListenerCallBase_Invoke(&floatCall->base, Args({})); }).type);
    float f = 1.5f;
    kavrin::Object* boxed = kavrin_value_box(System_Single, &f);
    EXPECT_EQ("System.ArgumentException", Catch([&] { ListenerCallBase_Invoke(&floatCall->base, Args({boxed, boxed})); }).type);
    // The right number of arguments but the wrong type. The message has to name both the type that
    // was passed, System.String, and the one the call expects, System.Single.
    Raised wrongType = Catch([&] { ListenerCallBase_Invoke(&floatCall->base, Args({&S("x")->header})); });
    EXPECT_EQ("System.ArgumentException", wrongType.type);
    EXPECT_NE(std::string::npos, wrongType.message.find("System.String")) << wrongType.message;
    EXPECT_NE(std::string::npos, wrongType.message.find("System.Single")) << wrongType.message;
    // Checks come before the liveness test: a dead target still raises on a bad argument.
    live->base.m_CachedPtr = 0;
    EXPECT_EQ("System.ArgumentException", Catch([&] { ListenerCallBase_Invoke(&floatCall->base, Args({})); }).type);
    // Liveness is read again at each call, so restoring any non-zero pointer makes the same call
    // object work again.
    live->base.m_CachedPtr = 0x40;
    g_Calls.clear();
    ListenerCallBase_Invoke(&floatCall->base, Args({boxed}));
    EXPECT_EQ((std::vector<std::string>{"R2.Float 1.500000"}), g_Calls);

    // A reference-typed call passes a null element through.
    auto* objectCall = ListenerCall1_New<kavrin::Object*>(&live->base.header, MethodOf(EventTests_Recorder, "Take", System_String));
    g_Calls.clear();
    // The call is instantiated for a plain object reference but bound to the string overload. Null
    // passes the type check, and the listener records it as "<null>".
    ListenerCallBase_Invoke(&objectCall->base, Args({nullptr}));
    EXPECT_EQ((std::vector<std::string>{"R2.String <null>"}), g_Calls);
}

TEST_F(ScriptEvents, OptionalFlagColourAndVectorEventsPassTheirValues)
{
    Recorder* r = NewRecorder(4);
    // T is deduced from the event and selects the delegate class, while param selects the Take
    // overload. The two must describe the same type, for example NullableBool with
    // System_Nullable_Boolean.
    auto listen = [&]<class T>(ZolvaEvent1<T>* event, kavrin::Class* param) {
        auto* callback = reinterpret_cast<EventCallback1<T>*>(kavrin_delegate_new(
            EventCallbackClass<T>(), &r->base.header, reinterpret_cast<kavrin::Method*>(MethodOf(EventTests_Recorder, "Take", param))));
        ZolvaEvent1_AddListener<T>(event, callback);
    };
    auto* flagEvent = NewEvent<ZolvaEvent1<NullableBool>>(ZolvaEngine_Events_ZolvaEvent_NullableBoolean);
    listen(flagEvent, System_Nullable_Boolean);
    ZolvaEvent1_Invoke<NullableBool>(flagEvent, NullableBool{true, false});
    // hasValue is false while value is true: the listener must see an empty flag and not a true
    // one.
    ZolvaEvent1_Invoke<NullableBool>(flagEvent, NullableBool{false, true});
    auto* colorEvent = NewEvent<ZolvaEvent1<ZolvaEngine::Color>>(ZolvaEngine_Events_ZolvaEvent_Color);
    listen(colorEvent, ZolvaEngine_Color);
    ZolvaEvent1_Invoke<ZolvaEngine::Color>(colorEvent, ZolvaEngine::Color{0.25f, 0.5f, 0.75f, 1.0f});
    auto* vectorEvent = NewEvent<ZolvaEvent1<ZolvaEngine::Vector2>>(ZolvaEngine_Events_ZolvaEvent_Vector2);
    listen(vectorEvent, ZolvaEngine_Vector2);
    ZolvaEvent1_Invoke<ZolvaEngine::Vector2>(vectorEvent, ZolvaEngine::Vector2{-3.5f, 8.0f});
    EXPECT_EQ((std::vector<std::string>{"R4.Flag false", "R4.Flag empty", "R4.Color 0.25 0.5 0.75 1", "R4.Vector2 -3.5 8"}), g_Calls);

    // Through an argument array: an optional flag takes null as the empty value and a boxed bool as
    // its value; anything else is refused naming both types.
    auto* flagCall = ListenerCall1_New<NullableBool>(&r->base.header, MethodOf(EventTests_Recorder, "Take", System_Nullable_Boolean));
    bool yes = true;
    int32_t one = 1;
    g_Calls.clear();
    ListenerCallBase_Invoke(&flagCall->base, Args({nullptr}));
    ListenerCallBase_Invoke(&flagCall->base, Args({kavrin_value_box(System_Boolean, &yes)}));
    EXPECT_EQ((std::vector<std::string>{"R4.Flag empty", "R4.Flag true"}), g_Calls);
    Raised wrongFlag = Catch([&] { ListenerCallBase_Invoke(&flagCall->base, Args({kavrin_value_box(System_Int32, &one)})); });
    EXPECT_EQ("System.ArgumentException", wrongFlag.type);
    EXPECT_NE(std::string::npos, wrongFlag.message.find("System.Int32")) << wrongFlag.message;
    // The message names the underlying System.Boolean as the expected type, since a boxed bool is
    // what the array form accepts for an optional flag.
    EXPECT_NE(std::string::npos, wrongFlag.message.find("System.Boolean")) << wrongFlag.message;

    // A value-type listener gets the unboxed value; a null element cannot become one.
    auto* vectorCall = ListenerCall1_New<ZolvaEngine::Vector2>(&r->base.header, MethodOf(EventTests_Recorder, "Take", ZolvaEngine_Vector2));
    ZolvaEngine::Vector2 v{1.0f, 2.0f};
    g_Calls.clear();
    ListenerCallBase_Invoke(&vectorCall->base, Args({kavrin_value_box(ZolvaEngine_Vector2, &v)}));
    EXPECT_EQ((std::vector<std::string>{"R4.Vector2 1 2"}), g_Calls);
    // Null and a wrong type fail differently for a value type: null raises NullReferenceException
    // on unboxing, while the boxed colour below is refused with ArgumentException.
    EXPECT_EQ("System.NullReferenceException", Catch([&] { ListenerCallBase_Invoke(&vectorCall->base, Args({nullptr})); }).type);
    ZolvaEngine::Color c{1, 0, 0, 1};
    EXPECT_EQ("System.ArgumentException",
              Catch([&] { ListenerCallBase_Invoke(&vectorCall->base, Args({kavrin_value_box(ZolvaEngine_Color, &c)})); }).type);
}

TEST_F(ScriptEvents, ConstructorsValidateAndRefuseMethodsThatDoNotFit)
{
    Recorder* r = NewRecorder(1);
    // A missing target and a missing method are each refused, alone or together, and with the same
    // exception type.
    EXPECT_EQ("System.ArgumentNullException", Catch([&] { ListenerCall_New(nullptr, 0); }).type);
    EXPECT_EQ("System.ArgumentNullException", Catch([&] { ListenerCall_New(nullptr, MethodOf(EventTests_Recorder, "Ping")); }).type);
    EXPECT_EQ("System.ArgumentNullException", Catch([&] { ListenerCall_New(&r->base.header, 0); }).type);
    // A method returning a value cannot be bound to a listener delegate.
    EXPECT_EQ("System.ArgumentException", Catch([&] { ListenerCall_New(&r->base.header, MethodOf(EventTests_Recorder, "Answer")); }).type);
}

TEST_F(ScriptEvents, BoundArgumentsAlwaysPassTheirStoredValue)
{
    Recorder* r = NewRecorder(3);
    // The call is bound to 7. The typed invoke passes 3 and the array form passes nothing, yet the
    // listener receives 7 both times. The empty array does not raise here, although it does for an
    // ordinary one-argument call.
    auto* bound = BoundArgumentCall_New<int32_t>(&r->base.header, MethodOf(EventTests_Recorder, "Take", System_Int32), 7);
    ListenerCall1_InvokeValue<int32_t>(&bound->base, 3);
    ListenerCallBase_Invoke(&bound->base.base, Args({}));
    EXPECT_EQ((std::vector<std::string>{"R3.Int 7", "R3.Int 7"}), g_Calls);
}

// Runtime and stored calls are kept in separate lists and merged into one executing list by
// PrepareCalls. The test follows that list through additions, removals and rebuilds.
TEST_F(ScriptEvents, CallListOrderRemovalAndRebuild)
{
    Recorder* a = NewRecorder(1);
    Recorder* b = NewRecorder(2);
    intptr_t ping = MethodOf(EventTests_Recorder, "Ping");
    ListenerCallList* list = ListenerCallList_New();
    auto* callA = &ListenerCall_New(&a->base.header, ping)->base;
    auto* callS = &ListenerCall_New(&b->base.header, MethodOf(EventTests_Recorder, "Pong"))->base;
    auto* callB = &ListenerCall_New(&b->base.header, ping)->base;
    ListenerCallList_AddRuntime(list, callA);
    ListenerCallList_AddStored(list, callS);
    ListenerCallList_AddRuntime(list, callB);
    // A second entry for the same call object is kept, not merged. Added in the order A, S, B, A
    // with S stored, the executing list becomes S, A, B, A.
    ListenerCallList_AddRuntime(list, callA);
    CallList* executing = ListenerCallList_PrepareCalls(list);
    ASSERT_EQ(4, executing->_size);
    EXPECT_EQ(callS, kavrin::list_detail::Items(executing)[0]) << "stored calls run first";
    EXPECT_EQ(callA, kavrin::list_detail::Items(executing)[1]);
    EXPECT_EQ(callB, kavrin::list_detail::Items(executing)[2]);
    EXPECT_EQ(executing, ListenerCallList_PrepareCalls(list)) << "the same list object";
    EXPECT_FALSE(list->m_NeedsRebuild);

    // Removing matches every occurrence; a removal that matches nothing still marks a rebuild.
    ListenerCallList_RemoveRuntime(list, &a->base.header, ping);
    EXPECT_TRUE(list->m_NeedsRebuild);
    EXPECT_EQ(1, list->m_RuntimeCalls->_size);
    EXPECT_EQ(4, executing->_size) << "the executing list changes only at the next prepare";
    // Preparing clears the rebuild flag, so the flag checked after the next removal can only have
    // been set by that removal.
    ListenerCallList_PrepareCalls(list);
    // Target B with Pong matches only the stored call, which RemoveRuntime does not search. The
    // one stored call and the one runtime call give the two entries expected after the next
    // prepare.
    ListenerCallList_RemoveRuntime(list, &b->base.header, MethodOf(EventTests_Recorder, "Pong"));
    EXPECT_TRUE(list->m_NeedsRebuild);
    EXPECT_EQ(1, list->m_StoredCalls->_size) << "stored calls are never removed this way";
    EXPECT_EQ(1, list->m_RuntimeCalls->_size);
    ASSERT_EQ(2, ListenerCallList_PrepareCalls(list)->_size);
    EXPECT_EQ(executing, ListenerCallList_PrepareCalls(list));
}

TEST_F(ScriptEvents, StoredListenersRunFirstInEveryModeOnAFloatEvent)
{
    auto* event = NewEvent<ZolvaEvent1<float>>(ZolvaEngine_Events_ZolvaEvent_Single);
    Recorder* r = NewRecorder(1);
    Recorder* arg = NewRecorder(9);
    // The mode, not the event's own type, decides which overload is looked up: on this float
    // event, IntArg finds the Take that accepts an int and EventArgs finds the one that accepts a
    // float.
    Stored(&event->base, r, "Take", ListenerMode::IntArg)->m_Args->m_IntValue = 5;
    Stored(&event->base, r, "Take", ListenerMode::EventArgs);
    Stored(&event->base, r, "Ping", ListenerMode::NoArgs);
    Stored(&event->base, r, "Take", ListenerMode::StringArg)->m_Args->m_StringValue = S("hi");
    Stored(&event->base, r, "Take", ListenerMode::BoolArg)->m_Args->m_BoolValue = true;
    Stored(&event->base, r, "Take", ListenerMode::ObjectArg)->m_Args->m_ObjectValue = &arg->base;
    // Typed object argument that does not fit: the call is made with null.
    StoredListener* typed = Stored(&event->base, r, "TakeRecorder", ListenerMode::ObjectArg);
    // The declared type narrows the lookup to a method that accepts a Recorder. In the first pass
    // the stored object is a Recorder and fits, so the listener receives number 9.
    typed->m_Args->m_ObjectTypeName = S("EventTests.Recorder, ScriptLayerTests");
    typed->m_Args->m_ObjectValue = &arg->base;
    Stored(&event->base, r, "Ping", ListenerMode::NoArgs)->m_State = 0;                        // off
    Stored(&event->base, r, "Ping", ListenerMode::NoArgs)->m_State = 1;                        // on, like 2
    Stored(&event->base, r, "Missing", ListenerMode::NoArgs);                                  // no method: skipped
    Stored(&event->base, r, "Ping", static_cast<ListenerMode>(9));                             // bad mode
    Stored(&event->base, nullptr, "Ping", ListenerMode::NoArgs);                               // no target
    Stored(&event->base, NewRecorder(4), "", ListenerMode::NoArgs);                            // no name
    Recorder* gone = NewRecorder(5);
    Stored(&event->base, gone, "Ping", ListenerMode::NoArgs);
    gone->base.m_CachedPtr = 0;  // destroyed before the first invoke

    Recorder* runtime = NewRecorder(2);
    // The delegate class for a float callback is taken from the type of the m_Delegate field in
    // the matching listener call class.
    auto* callback = reinterpret_cast<EventCallback1<float>*>(kavrin_delegate_new(
        kavrin_class_from_type(kavrin_field_get_type(kavrin_class_get_field_from_name(ZolvaEngine_Events_ListenerCall_Single, "m_Delegate"))),
        &runtime->base.header, reinterpret_cast<kavrin::Method*>(MethodOf(EventTests_Recorder, "Take", System_Single))));
    Invoke<void>(kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent_Single, "AddListener", 1), event, callback);

    InvokeFloatEvent(event, 2.5f);
    // Of the fourteen stored listeners eight run, in the order they were stored, followed by the
    // one runtime listener. The other six are the one that is off, the missing method, the bad
    // mode, the null target, the empty name and the destroyed target.
    const std::vector<std::string> expected = {"R1.Int 5", "R1.Float 2.500000", "R1.Ping", "R1.String hi", "R1.Bool true",
                                               "R1.Object 9", "R1.Recorder 9", "R1.Ping", "R2.Float 2.500000"};
    EXPECT_EQ(expected, g_Calls);
    // The one listener naming a method that does not exist is logged; the others are skipped quietly.
    ASSERT_EQ(1u, LogRecords().size());
    EXPECT_EQ(2, LogRecords()[0].type);
    EXPECT_NE(std::string::npos, LogRecords()[0].text.find("'Missing'")) << LogRecords()[0].text;

    // A stored object of a type the declared type does not accept is passed as null.
    auto* plain = reinterpret_cast<Object*>(kavrin_object_new(ZolvaEngine_Object));
    plain->m_CachedPtr = 0x2000;
    typed->m_Args->m_ObjectValue = plain;
    // The stored calls were built during the first invoke. Without this mark the event would keep
    // using them and the new m_ObjectValue would not be seen.
    ZolvaEventBase_MarkStoredDirty(&event->base);
    g_Calls.clear();
    InvokeFloatEvent(event, 1.0f);
    // Index 6 is the seventh call of the pass, the TakeRecorder listener. It still runs, but with
    // null in place of the object that does not fit.
    EXPECT_EQ("R1.Recorder null", g_Calls[6]);

    // RemoveAllListeners keeps stored listeners.
    Invoke<void>(kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEventBase, "RemoveAllListeners", 0), event);
    g_Calls.clear();
    InvokeFloatEvent(event, 1.0f);
    // The nine calls of a full pass less the runtime listener.
    EXPECT_EQ(8u, g_Calls.size());
}

TEST_F(ScriptEvents, ChangesDuringAnInvokeTakeEffectOnTheNextPass)
{
    auto* event = NewEvent<ZolvaEvent>(ZolvaEngine_Events_ZolvaEvent);
    Recorder* a = NewRecorder(1);
    Recorder* b = NewRecorder(2);
    Recorder* c = NewRecorder(3);
    intptr_t ping = MethodOf(EventTests_Recorder, "Ping");
    // Makes a new call object each time. Removal still works because it compares target and
    // method, not the call object.
    auto add = [&](Recorder* r) { ListenerCallList_AddRuntime(event->base.m_CallList, &ListenerCall_New(&r->base.header, ping)->base); };
    add(a);
    add(b);
    // A removes B during its call: B still runs in this pass, not in the next.
    g_During = [&] { ZolvaEventBase_RemoveListener(&event->base, &b->base.header, ping); };
    InvokeEvent(event);
    InvokeEvent(event);
    // The removal only marks the list for a rebuild, and the running pass goes on over the list it
    // already prepared. So the first pass gives R1, R2 and the second gives R1 alone.
    EXPECT_EQ((std::vector<std::string>{"R1.Ping", "R2.Ping", "R1.Ping"}), g_Calls);

    // A adds C during its call: C first runs in the next pass.
    g_Calls.clear();
    g_During = [&] { add(c); };
    InvokeEvent(event);
    InvokeEvent(event);
    EXPECT_EQ((std::vector<std::string>{"R1.Ping", "R1.Ping", "R3.Ping"}), g_Calls);

    // A adds B and invokes again: the nested pass calls B; the outer pass goes on over the
    // rebuilt list.
    g_Calls.clear();
    g_During = [&] {
        add(b);
        InvokeEvent(event);
    };
    InvokeEvent(event);
    // The list is A, C when the outer pass starts. A's hook adds B, and the nested invoke rebuilds
    // the list to A, C, B and runs all three. The outer pass resumes at index 1 of the same list
    // object, so it calls C and then B as well. Without the nested invoke, B would have waited for
    // the next pass.
    EXPECT_EQ((std::vector<std::string>{"R1.Ping", "R1.Ping", "R3.Ping", "R2.Ping", "R3.Ping", "R2.Ping"}), g_Calls);

    // An exception in the first listener stops the pass.
    ZolvaEventBase_RemoveAllListeners(&event->base);
    ListenerCallList_AddRuntime(event->base.m_CallList, &ListenerCall_New(&a->base.header, MethodOf(EventTests_Recorder, "Fail"))->base);
    add(b);
    g_Calls.clear();
    // InvokeEvent goes through the registered method, so the failure arrives as Raised. The
    // listener for B comes after the failing one and must leave no entry.
    EXPECT_THROW(InvokeEvent(event), Raised);
    EXPECT_EQ((std::vector<std::string>{"R1.Fail"}), g_Calls);
}

TEST_F(ScriptEvents, NoArgumentEventPassesStoredIntThroughItsArgumentArray)
{
    auto* event = NewEvent<ZolvaEvent>(ZolvaEngine_Events_ZolvaEvent);
    // Invoking the empty event also uses up its initial need to build stored calls. That is why
    // the listener added next is not noticed by the second invoke.
    InvokeEvent(event);
    EXPECT_TRUE(g_Calls.empty());
    Stored(&event->base, NewRecorder(1), "Take", ListenerMode::IntArg)->m_Args->m_IntValue = 7;
    InvokeEvent(event);
    EXPECT_TRUE(g_Calls.empty()) << "stored listeners become calls after reading, not on each invoke";
    // Marks the stored listeners as freshly read, so the next invoke turns them into calls.
    Invoke<void>(kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEventBase, "OnAfterDeserialize", 0), event);
    InvokeEvent(event);
    EXPECT_EQ((std::vector<std::string>{"R1.Int 7"}), g_Calls);
    ASSERT_NE(nullptr, event->m_ArgumentArray);
    // The event's own argument array stays empty although the listener received 7: the int comes
    // from the bound call, which ignores the array.
    EXPECT_EQ(0u, event->m_ArgumentArray->length);

    kavrin::Method* storedName = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEventBase, "GetStoredMethodName", 1);
    EXPECT_EQ("Take", Utf8(Invoke<kavrin::String*>(storedName, event, 0)));
    // A null entry in the list yields an empty name, while index 2 lies past the two entries and
    // raises.
    kavrin::list_detail::Add(event->base.m_StoredListeners->m_Entries, static_cast<StoredListener*>(nullptr));
    EXPECT_EQ("", Utf8(Invoke<kavrin::String*>(storedName, event, 1)));
    EXPECT_THROW(Invoke<kavrin::String*>(storedName, event, 2), Raised);
}

TEST_F(ScriptEvents, MethodLookupWalksBasesAndNeverFindsStatics)
{
    DerivedRecorder* d = reinterpret_cast<DerivedRecorder*>(NewRecorder(1, EventTests_DerivedRecorder));
    EXPECT_NE(0, ZolvaEventBase_FindMethodOnTypeOf(&d->base.base.header, S("Pong"), nullptr, 0)) << "a private base method";
    EXPECT_NE(0, ZolvaEventBase_FindMethodOnTypeOf(&d->base.base.header, S("Hidden"), nullptr, 0));
    EXPECT_EQ(0, ZolvaEventBase_FindMethodOnTypeOf(&d->base.base.header, S("StaticPing"), nullptr, 0));
    kavrin::Class* single = System_Single;
    kavrin::Class* integer = System_Int32;
    // Parameter types are passed as an array of classes with its length; here a single class
    // stands for an array of one. The two lookups share the name Take and must return different
    // methods.
    intptr_t takeFloat = ZolvaEventBase_FindMethodOnTypeOf(&d->base.base.header, S("Take"), &single, 1);
    intptr_t takeInt = ZolvaEventBase_FindMethodOnTypeOf(&d->base.base.header, S("Take"), &integer, 1);
    EXPECT_NE(0, takeFloat);
    EXPECT_NE(takeFloat, takeInt);
}

TEST_F(ScriptEvents, TidyTypeNameAndObjectArgumentType)
{
    struct Case
    {
        const char* stored;
        const char* tidied;
    };
    // The cases show that version, culture and key token are dropped, and that an assembly named
    // ZolvaEngine.*Module is shortened to ZolvaEngine. ZolvaEngine.Extra lacks the Module ending
    // and stays whole, and a name without an assembly part is unchanged.
    const Case cases[] = {
        {"Ns.T, ZolvaEngine.CoreModule, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null", "Ns.T, ZolvaEngine"},
        {"Ns.T, App, Version=1.2.3.4, Culture=neutral, PublicKeyToken=null", "Ns.T, App"},
        {"Ns.T, App, PublicKeyToken=null", "Ns.T, App"},
        {"Ns.T", "Ns.T"},
        {"Ns.T, ZolvaEngine.UIModule", "Ns.T, ZolvaEngine"},
        {"Ns.T, ZolvaEngine.Extra", "Ns.T, ZolvaEngine.Extra"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.tidied, Utf8(StoredArguments_TidyTypeName(S(c.stored)))) << c.stored;
    EXPECT_EQ(nullptr, StoredArguments_TidyTypeName(nullptr));

    auto* args = reinterpret_cast<StoredArguments*>(kavrin_object_new(ZolvaEngine_Events_StoredArguments));
    // With no type name set, the argument type falls back to the engine's Object; a name that
    // cannot be resolved, tried further down, gives the same result.
    EXPECT_EQ(static_cast<kavrin::Class*>(ZolvaEngine_Object), StoredArguments_ObjectArgumentType(args));
    args->m_ObjectTypeName = S("ZolvaEngine.Events.StoredListener");
    EXPECT_EQ(static_cast<kavrin::Class*>(ZolvaEngine_Events_StoredListener), StoredArguments_ObjectArgumentType(args));
    args->m_ObjectTypeName = S("ZolvaEngine.Events.StoredListener, ZolvaEngine");
    EXPECT_EQ(static_cast<kavrin::Class*>(ZolvaEngine_Events_StoredListener), StoredArguments_ObjectArgumentType(args));
    args->m_ObjectTypeName = S("Gone.Type, Nowhere");
    EXPECT_EQ(static_cast<kavrin::Class*>(ZolvaEngine_Object), StoredArguments_ObjectArgumentType(args));

    auto* listener = reinterpret_cast<StoredListener*>(kavrin_object_new(ZolvaEngine_Events_StoredListener));
    kavrin_runtime_invoke(kavrin_class_get_method_from_name(ZolvaEngine_Events_StoredListener, ".ctor", 0), listener, nullptr, nullptr);
    EXPECT_EQ(ListenerMode::EventArgs, listener->m_ListenerMode);
    EXPECT_EQ(2, listener->m_State);
    ASSERT_NE(nullptr, listener->m_Args);
    EXPECT_EQ(0, listener->m_Args->m_IntValue);
    EXPECT_EQ(nullptr, listener->m_Args->m_ObjectTypeName);
}

TEST_F(ScriptEvents, StoredListenersOfReferenceEventsAreFoundByTheEventsOwnArgumentType)
{
    // The end-edit event of a text field is a string event: the shared reference form whose class
    // names string.
    kavrin::Class* stringEvent = ZolvaEngine_Events_ZolvaEvent_String;
    ASSERT_NE(nullptr, stringEvent);
    EXPECT_STREQ("ZolvaEngine.Events.ZolvaEvent`1<System.String>", kavrin_class_get_full_name(stringEvent));
    Recorder* r = NewRecorder(1);
    DerivedRecorder* derived = reinterpret_cast<DerivedRecorder*>(NewRecorder(6, EventTests_DerivedRecorder));
    // The Invoke of the object event serves the string event too, since both use the same shared
    // reference form. What differs between them is the class, and the stored listener lookup takes
    // its argument type from that.
    auto invokeObjectEvent = [](ZolvaEvent1<kavrin::Object*>* event, kavrin::Object* value) {
        Invoke<void>(kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent_Object, "Invoke", 1), event, value);
    };
    struct Case
    {
        const char* what;
        kavrin::Class* event;
        const char* method;
        ListenerMode mode;
        const char* objectType;   // of an ObjectArg listener's stored argument
        const char* call;         // what the listener records; null when it must be skipped
    };
    // Each case names an event class, a stored method and a mode. With EventArgs the lookup uses
    // the event's declared argument type, not the class of the value passed: the string listener
    // on an object event is skipped even though the value sent is a string.
    const Case cases[] = {
        {"string listener, string event", stringEvent, "Take", ListenerMode::EventArgs, nullptr, "R1.String done"},
        {"object listener, string event (a base class)", stringEvent, "TakeAnything", ListenerMode::EventArgs, nullptr, "R1.Anything String"},
        {"unrelated class, string event", stringEvent, "TakeRecorder", ListenerMode::EventArgs, nullptr, nullptr},
        {"object listener, object event", ZolvaEngine_Events_ZolvaEvent_Object, "TakeAnything", ListenerMode::EventArgs, nullptr, "R1.Anything String"},
        {"string listener, object event", ZolvaEngine_Events_ZolvaEvent_Object, "Take", ListenerMode::EventArgs, nullptr, nullptr},
        // A stored string argument reaches a listener taking object; a stored object argument of a
        // derived class one taking its base class.
        {"object listener, string argument", ZolvaEngine_Events_ZolvaEvent_Object, "TakeAnything", ListenerMode::StringArg, nullptr, "R1.Anything String"},
        {"base-class listener, derived argument type", ZolvaEngine_Events_ZolvaEvent_Object, "TakeRecorder", ListenerMode::ObjectArg,
         "EventTests.DerivedRecorder, ScriptLayerTests", "R1.Recorder 6"},
        // A primitive is never taken by a reference parameter.
        {"object listener, int argument", ZolvaEngine_Events_ZolvaEvent_Object, "TakeAnything", ListenerMode::IntArg, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* event = NewEvent<ZolvaEvent1<kavrin::Object*>>(c.event);
        StoredListener* stored = Stored(&event->base, r, c.method, c.mode);
        // Both values are set for every case, but only the mode decides which one is used. An
        // EventArgs listener receives the "done" passed to the invoke instead.
        stored->m_Args->m_StringValue = S("kept");
        stored->m_Args->m_IntValue = 3;
        if (c.objectType != nullptr)
        {
            stored->m_Args->m_ObjectTypeName = S(c.objectType);
            stored->m_Args->m_ObjectValue = &derived->base.base;
        }
        g_Calls.clear();
        LogRecords().clear();
        invokeObjectEvent(event, &S("done")->header);
        if (c.call == nullptr)
        {
            EXPECT_TRUE(g_Calls.empty()) << (g_Calls.empty() ? "" : g_Calls[0]);
            // A listener that cannot be resolved leaves exactly one log record and raises nothing;
            // one that resolves must leave the log empty.
            ASSERT_EQ(1u, LogRecords().size());
            EXPECT_EQ("Stored listener skipped: no method '" + std::string(c.method) + "' on EventTests.Recorder", LogRecords()[0].text);
        }
        else
        {
            EXPECT_EQ(std::vector<std::string>{c.call}, g_Calls);
            EXPECT_TRUE(LogRecords().empty());
        }
    }

    // Of the overloads, a string finds the one taking string; any object is taken by none of them
    // (a parameter takes its class and the classes derived from it, never a base).
    kavrin::Class* stringClass = System_String;
    kavrin::Class* objectClass = System_Object;
    const intptr_t takeString = ZolvaEventBase_FindMethodOnTypeOf(&r->base.header, S("Take"), &stringClass, 1);
    ASSERT_NE(0, takeString);
    EXPECT_EQ(stringClass, kavrin_class_from_type(kavrin_method_get_param(reinterpret_cast<kavrin::Method*>(takeString), 0)));
    EXPECT_EQ(0, ZolvaEventBase_FindMethodOnTypeOf(&r->base.header, S("Take"), &objectClass, 1));
}

// The typed invoke of value events calls its plain listener calls in place: each still skips a
// destroyed target (and runs it again once its native pointer is back), and a call without its
// delegate raises.
TEST_F(ScriptEvents, ValueEventsSkipListenersWhoseTargetIsDestroyed)
{
    auto* intEvent = NewEvent<ZolvaEvent1<int32_t>>(ZolvaEngine_Events_ZolvaEvent_Int32);
    auto* floatEvent = NewEvent<ZolvaEvent1<float>>(ZolvaEngine_Events_ZolvaEvent_Single);
    Recorder* a = NewRecorder(1);
    Recorder* b = NewRecorder(2);
    Recorder* c = NewRecorder(3);
    // Both events listen on the same three recorders, so clearing one native pointer affects both
    // at once.
    for (Recorder* r : {a, b, c})
    {
        ListenerCallList_AddRuntime(intEvent->base.m_CallList,
                                    &ListenerCall1_New<int32_t>(&r->base.header, MethodOf(EventTests_Recorder, "Take", System_Int32))->base);
        ListenerCallList_AddRuntime(floatEvent->base.m_CallList,
                                    &ListenerCall1_New<float>(&r->base.header, MethodOf(EventTests_Recorder, "Take", System_Single))->base);
    }
    b->base.m_CachedPtr = 0;
    ZolvaEvent1_Invoke<int32_t>(intEvent, 7);
    InvokeFloatEvent(floatEvent, 0.5f);
    EXPECT_EQ((std::vector<std::string>{"R1.Int 7", "R3.Int 7", "R1.Float 0.500000", "R3.Float 0.500000"}), g_Calls);

    b->base.m_CachedPtr = 0x40;
    // The roles are swapped without touching the call list: 2 is live again and 1 is destroyed, so
    // the next pass gives 2 and 3.
    a->base.m_CachedPtr = 0;
    g_Calls.clear();
    ZolvaEvent1_Invoke<int32_t>(intEvent, 8);
    EXPECT_EQ((std::vector<std::string>{"R2.Int 8", "R3.Int 8"}), g_Calls);

    // Allocated without running a constructor, so the call has no delegate.
    auto* empty = reinterpret_cast<ListenerCall1<int32_t>*>(kavrin_object_new(ZolvaEngine_Events_ListenerCall_Int32));
    ListenerCallList_AddRuntime(intEvent->base.m_CallList, &empty->base);
    g_Calls.clear();
    EXPECT_EQ("System.NullReferenceException", Catch([&] { ZolvaEvent1_Invoke<int32_t>(intEvent, 9); }).type);
    // The exception comes only when the pass reaches the empty call. It was added last, so the two
    // live listeners have already run with 9.
    EXPECT_EQ((std::vector<std::string>{"R2.Int 9", "R3.Int 9"}), g_Calls);
}

TEST_F(ScriptEvents, NestedInvokeOfAOneArgumentEventRebuildsTheListTheOuterPassContinuesOver)
{
    auto* event = NewEvent<ZolvaEvent1<int32_t>>(ZolvaEngine_Events_ZolvaEvent_Int32);
    Recorder* a = NewRecorder(1);
    Recorder* b = NewRecorder(2);
    Recorder* c = NewRecorder(3);
    const intptr_t takeInt = MethodOf(EventTests_Recorder, "Take", System_Int32);
    auto add = [&](Recorder* r) { ListenerCallList_AddRuntime(event->base.m_CallList, &ListenerCall1_New<int32_t>(&r->base.header, takeInt)->base); };
    add(a);
    add(c);
    // Prepared early to get hold of the executing list object. Comparing the pointer later shows
    // that rebuilds change its content and do not replace it.
    CallList* executing = ListenerCallList_PrepareCalls(event->base.m_CallList);
    // A adds B and invokes the event again with another value: the nested pass rebuilds the same
    // list object and runs all three with its value; the outer pass then goes on from its own index
    // over the rebuilt content, with its own value.
    g_During = [&] {
        add(b);
        ZolvaEvent1_Invoke<int32_t>(event, 20);
    };
    ZolvaEvent1_Invoke<int32_t>(event, 10);
    // Outer pass with 10: A runs at index 0 and its hook adds B. The nested pass rebuilds A, C to
    // A, C, B and runs all of it with 20. The outer pass then continues at index 1 and calls C and
    // B with its own 10.
    EXPECT_EQ((std::vector<std::string>{"R1.Int 10", "R1.Int 20", "R3.Int 20", "R2.Int 20", "R3.Int 10", "R2.Int 10"}), g_Calls);
    EXPECT_EQ(executing, ListenerCallList_PrepareCalls(event->base.m_CallList)) << "rebuilt in place";
    EXPECT_EQ(3, executing->_size);

    // A removes C and invokes again: the nested pass no longer calls C, and neither does the rest
    // of the outer pass, which continues over the rebuilt list.
    g_Calls.clear();
    g_During = [&] {
        ZolvaEventBase_RemoveListener(&event->base, &c->base.header, takeInt);
        ZolvaEvent1_Invoke<int32_t>(event, 30);
    };
    ZolvaEvent1_Invoke<int32_t>(event, 40);
    // The list starts as A, C, B. After A removes C, the nested pass rebuilds it to A, B and runs
    // both with 30. Index 1 now holds B, so the outer pass finishes with B and 40.
    EXPECT_EQ((std::vector<std::string>{"R1.Int 40", "R1.Int 30", "R2.Int 30", "R2.Int 40"}), g_Calls);
    EXPECT_EQ(2, executing->_size);
}
}

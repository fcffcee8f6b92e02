#include "Platform/Kavrin/Tests/KavrinTestAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace kavrin;

KAVRIN_DECLARE_CLASS(DelegateTests_Listener);
KAVRIN_DECLARE_CLASS(DelegateTests_LoudListener);
KAVRIN_DECLARE_CLASS(DelegateTests_IntAction);
KAVRIN_DECLARE_CLASS(DelegateTests_IntFunc);

namespace
{
std::vector<std::string> g_Calls;

struct Listener
{
    Object header;
    int32_t id;
    int32_t total;
};

struct LoudListener
{
    Listener base;
};

struct IntAction
{
    corlib::Delegate base;
};

struct IntFunc
{
    corlib::Delegate base;
};

void Listener_Hear(Listener* self, int32_t value)
{
    self->total += value;
    g_Calls.push_back("listener " + std::to_string(self->id) + " heard " + std::to_string(value));
    if (self->id < 0)
        kavrin_raise_invalid_operation("listener failed");
}

void LoudListener_Hear(LoudListener* self, int32_t value)
{
    g_Calls.push_back("loud " + std::to_string(self->base.id) + " heard " + std::to_string(value));
}

int32_t Listener_Twice(Listener* self, int32_t value)
{
    g_Calls.push_back("twice " + std::to_string(self->id));
    return value * 2 + self->id;
}

void Static_Hear(int32_t value)
{
    g_Calls.push_back("static heard " + std::to_string(value));
}

void Listener_Other(Listener*, float)
{
}
}

KAVRIN_BEGIN_CLASS(DelegateTests_Listener, Listener, "KavrinDelegateTests.dll", "public class DelegateTests.Listener")
    KAVRIN_FIELD(id, "public")
    KAVRIN_FIELD(total, "public")
    KAVRIN_METHOD(Listener_Hear, "public virtual Hear(value)")
    KAVRIN_METHOD(Listener_Twice, "public Twice(value)")
    KAVRIN_METHOD(Static_Hear, "public static StaticHear(value)")
    KAVRIN_METHOD(Listener_Other, "public Other(value)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(DelegateTests_LoudListener, LoudListener, "KavrinDelegateTests.dll",
                   "public class DelegateTests.LoudListener : DelegateTests.Listener")
    KAVRIN_METHOD(LoudListener_Hear, "public override Hear(value)")
KAVRIN_END_CLASS()

KAVRIN_DELEGATE(DelegateTests_IntAction, IntAction, "KavrinDelegateTests.dll", "public sealed class DelegateTests.IntAction",
                void(int32_t))
KAVRIN_DELEGATE(DelegateTests_IntFunc, IntFunc, "KavrinDelegateTests.dll", "public sealed class DelegateTests.IntFunc",
                int32_t(int32_t))

namespace
{
class KavrinDelegates : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Tests::InitRuntime();
        g_Calls.clear();
    }

    static Listener* NewListener(int32_t id, Class* klass = nullptr)
    {
        auto* listener = reinterpret_cast<Listener*>(kavrin_object_new(klass ? klass : DelegateTests_Listener.get()));
        listener->id = id;
        return listener;
    }

    static Object* Hearing(Listener* listener, const char* method = "Hear", Class* type = nullptr)
    {
        return kavrin_delegate_new(type ? type : DelegateTests_IntAction.get(), &listener->header,
                                   kavrin_class_get_method_from_name(DelegateTests_Listener, method, 1));
    }
};

TEST_F(KavrinDelegates, AChainRunsInOrderThroughTheInvokeEntryAndStopsAtTheTargetThatThrows)
{
    Listener* a = NewListener(1);
    Listener* failing = NewListener(-1);
    Listener* b = NewListener(2);
    Object* chain = kavrin_delegate_combine(kavrin_delegate_combine(Hearing(a), Hearing(failing)), Hearing(b));
    ASSERT_EQ(3, kavrin_delegate_count(chain));

    int32_t value = 5;
    void* args[] = {&value};
    Object* exception = nullptr;
    kavrin_delegate_invoke(chain, args, &exception);
    ASSERT_NE(nullptr, exception);
    EXPECT_EQ(System_InvalidOperationException.get(), kavrin_object_get_class(exception));
    EXPECT_EQ((std::vector<std::string>{"listener 1 heard 5", "listener -1 heard 5"}), g_Calls)
        << "the entry after the throwing one does not run";
    EXPECT_EQ(0, b->total);

    // The delegate type's own Invoke, called through the invoke entry, takes the same walk.
    g_Calls.clear();
    Method* invoke = kavrin_class_get_method_from_name(DelegateTests_IntAction, "Invoke", 1);
    ASSERT_NE(nullptr, invoke);
    exception = nullptr;
    kavrin_runtime_invoke(invoke, chain, args, &exception);
    ASSERT_NE(nullptr, exception);
    EXPECT_EQ(2u, g_Calls.size());

    // And so does script code invoking it with its C++ types: the exception propagates.
    g_Calls.clear();
    EXPECT_THROW(InvokeDelegate<void>(reinterpret_cast<corlib::Delegate*>(chain), 6), ManagedException);
    EXPECT_EQ(2u, g_Calls.size());

    // Without the failing target all run, in order.
    g_Calls.clear();
    Object* rest = kavrin_delegate_remove(chain, Hearing(failing));
    ASSERT_EQ(2, kavrin_delegate_count(rest));
    InvokeDelegate<void>(reinterpret_cast<corlib::Delegate*>(rest), 7);
    EXPECT_EQ((std::vector<std::string>{"listener 1 heard 7", "listener 2 heard 7"}), g_Calls);
    EXPECT_EQ(3, kavrin_delegate_count(chain)) << "delegates are immutable";
}

TEST_F(KavrinDelegates, RemoveTakesTheLastOccurrenceOfTheWholeList)
{
    Object* a = Hearing(NewListener(1));
    Object* b = Hearing(NewListener(2));
    Object* c = Hearing(NewListener(3));
    Object* ab = kavrin_delegate_combine(a, b);
    Object* abcab = kavrin_delegate_combine(kavrin_delegate_combine(ab, c), ab);
    ASSERT_EQ(5, kavrin_delegate_count(abcab));

    Object* abc = kavrin_delegate_remove(abcab, ab);
    EXPECT_TRUE(kavrin_delegate_equals(abc, kavrin_delegate_combine(ab, c)));
    EXPECT_EQ(abcab, kavrin_delegate_remove(abcab, kavrin_delegate_combine(b, a))) << "not a contiguous sublist";
    EXPECT_EQ(nullptr, kavrin_delegate_remove(ab, ab)) << "nothing left: null";
    EXPECT_EQ(b, kavrin_delegate_remove(ab, a)) << "one left: that delegate";
    auto* target = reinterpret_cast<Listener*>(reinterpret_cast<corlib::Delegate*>(a)->m_target);
    EXPECT_TRUE(kavrin_delegate_equals(Hearing(target), a)) << "equal by target and method";
    EXPECT_EQ(a, kavrin_delegate_combine(a, nullptr));
    EXPECT_EQ(a, kavrin_delegate_combine(nullptr, a));
    EXPECT_EQ(a, kavrin_delegate_remove(a, nullptr));
}

TEST_F(KavrinDelegates, BindingResolvesOverridesStaticsAndResults)
{
    Listener* loud = NewListener(4, DelegateTests_LoudListener);
    InvokeDelegate<void>(reinterpret_cast<corlib::Delegate*>(Hearing(loud)), 1);
    Object* statics = kavrin_delegate_new(DelegateTests_IntAction, nullptr,
                                          kavrin_class_get_method_from_name(DelegateTests_Listener, "StaticHear", 1));
    InvokeDelegate<void>(reinterpret_cast<corlib::Delegate*>(statics), 2);
    EXPECT_EQ((std::vector<std::string>{"loud 4 heard 1", "static heard 2"}), g_Calls);

    // A combined function delegate returns the last entry's result.
    Object* twice = kavrin_delegate_combine(Hearing(NewListener(10), "Twice", DelegateTests_IntFunc),
                                            Hearing(NewListener(20), "Twice", DelegateTests_IntFunc));
    EXPECT_EQ(2 * 3 + 20, InvokeDelegate<int32_t>(reinterpret_cast<corlib::Delegate*>(twice), 3));
    int32_t three = 3;
    void* args[] = {&three};
    Object* exception = nullptr;
    Object* boxed = kavrin_delegate_invoke(twice, args, &exception);
    ASSERT_EQ(nullptr, exception);
    EXPECT_EQ(26, *static_cast<int32_t*>(kavrin_object_unbox(boxed)));
}

TEST_F(KavrinDelegates, MismatchedMethodsAndTypesAreRefused)
{
    Listener* listener = NewListener(1);
    struct Case
    {
        const char* what;
        Class* type;
        Object* target;
        const char* method;
    } cases[] = {
        {"parameter of another type", DelegateTests_IntAction, &listener->header, "Other"},
        {"result where none is expected", DelegateTests_IntFunc, &listener->header, "Hear"},
        {"no delegate type", DelegateTests_Listener, &listener->header, "Hear"},
    };
    for (const Case& c : cases)
    {
        try
        {
            kavrin_delegate_new(c.type, c.target, kavrin_class_get_method_from_name(DelegateTests_Listener, c.method, 1));
            ADD_FAILURE() << c.what;
        }
        catch (const ManagedException& e)
        {
            EXPECT_EQ(System_ArgumentException.get(), kavrin_object_get_class(e.exception())) << c.what;
        }
    }
    EXPECT_THROW(kavrin_delegate_combine(Hearing(listener), Hearing(listener, "Twice", DelegateTests_IntFunc)),
                 ManagedException);
}

[[gnu::noinline]] uint32_t ChainOnlyAHandleHolds()
{
    Object* chain = nullptr;
    for (int32_t id = 100; id < 110; ++id)
    {
        auto* listener = reinterpret_cast<Listener*>(kavrin_object_new(DelegateTests_Listener));
        listener->id = id;
        chain = kavrin_delegate_combine(chain, kavrin_delegate_new(DelegateTests_IntAction, &listener->header,
                                                                   kavrin_class_get_method_from_name(DelegateTests_Listener, "Hear", 1)));
    }
    return kavrin_gchandle_new(chain, false);
}

[[gnu::noinline]] void Churn()
{
    for (int i = 0; i < 50000; ++i)
        kavrin_string_new("garbage between steps");
}

TEST_F(KavrinDelegates, AChainKeepsItsTargetsAlive)
{
    uint32_t handle = ChainOnlyAHandleHolds();
    for (int i = 0; i < 3; ++i)
    {
        Churn();
        kavrin_gc_collect(0);
    }
    InvokeDelegate<void>(reinterpret_cast<corlib::Delegate*>(kavrin_gchandle_get_target(handle)), 1);
    ASSERT_EQ(10u, g_Calls.size());
    EXPECT_EQ("listener 100 heard 1", g_Calls.front());
    EXPECT_EQ("listener 109 heard 1", g_Calls.back());
    kavrin_gchandle_free(handle);
}
}

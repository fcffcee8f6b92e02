#include "Platform/Kavrin/Tests/KavrinTestAssembly.h"

#include "Platform/Kavrin/KavrinCoroutine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace kavrin;

KAVRIN_DECLARE_CLASS(CoTests_Walker);

namespace
{
struct Walker
{
    Object header;
    int32_t failAt;
};

std::string Text(String* s)
{
    return Tests::Utf8(s);
}

// Keeps managed references only in its frame: a string and an array made before the first yield
// are read again after every later one.
IEnumerator* Walker_Walk(Walker* self, int32_t steps)
{
    String* label = kavrin_string_new("walk");
    ArrayOf<String*>* seen = static_cast<ArrayOf<String*>*>(kavrin_array_new(System_String, static_cast<uintptr_t>(steps)));
    for (int32_t i = 0; i < steps; ++i)
    {
        if (i == self->failAt)
            kavrin_raise_invalid_operation("walk failed");
        (*seen)[i] = kavrin_string_new((Text(label) + " " + std::to_string(i)).c_str());
        co_yield (*seen)[i];
    }
    std::string all;
    for (int32_t i = 0; i < steps; ++i)
        all += Text((*seen)[i]) + ";";
    co_yield kavrin_string_new(all.c_str());
}
}

KAVRIN_BEGIN_CLASS(CoTests_Walker, Walker, "KavrinCoroutineTests.dll", "public class CoTests.Walker")
    KAVRIN_FIELD(failAt, "public")
    KAVRIN_METHOD(Walker_Walk, "public Walk(steps)")
KAVRIN_END_CLASS()

namespace
{
class KavrinCoroutines : public ::testing::Test
{
protected:
    void SetUp() override { Tests::InitRuntime(); }

    static Object* Start(int32_t steps, int32_t failAt, Object** exception)
    {
        auto* walker = reinterpret_cast<Walker*>(kavrin_object_new(CoTests_Walker));
        walker->failAt = failAt;
        void* args[] = {&steps};
        return kavrin_runtime_invoke(kavrin_class_get_method_from_name(CoTests_Walker, "Walk", 1), walker, args, exception);
    }

    // MoveNext and Current through the interface, as the engine's coroutine scheduler calls them.
    static bool MoveNext(Object* enumerator, Object** exception)
    {
        Method* moveNext = kavrin_class_get_method_from_name(System_Collections_IEnumerator, "MoveNext", 0);
        Object* result = kavrin_runtime_invoke(moveNext, enumerator, nullptr, exception);
        return result && *static_cast<bool*>(kavrin_object_unbox(result));
    }

    static std::string Current(Object* enumerator)
    {
        Method* current = kavrin_class_get_method_from_name(System_Collections_IEnumerator, "get_Current", 0);
        Object* exception = nullptr;
        return Text(reinterpret_cast<String*>(kavrin_runtime_invoke(current, enumerator, nullptr, &exception)));
    }
};

[[gnu::noinline]] void Garbage()
{
    for (int i = 0; i < 20000; ++i)
        kavrin_array_new(System_Int32, 16);
    volatile char scrub[32 * 1024];
    std::memset(const_cast<char*>(scrub), 0, sizeof(scrub));
}

TEST_F(KavrinCoroutines, LocalsSurviveFullCollectionsBetweenSteps)
{
    Object* exception = nullptr;
    uint32_t handle = kavrin_gchandle_new(Start(5, -1, &exception), false);
    ASSERT_EQ(nullptr, exception);
    EXPECT_EQ(kavrin_class_get_full_name(kavrin_object_get_class(kavrin_gchandle_get_target(handle))),
              std::string("Kavrin.Coroutine"));
    std::string expectedAll;
    for (int i = 0; i < 5; ++i)
    {
        Garbage();
        kavrin_gc_collect(0);
        ASSERT_TRUE(MoveNext(kavrin_gchandle_get_target(handle), &exception)) << i;
        EXPECT_EQ("walk " + std::to_string(i), Current(kavrin_gchandle_get_target(handle)));
        expectedAll += "walk " + std::to_string(i) + ";";
    }
    Garbage();
    kavrin_gc_collect(0);
    ASSERT_TRUE(MoveNext(kavrin_gchandle_get_target(handle), &exception));
    EXPECT_EQ(expectedAll, Current(kavrin_gchandle_get_target(handle))) << "the array local kept every string";
    EXPECT_FALSE(MoveNext(kavrin_gchandle_get_target(handle), &exception));
    EXPECT_FALSE(MoveNext(kavrin_gchandle_get_target(handle), &exception)) << "finished stays finished";
    EXPECT_EQ(nullptr, exception);
    kavrin_gchandle_free(handle);
}

TEST_F(KavrinCoroutines, AnExceptionInTheBodyLeavesThroughMoveNextAndEndsIt)
{
    Object* exception = nullptr;
    Object* enumerator = Start(5, 2, &exception);
    EXPECT_TRUE(MoveNext(enumerator, &exception));
    EXPECT_TRUE(MoveNext(enumerator, &exception));
    EXPECT_FALSE(MoveNext(enumerator, &exception));
    ASSERT_NE(nullptr, exception);
    EXPECT_EQ(System_InvalidOperationException.get(), kavrin_object_get_class(exception));
    exception = nullptr;
    EXPECT_FALSE(MoveNext(enumerator, &exception));
    EXPECT_EQ(nullptr, exception);
    // Script code drives it with its C++ types too.
    auto* walker = reinterpret_cast<Walker*>(kavrin_object_new(CoTests_Walker));
    walker->failAt = -1;
    auto* direct = reinterpret_cast<CoroutineObject*>(Walker_Walk(walker, 1));
    EXPECT_TRUE(CallVirtual<bool>(kavrin_class_get_method_from_name(System_Collections_IEnumerator, "MoveNext", 0), direct));
    EXPECT_EQ("walk 0", Text(reinterpret_cast<String*>(direct->current)));
}

[[gnu::noinline]] uint32_t AbandonedCoroutine()
{
    Object* exception = nullptr;
    auto* walker = reinterpret_cast<Walker*>(kavrin_object_new(CoTests_Walker));
    walker->failAt = -1;
    Object* enumerator = &Walker_Walk(walker, 3)->header;
    (void)exception;
    CallVirtual<bool>(kavrin_class_get_method_from_name(System_Collections_IEnumerator, "MoveNext", 0), enumerator);
    return kavrin_gchandle_new_weakref(enumerator, false);
}

TEST_F(KavrinCoroutines, AnAbandonedCoroutineIsCollected)
{
    uint32_t weak = AbandonedCoroutine();
    for (int i = 0; i < 3 && kavrin_gchandle_get_target(weak); ++i)
    {
        Garbage();
        kavrin_gc_collect(0);
    }
    EXPECT_EQ(nullptr, kavrin_gchandle_get_target(weak));
    kavrin_gchandle_free(weak);
}
}

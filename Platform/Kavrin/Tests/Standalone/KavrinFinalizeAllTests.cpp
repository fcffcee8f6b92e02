// Finalizing every object at the end of a process's use of the runtime: afterwards no object is
// registered for finalization, so in a program of its own.

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

using namespace kavrin;

KAVRIN_DECLARE_CLASS(FinalizeAllTests_Finalizable);

namespace
{
struct Finalizable
{
    Object header;
    int32_t id;
    Object* payload;
};

struct FinalizableStatics
{
    Finalizable* s_Held;
    int32_t s_MakeId;           // this id's finalizer makes another finalizable object
    int32_t s_ReregisterId;     // this id's finalizer registers its object again
};

// Ids and how often each was finalized; malloc memory, numbers only.
std::map<int32_t, int>& Finalized()
{
    static std::map<int32_t, int> finalized;
    return finalized;
}

FinalizableStatics* Statics()
{
    return ClassStatics<FinalizableStatics>(FinalizeAllTests_Finalizable);
}

// A collector root outside the script statics: the program's own data.
Finalizable* g_HeldByNativeGlobal = nullptr;
uint32_t g_MadeDuringThePass = 0;

Finalizable* NewFinalizable(int32_t id)
{
    auto* object = reinterpret_cast<Finalizable*>(kavrin_object_new(FinalizeAllTests_Finalizable));
    object->id = id;
    object->payload = reinterpret_cast<Object*>(kavrin_string_new("payload"));
    return object;
}

void Finalizable_Finalize(Finalizable* self)
{
    ++Finalized()[self->id];
    EXPECT_EQ(self->header.klass, FinalizeAllTests_Finalizable.get()) << "finalized objects are intact";
    if (self->id == Statics()->s_MakeId)
        g_MadeDuringThePass = kavrin_gchandle_new(&NewFinalizable(900)->header, false);
    if (self->id == Statics()->s_ReregisterId)
        kavrin_gc_reregister_for_finalize(&self->header);
}
}

KAVRIN_BEGIN_CLASS(FinalizeAllTests_Finalizable, Finalizable, "KavrinFinalizeAllTests.dll", "public class FinalizeAllTests.Finalizable")
    KAVRIN_FIELD(id, "public")
    KAVRIN_FIELD(payload, "public")
    KAVRIN_STATICS(FinalizableStatics)
    KAVRIN_STATIC_FIELD(s_Held, "public static")
    KAVRIN_STATIC_FIELD(s_MakeId, "public static")
    KAVRIN_STATIC_FIELD(s_ReregisterId, "public static")
    KAVRIN_METHOD(Finalizable_Finalize, "protected override Finalize()")
KAVRIN_END_CLASS()

namespace
{
// In a frame of their own, so that no copy of a pointer stays in the test's frame.
[[gnu::noinline]] void NewUnreachable(int32_t first, int32_t count)
{
    for (int32_t id = first; id < first + count; ++id)
        NewFinalizable(id);
}

[[gnu::noinline]] uint32_t NewHeldByHandle(int32_t id)
{
    return kavrin_gchandle_new(&NewFinalizable(id)->header, false);
}

[[gnu::noinline]] uint32_t NewSuppressed(int32_t id)
{
    Finalizable* object = NewFinalizable(id);
    kavrin_gc_suppress_finalize(&object->header);
    return kavrin_gchandle_new(&object->header, false);
}

int TotalFinalized()
{
    int total = 0;
    for (const auto& [id, count] : Finalized())
        total += count;
    return total;
}

TEST(KavrinFinalizeAll, EveryObjectWithAFinalizerIsFinalizedOnceWhateverHoldsItAndNoneLater)
{
    ASSERT_NE(nullptr, kavrin_init("KAVRIN Root Domain"));
    ASSERT_EQ(0, kavrin_startup_error_count());
    Statics()->s_MakeId = 5;
    Statics()->s_ReregisterId = 6;

    Statics()->s_Held = NewFinalizable(1);
    const uint32_t held = NewHeldByHandle(2);
    g_HeldByNativeGlobal = NewFinalizable(3);
    const uint32_t suppressed = NewSuppressed(4);
    const uint32_t maker = NewHeldByHandle(5);
    const uint32_t reregistering = NewHeldByHandle(6);
    NewUnreachable(10, 10);
    // A collection queues the unreachable ones (those no stray stack word keeps); the pass runs
    // those queued as well as those still registered.
    kavrin_gc_collect(0);

    const int ran = kavrin_gc_finalize_all();
    for (int32_t id : {1, 2, 3, 5, 6})
        EXPECT_EQ(1, Finalized()[id]) << "id " << id;
    for (int32_t id = 10; id < 20; ++id)
        EXPECT_EQ(1, Finalized()[id]) << "id " << id;
    EXPECT_EQ(0u, Finalized().count(4)) << "a suppressed finalizer stays suppressed";
    EXPECT_EQ(0u, Finalized().count(900)) << "an object a finalizer made gets no finalizer";
    EXPECT_NE(0u, g_MadeDuringThePass);
    EXPECT_EQ(15, ran);
    EXPECT_EQ(15, TotalFinalized());

    // The objects stay in memory as they were.
    auto* kept = reinterpret_cast<Finalizable*>(kavrin_gchandle_get_target(held));
    ASSERT_NE(nullptr, kept);
    EXPECT_EQ(2, kept->id);
    size_t length = 0;
    char* text = kavrin_string_to_utf8(reinterpret_cast<String*>(kept->payload), &length);
    EXPECT_EQ("payload", std::string(text, length));
    kavrin_free(text);
    EXPECT_EQ(1, Statics()->s_Held->id);
    EXPECT_EQ(3, g_HeldByNativeGlobal->id);

    // Nothing is finalized again, nor anything made later, and a second pass finds nothing.
    for (uint32_t handle : {held, suppressed, maker, reregistering, g_MadeDuringThePass})
        kavrin_gchandle_free(handle);
    Statics()->s_Held = nullptr;
    g_HeldByNativeGlobal = nullptr;
    NewUnreachable(1000, 10);
    kavrin_gc_collect(0);
    EXPECT_EQ(0, kavrin_gc_run_finalizers());
    EXPECT_EQ(0, kavrin_gc_finalize_all());
    EXPECT_EQ(15, TotalFinalized());
    EXPECT_EQ(0u, Finalized().count(1000));
}
}

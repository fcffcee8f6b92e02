/*
 * Checks the generic dictionary in two ways: through direct calls, with reference keys and values
 * that must survive collections, and through reflection-style invocation, with plain ints and the
 * exceptions that calls raise. The first test passes a GC handle rather than a pointer to its
 * helpers, which fill and thin out the dictionary in frames that have returned before each
 * collection. Lookups then compare every index with the arithmetic of what was added and removed.
 */
#include "Platform/Kavrin/Tests/KavrinTestAssembly.h"

#include "Platform/Kavrin/KavrinDictionary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace kavrin;

KAVRIN_DECLARE_CLASS(Dictionary_String_Shape);
KAVRIN_DECLARE_CLASS(Dictionary_Int_Int);

KAVRIN_DICTIONARY_INSTANCE(Dictionary_String_Shape, kavrin::String*, Tests::Shape*, "string", "Tests.Shape",
                           "KavrinTests.dll")
KAVRIN_DICTIONARY_INSTANCE(Dictionary_Int_Int, int32_t, int32_t, "int", "int", "KavrinTests.dll")

namespace
{
using Names = Dictionary<String*, Tests::Shape*>;
namespace dict = dictionary_detail;

std::string Key(int i)
{
    return "key " + std::to_string(i);
}

// Not inlined, so the dictionary, key and shape pointers live in a frame that is gone when the
// caller collects, instead of keeping the objects alive from the test's own frame.
[[gnu::noinline]] void AddRange(uint32_t handle, int from, int to)
{
    auto* names = reinterpret_cast<Names*>(kavrin_gchandle_get_target(handle));
    for (int i = from; i < to; ++i)
    {
        auto* shape = reinterpret_cast<Tests::Shape*>(kavrin_object_new(Tests_Shape));
        // The index is stored in the value too, so a later lookup can tell the right shape from
        // another entry's.
        shape->sides = i;
        dict::Add(names, kavrin_string_new(Key(i).c_str()), shape);
    }
}

[[gnu::noinline]] void RemoveEveryThird(uint32_t handle, int count)
{
    auto* names = reinterpret_cast<Names*>(kavrin_gchandle_get_target(handle));
    for (int i = 0; i < count; i += 3)
        EXPECT_TRUE(dict::Remove(names, kavrin_string_new(Key(i).c_str())));
}

[[gnu::noinline]] void DictionaryGarbage()
{
    // Dropped at once; these allocations can also take over memory freed by an earlier collection,
    // so a wrongly freed key or shape would be overwritten and noticed.
    for (int i = 0; i < 20000; ++i)
        kavrin_string_new("garbage");
    volatile char scrub[32 * 1024];
    std::memset(const_cast<char*>(scrub), 0, sizeof(scrub));
}

// Keys and values are reachable only through the dictionary's arrays while it grows, loses
// entries and reuses their slots, with full collections in between.
TEST(KavrinDictionary, GrowthAndRemovalUnderCollection)
{
    Tests::InitRuntime();
    constexpr int kCount = 3000;
    // The handle is the dictionary's root during the collections; no local here holds its address
    // until they are done.
    uint32_t handle = kavrin_gchandle_new(kavrin_object_new(Dictionary_String_Shape), false);
    for (int from = 0; from < kCount; from += 500)
    {
        AddRange(handle, from, from + 500);
        DictionaryGarbage();
        kavrin_gc_collect(0);
    }
    RemoveEveryThird(handle, kCount);
    DictionaryGarbage();
    kavrin_gc_collect(0);
    AddRange(handle, kCount, kCount + 600);     // reuses the freed entries first
    DictionaryGarbage();
    kavrin_gc_collect(0);

    auto* names = reinterpret_cast<Names*>(kavrin_gchandle_get_target(handle));
    // Indices 0, 3, ... 2997 were removed, which is 3002 / 3 = 1000 entries, so 3000 - 1000 + 600
    // = 2600 remain.
    EXPECT_EQ(kCount - (kCount + 2) / 3 + 600, dict::GetCount(names));
    // Without reuse this would reach 3600; the limit of 3200 requires at least 400 of the 600 late
    // additions to land in freed entries.
    EXPECT_LE(names->_count, kCount + 600 - 400) << "freed entries were reused";
    for (int i = 0; i < kCount + 600; ++i)
    {
        Tests::Shape* shape = nullptr;
        // The key is a new string object, so finding it depends on equal contents, not on
        // identity.
        bool found = dict::TryGetValue(names, kavrin_string_new(Key(i).c_str()), shape);
        // Indices from 3000 on were added after the removal, so 3000 is present although it
        // divides by three.
        bool removed = i < kCount && i % 3 == 0;
        ASSERT_EQ(!removed, found) << Key(i);
        if (found)
        {
            ASSERT_EQ(i, shape->sides) << Key(i);
            ASSERT_EQ(Tests_Shape.get(), kavrin_object_get_class(&shape->header));
        }
    }
    dict::Clear(names);
    EXPECT_EQ(0, dict::GetCount(names));
    // Key 1 was never removed, so only Clear can explain its absence.
    EXPECT_FALSE(dict::ContainsKey(names, kavrin_string_new(Key(1).c_str())));
    kavrin_gchandle_free(handle);
}

TEST(KavrinDictionary, MembersThroughTheInvokeEntry)
{
    Tests::InitRuntime();
    Object* numbers = kavrin_object_new(Dictionary_Int_Int);
    auto method = [](const char* name, int count) {
        return kavrin_class_get_method_from_name(Dictionary_Int_Int, name, count);
    };
    Object* exception = nullptr;
    int32_t key = 4, value = 40;
    // Holds the addresses of the ints, so assigning 41 to value below changes what the next call
    // receives without rebuilding the array.
    void* pair[] = {&key, &value};
    kavrin_runtime_invoke(method("Add", 2), numbers, pair, &exception);
    ASSERT_EQ(nullptr, exception);
    kavrin_runtime_invoke(method("Add", 2), numbers, pair, &exception);
    ASSERT_NE(nullptr, exception);
    EXPECT_EQ(System_ArgumentException.get(), kavrin_object_get_class(exception)) << "duplicate key";

    value = 41;
    // Still holds the duplicate key exception, which would fail the null check after the lookup.
    exception = nullptr;
    kavrin_runtime_invoke(method("set_Item", 2), numbers, pair, &exception);
    int32_t out = 0;
    void* lookup[] = {&key, &out};
    Object* found = kavrin_runtime_invoke(method("TryGetValue", 2), numbers, lookup, &exception);
    ASSERT_EQ(nullptr, exception);
    EXPECT_TRUE(*static_cast<bool*>(kavrin_object_unbox(found)));
    EXPECT_EQ(41, out) << "the out parameter is written";

    int32_t missing = 5;
    void* missingArgs[] = {&missing};
    kavrin_runtime_invoke(method("get_Item", 1), numbers, missingArgs, &exception);
    ASSERT_NE(nullptr, exception);
    EXPECT_EQ(System_Collections_Generic_KeyNotFoundException.get(), kavrin_object_get_class(exception));

    exception = nullptr;
    String* nullKey = nullptr;
    Tests::Shape* shape = nullptr;
    // References go into the array as the pointers themselves, unlike the ints above, so a null
    // element is a null key.
    void* nullArgs[] = {nullKey, shape};
    kavrin_runtime_invoke(kavrin_class_get_method_from_name(Dictionary_String_Shape, "Add", 2),
                          kavrin_object_new(Dictionary_String_Shape), nullArgs, &exception);
    ASSERT_NE(nullptr, exception);
    EXPECT_EQ(System_ArgumentNullException.get(), kavrin_object_get_class(exception));
}
}

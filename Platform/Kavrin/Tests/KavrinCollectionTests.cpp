/*
 * Runs the managed list, dictionary, hash set, stack and delegate templates through their detail
 * functions and checks results, raised exception classes, version counters and survival across
 * garbage collections. Test classes and static callbacks are registered with the runtime first;
 * delegates are then made by looking a callback up by name and binding it to an instantiated
 * delegate class. The fixture starts the runtime before each test, since creating objects depends
 * on it. Two globals link callbacks and tests: a call counter for the key's Equals, and the list
 * that the modifying callbacks write to, which a test has to set before they run.
 */
#include "Platform/Kavrin/Tests/KavrinTestAssembly.h"

#include "Platform/Kavrin/KavrinDictionary.h"
#include "Platform/Kavrin/KavrinHashSet.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinStack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace kavrin;

namespace CollectionTests
{
// The header comes first so that a pointer to an item and a pointer to its Object header can be
// cast into each other. The tests give each item of a list its own id, which identifies it after
// sorting or collecting.
struct Item
{
    Object header;
    float distance;
    int32_t id;
};

// Equal by value: two different objects with the same id are one key.
struct ValueKey
{
    Object header;
    int32_t id;
};

// Has no fields of its own: it gives the static callbacks a class on which they can be looked up
// by name.
struct Callbacks
{
    Object header;
};
}

KAVRIN_DECLARE_CLASS(CollectionTests_Item);
KAVRIN_DECLARE_CLASS(CollectionTests_ValueKey);
KAVRIN_DECLARE_CLASS(CollectionTests_Callbacks);
KAVRIN_DECLARE_CLASS(List_Int32);
KAVRIN_DECLARE_CLASS(List_Int32_Predicate);
KAVRIN_DECLARE_CLASS(List_Int32_Comparison);
KAVRIN_DECLARE_CLASS(List_Int32_Enumerator);
KAVRIN_DECLARE_CLASS(Dictionary_Int_String_Keys);
KAVRIN_DECLARE_CLASS(Dictionary_Int_String_Values);

namespace kavrin_collection_tests
{
constexpr const char* kCollectionTestsAssembly = "KavrinCollectionTests.dll";
using CollectionTests::Item;
using CollectionTests::ValueKey;

// Grows for the whole process, so a test sets it to zero right before the lookups it wants to
// observe.
int g_ValueKeyEqualsCalls = 0;
// The list that AddsWhileTesting and ChangesTheList modify. Both use it without looking at it
// first, so a test assigns it before running them and resets it to null afterwards.
List<int32_t>* g_ListTouchedByPredicate = nullptr;

// Null and objects of another class come out of the cast as null and compare unequal, so the id is
// read only from a real ValueKey.
bool ValueKey_Equals(ValueKey* self, Object* other)
{
    ++g_ValueKeyEqualsCalls;
    Object* key = kavrin_object_isinst(other, CollectionTests_ValueKey);
    return key && reinterpret_cast<ValueKey*>(key)->id == self->id;
}

// Depends on the id alone, as Equals does, so equal keys hash alike: two separate keys with id 2
// both give 62.
int32_t ValueKey_GetHashCode(ValueKey* self)
{
    return self->id * 31;
}

// Also right for negative values: -3 % 2 is -1 in C++, which is not 0, so -3 counts as odd.
bool Callbacks_IsEven(int32_t value)
{
    return value % 2 == 0;
}

// Matches nothing, so a removal that uses it has no element to drop and the added one is the only
// change to the list. Testing 1 appends 101.
bool Callbacks_AddsWhileTesting(int32_t value)
{
    list_detail::Add(g_ListTouchedByPredicate, value + 100);
    return false;
}

// Raises part way through a list. In {1, 2, 5, 3, 6} the 2 has already matched when the 3 raises,
// which would expose a removal that moves elements as it goes.
bool Callbacks_FailsOnThree(int32_t value)
{
    if (value == 3)
        kavrin_raise_invalid_cast(System_Int32, System_String);
    return value % 2 == 0;
}

// Compares instead of returning a - b, which would overflow for operands far apart, such as the
// smallest int and 1.
int32_t Callbacks_Ascending(int32_t a, int32_t b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Changes the list it sorts: grows it (a new array) and writes its first element.
int32_t Callbacks_ChangesTheList(int32_t a, int32_t b)
{
    // The limit keeps the growth finite: starting from 32 elements, the first 32 comparisons add
    // one each and later ones add none.
    if (list_detail::GetCount(g_ListTouchedByPredicate) < 64)
        list_detail::Add(g_ListTouchedByPredicate, 1000);
    // Has to follow the Add. On the first call the Add replaces the full array, so this write
    // lands in the list's new array and not in the one being sorted.
    list_detail::SetItem(g_ListTouchedByPredicate, 0, -1);
    // Asks for descending order and never answers 0: for two equal values it claims that either
    // one comes first.
    return a < b ? 1 : -1;
}

// No strict weak order: NaN distances compare as neither less nor greater than anything.
int32_t Callbacks_ByDistance(Item* a, Item* b)
{
    // With a NaN both tests are false and the answer is 0. So 1 "equals" NaN and NaN "equals" 2
    // while 1 is less than 2, which breaks the transitivity a sort relies on.
    return a->distance < b->distance ? -1 : (a->distance > b->distance ? 1 : 0);
}

// Claims a before b and b before a, and even an element before itself. A scan that relies on a
// pivot to stop it would run off the end of the range.
int32_t Callbacks_AlwaysMinusOne(Item*, Item*)
{
    return -1;
}

// Inconsistent answers for the same pair, from a fixed sequence.
int32_t Callbacks_Erratic(Item*, Item*)
{
    // Kept between calls and never reset, so a later sort continues the sequence where an earlier
    // one stopped.
    static uint32_t state = 12345u;
    // Unsigned arithmetic wraps modulo 2^32, which is well defined; the same step on a signed int
    // would overflow.
    state = state * 1103515245u + 12345u;
    // The remainder is 0, 1 or 2, giving -1, 0 or 1. The cast comes before the subtraction because
    // an unsigned 0 minus 1 would wrap to 4294967295.
    return static_cast<int32_t>((state >> 16) % 3) - 1;
}

// Has no return statement because the raise leaves the function by an exception on each call.
int32_t Callbacks_FailsToCompare(int32_t, int32_t)
{
    kavrin_raise_invalid_cast(System_Int32, System_String);
}

// Doubles the field, so a result shows that the method really ran and not merely that the field
// was read: 2.5 gives 5.
float Callbacks_DistanceOf(Item* item)
{
    return item->distance * 2.0f;
}
}

// The signature strings below are what name lookups see. NewDelegate finds a callback by the name
// and number of parameters given there, so changing either means changing the tests that ask for
// it.
KAVRIN_BEGIN_CLASS(CollectionTests_Item, CollectionTests::Item, kavrin_collection_tests::kCollectionTestsAssembly, "public class CollectionTests.Item")
    KAVRIN_FIELD(distance, "public")
    KAVRIN_FIELD(id, "public")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(CollectionTests_ValueKey, CollectionTests::ValueKey, kavrin_collection_tests::kCollectionTestsAssembly, "public class CollectionTests.ValueKey")
    KAVRIN_FIELD(id, "public")
    KAVRIN_METHOD(kavrin_collection_tests::ValueKey_Equals, "public override bool Equals(object obj)")
    KAVRIN_METHOD(kavrin_collection_tests::ValueKey_GetHashCode, "public override int GetHashCode()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(CollectionTests_Callbacks, CollectionTests::Callbacks, kavrin_collection_tests::kCollectionTestsAssembly,
                   "public static class CollectionTests.Callbacks")
    KAVRIN_METHOD(kavrin_collection_tests::Callbacks_IsEven, "public static IsEven(value)")
    KAVRIN_METHOD(kavrin_collection_tests::Callbacks_AddsWhileTesting, "public static AddsWhileTesting(value)")
    KAVRIN_METHOD(kavrin_collection_tests::Callbacks_FailsOnThree, "public static FailsOnThree(value)")
    KAVRIN_METHOD(kavrin_collection_tests::Callbacks_ChangesTheList, "public static ChangesTheList(a, b)")
    KAVRIN_METHOD(kavrin_collection_tests::Callbacks_Ascending, "public static Ascending(a, b)")
    KAVRIN_METHOD(kavrin_collection_tests::Callbacks_ByDistance, "public static ByDistance(a, b)")
    KAVRIN_METHOD(kavrin_collection_tests::Callbacks_AlwaysMinusOne, "public static AlwaysMinusOne(a, b)")
    KAVRIN_METHOD(kavrin_collection_tests::Callbacks_Erratic, "public static Erratic(a, b)")
    KAVRIN_METHOD(kavrin_collection_tests::Callbacks_FailsToCompare, "public static FailsToCompare(a, b)")
    KAVRIN_METHOD(kavrin_collection_tests::Callbacks_DistanceOf, "public static DistanceOf(item)")
KAVRIN_END_CLASS()

KAVRIN_LIST_INSTANCE(List_Item, CollectionTests::Item*, "CollectionTests.Item", kavrin_collection_tests::kCollectionTestsAssembly)
KAVRIN_LIST_INSTANCE(List_ValueKey, CollectionTests::ValueKey*, "CollectionTests.ValueKey", kavrin_collection_tests::kCollectionTestsAssembly)
KAVRIN_LIST_INSTANCE(List_Float, float, "float", kavrin_collection_tests::kCollectionTestsAssembly)
KAVRIN_DICTIONARY_INSTANCE(Dictionary_ValueKey_Int, CollectionTests::ValueKey*, int32_t, "CollectionTests.ValueKey",
                           "int", kavrin_collection_tests::kCollectionTestsAssembly)
KAVRIN_DICTIONARY_INSTANCE(Dictionary_Int_String, int32_t, kavrin::String*, "int", "string", kavrin_collection_tests::kCollectionTestsAssembly)
KAVRIN_HASHSET_INSTANCE(HashSet_ValueKey, CollectionTests::ValueKey*, "CollectionTests.ValueKey", kavrin_collection_tests::kCollectionTestsAssembly)
KAVRIN_HASHSET_INSTANCE(HashSet_Int, int32_t, "int", kavrin_collection_tests::kCollectionTestsAssembly)
KAVRIN_STACK_INSTANCE(Stack_Int, int32_t, "int", kavrin_collection_tests::kCollectionTestsAssembly)
KAVRIN_STACK_INSTANCE(Stack_Item, CollectionTests::Item*, "CollectionTests.Item", kavrin_collection_tests::kCollectionTestsAssembly)
KAVRIN_FUNC_INSTANCE(Func_Item_Float, CollectionTests::Item*, float, "CollectionTests.Item", "float", kavrin_collection_tests::kCollectionTestsAssembly)

namespace kavrin_collection_tests
{
namespace list = list_detail;
using Ints = List<int32_t>;
using Items = List<Item*>;

class KavrinCollections : public ::testing::Test
{
protected:
    // Runs once per test, so within one process InitRuntime gets called repeatedly and has to
    // accept that.
    void SetUp() override { Tests::InitRuntime(); }
};

// The class of the managed exception `f` raises, or null when it returns.
template <class F>
Class* RaisedBy(F&& f)
{
    // Catches managed exceptions only. Another kind of C++ exception passes through and fails the
    // test, so it can't be mistaken for "nothing raised". Callers compare the returned class by
    // pointer, which demands the exact class and not a base class.
    try
    {
        f();
    }
    catch (const ManagedException& e)
    {
        return kavrin_object_get_class(e.exception());
    }
    return nullptr;
}

// The cast isn't checked, so the object has to be an instance of an exception class.
std::string MessageOf(Object* exception)
{
    return Tests::Utf8(reinterpret_cast<corlib::Exception*>(exception)->_message);
}

// Returns a C++ copy of the text, which outlives the exception. The fallback text equals none of
// the messages the tests expect, so a call that doesn't raise fails with a readable difference.
template <class F>
std::string MessageRaisedBy(F&& f)
{
    try
    {
        f();
    }
    catch (const ManagedException& e)
    {
        return MessageOf(e.exception());
    }
    return "(nothing raised)";
}

// Appends one value at a time, so both capacity and version are those left by repeated Add calls:
// four values exactly fill the first array of 4. The version is therefore not zero afterwards, and
// tests compare with a value read after this call. No constructor runs; Add works from the freshly
// allocated object.
Ints* NewInts(const std::vector<int32_t>& values)
{
    auto* ints = reinterpret_cast<Ints*>(kavrin_object_new(List_Int32));
    for (int32_t v : values)
        list::Add(ints, v);
    return ints;
}

// Copies just the elements in use; the spare slots behind _size are left out. An empty list gives
// an empty range and so an empty vector.
std::vector<int32_t> Contents(Ints* ints)
{
    return std::vector<int32_t>(list::Items(ints), list::Items(ints) + ints->_size);
}

// Creates a new object on each call, so two keys with the same id are different references and
// only the Equals override can match them.
ValueKey* NewKey(int32_t id)
{
    auto* key = reinterpret_cast<ValueKey*>(kavrin_object_new(CollectionTests_ValueKey));
    key->id = id;
    return key;
}

Item* NewItem(int32_t id, float distance)
{
    auto* item = reinterpret_cast<Item*>(kavrin_object_new(CollectionTests_Item));
    item->id = id;
    item->distance = distance;
    return item;
}

template <class D>
D* NewDelegate(Class* delegateClass, const char* method, int count)
{
    Method* target = kavrin_class_get_method_from_name(CollectionTests_Callbacks, method, count);
    // Uses EXPECT because gtest's ASSERT macros return without a value and don't compile in a
    // function that returns one.
    EXPECT_NE(nullptr, target) << method;
    // The target object is null because the callbacks are static methods.
    auto* d = reinterpret_cast<D*>(kavrin_delegate_new(delegateClass, nullptr, target));
    EXPECT_NE(nullptr, d) << method;
    return d;
}

TEST_F(KavrinCollections, EveryInstantiationRegistersWithoutErrors)
{
    // The count covers what was registered at startup, not just the classes listed below, so an
    // error in another registration of this program shows up here too.
    EXPECT_EQ(0, kavrin_startup_error_count());
    struct Case
    {
        Class* klass;
        // In these names a nested class carries its own arity, and the type arguments stand once
        // at the very end: Dictionary`2/Enumerator`2<key,value>.
        const char* fullName;
    } cases[] = {
        {List_Item_Enumerator, "System.Collections.Generic.List`1/Enumerator`1<CollectionTests.Item>"},
        {List_Item_Predicate, "System.Predicate`1<CollectionTests.Item>"},
        {List_Item_Comparison, "System.Comparison`1<CollectionTests.Item>"},
        {List_Int32_Predicate, "System.Predicate`1<System.Int32>"},
        {Dictionary_ValueKey_Int_Pair, "System.Collections.Generic.KeyValuePair`2<CollectionTests.ValueKey,System.Int32>"},
        {Dictionary_ValueKey_Int_Enumerator,
         "System.Collections.Generic.Dictionary`2/Enumerator`2<CollectionTests.ValueKey,System.Int32>"},
        {Dictionary_ValueKey_Int_Keys,
         "System.Collections.Generic.Dictionary`2/KeyCollection`2<CollectionTests.ValueKey,System.Int32>"},
        {Dictionary_ValueKey_Int_ValuesEnumerator,
         "System.Collections.Generic.Dictionary`2/ValueCollection`2/Enumerator`2<CollectionTests.ValueKey,System.Int32>"},
        {HashSet_Int, "System.Collections.Generic.HashSet`1<System.Int32>"},
        {HashSet_Int_Enumerator, "System.Collections.Generic.HashSet`1/Enumerator`1<System.Int32>"},
        {Stack_Item, "System.Collections.Generic.Stack`1<CollectionTests.Item>"},
        {Func_Item_Float, "System.Func`2<CollectionTests.Item,System.Single>"},
    };
    for (const Case& c : cases)
    {
        // Stops the test at a null class, because the next line asks the class for its name.
        ASSERT_NE(nullptr, c.klass) << c.fullName;
        EXPECT_STREQ(c.fullName, kavrin_class_get_full_name(c.klass));
    }
    // Enumerators and pairs have to be value types: GetEnumerator returns them by value, and the
    // invoke entry boxes them.
    EXPECT_TRUE(kavrin_class_is_valuetype(List_Item_Enumerator));
    EXPECT_TRUE(kavrin_class_is_valuetype(Dictionary_ValueKey_Int_Pair));
    struct MethodCase
    {
        Class* klass;
        const char* name;
        // Part of the lookup key: a method is found by its name together with its number of
        // parameters.
        int count;
    } methods[] = {
        {List_Int32, "Insert", 2},     {List_Int32, "Remove", 1},     {List_Int32, "IndexOf", 1},
        {List_Int32, "Contains", 1},   {List_Int32, "AddRange", 1},   {List_Int32, "RemoveAll", 1},
        {List_Int32, "Sort", 1},       {List_Int32, "GetEnumerator", 0}, {List_Int32_Enumerator, "MoveNext", 0},
        {List_Int32_Enumerator, "get_Current", 0}, {Dictionary_ValueKey_Int, "GetEnumerator", 0},
        {Dictionary_ValueKey_Int_Pair, "get_Key", 0}, {HashSet_Int, "Add", 1}, {Stack_Int, "Pop", 0},
        {Stack_Int, "Peek", 0},        {List_Int32_Predicate, "Invoke", 1}, {Func_Item_Float, "Invoke", 1},
    };
    for (const MethodCase& m : methods)
        EXPECT_NE(nullptr, kavrin_class_get_method_from_name(m.klass, m.name, m.count))
            << kavrin_class_get_full_name(m.klass) << "::" << m.name;
}

// Valid indexes run from 0 to Count inclusive, and Count itself appends. In the last case {1, 2,
// 3, 4} fills its array, so inserting at 2 has to grow it and still move 3 and 4 up by one.
TEST_F(KavrinCollections, InsertAtEachIndexAndPastTheEnd)
{
    struct Case
    {
        std::vector<int32_t> initial;
        int32_t index;
        bool raises;
        std::vector<int32_t> expected;
    } cases[] = {
        {{}, 0, false, {9}},                  // empty list, index at Count
        {{}, 1, true, {}},                    // one past Count
        {{}, -1, true, {}},
        {{1, 2, 3}, 0, false, {9, 1, 2, 3}},
        {{1, 2, 3}, 2, false, {1, 2, 9, 3}},
        {{1, 2, 3}, 3, false, {1, 2, 3, 9}},  // at Count: appends
        {{1, 2, 3}, 4, true, {1, 2, 3}},      // one past Count
        {{1, 2, 3, 4}, 2, false, {1, 2, 9, 3, 4}},  // full array of 4: grows
    };
    for (const Case& c : cases)
    {
        Ints* ints = NewInts(c.initial);
        // Read after the list is built, because NewInts itself advances the version.
        int32_t version = ints->_version;
        Class* raised = RaisedBy([&] { list::Insert(ints, c.index, 9); });
        // get() yields a plain Class pointer, which lets the other branch of the conditional be
        // nullptr.
        EXPECT_EQ(c.raises ? System_ArgumentOutOfRangeException.get() : nullptr, raised) << "index " << c.index;
        EXPECT_EQ(c.expected, Contents(ints)) << "index " << c.index;
        // One insertion counts as one change even when the array had to grow. A refused one leaves
        // the version alone, so enumerators already running stay valid.
        EXPECT_EQ(c.raises ? version : version + 1, ints->_version) << "index " << c.index;
    }
}

// RemoveAt accepts 0 to Count - 1, one index fewer than Insert, since no element sits at Count.
// The second half covers the searches and Remove, which drops the first match only.
TEST_F(KavrinCollections, RemoveAtIndexOfContainsAndRemove)
{
    struct RemoveAtCase
    {
        std::vector<int32_t> initial;
        int32_t index;
        bool raises;
        std::vector<int32_t> expected;
    } removeAts[] = {
        {{}, 0, true, {}},
        {{5}, 0, false, {}},
        {{5, 6, 7}, 2, false, {5, 6}},
        {{5, 6, 7}, 3, true, {5, 6, 7}},     // at Count
        {{5, 6, 7}, -1, true, {5, 6, 7}},
    };
    for (const RemoveAtCase& c : removeAts)
    {
        Ints* ints = NewInts(c.initial);
        Class* raised = RaisedBy([&] { list::RemoveAt(ints, c.index); });
        EXPECT_EQ(c.raises ? System_ArgumentOutOfRangeException.get() : nullptr, raised) << "index " << c.index;
        EXPECT_EQ(c.expected, Contents(ints));
    }

    struct SearchCase
    {
        std::vector<int32_t> initial;
        int32_t item;
        // Expected IndexOf result. -1 means absent, and the expected answers of Contains and
        // Remove are derived from it as index >= 0.
        int32_t index;
        std::vector<int32_t> afterRemove;
    } searches[] = {
        {{}, 1, -1, {}},                          // empty list
        {{4, 8, 4}, 4, 0, {8, 4}},                // the first occurrence
        {{4, 8, 4}, 8, 1, {4, 4}},
        {{4, 8, 4}, 5, -1, {4, 8, 4}},            // a missing element: nothing removed
    };
    for (const SearchCase& c : searches)
    {
        Ints* ints = NewInts(c.initial);
        EXPECT_EQ(c.index, list::IndexOf(ints, c.item));
        EXPECT_EQ(c.index >= 0, list::Contains(ints, c.item));
        // Taken after the two searches and just before Remove, the only call here that may change
        // the list. Searching after the removal would give other answers: {4, 8, 4} without its
        // first 4 finds 4 at index 1.
        int32_t version = ints->_version;
        EXPECT_EQ(c.index >= 0, list::Remove(ints, c.item));
        EXPECT_EQ(c.afterRemove, Contents(ints));
        EXPECT_EQ(c.index >= 0 ? version + 1 : version, ints->_version) << "a failed Remove changes nothing";
    }

    // Reference elements compare through their virtual Equals: another object of the same id is found.
    auto* keys = reinterpret_cast<List<ValueKey*>*>(kavrin_object_new(List_ValueKey));
    list::Add(keys, NewKey(1));
    list::Add(keys, NewKey(2));
    // The cast gives the null an element type for template deduction. The slot also lies in the
    // path of the search for id 3 below, so the comparison has to cope with a null element as well
    // as a null argument.
    list::Add(keys, static_cast<ValueKey*>(nullptr));
    EXPECT_EQ(1, list::IndexOf(keys, NewKey(2)));
    EXPECT_EQ(2, list::IndexOf(keys, static_cast<ValueKey*>(nullptr)));
    EXPECT_FALSE(list::Contains(keys, NewKey(3)));
    EXPECT_TRUE(list::Remove(keys, NewKey(1)));
    EXPECT_EQ(2, list::GetCount(keys));
    // Removing id 1 moved the others down: id 2 is now at index 0 and the null at index 1.
    EXPECT_EQ(2, list::GetItem(keys, 0)->id);

    // Floats compare by value: NaN finds NaN, -0 finds 0.
    auto* floats = reinterpret_cast<List<float>*>(kavrin_object_new(List_Float));
    list::Add(floats, 0.0f);
    list::Add(floats, std::numeric_limits<float>::quiet_NaN());
    // 0 and -0 have different bits but are equal under ==, while a NaN is unequal to itself under
    // ==. Neither a comparison of bits nor a plain == would pass both of these checks.
    EXPECT_EQ(0, list::IndexOf(floats, -0.0f));
    EXPECT_EQ(1, list::IndexOf(floats, std::nanf("7")));
}

TEST_F(KavrinCollections, AddRangeFromAListItselfAndAnArray)
{
    Ints* ints = NewInts({1, 2, 3});
    // AddRange takes a plain Object and finds out at run time whether it is a list or an array, so
    // the list is passed through its header.
    list::AddRange(ints, &NewInts({4, 5})->header);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5}), Contents(ints));
    // The number to add must be fixed before copying starts: five elements are appended to five,
    // not as many as the list holds while it grows.
    list::AddRange(ints, &ints->header);     // its own elements, read after the array grew
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5, 1, 2, 3, 4, 5}), Contents(ints));
    auto* array = static_cast<ArrayOf<int32_t>*>(kavrin_array_new(System_Int32, 2));
    (*array)[0] = 7;
    (*array)[1] = 8;
    Ints* empty = NewInts({});
    list::AddRange(empty, reinterpret_cast<Object*>(array));
    EXPECT_EQ((std::vector<int32_t>{7, 8}), Contents(empty));
    int32_t version = empty->_version;
    list::AddRange(empty, reinterpret_cast<Object*>(kavrin_array_new(System_Int32, 0)));
    // An empty source is no modification, so enumerators already running on the list stay valid.
    EXPECT_EQ(version, empty->_version) << "nothing added";

    EXPECT_EQ(System_ArgumentNullException.get(), RaisedBy([&] { list::AddRange(ints, nullptr); }));
    // A float has the same size as an int, so the check has to compare element types; comparing
    // sizes would let the array in.
    EXPECT_EQ(System_ArgumentException.get(),
              RaisedBy([&] { list::AddRange(ints, reinterpret_cast<Object*>(kavrin_array_new(System_Single, 1))); }));
    // Both refused calls came before a single element was copied: the count is still the ten from
    // above.
    EXPECT_EQ(10, list::GetCount(ints));
}

TEST_F(KavrinCollections, RemoveAllWithAPredicate)
{
    auto* isEven = NewDelegate<Predicate<int32_t>>(List_Int32_Predicate, "IsEven", 1);
    struct Case
    {
        std::vector<int32_t> initial;
        int32_t removed;
        std::vector<int32_t> expected;
    } cases[] = {
        {{}, 0, {}},
        {{1, 3}, 0, {1, 3}},
        {{2, 4}, 2, {}},
        {{1, 2, 3, 4, 5, 6}, 3, {1, 3, 5}},
    };
    for (const Case& c : cases)
    {
        Ints* ints = NewInts(c.initial);
        int32_t version = ints->_version;
        EXPECT_EQ(c.removed, list::RemoveAll(ints, isEven));
        // The whole call counts as one change however many elements go: removing 2, 4 and 6 raises
        // the version by one, not by three.
        EXPECT_EQ(c.removed > 0 ? version + 1 : version, ints->_version);
        EXPECT_EQ(c.expected, Contents(ints));
        // These slots lie past the list's count, so they are read from the array directly. For {1,
        // 2, 3, 4, 5, 6} three elements remain and slots 3 to 5 must hold 0.
        for (size_t i = c.expected.size(); i < c.initial.size(); ++i)
            EXPECT_EQ(0, list::Items(ints)[i]) << "the freed slots are cleared";
    }
    Ints* ints = NewInts({1});
    EXPECT_EQ(System_ArgumentNullException.get(), RaisedBy([&] { list::RemoveAll(ints, static_cast<Predicate<int32_t>*>(nullptr)); }));

    // A predicate that raises leaves the list as it was.
    auto* failsOnThree = NewDelegate<Predicate<int32_t>>(List_Int32_Predicate, "FailsOnThree", 1);
    Ints* failing = NewInts({1, 2, 5, 3, 6});
    int32_t failingVersion = failing->_version;
    // By the time 3 raises, the predicate has already matched 2; the unchanged contents and
    // version show that nothing was moved before the predicate had been asked about all the
    // elements.
    EXPECT_EQ(System_InvalidCastException.get(), RaisedBy([&] { list::RemoveAll(failing, failsOnThree); }));
    EXPECT_EQ((std::vector<int32_t>{1, 2, 5, 3, 6}), Contents(failing));
    EXPECT_EQ(failingVersion, failing->_version);

    // A predicate that changes the list stops the removal instead of compacting a changed list.
    g_ListTouchedByPredicate = NewInts({1, 2, 3});
    auto* adds = NewDelegate<Predicate<int32_t>>(List_Int32_Predicate, "AddsWhileTesting", 1);
    EXPECT_EQ(System_InvalidOperationException.get(),
              RaisedBy([&] { list::RemoveAll(g_ListTouchedByPredicate, adds); }));
    // Exactly one element was added: testing 1 appended 101, and the change was noticed before the
    // predicate was asked about 2.
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 101}), Contents(g_ListTouchedByPredicate));
    g_ListTouchedByPredicate = nullptr;

    // Through the invoke entry: the registered signature takes the delegate.
    Object* exception = nullptr;
    Ints* odd = NewInts({2, 7, 8});
    // A reference argument is passed as the object pointer itself, not as the address of a
    // variable that holds it.
    void* args[] = {isEven};
    Object* removed = kavrin_runtime_invoke(kavrin_class_get_method_from_name(List_Int32, "RemoveAll", 1), odd,
                                            args, &exception);
    ASSERT_EQ(nullptr, exception);
    // The invoke entry hands an int result back boxed, so it has to be unboxed before it can be
    // compared.
    EXPECT_EQ(2, *static_cast<int32_t*>(kavrin_object_unbox(removed)));
    EXPECT_EQ((std::vector<int32_t>{7}), Contents(odd));
}

TEST_F(KavrinCollections, SortOrdersWithAStrictWeakOrder)
{
    auto* ascending = NewDelegate<Comparison<int32_t>>(List_Int32_Comparison, "Ascending", 2);
    // Small shapes a sort can trip over: no element, one, a reversed pair, all equal, duplicates
    // among negatives, and input already in order.
    std::vector<std::vector<int32_t>> cases = {
        {}, {5}, {2, 1}, {3, 3, 3}, {9, -4, 7, 0, 7, 1, -4, 12, 5}, {1, 2, 3, 4, 5, 6, 7, 8},
    };
    std::vector<int32_t> large;
    // Multiplying by 7919 modulo the prime 1009 scatters the indexes without repeating one, so
    // this gives 1,000 different values between -500 and 508 in the same order on each run. Index
    // 1, for example, gives 856 - 500 = 356.
    for (int i = 0; i < 1000; ++i)
        large.push_back((i * 7919) % 1009 - 500);
    cases.push_back(large);
    for (const std::vector<int32_t>& values : cases)
    {
        Ints* ints = NewInts(values);
        int32_t version = ints->_version;
        list::Sort(ints, ascending);
        std::vector<int32_t> expected = values;
        // The library sort on a copy serves as the reference. Equal ints can't be told apart, so
        // it doesn't matter whether either sort is stable.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, Contents(ints)) << values.size() << " elements";
        // Sorting counts as one change even for the empty and the one-element list, where nothing
        // moves.
        EXPECT_EQ(version + 1, ints->_version);
    }
    EXPECT_EQ(System_ArgumentNullException.get(), RaisedBy([&] { list::Sort(NewInts({2, 1}), static_cast<Comparison<int32_t>*>(nullptr)); }));

    // What the comparison raises comes out wrapped, the elements all still there.
    auto* fails = NewDelegate<Comparison<int32_t>>(List_Int32_Comparison, "FailsToCompare", 2);
    Ints* ints = NewInts({3, 1, 2});
    int32_t version = ints->_version;
    Object* raised = nullptr;
    // Written out instead of using RaisedBy because the exception object itself is needed, for its
    // class, its message and its inner exception.
    try
    {
        list::Sort(ints, fails);
    }
    catch (const ManagedException& e)
    {
        raised = e.exception();
    }
    ASSERT_NE(nullptr, raised);
    EXPECT_EQ(System_InvalidOperationException.get(), kavrin_object_get_class(raised));
    EXPECT_EQ("Failed to compare two elements in the array.", MessageOf(raised));
    auto* inner = reinterpret_cast<corlib::Exception*>(raised)->_innerException;
    ASSERT_NE(nullptr, inner);
    // The exception that the callback raised is kept as the inner one, so the original cause isn't
    // lost.
    EXPECT_EQ(System_InvalidCastException.get(), kavrin_object_get_class(&inner->header));
    // The order after a failed sort isn't specified. Sorting a copy checks only that 1, 2 and 3
    // are each still there.
    std::vector<int32_t> after = Contents(ints);
    std::sort(after.begin(), after.end());
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), after);
    // Unlike a successful sort, a failed one doesn't advance the version.
    EXPECT_EQ(version, ints->_version);
}

// Leaves 2,000 unreferenced items for the collector. Kept out of line so that its temporaries live
// in a frame of their own, not in the test's.
[[gnu::noinline]] void SortGarbage()
{
    for (int i = 0; i < 2000; ++i)
        kavrin_object_new(CollectionTests_Item);
}

// Comparisons that are no strict weak order on 1,000 elements: the sort ends, touches nothing past
// the list's count (the spare capacity stays null) and leaves every element there exactly once.
TEST_F(KavrinCollections, SortSurvivesAComparisonThatIsNoStrictWeakOrder)
{
    constexpr int kCount = 1000;
    const char* comparisons[] = {"ByDistance", "AlwaysMinusOne", "Erratic"};
    for (const char* name : comparisons)
    {
        auto* compare = NewDelegate<Comparison<Item*>>(List_Item_Comparison, name, 2);
        // The handle keeps the list alive through the allocations and the collection below until
        // it is freed at the end of the round.
        uint32_t handle = kavrin_gchandle_new(kavrin_object_new(List_Item), false);
        auto* items = reinterpret_cast<Items*>(kavrin_gchandle_get_target(handle));
        // Room for 1,024 elements, so the adds never replace the array, and 24 slots stay null
        // behind the count to reveal a sort that writes too far.
        list::CtorCapacity(items, kCount + 24);
        // Each third item, beginning with id 0, gets NaN as its distance, 334 in all. The rest
        // take values from 0 to 100, so ByDistance meets mixed pairs throughout the list.
        for (int i = 0; i < kCount; ++i)
            list::Add(items, NewItem(i, i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                   : static_cast<float>((i * 37) % 101)));
        SortGarbage();
        list::Sort(items, compare);
        // Collects between the sort and the checks, so the elements are examined after the
        // collector has walked the rearranged array.
        kavrin_gc_collect(0);
        ASSERT_EQ(kCount, list::GetCount(items)) << name;
        std::vector<int> seen(kCount, 0);
        for (int i = 0; i < kCount; ++i)
        {
            Item* item = list::GetItem(items, i);
            ASSERT_NE(nullptr, item) << name << " index " << i;
            ASSERT_EQ(CollectionTests_Item.get(), kavrin_object_get_class(&item->header));
            // Checked before the id is used as an index into seen.
            ASSERT_TRUE(item->id >= 0 && item->id < kCount);
            ++seen[static_cast<size_t>(item->id)];
        }
        // A lost element leaves 0 here and a doubled one leaves 2. The count alone would miss one
        // element overwritten by another, since the list would still hold 1,000.
        for (int id = 0; id < kCount; ++id)
            ASSERT_EQ(1, seen[static_cast<size_t>(id)]) << name << " element " << id;
        for (int i = kCount; i < list::GetCapacity(items); ++i)
            ASSERT_EQ(nullptr, list::Items(items)[i]) << name << ": wrote past the count at " << i;
        kavrin_gchandle_free(handle);
    }
    // A comparison that grows and writes the list: the sort stays on the array it started with.
    auto* changes = NewDelegate<Comparison<int32_t>>(List_Int32_Comparison, "ChangesTheList", 2);
    std::vector<int32_t> values;
    for (int32_t i = 0; i < 32; ++i)
        values.push_back(i);
    g_ListTouchedByPredicate = NewInts(values);     // 32 of capacity 32: the first Add replaces the array
    // Keeps hold of the array the sort starts on, because the list's own _items points to another
    // one after the first comparison.
    Array* started = g_ListTouchedByPredicate->_items;
    list::Sort(g_ListTouchedByPredicate, changes);
    EXPECT_NE(started, g_ListTouchedByPredicate->_items);
    // Reaching 64 takes 32 adds, one per comparison, so this also shows that the callback kept
    // running after the list had moved to a new array.
    EXPECT_EQ(64, list::GetCount(g_ListTouchedByPredicate));
    // Reads the 32 elements from the old array, where the sort did its work. They are sorted again
    // because this comparison promises no order, only that no value is lost.
    std::vector<int32_t> sortedCopy(ArrayElements<int32_t>(started), ArrayElements<int32_t>(started) + 32);
    std::sort(sortedCopy.begin(), sortedCopy.end());
    EXPECT_EQ(values, sortedCopy) << "the old array holds a permutation of what it held";
    EXPECT_EQ(-1, list::GetItem(g_ListTouchedByPredicate, 0)) << "the writes went to the list's new array";
    // Slots behind the 64 elements still hold 0, so nothing was written past the count of the new
    // array either.
    for (int i = 64; i < list::GetCapacity(g_ListTouchedByPredicate); ++i)
        ASSERT_EQ(0, list::Items(g_ListTouchedByPredicate)[i]) << i;
    g_ListTouchedByPredicate = nullptr;

    // With NaN present no order is promised; without NaN the same comparison is a strict weak
    // order and sorts.
    auto* byDistance = NewDelegate<Comparison<Item*>>(List_Item_Comparison, "ByDistance", 2);
    auto* items = reinterpret_cast<Items*>(kavrin_object_new(List_Item));
    // 200 items share 101 possible distances, so values repeat: items 0 and 101 both get 0. That
    // is why neighbours are compared with "less or equal" below.
    for (int i = 0; i < 200; ++i)
        list::Add(items, NewItem(i, static_cast<float>((i * 37) % 101)));
    list::Sort(items, byDistance);
    for (int i = 1; i < 200; ++i)
        ASSERT_LE(list::GetItem(items, i - 1)->distance, list::GetItem(items, i)->distance) << i;
}

TEST_F(KavrinCollections, ListEnumerationAndModificationDuringIt)
{
    Ints* ints = NewInts({3, 1, 4});
    ListEnumerator<int32_t> e = list::GetEnumerator(ints);
    std::vector<int32_t> seen;
    while (list::EnumeratorMoveNext(&e))
        seen.push_back(list::EnumeratorGetCurrent(&e));
    EXPECT_EQ((std::vector<int32_t>{3, 1, 4}), seen);
    EXPECT_FALSE(list::EnumeratorMoveNext(&e)) << "stays at the end";
    // Once past the end, the current element is the type's default value and no longer the last
    // one, 4.
    EXPECT_EQ(0, list::EnumeratorGetCurrent(&e));

    ListEnumerator<int32_t> empty = list::GetEnumerator(NewInts({}));
    EXPECT_FALSE(list::EnumeratorMoveNext(&empty));

    // Each kind of modification makes the next MoveNext raise, also after the last element.
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because these lambdas capture nothing; they get the
        // list as their argument.
        void (*modify)(Ints*);
        // How far the enumerator gets before the change. 0 changes the list before the first step;
        // 3 has consumed all three elements, where MoveNext would otherwise just return false.
        int movesBefore;
    } cases[] = {
        {"Add", [](Ints* l) { list::Add(l, 9); }, 1},
        {"Insert", [](Ints* l) { list::Insert(l, 0, 9); }, 1},
        {"RemoveAt", [](Ints* l) { list::RemoveAt(l, 0); }, 2},
        {"set_Item", [](Ints* l) { list::SetItem(l, 0, 9); }, 3},
        {"Clear", [](Ints* l) { list::Clear(l); }, 3},
        {"Remove", [](Ints* l) { list::Remove(l, 4); }, 0},
    };
    for (const Case& c : cases)
    {
        Ints* list = NewInts({3, 1, 4});
        ListEnumerator<int32_t> it = list::GetEnumerator(list);
        for (int i = 0; i < c.movesBefore; ++i)
            ASSERT_TRUE(list::EnumeratorMoveNext(&it)) << c.what;
        c.modify(list);
        EXPECT_EQ("Collection was modified; enumeration operation may not execute.",
                  MessageRaisedBy([&] { list::EnumeratorMoveNext(&it); }))
            << c.what;
        // Steps the same enumerator again: the first raise doesn't use up the error or move the
        // enumerator to its end.
        EXPECT_EQ(System_InvalidOperationException.get(), RaisedBy([&] { list::EnumeratorMoveNext(&it); })) << c.what;
    }
    // A failed Remove and reads are no modification.
    Ints* list = NewInts({3, 1});
    ListEnumerator<int32_t> it = list::GetEnumerator(list);
    ASSERT_TRUE(list::EnumeratorMoveNext(&it));
    EXPECT_FALSE(list::Remove(list, 42));
    EXPECT_TRUE(list::Contains(list, 1));
    EXPECT_TRUE(list::EnumeratorMoveNext(&it));
    EXPECT_EQ(1, list::EnumeratorGetCurrent(&it));

    // Through the invoke entry: GetEnumerator boxes the struct, MoveNext runs on its data.
    Object* exception = nullptr;
    Object* boxed = kavrin_runtime_invoke(kavrin_class_get_method_from_name(List_Int32, "GetEnumerator", 0),
                                          NewInts({6}), nullptr, &exception);
    ASSERT_EQ(nullptr, exception);
    ASSERT_EQ(List_Int32_Enumerator.get(), kavrin_object_get_class(boxed));
    // Points at the data inside the box, not at a copy. MoveNext therefore advances the same
    // enumerator that get_Current reads afterwards.
    void* data = kavrin_object_unbox(boxed);
    Object* moved = kavrin_runtime_invoke(kavrin_class_get_method_from_name(List_Int32_Enumerator, "MoveNext", 0),
                                          data, nullptr, &exception);
    ASSERT_EQ(nullptr, exception);
    EXPECT_TRUE(*static_cast<bool*>(kavrin_object_unbox(moved)));
    Object* current = kavrin_runtime_invoke(
        kavrin_class_get_method_from_name(List_Int32_Enumerator, "get_Current", 0), data, nullptr, &exception);
    EXPECT_EQ(6, *static_cast<int32_t*>(kavrin_object_unbox(current)));
}

TEST_F(KavrinCollections, DictionaryFindsEqualByValueReferenceKeys)
{
    namespace dict = dictionary_detail;
    auto* table = reinterpret_cast<Dictionary<ValueKey*, int32_t>*>(kavrin_object_new(Dictionary_ValueKey_Int));
    dict::Add(table, NewKey(1), 10);
    dict::Add(table, NewKey(2), 20);
    // Reset after the two adds, so only comparisons made by the lookup below are counted.
    g_ValueKeyEqualsCalls = 0;
    EXPECT_TRUE(dict::ContainsKey(table, NewKey(1))) << "another object equal by value";
    // A table that compared references would never call the override, and the count would stay 0.
    EXPECT_GT(g_ValueKeyEqualsCalls, 0) << "the override decided";
    EXPECT_EQ(20, dict::GetItem(table, NewKey(2)));
    EXPECT_EQ(System_ArgumentException.get(), RaisedBy([&] { dict::Add(table, NewKey(2), 21); })) << "duplicate";
    // Add refuses a key that is already there and leaves its value alone, while SetItem overwrites
    // it: the value goes from 20 to 22 and the count stays at 2.
    dict::SetItem(table, NewKey(2), 22);
    EXPECT_EQ(2, dict::GetCount(table));
    EXPECT_EQ(22, dict::GetItem(table, NewKey(2)));
    EXPECT_EQ(System_Collections_Generic_KeyNotFoundException.get(),
              RaisedBy([&] { dict::GetItem(table, NewKey(3)); }));
    EXPECT_TRUE(dict::Remove(table, NewKey(1)));
    EXPECT_FALSE(dict::Remove(table, NewKey(1))) << "a missing key";
    EXPECT_EQ(1, dict::GetCount(table));
}

TEST_F(KavrinCollections, DictionaryRejectsNullKeysInEveryMember)
{
    namespace dict = dictionary_detail;
    auto* table = reinterpret_cast<Dictionary<ValueKey*, int32_t>*>(kavrin_object_new(Dictionary_ValueKey_Int));
    dict::Add(table, NewKey(1), 10);
    // A typed null, so that template deduction sees a ValueKey pointer as the key.
    ValueKey* none = nullptr;
    int32_t out = 0;
    struct Case
    {
        const char* member;
        std::function<void()> call;
    } cases[] = {
        {"Add", [&] { dict::Add(table, none, 1); }},
        {"set_Item", [&] { dict::SetItem(table, none, 1); }},
        {"get_Item", [&] { dict::GetItem(table, none); }},
        {"TryGetValue", [&] { dict::TryGetValue(table, none, out); }},
        {"ContainsKey", [&] { dict::ContainsKey(table, none); }},
        {"Remove", [&] { dict::Remove(table, none); }},
    };
    // Lookups and Remove refuse null as well, instead of reporting a missing key. The hash set
    // differs: there null is an ordinary element.
    for (const Case& c : cases)
        EXPECT_EQ(System_ArgumentNullException.get(), RaisedBy(c.call)) << c.member;
    // The refused Add and set_Item must not leave an entry behind, so only key 1 remains.
    EXPECT_EQ(1, dict::GetCount(table));
}

TEST_F(KavrinCollections, DictionaryEnumerationInInsertionOrder)
{
    namespace dict = dictionary_detail;
    using Names = Dictionary<int32_t, String*>;
    auto* names = reinterpret_cast<Names*>(kavrin_object_new(Dictionary_Int_String));
    // Walks the dictionary with its struct enumerator and copies each string into C++, so that
    // results from different moments can be compared after the table has changed.
    auto enumerate = [](Names* d) {
        std::vector<std::pair<int32_t, std::string>> seen;
        DictionaryEnumerator<int32_t, String*> e = dict::GetEnumerator(d);
        while (dict::EnumeratorMoveNext(&e))
        {
            // Kept in a local because the pair is returned by value and its getters need an
            // address.
            KeyValuePair<int32_t, String*> pair = dict::EnumeratorGetCurrent(&e);
            seen.emplace_back(dict::PairGetKey(&pair), Tests::Utf8(dict::PairGetValue(&pair)));
        }
        return seen;
    };
    using Seen = std::vector<std::pair<int32_t, std::string>>;
    EXPECT_EQ(Seen{}, enumerate(names)) << "empty";
    const int32_t keys[] = {50, 3, 17, 8, 1000, 4, 21, 9, 33};     // more than the first 7 buckets: grows
    Seen expected;
    for (int32_t key : keys)
    {
        std::string text = "v" + std::to_string(key);
        dict::Add(names, key, kavrin_string_new(text.c_str()));
        expected.emplace_back(key, text);
    }
    EXPECT_EQ(expected, enumerate(names));
    // After a removal the freed slot is skipped, and the next addition reuses it.
    dict::Remove(names, 17);
    expected.erase(expected.begin() + 2);
    EXPECT_EQ(expected, enumerate(names));
    dict::Add(names, 77, kavrin_string_new("v77"));
    // Key 77 takes over the slot that 17 left, so it shows up third and not last. Enumeration
    // follows the slots, which equals insertion order only as long as nothing has been removed.
    expected.insert(expected.begin() + 2, {77, "v77"});
    EXPECT_EQ(expected, enumerate(names));

    // Keys and Values: the same order, one part each.
    auto* keysView = dict::GetKeys(names);
    auto* valuesView = dict::GetValues(names);
    ASSERT_EQ(Dictionary_Int_String_Keys.get(), kavrin_object_get_class(&keysView->header));
    ASSERT_EQ(Dictionary_Int_String_Values.get(), kavrin_object_get_class(&valuesView->header));
    EXPECT_EQ(static_cast<int32_t>(expected.size()), dict::PartGetCount(keysView));
    EXPECT_EQ(static_cast<int32_t>(expected.size()), dict::PartGetCount(valuesView));
    Seen parts;
    auto keyIt = dict::PartGetEnumerator(keysView);
    auto valueIt = dict::PartGetEnumerator(valuesView);
    // The keys drive the loop. The values must have an element for each key and end right after
    // the last one, which the check behind the loop confirms.
    while (dict::PartEnumeratorMoveNext(&keyIt))
    {
        ASSERT_TRUE(dict::PartEnumeratorMoveNext(&valueIt));
        parts.emplace_back(dict::PartEnumeratorGetCurrent(&keyIt), Tests::Utf8(dict::PartEnumeratorGetCurrent(&valueIt)));
    }
    EXPECT_FALSE(dict::PartEnumeratorMoveNext(&valueIt));
    EXPECT_EQ(expected, parts);
    // Taken before the next addition so that it goes stale: an enumerator over Keys follows
    // changes to the dictionary, not to the view object.
    auto staleKeys = dict::PartGetEnumerator(keysView);
    dict::Add(names, 600, kavrin_string_new("v600"));
    EXPECT_EQ(System_InvalidOperationException.get(), RaisedBy([&] { dict::PartEnumeratorMoveNext(&staleKeys); }));
    // The list of expected pairs was not extended with 600, hence the + 1. The view made earlier
    // sees the new entry because it counts the dictionary's own entries.
    EXPECT_EQ(static_cast<int32_t>(expected.size()) + 1, dict::PartGetCount(keysView)) << "a view, not a copy";

    // The cases run in order on one dictionary and build on each other: key 3 still has to be
    // there for set_Item and key 50 for Remove, so Clear comes last.
    struct Case
    {
        const char* what;
        std::function<void()> modify;
    } cases[] = {
        {"Add", [&] { dict::Add(names, 500, kavrin_string_new("x")); }},
        {"set_Item", [&] { dict::SetItem(names, 3, kavrin_string_new("y")); }},
        {"Remove", [&] { dict::Remove(names, 50); }},
        {"Clear", [&] { dict::Clear(names); }},
    };
    for (const Case& c : cases)
    {
        // A new enumerator for each case, taken before the change. Overwriting the value of an
        // existing key also makes it stale, although the count stays the same.
        DictionaryEnumerator<int32_t, String*> e = dict::GetEnumerator(names);
        c.modify();
        EXPECT_EQ(System_InvalidOperationException.get(), RaisedBy([&] { dict::EnumeratorMoveNext(&e); })) << c.what;
    }
}

TEST_F(KavrinCollections, HashSetMembers)
{
    namespace set = hashset_detail;
    auto* keys = reinterpret_cast<HashSet<ValueKey*>*>(kavrin_object_new(HashSet_ValueKey));
    // Asked before the first Add, when the set is only a freshly allocated object; both calls must
    // answer false and not raise.
    EXPECT_FALSE(set::Contains(keys, NewKey(1))) << "empty";
    EXPECT_FALSE(set::Remove(keys, NewKey(1))) << "empty";
    EXPECT_TRUE(set::Add(keys, NewKey(1)));
    EXPECT_FALSE(set::Add(keys, NewKey(1))) << "equal by value: already there";
    EXPECT_TRUE(set::Add(keys, static_cast<ValueKey*>(nullptr))) << "null is an element";
    EXPECT_TRUE(set::Contains(keys, static_cast<ValueKey*>(nullptr)));
    EXPECT_EQ(2, set::GetCount(keys));
    EXPECT_TRUE(set::Remove(keys, NewKey(1)));
    EXPECT_FALSE(set::Contains(keys, NewKey(1)));
    EXPECT_EQ(1, set::GetCount(keys));

    auto* ints = reinterpret_cast<HashSet<int32_t>*>(kavrin_object_new(HashSet_Int));
    for (int32_t i = 0; i < 100; ++i)
        EXPECT_TRUE(set::Add(ints, i * 3));
    // Removes 0, 6, 12 and so on up to 294. The multiples 3, 9, 15 up to 297 stay, which are
    // exactly the numbers whose remainder by 6 is 3.
    for (int32_t i = 0; i < 100; i += 2)
        EXPECT_TRUE(set::Remove(ints, i * 3));
    EXPECT_EQ(50, set::GetCount(ints));
    // Asks for each number from 0 to 299, so numbers never added are tested along with the kept
    // and the removed ones.
    for (int32_t i = 0; i < 300; ++i)
        ASSERT_EQ(i % 6 == 3, set::Contains(ints, i)) << i;
    std::vector<int32_t> seen;
    HashSetEnumerator<int32_t> e = set::GetEnumerator(ints);
    while (set::EnumeratorMoveNext(&e))
        seen.push_back(set::EnumeratorGetCurrent(&e));
    std::vector<int32_t> expected;
    for (int32_t i = 1; i < 100; i += 2)
        expected.push_back(i * 3);
    EXPECT_EQ(expected, seen) << "slot order, the freed slots skipped";

    HashSetEnumerator<int32_t> during = set::GetEnumerator(ints);
    ASSERT_TRUE(set::EnumeratorMoveNext(&during));
    // 3 survived the removals above, so this Add finds it and leaves the version alone; the
    // running enumerator can take another step.
    EXPECT_FALSE(set::Add(ints, 3)) << "already there: no modification";
    EXPECT_TRUE(set::EnumeratorMoveNext(&during));
    // 1 is no multiple of 3 and therefore new, so this Add is a real change and the next step of
    // the enumerator raises.
    EXPECT_TRUE(set::Add(ints, 1));
    EXPECT_EQ(System_InvalidOperationException.get(), RaisedBy([&] { set::EnumeratorMoveNext(&during); }));

    set::Clear(ints);
    EXPECT_EQ(0, set::GetCount(ints));
    // 9 was an element until the Clear, so finding it now would mean that an old entry can still
    // be reached.
    EXPECT_FALSE(set::Contains(ints, 9));
    EXPECT_TRUE(set::Add(ints, 9));
    EXPECT_EQ(1, set::GetCount(ints));
}

TEST_F(KavrinCollections, StackMembers)
{
    namespace stack = stack_detail;
    auto* ints = reinterpret_cast<Stack<int32_t>*>(kavrin_object_new(Stack_Int));
    struct EmptyCase
    {
        const char* member;
        std::function<void()> call;
    } empties[] = {
        {"Pop", [&] { stack::Pop(ints); }},
        {"Peek", [&] { stack::Peek(ints); }},
    };
    // Each call runs twice, once for the class and once for the message. That works because a
    // refused Pop or Peek leaves the empty stack unchanged.
    for (const EmptyCase& c : empties)
    {
        EXPECT_EQ(System_InvalidOperationException.get(), RaisedBy(c.call)) << c.member;
        EXPECT_EQ("Stack empty.", MessageRaisedBy(c.call)) << c.member;
    }
    for (int32_t i = 1; i <= 5; ++i)     // past the first array of 4
        stack::Push(ints, i);
    EXPECT_EQ(5, stack::GetCount(ints));
    EXPECT_EQ(5, stack::Peek(ints));
    EXPECT_TRUE(stack::Contains(ints, 1));
    EXPECT_FALSE(stack::Contains(ints, 6));
    // Popping gives 5 down to 1, which also shows that the elements kept their order when the
    // array grew.
    for (int32_t i = 5; i >= 1; --i)
        EXPECT_EQ(i, stack::Pop(ints));
    EXPECT_EQ(System_InvalidOperationException.get(), RaisedBy([&] { stack::Pop(ints); })) << "emptied again";
    // The stack remains usable after it has been emptied by Pop, and Clear on a stack with an
    // element makes Peek raise again.
    stack::Push(ints, 8);
    stack::Clear(ints);
    EXPECT_EQ(0, stack::GetCount(ints));
    EXPECT_EQ(System_InvalidOperationException.get(), RaisedBy([&] { stack::Peek(ints); }));

    // A popped reference no longer sits in the array.
    auto* items = reinterpret_cast<Stack<Item*>*>(kavrin_object_new(Stack_Item));
    Item* item = NewItem(1, 0);
    stack::Push(items, item);
    EXPECT_EQ(item, stack::Pop(items));
    // The count is already 0, but a reference left in the slot would keep the item alive for as
    // long as the stack exists.
    EXPECT_EQ(nullptr, (*items->_array)[0]);
}

// Kept out of line so that the raw pointers to the new elements live in this frame and are gone
// when it returns. It takes handles, not objects, so the caller has no direct reference either.
[[gnu::noinline]] void FillReachableOnlyThroughCollections(uint32_t setHandle, uint32_t stackHandle, uint32_t listHandle)
{
    auto* keys = reinterpret_cast<HashSet<ValueKey*>*>(kavrin_gchandle_get_target(setHandle));
    auto* stack = reinterpret_cast<Stack<Item*>*>(kavrin_gchandle_get_target(stackHandle));
    auto* items = reinterpret_cast<Items*>(kavrin_gchandle_get_target(listHandle));
    for (int32_t i = 0; i < 300; ++i)
    {
        hashset_detail::Add(keys, NewKey(i));
        stack_detail::Push(stack, NewItem(i, 0));
        // Inserting at the front reverses the order: the item with id i ends up at index 299 - i.
        // It also moves all existing references on each round, while new objects are being
        // allocated.
        list::Insert(items, 0, NewItem(i, 0));
    }
    // Plenty of unreferenced objects, so the collector has memory to reclaim around the elements
    // that must survive.
    for (int i = 0; i < 20000; ++i)
        kavrin_object_new(CollectionTests_Item);
    volatile char scrub[32 * 1024];
    // Overwrites 32 KB of stack, so that old element pointers left there aren't taken for live
    // references if the stack is scanned.
    std::memset(const_cast<char*>(scrub), 0, sizeof(scrub));
}

// The elements live only in the collections' managed arrays across full collections.
TEST_F(KavrinCollections, ElementsReachableOnlyThroughTheCollectionsSurviveCollections)
{
    // These three handles are the only roots the test sets up: what the collections contain has to
    // be found through their arrays.
    uint32_t setHandle = kavrin_gchandle_new(kavrin_object_new(HashSet_ValueKey), false);
    uint32_t stackHandle = kavrin_gchandle_new(kavrin_object_new(Stack_Item), false);
    uint32_t listHandle = kavrin_gchandle_new(kavrin_object_new(List_Item), false);
    FillReachableOnlyThroughCollections(setHandle, stackHandle, listHandle);
    kavrin_gc_collect(0);
    kavrin_gc_collect(0);
    // Fetched from the handles only after both collections, so no local pointer to a collection
    // was held by this function while they ran.
    auto* keys = reinterpret_cast<HashSet<ValueKey*>*>(kavrin_gchandle_get_target(setHandle));
    auto* stack = reinterpret_cast<Stack<Item*>*>(kavrin_gchandle_get_target(stackHandle));
    auto* items = reinterpret_cast<Items*>(kavrin_gchandle_get_target(listHandle));
    for (int32_t i = 0; i < 300; ++i)
    {
        // Looks each key up with a new object equal by value, so the surviving key has to be
        // intact enough for both its hash and its Equals.
        ASSERT_TRUE(hashset_detail::Contains(keys, NewKey(i))) << i;
        // Undoes the reversed order from inserting at the front: id 0 is at index 299 and id 299
        // at index 0.
        Item* item = list::GetItem(items, 299 - i);
        ASSERT_EQ(CollectionTests_Item.get(), kavrin_object_get_class(&item->header));
        ASSERT_EQ(i, item->id);
    }
    // The stack returns the last item first, so the ids are expected from 299 down to 0.
    for (int32_t i = 299; i >= 0; --i)
    {
        Item* item = stack_detail::Pop(stack);
        ASSERT_EQ(CollectionTests_Item.get(), kavrin_object_get_class(&item->header));
        ASSERT_EQ(i, item->id);
    }
    kavrin_gchandle_free(setHandle);
    kavrin_gchandle_free(stackHandle);
    kavrin_gchandle_free(listHandle);
}

TEST_F(KavrinCollections, FuncAndPredicateInvoke)
{
    auto* distanceOf = NewDelegate<Func<Item*, float>>(Func_Item_Float, "DistanceOf", 1);
    // The direct route from C++ through the delegate's base: 2.5 doubled is 5. The values used
    // here are exact in binary, so comparing floats for equality is reliable.
    EXPECT_EQ(5.0f, InvokeDelegate<float>(&distanceOf->base, NewItem(0, 2.5f)));
    Object* exception = nullptr;
    void* args[] = {NewItem(0, 4.0f)};
    // The same delegate through its registered Invoke method, with the delegate itself as the
    // instance; the float comes back boxed.
    Object* result = kavrin_runtime_invoke(kavrin_class_get_method_from_name(Func_Item_Float, "Invoke", 1),
                                           &distanceOf->base.header, args, &exception);
    ASSERT_EQ(nullptr, exception);
    EXPECT_EQ(8.0f, *static_cast<float*>(kavrin_object_unbox(result)));

    // A method of another shape is refused for the delegate type.
    EXPECT_EQ(System_ArgumentException.get(), RaisedBy([] {
                  // IsEven has one parameter, as the delegate type does, but it takes an int and
                  // returns a bool instead of taking an Item and returning a float. A check of the
                  // parameter count alone would accept it.
                  kavrin_delegate_new(Func_Item_Float, nullptr,
                                      kavrin_class_get_method_from_name(CollectionTests_Callbacks, "IsEven", 1));
              }));
}
}

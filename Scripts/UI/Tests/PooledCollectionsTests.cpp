// The widget library's pooled collections, called through the runtime as script code calls them:
// the indexed set's order after removals, its sort, predicate removal and refused additions, the
// object pool's reuse and double give-back report, and the list pool's emptied lists.

#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"
#include "Scripts/UI/UI.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

// Drives the indexed set, the object pool and the list pool by looking up their script methods and
// invoking them, with one-letter items so that a whole set can be compared as a string such as
// "adc". A set test builds its start state with SetOf, performs one kind of change and reads the
// result back with Order, which also compares the set's list with its map. Predicates and
// comparisons are static functions registered at the end of the file and wrapped in delegates, so
// they take their input from the two globals. Those globals and the log records outlive a test and
// are cleared in SetUp.
KAVRIN_DECLARE_CLASS(List_UIObject_Predicate);
KAVRIN_DECLARE_CLASS(List_UIObject_Comparison);
KAVRIN_DECLARE_CLASS(UIPooledTests_Calls);

namespace UIPooledTests
{
using namespace scripttest;
using ZolvaEngine::UI::IndexedSet;

// Items are plain objects, named by letter for readable expectations.
std::map<kavrin::Object*, char> g_PooledNames;
// Letters that PooledMatches accepts. The delegate has no target object to carry state, so a test
// fills this set before it calls RemoveAll.
std::set<char> g_PooledMatching;

bool PooledMatches(kavrin::Object* item) { return g_PooledMatching.count(g_PooledNames[item]) != 0; }
// The result is positive when b has the later letter, which puts b first: for a and d it is 'd' -
// 'a' = 3, so d sorts ahead of a.
int32_t PooledCompareDescending(kavrin::Object* a, kavrin::Object* b) { return g_PooledNames[b] - g_PooledNames[a]; }

kavrin::Class* SetClass() { return ZolvaEngine_UI_Collections_IndexedSet_Object; }

class PooledCollections : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kavrin_init("KAVRIN Root Domain");
        ASSERT_EQ(0, kavrin_startup_error_count());
        InstallLogSink();
        LogRecords().clear();
        // The map is keyed by address. Objects of an earlier test may be gone and their addresses
        // reused, so a name left over could label a new object with the wrong letter.
        g_PooledNames.clear();
        g_PooledMatching.clear();
    }

    // One letter stands for one object within a test: a known letter returns the object made
    // earlier, a new letter creates and holds one. That identity is what lets Remove and IndexOf
    // be called with a letter instead of a pointer.
    kavrin::Object* Item(char name)
    {
        for (auto& [object, letter] : g_PooledNames)
            if (letter == name)
                return object;
        kavrin::Object* object = kavrin_object_new(System_Object);
        g_PooledNames[object] = name;
        m_Keep.push_back(kavrin_gchandle_new(object, false));
        return object;
    }

    // Adds the letters from left to right, so a letter's index in names is its position in the
    // set. The letters must differ, since Add raises on a duplicate.
    IndexedSet* SetOf(const std::string& names)
    {
        auto* set = reinterpret_cast<IndexedSet*>(kavrin_object_new(SetClass()));
        Invoke<void>(FindMember(SetClass(), ".ctor", {}), set);
        m_Keep.push_back(kavrin_gchandle_new(&set->header, false));
        for (char name : names)
            Add(set, name);
        return set;
    }

    void Add(IndexedSet* set, char name) { Invoke<void>(FindMember(SetClass(), "Add", {"item"}), set, Item(name)); }
    bool Remove(IndexedSet* set, char name) { return Invoke<bool>(FindMember(SetClass(), "Remove", {"item"}), set, Item(name)); }
    int32_t IndexOf(IndexedSet* set, char name) { return Invoke<int32_t>(FindMember(SetClass(), "IndexOf", {"item"}), set, Item(name)); }

    // The items in positional order, read through Count and the indexer; checks the map agrees.
    std::string Order(IndexedSet* set)
    {
        std::string order;
        const int32_t count = Invoke<int32_t>(FindMember(SetClass(), "get_Count", {}), set);
        for (int32_t i = 0; i < count; ++i)
        {
            auto* item = Invoke<kavrin::Object*>(FindMember(SetClass(), "get_Item", {"index"}), set, i);
            order += g_PooledNames[item];
            // IndexOf is called directly here, not through the runtime. The checks are the
            // non-fatal kind because a fatal one needs a function that returns void.
            EXPECT_EQ(i, ZolvaEngine::UI::IndexedSet_IndexOf(set, item)) << "the map disagrees at " << i;
        }
        // The loop visits just the items still in the list, so it cannot notice a map entry left
        // behind by a removed item. Comparing the two counts does.
        EXPECT_EQ(count, kavrin::dictionary_detail::GetCount(set->m_Dictionary)) << "list and map hold different counts";
        return order;
    }

    void TearDown() override
    {
        for (uint32_t handle : m_Keep)
            kavrin_gchandle_free(handle);
    }

    std::vector<uint32_t> m_Keep;
};

// Removal fills the gap with the last item instead of shifting the rest, so order is not kept. For
// "abcd" minus "bd", removing b gives "adc", then d leaves position 1 and c moves there, giving
// "ac".
TEST_F(PooledCollections, RemovalMovesTheLastItemIntoTheFreedPosition)
{
    struct Case
    {
        const char* start;
        const char* removed;
        const char* order;
        bool found;
    };
    const Case cases[] = {
        {"abcd", "b", "adc", true},   // d takes b's position
        {"abcd", "a", "dbc", true},
        {"abcd", "d", "abc", true},   // the last item: the others keep their order
        {"abcd", "x", "abcd", false}, // absent: nothing changes
        {"a", "a", "", true},
        {"abcd", "bd", "ac", true},
        {"abcd", "abcd", "", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.start) + " minus " + c.removed);
        IndexedSet* set = SetOf(c.start);
        Item('x');
        bool found = true;
        // Remove stands on the left of the && so that it runs for each letter, even after an
        // earlier one was not found.
        for (const char* r = c.removed; *r; ++r)
            found = Remove(set, *r) && found;
        EXPECT_EQ(c.found, found);
        EXPECT_EQ(c.order, Order(set));
        for (const char* r = c.removed; *r; ++r)
        {
            // Removed items must be gone from the lookup side too, not just missing from the
            // order.
            EXPECT_EQ(-1, IndexOf(set, *r));
            EXPECT_FALSE(Invoke<bool>(FindMember(SetClass(), "Contains", {"item"}), set, Item(*r)));
        }
    }
}

// The position just freed has to be tested again before moving on. With "abcd" and "ad", removing
// a gives "dbc"; stepping to position 1 at that point would leave d in the set, while testing
// position 0 again removes it and gives "cb".
TEST_F(PooledCollections, RemoveAllTestsTheItemSwappedIntoAFreedPosition)
{
    struct Case
    {
        const char* start;
        const char* matching;
        const char* order;
    };
    const Case cases[] = {
        {"abc", "ac", "b"},   // c is swapped into position 0 and tested again
        {"abc", "abc", ""},
        {"abc", "", "abc"},
        {"abcd", "ad", "cb"}, // d moves to 0 and goes, then c moves to 0
        {"", "a", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.start) + " without " + c.matching);
        IndexedSet* set = SetOf(c.start);
        // The range ends before the terminating zero, so an empty string gives an empty set and
        // nothing matches.
        g_PooledMatching = std::set<char>(c.matching, c.matching + std::strlen(c.matching));
        // The null target goes with a static method. The name and the parameter count of 1 must
        // agree with the registration at the end of the file.
        auto* match = kavrin_delegate_new(List_UIObject_Predicate, nullptr, kavrin_class_get_method_from_name(UIPooledTests_Calls, "Matches", 1));
        Invoke<void>(FindMember(SetClass(), "RemoveAll", {"match"}), set, match);
        EXPECT_EQ(c.order, Order(set));
    }
}

TEST_F(PooledCollections, SortReordersAndRewritesEveryPosition)
{
    const char* starts[] = {"abcd", "dcba", "cadb", "a", ""};
    for (const char* start : starts)
    {
        SCOPED_TRACE(start);
        IndexedSet* set = SetOf(start);
        auto* comparison =
            kavrin_delegate_new(List_UIObject_Comparison, nullptr, kavrin_class_get_method_from_name(UIPooledTests_Calls, "CompareDescending", 2));
        Invoke<void>(FindMember(SetClass(), "Sort", {"sortLayoutFunction"}), set, comparison);
        std::string expected = start;
        // Sorting ascending through reverse iterators leaves the string descending when read
        // forwards: "cadb" becomes "dcba", the order that CompareDescending asks for.
        std::sort(expected.rbegin(), expected.rend());
        EXPECT_EQ(expected, Order(set));   // Order checks IndexOf of each item is its new position
    }
}

TEST_F(PooledCollections, RefusedAdditionsLeaveTheSetAsItWas)
{
    IndexedSet* set = SetOf("abc");
    // A duplicate Add is refused by the map before the list is touched.
    Raised duplicate = RaisedBy([&] { Add(set, 'b'); });
    EXPECT_EQ("System.ArgumentException", duplicate.type);
    EXPECT_EQ("abc", Order(set));
    Raised empty = RaisedBy([&] { Invoke<void>(FindMember(SetClass(), "Add", {"item"}), set, static_cast<kavrin::Object*>(nullptr)); });
    // A null item raises a different exception from a duplicate, and the set is unchanged after
    // either.
    EXPECT_EQ("System.ArgumentNullException", empty.type);
    EXPECT_EQ("abc", Order(set));

    kavrin::Method* addUnique = FindMember(SetClass(), "AddUnique", {"item"});
    // AddUnique reports a present item by returning false, where Add raises. A new item is
    // appended, so d lands at position 3.
    EXPECT_FALSE(Invoke<bool>(addUnique, set, Item('a')));
    EXPECT_EQ("abc", Order(set)) << "a present item keeps its position";
    EXPECT_TRUE(Invoke<bool>(addUnique, set, Item('d')));
    EXPECT_EQ("abcd", Order(set));
}

TEST_F(PooledCollections, IndexerWriteReplacesTheItemInListAndMap)
{
    IndexedSet* set = SetOf("abc");
    Invoke<void>(FindMember(SetClass(), "set_Item", {"index", "value"}), set, int32_t{1}, Item('x'));
    EXPECT_EQ("axc", Order(set));
    EXPECT_EQ(1, IndexOf(set, 'x'));
    // The replaced item must lose its map entry; otherwise b would still be reported at position
    // 1, which now holds x.
    EXPECT_EQ(-1, IndexOf(set, 'b'));

    // Positions exactly at the ends and one past them.
    kavrin::Method* get = FindMember(SetClass(), "get_Item", {"index"});
    EXPECT_EQ(Item('a'), Invoke<kavrin::Object*>(get, set, int32_t{0}));
    EXPECT_EQ(Item('c'), Invoke<kavrin::Object*>(get, set, int32_t{2}));
    EXPECT_EQ("System.ArgumentOutOfRangeException", RaisedBy([&] { Invoke<kavrin::Object*>(get, set, int32_t{3}); }).type);
    EXPECT_EQ("System.ArgumentOutOfRangeException", RaisedBy([&] { Invoke<kavrin::Object*>(get, set, int32_t{-1}); }).type);
    EXPECT_EQ("System.ArgumentOutOfRangeException",
              RaisedBy([&] { Invoke<void>(FindMember(SetClass(), "RemoveAt", {"index"}), set, int32_t{3}); }).type);
    // The refused reads and the refused RemoveAt must not have changed the order.
    EXPECT_EQ("axc", Order(set));
}

// Insert raises even for a valid index and an item not yet present, and GetEnumerator raises
// another exception type. Code that walks a set therefore goes through Count and the indexer, as
// Order does.
TEST_F(PooledCollections, InsertAndEnumerationAlwaysRaise)
{
    IndexedSet* set = SetOf("ab");
    EXPECT_EQ("System.NotSupportedException",
              RaisedBy([&] { Invoke<void>(FindMember(SetClass(), "Insert", {"index", "item"}), set, int32_t{0}, Item('c')); }).type);
    EXPECT_EQ("System.NotImplementedException",
              RaisedBy([&] { Invoke<kavrin::Object*>(FindMember(SetClass(), "GetEnumerator", {}), set); }).type);
    EXPECT_EQ("ab", Order(set));
    EXPECT_FALSE(Invoke<bool>(FindMember(SetClass(), "get_IsReadOnly", {}), set));

    kavrin::Method* copyTo = FindMember(SetClass(), "CopyTo", {"array", "arrayIndex"});
    // Three slots for two items, copied from index 1: slot 0 keeps its initial null, which shows
    // that the start index is respected.
    auto* target = reinterpret_cast<kavrin::ArrayOf<kavrin::Object*>*>(kavrin_array_new(System_Object, 3));
    Invoke<void>(copyTo, set, target, int32_t{1});   // exactly fits
    EXPECT_EQ(nullptr, (*target)[0]);
    EXPECT_EQ(Item('a'), (*target)[1]);
    EXPECT_EQ(Item('b'), (*target)[2]);
    // Two items from index 2 would need 4 slots, one more than the array has.
    EXPECT_EQ("System.ArgumentOutOfRangeException", RaisedBy([&] { Invoke<void>(copyTo, set, target, int32_t{2}); }).type);

    Invoke<void>(FindMember(SetClass(), "Clear", {}), set);
    EXPECT_EQ("", Order(set));
    EXPECT_EQ(-1, IndexOf(set, 'a'));
}

// The active count is the number of elements ever made minus the number now lying in the pool. The
// pool creates an element just when it has none to hand out, so a Get after a Release returns x
// again, while the next Get has to make y.
TEST_F(PooledCollections, ObjectPoolReusesAndReportsOnlyAnImmediateSecondRelease)
{
    using namespace ZolvaEngine::UI;
    kavrin::Class* poolClass = ZolvaEngine_UI_ObjectPool_Object;
    ObjectPool* pool = ObjectPool_New(System_Object, nullptr, nullptr);
    uint32_t keep = kavrin_gchandle_new(&pool->header, false);
    kavrin::Method* get = FindMember(poolClass, "Get", {});
    kavrin::Method* release = FindMember(poolClass, "Release", {"element"});
    auto count = [&](const char* name) { return Invoke<int32_t>(FindMember(poolClass, name, {}), pool); };

    kavrin::Object* x = Invoke<kavrin::Object*>(get, pool);
    EXPECT_EQ(1, count("get_countAll"));
    EXPECT_EQ(1, count("get_countActive"));
    Invoke<void>(release, pool, x);
    EXPECT_EQ(0, count("get_countActive"));
    EXPECT_EQ(1, count("get_countInactive"));
    EXPECT_EQ(x, Invoke<kavrin::Object*>(get, pool));
    EXPECT_EQ(1, count("get_countAll")) << "nothing new was made";
    kavrin::Object* y = Invoke<kavrin::Object*>(get, pool);
    EXPECT_EQ(2, count("get_countAll"));

    // x, y, x: nothing reported.
    Invoke<void>(release, pool, x);
    // With y released in between, x is no longer the element released last, so its second release
    // passes without a report. The check compares with the latest release and does not search the
    // whole pool.
    Invoke<void>(release, pool, y);
    Invoke<void>(release, pool, x);
    EXPECT_TRUE(LogRecords().empty());
    // x twice in a row: reported once, on the second, and still pushed.
    Invoke<void>(release, pool, x);
    ASSERT_EQ(1u, LogRecords().size());
    EXPECT_EQ(0, LogRecords()[0].type);
    EXPECT_EQ("Internal error. Trying to release an element that is already in the pool.", LogRecords()[0].text);
    // The pool now holds x, y, x and x, the reported release included. Two elements were made, so
    // the active count is 2 - 4 = -2.
    EXPECT_EQ(4, count("get_countInactive"));
    EXPECT_EQ(-2, count("get_countActive"));
    kavrin_gchandle_free(keep);
}

// Get and Release are static, hence the null instance, and the pool is shared by its users rather
// than made for this test.
TEST_F(PooledCollections, ListPoolHandsOutEmptiedListsWithTheirStorage)
{
    using namespace ZolvaEngine::UI;
    kavrin::Class* poolClass = ZolvaEngine_UI_ListPool_Component;
    kavrin::Method* get = FindMember(poolClass, "Get", {});
    kavrin::Method* release = FindMember(poolClass, "Release", {"list"});
    auto* list = Invoke<ZolvaEngine::EventSystems::ComponentList*>(get, nullptr);
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(0, kavrin::list_detail::GetCount(list));
    kavrin::list_detail::Add(list, static_cast<ZolvaEngine::Component*>(nullptr));
    kavrin::list_detail::Add(list, static_cast<ZolvaEngine::Component*>(nullptr));
    // Two additions force the list to have a backing array. Its address is noted before the
    // release so that the later comparison can tell a cleared list from one given new storage.
    kavrin::Array* storage = list->_items;
    Invoke<void>(release, nullptr, list);
    auto* again = Invoke<ZolvaEngine::EventSystems::ComponentList*>(get, nullptr);
    EXPECT_EQ(list, again);
    EXPECT_EQ(0, kavrin::list_detail::GetCount(again));
    EXPECT_EQ(storage, again->_items);
    // The list has to be back in the pool before the next step, which expects to be handed this
    // same list.
    Invoke<void>(release, nullptr, again);
    // The pool's first names reach the same pool.
    EXPECT_EQ(list, ComponentListPool_Take());
    // Returned at the end because the pool outlives the test.
    ComponentListPool_GiveBack(list);
}
}

// Gives the two callbacks script-visible names. The signature text supplies the names Matches and
// CompareDescending that the tests look up, so a rename here has to be repeated there.
KAVRIN_BEGIN_CLASS(UIPooledTests_Calls, kavrin::Object, "ScriptLayerTests.dll", "public static class UIPooledTests.Calls")
    KAVRIN_METHOD(UIPooledTests::PooledMatches, "public static Matches(obj)")
    KAVRIN_METHOD(UIPooledTests::PooledCompareDescending, "public static CompareDescending(x, y)")
KAVRIN_END_CLASS()

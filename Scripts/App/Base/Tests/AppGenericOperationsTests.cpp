// The application's generic operations that need no engine objects: which values count as a change,
// how placeholders are filled, which elements are logged and with which action and label, and the
// type tests of the stored and table lookups.

#include "Scripts/App/Base/AppGenericOperations.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

// Runs the application's templates on plain values, runtime arrays and a runtime list, with
// lambdas in the roles of translator, log sink and search predicate. The fixture starts the
// runtime before a test body makes its strings, arrays and boxes. Results are turned into standard
// strings and vectors, so a whole sequence of calls is compared at once, while the lookups are
// compared by pointer because identity matters there. Errors raised by the runtime are caught and
// compared by their class name.
KAVRIN_DECLARE_CLASS(List_StoredListener);

namespace AppGenericOperationsTests
{
using scripttest::Utf8;

// A scoped enum does not convert to int32_t by itself, so it checks the template on a type of its
// own beside the plain integer.
enum class Mode : int32_t
{
    Off = 0,
    On = 1,
};

class AppGenericOperations : public ::testing::Test
{
protected:
    void SetUp() override { kavrin_init("KAVRIN Root Domain"); }
};

TEST_F(AppGenericOperations, SetValueIfChangedUsesEachTypesBoxedEquality)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Starting from the same NaN matters: with the language's == a NaN differs from itself, and
    // this call would report a change.
    float f = nan;
    EXPECT_FALSE(App::SetValueIfChanged(f, nan)) << "two NaNs are equal";
    f = 0.0f;
    EXPECT_FALSE(App::SetValueIfChanged(f, -0.0f)) << "0 equals -0";
    // 0.0f == -0.0f holds in C++, so comparing f would not show whether -0 had been written; the
    // sign bit does.
    EXPECT_FALSE(std::signbit(f)) << "an equal value is not stored";
    EXPECT_TRUE(App::SetValueIfChanged(f, nan));
    EXPECT_TRUE(std::isnan(f));

    ZolvaEngine::Vector2 v{1.0f, nan};
    // The y parts are both NaN, so a component compare built on float == would report a change
    // here.
    EXPECT_FALSE(App::SetValueIfChanged(v, ZolvaEngine::Vector2{1.0f, nan}));
    EXPECT_TRUE(App::SetValueIfChanged(v, ZolvaEngine::Vector2{1.0f, 2.0f}));
    EXPECT_EQ(2.0f, v.y);

    bool b = false;
    EXPECT_FALSE(App::SetValueIfChanged(b, false));
    EXPECT_TRUE(App::SetValueIfChanged(b, true));
    int32_t i = 5;
    EXPECT_FALSE(App::SetValueIfChanged(i, 5));
    EXPECT_TRUE(App::SetValueIfChanged(i, -5));
    EXPECT_EQ(-5, i);
    Mode m = Mode::Off;
    EXPECT_FALSE(App::SetValueIfChanged(m, Mode::Off));
    EXPECT_TRUE(App::SetValueIfChanged(m, Mode::On));
    EXPECT_EQ(Mode::On, m);
}

TEST_F(AppGenericOperations, TranslateWithArgsFillsPlaceholdersInIndexOrder)
{
    // Records the keys passed to the translator. The check further down shows one request per
    // call, made with the text key and not with the arguments.
    std::vector<std::string> asked;
    auto translate = [&](kavrin::String* key) {
        asked.push_back(Utf8(key));
        if (Utf8(key) == "greeting")
            return kavrin_string_new("{0} has {1} new {1}-point items");
        return kavrin_string_new("missing: {0}");  // the fallback text
    };
    auto* numbers = reinterpret_cast<kavrin::ArrayOf<int32_t>*>(kavrin_array_new(System_Int32, 2));
    (*numbers)[0] = -12;
    (*numbers)[1] = 3;
    // -12 goes to {0}, and 3 fills both places of {1}: a placeholder may occur more than once.
    EXPECT_EQ("-12 has 3 new 3-point items", Utf8(App::TranslateWithArgs(kavrin_string_new("greeting"), numbers, translate)));
    // The fallback text is filled in the same way. It has no {1}, so the second argument is left
    // over without an error.
    EXPECT_EQ("missing: -12", Utf8(App::TranslateWithArgs(kavrin_string_new("nope"), numbers, translate)));
    EXPECT_EQ((std::vector<std::string>{"greeting", "nope"}), asked);

    auto* none = reinterpret_cast<kavrin::ArrayOf<int32_t>*>(kavrin_array_new(System_Int32, 0));
    // With no arguments nothing is replaced, and the placeholders stay readable in the result.
    EXPECT_EQ("{0} has {1} new {1}-point items", Utf8(App::TranslateWithArgs(kavrin_string_new("greeting"), none, translate)));

    // A value holding a later placeholder is replaced again.
    auto* texts = reinterpret_cast<kavrin::ArrayOf<kavrin::String*>*>(kavrin_array_new(System_String, 2));
    (*texts)[0] = kavrin_string_new("<{1}>");
    (*texts)[1] = kavrin_string_new("x");
    // Index 0 goes first and gives "<{1}> has {1} new {1}-point items"; index 1 then replaces {1}
    // in three places, one of them inside the inserted value. Filling in the other order would
    // leave "<{1}>" in the result.
    EXPECT_EQ("<x> has x new x-point items", Utf8(App::TranslateWithArgs(kavrin_string_new("greeting"), texts, translate)));

    (*texts)[1] = nullptr;
    // A null element raises; it is not filled in as empty text.
    EXPECT_EQ("System.NullReferenceException", scripttest::RaisedClassName([&] { App::TranslateWithArgs(kavrin_string_new("greeting"), texts, translate); }));
    EXPECT_EQ("System.NullReferenceException",
              scripttest::RaisedClassName([&] { App::TranslateWithArgs(kavrin_string_new("greeting"), static_cast<kavrin::ArrayOf<int32_t>*>(nullptr), translate); }));
}

struct Logged
{
    std::string category, action, label;
    int32_t value;
    // Memberwise equality lets the tests compare whole vectors of records, order included.
    bool operator==(const Logged&) const = default;
};

// A std::string cannot hold null, so a null text is recorded as the word "null".
std::string Text(kavrin::String* s) { return s ? Utf8(s) : "null"; }

// Logs the values through LogValuesInRange and returns what reached the sink, in call order. A
// null extra is handed on as a null string, which is not the same case as an empty one.
std::vector<Logged> LogRange(std::initializer_list<int32_t> values, int32_t low, int32_t high, const char* extra, bool swap)
{
    std::vector<Logged> logged;
    auto* elements = reinterpret_cast<kavrin::ArrayOf<int32_t>*>(kavrin_array_new(System_Int32, values.size()));
    uint32_t i = 0;
    for (int32_t v : values)
        (*elements)[i++] = v;
    // The value getter returns the element itself, so low and high apply directly to the numbers
    // in the array.
    App::LogValuesInRange(
        kavrin_string_new("steps"), [](int32_t e) { return kavrin_string_new(("step " + std::to_string(e)).c_str()); },
        [](int32_t e) { return e; }, low, high, elements, extra ? kavrin_string_new(extra) : nullptr, swap,
        [&](kavrin::String* category, kavrin::String* action, kavrin::String* label, int32_t value) {
            // The texts are copied into standard strings here, so the records do not depend on
            // runtime strings after the call.
            logged.push_back({Text(category), Text(action), Text(label), value});
        });
    return logged;
}

TEST_F(AppGenericOperations, LogValuesInRangeLogsTheHalfOpenRangeInOrder)
{
    // Low is included and high is not: of 1 to 4 with bounds 2 and 4, the elements 2 and 3 are
    // logged. The number passed along is -1, not the element's value.
    EXPECT_EQ((std::vector<Logged>{{"steps", "step 2", "tour", -1}, {"steps", "step 3", "tour", -1}}), LogRange({1, 2, 3, 4}, 2, 4, "tour", false));
    EXPECT_EQ((std::vector<Logged>{{"steps", "step 3", "tour", -1}, {"steps", "step 2", "tour", -1}}), LogRange({4, 3, 1, 2}, 2, 4, "tour", false))
        << "array order, not value order";
    EXPECT_TRUE(LogRange({1, 2, 3, 4}, 3, 3, "tour", false).empty()) << "low equal to high logs nothing";
    EXPECT_EQ((std::vector<Logged>{{"steps", "tour", "step 2", -1}}), LogRange({2}, 2, 4, "tour", true)) << "swapped";
    EXPECT_EQ((std::vector<Logged>{{"steps", "step 2", "null", -1}}), LogRange({2}, 2, 4, nullptr, true))
        << "no swap without an extra text: the label's text is the action";
}

TEST_F(AppGenericOperations, StoredAndTableLookupsReturnOnlyObjectsOfTheType)
{
    // The lookups take plain object pointers, so the string is passed by its header.
    kavrin::Object* text = &kavrin_string_new("row")->header;
    int32_t seven = 7;
    kavrin::Object* number = kavrin_value_box(System_Int32, &seven);
    // The same pointer comes back on a type match; a mismatch and a null both give null without
    // raising.
    EXPECT_EQ(text, App::StoredAs(text, System_String));
    EXPECT_EQ(nullptr, App::StoredAs(number, System_String));
    EXPECT_EQ(nullptr, App::StoredAs(nullptr, System_String));

    // A table of stored listeners searched by method name; the predicate holds the key.
    using ZolvaEngine::Events::StoredListener;
    auto* table = reinterpret_cast<kavrin::List<StoredListener*>*>(kavrin_object_new(List_StoredListener));
    // Keeps the row pointers, because the two "beta" rows have equal text and their addresses
    // alone tell the first match from the second.
    std::vector<StoredListener*> rows;
    for (const char* name : {"alpha", "beta", "beta"})
    {
        auto* row = reinterpret_cast<StoredListener*>(kavrin_object_new(ZolvaEngine_Events_StoredListener));
        row->m_Method = kavrin_string_new(name);
        kavrin::list_detail::Add(table, row);
        rows.push_back(row);
    }
    auto keyed = [](const char* key) {
        // Comparing a standard string with the key compares characters, not addresses. The lambda
        // keeps the bare pointer, which is enough for the literals used here.
        return [key](kavrin::Object* row) { return Utf8(reinterpret_cast<StoredListener*>(row)->m_Method) == key; };
    };
    EXPECT_EQ(&rows[1]->header, App::FindInTable(table, keyed("beta"), ZolvaEngine_Events_StoredListener)) << "the first match";
    EXPECT_EQ(nullptr, App::FindInTable(table, keyed("gamma"), ZolvaEngine_Events_StoredListener));
    // The predicate accepts the "alpha" row, but the type test turns the result into null, so a
    // caller cannot tell this from a search without a match.
    EXPECT_EQ(nullptr, App::FindInTable(table, keyed("alpha"), System_String)) << "a match that is not of the type";
}
}

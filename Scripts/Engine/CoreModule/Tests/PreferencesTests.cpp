// Preferences and property names as script code sees them, over a stand-in store and a stand-in
// interning table registered under their binding texts.

#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include "Platform/Kavrin/KavrinBinding.h"

#include <map>
#include <string>

using namespace scripttest;

namespace PrefsTests
{
// Integers and strings are kept in separate maps, so one key can hold a value of both kinds here.
std::map<std::string, int32_t> g_Ints;
std::map<std::string, std::string> g_Strings;
// While this is set, both setters return false and leave their map untouched, which is how a test
// provokes a failed write.
bool g_Refuse = false;
// SetUp does not clear this table, so an id handed out in one test stays valid for the rest of the
// process.
std::map<std::string, int32_t> g_Interned;

bool TrySetInt(kavrin::String* key, int32_t value)
{
    if (g_Refuse)
        return false;
    g_Ints[Utf8(key)] = value;
    return true;
}
bool TrySetString(kavrin::String* key, kavrin::String* value)
{
    if (g_Refuse)
        return false;
    g_Strings[Utf8(key)] = Utf8(value);
    return true;
}
int32_t GetInt(kavrin::String* key, int32_t defaultValue)
{
    // A lookup with find adds no entry for a missing key, so reading cannot spoil the later checks
    // that the maps are empty.
    auto found = g_Ints.find(Utf8(key));
    return found == g_Ints.end() ? defaultValue : found->second;
}
kavrin::String* GetString(kavrin::String* key, kavrin::String* defaultValue)
{
    auto found = g_Strings.find(Utf8(key));
    // A missing key hands back the caller's own default object. A stored text becomes a new string
    // built from a C string, so it would end at an embedded zero character.
    return found == g_Strings.end() ? defaultValue : kavrin_string_new(found->second.c_str());
}
int32_t Intern(kavrin::String* name, int32_t& id)
{
    // emplace keeps an existing entry, so a repeated name gets its first id again. The candidate
    // id uses the size before insertion: the first name gets 100, the second 101.
    auto inserted = g_Interned.emplace(Utf8(name), static_cast<int32_t>(g_Interned.size()) + 100);
    // The id goes out both through the reference and as the return value, and the two have to
    // agree.
    id = inserted.first->second;
    return id;
}

class ScriptPrefsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SetUp runs before each test, but the initialiser of a local static runs once, so the
        // bindings are added a single time per process.
        static const bool registered = [] {
            kavrin::AddInternalCall("ZolvaEngine.PlayerPrefs::TrySetInt", &TrySetInt);
            kavrin::AddInternalCall("ZolvaEngine.PlayerPrefs::TrySetSetString", &TrySetString);
            kavrin::AddInternalCall("ZolvaEngine.PlayerPrefs::GetInt", &GetInt);
            kavrin::AddInternalCall("ZolvaEngine.PlayerPrefs::GetString", &GetString);
            kavrin::AddInternalCall("ZolvaEngine.PropertyNameUtils::PropertyNameFromString_Injected", &Intern);
            return true;
        }();
        (void)registered;
        // The stores are globals shared by the tests; without this reset a key or a refusal from
        // one test would leak into the next.
        g_Ints.clear();
        g_Strings.clear();
        g_Refuse = false;
    }
};

TEST_F(ScriptPrefsTest, MissingKeysGiveTheDefaultsAndLargeValuesRoundTrip)
{
    kavrin::String* missing = kavrin_string_new("never-set");
    // The overload without a default has to supply 0 by itself, while the next call passes -9 and
    // must get exactly that back.
    EXPECT_EQ(0, Invoke<int32_t>(M("PlayerPrefs", "GetInt", {"key"}), nullptr, missing));
    EXPECT_EQ(-9, Invoke<int32_t>(M("PlayerPrefs", "GetInt", {"key", "defaultValue"}), nullptr, missing, int32_t{-9}));
    kavrin::String* text = Invoke<kavrin::String*>(M("PlayerPrefs", "GetString", {"key"}), nullptr, missing);
    ASSERT_NE(nullptr, text);   // the empty string, not null
    EXPECT_EQ("", Utf8(text));

    // 1 << 20 is 1,048,576 characters, with no zero character among them, so the C string
    // conversions on the way keep the full length.
    const std::string huge(1 << 20, 'z');
    Invoke<void>(M("PlayerPrefs", "SetString", {"key", "value"}), nullptr, kavrin_string_new("big"), kavrin_string_new(huge.c_str()));
    EXPECT_EQ(huge, Utf8(Invoke<kavrin::String*>(M("PlayerPrefs", "GetString", {"key"}), nullptr, kavrin_string_new("big"))));
    Invoke<void>(M("PlayerPrefs", "SetInt", {"key", "value"}), nullptr, kavrin_string_new("max"), int32_t{2147483647});
    EXPECT_EQ(2147483647, Invoke<int32_t>(M("PlayerPrefs", "GetInt", {"key"}), nullptr, kavrin_string_new("max")));
}

TEST_F(ScriptPrefsTest, ARefusedWriteRaisesThePreferenceError)
{
    g_Refuse = true;
    // RaisedBy runs the lambda and reports the type name and message of the exception that leaves
    // it, so the test goes on after the throw.
    const Raised intRaised = RaisedBy([] {
        Invoke<void>(M("PlayerPrefs", "SetInt", {"key", "value"}), nullptr, kavrin_string_new("k"), int32_t{1});
    });
    EXPECT_EQ("ZolvaEngine.PlayerPrefsException", intRaised.type);
    EXPECT_FALSE(intRaised.message.empty());
    const Raised stringRaised = RaisedBy([] {
        Invoke<void>(M("PlayerPrefs", "SetString", {"key", "value"}), nullptr, kavrin_string_new("k"), kavrin_string_new("v"));
    });
    EXPECT_EQ("ZolvaEngine.PlayerPrefsException", stringRaised.type);
    // Derived straight from the base exception type.
    EXPECT_EQ(kavrin_class_from_name(kavrin_get_corlib(), "System", "Exception"), kavrin_class_get_parent(CoreClass("PlayerPrefsException")));
    // The refusal must leave no partial write behind in either map.
    EXPECT_TRUE(g_Ints.empty());
    EXPECT_TRUE(g_Strings.empty());
}

TEST_F(ScriptPrefsTest, PropertyNamesFromEqualStringsAreEqualAndHashAlike)
{
    auto fromString = M("PropertyNameUtils", "PropertyNameFromString", {"name"});
    const int32_t a = Invoke<int32_t>(fromString, nullptr, kavrin_string_new("_Color"));
    const int32_t b = Invoke<int32_t>(fromString, nullptr, kavrin_string_new("_Color"));
    const int32_t c = Invoke<int32_t>(fromString, nullptr, kavrin_string_new("_MainTex"));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // Instance methods of a value type take the address of the value. A lone int32 can serve as
    // that value because the id is the property name's whole content.
    int32_t name = a;
    EXPECT_EQ(a, Invoke<int32_t>(M("PropertyName", "GetHashCode", {}), &name));
    EXPECT_TRUE(Invoke<bool>(M("PropertyName", "op_Equality", {"lhs", "rhs"}), nullptr, a, b));
    EXPECT_FALSE(Invoke<bool>(M("PropertyName", "op_Equality", {"lhs", "rhs"}), nullptr, a, c));
    // The text is made from the id, not from the interned string: an id of 100 gives "Unknown:100"
    // and not "_Color".
    EXPECT_EQ("Unknown:" + std::to_string(a), Utf8(Invoke<kavrin::String*>(M("PropertyName", "ToString", {}), &name)));
    // Equals(object) wants a boxed property name: the same id boxed as an integer is not one.
    auto equalsObject = M("PropertyName", "Equals", {"other"});
    // Boxing b and not a shows that equality goes by the id, not by where it came from.
    EXPECT_TRUE(Invoke<bool>(equalsObject, &name, kavrin_value_box(CoreClass("PropertyName"), &b)));
    EXPECT_FALSE(Invoke<bool>(equalsObject, &name, kavrin_value_box(kavrin_class_from_name(kavrin_get_corlib(), "System", "Int32"), &b)));
}
}

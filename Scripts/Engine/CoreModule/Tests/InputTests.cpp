// ZolvaEngine.Input over stand-in natives: the touch array against the count read once, touch
// records passed by address, key-code overloads, the input-method mode and the composition cursor
// passed through.

#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace scripttest;
using ZolvaEngine::Touch;
using ZolvaEngine::Vector2;

namespace InputTests
{
// The native side's current list of fingers. A test assigns it directly, and NativeTouchCount may
// shorten it in the middle of a script call.
std::vector<Touch> g_Touches;
// Touches that end after the count was read (the next GetTouch finds fewer).
size_t g_EndAfterCount = 0;
// Every key number NativeGetKey receives, in call order, so a test can check both the values and
// the number of calls.
std::vector<int32_t> g_Keys;
int32_t g_ImeMode = 0;
Vector2 g_Cursor{};

// Takes the size before it drops g_EndAfterCount entries, so the caller holds a count that can
// already be out of date. With three touches and g_EndAfterCount at 1 it returns 3 and leaves two.
// g_EndAfterCount must not exceed the list's size, because the subtraction is unsigned.
int32_t NativeTouchCount()
{
    const int32_t count = static_cast<int32_t>(g_Touches.size());
    g_Touches.resize(g_Touches.size() - g_EndAfterCount);
    return count;
}
void NativeGetTouch(int32_t index, Touch& touch)
{
    // The sign is tested before the cast, since a negative index turned into size_t would be a
    // huge number. The raise leaves the function, so the copy below runs only with a valid index.
    if (index < 0 || static_cast<size_t>(index) >= g_Touches.size())
        kavrin_raise_argument("Index out of bounds.", nullptr);
    touch = g_Touches[static_cast<size_t>(index)];
}
bool NativeGetKey(int32_t key)
{
    g_Keys.push_back(key);
    // One key counts as held, so a test can tell a returned answer from a constant one.
    return key == 32;
}
int32_t NativeGetIme() { return g_ImeMode; }
void NativeSetIme(int32_t mode) { g_ImeMode = mode; }
void NativeSetCursor(Vector2& value)
{
    g_Cursor = value;
}

// Gives each finger different values, so a record at the wrong index shows up. MakeTouch(1, -2.0f)
// has position (10, 5), delta (-2, 2) and tap count 2. The azimuth is the same for all fingers.
Touch MakeTouch(int32_t finger, float dx)
{
    Touch touch{};
    touch.m_FingerId = finger;
    touch.m_Position = {10.0f * finger, 5.0f};
    touch.m_PositionDelta = {dx, -dx};
    touch.m_TapCount = finger + 1;
    touch.m_AzimuthAngle = 0.5f;
    return touch;
}

// Shares the recording globals among the tests. SetUp empties the touch and key records, while
// g_ImeMode and g_Cursor keep their values, so a test has to set those two before it reads them.
class ScriptInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A function-local static is initialised once, so the natives are registered by the first
        // test that runs and the later ones reuse them.
        static const bool registered = [] {
            kavrin::AddInternalCall("ZolvaEngine.Input::get_touchCount", &NativeTouchCount);
            kavrin::AddInternalCall("ZolvaEngine.Input::INTERNAL_CALL_GetTouch", &NativeGetTouch);
            kavrin::AddInternalCall("ZolvaEngine.Input::GetKeyInt", &NativeGetKey);
            kavrin::AddInternalCall("ZolvaEngine.Input::get_imeCompositionMode", &NativeGetIme);
            kavrin::AddInternalCall("ZolvaEngine.Input::set_imeCompositionMode", &NativeSetIme);
            kavrin::AddInternalCall("ZolvaEngine.Input::INTERNAL_set_compositionCursorPos", &NativeSetCursor);
            return true;
        }();
        (void)registered;
        g_Touches.clear();
        // Must go back to 0, or the next test's first count would try to drop an entry from an
        // empty list.
        g_EndAfterCount = 0;
        g_Keys.clear();
    }
};
}

using namespace InputTests;

TEST_F(ScriptInputTest, TouchesAreTheRecordsOfTheCountReadOnce)
{
    auto* touches = scripttest::Invoke<kavrin::ArrayOf<Touch>*>(M("Input", "get_touches", {}), nullptr);
    // With no touches the script still gets an array object of length 0, not null.
    ASSERT_NE(nullptr, touches);
    EXPECT_EQ(0u, touches->length) << "no finger down";

    g_Touches = {MakeTouch(0, 1.5f), MakeTouch(1, -2.0f), MakeTouch(2, 0.25f)};
    touches = scripttest::Invoke<kavrin::ArrayOf<Touch>*>(M("Input", "get_touches", {}), nullptr);
    ASSERT_EQ(3u, touches->length);
    for (int32_t i = 0; i < 3; ++i)
    {
        // A local copy of the element, whose address then serves as the instance for the Touch
        // getters.
        Touch touch = kavrin::ArrayElements<Touch>(touches)[i];
        EXPECT_EQ(i, scripttest::Invoke<int32_t>(M("Touch", "get_fingerId", {}), &touch));
        const Vector2 delta = scripttest::Invoke<Vector2>(M("Touch", "get_deltaPosition", {}), &touch);
        EXPECT_EQ(g_Touches[static_cast<size_t>(i)].m_PositionDelta.x, delta.x);
        EXPECT_EQ(g_Touches[static_cast<size_t>(i)].m_PositionDelta.y, delta.y);
        // No getter is involved here: the field is read straight from the copied record, so a copy
        // that stopped after the first fields would fail.
        EXPECT_EQ(0.5f, touch.m_AzimuthAngle) << "the whole record is copied";
    }

    const Touch second = scripttest::Invoke<Touch>(M("Input", "GetTouch", {"index"}), nullptr, int32_t{1});
    // Index 1 is finger 1, whose tap count is 1 + 1 = 2.
    EXPECT_EQ(2, second.m_TapCount);
    // 3 is the first index past the three records and -1 lies below the range, so both ends of the
    // check are covered.
    for (int32_t bad : {3, -1})
        EXPECT_EQ("Index out of bounds.", RaisedBy([&] { scripttest::Invoke<Touch>(M("Input", "GetTouch", {"index"}), nullptr, bad); }).message) << bad;

    // A touch that ends between the count and the records raises instead of shortening the array.
    g_EndAfterCount = 1;
    // The count reads 3 and the list shrinks to two, so indexes 0 and 1 succeed and index 2
    // raises.
    EXPECT_EQ("System.ArgumentException", RaisedBy([] { scripttest::Invoke<kavrin::Object*>(M("Input", "get_touches", {}), nullptr); }).type);
}

TEST_F(ScriptInputTest, KeyCodesImeModeAndCursorPassThrough)
{
    EXPECT_TRUE(scripttest::Invoke<bool>(M("Input", "GetKey", {"key"}), nullptr, int32_t{32}));
    EXPECT_FALSE(scripttest::Invoke<bool>(M("Input", "GetKey", {"key"}), nullptr, int32_t{0}));
    // Both numbers arrive unchanged and in order. Key 0 also reaches the native instead of being
    // answered in script.
    EXPECT_EQ((std::vector<int32_t>{32, 0}), g_Keys);

    // g_ImeMode starts at 0, so beginning with 2 and changing the value on each round makes a
    // setter that does nothing fail at once.
    for (int32_t mode : {2, 1, 0})
    {
        scripttest::Invoke<void>(M("Input", "set_imeCompositionMode", {"value"}), nullptr, mode);
        EXPECT_EQ(mode, g_ImeMode);
        EXPECT_EQ(mode, scripttest::Invoke<int32_t>(M("Input", "get_imeCompositionMode", {}), nullptr));
    }

    Vector2 cursor{12.0f, 34.0f};
    scripttest::Invoke<void>(M("Input", "set_compositionCursorPos", {"value"}), nullptr, cursor);
    EXPECT_EQ(12.0f, g_Cursor.x);
    EXPECT_EQ(34.0f, g_Cursor.y);
}

namespace InputTests
{
// The KeyCode members by name, read from the enum's literal fields.
std::map<std::string, int64_t> KeyCodeMembers()
{
    // Keyed by name, so two members with the same number both stay in the map and the duplicate
    // check can see them.
    std::map<std::string, int64_t> members;
    void* iterator = nullptr;
    // The iterator starts as null and carries the position between calls. A null field ends the
    // walk.
    while (kavrin::Field* field = kavrin_class_get_fields(CoreClass("KeyCode"), &iterator))
    {
        int64_t value = 0;
        // Fields without a literal value are left out, so the map holds just the enum's constants.
        if (kavrin_field_get_literal_value(field, &value))
            members[kavrin_field_get_name(field)] = value;
    }
    return members;
}

std::vector<int32_t> g_KeyDowns, g_KeyUps;
// Answers false where NativeGetKeyUp answers true, so a mix-up of the two shows in the returned
// value as well as in the recorded lists.
bool NativeGetKeyDown(int32_t key)
{
    g_KeyDowns.push_back(key);
    return false;
}
bool NativeGetKeyUp(int32_t key)
{
    g_KeyUps.push_back(key);
    return true;
}
}

TEST_F(ScriptInputTest, KeyCodesAreTheNamedKeysWithTheirNumbers)
{
    const std::map<std::string, int64_t> members = KeyCodeMembers();

    // The numbers: every named key from 1 to 669 once. Unnamed are 1-7, 10, 11, 14-18, 20-26,
    // 28-31, 37 ("%"), 65-90 (upper case letters share the lower case codes), 123-126, 128-159,
    // 297-299.
    std::set<int64_t> expected = {0, 8, 9, 12, 13, 19, 27, 127};
    for (int code = 32; code <= 64; ++code)
        if (code != 37)
            expected.insert(code);
    for (int code = 91; code <= 122; ++code)
        expected.insert(code);
    for (int code = 160; code <= 296; ++code)
        expected.insert(code);
    // The upper end comes from the joystick block: 350 + 20 * 15 + 19 = 669 for button 19 of
    // joystick 16.
    for (int code = 300; code <= 669; ++code)
        expected.insert(code);
    std::set<int64_t> values;
    for (const auto& member : members)
        EXPECT_TRUE(values.insert(member.second).second) << member.first << " repeats " << member.second;
    // Set equality works both ways: a missing number fails, and so does an extra one.
    EXPECT_EQ(expected, values);

    // The set above doesn't tell which name owns which number, so two swapped members would pass
    // it. These pairs pin down names spread over the range, many of them at the ends of a block.
    const std::pair<const char*, int64_t> named[] = {
        {"None", 0},         {"Backspace", 8},        {"Return", 13},         {"Escape", 27},        {"Space", 32},
        {"Exclaim", 33},     {"Ampersand", 38},       {"Alpha0", 48},         {"Alpha9", 57},        {"At", 64},
        {"LeftBracket", 91}, {"BackQuote", 96},       {"A", 97},              {"Z", 122},            {"Delete", 127},
        {"World0", 160},     {"World95", 255},        {"Keypad0", 256},       {"KeypadPeriod", 266}, {"KeypadEquals", 272},
        {"UpArrow", 273},    {"LeftArrow", 276},      {"PageDown", 281},      {"F1", 282},           {"F15", 296},
        {"Numlock", 300},    {"LeftShift", 304},      {"RightCommand", 309},  {"AltGr", 313},        {"Undo", 322},
        {"Mouse0", 323},     {"Mouse6", 329},         {"JoystickButton0", 330}, {"JoystickButton19", 349},
    };
    for (const auto& [name, code] : named)
    {
        auto found = members.find(name);
        // Has to be an ASSERT, because the iterator is dereferenced next.
        ASSERT_NE(members.end(), found) << name;
        EXPECT_EQ(code, found->second) << name;
    }
    for (int joystick = 1; joystick <= 16; ++joystick)
        for (int button = 0; button < 20; ++button)
        {
            const std::string name = "Joystick" + std::to_string(joystick) + "Button" + std::to_string(button);
            auto found = members.find(name);
            ASSERT_NE(members.end(), found) << name;
            // Each joystick takes 20 numbers in a row, starting at 350. Joystick3Button7 is 350 +
            // 20 * 2 + 7 = 397.
            EXPECT_EQ(350 + 20 * (joystick - 1) + button, found->second) << name;
        }
}

TEST_F(ScriptInputTest, KeyCodeOverloadsPassTheMembersNumber)
{
    // Registered here because only this test calls the two natives. It's a separate static from
    // the one in SetUp and also runs once.
    static const bool registered = [] {
        kavrin::AddInternalCall("ZolvaEngine.Input::GetKeyDownInt", &NativeGetKeyDown);
        kavrin::AddInternalCall("ZolvaEngine.Input::GetKeyUpInt", &NativeGetKeyUp);
        return true;
    }();
    (void)registered;
    g_KeyDowns.clear();
    g_KeyUps.clear();
    const std::map<std::string, int64_t> members = KeyCodeMembers();
    // Numbers are looked up by member name, and at() throws if a name is missing, so a lost member
    // can't turn into a silent 0.
    const std::vector<int32_t> codes = {static_cast<int32_t>(members.at("LeftShift")), static_cast<int32_t>(members.at("Joystick3Button7")),
                                        static_cast<int32_t>(members.at("Space"))};
    std::vector<bool> held;
    for (int32_t code : codes)
    {
        held.push_back(scripttest::Invoke<bool>(M("Input", "GetKey", {"key"}), nullptr, code));
        EXPECT_FALSE(scripttest::Invoke<bool>(M("Input", "GetKeyDown", {"key"}), nullptr, code));
        EXPECT_TRUE(scripttest::Invoke<bool>(M("Input", "GetKeyUp", {"key"}), nullptr, code));
    }
    // LeftShift, Joystick3Button7 and Space, in the order of the loop.
    EXPECT_EQ((std::vector<int32_t>{304, 397, 32}), g_Keys);
    // The three natives must have seen the same numbers in the same order, one call for each code.
    EXPECT_EQ(g_Keys, g_KeyDowns);
    EXPECT_EQ(g_Keys, g_KeyUps);
    EXPECT_EQ((std::vector<bool>{false, false, true}), held) << "the stand-in holds only the space key";
}

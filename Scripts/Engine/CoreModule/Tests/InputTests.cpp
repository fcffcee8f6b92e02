// ZolvaEngine.Input over stand-in natives: the touch array against the count read once, touch
// records passed by address, key-code overloads, the input-method mode and the composition cursor
// passed through.

#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <string>
#include <vector>

using namespace scripttest;
using ZolvaEngine::Touch;
using ZolvaEngine::Vector2;

namespace InputTests
{
std::vector<Touch> g_Touches;
// Touches that end after the count was read (the next GetTouch finds fewer).
size_t g_EndAfterCount = 0;
std::vector<int32_t> g_Keys;
int32_t g_ImeMode = 0;
Vector2 g_Cursor{};

int32_t NativeTouchCount()
{
    const int32_t count = static_cast<int32_t>(g_Touches.size());
    g_Touches.resize(g_Touches.size() - g_EndAfterCount);
    return count;
}
void NativeGetTouch(int32_t index, Touch& touch)
{
    if (index < 0 || static_cast<size_t>(index) >= g_Touches.size())
        kavrin_raise_argument("Index out of bounds.", nullptr);
    touch = g_Touches[static_cast<size_t>(index)];
}
bool NativeGetKey(int32_t key)
{
    g_Keys.push_back(key);
    return key == 32;
}
int32_t NativeGetIme() { return g_ImeMode; }
void NativeSetIme(int32_t mode) { g_ImeMode = mode; }
void NativeSetCursor(Vector2& value)
{
    g_Cursor = value;
}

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

class ScriptInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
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
        g_EndAfterCount = 0;
        g_Keys.clear();
    }
};
}

using namespace InputTests;

TEST_F(ScriptInputTest, TouchesAreTheRecordsOfTheCountReadOnce)
{
    auto* touches = scripttest::Invoke<kavrin::ArrayOf<Touch>*>(M("Input", "get_touches", {}), nullptr);
    ASSERT_NE(nullptr, touches);
    EXPECT_EQ(0u, touches->length) << "no finger down";

    g_Touches = {MakeTouch(0, 1.5f), MakeTouch(1, -2.0f), MakeTouch(2, 0.25f)};
    touches = scripttest::Invoke<kavrin::ArrayOf<Touch>*>(M("Input", "get_touches", {}), nullptr);
    ASSERT_EQ(3u, touches->length);
    for (int32_t i = 0; i < 3; ++i)
    {
        Touch touch = kavrin::ArrayElements<Touch>(touches)[i];
        EXPECT_EQ(i, scripttest::Invoke<int32_t>(M("Touch", "get_fingerId", {}), &touch));
        const Vector2 delta = scripttest::Invoke<Vector2>(M("Touch", "get_deltaPosition", {}), &touch);
        EXPECT_EQ(g_Touches[static_cast<size_t>(i)].m_PositionDelta.x, delta.x);
        EXPECT_EQ(g_Touches[static_cast<size_t>(i)].m_PositionDelta.y, delta.y);
        EXPECT_EQ(0.5f, touch.m_AzimuthAngle) << "the whole record is copied";
    }

    const Touch second = scripttest::Invoke<Touch>(M("Input", "GetTouch", {"index"}), nullptr, int32_t{1});
    EXPECT_EQ(2, second.m_TapCount);
    for (int32_t bad : {3, -1})
        EXPECT_EQ("Index out of bounds.", RaisedBy([&] { scripttest::Invoke<Touch>(M("Input", "GetTouch", {"index"}), nullptr, bad); }).message) << bad;

    // A touch that ends between the count and the records raises instead of shortening the array.
    g_EndAfterCount = 1;
    EXPECT_EQ("System.ArgumentException", RaisedBy([] { scripttest::Invoke<kavrin::Object*>(M("Input", "get_touches", {}), nullptr); }).type);
}

TEST_F(ScriptInputTest, KeyCodesImeModeAndCursorPassThrough)
{
    EXPECT_TRUE(scripttest::Invoke<bool>(M("Input", "GetKey", {"key"}), nullptr, int32_t{32}));
    EXPECT_FALSE(scripttest::Invoke<bool>(M("Input", "GetKey", {"key"}), nullptr, int32_t{0}));
    EXPECT_EQ((std::vector<int32_t>{32, 0}), g_Keys);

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

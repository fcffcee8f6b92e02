// The on-screen keyboard, the notification holders, the device description and the wall clock as
// script code sees them, over stand-in natives registered under their binding texts.

#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include "Platform/Kavrin/KavrinBinding.h"

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

using namespace scripttest;

namespace DeviceTests
{
using Obj = kavrin::Object;

struct PackedArguments { uint32_t type, autocorrection, multiline, secure, alert; int32_t limit; };
PackedArguments g_Packed{};
std::string g_Text, g_Placeholder;
// Every handle given to the native destroy call, in order, so a double release would show up as a
// second entry.
std::vector<intptr_t> g_Released;
int32_t g_SelectionStart = 0, g_SelectionLength = 0;
// A shared log for notification releases and format questions; SetUp empties it, so each test
// compares the whole list.
std::vector<std::string> g_Calls;

// Copies the arguments while the call is running, because the block belongs to the caller and the
// strings to the runtime. The C++ copies can be checked afterwards.
intptr_t Construct(PackedArguments& arguments, kavrin::String* text, kavrin::String* placeholder)
{
    g_Packed = arguments;
    g_Text = Utf8(text);
    g_Placeholder = Utf8(placeholder);
    // An arbitrary handle that is not zero; the keyboard test looks for the same number in the
    // object and in the release log.
    return 0x5150;
}
void ReleaseKeyboard(intptr_t keyboard) { g_Released.push_back(keyboard); }
void GetSelection(int32_t& start, int32_t& length)
{
    start = g_SelectionStart;
    length = g_SelectionLength;
}
// Together with GetSelection this acts as a tiny native store: what a script sets is what it reads
// back.
void SetSelection(int32_t start, int32_t length)
{
    g_SelectionStart = start;
    g_SelectionLength = length;
}
// Writes the kind before the number, so the log shows which of the two destroy natives was
// reached.
void DestroyLocal(intptr_t notification) { g_Calls.push_back("local " + std::to_string(notification)); }
void DestroyRemote(intptr_t notification) { g_Calls.push_back("remote " + std::to_string(notification)); }
kavrin::String* OperatingSystem() { return kavrin_string_new("TestOS 1.0"); }

void RegisterNatives()
{
    // The initialiser of a static local runs once per process, so calling this from every SetUp
    // registers the natives a single time.
    static const bool registered = [] {
        kavrin::AddInternalCall("ZolvaEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper", &Construct);
        kavrin::AddInternalCall("ZolvaEngine.TouchScreenKeyboard::Internal_Destroy", &ReleaseKeyboard);
        kavrin::AddInternalCall("ZolvaEngine.TouchScreenKeyboard::GetSelection", &GetSelection);
        kavrin::AddInternalCall("ZolvaEngine.TouchScreenKeyboard::SetSelection", &SetSelection);
        kavrin::AddInternalCall("ZolvaEngine.iOS.NotificationHelper::DestroyLocal", &DestroyLocal);
        kavrin::AddInternalCall("ZolvaEngine.iOS.NotificationHelper::DestroyRemote", &DestroyRemote);
        kavrin::AddInternalCall("ZolvaEngine.SystemInfo::GetOperatingSystem", &OperatingSystem);
        return true;
    }();
    (void)registered;
}

class ScriptDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterNatives();
        // The logs must start empty, since the tests compare them with exact lists.
        g_Released.clear();
        g_Calls.clear();
    }
};

// Reads the first word of the object's data, where the keyboard keeps its native pointer. The
// check against 0x5150 depends on that field staying first.
intptr_t KeyboardPtr(Obj* keyboard) { return *static_cast<intptr_t*>(kavrin::ObjectData(keyboard)); }

TEST_F(ScriptDeviceTest, KeyboardPacksItsArgumentsAndReleasesItsNativeOnce)
{
    // The flags alternate between true and false, so two neighbouring ones that were swapped would
    // fail the checks below.
    Obj* keyboard = Invoke<Obj*>(M("TouchScreenKeyboard", "Open",
                                   {"text", "keyboardType", "autocorrection", "multiline", "secure", "alert", "textPlaceholder",
                                    "characterLimit"}),
                                 nullptr, kavrin_string_new("hello"), int32_t{4}, true, false, true, false, kavrin_string_new("name"),
                                 int32_t{-1});
    EXPECT_EQ(4u, g_Packed.type);
    EXPECT_EQ(1u, g_Packed.autocorrection);
    EXPECT_EQ(0u, g_Packed.multiline);
    EXPECT_EQ(1u, g_Packed.secure);
    EXPECT_EQ(0u, g_Packed.alert);
    // -1 must arrive as a signed number, which is why the limit is the only int32_t in the block.
    EXPECT_EQ(-1, g_Packed.limit);
    EXPECT_EQ("hello", g_Text);
    EXPECT_EQ("name", g_Placeholder);
    EXPECT_EQ(0x5150, KeyboardPtr(keyboard));
    EXPECT_FALSE(Invoke<bool>(M("TouchScreenKeyboard", "get_canGetSelection", {}), keyboard));
    EXPECT_FALSE(Invoke<bool>(M("TouchScreenKeyboard", "get_canSetSelection", {}), keyboard));

    // A start of 3 and a length of 2 differ, so the round trip would also reveal the two being
    // exchanged.
    Invoke<void>(M("TouchScreenKeyboard", "set_selection", {"value"}), keyboard, ZolvaEngine::RangeInt{3, 2});
    const auto range = Invoke<ZolvaEngine::RangeInt>(M("TouchScreenKeyboard", "get_selection", {}), keyboard);
    EXPECT_EQ(3, range.start);
    EXPECT_EQ(2, range.length);

    auto destroy = M("TouchScreenKeyboard", "Destroy", {});
    // Three attempts to release, two by Destroy and one by Finalize, must leave one entry in
    // g_Released. The pointer, which is 0 afterwards, shows that the keyboard has let go of its
    // handle.
    Invoke<void>(destroy, keyboard);
    Invoke<void>(destroy, keyboard);
    Invoke<void>(M("TouchScreenKeyboard", "Finalize", {}), keyboard);
    EXPECT_EQ(std::vector<intptr_t>{0x5150}, g_Released);
    EXPECT_EQ(0, KeyboardPtr(keyboard));
}

TEST_F(ScriptDeviceTest, KeyboardSupportFollowsThePlatformCode)
{
    InstallPlatformStandIn();
    auto supported = M("TouchScreenKeyboard", "get_isSupported", {});
    struct Case { int32_t platform; bool supported; };
    // Four codes are expected to have a keyboard and five not to. The pairs 31, 32 and 18, 19, 20
    // check neighbouring codes one by one.
    for (const Case c : {Case{8, true}, Case{11, true}, Case{31, true}, Case{32, true}, Case{18, false}, Case{19, false},
                         Case{20, false}, Case{2, false}, Case{0, false}})
    {
        StandInPlatform() = c.platform;
        // The code is added to the message, since the same check runs for each case and a failure
        // would not say which one it was.
        EXPECT_EQ(c.supported, Invoke<bool>(supported, nullptr)) << c.platform;
    }
    StandInPlatform() = 8;
}

TEST_F(ScriptDeviceTest, NotificationHoldersReleaseTheirOwnKindOnFinalisation)
{
    // The objects are allocated without running a constructor; the handles 11 and 22 are then
    // written straight into their first field.
    Obj* local = kavrin_object_new(CoreClass("ZolvaEngine.iOS", "LocalNotification"));
    Obj* remote = kavrin_object_new(CoreClass("ZolvaEngine.iOS", "RemoteNotification"));
    *static_cast<intptr_t*>(kavrin::ObjectData(local)) = 11;
    *static_cast<intptr_t*>(kavrin::ObjectData(remote)) = 22;
    // Finalize is called by hand, so the test does not depend on when the collector would run it.
    Invoke<void>(FindMember(CoreClass("ZolvaEngine.iOS", "LocalNotification"), "Finalize", {}), local);
    Invoke<void>(FindMember(CoreClass("ZolvaEngine.iOS", "RemoteNotification"), "Finalize", {}), remote);
    EXPECT_EQ((std::vector<std::string>{"local 11", "remote 22"}), g_Calls);

    // 2001-01-01 is 730,485 days after 0001-01-01; a day is 864,000,000,000 ticks.
    kavrin::Field* field = kavrin_class_get_field_from_name(CoreClass("ZolvaEngine.iOS", "LocalNotification"), "referenceDateTicks");
    ASSERT_NE(nullptr, field);
    int64_t ticks = 0;
    kavrin_field_static_get_value(field, &ticks);
    // Worked out, 730,485 times 864,000,000,000 is 631,139,040,000,000,000 ticks.
    EXPECT_EQ(730485LL * 864000000000LL, ticks);
}

TEST_F(ScriptDeviceTest, DeviceDescriptionAndClockComeFromTheirSources)
{
    EXPECT_EQ("TestOS 1.0", Utf8(Invoke<kavrin::String*>(M("SystemInfo", "get_operatingSystem", {}), nullptr)));
    InstallFormatSupportStandIn();
    // The lambda captures nothing and logs through the global, so it records both numbers as well
    // as answering. Only format 4 counts as supported.
    FormatSupportAnswer() = [](int32_t format, int32_t usage) {
        g_Calls.push_back("format " + std::to_string(format) + " " + std::to_string(usage));
        return format == 4;
    };
    EXPECT_TRUE(Invoke<bool>(M("SystemInfo", "IsFormatSupported", {"format", "usage"}), nullptr, int32_t{4}, int32_t{2}));
    EXPECT_FALSE(Invoke<bool>(M("SystemInfo", "IsFormatSupported", {"format", "usage"}), nullptr, int32_t{5}, int32_t{2}));
    // Two entries for two questions show that each one reaches the native once, with format and
    // usage in the right order.
    EXPECT_EQ((std::vector<std::string>{"format 4 2", "format 5 2"}), g_Calls);
    // Swaps in the same answer without the logging, so later format questions add nothing to
    // g_Calls.
    FormatSupportAnswer() = [](int32_t format, int32_t) { return format == 4; };

    // The epoch is 719,162 days after 0001-01-01, marked as universal time (kind 1 in the top bits).
    kavrin::Field* epoch = kavrin_class_get_field_from_name(CoreClass("WallClock"), "epoch");
    ASSERT_NE(nullptr, epoch);
    Invoke<kavrin::corlib::DateTime>(M("WallClock", "get_now", {}), nullptr);   // runs the class initialiser
    uint64_t epochData = 0;
    kavrin_field_static_get_value(epoch, &epochData);
    // The upper two of the 64 bits hold the kind and the lower 62 the ticks, hence the shift here
    // and the mask in the next check.
    EXPECT_EQ(1ull, epochData >> 62);
    EXPECT_EQ(719162ull * 864000000000ull, epochData & ((1ull << 62) - 1));

    // Now is local time (kind 2) within a day of the universal clock.
    const auto now = Invoke<kavrin::corlib::DateTime>(M("WallClock", "get_now", {}), nullptr);
    EXPECT_EQ(2ull, now._dateData >> 62);
    // The system clock counts from 1970, so the 719,162 days are added to reach year 1. One second
    // is 10,000,000 ticks of 100 nanoseconds.
    const int64_t utcTicks = 719162LL * 864000000000LL +
                             std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count() *
                                 10000000LL;
    const int64_t localTicks = static_cast<int64_t>(now._dateData & ((1ull << 62) - 1));
    // The test cannot know the machine's time zone. Offsets from universal time stay below a day,
    // so one day of ticks is a bound that holds anywhere.
    EXPECT_LT(std::llabs(localTicks - utcTicks), 864000000000LL);
}
}

namespace DeviceTests
{
// SetUp does not touch this list, so the test that uses it clears it itself.
std::vector<int32_t> g_Priorities;
bool g_RootCanvas = false;
bool g_ActiveInHierarchy = false;
kavrin::String* StreamingAssets() { return kavrin_string_new("/bundle/Data/Raw"); }
void SetLoadingPriority(int32_t priority) { g_Priorities.push_back(priority); }
// The object passed in is ignored; the answer comes from the global, which the test flips between
// calls.
bool IsRootCanvas(Obj*) { return g_RootCanvas; }
bool ActiveInHierarchy(Obj*) { return g_ActiveInHierarchy; }

// Members whose script side adds nothing: each reaches its own native and returns its answer.
TEST_F(ScriptDeviceTest, PlainPropertiesAnswerWhatTheirNativesAnswer)
{
    static const bool registered = [] {
        kavrin::AddInternalCall("ZolvaEngine.Application::get_streamingAssetsPath", &StreamingAssets);
        kavrin::AddInternalCall("ZolvaEngine.Application::set_backgroundLoadingPriority", &SetLoadingPriority);
        kavrin::AddInternalCall("ZolvaEngine.Canvas::get_isRootCanvas", &IsRootCanvas);
        kavrin::AddInternalCall("ZolvaEngine.GameObject::get_activeInHierarchy", &ActiveInHierarchy);
        return true;
    }();
    (void)registered;
    EXPECT_EQ("/bundle/Data/Raw", Utf8(Invoke<kavrin::String*>(M("Application", "get_streamingAssetsPath", {}), nullptr)));
    g_Priorities.clear();
    // The order 0, 4, 2 is neither rising nor falling, so the check also shows that values arrive
    // unsorted and unchanged.
    for (int32_t priority : {0, 4, 2})
        Invoke<void>(M("Application", "set_backgroundLoadingPriority", {"value"}), nullptr, priority);
    EXPECT_EQ((std::vector<int32_t>{0, 4, 2}), g_Priorities);

    // Canvas is looked up in the UI module's image, while GameObject comes through CoreClass. The
    // assertion stops the test before an object is made from a null class.
    kavrin::Class* canvasClass = kavrin_class_from_name(kavrin_image_loaded("ZolvaEngine.UIModule.dll"), "ZolvaEngine", "Canvas");
    ASSERT_NE(nullptr, canvasClass);
    Obj* canvas = kavrin_object_new(canvasClass);
    Obj* gameObject = kavrin_object_new(CoreClass("GameObject"));
    for (bool answer : {true, false})
    {
        g_RootCanvas = answer;
        // The two natives always give opposite answers, so a property wired to the wrong one would
        // fail in both rounds.
        g_ActiveInHierarchy = !answer;
        EXPECT_EQ(answer, Invoke<bool>(FindMember(canvasClass, "get_isRootCanvas", {}), canvas));
        EXPECT_EQ(!answer, Invoke<bool>(M("GameObject", "get_activeInHierarchy", {}), gameObject));
    }
}
}

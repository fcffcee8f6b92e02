// App.DeviceModel: the device family and generation, and the version check.

#include "Scripts/App/Services/DeviceModel.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Services/RatePrompt.h"
#include "Scripts/App/Base/ScreenMetrics.h"

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Platform/Kavrin/KavrinText.h"
#include "Platform/NativeViews/NativeViews.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/PlayerPrefs.h"

#include <cstring>
#include <string>

namespace App
{
namespace
{
// Finds out at start-up which device family the app runs on and whether the app's version has
// changed. DeviceModel_DetectDevice is the entry: it runs the version check, asks the native
// plug-in for a model identifier, cuts it at the comma and hands the front part to
// DeviceModel_ParseModel for a known family. The results live in one static struct that the
// getters read, and the tablet flag is also copied to the screen metrics. Before detection, and
// for a model of no known family, the values stay as they were.
KAVRIN_EXTERN(DeviceModelApplicationVersion, "ZolvaEngine.Application::get_version()", kavrin::String*());

constexpr const char kDeviceModelDetectLine[] = "Detecting the device model.";
constexpr const char kDeviceModelStoredPrefix[] = "Stored version: ";
constexpr const char kDeviceModelCurrentPrefix[] = "Current version: ";
constexpr const char kDeviceModelUnchangedLine[] = "The version is unchanged.";
constexpr const char kDeviceModelNewVersionLine[] = "A new version: the rating and feedback prompts start again.";

// Shared by the whole process, not kept per component. Zero-initialised, so a reader that comes
// before detection sees "not a tablet" and generation 0.
struct DeviceModelStatics
{
    bool isTablet;
    int32_t generation;
};

DeviceModelStatics s_DeviceModel = {};

std::string DeviceModelUtf8(kavrin::String* text)
{
    if (text == nullptr)
        return std::string();
    return kavrin::text::EncodeUtf16(kavrin::text::kCodePageUtf8, kavrin_string_chars(text), kavrin_string_length(text));
}

void DeviceModelLog(const std::string& line) { ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, line.c_str(), nullptr); }

// The first `length` units of the text equal the ASCII literal (ordinal).
bool DeviceModelStartsWith(kavrin::String* text, const char* literal)
{
    // The length is compared first so that the loop cannot read past the end of a shorter text.
    const int32_t length = static_cast<int32_t>(std::strlen(literal));
    if (kavrin_string_length(text) < length)
        return false;
    const char16_t* chars = kavrin_string_chars(text);
    for (int32_t i = 0; i < length; ++i)
        if (chars[i] != static_cast<char16_t>(literal[i]))
            return false;
    return true;
}
}

void DeviceModel_ctor(DeviceModel*) {}

bool DeviceModel_get_IsTablet() { return s_DeviceModel.isTablet; }

void DeviceModel_set_IsTablet(bool value)
{
    s_DeviceModel.isTablet = value;
    // The screen classes read the family through their metrics.
    ScreenMetrics_SetIsTablet(value);
}

// A result of 0 can mean that detection has not run, that the family is unknown or that the model
// carried no number.
int32_t DeviceModel_get_Generation() { return s_DeviceModel.generation; }
void DeviceModel_set_Generation(int32_t value) { s_DeviceModel.generation = value; }

void DeviceModel_DetectDevice()
{
    DeviceModelLog(kDeviceModelDetectLine);
    DeviceModel_CheckVersion();
    // The plug-in is asked twice and the second answer is used: the first can come before the
    // device has reported itself.
    std::string identifier = NativeViews::GetModelIdentifier();
    identifier = NativeViews::GetModelIdentifier();
    // "iPad8,1" has its comma at index 5, so the part is "iPad8"; an identifier without a comma is
    // used whole.
    kavrin::String* whole = kavrin_string_new_len(identifier.data(), identifier.size());
    const int32_t comma = bcl::String_IndexOfChar(whole, u',');
    kavrin::String* part = comma < 0 ? whole : bcl::String_Substring2(whole, 0, comma);
    // The numbers 6, 4 and 4 are the lengths of the family prefixes and must change with those
    // constants, or the generation is read from the wrong character. "iPad8" gives 8 and "iPod7"
    // gives 7. "iPhone14" matches no branch, so nothing is stored.
    if (DeviceModelStartsWith(part, kDeviceModelFirstFamily))
        DeviceModel_ParseModel(part, 6, 3, true);
    else if (DeviceModelStartsWith(part, kDeviceModelSecondFamily))
        DeviceModel_ParseModel(part, 4, 5, true);
    else if (DeviceModelStartsWith(part, kDeviceModelThirdFamily))
        DeviceModel_ParseModel(part, 4, 2, false);
}

void DeviceModel_CheckVersion()
{
    // The default is the empty string, so a first start reads as "no stored version".
    kavrin::String* stored = ZolvaEngine::PlayerPrefs_GetStringDefault(kavrin_string_new(kDeviceModelVersionKey), kavrin_string_empty());
    kavrin::String* current = DeviceModelApplicationVersion();
    if (current == nullptr)
        current = kavrin_string_empty();
    DeviceModelLog(kDeviceModelStoredPrefix + DeviceModelUtf8(stored));
    DeviceModelLog(kDeviceModelCurrentPrefix + DeviceModelUtf8(current));
    // The length test sends an empty stored version down the new-version path even when the
    // current version is empty too; equality alone would call that unchanged.
    if (kavrin_string_length(stored) != 0 && kavrin_string_equal(stored, current))
    {
        DeviceModelLog(kDeviceModelUnchangedLine);
        return;
    }
    DeviceModelLog(kDeviceModelNewVersionLine);
    ZolvaEngine::PlayerPrefs_SetInt(kavrin_string_new(kDeviceModelNewVersionKey), 1);
    RatePrompt_PostponeReview();
    RatePrompt_PostponeFeedback();
    // Written last: if a step above raises, the old version is still stored and the next start
    // goes through the whole step again.
    ZolvaEngine::PlayerPrefs_SetString(kavrin_string_new(kDeviceModelVersionKey), current);
}

bool DeviceModel_ParseModel(kavrin::String* part, int32_t prefixLength, int32_t minimum, bool flag)
{
    // Set before the number is read, so a model with an unreadable generation still gets its
    // family right.
    DeviceModel_set_IsTablet(flag);
    int32_t generation = 0;
    // A null part or a prefix length out of range skips the parsing and gives generation 0 without
    // a log line. A prefix as long as the part is let through: "iPad" with 4 leaves an empty
    // remainder, which fails to parse and is logged.
    if (part != nullptr && prefixLength >= 0 && prefixLength <= kavrin_string_length(part))
    {
        kavrin::String* number = bcl::String_Substring(part, prefixLength);
        // The model comes from outside (a shell option on this platform): a remainder that is no
        // number is reported instead of raising out of start-up.
        if (!bcl::Int32_TryParse(number, generation))
        {
            DeviceModelLog("The device model \"" + DeviceModelUtf8(part) + "\" has no generation number; the generation is 0.");
            generation = 0;
        }
    }
    DeviceModel_set_Generation(generation);
    // The floor itself counts: with a minimum of 5, "iPad5" gives true and "iPad4" gives false.
    // The generation is stored in both cases.
    return generation >= minimum;
}

void DeviceModel_ResetForTests()
{
    // Both copies of the tablet flag are cleared; resetting the struct alone would leave the
    // screen metrics with the last test's value.
    s_DeviceModel = {};
    ScreenMetrics_SetIsTablet(false);
}
}

using namespace App;

// No fields are registered, because the state is in the static struct and not in the component.
KAVRIN_BEGIN_CLASS(App_DeviceModel, App::DeviceModel, kAppScriptAssembly, "public class App.DeviceModel : ZolvaEngine.MonoBehaviour")
    KAVRIN_METHOD(DeviceModel_ctor, "public .ctor()")
    KAVRIN_METHOD(DeviceModel_get_IsTablet, "public static get_IsTablet()")
    KAVRIN_METHOD(DeviceModel_set_IsTablet, "public static set_IsTablet(value)")
    KAVRIN_METHOD(DeviceModel_get_Generation, "public static get_Generation()")
    KAVRIN_METHOD(DeviceModel_set_Generation, "public static set_Generation(value)")
    KAVRIN_METHOD(DeviceModel_DetectDevice, "public static DetectDevice()")
    KAVRIN_METHOD(DeviceModel_CheckVersion, "public static CheckVersion()")
    KAVRIN_METHOD(DeviceModel_ParseModel, "public static ParseModel(part, prefixLength, minimum, flag)")
KAVRIN_END_CLASS()

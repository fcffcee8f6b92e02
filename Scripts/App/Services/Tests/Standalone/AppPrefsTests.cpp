// The app's preferences over the real preference store in a temporary Library folder, in their
// own process: the language flag and movie playback, the device model and the version check, the
// rate and feedback prompts on a fixed clock, and damaged preference files.

#include "Libraries/AppPlugins/OstrelAVPlayerController.h"
#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/BundleInfo/BundleInfo.h"
#include "Platform/NativeViews/NativeViews.h"
#include "Platform/ShellUI/ShellUI.h"
#include "PlatformDependent/iPhonePlayer/ApplicationInfo.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Scripts/App/Services/AppPrefs.h"
#include "Scripts/App/Services/DeviceModel.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Services/RatePrompt.h"
#include "Scripts/App/Base/ScreenMetrics.h"
#include "Scripts/Engine/CoreModule/PlayerPrefs.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// Runs the preferences, the device model and the rating prompts on a real store file in a
// temporary folder of its own for each test. What would reach outside is replaced: the movie
// entry, the prompts' host, the clock, the bundle's Info list and the device profile. The
// replacements write into the file-level records s_Host and s_Movies, which a test compares after
// its calls. AppPrefsRun sets all this up and undoes it, since the code under test keeps global
// state between tests. RatePromptClock builds on it with a host, a fixed time and a first version
// check, so that both prompts count from a known moment.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace AppPrefsTests
{
namespace fs = std::filesystem;
using scripttest::Utf8;

const char kAssembly[] = "AppPrefsTests.dll";

// What the prompts asked of their host.
struct HostRecord
{
    std::vector<std::string> prompts;   // title keys
    std::vector<std::string> events;    // "category action"
    std::vector<std::string> statusTexts;
    std::vector<std::string> posts;     // address, then name=value per field
    int onboardingSlides = 0;
    // Language and version are answers the host gives, set by a test before its calls; the fields
    // above are what it records.
    std::string language = "en";
    std::string version = "1.0";
};
// The host's functions capture nothing and write here; SetUp replaces it with a fresh record.
HostRecord s_Host;

// The movie entry's arguments.
struct MovieCall
{
    std::string movie;
    std::string subtitles;
    int atBottom;
};
std::vector<MovieCall> s_Movies;

// A null pointer is recorded as "(null)", which keeps it apart from an empty text.
void RecordMovie(const char* movie, const char* subtitles, int atBottom)
{
    s_Movies.push_back({movie ? movie : "(null)", subtitles ? subtitles : "(null)", atBottom});
}

App::RatePromptHost RecordingHost()
{
    App::RatePromptHost host = {};
    host.queuePrompt = [](const App::RatePromptRequest& request) { s_Host.prompts.push_back(request.titleKey); };
    host.logEvent = [](const char* category, const std::string& action) { s_Host.events.push_back(std::string(category) + " " + action); };
    host.appVersion = [] { return s_Host.version; };
    host.currentLanguage = [] { return s_Host.language; };
    host.showNextOnboardingSlide = [] {
        ++s_Host.onboardingSlides;
        return true;
    };
    host.setStatusText = [](const char* key) { s_Host.statusTexts.push_back(key); };
    host.postForm = [](const char* address, const std::vector<App::RatePromptField>& fields) {
        // One line for a whole post, with the fields in the order given, so comparing it checks
        // names, values and order together.
        std::string text = address;
        for (const App::RatePromptField& field : fields)
            text += " " + field.name + "=" + field.value;
        s_Host.posts.push_back(text);
    };
    return host;
}

kavrin::String* Text(const std::string& text) { return kavrin_string_new_len(text.data(), text.size()); }

// The default -999 marks an absent key; no test stores that number, so one comparison covers both
// the value and its absence.
int GetInt(const char* key, int defaultValue = -999) { return ZolvaEngine::PlayerPrefs_GetIntDefault(Text(key), defaultValue); }
void SetInt(const char* key, int value) { ZolvaEngine::PlayerPrefs_SetInt(Text(key), value); }
bool Has(const char* key) { return ZolvaEngine::PlayerPrefs_HasKey(Text(key)); }
// "(none)" marks an absent key in the same way.
std::string GetString(const char* key) { return Utf8(ZolvaEngine::PlayerPrefs_GetStringDefault(Text(key), Text("(none)"))); }

constexpr kavrin::Int64 kDay = bcl::kTicksPerDay;
// 2026-03-02 10:00 local time, in ticks.
constexpr kavrin::Int64 kStartTicks = 639080424000000000LL;

// Binary mode keeps every byte as it is; a file that cannot be opened reads as empty.
std::string ReadBytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void WriteBytes(const fs::path& path, const std::string& bytes)
{
    // The stream closes at the end of the function, so the bytes are in the file before the caller
    // goes on.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Gives a test an empty store, a bundle of version 1.0 and cleared records. What a test changes in
// global state is put back in TearDown.
class AppPrefsRun : public testing::Test
{
protected:
    // Once per process: the prompt suite derives from this one.
    static void SetUpTestSuite()
    {
        static bool started = false;
        if (started)
            return;
        started = true;
        StartScriptingWithObjectLayerForTests(kAssembly);
        ASSERT_EQ(0, kavrin_startup_error_count());
    }

    void SetUp() override
    {
        // Process id and test name keep test runs that go on at the same time out of each other's
        // folders.
        m_Folder = fs::temp_directory_path() / ("app-prefs-" + std::to_string(::getpid()) + "-" +
                                                testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier process with the same id would bring its old preferences
        // along.
        fs::remove_all(m_Folder);
        fs::create_directories(m_Folder / "Library");
        fs::create_directories(m_Folder / "Bundle");
        SetBundleVersion("1.0");
        // Opening a folder without a preferences file succeeds and starts empty; false is kept for
        // a damaged file.
        ASSERT_TRUE(PlayerPrefs::OpenStore(LibraryText()));
        App::DeviceModel_ResetForTests();
        App::RatePrompt_ResetForTests();
        App::AppPrefs_SetMovieEntryForTests(&RecordMovie);
        NativeViews::Reset();
        ShellUI::Reset();
        s_Host = HostRecord();
        s_Movies.clear();
        // The profile is shared by the whole process and the detection test writes its model, so a
        // copy is kept for TearDown.
        m_SavedProfile = zplatform::GetDeviceProfile();
    }

    void TearDown() override
    {
        App::DeviceModel_ResetForTests();
        App::RatePrompt_ResetForTests();
        App::AppPrefs_SetMovieEntryForTests(nullptr);
        // Parsing a model also tells the screen classes the device family, so they are reset along
        // with it.
        App::ScreenMetrics_ResetForTests();
        NativeViews::Reset();
        ShellUI::Reset();
        zplatform::GetDeviceProfile() = m_SavedProfile;
        {
            LogCapture quiet;
            // Turns the store away from the folder before the folder is deleted, so that nothing
            // is written into it afterwards.
            PlayerPrefs::OpenStore(core::string());
        }
        // With an error code the removal does not throw; a folder that cannot be deleted does not
        // fail the test.
        std::error_code ignored;
        fs::remove_all(m_Folder, ignored);
    }

    // The bundle's Info list with this version, read as the running application's.
    void SetBundleVersion(const std::string& version)
    {
        // May be called again during a test to play an update: the file is overwritten and loaded
        // anew.
        WriteBytes(m_Folder / "Bundle/Info.plist",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                   "<key>CFBundleIdentifier</key><string>org.zolva.prefs-tests</string>"
                   "<key>CFBundleShortVersionString</key><string>" +
                       version + "</string></dict></plist>\n");
        ASSERT_TRUE(ZolvaLoadBundleInfo((m_Folder / "Bundle").c_str()));
        // Done after the load, so that the next reader takes the version from the new list and not
        // one it read before.
        GetApplicationInfo().ResetForTests();
    }

    core::string LibraryText() const { return core::string((m_Folder / "Library").c_str()); }
    fs::path StorePath() const { return m_Folder / "Library/Preferences/zolva.userdefaults.json"; }

    static std::vector<std::string> Messages(const LogCapture& log)
    {
        std::vector<std::string> messages;
        for (const CapturedLogEntry& entry : log.Entries())
            messages.push_back(entry.message);
        return messages;
    }

    fs::path m_Folder;
    zplatform::DeviceProfile m_SavedProfile;
};

// ---- the language flag and movies ----

TEST_F(AppPrefsRun, TheNonEnglishFlagIsTrueOnlyForOne)
{
    // A missing key counts as English.
    EXPECT_FALSE(App::AppPrefs_IsNonEnglishLanguage()) << "absent";
    struct Case
    {
        int stored;
        bool nonEnglish;
    };
    // The value is stored as given, but only exactly 1 reads as true: 2 and -1 come back unchanged
    // as numbers and still mean false.
    for (const Case c : {Case{1, true}, Case{0, false}, Case{2, false}, Case{-1, false}, Case{INT_MAX, false}})
    {
        App::AppPrefs_SetNonEnglishLanguage(c.stored);
        EXPECT_EQ(c.stored, GetInt(App::kAppPrefsNonEnglishKey)) << c.stored;
        EXPECT_EQ(c.nonEnglish, App::AppPrefs_IsNonEnglishLanguage()) << c.stored;
    }
    // Stored in memory only: the file appears with the next save.
    EXPECT_FALSE(fs::exists(StorePath()));
}

// Playing a movie takes one off the review prompt's start counter when that counter exists, and
// passes the subtitles on only when the flag is 1.
TEST_F(AppPrefsRun, MoviesGetSubtitlesOnlyWhileTheFlagIsOneAndCountAgainstAnExistingRateCounter)
{
    struct Case
    {
        const char* what;
        int flag;            // -1: absent
        int counter;         // INT_MIN + 1 below: absent
        const char* subtitles;
        int counterAfter;    // -999: still absent
    };
    // The lowest int is a case of its own, so the mark for an absent counter is the value next to
    // it.
    constexpr int kAbsent = INT_MIN + 1;
    // With flag 0 and counter 5 the movie gets an empty subtitle name and the counter goes to 4.
    // There is no lower limit: 0 becomes -1, and the lowest int wraps to the highest.
    const Case cases[] = {
        {"flag and counter absent", -1, kAbsent, "", -999},
        {"flag 0, counter 5", 0, 5, "", 4},
        {"flag 2, counter 0 goes below zero", 2, 0, "", -1},
        {"flag 1, counter absent", 1, kAbsent, "de", -999},
        {"flag 1, counter at the int floor wraps", 1, INT_MIN, "de", INT_MAX},
    };
    for (const Case& c : cases)
    {
        // Both keys are removed first, because the values of the round before would otherwise
        // stand in the cases that need them absent.
        ZolvaEngine::PlayerPrefs_DeleteKey(Text(App::kAppPrefsNonEnglishKey));
        ZolvaEngine::PlayerPrefs_DeleteKey(Text(App::kRateReviewStartsKey));
        // A flag of -1 writes nothing and so leaves the key absent.
        if (c.flag >= 0)
            App::AppPrefs_SetNonEnglishLanguage(c.flag);
        if (c.counter != kAbsent)
            SetInt(App::kRateReviewStartsKey, c.counter);
        s_Movies.clear();
        App::AppPrefs_PlayMovie(Text("heart.mp4"), Text("de"), true);
        ASSERT_EQ(1u, s_Movies.size()) << c.what;
        EXPECT_EQ("heart.mp4", s_Movies[0].movie) << c.what;
        EXPECT_EQ(c.subtitles, s_Movies[0].subtitles) << c.what;
        EXPECT_EQ(1, s_Movies[0].atBottom) << c.what;
        EXPECT_EQ(c.counterAfter != -999, Has(App::kRateReviewStartsKey)) << c.what << ": an absent counter is not created";
        // An absent counter reads as -999 through the default of GetInt, which is why the table
        // uses that number.
        EXPECT_EQ(c.counterAfter, GetInt(App::kRateReviewStartsKey)) << c.what;
    }
}

TEST_F(AppPrefsRun, LaunchMoviePlayerPassesNullTextsAsEmptyAndTheFlagAsZeroOrOne)
{
    App::AppPrefs_LaunchMoviePlayer(nullptr, nullptr, false);
    // The language flag is absent here and the subtitles still arrive: this call passes its texts
    // straight on, while PlayMovie decides by the flag.
    App::AppPrefs_LaunchMoviePlayer(Text("\xC3\xA9t\xC3\xA9.mp4"), Text("fr"), true);
    ASSERT_EQ(2u, s_Movies.size());
    // The recorder writes "(null)" for a null pointer alone, so the entry received null and not an
    // empty text.
    EXPECT_EQ("(null)", s_Movies[0].movie) << "the shell's entry turns a null buffer into the empty string";
    EXPECT_EQ(0, s_Movies[0].atBottom);
    EXPECT_EQ("\xC3\xA9t\xC3\xA9.mp4", s_Movies[1].movie) << "UTF-8";
    EXPECT_EQ("fr", s_Movies[1].subtitles);
    EXPECT_EQ(1, s_Movies[1].atBottom);
}

TEST_F(AppPrefsRun, TheShellsMovieEntryRefusesAMovieThatIsNotInTheBundle)
{
    // Null brings back the shell's own entry in place of the recorder that SetUp installed.
    App::AppPrefs_SetMovieEntryForTests(nullptr);
    LogCapture log;
    App::AppPrefs_PlayMovie(Text("missing.mp4"), Text("de"), false);
    // The two names fail for different reasons: the first is a proper file name that is not found,
    // the second is refused for its form.
    App::AppPrefs_PlayMovie(Text("../escape.mp4"), Text("de"), false);
    EXPECT_TRUE(log.Contains(kLogTypeError, "The movie 'missing.mp4' is not in the bundle's Data/Raw folder")) << testing::PrintToString(Messages(log));
    EXPECT_TRUE(log.Contains(kLogTypeError, "The movie name '../escape.mp4' is refused: it must be a file name of the form name.ext inside Data/Raw"));
    EXPECT_FALSE(OstrelAVPlayerController::sharedManager().IsPlaying());
}

// ---- the device model ----

TEST_F(AppPrefsRun, ParseModelTakesTheNumberAfterThePrefixAndComparesItWithTheFloor)
{
    struct Case
    {
        const char* part;
        // The number of characters to skip before the digits: 6 for "Tablet", 4 for "iPad" and
        // "iPod".
        int prefix;
        int minimum;
        // Stored as the tablet answer whatever the comparison with the floor gives.
        bool flag;
        bool result;
        int generation;
    };
    // "Tablet2" skips 6 characters, reads 2 and fails against the floor of 3, but the generation 2
    // and the tablet flag are stored all the same.
    const Case cases[] = {
        {"Tablet10", 6, 3, true, true, 10},
        {"Tablet3", 6, 3, true, true, 3},     // at the floor
        {"Tablet2", 6, 3, true, false, 2},    // one below
        {"iPad5", 4, 5, true, true, 5},
        {"iPad4", 4, 5, true, false, 4},
        {"iPod2", 4, 2, false, true, 2},
        {"iPod1", 4, 2, false, false, 1},
    };
    for (const Case& c : cases)
    {
        App::DeviceModel_ResetForTests();
        EXPECT_EQ(c.result, App::DeviceModel_ParseModel(Text(c.part), c.prefix, c.minimum, c.flag)) << c.part;
        EXPECT_EQ(c.flag, App::DeviceModel_get_IsTablet()) << c.part;
        EXPECT_EQ(c.flag, App::ScreenMetrics_IsTablet()) << c.part << ": the screen classes see the family";
        EXPECT_EQ(c.generation, App::DeviceModel_get_Generation()) << c.part;
    }
}

TEST_F(AppPrefsRun, AModelWithoutANumberIsLoggedAndReadsAsGenerationZero)
{
    // Four ways to have no number: a letter, nothing at all, digits too large for an int, and a
    // sign without digits.
    for (const char* part : {"iPadX", "iPad", "iPad99999999999", "iPad+"})
    {
        // A value from before, so the 0 below has to come from the failed parse and not from the
        // reset.
        App::DeviceModel_set_Generation(7);
        LogCapture log;
        // Any line other than the expected one makes Verify fail.
        log.ForbidUnexpected();
        log.Expect(kLogTypeLog, std::string("The device model \"") + part + "\" has no generation number; the generation is 0.");
        EXPECT_FALSE(App::DeviceModel_ParseModel(Text(part), 4, 5, true)) << part;
        EXPECT_TRUE(log.Verify()) << part;
        // The family is still known when the number is not.
        EXPECT_TRUE(App::DeviceModel_get_IsTablet()) << part;
        EXPECT_EQ(0, App::DeviceModel_get_Generation()) << part;
    }
}

// The text up to the first comma is what gets parsed, and its prefix selects the family: "iPad8,1"
// gives "iPad8", a tablet of generation 8.
TEST_F(AppPrefsRun, DetectDeviceReadsTheFamilyAndGenerationOfTheModelIdentifier)
{
    struct Case
    {
        const char* model;
        bool tablet;
        int generation;
    };
    const Case cases[] = {
        {"Tablet10,3", true, 10},
        {"iPad8,1", true, 8},
        {"iPad13", true, 13},      // no comma: the whole identifier
        {"iPod9,1", false, 9},
        {"iPod1,1", false, 1},
        {"iPhone10,1", false, 0},  // another family: unchanged
        {"", false, 0},            // off the device
        {"iPa", false, 0},         // shorter than every prefix
        {"Table", false, 0},
        {",iPad8", false, 0},      // the first part is empty
    };
    for (const Case& c : cases)
    {
        // For a model of another family nothing is written, so the false and 0 in the table are
        // the values after this reset.
        App::DeviceModel_ResetForTests();
        zplatform::GetDeviceProfile().model = c.model;
        {
            LogCapture quiet;
            App::DeviceModel_DetectDevice();
            // Stops here when nothing was logged, since the next line reads the first entry.
            ASSERT_FALSE(quiet.Entries().empty());
            // Only the first line is compared; a part without a number may log more after it.
            EXPECT_EQ("Detecting the device model.", quiet.Entries()[0].message);
        }
        EXPECT_EQ(c.tablet, App::DeviceModel_get_IsTablet()) << c.model;
        EXPECT_EQ(c.generation, App::DeviceModel_get_Generation()) << c.model;
        EXPECT_EQ(c.model, NativeViews::GetModelIdentifier());
    }
}

TEST_F(AppPrefsRun, TheVersionCheckResetsThePromptsOnTheFirstRunAndAfterEachUpdateOnly)
{
    // The check stores the first date of the prompts, so the clock has to be fixed before it.
    App::RatePrompt_SetNowForTests(kStartTicks);
    {
        LogCapture log;
        App::DeviceModel_CheckVersion();
        // On a first run the stored version is an empty text, which differs from "1.0" and is
        // handled like an update.
        EXPECT_EQ((std::vector<std::string>{"Stored version: ", "Current version: 1.0",
                                            "A new version: the rating and feedback prompts start again."}),
                  Messages(log));
    }
    EXPECT_EQ("1.0", GetString(App::kDeviceModelVersionKey));
    EXPECT_EQ(1, GetInt(App::kDeviceModelNewVersionKey));
    for (const char* key : {App::kRateReviewStartsKey, App::kRateReviewUsesKey, App::kRateFeedbackStartsKey, App::kRateFeedbackUsesKey})
        EXPECT_EQ(0, GetInt(key)) << key;
    // Only the first 27 characters are compared, the date and the time with seven decimals; what
    // follows them is left open.
    EXPECT_EQ("2026-03-02T10:00:00.0000000", GetString(App::kRateReviewFirstDateKey).substr(0, 27)) << GetString(App::kRateReviewFirstDateKey);

    // The same version again: nothing is reset.
    SetInt(App::kDeviceModelNewVersionKey, 0);
    // Values that a reset would not leave: 7 and 9 would turn into 0, and the flag set to 0 above
    // would turn into 1.
    SetInt(App::kRateReviewStartsKey, 7);
    SetInt(App::kRateFeedbackUsesKey, 9);
    {
        LogCapture log;
        App::DeviceModel_CheckVersion();
        EXPECT_EQ((std::vector<std::string>{"Stored version: 1.0", "Current version: 1.0", "The version is unchanged."}), Messages(log));
    }
    EXPECT_EQ(0, GetInt(App::kDeviceModelNewVersionKey));
    EXPECT_EQ(7, GetInt(App::kRateReviewStartsKey));
    EXPECT_EQ(9, GetInt(App::kRateFeedbackUsesKey));

    // An update: the new-version flag is set again and the counters start over, once.
    SetBundleVersion("1.1");
    {
        LogCapture log;
        App::DeviceModel_CheckVersion();
        // The second call finds 1.1 stored by the first, so a reset happens once per update and
        // not at every start.
        App::DeviceModel_CheckVersion();
        EXPECT_EQ((std::vector<std::string>{"Stored version: 1.0", "Current version: 1.1",
                                            "A new version: the rating and feedback prompts start again.", "Stored version: 1.1",
                                            "Current version: 1.1", "The version is unchanged."}),
                  Messages(log));
    }
    EXPECT_EQ(1, GetInt(App::kDeviceModelNewVersionKey));
    EXPECT_EQ(0, GetInt(App::kRateReviewStartsKey));
    EXPECT_EQ(0, GetInt(App::kRateFeedbackUsesKey));
    EXPECT_EQ("1.1", GetString(App::kDeviceModelVersionKey));
}

// ---- the prompts on a fixed clock ----

class RatePromptClock : public AppPrefsRun
{
protected:
    void SetUp() override
    {
        // Runs first, because it resets the prompts; the host and the clock set below would
        // otherwise be set before that reset.
        AppPrefsRun::SetUp();
        App::RatePrompt_SetHost(RecordingHost());
        App::RatePrompt_SetNowForTests(kStartTicks);
        m_Prompt = reinterpret_cast<App::RatePrompt*>(kavrin_object_new(App_RatePrompt));
        ASSERT_NE(nullptr, m_Prompt);
        // The fixture lives on the C++ heap, which the collector does not scan: held by a handle.
        m_PromptHandle = kavrin_gchandle_new(reinterpret_cast<kavrin::Object*>(m_Prompt), false);
        LogCapture quiet;
        // Without it there would be no stored first dates to count the days from.
        App::DeviceModel_CheckVersion();   // the first run: both prompts counting from now
    }

    void TearDown() override
    {
        // The handle stays 0 when SetUp stopped before making it.
        if (m_PromptHandle != 0)
            kavrin_gchandle_free(m_PromptHandle);
        AppPrefsRun::TearDown();
    }

    // Days are counted from kStartTicks and not from the last call, so At(1) after At(3) goes back
    // in time.
    void At(double days) { App::RatePrompt_SetNowForTests(kStartTicks + static_cast<kavrin::Int64>(days * double(kDay))); }
    // For limits that need the exact tick, such as one tick before the third day is full.
    void AtTicks(kavrin::Int64 ticks) { App::RatePrompt_SetNowForTests(kStartTicks + ticks); }

    // Resumes from the background: one more start for each due prompt.
    void Starts(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            // The start is counted at the resume, and the pause before it makes the call a return
            // from the background.
            App::RatePrompt_OnApplicationPause(m_Prompt, true);
            App::RatePrompt_OnApplicationPause(m_Prompt, false);
        }
    }
    void Uses(int count)
    {
        for (int i = 0; i < count; ++i)
            App::RatePrompt_CountUse();
    }

    App::RatePrompt* m_Prompt = nullptr;
    uint32_t m_PromptHandle = 0;
};

// All three limits have to be met at once: 25 starts, 25 uses and three full days. Being one short
// in any of them keeps the prompt away.
TEST_F(RatePromptClock, TwentyFiveStartsAndUsesAskOnlyOnceThreeWholeDaysHavePassed)
{
    struct Case
    {
        const char* what;
        int starts;
        int uses;
        kavrin::Int64 ticks;
        bool asks;
    };
    const Case cases[] = {
        {"25 and 25 on day 2", 25, 25, 2 * kDay, false},
        {"25 and 25 one tick before day 3", 25, 25, 3 * kDay - 1, false},
        {"25 and 25 on day 3", 25, 25, 3 * kDay, true},
        {"24 starts on day 3", 24, 25, 3 * kDay, false},
        {"24 uses on day 3", 25, 24, 3 * kDay, false},
        {"40 and 40 on day 30", 40, 40, 30 * kDay, true},
    };
    for (const Case& c : cases)
    {
        AtTicks(0);
        // At day 0 again, postponing sets the counters to 0 and the first date to now, which makes
        // the cases independent of each other.
        App::RatePrompt_PostponeReview();
        App::RatePrompt_PostponeFeedback();
        s_Host.prompts.clear();
        Starts(c.starts);
        // The uses come last, on the day of the case: each use evaluates.
        Uses(c.uses - 1);
        // Whatever the earlier uses asked for is dropped, so the list below belongs to the last
        // use alone.
        s_Host.prompts.clear();
        AtTicks(c.ticks);
        // The day is set before this last use, because counting a use is what checks whether a
        // prompt is due.
        Uses(1);
        // The feedback prompt has the same counts, but the review goes first and just one prompt
        // is shown.
        EXPECT_EQ(c.asks ? std::vector<std::string>{"rate.prompt.title"} : std::vector<std::string>{}, s_Host.prompts) << c.what;
    }
}

// Showing the review sets the feedback's use counter back to 12, so the second prompt does not
// follow on the next use.
TEST_F(RatePromptClock, WithBothPromptsDueOnlyTheReviewIsShownAndTheFeedbackWaitsThirteenUses)
{
    Starts(25);
    Uses(24);
    At(3);
    Uses(1);
    EXPECT_EQ(std::vector<std::string>{"rate.prompt.title"}, s_Host.prompts);
    EXPECT_EQ(12, GetInt(App::kRateFeedbackUsesKey));
    // The user answers the review; the feedback prompt follows 13 uses later.
    App::RatePrompt_OnReviewButton(Text(App::kRateReviewNeverButton));
    s_Host.prompts.clear();
    // From 12, twelve uses give 24, one short of the limit; the next makes 25.
    Uses(12);
    EXPECT_TRUE(s_Host.prompts.empty()) << "the 12th use after it brings the counter to 24";
    Uses(1);
    EXPECT_EQ(std::vector<std::string>{"rate.feedback.title"}, s_Host.prompts);
}

// Awake, Start and a resume each add one to both prompts, so the checks may read either counter.
TEST_F(RatePromptClock, StartsCountAtAwakeStartAndEachResumeButNotWhilePaused)
{
    App::RatePrompt_Awake(m_Prompt);
    EXPECT_EQ(1, GetInt(App::kRateReviewStartsKey));
    App::RatePrompt_Start(m_Prompt);
    EXPECT_EQ(2, GetInt(App::kRateReviewStartsKey));
    App::RatePrompt_OnApplicationPause(m_Prompt, true);
    // The pause has set the paused state, so the count stays at 2 until the resume makes it 3.
    App::RatePrompt_Start(m_Prompt);
    EXPECT_EQ(2, GetInt(App::kRateFeedbackStartsKey)) << "paused: Start does not count";
    App::RatePrompt_OnApplicationPause(m_Prompt, false);
    EXPECT_EQ(3, GetInt(App::kRateFeedbackStartsKey));

    // Awake stores a missing first date; a handled prompt counts no more.
    ZolvaEngine::PlayerPrefs_DeleteKey(Text(App::kRateReviewFirstDateKey));
    // Marking the feedback as handled removes its counter, and Awake neither creates it again nor
    // counts it.
    App::RatePrompt_MarkFeedbackHandled();
    App::RatePrompt_Awake(m_Prompt);
    EXPECT_TRUE(Has(App::kRateReviewFirstDateKey));
    // The review counter goes on from 3 although its first date was missing.
    EXPECT_EQ(4, GetInt(App::kRateReviewStartsKey));
    EXPECT_FALSE(Has(App::kRateFeedbackStartsKey));
    EXPECT_FALSE(App::RatePrompt_IsFeedbackDue());

    // A counter at the int ceiling stays there.
    SetInt(App::kRateReviewStartsKey, INT_MAX);
    // One more start at the highest int would overflow, so the counter stops there, unlike the
    // countdown of PlayMovie, which wraps.
    Starts(1);
    EXPECT_EQ(INT_MAX, GetInt(App::kRateReviewStartsKey));
}

// Being handled holds for one version only: the answers are stored with the version they were
// given for.
TEST_F(RatePromptClock, AnUpdateMakesBothPromptsDueAgainWithFreshCounters)
{
    App::RatePrompt_OnReviewButton(Text(App::kRateReviewRateButton));
    App::RatePrompt_OnFeedbackButton(Text(App::kRateFeedbackDoneButton), nullptr);
    EXPECT_FALSE(App::RatePrompt_IsReviewDue());
    EXPECT_FALSE(App::RatePrompt_IsFeedbackDue());
    Starts(30);
    Uses(30);
    At(10);
    Uses(1);
    EXPECT_TRUE(s_Host.prompts.empty()) << "handled for this version";
    // Starts and uses of a handled prompt do not bring its removed counters back.
    EXPECT_FALSE(Has(App::kRateReviewStartsKey));

    // The version is told in two places, by the host to the prompts and by the bundle's Info list
    // to CheckVersion, and both have to change for an update.
    s_Host.version = "1.1";
    SetBundleVersion("1.1");
    {
        LogCapture quiet;
        App::DeviceModel_CheckVersion();
    }
    EXPECT_TRUE(App::RatePrompt_IsReviewDue());
    EXPECT_TRUE(App::RatePrompt_IsFeedbackDue());
    for (const char* key : {App::kRateReviewStartsKey, App::kRateReviewUsesKey, App::kRateFeedbackStartsKey, App::kRateFeedbackUsesKey})
        EXPECT_EQ(0, GetInt(key)) << key;
    Starts(25);
    Uses(25);
    // The clock still stands at day 10, the day of the update, so the counts are met but no day
    // has passed.
    EXPECT_TRUE(s_Host.prompts.empty()) << "the days count from the update";
    // Day 10 plus three full days.
    At(13);
    Uses(1);
    EXPECT_EQ(std::vector<std::string>{"rate.prompt.title"}, s_Host.prompts);
}

// Rate and never store the version and remove the counters; any other button, an unknown one
// included, is treated as later.
TEST_F(RatePromptClock, TheReviewButtonsLogTheirResultAndRateOrNeverEndTheReview)
{
    struct Case
    {
        const char* button;
        const char* event;
        bool reviewPage;
        bool handled;
    };
    const Case cases[] = {
        {App::kRateReviewRateButton, "Rating Review_Rated", true, true},
        {App::kRateReviewNeverButton, "Rating Review_Never", false, true},
        {App::kRateReviewLaterButton, "Rating Review_Later", false, false},
        {"SomethingElse", "Rating Review_Later", false, false},
    };
    for (const Case& c : cases)
    {
        // Removing the stored version makes the review due again after a case that handled it.
        ZolvaEngine::PlayerPrefs_DeleteKey(Text(App::kRateReviewVersionKey));
        SetInt(App::kRateReviewStartsKey, 30);
        SetInt(App::kRateReviewUsesKey, 30);
        At(5);
        // Clears the store review requests of the round before, so the check sees this button's
        // alone.
        NativeViews::Reset();
        s_Host.events.clear();
        App::RatePrompt_OnReviewButton(Text(c.button));
        EXPECT_EQ(std::vector<std::string>{c.event}, s_Host.events) << c.button;
        // Only the rate button asks the store for a review, with the application's id.
        EXPECT_EQ(c.reviewPage ? std::vector<std::string>{App::kRateApplicationId} : std::vector<std::string>{}, NativeViews::GetStoreReviewRequests())
            << c.button;
        EXPECT_EQ(!c.handled, App::RatePrompt_IsReviewDue()) << c.button;
        if (c.handled)
        {
            EXPECT_EQ("1.0", GetString(App::kRateReviewVersionKey)) << c.button;
            // All three keys have to be gone; a single one left makes the check fail.
            EXPECT_FALSE(Has(App::kRateReviewStartsKey) || Has(App::kRateReviewUsesKey) || Has(App::kRateReviewFirstDateKey)) << c.button;
        }
        else
        {
            // Postponed: counting starts again from now.
            EXPECT_EQ(0, GetInt(App::kRateReviewStartsKey)) << c.button;
            EXPECT_EQ(0, GetInt(App::kRateReviewUsesKey)) << c.button;
        }
    }
}

TEST_F(RatePromptClock, SendNeedsBothAddressMarksAndOnlyThenPostsAndEndsTheFeedback)
{
    s_Host.language = "de";
    // Each text lacks the at sign, the dot or both, so each is refused with a status text and the
    // feedback stays due.
    for (const char* text : {"", "someone.example", "someone@example", "@"})
    {
        s_Host.statusTexts.clear();
        App::RatePrompt_OnFeedbackButton(Text(App::kRateFeedbackSendButton), Text(text));
        EXPECT_EQ(std::vector<std::string>{App::kRateFeedbackAddressError}, s_Host.statusTexts) << text;
        EXPECT_TRUE(App::RatePrompt_IsFeedbackDue()) << text;
    }
    s_Host.statusTexts.clear();
    // A null text takes the same path as an empty one.
    App::RatePrompt_OnFeedbackButton(Text(App::kRateFeedbackSendButton), nullptr);
    EXPECT_EQ(std::vector<std::string>{App::kRateFeedbackAddressError}, s_Host.statusTexts) << "no text";
    // None of the refused attempts has posted anything.
    EXPECT_TRUE(s_Host.posts.empty());

    App::RatePrompt_OnFeedbackButton(Text(App::kRateFeedbackSendButton), Text("ada@example.org"));
    // The host's language and version go into the form beside the address, which is passed on as
    // typed.
    EXPECT_EQ(std::vector<std::string>{std::string(App::kRateFeedbackFormAddress) +
                                       " entry.address=ada@example.org entry.language=de entry.version=1.0 entry.source=app"},
              s_Host.posts);
    EXPECT_EQ(std::vector<std::string>{"Rating Feedback_Sent"}, s_Host.events);
    EXPECT_FALSE(App::RatePrompt_IsFeedbackDue());
    EXPECT_FALSE(Has(App::kRateFeedbackStartsKey) || Has(App::kRateFeedbackUsesKey) || Has(App::kRateFeedbackFirstDateKey));
}

TEST_F(RatePromptClock, TheOtherFeedbackButtons)
{
    s_Host.language = "ja";
    App::RatePrompt_OnFeedbackButton(Text(App::kRateFeedbackStoreButton), nullptr);
    // The store button opens the page and does nothing else: the feedback stays due, and the event
    // list below starts with the later button.
    EXPECT_EQ(std::vector<std::string>{"https://apps.example.com/jp/app/id1100000001"}, ShellUI::GetOpenedURLs());
    EXPECT_TRUE(App::RatePrompt_IsFeedbackDue());

    // A count for the later button to clear, so that the 0 below proves the restart.
    SetInt(App::kRateFeedbackUsesKey, 20);
    At(1);
    App::RatePrompt_OnFeedbackButton(Text(App::kRateFeedbackLaterButton), nullptr);
    EXPECT_EQ(std::vector<std::string>{"Rating Feedback_Later"}, s_Host.events);
    EXPECT_EQ(0, GetInt(App::kRateFeedbackUsesKey));
    EXPECT_EQ(0, GetInt(App::kRateFeedbackStartsKey)) << "postponing follows the 2 and resets it";
    EXPECT_TRUE(App::RatePrompt_IsFeedbackDue());

    App::RatePrompt_OnFeedbackButton(Text(App::kRateFeedbackDoneButton), nullptr);
    // The later event is still the first entry, as the record is not cleared in between.
    EXPECT_EQ((std::vector<std::string>{"Rating Feedback_Later", "Rating Feedback_Done"}), s_Host.events);
    EXPECT_FALSE(App::RatePrompt_IsFeedbackDue());
}

// The language is compared exactly: "EN" is not "en" and gets the default page like "pt" or an
// empty text. Japanese uses "jp", and English has no part of its own.
TEST_F(RatePromptClock, TheStorePageHasItsOwnPartForSixLanguagesAndTheDefaultForOthers)
{
    const std::pair<const char*, const char*> cases[] = {
        {"en", "https://apps.example.com/app/id1100000001"},   {"de", "https://apps.example.com/de/app/id1100000001"},
        {"fr", "https://apps.example.com/fr/app/id1100000001"}, {"es", "https://apps.example.com/es/app/id1100000001"},
        {"it", "https://apps.example.com/it/app/id1100000001"}, {"ja", "https://apps.example.com/jp/app/id1100000001"},
        {"pt", "https://apps.example.com/us/app/id1100000001"}, {"", "https://apps.example.com/us/app/id1100000001"},
        {"EN", "https://apps.example.com/us/app/id1100000001"},
    };
    for (const auto& c : cases)
    {
        // The opened addresses add up, so they are cleared for each language.
        ShellUI::Reset();
        s_Host.language = c.first;
        App::RatePrompt_OpenStorePage();
        EXPECT_EQ(std::vector<std::string>{c.second}, ShellUI::GetOpenedURLs()) << c.first;
    }
}

TEST_F(RatePromptClock, WithoutALanguageFromTheHostTheStorePageFollowsTheLocalizer)
{
    App::RatePromptHost host = RecordingHost();
    // With no function in the host, the prompt code has to find the language elsewhere.
    host.currentLanguage = nullptr;
    App::RatePrompt_SetHost(host);
    // Reset before the key is written, so that the localizer reads "fr" from the preferences and
    // not a language it already had; reset again below, so the next test does not inherit it.
    App::Localizer_ResetForTests();
    ZolvaEngine::PlayerPrefs_SetString(Text(App::kLocalizerLanguageKey), Text("fr"));
    {
        LogCapture quiet;
        App::RatePrompt_OpenStorePage();
    }
    App::Localizer_ResetForTests();
    EXPECT_EQ(std::vector<std::string>{"https://apps.example.com/fr/app/id1100000001"}, ShellUI::GetOpenedURLs());
}

// A due prompt is always shown. A handled one is shown only while its start counter reads 1, and a
// counter below 1 is raised by one instead.
TEST_F(RatePromptClock, ShowFeedbackPromptAsksAtCounterOneOrWhileDueAndAdvancesTheOnboarding)
{
    struct Case
    {
        const char* what;
        bool handled;
        int starts;   // -999: absent (reads 1)
        bool asks;
        int startsAfter;
    };
    // Handled with counter 0 shows nothing and stores 1, so the next call would ask; -3 becomes
    // -2. A counter of 2 is past the moment and stays. An absent counter reads as 1 and asks, and
    // is not stored by that.
    const Case cases[] = {
        {"due", false, 7, true, 7},
        {"handled, counter absent", true, -999, true, -999},
        {"handled, counter 1", true, 1, true, 1},
        {"handled, counter 0", true, 0, false, 1},
        {"handled, counter -3", true, -3, false, -2},
        {"handled, counter 2", true, 2, false, 2},
    };
    for (const Case& c : cases)
    {
        // Without a stored version the feedback is due, whatever the round before left.
        ZolvaEngine::PlayerPrefs_DeleteKey(Text(App::kRateFeedbackVersionKey));
        if (c.handled)
            App::RatePrompt_MarkFeedbackHandled();
        // Set after the marking above, which removes the counter.
        if (c.starts != -999)
            SetInt(App::kRateFeedbackStartsKey, c.starts);
        s_Host.prompts.clear();
        s_Host.onboardingSlides = 0;
        App::RatePrompt_ShowFeedbackPrompt();
        EXPECT_EQ(c.asks ? std::vector<std::string>{"rate.feedback.title"} : std::vector<std::string>{}, s_Host.prompts) << c.what;
        EXPECT_EQ(c.startsAfter, GetInt(App::kRateFeedbackStartsKey)) << c.what;
        // The onboarding goes one slide on whether the prompt was shown or not.
        EXPECT_EQ(1, s_Host.onboardingSlides) << c.what;
    }
}

TEST_F(RatePromptClock, AnUnreadableFirstDateIsLoggedAndCountingStartsAgainFromNow)
{
    Starts(30);
    // One use short of the check that matters, so the single use at day 9 evaluates both prompts
    // with their counts met.
    Uses(29);
    ZolvaEngine::PlayerPrefs_SetString(Text(App::kRateReviewFirstDateKey), Text("not a date"));
    At(9);
    {
        LogCapture log;
        Uses(1);
        EXPECT_TRUE(log.Contains(kLogTypeLog, "The first date of the review prompt \"not a date\" is not a date; counting starts again from now."))
            << testing::PrintToString(Messages(log));
    }
    EXPECT_EQ(std::vector<std::string>{"rate.feedback.title"}, s_Host.prompts) << "the feedback prompt's own date is whole";
    // The review's date was set anew at day 9, so day 12 is three full days later. Its starts and
    // uses were kept: one more use is enough, not another 25.
    At(12);
    Uses(1);
    EXPECT_EQ((std::vector<std::string>{"rate.feedback.title", "rate.prompt.title"}), s_Host.prompts) << "three days after the restart";
}

TEST_F(RatePromptClock, WithoutAHostTheRequestsAreLogged)
{
    // A host without any functions: a prompt, an event and a status text each turn into a log line
    // instead.
    App::RatePrompt_SetHost(App::RatePromptHost{});
    Starts(25);
    Uses(24);
    At(3);
    // Starts just before the last use, so the capture holds the three requests and nothing from
    // the counting.
    LogCapture log;
    Uses(1);
    App::RatePrompt_OnReviewButton(Text(App::kRateReviewLaterButton));
    // The text has neither address mark, so sending ends in a status text and not in a post.
    App::RatePrompt_OnFeedbackButton(Text(App::kRateFeedbackSendButton), Text("nobody"));
    EXPECT_EQ((std::vector<std::string>{"Prompt requested: rate.prompt.title (rate.prompt.yes, rate.prompt.later, rate.prompt.never)", "Analytics event: Rating Review_Later",
                                        "Prompt status: rate.feedback.addressError"}),
              Messages(log));
}

// ---- damaged preference files ----

// A file cut short keeps the entries before the cut (the stored version here, the language flag
// after it is lost) and is rewritten at once; a file that is not the store's at all starts the
// app on defaults. Either way the damaged bytes are kept aside untouched.
TEST_F(AppPrefsRun, ADamagedPreferencesFileKeepsWhatReadsAndItsBytesAside)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        // True when the entry for the version stands complete before the damage.
        bool versionKept;
    };
    // The first text breaks off inside the second entry, so the first one can still be read. The
    // second holds zero bytes and needs its length given, or the string would end at the first of
    // them.
    const Case cases[] = {
        {"truncated", "{\"ZolvaUserDefaults\":1,\"values\":[[\"app.version\",\"@\",\"1.0\"],[\"app.language.nonEng", true},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18), false},
    };
    for (const Case& c : cases)
    {
        // A first run stores the version and the flag, saved; then the file is damaged.
        {
            LogCapture quiet;
            ASSERT_TRUE(PlayerPrefs::OpenStore(LibraryText()));
            App::AppPrefs_SetNonEnglishLanguage(1);
            App::DeviceModel_CheckVersion();
            // The values live in memory until a save, and the file has to exist before it can be
            // damaged.
            PlayerPrefs::Sync();
        }
        ASSERT_TRUE(fs::exists(StorePath())) << c.what;
        WriteBytes(StorePath(), c.bytes);
        // Removes the copy left by the round before, so the one checked below was made by this
        // opening.
        fs::remove(StorePath().string() + ".damaged");

        LogCapture log;
        // False reports the damage even when some entries could be kept; the store is usable
        // either way.
        EXPECT_FALSE(PlayerPrefs::OpenStore(LibraryText())) << c.what;
        ASSERT_EQ(1u, log.Count(kLogTypeError)) << c.what;
        std::string message;
        for (const CapturedLogEntry& entry : log.Entries())
            if (entry.type == kLogTypeError)
                message = entry.message;
        // The message is compared at its start and its end; the reason in the middle is left open.
        const std::string start = "The preferences file " + StorePath().string() + " ";
        const std::string end = c.versionKept ? "; 1 preferences are kept; the file as it was is kept as " + StorePath().string() + ".damaged."
                                              : "; it was kept as " + StorePath().string() + ".damaged and the preferences start empty.";
        EXPECT_EQ(start, message.substr(0, start.size())) << message;
        // Guards the subtraction below, which is unsigned and would wrap for a message shorter
        // than the expected end.
        ASSERT_GE(message.size(), end.size());
        EXPECT_EQ(end, message.substr(message.size() - end.size())) << message;
        // The checks that follow look for lines of the version check, so the error of the opening
        // is dropped first.
        log.Clear();

        // The flag after the damage is gone: English.
        EXPECT_FALSE(App::AppPrefs_IsNonEnglishLanguage()) << c.what;
        App::DeviceModel_CheckVersion();
        // With the version kept the check finds 1.0 and resets nothing; without it the app behaves
        // as on a first run.
        EXPECT_EQ(c.versionKept, log.Contains(kLogTypeLog, "Stored version: 1.0")) << c.what;
        EXPECT_EQ(!c.versionKept, log.Contains(kLogTypeLog, "A new version: the rating and feedback prompts start again.")) << c.what;

        // The damaged bytes stay as they were, through a save too.
        EXPECT_EQ(c.versionKept, fs::exists(StorePath())) << c.what << ": only readable entries are written back at once";
        EXPECT_EQ(c.bytes, ReadBytes(StorePath().string() + ".damaged")) << c.what;
        // A save writes the store's own file and must not touch the copy beside it.
        PlayerPrefs::Sync();
        EXPECT_EQ(c.bytes, ReadBytes(StorePath().string() + ".damaged")) << c.what;
        // From here on the file exists in both cases: rewritten at the opening, or written by this
        // save.
        ASSERT_TRUE(fs::exists(StorePath())) << c.what;
        {
            LogCapture quiet;
            EXPECT_TRUE(PlayerPrefs::OpenStore(LibraryText())) << c.what << ": the save is a valid file";
            EXPECT_EQ(0u, quiet.Count(kLogTypeError));
        }
        // Holds in both cases, as the version was either kept from the damaged file or stored anew
        // by the check above.
        EXPECT_EQ("1.0", GetString(App::kDeviceModelVersionKey)) << c.what;
        // The flag was lost with the damage and nothing has stored it since.
        EXPECT_FALSE(Has(App::kAppPrefsNonEnglishKey)) << c.what;
    }
}
}

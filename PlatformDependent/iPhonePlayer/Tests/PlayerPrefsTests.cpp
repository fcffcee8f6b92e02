/*
 * Exercises PlayerPrefs against real files in temporary folders. The fixture tests cover key
 * naming, the kind each getter accepts, and refused input. The PlayerPrefsStore tests open the
 * store themselves, because they need a prepared folder first or a second opening that reads back
 * what Sync wrote. PlayerPrefs is static state, so each test begins by opening a store on its own
 * folder, and log text is compared word for word.
 */
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"

#include "Platform/UserDefaults/UserDefaults.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    class PlayerPrefsTest : public ::testing::Test
    {
    protected:
        // A failed ASSERT in SetUp makes gtest skip the test body, so no fixture test runs on a
        // store that did not open. gtest builds a new fixture for each test, which gives each one
        // a fresh folder.
        void SetUp() override { ASSERT_TRUE(PlayerPrefs::OpenStore(core::string(m_Library.Path().c_str()))); }
        TemporaryFolder m_Library;
    };
}

TEST_F(PlayerPrefsTest, AtSignsAndUnderscoresNameTheSameEntry)
{
    // '@' and '_' are interchangeable in a key in both directions: an entry written with '@' is
    // read with '_' here, and the other way round below. Two keys that differ only in these
    // characters therefore share one entry.
    EXPECT_TRUE(PlayerPrefs::SetInt("player@score", 12));
    EXPECT_EQ(12, PlayerPrefs::GetInt("player_score", 0));
    EXPECT_TRUE(PlayerPrefs::SetString("a_b", "x"));
    EXPECT_STREQ("x", PlayerPrefs::GetString("a@b").c_str());
    PlayerPrefs::DeleteKey("a@b");
    EXPECT_FALSE(PlayerPrefs::HasKey("a_b"));
}

TEST_F(PlayerPrefsTest, EachGetterReadsOnlyItsOwnKind)
{
    PlayerPrefs::SetFloat("f", 1.5f);
    // A stored entry of another kind counts as absent for a getter, which returns the caller's
    // default: 7 here, not 1 from cutting 1.5. HasKey, by contrast, is true whatever the kind.
    EXPECT_EQ(7, PlayerPrefs::GetInt("f", 7));
    EXPECT_EQ(1.5f, PlayerPrefs::GetFloat("f", 0.0f));
    PlayerPrefs::SetInt("i", 3);
    EXPECT_EQ(0.5f, PlayerPrefs::GetFloat("i", 0.5f));
    PlayerPrefs::SetString("s", "text");
    EXPECT_TRUE(PlayerPrefs::HasKey("s"));
    EXPECT_EQ(4, PlayerPrefs::GetInt("s", 4));
    EXPECT_EQ(2.0f, PlayerPrefs::GetFloat("s", 2.0f));
    EXPECT_STREQ("default", PlayerPrefs::GetString("missing", "default").c_str());
    EXPECT_STREQ("default", PlayerPrefs::GetString("i", "default").c_str());
    // Deleting a key that was never stored must be harmless.
    PlayerPrefs::DeleteKey("missing");
    // Wider integer kinds are cut to 32 bits; the store's double kind reads as a float.
    zplatform::StandardUserDefaults().SetInteger("wide", 0x100000005ll, 'q');
    // 0x100000005 is 2^32 + 5, so its low 32 bits are 5.
    EXPECT_EQ(5, PlayerPrefs::GetInt("wide", 0));
    // 0.25 is exact in both float and double, so the comparison can be strict.
    zplatform::StandardUserDefaults().SetDouble("double", 0.25);
    EXPECT_EQ(0.25f, PlayerPrefs::GetFloat("double", 0.0f));
}

TEST_F(PlayerPrefsTest, RefusedKeysAndValuesAreLoggedAndReportFailure)
{
    struct Case { std::string key, value, log; };
    const std::string huge(2 * 1024 * 1024, 'v');
    // Each case breaks one rule. 0xff never occurs in UTF-8 and is shown as '?' in the log. 0xc3
    // opens a two-byte sequence, which '(' cannot continue. The 2 MiB value passes the 1 MiB
    // limit, and the 2000-byte key passes 1024 bytes and is cut to 64 characters plus "..." in the
    // message.
    for (const Case& c : {Case{"", "v", "PlayerPrefs: cannot store a string under \"\": the key is empty."},
                          Case{"bad\xff", "v", "PlayerPrefs: cannot store a string under \"bad?\": the key is not UTF-8 text."},
                          Case{"k", "\xc3(", "PlayerPrefs: cannot store a string under \"k\": the value is not UTF-8 text."},
                          Case{"k", huge, "PlayerPrefs: cannot store a string under \"k\": the value is longer than 1 MiB."},
                          Case{std::string(2000, 'k'), "v", "PlayerPrefs: cannot store a string under \"" + std::string(64, 'k') +
                                                                "...\": the key is longer than 1024 bytes."}})
    {
        // A new capture for each case keeps its message apart from those of the other cases.
        LogCapture log;
        EXPECT_FALSE(PlayerPrefs::SetString(core::string(c.key.c_str(), c.key.size()), core::string(c.value.c_str(), c.value.size())));
        log.Expect(kLogTypeError, c.log);
    }
    LogCapture log;
    EXPECT_FALSE(PlayerPrefs::SetInt("", 1));
    log.Expect(kLogTypeError, "PlayerPrefs: cannot store an integer under \"\": the key is empty.");
    EXPECT_FALSE(PlayerPrefs::HasKey(""));
}

TEST(PlayerPrefsStore, AnUnreadableFileIsLoggedKeptAsideAndPreferencesStartEmpty)
{
    TemporaryFolder library;
    library.MakeFolder("Preferences");
    // This is well-formed JSON but lacks the "ZolvaUserDefaults" member that the accepted file in
    // the next test carries, so the whole file is rejected and even the entry "a" is not taken
    // over.
    const std::string path = library.WriteFile("Preferences/zolva.userdefaults.json", "{\"values\":[[\"a\",\"i\",1]]}");
    LogCapture log;
    EXPECT_FALSE(PlayerPrefs::OpenStore(core::string(library.Path().c_str())));
    log.Expect(kLogTypeError, "The preferences file " + path + " is not in the store's format; it was kept as " + path +
                                  ".damaged and the preferences start empty.");
    EXPECT_FALSE(PlayerPrefs::HasKey("a"));
}

// One mistyped entry costs only itself: the log names it and every other preference is kept.
TEST(PlayerPrefsStore, AMistypedEntryIsLoggedAndTheOtherPreferencesAreKept)
{
    TemporaryFolder library;
    library.MakeFolder("Preferences");
    // Each entry is a key, a kind and a value. "Language" is declared with the string kind "@" but
    // holds the number 5, so it alone is dropped and two of the three entries remain.
    const std::string path = library.WriteFile(
        "Preferences/zolva.userdefaults.json",
        "{\"ZolvaUserDefaults\":1,\"values\":[[\"ClientId\",\"@\",\"abc\"],[\"Language\",\"@\",5],[\"Launches\",\"i\",4]]}");
    LogCapture log;
    // False does not mean that the store is unusable: it also reports a partial load, after which
    // the surviving entries can be read.
    EXPECT_FALSE(PlayerPrefs::OpenStore(core::string(library.Path().c_str())));
    log.Expect(kLogTypeError, "The preferences file " + path + " holds entries that cannot be read; dropped: \"Language\"; " +
                                  "2 preferences are kept; the file as it was is kept as " + path + ".damaged.");
    EXPECT_STREQ("abc", PlayerPrefs::GetString("ClientId", "").c_str());
    EXPECT_STREQ("en", PlayerPrefs::GetString("Language", "en").c_str());
    EXPECT_EQ(4, PlayerPrefs::GetInt("Launches", 0));
}

// Non-finite floats are stored: the setter succeeds and the next start reads them back with every
// other preference.
TEST(PlayerPrefsStore, NonFiniteFloatsReadBackAfterARestart)
{
    TemporaryFolder library;
    ASSERT_TRUE(PlayerPrefs::OpenStore(core::string(library.Path().c_str())));
    EXPECT_TRUE(PlayerPrefs::SetFloat("nan", std::nanf("")));
    EXPECT_TRUE(PlayerPrefs::SetFloat("inf", HUGE_VALF));
    EXPECT_TRUE(PlayerPrefs::SetString("kept", "yes"));
    LogCapture log;
    // Sync writes the values out. Opening the same folder again then stands for the restart, so
    // the checks below read from the file.
    PlayerPrefs::Sync();
    EXPECT_EQ(0u, log.Count(kLogTypeError));
    ASSERT_TRUE(PlayerPrefs::OpenStore(core::string(library.Path().c_str())));
    // NaN compares unequal to everything, itself included, so only isnan can check it.
    EXPECT_TRUE(std::isnan(PlayerPrefs::GetFloat("nan", 0.0f)));
    EXPECT_EQ(HUGE_VALF, PlayerPrefs::GetFloat("inf", 0.0f));
    EXPECT_STREQ("yes", PlayerPrefs::GetString("kept", "").c_str());
}

// A link planted at Library/Preferences is refused: the preferences stay in memory and nothing is
// written where the link leads, even after a save.
TEST(PlayerPrefsStore, ALinkAtThePreferencesFolderIsRefusedAndNothingIsWrittenThere)
{
    TemporaryFolder library, outside;
    const std::string link = library / "Preferences";
    ASSERT_EQ(0, ::symlink(outside.Path().c_str(), link.c_str()));
    LogCapture log;
    EXPECT_FALSE(PlayerPrefs::OpenStore(core::string(library.Path().c_str())));
    log.Expect(kLogTypeError, "The preferences folder is refused: '" + link +
                                  "' is a symbolic link or not a folder: refused; preferences are kept in memory only.");
    // A refused folder does not disable the setters: values are still accepted and can be read
    // back for as long as the process runs.
    EXPECT_TRUE(PlayerPrefs::SetInt("kept", 7));
    EXPECT_EQ(7, PlayerPrefs::GetInt("kept", 0));
    PlayerPrefs::Sync();
    // rmdir succeeds only on an empty folder, so its result is the actual check. The folder is
    // made again afterwards because the TemporaryFolder object still refers to it.
    EXPECT_EQ(0, ::rmdir(outside.Path().c_str())) << "the folder the link leads to stays empty";
    ::mkdir(outside.Path().c_str(), 0700);
}

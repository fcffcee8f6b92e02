#include "Platform/UserDefaults/UserDefaults.h"

#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using zplatform::UserDefaults;
using zplatform::UserDefaultsValue;

TEST(UserDefaults, TypedValuesSurviveReopening)
{
    TemporaryFolder folder;
    const std::string path = folder / "prefs.json";
    {
        UserDefaults store;
        EXPECT_FALSE(store.Open(path).fileFound);
        ASSERT_TRUE(store.SetInteger("count", 3));
        ASSERT_TRUE(store.SetInteger("big", 0x123456789ll, 'q'));
        ASSERT_TRUE(store.SetFloat("volume", 0.1f));
        ASSERT_TRUE(store.SetDouble("precise", 0.1));
        ASSERT_TRUE(store.SetString("name", "Zoë \"quoted\"\n"));
        std::string problem;
        ASSERT_TRUE(store.Synchronize(&problem)) << problem;
        EXPECT_FALSE(store.IsDirty());
    }
    UserDefaults again;
    UserDefaults::OpenReport report = again.Open(path);
    EXPECT_TRUE(report.fileFound);
    EXPECT_FALSE(report.damaged);
    UserDefaultsValue value;
    ASSERT_TRUE(again.Get("count", value));
    EXPECT_EQ(UserDefaultsValue::kInteger, value.kind);
    EXPECT_EQ('i', value.typeCode);
    EXPECT_EQ(3, value.integer);
    ASSERT_TRUE(again.Get("big", value));
    EXPECT_EQ('q', value.typeCode);
    EXPECT_EQ(0x123456789ll, value.integer);
    ASSERT_TRUE(again.Get("volume", value));
    EXPECT_EQ(UserDefaultsValue::kFloat, value.kind);
    EXPECT_EQ(0.1f, (float)value.number);
    ASSERT_TRUE(again.Get("precise", value));
    EXPECT_EQ(UserDefaultsValue::kDouble, value.kind);
    EXPECT_EQ(0.1, value.number);
    ASSERT_TRUE(again.Get("name", value));
    EXPECT_EQ("Zoë \"quoted\"\n", value.text);
    EXPECT_FALSE(access((path + ".tmp").c_str(), F_OK) == 0) << "no temporary file is left";
}

TEST(UserDefaults, DamagedFilesAreMovedAsideAndTheStoreStartsEmpty)
{
    struct Case { const char* what; std::string bytes; };
    const std::string good = "{\"ZolvaUserDefaults\":1,\"values\":[[\"a\",\"i\",1],[\"b\",\"@\",\"text\"]]}";
    for (const Case& c : {Case{"truncated", good.substr(0, good.size() / 2)}, Case{"not JSON", "garbage\x01\x02"},
                          Case{"empty", ""}, Case{"another format", "{\"values\":[]}"},
                          Case{"wrong version", "{\"ZolvaUserDefaults\":2,\"values\":[]}"},
                          Case{"bad type code", "{\"ZolvaUserDefaults\":1,\"values\":[[\"a\",\"x\",1]]}"},
                          Case{"mistyped value", "{\"ZolvaUserDefaults\":1,\"values\":[[\"a\",\"i\",\"one\"]]}"},
                          Case{"empty key", "{\"ZolvaUserDefaults\":1,\"values\":[[\"\",\"i\",1]]}"},
                          Case{"not UTF-8", "{\"ZolvaUserDefaults\":1,\"values\":[[\"\xff\",\"i\",1]]}"}})
    {
        TemporaryFolder folder;
        const std::string path = folder.WriteFile("prefs.json", c.bytes);
        UserDefaults store;
        UserDefaults::OpenReport report = store.Open(path);
        EXPECT_TRUE(report.damaged) << c.what;
        EXPECT_FALSE(report.problem.empty()) << c.what;
        EXPECT_EQ(path + ".damaged", report.movedAsidePath) << c.what;
        EXPECT_EQ(c.bytes, TemporaryFolder::ReadFile(path + ".damaged")) << c.what;
        EXPECT_EQ(0u, store.GetCount()) << c.what;
        // The store works on: a new file replaces the damaged one.
        EXPECT_TRUE(store.SetInteger("fresh", 1));
        EXPECT_TRUE(store.Synchronize());
        UserDefaults again;
        EXPECT_FALSE(again.Open(path).damaged);
        EXPECT_TRUE(again.Has("fresh"));
    }
    TemporaryFolder folder;
    const std::string path = folder.WriteFile("prefs.json", good);
    UserDefaults store;
    EXPECT_FALSE(store.Open(path).damaged);
    EXPECT_EQ(2u, store.GetCount());
}

TEST(UserDefaults, KeysAndValuesThatAreEmptyHugeOrNotUTF8AreRefused)
{
    UserDefaults store;
    struct Case { std::string key; const char* reason; };
    for (const Case& c : {Case{"", "the key is empty"}, Case{std::string(1025, 'k'), "the key is longer than 1024 bytes"},
                          Case{"bad\xc3", "the key is not UTF-8 text"}, Case{"\xed\xa0\x80", "the key is not UTF-8 text"}})
    {
        EXPECT_STREQ(c.reason, UserDefaults::CheckKey(c.key));
        EXPECT_FALSE(store.SetInteger(c.key, 1));
        EXPECT_FALSE(store.SetString(c.key, "v"));
    }
    EXPECT_EQ(nullptr, UserDefaults::CheckKey(std::string(1024, 'k')));
    EXPECT_STREQ("the value is longer than 1 MiB", UserDefaults::CheckString(std::string(1024 * 1024 + 1, 'v')));
    EXPECT_FALSE(store.SetString("key", "\x80"));
    EXPECT_TRUE(store.SetString("key", ""));
    EXPECT_FALSE(store.SetInteger("key", 1, 'f')) << "not an integer type code";
    EXPECT_EQ(1u, store.GetCount());
}

namespace
{
    void CrashHere(size_t) { _exit(7); }
}

TEST(UserDefaults, ACrashInTheMiddleOfASaveLeavesTheOldFileWhole)
{
    TemporaryFolder folder;
    const std::string path = folder / "prefs.json";
    {
        UserDefaults store;
        store.Open(path);
        store.SetInteger("generation", 1);
        ASSERT_TRUE(store.Synchronize());
    }
    const std::string before = TemporaryFolder::ReadFile(path);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        UserDefaults store;
        store.Open(path);
        store.SetInteger("generation", 2);
        store.SetString("padding", std::string(4096, 'p'));
        UserDefaults::SetWriteInterruptionForTests(&CrashHere, 100);
        store.Synchronize();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(7, WEXITSTATUS(status)) << "the child ended inside the save";
    EXPECT_EQ(before, TemporaryFolder::ReadFile(path));
    UserDefaults store;
    EXPECT_FALSE(store.Open(path).damaged);
    UserDefaultsValue value;
    ASSERT_TRUE(store.Get("generation", value));
    EXPECT_EQ(1, value.integer);
}

// Links planted beside the store (at its name and at the temporary name a save once used) lead
// outside: a save replaces them and leaves the outside file as it was.
TEST(UserDefaults, ASaveNeverWritesThroughAPlantedLink)
{
    TemporaryFolder outside;
    TemporaryFolder folder;
    const std::string victim = outside.WriteFile("victim", "outside");
    const std::string path = folder / "prefs.json";
    for (const std::string& planted : {path + ".tmp", path})
    {
        SCOPED_TRACE(planted);
        unlink(path.c_str());
        UserDefaults store;
        EXPECT_FALSE(store.Open(path).fileFound);
        ASSERT_TRUE(store.SetInteger("count", 3));
        ASSERT_EQ(0, symlink(victim.c_str(), planted.c_str()));
        std::string problem;
        ASSERT_TRUE(store.Synchronize(&problem)) << problem;
        EXPECT_EQ("outside", TemporaryFolder::ReadFile(victim));
        UserDefaults again;
        EXPECT_FALSE(again.Open(path).damaged);
        UserDefaultsValue value;
        ASSERT_TRUE(again.Get("count", value));
        EXPECT_EQ(3, value.integer);
        unlink(planted.c_str());
    }
}

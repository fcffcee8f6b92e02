/*
 * Checks the key-value store through its public calls and through the bytes it leaves on disk.
 * Setters change memory alone, so a test that cares about the file saves with Synchronize and then
 * judges the result with another UserDefaults opened on the same path. The reading side is driven
 * by hand-made file contents: a file that is not in the store's format has to be moved aside
 * whole, while a bad entry in a good file has to cost as little as possible. Tests with links and
 * with a child process that ends during a save check that neither an outside file nor the previous
 * save is changed.
 */
#include "Platform/UserDefaults/UserDefaults.h"

#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using zplatform::UserDefaults;
using zplatform::UserDefaultsValue;

TEST(UserDefaults, TypedValuesSurviveReopening)
{
    TemporaryFolder folder;
    const std::string path = folder / "prefs.json";
    {
        // The first store lives in its own block, so the second one below has nothing but the file
        // to take its values from.
        UserDefaults store;
        // A path with no file is an ordinary first start: Open reports neither a file nor damage.
        EXPECT_FALSE(store.Open(path).fileFound);
        ASSERT_TRUE(store.SetInteger("count", 3));
        // 0x123456789 is 4886718345, more than 32 bits can hold, so a value narrowed on its way to
        // the file or back would differ.
        ASSERT_TRUE(store.SetInteger("big", 0x123456789ll, 'q'));
        ASSERT_TRUE(store.SetFloat("volume", 0.1f));
        ASSERT_TRUE(store.SetDouble("precise", 0.1));
        ASSERT_TRUE(store.SetString("name", "Zoë \"quoted\"\n"));
        std::string problem;
        ASSERT_TRUE(store.Synchronize(&problem)) << problem;
        // Synchronize clears the dirty flag only once the write has succeeded.
        EXPECT_FALSE(store.IsDirty());
    }
    UserDefaults again;
    UserDefaults::OpenReport report = again.Open(path);
    EXPECT_TRUE(report.fileFound);
    EXPECT_FALSE(report.damaged);
    UserDefaultsValue value;
    ASSERT_TRUE(again.Get("count", value));
    EXPECT_EQ(UserDefaultsValue::kInteger, value.kind);
    // "count" was set without a type code, and the default has to come back from the file as 'i'.
    EXPECT_EQ('i', value.typeCode);
    EXPECT_EQ(3, value.integer);
    ASSERT_TRUE(again.Get("big", value));
    EXPECT_EQ('q', value.typeCode);
    EXPECT_EQ(0x123456789ll, value.integer);
    ASSERT_TRUE(again.Get("volume", value));
    EXPECT_EQ(UserDefaultsValue::kFloat, value.kind);
    // The store keeps a float widened to double, which is exact, so casting back must give the
    // very same float.
    EXPECT_EQ(0.1f, (float)value.number);
    ASSERT_TRUE(again.Get("precise", value));
    EXPECT_EQ(UserDefaultsValue::kDouble, value.kind);
    EXPECT_EQ(0.1, value.number);
    ASSERT_TRUE(again.Get("name", value));
    EXPECT_EQ("Zoë \"quoted\"\n", value.text);
    EXPECT_FALSE(access((path + ".tmp").c_str(), F_OK) == 0) << "no temporary file is left";
}

// Without a format key of version 1 in a top-level object nothing in the file is believed, not
// even entries that look right. The whole file is renamed, which is why its bytes can be compared
// with the input afterwards.
TEST(UserDefaults, FilesThatAreNotTheStoresAreMovedAsideAndTheStoreStartsEmpty)
{
    struct Case { const char* what; std::string bytes; };
    // The first ten bytes of this text are {"ZolvaUse, so the cut case below ends inside the
    // format key and no version is ever seen.
    const std::string good = "{\"ZolvaUserDefaults\":1,\"values\":[[\"a\",\"i\",1],[\"b\",\"@\",\"text\"]]}";
    // The version has to be written as an integer: 1.0 is read as a number with a fraction, is
    // recorded as version -1 and is refused like version 2. The array at the top holds the right
    // name and number but is not an object.
    for (const Case& c : {Case{"cut before the format key", good.substr(0, 10)}, Case{"not JSON", "garbage\x01\x02"},
                          Case{"empty", ""}, Case{"another format", "{\"values\":[[\"a\",\"i\",1]]}"},
                          Case{"wrong version", "{\"ZolvaUserDefaults\":2,\"values\":[[\"a\",\"i\",1]]}"},
                          Case{"version as a number with a fraction", "{\"ZolvaUserDefaults\":1.0,\"values\":[]}"},
                          Case{"an array at the top", "[\"ZolvaUserDefaults\",1]"},
                          // A recursive parser ran out of stack on this (and did so at every start).
                          Case{"200,000 brackets", std::string(200000, '[')}})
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
        // The rename left the path free, so the save above made a new file there, and that file
        // must be readable without complaint.
        EXPECT_FALSE(again.Open(path).damaged);
        EXPECT_TRUE(again.Has("fresh"));
    }
    // The uncut text is accepted with both its entries, which shows that the refusals above come
    // from what was changed in it.
    TemporaryFolder folder;
    const std::string path = folder.WriteFile("prefs.json", good);
    UserDefaults store;
    EXPECT_FALSE(store.Open(path).damaged);
    EXPECT_EQ(2u, store.GetCount());
}

// One entry that cannot be read costs only itself: the others are kept, the entry is named, the
// original bytes are kept aside and the store is written again without the entry.
TEST(UserDefaults, AnUnreadableOrMistypedEntryIsDroppedAndTheOthersAreKept)
{
    // named is what the report must call the entry: its quoted key when the first element is a
    // non-empty string, otherwise its position counted from one. The bad entry stands between "a"
    // and "b", hence "entry 2".
    struct Case { const char* what; std::string entry; const char* named; };
    const std::string nested = std::string(1000, '[') + std::string(1000, ']');
    // The integer case is INT64_MAX plus one. It no longer fits 64 bits and is read as a double,
    // which the code 'q' does not accept. The key \xff is shown as "?" because bytes outside
    // printable ASCII are replaced in messages.
    for (const Case& c : {Case{"unknown type code", "[\"x\",\"x\",1]", "\"x\""},
                          Case{"two-letter type code", "[\"x\",\"ii\",1]", "\"x\""},
                          Case{"text for an integer", "[\"x\",\"i\",\"one\"]", "\"x\""},
                          Case{"fraction for an integer", "[\"x\",\"i\",1.5]", "\"x\""},
                          Case{"integer beyond 64 bits", "[\"x\",\"q\",9223372036854775808]", "\"x\""},
                          Case{"number for a string", "[\"x\",\"@\",5]", "\"x\""},
                          Case{"other text for a float", "[\"x\",\"f\",\"nan\"]", "\"x\""},
                          Case{"value missing (an earlier writer's trailing comma)", "[\"x\",\"f\",]", "\"x\""},
                          Case{"one element too many", "[\"x\",\"i\",1,2]", "\"x\""},
                          Case{"nested value", "[\"x\",\"i\"," + nested + "]", "\"x\""},
                          Case{"an object for an entry", "{\"x\":1}", "entry 2"},
                          Case{"a number for an entry", "7", "entry 2"},
                          Case{"empty key", "[\"\",\"i\",1]", "entry 2"},
                          Case{"key not UTF-8", "[\"\xff\",\"i\",1]", "\"?\""},
                          Case{"string not UTF-8", "[\"x\",\"@\",\"\xc3\"]", "\"x\""}})
    {
        SCOPED_TRACE(c.what);
        TemporaryFolder folder;
        const std::string bytes = "{\"ZolvaUserDefaults\":1,\"values\":[[\"a\",\"i\",1]," + c.entry + ",[\"b\",\"@\",\"text\"]]}";
        const std::string path = folder.WriteFile("prefs.json", bytes);
        UserDefaults store;
        UserDefaults::OpenReport report = store.Open(path);
        EXPECT_TRUE(report.damaged);
        EXPECT_EQ(2u, report.keptEntries);
        EXPECT_EQ(std::vector<std::string>{c.named}, report.droppedEntries);
        EXPECT_EQ(path + ".damaged", report.movedAsidePath);
        EXPECT_EQ(bytes, TemporaryFolder::ReadFile(path + ".damaged"));
        EXPECT_EQ(2u, store.GetCount());
        EXPECT_FALSE(store.Has("x"));
        // No Synchronize was called: Open itself saved the kept entries after putting the original
        // aside.
        EXPECT_FALSE(store.IsDirty()) << "the store was written again";
        UserDefaults again;
        EXPECT_FALSE(again.Open(path).damaged);
        UserDefaultsValue value;
        ASSERT_TRUE(again.Get("a", value));
        EXPECT_EQ(1, value.integer);
        ASSERT_TRUE(again.Get("b", value));
        EXPECT_EQ("text", value.text);
    }
}

namespace
{
    // One value to store. The code decides which field counts: text for '@', number for 'f' and
    // 'd', integer for the rest; the other fields are fillers.
    struct Written { const char* key; char code; int64_t integer; double number; const char* text; };
    // The keys must differ from one another, as ExpectEveryKind compares the number of rows with
    // the store's count; "c" and "C" are two keys. The float row holds (double)0.1f and not 0.1,
    // because the widened float is what the store returns. INT64_MIN, INT64_MAX and the smallest
    // positive double stand at the ends of what the fields can hold.
    const Written kEveryKind[] = {
        {"c", 'c', -128, 0, nullptr}, {"C", 'C', 255, 0, nullptr}, {"i", 'i', -7, 0, nullptr},
        {"I", 'I', 4000000000ll, 0, nullptr}, {"s", 's', -32768, 0, nullptr}, {"S", 'S', 65535, 0, nullptr},
        {"l", 'l', INT32_MIN, 0, nullptr}, {"L", 'L', 1, 0, nullptr}, {"q", 'q', INT64_MIN, 0, nullptr},
        {"Q", 'Q', INT64_MAX, 0, nullptr},
        {"f", 'f', 0, (double)0.1f, nullptr}, {"f-nan", 'f', 0, std::nan(""), nullptr},
        {"f-inf", 'f', 0, HUGE_VAL, nullptr}, {"f-minus-inf", 'f', 0, -HUGE_VAL, nullptr},
        {"d", 'd', 0, 0.1, nullptr}, {"d-min", 'd', 0, 4.9406564584124654e-324, nullptr}, {"d-nan", 'd', 0, std::nan(""), nullptr},
        {"d-inf", 'd', 0, HUGE_VAL, nullptr}, {"d-minus-inf", 'd', 0, -HUGE_VAL, nullptr}, {"d-minus-zero", 'd', 0, -0.0, nullptr},
        {"text", '@', 0, 0, "Zo\xc3\xab \"quoted\"\n"},
    };

    // The ASSERT macros return from the function they are used in, so this helper has to return
    // void, and a failure ends the helper and not the test that called it.
    void WriteEveryKind(UserDefaults& store)
    {
        for (const Written& w : kEveryKind)
        {
            if (w.code == '@')
                ASSERT_TRUE(store.SetString(w.key, w.text));
            else if (w.code == 'f')
                ASSERT_TRUE(store.SetFloat(w.key, (float)w.number));
            else if (w.code == 'd')
                ASSERT_TRUE(store.SetDouble(w.key, w.number));
            else
                ASSERT_TRUE(store.SetInteger(w.key, w.integer, w.code));
        }
    }

    // Every value written is there with its kind, code and value, except the keys in missing.
    void ExpectEveryKind(const UserDefaults& store, const std::vector<std::string>& missing)
    {
        for (const Written& w : kEveryKind)
        {
            SCOPED_TRACE(w.key);
            UserDefaultsValue value;
            const bool isMissing = std::find(missing.begin(), missing.end(), w.key) != missing.end();
            // Checks both directions: a key listed as missing must really be absent, and any other
            // must be found.
            ASSERT_EQ(!isMissing, store.Get(w.key, value));
            if (isMissing)
                continue;
            EXPECT_EQ(w.code, value.typeCode);
            if (w.code == '@')
                EXPECT_EQ(w.text, value.text);
            else if (w.code == 'f' || w.code == 'd')
            {
                EXPECT_EQ(w.code == 'f' ? UserDefaultsValue::kFloat : UserDefaultsValue::kDouble, value.kind);
                // A NaN is unequal to itself, so it is tested with isnan. Other numbers are
                // compared by their bytes, because == would take -0.0 for 0.0.
                if (std::isnan(w.number))
                    EXPECT_TRUE(std::isnan(value.number));
                else
                    EXPECT_EQ(0, std::memcmp(&w.number, &value.number, sizeof(double))) << value.number;
            }
            else
                EXPECT_EQ(w.integer, value.integer);
        }
        // The loop above looks only for known keys; the count shows whether the store holds
        // anything beyond them.
        EXPECT_EQ(std::size(kEveryKind) - missing.size(), store.GetCount());
    }

    // Changes the first occurrence only. A text that is not found is a failure, since otherwise
    // the file would stay undamaged and the checks after it would mean nothing.
    void Replace(std::string& text, const std::string& from, const std::string& to)
    {
        size_t at = text.find(from);
        ASSERT_NE(std::string::npos, at) << from;
        text.replace(at, from.size(), to);
    }
}

// Each kind of value (non-finite numbers too) survives reopening; after each kind of damage every
// value that was not damaged is still there.
TEST(UserDefaults, EveryOtherValueSurvivesADamagedEntryATruncationAndDeepNesting)
{
    TemporaryFolder folder;
    const std::string path = folder / "prefs.json";
    {
        UserDefaults store;
        store.Open(path);
        WriteEveryKind(store);
        std::string problem;
        ASSERT_TRUE(store.Synchronize(&problem)) << problem;
    }
    // The bytes of an undamaged save; each damaged file below starts from a fresh copy of them, so
    // the damages do not add up.
    const std::string written = TemporaryFolder::ReadFile(path);
    {
        UserDefaults store;
        EXPECT_FALSE(store.Open(path).damaged) << written;
        ExpectEveryKind(store, {});
    }

    // One damaged entry.
    std::string damaged = written;
    // The code becomes '@' while the value stays the number -7, and a string entry must hold a
    // string.
    Replace(damaged, "[\"i\",\"i\",-7]", "[\"i\",\"@\",-7]");
    folder.WriteFile("prefs.json", damaged);
    {
        UserDefaults store;
        UserDefaults::OpenReport report = store.Open(path);
        EXPECT_TRUE(report.damaged);
        EXPECT_EQ(std::vector<std::string>{"\"i\""}, report.droppedEntries);
        ExpectEveryKind(store, {"i"});
        EXPECT_EQ(damaged, TemporaryFolder::ReadFile(report.movedAsidePath));
    }
    {
        UserDefaults store;
        EXPECT_FALSE(store.Open(path).damaged) << "the store was written again without the entry";
        ExpectEveryKind(store, {"i"});
    }

    // Cut in the middle of the last entry ("text", keys are in byte order).
    const size_t cut = written.rfind("Zo");
    ASSERT_NE(std::string::npos, cut);
    folder.WriteFile("prefs.json", written.substr(0, cut));
    {
        UserDefaults store;
        UserDefaults::OpenReport report = store.Open(path);
        EXPECT_TRUE(report.damaged);
        EXPECT_EQ(std::vector<std::string>{"\"text\""}, report.droppedEntries);
        ExpectEveryKind(store, {"text"});
    }

    // A million brackets inside one entry in the middle of the file.
    std::string deep = written;
    // Entries after "d" must survive as well, so a million levels have to lie within
    // kMaximumNesting; past the limit, reading would stop here and the rest would be lost.
    Replace(deep, "[\"d\",\"d\",0.1]", "[\"d\",\"d\"," + std::string(1000000, '[') + std::string(1000000, ']') + "]");
    folder.WriteFile("prefs.json", deep);
    {
        UserDefaults store;
        UserDefaults::OpenReport report = store.Open(path);
        EXPECT_EQ(std::vector<std::string>{"\"d\""}, report.droppedEntries);
        ExpectEveryKind(store, {"d"});
    }
}

// Doubles come back bit for bit (the writer gives the shortest text that reads back exactly; the
// reader must convert it exactly), and numbers the parser's own conversion mishandled read right.
TEST(UserDefaults, NumbersReadBackExactly)
{
    TemporaryFolder folder;
    const std::string path = folder / "prefs.json";
    // The fixed seed gives the same numbers on each run, so a failure can be repeated.
    std::mt19937_64 random(5);
    std::vector<double> written;
    {
        UserDefaults store;
        store.Open(path);
        // Random bit patterns reach subnormal, huge and infinite values that random numbers from a
        // range would hardly touch. The loop counts stored values, not draws, because NaNs are
        // skipped.
        while (written.size() < 2000)
        {
            const uint64_t bits = random();
            double number;
            std::memcpy(&number, &bits, sizeof(number));
            // The file says just "NaN", so the particular bits of a NaN are not kept and could not
            // match.
            if (std::isnan(number))
                continue;
            ASSERT_TRUE(store.SetDouble("d" + std::to_string(written.size()), number));
            written.push_back(number);
        }
        ASSERT_TRUE(store.Synchronize());
    }
    {
        UserDefaults store;
        EXPECT_FALSE(store.Open(path).damaged);
        // Mismatches are counted and reported once, which keeps a systematic error from printing
        // up to 2000 failures.
        size_t wrong = 0;
        for (size_t i = 0; i < written.size(); ++i)
        {
            UserDefaultsValue value;
            ASSERT_TRUE(store.Get("d" + std::to_string(i), value));
            wrong += std::memcmp(&written[i], &value.number, sizeof(double)) != 0;
        }
        EXPECT_EQ(0u, wrong) << "of " << written.size();
    }

    struct Case { const char* text; bool readable; double number; };
    // -1e-400 is too small for a double and becomes a zero that keeps its sign.
    // 18446744073709551616 is 2^64, past 64-bit integers but exact as a double, and
    // -9223372036854775809 rounds to -2^63. 1e309 and -2e400 lie past the largest double and must
    // not turn into infinity.
    for (const Case& c : {Case{"0.0000000000000000000000000000000000000000", true, 0.0}, Case{"-1e-400", true, -0.0},
                          Case{"1e308", true, 1e308}, Case{"1e309", false, 0}, Case{"-2e400", false, 0},
                          Case{"18446744073709551616", true, 18446744073709551616.0}, Case{"-9223372036854775809", true, -9223372036854775808.0}})
    {
        SCOPED_TRACE(c.text);
        // A number past the double range stops the parser: the entry before it is kept.
        folder.WriteFile("prefs.json", std::string("{\"ZolvaUserDefaults\":1,\"values\":[[\"y\",\"i\",1],[\"x\",\"d\",") + c.text + "]]}");
        UserDefaults store;
        EXPECT_EQ(!c.readable, store.Open(path).damaged);
        UserDefaultsValue value;
        ASSERT_EQ(c.readable, store.Get("x", value));
        if (c.readable)
        {
            EXPECT_EQ(0, std::memcmp(&c.number, &value.number, sizeof(double))) << value.number;
        }
        EXPECT_TRUE(store.Has("y"));
    }
}

// The reader's nesting limit: an entry nested exactly to it is dropped alone; one level deeper
// and the file stops being read there, keeping the entries before it.
TEST(UserDefaults, NestingAtTheLimitCostsOneEntryAndPastItTheRestOfTheFile)
{
    // The top object, the values array and the entry take three of the levels.
    const size_t inside = UserDefaults::kMaximumNesting - 3;
    // With depth equal to inside, the deepest bracket opens the last permitted level and the
    // reader goes on to "b". With one more it is refused.
    for (size_t depth : {inside, inside + 1})
    {
        SCOPED_TRACE(depth);
        TemporaryFolder folder;
        const std::string path = folder.WriteFile(
            "prefs.json", "{\"ZolvaUserDefaults\":1,\"values\":[[\"a\",\"i\",1],[\"x\",\"i\"," + std::string(depth, '[') +
                              std::string(depth, ']') + "],[\"b\",\"i\",2]]}");
        UserDefaults store;
        UserDefaults::OpenReport report = store.Open(path);
        EXPECT_TRUE(report.damaged);
        // Both runs name "x" but by different ways: in the first the closed entry fails its type
        // check, in the second it is still open when the reader stops.
        EXPECT_EQ(std::vector<std::string>{"\"x\""}, report.droppedEntries);
        EXPECT_TRUE(store.Has("a"));
        EXPECT_EQ(depth == inside, store.Has("b"));
        // The message about nesting belongs to the second run alone; in the first the file was
        // read to its end.
        EXPECT_EQ(depth == inside, report.problem.find("nested too deeply") == std::string::npos) << report.problem;
    }
}

// A link planted at the store's name is not followed: what it leads to is neither read nor
// written, the link is moved aside, and the next save makes a real file.
TEST(UserDefaults, AStoreFileThatIsALinkIsNotFollowed)
{
    TemporaryFolder outside;
    TemporaryFolder folder;
    // The outside file is a perfectly good store, so if the link were followed, "planted" would
    // turn up as a value.
    const std::string victimBytes = "{\"ZolvaUserDefaults\":1,\"values\":[[\"planted\",\"i\",1]]}";
    const std::string victim = outside.WriteFile("victim", victimBytes);
    const std::string path = folder / "prefs.json";
    ASSERT_EQ(0, symlink(victim.c_str(), path.c_str()));
    UserDefaults store;
    UserDefaults::OpenReport report = store.Open(path);
    EXPECT_TRUE(report.damaged);
    EXPECT_EQ("is a symbolic link (not followed)", report.problem);
    EXPECT_FALSE(store.Has("planted"));
    EXPECT_EQ(path + ".damaged", report.movedAsidePath);
    struct stat info;
    // lstat looks at the link itself, where stat would report on the file it leads to.
    ASSERT_EQ(0, lstat(report.movedAsidePath.c_str(), &info));
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link itself was moved";
    ASSERT_TRUE(store.SetInteger("count", 3));
    ASSERT_TRUE(store.Synchronize());
    // Neither the move nor the save may have reached the outside file through the link.
    EXPECT_EQ(victimBytes, TemporaryFolder::ReadFile(victim));
    ASSERT_EQ(0, lstat(path.c_str(), &info));
    EXPECT_TRUE(S_ISREG(info.st_mode));
}

TEST(UserDefaults, KeysAndValuesThatAreEmptyHugeOrNotUTF8AreRefused)
{
    // This store is never opened: setting and checking values needs no file, only Synchronize
    // does.
    UserDefaults store;
    struct Case { std::string key; const char* reason; };
    // ED A0 80 encodes the surrogate U+D800, C0 80 is zero spelled in two bytes where one is
    // enough, and F4 90 80 80 is U+110000, one past the last code point. F0 announces three more
    // bytes, but in the 26-byte key only one follows.
    for (const Case& c : {Case{"", "the key is empty"}, Case{std::string(1025, 'k'), "the key is longer than 1024 bytes"},
                          Case{"bad\xc3", "the key is not UTF-8 text"}, Case{"\xed\xa0\x80", "the key is not UTF-8 text"},
                          // Cut off at the end of a text long enough to live on the heap: the
                          // check must not read past it (AddressSanitizer tells).
                          Case{std::string("kkkkkkkkkkkkkkkkkkkkkkkk\xf0\x9f", 26), "the key is not UTF-8 text"},
                          Case{"\xc0\x80", "the key is not UTF-8 text"}, Case{"\xf4\x90\x80\x80", "the key is not UTF-8 text"}})
    {
        EXPECT_STREQ(c.reason, UserDefaults::CheckKey(c.key));
        EXPECT_FALSE(store.SetInteger(c.key, 1));
        EXPECT_FALSE(store.SetString(c.key, "v"));
    }
    // The limit itself is allowed: 1024 bytes pass and the 1025 above do not.
    EXPECT_EQ(nullptr, UserDefaults::CheckKey(std::string(1024, 'k')));
    // Sequences of two, three and four bytes, ending with U+10FFFF, the highest code point there
    // is.
    EXPECT_EQ(nullptr, UserDefaults::CheckKey("Zo\xc3\xab \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf"));
    EXPECT_STREQ("the value is longer than 1 MiB", UserDefaults::CheckString(std::string(1024 * 1024 + 1, 'v')));
    EXPECT_FALSE(store.SetString("key", "\x80"));
    // An empty value is allowed, unlike an empty key.
    EXPECT_TRUE(store.SetString("key", ""));
    EXPECT_FALSE(store.SetInteger("key", 1, 'f')) << "not an integer type code";
    // Of all the calls above, only the one with the empty value stored anything, and the refused
    // ones left no entry behind.
    EXPECT_EQ(1u, store.GetCount());
}

namespace
{
    // _exit ends the process at once, without destructors or exit handlers, so nothing after the
    // interruption can finish or tidy up the save. The status 7 tells this end from the child's
    // ordinary one, 0.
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
    // The hook is set in the child alone; the parent has its own copy of the variable and its
    // later stores save normally.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        UserDefaults store;
        store.Open(path);
        store.SetInteger("generation", 2);
        // The padding makes the new contents longer than the 100 bytes after which the hook is
        // called; for shorter contents the hook would be passed over.
        store.SetString("padding", std::string(4096, 'p'));
        UserDefaults::SetWriteInterruptionForTests(&CrashHere, 100);
        store.Synchronize();
        // Reached only if the hook did not run. It also keeps the child from returning into the
        // test runner and going on with the parent's tests.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(7, WEXITSTATUS(status)) << "the child ended inside the save";
    // The interrupted bytes went to another file that was never renamed, so the store's own file
    // is still generation 1 to the last byte.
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
        // Removes the store file that the previous round saved, so that Open starts without a file
        // and the path is free for the link.
        unlink(path.c_str());
        UserDefaults store;
        EXPECT_FALSE(store.Open(path).fileFound);
        ASSERT_TRUE(store.SetInteger("count", 3));
        // The link is planted after Open, because Open would move aside a link it finds at the
        // store's name and the save would no longer meet it.
        ASSERT_EQ(0, symlink(victim.c_str(), planted.c_str()));
        std::string problem;
        ASSERT_TRUE(store.Synchronize(&problem)) << problem;
        EXPECT_EQ("outside", TemporaryFolder::ReadFile(victim));
        UserDefaults again;
        EXPECT_FALSE(again.Open(path).damaged);
        UserDefaultsValue value;
        ASSERT_TRUE(again.Get("count", value));
        EXPECT_EQ(3, value.integer);
        // Removes the name itself and not what it leads to: in the first round the link, in the
        // second the real file that replaced it.
        unlink(planted.c_str());
    }
}

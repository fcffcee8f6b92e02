/*
 * Tests the boot configuration store: parsing text, merging command-line options, typed lookups,
 * reading files and the process-wide store. Most tests fill a local store, then compare either
 * single lookups or a dump of the whole store, which also pins down key order. Log captures check
 * which problems are reported and which stay silent. File tests work on real paths in a temporary
 * folder, including pipes, links and unreadable files. Tests that touch the global store use a
 * fixture that saves and restores it.
 */
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
    // A vector of pairs rather than a map, so comparisons also check the order of the keys. An
    // empty value list means a key without a value, which differs from a list holding one empty
    // string.
    typedef std::vector<std::pair<std::string, std::vector<std::string>>> Dump;

    // The store as (key, values) in list order, for whole-store comparisons.
    Dump DumpStore(const BootConfig::Data& data)
    {
        Dump dump;
        // Walks the two levels of linked lists and copies each text, so the dump stays valid after
        // the store is cleared or refilled.
        for (const BootConfig::KeyNode* key = data.GetFirstKey(); key != nullptr; key = key->next)
        {
            std::vector<std::string> values;
            for (const BootConfig::ValueNode* value = key->values; value != nullptr; value = value->next)
                values.push_back(value->text);
            dump.emplace_back(key->name, values);
        }
        return dump;
    }

    // One row of the parse table: the text and arguments go in together, and expected is the whole
    // store afterwards.
    struct ParseCase
    {
        // Printed on a mismatch, as the rows share one assertion.
        const char* name;
        std::string text;
        std::vector<const char*> args;
        Dump expected;
    };

    TEST(BootConfigTest, ParseTable)
    {
        // White space is trimmed at both ends of keys and values but kept inside them, and only
        // the first '=' splits a line. Repeated keys merge under the spelling seen first: "A=1"
        // then "a=2" gives "A" with 1 and 2.
        const ParseCase cases[] = {
            { "CRLF and empty value", "gfx-enable-gfx-jobs=1\r\nforce-gfx-st=\n", {},
              { { "gfx-enable-gfx-jobs", { "1" } }, { "force-gfx-st", { "" } } } },
            { "surrounding white space", "  \n\n key =  value with spaces \t\n", {},
              { { "key", { "value with spaces" } } } },
            { "inner spaces kept", "my key=x y  ", {}, { { "my key", { "x y" } } } },
            { "space around equals", "a = 1", {}, { { "a", { "1" } } } },
            { "repeated keys accumulate, case-insensitively", "A=1\na=2\n", {}, { { "A", { "1", "2" } } } },
            { "empty key", "=abc\n", {}, { { "", { "abc" } } } },
            { "flag at end of text", "x=1\nflag", { "-batchmode" },
              { { "x", { "1" } }, { "flag", {} }, { "batchmode", {} } } },
            { "value with equals sign", "url=http://a/b?c=d\n", {}, { { "url", { "http://a/b?c=d" } } } },
            { "no comment syntax", "# note=1\n", {}, { { "# note", { "1" } } } },
            { "CR only line ends", "a=1\rb=2\r", {}, { { "a", { "1" } }, { "b", { "2" } } } },
            { "vertical tab and form feed end lines", "a=1\vb=2\fc=3", {},
              { { "a", { "1" } }, { "b", { "2" } }, { "c", { "3" } } } },
            { "tabs inside the value", "k=\tv\t1\t\n", {}, { { "k", { "v\t1" } } } },
            { "bytes that are not UTF-8", "\xff\xfe=\x80\x81 \n k\xe9y = v\n", {},
              { { "\xff\xfe", { "\x80\x81" } }, { "k\xe9y", { "v" } } } },
            { "keys differing in length stay apart", "ab=1\nabc=2\nAB=3", {},
              { { "ab", { "1", "3" } }, { "abc", { "2" } } } },
            { "empty text", "", {}, {} },
            { "only white space", " \t\r\n\n ", {}, {} },
        };
        for (const ParseCase& c : cases)
        {
            // Each row gets a new capture and a new store, so nothing carries over. No row may
            // log, not even the one whose text ends in a bare "flag"; the next test expects
            // warnings for bare keys that are followed by a line end.
            LogCapture log;
            log.ForbidAll();
            BootConfig::Data data;
            // For a row without arguments data() may be null, which goes with a count of 0.
            BootConfig::ParseText(data, c.args.data(), c.args.size(), c.text.c_str());
            EXPECT_EQ(c.expected, DumpStore(data)) << c.name;
        }
    }

    TEST(BootConfigTest, KeyLineWithoutEqualsDoesNotSwallowTheNextLine)
    {
        LogCapture log;
        BootConfig::Data data;
        // The first and third lines lack '='. If the parser searched on for one past the line end,
        // the first key would take in the second line.
        BootConfig::ParseText(data, nullptr, 0, "wait-for-native-debugger\ngfx-enable-gfx-jobs=1\n  lonely key  \r\nlast=2");
        const Dump expected = {
            { "wait-for-native-debugger", {} },
            { "gfx-enable-gfx-jobs", { "1" } },
            { "lonely key", {} },
            { "last", { "2" } },
        };
        EXPECT_EQ(expected, DumpStore(data));
        // A key that is present without a value reads as true, although the default is false.
        EXPECT_TRUE(BootConfig::Parameter<bool>(data, "wait-for-native-debugger", false)());
        // The warnings quote the trimmed key: "  lonely key  " is reported without its spaces.
        log.Expect(kLogTypeWarning, "boot.config: line 'wait-for-native-debugger' has no '='; it is kept as a key without value");
        log.Expect(kLogTypeWarning, "boot.config: line 'lonely key' has no '='; it is kept as a key without value");
        // Comes after the two expected warnings, so that only further messages count as
        // unexpected.
        log.ForbidUnexpected();
    }

    TEST(BootConfigTest, CommandLineAddsAfterTheFile)
    {
        // "-5" follows "-logfile" as a second value, because a dash before a digit does not start
        // an option.
        const char* args[] = { "-batchmode", "-logfile", "out.txt", "-5" };
        BootConfig::Data data;
        BootConfig::ParseText(data, args, 4, "logfile=x\nother=1\n");
        // The option drops the file's "x" but logfile keeps its place at the front; batchmode, new
        // to the store, goes to the end.
        const Dump expected = {
            { "logfile", { "out.txt", "-5" } },
            { "other", { "1" } },
            { "batchmode", {} },
        };
        EXPECT_EQ(expected, DumpStore(data));
    }

    TEST(BootConfigTest, CommandLineValueRules)
    {
        // Values before any option go to the empty key; the empty argument is a value here;
        // a lone "-" and "-<digit>" are values; "-x" is an option; a null entry only makes sure
        // the current key exists.
        const char* args[] = { "first", "-", "-k", "", "-9z", nullptr, "-opt", nullptr, "--double", "v" };
        BootConfig::Data data;
        // The count of 10 includes the two null entries, so the array needs no terminator.
        BootConfig::AddCommandLine(data, args, sizeof(args) / sizeof(args[0]));
        // Only one dash is stripped, so "--double" becomes the key "-double". The null after "-9z"
        // adds nothing to k, and the one after "-opt" leaves that key without values.
        const Dump expected = {
            { "", { "first", "-" } },
            { "k", { "", "-9z" } },
            { "opt", {} },
            { "-double", { "v" } },
        };
        EXPECT_EQ(expected, DumpStore(data));
    }

    TEST(BootConfigTest, OptionReplacesWhatTheFileGave)
    {
        // The file gives k two values under two spellings; the option removes both before adding
        // its own, so one is left.
        const char* args[] = { "-k", "3" };
        BootConfig::Data data;
        BootConfig::ParseText(data, args, 2, "k=1\nK=2\n");
        EXPECT_EQ(1u, BootConfig::GetValueCount(data, "k"));
        EXPECT_STREQ("3", BootConfig::GetValue(data, "k", 0));

        // An option without a value also removes what the file gave: the key stays but has no
        // value at index 0.
        const char* flagOnly[] = { "-K" };
        BootConfig::ParseText(data, flagOnly, 1, "k=1\n");
        EXPECT_TRUE(BootConfig::HasKey(data, "k"));
        EXPECT_EQ(nullptr, BootConfig::GetValue(data, "k", 0));
    }

    TEST(BootConfigTest, QueriesAndSetters)
    {
        BootConfig::Data data;
        // "A" and "a" name the same key, so the second value lands at index 1.
        BootConfig::AddValue(data, "A", "1");
        BootConfig::AddValue(data, "a", "2");
        EXPECT_STREQ("2", BootConfig::GetValue(data, "A", 1));
        // An index past the last value and an unknown key both give null rather than an empty
        // string.
        EXPECT_EQ(nullptr, BootConfig::GetValue(data, "A", 2));
        EXPECT_EQ(nullptr, BootConfig::GetValue(data, "missing", 0));
        EXPECT_FALSE(BootConfig::HasKey(data, "missing"));
        EXPECT_FALSE(BootConfig::HasKey(data, nullptr));

        // SetValue replaces the whole list, here two values, under either spelling.
        BootConfig::SetValue(data, "a", "only");
        EXPECT_EQ(1u, BootConfig::GetValueCount(data, "A"));
        EXPECT_STREQ("only", BootConfig::GetValue(data, "a", 0));
        // A null value empties the list but keeps the key, so HasKey and GetValueCount answer
        // differently.
        BootConfig::SetValue(data, "a", nullptr);
        EXPECT_TRUE(BootConfig::HasKey(data, "a"));
        EXPECT_EQ(0u, BootConfig::GetValueCount(data, "a"));

        // Adding null creates the key without a value. The count of 2 is this key and "A".
        BootConfig::AddValue(data, "flag", nullptr);
        EXPECT_EQ(2u, BootConfig::GetKeyCount(data));
        BootConfig::Clear(data);
        EXPECT_EQ(0u, BootConfig::GetKeyCount(data));
        EXPECT_EQ(nullptr, data.GetFirstKey());
    }

    TEST(BootConfigTest, ParseBoolTable)
    {
        struct Case { const char* value; bool defaultValue; bool expected; };
        // Rows with a recognised value use the opposite default, so they can't pass by returning
        // the default. Null and empty text mean true. Text that is not recognised gives the
        // default, and "maybe" is tried with both. The match covers the whole string without
        // trimming: "truex" and " true" are not accepted as true.
        const Case cases[] = {
            { nullptr, false, true }, { "", false, true }, { "true", false, true }, { "YES", false, true },
            { "1", false, true }, { "On", false, true }, { "false", true, false }, { "No", true, false },
            { "0", true, false }, { "OFF", true, false }, { "maybe", true, true }, { "maybe", false, false },
            { "truex", false, false }, { " true", false, false }, { "2", true, true },
        };
        for (const Case& c : cases)
            EXPECT_EQ(c.expected, BootConfig::ParseBool(c.value, c.defaultValue)) << (c.value ? c.value : "(null)") << " default " << c.defaultValue;
    }

    TEST(BootConfigTest, Parameters)
    {
        BootConfig::Data data;
        // Covers the forms a setting can take: an empty value, a text, an "off" and a bare key.
        BootConfig::ParseText(data, nullptr, 0, "force-gfx-st=\nhttp-filesystem-prefix=http://host/\ngfx-disable-mt-rendering=off\nflagonly");
        EXPECT_TRUE(BootConfig::Parameter<bool>(data, "force-gfx-st", false)());
        EXPECT_FALSE(BootConfig::Parameter<bool>(data, "gfx-disable-mt-rendering", true)());
        EXPECT_TRUE(BootConfig::Parameter<bool>(data, "flagonly", false)());
        // An absent key gives the default, so both defaults are tried.
        EXPECT_FALSE(BootConfig::Parameter<bool>(data, "wait-for-managed-debugger", false)());
        EXPECT_TRUE(BootConfig::Parameter<bool>(data, "wait-for-managed-debugger", true)());
        EXPECT_STREQ("http://host/", BootConfig::Parameter<const char*>(data, "http-filesystem-prefix")());
        // Without a default given, a missing text setting reads as an empty string, not null.
        EXPECT_STREQ("", BootConfig::Parameter<const char*>(data, "http-filesystem-apikey")());
        // The bare key that read as true above has no text to return, so the string form falls
        // back to the default.
        EXPECT_STREQ("fallback", BootConfig::Parameter<const char*>(data, "flagonly", "fallback")());
    }

    TEST(BootConfigTest, ReadFileFromDiskWithHeapSizedContent)
    {
        TemporaryFolder folder;
        // Above the stack buffer: many keys, CRLF endings.
        std::string text;
        for (int i = 0; i < 300; ++i)
            text += "key" + std::to_string(i) + "=value " + std::to_string(i) + "\r\n";
        // The loop writes 5180 bytes. The check stops the test if the text is ever shortened so
        // far that it no longer exceeds the stack buffer.
        ASSERT_GT(text.size(), 2000u);
        const std::string path = folder.WriteFile("boot.config", text);

        const char* args[] = { "-key7", "seven" };
        BootConfig::Data data;
        LogCapture log;
        log.ForbidAll();
        ASSERT_TRUE(BootConfig::ReadFile(data, args, 2, path.c_str()));
        // key7 is already in the file, so the option replaces its value and the count stays at
        // 300.
        EXPECT_EQ(300u, BootConfig::GetKeyCount(data));
        // An exact match also shows that the carriage return of the line ending is not left in the
        // value.
        EXPECT_STREQ("value 0", BootConfig::GetValue(data, "key0"));
        EXPECT_STREQ("value 299", BootConfig::GetValue(data, "KEY299"));
        EXPECT_STREQ("seven", BootConfig::GetValue(data, "key7"));
        EXPECT_EQ(1u, BootConfig::GetValueCount(data, "key7"));
    }

    TEST(BootConfigTest, ReadFileOfEmptyAndSmallFiles)
    {
        TemporaryFolder folder;
        BootConfig::Data data;
        // Put in first to show that a successful read replaces the store, even when the file is
        // empty.
        BootConfig::AddValue(data, "stale", "1");
        ASSERT_TRUE(BootConfig::ReadFile(data, nullptr, 0, folder.WriteFile("empty", "").c_str()));
        EXPECT_EQ(0u, BootConfig::GetKeyCount(data));
        // The content has no line end, so the last line must be taken at the end of the file.
        ASSERT_TRUE(BootConfig::ReadFile(data, nullptr, 0, folder.WriteFile("small", "a=b").c_str()));
        EXPECT_STREQ("b", BootConfig::GetValue(data, "a"));
    }

    TEST(BootConfigTest, MissingFileOrFolderFailsAndLeavesTheStore)
    {
        TemporaryFolder folder;
        BootConfig::Data data;
        // Must survive the three failed reads below: a missing file, a folder and a null path.
        BootConfig::AddValue(data, "kept", "1");
        LogCapture log;
        EXPECT_FALSE(BootConfig::ReadFile(data, nullptr, 0, (folder / "nothing-here").c_str()));
        EXPECT_FALSE(BootConfig::ReadFile(data, nullptr, 0, folder.Path().c_str()));
        EXPECT_FALSE(BootConfig::ReadFile(data, nullptr, 0, nullptr));
        EXPECT_STREQ("1", BootConfig::GetValue(data, "kept"));
    }

    TEST(BootConfigTest, PipeIsNotRead)
    {
        // A pipe opens like a file but has no size: it is not read, and not parsed as garbage.
        int fds[2];
        ASSERT_EQ(0, ::pipe(fds));
        // The four bytes fit in the pipe's buffer, so the write returns without a reader.
        ASSERT_EQ(4, ::write(fds[1], "a=1\n", 4));
        ::close(fds[1]);
        // Names the reading end as a path. The writing end is already closed, so code that did
        // read the pipe would get "a=1" and then the end of the data instead of hanging, and the
        // check for key "a" would fail.
        const std::string path = "/dev/fd/" + std::to_string(fds[0]);

        BootConfig::Data data;
        BootConfig::AddValue(data, "kept", "1");
        LogCapture log;
        EXPECT_FALSE(BootConfig::ReadFile(data, nullptr, 0, path.c_str()));
        ::close(fds[0]);
        EXPECT_FALSE(BootConfig::HasKey(data, "a"));
        EXPECT_TRUE(BootConfig::HasKey(data, "kept"));
        log.Expect(kLogTypeError, "Could not read boot config '" + path + "': it is not a regular file");
    }

    // A FIFO in place of the file: opening it for reading would wait for a writer. The read runs
    // on its own thread, bounded: on a hang the test opens the writing end itself and fails.
    TEST(BootConfigTest, FifoIsRefusedWithoutWaitingForAWriter)
    {
        TemporaryFolder folder;
        const std::string path = folder / "boot.config";
        // Only creates the FIFO. No process has it open for writing, so a plain blocking open for
        // reading would wait.
        ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600));
        BootConfig::Data data;
        BootConfig::AddValue(data, "kept", "1");
        LogCapture log;
        std::promise<bool> done;
        std::future<bool> result = done.get_future();
        // The thread uses data, path and done by reference, so it must be joined before this
        // function returns on any path.
        std::thread reader([&] { done.set_value(BootConfig::ReadFile(data, nullptr, 0, path.c_str())); });
        // A wait with a limit turns a hang into a test failure; the result itself is fetched after
        // the join.
        const bool finished = result.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        if (!finished)
        {
            // Opening the writing end lets a reader stuck in open continue, and closing it gives
            // that reader the end of the data, so the join below can return.
            const int writer = ::open(path.c_str(), O_WRONLY);
            if (writer >= 0)
                ::close(writer);
        }
        reader.join();
        // Stands after the join because a failed ASSERT leaves the function, and destroying a
        // thread that is still joinable ends the program.
        ASSERT_TRUE(finished) << "reading a FIFO waited for a writer";
        EXPECT_FALSE(result.get());
        EXPECT_TRUE(BootConfig::HasKey(data, "kept"));
        log.Expect(kLogTypeError, "Could not read boot config '" + path + "': it is not a regular file");
    }

    // What stands in the way is said: a symbolic-link loop, a name component too long for the
    // file system, a folder. Only a missing file stays silent.
    TEST(BootConfigTest, UnreadablePathsSayWhy)
    {
        TemporaryFolder folder;
        const std::string loopA = folder / "loop-a";
        const std::string loopB = folder / "loop-b";
        // A symbolic link may point to a name that does not exist yet, so the first call succeeds.
        // The second closes the loop, and following either link then fails with ELOOP.
        ASSERT_EQ(0, ::symlink(loopB.c_str(), loopA.c_str()));
        ASSERT_EQ(0, ::symlink(loopA.c_str(), loopB.c_str()));
        // 300 characters exceed the usual limit of 255 for one path component, while the path as a
        // whole stays moderate in length.
        const std::string longName = folder / (std::string(300, 'n') + "/boot.config");
        struct Case
        {
            std::string path;
            std::string reason;     // empty: nothing logged
        };
        // The system reasons come from strerror, so the expected text follows the platform's
        // wording. The last two rows differ in what is missing, the file alone or its folder as
        // well, and both must stay silent.
        const Case cases[] = {
            { loopA, std::strerror(ELOOP) },
            { longName, std::strerror(ENAMETOOLONG) },
            { folder.Path(), "it is a folder" },
            { folder / "missing", "" },
            { folder / "missing/boot.config", "" },
        };
        for (const Case& c : cases)
        {
            // Adds the path to each failure message, as the rows share the same assertions.
            SCOPED_TRACE(c.path);
            BootConfig::Data data;
            LogCapture log;
            EXPECT_FALSE(BootConfig::ReadFile(data, nullptr, 0, c.path.c_str()));
            if (c.reason.empty())
                EXPECT_EQ(0u, log.Count());
            else
                log.Expect(kLogTypeError, "Could not read boot config '" + c.path + "': " + c.reason);
        }
    }

    TEST(BootConfigTest, FileWithoutReadPermissionSaysSo)
    {
        // Root can open a file whatever its mode, so the read would succeed and the test would
        // prove nothing.
        if (::geteuid() == 0)
            GTEST_SKIP() << "running as root: read permission is not enforced";
        TemporaryFolder folder;
        const std::string path = folder.WriteFile("boot.config", "a=1\n");
        // Takes away all permissions after writing, so the file exists and is a regular file but
        // can't be opened.
        ASSERT_EQ(0, ::chmod(path.c_str(), 0));
        BootConfig::Data data;
        LogCapture log;
        EXPECT_FALSE(BootConfig::ReadFile(data, nullptr, 0, path.c_str()));
        log.Expect(kLogTypeError, "Could not read boot config '" + path + "': " + std::strerror(EACCES));
    }

    // Many distinct keys: each is found (case-insensitively), in file order, with its values.
    TEST(BootConfigTest, ManyDistinctKeysKeepOrderAndLookups)
    {
        std::string text;
        const int count = 20000;
        for (int i = 0; i < count; ++i)
            text += "Key" + std::to_string(i) + "=v" + std::to_string(i) + "\n";
        // Spelled differently from "Key5", so it must join that key as a second value and not
        // raise the key count.
        text += "key5=again\n";
        BootConfig::Data data;
        BootConfig::ParseText(data, nullptr, 0, text.c_str());
        EXPECT_EQ(static_cast<size_t>(count), BootConfig::GetKeyCount(data));
        // Samples 21 keys from 0 to 19940 in another letter case than the text uses.
        for (int i = 0; i < count; i += 997)
            EXPECT_STREQ(("v" + std::to_string(i)).c_str(), BootConfig::GetValue(data, ("KEY" + std::to_string(i)).c_str()));
        EXPECT_EQ(2u, BootConfig::GetValueCount(data, "key5"));
        EXPECT_STREQ("again", BootConfig::GetValue(data, "Key5", 1));
        // key20000 is one past the last key written, a near miss that the lookup must reject.
        EXPECT_FALSE(BootConfig::HasKey(data, ("key" + std::to_string(count)).c_str()));
        // Walks the list itself, apart from the lookups: the names must come in file order and
        // keep their first spelling. ASSERT stops at the first mismatch instead of reporting
        // thousands.
        int expected = 0;
        for (const BootConfig::KeyNode* key = data.GetFirstKey(); key != nullptr; key = key->next, ++expected)
            ASSERT_STREQ(("Key" + std::to_string(expected)).c_str(), key->name);
        EXPECT_EQ(count, expected);
        // Cleared and refilled, the index starts afresh.
        BootConfig::ParseText(data, nullptr, 0, "a=1");
        EXPECT_EQ(1u, BootConfig::GetKeyCount(data));
        EXPECT_FALSE(BootConfig::HasKey(data, "key0"));
    }

    TEST(BootConfigTest, EmbeddedNulEndsTheTextWithAWarning)
    {
        TemporaryFolder folder;
        // The length of 9 is given explicitly, because building the string from the literal alone
        // would stop at the NUL byte.
        const std::string path = folder.WriteFile("boot.config", std::string("a=1\n\0b=2\n", 9));
        BootConfig::Data data;
        LogCapture log;
        // The NUL byte does not make the read fail: it returns true, keeps "a" and drops "b" with
        // a warning.
        ASSERT_TRUE(BootConfig::ReadFile(data, nullptr, 0, path.c_str()));
        EXPECT_TRUE(BootConfig::HasKey(data, "a"));
        EXPECT_FALSE(BootConfig::HasKey(data, "b"));
        log.Expect(kLogTypeWarning, "Boot config '" + path + "' contains a NUL byte; the text after it is ignored");
    }

    // The global store is process-wide: these tests put it back as they found it (empty or the
    // test program's command line).
    class GlobalBootConfigTest : public ::testing::Test
    {
    protected:
        // The dump holds copies of the strings, so it outlives the changes a test makes to the
        // store.
        void SetUp() override { saved = DumpStore(BootConfig::GetGlobalConfig()); }
        void TearDown() override
        {
            BootConfig::Data& global = BootConfig::GetGlobalConfig();
            global.Clear();
            for (const auto& key : saved)
            {
                // Adding null first brings back keys that had no values, which the inner loop
                // alone would lose. Values are then appended in their saved order.
                BootConfig::AddValue(global, key.first.c_str(), nullptr);
                for (const std::string& value : key.second)
                    BootConfig::AddValue(global, key.first.c_str(), value.c_str());
            }
        }
        Dump saved;
    };

    TEST_F(GlobalBootConfigTest, ReadFileFormattedBuildsThePathAndFillsTheGlobalStore)
    {
        TemporaryFolder folder;
        folder.MakeFolder("Data");
        folder.WriteFile("Data/boot.config", "gfx-enable-gfx-jobs=1\n");
        const char* args[] = { "-batchmode" };
        // The format and its arguments make up the path; the leading array and count are the
        // command line merged after the file.
        ASSERT_TRUE(BootConfig::ReadFileFormatted(args, 1, "%s/%s/%s", folder.Path().c_str(), "Data", "boot.config"));
        const Dump expected = { { "gfx-enable-gfx-jobs", { "1" } }, { "batchmode", {} } };
        EXPECT_EQ(expected, DumpStore(BootConfig::GetGlobalConfig()));
        // Called without a store, Parameter reads the global one.
        EXPECT_TRUE(BootConfig::Parameter<bool>("gfx-enable-gfx-jobs", false)());
    }

    TEST_F(GlobalBootConfigTest, OverlongFormattedPathIsRefusedNotCut)
    {
        LogCapture log;
        // 5000 characters, two slashes, "Data" with 4 and "boot.config" with 11 add up to the 5017
        // in the message, so the full length is reported and not a shortened one.
        const std::string longFolder(5000, 'd');
        EXPECT_FALSE(BootConfig::ReadFileFormatted(nullptr, 0, "%s/%s/%s", longFolder.c_str(), "Data", "boot.config"));
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("Boot config path is too long (5017 characters"));
    }

    TEST_F(GlobalBootConfigTest, InitFromCommandLineReplacesTheGlobalStore)
    {
        // Must be gone afterwards: the expected dump holds only what the command line gave.
        BootConfig::AddValue(BootConfig::GetGlobalConfig(), "from-file", "1");
        // Both "1" and "2" go to x, since plain arguments attach to the latest option until
        // another one starts.
        const char* args[] = { "-wait-for-native-debugger", "-x", "1", "2" };
        BootConfig::InitFromCommandLine(args, 4);
        const Dump expected = { { "wait-for-native-debugger", {} }, { "x", { "1", "2" } } };
        EXPECT_EQ(expected, DumpStore(BootConfig::GetGlobalConfig()));
        EXPECT_TRUE(BootConfig::Parameter<bool>("wait-for-native-debugger", false)());
    }
}

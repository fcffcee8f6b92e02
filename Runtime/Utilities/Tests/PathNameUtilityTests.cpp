/*
 * Tests helpers that join, trim, split and search path text, mostly through tables of inputs and
 * expected results. The path helpers treat the forward slash as the separator; a backslash matters
 * where it is passed in a set of characters or where the helper converts it first, as RebasePath
 * does. The tables are the best record of the edge cases, such as empty text, root, doubled
 * slashes and a trailing slash. PathStr converts core::string results so that they compare by
 * content with the expected text.
 */
#include "Runtime/Utilities/PathNameUtility.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    std::string PathStr(const core::string& s) { return std::string(s.c_str(), s.size()); }

    // One table row; tests of functions with a single argument leave b empty.
    struct Case2
    {
        const char* a;
        const char* b;
        const char* expected;
    };

    TEST(PathNameUtilityTest, AppendPathName)
    {
        // When both sides have a slash at the joint, one is dropped, so a// and /b give a//b with
        // the left side untouched. An empty side adds no separator.
        const Case2 cases[] = {
            { "a/", "/b", "a/b" }, { "a", "b", "a/b" }, { "", "b", "b" }, { "a", "", "a" }, { "", "", "" },
            { "a/", "b", "a/b" }, { "a", "/b", "a/b" }, { "/", "b", "/b" }, { "a//", "/b", "a//b" },
            { "/root/Data", "boot.config", "/root/Data/boot.config" },
        };
        for (const Case2& c : cases)
            EXPECT_EQ(c.expected, PathStr(AppendPathName(c.a, c.b))) << c.a << " + " << c.b;
    }

    TEST(PathNameUtilityTest, Extensions)
    {
        EXPECT_EQ("file.txt", PathStr(AppendPathNameExtension("file", "txt")));
        EXPECT_EQ("file", PathStr(AppendPathNameExtension("file", "")));
        EXPECT_EQ("dest.bak", PathStr(AppendPathNameExtension("dest", "bak")));

        // A dot counts only after the last slash, so dir.old/file stays whole. Just the last
        // extension goes, and a name such as .hidden is all extension and leaves nothing.
        const Case2 remove[] = {
            { "dir.old/file", "", "dir.old/file" }, { "dir/file.tar.gz", "", "dir/file.tar" }, { "file.", "", "file" },
            { ".hidden", "", "" }, { "noext", "", "noext" }, { "a.b/", "", "a.b/" },
        };
        for (const Case2& c : remove)
            EXPECT_EQ(c.expected, PathStr(RemovePathNameExtension(c.a))) << c.a;

        // Follows the same rule for the dot as the removal above, and keeps the letter case of the
        // extension.
        const Case2 get[] = {
            { "dir.old/file", "", "" }, { "dir/file.tar.gz", "", "gz" }, { "file.", "", "" }, { "a/.hidden", "", "hidden" },
            { "FILE.PNG", "", "PNG" }, { "", "", "" },
        };
        for (const Case2& c : get)
            EXPECT_EQ(c.expected, PathStr(GetPathNameExtension(c.a))) << c.a;
    }

    TEST(PathNameUtilityTest, Components)
    {
        // A trailing slash means that the last component is empty.
        const Case2 last[] = { { "a/b/c", "", "c" }, { "c", "", "c" }, { "a/b/", "", "" }, { "/", "", "" } };
        for (const Case2& c : last)
            EXPECT_EQ(c.expected, PathStr(GetLastPathNameComponent(c.a))) << c.a;

        // Here trailing slashes are passed over first: /a/b// loses its slashes, then b, then the
        // slash before it, leaving /a. A root slash is kept, so /a gives / and not an empty path.
        const Case2 remove[] = {
            { "a/b/c", "", "a/b" }, { "a/b/", "", "a" }, { "/a", "", "/" }, { "a", "", "" }, { "", "", "" },
            { "a//b", "", "a" }, { "//a", "", "/" }, { "/a/b//", "", "/a" }, { "/", "", "/" },
        };
        for (const Case2& c : remove)
            EXPECT_EQ(c.expected, PathStr(RemoveLastPathComponent(c.a))) << c.a;

        // The second argument is the set of separators. With both in the set the cut falls at the
        // backslash; with the slash alone, a backslash is an ordinary character.
        EXPECT_EQ("a/b", PathStr(DeleteLastPathNameComponent("a/b\\c", "/\\")));
        EXPECT_EQ("a\\b", PathStr(DeleteLastPathNameComponent("a\\b/c", "/")));

        // Without a slash the result is empty, not the whole input.
        const Case2 afterFirst[] = { { "a/b/c", "", "b/c" }, { "abc", "", "" }, { "/x", "", "x" }, { "a/", "", "" } };
        for (const Case2& c : afterFirst)
            EXPECT_EQ(c.expected, PathStr(GetPathAfterFirstSlash(c.a))) << c.a;

        // One leading slash is removed, except from a path that starts with two slashes or is
        // nothing but a slash.
        const Case2 strip[] = { { "//server", "", "//server" }, { "/x", "", "x" }, { "/", "", "/" }, { "x", "", "x" }, { "", "", "" } };
        for (const Case2& c : strip)
            EXPECT_EQ(c.expected, PathStr(StripLeadingSlash(c.a))) << c.a;
    }

    TEST(PathNameUtilityTest, Backslashes)
    {
        // Must be a writable array, because the conversion happens in place. The returned pointer
        // is at the terminator.
        char text[] = "a\\b\\\\c/d";
        char* end = ConvertBackslashesToSlashes(text);
        EXPECT_STREQ("a/b//c/d", text);
        EXPECT_EQ(text + std::strlen(text), end);
        EXPECT_TRUE(IsPathSeparator('/'));
        // Backslashes are not separators to this function, so a path that has them needs
        // converting before it is tested character by character.
        EXPECT_FALSE(IsPathSeparator('\\'));
    }

    TEST(PathNameUtilityTest, SkipPathPrefix)
    {
        // With atStart the prefix must open the path; without it, a match further in also counts,
        // so x/base/file gives file. Slashes after the prefix are skipped, and a path without a
        // match comes back unchanged.
        struct Case { const char* path; const char* prefix; bool atStart; const char* expected; };
        const Case cases[] = {
            { "/base//sub/file", "/base", true, "sub/file" },
            { "/other/file", "/base", true, "/other/file" },
            { "x/base/file", "/base", true, "x/base/file" },
            { "x/base/file", "/base", false, "file" },
            { "x/y", "/base", false, "x/y" },
            { "//x/y", "/base", false, "x/y" },
            { "/base", "/base", true, "" },
            { "/bas", "/base", true, "/bas" },
        };
        for (const Case& c : cases)
            EXPECT_STREQ(c.expected, SkipPathPrefix(c.path, c.prefix, std::strlen(c.prefix), c.atStart)) << c.path << " " << c.prefix;
    }

    TEST(PathNameUtilityTest, RebasePath)
    {
        EXPECT_EQ("/new/sub/file", PathStr(RebasePath("/old/sub/file", "/old", "/new")));
        // Backslashes in the path and the base are treated as slashes, and the slash ending the
        // new base is not doubled.
        EXPECT_EQ("/new/sub/file", PathStr(RebasePath("C:\\old\\sub\\file", "C:\\old", "/new/")));
        EXPECT_EQ("/new", PathStr(RebasePath("/old", "/old", "/new")));
        // A base longer than the path leaves nothing of the path.
        EXPECT_EQ("/new", PathStr(RebasePath("/o", "/old", "/new")));
    }

    TEST(PathNameUtilityTest, SplitString)
    {
        const char text[] = "//a/bc///d/";
        dynamic_array<core::string> pieces = SplitString(text, std::strlen(text), '/');
        std::vector<std::string> got;
        for (const core::string& p : pieces)
            got.push_back(PathStr(p));
        EXPECT_EQ((std::vector<std::string> { "a", "bc", "d" }), got);
        EXPECT_EQ(0u, SplitString("", 0, '/').size());
        // The length bounds the text.
        EXPECT_EQ(1u, SplitString("ab.cd", 2, '.').size());

        dynamic_array<core::string> out;
        SplitString(core::string("m_Field.sub.leaf"), '.', out);
        // Stops the test before out[2] could read past the end of the array.
        ASSERT_EQ(3u, out.size());
        EXPECT_EQ("leaf", PathStr(out[2]));

        dynamic_array<core::string> limited;
        // A limit of 2 allows one cut: the first piece is a, and the last takes the rest with its
        // delimiters still in it.
        SplitString(core::string("a..b.c.d"), '.', limited, 2);
        ASSERT_EQ(2u, limited.size());
        EXPECT_EQ("a", PathStr(limited[0]));
        EXPECT_EQ("b.c.d", PathStr(limited[1]));

        // The last piece of a limited split starts at the next non-empty piece, not right after
        // the delimiter (unlike Split).
        struct Case
        {
            const char* text;
            int maxParts;
            std::vector<std::string> parts;
        };
        // In the first row the leading comma is skipped, a is cut off, both commas after it are
        // skipped, and the rest keeps its final comma. When nothing but delimiters remains, no
        // empty piece is added, so there can be fewer parts than the limit.
        const Case cases[] = {
            { ",a,,b,c,", 2, { "a", "b,c," } },
            { ",a,b", 1, { "a,b" } },
            { "a,,", 2, { "a" } },
            { ",,,", 1, {} },
        };
        for (const Case& c : cases)
        {
            dynamic_array<core::string> parts;
            SplitString(core::string(c.text), ',', parts, c.maxParts);
            std::vector<std::string> gotParts;
            for (const core::string& p : parts)
                gotParts.push_back(PathStr(p));
            EXPECT_EQ(c.parts, gotParts) << "'" << c.text << "' max " << c.maxParts;
        }
    }

    TEST(PathNameUtilityTest, FindTable)
    {
        EXPECT_EQ(1, FindFirstOf("a/b\\c", "/\\"));
        // The search starts at index 2, past the slash at 1, and finds the backslash at 3.
        EXPECT_EQ(3, FindFirstOf("a/b\\c", "/\\", 2));
        EXPECT_EQ(-1, FindFirstOf("abc", "/"));
        // A start beyond the end of the text finds nothing.
        EXPECT_EQ(-1, FindFirstOf("a/", "/", 5));
        EXPECT_EQ(3, FindLastOf("a/b\\c", "/\\"));
        // For the backward searches the third argument is the highest index looked at, so the
        // backslash at 3 is left out.
        EXPECT_EQ(1, FindLastOf("a/b\\c", "/\\", 2));
        EXPECT_EQ(-1, FindLastOf("abc", "/"));
        EXPECT_EQ(-1, FindLastOf("", "/"));
        EXPECT_EQ(2, FindLastNotOf("abc///", "/"));
        EXPECT_EQ(-1, FindLastNotOf("///", "/"));
        // Going back from index 2, both slashes are passed over and the a at 0 is the answer.
        EXPECT_EQ(0, FindLastNotOf("a//c", "/", 2));
    }
}

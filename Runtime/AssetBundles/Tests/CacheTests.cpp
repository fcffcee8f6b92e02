/*
 * Tests the on-disk cache of bundles: how folder names are derived or refused, how __info files
 * are read and written, how a Cache indexes, expires and evicts folders, and how the manager finds
 * legacy folders and keeps off planted links. The CacheTest fixture fixes the clock and points the
 * sandbox's Library at a temporary folder, so its tests work on real files with known ages. Tests
 * that need a scan lay out folders first, then open the cache or the manager, and then compare
 * both the index and the disk.
 */
#include "Runtime/AssetBundles/Cache.h"
#include "Runtime/AssetBundles/CacheFolders.h"
#include "Runtime/AssetBundles/CachingManager.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/FileSystem/FileSystemHandler.h"
#include "Runtime/FileSystem/SandboxPaths.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/SHA1.h"

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

namespace
{
    // Tests set their stamps relative to this value, so ages are exact and do not depend on how
    // long a test runs.
    std::int64_t gCacheNow = 1700000000;
    std::int64_t FixedNow() { return gCacheNow; }

    // A fixed clock and a sandbox whose Library folder lies in a temporary folder.
    class CacheTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            gCacheNow = 1700000000;
            SetCacheClockFunction(&FixedNow);
            // The paths are shared by the whole process, so they are saved before the change; only
            // the library path is replaced.
            m_Saved = GetSandboxPaths();
            SandboxPaths paths = m_Saved;
            paths.library = m_Folder.MakeFolder("Library");
            SetSandboxPaths(paths);
        }
        void TearDown() override
        {
            // The manager goes first, while the fixed clock and the temporary paths are still in
            // place, so that its cleanup does not run against the real Library folder.
            CleanupCachingManager();
            SetSandboxPaths(m_Saved);
            SetCacheClockFunction(nullptr);
        }

        core::string Root() const { return core::string((m_Folder / "Library/ZolvaCache").c_str()); }
        core::string CachePath() const { return Root() + "/Shared"; }

        // A bundle folder with a data file of size bytes and an info file stamped time.
        core::string MakeBundle(const std::string& relative, size_t size, std::int64_t time)
        {
            // Cache::GetEntries gives back the same spelling of the path, which lets tests compare
            // an entry with this function's return value directly.
            const core::string folder = core::string(CachePath().c_str()) + "/" + relative.c_str();
            EXPECT_TRUE(CreateDirectoryRecursive(folder));
            m_Folder.WriteFile(("Library/ZolvaCache/Shared/" + relative + "/__data"), std::string(size, 'd'));
            dynamic_array<core::string> names;
            names.push_back("__data");
            EXPECT_NE(0, WriteCachedBundleInfo(folder, names, time));
            return folder;
        }

        // The caller holds a reference and has to Release it. The default limit of 1 << 30 bytes
        // is far above what the tests store, so nothing is evicted by accident. Folders meant to
        // be indexed must be on disk before this call, since the index is read here.
        Cache* OpenCache(std::int64_t maximum = 1 << 30)
        {
            Cache* cache = NewSharedObject<Cache>(kMemDefault);
            cache->SetName("Shared");
            cache->SetPath(CachePath());
            cache->SetMaximumBytes(maximum);
            EXPECT_TRUE(cache->ReadIndex(true));
            // The wait comes before any query, as the scan may still be running when ReadIndex
            // returns.
            EXPECT_TRUE(cache->WaitUntilReady(30));
            return cache;
        }

        TemporaryFolder m_Folder;
        SandboxPaths m_Saved;
    };

    Hash128 MakeHash()
    {
        Hash128 hash;
        // Byte i becomes 0x11 * i, from 0x00 up to 0xFF at i = 15, so a swapped or dropped byte
        // would show in the hex text.
        for (int i = 0; i < 16; ++i)
            hash.hashData.bytes[i] = static_cast<uint8_t>(0x10 * (i & 15) + i);
        return hash;
    }
}

TEST(CacheFolderNames, BundleFolderFromUrlOrNameAndUnsafeNamesRefused)
{
    const Hash128 hash = MakeHash();
    const std::string hex = "00112233445566778899aabbccddeeff";
    EXPECT_EQ(hex, std::string(Hash128ToHexString(hash).c_str()));
    struct Case { const char* url; const char* name; const char* expected; };
    // A null expected value marks a refusal. The query has to go before the last slash is sought,
    // or 'token=a/b' would give 'b'. A given name wins over the URL, and only its last extension
    // is dropped. Dropping an extension can itself make a bad name: '...' without its last dot is
    // '..', the parent folder.
    const Case cases[] = {
        { "https://cdn.example/lessons/unit1.bundle?token=a/b", "", "unit1" },
        { "C:\\content\\unit2.pack", "", "unit2" },
        { "https://x/y/unit3", "", "unit3" },
        { "https://x/ignored.bundle", "custom.name.ext", "custom.name" },
        // Names that could leave the cache folder.
        { "https://x/...", "", nullptr },
        { "https://x/..", "", nullptr },
        { "https://x/", "", nullptr },
        { "https://x/a", "../../etc", nullptr },
        { "https://x/a", "sub/dir", nullptr },
        { "https://x/a", "sub\\dir", nullptr },
        { "https://x/a", "..hidden..x", nullptr },
        { "https://x/a", "....", nullptr },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.url) + " / " + c.name);
        LogCapture log;
        const core::string folder = GetCachedBundleFolder(c.url, c.name, hash);
        if (c.expected == nullptr)
        {
            // A refusal is an empty string plus exactly one error.
            EXPECT_TRUE(folder.empty());
            EXPECT_EQ(1u, log.Count(kLogTypeError));
        }
        else
            EXPECT_EQ(std::string(c.expected) + "/" + hex, std::string(folder.c_str()));
    }
    // Legacy: SHA-1 of the last component followed by the hash digits.
    const std::string text = "unit1.bundle" + hex;
    EXPECT_EQ(std::string(ComputeSHA1Hex(text.data(), text.size()).c_str()),
        std::string(GetLegacyCachedBundleFolder("https://cdn/unit1.bundle?x", hash).c_str()));
    // A default hash adds no digits, so only the 12 characters of 'unit1.bundle' are digested.
    EXPECT_EQ(std::string(ComputeSHA1Hex("unit1.bundle", 12).c_str()), std::string(GetLegacyCachedBundleFolder("https://cdn/unit1.bundle", Hash128()).c_str()));
    EXPECT_TRUE(GetLegacyCachedBundleFolder("https://cdn/..", hash).empty());

    // Inside means strictly below: the folder itself does not count, a longer sibling name such as
    // SharedX is no match, a path with '..' is refused, and an empty folder name contains nothing.
    EXPECT_TRUE(IsPathInsideFolder("/c/Shared/a/b", "/c/Shared"));
    EXPECT_FALSE(IsPathInsideFolder("/c/Shared", "/c/Shared"));
    EXPECT_FALSE(IsPathInsideFolder("/c/SharedX/a", "/c/Shared"));
    EXPECT_FALSE(IsPathInsideFolder("/c/Shared/../x", "/c/Shared"));
    EXPECT_FALSE(IsPathInsideFolder("/c/x", ""));
}

TEST(CacheFolderNames, BundleInfoFilesReadAsTheLayoutSaysAndDamagedOnesAsNoEntry)
{
    TemporaryFolder folder;
    struct Case { const char* text; bool ok; std::int64_t time; size_t names; };
    // The lines are a leading number, the time, the name count and the names. Blank lines are
    // skipped and lines beyond the count ignored. A positive leading number is refused, as is a
    // count that is negative or larger than the names present. At least four lines with text are
    // needed, which is why count 0 passes only with the further line 'x'.
    const Case cases[] = {
        { "-1\n100\n1\n__data\n", true, 100, 1 },
        { "-7\n\n100\n\n1\n__data\nextra\n", true, 100, 1 },
        { "5\n100\n1\n__data\n", false, 0, 0 },
        { "-1\n100\n2\n__data\n", false, 0, 0 },
        { "-1\n100\n0\n", false, 0, 0 },
        { "-1\n100\n0\nx\n", true, 100, 0 },
        { "-1\n100\n", false, 0, 0 },
        { "-1\n100\n-5\n__data\n", false, 0, 0 },
        { "-1\n100\n2147483647\n__data\n", false, 0, 0 },
        { "-1\n100\n99999999999999999999\n__data\n", false, 0, 0 },
        { "", false, 0, 0 },
        { "garbage", false, 0, 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        folder.WriteFile("__info", c.text);
        std::int64_t time = 0;
        dynamic_array<core::string> names;
        EXPECT_EQ(c.ok, ReadCachedBundleInfo(folder.Path().c_str(), &time, &names));
        // After a refusal the outputs are not checked, so a caller should use them only when the
        // answer was true.
        if (c.ok)
        {
            EXPECT_EQ(c.time, time);
            EXPECT_EQ(c.names, names.size());
        }
    }
    // Time only: three lines are enough.
    folder.WriteFile("__info", "-1\n42\n-3\n");
    std::int64_t time = 0;
    // With no list to fill, the count line is not judged, so -3 passes here.
    EXPECT_TRUE(ReadCachedBundleInfo(folder.Path().c_str(), &time, nullptr));
    EXPECT_EQ(42, time);

    dynamic_array<core::string> names;
    names.push_back("__data");
    names.push_back("extra");
    // The return value is the number of bytes written: 3 + 4 + 2 + 7 + 6 = 22. A failure returns
    // 0, which is what MakeBundle tests for.
    EXPECT_EQ(22, WriteCachedBundleInfo(folder.Path().c_str(), names, 123));
    EXPECT_EQ("-1\n123\n2\n__data\nextra\n", TemporaryFolder::ReadFile(folder / "__info"));
    EXPECT_FALSE(IsPathCreated(core::string((folder / "__info.tmp").c_str())));

    // Leading blanks and a sign are accepted, and reading stops at the first other character. Text
    // without digits gives 0, and too large a number is held at 2147483647.
    EXPECT_EQ(-12, ParseInfoNumber("  -12x"));
    EXPECT_EQ(7, ParseInfoNumber("+7"));
    EXPECT_EQ(0, ParseInfoNumber("x1"));
    EXPECT_EQ(2147483647, ParseInfoNumber("99999999999"));
}

// Links planted in a bundle folder (at the info file's name and at the temporary name it was
// once written under) lead outside: writing the info replaces them and leaves the outside file.
TEST(CacheFolderNames, InfoFilesNeverWriteThroughAPlantedLink)
{
    TemporaryFolder outside;
    TemporaryFolder folder;
    const std::string victim = outside.WriteFile("victim", "outside");
    dynamic_array<core::string> names;
    names.push_back("__data");
    for (const char* planted : {"__info.tmp", "__info"})
    {
        SCOPED_TRACE(planted);
        ASSERT_EQ(0, symlink(victim.c_str(), (folder / planted).c_str()));
        // The write succeeds despite the link, with 3 + 4 + 2 + 7 = 16 bytes. The next two checks
        // show that it replaced the name and did not follow it.
        EXPECT_EQ(16, WriteCachedBundleInfo(folder.Path().c_str(), names, 123));
        EXPECT_EQ("outside", TemporaryFolder::ReadFile(victim));
        EXPECT_EQ("-1\n123\n1\n__data\n", TemporaryFolder::ReadFile(folder / "__info"));
        // symlink fails on a taken name, so both names are cleared for the next round. When
        // '__info' was the planted name, the second unlink has nothing left to remove.
        unlink((folder / planted).c_str());
        unlink((folder / "__info").c_str());
    }
    // A folder that is not there: no info, and the failure is logged.
    LogCapture log;
    EXPECT_EQ(0, WriteCachedBundleInfo((folder / "missing").c_str(), names, 123));
    EXPECT_EQ(1u, log.Count(kLogTypeError));
}

// Below the sandbox's Library a link planted at the cache folder, or at a bundle folder on the way,
// leads outside: the info file is not written through it (the outside copy keeps its bytes), while
// the same folders made real take it.
TEST_F(CacheTest, InfoFilesNeverWriteThroughALinkedFolderOnTheWay)
{
    TemporaryFolder outside;
    dynamic_array<core::string> names;
    names.push_back("__data");
    // The link's place in the sandbox, its target outside, and the info file the write would reach there.
    const struct { const char* linked; const char* target; const char* victim; } cases[] = {
        {"Library/ZolvaCache", "root", "root/Shared/a/00/__info"},
        {"Library/ZolvaCache/Shared/a", "bundle", "bundle/00/__info"},
    };
    for (const auto& planted : cases)
    {
        SCOPED_TRACE(planted.linked);
        // Cuts the victim's path at its last slash: 'root/Shared/a/00/__info' gives the folder
        // that must exist before the file can be written.
        const std::string victimFolder = (outside / planted.victim).substr(0, (outside / planted.victim).rfind('/'));
        ASSERT_TRUE(CreateDirectoryRecursive(core::string(victimFolder.c_str())));
        const std::string victim = outside.WriteFile(planted.victim, "outside");
        const std::string link = m_Folder / planted.linked;
        // The folders above the link are real, so the linked folder is the one step that leads
        // outside.
        ASSERT_TRUE(CreateDirectoryRecursive(core::string(link.substr(0, link.rfind('/')).c_str())));
        ASSERT_EQ(0, symlink((outside / planted.target).c_str(), link.c_str()));
        LogCapture log;
        // Both cases ask for the same sandbox path. Followed through the link it would land
        // exactly on the victim file, so unchanged bytes there prove the refusal.
        EXPECT_EQ(0, WriteCachedBundleInfo(CachePath() + "/a/00", names, 123));
        EXPECT_EQ("outside", TemporaryFolder::ReadFile(victim));
        EXPECT_EQ(1u, log.Count(kLogTypeError));
        // The next step builds real folders where this link stands, so it has to go first.
        unlink(link.c_str());
    }
    ASSERT_TRUE(CreateDirectoryRecursive(CachePath() + "/a/00"));
    EXPECT_EQ(16, WriteCachedBundleInfo(CachePath() + "/a/00", names, 123));
    EXPECT_EQ("-1\n123\n1\n__data\n", TemporaryFolder::ReadFile(m_Folder / "Library/ZolvaCache/Shared/a/00/__info"));
}

TEST_F(CacheTest, IndexScanCountsBundleFoldersAndExpiresOldOnes)
{
    const std::int64_t delay = Cache::kDefaultExpirationDelay;
    // The limit is inclusive: a stamp exactly delay old is kept, and one that is older by 1 is
    // removed.
    const core::string kept = MakeBundle("a/00", 100, gCacheNow - delay);
    const core::string expired = MakeBundle("b/00", 200, gCacheNow - delay - 1);
    const core::string fresh = MakeBundle("c/00", 300, gCacheNow - 5);
    // No info file: stamp 0, never expires, first to be evicted.
    const core::string bare = core::string(CachePath().c_str()) + "/d/00";
    ASSERT_TRUE(CreateDirectoryRecursive(bare));
    m_Folder.WriteFile("Library/ZolvaCache/Shared/d/00/__data", std::string(50, 'x'));

    Cache* cache = OpenCache();
    // Entries come ordered by stamp, oldest first, so the folder without an info file leads with
    // 0.
    const dynamic_array<Cache::Entry> entries = cache->GetEntries();
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ(bare, entries[0].path);
    EXPECT_EQ(0, entries[0].timeStamp);
    EXPECT_EQ(kept, entries[1].path);
    EXPECT_EQ(fresh, entries[2].path);
    // An expired folder is deleted from the disk, not just left out of the index.
    EXPECT_FALSE(IsPathCreated(expired));
    // Sizes are __data plus __info ("-1\n", the 10-digit time, "1\n", "__data\n": 23 bytes).
    EXPECT_EQ(50 + 100 + 300 + 2 * 23, cache->GetUsedBytes());
    // The cache info file: expiration, 1, the oldest stamp.
    EXPECT_EQ(std::to_string(gCacheNow + delay) + "\n1\n0\n", TemporaryFolder::ReadFile(std::string(CachePath().c_str()) + "/__info"));
    cache->Release();
}

TEST_F(CacheTest, EvictionTakesOldestFirstSkipsInUseAndLockedAndStaysInsideTheCache)
{
    const core::string oldest = MakeBundle("a/00", 1000, gCacheNow - 300);
    const core::string second = MakeBundle("b/00", 1000, gCacheNow - 200);
    const core::string third = MakeBundle("c/00", 1000, gCacheNow - 100);
    // Each folder holds 1000 bytes of data and 23 of info, so a limit of 3 * 1023 is exactly used
    // up.
    Cache* cache = OpenCache(3 * 1023);
    EXPECT_EQ(0u, cache->GetAvailableSpace());

    // Everything in use: nothing is deleted and the answer is no.
    cache->MarkInUse(oldest);
    cache->MarkInUse(second);
    cache->MarkInUse(third);
    EXPECT_FALSE(cache->EnsureSpace(500));
    EXPECT_TRUE(IsDirectoryCreated(oldest) && IsDirectoryCreated(second) && IsDirectoryCreated(third));
    EXPECT_EQ(3u, cache->GetEntries().size());

    // The oldest in use, the second locked by another holder: the third goes.
    EXPECT_TRUE(cache->ReleaseInUse(second));
    EXPECT_TRUE(cache->ReleaseInUse(third));
    // The mark is already gone, so a second release reports false.
    EXPECT_FALSE(cache->ReleaseInUse(third));
    FileAccessor lockFile;
    FileEntryData lockEntry((std::string(second.c_str()) + "/__data").c_str());
    // The lock lasts until lockFile is closed below and stands for another holder of the folder.
    const bool locked = lockEntry.Lock(kFileLockExclusive, &lockFile);
    EXPECT_TRUE(locked);
    // One folder of 1023 bytes is enough for the 500 asked for. The oldest is in use and the
    // second is locked, so both are passed over and the youngest goes.
    EXPECT_TRUE(cache->EnsureSpace(500));
    EXPECT_TRUE(IsDirectoryCreated(oldest));
    EXPECT_EQ(!locked, IsDirectoryCreated(third));
    if (locked)
    {
        EXPECT_TRUE(IsDirectoryCreated(second));
        EXPECT_FALSE(IsDirectoryCreated(third));
    }
    lockFile.Close();
    EXPECT_EQ(2 * 1023, cache->GetUsedBytes());

    // An index entry pointing outside the cache is never deleted.
    TemporaryFolder outside;
    outside.WriteFile("precious", "keep");
    // Stamp 1 is older than the other entries, so eviction meets this one first and has to refuse
    // it and still carry on.
    cache->AddEntry(core::string(outside.Path().c_str()), 1);
    cache->UpdateTimeStamp(core::string(outside.Path().c_str()), 1);
    LogCapture log;
    cache->ReleaseInUse(oldest);
    // Keeping 3000 of 3069 bytes free leaves 69 in use, so both remaining folders have to go. That
    // is possible only because the lock was closed and the oldest folder released above.
    EXPECT_TRUE(cache->EnsureSpace(3000));
    EXPECT_FALSE(IsDirectoryCreated(oldest));
    EXPECT_EQ("keep", TemporaryFolder::ReadFile(outside / "precious"));
    EXPECT_EQ(1u, log.Count(kLogTypeError));
    cache->Release();
}

TEST_F(CacheTest, EqualStampsEvictInIndexOrderAndUpdateMovesEntries)
{
    Cache* cache = NewSharedObject<Cache>(kMemDefault);
    cache->SetPath(CachePath());
    cache->SetMaximumBytes(10);
    // The index is read before the cache folder exists, so it starts empty and holds just the
    // entries added below.
    cache->ReadIndex(false);
    ASSERT_TRUE(CreateDirectoryRecursive(CachePath()));
    cache->AddEntry(CachePath() + "/x", 1);
    cache->AddEntry(CachePath() + "/y", 1);
    cache->AddEntry(CachePath() + "/z", 1);
    // x moves from stamp 1 to 5 and so behind y and z, which share stamp 1 and keep the order in
    // which they were added.
    cache->UpdateTimeStamp(CachePath() + "/x", 5);
    const dynamic_array<Cache::Entry> entries = cache->GetEntries();
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ(CachePath() + "/y", entries[0].path);
    EXPECT_EQ(CachePath() + "/z", entries[1].path);
    EXPECT_EQ(CachePath() + "/x", entries[2].path);
    EXPECT_EQ(5, entries[2].timeStamp);
    cache->Release();
}

TEST_F(CacheTest, ManagerFindsMovesLegacyFoldersAndCleansTemporaryFolders)
{
    const Hash128 hash = MakeHash();
    // A temporary folder left by a finished process and one still held by a running download.
    m_Folder.MakeFolder("Library/ZolvaCache");
    m_Folder.MakeFolder("Library/ZolvaCache/Temp");
    m_Folder.MakeFolder("Library/ZolvaCache/Temp/stale");
    m_Folder.WriteFile("Library/ZolvaCache/Temp/stale/__lock", "");
    m_Folder.MakeFolder("Library/ZolvaCache/Temp/running");
    const std::string runningLock = m_Folder / "Library/ZolvaCache/Temp/running/__lock";
    m_Folder.WriteFile("Library/ZolvaCache/Temp/running/__lock", "");
    FileAccessor lockFile;
    FileEntryData lockEntry(runningLock.c_str());
    // Held until after the manager's first scan. Cleaning spares a temporary folder while its
    // __lock is held, so 'running' stays and 'stale' goes.
    const bool locked = lockEntry.Lock(kFileLockExclusive, &lockFile);
    EXPECT_TRUE(locked);

    // A legacy folder for unit1.bundle and an existing current-layout folder to be replaced.
    const std::string legacyText = "unit1.bundle" + std::string(Hash128ToHexString(hash).c_str());
    const core::string legacyName = ComputeSHA1Hex(legacyText.data(), legacyText.size());
    const core::string legacy = MakeBundle(legacyName.c_str(), 10, gCacheNow);
    const core::string current = core::string(CachePath().c_str()) + "/unit1/" + Hash128ToHexString(hash);
    // The folder is empty, with no data and no info, so it is not a find by itself and the legacy
    // folder can take its place.
    ASSERT_TRUE(CreateDirectoryRecursive(current));

    // Everything above is laid out before this test first uses the manager, because its start
    // brings the cleaning and the scan checked next.
    CachingManager& manager = GetCachingManager();
    ASSERT_TRUE(manager.GetCurrentCache()->WaitUntilReady(30));
    EXPECT_FALSE(IsPathCreated(core::string((m_Folder / "Library/ZolvaCache/Temp/stale").c_str())));
    EXPECT_EQ(locked, IsPathCreated(core::string((m_Folder / "Library/ZolvaCache/Temp/running").c_str())));
    lockFile.Close();
    EXPECT_EQ(CachePath(), manager.GetCurrentCache()->GetPath());

    Cache* cache = nullptr;
    core::string folder;
    dynamic_array<core::string> names;
    // No URL: the legacy folder is not looked for.
    EXPECT_FALSE(manager.FindCachedBundle("", "unit1", hash, cache, folder, names));
    // The URL's last component and the hash digits lead to the legacy name. The find moves that
    // folder to the current layout and answers with the new path, so the old one is gone
    // afterwards.
    ASSERT_TRUE(manager.FindCachedBundle("https://cdn/unit1.bundle", "", hash, cache, folder, names));
    EXPECT_EQ(current, folder);
    EXPECT_EQ(manager.GetCurrentCache(), cache);
    ASSERT_EQ(1u, names.size());
    EXPECT_FALSE(IsPathCreated(legacy));
    EXPECT_EQ(std::string(10, 'd'), TemporaryFolder::ReadFile(std::string(current.c_str()) + "/__data"));
    // Now found in the current layout directly.
    EXPECT_TRUE(manager.FindCachedBundle("https://cdn/unit1.bundle", "", hash, cache, folder, names));

    // Moving onto an existing destination is refused and changes nothing.
    LogCapture log;
    const core::string other = MakeBundle("other/00", 5, gCacheNow);
    // Unlike the find above, a direct move does not clear its target first, so the source stays
    // where it was.
    EXPECT_FALSE(manager.MoveCacheFolder(other, current));
    EXPECT_TRUE(log.Contains(kLogTypeError, "Unable to move cache file '" + std::string(other.c_str()) + "' to '" + std::string(current.c_str()) + "': destination exists"));
    EXPECT_TRUE(IsPathCreated(other));

    const core::string temporary = manager.GetTemporaryFolder();
    ASSERT_FALSE(temporary.empty());
    EXPECT_TRUE(IsDirectoryCreated(temporary));
    EXPECT_TRUE(IsPathInsideFolder(temporary, Root() + "/Temp"));
    // A folder name has to be one plain component; '..' and 'a/b' give an empty path.
    EXPECT_TRUE(GetCachingFolder("..", false).empty());
    EXPECT_TRUE(GetCachingFolder("a/b", true).empty());
}

// A link planted at any folder below Library (the caching root, the shared cache, the temporary
// folders, a bundle's folder) is refused with a message: nothing is made or written where it
// leads. Without links the same folders are made.
TEST_F(CacheTest, LinksPlantedBelowLibraryAreRefusedNotFollowed)
{
    struct Case
    {
        const char* link;     // below Library, pointing outside
        const char* folder;   // asked for, below Library
    };
    // The link is the asked folder itself in the middle two cases and a folder above it in the
    // other two, so checking the last component alone would not be enough.
    const Case cases[] = {
        {"ZolvaCache", "ZolvaCache/Shared"},
        {"ZolvaCache/Shared", "ZolvaCache/Shared"},
        {"ZolvaCache/Temp", "ZolvaCache/Temp"},
        {"ZolvaCache/Shared/unit1", "ZolvaCache/Shared/unit1/0123456789abcdef0123456789abcdef"},
    };
    for (const Case& c : cases)
    {
        TemporaryFolder outside;
        TemporaryFolder sandbox;
        // Each round gets its own Library in place of the fixture's; TearDown still restores the
        // paths saved in SetUp.
        SandboxPaths paths = GetSandboxPaths();
        paths.library = sandbox.MakeFolder("Library");
        SetSandboxPaths(paths);
        const std::string link = sandbox / (std::string("Library/") + c.link);
        // The folders down to the link's parent are real, so the link is the only reason for a
        // refusal.
        const std::string parent = link.substr(0, link.rfind('/'));
        ASSERT_TRUE(CreateDirectoryRecursive(core::string(parent.c_str())));
        ASSERT_EQ(0, ::symlink(outside.Path().c_str(), link.c_str())) << c.link;

        const core::string asked((sandbox / (std::string("Library/") + c.folder)).c_str());
        LogCapture log;
        EXPECT_TRUE(EnsureFolderExists(asked).empty()) << c.link;
        // The message names both the folder asked for and the link that stopped it; in the first
        // case these are ZolvaCache/Shared and ZolvaCache.
        EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).MessageContains("The cache folder '" + std::string(asked.c_str()) +
                                                                                        "' is refused: '" + link +
                                                                                        "' is a symbolic link or not a folder: refused")))
            << c.link;
        // rmdir works on an empty folder only, so its success proves that nothing was created
        // outside; mkdir then puts the folder back for its TemporaryFolder object.
        EXPECT_TRUE(::rmdir(outside.Path().c_str()) == 0 && ::mkdir(outside.Path().c_str(), 0700) == 0) << "nothing was made outside: " << c.link;

        // The same folders without the link are made.
        ASSERT_EQ(0, ::unlink(link.c_str()));
        // The same request passes once the link is gone, and missing folders on the way, such as
        // unit1 in the last case, are created with it.
        EXPECT_EQ(asked, EnsureFolderExists(asked)) << c.link;
        EXPECT_TRUE(IsDirectoryCreated(asked)) << c.link;
    }
    // The caching manager's own folders go through the same check.
    TemporaryFolder outside;
    const std::string root = m_Folder / "Library/ZolvaCache";
    ASSERT_EQ(0, ::symlink(outside.Path().c_str(), root.c_str()));
    SandboxPaths paths = GetSandboxPaths();
    // The last round's sandbox is gone by now, so Library is pointed back at the fixture's folder,
    // where the new link stands.
    paths.library = m_Folder / "Library";
    SetSandboxPaths(paths);
    LogCapture log;
    EXPECT_TRUE(GetCachingFolder("Shared", true).empty());
    // The one link at the root stops both folders: Shared is refused by the call above and Temp by
    // this one, and the manager adds its own message about the temporary folder.
    EXPECT_TRUE(GetCachingManager().GetTemporaryFolder().empty());
    for (const char* folder : {"Shared", "Temp"})
        log.Expect(kLogTypeError, "The cache folder '" + root + "/" + folder + "' is refused: '" + root + "' is a symbolic link or not a folder: refused");
    log.Expect(kLogTypeError, "Failed to get Caching Temp directory!");
    EXPECT_TRUE(::rmdir(outside.Path().c_str()) == 0 && ::mkdir(outside.Path().c_str(), 0700) == 0);
}

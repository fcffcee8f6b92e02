/*
 * Runs downloads through the cache on a real temporary folder, from preparation and commit to
 * lookup after a simulated restart. The fixture redirects the Library folder and the clock before
 * the first manager is made, so cache paths and time stamps are predictable. A test calls Restart
 * first, then Download or the separate prepare and commit steps, and finally inspects both the
 * cache index and the files on disk.
 */
#include "Runtime/AssetBundles/AssetBundleDownloadCache.h"
#include "Runtime/AssetBundles/Cache.h"
#include "Runtime/AssetBundles/CacheFolders.h"
#include "Runtime/AssetBundles/CachingManager.h"
#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/FileSystem/SandboxPaths.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Utilities/FileUtilities.h"

#include <gtest/gtest.h>

namespace
{
    std::int64_t gNow = 1700000000;
    std::int64_t Now() { return gNow; }

    class DownloadCacheTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Reset for each test, because a test may move the clock forward.
            gNow = 1700000000;
            SetCacheClockFunction(&Now);
            m_Saved = GetSandboxPaths();
            SandboxPaths paths = m_Saved;
            // The caching root is derived from the Library path, so this one change moves the
            // whole cache into the temporary folder.
            paths.library = m_Folder.MakeFolder("Library");
            SetSandboxPaths(paths);
            hash.hashData.u64[0] = 0x1122334455667788ull;
        }
        void TearDown() override
        {
            // The manager goes first, while the sandbox paths and the clock it was used with are
            // still in place.
            CleanupCachingManager();
            SetSandboxPaths(m_Saved);
            SetCacheClockFunction(nullptr);
        }
        // A process restart as the cache sees it: a new manager that scans the folders again.
        void Restart()
        {
            CleanupCachingManager();
            // Waits for the new cache to become ready, so the assertions that follow do not run
            // ahead of its scan.
            ASSERT_TRUE(GetCachingManager().GetCurrentCache()->WaitUntilReady(30));
        }
        // Prepares, writes the converted data and commits, as a finished download does.
        bool Download(AssetBundleDownloadCache& store, const std::string& data, core::string* message = nullptr)
        {
            // A refusal ends the helper here, because there is then no storage folder to write
            // into.
            if (!store.PrepareCacheOutput(data.size()))
                return false;
            // While the download is being assembled its folder carries a lock file; the first test
            // checks that the commit removes it.
            EXPECT_TRUE(IsFileCreated(store.GetStoragePath() + "/__lock"));
            FILE* file = std::fopen((std::string(store.GetStoragePath().c_str()) + "/__data").c_str(), "wb");
            std::fwrite(data.data(), 1, data.size(), file);
            std::fclose(file);
            return store.CommitToCache("unit1", message);
        }
        std::string Slurp(const core::string& path) { return TemporaryFolder::ReadFile(std::string(path.c_str())); }

        TemporaryFolder m_Folder;
        SandboxPaths m_Saved;
        Hash128 hash;
    };

    // Makes an opener that accepts whatever it is given and optionally records the file's content.
    // The pointer is captured as it is, so the string must outlive the call.
    AssetBundleDownloadCache::OpenFunction Accept(std::string* seen = nullptr)
    {
        return [seen](const core::string& path) {
            if (seen != nullptr)
                *seen = TemporaryFolder::ReadFile(std::string(path.c_str()));
            return true;
        };
    }
}

TEST_F(DownloadCacheTest, CommittedBundleIsFoundAgainAfterARestart)
{
    Restart();
    {
        // With an empty name the folder name comes from the URL. The query is not part of it: the
        // later lookup without "?v=2" finds the same entry.
        AssetBundleDownloadCache store("https://cdn/lessons/unit1.bundle?v=2", "", hash);
        EXPECT_FALSE(store.TryLoadFromCache(Accept()));
        ASSERT_TRUE(Download(store, "bundle bytes"));
        Cache* cache = GetCachingManager().GetCurrentCache();
        const core::string final = cache->GetFullPath(store.GetCacheFolderName(), false);
        EXPECT_EQ(final, store.GetStoragePath());
        EXPECT_TRUE(store.IsStorageInCache());
        EXPECT_TRUE(cache->IsInUse(final));
        // "-1\n1700000000\n1\n__data\n" is 23 bytes.
        EXPECT_EQ(12 + 23, cache->GetUsedBytes());
        EXPECT_FALSE(IsPathCreated(final + "/__lock"));
        EXPECT_EQ("-1\n1700000000\n1\n__data\n", Slurp(final + "/__info"));
    }
    // The clock moves so that a refreshed time stamp can be told apart from the one written by the
    // download.
    gNow += 60;
    Restart();
    AssetBundleDownloadCache again("https://cdn/lessons/unit1.bundle", "", hash);
    std::string seen;
    ASSERT_TRUE(again.TryLoadFromCache(Accept(&seen)));
    EXPECT_EQ("bundle bytes", seen);
    Cache* cache = GetCachingManager().GetCurrentCache();
    EXPECT_TRUE(cache->IsInUse(again.GetStoragePath()));
    ASSERT_EQ(1u, cache->GetEntries().size());
    // A successful load refreshes the entry's time both in the index and in the info file on disk,
    // from 1700000000 to 1700000060.
    EXPECT_EQ(gNow, cache->GetEntries()[0].timeStamp);
    EXPECT_EQ("-1\n1700000060\n1\n__data\n", Slurp(again.GetStoragePath() + "/__info"));
}

TEST_F(DownloadCacheTest, UnusableCachedDataIsDeletedAndReplaced)
{
    Restart();
    {
        AssetBundleDownloadCache store("", "unit1", hash);
        ASSERT_TRUE(Download(store, "old"));
    }
    AssetBundleDownloadCache second("", "unit1", hash);
    // An opener that returns false stands for data that cannot be used. The lookup then fails and
    // also deletes the cached folder, which leaves room for the new download to take the same
    // place.
    EXPECT_FALSE(second.TryLoadFromCache([](const core::string&) { return false; }));
    const core::string final = GetCachingManager().GetCurrentCache()->GetFullPath(second.GetCacheFolderName(), false);
    EXPECT_FALSE(IsPathCreated(final));
    ASSERT_TRUE(Download(second, "new"));
    EXPECT_EQ("new", Slurp(final + "/__data"));
}

TEST_F(DownloadCacheTest, FailedCommitLeavesNoHalfEntry)
{
    Restart();
    AssetBundleDownloadCache store("", "unit1", hash);
    ASSERT_TRUE(store.PrepareCacheOutput(10));
    const core::string temporary = store.GetStoragePath();
    // The info file cannot be written (its name is taken by a folder): as with a full disk.
    ASSERT_TRUE(CreateDirectory(temporary + "/__info"));
    // WriteFile takes a path relative to the temporary folder, so the folder's own path and the
    // slash after it are cut off.
    m_Folder.WriteFile(std::string(temporary.c_str()).substr(m_Folder.Path().size() + 1) + "/__data", "data");
    LogCapture log;
    core::string message;
    EXPECT_FALSE(store.CommitToCache("unit1", &message));
    EXPECT_EQ("Couldn't write cache header file when caching AssetBundle 'unit1'.", std::string(message.c_str()));
    EXPECT_TRUE(log.Contains(kLogTypeError, message.c_str()));
    Cache* cache = GetCachingManager().GetCurrentCache();
    // After the failure nothing may remain: no final folder, no temporary folder and no index
    // entry.
    EXPECT_FALSE(IsPathCreated(cache->GetFullPath(store.GetCacheFolderName(), false)));
    EXPECT_FALSE(IsPathCreated(temporary));
    EXPECT_EQ(0u, cache->GetEntries().size());
    // Repeats the check with a manager that knows only what is on disk, so a leftover hidden by
    // the old index would show up.
    Restart();
    AssetBundleDownloadCache again("", "unit1", hash);
    EXPECT_FALSE(again.TryLoadFromCache(Accept()));
}

TEST_F(DownloadCacheTest, BundlesWithUnsafeNamesOrNoRoomAreNotCached)
{
    Restart();
    // The first four names are refused although their URL ends in the harmless "x", so a given
    // name is not replaced by the URL's. The empty name does fall back to the URL, whose last
    // component ".." is refused as well.
    for (const char* name : { "../../outside", "a/b", "..", "...", "" })
    {
        SCOPED_TRACE(name);
        LogCapture log;
        AssetBundleDownloadCache store(*name == 0 ? "https://cdn/.." : "https://cdn/x", name, hash);
        EXPECT_TRUE(store.GetCacheFolderName().empty());
        EXPECT_FALSE(store.TryLoadFromCache(Accept()));
        EXPECT_FALSE(store.PrepareCacheOutput(1));
        // Nothing to cache: the commit has nothing to do.
        EXPECT_TRUE(store.CommitToCache("x", nullptr));
    }
    // The limit of 5 bytes is below the 10 requested next, so preparation fails for lack of room
    // although the name is valid.
    GetCachingManager().GetCurrentCache()->SetMaximumBytes(5);
    LogCapture log;
    AssetBundleDownloadCache big("", "unit1", hash);
    const core::string final = GetCachingManager().GetCurrentCache()->GetFullPath(big.GetCacheFolderName(), false);
    EXPECT_FALSE(big.PrepareCacheOutput(10));
    EXPECT_TRUE(log.Contains(kLogTypeWarning, "Not enough space in cache to write file '" + std::string(final.c_str()) + "'."));
    // A bundle that could not be prepared is simply not cached; its commit still reports success
    // and creates no folder.
    EXPECT_TRUE(big.CommitToCache("unit1", nullptr));
    EXPECT_FALSE(IsPathCreated(final));
}

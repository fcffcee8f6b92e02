/*
 * These tests push small generated bundles through the load paths and then check what is
 * registered, mounted, logged and left on disk. A test describes a bundle as a spec, turns it into
 * archive bytes, and loads them from memory, from a file, or piece by piece through a load
 * operation that is fed, finished and then integrated. Asset requests are run against the
 * resulting bundles, within one bundle and across two. The engine managers are shared by the whole
 * process, and a second bundle with the same files is refused, so a bundle must be unloaded before
 * its bytes are loaded again. Bundles not unloaded by hand are recorded in the fixture, which
 * unloads them at the end.
 */
#include "Runtime/AssetBundles/AssetBundleFileSystem.h"
#include "Runtime/AssetBundles/AssetBundleLoadAssetOperation.h"
#include "Runtime/AssetBundles/AssetBundleManifest.h"
#include "Runtime/AssetBundles/CacheFolders.h"
#include "Runtime/AssetBundles/Tests/AssetBundleLoadTestSupport.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include "Runtime/Graphics/Texture2D.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

using namespace AssetBundleTests;

namespace
{
    // The heart names the skin in its preload list although the skin comes later, and the notes
    // preload nothing. Tests that need a variant change a copy, and must rename it if it is to
    // load beside the original, because the file name inside the archive follows from the bundle
    // name.
    BundleSpec Lesson()
    {
        BundleSpec spec;
        spec.name = "lessons/anatomy";
        spec.assets = {
            { "assets/lessons/heart.mesh", "Mesh", "Heart", { "assets/lessons/heart.mesh", "assets/lessons/skin.mat" } },
            { "assets/lessons/skin.mat", "Material", "Skin", { "assets/lessons/skin.mat" } },
            { "assets/lessons/notes.txt", "TextAsset", "Notes", {} },
        };
        return spec;
    }

    // Joins the mount prefix of the bundle's first archive node to that node's path, so the
    // archive must hold at least one node. The result is an independent string and stays usable
    // after the bundle is unloaded, which is when the tests check that the file is gone.
    std::string FirstFilePath(const AssetBundle& bundle)
    {
        const ArchiveNode& node = bundle.m_ArchiveStorage->GetNodes()[0];
        return std::string(AssetBundle::GetArchiveMountPrefix(node.path).c_str()) + node.path.c_str();
    }

    // An operation fed and finished by hand, with the creator's reference kept by the test.
    struct StreamRun
    {
        AssetBundleLoadFromStreamAsyncOperation* op = NewSharedObject<AssetBundleLoadFromMemoryAsyncOperation>(kMemFile);
        // A run that never reached the integration gives its reference back through Cancel (which
        // does nothing after the integration).
        ~StreamRun()
        {
            // Cancel has to come before Release. Before the integration the operation has two
            // references: Cancel drops the integration's one and Release the creator's. The other
            // way round, Release could drop the last reference and Cancel would then run on a
            // destroyed object.
            op->Cancel();
            op->Release();
        }
        // Hands the bytes over in order, at most piece at a time: 2500 bytes with a piece of 1000
        // arrive as 1000, 1000 and 500. It stops at the first refused piece without reporting it,
        // so callers learn of a failure from FinishStream or the result code. A piece of 0 would
        // never advance.
        void Feed(const Bytes& bytes, size_t piece)
        {
            for (size_t at = 0; at < bytes.size(); at += piece)
                if (!op->FeedStream(bytes.data() + at, std::min(piece, bytes.size() - at)))
                    return;
        }
    };
}

TEST_F(BundleLoadFixture, LoadsFromBytesFileAndStreamAndUnloadsAgain)
{
    const std::vector<ContentBuilder::BundleNode> nodes = BuildNodes(Lesson());
    ContentBuilder::ArchiveOptions raw;
    raw.compression = 0;
    ContentBuilder::ArchiveOptions tableFirst;
    tableFirst.tableAfterHeader = true;
    tableFirst.blockSize = 4096;
    // Built before the cases run because it is used twice: the bytes serve the first memory case,
    // and the lz4.bundle left in the folder is what the "file" case opens.
    const Bytes lz4 = ArchiveBytes(nodes, m_Folder, "lz4.bundle");
    struct Case
    {
        const char* name;
        std::function<AssetBundle*()> load;
    };
    const Case cases[] = {
        { "memory lz4", [&]() { return LoadBytes(lz4); } },
        { "memory raw", [&]() { return LoadBytes(ArchiveBytes(nodes, m_Folder, "raw.bundle", raw)); } },
        { "memory table after header", [&]() { return LoadBytes(ArchiveBytes(nodes, m_Folder, "first.bundle", tableFirst)); } },
        { "file", [&]() { return Keep(LoadAssetBundleFromFile((m_Folder / "lz4.bundle").c_str(), 0)); } },
        { "lzma stream in 1000-byte pieces", [&]() {
             // The operation lives only as long as this lambda. The bundle is therefore looked up
             // through its instance ID and recorded with Keep before run is destroyed, and it
             // outlives the operation that loaded it.
             StreamRun run;
             run.Feed(LzmaStreamBytes(nodes), 1000);
             EXPECT_TRUE(run.op->FinishStream()) << run.op->GetResultMessage().c_str();
             run.op->ExecuteSynchronously();
             PPtr<AssetBundle> bundle;
             bundle.SetInstanceID(run.op->GetAssetBundleInstanceID());
             return Keep(bundle);
         } },
    };
    // The cases hold the same files, so each pass has to end with a complete unload. A bundle left
    // over from one case would make the next load be refused as already loaded.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        AssetBundle* bundle = c.load();
        ASSERT_NE(nullptr, bundle);
        EXPECT_EQ(0u, log.Count(kLogTypeError));
        EXPECT_EQ("lessons/anatomy", std::string(bundle->m_AssetBundleName.c_str()));
        EXPECT_EQ(bundle, GetAssetBundleManager().FindAssetBundleByName("lessons/anatomy"));
        // The bundle's files are mounted under "archive:/" and its data lies in "mem:/".
        const std::string file = FirstFilePath(*bundle);
        // A find result of 0 means that the path starts with the prefix, not merely that it
        // contains it.
        EXPECT_EQ(0u, file.find("archive:/CAB-"));
        EXPECT_TRUE(IsFileCreated(file.c_str()));
        // Copied, as file is above, because both paths are checked again after the bundle has been
        // unloaded.
        const core::string storage = bundle->m_StoragePath;
        EXPECT_EQ(0u, std::string(storage.c_str()).find("mem:/CAB-"));
        EXPECT_TRUE(IsFileCreated(AppendPathName(storage, "__data")));
        // The query has capitals while the container path was written in lower case, so this also
        // covers lookup without regard to case.
        const AssetBundle::Range range = bundle->GetPathRange("Assets/Lessons/Heart.mesh");
        ASSERT_NE(range.first, range.second);
        EXPECT_EQ(TypeOf<Mesh>(), bundle->GetAssetType(range.first->second.asset.GetInstanceID()));

        // Unloading must undo every stage of the load: the registration by name, the mounted
        // archive, the file opened by the persistent manager, and the storage folder with the
        // data.
        UnloadAssetBundle(bundle, true);
        EXPECT_EQ(nullptr, GetAssetBundleManager().FindAssetBundleByName("lessons/anatomy"));
        EXPECT_FALSE(IsFileCreated(file.c_str()));
        EXPECT_FALSE(GetAssetBundleFileSystem()->IsMounted());
        EXPECT_FALSE(GetPersistentManager().IsFileOpen(file.c_str()));
        EXPECT_FALSE(IsDirectoryCreated(storage));
    }
}

TEST_F(BundleLoadFixture, CRCIsCheckedAgainstTheUncompressedData)
{
    const std::vector<ContentBuilder::BundleNode> nodes = BuildNodes(Lesson());
    std::uint32_t crc = 0;
    const Bytes bytes = ArchiveBytes(nodes, m_Folder, "b.bundle", ContentBuilder::ArchiveOptions(), &crc);
    // Zlib's CRC-32 over the nodes in order is the oracle.
    uLong oracle = crc32(0L, Z_NULL, 0);
    // The running value is passed back in for every node, which gives the same CRC as one call
    // over the joined bytes. The node order therefore matters, and block compression does not.
    for (const auto& node : nodes)
        oracle = crc32(oracle, node.bytes.data(), (uInt)node.bytes.size());
    ASSERT_EQ((std::uint32_t)oracle, crc);

    {
        LogCapture log;
        // Flipping one bit of the right value gives a CRC that is sure to differ, whatever the
        // data hashes to.
        EXPECT_EQ(nullptr, LoadBytes(bytes, crc ^ 1));
        char expected[256];
        std::snprintf(expected, sizeof(expected), "CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle 'Memory'", crc ^ 1, crc);
        EXPECT_TRUE(log.Contains(kLogTypeError, expected));
        EXPECT_FALSE(GetAssetBundleFileSystem()->IsMounted());
    }
    // The LZMA stream is recompressed: the converter's own CRC of what it wrote is compared.
    {
        // The CRC was computed while writing the LZ4 archive, yet it applies to this LZMA stream
        // as well, because both hold the same node bytes in the same order. The mismatch must
        // already show in FinishStream, before any integration step.
        StreamRun run;
        run.op->SetExpectedCRC(crc ^ 0x100);
        run.Feed(LzmaStreamBytes(nodes), 4096);
        LogCapture log;
        EXPECT_FALSE(run.op->FinishStream());
        EXPECT_EQ(AssetBundleLoadFromAsyncOperation::kResultInvalidCRC, run.op->GetResult());
    }
    LogCapture log;
    // The same bytes with the right CRC load without an error, so the refusals above came from the
    // checksum and not from the data.
    AssetBundle* bundle = LoadBytes(bytes, crc);
    ASSERT_NE(nullptr, bundle);
    EXPECT_EQ(0u, log.Count(kLogTypeError));
}

TEST_F(BundleLoadFixture, RefusalsCarryTheirResultCodes)
{
    const std::vector<ContentBuilder::BundleNode> nodes = BuildNodes(Lesson());
    const Bytes good = ArchiveBytes(nodes, m_Folder, "good.bundle");
    // Stays loaded for the whole test: the first case needs it to collide with, and the end of the
    // test checks that the refusals did not disturb it.
    AssetBundle* first = LoadBytes(good);
    ASSERT_NE(nullptr, first);

    // Only a resource node: no serialized file.
    std::vector<ContentBuilder::BundleNode> resourceOnly(1);
    // The node carries no flags that mark it as a serialized file, so the archive itself is well
    // formed but has nothing to load objects from.
    resourceOnly[0].path = "CAB-data.resS";
    resourceOnly[0].bytes.assign(100, 7);
    BundleSpec noObject = Lesson();
    // The new name gives the bundle a file name of its own. Under the old name it would be refused
    // as already loaded, before the absent bundle object could matter. The same holds for the
    // old-runtime bundle below.
    noObject.name = "lessons/noobject";
    noObject.withBundleObject = false;
    BundleSpec old = Lesson();
    old.name = "lessons/old";
    old.runtimeCompatibility = 0;

    struct Case
    {
        const char* name;
        Bytes bytes;
        int result;
        const char* message;
    };
    const Case cases[] = {
        { "same files as a loaded bundle", good, AssetBundleLoadFromAsyncOperation::kResultAlreadyLoaded,
          "The AssetBundle 'Memory' can't be loaded because another AssetBundle with the same files is already loaded." },
        { "no serialized file", ArchiveBytes(resourceOnly, m_Folder, "res.bundle"), AssetBundleLoadFromAsyncOperation::kResultNotAnAssetBundle,
          "The 'Memory' file is not a valid AssetBundle." },
        { "no bundle object", ArchiveBytes(BuildNodes(noObject), m_Folder, "noobject.bundle"), AssetBundleLoadFromAsyncOperation::kResultIncompatible,
          "The AssetBundle 'Memory' could not be loaded because it is not compatible with this newer version of the Zolva runtime. Rebuild the AssetBundle to fix this error." },
        { "old runtime", ArchiveBytes(BuildNodes(old), m_Folder, "old.bundle"), AssetBundleLoadFromAsyncOperation::kResultIncompatible,
          "The AssetBundle 'Memory' could not be loaded because it is not compatible with this newer version of the Zolva runtime. Rebuild the AssetBundle to fix this error." },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StreamRun run;
        run.Feed(c.bytes, 1 << 20);
        LogCapture log;
        // The return value is not checked, because the table fixes just the final outcome and not
        // the stage that detects it. Going on to ExecuteSynchronously lets one loop cover refusals
        // found while finishing and refusals found while integrating.
        run.op->FinishStream();
        run.op->ExecuteSynchronously();
        EXPECT_EQ(c.result, run.op->GetResult());
        EXPECT_EQ(kInstanceIDNone, run.op->GetAssetBundleInstanceID());
        // The message is compared in full, and the same text must also have been logged as an
        // error, so a caller that ignores the operation still leaves a trace in the log.
        EXPECT_EQ(c.message, std::string(run.op->GetResultMessage().c_str()));
        EXPECT_TRUE(log.Contains(kLogTypeError, c.message));
    }
    // The first bundle is untouched, and the refused ones left nothing registered or mounted.
    EXPECT_EQ(first, GetAssetBundleManager().FindAssetBundleByName("lessons/anatomy"));
    EXPECT_TRUE(IsFileCreated(FirstFilePath(*first).c_str()));
    EXPECT_EQ(nullptr, GetAssetBundleManager().FindAssetBundleByName("lessons/old"));
    EXPECT_FALSE(GetPersistentManager().IsFileOpen(ContentBuilder::BundleFilePath(ContentBuilder::BundleFileName("lessons/old")).c_str()));

    // No data at all is not treated as a broken bundle: the call returns null and logs nothing,
    // unlike the refusals above.
    LogCapture quiet;
    EXPECT_EQ(nullptr, LoadAssetBundleFromMemory(nullptr, 0, 0));
    EXPECT_EQ(0u, quiet.Count());
}

TEST_F(BundleLoadFixture, TruncatedAndCorruptBundlesFailCleanly)
{
    const Bytes good = ArchiveBytes(BuildNodes(Lesson()), m_Folder, "good.bundle");
    const Bytes lzma = LzmaStreamBytes(BuildNodes(Lesson()));
    std::vector<std::pair<std::string, Bytes> > bad;
    // The cuts fall in different parts of the archive. 5 bytes end inside the signature, 40 bytes
    // end inside the table sizes that start at offset 37, half loses much of the content, and the
    // last cut loses a single byte.
    for (size_t cut : { (size_t)5, (size_t)40, good.size() / 2, good.size() - 1 })
        bad.push_back({ "lz4 cut at " + std::to_string(cut), Bytes(good.begin(), good.begin() + cut) });
    for (size_t cut : { (size_t)60, lzma.size() / 2, lzma.size() - 3 })
        bad.push_back({ "lzma cut at " + std::to_string(cut), Bytes(lzma.begin(), lzma.begin() + cut) });
    Bytes flipped = good;
    // XOR with a nonzero mask changes every one of the 64 bytes, so the damage does not depend on
    // what they held.
    for (size_t i = good.size() / 3; i < good.size() / 3 + 64; ++i)
        flipped[i] ^= 0x5A;
    bad.push_back({ "bytes flipped in the data", flipped });
    Bytes hugeTable = good;
    // The compressed and uncompressed table sizes of the header, made enormous.
    const size_t headerEnd = std::string("ZolvaFS").size() + 1 + 4 + 6 + 11 + 8;
    for (size_t i = headerEnd; i < headerEnd + 8; ++i)
        hugeTable[i] = 0xFF;
    bad.push_back({ "huge table sizes", hugeTable });
    bad.push_back({ "not an archive", Bytes(300, 'x') });

    for (const auto& c : bad)
    {
        SCOPED_TRACE(c.first);
        LogCapture log;
        AssetBundle* bundle = LoadBytes(c.second);
        // Either outcome is accepted, but a failure must log an error and leave nothing mounted.
        // That second check works because no other bundle is loaded at this point, which is also
        // why a bundle that did load is unloaded before the next case.
        if (bundle == nullptr)
        {
            EXPECT_GE(log.Count(kLogTypeError), 1u);
            EXPECT_FALSE(GetAssetBundleFileSystem()->IsMounted());
        }
        else
        {
            // Flipped bytes inside an object's data can still parse; the bundle then unloads.
            UnloadAssetBundle(bundle, true);
        }
    }
}

// An operation ready for integration holds a second reference to itself. Executing or cancelling
// gives it back, and repeating or mixing the two must not give it back again.
TEST_F(BundleLoadFixture, TheIntegrationReferenceIsReleasedExactlyOnce)
{
    const Bytes bytes = ArchiveBytes(BuildNodes(Lesson()), m_Folder, "b.bundle");
    typedef std::function<void(AssetBundleLoadFromStreamAsyncOperation&)> Step;
    const Step execute = [](AssetBundleLoadFromStreamAsyncOperation& op) { op.ExecuteSynchronously(); };
    const Step cancel = [](AssetBundleLoadFromStreamAsyncOperation& op) { op.Cancel(); };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        bool loaded;
    };
    // The first step decides the outcome: a cancel after the execution does not undo the load, and
    // an execution after a cancel loads nothing.
    const Case cases[] = {
        { "execute", { execute }, true },
        { "execute twice", { execute, execute }, true },
        { "execute then cancel", { execute, cancel }, true },
        { "cancel then execute", { cancel, execute }, false },
        { "cancel twice", { cancel, cancel }, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StreamRun run;
        run.Feed(bytes, 1 << 20);
        ASSERT_TRUE(run.op->FinishStream());
        // One reference belongs to run and the other to the pending integration.
        EXPECT_EQ(2, run.op->GetRefCount());
        LogCapture log;
        for (const Step& step : c.steps)
            step(*run.op);
        // Whatever the steps were, just the creator's reference is left. A second release would
        // have brought the count to 0 and destroyed the operation while run still points at it.
        EXPECT_EQ(1, run.op->GetRefCount());
        EXPECT_EQ(0u, log.Count(kLogTypeError));
        const InstanceID id = run.op->GetAssetBundleInstanceID();
        EXPECT_EQ(c.loaded, id != kInstanceIDNone);
        // After a cancel the ID is kInstanceIDNone, the lookup gives null and the other branch
        // expects the cancelled code. These bundles are not recorded with Keep, so a loaded one is
        // unloaded here, which also frees its files for the next case.
        if (AssetBundle* bundle = dynamic_zolva_cast<AssetBundle>(Object::IDToPointer(id)))
        {
            EXPECT_EQ(AssetBundleLoadFromAsyncOperation::kResultNone, run.op->GetResult());
            UnloadAssetBundle(bundle, true);
        }
        else
        {
            EXPECT_EQ(AssetBundleLoadFromAsyncOperation::kResultCancelled, run.op->GetResult());
        }
    }
    // Cancelled while the converter still has data: it is stopped and nothing is mounted.
    StreamRun run;
    run.Feed(Bytes(bytes.begin(), bytes.begin() + bytes.size() / 2), 1000);
    run.op->Cancel();
    EXPECT_EQ(1, run.op->GetRefCount());
    // A cancelled operation takes no more data and already counts as done, so a download that is
    // still delivering bytes learns that it can stop. The destructor of run cancels once more,
    // which the "cancel twice" case shows to be harmless.
    EXPECT_FALSE(run.op->FeedStream(bytes.data(), 10));
    EXPECT_TRUE(run.op->IsDone());
}

TEST_F(BundleLoadFixture, UnloadKeepsOrDestroysTheLoadedObjects)
{
    const Bytes bytes = ArchiveBytes(BuildNodes(Lesson()), m_Folder, "b.bundle");
    for (bool unloadAll : { false, true })
    {
        SCOPED_TRACE(unloadAll ? "with objects" : "without objects");
        // Loaded without Keep because both passes unload the bundle themselves, and the second
        // pass can load the same bytes only once the first bundle is gone.
        AssetBundle* bundle = LoadAssetBundleFromMemory(bytes.data(), bytes.size(), 0);
        ASSERT_NE(nullptr, bundle);
        const InstanceID heartID = bundle->GetPathRange("heart").first->second.asset.GetInstanceID();
        PPtr<Object> reference;
        reference.SetInstanceID(heartID);
        // The conversion from PPtr gives the live object, loading it from the bundle if necessary.
        // IDToPointer, used after the unload, finds just objects that already exist, so it can
        // tell whether the heart survived.
        Object* heart = reference;
        ASSERT_NE(nullptr, heart);
        EXPECT_STREQ("Heart", heart->GetName());
        UnloadAssetBundle(bundle, unloadAll);
        // With unloadAll false the object must still be found, with true the lookup must give
        // null.
        EXPECT_EQ(!unloadAll, Object::IDToPointer(heartID) != nullptr);
        if (!unloadAll)
        {
            // The object lost its file: it is a run-time object now, and stays until destroyed.
            PersistentObjectKey key;
            {
                // The mapping from IDs to files is read under the manager's loading mutex. The
                // inner scope releases the lock before the object is destroyed below.
                Mutex::AutoLock lock(GetPersistentManager().GetLoadingMutex());
                EXPECT_FALSE(GetPersistentManager().InstanceIDToPersistentObjectKey(heartID, key));
            }
            // No bundle owns the object any more, so nothing else would remove it before the next
            // pass.
            DestroySingleObject(heart);
        }
    }
    LogCapture log;
    // This bundle object was created directly and never loaded, so it has no file to give up.
    // Unloading it must report an error instead of failing on the absent storage.
    ObjectHandle<AssetBundle> never;
    UnloadAssetBundle(never.object, false);
    EXPECT_TRUE(log.Contains(kLogTypeError, "Resource file has already been unloaded."));
}

TEST_F(BundleLoadFixture, DownloadIsCommittedToTheCacheAndFoundAfterARestart)
{
    const Bytes stream = LzmaStreamBytes(BuildNodes(Lesson()));
    Hash128 version(0x1234, 0x5678);
    // The host lies in a top-level domain reserved for names that never resolve. Nothing is
    // fetched: the address serves to identify the cache entry, and the bytes are fed by hand.
    const core::string url = "https://example.invalid/lessons/anatomy";
    core::string folder;
    {
        AssetBundleLoadFromCacheAsyncOperation* op = NewSharedObject<AssetBundleLoadFromCacheAsyncOperation>(kMemFile, url, core::string(), version);
        ASSERT_FALSE(op->GetCacheFolderName().empty());
        // The fixture starts with a fresh Library folder, so the first lookup has to miss and the
        // data must come through FeedStream.
        EXPECT_FALSE(op->TryLoadFromCache());
        // The last piece is shortened to what is left: 2000 bytes would arrive as 777, 777 and
        // 446.
        for (size_t at = 0; at < stream.size(); at += 777)
            ASSERT_TRUE(op->FeedStream(stream.data() + at, std::min<size_t>(777, stream.size() - at)));
        ASSERT_TRUE(op->FinishStream()) << op->GetResultMessage().c_str();
        op->ExecuteSynchronously();
        AssetBundle* bundle = dynamic_zolva_cast<AssetBundle>(Object::IDToPointer(op->GetAssetBundleInstanceID()));
        // Released before the assertion, because a failed ASSERT returns from the test at once and
        // would leave the reference behind.
        op->Release();
        ASSERT_NE(nullptr, bundle);
        // Kept beyond the unload, to look for the files on disk and to compare with the folder
        // found after the restart.
        folder = bundle->m_StoragePath;
        EXPECT_TRUE(bundle->m_StorageInCache);
        EXPECT_TRUE(IsPathInsideFolder(folder, GetCachingManager().GetCurrentCache()->GetPath()));
        EXPECT_TRUE(IsFileCreated(AppendPathName(folder, "__info")));
        // The cached data is LZ4 blocks now (compression is on by default).
        UnloadAssetBundle(bundle, true);
        EXPECT_TRUE(IsFileCreated(AppendPathName(folder, "__data"))) << "unloading never deletes a cached folder";
    }

    // Dropping the caching manager stands in for a restart: what it knew in memory is gone, and
    // the next one has to find the entry from the files on disk. It must report that it is ready
    // before the lookup can be relied on.
    CleanupCachingManager();
    ASSERT_TRUE(GetCachingManager().GetCurrentCache()->WaitUntilReady(30));
    AssetBundleLoadFromCacheAsyncOperation* op = NewSharedObject<AssetBundleLoadFromCacheAsyncOperation>(kMemFile, url, core::string(), version);
    // The same address, name and version now hit. No byte is fed to this operation, so the bundle
    // can come from nowhere but the cache.
    ASSERT_TRUE(op->TryLoadFromCache());
    op->ExecuteSynchronously();
    AssetBundle* bundle = Keep(dynamic_zolva_cast<AssetBundle>(Object::IDToPointer(op->GetAssetBundleInstanceID())));
    op->Release();
    ASSERT_NE(nullptr, bundle);
    EXPECT_EQ(folder, bundle->m_StoragePath);

    // An unsafe cache name caches nothing: the download loads from memory.
    AssetBundleLoadFromCacheAsyncOperation* unsafe = NewSharedObject<AssetBundleLoadFromCacheAsyncOperation>(kMemFile, url, core::string(".."), version);
    // Used as a folder name, ".." would lead out of the cache folder. The operation leaves its
    // folder name empty instead, and a lookup without a folder finds nothing.
    EXPECT_TRUE(unsafe->GetCacheFolderName().empty());
    EXPECT_FALSE(unsafe->TryLoadFromCache());
    unsafe->Cancel();
    unsafe->Release();
}

namespace
{
    // shared: a skin whose preload range also names a bone; lesson: a heart that preloads the
    // skin of shared, and a note.
    std::vector<BundleSpec> TwoBundles()
    {
        BundleSpec shared;
        shared.name = "lessons/shared";
        shared.assets = {
            { "assets/shared/skin.mat", "Material", "Skin", { "assets/shared/skin.mat", "assets/shared/bone.mesh" } },
            { "assets/shared/bone.mesh", "Mesh", "Bone", { "assets/shared/bone.mesh" } },
        };
        BundleSpec lesson;
        lesson.name = "lessons/heart";
        // The first dependency names a bundle that no test builds, so the tests using this spec
        // also show that a dependency that is not there does not stop the bundle or its assets
        // from loading.
        lesson.dependencies = { "lessons/missing", "lessons/shared" };
        // The heart comes before the valve both in this list and in path order, which is what a
        // request for a mesh without a name relies on when it expects the heart.
        lesson.assets = {
            { "assets/lesson/notes.txt", "TextAsset", "Notes", { "assets/lesson/notes.txt" } },
            { "assets/lesson/heart.mesh", "Mesh", "Heart", { "assets/lesson/heart.mesh", "lessons/shared:assets/shared/skin.mat" } },
            { "assets/lesson/valve.mesh", "Mesh", "Valve", { "assets/lesson/valve.mesh" } },
        };
        return { shared, lesson };
    }

    // Gives the ID of the first entry that matches, or kInstanceIDNone for an empty range. It
    // reads just the container and does not load the asset, so tests can call it first and still
    // check that the object does not exist yet.
    InstanceID AssetID(AssetBundle& bundle, const char* path)
    {
        const AssetBundle::Range range = bundle.GetPathRange(path);
        return range.first != range.second ? range.first->second.asset.GetInstanceID() : kInstanceIDNone;
    }

    // Owns the creator's reference to a request and releases it at the end of the scope, also when
    // an ASSERT leaves the test early. Null is allowed, since LoadAssetAsync may return it.
    // Handles are built in place, because a copy would release the same reference a second time.
    struct RequestHandle
    {
        AssetBundleLoadAssetOperation* request;
        ~RequestHandle()
        {
            if (request != nullptr)
                request->Release();
        }
    };
}

TEST_F(BundleLoadFixture, RequestsLoadTheirAssetWithItsPreloadClosureAcrossBundles)
{
    const std::vector<BundleSpec> specs = TwoBundles();
    AssetBundle* shared = LoadBytes(ArchiveBytes(BuildNodes(specs[0]), m_Folder, "shared.bundle"));
    // The specs are passed along so that the heart's reference into the shared bundle can be
    // resolved. The skin is asset 0 there and gets path ID 2.
    AssetBundle* lesson = LoadBytes(ArchiveBytes(BuildNodes(specs[1], specs), m_Folder, "lesson.bundle"));
    ASSERT_NE(nullptr, shared);
    ASSERT_NE(nullptr, lesson);
    const InstanceID heart = AssetID(*lesson, "heart");
    const InstanceID skin = AssetID(*shared, "skin");
    const InstanceID bone = AssetID(*shared, "bone");
    // Neither loading the bundles nor looking up the IDs has created the objects. Finding them
    // later therefore shows that the request loaded them.
    ASSERT_EQ(nullptr, Object::IDToPointer(heart));
    ASSERT_EQ(nullptr, Object::IDToPointer(bone));

    RequestHandle request { LoadAssetAsync(lesson, "Assets/Lesson/Heart.mesh", TypeOf<Mesh>(), nullptr) };
    ASSERT_NE(nullptr, request.request);
    EXPECT_EQ((std::vector<InstanceID> { heart }), std::vector<InstanceID>(request.request->GetCandidateIDs().begin(), request.request->GetCandidateIDs().end()));
    EXPECT_EQ(1u, GetAssetBundleManager().GetPendingRequestCount());
    // Asking for the asset finishes the request on the spot: it was still pending on the line
    // before and is done afterwards.
    Object* asset = request.request->GetAsset();
    ASSERT_NE(nullptr, asset);
    EXPECT_EQ(heart, asset->GetInstanceID());
    EXPECT_TRUE(request.request->IsDone());
    // The skin came from the other bundle, and the bone through the skin's range there.
    EXPECT_NE(nullptr, Object::IDToPointer(skin));
    EXPECT_NE(nullptr, Object::IDToPointer(bone));
    EXPECT_STREQ("Bone", Object::IDToPointer(bone)->GetName());

    // A finished request keeps its objects through an unused-asset scan.
    dynamic_array<InstanceID> inUse(kMemTempAlloc);
    // The request handle is still alive here, and that matters: nothing else in this test marks
    // the three objects as used, so without it the scan could leave them out.
    AssetBundleInterfaceImpl().CollectAssetBundleObjectsInUse(inUse);
    for (InstanceID id : { heart, skin, bone })
        EXPECT_NE(inUse.end(), std::find(inUse.begin(), inUse.end(), id)) << id;

    // The same request again: everything is loaded, so nothing is read, but the IDs are kept.
    RequestHandle again { LoadAssetAsync(lesson, "heart", TypeOf<Mesh>(), nullptr) };
    EXPECT_TRUE(again.request->GetPreloadIDs().empty());
    EXPECT_FALSE(again.request->GetLoadedPreloadIDs().empty());
    // The same pointer, not just an equal mesh: the second request finds the existing object and
    // makes no copy.
    EXPECT_EQ(asset, again.request->GetAsset());
}

TEST_F(BundleLoadFixture, RequestsChooseTheirCandidatesByNameAndType)
{
    const std::vector<BundleSpec> specs = TwoBundles();
    // The shared bundle is described but not loaded, so the skin that the heart wants to preload
    // is out of reach. The heart must be delivered all the same.
    AssetBundle* lesson = LoadBytes(ArchiveBytes(BuildNodes(specs[1], specs), m_Folder, "lesson.bundle"));
    ASSERT_NE(nullptr, lesson);
    struct Case
    {
        const char* name;
        const RTTI* type;
        const char* expected;     // null: no asset
    };
    const Case cases[] = {
        { "", TypeOf<Mesh>(), "Heart" },                 // every entry, first in container order
        { "", TypeOf<TextAsset>(), "Notes" },
        { "valve", TypeOf<Mesh>(), "Valve" },
        { "valve", TypeOf<NamedObject>(), "Valve" },     // a base class matches
        { "valve", TypeOf<Material>(), nullptr },
        { "lesson/valve", TypeOf<Mesh>(), nullptr },     // a partial path with "/" is no short name
        { "nothing", TypeOf<Mesh>(), nullptr },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " as " + c.type->className);
        RequestHandle request { LoadAssetAsync(lesson, c.name, c.type, nullptr) };
        // A name or type that matches nothing still gives a request, whose asset is null. That
        // differs from the streamed scene bundle below, where no request is created.
        Object* asset = request.request->GetAsset();
        if (c.expected == nullptr)
            EXPECT_EQ(nullptr, asset);
        else
        {
            ASSERT_NE(nullptr, asset);
            EXPECT_STREQ(c.expected, asset->GetName());
        }
    }

    // A request on a bundle that is gone completes with nothing.
    RequestHandle orphan { LoadAssetAsync(lesson, "heart", TypeOf<Mesh>(), nullptr) };
    m_Loaded.clear();
    UnloadAssetBundle(lesson, true);
    LogCapture log;
    EXPECT_EQ(nullptr, orphan.request->GetAsset());

    ObjectHandle<AssetBundle> scenes;
    // Setting the flag on an empty bundle object is enough, because the call refuses by the flag
    // before it looks for an asset. It returns null and gives the reason through error, so there
    // is no request to release.
    scenes->m_IsStreamedSceneAssetBundle = true;
    core::string error;
    EXPECT_EQ(nullptr, LoadAssetAsync(scenes.object, "x", TypeOf<Mesh>(), &error));
    EXPECT_EQ("This method cannot be used on a streamed scene AssetBundle.", std::string(error.c_str()));
}

// Written at their names' paths, every bundle the manifest lists is found where a base location
// plus its name points, and nothing is written under the other naming.
TEST_F(BundleLoadFixture, PackagesWrittenAtTheirNamesLoadFromTheManifestsNames)
{
    const char* source = std::getenv("ZOLVA_SOURCE_DIR");
    if (source == nullptr)
        GTEST_SKIP() << "ZOLVA_SOURCE_DIR names the source tree (ctest sets it)";
    const std::string out = m_Folder.MakeFolder("Named");
    std::string error;
    // The last argument makes the builder write each bundle at its own name, such as
    // lessons/shared below the output folder. Without it, as in the next test, the file is
    // lessons_shared.bundle.
    ASSERT_TRUE(ContentBuilder::BuildBundlesFromSources(std::string(source) + "/SampleData/Bundles", out, "Bundles", &error, true)) << error;
    AssetBundle* manifestBundle = Keep(LoadAssetBundleFromFile((out + "/Bundles").c_str(), 0));
    ASSERT_NE(nullptr, manifestBundle);
    PPtr<AssetBundleManifest> manifest;
    manifest.SetInstanceID(AssetID(*manifestBundle, "assetbundlemanifest"));
    // The cast resolves the PPtr and thereby loads the manifest object. The ID alone would not
    // show that the object can be read.
    ASSERT_NE(nullptr, (AssetBundleManifest*)manifest);
    const std::vector<core::string> names = manifest->GetAllAssetBundles();
    // With an empty list the loop below would check nothing and still pass.
    ASSERT_GE(names.size(), 2u);
    for (const core::string& name : names)
    {
        EXPECT_NE(nullptr, Keep(LoadAssetBundleFromFile((out + "/" + name.c_str()).c_str(), 0))) << name.c_str();
        // Rebuilds the other naming from the same name: "lessons/shared" becomes "lessons_shared",
        // and a file of that name with the .bundle ending must not exist.
        std::string flat = name.c_str();
        std::replace(flat.begin(), flat.end(), '/', '_');
        EXPECT_FALSE(std::filesystem::exists(out + "/" + flat + ".bundle")) << flat;
    }
}

TEST_F(BundleLoadFixture, SampleContentPackagesBuildFromTextAndLoad)
{
    const char* source = std::getenv("ZOLVA_SOURCE_DIR");
    if (source == nullptr)
        GTEST_SKIP() << "ZOLVA_SOURCE_DIR names the source tree (ctest sets it)";
    const std::string sources = std::string(source) + "/SampleData/Bundles";
    const std::string out = m_Folder.MakeFolder("Bundles");
    std::string error;
    ASSERT_TRUE(ContentBuilder::BuildBundlesFromSources(sources, out, "Bundles", &error)) << error;

    AssetBundle* manifestBundle = Keep(LoadAssetBundleFromFile((out + "/Bundles").c_str(), 0));
    ASSERT_NE(nullptr, manifestBundle);
    PPtr<AssetBundleManifest> manifest;
    manifest.SetInstanceID(AssetID(*manifestBundle, "assetbundlemanifest"));
    ASSERT_NE(nullptr, (AssetBundleManifest*)manifest);
    // Every bundle the manifest lists loads, dependencies first.
    const std::vector<core::string> lessonDependencies = manifest->GetAllDependencies("lessons/anatomy");
    ASSERT_EQ(1u, lessonDependencies.size());
    EXPECT_EQ("lessons/shared", std::string(lessonDependencies[0].c_str()));
    // Loaded first and kept until the end, because the lesson bundle depends on it.
    AssetBundle* shared = Keep(LoadAssetBundleFromFile((out + "/lessons_shared.bundle").c_str(), 0));
    ASSERT_NE(nullptr, shared);
    AssetBundle* lesson = Keep(LoadAssetBundleFromFile((out + "/lessons_anatomy.bundle").c_str(), 0));
    ASSERT_NE(nullptr, lesson);
    RequestHandle request { LoadAssetAsync(lesson, "", TypeOf<Mesh>(), nullptr) };
    Object* asset = request.request->GetAsset();
    ASSERT_NE(nullptr, asset);
    EXPECT_STREQ("Heart", asset->GetName());
    // The meshes come from the text models: the heart stored plain, the bone compressed with skin.
    Mesh* heart = dynamic_zolva_cast<Mesh>(asset);
    ASSERT_NE(nullptr, heart);
    EXPECT_EQ(6u, heart->GetVertexCount());
    EXPECT_EQ(24u, heart->GetTotalIndexCount());
    RequestHandle boneRequest { LoadAssetAsync(shared, "", TypeOf<Mesh>(), nullptr) };
    Mesh* bone = dynamic_zolva_cast<Mesh>(boneRequest.request->GetAsset());
    ASSERT_NE(nullptr, bone);
    EXPECT_STREQ("Bone", bone->GetName());
    EXPECT_EQ(8u, bone->GetVertexCount());
    EXPECT_TRUE(bone->HasBoneIndices());
    EXPECT_EQ(2u, bone->GetSubMeshCount());
    // The generated texture is stored inline: texel (x, y) is (4x, 4y, 4(x xor y), 255).
    RequestHandle textureRequest { LoadAssetAsync(shared, "", TypeOf<Texture2D>(), nullptr) };
    Texture2D* texture = dynamic_zolva_cast<Texture2D>(textureRequest.request->GetAsset());
    ASSERT_NE(nullptr, texture);
    EXPECT_STREQ("SkinDetail", texture->GetName());
    // The width is asserted before the read, since the buffer and the row step below are both laid
    // out for 16 texels a row.
    ASSERT_EQ(16, texture->GetDataWidth());
    std::vector<ColorRGBA32> texels(16 * 16);
    ASSERT_TRUE(texture->GetPixels32(0, texels.data(), 16 * 16));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            // Texels are stored row by row. Texel (3, 5) is at index 5 * 16 + 3 = 83 and must be
            // (12, 20, 24, 255), as 3 xor 5 is 6. The largest colour value is 4 * 15 = 60, so
            // nothing overflows a byte.
            const ColorRGBA32 t = texels[y * 16 + x];
            EXPECT_TRUE(t.r == 4 * x && t.g == 4 * y && t.b == 4 * (x ^ y) && t.a == 255) << x << "," << y;
        }
}

TEST_F(BundleLoadFixture, UnloadDeletesOnlyItsOwnTemporaryFolder)
{
    AssetBundle* bundle = LoadBytes(ArchiveBytes(BuildNodes(Lesson()), m_Folder, "b.bundle"));
    ASSERT_NE(nullptr, bundle);
    // From here on the test unloads the bundle itself, so the fixture no longer needs its ID.
    m_Loaded.clear();
    // A storage path that points anywhere else is never deleted.
    const std::string precious = m_Folder.MakeFolder("precious");
    m_Folder.WriteFile("precious/keep.txt", "x");
    // Pointing the bundle at an ordinary folder makes the unload decide by the path alone. It must
    // refuse and log the path, and the file inside must survive.
    bundle->m_StoragePath = precious.c_str();
    LogCapture log;
    UnloadAssetBundle(bundle, true);
    EXPECT_TRUE(IsFileCreated((precious + "/keep.txt").c_str()));
    EXPECT_TRUE(log.Contains(kLogTypeError, "Refusing to delete the asset bundle storage '" + precious + "': it is no temporary folder"));
}

TEST(AssetBundleWriter, ManifestsNameOnlyBundlesOfTheSet)
{
    // This test runs without the fixture because it loads nothing, but the builder creates engine
    // objects and needs the object layer for that.
    AssetBundleTests::EnsureObjectLayer();
    std::vector<ContentBuilder::BundleNode> nodes;
    std::string error;
    EXPECT_FALSE(ContentBuilder::BuildManifestBundleNodes("m", { { "a", Hash128(), { "missing" }, false } }, nodes, &error));
    EXPECT_EQ("bundle a depends on missing, which the set does not hold", error);
    // Bundles that depend on each other are allowed; the manifest ends the walk.
    EXPECT_TRUE(ContentBuilder::BuildManifestBundleNodes("m", { { "a", Hash128(), { "b" }, false }, { "b", Hash128(), { "a" }, false } }, nodes, &error));
    // The vector was already handed to the failed call above, so a count of one also shows that
    // nothing from that call is left in it.
    ASSERT_EQ(1u, nodes.size());
    EXPECT_EQ(ContentBuilder::BundleFileName("m"), nodes[0].path);
    EXPECT_EQ(kNodeSerializedFile, nodes[0].flags);
}

// The persistent manager's file table and identifier mapping, and the path-name table.

#include "Runtime/Serialization/Tests/PersistentManagerTestFixture.h"

#include <climits>
#include <set>

using namespace PersistentTests;

namespace
{
    // Checks the persistent manager from the outside: which slot a path gets, how keys of file
    // slot and path id turn into instance ids and back, and how files are opened, queried,
    // redirected and unloaded. The fixture builds a new manager for each test, so slots count from
    // 0 and ordinary ids from 2, and tests may expect literal numbers. The tests write real files
    // into the temporary folder, act on them by path or id, and read reported errors through
    // LogCapture. Three helpers hold the loading mutex around the lookups that the tests make on
    // slots and keys directly.
    class PersistentManagerTest : public PersistentManagerFixture
    {
    };

    // Answers the slot of the path, or -1 when the path is unknown and create is false. The lock
    // lasts for this one call, so a returned slot is used after the mutex has been released.
    int FindPath(PersistentManager& manager, const char* path, bool create)
    {
        Mutex::AutoLock lock(manager.GetLoadingMutex());
        return manager.FindPathIndex(path, create);
    }

    // Not a pure query: a valid key without an id is given the next free one, so the order of
    // calls decides the numbers a test sees. An answer of 0 means that no id could be given.
    InstanceID KeyToID(PersistentManager& manager, int file, int64_t pathID)
    {
        Mutex::AutoLock lock(manager.GetLoadingMutex());
        return manager.PersistentObjectKeyToInstanceID(PersistentObjectKey(file, pathID));
    }

    // The key is written on failure too: it becomes (-1, 0), so a value from an earlier successful
    // call does not survive a failed one.
    bool IDToKey(PersistentManager& manager, InstanceID id, PersistentObjectKey& key)
    {
        Mutex::AutoLock lock(manager.GetLoadingMutex());
        return manager.InstanceIDToPersistentObjectKey(id, key);
    }
}

// ---------------------------------------------------------------------------------------------
// Path names

TEST_F(PersistentManagerTest, PathNamesFoldOnlyASCIILettersAndKeepTheFirstSpelling)
{
    PathNamePersistentManager& manager = Manager();
    EXPECT_EQ(manager.GetFileSlotCount(), 0u);
    // A lookup that may not create has to leave the table empty, which is why the slot count is
    // read again after it.
    EXPECT_EQ(FindPath(manager, "Assets/Level.assets", false), -1);
    EXPECT_EQ(manager.GetFileSlotCount(), 0u);
    EXPECT_EQ(FindPath(manager, "Assets/Level.assets", true), 0);
    EXPECT_EQ(manager.GetFileSlotCount(), 1u);
    EXPECT_EQ(FindPath(manager, "assets/level.ASSETS", true), 0);
    EXPECT_EQ(manager.GetFileSlotCount(), 1u);
    EXPECT_EQ(FindPath(manager, "second", true), 1);
    EXPECT_EQ(manager.GetFileSlotCount(), 2u);
    {
        // The inner block releases the mutex before the FindPath calls further down take it again.
        Mutex::AutoLock lock(manager.GetLoadingMutex());
        EXPECT_EQ(manager.RegisterPathName("SECOND", true), 1);
        // Slot 0 has been asked for as "assets/level.ASSETS" in between; the lookup matched it but
        // must not have replaced the stored text.
        EXPECT_STREQ(manager.PathNameOfIndex(0).c_str(), "Assets/Level.assets");
        core::string copy = manager.PathNameOfIndexCopy(0);
        EXPECT_STREQ(copy.c_str(), "Assets/Level.assets");
        // Equal text is not enough here: the copy must also carry the kMemString label.
        EXPECT_EQ(copy.get_memory_label().identifier, kMemString.identifier);
    }
    // Letters outside A to Z are not folded: these are two files.
    EXPECT_EQ(FindPath(manager, "\xC3\x84pfel", true), 2);
    // The two spellings differ only in their second byte, 0x84 against 0xA4. That is the same 0x20
    // that separates A from a, so a fold that set this bit in every byte would merge them.
    EXPECT_EQ(FindPath(manager, "\xC3\xA4pfel", true), 3);
}

// ---------------------------------------------------------------------------------------------
// Instance ids

TEST_F(PersistentManagerTest, KeysGetEvenIdsOnceAndBothDirectionsAgree)
{
    PathNamePersistentManager& manager = Manager();
    InstanceID first = manager.GetInstanceIDFromPathAndPathID("a.assets", 1);
    InstanceID second = manager.GetInstanceIDFromPathAndPathID("a.assets", 2);
    EXPECT_GT(first, 0);
    EXPECT_EQ(first % 2, 0);
    // Ids advance in steps of two: with a new manager the first key gets 2 and the second gets 4.
    EXPECT_EQ(second, first + 2);
    // The other spelling leads to the same slot 0, hence to the same key, and a key that has an id
    // keeps it.
    EXPECT_EQ(manager.GetInstanceIDFromPathAndPathID("A.ASSETS", 1), first);
    EXPECT_EQ(manager.GetHighestInstanceID(), second);
    PersistentObjectKey key;
    ASSERT_TRUE(IDToKey(manager, second, key));
    EXPECT_EQ(key, PersistentObjectKey(0, 2));
    // One step past the highest id given out, so no key can exist for it. The next line checks
    // that the (0, 2) from the successful lookup was overwritten.
    EXPECT_FALSE(IDToKey(manager, second + 2, key));
    EXPECT_EQ(key, PersistentObjectKey(-1, 0));
    // Slot -1 stands for no file; such a key yields the null id and must not use up a number.
    EXPECT_EQ(KeyToID(manager, -1, 5), 0);
}

// Inside the reserved range ids come from arithmetic alone, in both directions; keys that do not
// fit fall back to the ordinary map. The test walks both ends of the range and the first values
// beyond them.
TEST_F(PersistentManagerTest, ReservedRangeComputesIdsWithoutMapEntries)
{
    PathNamePersistentManager& manager = Manager();
    // For slot 3 the id is 100 + 2 x path id, so path id 5 gives 110 and, going back, (110 - 100)
    // / 2 gives 5. Both ends belong to the range: path id 0 gives 100 and path id 20 gives 140. No
    // path has been registered for slot 3, as the arithmetic needs none.
    manager.SetReservedInstanceIDRange(100, 140, 3);
    EXPECT_EQ(KeyToID(manager, 3, 5), 110);
    EXPECT_EQ(KeyToID(manager, 3, 0), 100);
    EXPECT_EQ(KeyToID(manager, 3, 20), 140);
    EXPECT_EQ(manager.GetHighestInstanceID(), 0);       // no map entry was made
    PersistentObjectKey key;
    ASSERT_TRUE(IDToKey(manager, 110, key));
    EXPECT_EQ(key, PersistentObjectKey(3, 5));
    ASSERT_TRUE(IDToKey(manager, 140, key));
    EXPECT_EQ(key, PersistentObjectKey(3, 20));
    // 141 and 99 lie just outside the two ends and have no map entry either, so neither way of
    // resolving an id finds a key.
    EXPECT_FALSE(IDToKey(manager, 141, key));
    EXPECT_FALSE(IDToKey(manager, 99, key));
    // Path ids outside the range would collide with other ids: they get ordinary ones.
    InstanceID outside = KeyToID(manager, 3, 21);
    // Path id 21 would compute to 142, past the end. It takes the first ordinary id instead, which
    // is still 2 because the computed ids above used up none.
    EXPECT_EQ(outside, 2);
    InstanceID negative = KeyToID(manager, 3, -1);
    // Path id -1 would compute to 98, below the start, so it takes the next ordinary id.
    EXPECT_EQ(negative, 4);
    ASSERT_TRUE(IDToKey(manager, 2, key));
    EXPECT_EQ(key, PersistentObjectKey(3, 21));
    // Slot -1 switches the range off. Key (3, 5) had the computed id 110 but no map entry, so it
    // is now treated as new and gets 6, the next after 2 and 4.
    manager.SetReservedInstanceIDRange(0, 0, -1);
    EXPECT_EQ(KeyToID(manager, 3, 5), 6);
}

// Brings the id counter to its upper end with a single load and then checks that both ways of
// getting an id, one key at a time and a computed range, refuse instead of overflowing.
TEST_F(PersistentManagerTest, ExhaustedIdsAreRefused)
{
    PathNamePersistentManager& manager = Manager();
    std::string path = WriteAssets("ids.assets", 1);
    // A computed range reaching the last even id that fits: 2 + 2 x 1073741822 = INT_MAX - 1.
    LoadProgress progress;
    int64_t pathID = 1073741822;
    InstanceID id = 0;
    // The answer 0 means success and 1, further down, failure. The file stores path id 1 only; the
    // large path id is there to push the computed id to 2147483646.
    EXPECT_EQ(manager.LoadWholeFile(path.c_str(), &pathID, &id, 1, PersistentManager::kLoadWholeFileComputedInstanceIDs, progress, 0), 0);
    EXPECT_EQ(id, INT_MAX - 1);
    EXPECT_EQ(manager.GetHighestInstanceID(), INT_MAX - 1);

    LogCapture log;
    // The next even number, 2147483648, does not fit an int. The key gets the null id and an error
    // instead of a wrapped negative id.
    EXPECT_EQ(KeyToID(manager, 0, 5), 0);
    log.Expect(kLogTypeError, "No persistent instance ids are left: the object cannot be given an id.");
    // No further computed range fits either.
    int64_t one = 1;
    EXPECT_EQ(manager.LoadWholeFile(path.c_str(), &one, &id, 1, PersistentManager::kLoadWholeFileComputedInstanceIDs, progress, 0), 1);
    log.Expect(kLogTypeError, "The objects of '" + path + "' cannot be given computed instance ids: path id 1 does not fit the instance id range.");
    // A refused load must leave the highest id where it was.
    EXPECT_EQ(manager.GetHighestInstanceID(), INT_MAX - 1);
}

// Follows a reference of file id and path id as seen from the file that contains it, before and
// after that file is opened. File id 0 is the file itself, and file id n is entry n - 1 of its
// external list.
TEST_F(PersistentManagerTest, LocalIdentifiersResolveThroughTheReadingFilesExternals)
{
    PathNamePersistentManager& manager = Manager();
    PersistentTestAsset* asset = NewAsset("a", 1);
    ContentBuilder::ExternalEntry shared;
    shared.path = "shared.assets";
    ContentBuilder::ExternalEntry other;
    other.path = "folder/other.assets";
    std::string path = Path("main.assets");
    WriteObjectFile(path, { { asset, 1 } }, ContentBuilder::FileOptions(), { shared, other });

    // Starts at -1 so that a 0 afterwards proves that the call wrote the result.
    InstanceID id = -1;
    // Path id 0 is null whatever the file id, without looking at any file.
    manager.LocalObjectIdentifierToInstanceID(0, LocalObjectIdentifier(5, 0), id);
    EXPECT_EQ(id, 0);

    // Registers the path without opening the file, which the check for an open file below depends
    // on.
    int mainIndex = FindPath(manager, path.c_str(), true);
    // File id 0 is the reading file itself even before the file was opened.
    manager.LocalObjectIdentifierToInstanceID(mainIndex, LocalObjectIdentifier(0, 7), id);
    // Path id 7 is not stored in the file. Mapping a reference gives it an id all the same;
    // whether the object exists is a separate question.
    EXPECT_EQ(id, manager.GetInstanceIDFromPathAndPathID(path.c_str(), 7));
    EXPECT_FALSE(manager.IsFileOpen(path.c_str()));
    // An external before the file is open is unknown.
    manager.LocalObjectIdentifierToInstanceID(mainIndex, LocalObjectIdentifier(1, 7), id);
    EXPECT_EQ(id, 0);

    // Taken after the main path got its slot, so the growth measured below comes from the
    // externals alone. They take the next two slots in list order, shared.assets first.
    size_t slotsBefore = manager.GetFileSlotCount();
    ASSERT_NE(manager.GetSerializedFile(path.c_str()), nullptr);
    // Opening registered both externals: the file table grew while the file was opened.
    EXPECT_EQ(manager.GetFileSlotCount(), slotsBefore + 2);
    EXPECT_EQ(FindPath(manager, "shared.assets", false), (int)slotsBefore);
    manager.LocalObjectIdentifierToInstanceID(mainIndex, LocalObjectIdentifier(1, 7), id);
    EXPECT_EQ(id, manager.GetInstanceIDFromPathAndPathID("shared.assets", 7));
    manager.LocalObjectIdentifierToInstanceID(mainIndex, LocalObjectIdentifier(2, 3), id);
    EXPECT_EQ(id, manager.GetInstanceIDFromPathAndPathID("folder/other.assets", 3));
    // File id 3 is one past the two externals and must read as null, not reach beyond the list.
    manager.LocalObjectIdentifierToInstanceID(mainIndex, LocalObjectIdentifier(3, 3), id);
    EXPECT_EQ(id, 0);
}

// Covers which external paths are accepted and that a refused one still occupies its place in the
// list. The file as a whole opens in spite of the refused entries.
TEST_F(PersistentManagerTest, ExternalPathsLeavingTheDataFolderReadAsNull)
{
    PathNamePersistentManager& manager = Manager();
    PersistentTestAsset* asset = NewAsset("a", 1);
    std::vector<ContentBuilder::ExternalEntry> externals(5);
    externals[0].path = "../outside.assets";
    externals[1].path = "/etc/passwd";
    // Goes down one folder and up two, so it ends one level above the start although it begins
    // with an ordinary folder name.
    externals[2].path = "inside/../../outside.assets";
    // The component only begins with two dots and is not the parent folder; a plain text search
    // for ".." would refuse it wrongly.
    externals[3].path = "inside/..hidden.assets";
    externals[4].path = "archive:/CAB-1/CAB-1";
    std::string path = Path("confined.assets");
    WriteObjectFile(path, { { asset, 1 } }, ContentBuilder::FileOptions(), externals);

    LogCapture log;
    ASSERT_NE(manager.GetSerializedFile(path.c_str()), nullptr);
    const char* refused[] = { "../outside.assets", "/etc/passwd", "inside/../../outside.assets" };
    for (const char* name : refused)
    {
        log.Expect(kLogTypeError, "The serialized file '" + path + "' refers to '" + name +
                                      "', which lies outside the data folder; its references to that file read as null.");
        // Looked up without creating: -1 shows that the refused path was never given a slot.
        EXPECT_EQ(FindPath(manager, name, false), -1);
    }
    int mainIndex = FindPath(manager, path.c_str(), false);
    InstanceID id = -1;
    // The refused entries are file ids 1 to 3. If they were dropped from the list, references with
    // file ids 4 and 5 would point at the wrong files or at none.
    for (int fileID = 1; fileID <= 3; ++fileID)
    {
        manager.LocalObjectIdentifierToInstanceID(mainIndex, LocalObjectIdentifier(fileID, 1), id);
        EXPECT_EQ(id, 0) << fileID;
    }
    // The others keep their file ids.
    manager.LocalObjectIdentifierToInstanceID(mainIndex, LocalObjectIdentifier(4, 1), id);
    EXPECT_EQ(id, manager.GetInstanceIDFromPathAndPathID("inside/..hidden.assets", 1));
    manager.LocalObjectIdentifierToInstanceID(mainIndex, LocalObjectIdentifier(5, 1), id);
    EXPECT_EQ(id, manager.GetInstanceIDFromPathAndPathID("archive:/CAB-1/CAB-1", 1));
}

// The opposite direction: an instance id becomes a pair of file id and path id relative to the
// file being written, and that file's external list grows when a new file is referred to.
TEST_F(PersistentManagerTest, WritingTranslatesRelativeToTheWriteFile)
{
    PathNamePersistentManager& manager = Manager();
    std::string writePath = WriteAssets("write.assets", 1);
    InstanceID inOtherFile = manager.GetInstanceIDFromPathAndPathID("other.assets", 9);
    InstanceID inWriteFile = manager.GetInstanceIDFromPathAndPathID(writePath.c_str(), 1);

    // No file is being written: nothing can be expressed, and that is reported.
    {
        LogCapture log;
        // Starts at (5, 5) so that the reset to null can be seen even when the translation fails.
        LocalObjectIdentifier out(5, 5);
        manager.InstanceIDToLocalObjectIdentifier(inOtherFile, out);
        EXPECT_EQ(out, LocalObjectIdentifier(0, 0));
        log.Expect(kLogTypeError, "The reference to instance id " + std::to_string(inOtherFile) + " cannot be written: no serialized file is being written.");
    }

    SerializedFile* file = manager.GetSerializedFile(writePath.c_str());
    ASSERT_NE(file, nullptr);
    // Translation is relative to this slot until it is set back to -1 at the end of the test. The
    // file has been opened just before, as its external list is what gets extended.
    manager.SetActiveWriteFile(FindPath(manager, writePath.c_str(), false));
    LocalObjectIdentifier out;
    manager.InstanceIDToLocalObjectIdentifier(inWriteFile, out);
    EXPECT_EQ(out, LocalObjectIdentifier(0, 1));
    manager.InstanceIDToLocalObjectIdentifier(inOtherFile, out);
    // other.assets is not in the list yet, so it is appended at index 0, which makes it file id 1;
    // the path id 9 is carried over unchanged.
    EXPECT_EQ(out, LocalObjectIdentifier(1, 9));
    ASSERT_EQ(file->GetExternalCount(), 1u);
    EXPECT_STREQ(file->GetExternal(0).pathName.c_str(), "other.assets");
    // The same file again: no second external.
    InstanceID sibling = manager.GetInstanceIDFromPathAndPathID("other.assets", 4);
    manager.InstanceIDToLocalObjectIdentifier(sibling, out);
    EXPECT_EQ(out, LocalObjectIdentifier(1, 4));
    EXPECT_EQ(file->GetExternalCount(), 1u);
    manager.InstanceIDToLocalObjectIdentifier(0, out);
    EXPECT_EQ(out, LocalObjectIdentifier(0, 0));
    // No key was made for -12, so it is written as null just like id 0.
    manager.InstanceIDToLocalObjectIdentifier(-12, out);
    EXPECT_EQ(out, LocalObjectIdentifier(0, 0));
    manager.SetActiveWriteFile(-1);
}

// ---------------------------------------------------------------------------------------------
// Files

TEST_F(PersistentManagerTest, MissingAndBrokenFilesLeaveTheSlotEmptyAndDescribeTheirError)
{
    PathNamePersistentManager& manager = Manager();
    std::string missing = Path("missing.assets");
    EXPECT_EQ(manager.GetSerializedFile(missing.c_str()), nullptr);
    EXPECT_STREQ(manager.GetFileLoadError(missing.c_str()).c_str(), "");

    // A file of 24 bytes that gets as far as the version check. Index 11 is the last byte of a
    // big-endian field of four bytes, so the field reads 18. The ten bytes of 0x55 below fail in a
    // different way and get the general message.
    std::vector<uint8_t> newer(24, 0);
    newer[11] = 18;     // format version 18
    newer[3] = 4;
    newer[7] = 24;
    std::string tooNew = Path("new.assets");
    WriteBytes(tooNew, newer);
    std::vector<uint8_t> garbage(10, 0x55);
    std::string broken = Path("broken.assets");
    WriteBytes(broken, garbage);

    LogCapture log;
    EXPECT_EQ(manager.GetSerializedFile(tooNew.c_str()), nullptr);
    EXPECT_EQ(manager.GetSerializedFile(broken.c_str()), nullptr);
    EXPECT_EQ(manager.GetFileLoadError(tooNew.c_str()),
              ("Failed to load '" + tooNew + "' because its serialized file version is higher than what this version of Zolva supports.").c_str());
    EXPECT_EQ(manager.GetFileLoadError(broken.c_str()), ("Unknown error occurred while loading '" + broken + "'.").c_str());
    // A lower bound, since the test only requires an error for each of the two files and does not
    // fix how many lines each one logs.
    EXPECT_GE(log.Count(kLogTypeError), 2u);

    // Queries about a file that cannot be opened answer with nothing.
    dynamic_array<int64_t> ids(kMemTempAlloc);
    manager.GetAllPathIDs(broken.c_str(), ids);
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(manager.GetClassInFile(broken.c_str(), 1), nullptr);
    // The key in the broken file still gets an instance id; having an id says nothing about
    // whether the object can be loaded.
    EXPECT_FALSE(manager.IsObjectAvailable(manager.GetInstanceIDFromPathAndPathID(broken.c_str(), 1)));
}

// Class and availability questions have to be answered from the file's own records, without
// creating the objects. The last two checks of the test hold that rule.
TEST_F(PersistentManagerTest, QueriesAboutStoredObjectsLoadNothing)
{
    PathNamePersistentManager& manager = Manager();
    std::vector<std::pair<Object*, int64_t> > objects;
    objects.push_back(std::make_pair((Object*)NewAsset("a", 1), (int64_t)1));
    objects.push_back(std::make_pair((Object*)NewObject<PersistentTestFixedSize>(), (int64_t)2));
    objects.push_back(std::make_pair((Object*)NewObject<PersistentTestManager>(), (int64_t)3));
    std::string path = Path("classes.assets");
    WriteObjectFile(path, objects);

    EXPECT_EQ(manager.GetClassInFile(path.c_str(), 2), TypeOf<PersistentTestFixedSize>());
    EXPECT_EQ(manager.GetClassInFile(path.c_str(), 4), nullptr);
    InstanceID one = manager.GetInstanceIDFromPathAndPathID(path.c_str(), 1);
    InstanceID three = manager.GetInstanceIDFromPathAndPathID(path.c_str(), 3);
    // The file stores path ids 1 to 3, so this id is valid as a number but has no object behind
    // it.
    InstanceID four = manager.GetInstanceIDFromPathAndPathID(path.c_str(), 4);
    EXPECT_EQ(manager.GetClassOfInstanceID(one), TypeOf<PersistentTestAsset>());
    EXPECT_EQ(manager.GetClassOfInstanceID(12345), nullptr);
    EXPECT_TRUE(manager.IsObjectAvailable(one));
    EXPECT_FALSE(manager.IsObjectAvailable(four));

    dynamic_array<InstanceID> ids(kMemTempAlloc);
    ids.push_back(three);
    // The unknown id stands between two known ones: result i must belong to ids[i], so it has to
    // leave a null class and the key (-1, 0) in its place and not shift the third result forward.
    ids.push_back(77777);
    ids.push_back(one);
    dynamic_array<const RTTI*> classes(kMemTempAlloc);
    dynamic_array<PersistentObjectKey> keys(kMemTempAlloc);
    manager.GetClassesAndKeysOfInstanceIDs(ids, classes, keys);
    ASSERT_EQ(classes.size(), 3u);
    EXPECT_EQ(classes[0], TypeOf<PersistentTestManager>());
    EXPECT_EQ(classes[1], nullptr);
    EXPECT_EQ(classes[2], TypeOf<PersistentTestAsset>());
    EXPECT_EQ(keys[0].pathID, 3);
    EXPECT_EQ(keys[1], PersistentObjectKey(-1, 0));
    dynamic_array<const RTTI*> onlyClasses(kMemTempAlloc);
    manager.GetClassesOfInstanceIDs(ids, onlyClasses);
    ASSERT_EQ(onlyClasses.size(), 3u);
    EXPECT_EQ(onlyClasses[0], TypeOf<PersistentTestManager>());

    dynamic_array<int64_t> pathIDs(kMemTempAlloc);
    dynamic_array<const RTTI*> pathClasses(kMemTempAlloc);
    manager.GetAllPathIDsAndClasses(path.c_str(), pathIDs, pathClasses);
    ASSERT_EQ(pathIDs.size(), 3u);
    EXPECT_EQ(pathIDs[2], 3);
    EXPECT_EQ(pathClasses[1], TypeOf<PersistentTestFixedSize>());
    // Nothing was loaded.
    EXPECT_EQ(Object::IDToPointer(one), nullptr);
    // IDToPointer above sees objects in memory only, while PPtrDereference would load them. The
    // pending count also rules out objects that were read but not yet handed over.
    EXPECT_EQ(manager.GetPendingObjectCount(), 0u);
}

// Destroying a loaded persistent object hides its path id while the file on disk stays as it is.
// The test follows that record through two unloads, of which only the second drops it.
TEST_F(PersistentManagerTest, DestroyedObjectsAreNotListedNorLoadableUntilTheFileIsUnloadedWithTheFreeFlag)
{
    PathNamePersistentManager& manager = Manager();
    std::string path = WriteAssets("destroy.assets", 3);
    InstanceID two = manager.GetInstanceIDFromPathAndPathID(path.c_str(), 2);
    PersistentTestAsset* loaded = dynamic_zolva_cast<PersistentTestAsset>(PPtrDereference(two));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->IsPersistent());
    // Path id 2 is now recorded as destroyed and loses its mapping, so of the three stored path
    // ids only 1 and 3 are listed.
    DestroySingleObject(loaded);

    dynamic_array<int64_t> ids(kMemTempAlloc);
    manager.GetAllPathIDs(path.c_str(), ids);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 3);
    // Its id no longer has a key: following it again finds nothing.
    PersistentObjectKey key;
    EXPECT_FALSE(IDToKey(manager, two, key));
    EXPECT_EQ(PPtrDereference(two), nullptr);
    // The old mapping is gone, so the same key gets a new id. The new id does not bring the object
    // back: the destroyed record is kept by path id, not by instance id.
    InstanceID again = manager.GetInstanceIDFromPathAndPathID(path.c_str(), 2);
    EXPECT_NE(again, two);
    EXPECT_FALSE(manager.IsObjectAvailable(again));
    EXPECT_EQ(PPtrDereference(again), nullptr);

    // Unloading without the free flag keeps the record for the next open.
    manager.UnloadFile(path.c_str(), false);
    EXPECT_FALSE(manager.IsFileOpen(path.c_str()));
    EXPECT_FALSE(manager.IsObjectAvailable(again));
    // With the record freed, path id 2 counts again and is read from the unchanged file with its
    // written value, 2 x 10 = 20.
    manager.UnloadFile(path.c_str(), true);
    EXPECT_TRUE(manager.IsObjectAvailable(again));
    PersistentTestAsset* reloaded = dynamic_zolva_cast<PersistentTestAsset>(PPtrDereference(again));
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->m_Value, 20);
}

TEST_F(PersistentManagerTest, MakingAnObjectNonPersistentRecordsNothing)
{
    PathNamePersistentManager& manager = Manager();
    std::string path = WriteAssets("forget.assets", 2);
    InstanceID one = manager.GetInstanceIDFromPathAndPathID(path.c_str(), 1);
    Object* loaded = PPtrDereference(one);
    ASSERT_NE(loaded, nullptr);
    // With false the object loses its mapping and its persistent state, but path id 1 is not
    // recorded as destroyed, so the file still lists both path ids.
    manager.ForgetPersistentObject(one, false);
    EXPECT_FALSE(loaded->IsPersistent());
    PersistentObjectKey key;
    EXPECT_FALSE(IDToKey(manager, one, key));
    dynamic_array<int64_t> ids(kMemTempAlloc);
    manager.GetAllPathIDs(path.c_str(), ids);
    EXPECT_EQ(ids.size(), 2u);
    // A live object that is not persistent is left alone.
    PersistentTestAsset* runtime = NewAsset("runtime", 1);
    // Even with true this must not destroy the object, because the fixture still holds a pointer
    // to it and destroys it after the test.
    manager.ForgetPersistentObject(runtime->GetInstanceID(), true);
    EXPECT_EQ(Object::IDToPointer(runtime->GetInstanceID()), runtime);
}

// Four files are open and only one is idle. Each of the others is held for a different reason: a
// destroyed-object record, a load under a path name, and the keep-loaded flag.
TEST_F(PersistentManagerTest, UnloadIdleFilesKeepsFilesInUseAndPrintsBothCounts)
{
    PathNamePersistentManager& manager = Manager();
    std::string plain = WriteAssets("plain.assets", 1);
    std::string withDestroyed = WriteAssets("destroyed.assets", 2);
    std::string underName = WriteAssets("named.assets", 1);
    std::string kept = WriteAssets("kept.assets", 1);
    ASSERT_NE(manager.GetSerializedFile(plain.c_str()), nullptr);
    // Following the id opens the file; destroying the object then leaves the record that keeps the
    // file open.
    Object* victim = PPtrDereference(manager.GetInstanceIDFromPathAndPathID(withDestroyed.c_str(), 1));
    ASSERT_NE(victim, nullptr);
    DestroySingleObject(victim);
    ASSERT_TRUE(manager.LoadFileUnderPathName("archive:/named", underName.c_str(), 0));
    SerializedFile* keptFile = manager.GetSerializedFile(kept.c_str());
    ASSERT_NE(keptFile, nullptr);
    keptFile->SetKeepLoaded(true);
    InstanceID plainID = manager.GetInstanceIDFromPathAndPathID(plain.c_str(), 1);

    LogCapture log;
    manager.UnloadIdleFiles();
    // Of the four open files plain.assets is closed, which gives the 1, and the remaining three
    // give the second count.
    EXPECT_EQ(log.ConsoleText(), "Unloading 1 Unused Serialized files (Serialized files now loaded: 3)\n");
    EXPECT_FALSE(manager.IsFileOpen(plain.c_str()));
    EXPECT_TRUE(manager.IsFileOpen(withDestroyed.c_str()));
    EXPECT_TRUE(manager.IsFileOpen("archive:/named"));
    EXPECT_TRUE(manager.IsFileOpen(kept.c_str()));
    // The key map is kept: the unloaded file's object loads again under its old id.
    EXPECT_EQ(manager.GetInstanceIDFromPathAndPathID(plain.c_str(), 1), plainID);
    // Following the old id opens the closed file again by its path, so code that holds ids need
    // not know that the file was unloaded.
    PersistentTestAsset* again = dynamic_zolva_cast<PersistentTestAsset>(PPtrDereference(plainID));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->m_Value, 10);
}

TEST_F(PersistentManagerTest, FilesLoadedUnderAPathName)
{
    PathNamePersistentManager& manager = Manager();
    // The serialized data lies at offset 100 of a larger file.
    std::string inner = WriteAssets("inner.assets", 2);
    std::string bytes = TemporaryFolder::ReadFile(inner);
    // The padding on both sides makes offset and size matter: reading from byte 0 would meet the x
    // bytes, and reading to the end of the container would include the 50 y bytes.
    std::string container = std::string(100, 'x') + bytes + std::string(50, 'y');
    std::string containerPath = m_Folder.WriteFile("container.bin", container);

    EXPECT_FALSE(manager.LoadFileUnderPathName("archive:/missing", Path("nothing").c_str(), 0));
    ASSERT_TRUE(manager.LoadFileUnderPathName("archive:/CAB-a/CAB-a", containerPath.c_str(), 0, 100, (int64_t)bytes.size()));
    EXPECT_TRUE(manager.WasLoadedUnderPathName("archive:/CAB-a/CAB-a"));
    EXPECT_FALSE(manager.WasLoadedUnderPathName("archive:/other"));
    PersistentTestAsset* asset = dynamic_zolva_cast<PersistentTestAsset>(
        PPtrDereference(manager.GetInstanceIDFromPathAndPathID("archive:/CAB-a/CAB-a", 2)));
    ASSERT_NE(asset, nullptr);
    // Object data has to be found relative to offset 100 as well, not just the header; asset 2
    // carries the value 2 x 10.
    EXPECT_EQ(asset->m_Value, 20);
    EXPECT_STREQ(asset->GetName(), "asset2");

    LogCapture log;
    // The name is still in use, so a second load is refused even with identical arguments.
    EXPECT_FALSE(manager.LoadFileUnderPathName("archive:/CAB-a/CAB-a", containerPath.c_str(), 0, 100, (int64_t)bytes.size()));
    log.Expect(kLogTypeError, "Tryng to load a stream which is already loaded.");
    // Frees the name, so the failure below comes from the size being one byte short and not from
    // the name being taken.
    manager.UnloadFile("archive:/CAB-a/CAB-a", true);
    EXPECT_FALSE(manager.WasLoadedUnderPathName("archive:/CAB-a/CAB-a"));
    // A size that cuts the file short fails.
    EXPECT_FALSE(manager.LoadFileUnderPathName("archive:/CAB-a/CAB-a", containerPath.c_str(), 0, 100, (int64_t)bytes.size() - 1));
}

TEST_F(PersistentManagerTest, RedirectsAreMatchedIgnoringCaseAndTheFirstTargetStays)
{
    PathNamePersistentManager& manager = Manager();
    std::string target = WriteAssets("target.assets", 1);
    std::string other = WriteAssets("other.assets", 1);
    manager.SetPathRedirect("Data/Shared.assets", target.c_str());
    // The same name once case is ignored, so this call changes nothing and the first target stays
    // in force.
    manager.SetPathRedirect("data/shared.ASSETS", other.c_str());
    EXPECT_STREQ(manager.ResolveFilePath("DATA/SHARED.assets").c_str(), target.c_str());
    EXPECT_NE(manager.GetSerializedFile("data/shared.assets"), nullptr);
    manager.SetPathRedirect("DATA/shared.assets", "");
    EXPECT_STRNE(manager.ResolveFilePath("Data/Shared.assets").c_str(), target.c_str());
    // The name has no target at this point, so the file that was ignored as a second target above
    // is accepted now.
    manager.SetPathRedirect("data/shared.assets", other.c_str());
    EXPECT_STREQ(manager.ResolveFilePath("Data/Shared.assets").c_str(), other.c_str());
}

// The built-in option depends on the requested name, not on where the file lies: redirects lead
// the two special names to ordinary test files, and each is opened in a spelling other than the
// registered one.
TEST_F(PersistentManagerTest, DefaultResourcesAreOpenedWithTheBuiltinOptionWhateverTheCase)
{
    PathNamePersistentManager& manager = Manager();
    std::string path = WriteAssets("defaults", 1);
    std::string editor = WriteAssets("editor", 1);
    std::string plain = WriteAssets("plain", 1);
    manager.SetPathRedirect("library/zolva default resources", path.c_str());
    manager.SetPathRedirect("library/zolva editor resources", editor.c_str());
    SerializedFile* file = manager.GetSerializedFile("Library/Zolva Default Resources");
    ASSERT_NE(file, nullptr);
    EXPECT_NE(file->GetOptions() & SerializedFile::kOptionBuiltinResources, 0u);
    SerializedFile* editorFile = manager.GetSerializedFile("LIBRARY/zolva editor resources");
    ASSERT_NE(editorFile, nullptr);
    EXPECT_NE(editorFile->GetOptions() & SerializedFile::kOptionBuiltinResources, 0u);
    // The counterpart: a file written in the same way but opened under its own path must not get
    // the option.
    SerializedFile* plainFile = manager.GetSerializedFile(plain.c_str());
    ASSERT_NE(plainFile, nullptr);
    EXPECT_EQ(plainFile->GetOptions() & SerializedFile::kOptionBuiltinResources, 0u);
    Object* object = PPtrDereference(manager.GetInstanceIDFromPathAndPathID("library/zolva default resources", 1));
    ASSERT_NE(object, nullptr);
    // The option also reaches the objects: one loaded from such a file has to come out with
    // exactly these hide flags.
    EXPECT_EQ(object->GetHideFlags(), 0x3F);
}

TEST_F(PersistentManagerTest, ForgettingFileMappingsCutsIdsFromTheFile)
{
    PathNamePersistentManager& manager = Manager();
    std::string path = WriteAssets("mapped.assets", 3);
    std::string other = WriteAssets("kept.assets", 1);
    InstanceID one = manager.GetInstanceIDFromPathAndPathID(path.c_str(), 1);
    // This id is mapped but its object is never loaded, so the test covers both kinds of mapping.
    // Only id one may appear in the set of loaded ids below.
    InstanceID two = manager.GetInstanceIDFromPathAndPathID(path.c_str(), 2);
    InstanceID kept = manager.GetInstanceIDFromPathAndPathID(other.c_str(), 1);
    Object* loaded = PPtrDereference(one);
    ASSERT_NE(loaded, nullptr);

    std::set<InstanceID> alive;
    manager.GetLoadedInstanceIDsOfFile(path.c_str(), alive);
    EXPECT_EQ(alive, std::set<InstanceID>({ one }));

    // A path that was never registered has no mappings to forget, which is answered with false.
    EXPECT_FALSE(manager.ForgetFileMappings("never.assets"));
    EXPECT_TRUE(manager.ForgetFileMappings(path.c_str()));
    PersistentObjectKey key;
    EXPECT_FALSE(IDToKey(manager, one, key));
    EXPECT_FALSE(IDToKey(manager, two, key));
    // Only keys with the slot of the named file are removed; the mapping of the other file must
    // survive.
    EXPECT_TRUE(IDToKey(manager, kept, key));
    // The object in memory is untouched; new requests get new ids.
    EXPECT_EQ(Object::IDToPointer(one), loaded);
    InstanceID fresh = manager.GetInstanceIDFromPathAndPathID(path.c_str(), 1);
    EXPECT_NE(fresh, one);
    alive.clear();
    manager.GetLoadedInstanceIDsOfFile(path.c_str(), alive);
    // The first object is still in memory but no longer belongs to the file, and the fresh id has
    // no loaded object, so neither is reported.
    EXPECT_TRUE(alive.empty());
}

/*
 * Checks that files inside loaded bundles can be opened through "archive:/" paths exactly while
 * their archives are added to the handler. Small archives are written to a temporary folder,
 * wrapped in readers with a mount prefix, then added and removed one by one. The first addition
 * mounts the handler and the removal of the last archive unmounts it.
 */
#include "Runtime/AssetBundles/AssetBundleFileSystem.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystem.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveTestSupport.h"

#include <gtest/gtest.h>

using namespace ArchiveTests;

namespace
{
    std::string ReadWhole(const char* path)
    {
        FileAccessor file;
        // A failed open returns a marker text, so a comparison shows the cause instead of an empty
        // string.
        if (!file.Open(path, kFilePermissionRead))
            return "<unopenable>";
        std::string text(file.GetSize(), '\0');
        std::uint64_t got = 0;
        file.Read(text.size(), text.data(), &got);
        file.Close();
        // Cut to the bytes really read, so a short read fails the comparison instead of being
        // padded with zeros.
        text.resize(got);
        return text;
    }

    // Holds one reference to a reader for the length of a scope. The prefix goes in front of the
    // node names, so "CAB-one/" and the node "CAB-one" give "archive:/CAB-one/CAB-one".
    struct Bundle
    {
        ArchiveStorageReader* reader;
        Bundle(const std::string& path, const char* prefix)
            : reader(NewSharedObject<ArchiveStorageReader>(kMemFile))
        {
            FileEntryData entry(path.c_str());
            EXPECT_EQ(0, reader->Initialize(entry, 0, true));
            reader->CloseFile();
            reader->SetMountPrefix(prefix);
        }
        ~Bundle() { reader->Release(); }
    };
}

TEST(AssetBundleFileSystem, MountedWhileBundlesAreLoadedAndRedirectsToTheirNodes)
{
    TemporaryFolder folder;
    const std::string first = folder / "first.bundle";
    const std::string second = folder / "second.bundle";
    WriteWithCreator(first, { { "CAB-one", Bytes { 'o', 'n', 'e' } } });
    WriteWithCreator(second, { { "CAB-two", Bytes { 't', 'w', 'o' } } });

    AssetBundleFileSystem handler(kMemFile, "archive:/");
    EXPECT_EQ("archive:/lesson/a", std::string(handler.ToAbsolute("lesson/a").c_str()));
    // A path that already carries the prefix is left as it is, so converting twice does no harm.
    EXPECT_EQ("archive:/x", std::string(handler.ToAbsolute("archive:/x").c_str()));
    // The prefix counts only at the start of a path, not somewhere inside it.
    EXPECT_FALSE(handler.CanHandlePath("/tmp/archive:/x"));

    // Not mounted yet: the path is someone else's.
    {
        FileEntryData entry("archive:/CAB-one/CAB-one");
        EXPECT_NE(&handler, entry.GetOwner());
        EXPECT_FALSE(entry.Exists());
    }
    {
        Bundle one(first, "CAB-one/");
        Bundle two(second, "CAB-two/");
        ASSERT_TRUE(handler.AddArchive(one.reader));
        ASSERT_TRUE(handler.AddArchive(two.reader));
        EXPECT_TRUE(handler.IsMounted());
        {
            FileEntryData entry("archive:/CAB-one/CAB-one");
            // The entry belongs to the inner archive handler rather than to the wrapper, which
            // shows that the path was redirected when the entry was made.
            EXPECT_EQ(static_cast<FileSystemHandler*>(handler.GetInner()), entry.GetOwner());
            EXPECT_TRUE(entry.Exists());
            EXPECT_FALSE(entry.Lock(kFileLockShared));
            FileEntryData missing("archive:/CAB-one/nothing");
            EXPECT_FALSE(missing.Exists());
        }
        EXPECT_EQ("one", ReadWhole("archive:/CAB-one/CAB-one"));
        EXPECT_EQ("two", ReadWhole("archive:/CAB-two/CAB-two"));

        // Removing one archive hides its files at once, while the other stays readable and keeps
        // the handler mounted.
        ASSERT_TRUE(handler.RemoveArchive(one.reader));
        EXPECT_TRUE(handler.IsMounted());
        EXPECT_FALSE(FileEntryData("archive:/CAB-one/CAB-one").Exists());
        EXPECT_EQ("two", ReadWhole("archive:/CAB-two/CAB-two"));
        ASSERT_TRUE(handler.RemoveArchive(two.reader));
        EXPECT_FALSE(handler.IsMounted());
    }
    FileEntryData entry("archive:/CAB-two/CAB-two");
    EXPECT_FALSE(entry.Exists());

    // The lock refusal is recorded as "not supported".
    FileEntryData direct;
    // Calls the handler itself, since entries for mounted paths are owned by the inner one and
    // would bypass it.
    EXPECT_FALSE(handler.Lock(direct, kFileLockShared));
    EXPECT_EQ(static_cast<int>(kFileEntryNotSupported), direct.GetError());
}

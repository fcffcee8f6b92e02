// The native-views plug-in: the model identifier is the device profile's, and store-review pages
// are recorded in order until reset.

#include "Platform/BundleInfo/BundleInfo.h"
#include "Platform/NativeViews/NativeViews.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include <string>
#include <vector>

// The profile is shared by the whole process, so the old model is put back at the end. The empty
// string in the list checks that a missing model is passed through and not replaced by a default.
TEST(NativeViews, TheModelIdentifierFollowsTheDeviceProfile)
{
    zplatform::DeviceProfile& profile = zplatform::GetDeviceProfile();
    const std::string saved = profile.model;
    for (const char* model : {"iPad8,1", "", "iPod9,1"})
    {
        profile.model = model;
        EXPECT_EQ(model, NativeViews::GetModelIdentifier());
    }
    profile.model = saved;
    EXPECT_EQ(saved, NativeViews::GetModelIdentifier());
}

TEST(NativeViews, StoreReviewRequestsAreRecordedInOrderUntilReset)
{
    NativeViews::Reset();
    EXPECT_TRUE(NativeViews::GetStoreReviewRequests().empty());
    NativeViews::RequestStoreReview("1100000001");
    // An empty id and a repeated one are both recorded, which shows that requests are neither
    // filtered nor merged.
    NativeViews::RequestStoreReview("");
    NativeViews::RequestStoreReview("1100000001");
    EXPECT_EQ((std::vector<std::string>{"1100000001", "", "1100000001"}), NativeViews::GetStoreReviewRequests());
    NativeViews::Reset();
    EXPECT_TRUE(NativeViews::GetStoreReviewRequests().empty());
}

namespace
{
// A fresh folder under the temporary directory, removed with what the test wrote into it (an
// album test writes thousands of pictures).
struct NativeViewsTempFolder
{
    std::string path;
    NativeViewsTempFolder()
    {
        const char* base = std::getenv("TMPDIR");
        // mkdtemp replaces the six X characters in place, so it needs this writable string and not
        // a literal. An empty TMPDIR is treated like an unset one.
        std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/nativeviews-XXXXXX";
        const char* made = mkdtemp(pattern.data());
        // On failure the path stays empty; tests assert on that or fail at their first mkdir, and
        // the destructor then removes nothing.
        path = made ? made : "";
    }
    ~NativeViewsTempFolder()
    {
        // With an error code remove_all reports failures instead of throwing a filesystem error,
        // which must not leave a destructor.
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    // A copy would remove the same folder a second time, possibly while the original is still in
    // use.
    NativeViewsTempFolder(const NativeViewsTempFolder&) = delete;
    NativeViewsTempFolder& operator=(const NativeViewsTempFolder&) = delete;
};

// A file that cannot be opened gives the same empty result as an empty file, so callers compare
// against known, non-empty bytes.
std::vector<uint8_t> NativeViewsReadFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb"))
    {
        // An int, so that the byte 0xFF stays distinct from EOF.
        int c;
        while ((c = std::fgetc(f)) != EOF)
            bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return bytes;
}
}

TEST(NativeViews, TheAlbumWritesNumberedPicturesAndNeverOverwritesOne)
{
    NativeViews::Reset();
    const NativeViewsTempFolder temporary;
    const std::string& folder = temporary.path;
    ASSERT_FALSE(folder.empty());
    // Set explicitly, so this test does not depend on the profile's documents path.
    NativeViews::SetAlbumFolder(folder + "/album");
    // A picture put there by someone else keeps its bytes; the next save takes the next number.
    ASSERT_EQ(0, ::mkdir((folder + "/album").c_str(), 0755));
    {
        FILE* f = std::fopen((folder + "/album/IMG_0001.png").c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fputs("old", f);
        std::fclose(f);
    }
    std::string path, error;
    ASSERT_TRUE(NativeViews::SaveImageToAlbum({1, 2, 3}, path, error)) << error;
    EXPECT_EQ(folder + "/album/IMG_0002.png", path);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), NativeViewsReadFile(path));
    EXPECT_EQ((std::vector<uint8_t>{'o', 'l', 'd'}), NativeViewsReadFile(folder + "/album/IMG_0001.png"));
    ASSERT_TRUE(NativeViews::SaveImageToAlbum({4}, path, error));
    EXPECT_EQ(folder + "/album/IMG_0003.png", path);

    // The path still holds the third picture's name here, so the check below proves that a failed
    // save clears it.
    EXPECT_FALSE(NativeViews::SaveImageToAlbum({}, path, error));
    EXPECT_EQ("The picture is empty.", error);
    EXPECT_TRUE(path.empty());
    NativeViews::Reset();
}

// The device profile's documents folder, given back when the test ends however it ends.
struct NativeViewsDocumentsPath
{
    // Taken when the object is constructed, so it must be declared before a test changes the path.
    std::string saved = zplatform::GetDeviceProfile().documentsPath;
    // Runs even when an ASSERT leaves the test early, so a changed path or album folder does not
    // leak into later tests.
    ~NativeViewsDocumentsPath()
    {
        zplatform::GetDeviceProfile().documentsPath = saved;
        NativeViews::Reset();
    }
};

TEST(NativeViews, TheAlbumFailsWithoutADocumentsFolderOrWhenFull)
{
    NativeViews::Reset();
    zplatform::DeviceProfile& profile = zplatform::GetDeviceProfile();
    // Declared before the temporary folder and so destroyed after it: the files go first, then the
    // profile's path comes back.
    const NativeViewsDocumentsPath restore;
    profile.documentsPath.clear();
    std::string path, error;
    EXPECT_EQ("", NativeViews::GetAlbumFolder());
    EXPECT_FALSE(NativeViews::SaveImageToAlbum({1}, path, error));
    EXPECT_EQ("There is no photo album on this device.", error);

    const NativeViewsTempFolder temporary;
    const std::string& folder = temporary.path;
    profile.documentsPath = folder;
    EXPECT_EQ(folder + "/PhotoAlbum", NativeViews::GetAlbumFolder());
    // The last number taken by other files: one save still fits, the next does not.
    ASSERT_EQ(0, ::mkdir((folder + "/PhotoAlbum").c_str(), 0755));
    // Stops at 9998, leaving 9999 as the only free number. The files are empty because only their
    // names matter to the search.
    for (int n = 1; n < NativeViews::kMaxAlbumPictures; ++n)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "/PhotoAlbum/IMG_%04d.png", n);
        FILE* f = std::fopen((folder + name).c_str(), "wb");
        ASSERT_NE(nullptr, f) << folder + name;
        std::fclose(f);
    }
    ASSERT_TRUE(NativeViews::SaveImageToAlbum({9}, path, error)) << error;
    EXPECT_EQ(folder + "/PhotoAlbum/IMG_9999.png", path);
    EXPECT_FALSE(NativeViews::SaveImageToAlbum({9}, path, error));
    EXPECT_EQ("The photo album is full.", error);
}

// Covers a link to an existing folder and one to a missing folder. The second matters because
// creating the album through it could make a new folder outside Documents.
TEST(NativeViews, TheAlbumNeverWritesThroughALinkPlantedAtItsFolder)
{
    NativeViews::Reset();
    const NativeViewsDocumentsPath restore;
    const NativeViewsTempFolder temporary;
    const std::string& folder = temporary.path;
    ASSERT_EQ(0, ::mkdir((folder + "/Documents").c_str(), 0700));
    ASSERT_EQ(0, ::mkdir((folder + "/outside").c_str(), 0700));
    zplatform::GetDeviceProfile().documentsPath = folder + "/Documents";
    for (const char* target : {"../outside", "../missing"})
    {
        ASSERT_EQ(0, ::symlink(target, (folder + "/Documents/PhotoAlbum").c_str()));
        std::string path, error;
        EXPECT_FALSE(NativeViews::SaveImageToAlbum({1, 2, 3}, path, error)) << target;
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix and leaves the reason after it open.
        EXPECT_EQ(0u, error.rfind("The photo album cannot be opened: ", 0)) << error;
        EXPECT_TRUE(path.empty());
        EXPECT_TRUE(std::filesystem::is_empty(folder + "/outside")) << target;
        EXPECT_FALSE(std::filesystem::exists(folder + "/missing")) << target;
        // Removes the link itself and not its target, freeing the name for the next round and for
        // the real album after the loop.
        ASSERT_EQ(0, ::unlink((folder + "/Documents/PhotoAlbum").c_str()));
    }
    // Without the link the album is made as a private folder.
    std::string path, error;
    ASSERT_TRUE(NativeViews::SaveImageToAlbum({1}, path, error)) << error;
    EXPECT_EQ(folder + "/Documents/PhotoAlbum/IMG_0001.png", path);
}

// The same mail is sent before and after the outbox is turned on, so only the switch can explain
// the different results.
TEST(NativeViews, MailIsUnavailableUntilTheOutboxIsOn)
{
    NativeViews::Reset();
    NativeViews::ComposedMail mail;
    mail.recipient = "a@example.org";
    mail.subject = "Hello";
    EXPECT_FALSE(NativeViews::IsMailAvailable());
    EXPECT_FALSE(NativeViews::ComposeMail(mail));
    // A refused mail leaves no trace, so the count of one further down comes from the second
    // attempt alone.
    EXPECT_TRUE(NativeViews::GetComposedMails().empty());
    NativeViews::SetMailOutboxEnabled(true);
    EXPECT_TRUE(NativeViews::IsMailAvailable());
    EXPECT_TRUE(NativeViews::ComposeMail(mail));
    ASSERT_EQ(1u, NativeViews::GetComposedMails().size());
    EXPECT_EQ("Hello", NativeViews::GetComposedMails()[0].subject);
    NativeViews::Reset();
    EXPECT_FALSE(NativeViews::IsMailAvailable());
    EXPECT_TRUE(NativeViews::GetComposedMails().empty());
}

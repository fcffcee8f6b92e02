/*
 * Checks the folder functions against sandbox paths that point into a temporary folder. Each test
 * installs its paths through ScopedSandbox, which puts the previous ones back at the end, so tests
 * do not affect each other. One test covers names and creation, the other paths that cannot be
 * used.
 */
#include "Runtime/File/ApplicationFolders.h"
#include "Runtime/FileSystem/SandboxPaths.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
    std::string S(const core::string& s) { return std::string(s.c_str(), s.size()); }

    bool IsFolder(const std::string& path)
    {
        struct stat status;
        return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    }

    // Installs sandbox folders for the life of the object.
    class ScopedSandbox
    {
    public:
        // The current paths are saved in the initializer, before the body replaces them.
        explicit ScopedSandbox(const SandboxPaths& paths) : m_Saved(GetSandboxPaths()) { SetSandboxPaths(paths); }
        ~ScopedSandbox() { SetSandboxPaths(m_Saved); }

    private:
        SandboxPaths m_Saved;
    };

    TEST(ApplicationFoldersTest, FoldersComeFromTheSandbox)
    {
        TemporaryFolder folder;
        SandboxPaths paths;
        paths.bundle = folder / "App.app";
        paths.documents = folder / "Documents/deep/er";
        paths.caches = folder / "Library/Caches";
        // Declared after the temporary folder, so it is destroyed first and the old paths are back
        // before that folder goes.
        ScopedSandbox sandbox(paths);

        EXPECT_EQ(folder / "App.app/Data", S(GetDataFolder()));
        EXPECT_EQ(folder / "App.app/Data/Raw", S(GetStreamingAssetsFolder()));
        EXPECT_EQ("Shared", S(GetSharedCacheFolderName()));
        EXPECT_FALSE(IsFolder(folder / "App.app")) << "the bundle's folders are only named";

        // The per-user folders are created with their parents when missing.
        EXPECT_FALSE(IsFolder(paths.documents));
        EXPECT_EQ(paths.documents, S(GetPersistentDataFolder()));
        EXPECT_TRUE(IsFolder(paths.documents));
        EXPECT_EQ(paths.caches, S(GetTemporaryCacheFolder()));
        EXPECT_TRUE(IsFolder(paths.caches));
        // A second call finds the folder already there and must give the same answer.
        EXPECT_EQ(paths.caches, S(GetTemporaryCacheFolder()));
    }

    TEST(ApplicationFoldersTest, MissingOrUnusableFoldersGiveEmptyAnswers)
    {
        TemporaryFolder folder;
        const std::string file = folder.WriteFile("file", "x");
        SandboxPaths paths;
        paths.documents = "";
        // The parent is a regular file, so no folder can be created below it.
        paths.caches = file + "/below-a-file";
        ScopedSandbox sandbox(paths);
        EXPECT_EQ("", S(GetPersistentDataFolder()));
        LogCapture log;
        EXPECT_EQ("", S(GetTemporaryCacheFolder()));

        SandboxPaths withNul;
        withNul.documents = folder / "Docs";
        // Appended as a counted string, because a plain literal would end at the NUL.
        withNul.documents += std::string(1, '\0');
        withNul.documents += "/elsewhere";
        SetSandboxPaths(withNul);
        EXPECT_EQ("", S(GetPersistentDataFolder()));
        // Code that passed this path on as a C string would have stopped at the NUL and created
        // "Docs".
        EXPECT_FALSE(IsFolder(folder / "Docs"));
    }
}

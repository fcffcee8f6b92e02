// The player's sandbox folders: the stable per-user default, safe creation (mode 0700, no link
// followed anywhere below the user's base folder) and the temporary one. Own process: it sets
// XDG_DATA_HOME and HOME.

#include "Classes/ShellSandbox.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // The mode is read with lstat, so a link reports its own mode and not its target's. A failed
    // lookup gives -1, which equals no real mode, so a missing folder fails a comparison with
    // 0700. The mask 07777 keeps the set-id and sticky bits, so 0700 also demands that those are
    // clear.
    int Mode(const std::string& path)
    {
        struct stat status;
        return ::lstat(path.c_str(), &status) == 0 ? (int)(status.st_mode & 07777) : -1;
    }
}

TEST(ShellSandbox, TheDefaultFolderFollowsTheEnvironmentAndTheApplicationName)
{
    struct Case
    {
        const char* identifier;
        const char* bundle;
        const char* name;
    };
    // An identifier wins when it can serve as a single folder name; otherwise the last part of the
    // bundle path is used, with or without a trailing slash. Characters such as a space or '$'
    // become '_', so "a b$c" gives "a_b_c". "../../etc" is passed over for "/x/My App", giving
    // "My_App", and when neither source yields a name, as with ".." and "/", the result is
    // "application".
    const Case cases[] = {
        {"org.example.lessons", "/x/Bundle", "org.example.lessons"},
        {"", "/x/SampleBundle", "SampleBundle"},
        {"", "/x/SampleBundle/", "SampleBundle"},
        {"../../etc", "/x/My App", "My_App"},
        {"..", "/", "application"},
        {"a b$c", "/x/B", "a_b_c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.name, SandboxNameForApplication(c.identifier, c.bundle)) << c.identifier << " " << c.bundle;

    std::string folder, problem;
    setenv("XDG_DATA_HOME", "/data/home", 1);
    setenv("HOME", "/home/u", 1);
    ASSERT_TRUE(DefaultSandboxFolder("app", folder, problem));
    EXPECT_EQ("/data/home/zolva-player/app", folder);
    // HOME is still "/home/u" here, so the expected path can only come from the fallback below it.
    setenv("XDG_DATA_HOME", "relative/data", 1);
    ASSERT_TRUE(DefaultSandboxFolder("app", folder, problem));
    EXPECT_EQ("/home/u/.local/share/zolva-player/app", folder) << "a relative XDG_DATA_HOME is ignored";
    // With neither variable set there is no base folder to build on, so the call must fail, and
    // its message must point to the option that names a folder. Both stay unset in this process
    // afterwards; the next test sets the HOME it needs.
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    EXPECT_FALSE(DefaultSandboxFolder("app", folder, problem));
    EXPECT_NE(std::string::npos, problem.find("--sandbox"));
}

TEST(ShellSandbox, FoldersAreMadePrivateKeptAndNeverFollowAPlantedLink)
{
    TemporaryFolder base;
    base.MakeFolder("home");
    // This folder is the target of the planted links below. It has to stay empty until the link
    // loop is over, because the loop takes an empty folder as proof that nothing was made through
    // a link.
    base.MakeFolder("outside");
    setenv("HOME", (base / "home").c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    std::string folder, problem;
    ASSERT_TRUE(DefaultSandboxFolder("app", folder, problem));

    // Made from the home folder down, every level private.
    ASSERT_TRUE(PrepareSandboxFolder(folder, true, problem)) << problem;
    for (const char* part : {"/.local", "/.local/share", "/.local/share/zolva-player", "/.local/share/zolva-player/app",
                             "/.local/share/zolva-player/app/Documents", "/.local/share/zolva-player/app/Library",
                             "/.local/share/zolva-player/app/Caches"})
        EXPECT_EQ(0700, Mode(base / "home" + part)) << part;
    // A second start finds what the first one left.
    std::ofstream(folder + "/Library/saved") << "1";
    ::chmod((folder + "/Documents").c_str(), 0755);
    ASSERT_TRUE(PrepareSandboxFolder(folder, true, problem)) << problem;
    EXPECT_TRUE(std::filesystem::exists(folder + "/Library/saved"));
    EXPECT_EQ(0700, Mode(folder + "/Documents")) << "an own folder with wider permissions is narrowed";

    // A link planted at any level is refused, and nothing is made where it points.
    for (const char* planted : {"/.local/share/zolva-player", "/.local/share/zolva-player/app", "/.local/share/zolva-player/app/Caches"})
    {
        // The '/' binds tighter than the '+', so this is the home path with the planted part
        // appended, which brings its own leading slash.
        const std::string at = base / "home" + planted;
        // Each round starts from a bare home folder. remove_all deletes a link itself and does not
        // enter its target, so the link of the round before goes and "outside" is untouched.
        std::filesystem::remove_all(base / "home/.local");
        // Only the parents are made, so the link itself takes the place of the level under test.
        std::filesystem::create_directories(std::filesystem::path(at).parent_path());
        std::filesystem::create_directory_symlink(base / "outside", at);
        EXPECT_FALSE(PrepareSandboxFolder(folder, true, problem)) << planted;
        EXPECT_NE(std::string::npos, problem.find("symbolic link")) << problem;
        EXPECT_TRUE(std::filesystem::is_empty(base / "outside")) << planted;
    }
    // A file where a folder belongs is refused too.
    std::filesystem::remove_all(base / "home/.local");
    // The parents are real folders, so the plain file at the last level is the only thing in the
    // way.
    std::filesystem::create_directories(base / "home/.local/share/zolva-player");
    std::ofstream(base / "home/.local/share/zolva-player/app") << "x";
    EXPECT_FALSE(PrepareSandboxFolder(folder, true, problem));

    // An explicit folder outside the home folder: its missing parents are made as well.
    const std::string chosen = base / "outside/deep/sandbox";
    ASSERT_TRUE(PrepareSandboxFolder(chosen, true, problem)) << problem;
    EXPECT_EQ(0700, Mode(chosen + "/Library"));
    // A relative path would depend on the working directory, and it is refused even as an explicit
    // choice.
    EXPECT_FALSE(PrepareSandboxFolder("relative/sandbox", true, problem));
}

TEST(ShellSandbox, ATemporarySandboxIsFreshAndPrivate)
{
    std::string first, second, problem;
    ASSERT_TRUE(MakeTemporarySandbox(first, problem)) << problem;
    ASSERT_TRUE(MakeTemporarySandbox(second, problem)) << problem;
    EXPECT_NE(first, second);
    // Making the second sandbox also clears leftovers, so finding the first one still there with
    // mode 0700 shows that it was left alone.
    for (const std::string& folder : {first, second})
    {
        EXPECT_NE(std::string::npos, folder.find("zolva-player-"));
        EXPECT_EQ(0700, Mode(folder));
        for (const char* part : {"/Documents", "/Library", "/Caches"})
            EXPECT_EQ(0700, Mode(folder + part)) << part;
        std::filesystem::remove_all(folder);
    }
}

// Temporary sandboxes that killed runs left are removed by the next run: ours, private and with
// their run lock free (or without a lock for over a minute). A live run's sandbox, a fresh
// unlocked one, a link, and a folder that is not private stay.
TEST(ShellSandbox, TheNextTemporarySandboxRemovesTheOnesKilledRunsLeft)
{
    // A TMPDIR of its own limits the clearing to the folders laid out here.
    TemporaryFolder temporary;
    const char* saved = std::getenv("TMPDIR");
    // The value is copied because setenv may invalidate the pointer getenv returned. After that
    // the pointer serves only to tell an unset variable from an empty one.
    const std::string savedValue = saved != nullptr ? saved : "";
    ::setenv("TMPDIR", temporary.Path().c_str(), 1);

    std::string live, problem;
    ASSERT_TRUE(MakeTemporarySandbox(live, problem)) << problem;
    // Builds one candidate for removal. The lock file is created but nobody holds a lock on it, as
    // after a killed run. The ageing has to come last, since adding a file to the folder would
    // renew its modification time.
    auto leftover = [&](const std::string& name, int mode, bool withLock, bool old) {
        const std::string folder = temporary.MakeFolder(name);
        ::chmod(folder.c_str(), mode);
        if (withLock)
            std::ofstream(folder + "/.zolva-player-run") << "";
        if (old)
        {
            // An hour back is well past the one-minute limit for folders without a lock.
            const timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
            ::utimensat(AT_FDCWD, folder.c_str(), times, AT_SYMLINK_NOFOLLOW);
        }
        return folder;
    };
    // The folders differ in what decides their fate: this one is new, so its free lock alone must
    // condemn it, while the next has only its age against it.
    const std::string killed = leftover("zolva-player-killed", 0700, true, false);
    const std::string oldUnlocked = leftover("zolva-player-oldone", 0700, false, true);
    const std::string freshUnlocked = leftover("zolva-player-fresh1", 0700, false, false);
    // Lock and age would both allow removal, so the mode 0755 alone has to save this one.
    const std::string shared = leftover("zolva-player-shared", 0755, true, true);
    // The link's target lies outside the cleared folder, so its survival shows that the link was
    // not followed.
    TemporaryFolder elsewhere;
    const std::string target = elsewhere.MakeFolder("kept");
    const std::string link = temporary / "zolva-player-link12";
    ASSERT_EQ(0, ::symlink(target.c_str(), link.c_str()));
    // Private, old and with a free lock, it differs from a leftover only in its name, which lacks
    // the "zolva-player-" prefix.
    const std::string other = leftover("another-folder", 0700, true, true);

    std::string next;
    // This call does the clearing that the checks below look at.
    ASSERT_TRUE(MakeTemporarySandbox(next, problem)) << problem;
    EXPECT_FALSE(std::filesystem::exists(killed));
    EXPECT_FALSE(std::filesystem::exists(oldUnlocked));
    EXPECT_TRUE(std::filesystem::exists(live + "/Library")) << "a running player's sandbox stays";
    EXPECT_TRUE(std::filesystem::exists(freshUnlocked)) << "it may be starting";
    EXPECT_TRUE(std::filesystem::exists(shared)) << "not private: not one of ours";
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_TRUE(std::filesystem::exists(next + "/Documents"));

    std::filesystem::remove_all(live);
    std::filesystem::remove_all(next);
    if (saved != nullptr)
        ::setenv("TMPDIR", savedValue.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

// Players starting at once each clear the others' leftovers while making their own sandbox: a
// sandbox being made (its lock not yet taken) must never look like a killed run's.
TEST(ShellSandbox, SandboxesMadeAtOnceByManyRunsAreNeverTakenForLeftovers)
{
    // The threads share one TMPDIR, so each call meets the sandboxes the others are making. It is
    // set before they start and restored after they are joined, because changing the environment
    // while other threads read it is a data race.
    TemporaryFolder temporary;
    const char* saved = std::getenv("TMPDIR");
    const std::string savedValue = saved != nullptr ? saved : "";
    ::setenv("TMPDIR", temporary.Path().c_str(), 1);

    // Up to 8 * 60 = 480 sandboxes are made, and none is deleted by the test while the threads
    // run.
    constexpr int kThreads = 8, kEach = 60;
    // Each thread writes only to its own slot, and the outer vectors are sized beforehand and
    // never grow, so no mutex is needed.
    std::vector<std::vector<std::string>> made(kThreads);
    std::vector<std::string> problems(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // A thread stops at its first recorded problem, which the main thread reports after
            // the join.
            for (int i = 0; i < kEach && problems[(size_t)t].empty(); ++i)
            {
                std::string folder, problem;
                if (!MakeTemporarySandbox(folder, problem))
                    problems[(size_t)t] = problem;
                else
                    made[(size_t)t].push_back(folder);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
    {
        EXPECT_EQ("", problems[(size_t)t]);
        // Checking after the join catches a sandbox removed at any moment of the run, even long
        // after its own call had succeeded.
        for (const std::string& folder : made[(size_t)t])
            EXPECT_TRUE(std::filesystem::exists(folder + "/Documents")) << folder << " was removed while its run lived";
    }
    if (saved != nullptr)
        ::setenv("TMPDIR", savedValue.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

/*
 * Checks the run-time opener on real system libraries, the once-only opening of RuntimeLibrarySet
 * with a fake opener, and the FFmpeg, SDL and libsndfile tables. The fake opener counts its starts
 * and ends in shared atomics, and each test resets the ones it checks before every round. The
 * table tests expand the same macro lists that declare the slots, so a newly listed function is
 * checked without editing them.
 */
#include "Platform/RuntimeLibraries/FFmpegLibrary.h"
#include "Platform/RuntimeLibraries/RuntimeLibrary.h"
#include "Platform/RuntimeLibraries/SDLLibrary.h"
#include "Platform/RuntimeLibraries/SndfileLibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // One row of the open test: the libraries and symbols to ask for, and the outcome expected.
    // The library list is written without its null terminator, which the test body adds.
    struct OpenCase
    {
        const char* what;
        std::vector<const char*> libraries;
        std::vector<const char*> symbols;
        bool opens;
        const char* errorNames; // a name the error must give, when it fails
    };

    class RuntimeLibraryOpen : public ::testing::TestWithParam<OpenCase> {};

    TEST_P(RuntimeLibraryOpen, FillsEverySlotOrNoneAndSaysWhatIsMissing)
    {
        const OpenCase& c = GetParam();
        std::vector<const char*> libraries = c.libraries;
        libraries.push_back(nullptr);
        // The slots start at a non-null dummy so the failure cases prove that the opener clears
        // them; slots already null would pass without it doing anything.
        std::vector<void*> slots(c.symbols.size(), reinterpret_cast<void*>(0x1));
        std::vector<zolva::RuntimeSymbol> symbols;
        for (size_t i = 0; i < c.symbols.size(); ++i)
            symbols.push_back({c.symbols[i], &slots[i]});
        std::string error;
        ASSERT_EQ(zolva::OpenRuntimeLibraries(libraries.data(), symbols.data(), symbols.size(), error), c.opens) << error;
        if (c.opens)
        {
            EXPECT_TRUE(error.empty());
            for (void* slot : slots)
                EXPECT_NE(slot, nullptr);
        }
        else
        {
            EXPECT_NE(error.find(c.errorNames), std::string::npos) << error;
            for (void* slot : slots)
                EXPECT_EQ(slot, nullptr);
        }
    }

    // In the second case libm lacks inflate, so the search goes on to libz. In the last case cos
    // is found, but its slot must still end up null because zolva_no_such_symbol is not.
    INSTANTIATE_TEST_SUITE_P(
        Cases, RuntimeLibraryOpen,
        ::testing::Values(
            OpenCase{"present", {"libm.so.6"}, {"cos", "sin"}, true, ""},
            OpenCase{"second library has it", {"libm.so.6", "libz.so.1"}, {"cos", "inflate"}, true, ""},
            OpenCase{"missing library", {"libm.so.6", "libzolva-no-such-library.so.1"}, {"cos"}, false, "libzolva-no-such-library.so.1"},
            OpenCase{"missing symbol", {"libm.so.6"}, {"cos", "zolva_no_such_symbol"}, false, "zolva_no_such_symbol"}),
        [](const ::testing::TestParamInfo<OpenCase>& info) {
            // gtest accepts only letters, digits and underscores in a parameter name, so "missing
            // library" becomes missing_library.
            std::string name = info.param.what;
            for (char& ch : name)
                if (ch == ' ')
                    ch = '_';
            return name;
        });

    std::atomic<int> s_Opens{0};
    std::atomic<int> s_OpensEnded{0};
    std::atomic<bool> s_Usable{true};
    // RuntimeLibrarySet takes a plain function pointer, which cannot capture, so the counters and
    // the wanted outcome live at namespace scope. The sleep holds the set in its opening state for
    // a while, giving other threads time to arrive.
    bool CountingOpen(std::string& error)
    {
        ++s_Opens;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!s_Usable)
            error = "refused";
        ++s_OpensEnded;
        return s_Usable;
    }

    // Nobody loads it: the preload's thread still ends before the set (and the process's memory)
    // goes, whether by FinishPreload or by the set's destruction.
    TEST(RuntimeLibrarySet, APreloadIsJoinedBeforeItsSetGoes)
    {
        for (const bool finish : {true, false})
        {
            s_Opens = 0;
            s_OpensEnded = 0;
            s_Usable = true;
            {
                // The inner block ends the set's life before the last check, so with finish false
                // it is the destructor that must have joined the thread.
                zolva::RuntimeLibrarySet set(&CountingOpen);
                set.Preload();
                if (finish)
                {
                    set.FinishPreload();
                    EXPECT_EQ(s_OpensEnded.load(), 1) << "FinishPreload returns once the opening ended";
                    // A second call has no thread left to join and must simply return.
                    set.FinishPreload();
                }
            }
            EXPECT_EQ(s_OpensEnded.load(), 1) << "finish " << finish;
        }
    }

    TEST(RuntimeLibrarySet, OpensOnceWhetherPreloadedOrLoadedFromManyThreads)
    {
        for (const bool preload : {false, true})
            for (const bool usable : {true, false})
            {
                s_Opens = 0;
                s_Usable = usable;
                zolva::RuntimeLibrarySet set(&CountingOpen);
                if (preload)
                {
                    set.Preload();
                    // The second call finds the set no longer idle and must not start another
                    // thread.
                    set.Preload();
                }
                std::vector<std::thread> users;
                std::atomic<int> agreed{0};
                for (int i = 0; i < 4; ++i)
                    users.emplace_back([&] {
                        std::string error;
                        // Each caller must get the same verdict and text, whether it opened the
                        // set or waited: with 4 threads, agreed must reach 4 while s_Opens stays
                        // at 1.
                        if (set.Load(&error) == usable && error == (usable ? "" : "refused"))
                            ++agreed;
                    });
                for (std::thread& t : users)
                    t.join();
                EXPECT_EQ(s_Opens.load(), 1) << "preload " << preload << " usable " << usable;
                EXPECT_EQ(agreed.load(), 4) << "preload " << preload << " usable " << usable;
                set.Preload();
                EXPECT_EQ(s_Opens.load(), 1) << "a finished set is not opened again";
            }
    }

    // Every entry point resolves, to the function this program links directly.
    TEST(FFmpegLibrary, EveryEntryIsTheLinkedFunction)
    {
        std::string error;
        // dlopen of a soname already loaded returns that same library, so the resolved addresses
        // can equal the ones linked into the test.
        ASSERT_TRUE(zolva::LoadFFmpeg(&error)) << error;
#define ZOLVA_CHECK_FFMPEG(name) EXPECT_EQ(reinterpret_cast<void*>(zolva::FFmpeg().name), reinterpret_cast<void*>(&::name)) << #name;
        ZOLVA_FFMPEG_ENTRIES(ZOLVA_CHECK_FFMPEG)
#undef ZOLVA_CHECK_FFMPEG
        EXPECT_EQ(zolva::FFmpeg().avcodec_find_decoder(AV_CODEC_ID_VORBIS), avcodec_find_decoder(AV_CODEC_ID_VORBIS));
    }

    TEST(SDLLibrary, EveryEntryResolvesAndCalls)
    {
        std::string error;
        ASSERT_TRUE(zolva::LoadSDL(&error)) << error;
#define ZOLVA_CHECK_SDL(name) EXPECT_NE(reinterpret_cast<void*>(zolva::SDL().name), nullptr) << #name;
        ZOLVA_SDL_ENTRIES(ZOLVA_CHECK_SDL)
#undef ZOLVA_CHECK_SDL
        EXPECT_TRUE(zolva::SDL().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"));
        EXPECT_NE(zolva::SDL().SDL_GetError(), nullptr);
    }

    // Tests link libsndfile for their fixtures: every entry point is the function linked here.
    TEST(SndfileLibrary, EveryEntryIsTheLinkedFunction)
    {
        std::string error;
        ASSERT_TRUE(zolva::LoadSndfile(&error)) << error;
#define ZOLVA_CHECK_SNDFILE(name) EXPECT_EQ(reinterpret_cast<void*>(zolva::Sndfile().name), reinterpret_cast<void*>(&::name)) << #name;
        ZOLVA_SNDFILE_ENTRIES(ZOLVA_CHECK_SNDFILE)
#undef ZOLVA_CHECK_SNDFILE
        EXPECT_STREQ(zolva::Sndfile().sf_strerror(nullptr), sf_strerror(nullptr));
    }
}

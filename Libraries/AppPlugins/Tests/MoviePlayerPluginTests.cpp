/*
 * Drives the movie player through LaunchMoviePlayer and observes it from outside: label texts and
 * frames, the engine's pause state, the presented controller, the log and the composed picture.
 * The fixture builds a temporary bundle with a movie and its subtitles, puts up a window and
 * switches the main run loop to virtual time; a test then launches a movie and moves to chosen
 * moments with RunTo, counted from the launch. The controller is one shared object, so TearDown
 * closes a movie still playing before it takes down the window, the loop and the services.
 */
#include "Libraries/AppPlugins/OstrelAVPlayerController.h"
#include "Platform/AVFoundation/Tests/EncodedMovieFixture.h"
#include "Platform/AVFoundation/Tests/MovieFixtures.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "PlatformDependent/iPhonePlayer/EntryPoints.h"
#include "PlatformDependent/iPhonePlayer/PlayerServices.h"
#include "Runtime/FileSystem/SandboxPaths.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace
{
    // The cues cover one case each: a start of 0, which the parser stores as 0.1; a long cue; one
    // lying inside it; one with a position; and one with tags to strip, ending the file without a
    // blank line. The gaps between them let a test see the labels empty.
    const char* const kMoviePluginSrt =
        "1\r\n00:00:00,000 --> 00:00:01,000\r\nZero\r\n\r\n"
        "2\r\n00:00:02,000 --> 00:00:05,000\r\nLong\r\n\r\n"
        "3\r\n00:00:03,000 --> 00:00:04,000\r\nInside\r\n\r\n"
        "4\r\n00:00:06,000 --> 00:00:07,000\r\n{\\pos(0.1,0.8,0.5,0.1)}Hello\r\n\r\n"
        "5\r\n00:00:08,000 --> 00:00:09,000\r\n<i>Word</i>\r\n";

    // Filled by the message callback installed in SetUp, as "name true" or "name false" in order
    // of arrival. It is global because the callback captures nothing.
    std::vector<std::string> gMoviePauseMessages;

    class MoviePluginTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Static because its address is handed over below and has to stay valid after SetUp
            // returns. The copy of the services is taken once, at the first test; the two
            // callbacks are set again each time.
            static PlayerServices services = GetPlayerServices();
            services.buildSettingsLoaded = [] { return true; };
            services.sendMessageToAllGameObjects = [](const char* message, bool value) {
                gMoviePauseMessages.push_back(std::string(message) + (value ? " true" : " false"));
            };
            SetPlayerServices(&services);
            // The loop and the notification centre are shared by the whole process, so timers and
            // observers of an earlier test are dropped before anything new is registered.
            uikit::RunLoop::Main().Reset();
            uikit::RunLoop::Main().SetVirtualTime(true);
            uikit::NotificationCenter::Default().Reset();
            bundle = fs::path(::testing::TempDir()) / "movie_plugin_bundle";
            // The folder has a fixed name, so files of an interrupted run may still be in it.
            fs::remove_all(bundle);
            fs::create_directories(bundle / "Data/Raw/Subtitles/en");
            moviefixtures::WriteBytes((bundle / "Data/Raw/intro.mp4").string(), moviefixtures::Mp4(0, 1000, 10000));
            WriteText(bundle / "Data/Raw/Subtitles/en/intro.srt", kMoviePluginSrt);
            SandboxPaths paths;
            paths.bundle = bundle.string();
            SetSandboxPaths(paths);
            window = std::make_unique<uikit::Window>(uikit::Screen::Main().GetBounds());
            // Tests look for the player as the controller presented by `root`.
            window->SetRootViewController(&root);
            window->MakeKeyAndVisible();
            // Each test starts with the engine running. The list is cleared afterwards, so a
            // message caused by this call does not count towards the test.
            ZolvaPause(0);
            gMoviePauseMessages.clear();
        }
        void TearDown() override
        {
            OstrelAVPlayerController& c = OstrelAVPlayerController::sharedManager();
            // A test may end with its movie still up, or leave early on a failed assertion; the
            // next test would then find the shared controller playing.
            if (c.IsPlaying())
                c.moviePlayerDidFinish();
            // Gives work queued by the dismissal a turn while the window and its controllers still
            // exist.
            uikit::RunLoop::Main().RunOneTurn(false);
            window.reset();
            uikit::RunLoop::Main().Reset();
            uikit::NotificationCenter::Default().Reset();
            SetSandboxPaths(SandboxPaths());
            fs::remove_all(bundle);
            // The services are taken away after this call, since a resume may still send its
            // message through them.
            ZolvaPause(0);
            SetPlayerServices(nullptr);
        }
        static void WriteText(const fs::path& p, const std::string& text)
        {
            // Binary mode keeps the CR LF endings of the subtitle text as written.
            std::ofstream f(p, std::ios::binary);
            f << text;
        }
        // Runs the main loop in virtual time to `seconds` after the launch.
        void RunTo(double seconds)
        {
            // The timer takes a delay, so the target is converted from the movie's time: launched
            // at 0.3 with the loop at 0.7, RunTo(0.65) waits 0.25 s. The target should lie ahead
            // of the loop's clock. The limit on turns turns a loop that gets nowhere into a
            // failure instead of a hang.
            uikit::RunLoop& loop = uikit::RunLoop::Main();
            bool reached = false;
            loop.AddTimer(launchTime + seconds - loop.Now(), 0, [&] { reached = true; });
            for (int i = 0; i < 10000 && !reached; ++i)
                loop.RunOneTurn(true);
            ASSERT_TRUE(reached);
        }
        void Launch(const char* movie, const char* subtitles, int atBottom = 0)
        {
            // Taken before the launch, so that RunTo counts from the moment the movie starts.
            launchTime = uikit::RunLoop::Main().Now();
            LaunchMoviePlayer(movie, subtitles, atBottom);
        }
        static std::vector<std::string> Shown() { return OstrelAVPlayerController::sharedManager().VisibleSubtitleTexts(); }

        fs::path bundle;
        uikit::ViewController root;
        std::unique_ptr<uikit::Window> window;
        double launchTime = 0;
    };

    using Texts = std::vector<std::string>;
}

// Plays the movie from launch to its natural end, checking the labels between the boundaries, then
// that the end alone closes the player, resumes the engine and releases the subtitle objects.
TEST_F(MoviePluginTest, LabelsFollowTheVirtualClockAndTheEnginePausesAroundTheMovie)
{
    LogCapture log;
    OstrelAVPlayerController& c = OstrelAVPlayerController::sharedManager();
    Launch("intro.mp4", "en");
    ASSERT_TRUE(c.IsPlaying());
    EXPECT_TRUE(ZolvaIsPaused());
    EXPECT_EQ(c.GetPlayerController(), root.GetPresentedViewController());
    EXPECT_TRUE(c.HasTimeObserver());
    EXPECT_EQ(5u, c.SubtitleCueCount());
    EXPECT_FALSE(c.GetSubtitleLabel()->IsHidden());

    // The moments lie between boundaries, so rounding of the clock cannot tip them. At 0.05
    // nothing shows because the first cue's start of 0 became 0.1. At 3.5 two cues are active, but
    // they share the main label, which shows the inner one.
    struct Step { double at; Texts shown; } steps[] = {
        {0.05, {}}, {0.5, {"Zero"}}, {1.5, {}}, {2.5, {"Long"}}, {3.5, {"Inside"}},
        {4.5, {"Long"}},   // the inner cue ended; the outer one is still on
        {5.5, {}}, {6.5, {"Hello"}}, {7.5, {}}, {8.5, {"Word"}}, {9.5, {}},
    };
    for (const Step& s : steps)
    {
        RunTo(s.at);
        EXPECT_EQ(s.shown, Shown()) << "at " << s.at;
        EXPECT_TRUE(ZolvaIsPaused());
        if (s.at == 6.5)
        {
            // Placed at 10% / 80% of the picture's rectangle, at least half as wide as it.
            SubtitleLabel* label = c.GetPositionedLabel("4");
            ASSERT_NE(nullptr, label);
            const uikit::Rect video = c.GetPlayerController()->VideoBounds();
            // The fractions are read as 32-bit floats.
            EXPECT_NEAR(video.origin.x + 0.1 * video.size.width, label->GetFrame().origin.x, 1e-4);
            EXPECT_NEAR(video.origin.y + 0.8 * video.size.height, label->GetFrame().origin.y, 1e-4);
            EXPECT_NEAR(0.5 * video.size.width, label->GetFrame().size.width, 1e-4);
            EXPECT_EQ(c.GetPlayerController()->GetContentOverlayView(), label->GetSuperview());
        }
        // "Word" has no position, so it appears in the main label, whose background is half
        // transparent while it shows text.
        if (s.at == 8.5)
        {
            EXPECT_DOUBLE_EQ(0.5, c.GetSubtitleLabel()->GetBackgroundAlpha());
            EXPECT_DOUBLE_EQ(15, c.GetSubtitleLabel()->GetFrame().origin.y);   // top margin on a phone
        }
    }
    // The movie was still playing at 9.5 s and has run out by now; nobody called
    // moviePlayerDidFinish.
    RunTo(10.5);
    EXPECT_FALSE(c.IsPlaying());
    EXPECT_FALSE(ZolvaIsPaused());
    EXPECT_EQ(nullptr, root.GetPresentedViewController());
    EXPECT_FALSE(c.HasTimeObserver());
    EXPECT_FALSE(c.HasSubtitleObjects());
    EXPECT_EQ(1u, log.Count(LogExpectation().Message("Dismissing movie player")));
    // Each cue's coming up is logged once, at its start on the movie's clock.
    for (const char* line : {"Subtitle 2 shown at 2.000 s: Long", "Subtitle 3 shown at 3.000 s: Inside", "Subtitle 4 shown at 6.000 s: Hello",
                             "Subtitle 5 shown at 8.000 s: Word"})
        EXPECT_EQ(1u, log.Count(LogExpectation().Message(line))) << line;
    // Five lines for five cues: "Long" returning at 4.5 s, after the inner cue, is not logged a
    // second time. The first cue is covered by this total and not by the list above.
    EXPECT_EQ(5u, log.Count(LogExpectation().MessageContains("Subtitle ").MessageContains(" shown at ")));
    log.Forbid(kLogTypeError);
}

// No loop turn runs between a seek and the check after it, so the labels have to be refreshed
// within Seek itself and not at the next boundary.
TEST_F(MoviePluginTest, ASeekRefreshesTheLabelsAtOnce)
{
    OstrelAVPlayerController& c = OstrelAVPlayerController::sharedManager();
    Launch("intro.mp4", "en", 1);
    RunTo(8.5);
    EXPECT_EQ(Texts{"Word"}, Shown());
    const uikit::Rect view = c.GetPlayerController()->GetView()->GetFrame();
    const uikit::Rect label = c.GetSubtitleLabel()->GetFrame();
    // The label's lower edge stays 15 above the view's lower edge, whatever height its text needs.
    EXPECT_DOUBLE_EQ(view.size.height - label.size.height - 15, label.origin.y);   // at the bottom
    c.GetPlayer()->Seek(3.5);
    EXPECT_EQ(Texts{"Inside"}, Shown());   // "Long" is active too; the cue added last has the label
    c.GetPlayer()->Seek(6.5);
    EXPECT_EQ(Texts{"Hello"}, Shown());
    c.GetPlayer()->Seek(1.5);
    EXPECT_EQ(Texts{}, Shown());
    // The seek away from cue 4 removes its positioned label as well as its text.
    EXPECT_EQ(nullptr, c.GetPositionedLabel("4"));
}

// The player's clock reaches a boundary within its slack: launched at 0.3 s of the loop's
// clock, the boundary at 0.6 s of the movie fires at 0.9 s, where the movie's time reads
// 0.5999999999999999 in floating point. The cue ending there must go then, not stay up.
TEST_F(MoviePluginTest, ACueEndsAtItsBoundaryWhenTheClockReadsJustBelowIt)
{
    // Times in seconds: `launchAt` on the loop's clock, the cue's times on the movie's.
    struct Case
    {
        double launchAt, cueStart, cueEnd;
    } cases[] = {{0.3, 0.2, 0.6}, {0.0, 0.2, 0.6}, {0.1, 0.5, 1.0}};
    for (const Case& k : cases)
    {
        // Builds a file with a single cue; the first case gives "00:00:00,200 --> 00:00:00,600".
        // Adding 0.5 before the cast rounds to whole milliseconds, where plain truncation could
        // turn a product just below 600 into 599. An end of one second needs the other branch, as
        // it has no fraction to print.
        WriteText(bundle / "Data/Raw/Subtitles/en/intro.srt", "1\n00:00:00," + std::to_string(int(k.cueStart * 1000 + 0.5)) + " --> 00:00:0" +
                                                                  (k.cueEnd >= 1.0 ? "1,000" : "0," + std::to_string(int(k.cueEnd * 1000 + 0.5))) +
                                                                  "\nCue\n");
        uikit::RunLoop& loop = uikit::RunLoop::Main();
        // The loop's clock runs on from case to case, so `launchAt` is the earliest launch time.
        // The first case waits for 0.3 and ends past 0.9; the later ones find their time already
        // reached and launch at once.
        bool reached = loop.Now() >= k.launchAt;
        if (!reached)
            loop.AddTimer(k.launchAt - loop.Now(), 0, [&] { reached = true; });
        for (int i = 0; i < 100 && !reached; ++i)
            loop.RunOneTurn(true);
        Launch("intro.mp4", "en");
        OstrelAVPlayerController& c = OstrelAVPlayerController::sharedManager();
        ASSERT_TRUE(c.IsPlaying());
        // The middle of the cue, 0.4 s in the first case, proves that it did come up; without
        // that, the empty result after its end would say little.
        RunTo((k.cueStart + k.cueEnd) / 2);
        EXPECT_EQ(Texts{"Cue"}, Shown()) << k.launchAt;
        // Shortly after the end, at 0.65 s in the first case, with no later boundary that could
        // clear the label instead.
        RunTo(k.cueEnd + 0.05);
        EXPECT_EQ(Texts{}, Shown()) << k.launchAt << " " << c.GetPlayer()->CurrentTime();
        // One movie plays at a time, so it is closed before the next case launches.
        c.moviePlayerDidFinish();
        loop.RunOneTurn(false);
    }
}

// Closes the player twice in the middle of the movie. The second call has to do nothing: one pause
// and one resume message, and one line in the log.
TEST_F(MoviePluginTest, DismissingByHandResumesTheEngineOnce)
{
    LogCapture log;
    OstrelAVPlayerController& c = OstrelAVPlayerController::sharedManager();
    Launch("intro.mp4", "en");
    RunTo(2.5);
    c.moviePlayerDidFinish();
    c.moviePlayerDidFinish();
    EXPECT_FALSE(ZolvaIsPaused());
    EXPECT_FALSE(c.IsPlaying());
    EXPECT_EQ((Texts{"OnApplicationPause true", "OnApplicationPause false"}), gMoviePauseMessages);
    EXPECT_EQ(1u, log.Count(LogExpectation().Message("Dismissing movie player")));
    // Runs past the time at which the movie would have ended by itself; a timer left behind would
    // dismiss again and add a second log line.
    RunTo(12);   // the old player's timers are gone with it
    EXPECT_EQ(1u, log.Count(LogExpectation().Message("Dismissing movie player")));
    // The controller outlives the movie, so its observations have to be removed explicitly; left
    // in place, they would pile up with each launch.
    EXPECT_EQ(0, uikit::NotificationCenter::Default().ObservationCount(&c));
}

TEST_F(MoviePluginTest, NoSubtitlesFolderCreatesNoSubtitleObjects)
{
    OstrelAVPlayerController& c = OstrelAVPlayerController::sharedManager();
    // Subtitle objects of a movie whose file failed stay until the next launch replaces them: a
    // movie with readable subtitles, played to its end, leaves none behind.
    {
        // Scoped to this block, so the capture ends before the launch under test.
        LogCapture quiet;
        Launch("intro.mp4", "en");
        RunTo(11);
    }
    ASSERT_FALSE(c.IsPlaying());
    ASSERT_FALSE(c.HasSubtitleObjects());
    // An empty folder name means no subtitles: the movie plays and ends as usual, without labels
    // or a time observer.
    Launch("intro.mp4", "");
    EXPECT_TRUE(c.IsPlaying());
    EXPECT_FALSE(c.HasSubtitleObjects());
    EXPECT_FALSE(c.HasTimeObserver());
    RunTo(11);
    EXPECT_FALSE(c.IsPlaying());
    EXPECT_FALSE(ZolvaIsPaused());
}

// A bad subtitle file costs the subtitles, not the movie. The cue ends at 1 s but starts at 5 s,
// which the parser refuses; the error is logged and playback goes on without a time observer.
TEST_F(MoviePluginTest, ADamagedSubtitleFileIsReportedAndTheMoviePlaysWithout)
{
    WriteText(bundle / "Data/Raw/Subtitles/en/intro.srt", "1\r\n00:00:05,000 --> 00:00:01,000\r\nBack\r\n");
    LogCapture log;
    // Registered before the launch because the file is read, and the error logged, during it.
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("Error: The subtitle file").MessageContains("before it starts"));
    OstrelAVPlayerController& c = OstrelAVPlayerController::sharedManager();
    Launch("intro.mp4", "en");
    EXPECT_TRUE(c.IsPlaying());
    EXPECT_FALSE(c.HasTimeObserver());
    // The moment at which the refused cue would have started.
    RunTo(5);
    EXPECT_EQ(Texts{}, Shown());
}

// The fixture's movie has the MP4 header the player's clock needs but no samples: it plays on
// the clock over a black screen, no frame decoded; with no movie up there is no picture.
TEST_F(MoviePluginTest, AMovieWithoutFramesShowsBlack)
{
    OstrelAVPlayerController& c = OstrelAVPlayerController::sharedManager();
    Launch("intro.mp4", "");
    ASSERT_TRUE(c.IsPlaying());
    uikit::PixelBuffer picture;
    ASSERT_TRUE(picture.Allocate(32, 24, 1));
    for (double at : {0.05, 0.5, 2.5})
    {
        RunTo(at);
        // Filled with a grey that is neither black nor opaque, so a pixel the composition leaves
        // untouched is not counted below.
        picture.Fill(7, 7, 7, 7);
        ASSERT_TRUE(c.ComposeMoviePicture(picture)) << at;
        size_t black = 0;
        // Four bytes per pixel; a pixel counts when its colour is 0 and its alpha 255, and all 32
        // x 24 have to.
        for (size_t i = 0; i < picture.rgba.size(); i += 4)
            black += picture.rgba[i] == 0 && picture.rgba[i + 1] == 0 && picture.rgba[i + 2] == 0 && picture.rgba[i + 3] == 255;
        EXPECT_EQ(size_t(32 * 24), black) << at;
    }
    EXPECT_EQ(0, c.DecodedFrameCount());
    c.moviePlayerDidFinish();
    uikit::RunLoop::Main().RunOneTurn(false);
    uikit::PixelBuffer after;
    ASSERT_TRUE(after.Allocate(8, 8, 1));
    EXPECT_FALSE(c.ComposeMoviePicture(after)) << "no movie plays";
}

// A decodable movie (64 x 48 bars, a stereo tone): the picture's rectangle shows each bar as
// the test's own decode has it, the frames advance with the clock, and the pictures' decoder
// keeps none of the sound (it is played from a decode of its own).
TEST_F(MoviePluginTest, ThePictureShowsTheDecodedBarsAndThePicturesDecoderKeepsNoSound)
{
    const std::string path = (bundle / "Data/Raw/intro.mp4").string();
    encodedmovie::Options options;
    options.frames = 25;
    options.fps = 25;
    // Replaces the fixture's movie under the same name, before the launch opens it. 25 frames at
    // 25 per second make one second, so the three moments below fall within it.
    ASSERT_TRUE(encodedmovie::Write(path, options));
    encodedmovie::Decoded decoded;
    ASSERT_TRUE(encodedmovie::Decode(path, decoded));
    ASSERT_FALSE(decoded.frames.empty());
    OstrelAVPlayerController& c = OstrelAVPlayerController::sharedManager();
    Launch("intro.mp4", "");
    ASSERT_TRUE(c.IsPlaying());
    const uikit::Rect view = c.GetPlayerController()->GetView()->GetFrame();
    const uikit::Rect video = c.GetPlayerController()->VideoBounds();
    uikit::PixelBuffer picture;
    // One pixel per point of the view, so coordinates from VideoBounds can be used directly as
    // pixel positions.
    ASSERT_TRUE(picture.Allocate(int(view.size.width), int(view.size.height), 1));
    int decodedBefore = 0;
    for (double at : {0.1, 0.4, 0.7})
    {
        RunTo(at);
        ASSERT_TRUE(c.ComposeMoviePicture(picture)) << at;
        // Each later moment needs frames not decoded before, so the count has to grow between the
        // steps.
        EXPECT_GT(c.DecodedFrameCount(), decodedBefore) << at;
        decodedBefore = c.DecodedFrameCount();
        for (int bar = 0; bar < 8; ++bar)
        {
            // Samples the middle of each bar, away from edges that scaling may blend. The 64
            // columns hold eight bars of 8: bar 3 is sampled at column 3 * 8 + 4 = 28, mapped to
            // the picture's rectangle by its width / 64.
            const int x = int(video.origin.x + (bar * 8 + 4) * video.size.width / 64.0);
            const int y = int(video.origin.y + video.size.height / 2);
            // The same point in the source: row 24 of 48, four bytes per pixel. The first frame
            // serves for all three moments.
            const uint8_t* expected = &decoded.frames[0][(size_t(24) * 64 + size_t(bar * 8 + 4)) * 4];
            const uint8_t* p = picture.Sample(x, y, 0);
            // The decoded frame is BGRA and the picture RGBA, so the red and blue indexes are
            // swapped.
            EXPECT_EQ(expected[2], p[0]) << at << " bar " << bar;
            EXPECT_EQ(expected[1], p[1]) << at << " bar " << bar;
            EXPECT_EQ(expected[0], p[2]) << at << " bar " << bar;
        }
        // Checked at every step, because sound kept by this decoder would grow as the movie
        // advances.
        EXPECT_EQ(0u, c.PictureDecoderAudioSamples()) << at;
    }
}

// The file holds an "ftyp" box and nothing else. The failure does not undo the launch on the spot:
// the engine is paused when the call returns, and one turn of the loop dismisses the player and
// resumes it.
TEST_F(MoviePluginTest, ADamagedMovieEndsAtOnceAndResumesTheEngine)
{
    moviefixtures::WriteBytes((bundle / "Data/Raw/intro.mp4").string(), moviefixtures::Box("ftyp", {'i', 's', 'o', 'm'}));
    LogCapture log;
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("cannot be played: the MP4 file has no \"moov\" box"));
    OstrelAVPlayerController& c = OstrelAVPlayerController::sharedManager();
    Launch("intro.mp4", "en");
    EXPECT_TRUE(ZolvaIsPaused());
    uikit::RunLoop::Main().RunOneTurn(false);
    EXPECT_FALSE(c.IsPlaying());
    EXPECT_FALSE(ZolvaIsPaused());
}

// Each name is refused before anything starts: the expected error is logged, no controller is
// presented and the engine is not paused.
TEST_F(MoviePluginTest, NamesOutsideTheRawFolderAreRefused)
{
    fs::create_directories(bundle / "Data/Secret");
    // A real movie outside "Data/Raw": its refusal has to come from where it lies, since the file
    // itself exists.
    moviefixtures::WriteBytes((bundle / "Data/Secret/x.mp4").string(), moviefixtures::Mp4(0, 1000, 1000));
    // The link's own name is inside "Data/Raw" and its target is not; it is reported like a
    // missing movie.
    fs::create_symlink(bundle / "Data/Secret/x.mp4", bundle / "Data/Raw/link.mp4");
    const std::string absoluteMovie = (bundle / "Data/Raw/intro.mp4").string();   // outlives the table
    // The movie names cover climbing out, absolute paths (even to the bundle's own movie), a
    // missing extension and a missing base name. "en/.." would stay below "Data/Raw", yet it is
    // refused for containing "..". The error texts tell refused names from movies not found.
    struct Case { const char* movie; const char* subtitles; const char* error; } cases[] = {
        {"../Secret/x.mp4", "", "is refused"},
        {"..", "", "is refused"},
        {"/etc/hosts.mp4", "", "is refused"},
        {absoluteMovie.c_str(), "", "is refused"},
        {"intro", "", "is refused"},
        {".mp4", "", "is refused"},
        {"missing.mp4", "", "is not in the bundle's Data/Raw folder"},
        {"link.mp4", "", "is not in the bundle's Data/Raw folder"},
        {"intro.mp4", "../../Secret", "The subtitles folder '../../Secret' is refused"},
        {"intro.mp4", "en/..", "is refused"},
    };
    OstrelAVPlayerController& c = OstrelAVPlayerController::sharedManager();
    for (const Case& k : cases)
    {
        // A fresh capture for each case, so an error of one case cannot satisfy the next.
        LogCapture log;
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains(k.error));
        Launch(k.movie, k.subtitles);
        EXPECT_FALSE(c.IsPlaying()) << k.movie;
        EXPECT_FALSE(ZolvaIsPaused()) << k.movie;
        EXPECT_EQ(nullptr, root.GetPresentedViewController());
    }
    // A null name counts as empty and is refused the same way.
    LogCapture log;
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("is refused"));
    LaunchMoviePlayer(nullptr, nullptr, 0);
    EXPECT_FALSE(c.IsPlaying());
}

// Posts the status bar notification and expects all labels, the main one and the positioned one,
// to be placed anew within the post. The movie stands at 6.5 s, while the positioned cue is up.
TEST_F(MoviePluginTest, ARotationRelaysTheLabels)
{
    OstrelAVPlayerController& c = OstrelAVPlayerController::sharedManager();
    Launch("intro.mp4", "en", 1);
    RunTo(6.5);
    SubtitleLabel* positioned = c.GetPositionedLabel("4");
    ASSERT_NE(nullptr, positioned);
    positioned->SetFrame(uikit::MakeRect(0, 0, 1, 1));   // moved away; the rotation puts it back
    LogCapture log;
    log.Expect(kLogTypeLog, "ORIENTATION CHANGE!?");
    // The screen itself is not turned here, so the size reported is still the portrait one.
    log.Expect(LogExpectation().MessageContains("target size = 375.000000,667.000000"));
    log.Expect(LogExpectation().MessageContains("avpController view frame = "));
    log.Expect(LogExpectation().MessageContains("avpController movie frame = "));
    uikit::NotificationCenter::Default().Post("UIApplicationDidChangeStatusBarOrientationNotification", nullptr);
    const uikit::Rect view = c.GetPlayerController()->GetView()->GetFrame();
    const uikit::Rect main = c.GetSubtitleLabel()->GetFrame();
    // A margin of 15 on each side: 375 - 30 = 345 wide when the view fills the screen.
    EXPECT_DOUBLE_EQ(view.size.width - 30, main.size.width);
    EXPECT_DOUBLE_EQ(15, main.origin.x);
    EXPECT_DOUBLE_EQ(view.size.height - main.size.height - 15, main.origin.y);
    const uikit::Rect video = c.GetPlayerController()->VideoBounds();
    EXPECT_NEAR(video.origin.x + 0.1 * video.size.width, positioned->GetFrame().origin.x, 1e-4);
}

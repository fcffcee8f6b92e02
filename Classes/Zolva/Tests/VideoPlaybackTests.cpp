/*
 * Checks movie playback from a single player up to the two full-screen paths, and how a movie
 * pauses the engine and lets it go on. A shared fixture writes a small movie, shows a window with
 * a root view controller and puts the main run loop on virtual time. Playback steps are queued on
 * that loop, so a test starts a movie, runs single turns and checks what each one brought. Results
 * come back through a recording delegate, a notification log, expected log lines and the engine's
 * pause state. Run loop, notification centre and pause state are global, so the fixture resets
 * them around its tests.
 */
#include "Classes/ZolvaAppController.h"
#include "Classes/Zolva/FullScreenVideoPlayer.h"
#include "Classes/Zolva/VideoPlayer.h"
#include "Platform/AVFoundation/Tests/EncodedMovieFixture.h"
#include "Platform/AVFoundation/Tests/MovieFixtures.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "PlatformDependent/iPhonePlayer/EntryPoints.h"
#include "PlatformDependent/iPhonePlayer/PlayerServices.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
    // Turns each callback into one string, so a single vector comparison checks which callbacks
    // came, how often and in what order.
    struct RecordingVideoDelegate : VideoPlayerDelegate
    {
        std::vector<std::string> calls;
        void onPlayerReady() override { calls.push_back("ready"); }
        void onPlayerDidFinishPlayingVideo() override { calls.push_back("finished"); }
        // A null message is recorded as plain "error", a message as "error: " plus its text, so a
        // test can tell the two apart.
        void onPlayerError(const std::string* e) override { calls.push_back(e != nullptr ? "error: " + *e : "error"); }
    };

    // A root view controller whose answers differ from the defaults.
    struct MaskedRootController : uikit::ViewController
    {
        // Public and writable on purpose: tests change the answer while a movie is up, to see
        // whether the movie's controller asks again.
        unsigned mask = 1u << 3;
        bool statusBarHidden = false;
        unsigned supportedInterfaceOrientations() override { return mask; }
        bool prefersStatusBarHidden() override { return statusBarHidden; }
    };

    // Gives each test a fresh run loop, notification centre, movie file and visible window, and an
    // engine that is not paused. Tests may replace the file at the movie path before they start a
    // playback.
    class VideoPlaybackTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Static because the table is handed over by address and has to outlive SetUp. It is
            // filled from GetPlayerServices() at the first SetUp only; later ones reuse the same
            // object.
            static PlayerServices services = GetPlayerServices();
            services.buildSettingsLoaded = [] { return true; };
            SetPlayerServices(&services);
            // The reset comes before the window is built and before a playback starts, so timers
            // and tasks of an earlier test cannot run inside this one.
            uikit::RunLoop::Main().Reset();
            uikit::RunLoop::Main().SetVirtualTime(true);
            uikit::NotificationCenter::Default().Reset();
            movie = ::testing::TempDir() + "/video_playback_movie.mp4";
            // 6000 units at 600 units a second make a movie of 10 seconds. The picture is 640 x
            // 360, which is 16:9.
            moviefixtures::WriteBytes(movie, moviefixtures::Mp4(0, 600, 6000, 640, 360));
            window = std::make_unique<uikit::Window>(uikit::Screen::Main().GetBounds());
            rootView.SetFrame(uikit::Screen::Main().GetBounds());
            root.SetView(&rootView);
            window->SetRootViewController(&root);
            window->MakeKeyAndVisible();
            // Starts from a running engine, so a pause seen later in a test comes from the
            // playback under test.
            ZolvaPause(0);
        }
        // Ends a playback that a test left open, for example after a failed ASSERT, and then takes
        // the globals back in the reverse direction: playback first, then window, loop and
        // observers.
        void TearDown() override
        {
            if (auto p = AVKitVideoPlayback::Current())
                p->finish();
            if (auto m = MPVideoPlayback::Current())
                m->finish();
            // Gives tasks queued by finish() a turn while the window still exists; the Reset
            // further down would drop them unrun.
            uikit::RunLoop::Main().RunOneTurn(false);
            // The window was given the addresses of root and rootView, so it goes here, before
            // those members are destroyed.
            window.reset();
            uikit::RunLoop::Main().Reset();
            uikit::NotificationCenter::Default().Reset();
            std::remove(movie.c_str());
            ZolvaPause(0);
            SetPlayerServices(nullptr);
        }
        // Runs the loop until a one-shot timer set for the given number of seconds has fired. The
        // limit of 10000 turns keeps a timer that does not fire from hanging the test run.
        // ASSERT_TRUE returns from this helper only, so the calling test goes on after a failure
        // here.
        void RunFor(double seconds)
        {
            uikit::RunLoop& loop = uikit::RunLoop::Main();
            bool reached = false;
            loop.AddTimer(seconds, 0, [&] { reached = true; });
            for (int i = 0; i < 10000 && !reached; ++i)
                loop.RunOneTurn(true);
            ASSERT_TRUE(reached);
        }
        std::string movie;
        uikit::View rootView;
        MaskedRootController root;
        std::unique_ptr<uikit::Window> window;
    };
}

// The comparison has to allow a small difference: 1920/1080 is 1.7778 and 667/375 is 1.7787, and
// that counts as a match. 640/480 is 1.3333 and does not. The same 16:9 movie fails on the upright
// screen, where 375/667 is 0.5622.
TEST(VideoPlayerRules, AspectFillOnlyWhenTheAspectsMatch)
{
    // The last case is a movie whose size is not known yet: 0 x 0 must give false and not a match
    // out of a division by zero.
    struct Case { double vw, vh, sw, sh; bool fill; } cases[] = {
        {1920, 1080, 667, 375, true}, {750, 1334, 375, 667, true}, {640, 480, 667, 375, false},
        {1920, 1080, 375, 667, false}, {0, 0, 375, 667, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.fill, VideoPlayer::CheckScalingModeAspectFill({c.vw, c.vh}, {c.sw, c.sh})) << c.vw << "x" << c.vh;
    // Only the scheme differs between the two URLs: a local file can be played to a texture, a
    // remote movie cannot.
    EXPECT_TRUE(VideoPlayer::CanPlayToTexture("file:///a.mp4"));
    EXPECT_FALSE(VideoPlayer::CanPlayToTexture("https://host/a.mp4"));
}

// Follows one player through its life: load, ready, play, seek, pause, resume, end, unload. The
// order matters, since each step relies on the position and state left by the one before.
TEST_F(VideoPlaybackTest, AVideoPlayerLoadsAtTheNextTurnSeeksInWholeSecondsAndReportsTheEnd)
{
    RecordingVideoDelegate d;
    VideoPlayer p;
    p.setDelegate(&d);
    // True means only that the load was accepted. Until the next turn the player is not ready, has
    // a duration of 0 and refuses to play.
    ASSERT_TRUE(p.loadVideo("file://" + movie));
    EXPECT_FALSE(p.readyToPlay());
    EXPECT_EQ(0.0f, p.durationSeconds());
    EXPECT_FALSE(p.playVideoPlayer());   // not ready yet
    uikit::RunLoop::Main().RunOneTurn(false);
    EXPECT_EQ(std::vector<std::string>{"ready"}, d.calls);
    EXPECT_EQ(10.0f, p.durationSeconds());
    EXPECT_EQ(640, p.videoSize().width);
    VideoPlayerView view;
    EXPECT_TRUE(p.playToView(&view));
    EXPECT_EQ(p.player(), view.player());
    EXPECT_TRUE(p.isPlaying());
    // The target is rounded to the nearest whole second, not cut off: 2.4 lands on 2 and 2.6 on 3.
    p.seekTo(2.4f);
    EXPECT_NEAR(2.0, p.player()->CurrentTime(), 1e-9);
    p.seekTo(2.6f);
    EXPECT_NEAR(3.0, p.player()->CurrentTime(), 1e-9);
    p.pause();
    EXPECT_FALSE(p.isPlaying());
    p.resume();
    // The last seek left the player at 3 of 10 seconds, so 7 remain and 8 seconds of loop time run
    // past the end.
    RunFor(8);
    EXPECT_EQ((std::vector<std::string>{"ready", "finished"}), d.calls);
    {
        // Captured in a block of its own, so the expected error belongs to the playToTexture call
        // and not to the playback before it.
        LogCapture log;
        // The header-only file has no video stream to decode.
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("[prepareReader]Error: the movie has no video track: no video to texture."));
        EXPECT_FALSE(p.playToTexture());
        EXPECT_EQ(0, p.curFrameTexture());
    }
    // The volume can be set only while a player is loaded: the same call returns false after
    // unloadPlayer(), and the duration falls back to 0.
    EXPECT_TRUE(p.setAudioVolume(0.25f));
    p.unloadPlayer();
    EXPECT_FALSE(p.readyToPlay());
    EXPECT_FALSE(p.setAudioVolume(1));
    EXPECT_EQ(0.0f, p.durationSeconds());
}

TEST_F(VideoPlaybackTest, ADamagedOrRemoteMovieIsReportedToTheDelegate)
{
    // Replaces the fixture's movie with a lone "ftyp" box. The file opens, but has no "moov" box
    // to describe a movie.
    moviefixtures::WriteBytes(movie, moviefixtures::Box("ftyp", {'i', 's', 'o', 'm'}));
    LogCapture log;
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("[prepareAsset]Error: ").Times(2));
    RecordingVideoDelegate d;
    VideoPlayer p;
    p.setDelegate(&d);
    // Both loads are accepted because their URLs can be parsed; what is wrong with the movies
    // shows up at the next turn. The second load does not swallow the first one's error, so two
    // reports arrive in the order of the calls.
    ASSERT_TRUE(p.loadVideo("file://" + movie));
    ASSERT_TRUE(p.loadVideo("https://example.org/movie.mp4"));
    // A string that is no URL is refused on the spot by the return value. It adds neither a
    // delegate call nor a third log line.
    EXPECT_FALSE(p.loadVideo("not a url"));
    uikit::RunLoop::Main().RunOneTurn(false);
    ASSERT_EQ(2u, d.calls.size());
    EXPECT_NE(std::string::npos, d.calls[0].find("no \"moov\" box"));
    EXPECT_NE(std::string::npos, d.calls[1].find("is not a file URL"));
    EXPECT_FALSE(p.readyToPlay());
}

TEST_F(VideoPlaybackTest, FullScreenPlaybackPausesTheEngineUntilTheMovieEnds)
{
    // The pause and the playing flag are set inside this call, before the run loop turns. The view
    // controller needs one turn and the ready player a second one.
    auto p = AVKitVideoPlayback::initAndPlay("file://" + movie, avf::MovieColor{}, true, AVLayerVideoGravityResizeAspect, false);
    EXPECT_TRUE(ZolvaIsPaused());
    EXPECT_TRUE(IsFullScreenMoviePlaying());
    EXPECT_EQ(nullptr, root.GetPresentedViewController());   // starts at the next turn
    uikit::RunLoop::Main().RunOneTurn(false);   // the movie view controller and the loader
    uikit::RunLoop::Main().RunOneTurn(false);   // the movie is ready
    ASSERT_NE(nullptr, p->videoViewController());
    EXPECT_EQ(p->videoViewController(), root.GetPresentedViewController());
    EXPECT_TRUE(p->videoPlayer()->isPlaying());
    EXPECT_EQ(AVLayerVideoGravityResizeAspect, p->videoGravity());   // 16:9 on a 9:16 screen
    // Stops the movie by hand, so that the playing state checked after FullScreenMovieTryResume()
    // can only come from that call.
    p->videoPlayer()->pause();
    FullScreenMovieTryResume();
    EXPECT_TRUE(p->videoPlayer()->isPlaying());
    // Gives up the test's own reference in the middle of the movie. The playback has to reach its
    // end and clean up without the caller holding it.
    p.reset();
    // Eleven seconds outlast the 10-second movie. Its end must dismiss the controller and let the
    // engine run again without any further call.
    RunFor(11);
    EXPECT_FALSE(IsFullScreenMoviePlaying());
    EXPECT_FALSE(ZolvaIsPaused());
    EXPECT_EQ(nullptr, root.GetPresentedViewController());
}

TEST_F(VideoPlaybackTest, ActivationAfterAPausedResignResumesTheMovieAndKeepsThePlayerPaused)
{
    auto p = AVKitVideoPlayback::initAndPlay("file://" + movie, avf::MovieColor{}, true, AVLayerVideoGravityResizeAspect, false);
    uikit::RunLoop::Main().RunOneTurn(false);
    uikit::RunLoop::Main().RunOneTurn(false);
    ASSERT_TRUE(p->videoPlayer()->isPlaying());
    ShellState& state = GetShellState();
    // The shell state is shared by the whole process, so a copy is kept and put back at the end.
    // The checks between the change and the restore are EXPECTs, which go on after a failure; a
    // failing ASSERT would return and skip the restore.
    const ShellState saved = state;
    state.zolvaAppReady = true;
    {
        ZolvaAppController controller;
        // The movie paused the player before the application resigned.
        controller.applicationWillResignActive(uikit::Application::Shared());
        // The engine was already paused by the movie when the application resigned. Remembering
        // that is what lets the activation restart the movie without unpausing the engine beneath
        // it.
        EXPECT_TRUE(state.wasPausedAtResign);
        // Puts the movie in a stopped state first, since otherwise the check after the activation
        // would pass even if nothing had resumed it.
        p->videoPlayer()->pause();
        controller.applicationDidBecomeActive(uikit::Application::Shared());
        EXPECT_TRUE(p->videoPlayer()->isPlaying()) << "the movie is asked to go on";
        EXPECT_TRUE(ZolvaIsPaused()) << "the player stays paused under the movie";
        EXPECT_FALSE(state.didResignActive);
    }
    // The snapshot task the activation queued runs after the controller is gone: it does nothing.
    uikit::RunLoop::Main().RunOneTurn(false);
    state = saved;
}

TEST_F(VideoPlaybackTest, ATouchOrADismissalEndsTheMovieAndAMatchingAspectFills)
{
    // 750/1334 and 375/667 are both 0.5622, so this movie has the screen's aspect. The gravity
    // asked for below is ResizeAspect, and the playback raises it to ResizeAspectFill.
    moviefixtures::WriteBytes(movie, moviefixtures::Mp4(0, 600, 6000, 750, 1334));
    auto p = AVKitVideoPlayback::initAndPlay("file://" + movie, avf::MovieColor{}, false, AVLayerVideoGravityResizeAspect, true);
    uikit::RunLoop::Main().RunOneTurn(false);
    uikit::RunLoop::Main().RunOneTurn(false);
    EXPECT_EQ(AVLayerVideoGravityResizeAspectFill, p->videoGravity());
    ASSERT_NE(nullptr, p->videoViewController());
    // The touch goes to whatever view the hit test finds, as a real one would, so the test also
    // proves that nothing covers the view that takes the touch.
    uikit::View* touched = p->videoViewController()->GetView()->HitTest(uikit::Point{100, 100});
    ASSERT_NE(nullptr, touched);
    touched->touchesBegan({}, zplatform::PlatformTouchEvent{});
    // No run loop turn lies between the touch and these checks: the movie ends, the engine resumes
    // and the controller goes within the touch call itself.
    EXPECT_FALSE(IsFullScreenMoviePlaying());
    EXPECT_FALSE(ZolvaIsPaused());
    EXPECT_EQ(nullptr, root.GetPresentedViewController());

    // Without cancel on touch, the user's dismissal ends it.
    auto q = AVKitVideoPlayback::initAndPlay("file://" + movie, avf::MovieColor{}, true, AVLayerVideoGravityResize, false);
    uikit::RunLoop::Main().RunOneTurn(false);
    uikit::RunLoop::Main().RunOneTurn(false);
    EXPECT_EQ(AVLayerVideoGravityResize, q->videoGravity());   // other gravities stay
    // This recognizer has no handler and is brought to its ended state by a touch. Passing it
    // straight to handleTap() shows that a complete tap is ignored when the movie was started
    // without cancel on touch.
    UICancelGestureRecognizer ended(nullptr);
    ended.touchesBegan({}, zplatform::PlatformTouchEvent{});
    q->handleTap(&ended);
    EXPECT_TRUE(IsFullScreenMoviePlaying());
    // Stands for the user closing the movie's own controller; the playback has to notice it and
    // finish, although finish() is not called here.
    q->videoViewController()->Dismiss(nullptr);
    EXPECT_FALSE(IsFullScreenMoviePlaying());
    EXPECT_FALSE(ZolvaIsPaused());
}

namespace
{
    // Every movie-player notification, in the order posted.
    struct MovieNotificationLog
    {
        std::vector<std::string> names;
        // Filled only by notifications that carry a finish reason, so it is usually shorter than
        // names and its entries do not line up with them by index.
        std::vector<std::string> reasons;
        MovieNotificationLog()
        {
            // The exit from full screen is watched too, although no test here expects it: its name
            // would turn up in an exact comparison and make that fail.
            for (const char* name : {MPMovieSourceTypeAvailableNotification, MPMovieMediaTypesAvailableNotification, MPMovieNaturalSizeAvailableNotification,
                                     MPMoviePlayerPlaybackDidFinishNotification, MPMoviePlayerDidExitFullscreenNotification})
                uikit::NotificationCenter::Default().AddObserver(this, name, nullptr, [this](const uikit::Notification& n) {
                    names.push_back(n.name);
                    if (n.userInfo != nullptr && n.userInfo->Has(MPMoviePlayerPlaybackDidFinishReasonUserInfoKey))
                        reasons.push_back(n.userInfo->strings.at(MPMoviePlayerPlaybackDidFinishReasonUserInfoKey));
                });
        }
        // The observers' lambdas hold this object's address, so they must be removed before it
        // goes; a later post would otherwise write into a dead object.
        ~MovieNotificationLog() { uikit::NotificationCenter::Default().RemoveObserver(this); }
    };
}

// While the movie is up, orientations come from the root and the status bar follows the controls.
// After the end the status bar follows the root as well.
TEST_F(VideoPlaybackTest, ThePlayerViewControllerAnswersWithTheRootsOrientationsAndTheControlsStatusBar)
{
    for (bool showControls : {true, false})
    {
        SCOPED_TRACE(showControls ? "controls shown" : "controls hidden");
        auto p = AVKitVideoPlayback::initAndPlay("file://" + movie, avf::MovieColor{0, 0, 1, 1}, showControls, AVLayerVideoGravityResizeAspect, false);
        EXPECT_EQ((avf::MovieColor{0, 0, 1, 1}), p->bgColor());
        uikit::RunLoop::Main().RunOneTurn(false);
        ASSERT_NE(nullptr, p->videoViewController());
        uikit::ViewController* controller = p->videoViewController();
        // The mask changes after the controller was created, so a value copied at creation would
        // fail. The third mask, 30, has bits 1 to 4 set (2 + 4 + 8 + 16).
        for (unsigned mask : {1u << 1, 1u << 3, 30u})
        {
            root.mask = mask;
            EXPECT_EQ(mask, controller->supportedInterfaceOrientations());
        }
        // With the root answering false, hidden controls must give true. That answer can come only
        // from the playback and not from the root.
        root.statusBarHidden = false;
        EXPECT_EQ(!showControls, controller->prefersStatusBarHidden());
        // Ends the playback but keeps p and the controller pointer, since the same controller is
        // asked again below.
        p->finish();
        // Once the playback is over it answers what the root answers.
        for (bool hidden : {true, false})
        {
            root.statusBarHidden = hidden;
            EXPECT_EQ(hidden, controller->prefersStatusBarHidden());
        }
        // Lets tasks left over from this round run before the next round starts a new playback on
        // the same root.
        uikit::RunLoop::Main().RunOneTurn(false);
    }
}

// Only an aspect-fit request on a matching screen is changed, to aspect-fill; fill and none stay
// as asked. The media types are 3 with a sound track and 1 without, so sound adds 2.
TEST_F(VideoPlaybackTest, TheMediaPlayerPathTellsSourceMediaSizeThenTheEndAndResumesTheEngine)
{
    // The screen is 375 x 667: 750 x 1334 matches it exactly, 64 x 48 does not.
    struct Case { int width, height; bool audio; int64_t scaling; int64_t mediaTypes; int64_t scalingAfter; } cases[] = {
        {64, 48, true, avf::kMovieScalingModeAspectFit, 3, avf::kMovieScalingModeAspectFit},
        {750, 1334, false, avf::kMovieScalingModeAspectFit, 1, avf::kMovieScalingModeAspectFill},
        {750, 1334, false, avf::kMovieScalingModeFill, 1, avf::kMovieScalingModeFill},
        {750, 1334, false, avf::kMovieScalingModeNone, 1, avf::kMovieScalingModeNone},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " scaling " + std::to_string(c.scaling));
        encodedmovie::Options o;
        o.frames = 5;
        o.audio = c.audio;
        o.audioSeconds = 0.2;
        o.width = c.width;
        o.height = c.height;
        ASSERT_TRUE(encodedmovie::Write(movie, o));
        // Created anew for each case and before the playback starts, so it holds all notifications
        // of this movie and none of the previous one.
        MovieNotificationLog log;
        const avf::MovieColor red{1, 0, 0, 1};
        auto p = MPVideoPlayback::initAndPlay("file://" + movie, red, 2, c.scaling, false);
        EXPECT_TRUE(ZolvaIsPaused());
        EXPECT_EQ(nullptr, p->moviePlayer());   // created at the next turn
        // The first turn creates the movie player and puts its view into the root view, at full
        // width. No notification has been posted by then, which the empty log below proves.
        uikit::RunLoop::Main().RunOneTurn(false);   // the controller
        ASSERT_NE(nullptr, p->moviePlayer());
        EXPECT_EQ(red, p->moviePlayer()->GetBackgroundColor());
        EXPECT_EQ(2, p->moviePlayer()->GetControlStyle());
        EXPECT_EQ(&rootView, p->movieView()->GetSuperview());
        EXPECT_EQ(rootView.GetBounds().size.width, p->movieView()->GetFrame().size.width);
        EXPECT_TRUE(log.names.empty());
        uikit::RunLoop::Main().RunOneTurn(false);   // what the controller found
        EXPECT_EQ((std::vector<std::string>{MPMovieSourceTypeAvailableNotification, MPMovieMediaTypesAvailableNotification,
                                            MPMovieNaturalSizeAvailableNotification}),
                  log.names);
        EXPECT_EQ(avf::kMovieSourceTypeFile, p->moviePlayer()->GetMovieSourceType());
        EXPECT_EQ(c.mediaTypes, p->moviePlayer()->GetMovieMediaTypes());
        EXPECT_EQ(c.width, p->moviePlayer()->GetNaturalSize().width);
        // The playback's own scaling mode and the one given to the movie player are both checked,
        // because a change to one alone would leave them disagreeing.
        EXPECT_EQ(c.scalingAfter, p->scalingMode());
        EXPECT_EQ(c.scalingAfter, p->moviePlayer()->GetScalingMode());
        EXPECT_EQ(1.0, p->moviePlayer()->GetPlaybackRate());
        EXPECT_TRUE(ZolvaIsPaused());
        p.reset();
        RunFor(2);
        // Three notifications about the content plus the finish make four. A movie that plays to
        // its end therefore posts no exit from full screen, and its finish reason is "0".
        EXPECT_EQ(4u, log.names.size());
        EXPECT_EQ(MPMoviePlayerPlaybackDidFinishNotification, log.names.back());
        EXPECT_EQ(std::vector<std::string>{"0"}, log.reasons);
        EXPECT_FALSE(IsFullScreenMoviePlaying());
        EXPECT_FALSE(ZolvaIsPaused());
        EXPECT_TRUE(rootView.GetSubviews().empty());
    }
}

TEST_F(VideoPlaybackTest, TheMediaPlayerPathGoesOnAfterARouteChangeAndEndsWhenLeavingFullScreen)
{
    encodedmovie::Options o;
    o.frames = 5;
    ASSERT_TRUE(encodedmovie::Write(movie, o));
    auto p = MPVideoPlayback::initAndPlay("file://" + movie, avf::MovieColor{}, 0, 1, false);
    uikit::RunLoop::Main().RunOneTurn(false);
    uikit::RunLoop::Main().RunOneTurn(false);
    ASSERT_NE(nullptr, p->moviePlayer());
    p->moviePlayer()->Pause();
    uikit::NotificationCenter::Default().Post("AVAudioSessionRouteChangeNotification", nullptr);
    EXPECT_EQ(1.0, p->moviePlayer()->GetPlaybackRate()) << "playback goes on";
    // Without cancel on touch a touch on the movie changes nothing.
    uikit::View* touched = rootView.HitTest(uikit::Point{10, 10});
    ASSERT_NE(nullptr, touched);
    touched->touchesBegan({}, zplatform::PlatformTouchEvent{});
    EXPECT_TRUE(IsFullScreenMoviePlaying());
    // The movie follows the root view's layout.
    rootView.SetFrame(uikit::MakeRect(0, 0, 667, 375));
    // The layout notification is posted by hand with the root controller as its sender. The movie
    // view then takes the turned size of 667 x 375.
    uikit::NotificationCenter::Default().Post(kZolvaViewDidLayoutSubviews, &root);
    EXPECT_EQ(667, p->movieView()->GetFrame().size.width);
    EXPECT_EQ(375, p->movieView()->GetFrame().size.height);
    // Leaving full screen ends the playback inside this call: without another turn the view is out
    // of the root and moviePlayer() is null.
    p->moviePlayer()->SetFullscreen(false);
    EXPECT_FALSE(IsFullScreenMoviePlaying());
    EXPECT_FALSE(ZolvaIsPaused());
    EXPECT_TRUE(rootView.GetSubviews().empty());
    EXPECT_EQ(nullptr, p->moviePlayer());
    p->finish();   // a second finish finds nothing and keeps the engine running
    EXPECT_FALSE(ZolvaIsPaused());
}

// The two failures surface at different times. A URL that is not a file ends the playback in the
// first turn, while a damaged file gets through that turn and fails in the second.
TEST_F(VideoPlaybackTest, AMovieThatDoesNotOpenEndsTheMediaPlayerPathWithALogLine)
{
    {
        LogCapture log;
        // The whole text is compared here. For the damaged file only the beginning is, which
        // leaves the wording of the reason open.
        log.Expect(LogExpectation().Type(kLogTypeError).Message("The movie 'https://example.org/m.mp4' cannot be played: not a file URL"));
        auto p = MPVideoPlayback::initAndPlay("https://example.org/m.mp4", avf::MovieColor{}, 0, 1, true);
        uikit::RunLoop::Main().RunOneTurn(false);
        EXPECT_FALSE(IsFullScreenMoviePlaying());
        EXPECT_FALSE(ZolvaIsPaused());
    }
    // A damaged file: the source type is unknown.
    moviefixtures::WriteBytes(movie, moviefixtures::Box("ftyp", {'i', 's', 'o', 'm'}));
    // Created after the remote movie is done, so it records the damaged file alone.
    MovieNotificationLog notes;
    LogCapture log;
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("The movie 'file://" + movie + "' cannot be played: "));
    auto q = MPVideoPlayback::initAndPlay("file://" + movie, avf::MovieColor{}, 0, 1, true);
    uikit::RunLoop::Main().RunOneTurn(false);
    EXPECT_TRUE(IsFullScreenMoviePlaying());
    EXPECT_TRUE(ZolvaIsPaused());
    uikit::RunLoop::Main().RunOneTurn(false);
    // The source type is announced even for a file that cannot be read. Media types and size are
    // not; the finish follows directly, with reason "1" in place of the "0" of a normal end.
    EXPECT_EQ((std::vector<std::string>{MPMovieSourceTypeAvailableNotification, MPMoviePlayerPlaybackDidFinishNotification}), notes.names);
    EXPECT_EQ(std::vector<std::string>{"1"}, notes.reasons);
    EXPECT_FALSE(IsFullScreenMoviePlaying());
    EXPECT_FALSE(ZolvaIsPaused());
    EXPECT_TRUE(rootView.GetSubviews().empty());
}

// The recognizer works through a view of its own that it adds to the host. That is why the hit
// test finds another view than the host while it is attached, and the host itself again after the
// removal.
TEST(CancelGestureRecognizer, RecognisesAtTouchDownAndLeavesItsViewWhenRemoved)
{
    uikit::View host;
    host.SetFrame(uikit::MakeRect(0, 0, 100, 50));
    int calls = 0;
    // Starts at -1 and is written by the handler alone. Reading the state inside the handler
    // proves that it is already "ended" when the handler is called.
    int stateSeen = -1;
    UICancelGestureRecognizer r([&](UICancelGestureRecognizer* g) {
        ++calls;
        stateSeen = g->state();
    });
    EXPECT_EQ(UICancelGestureRecognizer::kStatePossible, r.state());
    r.AddToView(&host);
    EXPECT_EQ(&host, r.GetView());
    // The point (99, 49) is in the far corner of the 100 x 50 host, so a hit there shows that the
    // added view reaches across the whole host.
    uikit::View* hit = host.HitTest(uikit::Point{99, 49});
    ASSERT_NE(nullptr, hit);
    ASSERT_NE(&host, hit);
    hit->touchesBegan({}, zplatform::PlatformTouchEvent{});
    EXPECT_EQ(1, calls);
    EXPECT_EQ(UICancelGestureRecognizer::kStateEnded, stateSeen);
    r.RemoveFromView();
    EXPECT_EQ(nullptr, r.GetView());
    EXPECT_TRUE(host.GetSubviews().empty());
    EXPECT_EQ(&host, host.HitTest(uikit::Point{10, 10}));
}

TEST_F(VideoPlaybackTest, ATouchEndsTheMediaPlayerMovieAtTouchDown)
{
    encodedmovie::Options o;
    o.frames = 5;
    ASSERT_TRUE(encodedmovie::Write(movie, o));
    auto p = MPVideoPlayback::initAndPlay("file://" + movie, avf::MovieColor{}, 0, 1, true);
    uikit::RunLoop::Main().RunOneTurn(false);
    uikit::RunLoop::Main().RunOneTurn(false);
    ASSERT_NE(nullptr, p->moviePlayer());
    EXPECT_EQ(1.0, p->moviePlayer()->GetPlaybackRate());
    uikit::View* touched = rootView.HitTest(uikit::Point{10, 10});
    ASSERT_NE(nullptr, touched);
    // Only the start of a touch is sent, and no turn follows. The movie must end on touch down and
    // not wait for the finger to lift.
    touched->touchesBegan({}, zplatform::PlatformTouchEvent{});
    EXPECT_FALSE(IsFullScreenMoviePlaying());
    EXPECT_FALSE(ZolvaIsPaused());
}

// Texture output decodes the movie through the movie layer: at each player time the texture
// holds the frame after that time, in the test's own decode with its BGRA turned to RGBA; the
// same time decodes nothing more; after the last frame the texture goes and 0 comes back.
TEST_F(VideoPlaybackTest, TexturePlaybackSamplesTheFrameAfterThePlayersTime)
{
    const std::string encoded = ::testing::TempDir() + "/video_playback_bars.mp4";
    encodedmovie::Options o;
    o.audioSeconds = 0.5;
    ASSERT_TRUE(encodedmovie::Write(encoded, o));
    encodedmovie::Decoded decoded;
    ASSERT_TRUE(encodedmovie::Decode(encoded, decoded));
    // The three steps below reach 0.35 seconds in all. Enough decoded frames must exist for each
    // step to have a later frame to compare with.
    ASSERT_GE(decoded.frames.size(), 12u);
    GetShellState().renderingAPI = 3;

    RecordingVideoDelegate d;
    VideoPlayer p;
    p.setDelegate(&d);
    ASSERT_TRUE(p.loadVideo("file://" + encoded));
    uikit::RunLoop::Main().RunOneTurn(false);
    ASSERT_TRUE(p.readyToPlay());
    // A ready player alone gives no texture: playToTexture() has to set up the reader first, and
    // after that the clock has to move before a frame is decoded.
    EXPECT_EQ(0, p.curFrameTexture()); // no reader yet
    ASSERT_TRUE(p.playToTexture());
    EXPECT_EQ(0, p.curFrameTexture()); // the clock has not moved
    EXPECT_EQ(0, p.decodedFrameCount());

    for (double step : {0.1, 0.05, 0.2})
    {
        RunFor(step);
        const double now = p.player()->CurrentTime();
        size_t expected = 0;
        // Finds the index of the first frame later than now. With frame times of 0, 0.04, 0.08 and
        // 0.12, say, and now at 0.1, the index is 3.
        while (expected < decoded.times.size() && decoded.times[expected] <= now)
            ++expected;
        ASSERT_LT(expected, decoded.frames.size()) << now;
        const intptr_t texture = p.curFrameTexture();
        ASSERT_NE(0, texture) << now;
        ASSERT_NE(nullptr, p.videoSampling().cvTextureCacheTexture);
        std::vector<uint8_t> rgba = decoded.frames[expected];
        // Swaps the first and third byte of each four-byte pixel, which turns BGRA into RGBA;
        // green and alpha stay where they are.
        for (size_t i = 0; i + 3 < rgba.size(); i += 4)
            std::swap(rgba[i], rgba[i + 2]);
        EXPECT_TRUE(rgba == p.videoSampling().cvTextureCacheTexture->rgba) << now;
        // The count is the index plus one, because the frames passed over on the way are decoded
        // too, each of them once.
        EXPECT_EQ((int)expected + 1, p.decodedFrameCount()) << now;
        EXPECT_EQ(64, p.videoSize().width);
        // The same time again: nothing decoded, the same texture.
        EXPECT_EQ(texture, p.curFrameTexture());
        EXPECT_EQ((int)expected + 1, p.decodedFrameCount());
    }
    // Without a route change a paused player stays paused; after one (from any player), the
    // next frame request sets it playing again.
    VideoPlayer::ResetAudioRouteChangedForTests();
    p.pause();
    // Called for its side effect; the texture is of no interest here. A frame request is the place
    // where a pending route change would restart the player.
    p.curFrameTexture();
    EXPECT_FALSE(p.isPlaying());
    uikit::NotificationCenter::Default().Post("AVAudioSessionRouteChangeNotification", nullptr);
    EXPECT_TRUE(VideoPlayer::AudioRouteChanged());
    // The notification only sets a flag shared by all players. Playback starts again at the next
    // frame request, not inside the notification.
    EXPECT_FALSE(p.isPlaying());
    p.curFrameTexture();
    EXPECT_TRUE(p.isPlaying());
    // The flag is static and would otherwise outlive this test and restart a paused player in
    // another one.
    VideoPlayer::ResetAudioRouteChangedForTests();
    // Past the last frame: the texture objects go and the reader has finished.
    RunFor(0.7);
    EXPECT_EQ(0, p.curFrameTexture());
    EXPECT_EQ(nullptr, p.videoSampling().cvTextureCacheTexture);
    // Asks once more at a later time, to show that a finished reader keeps answering 0.
    RunFor(0.1);
    EXPECT_EQ(0, p.curFrameTexture());
    p.unloadPlayer();
    EXPECT_EQ(0, p.curFrameTexture());
    GetShellState().renderingAPI = 0;
    std::remove(encoded.c_str());
}

// A file the decoder cannot read plays to no texture: the reason is reported, no reader stays.
TEST_F(VideoPlaybackTest, AnUndecodableFilePlaysToNoTexture)
{
    const std::string junk = ::testing::TempDir() + "/video_playback_junk.mp4";
    std::vector<uint8_t> bytes(4096);
    // A fixed pattern and no random data, so each run sees the same bytes: 7, 138, 13 and so on,
    // cut to eight bits.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (uint8_t)(i * 131 + 7);
    moviefixtures::WriteBytes(junk, bytes);
    RecordingVideoDelegate d;
    VideoPlayer p;
    p.setDelegate(&d);
    ASSERT_TRUE(p.loadVideo("file://" + junk));
    uikit::RunLoop::Main().RunOneTurn(false);
    ASSERT_TRUE(p.readyToPlay()); // not an MP4 header: the player model plays it until stopped
    {
        LogCapture log;
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("[prepareReader]Error: the movie cannot be decoded: "));
        EXPECT_FALSE(p.playToTexture());
    }
    EXPECT_EQ(0, p.curFrameTexture());
    EXPECT_EQ(0, p.decodedFrameCount());
    // The error comes without text, so the delegate was given a null pointer; the reason is in the
    // log line only.
    EXPECT_EQ((std::vector<std::string>{"ready", "error"}), d.calls);
    std::remove(junk.c_str());
}

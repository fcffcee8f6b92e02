/*
 * Checks which URLs yield a movie player controller and which notifications it posts while
 * preparing, playing, stopping, failing and leaving full screen. The fixture records notifications
 * in arrival order, and the tests turn the main run loop by hand, so they can tell what is posted
 * at once from what waits for a turn. The run loop and notification center are shared by the
 * process, hence the resets on both sides of each test.
 */
#include "Platform/AVFoundation/MoviePlayerController.h"
#include "Platform/AVFoundation/Tests/EncodedMovieFixture.h"
#include "Platform/AVFoundation/Tests/MovieFixtures.h"
#include "Platform/UIKit/NotificationCenter.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
    class MoviePlayerControllerTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            uikit::RunLoop::Main().Reset();
            // Virtual time must be on before a test adds timers or starts playback.
            uikit::RunLoop::Main().SetVirtualTime(true);
            uikit::NotificationCenter::Default().Reset();
            path = ::testing::TempDir() + "/movie_player_controller.mp4";
            // The null sender leaves the observer open to posts from any object; the tests compare
            // the recorded senders themselves.
            for (const char* name : {MPMovieSourceTypeAvailableNotification, MPMovieMediaTypesAvailableNotification,
                                     MPMovieNaturalSizeAvailableNotification, MPMoviePlayerPlaybackDidFinishNotification,
                                     MPMoviePlayerDidExitFullscreenNotification})
                uikit::NotificationCenter::Default().AddObserver(this, name, nullptr, [this](const uikit::Notification& n) {
                    posted.push_back(n.name);
                    senders.push_back(n.sender);
                    // Only posts that carry a finish reason add to reasons, so its indices do not
                    // line up with those of posted.
                    if (n.userInfo != nullptr && n.userInfo->Has(MPMoviePlayerPlaybackDidFinishReasonUserInfoKey))
                        reasons.push_back(n.userInfo->strings.at(MPMoviePlayerPlaybackDidFinishReasonUserInfoKey));
                });
        }
        void TearDown() override
        {
            uikit::RunLoop::Main().Reset();
            // The observers capture this fixture, so they must be gone before it is destroyed.
            uikit::NotificationCenter::Default().Reset();
            std::remove(path.c_str());
        }
        void RunUntil(double seconds)
        {
            bool reached = false;
            uikit::RunLoop::Main().AddTimer(seconds, 0, [&] { reached = true; });
            // The turn limit makes a timer that never fires a test failure instead of an endless
            // loop.
            for (int i = 0; i < 10000 && !reached; ++i)
                uikit::RunLoop::Main().RunOneTurn(true);
            // A fatal assertion leaves only this helper; the calling test carries on after it.
            ASSERT_TRUE(reached);
        }
        std::string path;
        std::vector<std::string> posted;
        std::vector<const void*> senders;
        std::vector<std::string> reasons;
    };
}

TEST_F(MoviePlayerControllerTest, OnlyLocalFileUrlsMakeAController)
{
    struct Case { const char* url; bool made; } cases[] = {
        {"file:///tmp/a.mp4", true}, {"/tmp/a.mp4", true}, {"file://", false}, {"", false},
        {"https://example.org/a.mp4", false}, {"relative/a.mp4", false}, {"file://relative.mp4", false},
    };
    for (const Case& c : cases)
    {
        std::string error;
        auto controller = avf::MoviePlayerController::Create(c.url, error);
        EXPECT_EQ(c.made, controller != nullptr) << c.url;
        EXPECT_EQ(c.made ? "" : "not a file URL", error) << c.url;
    }
}

TEST_F(MoviePlayerControllerTest, PreparingTellsSourceMediaTypesAndSizeAtTheNextTurnThenTheEnd)
{
    // The media types are a bit mask: video alone gives 1 and audio adds 2, making 3.
    struct Case { bool audio; int64_t mediaTypes; } cases[] = {{true, 3}, {false, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.audio ? "with audio" : "video only");
        posted.clear();
        senders.clear();
        reasons.clear();
        encodedmovie::Options o;
        o.frames = 10;
        o.audio = c.audio;
        o.audioSeconds = 0.4;
        ASSERT_TRUE(encodedmovie::Write(path, o));
        std::string error;
        auto controller = avf::MoviePlayerController::Create("file://" + path, error);
        ASSERT_NE(nullptr, controller);
        EXPECT_EQ(avf::kMovieSourceTypeUnknown, controller->GetMovieSourceType());
        controller->PrepareToPlay();
        controller->PrepareToPlay();   // once only
        // The getters below already answer while the notifications are still waiting for the next
        // turn.
        EXPECT_TRUE(posted.empty());
        EXPECT_EQ(avf::kMovieSourceTypeFile, controller->GetMovieSourceType());
        EXPECT_EQ(c.mediaTypes, controller->GetMovieMediaTypes());
        EXPECT_EQ(64, controller->GetNaturalSize().width);
        EXPECT_EQ(48, controller->GetNaturalSize().height);
        uikit::RunLoop::Main().RunOneTurn(false);
        // Exactly three entries in this order also prove that the second PrepareToPlay queued
        // nothing more.
        EXPECT_EQ((std::vector<std::string>{MPMovieSourceTypeAvailableNotification, MPMovieMediaTypesAvailableNotification,
                                            MPMovieNaturalSizeAvailableNotification}),
                  posted);
        for (const void* sender : senders)
            EXPECT_EQ(controller.get(), sender);
        controller->Play();
        EXPECT_EQ(1.0, controller->GetPlaybackRate());
        // Stops partway through the movie, so the zero time checked below comes from rewinding.
        RunUntil(0.2);
        controller->Stop();
        EXPECT_EQ(0.0, controller->GetPlaybackRate());
        EXPECT_EQ(0.0, controller->GetCurrentPlaybackTime());
        EXPECT_EQ(3u, posted.size()) << "stopping tells nothing";
        controller->Play();
        RunUntil(1.0);
        // The count of three before this replay and four after it shows that only reaching the end
        // posts the finish, here with reason "0".
        ASSERT_EQ(4u, posted.size());
        EXPECT_EQ(MPMoviePlayerPlaybackDidFinishNotification, posted[3]);
        EXPECT_EQ(std::vector<std::string>{"0"}, reasons);
    }
}

TEST_F(MoviePlayerControllerTest, AMovieThatDoesNotOpenHasAnUnknownSourceAndFinishesWithAnError)
{
    struct Case { const char* what; bool write; } cases[] = {{"damaged", true}, {"missing", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        posted.clear();
        reasons.clear();
        // The file of the previous case would otherwise still be there for the "missing" one.
        std::remove(path.c_str());
        // The damaged file is a single 12-byte ftyp box, with no moov to describe a movie.
        if (c.write)
            moviefixtures::WriteBytes(path, moviefixtures::Box("ftyp", {'i', 's', 'o', 'm'}));
        std::string error;
        auto controller = avf::MoviePlayerController::Create(path, error);
        ASSERT_NE(nullptr, controller);
        // Play is called without PrepareToPlay, so it has to attempt the opening itself; the error
        // can be read at once, the notifications only after a turn.
        controller->Play();
        EXPECT_EQ(0.0, controller->GetPlaybackRate());
        EXPECT_FALSE(controller->GetError().empty());
        uikit::RunLoop::Main().RunOneTurn(false);
        EXPECT_EQ((std::vector<std::string>{MPMovieSourceTypeAvailableNotification, MPMoviePlayerPlaybackDidFinishNotification}), posted);
        EXPECT_EQ(std::vector<std::string>{"1"}, reasons);
        EXPECT_EQ(avf::kMovieMediaTypeMaskNone, controller->GetMovieMediaTypes());
    }
}

TEST_F(MoviePlayerControllerTest, LeavingFullScreenIsToldOnceAndADestroyedControllerTellsNothing)
{
    encodedmovie::Options o;
    o.frames = 3;
    o.audio = false;
    ASSERT_TRUE(encodedmovie::Write(path, o));
    std::string error;
    auto controller = avf::MoviePlayerController::Create(path, error);
    ASSERT_NE(nullptr, controller);
    EXPECT_TRUE(controller->IsFullscreen());
    // A new controller is already full screen, so this changes nothing and must post nothing.
    controller->SetFullscreen(true);
    EXPECT_TRUE(posted.empty());
    controller->SetFullscreen(false);
    controller->SetFullscreen(false);
    // No run loop turn has happened yet, so this notification is posted directly by the call, and
    // the repeated call adds no second one.
    EXPECT_EQ(std::vector<std::string>{MPMoviePlayerDidExitFullscreenNotification}, posted);
    posted.clear();
    controller->PrepareToPlay();
    // Destroyed while the notifications from preparing are still pending; the turn that follows
    // must not deliver them.
    controller.reset();
    uikit::RunLoop::Main().RunOneTurn(false);
    EXPECT_TRUE(posted.empty());
}

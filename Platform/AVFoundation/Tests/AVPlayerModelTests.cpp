/*
 * Plays hand-built MP4 files through the player model with the main run loop in virtual time, so
 * seconds of playback pass without waiting. The fixture resets the shared run loop and
 * notification center around its tests and writes a 10 second movie. A test then starts or seeks
 * the player, moves the clock with RunFor, and checks what its observers and notification blocks
 * recorded. The header reader is tested on its own with a table of good and damaged files.
 */
#include "Platform/AVFoundation/Player.h"
#include "Platform/AVFoundation/Tests/MovieFixtures.h"
#include "Platform/UIKit/NotificationCenter.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace moviefixtures;

namespace
{
    std::string MovieTempPath(const char* name) { return ::testing::TempDir() + "/avf_" + name; }

    class AVPlayerModelTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The run loop and the notification center are shared by the whole process, so what
            // one test leaves in them would reach the next.
            uikit::RunLoop::Main().Reset();
            uikit::RunLoop::Main().SetVirtualTime(true);
            uikit::NotificationCenter::Default().Reset();
            path = MovieTempPath("ten.mp4");
            // 10,000 units at a time scale of 1,000 make 10 s, the length that the end and clamp
            // checks below count on.
            WriteBytes(path, Mp4(0, 1000, 10000));
        }
        void TearDown() override
        {
            // Blocks registered by a test refer to its local variables, which are gone by now, so
            // they must not run again.
            uikit::RunLoop::Main().Reset();
            uikit::NotificationCenter::Default().Reset();
            std::remove(path.c_str());
        }
        // Runs the main loop in virtual time until `seconds` have passed.
        void RunFor(double seconds)
        {
            uikit::RunLoop& loop = uikit::RunLoop::Main();
            const double until = loop.Now() + seconds;
            bool reached = false;
            // The timer gives the virtual clock a time to stop at: the loop below ends with the
            // turn that runs it.
            loop.AddTimer(seconds, 0, [&] { reached = true; });
            // The cap of 10,000 turns makes a timer that never runs a failed check instead of an
            // endless loop.
            for (int i = 0; i < 10000 && !reached; ++i)
                loop.RunOneTurn(true);
            // A failed ASSERT here leaves RunFor but not the test that called it.
            ASSERT_TRUE(reached);
            // The clock must land on the timer's time and not past it: from 5 s, RunFor(2.75) ends
            // at 7.75 s.
            ASSERT_DOUBLE_EQ(until, loop.Now());
        }
        std::string path;
    };
}

TEST(MovieInfo, ReadsHandWrittenHeaders)
{
    // The duration is units over time scale: 12500 / 1000 = 12.5 s and 90000 * 7200 / 90000 = 7200
    // s. A scale of 0 has to be refused, not divided by. The error column holds a part of the
    // message.
    struct Case { std::vector<unsigned char> bytes; bool ok; bool mp4; double duration; double width; const char* error; } cases[] = {
        {Mp4(0, 1000, 12500), true, true, 12.5, 640, ""},
        {Mp4(1, 90000, 90000ull * 7200), true, true, 7200, 640, ""},
        {std::vector<unsigned char>{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, true, false, -1, 0, ""},
        {Mp4(0, 0, 100), false, true, -1, 640, "time scale of 0"},
        {Box("ftyp", {'i', 's', 'o', 'm'}), false, true, -1, 0, "no \"moov\""},
        {[] { auto b = Mp4(0, 1000, 5000); b.resize(40); return b; }(), false, true, -1, 0, "runs past the end"},
        {[] { auto b = Box("ftyp", {'i', 's', 'o', 'm'}); auto m = Box("moov", Box("free", std::vector<unsigned char>(4, 0))); b.insert(b.end(), m.begin(), m.end()); return b; }(),
         false, true, -1, 0, "no movie header"},
        {[] { auto b = Box("ftyp", {'i', 's', 'o', 'm'}); auto m = Box("moov", Box("mvhd", {0, 0, 0, 0, 1})); b.insert(b.end(), m.begin(), m.end()); return b; }(),
         false, true, -1, 0, "truncated"},
    };
    const std::string path = MovieTempPath("info.mp4");
    for (const Case& c : cases)
    {
        WriteBytes(path, c.bytes);
        avf::MovieInfo info;
        std::string error;
        EXPECT_EQ(c.ok, avf::ReadMovieInfo(path, info, error)) << error;
        EXPECT_EQ(c.mp4, info.isMp4);
        EXPECT_DOUBLE_EQ(c.duration, info.duration);
        // The width column counts only for headers that were read in full; in the other rows it is
        // not compared.
        if (c.ok && c.mp4)
        {
            EXPECT_DOUBLE_EQ(c.width, info.width);
        }
        EXPECT_NE(std::string::npos, error.find(c.error)) << error;
    }
    std::remove(path.c_str());
    avf::MovieInfo info;
    std::string error;
    // A missing file is a failure, unlike a file that merely is not MP4, which reads as true.
    EXPECT_FALSE(avf::ReadMovieInfo(MovieTempPath("missing.mp4"), info, error));
}

TEST_F(AVPlayerModelTest, BoundariesRunAsTheClockPassesThemAndTheEndIsPosted)
{
    auto item = std::make_shared<avf::PlayerItem>(path);
    ASSERT_FALSE(item->HasFailed()) << item->GetError();
    avf::Player player(item);
    std::vector<double> fired;
    // The times are out of order on purpose of the check below: 1.0 has to run before 2.5,
    // wherever they stand in the list.
    player.AddBoundaryTimeObserver({3.0, 1.0, 2.5, 20.0}, [&] { fired.push_back(player.CurrentTime()); });
    int ends = 0;
    uikit::NotificationCenter::Default().AddObserver(this, avf::kPlayerItemDidPlayToEndTimeNotification, item.get(),
                                                     [&](const uikit::Notification&) { ++ends; });
    RunFor(5);
    EXPECT_TRUE(fired.empty());   // nothing moves before Play
    player.Play();
    // 2.75 s lies between the boundaries at 2.5 and 3.0, so two of the four have run.
    RunFor(2.75);
    ASSERT_EQ(2u, fired.size());
    EXPECT_NEAR(1.0, fired[0], 1e-9);
    EXPECT_NEAR(2.5, fired[1], 1e-9);
    player.Pause();
    // Run-loop time goes on for 4 s while media time stays at 2.75.
    RunFor(4);
    EXPECT_NEAR(2.75, player.CurrentTime(), 1e-9);
    EXPECT_EQ(2u, fired.size());
    player.Play();
    // 7.25 s of the movie are left, so this passes the boundary at 3.0 and the end, where the
    // clock stops and the rate drops to 0.
    RunFor(10);
    EXPECT_EQ(3u, fired.size());   // 20 s lies past the 10 s movie
    EXPECT_EQ(1, ends);
    EXPECT_DOUBLE_EQ(10.0, player.CurrentTime());
    EXPECT_EQ(0.0, player.Rate());
}

TEST_F(AVPlayerModelTest, SeekPostsATimeJumpAndRemovedObserversStayQuiet)
{
    auto item = std::make_shared<avf::PlayerItem>(path);
    avf::Player player(item);
    int jumps = 0, a = 0, b = 0;
    // With no sender given, the block itself checks that the jump comes from this item.
    uikit::NotificationCenter::Default().AddObserver(this, avf::kPlayerItemTimeJumpedNotification, nullptr, [&](const uikit::Notification& n) {
        EXPECT_EQ(item.get(), n.sender);
        ++jumps;
    });
    player.AddBoundaryTimeObserver({4.0}, [&] { ++a; });
    // Both observers wait for the same time, so removing one shows that the token picks the
    // observer, not the time.
    const uint64_t tb = player.AddBoundaryTimeObserver({4.0}, [&] { ++b; });
    player.Play();
    player.Seek(3.5);
    EXPECT_EQ(1, jumps);
    EXPECT_NEAR(3.5, player.CurrentTime(), 1e-9);
    player.RemoveTimeObserver(tb);
    // Playback goes from 3.5 to 4.5 s and passes the boundary at 4.0 once.
    RunFor(1);
    EXPECT_EQ(1, a);
    EXPECT_EQ(0, b);
    // The player is still running, but no turn runs between a seek and the read after it, so
    // virtual time stands still and exact values can be compared.
    player.Seek(99);   // clamped to the duration
    EXPECT_DOUBLE_EQ(10.0, player.CurrentTime());
    player.Seek(-3);
    EXPECT_DOUBLE_EQ(0.0, player.CurrentTime());
    // The two clamped seeks post a jump as well.
    EXPECT_EQ(3, jumps);
}

TEST_F(AVPlayerModelTest, AFailedItemReportsFailureInsteadOfPlaying)
{
    // Replaces the fixture's movie before the item reads the header; without "moov" the item
    // fails.
    WriteBytes(path, Box("ftyp", {'i', 's', 'o', 'm'}));
    auto item = std::make_shared<avf::PlayerItem>(path);
    EXPECT_TRUE(item->HasFailed());
    avf::Player player(item);
    int failed = 0;
    uikit::NotificationCenter::Default().AddObserver(this, avf::kPlayerItemFailedToPlayToEndTimeNotification, item.get(),
                                                     [&](const uikit::Notification&) { ++failed; });
    player.Play();
    EXPECT_EQ(0, failed);   // at the next turn, not inside Play
    uikit::RunLoop::Main().RunOneTurn(false);
    EXPECT_EQ(1, failed);
    EXPECT_EQ(0.0, player.Rate());
}

TEST_F(AVPlayerModelTest, VideoBoundsFitThePictureInTheView)
{
    auto item = std::make_shared<avf::PlayerItem>(path);
    avf::Player player(item);
    avf::PlayerViewController controller;
    controller.SetPlayer(&player);
    const uikit::Rect view = controller.GetView()->GetBounds();
    const uikit::Rect v = controller.VideoBounds();
    EXPECT_DOUBLE_EQ(view.size.width, v.size.width);
    // The 640 x 360 picture fills the width and is centred in the height. In a view of 1024 x 768
    // it would be 576 high with 96 above it.
    EXPECT_DOUBLE_EQ(view.size.width * 360.0 / 640.0, v.size.height);
    EXPECT_DOUBLE_EQ((view.size.height - v.size.height) / 2, v.origin.y);
    EXPECT_DOUBLE_EQ(0, v.origin.x);
}

// The frame recorder: unprepared, ring and unbounded recording, seeking, and clearing.

#include "Runtime/Animation/AvatarPlayback.h"
#include "Runtime/Animation/Movara/AvatarRuntime.h"
#include "Runtime/Animation/Movara/StateMachine.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{
    namespace rec = movara::animation;

    // Every test gets its own one-clip controller and one controller memory built from it. The
    // recorder is handed that same memory for each frame, so a recorded frame can only keep its
    // number if the recorder copies it.
    class AvatarPlaybackTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            constant = rec::CreateSingleClipController("Clip", 0, nullptr, heap);
            ASSERT_NE(nullptr, constant);
            memory = rec::CreateControllerMemory(*constant, heap);
            ASSERT_NE(nullptr, memory);
        }
        void TearDown() override
        {
            // Undoes SetUp in reverse through the same heap: the memory was made from the
            // constant, so it goes first.
            rec::DestroyControllerMemory(memory, heap);
            rec::DestroySingleClipController(constant, heap);
        }
        // Records frame n with the pivot weight n, so each copy says which frame it is.
        void RecordNumbered(AvatarPlayback& playback, int n, float step)
        {
            // This memory is gone when the call returns, so the pivot weights that tests read
            // later must come from the recorder's own copy.
            rec::AvatarMemory avatar;
            avatar.m_PivotWeight = (float)n;
            // Overwrites the shared controller memory; a stored frame that still shows an older
            // number was copied when it was recorded.
            memory->m_FirstEval = (std::uint32_t)n;
            playback.RecordFrame(avatar, memory, step);
        }

        movara::memory::HeapAllocator heap{kMemAnimation};
        rec::ControllerConstant* constant = nullptr;
        rec::ControllerMemory* memory = nullptr;
    };

    TEST_F(AvatarPlaybackTest, AFreshRecorderHasNoTimesAndAnUnpreparedOneRefusesToRecord)
    {
        AvatarPlayback playback(kMemAnimation);
        // -1 means there is no frame. 0 could not serve, being the real time of a first frame.
        EXPECT_EQ(-1.0f, playback.GetCurrentFrameTime());
        EXPECT_EQ(-1.0f, playback.GetLastFrameTime());
        EXPECT_EQ(-1, playback.GetFrameLimit());
        LogCapture log;
        RecordNumbered(playback, 1, 0.1f);
        log.Expect(kLogTypeWarning, "Could not record Animator. Frame allocation has failed.");
        EXPECT_TRUE(log.Verify());
        EXPECT_TRUE(playback.GetFrames().empty());
        EXPECT_EQ(-1, playback.GetStartIndex());
        // Seeking an empty recorder leaves the outputs alone.
        rec::AvatarMemory* avatar = reinterpret_cast<rec::AvatarMemory*>(&playback);
        rec::ControllerMemory* controller = nullptr;
        EXPECT_EQ(0.0f, playback.SeekFrame(1.0f, avatar, controller));
        // The recorder's address is only a non-null marker and is compared, not dereferenced;
        // starting from null could not tell an untouched output from one set to null.
        EXPECT_EQ(reinterpret_cast<rec::AvatarMemory*>(&playback), avatar);
    }

    TEST_F(AvatarPlaybackTest, ARingOfThreeKeepsTheLastThreeOfFiveFrames)
    {
        AvatarPlayback playback(kMemAnimation);
        ASSERT_TRUE(playback.Prepare(3));
        ASSERT_EQ(3u, playback.GetFrames().size());
        // The first frame's time is 0 whatever the step; later ones add their step.
        const float steps[5] = {7.0f, 0.5f, 0.25f, 0.5f, 1.0f};
        // The times run 0, 0.5, 0.75, 1.25, 2.25. Frames 4 and 5 take slots 0 and 1 from frames 1
        // and 2, which leaves frame 3 in slot 2 as the oldest.
        for (int n = 1; n <= 5; ++n)
            RecordNumbered(playback, n, steps[n - 1]);
        EXPECT_EQ(2, playback.GetStartIndex());     // the slot of frame 3
        EXPECT_EQ(1, playback.GetEndIndex());       // the slot of frame 5
        EXPECT_EQ(1, playback.GetCurrentIndex());
        const float times[3] = {0.75f + 0.5f, 0.75f + 0.5f + 1.0f, 0.75f};    // slots 0, 1, 2: frames 4, 5, 3
        const int numbers[3] = {4, 5, 3};
        // Two copies for each of three slots: six different addresses show that no slot shares
        // memory with another.
        std::set<const void*> copies;
        for (int slot = 0; slot < 3; ++slot)
        {
            const RecordedFrame& frame = playback.GetFrames()[(size_t)slot];
            EXPECT_FLOAT_EQ(times[slot], frame.m_Time) << slot;
            ASSERT_NE(nullptr, frame.m_AvatarMemory);
            ASSERT_NE(nullptr, frame.m_ControllerMemory);
            EXPECT_EQ((float)numbers[slot], frame.m_AvatarMemory->m_PivotWeight) << slot;
            EXPECT_EQ((std::uint32_t)numbers[slot], frame.m_ControllerMemory->m_FirstEval) << slot;
            EXPECT_NE(memory, frame.m_ControllerMemory);
            copies.insert(frame.m_AvatarMemory);
            copies.insert(frame.m_ControllerMemory);
        }
        EXPECT_EQ(6u, copies.size());
        EXPECT_FLOAT_EQ(2.25f, playback.GetCurrentFrameTime());
        EXPECT_FLOAT_EQ(2.25f, playback.GetLastFrameTime());
    }

    TEST_F(AvatarPlaybackTest, SeekingChoosesTheFirstFrameAfterTheTimeAndMarksTheMemoryForRebinding)
    {
        AvatarPlayback playback(kMemAnimation);
        ASSERT_TRUE(playback.Prepare(3));
        for (int n = 1; n <= 5; ++n)
            RecordNumbered(playback, n, 0.5f);       // kept: frames 3, 4, 5 at 1, 1.5, 2
        struct Case
        {
            float time;
            float chosen;
            int frame;
        };
        // The comparison is strict: 0.99 gives the frame at 1, but 1 itself gives the one at 1.5.
        // With no later frame, as for 2 and 50, the newest is chosen; times before the oldest give
        // the oldest.
        const Case cases[] = {
            {-10.0f, 1.0f, 3}, {0.99f, 1.0f, 3}, {1.0f, 1.5f, 4}, {1.49f, 1.5f, 4}, {1.5f, 2.0f, 5}, {2.0f, 2.0f, 5}, {50.0f, 2.0f, 5},
        };
        for (const Case& c : cases)
        {
            rec::AvatarMemory* avatar = nullptr;
            rec::ControllerMemory* controller = nullptr;
            EXPECT_FLOAT_EQ(c.chosen, playback.SeekFrame(c.time, avatar, controller)) << c.time;
            ASSERT_NE(nullptr, avatar);
            ASSERT_NE(nullptr, controller);
            EXPECT_EQ((float)c.frame, avatar->m_PivotWeight) << c.time;
            EXPECT_FLOAT_EQ(c.chosen, playback.GetCurrentFrameTime()) << c.time;
            EXPECT_FLOAT_EQ(2.0f, playback.GetLastFrameTime());
            ASSERT_EQ(1u, controller->m_StateMachineCount);
            EXPECT_TRUE(controller->m_StateMachineMemory[0].Get()->m_ResetPlayableGraph) << c.time;
        }
        // The next record follows the frame last sought.
        rec::AvatarMemory* avatar = nullptr;
        rec::ControllerMemory* controller = nullptr;
        // Time 0 lands on frame 3 at time 1, so the next frame is stamped 1 + 0.25 = 1.25.
        // Counting from the newest frame would give 2.25.
        playback.SeekFrame(0.0f, avatar, controller);
        RecordNumbered(playback, 6, 0.25f);
        EXPECT_FLOAT_EQ(1.25f, playback.GetCurrentFrameTime());
    }

    TEST_F(AvatarPlaybackTest, LimitsOfZeroAndBelowRecordWithoutBoundAndTheLargestRingIsTheLimit)
    {
        for (std::int32_t limit : {0, -5})
        {
            AvatarPlayback playback(kMemAnimation);
            ASSERT_TRUE(playback.Prepare(limit));
            for (int n = 1; n <= 5; ++n)
                RecordNumbered(playback, n, 0.5f);
            // Nothing is overwritten here: the list grows to five, so the start stays at slot 0
            // and the end is the last entry.
            ASSERT_EQ(5u, playback.GetFrames().size()) << limit;
            EXPECT_EQ(0, playback.GetStartIndex());
            EXPECT_EQ(4, playback.GetEndIndex());
            EXPECT_FLOAT_EQ(2.0f, playback.GetLastFrameTime());
        }
        AvatarPlayback playback(kMemAnimation);
        EXPECT_TRUE(playback.Prepare(AvatarPlayback::kMaxFrameLimit));
        EXPECT_EQ((size_t)AvatarPlayback::kMaxFrameLimit, playback.GetFrames().size());
        LogCapture log;
        // A refused Prepare also gives up the ring made by the one before it: the limit is back at
        // -1 and the list is empty, so a caller cannot go on recording into the old frames.
        EXPECT_FALSE(playback.Prepare(AvatarPlayback::kMaxFrameLimit + 1));
        log.Expect(kLogTypeError, "An animator recorder cannot hold 1048577 frames; the limit is 1048576");
        EXPECT_TRUE(log.Verify());
        EXPECT_EQ(-1, playback.GetFrameLimit());
        EXPECT_TRUE(playback.GetFrames().empty());
    }

    TEST_F(AvatarPlaybackTest, AClearedRecorderStartsAgainInsideItsList)
    {
        for (std::int32_t limit : {3, 0})
        {
            AvatarPlayback playback(kMemAnimation);
            ASSERT_TRUE(playback.Prepare(limit));
            // Four frames leave the ring of three wrapped round to slot 0 and the unbounded list
            // at slot 3, so Clear has to reset the position in both forms.
            for (int n = 1; n <= 4; ++n)
                RecordNumbered(playback, n, 0.5f);
            playback.Clear();
            EXPECT_TRUE(playback.GetFrames().empty());
            EXPECT_EQ(-1.0f, playback.GetCurrentFrameTime());
            // Recording works again without a new Prepare, and the first frame's time is 0 once
            // more despite its step of 0.5.
            RecordNumbered(playback, 9, 0.5f);
            EXPECT_EQ(0, playback.GetCurrentIndex()) << limit;
            EXPECT_EQ(0.0f, playback.GetCurrentFrameTime()) << limit;
            rec::AvatarMemory* avatar = nullptr;
            rec::ControllerMemory* controller = nullptr;
            // An empty recorder also returns 0 from a seek, so the pointer and the pivot weight
            // have to show that a frame was found.
            EXPECT_EQ(0.0f, playback.SeekFrame(5.0f, avatar, controller));
            ASSERT_NE(nullptr, avatar);
            EXPECT_EQ(9.0f, avatar->m_PivotWeight);
        }
    }
} // namespace

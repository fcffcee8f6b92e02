/*
 * Checks that ReadTextClip builds an animation clip from text records, and that the result
 * survives serialization and use in a level. Curve records are read into legacy clips or clips for
 * animators, muscle records into humanoid slots, and malformed texts must give an exact message.
 * The tests evaluate the built curves at times between keys, where wrong slopes or a wrong merge
 * would show. The last test goes through SceneAssets, which reads clip files from a folder and
 * hands out path ids. The expected values are worked out from the shared sample, so a change to
 * its keys changes them too.
 */
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Tools/ContentBuilder/ObjectFileBuilder.h"
#include "Tools/ContentBuilder/SceneContent.h"
#include "Tools/ContentBuilder/TextClip.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
    class TextClipBuilderTest : public ObjectOperationsFixture
    {
    protected:
        AnimationClip& MakeTextClip() { return MakeAsset<AnimationClip>("textclip"); }
    };

    // The x keys lie at 0 and 1 s, the y keys at 0 and 2 s, so joining them in one vector curve
    // needs keys that the text does not give. The y and Euler curves set the clip's end at 2 s.
    const char* const kTextClipSample =
        "# a cube moving right and up while it turns\n"
        "samplerate 30\n"
        "wrapmode 2\n"
        "curve Cube Transform m_LocalPosition.x\n"
        "key 0 0\n"
        "key 1 2 0.5 0.5\n"
        "curve Cube Transform m_LocalPosition.y\n"
        "key 0 1\n"
        "key 2 3\n"
        "curve Cube Transform m_LocalEuler.y   # degrees\n"
        "key 0 0\n"
        "key 2 90\n";

    TEST_F(TextClipBuilderTest, ALegacyClipIsBuiltFromTextWithItsMeasuredConstantSize)
    {
        AnimationClip& clip = MakeTextClip();
        std::istringstream text(kTextClipSample);
        std::string error;
        ASSERT_TRUE(ReadTextClip(text, "cube.clip.txt", clip, &error)) << error;
        EXPECT_TRUE(clip.IsLegacy());
        EXPECT_EQ(30.0f, clip.frameRate());
        EXPECT_EQ(2, clip.wrapMode());
        // The x and y records name the same path and property, so they become one vector curve,
        // not two. The assertion also guards the [0] below.
        ASSERT_EQ(1u, clip.GetPositionCurves().size());
        EXPECT_STREQ("Cube", clip.GetPositionCurves()[0].path.c_str());
        const AnimationCurveVec3& position = clip.GetPositionCurves()[0].curve;
        ASSERT_GE(position.GetKeyCount(), 2);
        // x: a Hermite segment from (0, 0) to (1, 2) with slopes 0 and 0.5, at t = 0.5:
        // h01 * 2 + h11 * 0.5 = 0.5 * 2 + (-0.125) * 0.5.
        EXPECT_NEAR(1.0f - 0.0625f, position.Evaluate(0.5f).x, 1e-5f);
        // y: from (0, 1) to (2, 3) with zero slopes, at s = 0.75: 1 + 2 * (3s² - 2s³); the key
        // that x's key at 1 adds to y keeps the segment's shape.
        EXPECT_NEAR(1.0f + 2.0f * 0.84375f, position.Evaluate(1.5f).y, 1e-5f);
        ASSERT_EQ(1u, clip.GetEulerCurves().size());
        // With zero slopes from 0 to 90 over 2 s, t = 1 is s = 0.5, where 3s² - 2s³ = 0.5: half of
        // 90 degrees.
        EXPECT_NEAR(45.0f, clip.GetEulerCurves()[0].curve.Evaluate(1.0f).y, 1e-4f);

        // The stored constant: 2400 bytes, a zero Clip of 80 and a zero value array constant of 16.
        EXPECT_EQ(2496u, clip.GetMuscleClipSize());
        // A round trip through the binary format: the clip is written to memory, and the bytes are
        // read into a second clip.
        BlockMemoryCacheWriter sink(kMemSerialization);
        BinaryWriteTransfer write(0);
        write.SetupWrite(&sink);
        clip.TransferBinaryWrite(write);
        // Writing is completed before the sink is copied, so that the copy holds the whole object.
        write.CompleteWriting();
        dynamic_array<uint8_t> written(kMemSerialization);
        sink.CopyTo(written);
        std::vector<uint8_t> bytes(written.begin(), written.end());

        AnimationClip& back = MakeTextClip();
        SerializationTests::ByteSource source(bytes);
        BinaryReadTransfer read(0);
        read.SetupRead(&source.Cacher(), 0, bytes.size());
        back.TransferBinaryRead(read);
        // The read has to end exactly at the last byte. A smaller count would mean a field that is
        // written but not read, a larger one a field that is read but not written.
        EXPECT_EQ(bytes.size(), read.EndRead());
        ASSERT_EQ(1u, back.GetConstantAllocator().GetBlockCount());
        // The cursor stands 2496 bytes past the start of the only block: reading used exactly the
        // size measured when the clip was built, with no second block.
        EXPECT_EQ(back.GetConstantAllocator().GetHead()->dataStart + 2496, back.GetConstantAllocator().GetCursor());
        ASSERT_EQ(1u, back.GetPositionCurves().size());
        // The same point as before the round trip, 0.9375, so the keys and their slopes came
        // through.
        EXPECT_NEAR(1.0f - 0.0625f, back.GetPositionCurves()[0].curve.Evaluate(0.5f).x, 1e-5f);
    }

    TEST_F(TextClipBuilderTest, AClipForAnimatorsPlaysTheWholeRangeOfItsCurves)
    {
        // The legacy line is put in front of the sample, so both kinds of clip are built from the
        // same curves.
        struct Case { const char* legacyLine; bool legacy; };
        const Case cases[] = { { "legacy 1\n", true }, { "legacy 0\n", false } };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.legacyLine);
            AnimationClip& clip = MakeTextClip();
            std::istringstream text(std::string(c.legacyLine) + kTextClipSample);
            std::string error;
            ASSERT_TRUE(ReadTextClip(text, "cube.clip.txt", clip, &error)) << error;
            EXPECT_EQ(c.legacy, clip.IsLegacy());
            // Both kinds have a constant; the times below are checked for the animator kind alone.
            ASSERT_NE(nullptr, clip.GetClipConstant());
            if (c.legacy)
                continue;
            // The sample's keys run from 0 to 2 s: so do the settings and the built constant.
            EXPECT_EQ(0.0f, clip.GetSettings().startTime);
            // The latest key of all the curves counts: x ends at 1 s, but y and the Euler curve
            // end at 2 s.
            EXPECT_EQ(2.0f, clip.GetSettings().stopTime);
            EXPECT_EQ(0.0f, clip.GetClipConstant()->m_StartTime);
            EXPECT_EQ(2.0f, clip.GetClipConstant()->m_StopTime);
            EXPECT_TRUE(clip.HasClipConstant());
        }
    }

    // Humanoid curves: their names hold spaces, the rest of the line is the name (trailing blanks
    // and a comment left out); each lands in its slot of the constant, and the clip is a human motion.
    TEST_F(TextClipBuilderTest, MuscleCurvesFillTheirSlotsOfAnAnimatorClip)
    {
        AnimationClip& clip = MakeTextClip();
        std::istringstream text("legacy 0\n"
                                "muscle Left Arm Down-Up   # the first arm muscle\n"
                                "key 0 0.5\n"
                                "key 1 -0.6\n"
                                "muscle RootT.y\n"
                                "key 0 1\n"
                                "key 2 1\n");
        std::string error;
        ASSERT_TRUE(ReadTextClip(text, "m.txt", clip, &error)) << error;
        // Asserted because the constant is dereferenced below.
        ASSERT_TRUE(clip.HasClipConstant());
        EXPECT_TRUE(clip.IsHumanMotion());
        const movara::animation::ClipMuscleConstant& constant = *clip.GetClipConstant();
        // Slot 42 is the first muscle, "Left Arm Down-Up" is muscle 39; "RootT.y" is slot 8.
        EXPECT_NE(-1, constant.m_IndexArray[42 + 39]);
        EXPECT_NE(-1, constant.m_IndexArray[8]);
        // Muscle 40 was not given, so slot 82 stays -1 while slot 81 is filled: a curve does not
        // spill into its neighbour.
        EXPECT_EQ(-1, constant.m_IndexArray[42 + 40]);
        // The arm's last key is at 1 s and RootT.y's at 2 s; the later one ends the clip.
        EXPECT_EQ(2.0f, constant.m_StopTime);
    }

    TEST_F(TextClipBuilderTest, MalformedTextIsRefusedWithTheLineAndTheReason)
    {
        struct Case { const char* text; const char* message; };
        const Case cases[] = {
            { "key 0 1\n", "c.txt:1: a key before any curve" },
            { "curve - Transform m_LocalPosition.x\nkey 0 1 2\n", "c.txt:2: a key with an in slope needs its out slope" },
            { "curve - NoSuchClass m_X\n", "c.txt:1: no class 'NoSuchClass' is registered" },
            { "\nsamplerate 0\n", "c.txt:2: expected samplerate <frames per second above 0>" },
            { "wobble 3\n", "c.txt:1: unknown record 'wobble'" },
            { "wrapmode 1 2\n", "c.txt:1: unexpected '2'" },
            { "curve Cube Transform\n", "c.txt:1: expected curve <path> <Class> <attribute>" },
            { "legacy 2\n", "c.txt:1: expected legacy 0|1" },
            { "legacy -1\n", "c.txt:1: expected legacy 0|1" },
            { "legacy\n", "c.txt:1: expected legacy 0|1" },
            { "legacy 0\n", "c.txt: the clip's curves give no clip constant" },
            { "muscle Left Arm Up-Down\n", "c.txt:1: no humanoid curve is named 'Left Arm Up-Down'" },
            { "muscle\n", "c.txt:1: no humanoid curve is named ''" },
        };
        for (const Case& c : cases)
        {
            AnimationClip& clip = MakeTextClip();
            std::istringstream text(c.text);
            std::string error;
            EXPECT_FALSE(ReadTextClip(text, "c.txt", clip, &error)) << c.text;
            // error is a std::string, so the characters are compared, not the pointers.
            EXPECT_EQ(c.message, error) << c.text;
        }
    }

    TEST_F(TextClipBuilderTest, SceneAssetsReadAClipFileOnceAndStoreItInTheLevel)
    {
        TemporaryFolder folder;
        folder.MakeFolder("Clips");
        folder.WriteFile("Clips/cube.clip.txt", kTextClipSample);
        folder.WriteFile("Clips/bad.clip.txt", "curve Cube Transform m_LocalPosition.x\nkey x\n");
        ContentBuilder::ObjectFileBuilder level;
        // Passed to SceneAssets by reference: storing the first clip moves it from 7 to 8.
        int64_t pathID = 7;
        std::vector<Object*> created;
        {
            ContentBuilder::SceneAssets assets(folder.Path(), level, pathID, created);
            std::string error;
            AnimationClip* clip = assets.GetClip("Clips/cube.clip.txt", &error);
            ASSERT_NE(nullptr, clip) << error;
            // The clip is named after its file, without the folder and without ".clip.txt".
            EXPECT_STREQ("cube", clip->GetName());
            EXPECT_TRUE(clip->IsLegacy());
            EXPECT_EQ(2496u, clip->GetMuscleClipSize());
            // A second request for the same path gives the same object and takes no new path id.
            EXPECT_EQ(clip, assets.GetClip("Clips/cube.clip.txt", &error));
            EXPECT_EQ(8, pathID);

            // A file that cannot be read and a file that cannot be parsed give different messages.
            // The second passes on the parser's own, with the requested path as the file name.
            EXPECT_EQ(nullptr, assets.GetClip("Clips/none.clip.txt", &error));
            EXPECT_EQ("cannot read the clip Clips/none.clip.txt", error);
            EXPECT_EQ(nullptr, assets.GetClip("Clips/bad.clip.txt", &error));
            EXPECT_EQ("Clips/bad.clip.txt:2: expected key <time> <value> [<in slope> <out slope>]", error);
            // Neither failure used up a path id.
            EXPECT_EQ(8, pathID);
        }
        // The clips outlive the SceneAssets that made them, so the test destroys them once that
        // scope has ended.
        for (Object* object : created)
            DestroySingleObject(object);
    }
}

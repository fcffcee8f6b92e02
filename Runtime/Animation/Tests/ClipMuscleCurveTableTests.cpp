/*
 * Checks the table that maps the CRC-32 hash of a muscle curve name to one of 200 slots, and a
 * slot back to its name. zlib computes the expected hashes from the text, so the table is measured
 * against an independent implementation. Lookups run on known pairs and on misses, then the whole
 * hash index is walked to show that hashes, slots and names are distinct. The last test covers the
 * lifecycle: cleanup drops the names, lookup by hash goes on working, and a new initialisation
 * brings the names back.
 */
#include "Runtime/Animation/ClipMuscleCurveTable.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <set>
#include <string>

namespace
{
    // zlib is the reference for the table's own CRC-32.
    uint32_t MuscleTableZlibCrc(const std::string& text)
    {
        return (uint32_t)crc32(0L, reinterpret_cast<const Bytef*>(text.data()), (uInt)text.size());
    }

    class ClipMuscleCurveTableTest : public ::testing::Test
    {
    protected:
        // Runs before each test with no matching teardown, so within one process the table is
        // initialised repeatedly and a further call has to be harmless.
        void SetUp() override { InitializeClipMuscleCurveTable(); }
    };

    TEST_F(ClipMuscleCurveTableTest, NamesHashToTheirSlots)
    {
        // Many entries sit at the edge of a group, where a miscount earlier in the table would
        // show: the left hand's fingers end at 116 and the right hand's begin at 117.
        const struct
        {
            const char* name;
            int32_t slot;
        } cases[] = {
            {"MotionT.x", 0},
            {"MotionQ.w", 6},
            {"RootT.x", 7},
            {"RootQ.w", 13},
            {"LeftFootT.x", 14},
            {"LeftFootQ.x", 17},
            {"RightFootT.x", 21},
            {"LeftHandQ.w", 34},
            {"RightHandQ.w", 41},
            {"Spine Front-Back", 42},
            {"Jaw Close", 61},
            {"Right Hand In-Out", 96},
            {"LeftHand.Thumb.1 Stretched", 97},
            {"LeftHand.Thumb.Spread", 98},
            {"LeftHand.Index.1 Stretched", 101},
            {"LeftHand.Little.3 Stretched", 116},
            {"RightHand.Thumb.1 Stretched", 117},
            {"RightHand.Little.3 Stretched", 136},
            {"SpineTDOF.x", 137},
            {"ChestTDOF.y", 141},
            {"LeftToesTDOF.z", 163},
            {"RightHandTDOF.z", 199},
        };
        for (const auto& c : cases)
        {
            EXPECT_EQ(c.slot, FindClipMuscleCurveIndex(MuscleTableZlibCrc(c.name))) << c.name;
            EXPECT_STREQ(c.name, GetClipMuscleCurveName(c.slot).c_str());
        }
    }

    TEST_F(ClipMuscleCurveTableTest, OtherHashesAreNotFound)
    {
        const char* const misses[] = {"m_LocalPosition", "", "motiont.x", "RootQ.w ", "SpineTDOF.w"};
        for (const char* miss : misses)
            EXPECT_EQ(-1, FindClipMuscleCurveIndex(MuscleTableZlibCrc(miss))) << miss;
        // The terminator is never hashed: the name with its zero byte is another hash.
        const std::string withZero("MotionT.x", 10);
        EXPECT_EQ(-1, FindClipMuscleCurveIndex(MuscleTableZlibCrc(withZero)));
        EXPECT_EQ(0u, MuscleTableZlibCrc(""));
    }

    TEST_F(ClipMuscleCurveTableTest, TheIndexIsSortedAndEveryNameDistinct)
    {
        const ClipMuscleCurveHashEntry* entries = GetClipMuscleCurveHashEntries();
        std::set<uint32_t> slots;
        std::set<std::string> names;
        for (int i = 0; i < kClipMuscleCurveCount; ++i)
        {
            if (i > 0)
            {
                // Strictly less, so this also rules out two names sharing a hash, which a lookup
                // by hash could not tell apart.
                EXPECT_LT(entries[i - 1].hash, entries[i].hash) << i;
            }
            const std::string name = GetClipMuscleCurveName((int32_t)entries[i].slot).c_str();
            EXPECT_EQ(MuscleTableZlibCrc(name), entries[i].hash) << name;
            EXPECT_EQ((int32_t)entries[i].slot, FindClipMuscleCurveIndex(entries[i].hash));
            slots.insert(entries[i].slot);
            names.insert(name);
        }
        EXPECT_EQ(200u, slots.size());
        EXPECT_EQ(200u, names.size());
        // 200 distinct unsigned slots with a maximum of 199 can only be 0 to 199 without a gap.
        EXPECT_EQ(199u, *slots.rbegin());
        // Slot 200 is one past the table.
        EXPECT_STREQ("", GetClipMuscleCurveName(200).c_str());
        // -1 is what a failed lookup returns, so passing a miss straight on yields an empty name.
        EXPECT_STREQ("", GetClipMuscleCurveName(-1).c_str());
    }

    TEST_F(ClipMuscleCurveTableTest, CleanupReleasesTheNamesButKeepsTheIndex)
    {
        CleanupClipMuscleCurveTable();
        EXPECT_STREQ("", GetClipMuscleCurveName(0).c_str());
        EXPECT_EQ(13, FindClipMuscleCurveIndex(MuscleTableZlibCrc("RootQ.w")));
        InitializeClipMuscleCurveTable();
        EXPECT_STREQ("RootQ.w", GetClipMuscleCurveName(13).c_str());
    }
}

// The human trait tables, in their own process: empty until the engine's start-up callbacks run,
// built by them, released by the clean-up ones, and rebuilt the same way.

#include "Runtime/Animation/Movara/HumanTraits.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

#include <string>

// Turns off the static initialisation that the test boot would run, so that the test can call
// RunStaticInitCreate and RunStaticInitDestroy itself and look at the tables on both sides of
// each. One helper expects six empty tables, the other expects them full. The test alternates the
// two around the start-up and clean-up calls, then does the same with the direct build and release
// functions.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace
{
    namespace htmva = movara::animation;

    // Gives gtest a std::string to compare, so a literal on the other side is matched by its
    // characters and not by its address.
    std::string HumanTraitText(const core::string& text) { return std::string(text.c_str()); }

    void HumanTraitExpectEmpty()
    {
        EXPECT_EQ(0u, htmva::GetHumanTraitMuscleNames().size());
        EXPECT_EQ(0u, htmva::GetHumanTraitBoneNames().size());
        EXPECT_EQ(0u, htmva::GetHumanTraitPublicBoneOrder().size());
        EXPECT_EQ(0u, htmva::GetHumanTraitInternalToPublic().size());
        EXPECT_EQ(0u, htmva::GetHumanTraitPublicBoneNames().size());
        EXPECT_EQ(0u, htmva::GetHumanTraitSubtreeMasses().size());
    }

    void HumanTraitExpectTables()
    {
        const dynamic_array<core::string>& muscles = htmva::GetHumanTraitMuscleNames();
        // A failed ASSERT leaves only this helper, not the calling test. It stops the lookups
        // below from indexing a table of the wrong size.
        ASSERT_EQ(95u, muscles.size());
        // The cases sit where blocks meet. Finger muscles start at 55 with four per finger, so the
        // left index starts at 59; each hand has 20, giving 55 to 74 and 75 to 94.
        const struct { size_t index; const char* name; } muscleCases[] = {
            { 0, "Spine Front-Back" }, { 54, "Right Hand In-Out" }, { 55, "Left Thumb 1 Stretched" }, { 56, "Left Thumb Spread" },
            { 59, "Left Index 1 Stretched" }, { 74, "Left Little 3 Stretched" }, { 75, "Right Thumb 1 Stretched" }, { 94, "Right Little 3 Stretched" },
        };
        for (const auto& c : muscleCases)
            EXPECT_EQ(c.name, HumanTraitText(muscles[c.index])) << c.index;

        const dynamic_array<core::string>& bones = htmva::GetHumanTraitBoneNames();
        ASSERT_EQ(55u, bones.size());
        // Fingers have three bones each from 25 on, so the left hand fills 25 to 39 and the right
        // hand 40 to 54.
        const struct { size_t index; const char* name; } boneCases[] = {
            { 0, "Hips" }, { 9, "UpperChest" }, { 24, "Jaw" }, { 25, "Left Thumb Proximal" }, { 27, "Left Thumb Distal" },
            { 28, "Left Index Proximal" }, { 39, "Left Little Distal" }, { 40, "Right Thumb Proximal" }, { 54, "Right Little Distal" },
        };
        for (const auto& c : boneCases)
            EXPECT_EQ(c.name, HumanTraitText(bones[c.index])) << c.index;

        const dynamic_array<std::int32_t>& order = htmva::GetHumanTraitPublicBoneOrder();
        const dynamic_array<std::int32_t>& inverse = htmva::GetHumanTraitInternalToPublic();
        const dynamic_array<core::string>& publicNames = htmva::GetHumanTraitPublicBoneNames();
        ASSERT_EQ(55u, order.size());
        ASSERT_EQ(55u, inverse.size());
        ASSERT_EQ(55u, publicNames.size());
        // The public order moves UpperChest, internal index 9, to the end. Entries up to 8 keep
        // their index, 9 to 53 map to one higher, and 54 maps back to 9.
        EXPECT_EQ(8, order[8]);
        EXPECT_EQ(10, order[9]);
        EXPECT_EQ(54, order[53]);
        EXPECT_EQ(9, order[54]);
        EXPECT_EQ("UpperChest", HumanTraitText(publicNames[54]));
        EXPECT_EQ("Neck", HumanTraitText(publicNames[9]));
        EXPECT_EQ("Right Little Distal", HumanTraitText(publicNames[53]));
        for (std::int32_t i = 0; i < 55; ++i)
        {
            // Holding for all 55 entries, this also shows that no internal bone appears twice in
            // the order.
            EXPECT_EQ(i, inverse[order[i]]) << i;
            EXPECT_EQ(HumanTraitText(bones[order[i]]), HumanTraitText(publicNames[i])) << i;
        }

        const dynamic_array<float>& masses = htmva::GetHumanTraitSubtreeMasses();
        ASSERT_EQ(55u, masses.size());
        const float expected[25] = { 82.5f, 15, 15, 5, 5, 1, 1, 40.5f, 38, 26, 5, 4, 4.5f, 4.5f, 4, 4, 2, 2, 0.5f, 0.5f, 0.2f, 0.2f, 0, 0, 0 };
        for (int bone = 0; bone < 25; ++bone)
            EXPECT_NEAR(expected[bone], masses[bone], 1e-5f) << bone;
        // From 25 on come the finger bones, which must be exactly zero, so no tolerance is given.
        for (int bone = 25; bone < 55; ++bone)
            EXPECT_EQ(0.0f, masses[bone]) << bone;
    }

    TEST(MovaraHumanTraitTables, BuiltAtStartAndReleasedAtCleanup)
    {
        HumanTraitExpectEmpty();
        RunStaticInitCreate();
        HumanTraitExpectTables();
        RunStaticInitDestroy();
        HumanTraitExpectEmpty();

        // Building twice gives the same tables, not doubled ones.
        htmva::InitializeHumanTraitTables();
        htmva::InitializeHumanTraitTables();
        HumanTraitExpectTables();
        // One clean-up is enough after two builds, so the builds are not counted.
        htmva::CleanupHumanTraitTables();
        HumanTraitExpectEmpty();
    }
} // namespace

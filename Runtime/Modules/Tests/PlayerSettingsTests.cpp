/*
 * Checks three settings managers: what a read does with old or out-of-range data, what the
 * consistency pass changes, and how lookups answer bad input. Most tests create an object from
 * code, set its fields directly, run a pass over it (CheckConsistency, AwakeFromLoad, or a write
 * and read) and look at the result. Each test destroys the objects it created. The quality test
 * also installs a process-wide preference reader, which has to be set back to null so that it does
 * not reach later tests.
 */
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace SerializationTests;

namespace
{
    // A player-settings record as an older version wrote it: former field names, layout 12, the
    // former splash background, and out-of-range values.
    struct OldPlayerSettingsRecord
    {
        DECLARE_SERIALIZE_NO_PPTR(PlayerSettings)
        core::string iPhoneBundleVersion = "3.2";
        int defaultWebScreenWidth = 800;
        bool overrideIPodMusic = true;
        // Outside the accepted range; the test expects it to come back as 1.
        int m_ActiveColorSpace = 7;
        // Three entries where the current settings hold six, so the read-back has to fill up the
        // rest.
        std::vector<int> m_StackTraceTypes = {0, 2, 0};
        int targetPixelDensity = 5000;
        float color[4] = {34.0f / 255.0f, 44.0f / 255.0f, 54.0f / 255.0f, 1.0f};
    };

    // Building the type tree and writing the bytes both go through this function, so the tree
    // describes exactly the bytes that are read with it. Order and names here are the stored
    // layout.
    template<class TransferFunction>
    void OldPlayerSettingsRecord::Transfer(TransferFunction& transfer)
    {
        // The layout number takes part in a conversion: together with the colour below, 12 is what
        // gets the splash background replaced.
        transfer.SetVersion(12);
        transfer.Transfer(iPhoneBundleVersion, "iPhoneBundleVersion");
        transfer.Transfer(defaultWebScreenWidth, "defaultWebScreenWidth");
        transfer.Transfer(overrideIPodMusic, "Override IPod Music");
        // The bool before takes one byte, so the stream is padded before the next int.
        transfer.Align();
        transfer.Transfer(m_ActiveColorSpace, "m_ActiveColorSpace");
        transfer.Transfer(m_StackTraceTypes, "m_StackTraceTypes");
        transfer.Transfer(targetPixelDensity, "targetPixelDensity");
        // The float array is copied into a SettingsColor so that the stored field has the
        // structure the settings read. A local copy is enough because this record is only written.
        SettingsColor background{color[0], color[1], color[2], color[3]};
        transfer.Transfer(background, "m_SplashScreenBackgroundColor");
    }

    TEST(PlayerSettings, RecordOfAnOlderVersionIsReadUnderItsFormerNamesAndCorrected)
    {
        // Must come before the read. Without the renames the three former names would match no
        // current field, and the first three expectations would see defaults.
        RegisterPlayerSettingsFieldRenames();
        OldPlayerSettingsRecord old;
        std::shared_ptr<TypeTree> tree = BuildTree(old, "PlayerSettings");
        PlayerSettings* settings = CreateObjectFromCode<PlayerSettings>();
        ReadTypeTree(*settings, *tree, Write(old), "PlayerSettings");
        // Called by hand after the read, so the range corrections below do not depend on the read
        // making them.
        settings->CheckConsistency();

        EXPECT_STREQ("3.2", settings->bundleVersion.c_str());
        EXPECT_EQ(800, settings->defaultScreenWidthWeb);
        EXPECT_TRUE(settings->muteOtherAudioSources);
        EXPECT_EQ(1, settings->GetActiveColorSpace());
        // The stored 0, 2, 0 stay in place and the list grows to six entries, the new ones set to
        // 1.
        EXPECT_EQ((std::vector<int>{0, 2, 0, 1, 1, 1}), settings->m_StackTraceTypes);
        EXPECT_EQ(1000, settings->targetPixelDensity);
        // Layout 12 with the former default background gets the current one.
        EXPECT_EQ(35.0f / 255.0f, settings->splash.backgroundColor.r);
        EXPECT_EQ(31.0f / 255.0f, settings->splash.backgroundColor.g);
        // Fields the old record lacks keep their defaults.
        EXPECT_EQ(1024, settings->defaultScreenWidth);
        EXPECT_STREQ("public.app-category.games", settings->macAppStoreCategory.c_str());
        EXPECT_EQ((std::vector<int>{0}), settings->m_ColorGamuts);
        DestroySingleObject(settings);
    }

    TEST(PlayerSettings, ConsistencyClampsAndOrientationRange)
    {
        PlayerSettings* settings = CreateObjectFromCode<PlayerSettings>();
        // The lower end of the range that the old record tests at its top: -3 becomes 0 here, 7
        // becomes 1 there.
        settings->m_ActiveColorSpace = -3;
        // Raised to 30; with the 5000 of the old record brought down to 1000, both ends of the
        // density range are covered.
        settings->targetPixelDensity = 0;
        settings->xboxOnePresentImmediateThreshold = 400;
        settings->CheckConsistency();
        EXPECT_EQ(0, settings->m_ActiveColorSpace);
        EXPECT_EQ(30, settings->targetPixelDensity);
        EXPECT_EQ(100u, settings->xboxOnePresentImmediateThreshold);

        settings->allowedAutorotateToLandscapeLeft = false;
        EXPECT_TRUE(settings->GetAutoRotationAllowed(0));
        EXPECT_FALSE(settings->GetAutoRotationAllowed(3));
        // The capture starts just before the call with 4, so the error has to come from that call
        // and not from the lookups of 0 and 3.
        LogCapture log;
        EXPECT_FALSE(settings->GetAutoRotationAllowed(4));
        EXPECT_TRUE(log.Contains(kLogTypeError, "orientation out of range"));
        DestroySingleObject(settings);
    }

    TEST(PlayerSettings, WrittenAndReadBackUnchanged)
    {
        PlayerSettings* settings = CreateObjectFromCode<PlayerSettings>();
        settings->productName = "Biology";
        settings->xboxOneXResolution = 9;
        settings->m_SupportedAspectRatios.ratio5x4 = false;
        settings->androidMaxAspectRatio = 1.5f;
        const std::vector<uint8_t> bytes = Write(*settings);
        PlayerSettings* back = CreateObjectFromCode<PlayerSettings>();
        // ReadBinary returns how many bytes it consumed. Equality shows that reading walks the
        // same fields and padding as writing; a field handled on one side only would shift
        // everything after it.
        EXPECT_EQ(bytes.size(), ReadBinary(*back, bytes));
        EXPECT_STREQ("Biology", back->productName.c_str());
        EXPECT_EQ(9, back->xboxOneXResolution);
        EXPECT_FALSE(back->m_SupportedAspectRatios.ratio5x4);
        EXPECT_EQ(1.5f, back->androidMaxAspectRatio);
        EXPECT_EQ(bytes.size() % 4, 0u);
        DestroySingleObject(settings);
        DestroySingleObject(back);
    }

    TEST(BuildSettings, SceneNamesResolveByShortNameShortPathAndFullPath)
    {
        BuildSettings* build = CreateObjectFromCode<BuildSettings>();
        build->scenes = {"Assets/Intro.zolva", "Assets/Scenes/Main.zolva", "Other/A.zolva"};
        // The scene list was set by hand, so the awake step that follows a load is run by hand
        // too, before the lookups.
        build->AwakeFromLoad(kAwakeFromLoadDefault);
        EXPECT_EQ(1, build->GetSceneIndex("main"));
        EXPECT_EQ(1, build->GetSceneIndex("Scenes/Main"));
        EXPECT_EQ(1, build->GetSceneIndex("assets/scenes/main.zolva"));
        // A path outside Assets keeps its first folder in the short form; only the extension is
        // dropped.
        EXPECT_EQ(2, build->GetSceneIndex("Other/A"));
        // Names match as a whole: "Mai" is just a prefix of "Main" and gives -1.
        EXPECT_EQ(-1, build->GetSceneIndex("Mai"));
        // A folder in the query has to match as well; the lookup does not fall back to the bare
        // name.
        EXPECT_EQ(-1, build->GetSceneIndex("Nope/Main"));
        EXPECT_STREQ("level0", build->GetLevelName(0).c_str());
        EXPECT_STREQ("level2", build->GetLevelName(2).c_str());
        EXPECT_STREQ("", build->GetScenePathAtIndex(3).c_str());
        EXPECT_STREQ("", build->GetScenePathAtIndex(-1).c_str());
        DestroySingleObject(build);

        EXPECT_STREQ("Assets/Scenes/Main.zolva", ToFullScenePath("Scenes/Main").c_str());
        EXPECT_STREQ("Assets/Scenes/Main.zolva", ToFullScenePath("Assets/Scenes/Main.zolva").c_str());
        // The extension test is case-sensitive, unlike the scene lookup, so ".ZOLVA" does not
        // count and a second extension is added.
        EXPECT_STREQ("Assets/Scenes/Main.ZOLVA.zolva", ToFullScenePath("Assets/Scenes/Main.ZOLVA").c_str());
        EXPECT_STREQ("Other/A", ToShortScenePath("Other/A.zolva").c_str());
        EXPECT_STREQ("Scenes/Main", ToShortScenePath("Assets/Scenes/Main.zolva").c_str());
        EXPECT_TRUE(StartsWithPath("Assets/Scenes/A.zolva", "Assets/"));
        // The prefix has to end at a folder boundary, so "Assets" does not match "AssetsX".
        EXPECT_FALSE(StartsWithPath("AssetsX/A.zolva", "Assets"));
        EXPECT_TRUE(StartsWithPath("anything", ""));
    }

    TEST(BuildSettings, DataFromEnginesBefore500a1IsMarkedIncompatible)
    {
        struct Case
        {
            const char* version;
            bool incompatible;
        };
        // 5.0.0a1 is the boundary itself and still compatible. 2018.2.8f1 shows that the major
        // number is compared as a number: as text, "2018" would sort before "5".
        for (Case c : {Case{"5.0.0a1", false}, Case{"4.7.2f1", true}, Case{"2018.2.8f1", false}, Case{"1.6.0", true}})
        {
            BuildSettings* build = CreateObjectFromCode<BuildSettings>();
            build->m_Version = c.version;
            const std::vector<uint8_t> bytes = Write(*build);
            BuildSettings* back = CreateObjectFromCode<BuildSettings>();
            // One capture per round, so the error of one case cannot satisfy the next.
            LogCapture log;
            ReadBinary(*back, bytes);
            EXPECT_EQ(c.incompatible, back->IsIncompatible()) << c.version;
            EXPECT_EQ(c.incompatible, log.Contains(kLogTypeError, "Incompatible build settings.")) << c.version;
            DestroySingleObject(build);
            DestroySingleObject(back);
        }
    }

    // A global because the reader is a plain function pointer and has no argument to carry the
    // value in.
    int gSavedQuality = 0;
    int SavedQuality(const char*, int) { return gSavedQuality; }
    // Behaves as if nothing had been saved, which leaves the index the settings already hold.
    int NoSavedQuality(const char*, int fallback) { return fallback; }

    TEST(QualitySettings, LevelsAreClampedAndTheSavedPreferenceIsClampedToTheList)
    {
        QualitySettings* quality = CreateObjectFromCode<QualitySettings>();
        quality->Reset();
        // Points into the vector, so it may be used only until the list is cleared further down.
        QualitySetting& level = quality->m_QualitySettings[0];
        // Values between the supported steps go down to the next one: antiAliasing 3 becomes 2, 6
        // becomes 4 and 16 becomes 8; three cascades or blend weights become 2.
        level.antiAliasing = 3;
        level.shadowCascades = 3;
        level.blendWeights = 3;
        level.lodBias = 0.0f;
        // NaN compares false with every number, so a clamp made of plain comparisons could let it
        // through; the expected result is 0.
        level.shadowDistance = std::nanf("");
        level.streamingMipmapsMemoryBudget = 9000.0f;
        quality->m_QualitySettings[1].antiAliasing = 6;
        quality->m_QualitySettings[2].antiAliasing = 16;
        // Far past the six levels, so it ends at the last index, 5.
        quality->m_CurrentQuality = 40;
        quality->CheckConsistency();
        EXPECT_EQ(2, level.antiAliasing);
        EXPECT_EQ(2, level.shadowCascades);
        EXPECT_EQ(2, level.blendWeights);
        EXPECT_EQ(0.01f, level.lodBias);
        EXPECT_EQ(0.0f, level.shadowDistance);
        EXPECT_EQ(4096.0f, level.streamingMipmapsMemoryBudget);
        EXPECT_EQ(4, quality->m_QualitySettings[1].antiAliasing);
        EXPECT_EQ(8, quality->m_QualitySettings[2].antiAliasing);
        EXPECT_EQ(5, quality->GetCurrentIndex());

        struct Case
        {
            int saved, expected;
        };
        for (Case c : {Case{9, 5}, Case{-2, 0}, Case{3, 3}})
        {
            gSavedQuality = c.saved;
            SetQualityPreferenceReader(&SavedQuality);
            quality->AwakeFromLoad(kAwakeFromLoadDefault);
            EXPECT_EQ(c.expected, quality->GetCurrentIndex()) << c.saved;
        }
        SetQualityPreferenceReader(&NoSavedQuality);
        quality->m_CurrentQuality = 2;
        quality->AwakeFromLoad(kAwakeFromLoadDefault);
        EXPECT_EQ(2, quality->GetCurrentIndex());
        SetQualityPreferenceReader(nullptr);

        // An empty list would leave GetCurrent with nothing to return. The pass puts in one level,
        // and the index goes from 2 back to 0.
        quality->m_QualitySettings.clear();
        quality->CheckConsistency();
        ASSERT_EQ(1, quality->GetLevelCount());
        EXPECT_STREQ("High", quality->GetCurrent().name.c_str());
        EXPECT_EQ(0, quality->GetCurrentIndex());
        DestroySingleObject(quality);
    }

    TEST(QualitySettings, DefaultLevelsMatchTheirTable)
    {
        const std::vector<QualitySetting> levels = QualitySettings::GetDefaultLevels();
        // Stops the test on a short list, because the lines below index up to 5.
        ASSERT_EQ(6u, levels.size());
        EXPECT_STREQ("Very Low", levels[0].name.c_str());
        EXPECT_STREQ("Ultra", levels[5].name.c_str());
        EXPECT_EQ(150.0f, levels[5].shadowDistance);
        EXPECT_EQ(4, levels[5].shadowCascades);
        EXPECT_EQ(1, levels[0].textureQuality);
        EXPECT_EQ(1024, levels[4].particleRaycastBudget);
        EXPECT_TRUE(levels[3].softVegetation);
        EXPECT_FALSE(levels[3].softParticles);
        EXPECT_TRUE(levels[4].softParticles);
    }
}

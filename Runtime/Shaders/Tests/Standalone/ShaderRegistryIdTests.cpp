// Ids that depend on what the process registered so far: the first keyword after the built-ins and
// the keyword registry filling up (one test, as each step needs the one before), the first tag
// after the well-known ones; and the pending list of property names resolved before start-up,
// which stays filled for the rest of the process. In a process of their own: the registries are
// process-wide, and no other test here registers keywords or tags, so any order holds.

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace
{
    TEST(ShaderRegistryIds, StartUpPointsTheStoredShaderFormAtTheProcessRegistries)
    {
        const SerializedShaderNameRegistries& hooks = GetSerializedShaderNameRegistries();
        ASSERT_NE(nullptr, hooks.getKeywordIndex);
        ASSERT_NE(nullptr, hooks.getTagName);
        EXPECT_EQ(kShaderKeywordFogExp, hooks.getKeywordIndex("FOG_EXP"));
        EXPECT_STREQ("SHADOWS_SCREEN", hooks.getKeywordName(kShaderKeywordShadowsScreen));
        EXPECT_EQ(19, hooks.getTagId("ForwardBase"));
        EXPECT_STREQ("FORWARDBASE", hooks.getTagName(19));
        EXPECT_STREQ("", hooks.getTagName(0));
        EXPECT_EQ(nullptr, hooks.getTagName(5000)) << "an unknown id has no text";
    }

    TEST(ShaderRegistryIds, FirstNewKeywordFollowsTheBuiltinsAndTheTwoHundredFiftySeventhIsRefusedOnce)
    {
        ASSERT_EQ(kShaderKeywordBuiltinCount, GetShaderKeywordCount()) << "start-up registers exactly the built-in keywords";
        EXPECT_EQ(33, GetShaderKeywordIndex("MY_FIRST_KEYWORD"));
        EXPECT_EQ(33, GetShaderKeywordIndex("MY_FIRST_KEYWORD"));
        EXPECT_EQ(34, GetShaderKeywordIndex("my_first_keyword")) << "keywords are case-sensitive";
        EXPECT_STREQ("", GetShaderKeywordName(255)) << "no name has index 255 yet";

        for (int i = 35; i < kMaxShaderKeywords; ++i)
            ASSERT_EQ(i, GetShaderKeywordIndex(("FILL_" + std::to_string(i)).c_str()));
        ASSERT_EQ(kMaxShaderKeywords, GetShaderKeywordCount());
        EXPECT_STREQ("FILL_255", GetShaderKeywordName(255));

        LogCapture log;
        EXPECT_EQ(kShaderKeywordOverflow, GetShaderKeywordIndex("ONE_TOO_MANY"));
        EXPECT_EQ(kShaderKeywordOverflow, GetShaderKeywordIndex("ONE_TOO_MANY")) << "asked again: the same index";
        EXPECT_EQ(kMaxShaderKeywords, GetShaderKeywordCount()) << "the refused name is not registered";
        ASSERT_EQ(1u, log.Count(kLogTypeError)) << "the message is logged once per distinct text";
        const std::string message = log.Entries()[0].message;
        EXPECT_EQ(0u, message.find("Maximum number (256) of shader keywords exceeded, keyword ONE_TOO_MANY will be ignored.\n"
                                   "You will have to delete some shaders or make them use less keywords.\nKeywords used in project now:"));
        // Every registered name follows, in byte order: " DIRECTIONAL ..." before " SPOT".
        EXPECT_NE(std::string::npos, message.find(" MY_FIRST_KEYWORD"));
        EXPECT_LT(message.find(" DIRECTIONAL"), message.find(" SPOT"));
        EXPECT_EQ(0, log.Entries()[0].instanceID);

        // A known name still resolves; a different refused name is its own message.
        EXPECT_EQ(kShaderKeywordFogExp2, GetShaderKeywordIndex("FOG_EXP2"));
        EXPECT_EQ(kShaderKeywordOverflow, GetShaderKeywordIndex("ANOTHER_ONE"));
        EXPECT_EQ(2u, log.Count(kLogTypeError));

        ShaderKeywordSet set;
        ShaderKeywordSetFromString("FOG_LINEAR NOT_ROOM", set);
        EXPECT_TRUE(set.IsEnabled(kShaderKeywordFogLinear));
        EXPECT_TRUE(set.IsEnabled(kShaderKeywordOverflow)) << "a refused name maps to 255";
        EXPECT_EQ(2, set.Count());

        // Full now: overflow reports run under the registry's read lock, so readers elsewhere go on.
        log.Clear();
        std::atomic<bool> stop{false};
        std::thread reader([&] {
            while (!stop.load())
                EXPECT_EQ(kShaderKeywordSpot, GetShaderKeywordIndex("SPOT"));
        });
        for (int i = 0; i < 200; ++i)
            EXPECT_EQ(kShaderKeywordOverflow, GetShaderKeywordIndex(("LATE_" + std::to_string(i % 4)).c_str()));
        stop = true;
        reader.join();
        EXPECT_EQ(kMaxShaderKeywords, GetShaderKeywordCount());
        EXPECT_EQ(4u, log.Count(kLogTypeError)) << "one message per distinct refused name";
    }

    TEST(ShaderRegistryIds, FirstNewTagFollowsTheWellKnownOnes)
    {
        EXPECT_EQ(28, GetShaderTagId("Opaque"));
        EXPECT_EQ(28, GetShaderTagId("OPAQUE"));
        EXPECT_EQ(29, GetShaderTagId("Transparent"));
        EXPECT_EQ("Opaque", std::string(GetShaderTagName(28).c_str())) << "the first spelling is kept";
        EXPECT_EQ("<unknown tag>", std::string(GetShaderTagName(1000).c_str()));
    }

    TEST(ShaderRegistryIds, PendingPropertyNamesStopAtTheListCapacityWithAMessage)
    {
        // Names resolved while the registry is down wait for its start-up; the list has room for
        // 500, and the 501st is refused (not written past the list) and stays unresolved.
        static FastPropertyName pending[kMaxPendingFastPropertyNames + 1];
        static std::string texts[kMaxPendingFastPropertyNames + 1];
        CleanupFastPropertyNames();
        const int room = kMaxPendingFastPropertyNames - GetPendingFastPropertyNameCount();
        ASSERT_GT(room, 0);
        LogCapture log;
        for (int i = 0; i <= room; ++i)
        {
            texts[i] = "_Pending" + std::to_string(i);
            pending[i].Init(texts[i].c_str());
        }
        EXPECT_EQ(kMaxPendingFastPropertyNames, GetPendingFastPropertyNameCount());
        ASSERT_EQ(1u, log.Count(kLogTypeError));
        EXPECT_NE(std::string::npos, log.Entries()[0].message.find("_Pending" + std::to_string(room)));
        EXPECT_EQ(-1, pending[0].index) << "nothing resolves before start-up";

        InitializeFastPropertyNames();
        for (int i = 0; i < room; ++i)
            EXPECT_STREQ(texts[i].c_str(), pending[i].GetName()) << i;
        EXPECT_EQ(-1, pending[room].index);
        EXPECT_EQ(0, PropertyNameToID(""));
    }
}

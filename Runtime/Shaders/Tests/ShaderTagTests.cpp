// Shader tag ids: the well-known ids and light modes, case folding of ASCII letters only, the
// first spelling kept, no tag for "" and "<invalid>", and racing registrations.

#include "Runtime/Shaders/ShaderTags.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
    // Copies by pointer and length into a std::string, so that the comparisons below go by content
    // and a failure prints the text.
    std::string TagName(ShaderTagID id)
    {
        const core::string name = GetShaderTagName(id);
        return std::string(name.c_str(), name.size());
    }
}

// Ids are small consecutive numbers given in registration order, so a tag inserted ahead of these
// shifts the later ones and fails here. Each row is checked three ways: the constant, the lookup
// by text, and the name read back from the id.
TEST(ShaderTags, WellKnownIdsFollowTheirRegistrationOrder)
{
    const struct
    {
        ShaderTagID id;
        const char* text;
        ShaderTagID expected;
    } cases[] = {{kLightModeTagId, "LIGHTMODE", 1}, {kShadowCasterTagId, "SHADOWCASTER", 2}, {kVertexTagId, "Vertex", 4},
                 {kTrueTagId, "true", 7}, {kQueueTagId, "QUEUE", 8}, {kRenderTypeTagId, "RenderType", 14},
                 {kRenderPipelineTagId, "RenderPipeline", 17}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.expected, c.id) << c.text;
        EXPECT_EQ(c.expected, GetShaderTagId(c.text)) << c.text;
        EXPECT_EQ(c.text, TagName(c.expected));
    }
}

TEST(ShaderTags, LightModesShareEntriesThatDifferOnlyInCase)
{
    // Indexed by light mode. Five modes reuse tags registered earlier (ids 2 to 6); the other ten
    // get new ids from 18 on, right after RenderPipeline at 17.
    const ShaderTagID expected[kShaderLightModeCount] = {18, 4, 5, 6, 19, 20, 21, 22, 2, 3, 23, 24, 25, 26, 27};
    for (int i = 0; i < kShaderLightModeCount; ++i)
    {
        EXPECT_EQ(expected[i], kShaderLightModeTagIds[i]) << i;
        EXPECT_EQ((ShaderLightMode)i, GetShaderLightModeFromTag(expected[i])) << i;
    }
    EXPECT_EQ("Vertex", TagName(4)) << "the light-mode table's \"VERTEX\" keeps the first spelling";
    // An ordinary tag that no light mode uses maps to the never-executed mode instead of failing.
    EXPECT_EQ(kShaderLightModeNeverExecuted, GetShaderLightModeFromTag(GetShaderTagId("NoSuchLightMode")));
    EXPECT_EQ(kShaderLightModeForwardBase, GetShaderLightModeFromTag(GetShaderTagId("ForwardBase")));
}

TEST(ShaderTags, CaseFoldsOnAsciiLettersOnly)
{
    for (const char* text : {"FORWARDBASE", "forwardbase", "ForwardBase", "fOrWaRdBaSe"})
        EXPECT_EQ(19, GetShaderTagId(text)) << text;
    EXPECT_EQ("FORWARDBASE", TagName(19));

    // Accented letters are not folded.
    EXPECT_NE(GetShaderTagId("caf\xC3\xA9"), GetShaderTagId("CAF\xC3\x89"));
    // The accented bytes are equal here and just c, a and f differ in case, so both texts give one
    // tag.
    EXPECT_EQ(GetShaderTagId("caf\xC3\xA9"), GetShaderTagId("CAF\xC3\xA9"));
}

TEST(ShaderTags, EmptyAndInvalidMeanNoTag)
{
    EXPECT_EQ(0, GetShaderTagId(""));
    EXPECT_EQ(0, GetShaderTagId("<invalid>"));
    EXPECT_EQ(0, GetShaderTagId("<INVALID>"));
    EXPECT_EQ("", TagName(0)) << "id 0 names nothing, not \"<invalid>\"";
    // An id past the registered tags gives a placeholder text, which keeps it apart from id 0 and
    // its empty name.
    EXPECT_EQ("<unknown tag>", TagName(1000000));
}

TEST(ShaderTags, RacingRegistrationsOfOneTextAgreeAndDifferentTextsDiffer)
{
    const int threads = 8;
    std::vector<ShaderTagID> same(threads), different(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t, &same, &different] {
            // Odd and even threads race with two spellings of one tag. Each thread writes its own
            // elements of vectors sized beforehand, so the results need no lock.
            same[t] = GetShaderTagId(t % 2 ? "RaceTag" : "RACETAG");
            different[t] = GetShaderTagId(("RaceTag" + std::to_string(t)).c_str());
        });
    for (auto& w : workers)
        w.join();
    for (int t = 0; t < threads; ++t)
    {
        EXPECT_EQ(same[0], same[t]);
        for (int u = 0; u < t; ++u)
            EXPECT_NE(different[u], different[t]);
    }
    // If the lookups had all returned 0, the equality checks above would still hold; this rules
    // that out.
    EXPECT_NE(0, same[0]);
}

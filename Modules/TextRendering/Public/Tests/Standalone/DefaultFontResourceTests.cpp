// The built-in font "Arial.ttf" as the content builder writes it: DejaVu Sans as a dynamic font,
// its material with the text shader and the font's texture, loaded by name and able to render;
// and the sample data's DejaVu fonts and static test font.
// Own process: the persistent manager and the built-in resource table are process-wide.

#include "Modules/TextRendering/Public/FontImpl.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Modules/TextRendering/Public/Tests/StaticFontFixture.h"
#include "Tools/ContentBuilder/FontContent.h"
#include "Tools/ContentBuilder/PlayerDataBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

TEST(DefaultFontResource, ArialAndTheSampleFontsLoadAndRender)
{
    RegisterAllClasses();
    ObjectLayerInitializeNoGraphics();
    ObjectLayerInitializeGraphics();
    GetGraphicsCaps().maxTextureSize = 4096;
    const bool ownManager = GetPersistentManagerPtr() == nullptr;
    if (ownManager)
        InitPathNamePersistentManager();
    TemporaryFolder folder;
    std::filesystem::create_directories(folder / "src");
    std::ofstream(folder / "src/settings.txt") << "[BuildSettings]\nscene = Assets/A.zolva\n";
    std::ofstream(folder / "src/level0.txt") << "A - 0 0 0\n";
    std::string error;
    ASSERT_TRUE(ContentBuilder::BuildPlayerData(folder / "src", folder / "Data", &error)) << error;
    GetPersistentManager().SetPathRedirect("library/zolva default resources", (folder / "Data/zolva default resources").c_str());
    GetBuiltinResourceManager().RegisterBuiltinResources();

    TextRendering::Font* font = TextRendering::GetDefaultFont();
    ASSERT_NE(nullptr, font);
    EXPECT_TRUE(font->IsDynamic());
    EXPECT_EQ(16, font->GetFontSize());
    ASSERT_FALSE(font->GetFontNames().empty());
    EXPECT_STREQ("DejaVu Sans", font->GetFontNames()[0].c_str());
    EXPECT_GT(font->GetFontImpl().m_FontData.size(), 100000u);
    EXPECT_GT(font->GetAscent(), 10.0f);
    EXPECT_GT(font->GetLineSpacing(), 16.0f);

    Texture* texture = font->GetTexture();
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(texture, GetBuiltinResource<Texture2D>("Arial.ttf"));
    Material* material = font->GetDefaultMaterial();
    ASSERT_NE(nullptr, material);
    EXPECT_EQ(material, GetBuiltinResource<Material>("Arial.ttf"));
    EXPECT_EQ(texture, material->GetTexture(PropertyNameToID("_MainTex")));
    ASSERT_NE(nullptr, material->GetShader());
    EXPECT_STREQ("GUI/Text Shader", material->GetShader()->GetName());

    const uint16_t text[] = {'H', 'i'};
    ASSERT_TRUE(TextRendering::RequestCharacters(*font, text, 2, 0, 0, nullptr, 0, 1.0f));
    const TextRendering::CharacterInfo* h = font->GetFontImpl().FindCharacter('H', 0, 0, nullptr, 1.0f);
    ASSERT_NE(nullptr, h);
    EXPECT_GT(h->advance, 8.0f);

    // The sample data's fonts: DejaVu Sans regular and bold, and the static test font, each with
    // its texture.
    const std::string shared = folder / "Data/sharedassets0.assets";
    auto load = [&](int64_t pathID) {
        return PPtr<Object>(GetPersistentManager().GetInstanceIDFromPathAndPathID(shared.c_str(), pathID)).operator->();
    };
    std::vector<Object*> loaded;
    const struct
    {
        int64_t pathID;
        const char* name;
        bool dynamic;
    } fonts[] = {{ContentBuilder::kSampleFontsPathID, "DejaVu Sans", true},
                 {ContentBuilder::kSampleFontsPathID + 2, "DejaVu Sans Bold", true},
                 {ContentBuilder::kSampleFontsPathID + 4, StaticFontFixture::kName, false}};
    for (const auto& f : fonts)
    {
        TextRendering::Font* sample = dynamic_zolva_cast<TextRendering::Font>(load(f.pathID));
        ASSERT_NE(nullptr, sample) << f.name;
        Texture2D* sampleTexture = dynamic_zolva_cast<Texture2D>(load(f.pathID + 1));
        ASSERT_NE(nullptr, sampleTexture) << f.name;
        loaded.push_back(sample);
        loaded.push_back(sampleTexture);
        EXPECT_STREQ(f.name, sample->GetName());
        EXPECT_EQ(f.dynamic, sample->IsDynamic());
        EXPECT_EQ(sampleTexture, sample->GetTexture());
    }
    TextRendering::Font* bold = static_cast<TextRendering::Font*>(loaded[2]);
    ASSERT_TRUE(TextRendering::RequestCharacters(*bold, text, 2, 0, 0, nullptr, 0, 1.0f));
    const TextRendering::CharacterInfo* boldH = bold->GetFontImpl().FindCharacter('H', 0, 0, nullptr, 1.0f);
    ASSERT_NE(nullptr, boldH);
    EXPECT_GT(boldH->advance, h->advance);  // the bold face is wider
    TextRendering::Font* fixture = static_cast<TextRendering::Font*>(loaded[4]);
    EXPECT_EQ(12.0f, fixture->GetFontImpl().GetCharacterWidth('W', 0, 0, nullptr, 1.0f));
    EXPECT_EQ(-2.0f, fixture->GetKerning('A', 'V'));
    EXPECT_EQ(StaticFontFixture::UV('Q'), fixture->GetFontImpl().FindCharacter('Q', 0, 0, nullptr, 1.0f)->uv);
    EXPECT_EQ(128, fixture->GetTexture()->GetDataWidth());
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it)
        DestroySingleObject(*it);

    GetBuiltinResourceManager().DestroyAllResources();

    // A font that outlives the FreeType clean-up forgets its faces instead of closing them twice.
    {
        std::vector<Object*> late;
        TextRendering::Font* survivor = ContentBuilder::MakeDynamicFont(ContentBuilder::kDejaVuSansPath, "Late", "DejaVu Sans", 16, late, &error);
        ASSERT_NE(nullptr, survivor);
        survivor->AwakeFromLoad(kAwakeFromLoadDefault);
        EXPECT_FALSE(survivor->GetFontImpl().m_FaceCache->empty());
        TextRendering::Font::CleanupClass();
        EXPECT_EQ(nullptr, TextRendering::GetFreeTypeLibrary());
        for (auto it = late.rbegin(); it != late.rend(); ++it)
            DestroySingleObject(*it);
        TextRendering::Font::InitializeClass();
        EXPECT_NE(nullptr, TextRendering::GetFreeTypeLibrary());
    }
    if (ownManager)
        CleanupPersistentManager();
}

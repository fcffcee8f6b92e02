// The built-in font "Arial.ttf" as the content builder writes it: DejaVu Sans as a dynamic font,
// its material with the text shader and the font's texture, loaded by name and able to render.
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
#include "Tools/ContentBuilder/PlayerDataBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

TEST(DefaultFontResource, ArialIsDejaVuSansWithItsMaterialAndTexture)
{
    // Class registration comes first and the graphics half of the object layer after the other
    // half, because the build and the lookups below create objects of the registered classes.
    RegisterAllClasses();
    ObjectLayerInitializeNoGraphics();
    ObjectLayerInitializeGraphics();
    GetGraphicsCaps().maxTextureSize = 4096;
    // Remembers whether this test made the persistent manager: one that already existed is left in
    // place at the end.
    const bool ownManager = GetPersistentManagerPtr() == nullptr;
    if (ownManager)
        InitPathNamePersistentManager();
    TemporaryFolder folder;
    std::filesystem::create_directories(folder / "src");
    std::ofstream(folder / "src/settings.txt") << "[BuildSettings]\nscene = Assets/A.zolva\n";
    std::ofstream(folder / "src/level0.txt") << "A - 0 0 0\n";
    std::string error;
    // An assertion, not an expectation, since everything below reads the files this build writes.
    // On failure the builder's own error text is printed.
    ASSERT_TRUE(ContentBuilder::BuildPlayerData(folder / "src", folder / "Data", &error)) << error;
    // The redirect has to stand before the first lookup: it sends the built-in library's path to
    // the file just built in the temporary folder.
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
    // One name serves several objects, told apart by the type asked for. Comparing pointers shows
    // that the font refers to the very texture and material the table hands out, not to copies.
    EXPECT_EQ(texture, GetBuiltinResource<Texture2D>("Arial.ttf"));
    Material* material = font->GetDefaultMaterial();
    ASSERT_NE(nullptr, material);
    EXPECT_EQ(material, GetBuiltinResource<Material>("Arial.ttf"));
    EXPECT_EQ(texture, material->GetTexture(PropertyNameToID("_MainTex")));
    ASSERT_NE(nullptr, material->GetShader());
    EXPECT_STREQ("GUI/Text Shader", material->GetShader()->GetName());

    const uint16_t text[] = {'H', 'i'};
    // Size 0 stands for the font's own size, 16 here. The lookup below has to repeat the same
    // size, style and scale to find the glyph.
    ASSERT_TRUE(TextRendering::RequestCharacters(*font, text, 2, 0, 0, nullptr, 0, 1.0f));
    const TextRendering::CharacterInfo* h = font->GetFontImpl().FindCharacter('H', 0, 0, nullptr, 1.0f);
    ASSERT_NE(nullptr, h);
    EXPECT_GT(h->advance, 8.0f);

    // The built-in objects are destroyed while the persistent manager they were loaded through
    // still exists.
    GetBuiltinResourceManager().DestroyAllResources();
    if (ownManager)
        CleanupPersistentManager();
}

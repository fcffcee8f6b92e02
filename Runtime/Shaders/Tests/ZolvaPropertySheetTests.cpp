// A material's saved property values against its shader's sheet: applying them by type, adding
// the shader's properties back in gamma space, merging two saved sets, and the name-sorted lists.

#include "Runtime/Shaders/ZolvaPropertySheet.h"

#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Once installed as the colour space query, the 1 makes the sheet convert colour-flagged
    // vectors to linear; the tests that expect gamma and linear values to differ depend on it.
    int SavedTestLinear() { return 1; }

    // The framework builds a new fixture for each test, so both sheets start empty and no property
    // or saved value carries over from one test to the next.
    class ZolvaPropertySheetTest : public testing::Test
    {
    protected:
        // Both hooks are set through free functions and outlive the fixture. Without this reset, a
        // later test would still run in linear space or resolve texture 5.
        void TearDown() override
        {
            SetActiveColorSpaceQuery(nullptr);
            SetSavedTextureResolver(nullptr);
        }

        // Copies the 16 stored bytes of four floats, so a converted colour shows up as its linear
        // value. The name must already be a declared vector, because the offset is used without a
        // test for -1. Returning a std::vector lets EXPECT_EQ compare all four components at once.
        static std::vector<float> Vector(const ShaderPropertySheet& sheet, int name)
        {
            std::vector<float> value(4);
            memcpy(value.data(), sheet.GetValueAt(sheet.GetVectorValueOffset(name)), 16);
            return value;
        }
        static float Float(const ShaderPropertySheet& sheet, int name)
        {
            float value;
            memcpy(&value, sheet.GetValueAt(sheet.GetFloatValueOffset(name)), 4);
            return value;
        }
        // Copies out the whole stored record, the same way AddNewShaderProperties reads it. The
        // name must be a declared texture.
        static TextureProperty Texture(const ShaderPropertySheet& sheet, int name)
        {
            TextureProperty value;
            memcpy(&value, sheet.GetValueAt(sheet.GetTextureValueOffset(name)), sizeof(value));
            return value;
        }

        // Stands for the shader's side: a test declares properties here first, since applying
        // saved values never creates any.
        ShaderPropertySheet sheet{kMemShader};
        ZolvaPropertySheet saved;
    };

    // Knows a single texture, id 5. For other ids it returns false before touching the output,
    // which is the unresolved case that AssignDefinedPropertiesTo turns into a null binding.
    bool ResolveTextureFive(InstanceID texture, TextureBindingInfo& out)
    {
        if (texture != 5)
            return false;
        out = {};
        out.textureID = 500;
        out.dimension = 2;
        for (int i = 0; i < 4; ++i)
            out.texelSize[i] = 0.5f;
        out.decodeValues[0] = 1.0f;
        return true;
    }
}

TEST_F(ZolvaPropertySheetTest, SavedValuesReachOnlyPropertiesTheSheetDeclaresWithTheSameType)
{
    const int glossiness = PropertyNameToID("_SavedGloss");
    const int color = PropertyNameToID("_SavedColor");
    const int undeclared = PropertyNameToID("_SavedUndeclared");
    // The starting values differ from the saved ones (0.1 against 0.9, grey against an uneven
    // colour), so the checks can only pass if the saved values were really written.
    sheet.SetFloat(glossiness, 0, 0.1f);
    const float grey[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    sheet.SetVector(color, grey, 0);

    saved.m_Floats[color] = 0.75f;       // a float named like the shader's vector
    saved.m_Floats[glossiness] = 0.9f;
    saved.m_Colors[color] = ColorRGBAf(1.0f, 0.5f, 0.25f, 0.5f);
    saved.m_Colors[undeclared] = ColorRGBAf(1, 1, 1, 1);
    saved.AssignDefinedPropertiesTo(sheet);

    EXPECT_EQ(-1, sheet.GetFloatValueOffset(color)) << "the float is not applied to a vector property";
    EXPECT_FLOAT_EQ(0.9f, Float(sheet, glossiness));
    EXPECT_EQ((std::vector<float>{1.0f, 0.5f, 0.25f, 0.5f}), Vector(sheet, color));
    EXPECT_FALSE(sheet.HasProperty(undeclared));
    EXPECT_EQ(1u, saved.m_Colors.count(undeclared)) << "it stays among the saved values";
}

TEST_F(ZolvaPropertySheetTest, AppliedColoursConvertOnlyWhereTheSheetPropertyIsAColour)
{
    // The query has to be in place before values are applied, because the conversion happens as
    // the sheet stores them.
    SetActiveColorSpaceQuery(SavedTestLinear);
    const int tint = PropertyNameToID("_SavedTint");
    const int plain = PropertyNameToID("_SavedPlainVector");
    const float start[4] = {0, 0, 0, 0};
    sheet.SetVector(tint, start, ShaderPropertySheet::kFlagColor);
    sheet.SetVector(plain, start, 0);
    // Both properties receive the same 0.5, so the flag given at declaration is the sole
    // difference. The sRGB curve gives ((0.5 + 0.055) / 1.055)^2.4, about 0.21404, for the flagged
    // one; the plain vector keeps 0.5.
    saved.m_Colors[tint] = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    saved.m_Colors[plain] = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    saved.AssignDefinedPropertiesTo(sheet);
    EXPECT_NEAR(0.2140411f, Vector(sheet, tint)[0], 1e-5f);
    EXPECT_EQ(0.5f, Vector(sheet, tint)[3]) << "alpha is stored as given";
    EXPECT_EQ(0.5f, Vector(sheet, plain)[0]);
}

TEST_F(ZolvaPropertySheetTest, SavedTexturesBindThroughTheResolverWithTheirScaleAndOffset)
{
    const int mainTex = PropertyNameToID("_SavedMainTex");
    const int detail = PropertyNameToID("_SavedDetail");
    FastTexturePropertyName mainName(mainTex), detailName(detail);
    sheet.AddTextureProperty(mainName);
    sheet.AddTextureProperty(detailName);

    ZolvaTexEnv env;
    env.m_Texture.SetInstanceID(5);
    env.m_Scale = Vector2f(2.0f, 3.0f);
    env.m_Offset = Vector2f(0.5f, 0.25f);
    saved.m_TexEnvs[mainTex] = env;
    // The map took a copy above, so changing the id here leaves the first entry at 5. Scale and
    // offset are the same for both textures.
    env.m_Texture.SetInstanceID(6); // does not resolve
    saved.m_TexEnvs[detail] = env;

    // Needed before the apply step: with no resolver set, texture 5 would end up unbound just like
    // texture 6.
    SetSavedTextureResolver(ResolveTextureFive);
    saved.AssignDefinedPropertiesTo(sheet);
    EXPECT_EQ(500u, Texture(sheet, mainTex).textureID);
    EXPECT_EQ(2, Texture(sheet, mainTex).dimension);
    EXPECT_EQ((std::vector<float>{2.0f, 3.0f, 0.5f, 0.25f}), Vector(sheet, PropertyNameToID("_SavedMainTex_ST")));
    EXPECT_EQ((std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}), Vector(sheet, PropertyNameToID("_SavedMainTex_TexelSize")));
    EXPECT_EQ(0u, Texture(sheet, detail).textureID) << "an unresolvable reference binds no texture";
    // Scale and offset are written even when the texture fails to resolve, packed as scale x,
    // scale y, offset x, offset y.
    EXPECT_EQ((std::vector<float>{2.0f, 3.0f, 0.5f, 0.25f}), Vector(sheet, PropertyNameToID("_SavedDetail_ST")));
}

TEST_F(ZolvaPropertySheetTest, ShaderPropertiesAreAddedBackInGammaSpaceAndOnlyOnce)
{
    SetActiveColorSpaceQuery(SavedTestLinear);
    const int color = PropertyNameToID("_AddColor");
    const int metallic = PropertyNameToID("_AddMetallic");
    const int tex = PropertyNameToID("_AddTex");
    const int matrix = PropertyNameToID("_AddMatrix");
    const float halfGrey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    // With the colour flag and linear space active, 0.5 is stored as about 0.214. Reading it back
    // runs the curve in reverse, hence the small tolerance on the red check and the exact one on
    // alpha.
    sheet.SetVector(color, halfGrey, ShaderPropertySheet::kFlagColor);
    sheet.SetFloat(metallic, 0, 0.3f);
    FastTexturePropertyName texName(tex);
    const float scale[2] = {2.0f, 3.0f}, offset[2] = {0.5f, 0.25f};
    sheet.SetTextureScaleOffset(texName, scale, offset);
    // AddNewShaderProperties walks the float, vector and texture ranges only, so this matrix must
    // leave no trace in the saved maps.
    sheet.SetArray(matrix, ShaderPropertySheet::kMatrix, nullptr, 1);
    saved.m_Floats[metallic] = 0.9f; // present: kept

    EXPECT_TRUE(saved.AddNewShaderProperties(sheet));
    EXPECT_NEAR(0.5f, saved.m_Colors.at(color).r, 1e-5f) << "read back in gamma space, not the stored linear value";
    EXPECT_EQ(1.0f, saved.m_Colors.at(color).a);
    EXPECT_EQ(0.9f, saved.m_Floats.at(metallic));
    const ZolvaTexEnv& env = saved.m_TexEnvs.at(tex);
    EXPECT_EQ(2.0f, env.m_Scale.x);
    EXPECT_EQ(3.0f, env.m_Scale.y);
    EXPECT_EQ(0.5f, env.m_Offset.x);
    EXPECT_EQ(0.25f, env.m_Offset.y);
    // Only scale and offset are taken from the sheet; the texture bound there is not turned back
    // into a reference.
    EXPECT_EQ(kInstanceIDNone, env.m_Texture.GetInstanceID());
    EXPECT_EQ(1u, saved.m_Colors.size()) << "derived _ST, _TexelSize and _HDR vectors are never saved";
    EXPECT_EQ(1u, saved.m_Floats.size()) << "matrices are not saved";

    // By now each eligible name has an entry, so nothing is inserted and the result is false.
    EXPECT_FALSE(saved.AddNewShaderProperties(sheet)) << "a second pass adds nothing";
}

TEST_F(ZolvaPropertySheetTest, ATextureWithoutScaleOffsetGetsTheIdentity)
{
    ShaderPropertySheet bare{kMemShader};
    // The case depends on scaleOffsetIndex being negative here. The read of a scale and offset
    // vector is then skipped and the default ZolvaTexEnv is saved, with scale 1 and offset 0.
    TextureProperty value = {0, 0, 1, 0, 0, -1, -1, -1, -1};
    const int tex = PropertyNameToID("_BareTex");
    bare.SetTextureProperty(tex, value);
    EXPECT_TRUE(saved.AddNewShaderProperties(bare));
    EXPECT_EQ(1.0f, saved.m_TexEnvs.at(tex).m_Scale.x);
    EXPECT_EQ(0.0f, saved.m_TexEnvs.at(tex).m_Offset.y);
}

TEST_F(ZolvaPropertySheetTest, MergingAddsMissingEntriesAndOverwritesNothing)
{
    const int a = PropertyNameToID("_MergeA"), b = PropertyNameToID("_MergeB");
    saved.m_Floats[a] = 1.0f;
    ZolvaPropertySheet other;
    other.m_Floats[a] = 2.0f;
    other.m_Floats[b] = 3.0f;
    // The same id is already used among the floats, but the three maps are merged separately, so
    // this colour still counts as missing and is added.
    other.m_Colors[a] = ColorRGBAf(1, 2, 3, 4);
    ZolvaTexEnv env;
    env.m_Texture.SetInstanceID(9);
    other.m_TexEnvs[b] = env;
    saved.AddNewSerializedProps(other);
    EXPECT_EQ(1.0f, saved.m_Floats.at(a));
    EXPECT_EQ(3.0f, saved.m_Floats.at(b));
    EXPECT_EQ(4.0f, saved.m_Colors.at(a).a);
    EXPECT_EQ(9, saved.m_TexEnvs.at(b).m_Texture.GetInstanceID());
}

TEST_F(ZolvaPropertySheetTest, ListsAreSortedByNameTextNotById)
{
    // Resolved in this order, so the ids ascend b, a, B.
    const int b = PropertyNameToID("zz_sort_b"), a = PropertyNameToID("zz_sort_a"), B = PropertyNameToID("zz_sort_B");
    // The comparison is by byte, so upper case comes first: 'B' (66), 'a' (97), 'b' (98). That is
    // the exact reverse of the id order, so a sort by id could not pass.
    saved.m_Floats[b] = 2.0f;
    saved.m_Floats[a] = 1.0f;
    saved.m_Floats[B] = 0.5f;
    std::vector<ZolvaPropertySheet::SortedFloat> floats;
    saved.GetSortedFloats(floats);
    ASSERT_EQ(3u, floats.size());
    EXPECT_EQ(B, floats[0].name);
    EXPECT_EQ(0.5f, floats[0].value);
    EXPECT_EQ(a, floats[1].name);
    EXPECT_EQ(b, floats[2].name);

    saved.m_Colors[PropertyNameToID("_MainColor")] = ColorRGBAf(1, 0, 0, 1);
    saved.m_Colors[PropertyNameToID("_Color")] = ColorRGBAf(0, 1, 0, 1);
    std::vector<ZolvaPropertySheet::SortedColor> colors;
    saved.GetSortedColors(colors);
    ASSERT_EQ(2u, colors.size());
    EXPECT_EQ(PropertyNameToID("_Color"), colors[0].name) << "\"_Color\" sorts before \"_MainColor\"";
    EXPECT_EQ(1.0f, colors[0].g);

    ZolvaTexEnv env;
    env.m_Scale = Vector2f(4, 5);
    env.m_Texture.SetInstanceID(11);
    saved.m_TexEnvs[PropertyNameToID("_MainTex")] = env;
    // A default entry that sorts ahead of "_MainTex", so envs[1] must carry the scale of 4 and
    // texture 11 set above.
    saved.m_TexEnvs[PropertyNameToID("_BumpMap")] = ZolvaTexEnv();
    std::vector<ZolvaPropertySheet::SortedTexEnv> envs;
    saved.GetSortedTexEnvs(envs);
    ASSERT_EQ(2u, envs.size());
    EXPECT_EQ(PropertyNameToID("_BumpMap"), envs[0].name);
    EXPECT_EQ(4.0f, envs[1].scaleX);
    EXPECT_EQ(11, envs[1].texture);
}

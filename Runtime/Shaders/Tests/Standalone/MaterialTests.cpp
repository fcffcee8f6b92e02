// Materials against real shaders built from source text: the lazy rebuild, setters and getters
// with their messages, copy-on-write of the shared data, keywords, instances and copies, the
// stored form through every transfer backend with hand-written bytes. Runs in its own process:
// it starts the object layer and uses process-wide name ids.

#include "Runtime/AssetBundles/SerializedContainers.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Testing/LogCapture.h"
#include "Tools/ContentBuilder/ShaderWriter.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

using namespace SerializationTests;

namespace
{
    // "_ZWrite" drives a render state; "_Glossiness" only the programs.
    const char kLitSource[] = R"(Shader "Test/Lit"
Property _Color Color 1 0.5 0.25 1
Property _Glossiness Float 0.5
Property _ZWrite Float 1
Property _MainTex Texture 2 white
SubShader
Pass
State ZWrite [_ZWrite]
Variant
GLSL
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
void main() { gl_Position = in_POSITION0; }
#endif
#ifdef FRAGMENT
uniform mediump vec4 _Color;
out mediump vec4 fragColor;
void main() { fragColor = _Color; }
#endif
ENDGLSL
EndPass
EndSubShader
)";

    // Shares only _Color with "Test/Lit", so after a switch to this shader _Glossiness and _ZWrite
    // are no longer declared.
    std::string OtherSource() { return PropertiesOnlyShaderSource("Test/Other", "Property _Color Color 0 0 0 1\n"); }

    int ID(const char* name)
    {
        return PropertyNameToID(name);
    }

    // Gives each test a device, the "Test/Lit" shader and a list of objects to destroy. Tests add
    // what they make through MakeShader, Make and Keep, or push textures onto the list directly.
    class MaterialTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // The device has to be installed before the shader is built. If an assertion here
            // fails, gtest skips the test body, so tests may use lit without checking it.
            SetRealGfxDevice(&device);
            lit = MakeShader(kLitSource);
            ASSERT_NE(nullptr, lit);
            ASSERT_NE(nullptr, lit->GetRuntimeShader());
        }
        // Walks the list from the front, which destroys materials before the shaders and textures
        // they refer to. The device is removed last, while its member object still exists.
        void TearDown() override
        {
            for (Object* object : created)
                DestroySingleObject(object);
            SetRealGfxDevice(nullptr);
        }

        // Appends the shader at the end of the list, behind the materials. A failed build is
        // reported with its error text, and the null is returned but not listed.
        Shader* MakeShader(const char* source)
        {
            std::string error;
            Shader* shader = CreateShaderFromSource(source, &error);
            EXPECT_NE(nullptr, shader) << error;
            if (shader != nullptr)
                created.push_back(shader);
            return shader;
        }
        // Inserted at the front, so that TearDown reaches the material before its shader.
        Material* Make(Shader* shader)
        {
            Material* material = Material::CreateMaterial(shader, 0);
            created.insert(created.begin(), material);
            return material;
        }
        // For materials made some other way, such as copies and instances. An object may be kept
        // only once, or TearDown would destroy it twice.
        Material* Keep(Material* material)
        {
            created.insert(created.begin(), material);
            return material;
        }

        GfxDevice device;
        Shader* lit = nullptr;
        // Materials stand at the front, shaders and textures at the back. A test that destroys a
        // listed object itself must take it off the list first.
        std::vector<Object*> created;
    };
}

TEST_F(MaterialTest, CreationBuildsTheShadersPropertiesAndSavesEveryOne)
{
    Material* m = Make(lit);
    EXPECT_STREQ("Test/Lit", m->GetName());
    EXPECT_EQ(lit, m->GetShader());
    ASSERT_NE(nullptr, m->GetSharedMaterialData());
    // CreateMaterial has already built the properties: the data is ready before any getter runs
    // that could trigger a build.
    EXPECT_TRUE(m->GetSharedMaterialData()->IsReady());
    EXPECT_EQ(m->GetInstanceID(), m->GetSharedMaterialData()->m_OwnerMaterialID);
    const ColorRGBAf color = m->GetColor(ID("_Color"));
    // Nothing has been set yet, so these are the defaults from the source's line "_Color Color 1
    // 0.5 0.25 1".
    EXPECT_EQ(0.5f, color.g);
    EXPECT_EQ(0.25f, color.b);
    EXPECT_EQ(0.5f, m->GetFloat(ID("_Glossiness")));
    // "_MainTex_ST" appears nowhere in the source. It is derived from the declared texture and
    // holds its scale and offset.
    for (const char* name : {"_Color", "_Glossiness", "_ZWrite", "_MainTex", "_MainTex_ST"})
        EXPECT_TRUE(m->HasProperty(ID(name))) << name;
    EXPECT_FALSE(m->HasProperty(ID("_Nope")));

    // The saved maps list every declared property, no derived "_ST".
    const ZolvaPropertySheet& saved = m->GetSavedProperties();
    // The two floats are _Glossiness and _ZWrite.
    EXPECT_EQ(2u, saved.m_Floats.size());
    EXPECT_EQ(1u, saved.m_Colors.size());
    ASSERT_EQ(1u, saved.m_TexEnvs.count(ID("_MainTex")));
    EXPECT_EQ(1.0f, saved.m_TexEnvs.at(ID("_MainTex")).m_Scale.x);
    EXPECT_EQ(0.0f, saved.m_TexEnvs.at(ID("_MainTex")).m_Offset.y);
    EXPECT_EQ(1, m->GetPassCount());
}

// A material keeps values in two places: the property sheet that drawing reads, and the saved maps
// that are stored. The test sets values through different setters, looks at both places, then
// forces a rebuild, which refills the sheet from the saved maps.
TEST_F(MaterialTest, SettersSaveOnlyDeclaredNamesAndRebuildsKeepOnlyThose)
{
    Material* m = Make(lit);
    m->SetFloat(ID("_Glossiness"), 0.9f);
    // This name isn't declared by the shader, so the value 3 goes into the sheet alone. The getter
    // finds it there until the rebuild below drops it.
    m->SetFloat(ID("_Undeclared"), 3.0f);
    m->SetColor(ID("_Color"), ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    // Component 3 is alpha. The other three keep the values just set, as the later check of b
    // against 0.3 shows.
    m->SetColorComponent(ID("_Color"), 3, 0.8f);
    EXPECT_EQ(0.9f, m->GetSavedProperties().m_Floats.at(ID("_Glossiness")));
    EXPECT_EQ(0u, m->GetSavedProperties().m_Floats.count(ID("_Undeclared")));
    EXPECT_EQ(3.0f, m->GetFloat(ID("_Undeclared")));
    EXPECT_EQ(0.8f, m->GetSavedProperties().m_Colors.at(ID("_Color")).a);
    EXPECT_EQ(0.8f, m->GetColor(ID("_Color")).a);
    const float vector[4] = {1, 2, 3, 4};
    // Puts alpha 4 into the sheet, while the saved colour keeps 0.8. The rebuild below therefore
    // brings 0.8 back.
    m->SetVector(ID("_Color"), vector);
    EXPECT_EQ(0.8f, m->GetSavedProperties().m_Colors.at(ID("_Color")).a) << "SetVector saves nothing";

    m->SetTextureScaleAndOffset(ID("_MainTex"), Vector2f(2, 3), Vector2f(0.5f, 0.25f));
    // Components 0 and 1 are the scale and 2 and 3 the offset, so this replaces the offset's y,
    // 0.25, with 0.75. The derived vector becomes (2, 3, 0.5, 0.75).
    m->SetTextureScaleOffsetComponent(ID("_MainTex"), 3, 0.75f);
    const ZolvaTexEnv& env = m->GetSavedProperties().m_TexEnvs.at(ID("_MainTex"));
    EXPECT_EQ(3.0f, env.m_Scale.y);
    EXPECT_EQ(0.75f, env.m_Offset.y);
    // Taken after the last setter call, because a write may move the material to new shared data
    // and leave an older reference behind.
    const ShaderPropertySheet& sheet = m->GetSharedMaterialData()->m_Properties;
    float st[4];
    sheet.GetVector(sheet.FindVectorIndex(ID("_MainTex_ST")), st);
    EXPECT_EQ(2.0f, st[0]);
    EXPECT_EQ(0.75f, st[3]);

    // A rebuild (a shader change) keeps saved values and loses values only the sheet had.
    m->SetShader(lit);
    EXPECT_EQ(0.9f, m->GetFloat(ID("_Glossiness")));
    EXPECT_EQ(0.3f, m->GetColor(ID("_Color")).b);
    EXPECT_EQ(0.8f, m->GetColor(ID("_Color")).a);
    LogCapture log;
    // A missing property gives zero and one error naming the material. Expect follows each call,
    // since the capture must already hold the message.
    EXPECT_EQ(0.0f, m->GetFloat(ID("_Undeclared")));
    log.Expect(kLogTypeError, "Material doesn't have a float or range property '_Undeclared'").InstanceID(m->GetInstanceID());
    EXPECT_EQ(0.0f, m->GetColor(ID("_Undeclared")).a);
    log.Expect(kLogTypeError, "Material doesn't have a color property '_Undeclared'").InstanceID(m->GetInstanceID());
    EXPECT_EQ(nullptr, m->GetTexture(ID("_Undeclared")));
    log.Expect(kLogTypeError, "Material doesn't have a texture property '_Undeclared'").InstanceID(m->GetInstanceID());
}

TEST_F(MaterialTest, TexturesAreSavedAndBoundThroughTheResolver)
{
    // A lambda without captures can still use a static, but not an ordinary local. It is reset
    // below in case the test runs more than once in the process.
    static InstanceID s_Texture;
    s_Texture = kInstanceIDNone;
    SetSavedTextureResolver([](InstanceID id, TextureBindingInfo& out) {
        if (id != s_Texture)
            return false;
        out = {};
        // The value to look for in the sheet: finding 77 there proves that the binding came
        // through this resolver.
        out.textureID = 77;
        out.dimension = 2;
        return true;
    });
    Texture2D* texture = CreateObjectFromCode<Texture2D>();
    created.push_back(texture);
    // The id is stored before the first SetTexture, because the resolver turns down any other id.
    s_Texture = texture->GetInstanceID();

    Material* m = Make(lit);
    m->SetTexture(ID("_MainTex"), texture);
    EXPECT_EQ(texture, m->GetTexture(ID("_MainTex")));
    const ShaderPropertySheet& sheet = m->GetSharedMaterialData()->m_Properties;
    TextureProperty value;
    // The sheet gives out a position in its raw value bytes, so the record is copied out rather
    // than read through a cast pointer.
    std::memcpy(&value, sheet.GetValueAt(sheet.GetTextureValueOffset(ID("_MainTex"))), sizeof(value));
    EXPECT_EQ(77u, value.textureID);

    // An undeclared name gets a sheet binding but no saved entry, so the getter does not see it.
    m->SetTexture(ID("_Other"), texture);
    LogCapture log;
    EXPECT_EQ(nullptr, m->GetTexture(ID("_Other")));
    log.Expect(kLogTypeError, "Material doesn't have a texture property '_Other'");
    // The sheet has a place for the texture although the getter returned null: the getter goes by
    // the saved entries, not by the sheet.
    EXPECT_GE(m->GetSharedMaterialData()->m_Properties.GetTextureValueOffset(ID("_Other")), 0);

    // A rebuild binds the saved reference again.
    m->InvalidateProperties();
    // Invalidating only marks the data as not ready. The HasProperty call below does the rebuild,
    // so the sheet must be fetched again after it.
    EXPECT_FALSE(m->GetSharedMaterialData()->IsReady());
    EXPECT_TRUE(m->HasProperty(ID("_MainTex")));
    const ShaderPropertySheet& rebuilt = m->GetSharedMaterialData()->m_Properties;
    std::memcpy(&value, rebuilt.GetValueAt(rebuilt.GetTextureValueOffset(ID("_MainTex"))), sizeof(value));
    EXPECT_EQ(77u, value.textureID);
    // The resolver is process-wide and would otherwise answer in later tests.
    SetSavedTextureResolver(nullptr);
}

// Follows the shared data by its address: the same pointer means a write in place, a new one means
// a copy. The second half covers the stale flag, which tells that the render state derived from
// the properties must be worked out again.
TEST_F(MaterialTest, SharedDataIsCopiedOnWriteOnlyWhileAnotherHolderHasIt)
{
    Material* m = Make(lit);
    SharedMaterialData* sole = m->GetSharedMaterialData();
    m->SetFloat(ID("_Glossiness"), 0.1f);
    m->SetColor(ID("_Color"), ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(sole, m->GetSharedMaterialData()) << "a sole holder writes in place";

    // The material's own hold counts as one, so acquiring makes it two. From here on a write must
    // not reach this data.
    SharedMaterialData* held = m->AcquireSharedMaterialData();
    ASSERT_EQ(sole, held);
    EXPECT_EQ(2, held->GetRefCount());
    // With two holders the write goes to a fresh copy that the material keeps. The old data drops
    // to one holder and still reads 0.1, while the new one reads 0.7.
    m->SetFloat(ID("_Glossiness"), 0.7f);
    SharedMaterialData* now = m->GetSharedMaterialData();
    EXPECT_NE(held, now);
    EXPECT_EQ(1, held->GetRefCount());
    const int index = held->m_Properties.FindPropertyIndex(ID("_Glossiness"), ShaderPropertySheet::kFloat);
    EXPECT_EQ(0.1f, held->m_Properties.GetFloat(index));
    SharedMaterialData* again = m->AcquireSharedMaterialData();
    EXPECT_EQ(now, again);
    EXPECT_EQ(0.7f, again->m_Properties.GetFloat(again->m_Properties.FindPropertyIndex(ID("_Glossiness"), ShaderPropertySheet::kFloat)));
    // This gives up the last hold on the old data, so held must not be used afterwards. The other
    // release only takes the count from two to one, and the material keeps that data.
    ReleaseSharedMaterialData(held);
    ReleaseSharedMaterialData(again);

    // A state property makes the data stale; a try-acquire then refuses and builds nothing.
    m->SetFloat(ID("_ZWrite"), 0.0f);
    // "_ZWrite" is named in the pass's "State ZWrite [_ZWrite]", so changing it makes the derived
    // state out of date, unlike _Glossiness.
    ASSERT_TRUE(m->GetSharedMaterialData()->HasFlag(SharedMaterialData::kStateStale));
    // A refused try-acquire returns null and takes no hold, so there is nothing to release here.
    EXPECT_EQ(nullptr, m->TryAcquireSharedMaterialData());
    EXPECT_TRUE(m->GetSharedMaterialData()->HasFlag(SharedMaterialData::kStateStale));
    // A copy of stale data is stale.
    SharedMaterialData copy(*m->GetSharedMaterialData());
    EXPECT_TRUE(copy.HasFlag(SharedMaterialData::kStateStale));
    // The copy takes over the flag but not the holders: its count starts at one whatever the
    // source's count was.
    EXPECT_EQ(1, copy.GetRefCount());
    // A property only the programs read leaves it fresh.
    SharedMaterialData* fresh = m->AcquireSharedMaterialData();
    // The full acquire, unlike the try form, brings stale data up to date before handing it out.
    EXPECT_FALSE(fresh->HasFlag(SharedMaterialData::kStateStale));
    ReleaseSharedMaterialData(fresh);
    m->SetFloat(ID("_Glossiness"), 0.2f);
    SharedMaterialData* tried = m->TryAcquireSharedMaterialData();
    EXPECT_NE(nullptr, tried);
    ReleaseSharedMaterialData(tried);

    // The state key follows the state property's value.
    const uint32_t keyOne = m->GetSharedMaterialData()->m_StateKey;
    // The key was read while _ZWrite was 0. Setting it to 1 only marks the state stale, so the
    // hashes must be updated before the new key can be compared.
    m->SetFloat(ID("_ZWrite"), 1.0f);
    m->UpdateStateHashes();
    EXPECT_NE(keyOne, m->GetSharedMaterialData()->m_StateKey);
}

TEST_F(MaterialTest, KeywordsAreKeptSortedAndRepeatsChangeNothing)
{
    Material* m = Make(lit);
    // Enabled in reverse alphabetical order, so the sorted text can't come from the order of the
    // calls.
    m->EnableKeyword("ZETA_ON");
    m->EnableKeyword("ALPHA_ON");
    EXPECT_EQ("ALPHA_ON ZETA_ON", m->GetShaderKeywords());
    EXPECT_TRUE(m->IsKeywordEnabled("ALPHA_ON"));
    EXPECT_TRUE(m->GetSharedMaterialData()->HasFlag(SharedMaterialData::kStateStale));
    // Clears the flag set by the first two keywords. If enabling ALPHA_ON again set it, the next
    // check would see it.
    m->UpdateStateHashes();
    m->EnableKeyword("ALPHA_ON");
    EXPECT_FALSE(m->GetSharedMaterialData()->HasFlag(SharedMaterialData::kStateStale));
    m->DisableKeyword("ZETA_ON");
    EXPECT_EQ("ALPHA_ON", m->GetShaderKeywords());
    EXPECT_FALSE(m->IsKeywordEnabled("ZETA_ON"));
    // Disabling a keyword that was never on leaves the list as it was.
    m->DisableKeyword("NEVER_ON");
    EXPECT_EQ("ALPHA_ON", m->GetShaderKeywords());
}

// Switches a material to a shader declaring fewer properties and checks what is reset and what
// stays, then sets no shader at all, and finally destroys a shader that a material still uses.
TEST_F(MaterialTest, ShaderChangesResetQueueAndRenderTypeOverride)
{
    Material* m = Make(lit);
    m->SetCustomRenderQueue(3000);
    // Two overrides, of which the shader change removes only the render type. The custom tag has
    // to survive.
    m->SetTagOverride(kRenderTypeTagId, GetShaderTagId("Transparent"));
    m->SetTagOverride(GetShaderTagId("Custom"), GetShaderTagId("Yes"));
    ASSERT_EQ(2u, m->GetSharedMaterialData()->m_TagOverrides.size());
    Shader* other = MakeShader(OtherSource().c_str());
    m->SetShader(other);
    EXPECT_EQ(-1, m->GetCustomRenderQueue());
    // FindTagOverride gives 0 when there is no override for the tag.
    EXPECT_EQ(0, m->GetSharedMaterialData()->FindTagOverride(kRenderTypeTagId));
    EXPECT_EQ(GetShaderTagId("Yes"), m->GetSharedMaterialData()->FindTagOverride(GetShaderTagId("Custom")));
    EXPECT_EQ(other, m->GetSharedMaterialData()->m_Shader);
    // Saved entries the new shader does not declare stay saved.
    EXPECT_EQ(1u, m->GetSavedProperties().m_Floats.count(ID("_Glossiness")));
    // HasProperty goes by what the current shader declares, so it says no although the value is
    // still saved. Switching back to a shader with _Glossiness could therefore find the value
    // again.
    EXPECT_FALSE(m->HasProperty(ID("_Glossiness")));

    m->SetShader(nullptr);
    EXPECT_EQ(kInstanceIDNone, m->GetShaderPPtr().GetInstanceID());

    // Destroying the shader turns its materials' data away from it.
    Material* onOther = Make(other);
    // Taken off the list before it is destroyed here, or TearDown would destroy it a second time.
    created.erase(std::find(created.begin(), created.end(), other));
    DestroySingleObject(other);
    // The shader's destruction has to clear this pointer, or the material's data would refer to a
    // freed object. The data is also marked not ready, so it can't be used as built.
    EXPECT_EQ(nullptr, onOther->GetSharedMaterialData()->m_Shader);
    EXPECT_FALSE(onOther->GetSharedMaterialData()->IsReady());
}

// A copy takes over name, values, keywords, queue and lightmap flags, but gets shared data of its
// own. An instance is in addition tied to an owner, and its name gets the suffix " (Instance)".
TEST_F(MaterialTest, CopiesAndInstances)
{
    Material* source = Make(lit);
    source->SetFloat(ID("_Glossiness"), 0.3f);
    source->EnableKeyword("ALPHA_ON");
    source->SetCustomRenderQueue(2500);
    source->SetLightmapFlags(2);
    source->SetName("Skin");

    Material* copy = Keep(Material::CreateMaterialCopy(*source, 0));
    EXPECT_STREQ("Skin", copy->GetName());
    EXPECT_EQ(0.3f, copy->GetFloat(ID("_Glossiness")));
    EXPECT_EQ("ALPHA_ON", copy->GetShaderKeywords());
    EXPECT_TRUE(copy->IsKeywordEnabled("ALPHA_ON"));
    EXPECT_EQ(2500, copy->GetCustomRenderQueue());
    EXPECT_EQ(2u, copy->GetLightmapFlags());
    EXPECT_NE(source->GetSharedMaterialData(), copy->GetSharedMaterialData());

    Material* ownerA = Make(lit);
    Material* ownerB = Make(lit);
    LogCapture log;
    Material* instance = Keep(Material::GetInstantiatedMaterial(source, *ownerA, true));
    EXPECT_STREQ("Skin (Instance)", instance->GetName());
    EXPECT_EQ(ownerA->GetInstanceID(), instance->GetOwner());
    // An instance that already belongs to this owner is returned as it is. That is why the result
    // is not passed to Keep again.
    EXPECT_EQ(instance, Material::GetInstantiatedMaterial(instance, *ownerA, true));
    EXPECT_EQ(0.3f, instance->GetFloat(ID("_Glossiness")));
    EXPECT_EQ(instance->GetInstanceID(), instance->GetSharedMaterialData()->m_OwnerMaterialID);
    // For a different owner the instance itself is the source of a new one, so the suffix is added
    // a second time.
    Material* second = Keep(Material::GetInstantiatedMaterial(instance, *ownerB, true));
    EXPECT_STREQ("Skin (Instance) (Instance)", second->GetName());
    // Up to this point nothing may have been logged.
    log.ForbidAll();
    log.Verify();

    // The player is always playing: without permission it copies with no edit-mode message.
    ASSERT_TRUE(IsWorldPlaying());
    Material* third = Keep(Material::GetInstantiatedMaterial(source, *ownerB, false));
    EXPECT_NE(nullptr, third);
    EXPECT_NE(second, third);
    log.ForbidAll();
}

// Rebuilds the checksum's input by hand and compares. The order is shader id, keyword bits,
// textures, floats, colours, so a change to the order or the fields in ComputeCRC fails here.
TEST_F(MaterialTest, CrcCoversShaderKeywordsAndSavedValuesInTheirOrder)
{
    Material* m = Make(lit);
    m->EnableKeyword("ALPHA_ON");
    m->SetFloat(ID("_Glossiness"), 0.625f);

    // The bytes laid out as the checksum reads them, assembled here from the saved maps.
    std::vector<uint8_t> bytes;
    // Appends the value's memory as it stands, so numbers enter the checksum in the machine's own
    // byte order.
    auto put = [&bytes](const void* p, size_t n) { bytes.insert(bytes.end(), (const uint8_t*)p, (const uint8_t*)p + n); };
    const int32_t shader = lit->GetInstanceID();
    put(&shader, 4);
    const ShaderKeywordSet& keywords = m->GetSharedMaterialData()->m_ShaderKeywordSet;
    put(keywords.bits, 32);
    // Goes through the map in its own order, by property id rather than by name text. The id comes
    // first, then scale, offset and the texture's instance id.
    for (const auto& e : m->GetSavedProperties().m_TexEnvs)
    {
        const int32_t texture = e.second.m_Texture.GetInstanceID();
        put(&e.first, 4);
        put(&e.second.m_Scale, 8);
        put(&e.second.m_Offset, 8);
        put(&texture, 4);
    }
    for (const auto& e : m->GetSavedProperties().m_Floats)
    {
        put(&e.first, 4);
        put(&e.second, 4);
    }
    for (const auto& e : m->GetSavedProperties().m_Colors)
    {
        put(&e.first, 4);
        put(&e.second, 16);
    }
    // 4 for the shader and 32 for the keywords, then 24 for the one texture (4 + 8 + 8 + 4), 16
    // for two floats and 20 for the one colour (4 + 16), which makes 96 bytes.
    EXPECT_EQ(4 + 32 + 24 + 2 * 8 + 20u, bytes.size());
    EXPECT_EQ((uint32_t)crc32(0, bytes.data(), (uInt)bytes.size()), m->ComputeCRC());
    const uint32_t before = m->ComputeCRC();
    m->DisableKeyword("ALPHA_ON");
    EXPECT_NE(before, m->ComputeCRC());
}

// ---------------------------------------------------------------------------------------------
// The stored form

namespace
{
    // Declared with ids in the reverse of their texts' order, so writing must sort by text.
    const char kSerializedSource[] = R"(Shader "Test/Serialized"
Property _SerZeta Float 2
Property _SerAlpha Float 1
Property _SerTint Color 1 0 0 1
Property _SerMap Texture 2 white
SubShader
Pass
Variant
GLSL
#version 300 es
#ifdef VERTEX
void main() { gl_Position = vec4(0.0); }
#endif
ENDGLSL
EndPass
EndSubShader
)";

    // Writes the expected stored bytes without using the serializer, so that a mistake there can't
    // appear on both sides of a comparison.
    struct ByteWriter
    {
        std::vector<uint8_t> bytes;
        // Lowest byte first, whatever the machine's own order: 2450 is 0x0992 and becomes 92 09 00
        // 00.
        void U32(uint32_t v)
        {
            for (int i = 0; i < 4; ++i)
                bytes.push_back((uint8_t)(v >> (8 * i)));
        }
        // Takes the float's bit pattern instead of converting its value: 1.0 is written as 00 00
        // 80 3F.
        void F32(float f)
        {
            uint32_t v;
            std::memcpy(&v, &f, 4);
            U32(v);
        }
        void U8(uint8_t v) { bytes.push_back(v); }
        // Alignment counts from the start of the buffer, so the writer must hold the stored object
        // from its first byte.
        void Pad()
        {
            while (bytes.size() % 4 != 0)
                bytes.push_back(0);
        }
        // A length, the characters without a terminator, then zeros up to a multiple of 4.
        // "SKIN_ON" takes 4 + 7 + 1 = 12 bytes, and "Skin" takes 8 with no padding.
        void String(const char* text)
        {
            U32((uint32_t)std::strlen(text));
            bytes.insert(bytes.end(), text, text + std::strlen(text));
            Pad();
        }
        void NullReference() { Reference(0); }
        // Without a file's reference mapping the instance id stands in the file id field.
        void Reference(int32_t id)
        {
            // A reference is 12 bytes: the id in the first 4, the remaining 8 zero.
            U32((uint32_t)id);
            U32(0);
            U32(0);
        }
    };

    // The fields through "m_CustomRenderQueue" of the material the tests below build.
    void WriteHead(ByteWriter& w, const char* keywords, int32_t shader)
    {
        w.String("Skin");
        w.Reference(shader);
        w.String(keywords);
        // The lightmap flags. MakeSkin doesn't set them, so this is the value a new material has.
        w.U32(4);
        // The two flags, instancing on and double-sided lighting off, take one byte each. The
        // padding after them brings the queue back to a multiple of 4.
        w.U8(1);
        w.U8(0);
        w.Pad();
        w.U32((uint32_t)2450);
    }

    // The saved maps: texture, floats (names in text order), colour.
    void WriteSaved(ByteWriter& w, float alpha, float zeta)
    {
        w.U32(1);
        w.String("_SerMap");
        w.NullReference();
        // Scale (2, 3), then offset (0.5, 0), as MakeSkin sets them.
        w.F32(2.0f);
        w.F32(3.0f);
        w.F32(0.5f);
        w.F32(0.0f);
        w.U32(2);
        // Alpha goes before zeta although the shader declares them the other way round: stored
        // maps are sorted by name text.
        w.String("_SerAlpha");
        w.F32(alpha);
        w.String("_SerZeta");
        w.F32(zeta);
        w.U32(1);
        w.String("_SerTint");
        w.F32(1.0f);
        w.F32(0.0f);
        w.F32(0.0f);
        w.F32(1.0f);
    }

    // A material as data of an older layout: no tag overrides, no disabled passes.
    struct OldMaterial
    {
        // Stored under the type name Material, so the reader takes a tree built from this struct
        // for that of a real material.
        DECLARE_SERIALIZE_NO_PPTR(Material)
        core::string m_Name = "Old";
        PPtr<Shader> m_Shader;
        core::string m_ShaderKeywords = "OLD_ON";
        uint32_t m_LightmapFlags = 1;
        bool m_EnableInstancingVariants = false;
        bool m_DoubleSidedGI = true;
        int32_t m_CustomRenderQueue = 2000;
    };
    // Version 5, one below the current 6, and the fields end at the render queue. The names and
    // their order must match what the material's reader looks up, since fields are found by name.
    template<class TransferFunction>
    void OldMaterial::Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(5);
        TRANSFER(m_Name);
        TRANSFER(m_Shader);
        TRANSFER(m_ShaderKeywords);
        TRANSFER(m_LightmapFlags);
        TRANSFER(m_EnableInstancingVariants);
        TRANSFER(m_DoubleSidedGI);
        // Two one-byte flags come before this, so without it the queue would start in the middle
        // of a 4-byte unit.
        transfer.Align();
        TRANSFER(m_CustomRenderQueue);
    }

    // Saved properties of version 2: keys are records holding the name.
    struct OldName
    {
        // Takes the type name of the key it imitates, while storing the text inside a record.
        DECLARE_SERIALIZE_NO_PPTR(FastPropertyName)
        core::string name;
    };
    template<class TransferFunction>
    void OldName::Transfer(TransferFunction& transfer)
    {
        TRANSFER(name);
    }
    struct OldColor
    {
        DECLARE_SERIALIZE_NO_PPTR(ColorRGBA)
        float r, g, b, a;
    };
    template<class TransferFunction>
    void OldColor::Transfer(TransferFunction& transfer)
    {
        TRANSFER(r);
        TRANSFER(g);
        TRANSFER(b);
        TRANSFER(a);
    }
    // Uses arrays of pairs where the current sheet uses maps. The pairs keep the order they were
    // added in and may repeat a name, which a map couldn't hold.
    struct OldSheet
    {
        DECLARE_SERIALIZE_NO_PPTR(ZolvaPropertySheet)
        SerializedMapArray<std::pair<OldName, float> > m_Floats;
        SerializedMapArray<std::pair<OldName, OldColor> > m_Colors;
    };
    template<class TransferFunction>
    void OldSheet::Transfer(TransferFunction& transfer)
    {
        // There is no texture map at all in this layout, which lets a test see what happens to a
        // field that the data lacks.
        transfer.SetVersion(2);
        TRANSFER(m_Floats);
        TRANSFER(m_Colors);
    }

    // Notes each id it is asked about, in order, and answers with the id plus 1000. The notes show
    // the order of the walk, and the shifted ids show that the answers were written back.
    struct ShiftIDs : GenerateIDFunctor
    {
        std::vector<int32_t> visited;
        int32_t GenerateID(int32_t id, uint32_t) override
        {
            visited.push_back(id);
            return id + 1000;
        }
    };

    // Adds a material with something in nearly all its stored fields, which the layout tests
    // compare with hand-written bytes.
    class MaterialStoredForm : public MaterialTest
    {
    protected:
        // Builds a new shader and material at each call, and serialized then points to the newest
        // shader. Expected bytes that contain the shader's id must be written with that in mind.
        Material* MakeSkin()
        {
            serialized = MakeShader(kSerializedSource);
            Material* m = Make(serialized);
            m->SetName("Skin");
            m->SetTextureScaleAndOffset(ID("_SerMap"), Vector2f(2, 3), Vector2f(0.5f, 0));
            m->EnableKeyword("SKIN_ON");
            m->SetEnableInstancingVariants(true);
            m->SetCustomRenderQueue(2450);
            // "Purpose" is set before "Area", so the stored order has to come from sorting by
            // text.
            m->SetTagOverride(GetShaderTagId("Purpose"), GetShaderTagId("Skin"));
            m->SetTagOverride(GetShaderTagId("Area"), GetShaderTagId("Face"));
            // Put straight into the shared data, which is fine only while the material is its sole
            // holder.
            m->GetSharedMaterialData()->m_DisabledPasses.push_back(GetShaderTagId("MyPass"));
            return m;
        }
        Shader* serialized = nullptr;
    };
}

// Compares the written bytes with the hand-made ones, reads them into an empty material and writes
// that again. Then it does the same through the type tree, so layout, reader and tree have to
// agree.
TEST_F(MaterialStoredForm, BinaryLayoutIsTheHandWrittenOneAndReadsBack)
{
    Material* m = MakeSkin();
    ByteWriter w;
    WriteHead(w, "SKIN_ON", serialized->GetInstanceID());
    // Tag overrides by name text: "Area" before "Purpose".
    w.U32(2);
    // Tags are stored as their texts, not as ids, because ids are given out by the running
    // process.
    w.String("Area");
    w.String("Face");
    w.String("Purpose");
    w.String("Skin");
    w.U32(1);
    w.String("MyPass");
    // MakeSkin leaves both floats alone, so the shader's defaults are expected: alpha 1 and zeta
    // 2.
    WriteSaved(w, 1.0f, 2.0f);
    EXPECT_EQ(w.bytes, ContentBuilder::WriteBinary(*m));
    EXPECT_EQ(w.bytes, ContentBuilder::WriteBinary(*m)) << "written twice, the same bytes";

    Material* back = Keep(CreateObjectFromCode<Material>());
    // The reader returns how many bytes it used. Equality means that nothing is left over and
    // nothing was read past the end.
    EXPECT_EQ(w.bytes.size(), ReadBinary(*back, w.bytes));
    // Called before the fields are checked, as a loaded object is finished by this step.
    back->AwakeFromLoad(kAwakeFromLoadDefault);
    EXPECT_STREQ("Skin", back->GetName());
    EXPECT_EQ("SKIN_ON", back->GetShaderKeywords());
    EXPECT_TRUE(back->IsKeywordEnabled("SKIN_ON"));
    EXPECT_TRUE(back->GetEnableInstancingVariants());
    EXPECT_TRUE(back->GetSharedMaterialData()->HasFlag(SharedMaterialData::kInstancingVariants));
    EXPECT_EQ(2450, back->GetCustomRenderQueue());
    EXPECT_EQ(GetShaderTagId("Face"), back->GetSharedMaterialData()->FindTagOverride(GetShaderTagId("Area")));
    ASSERT_EQ(1u, back->GetSharedMaterialData()->m_DisabledPasses.size());
    EXPECT_EQ(GetShaderTagId("MyPass"), back->GetSharedMaterialData()->m_DisabledPasses[0]);
    EXPECT_EQ(2.0f, back->GetSavedProperties().m_Floats.at(ID("_SerZeta")));
    EXPECT_EQ(3.0f, back->GetSavedProperties().m_TexEnvs.at(ID("_SerMap")).m_Scale.y);
    EXPECT_EQ(w.bytes, ContentBuilder::WriteBinary(*back));

    // The tree matches the layout: the converting reader over it reads the same bytes.
    std::shared_ptr<TypeTree> tree = ContentBuilder::BuildTypeTree(*m, "Material");
    Material* converted = Keep(CreateObjectFromCode<Material>());
    // The type name given here must be the one the tree was built with.
    ReadTypeTree(*converted, *tree, w.bytes, "Material");
    EXPECT_EQ(w.bytes, ContentBuilder::WriteBinary(*converted));
}

TEST_F(MaterialStoredForm, TheFirstOfARepeatedNameWinsAndAbsentListsEmptyTheShared)
{
    // Called for its side effect: it builds the shader that serialized points to, and so declares
    // the names used below.
    MakeSkin();
    ByteWriter w;
    WriteHead(w, "SKIN_ON", serialized->GetInstanceID());
    // These two zeros are the counts of the tag overrides and the disabled passes, so both lists
    // are present but empty.
    w.U32(0);
    w.U32(0);
    w.U32(0);   // no textures
    w.U32(2);
    w.String("_SerAlpha");
    w.F32(0.1f);
    // The same name again with another value. One entry has to remain, holding 0.1, and the 0.9 is
    // dropped.
    w.String("_SerAlpha");
    w.F32(0.9f);
    w.U32(0);
    Material* back = Keep(CreateObjectFromCode<Material>());
    ReadBinary(*back, w.bytes);
    ASSERT_EQ(1u, back->GetSavedProperties().m_Floats.size());
    EXPECT_EQ(0.1f, back->GetSavedProperties().m_Floats.at(ID("_SerAlpha")));

    // Data of a layout without the two lists leaves a material that had some with none.
    Material* target = MakeSkin();
    OldMaterial old;
    // The tree describes the old struct, so the converting reader learns from it that the two
    // lists are absent. The target had two overrides and one disabled pass, and must end with none
    // of them.
    std::shared_ptr<TypeTree> tree = ContentBuilder::BuildTypeTree(old, "Material");
    ReadTypeTree(*target, *tree, ContentBuilder::WriteBinary(old), "Material");
    EXPECT_TRUE(target->GetSharedMaterialData()->m_TagOverrides.empty());
    EXPECT_TRUE(target->GetSharedMaterialData()->m_DisabledPasses.empty());
    EXPECT_EQ("OLD_ON", target->GetShaderKeywords());
    EXPECT_TRUE(target->GetDoubleSidedGI());
    // Fields the old data lacked keep their values: the saved maps are still there.
    EXPECT_EQ(1u, target->GetSavedProperties().m_TexEnvs.count(ID("_SerMap")));
}

// Reads the same values once from the old layout and once from the current one, and expects equal
// results.
TEST_F(MaterialStoredForm, SavedPropertiesOfVersionTwoReadAsVersionThree)
{
    OldSheet old;
    OldName alpha, zeta, tint;
    alpha.name = "_SerAlpha";
    zeta.name = "_SerZeta";
    tint.name = "_SerTint";
    // Zeta comes twice, with alpha in between. The first wins, so the expected map has zeta 5 and
    // alpha 6, and the 7 is lost.
    old.m_Floats.push_back({zeta, 5.0f});
    old.m_Floats.push_back({alpha, 6.0f});
    old.m_Floats.push_back({zeta, 7.0f});
    old.m_Colors.push_back({tint, OldColor{0.5f, 0.25f, 0.125f, 1.0f}});
    std::shared_ptr<TypeTree> oldTree = ContentBuilder::BuildTypeTree(old, "ZolvaPropertySheet");
    ZolvaPropertySheet fromOld;
    // An entry put in before reading, to see whether a map missing from the old data is cleared or
    // left alone.
    fromOld.m_TexEnvs[ID("_Kept")] = ZolvaTexEnv();
    ReadTypeTree(fromOld, *oldTree, ContentBuilder::WriteBinary(old), "ZolvaPropertySheet");

    ZolvaPropertySheet current;
    current.m_Floats[ID("_SerZeta")] = 5.0f;
    current.m_Floats[ID("_SerAlpha")] = 6.0f;
    current.m_Colors[ID("_SerTint")] = ColorRGBAf(0.5f, 0.25f, 0.125f, 1.0f);
    ZolvaPropertySheet fromCurrent;
    // The expected side is also written and read back, so both sheets have been through a reader
    // when they are compared.
    ReadBinary(fromCurrent, ContentBuilder::WriteBinary(current));

    EXPECT_EQ(fromCurrent.m_Floats, fromOld.m_Floats);
    ASSERT_EQ(1u, fromOld.m_Colors.size());
    EXPECT_EQ(0.125f, fromOld.m_Colors.at(ID("_SerTint")).b);
    EXPECT_EQ(0.125f, fromCurrent.m_Colors.at(ID("_SerTint")).b);
    // The old data had no texture map: the current one stays.
    EXPECT_EQ(1u, fromOld.m_TexEnvs.count(ID("_Kept")));
}

// Writing has to bring an unbuilt material up to date first, or a material saved before its first
// use would lack the shader's properties.
TEST_F(MaterialStoredForm, AnUnbuiltMaterialWritesEveryShaderProperty)
{
    Material* m = MakeSkin();
    // Emptied directly and then marked as not built, so that any entries found afterwards must
    // come from the rebuild during the write.
    m->GetSavedProperties().m_Floats.clear();
    m->GetSavedProperties().m_Colors.clear();
    m->InvalidateProperties();
    // The bytes are not needed. The call is made for what it does to the saved maps.
    ContentBuilder::WriteBinary(*m);
    EXPECT_EQ(2u, m->GetSavedProperties().m_Floats.size());
    // The value is the shader's default, since the earlier saved one was removed.
    EXPECT_EQ(1.0f, m->GetSavedProperties().m_Floats.at(ID("_SerAlpha")));
    EXPECT_EQ(1u, m->GetSavedProperties().m_Colors.size());
}

// Sets known ids on two saved textures, runs the remapping and checks both the ids it visited and
// the ids left in the material.
TEST_F(MaterialStoredForm, TheReferenceWalkVisitsShaderThenTexturesInMapOrder)
{
    Material* m = MakeSkin();
    m->GetSavedProperties().m_TexEnvs[ID("_SerMap")].m_Texture.SetInstanceID(31);
    // The shader doesn't declare "_SerExtra", yet its reference has to be remapped too: the walk
    // goes through the saved map and not the shader's list.
    m->GetSavedProperties().m_TexEnvs[ID("_SerExtra")].m_Texture.SetInstanceID(32);
    ShiftIDs shift;
    PPtrRemapTransfer remap(0, &shift, true);
    m->TransferPPtrRemap(remap);
    const int32_t shader = serialized->GetInstanceID();
    // Exactly three references: the shader first, then the two textures. Their ids 31 and 32
    // become 1031 and 1032.
    ASSERT_EQ(3u, shift.visited.size());
    EXPECT_EQ(shader, shift.visited[0]);
    EXPECT_EQ(shader + 1000, m->GetShaderPPtr().GetInstanceID());
    EXPECT_EQ(1031, m->GetSavedProperties().m_TexEnvs.at(ID("_SerMap")).m_Texture.GetInstanceID());
    EXPECT_EQ(1032, m->GetSavedProperties().m_TexEnvs.at(ID("_SerExtra")).m_Texture.GetInstanceID());
}

// Old data is read through its tree, so a field's name, type and version are part of the format.
// Changing one in the material's Transfer fails this test.
TEST_F(MaterialStoredForm, TheTreeNamesEveryFieldWithItsTypeVersionAndAlignment)
{
    Material* m = MakeSkin();
    std::shared_ptr<TypeTree> tree = ContentBuilder::BuildTypeTree(*m, "Material");
    TypeTreeIterator root = tree->Root();
    EXPECT_STREQ("Base", root.Name());
    EXPECT_STREQ("Material", root.Type());
    EXPECT_EQ(6, root.GetNode()->m_Version);

    struct Field
    {
        const char* name;
        const char* type;
        bool aligned;
    };
    // Listed in stored order, because the loop below steps through this table and the tree's
    // children side by side. The entry for the second bool is aligned, as padding follows the pair
    // of flags.
    const Field fields[] = {
        {"m_Name", "string", true},
        {"m_Shader", "PPtr<Shader>", false},
        {"m_ShaderKeywords", "string", true},
        {"m_LightmapFlags", "unsigned int", false},
        {"m_EnableInstancingVariants", "bool", false},
        {"m_DoubleSidedGI", "bool", true},
        {"m_CustomRenderQueue", "int", false},
        {"stringTagMap", "map", false},
        {"disabledShaderPasses", "vector", true},
        {"m_SavedProperties", "ZolvaPropertySheet", false},
    };
    const uint32_t kAlignFlag = 0x4000;
    TypeTreeIterator child = root.Children();
    for (const Field& field : fields)
    {
        ASSERT_FALSE(child.IsNull()) << field.name;
        EXPECT_STREQ(field.name, child.Name());
        EXPECT_STREQ(field.type, child.Type()) << field.name;
        // A string aligns after its characters: the flag sits on the node or on its array.
        uint32_t meta = child.GetNode()->m_MetaFlag;
        // For a string the flag may be on the first child instead, so both sets of flags are
        // combined before the test.
        if (std::strcmp(field.type, "string") == 0)
            meta |= child.Children().GetNode()->m_MetaFlag;
        EXPECT_EQ(field.aligned, (meta & kAlignFlag) != 0) << field.name;
        child = child.Next();
    }
    // After ten steps there must be no sibling left, so a field added at the end is noticed as
    // well.
    EXPECT_TRUE(child.IsNull()) << "no field after the saved properties";

    TypeTreeIterator saved = root.FindByPath("m_SavedProperties");
    EXPECT_EQ(3, saved.GetNode()->m_Version);
    // A map is stored as an array of pairs, so the path goes through "Array" and "data" to "first"
    // for the key and "second" for the value.
    TypeTreeIterator env = root.FindByPath("m_SavedProperties.m_TexEnvs.Array.data.second");
    ASSERT_FALSE(env.IsNull());
    EXPECT_STREQ("ZolvaTexEnv", env.Type());
    const char* envFields[][2] = {{"m_Texture", "PPtr<Texture>"}, {"m_Scale", "Vector2f"}, {"m_Offset", "Vector2f"}};
    TypeTreeIterator part = env.Children();
    for (const auto& f : envFields)
    {
        ASSERT_FALSE(part.IsNull()) << f[0];
        EXPECT_STREQ(f[0], part.Name());
        EXPECT_STREQ(f[1], part.Type());
        part = part.Next();
    }
    // These paths are checked first, because the type comparisons below read the nodes without
    // testing for null.
    for (const char* path : {"m_SavedProperties.m_Floats.Array.data.first", "m_SavedProperties.m_Floats.Array.data.second",
                             "m_SavedProperties.m_Colors.Array.data.second", "stringTagMap.Array.data.second"})
        ASSERT_FALSE(root.FindByPath(path).IsNull()) << path;
    // The key is a plain string here, where version 2 used a record holding the name.
    EXPECT_STREQ("string", root.FindByPath("m_SavedProperties.m_Floats.Array.data.first").Type());
    EXPECT_STREQ("float", root.FindByPath("m_SavedProperties.m_Floats.Array.data.second").Type());
    EXPECT_STREQ("ColorRGBA", root.FindByPath("m_SavedProperties.m_Colors.Array.data.second").Type());
    EXPECT_STREQ("string", root.FindByPath("stringTagMap.Array.data.second").Type());
}

// A shader can carry textures of its own for a property. The test shows when they apply: at a
// build they replace the saved texture, while a setter call in between still takes effect until
// the next build.
TEST_F(MaterialTest, TheShadersFixedTexturesWinOverSavedOnesAtEveryBuild)
{
    static InstanceID s_Fixed;
    Texture2D* fixed = CreateObjectFromCode<Texture2D>();
    Texture2D* saved = CreateObjectFromCode<Texture2D>();
    created.push_back(fixed);
    created.push_back(saved);
    s_Fixed = fixed->GetInstanceID();
    SetSavedTextureResolver([](InstanceID id, TextureBindingInfo& out) {
        out = {};
        // Gives 5 for the fixed texture and 6 for the saved one, so the id found in the sheet
        // tells which was bound.
        out.textureID = id == s_Fixed ? 5 : 6;
        out.dimension = 2;
        return true;
    });
    // Entered before the material is made, because creation already builds the properties and
    // picks the texture up.
    lit->GetNonModifiableTextures()[core::string("_MainTex")] = PPtr<Texture>(fixed->GetInstanceID());
    Material* m = Make(lit);
    EXPECT_EQ(fixed, m->GetTexture(ID("_MainTex")));
    m->SetTexture(ID("_MainTex"), saved);
    EXPECT_EQ(saved, m->GetTexture(ID("_MainTex")));
    // Forces the next access to rebuild. The setter's texture is then replaced by the fixed one,
    // both for the getter and in the sheet.
    m->InvalidateProperties();
    EXPECT_TRUE(m->HasProperty(ID("_MainTex")));
    EXPECT_EQ(fixed, m->GetTexture(ID("_MainTex")));
    const ShaderPropertySheet& sheet = m->GetSharedMaterialData()->m_Properties;
    TextureProperty value;
    std::memcpy(&value, sheet.GetValueAt(sheet.GetTextureValueOffset(ID("_MainTex"))), sizeof(value));
    EXPECT_EQ(5u, value.textureID);
    // Both are undone before TearDown destroys the textures, so neither the shader nor the
    // resolver is left with something of this test.
    lit->GetNonModifiableTextures().clear();
    SetSavedTextureResolver(nullptr);
}

// "Test/Lit" has one subshader with one pass, so 0 is the only valid index for either. A refused
// call returns -1 and logs one error with the index and the count.
TEST_F(MaterialTest, SetPassRefusesIndicesOutsideTheShader)
{
    // The render state is global and may already have been made, so it is created only when
    // missing.
    if (GetGlobalShaderRenderStatePtr() == nullptr)
        InitializeGlobalShaderRenderState();
    Material* m = Make(lit);
    ShaderRenderState& state = *GetGlobalShaderRenderStatePtr();
    LogCapture log;
    EXPECT_EQ(-1, m->SetPass(1, state, 0));
    log.Expect(kLogTypeError, "SetPass: pass index 1 is out of range for shader 'Test/Lit' (1 passes)");
    // The pass index is valid here, so the error must be about the subshader.
    EXPECT_EQ(-1, m->SetPass(0, state, 3));
    log.Expect(kLogTypeError, "SetPass: subshader index 3 is out of range for shader 'Test/Lit' (1 subshaders)");
    EXPECT_EQ(-1, m->SetPass(-1, state, 0));
    log.Expect(kLogTypeError, "SetPass: pass index -1 is out of range for shader 'Test/Lit' (1 passes)");
}

// Relies on nothing earlier in the process having invoked the graphics-started callback, as the
// first check expects no material yet.
TEST_F(MaterialTest, TheEmptyDefaultMaterialIsMadeOnceWhenGraphicsStart)
{
    EXPECT_EQ(nullptr, Material::GetEmptyDefaultMaterial());
    GlobalCallbacks::Get().initializedEngineGraphics.Invoke();
    Material* empty = Material::GetEmptyDefaultMaterial();
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(61, empty->GetHideFlags());
    EXPECT_EQ(kInstanceIDNone, empty->GetShaderPPtr().GetInstanceID());
    // The callback can run more than once. The second run must keep the existing material, since
    // others may hold a pointer to it.
    GlobalCallbacks::Get().initializedEngineGraphics.Invoke();
    EXPECT_EQ(empty, Material::GetEmptyDefaultMaterial());
}

namespace
{
    Material* g_PipelineMaterial = nullptr;
    int g_PipelineAsks = 0;
    // Stands in for a pipeline's query: counts how often it is asked and returns whatever the test
    // has placed in g_PipelineMaterial, which may be null.
    Material* PipelineDefaultMaterial()
    {
        ++g_PipelineAsks;
        return g_PipelineMaterial;
    }
}

// Goes through no query, a query that returns null, one that returns a material, and no query
// again. The built-in material has to come back in the last step.
TEST_F(MaterialTest, TheDefaultMaterialIsTheActivePipelinesWhenItGivesOne)
{
    // The built-in pipeline: no query installed, or one that gives nothing.
    ASSERT_EQ(nullptr, GetRenderPipelineDefaultMaterial());
    Material* builtin = Material::GetDefaultMaterial();
    ASSERT_NE(nullptr, builtin);
    EXPECT_EQ(Material::GetBuiltinStandardMaterial(), builtin);
    SetRenderPipelineDefaultMaterialQuery(&PipelineDefaultMaterial);
    g_PipelineMaterial = nullptr;
    g_PipelineAsks = 0;
    // The query is installed but gives null, so the built-in material is still used. The count
    // shows that the query was really asked.
    EXPECT_EQ(builtin, Material::GetDefaultMaterial());
    EXPECT_EQ(1, g_PipelineAsks);

    // A pipeline material wins, and the pipeline is asked on every call.
    Material* own = Make(lit);
    // A name of its own, which the instance's name below then traces back to this material.
    own->SetName("PipelineDefault");
    g_PipelineMaterial = own;
    EXPECT_EQ(own, Material::GetDefaultMaterial());
    EXPECT_EQ(own, Material::GetDefaultMaterial());
    // One call from the null case and two from here. A remembered answer would leave the count
    // lower.
    EXPECT_EQ(3, g_PipelineAsks);
    // A renderer's empty slot instantiates the pipeline's material.
    Material* owner = Make(lit);
    // A null source stands for an empty slot, and the default material is used in its place. With
    // the query still installed, that is the pipeline's.
    Material* instance = Keep(Material::GetInstantiatedMaterial(nullptr, *owner, true));
    ASSERT_NE(nullptr, instance);
    EXPECT_STREQ("PipelineDefault (Instance)", instance->GetName());

    // Removed before TearDown destroys the pipeline's material, so that the global query can't
    // hand out a dead pointer in a later test.
    SetRenderPipelineDefaultMaterialQuery(nullptr);
    g_PipelineMaterial = nullptr;
    EXPECT_EQ(builtin, Material::GetDefaultMaterial());
}

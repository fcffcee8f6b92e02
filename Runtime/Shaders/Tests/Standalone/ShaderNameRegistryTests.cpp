// Finding shaders by name: the name index, legacy names, hidden duplicates, dependency lookups
// of baked and unbaked shaders, and the registry's serialized form. Runs in its own process: it
// starts the object layer and installs the manager.

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameRegistry.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"

#include <gtest/gtest.h>

using namespace SerializationTests;

namespace
{
    // Installs a ScriptMapper as the manager and keeps every shader made through Add, so that
    // tests can look shaders up through the mapper or through the global functions.
    class ShaderNameRegistryTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            mapper = CreateObjectFromCode<ScriptMapper>();
            ASSERT_NE(nullptr, mapper);
            SetManagerInContext(ManagerContext::kScriptMapper, mapper);
        }
        void TearDown() override
        {
            // The slot is emptied before the mapper is destroyed, so that the manager context
            // never points to a dead object.
            SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
            for (Shader* shader : shaders)
                DestroySingleObject(shader);
            DestroySingleObject(mapper);
        }

        // Makes a named shader and, unless told otherwise, enters it in the registry. An
        // unregistered one is still kept in the list, so TearDown destroys it too.
        Shader* Add(const char* name, bool registered = true)
        {
            Shader* shader = CreateObjectFromCode<Shader>();
            shader->SetName(name);
            shaders.push_back(shader);
            if (registered)
            {
                mapper->GetShaders().m_ObjectToName[PPtr<Shader>(shader)] = name;
                // The map was changed directly, so the name index has to be rebuilt before a
                // lookup can see the new entry.
                mapper->GetShaders().RebuildNameIndex();
            }
            return shader;
        }

        ScriptMapper* mapper = nullptr;
        std::vector<Shader*> shaders;
    };
}

TEST_F(ShaderNameRegistryTest, LegacyNamesRetryUnderTheirModernName)
{
    Shader* diffuse = Add("Legacy Shaders/Diffuse");
    Shader* skybox = Add("Skybox/6 Sided");
    Shader* terrain = Add("Nature/Terrain/Diffuse");
    struct Case { const char* name; Shader* expected; };
    // "Diffuse" is not registered itself and is found as "Legacy Shaders/Diffuse". A leading space
    // does no harm, but case counts: "diffuse" finds nothing. A name that is already modern is
    // found as it stands.
    const Case cases[] = {
        { "Diffuse", diffuse }, { " Diffuse", diffuse }, { "diffuse", nullptr }, { "RenderFX/Skybox", skybox },
        { "Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", terrain }, { "Legacy Shaders/Diffuse", diffuse }, { "Nothing", nullptr },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, GetScriptMapper().FindShader(core::string(c.name))) << c.name;
    EXPECT_STREQ("Legacy Shaders/Transparent/Cutout/Soft Edge Unlit", LookupLegacyShaderName("Transparent/Cutout/Soft Edge Unlit"));
    EXPECT_STREQ("Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", LookupLegacyShaderName("Hidden/TerrainEngine/Splatmap/Lightmap-AddPass"));
    // The table maps old names to modern ones and answers null for a name that is modern already.
    EXPECT_EQ(nullptr, LookupLegacyShaderName("Legacy Shaders/Diffuse"));
}

TEST_F(ShaderNameRegistryTest, LaterShaderOfANameWinsUnlessHidden)
{
    // The index follows the references' order (instance ids): "second" is the later entry.
    Shader* one = Add("Zolva/Same");
    Shader* two = Add("Zolva/Same");
    // Creation order need not be id order, so the two are sorted by instance id before anything is
    // expected of them.
    Shader* first = one->GetInstanceID() < two->GetInstanceID() ? one : two;
    Shader* second = first == one ? two : one;
    EXPECT_EQ(second, mapper->FindShader(core::string("Zolva/Same")));
    // 61 is binary 111101 and 60 is 111100. A shader is passed over only when all bits of 61 are
    // set, so 60, which lacks the lowest, does not hide it. The index is not rebuilt between these
    // steps, so the answer follows the present flags.
    second->SetHideFlags(61);
    EXPECT_EQ(first, mapper->FindShader(core::string("Zolva/Same")));
    second->SetHideFlags(60);       // not every bit of 61
    EXPECT_EQ(second, mapper->FindShader(core::string("Zolva/Same")));
    // With both hidden the lookup does not fail: it gives the first entry.
    first->SetHideFlags(61);
    second->SetHideFlags(61);
    EXPECT_EQ(first, mapper->FindShader(core::string("Zolva/Same")));
}

TEST_F(ShaderNameRegistryTest, DependenciesOfBakedAndUnbakedShaders)
{
    Shader* registered = Add("Zolva/Fallback");
    Shader* listedOnly = Add("Legacy Shaders/Diffuse", false);

    dynamic_array<PPtr<Shader> > dependencies(kMemShader);
    // The last argument says that the asking shader is baked. Such a shader finds its dependencies
    // in the given list alone, so the registered fallback is not found while the list is empty.
    EXPECT_EQ(nullptr, FindShaderForDependency(core::string("Zolva/Fallback"), dependencies, true));
    dependencies.push_back(PPtr<Shader>(listedOnly));
    // The list is searched with the legacy name translated as well: "Diffuse" finds the shader
    // called "Legacy Shaders/Diffuse". Nothing is added to the list.
    EXPECT_EQ(listedOnly, FindShaderForDependency(core::string("Diffuse"), dependencies, true));
    EXPECT_EQ(1u, dependencies.size());

    // An unbaked shader may use the registry, and what it finds there is added to the list. The
    // second call must not add it again, so the size stays 2; a name not found adds nothing.
    EXPECT_EQ(registered, FindShaderForDependency(core::string("Zolva/Fallback"), dependencies, false));
    EXPECT_EQ(registered, FindShaderForDependency(core::string("Zolva/Fallback"), dependencies, false));
    ASSERT_EQ(2u, dependencies.size());
    EXPECT_EQ(registered->GetInstanceID(), dependencies[1].GetInstanceID());
    EXPECT_EQ(nullptr, FindShaderForDependency(core::string("Missing"), dependencies, false));
    EXPECT_EQ(2u, dependencies.size());
}

TEST_F(ShaderNameRegistryTest, SerializedFormKeepsTheFirstNameAndHonoursTheSkipFlag)
{
    Shader* a = Add("A", false);
    // count 2; the same reference (instance id as the file id) under "X" then "Y"; flag 1.
    std::vector<uint8_t> bytes;
    // Appends a number as four bytes, low byte first.
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) bytes.push_back((uint8_t)(v >> (8 * i))); };
    u32(2);
    for (const char* name : { "X", "Y" })
    {
        // One entry is 20 bytes: a 12-byte reference, a 4-byte length, and one character padded to
        // four. With the count and the flag the whole is 4 + 2 * 20 + 1 = 45 bytes.
        u32((uint32_t)a->GetInstanceID()); u32(0); u32(0);
        u32(1); bytes.push_back((uint8_t)name[0]); bytes.insert(bytes.end(), 3, 0);
    }
    bytes.push_back(1);
    ScriptMapper& read = *mapper;
    EXPECT_EQ(bytes.size(), ReadBinary(read, bytes));
    // Both entries have the same reference as key, so one remains, and it keeps "X", the name read
    // first.
    ASSERT_EQ(1u, read.GetShaders().m_ObjectToName.size());
    EXPECT_STREQ("X", read.GetShaders().m_ObjectToName.begin()->second.c_str());
    EXPECT_TRUE(read.GetPreloadShaders());
    // No rebuild is called here, so reading has to bring the name index up to date itself.
    EXPECT_EQ(a, read.FindShader(core::string("X")));

    const uint32_t kSkipFlag = 1u << 25;
    std::vector<uint8_t> withList = Write(read, kSkipFlag);
    EXPECT_EQ(4u + 12 + 8 + 1, withList.size());     // preloading: the list stays
    // The skip flag drops the list only when preloading is off. Then just the flag byte 0 is
    // written, while a write without the skip flag still gives the full 25 bytes.
    read.SetPreloadShaders(false);
    std::vector<uint8_t> flagOnly = Write(read, kSkipFlag);
    EXPECT_EQ(std::vector<uint8_t>{ 0 }, flagOnly);
    EXPECT_EQ(withList.size(), Write(read).size());
}

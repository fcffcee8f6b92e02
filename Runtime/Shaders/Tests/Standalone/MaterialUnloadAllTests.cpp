// The engine's unload of all objects drops the cached properties of every material that outlives
// its first deletion pass, so they are rebuilt from the saved values on the next use. Runs in its
// own process: it deletes every object of the process.

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/EngineLifecycle.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
    std::string UnloadAllSource() { return PropertiesOnlyShaderSource("Test/UnloadAll", "Property _Glossiness Float 0.5\n"); }

    InstanceID g_Kept = kInstanceIDNone;
    struct SeenInTheMiddle
    {
        bool called = false;
        bool readyBefore = true;
        float cachedBefore = -1;
        float rebuilt = -1;
        bool readyAfter = false;
    } g_Seen;

    float CachedGlossiness(const Material& material)
    {
        const ShaderPropertySheet& sheet = material.GetSharedMaterialData()->m_Properties;
        const int offset = sheet.GetFloatValueOffset(PropertyNameToID("_Glossiness"));
        if (offset < 0)
            return -2.0f;
        float value;
        std::memcpy(&value, sheet.GetValueAt(offset), sizeof(value));
        return value;
    }

    // Runs on the list after the material class's own callback.
    void LookAtTheKeptMaterial()
    {
        Material* material = dynamic_zolva_cast<Material>(Object::IDToPointer(g_Kept));
        if (material == nullptr)
            return;
        g_Seen.called = true;
        g_Seen.readyBefore = material->GetSharedMaterialData()->IsReady();
        g_Seen.cachedBefore = CachedGlossiness(*material);
        g_Seen.rebuilt = material->GetFloat(PropertyNameToID("_Glossiness"));
        g_Seen.readyAfter = material->GetSharedMaterialData()->IsReady();
    }
}

TEST(MaterialUnloadAll, MaterialsThatOutliveTheFirstPassRebuildTheirProperties)
{
    GfxDevice device;
    SetRealGfxDevice(&device);
    std::string error;
    Shader* shader = CreateShaderFromSource(UnloadAllSource().c_str(), &error);
    ASSERT_NE(nullptr, shader) << error;
    shader->SetHideFlags(kHideFlagDontSaveOrUnload);
    Material* kept = Material::CreateMaterial(shader, kHideFlagDontSaveOrUnload);
    ASSERT_NE(nullptr, kept);
    kept->SetFloat(PropertyNameToID("_Glossiness"), 0.25f);
    ASSERT_EQ(0.25f, kept->GetFloat(PropertyNameToID("_Glossiness")));
    ASSERT_TRUE(kept->GetSharedMaterialData()->IsReady());
    // A cached value that differs from the saved one: only a rebuild brings the saved one back.
    ShaderPropertySheet& cached = const_cast<SharedMaterialData*>(kept->GetSharedMaterialData())->m_Properties;
    cached.SetFloat(PropertyNameToID("_Glossiness"), 0, 9.0f);
    ASSERT_EQ(9.0f, CachedGlossiness(*kept));
    g_Kept = kept->GetInstanceID();

    GlobalCallbacks::Get().midCleanupAllObjects.Register(&LookAtTheKeptMaterial);
    CleanupAllObjects();
    GlobalCallbacks::Get().midCleanupAllObjects.Unregister(&LookAtTheKeptMaterial);
    SetRealGfxDevice(nullptr);

    ASSERT_TRUE(g_Seen.called) << "the material carrying the no-unload flag outlives the first pass";
    EXPECT_FALSE(g_Seen.readyBefore) << "its properties were invalidated";
    EXPECT_EQ(-2.0f, g_Seen.cachedBefore) << "its sheet was emptied";
    EXPECT_EQ(0.25f, g_Seen.rebuilt) << "rebuilt from the saved value";
    EXPECT_TRUE(g_Seen.readyAfter);
    EXPECT_EQ(nullptr, Object::IDToPointer(g_Kept)) << "the second pass deletes it";
}

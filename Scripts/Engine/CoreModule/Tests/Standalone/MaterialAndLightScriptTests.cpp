// Script code setting a material's properties by name and a light's culling mask, checked on the
// engine objects the engine natives reach; a material used after its native object is destroyed
// raises instead of crashing. Runs in its own process: the scripting runtime starts once.

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Calls the script Material and Light classes through their managed methods and checks the results
// on the native objects behind the wrappers. The fixture starts scripting once for the suite, then
// gives each test a fresh shader, a material built by the script constructor, and the native
// material found through the wrapper's instance ID. Tests write on one side of the binding and
// mostly read on the other, so a value has to cross it to pass. A test that destroys the native
// material itself must also clear the fixture's pointer, because TearDown destroys whatever that
// pointer still holds.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace
{
const char kAssembly[] = "MaterialAndLightScriptTests.dll";

// Passed by value to SetColor and returned by GetColor, so its layout has to match the script
// colour: four consecutive floats.
struct ScriptColor
{
    float r, g, b, a;
};

// Goes through the instance ID instead of a stored pointer; the result is null when no object has
// that ID or the object is not a Material.
Material* NativeMaterial(kavrin::Object* script)
{
    Object* native = GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(script));
    return native != nullptr ? dynamic_zolva_cast<Material>(native) : nullptr;
}

class MaterialAndLightScripts : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartScriptingWithObjectLayerForTests(kAssembly);
    }

    void SetUp() override
    {
        // The device is set before the shader and material exist and removed after both are
        // destroyed, so neither outlives it.
        SetRealGfxDevice(&device);
        std::string error;
        // The default colour is white, so the zeros later expected in green and blue must come
        // from the script's write.
        shader = CreateShaderFromSource(PropertiesOnlyShaderSource("Script/Lit", "Property _Color Color 1 1 1 1\nProperty _Stencil Float 0\n").c_str(), &error);
        ASSERT_NE(nullptr, shader) << error;
        // Allocating the script object does not run its constructor; the native material can be
        // looked up only after .ctor has been invoked.
        script = kavrin_object_new(scripttest::CoreClass("Material"));
        scripttest::Invoke<void>(scripttest::M("Material", ".ctor", {"shader"}), script, static_cast<kavrin::Object*>(ScriptingWrapperFor(shader)));
        material = NativeMaterial(script);
        ASSERT_NE(nullptr, material);
    }
    void TearDown() override
    {
        // Null when the test has already destroyed the material. It goes before the shader it was
        // built from.
        if (material != nullptr)
            DestroySingleObject(material);
        DestroySingleObject(shader);
        SetRealGfxDevice(nullptr);
    }

    GfxDevice device;
    Shader* shader = nullptr;
    kavrin::Object* script = nullptr;
    Material* material = nullptr;
};

TEST_F(MaterialAndLightScripts, PropertiesSetByNameReachTheEngineMaterial)
{
    using scripttest::Invoke;
    using scripttest::M;
    Invoke<void>(M("Material", "SetColor", {"name", "value"}), script, kavrin_string_new("_Color"), ScriptColor{1.0f, 0.0f, 0.0f, 1.0f});
    const ColorRGBAf red = material->GetColor(PropertyNameToID("_Color"));
    EXPECT_EQ(1.0f, red.r);
    EXPECT_EQ(0.0f, red.g);
    EXPECT_EQ(0.0f, red.b);

    // The main colour is the same property.
    Invoke<void>(M("Material", "set_color", {"value"}), script, ScriptColor{0.0f, 0.5f, 0.0f, 1.0f});
    EXPECT_EQ(0.5f, material->GetColor(PropertyNameToID("_Color")).g);
    EXPECT_EQ(0.5f, Invoke<ScriptColor>(M("Material", "GetColor", {"name"}), script, kavrin_string_new("_Color")).g);

    Invoke<void>(M("Material", "SetInt", {"name", "value"}), script, kavrin_string_new("_Stencil"), int32_t{3});
    EXPECT_EQ(3.0f, material->GetFloat(PropertyNameToID("_Stencil")));
    // The integer read truncates toward zero: -2.9 gives -2, where rounding or flooring would give
    // -3.
    material->SetFloat(PropertyNameToID("_Stencil"), -2.9f);
    EXPECT_EQ(-2, Invoke<int32_t>(M("Material", "GetInt", {"name"}), script, kavrin_string_new("_Stencil")));

    Invoke<void>(M("Material", "set_renderQueue", {"value"}), script, int32_t{2450});
    EXPECT_EQ(2450, material->GetCustomRenderQueue());
}

TEST_F(MaterialAndLightScripts, AMaterialUsedAfterDestructionRaisesAndComparesEqualToNull)
{
    DestroySingleObject(material);
    // Keeps TearDown from destroying the same object twice.
    material = nullptr;
    // The script reference itself is not null here; the conversion yields false because the native
    // object is gone.
    EXPECT_FALSE(scripttest::Invoke<bool>(scripttest::M("Object", "op_Implicit", {"exists"}), nullptr, script));
    const scripttest::Raised raised = scripttest::RaisedBy([&] {
        scripttest::Invoke<void>(scripttest::M("Material", "SetColor", {"name", "value"}), script, kavrin_string_new("_Color"),
                                 ScriptColor{1.0f, 1.0f, 1.0f, 1.0f});
    });
    EXPECT_EQ("System.NullReferenceException", raised.type) << raised.text;
}

TEST_F(MaterialAndLightScripts, ALightsCullingMaskFromScriptReachesItsLightData)
{
    Light* light = CreateObjectFromCode<Light>();
    light->Reset();
    kavrin::Object* scriptLight = static_cast<kavrin::Object*>(ScriptingWrapperFor(light));
    ASSERT_NE(nullptr, scriptLight);
    // Every bit but bit 4 is set: -17 as a signed value, 0xFFFFFFEF once cast to unsigned for the
    // comparison below.
    const int32_t mask = ~(1 << 4);
    scripttest::Invoke<void>(scripttest::M("Light", "set_cullingMask", {"value"}), scriptLight, mask);
    EXPECT_EQ(static_cast<uint32_t>(mask), light->GetLightData().m_CullingMask);
    // This light does not belong to the fixture, so the test destroys it.
    DestroySingleObject(light);
}
}

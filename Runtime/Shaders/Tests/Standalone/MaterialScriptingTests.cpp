// Script code making materials the three ways, reading property ids and shader facts, and using
// the material's accessors, through the script classes and the engine's natives. Runs in its own
// process: the scripting runtime starts once.

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialScripting.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"

#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Switches off the boot's own static initialisation. In this file the fixture's SetUpTestSuite
// starts the object layer together with the scripting runtime.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace
{
    // Used both to register MST_Probe and to start the runtime, so the two name the same assembly.
    const char kAssembly[] = "MaterialScriptingTests.dll";

    // A script object without fields of its own: just the object header, which has to come first.
    struct Probe
    {
        kavrin::Object header;
    };
}

KAVRIN_BEGIN_CLASS(MST_Probe, Probe, kAssembly, "public class MST.Probe")
KAVRIN_END_CLASS()

KAVRIN_DECLARE_CLASS(ZolvaEngine_Material);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Shader);

namespace
{
    // The defaults matter to the tests: _Amount starts at 0.5, so 0.875 read later must have been
    // set. The LodFading tag is what get_disableBatching reports as 2.
    std::string TintedSource() { return PropertiesOnlyShaderSource("Script/Tinted", "Property _Tint Color 0.25 0.5 0.75 1\nProperty _Amount Float 0.5\n", "Tag DisableBatching LodFading\n"); }

    // Picks an overload by method name and the name of its first parameter, because a name alone
    // can be ambiguous: Material has three constructors. A null firstParam asks for the overload
    // without parameters. If nothing matches, the test is marked failed and null is returned.
    kavrin::Method* FindMethod(kavrin::Class* klass, const char* name, const char* firstParam)
    {
        // The iterator must start as null. The runtime keeps its place in it from call to call and
        // returns null after the last method.
        void* iterator = nullptr;
        while (kavrin::Method* method = kavrin_class_get_methods(klass, &iterator))
        {
            if (std::strcmp(kavrin_method_get_name(method), name) != 0)
                continue;
            const int count = kavrin_method_get_param_count(method);
            // The conditional binds more loosely than &&, so the count > 0 test belongs to the
            // second branch and guards the reading of parameter 0.
            if (firstParam == nullptr ? count == 0 : count > 0 && std::strcmp(kavrin_method_get_param_name(method, 0), firstParam) == 0)
                return method;
        }
        ADD_FAILURE() << "no " << name << "(" << (firstParam ? firstParam : "") << ")";
        return nullptr;
    }

    // Runs a script method that is expected not to throw. The target is null for static methods.
    // References go into arguments as the object itself and value types as the address of the
    // value, as in {amount, &value}. A value result comes back boxed, for Unbox to read.
    kavrin::Object* Invoke(kavrin::Class* klass, const char* name, const char* firstParam, void* target, std::vector<void*> arguments)
    {
        kavrin::Object* exception = nullptr;
        kavrin::Object* result = kavrin_runtime_invoke(FindMethod(klass, name, firstParam), target, arguments.data(), &exception);
        EXPECT_EQ(nullptr, exception) << name;
        return result;
    }

    // Copies sizeof(T) bytes from behind the object header, so T must have the layout of the boxed
    // type. A null box gives a zeroed value rather than a crash, which means a 0 can also stand
    // for a missing result.
    template<class T>
    T Unbox(kavrin::Object* boxed)
    {
        T value{};
        if (boxed != nullptr)
            std::memcpy(&value, kavrin::ObjectData(boxed), sizeof(T));
        return value;
    }

    // Goes from the script object to its instance id and from there to the native object. The
    // result is null if no object has that id, which the refused constructor below relies on.
    Material* NativeMaterial(kavrin::Object* script)
    {
        Object* native = GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(script));
        return native != nullptr ? dynamic_zolva_cast<Material>(native) : nullptr;
    }

    class MaterialScripting_ : public testing::Test
    {
    protected:
        // Runs once for the suite, because the runtime can be started only once in the process.
        // The device and shader are made anew for each test.
        static void SetUpTestSuite()
        {
            StartScriptingWithObjectLayerForTests(kAssembly);
        }

        void SetUp() override
        {
            SetRealGfxDevice(&device);
            std::string error;
            shader = CreateShaderFromSource(TintedSource().c_str(), &error);
            ASSERT_NE(nullptr, shader) << error;
            ASSERT_NE(nullptr, shader->GetRuntimeShader());
        }
        void TearDown() override
        {
            // The shader is destroyed while the device is still installed. The global pointer is
            // then cleared before the device member itself goes away.
            DestroySingleObject(shader);
            SetRealGfxDevice(nullptr);
        }

        // Allocation and construction are separate steps here: kavrin_object_new gives a bare
        // object, and the constructor is invoked on it by hand. The parameter name "shader",
        // "source" or "contents" chooses which one.
        kavrin::Object* NewMaterial(const char* firstParam, void* argument)
        {
            kavrin::Object* script = kavrin_object_new(ZolvaEngine_Material);
            Invoke(ZolvaEngine_Material, ".ctor", firstParam, script, {argument});
            return script;
        }

        GfxDevice device;
        Shader* shader = nullptr;
    };
}

TEST_F(MaterialScripting_, NoBindingOfShadersOrMaterialsIsLeftUnimplemented)
{
    const scripttest::BindingCoverage coverage = scripttest::CoverageOfBindings({"ZolvaEngine.Material", "ZolvaEngine.Shader"});
    // The count keeps the next check from passing emptily: with no bindings listed, the
    // unimplemented list would be empty too.
    EXPECT_EQ(18, coverage.listed);
    EXPECT_EQ(std::vector<std::string>(), coverage.unimplemented);
}

TEST_F(MaterialScripting_, ScriptsCreateMaterialsThreeWays)
{
    kavrin::Object* scriptShader = static_cast<kavrin::Object*>(ScriptingWrapperFor(shader));

    // From a shader: named after it, built from it, bound both ways.
    kavrin::Object* fromShader = NewMaterial("shader", scriptShader);
    Material* first = NativeMaterial(fromShader);
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ("Script/Tinted", first->GetName());
    EXPECT_EQ(shader, first->GetShader());
    EXPECT_EQ(fromShader, static_cast<kavrin::Object*>(ScriptingWrapperFor(first)));
    EXPECT_EQ(scriptShader, Invoke(ZolvaEngine_Material, "get_shader", nullptr, fromShader, {}));

    // Script accessors by name.
    kavrin::String* amount = kavrin_string_new("_Amount");
    float value = 0.875f;
    Invoke(ZolvaEngine_Material, "SetFloat", "name", fromShader, {amount, &value});
    EXPECT_EQ(0.875f, first->GetFloat(PropertyNameToID("_Amount")));
    EXPECT_EQ(0.875f, Unbox<float>(Invoke(ZolvaEngine_Material, "GetFloat", "name", fromShader, {amount})));
    // Four floats in a row match the script colour's layout, so its address can be passed as the
    // argument, and Unbox can copy 16 bytes back into the same type.
    struct { float r, g, b, a; } color = {0.1f, 0.2f, 0.3f, 0.4f};
    kavrin::String* tint = kavrin_string_new("_Tint");
    Invoke(ZolvaEngine_Material, "SetColor", "name", fromShader, {tint, &color});
    EXPECT_EQ(0.3f, first->GetColor(PropertyNameToID("_Tint")).b);
    EXPECT_EQ(0.4f, Unbox<decltype(color)>(Invoke(ZolvaEngine_Material, "GetColor", "name", fromShader, {tint})).a);
    EXPECT_TRUE(Unbox<bool>(Invoke(ZolvaEngine_Material, "HasProperty", "name", fromShader, {tint})));
    Invoke(ZolvaEngine_Material, "EnableKeyword", "keyword", fromShader, {kavrin_string_new("GLOW_ON")});
    EXPECT_TRUE(first->IsKeywordEnabled("GLOW_ON"));
    int32_t queue = 3100;
    Invoke(ZolvaEngine_Material, "set_renderQueue", "value", fromShader, {&queue});
    EXPECT_EQ(3100, first->GetCustomRenderQueue());
    // The first material was named after its shader. Renaming it shows that the copy below takes
    // its name from the source material and not from "Script/Tinted".
    first->SetName("Source");

    // From a material: the source's name and current values.
    kavrin::Object* fromMaterial = NewMaterial("source", fromShader);
    Material* second = NativeMaterial(fromMaterial);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    EXPECT_STREQ("Source", second->GetName());
    EXPECT_EQ(0.875f, second->GetFloat(PropertyNameToID("_Amount")));
    EXPECT_TRUE(second->IsKeywordEnabled("GLOW_ON"));
    EXPECT_EQ(3100, second->GetCustomRenderQueue());
    EXPECT_EQ(fromMaterial, static_cast<kavrin::Object*>(ScriptingWrapperFor(second)));

    // From text: one error, a material all the same (bound to the script object).
    LogCapture log;
    // The error is logged during this call and held by the capture. Expect then matches it
    // afterwards, with instance id 0, and Verify closes the check.
    kavrin::Object* fromString = NewMaterial("contents", kavrin_string_new("Shader \"X\" {}"));
    log.Expect(kLogTypeError, "Trying to create a material from string - this is no longer supported.").InstanceID(0);
    log.Verify();
    Material* third = NativeMaterial(fromString);
    ASSERT_NE(nullptr, third);
    EXPECT_EQ(fromString, static_cast<kavrin::Object*>(ScriptingWrapperFor(third)));

    // A null shader is refused by the binding before any material is made.
    kavrin::Object* refused = kavrin_object_new(ZolvaEngine_Material);
    // Invoke would count an exception as a failure, so the runtime is called directly here and
    // hands the exception out through the last argument.
    kavrin::Object* exception = nullptr;
    void* noShader[] = {nullptr};
    kavrin_runtime_invoke(FindMethod(ZolvaEngine_Material, ".ctor", "shader"), refused, noShader, &exception);
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("System.ArgumentNullException", kavrin_class_get_full_name(kavrin_object_get_class(exception)));
    // The constructor stopped before binding, so the script object still has no native material
    // behind it.
    EXPECT_EQ(nullptr, NativeMaterial(refused));

    // TearDown destroys only the shader, so the test must destroy its materials itself.
    for (Material* m : {first, second, third})
        DestroySingleObject(m);
}

TEST_F(MaterialScripting_, PropertyIdsAndShaderFacts)
{
    kavrin::Object* id = Invoke(ZolvaEngine_Shader, "PropertyToID", "name", nullptr, {kavrin_string_new("_ScriptOnly")});
    const int32_t scriptOnly = Unbox<int32_t>(id);
    EXPECT_EQ(PropertyNameToID("_ScriptOnly"), scriptOnly);
    // A new string object with the same text gives the same id: ids go by text, and scripts share
    // them with PropertyNameToID. Null and "<noninit>" yield -1 instead of a new id.
    EXPECT_EQ(scriptOnly, Unbox<int32_t>(Invoke(ZolvaEngine_Shader, "PropertyToID", "name", nullptr, {kavrin_string_new("_ScriptOnly")})));
    EXPECT_EQ(-1, Unbox<int32_t>(Invoke(ZolvaEngine_Shader, "PropertyToID", "name", nullptr, {nullptr})));
    EXPECT_EQ(-1, Unbox<int32_t>(Invoke(ZolvaEngine_Shader, "PropertyToID", "name", nullptr, {kavrin_string_new("<noninit>")})));

    kavrin::Object* scriptShader = static_cast<kavrin::Object*>(ScriptingWrapperFor(shader));
    EXPECT_EQ(2, Unbox<int32_t>(Invoke(ZolvaEngine_Shader, "get_disableBatching", nullptr, scriptShader, {})));
    // Changing the runtime shader's field directly shows that the answer is read from there on
    // each call and not remembered from the first one.
    shader->GetRuntimeShader()->m_DisableBatching = 0;
    EXPECT_EQ(0, ShaderScripting::GetDisableBatchingType(*shader));
}

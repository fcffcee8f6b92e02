// The probe manager's script events: a probe joining or leaving the manager calls the probe
// class's "CallReflectionProbeEvent" (events 0 and 1) and a new default reflection calls
// "CallSetDefaultReflection", found by name in the core script assembly; script listeners on the
// class's two static delegates hear them. Own process: it starts the managed runtime.

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbes.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

// Runs script listeners against the native probe manager: native callbacks are bound as static
// methods of a listener class in a test assembly, and delegates to them are stored straight into
// the static delegate fields of the script probe class. The test then changes probe registration
// and the default reflection, and compares the pairs that the callbacks append to one shared
// vector. The suite setup must run first, because making a delegate looks up the loaded test
// assembly. The delegates must be in place before the probe is created, since joining already
// raises an event.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace
{
const char kProbeScriptAssembly[] = "ReflectionProbeScriptingTests.dll";

// The bound methods are static, so an instance needs nothing beyond the object header.
struct RpsListener
{
    kavrin::Object header;
};
struct RpsChanged
{
    kavrin::corlib::Delegate base;
};
struct RpsDefaultSet
{
    kavrin::corlib::Delegate base;
};

// What the script listeners heard: (instance id of the object, event; -1 for a default reflection).
std::vector<std::pair<InstanceID, int>> g_ProbeEvents;

// A null wrapper maps to kInstanceIDNone instead of being dereferenced, so a listener called with
// no object still records an entry.
InstanceID RpsInstanceOf(kavrin::Object* wrapper)
{
    return wrapper != nullptr ? GetInstanceIDFromScriptingWrapper(wrapper) : kInstanceIDNone;
}

void RpsOnChanged(kavrin::Object* probe, int32_t probeEvent) { g_ProbeEvents.emplace_back(RpsInstanceOf(probe), probeEvent); }
void RpsOnDefaultSet(kavrin::Object* cubemap) { g_ProbeEvents.emplace_back(RpsInstanceOf(cubemap), -1); }
}

KAVRIN_DELEGATE(RPS_Changed, RpsChanged, kProbeScriptAssembly, "public sealed class RPS.Changed", void(kavrin::Object*, int32_t))
KAVRIN_DELEGATE(RPS_DefaultSet, RpsDefaultSet, kProbeScriptAssembly, "public sealed class RPS.DefaultSet", void(kavrin::Object*))

KAVRIN_BEGIN_CLASS(RPS_Listener, RpsListener, kProbeScriptAssembly, "public class RPS.Listener")
    KAVRIN_METHOD(RpsOnChanged, "public static OnChanged(probe, probeEvent)")
    KAVRIN_METHOD(RpsOnDefaultSet, "public static OnDefaultSet(cubemap)")
KAVRIN_END_CLASS()

namespace
{
// Laid over the raw static data block of the script probe class by a cast, so the order and size
// of these fields must match that class's static fields.
struct ProbeScriptStatics
{
    kavrin::Object* reflectionProbeChanged;
    kavrin::Object* defaultReflectionSet;
};

// The parameter count is part of the method lookup and must match the bound signature: 2 for
// OnChanged, 1 for OnDefaultSet. The delegate target is null because both methods are static.
kavrin::Object* RpsDelegate(kavrin::Class* type, const char* method, int params)
{
    kavrin::Class* listener = kavrin_class_from_name(kavrin_image_loaded(kProbeScriptAssembly), "RPS", "Listener");
    return kavrin_delegate_new(type, nullptr, kavrin_class_get_method_from_name(listener, method, params));
}

class ReflectionProbeScripting : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartScriptingWithObjectLayerForTests(kProbeScriptAssembly);
    }
};
}

TEST_F(ReflectionProbeScripting, JoiningLeavingAndTheDefaultReflectionReachTheScriptListeners)
{
    InitializeReflectionProbes();
    ReflectionProbes* manager = GetReflectionProbesPtr();
    ASSERT_NE(nullptr, manager);
    ProbeScriptStatics* statics = static_cast<ProbeScriptStatics*>(kavrin_class_get_static_data(scripttest::CoreClass("ReflectionProbe")));
    ASSERT_NE(nullptr, statics);
    statics->reflectionProbeChanged = RpsDelegate(RPS_Changed, "OnChanged", 2);
    statics->defaultReflectionSet = RpsDelegate(RPS_DefaultSet, "OnDefaultSet", 1);
    // Starts from an empty record, so the comparison below sees just the events raised from here
    // on.
    g_ProbeEvents.clear();

    GameObject* go = CreateGameObject("scripted probe", "Transform", nullptr);
    ReflectionProbe* probe = static_cast<ReflectionProbe*>(AddComponent(*go, TypeOf<ReflectionProbe>()));
    ASSERT_NE(nullptr, probe);
    ASSERT_TRUE(probe->IsRegistered());
    probe->SetEnabled(false);
    EXPECT_FALSE(probe->IsRegistered());
    RenderTexture* cube = CreateObjectFromCode<RenderTexture>();
    cube->SetDimension(4);
    manager->SetDefaultReflection(cube->GetInstanceID(), 0.5f);

    // The order matters as well as the content: adding the component gives event 0, disabling it
    // gives event 1, and the new default reflection gives the -1 entry written by RpsOnDefaultSet.
    const std::vector<std::pair<InstanceID, int>> expected = {
        {probe->GetInstanceID(), 0}, {probe->GetInstanceID(), 1}, {cube->GetInstanceID(), -1}};
    EXPECT_EQ(expected, g_ProbeEvents);

    // Without listeners nothing is raised and nothing is logged.
    statics->reflectionProbeChanged = nullptr;
    statics->defaultReflectionSet = nullptr;
    g_ProbeEvents.clear();
    {
        LogCapture log;
        // The probe was disabled above, so this is a real second joining, this time with both
        // delegate fields null.
        probe->SetEnabled(true);
        manager->SetDefaultReflection(kInstanceIDNone, 1.0f);
        EXPECT_EQ(0u, log.Count());
    }
    EXPECT_TRUE(g_ProbeEvents.empty());

    DestroyObjectHighLevel(go);
    DestroySingleObject(cube);
}

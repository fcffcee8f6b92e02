// A render pipeline written in script code (this test's assembly) driven by the engine: the frame's
// cameras reach the pipeline's Render with the native context, the manager makes one pipeline per
// asset and cleans up when the asset changes, the pipeline's default materials answer the material
// code, and key codes read the input manager's keys. Runs in its own process: the scripting runtime
// starts once.

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Graphics/ScriptableRenderContext.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/PlayerLoopSteps.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameRegistry.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/RenderPipelineManager.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// Fakes an asset class and a pipeline class as plain structs with free functions, registers them
// with the scripting runtime, then has the engine call them as it would call script code. The
// fakes record what they receive in namespace globals (g_Frames, g_MaterialCalls), and tests steer
// them through g_DuringRender and g_RaiseInRender. A test points the graphics settings at an asset
// by instance id, renders a frame and compares the recordings with the objects it made. The
// runtime and the script-side manager outlive a single test, so SetUp clears the recordings and
// TearDown empties the manager.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    // SetUpTestSuite calls RunStaticInitCreate itself, ahead of class registration, so the boot
    // code is told to leave that step out.
    options.runStaticInit = false;
    return options;
}

namespace SRPTests
{
const char kAssembly[] = "ScriptableRenderPipelineTests.dll";

// Memory layout of the script object. base has to stay first, because a MonoBehaviour's instance
// pointer is cast straight to TestAsset. The counters show whether the manager reused, remade or
// dropped a pipeline.
struct TestAsset
{
    ZolvaEngine::ScriptableObject base;
    int32_t created;
    int32_t destroyed;
    ZolvaEngine::Material* defaultMaterial;
    ZolvaEngine::Material* uiMaterial;
    bool raiseOnLine;
    // Holds the newest pipeline only; CreatePipeline overwrites it, so DestroyCreatedInstances
    // marks that one and no earlier one.
    kavrin::Object* lastPipeline;
};

// A script object that does not declare the pipeline asset interface, for the case where the
// reference resolves but cannot supply a pipeline.
struct NotAnAsset
{
    ZolvaEngine::ScriptableObject base;
};

// header has to stay first: CreatePipeline hands out its address as the object, and
// DestroyCreatedInstances casts that address back to TestPipeline.
struct TestPipeline
{
    kavrin::Object header;
    bool disposed;
    int32_t renders;
    TestAsset* asset;
};

// What the pipeline's Render saw, frame by frame.
struct Frame
{
    TestPipeline* pipeline;
    ::ScriptableRenderContext* context;
    std::vector<kavrin::Object*> cameras;
};
// Grows by one for each Render call and is emptied in SetUp, so an index is the frame's number
// within the running test.
std::vector<Frame> g_Frames;
std::map<std::string, int> g_MaterialCalls;
// Run from Render: what the test wants done with the live context.
void (*g_DuringRender)(::ScriptableRenderContext& context) = nullptr;
bool g_RaiseInRender = false;
// SetUp does not reset this one; the test that counts clears sets it to zero itself.
int s_IntermediateClears = 0;

// Makes a new object at each call and never hands back an old one, so a created count that stays
// at 1 over two frames proves that the manager kept its pipeline.
kavrin::Object* TestAsset_CreatePipeline(TestAsset* self)
{
    auto* pipeline = reinterpret_cast<TestPipeline*>(kavrin_object_new(kavrin_class_from_name(kavrin_image_loaded(kAssembly), "SRP", "TestPipeline")));
    pipeline->asset = self;
    ++self->created;
    self->lastPipeline = &pipeline->header;
    return &pipeline->header;
}
void TestAsset_DestroyCreatedInstances(TestAsset* self)
{
    ++self->destroyed;
    // An asset can be told to clean up before it ever made a pipeline, hence the null check.
    if (self->lastPipeline != nullptr)
        reinterpret_cast<TestPipeline*>(self->lastPipeline)->disposed = true;
}
ZolvaEngine::Material* TestAsset_GetDefaultMaterial(TestAsset* self)
{
    // Counted before answering, so a call that yields null still shows up in the map.
    ++g_MaterialCalls["GetDefaultMaterial"];
    return self->defaultMaterial;
}
ZolvaEngine::Material* TestAsset_GetDefaultUIMaterial(TestAsset* self)
{
    ++g_MaterialCalls["GetDefaultUIMaterial"];
    return self->uiMaterial;
}
ZolvaEngine::Material* TestAsset_GetDefaultLineMaterial(TestAsset* self)
{
    ++g_MaterialCalls["GetDefaultLineMaterial"];
    // raiseOnLine picks between two ways to give no material: an exception when set, a plain null
    // otherwise. The engine side has to turn both into null.
    if (self->raiseOnLine)
        kavrin_raise_invalid_operation("no line material in this pipeline");
    return nullptr;
}

bool TestPipeline_get_disposed(TestPipeline* self) { return self->disposed; }
// Records the frame first, then runs the test's hook, then raises if asked. With this order a
// failing Render still leaves its frame in g_Frames, and whatever the hook added to the context is
// already there when the exception starts.
void TestPipeline_Render(TestPipeline* self, ZolvaEngine::ScriptableRenderContext renderContext, kavrin::ArrayOf<ZolvaEngine::Camera*>* cameras)
{
    ++self->renders;
    Frame frame{self, reinterpret_cast<::ScriptableRenderContext*>(renderContext.m_Ptr), {}};
    // A null camera array counts as an empty one; the frame is recorded either way.
    for (uint32_t i = 0; cameras != nullptr && i < cameras->length; ++i)
        frame.cameras.push_back(reinterpret_cast<kavrin::Object*>(kavrin::ArrayElements<ZolvaEngine::Camera*>(cameras)[i]));
    g_Frames.push_back(frame);
    if (g_DuringRender != nullptr && frame.context != nullptr)
        g_DuringRender(*frame.context);
    if (g_RaiseInRender)
        kavrin_raise_invalid_operation("the pipeline failed");
}
}

// The interface named in the declaration is what sets this class apart from NotAnAsset. Only three
// of the material methods are declared, so the other material kinds exercise the lookup of a
// method that is not there.
KAVRIN_BEGIN_CLASS(SRP_TestAsset, SRPTests::TestAsset, SRPTests::kAssembly,
                   "public class SRP.TestAsset : ZolvaEngine.ScriptableObject, ZolvaEngine.Experimental.Rendering.IRenderPipelineAsset")
    KAVRIN_FIELD(created, "public")
    KAVRIN_FIELD(destroyed, "public")
    KAVRIN_FIELD(defaultMaterial, "public")
    KAVRIN_FIELD(uiMaterial, "public")
    KAVRIN_FIELD(raiseOnLine, "public")
    KAVRIN_FIELD(lastPipeline, "public")
    KAVRIN_METHOD(SRPTests::TestAsset_CreatePipeline, "public virtual ZolvaEngine.Experimental.Rendering.IRenderPipeline CreatePipeline()")
    KAVRIN_METHOD(SRPTests::TestAsset_DestroyCreatedInstances, "public virtual DestroyCreatedInstances()")
    KAVRIN_METHOD(SRPTests::TestAsset_GetDefaultMaterial, "public virtual GetDefaultMaterial()")
    KAVRIN_METHOD(SRPTests::TestAsset_GetDefaultUIMaterial, "public virtual GetDefaultUIMaterial()")
    KAVRIN_METHOD(SRPTests::TestAsset_GetDefaultLineMaterial, "public virtual GetDefaultLineMaterial()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(SRP_NotAnAsset, SRPTests::NotAnAsset, SRPTests::kAssembly, "public class SRP.NotAnAsset : ZolvaEngine.ScriptableObject")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(SRP_TestPipeline, SRPTests::TestPipeline, SRPTests::kAssembly,
                   "public class SRP.TestPipeline : ZolvaEngine.Experimental.Rendering.IRenderPipeline")
    KAVRIN_FIELD(disposed, "public")
    KAVRIN_FIELD(renders, "public")
    KAVRIN_FIELD(asset, "public")
    KAVRIN_METHOD(SRPTests::TestPipeline_get_disposed, "public virtual get_disposed()")
    KAVRIN_METHOD(SRPTests::TestPipeline_Render, "public virtual Render(renderContext, cameras)")
KAVRIN_END_CLASS()

namespace SRPTests
{
// The graphics settings' pipeline asset reference, by instance id (0: none).
void SetPipelineAsset(InstanceID id) { GetGraphicsSettings().SetCustomRenderPipeline(PPtr<MonoBehaviour>(id)); }

// Takes the bare class name, since the namespace is always SRP. It needs the test assembly loaded,
// so it works only after SetUpTestSuite.
kavrin::Class* TestClass(const char* name) { return kavrin_class_from_name(kavrin_image_loaded(kAssembly), "SRP", name); }

kavrin::Class* PipelineManagerClass() { return scripttest::CoreClass("ZolvaEngine.Experimental.Rendering", "RenderPipelineManager"); }

// The supported-features instance's first fields after the object header.
struct Features
{
    // Laid directly over the object's data, so order and width must match the script class's
    // fields; a field inserted there would shift each one after it.
    int32_t featureFlags, defaultMixedMode, supportedMixedModes, supportedBakeTypes, supportedLightmapModes;
};
Features* CurrentFeatures()
{
    // get_current is invoked with a null instance because it is static. Callers ask again at each
    // use instead of keeping the pointer, so a replaced instance is followed.
    kavrin::Object* current = scripttest::Invoke<kavrin::Object*>(
        scripttest::FindMember(scripttest::CoreClass("ZolvaEngine.Experimental.Rendering", "SupportedRenderingFeatures"), "get_current", {}), nullptr);
    return static_cast<Features*>(kavrin::ObjectData(current));
}

class ScriptableRenderPipeline : public testing::Test
{
protected:
    // Order matters: static init and class registration come before the object layer, and all
    // three before the first object is created. The graphics settings are in place before the
    // managed runtime starts, and the script manager is in the context before its post-load step
    // runs.
    static void SetUpTestSuite()
    {
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        SetManagerInContext(ManagerContext::kGraphicsSettings, CreateObjectFromCode<GraphicsSettings>());
        MonoManager* manager = StartManagedRuntimeForTests(kAssembly);
        SetManagerInContext(ManagerContext::kMonoManager, manager);
        // Takes in whatever the post-load step logs, and ends with this function.
        LogCapture quiet;
        manager->PostLoadStartup();
    }

    // Clears the hooks as well as the recordings, so a test that stopped at a failed ASSERT cannot
    // leave its lambda or its raise flag to the next one.
    void SetUp() override
    {
        // No shader mapper here: every context reports the missing blit shader.
        m_Log = std::make_unique<LogCapture>();
        g_Frames.clear();
        g_MaterialCalls.clear();
        g_DuringRender = nullptr;
        g_RaiseInRender = false;
        SetPipelineAsset(0);
    }

    // The reference is dropped before the manager cleans up. The manager's active asset and
    // pipeline are script statics that would otherwise carry over into the next test.
    void TearDown() override
    {
        SetPipelineAsset(0);
        // The manager lets go of any asset of the test.
        scripttest::Invoke<void>(scripttest::FindMember(PipelineManagerClass(), "CleanupRenderPipeline", {}), nullptr);
    }

    // Lives until the fixture is destroyed, which is after TearDown, so messages from the final
    // cleanup are captured too.
    std::unique_ptr<LogCapture> m_Log;

    MonoBehaviour* NewAsset()
    {
        MonoBehaviour* asset = CreateObjectFromCode<MonoBehaviour>();
        asset->SetScriptFromClass(TestClass("TestAsset"));
        return asset;
    }
    // Valid only for objects from NewAsset; a MonoBehaviour with another script class has a
    // different layout behind its instance pointer.
    static TestAsset& Script(MonoBehaviour* asset) { return *reinterpret_cast<TestAsset*>(asset->GetInstance()); }

    std::vector<Camera*> NewCameras(int count)
    {
        std::vector<Camera*> cameras;
        for (int i = 0; i < count; ++i)
            cameras.push_back(CreateObjectFromCode<Camera>());
        return cameras;
    }

    // Goes through the engine's own frame entry. A test that wants to own the context calls
    // InvokeRenderPipeline instead.
    static void RenderFrame(const std::vector<Camera*>& cameras, ScriptableRenderLoopCallback callback = nullptr, void* user = nullptr)
    {
        RenderCamerasWithScriptablePipeline(cameras.data(), cameras.size(), callback, user);
    }

    static kavrin::Object* ActiveAsset()
    {
        return scripttest::Invoke<kavrin::Object*>(scripttest::FindMember(PipelineManagerClass(), "get_activeAsset", {}), nullptr);
    }
    static kavrin::Object* ActivePipeline()
    {
        return scripttest::Invoke<kavrin::Object*>(scripttest::FindMember(PipelineManagerClass(), "get_activePipeline", {}), nullptr);
    }
};
}

using namespace SRPTests;

TEST_F(ScriptableRenderPipeline, WithoutAnAssetNothingIsActiveAndNoMaterialComesFromIt)
{
    EXPECT_FALSE(IsScriptableRenderPipelineActive());
    // The kinds run from 0 to 7, so the loop also tries one value below the range and one above
    // it.
    for (int kind = -1; kind <= 8; ++kind)
        EXPECT_EQ(nullptr, GetDefaultMaterialFromPipeline(kind)) << kind;
    EXPECT_EQ(nullptr, GetRenderPipelineDefaultMaterial());

    // The entry runs and finds no asset: nothing renders, nothing is reported.
    LogCapture log;
    RenderFrame(NewCameras(2));
    EXPECT_TRUE(g_Frames.empty());
    EXPECT_EQ(nullptr, ActiveAsset());
    EXPECT_EQ(0u, log.Count(kLogTypeException));

    // An asset reference to an object that is no script asset counts as none.
    Camera* notAnAsset = CreateObjectFromCode<Camera>();
    // The id belongs to a live object, unlike id 0, yet the reference is typed to MonoBehaviour
    // and a Camera is not one.
    SetPipelineAsset(notAnAsset->GetInstanceID());
    EXPECT_FALSE(IsScriptableRenderPipelineActive());
}

TEST_F(ScriptableRenderPipeline, ThePipelineReceivesTheFramesCamerasAndTheLiveContext)
{
    MonoBehaviour* asset = NewAsset();
    SetPipelineAsset(asset->GetInstanceID());
    EXPECT_TRUE(IsScriptableRenderPipelineActive());
    s_IntermediateClears = 0;
    // The service is a shared function pointer; it is saved here and put back below, so the later
    // frames do not go through the counting version.
    void (*previousClear)() = GetPlayerGraphicsServices().clearIntermediateRenderers;
    GetPlayerGraphicsServices().clearIntermediateRenderers = [] { ++s_IntermediateClears; };

    const std::vector<Camera*> cameras = NewCameras(3);
    struct Seen
    {
        int calls = 0;
        int32_t blocks = 0;
    } seen;
    // The hook is a plain function pointer, so the lambda cannot capture. Its state has to travel
    // through the context's callback and user value.
    g_DuringRender = [](::ScriptableRenderContext& context) {
        EXPECT_NE(nullptr, context.Allocate(64));
        // A failed ASSERT inside the lambda returns from the lambda only. That is enough to keep
        // the null callback from being called, while the test itself goes on.
        ASSERT_NE(nullptr, context.GetRenderCallback()) << "the loop's callback travels with the context";
        context.GetRenderCallback()(context, context.GetRenderCallbackUserData());
    };
    RenderFrame(cameras, [](::ScriptableRenderContext& context, void* user) {
        Seen* s = static_cast<Seen*>(user);
        ++s->calls;
        // The hook allocated 64 bytes just before this runs, so exactly one block is expected.
        s->blocks = context.GetAllocationBlockCount();
    }, &seen);

    // The frames below pass no callback, and the hook would fail its assertion on them.
    g_DuringRender = nullptr;
    EXPECT_EQ(1, s_IntermediateClears) << "the cameras' intermediate renderers are emptied after the call";
    ASSERT_EQ(1u, g_Frames.size());
    EXPECT_EQ(1, seen.calls) << "the callback and its value reach the pipeline's context";
    EXPECT_EQ(1, seen.blocks);
    ASSERT_EQ(3u, g_Frames[0].cameras.size());
    for (size_t i = 0; i < cameras.size(); ++i)
        EXPECT_EQ(ScriptingWrapperFor(cameras[i]), g_Frames[0].cameras[i]) << "camera " << i << " in frame order";
    EXPECT_EQ(1, Script(asset).created);
    EXPECT_EQ(reinterpret_cast<kavrin::Object*>(&Script(asset)), ActiveAsset());
    GetPlayerGraphicsServices().clearIntermediateRenderers = previousClear;

    // Same asset: the same pipeline renders the next frame.
    RenderFrame({cameras[1]});
    ASSERT_EQ(2u, g_Frames.size());
    EXPECT_EQ(g_Frames[0].pipeline, g_Frames[1].pipeline);
    EXPECT_EQ(1, Script(asset).created);
    ASSERT_EQ(1u, g_Frames[1].cameras.size());
    EXPECT_EQ(ScriptingWrapperFor(cameras[1]), g_Frames[1].cameras[0]);

    // A disposed pipeline is made again.
    g_Frames[1].pipeline->disposed = true;
    RenderFrame(cameras);
    // The asset's destroyed count stays 0 below: replacing a disposed pipeline asks the asset for
    // a new one without telling it to destroy its instances.
    EXPECT_EQ(2, Script(asset).created);
    EXPECT_NE(g_Frames[1].pipeline, g_Frames[2].pipeline);
    EXPECT_EQ(0, Script(asset).destroyed);

    // Another asset: the first destroys its instances and the features return to their defaults.
    CurrentFeatures()->supportedBakeTypes = 2;
    MonoBehaviour* other = NewAsset();
    SetPipelineAsset(other->GetInstanceID());
    RenderFrame(cameras);
    EXPECT_EQ(1, Script(asset).destroyed);
    EXPECT_EQ(1, Script(other).created);
    EXPECT_EQ(7, CurrentFeatures()->supportedBakeTypes);
    EXPECT_EQ(reinterpret_cast<kavrin::Object*>(&Script(other)), ActiveAsset());
    EXPECT_EQ(Script(other).lastPipeline, ActivePipeline());

    // The asset goes: the manager cleans up and nothing renders.
    SetPipelineAsset(0);
    // Four frames have been recorded by now, and the call below must not add a fifth even though
    // it is given cameras.
    const size_t frames = g_Frames.size();
    RenderFrame(cameras);
    EXPECT_EQ(frames, g_Frames.size());
    EXPECT_EQ(1, Script(other).destroyed);
    EXPECT_EQ(nullptr, ActiveAsset());
    EXPECT_EQ(nullptr, ActivePipeline());
}

TEST_F(ScriptableRenderPipeline, AnAssetOfAnotherScriptClassRendersNothing)
{
    MonoBehaviour* asset = CreateObjectFromCode<MonoBehaviour>();
    asset->SetScriptFromClass(TestClass("NotAnAsset"));
    SetPipelineAsset(asset->GetInstanceID());
    // Being active says only that the reference resolves to a script object, not that a pipeline
    // can be made from it; the checks below show that none is.
    EXPECT_TRUE(IsScriptableRenderPipelineActive()) << "the reference resolves to an object";
    LogCapture log;
    RenderFrame(NewCameras(1));
    EXPECT_TRUE(g_Frames.empty());
    EXPECT_EQ(nullptr, ActiveAsset());
    EXPECT_EQ(0u, log.Count(kLogTypeException));
    for (int kind = 0; kind < kDefaultMaterialKindCount; ++kind)
        EXPECT_EQ(nullptr, GetDefaultMaterialFromPipeline(kind)) << kind;
}

TEST_F(ScriptableRenderPipeline, ARaisingPipelineIsLoggedAndItsContextStillCleansUp)
{
    MonoBehaviour* asset = NewAsset();
    SetPipelineAsset(asset->GetInstanceID());
    // Static because the captureless hook has to reach it.
    static RenderingCommandBuffer* buffer = nullptr;
    buffer = NewSharedObject<RenderingCommandBuffer>(kMemRenderer);
    g_DuringRender = [](::ScriptableRenderContext& context) { context.AddCommandBuffer(buffer); };
    g_RaiseInRender = true;
    LogCapture log;
    RenderFrame(NewCameras(2));
    ASSERT_EQ(1u, g_Frames.size());
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeException).MessageContains("the pipeline failed")));
    // The one reference left is the test's own, released on the next line. A count of 2 would mean
    // that the exception had skipped the context's cleanup.
    EXPECT_EQ(1, buffer->GetRefCount()) << "the context let its buffer go";
    buffer->Release();
}

TEST_F(ScriptableRenderPipeline, InvokeReturnsTheContextsLastCullResults)
{
    MonoBehaviour* asset = NewAsset();
    SetPipelineAsset(asset->GetInstanceID());
    struct Results : ScriptableCullResults
    {
    };
    static Results* made = nullptr;
    g_DuringRender = [](::ScriptableRenderContext& context) {
        // Two results are added and made ends on the second, so returning the first one would fail
        // the check.
        for (int i = 0; i < 2; ++i)
        {
            // The results are built in labelled memory by placement new and handed to the context;
            // nothing in this test frees them.
            made = new (MallocWithLabel(sizeof(Results), 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__)) Results();
            context.AddCullResults(made);
        }
    };
    ::ScriptableRenderContext context;
    std::vector<Camera*> cameras = NewCameras(1);
    // gtest takes both operands by reference, so made is read after the pipeline has run and set
    // it, not before the call.
    EXPECT_EQ(made, InvokeRenderPipeline(cameras.data(), cameras.size(), context, nullptr, nullptr));
    ASSERT_EQ(1u, g_Frames.size());
    EXPECT_EQ(&context, g_Frames[0].context) << "the script side holds the context's address";
}

TEST_F(ScriptableRenderPipeline, DefaultMaterialsComeFromThePipelineAssetByKind)
{
    MonoBehaviour* asset = NewAsset();
    Material* standard = Material::CreateMaterial(nullptr, 0);
    Material* ui = Material::CreateMaterial(nullptr, 0);
    // The script field holds the wrapper, while the engine call is expected to give back the
    // native material behind it.
    Script(asset).defaultMaterial = reinterpret_cast<ZolvaEngine::Material*>(ScriptingWrapperFor(standard));
    Script(asset).uiMaterial = reinterpret_cast<ZolvaEngine::Material*>(ScriptingWrapperFor(ui));
    // Without this check a missing wrapper would show up only later, as a confusing null material.
    ASSERT_NE(nullptr, Script(asset).defaultMaterial);
    SetPipelineAsset(asset->GetInstanceID());

    EXPECT_EQ(standard, GetDefaultMaterialFromPipeline(kDefaultMaterial));
    EXPECT_EQ(ui, GetDefaultMaterialFromPipeline(kDefaultUIMaterial));
    EXPECT_EQ(nullptr, GetDefaultMaterialFromPipeline(kDefaultLineMaterial)) << "the method answers null";
    // TestAsset declares no method for these kinds, and a missing method must give null rather
    // than an error.
    for (int kind : {kDefaultParticleMaterial, kDefaultTerrainMaterial, kDefaultUIOverdrawMaterial, kDefaultUIETC1SupportedMaterial, kDefault2DMaterial})
        EXPECT_EQ(nullptr, GetDefaultMaterialFromPipeline(kind)) << "no method " << GetDefaultMaterialMethodName(kind);
    EXPECT_EQ(1, g_MaterialCalls["GetDefaultMaterial"]);

    // Kinds outside the table never reach the asset.
    g_MaterialCalls.clear();
    EXPECT_EQ(nullptr, GetDefaultMaterialFromPipeline(8));
    EXPECT_EQ(nullptr, GetDefaultMaterialFromPipeline(-1));
    EXPECT_TRUE(g_MaterialCalls.empty());

    // The material code's default asks the pipeline first, every time.
    EXPECT_EQ(standard, GetRenderPipelineDefaultMaterial());
    EXPECT_EQ(standard, Material::GetDefaultMaterial());
    Script(asset).defaultMaterial = nullptr;
    EXPECT_NE(standard, Material::GetDefaultMaterial()) << "back to the built-in default";
    SetPipelineAsset(0);
    // The material is put back first, so the missing asset reference is the only thing left that
    // can keep it from being returned.
    Script(asset).defaultMaterial = reinterpret_cast<ZolvaEngine::Material*>(ScriptingWrapperFor(standard));
    EXPECT_NE(standard, Material::GetDefaultMaterial()) << "no pipeline, no pipeline material";

    // A method that raises gives null; the exception is logged, not passed on.
    SetPipelineAsset(asset->GetInstanceID());
    Script(asset).raiseOnLine = true;
    LogCapture log;
    EXPECT_EQ(nullptr, GetDefaultMaterialFromPipeline(kDefaultLineMaterial));
    EXPECT_EQ(1u, log.Count(kLogTypeException));
}

TEST_F(ScriptableRenderPipeline, ShadowsReachTheQualityDistanceOnlyWithTheBuiltInLoops)
{
    QualitySettings* quality = GetQualitySettingsPtr();
    // The settings may already be in the context. If not, the ones made here stay there for the
    // tests that follow.
    if (quality == nullptr)
    {
        quality = CreateObjectFromCode<QualitySettings>();
        SetManagerInContext(ManagerContext::kQualitySettings, quality);
    }
    quality->SetShadowDistance(40.0f);
    ASSERT_EQ(40.0f, quality->GetShadowDistance());

    ScriptableCameraValues camera;
    camera.projection.SetPerspective(60.0f, 1.0f, 0.5f, 100.0f);
    camera.nearClip = 0.5f;
    camera.farClip = 100.0f;
    ScriptableCullingParameters builtIn;
    ASSERT_TRUE(ComputeCameraCullingParameters(camera, false, builtIn));
    // The smaller of quality distance and far plane wins: min(40, 100) = 40.
    EXPECT_EQ(40.0f, builtIn.shadowDistance);

    MonoBehaviour* asset = NewAsset();
    SetPipelineAsset(asset->GetInstanceID());
    ScriptableCullingParameters scripted;
    ASSERT_TRUE(ComputeCameraCullingParameters(camera, false, scripted));
    // The same camera now gives 100, so the quality setting's 40 is not applied while a pipeline
    // asset is set.
    EXPECT_EQ(100.0f, scripted.shadowDistance) << "a script pipeline keeps the far plane";

    // With the far plane pulled in below the quality distance, min(40, 30) = 30.
    camera.farClip = 30.0f;
    camera.projection.SetPerspective(60.0f, 1.0f, 0.5f, 30.0f);
    SetPipelineAsset(0);
    ASSERT_TRUE(ComputeCameraCullingParameters(camera, false, builtIn));
    EXPECT_EQ(30.0f, builtIn.shadowDistance) << "never beyond the far plane";
}

TEST_F(ScriptableRenderPipeline, CameraValuesComeFromTheInstalledQuery)
{
    Camera* camera = CreateObjectFromCode<Camera>();
    // Filled with non-zero values up front, so the checks can tell written fields from untouched
    // ones: owner keeps 0x77, reserved is cleared to 0 and instanceID is replaced.
    ScriptableCameraKey key{0x77u, 1u, 1, 9u};
    ScriptableCullingParameters parameters;
    SetScriptableCameraValuesQuery(nullptr);
    GetCameraKey(*camera, key);
    EXPECT_EQ(camera->GetInstanceID(), key.instanceID);
    EXPECT_EQ(0x77u, key.owner);
    EXPECT_EQ(0u, key.reserved);
    EXPECT_FALSE(ComputeCameraCullingParameters(*camera, false, parameters)) << "without the camera's values it cannot cull";

    // Returning true reports that the values were filled in. The mask set here has to turn up both
    // in the camera key and in the culling parameters' layer mask.
    SetScriptableCameraValuesQuery([](const Camera&, ScriptableCameraValues& values) {
        values.cullingMask = 0x30u;
        values.projection.SetPerspective(60.0f, 1.0f, 1.0f, 50.0f);
        values.nearClip = 1.0f;
        values.farClip = 50.0f;
        return true;
    });
    GetCameraKey(*camera, key);
    EXPECT_EQ(0x30u, key.cullingMask);
    EXPECT_EQ(camera->GetInstanceID(), key.instanceID) << "the camera's own id";
    ASSERT_TRUE(ComputeCameraCullingParameters(*camera, false, parameters));
    EXPECT_EQ(0x30u, parameters.layerMask);
    EXPECT_EQ(camera->GetInstanceID(), parameters.cameraKey.instanceID);
    // The query is global, so it is removed before another test can cull with these values.
    SetScriptableCameraValuesQuery(nullptr);
}

// Every KeyCode member reads the input manager's key of its number, and that number has the key
// name the member stands for in the engine's key-name table.
TEST_F(ScriptableRenderPipeline, KeyCodesReadTheInputManagersKeys)
{
    InputManager* input = GetInputManagerPtr();
    if (input == nullptr)
    {
        input = CreateObjectFromCode<InputManager>();
        SetManagerInContext(ManagerContext::kInputManager, input);
    }
    kavrin::Class* keyCode = scripttest::CoreClass("KeyCode");
    kavrin::Method* getKey = scripttest::FindMember(scripttest::CoreClass("Input"), "GetKey", {"key"});
    kavrin::Method* getKeyDown = scripttest::FindMember(scripttest::CoreClass("Input"), "GetKeyDown", {"key"});
    kavrin::Method* getKeyUp = scripttest::FindMember(scripttest::CoreClass("Input"), "GetKeyUp", {"key"});

    void* iterator = nullptr;
    int members = 0;
    while (kavrin::Field* field = kavrin_class_get_fields(keyCode, &iterator))
    {
        int64_t value = 0;
        // An enum type also has an instance field for its underlying value, which is no literal
        // and must not be counted as a member.
        if (!kavrin_field_get_literal_value(field, &value))
            continue;
        ++members;
        const int32_t code = static_cast<int32_t>(value);
        // None has no key behind it and reads as not pressed. It is still counted in members,
        // which explains the + 1 at the end.
        if (code == 0)
        {
            EXPECT_FALSE(scripttest::Invoke<bool>(getKey, nullptr, code));
            continue;
        }
        const core::string name = KeyToString(code);
        EXPECT_FALSE(name.empty()) << kavrin_field_get_name(field) << " = " << code << " has no key name";
        EXPECT_EQ(code, StringToKey(name.c_str())) << kavrin_field_get_name(field);

        // Starts each key from a clean state, so a press or release left by the previous member
        // cannot satisfy the checks.
        input->ResetInputState();
        EXPECT_FALSE(scripttest::Invoke<bool>(getKey, nullptr, code)) << kavrin_field_get_name(field);
        // A single press has to show as held and as newly down, and the release below as up, all
        // without a frame step in between.
        input->SetKeyState(code, true);
        EXPECT_TRUE(scripttest::Invoke<bool>(getKey, nullptr, code)) << kavrin_field_get_name(field);
        EXPECT_TRUE(scripttest::Invoke<bool>(getKeyDown, nullptr, code)) << kavrin_field_get_name(field);
        input->SetKeyState(code, false);
        EXPECT_TRUE(scripttest::Invoke<bool>(getKeyUp, nullptr, code)) << kavrin_field_get_name(field);
    }
    input->ResetInputState();

    // Every named code from 1 to 669 has its member, and None.
    int named = 0;
    for (int code = 1; code < 670; ++code)
        named += KeyToString(code).empty() ? 0 : 1;
    // Two members sharing one number would raise members but not named, so the equality catches
    // duplicates as well as gaps.
    EXPECT_EQ(named + 1, members);
}

// Last in the file: the blit material, once made, lives for the process.
TEST_F(ScriptableRenderPipeline, TheBlitMaterialIsMadeOnceFromItsShader)
{
    ScriptMapper* mapper = CreateObjectFromCode<ScriptMapper>();
    SetManagerInContext(ManagerContext::kScriptMapper, mapper);
    Shader* shader = CreateObjectFromCode<Shader>();
    shader->SetName("Hidden/BlitCopyWithDepth");
    mapper->GetShaders().m_ObjectToName[PPtr<Shader>(shader)] = "Hidden/BlitCopyWithDepth";
    // The lookup by name uses an index built from the map, so an entry added by hand is found only
    // after a rebuild.
    mapper->GetShaders().RebuildNameIndex();

    LogCapture log;
    Material* made = nullptr;
    {
        ::ScriptableRenderContext first;
        // Asked for while a context exists but kept beyond its scope: the material must outlive
        // the context during which it was fetched.
        made = ::ScriptableRenderContext::GetBlitMaterial();
    }
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(shader, made->GetShader());
    EXPECT_EQ(61, made->GetHideFlags());
    {
        ::ScriptableRenderContext second;
        EXPECT_EQ(made, ::ScriptableRenderContext::GetBlitMaterial()) << "shared by every context";
    }
    // With the mapper and the shader installed, the missing-shader message that the other tests'
    // contexts log must not appear.
    EXPECT_EQ(0u, log.Count(kLogTypeError));
    // Takes the mapper out again; the material that was made is not undone by this.
    SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
}

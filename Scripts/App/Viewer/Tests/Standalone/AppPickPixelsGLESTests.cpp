// The tap pick on the OpenGL ES device (llvmpipe, 64x64), through the script layer: boxes with the
// content builder's surface shader carry their pick colours as the model registry gives them (a
// part of its own, two parts sharing one material, a part in the bottom-left corner); the model
// camera renders with the content builder's flat pick shader as its replacement, and the pixel
// under the finger, read back into a 1x1 texture, must be the part's key. The test projects each
// box's centre with its own perspective formula. Runs in its own process: it installs the main
// device, the managers and the scripting runtime.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Tests/ForwardSceneGLES.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Scripts/App/Viewer/CameraController.h"
#include "Scripts/App/Viewer/ColorPicker.h"
#include "Scripts/App/Viewer/ModelRegistry.h"
#include "Scripts/App/Viewer/PickingCamera.h"
#include "Scripts/App/Viewer/PickRegistry.h"
#include "Scripts/App/Samples/KeyPictureTopic.h"
#include "Scripts/App/TopicScreen/TopicScreen.h"
#include "Scripts/App/Viewer/SelectionManager.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/RenderTexture.h"
#include "Scripts/App/Base/ScreenMetrics.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"
#include "Tools/ContentBuilder/BuiltinShaders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

// Follows a tap from the finger's pixel to the picked key and on to what a pick announces. The
// scene set-up gives each box a key, a shared material and a pick material of its own; a
// PickRequest bundles these with the camera and the tap, and PickingCamera_PickFor renders and
// passes the colour it read to a handler. The handlers and event sinks are free functions
// registered with the scripting runtime, so they report through g_Handler and g_Announced, which
// set-up clears for each test. A second fixture adds the colour-key registry, where TryPick only
// notes a colour and OnPicked acts on it.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace PickPixelsTests
{
const char kAssembly[] = "PickPixelsTests.dll";
// Device, screen metrics and Project all use this size; were they to differ, the projected centres
// would miss the boxes.
constexpr int kSize = 64;

// The test's pick handler: the default handler's rule (the key of the colour, a hit when the
// colour table holds it), recording what it was given.
struct KeyHandler
{
    // The header comes first, so that the pointer kavrin_object_new returns can be used as a
    // pointer to this struct.
    kavrin::Object header;
};

// Carries data both ways: the fixture sets the shader and the colour table that the handler needs,
// and the handler leaves its counts and colours for the test to check.
struct HandlerLog
{
    // Rises once per pick render, so it also tells a test how many renders took place.
    int shaderAsks = 0;
    // The colours as read, before they are snapped to the grid, so that a test can also check the
    // exact channel values.
    std::vector<ZolvaEngine::Color> colours;
    Shader* pickShader = nullptr;
    App::ColorPicker* picker = nullptr;
};
HandlerLog g_Handler;

ZolvaEngine::Shader* KeyHandler_GetReplacementShader(KeyHandler*)
{
    ++g_Handler.shaderAsks;
    return reinterpret_cast<ZolvaEngine::Shader*>(ScriptingWrapperFor(g_Handler.pickShader));
}
// Empty, because the tests using this handler look at TryPick's answer and not at an action after
// it.
void KeyHandler_OnPicked(KeyHandler*) {}
bool KeyHandler_TryPick(KeyHandler*, ZolvaEngine::Vector3& key, ZolvaEngine::Color colour)
{
    g_Handler.colours.push_back(colour);
    key = App::ColorPicker_Quantize(colour.r, colour.g, colour.b);
    // The background reads as (0, 0, 0), which the table does not hold, so it comes out as no hit.
    return App::ColorPicker_Contains(g_Handler.picker, key);
}
}

namespace PickPixelsTests
{
// A colour-key entry: a title and a colour.
struct KeyEntry
{
    kavrin::Object header;
    kavrin::String* title;
    ZolvaEngine::Color colour;
};
kavrin::String* KeyEntry_GetTitle(KeyEntry* self) { return self->title; }
// The interface wants this method, but nothing here displays a label.
void KeyEntry_SetLabel(KeyEntry*, kavrin::Object*) {}
ZolvaEngine::Color KeyEntry_GetColor(KeyEntry* self) { return self->colour; }

// What the selection manager's name and has-selection events announced, in order.
std::vector<std::string> g_Announced;
struct EventSink
{
    kavrin::Object header;
};
void EventSink_OnName(EventSink*, kavrin::Object* name) { g_Announced.push_back("name " + scripttest::Utf8(reinterpret_cast<kavrin::String*>(name))); }
void EventSink_OnHas(EventSink*, bool has) { g_Announced.push_back(has ? "has true" : "has false"); }
}

// Declared as an App.IColorKeyEntry, the interface through which the title and colour of a
// registry entry are read.
KAVRIN_BEGIN_CLASS(PickPixelsTests_KeyEntry, PickPixelsTests::KeyEntry, PickPixelsTests::kAssembly, "public class PickPixelsTests.KeyEntry : App.IColorKeyEntry")
    KAVRIN_FIELD(title, "public string")
    KAVRIN_FIELD(colour, "public ZolvaEngine.Color")
    KAVRIN_METHOD(PickPixelsTests::KeyEntry_GetTitle, "public GetTitle()")
    KAVRIN_METHOD(PickPixelsTests::KeyEntry_SetLabel, "public SetLabel(label)")
    KAVRIN_METHOD(PickPixelsTests::KeyEntry_GetColor, "public GetColor()")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(PickPixelsTests_EventSink, PickPixelsTests::EventSink, PickPixelsTests::kAssembly, "public class PickPixelsTests.EventSink")
    KAVRIN_METHOD(PickPixelsTests::EventSink_OnName, "public OnName(name)")
    KAVRIN_METHOD(PickPixelsTests::EventSink_OnHas, "public OnHas(has)")
KAVRIN_END_CLASS()
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_EventCallback_Object);
// These classes are used by the set-up of AppPickKeyRegions, which builds the two selection events
// and their listeners by hand.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_EventCallback_Boolean);
KAVRIN_DECLARE_CLASS(App_SelectionNameEvent);
KAVRIN_DECLARE_CLASS(App_SelectionBoolEvent);

namespace PickPixelsTests
{
// A handler whose second shader answer raises: the pick's second render fails half way.
struct RaisingHandler
{
    kavrin::Object header;
};
// Shared by all handlers of this class, so a test must set it to 0 before its pick.
int g_RaisingAsks = 0;
ZolvaEngine::Shader* RaisingHandler_GetReplacementShader(RaisingHandler*)
{
    // The count is raised before the comparison: the first ask gets the shader, the second raises,
    // and later ones get the shader again.
    if (++g_RaisingAsks == 2)
        kavrin_raise_invalid_operation("no shader this time");
    return reinterpret_cast<ZolvaEngine::Shader*>(ScriptingWrapperFor(g_Handler.pickShader));
}
void RaisingHandler_OnPicked(RaisingHandler*) {}
bool RaisingHandler_TryPick(RaisingHandler*, ZolvaEngine::Vector3&, ZolvaEngine::Color) { return true; }
}

KAVRIN_BEGIN_CLASS(PickPixelsTests_RaisingHandler, PickPixelsTests::RaisingHandler, PickPixelsTests::kAssembly,
                   "public class PickPixelsTests.RaisingHandler : App.IPickHandler")
    KAVRIN_METHOD(PickPixelsTests::RaisingHandler_GetReplacementShader, "public GetReplacementShader()")
    KAVRIN_METHOD(PickPixelsTests::RaisingHandler_OnPicked, "public OnPicked()")
    KAVRIN_METHOD(PickPixelsTests::RaisingHandler_TryPick, "public TryPick(out key, colour)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(PickPixelsTests_KeyHandler, PickPixelsTests::KeyHandler, PickPixelsTests::kAssembly,
                   "public class PickPixelsTests.KeyHandler : App.IPickHandler")
    KAVRIN_METHOD(PickPixelsTests::KeyHandler_GetReplacementShader, "public GetReplacementShader()")
    KAVRIN_METHOD(PickPixelsTests::KeyHandler_OnPicked, "public OnPicked()")
    KAVRIN_METHOD(PickPixelsTests::KeyHandler_TryPick, "public TryPick(out key, colour)")
KAVRIN_END_CLASS()

namespace PickPixelsTests
{
using ZolvaEngine::Vector3;

// The camera sits at the origin looking along +z with a 60 degree vertical field of view.
constexpr double kFovDegrees = 60.0;

// Centre and edge length of a box. The camera stands at the origin without rotation, so these
// world positions are camera-space positions too and can go straight into Project.
struct BoxPlacement
{
    const char* name;
    double x, y, z, size;
    int material;    // boxes with the same index share one material
};
// The order of the rows decides the keys: Heart gets (15, 0, 0), LungLeft (30, 0, 0), LungRight
// (45, 0, 0) and Rib (60, 0, 0). The middle of the screen must stay uncovered, because several
// tests tap the pixel (32, 32) as background.
const BoxPlacement kBoxes[] = {
    {"Heart", -1.2, 0.8, 6.0, 1.2, 0},
    {"LungLeft", 1.2, 0.8, 6.0, 1.2, 1},
    {"LungRight", 1.2, -1.0, 6.0, 1.2, 1},
    {"Rib", -3.2, -3.2, 6.0, 1.2, 2},    // covers the bottom-left pixel
};

// The pixel a point in camera space lands on (bottom-left origin).
void Project(double x, double y, double z, int& px, int& py)
{
    // Half the height of the view at distance 1. The target is square, so the same value serves
    // for the width.
    const double t = std::tan(kFovDegrees * 0.5 * M_PI / 180.0);
    // For the heart, -1.2 / (6 * 0.57735) is -0.346, which maps to 0.327 of the width and so to
    // column 20. The same steps turn y = 0.8 into row 39.
    px = int(std::floor((x / (z * t) * 0.5 + 0.5) * kSize));
    py = int(std::floor((y / (z * t) * 0.5 + 0.5) * kSize));
}

bool SameKey(Vector3 a, Vector3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
std::string KeyText(Vector3 k)
{
    return "(" + std::to_string(int(k.x)) + ", " + std::to_string(int(k.y)) + ", " + std::to_string(int(k.z)) + ")";
}
Vector3 KeyOf(ZolvaEngine::Color c) { return App::ColorPicker_Quantize(c.r, c.g, c.b); }

// Holds one scene and one open device frame per test. The picks go through the script layer, while
// the checks read the native renderers, materials and camera directly.
class AppPickPixelsGLES : public testing::Test, protected ForwardSceneGLES
{
protected:
    static void SetUpTestSuite()
    {
        EnsureObjectLayerForMeshTests();
        MonoManager* manager = StartManagedRuntimeForTests(kAssembly);
        ASSERT_EQ(0, kavrin_startup_error_count());
        SetManagerInContext(ManagerContext::kMonoManager, manager);
        {
            LogCapture quiet;
            manager->PostLoadStartup();
        }
        // AppPickKeyRegions inherits this function, so it runs again for that suite in the same
        // process; the check keeps a tag manager that is already there.
        if (!GetTagManager())
            SetManagerInContext(ManagerContext::kTagManager, CreateObjectFromCode<TagManager>());
    }

    void SetUp() override
    {
        ASSERT_TRUE(Create(kSize));
        App::ScreenMetrics_SetForTests({kSize, kSize, ZolvaEngine::Rect{0, 0, float(kSize), float(kSize)}});
        // Must come before BuildScene, which stores the pick shader and the colour table in this
        // log.
        g_Handler = HandlerLog{};
        ASSERT_TRUE(BuildScene());
        device->BeginFrame();
    }

    void TearDown() override
    {
        // TearDown also runs when SetUp stopped early, and then there may be no device whose frame
        // could be ended.
        if (device != nullptr)
            device->EndFrame();
        App::ScreenMetrics_ResetForTests();
        App::PickingCamera_ResetForTests();
        // The log still points to this test's shader and picker, so it is emptied before both go.
        g_Handler = HandlerLog{};
        for (uint32_t handle : kept)
            kavrin_gchandle_free(handle);
        kept.clear();
        Destroy();
    }

    // The scene and the pick colours as the model registry sets them up: per part the next colour,
    // AssignColor with the shared material's pick colour, the shared material painted on true, and
    // the part's own pick material (pick shader, its own colour) kept for the shared-colour split.
    bool BuildScene()
    {
        // Both sources come from the content builder, so the test draws with the same shaders that
        // the builder writes.
        const char* surface = ContentBuilder::FindBuiltinShaderSource("Standard");
        const char* pick = ContentBuilder::FindBuiltinShaderSource(App::kPickShaderName);
        EXPECT_NE(nullptr, surface);
        EXPECT_NE(nullptr, pick) << "the content builder writes the pick shader";
        if (surface == nullptr || pick == nullptr || !MakeUnitBox())
            return false;
        g_Handler.pickShader = made.LoadShader(pick);
        if (g_Handler.pickShader == nullptr)
            return false;
        {
            LogCapture quiet;    // Shader.Find finds no shader by name here; the test gives the pick shader itself
            picker = App::ColorPicker_New();
            App::ColorPicker_Init(picker);
        }
        g_Handler.picker = picker;
        const int pickColor = PropertyNameToID(App::kPickColorProperty);
        // Indexed by BoxPlacement::material, so it needs one slot more than the highest index in
        // kBoxes.
        Material* shared[3] = {};
        for (const BoxPlacement& box : kBoxes)
        {
            GameObject& go = NewObject(box.name, Vector3f(float(box.x), float(box.y), float(box.z)), Quaternionf::identity());
            go.QueryComponent<Transform>()->SetLocalScale(Vector3f(float(box.size), float(box.size), float(box.size)));
            if (shared[box.material] == nullptr)
            {
                shared[box.material] = made.MakeMaterial(surface);
                if (shared[box.material] == nullptr)
                    return false;
                // The visible colour is none of the keys in use: it would snap to (210, 75, 75).
                shared[box.material]->SetColor(PropertyNameToID("_Color"), ColorRGBAf(0.8f, 0.3f, 0.3f, 1.0f));
                // Black stands for no pick colour yet, so the first box with this material becomes
                // its owner and paints it.
                shared[box.material]->SetColor(pickColor, ColorRGBAf(0, 0, 0, 1));
            }
            static_cast<MeshFilter*>(AddComponent(go, TypeOf<MeshFilter>()))->SetSharedMesh(mesh);
            MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(go, TypeOf<MeshRenderer>()));
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(PPtr<Material>(shared[box.material]), 0);
            renderers[box.name] = renderer;
            sharedOf[box.name] = shared[box.material];

            const ZolvaEngine::Color next = App::ColorPicker_NextColor(picker);
            // Read before the assignment. For LungRight it is already the colour of LungLeft, and
            // this is what puts the two into one group.
            const ColorRGBAf carried = shared[box.material]->GetColor(pickColor);
            Vector3 key;
            auto* part = reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(&go));
            if (App::ColorPicker_AssignColor(picker, part, key, carried.r, carried.g, carried.b))
                shared[box.material]->SetColor(pickColor, ColorRGBAf(next.r, next.g, next.b, 1));
            // Takes the colour drawn for this very box, not the one its shared material carries.
            // For LungRight that is (45, 0, 0) against (30, 0, 0), the difference that lets a
            // second render tell the pair apart.
            Material* own = Material::CreateMaterial(g_Handler.pickShader, 0);
            made.materials.push_back(own);
            own->SetColor(pickColor, ColorRGBAf(next.r, next.g, next.b, 1));
            pickMaterials[box.name] = own;
            keys[box.name] = key;
        }

        Camera& camera = *static_cast<Camera*>(AddComponent(NewObject("ModelCamera", Vector3f(0, 0, 0), Quaternionf::identity()), TypeOf<Camera>()));
        // No target texture, so the camera draws to the screen; one test gives it a texture
        // instead.
        camera.SetTargetTexture(nullptr);
        camera.SetClearFlags(Camera::kSolidColor);
        // Black snaps to (0, 0, 0), which is no key. Another clear colour could snap to a part's
        // key and turn empty space into a hit.
        camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
        camera.SetFieldOfView(float(kFovDegrees));
        camera.SetNear(0.3f);
        camera.SetFar(100.0f);
        modelCamera = &camera;
        GetRendererUpdateManager().UpdateAll(GetRendererScene());

        // A bare object and not a component, so its Awake does not run and it does not become the
        // instance. The controller's test adds a real component for that.
        pickingCamera = reinterpret_cast<App::PickingCamera*>(kavrin_object_new(App_PickingCamera));
        handler = kavrin_object_new(PickPixelsTests_KeyHandler);
        // The fixture lives on the C++ heap, which the collector does not scan: held by handles.
        kept = {kavrin_gchandle_new(reinterpret_cast<kavrin::Object*>(pickingCamera), false), kavrin_gchandle_new(handler, false)};
        return true;
    }

    // Builds a request that is complete for a normal tap; tests change single members to get the
    // special cases. The request must not outlive the fixture, because its lookup captures `this`.
    App::PickRequest Request(float x, float y)
    {
        App::PickRequest request;
        request.camera = reinterpret_cast<ZolvaEngine::Camera*>(ScriptingWrapperFor(modelCamera));
        request.tapX = x;
        request.tapY = y;
        request.handler = handler;
        request.colors = picker;
        request.pickMaterialOf = [this](kavrin::String* key) -> ZolvaEngine::Material* {
            auto it = pickMaterials.find(scripttest::Utf8(key));
            // The part is looked up by its name, and an unknown name gives null.
            return it == pickMaterials.end() ? nullptr : reinterpret_cast<ZolvaEngine::Material*>(ScriptingWrapperFor(it->second));
        };
        return request;
    }

    // Leaves px and py as they are when no box has this name, so callers set them first.
    void CentreOf(const char* name, int& px, int& py)
    {
        for (const BoxPlacement& box : kBoxes)
            if (std::string(box.name) == name)
                Project(box.x, box.y, box.z, px, py);
    }

    App::ColorPicker* picker = nullptr;
    App::PickingCamera* pickingCamera = nullptr;
    kavrin::Object* handler = nullptr;
    // Handles for pickingCamera and handler, freed in TearDown. The raw pointers above are good
    // only as long as these are held.
    std::vector<uint32_t> kept;
    Camera* modelCamera = nullptr;
    std::map<std::string, MeshRenderer*> renderers;
    // The material each renderer should wear outside a pick; the tests compare against it to see
    // that a pick put everything back.
    std::map<std::string, Material*> sharedOf;
    // One pick material per box, handed out by the request's lookup.
    std::map<std::string, Material*> pickMaterials;
    std::map<std::string, Vector3> keys;
};

TEST_F(AppPickPixelsGLES, TheRegistrysSetUpGivesTheSharedPairOneGroupAndOwnKeys)
{
    EXPECT_TRUE(SameKey(Vector3{15, 0, 0}, keys["Heart"]));
    EXPECT_TRUE(SameKey(Vector3{30, 0, 0}, keys["LungLeft"]));
    EXPECT_TRUE(SameKey(Vector3{45, 0, 0}, keys["LungRight"]));
    EXPECT_TRUE(SameKey(Vector3{60, 0, 0}, keys["Rib"]));
    // The entry under the first lung's key is the group; LungRight's own key (45, 0, 0) exists
    // beside it.
    EXPECT_TRUE(App::ColorSet_CallIsGroup(App::ColorPicker_Find(picker, Vector3{30, 0, 0})));
}

TEST_F(AppPickPixelsGLES, APickAtEachPartsCentreGivesItsKey)
{
    for (const BoxPlacement& box : kBoxes)
    {
        int px = 0, py = 0;
        Project(box.x, box.y, box.z, px, py);
        // An off-screen centre would be read at the origin, where the rib lies, and would fail
        // with a misleading key.
        ASSERT_TRUE(px >= 0 && px < kSize && py >= 0 && py < kSize) << box.name;
        g_Handler.colours.clear();
        const bool hit = App::PickingCamera_PickFor(pickingCamera, Request(float(px), float(py)));
        EXPECT_TRUE(hit) << box.name;
        ASSERT_EQ(1u, g_Handler.colours.size()) << "the handler judges one colour per pick";
        EXPECT_TRUE(SameKey(keys[box.name], KeyOf(g_Handler.colours[0]))) << box.name << " read " << KeyText(KeyOf(g_Handler.colours[0]));
        EXPECT_TRUE(SameKey(keys[box.name], App::PickingCamera_get_PickKey(pickingCamera))) << box.name;
        // Snapping hides small differences, so the raw channel is checked as well: light falling
        // on the box would change it.
        EXPECT_NEAR(keys[box.name].x / 255.0f, g_Handler.colours[0].r, 1e-6f) << "flat: the colour itself, unlit";
    }
    // Four boxes with two renders each make eight asks. The handler is asked for its shader in
    // both renders but judges only the last colour.
    EXPECT_EQ(2 * int(std::size(kBoxes)), g_Handler.shaderAsks) << "two pick renders per pick";
}

TEST_F(AppPickPixelsGLES, TheSharedMaterialPairResolvesOnTheSecondRenderWithMaterialsRestored)
{
    int px = 0, py = 0;
    CentreOf("LungRight", px, py);
    pickingCamera->ReadTexture = nullptr;
    {
        // One plain pick render sees only the shared material's colour: the group's key.
        App::PickingCamera* probe = pickingCamera;
        static kavrin::Method* ctor = kavrin_class_get_method_from_name(ZolvaEngine_Texture2D, ".ctor", 4);
        // kavrin_object_new only allocates; the texture can be used after its constructor has run
        // on the next line.
        probe->ReadTexture = reinterpret_cast<ZolvaEngine::Texture2D*>(kavrin_object_new(ZolvaEngine_Texture2D));
        kavrin::CallVirtual<void>(ctor, probe->ReadTexture, int32_t{1}, int32_t{1}, int32_t{3}, false);
        // The finger is on LungRight, but both lungs wear the material painted (30, 0, 0), so one
        // render cannot tell which lung it is.
        const ZolvaEngine::Color once = App::PickingCamera_RenderPickFrameFor(probe, Request(0, 0).camera, handler, float(px), float(py), {});
        EXPECT_TRUE(SameKey(Vector3{30, 0, 0}, KeyOf(once))) << "read " << KeyText(KeyOf(once));
        // Destroyed and set to null so that the full pick below starts without a read texture.
        ZolvaEngine::Object_Destroy(reinterpret_cast<ZolvaEngine::Object*>(probe->ReadTexture));
        probe->ReadTexture = nullptr;
    }
    EXPECT_TRUE(App::PickingCamera_PickFor(pickingCamera, Request(float(px), float(py))));
    ASSERT_EQ(1u, g_Handler.colours.size());
    // The first render found the group's key. The pick then put the pair into their own pick
    // materials, and the second render read LungRight's (45, 0, 0).
    EXPECT_TRUE(SameKey(Vector3{45, 0, 0}, KeyOf(g_Handler.colours[0]))) << "read " << KeyText(KeyOf(g_Handler.colours[0]));
    for (const char* name : {"LungLeft", "LungRight"})
        EXPECT_EQ(sharedOf[name], static_cast<Material*>(renderers[name]->GetMaterialPPtr(0))) << name << " wears its shared material again";

    // LungLeft's own key equals the group's key, so its answer is the same in both renders; it
    // must still come out right after the split.
    CentreOf("LungLeft", px, py);
    g_Handler.colours.clear();
    EXPECT_TRUE(App::PickingCamera_PickFor(pickingCamera, Request(float(px), float(py))));
    ASSERT_EQ(1u, g_Handler.colours.size());
    EXPECT_TRUE(SameKey(Vector3{30, 0, 0}, KeyOf(g_Handler.colours[0])));
}

TEST_F(AppPickPixelsGLES, AFailingSecondRenderLeavesNoPartInItsPickMaterial)
{
    int px = 0, py = 0;
    CentreOf("LungRight", px, py);
    App::PickRequest request = Request(float(px), float(py));
    request.handler = kavrin_object_new(PickPixelsTests_RaisingHandler);
    // The count is shared by all handlers of this class, so it starts at 0 to make the second
    // render of this pick the one that fails.
    g_RaisingAsks = 0;
    bool raised = false;
    try
    {
        App::PickingCamera_PickFor(pickingCamera, request);
    }
    catch (...)
    {
        raised = true;
    }
    EXPECT_TRUE(raised) << "the handler's error reaches the caller";
    // Two asks show that the first render went through. With one, the materials would never have
    // been swapped and the checks below would show nothing.
    EXPECT_EQ(2, g_RaisingAsks) << "it failed in the second render, after the split";
    for (const char* name : {"LungLeft", "LungRight"})
        EXPECT_EQ(sharedOf[name], static_cast<Material*>(renderers[name]->GetMaterialPPtr(0))) << name << " wears its shared material again";
    EXPECT_EQ(nullptr, pickingCamera->ReadTexture) << "the read texture is released";
    // A pick changes the camera's rendering path while it renders, so a pick that fails must give
    // it back too.
    EXPECT_EQ(Camera::kRenderPathUseGraphicsSettings, modelCamera->GetSerializedRenderingPath()) << "the player's path again";

    // The next pick runs normally.
    EXPECT_TRUE(App::PickingCamera_PickFor(pickingCamera, Request(float(px), float(py))));
    ASSERT_FALSE(g_Handler.colours.empty());
    EXPECT_TRUE(SameKey(Vector3{45, 0, 0}, KeyOf(g_Handler.colours.back())));
}

TEST_F(AppPickPixelsGLES, TheBackgroundIsNeverAKeyAndATapOffTheScreenReadsTheOrigin)
{
    struct Tap
    {
        const char* what;
        float x, y;
        bool hit;
        Vector3 key;
    };
    // Column 63 is the last one on the screen and is read as it is. From 64 on, below 0 or for a
    // value that is not a number, the pick reads pixel (0, 0), which the rib covers, so these taps
    // are hits with the key (60, 0, 0).
    const Tap taps[] = {
        {"background in the middle", 32, 32, false, {0, 0, 0}},
        {"last column, background", float(kSize - 1), 32, false, {0, 0, 0}},
        {"one past the last column", float(kSize), 32, true, {60, 0, 0}},
        {"one past the last row", 32, float(kSize), true, {60, 0, 0}},
        {"left of the screen", -1, 32, true, {60, 0, 0}},
        {"below the screen", 32, -1, true, {60, 0, 0}},
        {"not a number", std::nanf(""), 32, true, {60, 0, 0}},
    };
    for (const Tap& tap : taps)
    {
        g_Handler.colours.clear();
        EXPECT_EQ(tap.hit, App::PickingCamera_PickFor(pickingCamera, Request(tap.x, tap.y))) << tap.what;
        ASSERT_EQ(1u, g_Handler.colours.size()) << tap.what;
        EXPECT_TRUE(SameKey(tap.key, KeyOf(g_Handler.colours[0]))) << tap.what << " read " << KeyText(KeyOf(g_Handler.colours[0]));
    }
    EXPECT_FALSE(App::ColorPicker_Contains(picker, Vector3{0, 0, 0}));
}

// A model camera that draws into a texture of its own: the pick reads the pixel from that texture
// (the screen holds none of the pick colours), and the target that was active before the pick is
// active after it.
TEST_F(AppPickPixelsGLES, ACameraWithItsOwnTargetTextureIsPickedFromThatTexture)
{
    RenderTexture* target = CreateObjectFromCode<RenderTexture>();
    made.Keep(target);
    target->SetWidth(kSize);
    target->SetHeight(kSize);
    target->SetDepthFormat(2);
    target->AwakeFromLoad(kAwakeFromLoadDefault);
    ASSERT_TRUE(target->Create());
    // From here on the camera no longer draws to the screen.
    modelCamera->SetTargetTexture(target);
    // The screen is cleared to a colour that is no key.
    RenderTexture::SetActive(nullptr);
    // White snaps to (255, 255, 255), which the sequence never hands out, so a pick that read the
    // screen by mistake would be no hit.
    device->Clear(kGfxClearAll, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
    for (const BoxPlacement& box : kBoxes)
    {
        int px = 0, py = 0;
        Project(box.x, box.y, box.z, px, py);
        g_Handler.colours.clear();
        EXPECT_TRUE(App::PickingCamera_PickFor(pickingCamera, Request(float(px), float(py)))) << box.name;
        ASSERT_EQ(1u, g_Handler.colours.size());
        EXPECT_TRUE(SameKey(keys[box.name], KeyOf(g_Handler.colours[0]))) << box.name << " read " << KeyText(KeyOf(g_Handler.colours[0]));
        EXPECT_EQ(nullptr, RenderTexture::GetActive()) << "the screen is active again after the pick";
    }

    // A target the caller made active stays active (the script layer reads it as its own object).
    RenderTexture* other = CreateObjectFromCode<RenderTexture>();
    made.Keep(other);
    other->SetWidth(8);
    other->SetHeight(8);
    other->AwakeFromLoad(kAwakeFromLoadDefault);
    ASSERT_TRUE(other->Create());
    // Stands for a caller that is in the middle of drawing to a target of its own when the pick
    // comes.
    RenderTexture::SetActive(other);
    EXPECT_EQ(reinterpret_cast<ZolvaEngine::RenderTexture*>(ScriptingWrapperFor(other)), ZolvaEngine::RenderTexture_get_active());
    int heartX = 0, heartY = 0;
    CentreOf("Heart", heartX, heartY);
    g_Handler.colours.clear();
    // The heart's pixel (20, 39) lies outside this 8x8 target, so the key can only come from the
    // camera's own texture.
    EXPECT_TRUE(App::PickingCamera_PickFor(pickingCamera, Request(float(heartX), float(heartY))));
    EXPECT_EQ(other, RenderTexture::GetActive()) << "the caller's target is active again";
    RenderTexture::SetActive(nullptr);

    // A target of half the screen's size bounds the read by its own size: its last column is read,
    // one past it reads the origin (the rib's corner), though the screen is wider.
    RenderTexture* half = CreateObjectFromCode<RenderTexture>();
    made.Keep(half);
    half->SetWidth(kSize / 2);
    half->SetHeight(kSize / 2);
    half->SetDepthFormat(2);
    half->AwakeFromLoad(kAwakeFromLoadDefault);
    ASSERT_TRUE(half->Create());
    modelCamera->SetTargetTexture(half);
    int lungX = 0, lungY = 0;
    CentreOf("LungRight", lungX, lungY);
    const float row = float(lungY / 2);    // the lung's middle row at half size; its right edge is far from the last column
    struct Tap
    {
        float x;
        bool hit;
        Vector3 key;
    };
    // The lung's column 43 becomes 21 at half size. Column 31 is the last of the 32 and shows
    // background; column 32 is still inside the 64 wide screen but outside the texture, so the
    // origin is read and the rib answers.
    const Tap taps[] = {{float(lungX / 2), true, keys["LungRight"]}, {float(kSize / 2 - 1), false, {0, 0, 0}}, {float(kSize / 2), true, keys["Rib"]}};
    for (const Tap& tap : taps)
    {
        g_Handler.colours.clear();
        EXPECT_EQ(tap.hit, App::PickingCamera_PickFor(pickingCamera, Request(tap.x, row))) << tap.x;
        ASSERT_EQ(1u, g_Handler.colours.size());
        EXPECT_TRUE(SameKey(tap.key, KeyOf(g_Handler.colours[0]))) << tap.x << " read " << KeyText(KeyOf(g_Handler.colours[0]));
    }
    // The camera lets go of the texture before TearDown takes the scene apart.
    modelCamera->SetTargetTexture(nullptr);
}

TEST_F(AppPickPixelsGLES, AnIgnoredTapRendersNothingAndAMissingHandlerIsLogged)
{
    App::PickRequest ignored = Request(10, 10);
    // Camera, handler and colours are all present, so the flag alone must stop the pick. No shader
    // ask means that nothing was rendered.
    ignored.tapIgnored = true;
    EXPECT_FALSE(App::PickingCamera_PickFor(pickingCamera, ignored));
    EXPECT_EQ(0, g_Handler.shaderAsks);

    App::PickRequest noHandler = Request(10, 10);
    noHandler.handler = nullptr;
    LogCapture log;
    EXPECT_FALSE(App::PickingCamera_PickFor(pickingCamera, noHandler));
    // The same message serves for a missing handler as for a missing camera.
    log.Expect(kLogTypeWarning, App::kPickWithoutCameraMessage).Times(1);
}

TEST_F(AppPickPixelsGLES, ThePickOfTheControllersTapWritesItsHitFlag)
{
    // The camera controller as a scene component holding the model camera and the tap.
    GameObject& rig = NewObject("CameraRig", Vector3f(0, 0, 0), Quaternionf::identity());
    MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
    behaviour->SetScriptFromClass(App_CameraController);
    {
        LogCapture quiet;    // its Awake misses the rig's other scene objects, which the pick does not need
        // Adding the component to the active rig runs its Awake at once.
        rig.AddComponentInternal(behaviour);
    }
    auto* controller = reinterpret_cast<App::CameraController*>(ScriptingWrapperFor(behaviour));
    ASSERT_NE(nullptr, controller);
    // The picking camera reaches the tap, the camera and the hit flag through this instance, so it
    // is set before the pick hook is called.
    App::SingletonBehaviour_set_Instance(controller);
    controller->camera = Request(0, 0).camera;
    // The picking camera as a scene component: its Awake (run as it joins the active object) makes
    // it the instance and the controller's pick.
    MonoBehaviour* picking = CreateObjectFromCode<MonoBehaviour>();
    picking->SetScriptFromClass(App_PickingCamera);
    rig.AddComponentInternal(picking);
    auto* instance = reinterpret_cast<App::PickingCamera*>(ScriptingWrapperFor(picking));
    ASSERT_NE(nullptr, instance);
    EXPECT_EQ(instance, App::PickingCamera_get_Instance());
    const App::CameraPickHooks controllerHooks = App::CameraController_GetPickHooks();
    // Nothing in this test sets the hook itself, so finding one shows that the picking camera's
    // Awake installed it.
    ASSERT_NE(nullptr, controllerHooks.pick);

    // The hooks below are lambdas without captures, so they reach the fixture's objects through
    // these statics.
    static App::ColorPicker* s_Colors;
    static std::map<std::string, Material*>* s_Own;
    static kavrin::Object* s_Handler;
    s_Colors = picker;
    s_Own = &pickMaterials;
    s_Handler = handler;
    App::PickSelectionHooks hooks;
    hooks.handler = [] { return s_Handler; };
    hooks.colors = [] { return s_Colors; };
    hooks.pickMaterialOf = [](kavrin::String* key) -> ZolvaEngine::Material* {
        auto it = s_Own->find(scripttest::Utf8(key));
        return it == s_Own->end() ? nullptr : reinterpret_cast<ZolvaEngine::Material*>(ScriptingWrapperFor(it->second));
    };
    App::PickingCamera_SetSelectionHooks(hooks);

    struct Tap
    {
        const char* part;    // null: the background
        bool ignored;
        bool hit;
        Vector3 key;
    };
    // A hit, a miss and an ignored tap. The third is aimed at the heart, so that only its flag can
    // be the reason for no hit.
    const Tap taps[] = {{"LungRight", false, true, {45, 0, 0}}, {nullptr, false, false, {0, 0, 0}}, {"Heart", true, false, {0, 0, 0}}};
    for (const Tap& tap : taps)
    {
        int px = 32, py = 32;
        if (tap.part != nullptr)
            CentreOf(tap.part, px, py);
        controller->tapX = float(px);
        controller->tapY = float(py);
        controller->tapIgnored = tap.ignored;
        // Set to the opposite of the expected answer, so that the check passes only if the pick
        // wrote the flag.
        controller->hit = !tap.hit;
        g_Handler.colours.clear();
        controllerHooks.pick();
        EXPECT_EQ(tap.hit, controller->hit) << (tap.part ? tap.part : "background");
        if (tap.ignored)
        {
            EXPECT_TRUE(g_Handler.colours.empty()) << "an ignored tap renders nothing";
            // The pick key is not compared here, because no colour was read for this tap.
            continue;
        }
        EXPECT_TRUE(SameKey(tap.key, App::PickingCamera_get_InstancePickKey())) << (tap.part ? tap.part : "background");
    }
    App::SingletonBehaviour_ResetForTests<App::CameraController>();
    // The installed pick belongs to this test's picking camera, so the hooks are emptied before
    // the scene goes.
    App::CameraController_SetPickHooks({});
}

// The colour-key registry over the scene's heart box: the model registry's part table names it,
// the selection manager's events are listened to.
class AppPickKeyRegions : public AppPickPixelsGLES
{
protected:
    void SetUp() override
    {
        // Comes first, because the lines below need the boxes, renderers and shared materials that
        // the base builds.
        AppPickPixelsGLES::SetUp();
        g_Announced.clear();
        // Both components on an inactive object: only their tables and events are used.
        GameObject& holder = NewObject("Viewer", Vector3f(0, 0, 0), Quaternionf::identity());
        // Inactive before the scripts are added, so their Awake does not run. That is why the
        // instances, the part table and the events are set by hand below.
        holder.SetActive(false);
        registry = AddScript<App::ModelRegistry>(holder, App_ModelRegistry);
        selection = AddScript<App::SelectionManager>(holder, App_SelectionManager);
        App::SingletonBehaviour_set_Instance(registry);
        App::SingletonBehaviour_set_Instance(selection);
        registry->partTable = App::LayeredObjectDictionary_New();
        for (const BoxPlacement& box : kBoxes)
        {
            GameObject* go = renderers[box.name]->GetGameObject();
            // The table leads from a box's name to its game object; the registry uses it to find
            // the part named by PartName.
            App::LayeredDictionary_Add(registry->partTable, &kavrin_string_new(box.name)->header,
                                       &App::ComponentPartRef_New(reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(go)))->base.header);
        }
        kavrin::Object* sink = kavrin_object_new(PickPixelsTests_EventSink);
        selection->nameEvent = reinterpret_cast<App::SelectionNameEvent*>(kavrin_object_new(App_SelectionNameEvent));
        selection->hasSelectionEvent = reinterpret_cast<App::SelectionBoolEvent*>(kavrin_object_new(App_SelectionBoolEvent));
        // The events are only allocated so far; their constructors must run before a listener is
        // added.
        kavrin::CallVirtual<void>(kavrin_class_get_method_from_name(App_SelectionNameEvent, ".ctor", 0), selection->nameEvent);
        kavrin::CallVirtual<void>(kavrin_class_get_method_from_name(App_SelectionBoolEvent, ".ctor", 0), selection->hasSelectionEvent);
        auto* onName = kavrin_delegate_new(ZolvaEngine_Events_EventCallback_Object, sink, kavrin_class_get_method_from_name(PickPixelsTests_EventSink, "OnName", 1));
        auto* onHas = kavrin_delegate_new(ZolvaEngine_Events_EventCallback_Boolean, sink, kavrin_class_get_method_from_name(PickPixelsTests_EventSink, "OnHas", 1));
        ZolvaEngine::Events::ZolvaEvent1_AddListener<kavrin::Object*>(&selection->nameEvent->base,
                                                                      reinterpret_cast<ZolvaEngine::Events::EventCallback1<kavrin::Object*>*>(onName));
        ZolvaEngine::Events::ZolvaEvent1_AddListener<bool>(&selection->hasSelectionEvent->base,
                                                           reinterpret_cast<ZolvaEngine::Events::EventCallback1<bool>*>(onHas));
        {
            LogCapture quiet;    // the key shaders are content; none is loaded here
            keys = App::PickRegistry_New();
        }
        // The fixture lives on the C++ heap, which the collector does not scan: held by a handle.
        keysHandle = kavrin_gchandle_new(&keys->header, false);
        // Picks and tints from here on concern the heart; the other boxes are in the table but
        // stay untouched.
        App::PickRegistry_set_PartName(keys, kavrin_string_new("Heart"));
        heartMaterial = sharedOf["Heart"];
        heartMaterial->SetColor(PropertyNameToID(App::kKeyColourProperty), ColorRGBAf(0, 0, 0, 1));
        // The registry's state is made to agree with the black material: no colour chosen and
        // nothing highlighted.
        keys->CurrentColour = ZolvaEngine::Color{0, 0, 0, 1};
        keys->NothingHighlighted = true;
        AddKey("Atrium", 0.5f, 0.2f, 0.2f);
        // The order of adding decides which entry wins when a colour is within reach of both, so
        // moving this above the atrium would change the names the tests expect.
        AddKey("AtriumTwin", 0.52f, 0.22f, 0.22f);    // also within reach of the atrium's colour: later in order
        AddKey("Ventricle", 0.9f, 0.1f, 0.1f);
    }
    void TearDown() override
    {
        // The registry and both instances refer to objects of this scene, so they are reset before
        // the base destroys it.
        App::SingletonBehaviour_ResetForTests<App::ModelRegistry>();
        App::SingletonBehaviour_ResetForTests<App::SelectionManager>();
        App::PickRegistry_ResetForTests();
        App::TopicScreen_ResetForTests();
        kavrin_gchandle_free(keysHandle);
        AppPickPixelsGLES::TearDown();
    }

    // The result is cast to T without a check, so T must be the struct that belongs to klass.
    template <class T>
    T* AddScript(GameObject& holder, kavrin::Class* klass)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(klass);
        holder.AddComponentInternal(behaviour);
        return reinterpret_cast<T*>(ScriptingWrapperFor(behaviour));
    }
    // The name serves both as the entry's key in the registry and as the title that the event
    // announces.
    void AddKey(const char* name, float r, float g, float b)
    {
        auto* entry = reinterpret_cast<KeyEntry*>(kavrin_object_new(PickPixelsTests_KeyEntry));
        entry->title = kavrin_string_new(name);
        entry->colour = ZolvaEngine::Color{r, g, b, 1};
        App::PickRegistry_AddEntry(keys, kavrin_string_new(name), &entry->header);
    }
    // Only notes the colour and says whether it is a hit; the tint and the events follow with
    // PickRegistry_OnPicked.
    bool Pick(float r, float g, float b, int touches = 1)
    {
        ZolvaEngine::Vector3 key{};
        const bool hit = App::PickRegistry_TryPickWithTouches(keys, key, ZolvaEngine::Color{r, g, b, 1}, touches);
        // Holds for hits and misses alike. Part keys are never negative, so (-1, -1, -1) cannot be
        // taken for one.
        EXPECT_TRUE(key.x == -1 && key.y == -1 && key.z == -1) << "the key is never a part key";
        return hit;
    }
    // Reads the heart's shared material. After ShowPart the renderer wears a copy, and the tint
    // has to be read from that copy instead.
    ColorRGBAf Tint() { return heartMaterial->GetColor(PropertyNameToID(App::kKeyColourProperty)); }

    App::ModelRegistry* registry = nullptr;
    App::SelectionManager* selection = nullptr;
    // Hides the base fixture's map of the same name; methods of the base still use the map.
    App::PickRegistry* keys = nullptr;
    uint32_t keysHandle = 0;
    Material* heartMaterial = nullptr;
};

TEST_F(AppPickKeyRegions, APickedRegionIsTintedAndItsKeyAnnouncedWithinTheTolerance)
{
    struct Case
    {
        const char* what;
        float r, g, b;
        std::vector<std::string> announced;
    };
    // 0.04 on each channel (0.12) matches the first entry in order; 0.05 (0.15) matches none.
    const Case cases[] = {
        {"0.04 from the atrium", 0.54f, 0.24f, 0.24f, {"has true", "name Atrium"}},
        {"0.05 from the atrium and beyond its twin", 0.45f, 0.15f, 0.15f, {}},
        {"the ventricle exactly", 0.9f, 0.1f, 0.1f, {"has true", "name Ventricle"}},
    };
    for (const Case& c : cases)
    {
        // Clearing may itself announce something, so it comes before the list is emptied.
        App::PickRegistry_ClearHighlight(keys);
        g_Announced.clear();
        EXPECT_TRUE(Pick(c.r, c.g, c.b)) << c.what;
        App::PickRegistry_OnPicked(keys);
        EXPECT_EQ(c.announced, g_Announced) << c.what;
        EXPECT_NEAR(c.r, Tint().r, 1e-6f) << c.what << ": tinted even without an entry";
    }
}

TEST_F(AppPickKeyRegions, TappingTheTintedRegionAgainClearsItAndBlackOrWhiteIsNoHit)
{
    EXPECT_TRUE(Pick(0.5f, 0.2f, 0.2f));
    App::PickRegistry_OnPicked(keys);
    EXPECT_TRUE(Pick(0.5f, 0.2f, 0.2f));
    App::PickRegistry_OnPicked(keys);
    // The second tap on the same colour works as a switch: it announces no selection and an empty
    // name.
    EXPECT_EQ((std::vector<std::string>{"has true", "name Atrium", "has false", "name "}), g_Announced);
    EXPECT_EQ(0.0f, Tint().r) << "the tint is cleared";
    EXPECT_TRUE(keys->NothingHighlighted);

    g_Announced.clear();
    EXPECT_FALSE(Pick(0, 0, 0)) << "black";
    EXPECT_FALSE(Pick(1, 1, 1)) << "white";
    // With nothing highlighted and no colour noted, there is nothing to tint or to clear.
    App::PickRegistry_OnPicked(keys);
    EXPECT_TRUE(g_Announced.empty()) << "nothing tinted, no colour: nothing happens";
}

// After a second tap has cleared the tint, one tap on white (or black) is no hit and changes
// nothing: the cleared region's colour is not taken for a tint still shown. A tap on the region
// then tints it again from nothing highlighted.
TEST_F(AppPickKeyRegions, OneBlackOrWhiteTapAfterClearingAnnouncesNothing)
{
    for (const float ground : {1.0f, 0.0f})
    {
        App::PickRegistry_ClearHighlight(keys);
        EXPECT_TRUE(Pick(0.5f, 0.2f, 0.2f));
        App::PickRegistry_OnPicked(keys);
        EXPECT_TRUE(Pick(0.5f, 0.2f, 0.2f));
        App::PickRegistry_OnPicked(keys);
        // Drops what tinting and clearing announced, so that the list shows only the effect of the
        // tap on the ground colour.
        g_Announced.clear();
        EXPECT_FALSE(Pick(ground, ground, ground));
        App::PickRegistry_OnPicked(keys);
        EXPECT_TRUE(g_Announced.empty()) << ground << ": nothing was tinted";
        EXPECT_TRUE(keys->NothingHighlighted);
        EXPECT_EQ(0.0f, Tint().r);
        EXPECT_TRUE(Pick(0.5f, 0.2f, 0.2f));
        App::PickRegistry_OnPicked(keys);
        EXPECT_EQ((std::vector<std::string>{"has true", "name Atrium"}), g_Announced) << ground;
        EXPECT_NEAR(0.5f, Tint().r, 1e-6f);
    }
}

TEST_F(AppPickKeyRegions, TwoFingersLeaveTheStateAndABlockedOrPinchedTapDoesNothing)
{
    // The colour is noted but OnPicked is not called yet, so the ventricle waits while the
    // two-finger and blocked cases are tried.
    EXPECT_TRUE(Pick(0.9f, 0.1f, 0.1f));
    const ZolvaEngine::Color before = keys->CurrentColour;
    const bool nothingBefore = keys->NothingHighlighted;
    // With two fingers the pick returns before it notes a colour, so the waiting ventricle colour
    // must survive.
    EXPECT_FALSE(Pick(0.5f, 0.2f, 0.2f, 2));
    EXPECT_TRUE(App::PickRegistry_ColoursEqual(before, keys->CurrentColour));
    EXPECT_EQ(nothingBefore, keys->NothingHighlighted);

    // The hooks are lambdas without captures, so the values they answer with are statics.
    static bool s_Blocked;
    static int32_t s_Touches;
    App::PickRegistryHooks hooks;
    hooks.inputBlocked = [] { return s_Blocked; };
    hooks.maxTouches = [] { return s_Touches; };
    App::PickRegistry_SetHooks(hooks);
    // Each pair has one obstacle only: first blocked input with one finger, then free input with
    // two. Either alone must stop OnPicked.
    for (const auto& [blocked, touches] : {std::pair{true, 1}, std::pair{false, 2}})
    {
        s_Blocked = blocked;
        s_Touches = touches;
        App::PickRegistry_OnPicked(keys);
        EXPECT_TRUE(g_Announced.empty());
        EXPECT_EQ(0.0f, Tint().r);
    }
    s_Blocked = false;
    s_Touches = 1;
    // Now the colour noted at the start takes effect, which shows that the stopped calls did not
    // use it up.
    App::PickRegistry_OnPicked(keys);
    EXPECT_EQ((std::vector<std::string>{"has true", "name Ventricle"}), g_Announced);
}

TEST_F(AppPickKeyRegions, SelectKeyTintsByTheEntrysColourAndTheKeysAreUniqueByName)
{
    // A tap with the twin's colour would name Atrium, which comes first in order. Selecting by
    // name goes straight to the entry, so the twin is announced.
    App::PickRegistry_SelectKey(keys, kavrin_string_new("AtriumTwin"));
    EXPECT_EQ((std::vector<std::string>{"has true", "name AtriumTwin"}), g_Announced);
    EXPECT_NEAR(0.52f, Tint().r, 1e-6f);
    const scripttest::Raised twice = scripttest::RaisedBy([&] {
        // The entry passed is null and the name is taken; the duplicate name is what raises.
        scripttest::Invoke<void>(kavrin_class_get_method_from_name(App_PickRegistry, "AddEntry", 2), keys, kavrin_string_new("Atrium"),
                                 static_cast<kavrin::Object*>(nullptr));
    });
    EXPECT_EQ("System.ArgumentException", twice.type);
    const scripttest::Raised missing = scripttest::RaisedBy([&] {
        scripttest::Invoke<kavrin::Object*>(kavrin_class_get_method_from_name(App_PickRegistry, "GetEntry", 1), keys, kavrin_string_new("Aorta"));
    });
    EXPECT_EQ("System.Collections.Generic.KeyNotFoundException", missing.type);
    App::PickRegistry_Clear(keys);
    // Clear forgets the part as well as the entries, so a part must be named again before the next
    // highlight.
    EXPECT_EQ(nullptr, App::PickRegistry_get_PartName(keys));
    App::PickRegistry_Highlight(keys, nullptr);    // no part: nothing
}

TEST_F(AppPickKeyRegions, TheTextureMapKnowsTwelveMaterialsAndLogsOthers)
{
    for (int i = 0; i < App::kKeyTextureCount; ++i)
    {
        kavrin::String* texture = nullptr;
        EXPECT_TRUE(App::PickRegistry_MapTextureName(kavrin_string_new(App::PickRegistry_KeyMaterialName(i)), texture));
        EXPECT_EQ(App::PickRegistry_KeyTextureName(i), scripttest::Utf8(texture));
    }
    LogCapture log;
    // Starts with text in it, so that the empty string found after the miss must have been written
    // by the call.
    kavrin::String* texture = kavrin_string_new("x");
    EXPECT_FALSE(App::PickRegistry_MapTextureName(kavrin_string_new("Bone"), texture));
    EXPECT_EQ("", scripttest::Utf8(texture));
    EXPECT_FALSE(App::PickRegistry_MapTextureName(nullptr, texture));
    // The null name is logged as "(none)", so each of the two misses has its own message.
    log.Expect(kLogTypeError, "No colour key texture for the material Bone").Times(1);
    log.Expect(kLogTypeError, "No colour key texture for the material (none)").Times(1);
}

// The display shader goes on the renderer's own material copy, which the engine names after the
// authored material with " (Instance)" per copy: the map must still find the authored name.
TEST_F(AppPickKeyRegions, TheTextureMapFindsTheAuthoredNameOfAMaterialCopy)
{
    struct Case
    {
        const char* material;
        const char* texture;    // null: no texture
    };
    // The suffix is removed as often as it ends the name, and only with its leading space.
    // "MuscleLeg" leads to "LegMuscles", so texture names come from a table and cannot be formed
    // from the material's name.
    const Case cases[] = {
        {"HeartSection (Instance)", "HeartSectionRegions"},
        {"HeartSection (Instance) (Instance)", "HeartSectionRegions"},
        {"MuscleLeg (Instance)", "LegMuscles"},
        {"HeartSection(Instance)", nullptr},
        {" (Instance)", nullptr},
        {"HeartSection (Instance) x", nullptr},
    };
    LogCapture log;
    for (const Case& c : cases)
    {
        kavrin::String* texture = nullptr;
        EXPECT_EQ(c.texture != nullptr, App::PickRegistry_MapTextureName(kavrin_string_new(c.material), texture)) << c.material;
        EXPECT_EQ(c.texture != nullptr ? c.texture : "", scripttest::Utf8(texture)) << c.material;
    }
    // The messages carry the name exactly as it was passed in. The bare suffix begins with a
    // space, which gives the two spaces in the second message.
    log.Expect(kLogTypeError, "No colour key texture for the material HeartSection(Instance)").Times(1);
    log.Expect(kLogTypeError, "No colour key texture for the material  (Instance)").Times(1);
    log.Expect(kLogTypeError, "No colour key texture for the material HeartSection (Instance) x").Times(1);
}

// ShowPart puts the key part's display on its own material copy and, with a topic screen, adds
// the clearing of the tint to the screen's page-turn callbacks: turning the page clears it.
TEST_F(AppPickKeyRegions, TurningTheTopicScreensPageClearsTheTint)
{
    GameObject& screenHolder = NewObject("TopicScreen", Vector3f(0, 0, 0), Quaternionf::identity());
    // Inactive, so Awake does not run by itself and is called once by hand below.
    screenHolder.SetActive(false);
    auto* topic = AddScript<App::TopicScreen>(screenHolder, App_TopicScreen);
    // The screen must be up before ShowPart, which adds its callback to the screen it finds.
    App::TopicScreen_Awake(topic);
    {
        LogCapture quiet;    // no display shader or key texture is loaded here
        App::PickRegistry_ShowPart(keys, kavrin_string_new("Heart"));
    }
    // Read after ShowPart, because only then does the renderer wear the copy.
    Material* copy = static_cast<Material*>(renderers["Heart"]->GetMaterialPPtr(0));
    ASSERT_NE(heartMaterial, copy) << "the part wears its own copy";
    EXPECT_TRUE(Pick(0.5f, 0.2f, 0.2f));
    App::PickRegistry_OnPicked(keys);
    EXPECT_NEAR(0.5f, copy->GetColor(PropertyNameToID(App::kKeyColourProperty)).r, 1e-6f);
    g_Announced.clear();
    App::TopicScreen_RaisePageTurned(topic);
    // The same two announcements as for a second tap on the tinted region.
    EXPECT_EQ((std::vector<std::string>{"has false", "name "}), g_Announced);
    EXPECT_EQ(0.0f, copy->GetColor(PropertyNameToID(App::kKeyColourProperty)).r);
}

// The key table the key picture's topic reads: labels in the language, else English, else the
// name; bad entries logged and skipped, close colours logged, malformed XML logged with the
// entries before it kept, and at most 256 entries taken.
TEST_F(AppPickKeyRegions, TheKeyTableFillsTheRegistryAndLogsItsFaults)
{
    // Removes the entries that SetUp added, so that the counts below are those of the table alone.
    App::PickRegistry_Clear(keys);
    auto read = [&](const std::string& xml) {
        return Sample::KeyPictureTopic_ReadKeyTable(keys, kavrin_string_new("T"), kavrin_string_new(xml.c_str()), kavrin_string_new("de"));
    };
    auto title = [&](const char* name) {
        return scripttest::Utf8(App::IColorKeyEntry_GetTitle(App::PickRegistry_GetEntry(keys, kavrin_string_new(name))));
    };
    {
        LogCapture log;
        // A, B and C are taken. The others fail for one reason each: a name already used, no name,
        // red above 1, red that is no number, and no red at all.
        EXPECT_EQ(3, read("<colorkeys><key name=\"A\" r=\"1\" g=\"0\" b=\"0\"><en>Red</en><de>Rot</de></key>"
                          "<key name=\"B\" r=\"0\" g=\"0\" b=\"1\"><en>Blue</en></key>"
                          "<key name=\"C\" r=\"0\" g=\"1\" b=\"0\"/>"
                          "<key name=\"A\" r=\"0\" g=\"0.5\" b=\"0\"/>"
                          "<key r=\"0.5\" g=\"0.5\" b=\"0\"/>"
                          "<key name=\"D\" r=\"1.5\" g=\"0\" b=\"0\"/>"
                          "<key name=\"E\" r=\"x\" g=\"0\" b=\"0\"/>"
                          "<key name=\"F\" g=\"0\" b=\"0\"/></colorkeys>"));
        log.Expect(kLogTypeWarning, "Key table 'T': the entry 'A' is given twice; the first is kept.").Times(1);
        log.Expect(kLogTypeWarning, "Key table 'T': an entry without a name is skipped.").Times(1);
        log.Expect(kLogTypeWarning, "Key table 'T': the entry 'D' has no colour r, g, b from 0 to 1; it is skipped.").Times(1);
        log.Expect(kLogTypeWarning, "Key table 'T': the entry 'E' has no colour r, g, b from 0 to 1; it is skipped.").Times(1);
        log.Expect(kLogTypeWarning, "Key table 'T': the entry 'F' has no colour r, g, b from 0 to 1; it is skipped.").Times(1);
    }
    // A has a German label, B falls back to its English one, and C has neither and shows its name.
    EXPECT_EQ("Rot", title("A"));
    EXPECT_EQ("Blue", title("B"));
    EXPECT_EQ("C", title("C"));
    const ZolvaEngine::Color a = App::IColorKeyEntry_GetColor(App::PickRegistry_GetEntry(keys, kavrin_string_new("A")));
    // Red, not the (0, 0.5, 0) of the second A, so the first entry was kept.
    EXPECT_TRUE(a.r == 1 && a.g == 0 && a.b == 0 && a.a == 1);

    // Colours a tap cannot tell apart are kept, and logged: a tap names the first.
    App::PickRegistry_Clear(keys);
    {
        LogCapture log;
        // 0.04 apart on each channel is within a tap's reach, so the pair is logged; both entries
        // are still added. The next table, 0.05 apart, stays without a warning.
        EXPECT_EQ(2, read("<colorkeys><key name=\"A\" r=\"0.5\" g=\"0.5\" b=\"0.5\"/><key name=\"B\" r=\"0.54\" g=\"0.54\" b=\"0.54\"/></colorkeys>"));
        log.Expect(kLogTypeWarning, "Key table 'T': the colours of 'A' and 'B' cannot be told apart; a tap names 'A'.").Times(1);
    }
    App::PickRegistry_Clear(keys);
    {
        LogCapture log;
        EXPECT_EQ(2, read("<colorkeys><key name=\"A\" r=\"0.5\" g=\"0.5\" b=\"0.5\"/><key name=\"B\" r=\"0.55\" g=\"0.55\" b=\"0.55\"/></colorkeys>"));
        EXPECT_EQ(0u, log.Count(LogExpectation().Type(kLogTypeWarning)));
    }

    // Malformed: logged, nothing raised; what the registry held stays, nothing after the fault comes.
    App::PickRegistry_Clear(keys);
    EXPECT_EQ(1, read("<colorkeys><key name=\"A\" r=\"1\" g=\"0\" b=\"0\"/></colorkeys>"));
    {
        LogCapture log;
        // The key B is never closed, so the fault comes before B is complete and the call adds
        // nothing. C stands after the fault and is not reached.
        EXPECT_EQ(0, read("<colorkeys><key name=\"B\" r=\"0\" g=\"0\" b=\"1\"></colorkeys><key name=\"C\" r=\"0\" g=\"1\" b=\"0\"/>"));
        EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).MessageContains("Key table 'T' is malformed: ")));
    }
    EXPECT_EQ("A", title("A"));
    // Asks the dictionary directly, because GetEntry would raise for a name that is not there.
    EXPECT_FALSE(kavrin::dictionary_detail::ContainsKey(keys->Keys, kavrin_string_new("C")));

    // 256 entries are taken; the 257th is logged once and left, the 258th silently.
    auto many = [](int count) {
        std::string xml = "<colorkeys>";
        for (int i = 0; i < count; ++i)
            xml += "<key name=\"K" + std::to_string(i) + "\" r=\"" + std::to_string((i % 16) / 16.0) + "\" g=\"" + std::to_string((i / 16) / 16.0) +
                   "\" b=\"1\"/>";
        return xml + "</colorkeys>";
    };
    for (const int count : {256, 257, 258})
    {
        App::PickRegistry_Clear(keys);
        LogCapture log;
        EXPECT_EQ(256, read(many(count))) << count;
        // Counts this one message only, so that other warnings about the table, such as those for
        // close colours, do not matter. At 258 two entries are left out, but the warning still
        // comes once.
        EXPECT_EQ(count > 256 ? 1u : 0u, log.Count(LogExpectation().Type(kLogTypeWarning).Message("Key table 'T': more than 256 entries; the rest are skipped.")))
            << count;
        EXPECT_EQ(256, kavrin::dictionary_detail::GetCount(keys->Keys));
    }
}

TEST(AppPickRules, TheReadRectangleAndTheTwoFingerRule)
{
    struct Case
    {
        float x, y;
        float rx, ry;
    };
    // One coordinate outside moves the whole rectangle to the origin: (64, 10) gives (0, 0) and
    // not (0, 10). -0.5 counts as outside although cutting off its decimals would give 0, and a
    // fraction inside such as 12.5 is kept.
    const Case cases[] = {{0, 0, 0, 0}, {63, 63, 63, 63}, {64, 10, 0, 0}, {10, 64, 0, 0}, {-0.5f, 10, 0, 0}, {12.5f, 3, 12.5f, 3}};
    for (const Case& c : cases)
    {
        const ZolvaEngine::Rect r = App::PickingCamera_ReadRect(c.x, c.y, 64, 64);
        EXPECT_EQ(c.rx, r.m_XMin) << c.x << "," << c.y;
        EXPECT_EQ(c.ry, r.m_YMin) << c.x << "," << c.y;
        EXPECT_EQ(1.0f, r.m_Width);
        EXPECT_EQ(1.0f, r.m_Height);
    }
    // A second finger during the frame turns a hit into no hit; a miss stays a miss whatever the
    // number of touches.
    EXPECT_TRUE(App::PickingCamera_HitAfterFrame(true, 1));
    EXPECT_FALSE(App::PickingCamera_HitAfterFrame(true, 2));
    EXPECT_FALSE(App::PickingCamera_HitAfterFrame(false, 0));
}
}

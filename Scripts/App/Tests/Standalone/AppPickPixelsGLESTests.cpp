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
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Scripts/App/CameraController.h"
#include "Scripts/App/ColorPicker.h"
#include "Scripts/App/ModelRegistry.h"
#include "Scripts/App/PickingCamera.h"
#include "Scripts/App/ScreenMetrics.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"
#include "Tools/ContentBuilder/BuiltinShaders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

// Renders a small scene of coloured boxes, sends taps through the picking camera and compares the
// colour it reads back with the key each box was given. SetUp creates the device, fixes the screen
// size, builds the scene and opens a frame, in that order; TearDown closes the frame and clears
// the global overrides. BuildScene gives out the colours and fills g_Handler, which the
// script-side handler needs before the first pick. Request bundles camera, tap, handler and colour
// table, and the handler logs each colour it judges into g_Handler for the tests to inspect. The
// last test checks the plain rules without a scene.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace PickPixelsTests
{
const char kAssembly[] = "PickPixelsTests.dll";
// One size serves the render target, the screen metrics and Project, so a tap coordinate is
// directly a pixel index from 0 to 63.
constexpr int kSize = 64;

// The test's pick handler: the default handler's rule (the key of the colour, a hit when the
// colour table holds it), recording what it was given.
struct KeyHandler
{
    // The script object has no fields of its own; whatever the handler needs or records is kept in
    // g_Handler.
    kavrin::Object header;
};

struct HandlerLog
{
    // Counts requests for the replacement shader. The tests use it as a count of pick renders, so
    // it must stay at zero when a tap is ignored.
    int shaderAsks = 0;
    std::vector<ZolvaEngine::Color> colours;
    Shader* pickShader = nullptr;
    App::ColorPicker* picker = nullptr;
};
// Shared by all handler objects, so SetUp and TearDown both replace it with a fresh log.
HandlerLog g_Handler;

ZolvaEngine::Shader* KeyHandler_GetReplacementShader(KeyHandler*)
{
    ++g_Handler.shaderAsks;
    return reinterpret_cast<ZolvaEngine::Shader*>(ScriptingWrapperFor(g_Handler.pickShader));
}
void KeyHandler_OnPicked(KeyHandler*) {}
// The return value is the hit and key is the out parameter. The key is written even on a miss, so
// a background tap gives (0, 0, 0) and false.
bool KeyHandler_TryPick(KeyHandler*, ZolvaEngine::Vector3& key, ZolvaEngine::Color colour)
{
    g_Handler.colours.push_back(colour);
    key = App::ColorPicker_Quantize(colour.r, colour.g, colour.b);
    return App::ColorPicker_Contains(g_Handler.picker, key);
}
}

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

struct BoxPlacement
{
    const char* name;
    double x, y, z, size;
    int material;    // boxes with the same index share one material
};
// The order of the rows fixes the keys: colours are given out row by row, so Heart gets 15,
// LungLeft 30, LungRight 45 and Rib 60 in x. Reordering or inserting rows changes the literal keys
// in the tests below.
const BoxPlacement kBoxes[] = {
    {"Heart", -1.2, 0.8, 6.0, 1.2, 0},
    {"LungLeft", 1.2, 0.8, 6.0, 1.2, 1},
    {"LungRight", 1.2, -1.0, 6.0, 1.2, 1},
    {"Rib", -3.2, -3.2, 6.0, 1.2, 2},    // covers the bottom-left pixel
};

// The pixel a point in camera space lands on (bottom-left origin).
void Project(double x, double y, double z, int& px, int& py)
{
    // z * t is half the visible height at depth z, and the square target makes it half the width
    // too. For Heart, 6 * 0.577 is 3.464, so x = -1.2 gives (-0.346 * 0.5 + 0.5) * 64 = 20.9,
    // column 20, and y = 0.8 gives row 39.
    const double t = std::tan(kFovDegrees * 0.5 * M_PI / 180.0);
    px = int(std::floor((x / (z * t) * 0.5 + 0.5) * kSize));
    py = int(std::floor((y / (z * t) * 0.5 + 0.5) * kSize));
}

// Exact float comparison works because the keys are quantised to whole channel values such as (15,
// 0, 0).
bool SameKey(Vector3 a, Vector3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
std::string KeyText(Vector3 k)
{
    return "(" + std::to_string(int(k.x)) + ", " + std::to_string(int(k.y)) + ", " + std::to_string(int(k.z)) + ")";
}
// Uses the same quantiser as the handler, so a logged colour and a stored key can be compared
// directly.
Vector3 KeyOf(ZolvaEngine::Color c) { return App::ColorPicker_Quantize(c.r, c.g, c.b); }

class AppPickPixelsGLES : public testing::Test, protected ForwardSceneGLES
{
protected:
    static void SetUpTestSuite()
    {
        EnsureObjectLayerForMeshTests();
        MonoManager* manager = StartManagedRuntimeForTests(kAssembly);
        ASSERT_EQ(0, kavrin_startup_error_count());
        // The manager has to be in the context before PostLoadStartup runs on it.
        SetManagerInContext(ManagerContext::kMonoManager, manager);
        {
            LogCapture quiet;
            manager->PostLoadStartup();
        }
        if (!GetTagManager())
            SetManagerInContext(ManagerContext::kTagManager, CreateObjectFromCode<TagManager>());
    }

    void SetUp() override
    {
        ASSERT_TRUE(Create(kSize));
        // Makes the screen, and the rectangle within it, match the render target; with another
        // size the off-screen cases would fall on different coordinates.
        App::ScreenMetrics_SetForTests({kSize, kSize, ZolvaEngine::Rect{0, 0, float(kSize), float(kSize)}});
        g_Handler = HandlerLog{};
        ASSERT_TRUE(BuildScene());
        // The frame opens only once the scene exists and stays open for the whole test body;
        // TearDown ends it.
        device->BeginFrame();
    }

    void TearDown() override
    {
        // googletest runs TearDown even after a fatal failure in SetUp, so the device may not
        // exist here.
        if (device != nullptr)
            device->EndFrame();
        App::ScreenMetrics_ResetForTests();
        App::PickingCamera_ResetForTests();
        g_Handler = HandlerLog{};
        Destroy();
    }

    // The scene and the pick colours as the model registry sets them up: per part the next colour,
    // AssignColor with the shared material's pick colour, the shared material painted on true, and
    // the part's own pick material (pick shader, its own colour) kept for the shared-colour split.
    bool BuildScene()
    {
        const char* surface = ContentBuilder::FindBuiltinShaderSource("Standard");
        const char* pick = ContentBuilder::FindBuiltinShaderSource(App::kPickShaderName);
        // The ASSERT macros need a function returning void, so this one records the failure with
        // EXPECT and then returns false, which SetUp asserts on.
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
        // Indexed by BoxPlacement::material, so the indices in kBoxes must stay within 0 to 2
        // unless this array grows.
        Material* shared[3] = {};
        for (const BoxPlacement& box : kBoxes)
        {
            GameObject& go = NewObject(box.name, Vector3f(float(box.x), float(box.y), float(box.z)), Quaternionf::identity());
            go.QueryComponent<Transform>()->SetLocalScale(Vector3f(float(box.size), float(box.size), float(box.size)));
            // The first box with an index creates the material and later ones reuse it: LungRight
            // finds the one LungLeft made.
            if (shared[box.material] == nullptr)
            {
                shared[box.material] = made.MakeMaterial(surface);
                if (shared[box.material] == nullptr)
                    return false;
                shared[box.material]->SetColor(PropertyNameToID("_Color"), ColorRGBAf(0.8f, 0.3f, 0.3f, 1.0f));
                // Black marks a material that has no part's colour yet; AssignColor is given this
                // colour back below.
                shared[box.material]->SetColor(pickColor, ColorRGBAf(0, 0, 0, 1));
            }
            static_cast<MeshFilter*>(AddComponent(go, TypeOf<MeshFilter>()))->SetSharedMesh(mesh);
            MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(go, TypeOf<MeshRenderer>()));
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(PPtr<Material>(shared[box.material]), 0);
            renderers[box.name] = renderer;
            sharedOf[box.name] = shared[box.material];

            // Taken before AssignColor; the part's own pick material gets this colour, and the
            // tests expect it to match the key.
            const ZolvaEngine::Color next = App::ColorPicker_NextColor(picker);
            const ColorRGBAf carried = shared[box.material]->GetColor(pickColor);
            Vector3 key;
            auto* part = reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(&go));
            // True means the shared material takes this part's colour. LungLeft arrives with black
            // carried and paints it 30; LungRight arrives with 30 carried and leaves it, so a
            // plain render shows 30 on both lungs.
            if (App::ColorPicker_AssignColor(picker, part, key, carried.r, carried.g, carried.b))
                shared[box.material]->SetColor(pickColor, ColorRGBAf(next.r, next.g, next.b, 1));
            // Every box gets its own pick material, even one that shares its surface material.
            // This is what lets LungRight show 45 while the shared material still says 30.
            Material* own = Material::CreateMaterial(g_Handler.pickShader, 0);
            made.materials.push_back(own);
            own->SetColor(pickColor, ColorRGBAf(next.r, next.g, next.b, 1));
            pickMaterials[box.name] = own;
            keys[box.name] = key;
        }

        // Position and rotation match what Project assumes: the origin, looking along +z.
        Camera& camera = *static_cast<Camera*>(AddComponent(NewObject("ModelCamera", Vector3f(0, 0, 0), Quaternionf::identity()), TypeOf<Camera>()));
        camera.SetTargetTexture(nullptr);
        camera.SetClearFlags(Camera::kSolidColor);
        // The black background quantises to (0, 0, 0), a key that no part holds, so empty pixels
        // count as misses.
        camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
        // Uses the same constant as Project; the computed centres would miss the boxes if the two
        // differed.
        camera.SetFieldOfView(float(kFovDegrees));
        camera.SetNear(0.3f);
        camera.SetFar(100.0f);
        modelCamera = &camera;
        // Pushes the new renderers' state into the renderer scene by hand, so the boxes are in
        // place for the first pick render.
        GetRendererUpdateManager().UpdateAll(GetRendererScene());

        // A bare script object, not attached to any game object, is enough for the tests that call
        // PickFor directly; the controller test attaches a real component instead.
        pickingCamera = reinterpret_cast<App::PickingCamera*>(kavrin_object_new(App_PickingCamera));
        handler = kavrin_object_new(PickPixelsTests_KeyHandler);
        return true;
    }

    // The request is for a tap that is not ignored; tests that want another case change the
    // returned copy. Its material lookup captures this, so a request must not outlive the fixture.
    App::PickRequest Request(float x, float y)
    {
        App::PickRequest request;
        request.camera = reinterpret_cast<ZolvaEngine::Camera*>(ScriptingWrapperFor(modelCamera));
        request.tapX = x;
        request.tapY = y;
        request.handler = handler;
        request.colors = picker;
        request.pickMaterialOf = [this](kavrin::String* key) -> ZolvaEngine::Material* {
            // A part name without a pick material gives null instead of inserting an empty entry,
            // as operator[] would.
            auto it = pickMaterials.find(scripttest::Utf8(key));
            return it == pickMaterials.end() ? nullptr : reinterpret_cast<ZolvaEngine::Material*>(ScriptingWrapperFor(it->second));
        };
        return request;
    }

    // An unknown name leaves px and py as they were, so callers give them a value first.
    void CentreOf(const char* name, int& px, int& py)
    {
        for (const BoxPlacement& box : kBoxes)
            if (std::string(box.name) == name)
                Project(box.x, box.y, box.z, px, py);
    }

    App::ColorPicker* picker = nullptr;
    App::PickingCamera* pickingCamera = nullptr;
    kavrin::Object* handler = nullptr;
    Camera* modelCamera = nullptr;
    // These four maps are keyed by box name. sharedOf holds the surface material a renderer
    // normally wears, pickMaterials the part's own flat one.
    std::map<std::string, MeshRenderer*> renderers;
    std::map<std::string, Material*> sharedOf;
    std::map<std::string, Material*> pickMaterials;
    std::map<std::string, Vector3> keys;
};

TEST_F(AppPickPixelsGLES, TheRegistrysSetUpGivesTheSharedPairOneGroupAndOwnKeys)
{
    EXPECT_TRUE(SameKey(Vector3{15, 0, 0}, keys["Heart"]));
    EXPECT_TRUE(SameKey(Vector3{30, 0, 0}, keys["LungLeft"]));
    EXPECT_TRUE(SameKey(Vector3{45, 0, 0}, keys["LungRight"]));
    EXPECT_TRUE(SameKey(Vector3{60, 0, 0}, keys["Rib"]));
    // The group sits under 30, the colour the shared material carries, because LungLeft was the
    // first to paint it.
    EXPECT_TRUE(App::ColorSet_CallIsGroup(App::ColorPicker_Find(picker, Vector3{30, 0, 0})));
}

TEST_F(AppPickPixelsGLES, APickAtEachPartsCentreGivesItsKey)
{
    for (const BoxPlacement& box : kBoxes)
    {
        int px = 0, py = 0;
        Project(box.x, box.y, box.z, px, py);
        // An off-screen centre would be read at the origin and report Rib, so the projection is
        // checked before the pick.
        ASSERT_TRUE(px >= 0 && px < kSize && py >= 0 && py < kSize) << box.name;
        // Only the colours are cleared for each box; shaderAsks keeps adding up for the total
        // after the loop.
        g_Handler.colours.clear();
        const bool hit = App::PickingCamera_PickFor(pickingCamera, Request(float(px), float(py)));
        EXPECT_TRUE(hit) << box.name;
        ASSERT_EQ(1u, g_Handler.colours.size()) << "the handler judges one colour per pick";
        EXPECT_TRUE(SameKey(keys[box.name], KeyOf(g_Handler.colours[0]))) << box.name << " read " << KeyText(KeyOf(g_Handler.colours[0]));
        EXPECT_TRUE(SameKey(keys[box.name], App::PickingCamera_get_PickKey(pickingCamera))) << box.name;
        // Heart should read 15 / 255, about 0.0588, in red. Any lighting would shift the value
        // beyond this tolerance.
        EXPECT_NEAR(keys[box.name].x / 255.0f, g_Handler.colours[0].r, 1e-6f) << "flat: the colour itself, unlit";
    }
    // Four boxes with two renders each make 8, so a part with a material to itself also costs two
    // renders.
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
        // kavrin_object_new only allocates, so the four-argument constructor is looked up and
        // called separately. The texture is 1x1, enough for the single pixel read.
        static kavrin::Method* ctor = kavrin_class_get_method_from_name(ZolvaEngine_Texture2D, ".ctor", 4);
        probe->ReadTexture = reinterpret_cast<ZolvaEngine::Texture2D*>(kavrin_object_new(ZolvaEngine_Texture2D));
        kavrin::CallVirtual<void>(ctor, probe->ReadTexture, int32_t{1}, int32_t{1}, int32_t{3}, false);
        // The tap is on LungRight, whose own key is 45, yet this single render reads 30. It shows
        // that one render cannot tell the pair apart.
        const ZolvaEngine::Color once = App::PickingCamera_RenderPickFrameFor(probe, Request(0, 0).camera, handler, float(px), float(py), {});
        EXPECT_TRUE(SameKey(Vector3{30, 0, 0}, KeyOf(once))) << "read " << KeyText(KeyOf(once));
        // The probe's texture is destroyed and the field cleared, so the full pick below does not
        // start from a destroyed texture.
        ZolvaEngine::Object_Destroy(reinterpret_cast<ZolvaEngine::Object*>(probe->ReadTexture));
        probe->ReadTexture = nullptr;
    }
    EXPECT_TRUE(App::PickingCamera_PickFor(pickingCamera, Request(float(px), float(py))));
    // Two renders happen but the handler sees one colour, the resolved one; the group's 30 is not
    // passed to it as a separate pick.
    ASSERT_EQ(1u, g_Handler.colours.size());
    EXPECT_TRUE(SameKey(Vector3{45, 0, 0}, KeyOf(g_Handler.colours[0]))) << "read " << KeyText(KeyOf(g_Handler.colours[0]));
    // The pick swaps materials on the renderers for the second render. Slot 0 must point at the
    // very same shared material afterwards, or the model would stay in flat pick colours.
    for (const char* name : {"LungLeft", "LungRight"})
        EXPECT_EQ(sharedOf[name], static_cast<Material*>(renderers[name]->GetMaterialPPtr(0))) << name << " wears its shared material again";

    // The same check for the group's first member, whose own key equals the group's key; it also
    // shows that a second pick works after the first one's swap.
    CentreOf("LungLeft", px, py);
    g_Handler.colours.clear();
    EXPECT_TRUE(App::PickingCamera_PickFor(pickingCamera, Request(float(px), float(py))));
    ASSERT_EQ(1u, g_Handler.colours.size());
    EXPECT_TRUE(SameKey(Vector3{30, 0, 0}, KeyOf(g_Handler.colours[0])));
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
    // Columns and rows 0 to 63 are on the screen. Column 63 is read in place and finds background,
    // while 64, -1 and not-a-number fall back to pixel (0, 0), which Rib covers, so those taps hit
    // with key 60.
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
    // The table must not hold black, or every tap on empty space would count as a hit.
    EXPECT_FALSE(App::ColorPicker_Contains(picker, Vector3{0, 0, 0}));
}

TEST_F(AppPickPixelsGLES, AnIgnoredTapRendersNothingAndAMissingHandlerIsLogged)
{
    App::PickRequest ignored = Request(10, 10);
    ignored.tapIgnored = true;
    EXPECT_FALSE(App::PickingCamera_PickFor(pickingCamera, ignored));
    // Each pick render asks the handler for its shader, so zero asks means nothing was rendered.
    EXPECT_EQ(0, g_Handler.shaderAsks);

    App::PickRequest noHandler = Request(10, 10);
    noHandler.handler = nullptr;
    // Declared just before the call, so the expected warning is counted for this pick alone: no
    // handler gives a miss and exactly one message.
    LogCapture log;
    EXPECT_FALSE(App::PickingCamera_PickFor(pickingCamera, noHandler));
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
        rig.AddComponentInternal(behaviour);
    }
    auto* controller = reinterpret_cast<App::CameraController*>(ScriptingWrapperFor(behaviour));
    ASSERT_NE(nullptr, controller);
    // The instance is set by hand before the picking camera is added, since that component's Awake
    // connects itself to the controller.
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
    // Read only after the picking component has joined the rig, because its Awake is what fills in
    // the pick hook.
    const App::CameraPickHooks controllerHooks = App::CameraController_GetPickHooks();
    ASSERT_NE(nullptr, controllerHooks.pick);

    // The hook lambdas capture nothing, so the fixture's objects reach them through statics. These
    // are assigned anew on each run, as s_Own points into the current fixture.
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
    // A hit, a miss and an ignored tap. The ignored one is aimed at Heart, which would otherwise
    // be a hit.
    const Tap taps[] = {{"LungRight", false, true, {45, 0, 0}}, {nullptr, false, false, {0, 0, 0}}, {"Heart", true, false, {0, 0, 0}}};
    for (const Tap& tap : taps)
    {
        // Pixel (32, 32) lies between the boxes and serves as the background tap when no part is
        // named.
        int px = 32, py = 32;
        if (tap.part != nullptr)
            CentreOf(tap.part, px, py);
        controller->tapX = float(px);
        controller->tapY = float(py);
        controller->tapIgnored = tap.ignored;
        // The flag starts as the opposite of the expected result, so the check passes only if the
        // pick writes it, even when the tap is ignored.
        controller->hit = !tap.hit;
        g_Handler.colours.clear();
        controllerHooks.pick();
        EXPECT_EQ(tap.hit, controller->hit) << (tap.part ? tap.part : "background");
        if (tap.ignored)
        {
            // No key is compared for an ignored tap, since no new colour was read.
            EXPECT_TRUE(g_Handler.colours.empty()) << "an ignored tap renders nothing";
            continue;
        }
        EXPECT_TRUE(SameKey(tap.key, App::PickingCamera_get_InstancePickKey())) << (tap.part ? tap.part : "background");
    }
    // The controller's instance and hooks are global and TearDown resets only the picking camera's
    // side, so they are cleared here.
    App::SingletonBehaviour_ResetForTests<App::CameraController>();
    App::CameraController_SetPickHooks({});
}

TEST(AppPickRules, TheReadRectangleAndTheTwoFingerRule)
{
    struct Case
    {
        float x, y;
        float rx, ry;
    };
    // If either coordinate is outside, both drop to the origin: (64, 10) becomes (0, 0), not (0,
    // 10). A tap inside keeps its fraction, so 12.5 stays 12.5.
    const Case cases[] = {{0, 0, 0, 0}, {63, 63, 63, 63}, {64, 10, 0, 0}, {10, 64, 0, 0}, {-0.5f, 10, 0, 0}, {12.5f, 3, 12.5f, 3}};
    for (const Case& c : cases)
    {
        const ZolvaEngine::Rect r = App::PickingCamera_ReadRect(c.x, c.y, 64, 64);
        EXPECT_EQ(c.rx, r.m_XMin) << c.x << "," << c.y;
        EXPECT_EQ(c.ry, r.m_YMin) << c.x << "," << c.y;
        EXPECT_EQ(1.0f, r.m_Width);
        EXPECT_EQ(1.0f, r.m_Height);
    }
    // A hit survives the frame with one finger down and is dropped with two; a miss stays a miss.
    EXPECT_TRUE(App::PickingCamera_HitAfterFrame(true, 1));
    EXPECT_FALSE(App::PickingCamera_HitAfterFrame(true, 2));
    EXPECT_FALSE(App::PickingCamera_HitAfterFrame(false, 0));
}
}

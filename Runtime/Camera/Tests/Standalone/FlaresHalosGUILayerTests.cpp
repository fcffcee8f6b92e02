// Lens flares, light halos and the GUI layer on the recording device: flare visibility fades
// with a fake raycast (blocked, beyond the far plane, outside the viewport), flare slots and
// cameras, the flare quad builder and its texture cells, the flares' draws grouped by texture;
// halo fades, handles, the strip of fans checked vertex by vertex against the test's own
// projection, layer culling; the stereo forms (world-space quads and fans facing the camera, no
// identity view, halos once per eye in single-pass stereo on fake eyes); the GUI element registry, draw order and hit tests, pixel snapping,
// nine-slice vertex counts, and DrawGUITexture's recorded draws and errors. Runs in its own
// process: it installs the main device, the global render state and the raycast slots.

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Flares.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Halos.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/CameraTestObjects.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/StereoRenderDevice.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestHelpers.h"
#include "Runtime/Serialization/Tests/HandWrittenBytes.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"

#include "Runtime/Graphics/Mesh/Tests/MeshTestEnvironment.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

void EnsureObjectLayerForTests() { EnsureObjectLayerForMeshTests(); }

// A GUI element with a rectangle of its own that records its draws.
class TestGUIBox : public GUIElement
{
    ZOLVA_DECLARE_CLASS(TestGUIBox, GUIElement)
public:
    TestGUIBox(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
    static std::vector<std::string>* s_Drawn;
    Rectf m_Rect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    void RenderGUIElement(const Rectf&, ShaderRenderState&) override
    {
        if (s_Drawn != nullptr)
            s_Drawn->push_back(GetName());
    }
    Rectf GetScreenRect(const Rectf&) override { return m_Rect; }
};
std::vector<std::string>* TestGUIBox::s_Drawn = nullptr;
ZOLVA_IMPLEMENT_CLASS(TestGUIBox, 911961, kClassNoFlags)
ZOLVA_REGISTER_TEST_CLASS(TestGUIBox, "Test");

namespace
{
constexpr int kScreen = 64;

// One pass that draws nothing; enough for pass set-up on the recording device.
std::string OverlayPassesSource(const char* name, int passes)
{
    std::string text = std::string("Shader \"") + name + "\"\nSubShader\n";
    for (int i = 0; i < passes; ++i)
        text += "Pass\nVariant\nGLSL\n#version 300 es\n#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\nENDGLSL\nEndPass\n";
    return text + "EndSubShader\n";
}

// Reports the GLES 3 renderer so that passes of GLSL shaders set up; every call is still recorded.
struct OverlayRecordingDevice : RecordingGfxDevice
{
    OverlayRecordingDevice() { m_Renderer = kGfxRendererOpenGLES3x; }
    // Each pass set-up also notes the stereo eye mask it draws for.
    void SetShadersThreadable(const GfxShaderStages& shaders, const GfxShaderValueBuffers& values) override
    {
        log.push_back("ActiveEye(" + std::to_string(GetStereoActiveEye()) + ")");
        RecordingGfxDevice::SetShadersThreadable(shaders, values);
    }
};

class OverlayScreen : public ScreenManager
{
public:
    int GetWidth() override { return kScreen; }
    int GetHeight() override { return kScreen; }
    bool IsStereoDisplay() override { return stereo; }
    bool stereo = false;
};

// The fake physics: every ray asked, and whether the 3D or 2D scene blocks.
struct OverlayRay
{
    Ray ray;
    float distance;
    uint32_t mask;
    bool twoD;
};
std::vector<OverlayRay> gRays;
bool gBlock3D = false, gBlock2D = false;
GameObject* gBlocker = nullptr;
GameObject* OverlayRaycast3D(const Ray& ray, float distance, uint32_t mask)
{
    gRays.push_back({ray, distance, mask, false});
    return gBlock3D ? gBlocker : nullptr;
}
GameObject* OverlayRaycast2D(const Ray& ray, float distance, uint32_t mask)
{
    gRays.push_back({ray, distance, mask, true});
    return gBlock2D ? gBlocker : nullptr;
}

// Flare assets are text assets here; their data is kept by the test.
std::map<InstanceID, FlareData> gFlareData;
const FlareData* OverlayReadFlare(Object& asset)
{
    auto it = gFlareData.find(asset.GetInstanceID());
    return it != gFlareData.end() ? &it->second : nullptr;
}

class OverlayTest : public CameraObjectsTest
{
protected:
    void SetUp() override
    {
        CameraObjectsTest::SetUp();
        if (!IsJobSystemCreated())
            CreateJobSystem();
        if (GetShaderKeywordCount() == 0)
            InitializeShaderRuntime();
        if (GetGlobalShaderRenderStatePtr() == nullptr)
            InitializeGlobalShaderRenderState();
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        SetSupportedGLESProgramTypes(1u << 4);
        for (uint32_t& word : GetGraphicsCaps().formatUsage)
            word |= 0xFFFFu;
        GetGraphicsCaps().npotRenderTextureSupport = 2;
        InitRenderBufferManager();
        RenderManager::InitializeClass();
        if (GetGUIElementRegistryPtr() == nullptr)
            GUILayer::InitializeClass();
        graphics = CreateObjectFromCode<GraphicsSettings>();
        graphics->Reset();
        SetManagerInContext(ManagerContext::kGraphicsSettings, graphics);
        quality = CreateObjectFromCode<QualitySettings>();
        quality->Reset();
        SetManagerInContext(ManagerContext::kQualitySettings, quality);
        savedScreen = GetScreenManagerPtr();
        SetScreenManager(&screen);
        CameraScripting::SetPhysicsRaycast(false, &OverlayRaycast3D);
        CameraScripting::SetPhysicsRaycast(true, &OverlayRaycast2D);
        SetFlareDataReader(&OverlayReadFlare);
        gRays.clear();
        gBlock3D = gBlock2D = false;
        gFlareData.clear();
    }
    void TearDown() override
    {
        GetRenderManager().SetCurrentCamera(nullptr);
        // The managers hold transforms of objects destroyed below: start them over.
        DestroyFlareManager();
        DestroyHaloManager();
        CreateHaloManager();
        CreateFlareManager();
        CameraObjectsTest::TearDown();
        if (GUIElementRegistry* registry = GetGUIElementRegistryPtr())
        {
            registry->m_Pending.clear();
            registry->m_Elements.clear();
        }
        for (Object* o : owned)
            DestroySingleObject(o);
        owned.clear();
        SetManagerInContext(ManagerContext::kGraphicsSettings, nullptr);
        DestroySingleObject(graphics);
        SetManagerInContext(ManagerContext::kQualitySettings, nullptr);
        DestroySingleObject(quality);
        SetScreenManager(savedScreen);
        CameraScripting::SetPhysicsRaycast(false, nullptr);
        CameraScripting::SetPhysicsRaycast(true, nullptr);
        SetFlareDataReader(nullptr);
        CleanupRenderBufferManager();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }

    Shader* MakeShader(const char* name, int passes)
    {
        std::string error;
        Shader* shader = CreateShaderFromSource(OverlayPassesSource(name, passes).c_str(), &error);
        EXPECT_NE(nullptr, shader) << error;
        if (shader != nullptr)
            owned.push_back(shader);
        return shader;
    }
    // A camera at the origin looking along +z into a 64x64 texture, current in the manager.
    Camera& OverlayCamera(const char* name = "Cam")
    {
        RenderTexture& target = NewTexture(kScreen, kScreen);
        target.Create();
        Camera& camera = CameraOnObject(name, Vector3f(0, 0, 0));
        camera.SetTargetTexture(&target);
        camera.CalculateImplicitAspect();
        return camera;
    }
    Transform& LightAt(const char* name, const Vector3f& position)
    {
        GameObject& go = Keep(CreateGameObject(name, "Transform", nullptr));
        Transform& t = *go.QueryComponent<Transform>();
        t.SetPosition(position);
        return t;
    }
    std::vector<std::string> Lines(const char* prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& line : device.log)
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }

    OverlayRecordingDevice device;
    GraphicsSettings* graphics = nullptr;
    QualitySettings* quality = nullptr;
    OverlayScreen screen;
    ScreenManager* savedScreen = nullptr;
    std::vector<Object*> owned;
};

// ---------------------------------------------------------------- flares

TEST(FlareFade, InAtTheFadeSpeedOutAtHalfOfIt)
{
    struct Case
    {
        float value, target, step, expected;
    } cases[] = {
        {0.0f, 1.0f, 0.3f, 0.3f},  {0.3f, 0.0f, 0.3f, 0.15f}, {0.9f, 1.0f, 0.3f, 1.0f}, // clamped at 1
        {0.1f, 0.0f, 0.3f, 0.0f},  // clamped at 0
        {0.5f, 0.5f, 0.3f, 0.5f},  // at the target: unchanged
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.expected, FadeFlareVisibility(c.value, c.target, c.step)) << c.value << " -> " << c.target;
}

TEST_F(OverlayTest, FlareVisibilityFadesWithTheRaycastsAndTheView)
{
    Camera& camera = OverlayCamera();
    gBlocker = camera.GetGameObject();
    FlareManager& flares = GetFlareManager();
    flares.AddCamera(camera);
    Transform& light = LightAt("Lamp", Vector3f(1, 2, 10));
    const int handle = flares.AddFlare(1);
    flares.UpdateFlare(handle, nullptr, &light, false, ColorRGBAf(1, 1, 1, 1), 1, 6, 1.0f, 0.3f);
    auto value = [&] { return (*flares.GetVisibilities(camera))[size_t(handle)]; };

    // World playing without a time manager: a step of the fade speed per frame.
    flares.UpdateVisibility(camera);
    EXPECT_FLOAT_EQ(0.3f, value());
    ASSERT_EQ(2u, gRays.size()) << "both physics scenes are asked when nothing blocks";
    const float distance = std::sqrt(1.0f + 4.0f + 100.0f);
    EXPECT_FLOAT_EQ(distance, gRays[0].distance);
    EXPECT_NEAR(1.0f / distance, gRays[0].ray.m_Direction.x, 1e-6f);
    EXPECT_NEAR(10.0f / distance, gRays[0].ray.m_Direction.z, 1e-6f);
    EXPECT_EQ(~6u, gRays[0].mask) << "every layer but the ignored ones";
    EXPECT_FALSE(gRays[0].twoD);
    EXPECT_TRUE(gRays[1].twoD);

    flares.UpdateVisibility(camera);
    flares.UpdateVisibility(camera);
    EXPECT_FLOAT_EQ(0.9f, value());
    gRays.clear();
    gBlock3D = true;
    flares.UpdateVisibility(camera);
    EXPECT_FLOAT_EQ(0.75f, value()) << "blocked: out at half the speed";
    EXPECT_EQ(1u, gRays.size()) << "a 3D hit leaves the 2D scene unasked";
    gBlock3D = false;
    gBlock2D = true;
    flares.UpdateVisibility(camera);
    EXPECT_FLOAT_EQ(0.6f, value()) << "a 2D hit blocks as well";
    gBlock2D = false;

    // Beyond the far plane, or outside the viewport: out without asking physics.
    gRays.clear();
    light.SetPosition(Vector3f(0, 0, camera.GetFar() + 10.0f));
    flares.UpdateVisibility(camera);
    EXPECT_FLOAT_EQ(0.45f, value());
    light.SetPosition(Vector3f(100, 0, 10));
    flares.UpdateVisibility(camera);
    EXPECT_FLOAT_EQ(0.3f, value());
    EXPECT_TRUE(gRays.empty());
}

TEST_F(OverlayTest, DirectionalFlareCastsAgainstItsDirectionWithoutAFarLimit)
{
    Camera& camera = OverlayCamera();
    FlareManager& flares = GetFlareManager();
    flares.AddCamera(camera);
    Transform& sun = LightAt("Sun", Vector3f(0, 0, 0));
    // Facing the camera: its forward is -z, the flare sits at +z in view.
    sun.SetRotation(Quaternionf(0.0f, 1.0f, 0.0f, 0.0f));
    const int handle = flares.AddFlare(1);
    flares.UpdateFlare(handle, nullptr, &sun, true, ColorRGBAf(1, 1, 1, 1), 1, 0, 1.0f, 0.5f);
    flares.UpdateVisibility(camera);
    EXPECT_FLOAT_EQ(0.5f, (*flares.GetVisibilities(camera))[size_t(handle)]);
    ASSERT_FALSE(gRays.empty());
    EXPECT_FLOAT_EQ(10000.0f, gRays[0].distance);
    EXPECT_NEAR(1.0f, gRays[0].ray.m_Direction.z, 1e-5f) << "towards the light: against its forward direction";
    EXPECT_NEAR(-1.0f, flares.GetFlares()[size_t(handle)].m_Position.z, 1e-5f) << "the stored world forward direction";
}

TEST_F(OverlayTest, FlareSlotsAreReusedAndCamerasStartAtZero)
{
    Camera& first = OverlayCamera("First");
    FlareManager& flares = GetFlareManager();
    flares.AddCamera(first);
    Transform& light = LightAt("Lamp", Vector3f(0, 0, 5));
    const int a = flares.AddFlare(1);
    const int b = flares.AddFlare(1);
    EXPECT_EQ(0, a);
    EXPECT_EQ(1, b);
    flares.UpdateFlare(a, nullptr, &light, false, ColorRGBAf(1, 1, 1, 1), 1, 0, 1.0f, 0.25f);
    flares.UpdateFlare(b, nullptr, &light, false, ColorRGBAf(1, 1, 1, 1), 1, 0, 1.0f, 0.25f);
    flares.UpdateVisibility(first);
    EXPECT_FLOAT_EQ(0.25f, (*flares.GetVisibilities(first))[0]);

    // A second camera's layer starts at 0 without touching the first camera.
    Camera& second = OverlayCamera("Second");
    FlareLayer* layer = static_cast<FlareLayer*>(AddComponent(*second.GetGameObject(), TypeOf<FlareLayer>()));
    ASSERT_NE(nullptr, layer);
    ASSERT_NE(nullptr, flares.GetVisibilities(second)) << "an enabled flare layer registers its camera";
    EXPECT_EQ((std::vector<float>{0.0f, 0.0f}), *flares.GetVisibilities(second));
    EXPECT_FLOAT_EQ(0.25f, (*flares.GetVisibilities(first))[0]);

    // A deleted slot is taken by the next flare, at 0 for every camera.
    flares.DeleteFlare(a);
    EXPECT_FALSE(flares.GetFlares()[0].m_Used);
    EXPECT_EQ(nullptr, flares.GetFlares()[0].m_Transform);
    EXPECT_EQ(0, flares.AddFlare(1));
    EXPECT_FLOAT_EQ(0.0f, (*flares.GetVisibilities(first))[0]);
    EXPECT_FLOAT_EQ(0.0f, (*flares.GetVisibilities(second))[0]);

    layer->SetEnabled(false);
    EXPECT_EQ(nullptr, flares.GetVisibilities(second)) << "a disabled layer unregisters";
}

TEST(FlareQuads, ElementsSitOnTheLineThroughTheScreenCentre)
{
    FlareElement elements[2] = {
        {0, 0.0f, 10.0f, ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f), false, false, false, false},
        {5, 1.5f, 20.0f, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), true, true, true, true},
    };
    FlareJobRecord r = {};
    r.m_ViewMatrix.SetIdentity();
    r.m_ViewMatrix.Get(2, 2) = -1.0f; // world +z is in front of the camera
    r.m_InverseViewMatrix = r.m_ViewMatrix;
    r.m_Brightness = 0.5f;
    r.m_Color = ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f);
    r.m_TextureLayout = 3; // 2 x 2 cells
    r.m_DoubleNear = 0.6f;
    r.m_Position = Vector3f(3.0f, 4.0f, 10.0f);
    r.m_HalfTexel = Vector2f(0.01f, 0.02f);
    r.m_ElementCount = 2;
    r.m_Elements = elements;
    FlareVertex v[8];
    BuildFlareQuads(r, v);

    // Element 0 on the light, half-size p.z x size x 0.01 (p.z = -10).
    const float s0 = -10.0f * 10.0f * 0.01f;
    const float expected0[4][2] = {{3 - s0, 4 - s0}, {3 + s0, 4 - s0}, {3 + s0, 4 + s0}, {3 - s0, 4 + s0}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(expected0[i][0], v[i].x) << i;
        EXPECT_FLOAT_EQ(expected0[i][1], v[i].y) << i;
        EXPECT_FLOAT_EQ(-10.0f, v[i].z);
    }
    // Cell 0 of the 2x2 grid, inset by half a texel; v flipped.
    EXPECT_FLOAT_EQ(0.5f - 0.01f, v[0].u);
    EXPECT_FLOAT_EQ(1.0f - 0.02f, v[0].v);
    EXPECT_FLOAT_EQ(0.01f, v[1].u);
    EXPECT_FLOAT_EQ(1.0f - (0.5f - 0.02f), v[2].v);
    // Colour: element x brightness in gamma space.
    const float bGamma = 1.055f * std::pow(0.5f, 1.0f / 2.4f) - 0.055f;
    const ColorRGBA c0(v[0].color);
    EXPECT_EQ(int(bGamma * 255.0f + 0.5f), c0.r);
    EXPECT_EQ(int(0.5f * bGamma * 255.0f + 0.5f), c0.g);
    EXPECT_EQ(int(0.25f * bGamma * 255.0f + 0.5f), c0.b);

    // Element 1: mirrored beyond the centre (1 - 1.5 = -0.5), zoomed, rotated along (0.6, 0.8),
    // tinted by the light colour and faded.
    const float s1 = -10.0f * 20.0f * 0.5f * 0.01f;
    const float a = s1 * 1.4f * 0.6f, b = s1 * 1.4f * 0.8f;
    const float cx = 3.0f * -0.5f, cy = 4.0f * -0.5f;
    EXPECT_FLOAT_EQ(cx - a, v[4].x);
    EXPECT_FLOAT_EQ(cy - b, v[4].y);
    EXPECT_FLOAT_EQ(cx + b, v[5].x);
    EXPECT_FLOAT_EQ(cy - a, v[5].y);
    const ColorRGBA c1(v[4].color);
    EXPECT_EQ(0, c1.r);
    EXPECT_EQ(int(bGamma * 255.0f + 0.5f), c1.g);
    // Image 5 is past the 4 cells of a 2x2 grid: column 1, row 2.
    EXPECT_FLOAT_EQ(0.5f + 0.01f, v[5].u);
}

TEST(FlareQuads, TextureCellsOfEveryLayout)
{
    const Vector2f h(0.0f, 0.0f);
    struct Case
    {
        int layout, image;
        float rect[4];
    } cases[] = {
        {0, 0, {0, 0, 1, 0.5f}},        {0, 1, {0, 0.5f, 0.5f, 0.75f}},   {0, 4, {0.5f, 0.75f, 1, 1}},
        {1, 0, {0, 0, 1, 0.5f}},        {1, 2, {0, 0.75f, 0.5f, 1}},      {1, 3, {0.5f, 0.5f, 0.75f, 0.625f}},
        {1, 10, {0.75f, 0.875f, 1, 1}}, {2, 0, {0, 0, 1, 1}},             {4, 4, {1 / 3.0f, 1 / 3.0f, 2 / 3.0f, 2 / 3.0f}},
        {5, 7, {0.75f, 0.25f, 1, 0.5f}},
    };
    for (const Case& c : cases)
    {
        float out[4];
        GetFlareTextureRect(c.layout, c.image, h, out);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(c.rect[i], out[i], 1e-6f) << "layout " << c.layout << " image " << c.image << " corner " << i;
    }
}

TEST_F(OverlayTest, VisibleFlaresAreDrawnInRunsSharingATexture)
{
    Camera& camera = OverlayCamera();
    GetRenderManager().SetCurrentCamera(&camera);
    BuiltinShaderSettings& setting = graphics->GetBuiltinShaderSettings(GraphicsSettings::kLensFlare);
    setting.m_Shader = MakeShader("Hidden/Internal-Flare", 1);
    FlareManager& flares = GetFlareManager();
    flares.AddCamera(camera);
    Texture2D& red = Keep(CreateObjectFromCode<Texture2D>());
    Texture2D& blue = Keep(CreateObjectFromCode<Texture2D>());
    TextAsset& assetA = Keep(CreateObjectFromCode<TextAsset>());
    TextAsset& assetB = Keep(CreateObjectFromCode<TextAsset>());
    FlareElement e = {0, 0.0f, 1.0f, ColorRGBAf(1, 1, 1, 1), false, false, false, false};
    gFlareData[assetA.GetInstanceID()].m_FlareTexture = &red;
    gFlareData[assetA.GetInstanceID()].m_Elements = {e, e};
    gFlareData[assetB.GetInstanceID()].m_FlareTexture = &blue;
    gFlareData[assetB.GetInstanceID()].m_Elements = {e};
    Transform& light = LightAt("Lamp", Vector3f(0, 0, 10));
    const Object* assets[4] = {&assetA, &assetA, &assetB, nullptr};
    for (const Object* asset : assets)
        flares.UpdateFlare(flares.AddFlare(1), const_cast<Object*>(asset), &light, false, ColorRGBAf(1, 1, 1, 1), 1, 0, 1.0f, 1.0f);

    // Nothing visible yet at the start of the frame: the update runs first and makes them visible.
    device.log.clear();
    flares.RenderFlares(camera.GetWorldToCameraMatrix());
    // Two flares of the red texture (2 elements each: 16 vertices), then one of the blue (4); the
    // flare without an asset is skipped.
    EXPECT_EQ((std::vector<std::string>{"DrawChunkRange(2, 0, 16)", "DrawChunkRange(2, 16, 4)"}), Lines("DrawChunkRange"));
    const std::vector<std::string> views = Lines("SetViewMatrix");
    ASSERT_EQ(2u, views.size()) << "identity while drawing, then the camera's view put back";
    EXPECT_NE(views[0], views[1]);
}

TEST_F(OverlayTest, FlareAndGUILayersLoadAsBareBehaviours)
{
    // The behaviour's layout: the game object reference (file id, path id) and the enabled byte.
    SerializationTests::LayoutBytes b;
    b.Zeros(12);
    b.U8(0);
    b.Align();
    Object* layers[2] = {CreateObjectFromCode<FlareLayer>(), CreateObjectFromCode<GUILayer>()};
    for (Object* o : layers)
    {
        Behaviour& layer = static_cast<Behaviour&>(*o);
        EXPECT_TRUE(layer.GetEnabled()) << "new layers start enabled";
        EXPECT_EQ(b.b.size(), SerializationTests::ReadBinary(layer, b.b)) << o->GetClassName();
        EXPECT_FALSE(layer.GetEnabled());
        TypeTree tree(kMemTypeTree);
        BuildObjectTree(layer, tree);
        std::vector<std::string> names;
        for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
            names.push_back(child.Name());
        EXPECT_EQ((std::vector<std::string>{"m_GameObject", "m_Enabled"}), names) << o->GetClassName();
        DestroySingleObject(o);
    }
}

// ---------------------------------------------------------------- halos

TEST(HaloFade, NearerThanTwiceItsSizeTheHaloFades)
{
    const ColorRGBA c(200, 100, 50, 255);
    struct Case
    {
        float zOverSize;
        int factor; // of 256
    } cases[] = {{-3.0f, 256}, {-2.0f, 256}, {-1.5f, 129}, {-1.25f, 65}, {-1.0f, 1}};
    for (const Case& k : cases)
    {
        const ColorRGBA f = HaloFadedColor(c, k.zOverSize * 4.0f, 4.0f);
        EXPECT_EQ(k.factor == 256 ? 200 : 200 * k.factor / 256, f.r) << k.zOverSize;
        EXPECT_EQ(k.factor == 256 ? 255 : 255 * k.factor / 256, f.a) << k.zOverSize;
    }
    EXPECT_NEAR(100, HaloFadedColor(c, -6.0f, 4.0f).r, 1) << "at -1.5 x size: about half";
}

TEST_F(OverlayTest, HaloHandlesFollowTheLastRecord)
{
    HaloManager& halos = GetHaloManager();
    const int a = halos.AddHalo(1), b = halos.AddHalo(1), c = halos.AddHalo(0);
    EXPECT_EQ(1, a);
    EXPECT_EQ(2, b);
    EXPECT_EQ(3, c);
    halos.DeleteHalo(a);
    ASSERT_EQ(2u, halos.GetHalos().size());
    EXPECT_EQ(2, halos.GetHalos()[0].m_Handle);
    EXPECT_EQ(3, halos.GetHalos()[1].m_Handle);
    EXPECT_EQ(0, halos.GetHalos()[1].m_HierarchySystem);
    EXPECT_EQ(4, halos.AddHalo(1));
    halos.UpdateHalo(99, nullptr, ColorRGBA(1, 2, 3, 4), 8, 2.0f); // no such handle: nothing
    for (const HaloManager::Halo& h : halos.GetHalos())
        EXPECT_EQ(1.0f, h.m_Size);
}

TEST_F(OverlayTest, ALightWithItsHaloSwitchOnKeepsOneHalo)
{
    ASSERT_EQ(static_cast<LightHaloManager*>(GetHaloManagerPtr()), GetLightHaloManager()) << "the render manager installs the halos";
    GameObject& go = Keep(CreateGameObject("Lamp", "Transform", nullptr));
    go.SetLayer(3);
    Light& light = *static_cast<Light*>(AddComponent(go, TypeOf<Light>()));
    EXPECT_TRUE(GetHaloManager().GetHalos().empty());
    light.SetDrawHalo(true);
    ASSERT_EQ(1u, GetHaloManager().GetHalos().size());
    const HaloManager::Halo& halo = GetHaloManager().GetHalos()[0];
    EXPECT_EQ(light.GetHaloHandle(), halo.m_Handle);
    EXPECT_EQ(go.QueryComponent<Transform>(), halo.m_Transform);
    EXPECT_EQ(1 << 3, halo.m_LayerMask);
    EXPECT_EQ(1, halo.m_HierarchySystem);
    light.SetDrawHalo(false);
    EXPECT_TRUE(GetHaloManager().GetHalos().empty());
    EXPECT_EQ(0, light.GetHaloHandle());
}

TEST_F(OverlayTest, HalosAreOneStripOfFansInViewSpace)
{
    Camera& camera = OverlayCamera();
    camera.SetCullingMask(1u | 4u);
    GetRenderManager().SetCurrentCamera(&camera);
    graphics->GetBuiltinShaderSettings(GraphicsSettings::kLightHalo).m_Shader = MakeShader("Hidden/Internal-Halo", 1);
    HaloManager& halos = GetHaloManager();
    struct Placed
    {
        Vector3f world;
        float size;
        int layerMask;
        bool drawn;
    } placed[] = {
        {Vector3f(1, 2, 10), 2.0f, 1, true},    // far enough: full colour
        {Vector3f(-1, 0, 3), 2.0f, 4, true},    // at -1.5 x size: faded
        {Vector3f(0, 0, 1.5f), 2.0f, 1, false}, // nearer than its size
        {Vector3f(0, 1, 10), 1.0f, 2, false},   // layer not drawn by the camera
    };
    const ColorRGBA color(200, 100, 40, 255);
    for (const Placed& p : placed)
    {
        Transform& t = LightAt("Halo", p.world);
        halos.UpdateHalo(halos.AddHalo(1), &t, color, p.layerMask, p.size);
    }
    CullResults results;
    RecordingDynamicVBO& vbo = device.GetRecordingVBO();
    vbo.drawn.clear();
    device.log.clear();
    halos.RenderHalos(results, *GetGlobalShaderRenderStatePtr(), camera.GetWorldToCameraMatrix());
    ASSERT_EQ((std::vector<std::string>{"DrawChunk(1, 42)"}), Lines("DrawChunk")) << "two halos, one strip, one draw";
    ASSERT_EQ(1u, vbo.drawn.size());
    ASSERT_EQ(42u * sizeof(HaloVertex), vbo.drawn[0].size());
    const HaloVertex* v = reinterpret_cast<const HaloVertex*>(vbo.drawn[0].data());
    int h = 0;
    for (const Placed& p : placed)
    {
        if (!p.drawn)
            continue;
        // The camera at the origin looks along +z: view space is (x, y, -z).
        const float x = p.world.x, y = p.world.y, z = -p.world.z, a = p.size;
        const HaloVertex* f = v + h * 21;
        const int factor = z <= -2.0f * a ? 256 : int(std::floor(255.0f * (-z / a - 1.0f) + 0.5f)) + 1;
        const ColorRGBA expected = factor == 256 ? color : ColorRGBA(uint8_t(200 * factor / 256), uint8_t(100 * factor / 256),
                                                                      uint8_t(40 * factor / 256), uint8_t(255 * factor / 256));
        const int centres[] = {0, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 20};
        for (int i : centres)
        {
            EXPECT_NEAR(x, f[i].x, 1e-4f);
            EXPECT_NEAR(y, f[i].y, 1e-4f);
            EXPECT_NEAR(z + a * 0.333f, f[i].z, 1e-4f) << "the centre is raised towards the viewer";
            EXPECT_EQ(0.5f, f[i].u);
            EXPECT_EQ(expected.GetUInt32(), f[i].color) << "halo " << h;
        }
        // Ring L, BL, B, BR, R, TR, T, TL, L at the halo's depth.
        const float ring[9][4] = {{-1, 0, 0, 0.5f}, {-1, -1, 0, 0}, {0, -1, 0.5f, 0}, {1, -1, 1, 0}, {1, 0, 1, 0.5f},
                                  {1, 1, 1, 1},     {0, 1, 0.5f, 1}, {-1, 1, 0, 1},  {-1, 0, 0, 0.5f}};
        for (int k = 0; k < 9; ++k)
        {
            const HaloVertex& r = f[2 + 2 * k];
            EXPECT_NEAR(x + ring[k][0] * a, r.x, 1e-4f) << k;
            EXPECT_NEAR(y + ring[k][1] * a, r.y, 1e-4f) << k;
            EXPECT_NEAR(z, r.z, 1e-4f);
            EXPECT_EQ(ring[k][2], r.u);
            EXPECT_EQ(ring[k][3], r.v);
        }
        ++h;
    }
    EXPECT_EQ(2, h);

    // A render with a replacement shader draws none.
    device.log.clear();
    results.m_ReplacementShader = graphics->GetBuiltinShaderSettings(GraphicsSettings::kLightHalo).m_Shader;
    EXPECT_FALSE(halos.ShouldRenderHalos(results));
    halos.RenderHalos(results, *GetGlobalShaderRenderStatePtr(), camera.GetWorldToCameraMatrix());
    EXPECT_TRUE(Lines("DrawChunk").empty());
    results.m_ReplacementShader = nullptr;
}

// ---------------------------------------------------------------- stereo forms

namespace
{
// Whether two points agree to a tolerance, with a message naming them.
testing::AssertionResult StereoNear(const Vector3f& want, const Vector3f& got, float tolerance = 1e-3f)
{
    if (Magnitude(want - got) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "expected (" << want.x << ", " << want.y << ", " << want.z << "), got (" << got.x << ", " << got.y << ", "
                                       << got.z << ")";
}
Vector3f StereoPoint(const HaloVertex& v) { return Vector3f(v.x, v.y, v.z); }
Vector3f StereoPoint(const FlareVertex& v) { return Vector3f(v.x, v.y, v.z); }
} // namespace

TEST(HaloFans, StereoFansStandInWorldSpaceFacingTheCamera)
{
    const ColorRGBA color(200, 100, 40, 255);
    // Straight ahead of a camera at the origin looking along +z, the world-space fan is the
    // view-space fan moved to the world (view (x, y, z) is world (x, y, -z)).
    {
        HaloVertex mono[21], stereo[21];
        BuildHaloFan(Vector3f(0.0f, 0.0f, -10.0f), 2.0f, color, false, mono);
        BuildHaloFanStereo(Vector3f(0.0f, 0.0f, 10.0f), Vector3f(0.0f, 0.0f, 0.0f), 2.0f, color, false, stereo);
        for (int i = 0; i < 21; ++i)
        {
            EXPECT_TRUE(StereoNear(Vector3f(mono[i].x, mono[i].y, -mono[i].z), StereoPoint(stereo[i]))) << i;
            EXPECT_EQ(mono[i].u, stereo[i].u);
            EXPECT_EQ(mono[i].v, stereo[i].v);
            EXPECT_EQ(mono[i].color, stereo[i].color);
        }
    }
    // Anywhere else the ring lies in the plane facing the camera, a ring point's distance from
    // the halo is its ring offset times the size, the fan's up is the world's (its right is level),
    // and the centre is moved towards the camera. Straight above the camera the world's up runs
    // along the view: the fan still stands, on the second axis.
    struct Case
    {
        Vector3f world, camera;
        bool levelRight;
    } cases[] = {
        {Vector3f(4.0f, -1.0f, 6.0f), Vector3f(1.0f, 2.0f, -3.0f), true},
        {Vector3f(0.0f, 10.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), false},
    };
    const float a = 1.5f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "halo at (" << c.world.x << ", " << c.world.y << ", " << c.world.z << ")");
        HaloVertex v[21];
        BuildHaloFanStereo(c.world, c.camera, a, color, false, v);
        const Vector3f towards = Normalize(c.camera - c.world);
        EXPECT_TRUE(StereoNear(c.world + towards * (a * 0.333f), StereoPoint(v[0])));
        const float ring[9][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
        for (int k = 0; k < 9; ++k)
        {
            const Vector3f offset = StereoPoint(v[2 + 2 * k]) - c.world;
            EXPECT_NEAR(0.0f, Dot(offset, towards), 1e-4f) << k;
            EXPECT_NEAR(a * std::sqrt(ring[k][0] * ring[k][0] + ring[k][1] * ring[k][1]), Magnitude(offset), 1e-4f) << k;
        }
        const Vector3f right = StereoPoint(v[10]) - c.world, up = StereoPoint(v[14]) - c.world; // R and T
        if (c.levelRight)
        {
            EXPECT_NEAR(0.0f, right.y, 1e-4f);
            EXPECT_GT(up.y, 0.0f);
        }
        // Oriented as the camera's own axes: in this left-handed world right x up points away
        // from the viewer, as a camera's forward does.
        EXPECT_LT(Dot(Cross(right, up), towards), 0.0f);
    }
}

TEST_F(OverlayTest, StereoFlareQuadsStandInWorldSpaceFacingTheCamera)
{
    // A camera away from the origin, turned and rolled, so its view is no plain axis swap.
    Camera& camera = OverlayCamera();
    Transform& eye = *camera.GetGameObject()->QueryComponent<Transform>();
    eye.SetPosition(Vector3f(2.0f, 1.0f, -4.0f));
    Quaternionf turn;
    ASSERT_TRUE(LookRotationToQuaternion(Normalize(Vector3f(0.4f, 0.1f, 1.0f)), Normalize(Vector3f(0.3f, 1.0f, 0.0f)), &turn));
    eye.SetRotation(turn);
    FlareElement elements[2] = {
        {0, 0.0f, 10.0f, ColorRGBAf(1, 1, 1, 1), false, false, false, false},
        {1, 1.5f, 20.0f, ColorRGBAf(1, 1, 1, 1), false, true, false, false},
    };
    FlareJobRecord r = {};
    r.m_ViewMatrix = camera.GetWorldToCameraMatrix();
    InvertMatrix4x4Full(r.m_ViewMatrix, r.m_InverseViewMatrix);
    r.m_Brightness = 1.0f;
    r.m_Color = ColorRGBAf(1, 1, 1, 1);
    r.m_TextureLayout = 3;
    r.m_DoubleNear = 0.6f;
    r.m_HalfTexel = Vector2f(0.01f, 0.01f);
    r.m_ElementCount = 2;
    r.m_Elements = elements;
    const Vector3f cameraPosition = eye.GetPosition(), cameraUp = r.m_InverseViewMatrix.GetAxisY();
    const Vector3f forward = RotateVectorByQuat(turn, Vector3f(0.0f, 0.0f, 1.0f));

    // On the view axis (every element on the flare itself) the stereo quads of the unrotated
    // element are the mono ones moved to the world.
    r.m_Position = cameraPosition + forward * 10.0f;
    FlareVertex mono[8], stereo[8];
    r.m_Stereo = false;
    BuildFlareQuads(r, mono);
    r.m_Stereo = true;
    BuildFlareQuads(r, stereo);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(StereoNear(r.m_InverseViewMatrix.MultiplyPoint3(StereoPoint(mono[i])), StereoPoint(stereo[i]))) << i;
        EXPECT_EQ(mono[i].u, stereo[i].u);
        EXPECT_EQ(mono[i].color, stereo[i].color);
    }

    // Off the axis: each quad's centre is its mono centre in the world; its plane faces the
    // camera position; the unrotated element keeps the camera's up (its right is square to it),
    // the rotating one the world's (its right is level).
    r.m_Position = cameraPosition + forward * 10.0f + Vector3f(3.0f, -2.0f, 1.0f);
    r.m_Stereo = false;
    BuildFlareQuads(r, mono);
    r.m_Stereo = true;
    BuildFlareQuads(r, stereo);
    for (int e = 0; e < 2; ++e)
    {
        SCOPED_TRACE(testing::Message() << "element " << e);
        const FlareVertex* m = mono + 4 * e;
        const FlareVertex* q = stereo + 4 * e;
        const Vector3f monoCentre = (StereoPoint(m[0]) + StereoPoint(m[2])) * 0.5f;
        const Vector3f centre = (StereoPoint(q[0]) + StereoPoint(q[2])) * 0.5f;
        EXPECT_TRUE(StereoNear(r.m_InverseViewMatrix.MultiplyPoint3(monoCentre), centre));
        const Vector3f towards = Normalize(cameraPosition - centre);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(0.0f, Dot(StereoPoint(q[k]) - centre, towards), 1e-3f) << k;
            EXPECT_NEAR(Magnitude(StereoPoint(m[k]) - monoCentre), Magnitude(StereoPoint(q[k]) - centre), 1e-3f) << k;
        }
        // Corner 0 is centre - a right - b up, corner 1 centre + b right - a up: two equations
        // give the quad's right axis back.
        const float a = m[2].x - monoCentre.x, b = m[2].y - monoCentre.y;
        const Vector3f d0 = StereoPoint(q[0]) - centre, d1 = StereoPoint(q[1]) - centre;
        const Vector3f right = Normalize((d0 * -a + d1 * b) * (1.0f / (a * a + b * b)));
        const Vector3f up = e == 0 ? cameraUp : Vector3f(0.0f, 1.0f, 0.0f);
        EXPECT_NEAR(0.0f, Dot(right, up), 1e-3f);
    }
}

namespace
{
class StereoOverlayDevice : public StereoRenderDevice
{
public:
    bool IsActive() const override { return true; }
    float GetFieldOfView() const override { return 90.0f; }
    RenderTexture* GetEyeTexture(int) const override { return nullptr; }
    bool GetEyeTextureDesc(RenderTextureDescriptor&) const override { return false; }
    float BeginCamera(Camera&, int, int, const Rectf&) override { return 1.0f; }
    bool WantsCombinedCull() const override { return false; }
    Matrix4x4f GetCullingView() const override { return Matrix4x4f(Matrix4x4f::kIdentity); }
    Matrix4x4f GetCullingProjection() const override { return Matrix4x4f(Matrix4x4f::kIdentity); }
    void BeginEye(int, int) override {}
    void EndEye(int) override {}
};
} // namespace

TEST_F(OverlayTest, AStereoCameraDrawsHalosAndFlaresInWorldSpaceAndHalosOncePerEye)
{
    Camera& camera = OverlayCamera();
    camera.SetCameraType(Camera::kCameraTypeVR);
    screen.stereo = true;
    StereoOverlayDevice stereoDevice;
    SetStereoRenderDevice(&stereoDevice);
    ASSERT_TRUE(camera.GetStereoEnabled());
    GetRenderManager().SetCurrentCamera(&camera);
    graphics->GetBuiltinShaderSettings(GraphicsSettings::kLightHalo).m_Shader = MakeShader("Hidden/Internal-Halo", 1);
    graphics->GetBuiltinShaderSettings(GraphicsSettings::kLensFlare).m_Shader = MakeShader("Hidden/Internal-Flare", 1);
    HaloManager& halos = GetHaloManager();
    const ColorRGBA color(200, 100, 40, 255);
    halos.UpdateHalo(halos.AddHalo(1), &LightAt("Halo", Vector3f(1.0f, 2.0f, 10.0f)), color, 1, 2.0f);
    CullResults results;
    RecordingDynamicVBO& vbo = device.GetRecordingVBO();

    // The fans are in world space, drawn with the eyes' views (the mono view is not replaced).
    vbo.drawn.clear();
    device.log.clear();
    halos.RenderHalos(results, *GetGlobalShaderRenderStatePtr(), camera.GetWorldToCameraMatrix());
    ASSERT_EQ(1u, vbo.drawn.size());
    const HaloVertex* v = reinterpret_cast<const HaloVertex*>(vbo.drawn[0].data());
    const Vector3f world(1.0f, 2.0f, 10.0f);
    EXPECT_TRUE(StereoNear(world + Normalize(-world) * (2.0f * 0.333f), StereoPoint(v[0])));
    const Vector3f left = StereoPoint(v[2]) - world;
    EXPECT_NEAR(2.0f, Magnitude(left), 1e-4f) << "L, one size from the halo";
    EXPECT_NEAR(0.0f, left.y, 1e-4f) << "level";
    EXPECT_NEAR(0.0f, Dot(left, world), 1e-3f) << "square to the line of sight";
    EXPECT_LT(left.x, 0.0f);
    EXPECT_TRUE(Lines("SetViewMatrix").empty());

    // The render loop in single-pass stereo: eye mask 1, then 2, each eye with its own view, then
    // the eyes as they were. The fake eyes look from the origin along -z: they see only a halo
    // behind the mono camera.
    halos.UpdateHalo(halos.AddHalo(1), &LightAt("Behind", Vector3f(0.0f, 0.0f, -10.0f)), color, 1, 2.0f);
    for (int eye = 0; eye < 2; ++eye)
        ASSERT_TRUE(StereoNear(Vector3f(0.0f, 0.0f, -10.0f), camera.GetStereoViewMatrix(eye).MultiplyPoint3(Vector3f(0.0f, 0.0f, -10.0f)), 1e-6f));
    device.StoreSinglePassStereoMode(2);
    device.SetStereoActiveEye(3);
    RenderLoopContext context(kMemTempAlloc);
    context.m_Camera = &camera;
    context.m_ViewMatrix = camera.GetWorldToCameraMatrix();
    device.log.clear();
    vbo.drawn.clear();
    RenderCameraHalos(context, results, *GetGlobalShaderRenderStatePtr());
    EXPECT_EQ((std::vector<std::string>{"ActiveEye(1)", "ActiveEye(2)"}), Lines("ActiveEye"));
    EXPECT_EQ((std::vector<std::string>{"DrawChunk(1, 21)", "DrawChunk(1, 21)"}), Lines("DrawChunk"));
    ASSERT_EQ(2u, vbo.drawn.size());
    for (const std::vector<char>& drawn : vbo.drawn)
        EXPECT_TRUE(StereoNear(Vector3f(0.0f, 0.0f, -10.0f + 2.0f * 0.333f), StereoPoint(*reinterpret_cast<const HaloVertex*>(drawn.data()))))
            << "the halo behind the mono camera";
    EXPECT_EQ(3, device.GetStereoActiveEye());
    device.StoreSinglePassStereoMode(0);

    // Flares: world-space quads facing the camera, no identity view.
    FlareManager& flares = GetFlareManager();
    flares.AddCamera(camera);
    Texture2D& texture = Keep(CreateObjectFromCode<Texture2D>());
    TextAsset& asset = Keep(CreateObjectFromCode<TextAsset>());
    gFlareData[asset.GetInstanceID()].m_FlareTexture = &texture;
    gFlareData[asset.GetInstanceID()].m_Elements = {FlareElement{0, 0.0f, 1.0f, ColorRGBAf(1, 1, 1, 1), false, false, false, false}};
    flares.UpdateFlare(flares.AddFlare(1), &asset, &LightAt("Lamp", Vector3f(0, 0, 10)), false, ColorRGBAf(1, 1, 1, 1), 1, 0, 1.0f, 1.0f);
    vbo.drawn.clear();
    device.log.clear();
    flares.RenderFlares(camera.GetWorldToCameraMatrix());
    ASSERT_NE(nullptr, flares.GetVisibilities(camera));
    EXPECT_EQ(1.0f, flares.GetVisibilities(camera)->back());
    EXPECT_TRUE(Lines("SetViewMatrix").empty());
    EXPECT_EQ((std::vector<std::string>{"DrawChunkRange(2, 0, 4)"}), Lines("DrawChunkRange"));
    ASSERT_GE(vbo.LastChunkVertices().size(), 4 * sizeof(FlareVertex));
    const FlareVertex* f = reinterpret_cast<const FlareVertex*>(vbo.LastChunkVertices().data());
    // Half-size p.z x size x 0.01 with p.z = -10: the corners are 0.1 off the flare at z = 10.
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(10.0f, f[k].z, 1e-4f) << "in the world, at the flare";
    EXPECT_TRUE(StereoNear(Vector3f(0.1f, 0.1f, 10.0f), StereoPoint(f[0])));
    SetStereoRenderDevice(nullptr);
    screen.stereo = false;
}

// ---------------------------------------------------------------- GUI layer

TEST_F(OverlayTest, GUILayerDrawsByDepthAndHitsTheNearestElement)
{
    std::vector<std::string> drawn;
    TestGUIBox::s_Drawn = &drawn;
    Camera& camera = OverlayCamera();
    camera.SetCullingMask(0xFFFFFFFFu);
    GUILayer* layer = static_cast<GUILayer*>(AddComponent(*camera.GetGameObject(), TypeOf<GUILayer>()));
    ASSERT_NE(nullptr, layer);
    auto box = [&](const char* name, float z, const Rectf& rect, int layerIndex) -> TestGUIBox& {
        GameObject& go = Keep(CreateGameObject(name, "Transform", nullptr));
        go.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 0, z));
        go.SetLayer(layerIndex);
        TestGUIBox& b = *static_cast<TestGUIBox*>(AddComponent(go, TypeOf<TestGUIBox>()));
        b.m_Rect = rect;
        return b;
    };
    TestGUIBox& back = box("Back", 2.0f, Rectf(0, 0, 40, 40), 0);
    TestGUIBox& front = box("Front", 1.0f, Rectf(20, 20, 40, 40), 0);
    box("Ignored", 5.0f, Rectf(0, 0, 64, 64), 2);
    TestGUIBox& flicker = box("Flicker", 0.0f, Rectf(0, 0, 64, 64), 0);
    flicker.SetEnabled(false); // enabled and disabled between two renders

    ShaderRenderState& state = *GetGlobalShaderRenderStatePtr();
    EXPECT_EQ(5u, GetGUIElementRegistryPtr()->m_Pending.size()) << "four adds, one removal";
    layer->RenderGUILayer(camera.GetCullingMask(), camera.GetPixelRect(), state);
    EXPECT_EQ((std::vector<std::string>{"Front", "Back", "Ignored"}), drawn) << "smallest z first; layer 2 is drawn";
    EXPECT_TRUE(GetGUIElementRegistryPtr()->m_Pending.empty());
    EXPECT_EQ(0u, GetGUIElementRegistryPtr()->m_Elements.count(flicker.GetInstanceID()));

    drawn.clear();
    layer->RenderGUILayer(1u << 2, camera.GetPixelRect(), state);
    EXPECT_EQ((std::vector<std::string>{"Ignored"}), drawn) << "the culling mask picks the layers";

    struct Hit
    {
        float x, y;
        const GUIElement* expected;
    } hits[] = {
        {30, 30, &back},  // in both: the greater z
        {10, 10, &back},  // only the back one (left/bottom edges are inside)
        {0, 0, &back},    {50, 50, &front}, {40, 10, nullptr}, // right edge of the back one is outside
        {19.5f, 59.9f, nullptr}, {59.9f, 59.9f, &front}, {59, 60, nullptr}, // top edge of the front one is outside
        {63.9f, 63.9f, nullptr}, // only the layer-2 element lies there
        {64, 10, nullptr},       // outside the viewport
        {-1, 10, nullptr},
    };
    for (const Hit& h : hits)
        EXPECT_EQ(h.expected, layer->HitTest(Vector2f(h.x, h.y))) << h.x << ", " << h.y;

    // Back disabled: its removal is queued; the registry keeps it until the next render.
    back.SetEnabled(false);
    EXPECT_EQ(&back, layer->HitTest(Vector2f(10, 10))) << "pending requests are not applied by hit tests";
    drawn.clear();
    layer->RenderGUILayer(camera.GetCullingMask(), camera.GetPixelRect(), state);
    EXPECT_EQ(nullptr, layer->HitTest(Vector2f(10, 10)));
    EXPECT_EQ((std::vector<std::string>{"Front", "Ignored"}), drawn);
    TestGUIBox::s_Drawn = nullptr;
}

void OverlayNoLoop(Camera&, ShaderPassContext&, const CullResults&) {}

TEST_F(OverlayTest, CameraRenderDrawsFlaresAndTheGUILayerUnlessAReplacementShaderIsSet)
{
    std::vector<std::string> drawn;
    TestGUIBox::s_Drawn = &drawn;
    SetCameraRenderLoopFunction(&OverlayNoLoop);
    Camera& camera = OverlayCamera();
    GetRenderManager().SetCurrentCamera(&camera);
    graphics->GetBuiltinShaderSettings(GraphicsSettings::kLensFlare).m_Shader = MakeShader("Hidden/Internal-Flare", 1);
    ASSERT_NE(nullptr, AddComponent(*camera.GetGameObject(), TypeOf<FlareLayer>()));
    GUILayer* layer = static_cast<GUILayer*>(AddComponent(*camera.GetGameObject(), TypeOf<GUILayer>()));
    ASSERT_NE(nullptr, layer);
    GameObject& boxObject = Keep(CreateGameObject("Box", "Transform", nullptr));
    ASSERT_NE(nullptr, AddComponent(boxObject, TypeOf<TestGUIBox>()));
    FlareManager& flares = GetFlareManager();
    Transform& light = LightAt("Lamp", Vector3f(0, 0, 10));
    const int handle = flares.AddFlare(1);
    flares.UpdateFlare(handle, nullptr, &light, false, ColorRGBAf(1, 1, 1, 1), 1, 0, 1.0f, 0.5f);

    CullResults results;
    camera.Cull(results, 0);
    camera.Render(results, *GetGlobalShaderRenderStatePtr(), 0);
    EXPECT_EQ((std::vector<std::string>{"Box"}), drawn) << "the GUI layer draws after the render";
    EXPECT_FLOAT_EQ(0.5f, (*flares.GetVisibilities(camera))[size_t(handle)]) << "the flares ran in the post-scene stage";

    // A replacement-shader render skips both.
    drawn.clear();
    Shader* replacement = MakeShader("Test/Replacement", 1);
    camera.RenderWithShader(0, replacement, core::string(""));
    EXPECT_TRUE(drawn.empty());
    EXPECT_FLOAT_EQ(0.5f, (*flares.GetVisibilities(camera))[size_t(handle)]);

    // A disabled layer draws nothing.
    layer->SetEnabled(false);
    GetRenderManager().SetCurrentCamera(&camera);
    CullResults again;
    camera.Cull(again, 0);
    camera.Render(again, *GetGlobalShaderRenderStatePtr(), 0);
    EXPECT_TRUE(drawn.empty());
    EXPECT_FLOAT_EQ(1.0f, (*flares.GetVisibilities(camera))[size_t(handle)]);
    SetCameraRenderLoopFunction(nullptr);
    TestGUIBox::s_Drawn = nullptr;
}

TEST(GUITextureSnap, PointsSnapToWholePixelsOnceTheScreenSizeIsSet)
{
    // GUI coordinates are pixels here: x_clip = x / 32 - 1 on a 64-pixel screen.
    Matrix4x4f m(Matrix4x4f::kIdentity), inverse(Matrix4x4f::kIdentity);
    m.Get(0, 0) = m.Get(1, 1) = 1.0f / 32.0f;
    m.Get(0, 3) = m.Get(1, 3) = -1.0f;
    inverse.Get(0, 0) = inverse.Get(1, 1) = 32.0f;
    inverse.Get(0, 3) = inverse.Get(1, 3) = 32.0f;
    SetGUITextureMatrices(m, inverse);
    SetGUITextureScreenSize(0.0f, 0.0f);
    EXPECT_EQ(10.5f, SnapGUIPointToPixel(Vector2f(10.5f, 3.3f)).x) << "size unset: unchanged";
    SetGUITextureScreenSize(64.0f, 64.0f);
    struct Case
    {
        float in, out;
    } cases[] = {{10.5f, 10.0f}, {10.51f, 10.0f}, {10.52f, 11.0f}, {10.0f, 10.0f}, {-0.6f, -1.0f}};
    for (const Case& c : cases)
    {
        Vector2f pixel;
        const Vector2f p = SnapGUIPointToPixel(Vector2f(c.in, c.in), &pixel);
        EXPECT_NEAR(c.out, p.x, 1e-4f) << c.in;
        EXPECT_NEAR(c.out, p.y, 1e-4f) << c.in;
        EXPECT_EQ(c.out, pixel.x) << c.in;
    }
    const Rectf r = SnapGUIRectToPixels(Rectf(10.52f, 3.2f, 5.0f, 5.0f));
    EXPECT_NEAR(11.0f, r.x, 1e-4f);
    EXPECT_NEAR(3.0f, r.y, 1e-4f);
    EXPECT_NEAR(16.0f - 11.0f, r.width, 1e-4f) << "the far corner snapped on its own (15.52 -> 16)";
    EXPECT_NEAR(5.0f, r.height, 1e-4f);
    SetGUITextureScreenSize(0.0f, 0.0f);
    SetGUITextureMatrices(Matrix4x4f(Matrix4x4f::kIdentity), Matrix4x4f(Matrix4x4f::kIdentity));
}

TEST(GUITextureGeometry, NineSliceVertexCountsPerBorderSetup)
{
    struct Case
    {
        int l, r, t, b, vertices, indices;
    } cases[] = {{0, 0, 0, 0, 4, 6}, {1, 0, 0, 0, 16, 54}, {0, 2, 0, 0, 16, 54}, {0, 0, 3, 0, 16, 54}, {0, 0, 0, 4, 16, 54}, {5, 5, 5, 5, 16, 54}};
    for (const Case& c : cases)
    {
        GUITextureGeometry g;
        BuildGUITextureGeometry(10, 20, 40, 30, 0, 1, 0, 1, 1 / 64.0f, 1 / 32.0f, c.l, c.r, c.t, c.b, 0xFF00FF00u, g);
        EXPECT_EQ(c.vertices, g.vertexCount) << c.l << c.r << c.t << c.b;
        EXPECT_EQ(c.indices, g.indexCount);
        for (int i = 0; i < g.vertexCount; ++i)
        {
            EXPECT_EQ(0xFF00FF00u, g.vertices[i].color);
            EXPECT_EQ(0.0f, g.vertices[i].z);
        }
        for (int i = 0; i < g.indexCount; ++i)
            EXPECT_LT(g.indices[i], g.vertexCount);
    }
    // No borders: the corners with v running up from the bottom edge (y1).
    GUITextureGeometry q;
    BuildGUITextureGeometry(10, 20, 40, 30, 0.25f, 0.75f, 0.0f, 0.5f, 0, 0, 0, 0, 0, 0, 1u, q);
    EXPECT_EQ(10.0f, q.vertices[0].x);
    EXPECT_EQ(50.0f, q.vertices[0].y);
    EXPECT_EQ(0.25f, q.vertices[0].u);
    EXPECT_EQ(0.0f, q.vertices[0].v);
    EXPECT_EQ(50.0f, q.vertices[3].x);
    EXPECT_EQ(20.0f, q.vertices[3].y);
    EXPECT_EQ(0.5f, q.vertices[3].v);
    const uint16_t quad[6] = {0, 2, 1, 1, 2, 3};
    EXPECT_EQ(0, std::memcmp(quad, q.indices, sizeof(quad)));

    // Borders l 4, r 8, t 2, b 6 (screen size unset: lines unsnapped): the grid lines and the
    // texture lines move in by the borders in pixels and texels.
    GUITextureGeometry n;
    BuildGUITextureGeometry(10, 20, 40, 30, 0, 1, 0, 1, 1 / 64.0f, 1 / 32.0f, 4, 8, 2, 6, 1u, n);
    const float xs[4] = {10, 14, 42, 50}, ys[4] = {50, 44, 22, 20};
    const float us[4] = {0, 4 / 64.0f, 1 - 8 / 64.0f, 1}, vs[4] = {0, 6 / 32.0f, 1 - 2 / 32.0f, 1};
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
        {
            const GUITextureVertex& v = n.vertices[row * 4 + col];
            EXPECT_EQ(xs[col], v.x);
            EXPECT_EQ(ys[row], v.y);
            EXPECT_FLOAT_EQ(us[col], v.u);
            EXPECT_FLOAT_EQ(vs[row], v.v);
        }
    // Cell 5 (the centre) is triangles (5, 9, 6) and (6, 9, 10).
    const uint16_t centre[6] = {5, 9, 6, 6, 9, 10};
    EXPECT_EQ(0, std::memcmp(centre, n.indices + 4 * 6, sizeof(centre)));
}

TEST_F(OverlayTest, DrawGUITextureRecordsOneIndexedDrawPerPass)
{
    Shader* gui = MakeShader("Test/GUI", 2);
    Material* twoPass = Material::CreateMaterial(gui, 0);
    owned.push_back(twoPass);
    Texture2D& texture = Keep(CreateObjectFromCode<Texture2D>());
    ASSERT_TRUE(texture.InitTexture(4, 4, TextureFormat::RGBA32, 0, 1, -1));
    RecordingDynamicVBO& vbo = device.GetRecordingVBO();

    LogCapture log;
    DrawGUITexture(Rectf(0, 0, 8, 8), nullptr, ColorRGBA(255, 255, 255, 255), twoPass, -1);
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).MessageContains("DrawGUITexture: texture is null")));

    device.log.clear();
    vbo.drawn.clear();
    vbo.drawnIndices.clear();
    DrawGUITexture(Rectf(0, 0, 8, 8), &texture, 2, 2, 2, 2, ColorRGBA(10, 20, 30, 40), twoPass, -1);
    EXPECT_EQ((std::vector<std::string>{"DrawChunk(0, 16)", "DrawChunk(0, 16)"}), Lines("DrawChunk")) << "pass -1: every pass";
    ASSERT_EQ(2u, vbo.drawnIndices.size());
    EXPECT_EQ(54u * 2u, vbo.drawnIndices[0].size());
    const GUITextureVertex* v = reinterpret_cast<const GUITextureVertex*>(vbo.drawn[0].data());
    EXPECT_EQ(ColorRGBA(10, 20, 30, 40).GetUInt32(), v[5].color);

    device.log.clear();
    DrawGUITexture(Rectf(0, 0, 8, 8), &texture, ColorRGBA(255, 255, 255, 255), twoPass, 1);
    EXPECT_EQ((std::vector<std::string>{"DrawChunk(0, 4)"}), Lines("DrawChunk")) << "one given pass";

    device.log.clear();
    DrawGUITexture(Rectf(0, 0, 8, 8), &texture, ColorRGBA(255, 255, 255, 255), twoPass, 3);
    EXPECT_TRUE(Lines("DrawChunk").empty());
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).MessageContains("Invalid pass number (3) for Graphics.DrawTexture.")));
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).MessageContains("npasses=2")));

    // The rectangle reaches the material's properties.
    const int rectName = PropertyNameToID("_Rect");
    DrawGUITexture(Rectf(3, 4, 5, 6), &texture, ColorRGBA(255, 255, 255, 255), twoPass, 0);
    const ShaderPropertySheet& sheet = twoPass->GetSharedMaterialData()->m_Properties;
    const int index = sheet.FindVectorIndex(rectName);
    ASSERT_GE(index, 0);
    float rect[4];
    sheet.GetVector(index, rect);
    EXPECT_EQ(3.0f, rect[0]);
    EXPECT_EQ(4.0f, rect[1]);
    EXPECT_EQ(5.0f, rect[2]);
    EXPECT_EQ(6.0f, rect[3]);
}
}

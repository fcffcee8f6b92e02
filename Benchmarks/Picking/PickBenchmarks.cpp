// A tap pick on the OpenGL ES device (Mesa's llvmpipe) against its anchor in the same run, at a
// 64x64 view (argument 64) and a 1280x720 one (argument 720):
// - "engine_us": one pick through the script layer as the app makes it: the model camera rendered
//   twice with the content builder's flat pick shader as its replacement (clear, culling, the
//   vertex-lit loop), the members of the tapped shared-material group wearing their own pick
//   materials for the second render and given back their material after it, and each render's
//   pixel under the tap read back into a 1x1 texture.
// - "direct_us" (anchor): the same eight boxes drawn once by direct GL calls with a flat-colour
//   program into a view of the same size, then glReadPixels of the one pixel.
// - "pick/direct": their ratio (best of alternated rounds, see BestOfAlternation.h). No goal is
//   asserted: the pick renders twice and goes through the engine's camera, so about 2 and more is
//   expected; the number shows how much the engine's render adds on top of that.

#include "Benchmarks/GLES/GLESDeviceForBenchmarks.h"
#include "Benchmarks/Meshes/BestOfAlternation.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Tests/UnitBoxMesh.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/App/Viewer/ColorPicker.h"
#include "Scripts/App/Viewer/ModelRegistry.h"
#include "Scripts/App/Viewer/PickingCamera.h"
#include "Scripts/App/Base/ScreenMetrics.h"
#include "Tools/ContentBuilder/BuiltinShaders.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace PickBench
{
// Used both to register the handler class and to start the scripting layer, and the two must name
// the same assembly.
const char kAssembly[] = "PickBenchmarks.dll";
constexpr int kDeviceWidth = 1280;
constexpr int kDeviceHeight = 720;
constexpr float kFovDegrees = 60.0f;
constexpr int kBoxCount = 8;
constexpr int kSharedCount = 4;    // the first four boxes share one material
// Must stay below kSharedCount for the tap to land on a box of the shared material.
constexpr int kTappedBox = 1;      // a member of the shared group: the pick splits it

// The pick handler: the key of the colour, a hit when the colour table holds it.
struct BenchHandler
{
    kavrin::Object header;
};
// The handler's functions reach the shader and the colour table through these two globals, so
// PickScene::Init has to fill them before the first pick.
Shader* g_PickShader = nullptr;
App::ColorPicker* g_Picker = nullptr;
ZolvaEngine::Shader* BenchHandler_GetReplacementShader(BenchHandler*)
{
    return reinterpret_cast<ZolvaEngine::Shader*>(ScriptingWrapperFor(g_PickShader));
}
void BenchHandler_OnPicked(BenchHandler*) {}
bool BenchHandler_TryPick(BenchHandler*, ZolvaEngine::Vector3& key, ZolvaEngine::Color colour)
{
    // The key is written whether or not the table holds it, so only the return value tells a hit
    // from a miss.
    key = App::ColorPicker_Quantize(colour.r, colour.g, colour.b);
    return App::ColorPicker_Contains(g_Picker, key);
}
}

// Registers the functions above as methods of a scripted class, which lets Init create the handler
// with kavrin_object_new. It stands outside the namespace and therefore spells out the full names.
KAVRIN_BEGIN_CLASS(PickBench_BenchHandler, PickBench::BenchHandler, PickBench::kAssembly, "public class PickBench.BenchHandler : App.IPickHandler")
    KAVRIN_METHOD(PickBench::BenchHandler_GetReplacementShader, "public GetReplacementShader()")
    KAVRIN_METHOD(PickBench::BenchHandler_OnPicked, "public OnPicked()")
    KAVRIN_METHOD(PickBench::BenchHandler_TryPick, "public TryPick(out key, colour)")
KAVRIN_END_CLASS()

namespace PickBench
{
struct BoxPlace
{
    float x, y, z;
};
// Four columns, two rows, in front of the camera.
BoxPlace BoxAt(int i)
{
    // Box 5 is column 1 of the lower row, at (-0.8, -0.9, 7). Columns are 1.6 apart and rows 1.8,
    // so boxes with a side of 1.2 never overlap on the view.
    return BoxPlace{-2.4f + 1.6f * float(i % 4), i < 4 ? 0.9f : -0.9f, 7.0f};
}
constexpr float kBoxSize = 1.2f;

struct DirectGL
{
    GLuint program = 0, vao = 0, vbo = 0, ibo = 0;
    // GL ignores uniform calls on location -1, the value held until InitDirect looks the names up.
    GLint mvpAt = -1, colourAt = -1;
};

// Everything both sides of the comparison need. It is built once by TheScene and shared by the
// runs of both view sizes, and UseView must be called before either side is timed.
struct PickScene
{
    GfxDeviceGLES* device = nullptr;
    Camera* camera = nullptr;
    App::PickingCamera* picking = nullptr;
    kavrin::Object* handler = nullptr;
    // Keyed by the part's object name, which is what the pick passes to pickMaterialOf.
    std::map<std::string, Material*> pickMaterials;
    // The colours handed out to the parts, kept so the direct side can draw the same picture.
    float colours[kBoxCount][3] = {};
    DirectGL gl;
    int width = 0, height = 0;
    // Outcome of the latest EnginePick, which BM_TapPick checks after its warm-up.
    bool lastHit = false;

    // Compiles and links a program, returning 0 when either stage or the link fails. GL never uses
    // 0 as a program name, so InitDirect can test for it.
    GLuint Program(const char* vertex, const char* fragment)
    {
        const GLESEntryPoints& g = device->GetApi().gl;
        GLuint program = g.glCreateProgram();
        for (int stage = 0; stage < 2; ++stage)
        {
            GLuint shader = g.glCreateShader(stage == 0 ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
            const char* text = stage == 0 ? vertex : fragment;
            g.glShaderSource(shader, 1, &text, nullptr);
            g.glCompileShader(shader);
            GLint ok = 0;
            g.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
            if (!ok)
                return 0;
            g.glAttachShader(program, shader);
            // An attached shader is only marked for deletion here and goes away together with the
            // program.
            g.glDeleteShader(shader);
        }
        g.glLinkProgram(program);
        GLint linked = 0;
        g.glGetProgramiv(program, GL_LINK_STATUS, &linked);
        return linked ? program : 0;
    }

    bool Init()
    {
        // Comes before the game objects and materials, whose script wrappers are requested further
        // down.
        StartScriptingWithObjectLayerForBenchmarks(kAssembly);
        if (!GetTagManager())
            SetManagerInContext(ManagerContext::kTagManager, CreateObjectFromCode<TagManager>());
        // The renderers' transform updates and the culling dispatch through the job system.
        if (!IsJobSystemCreated())
            CreateJobSystem();
        device = SharedBenchmarkDevice(kDeviceWidth, kDeviceHeight);
        if (device == nullptr)
            return false;
        if (GetRenderBufferManagerPtr() == nullptr)
            InitRenderBufferManager();
        InitializeBuiltinTextures();
        QualitySettings* quality = CreateObjectFromCode<QualitySettings>();
        quality->Reset();
        SetManagerInContext(ManagerContext::kQualitySettings, quality);
        GraphicsSettings* graphics = CreateObjectFromCode<GraphicsSettings>();
        graphics->Reset();
        // Setting every tier to the forward path makes the choice independent of the tier in use.
        // It follows Reset, which would otherwise put the defaults back.
        for (int tier = 0; tier < GraphicsSettings::kTierCount; ++tier)
            graphics->GetTierSettings(tier).renderingPath = Camera::kRenderPathForward;
        SetManagerInContext(ManagerContext::kGraphicsSettings, graphics);
        SetManagerInContext(ManagerContext::kRenderSettings, CreateObjectFromCode<RenderSettings>());

        std::string error;
        Shader* surface = CreateShaderFromSource(ContentBuilder::FindBuiltinShaderSource("Standard"), &error);
        g_PickShader = CreateShaderFromSource(ContentBuilder::FindBuiltinShaderSource(App::kPickShaderName), &error);
        Mesh* mesh = nullptr;
        const UnitBoxGeometry box = MakeUnitBoxGeometry();
        if (surface == nullptr || g_PickShader == nullptr || !MakeUnitBoxMesh(*device, box, mesh))
        {
            std::fprintf(stderr, "Pick scene: %s\n", error.c_str());
            return false;
        }
        g_Picker = App::ColorPicker_New();
        App::ColorPicker_Init(g_Picker);
        const int pickColor = PropertyNameToID(App::kPickColorProperty);
        // One material for the first four boxes, which creates the case the pick has to split.
        Material* shared = Material::CreateMaterial(surface, 0);
        shared->SetColor(pickColor, ColorRGBAf(0, 0, 0, 1));
        for (int i = 0; i < kBoxCount; ++i)
        {
            const std::string name = "Part" + std::to_string(i);
            GameObject* go = CreateGameObject(name.c_str(), "Transform", nullptr);
            const BoxPlace at = BoxAt(i);
            go->QueryComponent<Transform>()->SetPositionAndRotation(Vector3f(at.x, at.y, at.z), Quaternionf::identity());
            go->QueryComponent<Transform>()->SetLocalScale(Vector3f(kBoxSize, kBoxSize, kBoxSize));
            // Boxes 0 to 3 take the shared material and boxes 4 to 7 each get their own.
            Material* material = i < kSharedCount ? shared : Material::CreateMaterial(surface, 0);
            if (i >= kSharedCount)
                material->SetColor(pickColor, ColorRGBAf(0, 0, 0, 1));
            static_cast<MeshFilter*>(AddComponent(*go, TypeOf<MeshFilter>()))->SetSharedMesh(mesh);
            MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(*go, TypeOf<MeshRenderer>()));
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(PPtr<Material>(material), 0);
            // As the model registry records a part.
            const ZolvaEngine::Color next = App::ColorPicker_NextColor(g_Picker);
            // Read back from the material rather than assumed black: for boxes 1 to 3 an earlier
            // member of the group may already have stored its colour there.
            const ColorRGBAf carried = material->GetColor(pickColor);
            ZolvaEngine::Vector3 key;
            // The material is recoloured only when the picker reports that the part takes the new
            // colour; on false it keeps the one it carries.
            if (App::ColorPicker_AssignColor(g_Picker, reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(go)), key, carried.r, carried.g, carried.b))
                material->SetColor(pickColor, ColorRGBAf(next.r, next.g, next.b, 1));
            // Each box also gets a pick material in its own colour, whatever its surface material
            // ended up with. That is what tells members of the shared group apart in the second
            // render.
            Material* own = Material::CreateMaterial(g_PickShader, 0);
            own->SetColor(pickColor, ColorRGBAf(next.r, next.g, next.b, 1));
            pickMaterials[name] = own;
            colours[i][0] = next.r, colours[i][1] = next.g, colours[i][2] = next.b;
        }
        GameObject* eye = CreateGameObject("ModelCamera", "Transform", "Camera", nullptr);
        camera = eye->QueryComponent<Camera>();
        // No target texture, so the camera draws to the device's own frame, as the direct side
        // does.
        camera->SetTargetTexture(nullptr);
        camera->SetClearFlags(Camera::kSolidColor);
        camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
        camera->SetFieldOfView(kFovDegrees);
        // The near and far planes are repeated as n and f in DirectDrawAndRead; both sides need
        // the same values to draw the same view.
        camera->SetNear(0.3f);
        camera->SetFar(100.0f);
        picking = reinterpret_cast<App::PickingCamera*>(kavrin_object_new(App_PickingCamera));
        handler = kavrin_object_new(PickBench_BenchHandler);
        return InitDirect(box);
    }

    bool InitDirect(const UnitBoxGeometry& box)
    {
        const GLESEntryPoints& g = device->GetApi().gl;
        // Narrowed to 16 bits to match the GL_UNSIGNED_SHORT of the draw call.
        std::vector<uint16_t> indices(box.indices.begin(), box.indices.end());
        g.glGenVertexArrays(1, &gl.vao);
        g.glBindVertexArray(gl.vao);
        g.glGenBuffers(1, &gl.vbo);
        g.glBindBuffer(GL_ARRAY_BUFFER, gl.vbo);
        g.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(box.positions.size() * sizeof(Vector3f)), box.positions.data(), GL_STATIC_DRAW);
        g.glGenBuffers(1, &gl.ibo);
        // The element buffer binding is recorded in the bound vertex array, so this must happen
        // before that array is unbound; the draw then needs only the array.
        g.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gl.ibo);
        g.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint16_t)), indices.data(), GL_STATIC_DRAW);
        g.glEnableVertexAttribArray(0);
        g.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vector3f), nullptr);
        g.glBindVertexArray(0);
        gl.program = Program("#version 300 es\nuniform highp mat4 mvp;\nlayout(location = 0) in highp vec3 pos;\n"
                             "void main() { gl_Position = mvp * vec4(pos, 1.0); }\n",
                             "#version 300 es\nuniform highp vec4 colour;\nout highp vec4 fragColor;\n"
                             "void main() { fragColor = colour; }\n");
        gl.mvpAt = g.glGetUniformLocation(gl.program, "mvp");
        gl.colourAt = g.glGetUniformLocation(gl.program, "colour");
        // These calls went straight to GL, past the device, so whatever state it remembers may no
        // longer hold.
        device->InvalidateState();
        return gl.program != 0;
    }

    // The view of `size`: 64 a 64x64 corner of the device, 720 the whole 1280x720.
    void UseView(int size)
    {
        // Any size other than 64 selects the whole device.
        width = size == 64 ? 64 : kDeviceWidth;
        height = size == 64 ? 64 : kDeviceHeight;
        // The small view is a rectangle of 0.05 by about 0.089 of the device, which comes to 64 by
        // 64 pixels.
        camera->SetNormalizedViewportRect(Rectf(0, 0, float(width) / kDeviceWidth, float(height) / kDeviceHeight));
        // The script layer has to see the same view size as the camera, because the tap is given
        // in pixels of this view.
        App::ScreenMetrics_SetForTests({width, height, ZolvaEngine::Rect{0, 0, float(width), float(height)}});
    }

    // The tapped box's centre on the view.
    void TapPoint(float& x, float& y) const
    {
        const BoxPlace at = BoxAt(kTappedBox);
        // Projects the box centre: divide by depth times the half-angle tangent, then map -1..1 to
        // pixels. Box 1 at (-0.8, 0.9, 7) lands on pixel (25, 39) of the 64x64 view and (568, 440)
        // of the 1280x720 one. y counts up from the bottom, as glReadPixels does, and flooring
        // picks a whole pixel.
        const float t = std::tan(kFovDegrees * 0.5f * float(M_PI) / 180.0f), aspect = float(width) / float(height);
        x = std::floor((at.x / (at.z * t * aspect) * 0.5f + 0.5f) * float(width));
        y = std::floor((at.y / (at.z * t) * 0.5f + 0.5f) * float(height));
    }
};

PickScene* g_Scene = nullptr;

PickScene* TheScene()
{
    if (g_Scene == nullptr)
    {
        g_Scene = new PickScene();
        // A failed Init is remembered by clearing the device. The scene object stays, so later
        // runs get null at once instead of trying the setup again.
        if (!g_Scene->Init())
            g_Scene->device = nullptr;
    }
    return g_Scene->device != nullptr ? g_Scene : nullptr;
}

std::string BenchUtf8(kavrin::String* text)
{
    char* bytes = text != nullptr ? kavrin_string_to_utf8(text, nullptr) : nullptr;
    // Null text becomes an empty string. The bytes are copied before the buffer is released on the
    // next line.
    std::string result = bytes != nullptr ? bytes : "";
    kavrin_free(bytes);
    return result;
}

double EnginePick(PickScene& s)
{
    App::PickRequest request;
    request.camera = reinterpret_cast<ZolvaEngine::Camera*>(ScriptingWrapperFor(s.camera));
    s.TapPoint(request.tapX, request.tapY);
    request.handler = s.handler;
    request.colors = g_Picker;
    // Finds a part's pick material by name and returns null for a name that was never registered.
    // It captures the scene by reference, which holds because the request does not outlive this
    // function.
    request.pickMaterialOf = [&s](kavrin::String* key) -> ZolvaEngine::Material* {
        auto it = s.pickMaterials.find(BenchUtf8(key));
        return it == s.pickMaterials.end() ? nullptr : reinterpret_cast<ZolvaEngine::Material*>(ScriptingWrapperFor(it->second));
    };
    // The clock starts once the request is filled in, so the timing covers the frame and the pick,
    // not the setup.
    const auto t0 = std::chrono::steady_clock::now();
    s.device->BeginFrame();
    s.lastHit = App::PickingCamera_PickFor(s.picking, request);
    s.device->EndFrame();
    return SecondsSince(t0);
}

double DirectDrawAndRead(PickScene& s)
{
    const GLESEntryPoints& g = s.device->GetApi().gl;
    float x = 0, y = 0;
    s.TapPoint(x, y);
    const auto t0 = std::chrono::steady_clock::now();
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glViewport(0, 0, s.width, s.height);
    g.glEnable(GL_DEPTH_TEST);
    // glClear honours the depth mask, so writing must be on before the clear or the old depth
    // values would remain.
    g.glDepthMask(GL_TRUE);
    g.glDisable(GL_BLEND);
    g.glClearColor(0, 0, 0, 1);
    g.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    g.glUseProgram(s.gl.program);
    g.glBindVertexArray(s.gl.vao);
    const float t = std::tan(kFovDegrees * 0.5f * float(M_PI) / 180.0f), aspect = float(s.width) / float(s.height);
    const float n = 0.3f, f = 100.0f;
    for (int i = 0; i < kBoxCount; ++i)
    {
        // Column-major: scale and place the box, then a perspective looking along +z.
        const BoxPlace at = BoxAt(i);
        // a and b map depth so that clip z divided by w is -1 at the near plane and 1 at the far
        // one. With n = 0.3 and f = 100, a is about 1.006 and b about -0.602, and at z = 0.3 the
        // sum a * z + b is -0.3.
        const float sx = 1.0f / (t * aspect), sy = 1.0f / t, a = (f + n) / (f - n), b = -2.0f * f * n / (f - n);
        // The last entry of each column feeds w, which becomes kBoxSize * z + at.z, the point's
        // depth in front of the camera. The division by w then gives the perspective.
        const float mvp[16] = {sx * kBoxSize, 0, 0, 0, 0, sy * kBoxSize, 0, 0, 0, 0, a * kBoxSize, kBoxSize, sx * at.x, sy * at.y, a * at.z + b, at.z};
        g.glUniformMatrix4fv(s.gl.mvpAt, 1, GL_FALSE, mvp);
        const float colour[4] = {s.colours[i][0], s.colours[i][1], s.colours[i][2], 1.0f};
        g.glUniform4fv(s.gl.colourAt, 1, colour);
        // Twelve triangles of three indices, the six faces of a box.
        g.glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
    }
    uint8_t pixel[4] = {};
    // Reading the pixel makes the caller wait for the drawing to finish, so it must stay before
    // the clock is read; otherwise only the submission would be timed.
    g.glReadPixels(GLint(x), GLint(y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    const double seconds = SecondsSince(t0);
    // Unbound so that a later element buffer binding does not change this vertex array. The
    // invalidation after it matters because the next engine pick follows on the same context.
    g.glBindVertexArray(0);
    s.device->InvalidateState();
    benchmark::DoNotOptimize(pixel[0]);
    return seconds;
}

void BM_TapPick(benchmark::State& state)
{
    PickScene* scene = TheScene();
    if (scene == nullptr)
    {
        state.SkipWithError("no OpenGL ES device or scene");
        return;
    }
    PickScene& s = *scene;
    // The scene outlives a single run, so each run makes its device the current one and takes the
    // thread's ownership before it renders.
    SetGfxDevice(s.device);
    SetRealGfxDevice(s.device);
    s.device->AcquireThreadOwnership();
    s.UseView(int(state.range(0)));
    // Hands the boxes' transforms to the renderer scene before the first pick culls and draws
    // them.
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    // Untimed picks let first-use work happen before measuring. The last one must also hit, as a
    // miss would mean timing something other than a working pick.
    for (int k = 0; k < 5; ++k)
        EnginePick(s);
    if (!s.lastHit)
    {
        state.SkipWithError("the pick at the tapped part found no key");
        return;
    }
    // Both functions have the same signature and return their own measured seconds, so the
    // bookkeeping around them is not counted.
    RunBestOfAlternation(state, s, EnginePick, DirectDrawAndRead, 5, "pick/direct");
}
BENCHMARK(BM_TapPick)->Arg(64)->Arg(720)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_MAIN();

// A repaint of 500 styled boxes with labels (DejaVu Sans 16) through the immediate-mode GUI against
// its anchor: the same quads and the same cached text meshes drawn through the render layer and
// the device directly, with the same materials. The difference is the GUI's own work: state choice,
// content layout, text cache look-ups, clip-texture matrices. Goal: within 1.5x. Also counted:
// the GUI's heap allocations per repaint after warm-up (expected 0).

#include "Benchmarks/EngineBenchmarkMain.h"
#include "Benchmarks/GLES/GLESDeviceForBenchmarks.h"
#include "Benchmarks/Objects/ObjectLayerForBenchmarks.h"
#include "Benchmarks/PairedSamples.h"
#include "Modules/IMGUI/GUIClip.h"
#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/GUIStyleMeasure.h"
#include "Modules/IMGUI/GUITextureClip.h"
#include "Modules/TextRendering/CachedTextMesh.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderNameRegistry.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"
#include "Tools/ContentBuilder/BuiltinShaders.h"
#include "Tools/ContentBuilder/FontContent.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The screen is square and just large enough for the grid of boxes. At 20 boxes a row, 500 boxes
// make 25 rows, so a change to either constant has to be checked against the box spacing.
constexpr int kIMGUIBenchScreen = 256;
constexpr int kIMGUIBenchBoxes = 500;

class IMGUIBenchScreen : public ScreenManager
{
public:
    int GetWidth() override { return kIMGUIBenchScreen; }
    int GetHeight() override { return kIMGUIBenchScreen; }
};

// Everything a repaint needs, built once and shared by both sides. The screen and the text module
// are registered by address with the engine, so the scene has to outlive every GUI call.
struct IMGUIBenchScene
{
    GfxDeviceGLES* device = nullptr;
    IMGUIBenchScreen screen;
    TextRendering::TextRenderingModule text;
    GUIStyle style;
    GUIContent label;
    Texture2D* background = nullptr;
    TextRendering::Font* font = nullptr;
    std::vector<Object*> fontObjects;
    GUIState* gui = nullptr;
};

// Box i goes to column i % 20 and row i / 20, with a gap of one unit between neighbours so that no
// two overlap. The last one, i = 499, is column 19 and row 24: x = 228, y = 240, ending at 239 and
// 249, still inside the 256-unit screen.
Rectf IMGUIBenchBox(int i) { return Rectf(float(i % 20) * 12.0f, float(i / 20) * 10.0f, 11.0f, 9.0f); }

// Made once, never destroyed (see SharedBenchmarkDevice).
IMGUIBenchScene* IMGUIBenchMakeScene()
{
    static IMGUIBenchScene* scene = nullptr;
    if (scene != nullptr)
    {
        SharedBenchmarkDevice(kIMGUIBenchScreen, kIMGUIBenchScreen);
        return scene;
    }
    StartObjectLayerForBenchmarks();
    scene = new IMGUIBenchScene();
    scene->device = SharedBenchmarkDevice(kIMGUIBenchScreen, kIMGUIBenchScreen);
    if (scene->device == nullptr)
        return nullptr;
    // The mapper has to be in the manager context before the loop below, which writes each
    // compiled shader's name into its table.
    ScriptMapper* mapper = CreateObjectFromCode<ScriptMapper>();
    SetManagerInContext(ManagerContext::kScriptMapper, mapper);
    const char* const wanted[] = {"Hidden/Internal-GUITextureClip", "Hidden/Internal-GUITextureClipText", "Hidden/Internal-GUITexture",
                                  "Hidden/Internal-GUIRoundedRect"};
    for (const ContentBuilder::BuiltinShaderSource& builtin : ContentBuilder::GetBuiltinShaderSources())
        for (const char* name : wanted)
            if (std::strcmp(builtin.shaderName, name) == 0)
            {
                std::string error;
                Shader* shader = CreateShaderFromSource(builtin.source, &error);
                if (shader == nullptr)
                {
                    std::fprintf(stderr, "%s: %s\n", name, error.c_str());
                    return nullptr;
                }
                mapper->GetShaders().m_ObjectToName[PPtr<Shader>(shader)] = name;
            }
    // The entries were written straight into the map, so the name index is rebuilt once, after the
    // last of them.
    mapper->GetShaders().RebuildNameIndex();
    SetScreenManager(&scene->screen);
    SetTextRenderingInterface(&scene->text);
    if (!GUIStatesExist())
        CreateGUIStates();
    PushGUIDisplay(0);
    // The state is fetched after the display is pushed, and the pointer is kept for all later
    // repaints.
    scene->gui = &GetGUIState();

    GetGraphicsCaps().maxTextureSize = 4096;
    std::string error;
    scene->font = ContentBuilder::MakeDynamicFont(ContentBuilder::kDejaVuSansPath, "Bench GUI", "DejaVu Sans", 16, scene->fontObjects, &error);
    if (scene->font == nullptr)
    {
        std::fprintf(stderr, "No font: %s\n", error.c_str());
        return nullptr;
    }
    scene->font->AwakeFromLoad(kAwakeFromLoadDefault);
    scene->background = CreateObjectFromCode<Texture2D>();
    scene->background->InitTexture(4, 4, TextureFormat::RGBA32, 0, 1, -1);
    // 16 pixels fill the 4 x 4 texture exactly; the count passed to SetPixels32 must follow any
    // change of size.
    std::vector<ColorRGBA32> pixels(16, ColorRGBA32(90, 60, 30, 255));
    scene->background->SetPixels32(0, pixels.data(), 16);
    scene->background->Apply(false, false);
    // The style refers to the font and the background by instance ID, not by pointer.
    scene->style.font = scene->font->GetInstanceID();
    scene->style.states[0].background = scene->background->GetInstanceID();
    scene->style.states[0].textColor = {1.0f, 1.0f, 1.0f, 1.0f};
    // The anchor reads this same field to place its text, so both sides follow one alignment.
    scene->style.alignment = 4;
    // UTF-16 units with an explicit length of 3, so the array needs no terminator. All 500 boxes
    // share this one label.
    const uint16_t units[] = {'B', 'o', 'x'};
    scene->label.m_Text.CopyString(units, 3);
    return scene;
}

// Opens a repaint event and the clip state on it. The caller must close the clip state with End on
// the current event. The mouse sits at (-100, -100), outside every box, since the grid starts at
// (0, 0).
void IMGUIBenchBeginRepaint(IMGUIBenchScene& scene)
{
    InputEvent repaint{};
    repaint.type = kGUIRepaint;
    repaint.mousePosition[0] = repaint.mousePosition[1] = -100.0f;
    scene.gui->SetEvent(repaint);
    scene.gui->m_CanvasGUIState.m_ClipState.Begin(scene.gui->GetCurrentEvent());
}

void IMGUIBenchRepaint(IMGUIBenchScene& scene)
{
    IMGUIBenchBeginRepaint(scene);
    for (int i = 0; i < kIMGUIBenchBoxes; ++i)
        DoLabel(*scene.gui, IMGUIBenchBox(i), scene.label, scene.style);
    scene.gui->m_CanvasGUIState.m_ClipState.End(scene.gui->GetCurrentEvent());
}

// The anchor: the quads through the render layer with the clip material and the text meshes
// through the device, from a list made beforehand.
void IMGUIBenchDirect(IMGUIBenchScene& scene, const std::vector<TextRendering::CachedTextMesh*>& meshes,
                      const std::vector<Vector2f>& anchors)
{
    // The event and clip set-up is done here as well, so its cost falls on both sides and drops
    // out of the difference.
    IMGUIBenchBeginRepaint(scene);
    GfxDevice& device = GetGfxDevice();
    // Both materials are looked up once per repaint, outside the loop.
    Material* quadMaterial = GetGUITextureClipMaterial();
    Material* textMaterial = GetGUITextClipMaterial();
    ShaderRenderState& state = *GetGlobalShaderRenderStatePtr();
    for (int i = 0; i < kIMGUIBenchBoxes; ++i)
    {
        DrawGUITexture(IMGUIBenchBox(i), scene.background, ColorRGBA(255, 255, 255, 255), quadMaterial, -1);
        Matrix4x4f view;
        // The text mesh is moved to its box through the view matrix, so one mesh can serve at many
        // positions without its vertices being rewritten.
        view.SetTranslate(Vector3f(anchors[size_t(i)].x, anchors[size_t(i)].y, 0.0f));
        device.SetViewMatrix(view);
        // A result of -1 means the pass was not set, and the mesh is then not drawn.
        if (textMaterial->SetPass(0, state, 0) != -1)
            DrawMeshFromSystemMemory(TextRendering::kTextMeshChannelMask, *meshes[size_t(i)]->mesh, 0);
        // Back to identity, or the next box's quad would be drawn under this text's translation.
        device.SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    }
    scene.gui->m_CanvasGUIState.m_ClipState.End(scene.gui->GetCurrentEvent());
}

// Works in four steps whose order matters: warm the caches, collect the anchor's meshes and
// positions, count allocations with no device set, then time both sides in pairs with the device
// back in place.
void IMGUIRepaintVsDirectDraws(benchmark::State& state)
{
    IMGUIBenchScene* scene = IMGUIBenchMakeScene();
    if (scene == nullptr)
    {
        state.SkipWithError("no OpenGL ES device, shaders or font");
        return;
    }
    // Warm-up: materials, glyphs and text meshes exist; then the anchor's meshes and anchors.
    IMGUIBenchRepaint(*scene);
    IMGUIBenchRepaint(*scene);
    std::vector<TextRendering::CachedTextMesh*> meshes;
    std::vector<Vector2f> anchors;
    // GenerateText runs inside an open repaint, as it does when the GUI draws a label.
    IMGUIBenchBeginRepaint(*scene);
    for (int i = 0; i < kIMGUIBenchBoxes; ++i)
    {
        // The list only borrows these meshes and frees none of them, so they must stay valid until
        // the last timed run of the anchor.
        TextRendering::CachedTextMesh* mesh =
            GenerateText(scene->style, *scene->gui, IMGUIBenchBox(i), scene->label, ColorRGBA(255, 255, 255, 255));
        if (mesh == nullptr || mesh->mesh == nullptr)
        {
            state.SkipWithError("no text mesh");
            return;
        }
        meshes.push_back(mesh);
        // Meshes and anchors grow in step, so index i means the same box in both, and both hold
        // 500 entries when the anchor runs.
        anchors.push_back(SnapGUIPointToPixel(GUITextAnchorPoint(scene->style.alignment, IMGUIBenchBox(i), mesh->bounds.height)));
    }
    scene->gui->m_CanvasGUIState.m_ClipState.End(scene->gui->GetCurrentEvent());

    GfxDevice* device = &GetGfxDevice();
    // With the device set to null, the count leaves out what drawing through it would allocate.
    // The first repaint in this state is not counted, so one-time allocations on this path stay
    // out of the figure. The device must be restored before timing.
    SetGfxDevice(nullptr);
    IMGUIBenchRepaint(*scene);
    const uint64_t allocationsBefore = MemoryManager::GetThreadHeapAllocationCount();
    IMGUIBenchRepaint(*scene);
    const uint64_t guiAllocations = MemoryManager::GetThreadHeapAllocationCount() - allocationsBefore;
    SetGfxDevice(device);

    PairedSamples samples;
    // FinishRendering is inside the timed span, so that work a body hands to the device is charged
    // to that body and not to the one that runs next.
    auto timed = [&](auto body) {
        const auto start = std::chrono::steady_clock::now();
        body();
        device->FinishRendering();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state)
        samples.Run([&]() { return timed([&]() { IMGUIBenchRepaint(*scene); }); },
                    [&]() { return timed([&]() { IMGUIBenchDirect(*scene, meshes, anchors); }); });
    samples.Report(state, "gui_over_direct");
    // Taken from the single repaint counted before the loop, so it is not divided by the
    // iterations.
    state.counters["gui_allocations_per_repaint"] = double(guiAllocations);
}
}

// The iteration count is fixed, so the library does not search for one. An iteration covers both
// bodies, so its time is not the GUI's alone; the gui_over_direct figure is the one to compare.
BENCHMARK(IMGUIRepaintVsDirectDraws)->Unit(benchmark::kMicrosecond)->Iterations(40);

ZOLVA_ENGINE_BENCHMARK_MAIN()

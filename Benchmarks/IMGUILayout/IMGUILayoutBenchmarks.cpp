// One GUI frame of 500 controls (labels and buttons, alternating) in 50 columns through the
// automatic layout - the layout event that builds, measures and places the tree, then the repaint
// that replays it - against its anchor: the same 500 controls drawn in one repaint at the very
// rectangles that layout produced, handed over explicitly. The ratio (layout frame over fixed
// rectangles) is the price of the layout tree: building and measuring it once per frame, and the
// replay's look-ups. Also counted: the managed bytes a replayed event allocates after warm-up
// (expected 0), and those a layout event allocates (expected 0 too: it builds its tree from the
// nodes of the tree it replaces). No GPU device: the drawing does its CPU part (state choice, text
// generation through a fixed-advance stand-in) in both sides alike.
//
// The same frame against an outside anchor: Debian's Dear ImGui 1.86 (libimgui-dev, linked by this
// program only, through its public API) building the same 500 labels and buttons in 50 groups
// into its draw lists - one NewFrame, the window, groups and widgets, and Render - in the same
// process ("layout_frame_over_imgui"), with the script heap's collections a timed frame sets off
// ("collections_per_frame"). Its text goes through its own font atlas glyph by glyph,
// where ours reuses the text meshes its cache keeps (as the engine's text cache does between
// frames); neither side touches a GPU. Both sides have a font: ours a font object set as the
// GUI's default (the stand-in text ignores its faces), so no control takes the missing-font path,
// which logs an error each time text is measured or drawn.

#include "Benchmarks/EngineBenchmarkMain.h"
#include "Benchmarks/PairedSamples.h"
#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Modules/TextRendering/CachedTextMesh.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinCorlib.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Scripts/Engine/IMGUIModule/IMGUIModule.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace ZolvaEngine;

constexpr int kLayoutBenchColumns = 50;
constexpr int kLayoutBenchPerColumn = 10;
constexpr int32_t kLayoutBenchOwner = 4242;

class LayoutBenchScreen : public ScreenManager
{
public:
    int GetWidth() override { return 1024; }
    int GetHeight() override { return 8192; }
};

// Every character 8 points wide, a line 14 high; meshes are kept per text so that a warm repaint
// allocates nothing on the native side either.
class LayoutBenchText : public TextRendering::ITextRendering
{
public:
    TextRendering::CachedTextMesh* GetCachedTextMesh(const UTF16String& text, TextRendering::FontImpl*, int, int, bool, bool, ColorRGBA, int,
                                                     float, float, float, float, int, int) override
    {
        const int length = text.GetLength();
        if (length >= static_cast<int>(m_ByLength.size()))
            m_ByLength.resize(static_cast<size_t>(length) + 1);
        std::unique_ptr<TextRendering::CachedTextMesh>& mesh = m_ByLength[static_cast<size_t>(length)];
        if (mesh == nullptr)
        {
            mesh = std::make_unique<TextRendering::CachedTextMesh>();
            mesh->bounds = Rectf(0, 0, 8.0f * static_cast<float>(length), 14.0f);
        }
        return mesh.get();
    }
    Vector2f GetCursorPosition(TextRendering::CachedTextMesh&, const Rectf&, int) override { return Vector2f(0, 0); }
    int GetCursorIndex(TextRendering::CachedTextMesh&, const Rectf&, const Vector2f&) override { return 0; }
    void FlushCachedTextMeshes() override { m_ByLength.clear(); }
    int GetFittingCharacterCount(TextRendering::FontImpl&, const uint16_t*, int count, int, int, float) override { return count; }

private:
    std::vector<std::unique_ptr<TextRendering::CachedTextMesh>> m_ByLength;
};

struct LayoutBenchScene
{
    LayoutBenchScreen screen;
    LayoutBenchText text;
    ComponentGUIState ids;
    GUISkin* skin = nullptr;
    std::vector<kavrin::String*> texts;
    std::vector<Rect> rects;   // the laid-out rectangles, for the anchor
    uint32_t pin = 0;          // keeps the skin and texts alive
};

LayoutBenchScene* LayoutBenchMakeScene()
{
    static LayoutBenchScene* scene = nullptr;
    if (scene != nullptr)
        return scene;
    StartScriptingWithObjectLayerForBenchmarks("ZolvaEngine.IMGUIModule.dll");
    if (GetIMGUIInterface() == nullptr)
        IMGUIModule::Create();
    scene = new LayoutBenchScene();
    SetScreenManager(&scene->screen);
    SetTextRenderingInterface(&scene->text);
    GUIStyleSetDefaultFont(CreateObjectFromCode<TextRendering::Font>());
    scene->skin = GUISkin_New();
    for (ZolvaEngine::GUIStyle** slot : {&scene->skin->labelStyle, &scene->skin->buttonStyle})
    {
        *slot = GUIStyle_New();
        ::GUIStyle& native = *reinterpret_cast<::GUIStyle*>((*slot)->nativeStyle);
        native.padding = {4, 4, 2, 2};
        native.margin = {2, 2, 2, 2};
        native.stretchWidth = false;
    }
    auto* pinned = reinterpret_cast<kavrin::ArrayOf<kavrin::Object*>*>(
        kavrin_array_new(System_Object, static_cast<size_t>(kLayoutBenchColumns * kLayoutBenchPerColumn) + 1));
    pinned->data()[0] = reinterpret_cast<kavrin::Object*>(scene->skin);
    for (int i = 0; i < kLayoutBenchColumns * kLayoutBenchPerColumn; ++i)
    {
        char label[32];
        std::snprintf(label, sizeof(label), i % 2 == 0 ? "Label %d" : "Button %d", i);
        scene->texts.push_back(kavrin_string_new(label));
        pinned->data()[i + 1] = reinterpret_cast<kavrin::Object*>(scene->texts.back());
    }
    scene->pin = kavrin_gchandle_new(reinterpret_cast<kavrin::Object*>(pinned), false);
    return scene;
}

// Opens a GUI call of the benchmark's owner for one event, as the dispatcher does.
void LayoutBenchBegin(LayoutBenchScene& scene, int32_t type)
{
    GUIState& gui = GetGUIState();
    InputEvent event{};
    event.type = type;
    event.mousePosition[0] = event.mousePosition[1] = -100.0f;
    gui.SetEvent(event);
    gui.m_CanvasGUIState.m_ClipState.Begin(gui.GetCurrentEvent());
    gui.BeginOnGUI(scene.ids);
    GUI_Statics()->s_GUISkin = scene.skin;
}

void LayoutBenchEnd()
{
    GUIState& gui = GetGUIState();
    gui.EndOnGUI();
    gui.m_CanvasGUIState.m_ClipState.End(gui.GetCurrentEvent());
}

// The owner's OnGUI through the layout façade.
void LayoutBenchDeclare(LayoutBenchScene& scene)
{
    GUILayoutUtility_BeginPass(kLayoutBenchOwner);
    size_t i = 0;
    for (int column = 0; column < kLayoutBenchColumns; ++column)
    {
        GUIAutoLayout_BeginColumn(nullptr);
        for (int row = 0; row < kLayoutBenchPerColumn; ++row, ++i)
        {
            if (i % 2 == 0)
                GUIAutoLayout_AutoLabel(scene.texts[i], nullptr);
            else
                GUIAutoLayout_AutoButton(scene.texts[i], nullptr);
        }
        GUIAutoLayout_EndColumn();
    }
    GUIUtility_EndGUI(1);
}

void LayoutBenchFrame(LayoutBenchScene& scene)
{
    for (int32_t type : {kGUILayout, kGUIRepaint})
    {
        LayoutBenchBegin(scene, type);
        LayoutBenchDeclare(scene);
        LayoutBenchEnd();
    }
}

// The anchor: one repaint of the same controls at the rectangles handed over.
void LayoutBenchFixedRects(LayoutBenchScene& scene)
{
    LayoutBenchBegin(scene, kGUIRepaint);
    for (size_t i = 0; i < scene.rects.size(); ++i)
    {
        ZolvaEngine::GUIContent* content = GUIContent_Scratch(scene.texts[i]);
        if (i % 2 == 0)
            GUI_TextLabel(scene.rects[i], content, scene.skin->labelStyle);
        else
            GUI_PushButton(scene.rects[i], content, scene.skin->buttonStyle);
    }
    LayoutBenchEnd();
}

// The log lines one frame writes: a warm frame must write none, or it would time the log.
int LayoutBenchLinesLoggedByFrame(LayoutBenchScene& scene)
{
    int lines = 0;
    const LogHandlerFunction count = [](LogType, const char*, void* counter) { ++*static_cast<int*>(counter); };
    RegisterLogHandler(count, &lines);
    LayoutBenchFrame(scene);
    UnregisterLogHandler(count, &lines);
    return lines;
}

// The rectangles the layout gave the controls: their entries in the owner's columns.
bool LayoutBenchCollectRects(LayoutBenchScene& scene)
{
    scene.rects.clear();
    GUILayoutGroup* root = GUILayoutUtility_SelectLayoutState(kLayoutBenchOwner, false)->topGroup;
    if (root == nullptr || GUILayoutGroup_EntryCount(root) != kLayoutBenchColumns)
        return false;
    root->nextEntryIndex = 0;
    for (int column = 0; column < kLayoutBenchColumns; ++column)
    {
        auto* group = reinterpret_cast<GUILayoutGroup*>(GUILayoutGroup_NextEntry(root));
        if (group == nullptr || GUILayoutGroup_EntryCount(group) != kLayoutBenchPerColumn)
            return false;
        group->nextEntryIndex = 0;
        for (int row = 0; row < kLayoutBenchPerColumn; ++row)
        {
            const Rect rect = GUILayoutGroup_NextEntry(group)->rect;
            // Laid out, not the layout event's placeholder: text of 7 or more characters, padded.
            if (rect.m_Width < 8.0f * 7.0f + 8.0f || rect.m_Height < 14.0f)
                return false;
            scene.rects.push_back(rect);
        }
        group->nextEntryIndex = 0;
    }
    root->nextEntryIndex = 0;
    return true;
}

// The anchor's context, made once: a display tall enough that none of the 500 controls is
// clipped away (so every one is built into the draw lists), its default font atlas built, no
// settings file.
constexpr float kAnchorDisplayW = 1024.0f, kAnchorDisplayH = 16384.0f;

bool AnchorMakeContext()
{
    static bool made = false;
    if (made)
        return true;
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(kAnchorDisplayW, kAnchorDisplayH);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    made = pixels != nullptr && width > 0 && height > 0;
    return made;
}

// One anchor frame: the same controls, a group per column, built into the frame's draw lists.
const ImDrawData* AnchorFrame(const std::vector<std::string>& labels)
{
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(kAnchorDisplayW, kAnchorDisplayH));
    ImGui::Begin("IMGUILayoutBench", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove);
    size_t i = 0;
    for (int column = 0; column < kLayoutBenchColumns; ++column)
    {
        ImGui::BeginGroup();
        for (int row = 0; row < kLayoutBenchPerColumn; ++row, ++i)
        {
            if (i % 2 == 0)
                ImGui::TextUnformatted(labels[i].c_str());
            else
                ImGui::Button(labels[i].c_str());
        }
        ImGui::EndGroup();
    }
    ImGui::End();
    ImGui::Render();
    return ImGui::GetDrawData();
}

// What the anchor must have built at least: a quad per visible glyph of every control and one per
// button face. Fewer vertices would mean controls were clipped or skipped.
int AnchorMinimumVertices(const std::vector<std::string>& labels)
{
    int quads = 0;
    for (size_t i = 0; i < labels.size(); ++i)
    {
        for (char c : labels[i])
            quads += c != ' ' ? 1 : 0;
        quads += i % 2 == 1 ? 1 : 0;
    }
    return quads * 4;
}

void IMGUILayoutFrameVsFixedRectsBody(benchmark::State& state);
void IMGUILayoutFrameVsImGuiBody(benchmark::State& state);

// A managed exception out of the GUI code ends the benchmark with its class and message.
template <void (*Body)(benchmark::State&)>
void IMGUILayoutReportingExceptions(benchmark::State& state)
{
    try
    {
        Body(state);
    }
    catch (const kavrin::ManagedException& exception)
    {
        std::string what = kavrin_class_get_full_name(kavrin_object_get_class(exception.exception()));
        if (kavrin::String* message = kavrin_exception_get_message(exception.exception()))
        {
            char* utf8 = kavrin_string_to_utf8(message, nullptr);
            what += std::string(": ") + utf8;
            kavrin_free(utf8);
        }
        state.SkipWithError(what.c_str());
    }
}

void IMGUILayoutFrameVsFixedRectsBody(benchmark::State& state)
{
    LayoutBenchScene* scene = LayoutBenchMakeScene();
    if (scene == nullptr)
    {
        state.SkipWithError("no script layer");
        return;
    }
    LayoutBenchFrame(*scene);
    if (LayoutBenchLinesLoggedByFrame(*scene) != 0)
    {
        state.SkipWithError("a warm frame wrote to the log");
        return;
    }
    if (!LayoutBenchCollectRects(*scene))
    {
        state.SkipWithError("the layout tree is not the one declared");
        return;
    }
    LayoutBenchFixedRects(*scene);

    // A replayed event after warm-up: the tree of the layout event before it handed out again
    // (every event follows a layout event of its own, as the dispatcher runs them).
    const uint64_t beforeLayout = kavrin_gc_get_allocated_bytes();
    LayoutBenchBegin(*scene, kGUILayout);
    LayoutBenchDeclare(*scene);
    LayoutBenchEnd();
    const uint64_t layoutBytes = kavrin_gc_get_allocated_bytes() - beforeLayout;
    const uint64_t before = kavrin_gc_get_allocated_bytes();
    LayoutBenchBegin(*scene, kGUIRepaint);
    LayoutBenchDeclare(*scene);
    LayoutBenchEnd();
    const uint64_t replayBytes = kavrin_gc_get_allocated_bytes() - before;

    PairedSamples samples;
    for (auto _ : state)
        samples.Run([&]() { return PairedSamples::Seconds([&]() { LayoutBenchFrame(*scene); }); },
                    [&]() { return PairedSamples::Seconds([&]() { LayoutBenchFixedRects(*scene); }); });
    samples.Report(state, "layout_frame_over_fixed_rects");
    state.counters["managed_bytes_per_replayed_event"] = double(replayBytes);
    state.counters["managed_bytes_per_layout_event"] = double(layoutBytes);
}

void IMGUILayoutFrameVsImGuiBody(benchmark::State& state)
{
    LayoutBenchScene* scene = LayoutBenchMakeScene();
    if (scene == nullptr)
    {
        state.SkipWithError("no script layer");
        return;
    }
    if (!AnchorMakeContext())
    {
        state.SkipWithError("the anchor's font atlas was not built");
        return;
    }
    std::vector<std::string> labels;
    for (int i = 0; i < kLayoutBenchColumns * kLayoutBenchPerColumn; ++i)
    {
        char* utf8 = kavrin_string_to_utf8(scene->texts[static_cast<size_t>(i)], nullptr);
        labels.emplace_back(utf8);
        kavrin_free(utf8);
    }
    LayoutBenchFrame(*scene);
    if (LayoutBenchLinesLoggedByFrame(*scene) != 0)
    {
        state.SkipWithError("a warm frame wrote to the log");
        return;
    }
    if (!LayoutBenchCollectRects(*scene) || scene->rects.size() != labels.size())
    {
        state.SkipWithError("the layout tree is not the one declared");
        return;
    }
    // Warm frames: the anchor's window and ids exist, its buffers have grown.
    AnchorFrame(labels);
    const ImDrawData* built = AnchorFrame(labels);
    const int minimum = AnchorMinimumVertices(labels);
    if (built == nullptr || !built->Valid || built->TotalVtxCount < minimum)
    {
        state.SkipWithError("the anchor did not build every control into its draw lists");
        return;
    }

    PairedSamples samples;
    int vertices = 0;
    const uint64_t collectionsBefore = kavrin_gc_collection_count();
    for (auto _ : state)
        samples.Run([&]() { return PairedSamples::Seconds([&]() { LayoutBenchFrame(*scene); }); },
                    [&]() {
                        return PairedSamples::Seconds([&]() {
                            const ImDrawData* data = AnchorFrame(labels);
                            vertices = data != nullptr ? data->TotalVtxCount : 0;
                        });
                    });
    samples.Report(state, "layout_frame_over_imgui");
    // The script heap's collections a frame (0 while the layout event reuses the replaced tree).
    state.counters["collections_per_frame"] = double(kavrin_gc_collection_count() - collectionsBefore) / double(state.iterations());
    state.counters["anchor_vertices"] = double(vertices);
    state.counters["controls"] = double(labels.size());
}

void IMGUILayoutFrameVsFixedRects(benchmark::State& state) { IMGUILayoutReportingExceptions<IMGUILayoutFrameVsFixedRectsBody>(state); }
void IMGUILayoutFrameVsImGui(benchmark::State& state) { IMGUILayoutReportingExceptions<IMGUILayoutFrameVsImGuiBody>(state); }
}

BENCHMARK(IMGUILayoutFrameVsFixedRects)->Unit(benchmark::kMicrosecond)->Iterations(60);
BENCHMARK(IMGUILayoutFrameVsImGui)->Unit(benchmark::kMicrosecond)->Iterations(60);

ZOLVA_ENGINE_BENCHMARK_MAIN()

// Immediate-mode GUI drawing on the OpenGL ES device (llvmpipe, 128 x 128): styled boxes and labels
// drawn through the clip shaders during a repaint, read back and compared with the colours and the
// clip rectangle the test computes itself. Runs in its own process: it installs the main device,
// the script mapper, the screen, the text module and the GUI states.

#include "Modules/IMGUI/GUIClip.h"
#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/GUITextureClip.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerFrame.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderNameRegistry.h"
#include "Runtime/Testing/LogCapture.h"
#include "Tools/ContentBuilder/BuiltinShaders.h"
#include "Tools/ContentBuilder/FontContent.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <cstring>
#include <string>
#include <vector>

using namespace glestest;

namespace
{
constexpr int kIMGUIScreen = 128;

class IMGUIDrawScreen : public ScreenManager
{
public:
    int GetWidth() override { return kIMGUIScreen; }
    int GetHeight() override { return kIMGUIScreen; }
};

struct IMGUIPixel
{
    int r, g, b;
};

class IMGUIDrawGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureShaderRuntimeForTests();
        if (!device)
            device = MakeDevice(kGLLevelES3, kIMGUIScreen, kIMGUIScreen);
        ASSERT_NE(device, nullptr);
        SetGfxDevice(device.get());
        SetRealGfxDevice(device.get());
        SetSupportedGLESProgramTypes(1u << 4);
        mapper = CreateObjectFromCode<ScriptMapper>();
        SetManagerInContext(ManagerContext::kScriptMapper, mapper);
        for (const ContentBuilder::BuiltinShaderSource& builtin : ContentBuilder::GetBuiltinShaderSources())
        {
            // The render layer's own GUI materials are made beside the clip ones on first draw.
            const char* const wanted[] = {"Hidden/Internal-GUITextureClip", "Hidden/Internal-GUITextureClipText", "Hidden/Internal-GUITexture",
                                          "Hidden/Internal-GUIRoundedRect"};
            bool keep = false;
            for (const char* name : wanted)
                keep = keep || std::strcmp(builtin.shaderName, name) == 0;
            if (!keep)
                continue;
            Shader* shader = made.LoadShader(builtin.source);
            ASSERT_NE(nullptr, shader) << builtin.shaderName;
            EXPECT_TRUE(shader->IsSupported()) << builtin.shaderName;
            mapper->GetShaders().m_ObjectToName[PPtr<Shader>(shader)] = builtin.shaderName;
        }
        mapper->GetShaders().RebuildNameIndex();

        savedScreen = GetScreenManagerPtr();
        SetScreenManager(&screen);
        savedText = GetTextRenderingInterface();
        SetTextRenderingInterface(&text);
        if (!GUIStatesExist())
            CreateGUIStates();
        ASSERT_TRUE(PushGUIDisplay(0));
        gui = &GetGUIState();
        gui->m_Enabled = 1;
        gui->m_Color = gui->m_BackgroundColor = gui->m_ContentColor = ColorRGBAf(1, 1, 1, 1);

        device->SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
        device->Clear(kGfxClearAll, ColorRGBAf(10.0f / 255.0f, 20.0f / 255.0f, 30.0f / 255.0f, 1.0f), 1.0f, 0);
        BeginRepaint();
    }

    void TearDown() override
    {
        EXPECT_EQ(expectedErrors, log.Count(kLogTypeError)) << "drawing logs no other error";
        EXPECT_EQ(0u, log.Count(kLogTypeWarning)) << "drawing logs no warning";
        gui->m_CanvasGUIState.m_ClipState.EndWithoutCheck(gui->GetCurrentEvent());
        PopGUIDisplay();
        SetTextRenderingInterface(savedText);
        SetScreenManager(savedScreen);
        SetGUITextureScreenSize(0.0f, 0.0f);
        SetGUITextureMatrices(Matrix4x4f(Matrix4x4f::kIdentity), Matrix4x4f(Matrix4x4f::kIdentity));
        for (Object* object : fontObjects)
            DestroySingleObject(object);
        fontObjects.clear();
        if (savedMaxTexture != 0)
            GetGraphicsCaps().maxTextureSize = savedMaxTexture;
        // The clip texture and materials the clipped draws made go before the shaders they use.
        DestroyGUIClipObjects();
        made.DestroyAll();
        SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
        DestroySingleObject(mapper);
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }

    static void TearDownTestSuite() { device.reset(); }

    // A repaint event made current and the clip stack opened: the device set-up of the repaint.
    void BeginRepaint()
    {
        InputEvent repaint{};
        repaint.type = kGUIRepaint;
        gui->SetEvent(repaint);
        gui->m_CanvasGUIState.m_ClipState.Begin(gui->GetCurrentEvent());
    }

    void PushClip(const Rectf& rect)
    {
        gui->m_CanvasGUIState.m_ClipState.Push(gui->GetCurrentEvent(), rect, Vector2f(0, 0), Vector2f(0, 0), false);
    }

    Texture2D* SolidTexture(ColorRGBA32 colour)
    {
        Texture2D* texture = made.Keep(CreateObjectFromCode<Texture2D>());
        EXPECT_TRUE(texture->InitTexture(4, 4, TextureFormat::RGBA32, 0, 1, -1));
        std::vector<ColorRGBA32> pixels(16, colour);
        texture->SetPixels32(0, pixels.data(), int(pixels.size()));
        texture->SetFilterMode(0);
        texture->Apply(false, false);
        return texture;
    }

    TextRendering::Font* DejaVu()
    {
        savedMaxTexture = GetGraphicsCaps().maxTextureSize;
        GetGraphicsCaps().maxTextureSize = 4096;
        std::string error;
        TextRendering::Font* font = ContentBuilder::MakeDynamicFont(ContentBuilder::kDejaVuSansPath, "GUI Font", "DejaVu Sans", 16, fontObjects, &error);
        EXPECT_NE(nullptr, font) << error;
        if (font != nullptr)
            font->AwakeFromLoad(kAwakeFromLoadDefault);
        return font;
    }

    // The pixel at GUI point (x, y) of the read-back image (GUI y grows downward, rows upward).
    static IMGUIPixel At(const std::vector<uint8_t>& image, int x, int y)
    {
        const size_t i = size_t(((kIMGUIScreen - 1 - y) * kIMGUIScreen + x) * 4);
        return {image[i], image[i + 1], image[i + 2]};
    }

    static bool IsBackground(const IMGUIPixel& p) { return p.r == 10 && p.g == 20 && p.b == 30; }

    static std::unique_ptr<GfxDeviceGLES> device;
    LogCapture log;
    size_t expectedErrors = 0;
    ScriptMapper* mapper = nullptr;
    MadeObjectsGLES made;
    IMGUIDrawScreen screen;
    ScreenManager* savedScreen = nullptr;
    TextRendering::TextRenderingModule text;
    TextRendering::ITextRendering* savedText = nullptr;
    std::vector<Object*> fontObjects;
    int savedMaxTexture = 0;
    GUIState* gui = nullptr;
};

std::unique_ptr<GfxDeviceGLES> IMGUIDrawGLESTest::device;

GUIContent IMGUIDrawText(const char* utf8)
{
    GUIContent content;
    std::vector<uint16_t> units(utf8, utf8 + std::strlen(utf8));
    content.m_Text.CopyString(units.data(), int32_t(units.size()));
    return content;
}
}

// The box's background covers exactly the clip rectangle it overflows, in the texture's colour
// times the GUI colours: exact when enabled, blended at half alpha when the GUI is disabled.
TEST_F(IMGUIDrawGLESTest, StyledBoxFillsExactlyItsClipRectangleInTheStateColour)
{
    const ColorRGBA32 texel(200, 100, 50, 255);
    const struct
    {
        bool enabled;
        int tolerance;
    } cases[] = {{true, 0}, {false, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.enabled ? "enabled" : "disabled");
        device->Clear(kGfxClearAll, ColorRGBAf(10.0f / 255.0f, 20.0f / 255.0f, 30.0f / 255.0f, 1.0f), 1.0f, 0);
        BeginRepaint();
        gui->m_Enabled = c.enabled ? 1 : 0;
        GUIStyle style;
        style.states[kGUIStyleNormal].background = SolidTexture(texel)->GetInstanceID();
        const Rectf clip(20.0f, 24.0f, 40.0f, 30.0f);
        PushClip(clip);
        Draw(style, *gui, Rectf(-10.0f, -10.0f, 100.0f, 100.0f), GUIContent(), false, false, false, false);
        gui->m_CanvasGUIState.m_ClipState.Pop(gui->GetCurrentEvent());
        gui->m_Enabled = 1;

        // Disabled: the tint's alpha is half (128 of 255) over the cleared background.
        const float a = c.enabled ? 1.0f : 128.0f / 255.0f;
        const IMGUIPixel inside = {int(std::lround(texel.r * a + 10 * (1 - a))), int(std::lround(texel.g * a + 20 * (1 - a))),
                                   int(std::lround(texel.b * a + 30 * (1 - a)))};
        const std::vector<uint8_t> image = ReadAll(*device, kIMGUIScreen, kIMGUIScreen);
        int wrong = 0, covered = 0;
        for (int y = 0; y < kIMGUIScreen; ++y)
            for (int x = 0; x < kIMGUIScreen; ++x)
            {
                const bool in = x >= clip.x && x < clip.x + clip.width && y >= clip.y && y < clip.y + clip.height;
                const IMGUIPixel want = in ? inside : IMGUIPixel{10, 20, 30};
                const IMGUIPixel got = At(image, x, y);
                covered += in ? 1 : 0;
                if ((std::abs(got.r - want.r) > c.tolerance || std::abs(got.g - want.g) > c.tolerance ||
                     std::abs(got.b - want.b) > c.tolerance) && ++wrong <= 4)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is (" << got.r << ", " << got.g << ", " << got.b << "), expected ("
                                  << want.r << ", " << want.g << ", " << want.b << ")";
            }
        EXPECT_EQ(0, wrong);
        EXPECT_EQ(1200, covered);
    }
}

// A label wider than its clip: every glyph pixel lies inside the clip rectangle, and the same
// label unclipped does reach outside it (so the clip is what cut it).
TEST_F(IMGUIDrawGLESTest, ClippedLabelCoverageStaysInsideTheClipRectangle)
{
    TextRendering::Font* font = DejaVu();
    ASSERT_NE(nullptr, font);
    GUIStyle style;
    style.font = font->GetInstanceID();
    style.states[kGUIStyleNormal].textColor = {1.0f, 1.0f, 1.0f, 1.0f};
    const GUIContent label = IMGUIDrawText("HHHHHHHHHHHH");
    const Rectf clip(30.0f, 40.0f, 40.0f, 12.0f);
    const struct
    {
        bool clipped;
    } cases[] = {{true}, {false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.clipped ? "clipped" : "unclipped");
        device->Clear(kGfxClearAll, ColorRGBAf(10.0f / 255.0f, 20.0f / 255.0f, 30.0f / 255.0f, 1.0f), 1.0f, 0);
        BeginRepaint();
        // The label is placed in screen points either way: inside the clip its rectangle is local.
        if (c.clipped)
        {
            PushClip(clip);
            DoLabel(*gui, Rectf(-20.0f, -6.0f, 200.0f, 24.0f), label, style);
            gui->m_CanvasGUIState.m_ClipState.Pop(gui->GetCurrentEvent());
        }
        else
        {
            DoLabel(*gui, Rectf(10.0f, 34.0f, 200.0f, 24.0f), label, style);
        }
        const std::vector<uint8_t> image = ReadAll(*device, kIMGUIScreen, kIMGUIScreen);
        int inside = 0, outside = 0;
        for (int y = 0; y < kIMGUIScreen; ++y)
            for (int x = 0; x < kIMGUIScreen; ++x)
            {
                if (IsBackground(At(image, x, y)))
                    continue;
                const bool in = x >= clip.x && x < clip.x + clip.width && y >= clip.y && y < clip.y + clip.height;
                (in ? inside : outside) += 1;
            }
        EXPECT_GT(inside, 20);
        if (c.clipped)
            EXPECT_EQ(0, outside);
        else
            EXPECT_GT(outside, 20);
    }
}

// The repaint projection maps GUI points (y down) onto pixels, and inside a clip its local points
// start at the clip's corner; the clip-texture matrix of the clip area reaches the device.
TEST_F(IMGUIDrawGLESTest, RepaintSetsTheProjectionAndTheClipTextureMatrix)
{
    PushClip(Rectf(16.0f, 8.0f, 32.0f, 64.0f));
    const Matrix4x4f& projection = device->GetProjectionMatrix();
    const struct
    {
        Vector2f local;
        Vector2f ndc;
    } cases[] = {{Vector2f(0, 0), Vector2f(16.0f / 64.0f - 1.0f, 1.0f - 8.0f / 64.0f)},
                 {Vector2f(32, 64), Vector2f(48.0f / 64.0f - 1.0f, 1.0f - 72.0f / 64.0f)}};
    for (const auto& c : cases)
    {
        const Vector2f p = GUIClipProjectPoint(projection, c.local);
        EXPECT_NEAR(c.ndc.x, p.x, 1e-5f);
        EXPECT_NEAR(c.ndc.y, p.y, 1e-5f);
    }
    const Matrix4x4f& clipMatrix = device->GetBuiltinParamValues().matrices[14];
    EXPECT_NEAR(0.875f / 32.0f, clipMatrix.Get(0, 0), 1e-7f);
    EXPECT_NEAR(0.875f / 64.0f, clipMatrix.Get(1, 1), 1e-7f);
    EXPECT_NEAR(0.0625f, clipMatrix.Get(0, 3), 1e-7f);
    EXPECT_NEAR(0.0625f, clipMatrix.Get(1, 3), 1e-7f);
    gui->m_CanvasGUIState.m_ClipState.Pop(gui->GetCurrentEvent());
}

// After a warm-up repaint, the GUI's own work of repainting styled boxes, clipped labels and a
// button allocates nothing: the clip stack keeps its room, text meshes come from the cache,
// tooltips reuse their string. The device is taken away while counting, so the count is the GUI's
// (the render layer's dynamic vertex chunks are the device's own business).
TEST_F(IMGUIDrawGLESTest, RepaintAllocatesNothingAfterWarmUp)
{
    TextRendering::Font* font = DejaVu();
    ASSERT_NE(nullptr, font);
    GUIStyle style;
    style.font = font->GetInstanceID();
    style.states[kGUIStyleNormal].background = SolidTexture(ColorRGBA32(90, 60, 30, 255))->GetInstanceID();
    style.states[kGUIStyleNormal].textColor = {1.0f, 1.0f, 1.0f, 1.0f};
    style.padding = {2, 2, 2, 2};
    GUIContent label = IMGUIDrawText("Box");
    label.m_Tooltip.CopyString(label.m_Text.GetText(), label.m_Text.GetLength());
    auto repaint = [&]() {
        BeginRepaint();
        for (int i = 0; i < 20; ++i)
        {
            const Rectf rect(float(i % 5) * 24.0f, float(i / 5) * 24.0f, 22.0f, 20.0f);
            PushClip(Rectf(rect.x, rect.y, 20.0f, 18.0f));
            DoLabel(*gui, Rectf(0.0f, 0.0f, 22.0f, 20.0f), label, style);
            gui->m_CanvasGUIState.m_ClipState.Pop(gui->GetCurrentEvent());
        }
        DoButton(*gui, Rectf(0.0f, 100.0f, 60.0f, 20.0f), label, style);
        gui->m_CanvasGUIState.m_ClipState.End(gui->GetCurrentEvent());
    };
    repaint();
    repaint();
    SetGfxDevice(nullptr);
    repaint();
    const uint64_t before = MemoryManager::GetThreadHeapAllocationCount();
    for (int frame = 0; frame < 3; ++frame)
        repaint();
    const uint64_t after = MemoryManager::GetThreadHeapAllocationCount();
    SetGfxDevice(device.get());
    EXPECT_EQ(before, after);
    EXPECT_NE(nullptr, gui->m_HoverTooltip) << "the label under the mouse (0, 0) sets the hover tooltip every repaint";
}

// A clipping style whose text overflows its padded rectangle draws its glyphs only inside that
// rectangle; the same style overflowing (clipping 0) reaches past it.
TEST_F(IMGUIDrawGLESTest, ClippingStyleCutsOverflowingTextAtItsPaddedRectangle)
{
    TextRendering::Font* font = DejaVu();
    ASSERT_NE(nullptr, font);
    const GUIContent label = IMGUIDrawText("HHHHHHHHHHHH");
    const Rectf rect(20.0f, 30.0f, 40.0f, 28.0f);
    const Rectf padded(rect.x + 4.0f, rect.y + 4.0f, rect.width - 8.0f, rect.height - 8.0f);
    const struct
    {
        int textClipping;
    } cases[] = {{1}, {0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.textClipping);
        device->Clear(kGfxClearAll, ColorRGBAf(10.0f / 255.0f, 20.0f / 255.0f, 30.0f / 255.0f, 1.0f), 1.0f, 0);
        BeginRepaint();
        GUIStyle style;
        style.font = font->GetInstanceID();
        style.states[kGUIStyleNormal].textColor = {1.0f, 1.0f, 1.0f, 1.0f};
        style.padding = {4, 4, 4, 4};
        style.textClipping = c.textClipping;
        DoLabel(*gui, rect, label, style);
        const std::vector<uint8_t> image = ReadAll(*device, kIMGUIScreen, kIMGUIScreen);
        int inside = 0, outside = 0;
        for (int y = 0; y < kIMGUIScreen; ++y)
            for (int x = 0; x < kIMGUIScreen; ++x)
            {
                if (IsBackground(At(image, x, y)))
                    continue;
                const bool in = x >= padded.x && x < padded.x + padded.width && y >= padded.y && y < padded.y + padded.height;
                (in ? inside : outside) += 1;
            }
        EXPECT_GT(inside, 20);
        if (c.textClipping == 1)
            EXPECT_EQ(0, outside);
        else
            EXPECT_GT(outside, 20);
    }
}

// Bad rectangles: one with a NaN or an infinity is refused with an error and draws nothing; a huge
// finite one is drawn cut at the clip rectangle.
TEST_F(IMGUIDrawGLESTest, NonFiniteRectanglesAreRefusedAndHugeOnesAreCutAtTheClip)
{
    GUIStyle style;
    style.states[kGUIStyleNormal].background = SolidTexture(ColorRGBA32(200, 100, 50, 255))->GetInstanceID();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Rectf refused[] = {Rectf(nan, 0, 10, 10), Rectf(0, nan, 10, 10), Rectf(0, 0, nan, 10), Rectf(0, 0, 10, inf)};
    for (const Rectf& rect : refused)
        Draw(style, *gui, rect, GUIContent(), false, false, false, false);
    EXPECT_EQ(4u, log.Count(LogExpectation().Type(kLogTypeError).Message("GUIStyle draw refused: the rectangle is not finite")));
    expectedErrors = 4;
    std::vector<uint8_t> image = ReadAll(*device, kIMGUIScreen, kIMGUIScreen);
    int drawn = 0;
    for (int y = 0; y < kIMGUIScreen; ++y)
        for (int x = 0; x < kIMGUIScreen; ++x)
            drawn += IsBackground(At(image, x, y)) ? 0 : 1;
    EXPECT_EQ(0, drawn);

    const Rectf clip(8.0f, 16.0f, 24.0f, 32.0f);
    PushClip(clip);
    Draw(style, *gui, Rectf(-1e30f, -1e30f, 2e30f, 2e30f), GUIContent(), false, false, false, false);
    gui->m_CanvasGUIState.m_ClipState.Pop(gui->GetCurrentEvent());
    image = ReadAll(*device, kIMGUIScreen, kIMGUIScreen);
    int wrong = 0;
    for (int y = 0; y < kIMGUIScreen; ++y)
        for (int x = 0; x < kIMGUIScreen; ++x)
        {
            const bool in = x >= clip.x && x < clip.x + clip.width && y >= clip.y && y < clip.y + clip.height;
            const IMGUIPixel p = At(image, x, y);
            const bool box = p.r == 200 && p.g == 100 && p.b == 50;
            wrong += in == box ? 0 : 1;
        }
    EXPECT_EQ(0, wrong);
}

namespace
{
// A component as the script bridge makes one, whose OnGUI draws a styled box, a label clipped to
// a part of it and a button, and remembers a click.
struct IMGUIDrawComponent
{
    GUIBehaviourNode node;
    ComponentGUIState ids;
    const GUIStyle* box = nullptr;
    const GUIStyle* button = nullptr;
    const GUIContent* label = nullptr;
    bool clicked = false;

    IMGUIDrawComponent()
    {
        node.owner = this;
        node.usesLayout = false;
        node.call = &Call;
        node.state = [](void* owner) { return &static_cast<IMGUIDrawComponent*>(owner)->ids; };
    }
    static bool Call(void* owner, int32_t, int32_t, int32_t)
    {
        IMGUIDrawComponent& self = *static_cast<IMGUIDrawComponent*>(owner);
        GUIState& gui = GetGUIState();
        InputEvent& event = gui.GetCurrentEvent();
        ClipStackState& clip = gui.m_CanvasGUIState.m_ClipState;
        clip.Begin(event);
        gui.BeginOnGUI(self.ids);
        if (event.type == kGUIRepaint)
            Draw(*self.box, gui, Rectf(10.0f, 10.0f, 60.0f, 40.0f), GUIContent(), false, false, false, false);
        clip.Push(event, Rectf(14.0f, 14.0f, 30.0f, 12.0f), Vector2f(0, 0), Vector2f(0, 0), false);
        DoLabel(gui, Rectf(-4.0f, -4.0f, 120.0f, 20.0f), *self.label, *self.box);
        clip.Pop(event);
        if (DoButton(gui, Rectf(20.0f, 70.0f, 40.0f, 20.0f), GUIContent(), *self.button))
            self.clicked = true;
        gui.EndOnGUI();
        clip.End(event);
        return event.type == kGUIUsed;
    }
};
}

// End to end through the dispatcher: a click on the button (down and up inside) sets the
// component's flag; the repaint of the display draws the box in its exact colour, the label's
// glyphs only inside its clip, and the button.
TEST_F(IMGUIDrawGLESTest, DispatchedComponentDrawsBoxClippedLabelAndButtonAndTakesAClick)
{
    TextRendering::Font* font = DejaVu();
    ASSERT_NE(nullptr, font);
    GUIStyle box, button;
    box.font = font->GetInstanceID();
    box.states[kGUIStyleNormal].background = SolidTexture(ColorRGBA32(200, 100, 50, 255))->GetInstanceID();
    box.states[kGUIStyleNormal].textColor = {1.0f, 1.0f, 1.0f, 1.0f};
    button.states[kGUIStyleNormal].background = SolidTexture(ColorRGBA32(40, 160, 90, 255))->GetInstanceID();
    const GUIContent label = IMGUIDrawText("HHHHHHHHHHHH");
    gui->m_CanvasGUIState.m_ClipState.EndWithoutCheck(gui->GetCurrentEvent());
    PopGUIDisplay();
    GUIManager::Initialize();
    IMGUIDrawComponent component;
    component.box = &box;
    component.button = &button;
    component.label = &label;
    GUIManager::Get()->AddGUIBehaviour(component.node);

    for (int32_t type : {kGUIMouseDown, kGUIMouseUp})
    {
        InputEvent event(0);
        event.type = type;
        event.mousePosition[0] = 30.0f;
        event.mousePosition[1] = 80.0f;
        GUIManager::Get()->DispatchEvent(event, true);
        EXPECT_EQ(kGUIUsed, event.type);
    }
    EXPECT_TRUE(component.clicked);

    {
        InputEvent away(0);
        away.type = kGUIMouseMove;
        away.mousePosition[0] = away.mousePosition[1] = 120.0f;
        GUIManager::Get()->DispatchEvent(away, true);
    }
    GUIManager::RepaintDisplay(0);
    const std::vector<uint8_t> image = ReadAll(*device, kIMGUIScreen, kIMGUIScreen);
    const Rectf boxRect(10, 10, 60, 40), labelClip(14, 14, 30, 12), buttonRect(20, 70, 40, 20);
    auto in = [](const Rectf& r, int x, int y) { return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height; };
    int wrong = 0, glyphs = 0;
    for (int y = 0; y < kIMGUIScreen; ++y)
        for (int x = 0; x < kIMGUIScreen; ++x)
        {
            const IMGUIPixel p = At(image, x, y);
            const bool isBox = p.r == 200 && p.g == 100 && p.b == 50;
            if (in(labelClip, x, y))
                glyphs += isBox ? 0 : 1;
            else if (in(boxRect, x, y))
                wrong += isBox ? 0 : 1;
            else if (in(buttonRect, x, y))
                wrong += p.r == 40 && p.g == 160 && p.b == 90 ? 0 : 1;
            else
                wrong += IsBackground(p) ? 0 : 1;
        }
    EXPECT_EQ(0, wrong);
    EXPECT_GT(glyphs, 20);
    component.node.RemoveFromList();
    ASSERT_TRUE(PushGUIDisplay(0));
    BeginRepaint();
}

namespace
{
// What ran during the frame, in order: the camera's render loop, then each GUI call by event type.
std::vector<std::string> g_IMGUIFrameOrder;

void IMGUIFrameCameraLoop(Camera& camera, ShaderPassContext&, const CullResults&)
{
    g_IMGUIFrameOrder.push_back("camera");
    camera.Clear(false);
}

// A component drawing one styled box during the repaint.
struct IMGUIFrameBoxComponent
{
    GUIBehaviourNode node;
    ComponentGUIState ids;
    const GUIStyle* box = nullptr;
    Rectf rect;

    IMGUIFrameBoxComponent()
    {
        node.owner = this;
        node.usesLayout = false;
        node.call = &Call;
        node.state = [](void* owner) { return &static_cast<IMGUIFrameBoxComponent*>(owner)->ids; };
    }
    static bool Call(void* owner, int32_t, int32_t, int32_t)
    {
        IMGUIFrameBoxComponent& self = *static_cast<IMGUIFrameBoxComponent*>(owner);
        GUIState& gui = GetGUIState();
        InputEvent& event = gui.GetCurrentEvent();
        g_IMGUIFrameOrder.push_back("gui " + std::to_string(event.type));
        ClipStackState& clip = gui.m_CanvasGUIState.m_ClipState;
        clip.Begin(event);
        gui.BeginOnGUI(self.ids);
        if (event.type == kGUIRepaint)
            Draw(*self.box, gui, self.rect, GUIContent(), false, false, false, false);
        gui.EndOnGUI();
        clip.End(event);
        return false;
    }
};
}

// The frame as the player renders it: the display's camera draws first (it clears the screen to
// its colour, over what an earlier frame left), then the module's repaint of the display draws a
// half-transparent box on top, blended over the camera's colour as the test computes; every other
// pixel keeps the camera's colour.
TEST_F(IMGUIDrawGLESTest, FrameRepaintDrawsOnTopOfWhatTheDisplaysCamerasDrew)
{
    static const bool s_GraphicsHooks = (ObjectLayerInitializeGraphics(), true);
    (void)s_GraphicsHooks;
    GraphicsSettings* ownSettings = nullptr;
    if (GetGraphicsSettingsPtr() == nullptr)
    {
        ownSettings = CreateObjectFromCode<GraphicsSettings>();
        ownSettings->Reset();
        SetManagerInContext(ManagerContext::kGraphicsSettings, ownSettings);
    }
    InitRenderBufferManager();
    SetCameraRenderLoopFunction(&IMGUIFrameCameraLoop);
    gui->m_CanvasGUIState.m_ClipState.EndWithoutCheck(gui->GetCurrentEvent());
    PopGUIDisplay();
    IMGUIModule::Create();

    const ColorRGBA32 texel(200, 100, 50, 128);
    GUIStyle box;
    box.states[kGUIStyleNormal].background = SolidTexture(texel)->GetInstanceID();
    IMGUIFrameBoxComponent component;
    component.box = &box;
    component.rect = Rectf(32.0f, 40.0f, 64.0f, 48.0f);
    GUIManager::Get()->AddGUIBehaviour(component.node);

    const int cameraColour[3] = {60, 180, 90};
    GameObject* eye = CreateGameObject("GUI frame camera", "Transform", nullptr);
    Camera& camera = *static_cast<Camera*>(AddComponent(*eye, TypeOf<Camera>()));
    camera.SetTargetTexture(nullptr);
    camera.SetClearFlags(Camera::kSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(cameraColour[0] / 255.0f, cameraColour[1] / 255.0f, cameraColour[2] / 255.0f, 1.0f));

    g_IMGUIFrameOrder.clear();
    device->SetViewport(RectInt{0, 0, kIMGUIScreen, kIMGUIScreen});
    device->Clear(kGfxClearAll, ColorRGBAf(10.0f / 255.0f, 20.0f / 255.0f, 30.0f / 255.0f, 1.0f), 1.0f, 0);
    RenderFrame(false);
    EXPECT_EQ((std::vector<std::string>{"camera", "gui " + std::to_string(kGUIRepaint)}), g_IMGUIFrameOrder);

    const std::vector<uint8_t> image = ReadAll(*device, kIMGUIScreen, kIMGUIScreen);
    const float a = texel.a / 255.0f;
    const int source[3] = {texel.r, texel.g, texel.b};
    int wrong = 0;
    for (int y = 0; y < kIMGUIScreen; ++y)
        for (int x = 0; x < kIMGUIScreen; ++x)
        {
            const int* under = cameraColour;
            const Rectf& r = component.rect;
            const bool inBox = x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
            int want[3];
            for (int k = 0; k < 3; ++k)
                want[k] = inBox ? int(std::lround(source[k] * a + under[k] * (1.0f - a))) : under[k];
            const IMGUIPixel got = At(image, x, y);
            if ((std::abs(got.r - want[0]) > 1 || std::abs(got.g - want[1]) > 1 || std::abs(got.b - want[2]) > 1) && ++wrong <= 4)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is (" << got.r << ", " << got.g << ", " << got.b << "), expected ("
                              << want[0] << ", " << want[1] << ", " << want[2] << ")";
        }
    EXPECT_EQ(0, wrong);

    component.node.RemoveFromList();
    DestroyObjectHighLevel(eye);
    SetCameraRenderLoopFunction(nullptr);
    CleanupRenderBufferManager();
    if (ownSettings != nullptr)
    {
        SetManagerInContext(ManagerContext::kGraphicsSettings, nullptr);
        DestroySingleObject(ownSettings);
    }
    IMGUIModule::Destroy();
    CreateGUIStates();
    ASSERT_TRUE(PushGUIDisplay(0));
    gui = &GetGUIState();
    BeginRepaint();
}

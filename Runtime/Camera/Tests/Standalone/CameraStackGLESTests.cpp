// A camera stack on headless OpenGL ES at 64x64: an HDR camera drawing to the screen draws into
// the stack's HDR intermediate, and the stack's final copy brings that onto the back buffer; a
// plain camera draws on the back buffer directly. Pixels are checked against the clear colour
// the test chose. Runs in its own process: it makes the device and installs the render hooks.

#include "Runtime/Camera/Camera.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/CameraStackRenderingState.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestEnvironment.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/ShaderNameRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace glestest;

namespace
{
// Width and height of the device, the viewport and each readback. The partial-viewport test also
// hard-codes columns that fit only this size, where half the width is 32.
const int kStackSize = 64;

// Copies "_MainTex" as the blit sets it.
const std::string kStackCopySource = SampleShaderSource("Test/StackCopy", "c");

// Where the loop drew: the active texture's format, or -1 for the back buffer.
int gStackLoopTargetFormat = -2;
// Draws no objects, so the pixels a test reads come from the camera's clear and any copy after it.
// It is a plain function with no access to the fixture, so it reports through the global.
void StackClearingLoop(Camera& camera, ShaderPassContext&, const CullResults&)
{
    RenderTexture* active = RenderTexture::GetActive();
    gStackLoopTargetFormat = active != nullptr ? active->GetColorFormat() : -1;
    camera.Clear(false);
}

// SetUp installs the device, managers, copy shader and loop function. A test then makes its
// camera, blackens the screen, calls RenderCameras, and checks the recorded format and the pixels.
class CameraStackGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectLayerForMeshTests();
        // SetUp runs for each test, but TearDown does not undo the shader runtime or the global
        // render state, so both are made only when absent.
        if (GetShaderKeywordCount() == 0)
            InitializeShaderRuntime();
        if (GetGlobalShaderRenderStatePtr() == nullptr)
            InitializeGlobalShaderRenderState();
        device = MakeDevice(kGLLevelES3, kStackSize, kStackSize);
        ASSERT_NE(device, nullptr);
        SetGfxDevice(device.get());
        SetRealGfxDevice(device.get());
        SetSupportedGLESProgramTypes(1u << 4);
        InitRenderBufferManager();
        mapper = CreateObjectFromCode<ScriptMapper>();
        SetManagerInContext(ManagerContext::kScriptMapper, mapper);
        std::string error;
        copyShader = CreateShaderFromSource(kStackCopySource.c_str(), &error);
        ASSERT_NE(nullptr, copyShader) << error;
        // The test's own shader is entered under the name "Hidden/BlitCopy", so that a lookup by
        // that name finds it. The map is written directly, hence the index rebuild straight after.
        mapper->GetShaders().m_ObjectToName[PPtr<Shader>(copyShader)] = "Hidden/BlitCopy";
        mapper->GetShaders().RebuildNameIndex();
        ClearBlitMaterialCache();
        if (GetGraphicsSettingsPtr() == nullptr)
        {
            // ownSettings stays null when settings already existed, which is how TearDown knows to
            // leave those alone.
            ownSettings = CreateObjectFromCode<GraphicsSettings>();
            ownSettings->Reset();
            SetManagerInContext(ManagerContext::kGraphicsSettings, ownSettings);
        }
        SetCameraRenderLoopFunction(&StackClearingLoop);
        // -2 is neither a recorded format nor the -1 for the back buffer, so a loop that never ran
        // cannot pass for one that drew on the screen.
        gStackLoopTargetFormat = -2;
    }
    void TearDown() override
    {
        // The camera's object goes first, while the device and managers it was used with are still
        // in place.
        if (gameObject != nullptr)
            DestroyObjectHighLevel(gameObject);
        SetCameraRenderLoopFunction(nullptr);
        RenderTexture::SetActive(nullptr);
        CleanupRenderBufferManager();
        ClearBlitMaterialCache();
        dynamic_array<InstanceID> materialIDs(kMemTempAlloc);
        FindInstanceIDsOfType(TypeOf<Material>(), materialIDs);
        // IDs are collected first and resolved one at a time, so one that no longer resolves is
        // skipped. Only materials whose hide flags are exactly 61 are destroyed.
        for (InstanceID id : materialIDs)
            if (Object* m = Object::IDToPointer(id); m != nullptr && m->GetHideFlags() == 61)
                DestroySingleObject(m);
        DestroySingleObject(copyShader);
        if (ownSettings != nullptr)
        {
            // The context slot is emptied before the object dies, so it never holds a dangling
            // pointer. The script mapper below follows the same order.
            SetManagerInContext(ManagerContext::kGraphicsSettings, nullptr);
            DestroySingleObject(ownSettings);
        }
        SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
        DestroySingleObject(mapper);
        // Both global device pointers are cleared before reset() deletes the device they point to.
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        device.reset();
    }

    // An on-screen camera clearing to the colour.
    Camera& ScreenCamera(const ColorRGBAf& color)
    {
        // Kept in the member so that TearDown destroys it. There is one slot, so call this once
        // per test.
        gameObject = CreateGameObject("stack camera", "Transform", nullptr);
        Camera& camera = *static_cast<Camera*>(AddComponent(*gameObject, TypeOf<Camera>()));
        camera.SetTargetTexture(nullptr);
        camera.SetClearFlags(Camera::kSolidColor);
        camera.SetBackgroundColor(color);
        return camera;
    }
    // Gives write access to the live tier settings, which may outlast the test, so each caller
    // saves a copy first and writes it back at the end.
    TierGraphicsSettings& Tier() { return const_cast<TierGraphicsSettings&>(GetGraphicsSettingsPtr()->GetActiveTierSettings()); }
    // Every back-buffer pixel within one step of the colour.
    int WrongScreenPixels(const ColorRGBAf& color)
    {
        RenderTexture::SetActive(nullptr);
        const std::vector<uint8_t> px = ReadAll(*device, kStackSize, kStackSize);
        // 0.8, 0.3, 0.1 become 204, 77, 26. The last two sit on a half step (76.5 and 25.5), so
        // the one-step tolerance also accepts 76 and 25.
        const int expected[3] = {int(std::lround(color.r * 255.0f)), int(std::lround(color.g * 255.0f)), int(std::lround(color.b * 255.0f))};
        int wrong = 0;
        // Counts channels, not pixels: one pixel wrong in red, green and blue adds 3. Alpha is not
        // compared.
        for (int i = 0; i < kStackSize * kStackSize; ++i)
            for (int c = 0; c < 3; ++c)
                wrong += std::abs(int(px[i * 4 + c]) - expected[c]) > 1 ? 1 : 0;
        return wrong;
    }
    void ClearScreenBlack()
    {
        // The back buffer must be the active target before the clear. Black differs from the test
        // colours, so a camera that drew nothing shows up as wrong pixels.
        RenderTexture::SetActive(nullptr);
        device->SetViewport(RectInt{0, 0, kStackSize, kStackSize});
        device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    }

    std::unique_ptr<GfxDeviceGLES> device;
    ScriptMapper* mapper = nullptr;
    Shader* copyShader = nullptr;
    GraphicsSettings* ownSettings = nullptr;
    GameObject* gameObject = nullptr;
};
}

TEST_F(CameraStackGLESTest, AnHDRStackDrawsIntoItsIntermediateAndCopiesItToTheScreen)
{
    const TierGraphicsSettings saved = Tier();
    Tier().useHDR = true;
    Tier().hdrMode = 1;
    const ColorRGBAf color(0.2f, 0.4f, 0.6f, 1.0f);
    ScreenCamera(color);
    ClearScreenBlack();
    GetRenderManager().RenderCameras(0);
    const int hdrFormat = GetCameraTargetColorFormat(true, false, true);
    EXPECT_EQ(hdrFormat, gStackLoopTargetFormat) << "the camera drew into the stack's intermediate";
    // Guards the check above, which would also hold if both values were -1.
    EXPECT_NE(-1, gStackLoopTargetFormat);
    EXPECT_EQ(0, WrongScreenPixels(color)) << "the final copy brought the intermediate to the screen";
    EXPECT_EQ(0, GetRenderBufferManager().GetTextures().CountTakenTextures()) << "the intermediate went back to the pool";
    Tier() = saved;
}

TEST_F(CameraStackGLESTest, APlainCameraDrawsOnTheScreenDirectly)
{
    const TierGraphicsSettings saved = Tier();
    Tier().useHDR = false;
    const ColorRGBAf color(0.8f, 0.3f, 0.1f, 1.0f);
    ScreenCamera(color);
    ClearScreenBlack();
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ(-1, gStackLoopTargetFormat) << "no intermediate";
    EXPECT_EQ(0, WrongScreenPixels(color));
    Tier() = saved;
}

// A camera drawing into the left half of the screen clears only that half (the device's clear
// covers the whole target on its own), then leaves the scissor state as it found it.
TEST_F(CameraStackGLESTest, ACameraOnPartOfTheScreenClearsOnlyItsPart)
{
    const TierGraphicsSettings saved = Tier();
    Tier().useHDR = false;
    const ColorRGBAf color(0.8f, 0.3f, 0.1f, 1.0f);
    Camera& camera = ScreenCamera(color);
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    ClearScreenBlack();
    GetRenderManager().RenderCameras(0);
    RenderTexture::SetActive(nullptr);
    const std::vector<uint8_t> px = ReadAll(*device, kStackSize, kStackSize);
    const int expected[3] = {int(std::lround(color.r * 255.0f)), int(std::lround(color.g * 255.0f)), int(std::lround(color.b * 255.0f))};
    int wrong = 0;
    for (int y = 0; y < kStackSize; ++y)
        for (int x = 0; x < kStackSize; ++x)
            for (int c = 0; c < 3; ++c)
            {
                // Half of 64 is 32, so column 31 must have the camera's colour and column 32 must
                // still be black.
                const int want = x < kStackSize / 2 ? expected[c] : 0;
                wrong += std::abs(int(px[(y * kStackSize + x) * 4 + c]) - want) > 1 ? 1 : 0;
            }
    EXPECT_EQ(0, wrong) << "left half the camera's colour, right half still black";
    EXPECT_FALSE(device->IsScissorEnabled());

    // A scissor box already on: the clear takes the overlap, and the box is still on afterwards.
    ClearScreenBlack();
    // The box spans columns 16 to 47 and the camera's half 0 to 31, so only 16 to 31 may change.
    device->SetScissorRect(RectInt{16, 0, 32, kStackSize});
    camera.Clear(false);
    EXPECT_TRUE(device->IsScissorEnabled());
    EXPECT_EQ(16, device->GetScissorRect().x);
    // The width must be the caller's 32, not the 16 of the overlap used for the clear.
    EXPECT_EQ(32, device->GetScissorRect().width);
    device->DisableScissor();
    const std::vector<uint8_t> boxed = ReadAll(*device, kStackSize, kStackSize);
    // One column on each side of both edges of the overlap.
    for (int x : {15, 16, 31, 32})
    {
        const bool inside = x >= 16 && x < 32;
        // Samples red only, in row 10; the box spans the full height. Red is exactly 204, so no
        // tolerance is used.
        EXPECT_EQ(inside ? expected[0] : 0, int(boxed[(10 * kStackSize + x) * 4])) << "column " << x;
    }
    // EXPECT failures do not leave the test, so the settings are restored even when a check fails.
    Tier() = saved;
}

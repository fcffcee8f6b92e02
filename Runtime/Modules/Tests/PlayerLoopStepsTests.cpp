/*
 * Runs real passes of the player loop with the player's own step functions and checks which
 * rendering work happens and in what order. Graphics services, module hooks and an invoker for
 * rendered objects are replaced by recorders that append a word to one shared list, which the
 * tests count or compare. The cameras are real, so their entries show actual render passes. The
 * fixture saves the global state it replaces and restores it afterwards; batch mode is left for
 * each test to choose when it matters.
 */
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Misc/PlayerFrame.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Misc/PlayerLoopSteps.h"
#include "Runtime/Graphics/SplashScreen.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/SplashScreenSettings.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/CommandLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
    // The one list that all recorders append to. The recorders are lambdas without captures, so
    // they can reach it only through a function or a global.
    std::vector<std::string>& Calls()
    {
        static std::vector<std::string> calls;
        return calls;
    }
    // These three stand for the state of the graphics device. The services read them on each call,
    // so a test can change them after the recorders are installed.
    int gPresentMode = 1;
    bool gValid = true;
    bool gInsideFrame = false;

    void InstallRecordingGraphics()
    {
        PlayerGraphicsServices& gfx = GetPlayerGraphicsServices();
        gfx.isValidState = [] { return gValid; };
        // Returning false reports that the device was not recovered, so the frame is skipped.
        gfx.handleInvalidState = [] { Calls().push_back("handleInvalid"); return false; };
        gfx.getPresentMode = [] { return gPresentMode; };
        gfx.isInsideFrame = [] { return gInsideFrame; };
        // Begin and end keep the flag in step with what isInsideFrame reports, so the loop sees a
        // consistent frame state.
        gfx.beginFrame = [] { gInsideFrame = true; Calls().push_back("beginFrame"); };
        gfx.endFrame = [] { gInsideFrame = false; Calls().push_back("endFrame"); };
        gfx.presentFrame = [] { Calls().push_back("present"); };
        gfx.resetFrameStats = [] { Calls().push_back("resetStats"); };
        gfx.displayCount = [] { return 3; };
        gfx.notifyRenderersHidden = [] { Calls().push_back("notifyHidden"); };
        gfx.updateCustomRenderTextures = [] { Calls().push_back("customTextures"); };
        gfx.clearIntermediateRenderers = [] { Calls().push_back("clearIntermediate"); };
    }

    // Real cameras of the render manager: one on screen, one rendering into a
    // texture and a disabled one with a texture. Each render reaches the "OnRenderObject" list,
    // where a recording invoker notes the camera being rendered.
    struct FrameCameras
    {
        // Ids in creation order: the render texture at 0, then the game objects in the order of
        // their names, then the listener. The motion vector test relies on index 1 being the
        // object of "cameras0".
        std::vector<InstanceID> objects;
        RenderObjectCallbackNode node;
        MonoBehaviour* listener = nullptr;
        RenderManager::RenderObjectInvoker savedInvoker = nullptr;

        void Create()
        {
            RenderTexture* target = CreateObjectFromCode<RenderTexture>();
            objects.push_back(target->GetInstanceID());
            for (const char* name : {"cameras0", "offscreen", "disabledOffscreen"})
            {
                GameObject* go = CreateGameObject(name, "Transform", nullptr);
                objects.push_back(go->GetInstanceID());
                Camera* camera = static_cast<Camera*>(AddComponent(*go, TypeOf<Camera>()));
                if (std::string(name) != "cameras0")
                {
                    // Setting the target alone does not move a camera that is already registered,
                    // so it is taken out and added again.
                    camera->SetTargetTextureID(target->GetInstanceID());
                    // Moves it to the off-screen list.
                    GetRenderManager().RemoveCamera(camera);
                    GetRenderManager().AddCamera(camera);
                }
                if (std::string(name) == "disabledOffscreen")
                    camera->SetEnabled(false);
            }
            listener = CreateObjectFromCode<MonoBehaviour>();
            objects.push_back(listener->GetInstanceID());
            node.owner = listener;
            // With just this one node added, each camera render calls the invoker once for it, so
            // counting a camera's name counts its render passes.
            GetRenderManager().AddOnRenderObjectCallback(node);
            savedInvoker = RenderManager::GetRenderObjectInvoker();
            RenderManager::SetRenderObjectInvoker([](MonoBehaviour&) {
                if (Camera* camera = GetRenderManager().GetCurrentCamera())
                    Calls().push_back(camera->GetName());
            });
        }
        void Destroy()
        {
            // The invoker is restored and the node unlinked before the listener it refers to is
            // destroyed.
            RenderManager::SetRenderObjectInvoker(savedInvoker);
            node.RemoveFromList();
            // Reverse order destroys the cameras before the texture they render into. Looking each
            // object up by id skips any that is already gone.
            for (auto it = objects.rbegin(); it != objects.rend(); ++it)
                if (Object* o = Object::IDToPointer(*it))
                    DestroyObjectHighLevel(o);
            objects.clear();
        }
    };
    FrameCameras gCameras;

    // Counts exact matches, so "offscreen" does not include "disabledOffscreen".
    int Count(const char* call)
    {
        int n = 0;
        for (const std::string& c : Calls())
            n += c == call;
        return n;
    }

    // The player's step functions in the table (preloading left out: it needs no manager here).
    class PlayerLoopStepsTest : public ::testing::Test
    {
    protected:
        // The saves come first, before anything is replaced. The step functions are installed
        // before the preloading slot is emptied, since installing afterwards could fill it again.
        // The call list is cleared after the cameras exist, so nothing recorded during their
        // creation counts.
        void SetUp() override
        {
            std::memcpy(m_Saved, PlayerLoopStepTable::Get().nativeSteps, sizeof(m_Saved));
            m_SavedHooks = GetPlayerLoopModuleHooks();
            m_SavedBatch = IsBatchMode();
            m_SavedTime = GetManagerFromContext(ManagerContext::kTimeManager);
            // Without a time manager in the context the FixedUpdate phase runs no steps, which
            // keeps the passes independent of the clock.
            SetManagerInContext(ManagerContext::kTimeManager, nullptr);
            InstallPlayerLoopStepFunctions();
            PlayerLoopStepTable::Get().nativeSteps[PlayerLoopStepTable::FindDefaultStep("EarlyUpdate", "UpdatePreloading")] = nullptr;
            InstallRecordingGraphics();
            gCameras.Create();
            CleanupPlayerLoop();
            Calls().clear();
            gPresentMode = 1;
            gValid = true;
            gInsideFrame = false;
            SetFrameRendered(false);
        }
        // Drops the loop first, then the cameras while the render manager can still unlink them,
        // then puts back the services, hooks and modes, and the step table last.
        void TearDown() override
        {
            CleanupPlayerLoop();
            gCameras.Destroy();
            // The splash test passes the address of a local object and a fake clock, so both go
            // back to null.
            SetEngineSplashSettings(nullptr);
            SetEngineSplashClock(nullptr);
            ResetEngineSplash();
            ResetPlayerGraphicsServices();
            GetPlayerLoopModuleHooks() = m_SavedHooks;
            SetBatchMode(m_SavedBatch);
            // The condition matrix ends with rendering switched off and SetUp does not switch it
            // on, so without this line the next test would render nothing.
            SetFrameRenderingEnabled(true);
            SetFrameRendered(false);
            SetManagerInContext(ManagerContext::kTimeManager, m_SavedTime);
            std::memcpy(PlayerLoopStepTable::Get().nativeSteps, m_Saved, sizeof(m_Saved));
        }

        // Holds all native slots, not only those of the default loop, so a test may replace any of
        // them.
        PlayerLoopStepFunction m_Saved[PlayerLoopStepTable::kNativeStepCount];
        PlayerLoopModuleHooks m_SavedHooks;
        bool m_SavedBatch = false;
        Object* m_SavedTime = nullptr;
    };

    // Each row gives the switches and then the counts expected after two passes. Batch mode with
    // rendering on still hides renderers and updates custom textures, but clears the intermediate
    // renderers instead of drawing cameras; with rendering off none of these happens.
    TEST_F(PlayerLoopStepsTest, ConditionMatrixOfRenderingBatchModeAndPresentMode)
    {
        struct Case
        {
            bool rendering, batch;
            int presentMode;
            int cameraPasses, presents, hidden, customTextures, intermediateClears;
        };
        // Two passes each: with present mode 0 the first frame is presented at the start of the second.
        const Case cases[] = {
            {true, false, 1, 2, 2, 2, 2, 0},
            {true, false, 0, 2, 1, 2, 2, 0},
            {true, true, 1, 0, 0, 2, 2, 2},
            {true, true, 0, 0, 0, 2, 2, 2},
            {false, false, 1, 0, 0, 0, 0, 0},
            {false, false, 0, 0, 0, 0, 0, 0},
            {false, true, 1, 0, 0, 0, 0, 0},
            {false, true, 0, 0, 0, 0, 0, 0},
        };
        for (const Case& c : cases)
        {
            CleanupPlayerLoop();
            Calls().clear();
            // In present mode 0 the second frame of a case is rendered but not yet presented.
            // Clearing the flag keeps the next case from presenting it and counting one too many.
            SetFrameRendered(false);
            SetFrameRenderingEnabled(c.rendering);
            SetBatchMode(c.batch);
            gPresentMode = c.presentMode;
            PlayerLoop();
            // The second pass is needed for mode 0, where the present belonging to the first frame
            // happens only now: two camera passes, one present.
            PlayerLoop();
            const std::string label = std::string("rendering ") + (c.rendering ? "on" : "off") + ", batch " + (c.batch ? "on" : "off") +
                                      ", present mode " + std::to_string(c.presentMode);
            EXPECT_EQ(c.cameraPasses, Count("cameras0")) << label;
            EXPECT_EQ(c.presents, Count("present")) << label;
            EXPECT_EQ(c.hidden, Count("notifyHidden")) << label;
            EXPECT_EQ(c.customTextures, Count("customTextures")) << label;
            EXPECT_EQ(c.intermediateClears, Count("clearIntermediate")) << label;
            // Frame statistics reset once per pass: after the present (mode 1) or at the next frame's start (mode 0).
            EXPECT_EQ(2, Count("resetStats")) << label;
            // Off-screen cameras render once per rendered frame.
            EXPECT_EQ(c.cameraPasses, Count("offscreen")) << label;
            EXPECT_EQ(0, Count("disabledOffscreen")) << label;
        }
    }

    TEST_F(PlayerLoopStepsTest, PresentModeOneEndsTheFramePresentsAndThenResetsStatistics)
    {
        SetBatchMode(false);
        PlayerLoop();
        // Cameras that render into textures come first, before the frame on the display begins.
        const std::vector<std::string> expected = {"offscreen", "beginFrame", "cameras0", "endFrame", "present", "resetStats"};
        std::vector<std::string> frame;
        // These two come from steps outside the begin, present and reset sequence, so they are
        // left out to keep the comparison to the frame itself.
        for (const std::string& c : Calls())
            if (c != "notifyHidden" && c != "customTextures")
                frame.push_back(c);
        EXPECT_EQ(expected, frame);
        // Mode 1 presents within the same pass, so no rendered frame is left waiting for the next
        // one.
        EXPECT_FALSE(IsFrameRendered());
    }

    // The device stays invalid for both passes, so the recovery handler and the message each occur
    // once per pass. The message has the plain log type, not the error type.
    TEST_F(PlayerLoopStepsTest, LostDeviceSkipsEveryFrameWithTheMessageAndNeverPresents)
    {
        SetBatchMode(false);
        gValid = false;
        LogCapture log;
        PlayerLoop();
        PlayerLoop();
        EXPECT_EQ(2u, log.Count(LogExpectation()
                                    .Message("Skipped rendering frame because GfxDevice is in invalid state (device lost)")
                                    .Type(kLogTypeLog)));
        EXPECT_EQ(0, Count("cameras0"));
        EXPECT_EQ(0, Count("present"));
        EXPECT_EQ(2, Count("handleInvalid"));
        // Custom render textures also wait for a valid device.
        EXPECT_EQ(0, Count("customTextures"));
    }

    TEST_F(PlayerLoopStepsTest, HooksRunInTheirStepsInOrder)
    {
        // A reference to the live hooks, so the assignments take effect at once; TearDown puts the
        // saved set back.
        PlayerLoopModuleHooks& hooks = GetPlayerLoopModuleHooks();
        hooks.frameStartedXR = [] { Calls().push_back("xrStarted"); };
        hooks.updateCanvasesHook1 = [] { Calls().push_back("canvas1"); };
        hooks.updateCanvasesHook2 = [] { Calls().push_back("canvas2"); };
        hooks.emitCanvasGeometryHook1 = [] { Calls().push_back("emit1"); };
        hooks.emitCanvasGeometryHook2 = [] { Calls().push_back("emit2"); };
        hooks.frameCompleteXR = [] { Calls().push_back("xrComplete"); };
        // The argument becomes part of the recorded word, so the expected "xrPostPresent0" also
        // checks that 0 is passed. The display hooks below do the same with the display index.
        hooks.framePostPresentXR = [](int argument) { Calls().push_back("xrPostPresent" + std::to_string(argument)); };
        hooks.cleanupCachedData = [] { Calls().push_back("cachedData"); };
        hooks.renderDisplayOverlay = [](int display) { Calls().push_back("overlay" + std::to_string(display)); };
        hooks.renderDisplayGUI = [](int display) { Calls().push_back("gui" + std::to_string(display)); };
        GetPlayerScriptServices().invokeOnBeforeRender = [] { Calls().push_back("beforeRender"); };
        SetBatchMode(false);
        PlayerLoop();
        // The fixture does not save the script services, so the test resets them itself, before
        // any check.
        GetPlayerScriptServices() = PlayerScriptServices();
        std::vector<std::string> order;
        for (const std::string& c : Calls())
            if (c != "notifyHidden" && c != "customTextures" && c != "beginFrame" && c != "endFrame" && c != "resetStats")
                order.push_back(c);
        // The canvases are updated and their geometry emitted before any camera renders. Overlay
        // and GUI follow the display's cameras, and XR completes before the present while its last
        // hook comes after it.
        const std::vector<std::string> expected = {"cachedData", "xrStarted", "beforeRender", "canvas1", "canvas2", "emit1",
                                                   "emit2", "offscreen", "cameras0", "overlay0", "gui0", "xrComplete", "present",
                                                   "xrPostPresent0"};
        EXPECT_EQ(expected, order);
    }

    // The fake splash clock. It is a global because the clock is a function without captures; the
    // test moves it by hand.
    double gSplashNow = 0.0;
    void RecordSplashState(int state) { Calls().push_back("splash" + std::to_string(state)); }

    // The display overlays run the engine splash: disabled settings leave it alone; enabled ones
    // begin it at the first overlay and step it on the splash clock to its end, where it stays.
    TEST_F(PlayerLoopStepsTest, DisplayOverlaysRunTheEngineSplashThroughItsStates)
    {
        // Registered as a named function so that the same address can be unregistered at the end;
        // the fixture does not remove it.
        GlobalCallbacks::Get().splashScreenState.Register(&RecordSplashState);
        SetEngineSplashClock([] { return gSplashNow; });
        SplashScreenSettings hidden;
        hidden.showSplashScreen = false;
        SetEngineSplashSettings(&hidden);
        DrawDisplayOverlays(0);
        EXPECT_TRUE(Calls().empty()) << "settings that turn the splash off";
        // A splash that is switched off counts as finished without announcing any state.
        EXPECT_TRUE(IsEngineSplashFinished());

        SplashScreenSettings shown;
        SetEngineSplashSettings(&shown);
        gSplashNow = 10.0;
        DrawDisplayOverlays(0);
        EXPECT_EQ(std::vector<std::string>{"splash1"}, Calls());
        // Without the engine logo (no built-in resources here) nothing holds the logo state.
        gSplashNow = 10.1;
        DrawDisplayOverlays(0);
        gSplashNow = 10.5;
        DrawDisplayOverlays(0);
        gSplashNow = 10.7;
        DrawDisplayOverlays(0);
        DrawDisplayOverlays(0);
        // Five draws with the splash enabled give three entries, so a draw that changes no state
        // announces nothing. The last two draws use the same time, 10.7.
        const std::vector<std::string> expected = {"splash1", "splash2", "splash3"};
        EXPECT_EQ(expected, Calls());
        EXPECT_TRUE(IsEngineSplashFinished());
        GlobalCallbacks::Get().splashScreenState.Unregister(&RecordSplashState);
    }

    // The frame step of motion vectors: only while some camera asks for them, the renderers' frame
    // counter advances and every camera's current view-projection becomes its previous one.
    TEST_F(PlayerLoopStepsTest, TheTimeStepRollsMotionVectorFramesOnlyWhileACameraAsksForThem)
    {
        RendererUpdateManager* updates = GetRendererUpdateManagerPtr();
        ASSERT_NE(nullptr, updates);
        GameObject* go = static_cast<GameObject*>(Object::IDToPointer(gCameras.objects[1]));
        ASSERT_NE(nullptr, go);
        Camera* camera = go->QueryComponent<Camera>();
        ASSERT_NE(nullptr, camera);
        Matrix4x4f current(Matrix4x4f::kIdentity);
        // The 3 is a marker in one element. The assertion below makes sure the previous matrix
        // does not already hold it, so finding it there later proves that the matrix was handed
        // on.
        current.m_Data[12] = 3.0f;
        const Matrix4x4f previousBefore = camera->GetPreviousViewProjection();
        ASSERT_NE(3.0f, previousBefore.m_Data[12]);
        camera->SetCurrentViewProjection(current);
        // In batch mode the loop renders no camera, so no render pass can replace the marked
        // matrix before the frame step uses it.
        SetBatchMode(true);

        const int before = updates->GetFrameCounter();
        PlayerLoop();
        EXPECT_EQ(before, updates->GetFrameCounter()) << "no camera asks for motion vectors";
        EXPECT_EQ(previousBefore.m_Data[12], camera->GetPreviousViewProjection().m_Data[12]);

        // One camera asking is enough: the next pass raises the counter by exactly one and moves
        // the marker into the previous matrix.
        camera->SetDepthTextureMode(Camera::kDepthTexMotionVectorsBit);
        PlayerLoop();
        EXPECT_EQ(before + 1, updates->GetFrameCounter());
        EXPECT_EQ(3.0f, camera->GetPreviousViewProjection().m_Data[12]);
        camera->SetDepthTextureMode(0);
    }
}

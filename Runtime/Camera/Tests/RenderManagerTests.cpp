// The render manager over real cameras: depth order, changes made while cameras render,
// destroyed cameras, the move to the off-screen list, cameras that must not render (empty
// viewport, a transform that is not finite) and the "OnRenderObject" list. Each camera render
// reaches the "OnRenderObject" list; a recording invoker notes which camera was rendering.

#include "Runtime/Camera/RenderManager.h"

#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/ObjectTestEnvironment.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Tests/CameraTestObjects.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerLoopSteps.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
    // Cameras made by the fixture render through the render manager, and what happened is read
    // back from the names collected in gRendered or from the manager's own camera lists. SetUp
    // installs RecordRender as the OnRenderObject invoker and links one listener node, so a
    // camera's render arrives here as a name. A test can put code in gDuringRender to act from
    // inside that call, while the pass is still walking its list. These globals and the render
    // manager outlive a single test, so SetUp clears the globals and TearDown drops the hook,
    // unlinks the node and puts the earlier invoker back.
    std::vector<std::string> gRendered;
    // Empty means no hook. The tests' hooks capture locals by reference, so a hook must not be
    // called once its test body has returned.
    std::function<void(Camera&)> gDuringRender;

    // The behaviour passed in is ignored; the camera comes from the render manager. With one
    // listener linked, one camera render adds one name.
    void RecordRender(MonoBehaviour&)
    {
        Camera* camera = GetRenderManager().GetCurrentCamera();
        if (camera == nullptr)
            return;
        // Recorded before the hook runs, so a hook that disables or destroys cameras cannot lose
        // this entry, and a name from a nested render would come after it.
        gRendered.push_back(camera->GetName());
        if (gDuringRender)
            gDuringRender(*camera);
    }

    // A screen whose size a test changes by assigning the fields; 200 by 100 gives an aspect of 2.
    // Tests install it from the stack, so they must put the saved manager back before it goes out
    // of scope.
    class FixedScreen : public ScreenManager
    {
    public:
        int width = 200, height = 100;
        int GetWidth() override { return width; }
        int GetHeight() override { return height; }
    };

    class RenderManagerTest : public CameraObjectsTest
    {
    protected:
        void SetUp() override
        {
            CameraObjectsTest::SetUp();
            // Read before the next line replaces it, so TearDown can restore whatever was
            // installed earlier.
            m_SavedInvoker = RenderManager::GetRenderObjectInvoker();
            RenderManager::SetRenderObjectInvoker(&RecordRender);
            m_Listener = &Keep(CreateObjectFromCode<MonoBehaviour>());
            m_Node.owner = m_Listener;
            GetRenderManager().AddOnRenderObjectCallback(m_Node);
            gRendered.clear();
            gDuringRender = nullptr;
        }
        void TearDown() override
        {
            gDuringRender = nullptr;
            // Unlinked before the base teardown, so the list no longer refers to this node's owner
            // when the test's objects are cleaned up.
            m_Node.RemoveFromList();
            CameraObjectsTest::TearDown();
            RenderManager::SetRenderObjectInvoker(m_SavedInvoker);
        }

        Camera& MakeCamera(const char* name, float depth = 0.0f)
        {
            Camera& camera = CameraOnObject(name);
            // NaN compares unequal to 0, so a NaN depth also takes this branch. A depth of 0 skips
            // it and the camera keeps the place it got on creation.
            if (depth != 0.0f)
            {
                camera.SetDepth(depth);
                // A new depth takes effect when the camera joins again.
                GetRenderManager().RemoveCamera(&camera);
                GetRenderManager().AddCamera(&camera);
            }
            return camera;
        }
        RenderTexture& MakeTexture() { return NewTexture(32, 32); }
        // The names in a list, only of this test's cameras.
        std::vector<std::string> Names(const RenderManager::CameraContainer& list)
        {
            // Entries that no longer resolve to a camera are dropped, and so are cameras whose
            // game object is not in m_Objects. A stale entry therefore does not show up here;
            // Listed is the check for that.
            std::vector<std::string> names;
            for (const PPtr<Camera>& p : list)
                if (Camera* camera = p)
                    if (std::find(m_Objects.begin(), m_Objects.end(), camera->GetGameObject()->GetInstanceID()) != m_Objects.end())
                        names.push_back(camera->GetName());
            return names;
        }
        // Compares instance IDs without resolving the pointer, so it still finds an entry whose
        // camera has been destroyed.
        bool Listed(const RenderManager::CameraContainer& list, InstanceID id)
        {
            return std::any_of(list.begin(), list.end(), [id](const PPtr<Camera>& p) { return p.GetInstanceID() == id; });
        }

        MonoBehaviour* m_Listener = nullptr;
        // Linked into the manager's list by reference, so it is a member and stays at one address
        // from SetUp to TearDown.
        RenderObjectCallbackNode m_Node;
        RenderManager::RenderObjectInvoker m_SavedInvoker = nullptr;
    };
}

TEST_F(RenderManagerTest, CamerasRenderInDepthOrderAndEqualDepthsInTheOrderAdded)
{
    // Made out of depth order on purpose: minus1 is created second but must render first, while
    // first0 and second0 share depth 0 and must keep their creation order.
    MakeCamera("first0");
    MakeCamera("minus1", -1.0f);
    MakeCamera("second0");
    MakeCamera("nan", std::numeric_limits<float>::quiet_NaN());
    MakeCamera("plus2", 2.0f);
    GetRenderManager().RenderCameras(0);
    // The NaN camera went to the end when it joined; "plus2" compares greater than nothing there.
    EXPECT_EQ(std::vector<std::string>({"minus1", "first0", "second0", "nan", "plus2"}), gRendered);
    // The pass visits cameras in the order of the on-screen list, so both sequences must match.
    EXPECT_EQ(gRendered, Names(GetRenderManager().GetOnscreenCameras()));
    EXPECT_EQ("plus2", std::string(GetRenderManager().GetCurrentCamera()->GetName())) << "the last camera rendered stays current";
}

TEST_F(RenderManagerTest, ChangesMadeWhileRenderingWaitForTheEndOfTheRenderCall)
{
    Camera& a = MakeCamera("a");
    Camera& b = MakeCamera("b");
    Camera& c = MakeCamera("c");
    Camera& late = MakeCamera("late", -5.0f);
    // Disabled so that it is off the list when the pass starts; enabling it in the hook is then an
    // addition the manager has to hold back. Its depth of -5 would otherwise put it first.
    late.SetEnabled(false);
    gDuringRender = [&](Camera& camera) {
        // The changes are made once, during the turn of a, while b and c are still to come.
        if (&camera != &a)
            return;
        EXPECT_TRUE(GetRenderManager().IsInsideRenderOrCull());
        late.SetEnabled(true);
        b.SetEnabled(false);
        // The lists themselves do not change during the render.
        EXPECT_FALSE(Listed(GetRenderManager().GetOnscreenCameras(), late.GetInstanceID()));
        EXPECT_TRUE(Listed(GetRenderManager().GetOnscreenCameras(), b.GetInstanceID()));
    };
    GetRenderManager().RenderCameras(0);
    // b was disabled before its turn and is skipped; late joins only after the render.
    EXPECT_EQ(std::vector<std::string>({"a", "c"}), gRendered);
    EXPECT_FALSE(GetRenderManager().IsInsideRenderOrCull());
    EXPECT_EQ(std::vector<std::string>({"late", "a", "c"}), Names(GetRenderManager().GetOnscreenCameras()));
    // The hook expects late to be unlisted and would disable b again, so it must go before the
    // second pass, where late is already in the list.
    gDuringRender = nullptr;
    gRendered.clear();
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ(std::vector<std::string>({"late", "a", "c"}), gRendered);
    (void)c;
}

TEST_F(RenderManagerTest, DestroyedCamerasAreSkippedAndTheCurrentCameraFallsBack)
{
    Camera& a = MakeCamera("a");
    Camera& b = MakeCamera("b");
    MakeCamera("c");
    // Copied now because b cannot be asked for its ID after it is destroyed.
    const InstanceID bID = b.GetInstanceID();
    GameObject* bObject = b.GetGameObject();
    gDuringRender = [&](Camera& camera) {
        // Clearing bObject keeps the hook from destroying the same object twice.
        if (&camera == &a && bObject != nullptr)
        {
            DestroyObjectHighLevel(bObject);
            bObject = nullptr;
        }
    };
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ(std::vector<std::string>({"a", "c"}), gRendered);
    EXPECT_FALSE(Listed(GetRenderManager().GetOnscreenCameras(), bID)) << "its ID left with the deferred removal";

    // Outside a render the current camera falls back to the first on-screen camera.
    Camera& d = MakeCamera("d", -3.0f);
    // With a current and then destroyed, the list holds d at -3 and c at 0, so the fallback must
    // be d.
    GetRenderManager().SetCurrentCamera(&a);
    DestroyObjectHighLevel(a.GetGameObject());
    EXPECT_EQ(&d, GetRenderManager().GetCurrentCamera());
}

TEST_F(RenderManagerTest, ATargetTextureMovesACameraToTheOffScreenPhase)
{
    Camera& screen = MakeCamera("screen");
    Camera& target = MakeCamera("target");
    target.SetTargetTextureID(MakeTexture().GetInstanceID());
    // Removed and added again once the texture is set, so that the manager files the camera with
    // its target already in place.
    GetRenderManager().RemoveCamera(&target);
    GetRenderManager().AddCamera(&target);
    EXPECT_TRUE(Listed(GetRenderManager().GetOffscreenCameras(), target.GetInstanceID()));
    EXPECT_FALSE(Listed(GetRenderManager().GetOnscreenCameras(), target.GetInstanceID()));
    GetRenderManager().RenderOffScreenCameras();
    EXPECT_EQ(std::vector<std::string>({"target"}), gRendered);
    // Cleared between the phases, so the next check shows what the on-screen pass alone renders.
    gRendered.clear();
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ(std::vector<std::string>({"screen"}), gRendered);
    (void)screen;
}

TEST_F(RenderManagerTest, CamerasThatCannotRenderAreSkipped)
{
    MakeCamera("good");
    Camera& empty = MakeCamera("empty");
    // Full height but zero width, so there is no area to render into.
    empty.SetNormalizedViewportRect(Rectf(0, 0, 0, 1));
    Camera& broken = MakeCamera("broken");
    Transform& transform = *broken.GetGameObject()->QueryComponent<Transform>();
    transform.SetPosition(Vector3f(std::numeric_limits<float>::quiet_NaN(), 0, 0));
    LogCapture log;
    GetRenderManager().RenderCameras(0);
    // A second pass with the transform still broken: good renders again, and the warning must not
    // repeat.
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ(std::vector<std::string>({"good", "good"}), gRendered);
    const LogExpectation warning = LogExpectation()
                                       .Type(kLogTypeWarning)
                                       .Message("Camera 'broken' has a transform or projection that is not finite and is not rendered.");
    EXPECT_EQ(1u, log.Count(warning)) << "one warning while the transform stays broken";
    // Repaired, it renders again; broken once more, it warns once more.
    transform.SetPosition(Vector3f(0, 0, 0));
    gRendered.clear();
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ(std::vector<std::string>({"good", "broken"}), gRendered);
    transform.SetPosition(Vector3f(0, std::numeric_limits<float>::infinity(), 0));
    GetRenderManager().RenderCameras(0);
    // The capture counts across all passes: one warning from the first two, none after the repair,
    // one for the infinity. The successful render in between is what lets the warning appear
    // again.
    EXPECT_EQ(2u, log.Count(warning));
}

TEST_F(RenderManagerTest, OnRenderObjectListSkipsNewcomersAndForgetsLeavers)
{
    // Left linked, the fixture's listener would reach the invoker below, not be found among the
    // behaviours and be recorded as index 4.
    m_Node.RemoveFromList();
    std::vector<MonoBehaviour*> behaviours;
    // Held by pointer so that a node's address stays the same when the vector grows; the manager's
    // list links the nodes themselves.
    std::vector<std::unique_ptr<RenderObjectCallbackNode>> nodes;
    for (int i = 0; i < 4; ++i)
    {
        behaviours.push_back(&Keep(CreateObjectFromCode<MonoBehaviour>()));
        nodes.emplace_back(new RenderObjectCallbackNode(behaviours.back()));
    }
    // The invoker below captures nothing, so what it uses must be static. Statics also keep their
    // contents if the test is repeated in one process, hence the clear before use.
    static std::vector<int> calls;
    static std::vector<std::unique_ptr<RenderObjectCallbackNode>>* s_Nodes;
    static std::vector<MonoBehaviour*>* s_Behaviours;
    s_Nodes = &nodes;
    s_Behaviours = &behaviours;
    calls.clear();
    RenderManager::SetRenderObjectInvoker([](MonoBehaviour& behaviour) {
        const int index = int(std::find(s_Behaviours->begin(), s_Behaviours->end(), &behaviour) - s_Behaviours->begin());
        calls.push_back(index);
        // The check keeps the second pass from adding node 3 again.
        if (index == 0 && !(*s_Nodes)[3]->IsInList())
            GetRenderManager().AddOnRenderObjectCallback(*(*s_Nodes)[3]);   // a newcomer
        if (index == 1)
            (*s_Nodes)[1]->RemoveFromList();                                // leaves during its own call
    });
    GetRenderManager().InvokeOnRenderObjectCallbacks();
    EXPECT_TRUE(calls.empty()) << "nothing listed, nothing called";
    // Node 3 is held back to be the newcomer.
    for (int i = 0; i < 3; ++i)
        GetRenderManager().AddOnRenderObjectCallback(*nodes[i]);
    GetRenderManager().InvokeOnRenderObjectCallbacks();
    // Behaviour 0 links node 3 and behaviour 1 unlinks itself, yet the pass still reaches 2 and
    // does not call 3.
    EXPECT_EQ(std::vector<int>({0, 1, 2}), calls);
    calls.clear();
    GetRenderManager().InvokeOnRenderObjectCallbacks();
    // The newcomer joined right after the behaviour that was being called when it linked in.
    EXPECT_EQ(std::vector<int>({0, 3, 2}), calls) << "the newcomer from the next pass on; the leaver gone";
    // The nodes are local and TearDown unlinks just the fixture's own, so these must leave the
    // list before the vector destroys them. Node 1 is already out; the loop relies on removing an
    // unlinked node being harmless.
    for (auto& node : nodes)
        node->RemoveFromList();
}

TEST_F(RenderManagerTest, FrameHelpersCoverBothListsAndOnScreenAspects)
{
    FixedScreen screen;
    ScreenManager* saved = GetScreenManagerPtr();
    SetScreenManager(&screen);
    Camera& follows = MakeCamera("follows");
    Camera& fixed = MakeCamera("fixed");
    // An aspect set explicitly, against follows, which takes its aspect from the screen.
    fixed.SetAspect(3.0f);
    Camera& offscreen = MakeCamera("offscreen");
    offscreen.SetTargetTextureID(MakeTexture().GetInstanceID());
    GetRenderManager().RemoveCamera(&offscreen);
    GetRenderManager().AddCamera(&offscreen);
    EXPECT_FLOAT_EQ(2.0f, follows.GetAspect());
    // 100 by 100 now, so the implicit aspect drops from 2 to 1 once the helper runs.
    screen.width = 100;
    GetRenderManager().UpdateImplicitAspects();
    EXPECT_FLOAT_EQ(1.0f, follows.GetAspect());
    EXPECT_FLOAT_EQ(3.0f, fixed.GetAspect()) << "a script's aspect stays";

    EXPECT_FALSE(GetRenderManager().AnyCameraNeedsMotionVectors());
    // Set on the off-screen camera alone, so a helper that looked just at the on-screen list would
    // still answer false.
    offscreen.SetDepthTextureMode(4);
    EXPECT_TRUE(GetRenderManager().AnyCameraNeedsMotionVectors()) << "off-screen cameras count";
    offscreen.SetEnabled(false);
    EXPECT_FALSE(GetRenderManager().AnyCameraNeedsMotionVectors());

    Matrix4x4f m;
    // A translation, so that a previous matrix still at identity could not pass the comparison.
    m.SetTranslate(Vector3f(1, 2, 3));
    follows.SetCurrentViewProjection(m);
    GetRenderManager().UpdatePreviousViewProjection();
    EXPECT_EQ(m, follows.GetPreviousViewProjection());
    // EXPECT checks carry on after a failure, so this line is still reached and the manager is not
    // left pointing at a local object.
    SetScreenManager(saved);
}

TEST_F(RenderManagerTest, TheResolutionStepRetakesAspectsWhenThePlatformTurnsTheScreen)
{
    FixedScreen screen;
    ScreenManager* saved = GetScreenManagerPtr();
    SetScreenManager(&screen);
    Camera& follows = MakeCamera("follows");
    // Takes the starting shape, 200 / 100 = 2, so the second call has a change to notice.
    UpdateScreenResolution();
    EXPECT_FLOAT_EQ(2.0f, follows.GetAspect());
    // The device turns: the screen's shape changes with no resolution request behind it.
    screen.width = 100;
    // 100 / 200 gives 0.5.
    screen.height = 200;
    UpdateScreenResolution();
    EXPECT_FLOAT_EQ(0.5f, follows.GetAspect());
    SetScreenManager(saved);
}

TEST_F(RenderManagerTest, ALoadedDepthTakesEffectWhenTheCameraAwakes)
{
    Camera& a = MakeCamera("a");
    Camera& b = MakeCamera("b");
    // Below the 0 of a, so b belongs first, but the list keeps the old order until b is registered
    // again.
    b.SetDepth(-1.0f);
    EXPECT_EQ(std::vector<std::string>({"a", "b"}), Names(GetRenderManager().GetOnscreenCameras())) << "not re-sorted by the setter";
    b.AwakeFromLoad(kAwakeFromLoadDefault);
    EXPECT_EQ(std::vector<std::string>({"b", "a"}), Names(GetRenderManager().GetOnscreenCameras()));
    // At -2, a would sort ahead of b at -1; an unchanged order therefore shows that a was not
    // registered again.
    a.SetDepth(-2.0f);
    // Mode bit 0 (loading from a file) leaves the registration alone.
    a.AwakeFromLoad(kAwakeFromLoadFromFile);
    EXPECT_EQ(std::vector<std::string>({"b", "a"}), Names(GetRenderManager().GetOnscreenCameras()));
}

TEST_F(RenderManagerTest, ACameraAskedToRenderWhileRenderingRefusesWithAWarning)
{
    Camera& a = MakeCamera("a");
    LogCapture log;
    int nested = 0;
    gDuringRender = [&](Camera& camera) {
        // The first call sees 0 and goes on to the nested render. If that render did reach the
        // invoker, the second call would return here instead of recursing, and the extra name
        // would fail the check below.
        if (nested++ > 0)
            return;
        CullResults results;
        ShaderRenderState context(kMemRenderer);
        camera.Cull(results, 0);
        camera.Render(results, context, 4);
    };
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ(1u, log.Count(LogExpectation()
                                .Type(kLogTypeWarning)
                                .Message("Attempting to render from camera 'a' that is currently being used to render. Create a copy of the "
                                         "camera (Camera.CopyFrom) if you wish to do this.")));
    EXPECT_EQ(std::vector<std::string>({"a"}), gRendered) << "the nested render drew nothing";
    // The refused request must not leave the camera marked as rendering after the outer pass ends.
    EXPECT_FALSE(a.IsRendering());
}

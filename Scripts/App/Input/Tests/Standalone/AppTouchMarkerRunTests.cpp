// The touch markers over real game objects, in their own process: clones of a prefab with an
// Animator under the component's parent, moved by their own finger, destroyed once their state's
// normalized time (a fake native the test sets per animator) reaches 1.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ScriptingObjectServices.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/App/Input/TouchMarkers.h"
#include "Scripts/Engine/AnimationModule/AnimationModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

// Drives the touch marker component by calling its Start and Update functions directly, with no
// engine loop. The suite boots the engine and managed runtime once and binds four natives by name
// to functions that read the globals below; since it calls RunStaticInitCreate itself, the boot
// options turn static init off. Every test begins with empty globals and a new Root, Holder and
// prefab. A test sets times or removals first and then calls Frame, which swaps in the touch list
// and runs one Update that sees them.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace MarkerRunTests
{
const char kAssembly[] = "AppTouchMarkerRunTests.dll";
using ZolvaEngine::Touch;

// The position in this vector is the touch index, which is separate from the finger ID: finger 7
// can be touch 1 in one frame and touch 0 in the next.
std::vector<Touch> g_MarkerTouches;
// Normalized time of each marker's animator, by the animator's instance ID; 0 when not set.
std::map<InstanceID, float> g_MarkerTimes;

int32_t MarkerNativeCount() { return static_cast<int32_t>(g_MarkerTouches.size()); }
void MarkerNativeGetTouch(int32_t index, Touch& touch)
{
    touch = index >= 0 && index < MarkerNativeCount() ? g_MarkerTouches[static_cast<size_t>(index)] : Touch{};
}
// The two middle arguments are ignored, so an animator has one time whatever state is asked for.
// Only m_NormalizedTime is written; the rest of info stays as the caller passed it.
void MarkerNativeStateInfo(ZolvaEngine::Animator* self, int32_t, ZolvaEngine::StateInfoIndex, ZolvaEngine::AnimatorStateInfo& info)
{
    Object* native = self != nullptr ? static_cast<Object*>(GetCachedPtrFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(self))) : nullptr;
    // operator[] inserts 0 for an ID not yet in the map, so a marker whose time was never set
    // reads as not finished.
    info.m_NormalizedTime = native != nullptr ? g_MarkerTimes[native->GetInstanceID()] : 0.0f;
}

// The component lookup stands in for the engine's: a game object's Animator, and a game object
// whose Animator the test removed has none.
std::vector<InstanceID> g_MarkerWithoutAnimator;
// The result goes back through memory: onePast points just after a pointer-sized slot, and the
// wrapper is written into that slot. The requested type is ignored, so any lookup through this
// native answers with the Animator or null.
void MarkerNativeFastPath(kavrin::Object* self, kavrin::Object*, intptr_t onePast)
{
    GameObject* go = dynamic_zolva_cast<GameObject>(static_cast<Object*>(GetCachedPtrFromScriptingWrapper(self)));
    Animator* animator = go != nullptr ? go->QueryComponent<Animator>() : nullptr;
    // Removal is by the game object's ID and affects this lookup alone; the native Animator stays
    // attached.
    const bool removed = go != nullptr && std::find(g_MarkerWithoutAnimator.begin(), g_MarkerWithoutAnimator.end(), go->GetInstanceID()) != g_MarkerWithoutAnimator.end();
    *reinterpret_cast<kavrin::Object**>(onePast - sizeof(void*)) = animator != nullptr && !removed ? ScriptingWrapperFor(animator) : nullptr;
}

Touch MarkerRunTouch(int32_t finger, float x, float y, int32_t phase)
{
    Touch touch{};
    touch.m_FingerId = finger;
    touch.m_Position = ZolvaEngine::Vector2{x, y};
    touch.m_Phase = phase;
    return touch;
}

class AppTouchMarkerRun : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        ObjectLayerInitializeGraphics();
        MonoManager* manager = StartManagedRuntimeForTests(kAssembly);
        ASSERT_EQ(0, kavrin_startup_error_count());
        kavrin::AddInternalCall("ZolvaEngine.Input::get_touchCount", &MarkerNativeCount);
        kavrin::AddInternalCall("ZolvaEngine.Input::INTERNAL_CALL_GetTouch", &MarkerNativeGetTouch);
        kavrin::AddInternalCall("ZolvaEngine.Animator::GetAnimatorStateInfo", &MarkerNativeStateInfo);
        kavrin::AddInternalCall("ZolvaEngine.GameObject::GetComponentFastPath", &MarkerNativeFastPath);
        SetManagerInContext(ManagerContext::kMonoManager, manager);
        {
            // The inner scope limits the log capture to PostLoadStartup, so later messages are not
            // captured.
            LogCapture quiet;
            manager->PostLoadStartup();
        }
        if (!GetTagManager())
            SetManagerInContext(ManagerContext::kTagManager, CreateObjectFromCode<TagManager>());
        if (!IsJobSystemCreated())
            CreateJobSystem();
    }

    void SetUp() override
    {
        // These globals outlive the fixture, so touches, times or removals left by one test would
        // otherwise reach the next.
        g_MarkerTouches.clear();
        g_MarkerTimes.clear();
        g_MarkerWithoutAnimator.clear();
        root = CreateGameObject("Root", "Transform", nullptr);
        holder = CreateGameObject("Holder", "Transform", nullptr);
        // Holder carries the component and Root is its parent, which lets a test tell a clone
        // placed under the parent from one placed under the component's own object.
        holder->QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>(), false);
        prefab = CreateGameObject("Marker", "Transform", "Animator", nullptr);
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(App_TouchMarkers);
        holder->AddComponentInternal(behaviour);
        markers = reinterpret_cast<App::TouchMarkers*>(behaviour->GetInstance());
        // The prefab reference is set before Start and before the first Update, which needs it to
        // make clones.
        markers->markerPrefab = reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(prefab));
        App::TouchMarkers_Start(markers);
    }
    void TearDown() override
    {
        // Destroying a marker does not shorten the managed list, so k still visits every entry.
        // Entries with no native object behind them are skipped.
        for (int32_t k = 0; markers->markers != nullptr && k < kavrin::list_detail::GetCount(markers->markers); ++k)
            if (GameObject* marker = Native(kavrin::list_detail::GetItem(markers->markers, k)))
                DestroyObjectHighLevel(marker);
        DestroyObjectHighLevel(root);
        // The prefab was never parented to Root, so it needs its own call.
        DestroyObjectHighLevel(prefab);
    }

    static GameObject* Native(ZolvaEngine::GameObject* script)
    {
        return script != nullptr ? dynamic_zolva_cast<GameObject>(static_cast<Object*>(GetCachedPtrFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(script)))) : nullptr;
    }
    // There is no bounds check here; tests assert MarkerCount first.
    GameObject* MarkerAt(int32_t k) { return Native(kavrin::list_detail::GetItem(markers->markers, k)); }
    int32_t MarkerCount() { return kavrin::list_detail::GetCount(markers->markers); }
    void Frame(std::vector<Touch> touches)
    {
        g_MarkerTouches = std::move(touches);
        App::TouchMarkers_Update(markers);
    }
    // The key is the Animator's instance ID, not the game object's, to match what the state native
    // looks up.
    void SetTime(GameObject* marker, float time) { g_MarkerTimes[marker->QueryComponent<Animator>()->GetInstanceID()] = time; }

    GameObject* root = nullptr;
    GameObject* holder = nullptr;
    GameObject* prefab = nullptr;
    App::TouchMarkers* markers = nullptr;
};

TEST_F(AppTouchMarkerRun, MarkersAreClonesUnderTheParentFollowingTheirFingerUntilTheirAnimationEnds)
{
    Frame({MarkerRunTouch(4, 10, 20, App::kMarkerBegan), MarkerRunTouch(7, 100, 200, App::kMarkerBegan)});
    ASSERT_EQ(2, MarkerCount());
    GameObject* first = MarkerAt(0);
    GameObject* second = MarkerAt(1);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(prefab, first);
    EXPECT_NE(nullptr, first->QueryComponent<Animator>());
    EXPECT_EQ(root->QueryComponent<Transform>(), first->QueryComponent<Transform>()->GetParent());
    EXPECT_FLOAT_EQ(100.0f, second->QueryComponent<Transform>()->GetPosition().x);
    EXPECT_FLOAT_EQ(0.0f, second->QueryComponent<Transform>()->GetPosition().z);

    // The first finger lifts; the second is touch 0 next frame and still moves its own marker.
    Frame({MarkerRunTouch(4, 10, 20, App::kMarkerEnded), MarkerRunTouch(7, 110, 210, App::kMarkerMoved)});
    // Finger 7 has moved from index 1 to index 0. Matching by index would drag the first marker to
    // x 120; matching by finger ID leaves it at 10 and moves the second.
    Frame({MarkerRunTouch(7, 120, 220, App::kMarkerMoved)});
    EXPECT_FLOAT_EQ(120.0f, second->QueryComponent<Transform>()->GetPosition().x);
    EXPECT_FLOAT_EQ(10.0f, first->QueryComponent<Transform>()->GetPosition().x);
    // The lifted marker is in the ending list while it still counts among the markers, which is
    // why the count below is still 2.
    EXPECT_EQ(1, kavrin::list_detail::GetCount(markers->ending));

    // Still below 1: it stays. At 1 it goes in that frame.
    SetTime(first, 0.99f);
    Frame({MarkerRunTouch(7, 120, 220, App::kMarkerStationary)});
    EXPECT_EQ(2, MarkerCount());
    SetTime(first, 1.0f);
    Frame({MarkerRunTouch(7, 120, 220, App::kMarkerStationary)});
    ASSERT_EQ(1, MarkerCount());
    EXPECT_EQ(second, MarkerAt(0));
    EXPECT_EQ(0, kavrin::list_detail::GetCount(markers->ending));

    // Lifting every finger ends the last marker once.
    Frame({});
    // The second empty frame checks for duplicates: the marker is already ending and must not be
    // added again. Its time was never set, so it reads 0 and the marker stays.
    Frame({});
    EXPECT_EQ(1, kavrin::list_detail::GetCount(markers->ending));
    EXPECT_EQ(1, MarkerCount());
}

TEST_F(AppTouchMarkerRun, AMarkerWithoutAnimatorEndsInTheFrameItsFingerLifts)
{
    Frame({MarkerRunTouch(2, 5, 5, App::kMarkerBegan)});
    ASSERT_EQ(1, MarkerCount());
    // The ID exists only once the clone does, so the removal is recorded after the first frame.
    g_MarkerWithoutAnimator.push_back(MarkerAt(0)->GetInstanceID());
    // Lacking an Animator does not end a marker while its finger is still down.
    Frame({MarkerRunTouch(2, 6, 6, App::kMarkerMoved)});
    EXPECT_EQ(1, MarkerCount());
    Frame({MarkerRunTouch(2, 6, 6, App::kMarkerEnded)});
    EXPECT_EQ(0, MarkerCount());
    // With no animation to wait for, the marker leaves both lists within the same Update, whereas
    // one with an Animator at time 0 would remain in each.
    EXPECT_EQ(0, kavrin::list_detail::GetCount(markers->ending));
}
} // namespace MarkerRunTests

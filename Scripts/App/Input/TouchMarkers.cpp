// App.TouchMarkers: a marker under every finger, matched to its touch by finger id.

#include "Scripts/App/Input/TouchMarkers.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/Engine/AnimationModule/AnimationModule.h"
#include "Scripts/Engine/CoreModule/Object.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
// Connects the per-frame marker step to the engine: the component's three lists become the store
// that TouchMarkers_Step works on, and engine calls read the touches and clone, move and destroy
// the markers. Start creates the lists; Update wraps the component in a host and runs one step.
// The markers and fingers lists run in parallel and must grow and shrink together. A marker in the
// ending list also stays in markers until its animation is over, and only then leaves both.
KAVRIN_EXTERN(TouchMarkersTouchCount, "ZolvaEngine.Input::get_touchCount()", int32_t());
KAVRIN_EXTERN(TouchMarkersGetTouch, "ZolvaEngine.Input::INTERNAL_CALL_GetTouch(System.Int32,ZolvaEngine.Touch&)", void(int32_t, ZolvaEngine::Touch&));
KAVRIN_EXTERN(TouchMarkersStateInfo,
              "ZolvaEngine.Animator::GetAnimatorStateInfo(System.Int32,ZolvaEngine.StateInfoIndex,ZolvaEngine.AnimatorStateInfo&)",
              void(ZolvaEngine::Animator*, int32_t, ZolvaEngine::StateInfoIndex, ZolvaEngine::AnimatorStateInfo&));

using ZolvaEngine::GameObject;
namespace lists = kavrin::list_detail;

// Asks the engine's equality instead of testing the pointer, so an object destroyed elsewhere
// counts as missing although its pointer is still set.
bool TouchMarkersMissing(void* object) { return ZolvaEngine::Object_op_Equality(reinterpret_cast<ZolvaEngine::Object*>(object), nullptr); }

// Declared ahead because Start needs the list classes, while the registrations that provide them
// stand further down, outside this namespace.
kavrin::Class* TouchMarkersObjectListClass();
kavrin::Class* TouchMarkersFingerListClass();

// The component's lists as the stepping routine's store.
struct TouchMarkersEngineHost
{
    TouchMarkers* self;

    int32_t TouchCount() { return TouchMarkersTouchCount(); }
    ZolvaEngine::Touch GetTouch(int32_t index)
    {
        ZolvaEngine::Touch touch{};
        TouchMarkersGetTouch(index, touch);
        return touch;
    }
    int32_t MarkerCount() { return lists::GetCount(self->markers); }
    GameObject* MarkerAt(int32_t k) { return lists::GetItem(self->markers, k); }
    // A marker without an entry in fingers reports -1 instead of reading past the end of the
    // shorter list.
    int32_t FingerAt(int32_t k) { return k < lists::GetCount(self->fingers) ? lists::GetItem(self->fingers, k) : -1; }
    void AddMarker(GameObject* marker, int32_t finger)
    {
        lists::Add(self->markers, marker);
        lists::Add(self->fingers, finger);
    }
    // Searches by marker because the caller only knows its index in ending, which differs from its
    // index here. With markers A, B, C and fingers 0, 1, 2, removing B leaves A, C and 0, 2, so C
    // still belongs to finger 2.
    void RemoveMarker(GameObject* marker)
    {
        for (int32_t k = 0; k < lists::GetCount(self->markers); ++k)
            if (lists::GetItem(self->markers, k) == marker)
            {
                lists::RemoveAt(self->markers, k);
                if (k < lists::GetCount(self->fingers))
                    lists::RemoveAt(self->fingers, k);
                return;
            }
    }
    int32_t EndingCount() { return lists::GetCount(self->ending); }
    GameObject* EndingAt(int32_t j) { return lists::GetItem(self->ending, j); }
    // Keeps a marker from entering ending twice: while no finger is down, the step visits the
    // remaining markers again every frame.
    bool IsEnding(GameObject* marker)
    {
        for (int32_t j = 0; j < lists::GetCount(self->ending); ++j)
            if (lists::GetItem(self->ending, j) == marker)
                return true;
        return false;
    }
    void AddEnding(GameObject* marker) { lists::Add(self->ending, marker); }
    // The step walks ending from the back, so a removal shifts only entries it has already
    // visited.
    void RemoveEndingAt(int32_t j) { lists::RemoveAt(self->ending, j); }
    GameObject* Spawn(ZolvaEngine::Vector3 point)
    {
        // Without a prefab the result is null, Spawned says no and no marker is stored; later
        // moves of that finger then find nothing to act on.
        if (TouchMarkersMissing(self->markerPrefab))
            return nullptr;
        auto* marker = reinterpret_cast<GameObject*>(ZolvaEngine::Object_Instantiate(reinterpret_cast<ZolvaEngine::Object*>(self->markerPrefab)));
        if (TouchMarkersMissing(marker))
            return nullptr;
        ZolvaEngine::Transform* own = ZolvaEngine::Component_get_transform(reinterpret_cast<ZolvaEngine::Component*>(self));
        ZolvaEngine::Transform* placed = ZolvaEngine::GameObject_get_transform(marker);
        // Its own scale under the parent, as the prefab beside it has: under a scaled canvas a
        // clone that kept its world scale would be drawn smaller than the prefab was authored.
        ZolvaEngine::Transform_SetParent(placed, ZolvaEngine::Transform_get_parent(own), false);
        // Set after the parenting, which keeps local values: a position given earlier would shift
        // with the new parent.
        ZolvaEngine::Transform_set_position(placed, point);
        return marker;
    }
    bool Spawned(GameObject* marker) { return marker != nullptr; }
    void Move(GameObject* marker, ZolvaEngine::Vector3 point)
    {
        if (!TouchMarkersMissing(marker))
            ZolvaEngine::Transform_set_position(ZolvaEngine::GameObject_get_transform(marker), point);
    }
    // A marker destroyed elsewhere, or one without an animator, has nothing left to play.
    bool Finished(GameObject* marker)
    {
        if (TouchMarkersMissing(marker))
            return true;
        auto* animator = reinterpret_cast<ZolvaEngine::Animator*>(ZolvaEngine::GameObject_GetComponentOf(marker, ZolvaEngine_Animator));
        if (TouchMarkersMissing(animator))
            return true;
        ZolvaEngine::AnimatorStateInfo info{};
        TouchMarkersStateInfo(animator, 0, ZolvaEngine::StateInfoIndex::CurrentState, info);
        // A normalized time of 0.4 is still playing, 1.0 or more is finished. The negated
        // comparison also counts a NaN as finished, so such a marker cannot linger.
        return !(info.m_NormalizedTime < 1.0f);
    }
    void Destroy(GameObject* marker)
    {
        // Finished also reports true for a marker that is already gone, so the step can pass one
        // here.
        if (!TouchMarkersMissing(marker))
            ZolvaEngine::Object_Destroy(reinterpret_cast<ZolvaEngine::Object*>(marker));
    }
};

template <class T>
kavrin::List<T>* TouchMarkersNewList(kavrin::Class* listClass)
{
    auto* list = reinterpret_cast<kavrin::List<T>*>(kavrin_object_new(listClass));
    lists::Ctor(list);
    return list;
}
} // namespace

void TouchMarkers_Start(TouchMarkers* self)
{
    // Update does nothing while one of the three lists is null, so all of them have to be created
    // here.
    self->markers = TouchMarkersNewList<GameObject*>(TouchMarkersObjectListClass());
    self->ending = TouchMarkersNewList<GameObject*>(TouchMarkersObjectListClass());
    self->fingers = TouchMarkersNewList<int32_t>(TouchMarkersFingerListClass());
}

void TouchMarkers_Update(TouchMarkers* self)
{
    // Before Start there are no lists to keep markers in.
    if (self->markers == nullptr || self->ending == nullptr || self->fingers == nullptr)
        return;
    TouchMarkersEngineHost host{self};
    TouchMarkers_Step(host);
}
} // namespace App

using namespace App;

namespace
{
void TouchMarkers_ctor(TouchMarkers*) {}
}

KAVRIN_LIST_INSTANCE(List_TouchMarkerObjects, ZolvaEngine::GameObject*, "ZolvaEngine.GameObject", kAppScriptAssembly)
KAVRIN_LIST_INSTANCE(List_TouchMarkerFingers, int32_t, "int", kAppScriptAssembly)

namespace App
{
namespace
{
kavrin::Class* TouchMarkersObjectListClass() { return List_TouchMarkerObjects; }
kavrin::Class* TouchMarkersFingerListClass() { return List_TouchMarkerFingers; }
}
}

KAVRIN_BEGIN_CLASS(App_TouchMarkers, TouchMarkers, kAppScriptAssembly, "public class App.TouchMarkers : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(markerPrefab, "public")
    KAVRIN_FIELD(markers, "private")
    KAVRIN_FIELD(ending, "private")
    KAVRIN_FIELD(fingers, "private")
    KAVRIN_METHOD(TouchMarkers_ctor, "public .ctor()")
    KAVRIN_METHOD(TouchMarkers_Start, "private Start()")
    KAVRIN_METHOD(TouchMarkers_Update, "private Update()")
KAVRIN_END_CLASS()

// The scene routines the scene topics start through their hooks: the fade of a named part of the
// model (no name: every part solid again, the scene cleared), the view's flight to a named part,
// and the part information panel's expand state. A name is a part key or the first words of
// several ("PT_Rib": every "PT_Rib." part). The fade runs on the coroutine host (the model
// registry), the flight on the view-move singleton (the camera rig) and ends when the rig has
// arrived, so a topic's walk waits for the view before its next element. A name the model does not
// hold is logged and changes nothing.

#include "Scripts/App/TopicKinds/TopicKindHooks.h"

#include "Scripts/App/Panels/InfoPanel.h"
#include "Scripts/App/Viewer/CameraController.h"
#include "Scripts/App/Viewer/CameraOrbit.h"
#include "Scripts/App/Viewer/CameraRig.h"
#include "Scripts/App/Viewer/ModelRegistry.h"
#include "Scripts/App/Viewer/ModelVisibility.h"
#include "Scripts/App/Viewer/PartRef.h"
#include "Scripts/App/Viewer/PartVisibility.h"

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include <algorithm>
#include <string>
#include <vector>

namespace App
{
inline constexpr const char kSceneRoutineMissingPart[] = "SceneRoutines: the model has no part \"";
inline constexpr const char kSceneRoutineFadedLine[] = "SceneRoutines: faded \"";
// The controller's framing: the part's larger side times the orbit's longest distance over this.
inline constexpr float kSceneRoutineFramingDivisor = 8.0f;
// A flight that has not arrived after this many frames is left to itself (the walk goes on).
inline constexpr int kSceneRoutineFlightFrames = 600;

namespace
{
bool SceneRoutineAlive(void* object) { return object != nullptr && ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(object)); }

// The part keys a scene name stands for: the key itself when the model holds it, else every key
// that begins with the name and a dot ("PT_Rib" is every rib). None is logged.
std::vector<kavrin::String*> SceneRoutineKeys(kavrin::String* name, const char* what)
{
    std::vector<kavrin::String*> keys;
    ModelRegistry* registry = ModelRegistry_get_Instance();
    if (registry == nullptr || !SceneRoutineAlive(SingletonBehaviour_AsObject(registry)) || registry->partTable == nullptr)
        return keys;
    if (LayeredDictionary_ContainsKey(registry->partTable, &name->header))
        keys.push_back(name);
    else
    {
        const std::string prefix = ZolvaEngine::ScriptText(name) + ".";
        LayeredDictionary_ForEach(registry->partTable, [&](kavrin::Object* key, kavrin::Object*) {
            auto* text = reinterpret_cast<kavrin::String*>(kavrin_object_isinst(key, System_String));
            if (text != nullptr && ZolvaEngine::ScriptText(text).rfind(prefix, 0) == 0)
                keys.push_back(text);
        });
    }
    if (keys.empty())
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error,
                                   (std::string(kSceneRoutineMissingPart) + ZolvaEngine::ScriptText(name) + "\" to " + what).c_str(), nullptr);
    return keys;
}

kavrin::IEnumerator* SceneRoutineFade(kavrin::String* name)
{
    if (kavrin_string_length(name) == 0)
        ModelVisibility_ShowAllSolid(nullptr);
    else
    {
        const std::vector<kavrin::String*> keys = SceneRoutineKeys(name, "fade");
        for (kavrin::String* key : keys)
            PartVisibility_Fade(PartVisibility_get_Instance(), key);
        if (!keys.empty())
            ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log,
                                       (std::string(kSceneRoutineFadedLine) + ZolvaEngine::ScriptText(name) + "\" (" + std::to_string(keys.size()) + " parts)").c_str(),
                                       nullptr);
    }
    co_yield nullptr;
}

// The box round the parts' framing bounds (each the camera controller's: a renderer's bounds, or
// its children's), so a name of several parts frames them all.
ZolvaEngine::Bounds SceneRoutineBounds(CameraController* controller, const std::vector<kavrin::String*>& keys)
{
    ModelRegistry* registry = ModelRegistry_get_Instance();
    bool any = false;
    ZolvaEngine::Vector3 low{}, high{};
    for (kavrin::String* key : keys)
    {
        kavrin::Object* handle = nullptr;
        if (!LayeredDictionary_TryGetValue(registry->partTable, &key->header, handle) || handle == nullptr)
            continue;
        ZolvaEngine::GameObject* part = PartRef_GetTargetOrNull(reinterpret_cast<PartRef*>(handle));
        if (!SceneRoutineAlive(part))
            continue;
        const ZolvaEngine::Bounds b = CameraController_GetBounds(controller, ZolvaEngine::GameObject_get_transform(part), 0.0f);
        const ZolvaEngine::Vector3 l{b.m_Center.x - b.m_Extents.x, b.m_Center.y - b.m_Extents.y, b.m_Center.z - b.m_Extents.z};
        const ZolvaEngine::Vector3 h{b.m_Center.x + b.m_Extents.x, b.m_Center.y + b.m_Extents.y, b.m_Center.z + b.m_Extents.z};
        if (keys.size() == 1)
            return b;
        low = any ? ZolvaEngine::Vector3{std::min(low.x, l.x), std::min(low.y, l.y), std::min(low.z, l.z)} : l;
        high = any ? ZolvaEngine::Vector3{std::max(high.x, h.x), std::max(high.y, h.y), std::max(high.z, h.z)} : h;
        any = true;
    }
    return {{(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2}, {(high.x - low.x) / 2, (high.y - low.y) / 2, (high.z - low.z) / 2}};
}

// The view flies to the named part as a double tap flies it (the controller's focus: a home leg,
// then the part framed at its bounds' centre, the larger side times the orbit's longest distance
// over 8), and the routine ends when the rig has arrived.
kavrin::IEnumerator* SceneRoutineMove(CameraRig* rig, kavrin::String* target)
{
    CameraController* controller = CameraController_get_Instance();
    if (kavrin_string_length(target) == 0 || controller == nullptr)
        co_return;
    const std::vector<kavrin::String*> keys = SceneRoutineKeys(target, "move the view to");
    if (keys.empty())
        co_return;
    const ZolvaEngine::Bounds bounds = SceneRoutineBounds(controller, keys);
    // The controller's framing distance, but never farther than the view is now: the rule frames
    // one part, and a large group (the whole heart) would be framed from beyond the home view.
    // The view keeps the way it looks (the controller's side rule would turn a part behind the
    // middle to be seen from the back); a yaw of 360 is the controller's way to ask for 0.
    float divisor = kSceneRoutineFramingDivisor, yaw = 360.0f, pitch = 0.0f;
    if (CameraOrbit* orbit = CameraOrbit_get_Instance(); orbit != nullptr)
    {
        if (orbit->Distance > 0.0f)
            divisor = std::max(divisor, orbit->MaxDistance * 2.0f * std::max(bounds.m_Extents.x, bounds.m_Extents.y) / orbit->Distance);
        pitch = orbit->Pitch;
        if (orbit->Yaw != 0.0f)
            yaw = orbit->Yaw;
    }
    CameraController_FocusOn(controller, bounds, bounds, divisor, target, yaw, pitch, 0.0f);
    for (int frames = 0; frames < kSceneRoutineFlightFrames && SceneRoutineAlive(SingletonBehaviour_AsObject(rig)) && (rig->isFlying || rig->chainPending);
         ++frames)
        co_yield nullptr;
}

ZolvaEngine::Coroutine* SceneRoutineStartFade(kavrin::String* name, int32_t)
{
    ModelRegistry* host = ModelRegistry_get_Instance();
    if (host == nullptr || !SceneRoutineAlive(SingletonBehaviour_AsObject(host)))
        return nullptr;
    return ZolvaEngine::MonoBehaviour_StartCoroutine(&host->base.base, SceneRoutineFade(name));
}

ZolvaEngine::Coroutine* SceneRoutineStartMoveTo(kavrin::String* target, int32_t, int32_t)
{
    CameraRig* rig = CameraRig_get_Instance();
    if (rig == nullptr || !SceneRoutineAlive(SingletonBehaviour_AsObject(rig)))
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, ("SceneRoutines: no camera rig; the view is not moved to \"" + ZolvaEngine::ScriptText(target) + "\"").c_str(),
                                   nullptr);
        return nullptr;
    }
    return ZolvaEngine::MonoBehaviour_StartCoroutine(&rig->base.base, SceneRoutineMove(rig, target));
}

// The part information panel of the scene, when one is placed: a scene story collapses it.
void SceneRoutineExpandChanged(bool interactive)
{
    kavrin::Object* panel = ModelRegistry_FindAppComponent("App.PartInfoPanel");
    if (panel != nullptr)
        PartInfoPanel_OnExpandChanged(reinterpret_cast<PartInfoPanel*>(panel), interactive);
}

// The table's scene entries, filled once at start-up; a test's own table replaces it.
[[maybe_unused]] const bool kSceneRoutinesInstalled = [] {
    TopicKindHooks hooks = TopicKinds_Hooks();
    hooks.StartFade = &SceneRoutineStartFade;
    hooks.StartMoveTo = &SceneRoutineStartMoveTo;
    hooks.OnExpandChanged = &SceneRoutineExpandChanged;
    TopicKinds_SetHooks(hooks);
    return true;
}();
}
}

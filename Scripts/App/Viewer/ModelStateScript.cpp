// App.ModelStateScript: display-state scripts of the model.

#include "Scripts/App/Viewer/ModelStateScript.h"

#include "Scripts/App/Viewer/ModelRegistry.h"
#include "Scripts/App/Base/NameUtil.h"
#include "Scripts/App/Viewer/PartRef.h"
#include "Scripts/App/Viewer/SelectionManager.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/App/AppAssembly.h"

#include <algorithm>

// Turns the model's on-screen state into text entries by walking the scene tree under the root
// object. The recursive walk reads each renderer's enabled flag and material and folds the answers
// upward into a DisplayState, which both script builders and the script-layer record then read. A
// flag that is true stands in for its list, which is then left empty, so a reader has to test the
// flag before using the list. The selection is read separately from SelectionManager, and its
// entries come after the show and fade entries. Nothing is kept between calls, so a script
// describes the scene at the moment it is built.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Renderer);
KAVRIN_DECLARE_CLASS(List_UIGameObject);

namespace App
{
namespace
{
using ZolvaEngine::GameObject;
using ZolvaEngine::Renderer;

KAVRIN_EXTERN(StateScriptGetEnabled, "ZolvaEngine.Renderer::get_enabled()", bool(Renderer*));
KAVRIN_EXTERN(StateScriptSharedMaterial, "ZolvaEngine.Renderer::GetSharedMaterial()", ZolvaEngine::Material*(Renderer*));

// Takes a void pointer so that differently typed handles fit, but the pointer must really be an
// engine object. Singletons therefore go through SingletonBehaviour_AsObject first.
bool StateScriptAlive(void* object) { return ZolvaEngine::Object_op_Implicit(static_cast<ZolvaEngine::Object*>(object)); }

std::string StateScriptName(GameObject* object) { return ZolvaEngine::ScriptText(ZolvaEngine::Object_get_name(reinterpret_cast<ZolvaEngine::Object*>(object))); }

// Copies the selection in list order. A missing manager or a null list gives an empty vector, so
// callers can loop without a test.
std::vector<GameObject*> StateScriptSelection()
{
    std::vector<GameObject*> parts;
    SelectionManager* selection = SelectionManager_get_Instance();
    if (selection == nullptr || !StateScriptAlive(SingletonBehaviour_AsObject(selection)))
        return parts;
    kavrin::List<GameObject*>* list = SelectionManager_get_Selection(selection);
    for (int32_t i = 0; list != nullptr && i < kavrin::list_detail::GetCount(list); ++i)
        parts.push_back(kavrin::list_detail::GetItem(list, i));
    return parts;
}

// Compares with the engine's equality operator instead of raw pointers. The scan is linear and
// matches exact objects: a group is not held merely because one of its children is.
bool StateScriptHolds(const std::vector<GameObject*>& objects, GameObject* object)
{
    return std::any_of(objects.begin(), objects.end(), [&](GameObject* o) {
        return ZolvaEngine::Object_op_Equality(reinterpret_cast<ZolvaEngine::Object*>(o), reinterpret_cast<ZolvaEngine::Object*>(object));
    });
}

// Appends one complete entry with no separator between entries. For an object without a key named
// Wheel, the show head gives {0|0|show|Wheel}.
void StateScriptEntry(std::string& text, const char* head, GameObject* object)
{
    text += head;
    text += ModelStateScript_KeyOf(object);
    text += kStateScriptEntryEnd;
}

// Reduces an unusable root to nullptr so that the builders can test it directly. Without a root
// they write no show or fade entries, but still write the selection.
GameObject* StateScriptRoot()
{
    GameObject* root = ZolvaEngine::GameObject_Find(kavrin_string_new(kStateScriptRootName));
    return StateScriptAlive(root) ? root : nullptr;
}
}

std::string ModelStateScript_KeyOf(GameObject* object)
{
    const std::string key = ZolvaEngine::ScriptText(ModelRegistry_PartKey(ZolvaEngine::Object_get_name(reinterpret_cast<ZolvaEngine::Object*>(object))));
    if (key.empty())
        return StateScriptName(object);
    return std::string(1, static_cast<char>(kPartNameSeparator)) + key;
}

// A node with a renderer is a leaf here, and its children are not visited. Other nodes combine
// their children. With A enabled and solid and B disabled, the parent returns shown = [A], an
// empty faded list and both flags false.
DisplayState ModelStateScript_CollectDisplayState(GameObject* node)
{
    DisplayState result;
    // An unusable node returns the struct's defaults: shown, not faded, both lists empty.
    if (!StateScriptAlive(node))
        return result;
    auto* renderer = reinterpret_cast<Renderer*>(ZolvaEngine::GameObject_GetComponentOf(node, ZolvaEngine_Renderer));
    if (StateScriptAlive(renderer))
    {
        const bool enabled = StateScriptGetEnabled(renderer);
        result.allShown = enabled;
        bool faded = false;
        // Only an enabled renderer can count as faded, so one hidden part is enough to make all
        // its ancestors not wholly faded. A part with no registry entry or no fadedMaterial also
        // counts as not faded.
        if (enabled)
            if (ModelRegistry* registry = ModelRegistry_get_Instance())
            {
                ComponentPartRef* handle = ModelRegistry_FindPart(registry, NameUtil_StripQualifier(ZolvaEngine::Object_get_name(reinterpret_cast<ZolvaEngine::Object*>(node))));
                faded = handle != nullptr && handle->fadedMaterial != nullptr &&
                        ZolvaEngine::Object_op_Equality(reinterpret_cast<ZolvaEngine::Object*>(StateScriptSharedMaterial(renderer)),
                                                        reinterpret_cast<ZolvaEngine::Object*>(handle->fadedMaterial));
            }
        result.allFaded = faded;
        return result;
    }
    std::vector<GameObject*> shown;
    std::vector<GameObject*> fadedList;
    // Both flags start true and any counted child can clear them. A node with no renderer and no
    // counted children therefore reports itself both wholly shown and wholly faded.
    bool allShown = true;
    bool allFaded = true;
    ZolvaEngine::Transform* t = ZolvaEngine::GameObject_get_transform(node);
    for (int32_t i = 0; i < ZolvaEngine::Transform_get_childCount(t); ++i)
    {
        GameObject* child = ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(ZolvaEngine::Transform_GetChild(t, i)));
        // The match may be anywhere in the name and is case-sensitive. The child is skipped with
        // its whole subtree and affects neither flag. The node passed in by the caller is not
        // tested itself.
        if (StateScriptName(child).find(kStateScriptExcluded) != std::string::npos)
            continue;
        DisplayState s = ModelStateScript_CollectDisplayState(child);
        // A wholly shown child stands for its subtree as one item; otherwise its own partial list
        // is spliced in, which keeps scene order. The faded merge below is independent: a group
        // holding solid A and faded B, both enabled, goes into shown as the group and into faded
        // as B alone.
        if (s.allShown)
            shown.push_back(child);
        else
        {
            shown.insert(shown.end(), s.shown.begin(), s.shown.end());
            allShown = false;
        }
        if (s.allFaded)
            fadedList.push_back(child);
        else
        {
            fadedList.insert(fadedList.end(), s.faded.begin(), s.faded.end());
            allFaded = false;
        }
    }
    result.allShown = allShown;
    // The list is handed over only when the flag is false. When it is true the gathered children
    // are dropped, because the node itself says the same in one entry.
    if (!allShown)
        result.shown = std::move(shown);
    result.allFaded = allFaded;
    if (!allFaded)
        result.faded = std::move(fadedList);
    return result;
}

void DisplayStateRecord_ctor(DisplayStateRecord* self)
{
    self->shown = reinterpret_cast<kavrin::List<GameObject*>*>(kavrin_object_new(List_UIGameObject));
    self->allShown = true;
    self->faded = reinterpret_cast<kavrin::List<GameObject*>*>(kavrin_object_new(List_UIGameObject));
    self->allFaded = false;
}

DisplayStateRecord* ModelStateScript_CollectDisplayStateRecord(GameObject* node)
{
    const DisplayState state = ModelStateScript_CollectDisplayState(node);
    auto* record = reinterpret_cast<DisplayStateRecord*>(kavrin_object_new(App_DisplayState));
    // The constructor has to run before the loops, since it creates the two lists they add to. The
    // flags it sets are then overwritten with those of the walk.
    DisplayStateRecord_ctor(record);
    for (GameObject* part : state.shown)
        kavrin::list_detail::Add(record->shown, part);
    record->allShown = state.allShown;
    for (GameObject* part : state.faded)
        kavrin::list_detail::Add(record->faded, part);
    record->allFaded = state.allFaded;
    return record;
}

// Starts at the parent, so the object's own mark does not count. If Wheel is marked true in the
// user selection, a Bolt anywhere below it returns true, and the builders leave out Bolt's select
// entry.
bool ModelStateScript_IsUnderMarkedGroup(GameObject* object)
{
    if (!StateScriptAlive(object))
        return false;
    kavrin::Dictionary<kavrin::String*, bool>* selected = SelectionManager_UserSelection();
    for (ZolvaEngine::Transform* up = ZolvaEngine::Transform_get_parent(ZolvaEngine::GameObject_get_transform(object)); StateScriptAlive(up);
         up = ZolvaEngine::Transform_get_parent(up))
    {
        GameObject* ancestor = ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(up));
        // Tested before the lookup, so a mark on the root or on anything above it has no effect.
        if (StateScriptName(ancestor) == kStateScriptRootName)
            return false;
        // The name must be present and its value true; a name stored with false does not count,
        // and the climb goes on.
        bool flag = false;
        if (selected != nullptr &&
            kavrin::dictionary_detail::TryGetValue(selected, NameUtil_PartName(reinterpret_cast<ZolvaEngine::Object*>(ancestor)), flag) && flag)
            return true;
    }
    return false;
}

// Hidden parts get no entry of their own and show up only by their absence. If group G holds solid
// A and faded B, and C outside it is hidden, the result is show G, fade B, then the select
// entries.
std::string ModelStateScript_BuildRestoreScript()
{
    std::string text;
    if (GameObject* root = StateScriptRoot())
    {
        const DisplayState s = ModelStateScript_CollectDisplayState(root);
        if (s.allFaded)
            StateScriptEntry(text, kStateScriptFadeHead, root);
        else
        {
            // Parts that are also in the faded list are skipped because their fade entry follows.
            // Fades are written after shows so that, for a faded part inside a shown group, the
            // fade is the later entry.
            if (s.allShown)
                StateScriptEntry(text, kStateScriptShowHead, root);
            else
                for (GameObject* part : s.shown)
                    if (!StateScriptHolds(s.faded, part))
                        StateScriptEntry(text, kStateScriptShowHead, part);
            for (GameObject* part : s.faded)
                StateScriptEntry(text, kStateScriptFadeHead, part);
        }
    }
    // Outside the root test on purpose of order and reach: select entries come last and are
    // written even when no root was found.
    for (GameObject* part : StateScriptSelection())
        if (!ModelStateScript_IsUnderMarkedGroup(part))
            StateScriptEntry(text, kStateScriptSelectHead, part);
    return text;
}

// With A selected inside a wholly shown group G, the output is show G, fade G, unhide A, select A.
// G is faded as a whole because the selection holds A and not G, and A's own entries then follow.
std::string ModelStateScript_BuildFocusScript()
{
    std::string text;
    // Taken once, so the fade tests and the closing select entries work from the same list.
    const std::vector<GameObject*> selection = StateScriptSelection();
    if (GameObject* root = StateScriptRoot())
    {
        const DisplayState s = ModelStateScript_CollectDisplayState(root);
        // Writes the show entry first and adds the fade only for a part that is not itself
        // selected.
        auto showAndFade = [&](GameObject* part) {
            StateScriptEntry(text, kStateScriptShowHead, part);
            if (!StateScriptHolds(selection, part))
                StateScriptEntry(text, kStateScriptFadeHead, part);
        };
        if (s.allShown)
            showAndFade(root);
        else
            for (GameObject* part : s.shown)
                showAndFade(part);
        // Covers what was already faded before the call. Such parts are faded again unless they
        // are selected themselves.
        if (s.allFaded)
        {
            if (!StateScriptHolds(selection, root))
                StateScriptEntry(text, kStateScriptFadeHead, root);
        }
        else
            for (GameObject* part : s.faded)
                if (!StateScriptHolds(selection, part))
                    StateScriptEntry(text, kStateScriptFadeHead, part);
    }
    for (GameObject* part : selection)
        if (!ModelStateScript_IsUnderMarkedGroup(part))
        {
            StateScriptEntry(text, kStateScriptFocusSelectHead, part);
            StateScriptEntry(text, kStateScriptSelectHead, part);
        }
    return text;
}
}

namespace
{
// The temporary std::string lives until the end of the full expression, so the pointer from
// c_str() is valid throughout the call.
kavrin::String* StateScriptBuildRestore() { return kavrin_string_new(App::ModelStateScript_BuildRestoreScript().c_str()); }
kavrin::String* StateScriptBuildFocus() { return kavrin_string_new(App::ModelStateScript_BuildFocusScript().c_str()); }
}

KAVRIN_BEGIN_CLASS(App_DisplayState, App::DisplayStateRecord, App::kAppScriptAssembly, "public class App.DisplayState")
    KAVRIN_FIELD(shown, "public")
    KAVRIN_FIELD(allShown, "public")
    KAVRIN_FIELD(faded, "public")
    KAVRIN_FIELD(allFaded, "public")
    KAVRIN_METHOD(App::DisplayStateRecord_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_ModelStateScript, kavrin::Object, App::kAppScriptAssembly, "public static class App.ModelStateScript")
    KAVRIN_METHOD(StateScriptBuildRestore, "public static BuildRestoreScript()")
    KAVRIN_METHOD(StateScriptBuildFocus, "public static BuildFocusScript()")
    KAVRIN_METHOD(App::ModelStateScript_CollectDisplayStateRecord, "public static CollectDisplayState(go)")
    KAVRIN_METHOD(App::ModelStateScript_IsUnderMarkedGroup, "public static IsUnderMarkedGroup(go)")
KAVRIN_END_CLASS()

// App.ModelVisibility: selection-based visibility commands and the isolate view.

#include "Scripts/App/Viewer/ModelVisibility.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Viewer/CameraController.h"
#include "Scripts/App/Viewer/CameraOrbit.h"
#include "Scripts/App/Viewer/CameraRig.h"
#include "Scripts/App/Viewer/ModelRegistry.h"
#include "Scripts/App/Viewer/ModelStateScript.h"
#include "Scripts/App/Base/NameUtil.h"
#include "Scripts/App/Viewer/PartRef.h"
#include "Scripts/App/Viewer/PartVisibility.h"
#include "Scripts/App/Viewer/SelectionManager.h"
#include "Scripts/App/Viewer/SequencePlayer.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>
#include <vector>

// Carries out the viewer's show, hide, fade and isolate commands by changing a part's renderer
// flag, material and tag and noting the user's choice in the sequence player. Level-wide commands
// pass a rule to ModelVisibilityApply for each renderer, while the selection commands loop over
// the selected objects directly. Members of a selected part's groups are handled by name through
// PartVisibility, after the part or level itself. Isolate works as a toggle: one call stores two
// scripts and narrows the view, the next plays one of them and clears both. Several other commands
// drop the stored scripts first, so a later Isolate starts afresh.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Renderer);

namespace App
{
namespace
{
using ZolvaEngine::GameObject;
using ZolvaEngine::Renderer;

KAVRIN_EXTERN(ModelVisibilityGetEnabled, "ZolvaEngine.Renderer::get_enabled()", bool(Renderer*));
KAVRIN_EXTERN(ModelVisibilitySetEnabled, "ZolvaEngine.Renderer::set_enabled(System.Boolean)", void(Renderer*, bool));
KAVRIN_EXTERN(ModelVisibilitySetMaterial, "ZolvaEngine.Renderer::SetMaterial(ZolvaEngine.Material)", void(Renderer*, ZolvaEngine::Material*));

// The two strings are filled together in ModelVisibility_Isolate and cleared together. They are
// shared by the whole process, and an empty restore script means that nothing is stored.
std::string s_ModelVisibilityRestore;
std::string s_ModelVisibilityFocus;

// What a level-wide pass does to one renderer. FadeAll ignores the selection, and unlike
// FadeOthers it also marks disabled renderers as faded, without enabling them.
enum class ModelVisibilityRule
{
    Hide,
    Isolate,
    FadeOthers,
    FadeAll,
    Unfade,
    ShowAll,
};

bool ModelVisibilityAlive(void* object) { return ZolvaEngine::Object_op_Implicit(static_cast<ZolvaEngine::Object*>(object)); }

// A null text matches nothing, so a command called without a mode takes its default branch.
bool ModelVisibilityIs(kavrin::String* text, const char* fixed) { return text != nullptr && ZolvaEngine::ScriptText(text) == fixed; }

// The null test comes before the conversion to an object. Callers get either a usable registry or
// nullptr.
ModelRegistry* ModelVisibilityRegistry()
{
    ModelRegistry* registry = ModelRegistry_get_Instance();
    return ModelVisibilityAlive(registry != nullptr ? SingletonBehaviour_AsObject(registry) : nullptr) ? registry : nullptr;
}

SequencePlayer* ModelVisibilityPlayer()
{
    SequencePlayer* player = SequencePlayer_get_Instance();
    return player != nullptr && ModelVisibilityAlive(SingletonBehaviour_AsObject(player)) ? player : nullptr;
}

// The user's choice for a part, kept by the sequence player (none without a player).
void ModelVisibilityRecord(const std::string& name, int32_t state)
{
    // In the calls here 0 goes with showing a part, 1 with fading it and 2 with hiding it. A later
    // call overwrites the earlier value for that name.
    if (SequencePlayer* player = ModelVisibilityPlayer())
        SequencePlayer_Data(player).userVisibility[name] = state;
}

// Removes the choice altogether, which is different from recording 0. A name that is not present
// is left alone without error.
void ModelVisibilityForget(const std::string& name)
{
    if (SequencePlayer* player = ModelVisibilityPlayer())
        SequencePlayer_Data(player).userVisibility.erase(name);
}

void ModelVisibilityTag(GameObject* object, const char* tag) { ZolvaEngine::GameObject_set_tag(object, kavrin_string_new(tag)); }

// The part's handle: a registered drawn part always has one; a missing entry stops the operation.
ComponentPartRef* ModelVisibilityHandle(ModelRegistry* registry, GameObject* object)
{
    ComponentPartRef* handle = ModelRegistry_FindPart(registry, NameUtil_PartName(reinterpret_cast<ZolvaEngine::Object*>(object)));
    // Callers use the handle without testing it. Parts handled before the missing one keep their
    // changes, as nothing is rolled back.
    if (handle == nullptr)
        kavrin_raise_null_reference();
    return handle;
}

// Selected parts in the isolate, fade-others and unfade rules: drawn solid when they can be faded.
void ModelVisibilityShowSelectedPart(ModelRegistry* registry, Renderer* renderer, GameObject* object, const std::string& name)
{
    ModelVisibilitySetEnabled(renderer, true);
    ComponentPartRef* handle = ModelVisibilityHandle(registry, object);
    // Without a fadedMaterial the part keeps its current material and its recorded choice, and
    // takes FadedTag.
    if (handle->fadedMaterial != nullptr)
    {
        ModelVisibilitySetMaterial(renderer, handle->originalMaterial);
        ModelVisibilityRecord(name, 0);
        ModelVisibilityTag(object, OpaqueTag);
    }
    else
        ModelVisibilityTag(object, FadedTag);
}

void ModelVisibilityHidePart(Renderer* renderer, GameObject* object, const std::string& name)
{
    // The flag is read before it is cleared; in the other order the choice would never be
    // recorded. A part that is already hidden keeps whatever choice it had.
    if (ModelVisibilityGetEnabled(renderer))
        ModelVisibilityRecord(name, 2);
    ModelVisibilitySetEnabled(renderer, false);
    ModelVisibilityTag(object, OpaqueTag);
}

// Applies one rule to one renderer. Each rule updates the tag along with the renderer, and the
// early returns leave a part completely untouched.
void ModelVisibilityApply(ModelRegistry* registry, ModelVisibilityRule rule, Renderer* renderer)
{
    if (!ModelVisibilityAlive(renderer))
        return;
    GameObject* object = ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(renderer));
    const std::string name = ZolvaEngine::ScriptText(NameUtil_PartName(reinterpret_cast<ZolvaEngine::Object*>(object)));
    // Selected is decided by the object's layer here, not by the selection list that the group
    // commands walk.
    const bool selected = SelectionManager_IsSelectedLayer(object);
    switch (rule)
    {
        case ModelVisibilityRule::Hide:
            ModelVisibilityHidePart(renderer, object, name);
            return;
        case ModelVisibilityRule::Isolate:
            if (selected)
                ModelVisibilityShowSelectedPart(registry, renderer, object, name);
            else
                ModelVisibilityHidePart(renderer, object, name);
            return;
        case ModelVisibilityRule::FadeOthers:
        case ModelVisibilityRule::FadeAll:
        {
            // Selected parts are enabled and made solid even if they were hidden before.
            if (rule == ModelVisibilityRule::FadeOthers && selected)
            {
                ModelVisibilityShowSelectedPart(registry, renderer, object, name);
                return;
            }
            // An unselected hidden part stays hidden and keeps its recorded choice. FadeAll does
            // not stop here.
            if (rule == ModelVisibilityRule::FadeOthers && !ModelVisibilityGetEnabled(renderer))
                return;
            ModelVisibilityRecord(name, 1);
            ComponentPartRef* handle = ModelVisibilityHandle(registry, object);
            // A part with no fadedMaterial is still recorded and tagged as faded; only the
            // material change is left out.
            if (handle->fadedMaterial != nullptr)
                ModelVisibilitySetMaterial(renderer, handle->fadedMaterial);
            ModelVisibilityTag(object, FadedTag);
            return;
        }
        case ModelVisibilityRule::Unfade:
        {
            if (selected)
            {
                ModelVisibilityShowSelectedPart(registry, renderer, object, name);
                return;
            }
            // Unfading does not bring back hidden parts unless they are selected.
            if (!ModelVisibilityGetEnabled(renderer))
                return;
            ComponentPartRef* handle = ModelVisibilityHandle(registry, object);
            // Having a fadedMaterial decides the outcome: with one, the part returns to its
            // original material and records 0; without one, it keeps its material and records 1.
            if (handle->fadedMaterial != nullptr)
            {
                ModelVisibilityRecord(name, 0);
                ModelVisibilitySetMaterial(renderer, handle->originalMaterial);
                ModelVisibilityTag(object, OpaqueTag);
            }
            else
            {
                ModelVisibilityRecord(name, 1);
                ModelVisibilityTag(object, FadedTag);
            }
            return;
        }
        case ModelVisibilityRule::ShowAll:
        {
            ModelVisibilitySetEnabled(renderer, true);
            ComponentPartRef* handle = ModelVisibilityHandle(registry, object);
            // The original material is set whether or not the part has a faded one, unlike in the
            // other rules.
            ModelVisibilitySetMaterial(renderer, handle->originalMaterial);
            if (handle->fadedMaterial != nullptr)
            {
                ModelVisibilityRecord(name, 0);
                ModelVisibilityTag(object, OpaqueTag);
            }
            else
            {
                // With no fadedMaterial the user's choice is removed, where the Unfade rule would
                // record 1.
                ModelVisibilityForget(name);
                ModelVisibilityTag(object, FadedTag);
            }
            return;
        }
    }
}

void ModelVisibilityCurrentLevel(ModelRegistry* registry, ModelVisibilityRule rule)
{
    // Walks with ModelRegistry_ForEachTopRenderer, whereas ModelVisibility_HideAll uses
    // ModelRegistry_ForEachRenderer.
    ModelRegistry_ForEachTopRenderer(registry, [&](Renderer* renderer) { ModelVisibilityApply(registry, rule, renderer); });
}

// The selection in list order (a copy: the group operations never change it, but a copy keeps the
// walk safe if they did).
std::vector<GameObject*> ModelVisibilitySelection()
{
    std::vector<GameObject*> parts;
    SelectionManager* selection = SelectionManager_get_Instance();
    // An unusable manager looks the same as an empty selection. ModelVisibility_FadeOthers then
    // fades the whole level, and ModelVisibility_Isolate narrows nothing.
    if (selection == nullptr || !ModelVisibilityAlive(SingletonBehaviour_AsObject(selection)))
        return parts;
    kavrin::List<GameObject*>* list = SelectionManager_get_Selection(selection);
    for (int32_t i = 0; list != nullptr && i < kavrin::list_detail::GetCount(list); ++i)
        parts.push_back(kavrin::list_detail::GetItem(list, i));
    return parts;
}

using ModelVisibilityGroupOp = void (*)(PartVisibility*, kavrin::String*);

void ModelVisibilityGroupsOf(ModelRegistry* registry, GameObject* part, ModelVisibilityGroupOp op)
{
    // The operation is passed as a function pointer so that hide, show and fade share one walk.
    // Members are addressed by part name and not by object.
    ModelRegistry_ForEachInGroupOf(registry, part, [&](GameObject* member) {
        op(PartVisibility_get_Instance(), NameUtil_PartName(reinterpret_cast<ZolvaEngine::Object*>(member)));
    });
}

// Has to follow the level pass, which treats group members outside the selected layer as
// unselected and may have hidden or faded them.
void ModelVisibilityShowGroupsOfSelection(ModelRegistry* registry)
{
    for (GameObject* part : ModelVisibilitySelection())
        ModelVisibilityGroupsOf(registry, part, &PartVisibility_Show);
}

// Show and ShowSolid differ only in the tag given to a part that has no fadedMaterial.
enum class ModelVisibilitySelectionOp
{
    Hide,
    Show,
    Fade,
    ShowSolid,
};

// Handles each selected part's own renderer first and then its groups. Without a usable registry
// nothing happens at all.
void ModelVisibilityOnSelection(ModelVisibilitySelectionOp op)
{
    ModelRegistry* registry = ModelVisibilityRegistry();
    if (registry == nullptr)
        return;
    for (GameObject* part : ModelVisibilitySelection())
    {
        if (!ModelVisibilityAlive(part))
            continue;
        auto* renderer = reinterpret_cast<Renderer*>(ZolvaEngine::GameObject_GetComponentOf(part, ZolvaEngine_Renderer));
        // A selected object without a renderer skips the direct change but still has the operation
        // applied to its groups.
        if (ModelVisibilityAlive(renderer))
        {
            const std::string name = ZolvaEngine::ScriptText(NameUtil_PartName(reinterpret_cast<ZolvaEngine::Object*>(part)));
            // Records 2 even when the part was already hidden, unlike ModelVisibilityHidePart.
            if (op == ModelVisibilitySelectionOp::Hide)
            {
                ModelVisibilitySetEnabled(renderer, false);
                ModelVisibilityTag(part, OpaqueTag);
                ModelVisibilityRecord(name, 2);
            }
            else
            {
                // Fading also enables the renderer, so a hidden part that is selected becomes
                // visible in its faded look.
                ModelVisibilitySetEnabled(renderer, true);
                ComponentPartRef* handle = ModelVisibilityHandle(registry, part);
                const bool alternate = handle->fadedMaterial != nullptr;
                if (op == ModelVisibilitySelectionOp::Fade)
                {
                    if (alternate)
                        ModelVisibilitySetMaterial(renderer, handle->fadedMaterial);
                    ModelVisibilityTag(part, FadedTag);
                    ModelVisibilityRecord(name, 1);
                }
                else
                {
                    if (alternate)
                        ModelVisibilitySetMaterial(renderer, handle->originalMaterial);
                    // With a fadedMaterial the tag is OpaqueTag for both operations. Without one,
                    // Show gives FadedTag and ShowSolid gives OpaqueTag.
                    ModelVisibilityTag(part, alternate || op == ModelVisibilitySelectionOp::ShowSolid ? OpaqueTag : FadedTag);
                    ModelVisibilityRecord(name, 0);
                }
            }
        }
        // ShowSolid has no group operation of its own and uses PartVisibility_Show like Show does.
        ModelVisibilityGroupsOf(registry, part,
                                op == ModelVisibilitySelectionOp::Hide   ? &PartVisibility_Hide
                                : op == ModelVisibilitySelectionOp::Fade ? &PartVisibility_Fade
                                                                         : &PartVisibility_Show);
    }
}
}

// Looks at the restore script alone. If that came out empty, the next Isolate counts as a first
// call again.
bool ModelVisibility_get_HasStoredState() { return !s_ModelVisibilityRestore.empty(); }

void ModelVisibility_ClearStoredState()
{
    s_ModelVisibilityRestore.clear();
    s_ModelVisibilityFocus.clear();
}

// Both accessors return references to the live strings, so a caller that needs the text after a
// clear has to copy it.
const std::string& ModelVisibility_RestoreScript() { return s_ModelVisibilityRestore; }
const std::string& ModelVisibility_FocusScript() { return s_ModelVisibilityFocus; }

void ModelVisibility_HideSelected() { ModelVisibilityOnSelection(ModelVisibilitySelectionOp::Hide); }
void ModelVisibility_ShowSelected() { ModelVisibilityOnSelection(ModelVisibilitySelectionOp::Show); }
void ModelVisibility_ShowSelectedAsSolid() { ModelVisibilityOnSelection(ModelVisibilitySelectionOp::ShowSolid); }
void ModelVisibility_FadeSelected() { ModelVisibilityOnSelection(ModelVisibilitySelectionOp::Fade); }

void ModelVisibility_FadeOthers(kavrin::String*)
{
    // Cleared before any check, so a stored isolate view is given up even if no registry is found.
    ModelVisibility_ClearStoredState();
    ModelRegistry* registry = ModelVisibilityRegistry();
    if (registry == nullptr)
        return;
    // With nothing selected there are no others to tell apart, so the whole level is faded and no
    // groups need showing.
    if (ModelVisibilitySelection().empty())
    {
        ModelVisibilityCurrentLevel(registry, ModelVisibilityRule::FadeAll);
        return;
    }
    ModelVisibilityCurrentLevel(registry, ModelVisibilityRule::FadeOthers);
    ModelVisibilityShowGroupsOfSelection(registry);
}

void ModelVisibility_UnfadeOthers()
{
    ModelVisibility_ClearStoredState();
    ModelRegistry* registry = ModelVisibilityRegistry();
    // An empty selection ends the command here, with only the stored scripts cleared.
    if (registry == nullptr || ModelVisibilitySelection().empty())
        return;
    ModelVisibilityCurrentLevel(registry, ModelVisibilityRule::Unfade);
    ModelVisibilityShowGroupsOfSelection(registry);
}

void ModelVisibility_Isolate(kavrin::String* mode)
{
    if (!ModelVisibility_get_HasStoredState())
    {
        // Both scripts must be built before the Isolate rule runs, otherwise they would describe
        // the narrowed view. They are stored even if the checks below end the call, so the next
        // call can play them back.
        s_ModelVisibilityRestore = ModelStateScript_BuildRestoreScript();
        s_ModelVisibilityFocus = ModelStateScript_BuildFocusScript();
        ModelRegistry* registry = ModelVisibilityRegistry();
        if (registry == nullptr || ModelVisibilitySelection().empty())
            return;
        ModelVisibilityCurrentLevel(registry, ModelVisibilityRule::Isolate);
        ModelVisibilityShowGroupsOfSelection(registry);
        return;
    }
    // This is a reference to one of the stored strings, so clearing has to wait until the script
    // has been played. Any mode other than kIsolateFocusMode, including null, picks the restore
    // script.
    const std::string& script = ModelVisibilityIs(mode, kIsolateFocusMode) ? s_ModelVisibilityFocus : s_ModelVisibilityRestore;
    if (SequencePlayer* player = ModelVisibilityPlayer())
        SequencePlayer_PlayScript(player, kavrin_string_new(script.c_str()), false, false);
    // Runs with or without a player, so the call after this one always starts a new isolate view.
    ModelVisibility_ClearStoredState();
}

// Leaves the stored scripts alone, so an isolate view begun earlier can still be played back.
void ModelVisibility_HideAll()
{
    if (ModelRegistry* registry = ModelVisibilityRegistry())
        ModelRegistry_ForEachRenderer(registry, [&](Renderer* renderer) { ModelVisibilityApply(registry, ModelVisibilityRule::Hide, renderer); });
}

void ModelVisibility_ShowAllSolid(kavrin::String* mode)
{
    ModelVisibility_ClearStoredState();
    ModelRegistry* registry = ModelVisibilityRegistry();
    if (registry == nullptr)
        return;
    ModelVisibilityCurrentLevel(registry, ModelVisibilityRule::ShowAll);
    // This mode ends with the level shown. In the other modes the parts in the current step's
    // hidden set are hidden again below.
    if (ModelVisibilityIs(mode, kShowAllKeepHiddenMode))
        return;
    SequencePlayer* player = ModelVisibilityPlayer();
    if (player == nullptr)
        return;
    SequencePlayerData& data = SequencePlayer_Data(player);
    const int32_t step = SequencePlayer_get_CurrentStep(player);
    // With three sets, step 2 uses the last one, while step 3 or a negative step ends the command
    // with the level fully shown.
    if (step < 0 || static_cast<size_t>(step) >= data.hiddenSets.size())
        return;
    // The names are copied out first so that the loop below does not depend on the player's set
    // staying unchanged while parts are hidden.
    std::vector<std::string> names;
    for (const auto& entry : data.hiddenSets[static_cast<size_t>(step)])
        names.push_back(entry.first);
    for (const std::string& name : names)
    {
        PartVisibility_Hide(PartVisibility_get_Instance(), kavrin_string_new(name.c_str()));
        // Erased after the hide, so that neither the 0 recorded by the ShowAll pass nor a value
        // written during the hide remains as the user's choice.
        data.userVisibility.erase(name);
    }
}

// Stops any camera flight before the player applies its camera. Part visibility is not changed.
void ModelVisibility_ResetView()
{
    ModelVisibility_ClearStoredState();
    if (CameraRig* rig = CameraRig_get_Instance())
        rig->isFlying = false;
    if (SequencePlayer* player = ModelVisibilityPlayer())
        SequencePlayer_ApplyCamera(player, 0);
}

void ModelVisibility_ResetForTests() { ModelVisibility_ClearStoredState(); }

void ModelVisibility_PanView(float dx, float dy)
{
    CameraOrbit* orbit = CameraOrbit_get_Instance();
    CameraController* controller = CameraController_get_Instance();
    if (orbit == nullptr || controller == nullptr)
        return;
    ZolvaEngine::Camera* camera = CameraController_get_Camera(controller);
    if (!ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(camera)))
        return;
    const float nearClip = ZolvaEngine::Camera_get_nearClipPlane(camera);
    // Written as a negated comparison so that NaN is rejected along with zero and negative values.
    // The distance is divided by nearClip below.
    if (!(nearClip > 0.0f))
        return;
    // The offset is the difference between two screen points projected at the same depth. The
    // minus signs make the target move against the given dx and dy.
    const ZolvaEngine::Vector3 p1 = CameraScreenToWorld(camera, {-dx, -dy, nearClip});
    const ZolvaEngine::Vector3 p0 = CameraScreenToWorld(camera, {0, 0, nearClip});
    const ZolvaEngine::Vector3 d = ZolvaEngine::Vector3_op_Subtraction(p1, p0);
    // The step grows with how far the near-plane corner lies from the offset vector taken as a
    // point, which is what the joystick's pan speed was tuned against.
    const float scale = ZolvaEngine::Vector3_Magnitude(ZolvaEngine::Vector3_op_Subtraction(d, p0)) / nearClip;
    // With nearClip 0.5 and a distance of 2, the scale is 4 and the target moves by four times d.
    const ZolvaEngine::Vector3 v = ZolvaEngine::Vector3_op_Multiply(d, scale);
    CameraOrbit_set_Target(orbit, ZolvaEngine::Vector3_op_Addition(CameraOrbit_get_Target(orbit), v));
    CameraOrbit_Zoom(orbit, 0.0f);
}
}

using namespace App;

// Several functions are registered under two names, so a change to one affects both script
// commands. The names need care: ShowAll runs ModelVisibility_UnfadeOthers and not
// ModelVisibility_ShowAllSolid, and ShowOnly runs ModelVisibility_FadeOthers.
KAVRIN_BEGIN_CLASS(App_ModelVisibility, kavrin::Object, kAppScriptAssembly, "public static class App.ModelVisibility")
    KAVRIN_METHOD(ModelVisibility_get_HasStoredState, "public static get_HasStoredState()")
    KAVRIN_METHOD(ModelVisibility_ClearStoredState, "public static ClearStoredState()")
    KAVRIN_METHOD(ModelVisibility_HideSelected, "public static HideSelected()")
    KAVRIN_METHOD(ModelVisibility_ShowSelected, "public static ShowSelected()")
    KAVRIN_METHOD(ModelVisibility_ShowSelectedAsSolid, "public static ShowSelectedAsSolid()")
    KAVRIN_METHOD(ModelVisibility_FadeSelected, "public static FadeSelected()")
    KAVRIN_METHOD(ModelVisibility_FadeOthers, "public static FadeOthers(unused)")
    KAVRIN_METHOD(ModelVisibility_UnfadeOthers, "public static UnfadeOthers()")
    KAVRIN_METHOD(ModelVisibility_Isolate, "public static Isolate(mode)")
    KAVRIN_METHOD(ModelVisibility_HideAll, "public static HideAll()")
    KAVRIN_METHOD(ModelVisibility_ShowAllSolid, "public static ShowAllSolid(mode)")
    KAVRIN_METHOD(ModelVisibility_ResetView, "public static ResetView()")
    KAVRIN_METHOD(ModelVisibility_PanView, "public static PanView(dx, dy)")
    // The toolbar documents' names of the same commands.
    KAVRIN_METHOD(ModelVisibility_ClearStoredState, "public static ClearState()")
    KAVRIN_METHOD(ModelVisibility_ShowSelected, "public static RevealSelected()")
    KAVRIN_METHOD(ModelVisibility_ShowSelectedAsSolid, "public static RestoreSelected()")
    KAVRIN_METHOD(ModelVisibility_FadeOthers, "public static ShowOnly(unused)")
    KAVRIN_METHOD(ModelVisibility_Isolate, "public static ApplyState(mode)")
    KAVRIN_METHOD(ModelVisibility_UnfadeOthers, "public static ShowAll()")
KAVRIN_END_CLASS()

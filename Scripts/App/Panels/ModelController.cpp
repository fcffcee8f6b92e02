// App.ModelController: the viewer's view controller.

#include "Scripts/App/Panels/ModelController.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Base/LayeredCollections.h"
#include "Scripts/App/Base/UiRegistry.h"
#include "Scripts/Engine/AnimationModule/AnimationModule.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

// Finds named views below the controller and plays the transitions that bring them in or take them
// away. SelectPart, SelectByName and Swap pick the views, and Transition builds a new clip for
// each one, lets the view add its curves and plays the clip on the controller's Animation
// component. Transition also raises a pending flag, which LateUpdate clears once nothing is
// playing, and then it invokes swapFinished. Links let one view follow another during SelectPart,
// and a separate table holds registry entries by key.
KAVRIN_DECLARE_CLASS(Dictionary_AppString_UiEntry);

namespace App
{
namespace
{
// These bindings pair a C++ signature with the engine's name for the function as a string. The two
// must agree in the order and types of their arguments, since the compiler cannot compare them.
KAVRIN_EXTERN(ModelControllerCreateClip, "ZolvaEngine.AnimationClip::Internal_CreateAnimationClip(ZolvaEngine.AnimationClip)",
              void(ZolvaEngine::AnimationClip*));
KAVRIN_EXTERN(ModelControllerSetLegacy, "ZolvaEngine.AnimationClip::set_legacy(System.Boolean)", void(ZolvaEngine::AnimationClip*, bool));
KAVRIN_EXTERN(ModelControllerAddClip, "ZolvaEngine.Animation::AddClip(ZolvaEngine.AnimationClip,System.String)",
              void(ZolvaEngine::Animation*, ZolvaEngine::AnimationClip*, kavrin::String*));
KAVRIN_EXTERN(ModelControllerIsPlaying, "ZolvaEngine.Animation::get_isPlaying()", bool(ZolvaEngine::Animation*));
KAVRIN_EXTERN(ModelControllerPlay, "ZolvaEngine.Animation::Play(System.String,ZolvaEngine.PlayMode)",
              bool(ZolvaEngine::Animation*, kavrin::String*, ZolvaEngine::PlayMode));

ZolvaEngine::Component* ModelControllerComponent(ModelController* self) { return &self->base.base.base.base.base; }

void ModelControllerLog(const std::string& text) { ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, text.c_str(), nullptr); }

// Searches depth first and tests an object before its children, so when names repeat the first in
// that order wins. The starting object is tested as well. Names must match exactly, and a view
// without a name is passed over.
FadePanel* ModelControllerFindBelow(ZolvaEngine::Transform* at, const std::string& name)
{
    ZolvaEngine::Component* found = ZolvaEngine::GameObject_GetComponentOf(ZolvaEngine::Component_get_gameObject(&at->base), App_FadePanel);
    if (found != nullptr && ZolvaEngine::Object_op_Implicit(&found->base))
    {
        auto* view = reinterpret_cast<FadePanel*>(found);
        if (view->viewName != nullptr && ZolvaEngine::ScriptText(view->viewName) == name)
            return view;
    }
    const int32_t count = ZolvaEngine::Transform_get_childCount(at);
    for (int32_t i = 0; i < count; ++i)
        if (FadePanel* view = ModelControllerFindBelow(ZolvaEngine::Transform_GetChild(at, i), name))
            return view;
    return nullptr;
}
}

void ModelController_ctor(ModelController* self)
{
    PanelGroup_ctor(&self->base);
    self->links = reinterpret_cast<kavrin::Dictionary<kavrin::Object*, kavrin::Object*>*>(kavrin_object_new(Dictionary_AppObject_Object));
}

ModelController* ModelController_get_Instance() { return SingletonBehaviour_get_Instance<ModelController>(); }

// A destroyed object can still have a non-null pointer, so the engine's own test is needed after
// the null check.
bool ModelController_IsAlive(ModelController* controller)
{
    return controller != nullptr && ZolvaEngine::Object_op_Implicit(SingletonBehaviour_AsObject(controller));
}

void ModelController_Awake(ModelController* self) { SingletonBehaviour_Awake(self); }

// Turning a view on plays its curves forward and turning it off plays them in reverse, hence the
// !on passed below. A view that is null, destroyed or without curves of its own still gets a clip,
// just an empty one. The clip is returned whether or not it could be played.
ZolvaEngine::AnimationClip* ModelController_Transition(ModelController* self, FadePanel* view, bool on)
{
    // Set even if there turns out to be no Animation component. LateUpdate then finds nothing
    // playing and still reports the end, so listeners are not left waiting.
    self->transitionPending = true;
    auto* clip = reinterpret_cast<ZolvaEngine::AnimationClip*>(kavrin_object_new(ZolvaEngine_AnimationClip));
    ModelControllerCreateClip(clip);
    // The Animation component plays legacy clips, so the mark is set before the clip is added to
    // it.
    ModelControllerSetLegacy(clip, true);
    // Groups are tested first because they take a different call, with no path argument. Other
    // views are asked for a method named AddCurves with four parameters: clip, path, reverse and
    // half, as InfoPanel_AddCurves has them.
    if (FadePanel_IsAlive(view) && kavrin_object_isinst(&view->base.base.base.base.header, App_PanelGroup) != nullptr)
        PanelGroup_AddCurves(reinterpret_cast<PanelGroup*>(view), clip, !on, false);
    else if (FadePanel_IsAlive(view))
    {
        // A view that animates itself (a panel sized to its texts) adds its own curves under its path.
        kavrin::Method* own = kavrin_class_get_method_from_name(kavrin_object_get_class(&view->base.base.base.base.header), "AddCurves", 4);
        if (own != nullptr)
        {
            // The curves are bound relative to the object that holds the Animation component,
            // which is the controller, so the path is built from the controller's transform down
            // to the view.
            const std::string path = FadePanel_PathBelow(ZolvaEngine::Component_get_transform(&view->base.base.base),
                                                         ZolvaEngine::Component_get_transform(ModelControllerComponent(self)));
            kavrin::CallVirtual<void>(own, view, clip, kavrin_string_new(path.c_str()), !on, FadePanel_CallSecondaryFlag(view));
        }
    }
    ZolvaEngine::Component* animation = ZolvaEngine::GameObject_GetComponentOf(ZolvaEngine::Component_get_gameObject(ModelControllerComponent(self)),
                                                                               ZolvaEngine_Animation);
    if (animation != nullptr && ZolvaEngine::Object_op_Implicit(&animation->base))
    {
        auto* player = reinterpret_cast<ZolvaEngine::Animation*>(animation);
        kavrin::String* name = kavrin_string_new(kModelControllerClipName);
        ModelControllerAddClip(player, clip, name);
        ModelControllerPlay(player, name, ZolvaEngine::PlayMode::StopSameLayer);
    }
    return clip;
}

// Prepares the view before building its curves, and logs an error when the part is null or
// destroyed.
void ModelController_SelectPart(ModelController* self, FadePanel* part, bool on)
{
    if (!FadePanel_IsAlive(part))
    {
        ModelControllerLog(kModelControllerNoViewLine);
        return;
    }
    FadePanel_CallPrepare(part, true);
    // Tested again so that a part destroyed during Prepare gets no transition.
    if (!FadePanel_IsAlive(part))
        return;
    ModelController_Transition(self, part, on);
    // The linked view follows once: a link back to `part` does not loop.
    FadePanel* linked = ModelController_GetLink(self, part);
    // Only one step is followed: with A linked to B and B to C, selecting A moves A and B but
    // leaves C alone. A linked view that has been destroyed is skipped.
    if (FadePanel_IsAlive(linked) && linked != part)
    {
        FadePanel_CallPrepare(linked, true);
        if (FadePanel_IsAlive(linked))
            ModelController_Transition(self, linked, on);
    }
}

// The link runs one way, from a to b. A null b removes the link, and a second call for the same a
// replaces the earlier target.
void ModelController_Link(ModelController* self, FadePanel* a, FadePanel* b)
{
    if (!FadePanel_IsAlive(a))
    {
        ModelControllerLog("ModelController: a link needs a view to follow");
        return;
    }
    kavrin::Object* key = &a->base.base.base.base.header;
    if (b == nullptr)
        kavrin::dictionary_detail::Remove(self->links, key);
    else
        kavrin::dictionary_detail::SetItem(self->links, key, &b->base.base.base.base.header);
}

// Can return a view that has since been destroyed, because links are not cleaned up when a view
// goes. Callers test it with FadePanel_IsAlive, as SelectPart does.
FadePanel* ModelController_GetLink(ModelController* self, FadePanel* a)
{
    kavrin::Object* found = nullptr;
    if (a == nullptr || self->links == nullptr || !kavrin::dictionary_detail::TryGetValue(self->links, &a->base.base.base.base.header, found))
        return nullptr;
    return reinterpret_cast<FadePanel*>(found);
}

// A null name finds nothing, so it does not match views whose own name is unset.
FadePanel* ModelController_FindView(ModelController* self, kavrin::String* name)
{
    if (name == nullptr)
        return nullptr;
    return ModelControllerFindBelow(ZolvaEngine::Component_get_transform(ModelControllerComponent(self)), ZolvaEngine::ScriptText(name));
}

// Either side may be missing: with only one view found, just that one moves. An error is logged
// when neither exists. Unlike SelectPart, this does not follow links, and it prepares only the
// view coming in.
void ModelController_Swap(ModelController* self, kavrin::String* from, kavrin::String* to)
{
    FadePanel* away = ModelController_FindView(self, from);
    FadePanel* towards = ModelController_FindView(self, to);
    if (away == nullptr && towards == nullptr)
    {
        ModelControllerLog("ModelController: neither view \"" + (from ? ZolvaEngine::ScriptText(from) : std::string()) + "\" nor \"" +
                           (to ? ZolvaEngine::ScriptText(to) : std::string()) + "\" exists");
        return;
    }
    if (away != nullptr)
        ModelController_Transition(self, away, false);
    if (towards != nullptr)
    {
        FadePanel_CallPrepare(towards, true);
        ModelController_Transition(self, towards, true);
    }
}

void ModelController_SelectByName(ModelController* self, kavrin::String* name, bool on)
{
    FadePanel* view = ModelController_FindView(self, name);
    if (view == nullptr)
    {
        ModelControllerLog("ModelController: no view is named \"" + (name ? ZolvaEngine::ScriptText(name) : std::string()) + "\"");
        return;
    }
    ModelController_SelectPart(self, view, on);
}

// The table is created on first use, here or in SetEntry, so the two can be called in either
// order.
kavrin::Object* ModelController_GetEntryAs(ModelController* self, kavrin::String* key, kavrin::Class* type)
{
    if (self->entries == nullptr)
        self->entries = reinterpret_cast<UiRegistryEntries*>(kavrin_object_new(Dictionary_AppString_UiEntry));
    return UiRegistry_GetEntryAs(self->entries, key, type);
}

void ModelController_SetEntry(ModelController* self, kavrin::String* key, kavrin::Object* entry)
{
    if (self->entries == nullptr)
        self->entries = reinterpret_cast<UiRegistryEntries*>(kavrin_object_new(Dictionary_AppString_UiEntry));
    // An entry already stored under the key is replaced.
    kavrin::dictionary_detail::SetItem(self->entries, key, entry);
}

// Answers false when the controller has no live Animation component, which lets LateUpdate finish
// a transition that could not be played.
bool ModelController_get_IsPlaying(ModelController* self)
{
    ZolvaEngine::Component* animation = ZolvaEngine::GameObject_GetComponentOf(ZolvaEngine::Component_get_gameObject(ModelControllerComponent(self)),
                                                                               ZolvaEngine_Animation);
    if (animation == nullptr || !ZolvaEngine::Object_op_Implicit(&animation->base))
        return false;
    return ModelControllerIsPlaying(reinterpret_cast<ZolvaEngine::Animation*>(animation));
}

// Created when first asked for. Until then the field is null, and LateUpdate takes that to mean
// nobody is listening.
ZolvaEngine::Events::ZolvaEvent* ModelController_get_swapFinished(ModelController* self)
{
    if (self->swapFinished == nullptr)
    {
        self->swapFinished = reinterpret_cast<ZolvaEngine::Events::ZolvaEvent*>(kavrin_object_new(ZolvaEngine_Events_ZolvaEvent));
        kavrin_runtime_invoke(kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, ".ctor", 0), self->swapFinished, nullptr, nullptr);
    }
    return self->swapFinished;
}

// Two transitions started before this runs, as in a Swap with both views, share one flag and so
// lead to one event.
void ModelController_LateUpdate(ModelController* self)
{
    if (!self->transitionPending || ModelController_get_IsPlaying(self))
        return;
    // Cleared before the event is invoked. A listener that starts another transition sets the flag
    // again and gets its own event; clearing it afterwards would lose that one.
    self->transitionPending = false;
    if (self->swapFinished == nullptr)
        return;
    static kavrin::Method* invoke = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "Invoke", 0);
    kavrin_runtime_invoke(invoke, self->swapFinished, nullptr, nullptr);
}

void ModelController_ResetForTests() { SingletonBehaviour_ResetForTests<ModelController>(); }
}

using namespace App;

KAVRIN_DICTIONARY_INSTANCE(Dictionary_AppString_UiEntry, kavrin::String*, kavrin::Object*, "string", "object", kAppScriptAssembly)

KAVRIN_BEGIN_CLASS(App_ModelController, ModelController, kAppScriptAssembly, "public class App.ModelController : App.PanelGroup")
    KAVRIN_FIELD(links, "private System.Collections.Generic.Dictionary`2<object, object>")
    KAVRIN_FIELD(entries, "private System.Collections.Generic.Dictionary`2<string, object>")
    KAVRIN_FIELD(swapFinished, "public ZolvaEngine.Events.ZolvaEvent")
    KAVRIN_FIELD(transitionPending, "private bool")
    KAVRIN_METHOD(ModelController_ctor, "public .ctor()")
    KAVRIN_METHOD(ModelController_Awake, "private Awake()")
    KAVRIN_METHOD(ModelController_SelectPart, "public SelectPart(part, on)")
    KAVRIN_METHOD(ModelController_Link, "public Link(a, b)")
    KAVRIN_METHOD(ModelController_FindView, "public FindView(name)")
    KAVRIN_METHOD(ModelController_Swap, "public Swap(from, to)")
    KAVRIN_METHOD(ModelController_SelectByName, "public SelectByName(name, on)")
    KAVRIN_METHOD(ModelController_Transition, "public Transition(view, on)")
    KAVRIN_METHOD(ModelController_SetEntry, "public SetEntry(key, entry)")
    KAVRIN_METHOD(ModelController_get_IsPlaying, "public get_IsPlaying()")
    KAVRIN_METHOD(ModelController_get_swapFinished, "public get_swapFinished()")
    KAVRIN_METHOD(ModelController_LateUpdate, "private LateUpdate()")
KAVRIN_END_CLASS()

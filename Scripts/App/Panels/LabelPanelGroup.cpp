// App.LabelPanelGroup: a panel group with its own part-label panel.

#include "Scripts/App/Panels/LabelPanelGroup.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/Engine/CoreModule/Object.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
// Joins a panel group to a label component that is known only by class name. Awake finds the
// component on the same object, and from then on its members are looked up by name and invoked at
// run time, so a missing label or member leads to a fallback value instead of an error. SetShown
// writes the flag both to the label and to a local copy that stands in when the label cannot
// answer. AddCurves places the label's curves ahead of the group's own and switches the flag
// around them.
bool LabelGroupAlive(ZolvaEngine::MonoBehaviour* label) { return label != nullptr && ZolvaEngine::Object_op_Implicit(&label->base.base.base); }

// The label's member `name` (params arguments), or null.
kavrin::Method* LabelGroupMember(LabelPanelGroup* self, const char* name, int params)
{
    if (!LabelGroupAlive(self->label))
        return nullptr;
    return kavrin_class_get_method_from_name(kavrin_object_get_class(&self->label->base.base.base.header), name, params);
}

// The fallback covers a label that is absent, destroyed or without the member. A call that returns
// null counts as false, not as the fallback.
bool LabelGroupAsk(LabelPanelGroup* self, const char* name, bool fallback)
{
    kavrin::Method* method = LabelGroupMember(self, name, 0);
    if (method == nullptr)
        return fallback;
    kavrin::Object* boxed = kavrin_runtime_invoke(method, self->label, nullptr, nullptr);
    return boxed != nullptr && *static_cast<bool*>(kavrin_object_unbox(boxed));
}

// Tests the class before the cast, because the label is held as a plain MonoBehaviour and need not
// be a UiPanel.
UiPanel* LabelGroupPanel(LabelPanelGroup* self)
{
    if (!LabelGroupAlive(self->label) || kavrin_object_isinst(&self->label->base.base.base.header, App_UiPanel) == nullptr)
        return nullptr;
    return reinterpret_cast<UiPanel*>(self->label);
}
}

void LabelPanelGroup_Awake(LabelPanelGroup* self)
{
    kavrin::Class* labelClass = kavrin_class_from_name_in_any_image("App", kLabelPanelClassName);
    ZolvaEngine::Component* found =
        labelClass != nullptr ? ZolvaEngine::Component_GetComponentOf(&self->base.base.base.base.base, labelClass) : nullptr;
    self->label = found != nullptr && ZolvaEngine::Object_op_Implicit(&found->base) ? reinterpret_cast<ZolvaEngine::MonoBehaviour*>(found) : nullptr;
    // Comes after the label is stored, so that the initial state reaches the label too.
    LabelPanelGroup_SetShown(self, self->initiallyShown);
}

bool LabelPanelGroup_get_IsShown(LabelPanelGroup* self) { return LabelGroupAsk(self, "get_Shown", self->shownWithoutLabel); }

void LabelPanelGroup_SetShown(LabelPanelGroup* self, bool shown)
{
    // Stored even when a label exists, so get_IsShown still gives the last value set if the label
    // is destroyed later.
    self->shownWithoutLabel = shown;
    if (kavrin::Method* set = LabelGroupMember(self, "set_Shown", 1))
    {
        // A bool is passed by the address of its value, unlike the label object itself.
        void* args[] = {&shown};
        kavrin_runtime_invoke(set, self->label, args, nullptr);
    }
}

bool LabelPanelGroup_get_PrimaryFlag(LabelPanelGroup* self) { return LabelGroupAsk(self, "get_PrimaryFlag", PanelGroup_get_PrimaryFlag(&self->base)); }

// Does not ask the label or the base group: the answer is false in every state.
bool LabelPanelGroup_get_SecondaryFlag(LabelPanelGroup*) { return false; }

void LabelPanelGroup_AddCurves(LabelPanelGroup* self, ZolvaEngine::AnimationClip* clip, bool reverse, bool delayed)
{
    if (reverse)
        LabelPanelGroup_SetShown(self, true);
    if (UiPanel* panel = LabelGroupPanel(self))
        PanelGroup_AddPanelCurves(&self->base, panel, clip, reverse, delayed);
    PanelGroup_AddCurves(&self->base, clip, reverse, delayed);
    if (!reverse)
        LabelPanelGroup_SetShown(self, false);
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_LabelPanelGroup, LabelPanelGroup, kAppScriptAssembly, "public class App.LabelPanelGroup : App.PanelGroup")
    KAVRIN_FIELD(initiallyShown, "[ZolvaEngine.SerializeField] public")
    KAVRIN_FIELD(label, "private")
    KAVRIN_FIELD(shownWithoutLabel, "private")
    KAVRIN_METHOD(LabelPanelGroup_Awake, "protected Awake()")
    KAVRIN_METHOD(LabelPanelGroup_get_IsShown, "public get_IsShown()")
    KAVRIN_METHOD(LabelPanelGroup_SetShown, "public SetShown(shown)")
    KAVRIN_METHOD(LabelPanelGroup_get_PrimaryFlag, "public override get_PrimaryFlag()")
    KAVRIN_METHOD(LabelPanelGroup_get_SecondaryFlag, "public override get_SecondaryFlag()")
    KAVRIN_METHOD(LabelPanelGroup_AddCurves, "public AddCurves(clip, reverse, delayed)")
KAVRIN_END_CLASS()

// App.PanelGroup: the view controller's panel group.

#include "Scripts/App/Panels/PanelGroup.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Panels/ModelController.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Object.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
// Answers for a list of panels as one, telling whether any is shown and gathering their curves for
// a clip. AddCurves walks the list and hands each entry to AddPanelCurves, which drops panels that
// are not shown and works out the path and timing before it calls the panel. Select and Link use
// no group state: they pass their arguments to the ModelController instance, or log an error when
// there is none alive.
void PanelGroup_ctor(PanelGroup* self)
{
    self->primaryFlag = true;    // before the base constructor, as a field initialiser
    FadePanel_ctor(&self->base);
}

bool PanelGroup_get_PrimaryFlag(PanelGroup* self) { return self->primaryFlag; }

bool PanelGroup_get_SecondaryFlag(PanelGroup* self) { return self->secondaryFlag; }

bool PanelGroup_IsPanelShown(UiPanel* panel) { return UiPanel_CallIsShown(panel); }

bool PanelGroup_NoPanelShown(PanelGroup* self)
{
    if (!self->panels)
        return true;
    // Read once, so the loop relies on the shown test leaving the list alone; AddCurves cannot
    // rely on that and reads it each round.
    const int32_t count = kavrin::list_detail::GetCount(self->panels);
    for (int32_t i = 0; i < count; ++i)
    {
        if (PanelGroup_IsPanelShown(kavrin::list_detail::GetItem(self->panels, i)))
            return false;
    }
    return true;
}

void PanelGroup_AddCurves(PanelGroup* self, ZolvaEngine::AnimationClip* clip, bool reverse, bool delayed)
{
    if (!self->panels)
        return;
    // A panel's curves may change the list (a panel that removes itself): the count is read each time.
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(self->panels); ++i)
        PanelGroup_AddPanelCurves(self, kavrin::list_detail::GetItem(self->panels, i), clip, reverse, delayed);
}

void PanelGroup_AddPanelCurves(PanelGroup* self, UiPanel* panel, ZolvaEngine::AnimationClip* clip, bool reverse, bool delayed)
{
    // Must come first: a null or destroyed panel counts as not shown and so never reaches the
    // member access that builds its path.
    if (!UiPanel_CallIsShown(panel))
        return;
    ModelController* controller = ModelController_get_Instance();
    // A destroyed controller also falls back to the group. With a panel "Tools" inside "Bottom"
    // directly below the root, the path holds Bottom, then Tools; the root's own name is left out.
    ZolvaEngine::Component* root = ModelController_IsAlive(controller) ? &controller->base.base.base.base.base : &self->base.base.base.base;
    const std::string path =
        PanelGroup_PanelPath(ZolvaEngine::Component_get_transform(&panel->base.base.base), ZolvaEngine::Component_get_transform(root));
    // With the secondary flag set, delayed = false gives half = true, while delayed = true gives
    // false without asking the class.
    const bool half = delayed ? false : FadePanel_CallSecondaryFlag(&self->base);
    UiPanel_CallAddCurves(panel, clip, kavrin_string_new(path.c_str()), reverse, half);
}

void PanelGroup_Select(FadePanel* part, bool on)
{
    ModelController* controller = ModelController_get_Instance();
    // Tests for a destroyed controller as well as a null one. The request is then dropped with a
    // log line and nothing is raised, so callers cannot tell that it had no effect.
    if (!ModelController_IsAlive(controller))
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, kModelControllerMissingLine, nullptr);
        return;
    }
    ModelController_SelectPart(controller, part, on);
}

void PanelGroup_Link(FadePanel* a, FadePanel* b)
{
    ModelController* controller = ModelController_get_Instance();
    if (!ModelController_IsAlive(controller))
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, kModelControllerMissingLine, nullptr);
        return;
    }
    ModelController_Link(controller, a, b);
}

std::string PanelGroup_PanelPath(ZolvaEngine::Transform* panel, ZolvaEngine::Transform* root) { return FadePanel_PathBelow(panel, root); }
}

using namespace App;

// The list type that the panels field below is registered with.
KAVRIN_LIST_INSTANCE(List_AppPanel, App::UiPanel*, "App.UiPanel", kAppScriptAssembly)

KAVRIN_BEGIN_CLASS(App_PanelGroup, PanelGroup, kAppScriptAssembly, "public class App.PanelGroup : App.FadePanel")
    KAVRIN_FIELD(primaryFlag, "private")
    KAVRIN_FIELD(secondaryFlag, "private")
    KAVRIN_FIELD(panels, "public System.Collections.Generic.List`1<App.UiPanel>")
    KAVRIN_METHOD(PanelGroup_ctor, "public .ctor()")
    KAVRIN_METHOD(PanelGroup_get_PrimaryFlag, "public override get_PrimaryFlag()")
    KAVRIN_METHOD(PanelGroup_get_SecondaryFlag, "public override get_SecondaryFlag()")
    KAVRIN_METHOD(PanelGroup_NoPanelShown, "public NoPanelShown()")
    KAVRIN_METHOD(PanelGroup_AddCurves, "public AddCurves(clip, reverse, delayed)")
    KAVRIN_METHOD(PanelGroup_AddPanelCurves, "public AddPanelCurves(panel, clip, reverse, delayed)")
    KAVRIN_METHOD(PanelGroup_Select, "public static Select(part, on)")
    KAVRIN_METHOD(PanelGroup_Link, "public static Link(a, b)")
KAVRIN_END_CLASS()

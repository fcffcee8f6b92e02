// App.FadePanel: the viewer's named view base.

#include "Scripts/App/Panels/FadePanel.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Panels/ModelController.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <vector>

namespace App
{
namespace
{
// A null name becomes the empty string, which FadePanel_PathBelow can append like any other.
std::string FadePanelName(ZolvaEngine::Transform* at)
{
    kavrin::String* name = ZolvaEngine::Object_get_name(&at->base.base);
    return name ? ZolvaEngine::ScriptText(name) : std::string();
}

// Looks the method up on FadePanel itself, by name and argument count. The result is only the slot
// to call through; CallVirtual picks the override from the view's own class.
kavrin::Method* FadePanelVirtual(const char* name, int args)
{
    return kavrin_class_get_method_from_name(App_FadePanel, name, args);
}
}

void FadePanel_ctor(FadePanel* self) { self->flag = true; }

bool FadePanel_get_PrimaryFlag(FadePanel* self) { return self->flag; }

bool FadePanel_get_SecondaryFlag(FadePanel*) { return false; }

kavrin::String* FadePanel_get_ViewName(FadePanel* self) { return self->viewName; }

// The pointer test covers null, the engine's conversion covers a view that was destroyed while
// something still points to it.
bool FadePanel_IsAlive(FadePanel* view) { return view != nullptr && ZolvaEngine::Object_op_Implicit(&view->base.base.base.base); }

// Passing false does nothing: this base version never deactivates the object.
void FadePanel_Prepare(FadePanel* self, bool on)
{
    if (on && FadePanel_IsAlive(self))
        ZolvaEngine::GameObject_SetActive(ZolvaEngine::Component_get_gameObject(&self->base.base.base), true);
}

// Passes this view's own name as the one to leave. Without a live controller an error is logged
// and both views stay as they are.
void FadePanel_SwapTo(FadePanel* self, kavrin::String* view)
{
    ModelController* controller = ModelController_get_Instance();
    if (!ModelController_IsAlive(controller))
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, kModelControllerMissingLine, nullptr);
        return;
    }
    ModelController_Swap(controller, self->viewName, view);
}

// Collects names from the inside out while climbing, then joins them in reverse. Icon below Bar
// below root is collected as Icon, Bar and returned as Bar/Icon. With a null root the climb ends
// only at the top object.
std::string FadePanel_PathBelow(ZolvaEngine::Transform* transform, ZolvaEngine::Transform* root)
{
    std::vector<std::string> names;
    for (ZolvaEngine::Transform* at = transform; ZolvaEngine::Object_op_Inequality(at ? &at->base.base : nullptr, nullptr) &&
                                                 !ZolvaEngine::Object_op_Equality(&at->base.base, root ? &root->base.base : nullptr);
         at = ZolvaEngine::Transform_get_parent(at))
        names.push_back(FadePanelName(at));
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it)
    {
        if (!path.empty())
            path += kPanelPathSeparator;
        path += *it;
    }
    return path;
}

// A missing controller is passed on as a null root, which is what makes the path start at the top
// object.
kavrin::String* FadePanel_Place(ZolvaEngine::Transform* transform)
{
    ModelController* controller = ModelController_get_Instance();
    ZolvaEngine::Transform* root =
        ModelController_IsAlive(controller) ? ZolvaEngine::Component_get_transform(&controller->base.base.base.base.base) : nullptr;
    return kavrin_string_new(FadePanel_PathBelow(transform, root).c_str());
}

bool FadePanel_CallPrimaryFlag(FadePanel* view)
{
    // The check comes before the dispatch because a virtual call needs an instance whose class can
    // be asked.
    if (!FadePanel_IsAlive(view))
        return false;
    // Looked up on the first call with a live view, then kept for later calls. That works for
    // views of different classes, since the override is chosen anew on each call.
    static kavrin::Method* method = FadePanelVirtual("get_PrimaryFlag", 0);
    return kavrin::CallVirtual<bool>(method, view);
}

bool FadePanel_CallSecondaryFlag(FadePanel* view)
{
    if (!FadePanel_IsAlive(view))
        return false;
    static kavrin::Method* method = FadePanelVirtual("get_SecondaryFlag", 0);
    return kavrin::CallVirtual<bool>(method, view);
}

void FadePanel_CallPrepare(FadePanel* view, bool on)
{
    if (!FadePanel_IsAlive(view))
        return;
    // The argument count is part of the lookup, so a changed parameter list of Prepare has to be
    // changed here too.
    static kavrin::Method* method = FadePanelVirtual("Prepare", 1);
    kavrin::CallVirtual<void>(method, view, on);
}
}

using namespace App;

// The names get_PrimaryFlag, get_SecondaryFlag and Prepare are looked up as text by the Call
// functions above, so renaming one here means renaming it there.
KAVRIN_BEGIN_CLASS(App_FadePanel, FadePanel, kAppScriptAssembly, "public class App.FadePanel : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(flag, "private")
    KAVRIN_FIELD(viewName, "public")
    KAVRIN_METHOD(FadePanel_ctor, "public .ctor()")
    KAVRIN_METHOD(FadePanel_get_PrimaryFlag, "public virtual get_PrimaryFlag()")
    KAVRIN_METHOD(FadePanel_get_SecondaryFlag, "public virtual get_SecondaryFlag()")
    KAVRIN_METHOD(FadePanel_get_ViewName, "public get_ViewName()")
    KAVRIN_METHOD(FadePanel_Prepare, "public virtual Prepare(on)")
    KAVRIN_METHOD(FadePanel_SwapTo, "public SwapTo(view)")
    KAVRIN_METHOD(FadePanel_Place, "public static Place(transform)")
KAVRIN_END_CLASS()

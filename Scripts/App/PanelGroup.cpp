// App.PanelGroup: the view controller's panel group.

#include "Scripts/App/PanelGroup.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <vector>

namespace App
{
namespace
{
// A null name becomes the empty string, so PanelGroup_PanelPath can append each name without a
// check of its own.
std::string PanelGroupName(ZolvaEngine::Transform* at)
{
    kavrin::String* name = ZolvaEngine::Object_get_name(&at->base.base);
    return name ? ZolvaEngine::ScriptText(name) : std::string();
}
}

void PanelGroup_ctor(PanelGroup* self)
{
    self->primaryFlag = true;    // before the base constructor, as a field initialiser
}

bool PanelGroup_get_PrimaryFlag(PanelGroup* self) { return self->primaryFlag; }

bool PanelGroup_get_SecondaryFlag(PanelGroup* self) { return self->secondaryFlag; }

// The engine's inequality decides here, not a plain pointer test, so a destroyed panel whose
// pointer is still set counts as missing and get_gameObject is reached only with a live component.
bool PanelGroup_IsPanelShown(ZolvaEngine::MonoBehaviour* panel)
{
    ZolvaEngine::Component* component = panel ? &panel->base.base : nullptr;
    if (!ZolvaEngine::Object_op_Inequality(component ? &component->base : nullptr, nullptr))
        return false;
    return ZolvaEngine::GameObject_get_activeInHierarchy(ZolvaEngine::Component_get_gameObject(component));
}

// Stops at the first shown panel. A null entry in the list counts as not shown, through
// PanelGroup_IsPanelShown.
bool PanelGroup_NoPanelShown(PanelGroup* self)
{
    if (!self->panels)
        return true;
    const int32_t count = kavrin::list_detail::GetCount(self->panels);
    for (int32_t i = 0; i < count; ++i)
    {
        if (PanelGroup_IsPanelShown(kavrin::list_detail::GetItem(self->panels, i)))
            return false;
    }
    return true;
}

// Climbs the parents from panel, collecting names innermost first, then joins them in reverse. For
// Button below Menu below root the collected names are Button, Menu and the path is Menu/Button;
// panel equal to root gives an empty path.
std::string PanelGroup_PanelPath(ZolvaEngine::Transform* panel, ZolvaEngine::Transform* root)
{
    std::vector<std::string> names;
    // The null test has to come first: the second comparison takes an address through at, which is
    // null once the climb has passed the top object.
    for (ZolvaEngine::Transform* at = panel; ZolvaEngine::Object_op_Inequality(at ? &at->base.base : nullptr, nullptr)
         && !ZolvaEngine::Object_op_Equality(&at->base.base, root ? &root->base.base : nullptr);
         at = ZolvaEngine::Transform_get_parent(at))
        names.push_back(PanelGroupName(at));
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it)
    {
        if (!path.empty())
            path += kPanelPathSeparator;
        path += *it;
    }
    return path;
}
}

using namespace App;

KAVRIN_LIST_INSTANCE(List_AppPanel, ZolvaEngine::MonoBehaviour*, "ZolvaEngine.MonoBehaviour", kAppScriptAssembly)

KAVRIN_BEGIN_CLASS(App_PanelGroup, PanelGroup, kAppScriptAssembly, "public class App.PanelGroup : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(primaryFlag, "private")
    KAVRIN_FIELD(secondaryFlag, "private")
    KAVRIN_FIELD(panels, "public System.Collections.Generic.List`1<ZolvaEngine.MonoBehaviour>")
    KAVRIN_METHOD(PanelGroup_ctor, "public .ctor()")
    KAVRIN_METHOD(PanelGroup_get_PrimaryFlag, "public virtual get_PrimaryFlag()")
    KAVRIN_METHOD(PanelGroup_get_SecondaryFlag, "public virtual get_SecondaryFlag()")
    KAVRIN_METHOD(PanelGroup_NoPanelShown, "public NoPanelShown()")
KAVRIN_END_CLASS()

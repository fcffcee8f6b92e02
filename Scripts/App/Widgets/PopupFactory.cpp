// App.PopupFactory: the shared maker of link buttons.

#include "Scripts/App/Widgets/PopupFactory.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
// Clones one shared prefab under a given parent and places the clone last among its siblings. The
// constructor goes through the singleton base and CreateUnder reads the instance back, so a
// factory must be constructed and given its prefab before the first call.
KAVRIN_EXTERN(PopupFactorySetAsLastSibling, "ZolvaEngine.Transform::SetAsLastSibling()", void(ZolvaEngine::Transform*));
}

void PopupFactory_ctor(PopupFactory* self) { SingletonObject_ctor(self); }

PopupFactory* PopupFactory_get_Instance() { return SingletonObject_get_Instance<PopupFactory>(); }

ZolvaEngine::GameObject* PopupFactory_CreateUnder(ZolvaEngine::Transform* parent)
{
    PopupFactory* factory = PopupFactory_get_Instance();
    // Checked before anything is instantiated, so a failure leaves no stray object behind.
    if (factory == nullptr || !ZolvaEngine::Object_op_Inequality(reinterpret_cast<ZolvaEngine::Object*>(factory->linkPrefab), nullptr))
        kavrin_raise_null_reference();
    auto* made = reinterpret_cast<ZolvaEngine::GameObject*>(ZolvaEngine::Object_Instantiate(reinterpret_cast<ZolvaEngine::Object*>(factory->linkPrefab)));
    ZolvaEngine::Transform* transform = ZolvaEngine::GameObject_get_transform(made);
    // Passing false keeps the clone's local placement, now relative to the new parent.
    ZolvaEngine::Transform_SetParent(transform, parent, false);
    // Must follow SetParent, because sibling order is counted within the current parent.
    PopupFactorySetAsLastSibling(transform);
    return made;
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_PopupFactory, PopupFactory, kAppScriptAssembly, "[System.Serializable] public class App.PopupFactory")
    KAVRIN_FIELD(linkPrefab, "public")
    KAVRIN_METHOD(PopupFactory_ctor, "public .ctor()")
    KAVRIN_METHOD(PopupFactory_get_Instance, "public static get_Instance()")
    KAVRIN_METHOD(PopupFactory_CreateUnder, "public static CreateUnder(parent)")
KAVRIN_END_CLASS()

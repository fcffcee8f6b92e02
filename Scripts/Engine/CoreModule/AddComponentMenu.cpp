// ZolvaEngine.AddComponentMenu: where a component class appears in the tools' component menu.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

namespace ZolvaEngine
{
// Holds the menu text and ordering number that the attribute was constructed with. Neither
// constructor checks its arguments, so a null menu name is stored as given. Both are registered
// under the same script name and are told apart by their parameters.
struct AddComponentMenu
{
    kavrin::Object header;
    kavrin::String* m_AddComponentMenu;
    int32_t m_Ordering;
};

namespace
{
void AddComponentMenu_ctor(AddComponentMenu* self, kavrin::String* menuName)
{
    self->m_AddComponentMenu = menuName;
    // Leaving out the order therefore gives the same result as passing an order of 0.
    self->m_Ordering = 0;
}
void AddComponentMenu_ctor_order(AddComponentMenu* self, kavrin::String* menuName, int32_t order)
{
    self->m_AddComponentMenu = menuName;
    self->m_Ordering = order;
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_AddComponentMenu, AddComponentMenu, kCoreModuleAssembly, "public sealed class ZolvaEngine.AddComponentMenu : System.Attribute")
    KAVRIN_FIELD(m_AddComponentMenu, "private")
    KAVRIN_FIELD(m_Ordering, "private")
    KAVRIN_METHOD(AddComponentMenu_ctor, "public .ctor(menuName)")
    KAVRIN_METHOD(AddComponentMenu_ctor_order, "public .ctor(menuName, order)")
KAVRIN_END_CLASS()

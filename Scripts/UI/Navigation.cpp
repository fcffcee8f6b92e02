// ZolvaEngine.UI.Navigation: how a selectable control finds its neighbours for keyboard and
// controller moves (a value record: copied on every get and set). Neighbours compare with the
// engine's object equality, so a destroyed neighbour equals none.

#include "Scripts/UI/Selectable.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace ZolvaEngine
{
namespace UI
{
namespace
{
// Holds the navigation record's accessors, its default value and its equality, and registers the
// record and its mode enum with the runtime. Both Equals forms end in Navigation_Equals, which
// compares the mode directly and passes each neighbour pair through this helper. The accessors
// read and write the record they are given and nothing else, so changing a copy has no effect on a
// control until the copy is set back.
bool NavigationSameNeighbour(Selectable* x, Selectable* y)
{
    return Object_op_Equality(reinterpret_cast<Object*>(x), reinterpret_cast<Object*>(y));
}

NavigationMode Navigation_get_mode(Navigation* self) { return self->m_Mode; }
// Changing the mode leaves the four neighbours as they are, so they are still there if the mode is
// later switched back.
void Navigation_set_mode(Navigation* self, NavigationMode value) { self->m_Mode = value; }
Selectable* Navigation_get_selectOnUp(Navigation* self) { return self->m_SelectOnUp; }
void Navigation_set_selectOnUp(Navigation* self, Selectable* value) { self->m_SelectOnUp = value; }
Selectable* Navigation_get_selectOnDown(Navigation* self) { return self->m_SelectOnDown; }
void Navigation_set_selectOnDown(Navigation* self, Selectable* value) { self->m_SelectOnDown = value; }
Selectable* Navigation_get_selectOnLeft(Navigation* self) { return self->m_SelectOnLeft; }
void Navigation_set_selectOnLeft(Navigation* self, Selectable* value) { self->m_SelectOnLeft = value; }
Selectable* Navigation_get_selectOnRight(Navigation* self) { return self->m_SelectOnRight; }
void Navigation_set_selectOnRight(Navigation* self, Selectable* value) { self->m_SelectOnRight = value; }

// The untyped form of Equals: it unboxes the argument and leaves the comparison to the typed one.
bool Navigation_EqualsObject(Navigation* self, kavrin::Object* obj)
{
    const Navigation* other = UnboxAs<Navigation>(obj, ZolvaEngine_UI_Navigation);
    // The null test must come first, since the right side dereferences the pointer. An argument
    // that yields no Navigation is simply unequal.
    return other != nullptr && Navigation_Equals(self, *other);
}
}

Navigation Navigation_get_defaultNavigation()
{
    // The braces zero the record, so all four neighbours start as null and only the mode needs
    // setting.
    Navigation navigation{};
    navigation.m_Mode = NavigationMode::Automatic;
    return navigation;
}

bool Navigation_Equals(Navigation* self, Navigation other)
{
    // The neighbours count in every mode: two Automatic records with different m_SelectOnUp are
    // unequal. The cheap mode test comes first and spares the object comparisons when it fails. As
    // a destroyed neighbour matches null, two records can become equal without either being
    // written to.
    return self->m_Mode == other.m_Mode && NavigationSameNeighbour(self->m_SelectOnUp, other.m_SelectOnUp) &&
           NavigationSameNeighbour(self->m_SelectOnDown, other.m_SelectOnDown) &&
           NavigationSameNeighbour(self->m_SelectOnLeft, other.m_SelectOnLeft) &&
           NavigationSameNeighbour(self->m_SelectOnRight, other.m_SelectOnRight);
}
}
}

using namespace ZolvaEngine::UI;

// The mode is a serialized field of the record, so renumbering these values would change the
// meaning of data already saved. Automatic, 3, has the bits of both Horizontal, 1, and Vertical,
// 2; Explicit, 4, shares no bit with them.
KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Navigation_Mode, NavigationMode, ZolvaEngine::kUIAssembly, "public enum ZolvaEngine.UI.Navigation/Mode : int")
    KAVRIN_ENUM_VALUE(None, 0)
    KAVRIN_ENUM_VALUE(Horizontal, 1)
    KAVRIN_ENUM_VALUE(Vertical, 2)
    KAVRIN_ENUM_VALUE(Automatic, 3)
    KAVRIN_ENUM_VALUE(Explicit, 4)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Navigation, Navigation, ZolvaEngine::kUIAssembly, "[System.Serializable] public struct ZolvaEngine.UI.Navigation")
    KAVRIN_FIELD(m_Mode, "[ZolvaEngine.Serialization.FormerlySerializedAs(\"mode\")] [ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_SelectOnUp, "[ZolvaEngine.Serialization.FormerlySerializedAs(\"selectOnUp\")] [ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_SelectOnDown, "[ZolvaEngine.Serialization.FormerlySerializedAs(\"selectOnDown\")] [ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_SelectOnLeft, "[ZolvaEngine.Serialization.FormerlySerializedAs(\"selectOnLeft\")] [ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_SelectOnRight, "[ZolvaEngine.Serialization.FormerlySerializedAs(\"selectOnRight\")] [ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(Navigation_get_mode, "public get_mode()")
    KAVRIN_METHOD(Navigation_set_mode, "public set_mode(value)")
    KAVRIN_METHOD(Navigation_get_selectOnUp, "public get_selectOnUp()")
    KAVRIN_METHOD(Navigation_set_selectOnUp, "public set_selectOnUp(value)")
    KAVRIN_METHOD(Navigation_get_selectOnDown, "public get_selectOnDown()")
    KAVRIN_METHOD(Navigation_set_selectOnDown, "public set_selectOnDown(value)")
    KAVRIN_METHOD(Navigation_get_selectOnLeft, "public get_selectOnLeft()")
    KAVRIN_METHOD(Navigation_set_selectOnLeft, "public set_selectOnLeft(value)")
    KAVRIN_METHOD(Navigation_get_selectOnRight, "public get_selectOnRight()")
    KAVRIN_METHOD(Navigation_set_selectOnRight, "public set_selectOnRight(value)")
    KAVRIN_METHOD(Navigation_get_defaultNavigation, "public static get_defaultNavigation()")
    KAVRIN_METHOD(Navigation_Equals, "public Equals(other)")
    KAVRIN_METHOD(Navigation_EqualsObject, "public override Equals(obj)")
KAVRIN_END_CLASS()

KAVRIN_LIST_INSTANCE(List_UISelectable, ZolvaEngine::UI::Selectable*, "ZolvaEngine.UI.Selectable", ZolvaEngine::kUIAssembly)

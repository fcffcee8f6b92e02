// ZolvaEngine.UI.ComponentListPool: one process-wide pool of component lists for searches made
// during a frame. A list taken is always empty: new lists are, and given-back lists are emptied
// (keeping their capacity), so a warm pool allocates nothing.

#include "Scripts/UI/UI.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace ZolvaEngine
{
namespace UI
{
namespace
{
// Static storage of the class, tied to it by KAVRIN_STATICS in the table below and reached through
// ClassStatics.
struct ComponentListPoolStatics
{
    ReusePool* s_ListPool;
};

// Runs as the pool's release callback, so a list drops its component pointers before it waits in
// the pool.
void ComponentListPool_ClearOnGiveBack(kavrin::Object* list)
{
    kavrin::list_detail::Clear(reinterpret_cast<EventSystems::ComponentList*>(list));
}

void ComponentListPool_cctor()
{
    // The method is found by name and by its parameter count of 1, so this string must keep
    // matching the ClearOnGiveBack entry in the class table below.
    kavrin::Method* clear = kavrin_class_get_method_from_name(ZolvaEngine_UI_ComponentListPool, "ClearOnGiveBack", 1);
    auto* onRelease = reinterpret_cast<Events::EventCallback1<kavrin::Object*>*>(
        kavrin_delegate_new(Events::EventCallbackClass<kavrin::Object*>(), nullptr, clear));
    // The null stands where a second callback could go. Emptying therefore happens on give-back
    // alone, and a take does no clearing of its own.
    kavrin::ClassStatics<ComponentListPoolStatics>(ZolvaEngine_UI_ComponentListPool)->s_ListPool =
        ReusePool_New(List_UIComponent, nullptr, onRelease);
}
}

ReusePool* ComponentListPool_Pool() { return kavrin::ClassStatics<ComponentListPoolStatics>(ZolvaEngine_UI_ComponentListPool)->s_ListPool; }

EventSystems::ComponentList* ComponentListPool_Take()
{
    return reinterpret_cast<EventSystems::ComponentList*>(ReusePool_Take(ComponentListPool_Pool()));
}

// The list is emptied here, so a caller must copy out what it still needs first and must not touch
// the list afterwards, since a later take may hand it to someone else.
void ComponentListPool_GiveBack(EventSystems::ComponentList* list)
{
    ReusePool_GiveBack(ComponentListPool_Pool(), reinterpret_cast<kavrin::Object*>(list));
}
}
}

using namespace ZolvaEngine::UI;

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_ComponentListPool, kavrin::Object, ZolvaEngine::kUIAssembly, "internal static class ZolvaEngine.UI.ComponentListPool")
    KAVRIN_STATICS(ComponentListPoolStatics)
    KAVRIN_STATIC_FIELD(s_ListPool, "private static readonly")
    KAVRIN_METHOD(ComponentListPool_cctor, ".cctor()")
    KAVRIN_METHOD(ComponentListPool_ClearOnGiveBack, "private static ClearOnGiveBack(list)")
    KAVRIN_METHOD(ComponentListPool_Take, "public static Take()")
    KAVRIN_METHOD(ComponentListPool_GiveBack, "public static GiveBack(list)")
KAVRIN_END_CLASS()

KAVRIN_LIST_INSTANCE(List_UIComponent, ZolvaEngine::Component*, "ZolvaEngine.Component", ZolvaEngine::kUIAssembly)
KAVRIN_LIST_INSTANCE(List_UITransform, ZolvaEngine::Transform*, "ZolvaEngine.Transform", ZolvaEngine::kUIAssembly)

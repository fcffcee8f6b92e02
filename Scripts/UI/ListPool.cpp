// ZolvaEngine.UI.ListPool<Component>: one process-wide pool of component lists for searches made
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
// The static constructor builds one ObjectPool of component lists and stores it in the class
// statics; taking and giving back a list both go through that pool. Lists are emptied on the way
// back, not on the way out, so whoever takes one must give it back exactly once and not touch it
// afterwards.
struct ListPoolStatics
{
    ObjectPool* s_ListPool;
};

// Runs as the pool's release callback. The pool deals in plain objects, so the list type is
// restored here before clearing.
void ListPool_ClearOnRelease(kavrin::Object* list)
{
    kavrin::list_detail::Clear(reinterpret_cast<EventSystems::ComponentList*>(list));
}

void ListPool_cctor()
{
    kavrin::Method* clear = kavrin_class_get_method_from_name(ZolvaEngine_UI_ListPool_Component, "ClearOnRelease", 1);
    auto* onRelease = reinterpret_cast<Events::EventCallback1<kavrin::Object*>*>(
        kavrin_delegate_new(Events::EventCallbackClass<kavrin::Object*>(), nullptr, clear));
    // A list needs no work when it is taken, so only the release callback is given.
    kavrin::ClassStatics<ListPoolStatics>(ZolvaEngine_UI_ListPool_Component)->s_ListPool =
        ObjectPool_New(List_UIComponent, nullptr, onRelease);
}
}

ObjectPool* ListPool_Pool() { return kavrin::ClassStatics<ListPoolStatics>(ZolvaEngine_UI_ListPool_Component)->s_ListPool; }

EventSystems::ComponentList* ListPool_Get()
{
    return reinterpret_cast<EventSystems::ComponentList*>(ObjectPool_Get(ListPool_Pool()));
}

// A list that is never given back cannot be reused, so a caller with several ways out needs a
// release on each.
void ListPool_Release(EventSystems::ComponentList* list)
{
    ObjectPool_Release(ListPool_Pool(), reinterpret_cast<kavrin::Object*>(list));
}
}
}

using namespace ZolvaEngine::UI;

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_UI_ListPool_1, ZolvaEngine::kUIAssembly, "internal static class ZolvaEngine.UI.ListPool<T>")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_ListPool_Component, kavrin::Object, ZolvaEngine::kUIAssembly, "internal static class ZolvaEngine.UI.ListPool`1<ZolvaEngine.Component>")
    KAVRIN_STATICS(ListPoolStatics)
    KAVRIN_STATIC_FIELD(s_ListPool, "private static readonly")
    KAVRIN_METHOD(ListPool_cctor, ".cctor()")
    KAVRIN_METHOD(ListPool_ClearOnRelease, "private static ClearOnRelease(list)")
    KAVRIN_METHOD(ListPool_Get, "public static Get()")
    KAVRIN_METHOD(ListPool_Release, "public static Release(list)")
KAVRIN_END_CLASS()

KAVRIN_LIST_INSTANCE(List_UIComponent, ZolvaEngine::Component*, "ZolvaEngine.Component", ZolvaEngine::kUIAssembly)
KAVRIN_LIST_INSTANCE(List_UITransform, ZolvaEngine::Transform*, "ZolvaEngine.Transform", ZolvaEngine::kUIAssembly)

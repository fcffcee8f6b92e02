// ZolvaEngine.UI.ListPool<T> over the value types geometry code borrows lists of: one pool per
// element type, each handing out empty lists and emptying the ones given back (their storage is
// kept, so a warm pool allocates nothing).

#include "Scripts/UI/VertexHelper.h"

#include "Platform/Kavrin/KavrinRegister.h"

// Six element types each get their own ObjectPool, kept in the statics of a registered class and
// built by that class's static constructor. A borrow runs from ValueListPool_Get through
// ValueListPool_Pool to ObjectPool_Get, and a return takes the same route to ObjectPool_Release,
// whose callback empties the list. C++ callers use the typed templates while script callers enter
// through object-typed wrappers, and both reach the same pool. The macros tie an element type to
// its pool class, its list class and its registration.
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_ListPool_Vector3);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_ListPool_Color32);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_ListPool_Vector2);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_ListPool_Vector4);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_ListPool_Int32);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_ListPool_UIVertex);

namespace ZolvaEngine
{
namespace UI
{
namespace
{
// The struct type is shared, but the registered pool classes have their own statics, so the
// pointer differs per element type.
struct ValueListPoolStatics
{
    ObjectPool* s_ListPool;
};

// The primary template has no body, so asking for a pool of an element type without a
// specialization stops at compile time.
template <class T>
struct ValueListPoolOf;

// PoolClass() names the class whose statics hold the pool, and ListClass() the list class passed
// to ObjectPool_New.
#define ZOLVA_VALUE_LIST_POOL(CppType, PoolSymbol, ListSymbol)                                   \
    template <>                                                                               \
    struct ValueListPoolOf<CppType>                                                           \
    {                                                                                         \
        static kavrin::Class* PoolClass() { return PoolSymbol; }                              \
        static kavrin::Class* ListClass() { return ListSymbol; }                              \
    };
// A new element type needs a line here, a class declaration above, and an instantiation and a
// registration line below.
ZOLVA_VALUE_LIST_POOL(Vector3, ZolvaEngine_UI_ListPool_Vector3, List_MeshVector3)
ZOLVA_VALUE_LIST_POOL(Color32, ZolvaEngine_UI_ListPool_Color32, List_MeshColor32)
ZOLVA_VALUE_LIST_POOL(Vector2, ZolvaEngine_UI_ListPool_Vector2, List_MeshVector2)
ZOLVA_VALUE_LIST_POOL(Vector4, ZolvaEngine_UI_ListPool_Vector4, List_MeshVector4)
ZOLVA_VALUE_LIST_POOL(int32_t, ZolvaEngine_UI_ListPool_Int32, List_MeshInt32)
ZOLVA_VALUE_LIST_POOL(UIVertex, ZolvaEngine_UI_ListPool_UIVertex, List_UIVertex)
#undef ZOLVA_VALUE_LIST_POOL

template <class T>
void ValueListPool_ClearOnRelease(kavrin::Object* list)
{
    // The callback receives a plain object, so this cast relies on the pool holding only lists of
    // T.
    kavrin::list_detail::Clear(reinterpret_cast<kavrin::List<T>*>(list));
}

template <class T>
void ValueListPool_cctor()
{
    // ClearOnRelease is found by name and parameter count, so the registration string at the end
    // must keep both. The delegate has a null target because the method is static.
    kavrin::Class* poolClass = ValueListPoolOf<T>::PoolClass();
    kavrin::Method* clear = kavrin_class_get_method_from_name(poolClass, "ClearOnRelease", 1);
    auto* onRelease = reinterpret_cast<Events::EventCallback1<kavrin::Object*>*>(
        kavrin_delegate_new(Events::EventCallbackClass<kavrin::Object*>(), nullptr, clear));
    // Only the release callback is given and the other slot stays null: emptying happens when a
    // list comes back, not when it is lent.
    kavrin::ClassStatics<ValueListPoolStatics>(poolClass)->s_ListPool = ObjectPool_New(ValueListPoolOf<T>::ListClass(), nullptr, onRelease);
}

// Script-facing form of ValueListPool_Get, with the list typed as object.
template <class T>
kavrin::Object* ValueListPool_GetObject()
{
    return reinterpret_cast<kavrin::Object*>(ValueListPool_Get<T>());
}

// Casting back to List<T> lets the compiler deduce T, which selects the pool the list goes to.
template <class T>
void ValueListPool_ReleaseObject(kavrin::Object* list)
{
    ValueListPool_Release(reinterpret_cast<kavrin::List<T>*>(list));
}
}

// s_ListPool is assigned in ValueListPool_cctor, so the pool class must be initialized before this
// pointer is usable.
template <class T>
ObjectPool* ValueListPool_Pool()
{
    return kavrin::ClassStatics<ValueListPoolStatics>(ValueListPoolOf<T>::PoolClass())->s_ListPool;
}

// The shared pool deals in plain objects; the cast holds because this pool was created with the
// list class of T.
template <class T>
kavrin::List<T>* ValueListPool_Get()
{
    return reinterpret_cast<kavrin::List<T>*>(ObjectPool_Get(ValueListPool_Pool<T>()));
}

// The caller must drop its pointer afterwards, since the list is emptied and may be lent to
// another borrower.
template <class T>
void ValueListPool_Release(kavrin::List<T>* list)
{
    ObjectPool_Release(ValueListPool_Pool<T>(), reinterpret_cast<kavrin::Object*>(list));
}

// The header only declares these templates and their bodies are here, so other source files link
// against these explicit instantiations.
#define ZOLVA_VALUE_LIST_POOL_INSTANTIATE(CppType)                    \
    template ObjectPool* ValueListPool_Pool<CppType>();                \
    template kavrin::List<CppType>* ValueListPool_Get<CppType>();        \
    template void ValueListPool_Release<CppType>(kavrin::List<CppType>*);
ZOLVA_VALUE_LIST_POOL_INSTANTIATE(Vector3)
ZOLVA_VALUE_LIST_POOL_INSTANTIATE(Color32)
ZOLVA_VALUE_LIST_POOL_INSTANTIATE(Vector2)
ZOLVA_VALUE_LIST_POOL_INSTANTIATE(Vector4)
ZOLVA_VALUE_LIST_POOL_INSTANTIATE(int32_t)
ZOLVA_VALUE_LIST_POOL_INSTANTIATE(UIVertex)
#undef ZOLVA_VALUE_LIST_POOL_INSTANTIATE
}
}

using namespace ZolvaEngine;
using namespace ZolvaEngine::UI;

// The list class is named by its element type; the members take the list as object, the shape
// the shared pool stores.
#define ZOLVA_VALUE_LIST_POOL_CLASS(Symbol, CppType, ElementName)                                                                    \
    KAVRIN_BEGIN_CLASS(Symbol, kavrin::Object, ZolvaEngine::kUIAssembly, "internal static class ZolvaEngine.UI.ListPool`1<" ElementName ">") \
        KAVRIN_STATICS(ValueListPoolStatics)                                                                                         \
        KAVRIN_STATIC_FIELD(s_ListPool, "private static readonly")                                                                   \
        KAVRIN_METHOD(ValueListPool_cctor<CppType>, ".cctor()")                                                                      \
        KAVRIN_METHOD(ValueListPool_ClearOnRelease<CppType>, "private static ClearOnRelease(list)")                                  \
        KAVRIN_METHOD(ValueListPool_GetObject<CppType>, "public static Get()")                                                       \
        KAVRIN_METHOD(ValueListPool_ReleaseObject<CppType>, "public static Release(toRelease)")                                      \
    KAVRIN_END_CLASS()

// Symbol and CppType must pair up as in the ZOLVA_VALUE_LIST_POOL lines, because the static
// constructor looks for ClearOnRelease in the class that PoolClass() returns for the type.
ZOLVA_VALUE_LIST_POOL_CLASS(ZolvaEngine_UI_ListPool_Vector3, Vector3, "ZolvaEngine.Vector3")
ZOLVA_VALUE_LIST_POOL_CLASS(ZolvaEngine_UI_ListPool_Color32, Color32, "ZolvaEngine.Color32")
ZOLVA_VALUE_LIST_POOL_CLASS(ZolvaEngine_UI_ListPool_Vector2, Vector2, "ZolvaEngine.Vector2")
ZOLVA_VALUE_LIST_POOL_CLASS(ZolvaEngine_UI_ListPool_Vector4, Vector4, "ZolvaEngine.Vector4")
ZOLVA_VALUE_LIST_POOL_CLASS(ZolvaEngine_UI_ListPool_Int32, int32_t, "int")
ZOLVA_VALUE_LIST_POOL_CLASS(ZolvaEngine_UI_ListPool_UIVertex, UIVertex, "ZolvaEngine.UIVertex")
#undef ZOLVA_VALUE_LIST_POOL_CLASS

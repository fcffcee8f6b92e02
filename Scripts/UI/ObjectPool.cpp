// ZolvaEngine.UI.ObjectPool<T>: idle elements on a stack (the last given back on top), a callback on
// every element taken and on every element given back, and the number of elements the pool made.
// Giving back the element that is already on top is logged as an error and still pushed; nothing
// else is checked, so a pool never costs more than a compare per give-back.

#include "Scripts/UI/UI.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"

namespace ZolvaEngine
{
namespace UI
{
namespace
{
// The element class is not passed here, so ObjectPool_New stores it afterwards; either callback
// may be null, and Get and Release then skip it.
void ObjectPool_ctor(ObjectPool* self, Events::EventCallback1<kavrin::Object*>* actionOnGet,
                    Events::EventCallback1<kavrin::Object*>* actionOnRelease)
{
    // Starts with four slots. m_StackCount, not the array length, says how many of them hold idle
    // elements.
    self->m_Stack = reinterpret_cast<kavrin::ArrayOf<kavrin::Object*>*>(kavrin_array_new(System_Object, 4));
    self->m_ActionOnGet = actionOnGet;
    self->m_ActionOnRelease = actionOnRelease;
}

// Get calls this after making an element; Release leaves the number alone, so it grows with new
// elements and not with reuse.
void ObjectPool_set_countAll(ObjectPool* self, int32_t value) { self->countAll = value; }

void ObjectPool_Push(ObjectPool* self, kavrin::Object* element)
{
    // The array is full when the count equals its length: the fifth push onto four slots grows it
    // to eight and copies the four old entries over in the same order.
    if (static_cast<uint32_t>(self->m_StackCount) == self->m_Stack->length)
    {
        auto* grown = reinterpret_cast<kavrin::ArrayOf<kavrin::Object*>*>(kavrin_array_new(System_Object, self->m_Stack->length * 2));
        for (uint32_t i = 0; i < self->m_Stack->length; ++i)
            (*grown)[i] = (*self->m_Stack)[i];
        // Replaced after the copy loop, which still reads the old array and its length.
        self->m_Stack = grown;
    }
    (*self->m_Stack)[self->m_StackCount++] = element;
}
}

ObjectPool* ObjectPool_New(kavrin::Class* elementClass, Events::EventCallback1<kavrin::Object*>* actionOnGet,
                           Events::EventCallback1<kavrin::Object*>* actionOnRelease)
{
    auto* pool = reinterpret_cast<ObjectPool*>(kavrin_object_new(ZolvaEngine_UI_ObjectPool_Object));
    ObjectPool_ctor(pool, actionOnGet, actionOnRelease);
    // Get reads the class from here whenever the stack is empty, so it must be set before the pool
    // is handed out.
    pool->m_ElementClass = reinterpret_cast<intptr_t>(elementClass);
    return pool;
}

kavrin::Object* ObjectPool_Get(ObjectPool* self)
{
    kavrin::Object* element;
    // An empty stack makes a new element; otherwise the last one given back is reused without
    // running its constructor again.
    if (self->m_StackCount == 0)
    {
        auto* klass = reinterpret_cast<kavrin::Class*>(self->m_ElementClass);
        element = kavrin_object_new(klass);
        // An exception from initialising the element lands here and is raised again before the
        // count goes up, so a failed element is not counted.
        kavrin::Object* raised = nullptr;
        kavrin_runtime_object_init_exception(element, &raised);
        if (raised != nullptr)
            kavrin_raise_exception(raised);
        ObjectPool_set_countAll(self, self->countAll + 1);
    }
    else
    {
        // Decrements first: with three idle elements the count becomes 2 and slot 2, the top, is
        // taken.
        element = (*self->m_Stack)[--self->m_StackCount];
        (*self->m_Stack)[self->m_StackCount] = nullptr;  // the stack keeps no taken element alive
    }
    // Runs for new and reused elements alike, after the stack and the counts are up to date.
    if (self->m_ActionOnGet != nullptr)
        kavrin::InvokeDelegate<void>(&self->m_ActionOnGet->base, element);
    return element;
}

void ObjectPool_Release(ObjectPool* self, kavrin::Object* element)
{
    // The count is tested first, since an empty stack would otherwise be read at index -1.
    if (self->m_StackCount > 0 && (*self->m_Stack)[self->m_StackCount - 1] == element)
        Debug_LogText(LogType::Error, "Internal error. Trying to release an element that is already in the pool.", nullptr);
    // Runs before the push, so during the callback countInactive does not yet include this
    // give-back.
    if (self->m_ActionOnRelease != nullptr)
        kavrin::InvokeDelegate<void>(&self->m_ActionOnRelease->base, element);
    ObjectPool_Push(self, element);
}

int32_t ObjectPool_get_countAll(ObjectPool* self) { return self->countAll; }
int32_t ObjectPool_get_countInactive(ObjectPool* self) { return self->m_StackCount; }
// With three elements made and one on the stack this gives 2. The figure relies on callers giving
// back elements that came from Get, each once.
int32_t ObjectPool_get_countActive(ObjectPool* self) { return self->countAll - ObjectPool_get_countInactive(self); }
}
}

using namespace ZolvaEngine::UI;

// The generic definition carries signatures alone. The code is bound to the object instantiation
// below, which holds elements as plain Object pointers and takes their real class from
// m_ElementClass.
KAVRIN_BEGIN_DEFINITION(ZolvaEngine_UI_ObjectPool_1, ZolvaEngine::kUIAssembly, "internal class ZolvaEngine.UI.ObjectPool<T>")
    KAVRIN_ABSTRACT("public T Get()")
    KAVRIN_ABSTRACT("public void Release(T element)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_ObjectPool_Object, ObjectPool, ZolvaEngine::kUIAssembly, "internal class ZolvaEngine.UI.ObjectPool`1<object>")
    KAVRIN_FIELD(m_Stack, "private")
    KAVRIN_FIELD(m_StackCount, "private")
    KAVRIN_FIELD(m_ActionOnGet, "private readonly")
    KAVRIN_FIELD(m_ActionOnRelease, "private readonly")
    KAVRIN_FIELD(countAll, "private")
    KAVRIN_FIELD(m_ElementClass, "private readonly")
    KAVRIN_METHOD(ObjectPool_ctor, "public .ctor(actionOnGet, actionOnRelease)")
    KAVRIN_METHOD(ObjectPool_Get, "public Get()")
    KAVRIN_METHOD(ObjectPool_Release, "public Release(element)")
    KAVRIN_METHOD(ObjectPool_get_countAll, "public get_countAll()")
    KAVRIN_METHOD(ObjectPool_set_countAll, "private set_countAll(value)")
    KAVRIN_METHOD(ObjectPool_get_countActive, "public get_countActive()")
    KAVRIN_METHOD(ObjectPool_get_countInactive, "public get_countInactive()")
KAVRIN_END_CLASS()

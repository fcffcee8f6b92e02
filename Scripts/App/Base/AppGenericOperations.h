#pragma once

// The application's generic operations, one template per generic method, instantiated by the
// classes that call them. Each takes what the generic method reads of its calling object (a field,
// a virtual member, the non-generic routine it forwards to) as arguments: the callers pass their
// own members, so the same compiled form serves every instance.
//
//   SetValueIfChanged<T>     a value-type setting stored only when it changes
//   TranslateWithArgs<T>     a translated text with "{i}" placeholders filled from arguments
//   LogValuesInRange<T>      one analytics event per element whose value lies in [low, high)
//   RequestedAsset<T>, StoredAs<T>, FindInTable<T>, InstantiateUnder<T>, FindByFlags<T>,
//   WithComponentOf<T>, ReuseOrCreate<T>: the application's lookups and placement routines.

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Scripts/Engine/CoreModule/AsyncOperation.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/PropertySetters.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include <string>
#include <type_traits>

namespace App
{
using ZolvaEngine::Component;
using ZolvaEngine::GameObject;
using ZolvaEngine::Object;
using ZolvaEngine::Transform;

// ---- settings ----

// Bools, integers and enumerations by value, floats as numbers (0 equals -0) with two NaNs equal,
// 2D vectors componentwise alike: the type's equality with an object argument.
template <class T>
bool SetValueIfChanged(T& current, T value)
{
    static_assert(std::is_integral_v<T> || std::is_enum_v<T> || std::is_same_v<T, float> || std::is_same_v<T, ZolvaEngine::Vector2>,
                  "SetValueIfChanged has instances for bool, int, float, Vector2 and enumerations");
    if (ZolvaEngine::ValueEquals(current, value))
        return false;
    current = value;
    return true;
}

// ---- texts ----

// The placeholder of argument `index`: "{index}".
kavrin::String* ArgumentPlaceholder(int32_t index);
// `text` with every occurrence of `placeholder` replaced by `value` (an empty placeholder replaces
// nothing).
kavrin::String* ReplaceAll(kavrin::String* text, kavrin::String* placeholder, kavrin::String* value);

// `translate(key)`, then each argument's text in place of its placeholder, in index order (so a value
// holding a later placeholder is replaced again). A null array or a null reference element raises
// NullReferenceException.
template <class T, class Translate>
kavrin::String* TranslateWithArgs(kavrin::String* key, kavrin::ArrayOf<T>* args, Translate&& translate)
{
    kavrin::String* text = translate(key);
    if (args == nullptr)
        kavrin_raise_null_reference();
    for (uint32_t i = 0; i < args->length; ++i)
    {
        kavrin::String* value;
        if constexpr (std::is_same_v<T, int32_t>)
            value = kavrin_string_new(std::to_string((*args)[i]).c_str());  // the decimal text
        else
        {
            kavrin::Object* element = reinterpret_cast<kavrin::Object*>((*args)[i]);
            if (element == nullptr)
                kavrin_raise_null_reference();
            value = ZolvaEngine::ObjectText(element);
        }
        text = ReplaceAll(text, ArgumentPlaceholder(static_cast<int32_t>(i)), value);
    }
    return text;
}

// ---- analytics ----

// For each element e in order whose value v = valueOf(e) satisfies low <= v < high, one event
// logEvent(category, action, label, -1): action labelOf(e) and label `extra`, or the two swapped
// when `swap` is set and `extra` is not null.
template <class T, class V, class LabelOf, class ValueOf, class LogEvent>
void LogValuesInRange(kavrin::String* category, LabelOf&& labelOf, ValueOf&& valueOf, V low, V high, kavrin::ArrayOf<T>* elements,
                      kavrin::String* extra, bool swap, LogEvent&& logEvent)
{
    const bool swapped = swap && extra != nullptr;
    if (elements == nullptr)
        kavrin_raise_null_reference();
    for (uint32_t i = 0; i < elements->length; ++i)
    {
        T element = (*elements)[i];
        if (low > valueOf(element))
            continue;
        if (high > valueOf(element))
        {
            kavrin::String* label = labelOf(element);
            if (swapped)
                logEvent(category, extra, label, -1);
            else
                logEvent(category, label, extra, -1);
        }
    }
}

// ---- lookups and placement ----

// The caller's stored asset-bundle request: null while missing or loading, else its asset when that
// is a `t`.
Object* RequestedAsset(ZolvaEngine::AsyncOperation* request, kavrin::Class* t);

// The caller's first field when it is a `t`, else null.
inline kavrin::Object* StoredAs(kavrin::Object* firstField, kavrin::Class* t) { return firstField ? kavrin_object_isinst(firstField, t) : nullptr; }

// The first element of `table` that `matches` (a predicate holding the key), when it is a `t`.
template <class E, class Matches>
kavrin::Object* FindInTable(kavrin::List<E*>* table, Matches&& matches, kavrin::Class* t)
{
    const int32_t count = kavrin::list_detail::GetCount(table);
    for (int32_t i = 0; i < count; ++i)
    {
        auto* element = reinterpret_cast<kavrin::Object*>(kavrin::list_detail::GetItem(table, i));
        if (matches(element))
            return element ? kavrin_object_isinst(element, t) : nullptr;
    }
    return nullptr;
}

// A clone of the component `original` (as `t`) whose game object takes the original's name, placed
// under `parent` through the parent setter (world pose kept, rectangle transforms warned about).
Component* InstantiateUnder(Component* original, Transform* parent, kavrin::Class* t);

// The caller's flag-chosen lookup: with `first` set, `firstLookup(self)` when `second` is set too,
// else the component of `t` on the caller itself; with only `second` set, the component of `t` on
// the first direct child (in order) that has one; with neither, null.
template <class FirstLookup>
Component* FindByFlags(Component* self, bool first, bool second, FirstLookup&& firstLookup, kavrin::Class* t)
{
    if (first)
        return second ? firstLookup(self) : ZolvaEngine::Component_GetComponentOf(self, t);
    if (!second)
        return nullptr;
    Transform* transform = ZolvaEngine::Component_get_transform(self);
    const int32_t count = ZolvaEngine::Transform_get_childCount(transform);
    for (int32_t i = 0; i < count; ++i)
    {
        Component* found = ZolvaEngine::Component_GetComponentOf(&ZolvaEngine::Transform_GetChild(transform, i)->base, t);
        if (ZolvaEngine::Object_op_Inequality(reinterpret_cast<Object*>(found), nullptr))
            return found;
    }
    return nullptr;
}

// The referenced object's component of the caller's fixed class, handed with the argument and the
// reference to the caller's generic overload.
template <class A, class Overload>
auto WithComponentOf(A argument, Object*& reference, kavrin::Class* fixedClass, Overload&& overload)
{
    Component* component = ZolvaEngine::Component_GetComponentOf(reinterpret_cast<Component*>(reference), fixedClass);
    return overload(argument, component, reference);
}

// When the item's answer equals `wanted`, the item itself as `t`; otherwise a new object the caller
// makes for that answer from the cached template, stored in `cached`, parented under the caller's
// transform without keeping its world pose, and looked up as `t`.
template <class Ask, class Create, class Lookup>
kavrin::Object* ReuseOrCreate(bool wanted, kavrin::Object* item, Object*& cached, Component* caller, Ask&& ask, Create&& create,
                              Lookup&& lookup, kavrin::Class* t)
{
    const bool answer = ask(item);
    if (answer == wanted)
        return item ? kavrin_object_isinst(item, t) : nullptr;
    Component* made = create(answer, cached);
    cached = &made->base;
    ZolvaEngine::Transform_SetParent(ZolvaEngine::Component_get_transform(made), ZolvaEngine::Component_get_transform(caller), false);
    return lookup(made, t);
}
}

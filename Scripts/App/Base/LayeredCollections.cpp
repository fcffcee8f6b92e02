// The registered instances of the layered collections: App.LayeredDictionary<object, object> and
// <Vector3, object> (the picking-colour registry), with their layer classes, and App.LayeredList<GameObject> (over the widget library's game-object list).

#include "Scripts/App/Base/LayeredCollections.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
// Binds the layered templates to three concrete types: object-keyed and Vector3-keyed dictionaries
// and a game-object list. The wrappers pass their arguments on to the templates and give the
// registration tables at the end plain functions to name. The state is the pair `current` and
// `root` in each object. A New function allocates the object and runs its constructor; PushLayer
// and PopLayer then switch `current` between a temporary layer and the root. Dictionary lookups
// can read through to the root, while the list's item operations work on `current` alone.
bool LayeredObjectsEqual(kavrin::Object* stored, kavrin::Object* value)
{
    if (stored == nullptr)
        kavrin_raise_null_reference();    // the stored value's own equality is asked
    return kavrin::collection_detail::ObjectEquals(stored, value);
}

// The class given here must be the dictionary class with this wrapper's key and value types,
// because the template casts the new object without a check.
void LayeredObjectDictionary_ctor(LayeredObjectDictionary* self) { LayeredCollection_ctor(self, Dictionary_AppObject_Object); }
// Pushes don't nest: after two pushes, a single pop is back at the root.
void LayeredObjectDictionary_PushLayer(LayeredObjectDictionary* self) { LayeredCollection_PushLayer(self); }
// The overlay is emptied before it is let go, so code still holding that dictionary sees no
// entries.
void LayeredObjectDictionary_PopLayer(LayeredObjectDictionary* self) { LayeredDictionary_PopLayer(self); }
// Counts the open layer alone: with 5 entries in the root and 2 in the overlay the result is 2,
// and right after a push it is 0.
int32_t LayeredObjectDictionary_get_Count(LayeredObjectDictionary* self) { return LayeredDictionary_get_Count(self); }
kavrin::Object* LayeredObjectDictionary_get_Item(LayeredObjectDictionary* self, kavrin::Object* key)
{
    // Whether the key is found decides the fallback, not the value: a null stored in the overlay
    // is returned as null and hides the root's entry.
    return LayeredDictionary_get_Item(self, key);
}
void LayeredObjectDictionary_set_Item(LayeredObjectDictionary* self, kavrin::Object* key, kavrin::Object* value)
{
    // A key held only by the root is changed in the root, so the change outlives the overlay. With
    // a=1 in the root and an empty overlay, setting a=2 still reads 2 after PopLayer.
    LayeredDictionary_set_Item(self, key, value);
}
void LayeredObjectDictionary_Add(LayeredObjectDictionary* self, kavrin::Object* key, kavrin::Object* value)
{
    // Unlike set_Item, this never writes to the root while an overlay is open. With a=1 in the
    // root, adding a=2 to the overlay reads 2 until PopLayer, then 1 again.
    LayeredDictionary_Add(self, key, value);
}
void LayeredObjectDictionary_AddOrVerify(LayeredObjectDictionary* self, kavrin::Object* key, kavrin::Object* value)
{
    // Only the open layer is compared, so a different value in the root is no conflict while an
    // overlay is open. A key already stored with null raises a null reference error, even when the
    // new value is null too.
    LayeredDictionary_AddOrVerify(self, key, value, &LayeredObjectsEqual);
}
// Looks in both layers, so it can be true while get_Count is 0.
bool LayeredObjectDictionary_ContainsKey(LayeredObjectDictionary* self, kavrin::Object* key) { return LayeredDictionary_ContainsKey(self, key); }
bool LayeredObjectDictionary_TryGetValue(LayeredObjectDictionary* self, kavrin::Object* key, kavrin::Object*& value)
{
    // The result tells a stored null (true) from a missing key (false), which the value alone
    // can't.
    return LayeredDictionary_TryGetValue(self, key, value);
}

// Keys are passed by value as Vector3, so this needs its own dictionary class; the layer rules are
// those of the object-keyed version.
void LayeredColorDictionary_ctor(LayeredColorDictionary* self) { LayeredCollection_ctor(self, Dictionary_AppVector3_Object); }
// The overlay takes its class from the root object, so it has the same key and value types without
// naming them again.
void LayeredColorDictionary_PushLayer(LayeredColorDictionary* self) { LayeredCollection_PushLayer(self); }
void LayeredColorDictionary_PopLayer(LayeredColorDictionary* self) { LayeredDictionary_PopLayer(self); }
int32_t LayeredColorDictionary_get_Count(LayeredColorDictionary* self) { return LayeredDictionary_get_Count(self); }
kavrin::Object* LayeredColorDictionary_get_Item(LayeredColorDictionary* self, ZolvaEngine::Vector3 key) { return LayeredDictionary_get_Item(self, key); }
void LayeredColorDictionary_set_Item(LayeredColorDictionary* self, ZolvaEngine::Vector3 key, kavrin::Object* value)
{
    // Recolouring an entry that only the root holds writes to the root, and PopLayer doesn't undo
    // it.
    LayeredDictionary_set_Item(self, key, value);
}
void LayeredColorDictionary_Add(LayeredColorDictionary* self, ZolvaEngine::Vector3 key, kavrin::Object* value)
{
    // The same colour may be in both layers; lookups then give the overlay's part until the
    // overlay is popped.
    LayeredDictionary_Add(self, key, value);
}
bool LayeredColorDictionary_ContainsKey(LayeredColorDictionary* self, ZolvaEngine::Vector3 key) { return LayeredDictionary_ContainsKey(self, key); }
bool LayeredColorDictionary_TryGetValue(LayeredColorDictionary* self, ZolvaEngine::Vector3 key, kavrin::Object*& value)
{
    return LayeredDictionary_TryGetValue(self, key, value);
}

void LayeredGameObjectList_ctor(LayeredGameObjectList* self) { LayeredCollection_ctor(self, List_UIGameObject); }
void LayeredGameObjectList_PushLayer(LayeredGameObjectList* self) { LayeredCollection_PushLayer(self); }
void LayeredGameObjectList_PopLayer(LayeredGameObjectList* self) { LayeredList_PopLayer(self); }
// There is no fallback for lists: while an overlay is open, the root's items are not counted.
int32_t LayeredGameObjectList_get_Count(LayeredGameObjectList* self) { return LayeredList_get_Count(self); }
void LayeredGameObjectList_Add(LayeredGameObjectList* self, ZolvaEngine::GameObject* item) { LayeredList_Add(self, item); }
void LayeredGameObjectList_AddRange(LayeredGameObjectList* self, kavrin::Object* items) { LayeredList_AddRange(self, items); }
// The index is a position in the open layer. With 3 items in the root and 1 in the overlay, only
// index 0 can be removed, and the root's items can't be reached until PopLayer.
void LayeredGameObjectList_RemoveAt(LayeredGameObjectList* self, int32_t index) { LayeredList_RemoveAt(self, index); }
void LayeredGameObjectList_Insert(LayeredGameObjectList* self, int32_t index, ZolvaEngine::GameObject* item) { LayeredList_Insert(self, index, item); }
}

LayeredObjectDictionary* LayeredObjectDictionary_New()
{
    auto* made = reinterpret_cast<LayeredObjectDictionary*>(kavrin_object_new(App_LayeredDictionary_Object_Object));
    // The constructor must run before any other call, because it is what sets `current` and
    // `root`; the other operations use these without a null check.
    LayeredObjectDictionary_ctor(made);
    return made;
}

LayeredColorDictionary* LayeredColorDictionary_New()
{
    auto* made = reinterpret_cast<LayeredColorDictionary*>(kavrin_object_new(App_LayeredDictionary_Vector3_Object));
    LayeredColorDictionary_ctor(made);
    return made;
}

LayeredGameObjectList* LayeredGameObjectList_New()
{
    // The class passed here is the layered list itself; the inner list's class is chosen in the
    // constructor.
    auto* made = reinterpret_cast<LayeredGameObjectList*>(kavrin_object_new(App_LayeredList_GameObject));
    LayeredGameObjectList_ctor(made);
    return made;
}
}

using namespace App;

// The open generic definitions list no fields or methods. Those are registered on the concrete
// instances below, so a new wrapper has to be added to its instance's table as well.
KAVRIN_BEGIN_DEFINITION(App_LayeredCollection_2, kAppScriptAssembly, "public class App.LayeredCollection<TLayer, TItem>")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_DEFINITION(App_LayeredDictionary_2, kAppScriptAssembly, "public class App.LayeredDictionary<TKey, TValue>")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_DEFINITION(App_LayeredList_1, kAppScriptAssembly, "public class App.LayeredList<T>")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_LayeredDictionary_Object_Object, LayeredObjectDictionary, kAppScriptAssembly,
                   "public class App.LayeredDictionary`2<object, object>")
    KAVRIN_FIELD(current, "private System.Collections.Generic.Dictionary`2<object, object>")
    KAVRIN_FIELD(root, "private readonly System.Collections.Generic.Dictionary`2<object, object>")
    KAVRIN_METHOD(LayeredObjectDictionary_ctor, "public .ctor()")
    KAVRIN_METHOD(LayeredObjectDictionary_PushLayer, "public PushLayer()")
    KAVRIN_METHOD(LayeredObjectDictionary_PopLayer, "public PopLayer()")
    KAVRIN_METHOD(LayeredObjectDictionary_get_Count, "public get_Count()")
    KAVRIN_METHOD(LayeredObjectDictionary_get_Item, "public get_Item(key)")
    KAVRIN_METHOD(LayeredObjectDictionary_set_Item, "public set_Item(key, value)")
    KAVRIN_METHOD(LayeredObjectDictionary_Add, "public Add(key, value)")
    KAVRIN_METHOD(LayeredObjectDictionary_AddOrVerify, "public AddOrVerify(key, value)")
    KAVRIN_METHOD(LayeredObjectDictionary_ContainsKey, "public ContainsKey(key)")
    KAVRIN_METHOD(LayeredObjectDictionary_TryGetValue, "public TryGetValue(key, out value)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_LayeredDictionary_Vector3_Object, LayeredColorDictionary, kAppScriptAssembly,
                   "public class App.LayeredDictionary`2<ZolvaEngine.Vector3, object>")
    KAVRIN_FIELD(current, "private System.Collections.Generic.Dictionary`2<ZolvaEngine.Vector3, object>")
    KAVRIN_FIELD(root, "private readonly System.Collections.Generic.Dictionary`2<ZolvaEngine.Vector3, object>")
    KAVRIN_METHOD(LayeredColorDictionary_ctor, "public .ctor()")
    KAVRIN_METHOD(LayeredColorDictionary_PushLayer, "public PushLayer()")
    KAVRIN_METHOD(LayeredColorDictionary_PopLayer, "public PopLayer()")
    KAVRIN_METHOD(LayeredColorDictionary_get_Count, "public get_Count()")
    KAVRIN_METHOD(LayeredColorDictionary_get_Item, "public get_Item(key)")
    KAVRIN_METHOD(LayeredColorDictionary_set_Item, "public set_Item(key, value)")
    KAVRIN_METHOD(LayeredColorDictionary_Add, "public Add(key, value)")
    KAVRIN_METHOD(LayeredColorDictionary_ContainsKey, "public ContainsKey(key)")
    KAVRIN_METHOD(LayeredColorDictionary_TryGetValue, "public TryGetValue(key, out value)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_LayeredList_GameObject, LayeredGameObjectList, kAppScriptAssembly, "public class App.LayeredList`1<ZolvaEngine.GameObject>")
    KAVRIN_FIELD(current, "private System.Collections.Generic.List`1<ZolvaEngine.GameObject>")
    KAVRIN_FIELD(root, "private readonly System.Collections.Generic.List`1<ZolvaEngine.GameObject>")
    KAVRIN_METHOD(LayeredGameObjectList_ctor, "public .ctor()")
    KAVRIN_METHOD(LayeredGameObjectList_PushLayer, "public PushLayer()")
    KAVRIN_METHOD(LayeredGameObjectList_PopLayer, "public PopLayer()")
    KAVRIN_METHOD(LayeredGameObjectList_get_Count, "public get_Count()")
    KAVRIN_METHOD(LayeredGameObjectList_Add, "public Add(item)")
    KAVRIN_METHOD(LayeredGameObjectList_AddRange, "public AddRange(items)")
    KAVRIN_METHOD(LayeredGameObjectList_RemoveAt, "public RemoveAt(index)")
    KAVRIN_METHOD(LayeredGameObjectList_Insert, "public Insert(index, item)")
KAVRIN_END_CLASS()

KAVRIN_DICTIONARY_INSTANCE(Dictionary_AppObject_Object, kavrin::Object*, kavrin::Object*, "object", "object", App::kAppScriptAssembly)
KAVRIN_DICTIONARY_INSTANCE(Dictionary_AppVector3_Object, ZolvaEngine::Vector3, kavrin::Object*, "ZolvaEngine.Vector3", "object",
                           App::kAppScriptAssembly)

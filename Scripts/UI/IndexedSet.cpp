// ZolvaEngine.UI.Collections.IndexedSet<T>: the items in a list (their positional order) and a map
// from each item to its position. Removal moves the last item into the freed position, so
// membership, add and remove stay constant-time and the order is not kept across removals.

#include "Scripts/UI/UI.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace ZolvaEngine
{
namespace UI
{
namespace
{
// The list is typed for IndexedSetItem pointers and the map for kavrin::Object pointers. These two
// casts change nothing but the pointer's type, so both containers hold the same address for an
// item.
IndexedSetItem* AsIndexedSetItem(kavrin::Object* item) { return reinterpret_cast<IndexedSetItem*>(item); }
kavrin::Object* FromIndexedSetItem(IndexedSetItem* item) { return reinterpret_cast<kavrin::Object*>(item); }

// Creates both containers. The functions below use them without a null check, so this has to run
// before any other call on the set.
void IndexedSet_ctor(IndexedSet* self)
{
    self->m_List = reinterpret_cast<IndexedSetList*>(kavrin_object_new(List_UIObject));
    self->m_Dictionary = reinterpret_cast<IndexedSetPositions*>(kavrin_object_new(Dictionary_UIObject_Int));
}
}

// Allocation and construction in one step for native callers; the bare object would not yet have
// its list and map.
IndexedSet* IndexedSet_New()
{
    auto* set = reinterpret_cast<IndexedSet*>(kavrin_object_new(ZolvaEngine_UI_Collections_IndexedSet_Object));
    IndexedSet_ctor(set);
    return set;
}

// The count is read before the list grows, so it is the position the new item will get: with three
// items at positions 0 to 2, the map stores 3 and the list then appends at 3.
void IndexedSet_Add(IndexedSet* self, kavrin::Object* item)
{
    // The map is asked first: a refused item (null or already present) leaves the list untouched,
    // so list and map never disagree.
    kavrin::dictionary_detail::Add(self->m_Dictionary, item, kavrin::list_detail::GetCount(self->m_List));
    kavrin::list_detail::Add(self->m_List, AsIndexedSetItem(item));
}

// Reports a duplicate with false instead of handing it to IndexedSet_Add, whose map refuses it.
bool IndexedSet_AddUnique(IndexedSet* self, kavrin::Object* item)
{
    if (kavrin::dictionary_detail::ContainsKey(self->m_Dictionary, item))
        return false;
    IndexedSet_Add(self, item);
    return true;
}

// Finds the position through the map, so the list is not searched, and leaves the work to
// IndexedSet_RemoveAt. An unknown item changes nothing and gives false.
bool IndexedSet_Remove(IndexedSet* self, kavrin::Object* item)
{
    int32_t index = -1;
    if (!kavrin::dictionary_detail::TryGetValue(self->m_Dictionary, item, index))
        return false;
    IndexedSet_RemoveAt(self, index);
    return true;
}

// Fills the gap with the last item. Removing position 1 from A, B, C, D drops B from the map, puts
// D at position 1 in both containers and cuts the tail, leaving A, D, C.
void IndexedSet_RemoveAt(IndexedSet* self, int32_t index)
{
    IndexedSetItem* item = kavrin::list_detail::GetItem(self->m_List, index);
    // The key goes first, while the item is still at hand; the slot that holds it may be
    // overwritten below.
    kavrin::dictionary_detail::Remove(self->m_Dictionary, FromIndexedSetItem(item));
    const int32_t last = kavrin::list_detail::GetCount(self->m_List) - 1;
    // When the freed position is the last one there is nothing to move, and writing the "moved"
    // item back to the map would re-add the key just removed.
    if (index != last)
    {
        IndexedSetItem* moved = kavrin::list_detail::GetItem(self->m_List, last);
        kavrin::list_detail::SetItem(self->m_List, index, moved);
        kavrin::dictionary_detail::SetItem(self->m_Dictionary, FromIndexedSetItem(moved), index);
    }
    // Cutting the tail shifts no other item, so the positions held in the map stay right.
    kavrin::list_detail::RemoveAt(self->m_List, last);
}

bool IndexedSet_Contains(IndexedSet* self, kavrin::Object* item) { return kavrin::dictionary_detail::ContainsKey(self->m_Dictionary, item); }

// Gives -1 for an item that is not in the set.
int32_t IndexedSet_IndexOf(IndexedSet* self, kavrin::Object* item)
{
    int32_t index = -1;
    return kavrin::dictionary_detail::TryGetValue(self->m_Dictionary, item, index) ? index : -1;
}

void IndexedSet_Clear(IndexedSet* self)
{
    kavrin::list_detail::Clear(self->m_List);
    kavrin::dictionary_detail::Clear(self->m_Dictionary);
}

void IndexedSet_CopyTo(IndexedSet* self, kavrin::ArrayOf<kavrin::Object*>* array, int32_t arrayIndex)
{
    if (array == nullptr)
        kavrin_raise_argument_null("array");
    const int32_t count = kavrin::list_detail::GetCount(self->m_List);
    // The sum is taken in 64 bits: an arrayIndex near the 32-bit maximum plus the count would
    // otherwise wrap to a negative number and pass the test. Nothing is written before this check,
    // so a refused call leaves the array as it was.
    if (arrayIndex < 0 || static_cast<int64_t>(arrayIndex) + count > static_cast<int64_t>(array->length))
        kavrin_raise_argument_out_of_range("arrayIndex");
    for (int32_t i = 0; i < count; ++i)
        (*array)[static_cast<uint32_t>(arrayIndex + i)] = FromIndexedSetItem(kavrin::list_detail::GetItem(self->m_List, i));
}

int32_t IndexedSet_get_Count(IndexedSet* self) { return kavrin::list_detail::GetCount(self->m_List); }

bool IndexedSet_get_IsReadOnly(IndexedSet*) { return false; }

kavrin::Object* IndexedSet_get_Item(IndexedSet* self, int32_t index) { return FromIndexedSetItem(kavrin::list_detail::GetItem(self->m_List, index)); }

void IndexedSet_set_Item(IndexedSet* self, int32_t index, kavrin::Object* value)
{
    // Checked before either container changes, so a refused value leaves the set as it was.
    if (value == nullptr)
        kavrin_raise_argument_null("key");
    IndexedSetItem* old = kavrin::list_detail::GetItem(self->m_List, index);
    // The old key is removed before the new one is written. In this order, assigning an item to
    // the position it already holds still leaves it in the map.
    kavrin::dictionary_detail::Remove(self->m_Dictionary, FromIndexedSetItem(old));
    kavrin::list_detail::SetItem(self->m_List, index, AsIndexedSetItem(value));
    kavrin::dictionary_detail::SetItem(self->m_Dictionary, value, index);
}

void IndexedSet_RemoveAll(IndexedSet* self, kavrin::Predicate<IndexedSetItem*>* match)
{
    if (match == nullptr)
        kavrin_raise_argument_null("match");
    // The item swapped into a freed position is tested before moving on.
    int32_t i = 0;
    // The count is read again on each pass because removals shrink the list. With B and D matching
    // in A, B, C, D: B goes, D lands at 1 and is tested there and removed, then C at 1 is tested
    // and kept.
    while (i < kavrin::list_detail::GetCount(self->m_List))
    {
        IndexedSetItem* item = kavrin::list_detail::GetItem(self->m_List, i);
        if (kavrin::InvokeDelegate<bool>(&match->base, item))
            IndexedSet_Remove(self, FromIndexedSetItem(item));
        else
            ++i;
    }
}

void IndexedSet_Sort(IndexedSet* self, kavrin::Comparison<IndexedSetItem*>* sortLayoutFunction)
{
    kavrin::list_detail::Sort(self->m_List, sortLayoutFunction);
    // Sorting moves items in the list alone, so the position of every item is written to the map
    // again; until this loop ends the map still describes the old order.
    const int32_t count = kavrin::list_detail::GetCount(self->m_List);
    for (int32_t i = 0; i < count; ++i)
        kavrin::dictionary_detail::SetItem(self->m_Dictionary, FromIndexedSetItem(kavrin::list_detail::GetItem(self->m_List, i)), i);
}

// Refuses every call: positions are handed out by appending and changed by removals, so a caller
// cannot choose one.
void IndexedSet_Insert(IndexedSet*, int32_t, kavrin::Object*)
{
    kavrin_raise_exception(kavrin_exception_from_class_msg(
        System_NotSupportedException, "Random Access is not supported by this IndexedSet: an item's position changes on removal."));
}

kavrin::Object* IndexedSet_GetEnumerator(IndexedSet*)
{
    // Callers walk the set with Count and the indexer; an enumerator would have to survive removals
    // that reorder the items.
    kavrin_raise_exception(kavrin_exception_from_class_msg(System_NotImplementedException, "The method or operation is not implemented."));
}
}
}

using namespace ZolvaEngine::UI;

// Registers the open generic type with signatures alone. The class after it, the instance over
// object, is the one that binds the functions above and that IndexedSet_New allocates.
KAVRIN_BEGIN_DEFINITION(ZolvaEngine_UI_Collections_IndexedSet_1, ZolvaEngine::kUIAssembly, "internal class ZolvaEngine.UI.Collections.IndexedSet<T>")
    KAVRIN_ABSTRACT("public void Add(T item)")
    KAVRIN_ABSTRACT("public bool Remove(T item)")
    KAVRIN_ABSTRACT("public int IndexOf(T item)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Collections_IndexedSet_Object, IndexedSet, ZolvaEngine::kUIAssembly,
                   "internal class ZolvaEngine.UI.Collections.IndexedSet`1<object>")
    KAVRIN_FIELD(m_List, "private readonly")
    KAVRIN_FIELD(m_Dictionary, "private")
    KAVRIN_METHOD(IndexedSet_ctor, "public .ctor()")
    KAVRIN_METHOD(IndexedSet_Add, "public Add(item)")
    KAVRIN_METHOD(IndexedSet_AddUnique, "public AddUnique(item)")
    KAVRIN_METHOD(IndexedSet_Remove, "public Remove(item)")
    KAVRIN_METHOD(IndexedSet_RemoveAt, "public RemoveAt(index)")
    KAVRIN_METHOD(IndexedSet_Contains, "public Contains(item)")
    KAVRIN_METHOD(IndexedSet_IndexOf, "public IndexOf(item)")
    KAVRIN_METHOD(IndexedSet_Clear, "public Clear()")
    KAVRIN_METHOD(IndexedSet_CopyTo, "public CopyTo(array, arrayIndex)")
    KAVRIN_METHOD(IndexedSet_get_Count, "public get_Count()")
    KAVRIN_METHOD(IndexedSet_get_IsReadOnly, "public get_IsReadOnly()")
    KAVRIN_METHOD(IndexedSet_get_Item, "public get_Item(index)")
    KAVRIN_METHOD(IndexedSet_set_Item, "public set_Item(index, value)")
    KAVRIN_METHOD(IndexedSet_RemoveAll, "public RemoveAll(match)")
    KAVRIN_METHOD(IndexedSet_Sort, "public Sort(sortLayoutFunction)")
    KAVRIN_METHOD(IndexedSet_Insert, "public Insert(index, item)")
    KAVRIN_METHOD(IndexedSet_GetEnumerator, "public GetEnumerator()")
KAVRIN_END_CLASS()

KAVRIN_LIST_INSTANCE(List_UIObject, ZolvaEngine::UI::IndexedSetItem*, "object", ZolvaEngine::kUIAssembly)
KAVRIN_DICTIONARY_INSTANCE(Dictionary_UIObject_Int, kavrin::Object*, int32_t, "object", "int", ZolvaEngine::kUIAssembly)

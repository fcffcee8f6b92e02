#pragma once

// App.LayeredList<T>: a layered collection of lists (groups of game objects, the components of an
// added model). Instance: game objects (`App_LayeredList_GameObject`).

#include "Platform/Kavrin/KavrinList.h"
#include "Scripts/App/Base/LayeredCollection.h"

namespace App
{
template <class T>
using LayeredList = LayeredCollection<kavrin::List<T>>;

template <class T>
void LayeredList_PopLayer(LayeredList<T>* self)
{
    LayeredCollection_PopLayer(self, [](kavrin::List<T>* layer) { kavrin::list_detail::Clear(layer); });
}

template <class T>
int32_t LayeredList_get_Count(LayeredList<T>* self)
{
    return kavrin::list_detail::GetCount(self->current);
}

template <class T>
void LayeredList_Add(LayeredList<T>* self, T item)
{
    kavrin::list_detail::Add(self->current, item);
}

// Every item of `items` (a list of the same instantiation or an array of T) into the open layer.
template <class T>
void LayeredList_AddRange(LayeredList<T>* self, kavrin::Object* items)
{
    kavrin::list_detail::AddRange(self->current, items);
}

// The two forwarded operations: RemoveAt(index) and Insert(index, item) on the open layer.
template <class T>
void LayeredList_RemoveAt(LayeredList<T>* self, int32_t index)
{
    kavrin::list_detail::RemoveAt(self->current, index);
}

template <class T>
void LayeredList_Insert(LayeredList<T>* self, int32_t index, T item)
{
    kavrin::list_detail::Insert(self->current, index, item);
}

// `action(item)` for every item of the open layer in order, then, with an overlay open, the root's.
template <class T, class Action>
void LayeredList_ForEach(LayeredList<T>* self, Action&& action)
{
    auto visit = [&](kavrin::List<T>* layer) {
        for (int32_t i = 0; i < kavrin::list_detail::GetCount(layer); ++i)
            action(kavrin::list_detail::GetItem(layer, i));
    };
    visit(self->current);
    if (self->current != self->root)
        visit(self->root);
}
}

#pragma once

// App.LayeredCollection<TLayer, TItem>: a permanent root layer and at most one temporary overlay.
// Writes, counting and enumeration see `current`; with no overlay open `current` is `root`. An
// additional model is shown by pushing an overlay into every registry and removed again by popping
// it, which leaves the main model's entries untouched.

#include "Platform/Kavrin/KavrinCorlib.h"

namespace App
{
template <class TLayer>
struct LayeredCollection
{
    kavrin::Object header;
    TLayer* current;
    TLayer* root;
};

namespace layered_detail
{
// A new, empty layer of the same collection class as `layer`.
template <class TLayer>
TLayer* NewLayerLike(TLayer* layer)
{
    return reinterpret_cast<TLayer*>(kavrin_object_new(kavrin_object_get_class(&layer->header)));
}
}

// One new layer of `layerClass` serves as both `current` and `root`.
template <class TLayer>
void LayeredCollection_ctor(LayeredCollection<TLayer>* self, kavrin::Class* layerClass)
{
    self->root = reinterpret_cast<TLayer*>(kavrin_object_new(layerClass));
    self->current = self->root;
}

template <class TLayer>
bool LayeredCollection_HasOverlay(LayeredCollection<TLayer>* self)
{
    return self->current != self->root;
}

// Opens a new empty overlay; an overlay already open is replaced and its entries dropped.
template <class TLayer>
void LayeredCollection_PushLayer(LayeredCollection<TLayer>* self)
{
    self->current = layered_detail::NewLayerLike(self->root);
}

// Clears and closes the overlay; without one nothing happens (the root is never cleared here).
template <class TLayer, class Clear>
void LayeredCollection_PopLayer(LayeredCollection<TLayer>* self, Clear&& clear)
{
    if (self->current == self->root)
        return;
    clear(self->current);
    self->current = self->root;
}
}

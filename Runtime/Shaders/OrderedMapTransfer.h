#pragma once

// A std::map stored as a "map" of "pair" entries in ascending key order. Reading empties the map
// first and keeps the first entry of a repeated key; the reference walk stores remapped values
// back. Include from .cpp files only (it needs the transfer backends).

#include "Runtime/AssetBundles/SerializedContainers.h"

#include <map>
#include <utility>

template<class TransferFunction, class Key, class Value, class Less, class Alloc>
void TransferOrderedMap(TransferFunction& transfer, std::map<Key, Value, Less, Alloc>& map, const char* name, uint32_t metaFlags = 0)
{
    SerializedMapArray<std::pair<Key, Value> > entries;
    if (!transfer.IsReading())
        entries.assign(map.begin(), map.end());
    transfer.Transfer(entries, name, metaFlags);
    bool read = transfer.IsReading() && (!transfer.IsConvertingTypeTree() || transfer.DidReadLastProperty());
    if (read || transfer.IsRemapPPtrTransfer())
    {
        map.clear();
        for (const std::pair<Key, Value>& entry : entries)
            map.emplace(entry.first, entry.second);
    }
}

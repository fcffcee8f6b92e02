#pragma once

// A shader property name resolved to its 32-bit id (-1: not resolved). Resolutions asked for
// before the property-name registry exists (static initialisers) wait in the pending list and
// are replayed when the registry starts.

#include <cstdint>

struct FastPropertyName
{
    int32_t index;

    constexpr FastPropertyName() : index(-1) {}

    // Resolves name into this id; the name text must outlive start-up (static text).
    void Init(const char* name);

    bool IsValid() const { return index != -1; }
    bool operator==(const FastPropertyName& other) const { return index == other.index; }
    bool operator!=(const FastPropertyName& other) const { return index != other.index; }
};

struct PendingFastPropertyName
{
    FastPropertyName* propertyName;
    const char* name;
};

enum { kMaxPendingFastPropertyNames = 500 };

// Resolutions waiting for the registry, in the order they were asked for.
int GetPendingFastPropertyNameCount();
const PendingFastPropertyName& GetPendingFastPropertyName(int index);

#pragma once

// A shader property name resolved to its 32-bit id (-1: not resolved). Ids with the top two bits
// 00 are names registered at run time, in order of first resolution; 01, 10 and 11 select the
// built-in vector, matrix and texture names. Resolutions asked for before the property-name
// registry exists (static initialisers) wait in the pending list and are replayed when the
// registry starts. After start-up every operation is safe from any thread.

#include <cstdint>

struct FastPropertyName
{
    int32_t index;

    constexpr FastPropertyName() : index(-1) {}

    // Resolves name into this id; before start-up the name text must outlive start-up (static
    // text). "<noninit>" resolves to -1.
    void Init(const char* name);
    // The name of the id: "<noninit>" for -1 and for ids no name has.
    const char* GetName() const;
    // Resolves from a 28-bit name hash (ComputePropertyNameHash) among the names resolved so far;
    // -1 when none has it; of several, the last in strcmp order.
    void InitFromNameHash(uint32_t hash);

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

// The id of a name through a temporary FastPropertyName.
int PropertyNameToID(const char* name);

// The low 28 bits of the name's CRC-32 (the form animation bindings store names in).
uint32_t ComputePropertyNameHash(const char* name);

// The registry's start-up (builds the built-in tables, gives "" the id 0, replays the pending
// list) and shut-down (ids held elsewhere become meaningless). Run by the static-init list.
void InitializeFastPropertyNames();
void CleanupFastPropertyNames();
bool AreFastPropertyNamesInitialized();

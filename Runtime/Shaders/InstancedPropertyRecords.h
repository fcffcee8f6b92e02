#pragma once

// Which program stages per-instance properties are bound to. Each registered record names a set of
// per-instance properties and carries two stage masks (bit s for program stage s, as numbered by
// Glimra::ProgramStage): the stages whose variant lookup must find a variant built for instancing,
// and the stages whose GPU programs are created to read instance data. The engine's own record
// (the built-in per-instance matrices and values) binds the vertex stage and is always present;
// further records come from code that binds per-instance data elsewhere. Registration belongs to
// the main thread; the stage tests may run on any thread.

#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstdint>

struct InstancedPropertyRecord
{
    int nameId;                 // the property name the set is known by
    uint32_t lookupStageMask;   // stages whose cached variants must carry an instancing keyword
    uint32_t creationStageMask; // stages whose programs are created as instanced
};

enum
{
    kMaxInstancedPropertyRecords = 32,
    kInvalidInstancedPropertyRecord = -1,
};

// Adds a record and returns its handle; kInvalidInstancedPropertyRecord, with an error logged,
// when the table is full or a mask names no program stage (bits 1 to 5).
int RegisterInstancedPropertyRecord(const InstancedPropertyRecord& record);
// Removes a record added by RegisterInstancedPropertyRecord; unknown handles are ignored (the
// engine's own record cannot be removed).
void UnregisterInstancedPropertyRecord(int handle);
// Drops every record but the engine's own (shader runtime clean-up).
void ResetInstancedPropertyRecords();

// Whether any registered record binds the stage, read from the lookup or the creation masks.
bool IsInstancedStageForLookup(int stage);
bool IsInstancedStageForCreation(int stage);

// The keywords that make a variant an instanced one ("INSTANCING_ON", "PROCEDURAL_INSTANCING_ON").
const ShaderKeywordSet& GetInstancingKeywordMask();
// Whether the set holds any keyword of the instancing mask.
bool HasInstancingKeyword(const ShaderKeywordSet& keywords);

#pragma once

// From the parsed form to runtime passes and programs: one serialized pass to a Glimra::Pass
// with its state, tags and one program per stage; one serialized subprogram (its code and
// parameter lists read from the shader's program blob) to a Glimra::SubProgram.

#include "Runtime/Shaders/RuntimeShader.h"

#include <cstddef>
#include <cstdint>
#include <map>

struct SerializedPass;
struct SerializedProgram;
struct SerializedSubProgram;

// Oldest subprogram record of the program blob that can be read, and the versions that add fields.
enum
{
    kSubProgramRecordMinVersion = 201609011,
    kSubProgramRecordStructsVersion = 201703280,
    kSubProgramRecordTextureExtraVersion = 201708220,
    kSubProgramRecordSamplerIndexVersion = 201802150,
};

// The pass type of a tag map's "LIGHTMODE" value; defaultType without the tag, 13 for an unknown value.
int GetPassTypeFromTags(int defaultType, const std::map<int, int>& tags);

Glimra::Pass* CreatePassFromSerialized(const SerializedPass& serialized, Shader* shader);
Glimra::Pass* CreateGrabPassFromSerialized(const SerializedPass& serialized);
void BuildSubShaderPassTable(Glimra::SubShader& subShader);
// One reference is held by the caller.
Glimra::Program* CreateProgramFromSerialized(const SerializedProgram& serialized, int stage, int gpuProgramID, Glimra::PropertyList& usedNames,
                                             Shader* shader);
Glimra::SubProgram* CreateSubProgramFromSerialized(const SerializedSubProgram& serialized, Glimra::PropertyList& usedNames, Shader* shader);
bool CheckGpuProgramTypeCreatable(int programType, Shader* shader);

// Reads one subprogram record of the program blob into out (code, keywords, channels,
// parameters). False, with out left partly filled, when the record ends early or is too old.
bool ReadSubProgramRecord(const uint8_t* record, const uint8_t* end, SerializedSubProgram& out);
// The record's GPU program type: 0 when it is shorter than 8 bytes or older than the oldest version.
int ReadSubProgramRecordType(const uint8_t* record, const uint8_t* end);

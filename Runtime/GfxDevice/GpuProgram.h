#pragma once

// The program a back end makes from a shader variant's compiled code, the record through which
// the shaders ask the device for one, and the dispatcher that picks the program class by the
// program type of the shader data.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"

#include <cstdint>
#include <string>
#include <vector>

enum { kGpuProgramChannelCount = 14 };

// Stages of a program: vertex 1, fragment 2, hull 3, domain 4, geometry 5; 6 is a linked
// program holding every stage.
enum GpuProgramStage
{
    kGpuProgramStageNone = -1,
    kGpuProgramStageVertex = 1,
    kGpuProgramStageFragment = 2,
    kGpuProgramStageHull = 3,
    kGpuProgramStageDomain = 4,
    kGpuProgramStageGeometry = 5,
    kGpuProgramStageLinked = 6,
};

struct GpuProgram
{
    GpuProgram();
    virtual ~GpuProgram() {}
    virtual bool IsSupported() const { return notSupported == 0; }

    int32_t stage = kGpuProgramStageNone;
    uint8_t notSupported = 0;
    uint8_t secondFlag = 0;
    int32_t backendTag = 1;
    int32_t vertexInputMask = -1;
    int32_t channelMap[kGpuProgramChannelCount];
};

struct GpuProgramCreationRecord
{
    GpuProgramCreationRecord() = default;
    ~GpuProgramCreationRecord() { delete outputParameters; }
    GpuProgramCreationRecord(const GpuProgramCreationRecord&) = delete;
    GpuProgramCreationRecord& operator=(const GpuProgramCreationRecord&) = delete;

    // A back end that builds its own parameter list stores it here; the caller copies it.
    GpuProgramParameters* CreateOutputParameters()
    {
        delete outputParameters;
        outputParameters = new GpuProgramParameters();
        return outputParameters;
    }

    GpuProgramParameters* outputParameters = nullptr;
    std::vector<int32_t>* usedNames = nullptr;
    std::string* name = nullptr;
    int32_t vertexInputMask = -1;
    int32_t channelMap[kGpuProgramChannelCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    GpuProgramParameters parameters;
    uint32_t keywords[8] = {};
    bool hasCompilerExtension = false;
    // The stage binds instanced properties: back ends that build per-instance buffers read it.
    bool instancedStage = false;
};

// Back ends install the constructor of their programs for the program types they build.
typedef GpuProgram* (*GpuProgramFactory)(int programType, GfxBytes code, GpuProgramCreationRecord& info);
void SetGpuProgramFactory(int renderer, GpuProgramFactory factory);
// Program types the OpenGL ES devices build (the capability record's list).
void SetSupportedGLESProgramTypes(uint32_t typeMask);

// The program for the type on the real device: null for types of other back ends, a failed
// build or an unrecognised type (which is reported).
GpuProgram* CreateGpuProgramByType(int programType, GfxBytes code, GpuProgramCreationRecord& info);
// Whether the shaders should skip a subprogram of this type on the main device.
bool IsGpuProgramTypeForOtherDevice(int programType);

// The empty Metal vertex program (type 23 without code).
struct GpuProgramDummyMetal : GpuProgram
{
    ~GpuProgramDummyMetal() override {} // holds nothing to release
};
using GpuProgramDummy = GpuProgramDummyMetal;

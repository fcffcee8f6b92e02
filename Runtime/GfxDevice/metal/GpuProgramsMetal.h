#pragma once

// Vertex and fragment programs of the Metal device: shader source compiled at run time, once
// per render-target attachment remap; a vertex program also caches the pipeline states it
// supplies the vertex function of.

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/GfxDoubleCache.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/metal/PipelineStateMetal.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

constexpr uint32_t kMetalProgramBlobMagic = 0xF00DCAFEu;
// Program types of the shader data built by this device.
enum { kMetalProgramTypeVertex = 23, kMetalProgramTypeFragment = 24 };

// The header of a program blob: the nine little-endian words in front of the source.
struct MetalProgramHeader
{
    uint32_t magic = kMetalProgramBlobMagic;
    uint32_t entryNameOffset = 36;
    uint32_t version = 2;
    uint32_t sourceOffset = 0;
    uint32_t tessPartitionMode = 0;
    uint32_t tessWindingOrder = 0;
    uint32_t maxTessFactor = 0;
    uint32_t patchesPerGroup = 0;
    uint32_t tessBufferIndex = 0;
};

// Reads the header of a blob (with the magic, or the headerless form). False when the blob is
// too short for its header or its entry name lies outside it; header then holds what was read.
bool ParseMetalProgramHeader(const uint8_t* blob, size_t size, MetalProgramHeader& header, std::string& entryName);

// The text compiled for a remap key: the source alone for the no-remap key, else the two remap
// macro lines and the source.
std::string MetalSourceForRemap(const char* source, size_t length, uint64_t remapKey);
// Fast math stays on unless the source asks for it to be off.
bool MetalFastMathFor(const char* source, size_t length);

// Converts count float values of a parameter to the bytes its constant buffer holds for the
// value type (0 float, 2 bool as one byte, 3 half, 4 int16, 1, 5 and others int32); returns the
// bytes written to out, which must hold 4 * count bytes.
size_t ConvertMetalParameterValues(int valueType, const float* values, size_t count, uint8_t* out);

std::shared_ptr<mtl::Library> CompileMetalLibrary(const char* source, size_t length, uint64_t remapKey);
std::shared_ptr<mtl::Function> CreateMetalFunction(const mtl::Library& library, const char* name);

class GpuProgramMetal : public GpuProgram
{
public:
    GpuProgramMetal();
    ~GpuProgramMetal() override;

    static GpuProgramMetal* CreateFromBlob(int programType, GfxBytes blob);
    static GpuProgramMetal* CreateFromGlimraSource(int programType, const char* entryName, const char* source, size_t length, GpuProgramMetal* program = nullptr);
    bool CreateFromSource(int stage, const char* source, size_t length, const char* entryName);

    std::shared_ptr<mtl::Function> GetFunction(uint64_t remapKey);
    // Writes the values of a value buffer (GpuProgramParameters::PrepareValues or
    // PrepareOverridingValues) into the device's registered constant buffers, converted by value
    // type, and binds the buffer's textures and buffers on this program's stage. A buffer that
    // ends early or names parameters the list does not have stops the walk with an error.
    void ApplyParameters(const GpuProgramParameters& parameters, const uint8_t* values, size_t size);
    std::shared_ptr<mtl::Function> GetPatchKernel() const { return patchKernel; }
    // The pipeline state of this vertex program for the key (built on first use; a failed build
    // is kept as null and not tried again).
    // The reference stays valid while the program lives (null when the build failed).
    const std::shared_ptr<mtl::RenderPipelineState>& GetPipelineState(const metal::PipeKey& key);
    // Whether the base (no-remap) function is a patch function; compiles it when needed.
    bool HasPatchFunction();

    mtl::NSString label;
    MetalProgramHeader header;
    uint8_t hasPatchKernel = 0;
    uint32_t controlPointStride = 0;
    uint32_t patchDataStride = 0;
    std::string source;
    std::string entryName;
    std::unordered_map<uint64_t, std::shared_ptr<mtl::Function>> functions;
    std::shared_ptr<mtl::Function> patchKernel;

    // Logs every program made from shader data and every pipeline built; off in shipped builds.
    static bool s_ShaderDebug;

private:
    int8_t m_BasePatchFunction = -1; // -1 not known yet
    using PipelineSlot = std::shared_ptr<mtl::RenderPipelineState>;
    GfxDoubleCache<metal::PipeKey, PipelineSlot*> m_PipelineCache;
};

// Makes GpuProgramMetal the program class of the Metal renderer's program types.
void InstallGpuProgramMetalFactory();

#pragma once

// The GPU program of the OpenGL ES back end, built from one GLSL text holding every stage in
// "#ifdef VERTEX ... #endif" sections (and FRAGMENT, GEOMETRY, HULL, DOMAIN); the text outside the
// sections (which carries the #version line) is put before each stage. Vertex inputs are bound by
// name, the linked program is reflected into GpuProgramParameters, and plain uniform values live
// in a stamped cache so a draw uploads only what changed since the variant in use last uploaded.
// A stage holding the instancing marker can be built again per instancing array size: each such
// variant is its own GL program with its own uniform locations.

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/opengles/GlslSourceGLES.h"
#include "Runtime/GfxDevice/opengles/UniformValueCacheGLES.h"

#include <cstdint>
#include <string>
#include <vector>

class GLInterfaceGLES;
class GfxDeviceGLES;

// The vertex input names and their channels, in binding order (kGlslVertexAttributeNames).
struct GlslAttributeName
{
    const char* name;
    int channel;
};
const GlslAttributeName* GetGlslVertexAttributeNames(int* count);


enum { kGlslBuiltinMatrixCount = 6 };

// Which active uniform of the first variant backs each value parameter, builtin matrix and
// sampler: what a later variant needs to find the same uniforms by name.
struct UniformIndexMap
{
    std::vector<int> values;
    int builtins[kGlslBuiltinMatrixCount] = {-1, -1, -1, -1, -1, -1};
    std::vector<int> samplers;
};

struct GlslShaderSources
{
    std::string stages[6];                     // 1 vertex ... 5 domain; kept only with the marker
    long long markerPositions[6] = {-1, -1, -1, -1, -1, -1};
    std::string debugLabel;
    UniformIndexMap uniformIndexMap;
};

struct GlslProgramVariant
{
    int instancingArraySize = 0;
    uint32_t program = 0;
    uint64_t appliedStamp = 0;          // low 32 bits: the apply stamp of the last upload
    std::vector<int> locations;         // per value parameter: GL location (block members: offset)
    int builtinLocations[kGlslBuiltinMatrixCount] = {-1, -1, -1, -1, -1, -1};
};

class GlslGpuProgramGLES : public GpuProgram
{
public:
    enum { kGlslProgramKind = 6 };
    enum : uint32_t { kBindAgainBit = 0x80000000u, kVariantIndexMask = 0x7FFFFFFFu };

    // Compiles, links and reflects; info names the program, receives the parameters, the channel
    // mask and the used property names (a program made without a record keeps its own).
    GlslGpuProgramGLES(GLInterfaceGLES& api, const std::string& source, GpuProgramCreationRecord& info);
    GlslGpuProgramGLES(GLInterfaceGLES& api, const std::string& source, const char* name);
    // A compute program from one text.
    static GlslGpuProgramGLES* CreateCompute(GLInterfaceGLES& api, const std::string& source, const char* name);
    ~GlslGpuProgramGLES() override;

    uint32_t GetProgram() const { return variants.empty() ? 0 : variants[CurrentIndex()].program; }
    const GlslProgramVariant* GetCurrentVariant() const { return variants.empty() ? nullptr : &variants[CurrentIndex()]; }
    const std::string& GetName() const { return m_Name; }
    const GpuProgramParameters& GetParameters() const { return m_Parameters; }
    // Attribute location of a vertex channel, -1 when the program does not read it.
    int GetChannelLocation(int channel) const { return m_ChannelLocation[channel]; }
    uint32_t GetChannelMask() const { return m_ChannelMask; }
    bool HasStage(int stage) const { return hasStage[stage]; }
    bool HasTessellationStages() const { return hasStage[kGlslStageHull] || hasStage[kGlslStageDomain]; }
    // The names of the program's uniform blocks, block i first.
    std::vector<std::string> GetUniformBlocks() const;
    // The names of the program's plain value parameters, in parameter order.
    std::vector<std::string> GetValueParameterNames() const;

    bool EnsureInstancingVariant(int arraySize);
    bool HasInstancingMarker() const { return !sources.stages[1].empty(); }
    int GetInstancingArraySize() const { return variants.empty() ? 0 : variants[CurrentIndex()].instancingArraySize; }
    int GetVariantCount() const { return static_cast<int>(variants.size()); }
    void SetDebugLabel(const char* label);
    void DeleteVariants();

    // Uniform values (GlslGpuProgramUniformsGLES.cpp): takes a prepared value buffer apart into
    // the cache, the device's constant buffers, its textures and its buffers; and, before a draw,
    // binds the variant for the array size and uploads what changed.
    bool ApplyParameters(GfxDeviceGLES& device, uint32_t stamp, const GpuProgramParameters& params, const uint8_t* buffer, size_t size,
                         bool bindConstantBuffers);
    // The plain values a source overrides, written into the cache directly (no value buffer in
    // between): for parameters without constant buffers. Returns whether the source set any.
    bool WriteSourceValues(uint32_t stamp, const GpuProgramParameters& params, const GpuProgramValueSource& source);
    void PrepareDraw(uint32_t stamp, const GpuProgramParameters& params, int instancingArraySize);
    void RequestBindAgain() { currentVariant |= kBindAgainBit; }
    const UniformValueCache& GetUniformCache() const { return uniformCache; }

    // Transform-feedback varyings must be named before the link: programs made with them.
    void SetFeedbackVaryings(std::vector<std::string> varyings) { m_Varyings = std::move(varyings); }

    // Program binaries of variant 0: "ZGPB", version, the driver's binary format, a hash of the
    // program text, the length, then the binary; used only when everything matches.
    std::vector<uint8_t> SaveProgramBinary() const;
    static GlslGpuProgramGLES* CreateFromBinary(GLInterfaceGLES& api, const std::string& source, const char* name, const void* blob,
                                                size_t blobSize, bool* usedBinary);

    std::vector<GlslProgramVariant> variants; // sorted by instancing array size
    uint32_t currentVariant = 0;
    GlslShaderSources sources;
    bool hasStage[5] = {};
    int geometryInputTopology = 0;
    int patchVertices = 0;
    UniformValueCache uniformCache;
    uint32_t clipDistanceMask = 0;

private:
    explicit GlslGpuProgramGLES(GLInterfaceGLES& api);
    void Construct(const std::string& source, GpuProgramCreationRecord& info);
    bool Create(const std::string& source, uint32_t& channelMask);
    void FinishVariantZero(GpuProgramCreationRecord& info, uint32_t channelMask);
    bool CompileAndLinkGlslProgram(uint32_t& program, const std::string stages[kGlslStageCount], uint32_t& channelMask, bool recordChannels);
    bool BindVertexAttributeNames(const std::string& vertexText, uint32_t program, uint32_t& channelMask, bool recordChannels);
    void RemapUniformLocations(uint32_t newProgram, uint32_t firstProgram, GlslProgramVariant& variant);
    void KeepStageTexts(const std::string stages[kGlslStageCount]);
    void BindCurrentProgram();
    bool LinkFromBinary(const void* blob, size_t blobSize, uint32_t& program, const char** why);
    size_t CurrentIndex() const { return currentVariant & kVariantIndexMask; }

    GLInterfaceGLES& m_Api;
    std::string m_Name;
    uint32_t m_SourceHash = 0;
    GpuProgramParameters m_Parameters;
    int m_ChannelLocation[14];
    uint32_t m_ChannelMask = 0;
    std::vector<std::string> m_Varyings;

    friend class GfxDeviceGLES;
    friend class GpuSkinningGLES;
};

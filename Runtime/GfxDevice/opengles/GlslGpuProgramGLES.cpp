/*
 * Turns one GLSL text into a linked GL program, reflects its uniforms into parameters, and keeps
 * further copies of the program built for other instancing array sizes. A graphics text runs
 * through Construct, Create and CompileAndLinkGlslProgram, and FinishVariantZero then reflects
 * variant 0 and clears notSupported. EnsureInstancingVariant later rebuilds the kept stage texts
 * for a new array size, and RemapUniformLocations finds the uniforms of variant 0 in the new
 * program by name. The variants vector stays sorted by array size, and currentVariant holds an
 * index into it plus a bind-again bit. SaveProgramBinary and CreateFromBinary store and restore
 * variant 0 without compiling, guarded by a hash of the text.
 */
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferGLES.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslReflectionGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Table order decides binding order, because BindVertexAttributeNames hands out locations while
// walking it. Several spellings may share one channel. Channels run from 0 to 13, which is the
// reason for the 14 entries in m_ChannelLocation and in the local array of
// BindVertexAttributeNames; a higher channel needs both enlarged.
const GlslAttributeName kGlslVertexAttributeNames[] = {
    {"_glesVertex", 0}, {"in_POSITION0", 0}, {"_glesInternalTessPos", 0}, {"in_INTERNALTESSPOS0", 0},
    {"_glesNormal", 1}, {"in_NORMAL0", 1}, {"_glesTANGENT", 2}, {"in_TANGENT0", 2}, {"_glesColor", 3},
    {"in_COLOR0", 3}, {"_glesMultiTexCoord0", 4}, {"in_TEXCOORD0", 4}, {"_glesMultiTexCoord1", 5},
    {"in_TEXCOORD1", 5}, {"_glesMultiTexCoord2", 6}, {"in_TEXCOORD2", 6}, {"_glesMultiTexCoord3", 7},
    {"in_TEXCOORD3", 7}, {"_glesMultiTexCoord4", 8}, {"in_TEXCOORD4", 8}, {"_glesMultiTexCoord5", 9},
    {"in_TEXCOORD5", 9}, {"_glesMultiTexCoord6", 10}, {"in_TEXCOORD6", 10}, {"_glesMultiTexCoord7", 11},
    {"in_TEXCOORD7", 11}, {"_glesBLENDWEIGHT", 12}, {"in_BLENDWEIGHT0", 12}, {"_glesBLENDINDICES", 13},
    {"in_BLENDINDICES0", 13},
};

// Section index of the stored texts (1 vertex ... 5 domain) of a section-order stage.
inline int SourceIndex(int stage)
{
    return stage + 1;
}

// The text of a property id in the engine's property-name table.
const char* PropertyNameOf(int id)
{
    FastPropertyName name;
    name.index = id;
    return name.GetName();
}
}

const GlslAttributeName* GetGlslVertexAttributeNames(int* count)
{
    *count = static_cast<int>(sizeof(kGlslVertexAttributeNames) / sizeof(kGlslVertexAttributeNames[0]));
    return kGlslVertexAttributeNames;
}

namespace
{
// 32-bit FNV-1a over the bytes of the text, with the multiplication wrapping modulo 2^32. The
// value is stored inside saved blobs, so a change to this function makes LinkFromBinary reject the
// blobs saved before it.
uint32_t HashProgramTextGLES(const std::string& text)
{
    uint32_t h = 2166136261u;
    // Reading through unsigned char keeps bytes above 127 from being sign-extended, so the hash
    // does not depend on whether char is signed.
    for (unsigned char c : text)
        h = (h ^ c) * 16777619u;
    return h;
}

const char kProgramBinaryMagicGLES[4] = {'Z', 'G', 'P', 'B'};
const uint32_t kProgramBinaryVersionGLES = 1;
// Four magic bytes and four 32-bit fields: 4 + 4 * 4 = 20. It has to match what SaveProgramBinary
// writes and the offsets LinkFromBinary reads: version at 4, format at 8, hash at 12, length at
// 16.
const size_t kProgramBinaryHeaderGLES = 20; // magic, version, binary format, text hash, length

// Writes the low byte first whatever the byte order of the machine, so 0x01020304 becomes 04 03 02
// 01. GetU32GLES is its inverse.
void PutU32GLES(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetU32GLES(const uint8_t* p)
{
    // Assembling single bytes also avoids an unaligned 32-bit read, as the blob may start at any
    // address.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
}

// The other constructors and the static factories start here. It makes no GL call, and leaves the
// object without variants, so GetProgram returns 0.
GlslGpuProgramGLES::GlslGpuProgramGLES(GLInterfaceGLES& api) : m_Api(api)
{
    stage = kGlslProgramKind;
    // The array has no initializer of its own, and -1 is the value GetChannelLocation reports for
    // a channel the program does not read.
    for (int& l : m_ChannelLocation)
        l = -1;
}

GlslGpuProgramGLES::GlslGpuProgramGLES(GLInterfaceGLES& api, const std::string& source, GpuProgramCreationRecord& info) : GlslGpuProgramGLES(api)
{
    Construct(source, info);
}

GlslGpuProgramGLES::GlslGpuProgramGLES(GLInterfaceGLES& api, const std::string& source, const char* name) : GlslGpuProgramGLES(api)
{
    GpuProgramCreationRecord info;
    std::string programName = name != nullptr ? name : "<unknown>";
    // The record only points at the local string, so Construct copies the name into m_Name.
    info.name = &programName;
    Construct(source, info);
}

void GlslGpuProgramGLES::Construct(const std::string& source, GpuProgramCreationRecord& info)
{
    m_Name = info.name != nullptr && !info.name->empty() ? *info.name : "<unknown>";
    if (source.empty())
        return;
    // Set before any work that can fail, so an early return leaves the program unsupported;
    // FinishVariantZero clears it as its last step.
    notSupported = 1;
    // BindVertexAttributeNames replaces this mask. A text without a vertex stage never gets there,
    // and the program then keeps all bits set.
    uint32_t channelMask = 0xFFFFFFFFu;
    m_SourceHash = HashProgramTextGLES(source);
    if (!Create(source, channelMask))
    {
        // A failed link can leave a program object in variant 0, and a rejected geometry input
        // type leaves a linked one; both are released here.
        DeleteVariants();
        PrintfConsole("Note: Creation of internal variant of shader '%s' failed.\n", m_Name.c_str());
        return;
    }
    FinishVariantZero(info, channelMask);
}

// Shared last step of the text, binary and compute paths. It expects variants[0] to hold a linked
// program and notSupported to be 1, and it fills both m_Parameters and the caller's record.
void GlslGpuProgramGLES::FinishVariantZero(GpuProgramCreationRecord& info, uint32_t channelMask)
{
    vertexInputMask = static_cast<int32_t>(channelMask);
    info.vertexInputMask = static_cast<int32_t>(channelMask);
    GlslProgramVariant& v = variants[0];
    FramebufferManagerGLES::BindProgram(m_Api, nullptr, v.program, HasTessellationStages(), patchVertices, 0);
    // The reflection receives this map to record which uniform index of variant 0 backs each
    // parameter. RemapUniformLocations depends on it for every later variant.
    UniformIndexMap* indexMap = &sources.uniformIndexMap;
    m_Parameters = GpuProgramParameters();
    ReflectGlslProgram(m_Api, v.program, m_Parameters, info.usedNames, indexMap, 0);
    uniformCache.Build(m_Parameters.GetValueParams(), v.locations);
    for (int b = 0; b < kGlslBuiltinMatrixCount; ++b)
    {
        const GpuBuiltinMatrixParam& m = m_Parameters.GetBuiltinMatrixParam(b);
        // With cbSize 0 the reflected index serves as the GL location. Any other matrix gets -1,
        // as it has no location to upload to.
        v.builtinLocations[b] = m.cbSize == 0 ? m.index : -1;
    }
    *info.CreateOutputParameters() = m_Parameters;
    const int textures = static_cast<int>(m_Parameters.GetTextureParams().size());
    // The parameters have already been handed out at this point, so a program over the limit can
    // still be inspected although it stays unsupported. With 16 units, 16 textures pass and 17 do
    // not.
    if (textures > m_Api.GetCaps().maxTextureUnits)
    {
        PrintfConsole("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n", m_Name.c_str());
        return; // stays unsupported
    }
    notSupported = 0;
}

bool GlslGpuProgramGLES::Create(const std::string& source, uint32_t& channelMask)
{
    std::string stages[kGlslStageCount];
    SplitGlslStages(source, stages);
    // Done before patching, so the marker positions refer to the unpatched texts.
    // EnsureInstancingVariant inserts its define there first, and the patching follows in
    // CompileAndLinkGlslProgram.
    KeepStageTexts(stages);
    if (m_Api.GetCaps().hasClipCullDistance)
        clipDistanceMask |= ReadClipDistanceMask(stages[kGlslStageVertex]);
    // Variant 0 keeps array size 0, so it sorts ahead of variants with a positive size and stays
    // at index 0.
    variants.emplace_back();
    currentVariant = 0;
    if (!CompileAndLinkGlslProgram(variants[0].program, stages, channelMask, true))
        return false;
    for (int s = 0; s < kGlslStageCount; ++s)
        hasStage[s] = !stages[s].empty();
    const GLESEntryPoints& gl = m_Api.gl;
    // These values are properties of a linked program, so they can only be asked for after the
    // link above succeeded.
    if (hasStage[kGlslStageHull])
    {
        GLint vertices = 0;
        gl.glGetProgramiv(variants[0].program, GL_TESS_CONTROL_OUTPUT_VERTICES, &vertices);
        patchVertices = vertices;
    }
    if (hasStage[kGlslStageGeometry])
    {
        GLint input = 0;
        gl.glGetProgramiv(variants[0].program, GL_GEOMETRY_INPUT_TYPE, &input);
        switch (input)
        {
            // The value 0 stored for GL_TRIANGLES is also the default of the field, so only
            // hasStage tells a triangle input from a program without a geometry stage.
            case GL_POINTS: geometryInputTopology = 5; break;
            case GL_LINES: geometryInputTopology = 3; break;
            case GL_LINE_STRIP: geometryInputTopology = 4; break;
            case GL_TRIANGLES: geometryInputTopology = 0; break;
            case GL_TRIANGLE_STRIP: geometryInputTopology = 1; break;
            default:
                ErrorString("GLSL shader program has a geometry shader with unsupported primitive input type");
                return false;
        }
    }
    return true;
}

// Records where each stage holds the instancing marker and keeps the texts only if at least one
// stage has it. The copying is a second pass because a marker in a later stage also requires the
// earlier texts: a rebuild compiles every stage. With a marker in the fragment stage alone, the
// vertex text is kept too and its position is -1.
void GlslGpuProgramGLES::KeepStageTexts(const std::string stages[kGlslStageCount])
{
    bool marked = false;
    for (int s = 0; s < kGlslStageCount; ++s)
    {
        const size_t at = stages[s].find(kGlslInstancingMarker);
        sources.markerPositions[SourceIndex(s)] = at == std::string::npos ? -1 : static_cast<long long>(at);
        marked |= at != std::string::npos;
    }
    if (marked)
        for (int s = 0; s < kGlslStageCount; ++s)
            sources.stages[SourceIndex(s)] = stages[s];
}

// Compiles the non-empty stages, links them and reports success. After a failed link, program
// still holds the GL object and the caller must delete it; after a failed compile or a missing
// capability it is left untouched. EnsureInstancingVariant passes recordChannels as false, so the
// channel map of variant 0 is not overwritten.
bool GlslGpuProgramGLES::CompileAndLinkGlslProgram(uint32_t& program, const std::string stages[kGlslStageCount], uint32_t& channelMask,
                                                   bool recordChannels)
{
    const GraphicsCapsGLES& caps = m_Api.GetCaps();
    // Checked before any shader object exists, so nothing needs releasing on this return.
    if ((!stages[kGlslStageGeometry].empty() && !caps.hasGeometryShader) ||
        ((!stages[kGlslStageHull].empty() || !stages[kGlslStageDomain].empty()) && !caps.hasTessellation))
        return false;
    static const int kKinds[kGlslStageCount] = {kGlslStageKindVertex, kGlslStageKindFragment, kGlslStageKindGeometry, kGlslStageKindHull,
                                                kGlslStageKindDomain};
    uint32_t shaders[kGlslStageCount] = {};
    for (int s = 0; s < kGlslStageCount; ++s)
    {
        if (stages[s].empty())
            continue;
        std::string text;
        if (s == kGlslStageVertex)
        {
            // A vertex stage the device cannot run gets no shader, so the link fails.
            if (!PatchVertexStage(caps, stages[s], text))
                continue;
        }
        else if (s == kGlslStageFragment)
            text = PatchFragmentStage(caps, stages[s]);
        else
            text = stages[s];
        // A stage kind is the interface's shader-stage index.
        shaders[s] = m_Api.CompileShader(kKinds[s], text.c_str());
    }
    bool ok = true;
    // Runs after all compiles were issued and does not stop at the first failure, so the status of
    // each compiled stage is checked.
    for (int s = 0; s < kGlslStageCount; ++s)
        if (shaders[s] != 0 && !m_Api.CheckCompileStatus(shaders[s], 0))
            ok = false;
    if (ok)
    {
        program = m_Api.CreateProgramWithShaders(shaders[kGlslStageVertex], shaders[kGlslStageHull], shaders[kGlslStageDomain],
                                                 shaders[kGlslStageGeometry], shaders[kGlslStageFragment]);
        // Attribute bindings and feedback varyings take effect only at the next link, so both must
        // be set before LinkProgram.
        if (!stages[kGlslStageVertex].empty())
            BindVertexAttributeNames(stages[kGlslStageVertex], program, channelMask, recordChannels);
        if (!m_Varyings.empty())
        {
            // The pointers refer to the strings in m_Varyings, which must stay unchanged until the
            // call below returns; GL copies the names.
            std::vector<const char*> names;
            for (const std::string& v : m_Varyings)
                names.push_back(v.c_str());
            m_Api.gl.glTransformFeedbackVaryings(program, static_cast<GLsizei>(names.size()), names.data(), GL_INTERLEAVED_ATTRIBS);
        }
        m_Api.LinkProgram(program);
        // The linked program no longer needs its shaders. GL only marks a shader for deletion
        // while it is attached, so detaching lets the DeleteShader calls below free it.
        m_Api.DetachShaders(program, shaders[kGlslStageVertex], shaders[kGlslStageHull], shaders[kGlslStageDomain], shaders[kGlslStageGeometry],
                            shaders[kGlslStageFragment]);
        ok = m_Api.CheckLinkStatus(program);
    }
    for (uint32_t& s : shaders)
        m_Api.DeleteShader(s);
    return ok;
}

// Gives consecutive locations to the table names that occur in the vertex text. A text with
// in_POSITION0 and in_TEXCOORD0 binds them to 0 and 1, maps channel 0 to 0 and channel 4 to 1, and
// yields the mask 0x11. The search is textual, so a name takes a location wherever it occurs in
// the text.
bool GlslGpuProgramGLES::BindVertexAttributeNames(const std::string& vertexText, uint32_t program, uint32_t& channelMask, bool recordChannels)
{
    const int limit = m_Api.GetCaps().maxVertexAttribs;
    int next = 0;
    uint32_t mask = 0;
    int channelLocation[14];
    for (int& l : channelLocation)
        l = -1;
    int count = 0;
    const GlslAttributeName* names = GetGlslVertexAttributeNames(&count);
    for (int i = 0; i < count; ++i)
    {
        if (vertexText.find(names[i].name) == std::string::npos)
            continue;
        // Locations run from 0 to limit - 1, so the check comes before the bind. On this return
        // channelMask and the stored map keep their former values.
        if (next >= limit)
        {
            ErrorStringFormat("Shader uses too many vertex attributes for this platform (max is %i)", limit);
            return false;
        }
        m_Api.gl.glBindAttribLocation(program, static_cast<GLuint>(next), names[i].name);
        // If two spellings of a channel occur, each is bound to its own location, and the map
        // keeps the first.
        if (channelLocation[names[i].channel] < 0)
            channelLocation[names[i].channel] = next;
        mask |= 1u << names[i].channel;
        ++next;
    }
    channelMask = mask;
    // Every variant binds the same names in the same order; the draw path reads the map of the first.
    if (recordChannels)
    {
        std::memcpy(m_ChannelLocation, channelLocation, sizeof(channelLocation));
        m_ChannelMask = mask;
    }
    return true;
}

void GlslGpuProgramGLES::BindCurrentProgram()
{
    // This bind passes the address of currentVariant, with its bind-again bit, where the binds
    // that follow a link pass null.
    FramebufferManagerGLES::BindProgram(m_Api, &currentVariant, GetProgram(), HasTessellationStages(), patchVertices, clipDistanceMask);
}

// Makes the variant for arraySize current, building it if needed. True means the current variant
// changed; false means it did not, because the size was already in use, the program cannot be
// rebuilt, or the build failed.
bool GlslGpuProgramGLES::EnsureInstancingVariant(int arraySize)
{
    if (variants.empty() || variants[CurrentIndex()].instancingArraySize == arraySize)
        return false;
    // Gives the existing entry or the place that keeps the order. With sizes 0, 8 and 32, asking
    // for 16 yields index 2, so the new variant goes in front of 32.
    auto pos = std::lower_bound(variants.begin(), variants.end(), arraySize,
                                [](const GlslProgramVariant& v, int size) { return v.instancingArraySize < size; });
    const size_t index = static_cast<size_t>(pos - variants.begin());
    if (pos != variants.end() && pos->instancingArraySize == arraySize)
    {
        // Only the index bits are replaced; a pending bind-again request survives the switch.
        currentVariant = (currentVariant & kBindAgainBit) | static_cast<uint32_t>(index);
        return true;
    }
    // KeepStageTexts stores texts only when a marker was found, so an empty vertex text means
    // there is nothing to rebuild from.
    if (sources.stages[SourceIndex(kGlslStageVertex)].empty())
        return false;
    std::string stages[kGlslStageCount];
    for (int s = 0; s < kGlslStageCount; ++s)
    {
        const long long marker = sources.markerPositions[SourceIndex(s)];
        const std::string& text = sources.stages[SourceIndex(s)];
        stages[s] = marker >= 0 ? InsertInstancingDefine(text, static_cast<size_t>(marker), arraySize) : text;
    }
    uint32_t program = 0, scratchMask = 0;
    if (!CompileAndLinkGlslProgram(program, stages, scratchMask, false))
    {
        m_Api.DeleteProgram(program);
        return false;
    }
    GlslProgramVariant fresh;
    fresh.instancingArraySize = arraySize;
    fresh.program = program;
    // Read before the insert, which may move the vector's storage. For the same reason the
    // returned iterator is used afterwards, and a pointer from GetCurrentVariant must not be held
    // across this call.
    const uint32_t first = variants[0].program;
    auto inserted = variants.insert(variants.begin() + static_cast<std::ptrdiff_t>(index), std::move(fresh));
    currentVariant = (currentVariant & kBindAgainBit) | static_cast<uint32_t>(index);
    // RemapUniformLocations sets samplers with glUniform1i, which writes to the program in use, so
    // the new program has to be bound first.
    FramebufferManagerGLES::BindProgram(m_Api, nullptr, program, HasTessellationStages(), patchVertices, clipDistanceMask);
    RemapUniformLocations(program, first, *inserted);
    if (!sources.debugLabel.empty())
        m_Api.SetObjectLabel(kGLLabelProgram, program, sources.debugLabel.c_str());
    return true;
}

// Uniform indices and locations may differ between two links, so each uniform is looked up by
// index in the first program to get its name, then by that name in the new one. The new program
// must be in use.
void GlslGpuProgramGLES::RemapUniformLocations(uint32_t newProgram, uint32_t firstProgram, GlslProgramVariant& variant)
{
    const GLESEntryPoints& gl = m_Api.gl;
    if (m_Api.GetCaps().hasUniformBuffers)
    {
        GLint blocks = 0;
        gl.glGetProgramiv(newProgram, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
        // Block bindings belong to the program object and are not carried over from variant 0, so
        // block i is tied to binding point i again.
        for (GLint i = 0; i < blocks; ++i)
            gl.glUniformBlockBinding(newProgram, static_cast<GLuint>(i), static_cast<GLuint>(i));
    }
    char name[1024];
    auto locationOf = [&](int uniformIndex) {
        // A negative index marks a parameter without an active uniform in the first program, and
        // it stays -1.
        if (uniformIndex < 0)
            return -1;
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        name[0] = 0;
        gl.glGetActiveUniform(firstProgram, static_cast<GLuint>(uniformIndex), sizeof(name), &length, &size, &type, name);
        // GL answers -1 for a name that is not active in the new program, so a uniform dropped
        // from this variant ends up as -1.
        return static_cast<int>(gl.glGetUniformLocation(newProgram, name));
    };
    const UniformIndexMap& map = sources.uniformIndexMap;
    variant.locations.resize(map.values.size());
    for (size_t i = 0; i < map.values.size(); ++i)
        variant.locations[i] = locationOf(map.values[i]);
    for (int b = 0; b < kGlslBuiltinMatrixCount; ++b)
        if (map.builtins[b] != -1)
            variant.builtinLocations[b] = locationOf(map.builtins[b]);
    // Sampler j reads from texture unit j. Entries without a location are skipped but still use up
    // their number: with indices 5, -1 and 7, units 0 and 2 are assigned and unit 1 is left out.
    for (size_t j = 0; j < map.samplers.size(); ++j)
    {
        const int location = locationOf(map.samplers[j]);
        if (location >= 0)
            gl.glUniform1i(location, static_cast<GLint>(j));
    }
}

void GlslGpuProgramGLES::SetDebugLabel(const char* label)
{
    if (label == nullptr)
        return;
    // The label is kept only if more variants can follow; EnsureInstancingVariant then puts it on
    // each new program.
    if (HasInstancingMarker())
        sources.debugLabel = label;
    for (const GlslProgramVariant& v : variants)
        if (v.program != 0 && v.program != 0xFFFFFFFFu)
            m_Api.SetObjectLabel(kGLLabelProgram, v.program, label);
}

void GlslGpuProgramGLES::DeleteVariants()
{
    for (GlslProgramVariant& v : variants)
        m_Api.DeleteProgram(v.program);
    variants.clear();
    // Resetting to 0 also drops the bind-again bit. With no variants left, EnsureInstancingVariant
    // returns false, even if the stage texts are still kept.
    currentVariant = 0;
}

GlslGpuProgramGLES::~GlslGpuProgramGLES()
{
    DeleteVariants();
}

std::vector<std::string> GlslGpuProgramGLES::GetUniformBlocks() const
{
    std::vector<std::string> names;
    for (const GpuConstantBuffer& cb : m_Parameters.GetConstantBuffers())
        names.push_back(PropertyNameOf(cb.nameId));
    return names;
}

// The parameters are reflected from variant 0 only, so this list and its order do not depend on
// which variant is current.
std::vector<std::string> GlslGpuProgramGLES::GetValueParameterNames() const
{
    std::vector<std::string> names;
    for (const GpuValueParam& p : m_Parameters.GetValueParams())
        names.push_back(PropertyNameOf(p.nameId));
    return names;
}

// Returns an empty vector when there is nothing to save: an unsupported program, no binary support
// in the driver, or no bytes delivered.
std::vector<uint8_t> GlslGpuProgramGLES::SaveProgramBinary() const
{
    std::vector<uint8_t> blob;
    const uint32_t program = variants.empty() ? 0 : variants[0].program;
    if (!IsSupported() || program == 0 || program == 0xFFFFFFFFu || !m_Api.GetCaps().hasProgramBinary)
        return blob;
    const GLESEntryPoints& gl = m_Api.gl;
    GLint length = 0;
    gl.glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0)
        return blob;
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    GLsizei written = 0;
    GLenum format = 0;
    gl.glGetProgramBinary(program, length, &written, &format, bytes.data());
    if (written <= 0)
        return blob;
    blob.insert(blob.end(), kProgramBinaryMagicGLES, kProgramBinaryMagicGLES + 4);
    PutU32GLES(blob, kProgramBinaryVersionGLES);
    PutU32GLES(blob, format);
    PutU32GLES(blob, m_SourceHash);
    // The length is the count the driver wrote, not the size it announced, and just that many
    // bytes follow. A 1000-byte binary gives a blob of 1020 bytes, which LinkFromBinary checks
    // against this field.
    PutU32GLES(blob, static_cast<uint32_t>(written));
    blob.insert(blob.end(), bytes.begin(), bytes.begin() + written);
    return blob;
}

// Tests run from cheap to costly, and no GL program is created until all header checks have
// passed. On failure, why points to a string literal and program is left at 0 when the caller
// passed it in as 0.
bool GlslGpuProgramGLES::LinkFromBinary(const void* blobData, size_t blobSize, uint32_t& program, const char** why)
{
    const uint8_t* blob = static_cast<const uint8_t*>(blobData);
    const GLESEntryPoints& gl = m_Api.gl;
    if (!m_Api.GetCaps().hasProgramBinary)
        return *why = "the driver offers no program-binary format", false;
    // This must precede the header reads, and it also keeps the subtraction in the length check
    // from wrapping below zero.
    if (blob == nullptr || blobSize < kProgramBinaryHeaderGLES)
        return *why = "the blob is truncated", false;
    if (std::memcmp(blob, kProgramBinaryMagicGLES, 4) != 0 || GetU32GLES(blob + 4) != kProgramBinaryVersionGLES)
        return *why = "the blob has no program-binary header", false;
    const uint32_t format = GetU32GLES(blob + 8);
    const uint32_t length = GetU32GLES(blob + 16);
    if (length == 0 || length != blobSize - kProgramBinaryHeaderGLES)
        return *why = "the blob's length does not match its header", false;
    if (GetU32GLES(blob + 12) != m_SourceHash)
        return *why = "the blob was made from another program text", false;
    const int formatCount = m_Api.GetInteger(GL_NUM_PROGRAM_BINARY_FORMATS);
    std::vector<GLint> formats(static_cast<size_t>(formatCount > 0 ? formatCount : 0));
    if (!formats.empty())
        gl.glGetIntegerv(GL_PROGRAM_BINARY_FORMATS, formats.data());
    // Offering glProgramBinary a format outside the driver's list is a GL error, so the list is
    // searched first.
    if (std::find(formats.begin(), formats.end(), static_cast<GLint>(format)) == formats.end())
        return *why = "the driver does not offer the blob's binary format", false;
    program = gl.glCreateProgram();
    gl.glProgramBinary(program, format, blob + kProgramBinaryHeaderGLES, static_cast<GLsizei>(length));
    GLint linked = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // A driver may refuse a binary even in a format it lists, for instance after a driver update,
    // so only the link status decides.
    if (linked == 0)
    {
        m_Api.DeleteProgram(program);
        program = 0;
        return *why = "the driver refused the binary", false;
    }
    return true;
}

// Tries the blob first and falls back to compiling the text, so a stale blob costs a warning and a
// compile. The caller owns the returned object and should check whether it is supported, since the
// fallback can fail too.
GlslGpuProgramGLES* GlslGpuProgramGLES::CreateFromBinary(GLInterfaceGLES& api, const std::string& source, const char* name, const void* blob,
                                                         size_t blobSize, bool* usedBinary)
{
    if (usedBinary != nullptr)
        *usedBinary = false;
    const char* why = "the program text is empty";
    if (!source.empty())
    {
        GlslGpuProgramGLES* p = new GlslGpuProgramGLES(api);
        p->m_Name = name != nullptr ? name : "<unknown>";
        // LinkFromBinary compares the blob with this hash, so it has to be set before that call.
        p->m_SourceHash = HashProgramTextGLES(source);
        p->variants.emplace_back();
        if (p->LinkFromBinary(blob, blobSize, p->variants[0].program, &why))
        {
            std::string stages[kGlslStageCount];
            SplitGlslStages(source, stages);
            // The source text is needed even when the binary loads, because later instancing
            // variants are compiled from it.
            p->KeepStageTexts(stages);
            for (int s = 0; s < kGlslStageCount; ++s)
                p->hasStage[s] = !stages[s].empty();
            // Attribute locations are part of the binary; the channel map follows the same rule.
            int count = 0;
            const GlslAttributeName* names = GetGlslVertexAttributeNames(&count);
            for (int i = 0; i < count; ++i)
            {
                if (stages[kGlslStageVertex].find(names[i].name) == std::string::npos)
                    continue;
                const GLint location = api.gl.glGetAttribLocation(p->variants[0].program, names[i].name);
                if (location >= 0 && p->m_ChannelLocation[names[i].channel] < 0)
                    p->m_ChannelLocation[names[i].channel] = location;
                // An attribute that is not active in the linked program reports -1, and gets
                // neither a location nor a mask bit.
                if (location >= 0)
                    p->m_ChannelMask |= 1u << names[i].channel;
            }
            p->notSupported = 1;
            GpuProgramCreationRecord info;
            p->FinishVariantZero(info, p->m_ChannelMask);
            if (usedBinary != nullptr)
                *usedBinary = true;
            return p;
        }
        delete p;
    }
    WarningStringFormat("Program binary of '%s' is not used (%s); compiling its text", name != nullptr ? name : "<unknown>", why);
    return new GlslGpuProgramGLES(api, source, name);
}

// Returns an object even on failure, with notSupported left at 1; the caller owns it. The text is
// compiled as it stands, without splitting into stages.
GlslGpuProgramGLES* GlslGpuProgramGLES::CreateCompute(GLInterfaceGLES& api, const std::string& source, const char* name)
{
    GlslGpuProgramGLES* p = new GlslGpuProgramGLES(api);
    p->m_Name = name != nullptr ? name : "<unknown>";
    p->notSupported = 1;
    if (!api.GetCaps().hasCompute)
    {
        ErrorStringFormat("Compute program '%s' needs OpenGL ES 3.1", p->m_Name.c_str());
        return p;
    }
    uint32_t shader = api.CompileShader(kGLShaderStageCompute, source.c_str());
    if (!api.CheckCompileStatus(shader, 0))
        return p;
    // Added only after the compile succeeded, so a failed compile leaves GetProgram at 0.
    p->variants.emplace_back();
    uint32_t& program = p->variants[0].program;
    program = api.LinkComputeProgram(shader);
    api.gl.glDetachShader(program, shader);
    api.DeleteShader(shader);
    if (!api.CheckLinkStatus(program))
    {
        p->variants.clear();
        return p;
    }
    GpuProgramCreationRecord info;
    // A compute program has no vertex inputs, hence the mask 0.
    p->FinishVariantZero(info, 0);
    return p;
}


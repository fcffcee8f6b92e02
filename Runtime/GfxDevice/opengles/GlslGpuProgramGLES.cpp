#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace
{
const char* const kGlslSectionNames[kGlslStageCount] = {"VERTEX", "FRAGMENT", "GEOMETRY", "HULL", "DOMAIN"};
const GLenum kGlslStageEnums[kGlslStageCount] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER, GL_GEOMETRY_SHADER,
                                                 GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER};

const GlslAttributeName kGlslAttributeNames[] = {
    {"_glesVertex", 0}, {"in_POSITION0", 0}, {"_glesInternalTessPos", 0}, {"in_INTERNALTESSPOS0", 0},
    {"_glesNormal", 1}, {"in_NORMAL0", 1}, {"_glesTANGENT", 2}, {"in_TANGENT0", 2}, {"_glesColor", 3},
    {"in_COLOR0", 3}, {"_glesMultiTexCoord0", 4}, {"in_TEXCOORD0", 4}, {"_glesMultiTexCoord1", 5},
    {"in_TEXCOORD1", 5}, {"_glesMultiTexCoord2", 6}, {"in_TEXCOORD2", 6}, {"_glesMultiTexCoord3", 7},
    {"in_TEXCOORD3", 7}, {"_glesMultiTexCoord4", 8}, {"in_TEXCOORD4", 8}, {"_glesMultiTexCoord5", 9},
    {"in_TEXCOORD5", 9}, {"_glesMultiTexCoord6", 10}, {"in_TEXCOORD6", 10}, {"_glesMultiTexCoord7", 11},
    {"in_TEXCOORD7", 11}, {"_glesBLENDWEIGHT", 12}, {"in_BLENDWEIGHT0", 12}, {"_glesBLENDINDICES", 13},
    {"in_BLENDINDICES0", 13},
};

std::string TrimGlsl(const std::string& s)
{
    const char* ws = " \n\t\r";
    const size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos)
        return std::string();
    const size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

// The first "#ifdef NAME" that starts a line (after blanks), or npos.
size_t FindGlslSection(const std::string& text, const std::string& directive, size_t from)
{
    for (size_t p = text.find(directive, from); p != std::string::npos; p = text.find(directive, p + 1))
    {
        size_t q = p;
        while (q > 0 && (text[q - 1] == ' ' || text[q - 1] == '\t'))
            --q;
        const size_t end = p + directive.size();
        const bool wordEnd = end >= text.size() || text[end] == '\n' || text[end] == '\r' || text[end] == ' ' || text[end] == '\t';
        if ((q == 0 || text[q - 1] == '\n') && wordEnd)
            return q;
    }
    return std::string::npos;
}

std::mutex s_PropertyMutex;
std::unordered_map<std::string, int>& PropertyIds()
{
    static std::unordered_map<std::string, int> ids;
    return ids;
}

GLenum GlslBaseType(GLenum type, int* components, bool* isInteger, bool* isSampler)
{
    *isInteger = false;
    *isSampler = false;
    switch (type)
    {
        case GL_FLOAT: *components = 1; return GL_FLOAT;
        case GL_FLOAT_VEC2: *components = 2; return GL_FLOAT;
        case GL_FLOAT_VEC3: *components = 3; return GL_FLOAT;
        case GL_FLOAT_VEC4: *components = 4; return GL_FLOAT;
        case GL_FLOAT_MAT3: *components = 9; return GL_FLOAT;
        case GL_FLOAT_MAT4: *components = 16; return GL_FLOAT;
        case GL_INT: case GL_BOOL: *components = 1; *isInteger = true; return GL_INT;
        case GL_INT_VEC2: *components = 2; *isInteger = true; return GL_INT;
        case GL_INT_VEC3: *components = 3; *isInteger = true; return GL_INT;
        case GL_INT_VEC4: *components = 4; *isInteger = true; return GL_INT;
        case GL_UNSIGNED_INT: *components = 1; *isInteger = true; return GL_UNSIGNED_INT;
        case GL_UNSIGNED_INT_VEC4: *components = 4; *isInteger = true; return GL_UNSIGNED_INT;
        case GL_SAMPLER_2D: case GL_SAMPLER_3D: case GL_SAMPLER_CUBE: case GL_SAMPLER_2D_ARRAY:
        case GL_SAMPLER_2D_SHADOW: case GL_INT_SAMPLER_2D: case GL_UNSIGNED_INT_SAMPLER_2D:
        case GL_SAMPLER_2D_MULTISAMPLE: case GL_SAMPLER_BUFFER: case GL_SAMPLER_CUBE_MAP_ARRAY:
        case GL_SAMPLER_CUBE_SHADOW: case GL_SAMPLER_2D_ARRAY_SHADOW: case GL_SAMPLER_CUBE_MAP_ARRAY_SHADOW:
            *components = 0; *isSampler = true; return type;
        default: *components = 0; return 0;
    }
}
}

const GlslAttributeName* GetGlslVertexAttributeNames(int* count)
{
    *count = static_cast<int>(sizeof(kGlslAttributeNames) / sizeof(kGlslAttributeNames[0]));
    return kGlslAttributeNames;
}

int GetShaderPropertyIdGLES(const char* name)
{
    std::lock_guard<std::mutex> lock(s_PropertyMutex);
    auto& ids = PropertyIds();
    auto it = ids.find(name);
    if (it != ids.end())
        return it->second;
    const int id = static_cast<int>(ids.size());
    ids.emplace(name, id);
    return id;
}

int GetShaderPropertyCountGLES()
{
    std::lock_guard<std::mutex> lock(s_PropertyMutex);
    return static_cast<int>(PropertyIds().size());
}

bool SplitGlslStages(const std::string& source, std::string stages[kGlslStageCount])
{
    std::string rest = source;
    for (int s = 0; s < kGlslStageCount; ++s)
    {
        stages[s].clear();
        const std::string directive = std::string("#ifdef ") + kGlslSectionNames[s];
        size_t start;
        while ((start = FindGlslSection(rest, directive, 0)) != std::string::npos)
        {
            size_t lineEnd = rest.find('\n', start);
            if (lineEnd == std::string::npos)
                return false;
            size_t p = lineEnd + 1;
            int depth = 0;
            size_t bodyEnd = std::string::npos, sectionEnd = std::string::npos;
            while (p < rest.size())
            {
                size_t e = rest.find('\n', p);
                if (e == std::string::npos)
                    e = rest.size();
                std::string line = TrimGlsl(rest.substr(p, e - p));
                if (line.rfind("#if", 0) == 0)
                    ++depth;
                else if (line.rfind("#endif", 0) == 0)
                {
                    if (depth == 0)
                    {
                        bodyEnd = p;
                        sectionEnd = e < rest.size() ? e + 1 : e;
                        break;
                    }
                    --depth;
                }
                p = e + 1;
            }
            if (bodyEnd == std::string::npos)
                return false;
            stages[s] += rest.substr(lineEnd + 1, bodyEnd - (lineEnd + 1));
            rest.erase(start, sectionEnd - start);
        }
    }
    const std::string common = rest;
    for (int s = 0; s < kGlslStageCount; ++s)
    {
        if (stages[s].size() > 2)
            stages[s] = common + stages[s];
        stages[s] = TrimGlsl(stages[s]);
    }
    return true;
}

std::string PatchFragmentPrecision(const std::string& text)
{
    if (text.find("precision ") != std::string::npos)
        return text;
    size_t p = 0;
    for (;;)
    {
        size_t q = p;
        while (q < text.size() && (text[q] == ' ' || text[q] == '\t' || text[q] == '\n' || text[q] == '\r'))
            ++q;
        if (text.compare(q, 8, "#version") != 0 && text.compare(q, 10, "#extension") != 0)
            break;
        const size_t e = text.find('\n', q);
        p = e == std::string::npos ? text.size() : e + 1;
        if (e == std::string::npos)
            break;
    }
    std::string out = text.substr(0, p);
    if (!out.empty() && out.back() != '\n')
        out += '\n';
    out += "precision highp float;\nprecision highp int;\n";
    out += text.substr(p);
    return out;
}

uint32_t CompileShaderGLES(GLInterfaceGLES& api, uint32_t glStage, const std::string& text)
{
    const GLuint shader = api.gl.glCreateShader(glStage);
    const char* src = text.c_str();
    api.gl.glShaderSource(shader, 1, &src, nullptr);
    api.gl.glCompileShader(shader);
    return shader;
}

bool CheckCompileStatusGLES(GLInterfaceGLES& api, uint32_t& shader)
{
    GLint status = 0;
    api.gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE)
        return true;
    GLint len = 0;
    api.gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &len);
    if (len > 0)
    {
        std::vector<char> log(static_cast<size_t>(len) + 1, 0);
        api.gl.glGetShaderInfoLog(shader, len, nullptr, log.data());
        PrintfConsole("%s\n", log.data());
    }
    else
        ErrorString("GLSL compilation failed, no infolog provided");
    if (shader != 0 && shader != 0xFFFFFFFFu)
    {
        api.gl.glDeleteShader(shader);
        shader = 0xFFFFFFFFu;
    }
    return false;
}

void DeleteProgramGLES(GLInterfaceGLES& api, uint32_t& program)
{
    if (program == 0 || program == 0xFFFFFFFFu)
        return;
    if (api.GetCurrentProgram() == program)
    {
        api.OnProgramDeleted(program);
        api.gl.glUseProgram(0);
    }
    api.gl.glDeleteProgram(program);
    program = 0xFFFFFFFFu;
}

bool CheckLinkStatusGLES(GLInterfaceGLES& api, uint32_t& program)
{
    GLint status = 0;
    api.gl.glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == GL_TRUE)
        return true;
    GLint len = 0;
    api.gl.glGetProgramiv(program, GL_INFO_LOG_LENGTH, &len);
    if (len > 0)
    {
        std::vector<char> log(static_cast<size_t>(len) + 1, 0);
        api.gl.glGetProgramInfoLog(program, len, nullptr, log.data());
        ErrorStringFormat("-------- GLSL link error: %s\n\n", log.data());
    }
    else
        ErrorString("-------- GLSL link failed, no info log provided.");
    DeleteProgramGLES(api, program);
    return false;
}

const char kGlslInstancingMarker[] = "#ifndef ZOLVA_RUNTIME_INSTANCING_ARRAY_SIZE";

std::string InsertInstancingDefine(const std::string& text, size_t position, int arraySize)
{
    char line[96];
    std::snprintf(line, sizeof(line), "#define ZOLVA_RUNTIME_INSTANCING_ARRAY_SIZE %d\n", arraySize);
    std::string out = text;
    out.insert(position < out.size() ? position : out.size(), line);
    return out;
}

namespace
{
uint32_t HashProgramTextGLES(const std::string& text)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : text)
        h = (h ^ c) * 16777619u;
    return h;
}

const char kProgramBinaryMagicGLES[4] = {'Z', 'G', 'P', 'B'};
const uint32_t kProgramBinaryVersionGLES = 1;
const size_t kProgramBinaryHeaderGLES = 20; // magic, version, binary format, text hash, length

void PutU32GLES(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetU32GLES(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
}

bool PatchVertexStageGLES(const GraphicsCapsGLES& caps, std::string& text)
{
    if (caps.maxVertexTextureUnits > 0)
        return true;
    if (text.find("texture2D") != std::string::npos || text.find("tex2D") != std::string::npos)
    {
        ErrorString("GLES20: vprog textures are used, but not supported.\n");
        return false;
    }
    // These drivers reject the external-image extension line in vertex stages.
    if (caps.stripExternalImageExtension)
    {
        const size_t name = text.find("GL_OES_EGL_image_external");
        const size_t directive = name == std::string::npos ? std::string::npos : text.rfind("#extension", name);
        if (directive != std::string::npos)
        {
            const size_t lineEnd = text.find('\n', directive);
            text.erase(directive, lineEnd == std::string::npos ? std::string::npos : lineEnd - directive);
        }
    }
    return true;
}

GlslGpuProgramGLES::GlslGpuProgramGLES(GLInterfaceGLES& api, const std::string& source, const char* name) : m_Api(api)
{
    m_Name = name != nullptr ? name : "<unknown>";
    for (int& l : m_ChannelLocation)
        l = -1;
    if (source.empty())
        return;
    std::string stages[kGlslStageCount];
    if (!SplitGlslStages(source, stages))
    {
        ErrorStringFormat("GLSL program '%s' has an unterminated stage section", m_Name.c_str());
        return;
    }
    m_SourceHash = HashProgramTextGLES(source);
    KeepInstancingTexts(stages);
    if (!Build(stages))
    {
        DeleteProgramGLES(m_Api, m_Program);
        m_Program = 0;
        PrintfConsole("Note: Creation of internal variant of shader '%s' failed.\n", m_Name.c_str());
        return;
    }
    Reflect();
    m_Supported = true;
    m_Variants.emplace_back();
}

void GlslGpuProgramGLES::KeepInstancingTexts(const std::string stages[kGlslStageCount])
{
    // Stages holding the marker are kept so that variants can be built later.
    bool marked = false;
    for (int st = 0; st < kGlslStageCount; ++st)
    {
        const size_t at = stages[st].find(kGlslInstancingMarker);
        m_MarkerPos[st] = at == std::string::npos ? -1 : static_cast<long long>(at);
        marked |= at != std::string::npos;
    }
    if (marked && !stages[kGlslStageVertex].empty())
        for (int st = 0; st < kGlslStageCount; ++st)
            m_StageTexts[st] = stages[st];
}

void GlslGpuProgramGLES::SwapVariantState(Variant& v)
{
    std::swap(m_Program, v.program);
    std::swap(m_Uniforms, v.uniforms);
    std::swap(m_Blocks, v.blocks);
    std::swap(m_ChannelLocation, v.channelLocation);
    std::swap(m_ChannelMask, v.channelMask);
}

bool GlslGpuProgramGLES::EnsureInstancingVariant(int arraySize)
{
    if (m_Variants.empty() || m_Variants[m_CurrentVariant].arraySize == arraySize)
        return false;
    auto pos = std::lower_bound(m_Variants.begin(), m_Variants.end(), arraySize,
                                [](const Variant& v, int size) { return v.arraySize < size; });
    const size_t index = static_cast<size_t>(pos - m_Variants.begin());
    if (pos != m_Variants.end() && pos->arraySize == arraySize)
    {
        SwapVariantState(m_Variants[m_CurrentVariant]);
        m_CurrentVariant = index;
        SwapVariantState(m_Variants[m_CurrentVariant]);
        return true;
    }
    if (m_StageTexts[kGlslStageVertex].empty() || arraySize <= 0)
        return false;
    std::string stages[kGlslStageCount];
    for (int st = 0; st < kGlslStageCount; ++st)
        stages[st] = m_MarkerPos[st] >= 0 ? InsertInstancingDefine(m_StageTexts[st], static_cast<size_t>(m_MarkerPos[st]), arraySize) : m_StageTexts[st];
    // Park the variant in use, build the new one in the members.
    SwapVariantState(m_Variants[m_CurrentVariant]);
    m_Program = 0;
    m_Uniforms.clear();
    m_Blocks.clear();
    for (int& l : m_ChannelLocation)
        l = -1;
    m_ChannelMask = 0;
    if (!Build(stages))
    {
        DeleteProgramGLES(m_Api, m_Program);
        SwapVariantState(m_Variants[m_CurrentVariant]);
        return false;
    }
    Reflect();
    Variant fresh;
    fresh.arraySize = arraySize;
    m_Variants.insert(m_Variants.begin() + static_cast<std::ptrdiff_t>(index), std::move(fresh));
    m_CurrentVariant = index;
    return true;
}

std::vector<uint8_t> GlslGpuProgramGLES::SaveProgramBinary() const
{
    std::vector<uint8_t> blob;
    const uint32_t program = m_CurrentVariant == 0 ? m_Program : (m_Variants.empty() ? 0 : m_Variants[0].program);
    if (!m_Supported || program == 0 || !m_Api.GetCaps().hasProgramBinary)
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
    PutU32GLES(blob, static_cast<uint32_t>(written));
    blob.insert(blob.end(), bytes.begin(), bytes.begin() + written);
    return blob;
}

bool GlslGpuProgramGLES::LinkFromBinary(const void* blobData, size_t blobSize, const char** why)
{
    const uint8_t* blob = static_cast<const uint8_t*>(blobData);
    const GLESEntryPoints& gl = m_Api.gl;
    if (!m_Api.GetCaps().hasProgramBinary)
        return *why = "the driver offers no program-binary format", false;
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
    if (std::find(formats.begin(), formats.end(), static_cast<GLint>(format)) == formats.end())
        return *why = "the driver does not offer the blob's binary format", false;
    m_Program = gl.glCreateProgram();
    gl.glProgramBinary(m_Program, format, blob + kProgramBinaryHeaderGLES, static_cast<GLsizei>(length));
    GLint linked = 0;
    gl.glGetProgramiv(m_Program, GL_LINK_STATUS, &linked);
    if (linked == 0)
    {
        gl.glDeleteProgram(m_Program);
        m_Program = 0;
        return *why = "the driver refused the binary", false;
    }
    return true;
}

GlslGpuProgramGLES* GlslGpuProgramGLES::CreateFromBinary(GLInterfaceGLES& api, const std::string& source, const char* name, const void* blob,
                                                         size_t blobSize, bool* usedBinary)
{
    if (usedBinary != nullptr)
        *usedBinary = false;
    std::string stages[kGlslStageCount];
    GlslGpuProgramGLES* p = new GlslGpuProgramGLES(api);
    p->m_Name = name != nullptr ? name : "<unknown>";
    for (int& l : p->m_ChannelLocation)
        l = -1;
    const char* why = "the program text has an unterminated section";
    if (!source.empty() && SplitGlslStages(source, stages))
    {
        p->m_SourceHash = HashProgramTextGLES(source);
        if (p->LinkFromBinary(blob, blobSize, &why))
        {
            // Attribute locations are part of the binary; the channel map follows the same rule.
            for (int st = 0; st < kGlslStageCount; ++st)
                p->m_HasStage[st] = !stages[st].empty();
            int count = 0;
            const GlslAttributeName* names = GetGlslVertexAttributeNames(&count);
            for (int i = 0; i < count; ++i)
            {
                if (stages[kGlslStageVertex].find(names[i].name) == std::string::npos)
                    continue;
                const GLint location = api.gl.glGetAttribLocation(p->m_Program, names[i].name);
                if (location >= 0 && p->m_ChannelLocation[names[i].channel] < 0)
                    p->m_ChannelLocation[names[i].channel] = location;
                if (location >= 0)
                    p->m_ChannelMask |= 1u << names[i].channel;
            }
            p->Reflect();
            p->KeepInstancingTexts(stages);
            p->m_Supported = true;
            p->m_Variants.emplace_back();
            if (usedBinary != nullptr)
                *usedBinary = true;
            return p;
        }
    }
    delete p;
    WarningStringFormat("Program binary of '%s' is not used (%s); compiling its text", name != nullptr ? name : "<unknown>", why);
    return new GlslGpuProgramGLES(api, source, name);
}

GlslGpuProgramGLES* GlslGpuProgramGLES::CreateCompute(GLInterfaceGLES& api, const std::string& source, const char* name)
{
    GlslGpuProgramGLES* p = new GlslGpuProgramGLES(api);
    p->m_Name = name != nullptr ? name : "<unknown>";
    for (int& l : p->m_ChannelLocation)
        l = -1;
    if (!api.GetCaps().hasCompute)
    {
        ErrorStringFormat("Compute program '%s' needs OpenGL ES 3.1", p->m_Name.c_str());
        return p;
    }
    uint32_t shader = CompileShaderGLES(api, GL_COMPUTE_SHADER, source);
    if (!CheckCompileStatusGLES(api, shader))
        return p;
    p->m_Program = api.gl.glCreateProgram();
    api.gl.glAttachShader(p->m_Program, shader);
    api.gl.glLinkProgram(p->m_Program);
    api.gl.glDetachShader(p->m_Program, shader);
    api.gl.glDeleteShader(shader);
    if (!CheckLinkStatusGLES(api, p->m_Program))
    {
        p->m_Program = 0;
        return p;
    }
    p->Reflect();
    p->m_Supported = true;
    return p;
}

GlslGpuProgramGLES::~GlslGpuProgramGLES()
{
    DeleteProgramGLES(m_Api, m_Program);
    for (size_t i = 0; i < m_Variants.size(); ++i)
        if (i != m_CurrentVariant)
            DeleteProgramGLES(m_Api, m_Variants[i].program);
}

bool GlslGpuProgramGLES::Build(const std::string stages[kGlslStageCount])
{
    const GraphicsCapsGLES& caps = m_Api.GetCaps();
    if ((!stages[kGlslStageGeometry].empty() && !caps.hasGeometryShader) ||
        ((!stages[kGlslStageHull].empty() || !stages[kGlslStageDomain].empty()) && !caps.hasTessellation))
    {
        ErrorStringFormat("GLSL program '%s' needs stages this device lacks", m_Name.c_str());
        return false;
    }
    uint32_t shaders[kGlslStageCount] = {};
    for (int s = 0; s < kGlslStageCount; ++s)
    {
        if (stages[s].empty())
            continue;
        m_HasStage[s] = true;
        std::string text = s == kGlslStageFragment ? PatchFragmentPrecision(stages[s]) : stages[s];
        // A vertex stage the device cannot run gets no shader, so the link fails.
        if (s == kGlslStageVertex && !PatchVertexStageGLES(caps, text))
            continue;
        shaders[s] = CompileShaderGLES(m_Api, kGlslStageEnums[s], text);
    }
    bool ok = true;
    for (int s = 0; s < kGlslStageCount; ++s)
        if (shaders[s] != 0 && !CheckCompileStatusGLES(m_Api, shaders[s]))
            ok = false;
    if (ok)
    {
        m_Program = m_Api.gl.glCreateProgram();
        static const int kAttachOrder[] = {kGlslStageVertex, kGlslStageHull, kGlslStageDomain, kGlslStageGeometry, kGlslStageFragment};
        for (int s : kAttachOrder)
            if (shaders[s] != 0)
                m_Api.gl.glAttachShader(m_Program, shaders[s]);
        BindVertexAttributeNames(stages[kGlslStageVertex]);
        if (!m_Varyings.empty())
        {
            std::vector<const char*> names;
            for (const std::string& v : m_Varyings)
                names.push_back(v.c_str());
            m_Api.gl.glTransformFeedbackVaryings(m_Program, static_cast<GLsizei>(names.size()), names.data(), GL_INTERLEAVED_ATTRIBS);
        }
        m_Api.gl.glLinkProgram(m_Program);
        for (int s : kAttachOrder)
            if (shaders[s] != 0)
                m_Api.gl.glDetachShader(m_Program, shaders[s]);
        ok = CheckLinkStatusGLES(m_Api, m_Program);
        if (!ok)
            m_Program = 0;
    }
    for (uint32_t& s : shaders)
        if (s != 0 && s != 0xFFFFFFFFu)
            m_Api.gl.glDeleteShader(s);
    return ok;
}

bool GlslGpuProgramGLES::BindVertexAttributeNames(const std::string& vertexText)
{
    const int limit = m_Api.GetCaps().maxVertexAttribs;
    int next = 0;
    uint32_t mask = 0;
    int count = 0;
    const GlslAttributeName* names = GetGlslVertexAttributeNames(&count);
    for (int i = 0; i < count; ++i)
    {
        if (vertexText.find(names[i].name) == std::string::npos)
            continue;
        if (next >= limit)
        {
            ErrorStringFormat("Shader uses too many vertex attributes for this platform (max is %i)", limit);
            return false;
        }
        m_Api.gl.glBindAttribLocation(m_Program, static_cast<GLuint>(next), names[i].name);
        if (m_ChannelLocation[names[i].channel] < 0)
            m_ChannelLocation[names[i].channel] = next;
        mask |= 1u << names[i].channel;
        ++next;
    }
    m_ChannelMask = mask;
    return true;
}

void GlslGpuProgramGLES::Reflect()
{
    GLint count = 0;
    m_Api.gl.glGetProgramiv(m_Program, GL_ACTIVE_UNIFORMS, &count);
    m_Api.UseProgram(m_Program);
    int nextUnit = 0;
    for (GLint i = 0; i < count; ++i)
    {
        char name[1024] = {};
        GLsizei len = 0;
        GLint size = 0;
        GLenum type = 0;
        m_Api.gl.glGetActiveUniform(m_Program, static_cast<GLuint>(i), sizeof(name) - 1, &len, &size, &type, name);
        const GLint location = m_Api.gl.glGetUniformLocation(m_Program, name);
        if (location < 0)
            continue; // a member of a uniform block
        GlslUniformGLES u;
        u.name = name;
        if (u.name.size() > 3 && u.name.compare(u.name.size() - 3, 3, "[0]") == 0)
            u.name.resize(u.name.size() - 3);
        static const char kVectorizedPrefix[] = "hlslcc_mtx4x4";
        if (u.name.rfind(kVectorizedPrefix, 0) == 0 && type == GL_FLOAT_VEC4 && size >= 4)
        {
            u.name.erase(0, sizeof(kVectorizedPrefix) - 1);
            u.vectorizedMatrix = true;
        }
        u.location = location;
        u.type = type;
        u.arraySize = size;
        int components = 0;
        bool isSampler = false;
        GlslBaseType(type, &components, &u.isInteger, &isSampler);
        u.floatCount = components * size;
        int builtin = -1;
        if (!isSampler && LookupBuiltinPerDrawMatrix(u.name.c_str(), &builtin))
            u.builtinMatrix = builtin;
        else
            u.propertyId = GetShaderPropertyIdGLES(u.name.c_str());
        if (isSampler)
        {
            u.textureUnit = nextUnit++;
            m_Api.gl.glUniform1i(location, u.textureUnit);
        }
        m_Uniforms.push_back(std::move(u));
    }
    if (nextUnit > m_Api.GetCaps().maxTextureUnits)
    {
        PrintfConsole("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n", m_Name.c_str());
        m_Supported = false;
    }
    // Uniform blocks take the binding of their index.
    if (m_Api.GetCaps().hasUniformBuffers)
    {
        GLint blocks = 0;
        m_Api.gl.glGetProgramiv(m_Program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
        for (GLint b = 0; b < blocks && b < m_Api.GetCaps().maxUniformBufferBindings; ++b)
        {
            char blockName[256] = {};
            GLsizei len = 0;
            m_Api.gl.glGetActiveUniformBlockName(m_Program, static_cast<GLuint>(b), sizeof(blockName) - 1, &len, blockName);
            m_Blocks.push_back(blockName);
            m_Api.gl.glUniformBlockBinding(m_Program, static_cast<GLuint>(b), static_cast<GLuint>(b));
        }
    }
}

const GlslUniformGLES* GlslGpuProgramGLES::FindUniform(const char* name) const
{
    for (const GlslUniformGLES& u : m_Uniforms)
        if (u.name == name)
            return &u;
    return nullptr;
}

bool GlslGpuProgramGLES::UploadUniform(GlslUniformGLES& u, const void* data, int floatCount)
{
    if (u.floatCount == 0 || floatCount <= 0)
        return false;
    const int n = floatCount < u.floatCount ? floatCount : u.floatCount;
    const size_t bytes = static_cast<size_t>(n) * 4;
    if (u.cache.size() == bytes && std::memcmp(u.cache.data(), data, bytes) == 0)
        return false;
    u.cache.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
    const GLESEntryPoints& gl = m_Api.gl;
    const float* f = static_cast<const float*>(data);
    const GLint* iv = static_cast<const GLint*>(data);
    switch (u.type)
    {
        case GL_FLOAT: gl.glUniform1fv(u.location, n, f); break;
        case GL_FLOAT_VEC2: gl.glUniform2fv(u.location, n / 2, f); break;
        case GL_FLOAT_VEC3: gl.glUniform3fv(u.location, n / 3, f); break;
        case GL_FLOAT_VEC4: gl.glUniform4fv(u.location, n / 4, f); break;
        case GL_FLOAT_MAT3: gl.glUniformMatrix3fv(u.location, n / 9, GL_FALSE, f); break;
        case GL_FLOAT_MAT4: gl.glUniformMatrix4fv(u.location, n / 16, GL_FALSE, f); break;
        case GL_INT: case GL_BOOL: gl.glUniform1iv(u.location, n, iv); break;
        case GL_INT_VEC2: gl.glUniform2iv(u.location, n / 2, iv); break;
        case GL_INT_VEC3: gl.glUniform3iv(u.location, n / 3, iv); break;
        case GL_INT_VEC4: gl.glUniform4iv(u.location, n / 4, iv); break;
        case GL_UNSIGNED_INT: gl.glUniform1uiv(u.location, n, reinterpret_cast<const GLuint*>(data)); break;
        case GL_UNSIGNED_INT_VEC4: gl.glUniform4uiv(u.location, n / 4, reinterpret_cast<const GLuint*>(data)); break;
        default: return false;
    }
    return true;
}

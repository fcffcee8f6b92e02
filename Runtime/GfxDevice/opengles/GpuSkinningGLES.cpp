/*
 * Skins vertices on the GPU: a pose is packed into three rows of four floats per bone, and a
 * generated vertex shader blends those rows and captures its results into a destination buffer.
 * UpdatePose comes first, since it picks the TFMethod whose kind and padded bone count select the
 * program. SkinMeshWithTransformFeedback then queues a job, and Flush runs the queue grouped by
 * program with rasterization off. Jobs hold pointers to the pose, the buffers and the program
 * entry and read them only when they run, so these must outlive the queue; the two deletion hooks
 * flush for that reason.
 */
#include "Runtime/GfxDevice/opengles/GpuSkinningGLES.h"
#include "Runtime/GfxDevice/opengles/VertexAttributesGLES.h"

#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstring>

// ---------------------------------------------------------------------------------------------
// The three ways of carrying the pose

float* UniformTFMethod::Reserve(size_t floatCount)
{
    // The size must match exactly, not just suffice, because Bind derives the vec4 count from it:
    // 8 bones give 96 floats and 24 vectors.
    if (m_Floats.size() != floatCount)
        m_Floats.resize(floatCount, 0.0f);
    return m_Floats.data();
}

// Uniform values belong to a program, not to the pose, so the array is sent again for each job.
// glUniform4fv writes to the program in use, which is why RunJob calls UseProgram first.
void UniformTFMethod::Bind(int bonesLocation)
{
    m_Api.gl.glUniform4fv(bonesLocation, static_cast<GLsizei>(m_Floats.size() / 4), m_Floats.data());
}

// Each bone takes three vec4 uniforms, and ten vectors are held back. With 1024 components: 256
// vectors, less 10 is 246, divided by 3 is 82, so boneCount must be below 82 and the largest
// padded count is 80. UpdatePose repeats this formula when it chooses a method; keep the two
// alike.
bool UniformTFMethod::CanHandle(int boneCount) const
{
    return boneCount < (m_Api.GetCaps().maxVertexUniformComponents / 4 - 10) / 3;
}

// A buffer is still mapped here only if Reserve ran without its Upload; it is unmapped before it
// goes back to the pool.
UniformBufferTFMethod::~UniformBufferTFMethod()
{
    if (m_Buffer != nullptr)
    {
        if (m_Mapped)
            m_Buffer->Unmap();
        m_Pool.Release(m_Buffer);
    }
}

// Returns mapped buffer memory, or the staging vector if mapping fails. The pointer is valid until
// Upload, and with the invalidate bit the old contents are undefined, so the caller must write
// what the shader will read.
float* UniformBufferTFMethod::Reserve(size_t floatCount)
{
    // A fresh pooled buffer for every pose: the previous one may still be read by a draw.
    if (m_Buffer != nullptr)
    {
        if (m_Mapped)
            m_Buffer->Unmap();
        m_Pool.Release(m_Buffer);
    }
    m_Mapped = false;
    const uint64_t bytes = floatCount * 4;
    m_Buffer = m_Pool.Acquire(bytes, kDataBufferConstant, false);
    m_Buffer->EnsureStorage(bytes);
    void* p = m_Buffer->Map(0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    if (p != nullptr)
    {
        m_Mapped = true;
        return static_cast<float*>(p);
    }
    // m_Mapped stays false on this path, which tells Upload to copy the staging vector into the
    // buffer instead of unmapping it.
    m_Staging.assign(floatCount, 0.0f);
    return m_Staging.data();
}

// Finishes either path of Reserve. Clearing m_Mapped afterwards keeps the next Reserve and the
// destructor from unmapping a second time.
void UniformBufferTFMethod::Upload()
{
    if (m_Buffer == nullptr)
        return;
    if (m_Mapped)
        m_Buffer->Unmap();
    else if (!m_Staging.empty())
        m_Buffer->Upload(0, m_Staging.size() * 4, m_Staging.data());
    m_Mapped = false;
    m_Buffer->RecordWrite();
}

// The block index is not needed here: GetProgram already tied MtxBlock to binding point 0, the
// point used below.
void UniformBufferTFMethod::Bind(int)
{
    if (m_Buffer != nullptr)
        m_Api.BindBufferBase(kGLIndexedUniform, 0, m_Buffer->GetName());
}

void UniformBufferTFMethod::AfterDraw()
{
    if (m_Buffer != nullptr)
        m_Buffer->RecordUse();
}

// A bone is 12 floats, or 48 bytes. A 16384-byte block holds 341 bones, so the largest padded
// count that fits is 336.
bool UniformBufferTFMethod::CanHandle(int boneCount) const
{
    const GraphicsCapsGLES& caps = m_Api.GetCaps();
    return caps.hasUniformBuffers && caps.maxUniformBlockSize / 48 >= boneCount;
}

// Only names are made here. The heights start at 0, so the first Upload into each of the three
// textures finds a mismatch and allocates its storage.
TextureTFMethod::TextureTFMethod(GLInterfaceGLES& api) : TFMethod(kSkinMethodTexture), m_Api(api)
{
    api.gl.glGenTextures(3, m_Textures);
}

TextureTFMethod::~TextureTFMethod()
{
    for (uint32_t& t : m_Textures)
        if (t != 0)
        {
            m_Api.UnbindTextureEverywhere(t);
            m_Api.gl.glDeleteTextures(1, &t);
        }
}

// The vector only grows; m_BoneRows, not its size, says how much of it Upload sends. 96 floats
// make 8 rows of three RGBA texels.
float* TextureTFMethod::Reserve(size_t floatCount)
{
    m_BoneRows = floatCount / 12;
    if (m_Floats.size() < floatCount)
        m_Floats.resize(floatCount, 0.0f);
    return m_Floats.data();
}

void TextureTFMethod::Upload()
{
    // Each pose goes into the next of three textures, so that a texture a previous skinning draw
    // may still read is not rewritten; draws bind the one written last.
    m_Current = (m_Current + 1) % 3;
    const GLESEntryPoints& gl = m_Api.gl;
    uint32_t& texture = m_Textures[m_Current];
    const GLsizei rows = static_cast<GLsizei>(m_BoneRows);
    // The shader finds bone i at v = (i + 0.5) / bone count: the texture is exactly one row per
    // bone, so a pose that shrank gets a texture of its own height too.
    if (m_Heights[m_Current] != m_BoneRows)
    {
        // Storage from glTexStorage2D is immutable, so a new height needs a new texture. The old
        // name is unbound first because glGenTextures may hand the same name out again.
        m_Api.UnbindTextureEverywhere(texture);
        gl.glDeleteTextures(1, &texture);
        gl.glGenTextures(1, &texture);
        m_Api.BindTexture(0, texture, GL_TEXTURE_2D);
        gl.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, 3, rows);
        // Nearest filtering returns the exact matrix row. Blending between rows would mix
        // neighbouring bones, and 32-bit float textures are not filterable on all ES devices.
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        m_Heights[m_Current] = static_cast<uint32_t>(m_BoneRows);
    }
    else
        m_Api.BindTexture(0, texture, GL_TEXTURE_2D);
    gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 3, rows, GL_RGBA, GL_FLOAT, m_Floats.data());
}

void TextureTFMethod::Bind(int)
{
    m_Api.BindTexture(0, m_Textures[m_Current], GL_TEXTURE_2D);
    // A sampler object on unit 0 would override the texture's own nearest filters, so none may
    // stay bound there.
    if (m_Api.GetCaps().hasSamplerObjects)
        m_Api.BindSampler(0, 0);
}

void TextureTFMethod::AfterDraw()
{
    m_Api.BindTexture(0, 0, GL_TEXTURE_2D);
}

bool TextureTFMethod::CanHandle(int boneCount) const
{
    return m_Api.GetCaps().maxTextureSize >= boneCount;
}

// Chooses or keeps a method, packs the matrices and uploads them. A null or empty pose changes
// nothing, so the previous pose stays in force.
void TransformFeedbackSkinPoseBuffer::UpdatePose(const Matrix4x4f* matrices, int count)
{
    if (matrices == nullptr || count <= 0)
        return;
    // Shaders are compiled for a fixed bone count, so rounding up to 8 lets nearby counts share a
    // program: 9 to 16 bones all give 16.
    const int r = (count + 7) / 8 * 8;
    // A method is replaced only when it cannot hold the new count. A pose that shrinks keeps its
    // method even if a cheaper one would now do.
    if (r != boneCount && method != nullptr && !method->CanHandle(r))
    {
        delete method;
        method = nullptr;
    }
    boneCount = r;
    if (method == nullptr)
    {
        const GraphicsCapsGLES& caps = m_Api.GetCaps();
        // Order of preference: uniform array, then uniform block, then texture. The texture branch
        // makes no size test of its own.
        if (r < (caps.maxVertexUniformComponents / 4 - 10) / 3)
            method = new UniformTFMethod(m_Api);
        else if (caps.hasUniformBuffers && caps.maxUniformBlockSize / 48 >= r)
            method = new UniformBufferTFMethod(m_Api, m_Pool);
        else
            method = new TextureTFMethod(m_Api);
    }
    float* out = method->Reserve(static_cast<size_t>(12 * r));
    // Rows 0, 1 and 2 of each bone's matrix (column-major input).
    static const int kOrder[12] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14};
    // Only the first count bones are written; the padding bones keep whatever Reserve returned, so
    // vertex bone indices must stay below count.
    for (int b = 0; b < count && b < r; ++b)
    {
        const float* m = matrices[b].GetPtr();
        for (int i = 0; i < 12; ++i)
            out[12 * b + i] = m[kOrder[i]];
    }
    method->Upload();
}

// ---------------------------------------------------------------------------------------------
// Skinning programs and the job queue

GpuSkinningGLES::GpuSkinningGLES(GLInterfaceGLES& api, DataBufferPool& pool) : m_Api(api), m_Pool(pool) {}

GpuSkinningGLES::~GpuSkinningGLES()
{
    DeleteSkinningPrograms();
    if (m_Feedback != 0)
        m_Api.gl.glDeleteTransformFeedbacks(1, &m_Feedback);
}

// Queued jobs point at entries of m_Programs, so the queue must have been run before this is
// called. Clearing m_FragmentShader makes the next GetProgram compile it again.
void GpuSkinningGLES::DeleteSkinningPrograms()
{
    for (auto& p : m_Programs)
    {
        uint32_t program = p.second.program;
        m_Api.DeleteProgram(program);
        m_Api.gl.glDeleteShader(p.second.vertexShader);
    }
    m_Programs.clear();
    if (m_FragmentShader != 0)
        m_Api.gl.glDeleteShader(m_FragmentShader);
    m_FragmentShader = 0;
}

std::string GpuSkinningGLES::BuildFragmentShader(int level)
{
    const bool es = level >= 1 && level <= 4;
    std::string s = std::string("#version ") + (es ? "300 es" : "150") + "\n\n";
    if (es)
        s += "precision lowp float;\n";
    s += "out vec4 outcol;\nvoid main(void) { outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n";
    return s;
}

// Builds the text for b bones, n influences per vertex and carrying method k. The attribute
// locations and the outputs must stay in step with RunJob's channels and with the varyings
// GetProgram captures.
std::string GpuSkinningGLES::BuildVertexShader(int level, int b, int n, int k, uint32_t flags)
{
    const bool es = level >= 1 && level <= 4;
    const bool normals = (flags & kSkinNormal) != 0, tangents = (flags & kSkinTangent) != 0;
    std::string s = std::string("#version ") + (es ? "300 es\n" : "150\n") + "\n";
    if (!es)
        s += "#extension GL_ARB_explicit_attrib_location : enable\n";
    const char* highp = es ? " highp " : " ";
    s += "const int max_bone_count = " + std::to_string(b) + ";\nconst" + highp + "float max_bone_count_inv = 1.0 / float(max_bone_count); \n";
    s += std::string("const") + highp + "float half_texel = 0.5 * max_bone_count_inv; \nlayout(location=0) in vec3 in_vertex;\n";
    // Locations in channel order, as the attribute setup hands them out: position, normal,
    // tangent, blend weights, blend indices.
    int location = 1;
    if (normals)
        s += "layout(location=" + std::to_string(location++) + ") in vec3 in_normal;\n";
    if (tangents)
        s += "layout(location=" + std::to_string(location++) + ") in vec4 in_tangent;\n";
    // For four bones with normal and tangent the locations run 1 normal, 2 tangent, 3 weights, 4
    // indices. With one bone there is no weight input, so the index takes the next free location.
    if (n == 2 || n == 4)
    {
        const char* type = n == 2 ? "vec2" : "vec4";
        s += "layout(location=" + std::to_string(location++) + ") in " + type + " in_boneWeights;\n";
        s += "layout(location=" + std::to_string(location++) + ") in " + type + " in_boneIndices;\n";
    }
    else
        s += "layout(location=" + std::to_string(location++) + ") in " + (es ? "highp float" : "float") + " in_boneIndices;\n";
    s += "out vec3 out_pos;\n";
    if (normals)
        s += "out vec3 out_normal;\n";
    if (tangents)
        s += "out vec4 out_tangent;\n";
    s += "\n";
    // GET_MATRIX is left open in all three variants; the line after the branches adds the fourth
    // vector and the closing bracket. In the texture variant 0.166, 0.5 and 0.833 are the centres
    // of three texels, and with 8 bones, bone 3 samples v = 3/8 + 1/16 = 0.4375, the centre of its
    // row.
    if (k == kSkinMethodUniformBlock)
        s += "uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n#define GET_MATRIX(idx) mat4( Matrices.bones[int(idx)*3 + 0], Matrices.bones[int(idx)*3 + 1], Matrices.bones[int(idx)*3 + 2]";
    else if (k == kSkinMethodTexture)
        s += "uniform highp sampler2D bones;\n#define GET_MATRIX(idx) mat4(textureLod(bones, vec2(0.166, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
             "textureLod(bones, vec2(0.5, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
             "textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0) ";
    else
        s += "uniform vec4 bones[max_bone_count*3];\n#define GET_MATRIX(idx) mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], bones[int(idx)*3 + 2]";
    s += ", vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n";
    // Two weights are rescaled to sum to 1, while four are used as they come and so must already
    // be normalized. Influences after the first are skipped when their weight is zero, which saves
    // the matrix fetch.
    if (n == 2)
        s += " vec2 normWeights = in_boneWeights / (in_boneWeights.x + in_boneWeights.y);\n"
             " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * normWeights.x;\n"
             "\tif(normWeights.y > 0.0)\n\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.y) * normWeights.y;\n";
    else if (n == 4)
    {
        s += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights.x;\n";
        for (const char* c : {"y", "z", "w"})
            s += std::string("\tif(in_boneWeights.") + c + " > 0.0)\n\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices." + c +
                 ") * in_boneWeights." + c + ";\n";
    }
    else
        s += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n";
    // mat4 takes columns but receives the bone's rows, so the matrix is transposed and the vector
    // has to stand on the left of the product.
    s += "\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n";
    if (normals)
        s += "\tout_normal = ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix).xyz;\n";
    if (tangents)
        s += "\tout_tangent = vec4( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix).xyz, in_tangent.w);\n";
    s += "}\n";
    return s;
}

// Finds or builds a program. The key packs flags from bit 0, n from bit 16, k from bit 19 and b
// from bit 25, so flags 7, n 4, k 2 and b 80 give 2685665287. Failures are not stored, so the next
// request tries again. Map entries keep their address, which lets jobs hold the returned pointer.
const GpuSkinningGLES::ProgramEntry* GpuSkinningGLES::GetProgram(int b, int n, int k, uint32_t flags)
{
    const uint64_t key = uint64_t(flags) + uint64_t(n) * 65536u + uint64_t(k) * 524288u + uint64_t(b) * 33554432u;
    auto it = m_Programs.find(key);
    if (it != m_Programs.end())
        return &it->second;
    const GLESEntryPoints& gl = m_Api.gl;
    if (m_FragmentShader == 0)
    {
        uint32_t fs = m_Api.CompileShader(kGLShaderStageFragment, BuildFragmentShader(m_Api.GetLevel()).c_str());
        if (!m_Api.CheckCompileStatus(fs, 0))
        {
            PrintfConsole("ERROR: Unable to compile Transform Feedback fragment shader!\n");
            return nullptr;
        }
        m_FragmentShader = fs;
    }
    uint32_t vs = m_Api.CompileShader(kGLShaderStageVertex, BuildVertexShader(m_Api.GetLevel(), b, n, k, flags).c_str());
    if (!m_Api.CheckCompileStatus(vs, 0))
    {
        PrintfConsole("ERROR: Unable to compile Transform Feedback vertex shader!\n");
        return nullptr;
    }
    uint32_t program = gl.glCreateProgram();
    gl.glAttachShader(program, vs);
    gl.glAttachShader(program, m_FragmentShader);
    // Interleaved capture writes the varyings in this order, giving the position, normal, tangent
    // vertex whose size SkinMeshWithTransformFeedback computes. The list takes effect at link
    // time, so it must be set before glLinkProgram.
    std::vector<const char*> varyings;
    if (flags & kSkinPosition)
        varyings.push_back("out_pos");
    if (flags & kSkinNormal)
        varyings.push_back("out_normal");
    if (flags & kSkinTangent)
        varyings.push_back("out_tangent");
    gl.glTransformFeedbackVaryings(program, static_cast<GLsizei>(varyings.size()), varyings.data(), GL_INTERLEAVED_ATTRIBS);
    gl.glLinkProgram(program);
    if (!m_Api.CheckLinkStatus(program))
    {
        PrintfConsole("ERROR: Unable to link Transform Feedback shader!\n");
        gl.glDeleteShader(vs);
        return nullptr;
    }
    int location = -1;
    if (k == kSkinMethodUniformBlock)
    {
        location = static_cast<int>(gl.glGetUniformBlockIndex(program, "MtxBlock"));
        gl.glUniformBlockBinding(program, static_cast<GLuint>(location), 0);
    }
    else
    {
        location = gl.glGetUniformLocation(program, "bones");
        if (k == kSkinMethodTexture)
        {
            // glUniform1i acts on the program in use; unit 0 is where TextureTFMethod binds the
            // matrices.
            m_Api.UseProgram(program);
            gl.glUniform1i(location, 0);
        }
    }
    return &m_Programs.emplace(key, ProgramEntry{program, vs, location}).first->second;
}

bool GpuSkinningGLES::SkinMeshWithTransformFeedback(const VertexStreamGLES* streams, int streamCount, TransformFeedbackSkinPoseBuffer* pose,
                                                    GfxBuffer* destination, int vertexCount, int bonesPerVertex, const VertexChannelsInfo& layout,
                                                    uint32_t flags, bool flush)
{
    if (!m_Api.GetCaps().hasTransformFeedback)
    {
        ErrorString("GPU skinning needs transform feedback (OpenGL ES 3.0)");
        return false;
    }
    // A boneCount of 0 or a null method means the pose has not been filled by UpdatePose yet.
    if (pose == nullptr || destination == nullptr || streams == nullptr || streamCount <= 0 || streamCount > 4 || vertexCount <= 0 ||
        pose->boneCount == 0 || pose->method == nullptr || (bonesPerVertex != 1 && bonesPerVertex != 2 && bonesPerVertex != 4))
    {
        ErrorString("GPU skinning: invalid request");
        return false;
    }
    // Output bytes per vertex: 12 for position, 12 for normal, 16 for tangent. 1000 vertices with
    // all three need 40000 bytes; the product is formed in 64 bits so that it cannot wrap.
    const int stride = 12 + ((flags & kSkinNormal) ? 12 : 0) + ((flags & kSkinTangent) ? 16 : 0);
    if (static_cast<uint64_t>(vertexCount) * stride > destination->desc.size)
    {
        ErrorStringFormat("GPU skinning: %d vertices do not fit the %u-byte destination", vertexCount, destination->desc.size);
        return false;
    }
    const ProgramEntry* entry = GetProgram(pose->boneCount, bonesPerVertex, pose->method->kind, flags | kSkinPosition);
    if (entry == nullptr)
        return false;
    Job job{};
    job.entry = entry;
    for (int i = 0; i < streamCount; ++i)
    {
        job.sources[i] = streams[i].buffer;
        job.strides[i] = streams[i].stride;
    }
    job.streamCount = streamCount;
    job.destination = destination;
    job.pose = pose;
    job.vertexCount = vertexCount;
    job.bonesPerVertex = bonesPerVertex;
    job.layout = layout;
    job.flags = flags | kSkinPosition;
    // Keyed by program so that jobs sharing one run back to back; a multimap keeps equal keys in
    // insertion order.
    m_Jobs.emplace(entry->program, job);
    if (flush)
        Flush();
    return true;
}

// An empty queue returns before any GL state is touched. Otherwise discard is on only while the
// jobs run, and binding point 0 is released afterwards.
void GpuSkinningGLES::Flush()
{
    if (m_Jobs.empty())
        return;
    const GLESEntryPoints& gl = m_Api.gl;
    if (m_Feedback == 0)
        gl.glGenTransformFeedbacks(1, &m_Feedback);
    m_Api.Enable(kGLCapRasterizerDiscard);
    gl.glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, m_Feedback);
    for (auto& j : m_Jobs)
        RunJob(j.second);
    m_Jobs.clear();
    gl.glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
    m_Api.Disable(kGLCapRasterizerDiscard);
    if (m_Api.GetCaps().maxUniformBufferBindings >= 1)
        m_Api.BindUniformBuffer(0, 0);
    m_Api.BindTransformFeedbackBuffer(0, 0);
}

void GpuSkinningGLES::DeletePoseBuffer(TransformFeedbackSkinPoseBuffer* pose)
{
    if (pose == nullptr)
        return;
    for (const auto& j : m_Jobs)
        if (j.second.pose == pose)
        {
            // Flush empties m_Jobs and invalidates the iterator, so the loop must end here.
            Flush();
            break;
        }
    delete pose;
}

// One flush runs the whole queue, so the search stops at the first job that reads or writes the
// buffer.
void GpuSkinningGLES::OnBufferDeleted(const GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    for (const auto& j : m_Jobs)
    {
        const Job& job = j.second;
        bool uses = job.destination == buffer;
        for (int i = 0; i < job.streamCount && i < 4 && !uses; ++i)
            uses = job.sources[i] == buffer;
        if (uses)
        {
            Flush();
            return;
        }
    }
}

void GpuSkinningGLES::RunJob(const Job& job)
{
    const ProgramEntry& e = *job.entry;
    m_Api.UseProgram(e.program);
    TFMethod* method = job.pose->method;
    method->Bind(e.bonesLocation);

    // The source channels through the draws' attribute setup: position, the normal and tangent
    // the flags ask for, blend weights (more than one bone) and blend indices.
    uint32_t channels = 1u | (job.flags & (kSkinNormal | kSkinTangent)) | (1u << kSkinBlendIndicesChannel);
    // The normal and tangent flags, 2 and 4, are also the bits of channels 1 and 2, so they enter
    // the mask unchanged. Flags 7 with four bones give 0x3007.
    if (job.bonesPerVertex > 1)
        channels |= 1u << kSkinBlendWeightsChannel;
    VertexStreamGLES streams[4];
    for (int i = 0; i < job.streamCount && i < 4; ++i)
        streams[i] = {job.sources[i], job.strides[i], 0};
    SetVertexAttributes(m_Api, nullptr, channels, job.layout, streams, job.streamCount, 0, 0);
    // The destination's data buffer is renewed like any write's: one a draw may still read is
    // handed back to the pool and the skinned vertices go into another.
    GfxBufferGLES* dst = static_cast<GfxBufferGLES*>(job.destination);
    DataBufferGLES* out = dst->EnsureDataBuffer(dst->main, dst->desc.size, dst->usage);
    out->EnsureStorage(dst->desc.size);
    out->RecordUse(); // written by the GPU in this frame
    m_Api.BindTransformFeedbackBuffer(0, out->GetName());
    // Drawing points runs the shader once per source vertex, so output vertex i is the skinned
    // source vertex i.
    m_Api.DrawTransformFeedback(kPrimitivePoints, job.vertexCount);
    method->AfterDraw();
    out->RecordGPUWrite();
}

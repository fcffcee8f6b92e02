#pragma once

// GPU skinning with transform feedback: a generated vertex shader reads source positions (and
// normals, tangents), bone indices and weights, multiplies by the bone matrices and writes the
// skinned vertices into a destination buffer with rasterization off. Bone matrices reach the
// shader as a uniform array, a uniform block or a float texture, chosen per pose buffer from the
// bone count and the device limits. Jobs are queued and run together, sorted by program.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class GLInterfaceGLES;
struct GfxBuffer;
struct VertexStreamGLES;

enum SkinMethodGLES
{
    kSkinMethodUniformArray = 0,
    kSkinMethodUniformBlock = 1,
    kSkinMethodTexture = 2,
};

enum SkinFlagsGLES
{
    kSkinPosition = 1,
    kSkinNormal = 2,
    kSkinTangent = 4,
};

struct SkinPoseBufferGLES
{
    int boneCount = 0;   // a multiple of 8
    int method = -1;
    std::vector<float> rows; // 12 floats per bone: rows 0, 1 and 2 of its matrix
    uint32_t uniformBuffer = 0;
    uint32_t texture = 0;
    int textureRows = 0;
};

class GpuSkinningGLES
{
public:
    explicit GpuSkinningGLES(GLInterfaceGLES& api);
    ~GpuSkinningGLES();

    SkinPoseBufferGLES* CreatePoseBuffer() { return new SkinPoseBufferGLES(); }
    void DeletePoseBuffer(SkinPoseBufferGLES* pose);
    // Packs count matrices (column-major) and uploads them by the pose's method.
    void UpdatePose(SkinPoseBufferGLES* pose, const Matrix4x4f* matrices, int count);

    // Queues a job: source streams laid out by layout (position, normal, tangent, blend weights
    // and indices channels), bonesPerVertex 1, 2 or 4; runs the queue when flush is set.
    bool Skin(const VertexStreamGLES* streams, int streamCount, const VertexChannelsInfo& layout, SkinPoseBufferGLES* pose,
              GfxBuffer* destination, int vertexCount, int bonesPerVertex, uint32_t flags, bool flush);
    void Flush();
    void DeleteSkinningPrograms();
    size_t GetProgramCount() const { return m_Programs.size(); }

    // The vertex shader text for a configuration (tests compare it).
    static std::string BuildVertexShader(int boneCount, int bonesPerVertex, int method, uint32_t flags);

private:
    struct ProgramEntry
    {
        uint32_t program;
        uint32_t vertexShader;
        int bonesLocation;
    };
    struct Job
    {
        const ProgramEntry* entry;
        GfxBuffer* sources[4];
        uint32_t strides[4];
        int streamCount;
        GfxBuffer* destination;
        SkinPoseBufferGLES* pose;
        int vertexCount;
        int bonesPerVertex;
        VertexChannelsInfo layout;
        uint32_t flags;
    };
    const ProgramEntry* GetProgram(int boneCount, int bonesPerVertex, int method, uint32_t flags);
    void RunJob(const Job& job);

    GLInterfaceGLES& m_Api;
    uint32_t m_FragmentShader = 0;
    uint32_t m_Feedback = 0;
    std::map<uint64_t, ProgramEntry> m_Programs;
    std::multimap<uint32_t, Job> m_Jobs;
};

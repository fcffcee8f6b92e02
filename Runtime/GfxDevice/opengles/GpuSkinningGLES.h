#pragma once

// GPU skinning with transform feedback: a generated vertex shader reads source positions (and
// normals, tangents), bone indices and weights, multiplies by the bone matrices and writes the
// skinned vertices into a destination buffer with rasterization off. The bone matrices reach the
// shader through a TFMethod: a uniform array, a uniform block or a float texture, chosen per pose
// buffer from the bone count and the device limits. Skinning requests are queued and run
// together, sorted by program.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class GLInterfaceGLES;
class DataBufferGLES;
class DataBufferPool;
struct GfxBuffer;
struct VertexStreamGLES;

// The device layer's pose buffer (the bone matrices of one skinned mesh on the GPU).
struct GPUSkinPoseBuffer
{
    virtual ~GPUSkinPoseBuffer() {}
};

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

// The source channels of the bone data (blend weights, blend indices).
enum { kSkinBlendWeightsChannel = 12, kSkinBlendIndicesChannel = 13 };

// How the bone matrices reach the skinning shader: three rows of four floats per bone.
class TFMethod
{
public:
    explicit TFMethod(int kind) : kind(kind) {}
    virtual ~TFMethod() {}
    // A writable array of floatCount floats for the packed matrices.
    virtual float* Reserve(size_t floatCount) = 0;
    virtual void Upload() = 0;
    // Makes the matrices readable by the program at bonesLocation (a uniform location, or a
    // uniform block index for the uniform-block method).
    virtual void Bind(int bonesLocation) = 0;
    virtual void AfterDraw() = 0;
    virtual bool CanHandle(int boneCount) const = 0;
    const int kind;
};

class UniformTFMethod : public TFMethod
{
public:
    explicit UniformTFMethod(GLInterfaceGLES& api) : TFMethod(kSkinMethodUniformArray), m_Api(api) {}
    float* Reserve(size_t floatCount) override;
    void Upload() override {}
    void Bind(int bonesLocation) override;
    void AfterDraw() override {}
    bool CanHandle(int boneCount) const override;

private:
    GLInterfaceGLES& m_Api;
    std::vector<float> m_Floats;
};

class UniformBufferTFMethod : public TFMethod
{
public:
    UniformBufferTFMethod(GLInterfaceGLES& api, DataBufferPool& pool) : TFMethod(kSkinMethodUniformBlock), m_Api(api), m_Pool(pool) {}
    ~UniformBufferTFMethod() override;
    float* Reserve(size_t floatCount) override;
    void Upload() override;
    void Bind(int bonesLocation) override;
    void AfterDraw() override;
    bool CanHandle(int boneCount) const override;

private:
    GLInterfaceGLES& m_Api;
    DataBufferPool& m_Pool;
    DataBufferGLES* m_Buffer = nullptr;
    bool m_Mapped = false;
    std::vector<float> m_Staging; // when the buffer cannot be mapped
};

class TextureTFMethod : public TFMethod
{
public:
    explicit TextureTFMethod(GLInterfaceGLES& api);
    ~TextureTFMethod() override;
    float* Reserve(size_t floatCount) override;
    void Upload() override;
    void Bind(int bonesLocation) override;
    void AfterDraw() override;
    bool CanHandle(int boneCount) const override;
    int GetCurrentTexture() const { return m_Current; }

private:
    GLInterfaceGLES& m_Api;
    std::vector<float> m_Floats;
    uint32_t m_Textures[3] = {};
    int m_Current = 0;
    uint64_t m_BoneRows = 0;
    uint32_t m_Heights[3] = {};
};

// A pose buffer of this back end: the padded bone count and the method holding the pose.
struct TransformFeedbackSkinPoseBuffer : GPUSkinPoseBuffer
{
    TransformFeedbackSkinPoseBuffer(GLInterfaceGLES& api, DataBufferPool& pool) : m_Api(api), m_Pool(pool) {}
    ~TransformFeedbackSkinPoseBuffer() override { delete method; }
    // count column-major matrices: the bone count is padded to a multiple of 8; a method that
    // cannot hold the new count is replaced.
    void UpdatePose(const Matrix4x4f* matrices, int count);

    int boneCount = 0;
    TFMethod* method = nullptr;

private:
    GLInterfaceGLES& m_Api;
    DataBufferPool& m_Pool;
};

class GpuSkinningGLES
{
public:
    GpuSkinningGLES(GLInterfaceGLES& api, DataBufferPool& pool);
    ~GpuSkinningGLES();

    TransformFeedbackSkinPoseBuffer* CreatePoseBuffer() { return new TransformFeedbackSkinPoseBuffer(m_Api, m_Pool); }
    // Queued jobs that read the pose run first: a job never outlives what it reads.
    void DeletePoseBuffer(TransformFeedbackSkinPoseBuffer* pose);
    // Called before a device buffer goes: queued jobs that read or write it run first.
    void OnBufferDeleted(const GfxBuffer* buffer);

    // Queues a job: source streams laid out by layout (position, normal, tangent, blend weights
    // and indices channels), bonesPerVertex 1, 2 or 4; runs the queue when flush is set. False,
    // with an error, for a request that cannot run.
    bool SkinMeshWithTransformFeedback(const VertexStreamGLES* streams, int streamCount, TransformFeedbackSkinPoseBuffer* pose, GfxBuffer* destination,
                                       int vertexCount, int bonesPerVertex, const VertexChannelsInfo& layout, uint32_t flags, bool flush);
    // Runs every queued job, by program and then in queue order.
    void Flush();
    void DeleteSkinningPrograms();
    size_t GetProgramCount() const { return m_Programs.size(); }
    size_t GetQueuedJobCount() const { return m_Jobs.size(); }

    // The shader texts for a configuration at a GL level (tests compare them).
    static std::string BuildVertexShader(int level, int boneCount, int bonesPerVertex, int method, uint32_t flags);
    static std::string BuildFragmentShader(int level);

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
        TransformFeedbackSkinPoseBuffer* pose;
        int vertexCount;
        int bonesPerVertex;
        VertexChannelsInfo layout;
        uint32_t flags;
    };
    const ProgramEntry* GetProgram(int boneCount, int bonesPerVertex, int method, uint32_t flags);
    void RunJob(const Job& job);

    GLInterfaceGLES& m_Api;
    DataBufferPool& m_Pool;
    uint32_t m_FragmentShader = 0;
    uint32_t m_Feedback = 0;
    std::map<uint64_t, ProgramEntry> m_Programs;
    std::multimap<uint32_t, Job> m_Jobs;
};

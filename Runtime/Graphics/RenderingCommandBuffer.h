#pragma once

// Recorded rendering commands, executed later by a camera or light at a rendering event (or by
// render-loop code directly). A buffer holds a byte stream of commands (each: a uint32 id at a
// 4-byte boundary, then its parameter record, at an 8-byte boundary when the record holds
// pointers) and side tables the commands index into: property sheets, draw entries, textures,
// materials and render textures. The recording operations below are the one way to write the
// stream; the executor reads it back.

#include "Runtime/BaseClasses/ScriptingObjectServices.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GfxDeviceOperations.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/SharedObject.h"

#include <cstdint>
#include <string>
#include <vector>

class ComputeBuffer;
class ComputeShader;
class Material;
class Renderer;
class Mesh;
class RenderTexture;
class Shader;
class SharedMaterialData;
class ShaderPropertySheet;
class Texture;
struct ShaderRenderState;
class RenderNodeQueue;
// The state passes are applied with while a buffer runs: keywords, global properties, and the
// flag word whose bit 0 is set during an execution.
using ShaderPassContext = ShaderRenderState;

enum RenderCommandType : uint32_t
{
    kRenderCommandDrawRenderer = 0,
    kRenderCommandDrawMesh = 1,
    kRenderCommandDrawProcedural = 2,
    kRenderCommandDrawProceduralIndirect = 3,
    kRenderCommandDrawMeshInstanced = 4,
    kRenderCommandDrawMeshInstancedIndirect = 5,
    kRenderCommandSetComputeValueParam = 6,
    kRenderCommandSetComputeTextureParam = 7,
    kRenderCommandSetComputeBufferParam = 8,
    kRenderCommandDispatchCompute = 9,
    kRenderCommandCopyCounterValue = 10,
    kRenderCommandSetRenderTarget = 11,
    kRenderCommandSetRenderTargetMulti = 12,
    kRenderCommandSetRandomWriteTarget = 13,
    kRenderCommandSetRandomWriteBuffer = 14,
    kRenderCommandClearRandomWriteTargets = 15,
    kRenderCommandSetViewport = 16,
    kRenderCommandEnableScissorRect = 17,
    kRenderCommandDisableScissorRect = 18,
    kRenderCommandCopyTexture = 19,
    kRenderCommandConvertTexture = 20,
    kRenderCommandBlit = 21,
    kRenderCommandClearRenderTarget = 22,
    kRenderCommandGetTemporaryRT = 23,
    kRenderCommandReleaseTemporaryRT = 24,
    kRenderCommandSetGlobalFloat = 25,
    kRenderCommandSetGlobalVector = 26,
    kRenderCommandSetGlobalMatrix = 27,
    kRenderCommandSetGlobalTexture = 28,
    kRenderCommandSetGlobalBuffer = 29,
    kRenderCommandSetGlobalFloatArray = 30,
    kRenderCommandSetGlobalVectorArray = 31,
    kRenderCommandSetGlobalMatrixArray = 32,
    kRenderCommandSetShaderKeyword = 33,
    kRenderCommandSetViewProjectionMatrices = 34,
    kRenderCommandSetGlobalDepthBias = 35,
    kRenderCommandSetShadowSamplingMode = 36,
    kRenderCommandIssuePluginEvent = 37,
    kRenderCommandReserved38 = 38,
    kRenderCommandReserved39 = 39,
    kRenderCommandInsertGPUFence = 40,
    kRenderCommandWaitOnGPUFence = 41,
    kRenderCommandGenerateMips = 42,
    kRenderCommandIssuePluginEventAndData = 43,
    kRenderCommandIssuePluginCustomBlit = 44,
    kRenderCommandIssuePluginCustomTextureUpdate = 45,
    kRenderCommandSetInvertCulling = 46,
    kRenderCommandRequestBufferReadback = 47,
    kRenderCommandRequestTextureReadback = 48,
    kRenderCommandCount = 49
};

// The fixed size of a command's parameter record (for the variable ones, 6 and 30-32, the size
// of its fixed head), and whether it starts at an 8-byte boundary.
uint32_t GetRenderCommandRecordSize(uint32_t id);
bool RenderCommandRecordHoldsPointers(uint32_t id);

// The built-in target types a TargetRef names: 1 the active target, 2..19 the camera's targets
// (2 the camera target), anything else none.
enum BuiltinRenderTextureType : int32_t
{
    kBuiltinRenderTextureNone = 0,
    kBuiltinRenderTextureCurrentActive = 1,
    kBuiltinRenderTextureCameraTarget = 2,
    kBuiltinRenderTextureCount = 20
};

struct TargetRef
{
    int32_t textureIndex = -1;
    int32_t builtinType = kBuiltinRenderTextureNone;
    int32_t nameID = -1;
};
static_assert(sizeof(TargetRef) == 12, "stream layout");

// The second way a record names a target (the plug-in blit): a non-zero render-texture instance id
// wins over the built-in type and the temporary's name id.
struct PluginTargetRef
{
    int32_t builtinType = kBuiltinRenderTextureNone;
    int32_t nameID = -1;
    int32_t renderTextureInstanceID = 0;
};
static_assert(sizeof(PluginTargetRef) == 12, "stream layout");

// What a plug-in's custom blit callback receives.
struct PluginCustomBlitParams
{
    uint32_t sourceTexture; // 0: none
    RenderSurfaceBase* destination; // the destination's colour surface, null: none
    uint32_t command;
    uint32_t parameter;
    uint32_t flags;
};

// What a plug-in's texture-update callback receives: zeroed but for word 2 (the user data) and
// word 3 (the texture id the update is for).
struct PluginTextureUpdateParams
{
    uint32_t words[8];
};
static_assert(sizeof(PluginTextureUpdateParams) == 32, "update record layout");

struct CommandBufferDrawEntry
{
    int32_t rendererInstanceID = 0;
    int32_t meshInstanceID = 0;
    int32_t materialIndex = -1;
    uint8_t flags = 0; // bit 0: instanced draw
    uint8_t padding[3] = {};
};
static_assert(sizeof(CommandBufferDrawEntry) == 16, "stream layout");

// The temporary render-texture descriptor a GetTemporaryRT record carries (56 bytes in all).
struct CommandBufferTemporaryRTRecord
{
    int32_t nameID;
    int32_t width, height, msaaSamples, volumeDepth, mipCount, colorFormat, depthBufferBits, dimension; // first 32 bytes
    int32_t stereoUsage;
    int32_t flags, memoryless; // last 8 bytes
    int32_t filterMode;
    uint8_t useDeviceStereo;
    uint8_t padding[3];
};
static_assert(sizeof(CommandBufferTemporaryRTRecord) == 56, "stream layout");

class RenderingCommandBuffer : public ThreadSharedObject<RenderingCommandBuffer>
{
public:
    explicit RenderingCommandBuffer(MemLabelId label);
    RenderingCommandBuffer(MemLabelId label, const RenderingCommandBuffer& source);
    ~RenderingCommandBuffer();

    RenderingCommandBuffer(const RenderingCommandBuffer&) = delete;
    RenderingCommandBuffer& operator=(const RenderingCommandBuffer&) = delete;

    // Drops every command, reference and callback handle.
    void Clear();

    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    int32_t GetQueue() const { return m_Queue; }
    void SetQueue(int32_t queue) { m_Queue = queue; }
    uint8_t GetClearedFlag() const { return m_ClearedFlag; }
    MemLabelId GetMemoryLabel() const { return this->m_Label; }

    const dynamic_array<uint8_t>& GetStream() const { return m_Stream; }
    const dynamic_array<ShaderPropertySheet*>& GetPropertySheets() const { return m_PropertySheets; }
    const dynamic_array<CommandBufferDrawEntry>& GetDrawEntries() const { return m_DrawEntries; }
    const dynamic_array<int32_t>& GetTextures() const { return m_Textures; }
    const dynamic_array<int32_t>& GetMaterials() const { return m_Materials; }
    const dynamic_array<int32_t>& GetRenderTextures() const { return m_RenderTextures; }

    // Recording. Each appends the command id and its record and adds what it refers to to the
    // side tables.
    void DrawMesh(Mesh* mesh, const Matrix4x4f& matrix, Material* material, int subMesh = 0, int pass = -1,
                  ShaderPropertySheet* properties = nullptr);
    // Vertices without buffers: the shader makes them from their index (pass -1: every pass).
    void DrawProcedural(const Matrix4x4f& matrix, Material* material, int pass, int topology, int vertexCount, int instanceCount = 1,
                        ShaderPropertySheet* properties = nullptr);
    void DrawProceduralIndirect(const Matrix4x4f& matrix, Material* material, int pass, int topology, ComputeBufferID arguments,
                                uint32_t argumentsOffset = 0, ShaderPropertySheet* properties = nullptr);
    // A renderer's own node (filled when the buffer runs) drawn with material (pass -1: every pass).
    void DrawRenderer(Renderer* renderer, Material* material, int subMesh = 0, int pass = -1);
    // Instanced draws: per-instance values (at least "zolva_ObjectToWorldArray") come from properties.
    void DrawMeshInstanced(Mesh* mesh, int subMesh, Material* material, int pass, ShaderPropertySheet* properties);
    void DrawMeshInstancedIndirect(Mesh* mesh, int subMesh, Material* material, int pass, ComputeBufferID arguments, uint32_t argumentsOffset,
                                   ShaderPropertySheet* properties = nullptr);
    void SetComputeValueParam(ComputeShader* shader, int nameID, const void* values, uint32_t byteCount);
    void SetComputeTextureParam(ComputeShader* shader, int kernel, int nameID, Texture* texture);
    void SetComputeTextureParam(ComputeShader* shader, int kernel, int nameID, const TargetRef& target);
    void SetComputeBufferParam(ComputeShader* shader, int kernel, int nameID, ComputeBufferID buffer);
    void DispatchCompute(ComputeShader* shader, int kernel, int groupsX, int groupsY, int groupsZ);
    void DispatchCompute(ComputeShader* shader, int kernel, ComputeBufferID arguments, uint32_t argumentsOffset);
    void CopyCounterValue(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffsetBytes);
    void SetRenderTarget(RenderTexture* target, int mipLevel = 0, int cubeFace = -1, int depthSlice = 0);
    void SetRenderTarget(const TargetRef& target, int mipLevel = 0, int cubeFace = -1, int depthSlice = 0);
    // Colour targets (1..8) and depth; texture indices name render textures of the buffer.
    void SetRenderTargetMulti(const TargetRef* colors, int colorCount, const TargetRef& depth, int mipLevel = 0, int cubeFace = -1,
                              int depthSlice = 0);
    void SetRandomWriteTarget(int slot, RenderTexture* target);
    void SetRandomWriteTarget(int slot, const TargetRef& target);
    void SetRandomWriteBuffer(int slot, ComputeBuffer* buffer, bool preserveCounter);
    // form 1 whole texture, 2 one element, 3 one mip of one element, 4 a region of one.
    void CopyTexture(Texture* source, Texture* destination);
    void CopyTexture(const TargetRef& source, int sourceElement, int sourceMip, int sourceX, int sourceY, int width, int height,
                     const TargetRef& destination, int destinationElement, int destinationMip, int destinationX, int destinationY, int form);
    void ConvertTexture(Texture* source, int sourceElement, Texture* destination, int destinationElement);
    void ClearRenderTarget(bool clearDepth, bool clearColor, const ColorRGBAf& color, float depth = 1.0f, uint32_t stencil = 0);
    // Destination: a render texture of the buffer, or a built-in or temporary target.
    void Blit(Texture* source, RenderTexture* destination, Material* material = nullptr, int pass = -1);
    void Blit(Texture* source, const TargetRef& destination, Material* material = nullptr, int pass = -1, float scaleX = 1.0f,
              float scaleY = 1.0f, float offsetX = 0.0f, float offsetY = 0.0f);
    void Blit(const TargetRef& source, const TargetRef& destination, Material* material = nullptr, int pass = -1);
    void SetViewport(const RectInt& rect);
    void EnableScissorRect(const RectInt& rect);
    void DisableScissorRect();
    void SetViewProjectionMatrices(const Matrix4x4f& view, const Matrix4x4f& projection);
    void GetTemporaryRT(int nameID, int width, int height, int depthBufferBits = 0, int filterMode = 1, int colorFormat = 0);
    void ReleaseTemporaryRT(int nameID);
    void SetGlobalFloat(int nameID, float value);
    void SetGlobalVector(int nameID, const float value[4]);
    void SetGlobalMatrix(int nameID, const Matrix4x4f& value);
    void SetGlobalBuffer(int nameID, uint32_t buffer);
    void SetGlobalTexture(int nameID, Texture* texture);
    // A built-in or temporary target (builtinType -1 with a texture index: that texture only).
    void SetGlobalTexture(int nameID, const TargetRef& target);
    void SetShadowSamplingMode(RenderTexture* shadowMap, int mode);
    void SetShadowSamplingMode(const TargetRef& shadowMap, int mode);
    void SetGlobalFloatArray(int nameID, const float* values, int count);
    void SetGlobalVectorArray(int nameID, const float* vectors, int count);
    void SetGlobalMatrixArray(int nameID, const Matrix4x4f* matrices, int count);
    void SetShaderKeyword(int keywordIndex, bool enable);
    void ClearRandomWriteTargets();
    void IssuePluginEvent(void (*callback)(int eventId), int eventID);
    void IssuePluginEventAndData(GfxPluginEventDataCallback callback, int eventID, void* data);
    void IssuePluginCustomBlit(GfxPluginEventDataCallback callback, uint32_t command, const PluginTargetRef& source,
                               const PluginTargetRef& destination, uint32_t parameter, uint32_t flags);
    // valueA: the texture id the update is for; valueB: the plug-in's own value.
    void IssuePluginCustomTextureUpdate(GfxPluginEventDataCallback callback, uint32_t valueA, uint32_t valueB);
    void InsertGPUFence(GPUFence* fence, uint32_t stageFlags);
    void WaitOnGPUFence(GPUFence* fence, uint32_t stageFlags);
    void SetGlobalDepthBias(float bias, float slopeBias);
    void SetInvertCulling(bool invert);
    void GenerateMips(RenderTexture* texture);
    // The readback request keeps callback (a script object) alive through a strong handle.
    void RequestBufferReadback(ComputeBuffer* buffer, uint32_t size, uint32_t offset, void* callback);
    void RequestTextureReadback(Texture* texture, int mip, int x, int y, int z, int width, int height, int depth, uint32_t destinationFormat,
                                void* callback);
    // Appends any command id with a raw record (streams written by other means, and tests of the
    // executor's checks).
    void AppendCommand(uint32_t id, const void* record, uint32_t size);

    // Side-table indices for references a record names.
    int AddTexture(Texture* texture);
    int AddRenderTexture(RenderTexture* texture);
    int AddMaterial(Material* material);
    int AddPropertySheet(ShaderPropertySheet* sheet);

private:
    uint8_t* AppendRecord(uint32_t id, uint32_t size);
    void AppendGlobalArray(uint32_t id, int nameID, const void* values, int count, uint32_t elementSize);
    void KeepCallback(void* callback);

    dynamic_array<uint8_t> m_Stream;
    dynamic_array<ShaderPropertySheet*> m_PropertySheets;
    dynamic_array<CommandBufferDrawEntry> m_DrawEntries;
    dynamic_array<int32_t> m_Textures;
    dynamic_array<int32_t> m_Materials;
    dynamic_array<int32_t> m_RenderTextures;
    uint8_t m_ClearedFlag = 0;
    std::string m_Name;
    std::vector<ScriptingGCHandle> m_ScriptingHandles;
    int32_t m_Queue = 3;
};

// The per-event buffer lists of a camera or a light.
class RenderEventCommandBuffers
{
public:
    explicit RenderEventCommandBuffers(int eventCount);
    // Takes over the source's buffers; the source is given fresh copies with equal contents.
    RenderEventCommandBuffers(const RenderEventCommandBuffers& source);
    ~RenderEventCommandBuffers();
    RenderEventCommandBuffers& operator=(const RenderEventCommandBuffers&) = delete;

    // Adds a reference to buffer.
    void AddBuffer(int eventIndex, RenderingCommandBuffer* buffer, int mask);
    void ClearAll();
    void ClearEvent(int eventIndex);
    int CountBuffers() const;
    int GetEventCount() const { return m_EventCount; }
    const dynamic_array<RenderingCommandBuffer*>& GetBuffers(int eventIndex) const { return m_Buffers[eventIndex]; }
    const dynamic_array<int>& GetMasks(int eventIndex) const { return m_Masks[eventIndex]; }

    // Runs every buffer of the event whose mask shares a bit with mask, in list order.
    void Execute(int eventIndex, int mask, ShaderPassContext& context, RenderNodeQueue* queue);

private:
    int m_EventCount;
    dynamic_array<RenderingCommandBuffer*>* m_Buffers;
    dynamic_array<int>* m_Masks;
};

// A temporary render texture a buffer made, under its property name id.
struct CommandBufferTempRT
{
    int32_t nameID;
    int32_t padding;
    RenderTexture* texture;
};
static_assert(sizeof(CommandBufferTempRT) == 16, "pair layout");

// What one execution resolved from the buffer's references.
struct CommandBufferState
{
    RenderingCommandBuffer* owner = nullptr;
    bool setUp = false;
    dynamic_array<CommandBufferTempRT>* activeTempRTs = nullptr;
    dynamic_array<CommandBufferTempRT> ownTempRTs;
    RenderTexture* builtinTargets[kBuiltinRenderTextureCount] = {};
    dynamic_array<RenderTexture*> renderTextures;
    dynamic_array<Texture*> textures;
    dynamic_array<Material*> materials;
    // Parallel to materials: each one's shader and its shared data, one reference held for the
    // run so a property change made meanwhile cannot free what queued nodes point at.
    dynamic_array<Shader*> materialShaders;
    dynamic_array<SharedMaterialData*> sharedMaterialData;
    dynamic_array<int> nodeIndices;

    // Renderer draw entries get their nodes appended to queue (none: those entries are skipped).
    void Prepare(RenderingCommandBuffer& buffer, RenderNodeQueue* queue, dynamic_array<CommandBufferTempRT>* tempRTs,
                 RenderTexture* cameraTargetOverride);
    // Returns temporaries the buffer did not release.
    void Destroy();
    bool GetAndCheckRT(int builtinType, const int32_t* nameID, const char* context, RenderTexture*& texture);
    CommandBufferTempRT* FindTempRTPair(int nameID);
    // A target of the plug-in form; null when it does not resolve.
    RenderTexture* GetTarget(const PluginTargetRef& target, const char* context);
};

// Where a running buffer finds the built-in render textures of types 3 and up (the depth
// textures of the rendering camera, the camera stack's table); the camera module installs it.
// Null: those types are not found.
typedef RenderTexture* (*CommandBufferBuiltinTextureResolver)(int type);
void SetCommandBufferBuiltinTextureResolver(CommandBufferBuiltinTextureResolver resolver);

// Destroys the temporary render textures of the pairs and empties the list.
void ReleaseCommandBufferTempRTs(dynamic_array<CommandBufferTempRT>& pairs);

// Prepare, run and clean up: the whole execution of one buffer.
void ExecuteCommandBuffer(RenderingCommandBuffer& buffer, ShaderPassContext& context, RenderNodeQueue* queue, bool keepState,
                          dynamic_array<CommandBufferTempRT>* tempRTs, int activeQueue, RenderTexture* cameraTargetOverride);
void RunCommandBuffer(RenderingCommandBuffer& buffer, ShaderPassContext& context, RenderNodeQueue* queue, CommandBufferState& state,
                      bool keepState, int activeQueue);

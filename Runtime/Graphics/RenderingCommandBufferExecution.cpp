// Running a recorded command buffer against the main device: its references are resolved once,
// the stream is walked once, and the device is put back as it was found (except the viewport,
// which a buffer may set for what follows).

#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/RenderingCommandBuffer.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/AsyncGPUReadback.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RenderNodeQueuePrepare.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/Mesh/Instancing.h"
#include "Runtime/Graphics/Mesh/RenderMeshBatch.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureCopy.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOnce.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <string>
#include <cstdio>
#include <cstring>

namespace
{
// Copying the bytes out lets a field sit at an offset that T's alignment would not allow, such as
// a matrix 4 bytes into a record. T must be trivially copyable, and no bounds are checked here:
// the walk in RunCommandBuffer has tested the record's size before a handler reads from it.
template<typename T>
T Read(const uint8_t* at)
{
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

// Id 0 is never looked up. The dynamic_cast also turns an object of another type into null, so a
// caller needs a single null test for no reference, a destroyed object and a wrong type.
template<typename T>
T* Resolve(int32_t instanceID)
{
    return instanceID != 0 ? dynamic_cast<T*>(Object::IDToPointer(instanceID)) : nullptr;
}

// Index -1 (no reference), an index past the table and an entry whose object did not resolve all
// come back as null. Callers that take a target then go on to its built-in type and name id.
template<typename T>
T* Entry(const dynamic_array<T*>& entries, int32_t index)
{
    return index >= 0 && size_t(index) < entries.size() ? entries[index] : nullptr;
}

// The attribute lets the compiler check the arguments against the format: the string is parameter
// 3, its values start at 4. It needs this separate declaration because GCC rejects such an
// attribute on a definition.
void LogOnceFormatted(int mode, int instanceID, const char* format, ...) __attribute__((format(printf, 3, 4)));
void LogOnceFormatted(int mode, int instanceID, const char* format, ...)
{
    // Longer texts are cut to 1023 characters; vsnprintf still terminates them.
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    LogMessageOnce(message, mode, instanceID);
}

// 1 for an identity-like scale, else the non-uniform transform type.
int TransformTypeOf(const Matrix4x4f& m)
{
    // Compares the lengths of the three axis vectors: 0 when all are 1 within 1e-5, 1 when they
    // equal each other, 2 otherwise. So scale (1,1,1) gives 0, (2,2,2) gives 1 and (1,2,1) gives
    // 2. A length has no sign, so a mirrored axis, as in (-1,1,1), still gives 0.
    float scale[3];
    for (int c = 0; c < 3; ++c)
        scale[c] = std::sqrt(m.Get(0, c) * m.Get(0, c) + m.Get(1, c) * m.Get(1, c) + m.Get(2, c) * m.Get(2, c));
    const float kTolerance = 1e-5f;
    if (std::fabs(scale[0] - 1.0f) < kTolerance && std::fabs(scale[1] - 1.0f) < kTolerance && std::fabs(scale[2] - 1.0f) < kTolerance)
        return 0;
    if (std::fabs(scale[0] - scale[1]) < kTolerance && std::fabs(scale[1] - scale[2]) < kTolerance)
        return 1;
    return 2;
}

// The commands a buffer meant for an asynchronous compute queue may hold.
bool IsAsyncComputeCommand(uint32_t id)
{
    // Covers compute parameters, dispatch and counter copy (6 to 10), texture copy (19), the
    // plug-in event (37), the two reserved ids and the fences (40, 41). The answer only decides
    // whether RunCommandBuffer logs an error; the command itself has run by then.
    switch (id)
    {
    case 6: case 7: case 8: case 9: case 10: case 19: case 37: case 38: case 39: case 40: case 41:
        return true;
    default:
        return false;
    }
}

// A live request gets the callback; without one the callback hears of the failure at once.
void AttachOrFailReadbackCallback(const AsyncReadbackHandle& handle, ScriptingObjectPtr callback)
{
    // With no callback there is nobody to tell, so a failed request passes silently here.
    if (callback == nullptr)
        return;
    if (handle.request != nullptr)
        AsyncReadbackRequest::AttachCallback(handle.request, callback);
    else
        InvokeReadbackCallback(handle, callback);
}

// Filled by RunCommandBuffer before the first command and written back after the last one, unless
// the caller asked to keep the state. Targets are held both as the active render texture and as
// raw surfaces, because the restore picks between the two. Values that commands write into the
// pass context's sheet and keywords are not part of it, so they outlast the buffer.
struct SavedDeviceState
{
    float depthBias = 0.0f, slopeDepthBias = 0.0f;
    bool scissorEnabled = false;
    RectInt scissor{};
    Matrix4x4f view, world, projection;
    int colorCount = 0;
    RenderSurfaceBase* colors[8] = {};
    RenderSurfaceBase* depth = nullptr;
    RenderTexture* colorTexture = nullptr;
    int mipLevel = 0;
    uint64_t contextWord = 0;
};

// The passes first..last a draw command runs; false (with the command's message) for a pass
// outside the shader's list.
bool CommandBufferPassRange(Material& material, int pass, const char* command, int& first, int& last)
{
    // With 3 passes, pass -1 gives 0..2, pass 1 gives 1..1, and pass 3 or -2 is logged and
    // refused. A material with no passes and pass -1 gives 0..-1, which makes the callers' loops
    // run zero times.
    const int passCount = material.GetPassCount();
    if (pass != -1 && (pass < 0 || pass >= passCount))
    {
        LogOnceFormatted(kLogModeError, material.GetInstanceID(), "RenderingCommandBuffer: invalid pass index %i in %s", pass, command);
        return false;
    }
    first = pass == -1 ? 0 : pass;
    last = pass == -1 ? passCount - 1 : pass;
    return true;
}

// The mesh's buffers for the pass's channels and the draw range of one sub-mesh.
bool CommandBufferMeshDrawSetup(GfxDevice& device, Mesh& mesh, uint32_t channels, uint32_t subMesh, Instancing::MeshDrawBuffers& out,
                                DrawBuffersRange& range)
{
    // The channels come from the pass just applied, so this has to run after SetPass and again for
    // each pass. On false, out and range are untouched and the caller skips the pass.
    MeshBuffers buffers;
    if (!mesh.GetMeshBuffers(device, buffers, channels))
        return false;
    out.indexBuffer = buffers.indexBuffer;
    out.declaration = buffers.vertexDeclaration;
    // Streams are appended, so out must arrive empty; the caller makes a new one for each pass.
    for (uint32_t s = 0; s < buffers.streamCount; ++s)
        out.streams.push_back({buffers.streams[s].buffer, 0, buffers.streams[s].stride});
    const MeshDrawRange r = mesh.GetSubMeshDrawRange(subMesh, true);
    range = DrawBuffersRange{uint32_t(r.topology), r.firstByte, r.indexCount, r.baseVertex, r.firstVertex, r.vertexCount, 1, 0};
    return true;
}

// Negative indices become 0 and too large ones the last sub-mesh: with 3 sub-meshes, -1 gives 0
// and 7 gives 2. The mesh must have at least one, since for a count of 0 the subtraction would
// wrap to the largest uint32; both callers return early on an empty mesh.
uint32_t CommandBufferClampSubMesh(int subMesh, const Mesh& mesh)
{
    const uint32_t wanted = uint32_t(subMesh < 0 ? 0 : subMesh);
    return wanted < mesh.GetSubMeshCount() ? wanted : mesh.GetSubMeshCount() - 1;
}

// Command 0: the renderer's node drawn by its own callback, per pass.
void CommandBufferDrawRenderer(GfxDevice& device, const uint8_t* record, CommandBufferState& state, RenderNodeQueue* queue, ShaderRenderState& context)
{
    // Record: material index at 0, 16-bit sub-mesh at 4, 16-bit pass at 6, draw entry index at 8.
    Material* material = Entry(state.materials, Read<int32_t>(record));
    const int subMesh = Read<int16_t>(record + 4);
    const int pass = Read<int16_t>(record + 6);
    const int32_t entryIndex = Read<int32_t>(record + 8);
    // nodeIndices runs parallel to the buffer's draw entries, so the entry index is checked
    // against it before use. Without a queue Prepare added no node, and there is nothing to draw.
    if (queue == nullptr || material == nullptr || entryIndex < 0 || size_t(entryIndex) >= state.nodeIndices.size())
        return;
    // Prepare stores -1 for an entry it could not use. The upper check covers a queue other than
    // the one the index was made for.
    const int nodeIndex = state.nodeIndices[entryIndex];
    if (nodeIndex < 0 || uint32_t(nodeIndex) >= queue->GetNodeCount())
        return;
    int first = 0, last = -1;
    if (!CommandBufferPassRange(*material, pass, "DrawRenderer", first, last))
        return;
    const RenderNode& node = queue->GetNode(uint32_t(nodeIndex));
    device.SetWorldMatrixAndType(node.m_WorldMatrix, node.m_TransformType);
    // In a static batch the sub-mesh counts from the batch's first one and may not leave the
    // batch. With first 4 and count 3, sub-mesh 1 draws 5, while sub-mesh 9 would give 13 and is
    // held at 6. A count of 0 means no batch range, and no upper limit is applied here.
    int drawnSubMesh = int(node.m_StaticBatchFirstSubMesh) + std::max(0, subMesh);
    if (node.m_StaticBatchSubMeshCount != 0)
        drawnSubMesh = std::min(drawnSubMesh, int(node.m_StaticBatchFirstSubMesh) + int(node.m_StaticBatchSubMeshCount) - 1);
    for (int p = first; p <= last; ++p)
    {
        // A pass that gives -1 is skipped while the remaining ones still run. Otherwise the value
        // goes to the node's callback as the channels to draw with.
        const int channels = material->SetPass(p, context, 0);
        if (channels == -1 || node.m_DrawCallback == nullptr)
            continue;
        node.m_DrawCallback(*queue, uint32_t(nodeIndex), uint32_t(channels), drawnSubMesh);
    }
}

// Commands 4 and 5: the instancing keyword for the command's duration; per pass the mesh's
// buffers, then the instanced draw of the sheet's instances or the indirect draw.
void CommandBufferDrawMeshInstanced(GfxDevice& device, const uint8_t* record, bool indirect, CommandBufferState& state, RenderingCommandBuffer& buffer,
                                    ShaderRenderState& context)
{
    // Both forms share the first 8 bytes. The direct record then has the sheet index at 8 and the
    // entry index at 12; the indirect one puts the argument buffer's id and offset there, which
    // moves the two indices to 16 and 20.
    Material* material = Entry(state.materials, Read<int32_t>(record));
    const int subMesh = Read<int16_t>(record + 4);
    const int pass = Read<int16_t>(record + 6);
    const uint32_t arguments = indirect ? Read<uint32_t>(record + 8) : 0, argumentsOffset = indirect ? Read<uint32_t>(record + 12) : 0;
    const int32_t sheetIndex = Read<int32_t>(record + (indirect ? 16 : 8));
    const int32_t entryIndex = Read<int32_t>(record + (indirect ? 20 : 12));
    // An entry marked -1 includes the one Prepare refused because its material does not enable
    // instancing, so that message is not repeated here.
    if (material == nullptr || entryIndex < 0 || size_t(entryIndex) >= state.nodeIndices.size() || state.nodeIndices[entryIndex] == -1)
        return;
    // Prepare does not resolve meshes; the mesh is looked up from its instance id at the draw.
    Mesh* mesh = Resolve<Mesh>(buffer.GetDrawEntries()[entryIndex].meshInstanceID);
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0)
        return;
    int first = 0, last = -1;
    if (!CommandBufferPassRange(*material, pass, indirect ? "DrawMeshInstancedIndirect" : "DrawMeshInstanced", first, last))
        return;
    ShaderPropertySheet* sheet = Entry(buffer.GetPropertySheets(), sheetIndex);
    const uint32_t subMeshIndex = CommandBufferClampSubMesh(subMesh, *mesh);
    // All early returns lie above this copy and the loop leaves a pass only by continue, so the
    // restore after the loop is always reached. A return added below this line would leak the
    // instancing keywords into later commands.
    const ShaderKeywordSet savedKeywords = context.keywords;
    // The two keywords are set opposite to each other, so exactly one is on whatever the buffer's
    // own keyword commands chose earlier. They must be set before SetPass, which is given this
    // context.
    context.keywords.Set(kShaderKeywordInstancingOn, !indirect);
    context.keywords.Set(kShaderKeywordProceduralInstancingOn, indirect);
    for (int p = first; p <= last; ++p)
    {
        // Starts as null for each pass, so a stage without a program stays null in the layout step
        // below.
        Glimra::SubProgram* programs[Glimra::kProgramStageCount] = {};
        const int channels = material->SetPass(p, context, 0, programs);
        if (channels == -1)
            continue;
        Instancing::MeshDrawBuffers drawBuffers;
        DrawBuffersRange range{};
        if (!CommandBufferMeshDrawSetup(device, *mesh, uint32_t(channels), subMeshIndex, drawBuffers, range))
            continue;
        // The indirect draw reads its counts from the argument buffer, so the sheet is optional.
        // It is set after SetPass and again for every pass, because each SetPass applies the
        // material anew.
        if (indirect)
        {
            if (sheet != nullptr)
                device.SetShaderPropertiesShared(*sheet);
            device.DrawBuffersIndirect(drawBuffers.indexBuffer, std::span<const VertexStreamSource>(drawBuffers.streams), drawBuffers.declaration,
                                       int(range.topology), arguments, argumentsOffset);
            continue;
        }
        // A direct draw takes its per-instance values from the sheet and cannot go ahead without
        // one.
        if (sheet == nullptr)
            continue;
        const GpuProgramParameters* stages[Glimra::kProgramStageCount] = {};
        // The instance layout depends on the parameters of this pass's programs, so it is rebuilt
        // for each pass. Missing stages are passed as null.
        for (int s = 0; s < Glimra::kProgramStageCount; ++s)
            stages[s] = programs[s] != nullptr ? &programs[s]->GetParameters() : nullptr;
        Instancing::InstanceLayout layout;
        layout.BuildFromStages(stages);
        Instancing::DrawAPIInstances(device, layout, *sheet, Instancing::LightProbeData(), drawBuffers, range);
    }
    context.keywords = savedKeywords;
}

// Load action 2 and store action 3 of a record reach the setup through the surface's pending
// actions; other values leave the setup's defaults.
void CommandBufferCarryActions(RenderSurfaceBase* surface, uint8_t load, uint8_t store)
{
    // The surface is null for a target that did not resolve. Callers must come here before they
    // make the target active, since the actions are picked up by that setup.
    if (surface == nullptr)
        return;
    // The two actions are independent: load 2 with store 0 changes only the load action and leaves
    // the store action as the surface had it.
    if (load == 2)
        surface->loadAction = 2;
    if (store == 3)
        surface->storeAction = 3;
}

// Draws one sub-mesh straight from the mesh, without a queue node. Record: matrix at 0, material
// index at 64, 16-bit sub-mesh and pass at 68 and 70, sheet index at 72, draw entry index at 76.
// The entry supplies the mesh's instance id, and its slot in nodeIndices tells whether Prepare
// accepted it.
void DrawMeshCommand(GfxDevice& device, const uint8_t* record, CommandBufferState& state, RenderingCommandBuffer& buffer, ShaderRenderState& context)
{
    const Matrix4x4f matrix = Read<Matrix4x4f>(record);
    const int32_t materialIndex = Read<int32_t>(record + 64);
    const int subMesh = Read<int16_t>(record + 68);
    const int pass = Read<int16_t>(record + 70);
    const int32_t sheetIndex = Read<int32_t>(record + 72);
    const int32_t entryIndex = Read<int32_t>(record + 76);
    if (entryIndex < 0 || size_t(entryIndex) >= state.nodeIndices.size() || state.nodeIndices[entryIndex] == -1)
        return;
    Material* material = Entry(state.materials, materialIndex);
    Mesh* mesh = Resolve<Mesh>(buffer.GetDrawEntries()[entryIndex].meshInstanceID);
    if (material == nullptr || mesh == nullptr || mesh->GetSubMeshCount() == 0)
        return;
    int first = 0, last = -1;
    if (!CommandBufferPassRange(*material, pass, "DrawMesh", first, last))
        return;
    ShaderPropertySheet* sheet = Entry(buffer.GetPropertySheets(), sheetIndex);
    // One matrix serves all passes, so it is set once, ahead of the loop and of the first SetPass.
    device.SetWorldMatrixAndType(matrix, TransformTypeOf(matrix));
    const uint32_t subMeshIndex = CommandBufferClampSubMesh(subMesh, *mesh);
    for (int p = first; p <= last; ++p)
    {
        const int channels = material->SetPass(p, context, 0);
        if (channels == -1)
            continue;
        // Repeated after every SetPass so that the draw's own properties are applied on top of the
        // pass just set.
        if (sheet != nullptr)
            device.SetShaderPropertiesShared(*sheet);
        DrawMeshRaw(uint32_t(channels), *mesh, int(subMeshIndex));
    }
}

// Commands 2 and 3: the world matrix of the command (transform type 1), then per pass the
// procedural draw with its capability checks.
void DrawProceduralCommand(GfxDevice& device, const uint8_t* record, bool indirect, CommandBufferState& state, RenderingCommandBuffer& buffer,
                           ShaderRenderState& context)
{
    // The pass is a full 32-bit value here, unlike the 16-bit one in the mesh records. There is no
    // draw entry, so a missing material is the only reference that stops the draw; a missing sheet
    // is simply not applied.
    const Matrix4x4f matrix = Read<Matrix4x4f>(record);
    const int32_t materialIndex = Read<int32_t>(record + 64);
    const int pass = Read<int32_t>(record + 68);
    const int topology = Read<int32_t>(record + 72);
    const int32_t sheetIndex = Read<int32_t>(record + 84);
    Material* material = Entry(state.materials, materialIndex);
    if (material == nullptr)
        return;
    int first = 0, last = -1;
    if (!CommandBufferPassRange(*material, pass, indirect ? "DrawProceduralIndirect" : "DrawProcedural", first, last))
        return;
    ShaderPropertySheet* sheet = Entry(buffer.GetPropertySheets(), sheetIndex);
    device.SetWorldMatrixAndType(matrix, 1);
    for (int p = first; p <= last; ++p)
    {
        if (material->SetPass(p, context, 0) == -1)
            continue;
        if (sheet != nullptr)
            device.SetShaderPropertiesShared(*sheet);
        // The words at 76 and 80 have two meanings: the argument buffer's id and byte offset for
        // the indirect form, the vertex and instance counts for the direct one.
        if (indirect)
            Graphics::DrawProceduralIndirect(topology, Read<uint32_t>(record + 76), Read<uint32_t>(record + 80));
        else
            Graphics::DrawProcedural(topology, Read<int32_t>(record + 76), Read<int32_t>(record + 80));
    }
}

// Temporary targets come from the engine's pool, sized and formatted as the record asks.
RenderTexture* CreateTemporaryRT(const CommandBufferTemporaryRTRecord& record)
{
    // On null the caller still lists the name, paired with no texture, so later uses of that name
    // warn and are skipped.
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    if (pool == nullptr)
    {
        ErrorString("CommandBuffer: no temporary render texture pool; GetTemporaryRT gives no texture");
        return nullptr;
    }
    uint32_t flags = 0;
    if (record.dimension == 4)
        flags |= TempBufferFlags::kCube;
    else if (record.dimension == 5)
        flags |= TempBufferFlags::kTextureArray;
    if (record.mipCount > 1)
        flags |= TempBufferFlags::kMipMap;
    // Bits map to the pool's depth format as 0 to 0, 16 to 1, and 24 or 32 to 2. The call below
    // also raises a volume depth or sample count of 0 to 1.
    const int depthFormat = record.depthBufferBits >= 24 ? 2 : record.depthBufferBits > 0 ? 1 : 0;
    RenderTexture* texture = pool->GetTempBuffer(record.width, record.height, std::max(1, record.volumeDepth), depthFormat, record.colorFormat, 0, flags,
                                                 std::max(1, record.msaaSamples), uint32_t(record.memoryless));
    // A negative filter mode leaves the texture with the one the pool gave it.
    if (texture != nullptr && record.filterMode >= 0)
        texture->SetFilterMode(record.filterMode);
    return texture;
}

// Accepts null, since a name may be paired with no texture. A texture that is still the active
// target is deactivated first; otherwise the device would keep drawing into one the pool may hand
// to someone else.
void ReleaseTemporaryRTObject(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    if (RenderTexture::GetActive() == texture)
        RenderTexture::SetActive(nullptr);
    if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
        pool->ReleaseTempBuffer(texture);
}
}

// Used by Destroy for a state's own list, and by callers that passed a list of their own to
// ExecuteCommandBuffer. The emptied list can be filled again, and a second call finds nothing to
// release.
void ReleaseCommandBufferTempRTs(dynamic_array<CommandBufferTempRT>& pairs)
{
    for (CommandBufferTempRT& pair : pairs)
        ReleaseTemporaryRTObject(pair.texture);
    pairs.clear_dealloc();
}

namespace
{
// Read once in each Prepare, so a newly installed resolver takes effect with the next buffer and
// not in the middle of a running one.
CommandBufferBuiltinTextureResolver g_CommandBufferBuiltinResolver = nullptr;
}

void SetCommandBufferBuiltinTextureResolver(CommandBufferBuiltinTextureResolver resolver) { g_CommandBufferBuiltinResolver = resolver; }

// Turns the buffer's instance ids into pointers, once per run. The tables are appended to without
// being emptied, so a state must be new or have been through Destroy. Materials must be resolved
// before the draw entries, which index into them. Each draw entry adds exactly one value to
// nodeIndices, which keeps the entry indices in the stream valid.
void CommandBufferState::Prepare(RenderingCommandBuffer& buffer, RenderNodeQueue* queue, dynamic_array<CommandBufferTempRT>* tempRTs,
                                 RenderTexture* cameraTargetOverride)
{
    owner = &buffer;
    // A caller's list lets temporaries live on past this buffer; the state's own list is released
    // by Destroy. The pointer may refer to a member of this very object, so a prepared state must
    // not be copied or moved.
    activeTempRTs = tempRTs != nullptr ? tempRTs : &ownTempRTs;
    // An id that does not resolve still takes a slot, as null. Skipping it would shift every later
    // index that the stream holds.
    for (int32_t id : buffer.GetRenderTextures())
        renderTextures.push_back(Resolve<RenderTexture>(id));
    for (int32_t id : buffer.GetTextures())
        textures.push_back(Resolve<Texture>(id));
    // The three material tables grow together, with null in all of them for a missing material.
    // Acquiring the shared data takes a reference that Destroy gives back.
    for (int32_t id : buffer.GetMaterials())
    {
        Material* material = Resolve<Material>(id);
        materials.push_back(material);
        materialShaders.push_back(material != nullptr ? material->GetShader() : nullptr);
        sharedMaterialData.push_back(material != nullptr ? material->AcquireSharedMaterialData() : nullptr);
    }
    for (RenderTexture*& target : builtinTargets)
        target = nullptr;
    // Without an override the camera target stays null. GetAndCheckRT accepts that for this type
    // alone, and commands then use the back buffer.
    if (cameraTargetOverride != nullptr)
        builtinTargets[kBuiltinRenderTextureCameraTarget] = cameraTargetOverride;
    // Asks for types 3 to 19 on every run, whether or not the buffer uses them. Types that give
    // null are reported only when a command asks for one.
    if (g_CommandBufferBuiltinResolver != nullptr)
        for (int type = kBuiltinRenderTextureCameraTarget + 1; type < kBuiltinRenderTextureCount; ++type)
            builtinTargets[type] = g_CommandBufferBuiltinResolver(type);
    for (const CommandBufferDrawEntry& entry : buffer.GetDrawEntries())
    {
        Material* material = Entry(materials, entry.materialIndex);
        // The entry needs its material and either a renderer or a mesh. The -1 makes the draw
        // commands skip it.
        if (material == nullptr || (entry.rendererInstanceID == 0 && entry.meshInstanceID == 0))
        {
            nodeIndices.push_back(-1);
            continue;
        }
        // Only entries flagged as instanced are held to this; the same material may still serve
        // ordinary draws of the buffer.
        if ((entry.flags & 1) != 0 && !material->GetEnableInstancingVariants())
        {
            LogOnceFormatted(kLogModeError, material->GetInstanceID(),
                             "CommandBuffer: material '%s' cannot be used with DrawMeshInstanced because it doesn't enable instancing.",
                             material->GetName());
            nodeIndices.push_back(-1);
            continue;
        }
        if (entry.rendererInstanceID != 0)
        {
            // The renderer's own node, appended to the caller's queue for this run.
            Renderer* renderer = Resolve<Renderer>(entry.rendererInstanceID);
            if (renderer == nullptr || queue == nullptr)
            {
                nodeIndices.push_back(-1);
                continue;
            }
            renderer->GetTransformInfo(); // the node copies the renderer's world data
            // The slot is taken before the fill is known to work, and nothing here removes it
            // again, hence the cleanup of a failed node below.
            const uint32_t position = queue->AddNode();
            RenderNodeLinearWriter writer(queue->GetAllocator());
            // The renderer type's own fill when it has one (as the render loops fill), else the
            // renderer's generic node.
            const uint32_t type = renderer->GetRendererData().GetRendererType() & (kRendererTypeCount - 1);
            // The type was masked with the type count less one, which keeps it inside the table as
            // long as that count is a power of two.
            const RendererTypeEntry& fill = GetRendererTypeEntry(int(type));
            int filled = -1;
            if (fill.mainThreadFill != nullptr)
            {
                // The context belongs to this one fill: setup makes it, and cleanup gets it back
                // whether or not the fill worked. It is null when the type has no setup.
                void* typeContext = fill.setup != nullptr ? fill.setup(0) : nullptr;
                const RenderNodeFillItem item = {renderer, nullptr, 1.0f};
                RenderNodeFillArgs args = {queue, &writer, typeContext, 0, position};
                // The fill reports how many nodes it wrote. One item was offered, so anything
                // above 0 means the node at position is ready.
                filled = fill.mainThreadFill(args, &item, 1) > 0 ? int(position) : -1;
                if (fill.cleanup != nullptr)
                    fill.cleanup(typeContext);
            }
            else
                filled = renderer->FillRenderNode(*queue, position, writer, 1.0f, 0);
            // The failed node stays in the queue. Clearing both callbacks keeps a later walk over
            // the queue from calling through whatever the fill left there.
            if (filled < 0)
            {
                RenderNode& node = queue->GetNode(position);
                node.m_DrawCallback = nullptr;
                node.m_CleanupCallback = nullptr;
            }
            nodeIndices.push_back(filled);
            continue;
        }
        // Mesh entries draw from the mesh itself; the index only marks the entry usable.
        nodeIndices.push_back(int(nodeIndices.size()));
    }
    // Set last: FindTempRTPair and GetAndCheckRT refuse to work until every table is in place.
    setUp = true;
}

// Releases only the state's own temporaries; those in a caller's list stay with the caller. The
// built-in targets and the list pointer keep their old values, and clearing setUp is what stops
// further lookups through them.
void CommandBufferState::Destroy()
{
    ReleaseCommandBufferTempRTs(ownTempRTs);
    renderTextures.clear_dealloc();
    textures.clear_dealloc();
    materials.clear_dealloc();
    materialShaders.clear_dealloc();
    // Gives back the reference Prepare took for each material that resolved, so this must wait
    // until the stream has run.
    for (SharedMaterialData* data : sharedMaterialData)
        if (data != nullptr)
            ReleaseSharedMaterialData(data);
    sharedMaterialData.clear_dealloc();
    nodeIndices.clear_dealloc();
    setUp = false;
}

// Returns the first pair with the name, so when a name was made twice the one nearer the front is
// found. The pointer goes into the list itself and holds only until the list next grows or
// shrinks.
CommandBufferTempRT* CommandBufferState::FindTempRTPair(int nameID)
{
    if (!setUp)
    {
        char message[512];
        std::snprintf(message, sizeof(message), "CommandBufferState %s FindTempRTPair %s called while command buffer is not setup for execution",
                      owner != nullptr ? owner->GetName().c_str() : "", std::to_string(nameID).c_str());
        ErrorString(message);
        return nullptr;
    }
    for (CommandBufferTempRT& pair : *activeTempRTs)
        if (pair.nameID == nameID)
            return &pair;
    return nullptr;
}

RenderTexture* CommandBufferState::GetTarget(const PluginTargetRef& target, const char* context)
{
    // An instance id decides alone: if it does not resolve the result is null, with no fallback to
    // the type or name and no message.
    if (target.renderTextureInstanceID != 0)
        return Resolve<RenderTexture>(target.renderTextureInstanceID);
    // Must start as null, because GetAndCheckRT can succeed without assigning it. Null therefore
    // means either a failed lookup or a target with no texture, such as the back buffer.
    RenderTexture* texture = nullptr;
    int32_t nameID = target.nameID;
    return GetAndCheckRT(target.builtinType, &nameID, context, texture) ? texture : nullptr;
}

// The result and the texture say different things. False means the lookup failed, a message was
// logged, and callers usually skip the command. True with a null texture means no render texture
// is named, which target-setting commands take as the back buffer. The built-in type is tried
// first and the name id only when the type is outside 1 to 19.
bool CommandBufferState::GetAndCheckRT(int builtinType, const int32_t* nameID, const char* context, RenderTexture*& texture)
{
    const char* bufferName = owner != nullptr ? owner->GetName().c_str() : "";
    if (!setUp)
    {
        char message[512];
        std::snprintf(message, sizeof(message), "CommandBufferState %s GetAndCheckRT called while command buffer is not setup for execution",
                      bufferName);
        ErrorString(message);
        return false;
    }
    // Looked up when the command runs, so it follows target changes made earlier in the same
    // buffer.
    if (builtinType == kBuiltinRenderTextureCurrentActive)
    {
        texture = RenderTexture::GetActive();
        return true;
    }
    if (builtinType >= 2 && builtinType < kBuiltinRenderTextureCount)
    {
        texture = builtinTargets[builtinType];
        if (texture != nullptr || builtinType == kBuiltinRenderTextureCameraTarget)
            return true;
        LogOnceFormatted(kLogModeScriptWarning, 0, "CommandBuffer: built-in render texture type %i not found while executing %s (%s)", builtinType,
                         bufferName, context);
        return false;
    }
    // With neither a type nor a name, texture is left as the caller passed it, which is why
    // callers start it at null.
    if (nameID == nullptr || *nameID == -1)
        return true;
    CommandBufferTempRT* pair = FindTempRTPair(*nameID);
    // A pair without a texture comes from a GetTemporaryRT that failed; it is treated like a name
    // never made.
    if (pair == nullptr || pair->texture == nullptr)
    {
        LogOnceFormatted(kLogModeScriptWarning, 0, "CommandBuffer: temporary render texture %s not found while executing %s (%s)",
                         std::to_string(*nameID).c_str(), bufferName, context);
        return false;
    }
    texture = pair->texture;
    return true;
}

// Walks the stream once: align, read the id, check the record's size, dispatch, step on. The state
// must come from Prepare on the same buffer, since records hold indices into its tables. A stream
// that ends early or has a bad record only ends the walk; the restore after the loop still
// happens.
void RunCommandBuffer(RenderingCommandBuffer& buffer, ShaderRenderState& context, RenderNodeQueue* queue, CommandBufferState& state, bool keepState,
                      int activeQueue)
{
    const dynamic_array<uint8_t>& stream = buffer.GetStream();
    // Returns before anything is saved or changed, so there is nothing to put back.
    if (stream.size() == 0 || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();

    SavedDeviceState saved;
    device.GetGlobalDepthBias(&saved.depthBias, &saved.slopeDepthBias);
    saved.scissorEnabled = device.IsScissorEnabled();
    saved.scissor = device.GetScissorRect();
    saved.view = device.GetViewMatrix();
    saved.world = device.GetWorldMatrix();
    saved.projection = device.GetProjectionMatrix();
    saved.colorCount = device.GetActiveRenderTargets(saved.colors, &saved.depth);
    saved.colorTexture = RenderTexture::GetActive();
    saved.mipLevel = device.GetActiveMipLevel();
    // Kept whole so that a run started from within another one gives back bit 0 still set.
    saved.contextWord = context.word;
    context.word |= 1;
    // Queue 3 is the one that needs no switch; after the walk the device is set back to it.
    if (activeQueue != 3)
        device.SetActiveQueue(activeQueue);

    // Targets and scissor are put back only if a command touched them. Depth bias and matrices
    // have no such flag and are restored after every run that does not keep its state.
    bool targetsChanged = false, scissorChanged = false;
    // The shadow map command 36 changed last, and the filter mode it had.
    RenderTexture* shadowSampled = nullptr;
    int shadowSampledFilter = 0;
    const uint8_t* data = stream.data();
    const size_t size = stream.size();
    size_t position = 0;
    // Stands for no previous command, so a message about the first one shows 49.
    uint32_t previous = kRenderCommandCount;
    while (position < size)
    {
        // Payloads of any byte length can leave the position off a 4-byte boundary: 13 moves to
        // 16, 16 stays. The writer has to pad by the same rule or every later id is misread.
        position = (position + 3) & ~size_t(3);
        if (position + 4 > size)
            break;
        const uint32_t id = Read<uint32_t>(data + position);
        position += 4;
        // The record size of an unknown id is not known either, so there is no way to find the
        // next command and the walk ends.
        if (id >= kRenderCommandCount)
        {
            LogOnceFormatted(kLogModeError, 0, "Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s", int(id), int(previous),
                             buffer.GetName().c_str());
            break;
        }
        // Padding goes between the id and its record. An id at 8 ends at 12 and its record starts
        // at 16; an id at 4 ends at 8 and needs none.
        if (RenderCommandRecordHoldsPointers(id))
            position = (position + 7) & ~size_t(7);
        // The fixed part must fit before anything is read from it, because the variable records
        // keep their count inside it.
        uint32_t recordSize = GetRenderCommandRecordSize(id);
        if (position + recordSize > size)
            break;
        const uint8_t* record = data + position;
        // The variable records carry their element count.
        if (id == kRenderCommandSetComputeValueParam)
            recordSize += Read<uint32_t>(record + 8);
        else if (id >= kRenderCommandSetGlobalFloatArray && id <= kRenderCommandSetGlobalMatrixArray)
            recordSize += uint32_t(std::max(0, Read<int32_t>(record + 4))) * (id == 30 ? 4u : id == 31 ? 16u : 64u);
        // Checks again with the payload included. For a vector array, a count of 3 at offset 4
        // adds 3 * 16 = 48 bytes, and a negative count adds none; a compute value record adds the
        // byte count found at offset 8.
        if (position + recordSize > size)
        {
            ErrorString("RenderingCommandBuffer: command record runs past the end of the stream");
            break;
        }

        // A break inside a case leaves only the switch, so a command whose references do not
        // resolve is passed over and the walk goes on with the next one.
        switch (id)
        {
        case kRenderCommandDrawRenderer:
            CommandBufferDrawRenderer(device, record, state, queue, context);
            break;
        case kRenderCommandDrawMeshInstanced:
        case kRenderCommandDrawMeshInstancedIndirect:
            CommandBufferDrawMeshInstanced(device, record, id == kRenderCommandDrawMeshInstancedIndirect, state, buffer, context);
            break;
        case kRenderCommandSetComputeValueParam:
            // The values themselves begin at offset 12, directly after shader id, name id and byte
            // count.
            if (ComputeShader* shader = ComputeShader::FindByInstanceID(Read<int32_t>(record)))
                shader->SetValueParam(Read<int32_t>(record + 4), int(Read<uint32_t>(record + 8)), record + 12);
            break;
        case kRenderCommandSetComputeTextureParam:
        {
            ComputeShader* shader = ComputeShader::FindByInstanceID(Read<int32_t>(record));
            if (shader == nullptr)
                break;
            // This record holds the texture's instance id itself, not a side-table index. Only
            // when that gives nothing are the type at 16 and the name at 20 tried.
            Texture* texture = Resolve<Texture>(Read<int32_t>(record + 12));
            if (texture == nullptr)
            {
                int32_t targetName = Read<int32_t>(record + 20);
                RenderTexture* target = nullptr;
                if (state.GetAndCheckRT(Read<int32_t>(record + 16), &targetName, "SetComputeTextureParam", target) && target != nullptr)
                    texture = RenderTexture::CreateIfNeeded(target);
            }
            // Without a texture the default one is bound, so the kernel does not keep what an
            // earlier command gave that name.
            if (texture != nullptr)
                shader->SetTextureParam(Read<int32_t>(record + 4), Read<int32_t>(record + 8), texture->GetTextureID(), texture->GetDimension(), false,
                                        !texture->IsRandomWriteEnabled());
            else
                shader->SetTextureParam(Read<int32_t>(record + 4), Read<int32_t>(record + 8), GetDefaultTextureIDForDimension(2), 2, false, true);
            break;
        }
        case kRenderCommandSetComputeBufferParam:
            if (ComputeShader* shader = ComputeShader::FindByInstanceID(Read<int32_t>(record)))
                shader->SetBufferParam(Read<int32_t>(record + 4), Read<int32_t>(record + 8), Read<uint32_t>(record + 12), false);
            break;
        case kRenderCommandDispatchCompute:
        {
            ComputeShader* shader = ComputeShader::FindByInstanceID(Read<int32_t>(record));
            if (shader == nullptr)
                break;
            const int kernel = Read<int32_t>(record + 4);
            const uint32_t arguments = Read<uint32_t>(record + 20);
            // One record serves both kinds of dispatch. Argument buffer id 0 selects the group
            // counts at 8, 12 and 16; any other id selects the indirect form with its byte offset
            // at 24.
            if (arguments == 0)
                shader->DispatchComputeShader(kernel, Read<int32_t>(record + 8), Read<int32_t>(record + 12), Read<int32_t>(record + 16), &context);
            else
                shader->DispatchComputeShaderIndirect(kernel, arguments, Read<uint32_t>(record + 24), &context);
            break;
        }
        case kRenderCommandCopyCounterValue:
        {
            // These are raw pointers, not instance ids, so both buffers must still exist when the
            // command runs.
            ComputeBuffer* source = Read<ComputeBuffer*>(record);
            ComputeBuffer* destination = Read<ComputeBuffer*>(record + 8);
            if (source != nullptr && destination != nullptr)
                ComputeBuffer::CopyCount(*source, *destination, Read<uint32_t>(record + 16));
            break;
        }
        case kRenderCommandSetRenderTargetMulti:
        {
            // Record: count at 0, then eight slots each of texture index (4), built-in type (36)
            // and name id (68), the depth target at 100, mip, face and slice at 112 to 120, and
            // the load and store bytes from 124. The slots have fixed places whatever the count
            // is, so colour 2 has its type at 36 + 8 = 44.
            const int count = Read<int32_t>(record);
            // The limit matches the local array and the eight slots of the record.
            if (count < 1 || count > 8)
                break;
            RenderSurfaceBase* colors[8] = {};
            RenderTexture* first = nullptr;
            // One colour target that cannot be found drops the whole command, and the targets set
            // before stay active.
            bool resolved = true;
            for (int i = 0; i < count && resolved; ++i)
            {
                RenderTexture* target = Entry(state.renderTextures, Read<int32_t>(record + 4 + 4 * i));
                int32_t nameID = Read<int32_t>(record + 68 + 4 * i);
                // A target that resolves to no texture, or whose texture cannot be created, uses
                // the back buffer's surface.
                if (target == nullptr && !state.GetAndCheckRT(Read<int32_t>(record + 36 + 4 * i), &nameID, "SetRenderTarget color buffer", target))
                    resolved = false;
                else if (target != nullptr && RenderTexture::CreateIfNeeded(target) != nullptr)
                    colors[i] = target->GetColorSurface();
                else
                    colors[i] = device.GetBackBufferColorSurface();
                if (i == 0)
                    first = target;
                CommandBufferCarryActions(colors[i], record[124 + i], record[132 + i]);
            }
            if (!resolved)
                break;
            TargetRef depthRef = Read<TargetRef>(record + 100);
            RenderTexture* depthTarget = Entry(state.renderTextures, depthRef.textureIndex);
            if (depthTarget == nullptr && !state.GetAndCheckRT(depthRef.builtinType, &depthRef.nameID, "SetRenderTarget depth buffer", depthTarget))
                break;
            RenderSurfaceBase* depth = depthTarget != nullptr && RenderTexture::CreateIfNeeded(depthTarget) != nullptr ? depthTarget->GetDepthSurface()
                                                                                                                       : device.GetBackBufferDepthSurface();
            // Has to come before SetActiveMRT, as the colour actions do, because that call sets up
            // the targets.
            CommandBufferCarryActions(depth, record[140], record[141]);
            RenderTexture::SetActiveMRT(count, colors, depth, first, Read<int32_t>(record + 112), Read<int32_t>(record + 116), Read<int32_t>(record + 120), 0);
            targetsChanged = true;
            break;
        }
        case kRenderCommandSetRandomWriteTarget:
        {
            TargetRef ref = Read<TargetRef>(record + 4);
            RenderTexture* target = Entry(state.renderTextures, ref.textureIndex);
            if (target == nullptr && !state.GetAndCheckRT(ref.builtinType, &ref.nameID, "SetRWTexture target", target))
                break;
            // Id 0 is bound when there is no texture, when it lacks random write or when it cannot
            // be created, so the slot does not keep an older binding. Only a failed lookup, which
            // breaks out above, leaves the slot as it was.
            TextureID bound = 0;
            if (target != nullptr && !target->IsRandomWriteEnabled())
                LogOnceFormatted(kLogModeError, target->GetInstanceID(),
                                 "CommandBuffer: RenderTexture '%s' cannot be used with SetRandomWriteTarget because it does not have random write enabled",
                                 target->GetName());
            else if (target != nullptr && RenderTexture::CreateIfNeeded(target) != nullptr)
                bound = target->GetTextureID();
            device.SetRandomWriteTargetTexture(Read<int32_t>(record), bound);
            break;
        }
        case kRenderCommandSetRandomWriteBuffer:
        {
            ComputeBuffer* computeBuffer = Read<ComputeBuffer*>(record + 8);
            // A zero byte at 4 means the counter is not preserved: it is reset before the buffer
            // is bound. Without a buffer the slot gets id 0.
            if (computeBuffer != nullptr && record[4] == 0)
                ComputeBuffer::SetCounterValue(*computeBuffer, 0);
            device.SetRandomWriteTargetBuffer(Read<int32_t>(record), computeBuffer != nullptr ? computeBuffer->GetBufferID() : 0);
            break;
        }
        case kRenderCommandSetGlobalTexture:
        {
            TargetRef ref = Read<TargetRef>(record + 4);
            Texture* texture = Entry(state.textures, ref.textureIndex);
            // Type -1 marks a record that meant one particular texture. If that is gone no other
            // target is tried, and the empty binding below replaces the property.
            if (texture == nullptr && ref.builtinType != -1)
            {
                RenderTexture* target = nullptr;
                if (!state.GetAndCheckRT(ref.builtinType, &ref.nameID, "SetGlobalTexture", target))
                    break;
                texture = target != nullptr ? RenderTexture::CreateIfNeeded(target) : nullptr;
            }
            // Stays zeroed when there is no texture and is still written to the sheet, so an
            // earlier texture under this name does not remain.
            TextureBindingInfo info = {};
            if (texture != nullptr)
                FillTextureBindingInfo(info, texture, false);
            FastTexturePropertyName name(Read<int32_t>(record));
            context.sheet.SetTextureFromBindingInfo(name, info);
            break;
        }
        case kRenderCommandSetShadowSamplingMode:
        {
            TargetRef ref = Read<TargetRef>(record);
            RenderTexture* target = Entry(state.renderTextures, ref.textureIndex);
            if (target == nullptr && !state.GetAndCheckRT(ref.builtinType, &ref.nameID, "Shadowmap", target))
                break;
            // Anything but a render texture of colour format 3 is passed over without a message.
            if (target == nullptr || target->GetColorFormat() != 3)
                break;
            const int mode = Read<int32_t>(record + 12);
            shadowSampled = target;
            // Must be read before SetFilterMode(0) below, or the end of the run would put back 0
            // instead of the map's own filter.
            shadowSampledFilter = target->GetFilterMode();
            target->SetShadowSamplingMode(mode);
            if (mode == 1)
                target->SetFilterMode(0);
            break;
        }
        case kRenderCommandInsertGPUFence:
            device.InsertGPUFence(Read<GPUFence*>(record), int(Read<uint32_t>(record + 8)));
            break;
        case kRenderCommandWaitOnGPUFence:
            device.WaitOnGPUFence(Read<GPUFence*>(record), int(Read<uint32_t>(record + 8)));
            break;
        case kRenderCommandIssuePluginEventAndData:
            device.InvokePluginEventAndData(Read<GfxPluginEventDataCallback>(record), Read<int32_t>(record + 8), Read<void*>(record + 16));
            break;
        case kRenderCommandIssuePluginCustomBlit:
        {
            // The callback is invoked even if one side does not resolve; it then sees texture id 0
            // or a null destination. Only the destination is created on demand.
            RenderTexture* source = state.GetTarget(Read<PluginTargetRef>(record + 12), "Plugin Custom Blit Source");
            RenderTexture* destination = state.GetTarget(Read<PluginTargetRef>(record + 24), "Plugin Custom Blit Destination");
            PluginCustomBlitParams params{};
            params.sourceTexture = source != nullptr ? source->GetTextureID() : 0;
            params.destination = destination != nullptr && RenderTexture::CreateIfNeeded(destination) != nullptr ? destination->GetColorSurface() : nullptr;
            params.command = Read<uint32_t>(record + 8);
            params.parameter = Read<uint32_t>(record + 36);
            params.flags = Read<uint32_t>(record + 40);
            device.InvokePluginCustomBlit(Read<GfxPluginEventDataCallback>(record), &params);
            break;
        }
        case kRenderCommandIssuePluginCustomTextureUpdate:
        {
            PluginTextureUpdateParams update{};
            // The record has the two values in the opposite order: the texture id at 8 goes to
            // word 3, the plug-in's own value at 12 to word 2.
            update.words[2] = Read<uint32_t>(record + 12);
            update.words[3] = Read<uint32_t>(record + 8);
            device.InvokePluginTextureUpdate(Read<GfxPluginEventDataCallback>(record), &update);
            break;
        }
        case kRenderCommandReserved38:
        case kRenderCommandReserved39:
            break;
        case kRenderCommandDrawMesh:
            DrawMeshCommand(device, record, state, buffer, context);
            break;
        case kRenderCommandDrawProcedural:
        case kRenderCommandDrawProceduralIndirect:
            DrawProceduralCommand(device, record, id == kRenderCommandDrawProceduralIndirect, state, buffer, context);
            break;
        case kRenderCommandSetRenderTarget:
        {
            TargetRef ref = Read<TargetRef>(record);
            RenderTexture* target = Entry(state.renderTextures, ref.textureIndex);
            if (target == nullptr && !state.GetAndCheckRT(ref.builtinType, &ref.nameID, "SetRenderTarget", target))
                break;
            // Creation comes first because the surfaces that receive the actions belong to the
            // created texture. Both must precede SetActive, which sets up the target.
            if (target != nullptr && RenderTexture::CreateIfNeeded(target) != nullptr)
            {
                CommandBufferCarryActions(target->GetColorSurface(), record[24], record[25]);
                CommandBufferCarryActions(target->GetDepthSurface(), record[26], record[27]);
            }
            // A null target is passed on as it is and selects the back buffer.
            RenderTexture::SetActive(target, Read<int32_t>(record + 12), Read<int32_t>(record + 16), Read<int32_t>(record + 20));
            targetsChanged = true;
            break;
        }
        case kRenderCommandSetViewport:
            device.SetViewport(Read<RectInt>(record));
            break;
        case kRenderCommandEnableScissorRect:
            device.SetScissorRect(Read<RectInt>(record));
            scissorChanged = true;
            break;
        case kRenderCommandDisableScissorRect:
            device.DisableScissor();
            scissorChanged = true;
            break;
        case kRenderCommandCopyTexture:
        {
            // Record: source target at 0 with six integers from 12 (element, mip, x, y, width,
            // height), destination target at 36 with four from 48 (element, mip, x, y), and the
            // form at 64.
            TargetRef src = Read<TargetRef>(record);
            TargetRef dst = Read<TargetRef>(record + 36);
            Texture* source = Entry(state.textures, src.textureIndex);
            Texture* destination = Entry(state.textures, dst.textureIndex);
            RenderTexture* rt = nullptr;
            if (source == nullptr && state.GetAndCheckRT(src.builtinType, &src.nameID, "Copy source", rt))
                source = rt;
            // Cleared again because GetAndCheckRT may succeed without assigning; otherwise the
            // source's texture would be taken for the destination.
            rt = nullptr;
            if (destination == nullptr && state.GetAndCheckRT(dst.builtinType, &dst.nameID, "Copy destination", rt))
                destination = RenderTexture::CreateIfNeeded(rt) != nullptr ? rt : nullptr;
            // A copy needs a texture on both sides, so one that resolves to the back buffer is
            // passed over.
            if (source == nullptr || destination == nullptr)
                break;
            const int32_t* v = reinterpret_cast<const int32_t*>(record + 12);
            int32_t values[6], dv[4];
            std::memcpy(values, v, sizeof(values));
            std::memcpy(dv, record + 48, sizeof(dv));
            // Forms 2 and 3 use only the leading values, element and then mip; the other numbers
            // in the record are not looked at. An unknown form copies nothing.
            switch (Read<int32_t>(record + 64))
            {
            case 1: Graphics::CopyTexture(source, destination); break;
            case 2: Graphics::CopyTextureElement(source, values[0], destination, dv[0]); break;
            case 3: Graphics::CopyTextureMip(source, values[0], values[1], destination, dv[0], dv[1]); break;
            case 4:
                Graphics::CopyTextureRegion(source, values[0], values[1], values[2], values[3], values[4], values[5], destination, dv[0], dv[1], dv[2],
                                            dv[3]);
                break;
            default: break;
            }
            break;
        }
        case kRenderCommandConvertTexture:
            Graphics::ConvertTexture(Entry(state.textures, Read<int32_t>(record)), Read<int32_t>(record + 4),
                                     Entry(state.textures, Read<int32_t>(record + 8)), Read<int32_t>(record + 12));
            break;
        case kRenderCommandBlit:
        {
            TargetRef src = Read<TargetRef>(record);
            TargetRef dst = Read<TargetRef>(record + 12);
            Texture* source = Entry(state.textures, src.textureIndex);
            RenderTexture* rt = nullptr;
            // A source that cannot be found does not stop the blit, which then runs with a null
            // source. A missing destination does stop it.
            if (source == nullptr && state.GetAndCheckRT(src.builtinType, &src.nameID, "Blit source", rt))
                source = rt;
            RenderTexture* destination = Entry(state.renderTextures, dst.textureIndex);
            if (destination == nullptr && !state.GetAndCheckRT(dst.builtinType, &dst.nameID, "Blit destination", destination))
                break;
            Material* material = Entry(state.materials, Read<int32_t>(record + 24));
            const int pass = Read<int16_t>(record + 28);
            const float scaleX = Read<float>(record + 32), scaleY = Read<float>(record + 36);
            const float offsetX = Read<float>(record + 40), offsetY = Read<float>(record + 44);
            // Also reached when the recorded material no longer resolves; the blit then becomes a
            // plain copy.
            if (material == nullptr)
                material = GetBlitMaterial(kBlitMaterialCopy);
            // The active target is already bound, so the blit is told to bind the destination only
            // in the other cases.
            const uint32_t flags = dst.builtinType != kBuiltinRenderTextureCurrentActive ? uint32_t(kBlitBindDestination) : 0u;
            ImageFilters::BlitWithMaterial(context, source, destination, 0, material, pass, flags, -1, Vector2f(scaleX, scaleY), Vector2f(offsetX, offsetY));
            // Set for every blit, so the target that was active before the buffer is put back at
            // the end.
            targetsChanged = true;
            break;
        }
        case kRenderCommandClearRenderTarget:
        {
            const ColorRGBAf color = Read<ColorRGBAf>(record);
            GraphicsHelper::Clear(Read<uint32_t>(record + 16), color, Read<float>(record + 20), int(Read<uint32_t>(record + 24)), context);
            break;
        }
        case kRenderCommandGetTemporaryRT:
        {
            const CommandBufferTemporaryRTRecord temp = Read<CommandBufferTemporaryRTRecord>(record);
            RenderTexture* texture = CreateTemporaryRT(temp);
            // Added even when no texture was made, so that a later release still finds the name.
            // It goes to the caller's list when one was given and can then be used by the buffers
            // that follow.
            state.activeTempRTs->push_back(CommandBufferTempRT{temp.nameID, 0, texture});
            break;
        }
        case kRenderCommandReleaseTemporaryRT:
        {
            // A name that was never made, or has been released already, is ignored without a
            // message.
            if (CommandBufferTempRT* pair = state.FindTempRTPair(Read<int32_t>(record)))
            {
                // The last pair moves into the freed place, so nothing else shifts but the order
                // changes. With names 7, 9, 7 in the list, releasing 7 leaves the later 7 first
                // and 9 second, and the next use of 7 finds that remaining one. When the pair is
                // itself the last, it is copied onto itself and dropped.
                ReleaseTemporaryRTObject(pair->texture);
                *pair = state.activeTempRTs->back();
                state.activeTempRTs->pop_back();
            }
            break;
        }
        case kRenderCommandSetGlobalFloat:
            context.sheet.SetFloat(Read<int32_t>(record), 0, Read<float>(record + 4));
            break;
        case kRenderCommandSetGlobalVector:
        {
            float value[4];
            std::memcpy(value, record + 4, sizeof(value));
            const uint32_t name = Read<uint32_t>(record);
            const uint32_t index = name & kBuiltinPropertyIndexMask;
            // The name carries its kind in its bits. Built-in vectors live in the device's own
            // parameter values and not in the sheet, so they need the other path; a built-in index
            // outside the table is ignored.
            if ((name & kBuiltinPropertyKindMask) != kBuiltinPropertyVectorBits)
                context.sheet.SetVector(int32_t(name), value, 0);
            else if (index < kShaderBuiltinVectorCount)
                device.GetBuiltinParamValues().SetVectorParam(int(index), Vector4f(value[0], value[1], value[2], value[3]));
            break;
        }
        case kRenderCommandSetGlobalMatrix:
        {
            const uint32_t name = Read<uint32_t>(record);
            const uint32_t index = name & kBuiltinPropertyIndexMask;
            // Works as for vectors, with the matrix kind and table. The matrix starts at offset 4,
            // which is why it is copied out by Read.
            if ((name & kBuiltinPropertyKindMask) != kBuiltinPropertyMatrixBits)
                context.sheet.SetMatrix(int32_t(name), Read<Matrix4x4f>(record + 4), 0);
            else if (index < kShaderBuiltinMatrixCount)
                device.GetBuiltinParamValues().SetMatrixParam(int(index), Read<Matrix4x4f>(record + 4));
            break;
        }
        case kRenderCommandSetGlobalBuffer:
            context.sheet.SetBuffer(Read<int32_t>(record), Read<uint32_t>(record + 4), 0);
            break;
        case kRenderCommandSetGlobalFloatArray:
        case kRenderCommandSetGlobalVectorArray:
        case kRenderCommandSetGlobalMatrixArray:
        {
            const int type = id == kRenderCommandSetGlobalFloatArray    ? ShaderPropertySheet::kFloat
                             : id == kRenderCommandSetGlobalVectorArray ? ShaderPropertySheet::kVector
                                                                        : ShaderPropertySheet::kMatrix;
            // The count is in elements, not bytes: 2 matrices are recorded as 2 and take up 128
            // bytes from offset 8.
            context.sheet.SetArray(Read<int32_t>(record), type, record + 8, Read<int32_t>(record + 4));
            break;
        }
        case kRenderCommandClearRandomWriteTargets:
            device.ClearRandomWriteTargets();
            break;
        case kRenderCommandIssuePluginEvent:
            if (GfxPluginEventCallback callback = Read<GfxPluginEventCallback>(record))
                device.InvokePluginEvent(callback, Read<int32_t>(record + 8));
            break;
        case kRenderCommandRequestBufferReadback:
        {
            ComputeBuffer* computeBuffer = Read<ComputeBuffer*>(record);
            // The stream holds the script object as a bare pointer. The handle taken at recording
            // keeps it alive, so the buffer must not be cleared before the command has run.
            ScriptingObjectPtr callback = Read<ScriptingObjectPtr>(record + 16);
            AsyncGPUReadbackManager* manager = GetAsyncGPUReadbackManager();
            AsyncReadbackHandle handle;
            if (manager != nullptr)
                handle = manager->RequestBuffer(computeBuffer, Read<uint32_t>(record + 8), Read<uint32_t>(record + 12));
            AttachOrFailReadbackCallback(handle, callback);
            break;
        }
        case kRenderCommandSetShaderKeyword:
        {
            const int32_t keyword = Read<int32_t>(record);
            // Indices outside 0 to 255 are ignored. The change goes into the caller's context,
            // where the passes of later commands and later buffers see it.
            if (keyword >= 0 && keyword < 256)
                context.keywords.Set(ShaderKeyword(keyword), record[4] != 0);
            break;
        }
        case kRenderCommandSetViewProjectionMatrices:
        {
            // The projection matrix is at 0 and the view at 64, followed by one byte for each that
            // tells whether it is to be set.
            const bool setProjection = record[128] != 0, setView = record[129] != 0;
            if (setProjection)
                device.SetProjectionMatrix(Read<Matrix4x4f>(record));
            // The view is set after the projection, and the explicit update of the combined matrix
            // is made only when no view follows. The restore at the end of the run uses the same
            // order.
            if (setView)
                device.SetViewMatrix(Read<Matrix4x4f>(record + 64));
            else if (setProjection)
                device.UpdateViewProjectionMatrix();
            break;
        }
        case kRenderCommandSetGlobalDepthBias:
            device.SetGlobalDepthBias(Read<float>(record), Read<float>(record + 4));
            break;
        case kRenderCommandGenerateMips:
            // Looked up by instance id at this point, so a texture destroyed since recording is
            // passed over.
            if (RenderTexture* texture = Resolve<RenderTexture>(Read<int32_t>(record)))
                texture->GenerateMips();
            break;
        case kRenderCommandSetInvertCulling:
            device.SetUserBackfaceMode(record[0] != 0);
            break;
        case kRenderCommandRequestTextureReadback:
        {
            Texture* texture = Read<Texture*>(record);
            const uint32_t* v = reinterpret_cast<const uint32_t*>(record + 8);
            uint32_t values[8];
            // The manager takes the words in the order 0, 1, 4, 2, 5, 3, 6, 7, which pairs 1 with
            // 4, 2 with 5 and 3 with 6. A change to the record has to keep this mapping in step.
            std::memcpy(values, v, sizeof(values));
            ScriptingObjectPtr callback = Read<ScriptingObjectPtr>(record + 40);
            AsyncGPUReadbackManager* manager = GetAsyncGPUReadbackManager();
            AsyncReadbackHandle handle;
            if (manager != nullptr)
                handle = manager->RequestTexture(texture, int(values[0]), int(values[1]), int(values[4]), int(values[2]), int(values[5]),
                                                 int(values[3]), int(values[6]), TextureFormat(values[7]));
            AttachOrFailReadbackCallback(handle, callback);
            break;
        }
        default:
            break;
        }
        // Only reports: the command has been carried out already, and the walk goes on.
        if (activeQueue != 3 && !IsAsyncComputeCommand(id))
            LogOnceFormatted(kLogModeError, 0,
                             "Command buffer %s contains at least one command (command type: %d) that is not suitable to be executed in async compute: "
                             "(previous command: %d)",
                             buffer.GetName().c_str(), int(id), int(previous));
        // Steps over the whole record, payload included, even when the command did nothing.
        position += recordSize;
        previous = id;
    }

    // Done before the keepState test, so the queue is put back even when everything else is kept.
    if (activeQueue != 3)
        device.SetActiveQueue(3);
    // The caller then takes over targets, matrices, scissor, depth bias and shadow sampling as the
    // buffer left them, together with bit 0 of the context word.
    if (keepState)
        return;
    if (shadowSampled != nullptr)
    {
        shadowSampled->SetShadowSamplingMode(0);
        shadowSampled->SetFilterMode(shadowSampledFilter);
    }
    // An active render texture is made active again as such, and a null one with no colour
    // surfaces goes back the same way. Surfaces that were bound without an active texture can be
    // restored only from the saved pointers.
    if (targetsChanged)
    {
        // Flag bit 0 keeps the viewport: a buffer's viewport stays for what follows.
        if (saved.colorTexture != nullptr || saved.colorCount == 0)
            RenderTexture::SetActive(saved.colorTexture, saved.mipLevel, 0, 0, 1);
        else
            RenderTexture::SetActiveMRT(saved.colorCount, saved.colors, saved.depth, nullptr, saved.mipLevel, 0, 0, 1);
    }
    context.word = saved.contextWord;
    device.SetGlobalDepthBias(saved.depthBias, saved.slopeDepthBias);
    if (scissorChanged)
    {
        if (saved.scissorEnabled)
            device.SetScissorRect(saved.scissor);
        else
            device.DisableScissor();
    }
    // Projection before view, as in the command that sets both; the world matrix comes last.
    device.SetProjectionMatrix(saved.projection);
    device.SetViewMatrix(saved.view);
    device.SetWorldMatrix(saved.world);
}

// The state lives for this one call. Renderer nodes that Prepare added remain in the caller's
// queue afterwards. With a null tempRTs, temporaries the buffer forgot to release go back in
// Destroy; with a list, the caller has to release them through ReleaseCommandBufferTempRTs.
void ExecuteCommandBuffer(RenderingCommandBuffer& buffer, ShaderRenderState& context, RenderNodeQueue* queue, bool keepState,
                          dynamic_array<CommandBufferTempRT>* tempRTs, int activeQueue, RenderTexture* cameraTargetOverride)
{
    CommandBufferState state;
    state.Prepare(buffer, queue, tempRTs, cameraTargetOverride);
    RunCommandBuffer(buffer, context, queue, state, keepState, activeQueue);
    state.Destroy();
}

void RenderEventCommandBuffers::Execute(int eventIndex, int mask, ShaderRenderState& context, RenderNodeQueue* queue)
{
    // An event index outside the list is ignored without a message.
    if (eventIndex < 0 || eventIndex >= m_EventCount)
        return;
    for (size_t i = 0; i < m_Buffers[eventIndex].size(); ++i)
    {
        RenderingCommandBuffer* buffer = m_Buffers[eventIndex][i];
        // A buffer with mask 6 runs for mask 4, since they share a bit, and is skipped for mask 1.
        if (buffer == nullptr || (m_Masks[eventIndex][i] & mask) == 0)
            continue;
        // Each buffer gets its own state and no shared list, so temporaries made by one cannot be
        // found by the next. The device state is put back between buffers, while global properties
        // and keywords carry over.
        ExecuteCommandBuffer(*buffer, context, queue, false, nullptr, buffer->GetQueue(), nullptr);
    }
}

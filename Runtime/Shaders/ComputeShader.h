#pragma once

// Running compute kernels: binding textures and buffers to a kernel's parameters (explicitly or
// from a property sheet at every dispatch), checking that every parameter is bound, and handing
// the kernel's program, constants and resources to the device. Also the three operations on
// compute buffers that dispatching code uses.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/ComputeShaderData.h"

#include <cstdint>

class GfxDevice;
class ShaderPropertySheet;
struct ShaderRenderState;

// A compute buffer: element count and stride, its kind bits, and the device buffer behind its id
// (which may not exist yet).
class ComputeBuffer
{
public:
    // Kinds whose buffers carry a hidden counter.
    enum { kTypeAppend = 2, kTypeCounter = 4 };

    ComputeBuffer(uint32_t count, uint32_t stride, uint32_t typeFlags, ComputeBufferID id, GfxBuffer* deviceBuffer)
        : m_Count(count), m_Stride(stride), m_TypeFlags(typeFlags), m_BufferID(id), m_DeviceBuffer(deviceBuffer) {}

    uint32_t GetCount() const { return m_Count; }
    uint32_t GetStride() const { return m_Stride; }
    uint32_t GetTypeFlags() const { return m_TypeFlags; }
    ComputeBufferID GetBufferID() const { return m_BufferID; }
    GfxBuffer* GetDeviceBuffer() const { return m_DeviceBuffer; }
    void SetDeviceBuffer(GfxBuffer* buffer) { m_DeviceBuffer = buffer; }
    bool HasCounter() const { return (m_TypeFlags & (kTypeAppend | kTypeCounter)) != 0; }

    // Uploads whole elements of data at a byte offset that is a multiple of the stride, clipped
    // to the buffer; anything else uploads nothing.
    static void SetData(ComputeBuffer& buffer, GfxDevice& device, const void* data, size_t size, size_t offset);
    // Sets the hidden counter of a buffer that has one.
    static void SetCounterValue(ComputeBuffer& buffer, uint32_t value);
    // Copies the source's counter (4 bytes) into the destination at a byte offset. An offset
    // whose 4 bytes do not lie inside the destination is refused with an error.
    static void CopyCount(ComputeBuffer& source, ComputeBuffer& destination, uint32_t dstOffsetBytes);

private:
    uint32_t m_Count;
    uint32_t m_Stride;
    uint32_t m_TypeFlags;
    ComputeBufferID m_BufferID;
    GfxBuffer* m_DeviceBuffer;
};

// Whether a texture may not be bound now (a texture still streaming in, for instance); the
// texture classes install it. Without one every texture may be bound.
typedef bool (*ComputeTextureDeferCheck)(TextureID texture);
void SetComputeTextureDeferCheck(ComputeTextureDeferCheck check);

class ComputeShader
{
public:
    enum { kMaxTextures = 64, kMaxBuffers = 16, kMaxRandomWrites = 8 };
    // Sheet-bound parameter kinds (the sheet's property types).
    enum { kSheetTexture = 3, kSheetBuffer = 4 };

    struct RandomWriteBinding
    {
        bool isBuffer;
        ComputeBufferID buffer;
        TextureID texture;
        int dimension;
    };
    struct SheetBoundResource
    {
        int nameID;
        int type;
    };
    // What is bound to one kernel's parameters, in the order of the variant's lists.
    struct KernelBindings
    {
        TextureID textures[kMaxTextures];
        int textureDimensions[kMaxTextures];
        ComputeBufferID buffers[kMaxBuffers];
        RandomWriteBinding randomWrites[kMaxRandomWrites];
        dynamic_array<SheetBoundResource> sheetBound;

        KernelBindings();
    };

    ComputeShader(int32_t instanceID, const char* name);
    ~ComputeShader();

    int32_t GetInstanceID() const { return m_InstanceID; }
    // The live shader with that instance id (recorded command streams name shaders by id); null
    // for 0 or an id no live shader has.
    static ComputeShader* FindByInstanceID(int32_t instanceID);
    // Sets a value parameter from raw bytes (a float, vector or matrix, or an array of them).
    void SetValueParam(int name, int byteCount, const void* values);
    const char* GetName() const { return m_Name.c_str(); }
    ComputeShaderData& GetData() { return m_Data; }

    // The variant of the running device (appended empty when there is none).
    ComputeProgramVariant& GetActiveVariant();
    int GetKernelCount();

    // Lays the binding state out for the active variant: nothing bound, every uniform, texture
    // and buffer parameter sheet-bound.
    void SetupBindings();

    bool SetTextureParam(int kernel, int name, TextureID textureId, int dimension, bool fromSheet, bool notRandomWritable);
    bool SetBufferParam(int kernel, int name, ComputeBufferID buffer, bool fromSheet);
    bool ValidateKernelBindings(int kernel);
    // Null renderState: the global render state.
    bool PrepareDispatch(int kernel, const ShaderRenderState* renderState);
    bool DispatchComputeShader(int kernel, int groupsX, int groupsY, int groupsZ, const ShaderRenderState* renderState);
    bool DispatchComputeShaderIndirect(int kernel, ComputeBufferID argsBuffer, uint32_t argsOffset, const ShaderRenderState* renderState);

    const KernelBindings* GetKernelBindings(int kernel) const;

private:
    void EnsureBindings();
    void RemoveSheetBound(int kernel, int name);
    void ApplySheetUniforms(const ShaderPropertySheet* sheet, ComputeProgramVariant& variant);
    void ClearDirtyBits(const ComputeShaderKernel& kernel);

    int32_t m_InstanceID;
    core::string m_Name;
    ComputeShaderData m_Data;
    // Laid out for this variant index (-1: not yet).
    int m_BindingsVariant;
    dynamic_array<KernelBindings> m_Bindings;
};

/*
 * Keeps resources and constants for the kernels of a compute program and dispatches them on the
 * graphics device. The setters record textures and buffers per kernel by name; PrepareDispatch
 * then fills constants and resources not set explicitly from a property sheet, validates the
 * bindings and hands everything to the device, after which the dispatch runs and dirty marks are
 * cleared. The bindings mirror the kernels of the active variant, so setting, validating and
 * dispatching go through EnsureBindings, which rebuilds them when the variant changes. Compute
 * buffer uploads and counter copies are separate from this path.
 */
#include "Runtime/Shaders/ComputeShader.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOnce.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <mutex>
#include <unordered_map>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>

namespace
{
    // When this returns true for a texture, SetTextureParam reports success without touching the
    // slots. Null means no texture is deferred.
    ComputeTextureDeferCheck gComputeTextureDeferCheck = nullptr;

    // Random-write entries that bind an image carry this bit in their bind point; the others
    // name a compute buffer in the texture field.
    const uint32_t kRandomWriteImageBit = 0x80000000u;

    // Each shape has its own sheet lookup and element size in ApplySheetUniforms: 4, 16 or 64
    // bytes.
    enum { kUniformFloat = 0, kUniformVector = 1, kUniformMatrix = 2 };

    struct SheetUniform
    {
        int type;
        int arraySize;
    };

    SheetUniform UniformShape(const ComputeShaderParam& param)
    {
        SheetUniform u;
        // Columns are tested first: 4 rows by 4 columns is a matrix, 3 rows by 1 column a vector,
        // and 1 by 1 a float.
        u.type = param.colCount >= 2 ? kUniformMatrix : param.rowCount >= 2 ? kUniformVector : kUniformFloat;
        u.arraySize = param.arraySize;
        return u;
    }

    // The uniform's shape from the first place the variant declares it: its constant buffers,
    // then the kernels' own parameters.
    bool FindUniform(const ComputeProgramVariant& variant, int name, SheetUniform& out)
    {
        for (const ComputeShaderCB& cb : variant.constantBuffers)
            for (const ComputeShaderParam& p : cb.params)
                if (p.nameID == name)
                {
                    out = UniformShape(p);
                    return true;
                }
        for (const ComputeShaderKernel& k : variant.kernels)
            for (const ComputeShaderParam& p : k.params)
                if (p.nameID == name)
                {
                    out = UniformShape(p);
                    return true;
                }
        return false;
    }

    const char* PropertyNameText(int name)
    {
        FastPropertyName n;
        n.index = name;
        return n.GetName();
    }

    // Dispatching with the same gap would repeat the message each time, so it goes through
    // LogMessageOnce. snprintf cuts text that is too long for the buffer and still terminates it.
    void ReportNotSet(const ComputeShader& shader, int name, int kernel)
    {
        char text[512];
        std::snprintf(text, sizeof(text), "Compute shader (%s): Property (%s) at kernel index (%i) is not set", shader.GetName(), PropertyNameText(name), kernel);
        LogMessageOnce(text, kLogModeError, shader.GetInstanceID());
    }

    void ReportDimension(const ComputeShader& shader, const char* what, int name, int kernel, int expected, int got)
    {
        char text[512];
        std::snprintf(text, sizeof(text), "Compute shader (%s): Property (%s) at kernel index (%i) has mismatching %s dimension (expected %d, got %d)", shader.GetName(),
                      PropertyNameText(name), kernel, what, expected, got);
        LogMessageOnce(text, kLogModeError, 0);
    }
}

void SetComputeTextureDeferCheck(ComputeTextureDeferCheck check)
{
    gComputeTextureDeferCheck = check;
}

// ---------------------------------------------------------------------------------------------
// Compute buffers

void ComputeBuffer::SetData(ComputeBuffer& buffer, GfxDevice& device, const void* data, size_t size, size_t offset)
{
    const uint64_t stride = buffer.m_Stride;
    // Widened before multiplying: 70000 elements of 65536 bytes are 4587520000 bytes, more than 32
    // bits hold.
    const uint64_t total = (uint64_t)buffer.m_Count * stride;
    // The offset has to be the start of an element inside the buffer; keeping it below total also
    // stops the subtraction below from wrapping.
    if (data == nullptr || size == 0 || buffer.m_DeviceBuffer == nullptr || stride == 0 || offset >= total || offset % stride != 0)
        return;
    // Clamped to the space left, then cut to whole elements. With 10 elements of 16 bytes and
    // offset 128, 100 bytes become 32; with offset 0, 40 bytes become 32 as well.
    uint64_t bytes = std::min<uint64_t>(size, total - offset);
    bytes -= bytes % stride;
    if (bytes == 0)
        return;
    device.SetComputeBufferData(buffer.m_BufferID, GfxBytes(data, (size_t)bytes), offset);
}

// Does nothing, and logs nothing, for a buffer without a device object or counter.
void ComputeBuffer::SetCounterValue(ComputeBuffer& buffer, uint32_t value)
{
    if (buffer.m_DeviceBuffer == nullptr || !buffer.HasCounter() || !IsGfxDevice())
        return;
    GetGfxDevice().SetComputeBufferCounterValue(buffer.m_DeviceBuffer, value);
}

void ComputeBuffer::CopyCount(ComputeBuffer& source, ComputeBuffer& destination, uint32_t dstOffsetBytes)
{
    if (source.m_DeviceBuffer == nullptr || destination.m_DeviceBuffer == nullptr)
        return;
    if (dstOffsetBytes % 4 != 0)
        WarningString("dstOffsetBytes must be a multiple of 4");
    // The device would write the 4 counter bytes past the destination's end.
    const uint64_t size = (uint64_t)destination.m_Count * destination.m_Stride;
    // For a destination of 16 bytes, offset 12 passes and 13 does not. The 64-bit sum keeps an
    // offset near the 32-bit limit from wrapping to a small value.
    if ((uint64_t)dstOffsetBytes + 4 > size)
    {
        ErrorStringFormat("CopyCount: dstOffsetBytes (%u) leaves no room for the 4-byte count in a destination buffer of %llu bytes", dstOffsetBytes,
                          (unsigned long long)size);
        return;
    }
    if (!source.HasCounter() || !IsGfxDevice())
        return;
    GetGfxDevice().CopyComputeBufferCount(source.m_DeviceBuffer, destination.m_DeviceBuffer, dstOffsetBytes);
}

// ---------------------------------------------------------------------------------------------
// Kernel bindings

ComputeShader::KernelBindings::KernelBindings() : sheetBound(kMemShader)
{
    // An ID of 0 means unset; ValidateKernelBindings relies on the slots starting that way.
    std::memset(textures, 0, sizeof(textures));
    std::memset(textureDimensions, 0, sizeof(textureDimensions));
    std::memset(buffers, 0, sizeof(buffers));
    std::memset(randomWrites, 0, sizeof(randomWrites));
}

namespace
{
// Maps instance IDs to live shaders. The lock has to be held for any access to byID.
struct ComputeShaderRegistry
{
    std::mutex lock;
    std::unordered_map<int32_t, ComputeShader*> byID;
};
ComputeShaderRegistry& GetComputeShaderRegistry()
{
    // Built on first use, so shaders constructed during static initialization find it ready.
    static ComputeShaderRegistry registry;
    return registry;
}
}

// ID 0 means unregistered. A second shader with the same ID takes over the entry.
// m_BindingsVariant starts at -1, which no variant index equals, so the first EnsureBindings
// builds the bindings.
ComputeShader::ComputeShader(int32_t instanceID, const char* name)
    : m_InstanceID(instanceID), m_Name(name != nullptr ? name : ""), m_BindingsVariant(-1), m_Bindings(kMemShader)
{
    if (instanceID != 0)
    {
        ComputeShaderRegistry& registry = GetComputeShaderRegistry();
        std::lock_guard<std::mutex> guard(registry.lock);
        registry.byID[instanceID] = this;
    }
}

// The lock covers the lookup alone, so the caller must see to it that the shader is not destroyed
// while the pointer is in use.
ComputeShader* ComputeShader::FindByInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    ComputeShaderRegistry& registry = GetComputeShaderRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    auto found = registry.byID.find(instanceID);
    return found != registry.byID.end() ? found->second : nullptr;
}

// Passes false where ApplySheetUniforms passes true, which lets SetComputeConstant tell explicit
// values from sheet values.
void ComputeShader::SetValueParam(int name, int byteCount, const void* values)
{
    if (values != nullptr && byteCount > 0)
        SetComputeConstant(m_Data, name, byteCount, values, false);
}

ComputeShader::~ComputeShader()
{
    if (m_InstanceID != 0)
    {
        ComputeShaderRegistry& registry = GetComputeShaderRegistry();
        std::lock_guard<std::mutex> guard(registry.lock);
        auto found = registry.byID.find(m_InstanceID);
        // The entry may by now belong to a newer shader with the same ID, and that one must stay
        // findable.
        if (found != registry.byID.end() && found->second == this)
            registry.byID.erase(found);
    }
    if (!m_Data.cbHandles.empty() && IsGfxDevice())
        GetGfxDevice().DestroyComputeConstantBuffers((int)m_Data.cbHandles.size(), m_Data.cbHandles.data());
}

// The reference must point into m_Data.variants, because callers get the variant's index by
// subtracting the start of that array.
ComputeProgramVariant& ComputeShader::GetActiveVariant()
{
    return ComputeVariantSelect(m_Data, kComputeRendererRunningDevice, 0);
}

int ComputeShader::GetKernelCount()
{
    return (int)GetActiveVariant().kernels.size();
}

// Starts the per-kernel state afresh for the active variant. Bindings set before are lost, and all
// textures and buffers go back to being filled from the sheet.
void ComputeShader::SetupBindings()
{
    ComputeProgramVariant& variant = GetActiveVariant();
    m_BindingsVariant = (int)(&variant - m_Data.variants.data());
    m_Bindings.clear_dealloc();
    m_Bindings.resize_initialized(variant.kernels.size());
    m_Data.nameSet.clear();
    // Each name enters once, however many buffers or kernels declare it, so ApplySheetUniforms
    // visits it once per dispatch.
    for (const ComputeShaderCB& cb : variant.constantBuffers)
        for (const ComputeShaderParam& p : cb.params)
            if (std::find(m_Data.nameSet.begin(), m_Data.nameSet.end(), p.nameID) == m_Data.nameSet.end())
                m_Data.nameSet.push_back(p.nameID);
    for (size_t k = 0; k < variant.kernels.size(); ++k)
    {
        const ComputeShaderKernel& kernel = variant.kernels[k];
        for (const ComputeShaderParam& p : kernel.params)
            if (std::find(m_Data.nameSet.begin(), m_Data.nameSet.end(), p.nameID) == m_Data.nameSet.end())
                m_Data.nameSet.push_back(p.nameID);
        KernelBindings& b = m_Bindings[k];
        // Taken from the declaration so that validation of an unbound slot tests the right field,
        // texture or buffer.
        for (size_t i = 0; i < kernel.randomWrites.size() && i < kMaxRandomWrites; ++i)
            b.randomWrites[i].isBuffer = kernel.randomWrites[i].isBuffer;
        // Random writes are not listed: unless the same name is also a texture or buffer, they
        // have to be set explicitly.
        for (const ComputeShaderResource& t : kernel.textures)
            b.sheetBound.push_back({t.nameID, kSheetTexture});
        for (const ComputeShaderResource& buf : kernel.buffers)
            b.sheetBound.push_back({buf.nameID, kSheetBuffer});
    }
}

// The kernel count is compared as well as the index, so m_Bindings can afterwards be indexed by
// any kernel of the active variant.
void ComputeShader::EnsureBindings()
{
    ComputeProgramVariant& variant = GetActiveVariant();
    if (m_BindingsVariant != (int)(&variant - m_Data.variants.data()) || m_Bindings.size() != variant.kernels.size())
        SetupBindings();
}

// Being const, it does not build the bindings: before the first EnsureBindings every index gives
// null.
const ComputeShader::KernelBindings* ComputeShader::GetKernelBindings(int kernel) const
{
    return kernel >= 0 && (size_t)kernel < m_Bindings.size() ? &m_Bindings[(size_t)kernel] : nullptr;
}

// The kernel must already be known to be in range. Once removed, the name is no longer overwritten
// from the sheet at dispatch.
void ComputeShader::RemoveSheetBound(int kernel, int name)
{
    dynamic_array<SheetBoundResource>& list = m_Bindings[(size_t)kernel].sheetBound;
    // The index stays put after an erase because the next entry has moved into its place. The loop
    // goes on after a match, since a name may be listed both as texture and as buffer.
    for (size_t i = 0; i < list.size();)
    {
        if (list[i].nameID == name)
            list.erase(list.begin() + i);
        else
            ++i;
    }
}

// Stores the texture in the slots of that name, both sampled and random-write. A name the kernel
// does not use is no error and also returns true.
bool ComputeShader::SetTextureParam(int kernel, int name, TextureID textureId, int dimension, bool fromSheet, bool notRandomWritable)
{
    EnsureBindings();
    if (kernel < 0 || kernel >= GetKernelCount())
        return false;
    // An explicit binding ends the sheet's hold on the name, even if the texture is deferred just
    // below.
    if (!fromSheet)
        RemoveSheetBound(kernel, name);
    if (textureId != 0 && gComputeTextureDeferCheck != nullptr && gComputeTextureDeferCheck(textureId))
        return true;

    const ComputeShaderKernel& k = GetActiveVariant().kernels[(size_t)kernel];
    KernelBindings& b = m_Bindings[(size_t)kernel];
    // There is no break: each texture slot with this name gets the texture, whereas the
    // random-write loop stops at the first match.
    for (size_t i = 0; i < k.textures.size() && i < kMaxTextures; ++i)
        if (k.textures[i].nameID == name)
        {
            b.textures[i] = textureId;
            b.textureDimensions[i] = dimension;
        }
    for (size_t i = 0; i < k.randomWrites.size() && i < kMaxRandomWrites; ++i)
    {
        if (k.randomWrites[i].nameID != name)
            continue;
        if (notRandomWritable)
        {
            ErrorStringFormat("Attempting to bind Texture ID %d as UAV, the texture wasn't created with the UAV usage flag set!", (int)textureId);
            return false;
        }
        b.randomWrites[i].isBuffer = false;
        b.randomWrites[i].texture = textureId;
        b.randomWrites[i].dimension = dimension;
        break;
    }
    return true;
}

// Works like SetTextureParam, but an out-of-range kernel is also logged and only the first
// matching slot of each list is filled.
bool ComputeShader::SetBufferParam(int kernel, int name, ComputeBufferID buffer, bool fromSheet)
{
    EnsureBindings();
    if (kernel < 0 || kernel >= GetKernelCount())
    {
        char text[128];
        std::snprintf(text, sizeof(text), "Kernel index (%i) out of range", kernel);
        ErrorStringInstance(text, m_InstanceID);
        return false;
    }
    if (!fromSheet)
        RemoveSheetBound(kernel, name);
    const ComputeShaderKernel& k = GetActiveVariant().kernels[(size_t)kernel];
    KernelBindings& b = m_Bindings[(size_t)kernel];
    for (size_t i = 0; i < k.buffers.size() && i < kMaxBuffers; ++i)
        if (k.buffers[i].nameID == name)
        {
            b.buffers[i] = buffer;
            break;
        }
    for (size_t i = 0; i < k.randomWrites.size() && i < kMaxRandomWrites; ++i)
        if (k.randomWrites[i].nameID == name)
        {
            b.randomWrites[i].isBuffer = true;
            b.randomWrites[i].buffer = buffer;
            break;
        }
    return true;
}

// Stops at the first problem, so one call reports one missing or mismatched resource. Only slots
// below the fixed limits are looked at, the same ones the setters fill and PrepareDispatch
// submits.
bool ComputeShader::ValidateKernelBindings(int kernel)
{
    EnsureBindings();
    if (kernel < 0 || kernel >= GetKernelCount())
        return false;
    const ComputeShaderKernel& k = GetActiveVariant().kernels[(size_t)kernel];
    const KernelBindings& b = m_Bindings[(size_t)kernel];
    for (size_t i = 0; i < k.textures.size() && i < kMaxTextures; ++i)
    {
        if (b.textures[i] == 0)
        {
            ReportNotSet(*this, k.textures[i].nameID, kernel);
            return false;
        }
        // A declared dimension of -1 accepts any texture.
        if (k.textures[i].dimension != -1 && b.textureDimensions[i] != k.textures[i].dimension)
        {
            ReportDimension(*this, "texture", k.textures[i].nameID, kernel, k.textures[i].dimension, b.textureDimensions[i]);
            return false;
        }
    }
    for (size_t i = 0; i < k.buffers.size() && i < kMaxBuffers; ++i)
        if (b.buffers[i] == 0)
        {
            ReportNotSet(*this, k.buffers[i].nameID, kernel);
            return false;
        }
    for (size_t i = 0; i < k.randomWrites.size() && i < kMaxRandomWrites; ++i)
    {
        const ComputeShaderResource& param = k.randomWrites[i];
        const RandomWriteBinding& rw = b.randomWrites[i];
        if (!rw.isBuffer)
        {
            if (rw.texture == 0)
            {
                ReportNotSet(*this, param.nameID, kernel);
                return false;
            }
            if (param.dimension != -1 && rw.dimension != param.dimension)
            {
                ReportDimension(*this, "output texture", param.nameID, kernel, param.dimension, rw.dimension);
                return false;
            }
        }
        else if (rw.buffer == 0 && std::strstr(PropertyNameText(param.nameID), "_counterBuf") == nullptr)
        {
            // A hidden counter's buffer may stay unbound.
            ReportNotSet(*this, param.nameID, kernel);
            return false;
        }
    }
    return true;
}

// Looks each name up by its declared shape and stores the result as a constant. The sheet may be
// null, and the lookup functions are given it as it is.
void ComputeShader::ApplySheetUniforms(const ShaderPropertySheet* sheet, ComputeProgramVariant& variant)
{
    // The list is copied: setting a value must not change which names are visited.
    dynamic_array<int> names(m_Data.nameSet, kMemTempAlloc);
    for (int name : names)
    {
        SheetUniform u;
        if (!FindUniform(variant, name, u))
            continue;
        PropertyLookupResult found = {};
        int type = u.type;
        if (type == kUniformFloat)
            found = LookupFloatProperty(sheet, nullptr, name);
        else if (type == kUniformVector)
        {
            found = LookupVectorProperty(sheet, nullptr, name);
            // A vector uniform may be fed by a matrix property. An array of 4 vectors and one
            // matrix give min(4, 1) = 1 matrix, 64 bytes, as much as 4 vectors of 16.
            if (found.source == kPropertySourceNotFound)
            {
                found = LookupMatrixProperty(sheet, nullptr, name);
                type = kUniformMatrix;
            }
        }
        else
            found = LookupMatrixProperty(sheet, nullptr, name);
        // With nothing found, the constant keeps its earlier value.
        if (found.source == kPropertySourceNotFound || found.value == nullptr)
            continue;

        // An array size of 0 stands for a single value. The smaller count wins: 8 declared and 3
        // available copy 3 elements, so the read stays within the sheet's values.
        const int declared = u.arraySize > 0 ? u.arraySize : 1;
        const int available = found.count > 0 ? found.count : 1;
        const int count = std::min(declared, available);
        if (type == kUniformVector)
            SetComputeConstant(m_Data, name, count * 16, found.value, true);
        else if (type == kUniformMatrix)
            SetComputeConstant(m_Data, name, count * 64, found.value, true);
        else if (u.arraySize <= 0)
            SetComputeConstant(m_Data, name, 4, found.value, true);
        else
        {
            // Float arrays take one 16-byte slot per element.
            dynamic_array<float> slots(kMemTempAlloc);
            // Three floats become 48 bytes, with the values at 0, 16 and 32 and zeros between
            // them.
            slots.resize_initialized((size_t)count * 4, 0.0f);
            for (int i = 0; i < count; ++i)
                std::memcpy(&slots[(size_t)i * 4], (const uint8_t*)found.value + 4 * i, 4);
            SetComputeConstant(m_Data, name, count * 16, slots.data(), true);
        }
    }
}

// Brings the device to the point where only the dispatch call is left. The order matters: sheet
// values come before validation, as they may fill slots that would otherwise count as unset, and
// constants are uploaded after all of them are set. On false the callers must not dispatch.
bool ComputeShader::PrepareDispatch(int kernel, const ShaderRenderState* renderState)
{
    if (!GetGraphicsCaps().hasComputeShader)
    {
        ErrorStringInstance("Platform does not support compute shaders", m_InstanceID);
        return false;
    }
    EnsureBindings();
    ComputeProgramVariant& variant = GetActiveVariant();
    char text[128];
    if (kernel < 0 || (size_t)kernel >= variant.kernels.size())
    {
        std::snprintf(text, sizeof(text), "Kernel index (%i) out of range", kernel);
        ErrorStringInstance(text, m_InstanceID);
        return false;
    }
    const ComputeShaderKernel& k = variant.kernels[(size_t)kernel];
    if (k.deviceProgram == nullptr || !IsGfxDevice())
    {
        std::snprintf(text, sizeof(text), "Kernel at index (%i) is invalid", kernel);
        ErrorStringInstance(text, m_InstanceID);
        return false;
    }
    GfxDevice& device = GetGfxDevice();
    device.SetComputeProgram(k.deviceProgram);

    if (renderState == nullptr)
        renderState = GetGlobalShaderRenderStatePtr();
    const ShaderPropertySheet* sheet = renderState != nullptr ? &renderState->sheet : nullptr;
    ApplySheetUniforms(sheet, variant);

    if (sheet != nullptr)
    {
        // Copied because the setters below call EnsureBindings, which can rebuild the original
        // list.
        dynamic_array<SheetBoundResource> bound(m_Bindings[(size_t)kernel].sheetBound, kMemTempAlloc);
        for (const SheetBoundResource& r : bound)
        {
            if (r.type == kSheetBuffer)
            {
                const PropertyLookupResult found = LookupBufferProperty(sheet, nullptr, r.nameID);
                // Without a value in the sheet, the slot keeps what an earlier dispatch put there.
                if (found.source == kPropertySourceNotFound || found.value == nullptr)
                    continue;
                uint32_t handle;
                std::memcpy(&handle, found.value, sizeof(handle));
                SetBufferParam(kernel, r.nameID, handle, true);
            }
            else
            {
                const int offset = sheet->GetTextureValueOffset(r.nameID);
                if (offset < 0)
                    continue;
                TextureProperty value;
                std::memcpy(&value, sheet->GetValueAt(offset), sizeof(value));
                // Passing true keeps the name sheet-bound, so the next dispatch refreshes it;
                // passing false skips the random-write check.
                SetTextureParam(kernel, r.nameID, value.textureID, value.dimension, true, false);
            }
        }
    }

    if (!ValidateKernelBindings(kernel))
        return false;

    // Constant buffers the kernel uses, with the values set so far.
    const int variantIndex = (int)(&variant - m_Data.variants.data());
    // Offsets are laid out for one variant and have to be redone when another becomes active.
    if (m_Data.cbStateVariant != variantIndex || m_Data.cbOffsets.size() != variant.constantBuffers.size())
        PrepareComputeConstantBufferState(m_Data, variantIndex);
    // Handles are created at the first dispatch that needs them and then reused; old ones must be
    // destroyed before the array that holds them is overwritten.
    if (m_Data.cbHandles.size() != variant.constantBuffers.size())
    {
        if (!m_Data.cbHandles.empty())
            device.DestroyComputeConstantBuffers((int)m_Data.cbHandles.size(), m_Data.cbHandles.data());
        m_Data.cbHandles.resize_initialized(variant.constantBuffers.size(), nullptr);
        dynamic_array<uint32_t> sizes(kMemTempAlloc);
        for (const ComputeShaderCB& cb : variant.constantBuffers)
            sizes.push_back((uint32_t)std::max(cb.byteSize, 0));
        if (!sizes.empty())
            device.CreateComputeConstantBuffers((int)sizes.size(), sizes.data(), m_Data.cbHandles.data());
    }
    dynamic_array<GfxConstantBufferUpdate> updates(kMemTempAlloc);
    uint32_t dirtyMask = 0;
    for (size_t i = 0; i < k.cbBindPoints.size() && i < variant.constantBuffers.size(); ++i)
    {
        // A negative bind point means this kernel does not use the buffer.
        if (k.cbBindPoints[i] < 0)
            continue;
        GfxConstantBufferUpdate u = {};
        u.buffer = m_Data.cbHandles[i];
        u.size = (uint32_t)std::max(variant.constantBuffers[i].byteSize, 0);
        u.offset = (uint32_t)m_Data.cbOffsets[i];
        u.bindPoint = (uint32_t)k.cbBindPoints[i];
        // The bit number is the position in updates, not the buffer's index: with bind points 0,
        // -1, 2 and only the last buffer dirty, its entry is number 1 and the mask becomes 2.
        // Shifting a 32-bit value by 32 would be undefined, hence the limit.
        if (m_Data.cbDirty[i] && updates.size() < 32)
            dirtyMask |= 1u << updates.size();
        updates.push_back(u);
    }
    device.UpdateComputeConstantBuffers(std::span<const GfxConstantBufferUpdate>(updates.data(), updates.size()), dirtyMask,
                                        GfxBytes(m_Data.cbMemory.data(), m_Data.cbMemory.size()));

    // Resources, in the order of the variant's lists.
    const KernelBindings& b = m_Bindings[(size_t)kernel];
    dynamic_array<GfxComputeTextureBinding> textures(kMemTempAlloc);
    dynamic_array<GfxComputeBufferBinding> buffers(kMemTempAlloc);
    dynamic_array<GfxComputeTextureBinding> randomWrites(kMemTempAlloc);
    for (size_t i = 0; i < k.textures.size() && i < kMaxTextures; ++i)
        textures.push_back({b.textures[i], k.textures[i].bindPoint, 0, 0});
    for (size_t i = 0; i < k.buffers.size() && i < kMaxBuffers; ++i)
        buffers.push_back({b.buffers[i], k.buffers[i].bindPoint, k.buffers[i].counterBindPoint, 0});
    for (size_t i = 0; i < k.randomWrites.size() && i < kMaxRandomWrites; ++i)
    {
        const RandomWriteBinding& rw = b.randomWrites[i];
        // Bind point 1 is sent as 1 for a buffer and as 0x80000001 for an image.
        if (rw.isBuffer)
            randomWrites.push_back({rw.buffer, k.randomWrites[i].bindPoint, 0, (uint32_t)k.randomWrites[i].counterBindPoint});
        else
            randomWrites.push_back({rw.texture, (int32_t)((uint32_t)k.randomWrites[i].bindPoint | kRandomWriteImageBit), 0, 0});
    }
    device.UpdateComputeResources(std::span<const GfxComputeTextureBinding>(textures.data(), textures.size()),
                                  std::span<const GfxComputeBufferBinding>(buffers.data(), buffers.size()), std::span<const GfxComputeSamplerBinding>(),
                                  std::span<const GfxComputeTextureBinding>(randomWrites.data(), randomWrites.size()));
    return true;
}

// Buffers this kernel does not bind keep their marks, so that a later kernel that uses them still
// uploads the changes.
void ComputeShader::ClearDirtyBits(const ComputeShaderKernel& kernel)
{
    for (size_t i = 0; i < kernel.cbBindPoints.size() && i < m_Data.cbDirty.size(); ++i)
        if (kernel.cbBindPoints[i] >= 0)
            m_Data.cbDirty[i] = 0;
}

bool ComputeShader::DispatchComputeShader(int kernel, int groupsX, int groupsY, int groupsZ, const ShaderRenderState* renderState)
{
    if (!PrepareDispatch(kernel, renderState))
        return false;
    // Checked after the preparation, so a bad group count still uploads the constants; their dirty
    // marks stay set and they are sent again next time.
    if (groupsX < 1 || groupsY < 1 || groupsZ < 1)
    {
        ErrorStringInstance("Thread group size must be above zero", m_InstanceID);
        return false;
    }
    const ComputeShaderKernel& k = GetActiveVariant().kernels[(size_t)kernel];
    GetGfxDevice().DispatchComputeProgram(k.deviceProgram, (uint32_t)groupsX, (uint32_t)groupsY, (uint32_t)groupsZ);
    ClearDirtyBits(k);
    return true;
}

// The group counts come from argsBuffer at argsOffset, so they are not checked here as
// DispatchComputeShader checks its own.
bool ComputeShader::DispatchComputeShaderIndirect(int kernel, ComputeBufferID argsBuffer, uint32_t argsOffset, const ShaderRenderState* renderState)
{
    if (!PrepareDispatch(kernel, renderState))
        return false;
    const ComputeShaderKernel& k = GetActiveVariant().kernels[(size_t)kernel];
    GetGfxDevice().DispatchComputeProgramIndirect(k.deviceProgram, argsBuffer, argsOffset);
    ClearDirtyBits(k);
    return true;
}

/*
 * Answers lookups by name id with the place of a value inside a property sheet's own bytes. One
 * source serves program parameters, the other the patches of recorded display lists; both go from
 * name to index, then to a descriptor that holds the byte offset. The sources keep a reference to
 * the sheet and hand out pointers into it, so the sheet must outlive both. The last function runs
 * the parameter source over the shader stages and packs their overriding bytes into one vector.
 */
#include "Runtime/GfxDevice/GfxPropertySheetSource.h"

#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstring>

GpuValueLookup GfxSheetValueSource::FindValue(int group, int nameId) const
{
    // The value groups and the sheet's first three types share their numbering.
    const int index = m_Sheet.FindPropertyIndex(nameId, group);
    if (index < 0)
        return {};
    // The slot is the value's byte offset: a recorded display list reads a later sheet of the same
    // layout there (GfxSheetPatchSource).
    const uint32_t desc = m_Sheet.GetDescriptor(index);
    const int offset = ShaderPropertySheet::DescriptorOffset(desc);
    return {m_Sheet.GetValueAt(offset), ShaderPropertySheet::DescriptorArraySize(desc), offset, m_Kind};
}

GpuValueLookup GfxSheetValueSource::FindTexture(int nameId, int dimension) const
{
    const int index = m_Sheet.FindPropertyIndex(nameId, ShaderPropertySheet::kTexture);
    if (index < 0)
        return {};
    const int offset = ShaderPropertySheet::DescriptorOffset(m_Sheet.GetDescriptor(index));
    const uint8_t* value = m_Sheet.GetValueAt(offset);
    TextureProperty texture;
    // Copied out because a byte offset alone does not promise the alignment that TextureProperty
    // needs.
    memcpy(&texture, value, sizeof(texture));
    if (dimension != 1 && texture.dimension != dimension)
        return {};
    // The lookup yields the stored property's bytes, not the local copy, which served only the
    // dimension test.
    return {value, 1, offset, m_Kind};
}

GpuValueLookup GfxSheetValueSource::FindBuffer(int nameId) const
{
    const int index = m_Sheet.FindPropertyIndex(nameId, ShaderPropertySheet::kBuffer);
    if (index < 0)
        return {};
    const int offset = ShaderPropertySheet::DescriptorOffset(m_Sheet.GetDescriptor(index));
    return {m_Sheet.GetValueAt(offset), 1, offset, m_Kind};
}

const uint8_t* GfxSheetPatchSource::GetValueStorage(size_t* size) const
{
    *size = m_Sheet.GetValueBytes();
    return m_Sheet.GetValueData();
}

bool GfxSheetPatchSource::FindProperty(int kind, int nameId, uint32_t* offset, uint32_t* count) const
{
    const int index = m_Sheet.FindPropertyIndex(nameId, kind);
    if (index < 0)
        return false;
    const uint32_t desc = m_Sheet.GetDescriptor(index);
    *offset = (uint32_t)ShaderPropertySheet::DescriptorOffset(desc);
    *count = (uint32_t)ShaderPropertySheet::DescriptorArraySize(desc);
    return true;
}

// On a miss the output is left untouched, so callers must test the result before they use it.
bool GfxSheetPatchSource::FindBufferOffset(int nameId, uint32_t* offset) const
{
    const int bufferOffset = m_Sheet.GetBufferValueOffset(nameId);
    if (bufferOffset < 0)
        return false;
    *offset = (uint32_t)bufferOffset;
    return true;
}

void PrepareSheetOverridingValues(const GfxShaderStages& shaders, const ShaderPropertySheet& sheet, std::vector<uint8_t>& storage,
                                  GfxShaderValueBuffers& values)
{
    const GfxSheetValueSource source(sheet);
    storage.clear();
    size_t starts[kShaderStageCount];
    for (int i = 0; i < kShaderStageCount; ++i)
    {
        // If stage 0 appends 32 bytes, stage 1 has no program and stage 2 appends 16, the starts
        // are 0, 32, 32 and the sizes 32, 0, 16.
        starts[i] = storage.size();
        if (shaders.programs[i] != nullptr && shaders.parameters[i] != nullptr)
            shaders.parameters[i]->PrepareOverridingValues(source, storage);
        values.size[i] = (uint32_t)(storage.size() - starts[i]);
    }
    // Pointers only once the storage no longer grows.
    for (int i = 0; i < kShaderStageCount; ++i)
        values.data[i] = values.size[i] != 0 ? storage.data() + starts[i] : nullptr;
}

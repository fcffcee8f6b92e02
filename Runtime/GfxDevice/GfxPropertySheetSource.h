#pragma once

// The bridge from a shader property sheet to program parameters: a value source that answers
// lookups from the sheet's typed ranges, and the per-stage overriding value buffers that a
// device builds from a per-draw sheet (SetShaderPropertiesCopied).

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDisplayList.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"

#include <vector>

class ShaderPropertySheet;

class GfxSheetValueSource : public GpuProgramValueSource
{
public:
    // kind: kSourcePrimary or kSourceSecondary, reported with every value found.
    explicit GfxSheetValueSource(const ShaderPropertySheet& sheet, int kind = kSourcePrimary) : m_Sheet(sheet), m_Kind(kind) {}

    GpuValueLookup FindValue(int group, int nameId) const override;
    // A texture of any dimension answers a parameter of dimension 1; otherwise the dimensions
    // must match.
    GpuValueLookup FindTexture(int nameId, int dimension) const override;
    GpuValueLookup FindBuffer(int nameId) const override;

private:
    const ShaderPropertySheet& m_Sheet;
    int m_Kind;
};

// The sheet as the source of new values for a recorded display list's patches.
class GfxSheetPatchSource : public GfxPatchSource
{
public:
    explicit GfxSheetPatchSource(const ShaderPropertySheet& sheet) : m_Sheet(sheet) {}
    const uint8_t* GetValueStorage(size_t* size) const override;
    bool FindProperty(int kind, int nameId, uint32_t* offset, uint32_t* count) const override;
    bool FindBufferOffset(int nameId, uint32_t* offset) const override;

private:
    const ShaderPropertySheet& m_Sheet;
};

// For each stage with a program and parameters: the values the sheet overrides
// (GpuProgramParameters::PrepareOverridingValues), one buffer per stage in storage; stages
// without a program get size 0.
void PrepareSheetOverridingValues(const GfxShaderStages& shaders, const ShaderPropertySheet& sheet, std::vector<uint8_t>& storage,
                                  GfxShaderValueBuffers& values);

// The device interface's own program, value and draw operations on the OpenGL ES back end:
// programs made from GLSL text with parameters from reflection, prepared value buffers applied by
// property id, and DrawBuffers with a declaration of this device.

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/Logging/LogAssert.h"

#include <cstring>

GpuProgram* GfxDeviceGLES::CreateGpuProgram(int programType, GfxBytes source, GpuProgramCreateInfo& info)
{
    if (source.data == nullptr || source.size == 0)
    {
        ErrorStringFormat("OpenGL ES program of type %d has no code", programType);
        return nullptr;
    }
    const std::string text(static_cast<const char*>(source.data), source.size);
    const char* name = info.name != nullptr ? info.name->c_str() : "";
    std::unique_ptr<GpuProgramGLES> program(new GpuProgramGLES());
    program->glsl.reset(CreateGpuProgram(text, name));
    if (!program->IsSupported())
        return nullptr;
    program->stage = kGpuProgramStageLinked;

    GpuProgramParameters& params = program->parameters;
    for (const GlslUniformGLES& u : program->glsl->GetUniforms())
    {
        if (u.builtinMatrix >= 0 || u.propertyId < 0)
            continue; // per-draw matrices come from the device itself
        const int arraySize = u.arraySize > 1 ? u.arraySize : 0;
        if (u.textureUnit >= 0)
            params.AddTextureParam(u.propertyId, u.textureUnit, u.textureUnit, false, 2);
        else if (u.vectorizedMatrix || u.type == GL_FLOAT_MAT4)
            params.AddMatrixParam(nullptr, u.propertyId, u.location, u.vectorizedMatrix ? 0 : arraySize, u.isInteger ? kGpuValueInt : kGpuValueFloat, 4, 4);
        else if (u.floatCount == u.arraySize) // one component per element
            params.AddVectorParam(u.propertyId, u.location, arraySize, u.isInteger ? kGpuValueInt : kGpuValueFloat, 1);
        else
            params.AddVectorParam(u.propertyId, u.location, arraySize, u.isInteger ? kGpuValueInt : kGpuValueFloat,
                                  u.floatCount / std::max(u.arraySize, 1));
    }
    params.ComputeBufferSize();
    GpuProgramParameters* out = info.CreateOutputParameters();
    *out = params;
    return program.release();
}

void GfxDeviceGLES::DestroyGpuProgram(GpuProgram* program)
{
    GpuProgramGLES* p = dynamic_cast<GpuProgramGLES*>(program);
    if (p != nullptr && m_Program == p->glsl.get())
        SetShaders(nullptr);
    delete program;
}

namespace
{
uint32_t ReadWordGLES(const uint8_t*& at, const uint8_t* end, bool& ok)
{
    uint32_t w = 0;
    if (!ok || end - at < 4)
    {
        ok = false;
        return 0;
    }
    std::memcpy(&w, at, 4);
    at += 4;
    return w;
}
}

void GfxDeviceGLES::SetShadersThreadable(const GfxShaderStages& shaders, const GfxShaderValueBuffers& values)
{
    const int slot = shaders.programs[kShaderLinked - 1] != nullptr ? kShaderLinked - 1 : kShaderVertex - 1;
    GpuProgramGLES* program = dynamic_cast<GpuProgramGLES*>(shaders.programs[slot]);
    if (program == nullptr || !program->IsSupported())
    {
        SetShaders(nullptr);
        return;
    }
    const GpuProgramParameters& params = shaders.parameters[slot] != nullptr ? *shaders.parameters[slot] : program->parameters;
    const uint8_t* at = values.data[slot];
    const uint8_t* end = at != nullptr ? at + values.size[slot] : nullptr;
    SetShaders(program->glsl.get());
    if (at == nullptr)
        return;

    bool ok = true;
    // The value list of the program, then one list per constant buffer.
    auto readList = [&](const std::vector<GpuValueParam>& list, int scalars, int vectors) {
        for (;;)
        {
            const uint32_t w = ReadWordGLES(at, end, ok);
            if (!ok || w == 0xFFFF)
                return;
            const uint32_t index = w & 0xFFFF, declared = w >> 16;
            const size_t element = index < (uint32_t)scalars ? 4 : index < (uint32_t)(scalars + vectors) ? 16 : 64;
            if (index >= list.size() || declared == 0 || static_cast<size_t>(end - at) < element * declared)
            {
                ok = false;
                return;
            }
            float floats[16];
            const size_t bytes = std::min(sizeof(floats), element * declared);
            std::memcpy(floats, at, bytes);
            SetGlobalFloats(list[index].nameId, floats, static_cast<int>(bytes / 4));
            at += element * declared;
        }
    };
    readList(params.GetValueParams(), params.GetScalarCount(), params.GetVectorCount());
    for (const GpuConstantBuffer& cb : params.GetConstantBuffers())
        if (ok)
            readList(cb.valueParams, cb.scalarCount, cb.vectorCount);

    const uint32_t textures = ReadWordGLES(at, end, ok);
    if (ok && static_cast<size_t>(end - at) / sizeof(GfxTextureParam) < textures)
        ok = false;
    for (uint32_t t = 0; ok && t < textures; ++t)
    {
        GfxTextureParam record;
        std::memcpy(&record, at, sizeof(record));
        at += sizeof(record);
        for (const GlslUniformGLES& u : program->glsl->GetUniforms())
            if (u.textureUnit == static_cast<int>(record.bindIndex))
                SetGlobalTexture(u.propertyId, record.textureID);
    }
    if (!ok)
        ErrorStringFormat("OpenGL ES: malformed shader value buffer (%u bytes) refused", values.size[slot]);
}

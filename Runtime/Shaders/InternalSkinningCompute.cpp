/*
 * Compiles one skinning kernel text into twelve compute programs and runs them through a
 * ComputeShader filled in by hand. The loader fetches the text from the built-in resources and
 * passes it to Create, which puts a different set of defines into each copy, creates the program
 * and lists its buffer bindings. The finished object then takes its constants and buffers through
 * SetInt and SetBuffer before Dispatch runs a kernel. It keeps a reference to the device that made
 * the programs and destroys them there, so that device must outlive it.
 */
#include "Runtime/Shaders/InternalSkinningCompute.h"

#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <cstdio>
#include <cstring>

namespace
{
    // The kernels' fixed bindings (the kernel text's layout qualifiers).
    enum { kBonesBinding = 0, kSourceBinding = 1, kSkinBinding = 2, kOutputBinding = 3, kParamsBinding = 0 };

    bool IsOpenGLFamilyRenderer(int renderer)
    {
        return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
    }

    ComputeShaderResource Buffer(const char* name, int bindPoint, bool written)
    {
        ComputeShaderResource r;
        r.nameID = PropertyNameToID(name);
        r.bindPoint = bindPoint;
        r.dimension = -1;
        r.counterBindPoint = -1;
        r.isBuffer = written;
        return r;
    }
}

InternalSkinningComputeKernels::InternalSkinningComputeKernels(GfxDevice& device, const char* name) : m_Device(device), m_Shader(0, name)
{
}

// Also runs on a half-built object when Create fails, which is why kernels with a null program are
// passed over.
InternalSkinningComputeKernels::~InternalSkinningComputeKernels()
{
    for (ComputeProgramVariant& variant : m_Shader.GetData().variants)
        for (ComputeShaderKernel& kernel : variant.kernels)
            if (kernel.deviceProgram != nullptr)
                m_Device.DestroyComputeProgram(kernel.deviceProgram);
    if (!m_Shader.GetData().cbHandles.empty())
    {
        m_Device.DestroyComputeConstantBuffers((int)m_Shader.GetData().cbHandles.size(), m_Shader.GetData().cbHandles.data());
        m_Shader.GetData().cbHandles.clear_dealloc();
    }
}

// The index is split into bone count (kernel / 4) and two flag bits. Kernel 6 gives 6 / 4 = 1, so
// 2 bones, with normals 6 & 1 = 0 and tangents (6 >> 1) & 1 = 1; kernel 11 gives 4 bones with
// both.
core::string InternalSkinningComputeKernels::KernelDefines(int kernel)
{
    static const int kBones[3] = {1, 2, 4};
    char text[128];
    std::snprintf(text, sizeof(text), "#define SKIN_BONES %d\n#define SKIN_NORMALS %d\n#define SKIN_TANGENTS %d\n", kBones[(kernel / 4) % 3], kernel & 1,
                  (kernel >> 1) & 1);
    return core::string(text);
}

InternalSkinningComputeKernels* InternalSkinningComputeKernels::Create(GfxDevice& device, const core::string& source, const char* name)
{
    if (!GetGraphicsCaps().hasComputeShader)
    {
        ErrorStringFormat("%s: GPU skinning with compute kernels needs compute shader support", name);
        return nullptr;
    }
    // The defines go after the version line, which must come first.
    const size_t lineEnd = source.find('\n');
    // The missing line end must be refused here, because the code below copies lineEnd + 1
    // characters and continues from there.
    if (std::strncmp(source.c_str(), "#version ", 9) != 0 || lineEnd == core::string::npos)
    {
        ErrorStringFormat("%s: the kernel text does not start with a version line", name);
        return nullptr;
    }

    // Owned by this function until it is returned, then by the caller; the failure path in the
    // loop deletes it.
    InternalSkinningComputeKernels* kernels = new InternalSkinningComputeKernels(device, name);
    ComputeProgramVariant& variant = kernels->m_Shader.GetData().variants.push_back();
    variant.renderer = device.GetRenderer();
    variant.featureLevel = IsOpenGLFamilyRenderer(variant.renderer) ? GetGraphicsCaps().gles.featureLevel : 0;
    variant.resourcesResolved = true;

    // One 16-byte block holds the single integer g_VertCount at its start.
    ComputeShaderCB& params = variant.constantBuffers.push_back();
    params.nameID = PropertyNameToID("SkinParams");
    params.byteSize = 16;
    ComputeShaderParam vertCount = {PropertyNameToID("g_VertCount"), kComputeParamInt, 0, 0, 1, 1};
    params.params.push_back(vertCount);

    for (int k = 0; k < kKernelCount; ++k)
    {
        // For a first line "#version 310 es", lineEnd is 15: 16 characters with the newline are
        // copied, then the defines, then the text from position 16 on.
        core::string text(source.c_str(), lineEnd + 1);
        text += KernelDefines(k);
        text.append(source.c_str() + lineEnd + 1, source.size() - lineEnd - 1);
        char kernelName[160];
        std::snprintf(kernelName, sizeof(kernelName), "%s kernel %d", name, k);

        // The kernel joins the list before its program exists, so on a failure the programs
        // already made are found and destroyed by the destructor, and this one is skipped as null.
        ComputeShaderKernel& kernel = variant.kernels.push_back();
        kernel.nameID = PropertyNameToID(kernelName);
        kernel.deviceProgram = device.CreateComputeProgram(GfxBytes(text.c_str(), text.size()), kernelName);
        if (kernel.deviceProgram == nullptr)
        {
            ErrorStringFormat("%s: kernel %d (%s) could not be created", name, k, KernelDefines(k).c_str());
            delete kernels;
            return nullptr;
        }
        kernel.buffers.push_back(Buffer("g_mBones", kBonesBinding, false));
        kernel.buffers.push_back(Buffer("g_SourceVBO", kSourceBinding, false));
        kernel.buffers.push_back(Buffer("g_SourceSkin", kSkinBinding, false));
        kernel.randomWrites.push_back(Buffer("g_MeshVertsOut", kOutputBinding, true));
        kernel.cbBindPoints.push_back(kParamsBinding);
    }
    // Called once the constant buffer and all twelve kernels with their buffers are listed.
    kernels->m_Shader.SetupBindings();
    return kernels;
}

void InternalSkinningComputeKernels::SetInt(int name, int value)
{
    // The size of 4 is one int, matching g_VertCount.
    SetComputeConstant(m_Shader.GetData(), name, 4, &value, false);
}

void InternalSkinningComputeKernels::SetBuffer(int kernel, int name, ComputeBufferID buffer)
{
    m_Shader.SetBufferParam(kernel, name, buffer, false);
}

void InternalSkinningComputeKernels::Dispatch(int kernel, int x, int y, int z)
{
    m_Shader.DispatchComputeShader(kernel, x, y, z, nullptr);
}

GfxDevice::InternalSkinningKernels* LoadInternalSkinningKernels(const char* resourceName)
{
    // Tested before the resource is fetched, since Create needs the device that GetGfxDevice
    // returns.
    if (!IsGfxDevice())
    {
        ErrorStringFormat("%s: no graphics device to compile the kernels on", resourceName != nullptr ? resourceName : "(null)");
        return nullptr;
    }
    // A missing resource is reported by the resource manager.
    Object* object = GetBuiltinResourceManager().GetResource(nullptr, resourceName);
    if (object == nullptr)
        return nullptr;
    if (!object->Is<TextAsset>())
    {
        ErrorStringFormat("The resource %s holds no kernel text", resourceName);
        return nullptr;
    }
    // The type test above makes the static cast valid. The caller receives ownership of the
    // kernels, or null when Create has logged an error.
    return InternalSkinningComputeKernels::Create(GetGfxDevice(), static_cast<TextAsset*>(object)->GetText(), resourceName);
}

#pragma once

// The built-in skinning kernels ("internalskinning.compute") behind GfxDevice::SkinOnGPUCompute:
// one kernel text in the built-in resource file, compiled into twelve kernels in the order of the
// kernel index (bones per vertex 1, 2, 4; within each, positions only, with normals, with
// tangents, with both), run through a ComputeShader on the device that compiled them.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/ComputeShader.h"

class InternalSkinningComputeKernels : public GfxDevice::InternalSkinningKernels
{
public:
    enum { kKernelCount = 12 };

    // Destroys the kernels' programs on the device that compiled them.
    ~InternalSkinningComputeKernels() override;

    // Compiles the twelve kernels from the kernel text; null, with an error naming the kernel,
    // when the device has no compute support or a kernel does not compile.
    static InternalSkinningComputeKernels* Create(GfxDevice& device, const core::string& source, const char* name);

    void SetInt(int name, int value) override;
    void SetBuffer(int kernel, int name, ComputeBufferID buffer) override;
    void Dispatch(int kernel, int x, int y, int z) override;

    ComputeShader& GetShader() { return m_Shader; }

    // The defines of one kernel, inserted after the text's version line.
    static core::string KernelDefines(int kernel);

private:
    InternalSkinningComputeKernels(GfxDevice& device, const char* name);

    GfxDevice& m_Device;
    ComputeShader m_Shader;
};

// The loader registered with GfxDevice::SetInternalSkinningLoader: the named text asset of the
// built-in resource file, compiled on the main device.
GfxDevice::InternalSkinningKernels* LoadInternalSkinningKernels(const char* resourceName);

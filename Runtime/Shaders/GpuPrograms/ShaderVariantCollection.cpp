/*
 * Collects shader variants and warms them up by drawing with them. PreloadVariants prepares one
 * zeroed triangle and its own view and projection, then walks shaders, variants, subshaders and
 * passes; each matching pass is bound through ApplyToDevice and drawn. Instanced draws go through
 * a table of callbacks that SetInstancingServices installs for all collections, so it has to be in
 * place before preloading. The device's matrices are put back at the end, and a frame is closed
 * only if it was opened here.
 */
#include "Runtime/Shaders/GpuPrograms/ShaderVariantCollection.h"

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Position, normal, tangent, colour and two texture coordinates: 60 bytes, channel mask 63.
    const uint32_t kPreloadVertexStride = 60;
    const uint32_t kPreloadVertexCount = 3;

    VertexChannelsInfo PreloadVertexLayout()
    {
        // The offsets are running sums of the channel sizes: 12 bytes of position, 12 of normal,
        // 16 of tangent, 4 of colour and 8 for each texture coordinate, so the last channel starts
        // at 52 and ends at the stride of 60.
        VertexChannelsInfo layout{};
        const uint8_t offsets[6] = {0, 12, 24, 40, 44, 52};
        const uint8_t dimensions[6] = {3, 3, 4, 4, 2, 2};
        const uint8_t formats[6] = {0, 0, 0, 2, 0, 0}; // floats; the colour as four bytes
        for (int c = 0; c < 6; ++c)
            layout.channels[c] = {0, offsets[c], formats[c], dimensions[c]};
        return layout;
    }

    const PreloadInstancingServices*& InstancingServices()
    {
        static const PreloadInstancingServices* services = nullptr;
        return services;
    }

    // Instance buffers grow in steps of 32 instances: one draw per step up to the prepared count.
    const int kPreloadInstanceStep = 32;
}

void ShaderVariantCollection::SetInstancingServices(const PreloadInstancingServices* services)
{
    // Only the pointer is kept, so the table must stay alive until it is replaced or removed.
    InstancingServices() = services;
}

void ShaderVariantCollection::AddVariant(Shader* shader, int passType, const ShaderKeywordSet& keywords)
{
    // Duplicates are kept and would be drawn again. The pass type is not checked here;
    // PreloadVariants skips values outside 0 to 14.
    m_Shaders[PPtr<Shader>(shader)].push_back(ShaderVariant{passType, keywords});
}

void ShaderVariantCollection::PreloadVariants()
{
    // An empty collection returns without setting the flag, so variants added later can still be
    // preloaded.
    if (m_Preloaded || m_Shaders.empty())
        return;
    m_Preloaded = true;
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return;
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();
    if (!device->IsValidState())
    {
        // No matrix has been changed yet, so the frame is all there is to undo.
        if (beganFrame)
            device->EndFrame();
        return;
    }

    DynamicVBOChunkHandle chunk;
    DynamicVBO* vbo = device->GetDynamicVBO();
    bool haveChunk = false;
    if (vbo != nullptr && vbo->GetChunk(kPreloadVertexStride, kPreloadVertexCount, 0, 0, kPrimitiveTriangles, &chunk) && chunk.vertices != nullptr)
    {
        // With all-zero vertices the three corners coincide, so the triangle has no area and
        // covers no pixels. Without a chunk, passes are still applied below but nothing is drawn.
        std::memset(chunk.vertices, 0, kPreloadVertexStride * kPreloadVertexCount);
        vbo->ReleaseChunk(chunk, kPreloadVertexCount, 0);
        haveChunk = true;
    }
    VertexDeclaration* declaration = device->GetVertexDeclaration(PreloadVertexLayout());
    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedProjection = device->GetProjectionMatrix();
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    device->SetProjectionMatrix(ortho);
    device->SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));

    ShaderRenderState* global = GetGlobalShaderRenderStatePtr();
    // A local copy of the global state, so that replacing its keywords for each variant leaves the
    // global one untouched.
    ShaderRenderState state(kMemTempAlloc);
    if (global != nullptr)
        state = *global;
    const int lodLimit = GetGlobalMaximumShaderLOD();
    for (const auto& entry : m_Shaders)
    {
        Shader* shader = entry.first.Get();
        Glimra::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
        if (runtime == nullptr)
            continue;
        for (const ShaderVariant& variant : entry.second)
        {
            if (variant.passType < 0 || variant.passType > 14)
                continue;
            state.keywords = variant.keywords;
            // Every subshader within the LOD limit is visited, not just the first that fits.
            for (int s = 0; s < runtime->GetSubShaderCount(); ++s)
            {
                Glimra::SubShader& subShader = runtime->GetSubShader(s);
                if (subShader.m_LOD > lodLimit)
                    continue;
                for (Glimra::Pass* pass : subShader.m_Passes)
                {
                    if (pass->m_Kind != Glimra::Pass::kKindNormal || pass->m_PassType != variant.passType)
                        continue;
                    Glimra::SubProgram* programs[Glimra::kProgramStageCount] = {};
                    const int channels = pass->ApplyToDevice(0, runtime->m_DefaultProperties, &state, shader, 0, nullptr, programs, nullptr);
                    if (channels == -1 || !haveChunk)
                        continue;
                    vbo->DrawChunk(chunk, declaration, nullptr, 0);
                    const Glimra::SubProgram* vertex = programs[Glimra::kStageVertex];
                    const PreloadInstancingServices* services = InstancingServices();
                    // The variant asking for instancing is not enough: the vertex program actually
                    // selected must have the keyword too, since it can differ from the requested
                    // set.
                    if (!variant.keywords.IsEnabled(kShaderKeywordInstancingOn) || vertex == nullptr ||
                        !vertex->GetKeywords().IsEnabled(kShaderKeywordInstancingOn) || !IsInstancingSupported() || services == nullptr)
                        continue;
                    const int instances = services->PrepareInstancedDraw(*pass, state, programs);
                    if (instances <= 0)
                        continue;
                    // The last step is cut to the real count: 70 instances give draws of 32, 64
                    // and 70, while exactly 32 give a single draw.
                    for (int limit = kPreloadInstanceStep; limit < instances + kPreloadInstanceStep; limit += kPreloadInstanceStep)
                    {
                        services->SetInstanceCount(std::min(instances, limit));
                        vbo->DrawChunk(chunk, declaration, nullptr, 0);
                    }
                    // Restores the instancing buffers before the next pass makes its plain draw.
                    services->SetInstanceCount(0);
                }
            }
        }
    }

    device->SetProjectionMatrix(savedProjection);
    device->SetViewMatrix(savedView);
    device->SetWorldMatrix(savedWorld);
    if (beganFrame)
        device->EndFrame();
}

// The Metal device's fixed-function state and the step that applies it before a draw: state is
// stored when set and turned into encoder calls only when a draw needs it.

#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramsMetal.h"
#include "Runtime/GfxDevice/metal/PipelineStateMetal.h"
#include "Runtime/GfxDevice/GfxPropertySheetSource.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/GraphicsCaps.h"

// Keeps the fixed-function state and the bound shader programs, and hands them to the encoder in
// PrepareDraw. That function fills a pipeline key, asks the vertex program for the pipeline and
// sends the parts that changed; false means the draw must be skipped. Depth and stencil objects
// come from a cache, for which this function turns a key into a descriptor. Shaders have to be set
// before shader properties, because property values are written for the programs bound at that
// time.
mtl::DepthStencilDescriptor MetalDepthStencilDescriptorFor(const DepthStencilKey& key, bool stencilFaceSwap)
{
    mtl::DepthStencilDescriptor d;
    mtl::StencilDescriptor front, back;
    if (key.stencilState != nullptr && key.hasStencil)
    {
        const GfxStencilState& s = key.stencilState->sourceState;
        auto make = [&](uint8_t func, uint8_t pass, uint8_t fail, uint8_t zfail) {
            mtl::StencilDescriptor sd;
            sd.stencilCompareFunction = MetalStencilCompare(func);
            sd.stencilFailureOperation = MetalStencilOperation(fail);
            sd.depthFailureOperation = MetalStencilOperation(zfail);
            sd.depthStencilPassOperation = MetalStencilOperation(pass);
            sd.readMask = s.readMask;
            sd.writeMask = s.writeMask;
            return sd;
        };
        // Function 0 leaves the face with its default descriptor; the back face is treated alike.
        if (s.stencilFuncFront != 0)
            front = make(s.stencilFuncFront, s.stencilPassOpFront, s.stencilFailOpFront, s.stencilZFailOpFront);
        if (s.stencilFuncBack != 0)
            back = make(s.stencilFuncBack, s.stencilPassOpBack, s.stencilFailOpBack, s.stencilZFailOpBack);
    }
    if (key.depthState != nullptr)
    {
        // The comparison is reversed, and PrepareDraw negates the depth bias to match. Writes also
        // need a depth attachment, whatever the state asks for.
        d.depthCompareFunction = MetalDepthCompareReversed(key.depthState->sourceState.depthFunc);
        d.depthWriteEnabled = key.depthState->sourceState.depthWrite != 0 && key.hasDepth != 0;
    }
    // The two swaps are independent: when both conditions hold, the second undoes the first and
    // front stays front.
    if (key.swapFaces)
        std::swap(front, back);
    if (stencilFaceSwap && key.invertProjection)
        std::swap(front, back);
    d.frontFaceStencil = front;
    d.backFaceStencil = back;
    d.label = "DepthState";
    return d;
}

MetalDepthStencilCache::~MetalDepthStencilCache()
{
    // The cache owns its slots through raw pointers, so they are freed here; a state still held
    // elsewhere lives on through its shared pointer.
    m_Cache.ForEach([](const DepthStencilKey&, Slot* slot) { delete slot; });
}

std::shared_ptr<mtl::DepthStencilState> MetalDepthStencilCache::Get(const DepthStencilKey& key)
{
    Slot* slot = m_Cache.Get(key, [](const DepthStencilKey& k) {
        mtl::Device* gpu = GetMetalDeviceObject();
        const bool swap = GetGraphicsCaps().metal.stencilFaceSwap;
        return new Slot(gpu != nullptr ? gpu->newDepthStencilStateWithDescriptor(MetalDepthStencilDescriptorFor(k, swap)) : nullptr);
    });
    return slot != nullptr ? *slot : nullptr;
}

void GfxDeviceMetalBase::SetBlendState(const DeviceBlendState* state)
{
    // No dirty flag is needed: PrepareDraw puts the blend state into each pipeline key, so a
    // change leads to another pipeline.
    m_Context.blendState = state;
}

void GfxDeviceMetalBase::SetDepthState(const DeviceDepthState* state)
{
    // States are compared by address, so changing a bound object in place would go unnoticed.
    if (m_Context.depthState == state)
        return;
    m_Context.depthState = state;
    m_DepthStencilStateDirty = true;
}

void GfxDeviceMetalBase::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    // The reference value is not part of the cache key, but PrepareDraw sends it under the same
    // flag, so a change of it alone must raise the flag too.
    if (m_Context.stencilState == state && m_Context.stencilRef == stencilRef)
        return;
    m_Context.stencilState = state;
    m_Context.stencilRef = stencilRef;
    m_DepthStencilStateDirty = true;
}

void GfxDeviceMetalBase::SetRasterState(const DeviceRasterState* state)
{
    if (m_Context.rasterState == state)
        return;
    m_Context.rasterState = state;
    m_RasterStateDirty = true;
}

void GfxDeviceMetalBase::SetShadersThreadable(const GfxShaderStages& shaders, const GfxShaderValueBuffers& values)
{
    EnsureRenderPass();
    MetalUniformBufferManager& u = m_Context.uniforms;
    // The order below matters: old registrations go first, then each stage registers its buffers,
    // and only then can values be written and matrix buffers looked up.
    u.ResetRegistrations();
    // A stage set holds stage s in slot s - 1; the device keeps stage s at index s.
    for (int s = 1; s < kShaderStageCount; ++s)
    {
        m_Programs[s] = shaders.programs[s - 1];
        m_Parameters[s] = shaders.parameters[s - 1];
        if (m_Programs[s] == nullptr || m_Parameters[s] == nullptr)
            continue;
        // The key joins name and size, so stages that declare the same buffer use one key, each
        // with its own bind index.
        for (const GpuConstantBuffer& cb : m_Parameters[s]->GetConstantBuffers())
            u.Register(MetalUniformBufferManager::MakeKey(cb.nameId, (uint32_t)cb.size), (uint32_t)cb.size, cb.kind == 1, s, cb.bindIndex);
    }
    // The programs' values go into the buffers just registered.
    for (int s = 1; s < kShaderStageCount; ++s)
        if (m_Programs[s] != nullptr && m_Programs[s]->backendTag == 2 && m_Parameters[s] != nullptr && values.data[s - 1] != nullptr && values.size[s - 1] != 0)
            static_cast<GpuProgramMetal*>(m_Programs[s])->ApplyParameters(*m_Parameters[s], values.data[s - 1], values.size[s - 1]);
    // Where the device's built-in matrices go for these programs.
    for (int k = 0; k < 6; ++k)
    {
        BuiltinMatrixBinding& b = m_BuiltinMatrixBindings[k];
        b = BuiltinMatrixBinding();
        for (int s = 1; s < kShaderStageCount; ++s)
        {
            if (m_Parameters[s] == nullptr)
                continue;
            const GpuBuiltinMatrixParam& p = m_Parameters[s]->GetBuiltinMatrixParam(k);
            // This points into the program's parameters, which must outlive the binding.
            b.params[s] = &p;
            // A negative index means that the stage does not use matrix k, so its mask bit stays
            // clear.
            if (p.index < 0)
                continue;
            // Stage s sets bit s - 1: a matrix used by stages 1 and 2 gives 1 + 2 = 3.
            b.stageMask |= (uint8_t)(1u << (s - 1));
            b.constantBuffer[s] = u.Find(MetalUniformBufferManager::MakeKey(p.cbNameId, (uint32_t)p.cbSize));
        }
    }
}

void GfxDeviceMetalBase::SetShaderPropertiesCopied(const ShaderPropertySheet& sheet)
{
    if (sheet.IsEmpty())
        return;
    EnsureRenderPass();
    GfxShaderStages stages = {};
    for (int s = 1; s < kShaderStageCount; ++s)
    {
        // Goes back to the stage-set layout, with stage s in slot s - 1.
        stages.programs[s - 1] = m_Programs[s];
        stages.parameters[s - 1] = m_Parameters[s];
    }
    std::vector<uint8_t> storage;
    GfxShaderValueBuffers values = {};
    PrepareSheetOverridingValues(stages, sheet, storage, values);
    for (int s = 1; s < kShaderStageCount; ++s)
        if (m_Programs[s] != nullptr && m_Programs[s]->backendTag == 2 && m_Parameters[s] != nullptr && values.data[s - 1] != nullptr && values.size[s - 1] != 0)
            static_cast<GpuProgramMetal*>(m_Programs[s])->ApplyParameters(*m_Parameters[s], values.data[s - 1], values.size[s - 1]);
}

void GfxDeviceMetalBase::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    // The device drops its pointers before the delete, or the next draw would use freed memory.
    // The loop goes on after a match, since one program may fill several stages.
    for (int s = 1; s < kShaderStageCount; ++s)
        if (m_Programs[s] == program)
        {
            m_Programs[s] = nullptr;
            m_Parameters[s] = nullptr;
        }
    delete program;
}

void GfxDeviceMetalBase::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (program == nullptr || program->backendTag != 2 || name == nullptr)
        return;
    auto* metalProgram = static_cast<GpuProgramMetal*>(program);
    metalProgram->label = name;
    if (metalProgram->patchKernel != nullptr && GetGraphicsCaps().metal.objectLabels)
        metalProgram->patchKernel->setLabel(name);
}

bool GfxDeviceMetalBase::PrepareDraw(const VertexDeclaration* declaration, const uint8_t* streamStrides, int streamCount, bool runBeforeDrawCall, metal::PipeKey& key)
{
    key = metal::PipeKey();
    // Only programs this device built take part; anything else cannot make a pipeline.
    GpuProgramMetal* vp = m_Programs[kGpuProgramStageVertex] != nullptr && m_Programs[kGpuProgramStageVertex]->backendTag == 2
                              ? static_cast<GpuProgramMetal*>(m_Programs[kGpuProgramStageVertex])
                              : nullptr;
    GpuProgramMetal* fp = m_Programs[kGpuProgramStageFragment] != nullptr && m_Programs[kGpuProgramStageFragment]->backendTag == 2
                              ? static_cast<GpuProgramMetal*>(m_Programs[kGpuProgramStageFragment])
                              : nullptr;
    if (vp == nullptr || fp == nullptr)
        return false;
    // The pass is opened before the key is filled, because the key takes the render target layout
    // in force.
    if (runBeforeDrawCall)
        EnsureRenderPass();

    key.vertexProgram = vp;
    key.fragmentProgram = fp;
    key.vertexDeclaration = static_cast<const VertexDeclarationMetal*>(declaration);
    key.blendState = m_Context.blendState;
    key.attachmentRemap = m_AttachmentRemap;
    key.renderTargetLayout = m_Context.renderTargetLayoutId;
    // Vertex streams are numbered after the program's own buffers: 2 buffer parameters and 3
    // constant buffers give a first index of 5.
    if (const GpuProgramParameters* p = m_Parameters[kGpuProgramStageVertex])
        key.firstVertexBufferIndex = (uint16_t)(p->GetBufferParams().size() + p->GetConstantBuffers().size());
    if (GetGraphicsCaps().metal.tessellation)
        key.tessellated = vp->HasPatchFunction() ? 1 : 0;
    for (int s = 0; s < streamCount && s < 4; ++s)
        key.streamStrides[s] = streamStrides[s];

    const std::shared_ptr<mtl::RenderPipelineState>& pipeline = vp->GetPipelineState(key);
    // Leaving here keeps the dirty flags raised, so the next draw still applies the pending state.
    if (pipeline == nullptr)
        return false;
    if (runBeforeDrawCall)
        BeforeDrawCall();
    mtl::RenderCommandEncoder* encoder = m_Context.renderEncoder.get();
    if (encoder == nullptr)
        return false;

    // Holding the last pipeline by shared pointer means its address cannot be reused while it is
    // compared. A new encoder starts without a pipeline, so the remembered one holds for a single
    // encoder.
    if (pipeline != m_LastRenderPipeline)
    {
        m_LastRenderPipeline = pipeline;
        encoder->setRenderPipelineState(pipeline);
    }

    if (m_DepthStencilStateDirty)
    {
        m_DepthStencilStateDirty = false;
        const RenderSurfaceBase* depthSurface = m_Context.activeRenderTarget.depth;
        const bool hasDepth = depthSurface != nullptr && GetSurfaceDepthPixelFormat(depthSurface) != 0;
        const bool hasStencil = depthSurface != nullptr && GetSurfaceStencilPixelFormat(depthSurface) != 0;
        DepthStencilKey dsKey;
        dsKey.depthState = m_Context.depthState;
        dsKey.stencilState = m_Context.stencilState;
        dsKey.invertProjection = m_InvertProjectionMatrix ? 1 : 0;
        // Either flag alone exchanges the faces; both together cancel out and give 0.
        dsKey.swapFaces = (m_UserBackfaceMode != m_InvertWindingOrder) ? 1 : 0;
        dsKey.hasDepth = hasDepth ? 1 : 0;
        dsKey.hasStencil = hasStencil ? 1 : 0;
        if (!m_DepthStencilCache)
            m_DepthStencilCache = std::make_unique<MetalDepthStencilCache>();
        std::shared_ptr<mtl::DepthStencilState> ds = m_DepthStencilCache->Get(dsKey);
        if (hasDepth && ds != nullptr)
            encoder->setDepthStencilState(ds);
        // Sent apart from the state object, so draws that differ only in the reference value share
        // one cached state.
        encoder->setStencilReferenceValue((uint32_t)m_Context.stencilRef);
    }

    // Without a raster state the flag stays raised until a draw has one. The cull override, global
    // bias and wireframe setting are also read here, so a change to them takes effect only once
    // the flag is raised.
    if (m_RasterStateDirty && m_Context.rasterState != nullptr)
    {
        m_RasterStateDirty = false;
        const GfxRasterState& r = m_Context.rasterState->sourceState;
        const int cull = m_ForceCullMode != -1 ? m_ForceCullMode : r.cullMode;
        // Exactly one of the two flips exchanges front and back.
        const bool same = m_InvertWindingOrder == m_UserBackfaceMode;
        // Metal counts 0 as no culling, 1 as front and 2 as back. Mode 2 with only the winding
        // inverted gives 1; with both flips set, same is true and it stays 2.
        uint32_t metalCull = 0;
        if (cull == 2)
            metalCull = same ? 2 : 1;
        else if (cull == 1)
            metalCull = same ? 1 : 2;
        encoder->setCullMode(metalCull);
        // An inverted projection mirrors the picture and so turns each triangle's winding; 1 is
        // counter-clockwise.
        encoder->setFrontFacingWinding(m_InvertProjectionMatrix ? 1 : 0);
        // A state bias of 2 and a global bias of 1 are sent as -3; the final 0 means no clamp.
        encoder->setDepthBias(-((float)r.depthBias + m_GlobalDepthBias), -(r.slopeScaledDepthBias + m_GlobalSlopeDepthBias), 0.0f);
        // Only some systems have depth clamping: the message is built once and kept.
        if (!m_DepthClipInvocationMade)
        {
            // The flag is kept apart from the pointer, so a null result is remembered and not
            // looked up again.
            m_DepthClipInvocation = mtl::NSInvocation::invocationForSelector("MTLRenderCommandEncoder", "setDepthClipMode:");
            m_DepthClipInvocationMade = true;
        }
        if (m_DepthClipInvocation != nullptr)
        {
            // The kept message outlives encoders, so its target is set each time. Arguments 0 and
            // 1 are the receiver and the selector, which puts the mode at index 2: 0 clips, 1
            // clamps.
            m_DepthClipInvocation->setTarget(encoder);
            m_DepthClipInvocation->setArgument(r.depthClip ? 0 : 1, 2);
            m_DepthClipInvocation->invoke();
        }
        encoder->setTriangleFillMode(m_Wireframe ? 1 : 0);
    }
    return true;
}

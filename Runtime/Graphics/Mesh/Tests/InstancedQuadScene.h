#pragma once

// A thousand renderers of one unit quad, each with its own matrix and colour, for the OpenGL ES
// device: one program drawn a renderer at a time, one instanced program reading 125 per-instance
// records per block, and the render nodes the instanced draw packs from. Shared by the pixel test
// and the benchmark, which draw the same scene.

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Mesh/Instancing.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <vector>

namespace instancedscene
{
// 40 columns of 2x2-pixel cells on an 80x50 target.
constexpr int kWidth = 80, kHeight = 50, kColumns = 40, kCount = 1000, kPerBlock = 125;

constexpr const char kSingleProgram[] =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "uniform highp mat4 zolva_ObjectToWorld;\n"
    "in highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = zolva_ObjectToWorld * in_POSITION0; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform mediump vec4 _Color;\n"
    "layout(location = 0) out mediump vec4 c;\n"
    "void main() { c = _Color; }\n"
    "#endif\n";

constexpr const char kInstancedProgram[] =
    "#version 300 es\n"
    "struct PerInstance { highp mat4 zolva_ObjectToWorldArray; mediump vec4 _Color; };\n"
    "layout(std140) uniform ZolvaInstancingProps { PerInstance props[125]; };\n"
    "#ifdef VERTEX\n"
    "uniform highp float zolva_BaseInstanceID;\n"
    "in highp vec4 in_POSITION0;\n"
    "flat out mediump vec4 color;\n"
    "void main() {\n"
    "  int i = int(zolva_BaseInstanceID) + gl_InstanceID;\n"
    "  gl_Position = props[i].zolva_ObjectToWorldArray * in_POSITION0;\n"
    "  color = props[i]._Color;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "flat in mediump vec4 color;\n"
    "layout(location = 0) out mediump vec4 c;\n"
    "void main() { c = color; }\n"
    "#endif\n";

// Renderer k: a 2x2-pixel square at cell (k % 40, k / 40).
inline Matrix4x4f WorldOf(int k)
{
    Matrix4x4f m(Matrix4x4f::kIdentity);
    m.m_Data[0] = 4.0f / kWidth;
    m.m_Data[5] = 4.0f / kHeight;
    m.m_Data[12] = -1.0f + 4.0f * (k % kColumns) / kWidth;
    m.m_Data[13] = -1.0f + 4.0f * (k / kColumns) / kHeight;
    return m;
}

// Renderer k's colour from its decimal digits.
inline void ColorOf(int k, float out[4])
{
    out[0] = (k % 10) / 9.0f;
    out[1] = ((k / 10) % 10) / 9.0f;
    out[2] = (k / 100) / 9.0f;
    out[3] = 1.0f;
}

struct QuadBuffers
{
    GfxBuffer* vb = nullptr;
    GfxBuffer* ib = nullptr;
    VertexDeclaration* declaration = nullptr;
};

// The instanced draw's per-node set-up: every node draws the same quad (context: QuadBuffers).
inline uint32_t QuadSetup(const RenderNode&, uint32_t, uint32_t, Instancing::InstancedDrawSetup& out, void* context)
{
    const QuadBuffers& s = *static_cast<const QuadBuffers*>(context);
    out.buffers.indexBuffer = s.ib;
    out.buffers.streams.push_back({s.vb, 0, 12});
    out.buffers.declaration = s.declaration;
    out.range = DrawBuffersRange{0, 0, 6, 0, 0, 4, 1, 0};
    return 1;
}

// Turns instancing on in the process-wide caps and reads the instanced program's layout; false
// unless it holds the 125 records of a block.
inline bool BuildInstanceLayout(GlslGpuProgramGLES& instanced, Instancing::InstanceLayout& layout)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.shaderCaps |= kShaderCapInstancing;
    caps.rendererId = 8;
    caps.maxConstantBufferSize = 16384;
    Instancing::InvokeCapsCallbacks();
    // The back end reflects names into the engine's property ids: the layout reads them as they are.
    GpuProgramParameters reflected = instanced.GetParameters();
    const GpuProgramParameters* stages[6] = {&reflected, nullptr, nullptr, nullptr, nullptr, nullptr};
    layout.BuildFromStages(stages);
    return layout.maxInstances == (uint32_t)kPerBlock;
}

// The renderers as render nodes, each with its matrix and its colour in a property sheet; false
// when a node's properties could not be flattened.
inline bool AddRendererNodes(RenderNodeQueue& queue, std::vector<RenderNodeBatchItem>& items, MemLabelId label)
{
    const int colorName = PropertyNameToID("_Color");
    for (int k = 0; k < kCount; ++k)
    {
        const uint32_t index = queue.AddNode();
        RenderNode& node = queue.GetNode(index);
        node.m_WorldMatrix = WorldOf(k);
        node.m_MeshID = 1;
        ShaderPropertySheet* sheet = NewSharedObject<ShaderPropertySheet>(label);
        float c[4];
        ColorOf(k, c);
        sheet->SetVector(colorName, c, 0);
        sheet->UpdateHash();
        ShaderPropertySheet* sheets[1] = {sheet};
        const bool flattened = FlattenCustomProperties(sheets, 1, queue.GetAllocator(), node);
        node.m_CustomPropertiesLayoutHash = sheet->GetLayoutHash();
        sheet->Release(); // the node holds it now
        if (!flattened)
            return false;
        items.push_back({index, 0, 0});
    }
    return true;
}
}

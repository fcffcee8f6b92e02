#pragma once

// Shared pieces of the OpenGL ES back-end tests: device creation on a pbuffer, a textured cube
// program, a cube mesh, a screen quad, pixel helpers, and the fixture of the pixel tests that draw
// shaders and materials through the engine.

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/GfxDevice/opengles/CallCounterGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace glestest
{
// The GLSL ES 3.00 one-text program type, accepted at levels 2 to 4.
constexpr int kProgramTypeGLES3 = 4;

inline std::unique_ptr<GfxDeviceGLES> MakeDevice(int level, int width = 64, int height = 64, int samples = 0, bool srgb = false)
{
    GfxDeviceGLESDesc desc;
    desc.level = level;
    desc.width = width;
    desc.height = height;
    desc.samples = samples;
    desc.srgb = srgb;
    std::string error;
    std::unique_ptr<GfxDeviceGLES> device(GfxDeviceGLES::Create(desc, &error));
    EXPECT_NE(device, nullptr) << error;
    return device;
}

inline std::array<uint8_t, 4> Pixel(GfxDeviceGLES& d, int x, int y)
{
    std::array<uint8_t, 4> px{};
    d.ReadbackImage({x, y, 1, 1}, px.data());
    return px;
}

inline std::vector<uint8_t> ReadAll(GfxDeviceGLES& d, int w, int h)
{
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
    d.ReadbackImage({0, 0, w, h}, out.data());
    return out;
}

// A program of `samplers` 2D samplers (named prefix + index) split between the vertex and the
// fragment stage, every one of them read, so none is optimised away.
inline std::string ManySamplersProgram(int samplers, const std::string& prefix = "_Tex")
{
    const int inVertex = samplers / 2;
    std::string vdecl, vsum = "vec4(0.0)", fdecl, fsum = "vec4(0.0)";
    for (int i = 0; i < samplers; ++i)
    {
        const std::string name = prefix + std::to_string(i);
        if (i < inVertex)
        {
            vdecl += "uniform highp sampler2D " + name + ";\n";
            vsum += " + textureLod(" + name + ", vec2(0.5), 0.0)";
        }
        else
        {
            fdecl += "uniform lowp sampler2D " + name + ";\n";
            fsum += " + texture(" + name + ", vec2(0.5))";
        }
    }
    return "#version 300 es\n#ifdef VERTEX\n" + vdecl + "out highp vec4 v;\nvoid main() { v = " + vsum +
           "; gl_Position = vec4(0.0); }\n#endif\n#ifdef FRAGMENT\n" + fdecl + "in highp vec4 v;\nout lowp vec4 c;\nvoid main() { c = v + " + fsum +
           "; }\n#endif\n";
}

// Positions only, drawn opaque green.
inline const char* GreenProgramText()
{
    return "#version 300 es\n"
           "#ifdef VERTEX\n"
           "in highp vec4 in_POSITION0;\n"
           "void main() { gl_Position = vec4(in_POSITION0.xyz, 1.0); }\n"
           "#endif\n"
           "#ifdef FRAGMENT\n"
           "layout(location = 0) out mediump vec4 c;\n"
           "void main() { c = vec4(0.0, 1.0, 0.0, 1.0); }\n"
           "#endif\n";
}

// One program text: the common part carries the version line.
inline const char* TexturedProgramText()
{
    return "#version 300 es\n"
           "#ifdef VERTEX\n"
           "uniform highp mat4 zolva_ObjectToWorld;\n"
           "uniform highp mat4 zolva_MatrixVP;\n"
           "uniform highp vec4 _MainTex_ST;\n"
           "in highp vec4 in_POSITION0;\n"
           "in highp vec2 in_TEXCOORD0;\n"
           "out highp vec2 vs_TEXCOORD0;\n"
           "void main()\n"
           "{\n"
           "    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;\n"
           "    gl_Position = zolva_MatrixVP * (zolva_ObjectToWorld * in_POSITION0);\n"
           "}\n"
           "#endif\n"
           "#ifdef FRAGMENT\n"
           "uniform lowp sampler2D _MainTex;\n"
           "uniform mediump vec4 _Color;\n"
           "in highp vec2 vs_TEXCOORD0;\n"
           "layout(location = 0) out mediump vec4 SV_Target0;\n"
           "void main()\n"
           "{\n"
           "    SV_Target0 = texture(_MainTex, vs_TEXCOORD0) * _Color;\n"
           "}\n"
           "#endif\n";
}

struct CubeVertex
{
    float x, y, z, u, v;
};

// A unit cube centred on the origin: the front face (z = -0.5, nearest) maps the whole texture;
// every other face maps one point of texel (0, 1), so any of them showing through is visible.
// A shader source (the content builder's text form) drawing a full-screen quad given in clip
// space with "_MainTex" sampled as is.
inline const char* TexturedQuadShaderText()
{
    return R"(Shader "Test/TexturedQuad"
Property _MainTex Texture 2 white
SubShader
Pass
State ZTest 8
State ZWrite 0
State Cull 0
Variant
GLSL
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
out highp vec2 uv;
void main()
{
    gl_Position = in_POSITION0;
    uv = in_POSITION0.xy * 0.5 + 0.5;
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
in highp vec2 uv;
out mediump vec4 fragColor;
void main() { fragColor = texture(_MainTex, uv); }
#endif
ENDGLSL
EndPass
EndSubShader
)";
}

inline void BuildCube(std::vector<CubeVertex>& vertices, std::vector<uint16_t>& indices)
{
    const float h = 0.5f;
    const float cu = 0.125f, cv = 0.375f; // centre of texel (0, 1) of a 4x4 texture
    const float faces[6][4][3] = {
        {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h}},
        {{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}},
        {{-h, -h, -h}, {-h, h, -h}, {-h, h, h}, {-h, -h, h}},
        {{h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}},
        {{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}},
        {{-h, h, -h}, {h, h, -h}, {h, h, h}, {-h, h, h}},
    };
    const float frontUV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // The back face first: the depth test, not the order, must hide it.
    const int order[6] = {1, 2, 3, 4, 5, 0};
    for (int f : order)
    {
        const uint16_t base = static_cast<uint16_t>(vertices.size());
        for (int k = 0; k < 4; ++k)
        {
            const bool front = f == 0;
            vertices.push_back({faces[f][k][0], faces[f][k][1], faces[f][k][2], front ? frontUV[k][0] : cu, front ? frontUV[k][1] : cv});
        }
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
            indices.push_back(static_cast<uint16_t>(base + i));
    }
}

inline VertexChannelsInfo CubeLayout()
{
    VertexChannelsInfo layout{};
    layout.channels[0] = {0, 0, 0, 3};  // position
    layout.channels[4] = {0, 12, 0, 2}; // texcoord0
    return layout;
}

// A 4x4 checker: white where (i + j) is even, red elsewhere; row j is at v = j / 4.
inline std::vector<uint8_t> Checker4x4()
{
    std::vector<uint8_t> t(4 * 4 * 4);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
        {
            uint8_t* p = &t[static_cast<size_t>((j * 4 + i) * 4)];
            const bool white = (i + j) % 2 == 0;
            p[0] = 255;
            p[1] = white ? 255 : 0;
            p[2] = white ? 255 : 0;
            p[3] = 255;
        }
    return t;
}

// A mesh in GL buffers, drawn through the device.
struct TestMesh
{
    GfxDeviceGLES& device;
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    int indexCount = 0;
    explicit TestMesh(GfxDeviceGLES& d) : device(d)
    {
        std::vector<CubeVertex> v;
        std::vector<uint16_t> i;
        BuildCube(v, i);
        GfxBufferDesc vd{static_cast<uint32_t>(v.size() * sizeof(CubeVertex)), kGfxBufferTargetVertex, 0, 0, sizeof(CubeVertex), 0};
        vertexBuffer = d.CreateBuffer(vd);
        d.InitializeBuffer(vertexBuffer, v.data(), 0);
        GfxBufferDesc id{static_cast<uint32_t>(i.size() * 2), kGfxBufferTargetIndex, 0, 0, 2, 0};
        indexBuffer = d.CreateBuffer(id);
        d.InitializeBuffer(indexBuffer, i.data(), 0);
        indexCount = static_cast<int>(i.size());
    }
    ~TestMesh()
    {
        device.DeleteBuffer(vertexBuffer);
        device.DeleteBuffer(indexBuffer);
    }
    void Draw(int firstIndex = 0, int count = -1)
    {
        VertexStreamGLES stream{vertexBuffer, sizeof(CubeVertex), 0};
        DrawBuffersRange range{};
        range.topology = kPrimitiveTriangles;
        range.firstIndexByte = static_cast<uint32_t>(firstIndex * 2);
        range.indexCount = static_cast<uint32_t>(count < 0 ? indexCount : count);
        range.instanceCount = 1;
        const VertexChannelsInfo layout = CubeLayout();
        device.DrawGLES(&stream, 1, layout, indexBuffer, 2, &range, 1);
    }
};

inline void SetFloat4(GfxDeviceGLES& d, const char* name, float x, float y, float z, float w)
{
    const float v[4] = {x, y, z, w};
    d.SetGlobalFloats(PropertyNameToID(name), v, 4);
}

// Depth test on (less, write), no culling, opaque.
inline void SetOpaqueDepthState(GfxDeviceGLES& d)
{
    GfxDepthState depth{1, 2};
    d.SetDepthState(d.CreateDepthState(depth));
    GfxRasterState raster{};
    raster.cullMode = 0;
    d.SetRasterState(d.CreateRasterState(raster));
    GfxBlendState blend{};
    for (GfxRenderTargetBlendState& rt : blend.renderTargets)
        rt = {1, 0, 1, 0, 0, 0, 0xF, 0};
    d.SetBlendState(d.CreateBlendState(blend));
}

// Float values by name id, any element count: what a material's sheet would answer.
struct ValueSheetGLES : GpuProgramValueSource
{
    std::map<int, std::vector<float>> values;
    void Set(const char* name, std::vector<float> v) { values[PropertyNameToID(name)] = std::move(v); }
    GpuValueLookup FindValue(int group, int nameId) const override
    {
        auto it = values.find(nameId);
        if (it == values.end())
            return {};
        const int per = group == kGroupFloat ? 1 : group == kGroupVector ? 4 : 16;
        return {it->second.data(), static_cast<int>(it->second.size()) / per, 0, kSourcePrimary};
    }
    GpuValueLookup FindTexture(int, int) const override { return {}; }
    // Compute buffers by name: the buffer's compute id.
    std::map<int, uint32_t> buffers;
    void SetBuffer(const char* name, uint32_t computeBufferId) { buffers[PropertyNameToID(name)] = computeBufferId; }
    GpuValueLookup FindBuffer(int nameId) const override
    {
        auto it = buffers.find(nameId);
        if (it == buffers.end())
            return {};
        return {&it->second, 1, 0, kSourcePrimary};
    }
};

// A colour component as an 8-bit normalized target stores it.
inline uint8_t Unorm8(double v)
{
    return static_cast<uint8_t>(std::nearbyint(std::min(1.0, std::max(0.0, v)) * 255.0));
}

inline void ExpectPixelNear(const std::array<uint8_t, 4>& expected, const std::array<uint8_t, 4>& actual, const std::string& what, int tolerance = 1)
{
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(expected[c], actual[c], tolerance) << what << " channel " << c;
}

// The bytes of an RGBA8 image of the given width that differ from the expected ones by more than
// the tolerance; the first five are reported.
inline int CountMismatches(const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& expected, int width, int tolerance, const std::string& what)
{
    EXPECT_EQ(expected.size(), pixels.size()) << what;
    int bad = 0;
    for (size_t i = 0; i < std::min(pixels.size(), expected.size()); ++i)
        if (std::abs((int)pixels[i] - (int)expected[i]) > tolerance && bad++ < 5)
            ADD_FAILURE() << what << ": byte " << i << " (pixel " << (i / 4) % (size_t)width << "," << (i / 4) / (size_t)width << ") is "
                          << (int)pixels[i] << ", expected " << (int)expected[i];
    return bad;
}

// A quad in device buffers: positions only (12-byte stride), corners counter-clockwise from
// (left, bottom), two triangles of 16-bit indices. By default it covers the whole target.
struct QuadGLES
{
    GfxDeviceGLES& device;
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;

    QuadGLES(GfxDeviceGLES& d, float left = -1, float bottom = -1, float right = 1, float top = 1) : device(d)
    {
        const uint16_t corners[6] = {0, 1, 2, 0, 2, 3};
        indices = d.CreateBuffer(GfxBufferDesc{sizeof(corners), kGfxBufferTargetIndex, 0, 0, 2, 0});
        d.InitializeBuffer(indices, corners, 0);
        SetCorners(left, bottom, right, top);
        declaration = d.GetVertexDeclaration(Layout());
        EXPECT_NE(declaration, nullptr);
    }
    ~QuadGLES()
    {
        device.DeleteBuffer(vertices);
        device.DeleteBuffer(indices);
    }
    static VertexChannelsInfo Layout()
    {
        VertexChannelsInfo layout{};
        layout.channels[0] = {0, 0, 0, 3};
        return layout;
    }
    // A fresh vertex buffer: one a draw may still read is not written over.
    void SetCorners(float left, float bottom, float right, float top)
    {
        const float quad[4][3] = {{left, bottom, 0}, {right, bottom, 0}, {right, top, 0}, {left, top, 0}};
        if (vertices != nullptr)
            device.DeleteBuffer(vertices);
        vertices = device.CreateBuffer(GfxBufferDesc{sizeof(quad), kGfxBufferTargetVertex, 0, 0, 12, 0});
        device.InitializeBuffer(vertices, quad, 0);
    }
    // Draws with the pass that is set.
    void Draw()
    {
        const VertexStreamSource stream{vertices, 0, 12};
        DrawBuffersRange range{};
        range.topology = kPrimitiveTriangles;
        range.indexCount = 6;
        range.instanceCount = 1;
        device.DrawBuffers(indices, 2, std::span<const VertexStreamSource>(&stream, 1), std::span<const DrawBuffersRange>(&range, 1), declaration);
    }
};

// Pixel tests of shaders and materials on llvmpipe, each in a program of its own (they install
// the main device and use the process-wide registries with the object layer started): the shader
// runtime and the global render state, an OpenGL ES 3 device of kSize x kSize as the main device,
// a screen quad, and the shaders and materials a test makes, destroyed after it.
// The shader runtime and the global render state the engine's materials need, set up once.
inline void EnsureShaderRuntimeForTests()
{
    if (GetShaderKeywordCount() == 0)
        InitializeShaderRuntime();
    if (GetGlobalShaderRenderStatePtr() == nullptr)
        InitializeGlobalShaderRenderState();
}

// The engine objects a test makes: materials go first, then the shaders they use, then the
// textures (each after its device cleanup).
struct MadeObjectsGLES
{
    ~MadeObjectsGLES() { DestroyAll(); }

    // A shader from our source text, as the player would load it; null (a failure) when the text
    // does not parse.
    Shader* LoadShader(const char* source)
    {
        std::string error;
        Shader* shader = CreateShaderFromSource(source, &error);
        EXPECT_NE(nullptr, shader) << error;
        if (shader != nullptr)
            shaders.push_back(shader);
        return shader;
    }
    Material* MakeMaterial(const char* source)
    {
        Shader* shader = LoadShader(source);
        if (shader == nullptr)
            return nullptr;
        EXPECT_TRUE(shader->IsSupported());
        Material* material = Material::CreateMaterial(shader, 0);
        materials.push_back(material);
        return material;
    }
    template<class T>
    T* Keep(T* texture)
    {
        textures.push_back(texture);
        return texture;
    }
    void DestroyAll()
    {
        for (Material* material : materials)
            DestroySingleObject(material);
        materials.clear();
        // Materials the engine made and kept on these shaders (hide flags 61: cached blit
        // materials and the like) would outlive them: they go too.
        dynamic_array<InstanceID> materialIDs(kMemTempAlloc);
        FindInstanceIDsOfType(TypeOf<Material>(), materialIDs);
        for (InstanceID id : materialIDs)
        {
            Material* material = dynamic_zolva_cast<Material>(Object::IDToPointer(id));
            if (material != nullptr && material->GetHideFlags() == 61 && std::find(shaders.begin(), shaders.end(), material->GetShader()) != shaders.end())
                DestroySingleObject(material);
        }
        for (Shader* shader : shaders)
        {
            shader->MainThreadCleanup();
            DestroySingleObject(shader);
        }
        shaders.clear();
        for (Object* texture : textures)
        {
            texture->MainThreadCleanup();
            DestroySingleObject(texture);
        }
        textures.clear();
    }

    std::vector<Shader*> shaders;
    std::vector<Material*> materials;
    std::vector<Object*> textures;
};

class PixelTestGLES : public testing::Test
{
protected:
    static constexpr int kSize = 32;

    void SetUp() override
    {
        EnsureShaderRuntimeForTests();
        device = MakeDevice(kGLLevelES3, kSize, kSize);
        ASSERT_NE(device, nullptr);
        SetGfxDevice(device.get());
        SetRealGfxDevice(device.get());
        quad.reset(new QuadGLES(*device));
        ASSERT_NE(quad->declaration, nullptr);
    }
    void TearDown() override
    {
        made.DestroyAll();
        quad.reset();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        device.reset();
    }

    Shader* LoadShader(const char* source) { return made.LoadShader(source); }
    Material* MakeMaterial(const char* source) { return made.MakeMaterial(source); }
    void DestroyMadeObjects() { made.DestroyAll(); }

    void Clear(float r, float g, float b, float a = 1.0f) { device->Clear(kGfxClearAll, ColorRGBAf(r, g, b, a), 1.0f, 0); }
    void DrawQuad() { quad->Draw(); }
    std::array<uint8_t, 4> PixelAt(int x, int y) { return Pixel(*device, x, y); }
    std::vector<uint8_t> ReadTarget() { return ReadAll(*device, kSize, kSize); }

    std::unique_ptr<GfxDeviceGLES> device;
    std::unique_ptr<QuadGLES> quad;
    MadeObjectsGLES made;
};
}

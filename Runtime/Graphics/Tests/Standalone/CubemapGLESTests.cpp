// A Cubemap drawn through a material on the OpenGL ES device (llvmpipe): the screen is cut into
// six strips, strip s samples the cube along the axis of face s (+X, -X, +Y, -Y, +Z, -Z), so each
// strip must read back the colour the test wrote into that face. Own process: it installs the main
// device and the process-wide registries.

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace glestest;

namespace
{
const char* kCubeSource = R"(Shader "Test/CubeStrips"
Property _Cube Texture 4 grey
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
uniform lowp samplerCube _Cube;
in highp vec2 uv;
out mediump vec4 fragColor;
void main()
{
    int strip = clamp(int(floor(uv.x * 6.0)), 0, 5);
    highp vec3 axis = strip == 0 ? vec3(1.0, 0.0, 0.0) : strip == 1 ? vec3(-1.0, 0.0, 0.0) : strip == 2 ? vec3(0.0, 1.0, 0.0)
                    : strip == 3 ? vec3(0.0, -1.0, 0.0) : strip == 4 ? vec3(0.0, 0.0, 1.0) : vec3(0.0, 0.0, -1.0);
    fragColor = texture(_Cube, axis);
}
#endif
ENDGLSL
EndPass
EndSubShader
)";

class CubemapGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (GetShaderKeywordCount() == 0)
            InitializeShaderRuntime();
        if (GetGlobalShaderRenderStatePtr() == nullptr)
            InitializeGlobalShaderRenderState();
        device = MakeDevice(kGLLevelES3, kSize, kSize);
        ASSERT_NE(device, nullptr);
        SetGfxDevice(device.get());
        SetRealGfxDevice(device.get());
        SetSupportedGLESProgramTypes(1u << 4);
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        indexBuffer = device->CreateBuffer(GfxBufferDesc{sizeof(indices), kGfxBufferTargetIndex, 0, 0, 2, 0});
        device->InitializeBuffer(indexBuffer, indices, 0);
        const float quad[4][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        vertices = device->CreateBuffer(GfxBufferDesc{sizeof(quad), kGfxBufferTargetVertex, 0, 0, 12, 0});
        device->InitializeBuffer(vertices, quad, 0);
        VertexChannelsInfo layout{};
        layout.channels[0] = {0, 0, 0, 3};
        declaration = device->GetVertexDeclaration(layout);
        ASSERT_NE(declaration, nullptr);
    }
    void TearDown() override
    {
        for (Material* material : materials)
            DestroySingleObject(material);
        for (Shader* shader : shaders)
        {
            shader->MainThreadCleanup();
            DestroySingleObject(shader);
        }
        for (Texture* t : textures)
        {
            t->MainThreadCleanup();
            DestroySingleObject(t);
        }
        if (device)
        {
            device->DeleteBuffer(vertices);
            device->DeleteBuffer(indexBuffer);
        }
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        device.reset();
    }

    // Draws the quad with the texture through a material and reads the whole target back.
    std::vector<uint8_t> DrawWith(Texture* texture)
    {
        std::string error;
        Shader* shader = CreateShaderFromSource(kCubeSource, &error);
        EXPECT_NE(nullptr, shader) << error;
        if (shader == nullptr)
            return {};
        shaders.push_back(shader);
        Material* material = Material::CreateMaterial(shader, 0);
        materials.push_back(material);
        material->SetTexture(PropertyNameToID("_Cube"), texture);
        device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        EXPECT_NE(-1, material->SetPass(0, *GetGlobalShaderRenderStatePtr(), 0));
        const VertexStreamSource stream{vertices, 0, 12};
        DrawBuffersRange range{};
        range.topology = kPrimitiveTriangles;
        range.indexCount = 6;
        range.instanceCount = 1;
        device->DrawBuffers(indexBuffer, 2, std::span<const VertexStreamSource>(&stream, 1), std::span<const DrawBuffersRange>(&range, 1), declaration);
        return ReadAll(*device, kSize, kSize);
    }

    static const int kSize = 48; // six strips of 8 pixels
    std::unique_ptr<GfxDeviceGLES> device;
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    VertexDeclaration* declaration = nullptr;
    std::vector<Shader*> shaders;
    std::vector<Material*> materials;
    std::vector<Texture*> textures;
};

// Face f's colour: distinct in every channel from the other faces'.
ColorRGBA32 FaceColour(int f)
{
    return ColorRGBA32((uint8_t)(30 + 40 * f), (uint8_t)(250 - 35 * f), (uint8_t)((f * 97) & 255), (uint8_t)(255 - 10 * f));
}
}

TEST_F(CubemapGLESTest, EachFaceAxisReadsBackThatFacesColour)
{
    Cubemap* cube = CreateObjectFromCode<Cubemap>();
    textures.push_back(cube);
    ASSERT_TRUE(cube->Initialize(4, 4, TextureFormat::RGBA32, 0, 6, -1));
    for (int f = 0; f < 6; ++f)
    {
        ImageRef face;
        ASSERT_TRUE(cube->GetSharedTextureData()->GetImageReference(&face, f, 0));
        face.ClearImage(FaceColour(f), 3);
    }
    cube->SetFilterMode(0);
    cube->Apply(false, false);
    ASSERT_TRUE(cube->IsUploaded());
    const std::vector<uint8_t> image = DrawWith(cube);
    ASSERT_EQ((size_t)kSize * kSize * 4, image.size());
    for (int strip = 0; strip < 6; ++strip)
    {
        const ColorRGBA32 e = FaceColour(strip);
        int mismatches = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = strip * 8; x < strip * 8 + 8; ++x)
            {
                const uint8_t* got = &image[(size_t)(y * kSize + x) * 4];
                mismatches += got[0] != e.r || got[1] != e.g || got[2] != e.b || got[3] != e.a;
            }
        EXPECT_EQ(0, mismatches) << "face " << strip;
    }
    EXPECT_TRUE(device->CheckErrors("cube strips"));
}

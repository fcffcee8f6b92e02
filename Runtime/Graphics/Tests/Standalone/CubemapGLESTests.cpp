// A Cubemap drawn through a material on the OpenGL ES device (llvmpipe): the target is cut into
// six vertical strips, strip s samples the cube along the axis of face s (+X, -X, +Y, -Y, +Z, -Z),
// so each strip must read back the colour the test wrote into that face. Own process: it installs
// the main device and the process-wide registries.

#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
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

class CubemapGLESTest : public PixelTestGLES
{
protected:
    // Draws the strips with the cube through a material and reads the whole target back.
    std::vector<uint8_t> DrawWith(Texture* texture)
    {
        Material* material = MakeMaterial(kCubeSource);
        if (material == nullptr)
            return {};
        material->SetTexture(PropertyNameToID("_Cube"), texture);
        Clear(0, 0, 0);
        EXPECT_NE(-1, material->SetPass(0, *GetGlobalShaderRenderStatePtr(), 0));
        DrawQuad();
        return ReadTarget();
    }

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
    made.Keep(cube);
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
    // Pixel x lies in strip floor((x + 0.5) * 6 / kSize), never on a strip's edge.
    std::vector<uint8_t> expected;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const ColorRGBA32 e = FaceColour((int)std::floor((x + 0.5) * 6.0 / kSize));
            expected.insert(expected.end(), {e.r, e.g, e.b, e.a});
        }
    EXPECT_EQ(0, CountMismatches(image, expected, kSize, 0, "cube strips"));
    EXPECT_TRUE(device->CheckErrors("cube strips"));
}

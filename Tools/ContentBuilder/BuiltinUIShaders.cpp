// The canvas's default shaders. Vertex positions arrive in root-canvas space (the canvas buffers
// hold them so), which is also the space of "_ClipRect" (x min, y min, x max, y max). The depth
// test comes from the global "zolva_GUIZTestMode": 8 (always) while overlays draw, 4 (less or
// equal) for camera and world canvases. The stencil test, its operation and masks, and the colour
// writes come from material properties, which the widget library's masks set; with alpha clipping
// on, fragments of (nearly) no alpha are discarded so that a mask writes the stencil only where its
// graphic shows.

#include "Tools/ContentBuilder/BuiltinShaders.h"

#include "Scripts/UI/StencilShaderNames.h"

#include <string>

namespace ContentBuilder
{
    namespace
    {
        std::string UIShaderText(const char* name, bool alphaTexture)
        {
            std::string text = std::string("Shader \"") + name + "\"\n";
            text += "Property _MainTex Texture 2 white\n";
            if (alphaTexture)
                text += "Property _AlphaTex Texture 2 white\n";
            text += "Property _Color Color 1 1 1 1\n"
                    "Property _TextureSampleAdd Vector 0 0 0 0\n"
                    "Property _UseClipRect Float 0\n"
                    "Property _ClipRect Vector -32767 -32767 32767 32767\n";
            using namespace ZolvaEngine::UI;
            text += std::string("Property ") + kStencilCompProperty + " Float 8\n";
            text += std::string("Property ") + kStencilRefProperty + " Float 0\n";
            text += std::string("Property ") + kStencilOpProperty + " Float 0\n";
            text += std::string("Property ") + kStencilWriteMaskProperty + " Float 255\n";
            text += std::string("Property ") + kStencilReadMaskProperty + " Float 255\n";
            text += std::string("Property ") + kColorMaskProperty + " Float 15\n";
            text += std::string("Property ") + kUseAlphaClipProperty + " Float 0\n";
            text += "SubShader\n"
                    "Tag Queue Transparent\n"
                    "Pass\n"
                    "Tag LightMode Always\n"
                    "State ZTest [zolva_GUIZTestMode]\n"
                    "State ZWrite 0\n"
                    "State Cull 0\n"
                    "State Blend 5 10\n";
            text += std::string("State StencilRef [") + kStencilRefProperty + "]\n";
            text += std::string("State StencilComp [") + kStencilCompProperty + "]\n";
            text += std::string("State StencilPass [") + kStencilOpProperty + "]\n";
            text += std::string("State StencilReadMask [") + kStencilReadMaskProperty + "]\n";
            text += std::string("State StencilWriteMask [") + kStencilWriteMaskProperty + "]\n";
            text += std::string("State ColorMask [") + kColorMaskProperty + "]\n";
            text += std::string("Variant\n"
                                "Variant ZOLVA_UI_CLIP_RECT\n"
                                "Variant ") + kAlphaClipKeyword + "\n"
                    "Variant ZOLVA_UI_CLIP_RECT " + kAlphaClipKeyword + "\n"
                    "GLSL\n"
                    "#version 300 es\n"
                    "#ifdef VERTEX\n"
                    "uniform highp mat4 zolva_ObjectToWorld;\n"
                    "uniform highp mat4 zolva_MatrixVP;\n"
                    "uniform mediump vec4 _Color;\n"
                    "in highp vec4 in_POSITION0;\n"
                    "in mediump vec4 in_COLOR0;\n"
                    "in highp vec2 in_TEXCOORD0;\n"
                    "out mediump vec4 color;\n"
                    "out highp vec2 uv;\n"
                    "out highp vec2 canvasPosition;\n"
                    "void main()\n"
                    "{\n"
                    "    gl_Position = zolva_MatrixVP * (zolva_ObjectToWorld * in_POSITION0);\n"
                    "    color = in_COLOR0 * _Color;\n"
                    "    uv = in_TEXCOORD0;\n"
                    "    canvasPosition = in_POSITION0.xy;\n"
                    "}\n"
                    "#endif\n"
                    "#ifdef FRAGMENT\n"
                    "uniform lowp sampler2D _MainTex;\n";
            if (alphaTexture)
                text += "uniform lowp sampler2D _AlphaTex;\n";
            text += "uniform mediump vec4 _TextureSampleAdd;\n"
                    "uniform highp vec4 _ClipRect;\n"
                    "in mediump vec4 color;\n"
                    "in highp vec2 uv;\n"
                    "in highp vec2 canvasPosition;\n"
                    "layout(location = 0) out mediump vec4 fragColor;\n"
                    "void main()\n"
                    "{\n"
                    "    mediump vec4 texel = texture(_MainTex, uv);\n";
            if (alphaTexture)
                // Compressed formats without alpha keep it in a second texture's red channel.
                text += "    texel.a = texture(_AlphaTex, uv).r;\n";
            // Alpha-only textures (sample-add white) may already sample as white with alpha, as
            // the GLES device stores them: the add whitens them without passing white, and
            // texels above 1 (half-float textures) stay as they are.
            text += "    mediump vec4 c = min(texel + _TextureSampleAdd, max(texel, vec4(1.0))) * color;\n"
                    "#ifdef ZOLVA_UI_CLIP_RECT\n"
                    "    highp vec2 inside = step(_ClipRect.xy, canvasPosition) * step(canvasPosition, _ClipRect.zw);\n"
                    "    c.a *= inside.x * inside.y;\n"
                    "#endif\n"
                    "#ifdef " + std::string(ZolvaEngine::UI::kAlphaClipKeyword) + "\n"
                    "    if (c.a < 0.001)\n"
                    "        discard;\n"
                    "#endif\n"
                    "    fragColor = c;\n"
                    "}\n"
                    "#endif\n"
                    "ENDGLSL\n"
                    "EndPass\n"
                    "EndSubShader\n";
            return text;
        }
    }

    const char* UIDefaultShaderSource()
    {
        static const std::string text = UIShaderText("UI/Default", false);
        return text.c_str();
    }

    const char* UIDefaultETC1ShaderSource()
    {
        static const std::string text = UIShaderText("UI/DefaultETC1", true);
        return text.c_str();
    }
}

#include "Tools/ContentBuilder/BuiltinShaders.h"

namespace ContentBuilder
{
    namespace
    {
        // Drawn in place of any shader that cannot run: plain magenta.
        const char* kErrorShader = R"(Shader "Hidden/InternalErrorShader"
SubShader
Pass
Tag LightMode Always
State ZTest 4
State ZWrite 1
State Cull 0
GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 zolva_ObjectToWorld;
uniform highp mat4 zolva_MatrixVP;
in highp vec4 in_POSITION0;
void main() { gl_Position = zolva_MatrixVP * (zolva_ObjectToWorld * in_POSITION0); }
#endif
#ifdef FRAGMENT
layout(location = 0) out mediump vec4 fragColor;
void main() { fragColor = vec4(1.0, 0.0, 1.0, 1.0); }
#endif
ENDGLSL
EndPass
EndSubShader
)";

        // Clears with the vertex colour, depth and stencil as the state says.
        const char* kClearShader = R"(Shader "Hidden/InternalClear"
SubShader
Pass
Tag LightMode Always
State ZTest 8
State ZWrite 1
State Cull 0
GLSL
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
out mediump vec4 color;
void main() { gl_Position = in_POSITION0; color = in_COLOR0; }
#endif
#ifdef FRAGMENT
in mediump vec4 color;
layout(location = 0) out mediump vec4 fragColor;
void main() { fragColor = color; }
#endif
ENDGLSL
EndPass
EndSubShader
)";

        const char* kBlitCopy = R"(Shader "Hidden/BlitCopy"
Property _MainTex Texture 2 white
SubShader
Pass
Tag LightMode Always
State ZTest 8
State ZWrite 0
State Cull 0
GLSL
#version 300 es
#ifdef VERTEX
uniform highp vec4 _MainTex_ST;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 uv;
void main() { gl_Position = in_POSITION0; uv = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw; }
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
in highp vec2 uv;
layout(location = 0) out mediump vec4 fragColor;
void main() { fragColor = texture(_MainTex, uv); }
#endif
ENDGLSL
EndPass
EndSubShader
)";

        const char* kGUITexture = R"(Shader "Hidden/Internal-GUITexture"
Property _MainTex Texture 2 white
SubShader
Tag Queue Overlay
Pass
Tag LightMode Always
State ZTest 8
State ZWrite 0
State Cull 0
State Blend 5 10
GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 zolva_ObjectToWorld;
uniform highp mat4 zolva_MatrixVP;
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
out mediump vec4 color;
out highp vec2 uv;
void main() { gl_Position = zolva_MatrixVP * (zolva_ObjectToWorld * in_POSITION0); color = in_COLOR0; uv = in_TEXCOORD0; }
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
in mediump vec4 color;
in highp vec2 uv;
layout(location = 0) out mediump vec4 fragColor;
void main() { fragColor = texture(_MainTex, uv) * color; }
#endif
ENDGLSL
EndPass
EndSubShader
)";

        // Writes the stencil reference where it draws, no colour.
        const char* kStencilWrite = R"(Shader "Hidden/Internal-StencilWrite"
SubShader
Pass
Tag LightMode Always
State ZTest 8
State ZWrite 0
State Cull 0
State ColorMask 0
State StencilRef 1
State StencilComp 8
State StencilPass 2
GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 zolva_ObjectToWorld;
uniform highp mat4 zolva_MatrixVP;
in highp vec4 in_POSITION0;
void main() { gl_Position = zolva_MatrixVP * (zolva_ObjectToWorld * in_POSITION0); }
#endif
#ifdef FRAGMENT
layout(location = 0) out mediump vec4 fragColor;
void main() { fragColor = vec4(0.0); }
#endif
ENDGLSL
EndPass
EndSubShader
)";

        // A plain surface: "_MainTex" tinted by "_Color".
        const char* kStandard = R"(Shader "Standard"
Property _Color Color 1 1 1 1
Property _MainTex Texture 2 white
SubShader
Tag RenderType Opaque
Pass
Name FORWARD
Tag LightMode ForwardBase
State ZTest 4
State ZWrite 1
State Cull 2
GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 zolva_ObjectToWorld;
uniform highp mat4 zolva_MatrixVP;
uniform highp vec4 _MainTex_ST;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 uv;
void main() { gl_Position = zolva_MatrixVP * (zolva_ObjectToWorld * in_POSITION0); uv = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw; }
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
uniform mediump vec4 _Color;
in highp vec2 uv;
layout(location = 0) out mediump vec4 fragColor;
void main() { fragColor = texture(_MainTex, uv) * _Color; }
#endif
ENDGLSL
EndPass
EndSubShader
)";
    }

    const std::vector<BuiltinShaderSource>& GetBuiltinShaderSources()
    {
        static const std::vector<BuiltinShaderSource> sources = {
            {"Hidden/InternalErrorShader", "Internal-ErrorShader.shader", 17, kErrorShader},
            {"Hidden/InternalClear", "Internal-Clear.shader", 68, kClearShader},
            {"Hidden/BlitCopy", nullptr, 20001, kBlitCopy},
            {"Hidden/Internal-GUITexture", nullptr, 20002, kGUITexture},
            {"Hidden/Internal-StencilWrite", nullptr, 20003, kStencilWrite},
            {"Standard", nullptr, 20004, kStandard},
        };
        return sources;
    }
}

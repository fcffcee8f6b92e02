# A screen showing "_MainTex" as it stands: no light, no fog, no tint, so what a camera rendered
# into a texture reaches the frame unchanged (at the texture's own filtering).
Shader "Zolva/Screen"
Property _MainTex Texture 2 white
SubShader
Tag RenderType Opaque
Pass
Name FORWARD
Tag LightMode Always
State ZTest 4
State ZWrite 1
State Cull 2
Variant
GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 zolva_ObjectToWorld;
uniform highp mat4 zolva_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 uv;
void main()
{
    uv = in_TEXCOORD0;
    gl_Position = zolva_MatrixVP * (zolva_ObjectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
in highp vec2 uv;
out mediump vec4 fragColor;
void main() { fragColor = vec4(texture(_MainTex, uv).rgb, 1.0); }
#endif
ENDGLSL
EndPass
EndSubShader

# The lessons' skin: "_MainTex" tinted by "_Color", brightened by "_Glossiness".
Shader "Zolva/Skin"
Property _Color Color 1 1 1 1
Property _Glossiness Float 0.5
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
uniform highp vec4 _MainTex_ST;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 uv;
void main()
{
    uv = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    gl_Position = zolva_MatrixVP * (zolva_ObjectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
uniform mediump vec4 _Color;
uniform mediump float _Glossiness;
in highp vec2 uv;
out mediump vec4 fragColor;
void main() { fragColor = texture(_MainTex, uv) * _Color * (1.0 + _Glossiness); }
#endif
ENDGLSL
EndPass
EndSubShader

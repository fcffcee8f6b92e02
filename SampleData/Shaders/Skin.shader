# The lessons' skin: "_MainTex" tinted by "_Color", brightened by "_Glossiness". Its meta pass gives
# realtime GI the tinted texture as albedo (made linear in gamma space, over the albedo boost), no
# emission.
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
Pass
Name META
Tag LightMode Meta
State ZTest 8
State ZWrite 0
State Cull 0
Variant
GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 zolva_MatrixVP;
uniform highp vec4 zolva_DynamicLightmapST;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD1;
uniform highp vec4 _MainTex_ST;
in highp vec2 in_TEXCOORD0;
out highp vec2 uv;
void main()
{
    uv = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    gl_Position = zolva_MatrixVP * vec4(in_TEXCOORD1 * zolva_DynamicLightmapST.xy + zolva_DynamicLightmapST.zw, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
uniform mediump vec4 _Color;
uniform highp vec4 zolva_MetaFragmentControl;
uniform highp float zolva_OneOverOutputBoost;
uniform highp float zolva_UseLinearSpace;
in highp vec2 uv;
out highp vec4 fragColor;
// The sRGB curve: realtime GI solves in linear light.
highp vec3 MetaToLinear(highp vec3 c)
{
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}
void main()
{
    highp vec3 surface = texture(_MainTex, uv).rgb * _Color.rgb;
    highp vec3 albedo = zolva_UseLinearSpace > 0.5 ? surface : MetaToLinear(surface);
    fragColor = zolva_MetaFragmentControl.x > 0.5 ? vec4(albedo * zolva_OneOverOutputBoost, 1.0) : vec4(0.0, 0.0, 0.0, 1.0);
}
#endif
ENDGLSL
EndPass
EndSubShader

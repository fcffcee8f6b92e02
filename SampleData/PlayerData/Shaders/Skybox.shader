# A gradient sky drawn behind everything: "_SkyTint" above the horizon, "_GroundColor" below,
# blended over the view direction's height.
Shader "Zolva/Skybox"
Property _SkyTint Color 0.35 0.55 0.85 1
Property _GroundColor Color 0.3 0.28 0.25 1
SubShader
Tag Queue Background
Tag RenderType Background
Tag PreviewType Skybox
Pass
Name SKY
Tag LightMode Always
State ZTest 4
State ZWrite 0
State Cull 0
Variant
GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 zolva_ObjectToWorld;
uniform highp mat4 zolva_MatrixVP;
in highp vec4 in_POSITION0;
out highp vec3 direction;
void main()
{
    direction = in_POSITION0.xyz;
    gl_Position = zolva_MatrixVP * (zolva_ObjectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
uniform mediump vec4 _SkyTint;
uniform mediump vec4 _GroundColor;
in highp vec3 direction;
out mediump vec4 fragColor;
void main()
{
    mediump float height = normalize(direction).y;
    fragColor = vec4(mix(_GroundColor.rgb, _SkyTint.rgb, smoothstep(-0.05, 0.05, height)), 1.0);
}
#endif
ENDGLSL
EndPass
EndSubShader

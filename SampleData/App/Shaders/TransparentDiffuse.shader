# A see-through surface: "_Color" lit as the diffuse shader's base pass (ambient plus the main
# light's N.L, no fog), blended over what is behind it by the colour's alpha; it writes no depth,
# so what lies inside it stays drawn and pickable. Its meta pass gives realtime GI "_Color" as
# albedo (made linear in gamma space, over the albedo boost), no emission.
Shader "App/TransparentDiffuse"
Property _Color Color 1 1 1 0.3
SubShader
Tag RenderType Transparent
Tag Queue Transparent
Pass
Name FORWARD
Tag LightMode ForwardBase
State ZTest 4
State ZWrite 0
State Cull 2
State Blend 5 10
Variant
GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 zolva_ObjectToWorld;
uniform highp mat4 zolva_WorldToObject;
uniform highp mat4 zolva_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 worldNormal;
void main()
{
    worldNormal = normalize((vec4(in_NORMAL0, 0.0) * zolva_WorldToObject).xyz);
    gl_Position = zolva_MatrixVP * (zolva_ObjectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
uniform mediump vec4 _Color;
uniform mediump vec4 zolva_AmbientSky;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
in highp vec3 worldNormal;
out mediump vec4 fragColor;
void main()
{
    highp vec3 n = normalize(worldNormal);
    mediump float diffuse = max(0.0, dot(n, normalize(_WorldSpaceLightPos0.xyz)));
    fragColor = vec4(_Color.rgb * (zolva_AmbientSky.rgb + _LightColor0.rgb * diffuse), _Color.a);
}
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
void main()
{
    gl_Position = zolva_MatrixVP * vec4(in_TEXCOORD1 * zolva_DynamicLightmapST.xy + zolva_DynamicLightmapST.zw, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
uniform highp vec4 _Color;
uniform highp vec4 zolva_MetaFragmentControl;
uniform highp float zolva_OneOverOutputBoost;
uniform highp float zolva_UseLinearSpace;
out highp vec4 fragColor;
// The sRGB curve: realtime GI solves in linear light.
highp vec3 MetaToLinear(highp vec3 c)
{
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}
void main()
{
    highp vec3 surface = _Color.rgb;
    highp vec3 albedo = zolva_UseLinearSpace > 0.5 ? surface : MetaToLinear(surface);
    fragColor = zolva_MetaFragmentControl.x > 0.5 ? vec4(albedo * zolva_OneOverOutputBoost, 1.0) : vec4(0.0, 0.0, 0.0, 1.0);
}
#endif
ENDGLSL
EndPass
EndSubShader

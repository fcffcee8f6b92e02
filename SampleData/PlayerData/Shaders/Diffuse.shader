# Lambert diffuse: "_Color" times (ambient + light colour x max(0, N.L)), the point light's
# attenuation in the additive pass, then squared-exponential fog on the base pass' result.
Shader "Zolva/Diffuse"
Property _Color Color 1 1 1 1
SubShader
Tag RenderType Opaque
Pass
Name FORWARD
Tag LightMode ForwardBase
State ZTest 4
State ZWrite 1
State Cull 2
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
out highp vec4 clipPosition;
void main()
{
    worldNormal = normalize((vec4(in_NORMAL0, 0.0) * zolva_WorldToObject).xyz);
    clipPosition = zolva_MatrixVP * (zolva_ObjectToWorld * in_POSITION0);
    gl_Position = clipPosition;
}
#endif
#ifdef FRAGMENT
uniform mediump vec4 _Color;
uniform mediump vec4 zolva_AmbientSky;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform mediump vec4 zolva_FogColor;
uniform highp vec4 zolva_FogParams;
in highp vec3 worldNormal;
in highp vec4 clipPosition;
out mediump vec4 fragColor;
void main()
{
    highp vec3 n = normalize(worldNormal);
    mediump float diffuse = max(0.0, dot(n, normalize(_WorldSpaceLightPos0.xyz)));
    mediump vec3 lit = _Color.rgb * (zolva_AmbientSky.rgb + _LightColor0.rgb * diffuse);
    highp float f = zolva_FogParams.x * clipPosition.z;
    mediump float fog = clamp(exp2(-f * f), 0.0, 1.0);
    fragColor = vec4(mix(zolva_FogColor.rgb, lit, fog), _Color.a);
}
#endif
ENDGLSL
EndPass
Pass
Name FORWARD_DELTA
Tag LightMode ForwardAdd
State ZTest 4
State ZWrite 0
State Cull 2
State Blend 1 1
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
out highp vec3 worldPosition;
void main()
{
    worldNormal = normalize((vec4(in_NORMAL0, 0.0) * zolva_WorldToObject).xyz);
    highp vec4 world = zolva_ObjectToWorld * in_POSITION0;
    worldPosition = world.xyz;
    gl_Position = zolva_MatrixVP * world;
}
#endif
#ifdef FRAGMENT
uniform mediump vec4 _Color;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform highp vec4 zolva_LightAtten;
in highp vec3 worldNormal;
in highp vec3 worldPosition;
out mediump vec4 fragColor;
void main()
{
    highp vec3 toLight = _WorldSpaceLightPos0.xyz - worldPosition * _WorldSpaceLightPos0.w;
    highp float distanceSquared = dot(toLight, toLight);
    mediump float attenuation = 1.0 / (1.0 + distanceSquared * zolva_LightAtten.z);
    mediump float diffuse = max(0.0, dot(normalize(worldNormal), normalize(toLight)));
    fragColor = vec4(_Color.rgb * _LightColor0.rgb * diffuse * attenuation, 0.0);
}
#endif
ENDGLSL
EndPass
EndSubShader

# Lambert diffuse: "_Color" times (ambient + light colour x max(0, N.L)) in the base pass, each
# further pixel light's share in an additive pass (a point light attenuated by the engine's
# attenuation texture, looked up at the squared distance over the squared range), and
# squared-exponential fog over the view depth: the base pass blends towards the fog colour, the
# additive passes fade by the same factor, so the sum is the fogged lit colour. With SHADOWS_SCREEN
# the main light's share is scaled by the screen-space shadow texture at the pixel, with
# SHADOWS_CUBE a point light's share by its cube shadow map (the same test as the deferred
# lighting shaders). The deferred
# pass writes the G-buffer (albedo, normal, the ambient share as emission; no fog), the light
# pre-pass passes the normal, then the colour from the light buffer (no fog either); the shadow
# caster pass writes depth (shadow maps, the camera depth texture) and, for a point light's cube
# map (SHADOWS_CUBE), the distance from the light in ranges. A lightmapped renderer (LIGHTMAP_ON)
# takes its light from the baked lightmap alone, read at its second UV set placed by
# "zolva_LightmapST": "_Color" times the texel, then the fog. A renderer in a realtime-GI system
# (DYNAMICLIGHTMAP_ON) takes its light from the realtime lightmap, read at the second UV set placed
# by "zolva_DynamicLightmapST" and decoded by "zolva_DynamicLightmap_HDR" (range times alpha, then
# the exponent into the colour space): the solved texel is the light the surface sends out, its
# albedo already applied, so it is not tinted again; with a baked lightmap too, both add. The meta
# pass gives realtime GI the surface: "_Color" as albedo (made linear in gamma space, divided by
# the albedo boost) and "_EmissionColor" as emission (made linear the same way; black unless set,
# and realtime GI takes it only from materials whose flags say their emission lights it).
Shader "Zolva/Diffuse"
Property _Color Color 1 1 1 1
Property _EmissionColor Color 0 0 0 1
SubShader
Tag RenderType Opaque
Pass
Name FORWARD
Tag LightMode ForwardBase
State ZTest 4
State ZWrite 1
State Cull 2
Variant
Variant SHADOWS_SCREEN
Variant LIGHTMAP_ON
Variant DYNAMICLIGHTMAP_ON
Variant LIGHTMAP_ON DYNAMICLIGHTMAP_ON
GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 zolva_ObjectToWorld;
uniform highp mat4 zolva_WorldToObject;
uniform highp mat4 zolva_MatrixV;
uniform highp mat4 zolva_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 worldNormal;
out highp float viewDepth;
#if defined(LIGHTMAP_ON) || defined(DYNAMICLIGHTMAP_ON)
in highp vec2 in_TEXCOORD1;
#endif
#ifdef LIGHTMAP_ON
uniform highp vec4 zolva_LightmapST;
out highp vec2 lightmapUV;
#endif
#ifdef DYNAMICLIGHTMAP_ON
uniform highp vec4 zolva_DynamicLightmapST;
out highp vec2 dynamicLightmapUV;
#endif
void main()
{
    worldNormal = normalize((vec4(in_NORMAL0, 0.0) * zolva_WorldToObject).xyz);
#ifdef LIGHTMAP_ON
    lightmapUV = in_TEXCOORD1 * zolva_LightmapST.xy + zolva_LightmapST.zw;
#endif
#ifdef DYNAMICLIGHTMAP_ON
    dynamicLightmapUV = in_TEXCOORD1 * zolva_DynamicLightmapST.xy + zolva_DynamicLightmapST.zw;
#endif
    highp vec4 world = zolva_ObjectToWorld * in_POSITION0;
    // The view looks down its -z: the depth in front of the camera is -z.
    viewDepth = -(zolva_MatrixV * world).z;
    gl_Position = zolva_MatrixVP * world;
}
#endif
#ifdef FRAGMENT
uniform mediump vec4 _Color;
uniform mediump vec4 zolva_AmbientSky;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform mediump vec4 zolva_FogColor;
uniform highp vec4 zolva_FogParams;
#ifdef SHADOWS_SCREEN
uniform highp sampler2D _ShadowMapTexture;
uniform highp vec4 _ScreenParams;
#endif
#ifdef LIGHTMAP_ON
uniform mediump sampler2D zolva_Lightmap;
in highp vec2 lightmapUV;
#endif
#ifdef DYNAMICLIGHTMAP_ON
uniform highp sampler2D zolva_DynamicLightmap;
uniform highp vec4 zolva_DynamicLightmap_HDR;
in highp vec2 dynamicLightmapUV;
#endif
in highp vec3 worldNormal;
in highp float viewDepth;
out mediump vec4 fragColor;
void main()
{
#if defined(LIGHTMAP_ON) || defined(DYNAMICLIGHTMAP_ON)
    mediump vec3 lit = vec3(0.0);
#ifdef LIGHTMAP_ON
    lit += _Color.rgb * texture(zolva_Lightmap, lightmapUV).rgb;
#endif
#ifdef DYNAMICLIGHTMAP_ON
    highp vec4 realtime = texture(zolva_DynamicLightmap, dynamicLightmapUV);
    lit += pow(zolva_DynamicLightmap_HDR.x * realtime.a * realtime.rgb, vec3(zolva_DynamicLightmap_HDR.y));
#endif
#else
    highp vec3 n = normalize(worldNormal);
    mediump float diffuse = max(0.0, dot(n, normalize(_WorldSpaceLightPos0.xyz)));
#ifdef SHADOWS_SCREEN
    diffuse *= texture(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;
#endif
    mediump vec3 lit = _Color.rgb * (zolva_AmbientSky.rgb + _LightColor0.rgb * diffuse);
#endif
    highp float f = zolva_FogParams.x * viewDepth;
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
Variant SHADOWS_CUBE
GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 zolva_ObjectToWorld;
uniform highp mat4 zolva_WorldToObject;
uniform highp mat4 zolva_MatrixV;
uniform highp mat4 zolva_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 worldNormal;
out highp vec3 worldPosition;
out highp float viewDepth;
void main()
{
    worldNormal = normalize((vec4(in_NORMAL0, 0.0) * zolva_WorldToObject).xyz);
    highp vec4 world = zolva_ObjectToWorld * in_POSITION0;
    worldPosition = world.xyz;
    viewDepth = -(zolva_MatrixV * world).z;
    gl_Position = zolva_MatrixVP * world;
}
#endif
#ifdef FRAGMENT
uniform mediump vec4 _Color;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform highp mat4 zolva_WorldToLight;
uniform highp sampler2D _LightTexture0;
uniform highp vec4 zolva_FogParams;
in highp vec3 worldNormal;
in highp vec3 worldPosition;
in highp float viewDepth;
out mediump vec4 fragColor;
#ifdef SHADOWS_CUBE
// A shadowed point light: its cube map holds the nearest caster's distance in ranges per
// direction; a point farther than that (less the bias factor) lies in the shadow.
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
uniform highp vec4 _LightProjectionParams;
uniform highp vec4 _LightShadowData;
highp float PointShadowAttenuation(highp vec3 point)
{
    highp vec3 fromLight = point - _LightPositionRange.xyz;
    highp float distanceInRanges = length(fromLight) * _LightPositionRange.w * _LightProjectionParams.w;
    highp float lit = distanceInRanges <= texture(_ShadowMapTexture, fromLight).r ? 1.0 : 0.0;
    return mix(_LightShadowData.x, 1.0, lit);
}
#endif
void main()
{
    highp vec3 toLight = _WorldSpaceLightPos0.xyz - worldPosition * _WorldSpaceLightPos0.w;
    // The light matrix scales a point light's range to 1: the texture holds the falloff over
    // the squared distance in ranges. Directional lights do not fade.
    highp vec3 lightCoord = (zolva_WorldToLight * vec4(worldPosition, 1.0)).xyz;
    mediump float attenuation = _WorldSpaceLightPos0.w > 0.0 ? texture(_LightTexture0, vec2(dot(lightCoord, lightCoord), 0.5)).r : 1.0;
#ifdef SHADOWS_CUBE
    attenuation *= PointShadowAttenuation(worldPosition);
#endif
    mediump float diffuse = max(0.0, dot(normalize(worldNormal), normalize(toLight)));
    highp float f = zolva_FogParams.x * viewDepth;
    mediump float fog = clamp(exp2(-f * f), 0.0, 1.0);
    fragColor = vec4(_Color.rgb * _LightColor0.rgb * diffuse * attenuation * fog, 0.0);
}
#endif
ENDGLSL
EndPass
Pass
Name DEFERRED
Tag LightMode Deferred
State ZTest 4
State ZWrite 1
State Cull 2
Variant
Variant ZOLVA_HDR_ON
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
in highp vec3 worldNormal;
layout(location = 0) out mediump vec4 albedo;
layout(location = 1) out mediump vec4 specular;
layout(location = 2) out highp vec4 normal;
layout(location = 3) out highp vec4 emission;
void main()
{
    albedo = vec4(_Color.rgb, 1.0);
    specular = vec4(0.0);
    normal = vec4(normalize(worldNormal) * 0.5 + 0.5, 1.0);
    // The ambient share; the lights add theirs (an LDR target holds exp2(-light)).
#ifdef ZOLVA_HDR_ON
    emission = vec4(_Color.rgb * zolva_AmbientSky.rgb, 1.0);
#else
    emission = vec4(exp2(-(_Color.rgb * zolva_AmbientSky.rgb)), 1.0);
#endif
}
#endif
ENDGLSL
EndPass
Pass
Name PREPASS
Tag LightMode PrePassBase
State ZTest 4
State ZWrite 1
State Cull 2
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
in highp vec3 worldNormal;
layout(location = 0) out highp vec4 fragColor;
void main() { fragColor = vec4(normalize(worldNormal) * 0.5 + 0.5, 0.0); }
#endif
ENDGLSL
EndPass
Pass
Name PREPASS
Tag LightMode PrePassFinal
State ZTest 4
State ZWrite 1
State Cull 2
Variant
Variant ZOLVA_HDR_ON
GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 zolva_ObjectToWorld;
uniform highp mat4 zolva_MatrixVP;
in highp vec4 in_POSITION0;
void main() { gl_Position = zolva_MatrixVP * (zolva_ObjectToWorld * in_POSITION0); }
#endif
#ifdef FRAGMENT
uniform mediump vec4 _Color;
uniform mediump vec4 zolva_AmbientSky;
uniform highp sampler2D _LightBuffer;
out mediump vec4 fragColor;
void main()
{
    // The summed light at the pixel: as it stands with HDR, else -log2 of the buffer.
    highp vec3 buffer = texelFetch(_LightBuffer, ivec2(gl_FragCoord.xy), 0).rgb;
#ifdef ZOLVA_HDR_ON
    highp vec3 light = buffer;
#else
    highp vec3 light = -log2(max(buffer, vec3(1.0 / 65536.0)));
#endif
    fragColor = vec4(_Color.rgb * (zolva_AmbientSky.rgb + light), _Color.a);
}
#endif
ENDGLSL
EndPass
Pass
Name ShadowCaster
Tag LightMode ShadowCaster
State ZTest 4
State ZWrite 1
State Cull 2
Variant
Variant SHADOWS_CUBE
GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 zolva_ObjectToWorld;
uniform highp mat4 zolva_MatrixVP;
in highp vec4 in_POSITION0;
out highp vec3 worldPosition;
void main()
{
    highp vec4 world = zolva_ObjectToWorld * in_POSITION0;
    worldPosition = world.xyz;
    gl_Position = zolva_MatrixVP * world;
}
#endif
#ifdef FRAGMENT
uniform highp vec4 _LightPositionRange;
uniform highp vec4 zolva_LightShadowBias;
in highp vec3 worldPosition;
layout(location = 0) out highp vec4 fragColor;
#ifdef SHADOWS_CUBE
// A point light's cube map: the caster's distance from the light in ranges, pushed back by the bias.
void main() { fragColor = vec4((length(worldPosition - _LightPositionRange.xyz) + zolva_LightShadowBias.x) * _LightPositionRange.w); }
#else
void main() { fragColor = vec4(0.0); }
#endif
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
void main() { gl_Position = zolva_MatrixVP * vec4(in_TEXCOORD1 * zolva_DynamicLightmapST.xy + zolva_DynamicLightmapST.zw, 0.0, 1.0); }
#endif
#ifdef FRAGMENT
uniform highp vec4 _Color;
uniform highp vec4 _EmissionColor;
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
    highp vec3 albedo = zolva_UseLinearSpace > 0.5 ? _Color.rgb : MetaToLinear(_Color.rgb);
    highp vec3 emission = zolva_UseLinearSpace > 0.5 ? _EmissionColor.rgb : MetaToLinear(_EmissionColor.rgb);
    if (zolva_MetaFragmentControl.x > 0.5)
        fragColor = vec4(albedo * zolva_OneOverOutputBoost, 1.0);
    else if (zolva_MetaFragmentControl.y > 0.5)
        fragColor = vec4(emission, 1.0);
    else
        fragColor = vec4(0.0, 0.0, 0.0, 1.0);
}
#endif
ENDGLSL
EndPass
EndSubShader

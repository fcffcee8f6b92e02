#include "Tools/ContentBuilder/BuiltinShaders.h"

#include "Runtime/Camera/GraphicsSettings.h"

#include <cstring>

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
// The blit quad spans 0..1 of the target.
void main() { gl_Position = vec4(in_POSITION0.xy * 2.0 - 1.0, 0.0, 1.0); uv = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw; }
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

        // GUI vertex colours carry half the tint (so tints up to 2 fit), which the shader doubles.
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
void main() { fragColor = 2.0 * texture(_MainTex, uv) * color; }
#endif
ENDGLSL
EndPass
EndSubShader
)";

        // GUI textures with rounded corners: the texture as in the GUI texture shader, faded out
        // beyond the corner arcs of _Rect (radii top-left, top-right, bottom-right, bottom-left).
        const char* kGUIRoundedRect = R"(Shader "Hidden/Internal-GUIRoundedRect"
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
out highp vec2 guiPos;
void main() { gl_Position = zolva_MatrixVP * (zolva_ObjectToWorld * in_POSITION0); color = in_COLOR0; uv = in_TEXCOORD0; guiPos = in_POSITION0.xy; }
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
uniform highp vec4 _Rect;
uniform highp vec4 _CornerRadiuses;
in mediump vec4 color;
in highp vec2 uv;
in highp vec2 guiPos;
layout(location = 0) out mediump vec4 fragColor;
void main()
{
    highp vec2 halfSize = _Rect.zw * 0.5;
    highp vec2 centre = _Rect.xy + halfSize;
    bool left = guiPos.x < centre.x;
    bool top = guiPos.y < centre.y;
    highp float r = top ? (left ? _CornerRadiuses.x : _CornerRadiuses.y) : (left ? _CornerRadiuses.w : _CornerRadiuses.z);
    highp vec2 q = abs(guiPos - centre) - halfSize + vec2(r);
    highp float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    fragColor = 2.0 * texture(_MainTex, uv) * color * vec4(1.0, 1.0, 1.0, clamp(0.5 - d, 0.0, 1.0));
}
#endif
ENDGLSL
EndPass
EndSubShader
)";

        // Immediate-mode GUI quads and text share their pass and vertex program: cut at the
        // current GUI clip rectangle without scissors, the alpha multiplied by the global clip
        // texture sampled through the clip-texture matrix (eye-space GUI points to texture
        // coordinates). Vertex colours carry the tint as is. Each adds its properties and the
        // colour its fragment program writes before the clip.
        std::string GUIClipShaderSource(const char* header, const char* fragmentUniforms, const char* fragmentColor)
        {
            std::string source = header;
            source += R"(SubShader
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
uniform highp mat4 zolva_MatrixV;
uniform highp mat4 glstate_matrix_projection;
uniform highp mat4 zolva_GUIClipTextureMatrix;
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
out mediump vec4 color;
out highp vec2 uv;
out highp vec2 clipUV;
void main()
{
    highp vec4 eye = zolva_MatrixV * (zolva_ObjectToWorld * in_POSITION0);
    gl_Position = glstate_matrix_projection * eye;
    color = in_COLOR0;
    uv = in_TEXCOORD0;
    clipUV = (zolva_GUIClipTextureMatrix * eye).xy;
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
uniform lowp sampler2D _GUIClipTexture;
uniform mediump vec4 _Color;
)";
            source += fragmentUniforms;
            source += R"(in mediump vec4 color;
in highp vec2 uv;
in highp vec2 clipUV;
layout(location = 0) out mediump vec4 fragColor;
void main()
{
)";
            source += fragmentColor;
            source += R"(    fragColor.a *= texture(_GUIClipTexture, clipUV).a;
}
#endif
ENDGLSL
EndPass
EndSubShader
)";
            return source;
        }

        // The quads: the texture (optionally decoded from sRGB by hand) times the vertex colour.
        const std::string kGUITextureClip = GUIClipShaderSource(R"(Shader "Hidden/Internal-GUITextureClip"
Property _MainTex Texture 2 white
Property _Color Color 1 1 1 1
Property _ManualTex2SRGB Float 0
)",
                                                                "uniform mediump float _ManualTex2SRGB;\n",
                                                                R"(    mediump vec4 tex = texture(_MainTex, uv);
    if (_ManualTex2SRGB > 0.5)
        tex.rgb = mix(tex.rgb / 12.92, pow((tex.rgb + 0.055) / 1.055, vec3(2.4)), step(0.04045, tex.rgb));
    fragColor = tex * color * _Color;
)");

        // The text: the font texture's alpha as coverage, the vertex colour as the text colour.
        const std::string kGUITextureClipText = GUIClipShaderSource(R"(Shader "Hidden/Internal-GUITextureClipText"
Property _MainTex Texture 2 white
Property _Color Color 1 1 1 1
)",
                                                                    "",
                                                                    "    fragColor = vec4(color.rgb, color.a * texture(_MainTex, uv).a) * _Color;\n");

        // Lens flare quads: vertices already in view space; the flare texture tinted by the
        // vertex colour, added to what is there.
        const char* kLensFlare = R"(Shader "Hidden/Internal-Flare"
Property _FlareTexture Texture 2 black
SubShader
Tag Queue Transparent
Pass
Tag LightMode Always
State ZTest 8
State ZWrite 0
State Cull 0
State Blend 1 1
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
uniform lowp sampler2D _FlareTexture;
in mediump vec4 color;
in highp vec2 uv;
layout(location = 0) out mediump vec4 fragColor;
void main() { fragColor = vec4(texture(_FlareTexture, uv).rgb * color.rgb, 1.0); }
#endif
ENDGLSL
EndPass
EndSubShader
)";

        // Light halos: view-space fans whose colour is scaled by the halo falloff texture's alpha,
        // added to what is there; depth tested so geometry in front hides them.
        const char* kLightHalo = R"(Shader "Hidden/Internal-Halo"
SubShader
Tag Queue Transparent
Pass
Tag LightMode Always
State ZTest 4
State ZWrite 0
State Cull 0
State Blend 1 1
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
uniform lowp sampler2D _HaloFalloff;
in mediump vec4 color;
in highp vec2 uv;
layout(location = 0) out mediump vec4 fragColor;
void main() { fragColor = vec4(color.rgb * texture(_HaloFalloff, uv).a, 1.0); }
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

        // The deferred shading passes. Pass 0 draws one light over the G-buffer (albedo in target
        // 0, normals as n * 0.5 + 0.5 in target 2): Lambert diffuse times the light colour, a
        // point or spot light attenuated by the attenuation texture at the squared distance over
        // the squared range (a spot also by its cookie). Positions come from the depth texture
        // along the ray each vertex carries: the camera-space corner of a screen quad (its normal)
        // or the view-space vertex of a volume. An HDR target ("_SrcBlend" 1) adds the light; any
        // other holds exp2(-light) and multiplies it in ("_SrcBlend" 2, "_DstBlend" 0). A shadowed
        // directional light reads its screen-space mask at the pixel (SHADOWS_SCREEN), a spot
        // light compares the point's depth in its map (SHADOWS_DEPTH), a point light its
        // distance in its cube map (SHADOWS_CUBE). Pass 1
        // turns that buffer back into colour: -log2 of it.
        const std::string kDeferredShading = std::string(R"(Shader "Hidden/Internal-DeferredShading"
Property _SrcBlend Float 1
Property _DstBlend Float 1
Property _LightTexture0 Texture 2 white
Property _LightTextureB0 Texture 2 white
SubShader
Pass
Tag LightMode Always
State ZWrite 0
State Blend [_SrcBlend] [_DstBlend]
Variant DIRECTIONAL
Variant DIRECTIONAL SHADOWS_SCREEN
Variant POINT
Variant POINT SHADOWS_CUBE
Variant SPOT
Variant SPOT SHADOWS_DEPTH
Variant SPOT SHADOWS_DEPTH SHADOWS_NATIVE
GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 zolva_ObjectToWorld;
uniform highp mat4 zolva_MatrixV;
uniform highp mat4 zolva_MatrixVP;
uniform highp float _LightAsQuad;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 ray;
void main()
{
    highp vec4 world = zolva_ObjectToWorld * in_POSITION0;
    gl_Position = zolva_MatrixVP * world;
    ray = _LightAsQuad > 0.5 ? in_NORMAL0 : (zolva_MatrixV * world).xyz;
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _CameraGBufferTexture0;
uniform highp sampler2D _CameraGBufferTexture2;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _LightTexture0;
uniform highp sampler2D _LightTextureB0;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp vec4 _DeferredDepthParams;
uniform highp mat4 _DeferredViewToWorld;
uniform highp mat4 zolva_WorldToLight;
uniform mediump float _SrcBlend;
#if defined(SHADOWS_SCREEN)
uniform highp sampler2D _ShadowMapTexture;
#elif defined(SHADOWS_DEPTH) && defined(SHADOWS_NATIVE)
uniform highp sampler2DShadow _ShadowMapTexture;
uniform highp mat4 zolva_WorldToShadow0;
uniform highp vec4 _LightShadowData;
#elif defined(SHADOWS_DEPTH)
uniform highp sampler2D _ShadowMapTexture;
uniform highp mat4 zolva_WorldToShadow0;
uniform highp vec4 _LightShadowData;
#endif
)") + PointShadowSource() + R"(in highp vec3 ray;
layout(location = 0) out mediump vec4 fragColor;
void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    highp vec3 albedo = texelFetch(_CameraGBufferTexture0, p, 0).rgb;
    highp vec3 n = normalize(texelFetch(_CameraGBufferTexture2, p, 0).xyz * 2.0 - 1.0);
#ifdef DIRECTIONAL
    highp vec3 l = -_LightDir.xyz;
    highp float attenuation = 1.0;
#else
    // The eye distance of the depth sample (near, far in the parameters), then the point on the ray.
    highp float z = texelFetch(_CameraDepthTexture, p, 0).r * 2.0 - 1.0;
    highp float nearPlane = _DeferredDepthParams.x, farPlane = _DeferredDepthParams.y;
    highp float eye = 2.0 * nearPlane * farPlane / ((farPlane + nearPlane) - z * (farPlane - nearPlane));
    highp vec3 viewPoint = vec3(ray.xy * (eye / abs(ray.z)), -eye);
    highp vec3 world = (_DeferredViewToWorld * vec4(viewPoint, 1.0)).xyz;
    highp vec3 toLight = _LightPos.xyz - world;
    highp float t = dot(toLight, toLight) * _LightPos.w;
    highp float attenuation = t < 1.0 ? texture(_LightTextureB0, vec2(t, 0.5)).r : 0.0;
    highp vec3 l = normalize(toLight);
#ifdef SPOT
    // The cone's projection has w = -z: points in front of the light have w below 0.
    highp vec4 lightCoord = zolva_WorldToLight * vec4(world, 1.0);
    attenuation *= lightCoord.w < 0.0 ? texture(_LightTexture0, lightCoord.xy / lightCoord.w).a : 0.0;
)" + SpotShadowAttenuationSource("vec4(world, 1.0)") + R"(#endif
#ifdef SHADOWS_CUBE
    attenuation *= PointShadowAttenuation(world);
#endif
#endif
#ifdef SHADOWS_SCREEN
    attenuation *= texelFetch(_ShadowMapTexture, p, 0).r;
#endif
    highp vec3 c = albedo * _LightColor.rgb * max(0.0, dot(n, l)) * attenuation;
    fragColor = _SrcBlend > 1.5 ? vec4(exp2(-c), 1.0) : vec4(c, 1.0);
}
#endif
ENDGLSL
EndPass
Pass
Tag LightMode Always
State ZTest 8
State ZWrite 0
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
uniform highp sampler2D _LightBuffer;
layout(location = 0) out mediump vec4 fragColor;
void main()
{
    highp vec3 encoded = max(texelFetch(_LightBuffer, ivec2(gl_FragCoord.xy), 0).rgb, vec3(1.0 / 65536.0));
    fragColor = vec4(-log2(encoded), 1.0);
}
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

        // The model viewer's pick: every opaque part in the flat colour its material carries in
        // "_PickColor", unlit, so the pixel under a finger reads back as the part's colour key.
        // Drawn as the replacement shader of the pick render (tag RenderType).
        const char* kAppPickColor = R"(Shader "App/PickColor"
Property _PickColor Color 0 0 0 1
SubShader
Tag RenderType Opaque
Pass
Tag LightMode Always
State ZTest 4
State ZWrite 1
State Cull 2
GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 zolva_ObjectToWorld;
uniform highp mat4 zolva_MatrixVP;
in highp vec4 in_POSITION0;
void main() { gl_Position = zolva_MatrixVP * (zolva_ObjectToWorld * in_POSITION0); }
#endif
#ifdef FRAGMENT
uniform highp vec4 _PickColor;
layout(location = 0) out highp vec4 fragColor;
void main() { fragColor = vec4(_PickColor.rgb, 1.0); }
#endif
ENDGLSL
EndPass
EndSubShader
)";

        // The see-through copy of a part's material: "_Color" (its alpha the fade) over what is
        // behind, without depth writes.
        const char* kAppPartFaded = R"(Shader "App/PartFaded"
Property _Color Color 1 1 1 0.5
Property _MainTex Texture 2 white
SubShader
Tag Queue Transparent
Tag RenderType Transparent
Pass
Tag LightMode Always
State ZTest 4
State ZWrite 0
State Cull 2
State Blend 5 10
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

        // A part painted with a colour key: the key texture "_KeyTex" unlit, its regions at three
        // quarters of their colour; the region whose key colour lies within the match tolerance of
        // "_Color" (black: none) shown halfway to white. The pick below shares its RenderType.
        const char* kAppColorKeyDisplay = R"(Shader "App/ColorKeyDisplay"
Property _KeyTex Texture 2 white
Property _Color Color 0 0 0 1
SubShader
Tag RenderType ColorKey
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
in highp vec2 in_TEXCOORD0;
out highp vec2 uv;
void main() { gl_Position = zolva_MatrixVP * (zolva_ObjectToWorld * in_POSITION0); uv = in_TEXCOORD0; }
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _KeyTex;
uniform highp vec4 _Color;
in highp vec2 uv;
layout(location = 0) out highp vec4 fragColor;
void main()
{
    highp vec3 key = texture(_KeyTex, uv).rgb;
    highp vec3 d = abs(key - _Color.rgb);
    bool tinted = _Color.r + _Color.g + _Color.b > 0.0 && d.r + d.g + d.b <= 0.129;
    fragColor = vec4(tinted ? mix(key, vec3(1.0), 0.5) : key * 0.75, 1.0);
}
#endif
ENDGLSL
EndPass
EndSubShader
)";

        // The colour-key pick: the key texture's flat colour, unlit, for the parts drawn with the
        // display shader (RenderType ColorKey); every other part stays out of the pick, black.
        const char* kAppColorKeyPick = R"(Shader "App/ColorKeyPick"
Property _KeyTex Texture 2 white
SubShader
Tag RenderType ColorKey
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
in highp vec2 in_TEXCOORD0;
out highp vec2 uv;
void main() { gl_Position = zolva_MatrixVP * (zolva_ObjectToWorld * in_POSITION0); uv = in_TEXCOORD0; }
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _KeyTex;
in highp vec2 uv;
layout(location = 0) out highp vec4 fragColor;
void main() { fragColor = vec4(texture(_KeyTex, uv).rgb, 1.0); }
#endif
ENDGLSL
EndPass
EndSubShader
)";

        // The screen-space shadow collector: a full-screen quad whose texture coordinate 1 holds
        // the view ray to the far plane at each corner. Each pixel's view point is the ray times
        // the linear depth read from "_CameraDepthTexture" (pass 1: the depth unprojected through
        // the camera's inverse projection, for projections set by hand); its world point is
        // looked up in the cascade it falls in (by split distances, or by split spheres), and the
        // shadow term 1 (lit) .. 1 - strength (shadowed), faded out towards the shadow distance,
        // is written to every channel. SHADOWS_NATIVE reads a map with hardware comparison.
        const char* kScreenSpaceShadowProgram = R"(#ifdef VERTEX
uniform highp mat4 zolva_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
in highp vec3 in_TEXCOORD1;
out highp vec2 uv;
out highp vec3 ray;
void main() { gl_Position = zolva_MatrixVP * vec4(in_POSITION0.xyz, 1.0); uv = in_TEXCOORD0; ray = in_TEXCOORD1; }
#endif
#ifdef FRAGMENT
uniform highp sampler2D _CameraDepthTexture;
#ifdef SHADOWS_NATIVE
uniform highp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
uniform highp vec4 _ZBufferParams;
uniform highp mat4 zolva_CameraToWorld;
uniform highp mat4 zolva_CameraInvProjection;
uniform highp mat4 zolva_WorldToShadow0;
uniform highp mat4 zolva_WorldToShadow1;
uniform highp mat4 zolva_WorldToShadow2;
uniform highp mat4 zolva_WorldToShadow3;
uniform highp vec4 _LightSplitsNear;
uniform highp vec4 _LightSplitsFar;
uniform highp vec4 zolva_ShadowSplitSpheres0;
uniform highp vec4 zolva_ShadowSplitSpheres1;
uniform highp vec4 zolva_ShadowSplitSpheres2;
uniform highp vec4 zolva_ShadowSplitSpheres3;
uniform highp vec4 zolva_ShadowSplitSqRadii;
uniform highp vec4 _LightShadowData;
uniform highp vec4 zolva_ShadowFadeCenterAndType;
// The map's atlas: columns and rows of cascade cells.
uniform highp vec4 _ShadowCascadeCells;
in highp vec2 uv;
in highp vec3 ray;
layout(location = 0) out mediump vec4 fragColor;
// Depth units of the map a receiver may lie behind its own caster without shadowing itself.
const highp float kReceiverBias = 0.003;
void main()
{
    highp float depth = texture(_CameraDepthTexture, uv).r;
#if SSS_INVERSE_PROJECTION
    highp vec4 view = zolva_CameraInvProjection * vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    highp vec3 vpos = vec3(view.xy / view.w, -view.z / view.w);
#else
    highp vec3 vpos = ray / (_ZBufferParams.x * depth + _ZBufferParams.y);
#endif
    // The camera-to-world matrix takes view points with z increasing into the view.
    highp vec4 wpos = zolva_CameraToWorld * vec4(vpos, 1.0);
#ifdef SHADOWS_SPLIT_SPHERES
    highp vec3 d0 = wpos.xyz - zolva_ShadowSplitSpheres0.xyz;
    highp vec3 d1 = wpos.xyz - zolva_ShadowSplitSpheres1.xyz;
    highp vec3 d2 = wpos.xyz - zolva_ShadowSplitSpheres2.xyz;
    highp vec3 d3 = wpos.xyz - zolva_ShadowSplitSpheres3.xyz;
    highp vec4 weights = vec4(lessThan(vec4(dot(d0, d0), dot(d1, d1), dot(d2, d2), dot(d3, d3)), zolva_ShadowSplitSqRadii));
    weights.yzw = clamp(weights.yzw - weights.xyz, 0.0, 1.0);
#else
    highp vec4 weights = vec4(greaterThanEqual(vec4(vpos.z), _LightSplitsNear)) * vec4(lessThan(vec4(vpos.z), _LightSplitsFar));
#endif
    highp vec4 coord = (zolva_WorldToShadow0 * wpos) * weights.x + (zolva_WorldToShadow1 * wpos) * weights.y +
                       (zolva_WorldToShadow2 * wpos) * weights.z + (zolva_WorldToShadow3 * wpos) * weights.w;
    highp float lit = 1.0;
    if (dot(weights, vec4(1.0)) > 0.5)
    {
        // A receiver beyond the map's far plane compares as lying on it: only a caster written
        // into the map shadows it, the cleared depth does not. Outside its cascade's cell no
        // caster of that cascade lies between it and the light.
        highp float depth = min(coord.z, 1.0) - kReceiverBias;
        highp vec2 cells = max(_ShadowCascadeCells.xy, vec2(1.0));
        highp float cascade = dot(weights, vec4(0.0, 1.0, 2.0, 3.0));
        highp vec2 cell = vec2(mod(cascade, cells.x), floor(cascade / cells.x));
        highp vec2 local = coord.xy * cells - cell;
        bool inside = all(greaterThanEqual(local, vec2(0.0))) && all(lessThanEqual(local, vec2(1.0)));
#ifdef SHADOWS_NATIVE
        lit = inside ? texture(_ShadowMapTexture, vec3(coord.xy, depth)) : 1.0;
#else
        lit = !inside || depth <= texture(_ShadowMapTexture, coord.xy).r ? 1.0 : 0.0;
#endif
    }
    highp float shadow = mix(_LightShadowData.x, 1.0, lit);
    highp float fadeDistance = zolva_ShadowFadeCenterAndType.w > 0.5 ? distance(wpos.xyz, zolva_ShadowFadeCenterAndType.xyz) : vpos.z;
    shadow = clamp(shadow + clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0), 0.0, 1.0);
    fragColor = vec4(shadow);
}
#endif
ENDGLSL
)";

        // One pass of the collector: its tag line (or none), the shared state and variants, then
        // the program with the depth reconstruction chosen.
        std::string ScreenSpaceShadowPass(const char* tagLine, const char* inverseProjection)
        {
            std::string text = "Pass\n";
            text += tagLine;
            text += "State ZTest 8\nState ZWrite 0\nState Cull 0\n"
                    "Variant SHADOWS_DEPTH\nVariant SHADOWS_DEPTH SHADOWS_SPLIT_SPHERES\nVariant SHADOWS_DEPTH SHADOWS_NATIVE\n"
                    "Variant SHADOWS_DEPTH SHADOWS_SPLIT_SPHERES SHADOWS_NATIVE\n";
            text += "GLSL\n#version 300 es\n#define SSS_INVERSE_PROJECTION ";
            text += inverseProjection;
            text += "\n";
            text += kScreenSpaceShadowProgram;
            text += "EndPass\n";
            return text;
        }

        const std::string& ScreenSpaceShadowsSource()
        {
            static const std::string text = std::string("Shader \"Hidden/Internal-ScreenSpaceShadows\"\nSubShader\n") + ScreenSpaceShadowPass("", "0") +
                                            ScreenSpaceShadowPass("Tag ShadowmapFilter HardShadow_FORCE_INV_PROJECTION_IN_PS\n", "1") + "EndSubShader\n";
            return text;
        }

        // GPU skinning: g_VertCount vertices, 64 per work group. Vertices are float3 position, then
        // float3 normal and float4 tangent when SKIN_NORMALS and SKIN_TANGENTS are 1, packed; the
        // output has the same layout. The skin stream per vertex: one bone index (SKIN_BONES 1);
        // two weights and two indices (2); four weights and four indices (4). Bones are 4x4
        // column-major matrices. A bone index outside the bone buffer skins by the identity, so
        // bad indices never read past the buffer.
        const char* kInternalSkinning = R"(#version 310 es
layout(local_size_x = 64) in;
layout(std140) uniform SkinParams { int g_VertCount; };
layout(std430, binding = 0) readonly buffer SkinBones { mat4 g_mBones[]; };
layout(std430, binding = 1) readonly buffer SkinSource { float g_SourceVBO[]; };
layout(std430, binding = 2) readonly buffer SkinWeights { uint g_SourceSkin[]; };
layout(std430, binding = 3) writeonly buffer SkinOutput { float g_MeshVertsOut[]; };

const int kStride = 3 + 3 * SKIN_NORMALS + 4 * SKIN_TANGENTS;

mat4 Bone(uint index)
{
    return index < uint(g_mBones.length()) ? g_mBones[index] : mat4(1.0);
}

mat4 Blend(int first, int count)
{
    mat4 m = mat4(0.0);
    for (int b = 0; b < count; ++b)
        m += Bone(g_SourceSkin[first + count + b]) * uintBitsToFloat(g_SourceSkin[first + b]);
    return m;
}

void main()
{
    int v = int(gl_GlobalInvocationID.x);
    if (v >= g_VertCount)
        return;
#if SKIN_BONES == 1
    mat4 m = Bone(g_SourceSkin[v]);
#else
    mat4 m = Blend(v * 2 * SKIN_BONES, SKIN_BONES);
#endif
    int i = v * kStride;
    vec3 p = (m * vec4(g_SourceVBO[i], g_SourceVBO[i + 1], g_SourceVBO[i + 2], 1.0)).xyz;
    g_MeshVertsOut[i] = p.x;
    g_MeshVertsOut[i + 1] = p.y;
    g_MeshVertsOut[i + 2] = p.z;
    int c = i + 3;
#if SKIN_NORMALS
    vec3 n = mat3(m) * vec3(g_SourceVBO[c], g_SourceVBO[c + 1], g_SourceVBO[c + 2]);
    g_MeshVertsOut[c] = n.x;
    g_MeshVertsOut[c + 1] = n.y;
    g_MeshVertsOut[c + 2] = n.z;
    c += 3;
#endif
#if SKIN_TANGENTS
    vec3 t = mat3(m) * vec3(g_SourceVBO[c], g_SourceVBO[c + 1], g_SourceVBO[c + 2]);
    g_MeshVertsOut[c] = t.x;
    g_MeshVertsOut[c + 1] = t.y;
    g_MeshVertsOut[c + 2] = t.z;
    g_MeshVertsOut[c + 3] = g_SourceVBO[c + 3];
#endif
}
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
            {"Hidden/Internal-DeferredShading", nullptr, 20005, kDeferredShading.c_str()},
            {"Hidden/Internal-ScreenSpaceShadows", nullptr, 20030, ScreenSpaceShadowsSource().c_str()},
            {"Hidden/Internal-MotionVectors", nullptr, 20040, MotionVectorsShaderSource()},
            {"Hidden/Internal-PrePassLighting", nullptr, 20041, PrePassLightingShaderSource()},
            {"Hidden/Internal-GUIRoundedRect", nullptr, 20050, kGUIRoundedRect},
            {"Hidden/Internal-Flare", nullptr, 20051, kLensFlare},
            {"Hidden/Internal-Halo", nullptr, 20052, kLightHalo},
            {"Hidden/Internal-GUITextureClip", nullptr, 20053, kGUITextureClip.c_str()},
            {"Hidden/Internal-GUITextureClipText", nullptr, 20054, kGUITextureClipText.c_str()},
            {"UI/Default", nullptr, 20410, UIDefaultShaderSource()},
            {"UI/DefaultETC1", nullptr, 20411, UIDefaultETC1ShaderSource()},
            {"App/PickColor", nullptr, 20420, kAppPickColor},
            {"App/PartFaded", nullptr, 20421, kAppPartFaded},
            {"App/ColorKeyDisplay", nullptr, 20422, kAppColorKeyDisplay},
            {"App/ColorKeyPick", nullptr, 20423, kAppColorKeyPick},
        };
        return sources;
    }

    const char* FindBuiltinShaderSource(const char* shaderName)
    {
        for (const BuiltinShaderSource& source : GetBuiltinShaderSources())
            if (std::strcmp(source.shaderName, shaderName) == 0)
                return source.source;
        return nullptr;
    }

    bool BuiltinShaderLoadedByPath(const char* shaderName)
    {
        return std::strcmp(shaderName, "App/ColorKeyDisplay") == 0 || std::strcmp(shaderName, "App/ColorKeyPick") == 0;
    }

    int BuiltinShaderFeatureSlot(const char* shaderName)
    {
        static const struct
        {
            const char* name;
            int slot;
        } kFeatureShaders[] = {
            {"Hidden/Internal-DeferredShading", GraphicsSettings::kDeferredShading},
            {"Hidden/Internal-PrePassLighting", GraphicsSettings::kLegacyDeferredLighting},
            {"Hidden/Internal-ScreenSpaceShadows", GraphicsSettings::kScreenSpaceShadows},
            {"Hidden/Internal-MotionVectors", GraphicsSettings::kMotionVectors},
            {"Hidden/Internal-Halo", GraphicsSettings::kLightHalo},
            {"Hidden/Internal-Flare", GraphicsSettings::kLensFlare},
        };
        for (const auto& entry : kFeatureShaders)
            if (shaderName != nullptr && std::strcmp(entry.name, shaderName) == 0)
                return entry.slot;
        return -1;
    }

    const std::vector<BuiltinComputeSource>& GetBuiltinComputeSources()
    {
        static const std::vector<BuiltinComputeSource> sources = {
            {"internalskinning.compute", "internalskinning", 17000, kInternalSkinning},
        };
        return sources;
    }
}

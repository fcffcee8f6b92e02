# A solid colour from "_Color"; the RED keyword picks a variant that draws pure red instead.
Shader "Zolva/SolidColor"
Property _Color Color 1 1 1 1
SubShader
Tag RenderType Opaque
Pass
Name FORWARD
Tag LightMode Always
State ZTest 4
State ZWrite 1
State Cull 2
State Blend 1 0
Variant
Variant RED
GLSL
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
void main() { gl_Position = in_POSITION0; }
#endif
#ifdef FRAGMENT
uniform mediump vec4 _Color;
out mediump vec4 fragColor;
void main()
{
#ifdef RED
    fragColor = vec4(1.0, 0.0, 0.0, 1.0);
#else
    fragColor = _Color;
#endif
}
#endif
ENDGLSL
EndPass
EndSubShader

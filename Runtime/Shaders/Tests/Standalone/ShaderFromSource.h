#pragma once

// A shader made from our source text as the content builder writes it and the player reads it,
// then parsed into its runtime form for the device in use. For the material test programs and
// benchmarks, which run with the object layer started.

#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/ContentBuilder/ShaderWriter.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// Null, with the parser's message in error, when the text does not parse.
inline Shader* CreateShaderFromSource(const char* source, std::string* error)
{
    ContentBuilder::ShaderAssetRecord record;
    if (!ContentBuilder::ParseShaderSource(source, record, error))
        return nullptr;
    Shader* shader = CreateObjectFromCode<Shader>();
    SerializationTests::ReadBinary(*shader, ContentBuilder::WriteBinary(record));
    shader->AwakeFromLoadThreaded();
    shader->AwakeFromLoad(kAwakeFromLoadDefault);
    return shader;
}

// A vertex stage that only transforms: the object's position by "zolva_ObjectToWorld" and
// "zolva_MatrixVP" (the GLSL between "#version" and the fragment stage).
inline const char* TransformOnlyVertexStage()
{
    return "#ifdef VERTEX\n"
           "uniform highp mat4 zolva_ObjectToWorld;\n"
           "uniform highp mat4 zolva_MatrixVP;\n"
           "in highp vec4 in_POSITION0;\n"
           "void main() { gl_Position = zolva_MatrixVP * (zolva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }\n"
           "#endif\n";
}

// The text of a shader for tests of properties alone: the given property (and subshader tag)
// lines, one pass with one plain variant whose vertex program draws nothing.
inline std::string PropertiesOnlyShaderSource(const char* name, const char* propertyLines, const char* subShaderLines = "")
{
    std::string text = std::string("Shader \"") + name + "\"\n" + propertyLines + "SubShader\n" + subShaderLines;
    text += "Pass\nVariant\nGLSL\n#version 300 es\n#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\nENDGLSL\nEndPass\nEndSubShader\n";
    return text;
}

// A shader reading "_MainTex" through "_MainTex_ST" as the blit sets it, the quad's corners
// (0..1) covering clip space; the fragment's colour is the expression of the sample c.
inline std::string SampleShaderSource(const char* name, const char* colour)
{
    return std::string("Shader \"") + name + R"("
Property _MainTex Texture 2 white
SubShader
Pass
State ZTest 8
State ZWrite 0
State Cull 0
Variant
GLSL
#version 300 es
#ifdef VERTEX
uniform highp vec4 _MainTex_ST;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 uv;
void main()
{
    gl_Position = vec4(in_POSITION0.xy * 2.0 - 1.0, 0.0, 1.0);
    uv = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
in highp vec2 uv;
out mediump vec4 fragColor;
void main() { mediump vec4 c = texture(_MainTex, uv); fragColor = )" + colour + R"(; }
#endif
ENDGLSL
EndPass
EndSubShader
)";
}

// A file of the source tree (a shader of the player's data, say) as text: empty when
// ZOLVA_SOURCE_DIR (which ctest sets) is not set or the file cannot be read.
inline std::string ReadSourceTreeFile(const char* relative)
{
    const char* root = std::getenv("ZOLVA_SOURCE_DIR");
    if (root == nullptr)
        return std::string();
    std::ifstream file(std::string(root) + "/" + relative);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A shader drawing the cube-face quad: the corner directions arrive as the texture coordinate
// "dir"; the declarations and the colour expression are the caller's.
inline std::string CubeFaceShaderSource(const char* name, const char* properties, const char* declarations, const char* colour)
{
    return std::string("Shader \"") + name + "\"\n" + properties + R"(SubShader
Pass
State ZTest 8
State ZWrite 0
State Cull 0
Variant
GLSL
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_TEXCOORD0;
out highp vec3 dir;
void main()
{
    gl_Position = vec4(in_POSITION0.xy * 2.0 - 1.0, 0.0, 1.0);
    dir = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
)" + declarations + R"(
uniform highp float _Level;
in highp vec3 dir;
out mediump vec4 fragColor;
void main() { fragColor = )" + colour + R"(; }
#endif
ENDGLSL
EndPass
EndSubShader
)";
}

// The cube blend: both cubes sampled along the face direction, mixed by "_value"; "_Level" picks
// the mip.
inline std::string CubeBlendShaderSource(const char* name)
{
    return CubeFaceShaderSource(name, "Property _TexA Texture 4 grey\nProperty _TexB Texture 4 grey\nProperty _value Float 0\nProperty _Level Float 0\n",
                                "uniform lowp samplerCube _TexA;\nuniform lowp samplerCube _TexB;\nuniform highp float _value;",
                                "mix(textureLod(_TexA, dir, _Level), textureLod(_TexB, dir, _Level), _value)");
}

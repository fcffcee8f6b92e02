#pragma once

// A shader made from our source text as the content builder writes it and the player reads it,
// then parsed into its runtime form for the device in use. For the material test programs and
// benchmarks, which run with the object layer started.

#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/ContentBuilder/ShaderWriter.h"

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

// The text of a shader for tests of properties alone: the given property (and subshader tag)
// lines, one pass with one plain variant whose vertex program draws nothing.
inline std::string PropertiesOnlyShaderSource(const char* name, const char* propertyLines, const char* subShaderLines = "")
{
    std::string text = std::string("Shader \"") + name + "\"\n" + propertyLines + "SubShader\n" + subShaderLines;
    text += "Pass\nVariant\nGLSL\n#version 300 es\n#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\nENDGLSL\nEndPass\nEndSubShader\n";
    return text;
}

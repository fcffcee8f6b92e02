#pragma once

// What the script classes Shader and Material do on the engine side: the two shader queries and
// the three ways a script constructs a material. The bindings check their object arguments
// before calling these.

#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Shaders/FastPropertyNameScripting.h"

class Material;
class Shader;

namespace ShaderScripting
{
    // 0 without a "DisableBatching" tag on the chosen subshader, 1 for "true", 2 for "LodFading".
    int GetDisableBatchingType(const Shader& shader);
    int PropertyToID(ICallString name);
}

namespace MaterialScripting
{
    // Each makes the material and binds the script object under construction to it.
    Material* CreateWithShader(ScriptingObjectPtr self, Shader& shader);
    Material* CreateWithMaterial(ScriptingObjectPtr self, const Material& source);
    // Logs that materials from text are gone and makes one for the error shader.
    Material* CreateWithString(ScriptingObjectPtr self);
}

// The error shader ("Internal-ErrorShader.shader" of the built-in resources), loaded once.
Shader* LoadErrorShader();
// Graphics clean-up: lets go of the error shader's runtime form (every shader drawing with it
// first) and lets the next graphics start-up reset the global LOD limit.
void ReleaseErrorShader();

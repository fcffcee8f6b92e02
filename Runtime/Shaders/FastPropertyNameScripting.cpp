#include "Runtime/Shaders/FastPropertyNameScripting.h"

#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Shaders/FastPropertyName.h"

int FastPropertyNameFromScriptString(ScriptingStringPtr name)
{
    if (name == nullptr)
        return -1;
    const core::string text = ScriptingStringToCoreString(name, kMemTempAlloc);
    return PropertyNameToID(text.c_str());
}

namespace
{
    ScriptingBindingNative s_ShaderPropertyToID("ZolvaEngine.Shader::PropertyToID", &FastPropertyNameFromScriptString);
}

#include "Runtime/Shaders/FastPropertyNameScripting.h"

#include "Runtime/Shaders/FastPropertyName.h"

int ScriptingStringToPropertyID(ICallString name)
{
    if (name == nullptr)
        return -1;
    const core::string text = ScriptingStringToCoreString(name, kMemTempAlloc);
    return PropertyNameToID(text.c_str());
}

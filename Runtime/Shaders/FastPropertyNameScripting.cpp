/*
 * Resolves a script string through a temporary UTF-8 text, which suffices because registration
 * copies the name.
 */
#include "Runtime/Shaders/FastPropertyNameScripting.h"

#include "Runtime/Shaders/FastPropertyName.h"

int FastPropertyNameFromScriptString(ICallString name)
{
    if (name == nullptr)
        return -1;
    const core::string text = ToUTF8(name, kMemTempAlloc);
    return PropertyNameToID(text.c_str());
}

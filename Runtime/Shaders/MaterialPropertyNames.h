#pragma once

#include "Runtime/Shaders/FastPropertyName.h"

// Property names the material code resolves once, while static initialisers run.
namespace MaterialPropertyNames
{
    extern FastPropertyName Color;      // "_Color"
    extern FastPropertyName TintColor;  // "_TintColor"
    extern FastPropertyName GrabTexture; // "_GrabTexture": where a grab pass without a name of its own puts the screen
}

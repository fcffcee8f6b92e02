/*
 * Defines three shared property names and fills them from the constructor of one file-local
 * object, so code that runs in another source file's static initialisers may still find them
 * unresolved.
 */
#include "Runtime/Shaders/MaterialPropertyNames.h"

namespace MaterialPropertyNames
{
    FastPropertyName Color;
    FastPropertyName TintColor;
    FastPropertyName GrabTexture;
}

namespace
{
    struct MaterialPropertyNamesInit
    {
        MaterialPropertyNamesInit()
        {
            MaterialPropertyNames::Color.index = -1;
            MaterialPropertyNames::Color.Init("_Color");
            MaterialPropertyNames::TintColor.index = -1;
            MaterialPropertyNames::TintColor.Init("_TintColor");
            MaterialPropertyNames::GrabTexture.index = -1;
            MaterialPropertyNames::GrabTexture.Init("_GrabTexture");
        }
    } gMaterialPropertyNamesInit;
}

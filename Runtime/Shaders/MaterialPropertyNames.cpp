#include "Runtime/Shaders/MaterialPropertyNames.h"

namespace MaterialPropertyNames
{
    FastPropertyName Color;
    FastPropertyName TintColor;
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
        }
    } gMaterialPropertyNamesInit;
}

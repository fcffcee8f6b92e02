#include "Runtime/GI/LightmapSettings.h"

ZOLVA_IMPLEMENT_CLASS(LightmapSettings, 157, kClassNoFlags)

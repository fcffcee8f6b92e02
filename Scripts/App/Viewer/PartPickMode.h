#pragma once

// App.PartPickMode: the default pick handler. The pick render uses the colour picker's pick shader;
// a colour read under the finger is quantised to a colour key, which is a hit when the model
// registry's colour picker knows it and fewer than two fingers are down (a pinch never picks); a
// hit is applied by the selection manager's tap.

#include "Scripts/App/Viewer/PickHandler.h"

namespace App
{
struct PartPickMode
{
    kavrin::Object header;
};

PartPickMode* PartPickMode_New();
// One channel (0 to 1) to its key step on the 0-255 scale: the nearest multiple of 15 of c x 255,
// an exact half going to the even multiple (0.5 gives 120).
float PartPickMode_QuantiseChannel(float c);
ZolvaEngine::Vector3 PartPickMode_Quantise(ZolvaEngine::Color colour);

ZolvaEngine::Shader* PartPickMode_GetReplacementShader(PartPickMode* self);
void PartPickMode_OnPicked(PartPickMode* self);
// The key is written in both cases; the touch count is the engine input's.
bool PartPickMode_TryPick(PartPickMode* self, ZolvaEngine::Vector3& key, ZolvaEngine::Color colour);
// TryPick's rule with the touch count given (the part the input does not decide).
bool PartPickMode_TryPickWithTouches(PartPickMode* self, ZolvaEngine::Vector3& key, ZolvaEngine::Color colour, int32_t touchCount);
}

KAVRIN_DECLARE_CLASS(App_PartPickMode);

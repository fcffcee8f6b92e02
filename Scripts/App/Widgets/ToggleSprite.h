#pragma once

// App.ToggleSprite: flips the image on its own object between two sprites, one step per call.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/UI/ImageQueries.h"

namespace App
{
struct ToggleSprite
{
    ZolvaEngine::MonoBehaviour base;
    bool on;
    ZolvaEngine::Sprite* offSprite;
    ZolvaEngine::Sprite* onSprite;
};

// on = not on; the image shows onSprite when on, offSprite otherwise. No image on the object is a
// null-reference error.
void ToggleSprite_Toggle(ToggleSprite* self);
// on = false; the image keeps what it shows until the next Toggle.
void ToggleSprite_ResetState(ToggleSprite* self);
}

KAVRIN_DECLARE_CLASS(App_ToggleSprite);

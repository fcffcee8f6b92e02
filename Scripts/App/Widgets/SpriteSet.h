#pragma once

// App.SpriteSet: a serializable pair of a key text and a sprite (a picture looked up by name).

#include "Scripts/UI/Image.h"

namespace App
{
struct SpriteSet
{
    kavrin::Object header;
    kavrin::String* key;
    ZolvaEngine::Sprite* sprite;
};
}

KAVRIN_DECLARE_CLASS(App_SpriteSet);
KAVRIN_DECLARE_CLASS(List_AppSpriteSet);

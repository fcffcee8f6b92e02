#pragma once

// A sprite atlas: the packed textures of a set of sprites, found by tag.

#include "Runtime/BaseClasses/NamedObject.h"

class SpriteAtlas : public NamedObject
{
    ZOLVA_DECLARE_CLASS(SpriteAtlas, NamedObject)
public:
    SpriteAtlas(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
};

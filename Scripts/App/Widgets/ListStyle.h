#pragma once

// App.ListStyle: the look the topic index list and its rows share: the fixed height of an entry row,
// the kind icons and the row colours. It registers itself as the shared style when constructed, so
// the last style made (the list's own, serialized inline) is the one every row reads.

#include "Scripts/App/Base/SingletonObject.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"
#include "Scripts/UI/ImageQueries.h"

namespace App
{
struct ListStyle
{
    kavrin::Object header;
    float rowHeight;
    kavrin::ArrayOf<ZolvaEngine::Sprite*>* kindIcons;
    ZolvaEngine::Color iconColor;
    ZolvaEngine::Color scoreAccentColor;
    ZolvaEngine::Color scoreIconColor;
};

inline constexpr float kListStyleRowHeight = 135.0f;
inline constexpr float kListStyleCompactRowHeight = 106.0f;

void ListStyle_ctor(ListStyle* self);
ListStyle* ListStyle_New();
// The shared style (GenericHolder.get_Value); null before any was made.
ListStyle* ListStyle_get_Value();
float ListStyle_get_RowHeight(ListStyle* self);
void ListStyle_set_RowHeight(ListStyle* self, float value);
}

KAVRIN_DECLARE_CLASS(App_ListStyle);

#pragma once

// App.TopicIndexList: builds, once, the column of top-level topics of the catalogue (one
// selectable row each, with the topic's icon and its numbered, localised title) and then removes
// itself; the rows stay as ordinary widgets. The first row starts selected.

#include "Scripts/App/Widgets/SpriteSet.h"
#include "Scripts/App/Catalog/TopicCatalogHooks.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace App
{
struct TopicIndexList
{
    ZolvaEngine::MonoBehaviour base;
    ZolvaEngine::GameObject* rowTemplate;
    float rowHeight;
    kavrin::List<SpriteSet*>* icons;
};

struct TopicIndexListStatics
{
    kavrin::List<kavrin::String*>* localizedTitles;
};

// The class's static constructor: an empty list of titles.
void TopicIndexList_cctor();
// The localised titles of the top-level topics, in catalogue order: the catalogue reader appends
// one per top-level topic it reads (other documents call this list PanelToggle.chapterTitles).
kavrin::List<kavrin::String*>* TopicIndexList_get_LocalizedTitles();

// Builds the rows, then destroys this component (its object stays).
void TopicIndexList_Start(TopicIndexList* self);
// The build alone. An icon key given twice keeps its first sprite; a topic whose title has no
// icon leaves the row's picture as the template has it; a topic without a localised title shows
// its numbering label alone. Each case is logged as a warning.
void TopicIndexList_Build(TopicIndexList* self);

void TopicIndexList_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_TopicIndexList);

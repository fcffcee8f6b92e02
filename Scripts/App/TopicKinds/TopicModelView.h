#pragma once

// App.TopicModelView: on the topic screen's object, it lets a scene topic show the 3D model. The
// topic screen lies over its page (the catalogue's list) and both have backdrops; while a scene
// kind's topic shows, the screen's backdrop and slide image are switched off and the page's
// backdrop and other contents are put away, so the model view (and its taps) is what the slide
// area shows. The movie kind's topic shows the movie button instead of the slide image.
// Everything comes back for a picture kind's topic and when the screen goes away.

#include "Platform/Kavrin/KavrinList.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace App
{
struct TopicScreen;

struct TopicModelView
{
    ZolvaEngine::MonoBehaviour base;
    bool shown;
    bool movieShown;
    // What the model view put away: the page's objects it deactivated and the graphics it switched off.
    kavrin::List<ZolvaEngine::GameObject*>* hiddenObjects;
    kavrin::List<ZolvaEngine::Component*>* hiddenGraphics;
};

void TopicModelView_Show(TopicModelView* self, TopicScreen* screen, bool show);
// The movie kind's page: the movie button (the screen's, inactive until then) in place of the slide
// image; off, the other way round.
void TopicModelView_ShowMovie(TopicModelView* self, TopicScreen* screen, bool show);
bool TopicModelView_get_Shown(TopicModelView* self);
void TopicModelView_OnDisable(TopicModelView* self);
}

KAVRIN_DECLARE_CLASS(App_TopicModelView);

#pragma once

// App.GraphicColorPanel: an animated panel that moves nothing. Its curves take one UI graphic's
// colour from the panel's own colour to the graphic's resting colour during a view transition, and
// it puts the resting colour back when no model is on show. It counts as shown on tablets only.

#include "Scripts/App/Panels/UiPanel.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine::UI
{
struct Graphic;
}

namespace App
{
// The view controller's entry of the model view; while its object is active the panel counts as
// shown and keeps the animated colour.
inline constexpr const char kGraphicColorModelViewKey[] = "ModelView";
// Channel c of the graphic's colour animates as kGraphicColorPropertyPrefix + its name.
inline constexpr const char kGraphicColorPropertyPrefix[] = "m_Color.";
inline constexpr const char* kGraphicColorChannelNames[4] = {"r", "g", "b", "a"};

struct GraphicColorPanel
{
    UiPanel base;
    ZolvaEngine::UI::Graphic* target;
    ZolvaEngine::Color panelColor;
    ZolvaEngine::Color restColor;
    bool pinned;
    bool animating;
};

void GraphicColorPanel_ctor(GraphicColorPanel* self);
void GraphicColorPanel_Awake(GraphicColorPanel* self);
bool GraphicColorPanel_get_Pinned(GraphicColorPanel* self);
void GraphicColorPanel_set_Pinned(GraphicColorPanel* self, bool value);
bool GraphicColorPanel_IsShown(GraphicColorPanel* self);
void GraphicColorPanel_AddCurves(GraphicColorPanel* self, ZolvaEngine::AnimationClip* clip, kavrin::String* path, bool reverse, bool half);
// One channel's curve (channel 0..3, r g b a); none when the two colours agree in that channel.
// True when a curve was added.
bool GraphicColorPanel_AddChannelCurve(GraphicColorPanel* self, ZolvaEngine::AnimationClip* clip, kavrin::String* path, bool reverse, bool half,
                                       int32_t channel, kavrin::String* name);
// The per-frame step (run from LateUpdate, after the transition animation has been applied).
void GraphicColorPanel_UpdateColor(GraphicColorPanel* self);
void GraphicColorPanel_LateUpdate(GraphicColorPanel* self);

// Tests replace the clip write (clip, path, type, property, curve) to see the curves.
using GraphicColorCurveSink = void (*)(ZolvaEngine::AnimationClip*, kavrin::String*, kavrin::corlib::TypeObject*, kavrin::String*,
                                       ZolvaEngine::AnimationCurve*);
void GraphicColorPanel_SetCurveSinkForTests(GraphicColorCurveSink sink);
}

KAVRIN_DECLARE_CLASS(App_GraphicColorPanel);

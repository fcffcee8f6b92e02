// App.GraphicColorPanel: a transition that recolours one graphic.

#include "Scripts/App/Panels/GraphicColorPanel.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Services/DeviceModel.h"
#include "Scripts/App/Base/LayeredDictionary.h"
#include "Scripts/App/Panels/ModelController.h"
#include "Scripts/App/Viewer/ModelRegistry.h"
#include "Scripts/App/Viewer/SelectionManager.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/UI/Graphic.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

namespace App
{
namespace
{
KAVRIN_EXTERN(GraphicColorSetCurve, "ZolvaEngine.AnimationClip::SetCurve(System.String,System.Type,System.String,ZolvaEngine.AnimationCurve)",
              void(ZolvaEngine::AnimationClip*, kavrin::String*, kavrin::corlib::TypeObject*, kavrin::String*, ZolvaEngine::AnimationCurve*));

// While null, curves go to the engine's clip; once set, the sink receives them instead and the
// clip is not touched.
GraphicColorCurveSink s_GraphicColorSink = nullptr;

bool GraphicColorAlive(ZolvaEngine::Object* object) { return object != nullptr && ZolvaEngine::Object_op_Implicit(object); }

// The index also selects the name in kGraphicColorChannelNames, so both must keep the order r, g,
// b, a. An index outside 0 to 3 raises an index error.
float GraphicColorChannel(const ZolvaEngine::Color& color, int32_t channel)
{
    switch (channel)
    {
        case 0: return color.r;
        case 1: return color.g;
        case 2: return color.b;
        case 3: return color.a;
        default: kavrin_raise_index_out_of_range();
    }
    return 0.0f;
}

// The model view's object from the view controller's entry; null without a controller or entry.
ZolvaEngine::GameObject* GraphicColorModelView()
{
    ModelController* controller = ModelController_get_Instance();
    if (!ModelController_IsAlive(controller) || controller->entries == nullptr)
        return nullptr;
    // Entries are stored as plain objects, so the type is proven before the cast below. A missing
    // or null entry is an ordinary case and gives null, while an entry that is no component raises
    // an invalid cast.
    kavrin::Object* entry = nullptr;
    if (!kavrin::dictionary_detail::TryGetValue(controller->entries, kavrin_string_new(kGraphicColorModelViewKey), entry) || entry == nullptr)
        return nullptr;
    if (kavrin_object_isinst(entry, ZolvaEngine_Component) == nullptr)
        kavrin_raise_invalid_cast(kavrin_object_get_class(entry), ZolvaEngine_Component);
    auto* component = reinterpret_cast<ZolvaEngine::Component*>(entry);
    // The entry may outlive its component; a destroyed one counts as no model view.
    return GraphicColorAlive(&component->base) ? ZolvaEngine::Component_get_gameObject(component) : nullptr;
}

bool GraphicColorModelViewActive()
{
    ZolvaEngine::GameObject* view = GraphicColorModelView();
    return view != nullptr && ZolvaEngine::GameObject_get_activeInHierarchy(view);
}

// The root reference of the current selection: the selected part.
bool GraphicColorHasSelectionRoot()
{
    SelectionManager* selection = SelectionManager_get_Instance();
    if (selection == nullptr || !GraphicColorAlive(SingletonBehaviour_AsObject(selection)))
        return false;
    ZolvaEngine::GameObject* current = SelectionManager_get_Current(selection);
    return current != nullptr && GraphicColorAlive(&current->base);
}

// A missing or destroyed registry and a missing part table all count as no parts, so UpdateColor
// may restore the colour before any registry exists.
bool GraphicColorNoParts()
{
    ModelRegistry* registry = ModelRegistry_get_Instance();
    if (registry == nullptr || !GraphicColorAlive(SingletonBehaviour_AsObject(registry)))
        return true;
    // The registry's part list (get_Parts, its part table).
    LayeredObjectDictionary* parts = ModelRegistry_get_PartTable(registry);
    return parts == nullptr || LayeredDictionary_get_Count(parts) == 0;
}

// Compares exactly, without a tolerance: the smallest difference in one channel makes UpdateColor
// write the rest colour.
bool GraphicColorSame(const ZolvaEngine::Color& a, const ZolvaEngine::Color& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
}

void GraphicColorPanel_ctor(GraphicColorPanel* self) { UiPanel_ctor(&self->base); }

// Captures the graphic's colour as the rest colour, the end value of the curves and the colour
// UpdateColor restores. It therefore has to run before anything recolours the graphic. Without a
// live target restColor is left untouched.
void GraphicColorPanel_Awake(GraphicColorPanel* self)
{
    if (self->target != nullptr && GraphicColorAlive(&self->target->base.base.base.base.base))
        self->restColor = ZolvaEngine::UI::Graphic_Virtual_get_color(self->target);
}

bool GraphicColorPanel_get_Pinned(GraphicColorPanel* self) { return self->pinned; }

// A pinned panel counts as shown without a selection or model view, though the base test and the
// tablet test still apply. The pin lasts until UpdateColor sees the end of a transition.
void GraphicColorPanel_set_Pinned(GraphicColorPanel* self, bool value) { self->pinned = value; }

bool GraphicColorPanel_IsShown(GraphicColorPanel* self)
{
    // Both conditions are required; the three below are alternatives, of which one is enough.
    if (!UiPanel_IsShown(&self->base) || !DeviceModel_get_IsTablet())
        return false;
    return self->pinned || GraphicColorHasSelectionRoot() || GraphicColorModelViewActive();
}

void GraphicColorPanel_AddCurves(GraphicColorPanel* self, ZolvaEngine::AnimationClip* clip, kavrin::String* path, bool reverse, bool half)
{
    // Set even if no channel ends up with a curve, because UpdateColor uses it to notice the end
    // of the transition and release the pin.
    self->animating = true;
    for (int32_t channel = 0; channel < 4; ++channel)
        GraphicColorPanel_AddChannelCurve(self, clip, path, reverse, half, channel, kavrin_string_new(kGraphicColorChannelNames[channel]));
}

// Adds a curve from the panel colour to the rest colour for one channel and tells whether it did.
// With panelColor 1, 1, 1, 0.5 and restColor 1, 1, 1, 1 the first three channels return false and
// only alpha gets a curve, from 0.5 to 1.
bool GraphicColorPanel_AddChannelCurve(GraphicColorPanel* self, ZolvaEngine::AnimationClip* clip, kavrin::String* path, bool reverse, bool half,
                                       int32_t channel, kavrin::String* name)
{
    const float from = GraphicColorChannel(self->panelColor, channel);
    const float to = GraphicColorChannel(self->restColor, channel);
    if (from == to)
        return false;
    // Comes after the comparison, so a null target raises only when a channel really needs a
    // curve.
    if (self->target == nullptr)
        kavrin_raise_null_reference();
    const std::string property = std::string(kGraphicColorPropertyPrefix) + ZolvaEngine::ScriptText(name);
    // Takes the target's runtime class, not the declared Graphic, so the curve is bound to the
    // concrete component type on the object.
    kavrin::corlib::TypeObject* type = ZolvaEngine::TypeOf(kavrin_object_get_class(&self->target->base.base.base.base.base.header));
    ZolvaEngine::AnimationCurve* curve = TweenFactory_Create(reverse, half, from, to);
    kavrin::String* propertyName = kavrin_string_new(property.c_str());
    if (s_GraphicColorSink != nullptr)
        s_GraphicColorSink(clip, path, type, propertyName, curve);
    else
        GraphicColorSetCurve(clip, path, type, propertyName, curve);
    return true;
}

// Does two separate jobs per call: it puts the rest colour back when nothing is loaded, and it
// follows a running transition to its end.
void GraphicColorPanel_UpdateColor(GraphicColorPanel* self)
{
    const bool hasTarget = self->target != nullptr && GraphicColorAlive(&self->target->base.base.base.base.base);
    // Restores only with no parts registered and the model view inactive. The colour comparison
    // avoids calling the setter on every frame when the graphic already has its rest colour.
    if (hasTarget && GraphicColorNoParts() && !GraphicColorSame(ZolvaEngine::UI::Graphic_Virtual_get_color(self->target), self->restColor) &&
        !GraphicColorModelViewActive())
        ZolvaEngine::UI::Graphic_Virtual_set_color(self->target, self->restColor);
    if (!self->animating)
        return;
    ModelController* controller = ModelController_get_Instance();
    if (ModelController_IsAlive(controller) && ModelController_get_IsPlaying(controller))
    {
        // Marks the mesh for a rebuild on each frame of the transition, so the graphic is redrawn
        // with the colour the curves have reached.
        if (hasTarget)
            ZolvaEngine::UI::Graphic_Virtual_SetVerticesDirty(self->target);
        return;
    }
    // Reached when the controller no longer plays, or is missing. Since animating is set in
    // AddCurves, playback has to have begun by the next UpdateColor; otherwise the pin is already
    // released here.
    self->pinned = false;
    self->animating = false;
}

void GraphicColorPanel_LateUpdate(GraphicColorPanel* self) { GraphicColorPanel_UpdateColor(self); }

// The sink stays in place for all panels until this is called again; null returns the curves to
// the engine.
void GraphicColorPanel_SetCurveSinkForTests(GraphicColorCurveSink sink) { s_GraphicColorSink = sink; }
}

using namespace App;

// IsShown and AddCurves are registered as overrides, so calls through UiPanel reach them. The sink
// setter is not registered and is callable from native code only.
KAVRIN_BEGIN_CLASS(App_GraphicColorPanel, GraphicColorPanel, kAppScriptAssembly, "public class App.GraphicColorPanel : App.UiPanel")
    KAVRIN_FIELD(target, "[ZolvaEngine.SerializeField] public")
    KAVRIN_FIELD(panelColor, "[ZolvaEngine.SerializeField] public")
    KAVRIN_FIELD(restColor, "private")
    KAVRIN_FIELD(pinned, "private")
    KAVRIN_FIELD(animating, "private")
    KAVRIN_METHOD(GraphicColorPanel_ctor, "public .ctor()")
    KAVRIN_METHOD(GraphicColorPanel_Awake, "protected Awake()")
    KAVRIN_METHOD(GraphicColorPanel_get_Pinned, "public get_Pinned()")
    KAVRIN_METHOD(GraphicColorPanel_set_Pinned, "public set_Pinned(value)")
    KAVRIN_METHOD(GraphicColorPanel_IsShown, "public override IsShown()")
    KAVRIN_METHOD(GraphicColorPanel_AddCurves, "public override AddCurves(clip, path, reverse, half)")
    KAVRIN_METHOD(GraphicColorPanel_AddChannelCurve, "private AddChannelCurve(clip, path, reverse, half, channel, name)")
    KAVRIN_METHOD(GraphicColorPanel_UpdateColor, "public UpdateColor()")
    KAVRIN_METHOD(GraphicColorPanel_LateUpdate, "private LateUpdate()")
KAVRIN_END_CLASS()

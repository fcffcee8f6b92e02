// App.TopicModelView: the topic screen's switch between the picture kinds' page and the scene
// kinds' view of the model.

#include "Scripts/App/TopicKinds/TopicModelView.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/TopicKinds/PartSelectionTopic.h"
#include "Scripts/App/TopicScreen/TopicScreen.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/UI/Graphic.h"
#include "Scripts/UI/Image.h"

#include "Platform/Kavrin/KavrinRegister.h"

// Lets the model show through the topic screen by switching off what covers it, and later puts
// that back. Showing records what it turned off in two lists; hiding walks the lists and then
// empties them, so things that were already off stay off. The movie page is tracked by a separate
// flag, and because both modes touch the slide image, the order in which they are undone matters.
KAVRIN_DECLARE_CLASS(List_UIGameObject);
KAVRIN_DECLARE_CLASS(List_UIComponent);

namespace App
{
namespace
{
bool ModelViewAlive(void* object) { return object != nullptr && ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(object)); }

// A live, enabled graphic switched off and kept for the way back.
void ModelViewHideGraphic(TopicModelView* self, ZolvaEngine::Component* graphic)
{
    if (!ModelViewAlive(graphic) || kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(graphic), ZolvaEngine_UI_Graphic) == nullptr)
        return;
    auto* behaviour = reinterpret_cast<ZolvaEngine::Behaviour*>(graphic);
    if (!ZolvaEngine::Behaviour_get_enabled(behaviour))
        return;
    ZolvaEngine::Behaviour_set_enabled(behaviour, false);
    kavrin::list_detail::Add(self->hiddenGraphics, graphic);
}

ZolvaEngine::Component* ModelViewImageOf(ZolvaEngine::GameObject* object)
{
    return ModelViewAlive(object) ? ZolvaEngine::GameObject_GetComponent(object, ZolvaEngine::TypeOf(ZolvaEngine_UI_Image)) : nullptr;
}
}

void TopicModelView_Show(TopicModelView* self, TopicScreen* screen, bool show)
{
    // Created before the early return below, so the lists exist after any first call, even one
    // that hides.
    if (self->hiddenObjects == nullptr)
        self->hiddenObjects = reinterpret_cast<kavrin::List<ZolvaEngine::GameObject*>*>(kavrin_object_new(List_UIGameObject));
    if (self->hiddenGraphics == nullptr)
        self->hiddenGraphics = reinterpret_cast<kavrin::List<ZolvaEngine::Component*>*>(kavrin_object_new(List_UIComponent));
    if (show == self->shown)
        return;
    self->shown = show;
    if (!show)
    {
        // A part a row lit goes back to its colours with the scene topic.
        PartSelection_Light(nullptr, ZolvaEngine::Color{});
        // An object may have been destroyed while it was hidden, so each entry is tested before it
        // is touched.
        for (int32_t i = 0; i < kavrin::list_detail::GetCount(self->hiddenGraphics); ++i)
            if (ZolvaEngine::Component* graphic = kavrin::list_detail::GetItem(self->hiddenGraphics, i); ModelViewAlive(graphic))
                ZolvaEngine::Behaviour_set_enabled(reinterpret_cast<ZolvaEngine::Behaviour*>(graphic), true);
        for (int32_t i = 0; i < kavrin::list_detail::GetCount(self->hiddenObjects); ++i)
            if (ZolvaEngine::GameObject* object = kavrin::list_detail::GetItem(self->hiddenObjects, i); ModelViewAlive(object))
                ZolvaEngine::GameObject_SetActive(object, true);
        // Emptied so that the next show starts afresh; an entry left here would be switched on
        // later even if something else had turned it off by then.
        kavrin::list_detail::Clear(self->hiddenGraphics);
        kavrin::list_detail::Clear(self->hiddenObjects);
        return;
    }
    ZolvaEngine::GameObject* own = ZolvaEngine::Component_get_gameObject(&self->base.base.base);
    ModelViewHideGraphic(self, ModelViewImageOf(own));
    if (screen != nullptr && ModelViewAlive(screen))
        ModelViewHideGraphic(self, screen->slideImage);
    // The page under the screen: its backdrop, and every other object it shows.
    ZolvaEngine::Transform* parent = ZolvaEngine::Transform_get_parent(ZolvaEngine::GameObject_get_transform(own));
    // With no parent there is no page to put away; shown stays true, and hiding later restores the
    // screen's own graphics from the list.
    if (!ModelViewAlive(parent))
        return;
    ZolvaEngine::GameObject* page = ZolvaEngine::Component_get_gameObject(&parent->base);
    ModelViewHideGraphic(self, ModelViewImageOf(page));
    for (int32_t i = 0; i < ZolvaEngine::Transform_get_childCount(parent); ++i)
    {
        ZolvaEngine::GameObject* child = ZolvaEngine::Component_get_gameObject(&ZolvaEngine::Transform_GetChild(parent, i)->base);
        // The screen's own object must stay active: turning it off would run OnDisable, which
        // undoes the model view in the middle of building it.
        if (child == own || !ModelViewAlive(child) || !ZolvaEngine::GameObject_get_activeSelf(child))
            continue;
        kavrin::list_detail::Add(self->hiddenObjects, child);
    }
    // A second pass, because switching an object off can run code that changes the parent's
    // children while they are being indexed.
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(self->hiddenObjects); ++i)
        ZolvaEngine::GameObject_SetActive(kavrin::list_detail::GetItem(self->hiddenObjects, i), false);
}

void TopicModelView_ShowMovie(TopicModelView* self, TopicScreen* screen, bool show)
{
    if (screen == nullptr)
        screen = TopicScreen_get_Instance();
    if (screen == nullptr || !ModelViewAlive(screen))
        return;
    // The old value decides the slide image below. Leaving the movie page (was true, show false)
    // turns it on if shown is false and leaves it off if shown is true; a call with was and show
    // both false does not touch it.
    const bool was = self->movieShown;
    self->movieShown = show;
    if (ModelViewAlive(screen->movieButton))
        ZolvaEngine::GameObject_SetActive(ZolvaEngine::Component_get_gameObject(screen->movieButton), show);
    // The slide image comes back only from the movie page (the model view keeps it off).
    if ((show || (was && !self->shown)) && ModelViewAlive(screen->slideImage) &&
        kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(screen->slideImage), ZolvaEngine_UI_Graphic) != nullptr)
        ZolvaEngine::Behaviour_set_enabled(reinterpret_cast<ZolvaEngine::Behaviour*>(screen->slideImage), !show);
}

bool TopicModelView_get_Shown(TopicModelView* self) { return self->shown; }

void TopicModelView_OnDisable(TopicModelView* self)
{
    // This must come first: it clears shown, and ShowMovie turns the slide image back on only
    // while shown is false. In the other order, an image the movie page had switched off before
    // the model view came would stay off, since hiddenGraphics never recorded it.
    TopicModelView_Show(self, nullptr, false);
    if (self->movieShown)
        TopicModelView_ShowMovie(self, nullptr, false);
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_TopicModelView, TopicModelView, kAppScriptAssembly, "public class App.TopicModelView : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(shown, "private bool")
    KAVRIN_FIELD(movieShown, "private bool")
    KAVRIN_FIELD(hiddenObjects, "private")
    KAVRIN_FIELD(hiddenGraphics, "private")
    KAVRIN_METHOD(TopicModelView_get_Shown, "public get_Shown()")
    KAVRIN_METHOD(TopicModelView_OnDisable, "private OnDisable()")
KAVRIN_END_CLASS()

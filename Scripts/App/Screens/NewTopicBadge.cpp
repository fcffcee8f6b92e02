// App.NewTopicBadge and App.NewTopicMarker.

#include "Scripts/App/Screens/NewTopicBadge.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Onboarding/MainMenu.h"
#include "Scripts/App/Viewer/ModelRegistry.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <algorithm>
#include <set>
#include <string>

// Keeps a counter badge and per-topic markers in step with the main menu's marks. Each Start
// subscribes its object's Refresh to the menu's change event and then refreshes once, so the first
// state does not wait for a change. The badge's Refresh sets the text first, then shows, hides or
// bumps the badge, handing its animation to the model registry as a coroutine. The animating flag
// on the badge lets one animation run at a time. Hooks, when set, take the place of the menu and
// of the coroutine host.
KAVRIN_DECLARE_CLASS(ZolvaEngine_RectTransform);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ZolvaEvent);

namespace App
{
namespace
{
KAVRIN_EXTERN(NewTopicTime, "ZolvaEngine.Time::get_time()", float());

NewTopicHooks s_NewTopicHooks;
std::set<std::string> s_NewTopicMissingLogged;

// Refresh is looked up by name with no parameters, so both classes must stay registered with a
// method of exactly that shape. A hook receives the finished delegate in place of the menu's
// event.
void NewTopicAddListener(kavrin::Object* target, kavrin::Class* klass)
{
    auto* listener = reinterpret_cast<ZolvaEngine::Events::EventCallback*>(
        kavrin_delegate_new(ZolvaEngine_Events_EventCallback, target, kavrin_class_get_method_from_name(klass, "Refresh", 0)));
    if (s_NewTopicHooks.addListener)
    {
        s_NewTopicHooks.addListener(listener);
        return;
    }
    static kavrin::Method* add = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "AddListener", 1);
    void* args[] = {listener};
    kavrin_runtime_invoke(add, MainMenu_get_NewTopicsChanged(), args, nullptr);
}

int32_t NewTopicCount()
{
    if (s_NewTopicHooks.countNewTopics)
        return s_NewTopicHooks.countNewTopics();
    return MainMenu_CountNewTopics();
}

bool NewTopicIsNew(kavrin::String* key)
{
    if (s_NewTopicHooks.isTopicNew)
        return s_NewTopicHooks.isTopicNew(key);
    return MainMenu_IsTopicNew(key);
}

// On the model registry, not on the badge: a badge that hides must not stop its animation.
void NewTopicStart(kavrin::IEnumerator* routine)
{
    if (s_NewTopicHooks.startCoroutine)
    {
        s_NewTopicHooks.startCoroutine(routine);
        return;
    }
    ModelRegistry* registry = ModelRegistry_get_Instance();
    if (registry == nullptr || !ZolvaEngine::Object_op_Implicit(SingletonBehaviour_AsObject(registry)))
    {
        // insert reports true only for a new entry, so a run without a registry warns once however
        // often the badge changes. The animation is dropped, but Refresh has already set the text
        // and the visibility.
        if (s_NewTopicMissingLogged.insert("ModelRegistry").second)
            ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Warning, "New topics: no model registry runs the badge's animation.", nullptr);
        return;
    }
    ZolvaEngine::MonoBehaviour_StartCoroutine(&registry->base.base, routine);
}

ZolvaEngine::GameObject* NewTopicObject(ZolvaEngine::MonoBehaviour* self) { return ZolvaEngine::Component_get_gameObject(&self->base.base); }

void NewTopicSetSize(NewTopicBadge* self, float size)
{
    // The cast is unchecked: the badge must sit on an object whose transform is a RectTransform.
    auto* rect = reinterpret_cast<ZolvaEngine::RectTransform*>(ZolvaEngine::Component_get_transform(&self->base.base.base));
    ZolvaEngine::RectTransform_set_sizeDelta(rect, ZolvaEngine::Vector2{size, size});
}

// One step per resume, with the size worked out from elapsed time and not from a step count, so a
// slow frame skips ahead but the total length stays the same.
kavrin::IEnumerator* NewTopicAnimate(NewTopicBadge* self, float from, float peak, float to, float first, float second)
{
    // A second animation asked for while one runs ends here at once; it is neither queued nor
    // restarted. The count is still right, since Refresh writes the text before it starts
    // anything.
    if (self->animating)
        co_return;
    self->animating = true;
    const float start = NewTopicTime();
    for (;;)
    {
        const float elapsed = NewTopicTime() - start;
        if (elapsed >= first + second)
            break;
        NewTopicSetSize(self, NewTopicBadge_SizeAt(from, peak, to, first, second, elapsed));
        co_yield nullptr;
    }
    // The loop leaves before drawing the end value, so the resting size is set here exactly. Both
    // callers pass normalSize as their end size, which makes this the same target.
    NewTopicSetSize(self, self->normalSize);
    self->animating = false;
}
}

// With the appear values (0 to 32 in 0.25 s, then to 23 in 0.1 s), 0.125 s gives 16, 0.3 s is
// halfway through the second phase and gives 27.5, and from 0.35 s on the result is 23. A phase of
// zero length is passed over by its comparison, so for elapsed times from 0 up there is no
// division by zero.
float NewTopicBadge_SizeAt(float from, float peak, float to, float first, float second, float elapsed)
{
    auto lerp = [](float a, float b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); };
    if (elapsed < first)
        return lerp(from, peak, elapsed / first);
    if (elapsed < first + second)
        return lerp(peak, to, (elapsed - first) / second);
    return to;
}

void NewTopicBadge_ctor(NewTopicBadge* self)
{
    self->largeSize = kNewTopicBadgeLargeSize;
    self->normalSize = kNewTopicBadgeNormalSize;
    self->animating = false;
}

void NewTopicBadge_Start(NewTopicBadge* self)
{
    NewTopicAddListener(&self->base.base.base.base.header, App_NewTopicBadge);
    NewTopicBadge_Refresh(self);
}

// Raises a null reference when no label is assigned. The old text must be read before the new one
// is written, because comparing the two is the only way a change is noticed; no earlier count is
// stored.
void NewTopicBadge_Refresh(NewTopicBadge* self)
{
    if (self->label == nullptr)
        kavrin_raise_null_reference();
    kavrin::String* old = ZolvaEngine::UI::Text_Virtual_get_text(self->label);
    const int32_t n = NewTopicCount();
    kavrin::String* now = kavrin_string_new(std::to_string(n).c_str());
    ZolvaEngine::UI::Text_Virtual_set_text(self->label, now);
    // A changed count is logged once, so a run shows what the badge counts.
    if (!kavrin_string_equal(old, now))
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, ("NewTopicBadge: " + std::to_string(n) + (n == 1 ? " new topic" : " new topics")).c_str(), nullptr);
    ZolvaEngine::GameObject* object = NewTopicObject(&self->base);
    // An inactive badge with a count above zero is activated and pops in. An active one bumps only
    // if its text changed: going from 2 to 3 bumps, while a refresh that finds 3 again does
    // nothing. Zero hides it without an animation.
    if (n > 0 && !ZolvaEngine::GameObject_get_activeSelf(object))
    {
        ZolvaEngine::GameObject_SetActive(object, true);
        NewTopicStart(NewTopicBadge_Appear(self));
    }
    else if (n == 0)
        ZolvaEngine::GameObject_SetActive(object, false);
    else if (!kavrin_string_equal(old, now))
        NewTopicStart(NewTopicBadge_Bump(self));
}

kavrin::IEnumerator* NewTopicBadge_Appear(NewTopicBadge* self)
{
    return NewTopicAnimate(self, 0.0f, self->largeSize, self->normalSize, kNewTopicAppearGrow, kNewTopicAppearSettle);
}

kavrin::IEnumerator* NewTopicBadge_Bump(NewTopicBadge* self)
{
    return NewTopicAnimate(self, self->normalSize, self->largeSize, self->normalSize, kNewTopicBumpPhase, kNewTopicBumpPhase);
}

void NewTopicMarker_Start(NewTopicMarker* self)
{
    NewTopicAddListener(&self->base.base.base.base.header, App_NewTopicMarker);
    NewTopicMarker_Refresh(self);
}

// Sets the state outright from the current mark, so repeated calls do no harm and the marker can
// come back after it was hidden.
void NewTopicMarker_Refresh(NewTopicMarker* self)
{
    ZolvaEngine::GameObject_SetActive(NewTopicObject(&self->base), NewTopicIsNew(self->topicKey));
}

// Only stores the key. The marker's visibility follows at the next Refresh, so set the key before
// Start or refresh afterwards.
void NewTopicMarker_set_TopicKey(NewTopicMarker* self, kavrin::String* value) { self->topicKey = value; }

void NewTopic_SetHooks(const NewTopicHooks& hooks) { s_NewTopicHooks = hooks; }

// Clearing the logged set as well lets the next test see the missing-registry warning again.
void NewTopic_ResetForTests()
{
    s_NewTopicHooks = NewTopicHooks{};
    s_NewTopicMissingLogged.clear();
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_NewTopicBadge, NewTopicBadge, kAppScriptAssembly, "public class App.NewTopicBadge : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(label, "public ZolvaEngine.UI.Text")
    KAVRIN_FIELD(largeSize, "public")
    KAVRIN_FIELD(normalSize, "public")
    KAVRIN_FIELD(animating, "private")
    KAVRIN_METHOD(NewTopicBadge_ctor, "public .ctor()")
    KAVRIN_METHOD(NewTopicBadge_Start, "private Start()")
    KAVRIN_METHOD(NewTopicBadge_Refresh, "public Refresh()")
    KAVRIN_METHOD(NewTopicBadge_Appear, "private Appear()")
    KAVRIN_METHOD(NewTopicBadge_Bump, "private Bump()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_NewTopicMarker, NewTopicMarker, kAppScriptAssembly, "public class App.NewTopicMarker : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(topicKey, "public")
    KAVRIN_METHOD(NewTopicMarker_Start, "private Start()")
    KAVRIN_METHOD(NewTopicMarker_Refresh, "public Refresh()")
    KAVRIN_METHOD(NewTopicMarker_set_TopicKey, "public set_TopicKey(value)")
KAVRIN_END_CLASS()

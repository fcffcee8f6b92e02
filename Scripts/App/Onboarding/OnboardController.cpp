// App.OnboardController and the tour's slide and bullet views.

#include "Scripts/App/Onboarding/OnboardController.h"

#include "Scripts/App/Base/ResourceUtil.h"
#include "Scripts/App/Services/AnalyticsEvents.h"
#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Onboarding/InputLock.h"
#include "Scripts/App/Input/InputSources.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Onboarding/MainMenu.h"
#include "Scripts/App/Input/TouchGestureEvents.h"
#include "Scripts/Engine/AnimationModule/AnimationModule.h"
#include "Scripts/Engine/CoreModule/AnimationCurve.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/PlayerPrefs.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/UI/CanvasScaler.h"
#include "Scripts/UI/Graphic.h"
#include "Scripts/UI/Image.h"
#include "Scripts/UI/Selectable.h"
#include "Scripts/UI/Text.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

// Runs the guided tour: it reads a topic index, opens a topic's slides in a panel and moves
// between them by arrows, dots, gestures or a continue callback. Opening a topic builds the first
// slide, its dots and its arrows; ShowNext and ShowPrevious bring in a neighbour and animate both
// slides through one animation clip. While that runs, `busy` and the input lock hold off further
// steps, until OnTransitionDone releases them and destroys the old slide. Finish stores the topic
// as seen, slides the panel out and shows the scene again. Slide index, dots and topic id are
// shared state, so they are set before the calls that read them.
KAVRIN_DECLARE_CLASS(Dictionary_AppString_OnboardCallback);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Sprite);
KAVRIN_DECLARE_CLASS(ZolvaEngine_TextAsset);
KAVRIN_DECLARE_CLASS(ZolvaEngine_RectTransform);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_EventCallback);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ZolvaEvent);
KAVRIN_LIST_INSTANCE(List_AppOnboardDot, App::ToggleBase*, "App.ToggleBase", App::kAppScriptAssembly)

namespace App
{
namespace
{
using ZolvaEngine::GameObject;
using ZolvaEngine::Transform;
using ZolvaEngine::Vector2;

// These engine calls are bound by signature string; the C++ type at the end has to match the
// parameters named in it.
KAVRIN_EXTERN(OnboardEngineTime, "ZolvaEngine.Time::get_time()", float());
KAVRIN_EXTERN(OnboardAssetText, "ZolvaEngine.TextAsset::get_text()", kavrin::String*(ZolvaEngine::Object*));
KAVRIN_EXTERN(OnboardUnloadAsset, "ZolvaEngine.Resources::UnloadAsset(ZolvaEngine.Object)", void(ZolvaEngine::Object*));
KAVRIN_EXTERN(OnboardScreenWidth, "ZolvaEngine.Screen::get_width()", int32_t());
KAVRIN_EXTERN(OnboardSetAsLastSibling, "ZolvaEngine.Transform::SetAsLastSibling()", void(Transform*));
KAVRIN_EXTERN(OnboardAnimationStop, "ZolvaEngine.Animation::INTERNAL_CALL_Stop(ZolvaEngine.Animation)", void(ZolvaEngine::Animation*));
KAVRIN_EXTERN(OnboardAnimationClip, "ZolvaEngine.Animation::get_clip()", ZolvaEngine::AnimationClip*(ZolvaEngine::Animation*));
KAVRIN_EXTERN(OnboardAnimationPlay, "ZolvaEngine.Animation::PlayDefaultAnimation(ZolvaEngine.PlayMode)", bool(ZolvaEngine::Animation*, ZolvaEngine::PlayMode));
KAVRIN_EXTERN(OnboardClipClearCurves, "ZolvaEngine.AnimationClip::ClearCurves()", void(ZolvaEngine::AnimationClip*));
KAVRIN_EXTERN(OnboardClipSetCurve, "ZolvaEngine.AnimationClip::SetCurve(System.String,System.Type,System.String,ZolvaEngine.AnimationCurve)",
              void(ZolvaEngine::AnimationClip*, kavrin::String*, ZolvaEngine::TypeObject*, kavrin::String*, ZolvaEngine::AnimationCurve*));
KAVRIN_EXTERN(OnboardClipAddEvent, "ZolvaEngine.AnimationClip::AddEventInternal(System.Object)", void(ZolvaEngine::AnimationClip*, kavrin::Object*));
KAVRIN_EXTERN(OnboardCreateCurve, "ZolvaEngine.AnimationCurve::Internal_Create(ZolvaEngine.Keyframe[])", intptr_t(kavrin::ArrayOf<ZolvaEngine::Keyframe>*));

// The controller that woke last. It can outlive its engine object, which is why
// OnboardController_IsOpenNow tests for life as well as for null.
OnboardController* s_OnboardController = nullptr;
// Replaces the engine's time when set, so panel slides can be stepped without real time passing.
float (*s_OnboardClock)() = nullptr;

float OnboardNow() { return s_OnboardClock != nullptr ? s_OnboardClock() : OnboardEngineTime(); }

// The engine's own test: an object destroyed in the meantime fails it even though its pointer is
// not null. Delayed steps such as LayoutSlide depend on that.
bool OnboardAlive(void* object) { return ZolvaEngine::Object_op_Implicit(static_cast<ZolvaEngine::Object*>(object)); }

// Turns a missing or destroyed object into a null reference exception before the engine call that
// would use it.
void OnboardRequire(void* object)
{
    if (!OnboardAlive(object))
        kavrin_raise_null_reference();
}

ZolvaEngine::Component* OnboardComponent(OnboardController* self) { return &self->base.base.base.base; }

GameObject* OnboardOwnObject(OnboardController* self) { return ZolvaEngine::Component_get_gameObject(OnboardComponent(self)); }

Transform* OnboardOwnTransform(OnboardController* self) { return ZolvaEngine::Component_get_transform(OnboardComponent(self)); }

Transform* OnboardTransformOf(GameObject* target)
{
    OnboardRequire(target);
    return ZolvaEngine::GameObject_get_transform(target);
}

ZolvaEngine::RectTransform* OnboardRectOf(GameObject* target) { return reinterpret_cast<ZolvaEngine::RectTransform*>(OnboardTransformOf(target)); }

// The parent is what opens and closes the screen: switching it off also makes the controller
// inactive in the hierarchy, which is what IsOpen reads.
GameObject* OnboardParentObject(OnboardController* self)
{
    Transform* parent = ZolvaEngine::Transform_get_parent(OnboardOwnTransform(self));
    OnboardRequire(parent);
    return ZolvaEngine::Component_get_gameObject(&parent->base);
}

void OnboardSetActive(GameObject* target, bool on)
{
    OnboardRequire(target);
    ZolvaEngine::GameObject_SetActive(target, on);
}

GameObject* OnboardInstantiate(GameObject* prefab)
{
    OnboardRequire(prefab);
    return reinterpret_cast<GameObject*>(ZolvaEngine::Object_Instantiate(&prefab->base));
}

// Passes false to SetParent, as the other reparenting calls here do, so that a prefab's own local
// layout is kept under the new parent.
void OnboardParentUnder(GameObject* child, GameObject* parent) { ZolvaEngine::Transform_SetParent(OnboardTransformOf(child), OnboardTransformOf(parent), false); }

float OnboardAnchoredX(GameObject* target) { return ZolvaEngine::RectTransform_get_anchoredPosition(OnboardRectOf(target)).x; }

void OnboardMoveX(GameObject* target, float by)
{
    ZolvaEngine::RectTransform* rect = OnboardRectOf(target);
    Vector2 at = ZolvaEngine::RectTransform_get_anchoredPosition(rect);
    at.x += by;
    ZolvaEngine::RectTransform_set_anchoredPosition(rect, at);
}

ZolvaEngine::UI::Text* OnboardTextOf(GameObject* target)
{
    auto* text = reinterpret_cast<ZolvaEngine::UI::Text*>(ZolvaEngine::GameObject_GetComponentOf(target, ZolvaEngine_UI_Text));
    OnboardRequire(text);
    return text;
}

// Answers 0 when no topic is loaded. OnboardSlideAt has no such guard, so callers check the count
// or know that a topic is loaded before they fetch a slide.
int32_t OnboardSlideCount(OnboardController* self) { return self->topic != nullptr && self->topic->slides != nullptr ? self->topic->slides->_size : 0; }

OnboardSlide* OnboardSlideAt(OnboardController* self, int32_t index) { return kavrin::list_detail::GetItem(self->topic->slides, index); }

std::string OnboardText(kavrin::String* text) { return text != nullptr ? ZolvaEngine::ScriptText(text) : std::string(); }

bool OnboardEquals(kavrin::String* a, const char* b) { return OnboardText(a) == b; }

int32_t OnboardPreference(const std::string& key, int32_t fallback)
{
    return ZolvaEngine::PlayerPrefs_GetIntDefault(kavrin_string_new(key.c_str()), fallback);
}

void OnboardLog(const char* category, const char* action, const char* label)
{
    AnalyticsEvents_LogEvent(kavrin_string_new(category), kavrin_string_new(action), label != nullptr ? kavrin_string_new(label) : nullptr, -1);
}

// Creates the list on demand, so callers never see null, even before Awake.
kavrin::List<ToggleBase*>* OnboardDots(OnboardController* self)
{
    if (self->dots == nullptr)
        self->dots = reinterpret_cast<kavrin::List<ToggleBase*>*>(kavrin_object_new(List_AppOnboardDot));
    return self->dots;
}

// Finds the method by name and argument count among the registrations at the end of the file; the
// delegate is bound to this controller.
kavrin::Object* OnboardDelegate(kavrin::Class* type, OnboardController* self, const char* method, int arguments)
{
    return kavrin_delegate_new(type, &OnboardComponent(self)->base.header, kavrin_class_get_method_from_name(App_OnboardController, method, arguments));
}

// Both slides leave the same way: the leaving slide and the title's copy move out, the arriving
// slide and the real title move in; `by` is the distance (minus the screen width for a next).
void OnboardAnimateSlides(OnboardController* self, float by)
{
    auto* animation = reinterpret_cast<ZolvaEngine::Animation*>(ZolvaEngine::GameObject_GetComponentOf(OnboardOwnObject(self), ZolvaEngine_Animation));
    OnboardRequire(animation);
    // The same clip is reused for each transition, so it is stopped and emptied first; curves left
    // from the last one would go on moving objects by their old paths.
    OnboardAnimationStop(animation);
    ZolvaEngine::AnimationClip* clip = OnboardAnimationClip(animation);
    OnboardRequire(clip);
    OnboardClipClearCurves(clip);
    // The real title already shows the arriving slide's text, because BuildSlide set it. The copy
    // takes the previous text and leaves with the old slide, so BuildSlide has to run before this
    // function.
    self->titleCopy = OnboardInstantiate(self->title);
    ZolvaEngine::Transform_SetParent(OnboardTransformOf(self->titleCopy), ZolvaEngine::Transform_get_parent(OnboardTransformOf(self->title)), false);
    ZolvaEngine::UI::Text_Virtual_set_text(OnboardTextOf(self->titleCopy), self->previousTitle);
    auto* rectType = reinterpret_cast<ZolvaEngine::TypeObject*>(kavrin_type_get_object(kavrin_class_get_type(ZolvaEngine_RectTransform)));
    kavrin::String* property = kavrin_string_new(kOnboardSlideProperty);
    const float currentX = OnboardAnchoredX(self->currentSlide);
    const float incomingX = OnboardAnchoredX(self->incomingSlide);
    struct Move
    {
        GameObject* target;
        float from;
    };
    // The title parts borrow the x positions of the slides they belong to. For a next on a screen
    // 1000 wide, `by` is -1000: the current slide and the copy go from 0 to -1000, the incoming
    // slide and the title from 1000 to 0.
    for (const Move& move : {Move{self->currentSlide, currentX}, Move{self->titleCopy, currentX}, Move{self->incomingSlide, incomingX},
                             Move{self->title, incomingX}})
        OnboardClipSetCurve(clip, OnboardController_PathTo(self, move.target), rectType, property,
                            OnboardController_MakeSlideCurve(move.from, move.from + by, kOnboardSlideSeconds));
    static kavrin::Method* eventsOf = kavrin_class_get_method_from_name(ZolvaEngine_AnimationClip, "get_events", 0);
    auto* events = kavrin::CallVirtual<kavrin::Array*>(eventsOf, clip);
    // The end event is added only while the clip has none. The clip is kept between transitions,
    // so adding it each time would report the end of one transition several times.
    if (events == nullptr || kavrin_array_length(events) == 0)
    {
        auto* event = reinterpret_cast<ZolvaEngine::AnimationEvent*>(kavrin_object_new(ZolvaEngine_AnimationEvent));
        event->time = kOnboardSlideSeconds;
        event->functionName = kavrin_string_new(kOnboardTransitionEvent);
        OnboardClipAddEvent(clip, &event->header);
    }
    OnboardAnimationPlay(animation, ZolvaEngine::PlayMode::StopSameLayer);
}

// The arriving slide: built, put in the slide area before the dots and arrows, set off by `offset`.
GameObject* OnboardBringIn(OnboardController* self, int32_t index, float offset, bool arrowsToo)
{
    // Building comes first, as it also changes the title text and the bullet area that later steps
    // use.
    GameObject* slide = OnboardController_BuildSlide(self, OnboardSlideAt(self, index));
    OnboardParentUnder(slide, self->slideArea);
    // Children added later come after earlier ones, so the dot bar, and the arrows if asked for,
    // are moved behind the new slide in the sibling order to stay on top of it.
    OnboardSetAsLastSibling(OnboardTransformOf(self->dotBar));
    if (arrowsToo)
    {
        OnboardSetAsLastSibling(OnboardTransformOf(self->previousArrow));
        OnboardSetAsLastSibling(OnboardTransformOf(self->nextArrow));
    }
    OnboardMoveX(slide, offset);
    return slide;
}

// Value 2 goes back and value 1 goes forward; other values are ignored. OnPrevious and OnNext do
// the checks for a running transition and a closed panel.
void OnboardGestureHandler(OnboardController* self, GestureInfo* gesture)
{
    if (gesture == nullptr)
        return;
    if (gesture->get_Value() == 2)
        OnboardController_OnPrevious(self);
    else if (gesture->get_Value() == 1)
        OnboardController_OnNext(self);
}

GestureMethodKey OnboardGestureKey() { return GestureMethodKey::Of(&OnboardGestureHandler); }

// Moves the panel evenly from fromX to toX, one step per frame, keeping y at 0. From 800 to 0,
// half of the time gives x = 400. With closeAfter the screen is switched off once the move is
// over.
kavrin::IEnumerator* OnboardSlidePanel(OnboardController* self, float fromX, float toX, bool closeAfter)
{
    ZolvaEngine::RectTransform* panel = reinterpret_cast<ZolvaEngine::RectTransform*>(OnboardOwnTransform(self));
    const float start = OnboardNow();
    while (OnboardNow() < start + kOnboardPanelSeconds)
    {
        const float t = (OnboardNow() - start) / kOnboardPanelSeconds;
        ZolvaEngine::RectTransform_set_anchoredPosition(panel, {fromX + (toX - fromX) * t, 0.0f});
        co_yield nullptr;
    }
    // The loop may end between two frames short of the goal, so the exact end position is set
    // here.
    ZolvaEngine::RectTransform_set_anchoredPosition(panel, {toX, 0.0f});
    if (!closeAfter)
        co_return;
    // One more frame passes with the panel at its end position before the parent is switched off.
    co_yield nullptr;
    OnboardSetActive(OnboardParentObject(self), false);
}

// The distance for the panel's slides is the parent's width, not the screen's width that the slide
// transitions use.
float OnboardParentWidth(OnboardController* self)
{
    Transform* parent = ZolvaEngine::Transform_get_parent(OnboardOwnTransform(self));
    OnboardRequire(parent);
    return ZolvaEngine::RectTransform_get_sizeDelta(reinterpret_cast<ZolvaEngine::RectTransform*>(parent)).x;
}

void OnboardStart(OnboardController* self, kavrin::IEnumerator* routine)
{
    ZolvaEngine::MonoBehaviour_StartCoroutine(&self->base.base, routine);
}
}

// plainNext starts true, so a next simply moves on until UpdateContinueButton has looked at a
// slide.
void OnboardController_ctor(OnboardController* self)
{
    self->plainNext = true;
    self->callbacks = reinterpret_cast<OnboardCallbackTable*>(kavrin_object_new(Dictionary_AppString_OnboardCallback));
}

// Publishes the instance, so code that calls get_Instance has to run after this. badgesOff is only
// a starting value here; Start replaces it from the stored preference.
void OnboardController_Awake(OnboardController* self)
{
    s_OnboardController = self;
    self->badgesOff = false;
    self->busy = false;
    self->dots = nullptr;
    OnboardDots(self);
    // The panel's canvas scales like every screen's (a controller not on an object has none).
    if (!OnboardAlive(OnboardComponent(self)))
        return;
    Transform* parent = ZolvaEngine::Transform_get_parent(OnboardOwnTransform(self));
    auto* scaler = OnboardAlive(parent)
                       ? reinterpret_cast<ZolvaEngine::UI::CanvasScaler*>(ZolvaEngine::Component_GetComponentOf(&parent->base, ZolvaEngine_UI_CanvasScaler))
                       : nullptr;
    if (OnboardAlive(scaler))
        ScreenScale_FitTo(&self->base, scaler, 0.0f);
}

OnboardController* OnboardController_get_Instance() { return s_OnboardController; }

// Looks at the whole hierarchy, since the screen is closed by switching off the parent and not the
// controller's own object.
bool OnboardController_IsOpen(OnboardController* self) { return ZolvaEngine::GameObject_get_activeInHierarchy(OnboardOwnObject(self)); }

// For callers that do not know whether a controller exists: none, or a destroyed one, counts as
// closed.
bool OnboardController_IsOpenNow()
{
    OnboardController* controller = s_OnboardController;
    return controller != nullptr && OnboardAlive(OnboardComponent(controller)) && OnboardController_IsOpen(controller);
}

kavrin::List<TopicIndex*>* OnboardController_get_Topics(OnboardController* self) { return self->topics; }

void OnboardController_set_Topics(OnboardController* self, kavrin::List<TopicIndex*>* value) { self->topics = value; }

namespace
{
// Declared ahead because Start needs its result, which the public OpenTopic drops.
bool OnboardOpenTopic(OnboardController* self, kavrin::String* id);
}

// Loads the topic index, resets the new-marks, reads the badge preference and then either opens
// the welcome topic or closes the screen. The marks for the two named topics come last, because
// the reset replaces the map and badgesOff decides whether they are set.
void OnboardController_Start(OnboardController* self)
{
    // A missing or unreadable index (logged) leaves the tour without topics. An index without the
    // welcome topic opens nothing at start, so the screen closes instead of covering the app empty.
    ZolvaEngine::Object* asset = ZolvaEngine::Resources_LoadOf(kavrin_string_new(kOnboardIndexPath), ZolvaEngine_TextAsset);
    if (!OnboardAlive(asset))
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, (std::string("Onboarding: there is no document '") + kOnboardIndexPath + "'").c_str(), nullptr);
    }
    else
    {
        // The text is fetched before the asset is unloaded; the asset must not be used after that.
        kavrin::String* text = OnboardAssetText(asset);
        OnboardUnloadAsset(asset);
        if (TopicList* index = TopicList_Read(text))
            self->topics = index->TopicIndices;
    }
    // From here on the list is never null, so the loop below and later scans can run on an empty
    // one.
    if (self->topics == nullptr)
        self->topics = reinterpret_cast<kavrin::List<TopicIndex*>*>(kavrin_object_new(List_AppTopicIndex));
    MainMenu_ResetTopicMarks(self->topics);
    if (OnboardPreference(kOnboardBadgesKey, 0) == 1)
        self->badgesOff = true;
    Transform* own = OnboardOwnTransform(self);
    // The first child is the part that gets switched on; a controller without children is a scene
    // set up wrongly and raises.
    if (ZolvaEngine::Transform_get_childCount(own) == 0)
        kavrin_raise_null_reference();
    ZolvaEngine::GameObject_SetActive(ZolvaEngine::Component_get_gameObject(&ZolvaEngine::Transform_GetChild(own, 0)->base), true);
    kavrin::String* welcome = kavrin_string_new(kOnboardWelcomeTopicId);
    bool welcomeListed = false;
    for (int32_t i = 0; i < self->topics->_size && !welcomeListed; ++i)
        if (TopicIndex* entry = kavrin::list_detail::GetItem(self->topics, i); entry != nullptr && kavrin_string_equal(entry->id, welcome))
            welcomeListed = true;
    // A welcome topic that does not load leaves the screen closed, as an index without it does.
    if (OnboardPreference(kOnboardWelcomeKey, 1) == 1 && welcomeListed && OnboardOpenTopic(self, welcome))
        self->currentTopicId = welcome;
    else
        OnboardSetActive(OnboardParentObject(self), false);
    OnboardController_MarkTopicIfNew(self, kavrin_string_new(kOnboardFirstMarkedTopicId));
    OnboardController_MarkTopicIfNew(self, kavrin_string_new(kOnboardSecondMarkedTopicId));
}

namespace
{
// The topic document of an index entry, or null (logged) when it is missing, unreadable or has no
// slides: such a topic is never opened, so the panel cannot cover the app empty.
OnboardTopic* OnboardReadTopic(kavrin::String* file)
{
    // The name is checked before it becomes part of a resource path; a refused name counts like a
    // missing topic.
    if (!ResourceUtil_CheckContentName("Onboarding", file))
        return nullptr;
    const std::string path = std::string(kOnboardTopicFolder) + OnboardText(file);
    auto* topic = reinterpret_cast<OnboardTopic*>(OnboardTopic_ReadDocument(kavrin_string_new(path.c_str()), App_OnboardTopic));
    if (topic != nullptr && (topic->slides == nullptr || topic->slides->_size == 0))
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, ("Onboarding: the topic '" + path + "' has no slides").c_str(), nullptr);
        return nullptr;
    }
    return topic;
}

// Puts a loaded topic on screen at its first slide. slideIndex and topic are set first because the
// dots, arrows and continue button are all worked out from them. The topic must have at least one
// slide, which OnboardReadTopic ensures.
void OnboardShowTopic(OnboardController* self, OnboardTopic* topic)
{
    self->slideIndex = 0;
    self->topic = topic;
    ZolvaEngine::RectTransform* area = OnboardRectOf(self->slideArea);
    OnboardRequire(self->header);
    OnboardRequire(self->footer);
    // Fits the slide area between footer and header while keeping its left and right offsets. With
    // a footer 80 high and a header 120 high, the lower offset becomes 80 and the upper one -120.
    Vector2 low = ZolvaEngine::RectTransform_OffsetMin(area);
    ZolvaEngine::RectTransform_SetOffsetMin(area, {low.x, ZolvaEngine::RectTransform_get_rect(self->footer).m_Height});
    Vector2 high = ZolvaEngine::RectTransform_OffsetMax(area);
    ZolvaEngine::RectTransform_SetOffsetMax(area, {high.x, -ZolvaEngine::RectTransform_get_rect(self->header).m_Height});
    GameObject* first = OnboardBringIn(self, 0, 0.0f, true);
    self->currentSlide = first;
    // Laid out a frame later, while the dots and arrows are set up at once.
    OnboardStart(self, OnboardController_LayoutNextFrame(self, first));
    OnboardController_BuildDots(self, self->topic->slides);
    OnboardController_UpdateArrows(self, 0, OnboardSlideCount(self));
    OnboardController_UpdateContinueButton(self);
}

// OpenTopic's walk; true when some entry of the id loaded and opened.
bool OnboardOpenTopic(OnboardController* self, kavrin::String* id)
{
    // Set before the slides are shown, because BuildDots compares it with the welcome topic and
    // Finish later builds the seen key from it.
    self->currentTopicId = id;
    if (self->topics == nullptr)
        return false;
    bool opened = false;
    // Every entry of the id opens (the scan does not stop at the first). The document is read
    // before the panel slides in and the scene is hidden.
    for (int32_t i = 0; i < self->topics->_size; ++i)
    {
        TopicIndex* entry = kavrin::list_detail::GetItem(self->topics, i);
        if (entry == nullptr || !kavrin_string_equal(entry->id, id))
            continue;
        OnboardTopic* topic = OnboardReadTopic(entry->file);
        if (topic == nullptr)
            continue;
        // The panel slides in only if the screen was closed; with it open already, the new topic
        // replaces what is shown without that move.
        if (!OnboardController_IsOpen(self))
        {
            OnboardSetActive(OnboardParentObject(self), true);
            auto* panel = reinterpret_cast<ZolvaEngine::RectTransform*>(OnboardOwnTransform(self));
            Vector2 at = ZolvaEngine::RectTransform_get_anchoredPosition(panel);
            // The panel is put one parent width to the side straight away, so it does not appear
            // at its old position before the coroutine takes its first step.
            at.x = OnboardParentWidth(self);
            ZolvaEngine::RectTransform_set_anchoredPosition(panel, at);
            OnboardStart(self, OnboardController_SlideIn(self));
        }
        OnboardController_SetSceneHidden(true);
        OnboardShowTopic(self, topic);
        opened = true;
    }
    return opened;
}
}

void OnboardController_OpenTopic(OnboardController* self, kavrin::String* id) { OnboardOpenTopic(self, id); }

// Opens a topic by its file name, without the index. It neither opens the panel nor hides the
// scene, and a topic that cannot be read leaves self->topic null, which OnboardSlideCount reports
// as 0 slides.
void OnboardController_LoadTopic(OnboardController* self, kavrin::String* file)
{
    self->slideIndex = 0;
    self->topic = OnboardReadTopic(file);
    if (self->topic != nullptr)
        OnboardShowTopic(self, self->topic);
}

// Makes a slide from the prefab, sets the shared title and fills in the bullets. The slide is
// returned without a parent; OnboardBringIn places it. It also changes previousTitle and
// bulletArea, so only the slide built last can be laid out or animated with them.
ZolvaEngine::GameObject* OnboardController_BuildSlide(OnboardController* self, OnboardSlide* slide)
{
    if (slide == nullptr)
        kavrin_raise_null_reference();
    GameObject* copy = OnboardInstantiate(self->slidePrefab);
    ZolvaEngine::Object_set_name(&copy->base, kavrin_string_new((std::string(kOnboardSlidePrefix) + OnboardText(slide->id)).c_str()));
    ZolvaEngine::UI::Text* titleText = OnboardTextOf(self->title);
    // Read before the new title is written, since this is the text that the leaving copy of the
    // title will show.
    self->previousTitle = ZolvaEngine::UI::Text_Virtual_get_text(titleText);
    ZolvaEngine::UI::Text_Virtual_set_text(titleText, Localizer_Translate(slide->title));
    // The bullets go into a child found by name; a slide prefab without that child raises.
    Transform* areaTransform = ZolvaEngine::Transform_Find(OnboardTransformOf(copy), kavrin_string_new(kOnboardBulletAreaName));
    OnboardRequire(areaTransform);
    GameObject* area = ZolvaEngine::Component_get_gameObject(&areaTransform->base);
    const bool english = OnboardEquals(Localizer_GetCurrentLanguage(), kOnboardEnglishCode);
    for (int32_t i = 0; slide->bullets != nullptr && i < slide->bullets->_size; ++i)
    {
        OnboardBullet* bullet = kavrin::list_detail::GetItem(slide->bullets, i);
        // Empty entries are skipped, and so are bullets marked as English only while another
        // language is set.
        if (bullet == nullptr || (OnboardEquals(bullet->onlyInEnglish, kOnboardEnglishOnlyMarker) && !english))
            continue;
        OnboardParentUnder(OnboardController_BuildBullet(self, bullet), area);
    }
    auto* view = reinterpret_cast<OnboardSlideView*>(ZolvaEngine::GameObject_GetComponentOf(copy, App_OnboardSlideView));
    OnboardRequire(view);
    // Runs after the loop, so the view's target becomes the last sibling once the bullets are in.
    OnboardSlideView_MoveToEnd(view);
    self->bulletArea = area;
    return copy;
}

ZolvaEngine::GameObject* OnboardController_BuildBullet(OnboardController* self, OnboardBullet* bullet)
{
    GameObject* copy = OnboardInstantiate(self->bulletPrefab);
    auto* view = reinterpret_cast<OnboardBulletView*>(ZolvaEngine::GameObject_GetComponentOf(copy, App_OnboardBulletView));
    OnboardRequire(view);
    OnboardBulletView_Setup(view, bullet);
    return copy;
}

// Waits one frame, as the scroll setup reads sizes of objects that were only just created. The
// slide may be destroyed in that time; LayoutSlide checks for it.
kavrin::IEnumerator* OnboardController_LayoutNextFrame(OnboardController* self, ZolvaEngine::GameObject* slide)
{
    co_yield nullptr;
    OnboardController_LayoutSlide(self, slide);
}

// Gives the slide its own scrollbar and points the panel's one scroll view at this slide and its
// bullets. It uses self->bulletArea, so it has to run before another slide is built.
void OnboardController_LayoutSlide(OnboardController* self, ZolvaEngine::GameObject* slide)
{
    self->layoutSlide = slide;
    if (!OnboardAlive(slide) || !OnboardAlive(self->scrollView) || !OnboardAlive(self->scrollbarPrefab))
        return;    // the slide went before its layout frame, or the panel has no scroll view
    self->scrollbar = OnboardInstantiate(self->scrollbarPrefab);
    // As a child of the slide, the scrollbar is destroyed together with it.
    OnboardParentUnder(self->scrollbar, slide);
    // Calls a setter of the scroll view by name on its run-time class, and raises if that class
    // does not have it. Objects are passed as they are, but a plain value has to be passed by its
    // address, as with autoHide below.
    auto call = [&](const char* setter, void* value) {
        kavrin::Method* method = kavrin_class_get_method_from_name(kavrin_object_get_class(reinterpret_cast<kavrin::Object*>(self->scrollView)), setter, 1);
        if (method == nullptr)
            kavrin_raise_missing_method(setter);
        void* args[] = {value};
        kavrin_runtime_invoke(method, self->scrollView, args, nullptr);
    };
    call("set_viewport", OnboardRectOf(slide));
    call("set_content", OnboardRectOf(self->bulletArea));
    auto* bar = reinterpret_cast<ZolvaEngine::UI::Scrollbar*>(ZolvaEngine::GameObject_GetComponentOf(self->scrollbar, ZolvaEngine_UI_Scrollbar));
    OnboardRequire(bar);
    call("set_verticalScrollbar", bar);
    int32_t autoHide = 1;
    call("set_verticalScrollbarVisibility", &autoHide);
    // Set after the bar is attached to the scroll view, so the attached pair starts from this
    // position.
    ZolvaEngine::UI::Scrollbar_set_value(bar, 1.0f);
    // The bullets fill at least the scroll view's height, so short slides do not scroll.
    auto* element = reinterpret_cast<ZolvaEngine::UI::LayoutElement*>(ZolvaEngine::GameObject_GetComponentOf(self->bulletArea, ZolvaEngine_UI_LayoutElement));
    if (OnboardAlive(element))
    {
        auto* viewRect = reinterpret_cast<ZolvaEngine::RectTransform*>(ZolvaEngine::Component_get_transform(reinterpret_cast<ZolvaEngine::Component*>(self->scrollView)));
        // With a scroll view 600 high, bullets that need 200 still get an area of at least 600.
        // The rebuild is requested because the field is written directly.
        element->m_MinHeight = ZolvaEngine::RectTransform_get_rect(viewRect).m_Height;
        ZolvaEngine::UI::LayoutRebuilder_MarkLayoutForRebuild(OnboardRectOf(self->bulletArea));
    }
}

// Checked each frame, because the scrollbar can be shown or hidden as the content changes. The
// movement type is 1 while the bar is active and 2 while it is not. Before the first layout, or
// once the bar has gone with its slide, nothing is done.
void OnboardController_Update(OnboardController* self)
{
    if (!OnboardAlive(self->scrollbar) || !OnboardAlive(self->scrollView))
        return;
    self->scrollView->m_MovementType = ZolvaEngine::GameObject_get_activeSelf(self->scrollbar) ? ZolvaEngine::UI::ScrollRectMovementType(1)
                                                                                             : ZolvaEngine::UI::ScrollRectMovementType(2);
}

// Adds one dot per slide and switches the first one on. New toggles are appended, and the list is
// read by slide index elsewhere, so it should be empty when this starts; ClearDots does that.
void OnboardController_BuildDots(OnboardController* self, kavrin::List<OnboardSlide*>* slides)
{
    const int32_t count = slides != nullptr ? slides->_size : 0;
    auto* group = reinterpret_cast<ToggleGroupOverride*>(ZolvaEngine::GameObject_GetComponentOf(self->dotBar, App_ToggleGroupOverride));
    // The welcome topic and topics with a single slide keep their dots as toggles but with the
    // image on the dot switched off.
    const bool plainDots = OnboardEquals(self->currentTopicId, kOnboardWelcomeTopicId) || count == 1;
    for (int32_t i = 0; i < count; ++i)
    {
        GameObject* dot = OnboardInstantiate(self->dotPrefab);
        auto* toggle = reinterpret_cast<ToggleBase*>(ZolvaEngine::GameObject_GetComponentOf(dot, App_ToggleBase));
        OnboardRequire(toggle);
        if (plainDots)
            if (auto* image = reinterpret_cast<ZolvaEngine::Behaviour*>(ZolvaEngine::GameObject_GetComponentOf(dot, ZolvaEngine_UI_Image)); OnboardAlive(image))
                ZolvaEngine::Behaviour_set_enabled(image, false);
        // The toggle's event passes just its on state, so this target object holds the index that
        // the dot stands for.
        auto* target = reinterpret_cast<OnboardDotTarget*>(kavrin_object_new(App_OnboardDotTarget));
        target->controller = self;
        target->index = i;
        ZolvaEngine::Events::ZolvaEvent1_AddListener<bool>(
            &toggle->onValueChanged->base,
            reinterpret_cast<ZolvaEngine::Events::EventCallback1<bool>*>(kavrin_delegate_new(
                ZolvaEngine::Events::EventCallbackClass<bool>(), &target->header, kavrin_class_get_method_from_name(App_OnboardDotTarget, "OnToggled", 1))));
        OnboardParentUnder(dot, self->dotBar);
        if (OnboardAlive(group))
            ToggleBase_set_group(toggle, group);
        kavrin::list_detail::Add(OnboardDots(self), toggle);
    }
    // Switching the first dot on may call OnToggled, which asks for slide 0. As slideIndex is 0 by
    // then, GoToSlide has no step to take.
    if (count > 0)
        ToggleBase_set_isOn(kavrin::list_detail::GetItem(OnboardDots(self), 0), true);
}

// Reacts to switching on only; the dot that goes off in the same change must not start a second
// move.
void OnboardDotTarget_OnToggled(OnboardDotTarget* self, bool on)
{
    if (on)
        OnboardStart(self->controller, OnboardController_GoToSlide(self->controller, self->index));
}

// Goes from the last child to the first, so the indices still to come stay valid if a child leaves
// at once. The list is cleared as well, since its toggles belong to the destroyed dots.
void OnboardController_ClearDots(OnboardController* self)
{
    if (OnboardAlive(self->dotBar))
    {
        Transform* bar = OnboardTransformOf(self->dotBar);
        for (int32_t i = ZolvaEngine::Transform_get_childCount(bar) - 1; i >= 0; --i)
            ZolvaEngine::Object_Destroy(&ZolvaEngine::Component_get_gameObject(&ZolvaEngine::Transform_GetChild(bar, i)->base)->base);
    }
    kavrin::list_detail::Clear(OnboardDots(self));
}

// Walks to the target one slide at a time, waiting for each transition to end. From slide 1 to
// slide 3, delta is 2 and ShowNext runs twice; from 3 to 1 ShowPrevious does. A target equal to
// the current slide does nothing, which the dot updates in ShowNext and ShowPrevious rely on.
kavrin::IEnumerator* OnboardController_GoToSlide(OnboardController* self, int32_t target)
{
    const int32_t delta = target - self->slideIndex;
    for (int32_t step = 0; step < (delta > 0 ? delta : -delta); ++step)
    {
        if (delta > 0)
            OnboardController_ShowNext(self);
        else
            OnboardController_ShowPrevious(self);
        // OnTransitionDone clears this flag; starting the next step earlier would replace the
        // slides while they are still moving.
        while (self->busy)
            co_yield nullptr;
    }
}

// Hides the previous arrow on the first slide and turns the next arrow into a finish button on the
// last. With count 4, index 2 is still a normal step and index 3 is the last. The index is passed
// in, because callers update the arrows before slideIndex changes.
void OnboardController_UpdateArrows(OnboardController* self, int32_t index, int32_t count)
{
    OnboardSetActive(self->previousArrow, index > 0);
    kavrin::Array* images = ZolvaEngine::GameObject_GetComponentsInChildrenOf(self->nextArrow, ZolvaEngine_UI_Image, false);
    // The second image found under the arrow is the one that is tinted; an arrow with fewer images
    // is left as it is.
    ZolvaEngine::UI::Graphic* second = images != nullptr && kavrin_array_length(images) > 1
                                           ? kavrin::ArrayElements<ZolvaEngine::UI::Graphic*>(images)[1]
                                           : nullptr;
    auto* button = reinterpret_cast<ZolvaEngine::UI::Button*>(ZolvaEngine::GameObject_GetComponentOf(self->nextArrow, ZolvaEngine_UI_Button));
    kavrin::Method* finish = kavrin_class_get_method_from_name(App_OnboardController, "Finish", 0);
    // Finish is removed whichever slide comes, then added again below on the last one. So it is
    // never attached twice, and going back from the last slide does not leave an arrow that closes
    // the tour.
    if (OnboardAlive(button))
        ZolvaEngine::Events::ZolvaEventBase_RemoveListener(&button->m_OnClick->base.base, &OnboardComponent(self)->base.header,
                                                           reinterpret_cast<intptr_t>(finish));
    if (index < count - 1)
    {
        OnboardSetActive(self->nextArrow, true);
        // The colour channels are given as 255, not 1: the arrow's tint saturates to white.
        if (OnboardAlive(second))
            ZolvaEngine::UI::Graphic_set_color(second, {255.0f, 255.0f, 255.0f, 1.0f});
        return;
    }
    if (OnboardAlive(second))
        ZolvaEngine::UI::Graphic_set_color(second, self->lastArrowColor);
    if (OnboardAlive(button))
    {
        kavrin::Object* listener = OnboardDelegate(ZolvaEngine_Events_EventCallback, self, "Finish", 0);
        static kavrin::Method* add = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "AddListener", 1);
        void* args[] = {listener};
        kavrin_runtime_invoke(add, button->m_OnClick, args, nullptr);
    }
}

// Works out how the current slide is left: plainNext stays true unless its callback name is
// registered or is the finish marker. It has to run after slideIndex has changed.
void OnboardController_UpdateContinueButton(OnboardController* self)
{
    if (OnboardSlideCount(self) == 0)
        return;
    kavrin::String* name = OnboardSlideAt(self, self->slideIndex)->continue_callback;
    self->plainNext = name == nullptr || self->callbacks == nullptr || !kavrin::dictionary_detail::ContainsKey(self->callbacks, name);
    if (OnboardEquals(name, kOnboardFinishMarker))
    {
        OnboardSetActive(self->finishButton, true);
        // The finish marker need not be in the callback table, so plainNext is cleared by hand;
        // OnNext then goes through OnContinue, which recognises the marker.
        self->plainNext = false;
    }
    else
    {
        OnboardSetActive(self->finishButton, false);
    }
}

// Moves one slide forward, or finishes the tour when there is none. It is also the `done` callback
// given to continue handlers, so it can be called long after the button was pressed. It does not
// test busy itself; OnNext and GoToSlide do that for it.
void OnboardController_ShowNext(OnboardController* self)
{
    const int32_t count = OnboardSlideCount(self);
    if (self->slideIndex + 1 >= count)
    {
        OnboardController_Finish(self);
        return;
    }
    // Both locks are set before anything is built and stay until OnTransitionDone, so no second
    // step starts during the animation.
    self->busy = true;
    InputLock_set_InputAllowed(false);
    // The slide starts one screen width to the right and the animation moves it by the same width
    // to the left, so it ends where it was built.
    self->incomingSlide = OnboardBringIn(self, self->slideIndex + 1, static_cast<float>(OnboardScreenWidth()), true);
    OnboardStart(self, OnboardController_LayoutNextFrame(self, self->incomingSlide));
    OnboardAnimateSlides(self, -static_cast<float>(OnboardScreenWidth()));
    if (count > 1)
        OnboardController_UpdateArrows(self, self->slideIndex + 1, count);
    // Raised before the dot is switched on. OnToggled then asks for a slide that is already
    // current and gets no steps; in the other order each step would start another one.
    self->slideIndex += 1;
    ToggleBase_set_isOn(kavrin::list_detail::GetItem(OnboardDots(self), self->slideIndex), true);
    OnboardController_UpdateContinueButton(self);
}

// The mirror of ShowNext: the new slide starts one screen width to the left and moves right. On
// the first slide it does nothing.
void OnboardController_ShowPrevious(OnboardController* self)
{
    if (self->slideIndex <= 0)
        return;
    self->busy = true;
    InputLock_set_InputAllowed(false);
    self->incomingSlide = OnboardBringIn(self, self->slideIndex - 1, -static_cast<float>(OnboardScreenWidth()), false);
    OnboardStart(self, OnboardController_LayoutNextFrame(self, self->incomingSlide));
    OnboardAnimateSlides(self, static_cast<float>(OnboardScreenWidth()));
    OnboardController_UpdateArrows(self, self->slideIndex - 1, OnboardSlideCount(self));
    // Lowered before the dot is switched on, for the same reason as in ShowNext: the toggle's own
    // request must find no distance left.
    self->slideIndex -= 1;
    ToggleBase_set_isOn(kavrin::list_detail::GetItem(OnboardDots(self), self->slideIndex), true);
    OnboardController_UpdateContinueButton(self);
}

// Ends a transition: input is allowed again, the old slide and the title's copy are destroyed, and
// the incoming slide becomes the current one. Without this call busy stays set, and OnNext and
// OnPrevious ignore input.
void OnboardController_OnTransitionDone(OnboardController* self)
{
    self->busy = false;
    InputLock_set_InputAllowed(true);
    if (OnboardAlive(self->currentSlide))
        ZolvaEngine::Object_Destroy(&self->currentSlide->base);
    if (OnboardAlive(self->titleCopy))
        ZolvaEngine::Object_Destroy(&self->titleCopy->base);
    self->currentSlide = self->incomingSlide;
    self->incomingSlide = nullptr;
}

// Builds a curve with two keys, `from` at time 0 and `to` at `duration`. For the arriving slide of
// a next on a screen 1000 wide, these are 1000 and 0.
ZolvaEngine::AnimationCurve* OnboardController_MakeSlideCurve(float from, float to, float duration)
{
    auto* keys = static_cast<kavrin::ArrayOf<ZolvaEngine::Keyframe>*>(kavrin_array_new(ZolvaEngine_Keyframe, 2));
    (*keys)[0] = ZolvaEngine::Keyframe{0.0f, from, 0.0f, 0.0f, 0, 1.0f / 3.0f, 1.0f / 3.0f};
    (*keys)[1] = ZolvaEngine::Keyframe{duration, to, 6.0f, 100.0f, 0, 1.0f / 3.0f, 1.0f / 3.0f};
    auto* curve = reinterpret_cast<ZolvaEngine::AnimationCurve*>(kavrin_object_new(ZolvaEngine_AnimationCurve));
    curve->m_Ptr = OnboardCreateCurve(keys);
    return curve;
}

// Builds the path that the animation clip uses to find its target, by putting parent names in
// front until the controller is reached. A slide "S" in "Area" below the controller gives
// "Area/S"; the controller itself gives an empty path.
kavrin::String* OnboardController_PathTo(OnboardController* self, ZolvaEngine::GameObject* target)
{
    Transform* own = OnboardOwnTransform(self);
    std::string path;
    for (Transform* at = OnboardTransformOf(target); at != nullptr && OnboardAlive(at); at = ZolvaEngine::Transform_get_parent(at))
    {
        if (at == own)
            return kavrin_string_new(path.c_str());
        const std::string name = OnboardText(ZolvaEngine::Object_get_name(&at->base.base));
        path = path.empty() ? name : name + "/" + path;
    }
    // Curves address objects below the controller: anything else is the scene's error.
    kavrin_raise_argument("Onboarding: the animated object is not below the controller", "target");
}

// Requests during a transition or on a closed screen are dropped, not queued. A slide with a
// registered callback or the finish marker goes through OnContinue instead of moving on directly.
void OnboardController_OnNext(OnboardController* self)
{
    if (self->busy || !OnboardController_IsOpen(self))
        return;
    if (self->plainNext)
        OnboardController_ShowNext(self);
    else
        OnboardController_OnContinue(self);
}

void OnboardController_OnPrevious(OnboardController* self)
{
    if (self->busy || !OnboardController_IsOpen(self))
        return;
    OnboardController_ShowPrevious(self);
}

// The lambda itself cannot be compared later, so it is added under a key made from the controller
// and the handler function. OnDisable removes it by the same key, and the two must stay in step.
void OnboardController_OnEnable(OnboardController* self)
{
    TouchGestureEvents::GestureEvent.Add(self, OnboardGestureKey(), [self](GestureInfo* gesture) { OnboardGestureHandler(self, gesture); });
}

void OnboardController_OnDisable(OnboardController* self) { TouchGestureEvents::GestureEvent.Remove(self, OnboardGestureKey()); }

// The finish button is hidden first, even when no topic is loaded and nothing else follows.
void OnboardController_OnContinue(OnboardController* self)
{
    OnboardSetActive(self->finishButton, false);
    if (OnboardSlideCount(self) == 0)
        return;
    OnboardController_RunContinueCallback(self, OnboardSlideAt(self, self->slideIndex)->continue_callback);
}

// The finish marker ends the tour. Any other name is looked up, and its handler receives ShowNext
// as `done`, so the handler decides when the tour goes on. Without a handler the next slide comes
// at once.
void OnboardController_RunContinueCallback(OnboardController* self, kavrin::String* name)
{
    if (OnboardEquals(name, kOnboardFinishMarker))
    {
        OnboardLog(kOnboardCategory, kOnboardFinishAction, kOnboardFinishLabel);
        OnboardController_Finish(self);
        return;
    }
    auto* done = reinterpret_cast<ZolvaEngine::Events::EventCallback*>(OnboardDelegate(ZolvaEngine_Events_EventCallback, self, "ShowNext", 0));
    if (!OnboardController_RunCallback(self, name, done))
        OnboardController_ShowNext(self);
}

// Logs the same action as a regular finish but with the close label, which tells the two apart.
// The topic counts as seen either way.
void OnboardController_OnClose(OnboardController* self)
{
    OnboardLog(kOnboardCategory, kOnboardFinishAction, kOnboardCloseLabel);
    OnboardController_Finish(self);
}

// Closes the tour from any slide. The seen key starts at 1 when nothing is stored and is set to 0
// here, which MarkTopicIfNew reads as no longer new.
void OnboardController_Finish(OnboardController* self)
{
    kavrin::String* seenKey = kavrin_string_new((std::string(kOnboardSeenPrefix) + OnboardText(self->currentTopicId)).c_str());
    if (ZolvaEngine::PlayerPrefs_GetIntDefault(seenKey, 1) == 1)
        ZolvaEngine::PlayerPrefs_SetInt(seenKey, 0);
    if (OnboardAlive(self->currentSlide))
        ZolvaEngine::Object_Destroy(&self->currentSlide->base);
    self->currentSlide = nullptr;
    // Also empties the toggle list, so the next topic's dots start again at index 0.
    OnboardController_ClearDots(self);
    // The slide-out runs over the following frames, while the scene is shown again immediately and
    // is already there behind the moving panel.
    OnboardStart(self, OnboardController_SlideOut(self));
    OnboardController_SetSceneHidden(false);
}

// Enters from one parent width away to 0, and SlideOut leaves towards the opposite side. The width
// is read when the routine is created, so a later change in size does not affect a slide under
// way.
kavrin::IEnumerator* OnboardController_SlideIn(OnboardController* self) { return OnboardSlidePanel(self, OnboardParentWidth(self), 0.0f, false); }

kavrin::IEnumerator* OnboardController_SlideOut(OnboardController* self) { return OnboardSlidePanel(self, 0.0f, -OnboardParentWidth(self), true); }

// Marks the topic unless badges are off or its seen key holds something other than 1. A topic that
// was never finished has no stored value and counts as new.
void OnboardController_MarkTopicIfNew(OnboardController* self, kavrin::String* id)
{
    if (self->badgesOff)
        return;
    if (ZolvaEngine::PlayerPrefs_GetIntDefault(kavrin_string_new((std::string(kOnboardSeenPrefix) + OnboardText(id)).c_str()), 1) == 1)
        MainMenu_MarkTopicNew(id);
}

// Logged after the change, so the action names the new state.
void OnboardController_ToggleBadges(OnboardController* self)
{
    OnboardController_SetBadgesOff(self, !self->badgesOff);
    OnboardLog(kOnboardSettingsCategory, self->badgesOff ? kOnboardBadgesOffAction : kOnboardBadgesOnAction, nullptr);
}

// Stored as 1 for off, which is the value Start looks for. Marks that are already set stay as they
// are.
void OnboardController_SetBadgesOff(OnboardController* self, bool value)
{
    self->badgesOff = value;
    ZolvaEngine::PlayerPrefs_SetInt(kavrin_string_new(kOnboardBadgesKey), value ? 1 : 0);
}

bool OnboardController_BadgesOn(OnboardController* self) { return !self->badgesOff; }

namespace
{
// The camera controller sits above this folder; it hides and shows the scene for the tour.
void (*s_OnboardSceneHider)(bool hide) = nullptr;
}

// Lets the owner of the scene plug itself in; passing null detaches it.
void OnboardController_SetSceneHider(void (*hider)(bool hide)) { s_OnboardSceneHider = hider; }

// Does nothing while no hider is set, so the tour also works without a scene to hide.
void OnboardController_SetSceneHidden(bool hide)
{
    if (s_OnboardSceneHider != nullptr)
        s_OnboardSceneHider(hide);
}

// The controller must exist by now, so callers register after its Awake. A name can be registered
// once: Add refuses a second handler under the same name instead of replacing the first.
void OnboardController_RegisterCallback(OnboardController* self, kavrin::String* name, OnboardCallback* handler)
{
    if (self == nullptr)
        kavrin_raise_null_reference();
    if (self->callbacks == nullptr)
        self->callbacks = reinterpret_cast<OnboardCallbackTable*>(kavrin_object_new(Dictionary_AppString_OnboardCallback));
    kavrin::dictionary_detail::Add(self->callbacks, name, handler);
}

// Returns false when there is no table, no name or no handler, and the caller then has to move on
// itself. True means only that the handler was called; going on is then up to `done`.
bool OnboardController_RunCallback(OnboardController* self, kavrin::String* name, ZolvaEngine::Events::EventCallback* done)
{
    if (self == nullptr)
        kavrin_raise_null_reference();
    OnboardCallback* handler = nullptr;
    if (self->callbacks == nullptr || name == nullptr || !kavrin::dictionary_detail::TryGetValue(self->callbacks, name, handler) || handler == nullptr)
        return false;
    kavrin::InvokeDelegate<void>(&handler->base, done);
    return true;
}

void OnboardSlideView_MoveToEnd(OnboardSlideView* self)
{
    if (OnboardAlive(self->target))
        OnboardSetAsLastSibling(self->target);
}

// Fills a bullet made from the prefab. Parts without content are hidden rather than left empty, so
// a prefab may lack an image or a subtitle label as long as the bullet does not use them. The text
// label is required.
void OnboardBulletView_Setup(OnboardBulletView* self, OnboardBullet* bullet)
{
    if (bullet == nullptr)
        kavrin_raise_null_reference();
    GameObject* own = ZolvaEngine::Component_get_gameObject(&self->base.base.base.base.base.base.base);
    auto* image = reinterpret_cast<ZolvaEngine::UI::Image*>(ZolvaEngine::GameObject_GetComponentInChildrenOf(own, ZolvaEngine_UI_Image, false));
    // Both the image's object and the separate holder are switched off, as either may be missing.
    if (OnboardText(bullet->icon).empty())
    {
        if (OnboardAlive(image))
            ZolvaEngine::GameObject_SetActive(ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(image)), false);
        if (OnboardAlive(self->iconHolder))
            ZolvaEngine::GameObject_SetActive(self->iconHolder, false);
    }
    else if (ResourceUtil_CheckContentName("Onboarding", bullet->icon))
    {
        OnboardRequire(image);
        const std::string path = std::string(kOnboardIconFolder) + OnboardText(bullet->icon);
        auto* sprite = reinterpret_cast<ZolvaEngine::Sprite*>(ZolvaEngine::Resources_LoadOf(kavrin_string_new(path.c_str()), ZolvaEngine_Sprite));
        ZolvaEngine::UI::Image_set_sprite(image, sprite);
    }
    if (OnboardText(bullet->subtitle).empty())
    {
        if (OnboardAlive(self->subtitleLabel))
            ZolvaEngine::GameObject_SetActive(ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(self->subtitleLabel)), false);
    }
    else
    {
        OnboardRequire(self->subtitleLabel);
        ZolvaEngine::UI::Text_Virtual_set_text(self->subtitleLabel, Localizer_Translate(bullet->subtitle));
    }
    OnboardRequire(self->textLabel);
    ZolvaEngine::UI::Text_Virtual_set_text(self->textLabel, Localizer_Translate(bullet->text));
}

float OnboardBulletView_get_minWidth(OnboardBulletView* self) { return self->minWidthSetting; }

// The layout's own vertical size, but never below the configured minimum: 40 against a minimum of
// 60 gives 60, and 90 stays 90.
float OnboardBulletView_get_preferredHeight(OnboardBulletView* self)
{
    const float computed = ZolvaEngine::UI::LayoutGroup_GetTotalPreferredSize(&self->base.base.base, 1);
    return computed > self->minPreferredHeight ? computed : self->minPreferredHeight;
}

void OnboardController_SetClockForTests(float (*now)()) { s_OnboardClock = now; }

// Forgets the instance and the test clock; the scene hider is kept.
void OnboardController_ResetForTests()
{
    s_OnboardController = nullptr;
    s_OnboardClock = nullptr;
}
}

using namespace App;

// The method names and argument counts registered from here on are looked up as strings above,
// such as "Finish" and "ShowNext" with 0 arguments and "OnToggled" with 1. A name changed here has
// to be changed there as well.
KAVRIN_DELEGATE(App_OnboardCallback, OnboardCallback, kAppScriptAssembly, "public sealed class App.OnboardCallback",
                void(ZolvaEngine::Events::EventCallback*))

KAVRIN_BEGIN_CLASS(App_OnboardDotTarget, OnboardDotTarget, kAppScriptAssembly, "public class App.OnboardDotTarget")
    KAVRIN_FIELD(controller, "public")
    KAVRIN_FIELD(index, "public")
    KAVRIN_METHOD(OnboardDotTarget_OnToggled, "public OnToggled(on)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_OnboardController, OnboardController, kAppScriptAssembly, "public class App.OnboardController : App.ScreenScale")
    KAVRIN_FIELD(badgesOff, "private")
    KAVRIN_FIELD(slideArea, "public")
    KAVRIN_FIELD(dotBar, "public")
    KAVRIN_FIELD(finishButton, "public")
    KAVRIN_FIELD(lastArrowColor, "public")
    KAVRIN_FIELD(slidePrefab, "public")
    KAVRIN_FIELD(bulletPrefab, "public")
    KAVRIN_FIELD(dotPrefab, "public")
    KAVRIN_FIELD(previousArrow, "public")
    KAVRIN_FIELD(nextArrow, "public")
    KAVRIN_FIELD(topic, "private")
    KAVRIN_FIELD(slideIndex, "private")
    KAVRIN_FIELD(currentSlide, "private")
    KAVRIN_FIELD(incomingSlide, "private")
    KAVRIN_FIELD(topics, "private System.Collections.Generic.List`1<App.TopicIndex>")
    KAVRIN_FIELD(currentTopicId, "private")
    KAVRIN_FIELD(plainNext, "private")
    KAVRIN_FIELD(busy, "private")
    KAVRIN_FIELD(callbacks, "private System.Collections.Generic.Dictionary`2<string, App.OnboardCallback>")
    KAVRIN_FIELD(header, "public")
    KAVRIN_FIELD(footer, "public")
    KAVRIN_FIELD(scrollView, "public ZolvaEngine.UI.ScrollRect")
    KAVRIN_FIELD(scrollbarPrefab, "public")
    KAVRIN_FIELD(title, "public")
    KAVRIN_FIELD(layoutSlide, "private")
    KAVRIN_FIELD(bulletArea, "private")
    KAVRIN_FIELD(titleCopy, "private")
    KAVRIN_FIELD(scrollbar, "private")
    KAVRIN_FIELD(previousTitle, "private")
    KAVRIN_FIELD(dots, "private System.Collections.Generic.List`1<App.ToggleBase>")
    KAVRIN_METHOD(OnboardController_ctor, "public .ctor()")
    KAVRIN_METHOD(OnboardController_Awake, "private Awake()")
    KAVRIN_METHOD(OnboardController_Start, "private Start()")
    KAVRIN_METHOD(OnboardController_Update, "private Update()")
    KAVRIN_METHOD(OnboardController_OnEnable, "private OnEnable()")
    KAVRIN_METHOD(OnboardController_OnDisable, "private OnDisable()")
    KAVRIN_METHOD(OnboardController_get_Instance, "public static get_Instance()")
    KAVRIN_METHOD(OnboardController_IsOpenNow, "public static get_IsOpen()")
    KAVRIN_METHOD(OnboardController_IsOpen, "public IsOpen()")
    KAVRIN_METHOD(OnboardController_get_Topics, "public get_Topics()")
    KAVRIN_METHOD(OnboardController_set_Topics, "public set_Topics(value)")
    KAVRIN_METHOD(OnboardController_OpenTopic, "public OpenTopic(id)")
    KAVRIN_METHOD(OnboardController_LoadTopic, "private LoadTopic(file)")
    KAVRIN_METHOD(OnboardController_BuildSlide, "private BuildSlide(slide)")
    KAVRIN_METHOD(OnboardController_BuildBullet, "private BuildBullet(bullet)")
    KAVRIN_METHOD(OnboardController_LayoutNextFrame, "private LayoutNextFrame(slide)")
    KAVRIN_METHOD(OnboardController_LayoutSlide, "private LayoutSlide(slide)")
    KAVRIN_METHOD(OnboardController_BuildDots, "private BuildDots(slides)")
    KAVRIN_METHOD(OnboardController_ClearDots, "private ClearDots()")
    KAVRIN_METHOD(OnboardController_GoToSlide, "private GoToSlide(target)")
    KAVRIN_METHOD(OnboardController_UpdateArrows, "private UpdateArrows(index, count)")
    KAVRIN_METHOD(OnboardController_UpdateContinueButton, "private UpdateContinueButton()")
    KAVRIN_METHOD(OnboardController_ShowNext, "public ShowNext()")
    KAVRIN_METHOD(OnboardController_ShowPrevious, "public ShowPrevious()")
    KAVRIN_METHOD(OnboardController_OnTransitionDone, "public OnTransitionDone()")
    KAVRIN_METHOD(OnboardController_MakeSlideCurve, "public static MakeSlideCurve(from, to, duration)")
    KAVRIN_METHOD(OnboardController_PathTo, "private PathTo(target)")
    KAVRIN_METHOD(OnboardController_OnNext, "public OnNext()")
    KAVRIN_METHOD(OnboardController_OnPrevious, "public OnPrevious()")
    KAVRIN_METHOD(OnboardController_OnContinue, "public OnContinue()")
    KAVRIN_METHOD(OnboardController_RunContinueCallback, "private RunContinueCallback(name)")
    KAVRIN_METHOD(OnboardController_OnClose, "public OnClose()")
    KAVRIN_METHOD(OnboardController_Finish, "public Finish()")
    KAVRIN_METHOD(OnboardController_SlideIn, "private SlideIn()")
    KAVRIN_METHOD(OnboardController_SlideOut, "private SlideOut()")
    KAVRIN_METHOD(OnboardController_MarkTopicIfNew, "public MarkTopicIfNew(id)")
    KAVRIN_METHOD(OnboardController_ToggleBadges, "public ToggleBadges()")
    KAVRIN_METHOD(OnboardController_SetBadgesOff, "public SetBadgesOff(value)")
    KAVRIN_METHOD(OnboardController_BadgesOn, "public BadgesOn()")
    KAVRIN_METHOD(OnboardController_SetSceneHidden, "public static SetSceneHidden(hide)")
    KAVRIN_METHOD(OnboardController_RegisterCallback, "public RegisterCallback(name, handler)")
    KAVRIN_METHOD(OnboardController_RunCallback, "public RunCallback(name, done)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_OnboardSlideView, OnboardSlideView, kAppScriptAssembly, "public class App.OnboardSlideView : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(target, "public")
    KAVRIN_METHOD(OnboardSlideView_MoveToEnd, "public MoveToEnd()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_OnboardBulletView, OnboardBulletView, kAppScriptAssembly, "public class App.OnboardBulletView : ZolvaEngine.UI.VerticalLayoutGroup")
    KAVRIN_FIELD(minWidthSetting, "public")
    KAVRIN_FIELD(minPreferredHeight, "public")
    KAVRIN_FIELD(iconHolder, "public")
    KAVRIN_FIELD(subtitleLabel, "public")
    KAVRIN_FIELD(textLabel, "public")
    KAVRIN_METHOD(OnboardBulletView_Setup, "public Setup(bullet)")
    KAVRIN_METHOD(OnboardBulletView_get_minWidth, "public override get_minWidth()")
    KAVRIN_METHOD(OnboardBulletView_get_preferredHeight, "public override get_preferredHeight()")
KAVRIN_END_CLASS()

KAVRIN_DICTIONARY_INSTANCE(Dictionary_AppString_OnboardCallback, kavrin::String*, App::OnboardCallback*, "string", "App.OnboardCallback",
                           App::kAppScriptAssembly)

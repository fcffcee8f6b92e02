// App.QuestionView and App.PartQuestionView: the question views of a quiz.

#include "Scripts/App/Quizzes/QuestionView.h"

#include "Scripts/App/Services/AnalyticsEvents.h"
#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Viewer/CameraController.h"
#include "Scripts/App/Widgets/LocalizedText.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Viewer/ModelRegistry.h"
#include "Scripts/App/Base/NameUtil.h"
#include "Scripts/App/Viewer/PartVisibility.h"
#include "Scripts/App/Quizzes/QuizController.h"
#include "Scripts/App/Viewer/SelectionManager.h"
#include "Scripts/App/Viewer/SequencePlayer.h"
#include "Scripts/App/Viewer/VisibilityToggleGroup.h"
#include "Scripts/Engine/AnimationModule/AnimationModule.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/Engine/TextRenderingModule/TextRenderingModule.h"
#include "Scripts/UI/Selectable.h"
#include "Scripts/UI/Text.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

namespace App
{
namespace
{
using namespace ZolvaEngine;

// Drives one quiz question on screen: the base view fills texts, marks an answer right or wrong
// and shows the explanation, and the part view checks the answer against the part selected in the
// 3D model. The Call functions dispatch through the object's class, so base code such as the show
// routine and SetStatus reaches the part view's overrides. Prepare has to run first, because it
// loads the model, drops questions the model can't answer and records the positions that
// ResetLayout puts back. Then each question goes through ShowRoutine, CheckAnswer and, for the
// explanation, ShowAnswer. Close hides the panel and unloads a model the quiz brought itself.
KAVRIN_EXTERN(QViewPlay, "ZolvaEngine.Animation::Play(System.String,ZolvaEngine.PlayMode)", bool(Animation*, kavrin::String*, PlayMode));
KAVRIN_EXTERN(QViewStop, "ZolvaEngine.Animation::INTERNAL_CALL_Stop(ZolvaEngine.Animation)", void(Animation*));
KAVRIN_EXTERN(QViewDeltaTime, "ZolvaEngine.Time::get_deltaTime()", float());
KAVRIN_EXTERN(QViewLineCount, "ZolvaEngine.TextGenerator::get_lineCount()", int32_t(TextGenerator*));
KAVRIN_EXTERN(QViewLineHeight, "ZolvaEngine.Font::get_lineHeight()", int32_t(Font*));

// A non-null pointer isn't enough: an engine object can be destroyed while its script object is
// still referenced, and the engine's own conversion to bool tells the two apart.
bool QViewAlive(Object* object) { return object != nullptr && Object_op_Implicit(object); }
// The cast holds only for types whose layout begins with the engine's Object.
template <class T>
bool QViewAliveComponent(T* component)
{
    return component != nullptr && QViewAlive(reinterpret_cast<Object*>(component));
}

// A missing text raises the script runtime's null reference error instead of crashing in native
// code; QViewSetColor and QViewSetActive keep the same rule.
void QViewSetText(UI::Text* text, kavrin::String* value)
{
    if (text == nullptr)
        kavrin_raise_null_reference();
    UI::Text_Virtual_set_text(text, value);
}

void QViewSetColor(UI::Text* text, Color color)
{
    if (text == nullptr)
        kavrin_raise_null_reference();
    UI::Graphic_Virtual_set_color(reinterpret_cast<UI::Graphic*>(text), color);
}

void QViewSetActive(GameObject* object, bool on)
{
    if (object == nullptr)
        kavrin_raise_null_reference();
    GameObject_SetActive(object, on);
}

GameObject* QViewObjectOf(void* component) { return Component_get_gameObject(reinterpret_cast<Component*>(component)); }

// Does nothing for a missing or destroyed animation, so callers can pass what QViewAnimationOf
// returned without a check.
void QViewPlayClip(Animation* animation, const char* clip)
{
    if (QViewAliveComponent(animation))
        QViewPlay(animation, kavrin_string_new(clip), PlayMode::StopSameLayer);
}

void QViewStopAnimation(Animation* animation)
{
    if (QViewAliveComponent(animation))
        QViewStop(animation);
}

// Answers null for a null object, for one without an Animation and for a destroyed one; the play
// and stop helpers accept that null.
Animation* QViewAnimationOf(GameObject* object)
{
    if (object == nullptr)
        return nullptr;
    Component* found = GameObject_GetComponentOf(object, ZolvaEngine_Animation);
    return QViewAlive(found ? &found->base : nullptr) ? reinterpret_cast<Animation*>(found) : nullptr;
}

// The transform is cast without a check, so this is only for components that sit on UI objects.
RectTransform* QViewRectOf(void* component) { return reinterpret_cast<RectTransform*>(Component_get_transform(reinterpret_cast<Component*>(component))); }

// For callers that can't go on without the controller: a missing or destroyed one raises.
// ResetLayout asks for the instance itself instead, because it can do without.
QuizController* QViewController()
{
    QuizController* controller = QuizController_get_Instance();
    if (controller == nullptr || !QViewAlive(SingletonBehaviour_AsObject(controller)))
        kavrin_raise_null_reference();
    return controller;
}

kavrin::String* QViewTranslate(const char* key) { return Localizer_Translate(kavrin_string_new(key)); }

// Copies by length rather than up to a terminator; a null string becomes an empty one.
std::u16string QViewChars(kavrin::String* text)
{
    return text == nullptr ? std::u16string() : std::u16string(kavrin_string_chars(text), static_cast<size_t>(kavrin_string_length(text)));
}

// Null parts add nothing, so a missing translation shortens the result instead of failing the
// join.
kavrin::String* QViewJoin(std::initializer_list<kavrin::String*> parts)
{
    std::u16string out;
    for (kavrin::String* part : parts)
        out += QViewChars(part);
    return kavrin_string_new_utf16(out.data(), out.size());
}

// Looked up by name at run time; if the class or the method isn't there, the call is silently
// skipped and layout is left to the engine's next update.
void QViewForceCanvases()
{
    kavrin::Class* canvas = kavrin_class_from_name_in_any_image("ZolvaEngine", "Canvas");
    kavrin::Method* force = canvas ? kavrin_class_get_method_from_name(canvas, "ForceUpdateCanvases", 0) : nullptr;
    if (force != nullptr)
        kavrin_runtime_invoke(force, nullptr, nullptr, nullptr);
}

// Finds the method on the base class by name and parameter count. Each Call function keeps the
// result in a static, so the lookup succeeds once per function, and a name that isn't registered
// raises at the first call instead of calling through null.
kavrin::Method* QViewMethod(const char* name, int params)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(App_QuestionView, name, params);
    if (method == nullptr)
        kavrin_raise_missing_method(name);
    return method;
}

void QViewInvokeReady(Events::EventCallback* onReady)
{
    if (onReady != nullptr)
        kavrin::InvokeDelegate<void>(&onReady->base);
}

// Unlike QViewController, answers null when there is no live manager, so every caller has to check
// the result.
SelectionManager* QViewSelection()
{
    SelectionManager* selection = SelectionManager_get_Instance();
    return selection != nullptr && QViewAlive(SingletonBehaviour_AsObject(selection)) ? selection : nullptr;
}
}

void QuestionView_ctor(QuestionView*) {}

// Resets the view to an unanswered question. The texts are set before the layout is reset, since
// the part view sizes its panel by the number of text lines.
kavrin::IEnumerator* QuestionView_ShowRoutine(QuestionView* self, Question* question)
{
    co_yield nullptr;
    QViewSetText(self->explanationText, QuestionView_ExplanationText());
    // The explanation is filled in now but stays hidden until QuestionView_Show turns it on.
    QViewSetActive(self->explanationObject, false);
    QViewSetText(self->questionText, question->text);
    // In these languages spaces must not become line breaks, so the text set just above is
    // replaced by one with no-break spaces, broken by LineBreakText where the component is one.
    if (QuestionView_IsNoBreakLanguage(Localizer_GetCurrentLanguage()))
    {
        UI::Text* text = self->questionText;
        // Turned off before the generation settings are read below, so that the lines are broken
        // for a fixed font size and not for one that best fit would change afterwards.
        if (text->m_FontData != nullptr)
            text->m_FontData->m_BestFit = false;
        kavrin::String* kept = QuestionView_NoBreakText(question->text);
        RectTransform* rect = UI::Graphic_get_rectTransform(reinterpret_cast<UI::Graphic*>(text));
        const Vector2 size = {RectTransform_get_rect(rect).m_Width, RectTransform_get_rect(rect).m_Height};
        // A plain Text component gives null here and shows the no-break text without added breaks.
        kavrin::Object* breaker = kavrin_object_isinst(&text->base.base.base.base.base.base.base.header, App_LineBreakText);
        if (breaker != nullptr)
            kept = LineBreakText_BreakLines(reinterpret_cast<LineBreakText*>(breaker), kept, UI::Text_get_cachedTextGenerator(text),
                                            UI::Text_GetGenerationSettings(text, size));
        QViewSetText(text, kept);
    }
    QViewSetText(self->feedbackText, kavrin_string_empty());
    QViewSetText(self->resultMarkText, kavrin_string_new(kQuestionMarkUnanswered));
    // The retry button is optional here; it is hidden because only a wrong answer brings it up.
    if (self->retryButton != nullptr)
        QViewSetActive(QViewObjectOf(self->retryButton), false);
    // Both calls go through the object's class. ResetLayout comes last because the part view's
    // version counts the lines of the texts set above.
    QuestionView_CallPrepareAnswers(self, question);
    QuestionView_CallResetLayout(self);
}

// Shows the outcome of an answer. `mark` only chooses the result mark, and the part view passes
// whether this is the last question; `correct` decides the feedback text, its colour and whether a
// retry is offered.
void QuestionView_SetStatus(QuestionView* self, bool correct, bool mark)
{
    QViewSetText(self->resultMarkText, kavrin_string_new(mark ? kQuestionMarkLast : kQuestionMarkOther));
    QuizController* controller = QViewController();
    self->answeredRight = correct;
    // A right answer ends here, so the retry button stays hidden as ShowRoutine left it and no
    // state change is played.
    if (correct)
    {
        QViewSetText(self->feedbackText, QViewTranslate(kQuestionRightKey));
        QViewSetColor(self->feedbackText, controller->correctColor);
        return;
    }
    QViewSetText(self->feedbackText, QViewTranslate(kQuestionWrongKey));
    QViewSetColor(self->feedbackText, controller->wrongColor);
    if (self->retryButton == nullptr)
        kavrin_raise_null_reference();
    QViewSetActive(QViewObjectOf(self->retryButton), true);
    // The button was hidden until now, so a pressed or highlighted look left from its last use is
    // cleared before it accepts input again.
    UI::Selectable_InstantClearState_Virtual(&self->retryButton->base);
    UI::Selectable_set_interactable(&self->retryButton->base, true);
    // State 3 is the wrong-answer state: the base view ignores it, and the part view grows its
    // panel by extraHeight.
    QuestionView_CallSetState(self, 3);
}

// Puts the explanation in place of the feedback line, which is emptied rather than hidden, so the
// next SetStatus only has to write it again.
void QuestionView_Show(QuestionView* self)
{
    QViewSetActive(self->explanationObject, true);
    QViewSetText(self->feedbackText, kavrin_string_empty());
}

void QuestionView_LogAnswer(kavrin::String* label) { AnalyticsEvents_LogEventFixedCategory2(kavrin_string_new(kQuestionAnalyticsAction), label); }

// The base view has no states to animate; SetStatus can still call this on any view.
void QuestionView_SetState(QuestionView*, int32_t) {}

// Tolerates a panel that is missing or already destroyed, so closing a view whose objects have
// gone is harmless.
void QuestionView_Close(QuestionView* self)
{
    if (self->panelObject != nullptr && QViewAlive(&self->panelObject->base))
        GameObject_SetActive(self->panelObject, false);
}

// The base view has nothing to load, so it reports ready within the same run and ends. An override
// has to call onReady itself once its own loading is over.
kavrin::IEnumerator* QuestionView_Prepare(QuestionView*, kavrin::Object*, Events::EventCallback* onReady)
{
    QViewInvokeReady(onReady);
    co_return;
}

// This and the next three are empty hooks, so the Call functions work on a view that overrides
// none of them; the part view overrides all but PrepareAnswers.
void QuestionView_PrepareAnswers(QuestionView*, Question*) {}
void QuestionView_CheckAnswer(QuestionView*, Question*) {}
void QuestionView_ShowAnswer(QuestionView*, Question*) {}
void QuestionView_ResetLayout(QuestionView*) {}

// The cached method is the base class's entry, which is the same for every view; the override is
// chosen per call from self's class. The other Call functions work alike.
void QuestionView_CallSetState(QuestionView* self, int32_t state)
{
    static kavrin::Method* method = QViewMethod("SetState", 1);
    kavrin::CallVirtual<void>(method, self, state);
}

void QuestionView_CallClose(QuestionView* self)
{
    static kavrin::Method* method = QViewMethod("Close", 0);
    kavrin::CallVirtual<void>(method, self);
}

kavrin::IEnumerator* QuestionView_CallShowRoutine(QuestionView* self, Question* question)
{
    static kavrin::Method* method = QViewMethod("ShowRoutine", 1);
    return kavrin::CallVirtual<kavrin::IEnumerator*>(method, self, question);
}

kavrin::IEnumerator* QuestionView_CallPrepare(QuestionView* self, kavrin::Object* question, Events::EventCallback* onReady)
{
    static kavrin::Method* method = QViewMethod("Prepare", 2);
    return kavrin::CallVirtual<kavrin::IEnumerator*>(method, self, question, onReady);
}

void QuestionView_CallPrepareAnswers(QuestionView* self, Question* question)
{
    static kavrin::Method* method = QViewMethod("PrepareAnswers", 1);
    kavrin::CallVirtual<void>(method, self, question);
}

void QuestionView_CallCheckAnswer(QuestionView* self, Question* question)
{
    static kavrin::Method* method = QViewMethod("CheckAnswer", 1);
    kavrin::CallVirtual<void>(method, self, question);
}

void QuestionView_CallShowAnswer(QuestionView* self, Question* question)
{
    static kavrin::Method* method = QViewMethod("ShowAnswer", 1);
    kavrin::CallVirtual<void>(method, self, question);
}

void QuestionView_CallResetLayout(QuestionView* self)
{
    static kavrin::Method* method = QViewMethod("ResetLayout", 0);
    kavrin::CallVirtual<void>(method, self);
}

// Every plain space becomes U+00A0, one character for one, so the length is unchanged: "a b c"
// keeps five characters and offers no space to break at.
kavrin::String* QuestionView_NoBreakText(kavrin::String* text)
{
    std::u16string chars = QViewChars(text);
    for (char16_t& c : chars)
    {
        if (c == u' ')
            c = u'\u00A0';
    }
    return kavrin_string_new_utf16(chars.data(), chars.size());
}

// True for exactly two language codes; a null code counts as an ordinary language.
bool QuestionView_IsNoBreakLanguage(kavrin::String* code)
{
    return code != nullptr && (kavrin_string_equal(code, kavrin_string_new(kQuestionNoBreakLanguageFirst)) ||
                               kavrin_string_equal(code, kavrin_string_new(kQuestionNoBreakLanguageSecond)));
}

// Alternates translated pieces and fixed text: first key, first text, second key, second text. It
// is built anew for each question, so it follows the current language.
kavrin::String* QuestionView_ExplanationText()
{
    return QViewJoin({QViewTranslate(kQuestionExplainKeyFirst), kavrin_string_new(kQuestionExplainTextFirst), QViewTranslate(kQuestionExplainKeySecond),
                      kavrin_string_new(kQuestionExplainTextSecond)});
}

// ---- the part question ---------------------------------------------------------------------------

void PartQuestionView_ctor(PartQuestionView* self) { QuestionView_ctor(&self->base); }

// Brings the 3D scene into the state the quiz needs and calls onReady last, after the model load
// and the part script have finished. `question` is in fact the whole TapQuestionSet, not a single
// question.
kavrin::IEnumerator* PartQuestionView_Prepare(PartQuestionView* self, kavrin::Object* question, Events::EventCallback* onReady)
{
    auto* set = reinterpret_cast<TapQuestionSet*>(kavrin_object_castclass(question, App_TapQuestionSet));
    ModelRegistry* registry = ModelRegistry_get_Instance();
    // The wait for the load can outlast the registry, which is why it is checked once more
    // afterwards before its part table is used.
    if (registry != nullptr && QViewAlive(SingletonBehaviour_AsObject(registry)))
        co_yield MonoBehaviour_StartCoroutine(&registry->base.base, ModelRegistry_LoadModel(registry, set->sceneName, nullptr));
    // With the model loaded, a question naming a part it lacks could never be answered right: it
    // is left out of the quiz (logged once for the page) and not scored.
    if (registry != nullptr && QViewAlive(SingletonBehaviour_AsObject(registry)))
        QuestionSet_SkipQuestions(&set->base, [registry](Question* q) {
            return PartQuestionView_WhyNotAskable(q, [registry](kavrin::String* key) {
                LayeredObjectDictionary* parts = ModelRegistry_get_PartTable(registry);
                return parts != nullptr && LayeredDictionary_ContainsKey(parts, &key->header);
            });
        });
    // A quiz on a scene of its own shows that scene's quiz layers; one on the model the app shows
    // already (no scene named) keeps the model's layers, or the camera would show none of it.
    self->ownModel = set->sceneName != nullptr && kavrin_string_length(set->sceneName) > 0;
    // The layer flag of the set picks between two quiz layers; without a live camera controller
    // the step is skipped and preparation goes on.
    if (CameraController* camera = CameraController_get_Instance(); self->ownModel && camera != nullptr && QViewAlive(SingletonBehaviour_AsObject(camera)))
        CameraController_ShowLayerOnly(camera, kavrin_string_new(set->altLayers ? kPartQuestionLayerSecond : kPartQuestionLayerFirst));
    // Runs after the load, because the script works on the parts of the model now shown;
    // preparation waits until it has finished.
    if (SequencePlayer* player = SequencePlayer_get_Instance(); player != nullptr && QViewAlive(SingletonBehaviour_AsObject(player)))
        co_yield MonoBehaviour_StartCoroutine(&player->base.base, SequencePlayer_RunScript(player, set->partsText, true, true));
    // One part at a time, so that the manager's current object is the whole answer CheckAnswer has
    // to judge.
    if (SelectionManager* selection = QViewSelection())
        selection->multiSelect = false;
    if (self->showHiddenButton != nullptr)
        QViewSetActive(Component_get_gameObject(self->showHiddenButton), VisibilityToggleGroup_VisibilityEnabled());
    // Kept for Grow and ResetLayout. The positions below are read before any question is shown,
    // since Grow moves both elements and ResetLayout has to return them.
    self->panelRect = reinterpret_cast<RectTransform*>(GameObject_get_transform(self->base.panelObject));
    const Vector2 content = RectTransform_get_anchoredPosition(QViewRectOf(self->base.contentPanel));
    self->savedContentX = content.x;
    self->savedContentY = content.y;
    const Vector2 feedback = RectTransform_get_anchoredPosition(QViewRectOf(self->base.feedbackText));
    self->savedFeedbackX = feedback.x;
    self->savedFeedbackY = content.y;
    QViewInvokeReady(onReady);
}

// Calls the base routine directly; going through QuestionView_CallShowRoutine would come back to
// this override without end. Inside it the hooks still dispatch to the part view.
kavrin::IEnumerator* PartQuestionView_ShowRoutine(PartQuestionView* self, Question* question)
{
    co_yield MonoBehaviour_StartCoroutine(&QViewController()->base.base, QuestionView_ShowRoutine(&self->base, question));
}

// Stops what is playing on the panel and the content before it starts the clips of the new state,
// so that two states don't animate the same objects together. An unknown state only stops them.
void PartQuestionView_SetState(PartQuestionView* self, int32_t state)
{
    Animation* panel = QViewAnimationOf(self->base.panelObject);
    QViewStopAnimation(panel);
    QViewStopAnimation(self->base.contentPanel);
    switch (state)
    {
        case 0: QViewPlayClip(self->base.contentPanel, kPartQuestionClipFirst); break;
        case 1: QViewPlayClip(self->base.contentPanel, kPartQuestionClipSecond); break;
        case 2:
            QViewPlayClip(panel, kPartQuestionClipThird);
            QViewPlayClip(self->base.contentPanel, kPartQuestionClipFourth);
            break;
        case 3:
        {
            QuizController* controller = QViewController();
            const Vector2 size = RectTransform_get_sizeDelta(self->panelRect);
            // Runs on the controller, and the handle is kept so that ResetLayout can stop it
            // there. Only the height changes: with a size of 300 by 200 and an extraHeight of 40
            // the target is 300 by 240.
            self->feedbackRoutine =
                MonoBehaviour_StartCoroutine(&controller->base.base, PartQuestionView_Grow(self, size, Vector2{size.x, size.y + self->extraHeight}));
            break;
        }
        default: break;
    }
}

// Enlarges the panel over kPartQuestionGrowSeconds while the content and the feedback move to a
// new height. It writes the same size and positions that ResetLayout restores, so ResetLayout has
// to stop it first.
kavrin::IEnumerator* PartQuestionView_Grow(PartQuestionView* self, Vector2 from, Vector2 to)
{
    RectTransform* content = QViewRectOf(self->base.contentPanel);
    RectTransform* feedback = QViewRectOf(self->base.feedbackText);
    // The horizontal positions are read once and written back unchanged; only the vertical one is
    // animated.
    const float contentX = RectTransform_get_anchoredPosition(content).x;
    const float feedbackX = RectTransform_get_anchoredPosition(feedback).x;
    // t is the finished share of the time and advances by real frame time, so the speed doesn't
    // depend on the frame rate. From height 200 to 240, t = 0.25 gives 210.
    for (float t = 0.0f; t < 1.0f; t += QViewDeltaTime() / kPartQuestionGrowSeconds)
    {
        RectTransform_set_sizeDelta(self->panelRect, Vector2{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
        const float y = kPartQuestionGrowFromY + (kPartQuestionGrowToY - kPartQuestionGrowFromY) * t;
        RectTransform_set_anchoredPosition(content, Vector2{contentX, y});
        RectTransform_set_anchoredPosition(feedback, Vector2{feedbackX, y});
        co_yield nullptr;
    }
}

// Gives the reason to drop a question, or the empty text if it can be asked. Each answer part must
// be in the model, though one of them is enough to answer right, because ShowAnswer selects and
// shows them all.
std::string PartQuestionView_WhyNotAskable(Question* question, const std::function<bool(kavrin::String*)>& modelHas)
{
    const int32_t count = question->answers ? kavrin::list_detail::GetCount(question->answers) : 0;
    // A null answer list counts as empty; such a question could never be answered right.
    if (count == 0)
        return "it has no answers";
    std::string missing;
    for (int32_t i = 0; i < count; ++i)
    {
        kavrin::String* key = kavrin::list_detail::GetItem(question->answers, i);
        // The missing keys are collected rather than stopping at the first: with answers a, b and
        // c and a model that has only b, the result is "the model lacks a, c".
        if (key == nullptr || !modelHas(key))
            missing += (missing.empty() ? "" : ", ") + ZolvaEngine::ScriptText(key);
    }
    return missing.empty() ? std::string() : "the model lacks " + missing;
}

// The answers are alternatives, so a match with any of them is right. No selection or no answer
// list is wrong, not an error.
bool PartQuestionView_IsCorrect(Question* question, kavrin::String* selectedKey)
{
    if (selectedKey == nullptr || question->answers == nullptr)
        return false;
    const int32_t count = kavrin::list_detail::GetCount(question->answers);
    for (int32_t i = 0; i < count; ++i)
    {
        if (kavrin_string_equal(kavrin::list_detail::GetItem(question->answers, i), selectedKey))
            return true;
    }
    return false;
}

// Judges the object selected at this moment by its part name. The result goes to SetStatus, which
// for a wrong answer comes back through CallSetState to this view's SetState.
void PartQuestionView_CheckAnswer(PartQuestionView* self, Question* question)
{
    SelectionManager* selection = QViewSelection();
    GameObject* current = selection != nullptr ? SelectionManager_get_Current(selection) : nullptr;
    kavrin::String* key = NameUtil_PartName(current != nullptr ? &current->base : nullptr);
    // An empty name, as with nothing usable selected, is wrong before the answers are looked at,
    // so it can't match an empty answer key.
    const bool correct = kavrin_string_length(key) != 0 && PartQuestionView_IsCorrect(question, key);
    QuestionView_SetStatus(&self->base, correct, QViewController()->isLastQuestion);
}

// Shows the explanation and points out every answer part in the model, not only the one the user
// may have picked.
void PartQuestionView_ShowAnswer(PartQuestionView* self, Question* question)
{
    QuestionView_Show(&self->base);
    SelectionManager* selection = QViewSelection();
    // The user's own pick is cleared first, so that a wrong part doesn't stay selected beside the
    // right ones.
    if (selection != nullptr)
        SelectionManager_ClearSelection(selection, false, false);
    const bool visibility = VisibilityToggleGroup_VisibilityEnabled();
    PartVisibility* parts = PartVisibility_get_Instance();
    // Has to come before the loop: all parts are faded and then the answers are brought back one
    // by one. Fading afterwards would hide the answers too.
    if (visibility)
        PartVisibility_FadeAll(parts);
    const int32_t count = question->answers ? kavrin::list_detail::GetCount(question->answers) : 0;
    for (int32_t i = 0; i < count; ++i)
    {
        kavrin::String* key = kavrin::list_detail::GetItem(question->answers, i);
        if (visibility)
            PartVisibility_Show(parts, key);
        if (selection != nullptr)
            SelectionManager_SelectByName(selection, key, false);
    }
    QViewSetActive(self->base.explanationObject, true);
    // Raised after the loop, so that listeners find all the answer parts selected.
    if (selection != nullptr)
        SelectionManager_RaiseChangedNoName(selection);
    if (self->base.retryButton != nullptr)
    {
        // The button's look is cleared while it is still active; once the explanation is up there
        // is nothing to retry.
        UI::Selectable_InstantClearState_Virtual(&self->base.retryButton->base);
        QViewSetActive(QViewObjectOf(self->base.retryButton), false);
    }
}

// The panel's normal height has room for two lines, and each further line adds one line height:
// 100 high with 4 lines of 20 gives 100 + 2 * 20 = 140.
float PartQuestionView_FittedHeight(float height, int32_t lines, float lineHeight)
{
    if (lines < 3)
        return height;
    return height + static_cast<float>(lines - 2) * lineHeight;
}

// Undoes what SetState and Grow changed, then makes the panel taller for a long text. It starts
// from initialPanelSize each time, so added heights don't pile up from one question to the next.
void PartQuestionView_ResetLayout(PartQuestionView* self)
{
    QuizController* controller = QuizController_get_Instance();
    // Stopped before anything is restored, or the next step of Grow would overwrite the size and
    // positions set below.
    if (self->feedbackRoutine != nullptr && controller != nullptr && QViewAlive(SingletonBehaviour_AsObject(controller)))
        MonoBehaviour_StopCoroutine(&controller->base.base, self->feedbackRoutine);
    // Cleared even when there was no controller to stop it on, so an old handle is never used for
    // a later question.
    self->feedbackRoutine = nullptr;
    QViewStopAnimation(QViewAnimationOf(self->base.panelObject));
    QViewStopAnimation(self->base.contentPanel);
    // Allows a reset before Prepare has stored the panel's transform.
    if (self->panelRect == nullptr)
        self->panelRect = reinterpret_cast<RectTransform*>(GameObject_get_transform(self->base.panelObject));
    RectTransform_set_sizeDelta(self->panelRect, self->initialPanelSize);
    RectTransform_set_anchoredPosition(QViewRectOf(self->base.contentPanel), Vector2{self->savedContentX, self->savedContentY});
    RectTransform_set_anchoredPosition(QViewRectOf(self->base.feedbackText), Vector2{self->savedFeedbackX, self->savedFeedbackY});
    // Fit the height to the question text's lines.
    QViewForceCanvases();
    // The line count comes from the first Text found under the panel, not from the questionText
    // field, so the order of the panel's children matters. Without one the panel keeps its initial
    // size.
    Component* found = GameObject_GetComponentInChildrenOf(self->base.panelObject, ZolvaEngine_UI_Text, false);
    if (found == nullptr)
        return;
    auto* text = reinterpret_cast<UI::Text*>(found);
    // Valid only because the canvases were updated just above; otherwise the generator could still
    // hold the lines of the previous text.
    const int32_t lines = QViewLineCount(UI::Text_get_cachedTextGenerator(text));
    if (lines < 3)
        return;
    const Vector2 size = RectTransform_get_sizeDelta(self->panelRect);
    self->savedPanelWidth = size.x;
    self->savedPanelHeight = size.y;
    Font* font = UI::Text_get_font(text);
    // Without a font the line height is 0, so the height stays as it is.
    const float lineHeight = font != nullptr ? static_cast<float>(QViewLineHeight(font)) : 0.0f;
    RectTransform_set_sizeDelta(self->panelRect, Vector2{size.x, PartQuestionView_FittedHeight(size.y, lines, lineHeight)});
}

// Clears the selection before the model is unloaded, while the selected parts still exist.
void PartQuestionView_Close(PartQuestionView* self)
{
    QuestionView_Close(&self->base);
    if (SelectionManager* selection = QViewSelection())
        SelectionManager_ClearSelection(selection, true, false);
    // Only the quiz's own model goes; the app's model, which the quiz was asked on, stays shown.
    ModelRegistry* registry = ModelRegistry_get_Instance();
    if (self->ownModel && registry != nullptr && QViewAlive(SingletonBehaviour_AsObject(registry)))
        ModelRegistry_UnloadAll(registry);
    // With the flag down, a second Close before the next Prepare doesn't unload a model the app
    // has shown since.
    self->ownModel = false;
}

void PartQuestionView_LogOpened() { QuestionView_LogAnswer(kavrin_string_new(kPartQuestionOpenedLabel)); }

// Runs the player's own script rather than the one of a question set, and doesn't wait for it.
// Without a live player nothing happens.
void PartQuestionView_PlayDefaultSequence()
{
    SequencePlayer* player = SequencePlayer_get_Instance();
    if (player == nullptr || !QViewAlive(SingletonBehaviour_AsObject(player)))
        return;
    MonoBehaviour_StartCoroutine(&player->base.base, SequencePlayer_RunScript(player, player->script, true, true));
}
}

using namespace App;

// QViewMethod looks the virtual methods up by the names and parameter counts registered here, so
// renaming one or changing its parameters means changing its Call function and the part view's
// override entry as well.
KAVRIN_BEGIN_CLASS(App_QuestionView, QuestionView, kAppScriptAssembly, "[System.Serializable] public class App.QuestionView")
    KAVRIN_FIELD(questionText, "public")
    KAVRIN_FIELD(panelObject, "public")
    KAVRIN_FIELD(contentPanel, "public")
    KAVRIN_FIELD(explanationText, "public")
    KAVRIN_FIELD(explanationObject, "public")
    KAVRIN_FIELD(feedbackText, "public")
    KAVRIN_FIELD(resultMarkText, "public")
    KAVRIN_FIELD(retryButton, "public")
    KAVRIN_FIELD(continueButton, "public")
    KAVRIN_FIELD(counterText, "public")
    KAVRIN_FIELD(animatedRoot, "public")
    KAVRIN_FIELD(answeredRight, "private")
    KAVRIN_METHOD(QuestionView_ctor, "public .ctor()")
    KAVRIN_METHOD(QuestionView_SetState, "public virtual SetState(state)")
    KAVRIN_METHOD(QuestionView_Close, "public virtual Close()")
    KAVRIN_METHOD(QuestionView_ShowRoutine, "public virtual ShowRoutine(question)")
    KAVRIN_METHOD(QuestionView_PrepareAnswers, "public virtual PrepareAnswers(question)")
    KAVRIN_METHOD(QuestionView_CheckAnswer, "public virtual CheckAnswer(question)")
    KAVRIN_METHOD(QuestionView_ShowAnswer, "public virtual ShowAnswer(question)")
    KAVRIN_METHOD(QuestionView_ResetLayout, "public virtual ResetLayout()")
    KAVRIN_METHOD(QuestionView_Prepare, "public virtual Prepare(question, onReady)")
    KAVRIN_METHOD(QuestionView_SetStatus, "public SetStatus(correct, mark)")
    KAVRIN_METHOD(QuestionView_Show, "public Show()")
    KAVRIN_METHOD(QuestionView_LogAnswer, "public static LogAnswer(label)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_PartQuestionView, PartQuestionView, kAppScriptAssembly, "[System.Serializable] public class App.PartQuestionView : App.QuestionView")
    KAVRIN_FIELD(showHiddenButton, "public")
    KAVRIN_FIELD(extraHeight, "public")
    KAVRIN_FIELD(initialPanelSize, "public")
    KAVRIN_FIELD(panelRect, "private")
    KAVRIN_FIELD(savedPanelWidth, "private")
    KAVRIN_FIELD(savedPanelHeight, "private")
    KAVRIN_FIELD(savedContentX, "private")
    KAVRIN_FIELD(savedContentY, "private")
    KAVRIN_FIELD(savedFeedbackX, "private")
    KAVRIN_FIELD(savedFeedbackY, "private")
    KAVRIN_FIELD(feedbackRoutine, "private")
    KAVRIN_FIELD(ownModel, "private")
    KAVRIN_METHOD(PartQuestionView_ctor, "public .ctor()")
    KAVRIN_METHOD(PartQuestionView_SetState, "public override SetState(state)")
    KAVRIN_METHOD(PartQuestionView_Close, "public override Close()")
    KAVRIN_METHOD(PartQuestionView_ShowRoutine, "public override ShowRoutine(question)")
    KAVRIN_METHOD(PartQuestionView_CheckAnswer, "public override CheckAnswer(question)")
    KAVRIN_METHOD(PartQuestionView_ShowAnswer, "public override ShowAnswer(question)")
    KAVRIN_METHOD(PartQuestionView_ResetLayout, "public override ResetLayout()")
    KAVRIN_METHOD(PartQuestionView_Prepare, "public override Prepare(question, onReady)")
    KAVRIN_METHOD(PartQuestionView_Grow, "private Grow(from, to)")
    KAVRIN_METHOD(PartQuestionView_LogOpened, "public static LogOpened()")
    KAVRIN_METHOD(PartQuestionView_PlayDefaultSequence, "public static PlayDefaultSequence()")
KAVRIN_END_CLASS()

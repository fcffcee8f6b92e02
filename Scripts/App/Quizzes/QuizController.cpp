// App.QuizController and App.StickyHeader: a quiz from its first question to its result screen.

#include "Scripts/App/Quizzes/QuizController.h"

#include "Scripts/App/Services/Analytics.h"
#include "Scripts/App/Services/AnalyticsEvents.h"
#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Quizzes/ChoiceQuestionView.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Base/MathUtil.h"
#include "Scripts/App/Viewer/ModelRegistry.h"
#include "Scripts/App/Quizzes/QuestionView.h"
#include "Scripts/App/Base/ScreenScale.h"
#include "Scripts/App/Screens/ScreenSwitcher.h"
#include "Scripts/App/Catalog/TopicTable.h"
#include "Scripts/Engine/AnimationModule/AnimationModule.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/UI/Selectable.h"
#include "Scripts/UI/Text.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <cmath>
#include <limits>
#include <string>

// Runs a quiz from its first question to its result list and, separately, stretches a panel while
// a marker sits low on the screen. StartQuiz stores the quiz, picks one of two views and hands it
// NextWithModel as the ready callback. An advance moves currentIndex and starts the view's show
// routine, or builds the results once the last question is passed. Answer records rightly answered
// questions by index in one set, from which the percentage, the result rows and the analytics band
// are worked out. Close drops the quiz data, so the current question can be read only between
// StartQuiz and Close.
KAVRIN_DECLARE_CLASS(HashSet_AppQuizAnswered);

namespace App
{
namespace
{
using namespace ZolvaEngine;

KAVRIN_EXTERN(QuizSetTrigger, "ZolvaEngine.Animator::SetTriggerString(System.String)", void(Animator*, kavrin::String*));
KAVRIN_EXTERN(QuizUnloadUnused, "ZolvaEngine.Resources::UnloadUnusedAssets()", AsyncOperation*());

// When openQuiz is set here, it replaces the catalogue lookup in OpenNextQuiz.
QuizHooks s_QuizHooks;

// The null test comes first, so the engine's own liveness check is only asked about a real
// pointer. That check covers an object the engine has destroyed while a field still points to it.
bool QuizAlive(Object* object) { return object != nullptr && Object_op_Implicit(object); }

kavrin::String* QuizText(const std::string& text) { return kavrin_string_new(text.c_str()); }

void QuizLog(const char* action, kavrin::String* label)
{
    AnalyticsEvents_LogEvent(kavrin_string_new(kQuizAnalyticsCategory), kavrin_string_new(action), label, -1);
}

// A label that is unassigned or destroyed is skipped silently, so a panel may leave out some of
// the quiz's texts.
void QuizSetText(UI::Text* text, kavrin::String* value)
{
    if (text != nullptr && QuizAlive(&text->base.base.base.base.base.base.base))
        UI::Text_Virtual_set_text(text, value);
}

// Looks the method up by its registered name with zero parameters. The name must therefore match
// the KAVRIN_METHOD entries at the end, and a name that is not found raises here instead of
// producing a delegate without a target method.
Events::EventCallback* QuizCallback(QuizController* self, const char* method)
{
    kavrin::Method* target = kavrin_class_get_method_from_name(App_QuizController, method, 0);
    if (target == nullptr)
        kavrin_raise_missing_method(method);
    return reinterpret_cast<Events::EventCallback*>(kavrin_delegate_new(ZolvaEngine_Events_EventCallback, reinterpret_cast<kavrin::Object*>(self), target));
}

// The button's run-time listeners become just this one.
void QuizBind(UI::Button* button, QuizController* self, const char* method)
{
    if (button == nullptr || button->m_OnClick == nullptr)
        return;
    // Clearing first keeps repeated binding harmless: QuizAdvance and Answer bind on each call,
    // and without this one click would run the method once per earlier binding.
    Events::ZolvaEventBase_RemoveAllListeners(&button->m_OnClick->base.base);
    static kavrin::Method* add = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "AddListener", 1);
    void* args[] = {QuizCallback(self, method)};
    kavrin_runtime_invoke(add, button->m_OnClick, args, nullptr);
}

// Null becomes an empty string, which lets QuizJoin take optional parts. The length is passed
// explicitly, so the copy does not depend on a terminator.
std::u16string QuizChars(kavrin::String* text)
{
    return text == nullptr ? std::u16string() : std::u16string(kavrin_string_chars(text), static_cast<size_t>(kavrin_string_length(text)));
}

kavrin::String* QuizJoin(std::initializer_list<kavrin::String*> parts)
{
    std::u16string out;
    for (kavrin::String* part : parts)
        out += QuizChars(part);
    return kavrin_string_new_utf16(out.data(), out.size());
}

// Empties the result list. It is called before new rows are built and again on Close, so rows of
// one quiz do not stay under the next.
void QuizDestroyRows(QuizController* self)
{
    if (self->resultListContent == nullptr || !QuizAlive(&self->resultListContent->base.base))
        return;
    // Counts down because detaching a row shortens the child list; going up would shift the
    // remaining rows and skip every second one.
    for (int32_t i = Transform_get_childCount(self->resultListContent) - 1; i >= 0; --i)
    {
        Transform* row = Transform_GetChild(self->resultListContent, i);
        // Detaching takes the row out of the list at once, whenever the destruction itself takes
        // effect, so the rows QuizFinish adds right afterwards are the only children.
        Transform_SetParent(row, nullptr, false);
        Object_Destroy(&Component_get_gameObject(&row->base)->base);
    }
}

// Builds one result row. A question answered right with an empty answer log shows just its text in
// thirdColor; otherwise the log is appended after a separator chosen by the verdict, and the row
// keeps the prefab's colour.
void QuizAddRow(QuizController* self, Question* question, bool right)
{
    if (self->resultRowPrefab == nullptr || self->resultListContent == nullptr)
        return;
    auto* row = reinterpret_cast<GameObject*>(Object_Instantiate(&self->resultRowPrefab->base));
    Transform_SetParent(GameObject_get_transform(row), self->resultListContent, false);
    Component* found = GameObject_GetComponentInChildrenOf(row, ZolvaEngine_UI_Text, true);
    if (found == nullptr)
        return;
    auto* text = reinterpret_cast<UI::Text*>(found);
    // The verdict alone does not show a first try, since a question answered right after a retry
    // is in the answered set too. The log tells them apart: right with an empty log is a first
    // try, right with entries is not.
    const bool firstTry = right && kavrin_string_length(question->answerLog) == 0;
    if (firstTry)
    {
        UI::Text_Virtual_set_text(text, question->text);
        UI::Graphic_Virtual_set_color(reinterpret_cast<UI::Graphic*>(text), self->thirdColor);
        return;
    }
    kavrin::String* separator = kavrin_string_new(right ? kQuizResultLogSeparator : kQuizResultWrongSeparator);
    UI::Text_Virtual_set_text(text, QuizJoin({question->text, separator, question->answerLog}));
}

void QuizInvokeDone(QuizController* self, float percent)
{
    if (self->onDone != nullptr)
        kavrin::InvokeDelegate<void>(&self->onDone->base, percent);
}

// Fills the result screen, closes the view, logs the outcome and reports the score. The callback
// comes last, so its receiver runs after the rows and texts are in place.
void QuizFinish(QuizController* self)
{
    const int32_t count = QuizController_QuestionCount(self);
    const int32_t right = self->answered ? kavrin::hashset_detail::GetCount(self->answered) : 0;
    QuizLog(kQuizFinishedAction, nullptr);
    const int32_t percent = QuizController_Percent(right, count);
    QuizSetText(self->resultPercentText, QuizText(std::to_string(percent) + kQuizPercentSuffix));
    QuizSetText(self->resultSummaryText,
                QuizJoin({kavrin_string_new(kQuizSummaryFirst), QuizText(std::to_string(right)), kavrin_string_new(kQuizSummarySeparator),
                          QuizText(std::to_string(count)), kavrin_string_new(kQuizSummarySecond), Localizer_Translate(kavrin_string_new(kQuizSummaryKey)),
                          kavrin_string_new(kQuizSummaryThird)}));
    QuizDestroyRows(self);
    // The loop index is the question's position in the quiz, the same number Answer puts in the
    // set, so Contains gives that question's verdict.
    for (int32_t i = 0; i < count; ++i)
        QuizAddRow(self, kavrin::list_detail::GetItem(self->quizData->questions, i), kavrin::hashset_detail::Contains(self->answered, i));
    if (self->currentView != nullptr)
        QuestionView_CallClose(self->currentView);
    QuizLog(kQuizCompletedAction, self->quizName);
    // The band is used directly as an array index, so kQuizBandActions needs an entry for each
    // value from 0 to 3.
    QuizLog(kQuizBandActions[QuizController_Band(right, count)], self->quizName);
    if (self->currentView != nullptr && self->currentView->panelObject != nullptr && QuizAlive(&self->currentView->panelObject->base))
    {
        Component* animator = GameObject_GetComponentOf(self->currentView->panelObject, ZolvaEngine_Animator);
        if (animator != nullptr && QuizAlive(&animator->base))
            QuizSetTrigger(reinterpret_cast<Animator*>(animator), kavrin_string_new(kQuizResultTrigger));
    }
    QuizInvokeDone(self, static_cast<float>(percent));
}

// Moves to the next question or to the results. With 3 questions the index goes -1, 0, 1, 2, and
// the call made at 2 finishes the quiz. With no questions, -1 is not below 0 - 1, so the first
// call finishes at once. The host decides which behaviour owns the show coroutine.
void QuizAdvance(QuizController* self, MonoBehaviour* host)
{
    if (self->currentView != nullptr)
        QuizBind(self->currentView->continueButton, self, "Next");
    const int32_t count = QuizController_QuestionCount(self);
    if (self->currentIndex < count - 1)
    {
        // The index must move before the show routine is created, because get_CurrentQuestion
        // reads it to choose the question passed along.
        QuizController_SetIndex(self, self->currentIndex + 1);
        MonoBehaviour_StartCoroutine(host, QuestionView_CallShowRoutine(self->currentView, QuizController_get_CurrentQuestion(self)));
        // currentIndex has already moved on here: with 3 questions the flag becomes true when the
        // index is 2, as 2 + 1 equals the count.
        self->isLastQuestion = self->currentIndex + 1 == count;
        return;
    }
    QuizFinish(self);
}
}

void QuizController_SetHooks(const QuizHooks& hooks) { s_QuizHooks = hooks; }

// Index -1 means that no question has been shown yet; StartQuiz returns to the same value, so the
// first advance lands on question 0.
void QuizController_ctor(QuizController* self)
{
    self->thirdColor = kQuizThirdColor;
    self->currentIndex = -1;
}

QuizController* QuizController_get_Instance() { return SingletonBehaviour_get_Instance<QuizController>(); }

void QuizController_Awake(QuizController* self) { SingletonBehaviour_Awake(self); }

bool QuizController_get_IsLastQuestion(QuizController* self) { return self->isLastQuestion; }

// Picks the behaviour that runs the prepare routine and the first show routine: the model registry
// while it is alive, otherwise the controller itself.
MonoBehaviour* QuizController_Host(QuizController* self)
{
    ModelRegistry* registry = ModelRegistry_get_Instance();
    if (registry != nullptr && QuizAlive(SingletonBehaviour_AsObject(registry)))
        return &registry->base.base;
    return &self->base.base;
}

// Missing data or a missing question list counts as 0 questions, which the counter, the advance,
// the band and the percentage all accept.
int32_t QuizController_QuestionCount(QuizController* self)
{
    if (self->quizData == nullptr || self->quizData->questions == nullptr)
        return 0;
    return kavrin::list_detail::GetCount(self->quizData->questions);
}

// Sets up the state for one quiz, then waits for the view to prepare. No question is shown here:
// the view receives NextWithModel as its ready callback, and that call advances from -1 to
// question 0.
kavrin::IEnumerator* QuizController_StartQuiz(QuizController* self, int32_t index, QuestionSet* data, kavrin::String* name, bool isPartQuiz,
                                             kavrin::String* title, QuizScoreCallback* onDone, bool isLast)
{
    QuizLog(kQuizStartAction, QuizText(std::to_string(index)));
    self->quizData = data;
    self->quizName = name;
    self->quizIndex = index;
    // The null test on the derived view comes before taking the address of its base, so a view
    // that was not assigned stays null and is caught by the check below.
    self->currentView = isPartQuiz ? (self->partView != nullptr ? &self->partView->base : nullptr)
                                   : (self->choiceView != nullptr ? &self->choiceView->base : nullptr);
    if (self->currentView == nullptr)
    {
        Debug_LogText(LogType::Error, isPartQuiz ? "QuizController: the quiz has no part question view" : "QuizController: the quiz has no choice question view",
                      nullptr);
        co_return;
    }
    QuizSetText(self->titleText, title);
    QuizSetText(self->headerTitleText, QuestionView_IsNoBreakLanguage(Localizer_GetCurrentLanguage()) ? QuestionView_NoBreakText(title) : title);
    QuizSetText(self->resultTitleText, title);
    // Comes after quizData and currentView are set, because SetIndex writes the counter from both.
    // For a quiz of 10 questions the labels read "0 / 10" until the first advance.
    QuizController_SetIndex(self, -1);
    // A fresh set for each quiz keeps right answers of an earlier run out of this score.
    self->answered = reinterpret_cast<kavrin::HashSet<int32_t>*>(kavrin_object_new(HashSet_AppQuizAnswered));
    self->onDone = onDone;
    if (self->nextQuizButton != nullptr && QuizAlive(&self->nextQuizButton->base.base.base.base.base.base))
    {
        // For the last quiz the button is only switched off and its listeners are left alone;
        // otherwise it is bound to OpenNextQuiz.
        UI::Selectable_set_interactable(&self->nextQuizButton->base, !isLast);
        if (!isLast)
            QuizBind(self->nextQuizButton, self, "OpenNextQuiz");
    }
    co_yield MonoBehaviour_StartCoroutine(QuizController_Host(self),
                                          QuestionView_CallPrepare(self->currentView, &data->header, QuizCallback(self, "NextWithModel")));
}

void QuizController_OpenNextQuiz(QuizController* self)
{
    const int32_t next = self->quizIndex + 1;
    if (s_QuizHooks.openQuiz != nullptr)
    {
        s_QuizHooks.openQuiz(next);
        return;
    }
    // A quiz's index is its row in the catalogue's scored list, so the next quiz is the next row;
    // the button is off after a chapter's last quiz, where a chapter marker follows.
    kavrin::List<CatalogItem*>* scored = TopicTable_GetList(TopicTable_get_Instance(), 1);
    // Both bounds are tested before the list is read. With 5 rows and quizIndex 4, next is 5,
    // which is outside the list, so item stays null and the warning below is logged.
    CatalogItem* item = next > 0 && next < kavrin::list_detail::GetCount(scored) ? kavrin::list_detail::GetItem(scored, next) : nullptr;
    // The type test turns a row of another kind, such as a chapter marker, into null, so only a
    // scored entry is opened.
    auto* entry = item != nullptr ? reinterpret_cast<ScoredEntry*>(kavrin_object_isinst(&item->header, App_ScoredEntry)) : nullptr;
    if (entry == nullptr)
    {
        Debug_LogText(LogType::Warning, ("QuizController: the catalogue has no quiz after row " + std::to_string(self->quizIndex)).c_str(), nullptr);
        return;
    }
    CatalogEntry_StartOnHost(CatalogEntry_CallOpen(&entry->base.base, nullptr));
}

// Turns the zero-based index into a one-based count: index 0 of 12 gives "1 / 12", and the
// starting index -1 gives "0 / 12".
std::string QuizController_CounterText(int32_t index, int32_t count) { return std::to_string(index + 1) + " / " + std::to_string(count); }

// The one place that changes currentIndex after construction, so the controller's counter and the
// view's counter stay in step with it. Without quiz data the controller's counter is blanked and
// the view's is left as it was.
void QuizController_SetIndex(QuizController* self, int32_t index)
{
    self->currentIndex = index;
    kavrin::String* text = self->quizData != nullptr ? QuizText(QuizController_CounterText(index, QuizController_QuestionCount(self)))
                                                     : kavrin_string_empty();
    QuizSetText(self->counterText, text);
    if (self->quizData != nullptr && self->currentView != nullptr)
        QuizSetText(self->currentView->counterText, text);
}

// Raises a null reference when no quiz is loaded, which includes the time after Close. The index
// must already have been advanced past -1.
Question* QuizController_get_CurrentQuestion(QuizController* self)
{
    if (self->quizData == nullptr)
        kavrin_raise_null_reference();
    return kavrin::list_detail::GetItem(self->quizData->questions, self->currentIndex);
}

// Has the view check the answer and reads the verdict back from answeredRight. A right question is
// stored by index, so being right twice still counts once, and a later wrong answer does not take
// it out.
void QuizController_Answer(QuizController* self)
{
    Question* question = QuizController_get_CurrentQuestion(self);
    // Cleared first because the flag still holds the verdict of an earlier check; if the view sets
    // no new one, the answer counts as not right.
    self->currentView->answeredRight = false;
    QuestionView_CallCheckAnswer(self->currentView, question);
    if (self->currentView->answeredRight)
        kavrin::hashset_detail::Add(self->answered, self->currentIndex);
    QuizBind(self->currentView->retryButton, self, "Answer");
    QuizLog(kQuizAnswerAction, nullptr);
}

void QuizController_Next(QuizController* self) { QuizAdvance(self, &self->base.base); }

// The ready callback of StartQuiz. It differs from Next only in the host of the show coroutine,
// and since QuizAdvance binds the continue button to Next, the questions reached with that button
// run on the controller.
void QuizController_NextWithModel(QuizController* self) { QuizAdvance(self, QuizController_Host(self)); }

// Takes a shown flag and acts only on true. The answered set is not touched, so looking at the
// solution does not change the score.
void QuizController_ShowAnswer(QuizController* self, bool shown)
{
    if (!shown)
        return;
    QuestionView_CallShowAnswer(self->currentView, QuizController_get_CurrentQuestion(self));
    QuizLog(kQuizShowAnswerAction, nullptr);
}

// Lets go of the quiz. The rows and the data reference are dropped before the unload and the
// collection, so that these can reclaim what the quiz was holding.
void QuizController_Close(QuizController* self)
{
    QuizDestroyRows(self);
    self->quizData = nullptr;
    if (self->currentView != nullptr)
        QuestionView_CallClose(self->currentView);
    QuizUnloadUnused();
    kavrin_gc_collect(-1);
    ScreenSwitcher* switcher = ScreenSwitcher_get_Instance();
    // Takes off the listener that OpenFromMenu added, matched by target and method, so Close does
    // not run again on later screen transitions.
    if (ScreenSwitcher_IsAlive(switcher))
        Events::ZolvaEventBase_RemoveListener(&ScreenSwitcher_get_TransitionFinished(switcher)->base, reinterpret_cast<kavrin::Object*>(self),
                                              reinterpret_cast<intptr_t>(kavrin_class_get_method_from_name(App_QuizController, "Close", 0)));
}

void QuizController_OpenFromMenu(QuizController* self)
{
    QuizLog(kQuizMenuAction, nullptr);
    ScreenSwitcher* switcher = ScreenSwitcher_get_Instance();
    if (!ScreenSwitcher_IsAlive(switcher))
    {
        Debug_LogText(LogType::Warning, "QuizController: there is no screen switcher to open the quiz", nullptr);
        return;
    }
    static kavrin::Method* add = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "AddListener", 1);
    // Close is registered before the transition is requested, so it is in place when that
    // transition reports its end. Close then removes itself, which makes this a one-time listener.
    void* args[] = {QuizCallback(self, "Close")};
    kavrin_runtime_invoke(add, ScreenSwitcher_get_TransitionFinished(switcher), args, nullptr);
    ScreenSwitcher_TransitionByKeys(switcher, kavrin_string_new(kQuizMenuScreenKey), kavrin_string_new(kQuizScreenKey));
}

void QuizController_LogScreen(QuizController*)
{
    Analytics* analytics = Analytics_get_Instance();
    if (analytics != nullptr && QuizAlive(SingletonBehaviour_AsObject(analytics)))
        AnalyticsEvents_LogScreen(kavrin_string_new(kQuizScreenName));
}

// Sorts the share of right answers into four bands. The first two limits are inclusive and the
// third is not: 4 of 8 gives 0, 6 of 8 gives 1, 8 of 9 (about 0.89) gives 2 and 9 of 10 gives 3.
// An empty quiz has share 0 and falls in band 0.
int32_t QuizController_Band(int32_t right, int32_t count)
{
    const float share = count > 0 ? static_cast<float>(right) / static_cast<float>(count) : 0.0f;
    if (share <= 0.5f)
        return 0;
    if (share <= 0.75f)
        return 1;
    if (share < 0.9f)
        return 2;
    return 3;
}

int32_t QuizController_Percent(int32_t right, int32_t count) { return count > 0 ? MathUtil_PercentOfInts(right, count) : 0; }

// ---- the sticky header -----------------------------------------------------------------------------

float StickyHeader_PinnedHeight(float markerY, float headerY, float scale)
{
    // The negated comparison also sends a NaN position to the "do not pin" result, and the scale
    // test keeps the division below from dividing by zero.
    if (!(markerY + scale * -31.0f < 0.0f) || scale == 0.0f)
        return std::numeric_limits<float>::quiet_NaN();
    return (headerY - markerY + scale * 40.0f) / scale;
}

// Remembers the panel's height and position before Update can stretch it; Reset puts these values
// back.
void StickyHeader_Start(StickyHeader* self)
{
    if (self->panel == nullptr)
        return;
    self->storedHeight = RectTransform_get_sizeDelta(self->panel).y;
    const Vector2 position = RectTransform_get_anchoredPosition(self->panel);
    self->storedX = position.x;
    self->storedY = position.y;
}

void StickyHeader_Update(StickyHeader* self)
{
    if (self->panel == nullptr || self->marker == nullptr || self->header == nullptr)
        return;
    const float scale = ScreenScale_get_Factor();
    const float height = StickyHeader_PinnedHeight(Transform_get_position(self->marker).y, Transform_get_position(self->header).y, scale);
    // Leaves the panel as it is and does not shrink it, so the last pinned height stays until
    // Reset is called.
    if (std::isnan(height))
        return;
    if (self->pinning != nullptr)
        Behaviour_set_enabled(self->pinning, true);
    RectTransform_SetSizeWithCurrentAnchors(self->panel, 1, height);
}

// Restores the stored size and position and switches the pinning behaviour off. While the marker
// is still below the limit, the next Update pins the panel again.
void StickyHeader_Reset(StickyHeader* self)
{
    if (self->panel != nullptr)
    {
        RectTransform_SetSizeWithCurrentAnchors(self->panel, 1, self->storedHeight);
        RectTransform_set_anchoredPosition(self->panel, Vector2{self->storedX, self->storedY});
    }
    if (self->pinning != nullptr)
        Behaviour_set_enabled(self->pinning, false);
}

// Clears the singleton and the hooks together, as both are static state that would otherwise carry
// over from one test to the next.
void QuizController_ResetForTests()
{
    SingletonBehaviour_ResetForTests<QuizController>();
    s_QuizHooks = {};
}
}

using namespace App;

// The set type that StartQuiz allocates, holding question indexes. In the tables below, the method
// names are also lookup keys: QuizCallback finds "Next", "NextWithModel", "Answer", "OpenNextQuiz"
// and "Close" by them, so a rename has to be made in both places.
KAVRIN_HASHSET_INSTANCE(HashSet_AppQuizAnswered, int32_t, "int", kAppScriptAssembly)
KAVRIN_DELEGATE(App_QuizScoreCallback, QuizScoreCallback, kAppScriptAssembly, "public sealed class App.QuizScoreCallback", void(float))

KAVRIN_BEGIN_CLASS(App_QuizController, QuizController, kAppScriptAssembly, "public class App.QuizController : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(isLastQuestion, "private")
    KAVRIN_FIELD(counterText, "[ZolvaEngine.SerializeField] public")
    KAVRIN_FIELD(resultPercentText, "[ZolvaEngine.SerializeField] public")
    KAVRIN_FIELD(resultSummaryText, "[ZolvaEngine.SerializeField] public")
    KAVRIN_FIELD(resultListContent, "[ZolvaEngine.SerializeField] public")
    KAVRIN_FIELD(resultRowPrefab, "[ZolvaEngine.SerializeField] public")
    KAVRIN_FIELD(correctColor, "[ZolvaEngine.SerializeField] public")
    KAVRIN_FIELD(wrongColor, "[ZolvaEngine.SerializeField] public")
    KAVRIN_FIELD(thirdColor, "public")
    KAVRIN_FIELD(choiceView, "public")
    KAVRIN_FIELD(partView, "public")
    KAVRIN_FIELD(titleText, "[ZolvaEngine.SerializeField] public")
    KAVRIN_FIELD(headerTitleText, "[ZolvaEngine.SerializeField] public")
    KAVRIN_FIELD(resultTitleText, "[ZolvaEngine.SerializeField] public")
    KAVRIN_FIELD(quizName, "private")
    KAVRIN_FIELD(quizData, "private")
    KAVRIN_FIELD(currentView, "private")
    KAVRIN_FIELD(currentIndex, "private")
    KAVRIN_FIELD(answered, "private System.Collections.Generic.HashSet`1<int>")
    KAVRIN_FIELD(onDone, "private")
    KAVRIN_FIELD(nextQuizButton, "[ZolvaEngine.SerializeField] public")
    KAVRIN_FIELD(quizIndex, "private")
    KAVRIN_METHOD(QuizController_ctor, "public .ctor()")
    KAVRIN_METHOD(QuizController_Awake, "private Awake()")
    KAVRIN_METHOD(QuizController_get_IsLastQuestion, "public get_IsLastQuestion()")
    KAVRIN_METHOD(QuizController_StartQuiz, "public StartQuiz(index, data, name, isPartQuiz, title, onDone, isLast)")
    KAVRIN_METHOD(QuizController_SetIndex, "public SetIndex(index)")
    KAVRIN_METHOD(QuizController_get_CurrentQuestion, "public get_CurrentQuestion()")
    KAVRIN_METHOD(QuizController_Answer, "public Answer()")
    KAVRIN_METHOD(QuizController_Next, "public Next()")
    KAVRIN_METHOD(QuizController_NextWithModel, "public NextWithModel()")
    KAVRIN_METHOD(QuizController_ShowAnswer, "public ShowAnswer(shown)")
    KAVRIN_METHOD(QuizController_Close, "public Close()")
    KAVRIN_METHOD(QuizController_OpenFromMenu, "public OpenFromMenu()")
    KAVRIN_METHOD(QuizController_OpenNextQuiz, "private OpenNextQuiz()")
    KAVRIN_METHOD(QuizController_LogScreen, "public LogScreen()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_StickyHeader, StickyHeader, kAppScriptAssembly, "public class App.StickyHeader : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(panel, "[ZolvaEngine.SerializeField] public")
    KAVRIN_FIELD(marker, "[ZolvaEngine.SerializeField] public")
    KAVRIN_FIELD(header, "[ZolvaEngine.SerializeField] public")
    KAVRIN_FIELD(pinning, "[ZolvaEngine.SerializeField] public")
    KAVRIN_FIELD(storedHeight, "private")
    KAVRIN_FIELD(storedX, "private")
    KAVRIN_FIELD(storedY, "private")
    KAVRIN_METHOD(StickyHeader_Start, "private Start()")
    KAVRIN_METHOD(StickyHeader_Update, "private Update()")
    KAVRIN_METHOD(StickyHeader_Reset, "public Reset()")
KAVRIN_END_CLASS()

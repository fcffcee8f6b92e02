// App.ChoiceQuestionView: a choice question's answers as toggles.

#include "Scripts/App/Quizzes/ChoiceQuestionView.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Quizzes/QuizController.h"
#include "Scripts/App/Screens/ScreenSwitcher.h"
#include "Scripts/App/Widgets/ToggleBase.h"
#include "Scripts/Engine/AnimationModule/AnimationModule.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/UI/Image.h"
#include "Scripts/UI/Selectable.h"
#include "Scripts/UI/Text.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

// Runs a choice question on screen by pairing answer i with toggle i and comparing the toggles
// that are on with the question's correctIndex. Prepare first drops the questions the toggles
// cannot show, PrepareAnswers then fills and resets the toggles for one question, CheckAnswer
// locks them and colours the picks, and ShowAnswer reveals the right one. The toggles' isOn flags
// carry the pick between these steps, and the result colours come from the quiz controller. States
// 2 and 3 select the clip played on the content panel.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Sprite);

namespace App
{
namespace
{
using namespace ZolvaEngine;

KAVRIN_EXTERN(ChoicePlay, "ZolvaEngine.Animation::Play(System.String,ZolvaEngine.PlayMode)", bool(Animation*, kavrin::String*, PlayMode));

bool ChoiceAlive(Object* object) { return object != nullptr && Object_op_Implicit(object); }

// Gives the toggle for an answer index, raising a managed error for a missing array, an index
// outside it or an empty slot, so callers use the result without a null check.
ToggleBase* ChoiceToggle(ChoiceQuestionView* self, int32_t index)
{
    if (self->answerToggles == nullptr)
        kavrin_raise_null_reference();
    if (index < 0 || static_cast<uint32_t>(index) >= self->answerToggles->length)
        kavrin_raise_index_out_of_range();
    ToggleBase* toggle = self->answerToggles->data()[index];
    if (toggle == nullptr)
        kavrin_raise_null_reference();
    return toggle;
}

// A missing array counts as zero toggles, so loops bounded by this count do nothing where
// ChoiceToggle would raise.
int32_t ChoiceToggleCount(ChoiceQuestionView* self) { return self->answerToggles ? static_cast<int32_t>(self->answerToggles->length) : 0; }

// The toggle's target graphic doubles as its answer label: tinting it colours the answer, and its
// text is replaced when it is a UI text.
UI::Graphic* ChoiceLabel(ToggleBase* toggle) { return toggle->base.m_TargetGraphic; }

void ChoiceColorLabel(ToggleBase* toggle, Color color)
{
    if (UI::Graphic* label = ChoiceLabel(toggle); label != nullptr && ChoiceAlive(&label->base.base.base.base.base))
        UI::Graphic_Virtual_set_color(label, color);
}

void ChoiceSetToggleActive(ToggleBase* toggle, bool on) { GameObject_SetActive(Component_get_gameObject(reinterpret_cast<Component*>(toggle)), on); }

// A highlight text (the topic list's label class) keeps a bold style that a fresh answer drops.
void ChoiceClearBold(UI::Graphic* label)
{
    // The class is searched for once and the result kept, even when it is null; in that case this
    // function does nothing from then on.
    static kavrin::Class* highlight = kavrin_class_from_name_in_any_image("App", "HighlightText");
    if (highlight == nullptr || kavrin_object_isinst(&label->base.base.base.base.base.header, highlight) == nullptr)
        return;
    if (kavrin::Method* clear = kavrin_class_get_method_from_name(highlight, "ClearBold", 0))
        kavrin_runtime_invoke(clear, label, nullptr, nullptr);
}

// The strict way to the choice data: null raises, and so does a question of another class through
// the cast. WhyNotAskable and ShowPicture use the instance test instead, which gives null for
// another class.
ChoiceQuestion* ChoiceQuestionOf(Question* question)
{
    if (question == nullptr)
        kavrin_raise_null_reference();
    return reinterpret_cast<ChoiceQuestion*>(kavrin_object_castclass(&question->header, App_ChoiceQuestion));
}

int32_t ChoiceAnswerCount(Question* question) { return question->answers ? kavrin::list_detail::GetCount(question->answers) : 0; }

// Raises when the controller is missing or already destroyed, so callers can read its colours and
// flags directly.
QuizController* ChoiceController()
{
    QuizController* controller = QuizController_get_Instance();
    if (controller == nullptr || !ChoiceAlive(SingletonBehaviour_AsObject(controller)))
        kavrin_raise_null_reference();
    return controller;
}

void ChoicePlayOn(Animation* animation, const char* clip)
{
    if (animation != nullptr && ChoiceAlive(&animation->base.base.base))
        ChoicePlay(animation, kavrin_string_new(clip), PlayMode::StopSameLayer);
}
}

void ChoiceQuestionView_ctor(ChoiceQuestionView* self) { QuestionView_ctor(&self->base); }

kavrin::IEnumerator* ChoiceQuestionView_ShowRoutine(ChoiceQuestionView* self, Question* question)
{
    kavrin::IEnumerator* inner = QuestionView_ShowRoutine(&self->base, question);
    ScreenSwitcher* switcher = ScreenSwitcher_get_Instance();
    // The coroutines are started on the quiz controller rather than on this view, so a live
    // controller is needed in both branches below.
    MonoBehaviour* host = &ChoiceController()->base.base;
    // Without an animated root there is nothing to play the clips on: the routine runs directly.
    if (ScreenSwitcher_IsAlive(switcher) && self->base.animatedRoot != nullptr && ChoiceAlive(reinterpret_cast<Object*>(self->base.animatedRoot)))
        co_yield MonoBehaviour_StartCoroutine(host, ScreenSwitcher_PlayClipsAround(switcher, inner, self->base.animatedRoot,
                                                                                    kavrin_string_new(kChoiceShowClipFirst),
                                                                                    kavrin_string_new(kChoiceShowClipSecond)));
    else
        co_yield MonoBehaviour_StartCoroutine(host, inner);
}

// Returns an empty text for a question that can be asked, otherwise the reason it cannot. Prepare
// passes this test to the question set as its filter.
std::string ChoiceQuestionView_WhyNotAskable(ChoiceQuestionView* self, Question* question)
{
    const int32_t n = ChoiceAnswerCount(question);
    const int32_t toggles = ChoiceToggleCount(self);
    if (n == 0)
        return "it has no answers";
    // Each answer needs its own toggle: 5 answers on a view with 4 toggles are refused here,
    // because PrepareAnswers would otherwise raise at index 4.
    if (n > toggles)
        return std::to_string(n) + " answers, the view shows " + std::to_string(toggles);
    auto* choice = reinterpret_cast<ChoiceQuestion*>(kavrin_object_isinst(&question->header, App_ChoiceQuestion));
    if (choice == nullptr)
        return "it is no choice question";
    // The valid range is 0 to n - 1, so with 4 answers an index of 4 is refused. As n is at most
    // the toggle count by now, an accepted index is also a valid toggle index, which CheckAnswer
    // and ShowAnswer rely on.
    if (choice->correctIndex < 0 || choice->correctIndex >= n)
        return "its right answer is not among its answers";
    return {};
}

kavrin::IEnumerator* ChoiceQuestionView_Prepare(ChoiceQuestionView* self, kavrin::Object* data, Events::EventCallback* onReady)
{
    // A question the toggles cannot show, or one that cannot be answered right, is left out of the
    // quiz (logged) rather than stopping it half way with an index error.
    if (auto* set = reinterpret_cast<QuestionSet*>(data != nullptr ? kavrin_object_isinst(data, App_QuestionSet) : nullptr))
        QuestionSet_SkipQuestions(set, [self](Question* question) { return ChoiceQuestionView_WhyNotAskable(self, question); });
    // Covers the whole toggle array, not just the answers of one question, since no question has
    // been chosen yet.
    for (int32_t i = 0; i < ChoiceToggleCount(self); ++i)
    {
        ToggleBase* toggle = ChoiceToggle(self, i);
        ChoiceColorLabel(toggle, self->normalColor);
        if (UI::Graphic* label = ChoiceLabel(toggle))
            ChoiceClearBold(label);
    }
    // Called after the filtering and the label reset and before the yield, so the listener finds
    // both done.
    if (onReady != nullptr)
        kavrin::InvokeDelegate<void>(&onReady->base);
    co_yield nullptr;
}

// Shows the question's picture, or hides the image object when the question has no path, is no
// choice question or names a picture that cannot be loaded; only the last case logs a warning. A
// view without a picture image skips all of this.
void ChoiceQuestionView_ShowPicture(ChoiceQuestionView* self, Question* question)
{
    if (self->picture == nullptr || !ChoiceAlive(reinterpret_cast<Object*>(self->picture)))
        return;
    auto* choice = reinterpret_cast<ChoiceQuestion*>(kavrin_object_isinst(&question->header, App_ChoiceQuestion));
    kavrin::String* path = choice != nullptr ? choice->picture : nullptr;
    Sprite* sprite = nullptr;
    if (path != nullptr && kavrin_string_length(path) > 0)
    {
        auto* all = reinterpret_cast<kavrin::ArrayOf<Object*>*>(Resources_LoadAllOf(path, ZolvaEngine_Sprite));
        // Of everything loaded under the path, only the first entry is used.
        if (all != nullptr && all->length > 0 && (*all)[0] != nullptr)
            sprite = reinterpret_cast<Sprite*>((*all)[0]);
        else
            Debug_LogText(LogType::Warning, ("Quiz: the picture \"" + ScriptText(path) + "\" of a question is missing; the question shows none").c_str(),
                          nullptr);
    }
    // Set even when null, so the previous question's picture does not stay on the image.
    UI::Image_set_sprite(self->picture, sprite);
    GameObject* object = Component_get_gameObject(reinterpret_cast<Component*>(self->picture));
    if (GameObject_get_activeSelf(object) != (sprite != nullptr))
        GameObject_SetActive(object, sprite != nullptr);
}

// Puts one question on the view, undoing what CheckAnswer and ShowAnswer left on the toggles. With
// 4 toggles and 3 answers, toggles 0 to 2 are filled and shown, and toggle 3 is cleared and hidden
// by the second loop.
void ChoiceQuestionView_PrepareAnswers(ChoiceQuestionView* self, Question* question)
{
    ChoiceQuestionView_ShowPicture(self, question);
    const int32_t n = ChoiceAnswerCount(question);
    for (int32_t i = 0; i < n; ++i)
    {
        ToggleBase* toggle = ChoiceToggle(self, i);
        ChoiceSetToggleActive(toggle, true);
        ToggleBase_SetIsOn(toggle, false);
        // Lifts the lock that CheckAnswer puts on each answer toggle.
        UI::Selectable_set_interactable(&toggle->base, true);
        ChoiceColorLabel(toggle, self->normalColor);
        UI::Graphic* label = ChoiceLabel(toggle);
        // The label is only known to be a graphic, so its class is tested before the cast; a label
        // of another kind keeps its content.
        if (label != nullptr && kavrin_object_isinst(&label->base.base.base.base.base.header, ZolvaEngine_UI_Text) != nullptr)
            UI::Text_Virtual_set_text(reinterpret_cast<UI::Text*>(label), kavrin::list_detail::GetItem(question->answers, i));
    }
    for (int32_t i = n; i < ChoiceToggleCount(self); ++i)
    {
        ToggleBase* toggle = ChoiceToggle(self, i);
        ToggleBase_SetIsOn(toggle, false);
        ChoiceColorLabel(toggle, self->normalColor);
        ChoiceSetToggleActive(toggle, false);
    }
    // The sticky header is optional: a missing object or component just skips the reset.
    if (self->stickyHeaderObject != nullptr && ChoiceAlive(&self->stickyHeaderObject->base))
    {
        Component* sticky = GameObject_GetComponentOf(self->stickyHeaderObject, App_StickyHeader);
        if (sticky != nullptr && ChoiceAlive(&sticky->base))
            StickyHeader_Reset(reinterpret_cast<StickyHeader*>(sticky));
    }
}

// Judges the pick. With correctIndex 2 and toggle 0 on, toggle 0 turns the wrong colour, its
// answer text is logged, state 3 is set and the status is given as not correct.
void ChoiceQuestionView_CheckAnswer(ChoiceQuestionView* self, Question* question)
{
    ChoiceQuestion* choice = ChoiceQuestionOf(question);
    QuizController* controller = ChoiceController();
    const int32_t n = ChoiceAnswerCount(question);
    for (int32_t i = 0; i < n; ++i)
    {
        ToggleBase* toggle = ChoiceToggle(self, i);
        // Done before the isOn test so that the unpicked answers are locked too.
        UI::Selectable_set_interactable(&toggle->base, false);
        if (!toggle->isOn)
            continue;
        if (i == choice->correctIndex)
        {
            ChoiceColorLabel(toggle, controller->correctColor);
            continue;
        }
        ChoiceColorLabel(toggle, controller->wrongColor);
        Question_LogAnswer(question, kavrin::list_detail::GetItem(question->answers, i));
        QuestionView_CallSetState(&self->base, 3);
    }
    // Read from the right answer's toggle after the loop, so picking nothing also counts as not
    // correct.
    const bool correct = ChoiceToggle(self, choice->correctIndex)->isOn;
    QuestionView_SetStatus(&self->base, correct, controller->isLastQuestion);
}

// Reveals the right answer and retires the retry button. The order matters: picks lose their
// colour while isOn still marks them, and only then is the right toggle switched on and coloured.
void ChoiceQuestionView_ShowAnswer(ChoiceQuestionView* self, Question* question)
{
    ChoiceQuestion* choice = ChoiceQuestionOf(question);
    QuizController* controller = ChoiceController();
    UI::Button* retry = self->base.retryButton;
    // Checked before anything is changed, so a view without the button raises with its toggles
    // untouched.
    if (retry == nullptr)
        kavrin_raise_null_reference();
    UI::Selectable_set_interactable(&retry->base, false);
    QuestionView_Show(&self->base);
    // The first toggle stands for all of them when looking up the group, so the view needs at
    // least one toggle here.
    ToggleGroupOverride* group = ChoiceToggle(self, 0)->group;
    if (group != nullptr && group->toggles != nullptr)
    {
        for (int32_t i = 0; i < kavrin::list_detail::GetCount(group->toggles); ++i)
        {
            ToggleBase* member = kavrin::list_detail::GetItem(group->toggles, i);
            // Only toggles that are on are reset, as CheckAnswer colours no others.
            if (member != nullptr && member->isOn)
                ChoiceColorLabel(member, self->normalColor);
        }
    }
    else
    {
        // Toggles without a group: every answer toggle that is on counts as the group's.
        for (int32_t i = 0; i < ChoiceToggleCount(self); ++i)
        {
            if (ChoiceToggle(self, i)->isOn)
                ChoiceColorLabel(ChoiceToggle(self, i), self->normalColor);
        }
    }
    ToggleBase* right = ChoiceToggle(self, choice->correctIndex);
    ToggleBase_SetIsOn(right, true);
    // Has to follow the reset above: if the user had picked the right answer, that reset would
    // paint it back to the normal colour.
    ChoiceColorLabel(right, controller->correctColor);
    GameObject_SetActive(Component_get_gameObject(reinterpret_cast<Component*>(retry)), false);
    QuestionView_CallSetState(&self->base, 2);
}

// Only states 3 (a wrong pick) and 2 (the answer shown) have a clip; other values leave the panel
// as it is, and so does a missing or destroyed content panel.
void ChoiceQuestionView_SetState(ChoiceQuestionView* self, int32_t state)
{
    if (state == 3)
        ChoicePlayOn(self->base.contentPanel, kChoiceStateWrongClip);
    else if (state == 2)
        ChoicePlayOn(self->base.contentPanel, kChoiceStateSolvedClip);
}

// Moves the content panel to the retry button's position; both must be set, or a null reference is
// raised before anything moves.
void ChoiceQuestionView_ResetLayout(ChoiceQuestionView* self)
{
    if (self->base.contentPanel == nullptr || self->base.retryButton == nullptr)
        kavrin_raise_null_reference();
    Transform* content = Component_get_transform(reinterpret_cast<Component*>(self->base.contentPanel));
    Transform* retry = Component_get_transform(reinterpret_cast<Component*>(self->base.retryButton));
    Transform_set_position(content, Transform_get_position(retry));
}

void ChoiceQuestionView_LogOpened() { QuestionView_LogAnswer(kavrin_string_new(kChoiceOpenedLabel)); }

// Needs no view; the index is returned as stored, and a null question or one of another class
// raises.
int32_t ChoiceQuestionView_GetRightIndex(Question* question) { return ChoiceQuestionOf(question)->correctIndex; }
}

using namespace App;

// Helpers such as ChoiceQuestionView_WhyNotAskable and ChoiceQuestionView_ShowPicture are not
// listed, as they are called only directly from the functions above.
KAVRIN_BEGIN_CLASS(App_ChoiceQuestionView, ChoiceQuestionView, kAppScriptAssembly, "[System.Serializable] public class App.ChoiceQuestionView : App.QuestionView")
    KAVRIN_FIELD(answerToggles, "public App.ToggleBase[]")
    KAVRIN_FIELD(normalColor, "public")
    KAVRIN_FIELD(stickyHeaderObject, "public")
    KAVRIN_FIELD(picture, "public")
    KAVRIN_METHOD(ChoiceQuestionView_ctor, "public .ctor()")
    KAVRIN_METHOD(ChoiceQuestionView_SetState, "public override SetState(state)")
    KAVRIN_METHOD(ChoiceQuestionView_ShowRoutine, "public override ShowRoutine(question)")
    KAVRIN_METHOD(ChoiceQuestionView_PrepareAnswers, "public override PrepareAnswers(question)")
    KAVRIN_METHOD(ChoiceQuestionView_CheckAnswer, "public override CheckAnswer(question)")
    KAVRIN_METHOD(ChoiceQuestionView_ShowAnswer, "public override ShowAnswer(question)")
    KAVRIN_METHOD(ChoiceQuestionView_ResetLayout, "public override ResetLayout()")
    KAVRIN_METHOD(ChoiceQuestionView_Prepare, "public override Prepare(question, onReady)")
    KAVRIN_METHOD(ChoiceQuestionView_LogOpened, "public static LogOpened()")
    KAVRIN_METHOD(ChoiceQuestionView_GetRightIndex, "public static GetRightIndex(question)")
KAVRIN_END_CLASS()

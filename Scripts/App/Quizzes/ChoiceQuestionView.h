#pragma once

// App.ChoiceQuestionView: the question view of a choice question. The answers are a column of
// toggles labelled with the answer texts; checking colours the chosen answer right or wrong, locks
// the toggles and logs a wrong answer's text; revealing switches the right answer on.

#include "Scripts/App/Quizzes/QuestionView.h"

namespace App
{
struct ToggleBase;

inline constexpr const char kChoiceShowClipFirst[] = "ChoiceHide";
inline constexpr const char kChoiceShowClipSecond[] = "ChoiceShow";
inline constexpr const char kChoiceStateWrongClip[] = "ChoiceWrong";
inline constexpr const char kChoiceStateSolvedClip[] = "ChoiceSolved";
inline constexpr const char kChoiceOpenedLabel[] = "ChoiceQuestion";

struct ChoiceQuestionView
{
    QuestionView base;
    kavrin::ArrayOf<ToggleBase*>* answerToggles;
    ZolvaEngine::Color normalColor;
    ZolvaEngine::GameObject* stickyHeaderObject;
};

void ChoiceQuestionView_ctor(ChoiceQuestionView* self);
kavrin::IEnumerator* ChoiceQuestionView_ShowRoutine(ChoiceQuestionView* self, Question* question);
kavrin::IEnumerator* ChoiceQuestionView_Prepare(ChoiceQuestionView* self, kavrin::Object* question, ZolvaEngine::Events::EventCallback* onReady);
void ChoiceQuestionView_PrepareAnswers(ChoiceQuestionView* self, Question* question);
void ChoiceQuestionView_CheckAnswer(ChoiceQuestionView* self, Question* question);
void ChoiceQuestionView_ShowAnswer(ChoiceQuestionView* self, Question* question);
void ChoiceQuestionView_SetState(ChoiceQuestionView* self, int32_t state);
void ChoiceQuestionView_ResetLayout(ChoiceQuestionView* self);
void ChoiceQuestionView_LogOpened();
int32_t ChoiceQuestionView_GetRightIndex(Question* question);
}

KAVRIN_DECLARE_CLASS(App_ChoiceQuestionView);

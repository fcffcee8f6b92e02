#pragma once

// App.ChoiceQuestionView: the question view of a choice question. The answers are a column of
// toggles labelled with the answer texts; checking colours the chosen answer right or wrong, locks
// the toggles and logs a wrong answer's text; revealing switches the right answer on.

#include "Scripts/App/Quizzes/QuestionView.h"

#include <string>

namespace ZolvaEngine
{
namespace UI
{
struct Image;
}
}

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
    // Shows a question's picture (the first sprite at its path), hidden for a question without one.
    ZolvaEngine::UI::Image* picture;
};

void ChoiceQuestionView_ctor(ChoiceQuestionView* self);
kavrin::IEnumerator* ChoiceQuestionView_ShowRoutine(ChoiceQuestionView* self, Question* question);
kavrin::IEnumerator* ChoiceQuestionView_Prepare(ChoiceQuestionView* self, kavrin::Object* question, ZolvaEngine::Events::EventCallback* onReady);
// Why the view cannot ask a question (no answers, more than its toggles, the right answer outside
// them); empty when it can. Prepare leaves such questions out of the set.
std::string ChoiceQuestionView_WhyNotAskable(ChoiceQuestionView* self, Question* question);
// Puts the question's picture on the view's image and shows it, or hides the image (no picture, or
// none at its path, which is logged).
void ChoiceQuestionView_ShowPicture(ChoiceQuestionView* self, Question* question);
void ChoiceQuestionView_PrepareAnswers(ChoiceQuestionView* self, Question* question);
void ChoiceQuestionView_CheckAnswer(ChoiceQuestionView* self, Question* question);
void ChoiceQuestionView_ShowAnswer(ChoiceQuestionView* self, Question* question);
void ChoiceQuestionView_SetState(ChoiceQuestionView* self, int32_t state);
void ChoiceQuestionView_ResetLayout(ChoiceQuestionView* self);
void ChoiceQuestionView_LogOpened();
int32_t ChoiceQuestionView_GetRightIndex(Question* question);
}

KAVRIN_DECLARE_CLASS(App_ChoiceQuestionView);

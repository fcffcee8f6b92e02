#pragma once

// App.QuestionView: the base of the quiz's question views, a plain object holding the widgets of
// one question panel. Its coroutines run on the quiz controller. The show routine fills the panel
// for a question and asks the view to lay out its answers; SetStatus shows the result of an
// answer. App.PartQuestionView is the view of a question answered by tapping a part of the 3D
// model: it loads the question's model, checks the selected part against the answer keys, shows
// the solution on the model and grows its panel when the answer was wrong.

#include "Scripts/App/Quizzes/QuestionSet.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include <functional>
#include <string>

namespace ZolvaEngine
{
struct Animation;
namespace UI
{
struct Text;
struct Button;
}
}

namespace App
{
// The explanation line: Translate(key 1) + text 1 + Translate(key 2) + text 2.
inline constexpr const char kQuestionExplainKeyFirst[] = "quiz.explain.first";
inline constexpr const char kQuestionExplainTextFirst[] = " ";
inline constexpr const char kQuestionExplainKeySecond[] = "quiz.explain.second";
inline constexpr const char kQuestionExplainTextSecond[] = "";
// Languages whose question texts keep their words on one line (spaces become no-break spaces and
// the line breaker re-wraps).
inline constexpr const char kQuestionNoBreakLanguageFirst[] = "ja";
inline constexpr const char kQuestionNoBreakLanguageSecond[] = "zh";
inline constexpr const char kQuestionMarkUnanswered[] = "?";
inline constexpr const char kQuestionMarkLast[] = "\u2713\u2713";
inline constexpr const char kQuestionMarkOther[] = "\u2713";
inline constexpr const char kQuestionRightKey[] = "quiz.right";
inline constexpr const char kQuestionWrongKey[] = "quiz.wrong";
inline constexpr const char kQuestionAnalyticsAction[] = "QuizAnswer";
inline constexpr const char kPartQuestionOpenedLabel[] = "PartQuestion";
// The two special part layers of a part question (the second when the question's flag is set).
inline constexpr const char kPartQuestionLayerFirst[] = "QuizParts";
inline constexpr const char kPartQuestionLayerSecond[] = "QuizPartsAlt";
// The panel clips: 0 and 1 on the content panel, 2 on the panel object and the content panel.
inline constexpr const char kPartQuestionClipFirst[] = "QuestionIn";
inline constexpr const char kPartQuestionClipSecond[] = "QuestionOut";
inline constexpr const char kPartQuestionClipThird[] = "PanelSolved";
inline constexpr const char kPartQuestionClipFourth[] = "ContentSolved";
inline constexpr float kPartQuestionGrowSeconds = 0.3f;
inline constexpr float kPartQuestionGrowFromY = 47.0f;
inline constexpr float kPartQuestionGrowToY = 91.0f;

struct QuestionView
{
    kavrin::Object header;
    ZolvaEngine::UI::Text* questionText;
    ZolvaEngine::GameObject* panelObject;
    ZolvaEngine::Animation* contentPanel;
    ZolvaEngine::UI::Text* explanationText;
    ZolvaEngine::GameObject* explanationObject;
    ZolvaEngine::UI::Text* feedbackText;
    ZolvaEngine::UI::Text* resultMarkText;
    ZolvaEngine::UI::Button* retryButton;
    ZolvaEngine::UI::Button* continueButton;
    ZolvaEngine::UI::Text* counterText;
    ZolvaEngine::Animation* animatedRoot;
    // The last SetStatus's verdict (the quiz counts the question right from it).
    bool answeredRight;
};

struct PartQuestionView
{
    QuestionView base;
    ZolvaEngine::Component* showHiddenButton;
    float extraHeight;
    ZolvaEngine::Vector2 initialPanelSize;
    ZolvaEngine::RectTransform* panelRect;
    float savedPanelWidth;
    float savedPanelHeight;
    float savedContentX;
    float savedContentY;
    float savedFeedbackX;
    float savedFeedbackY;
    ZolvaEngine::Coroutine* feedbackRoutine;
    // Whether the quiz named a scene of its own (loaded at Prepare, unloaded at Close).
    bool ownModel;
};

void QuestionView_ctor(QuestionView* self);
kavrin::IEnumerator* QuestionView_ShowRoutine(QuestionView* self, Question* question);
void QuestionView_SetStatus(QuestionView* self, bool correct, bool mark);
void QuestionView_Show(QuestionView* self);
void QuestionView_LogAnswer(kavrin::String* label);
void QuestionView_SetState(QuestionView* self, int32_t state);
// The view's close operation: hides its panel.
void QuestionView_Close(QuestionView* self);
kavrin::IEnumerator* QuestionView_Prepare(QuestionView* self, kavrin::Object* question, ZolvaEngine::Events::EventCallback* onReady);
void QuestionView_PrepareAnswers(QuestionView* self, Question* question);
void QuestionView_CheckAnswer(QuestionView* self, Question* question);
void QuestionView_ShowAnswer(QuestionView* self, Question* question);
void QuestionView_ResetLayout(QuestionView* self);

// Calls through the view's class.
void QuestionView_CallSetState(QuestionView* self, int32_t state);
void QuestionView_CallClose(QuestionView* self);
kavrin::IEnumerator* QuestionView_CallShowRoutine(QuestionView* self, Question* question);
kavrin::IEnumerator* QuestionView_CallPrepare(QuestionView* self, kavrin::Object* question, ZolvaEngine::Events::EventCallback* onReady);
void QuestionView_CallPrepareAnswers(QuestionView* self, Question* question);
void QuestionView_CallCheckAnswer(QuestionView* self, Question* question);
void QuestionView_CallShowAnswer(QuestionView* self, Question* question);
void QuestionView_CallResetLayout(QuestionView* self);

// The question text as the two no-break languages show it: spaces become U+00A0.
kavrin::String* QuestionView_NoBreakText(kavrin::String* text);
bool QuestionView_IsNoBreakLanguage(kavrin::String* code);
// The explanation line of the show routine.
kavrin::String* QuestionView_ExplanationText();

void PartQuestionView_ctor(PartQuestionView* self);
kavrin::IEnumerator* PartQuestionView_Prepare(PartQuestionView* self, kavrin::Object* question, ZolvaEngine::Events::EventCallback* onReady);
kavrin::IEnumerator* PartQuestionView_ShowRoutine(PartQuestionView* self, Question* question);
void PartQuestionView_SetState(PartQuestionView* self, int32_t state);
void PartQuestionView_CheckAnswer(PartQuestionView* self, Question* question);
void PartQuestionView_ShowAnswer(PartQuestionView* self, Question* question);
void PartQuestionView_ResetLayout(PartQuestionView* self);
void PartQuestionView_Close(PartQuestionView* self);
void PartQuestionView_LogOpened();
void PartQuestionView_PlayDefaultSequence();
kavrin::IEnumerator* PartQuestionView_Grow(PartQuestionView* self, ZolvaEngine::Vector2 from, ZolvaEngine::Vector2 to);
// Why a part question cannot be asked on a model (`modelHas` answers for a part key): no answers,
// or an answer naming a part the model lacks; empty when it can.
std::string PartQuestionView_WhyNotAskable(Question* question, const std::function<bool(kavrin::String*)>& modelHas);
// Whether the answer keys hold the selected part's key.
bool PartQuestionView_IsCorrect(Question* question, kavrin::String* selectedKey);
// The panel height for a question text of `lines` lines: unchanged below 3 lines, else one line
// height more per line past 2.
float PartQuestionView_FittedHeight(float height, int32_t lines, float lineHeight);
}

KAVRIN_DECLARE_CLASS(App_QuestionView);
KAVRIN_DECLARE_CLASS(App_PartQuestionView);

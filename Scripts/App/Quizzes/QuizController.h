#pragma once

// App.QuizController: runs a quiz. It starts a quiz with its question set, shows the questions one
// at a time in the choice or the part question view, counts the right answers, fills the result
// screen (percent, summary, one row per question) and logs the quiz's progress. It is also the
// coroutine host of the question views. App.StickyHeader keeps a header panel pinned while the
// content under it scrolls.

#include "Scripts/App/Quizzes/QuestionSet.h"
#include "Scripts/App/Base/SingletonBehaviour.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include "Platform/Kavrin/KavrinHashSet.h"

#include <string>

namespace ZolvaEngine
{
struct Behaviour;
namespace UI
{
struct Text;
struct Button;
}
}

namespace App
{
struct QuestionView;
struct ChoiceQuestionView;
struct PartQuestionView;

inline constexpr const char kQuizAnalyticsCategory[] = "Quiz";
inline constexpr const char kQuizStartAction[] = "QuizStart";
inline constexpr const char kQuizAnswerAction[] = "QuizCheck";
inline constexpr const char kQuizShowAnswerAction[] = "QuizShowAnswer";
inline constexpr const char kQuizFinishedAction[] = "QuizFinished";
inline constexpr const char kQuizCompletedAction[] = "QuizCompleted";
inline constexpr const char* kQuizBandActions[4] = {"QuizScore0to50", "QuizScore50to75", "QuizScore75to90", "QuizScore90to100"};
inline constexpr const char kQuizMenuAction[] = "QuizFromMenu";
inline constexpr const char kQuizScreenName[] = "Quiz";
inline constexpr const char kQuizMenuScreenKey[] = "Menu";
inline constexpr const char kQuizScreenKey[] = "Quiz";
inline constexpr const char kQuizPercentSuffix[] = "%";
// The summary: text 1, right count, separator, question count, text 2, Translate(key), text 3.
inline constexpr const char kQuizSummaryFirst[] = "<b>";
inline constexpr const char kQuizSummarySeparator[] = " / ";
inline constexpr const char kQuizSummarySecond[] = "</b> ";
inline constexpr const char kQuizSummaryKey[] = "quiz.summary";
inline constexpr const char kQuizSummaryThird[] = "";
inline constexpr const char kQuizResultWrongSeparator[] = "\n";
inline constexpr const char kQuizResultLogSeparator[] = " \u2014 ";
inline constexpr const char kQuizResultTrigger[] = "ShowResult";
// The third colour (the row of a question answered right at the first try).
inline constexpr ZolvaEngine::Color kQuizThirdColor = {0.2f, 0.6f, 0.2f, 1.0f};

// The completion callback: the quiz's result in percent.
struct QuizScoreCallback
{
    kavrin::corlib::Delegate base;
};

struct QuizController
{
    SingletonBehaviour<QuizController> base;
    bool isLastQuestion;
    ZolvaEngine::UI::Text* counterText;
    ZolvaEngine::UI::Text* resultPercentText;
    ZolvaEngine::UI::Text* resultSummaryText;
    ZolvaEngine::Transform* resultListContent;
    ZolvaEngine::GameObject* resultRowPrefab;
    ZolvaEngine::Color correctColor;
    ZolvaEngine::Color wrongColor;
    ZolvaEngine::Color thirdColor;
    ChoiceQuestionView* choiceView;
    PartQuestionView* partView;
    ZolvaEngine::UI::Text* titleText;
    ZolvaEngine::UI::Text* headerTitleText;
    ZolvaEngine::UI::Text* resultTitleText;
    kavrin::String* quizName;
    QuestionSet* quizData;
    QuestionView* currentView;
    int32_t currentIndex;
    kavrin::HashSet<int32_t>* answered;
    QuizScoreCallback* onDone;
    ZolvaEngine::UI::Button* nextQuizButton;
    int32_t quizIndex;
};

struct StickyHeader
{
    ZolvaEngine::MonoBehaviour base;
    ZolvaEngine::RectTransform* panel;
    ZolvaEngine::Transform* marker;
    ZolvaEngine::Transform* header;
    ZolvaEngine::Behaviour* pinning;
    float storedHeight;
    float storedX;
    float storedY;
};

void QuizController_ctor(QuizController* self);
QuizController* QuizController_get_Instance();
void QuizController_Awake(QuizController* self);
bool QuizController_get_IsLastQuestion(QuizController* self);
kavrin::IEnumerator* QuizController_StartQuiz(QuizController* self, int32_t index, QuestionSet* data, kavrin::String* name, bool isPartQuiz,
                                             kavrin::String* title, QuizScoreCallback* onDone, bool isLast);
void QuizController_SetIndex(QuizController* self, int32_t index);
Question* QuizController_get_CurrentQuestion(QuizController* self);
void QuizController_Answer(QuizController* self);
void QuizController_Next(QuizController* self);
void QuizController_NextWithModel(QuizController* self);
void QuizController_ShowAnswer(QuizController* self, bool shown);
void QuizController_Close(QuizController* self);
void QuizController_OpenFromMenu(QuizController* self);
void QuizController_LogScreen(QuizController* self);
int32_t QuizController_QuestionCount(QuizController* self);
// The behaviour the quiz's coroutines run on: the model registry, or the controller without one.
ZolvaEngine::MonoBehaviour* QuizController_Host(QuizController* self);

// The result texts and the score band (0..3) of `right` out of `count`.
int32_t QuizController_Band(int32_t right, int32_t count);
int32_t QuizController_Percent(int32_t right, int32_t count);
std::string QuizController_CounterText(int32_t index, int32_t count);

// What a quiz asks of the catalogue: opening the quiz at a list-1 position (the next-quiz button).
struct QuizHooks
{
    void (*openQuiz)(int32_t index) = nullptr;
};
void QuizController_SetHooks(const QuizHooks& hooks);

void StickyHeader_Start(StickyHeader* self);
void StickyHeader_Update(StickyHeader* self);
void StickyHeader_Reset(StickyHeader* self);
// The pinned panel height for the marker's and the header's world y at the UI scale factor;
// NaN while the marker is not yet past the pin line.
float StickyHeader_PinnedHeight(float markerY, float headerY, float scale);

void QuizController_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_QuizController);
KAVRIN_DECLARE_CLASS(App_QuizScoreCallback);
KAVRIN_DECLARE_CLASS(App_StickyHeader);

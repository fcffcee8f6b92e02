#pragma once

// The questions of a quiz, read from the quiz page's XML. App.Question has a text, its answers and
// a prompt line; App.ChoiceQuestion marks one answer correct. App.QuestionSet reads one question
// per call of Parse (the element after the container, then its answers up to the next separator);
// App.ChoiceQuestionSet reads choice questions (question and answers as element texts),
// App.TapQuestionSet tap questions (the question in an attribute per language, the answers are
// part keys) and carries the model scene, the part script and the layer flag of its header.

#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinObject.h"

#include <functional>
#include <string>

namespace bcl
{
struct XmlReader;
}

namespace App
{
// Element and attribute names of a quiz page.
inline constexpr const char kQuizContainerElement[] = "quiz";
inline constexpr const char kQuizSeparatorElement[] = "next";
inline constexpr const char kQuizCorrectAttribute[] = "correct";
inline constexpr const char kQuizSceneAttribute[] = "scene";
inline constexpr const char kQuizAltLayersAttribute[] = "alt";
inline constexpr const char kQuizPartsElement[] = "parts";
inline constexpr const char kQuizPictureAttribute[] = "picture";
// The prompt line of every question and the solution line of a choice question.
inline constexpr const char kQuizPromptPrefix[] = "<b>";
inline constexpr const char kQuizPromptKey[] = "quiz.prompt";
inline constexpr const char kQuizPromptSuffix[] = "</b>";
inline constexpr const char kQuizSolutionPrefix[] = "";
inline constexpr const char kQuizSolutionKey[] = "quiz.solution";
inline constexpr const char kQuizSolutionSeparator[] = ": ";

using StringList = kavrin::List<kavrin::String*>;

// The most answers a question keeps; a page's answers past it are left out, logged once a question.
inline constexpr int32_t kQuestionMaxAnswers = 50;

struct Question
{
    kavrin::Object header;
    kavrin::String* text;
    StringList* answers;
    kavrin::String* prompt;
    // The texts of the wrong answers given, in order (the result list shows them).
    kavrin::String* answerLog;
    // Set once answers past kQuestionMaxAnswers were left out (they are logged once).
    bool answersCut;
};

struct ChoiceQuestion
{
    Question base;
    int32_t correctIndex;
    // The resource path of the question's picture (its element's "picture" attribute); null for none.
    kavrin::String* picture;
};

using QuestionList = kavrin::List<Question*>;

struct QuestionSet
{
    kavrin::Object header;
    QuestionList* questions;
};

struct ChoiceQuestionSet
{
    QuestionSet base;
};

struct TapQuestionSet
{
    QuestionSet base;
    kavrin::String* sceneName;
    kavrin::String* partsText;
    bool altLayers;
};

Question* Question_New(kavrin::String* text);
void Question_ctor(Question* self, kavrin::String* text);
kavrin::String* Question_get_Text(Question* self);
void Question_set_Text(Question* self, kavrin::String* value);
StringList* Question_get_Answers(Question* self);
void Question_set_Answers(Question* self, StringList* value);
kavrin::String* Question_get_Solution(Question* self);
// Through the question's class (a choice question's override answers).
kavrin::String* Question_CallSolution(Question* self);
// Appends one answer text to the log (separated by ", ").
void Question_LogAnswer(Question* self, kavrin::String* answer);

ChoiceQuestion* ChoiceQuestion_New(kavrin::String* text);
void ChoiceQuestion_ctor(ChoiceQuestion* self, kavrin::String* text);
// The solution line; a question without an answer at correctIndex answers with an empty answer.
kavrin::String* ChoiceQuestion_get_Solution(ChoiceQuestion* self);

void QuestionSet_ctor(QuestionSet* self);
QuestionList* QuestionSet_get_Questions(QuestionSet* self);
void QuestionSet_set_Questions(QuestionSet* self, QuestionList* value);
void QuestionSet_Parse(QuestionSet* self, bcl::XmlReader* reader);
void QuestionSet_HandleAnswer(QuestionSet* self, bcl::XmlReader* reader);
// Through the set's class.
void QuestionSet_CallParse(QuestionSet* self, bcl::XmlReader* reader);
void QuestionSet_CallHandleQuestion(QuestionSet* self, bcl::XmlReader* reader);
void QuestionSet_CallHandleAnswer(QuestionSet* self, bcl::XmlReader* reader);
Question* QuestionSet_Last(QuestionSet* self);
// Takes out of the set every question `reason` names a reason for (the empty text: it can be
// asked) and logs them in one line; the quiz then neither asks nor scores them. The count removed.
int32_t QuestionSet_SkipQuestions(QuestionSet* self, const std::function<std::string(Question*)>& reason);

ChoiceQuestionSet* ChoiceQuestionSet_New();
void ChoiceQuestionSet_HandleQuestion(ChoiceQuestionSet* self, bcl::XmlReader* reader);
void ChoiceQuestionSet_HandleAnswer(ChoiceQuestionSet* self, bcl::XmlReader* reader);

TapQuestionSet* TapQuestionSet_New();
void TapQuestionSet_ctor(TapQuestionSet* self);
void TapQuestionSet_HandleQuestion(TapQuestionSet* self, bcl::XmlReader* reader);
kavrin::String* TapQuestionSet_get_SceneName(TapQuestionSet* self);
void TapQuestionSet_set_SceneName(TapQuestionSet* self, kavrin::String* value);
kavrin::String* TapQuestionSet_get_PartsText(TapQuestionSet* self);
void TapQuestionSet_set_PartsText(TapQuestionSet* self, kavrin::String* value);
bool TapQuestionSet_get_AltLayers(TapQuestionSet* self);
void TapQuestionSet_set_AltLayers(TapQuestionSet* self, bool value);

// Reads every question of a page's text into the set: a reader callback positions the reader
// first (null: none), then each element of the walk runs Parse (the synchronous form of the
// quizzes' page walk).
using QuizReaderCallback = void (*)(bcl::XmlReader* reader, QuestionSet* set);
void QuestionSet_ReadAll(QuestionSet* self, kavrin::String* text, QuizReaderCallback before);
}

KAVRIN_DECLARE_CLASS(App_Question);
KAVRIN_DECLARE_CLASS(App_ChoiceQuestion);
KAVRIN_DECLARE_CLASS(App_QuestionSet);
KAVRIN_DECLARE_CLASS(App_ChoiceQuestionSet);
KAVRIN_DECLARE_CLASS(App_TapQuestionSet);
KAVRIN_DECLARE_CLASS(List_AppQuestion);

#pragma once

// The quiz kinds of catalogue list 1. App.ChoiceQuiz asks choice questions (one text per
// language); App.TapQuiz (TapQuiz.h) asks for parts of the 3D model. Opening one reads its page
// into a question set, runs the quiz controller over it and keeps the score it reports.

#include "Scripts/App/Catalog/CatalogEntry.h"
#include "Scripts/App/Quizzes/QuestionSet.h"

namespace App
{
struct QuizScoreCallback;

inline constexpr const char kChoiceQuizKind[] = "ChoiceQuiz";
inline constexpr const char kChoiceQuizType[] = "choice";
inline constexpr int32_t kChoiceQuizIcon = 0;
inline constexpr int32_t kChoiceQuizPanelMode = 0;
// The onboarding topic shown after a quiz.
inline constexpr const char kQuizOnboardingId[] = "quiz";

struct ChoiceQuiz
{
    ScoredEntry base;
};

// The scored entry a quiz's score callback writes to.
struct QuizScoreSetter
{
    kavrin::Object header;
    ScoredEntry* entry;
};

void ChoiceQuiz_ctor(ChoiceQuiz* self, kavrin::String* title, kavrin::String* section, kavrin::String* letter, kavrin::String* topicId,
                     kavrin::String* file, kavrin::String* id, kavrin::String* maxScore);
kavrin::String* ChoiceQuiz_get_KindName(ChoiceQuiz* self);
int32_t ChoiceQuiz_get_IconIndex(ChoiceQuiz* self);
kavrin::String* ChoiceQuiz_get_ResourceFolder(ChoiceQuiz* self);
kavrin::IEnumerator* ChoiceQuiz_Open(ChoiceQuiz* self, ZolvaEngine::Events::EventCallback* onDone);
kavrin::IEnumerator* ChoiceQuiz_HandleElement(ChoiceQuiz* self, bcl::XmlReader* reader, kavrin::ArrayOf<kavrin::Object*>* arguments);
// Reads until the current node is a separator element (or the text ends).
void ChoiceQuiz_SkipToFirstQuestion(bcl::XmlReader* reader);
XmlReaderHandler* ChoiceQuiz_SkipDelegate();

// The score callback's step: the entry's score becomes the value (stored truncated).
void QuizScoreSetter_Set(QuizScoreSetter* self, float value);
QuizScoreCallback* QuizScoreSetter_CallbackFor(ScoredEntry* entry);

// What opening a quiz reaches outside the catalogue. Unset: the quiz controller's StartQuiz on the
// coroutine host, and the onboarding controller by its class name (logged once when absent).
struct QuizEntryHooks
{
    kavrin::IEnumerator* (*run)(kavrin::String* id, int32_t index, kavrin::String* name, int32_t mode, bool endsChapter, QuizScoreCallback* onScore,
                                QuestionSet* set) = nullptr;
    void (*openOnboarding)(kavrin::String* id) = nullptr;
};
void QuizEntry_SetHooks(const QuizEntryHooks& hooks);
// The common opening of both kinds (mode 0 choice, 1 tap); `prepare` (or none) runs once input is
// locked, before the page is read (the tap quiz installs its picking mode there).
kavrin::IEnumerator* QuizEntry_Open(ScoredEntry* entry, QuestionSet* set, XmlReaderHandler* before, int32_t mode, void (*prepare)(),
                                    ZolvaEngine::Events::EventCallback* onDone);
// The argument array's first element as the kind's set: exactly of `type`, else NullReferenceException.
QuestionSet* QuizEntry_SetOf(kavrin::ArrayOf<kavrin::Object*>* arguments, kavrin::Class* type);
// The scored entry of a catalogue type literal (kChoiceQuizType or kTapQuizType) made with the
// kinds' constructor; null for another type.
ScoredEntry* QuizEntry_NewForType(kavrin::String* type, kavrin::String* title, kavrin::String* section, kavrin::String* letter, kavrin::String* topicId,
                                  kavrin::String* file, kavrin::String* id, kavrin::String* maxScore);
// One question read by a kind's element routine; a fault of the text is kept in the argument
// array's second slot for the walk to report.
void QuizEntry_ParseQuestion(QuestionSet* set, bcl::XmlReader* reader, kavrin::ArrayOf<kavrin::Object*>* arguments);
void QuizEntry_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_ChoiceQuiz);
KAVRIN_DECLARE_CLASS(App_QuizScoreSetter);

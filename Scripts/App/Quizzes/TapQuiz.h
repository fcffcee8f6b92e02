#pragma once

// App.TapQuiz: the quiz answered by tapping parts of the 3D model. Its page (one text for all
// languages) names the model scene, an optional layer flag and the part script in a header; its
// questions carry one attribute per language. Opening it installs the part picking mode.

#include "Scripts/App/Quizzes/ChoiceQuiz.h"

namespace App
{
struct PartPickMode;

inline constexpr const char kTapQuizKind[] = "TapQuiz";
inline constexpr const char kTapQuizType[] = "tap";
inline constexpr int32_t kTapQuizIcon = 1;
inline constexpr int32_t kTapQuizPanelMode = 1;

struct TapQuiz
{
    ScoredEntry base;
};

// ReadHeader's closure over the set it fills.
struct TapQuizHeaderReader
{
    kavrin::Object header;
    TapQuestionSet* set;
};

void TapQuiz_ctor(TapQuiz* self, kavrin::String* title, kavrin::String* section, kavrin::String* letter, kavrin::String* topicId,
                  kavrin::String* file, kavrin::String* id, kavrin::String* maxScore);
kavrin::String* TapQuiz_get_KindName(TapQuiz* self);
int32_t TapQuiz_get_IconIndex(TapQuiz* self);
kavrin::IEnumerator* TapQuiz_Open(TapQuiz* self, ZolvaEngine::Events::EventCallback* onDone);
kavrin::IEnumerator* TapQuiz_HandleElement(TapQuiz* self, bcl::XmlReader* reader, kavrin::ArrayOf<kavrin::Object*>* arguments);
// The header: the first element's scene and flag attributes, the parts element's text, then on to
// the first separator.
void TapQuiz_ReadHeader(TapQuestionSet* set, bcl::XmlReader* reader);
void TapQuizHeaderReader_Read(TapQuizHeaderReader* self, bcl::XmlReader* reader);
PartPickMode* TapQuiz_get_PickMode();
void TapQuiz_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_TapQuiz);
KAVRIN_DECLARE_CLASS(App_TapQuizHeaderReader);

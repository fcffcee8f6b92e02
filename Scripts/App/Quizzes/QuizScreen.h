#pragma once

// App.QuizList: the Quizzes tab's list of the catalogue's scored entries (list 1), one row each with
// the quiz's name and its kept score ("score/max (p%)", the scored list's own line); a tap opens the
// quiz. Rows past the quizzes are hidden; a score that changes (a quiz finished) rewrites its row.
// App.QuizScreen: shows the quiz page while the quiz controller runs a quiz (the question view's
// panel the controller chose), the result panel once the controller has closed that view at the
// end, and hides the page again when the quiz is closed. A part quiz needs the model, so it asks
// for the home tab first.

#include "Scripts/App/Catalog/CatalogEntry.h"
#include "Scripts/App/Widgets/ToggleBase.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include <string>

namespace ZolvaEngine
{
namespace UI
{
struct Text;
struct Button;
}
}

namespace App
{
struct QuizList
{
    ZolvaEngine::MonoBehaviour base;
    kavrin::ArrayOf<ZolvaEngine::UI::Button*>* rows;
    kavrin::ArrayOf<ZolvaEngine::UI::Text*>* labels;
    kavrin::ArrayOf<ZolvaEngine::UI::Text*>* scores;
    // The tab page the list moves into at Awake (the scene file names a page before its children).
    ZolvaEngine::Transform* host;
    // State: the entries the rows show and the scores they were written with.
    kavrin::List<CatalogItem*>* shown;
    kavrin::ArrayOf<float>* shownScores;
    bool bound;
};

// App.QuizList/Row: the click listener of one row.
struct QuizListRow
{
    kavrin::Object header;
    QuizList* list;
    int32_t row;
};

struct QuizScreen
{
    ZolvaEngine::MonoBehaviour base;
    ZolvaEngine::GameObject* page;
    ZolvaEngine::GameObject* resultPanel;
    ToggleBase* homeTab;
    bool shown;
    bool resultShown;
};

inline constexpr const char kQuizListOpenLine[] = "QuizList: opening quiz ";
// Written for each row a refresh fills: the prefix, the quiz's id, ": " and its score line.
inline constexpr const char kQuizListRowLine[] = "QuizList: row ";
inline constexpr const char kQuizScreenShowLine[] = "QuizScreen: showing the quiz ";
inline constexpr const char kQuizScreenResultLine[] = "QuizScreen: showing the result of ";
inline constexpr const char kQuizScreenClosedLine[] = "QuizScreen: the quiz is closed";

// The scored entries of the catalogue's list 1, in its order (chapter markers and placeholders left out).
kavrin::List<CatalogItem*>* QuizList_Entries();
// A row's score line: score "/" maximum " (" percent "%)".
std::string QuizList_ScoreLine(float score, float maximum);
void QuizList_Awake(QuizList* self);
void QuizList_Start(QuizList* self);
void QuizList_OnEnable(QuizList* self);
void QuizList_Update(QuizList* self);
void QuizList_Refresh(QuizList* self);
void QuizList_OpenRow(QuizList* self, int32_t row);
void QuizListRow_OnClick(QuizListRow* self);

// The page goes last among its siblings, so that it draws over the other pages and the tools.
void QuizScreen_Awake(QuizScreen* self);
void QuizScreen_Update(QuizScreen* self);
void QuizScreen_Close(QuizScreen* self);
}

KAVRIN_DECLARE_CLASS(App_QuizList);
KAVRIN_DECLARE_CLASS(App_QuizList_Row);
KAVRIN_DECLARE_CLASS(App_QuizScreen);

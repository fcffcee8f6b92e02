
/*
 * Works by polling: the list compares its entries' scores with the copies it last wrote, and the
 * screen watches the quiz controller's quizData, currentView and currentIndex. A tap travels from
 * a button through that row's listener object to QuizList_OpenRow, which starts the entry's
 * opening coroutine; the screen then picks up the running quiz in its own Update. One row index
 * ties together the buttons, labels, score texts, shown entries and kept scores. QuizList_Refresh
 * replaces the entries and kept scores together, and the other list functions cope with neither
 * being there yet.
 */
#include "Scripts/App/Quizzes/QuizScreen.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Base/MathUtil.h"
#include "Scripts/App/Catalog/TopicTable.h"
#include "Scripts/App/Onboarding/InputLock.h"
#include "Scripts/App/Quizzes/ChoiceQuestionView.h"
#include "Scripts/App/Quizzes/QuestionView.h"
#include "Scripts/App/Quizzes/QuizController.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/UI/Selectable.h"
#include "Scripts/UI/Text.h"

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

KAVRIN_DECLARE_CLASS(List_AppCatalogItem);

namespace App
{
namespace
{
using namespace ZolvaEngine;

KAVRIN_EXTERN(QuizScreenLastSibling, "ZolvaEngine.Transform::SetAsLastSibling()", void(Transform*));

// The null test must come first; the engine's conversion then also turns down an object that was
// destroyed while a pointer to it remained. The cast is unchecked, so pass engine objects only.
bool QuizScreenAlive(void* object) { return object != nullptr && Object_op_Implicit(reinterpret_cast<Object*>(object)); }

void QuizScreenLog(const std::string& line) { Debug_LogText(LogType::Log, line.c_str(), nullptr); }

void QuizScreenSetActive(GameObject* object, bool on)
{
    // Asking for the state the object already has does nothing, so callers need not track it.
    if (QuizScreenAlive(object) && GameObject_get_activeSelf(object) != on)
        GameObject_SetActive(object, on);
}

GameObject* QuizScreenObjectOf(void* component) { return Component_get_gameObject(reinterpret_cast<Component*>(component)); }

// Gives null for a missing array or an index outside it, so the row arrays may differ in length:
// with 5 buttons and 3 labels, row 4 simply has no label.
template <typename T>
T* QuizListAt(kavrin::ArrayOf<T*>* array, int32_t i)
{
    return array != nullptr && i >= 0 && static_cast<uint32_t>(i) < array->length ? array->data()[i] : nullptr;
}

int32_t QuizListRowCount(QuizList* self) { return self->rows != nullptr ? static_cast<int32_t>(self->rows->length) : 0; }

// Each row's click goes to OpenRow with its index, added once.
void QuizListBind(QuizList* self)
{
    // A second pass would add a second listener to each button, and one tap would then open the
    // quiz twice.
    if (self->bound)
        return;
    self->bound = true;
    static kavrin::Method* click = kavrin_class_get_method_from_name(App_QuizList_Row, "OnClick", 0);
    static kavrin::Method* add = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "AddListener", 1);
    for (int32_t i = 0; i < QuizListRowCount(self); ++i)
    {
        UI::Button* button = QuizListAt(self->rows, i);
        // A button passed over here stays without a listener, since bound is already set and the
        // loop does not run again.
        if (!QuizScreenAlive(button) || button->m_OnClick == nullptr)
            continue;
        // The click handler takes no argument, so the row number has to travel in the delegate's
        // target, one object per button.
        auto* row = reinterpret_cast<QuizListRow*>(kavrin_object_new(App_QuizList_Row));
        row->list = self;
        row->row = i;
        void* args[] = {kavrin_delegate_new(ZolvaEngine_Events_EventCallback, &row->header, click)};
        kavrin_runtime_invoke(add, button->m_OnClick, args, nullptr);
    }
}

// The cast is unchecked and relies on QuizList_Entries letting nothing but scored entries into the
// list.
ScoredEntry* QuizListEntry(QuizList* self, int32_t row)
{
    if (self->shown == nullptr || row < 0 || row >= kavrin::list_detail::GetCount(self->shown))
        return nullptr;
    return reinterpret_cast<ScoredEntry*>(kavrin::list_detail::GetItem(self->shown, row));
}

bool QuizListScoresChanged(QuizList* self)
{
    // Without kept scores there is nothing to compare, which counts as changed and leads to a
    // first fill.
    if (self->shown == nullptr || self->shownScores == nullptr)
        return true;
    const int32_t count = kavrin::list_detail::GetCount(self->shown);
    // Looks at the entries already shown only; an entry added to the catalogue comes in with the
    // next refresh.
    for (int32_t i = 0; i < count && static_cast<uint32_t>(i) < self->shownScores->length; ++i)
        if (ScoredEntry_get_Score(QuizListEntry(self, i)) != self->shownScores->data()[i])
            return true;
    return false;
}
}

// Fills a new list, so the catalogue's own is left as it is, and returns an empty list, not null,
// when there is no list 1. An index into the result is not a position in list 1: with a marker,
// quiz A and quiz B there, A is 0 and B is 1.
kavrin::List<CatalogItem*>* QuizList_Entries()
{
    kavrin::List<CatalogItem*>* scored = TopicTable_GetList(TopicTable_get_Instance(), 1);
    auto* entries = reinterpret_cast<kavrin::List<CatalogItem*>*>(kavrin_object_new(List_AppCatalogItem));
    const int32_t count = scored != nullptr ? kavrin::list_detail::GetCount(scored) : 0;
    for (int32_t i = 0; i < count; ++i)
    {
        CatalogItem* item = kavrin::list_detail::GetItem(scored, i);
        if (item != nullptr && kavrin_object_isinst(&item->header, App_ScoredEntry) != nullptr)
            kavrin::list_detail::Add(entries, item);
    }
    return entries;
}

// A score of 7 out of 10 gives "7/10 (70%)".
std::string QuizList_ScoreLine(float score, float maximum)
{
    return ScriptText(bcl::Single_ToString(score, nullptr)) + "/" + ScriptText(bcl::Single_ToString(maximum, nullptr)) + " (" +
           std::to_string(MathUtil_PercentOf(score, maximum)) + "%)";
}

void QuizList_Awake(QuizList* self)
{
    // The false keeps the list's local placement, so it sits in the host as laid out and does not
    // hold its old world position.
    if (QuizScreenAlive(self->host))
        Transform_SetParent(Component_get_transform(reinterpret_cast<Component*>(self)), self->host, false);
}

void QuizList_Start(QuizList* self)
{
    QuizListBind(self);
    QuizList_Refresh(self);
}

void QuizList_OnEnable(QuizList* self)
{
    // The first enabling comes before Start, when no row is bound yet, so Start does that fill;
    // later ones bring the rows up to date.
    if (self->bound)
        QuizList_Refresh(self);
}

void QuizList_Update(QuizList* self)
{
    if (QuizListScoresChanged(self))
        QuizList_Refresh(self);
}

void QuizList_Refresh(QuizList* self)
{
    // The entries must be replaced first, because QuizListEntry reads them in both loops below.
    self->shown = QuizList_Entries();
    const int32_t count = kavrin::list_detail::GetCount(self->shown);
    // Sized by entries, not rows, so a quiz beyond the last row has a kept score too and the
    // comparison in Update settles after one refresh.
    self->shownScores = reinterpret_cast<kavrin::ArrayOf<float>*>(kavrin_array_new(System_Single, static_cast<uint32_t>(count)));
    for (int32_t i = 0; i < count; ++i)
        self->shownScores->data()[i] = ScoredEntry_get_Score(QuizListEntry(self, i));
    // Runs over the rows: with 8 rows and 5 quizzes, rows 5 to 7 get no entry and are hidden; with
    // 10 quizzes, the last two have no row.
    for (int32_t i = 0; i < QuizListRowCount(self); ++i)
    {
        UI::Button* button = QuizListAt(self->rows, i);
        if (!QuizScreenAlive(button))
            continue;
        ScoredEntry* entry = QuizListEntry(self, i);
        QuizScreenSetActive(QuizScreenObjectOf(button), entry != nullptr);
        if (entry == nullptr)
            continue;
        if (UI::Text* label = QuizListAt(self->labels, i); QuizScreenAlive(label))
            UI::Text_Virtual_set_text(label, CatalogItem_CallGetName(&entry->base.base.base));
        const std::string line = QuizList_ScoreLine(ScoredEntry_get_Score(entry), ScoredEntry_get_MaxScore(entry));
        if (UI::Text* score = QuizListAt(self->scores, i); QuizScreenAlive(score))
            UI::Text_Virtual_set_text(score, kavrin_string_new(line.c_str()));
        QuizScreenLog(kQuizListRowLine + ScriptText(entry->base.id) + ": " + line);
    }
}

void QuizList_OpenRow(QuizList* self, int32_t row)
{
    ScoredEntry* entry = QuizListEntry(self, row);
    if (entry == nullptr)
        return;
    QuizScreenLog(kQuizListOpenLine + ScriptText(entry->base.id));
    // No completion callback is passed; the list learns of a new score through its Update.
    CatalogEntry_StartOnHost(CatalogEntry_CallOpen(&entry->base.base, nullptr));
}

void QuizListRow_OnClick(QuizListRow* self) { QuizList_OpenRow(self->list, self->row); }

void QuizScreen_Awake(QuizScreen* self)
{
    if (QuizScreenAlive(self->page))
        QuizScreenLastSibling(GameObject_get_transform(self->page));
}

void QuizScreen_Update(QuizScreen* self)
{
    QuizController* controller = QuizController_get_Instance();
    // All three are needed: the code below reads the view and the quiz's name without testing them
    // again.
    const bool running = QuizScreenAlive(controller) && controller->quizData != nullptr && controller->currentView != nullptr;
    if (!running)
    {
        // The flag limits the hiding and the log line to the one frame in which the quiz is found
        // gone.
        if (self->shown)
        {
            self->shown = false;
            QuizScreenSetActive(self->page, false);
            QuizScreenLog(kQuizScreenClosedLine);
        }
        return;
    }
    QuestionView* view = controller->currentView;
    if (!self->shown)
    {
        self->shown = true;
        // Cleared for each newly shown quiz, or the result panel would stay hidden after the first
        // one.
        self->resultShown = false;
        // The kind of quiz is told by address: the controller's view is the base part inside one
        // of its two view objects.
        const bool partQuiz = controller->partView != nullptr && view == &controller->partView->base;
        QuestionView* other = partQuiz ? (controller->choiceView != nullptr ? &controller->choiceView->base : nullptr)
                                       : (controller->partView != nullptr ? &controller->partView->base : nullptr);
        if (other != nullptr)
            QuizScreenSetActive(other->panelObject, false);
        // The panels are set before the page is switched on, so it does not appear with an earlier
        // quiz's result.
        QuizScreenSetActive(self->resultPanel, false);
        QuizScreenSetActive(view->panelObject, true);
        QuizScreenSetActive(self->page, true);
        // The quiz's opening locked input for the page walk; the page is the input's now.
        InputLock_set_InputAllowed(true);
        // A part quiz is answered on the model, which the home tab shows.
        if (partQuiz && QuizScreenAlive(self->homeTab) && !ToggleBase_get_isOn(self->homeTab))
            ToggleBase_set_isOn(self->homeTab, true);
        QuizScreenLog(kQuizScreenShowLine + ScriptText(controller->quizName));
        // The result test waits for a later frame, after the question panel has been switched on.
        return;
    }
    // The controller closes the question view when it has filled the result.
    if (!self->resultShown && controller->currentIndex >= 0 && QuizScreenAlive(view->panelObject) && !GameObject_get_activeSelf(view->panelObject))
    {
        // Reached once per quiz. The index test keeps a quiz that has no current question yet from
        // counting as finished, and activeSelf ignores the parents, so hiding the page alone does
        // not count as the view's closing.
        self->resultShown = true;
        QuizScreenSetActive(self->resultPanel, true);
        QuizScreenLog(kQuizScreenResultLine + ScriptText(controller->quizName));
    }
}

void QuizScreen_Close(QuizScreen* self)
{
    if (QuizController* controller = QuizController_get_Instance(); QuizScreenAlive(controller) && controller->quizData != nullptr)
        QuizController_Close(controller);
    // Run at once so that a quiz the controller has dropped leaves the screen in this call, not a
    // frame later.
    QuizScreen_Update(self);
}
}

using namespace App;

// The strings carry the names that lookups use: QuizListBind asks for "OnClick" with no arguments
// on the row class, so a rename must be made in both places.
KAVRIN_BEGIN_CLASS(App_QuizList, QuizList, kAppScriptAssembly, "public class App.QuizList : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(rows, "public ZolvaEngine.UI.Button[]")
    KAVRIN_FIELD(labels, "public ZolvaEngine.UI.Text[]")
    KAVRIN_FIELD(scores, "public ZolvaEngine.UI.Text[]")
    KAVRIN_FIELD(host, "public")
    KAVRIN_FIELD(shown, "private System.Collections.Generic.List`1<App.CatalogItem>")
    KAVRIN_FIELD(shownScores, "private float[]")
    KAVRIN_FIELD(bound, "private")
    KAVRIN_METHOD(QuizList_Awake, "private Awake()")
    KAVRIN_METHOD(QuizList_Start, "private Start()")
    KAVRIN_METHOD(QuizList_OnEnable, "private OnEnable()")
    KAVRIN_METHOD(QuizList_Update, "private Update()")
    KAVRIN_METHOD(QuizList_Refresh, "public Refresh()")
    KAVRIN_METHOD(QuizList_OpenRow, "public OpenRow(row)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_QuizList_Row, QuizListRow, kAppScriptAssembly, "private sealed class App.QuizList/Row")
    KAVRIN_FIELD(list, "public")
    KAVRIN_FIELD(row, "public")
    KAVRIN_METHOD(QuizListRow_OnClick, "public OnClick()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_QuizScreen, QuizScreen, kAppScriptAssembly, "public class App.QuizScreen : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(page, "public")
    KAVRIN_FIELD(resultPanel, "public")
    KAVRIN_FIELD(homeTab, "public App.ToggleBase")
    KAVRIN_FIELD(shown, "private")
    KAVRIN_FIELD(resultShown, "private")
    KAVRIN_METHOD(QuizScreen_Awake, "private Awake()")
    KAVRIN_METHOD(QuizScreen_Update, "private Update()")
    KAVRIN_METHOD(QuizScreen_Close, "public Close()")
KAVRIN_END_CLASS()

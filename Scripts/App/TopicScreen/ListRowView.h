#pragma once

// App.ListRowView: a row of the topic index list: one catalogue item with its name, kind icon and
// thumbnail, and by list mode a score line (mode 1) or an edit button (edit mode). A tap opens the
// item; in edit mode it renames a saved view, and the edit button deletes a saved view or marks a
// topic for download. After such a change every row calls the one shared row callback so that the
// list can refresh.

#include "Scripts/App/Catalog/CatalogEntry.h"
#include "Scripts/App/Widgets/ListStyle.h"
#include "Scripts/App/Layout/ScrollListRow.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/UI/Image.h"
#include "Scripts/UI/Selectable.h"

namespace App
{
struct ListRowView
{
    ScrollListRow base;
    ZolvaEngine::UI::Image* thumbnail;
    ZolvaEngine::UI::Image* kindIcon;
    ZolvaEngine::UI::Graphic* accent;
    ZolvaEngine::UI::Text* scoreText;
    ZolvaEngine::UI::Button* editButton;
    ZolvaEngine::UI::Button* button;
    int32_t mode;
};

struct ListRowViewStatics
{
    ZolvaEngine::Events::EventCallback* rowCallback;
    bool editMode;
};

// App.ListRowView/Binding: the item and row of one bind; the row's tap handlers.
struct ListRowBinding
{
    kavrin::Object header;
    CatalogItem* item;
    ListRowView* row;
};

// The row's fixed texts: dialog keys (the confirm and delete keys are also what an answer is
// compared with, translated), analytics names and outcomes, score separators, the list view's name.
inline constexpr const char kListRowRenameTitleKey[] = "list.rename.title";
inline constexpr const char kListRowRenameMessageKey[] = "list.rename.message";
inline constexpr const char kListRowCancelKey[] = "dialog.cancel";
inline constexpr const char kListRowConfirmKey[] = "list.rename.confirm";
inline constexpr const char kListRowDefaultNameKey[] = "list.rename.default";
inline constexpr const char kListRowDeleteTitleKey[] = "list.delete.title";
inline constexpr const char kListRowDeleteMessageKey[] = "list.delete.message";
inline constexpr const char kListRowDeleteKey[] = "list.delete.confirm";
inline constexpr const char kListRowCategory[] = "List";
inline constexpr const char kListRowRenameAction[] = "Rename";
inline constexpr const char kListRowDeleteAction[] = "Delete";
inline constexpr const char kListRowEmptyNameLabel[] = "EmptyName";
inline constexpr const char kListRowCancelled[] = "Cancelled";
inline constexpr const char kListRowNameChanged[] = "NameChanged";
inline constexpr const char kListRowSameName[] = "SameName";
inline constexpr const char kListRowDeleted[] = "Deleted";
inline constexpr const char kListRowKept[] = "Kept";
inline constexpr const char kListRowScoreSeparator[] = "/";
inline constexpr const char kListRowPercentOpen[] = " (";
inline constexpr const char kListRowPercentClose[] = "%)";
inline constexpr const char kListRowListViewName[] = "ListView";

// What an opened row asks of screens built elsewhere: after the open, while the topic navigator is
// busy, listen once to the view controller's swap-finished event (ModelController.swapFinished)
// with ListRowView.OnSwapFinished; and the navigator's horizontal reset that handler runs
// (ScrollSnap.Update). Nothing happens until they are linked.
struct ListRowViewHooks
{
    void (*listenToSwapFinished)() = nullptr;
    void (*stopListeningToSwapFinished)() = nullptr;
    void (*resetNavigatorPosition)() = nullptr;
};
void ListRowView_SetHooks(const ListRowViewHooks& hooks);
// What opens a tapped row's item instead of the item's own open (the topic screen's host while no
// view controller swaps the views): true when it took the item. Unset, every row opens its item.
void ListRowView_SetOpenHandler(bool (*handler)(CatalogItem* item));

void ListRowView_Awake(ListRowView* self);
void ListRowView_SetRowCallback(ZolvaEngine::Events::EventCallback* callback);
ZolvaEngine::Events::EventCallback* ListRowView_get_RowCallback();
bool ListRowView_get_editMode();
void ListRowView_set_editMode(bool value);
float ListRowView_get_minHeight(ListRowView* self);
float ListRowView_get_preferredHeight(ListRowView* self);
float ListRowView_get_flexibleHeight(ListRowView* self);
void ListRowView_SetState(ListRowView* self, int32_t mode);
ZolvaEngine::UI::Text* ListRowView_get_Label(ListRowView* self);
void ListRowView_Bind(ListRowView* self, CatalogItem* item, bool nameOnly, bool loadAsync);
void ListRowView_Clear(ListRowView* self);
void ListRowView_Show(ListRowView* self);
void ListRowView_OnSwapFinished();
// The score line of a scored entry: score, separator, maximum, then the rounded percentage.
kavrin::String* ListRowView_ScoreText(ScoredEntry* entry);

// The handlers of one bind.
void ListRowBinding_OnRename(ListRowBinding* self);
void ListRowBinding_OnRenameAnswer(ListRowBinding* self, kavrin::String* pressed, kavrin::String* input);
void ListRowBinding_OnEdit(ListRowBinding* self);
void ListRowBinding_OnDeleteAnswer(ListRowBinding* self, kavrin::String* pressed, kavrin::String* input);
void ListRowBinding_OnOpen(ListRowBinding* self);
void ListRowBinding_OnOpened(ListRowBinding* self);
void ListRowBinding_OnSprite(ListRowBinding* self, ZolvaEngine::Sprite* sprite);

void ListRowView_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_ListRowView);
KAVRIN_DECLARE_CLASS(App_ListRowView_Binding);

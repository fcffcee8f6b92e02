#pragma once

// App.SavedItemsScreen: the saved views on the main screen. "Save view" (on the Saved page) shows
// the model tab and, once its transition has ended, captures the screen into the saved list (the
// picture, its thumbnail and a record that keeps the camera and the parts' visibility); the Saved
// page lists every saved view with its thumbnail in the list's order; a row's tap puts the model
// back as it was saved and shows the model tab,
// its "View" button opens the picture in the snapshot viewer, whose buttons keep the screen in
// the photo album, mail it (with the screenshot) or close the viewer.
//
// The rows are clones of `rowTemplate` (its children: 0 the thumbnail's raw image, 1 the name's
// text, 2 the view button) placed `rowHeight` apart from the top of `listContent`, which is made
// as tall as its rows so that its scroll view scrolls them all. The list is rebuilt whenever the
// number of saved views changes.

#include "Scripts/App/SavedItems/SavedView.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include <vector>

namespace ZolvaEngine
{
struct RectTransform;
}

namespace App
{
struct ToggleBase;

inline constexpr const char kSavedItemsViewNameKey[] = "saved.viewName";
inline constexpr const char kSavedItemsMailSubjectKey[] = "share.mail.subject";
inline constexpr const char kSavedItemsMailMessageKey[] = "share.mail.message";
// The user's preference that shows a marker under every finger (1 on; off by default, as the
// markers are for recording what a person does, and they would cover what the fingers touch).
inline constexpr const char kSavedItemsTouchMarkersKey[] = "TouchMarkersShown";

struct SavedItemsScreen
{
    ZolvaEngine::MonoBehaviour base;
    ZolvaEngine::RectTransform* listContent;
    ZolvaEngine::GameObject* rowTemplate;
    ZolvaEngine::GameObject* emptyHint;
    ToggleBase* homeTab;
    // The snapshot viewer's screen: the switcher's show runs its transition on a screen that is
    // active, so the screen is switched on first.
    ZolvaEngine::GameObject* viewerScreen;
    // The viewer's cover (a rectangle anchored at the top left of the main canvas): put over the
    // row's thumbnail before the viewer opens, it zooms from there to the whole canvas.
    ZolvaEngine::RectTransform* zoomCover;
    // The touch markers' object, switched on at Start only by the preference above.
    ZolvaEngine::GameObject* touchMarkers;
    float rowHeight;
    int32_t builtCount;
    // A save asked for while the model tab was not shown yet: it waits for the tab's transition.
    bool savePending;
};

// App.SavedItemsScreen/Row: one row's saved view and screen, for the row's two buttons.
struct SavedItemsRow
{
    kavrin::Object header;
    SavedItemsScreen* screen;
    SavedView* view;
    int32_t index;
};

void SavedItemsScreen_Start(SavedItemsScreen* self);
void SavedItemsScreen_Update(SavedItemsScreen* self);
// The saved views in the saved list's order.
std::vector<SavedView*> SavedItemsScreen_Views();
void SavedItemsScreen_Rebuild(SavedItemsScreen* self);
void SavedItemsScreen_SaveView(SavedItemsScreen* self);
// By a row's number (0 the first), as a session or a row's button asks.
void SavedItemsScreen_RestoreView(SavedItemsScreen* self, kavrin::String* index);
void SavedItemsScreen_OpenView(SavedItemsScreen* self, kavrin::String* index);
void SavedItemsScreen_ShareViewer(SavedItemsScreen* self);
void SavedItemsScreen_SaveViewerToAlbum(SavedItemsScreen* self);
void SavedItemsScreen_CloseViewer(SavedItemsScreen* self);
}

KAVRIN_DECLARE_CLASS(App_SavedItemsScreen);
KAVRIN_DECLARE_CLASS(App_SavedItemsScreen_Row);

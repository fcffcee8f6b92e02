/*
 * Runs the page that lists saved views and lets the user save, restore, open, mail or keep them.
 * The views come from the download list's items; every frame their count is compared with the
 * count last built, and a difference rebuilds the rows. A row object ties a row's buttons to its
 * view, while outside callers name a view by its number as text, and both paths meet in the same
 * restore and open helpers. Saving is split in two: the request switches to the home tab and sets
 * a flag, and a later update captures once the screen is at rest.
 */
#include "Scripts/App/SavedItems/SavedItemsScreen.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/SavedItems/DownloadList.h"
#include "Scripts/App/SavedItems/ShareUtil.h"
#include "Scripts/App/SavedItems/SnapshotViewer.h"
#include "Scripts/App/SavedItems/ViewState.h"
#include "Scripts/App/Screens/ScreenSwitcher.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Widgets/ToggleBase.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/PlayerPrefs.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/UI/Image.h"
#include "Scripts/UI/Selectable.h"
#include "Scripts/UI/Text.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <cstdlib>
#include <string>

KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ZolvaEvent);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_EventCallback);

namespace App
{
namespace
{
KAVRIN_EXTERN(SavedItemsScreenWidth, "ZolvaEngine.Screen::get_width()", int32_t());
KAVRIN_EXTERN(SavedItemsScreenHeight, "ZolvaEngine.Screen::get_height()", int32_t());

namespace ls = kavrin::list_detail;

void SavedItemsLog(ZolvaEngine::LogType type, const std::string& text) { ZolvaEngine::Debug_LogText(type, ("SavedItems: " + text).c_str(), nullptr); }

// Asks the engine's own equality instead of testing the pointer, so an object the engine counts as
// equal to null is treated as missing too.
bool SavedItemsAlive(void* object) { return !ZolvaEngine::Object_op_Equality(reinterpret_cast<ZolvaEngine::Object*>(object), nullptr); }

kavrin::Method* SavedItemsMethod(kavrin::Class* klass, const char* name, int parameters)
{
    // Looked up by name and parameter count; a mismatch is raised here under the method's name
    // instead of passing a null method on to the delegate or the invoke.
    kavrin::Method* method = kavrin_class_get_method_from_name(klass, name, parameters);
    if (method == nullptr)
        kavrin_raise_missing_method(name);
    return method;
}

ZolvaEngine::GameObject* SavedItemsChild(ZolvaEngine::GameObject* row, int32_t index)
{
    ZolvaEngine::Transform* transform = ZolvaEngine::GameObject_get_transform(row);
    // A missing child gives null, so a row template with fewer children still works. The index
    // must not be negative; callers pass 0 for the thumbnail, 1 for the name and 2 for the open
    // button.
    if (index >= ZolvaEngine::Transform_get_childCount(transform))
        return nullptr;
    return ZolvaEngine::Component_get_gameObject(&ZolvaEngine::Transform_GetChild(transform, index)->base);
}

// The button's click calls the row's method.
void SavedItemsListen(ZolvaEngine::GameObject* object, SavedItemsRow* row, const char* method)
{
    // A null object is accepted because the row's third child may be missing; without a live
    // button the row simply gets no click.
    auto* button = object != nullptr ? reinterpret_cast<ZolvaEngine::UI::Button*>(ZolvaEngine::GameObject_GetComponentOf(object, ZolvaEngine_UI_Button)) : nullptr;
    if (!SavedItemsAlive(button) || button->m_OnClick == nullptr)
        return;
    // The delegate has the row object as its target, so the click reaches that row's own view. The
    // method name must be registered without parameters in the Row class table at the end.
    auto* callback = reinterpret_cast<ZolvaEngine::Events::EventCallback*>(
        kavrin_delegate_new(ZolvaEngine_Events_EventCallback, &row->header, SavedItemsMethod(App_SavedItemsScreen_Row, method, 0)));
    // The invoke takes its arguments as an array of pointers, here the single delegate for
    // AddListener.
    void* args[] = {callback};
    kavrin_runtime_invoke(SavedItemsMethod(ZolvaEngine_Events_ZolvaEvent, "AddListener", 1), &button->m_OnClick->base, args, nullptr);
}

// A row number from a session's text; -1 when it is none.
int32_t SavedItemsIndex(kavrin::String* text)
{
    const std::string digits = text != nullptr ? ZolvaEngine::ScriptText(text) : std::string();
    // Signs, spaces and other characters are refused, so "-1" and " 2" give -1 while "007" gives
    // 7. Nine digits at most keep the value at 999999999 or below, which fits an int32_t, so atoi
    // cannot overflow.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::atoi(digits.c_str());
}

SavedView* SavedItemsViewAt(kavrin::String* text)
{
    const int32_t index = SavedItemsIndex(text);
    // The number counts in the list as it is now, not as the rows were last built. With 3 views
    // "2" is the last valid text; "3" is logged and gives null.
    const std::vector<SavedView*> views = SavedItemsScreen_Views();
    if (index < 0 || index >= int32_t(views.size()))
    {
        SavedItemsLog(ZolvaEngine::LogType::Warning, "there is no saved view " + (text != nullptr ? ZolvaEngine::ScriptText(text) : std::string("(none)")) +
                                                          " of " + std::to_string(views.size()));
        return nullptr;
    }
    return views[size_t(index)];
}

void SavedItemsRestore(SavedItemsScreen* self, SavedView* view)
{
    // A failed restore leaves the user on the current page; the home tab is selected only after
    // the view is back.
    if (!ViewState_Restore(view))
        return;
    if (SavedItemsAlive(self->homeTab))
        ToggleBase_set_isOn(self->homeTab, true);
}

void SavedItemsOpen(SavedItemsScreen* self, SavedView* view)
{
    SavedItemsLog(ZolvaEngine::LogType::Log, "opening view " + ZolvaEngine::ScriptText(view->id));
    try
    {
        // The try covers what is raised while this call runs. An exception raised when the routine
        // is resumed in a later frame does not arrive here.
        ZolvaEngine::MonoBehaviour_StartCoroutine(&self->base, SavedView_Open(view, nullptr));
    }
    catch (const kavrin::ManagedException& raised)
    {
        auto* exception = reinterpret_cast<kavrin::corlib::Exception*>(raised.exception());
        SavedItemsLog(ZolvaEngine::LogType::Error, "the picture of view " + ZolvaEngine::ScriptText(view->id) +
                                                        " cannot be read: " + (exception != nullptr ? ZolvaEngine::ScriptText(exception->_message) : std::string()));
        // Leaves before the viewer is shown, so a picture that cannot be read does not open an
        // empty viewer.
        return;
    }
    if (SavedItemsAlive(self->viewerScreen))
        ZolvaEngine::GameObject_SetActive(self->viewerScreen, true);
    // Told even when there is no live viewerScreen object to activate.
    SnapshotViewer_SetScreenShown(true);
}

// Target of the click that Rebuild registers under the name "Restore".
void SavedItemsRow_Restore(SavedItemsRow* self) { SavedItemsRestore(self->screen, self->view); }
// The cover over the row's thumbnail, in its parent's units from the parent's top left corner.
void SavedItemsPlaceCover(SavedItemsScreen* self, int32_t index)
{
    if (!SavedItemsAlive(self->zoomCover) || !SavedItemsAlive(self->listContent))
        return;
    auto* content = reinterpret_cast<ZolvaEngine::Transform*>(self->listContent);
    auto* cover = reinterpret_cast<ZolvaEngine::Transform*>(self->zoomCover);
    ZolvaEngine::Transform* holder = ZolvaEngine::Transform_get_parent(cover);
    // The index must match an existing row, and the cover's parent must be a RectTransform because
    // its rectangle is read below. Otherwise the cover stays where it was.
    if (index < 0 || index >= ZolvaEngine::Transform_get_childCount(content) || holder == nullptr ||
        kavrin_object_isinst(&holder->base.base.header, ZolvaEngine_RectTransform) == nullptr)
        return;
    ZolvaEngine::GameObject* thumb = SavedItemsChild(ZolvaEngine::Component_get_gameObject(&ZolvaEngine::Transform_GetChild(content, index)->base), 0);
    if (thumb == nullptr)
        return;
    auto* thumbRect = reinterpret_cast<ZolvaEngine::RectTransform*>(ZolvaEngine::GameObject_get_transform(thumb));
    const ZolvaEngine::Rect r = ZolvaEngine::RectTransform_get_rect(thumbRect);
    const ZolvaEngine::Rect h = ZolvaEngine::RectTransform_get_rect(reinterpret_cast<ZolvaEngine::RectTransform*>(holder));
    auto* thumbTransform = reinterpret_cast<ZolvaEngine::Transform*>(thumbRect);
    // Two opposite corners go from the thumbnail's space to world space and then into the
    // holder's, so scrolling and scaling between the two are accounted for.
    const ZolvaEngine::Vector3 low =
        ZolvaEngine::Transform_InverseTransformPoint(holder, ZolvaEngine::Transform_TransformPoint(thumbTransform, {r.m_XMin, r.m_YMin, 0}));
    const ZolvaEngine::Vector3 high = ZolvaEngine::Transform_InverseTransformPoint(
        holder, ZolvaEngine::Transform_TransformPoint(thumbTransform, {r.m_XMin + r.m_Width, r.m_YMin + r.m_Height, 0}));
    // From the holder's top left corner to the thumbnail's centre (the cover's pivot).
    const float left = h.m_XMin, top = h.m_YMin + h.m_Height;
    // Example: a holder with its top left at (-200, 300) and a thumbnail from (-180, 180) to
    // (-100, 260) has its centre at (-140, 220), which gives position (60, -80) and size 80 by 80.
    // This fits a cover anchored at that top left corner as a single point; with spread anchors
    // sizeDelta would not be the size itself.
    ZolvaEngine::RectTransform_set_anchoredPosition(self->zoomCover, {(low.x + high.x) / 2 - left, (low.y + high.y) / 2 - top});
    ZolvaEngine::RectTransform_set_sizeDelta(self->zoomCover, {high.x - low.x, high.y - low.y});
}

void SavedItemsRow_Open(SavedItemsRow* self)
{
    // The index doubles as the row's child position, because Rebuild adds the rows in view order.
    SavedItemsPlaceCover(self->screen, self->index);
    SavedItemsOpen(self->screen, self->view);
}
// Nothing to set up: Rebuild fills in the screen, view and index right after creating the object.
void SavedItemsRow_ctor(SavedItemsRow*) {}
}

std::vector<SavedView*> SavedItemsScreen_Views()
{
    std::vector<SavedView*> views;
    kavrin::List<CatalogItem*>* items = DownloadList_get_Items();
    const int32_t count = items != nullptr ? ls::GetCount(items) : 0;
    for (int32_t i = 0; i < count; ++i)
    {
        CatalogItem* item = ls::GetItem(items, i);
        // The list can hold other kinds of items and null entries; both are left out. Numbers
        // therefore count views, not list entries: in view, other item, view, the last one is
        // number 1.
        if (item != nullptr && kavrin_object_isinst(&item->header, App_SavedView) != nullptr)
            views.push_back(reinterpret_cast<SavedView*>(item));
    }
    return views;
}

namespace
{
// The capture itself, of the screen as the model tab shows it.
void SavedItemsCapture(SavedItemsScreen* self)
{
    // The number is the current count plus one, so with 2 views the title ends in 3. It is a
    // label, not an identifier: after a removal the same number can come up again.
    const std::string title =
        ZolvaEngine::ScriptText(Localizer_Translate(kavrin_string_new(kSavedItemsViewNameKey))) + " " + std::to_string(SavedItemsScreen_Views().size() + 1);
    SavedItemsLog(ZolvaEngine::LogType::Log, "saving the view as \"" + title + "\"");
    ZolvaEngine::MonoBehaviour_StartCoroutine(&self->base, DownloadList_CaptureSnapshotForId(DownloadList_get_Instance(), kavrin_string_new(title.c_str()),
                                                                                            kavrin_string_empty(), 0, 0, SavedItemsScreenWidth(),
                                                                                            SavedItemsScreenHeight()));
}
}

void SavedItemsScreen_Start(SavedItemsScreen* self)
{
    // The markers show only when the stored setting is exactly 1; with no setting the default 0
    // hides them.
    if (SavedItemsAlive(self->touchMarkers))
        ZolvaEngine::GameObject_SetActive(self->touchMarkers, ZolvaEngine::PlayerPrefs_GetIntDefault(kavrin_string_new(kSavedItemsTouchMarkersKey), 0) == 1);
    DownloadList* list = DownloadList_get_Instance();
    DownloadList_Refresh(list);
    // No count equals -1, so the update below rebuilds even for an empty list, which is what
    // switches the empty hint on.
    self->builtCount = -1;
    SavedItemsScreen_Update(self);
}

void SavedItemsScreen_Update(SavedItemsScreen* self)
{
    // A pending save waits, frame after frame, until no screen transition is playing and the home
    // tab is on. Without a live home tab only the transition counts.
    if (self->savePending)
    {
        ScreenSwitcher* switcher = ScreenSwitcher_get_Instance();
        const bool moving = ScreenSwitcher_IsAlive(switcher) && ScreenSwitcher_IsPlaying(switcher);
        if (!moving && (!SavedItemsAlive(self->homeTab) || ToggleBase_get_isOn(self->homeTab)))
        {
            // Cleared before the capture starts, so one request gives one capture and an exception
            // from it is not repeated every frame.
            self->savePending = false;
            SavedItemsCapture(self);
        }
    }
    // Only the number of views is compared. A change that leaves the number the same, such as one
    // view swapped for another, needs a direct call of Rebuild.
    const int32_t count = int32_t(SavedItemsScreen_Views().size());
    if (count != self->builtCount)
        SavedItemsScreen_Rebuild(self);
}

void SavedItemsScreen_Rebuild(SavedItemsScreen* self)
{
    const std::vector<SavedView*> views = SavedItemsScreen_Views();
    // Recorded before the early return below, so a missing content or template is warned about
    // once per change of count and not in every frame.
    self->builtCount = int32_t(views.size());
    if (SavedItemsAlive(self->emptyHint))
        ZolvaEngine::GameObject_SetActive(self->emptyHint, views.empty());
    if (!SavedItemsAlive(self->listContent) || !SavedItemsAlive(self->rowTemplate))
    {
        SavedItemsLog(ZolvaEngine::LogType::Warning, "the saved list has no content or row template; its " + std::to_string(views.size()) + " views are not shown");
        return;
    }
    auto* content = reinterpret_cast<ZolvaEngine::Transform*>(self->listContent);
    // Runs from the last child to the first, because detaching a child shifts the positions of
    // those after it.
    for (int32_t i = ZolvaEngine::Transform_get_childCount(content) - 1; i >= 0; --i)
    {
        ZolvaEngine::GameObject* old = ZolvaEngine::Component_get_gameObject(&ZolvaEngine::Transform_GetChild(content, i)->base);
        // Out of the content at once: the destroy happens at the frame's end, after the layout.
        ZolvaEngine::Transform_SetParent(ZolvaEngine::GameObject_get_transform(old), nullptr, false);
        ZolvaEngine::Object_Destroy(&old->base);
    }
    for (size_t i = 0; i < views.size(); ++i)
    {
        SavedView* view = views[i];
        auto* row = reinterpret_cast<ZolvaEngine::GameObject*>(ZolvaEngine::Object_Instantiate(&self->rowTemplate->base));
        ZolvaEngine::Object_set_name(&row->base, kavrin_string_new(("SavedRow" + std::to_string(i)).c_str()));
        // False keeps the template's local placement and scale under the new parent instead of
        // preserving its world placement.
        ZolvaEngine::Transform_SetParent(ZolvaEngine::GameObject_get_transform(row), content, false);
        // Rows are stacked downwards from the top: at a height of 120, row 0 sits at 0 and row 2
        // at -240.
        ZolvaEngine::RectTransform_set_anchoredPosition(reinterpret_cast<ZolvaEngine::RectTransform*>(ZolvaEngine::GameObject_get_transform(row)),
                                                        {0.0f, -self->rowHeight * float(i)});
        // Switched on explicitly, so the template itself can stay inactive in the scene.
        ZolvaEngine::GameObject_SetActive(row, true);
        if (ZolvaEngine::GameObject* thumb = SavedItemsChild(row, 0))
        {
            auto* image = reinterpret_cast<ZolvaEngine::UI::RawImage*>(ZolvaEngine::GameObject_GetComponentOf(thumb, ZolvaEngine_UI_RawImage));
            ZolvaEngine::Texture2D* texture = nullptr;
            // A thumbnail that cannot be read costs just that picture: the row keeps the
            // template's image and still gets its name and buttons, and the remaining rows are
            // built.
            try
            {
                texture = SavedView_GetThumbnail(view);
            }
            catch (const kavrin::ManagedException&)
            {
                SavedItemsLog(ZolvaEngine::LogType::Warning, "view " + ZolvaEngine::ScriptText(view->id) + " has no thumbnail to show");
            }
            if (SavedItemsAlive(image) && texture != nullptr)
                ZolvaEngine::UI::RawImage_set_texture(image, reinterpret_cast<ZolvaEngine::Texture*>(texture));
        }
        if (ZolvaEngine::GameObject* name = SavedItemsChild(row, 1))
        {
            auto* text = reinterpret_cast<ZolvaEngine::UI::Text*>(ZolvaEngine::GameObject_GetComponentOf(name, ZolvaEngine_UI_Text));
            if (SavedItemsAlive(text))
                ZolvaEngine::UI::Text_Virtual_set_text(text, CatalogItem_CallGetName(&view->base.base));
        }
        // A fresh object per row, shared by its two listeners; reusing one would make earlier rows
        // act on the last view.
        auto* closure = reinterpret_cast<SavedItemsRow*>(kavrin_object_new(App_SavedItemsScreen_Row));
        closure->screen = self;
        closure->view = view;
        closure->index = int32_t(i);
        // The button on the row itself restores the view, and the one on its third child opens the
        // picture.
        SavedItemsListen(row, closure, "Restore");
        SavedItemsListen(SavedItemsChild(row, 2), closure, "Open");
    }
    // Axis 1 is the vertical one. The content grows to fit the rows, so 3 views at 120 make 360,
    // and an empty list makes 0.
    ZolvaEngine::RectTransform_SetSizeWithCurrentAnchors(self->listContent, 1, self->rowHeight * float(views.size()));
    SavedItemsLog(ZolvaEngine::LogType::Log, "the saved list shows " + std::to_string(views.size()) + " views");
}

void SavedItemsScreen_SaveView(SavedItemsScreen* self)
{
    // What is saved is the model as its tab shows it, not the page the button is on.
    if (SavedItemsAlive(self->homeTab) && !ToggleBase_get_isOn(self->homeTab))
        ToggleBase_set_isOn(self->homeTab, true);
    // Just a flag: the capture is left to Update, since the tab switch may have started a
    // transition. Further requests before that capture merge into one.
    self->savePending = true;
}

void SavedItemsScreen_RestoreView(SavedItemsScreen* self, kavrin::String* index)
{
    // Text that names no view has already been logged by the lookup and changes nothing.
    if (SavedView* view = SavedItemsViewAt(index))
        SavedItemsRestore(self, view);
}

void SavedItemsScreen_OpenView(SavedItemsScreen* self, kavrin::String* index)
{
    if (SavedView* view = SavedItemsViewAt(index))
    {
        // The lookup has accepted this text, so parsing it again gives a valid view number. The
        // cover helper still checks it against the rows present, which may lag behind the list
        // until the next Update.
        SavedItemsPlaceCover(self, SavedItemsIndex(index));
        SavedItemsOpen(self, view);
    }
}

void SavedItemsScreen_ShareViewer(SavedItemsScreen*)
{
    SavedItemsLog(ZolvaEngine::LogType::Log, "mailing the snapshot");
    ShareUtil_Mail(kavrin_string_new(kSavedItemsMailSubjectKey), kavrin_string_empty(), kavrin_string_new(kSavedItemsMailMessageKey), true, true);
}

void SavedItemsScreen_SaveViewerToAlbum(SavedItemsScreen*)
{
    // Logged before the call, so this line records the attempt and not its outcome.
    SavedItemsLog(ZolvaEngine::LogType::Log, "keeping the snapshot in the photo album");
    ShareUtil_SaveScreenshot();
}

void SavedItemsScreen_CloseViewer(SavedItemsScreen*)
{
    // The viewer is told to hide first and its release is requested afterwards, for when the
    // transition is over. Without a viewer instance there is nothing to release. The viewerScreen
    // object is not deactivated here.
    SnapshotViewer_SetScreenShown(false);
    if (SnapshotViewer* viewer = SnapshotViewer_get_Instance())
        SnapshotViewer_ReleaseAfterTransition(viewer);
}
}

using namespace App;

// The two fields marked NonSerialized are running state that Start and Update manage, not scene
// data. In the Row table that follows, "Restore" and "Open" must keep their names, because the
// click listeners look them up by text at run time.
KAVRIN_BEGIN_CLASS(App_SavedItemsScreen, SavedItemsScreen, kAppScriptAssembly, "public class App.SavedItemsScreen : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(listContent, "public ZolvaEngine.RectTransform")
    KAVRIN_FIELD(rowTemplate, "public ZolvaEngine.GameObject")
    KAVRIN_FIELD(emptyHint, "public ZolvaEngine.GameObject")
    KAVRIN_FIELD(homeTab, "public App.ToggleBase")
    KAVRIN_FIELD(viewerScreen, "public ZolvaEngine.GameObject")
    KAVRIN_FIELD(zoomCover, "public ZolvaEngine.RectTransform")
    KAVRIN_FIELD(touchMarkers, "public ZolvaEngine.GameObject")
    KAVRIN_FIELD(rowHeight, "public")
    KAVRIN_FIELD(builtCount, "[System.NonSerialized] private")
    KAVRIN_FIELD(savePending, "[System.NonSerialized] private")
    KAVRIN_METHOD(SavedItemsScreen_Start, "private Start()")
    KAVRIN_METHOD(SavedItemsScreen_Update, "private Update()")
    KAVRIN_METHOD(SavedItemsScreen_Rebuild, "public Rebuild()")
    KAVRIN_METHOD(SavedItemsScreen_SaveView, "public SaveView()")
    KAVRIN_METHOD(SavedItemsScreen_RestoreView, "public RestoreView(index)")
    KAVRIN_METHOD(SavedItemsScreen_OpenView, "public OpenView(index)")
    KAVRIN_METHOD(SavedItemsScreen_ShareViewer, "public ShareViewer()")
    KAVRIN_METHOD(SavedItemsScreen_SaveViewerToAlbum, "public SaveViewerToAlbum()")
    KAVRIN_METHOD(SavedItemsScreen_CloseViewer, "public CloseViewer()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_SavedItemsScreen_Row, SavedItemsRow, kAppScriptAssembly, "public class App.SavedItemsScreen/Row")
    KAVRIN_FIELD(screen, "public App.SavedItemsScreen")
    KAVRIN_FIELD(view, "public App.SavedView")
    KAVRIN_FIELD(index, "public")
    KAVRIN_METHOD(SavedItemsRow_ctor, "public .ctor()")
    KAVRIN_METHOD(SavedItemsRow_Restore, "public Restore()")
    KAVRIN_METHOD(SavedItemsRow_Open, "public Open()")
KAVRIN_END_CLASS()

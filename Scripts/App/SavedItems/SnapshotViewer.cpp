// App.SnapshotViewer: one snapshot picture and its title on the viewer's screen.

#include "Scripts/App/SavedItems/SnapshotViewer.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Screens/ScreenSwitcher.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/Texture.h"
#include "Scripts/UI/Image.h"
#include "Scripts/UI/Layout.h"
#include "Scripts/UI/Text.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
// Puts a snapshot's title and texture on the screen, sets the frame to the texture's proportions
// and lets the texture go once a hiding transition has ended. A caller shows the picture, switches
// the screen on or off through the static call and, on hiding, arms ReleaseAfterTransition, which
// adds Release to the switcher's transition event. Release empties the image and removes itself
// from the event, so it does not run again on later transitions. A missing label, image or
// switcher makes its own step fall away.
bool SnapshotViewerAlive(void* object) { return ZolvaEngine::Object_op_Implicit(static_cast<ZolvaEngine::Object*>(object)); }

// Adding and removing the listener both resolve the method here, so the removal names the same
// method that was added.
kavrin::Method* SnapshotViewerReleaseMethod() { return kavrin_class_get_method_from_name(App_SnapshotViewer, "Release", 0); }

// Null without a live switcher; both users then leave the event alone.
ZolvaEngine::Events::ZolvaEvent* SnapshotViewerTransitionEvent()
{
    ScreenSwitcher* switcher = ScreenSwitcher_get_Instance();
    if (!ScreenSwitcher_IsAlive(switcher))
        return nullptr;
    return ScreenSwitcher_get_TransitionFinished(switcher);
}
}

SnapshotViewer* SnapshotViewer_get_Instance() { return SingletonBehaviour_get_Instance<SnapshotViewer>(); }

void SnapshotViewer_Awake(SnapshotViewer* self) { SingletonBehaviour_Awake(self); }

// Looks the fitter up on the picture's own object at each call, so it needs no field. Null means
// that the picture is gone or has no live fitter beside it.
ZolvaEngine::UI::AspectRatioFitter* SnapshotViewer_GetFitter(SnapshotViewer* self)
{
    if (!SnapshotViewerAlive(self->picture))
        return nullptr;
    ZolvaEngine::Component* found =
        ZolvaEngine::Component_GetComponentOf(reinterpret_cast<ZolvaEngine::Component*>(self->picture), ZolvaEngine_UI_AspectRatioFitter);
    return SnapshotViewerAlive(found) ? reinterpret_cast<ZolvaEngine::UI::AspectRatioFitter*>(found) : nullptr;
}

void SnapshotViewer_Show(SnapshotViewer* self, kavrin::String* title, ZolvaEngine::Texture2D* picture)
{
    if (SnapshotViewerAlive(self->titleLabel))
        ZolvaEngine::UI::Text_Virtual_set_text(self->titleLabel, title);
    // A null picture is passed on and empties the image, so the previous view's picture does not
    // stay under a new title.
    if (SnapshotViewerAlive(self->picture))
        ZolvaEngine::UI::RawImage_set_texture(self->picture, picture ? &picture->base : nullptr);
    if (!SnapshotViewerAlive(picture))
        return;
    const int32_t width = ZolvaEngine::Texture_get_width(&picture->base);
    const int32_t height = ZolvaEngine::Texture_get_height(&picture->base);
    ZolvaEngine::UI::AspectRatioFitter* fitter = SnapshotViewer_GetFitter(self);
    // A picture with no rows has no ratio; the fitter keeps the last one.
    if (fitter == nullptr || height == 0)
        return;
    static kavrin::Method* setRatio = kavrin_class_get_method_from_name(ZolvaEngine_UI_AspectRatioFitter, "set_aspectRatio", 1);
    // The casts come before the division to keep the fraction: 8 x 4 gives 2.0, and 7 x 3 gives
    // 2.333 where whole numbers would give 2.
    kavrin::CallVirtual<void>(setRatio, fitter, static_cast<float>(width) / static_cast<float>(height));
}

void SnapshotViewer_SetScreenShown(bool shown)
{
    ScreenSwitcher* switcher = ScreenSwitcher_get_Instance();
    if (!ScreenSwitcher_IsAlive(switcher))
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Warning, "SnapshotViewer: there is no screen switcher to show the viewer with.", nullptr);
        return;
    }
    ScreenSwitcher_ShowScreen(switcher, kavrin_string_new(kSnapshotViewerScreenKey), shown);
}

// Without a switcher nothing is armed, and the picture stays until the next Show or a direct
// Release.
void SnapshotViewer_ReleaseAfterTransition(SnapshotViewer* self)
{
    ZolvaEngine::Events::ZolvaEvent* finished = SnapshotViewerTransitionEvent();
    if (finished == nullptr)
        return;
    auto* listener = reinterpret_cast<ZolvaEngine::Events::EventCallback*>(
        kavrin_delegate_new(ZolvaEngine_Events_EventCallback, reinterpret_cast<kavrin::Object*>(self), SnapshotViewerReleaseMethod()));
    static kavrin::Method* add = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "AddListener", 1);
    void* args[] = {listener};
    kavrin_runtime_invoke(add, finished, args, nullptr);
}

// The image drops the texture before the collection, since a texture it still referred to would
// survive it. The listener is removed as well, or the next transition would clear a picture shown
// since.
void SnapshotViewer_Release(SnapshotViewer* self)
{
    if (SnapshotViewerAlive(self->picture))
        ZolvaEngine::UI::RawImage_set_texture(self->picture, nullptr);
    kavrin_gc_collect(kavrin_gc_max_generation());
    if (ZolvaEngine::Events::ZolvaEvent* finished = SnapshotViewerTransitionEvent())
        ZolvaEngine::Events::ZolvaEventBase_RemoveListener(&finished->base, reinterpret_cast<kavrin::Object*>(self),
                                                           reinterpret_cast<intptr_t>(SnapshotViewerReleaseMethod()));
}

void SnapshotViewer_ResetForTests() { SingletonBehaviour_ResetForTests<SnapshotViewer>(); }
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_SnapshotViewer, SnapshotViewer, kAppScriptAssembly, "public class App.SnapshotViewer : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(titleLabel, "public ZolvaEngine.UI.Text")
    KAVRIN_FIELD(picture, "public ZolvaEngine.UI.RawImage")
    KAVRIN_METHOD(SnapshotViewer_get_Instance, "public static get_Instance()")
    KAVRIN_METHOD(SnapshotViewer_Awake, "protected Awake()")
    KAVRIN_METHOD(SnapshotViewer_Show, "public Show(title, picture)")
    KAVRIN_METHOD(SnapshotViewer_SetScreenShown, "public static SetScreenShown(shown)")
    KAVRIN_METHOD(SnapshotViewer_ReleaseAfterTransition, "public ReleaseAfterTransition()")
    KAVRIN_METHOD(SnapshotViewer_Release, "public Release()")
    KAVRIN_METHOD(SnapshotViewer_GetFitter, "public GetFitter()")
KAVRIN_END_CLASS()

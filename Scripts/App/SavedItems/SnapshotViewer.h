#pragma once

// App.SnapshotViewer: the screen that shows one saved snapshot picture with its title, at the
// picture's aspect ratio (the aspect-ratio fitter on the picture's object). A snapshot record's
// loader calls Show after decoding its picture; once the viewer's screen is hidden, the picture is
// let go after the transition (ReleaseAfterTransition, then Release once).

#include "Scripts/App/Base/SingletonBehaviour.h"

namespace ZolvaEngine
{
struct Texture;
struct Texture2D;
namespace UI
{
struct Text;
struct RawImage;
struct AspectRatioFitter;
}
}

namespace App
{
// The viewer's screen in the screen switcher.
inline constexpr const char kSnapshotViewerScreenKey[] = "SnapshotViewer";

struct SnapshotViewer
{
    SingletonBehaviour<SnapshotViewer> base;
    ZolvaEngine::UI::Text* titleLabel;
    ZolvaEngine::UI::RawImage* picture;
};

SnapshotViewer* SnapshotViewer_get_Instance();
void SnapshotViewer_Awake(SnapshotViewer* self);
// An unset label or picture is skipped; a picture of height 0 leaves the fitter's ratio alone.
void SnapshotViewer_Show(SnapshotViewer* self, kavrin::String* title, ZolvaEngine::Texture2D* picture);
// Shows or hides the viewer's screen through the screen switcher (logged without one).
void SnapshotViewer_SetScreenShown(bool shown);
void SnapshotViewer_ReleaseAfterTransition(SnapshotViewer* self);
void SnapshotViewer_Release(SnapshotViewer* self);
ZolvaEngine::UI::AspectRatioFitter* SnapshotViewer_GetFitter(SnapshotViewer* self);
void SnapshotViewer_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_SnapshotViewer);

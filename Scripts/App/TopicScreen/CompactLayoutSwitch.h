#pragma once

// App.CompactLayoutSwitch: hands the screen watcher's size changes to the compact layout, so the
// main screen takes its compact layout on a very narrow phone and its full layout elsewhere, from
// the first frame on and again whenever the screen's size changes. It logs the layout each time it
// changes between the two.

#include "Scripts/App/Base/ScreenWatcher.h"
#include "Scripts/App/TopicScreen/CompactLayout.h"

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include <cstdint>

namespace App
{
struct CompactLayoutSwitch
{
    ZolvaEngine::MonoBehaviour base;
    ScreenWatcher* watcher;
    CompactLayout* layout;
    int32_t shown;    // -1 none logged yet, 0 the full layout, 1 the compact layout
};

inline constexpr const char kCompactLayoutSwitchCompactLine[] = "CompactLayoutSwitch: the compact layout (a very narrow screen)";
inline constexpr const char kCompactLayoutSwitchFullLine[] = "CompactLayoutSwitch: the full layout";

// Adds OnSizeChanged to the watcher's size event (nothing without a watcher or a layout).
void CompactLayoutSwitch_Start(CompactLayoutSwitch* self);
// The layout applied for the size change from `previousWidth` (pixels; -1 for the first check).
void CompactLayoutSwitch_OnSizeChanged(CompactLayoutSwitch* self, float previousWidth);
}

KAVRIN_DECLARE_CLASS(App_CompactLayoutSwitch);

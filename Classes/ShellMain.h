#pragma once

#include <memory>
#include <string>

#include "Platform/UIKit/View.h"

// The application shell's program entry: options, bundle and sandbox, the platform layer, the
// engine's entry points and the controller, run until the frame count, a scripted termination,
// an engine quit or SIGTERM. Returns the process exit status: 0 after a clean run, 1 on a
// start-up failure (with a message), 2 on a usage error.
int ZolvaShellMain(int argc, char** argv);

// Whether the process ends with the shell's run (the program's own entry says so; runs inside a
// test or a benchmark do not). Such a run finalizes the script objects for good at its clean-up,
// and leaves its rendering back end, with the driver's context and display, to the end of the
// process instead of tearing it down first: destroying the driver's context frees every program
// variant the driver compiled for it, a few milliseconds the end of the process does without.
void SetShellRunEndsProcess(bool ends);
// Releases a run's rendering back end: destroyed, or kept (reachable) until the process ends.
class RenderingBackend;
void ReleaseRenderingBackendAtRunEnd(std::unique_ptr<RenderingBackend>& backend, bool runEndsProcess);

// The safe-area insets (points) of a device model's screen of that size: the phones with a sensor
// housing keep 44 points at the top and 34 at the bottom upright, and 44 at each side and 21 at the
// bottom on their side; every other model has none.
uikit::EdgeInsets ShellSafeAreaInsetsFor(const std::string& model, double widthPoints, double heightPoints);

// Early shell set-up: whether a debugger is attached; without one, engine console messages go to
// the system log (syslog here) as well as to standard output (with one, to standard output
// only). Answers whether a debugger is attached.
bool isDebuggerAttachedToConsole();

struct ShellRunSummary
{
    long frames = 0;          // display-link ticks
    long presented = 0;       // frames presented
    long captured = 0;        // PNG files written
    double frameSeconds = 0;  // wall time from the first display-link tick to the end of the last frame
    long deviceClears = 0;    // frames the engine's device (OpenGL ES or Metal) cleared
    bool deviceOnShellContext = false; // the engine's OpenGL ES device ran on the shell's context
    int renderingAPI = 0;     // the API code the shell selected (2 OpenGL ES 2, 3 OpenGL ES 3, 4 Metal)
    long drawablesPresented = 0; // Metal drawables presented on the display surfaces
    long drawablePasses = 0;     // render passes of the engine into those drawables
    long drawableDraws = 0;      // draws the engine recorded in those passes
    int deviceRenderer = 0;   // the renderer of the engine's device at the first frame (0: none)
    int deviceLevel = 0;      // the feature level of the engine's OpenGL ES device
    bool keyboardAtFirstFrame = false; // the on-screen keyboard existed before any script asked for it
    bool debuggerAttached = false;     // a debugger was attached at start: no system-log copy
    bool consoleCopiedToSystemLog = false; // console messages also went to the system log while the frames ran
};
// What the last run did (benchmarks and tests in the same process).
const ShellRunSummary& GetShellRunSummary();

#pragma once

// What the shell and the engine agree on about rendering and displays: the rendering API, the
// screen size and orientation with orientation requests, the safe area, and the list of
// displays. Main thread.

#include <cstdint>
#include <vector>

// API codes: 2 OpenGL ES 2, 3 OpenGL ES 3, 4 Metal.
// The graphics API list (renderer codes 8, 11, 16, ...) is the loaded build settings'. A set list
// stands in for it until reset (tests, and runs without build settings).
void SetBuildGraphicsAPIs(const std::vector<int>& rendererCodes);
void ResetBuildGraphicsAPIs();
int ZolvaSelectRenderingAPIs(int capacity, int* outCodes);
void ZolvaSetRenderingAPI(int apiCode);
int ZolvaGetRenderingAPI();

int ZolvaUpdateScreenSize(int width, int height, int orientation);
int GetSystemScreenWidth();
int GetSystemScreenHeight();
int GetSystemOrientation();
void ZolvaSetSafeArea(float x, float y, float width, float height);
void ZolvaGetSafeArea(int out[4]);
// The requested rendering resolution (0 or less: the system's).
void SetRequestedRenderingResolution(int width, int height);
void ZolvaGetRenderingResolution(int* width, int* height);

// Orientation requests from scripts or start-up; the shell applies them.
void RequestInterfaceOrientation(int orientation);
int ZolvaGetRequestedOrientation();
// The name the screen manager's callers know it by.
int ZolvaRequestedOrientation();
bool ZolvaIsOrientationRequestPending();
bool ZolvaIsAutoRotationRequested();
void ZolvaOrientationRequestHandled();
bool ZolvaIsAutorotationEnabledFor(int orientation);

// Displays: at most 8 entries; handles are the platform's (null = empty entry).
struct DisplayInfo
{
    void* handle;
    int width;
    int height;
    bool sizesFetched;
};
// The shell's size query for a display.
typedef void (*DisplaySizeFunction)(void* handle, int* width, int* height);
void SetDisplaySizeFunction(DisplaySizeFunction function);
// The shell's rendering-size query for a display.
void SetDisplayRenderingSizeFunction(DisplaySizeFunction function);
// A listed display's current system / rendering size. A handle that is not in the list (never
// listed, or gone) is never handed to the shell: both sizes are 0 and the answer is false.
bool ZolvaDisplaySystemResolution(void* handle, int* width, int* height);
bool ZolvaDisplayRenderingResolution(void* handle, int* width, int* height);
void ZolvaUpdateDisplayList(void* const* handles, int count);
void ZolvaDisplaySurfaceChanged(void* handle);
const DisplayInfo* ZolvaGetDisplayInfo(int index);
int ZolvaGetDisplayCount();
bool ZolvaIsDisplayRendered(int index);
int ZolvaGetRelativeMouseAt(float x, float y, float* outX, float* outY);
// The display manager refreshed its list: the next frame's platform-events step sends it.
void ZolvaNotifyDisplayListChanged();
bool ConsumeDisplayListChanged();
// Hands the display list to scripts: the static ZolvaEngine.Display.RecreateDisplayList with an
// array of every entry's handle (0 for an empty entry), in entry order. Nothing happens while
// the scripting runtime is not up.
void ZolvaSendDisplayListToScripts();
// The list changed: send it, then ZolvaEngine.Display.FireDisplaysUpdated.
void ZolvaDisplayListChanged();
// Forgets every display (tests).
void ResetDisplayListForTests();

// Player settings the shell reads.
bool ZolvaGetUseOSAutorotation();
int ZolvaGetAccelerometerFrequency();
int ZolvaGetAppInBackgroundBehavior();
bool ZolvaGetDisableDepthAndStencilBuffers();
bool ZolvaGetMetalFramebufferOnly();
bool ZolvaGetHideHomeButton();
bool ZolvaDeferSystemGesturesTop();
bool ZolvaDeferSystemGesturesLeft();
bool ZolvaDeferSystemGesturesBottom();
bool ZolvaDeferSystemGesturesRight();
// The Info list's "UILaunchStoryboardName", fetched once; null when absent.
const char* ZolvaGetLaunchStoryboardName();
// Installs the shell's log-entry callback (null removes it).
typedef void (*ShellLogEntryHandler)(int logType, const char* text);
void ZolvaSetLogEntryHandler(ShellLogEntryHandler handler);

/*
 * Holds the state that the shell and the engine exchange about the screen, its orientation and the
 * attached displays, and answers the shell's questions about settings. The shell reports sizes and
 * orientation, scripts leave requests, and the getters combine the two, with a request taking
 * precedence over the reported value. Displays live in a fixed table whose entries keep their
 * index while they are listed; sizes are fetched on first use after a change, and a flag tells the
 * frame loop that the list needs sending to scripts. Everything is unlocked global state, so the
 * order of calls on the one thread decides what a getter returns.
 */
#include "PlatformDependent/iPhonePlayer/RenderingGlue.h"

#include "Platform/BundleInfo/BundleInfo.h"
#include "PlatformDependent/iPhonePlayer/PlayerServices.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "PlatformDependent/iPhonePlayer/ScriptCalls.h"

#include <string>

#include <algorithm>

namespace
{
    std::vector<int> gBuildAPIs;
    // Separate from the list itself so that a list set to empty still replaces the build settings'
    // list.
    bool gBuildAPIsSet = false;
    // OpenGL ES 3 until the shell sets the API it chose.
    int gRenderingAPI = 3;

    // The screen as the shell reports it and as scripts request it.
    struct IosScreenState
    {
        int systemWidth = 0, systemHeight = 0;
        int orientation = 1;
        int safeArea[4] = {0, 0, 0, 0};
        // 0 or less: none requested.
        int requestedWidth = 0, requestedHeight = 0;
        // Meaningful only while a request is pending; it goes back to 0 once the shell has handled
        // it. 5 stands for autorotation.
        int requestedOrientation = 0;
        bool orientationRequestPending = false;
        // The last request was autorotation: kept after the request is handled.
        bool autorotating = false;
    };
    IosScreenState gScreen;

    // A portrait orientation gets a requested size at least as tall as wide, a landscape one at
    // least as wide as tall (both dimensions must be requested).
    void OrientRequestedSize()
    {
        // A pending request wins over the current orientation, so the size already fits the
        // orientation the screen is about to take.
        const int o = gScreen.orientationRequestPending ? gScreen.requestedOrientation : gScreen.orientation;
        if (gScreen.requestedWidth <= 0 || gScreen.requestedHeight <= 0)
            return;
        // For example, 1280 x 720 requested in orientation 1 becomes 720 x 1280. Orientations
        // outside 1..4, such as a pending autorotation request (5), leave the size as requested.
        if (((o == 1 || o == 2) && gScreen.requestedHeight < gScreen.requestedWidth) || ((o == 3 || o == 4) && gScreen.requestedWidth < gScreen.requestedHeight))
            std::swap(gScreen.requestedWidth, gScreen.requestedHeight);
    }

    enum { kMaxDisplays = 8 };
    DisplayInfo gDisplays[kMaxDisplays];
    // Counts the slots in use so far, including entries emptied since. List updates never lower
    // it, so the indices of the remaining displays don't shift.
    int gDisplayCount = 0;
    bool gDisplayListChanged = false;
    DisplaySizeFunction gDisplaySize = nullptr;
    DisplaySizeFunction gDisplayRenderingSize = nullptr;

    bool ListedDisplaySize(DisplaySizeFunction query, void* handle, int* width, int* height)
    {
        *width = 0;
        *height = 0;
        // Empty slots hold a null handle, so a null argument would otherwise match one and reach
        // the shell's query.
        if (handle == nullptr || query == nullptr)
            return false;
        for (int i = 0; i < gDisplayCount; ++i)
            if (gDisplays[i].handle == handle)
            {
                query(handle, width, height);
                return true;
            }
        return false;
    }

    // Leaves both outputs untouched when the index has no display.
    bool DisplaySizeForScreenManager(int display, int* width, int* height)
    {
        const DisplayInfo* info = ZolvaGetDisplayInfo(display);
        if (info == nullptr)
            return false;
        *width = info->width;
        *height = info->height;
        return true;
    }

    // The constructor of the global object below registers the query during static initialization,
    // so no start-up code has to call it.
    struct InstallDisplayQuery
    {
        InstallDisplayQuery() { ScreenManager::SetDisplaySizeQuery(&DisplaySizeForScreenManager); }
    } gInstallDisplayQuery;
}

void SetBuildGraphicsAPIs(const std::vector<int>& rendererCodes)
{
    gBuildAPIs = rendererCodes;
    gBuildAPIsSet = true;
}

void ResetBuildGraphicsAPIs()
{
    gBuildAPIs.clear();
    gBuildAPIsSet = false;
}

// Translates renderer codes to API codes in list order: 8 to 2, 11 to 3 and 16 to 4. Other codes
// are skipped without using up capacity, so {16, 21, 11} with room for four gives {4, 3} and
// returns 2.
int ZolvaSelectRenderingAPIs(int capacity, int* outCodes)
{
    int count = 0;
    static const std::vector<int> kNoAPIs;
    const BuildSettings* build = gBuildAPIsSet ? nullptr : GetBuildSettingsPtr();
    const std::vector<int>& listed = gBuildAPIsSet ? gBuildAPIs : build != nullptr ? build->m_GraphicsAPIs : kNoAPIs;
    for (int renderer : listed)
    {
        if (count >= capacity)
            break;
        int code = renderer == 8 ? 2 : renderer == 16 ? 4 : renderer == 11 ? 3 : 0;
        if (code != 0)
            outCodes[count++] = code;
    }
    // A list that yields nothing falls back to OpenGL ES 2. With a capacity of 0 nothing is
    // written and the result is 0.
    if (count == 0 && capacity > 0)
    {
        outCodes[0] = 2;
        count = 1;
    }
    return count;
}

void ZolvaSetRenderingAPI(int apiCode) { gRenderingAPI = apiCode; }
int ZolvaGetRenderingAPI() { return gRenderingAPI; }

int ZolvaUpdateScreenSize(int width, int height, int orientation)
{
    gScreen.systemWidth = width;
    gScreen.systemHeight = height;
    gScreen.orientation = orientation;
    // Orientation 0 is stored with the size, but the requested size is not adjusted and the screen
    // manager is not told.
    if (orientation == 0)
        return 0;
    const bool portrait = orientation == 1 || orientation == 2;
    const bool landscape = orientation == 3 || orientation == 4;
    // The reported size overrules the reported orientation: 1024 x 768 with orientation 1 is taken
    // as 3. A square size changes nothing.
    if (portrait && (unsigned)height < (unsigned)width)
        orientation = orientation == 1 ? 3 : 4;
    else if (landscape && (unsigned)width < (unsigned)height)
        orientation = orientation == 3 ? 2 : 1;
    // Store the corrected value before adjusting the requested size, which reads it when no
    // request is pending.
    gScreen.orientation = orientation;
    OrientRequestedSize();
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetOrientation(orientation);
    return orientation;
}

int GetSystemScreenWidth() { return gScreen.systemWidth; }
int GetSystemScreenHeight() { return gScreen.systemHeight; }
int GetSystemOrientation() { return gScreen.orientation; }

void ZolvaSetSafeArea(float x, float y, float width, float height)
{
    // The casts drop the fraction, so 44.7 is kept as 44.
    gScreen.safeArea[0] = (int)x;
    gScreen.safeArea[1] = (int)y;
    gScreen.safeArea[2] = (int)width;
    gScreen.safeArea[3] = (int)height;
}

void ZolvaGetSafeArea(int out[4]) { std::copy(gScreen.safeArea, gScreen.safeArea + 4, out); }

void SetRequestedRenderingResolution(int width, int height)
{
    gScreen.requestedWidth = width;
    gScreen.requestedHeight = height;
    // The stored size may come out swapped, so reading it back can give width and height
    // exchanged.
    OrientRequestedSize();
}

// Each dimension falls back on its own: a request of 0 x 720 on a 1920 x 1080 system gives 1920 x
// 720.
void ZolvaGetRenderingResolution(int* width, int* height)
{
    *width = gScreen.requestedWidth > 0 ? gScreen.requestedWidth : gScreen.systemWidth;
    *height = gScreen.requestedHeight > 0 ? gScreen.requestedHeight : gScreen.systemHeight;
}

void RequestInterfaceOrientation(int orientation)
{
    gScreen.requestedOrientation = orientation;
    gScreen.orientationRequestPending = true;
    // Any later request for a fixed orientation clears this again.
    gScreen.autorotating = orientation == 5;
    // Must follow the assignments above, because the adjustment looks at the pending request.
    OrientRequestedSize();
}

int ZolvaGetRequestedOrientation() { return gScreen.orientationRequestPending ? gScreen.requestedOrientation : gScreen.orientation; }
int ZolvaRequestedOrientation() { return ZolvaGetRequestedOrientation(); }
bool ZolvaIsOrientationRequestPending() { return gScreen.orientationRequestPending; }
bool ZolvaIsAutoRotationRequested() { return gScreen.autorotating; }

// From here on ZolvaGetRequestedOrientation answers with the system orientation until the next
// request.
void ZolvaOrientationRequestHandled()
{
    gScreen.orientationRequestPending = false;
    gScreen.requestedOrientation = 0;
}

bool ZolvaIsAutorotationEnabledFor(int orientation)
{
    ScreenManager* screen = GetScreenManagerPtr();
    // The range check also keeps the shift below valid, since orientation 0 would shift by -1.
    if (screen == nullptr || orientation < 1 || orientation > 4)
        return false;
    // Orientation n uses bit n - 1, so orientation 3 tests mask value 4.
    return (screen->GetAllowedAutorotations() & (1 << (orientation - 1))) != 0;
}

void SetDisplaySizeFunction(DisplaySizeFunction function) { gDisplaySize = function; }
void SetDisplayRenderingSizeFunction(DisplaySizeFunction function) { gDisplayRenderingSize = function; }

bool ZolvaDisplaySystemResolution(void* handle, int* width, int* height)
{
    return ListedDisplaySize(gDisplaySize, handle, width, height);
}

bool ZolvaDisplayRenderingResolution(void* handle, int* width, int* height)
{
    return ListedDisplaySize(gDisplayRenderingSize, handle, width, height);
}

// Brings the table in line with the given handles in three passes: clear entries that are gone,
// add new handles, then mark all sizes as stale. Clearing comes first so that freed slots can be
// reused: [A, B, C] updated with {A, C, D} becomes [A, D, C], and A and C keep their indices.
void ZolvaUpdateDisplayList(void* const* handles, int count)
{
    for (int i = 0; i < gDisplayCount; ++i)
    {
        if (gDisplays[i].handle != nullptr && std::find(handles, handles + count, gDisplays[i].handle) == handles + count)
            gDisplays[i] = DisplayInfo{nullptr, 0, 0, false};
    }
    for (int n = 0; n < count; ++n)
    {
        void* handle = handles[n];
        bool present = false;
        // Checked against the live table, so a handle given twice is added once.
        for (int i = 0; i < gDisplayCount; ++i)
            present = present || gDisplays[i].handle == handle;
        if (present || handle == nullptr)
            continue;
        int slot = -1;
        for (int i = 0; i < gDisplayCount && slot < 0; ++i)
            if (gDisplays[i].handle == nullptr)
                slot = i;
        // The table grows only when no empty slot is left. Once all 8 are taken, further handles
        // are dropped.
        if (slot < 0 && gDisplayCount < kMaxDisplays)
            slot = gDisplayCount++;
        if (slot >= 0)
            gDisplays[slot] = DisplayInfo{handle, 0, 0, false};
    }
    for (int i = 0; i < gDisplayCount; ++i)
        gDisplays[i].sizesFetched = false;
    // Sent on every update, even when the handles are the same, because the sizes may have
    // changed.
    ZolvaNotifyDisplayListChanged();
}

void ZolvaDisplaySurfaceChanged(void* handle)
{
    for (int i = 0; i < gDisplayCount; ++i)
        if (gDisplays[i].handle == handle)
            gDisplays[i].sizesFetched = false;
}

// The pointer leads into the table itself, so a later list update can empty or refill the entry
// behind it. Don't keep it across updates.
const DisplayInfo* ZolvaGetDisplayInfo(int index)
{
    if (index < 0 || index >= gDisplayCount || gDisplays[index].handle == nullptr)
        return nullptr;
    DisplayInfo& info = gDisplays[index];
    // The shell is asked once, and the answer serves until the list or the display's surface
    // changes.
    if (!info.sizesFetched)
    {
        if (gDisplaySize != nullptr)
            gDisplaySize(info.handle, &info.width, &info.height);
        info.sizesFetched = true;
    }
    return &info;
}

int ZolvaGetDisplayCount() { return gDisplayCount; }
bool ZolvaIsDisplayRendered(int index) { return index == 0; }

int ZolvaGetRelativeMouseAt(float, float, float* outX, float* outY)
{
    *outX = 0.0f;
    *outY = 0.0f;
    return 0;
}

void ZolvaNotifyDisplayListChanged()
{
    gDisplayListChanged = true;
}

// Reading clears the flag, so several notifications between two reads count as one and a second
// reader would see false.
bool ConsumeDisplayListChanged()
{
    const bool changed = gDisplayListChanged;
    gDisplayListChanged = false;
    return changed;
}

void ZolvaSendDisplayListToScripts()
{
    ScriptingClassPtr display = GetEngineScriptClass("Display");
    if (display == nullptr)
        return;
    ScriptingArrayPtr handles = ScriptingArrayNew(GetCorlibClass("System", "IntPtr"), sizeof(void*), gDisplayCount);
    if (handles == nullptr)
        return;
    // Empty entries are written as null instead of being skipped, so script-side indices match the
    // ones used here.
    for (int i = 0; i < gDisplayCount; ++i)
        *static_cast<void**>(ScriptingArrayElementPtr(handles, i, sizeof(void*))) = gDisplays[i].handle;
    ScriptingInvocation invocation(display, "RecreateDisplayList");
    invocation.AddArray(handles);
    InvokeLoggingExceptions(invocation);
}

void ZolvaDisplayListChanged()
{
    // The list goes first so that listeners to the update event already find the new displays.
    ZolvaSendDisplayListToScripts();
    if (ScriptingClassPtr display = GetEngineScriptClass("Display"))
    {
        ScriptingInvocation invocation(display, "FireDisplaysUpdated");
        InvokeLoggingExceptions(invocation);
    }
}

void ResetDisplayListForTests()
{
    // Clears the whole table, not just the counted slots. The installed size functions stay in
    // place.
    for (DisplayInfo& info : gDisplays)
        info = DisplayInfo{nullptr, 0, 0, false};
    gDisplayCount = 0;
    gDisplayListChanged = false;
}

bool ZolvaGetUseOSAutorotation() { return GetPlayerSettingsView().useOSAutorotation; }
int ZolvaGetAccelerometerFrequency() { return GetPlayerSettingsView().accelerometerFrequency; }
int ZolvaGetAppInBackgroundBehavior() { return GetPlayerSettingsView().iosAppInBackgroundBehavior; }
bool ZolvaGetDisableDepthAndStencilBuffers() { return GetPlayerSettingsView().disableDepthAndStencilBuffers; }
bool ZolvaGetMetalFramebufferOnly() { return GetPlayerSettingsView().metalFramebufferOnly; }

bool ZolvaGetHideHomeButton()
{
    const PlayerSettingsView& settings = GetPlayerSettingsView();
    // A negative override means none is set. An override of 0 still counts and shows the button
    // even if the setting hides it.
    return settings.hideHomeButtonOverride >= 0 ? settings.hideHomeButtonOverride != 0 : settings.hideHomeButton;
}

namespace
{
    // The mode is a bit mask, one bit per screen edge: 5 = 1 + 4 defers the gestures at the top
    // and the bottom. An override of 0 or more replaces the whole setting, so 0 turns deferral off
    // for all four edges.
    bool DeferBit(int bit)
    {
        const PlayerSettingsView& settings = GetPlayerSettingsView();
        const int mode = settings.deferSystemGesturesModeOverride >= 0 ? settings.deferSystemGesturesModeOverride : settings.deferSystemGesturesMode;
        return (mode & bit) != 0;
    }

    ShellLogEntryHandler gShellLogHandler = nullptr;

    // Adapts the log system's callback to the shell's simpler signature; the user-data pointer is
    // not needed because the handler is a global.
    void ForwardLogEntry(LogType type, const char* text, void*)
    {
        if (gShellLogHandler != nullptr)
            gShellLogHandler((int)type, text);
    }
}

bool ZolvaDeferSystemGesturesTop() { return DeferBit(1); }
bool ZolvaDeferSystemGesturesLeft() { return DeferBit(2); }
bool ZolvaDeferSystemGesturesBottom() { return DeferBit(4); }
bool ZolvaDeferSystemGesturesRight() { return DeferBit(8); }

const char* ZolvaGetLaunchStoryboardName()
{
    // Looked up on the first call, and a missing name is remembered as well. The string is never
    // freed, so the returned pointer stays valid. An entry that is not a string counts as absent.
    static const std::string* name = [] {
        const zplatform::PlistValue* value = zplatform::MainBundle().GetInfo().Find("UILaunchStoryboardName");
        return value != nullptr && value->type == zplatform::PlistValue::kString ? new std::string(value->text) : nullptr;
    }();
    return name != nullptr ? name->c_str() : nullptr;
}

void ZolvaSetLogEntryHandler(ShellLogEntryHandler handler)
{
    // Unregister before replacing, so ForwardLogEntry is registered at most once and each entry
    // reaches the shell a single time.
    if (gShellLogHandler != nullptr)
        UnregisterLogHandler(&ForwardLogEntry, nullptr);
    gShellLogHandler = handler;
    if (handler != nullptr)
        RegisterLogHandler(&ForwardLogEntry, nullptr);
}

// Creating the OpenGL ES device for a renderer: the level chosen, the start-up log line, the
// native plug-in device events, and the process-wide current level, interface and state cache.
// Runs alone: it sets the command line, the shell's API query and the current-device pointers.

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/PluginInterfaceRegistry.h"
#include "Runtime/Utilities/CommandLine.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Creates devices for different renderer and API pairs and checks the level chosen, the console
// text, the plug-in events, the process-wide pointers and the accepted program types. The tests
// steer the choice through g_ShellAPI, which the registered query returns, and collect results in
// g_Console and g_DeviceEvents. Query, console hook and event callback have to be in place before
// a device is created, since the checked output appears during creation. All of this state
// outlives a single device, so the tests put the API value back to 3 and remove the hook and the
// callback when done.
int g_ShellAPI = 3;
int ShellAPI() { return g_ShellAPI; }

std::string g_Console;
// Appends each formatted message to g_Console, so text from several devices piles up until it is
// cleared; vsnprintf cuts a message at 1023 characters.
bool CaptureConsole(int, const char* format, va_list args)
{
    char line[1024];
    std::vsnprintf(line, sizeof(line), format, args);
    g_Console += line;
    return false;
}

std::vector<int> g_DeviceEvents;
void OnDeviceEvent(int eventType) { g_DeviceEvents.push_back(eventType); }

GfxDeviceGLESDesc SmallDesc()
{
    GfxDeviceGLESDesc desc;
    desc.width = 8;
    desc.height = 8;
    return desc;
}
}

TEST(GfxDeviceGLESCreation, TheRendererAndTheShellsAPIChooseTheLevel)
{
    GfxDeviceGLES::SetSelectedRenderingAPIQuery(&ShellAPI);
    struct Row
    {
        int renderer, api, level;
    };
    // The ES 2.0 renderer gives level 1 for either API value. For the 3.x renderer, 2, 3, 4 and 5
    // map to levels 1, 2, 3 and 4, and the values outside that range, 1 and 6, also give 4. Core
    // gives 12 whatever ES value is set, and Metal gives 0, meaning no level.
    const Row rows[] = {
        {kGfxRendererOpenGLES20, 3, 1}, {kGfxRendererOpenGLES20, 5, 1}, {kGfxRendererOpenGLES3x, 2, 1}, {kGfxRendererOpenGLES3x, 3, 2},
        {kGfxRendererOpenGLES3x, 4, 3}, {kGfxRendererOpenGLES3x, 5, 4}, {kGfxRendererOpenGLES3x, 1, 4}, {kGfxRendererOpenGLES3x, 6, 4},
        {kGfxRendererOpenGLCore, 3, 12}, {kGfxRendererMetal, 3, 0},
    };
    for (const Row& r : rows)
    {
        g_ShellAPI = r.api;
        EXPECT_EQ(r.level, GetGLLevelForRendererGLES(r.renderer)) << "renderer " << r.renderer << " api " << r.api;
    }
    g_ShellAPI = 3;
}

TEST(GfxDeviceGLESCreation, ADeviceLogsItsLevelSendsPluginEventsAndPublishesItsState)
{
    GfxDeviceGLES::SetSelectedRenderingAPIQuery(&ShellAPI);
    auto* graphics = static_cast<GraphicsPluginInterface*>(GetPluginInterfaceRegistry()->GetInterface(&kGraphicsPluginInterfaceGUID));
    ASSERT_NE(graphics, nullptr);
    graphics->RegisterDeviceEventCallback(&OnDeviceEvent);
    // Kept so that the hook in force before the test can be put back at the end.
    const ConsoleHookFunction previous = GetConsoleHook();
    SetConsoleHook(&CaptureConsole);

    g_ShellAPI = 3;
    std::unique_ptr<GfxDevice> device(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x, SmallDesc()));
    ASSERT_NE(device, nullptr);
    GfxDeviceGLES* gles = static_cast<GfxDeviceGLES*>(device.get());
    EXPECT_EQ(kGLLevelES3, gles->GetDeviceLevel());
    EXPECT_EQ(kGLLevelES3, GetCurrentGLLevelGLES());
    // The addresses are compared, so the process-wide getters must return this device's own
    // objects and not equal copies.
    EXPECT_EQ(&gles->GetApi(), GetGLInterfaceGLES());
    EXPECT_EQ(&gles->GetState(), GetDeviceStateGLES());
    EXPECT_EQ(kGfxRendererOpenGLES3x, device->GetRenderer());
    EXPECT_NE(std::string::npos, g_Console.find("OPENGL LOG: Creating OpenGL ES ")) << g_Console;
    EXPECT_NE(std::string::npos, g_Console.find("; Context level  <OpenGL ES 3.0> ; Context handle ")) << g_Console;
    // The whole vector is compared, so a repeated or additional event fails as well as a missing
    // one.
    ASSERT_EQ((std::vector<int>{kGfxDeviceEventInitialize}), g_DeviceEvents);
    // Destroying the device is what sends the shutdown event and clears the current state pointer,
    // both checked next.
    device.reset();
    EXPECT_EQ((std::vector<int>{kGfxDeviceEventInitialize, kGfxDeviceEventShutdown}), g_DeviceEvents);
    EXPECT_EQ(nullptr, GetDeviceStateGLES()) << "the destroyed device's state cache is no longer current";

    // Renderer 8 is always level 1, whatever the shell says.
    g_ShellAPI = 5;
    // reset evaluates its argument before deleting what it holds; the device was already released
    // above, so two are never alive together here.
    device.reset(CreateGfxDeviceGLES(kGfxRendererOpenGLES20, SmallDesc()));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(kGLLevelES2, static_cast<GfxDeviceGLES*>(device.get())->GetDeviceLevel());
    EXPECT_EQ(kGfxRendererOpenGLES20, device->GetRenderer());
    device.reset();

    // A level this device cannot make (desktop GL, or none): no device, and nothing leaks.
    EXPECT_EQ(nullptr, CreateGfxDeviceGLES(kGfxRendererOpenGLCore, SmallDesc()));
    EXPECT_EQ(nullptr, CreateGfxDeviceGLES(kGfxRendererMetal, SmallDesc()));

    // With "-force-clamped" the level name says so.
    const char* argv[] = {"player", "-force-clamped"};
    SetupCommandLine(2, argv);
    // The earlier devices' lines are still in the string, so it is emptied to let the search see
    // this device's text alone.
    g_Console.clear();
    g_ShellAPI = 3;
    device.reset(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x, SmallDesc()));
    ASSERT_NE(device, nullptr);
    EXPECT_NE(std::string::npos, g_Console.find("Context level  <OpenGL ES 3.0 (no extensions)>")) << g_Console;
    device.reset();
    // Passing the same array with a count of 1 leaves out the switch, so later devices are created
    // without it.
    SetupCommandLine(1, argv);

    SetConsoleHook(previous);
    graphics->UnregisterDeviceEventCallback(&OnDeviceEvent);
}

TEST(GfxDeviceGLESCreation, EachLevelRegistersTheProgramTypesItRuns)
{
    GfxDeviceGLES::SetSelectedRenderingAPIQuery(&ShellAPI);
    struct Row
    {
        int renderer, api;
        std::vector<int> accepted; // of the GLSL types 2 to 8
    };
    const Row rows[] = {
        {kGfxRendererOpenGLES20, 3, {5}},
        {kGfxRendererOpenGLES3x, 3, {4}},
        {kGfxRendererOpenGLES3x, 4, {3, 4}},
        {kGfxRendererOpenGLES3x, 5, {2, 3, 4}},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.api);
        g_ShellAPI = r.api;
        std::unique_ptr<GfxDevice> device(CreateGfxDeviceGLES(r.renderer, SmallDesc()));
        ASSERT_NE(device, nullptr);
        // What the shader loader asks, with nobody but the device telling it the types.
        SetGfxDevice(device.get());
        std::vector<int> accepted;
        // Both ends are included. The types not claimed by another device are gathered in
        // ascending order, which is why the expected lists are sorted too.
        for (int type = kGpuProgramTypeFirstGLSL; type <= kGpuProgramTypeLastGLSL; ++type)
            if (!IsGpuProgramTypeForOtherDevice(type))
                accepted.push_back(type);
        EXPECT_EQ(r.accepted, accepted);
        // Clears the global pointer before the unique_ptr destroys the device at the end of this
        // pass.
        SetGfxDevice(nullptr);
    }
    g_ShellAPI = 3;
}

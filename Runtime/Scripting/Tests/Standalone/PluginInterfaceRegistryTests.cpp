// The native plug-in interface registry, in its own process (it lives from the static-init pass):
// lookups by identifier, first registration kept, the graphics interface's renderer code, event
// ids and device-event callbacks, the profiler interface without a profiler, the empty extension
// answers.

#include "Runtime/Scripting/PluginInterfaceRegistry.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

#include <vector>

TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace
{
std::vector<int> g_Events;
void OnDeviceEvent(int eventType)
{
    g_Events.push_back(eventType);
}
void UnregistersItself(int eventType)
{
    g_Events.push_back(100 + eventType);
    GetPluginInterfaceRegistry();
    static_cast<GraphicsPluginInterface*>(
        GetPluginInterfaceRegistry()->GetInterface(&kGraphicsPluginInterfaceGUID))
        ->UnregisterDeviceEventCallback(&UnregistersItself);
}
int g_Dummy = 0;
}

TEST(PluginInterfaceRegistry, PublishesGraphicsAndProfilerInterfacesFromStartUp)
{
    EXPECT_EQ(nullptr, GetPluginInterfaceRegistry());
    RunStaticInitCreate();
    PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    ASSERT_NE(nullptr, registry);

    auto* graphics = static_cast<GraphicsPluginInterface*>(registry->GetInterface(&kGraphicsPluginInterfaceGUID));
    ASSERT_NE(nullptr, graphics);
    EXPECT_EQ(graphics, registry->GetInterfaceSplit(0x7CBA0A9CA4DDB544ULL, 0x8C5AD4926EB17B11ULL));
    EXPECT_EQ(nullptr, registry->GetInterfaceSplit(0x8C5AD4926EB17B11ULL, 0x7CBA0A9CA4DDB544ULL)) << "words swapped";
    EXPECT_EQ(nullptr, registry->GetInterface(nullptr));

    // The first registration of an identifier stays: the XR module publishes its subsystem
    // registration at start-up, and later registrations of that identifier change nothing.
    const PluginInterfaceGUID xr = {0x3C1FEEFF22F14E65ULL, 0x80CCBA4F19682DF3ULL};
    void* published = registry->GetInterface(&xr);
    ASSERT_NE(nullptr, published);
    int other = 0;
    registry->RegisterInterface(&xr, &g_Dummy);
    registry->RegisterInterfaceSplit(xr.high, xr.low, &other);
    EXPECT_EQ(published, registry->GetInterface(&xr));
    registry->RegisterInterface(&kGraphicsPluginInterfaceGUID, &other);
    EXPECT_EQ(graphics, registry->GetInterface(&kGraphicsPluginInterfaceGUID));

    // Renderer code, event ids, device events.
    EXPECT_EQ(4, graphics->GetRenderer());
    EXPECT_EQ(14, graphics->ReserveEventIDRange(5));
    EXPECT_EQ(19, graphics->ReserveEventIDRange(5));
    graphics->RegisterDeviceEventCallback(&OnDeviceEvent);
    graphics->RegisterDeviceEventCallback(&UnregistersItself);
    DispatchGraphicsDeviceEvent(kGfxDeviceEventInitialize, 16);
    EXPECT_EQ(16, graphics->GetRenderer());
    DispatchGraphicsDeviceEvent(kGfxDeviceEventShutdown, 99);
    EXPECT_EQ(16, graphics->GetRenderer()) << "only the initialize event carries the renderer";
    EXPECT_EQ((std::vector<int>{0, 100, 1}), g_Events) << "a callback may unregister itself while called";
    graphics->UnregisterDeviceEventCallback(&OnDeviceEvent);
    graphics->UnregisterDeviceEventCallback(&OnDeviceEvent);
    DispatchGraphicsDeviceEvent(kGfxDeviceEventInitialize, 11);
    EXPECT_EQ(3u, g_Events.size());

    // A full callback array refuses further callbacks with an error.
    {
        LogCapture log;
        log.Expect(kLogTypeError, "Callback registration failed. Increase kMaxCallback.");
        for (int i = 0; i < 129; ++i)
            graphics->RegisterDeviceEventCallback(&OnDeviceEvent);
        log.Verify();
    }

    // No profiler: every operation fails.
    auto* profiler = static_cast<ProfilerCallbacksInterface*>(registry->GetInterface(&kProfilerCallbacksInterfaceGUID));
    ASSERT_NE(nullptr, profiler);
    EXPECT_EQ(-1, profiler->RegisterCreateCategoryCallback(nullptr, nullptr));
    EXPECT_EQ(-1, profiler->RegisterMarkerEventCallback(nullptr, nullptr, nullptr));
    EXPECT_EQ(-1, profiler->UnregisterThreadCallback(nullptr, nullptr));

    // No extension plug-ins.
    for (int mode = -1; mode <= 3; ++mode)
        EXPECT_EQ(0, QueryRenderingExtensions(7, mode)) << mode;
    const uint64_t all[4] = {~0ULL, ~0ULL, ~0ULL, ~0ULL};
    EXPECT_FALSE(KeywordsTouchPluginReservation(all));
    EXPECT_FALSE(IsProgramTypeHandledByShaderPlugins(3));
    EXPECT_FALSE(IsShaderPluginMaskBitSet(3));
    BroadcastRenderingExtensionEvent(1, nullptr);

    RunStaticInitDestroy();
    EXPECT_EQ(nullptr, GetPluginInterfaceRegistry());
}

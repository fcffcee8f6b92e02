// The entry points native code calls by name in the analytics and audio modules, reached the way
// the engine reaches them: through the module class tables that the scripting manager fills from
// the player's assemblies and the engine's invokers. Runs in its own process: the runtime starts
// once.

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ModuleScriptingClasses.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/ZolvaAnalyticsModule/ZolvaAnalyticsModule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Calls the script methods of the analytics and audio modules and checks what their subscribers
// receive. Static initialization is left out of the test boot because SetUpTestSuite runs it
// itself, ahead of class registration, the object layer and the managed runtime. Handler functions
// wrapped in delegates write their arguments as text into g_Heard, which the tests compare with
// exact lists, so both content and order of calls count. g_Heard is emptied before each test,
// while the destroyed pointers and the listener count keep growing for the whole process.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace
{
const char kTestAssembly[] = "ModuleEntryPointTests.dll";
std::vector<std::string> g_Heard;

void OnSession(ZolvaEngine::Analytics::AnalyticsSessionState state, kavrin::Int64 id, kavrin::Int64 elapsed, bool changed)
{
    g_Heard.push_back("session " + std::to_string(static_cast<int>(state)) + " " + std::to_string(id) + " " + std::to_string(elapsed) +
                      (changed ? " changed" : " same"));
}
void OnUpdated() { g_Heard.push_back("updated"); }
void OnBeforeFetch() { g_Heard.push_back("before fetch"); }
// The two flags are neighbours of the same type, so the text gives them different words: true,
// false reads "server same", and swapped flags would read "cache changed".
void OnCompleted(bool fromServer, bool changed, int32_t response)
{
    g_Heard.push_back(std::string("completed ") + (fromServer ? "server " : "cache ") + (changed ? "changed " : "same ") + std::to_string(response));
}
void OnConfigUpdated(bool fromServer) { g_Heard.push_back(std::string("config ") + (fromServer ? "server" : "cache")); }

// SetUp does not clear this list. The config settings test expects it to hold exactly one pointer,
// so another test that destroys settings earlier in the process would change that result.
std::vector<intptr_t> g_Destroyed;
void DestroySettings(intptr_t settings) { g_Destroyed.push_back(settings); }
// Not reset between tests either; the audio test expects exactly 2, counted from the start of the
// process.
int g_ListenerQueries = 0;
kavrin::Object* NoListener()
{
    ++g_ListenerQueries;
    return nullptr;
}
kavrin::String* NoPlugin() { return kavrin_string_new(""); }
bool Spatializes(kavrin::Object*) { return true; }
kavrin::Object* NoClip(kavrin::Object*) { return nullptr; }
}

// Registers the handlers as methods of a script class, since a delegate is built from a registered
// method and not from a bare function. The names in these signatures are the ones Handler looks
// up, so a renamed handler must change in both places.
KAVRIN_BEGIN_CLASS(MEP_Handlers, kavrin::Object, kTestAssembly, "public static class MEP.Handlers")
    KAVRIN_METHOD(OnSession, "public static OnSession(state, id, elapsed, changed)")
    KAVRIN_METHOD(OnUpdated, "public static OnUpdated()")
    KAVRIN_METHOD(OnBeforeFetch, "public static OnBeforeFetch()")
    KAVRIN_METHOD(OnCompleted, "public static OnCompleted(fromServer, changed, response)")
    KAVRIN_METHOD(OnConfigUpdated, "public static OnConfigUpdated(fromServer)")
KAVRIN_END_CLASS()

namespace
{
// Builds a delegate for a static handler, hence the null target. The count -1 serves handlers with
// zero, one, three and four parameters alike, so the name alone must identify the method. The cast
// to T is unchecked: the caller has to pair T with the matching delegate class.
template <class T>
T* Handler(kavrin::Class* type, const char* method)
{
    return reinterpret_cast<T*>(kavrin_delegate_new(type, nullptr, kavrin_class_get_method_from_name(MEP_Handlers, method, -1)));
}

class ModuleEntryPoints : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        ObjectLayerInitializeGraphics();
        MonoManager* manager = StartManagedRuntimeForTests("ZolvaEngine.ZolvaAnalyticsModule.dll", 4);
        // Names and types are parallel lists, so the audio assembly needs an entry in both, and
        // both must be there before PostLoadStartup works through them.
        manager->GetAssemblyNames().push_back("ZolvaEngine.AudioModule.dll");
        manager->GetAssemblyTypes().push_back(4);
        SetManagerInContext(ManagerContext::kMonoManager, manager);
        // Lives until the end of the function, so it is in place during PostLoadStartup. No
        // expectation reads it; the first test opens its own capture for the messages it checks.
        LogCapture quiet;
        manager->PostLoadStartup();
        // The audio natives come with the audio system; until then these stand in.
        kavrin::AddInternalCall("ZolvaEngine.AudioExtensionManager::GetAudioListener", &NoListener);
        kavrin::AddInternalCall("ZolvaEngine.AudioSettings::GetSpatializerPluginName", &NoPlugin);
        kavrin::AddInternalCall("ZolvaEngine.AudioSettings::GetAmbisonicDecoderPluginName", &NoPlugin);
        kavrin::AddInternalCall("ZolvaEngine.AudioSource::get_spatializeInternal", &Spatializes);
        kavrin::AddInternalCall("ZolvaEngine.AudioSource::get_clip", &NoClip);
        // The settings pointer used by the test is just a number, so the destroy call records it
        // and frees nothing.
        kavrin::AddInternalCall("ZolvaEngine.RemoteConfigSettings::Internal_Destroy", &DestroySettings);
    }
    void SetUp() override { g_Heard.clear(); }
};

TEST_F(ModuleEntryPoints, EveryMethodTheModuleTablesNameIsFound)
{
    EXPECT_EQ(0, kavrin_startup_error_count()) << "every class of both modules is registered";
    // Opened before the two tables are fetched, so that errors logged while fetching them are
    // counted below.
    LogCapture log;
    ASSERT_NE(nullptr, GetZolvaAnalyticsScriptingClasses());
    ASSERT_NE(nullptr, GetAudioScriptingClasses());
    // Both tables' methods exist; the audio table's playable classes come with the playables.
    EXPECT_EQ(0u, log.Count(LogExpectation().Type(kLogTypeError).MessageContains("ZolvaAnalyticsModule")));
    EXPECT_EQ(0u, log.Count(LogExpectation().Type(kLogTypeError).MessageContains("Unable to find method")));
    // The leading bracket ties the match to the start of the full class name. Playable classes may
    // still log errors, which is why single audio classes are checked and not the whole audio
    // module.
    for (const char* klass : {"]ZolvaEngine.AudioClip", "]ZolvaEngine.AudioSettings", "]ZolvaEngine.Experimental.Audio.AudioSampleProvider"})
        EXPECT_EQ(0u, log.Count(LogExpectation().Type(kLogTypeError).MessageContains(klass))) << klass;
}

TEST_F(ModuleEntryPoints, AnalyticsNotificationsReachTheirSubscribersOrNobody)
{
    using namespace Scripting::ZolvaEngine;
    ScriptingExceptionPtr exception = nullptr;
    // Nobody subscribed: each entry point returns without effect.
    Analytics::AnalyticsSessionInfoProxy::CallSessionStateChanged(1, 42, 0, true, &exception);
    RemoteSettingsProxy::RemoteSettingsBeforeFetchFromServer(&exception);
    RemoteSettingsProxy::RemoteSettingsUpdateCompleted(true, false, 200, &exception);
    RemoteSettingsProxy::RemoteSettingsUpdated(true, &exception);
    EXPECT_EQ(nullptr, exception);
    EXPECT_TRUE(g_Heard.empty());

    auto* session = kavrin::ClassStatics<ZolvaEngine::Analytics::AnalyticsSessionInfoStatics>(ZolvaEngine_Analytics_AnalyticsSessionInfo);
    // Writes the delegate straight into the static field that backs the event, without going
    // through a subscribe method.
    session->sessionStateChanged =
        Handler<ZolvaEngine::Analytics::SessionStateChanged>(ZolvaEngine_Analytics_AnalyticsSessionInfo_SessionStateChanged, "OnSession");
    auto* remote = kavrin::ClassStatics<ZolvaEngine::RemoteSettingsStatics>(ZolvaEngine_RemoteSettings);
    remote->Updated = Handler<ZolvaEngine::RemoteSettingsUpdatedEventHandler>(ZolvaEngine_RemoteSettings_UpdatedEventHandler, "OnUpdated");
    remote->BeforeFetchFromServer =
        Handler<ZolvaEngine::RemoteSettingsBeforeFetchHandler>(ZolvaEngine_RemoteSettings_BeforeFetchFromServerHandler, "OnBeforeFetch");
    remote->Completed = Handler<ZolvaEngine::RemoteSettingsCompletedHandler>(ZolvaEngine_RemoteSettings_CompletedHandler, "OnCompleted");

    // The id 9000000000 does not fit in 32 bits, so a narrowing anywhere between the proxy and the
    // handler would show up in the recorded text.
    Analytics::AnalyticsSessionInfoProxy::CallSessionStateChanged(2, 9000000000LL, 1500, false, &exception);
    RemoteSettingsProxy::RemoteSettingsBeforeFetchFromServer(&exception);
    RemoteSettingsProxy::RemoteSettingsUpdateCompleted(true, false, 304, &exception);
    RemoteSettingsProxy::RemoteSettingsUpdated(false, &exception);
    EXPECT_EQ(nullptr, exception);
    // The list follows the order of the calls. The false given to RemoteSettingsUpdated leaves no
    // trace, because the Updated handler takes no parameters.
    EXPECT_EQ((std::vector<std::string>{"session 2 9000000000 1500 same", "before fetch", "completed server same 304", "updated"}), g_Heard);
    // The statics outlive this test, so the handlers are removed to keep later notifications from
    // reaching them.
    session->sessionStateChanged = nullptr;
    remote->Updated = nullptr;
    remote->BeforeFetchFromServer = nullptr;
    remote->Completed = nullptr;
}

TEST_F(ModuleEntryPoints, RemoteConfigSettingsAnnounceUpdatesAndReleaseTheirNativeOnce)
{
    kavrin::Method* updated = kavrin_class_get_method_from_name(ZolvaEngine_RemoteConfigSettings, "RemoteConfigSettingsUpdated", 2);
    // Allocation alone runs no constructor, so no native settings object is created and the test
    // can set m_Ptr itself.
    auto* settings = reinterpret_cast<ZolvaEngine::RemoteConfigSettings*>(kavrin_object_new(ZolvaEngine_RemoteConfigSettings));
    settings->m_Ptr = 0x5150;
    bool fromServer = true;
    // An object argument is passed as the reference itself and a value argument by its address.
    // The array can be reused for the second call, as both entries stay valid.
    void* args[] = {settings, &fromServer};
    kavrin::Object* exception = nullptr;
    kavrin_runtime_invoke(updated, nullptr, args, &exception);
    EXPECT_EQ(nullptr, exception);
    EXPECT_TRUE(g_Heard.empty());
    settings->Updated = Handler<ZolvaEngine::RemoteConfigUpdatedHandler>(ZolvaEngine_RemoteConfigSettings_UpdatedHandler, "OnConfigUpdated");
    kavrin_runtime_invoke(updated, nullptr, args, &exception);
    EXPECT_EQ((std::vector<std::string>{"config server"}), g_Heard);

    // With no settings object there is nothing to read the subscriber from. The resulting
    // exception comes back through the out parameter and does not unwind into the test.
    void* noSettings[] = {nullptr, &fromServer};
    kavrin_runtime_invoke(updated, nullptr, noSettings, &exception);
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("System.NullReferenceException", kavrin_class_get_full_name(kavrin_object_get_class(exception)));

    // The slot still holds the exception from the call above and would fail the null check that
    // follows.
    exception = nullptr;
    kavrin_runtime_invoke(kavrin_class_get_method_from_name(ZolvaEngine_RemoteConfigSettings, "Dispose", 0), settings, nullptr, &exception);
    // Finalize comes after Dispose on purpose: Dispose has set m_Ptr to 0, so the second call
    // finds nothing to release and 0x5150 is recorded once.
    kavrin_runtime_invoke(kavrin_class_get_method_from_name(ZolvaEngine_RemoteConfigSettings, "Finalize", 0), settings, nullptr, &exception);
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ((std::vector<intptr_t>{0x5150}), g_Destroyed);
    EXPECT_EQ(0, settings->m_Ptr);
}

TEST_F(ModuleEntryPoints, AudioManagerUpdateAndSourcePlayReachTheExtensionManager)
{
    using namespace Scripting::ZolvaEngine;
    ScriptingExceptionPtr exception = nullptr;
    AudioSettingsProxy::InvokeOnAudioManagerUpdate(&exception);
    // The second update shows that the listener is queried on every call and not just on the
    // first.
    AudioSettingsProxy::InvokeOnAudioManagerUpdate(&exception);
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ(2, g_ListenerQueries) << "every update asks for the listener, though nothing is attached";

    kavrin::Class* sourceClass = kavrin_class_from_name(kavrin_image_loaded("ZolvaEngine.AudioModule.dll"), "ZolvaEngine", "AudioSource");
    ASSERT_NE(nullptr, sourceClass);
    kavrin::Object* source = kavrin_object_new(sourceClass);
    // The source has no native half, so it gets a nonzero pointer value. The two AudioSource
    // getters registered in the setup ignore their argument and do not follow it.
    reinterpret_cast<ZolvaEngine::Object*>(source)->m_CachedPtr = 0x100;
    AudioSettingsProxy::InvokeOnAudioSourcePlay(source, &exception);
    EXPECT_EQ(nullptr, exception);
}
}

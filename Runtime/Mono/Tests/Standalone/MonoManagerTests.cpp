// The scripting runtime's start-up and the scripting manager, in their own process: bindings
// before the runtime (and its stop), the build's assembly list checked against the assemblies compiled in, class
// lookups with the fallback assemblies, the maps between native types and script classes, the
// serialized form, and the post-load start-up and its reversal.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Logging/StackTraceProvider.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptClassProxies.h"
#include "Runtime/Scripting/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingProxyList.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingStackTrace.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/Engine/Physics2DModule/Physics2DModule.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <unistd.h>

TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace
{
const char kPhysics2DModule[] = "ZolvaEngine.Physics2DModule.dll";
const char kFlagged[] = "MonoTests.dll";     // searched as a fallback of index 0
const char kPlain[] = "MonoTestsPlain.dll";  // not searched as a fallback

// The engine script layer's 2D colliders are the module's own classes; a game derives from them.
struct MyCollider { ZolvaEngine::Collider2D base; };
struct Settings { kavrin::Object header; intptr_t m_CachedPtr; };
struct FakeMonoBehaviour { kavrin::Object header; intptr_t m_CachedPtr; };
struct PlainThing { kavrin::Object header; };

int g_DomainLoadedCalls = 0;
void OnDomainLoaded()
{
    ++g_DomainLoadedCalls;
}

MonoManager* MakeManager(std::vector<const char*> names, std::vector<int32_t> types)
{
    MonoManager* manager = CreateObjectFromCode<MonoManager>();
    for (const char* name : names)
        manager->GetAssemblyNames().push_back(core::string(name));
    for (int32_t type : types)
        manager->GetAssemblyTypes().push_back(type);
    return manager;
}

ScriptingClassPtr Class(const char* assembly, const char* nameSpace, const char* name)
{
    return ScriptingClassFromName(kavrin_image_loaded(assembly), nameSpace, name);
}

// The object layer and the runtime every test but the start-up sequence works with, started by
// whichever test comes first; stopped after the last.
bool g_RuntimeStarted = false;
void EnsureRuntimeStarted()
{
    if (g_RuntimeStarted)
        return;
    g_RuntimeStarted = true;
    RunStaticInitCreate();
    RegisterAllClasses();
    ObjectLayerInitializeNoGraphics();
    const char* argv[] = {"player", nullptr};
    LogCapture log;
    log.Forbid(kLogTypeError);
    ASSERT_TRUE(InitializeKavrin("/bundle/Data/Managed", "/bundle/Data/Managed", 1, argv));
}

class StopRuntimeAtTheEnd : public testing::Environment
{
public:
    void TearDown() override
    {
        if (g_RuntimeStarted)
            CleanupKavrin();
    }
};
testing::Environment* const g_StopRuntime = testing::AddGlobalTestEnvironment(new StopRuntimeAtTheEnd);
}

KAVRIN_BEGIN_CLASS(MonoTests_MyCollider, MyCollider, kFlagged, "public class Game.MyCollider : ZolvaEngine.Collider2D")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(MonoTests_Settings, Settings, kFlagged, "public class Game.Settings : ZolvaEngine.ScriptableObject")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(MonoTests_FakeMonoBehaviour, FakeMonoBehaviour, kFlagged, "public class Game.MonoBehaviour : ZolvaEngine.Object")
KAVRIN_END_CLASS()
// The engine's GUIUtility ends a GUI frame through this native first: made to fail here, it shows
// how the invoker hands a script exception over.
void MonoTests_FailingExitGUI()
{
    kavrin_raise_invalid_operation("the GUI ended badly");
}
KAVRIN_BEGIN_CLASS(MonoTests_PlainThing, PlainThing, kPlain, "public class ZolvaEngine.PlainThing")
KAVRIN_END_CLASS()

namespace
{
// Starts the runtime in this process and stops it again; exits 0 when every check held.
void StartAndStopTheRuntimeThenExit()
{
    auto check = [](bool ok, const char* what) {
        if (!ok)
        {
            std::fprintf(stderr, "failed: %s\n", what);
            _exit(1);
        }
    };
    RunStaticInitCreate();
    RegisterAllClasses();
    ObjectLayerInitializeNoGraphics();
    check(!kavrin_is_initialized(), "the runtime is not up before InitializeKavrin");
    const char* argv[] = {"player", nullptr};
    {
        LogCapture log;
        check(InitializeKavrin("/bundle/Data/Managed", "/bundle/Data/Managed", 1, argv), "InitializeKavrin succeeds");
        check(log.Count(kLogTypeError) == 0, "the start logs no error");
    }
    check(IsKavrinInitialized() && kavrin_is_initialized(), "the runtime is up");
    check(kavrin_startup_error_count() == 0, "no start-up error");
    check(kavrin_startup_unresolved_binding_count() == 0, "every binding resolved");
    check(kavrin_lookup_native("ZolvaEngine.GameObject::SendMessage") != nullptr, "bindings first");
    check(std::string("KAVRIN Root Domain") == kavrin_domain_get_name(kavrin_get_root_domain()), "the root domain's name");
    check(std::string("unused_application_configuration") == kavrin_domain_get_config_file(kavrin_get_root_domain()),
          "the root domain's configuration file");
    check(std::string("/bundle/Data/Managed") == kavrin_get_assembly_dir(), "the assembly folder");
    check(std::string("/bundle/Data/Managed") == kavrin_get_config_dir(), "the configuration folder");
    check(kavrin_get_commandline_argument_count() == 1, "the command line");

    SetStackTraceProvider(&GetScriptingStackTraceForLog);
    CleanupKavrin();
    check(!IsKavrinInitialized() && !kavrin_is_initialized(), "the cleanup stops the runtime");
    check(GetStackTraceProvider() == nullptr, "the cleanup removes the stack trace provider");
    _exit(0);
}
}

// The runtime's start and stop are once per process and their order is the point: one test holds
// the sequence, in a fresh process of its own (the death-test child re-runs this program for this
// test alone), which reports the first check that fails and exits with 1.
TEST(MonoManager, InitializeKavrinRegistersBindingsThenStartsTheRuntimeAndCleanupStopsIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartAndStopTheRuntimeThenExit(), testing::ExitedWithCode(0), "");
}

TEST(MonoManager, AssemblyListIsCheckedAgainstTheAssembliesCompiledIn)
{
    EnsureRuntimeStarted();
    // A missing assembly leaves its entry null without a message; a name listed twice loads at both
    // entries and its name keys keep the first.
    LogCapture log;
    log.Forbid(kLogTypeWarning);
    log.Forbid(kLogTypeError);
    MonoManager* manager = MakeManager({"ZolvaEngine.dll", "Managed/ZolvaEngine.CoreModule.dll", kFlagged, kPlain,
                                        "Missing.dll", "ZolvaEngine.CoreModule.dll", "", kPhysics2DModule},
                                       {0, 4, 2, 0, 4, 4, 0, 4});
    manager->PostLoadStartup();
    log.Verify();

    // Directory and extension: both keys find the assembly.
    ScriptingClassPtr engineObject = Class("ZolvaEngine.CoreModule.dll", "ZolvaEngine", "Object");
    ASSERT_NE(nullptr, engineObject);
    EXPECT_EQ(engineObject, manager->GetScriptingClass("Managed/ZolvaEngine.CoreModule.dll", "ZolvaEngine", "Object"));
    EXPECT_EQ(engineObject, manager->GetScriptingClass("ZolvaEngine.CoreModule", "ZolvaEngine", "Object"));
    // Index 0 falls back to the flagged assemblies, other indices do not.
    EXPECT_EQ(engineObject, manager->GetScriptingClass("ZolvaEngine.dll", "ZolvaEngine", "Object"));
    EXPECT_EQ(Class(kFlagged, "Game", "Settings"), manager->GetScriptingClass("ZolvaEngine.dll", "Game", "Settings"));
    EXPECT_EQ(nullptr, manager->GetScriptingClass("ZolvaEngine.dll", "ZolvaEngine", "PlainThing")) << "unflagged";
    EXPECT_NE(nullptr, manager->GetScriptingClass(kPlain, "ZolvaEngine", "PlainThing"));
    EXPECT_EQ(nullptr, manager->GetScriptingClass("ZolvaEngine.CoreModule.dll", "Game", "Settings"));
    EXPECT_EQ(nullptr, manager->GetScriptingClass("Missing.dll", "ZolvaEngine", "Object"));
    EXPECT_EQ(nullptr, manager->GetScriptingClass("Unlisted.dll", "ZolvaEngine", "Object"));
    // The base class library is served without being listed.
    EXPECT_EQ(ScriptingClassFromName(ScriptingGetCoreLibrary(), "System", "String"),
              manager->GetScriptingClass("mscorlib.dll", "System", "String"));
    // The bridge asks the manager.
    EXPECT_EQ(engineObject, FindScriptingClass("ZolvaEngine.dll", "ZolvaEngine", "Object"));

    EXPECT_EQ("Managed/ZolvaEngine.CoreModule.dll", std::string(manager->GetAssemblyName(1).c_str()));
    EXPECT_EQ("", std::string(manager->GetAssemblyName(4).c_str())) << "not loaded";
    EXPECT_EQ("ZolvaEngine.CoreModule.dll", std::string(manager->GetAssemblyName(5).c_str())) << "a duplicate loads too";
    EXPECT_EQ(engineObject, manager->GetScriptingClass("ZolvaEngine.CoreModule.dll", "ZolvaEngine", "Object"));
    EXPECT_EQ("", std::string(manager->GetAssemblyName(99).c_str()));
    EXPECT_EQ(1, manager->GetAssemblyIndex(ScriptingClassGetImage(engineObject)));
    EXPECT_EQ(-1, manager->GetAssemblyIndex(nullptr));

    // The common classes, with the engine image first.
    CommonScriptingClasses& common = manager->GetCommonClasses();
    EXPECT_EQ(ScriptingClassGetImage(engineObject), common.engineImage);
    EXPECT_EQ(ScriptingClassFromName(ScriptingGetCoreLibrary(), "System", "Int32"), common.int32);
    EXPECT_NE(nullptr, common.iEnumeratorMoveNext);
    EXPECT_EQ(&common, GetCommonScriptingClasses());
    EXPECT_EQ(&GetScriptingStackTraceForLog, GetStackTraceProvider());

    DestroySingleObject(manager);
    EXPECT_EQ(nullptr, GetMonoManagerPtr());
    EXPECT_EQ(nullptr, FindScriptingClass("ZolvaEngine.dll", "ZolvaEngine", "Object"));
    EXPECT_EQ(nullptr, GetStackTraceProvider());
}

TEST(MonoManager, ClassMapsConnectNativeTypesWithScriptClasses)
{
    EnsureRuntimeStarted();
    MonoManager* manager = MakeManager({"ZolvaEngine.dll", "ZolvaEngine.CoreModule.dll", kFlagged, kPhysics2DModule},
                                       {0, 4, 2, 4});
    GetScriptingDomainLoadedCallbacks().Register(&OnDomainLoaded);
    LogCapture log;
    log.Forbid(kLogTypeWarning);
    manager->PostLoadStartup();
    manager->PostLoadStartup();
    // Every class the core table requires is declared; only script methods whose bodies come with
    // the engine script layer are still reported.
    EXPECT_EQ(0u, log.Count(LogExpectation().Type(kLogTypeError).MessageContains("Unable to find type")));
    EXPECT_EQ(log.Count(kLogTypeError),
              log.Count(LogExpectation().Type(kLogTypeError).MessageContains("Unable to find method ")));
    EXPECT_EQ(1, g_DomainLoadedCalls) << "the start-up runs once";

    ScriptingClassPtr engineObject = Class("ZolvaEngine.CoreModule.dll", "ZolvaEngine", "Object");
    ScriptingClassPtr collider = Class(kPhysics2DModule, "ZolvaEngine", "Collider2D");
    ScriptingClassPtr polygon = Class(kPhysics2DModule, "ZolvaEngine", "PolygonCollider2D");
    ScriptingClassPtr edge = Class(kPhysics2DModule, "ZolvaEngine", "EdgeCollider2D");
    ASSERT_NE(nullptr, collider);

    struct Case
    {
        const RTTI* native;
        ScriptingClassPtr scriptClass;   // classByTypeIndex
        ScriptingClassPtr ownClass;      // the nativeTypeByClass pair, when T has a class of its own
    };
    const Case cases[] = {
        {TypeOf<Collider2D>(), collider, collider},
        {TypeOf<EdgeCollider2D>(), edge, edge},
        {TypeOf<PolygonCollider2D>(), polygon, polygon},
        {TypeOf<InputManager>(), engineObject, nullptr},
        {TypeOf<Transform>(), Class("ZolvaEngine.CoreModule.dll", "ZolvaEngine", "Transform"),
         Class("ZolvaEngine.CoreModule.dll", "ZolvaEngine", "Transform")},
        {TypeOf<Object>(), engineObject, engineObject},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.scriptClass, manager->GetClassForRuntimeTypeIndex(c.native->runtimeTypeIndex)) << c.native->className;
        if (c.ownClass)
        {
            EXPECT_EQ(c.native, manager->GetNativeTypeForClass(c.ownClass)) << c.native->className;
        }
    }
    EXPECT_EQ(nullptr, manager->GetClassForRuntimeTypeIndex(1u << 30));

    // Primitive argument types of message methods.
    const ClassRegistry& registry = GetClassRegistry();
    EXPECT_EQ(registry.FindRTTIByClassID(100000), manager->GetNativeTypeForClass(manager->GetCommonClasses().int32));
    EXPECT_EQ(registry.FindRTTIByClassID(100001), manager->GetNativeTypeForClass(manager->GetCommonClasses().boolean));
    EXPECT_EQ(registry.FindRTTIByClassID(100002), manager->GetNativeTypeForClass(manager->GetCommonClasses().floatSingle));

    // One pair per class, sorted by class.
    const auto& pairs = manager->GetNativeTypeByClass();
    for (size_t i = 1; i < pairs.size(); ++i)
        EXPECT_LT(pairs[i - 1].klass, pairs[i].klass);

    // Native types of script classes given as type arguments.
    EXPECT_EQ(TypeOf<Collider2D>(), FindNativeTypeForScriptClass(Class(kFlagged, "Game", "MyCollider")));
    EXPECT_EQ(TypeOf<MonoBehaviour>(), FindNativeTypeForScriptClass(Class(kFlagged, "Game", "Settings")));
    EXPECT_EQ(TypeOf<Object>(), FindNativeTypeForScriptClass(Class(kFlagged, "Game", "MonoBehaviour")))
        << "named like a script component type, but not one";
    EXPECT_EQ(nullptr, FindNativeTypeForScriptClass(Class(kPlain, "ZolvaEngine", "PlainThing")));
    EXPECT_EQ(nullptr, FindNativeTypeForScriptClass(nullptr));

    DestroySingleObject(manager);
}

TEST(MonoManager, CoreClassTableFillsOnceAndRefillsAfterRelease)
{
    EnsureRuntimeStarted();
    MonoManager* manager = MakeManager({"ZolvaEngine.dll", "ZolvaEngine.CoreModule.dll"}, {0, 4});
    size_t methodErrors = 0;
    {
        LogCapture log;
        manager->PostLoadStartup();
        EXPECT_EQ(0u, log.Count(LogExpectation().Type(kLogTypeError).MessageContains("Unable to find type")));
        methodErrors = log.Count(LogExpectation().Type(kLogTypeError).MessageContains("Unable to find method "));
        EXPECT_EQ(0u, log.Count(kLogTypeError));
    }
    // Every method the table requires is in the engine script layer.
    EXPECT_EQ(0u, methodErrors);

    CoreScriptingClasses* table = GetCoreScriptingClasses();
    ASSERT_NE(nullptr, table);
    EXPECT_EQ(table, GetCoreScriptingClasses()) << "filled once";
    EXPECT_EQ(Class("ZolvaEngine.CoreModule.dll", "ZolvaEngine", "Object"), table->Class(kCoreObject));
    EXPECT_EQ(Class("ZolvaEngine.CoreModule.dll", "ZolvaEngine", "MonoBehaviour"), table->Class(kCoreMonoBehaviour));
    ASSERT_NE(nullptr, table->Class(kCorePlayerLoopEarlyUpdate));
    EXPECT_STREQ("EarlyUpdate", ScriptingClassGetName(table->Class(kCorePlayerLoopEarlyUpdate)));
    ASSERT_NE(nullptr, table->Class(kCorePlayerLoopEarlyUpdateClearLines));
    EXPECT_STREQ("ClearLines", ScriptingClassGetName(table->Class(kCorePlayerLoopEarlyUpdateClearLines)));
    EXPECT_EQ(table->Class(kCorePlayerLoopEarlyUpdate),
              ScriptingClassGetDeclaringClass(table->Class(kCorePlayerLoopEarlyUpdateClearLines)));
    EXPECT_EQ(nullptr, table->Class(kCoreBoneWeight)) << "a silent entry the build lacks";
    ASSERT_NE(nullptr, table->Method(kCoreApplicationCallLowMemory));
    EXPECT_STREQ("CallLowMemory", ScriptingMethodGetName(table->Method(kCoreApplicationCallLowMemory)));
    // Every required class entry is filled.
    const ScriptingClassTableEntry* entries = GetCoreScriptingClassEntries();
    for (int i = 0; i < kCoreScriptingClassEntryCount; ++i)
        if (!entries[i].methodName && !entries[i].silent)
        {
            EXPECT_NE(nullptr, table->entries[i]) << i << " " << entries[i].className;
        }

    // Destroying the manager releases the table; the next use fills a new one.
    DestroySingleObject(manager);
    EXPECT_EQ(nullptr, PeekCoreScriptingClasses());
    MonoManager* again = MakeManager({"ZolvaEngine.dll", "ZolvaEngine.CoreModule.dll"}, {0, 4});
    {
        LogCapture log;
        again->PostLoadStartup();
    }
    ASSERT_NE(nullptr, PeekCoreScriptingClasses());
    EXPECT_NE(nullptr, PeekCoreScriptingClasses()->Class(kCoreObject));
    DestroySingleObject(again);
}

TEST(MonoManager, ModuleTablesFillOnFirstUseAndInvokersHandOverExceptions)
{
    EnsureRuntimeStarted();
    MonoManager* manager = MakeManager({"ZolvaEngine.dll", "ZolvaEngine.CoreModule.dll", kPhysics2DModule,
                                        "ZolvaEngine.IMGUIModule.dll"},
                                       {0, 4, 4, 4});
    {
        LogCapture log;
        manager->PostLoadStartup();
    }
    EXPECT_EQ(nullptr, GetPhysics2DScriptingClassTable().Peek()) << "never requested, never filled";

    {
        // Only silent entries: nothing is reported; the classes the assembly has are found.
        LogCapture log;
        log.Forbid(kLogTypeError);
        void** physics = GetPhysics2DScriptingClasses();
        ASSERT_NE(nullptr, physics);
        EXPECT_EQ(Class(kPhysics2DModule, "ZolvaEngine", "Collider2D"), physics[1]);
        EXPECT_EQ(Class(kPhysics2DModule, "ZolvaEngine", "ContactFilter2D"), physics[3]);
        EXPECT_EQ(Class(kPhysics2DModule, "ZolvaEngine", "RaycastHit2D"), physics[6]);
        for (int i : {0, 2, 4, 5})
            EXPECT_EQ(nullptr, physics[i]) << i;
        log.Verify();
    }
    {
        LogCapture log;
        log.Expect(kLogTypeError, "Unable to find method SendWillRenderCanvases in [ZolvaEngine.UIModule.dll]ZolvaEngine.Canvas");
        void** ui = GetUIScriptingClasses();
        ASSERT_NE(nullptr, ui);
        EXPECT_EQ(nullptr, ui[0]);
        EXPECT_EQ(ui, GetUIScriptingClasses());
        EXPECT_EQ(1u, log.Count(kLogTypeError)) << "filled once";
    }
    {
        LogCapture log;
        GetIMGUIScriptingClasses();
    }
    ASSERT_NE(nullptr, GetIMGUIScriptingClasses()[6]);
    kavrin::AddInternalCall("ZolvaEngine.GUIUtility::Internal_ExitGUI", &MonoTests_FailingExitGUI);
    {
        // The caller takes the exception: nothing is logged.
        LogCapture log;
        log.Forbid(kLogTypeError);
        log.Forbid(kLogTypeException);
        ScriptingExceptionPtr exception = nullptr;
        EXPECT_FALSE(Scripting::ZolvaEngine::GUIUtilityProxy::EndGUIFromException(nullptr, &exception));
        ASSERT_NE(nullptr, exception);
        EXPECT_STREQ("InvalidOperationException", ScriptingClassGetName(ScriptingObjectGetClass(exception)));
        log.Verify();
    }
    {
        // Without an out-parameter the exception is logged once.
        LogCapture log;
        EXPECT_FALSE(Scripting::ZolvaEngine::GUIUtilityProxy::EndGUIFromException(nullptr, nullptr));
        EXPECT_EQ(1u, log.Count(kLogTypeException) + log.Count(kLogTypeError));
    }

    // The manager's destruction releases every requested table.
    DestroySingleObject(manager);
    EXPECT_EQ(nullptr, GetPhysics2DScriptingClassTable().Peek());
    EXPECT_EQ(nullptr, GetUIScriptingClassTable().Peek());
    EXPECT_EQ(nullptr, GetIMGUIScriptingClassTable().Peek());

    // A requested table is refilled at every later start-up: the tables this test brought into use
    // leave the fill list again, so that the managers of other tests (without these modules) start
    // as they would in a program that never used them.
    for (void (*fill)() : {&FillPhysics2DScriptingClasses, &FillUIScriptingClasses, &FillIMGUIScriptingClasses})
        GetModuleClassTableFillCallbacks().Unregister(fill);
    for (void (*release)() : {&ReleasePhysics2DScriptingClasses, &ReleaseUIScriptingClasses, &ReleaseIMGUIScriptingClasses})
        GetModuleClassTableReleaseCallbacks().Unregister(release);
}

TEST(MonoManager, ProxiesResolveWithTheDomainAndReleaseWithIt)
{
    EnsureRuntimeStarted();
    MonoManager* manager = MakeManager({"ZolvaEngine.dll", "ZolvaEngine.CoreModule.dll"}, {0, 4});
    const int object = FindScriptClassProxy("ZolvaEngine", "Object");
    const int collider = FindScriptClassProxy("ZolvaEngine", "BoxCollider");  // its assembly is not in this player
    ASSERT_GE(object, 0);
    ASSERT_GE(collider, 0);
    EXPECT_STREQ("::Scripting::ZolvaEngine::ObjectProxy", GetScriptClassProxyName(object));
    EXPECT_STREQ("::Scripting::Zolva::Collections::AllocatorProxy", GetScriptClassProxyName(0));
    {
        LogCapture log;
        manager->PostLoadStartup();
        EXPECT_EQ(0u, log.Count(LogExpectation().Type(kLogTypeError).MessageContains("Proxy")));
    }
    ScriptClassProxy& objectProxy = GetScriptClassProxy(object);
    EXPECT_EQ(Class("ZolvaEngine.CoreModule.dll", "ZolvaEngine", "Object"), objectProxy.klass);
    ASSERT_TRUE(objectProxy.arrayHandle.HasHandle());
    ScriptingObjectPtr array = objectProxy.arrayHandle.Resolve();
    ASSERT_NE(nullptr, array);
    EXPECT_EQ(0u, ScriptingArrayGetLength(reinterpret_cast<ScriptingArrayPtr>(array)));
    EXPECT_EQ(16, GetObjectProxyCachedPtrField().offset);
    EXPECT_NE(nullptr, GetObjectProxyCachedPtrField().field);
    EXPECT_EQ(nullptr, GetScriptClassProxy(collider).klass);
    EXPECT_FALSE(GetScriptClassProxy(collider).arrayHandle.HasHandle());

    DestroySingleObject(manager);
    EXPECT_EQ(nullptr, objectProxy.klass);
    EXPECT_FALSE(objectProxy.arrayHandle.HasHandle());
    EXPECT_EQ(-1, GetObjectProxyCachedPtrField().offset);
    EXPECT_EQ(nullptr, GetObjectProxyCachedPtrField().field);
}

TEST(MonoManager, SerializedFormMatchesTheLayout)
{
    EnsureRuntimeStarted();
    MonoManager* manager = MakeManager({"A.dll", "Bc"}, {0, 4});
    manager->GetScripts().push_back(PPtr<MonoScript>());

    BlockMemoryCacheWriter sink(kMemSerialization);
    BinaryWriteTransfer write(0);
    write.SetupWrite(&sink);
    manager->TransferBinaryWrite(write);
    write.CompleteWriting();
    dynamic_array<uint8_t> written(kMemSerialization);
    sink.CopyTo(written);
    std::vector<uint8_t> bytes(written.begin(), written.end());

    const std::vector<uint8_t> expected = {
        1, 0, 0, 0,                                      // m_Scripts: one reference
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,              //   file id 0, path id 0
        2, 0, 0, 0,                                      // m_AssemblyNames: two strings
        5, 0, 0, 0, 'A', '.', 'd', 'l', 'l', 0, 0, 0,    //   "A.dll" and padding
        2, 0, 0, 0, 'B', 'c', 0, 0,                      //   "Bc" and padding
        2, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0,              // m_AssemblyTypes: 0, 4
    };
    EXPECT_EQ(expected, bytes);

    // Read back, and a truncated copy fails without taking anything it cannot hold.
    MonoManager* copy = MakeManager({}, {});
    {
        SerializationTests::ByteSource source(expected);
        BinaryReadTransfer read(0, copy->GetMemoryLabel());
        read.SetupRead(&source.Cacher(), 0, expected.size());
        copy->TransferBinaryRead(read);
        EXPECT_EQ(expected.size(), read.EndRead());
    }
    ASSERT_EQ(2u, copy->GetAssemblyNames().size());
    EXPECT_STREQ("Bc", copy->GetAssemblyNames()[1].c_str());
    ASSERT_EQ(2u, copy->GetAssemblyTypes().size());
    EXPECT_EQ(4, copy->GetAssemblyTypes()[1]);
    EXPECT_EQ(1u, copy->GetScripts().size());

    std::vector<uint8_t> truncated(expected.begin(), expected.begin() + 24);
    truncated[16] = 0xFF;  // a string count far beyond the bytes left
    MonoManager* broken = MakeManager({}, {});
    {
        LogCapture log;
        SerializationTests::ByteSource source(truncated);
        BinaryReadTransfer read(0, broken->GetMemoryLabel());
        read.SetupRead(&source.Cacher(), 0, truncated.size());
        broken->TransferBinaryRead(read);
        EXPECT_TRUE(read.GetCachedReader().IsFailed() || log.Count(kLogTypeError) > 0);
    }
    EXPECT_LE(broken->GetAssemblyNames().size(), 1u);

    DestroySingleObject(broken);
    DestroySingleObject(copy);
    DestroySingleObject(manager);
}


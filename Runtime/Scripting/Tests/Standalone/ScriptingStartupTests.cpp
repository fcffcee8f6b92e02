// The scripting side of the engine's start-up and shut-down, in its own process: the static-init
// pass creates the binding-name table (already holding the abort entry) and the proxy list; the
// bindings are registered before the runtime starts; script code then reaches them by their
// binding texts; the reverse pass clears the listener list and destroys the table.

#include "Platform/Kavrin/Kavrin.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/DrovelCompilerService.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingProxyList.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

// This program runs the static-init passes itself.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace
{
int32_t InstanceIDOffset()
{
    return 8;
}

struct FakeNative
{
    void* vtable;
    int32_t instanceID;
};

int32_t InvokeGetInstanceID(ScriptingClassPtr engineObject, FakeNative* native)
{
    ScriptingObjectPtr object = ScriptingObjectNew(engineObject);
    *reinterpret_cast<void**>(reinterpret_cast<char*>(object) + 16) = native;
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result =
        kavrin_runtime_invoke(ScriptingClassFindMethod(engineObject, "GetInstanceID", 0, 0), object, nullptr, &exception);
    EXPECT_EQ(nullptr, exception);
    return result != nullptr ? *static_cast<int32_t*>(ScriptingObjectUnbox(result)) : -999;
}
}

TEST(ScriptingStartup, BindingsBeforeTheRuntimeThenScriptCallsReachThem)
{
    EXPECT_EQ(nullptr, GetDrovelCompilerService()) << "nothing before the static-init pass";
    EXPECT_EQ(nullptr, GetScriptingProxyList());
    EXPECT_EQ(0u, GetInternalCallRegistrationListenerCount());

    RunStaticInitCreate();
    DrovelCompilerService* service = GetDrovelCompilerService();
    ASSERT_NE(nullptr, service);
    EXPECT_EQ(1u, service->GetBindingTable().size());
    EXPECT_EQ(reinterpret_cast<const void*>(&RaiseCompiledJobException), service->FindBinding("drovel_abort"));
    EXPECT_EQ(1u, GetInternalCallRegistrationListenerCount()) << "the table listens before any binding is registered";
    ASSERT_NE(nullptr, GetScriptingProxyList());
    // The list exists before the proxies (order 0), which are all registered into it.
    ASSERT_EQ(304u, GetScriptingProxyList()->size());
    EXPECT_GE(GetScriptingProxyList()->capacity(), 304u);
    EXPECT_STREQ("::Scripting::Zolva::Collections::AllocatorProxy", (*GetScriptingProxyList())[0].name);

    // The bridge first, so that the runtime's start-up messages reach the engine log.
    LogCapture log;
    log.Forbid(kLogTypeError);
    // Plug-in libraries linked into this process register their natives when they load, as a
    // platform library's exports resolve whenever it is present: those sites resolve already.
    const int resolvedByPlugIns = kavrin_binding_site_count() - kavrin_check_bindings(false);
    EXPECT_LE(resolvedByPlugIns, 4);
    InitializeScriptingBridge();
    RegisterInternalCall("ZolvaEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject",
                         &InstanceIDOffset);
    EXPECT_EQ(2u, service->GetBindingTable().size());
    EXPECT_EQ(reinterpret_cast<const void*>(&InstanceIDOffset),
              service->FindBinding("ZolvaEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject"));

    ScriptingDomainPtr domain = kavrin_init("KAVRIN Root Domain");
    ASSERT_NE(nullptr, domain);
    EXPECT_EQ(domain, GetScriptingRootDomain());
    EXPECT_STREQ("KAVRIN Root Domain", kavrin_domain_get_name(domain));
    EXPECT_EQ(0, kavrin_startup_error_count());
    EXPECT_TRUE(ScriptingThreadIsAttached());
    // Every binding text of the script layer is checked once natives are registered: the one
    // registered here resolves, each of the others but the plug-ins' is reported by name (their
    // natives come with the engine's own registrations, which this process does not make).
    const int unresolved = kavrin_startup_unresolved_binding_count();
    EXPECT_EQ(kavrin_binding_site_count() - 1 - resolvedByPlugIns, unresolved);
    EXPECT_GE(unresolved, 10);
    EXPECT_EQ(static_cast<size_t>(unresolved), log.Count(kLogTypeWarning));
    EXPECT_EQ(static_cast<size_t>(unresolved),
              log.Count(LogExpectation().Type(kLogTypeWarning).MessageContains("has no registered native")));

    ScriptingClassPtr engineObject = ScriptingClassFromName(kavrin_image_loaded("ZolvaEngine.CoreModule.dll"), "ZolvaEngine", "Object");
    ASSERT_NE(nullptr, engineObject);
    FakeNative native = {nullptr, -1234};
    EXPECT_EQ(-1234, InvokeGetInstanceID(engineObject, &native));

    // Runtime diagnostics go into the engine log.
    log.Verify();
    {
        LogCapture diagnostics;
        ScriptingStringNew("bad \xC0 byte");
        EXPECT_EQ(1u, diagnostics.Count(kLogTypeError));
    }

    // Shut-down: the listener list (order 1) goes before the table (order 0).
    CleanupScriptingBridge();
    EXPECT_FALSE(IsScriptingBridgeInitialized());
    RunStaticInitDestroy();
    EXPECT_EQ(0u, GetInternalCallRegistrationListenerCount());
    EXPECT_EQ(nullptr, GetDrovelCompilerService());
    EXPECT_EQ(nullptr, GetScriptingProxyList());

    // A registration after shut-down reaches only the runtime's registry.
    RegisterInternalCall("ScriptingStartup.Late::Binding", &InstanceIDOffset);
    EXPECT_EQ(reinterpret_cast<const void*>(&InstanceIDOffset), kavrin_lookup_internal_call("ScriptingStartup.Late::Binding()"));
    kavrin_cleanup(domain);
}

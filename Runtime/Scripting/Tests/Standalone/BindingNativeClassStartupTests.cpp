// The scripting start-up refuses a script layer whose binding text names a class its registered
// native does not take (the native would read the object through another struct), while the
// build's own binding list starts cleanly: process-wide, so in a program of its own.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace
{
struct Crate
{
    kavrin::Object header;
    int32_t count;
};
struct Barrel
{
    kavrin::Object header;
    float volume;
};
}

KAVRIN_BEGIN_CLASS(NativeClassStartup_Crate, Crate, "NativeClassStartup.dll", "public class NativeClassStartup.Crate")
    KAVRIN_FIELD(count, "public")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(NativeClassStartup_Barrel, Barrel, "NativeClassStartup.dll", "public class NativeClassStartup.Barrel")
    KAVRIN_FIELD(volume, "public")
KAVRIN_END_CLASS()

namespace
{
// The site passes any object, which the text's class agrees with; the native takes a Barrel.
KAVRIN_EXTERN(NativeClassStartupCount, "NativeClassStartup.Crate::CountOf(NativeClassStartup.Crate)", int32_t(kavrin::Object*));
int32_t NativeClassStartupBarrelVolume(Barrel* barrel)
{
    return barrel != nullptr ? static_cast<int32_t>(barrel->volume) : 0;
}

TEST(BindingNativeClassStartup, ANativeTakingAnotherClassThanItsTextStopsTheStartup)
{
    RunStaticInitCreate();
    RegisterInternalCall("NativeClassStartup.Crate::CountOf", &NativeClassStartupBarrelVolume);

    const char* argv[] = {"player", nullptr};
    LogCapture log;
    log.Expect(kLogTypeError, "binding \"NativeClassStartup.Crate::CountOf(NativeClassStartup.Crate)\" resolves to a native that takes another "
                              "class: parameter 1 is NativeClassStartup.Crate but the C++ pointer is to the struct of NativeClassStartup.Barrel");
    log.Expect(kLogTypeError, "The script layer failed to start: 1 error in its classes or binding texts (logged above)");
    // Every other binding of the build (its list registered by the start-up) takes its classes.
    log.ForbidUnexpected();
    EXPECT_FALSE(InitializeKavrin("/bundle/Data/Managed", "/bundle/Data/Managed", 1, argv));
    EXPECT_TRUE(log.Verify());
    EXPECT_EQ(1, kavrin_startup_error_count());

    // The call is refused too, before the native could read a Crate as a Barrel.
    auto* crate = reinterpret_cast<Crate*>(kavrin_object_new(NativeClassStartup_Crate));
    crate->count = 3;
    try
    {
        NativeClassStartupCount(&crate->header);
        ADD_FAILURE() << "the native ran";
    }
    catch (const kavrin::ManagedException& raised)
    {
        EXPECT_STREQ("MissingMethodException", kavrin_class_get_name(kavrin_object_get_class(raised.exception())));
    }
    CleanupKavrin();
    RunStaticInitDestroy();
}
}

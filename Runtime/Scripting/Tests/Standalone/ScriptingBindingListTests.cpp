// The build's binding list registered as the scripting start-up does it, in its own process: every
// listed name reaches the runtime's registry in list order, before the runtime starts; names a
// subsystem implements get its native, the others one shared native that raises naming the binding.

#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinCorlib.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Animation/AnimationClipBindings.h"
#include "Runtime/Scripting/DirectorScriptBindings.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <functional>
#include <string>
#include <vector>

TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace
{
int32_t NotInTheList()
{
    return 0;
}

ScriptingBindingNative s_Stray("ZolvaEngine.Nowhere::NotInTheList", &NotInTheList);

std::vector<std::string> g_Heard;
void Listener(const char* name, const void*)
{
    g_Heard.emplace_back(name);
}
std::vector<std::string> g_HeardLate;
void LateListener(const char* name, const void*)
{
    g_HeardLate.emplace_back(name);
}

std::string ManagedMessage(const kavrin::ManagedException& exception, std::string* className)
{
    auto* object = reinterpret_cast<kavrin::corlib::Exception*>(exception.exception());
    *className = kavrin_class_get_name(kavrin_object_get_class(exception.exception()));
    return object->_message ? ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(object->_message)).c_str() : std::string();
}
}

TEST(ScriptingBindingList, ListMatchesTheBuildsCountsAndOrder)
{
    LogCapture log;
    log.Forbid(kLogTypeError);
    EXPECT_EQ(0, CheckScriptingBindingList());

    size_t classCount = 0, nameCount = 0;
    const ScriptingBindingClassEntry* classes = GetScriptingBindingClasses(&classCount);
    const char* const* names = GetScriptingBindingNames(&nameCount);
    ASSERT_EQ(105u, classCount);
    ASSERT_EQ(624u, nameCount);
    EXPECT_STREQ("ZolvaEngine.Animation::Play", names[0]);
    EXPECT_STREQ("ZolvaEngine.ZolvaLogWriter::WriteStringToZolvaLogImpl", names[623]);
    // The touch input layer counts frames to read the touches once per frame.
    EXPECT_NE(names + nameCount, std::find_if(names, names + nameCount, [](const char* name) {
                  return std::string(name) == "ZolvaEngine.Time::get_frameCount";
              }));
    EXPECT_STREQ("ZolvaEngine.Transform", classes[99].className);
    EXPECT_EQ(27, classes[99].count);

    size_t classListCount = 0, moduleCount = 0;
    const EngineClassListEntry* engineClasses = GetEngineClassList(&classListCount);
    const EngineModuleListEntry* modules = GetEngineModuleList(&moduleCount);
    ASSERT_EQ(79u, classListCount);
    ASSERT_EQ(19u, moduleCount);
    EXPECT_STREQ("RectTransform", engineClasses[29].className);
    EXPECT_EQ(224, engineClasses[29].classID);
    EXPECT_STREQ("Avatar", engineClasses[78].className);
    EXPECT_EQ(nullptr, modules[0].module);
    const int expectedTables[] = {18, 6, 0, 9, 0, 32, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (size_t i = 1; i < moduleCount; ++i)
        EXPECT_EQ(expectedTables[i - 1], modules[i].typeTableEntries) << i;
}

TEST(ScriptingBindingList, CheckReportsListsThatBreakTheirOwnCounts)
{
    const ScriptingBindingClassEntry classes[] = {{"A.B", 2}, {"A.C", 1}};
    struct Case
    {
        std::vector<const char*> names;
        size_t expectedNames;
        const char* error;
    };
    const Case cases[] = {
        {{"A.B::X", "A.B::Y", "A.C::Z"}, 3, nullptr},
        {{"A.B::X", "A.B::Y", "A.C::Z"}, 4, "The binding list holds 3 bindings of 2 classes; the build lists 4 of 2"},
        {{"A.B::X", "A.C::Y", "A.C::Z"}, 3, "Binding 1 \"A.C::Y\" is not a binding of A.B"},
        {{"A.B::X", "A.B::X", "A.C::Z"}, 3, "Binding \"A.B::X\" is listed twice"},
        {{"A.B::X", "A.B::Y(int)", "A.C::Z"}, 3, "Binding 1 \"A.B::Y(int)\" is not a binding of A.B"},
        {{"A.B::X", "A.B::Y"}, 2, "The binding list ends inside the bindings of A.C"},
        {{"A.B::X", "A.B::Y", "A.C::Z", "A.C::W"}, 4, "The binding list has 1 names past its last class"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        if (c.error)
            log.Expect(kLogTypeError, c.error);
        else
            log.Forbid(kLogTypeError);
        int problems = CheckScriptingBindingList(classes, 2, c.names.data(), c.names.size(), 2, c.expectedNames);
        EXPECT_EQ(c.error ? 1 : 0, problems) << (c.error ? c.error : "clean");
        log.Verify();
    }
}

TEST(ScriptingBindingList, EveryNameRegisteredInListOrderBeforeTheRuntimeStarts)
{
    RunStaticInitCreate();
    AddInternalCallRegistrationListener(&Listener);
    InitializeScriptingBridge();
    ASSERT_FALSE(kavrin_is_initialized());

    LogCapture log;
    log.Expect(kLogTypeError, "The native binding \"ZolvaEngine.Nowhere::NotInTheList\" is not in the build's binding "
                              "list and is not registered");
    RegisterScriptingBindings();
    log.Verify();
    AddInternalCallRegistrationListener(&LateListener);
    // Every listed binding has a native of its own by now: a name of the test's own stands for
    // one without, registered with the shared native before the runtime starts.
    kavrin_add_native("ZolvaEngine.BindingListProbe::NotImplementedHere", &GetUnavailableBindingNative());

    size_t nameCount = 0;
    const char* const* names = GetScriptingBindingNames(&nameCount);
    ASSERT_EQ(nameCount, g_Heard.size()) << "one call per binding; the stray declaration is not registered";
    for (size_t i = 0; i < nameCount; ++i)
        ASSERT_EQ(names[i], g_Heard[i]) << "list order at " << i;
    EXPECT_TRUE(g_HeardLate.empty());
    // Implemented bindings get their natives, the others the shared one.
    int shared = 0;
    for (size_t i = 0; i < nameCount; ++i)
        shared += kavrin_lookup_native(names[i]) && kavrin_lookup_native(names[i])->anyShape ? 1 : 0;
    EXPECT_EQ(shared, GetUnavailableBindingCount());
    EXPECT_LT(shared, 618);
    EXPECT_FALSE(kavrin_lookup_native("ZolvaEngine.Object::Destroy")->anyShape) << "an engine-implemented binding";
    EXPECT_FALSE(kavrin_lookup_native("ZolvaEngine.Experimental.Audio.AudioSampleProvider::InternalSetScriptingPtr")->anyShape)
        << "the audio module's sample-provider link";

    // Every listed name resolves, by its bare name and by a text with a parameter list.
    for (size_t i = 0; i < nameCount; ++i)
        ASSERT_NE(nullptr, kavrin_lookup_native(names[i])) << names[i];
    const kavrin::Native* getParent = kavrin_lookup_native("ZolvaEngine.Transform::GetParent");
    ASSERT_NE(nullptr, getParent);
    EXPECT_EQ(getParent, kavrin_lookup_native("ZolvaEngine.Transform::GetParent(ZolvaEngine.Transform)"));
    EXPECT_EQ(nullptr, kavrin_lookup_native("ZolvaEngine.Nowhere::NotInTheList"));
    // A native declared for a listed name (here the engine's own) resolves to itself with its own
    // shape, by its bare name and with a parameter list.
    const kavrin::Native* typeForControl = kavrin_lookup_native("ZolvaEngine.Event::GetTypeForControl(System.Int32)");
    ASSERT_NE(nullptr, typeForControl);
    EXPECT_EQ(typeForControl, kavrin_lookup_native("ZolvaEngine.Event::GetTypeForControl"));
    EXPECT_FALSE(typeForControl->anyShape);
    EXPECT_NE(GetUnavailableBindingNative().function, typeForControl->function);

    // The director's, the animation clips' and the transform depth natives, which the list does not
    // name, follow it as in the player's start-up.
    RegisterDirectorScriptBindings();
    RegisterAnimationScriptBindings();
    RegisterTransformHierarchyScriptBindings();
    ScriptingDomainPtr domain = kavrin_init("KAVRIN Root Domain");
    ASSERT_NE(nullptr, domain);
    // Every binding text of the script layer names a binding of the list or one of the director's,
    // and each registered native takes the classes its texts name.
    EXPECT_EQ(0, kavrin_startup_unresolved_binding_count());
    EXPECT_EQ(0, kavrin_startup_error_count());
    EXPECT_EQ(0, kavrin_check_bindings(true));

    // An implemented binding is called through the cached path.
    const intptr_t record = KAVRIN_BINDING("ZolvaEngine.Event::Internal_Create(System.Int32)", intptr_t(int32_t))(5);
    ASSERT_NE(0, record);
    EXPECT_EQ(5, reinterpret_cast<const InputEvent*>(record)->displayIndex);
    KAVRIN_BINDING("ZolvaEngine.Event::Internal_Destroy(System.IntPtr)", void(intptr_t))(record);

    // A binding without implementation raises, naming itself, whatever its signature.
    struct Case
    {
        std::string expectedName;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"ZolvaEngine.BindingListProbe::NotImplementedHere",
         [] { KAVRIN_BINDING("ZolvaEngine.BindingListProbe::NotImplementedHere", int32_t())(); }},
        {"ZolvaEngine.BindingListProbe::NotImplementedHere",
         [] { KAVRIN_BINDING("ZolvaEngine.BindingListProbe::NotImplementedHere", void(float, kavrin::Object*))(1.0f, nullptr); }},
    };
    for (const Case& c : cases)
    {
        try
        {
            c.call();
            ADD_FAILURE() << c.expectedName << " returned";
        }
        catch (const kavrin::ManagedException& exception)
        {
            std::string className;
            std::string message = ManagedMessage(exception, &className);
            EXPECT_EQ("NotImplementedException", className);
            EXPECT_EQ("The native binding \"" + c.expectedName + "\" is not implemented in this player", message);
        }
    }

    CleanupScriptingBridge();
    RunStaticInitDestroy();
    kavrin_cleanup(domain);
}

TEST(ScriptingBindingList, EngineClassListMatchesTheClassRegistry)
{
    RegisterAllClasses();
    LogCapture log;
    EXPECT_EQ(0, CheckRegisteredEngineClasses());
}

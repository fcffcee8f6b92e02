// The input modules' and the graphic raycaster's registered defaults, aliases and stored-data
// marks, called through the runtime as script code would: a new module's axis and button names,
// rates and records, the obsolete aliases writing the same flag, the former field names that old
// data loads under, and the deprecation of the touch-only module.

#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"
#include "Scripts/UI/GraphicRaycaster.h"
#include "Scripts/UI/InputModules.h"

#include <string>

namespace UIInputDefaultsTests
{
using namespace scripttest;
using namespace ZolvaEngine::EventSystems;

// Fixture for tests that reach the modules as scripts do, looking each member up by name, but that
// also read fields straight from the C++ struct. Reading both sides shows that a getter and the
// field behind it agree.
class UIInputDefaults : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kavrin_init("KAVRIN Root Domain");
        // A fatal failure here makes the test framework skip the test body, so no test looks up
        // classes in a runtime that started with errors.
        ASSERT_EQ(0, kavrin_startup_error_count());
    }
    void TearDown() override
    {
        for (uint32_t handle : m_Keep)
            kavrin_gchandle_free(handle);
    }

    // Allocation and construction are separate steps: kavrin_object_new gives a bare object and
    // the looked-up .ctor fills in its defaults. The handle is taken in between, so the object is
    // already held while its constructor allocates further objects. T must be the struct that
    // matches klass, because the cast checks nothing.
    template <class T>
    T* New(kavrin::Class* klass)
    {
        kavrin::Object* object = kavrin_object_new(klass);
        m_Keep.push_back(kavrin_gchandle_new(object, false));
        Invoke<void>(FindMember(klass, ".ctor", {}), object);
        return reinterpret_cast<T*>(object);
    }

    // Reads the first argument of the field's former-name mark. A field without that mark gives
    // null, which becomes an empty string here because a std::string must not be built from a null
    // pointer.
    static std::string FormerName(kavrin::Class* klass, const char* field)
    {
        kavrin::Class* mark = CoreClass("ZolvaEngine.Serialization", "FormerlySerializedAsAttribute");
        const char* text = kavrin_field_get_attribute_argument(kavrin_class_get_field_from_name(klass, field), mark, 0);
        return text ? text : "";
    }

    // Handles of the objects made by New; they hold the objects until TearDown, so tests may keep
    // raw pointers in locals.
    std::vector<uint32_t> m_Keep;
};

TEST_F(UIInputDefaults, ANewStandaloneModuleHasTheEnginesNamesAndRatesAndItsRecords)
{
    kavrin::Class* klass = ZolvaEngine_EventSystems_StandaloneInputModule;
    auto* module = New<StandaloneInputModule>(klass);
    // Calls a string getter on this module and converts the result to UTF-8, so that it can be
    // compared with a plain literal.
    auto text = [&](const char* getter) { return Utf8(Invoke<kavrin::String*>(FindMember(klass, getter, {}), module)); };
    EXPECT_EQ("Horizontal", text("get_horizontalAxis"));
    EXPECT_EQ("Vertical", text("get_verticalAxis"));
    EXPECT_EQ("Submit", text("get_submitButton"));
    EXPECT_EQ("Cancel", text("get_cancelButton"));
    // 10, 0.5 and the 0.25 written further down are exact in binary floating point, so plain
    // equality is enough and no tolerance is needed.
    EXPECT_EQ(10.0f, Invoke<float>(FindMember(klass, "get_inputActionsPerSecond", {}), module));
    EXPECT_EQ(0.5f, Invoke<float>(FindMember(klass, "get_repeatDelay", {}), module));
    EXPECT_FALSE(Invoke<bool>(FindMember(klass, "get_forceModuleActive", {}), module));
    EXPECT_EQ(0, Invoke<int32_t>(FindMember(klass, "get_inputMode", {}), module));
    EXPECT_FALSE(Invoke<bool>(FindMember(klass, "ShouldAutoSelect", {}), module));
    // The base constructors ran: the hit cache and the pointer records exist.
    EXPECT_NE(nullptr, module->base.base.m_RaycastResultCache);
    EXPECT_NE(nullptr, module->base.m_PointerData);
    EXPECT_NE(nullptr, module->base.m_MouseState);
    EXPECT_EQ(0, module->m_ConsecutiveMoveCount);

    // The two names are checked in both directions: true written through the old name is read
    // through the new one, then false written through the new name is read through the old one.
    // With two separate flags the second read would still give true.
    Invoke<void>(FindMember(klass, "set_allowActivationOnMobileDevice", {"value"}), module, true);
    EXPECT_TRUE(Invoke<bool>(FindMember(klass, "get_forceModuleActive", {}), module)) << "the obsolete name writes the same flag";
    Invoke<void>(FindMember(klass, "set_forceModuleActive", {"value"}), module, false);
    EXPECT_FALSE(Invoke<bool>(FindMember(klass, "get_allowActivationOnMobileDevice", {}), module));
    Invoke<void>(FindMember(klass, "set_repeatDelay", {"value"}), module, 0.25f);
    EXPECT_EQ(0.25f, module->m_RepeatDelay);
}

TEST_F(UIInputDefaults, TheTouchModuleIsDeprecatedAndItsOldFlagNameIsTheSameFlag)
{
    kavrin::Class* klass = ZolvaEngine_EventSystems_TouchInputModule;
    auto* module = New<TouchInputModule>(klass);
    Invoke<void>(FindMember(klass, "set_allowActivationOnStandalone", {"value"}), module, true);
    EXPECT_TRUE(Invoke<bool>(FindMember(klass, "get_forceModuleActive", {}), module));
    kavrin::Class* obsolete = kavrin_class_from_name(kavrin_image_loaded("mscorlib.dll"), "System", "ObsoleteAttribute");
    ASSERT_NE(nullptr, obsolete);
    const char* message = kavrin_class_get_attribute_argument(klass, obsolete, 0);
    // The pointer has to be checked before the next statement, which builds a std::string from it.
    ASSERT_NE(nullptr, message);
    EXPECT_NE(std::string::npos,
              std::string(message).find("TouchInputModule is no longer required as Touch input is now handled in StandaloneInputModule."))
        << message;
    // The replacement module must not carry the mark, which also shows that the attribute lookup
    // does not simply succeed for any class.
    EXPECT_FALSE(kavrin_class_has_attribute(ZolvaEngine_EventSystems_StandaloneInputModule, obsolete));
}

TEST_F(UIInputDefaults, OldDataLoadsUnderTheFormerFieldNames)
{
    struct Case
    {
        kavrin::Class* klass;
        const char* field;
        const char* former;
    };
    const Case cases[] = {
        {ZolvaEngine_EventSystems_StandaloneInputModule, "m_ForceModuleActive", "m_AllowActivationOnMobileDevice"},
        {ZolvaEngine_EventSystems_TouchInputModule, "m_ForceModuleActive", "m_AllowActivationOnStandalone"},
        {ZolvaEngine_UI_GraphicRaycaster, "m_IgnoreReversedGraphics", "ignoreReversedGraphics"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.former);
        // A substring search is used, so the stored argument may hold more than the bare name; on
        // failure the whole text is printed.
        EXPECT_NE(std::string::npos, FormerName(c.klass, c.field).find(c.former)) << FormerName(c.klass, c.field);
    }
    // The counterpart to the table: an unmarked field takes the null branch of FormerName, so the
    // matches above come from real marks.
    EXPECT_EQ("", FormerName(ZolvaEngine_EventSystems_StandaloneInputModule, "m_RepeatDelay"));
}

TEST_F(UIInputDefaults, ANewGraphicRaycasterFacesTheViewerAndIsBlockedByNothing)
{
    kavrin::Class* klass = ZolvaEngine_UI_GraphicRaycaster;
    auto* raycaster = New<ZolvaEngine::UI::GraphicRaycaster>(klass);
    EXPECT_TRUE(Invoke<bool>(FindMember(klass, "get_ignoreReversedGraphics", {}), raycaster));
    EXPECT_EQ(ZolvaEngine::UI::BlockingObjects::None, Invoke<ZolvaEngine::UI::BlockingObjects>(FindMember(klass, "get_blockingObjects", {}), raycaster));
    EXPECT_EQ(-1, raycaster->m_BlockingMask.m_Mask) << "every layer";
    EXPECT_NE(nullptr, raycaster->m_RaycastResults);
    Invoke<void>(FindMember(klass, "set_blockingObjects", {"value"}), raycaster, ZolvaEngine::UI::BlockingObjects::All);
    // Comparing the raw number fixes All at 3, so renumbering the enum fails here even though the
    // setter call above would still compile.
    EXPECT_EQ(3, static_cast<int32_t>(raycaster->m_BlockingObjects));
}
}

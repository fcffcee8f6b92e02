// A rebuilt font texture tells script code once: ZolvaEngine.Font.InvokeTextureRebuilt_Internal
// runs with the font's script object and raises Font.textureRebuilt, also when a text user's
// refresh asks for more glyphs and rebuilds again. Own process: the managed runtime starts here.

#include "Modules/TextRendering/Public/FontImpl.h"
#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"
#include "Tools/ContentBuilder/FontContent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TestBootOptions GetTestBootOptions()
{
    // Static initialisation is switched off at boot because SetUpTestSuite runs it itself, ahead
    // of class registration.
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace
{
const char kFsnAssembly[] = "FontScriptNotificationTests.dll";
const char kFsnTextModule[] = "ZolvaEngine.TextRenderingModule.dll";

struct FsnProbe
{
    // The header is all an instance holds: the class exists for its static method and has no
    // fields of its own.
    kavrin::Object header;
};

// Filled from the script side, one entry per event, so its size is the number of events since the
// last clear.
std::vector<kavrin::Object*> g_FsnRebuiltFonts;
void FsnOnRebuilt(kavrin::Object* font) { g_FsnRebuiltFonts.push_back(font); }
}

// Gives the managed class FSN.Probe a method whose body is the native function above, so a script
// delegate made from it ends up in g_FsnRebuiltFonts.
KAVRIN_BEGIN_CLASS(FSN_Probe, FsnProbe, kFsnAssembly, "public class FSN.Probe")
    KAVRIN_METHOD(FsnOnRebuilt, "public static OnRebuilt(ZolvaEngine.Font font)")
KAVRIN_END_CLASS()

namespace
{
using namespace TextRendering;

// While this is null the nesting callback does nothing. It is set only around the request at size
// 120.
TextRendering::Font* g_FsnNestedFont = nullptr;
bool g_FsnInRefresh = false;
int g_FsnNestedRequests = 0;
int g_FsnRefreshes = 0;
void FsnCountRefresh() { ++g_FsnRefreshes; }

// A text user that regenerates during the refresh, at a size that does not fit either.
void FsnRefreshAsksForMore()
{
    // The request below triggers a refresh of its own, which calls this function again. The flag
    // makes that inner call return at once; without it each refresh would issue another request.
    if (g_FsnNestedFont == nullptr || g_FsnInRefresh)
        return;
    g_FsnInRefresh = true;
    ++g_FsnNestedRequests;
    const std::u16string more = u"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::vector<uint16_t> units(more.begin(), more.end());
    RequestCharacters(*g_FsnNestedFont, units.data(), (int)units.size(), 250, 0, nullptr, 0, 1.0f);
    g_FsnInRefresh = false;
}

class FontScriptNotification : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        ObjectLayerInitializeGraphics();
        // The text module is added before PostLoadStartup runs, so that it is on the list when
        // startup goes through it. Names and types are separate lists, so one entry goes into
        // each.
        MonoManager* manager = StartManagedRuntimeForTests(kFsnAssembly);
        manager->GetAssemblyNames().push_back(kFsnTextModule);
        manager->GetAssemblyTypes().push_back(4);
        SetManagerInContext(ManagerContext::kMonoManager, manager);
        LogCapture quiet;
        manager->PostLoadStartup();
        GetGraphicsCaps().maxTextureSize = 4096;
    }

    static kavrin::Class* FontClass() { return kavrin_class_from_name(kavrin_image_loaded(kFsnTextModule), "ZolvaEngine", "Font"); }

    // Builds a script delegate of the event's nested handler type over Probe.OnRebuilt. The target
    // is null because the method is static, and the 1 is its parameter count.
    static kavrin::Object* Handler()
    {
        // Has to start as null: each call advances it, and a null class ends the loop.
        void* iterator = nullptr;
        kavrin::Class* type = nullptr;
        while (kavrin::Class* klass = kavrin_class_get_nested_types(FontClass(), &iterator))
            if (std::string(kavrin_class_get_name(klass)) == "TextureRebuiltHandler")
                type = klass;
        // EXPECT is used because gtest's ASSERT macros return without a value and so do not
        // compile in a function that returns one.
        EXPECT_NE(nullptr, type);
        kavrin::Class* probe = kavrin_class_from_name(kavrin_image_loaded(kFsnAssembly), "FSN", "Probe");
        return kavrin_delegate_new(type, nullptr, kavrin_class_get_method_from_name(probe, "OnRebuilt", 1));
    }

    // The objects made for the font are collected in m_Made, which TearDown empties, so tests must
    // not destroy them.
    TextRendering::Font& MakeFont()
    {
        std::string error;
        TextRendering::Font* font = ContentBuilder::MakeDynamicFont(ContentBuilder::kDejaVuSansPath, "Notified", "DejaVu Sans", 16, m_Made, &error);
        EXPECT_NE(nullptr, font) << error;
        return *font;
    }

    void TearDown() override
    {
        // Objects made later are destroyed first.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            DestroySingleObject(*it);
    }

    std::vector<Object*> m_Made;
};
}

TEST_F(FontScriptNotification, RebuildsRaiseTheScriptEventOnceWithTheFont)
{
    ASSERT_NE(nullptr, FontClass());
    kavrin::Object* handler = Handler();
    ASSERT_NE(nullptr, handler);
    // The event accessor is static, hence the null instance. The same handler object is passed to
    // the remove accessor at the end.
    scripttest::Invoke<void>(scripttest::FindMember(FontClass(), "add_textureRebuilt", {"value"}), nullptr, handler);

    // A font without a script object tells nobody.
    g_FsnRebuiltFonts.clear();
    TextRendering::Font& silent = MakeFont();
    silent.AwakeFromLoad(kAwakeFromLoadDefault);
    EXPECT_TRUE(g_FsnRebuiltFonts.empty());

    TextRendering::Font& font = MakeFont();
    // The script object is created before the font awakes, since the event is raised during
    // AwakeFromLoad and needs that object as its argument.
    kavrin::Object* wrapper = ScriptingWrapperFor(&font);
    ASSERT_NE(nullptr, wrapper);
    font.AwakeFromLoad(kAwakeFromLoadDefault);
    ASSERT_EQ(1u, g_FsnRebuiltFonts.size());
    EXPECT_EQ(wrapper, g_FsnRebuiltFonts[0]);
    // After a clone nothing is sent.
    font.AwakeFromLoad(kAwakeFromLoadAfterClone);
    EXPECT_EQ(1u, g_FsnRebuiltFonts.size());

    // Filling the texture: one rebuild, one event.
    const std::u16string big = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // char16_t and uint16_t are distinct types, so the characters are copied instead of casting
    // the pointer.
    std::vector<uint16_t> units(big.begin(), big.end());
    g_FsnRebuiltFonts.clear();
    ASSERT_TRUE(RequestCharacters(font, units.data(), (int)units.size(), 60, 0, nullptr, 0, 1.0f));
    ASSERT_EQ(1u, g_FsnRebuiltFonts.size());
    EXPECT_EQ(wrapper, g_FsnRebuiltFonts[0]);

    // A refresh that rebuilds again inside the first rebuild: still one event, after both.
    g_FsnNestedFont = &font;
    AddTextUsersRefreshCallback(&FsnRefreshAsksForMore);
    AddTextUsersRefreshCallback(&FsnCountRefresh);
    g_FsnRebuiltFonts.clear();
    g_FsnRefreshes = 0;
    // The outer rebuild starts a refresh, in which the first callback asks for size 250 and causes
    // an inner rebuild with its own refresh. The counter runs once in the inner pass and once in
    // the outer one, giving 2.
    ASSERT_TRUE(RequestCharacters(font, units.data(), (int)units.size(), 120, 0, nullptr, 0, 1.0f));
    // The callbacks are registered process-wide, so they are taken out before the request at size
    // 200 below, which is meant to rebuild without nesting.
    RemoveTextUsersRefreshCallback(&FsnRefreshAsksForMore);
    RemoveTextUsersRefreshCallback(&FsnCountRefresh);
    g_FsnNestedFont = nullptr;
    // The nested request rebuilt too: two refreshes, one event.
    EXPECT_EQ(1, g_FsnNestedRequests);
    EXPECT_EQ(2, g_FsnRefreshes);
    EXPECT_EQ(1u, g_FsnRebuiltFonts.size());
    // The glyphs of the inner request have to survive the end of the outer one.
    EXPECT_NE(nullptr, font.GetFontImpl().FindCharacter('z', 250, 0, nullptr, 1.0f));
    // Each rebuild that was entered has also been left, so the counter is back at zero.
    EXPECT_EQ(0, font.GetFontImpl().m_RebuildNesting);

    scripttest::Invoke<void>(scripttest::FindMember(FontClass(), "remove_textureRebuilt", {"value"}), nullptr, handler);
    g_FsnRebuiltFonts.clear();
    // Another new size makes the texture rebuild again. The list stays empty because the handler
    // is gone, not because nothing happened.
    ASSERT_TRUE(RequestCharacters(font, units.data(), (int)units.size(), 200, 0, nullptr, 0, 1.0f));
    EXPECT_TRUE(g_FsnRebuiltFonts.empty());
}

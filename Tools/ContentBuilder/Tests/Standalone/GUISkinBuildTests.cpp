// The GUI's default skin in the built-in resource file: a build whose scripts have the GUI classes
// writes "GameSkin/GameSkin.guiskin" with twenty styles under the skin's style names (distinct
// without regard to case), the built-in font and solid textures; loading it back gives a GUISkin
// whose button draws with its texture's colour. A build without the GUI classes writes no skin.
// Own process: the scripting runtime and the scripting manager start here.

#include "Modules/TextRendering/Public/Font.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/ScriptComponentServices.h"
#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include <iterator>
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Serialization/GUIStyleLayout.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Testing/CollectScriptObjectsAtExit.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/Engine/IMGUIModule/IMGUIModule.h"
#include "Scripts/Engine/TextRenderingModule/TextRenderingModule.h"
#include "Tools/ContentBuilder/GUISkinContent.h"
#include "Tools/ContentBuilder/PlayerDataBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace
{
const char kSkinBuildAssembly[] = "GUISkinBuildTests.dll";
struct SkinBuildMarker
{
    kavrin::Object header;
    intptr_t m_CachedPtr;
};
}

KAVRIN_BEGIN_CLASS(GUISkinBuildTests_Marker, SkinBuildMarker, kSkinBuildAssembly, "public class GUISkinBuildTests.Marker : ZolvaEngine.MonoBehaviour")
KAVRIN_END_CLASS()

namespace
{
const char kSkinBuildScene[] = "Body - 0 0 0\n+ Body GUISkinBuildTests.Marker {}\n";

std::string SkinBuildSettings(bool withGUI)
{
    return std::string("[BuildSettings]\nscene = Assets/A.zolva\nm_Version = 2018.2.8f1\n"
                       "[MonoManager]\nassemblies = ZolvaEngine.dll:0, ZolvaEngine.CoreModule.dll:4, ") +
           (withGUI ? "ZolvaEngine.TextRenderingModule.dll:4, ZolvaEngine.IMGUIModule.dll:4, " : "") + "GUISkinBuildTests.dll:0\n";
}

class GUISkinBuild : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        ObjectLayerInitializeGraphics();
        ModuleManager::Get().InitializeModules();
        ModuleManager::Get().GetList(ModuleManager::kPhaseInitialize).Invoke(nullptr);
        if (GetPersistentManagerPtr() == nullptr)
            InitPathNamePersistentManager();
    }

    // Each build starts a scripting manager of its own: the GUI's script classes are looked up
    // anew, as after a scripting reload.
    bool Build(bool withGUI, std::string* error)
    {
        IMGUIScriptReleaseMethods();
        std::filesystem::create_directories(m_Folder / "src");
        std::ofstream(m_Folder / "src/settings.txt") << SkinBuildSettings(withGUI);
        std::ofstream(m_Folder / "src/level0.txt") << kSkinBuildScene;
        LogCapture log;
        return ContentBuilder::BuildPlayerData(m_Folder / "src", m_Folder / "Data", error);
    }

    std::string ResourcesPath() const { return m_Folder / "Data/zolva default resources"; }

    bool FileHolds(int64_t pathID)
    {
        dynamic_array<int64_t> ids(kMemTempAlloc);
        GetPersistentManager().GetAllPathIDs(ResourcesPath().c_str(), ids);
        return std::find(ids.begin(), ids.end(), pathID) != ids.end();
    }

    // The instance id of an object of the built-in resource file as the player names that file.
    static InstanceID BuiltinResourceID(int64_t pathID)
    {
        return GetPersistentManager().GetInstanceIDFromPathAndPathID("library/zolva default resources", pathID);
    }

    TemporaryFolder m_Folder;
};

std::string SkinBuildFolded(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return name;
}
}

TEST_F(GUISkinBuild, ABuildWithoutTheGUIClassesWritesNoSkin)
{
    std::string error;
    ASSERT_TRUE(Build(false, &error)) << error;
    EXPECT_FALSE(FileHolds(11000));
    EXPECT_FALSE(FileHolds(11006));
    EXPECT_TRUE(FileHolds(10102)) << "the built-in font is there all the same";
}

TEST_F(GUISkinBuild, TheSkinHasTwentyNamedStylesTheBuiltinFontAndSolidTextures)
{
    std::string error;
    ASSERT_TRUE(Build(true, &error)) << error;
    ASSERT_TRUE(FileHolds(11000));
    ASSERT_TRUE(FileHolds(12001)) << "the skin's script object";
    const char* const names[] = {"box", "button", "toggle", "label", "textfield", "textarea", "window", "horizontalslider",
                                 "horizontalsliderthumb", "verticalslider", "verticalsliderthumb", "horizontalscrollbar",
                                 "horizontalscrollbarthumb", "horizontalscrollbarleftbutton", "horizontalscrollbarrightbutton",
                                 "verticalscrollbar", "verticalscrollbarthumb", "verticalscrollbarupbutton", "verticalscrollbardownbutton",
                                 "scrollview"};
    {
        // Each style's name is stored with it (a length, then the characters); all differ
        // without regard to case.
        std::ifstream in(ResourcesPath(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::set<std::string> folded;
        for (const char* name : names)
        {
            const uint32_t length = static_cast<uint32_t>(std::strlen(name));
            const std::string stored = std::string(reinterpret_cast<const char*>(&length), 4) + name;
            EXPECT_NE(std::string::npos, bytes.find(stored)) << name;
            folded.insert(SkinBuildFolded(name));
        }
        EXPECT_EQ(20u, folded.size());
    }

    MonoManager* manager = CreateObjectFromCode<MonoManager>();
    for (const char* name : {"ZolvaEngine.dll", "ZolvaEngine.CoreModule.dll", "ZolvaEngine.TextRenderingModule.dll", "ZolvaEngine.IMGUIModule.dll", kSkinBuildAssembly})
        manager->GetAssemblyNames().push_back(name);
    for (int32_t type : {0, 4, 4, 4, 0})
        manager->GetAssemblyTypes().push_back(type);
    {
        LogCapture log;
        manager->PostLoadStartup();
    }
    // The GUI's own look-up of the default skin, over the built file as the player's resources.
    GetPersistentManager().SetPathRedirect("library/zolva default resources", ResourcesPath().c_str());
    GetBuiltinResourceManager().RegisterBuiltinResources();
    ZolvaEngine::GUISkin* skin = nullptr;
    {
        LogCapture log;
        skin = reinterpret_cast<ZolvaEngine::GUISkin*>(GetDefaultSkin(0));
        EXPECT_EQ(0u, log.Count());
    }
    ASSERT_NE(nullptr, skin);
    EXPECT_EQ(std::string("ZolvaEngine.GUISkin"), kavrin_class_get_full_name(kavrin_object_get_class(&skin->base.base.header)));

    // The font: the built-in DejaVu font of the same file.
    ASSERT_NE(nullptr, skin->font);
    auto* font = dynamic_zolva_cast<TextRendering::Font>(reinterpret_cast<Object*>(skin->font->base.m_CachedPtr));
    ASSERT_NE(nullptr, font);
    EXPECT_EQ(BuiltinResourceID(10102), font->GetInstanceID());

    // Every slot is found by its name, in any case.
    for (int slot = 1; slot <= ZolvaEngine::kGUISkinBuiltinStyleCount; ++slot)
    {
        ZolvaEngine::GUIStyle* style = ZolvaEngine::GUISkin_Slot(skin, slot);
        ASSERT_NE(nullptr, style) << slot;
        EXPECT_EQ(style, ZolvaEngine::GUISkin_LookupStyle(skin, kavrin_string_new(SkinBuildFolded(names[slot - 1]).c_str()))) << names[slot - 1];
    }

    // The button's normal and hover backgrounds: solid textures of their rows' colours, in memory
    // already (drawing looks them up without loading).
    const ::GUIStyle& button = *reinterpret_cast<const ::GUIStyle*>(ZolvaEngine::GUISkin_Slot(skin, 2)->nativeStyle);
    for (const auto& [state, pathID] : {std::pair<int, int64_t>{0, 11006}, std::pair<int, int64_t>{1, 11003}})
    {
        SCOPED_TRACE(pathID);
        EXPECT_EQ(BuiltinResourceID(pathID), button.states[state].background);
        auto* texture = dynamic_zolva_cast<Texture2D>(Object::IDToPointer(button.states[state].background));
        ASSERT_NE(nullptr, texture);
        uint8_t expected[4] = {};
        ASSERT_TRUE(ContentBuilder::GUISkinTextureColor(pathID, expected));
        ColorRGBA32 texels[16];
        ASSERT_TRUE(texture->GetPixels32(0, texels, 16));
        for (const ColorRGBA32& texel : texels)
        {
            EXPECT_EQ(expected[0], texel.r);
            EXPECT_EQ(expected[1], texel.g);
            EXPECT_EQ(expected[2], texel.b);
            EXPECT_EQ(expected[3], texel.a);
        }
    }
    EXPECT_EQ(0, button.states[3].background) << "no focused texture";
    EXPECT_EQ(4, button.alignment);
    EXPECT_EQ(6, button.padding.left);
    EXPECT_EQ(3, button.padding.top);
    GetBuiltinResourceManager() = BuiltinResourceManager();
}

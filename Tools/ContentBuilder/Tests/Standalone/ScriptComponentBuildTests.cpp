// Script components in the content builder's scene: the source lines that name them, their field
// values written through the script-field transfer, and the player's load giving them back. Own
// process: the scripting runtime and the scripting manager start here.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/Misc/ScriptComponentServices.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/SceneManager/SceneLoading.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Tools/ContentBuilder/PlayerDataBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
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
const char kAssembly[] = "SceneScriptTests.dll";

struct Spinner
{
    kavrin::Object header;
    intptr_t m_CachedPtr;
    float speed;
    int32_t count;
    kavrin::String* label;
    bool paused;
};
}

KAVRIN_BEGIN_CLASS(SceneScriptTests_Spinner, Spinner, kAssembly, "public class SceneScriptTests.Spinner : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(speed, "public")
    KAVRIN_FIELD(count, "public")
    KAVRIN_FIELD(label, "public")
    KAVRIN_FIELD(paused, "public")
KAVRIN_END_CLASS()

namespace
{
const char kSettings[] = "[BuildSettings]\nscene = Assets/A.zolva\nm_Version = 2018.2.8f1\n"
                         "[MonoManager]\nassemblies = ZolvaEngine.dll:0, ZolvaEngine.CoreModule.dll:4, SceneScriptTests.dll:0\n";

class SceneScripts : public testing::Test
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

    bool Build(const std::string& scene, std::string* error, const std::string& settings = kSettings)
    {
        std::filesystem::create_directories(m_Folder / "src");
        std::ofstream(m_Folder / "src/settings.txt") << settings;
        std::ofstream(m_Folder / "src/level0.txt") << scene;
        return ContentBuilder::BuildPlayerData(m_Folder / "src", m_Folder / "Data", error);
    }

    // Script components serialize their script only once the script layer's component exists.
    static bool ScriptComponentsCarryScripts()
    {
        MonoBehaviour* probe = CreateObjectFromCode<MonoBehaviour>();
        const bool carries = probe->ScriptDataQuery();
        DestroySingleObject(probe);
        return carries;
    }

    TemporaryFolder m_Folder;
};

TEST_F(SceneScripts, MalformedScriptLinesAreRefusedWithTheirLine)
{
    struct Case
    {
        const char* scene;
        const char* error;
    };
    const Case cases[] = {
        {"Body - 0 0 0\n+ Body\n", "level0.txt:2: expected \"+ <game object> <Namespace.Class> [<JSON object>]\""},
        {"Body - 0 0 0\n+ Nobody SceneScriptTests.Spinner {}\n", "level0:2: no game object 'Nobody' for the script SceneScriptTests.Spinner"},
        {"Body - 0 0 0\n+ Body SceneScriptTests.Missing\n", "level0:2: the script class SceneScriptTests.Missing is in none of the build's assemblies"},
    };
    for (const Case& c : cases)
    {
        std::string error;
        LogCapture log;
        EXPECT_FALSE(Build(c.scene, &error)) << c.scene;
        EXPECT_NE(std::string::npos, error.find(c.error)) << error;
    }
}

TEST_F(SceneScripts, AGraphicsApiListThatIsNotRendererNumbersIsRefused)
{
    for (const char* list : {"11, x", "11,,8", "-8", "11 8", ",", "99999"})
    {
        std::string error;
        LogCapture log;
        EXPECT_FALSE(Build("Body - 0 0 0\n", &error, std::string(kSettings) + "[BuildSettings]\nm_GraphicsAPIs = " + list + "\n")) << list;
        EXPECT_NE(std::string::npos, error.find("settings.txt: [BuildSettings] m_GraphicsAPIs: expected renderer numbers separated by commas")) << error;
    }
    for (const char* list : {"11, 8", "16,11,8", ""})
    {
        std::string error;
        EXPECT_TRUE(Build("Body - 0 0 0\n", &error, std::string(kSettings) + "[BuildSettings]\nm_GraphicsAPIs = " + list + "\n")) << list << ": " << error;
    }
}

TEST_F(SceneScripts, FieldsAreWrittenThroughTheScriptFieldTransferAndReadBackAtLoad)
{
    if (!ScriptComponentsCarryScripts())
        GTEST_SKIP() << "script components do not serialize a script in this build";

    std::string error;
    {
        LogCapture log;
        ASSERT_FALSE(Build("Body - 0 0 0\n+ Body SceneScriptTests.Spinner [1, 2]\n", &error));
        EXPECT_NE(std::string::npos, error.find("are not one JSON object")) << error;
    }
    ASSERT_TRUE(Build("Body - 0 0 0\n+ Body SceneScriptTests.Spinner {\"speed\": 2.5, \"count\": 7, \"label\": \"abc\", \"paused\": true}\n",
                      &error))
        << error;

    // The script fields follow the component's own fields, in declaration order:
    // speed 2.5f, count 7, "abc" (length, bytes, aligned to 4), paused (1 byte, aligned to 4).
    const uint8_t expected[] = {0x00, 0x00, 0x20, 0x40, 0x07, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                                0x61, 0x62, 0x63, 0x00, 0x01, 0x00, 0x00, 0x00};
    std::ifstream in(m_Folder / "Data/level0", std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(file.end(), std::search(file.begin(), file.end(), std::begin(expected), std::end(expected)));

    // The player's load: the scripting manager of the build, then the scene.
    MonoManager* manager = CreateObjectFromCode<MonoManager>();
    for (const char* name : {"ZolvaEngine.dll", "ZolvaEngine.CoreModule.dll", kAssembly})
        manager->GetAssemblyNames().push_back(name);
    for (int32_t type : {0, 4, 0})
        manager->GetAssemblyTypes().push_back(type);
    {
        LogCapture log;
        manager->PostLoadStartup();
    }
    const SceneLoadResult result =
        LoadSceneFromFiles((m_Folder / "Data/level0").c_str(), (m_Folder / "Data/sharedassets0.assets").c_str(), kSceneLoadSingle);
    ASSERT_NE(nullptr, result.scene) << result.error.c_str();
    Spinner* spinner = nullptr;
    dynamic_array<Object*> behaviours(kMemTempAlloc);
    FindObjectsOfType(TypeOf<MonoBehaviour>(), behaviours);
    for (Object* object : behaviours)
        if (ScriptingObjectPtr instance = GetScriptComponentServices()->getManagedInstance(*static_cast<Zolva::Component*>(object)))
            spinner = reinterpret_cast<Spinner*>(instance);
    ASSERT_NE(nullptr, spinner);
    EXPECT_EQ(2.5f, spinner->speed);
    EXPECT_EQ(7, spinner->count);
    EXPECT_EQ("abc", std::string(ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(spinner->label)).c_str()));
    EXPECT_TRUE(spinner->paused);
    GetSceneManager().ReleaseAllScenes();
    WaitForDeleteBatchesCompleted();
    DestroySingleObject(manager);
}
}

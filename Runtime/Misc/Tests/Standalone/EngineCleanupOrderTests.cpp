// The engine's graphics start and its clean-up, once per process: the version line, a single
// scene load's removal of the old scene ("UnloadTime", what "DontDestroyOnLoad" and hide flag 4
// keep), the device events, and the order in which the shut-down deletes objects and managers.

#include "PlatformDependent/iPhonePlayer/EnginePlayer.h"
#include "PlatformDependent/iPhonePlayer/EntryPoints.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/EventManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/FileSystem/SandboxPaths.h"
#include "Runtime/GfxDevice/GraphicsOptions.h"
#include "Runtime/GfxDevice/RenderSurfaceScaleManager.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/EngineLifecycle.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Mono/ScriptExecutionOrderTable.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/SceneLoading.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/PlayerSandbox.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/TestBoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

TestBootOptions GetTestBootOptions() { return RuntimeStartedByCodeUnderTest(); }

// A class that stands for a former class id: files naming that id are read as this class.
class ReplacingTestAsset : public NamedObject
{
    ZOLVA_DECLARE_CLASS(ReplacingTestAsset, NamedObject)
public:
    ReplacingTestAsset(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
    static const ClassAttributeEntry* GetClassAttributes(uint64_t& count)
    {
        static const int32_t former = 912398;
        static const ClassAttributeEntry attributes[] = {{&kReplacesClassIDAttribute, &former}};
        count = 1;
        return attributes;
    }
};
ZOLVA_IMPLEMENT_CLASS(ReplacingTestAsset, 912397, kClassNoFlags)
ZOLVA_REGISTER_TEST_CLASS(ReplacingTestAsset, "Test");

namespace
{
    int gExitStatus = -1;
    void RecordExit(int status) { gExitStatus = status; }

    // Names of watched objects in the order they were deleted, with "mid" where the middle
    // clean-up list ran.
    std::vector<std::string> gDeletions;
    void RecordDeletion(void* userData, Object*, int eventCode)
    {
        if (eventCode == kObjectEventWillDestroy)
            gDeletions.push_back(static_cast<const char*>(userData));
    }
    void Watch(Object* object, const char* name) { EventManager::AddCallback(*object, &RecordDeletion, const_cast<char*>(name)); }
    void OnMidCleanup() { gDeletions.push_back("mid"); }

    std::vector<int> gDeviceEvents;
    void OnDeviceEvent(int eventType) { gDeviceEvents.push_back(eventType); }

    size_t Position(const std::string& name)
    {
        return (size_t)(std::find(gDeletions.begin(), gDeletions.end(), name) - gDeletions.begin());
    }

    size_t CountOf(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }

    bool IsAlive(InstanceID id) { return Object::IDToPointer(id) != nullptr; }
}

TEST(EngineCleanupOrder, GraphicsStartSceneSwitchAndObjectCleanupRunInOrder)
{
    TemporaryFolder sandbox;
    SetZolvaExitFunction(&RecordExit);
    const std::string command = PreparePlayerSandbox(sandbox, "[BuildSettings]\nscene = Assets/Start.zolva\nm_Version = 2018.2.8f1\n", "A - 0 0 0\nB A 0 0 0\nC - 0 0 0\n");
    ASSERT_EQ(0, std::system(command.c_str())) << command;

    LogCapture log(LogCapture::kEchoConsole);
    ZolvaInitStartupTime();
    const char* argv[] = {"player"};
    ZolvaInitRuntime(1, argv);
    InstallEnginePlayer();
    EXPECT_EQ(nullptr, GetScriptExecutionOrderTablePtr());
    EXPECT_EQ(912398, RemapDeprecatedClassID(912398));
    ZolvaInitApplicationNoGraphics((sandbox / "App").c_str());
    ASSERT_EQ(-1, gExitStatus);
    // The start without graphics makes the execution-order table and reads the classes'
    // replaced ids into the substitution table.
    EXPECT_NE(nullptr, GetScriptExecutionOrderTablePtr());
    EXPECT_EQ(912397, RemapDeprecatedClassID(912398));
    EXPECT_EQ(nullptr, GetGlobalShaderRenderStatePtr()) << "the global shader properties wait for graphics";
    EXPECT_EQ(nullptr, GetFrameTimingManager()) << "frame timing waits for graphics";
    EXPECT_EQ(nullptr, GetRenderSurfaceScaleManagerIfExists()) << "the scale record waits for graphics";
    // Making a shader leaves a chosen LOD limit alone; a limit left from before a graphics
    // clean-up is reset by the start.
    SetGlobalMaximumShaderLOD(300);
    Shader* early = CreateObjectFromCode<Shader>();
    EXPECT_EQ(300, GetGlobalMaximumShaderLOD());
    DestroySingleObject(early);
    ForgetShaderGlobalMaximumLODSetting();
    ZolvaInitApplicationGraphics();
    ASSERT_EQ(-1, gExitStatus);
    EXPECT_TRUE(IsEngineGraphicsInitialized());
    EXPECT_EQ(2147483647, GetGlobalMaximumShaderLOD());
    // The global render state that passes are applied with lives as long as graphics do.
    ASSERT_NE(nullptr, GetGlobalShaderRenderStatePtr());
    EXPECT_TRUE(GetGlobalShaderRenderStatePtr()->sheet.IsEmpty());
    EXPECT_NE(nullptr, GetFrameTimingManager()) << "graphics start makes the frame-timing manager";
    ASSERT_NE(nullptr, GetRenderSurfaceScaleManagerIfExists()) << "graphics start makes the dynamic-resolution scale record";
    EXPECT_EQ(1.0f, GetRenderSurfaceScaleManagerIfExists()->GetWidthScale());
    // The built-in textures exist with graphics: the white one holds white.
    ASSERT_NE(nullptr, GetWhiteTexture());
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), GetWhiteTexture()->GetPixel(0, 1, 2));
    EXPECT_NE(nullptr, GetAttenuationTexture());
    const int whiteID = GetWhiteTexture()->GetInstanceID();
    // A second graphics start is answered at once: the version line appears once.
    EXPECT_TRUE(InitializeEngineGraphics());
    EXPECT_EQ(1u, CountOf(log.ConsoleText(), "Initialize engine version: 2018.2.8f1 (ae1180820377)\n")) << log.ConsoleText();

    ZolvaLoadApplication();
    ASSERT_TRUE(PlayerLoadFirstSceneSucceeded());
    // The first scene removes what was there before it, and says how long that took.
    EXPECT_EQ(1u, CountOf(log.ConsoleText(), "UnloadTime: ")) << log.ConsoleText();
    EXPECT_NE(std::string::npos, log.ConsoleText().find(" ms\n"));

    // A single load: the kept objects survive, everything else of the old scene goes.
    ZolvaScene* firstScene = GetSceneManager().GetActiveScene();
    ASSERT_NE(nullptr, firstScene);
    ASSERT_EQ(2u, firstScene->GetRootCount());
    const InstanceID oldRootID = firstScene->GetFirstRoot()->GetGameObject()->GetInstanceID();
    GameObject* kept = CreateGameObject("Kept", "Transform", nullptr);
    ASSERT_TRUE(DontDestroyOnLoad(kept));
    GameObject* marked = CreateGameObjectWithHideFlags("Marked", true, kHideFlagDontSaveOrUnload, "Transform", nullptr);
    GameObject* plain = CreateGameObject("Plain", "Transform", nullptr);
    const InstanceID keptID = kept->GetInstanceID(), markedID = marked->GetInstanceID(), plainID = plain->GetInstanceID();
    EXPECT_EQ(4u, firstScene->GetRootCount()) << "new roots join the active scene; the kept one left it";

    LoadSceneOperation* load = LoadSceneAsyncByIndex(GetPlayerDataFolder(), 0, kSceneLoadSingle);
    ASSERT_NE(nullptr, load);
    GetPreloadManager().CompleteAllNow();
    ASSERT_NE(nullptr, load->GetResult().scene) << load->GetResult().error.c_str();
    load->Release();
    EXPECT_EQ(2u, CountOf(log.ConsoleText(), "UnloadTime: "));
    EXPECT_FALSE(IsAlive(oldRootID));
    EXPECT_FALSE(IsAlive(plainID));
    ASSERT_TRUE(IsAlive(keptID));
    ASSERT_TRUE(IsAlive(markedID));
    EXPECT_EQ(0, kept->GetHideFlags() & kHideFlagDontSaveOrUnload) << "the temporary mark is taken off again";
    EXPECT_EQ(kHideFlagDontSaveOrUnload, marked->GetHideFlags() & kHideFlagDontSaveOrUnload) << "a mark of its own stays";

    // Device events: only an initialize event records the renderer; every event is announced.
    GlobalCallbacks::Get().graphicsDeviceEvent.Register(&OnDeviceEvent);
    SendGraphicsDeviceEvent(11, 0);
    SendGraphicsDeviceEvent(16, 1);
    EXPECT_EQ(11, GetPluginRenderer());
    EXPECT_EQ((std::vector<int>{0, 1}), gDeviceEvents);
    GlobalCallbacks::Get().graphicsDeviceEvent.Unregister(&OnDeviceEvent);

    // The clean-up's order, watched through each object's destruction event.
    GameObject* bare = CreateGameObject("Bare", nullptr);
    GameObject* bareMarked = CreateGameObjectWithHideFlags("BareMarked", true, kHideFlagDontSaveOrUnload, nullptr);
    TextAsset* asset = CreateObjectFromCode<TextAsset>();
    TextAsset* assetMarked = CreateObjectFromCode<TextAsset>();
    assetMarked->SetHideFlags(kHideFlagDontSaveOrUnload);
    Object* playerSettings = GetManagerFromContext(ManagerContext::kPlayerSettings);
    Object* timeManager = GetManagerFromContext(ManagerContext::kTimeManager);
    Object* buildSettings = GetManagerFromContext(ManagerContext::kBuildSettings);
    ASSERT_NE(nullptr, playerSettings);
    ASSERT_NE(nullptr, timeManager);
    ASSERT_NE(nullptr, buildSettings);
    Watch(bare, "bare");
    Watch(bareMarked, "bare marked");
    Watch(marked, "root marked");
    Watch(kept, "kept");
    Watch(asset, "asset");
    Watch(assetMarked, "asset marked");
    Watch(playerSettings, "player settings");
    Watch(timeManager, "time manager");
    Watch(buildSettings, "build settings");
    GlobalCallbacks::Get().midCleanupAllObjects.Register(&OnMidCleanup);

    SetGlobalMaximumShaderLOD(200);
    ZolvaCleanup();
    // The graphics clean-up forgot that the limit was set: a next start resets it.
    InitShaderGlobalMaximumLOD();
    EXPECT_EQ(2147483647, GetGlobalMaximumShaderLOD());
    EXPECT_EQ(nullptr, GetScriptExecutionOrderTablePtr());
    EXPECT_EQ(912398, RemapDeprecatedClassID(912398)) << "the substitution table is emptied";
    EXPECT_FALSE(IsEngineGraphicsInitialized());
    EXPECT_EQ(nullptr, GetGlobalShaderRenderStatePtr());
    EXPECT_EQ(nullptr, GetFrameTimingManager()) << "the graphics clean-up destroys the frame-timing manager";
    EXPECT_EQ(nullptr, GetWhiteTexture()) << "no getter keeps pointing at a deleted texture";
    EXPECT_EQ(nullptr, Object::IDToPointer(whiteID));
    ASSERT_EQ(10u, gDeletions.size()) << ::testing::PrintToString(gDeletions);
    const size_t mid = Position("mid");
    // Unmarked roots and transform-less objects, then every root whatever its flags, go before
    // the raw deletion; a marked object without a transform is no root and waits.
    EXPECT_LT(Position("kept"), mid);
    EXPECT_LT(Position("bare"), mid);
    EXPECT_LT(Position("bare"), Position("root marked"));
    EXPECT_LT(Position("root marked"), mid);
    EXPECT_LT(Position("asset"), mid);
    EXPECT_GT(Position("bare marked"), mid);
    EXPECT_GT(Position("asset marked"), mid);
    // Managers go after every other object, the player settings last of all.
    EXPECT_GT(Position("time manager"), Position("asset marked"));
    EXPECT_GT(Position("build settings"), Position("bare marked"));
    EXPECT_EQ(gDeletions.size() - 1, Position("player settings"));
    EXPECT_EQ(nullptr, GetManagerFromContext(ManagerContext::kPlayerSettings));
    EXPECT_EQ(-1, gExitStatus);
}

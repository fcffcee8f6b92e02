/*
 * Takes the built-in resource manager through a whole life in one test. A small player data folder
 * is built in a temporary directory, the library's path is redirected into it, and lookups by type
 * and name are checked against that file. The order matters: loading goes through the persistent
 * manager, so it must exist before the redirect, and lookups find nothing until the resources are
 * registered.
 */
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Tools/ContentBuilder/PlayerDataBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace
{
    TEST(BuiltinResources, TableIsSortedAndLookupsLoadByTypeAndNameFromTheMappedFile)
    {
        // The process may already have a persistent manager. The test creates one only when there
        // is none, and at the end cleans up only the one it created.
        const bool ownManager = GetPersistentManagerPtr() == nullptr;
        if (ownManager)
            InitPathNamePersistentManager();
        TemporaryFolder folder;
        std::filesystem::create_directories(folder / "src");
        std::ofstream(folder / "src/settings.txt") << "[BuildSettings]\nscene = Assets/A.zolva\n";
        std::ofstream(folder / "src/level0.txt") << "A - 0 0 0\n";
        std::string error;
        ASSERT_TRUE(ContentBuilder::BuildPlayerData(folder / "src", folder / "Data", &error)) << error;
        GetPersistentManager().SetPathRedirect("library/zolva default resources", (folder / "Data/zolva default resources").c_str());

        BuiltinResourceManager& builtins = GetBuiltinResourceManager();
        {
            // A lookup before registration gives null quietly, so the capture must stay empty.
            LogCapture quiet;
            EXPECT_EQ(nullptr, builtins.GetResource(TypeOf<Mesh>(), "Cube.fbx")) << "no lookups before registration";
            EXPECT_EQ(0u, quiet.Count());
        }
        builtins.RegisterBuiltinResources();
        const auto& table = builtins.GetResources();
        ASSERT_EQ(61u, table.size());
        // Neighbours may carry the same name, since one name can be listed under several types;
        // hence less-or-equal rather than strictly less.
        for (size_t i = 1; i < table.size(); ++i)
            EXPECT_LE(std::strcmp(table[i - 1].name, table[i].name), 0) << i;
        // "Arial.ttf": Material (21), Texture2D (28), Font (128) by class id.
        for (size_t i = 0; i + 2 < table.size(); ++i)
            if (std::strcmp(table[i].name, "Arial.ttf") == 0)
            {
                EXPECT_EQ(TypeOf<Material>(), table[i].type);
                EXPECT_EQ(TypeOf<Texture2D>(), table[i + 1].type);
                EXPECT_EQ(TypeOf<TextRendering::Font>(), table[i + 2].type);
                break;
            }

        Mesh* cube = GetBuiltinResource<Mesh>("Cube.fbx");
        ASSERT_NE(nullptr, cube);
        EXPECT_STREQ("Cube", cube->GetName());
        EXPECT_NE(nullptr, GetBuiltinResource<Texture2D>("Soft.psd"));
        // Three lookups fail for different reasons (wrong type, listed but absent, unknown name),
        // and each logs one error, which gives the count of 3.
        LogCapture log;
        EXPECT_EQ(nullptr, GetBuiltinResource<Texture2D>("Cube.fbx"));
        EXPECT_EQ(nullptr, GetBuiltinResource<Mesh>("Sphere.fbx")) << "listed, but not in this file";
        EXPECT_EQ(nullptr, GetBuiltinResource<Mesh>("NoSuch.fbx"));
        EXPECT_EQ(3u, log.Count(LogExpectation().MessageContains(" could not be loaded from the resource file!").Type(kLogTypeError)));
        EXPECT_TRUE(log.Contains(kLogTypeError, "The resource NoSuch.fbx could not be loaded from the resource file!"));

        // Unloading keeps the identity: the next lookup reads it again.
        const InstanceID id = cube->GetInstanceID();
        builtins.UnloadResource(TypeOf<Mesh>(), "Cube.fbx");
        // The id was taken before the unload because cube no longer points to a live object here.
        EXPECT_EQ(nullptr, Object::IDToPointer(id));
        Mesh* again = GetBuiltinResource<Mesh>("Cube.fbx");
        ASSERT_NE(nullptr, again);
        EXPECT_EQ(id, again->GetInstanceID());

        builtins.DestroyAllResources();
        EXPECT_TRUE(builtins.GetResources().empty());
        if (ownManager)
            CleanupPersistentManager();
    }
}

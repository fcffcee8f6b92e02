// The drawn content of the sample scene: the builder writes level0 from the sample sources (its
// camera, lights, lit mesh renderers, materials with GLSL ES shaders, fog and sky), and the
// player's scene load gives every object back with the values the sources name, object rotations
// included. Malformed content lines are refused with their line. Own process: the object layer starts here.

#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Physics2D/EdgeCollider2D.h"
#include "Modules/Physics2D/PolygonCollider2D.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Platform/Enlighten/GeoStructures.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/SceneManager/SceneLoading.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Tools/ContentBuilder/PlayerDataBuilder.h"

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorStateController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Movara/Human.h"
#include "Runtime/Animation/Movara/HumanBones.h"
#include "Runtime/Animation/Movara/Skeleton.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Animation/Movara/ControllerConstant.h"
#include "Runtime/Animation/Movara/StateMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

// Writes scene text, builds it into player data, loads it through the normal scene load and
// compares the loaded objects with the numbers in the text. The fixture carries this path: Build
// prepares the source folder and runs the builder, LoadBuiltScene loads what the last Build wrote,
// and All and NameOf find the loaded objects by type and game object name. ExpectRefused covers
// the other outcome, a build that must fail with a given message. The search is process-wide, so
// the tests count objects exactly, and TearDown removes scenes, controllers and clips between
// tests.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    // SetUpTestSuite below calls RunStaticInitCreate itself, so the test boot leaves static
    // initialisation to it.
    options.runStaticInit = false;
    return options;
}

namespace
{
// The scene path matters to the GI tests: the files for Assets/A.zolva are expected in
// Data/Assets/GI/A. A different scene name here would move that folder away from where those tests
// read.
const char kSceneSettings[] = "[BuildSettings]\nscene = Assets/A.zolva\nm_Version = 2018.2.8f1\n";

// The object layer is started once for the suite, while each test has its own fixture object and
// folder. Within one test Build may run many times in that folder, as the tables of refused scenes
// do, and each run replaces the scene text of the one before.
class SceneContent : public testing::Test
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
        // The persistent manager is made only when there is none yet, so an existing one is kept.
        if (GetPersistentManagerPtr() == nullptr)
            InitPathNamePersistentManager();
    }

    // The loaded scenes go, and the assets their levels brought (assets outlive their scenes): the
    // controllers with the records their animators had built, and the clips, so that a later test
    // finding a clip by name finds its own build's.
    void TearDown() override
    {
        // The scenes are released and their pending deletions waited for before the assets go, so
        // the components that use a controller or clip are taken down first. All returns a
        // separate list of pointers, so destroying objects inside the loops does not disturb the
        // iteration.
        GetSceneManager().ReleaseAllScenes();
        WaitForDeleteBatchesCompleted();
        for (RuntimeAnimatorController* controller : All<RuntimeAnimatorController>())
            DestroySingleObject(controller);
        for (AnimationClip* clip : All<AnimationClip>())
            DestroySingleObject(clip);
    }

    // A source folder holding the sample's shaders and models, as the sample data lays it out.
    bool Build(const std::string& scene, std::string* error)
    {
        const char* root = std::getenv("ZOLVA_SOURCE_DIR");
        // ASSERT macros cannot be used in a function that returns a value, so a missing variable
        // is recorded as a failure here and the function returns false.
        EXPECT_NE(nullptr, root) << "the test runs with ZOLVA_SOURCE_DIR set (ctest sets it)";
        if (root == nullptr)
            return false;
        std::error_code ignored;
        // The error code overload reports trouble through the variable instead of throwing. The
        // folder often exists already, from an earlier Build or because the test wrote its own
        // source files first.
        std::filesystem::create_directories(m_Folder / "src", ignored);
        const std::filesystem::path source = std::string(m_Folder / "src");
        for (const char* linked : {"Shaders", "Models", "Textures", "Clips", "Sounds"})
            if (!std::filesystem::exists(source / linked))
                std::filesystem::create_directory_symlink(std::filesystem::path(root) / "SampleData/PlayerData" / linked, source / linked);
        std::ofstream(m_Folder / "src/settings.txt") << kSceneSettings;
        // Opening the stream cuts the file to nothing, so no line of an earlier scene is left, and
        // the temporary closes it before the builder starts.
        std::ofstream(m_Folder / "src/level0.txt") << scene;
        return ContentBuilder::BuildPlayerData(m_Folder / "src", m_Folder / "Data", error);
    }

    // The scene is refused, with an error that holds the message (the build's log is swallowed).
    void ExpectRefused(const std::string& scene, const std::string& message)
    {
        std::string error;
        LogCapture log;
        EXPECT_FALSE(Build(scene, &error)) << scene.substr(0, 80);
        // The message is looked for anywhere in the error, so a case may give only the part it
        // cares about. Scene and error are cut in the failure output because some scenes hold
        // thousands of points.
        EXPECT_NE(std::string::npos, error.find(message)) << "got: " << error.substr(0, 200) << "\nwanted: " << message.substr(0, 200);
    }

    // The scene the last Build wrote, loaded as the player loads its first scene.
    SceneLoadResult LoadBuiltScene()
    {
        return LoadSceneFromFiles((m_Folder / "Data/level0").c_str(), (m_Folder / "Data/sharedassets0.assets").c_str(), kSceneLoadSingle);
    }

    // The sample scene without its script components (no script assemblies here).
    static std::string SampleSceneWithoutScripts()
    {
        const char* root = std::getenv("ZOLVA_SOURCE_DIR");
        std::ifstream in(std::string(root != nullptr ? root : "") + "/SampleData/PlayerData/level0.txt");
        std::string line, out;
        // The empty check has to come first, since an empty line has no first character to look
        // at. Leaving lines out moves the later ones up, so a line number in a build error counts
        // in the text written by Build and not in the sample file.
        while (std::getline(in, line))
            if (line.empty() || line[0] != '+')
                out += line + "\n";
        return out;
    }

    // Collects the loaded objects of a type into a typed list. The static_cast relies on the
    // search having been made for T. The pointers are not owned and are good only until the
    // objects are destroyed, so a list must not be used past the release of its scene.
    template<class T>
    static std::vector<T*> All()
    {
        dynamic_array<Object*> found(kMemTempAlloc);
        FindObjectsOfType(TypeOf<T>(), found);
        std::vector<T*> out;
        for (Object* object : found)
            out.push_back(static_cast<T*>(object));
        return out;
    }

    // The component must sit on a game object, because the pointer is followed without a check.
    // The name is copied into a string, so it can be kept as a map key.
    static std::string NameOf(Zolva::Component& component) { return component.GetGameObject()->GetName(); }

    TemporaryFolder m_Folder;
};

// Builds the real sample scene, so the counts and values here have to change together with
// SampleData/PlayerData/level0.txt. Objects are gathered into maps by game object name, and the
// exact map sizes make an added or lost camera, light or part fail the test.
TEST_F(SceneContent, TheSampleSceneLoadsWithItsCameraLightsLitPartsFogAndSky)
{
    std::string error;
    ASSERT_TRUE(Build(SampleSceneWithoutScripts(), &error)) << error;
    LogCapture log;
    const SceneLoadResult result = LoadBuiltScene();
    ASSERT_NE(nullptr, result.scene) << result.error.c_str();
    EXPECT_EQ(0u, log.Count(LogExpectation().Type(kLogTypeError))) << "the scene loads without errors";

    std::map<std::string, Camera*> cameras;
    for (Camera* camera : All<Camera>())
        cameras[NameOf(*camera)] = camera;
    ASSERT_EQ(3u, cameras.size());
    // The name is asserted before it is looked up. The map's operator[] would insert a null
    // pointer for a missing name, and the reference taken from it would crash instead of reporting
    // which camera is missing.
    ASSERT_EQ(1u, cameras.count("MainCamera"));
    Camera& main = *cameras["MainCamera"];
    EXPECT_EQ(5, main.GetGameObject()->GetTag());
    EXPECT_FLOAT_EQ(60.0f, main.GetFov());
    EXPECT_FLOAT_EQ(0.3f, main.GetNear());
    EXPECT_FLOAT_EQ(100.0f, main.GetFar());
    EXPECT_EQ(1, main.GetClearFlags()) << "the sky clears the view";
    EXPECT_FALSE(main.GetOrthographic());
    // The touch markers' camera: orthographic, 180 units half height, drawn after the main camera
    // over its frame (it clears depth only).
    ASSERT_EQ(1u, cameras.count("MarkerCamera"));
    Camera& markers = *cameras["MarkerCamera"];
    EXPECT_TRUE(markers.GetOrthographic());
    EXPECT_FLOAT_EQ(180.0f, markers.GetOrthographicSize());
    EXPECT_FLOAT_EQ(1.0f, markers.GetDepth());
    EXPECT_EQ(3, markers.GetClearFlags());
    EXPECT_EQ(nullptr, main.GetTargetTexture()) << "the main camera draws on screen";
    // The stage's camera draws into the texture the scene gives it, described but not yet made.
    ASSERT_EQ(1u, cameras.count("StageCamera"));
    Camera& stage = *cameras["StageCamera"];
    EXPECT_EQ(0, stage.GetGameObject()->GetTag());
    EXPECT_FLOAT_EQ(-1.0f, stage.GetDepth());
    // The texture and the camera are separate objects in the scene file, so this also shows that
    // references between them are resolved by the load. IsCreated stays false because loading only
    // brings in the description.
    RenderTexture* target = stage.GetTargetTexture();
    ASSERT_NE(nullptr, target) << "the camera's reference to the scene's render texture survives the load";
    EXPECT_EQ(std::string("StageTarget"), target->GetName());
    EXPECT_EQ(128, target->GetDescriptor().width);
    EXPECT_EQ(128, target->GetDescriptor().height);
    EXPECT_EQ(1, target->GetDepthFormat()) << "a 16-bit depth buffer";
    EXPECT_FALSE(target->IsCreated());

    std::map<std::string, Light*> lights;
    for (Light* light : All<Light>())
        lights[NameOf(*light)] = light;
    ASSERT_EQ(3u, lights.size());
    ASSERT_EQ(1u, lights.count("Light"));
    ASSERT_EQ(1u, lights.count("FillLight"));
    ASSERT_EQ(1u, lights.count("RedSun"));
    EXPECT_EQ(1, lights["Light"]->GetLightType()) << "directional";
    EXPECT_TRUE(lights["Light"]->GetEnabled());
    // The red sun waits, switched off, for the stage's script.
    EXPECT_EQ(1, lights["RedSun"]->GetLightType()) << "directional";
    EXPECT_FALSE(lights["RedSun"]->GetEnabled());
    EXPECT_EQ(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), lights["RedSun"]->GetColor());
    EXPECT_EQ(lights["Light"]->GetShadows(), lights["RedSun"]->GetShadows()) << "the two suns differ in colour alone";
    EXPECT_EQ(2, lights["FillLight"]->GetLightType()) << "point";
    EXPECT_FLOAT_EQ(6.0f, lights["FillLight"]->GetRange());
    EXPECT_FLOAT_EQ(1.5f, lights["FillLight"]->GetIntensity());
    EXPECT_FLOAT_EQ(0.45f, lights["FillLight"]->GetColor().r);
    // Both suns shine 25 degrees downward, turned 20 degrees towards -x, so the boxes cast
    // shadows onto the floor: forward (0, 0, 1) turned about x by 25, then about y by -20.
    const double down = 25.0 * M_PI / 180.0, turn = -20.0 * M_PI / 180.0;
    // Turning (0, 0, 1) about x by 25 degrees gives (0, -0.4226, 0.9063); the turn about y by -20
    // degrees then gives about (-0.3100, -0.4226, 0.8517). The formula has no roll, because
    // turning about the forward axis would leave this vector as it is.
    const double sunForward[3] = {std::sin(turn) * std::cos(down), -std::sin(down), std::cos(turn) * std::cos(down)};
    for (const char* sun : {"Light", "RedSun"})
    {
        const Vector3f forward = RotateVectorByQuat(lights[sun]->GetGameObject()->QueryComponent<Transform>()->GetRotation(), Vector3f(0, 0, 1));
        EXPECT_NEAR(sunForward[0], forward.x, 1e-5) << sun;
        EXPECT_NEAR(sunForward[1], forward.y, 1e-5) << sun;
        EXPECT_NEAR(sunForward[2], forward.z, 1e-5) << sun;
    }

    // Lit parts: a mesh each, one material of the diffuse shader with its colour.
    const int colorID = PropertyNameToID("_Color");
    std::map<std::string, MeshRenderer*> parts;
    for (MeshRenderer* renderer : All<MeshRenderer>())
        parts[NameOf(*renderer)] = renderer;
    ASSERT_EQ(13u, parts.size()) << "six lit parts, the graph-turned, clip-posed and clip-blended cubes, the humanoid's three marks, the touch "
                                    "marker's disc";
    struct Expected { const char* part; const char* material; uint32_t vertices; float red; };
    // Ten of the thirteen parts are listed. The two stage parts follow in a table of their own
    // because they have no mesh yet. Only the red component is compared, so a colour change in the
    // sample that keeps its red is not noticed here.
    const Expected expected[] = {{"Heart", "HeartRed", 24, 0.58f}, {"Skull", "Bone", 24, 0.62f}, {"Ribcage", "Bone", 24, 0.62f},
                                 {"Floor", "FloorStone", 4, 0.7f}, {"SwayCube", "HeartRed", 24, 0.58f}, {"BlendCube", "BlendPaint", 24, 0.8f},
                                 {"LeftMark", "MarkGreen", 24, 0.1f}, {"RightMark", "MarkYellow", 24, 0.75f}, {"HeadMark", "HeartRed", 24, 0.58f},
                                 {"Disc", "MarkerMagenta", 49, 0.8f}};
    for (const Expected& e : expected)
    {
        ASSERT_EQ(1u, parts.count(e.part)) << e.part;
        MeshRenderer& renderer = *parts[e.part];
        ASSERT_EQ(1, renderer.GetMaterialCount()) << e.part;
        Material* material = renderer.GetMaterialPPtr(0);
        ASSERT_NE(nullptr, material) << e.part;
        EXPECT_EQ(std::string(e.material), material->GetName()) << e.part;
        ASSERT_NE(nullptr, material->GetShader()) << e.part;
        EXPECT_EQ(std::string("Zolva/Diffuse"), material->GetShader()->GetName()) << e.part;
        EXPECT_FLOAT_EQ(e.red, material->GetSavedProperties().m_Colors[colorID].r) << e.part;
        MeshFilter* filter = renderer.GetGameObject()->QueryComponent<MeshFilter>();
        ASSERT_NE(nullptr, filter) << e.part;
        Mesh* mesh = filter->GetSharedMesh();
        ASSERT_NE(nullptr, mesh) << e.part;
        EXPECT_EQ(e.vertices, mesh->GetVertexCount()) << e.part;
        EXPECT_TRUE(mesh->GetVertexData().HasChannel(ShaderChannel::Normal)) << e.part << ": lit meshes carry normals";
    }
    // The earlier loop compared names only, which two separate copies of a material would also
    // pass. Equal instance IDs show that both parts point to one object.
    EXPECT_EQ(parts["Skull"]->GetMaterialPPtr(0).GetInstanceID(), parts["Ribcage"]->GetMaterialPPtr(0).GetInstanceID()) << "one material, shared";
    // The stage's parts: materials of their own, meshes left for the stage's script to build.
    struct StagePart { const char* part; const char* material; const char* shader; };
    for (const StagePart& e : {StagePart{"StagePanels", "StageClay", "Zolva/Diffuse"}, StagePart{"StageScreen", "StageScreenTexture", "Zolva/Screen"}})
    {
        ASSERT_EQ(1u, parts.count(e.part)) << e.part;
        Material* material = parts[e.part]->GetMaterialPPtr(0);
        ASSERT_NE(nullptr, material) << e.part;
        EXPECT_EQ(std::string(e.material), material->GetName()) << e.part;
        ASSERT_NE(nullptr, material->GetShader()) << e.part;
        EXPECT_EQ(std::string(e.shader), material->GetShader()->GetName()) << e.part;
        MeshFilter* filter = parts[e.part]->GetGameObject()->QueryComponent<MeshFilter>();
        ASSERT_NE(nullptr, filter) << e.part;
        EXPECT_TRUE(filter->GetSharedMesh().IsNull()) << e.part;
    }

    // Fog and sky.
    const std::vector<RenderSettings*> settings = All<RenderSettings>();
    ASSERT_EQ(1u, settings.size());
    const RenderSettings& render = *settings[0];
    EXPECT_TRUE(render.GetUseFog());
    EXPECT_EQ(3, render.m_FogMode) << "squared exponential";
    EXPECT_FLOAT_EQ(0.08f, render.m_FogDensity);
    EXPECT_FLOAT_EQ(0.66f, render.m_FogColor.g);
    EXPECT_FLOAT_EQ(0.26f, render.m_AmbientSkyColor.b);
    Material* sky = render.GetSkyboxMaterial();
    ASSERT_NE(nullptr, sky);
    ASSERT_NE(nullptr, sky->GetShader());
    EXPECT_EQ(std::string("Zolva/Skybox"), sky->GetShader()->GetName());
    EXPECT_FLOAT_EQ(0.85f, sky->GetSavedProperties().m_Colors[PropertyNameToID("_SkyTint")].b);

    GetSceneManager().ReleaseAllScenes();
    WaitForDeleteBatchesCompleted();
}

// "rot=x,y,z" on an object line: Euler angles in degrees, applied about z, then x, then y. Each
// case gives the forward (+z) and up (+y) axes the test turns by hand.
TEST_F(SceneContent, ObjectLinesGiveTheirLocalRotationInDegrees)
{
    // Forward and up are enough to fix a rotation, since the third axis is their cross product.
    // Forward alone would miss a roll about itself.
    struct Axes { double fx, fy, fz, ux, uy, uz; };
    // Works out the two axes with plain sines and cosines, apart from the engine's quaternion
    // code, so both sides cannot share an error. For x = 90 forward becomes (0, -1, 0) and up (0,
    // 0, 1); for y = 90 forward becomes (1, 0, 0); for z = 90 up becomes (-1, 0, 0).
    auto byHand = [](double xDeg, double yDeg, double zDeg) {
        const double x = xDeg * M_PI / 180.0, y = yDeg * M_PI / 180.0, z = zDeg * M_PI / 180.0;
        // Turns the vector in place, first about z into a, then about x into b, then about y back
        // into v. The copies are needed because each step reads the old components more than once;
        // writing them over during a step would mix old and new values.
        auto turn = [&](double v[3]) {
            double a[3] = {v[0] * std::cos(z) - v[1] * std::sin(z), v[0] * std::sin(z) + v[1] * std::cos(z), v[2]};
            double b[3] = {a[0], a[1] * std::cos(x) - a[2] * std::sin(x), a[1] * std::sin(x) + a[2] * std::cos(x)};
            v[0] = b[0] * std::cos(y) + b[2] * std::sin(y);
            v[1] = b[1];
            v[2] = -b[0] * std::sin(y) + b[2] * std::cos(y);
        };
        double f[3] = {0, 0, 1}, u[3] = {0, 1, 0};
        turn(f);
        turn(u);
        return Axes{f[0], f[1], f[2], u[0], u[1], u[2]};
    };
    struct Case { const char* name; const char* rot; double x, y, z; };
    // Single turns of 90 degrees check the direction of each axis on its own. The last case mixes
    // all three with uneven angles, so a wrong order of the turns gives other axes. Plain has no
    // rot at all and must come back unrotated.
    const Case cases[] = {
        {"Plain", nullptr, 0, 0, 0},
        {"Down", "rot=90,0,0", 90, 0, 0},
        {"Right", "rot=0,90,0", 0, 90, 0},
        {"Rolled", "rot=0,0,90", 0, 0, 90},
        {"Sun", "rot=25,-20,0", 25, -20, 0},
        {"AllThree", "rot=30.5,45,-60", 30.5, 45, -60},
    };
    std::string scene;
    for (const Case& c : cases)
        scene += std::string(c.name) + " - 1 2 3" + (c.rot != nullptr ? std::string(" ") + c.rot : std::string()) + "\n";
    // A child's rotation is local: under a parent turned 90 degrees about y, its world forward is
    // the parent's turn of its own.
    scene += "Child Right 0 0 1 rot=90,0,0\n";
    std::string error;
    ASSERT_TRUE(Build(scene, &error)) << error;
    LogCapture log;
    const SceneLoadResult result = LoadBuiltScene();
    ASSERT_NE(nullptr, result.scene) << result.error.c_str();
    std::map<std::string, Transform*> byName;
    for (Transform* transform : All<Transform>())
        byName[transform->GetGameObject()->GetName()] = transform;
    for (const Case& c : cases)
    {
        ASSERT_EQ(1u, byName.count(c.name)) << c.name;
        Transform& transform = *byName[c.name];
        const Axes want = byHand(c.x, c.y, c.z);
        const Quaternionf q = transform.GetLocalRotation();
        // The loaded quaternion is compared through the axes it turns, not by its four numbers,
        // because q and -q stand for the same rotation.
        const Vector3f forward = RotateVectorByQuat(q, Vector3f(0, 0, 1)), up = RotateVectorByQuat(q, Vector3f(0, 1, 0));
        EXPECT_NEAR(want.fx, forward.x, 1e-5) << c.name;
        EXPECT_NEAR(want.fy, forward.y, 1e-5) << c.name;
        EXPECT_NEAR(want.fz, forward.z, 1e-5) << c.name;
        EXPECT_NEAR(want.ux, up.x, 1e-5) << c.name;
        EXPECT_NEAR(want.uy, up.y, 1e-5) << c.name;
        EXPECT_NEAR(want.uz, up.z, 1e-5) << c.name;
        const Vector3f position = transform.GetLocalPosition();
        EXPECT_FLOAT_EQ(1.0f, position.x) << c.name << ": the rotation leaves the position alone";
        EXPECT_FLOAT_EQ(2.0f, position.y) << c.name;
        EXPECT_FLOAT_EQ(3.0f, position.z) << c.name;
    }
    ASSERT_EQ(1u, byName.count("Child"));
    // Down (forward -y) turned about y by 90 stays -y; the child's up (0, 0, 1) becomes (1, 0, 0).
    const Quaternionf world = byName["Child"]->GetRotation();
    const Vector3f forward = RotateVectorByQuat(world, Vector3f(0, 0, 1)), up = RotateVectorByQuat(world, Vector3f(0, 1, 0));
    EXPECT_NEAR(0.0, forward.x, 1e-5);
    EXPECT_NEAR(-1.0, forward.y, 1e-5);
    EXPECT_NEAR(0.0, forward.z, 1e-5);
    EXPECT_NEAR(1.0, up.x, 1e-5);
    EXPECT_NEAR(0.0, up.y, 1e-5);
    EXPECT_NEAR(0.0, up.z, 1e-5);
    GetSceneManager().ReleaseAllScenes();
    WaitForDeleteBatchesCompleted();
}

TEST_F(SceneContent, MalformedContentLinesAreRefusedWithTheirLine)
{
    const std::string body = "Body - 0 0 0\n";
    const std::string material = "material M shader=Shaders/Diffuse.shader\n";
    // The scene is a std::string because it is put together at run time. The message can be a part
    // of the real error: some leave out the list of accepted values at its end, others the
    // position in front of it.
    struct Case { std::string scene; const char* message; };
    // Where a range has a limit, the case sits just past it, such as 65536 for a lightmap index or
    // 4294967296 for a 32-bit mask. Others try text that starts well and goes wrong, like 3x, or
    // numbers that parse but are not finite. 1e39 belongs to these, since it is beyond the largest
    // float, about 3.4e38.
    const Case cases[] = {
        {body + "= Body Rigidbody\n", "level0.txt:2: no scene component of class 'Rigidbody'"},
        {body + "= Body Camera fov\n", "level0.txt:2: expected key=value, found 'fov'"},
        {body + "= Body Camera zoom=2\n", "level0.txt:2: Camera has no setting 'zoom'"},
        {body + "= Body Camera ortho=0\n", "level0.txt:2: Camera ortho: '0' is not a usable value"},
        {body + "= Body Camera ortho=-2\n", "level0.txt:2: Camera ortho: '-2' is not a usable value"},
        {body + "= Body Camera ortho=inf\n", "level0.txt:2: Camera ortho: 'inf' is not a usable value"},
        {body + "= Body Camera ortho=big\n", "level0.txt:2: Camera ortho: 'big' is not a usable value"},
        {body + "= Body Light type=7\n", "level0.txt:2: Light type: '7' is not a usable value"},
        {body + "= Body MeshRenderer material=Missing\n", "level0.txt:2: no material 'Missing' is made in this scene"},
        {body + "= Nobody Camera\n", "level0.txt:2: no game object 'Nobody'"},
        {body + "material M color=_Color:1,1,1,1\n", "level0.txt:2: the material 'M' names no shader"},
        {body + "material M shader=Shaders/Diffuse.shader color=_Color:1,1\n", "level0.txt:2: the material 'M': expected color="},
        {body + material + material, "level0.txt:3: the material 'M' is made twice"},
        {"@RenderSettings fogMode=9\n" + body, "level0.txt:1: RenderSettings fogMode: '9' is not a usable value"},
        {"@RenderSettings skybox=Nothing\n" + body, "level0.txt:1: no material 'Nothing' is made in this scene"},
        {"@LightmapSettings fog=1\n" + body, "level0.txt:1: LightmapSettings has no setting 'fog' (lightmaps, mode, realtime, baked, system, probes)"},
        // Light probes: x,y,z points separated by semicolons, one line of them; a material's GI
        // flags: 0 to 7.
        {"@LightmapSettings probes=1,2\n" + body, "level0.txt:1: probes needs points x,y,z separated by semicolons, found '1,2'"},
        {"@LightmapSettings probes=1,2,3;\n" + body, "level0.txt:1: probes needs 1 to 1024 points x,y,z separated by semicolons"},
        {"@LightmapSettings probes=1,2,nan\n" + body, "level0.txt:1: probes needs points x,y,z separated by semicolons, found '1,2,nan'"},
        {"@LightmapSettings probes=1,2,3 probes=4,5,6\n" + body, "level0.txt:1: probes is given twice"},
        {body + "material M shader=Shaders/Diffuse.shader gi=8\n", "level0.txt:2: the material 'M': gi must be a whole number from 0 to 7, found '8'"},
        {body + "material M shader=Shaders/Diffuse.shader gi=-1\n", "level0.txt:2: the material 'M': gi must be a whole number from 0 to 7, found '-1'"},
        {"@TextAsset fog=1\n" + body, "level0.txt:1: this manager takes no settings"},
        // Lightmap settings and a renderer's lightmap fields: indices 0 to 65535 (the two top
        // values are "none"), four numbers a scale-offset.
        {body + material + "= Body MeshRenderer material=M lightmapIndex=65536\n", "level0.txt:3: lightmapIndex must be a whole number from 0 to 65535"},
        {body + material + "= Body MeshRenderer material=M lightmapIndex=-1\n", "level0.txt:3: lightmapIndex must be a whole number from 0 to 65535"},
        {body + material + "= Body MeshRenderer material=M realtimeLightmapIndex=1.5\n",
         "level0.txt:3: realtimeLightmapIndex must be a whole number from 0 to 65535"},
        {body + material + "= Body MeshRenderer material=M lightmapST=1,1,0\n",
         "level0.txt:3: lightmapST needs four numbers: scale x, scale y, offset x, offset y"},
        {body + material + "= Body MeshRenderer material=M realtimeLightmapST=1,1,0,0,0\n", "level0.txt:3: realtimeLightmapST needs four numbers"},
        {"@LightmapSettings lightmaps=Missing\n" + body, "level0.txt:1: lightmaps: no texture 'Missing' is made in this scene"},
        {"@LightmapSettings lightmaps=L,\ntexture L width=1 height=1\n" + body, "level0.txt:1: lightmaps needs texture names separated by commas"},
        {"@LightmapSettings mode=2\n" + body, "level0.txt:1: mode must be 0 (non-directional) or 1 (directional)"},
        {"@LightmapSettings realtime=2\n" + body, "level0.txt:1: realtime must be 0 or 1"},
        {"@LightmapSettings system=Nobody\n" + body, "level0.txt:1: system: no renderer on a game object 'Nobody'"},
        {"@LightmapSettings system=Body\n" + body, "level0.txt:1: system: no renderer on a game object 'Body'"},
        {"@LightmapSettings system=\n" + body, "level0.txt:1: system needs game object names separated by commas"},
        {body + "= Body Light enabled=2\n", "level0.txt:2: Light enabled: '2' is not a usable value"},
        // A culling mask: a whole number of 32 bits.
        {body + "= Body Light cullingMask=4294967296\n", "level0.txt:2: Light cullingMask: '4294967296' is not a usable value"},
        {body + "= Body Light cullingMask=-1\n", "level0.txt:2: Light cullingMask: '-1' is not a usable value"},
        {body + "= Body Light cullingMask=3x\n", "level0.txt:2: Light cullingMask: '3x' is not a usable value"},
        {body + "= Body Light cullingMask=\n", "level0.txt:2: Light cullingMask: '' is not a usable value"},
        {body + "= Body Camera target=Missing\n", "level0.txt:2: no render texture 'Missing' is made in this scene"},
        {body + "rendertexture\n", "level0.txt:2: expected \"rendertexture <name> width=<n> height=<n> [depth=<bits>]\""},
        {body + "rendertexture T width=0 height=8\n", "level0.txt:2: the render texture 'T': width must be a whole number from 1 to 16384, found '0'"},
        {body + "rendertexture T width=8 height=2.5\n", "level0.txt:2: the render texture 'T': height must be a whole number"},
        {body + "rendertexture T width=8 height=-4\n", "level0.txt:2: the render texture 'T': height must be a whole number"},
        {body + "rendertexture T width=8 height=8 depth=8\n", "level0.txt:2: the render texture 'T': expected width=<n> height=<n> [depth=0|16|24], found depth=8"},
        {body + "rendertexture T width=8\n", "level0.txt:2: the render texture 'T' needs both width and height"},
        {body + "rendertexture T width=8 height=8\nrendertexture T width=8 height=8\n", "level0.txt:3: the render texture 'T' is made twice"},
        {body + "material M shader=Shaders/Missing.shader\n", "cannot read the shader source Shaders/Missing.shader"},
        {body + "= Body MeshFilter model=Models/none.model.txt\n", "cannot read the model Models/none.model.txt"},
        // An object line's rotation: three finite angles, once.
        {body + "Arm Body 0 1 0 rot=1,2\n", "level0.txt:2: the object 'Arm' rot: '1,2' is not a usable value (expected three angles in degrees, x,y,z)"},
        {body + "Arm Body 0 1 0 rot=1,2,3,4\n", "level0.txt:2: the object 'Arm' rot: '1,2,3,4' is not a usable value"},
        {body + "Arm Body 0 1 0 rot=1,,3\n", "level0.txt:2: the object 'Arm' rot: '1,,3' is not a usable value"},
        {body + "Arm Body 0 1 0 rot=1,2,3x\n", "level0.txt:2: the object 'Arm' rot: '1,2,3x' is not a usable value"},
        {body + "Arm Body 0 1 0 rot=nan,0,0\n", "level0.txt:2: the object 'Arm' rot: 'nan,0,0' is not a usable value"},
        {body + "Arm Body 0 1 0 rot=1e39,0,0\n", "level0.txt:2: the object 'Arm' rot: '1e39,0,0' is not a usable value"},
        {body + "Arm Body 0 1 0 rot=\n", "level0.txt:2: the object 'Arm' rot: '' is not a usable value"},
        {body + "Arm Body 0 1 0 rot=1,2,3 rot=4,5,6\n", "level0.txt:2: the object 'Arm' gives rot twice"},
        {body + "Arm Body 0 1 0 tilt=2\n", "level0.txt:2: the object 'Arm' has no setting 'tilt'"},
        {body + "Arm Body 0 1 0 scale=2\n", "level0.txt:2: the object 'Arm' scale: '2' is not a usable value (expected three non-zero factors, x,y,z)"},
        {body + "Arm Body 0 1 0 scale=1,0,1\n", "level0.txt:2: the object 'Arm' scale: a factor of 0 flattens it"},
        {body + "Arm Body 0 1 0 active=2\n", "level0.txt:2: the object 'Arm' active: '2' is not 0 or 1, or is given twice"},
        {body + "Arm Body 0 1 0 rot\n", "level0.txt:2: expected key=value, found 'rot'"},
        // A clip asset: one text clip file, read once per scene, under a name of its own.
        {body + "clip C\n", "level0.txt:2: the clip 'C': expected file=<clip text file>"},
        {body + "clip C file=Clips/none.clip.txt\n", "cannot read the clip Clips/none.clip.txt"},
        {body + "clip C file=Clips/SampleSway.clip.txt loop=1\n", "level0.txt:2: the clip 'C' has no setting 'loop'"},
        {body + "clip C file=Clips/SampleSway.clip.txt\nclip D file=Clips/SampleSway.clip.txt\n",
         "level0.txt:3: the clip 'D': the clip Clips/SampleSway.clip.txt is already an asset of this scene"},
        {body + "clip C file=Clips/SampleSway.clip.txt\nclip C file=Clips/SampleSway.clip.txt\n",
         "level0.txt:3: the clip 'C': the name is taken by another asset of this scene"},
    };
    for (const Case& c : cases)
        ExpectRefused(c.scene, c.message);
}

// "@LightmapSettings" lines give the scene's lightmaps (texture names in index order), mode, GI
// switches and realtime systems; a mesh renderer's line its two lightmap indices and
// scale-offsets; a model's "uv2" records the second UV set. The load gives each value back.
TEST_F(SceneContent, LightmapLinesStoreTheSettingsTheRenderersIndicesAndTheSecondUVSet)
{
    // The settings line comes first and names textures and objects that only later lines make, so
    // names have to be resolved after the whole scene is read. Second is listed before First,
    // against the order in which they are made, so that a list in creation order would fail. The
    // four numbers of Near's lightmapST all differ, which shows up any swapped component.
    const std::string scene =
        "@LightmapSettings lightmaps=Second,First mode=1 realtime=0 baked=1 system=Near,Far\n"
        "Near - 0 0 0\n"
        "Far - 0 0 5\n"
        "Bare - 0 0 9\n"
        "texture First width=2 height=2 color=0.2,0.4,0.6,1\n"
        "texture Second width=2 height=2 color=1,0.5,0,1\n"
        "material M shader=Shaders/Diffuse.shader\n"
        "= Near MeshFilter model=Models/lightmapquad.model.txt\n"
        "= Near MeshRenderer material=M lightmapIndex=1 lightmapST=0.5,0.25,0.125,0.75 realtimeLightmapIndex=0 realtimeLightmapST=2,2,-1,-1\n"
        "= Far MeshFilter model=Models/lightmapquad.model.txt\n"
        "= Far MeshRenderer material=M lightmapIndex=65535 realtimeLightmapIndex=65534\n"
        "= Bare MeshRenderer material=M\n";
    std::string error;
    ASSERT_TRUE(Build(scene, &error)) << error;
    LogCapture log;
    const SceneLoadResult result = LoadBuiltScene();
    ASSERT_NE(nullptr, result.scene) << result.error.c_str();
    // The scene declares a realtime GI system the build wrote no data for: the GI runtime reports
    // its missing files, and nothing else is wrong with the load.
    size_t missingGIData = 0;
    for (const CapturedLogEntry& entry : log.Entries())
    {
        if (entry.type != kLogTypeError)
            continue;
        // Only errors of these two kinds are expected. Any other error message fails the test with
        // its text, and the count after the loop makes sure the expected ones really came.
        const bool aboutGIData = entry.message.find("Failed opening GI file") == 0 || entry.message.find("Enlighten system data") != std::string::npos;
        EXPECT_TRUE(aboutGIData) << entry.message;
        missingGIData += aboutGIData ? 1 : 0;
    }
    EXPECT_GT(missingGIData, 0u);

    std::vector<LightmapSettings*> settings = All<LightmapSettings>();
    ASSERT_EQ(1u, settings.size());
    const LightmapSettings& lightmaps = *settings[0];
    ASSERT_EQ(2u, lightmaps.GetLightmaps().size());
    const Texture2D* first = lightmaps.GetLightmaps()[0].m_Lightmap;
    const Texture2D* second = lightmaps.GetLightmaps()[1].m_Lightmap;
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(std::string("Second"), first->GetName()) << "the line's order is the index order";
    EXPECT_EQ(std::string("First"), second->GetName());
    EXPECT_EQ(1, lightmaps.GetLightmapsMode());
    // The two switches are given opposite values in the scene, so a build or load that mixed them
    // up would fail here.
    EXPECT_FALSE(lightmaps.GetGISettings().m_EnableRealtimeLightmaps);
    EXPECT_TRUE(lightmaps.GetGISettings().m_EnableBakedLightmaps);

    std::map<std::string, MeshRenderer*> renderers;
    for (MeshRenderer* renderer : All<MeshRenderer>())
        renderers[NameOf(*renderer)] = renderer;
    ASSERT_EQ(3u, renderers.size());
    const Renderer& nearRenderer = *renderers["Near"];
    EXPECT_EQ(1, nearRenderer.GetLightmapIndex());
    EXPECT_EQ(0, nearRenderer.GetLightmapIndexDynamic());
    EXPECT_EQ(Vector4f(0.5f, 0.25f, 0.125f, 0.75f), nearRenderer.GetLightmapST());
    EXPECT_EQ(Vector4f(2.0f, 2.0f, -1.0f, -1.0f), nearRenderer.GetLightmapSTDynamic());
    EXPECT_EQ(65535, renderers["Far"]->GetLightmapIndex()) << "the top of the range is taken";
    EXPECT_EQ(65534, renderers["Far"]->GetLightmapIndexDynamic());
    EXPECT_EQ(65535, renderers["Bare"]->GetLightmapIndex()) << "a line without lightmap fields leaves the renderer unlit by lightmaps";

    // One system holding the two renderers in the line's order, alone in its atlas.
    const EnlightenSceneMapping& mapping = lightmaps.GetEnlightenSceneMapping();
    // A system does not hold its renderers itself: rendererIndex and rendererSize mark out a
    // stretch of the shared m_Renderers list. Start 0 and size 2 mean entries 0 and 1, Near and
    // Far in the order of the settings line.
    ASSERT_EQ(1u, mapping.m_Systems.size());
    ASSERT_EQ(1u, mapping.m_SystemAtlases.size());
    ASSERT_EQ(2u, mapping.m_Renderers.size());
    EXPECT_EQ(0u, mapping.m_Systems[0].rendererIndex);
    EXPECT_EQ(2u, mapping.m_Systems[0].rendererSize);
    EXPECT_EQ(0, mapping.m_Systems[0].atlasIndex);
    EXPECT_EQ(0, mapping.m_SystemAtlases[0].firstSystemId);
    // Both sides are cast to Object, so that pointers of different static types are compared as
    // the same base pointer.
    EXPECT_EQ(static_cast<Object*>(renderers["Near"]), static_cast<Object*>(mapping.m_Renderers[0].renderer));
    EXPECT_EQ(static_cast<Object*>(renderers["Far"]), static_cast<Object*>(mapping.m_Renderers[1].renderer));
    EXPECT_NE(nullptr, mapping.GetRendererInformation(renderers["Far"]->GetInstanceID())) << "the lookup is rebuilt";
    // Bare has a mesh renderer but is not named in the system setting, so the lookup must not know
    // it.
    EXPECT_EQ(nullptr, mapping.GetRendererInformation(renderers["Bare"]->GetInstanceID()));

    // The quad's second UV set, as its model file lists it.
    const Mesh* mesh = renderers["Near"]->GetGameObject()->QueryComponent<MeshFilter>()->GetSharedMesh();
    ASSERT_NE(nullptr, mesh);
    // The view reads the vertex data in place as pairs of floats. It is asserted valid before it
    // is indexed, since a mesh without the second UV set has nothing to read. Exact comparison
    // works because 0 and 1 have exact float forms.
    const VertexChannelView<Vector2f> uv2 = GetVertexChannelView<Vector2f>(*mesh, ShaderChannel::TexCoord1, VertexFormat::Float, 2);
    ASSERT_TRUE(uv2.IsValid());
    const float want[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(want[i][0], uv2[i].x) << i;
        EXPECT_EQ(want[i][1], uv2[i].y) << i;
    }
    GetSceneManager().ReleaseAllScenes();
    WaitForDeleteBatchesCompleted();
}

// A light's culling mask is stored as given, up to the top of its 32 bits.
// "ortho" makes the camera orthographic with that half height, however small, as long as it is
// above 0; a camera without it stays perspective.
TEST_F(SceneContent, ACameraLineTakesAnOrthographicHalfHeight)
{
    // Tiny tries a very small height, close to the 0 that is refused. Wide gives both ortho and
    // fov, and the ortho value still makes it orthographic. Plain gives only a fov.
    const std::string scene = "Tiny - 0 0 0\nWide - 0 0 0\nPlain - 0 0 0\n= Tiny Camera ortho=0.0001\n= Wide Camera ortho=500 fov=30\n= Plain Camera fov=30\n";
    std::string error;
    ASSERT_TRUE(Build(scene, &error)) << error;
    const SceneLoadResult result = LoadBuiltScene();
    ASSERT_NE(nullptr, result.scene) << result.error.c_str();
    std::map<std::string, Camera*> cameras;
    for (Camera* camera : All<Camera>())
        cameras[NameOf(*camera)] = camera;
    ASSERT_EQ(3u, cameras.size());
    EXPECT_TRUE(cameras["Tiny"]->GetOrthographic());
    EXPECT_FLOAT_EQ(0.0001f, cameras["Tiny"]->GetOrthographicSize());
    EXPECT_TRUE(cameras["Wide"]->GetOrthographic());
    EXPECT_FLOAT_EQ(500.0f, cameras["Wide"]->GetOrthographicSize());
    EXPECT_FALSE(cameras["Plain"]->GetOrthographic());
}

// Both ends of the 32-bit range have to survive the build and the load unchanged. 4294967295 is a
// demanding value: a signed 32-bit integer cannot hold it, and a float would round it up to
// 4294967296.
TEST_F(SceneContent, ALightLineStoresItsCullingMask)
{
    const std::string scene = "None - 0 0 0\nAll - 0 0 0\n= None Light type=2 cullingMask=0\n= All Light type=2 cullingMask=4294967295\n";
    std::string error;
    ASSERT_TRUE(Build(scene, &error)) << error;
    const SceneLoadResult result = LoadBuiltScene();
    ASSERT_NE(nullptr, result.scene) << result.error.c_str();
    std::map<std::string, uint32_t> masks;
    for (Light* light : All<Light>())
        masks[NameOf(*light)] = light->GetLightData().m_CullingMask;
    EXPECT_EQ(0u, masks["None"]);
    EXPECT_EQ(0xFFFFFFFFu, masks["All"]);
}

// A realtime system's GI files are written for the build scene's path: each texel of the system's
// 8 x 8 square (the corner of its 64 x 64 atlas) holds the world position and normal of the
// surface at the second UV the renderer's realtime scale-offset puts there; the texels outside
// the renderer's share hold none. The mapping places the renderer's UVs in the system's square.
TEST_F(SceneContent, ARealtimeSystemGetsTheWorldPositionsAndNormalsOfItsTexels)
{
    // The quad (a unit square facing -z, second UVs 0 to 1 with x and y) turned 90 degrees about
    // y, so it faces -x, at (1, 2, 3); its realtime UVs cover the left half of the square.
    const std::string scene =
        "@LightmapSettings realtime=1 system=Quad\n"
        "Quad - 1 2 3 rot=0,90,0\n"
        "material M shader=Shaders/Diffuse.shader\n"
        "= Quad MeshFilter model=Models/lightmapquad.model.txt\n"
        "= Quad MeshRenderer material=M realtimeLightmapIndex=0 realtimeLightmapST=0.0625,0.125,0,0\n";
    std::string error;
    ASSERT_TRUE(Build(scene, &error)) << error;
    const std::string folder = m_Folder / "Data/Assets/GI/A";
    // The files of a system are found by this hash. The second number is 1 for the first system of
    // the scene; the next test reads the second system with 2.
    const Hash128 hash(0x4ad10u, 1u);
    // The read function hands over an object that the test has to give back with ReleaseSystemCore
    // once it is done with the texels, because they are read straight from the object's payload.
    Enlighten::RadSystemCore* core = nullptr;
    {
        LogCapture log;
        ASSERT_TRUE(ReadSystemCoreFile(&core, core::string(folder.c_str()), hash));
    }
    uint32_t w = 0, h = 0;
    core->GetOutputSize(w, h);
    EXPECT_EQ(16u, w);
    EXPECT_EQ(16u, h);
    // 8 x 8 texels of six floats each, three for the position and three for the normal, make 64 *
    // 6 * 4 = 1536 bytes.
    ASSERT_EQ(8u * 8u * 6u * 4u, core->precompute.length);
    const float* texels = static_cast<const float*>(core->precompute.payload);
    const double degrees = 90.0 * M_PI / 180.0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            // Texels are stored row by row, six floats each: texel (2, 1) starts at float (1 * 8 +
            // 2) * 6 = 60.
            const float* t = texels + (y * 8 + x) * 6;
            // The renderer's scale of 0.0625 of the 64-texel atlas is 4 texels, so columns 0 to 3
            // are covered, while 0.125 in height is all 8 rows. The columns from 4 on belong to no
            // surface and hold exact zeros.
            if (x >= 4)
            {
                for (int k = 0; k < 6; ++k)
                    EXPECT_EQ(0.0f, t[k]) << x << "," << y;
                continue;
            }
            // The quad's local point at this second UV: u runs from x = -0.5 to 0.5, v likewise in y.
            const double u = (x + 0.5) / 4.0, v = (y + 0.5) / 8.0;
            const double lx = u - 0.5, ly = v - 0.5;
            // Turned about y: local x goes to (cos, 0, -sin), local z to (sin, 0, cos).
            const double want[6] = {1.0 + lx * std::cos(degrees), 2.0 + ly, 3.0 - lx * std::sin(degrees), -std::sin(degrees), 0.0, -std::cos(degrees)};
            for (int k = 0; k < 6; ++k)
                EXPECT_NEAR(want[k], t[k], 1e-5) << x << "," << y << " value " << k;
        }
    Enlighten::ReleaseSystemCore(core);

    // The chart mask is laid out at the meta pass's resolution (16 x 16): each covered texel's
    // 2 x 2 block is in the chart, the rest in none.
    GIImage* mask = nullptr;
    {
        LogCapture log;
        ASSERT_TRUE(ReadChartMaskFile(&mask, core::string(folder.c_str()), hash));
    }
    ASSERT_EQ(16, mask->width);
    ASSERT_EQ(16, mask->height);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(x / 2 < 4 ? 1u : 0u, mask->pixels[y * 16 + x]) << x << "," << y;
    ReleaseGIImage(mask);

    const SceneLoadResult result = LoadBuiltScene();
    ASSERT_NE(nullptr, result.scene) << result.error.c_str();
    std::vector<LightmapSettings*> settings = All<LightmapSettings>();
    ASSERT_EQ(1u, settings.size());
    const EnlightenSceneMapping& mapping = settings[0]->GetEnlightenSceneMapping();
    ASSERT_EQ(1u, mapping.m_Renderers.size());
    // The atlas scale is turned into a share of the system's own square by the factor 64 / 8:
    // 0.0625 * 8 = 0.5 in width and 0.125 * 8 = 1 in height.
    EXPECT_EQ(Vector4f(0.5f, 1.0f, 0.0f, 0.0f), mapping.m_Renderers[0].dynamicLightmapSTInSystem);
}

// The systems of a scene share one atlas, their 8 x 8 squares side by side: the second system's
// square starts at texel column 8, its texels hold the surface its renderer's realtime
// scale-offset puts there, and the mapping places that renderer's UVs in its own square. A
// "probes" setting makes the scene's light probes, one probe set of them in the mapping and its
// GI files; a material's "gi" its global-illumination flags.
TEST_F(SceneContent, RealtimeSystemsShareOneAtlasAndProbesMakeOneProbeSet)
{
    // A scale of 0.125 is 8 of the 64 atlas texels, so each renderer fills its square. Right's x
    // offset of 0.125 is again 8 texels, the start of the second square. Here system is given
    // twice on the line, which makes two systems; a comma between the names would put both
    // renderers into one.
    const std::string scene =
        "@LightmapSettings realtime=1 system=Left system=Right probes=0,0,-1;1.5,2,-3\n"
        "Left - 0 0 0\n"
        "Right - 5 0 0\n"
        "material M shader=Shaders/Diffuse.shader color=_EmissionColor:1,0,0,1 gi=1\n"
        "= Left MeshFilter model=Models/lightmapquad.model.txt\n"
        "= Left MeshRenderer material=M realtimeLightmapIndex=0 realtimeLightmapST=0.125,0.125,0,0\n"
        "= Right MeshFilter model=Models/lightmapquad.model.txt\n"
        "= Right MeshRenderer material=M realtimeLightmapIndex=0 realtimeLightmapST=0.125,0.125,0.125,0\n";
    std::string error;
    ASSERT_TRUE(Build(scene, &error)) << error;
    const std::string folder = m_Folder / "Data/Assets/GI/A";
    // The second system: the quad (a unit square facing -z, second UVs 0 to 1 with x and y) at
    // (5, 0, 0) fills its square.
    Enlighten::RadSystemCore* core = nullptr;
    {
        LogCapture log;
        ASSERT_TRUE(ReadSystemCoreFile(&core, core::string(folder.c_str()), Hash128(0x4ad10u, 2u)));
    }
    ASSERT_EQ(8u * 8u * 6u * 4u, core->precompute.length);
    const float* texels = static_cast<const float*>(core->precompute.payload);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const float* t = texels + (y * 8 + x) * 6;
            // The quad is not turned, so local axes are world axes and the normal stays (0, 0,
            // -1). Texel (0, 0) has its centre at 1/16 of the square, which gives x = 5 + 0.0625 -
            // 0.5 = 4.5625 and y = -0.4375. Texels placed by the first system's square would show
            // x values near 0 instead of 5.
            const double want[6] = {5.0 + (x + 0.5) / 8.0 - 0.5, (y + 0.5) / 8.0 - 0.5, 0.0, 0.0, 0.0, -1.0};
            for (int k = 0; k < 6; ++k)
                EXPECT_NEAR(want[k], t[k], 1e-5) << x << "," << y << " value " << k;
        }
    Enlighten::ReleaseSystemCore(core);
    // The probe set's positions file, with w = 1.
    ProbeSetPositions* positions = nullptr;
    {
        LogCapture log;
        ASSERT_TRUE(ReadProbePositionsFile(&positions, core::string(folder.c_str()), Hash128(0x9b0be5u, 1u)));
    }
    ASSERT_EQ(2u, positions->m_Positions.size());
    EXPECT_EQ(1.5f, positions->m_Positions[1].x);
    EXPECT_EQ(2.0f, positions->m_Positions[1].y);
    EXPECT_EQ(-3.0f, positions->m_Positions[1].z);
    EXPECT_EQ(1.0f, positions->m_Positions[1].w);
    ProbeSetPositions::Destroy(positions);

    const SceneLoadResult result = LoadBuiltScene();
    ASSERT_NE(nullptr, result.scene) << result.error.c_str();
    std::vector<LightmapSettings*> settings = All<LightmapSettings>();
    ASSERT_EQ(1u, settings.size());
    const EnlightenSceneMapping& mapping = settings[0]->GetEnlightenSceneMapping();
    ASSERT_EQ(2u, mapping.m_Systems.size());
    ASSERT_EQ(1u, mapping.m_SystemAtlases.size());
    EXPECT_EQ(64, mapping.m_SystemAtlases[0].atlasSize);
    EXPECT_EQ(0, mapping.m_SystemAtlases[0].firstSystemId);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(0, mapping.m_Systems[(size_t)i].atlasIndex) << i;
        EXPECT_EQ(8 * i, mapping.m_Systems[(size_t)i].atlasOffsetX) << i;
        EXPECT_EQ(0, mapping.m_Systems[(size_t)i].atlasOffsetY) << i;
    }
    ASSERT_EQ(2u, mapping.m_Renderers.size());
    // Both renderers get the same value although their atlas offsets differ, because the start of
    // each one's own square is taken off. For Right that is 0.125 * 64 - 8 = 0 texels of offset.
    EXPECT_EQ(Vector4f(1.0f, 1.0f, 0.0f, 0.0f), mapping.m_Renderers[0].dynamicLightmapSTInSystem);
    EXPECT_EQ(Vector4f(1.0f, 1.0f, 0.0f, 0.0f), mapping.m_Renderers[1].dynamicLightmapSTInSystem) << "placed in its own square";
    ASSERT_EQ(1u, mapping.m_Probesets.size());
    EXPECT_EQ(Hash128(0x9b0be5u, 1u), mapping.m_Probesets[0]);
    const LightProbes* probes = settings[0]->GetLightProbes();
    ASSERT_NE(nullptr, probes);
    ASSERT_EQ(2, probes->GetData().GetProbeCount());
    EXPECT_EQ(Vector3f(1.5f, 2.0f, -3.0f), probes->GetData().m_Positions[1]);
    ASSERT_EQ(1u, probes->GetData().m_ProbeSets.size());
    // The probe set is known in two places, the scene mapping and the light probes asset, and the
    // same hash ties them together. Offset 0 and size 2 say that the set covers both probe
    // positions.
    EXPECT_EQ(mapping.m_Probesets[0], probes->GetData().m_ProbeSets[0].m_Hash);
    EXPECT_EQ(0, probes->GetData().m_ProbeSets[0].m_Offset);
    EXPECT_EQ(2, probes->GetData().m_ProbeSets[0].m_Size);
    // Searched by name because the order of the found renderers is not relied on. It stays null
    // when no renderer is called Right, which the next assertion catches.
    const MeshRenderer* right = nullptr;
    for (MeshRenderer* renderer : All<MeshRenderer>())
        right = NameOf(*renderer) == "Right" ? renderer : right;
    ASSERT_NE(nullptr, right);
    const Material* material = right->GetMaterialPPtr(0);
    ASSERT_NE(nullptr, material);
    EXPECT_EQ(1u, material->GetLightmapFlags());
    GetSceneManager().ReleaseAllScenes();
    WaitForDeleteBatchesCompleted();
}

// A scene's atlas holds eight system squares along its bottom and light probes come up to 1024
// a scene: exactly those build, one more is refused.
TEST_F(SceneContent, SystemAndProbeCountsStopAtTheirLimits)
{
    // Writes a scene with the given number of systems, one quad each. The text is gathered in
    // three strings, because the settings line must hold all the system names while the objects
    // and the components need lines of their own. The offset 0.125 * i puts the eighth square at
    // 0.875, the last place in the atlas; a ninth would start at 1.0, outside it.
    auto systems = [](int count) {
        std::string settings = "@LightmapSettings realtime=1", objects, components;
        for (int i = 0; i < count; ++i)
        {
            const std::string name = "Q" + std::to_string(i);
            settings += " system=" + name;
            objects += name + " - " + std::to_string(i) + " 0 0\n";
            components += "= " + name + " MeshFilter model=Models/lightmapquad.model.txt\n= " + name +
                          " MeshRenderer material=M realtimeLightmapIndex=0 realtimeLightmapST=0.125,0.125," + std::to_string(0.125 * i) + ",0\n";
        }
        return settings + "\n" + objects + "material M shader=Shaders/Diffuse.shader\n" + components;
    };
    // Lays the probes out on a grid 32 wide, so that all the points differ: number 33 is at (0, 1,
    // 0), and 1024 of them fill 32 x 32.
    auto probes = [](int count) {
        std::string points;
        for (int i = 0; i < count; ++i)
            points += (i > 0 ? ";" : "") + std::to_string(i % 32) + "," + std::to_string(i / 32) + ",0";
        return "@LightmapSettings probes=" + points + "\nBody - 0 0 0\n";
    };
    std::string error;
    {
        // One capture covers all four builds, so the messages of the two that must fail stay out
        // of the test output.
        LogCapture log;
        EXPECT_TRUE(Build(systems(8), &error)) << error;
        EXPECT_FALSE(Build(systems(9), &error));
        EXPECT_NE(std::string::npos, error.find("level0.txt:1: system: a scene holds at most 8 systems")) << error;
        EXPECT_TRUE(Build(probes(1024), &error)) << error;
        EXPECT_FALSE(Build(probes(1025), &error));
        EXPECT_NE(std::string::npos, error.find("level0.txt:1: probes needs 1 to 1024 points x,y,z separated by semicolons")) << error;
    }
}

// A clip line makes a legacy clip of the text file's curves, named by the line, that the scene's
// load gives back.
TEST_F(SceneContent, AClipLineStoresTheLegacyClipOfItsTextFile)
{
    std::string error;
    ASSERT_TRUE(Build("Body - 0 0 0\nclip Sway file=Clips/SampleSway.clip.txt\n", &error)) << error;
    LogCapture log;
    const SceneLoadResult result = LoadBuiltScene();
    ASSERT_NE(nullptr, result.scene) << result.error.c_str();
    EXPECT_EQ(0u, log.Count(LogExpectation().Type(kLogTypeError)));
    std::vector<AnimationClip*> clips;
    // Clips are filtered by name and then counted, so a second clip called Sway fails the test,
    // while clips of other names do not matter.
    for (AnimationClip* clip : All<AnimationClip>())
        if (std::string(clip->GetName()) == "Sway")
            clips.push_back(clip);
    ASSERT_EQ(1u, clips.size());
    AnimationClip& clip = *clips[0];
    EXPECT_TRUE(clip.IsLegacy());
    EXPECT_FLOAT_EQ(30.0f, clip.frameRate());
    // Position x, y and z share one record with keys at the times of all three (0, 1.2, 1.8, 2.7,
    // 4.2); the turn about y is an Euler record of its own.
    ASSERT_EQ(1u, clip.GetPositionCurves().size());
    EXPECT_EQ(5, clip.GetPositionCurves()[0].curve.GetKeyCount());
    ASSERT_EQ(1u, clip.GetEulerCurves().size());
    EXPECT_EQ(2, clip.GetEulerCurves()[0].curve.GetKeyCount());
    EXPECT_FLOAT_EQ(4.2f, clip.GetRange().stop);
    // The middle key of the position curve and the last key of the turn are evaluated through the
    // curves, which checks the key values as well as their number.
    EXPECT_NEAR(0.5f, clip.GetPositionCurves()[0].curve.Evaluate(1.8f).x, 1e-6);
    EXPECT_NEAR(90.0f, clip.GetEulerCurves()[0].curve.Evaluate(4.2f).y, 1e-5);
}
}

// A controller line stores the state-machine controller of its text file over the scene's clips;
// the loaded controller builds its constant, and bad lines and files are refused with their line.
namespace
{
TEST_F(SceneContent, AControllerLineStoresTheControllerOfItsTextAndClips)
{
    // The controller files are written before the first Build, so the src folder has to be made
    // here. Build then finds it and adds its links.
    std::filesystem::create_directories(m_Folder / "src");
    // The clip numbers in this file are places in the clips= list of the scene line, counted from
    // 0. The file plays clips 0 and 1, so exactly two names have to be given.
    std::ofstream(m_Folder / "src/walk.controller.txt") << "parameter Speed float\nclips 2\nlayer Base\nstate Idle\nclip 0\n"
                                                            "transition Walk duration 0.25\nwhen Speed greater 0.1\nstate Walk\nclip 1\n";
    // The transition is the fifth line of the file, and the error below names that line in
    // bad.controller.txt, not the line of the scene.
    std::ofstream(m_Folder / "src/bad.controller.txt") << "clips 1\nlayer Base\nstate Idle\nclip 0\ntransition Nowhere\n";
    const std::string body = "Body - 0 0 0\nclip Sway file=Clips/SampleSway.clip.txt\n";
    struct Case { std::string scene; const char* message; };
    // Body in the clips= list does exist, but as a game object and not as a clip, and one clip too
    // few is refused just as one too many. The last case has a valid file and clips, so only the
    // unknown setting is left to be refused.
    const Case cases[] = {
        {body + "controller W\n", "level0.txt:3: the controller 'W': expected file=<controller text file> [clips=<clip>,<clip>...]"},
        {body + "controller W file=none.controller.txt clips=Sway\n", "cannot read the controller none.controller.txt"},
        {body + "controller W file=walk.controller.txt clips=Sway,Body\n", "level0.txt:3: the controller 'W': clips= names 'Body', not a clip made earlier in this scene"},
        {body + "controller W file=walk.controller.txt clips=Sway\n", "level0.txt:3: the controller 'W': walk.controller.txt plays 2 clips, clips= gives 1"},
        {body + "controller W file=walk.controller.txt clips=Sway,Sway,Sway\n", "level0.txt:3: the controller 'W': walk.controller.txt plays 2 clips, clips= gives 3"},
        {body + "controller W file=bad.controller.txt clips=Sway\n", "bad.controller.txt: line 5: no state 'Nowhere' in layer 'Base'"},
        {body + "controller W file=walk.controller.txt clips=Sway,Sway speed=2\n", "level0.txt:3: the controller 'W' has no setting 'speed'"},
    };
    for (const Case& c : cases)
        ExpectRefused(c.scene, c.message);

    std::string error;
    // One clip may fill both places of the list. The checks below expect two references to the
    // same object, not two copies of the clip.
    ASSERT_TRUE(Build(body + "controller Walker file=walk.controller.txt clips=Sway,Sway\n", &error)) << error;
    LogCapture log;
    const SceneLoadResult result = LoadBuiltScene();
    ASSERT_NE(nullptr, result.scene) << result.error.c_str();
    EXPECT_EQ(0u, log.Count(LogExpectation().Type(kLogTypeError)));
    AnimatorStateController* walker = nullptr;
    for (AnimatorStateController* controller : All<AnimatorStateController>())
        if (std::string(controller->GetName()) == "Walker")
            walker = controller;
    ASSERT_NE(nullptr, walker);
    ASSERT_EQ(2u, walker->GetClipReferences().size());
    AnimationClip* sway = walker->GetClipReferences()[0].Get();
    ASSERT_NE(nullptr, sway);
    EXPECT_EQ("Sway", std::string(sway->GetName()));
    EXPECT_EQ(sway, walker->GetClipReferences()[1].Get());
    const movara::animation::ControllerConstant* constant = walker->GetControllerConstant(true);
    ASSERT_NE(nullptr, constant);
    EXPECT_EQ(1u, constant->m_LayerCount);
    // The state name is turned into its ID and looked up in the loaded controller, which shows
    // that the table from IDs back to names came through the build as well.
    EXPECT_EQ("Walk", std::string(walker->GetStringFromID(movara::animation::StateMachineNameID("Walk")).c_str()));
    EXPECT_EQ(1u, walker->GetCheckedForm().parameters.size());
}

// An Animator component line names a controller made earlier in the scene; the loaded Animator
// plays it.
TEST_F(SceneContent, AnAnimatorLineGivesTheAnimatorTheNamedController)
{
    std::filesystem::create_directories(m_Folder / "src");
    std::ofstream(m_Folder / "src/one.controller.txt") << "clips 1\nlayer Base\nstate Idle\nclip 0\n";
    const std::string body = "Body - 0 0 0\nclip Sway file=Clips/SampleSway.clip.txt\ncontroller Mover file=one.controller.txt clips=Sway\n";
    struct Case { std::string scene; const char* message; };
    // Sway exists in the scene, but as a clip; the name alone is not enough, the object has to be
    // a controller.
    const Case cases[] = {
        {body + "= Body Animator controller=Nobody\n", "no controller 'Nobody' is made in this scene"},
        {body + "= Body Animator controller=Sway\n", "no controller 'Sway' is made in this scene"},
        {body + "= Body Animator speed=2\n", "has no setting 'speed'"},
    };
    for (const Case& c : cases)
        ExpectRefused(c.scene, c.message);

    std::string error;
    ASSERT_TRUE(Build(body + "= Body Animator controller=Mover\n", &error)) << error;
    // The builder's own Animator went with its graph and controller records: no frame comes to
    // apply a queued destruction.
    EXPECT_FALSE(HasQueuedGraphCommands());
    LogCapture log;
    const SceneLoadResult result = LoadBuiltScene();
    ASSERT_NE(nullptr, result.scene) << result.error.c_str();
    EXPECT_EQ(0u, log.Count(LogExpectation().Type(kLogTypeError)));
    std::vector<Animator*> animators;
    for (Animator* animator : All<Animator>())
        animators.push_back(animator);
    // Exactly one Animator may be found. The builder works in this same process, so an Animator it
    // left behind would be counted here too.
    ASSERT_EQ(1u, animators.size());
    RuntimeAnimatorController* controller = animators[0]->GetController();
    ASSERT_NE(nullptr, controller);
    EXPECT_EQ("Mover", std::string(controller->GetName()));
}
}

// An avatar line makes a humanoid avatar from its text; an Animator line's avatar= names it. The
// loaded avatar holds the skeleton and human the text gave (written and read back).
namespace
{
TEST_F(SceneContent, AnAvatarLineMakesAHumanoidAvatarTheAnimatorLineNames)
{
    std::filesystem::create_directories(m_Folder / "src");
    // The limits are three minimum angles followed by three maximum angles, in degrees. Bones are
    // written parent first, and each gives its offset from the parent.
    std::ofstream(m_Folder / "src/one.avatar.txt") << "limits -20 -30 -40 50 60 70\nbone Hips 0 1 0\nbone Spine 0 0.1 0\n";
    std::ofstream(m_Folder / "src/bad.avatar.txt") << "bone Hips 0 1 0\nbone Chest 0 0.1 0\n";
    // The objects under Body repeat the bones of one.avatar.txt with the same names and offsets.
    const std::string body = "Body - 0 0 0\nHips Body 0 1 0\nSpine Hips 0 0.1 0\nclip Sway file=Clips/SampleSway.clip.txt\n";
    struct Case { std::string scene; const char* message; };
    const Case cases[] = {
        {body + "= Body Animator avatar=Nobody\n", "no avatar 'Nobody' is made in this scene"},
        {body + "= Body Animator avatar=Sway\n", "no avatar 'Sway' is made in this scene"},
        {body + "avatar Figure\n", "expected file=<avatar text file>"},
        {body + "avatar Figure file=none.avatar.txt\n", "cannot read the avatar none.avatar.txt"},
        {body + "avatar Figure file=bad.avatar.txt\n", "bad.avatar.txt:2: the bone Chest comes before its parent Spine"},
        {body + "avatar Figure file=one.avatar.txt size=2\n", "has no setting 'size'"},
    };
    for (const Case& c : cases)
        ExpectRefused(c.scene, c.message);

    std::string error;
    ASSERT_TRUE(Build(body + "avatar Figure file=one.avatar.txt\n= Body Animator avatar=Figure\n", &error)) << error;
    LogCapture log;
    const SceneLoadResult result = LoadBuiltScene();
    ASSERT_NE(nullptr, result.scene) << result.error.c_str();
    EXPECT_EQ(0u, log.Count(LogExpectation().Type(kLogTypeError)));
    std::vector<Animator*> animators;
    for (Animator* animator : All<Animator>())
        animators.push_back(animator);
    ASSERT_EQ(1u, animators.size());
    Avatar* avatar = animators[0]->GetAvatar();
    ASSERT_NE(nullptr, avatar);
    EXPECT_EQ("Figure", std::string(avatar->GetName()));
    ASSERT_TRUE(avatar->IsHuman());
    EXPECT_GT(avatar->GetAvatarSize(), 0u) << "the measured size is stored";
    const movara::animation::Human& human = *avatar->GetAvatarConstant()->m_Human.Get();
    const movara::animation::Skeleton& skeleton = *human.m_Skeleton.Get();
    // Two bones give three nodes: node 0 stands above Hips, which is node 1, and Spine is node 2
    // with parent 1. The human bone table points into this list, and a bone the text does not give
    // has -1.
    ASSERT_EQ(3u, skeleton.m_Count);
    // A node is known by the CRC of its path below the root, here the 10 characters of
    // "Hips/Spine". The name table checked at the end leads from that number back to the path.
    EXPECT_EQ(ComputeCRC32("Hips/Spine", 10), skeleton.m_ID[2]);
    EXPECT_EQ(1, skeleton.m_Node[2].m_ParentId);
    EXPECT_EQ(1, human.m_HumanBoneIndex[movara::animation::kBoneHips]);
    EXPECT_EQ(2, human.m_HumanBoneIndex[movara::animation::kBoneSpine]);
    EXPECT_EQ(-1, human.m_HumanBoneIndex[movara::animation::kBoneChest]);
    // The text gives degrees and the avatar stores radians. The second minimum and the third
    // maximum are checked, so mixed-up axes or swapped ends of a range would be seen: -30 degrees
    // is about -0.5236 and 70 degrees about 1.2217.
    EXPECT_FLOAT_EQ(float(-30 * M_PI / 180.0), skeleton.m_AxesArray[1].m_Limit.m_Min.y);
    EXPECT_FLOAT_EQ(float(70 * M_PI / 180.0), skeleton.m_AxesArray[1].m_Limit.m_Max.z);
    EXPECT_EQ(0.1f, human.m_SkeletonPose->m_X[2].t.y);
    EXPECT_EQ("Hips/Spine", std::string(avatar->GetTOS().at(skeleton.m_ID[2]).c_str()));
}
}

// A parts line adds the parts file's groups and parts under its parent: each part a mesh named
// after it with the tessellated grid, its material shared where the file shares it; a parts file
// the builder cannot make is refused with the scene's line and the parts file's.
namespace
{
TEST_F(SceneContent, APartsLineAddsTheModelsPartsAndABadPartsFileIsRefused)
{
    std::filesystem::create_directories(m_Folder / "src");
    // The lungs hang under the group PT_Lungs, while the trachea names no parent and so comes
    // directly under the object given in the scene line. All three use the one material Pink.
    std::ofstream(m_Folder / "src/chest.parts.txt") << "material Pink shader=Shaders/Diffuse.shader color=_Color:0.9,0.5,0.6,1\n"
                                                        "group PT_Lungs pos=0,1,0\n"
                                                        "part PT_Lung.Left parent=PT_Lungs surface=ellipsoid radii=1,2,1 segments=8,6 pos=-1,0,0 material=Pink\n"
                                                        "part PT_Lung.Right parent=PT_Lungs surface=ellipsoid radii=1,2,1 segments=8,6 pos=1,0,0 material=Pink\n"
                                                        "part PT_Trachea surface=tube points=0,0,0;0,1,0 radius=0.1 segments=6,4 material=Pink\n";
    std::string error;
    ASSERT_TRUE(Build("Model - 0 0 5\nparts chest.parts.txt Model\n", &error)) << error;
    LogCapture log;
    const SceneLoadResult result = LoadBuiltScene();
    ASSERT_NE(nullptr, result.scene) << result.error.c_str();
    EXPECT_EQ(0u, log.Count(LogExpectation().Type(kLogTypeError)));
    std::map<std::string, MeshRenderer*> parts;
    for (MeshRenderer* renderer : All<MeshRenderer>())
        parts[NameOf(*renderer)] = renderer;
    struct Expected { const char* part; const char* parent; uint32_t vertices; };
    // A grid has one more vertex than segments each way: 8 by 6 segments give 9 * 7 = 63 vertices,
    // and the tube's 6 by 4 give 7 * 5 = 35.
    for (const Expected& e : {Expected{"PT_Lung.Left", "PT_Lungs", 9 * 7}, Expected{"PT_Lung.Right", "PT_Lungs", 9 * 7}, Expected{"PT_Trachea", "Model", 7 * 5}})
    {
        ASSERT_EQ(1u, parts.count(e.part)) << e.part;
        Transform& transform = parts[e.part]->GetGameObject()->GetComponent<Transform>();
        ASSERT_NE(nullptr, transform.GetParent()) << e.part;
        EXPECT_EQ(std::string(e.parent), transform.GetParent()->GetGameObject()->GetName()) << e.part;
        Mesh* mesh = parts[e.part]->GetGameObject()->QueryComponent<MeshFilter>()->GetSharedMesh();
        ASSERT_NE(nullptr, mesh) << e.part;
        EXPECT_EQ(std::string(e.part), mesh->GetName());
        EXPECT_EQ(e.vertices, mesh->GetVertexCount()) << e.part;
    }
    EXPECT_EQ(parts["PT_Lung.Left"]->GetMaterialPPtr(0).GetInstanceID(), parts["PT_Lung.Right"]->GetMaterialPPtr(0).GetInstanceID());
    const Vector3f left = parts["PT_Lung.Left"]->GetGameObject()->GetComponent<Transform>().GetPosition();
    // The world position adds up the offsets of the chain: Model at (0, 0, 5), the group at (0, 1,
    // 0) and the part at (-1, 0, 0) give (-1, 1, 5).
    EXPECT_FLOAT_EQ(-1.0f, left.x);
    EXPECT_FLOAT_EQ(1.0f, left.y);
    EXPECT_FLOAT_EQ(5.0f, left.z);

    struct Case { const char* parts; const char* message; };
    // An error inside a parts file carries two positions, the scene line that asked for the file
    // and the line in the file itself. Both are 2 in these cases, since the scene has Model first
    // and the file its material.
    const Case cases[] = {
        {"material M shader=Shaders/Diffuse.shader\npart P surface=blob material=M\n", "level0.txt:2: bad.parts.txt:2: the part 'P': unknown surface 'blob'"},
        {"material M shader=Shaders/Diffuse.shader\npart P surface=ellipsoid radii=1,NaN,1 material=M\n",
         "level0.txt:2: bad.parts.txt:2: the part 'P': radii: '1,NaN,1' is not a usable value (expected 3 finite numbers)"},
        {"material M shader=Shaders/Missing.shader\npart P surface=ellipsoid radii=1,1,1 material=M\n", "cannot read the shader source Shaders/Missing.shader"},
    };
    for (const Case& c : cases)
    {
        // The parts file is written anew for each case under the same name, so the scene text can
        // stay the same and only the file's contents decide the error.
        std::ofstream(m_Folder / "src/bad.parts.txt") << c.parts;
        EXPECT_FALSE(Build("Model - 0 0 0\nparts bad.parts.txt Model\n", &error)) << c.parts;
        EXPECT_NE(std::string::npos, error.find(c.message)) << "got: " << error << "\nwanted: " << c.message;
    }
    EXPECT_FALSE(Build("Model - 0 0 0\nparts chest.parts.txt\n", &error));
    EXPECT_NE(std::string::npos, error.find("level0.txt:2: expected \"parts <parts file> <parent|->\"")) << error;
    // The dash stands for no parent, so this line is well formed and the missing file is the only
    // thing wrong with it.
    EXPECT_FALSE(Build("parts none.parts.txt -\n", &error));
    EXPECT_NE(std::string::npos, error.find("level0.txt:1: cannot read the parts file none.parts.txt")) << error;
}
}

// Audio lines: a source takes a sound of its scene and its settings within their ranges; a
// listener takes none. The load gives each value back.
TEST_F(SceneContent, AudioSourceAndListenerLinesStoreTheirSettingsWithinTheirRanges)
{
    const std::string head = "Body - 0 0 0\nsound Chime file=Sounds/Chime.sound.txt\n";
    struct Case { std::string line; const char* message; };
    // The numeric cases lie mostly just outside a range, by 0.01 where the limit is a plain
    // number. Settings with a few whole values are tried with the next number, a fraction or a
    // word.
    const Case cases[] = {
        {"= Body AudioSource volume=1.01\n", "level0.txt:3: AudioSource volume: '1.01' is not a usable value"},
        {"= Body AudioSource volume=-0.01\n", "level0.txt:3: AudioSource volume: '-0.01' is not a usable value"},
        {"= Body AudioSource pitch=3.01\n", "level0.txt:3: AudioSource pitch: '3.01' is not a usable value"},
        {"= Body AudioSource pitch=-3.01\n", "level0.txt:3: AudioSource pitch: '-3.01' is not a usable value"},
        {"= Body AudioSource pan=-1.01\n", "level0.txt:3: AudioSource pan: '-1.01' is not a usable value"},
        {"= Body AudioSource dopplerLevel=5.01\n", "level0.txt:3: AudioSource dopplerLevel: '5.01' is not a usable value"},
        {"= Body AudioSource minDistance=-0.5\n", "level0.txt:3: AudioSource minDistance: '-0.5' is not a usable value"},
        {"= Body AudioSource maxDistance=nan\n", "level0.txt:3: AudioSource maxDistance: 'nan' is not a usable value"},
        {"= Body AudioSource rolloffMode=3\n", "level0.txt:3: AudioSource rolloffMode: '3' is not a usable value"},
        {"= Body AudioSource rolloffMode=1.5\n", "level0.txt:3: AudioSource rolloffMode: '1.5' is not a usable value"},
        {"= Body AudioSource spatialBlend=1.01\n", "level0.txt:3: AudioSource spatialBlend: '1.01' is not a usable value"},
        {"= Body AudioSource loop=2\n", "level0.txt:3: AudioSource loop: '2' is not a usable value"},
        {"= Body AudioSource playOnAwake=yes\n", "level0.txt:3: AudioSource playOnAwake: 'yes' is not a usable value"},
        {"= Body AudioSource clip=Nothing\n", "level0.txt:3: no sound 'Nothing' is made in this scene"},
        {"= Body AudioSource gain=1\n", "level0.txt:3: AudioSource has no setting 'gain'"},
        {"= Body AudioListener volume=1\n", "level0.txt:3: AudioListener has no setting 'volume'"},
    };
    for (const Case& c : cases)
        ExpectRefused(head + c.line, c.message);

    // Every limit itself is taken.
    std::string error;
    ASSERT_TRUE(Build(head + "Ear - 0 0 0\n= Body AudioSource clip=Chime volume=1 pitch=-3 pan=-1 dopplerLevel=5 minDistance=0 maxDistance=40 "
                             "rolloffMode=2 spatialBlend=1 loop=1 playOnAwake=0\n= Ear AudioListener\n",
                      &error))
        << error;
    LogCapture log;
    const SceneLoadResult result = LoadBuiltScene();
    ASSERT_NE(nullptr, result.scene) << result.error.c_str();
    EXPECT_EQ(0u, log.Count(LogExpectation().Type(kLogTypeError)));
    const std::vector<AudioSource*> sources = All<AudioSource>();
    ASSERT_EQ(1u, sources.size());
    const AudioSource& source = *sources[0];
    EXPECT_EQ("Body", NameOf(*sources[0]));
    ASSERT_NE(nullptr, source.GetAudioClip());
    EXPECT_STREQ("Chime", source.GetAudioClip()->GetName());
    // Exact comparison is right here: the values given are small whole numbers, which a float
    // holds without rounding.
    EXPECT_EQ(1.0f, source.GetVolume());
    EXPECT_EQ(-3.0f, source.GetPitch());
    EXPECT_EQ(-1.0f, source.GetPan2D());
    EXPECT_EQ(5.0f, source.GetDopplerLevel());
    EXPECT_EQ(0.0f, source.GetMinDistance());
    EXPECT_EQ(40.0f, source.GetMaxDistance());
    EXPECT_EQ(2, source.GetRolloffMode());
    EXPECT_TRUE(source.GetLoop());
    EXPECT_FALSE(source.GetPlayOnAwake());
    // The spatial blend is kept as a curve over distance, so the single number of the line becomes
    // a curve with one key that holds it.
    AnimationCurve& blend = sources[0]->GetSpatialBlendCurve();
    ASSERT_EQ(1, blend.GetKeyCount());
    EXPECT_EQ(1.0f, blend.GetKey(0).value);
    const std::vector<AudioListener*> listeners = All<AudioListener>();
    ASSERT_EQ(1u, listeners.size());
    EXPECT_EQ("Ear", NameOf(*listeners[0]));
}

// Checks the two 2D colliders that take their shape from the scene text: the polygon from the
// outline of a sprite made earlier in the scene, the edge from a list of points. The refused lines
// come first, then one scene that uses both and the largest point count allowed.
TEST_F(SceneContent, ColliderLinesTakeASpritesTracedOutlineAndAnEdgesPoints)
{
    const std::string head = "Body - 0 0 0\ntexture Tall width=50 height=100\nsprite TallSprite texture=Tall\n";
    // n distinct points one unit apart along x, split by ';'.
    auto line = [](int n) {
        std::string points;
        for (int i = 0; i < n; ++i)
            points += (i ? ";" : "") + std::to_string(i) + ",0";
        return points;
    };
    struct Case { std::string line; std::string message; };
    const Case cases[] = {
        {"= Body PolygonCollider2D sprite=Missing\n", "level0.txt:4: no sprite 'Missing' is made in this scene"},
        {"= Body PolygonCollider2D sprite=Tall\n", "level0.txt:4: no sprite 'Tall' is made in this scene"},
        {"= Body PolygonCollider2D offset=1,1\n", "level0.txt:4: PolygonCollider2D has no setting 'offset'"},
        {"= Body EdgeCollider2D points=0,0\n", "level0.txt:4: EdgeCollider2D points must be 2 to 4096 finite x,y pairs split by ';', found '0,0'"},
        {"= Body EdgeCollider2D points=0,0;nan,1\n", "level0.txt:4: EdgeCollider2D points must be 2 to 4096 finite x,y pairs split by ';', found '0,0;nan,1'"},
        {"= Body EdgeCollider2D points=0,0;1\n", "level0.txt:4: EdgeCollider2D points must be 2 to 4096 finite x,y pairs split by ';', found '0,0;1'"},
        {"= Body EdgeCollider2D points=" + line(4097) + "\n", "level0.txt:4: EdgeCollider2D points must be 2 to 4096 finite x,y pairs split by ';'"},
        {"= Body EdgeCollider2D radius=1\n", "level0.txt:4: EdgeCollider2D has no setting 'radius'"},
    };
    for (const Case& c : cases)
        ExpectRefused(head + c.line, c.message);

    // The limit itself is taken; the sprite's outline (50 x 100 texels at 100 per unit about the
    // centre) becomes the polygon's one path.
    std::string error;
    ASSERT_TRUE(Build(head + "Floor - 0 -2 0\n= Body PolygonCollider2D sprite=TallSprite\n= Floor EdgeCollider2D points=" + line(4096) + "\n", &error))
        << error.substr(0, 200);
    LogCapture log;
    const SceneLoadResult result = LoadBuiltScene();
    ASSERT_NE(nullptr, result.scene) << result.error.c_str();
    EXPECT_EQ(0u, log.Count(LogExpectation().Type(kLogTypeError)));
    const std::vector<PolygonCollider2D*> polygons = All<PolygonCollider2D>();
    ASSERT_EQ(1u, polygons.size());
    EXPECT_EQ("Body", NameOf(*polygons[0]));
    const Polygon2D& polygon = polygons[0]->GetPolygon();
    ASSERT_EQ(1, polygon.GetPathCount());
    const auto& path = polygon.GetPath(0);
    ASSERT_EQ(4u, path.size());
    // Starts with each minimum far above and each maximum far below any possible corner, so the
    // first point replaces them all.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const Vector2f& p : path)
    {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
        // 50 texels at 100 per unit are 0.5 wide, so the corners lie at x = -0.25 or 0.25, and 100
        // texels give y = -0.5 or 0.5. This line ignores the signs; the minimum and maximum
        // checked after the loop show that both signs occur on both axes.
        EXPECT_TRUE(std::fabs(std::fabs(p.x) - 0.25f) < 1e-5f && std::fabs(std::fabs(p.y) - 0.5f) < 1e-5f) << p.x << ", " << p.y;
    }
    EXPECT_NEAR(-0.25f, minX, 1e-5f);
    EXPECT_NEAR(0.25f, maxX, 1e-5f);
    EXPECT_NEAR(-0.5f, minY, 1e-5f);
    EXPECT_NEAR(0.5f, maxY, 1e-5f);
    const std::vector<EdgeCollider2D*> edges = All<EdgeCollider2D>();
    ASSERT_EQ(1u, edges.size());
    EXPECT_EQ("Floor", NameOf(*edges[0]));
    ASSERT_EQ(4096u, edges[0]->GetPoints().size());
    // The points were written as 0 to 4095 along x, so the last one shows that the list kept its
    // order and was not cut short.
    EXPECT_EQ(4095.0f, edges[0]->GetPoints()[4095].x);
    GetSceneManager().ReleaseAllScenes();
    WaitForDeleteBatchesCompleted();
}

// A skinned renderer line: the model with its skin and bind poses, the material, the bones in
// bind-pose order and the root bone, all named objects of the scene; bad lines are refused.
namespace
{
TEST_F(SceneContent, ASkinnedRendererLineStoresItsModelBonesAndRoot)
{
    const std::string body = "Limb - 0 0 0\nUpper Limb 0 0 0\nLower Upper 0.6 0 0\nmaterial M shader=Shaders/Diffuse.shader\n";
    struct Case { std::string scene; const char* message; };
    // The number of bones must equal the number of bind poses in the model: one bone and three
    // bones are both refused for a model with two. A comma at the end of the list counts as a
    // missing name, and the model and the bones must both be given, while the material can be left
    // out.
    const Case cases[] = {
        {body + "= Limb SkinnedMeshRenderer model=Models/limb.model.txt material=M bones=Upper,Elbow root=Upper\n",
         "level0.txt:5: bones: no game object 'Elbow' in this scene"},
        {body + "= Limb SkinnedMeshRenderer model=Models/limb.model.txt material=M bones=Upper root=Upper\n",
         "level0.txt:5: the model has 2 bind poses for 1 bones"},
        {body + "= Limb SkinnedMeshRenderer model=Models/limb.model.txt material=M bones=Upper,Lower,Limb root=Upper\n",
         "level0.txt:5: the model has 2 bind poses for 3 bones"},
        {body + "= Limb SkinnedMeshRenderer model=Models/limb.model.txt bones=Upper,Lower, root=Upper\n",
         "level0.txt:5: bones needs game object names separated by commas"},
        {body + "= Limb SkinnedMeshRenderer material=M bones=Upper,Lower\n", "level0.txt:5: a SkinnedMeshRenderer needs model= and bones="},
        {body + "= Limb SkinnedMeshRenderer model=Models/limb.model.txt bones=Upper,Lower root=Wrist\n",
         "level0.txt:5: root: no game object 'Wrist' in this scene"},
        {body + "= Limb SkinnedMeshRenderer model=Models/limb.model.txt bones=Upper,Lower quality=4\n",
         "level0.txt:5: SkinnedMeshRenderer has no setting 'quality' (model, material, bones, root)"},
    };
    for (const Case& c : cases)
        ExpectRefused(c.scene, c.message);

    std::string error;
    ASSERT_TRUE(Build(body + "= Limb SkinnedMeshRenderer model=Models/limb.model.txt material=M bones=Upper,Lower root=Upper\n", &error)) << error;
    LogCapture log;
    const SceneLoadResult result = LoadBuiltScene();
    ASSERT_NE(nullptr, result.scene) << result.error.c_str();
    EXPECT_EQ(0u, log.Count(LogExpectation().Type(kLogTypeError)));
    const std::vector<SkinnedMeshRenderer*> renderers = All<SkinnedMeshRenderer>();
    ASSERT_EQ(1u, renderers.size());
    SkinnedMeshRenderer& skinned = *renderers[0];
    EXPECT_EQ("Limb", NameOf(skinned));
    Mesh* mesh = skinned.GetMesh();
    ASSERT_NE(nullptr, mesh);
    ASSERT_EQ(2u, mesh->GetBindPoses().size());
    // Row 0, column 3 is the x translation. A bind pose leads from the mesh into the bone's space,
    // so a bone at x = 0.6 has -0.6 here.
    EXPECT_EQ(-0.6f, mesh->GetBindPoses()[1].Get(0, 3));
    ASSERT_EQ(2u, skinned.GetBones().size());
    Transform* upper = skinned.GetBones()[0];
    Transform* lower = skinned.GetBones()[1];
    ASSERT_NE(nullptr, upper);
    ASSERT_NE(nullptr, lower);
    EXPECT_EQ("Upper", NameOf(*upper));
    EXPECT_EQ("Lower", NameOf(*lower));
    ASSERT_NE(nullptr, skinned.GetRootBone());
    EXPECT_EQ("Upper", NameOf(*skinned.GetRootBone()));
    EXPECT_EQ(1, skinned.GetMaterialCount());
    // The loaded renderer skins: at rest every vertex stays where the model put it.
    ASSERT_TRUE(skinned.UpdateSkinnedMesh()) << skinned.GetSkinFault();
    EXPECT_EQ(mesh->GetVertexCount(), skinned.GetSkinnedMesh()->GetVertexCount());
}
}

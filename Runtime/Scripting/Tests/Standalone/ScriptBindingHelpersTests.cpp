// The bindings of resources, scenes, culling groups, playable handles and asset bundles, called
// from script code through the script layer's classes, in their own process (the scripting
// runtime, the scripting manager and the persistent manager start once): results, argument
// errors with their exact texts, and null or stale receivers.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinCorlib.h"
#include "Runtime/AssetBundles/AssetBundleLoadAssetOperation.h"
#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/AssetBundles/AssetBundleManifest.h"
#include "Runtime/AssetBundles/CachingManager.h"
#include "Runtime/AssetBundles/Tests/AssetBundleLoadTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/PreloadManager/LoadOperation.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// The boot skips the static-init pass, so SetUpTestSuite has to call EnsureObjectLayer itself
// before it creates a manager or an object.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

using namespace AssetBundleTests;

namespace
{
// Used twice: as the module handed to StartManagedRuntimeForTests and as the image name
// BundleClass looks up. Both must stay the same text, or the bundle classes would be sought in an
// image the start-up was not asked for.
const char kBundleModule[] = "ZolvaEngine.AssetBundleModule.dll";

// What one script call gave back. A null result alone does not tell a returned null from a raised
// exception, so tests compare raised with "" before they rely on result. Returned values such as
// bool or int arrive boxed and are read through kavrin::ObjectData.
struct ScriptCall
{
    kavrin::Object* result = nullptr;
    // "" when nothing was raised; else "Class", then ": message" and " (param)" when present.
    std::string raised;
};

// A null string gives the same empty text as an empty one. Where the difference matters, the test
// checks the pointer first, as the scene path test does.
std::string Utf8Of(kavrin::String* text)
{
    return text ? std::string(ScriptingStringToCoreString(FromRuntimeString(text)).c_str()) : std::string();
}

// Turns an exception into one line that tests compare whole. An ArgumentException with the message
// "The AssetBundle 'name' cannot be empty." and the parameter "name" gives "ArgumentException: The
// AssetBundle 'name' cannot be empty. (name)"; one without a message gives just the class and the
// parameter, as in "ArgumentNullException (path)".
std::string DescribeException(kavrin::Object* exception)
{
    if (!exception)
        return "";
    kavrin::Class* klass = kavrin_object_get_class(exception);
    std::string text = kavrin_class_get_name(klass);
    // The stored field is read through the core library's layout, not through the Message
    // property, so text that a getter would compose does not show up in the result.
    auto* base = reinterpret_cast<kavrin::corlib::Exception*>(exception);
    if (base->_message && kavrin_string_length(base->_message) > 0)
        text += ": " + Utf8Of(base->_message);
    // The class test must come before the cast: _paramName belongs to ArgumentException and the
    // classes derived from it, and reading it from another exception would take unrelated memory
    // for a string pointer.
    if (ScriptingClassIsSubclassOf(klass, ScriptingClassFromName(ScriptingGetCoreLibrary(), "System", "ArgumentException")))
        if (kavrin::String* param = reinterpret_cast<kavrin::corlib::ArgumentException*>(exception)->_paramName)
            text += " (" + Utf8Of(param) + ")";
    return text;
}

// Finds a method by name and argument count, then invokes it. The count picks the overload: "Load"
// with one argument takes a path, with two a path and a type. Reference arguments are passed as
// the object pointer itself, values as the address of their data (such as &index). The target is
// null for static methods, and the address of the value for a member of a value type.
ScriptCall CallScript(ScriptingClassPtr klass, const char* name, ScriptingObjectPtr target, std::vector<void*> arguments)
{
    ScriptingMethodPtr method = klass ? ScriptingClassFindMethod(klass, name, (int)arguments.size(), 0) : nullptr;
    // An EXPECT rather than an ASSERT, because gtest's fatal checks need a function that returns
    // void. The marker text returned below then makes a comparison of raised fail as well, instead
    // of the invoke running on a null method.
    EXPECT_NE(nullptr, method) << name;
    if (!method)
        return {nullptr, "(no method)"};
    kavrin::Object* exception = nullptr;
    ScriptCall call;
    // A script exception comes back through the last argument and does not unwind into the test,
    // which lets DescribeException turn it into text. An empty argument list is passed as a null
    // pointer.
    call.result = kavrin_runtime_invoke(method, target, arguments.empty() ? nullptr : arguments.data(), &exception);
    call.raised = DescribeException(exception);
    return call;
}

// Looks in an image that is already loaded, so it is of use once SetUpTestSuite has started the
// runtime. CallScript reports a class that was not found as a missing method.
ScriptingClassPtr CoreClass(const char* nameSpace, const char* name)
{
    return ScriptingClassFromName(kavrin_image_loaded("ZolvaEngine.CoreModule.dll"), nameSpace, name);
}
ScriptingClassPtr CoreClass(const char* name) { return CoreClass("ZolvaEngine", name); }
ScriptingClassPtr BundleClass(const char* name) { return ScriptingClassFromName(kavrin_image_loaded(kBundleModule), "ZolvaEngine", name); }

// Script methods with a type parameter take the System.Type object, not the class pointer, so type
// arguments go through here.
ScriptingObjectPtr TypeObjectOf(ScriptingClassPtr klass) { return ScriptingClassGetSystemTypeObject(klass); }

kavrin::String* Text(const char* text) { return kavrin_string_new(text); }

// Reads a field by its raw position. The offset counts from the start of the object, header
// included, so the first field is at kScriptingObjectHeaderSize. Nothing checks T or the offset
// against the script class: a changed field order there has to be followed by the callers here. T
// must be trivially copyable.
template <class T>
T FieldAt(kavrin::Object* object, size_t offset)
{
    T value;
    std::memcpy(&value, reinterpret_cast<char*>(object) + offset, sizeof(T));
    return value;
}

// Starts the shared runtime once, gives each test its own log capture and destroys the objects a
// test handed to Made. Scenes, culling groups and context entries outlive a test, so the tests
// that create them undo that themselves.
class ScriptBindingHelpers : public ::testing::Test
{
protected:
    // Both suites of this program share one runtime and one scripting manager, started by
    // whichever suite runs first: a second manager would take the first one's place in the
    // context and leave it to be destroyed under the tests that follow.
    static void SetUpTestSuite()
    {
        // Runs for each suite, as the bundle fixture inherits this method; the manager check below
        // then ends the second run early.
        EnsureObjectLayer();
        if (GetMonoManagerPtr() != nullptr)
            return;
        MonoManager* manager = StartManagedRuntimeForTests(kBundleModule, 4);
        // The manager goes into the context before its PostLoadStartup runs, so code that looks it
        // up there during the start-up can find it.
        SetManagerInContext(ManagerContext::kMonoManager, manager);
        {
            // This capture lives for the start-up alone and has no expectations, so messages
            // logged meanwhile are not judged here. The check of kavrin_startup_error_count in the
            // first resource test is what catches a start-up with errors.
            LogCapture quiet;
            manager->PostLoadStartup();
        }
        // A persistent manager that is already there is kept rather than replaced.
        if (GetPersistentManagerPtr() == nullptr)
            InitPathNamePersistentManager();
    }

    void SetUp() override { m_Log = std::make_unique<LogCapture>(); }
    // Goes by instance id and not by pointer, so an object the test has already destroyed resolves
    // to null and is skipped; the manifest test depends on this. The log capture is released last
    // and still takes in what the destruction logs.
    void TearDown() override
    {
        for (InstanceID id : m_Created)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
        m_Log.reset();
    }

    // Notes the object for TearDown and returns the same pointer, so it can wrap the creating
    // call. The object must not be null, since its id is read at once.
    template <class T>
    T* Made(T* object)
    {
        m_Created.push_back(object->GetInstanceID());
        return object;
    }

    std::unique_ptr<LogCapture> m_Log;
    std::vector<InstanceID> m_Created;
};
}

// ---- resources ----

namespace
{
// A resource manager with three entries, in the context for as long as this value lives.
// "characters" holds two of them. The third, "charactersextra/x", shares the first ten letters but
// lies in another folder, so a search that compared just the prefix "characters" would wrongly
// return it.
struct ResourceFolders
{
    ResourceManager* resources;
    GameObject* prefab;
    TextAsset* notes;
    TextAsset* extra;
    std::vector<InstanceID> ids;

    ResourceFolders()
    {
        resources = CreateObjectFromCode<ResourceManager>();
        SetManagerInContext(ManagerContext::kResourceManager, resources);
        prefab = CreateGameObject("Prefab", "Transform", nullptr);
        notes = CreateObjectFromCode<TextAsset>();
        notes->SetName("Notes");
        extra = CreateObjectFromCode<TextAsset>();
        extra->SetName("Extra");
        resources->AddEntry("characters/hero", PPtr<Object>(prefab));
        resources->AddEntry("characters/notes", PPtr<Object>(notes));
        resources->AddEntry("charactersextra/x", PPtr<Object>(extra));
        // Comes after the last AddEntry, so that all three entries take part in the sort.
        resources->SortAfterRead();
        // Ids are kept beside the pointers because an unload may destroy the assets while this
        // value still holds their addresses; an id can still be looked up then, a dangling pointer
        // cannot.
        ids = {resources->GetInstanceID(), prefab->GetInstanceID(), notes->GetInstanceID(), extra->GetInstanceID()};
    }
    ~ResourceFolders()
    {
        // The context entry is cleared before the manager is destroyed, so it does not point at a
        // dead object in between.
        SetManagerInContext(ManagerContext::kResourceManager, nullptr);
        // An unload of unused assets may have taken some already.
        for (InstanceID id : ids)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
    }
};

// A null array gives the same empty vector as an empty array, so callers that need to tell them
// apart check the pointer as well. The step of sizeof(void*) fits arrays of references; an array
// of bytes or other values would be misread.
std::vector<ScriptingObjectPtr> Elements(kavrin::Object* array)
{
    std::vector<ScriptingObjectPtr> elements;
    auto* objects = reinterpret_cast<ScriptingArrayPtr>(array);
    for (unsigned i = 0; objects && i < ScriptingArrayGetLength(objects); ++i)
        elements.push_back(*static_cast<ScriptingObjectPtr*>(ScriptingArrayElementPtr(objects, i, sizeof(void*))));
    return elements;
}
}

// The entries are stored in lower case with forward slashes, while the test asks for
// "characters\hero" and "Characters/Notes" too: the lookup ignores case and takes either slash.
// Results are compared as wrapper pointers, so a native object must have one and the same script
// object from both sides.
TEST_F(ScriptBindingHelpers, ResourcesLoadByPathAndTypeFromScript)
{
    // The script classes of these bindings registered cleanly, and every binding text they call
    // has a native of its shape.
    EXPECT_EQ(0, kavrin_startup_error_count());
    ResourceFolders folders;
    ScriptingClassPtr resources = CoreClass("Resources");
    ScriptingObjectPtr transformType = TypeObjectOf(CoreClass("Transform"));
    ScriptingObjectPtr textType = TypeObjectOf(CoreClass("TextAsset"));
    ScriptingObjectPtr gameObjectType = TypeObjectOf(CoreClass("GameObject"));

    // A game object resource asked for a component type gives its component, not the game object.
    ScriptCall load = CallScript(resources, "Load", nullptr, {Text("characters\\hero"), transformType});
    ASSERT_EQ("", load.raised);
    EXPECT_EQ(ScriptingWrapperFor(folders.prefab->QueryComponent<Transform>()), load.result);
    EXPECT_EQ(ScriptingWrapperFor(folders.prefab), CallScript(resources, "Load", nullptr, {Text("characters/hero"), gameObjectType}).result);
    // Neither the object nor a component of it matches.
    EXPECT_EQ(nullptr, CallScript(resources, "Load", nullptr, {Text("characters/hero"), textType}).result);
    // Load(path) asks for any engine object.
    EXPECT_EQ(ScriptingWrapperFor(folders.notes), CallScript(resources, "Load", nullptr, {Text("Characters/Notes")}).result);
    EXPECT_EQ(nullptr, CallScript(resources, "Load", nullptr, {Text("characters/nobody")}).result);

    // The type is checked even for a valid path; a null path is the empty path.
    EXPECT_EQ("ArgumentNullException (systemTypeInstance)", CallScript(resources, "Load", nullptr, {Text("characters/hero"), nullptr}).raised);
    EXPECT_EQ("", CallScript(resources, "Load", nullptr, {nullptr, textType}).raised);
}

TEST_F(ScriptBindingHelpers, ResourcesLoadAllTakesTheFolderAndChecksThePathFirst)
{
    ResourceFolders folders;
    ScriptingClassPtr resources = CoreClass("Resources");
    ScriptingObjectPtr textType = TypeObjectOf(CoreClass("TextAsset"));
    ScriptingObjectPtr transformType = TypeObjectOf(CoreClass("Transform"));

    // "charactersextra/x" lies outside "characters"; the trailing separator is ignored.
    ScriptCall texts = CallScript(resources, "LoadAll", nullptr, {Text("CHARACTERS/"), textType});
    ASSERT_EQ("", texts.raised);
    // "CHARACTERS/" finds characters/hero and characters/notes. The first is a game object without
    // a TextAsset to offer, so the notes alone remain.
    EXPECT_EQ((std::vector<ScriptingObjectPtr>{ScriptingWrapperFor(folders.notes)}), Elements(texts.result));
    // The array is typed by the engine's Object class, not by the TextAsset that was asked for, so
    // script code has to cast the elements.
    EXPECT_EQ(ScriptingArrayClassOf(CoreClass("Object"), 1), ScriptingObjectGetClass(texts.result));
    // The empty path stands for the root and takes in both folders. The comparison depends on the
    // order: characters/notes comes before charactersextra/x, as '/' sorts before 'e'.
    EXPECT_EQ((std::vector<ScriptingObjectPtr>{ScriptingWrapperFor(folders.notes), ScriptingWrapperFor(folders.extra)}),
              Elements(CallScript(resources, "LoadAll", nullptr, {Text(""), textType}).result));
    // As with Load, a component type gives the component of a game object resource and not the
    // game object.
    EXPECT_EQ((std::vector<ScriptingObjectPtr>{ScriptingWrapperFor(folders.prefab->QueryComponent<Transform>())}),
              Elements(CallScript(resources, "LoadAll", nullptr, {Text("characters\\"), transformType}).result));
    ScriptCall none = CallScript(resources, "LoadAll", nullptr, {Text("props"), textType});
    ASSERT_NE(nullptr, none.result) << "an empty array, not null";
    EXPECT_TRUE(Elements(none.result).empty());

    // Both arguments are null here and the error names the path, which shows that it is checked
    // before the type. This differs from Load, where a null path raises nothing.
    EXPECT_EQ("ArgumentNullException (path)", CallScript(resources, "LoadAll", nullptr, {nullptr, nullptr}).raised);
    EXPECT_EQ("ArgumentNullException (systemTypeInstance)", CallScript(resources, "LoadAll", nullptr, {Text("characters"), nullptr}).raised);
}

TEST_F(ScriptBindingHelpers, ResourceRequestsKeepPathAndTypeAndOwnTheirOperation)
{
    ResourceFolders folders;
    ScriptingClassPtr resources = CoreClass("Resources");
    ScriptingClassPtr requestClass = CoreClass("ResourceRequest");
    ScriptingObjectPtr textType = TypeObjectOf(CoreClass("TextAsset"));
    // Held in a variable so that the request's path field can be compared by identity: the request
    // must keep this very string, backslash included, and not a normalised copy.
    kavrin::String* path = Text("characters\\notes");

    ScriptCall request = CallScript(resources, "LoadAsync", nullptr, {path, textType});
    ASSERT_EQ("", request.raised);
    ASSERT_NE(nullptr, request.result);
    EXPECT_EQ(requestClass, ScriptingObjectGetClass(request.result));
    // The native operation's address is the first field of the script request, right behind the
    // object header.
    AsyncOperation* operation = FieldAt<AsyncOperation*>(request.result, kScriptingObjectHeaderSize);
    ASSERT_NE(nullptr, dynamic_cast<LoadResourceOperation*>(operation)) << "a resource load on the preload queue";
    EXPECT_TRUE(operation->HasScriptingObject()) << "the operation keeps its request alive";
    // Path and type follow the operation's two fields.
    EXPECT_EQ(reinterpret_cast<kavrin::Object*>(path), FieldAt<kavrin::Object*>(request.result, kScriptingObjectHeaderSize + 16));
    // The offsets assume 8-byte pointers: past the header, the operation's fields take 0 and 8,
    // the path is at 16 and the type at 24.
    EXPECT_EQ(textType, FieldAt<kavrin::Object*>(request.result, kScriptingObjectHeaderSize + 24));

    // Works off the preload queue on the spot, so the operation is done without a player loop
    // having to run.
    GetPreloadManager().CompleteAllNow();
    EXPECT_TRUE(operation->IsDone());
    ScriptCall isDone = CallScript(CoreClass("AsyncOperation"), "get_isDone", request.result, {});
    ASSERT_EQ("", isDone.raised);
    EXPECT_TRUE(*static_cast<bool*>(kavrin::ObjectData(isDone.result)));
    // The asset is a load by the stored path and type, and holds after the request finished.
    EXPECT_EQ(ScriptingWrapperFor(folders.notes), CallScript(requestClass, "get_asset", request.result, {}).result);
    EXPECT_EQ(ScriptingWrapperFor(folders.notes), CallScript(requestClass, "get_asset", request.result, {}).result);

    // LoadAsync(path) asks for any engine object; a null path is the empty path.
    ScriptCall any = CallScript(resources, "LoadAsync", nullptr, {Text("characters/hero")});
    ASSERT_NE(nullptr, any.result);
    // No CompleteAllNow stands between the request and this call. Since get_asset loads by the
    // stored path and type, it gives the asset whether or not the queued operation has run.
    EXPECT_EQ(ScriptingWrapperFor(folders.prefab), CallScript(requestClass, "get_asset", any.result, {}).result);
    ScriptCall nullPath = CallScript(resources, "LoadAsync", nullptr, {nullptr, textType});
    EXPECT_EQ("", nullPath.raised);

    // An operation object without its operation: the pointer check; releasing a zero pointer does nothing.
    EXPECT_EQ("ArgumentNullException (_zolva_self)",
              CallScript(CoreClass("AsyncOperation"), "get_isDone", ScriptingObjectNew(requestClass), {}).raised);
    // InternalDestroy takes the native address as a value, so the argument is the address of this
    // variable and not a null argument pointer.
    intptr_t zero = 0;
    EXPECT_EQ("", CallScript(CoreClass("AsyncOperation"), "InternalDestroy", nullptr, {&zero}).raised);

    ScriptCall unload = CallScript(resources, "UnloadUnusedAssets", nullptr, {});
    ASSERT_NE(nullptr, unload.result);
    EXPECT_EQ(CoreClass("AsyncOperation"), ScriptingObjectGetClass(unload.result));
    EXPECT_NE(nullptr, FieldAt<AsyncOperation*>(unload.result, kScriptingObjectHeaderSize));
    // The unload itself runs here, while folders is still alive. It may destroy the assets folders
    // points to, so its pointers are not to be used past this line.
    GetPreloadManager().CompleteAllNow();

    // The process ends before any collection: drop the requests' references of their operations
    // as their finalisers would.
    for (ScriptingObjectPtr script : {request.result, any.result, nullPath.result})
    {
        AsyncOperation* held = FieldAt<AsyncOperation*>(script, kScriptingObjectHeaderSize);
        ASSERT_NE(nullptr, held);
        // The operation lets go of its hold on the script object first. Release may drop the last
        // reference and free the operation, after which that call would touch freed memory.
        held->ReleaseScriptingObject();
        held->Release();
    }
}

// ---- scenes ----

TEST_F(ScriptBindingHelpers, ScenesByHandleAndTheBuildsSceneList)
{
    ScriptingClassPtr scene = CoreClass("ZolvaEngine.SceneManagement", "Scene");
    ScriptingClassPtr sceneManager = CoreClass("ZolvaEngine.SceneManagement", "SceneManager");
    ScriptingClassPtr sceneUtility = CoreClass("ZolvaEngine.SceneManagement", "SceneUtility");

    ScriptCall active = CallScript(sceneManager, "GetActiveScene", nullptr, {});
    ASSERT_NE(nullptr, active.result);
    // A boxed Scene holds a single int32 handle as its data, and handle 0 means no scene.
    EXPECT_EQ(0, *static_cast<int32_t*>(kavrin::ObjectData(active.result))) << "no active scene yet";

    RuntimeSceneManager& scenes = GetSceneManager();
    ZolvaScene* first = scenes.CreateAndActivateEmptyScene();
    // Created as a loading scene, so the first one stays active. Its name is not given: "Level"
    // comes from the path, without folder and extension. The 3 is the build index the script calls
    // read back.
    ZolvaScene* level = scenes.CreateLoadingScene("Assets/Scenes/Level.zolva", "", 3);
    // The handles are copied out now because the level is unloaded further down; from then on just
    // the number may be used, not the pointer.
    int32_t levelHandle = level->GetHandle();
    int32_t firstHandle = first->GetHandle();
    EXPECT_EQ(firstHandle, *static_cast<int32_t*>(kavrin::ObjectData(CallScript(sceneManager, "GetActiveScene", nullptr, {}).result)));
    EXPECT_EQ("Level", Utf8Of(reinterpret_cast<kavrin::String*>(CallScript(scene, "GetNameInternal", nullptr, {&levelHandle}).result)));
    EXPECT_EQ(3, *static_cast<int32_t*>(kavrin::ObjectData(CallScript(scene, "GetBuildIndexInternal", nullptr, {&levelHandle}).result)));

    // The Scene value's own members (self is the value's data).
    ScriptingObjectPtr levelValue = reinterpret_cast<ScriptingObjectPtr>(&levelHandle);
    EXPECT_EQ("Level", Utf8Of(reinterpret_cast<kavrin::String*>(CallScript(scene, "get_name", levelValue, {}).result)));
    EXPECT_EQ(3, *static_cast<int32_t*>(kavrin::ObjectData(CallScript(scene, "get_buildIndex", levelValue, {}).result)));

    // A handle no loaded scene has: null name, index -1.
    level->SetState(ZolvaScene::kLoaded);
    ASSERT_TRUE(scenes.UnloadScene(level));
    EXPECT_EQ(nullptr, CallScript(scene, "GetNameInternal", nullptr, {&levelHandle}).result);
    EXPECT_EQ(-1, *static_cast<int32_t*>(kavrin::ObjectData(CallScript(scene, "GetBuildIndexInternal", nullptr, {&levelHandle}).result)));

    BuildSettings* build = CreateObjectFromCode<BuildSettings>();
    build->scenes.push_back("Assets/Scenes/Menu.zolva");
    build->scenes.push_back("Assets/Scenes/Level.zolva");
    // From here on script sees a build list of two: index 0 is the Menu scene, index 1 the Level
    // scene. The list is separate from the build index 3 that the scene above was created with.
    SetManagerInContext(ManagerContext::kBuildSettings, build);
    EXPECT_EQ(2, *static_cast<int32_t*>(kavrin::ObjectData(CallScript(sceneManager, "get_sceneCountInBuildSettings", nullptr, {}).result)));
    // Index 1 is the last valid one, 2 equals the count and is thus one past the end, and -1 lies
    // below the range.
    for (int32_t index : {1, 2, -1})
    {
        ScriptCall path = CallScript(sceneUtility, "GetScenePathByBuildIndex", nullptr, {&index});
        ASSERT_NE(nullptr, path.result) << "the empty string, never null: " << index;
        EXPECT_EQ(index == 1 ? "Assets/Scenes/Level.zolva" : "", Utf8Of(reinterpret_cast<kavrin::String*>(path.result))) << index;
    }

    // A load that cannot start is logged, not raised, and gives null.
    int32_t mode = 0;
    // This overload takes a name and a mode but no build index, which is why the logged message
    // speaks of index -1.
    ScriptCall load = CallScript(sceneManager, "LoadSceneAsync", nullptr, {Text(""), &mode});
    EXPECT_EQ("", load.raised);
    EXPECT_EQ(nullptr, load.result);
    // The expectation may follow the call, as the capture has kept the messages and Verify matches
    // them afterwards.
    m_Log->Expect(kLogTypeError, "Cannot load scene: Invalid scene name (empty string) and invalid build index -1");
    EXPECT_TRUE(m_Log->Verify());

    // The context entry goes before the object it points to. The scenes are unloaded too, because
    // later tests share this process and would otherwise find them.
    SetManagerInContext(ManagerContext::kBuildSettings, nullptr);
    DestroySingleObject(build);
    scenes.UnloadAllScenes();
}

// ---- culling groups ----

TEST_F(ScriptBindingHelpers, CullingGroupsAreDisposedOnceAndReportedWhenFinalisedUndisposed)
{
    ScriptingClassPtr klass = CoreClass("CullingGroup");
    // Other code in the process may have registered groups, so the counts and slots below are
    // taken relative to this size.
    const size_t before = GetCullingGroupRegistry().size();
    CullingGroup* groups[3] = {CreateCullingGroup(), CreateCullingGroup(), CreateCullingGroup()};
    // Puts the groups into the registry one after another, at the slots before, before + 1 and
    // before + 2.
    for (CullingGroup* group : groups)
        group->SetRegistered(true);
    ASSERT_EQ(before + 3, GetCullingGroupRegistry().size());

    // Dispose frees the native group (which leaves the registry, its last group moving into the
    // slot) and clears the pointer; a second Dispose does nothing.
    ScriptingObjectPtr script = ScriptingObjectNew(klass);
    // A script object made by ScriptingObjectNew has no group yet. Writing the native address into
    // its first field joins the two, and SetScriptObject makes the link in the other direction.
    std::memcpy(reinterpret_cast<char*>(script) + kScriptingObjectHeaderSize, &groups[0], sizeof(void*));
    groups[0]->SetScriptObject(script);
    EXPECT_EQ("", CallScript(klass, "Dispose", script, {}).raised);
    EXPECT_EQ(nullptr, FieldAt<CullingGroup*>(script, kScriptingObjectHeaderSize));
    ASSERT_EQ(before + 2, GetCullingGroupRegistry().size());
    // With the slots [g0, g1, g2], removing g0 moves g2 into its place and leaves [g2, g1]. The
    // moved group's own index has to change with it, or its later removal would take out the wrong
    // entry.
    EXPECT_EQ(groups[2], GetCullingGroupRegistry()[before]);
    EXPECT_EQ((int)before, groups[2]->GetRegistryIndex());
    EXPECT_EQ("", CallScript(klass, "Dispose", script, {}).raised);

    // The natives refuse a receiver without its group.
    EXPECT_EQ("ArgumentNullException (_zolva_self)", CallScript(klass, "DisposeInternal", script, {}).raised);
    EXPECT_EQ("ArgumentNullException (_zolva_self)", CallScript(klass, "FinalizerFailure", ScriptingObjectNew(klass), {}).raised);

    // The finaliser of an undisposed group reports it, then frees it all the same.
    ScriptingObjectPtr forgotten = ScriptingObjectNew(klass);
    std::memcpy(reinterpret_cast<char*>(forgotten) + kScriptingObjectHeaderSize, &groups[1], sizeof(void*));
    // The finaliser is called directly, so the outcome does not depend on when a collection runs.
    EXPECT_EQ("", CallScript(klass, "Finalize", forgotten, {}).raised);
    // Besides type and text this pins the line and the empty file name passed with the message, so
    // a change of either one fails the test too.
    m_Log->Expect(LogExpectation()
                      .Type(kLogTypeError)
                      .Message("Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will likely "
                               "result in a crash.")
                      .Line(70)
                      .File(""));
    EXPECT_TRUE(m_Log->Verify());
    EXPECT_EQ(before + 1, GetCullingGroupRegistry().size());

    // A disposed group's finaliser says nothing.
    EXPECT_EQ("", CallScript(klass, "Finalize", script, {}).raised);
    // The log has not been cleared since the report above, so a count of 1 means the second
    // finaliser added no error.
    EXPECT_EQ(1u, m_Log->Count(kLogTypeError));
    // Null is accepted and changes nothing. Disposing the third group afterwards brings the
    // registry back to the size it had at the start.
    DisposeCullingGroup(nullptr);
    DisposeCullingGroup(groups[2]);
    EXPECT_EQ(before, GetCullingGroupRegistry().size());
}

// ---- playable handles ----

TEST_F(ScriptBindingHelpers, PlayableHandlesAreCheckedBeforeTheirNodeIsRead)
{
    ScriptingClassPtr klass = CoreClass("ZolvaEngine.Playables", "PlayableHandle");
    ScriptingClassPtr playableType = CoreClass("ZolvaEngine.Playables", "Playable");
    Playable* node = ZOLVA_NEW(Playable, kMemDirector)(nullptr, nullptr, 0);
    HPlayable handle = GetHandle(*node);
    // Takes the handle by value, so the call gets the address of a copy and the caller's handle
    // cannot be changed. The injected form expects the struct by reference, hence &value.
    auto isValid = [&](HPlayable value) {
        ScriptCall call = CallScript(klass, "IsValid_Injected", nullptr, {&value});
        EXPECT_EQ("", call.raised);
        return call.result != nullptr && *static_cast<bool*>(kavrin::ObjectData(call.result));
    };
    auto typeOf = [&](HPlayable value) { return CallScript(klass, "GetPlayableType_Injected", nullptr, {&value}); };

    EXPECT_TRUE(isValid(handle));
    ScriptCall own = CallScript(klass, "IsValid", reinterpret_cast<ScriptingObjectPtr>(&handle), {});
    ASSERT_NE(nullptr, own.result);
    EXPECT_TRUE(*static_cast<bool*>(kavrin::ObjectData(own.result))) << "the value's own member";
    HPlayable odd = handle;
    // Two versions that differ in their lowest bit alone, such as 6 and 7, count as the same.
    odd.version |= 1;
    EXPECT_TRUE(isValid(odd)) << "bit 0 of the handle's version is not compared";
    ScriptCall type = typeOf(handle);
    ASSERT_EQ("", type.raised);
    EXPECT_EQ(TypeObjectOf(playableType), type.result);

    // A stale handle, a pointer no node has, and the null handle.
    node->Destroy();
    ZOLVA_DELETE(node, kMemDirector);
    // The handle points at its slot and not at the node, so the question can be answered without
    // reading the deleted node.
    EXPECT_FALSE(isValid(handle));
    const char* invalid = "ArgumentException: The Playable is invalid. It has either been Disposed or was never created.";
    EXPECT_EQ(invalid, typeOf(handle).raised);
    // A zeroed slot that belongs to no node. Its version 0 equals the version in the handle built
    // from it, so matching versions are not enough for a handle to be valid.
    HandleSlot stranger{};
    EXPECT_FALSE(isValid(HPlayable{&stranger, 0}));
    EXPECT_EQ(invalid, typeOf(HPlayable{&stranger, 0}).raised);
    EXPECT_FALSE(isValid(GetNullPlayableHandle()));
    // The sentence stands in parentheses because it is stored as the exception's parameter name,
    // with no message: DescribeException prints _paramName that way.
    EXPECT_EQ("ArgumentNullException (The Playable is null.)", typeOf(GetNullPlayableHandle()).raised);
    EXPECT_EQ(invalid, typeOf(HPlayable{nullptr, 0}).raised) << "only the exact null handle counts as null";
    // With true as its second argument the check lets the null handle pass, although IsValid
    // answers false for the same handle.
    EXPECT_TRUE(CheckPlayableHandle(GetNullPlayableHandle(), true));

    // The slot comes back with a new version: the old handle stays stale.
    Playable* second = ZOLVA_NEW(Playable, kMemDirector)(nullptr, nullptr, 0);
    // A second node made right after the first was freed, to get the same slot back. Without the
    // version the old handle would now pass for a handle to this node.
    HPlayable again = GetHandle(*second);
    EXPECT_EQ(handle.slot, again.slot) << "the freed slot is taken again";
    EXPECT_TRUE(isValid(again));
    EXPECT_FALSE(isValid(handle));
    EXPECT_EQ(TypeObjectOf(playableType), typeOf(again).result) << "a node without script object is a Playable";
    second->Destroy();
    ZOLVA_DELETE(second, kMemDirector);
}

TEST_F(ScriptBindingHelpers, PlayablesRaiseNegativeCountsAndCarryTheirScriptClass)
{
    Playable node(nullptr, nullptr, 0);
    ScriptingExceptionPtr exception = nullptr;
    // The native reports through its return value and the exception pointer and does not throw, so
    // both are checked.
    EXPECT_FALSE(node.SetInputCount(-1, &exception));
    EXPECT_EQ("ZolvaException: Playable Input Count cannot be a negative number.", DescribeException(exception));
    // Reset before the next call, so that an exception left from the previous one cannot pass for
    // a new one.
    exception = nullptr;
    EXPECT_FALSE(node.SetOutputCount(-1, &exception));
    EXPECT_EQ("ZolvaException: Playable Output Count cannot be a negative number.", DescribeException(exception));
    exception = nullptr;
    // Zero is the lowest count accepted, the neighbour of the refused -1.
    EXPECT_TRUE(node.SetInputCount(0, &exception));
    EXPECT_EQ(nullptr, exception);

    // Given only a class, the node makes an instance of it and reports that class as its type.
    const bool installServices = GetScriptingObjectServices() == nullptr;
    // Installed just when the process has no services yet, and removed at the end under the same
    // condition, so services that others installed stay in place.
    if (installServices)
        InstallScriptingObjectServices();
    // (A concrete class: a behaviour base class is abstract.)
    ScriptingClassPtr behaviour = ScriptingClassFromName(ScriptingGetCoreLibrary(), "System", "Object");
    ASSERT_NE(nullptr, behaviour);
    Playable scripted(nullptr, behaviour, 0);
    ASSERT_NE(nullptr, scripted.GetScriptObject());
    EXPECT_EQ(behaviour, ScriptingObjectGetClass(scripted.GetScriptObject()));
    EXPECT_EQ(behaviour, scripted.GetPlayableType());
    EXPECT_TRUE(scripted.IsOfType(behaviour));
    // A node with a script object has that object's class as its type and no longer counts as a
    // plain Playable.
    EXPECT_FALSE(scripted.IsOfType(CoreClass("ZolvaEngine.Playables", "Playable")));
    scripted.Destroy();
    EXPECT_EQ(nullptr, scripted.GetScriptObject()) << "the destroy hook releases the object";
    // Without its object the node falls back to the Playable type; the class given at construction
    // is not reported any more.
    EXPECT_EQ(CoreClass("ZolvaEngine.Playables", "Playable"), scripted.GetPlayableType());
    if (installServices)
        RemoveScriptingObjectServices();
}

// ---- asset bundles ----

namespace
{
// A bundle with two assets of different types in one folder, so that a request can name an
// existing asset and still ask for the wrong type. The tests reach them by full path as well as by
// short names such as "heart".
BundleSpec LessonBundle()
{
    BundleSpec spec;
    spec.name = "lessons/heart";
    spec.assets = {
        {"assets/lesson/notes.txt", "TextAsset", "Notes", {"assets/lesson/notes.txt"}},
        {"assets/lesson/heart.mesh", "Mesh", "Heart", {"assets/lesson/heart.mesh"}},
    };
    return spec;
}

kavrin::Array* ByteArray(const Bytes& bytes)
{
    kavrin::Array* array = kavrin_array_new(ScriptingClassFromName(ScriptingGetCoreLibrary(), "System", "Byte"), bytes.size());
    // An empty array has no element 0 whose address could be taken, so the copy is skipped. The
    // step of 1 is the size of a byte.
    if (!bytes.empty())
        std::memcpy(ScriptingArrayElementPtr(reinterpret_cast<ScriptingArrayPtr>(array), 0, 1), bytes.data(), bytes.size());
    return array;
}

// Adds bundle loading to the base fixture and unloads what was loaded. It uses the runtime and
// manager of the other suite if that one ran first.
class ScriptBundleBindings : public ScriptBindingHelpers
{
protected:
    void TearDown() override
    {
        // A bundle the test has unloaded itself no longer resolves from its id and is passed over.
        for (InstanceID id : m_Bundles)
            if (AssetBundle* bundle = dynamic_zolva_cast<AssetBundle>(Object::IDToPointer(id)))
                UnloadAssetBundle(bundle, true);
        // The bundle cache a load brought up goes with the bundles (its index thread is joined).
        CleanupCachingManager();
        // The base goes last because it drops the log capture, which so still covers the unloading
        // above.
        ScriptBindingHelpers::TearDown();
    }

    // AssetBundle.LoadFromMemory(bytes) from script; the bundle is unloaded after the test.
    ScriptCall LoadFromScript(kavrin::Array* bytes)
    {
        ScriptCall call = CallScript(BundleClass("AssetBundle"), "LoadFromMemory", nullptr, {bytes});
        // A refused load has no wrapper to take an id from, and nothing to unload later.
        if (call.result)
            m_Bundles.push_back(GetInstanceIDFromScriptingWrapper(call.result));
        return call;
    }

    TemporaryFolder m_Folder;
    std::vector<InstanceID> m_Bundles;
};
}

TEST_F(ScriptBundleBindings, BundlesLoadFromScriptBytesAndRefuseEmptyOrBrokenOnes)
{
    const Bytes bytes = ArchiveBytes(BuildNodes(LessonBundle()), m_Folder, "lesson.bundle");
    ScriptCall loaded = LoadFromScript(ByteArray(bytes));
    ASSERT_EQ("", loaded.raised);
    ASSERT_NE(nullptr, loaded.result);
    EXPECT_EQ(BundleClass("AssetBundle"), ScriptingObjectGetClass(loaded.result));
    // The bundle is registered under the name from its spec, and the wrapper leads to that same
    // native object.
    EXPECT_EQ(GetAssetBundleManager().FindAssetBundleByName("lessons/heart"),
              Object::IDToPointer(GetInstanceIDFromScriptingWrapper(loaded.result)));

    // Null and empty arrays give null and log nothing.
    EXPECT_EQ(nullptr, LoadFromScript(nullptr).result);
    EXPECT_EQ(nullptr, LoadFromScript(ByteArray({})).result);
    EXPECT_EQ(0u, m_Log->Count(kLogTypeError));

    // Truncated bytes give null and no crash; the load logs why.
    for (size_t keep : {size_t{8}, bytes.size() / 2, bytes.size() - 1})
    {
        // Cleared in each round so that the count below is for this cut alone; without it the
        // second round would find 2 errors.
        m_Log->Clear();
        // The three cuts keep 8 bytes, half the archive, and all but its last byte, so a single
        // missing byte has to be noticed too.
        Bytes cut(bytes.begin(), bytes.begin() + keep);
        EXPECT_EQ(nullptr, LoadFromScript(ByteArray(cut)).result) << keep;
        EXPECT_EQ(1u, m_Log->Count(kLogTypeError)) << keep;
        EXPECT_TRUE(m_Log->Contains(kLogTypeError, "Failed to decompress data for the AssetBundle 'Memory'.")) << keep;
    }
    uint32_t wrongCrc = 12345;
    // This overload takes a checksum as a second argument. The bytes are intact, so the checksum
    // that does not match is the reason for the null.
    ScriptCall checked = CallScript(BundleClass("AssetBundle"), "LoadFromMemory", nullptr, {ByteArray(bytes), &wrongCrc});
    EXPECT_EQ(nullptr, checked.result);
}

TEST_F(ScriptBundleBindings, AssetRequestsFromScriptCheckTheirArgumentsAndGiveTheAssetOfTheType)
{
    ScriptCall loaded = LoadFromScript(ByteArray(ArchiveBytes(BuildNodes(LessonBundle()), m_Folder, "lesson.bundle")));
    ASSERT_NE(nullptr, loaded.result);
    ScriptingObjectPtr bundle = loaded.result;
    ScriptingClassPtr bundleClass = BundleClass("AssetBundle");
    ScriptingClassPtr requestClass = BundleClass("AssetBundleRequest");
    ScriptingObjectPtr meshType = TypeObjectOf(CoreClass("Mesh"));
    ScriptingObjectPtr textType = TypeObjectOf(CoreClass("TextAsset"));

    EXPECT_EQ("ArgumentNullException (name)", CallScript(bundleClass, "LoadAssetAsync", bundle, {nullptr, meshType}).raised);
    EXPECT_EQ("ArgumentException: The AssetBundle 'name' cannot be empty. (name)",
              CallScript(bundleClass, "LoadAssetAsync", bundle, {Text(""), meshType}).raised);
    EXPECT_EQ("ArgumentNullException (type)", CallScript(bundleClass, "LoadAssetAsync", bundle, {Text("heart"), nullptr}).raised);

    // Asked for in the frame it was made, the asset waits for the request.
    ScriptCall request = CallScript(bundleClass, "LoadAssetAsync", bundle, {Text("Assets/Lesson/Heart.mesh"), meshType});
    ASSERT_EQ("", request.raised);
    ASSERT_NE(nullptr, request.result);
    EXPECT_EQ(requestClass, ScriptingObjectGetClass(request.result));
    AsyncOperation* operation = FieldAt<AsyncOperation*>(request.result, kScriptingObjectHeaderSize);
    ASSERT_NE(nullptr, dynamic_cast<AssetBundleLoadAssetOperation*>(operation));
    ScriptCall asset = CallScript(requestClass, "get_asset", request.result, {});
    ASSERT_EQ("", asset.raised);
    ASSERT_NE(nullptr, asset.result);
    EXPECT_EQ(CoreClass("Mesh"), ScriptingObjectGetClass(asset.result));
    EXPECT_STREQ("Heart", Object::IDToPointer(GetInstanceIDFromScriptingWrapper(asset.result))->GetName());
    // No CompleteAllNow was called, so it was get_asset that brought the operation to its end.
    EXPECT_TRUE(operation->IsDone());

    // A name whose asset is of another type, and a type no engine object has.
    ScriptCall wrongType = CallScript(bundleClass, "LoadAssetAsync", bundle, {Text("heart"), textType});
    // The name exists but belongs to a mesh. A type that does not fit gives a null asset and is
    // not treated as an argument error.
    EXPECT_EQ(nullptr, CallScript(requestClass, "get_asset", wrongType.result, {}).result);
    ScriptCall notEngine = CallScript(bundleClass, "LoadAssetAsync", bundle,
                                      {Text("notes"), TypeObjectOf(ScriptingClassFromName(ScriptingGetCoreLibrary(), "System", "String"))});
    ASSERT_EQ("", notEngine.raised);
    EXPECT_EQ(nullptr, CallScript(requestClass, "get_asset", notEngine.result, {}).result);
    // Object is the base class of the engine's types, so it accepts the text asset found under
    // this name.
    ScriptCall notes = CallScript(bundleClass, "LoadAssetAsync", bundle, {Text("notes"), TypeObjectOf(CoreClass("Object"))});
    ASSERT_NE(nullptr, CallScript(requestClass, "get_asset", notes.result, {}).result);

    // A request object without its operation.
    EXPECT_EQ("ArgumentNullException (_zolva_self)", CallScript(requestClass, "get_asset", ScriptingObjectNew(requestClass), {}).raised);

    // A bundle of streamed scenes refuses asset requests and starts nothing.
    AssetBundle* native = static_cast<AssetBundle*>(Object::IDToPointer(GetInstanceIDFromScriptingWrapper(bundle)));
    const size_t pending = GetAssetBundleManager().GetPendingRequestCount();
    // The flag is set by hand on an ordinary bundle to reach the refusal, and set back before the
    // remaining work and the unload in TearDown. The pending count taken before must not move, as
    // the check comes ahead of queueing.
    native->m_IsStreamedSceneAssetBundle = true;
    EXPECT_EQ("InvalidOperationException: This method cannot be used on a streamed scene AssetBundle.",
              CallScript(bundleClass, "LoadAssetAsync", bundle, {Text("heart"), meshType}).raised);
    EXPECT_EQ(pending, GetAssetBundleManager().GetPendingRequestCount());
    native->m_IsStreamedSceneAssetBundle = false;
    // Finishes the requests still queued, so that the reference count read below is not changed by
    // the queue in the meantime.
    GetPreloadManager().CompleteAllNow();

    // Letting go from script (the finaliser's call): the operation drops its handle on the request
    // and the request's reference, once; a watcher's reference keeps it alive to be seen.
    operation->Retain();
    // Taken after the Retain. If the request held the one reference, the count is 2 here,
    // InternalDestroy brings it to 1, and the Release below frees the operation.
    const int32_t references = operation->GetRefCount();
    intptr_t address = reinterpret_cast<intptr_t>(operation);
    EXPECT_EQ("", CallScript(CoreClass("AsyncOperation"), "InternalDestroy", nullptr, {&address}).raised);
    EXPECT_EQ(references - 1, operation->GetRefCount());
    EXPECT_FALSE(operation->HasScriptingObject());
    // The operation may be gone after this. The request object has already given up its reference,
    // which is why it is missing from the loop below: another release would be one too many.
    operation->Release();

    // The process ends before any collection: drop the other request objects' references of their
    // operations as their finalisers would.
    for (ScriptingObjectPtr script : {wrongType.result, notEngine.result, notes.result})
    {
        AsyncOperation* held = FieldAt<AsyncOperation*>(script, kScriptingObjectHeaderSize);
        ASSERT_NE(nullptr, held);
        held->ReleaseFromScript();
    }
}

TEST_F(ScriptBundleBindings, UnloadFromScriptLeavesTheBundleGoneAndItsWrapperDead)
{
    ScriptCall loaded = LoadFromScript(ByteArray(ArchiveBytes(BuildNodes(LessonBundle()), m_Folder, "lesson.bundle")));
    ASSERT_NE(nullptr, loaded.result);
    ScriptingClassPtr bundleClass = BundleClass("AssetBundle");
    bool all = true;
    EXPECT_EQ("", CallScript(bundleClass, "Unload", loaded.result, {&all}).raised);
    // The id stays in m_Bundles, but it resolves to nothing in TearDown, so the bundle is not
    // unloaded twice.
    EXPECT_EQ(nullptr, GetAssetBundleManager().FindAssetBundleByName("lessons/heart"));
    EXPECT_EQ("NullReferenceException", CallScript(bundleClass, "Unload", loaded.result, {&all}).raised);
    EXPECT_EQ("NullReferenceException",
              CallScript(bundleClass, "LoadAssetAsync", loaded.result, {Text("heart"), TypeObjectOf(CoreClass("Mesh"))}).raised);
    // A null receiver raises the exception with a message, while a wrapper whose bundle is gone
    // raises it without one; the texts compared here keep the two cases apart.
    EXPECT_EQ("NullReferenceException: Object reference not set to an instance of an object.",
              CallScript(bundleClass, "Unload", nullptr, {&all}).raised);
}

// A call site in C++ for the native behind the script member. The receiver is the first parameter,
// and the hash is written through the last one instead of being returned. An exception reaches the
// caller as kavrin::ManagedException, not through an out pointer as in CallScript.
KAVRIN_EXTERN(ManifestBundleHash,
              "ZolvaEngine.AssetBundleManifest::INTERNAL_CALL_GetAssetBundleHash(ZolvaEngine.AssetBundleManifest,System.String,ZolvaEngine.Hash128&)",
              void(kavrin::Object*, kavrin::String*, Hash128&));

TEST_F(ScriptBundleBindings, ManifestQueriesFromScriptNameBundlesWhateverTheSlashes)
{
    AssetBundleManifest* manifest = Made(CreateObjectFromCode<AssetBundleManifest>());
    // The numbers are the keys the rest refers to: 0 is foo/bar, 1 shared, 2 base. The variant
    // list, the infos and the dependency lists name bundles by them.
    manifest->m_AssetBundleNames.push_back({0, "foo/bar"});
    manifest->m_AssetBundleNames.push_back({1, "shared"});
    manifest->m_AssetBundleNames.push_back({2, "base"});
    manifest->m_AssetBundlesWithVariant.push_back(1);
    AssetBundleInfo fooInfo;
    fooInfo.AssetBundleHash.value = Hash128(0x0102030405060708ull, 0x1112131415161718ull);
    fooInfo.AssetBundleDependencies.push_back(1);
    manifest->m_AssetBundleInfos.push_back({0, fooInfo});
    AssetBundleInfo sharedInfo;
    sharedInfo.AssetBundleDependencies.push_back(2);
    sharedInfo.AssetBundleDependencies.push_back(0); // a cycle back to foo/bar
    manifest->m_AssetBundleInfos.push_back({1, sharedInfo});
    ScriptingObjectPtr self = ScriptingWrapperFor(manifest);
    ASSERT_NE(nullptr, self);
    ScriptingClassPtr klass = BundleClass("AssetBundleManifest");
    auto names = [](kavrin::Object* array) {
        std::vector<std::string> texts;
        for (ScriptingObjectPtr element : Elements(array))
            texts.push_back(Utf8Of(reinterpret_cast<kavrin::String*>(element)));
        return texts;
    };

    // From foo/bar the walk reaches shared (1), and from there base (2) and foo/bar (0) again. The
    // cycle must not loop, and the bundle asked about is left out of its own list. The comparison
    // depends on the order, with base ahead of shared.
    EXPECT_EQ((std::vector<std::string>{"base", "shared"}), names(CallScript(klass, "GetAllDependencies", self, {Text("Foo\\Bar")}).result));
    ScriptCall unknown = CallScript(klass, "GetAllDependencies", self, {Text("nothing")});
    // An unknown name gives an empty array. The pointer is checked first, since the names helper
    // would turn null into an empty list as well.
    ASSERT_NE(nullptr, unknown.result);
    EXPECT_TRUE(names(unknown.result).empty());
    EXPECT_EQ((std::vector<std::string>{"shared"}), names(CallScript(klass, "GetAllAssetBundlesWithVariant", self, {}).result));

    // The script member returns the hash by value, zeroed where the manifest has no such bundle.
    auto hashOf = [&](const char* name) {
        ScriptCall call = CallScript(klass, "GetAssetBundleHash", self, {Text(name)});
        // Starts as a value no case expects, so a call that returned nothing cannot pass for the
        // zeroed hash of a missing bundle.
        Hash128 value(1, 1);
        EXPECT_EQ("", call.raised);
        if (call.result != nullptr)
            std::memcpy(&value, kavrin::ObjectData(call.result), sizeof(value));
        return value;
    };
    EXPECT_EQ(fooInfo.AssetBundleHash.value, hashOf("FOO/BAR"));
    EXPECT_EQ(Hash128(), hashOf("missing"));
    m_Log->Expect(kLogTypeWarning, "AssetBundle with name \"missing\" doesn't exist in the AssetBundleManifest.");
    EXPECT_TRUE(m_Log->Verify());
    Hash128 hash;
    ManifestBundleHash(self, Text("Foo\\Bar"), hash);
    EXPECT_EQ(fooInfo.AssetBundleHash.value, hash);

    // A cached bundle's name and version, as given.
    ScriptingClassPtr cachedClass = BundleClass("CachedAssetBundle");
    ASSERT_NE(nullptr, cachedClass);
    // Mirrors the fields of the script struct, a string reference followed by the hash. The script
    // constructor and getters run directly on this memory, so order and sizes must match the
    // script side.
    struct CachedBundle
    {
        kavrin::String* name;
        Hash128 hash;
    } cached{};
    kavrin::String* cachedName = Text("foo/bar");
    Hash128 version = fooInfo.AssetBundleHash.value;
    // The string is a reference and passed as itself; the hash is a value and passed by address.
    void* ctorArgs[] = {cachedName, &version};
    kavrin::Object* failure = nullptr;
    kavrin_runtime_invoke(kavrin_class_get_method_from_name(cachedClass, ".ctor", 2), &cached, ctorArgs, &failure);
    ASSERT_EQ(nullptr, failure);
    EXPECT_EQ(cachedName, reinterpret_cast<kavrin::String*>(
                              kavrin_runtime_invoke(kavrin_class_get_method_from_name(cachedClass, "get_name", 0), &cached, nullptr, &failure)));
    // The getter returns its hash boxed, so the comparison goes past the object header to the 16
    // bytes of the value.
    kavrin::Object* boxedVersion = kavrin_runtime_invoke(kavrin_class_get_method_from_name(cachedClass, "get_hash", 0), &cached, nullptr, &failure);
    ASSERT_NE(nullptr, boxedVersion);
    EXPECT_EQ(0, std::memcmp(&version, kavrin::ObjectData(boxedVersion), sizeof(version)));

    // Destroyed by hand although Made has noted it; TearDown finds no object for the id and skips
    // it. The wrapper in self remains and stands for a dead object from here on.
    DestroyObjectHighLevel(manifest);
    EXPECT_EQ("NullReferenceException", CallScript(klass, "GetAllAssetBundlesWithVariant", self, {}).raised);
    EXPECT_THROW(ManifestBundleHash(self, Text("foo/bar"), hash), kavrin::ManagedException);
}

TEST_F(ScriptBundleBindings, NoBundleOrOperationBindingIsLeftUnimplemented)
{
    const scripttest::BindingCoverage coverage = scripttest::CoverageOfBindings(
        {"ZolvaEngine.AssetBundle", "ZolvaEngine.AssetBundleManifest", "ZolvaEngine.AssetBundleRequest", "ZolvaEngine.AsyncOperation",
         "ZolvaEngine.Playables.PlayableHandle"});
    // One term for each of the five classes, 12 bindings together. A binding added to or removed
    // from these classes has to be reflected here.
    EXPECT_EQ(3 + 4 + 1 + 2 + 2, coverage.listed);
    // Compared as a list and not by its size, so that a failure prints the names of the bindings
    // without a native.
    EXPECT_EQ(std::vector<std::string>(), coverage.unimplemented);
}

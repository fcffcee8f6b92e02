// Script components in the content builder's scene: the source lines that name them, their field
// values written through the script-field transfer, and the player's load giving them back; a
// small UI scene (a canvas, rect transforms, a canvas group and renderer, a font, a texture and a
// sprite) whose script fields name scene objects, components and assets and carry a nested record
// and a one-argument stored listener. Own process: the scripting runtime and the scripting
// manager start here.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/ScriptComponentServices.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/SceneManager/SceneLoading.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Runtime/Scripting/Serialization/SerializationCommands.h"
#include "Scripts/App/Widgets/ToggleBase.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/TextRenderingModule/TextRenderingModule.h"
#include "Scripts/UI/UI.h"
#include "Tools/ContentBuilder/AppResources.h"
#include "Tools/ContentBuilder/PlayerDataBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    // The suite's set-up calls RunStaticInitCreate itself, so the boot is told to leave static
    // initialization alone.
    options.runStaticInit = false;
    return options;
}

namespace
{
// Used to register the script classes, to look up the event class in Panel_ctor and to fill the
// manager's assembly list. The settings strings spell the same name out by hand, so a rename has
// to reach them too.
const char kAssembly[] = "SceneScriptTests.dll";

// Native view of a script instance. The field test casts the managed object straight to this
// struct, so its members have to describe the object exactly as registered below.
struct Spinner
{
    kavrin::Object header;
    // Read through ZolvaEngine::Object elsewhere to get from a script object to its native one. It
    // is not registered as a field, so it is no part of the stored values.
    intptr_t m_CachedPtr;
    float speed;
    int32_t count;
    // A managed string: a reference in memory, but stored inline as a length and bytes.
    kavrin::String* label;
    bool paused;
};
}

// The order of these fields is the order of the stored bytes. Moving one changes the byte sequence
// that the field test searches for.
KAVRIN_BEGIN_CLASS(SceneScriptTests_Spinner, Spinner, kAssembly, "public class SceneScriptTests.Spinner : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(speed, "public")
    KAVRIN_FIELD(count, "public")
    KAVRIN_FIELD(label, "public")
    KAVRIN_FIELD(paused, "public")
KAVRIN_END_CLASS()

namespace
{
// A one-argument event, as widgets declare theirs.
struct ValueEvent
{
    // Kept as the first member so that a pointer to the event is also a pointer to its base
    // classes. The tests reach the object header through base.base.header, and the runtime invokes
    // the inherited method on the same pointer.
    ZolvaEngine::Events::ZolvaEvent1<float> base;
};

// A widget-like script: values, a nested record, references to scene objects, components, other
// scripts and assets, and an event whose stored listener calls another panel.
struct Panel
{
    kavrin::Object header;
    intptr_t m_CachedPtr;
    float m_Value;
    // A record held by value: its JSON is a nested object, and fields left out of that object are
    // accepted by the builder.
    ZolvaEngine::UI::ColorBlock m_Colors;
    // Authored as {"$object": "Canvas"}, which names the game object itself.
    ZolvaEngine::GameObject* m_Target;
    // Authored with both "$object" and "$component". Declared as the general component type, it
    // can hold a native component such as the canvas or another script such as the app's toggle.
    ZolvaEngine::Component* m_CanvasComponent;
    // A reference to another script resolves to that script's managed instance, so tests compare
    // it directly with the instance found on the other game object.
    Panel* m_Other;
    ZolvaEngine::Font* m_Font;
    // Declared as the base object type, so the test has to cast the native object behind it to
    // learn that a sprite arrived.
    ZolvaEngine::Object* m_Icon;
    // Created by Panel_ctor; the stored listeners come from the scene's JSON.
    ValueEvent* m_OnValue;
};

// One entry per listener call, appended by Panel_TakeValue and Panel_TakeState. Tests clear it
// just before raising an event, so that the comparison covers that event alone.
std::vector<std::string> g_PanelCalls;

// Sets the argument array of the one-argument event to null and leaves the rest to the initializer
// of the common event base.
void ValueEvent_ctor(ValueEvent* self)
{
    self->base.m_ArgumentArray = nullptr;
    ZolvaEngine::Events::ZolvaEventBase_Init(&self->base.base);
}

void Panel_ctor(Panel* self)
{
    // The class is looked up by assembly, namespace and name, so these strings have to agree with
    // the registration of ValueEvent below. The event's constructor is then called explicitly on
    // the new object.
    self->m_OnValue = reinterpret_cast<ValueEvent*>(kavrin_object_new(kavrin_class_from_name(kavrin_image_loaded(kAssembly), "SceneScriptTests", "ValueEvent")));
    ValueEvent_ctor(self->m_OnValue);
}

// The receiver's own m_Value comes first in the entry, so the log tells which panel was called as
// well as with what: a panel holding 7 that receives 4.5 logs "7.000000 took 4.500000".
void Panel_TakeValue(Panel* self, float value) { g_PanelCalls.push_back(std::to_string(self->m_Value) + " took " + std::to_string(value)); }
// The listener for a bool event, used with the app's toggle: a panel holding 5 logs "5.000000 took
// on".
void Panel_TakeState(Panel* self, bool value) { g_PanelCalls.push_back(std::to_string(self->m_Value) + " took " + (value ? "on" : "off")); }
}

// No Invoke is registered here; the tests find it by name on this class and so get the one
// inherited from the one-argument base named in the declaration.
KAVRIN_BEGIN_CLASS(SceneScriptTests_ValueEvent, ValueEvent, kAssembly,
                   "[System.Serializable] public class SceneScriptTests.ValueEvent : ZolvaEngine.Events.ZolvaEvent`1<float>")
    KAVRIN_METHOD(ValueEvent_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(SceneScriptTests_Panel, Panel, kAssembly, "public class SceneScriptTests.Panel : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(m_Value, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_Colors, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_Target, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_CanvasComponent, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_Other, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_Font, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_Icon, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_OnValue, "[ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(Panel_ctor, "public .ctor()")
    KAVRIN_METHOD(Panel_TakeValue, "public TakeValue(value)")
    KAVRIN_METHOD(Panel_TakeState, "public TakeState(bool value)")
KAVRIN_END_CLASS()

namespace
{
// A script whose Awake changes a stored field: run by the builder, the change would be stored.
struct Waker
{
    kavrin::Object header;
    intptr_t m_CachedPtr;
    int32_t count;
};

// Shared by all Waker instances in the process, so the test that checks it sets it to zero before
// building.
int g_WakerAwakes = 0;

void Waker_Awake(Waker* self)
{
    // Counting as well as writing the field gives two signs of a run: the counter shows the call
    // itself, the stored bytes show whether its effect reached the level file.
    ++g_WakerAwakes;
    // Four equal bytes, so a search of the level file finds the value whatever the byte order.
    self->count = 0x5A5A5A5A;
}
}

// Awake is registered along with the field, so the method really exists for the runtime; without
// it a count of zero awakes would prove nothing.
KAVRIN_BEGIN_CLASS(SceneScriptTests_Waker, Waker, kAssembly, "public class SceneScriptTests.Waker : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(count, "public")
    KAVRIN_METHOD(Waker_Awake, "private Awake()")
KAVRIN_END_CLASS()

namespace
{
// One scene line, so the builder reads one source, level0.txt. Each assembly is written as
// name:type, and the tests that load the result repeat those names and numbers in the same order.
// Some tests append further sections to this text.
const char kSettings[] = "[BuildSettings]\nscene = Assets/A.zolva\nm_Version = 2018.2.8f1\n"
                         "[MonoManager]\nassemblies = ZolvaEngine.dll:0, ZolvaEngine.CoreModule.dll:4, SceneScriptTests.dll:0\n";

// Each test runs on a new fixture object and therefore in a new folder, while the engine state
// made by SetUpTestSuite is shared by the whole suite.
class SceneScripts : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // These steps run once and in this order: static initialization, class registration, the
        // object layer without and then with graphics, and the modules with their initialize
        // phase. Tests create engine objects directly and count on all of it being done.
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        ObjectLayerInitializeGraphics();
        ModuleManager::Get().InitializeModules();
        ModuleManager::Get().GetList(ModuleManager::kPhaseInitialize).Invoke(nullptr);
        // Another start-up step may already have made the persistent manager; a second one is not
        // created over it.
        if (GetPersistentManagerPtr() == nullptr)
            InitPathNamePersistentManager();
    }

    // Writes the two source files and runs the builder from src into Data. It can be called again
    // within a test: both files are overwritten, while other files in src stay. The multi-scene
    // test depends on that, because it puts level1.txt and level2.txt there itself.
    bool Build(const std::string& scene, std::string* error, const std::string& settings = kSettings)
    {
        std::filesystem::create_directories(m_Folder / "src");
        // The stream is a temporary, so it is flushed and closed at the end of this statement;
        // both files are complete before the builder reads them.
        std::ofstream(m_Folder / "src/settings.txt") << settings;
        std::ofstream(m_Folder / "src/level0.txt") << scene;
        return ContentBuilder::BuildPlayerData(m_Folder / "src", m_Folder / "Data", error);
    }

    // Script components serialize their script only once the script layer's component exists.
    static bool ScriptComponentsCarryScripts()
    {
        // Asks a throwaway component, since the answer depends on what is set up at run time. The
        // answer is read before the probe is destroyed, and the probe does not outlive the call.
        // Tests that need stored script data skip themselves when it is false.
        MonoBehaviour* probe = CreateObjectFromCode<MonoBehaviour>();
        const bool carries = probe->ScriptDataQuery();
        DestroySingleObject(probe);
        return carries;
    }

    // Holds src for the authored text and Data for the builder's output.
    TemporaryFolder m_Folder;
};

TEST_F(SceneScripts, MalformedScriptLinesAreRefusedWithTheirLine)
{
    struct Case
    {
        const char* scene;
        const char* error;
    };
    // The last case has no JSON object, yet the complaint is about the class: the object is
    // optional, as the brackets in the first message say.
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
        // Looks for the message inside the error, so text around it, such as a folder path, does
        // not matter.
        EXPECT_NE(std::string::npos, error.find(c.error)) << error;
    }
}

TEST_F(SceneScripts, AGraphicsApiListThatIsNotRendererNumbersIsRefused)
{
    // In turn: an entry that is no number, an empty entry between commas, a negative number, a
    // space where a comma belongs, nothing but a comma, and a number that is well formed but still
    // not accepted.
    for (const char* list : {"11, x", "11,,8", "-8", "11 8", ",", "99999"})
    {
        std::string error;
        LogCapture log;
        // The setting goes into a second [BuildSettings] heading after [MonoManager], so this also
        // depends on the builder accepting a section that is opened again.
        EXPECT_FALSE(Build("Body - 0 0 0\n", &error, std::string(kSettings) + "[BuildSettings]\nm_GraphicsAPIs = " + list + "\n")) << list;
        EXPECT_NE(std::string::npos, error.find("settings.txt: [BuildSettings] m_GraphicsAPIs: expected renderer numbers separated by commas")) << error;
    }
    // A blank after a comma is allowed, and so is a key with an empty value; the order of the
    // numbers is free.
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
        // First the refusal: [1, 2] is valid JSON, but an array has no field names to match
        // against the script.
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
    // Opened in binary mode, so that no byte is translated on the way to the comparison.
    std::ifstream in(m_Folder / "Data/level0", std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The bytes are searched for anywhere in the file, so the test does not depend on where the
    // component is placed. The sequence is 20 bytes long: 4 for speed (2.5f is 0x40200000, low
    // byte first), 4 for count, 4 + 3 + 1 for the label with its padding, and 1 + 3 for paused.
    EXPECT_NE(file.end(), std::search(file.begin(), file.end(), std::begin(expected), std::end(expected)));

    // The player's load: the scripting manager of the build, then the scene.
    MonoManager* manager = CreateObjectFromCode<MonoManager>();
    // Names and types are two parallel lists joined by index, so both loops have to follow the
    // order of the assemblies in the settings the level was built with.
    for (const char* name : {"ZolvaEngine.dll", "ZolvaEngine.CoreModule.dll", kAssembly})
        manager->GetAssemblyNames().push_back(name);
    for (int32_t type : {0, 4, 0})
        manager->GetAssemblyTypes().push_back(type);
    {
        LogCapture log;
        // Comes after the lists are filled, since it starts from them, and before the scene load,
        // which needs the script classes to make the instances.
        manager->PostLoadStartup();
    }
    const SceneLoadResult result =
        LoadSceneFromFiles((m_Folder / "Data/level0").c_str(), (m_Folder / "Data/sharedassets0.assets").c_str(), kSceneLoadSingle);
    ASSERT_NE(nullptr, result.scene) << result.error.c_str();
    Spinner* spinner = nullptr;
    dynamic_array<Object*> behaviours(kMemTempAlloc);
    FindObjectsOfType(TypeOf<MonoBehaviour>(), behaviours);
    // The static_cast relies on the search having been made by type. A behaviour without a managed
    // instance is passed over, and the scene has just one script, so the loop is left with the
    // spinner or with null.
    for (Object* object : behaviours)
        if (ScriptingObjectPtr instance = GetScriptComponentServices()->getManagedInstance(*static_cast<Zolva::Component*>(object)))
            spinner = reinterpret_cast<Spinner*>(instance);
    ASSERT_NE(nullptr, spinner);
    EXPECT_EQ(2.5f, spinner->speed);
    EXPECT_EQ(7, spinner->count);
    EXPECT_EQ("abc", std::string(ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(spinner->label)).c_str()));
    EXPECT_TRUE(spinner->paused);
    // The scene goes first, then the wait for its batched deletes, and the manager last, so the
    // scripts are gone before the manager they were loaded under. Later tests search for objects
    // by type, and leftovers would show up in their counts.
    GetSceneManager().ReleaseAllScenes();
    WaitForDeleteBatchesCompleted();
    DestroySingleObject(manager);
}

// Adds the text rendering and UI assemblies to the list, since Panel's fields use the font and
// colour block types that come from them.
const char kUISettings[] = "[BuildSettings]\nscene = Assets/A.zolva\nm_Version = 2018.2.8f1\n"
                           "[MonoManager]\nassemblies = ZolvaEngine.dll:0, ZolvaEngine.CoreModule.dll:4, ZolvaEngine.TextRenderingModule.dll:4, "
                           "ZolvaEngine.UI.dll:0, SceneScriptTests.dll:0\n";

// A canvas with a group, a button with a renderer and a label, all rect transforms; the button's
// panel names the canvas, its canvas component, the label's panel (a later line: the builder
// writes it first), a font and a sprite, and calls the label's panel with the event's value.
const char kUIScene[] =
    "Canvas - 0 0 0 anchorMin=0,0 anchorMax=1,1 pivot=0,0 sizeDelta=0,0\n"
    "Button Canvas 30 -20 5 anchorMin=0.5,0.5 anchorMax=0.5,0.5 pivot=0.5,0.5 sizeDelta=160,40\n"
    "Label Button 0 0 0 anchorMin=0,0 anchorMax=1,1 sizeDelta=-8,-4\n"
    "Plain - 1 2 3\n"
    "font Sans face=DejaVuSans size=20\n"
    "texture White width=4 height=2 color=1,1,1,1\n"
    "sprite Dot texture=White rect=1,0,2,2\n"
    "texture Round width=4 height=4 color=1,0,0,1 shape=disc\n"
    "= Canvas Canvas renderMode=0 sortingOrder=3 pixelPerfect=1\n"
    "= Canvas CanvasGroup alpha=0.5 interactable=0\n"
    "= Button CanvasRenderer cullTransparentMesh=1\n"
    "+ Button SceneScriptTests.Panel {\"m_Value\": 1.5, "
    "\"m_Colors\": {\"m_NormalColor\": {\"r\": 0.25, \"g\": 0.5, \"b\": 0.75, \"a\": 1}, \"m_ColorMultiplier\": 2, \"m_FadeDuration\": 0.1}, "
    "\"m_Target\": {\"$object\": \"Canvas\"}, \"m_CanvasComponent\": { \"$object\" : \"Canvas\", \"$component\": \"Canvas\" }, "
    "\"m_Other\": {\"$object\": \"Label\", \"$component\": \"SceneScriptTests.Panel\"}, \"m_Font\": {\"$asset\": \"Sans\"}, "
    "\"m_Icon\": {\"$asset\": \"Dot\"}, \"m_OnValue\": {\"m_StoredListeners\": {\"m_Entries\": [{\"m_TargetObject\": "
    "{\"$object\": \"Label\", \"$component\": \"Panel\"}, \"m_Method\": \"TakeValue\", \"m_ListenerMode\": 0, \"m_State\": 2}]}}}\n"
    "+ Label SceneScriptTests.Panel {\"m_Value\": 7, \"m_Other\": null}\n";

std::string NativeName(kavrin::Object* scriptObject)
{
    if (scriptObject == nullptr)
        return "<none>";
    // The cast works because the object header is the first member of the script object's struct.
    Object* native = reinterpret_cast<Object*>(reinterpret_cast<ZolvaEngine::Object*>(scriptObject)->m_CachedPtr);
    return native != nullptr ? native->GetName() : "<no native>";
}

TEST_F(SceneScripts, AUISceneWithReferencesToObjectsComponentsAndAssetsRoundTrips)
{
    if (!ScriptComponentsCarryScripts())
        GTEST_SKIP() << "script components do not serialize a script in this build";
    std::string error;
    {
        LogCapture log;
        ASSERT_TRUE(Build(kUIScene, &error, kUISettings)) << error;
    }

    MonoManager* manager = CreateObjectFromCode<MonoManager>();
    for (const char* name : {"ZolvaEngine.dll", "ZolvaEngine.CoreModule.dll", "ZolvaEngine.TextRenderingModule.dll", "ZolvaEngine.UI.dll", kAssembly})
        manager->GetAssemblyNames().push_back(name);
    // Same order as the names above: type 4 belongs to the core and text rendering modules, 0 to
    // the others.
    for (int32_t type : {0, 4, 4, 0, 0})
        manager->GetAssemblyTypes().push_back(type);
    {
        LogCapture log;
        manager->PostLoadStartup();
    }
    // Declared outside the block so that it outlives the log capture around the load.
    SceneLoadResult result;
    {
        LogCapture log;
        result = LoadSceneFromFiles((m_Folder / "Data/level0").c_str(), (m_Folder / "Data/sharedassets0.assets").c_str(), kSceneLoadSingle);
    }
    ASSERT_NE(nullptr, result.scene) << result.error.c_str();

    // Keyed by game object name, which suffices because no object in this scene carries two
    // scripts.
    std::map<std::string, Panel*> panels;
    dynamic_array<Object*> behaviours(kMemTempAlloc);
    FindObjectsOfType(TypeOf<MonoBehaviour>(), behaviours);
    for (Object* object : behaviours)
        if (ScriptingObjectPtr instance = GetScriptComponentServices()->getManagedInstance(*static_cast<Zolva::Component*>(object)))
            panels[static_cast<Zolva::Component*>(object)->GetGameObject()->GetName()] = reinterpret_cast<Panel*>(instance);
    // The count has to be checked before the lookups below, since operator[] adds an empty entry
    // for a name it does not find.
    ASSERT_EQ(2u, panels.size());
    Panel* button = panels["Button"];
    Panel* label = panels["Label"];
    ASSERT_NE(nullptr, button);
    ASSERT_NE(nullptr, label);

    EXPECT_EQ(1.5f, button->m_Value);
    EXPECT_EQ(0.25f, button->m_Colors.m_NormalColor.r);
    EXPECT_EQ(0.75f, button->m_Colors.m_NormalColor.b);
    EXPECT_EQ(2.0f, button->m_Colors.m_ColorMultiplier);
    EXPECT_EQ("Canvas", NativeName(&button->m_Target->base.header));
    ASSERT_NE(nullptr, button->m_CanvasComponent);
    // The game object and its component are both called Canvas here, so the check is a cast to the
    // component type and not a comparison of names.
    Object* canvasComponent = reinterpret_cast<Object*>(button->m_CanvasComponent->base.m_CachedPtr);
    EXPECT_NE(nullptr, dynamic_zolva_cast<UI::Canvas>(canvasComponent)) << "the component named, not the game object";
    EXPECT_EQ(label, button->m_Other) << "a script component of a later line";
    // The label's line gives "m_Other": null, so an explicit null is a valid value for a reference
    // and stays null.
    EXPECT_EQ(nullptr, label->m_Other);
    EXPECT_EQ("Sans", NativeName(&button->m_Font->base.header));
    TextRendering::Font* sans = dynamic_zolva_cast<TextRendering::Font>(reinterpret_cast<Object*>(button->m_Font->base.m_CachedPtr));
    ASSERT_NE(nullptr, sans);
    // Its material carries its texture, where text takes the texture it draws from.
    Material* sansMaterial = sans->GetDefaultMaterial();
    ASSERT_NE(nullptr, sansMaterial);
    EXPECT_EQ(sans->GetTexture(), sansMaterial->GetTexture(PropertyNameToID("_MainTex")));
    ASSERT_NE(nullptr, button->m_Icon);
    // The field only promises some engine object, so the cast proves that "$asset" led to the
    // sprite and not to the texture it is cut from.
    Sprite* sprite = dynamic_zolva_cast<Sprite>(reinterpret_cast<Object*>(button->m_Icon->m_CachedPtr));
    ASSERT_NE(nullptr, sprite);
    EXPECT_EQ("Dot", std::string(sprite->GetName()));
    // The authored rect is 1,0,2,2 in a 4 by 2 texture: it starts at column 1, is 2 wide and so
    // leaves a column free on each side.
    EXPECT_EQ(1.0f, sprite->GetRect().x);
    EXPECT_EQ(2.0f, sprite->GetRect().width);

    // The stored listener calls the label's panel with the event's argument.
    g_PanelCalls.clear();
    // Looked up on the class of the loaded event object with an argument count of 1, so the call
    // goes the way a widget raising its own event would.
    kavrin::Method* invoke = kavrin_class_get_method_from_name(kavrin_object_get_class(&button->m_OnValue->base.base.header), "Invoke", 1);
    ASSERT_NE(nullptr, invoke);
    float argument = 4.5f;
    // The runtime takes the address of each argument, so the float has to stay alive until the
    // call returns.
    void* args[] = {&argument};
    kavrin::Object* raised = nullptr;
    kavrin_runtime_invoke(invoke, button->m_OnValue, args, &raised);
    // An exception thrown by the listener is handed back in this variable instead of passing
    // through the call, so it needs a check of its own.
    EXPECT_EQ(nullptr, raised);
    // 7 is the label's m_Value, while the button holds 1.5, so the text shows that the listener
    // ran on the right panel. 4.5 is the argument raised, and both sides use std::to_string, so
    // the digits agree exactly.
    EXPECT_EQ((std::vector<std::string>{std::to_string(7.0f) + " took " + std::to_string(4.5f)}), g_PanelCalls);

    // The disc: the texels whose centres lie in the circle of radius 2 about the middle keep the
    // colour (the corner's neighbours, 2.5 squared away, do), the corners (4.5) lose their alpha.
    dynamic_array<Object*> textures(kMemTempAlloc);
    // The search also returns textures the test is not after, such as White, so the disc is picked
    // out by its name.
    FindObjectsOfType(TypeOf<Texture2D>(), textures);
    Texture2D* round = nullptr;
    for (Object* t : textures)
        if (std::string(t->GetName()) == "Round")
            round = static_cast<Texture2D*>(t);
    ASSERT_NE(nullptr, round);
    ColorRGBA32 texels[16];
    ASSERT_TRUE(round->GetPixels32(0, texels, 16));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const bool corner = (x == 0 || x == 3) && (y == 0 || y == 3);
            EXPECT_EQ(corner ? 0 : 255, texels[y * 4 + x].a) << x << ", " << y;
            // Checked for the corners too: the shape cuts only the alpha there, and the red of the
            // authored colour stays.
            EXPECT_EQ(255, texels[y * 4 + x].r) << x << ", " << y;
        }

    // The native UI components and the rect transforms.
    dynamic_array<Object*> canvases(kMemTempAlloc);
    FindObjectsOfType(TypeOf<UI::Canvas>(), canvases);
    ASSERT_EQ(1u, canvases.size());
    UI::Canvas* canvas = static_cast<UI::Canvas*>(canvases[0]);
    // The script's reference and the search by type have to meet at one native object, not at two
    // equal ones.
    EXPECT_EQ(canvasComponent, canvas);
    EXPECT_EQ(0, canvas->GetStoredRenderMode());
    EXPECT_EQ(3, canvas->GetSortingOrder());
    dynamic_array<Object*> groups(kMemTempAlloc);
    FindObjectsOfType(TypeOf<UI::CanvasGroup>(), groups);
    ASSERT_EQ(1u, groups.size());
    EXPECT_EQ(0.5f, static_cast<UI::CanvasGroup*>(groups[0])->GetAlpha());
    EXPECT_FALSE(static_cast<UI::CanvasGroup*>(groups[0])->GetInteractable());
    dynamic_array<Object*> renderers(kMemTempAlloc);
    FindObjectsOfType(TypeOf<UI::CanvasRenderer>(), renderers);
    ASSERT_EQ(1u, renderers.size());
    EXPECT_TRUE(static_cast<UI::CanvasRenderer*>(renderers[0])->GetCullTransparentMesh());
    EXPECT_EQ("Button", std::string(static_cast<UI::CanvasRenderer*>(renderers[0])->GetGameObject()->GetName()));

    std::map<std::string, Transform*> transforms;
    dynamic_array<Object*> all(kMemTempAlloc);
    // Rect transforms are found by this search as well, since they derive from Transform; the
    // casts below tell the two kinds apart.
    FindObjectsOfType(TypeOf<Transform>(), all);
    for (Object* object : all)
        transforms[static_cast<Transform*>(object)->GetGameObject()->GetName()] = static_cast<Transform*>(object);
    UI::RectTransform* rect = dynamic_zolva_cast<UI::RectTransform>(transforms["Button"]);
    ASSERT_NE(nullptr, rect);
    EXPECT_EQ(Vector2f(0.5f, 0.5f), rect->GetAnchorMin());
    EXPECT_EQ(Vector2f(160, 40), rect->GetSizeDelta());
    // The three numbers of an object line are split for a rect transform: from "30 -20 5" the
    // first two become the anchored position and the third the local z.
    EXPECT_EQ(Vector2f(30, -20), rect->GetStoredAnchoredPosition());
    EXPECT_EQ(5.0f, rect->GetLocalPosition().z);
    // The second word of the button's line names its parent, and "-" stands for none.
    EXPECT_EQ(transforms["Canvas"], rect->GetParent());
    UI::RectTransform* labelRect = dynamic_zolva_cast<UI::RectTransform>(transforms["Label"]);
    ASSERT_NE(nullptr, labelRect);
    EXPECT_EQ(Vector2f(1, 1), labelRect->GetAnchorMax());
    // A negative size is valid: with anchors at 0,0 and 1,1 the label is 8 narrower and 4 lower
    // than its parent.
    EXPECT_EQ(Vector2f(-8, -4), labelRect->GetSizeDelta());
    EXPECT_EQ(nullptr, dynamic_zolva_cast<UI::RectTransform>(transforms["Plain"])) << "an object line without rect keys keeps a plain transform";

    GetSceneManager().ReleaseAllScenes();
    WaitForDeleteBatchesCompleted();
    DestroySingleObject(manager);
}

// Adds App.dll, which the toggle case needs to find App.SwitchToggle.
const char kAppSettings[] = "[BuildSettings]\nscene = Assets/A.zolva\nm_Version = 2018.2.8f1\n"
                            "[MonoManager]\nassemblies = ZolvaEngine.dll:0, ZolvaEngine.CoreModule.dll:4, ZolvaEngine.TextRenderingModule.dll:4, "
                            "ZolvaEngine.UI.dll:0, App.dll:0, SceneScriptTests.dll:0\n";

// Script components that name each other: whichever the builder writes first reads a reference
// to one the load has not read yet. The stored listener's target must still be there when the
// load ends, so the event calls it.
TEST_F(SceneScripts, ScriptComponentsNamingEachOtherKeepBothReferencesAtLoad)
{
    if (!ScriptComponentsCarryScripts())
        GTEST_SKIP() << "script components do not serialize a script in this build";
    // One scene with two scripts that refer to each other, and the call expected when the source's
    // event is raised.
    struct Case
    {
        const char* what;
        // A std::string, unlike the other case tables, because the scenes are put together from a
        // shared canvas part.
        std::string scene;
        const char* source;       // the game object whose event fires
        const char* listener;     // the game object whose panel it calls
        std::string expectedCall;
    };
    // Both scenes put their objects under this canvas.
    const std::string canvas = "Canvas - 0 0 0 anchorMin=0,0 anchorMax=1,1 pivot=0,0 sizeDelta=0,0\n"
                               "= Canvas Canvas renderMode=0\n";
    // The two cases form the circle differently: first with two panels, where Second calls First
    // (which holds 2), then with a panel and an app toggle, where Switch calls Host (which holds
    // 5). "$component" takes the short class name "Panel" as well as the full one.
    const Case cases[] = {
        {"a panel's listener calls the panel that names it",
         canvas + "First Canvas 0 0 0\nSecond Canvas 0 0 0\n"
                  "+ First SceneScriptTests.Panel {\"m_Value\": 2, \"m_Other\": {\"$object\": \"Second\", \"$component\": \"Panel\"}}\n"
                  "+ Second SceneScriptTests.Panel {\"m_Value\": 3, \"m_Other\": {\"$object\": \"First\", \"$component\": \"Panel\"}, "
                  "\"m_OnValue\": {\"m_StoredListeners\": {\"m_Entries\": [{\"m_TargetObject\": {\"$object\": \"First\", \"$component\": \"Panel\"}, "
                  "\"m_Method\": \"TakeValue\", \"m_ListenerMode\": 0, \"m_State\": 2}]}}}\n",
         "Second", "First", std::to_string(2.0f) + " took " + std::to_string(4.5f)},
        {"an app toggle's listener calls the panel that names the toggle",
         canvas + "Host Canvas 0 0 0\nSwitch Canvas 0 0 0 anchorMin=0.5,0.5 anchorMax=0.5,0.5 sizeDelta=24,24\n"
                  "+ Host SceneScriptTests.Panel {\"m_Value\": 5, \"m_CanvasComponent\": {\"$object\": \"Switch\", \"$component\": \"App.SwitchToggle\"}}\n"
                  "+ Switch App.SwitchToggle {\"isOn\": false, \"onValueChanged\": {\"m_StoredListeners\": {\"m_Entries\": [{\"m_TargetObject\": "
                  "{\"$object\": \"Host\", \"$component\": \"Panel\"}, \"m_Method\": \"TakeState\", \"m_ListenerMode\": 0, \"m_State\": 2}]}}}\n",
         "Switch", "Host", std::to_string(5.0f) + " took on"},
    };
    // Each case is a full cycle of build, manager, load and release, so neither sees objects of
    // the other.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string error;
        {
            LogCapture log;
            ASSERT_TRUE(Build(c.scene, &error, kAppSettings)) << error;
        }
        MonoManager* manager = CreateObjectFromCode<MonoManager>();
        for (const char* name : {"ZolvaEngine.dll", "ZolvaEngine.CoreModule.dll", "ZolvaEngine.TextRenderingModule.dll", "ZolvaEngine.UI.dll", "App.dll",
                                 kAssembly})
            manager->GetAssemblyNames().push_back(name);
        for (int32_t type : {0, 4, 4, 0, 0, 0})
            manager->GetAssemblyTypes().push_back(type);
        {
            LogCapture log;
            manager->PostLoadStartup();
        }
        SceneLoadResult result;
        {
            LogCapture log;
            result = LoadSceneFromFiles((m_Folder / "Data/level0").c_str(), (m_Folder / "Data/sharedassets0.assets").c_str(), kSceneLoadSingle);
            // An unresolved reference might only be logged, so the load must also stay free of
            // error entries, not just return a scene.
            for (const CapturedLogEntry& entry : log.Entries())
                EXPECT_NE(kLogTypeError, entry.type) << entry.message;
        }
        ASSERT_NE(nullptr, result.scene) << result.error.c_str();
        // A reference to an object not yet read is put aside and filled in later. A count above
        // zero here would mean that a script field is still waiting for its target.
        EXPECT_EQ(0u, GetDeferredScriptObjectReferenceCount()) << "every deferred field is filled when the load ends";

        // Holds plain objects, since one of the scripts is a toggle and not a Panel; the cast is
        // made below, once the case says which is which.
        std::map<std::string, kavrin::Object*> instances;
        dynamic_array<Object*> behaviours(kMemTempAlloc);
        FindObjectsOfType(TypeOf<MonoBehaviour>(), behaviours);
        for (Object* object : behaviours)
            if (ScriptingObjectPtr instance = GetScriptComponentServices()->getManagedInstance(*static_cast<Zolva::Component*>(object)))
                instances[static_cast<Zolva::Component*>(object)->GetGameObject()->GetName()] = reinterpret_cast<kavrin::Object*>(instance);
        // A name without an instance gives null through operator[], which the assertions below
        // catch.
        kavrin::Object* source = instances[c.source];
        Panel* listener = reinterpret_cast<Panel*>(instances[c.listener]);
        ASSERT_NE(nullptr, source);
        ASSERT_NE(nullptr, listener);
        // The listener's own reference back to the source, read after the source.
        if (std::string(c.source) == "Second")
            EXPECT_EQ(reinterpret_cast<Panel*>(source), listener->m_Other);
        else
            EXPECT_EQ(source, &listener->m_CanvasComponent->base.header);

        g_PanelCalls.clear();
        // The name of the source selects the branch: only the first case has a source called
        // Second, so a new case needs to fit one of the two branches.
        if (std::string(c.source) == "Second")
        {
            ValueEvent* event = reinterpret_cast<Panel*>(source)->m_OnValue;
            kavrin::Method* invoke = kavrin_class_get_method_from_name(kavrin_object_get_class(&event->base.base.header), "Invoke", 1);
            ASSERT_NE(nullptr, invoke);
            float argument = 4.5f;
            void* args[] = {&argument};
            kavrin::Object* raised = nullptr;
            kavrin_runtime_invoke(invoke, event, args, &raised);
            EXPECT_EQ(nullptr, raised);
        }
        else
        {
            App::ToggleBase* toggle = reinterpret_cast<App::ToggleBase*>(source);
            ASSERT_NE(nullptr, toggle->onValueChanged);
            // Goes through the toggle's own setter instead of invoking the event. The scene stores
            // isOn as false, so setting true is a change, and the listener receives that state as
            // "on".
            App::ToggleBase_SetIsOn(toggle, true);
        }
        // Compares the whole list, so a listener that is called twice fails as well as one that is
        // not called.
        EXPECT_EQ(std::vector<std::string>{c.expectedCall}, g_PanelCalls);

        // Inside the loop, because the next case creates a manager of its own and searches again
        // for behaviours by type.
        GetSceneManager().ReleaseAllScenes();
        WaitForDeleteBatchesCompleted();
        DestroySingleObject(manager);
    }
}

// One fault per scene, each with the exact place and wording expected. Faults in a line's own text
// name level0.txt and the line; those found once objects and assets are looked up name level0, and
// an object made twice is reported without a line.
TEST_F(SceneScripts, BadUILinesAndReferencesAreRefusedWithTheirLine)
{
    struct Case
    {
        const char* scene;
        const char* error;
    };
    // Several cases sit one step past a limit: alpha 1.01, sorting order 32768, font size 501,
    // texture width 1025. The sprite's rect 1,0,2,2 fails because 1 + 2 is 3 and its texture is 2
    // wide. Order counts as well: a sprite can only use a texture made on an earlier line.
    const Case cases[] = {
        {"A - 0 0 0 anchorMin=0.5\n", "level0.txt:1: the object 'A' anchorMin: '0.5' is not a usable value (expected x,y)"},
        {"A - 0 0 0 sizeDelta=1,2,3\n", "level0.txt:1: the object 'A' sizeDelta: '1,2,3' is not a usable value (expected width,height)"},
        {"A - 0 0 0 pivot=nan,0\n", "level0.txt:1: the object 'A' pivot: 'nan,0' is not a usable value (expected x,y)"},
        {"A - 0 0 0 pivot=0,0 pivot=1,1\n", "level0.txt:1: the object 'A' gives pivot twice"},
        {"A - 0 0 0\nA - 0 0 0\n", "level0: the game object 'A' is made twice"},
        {"A - 0 0 0\n= A Canvas renderMode=3\n", "level0.txt:2: Canvas renderMode: '3' is not a usable value"},
        {"A - 0 0 0\n= A Canvas renderMode=2\n= A CanvasGroup alpha=1.01\n", "level0.txt:3: CanvasGroup alpha: '1.01' is not a usable value"},
        {"A - 0 0 0\n= A Canvas sortingOrder=32768\n", "level0.txt:2: Canvas sortingOrder: '32768' is not a usable value"},
        {"A - 0 0 0\n= A Canvas scaleFactor=0\n", "level0.txt:2: Canvas scaleFactor: '0' is not a usable value"},
        {"A - 0 0 0\n= A CanvasRenderer cull=1\n", "level0.txt:2: CanvasRenderer has no setting 'cull'"},
        {"font F face=Comic\n", "level0.txt:1: the font 'F': expected face=DejaVuSans, face=DejaVuSansBold or face=static"},
        {"font F face=static size=501\n", "level0.txt:1: the font 'F': size must be a whole number from 1 to 500, found '501'"},
        {"texture T width=1025 height=1\n", "level0.txt:1: the texture 'T': width must be a whole number from 1 to 1024"},
        {"texture T width=4 height=4 shape=ring\n", "level0.txt:1: the texture 'T': shape must be disc, found 'ring'"},
        {"texture T file=Textures/Stripes.png shape=disc\n", "level0.txt:1: the texture 'T': a texture comes from a file or from width, height and color, not both"},
        {"texture T width=2 height=2\ntexture T width=2 height=2\n", "level0.txt:2: the texture 'T': the name is taken by another asset of this scene"},
        {"texture T width=2 height=2\nsprite S texture=T rect=1,0,2,2\n", "level0.txt:2: the sprite 'S': rect must be x,y,width,height inside the texture, found '1,0,2,2'"},
        {"sprite S texture=Nothing\n", "level0.txt:1: the sprite 'S': texture= must name a texture made earlier in this scene"},
        {"A - 0 0 0\n+ A SceneScriptTests.Panel {\"m_Target\": {\"$object\": \"B\"}}\n",
         "level0:2: the fields of SceneScriptTests.Panel: a reference names no game object of this scene: 'B'"},
        {"A - 0 0 0\n+ A SceneScriptTests.Panel {\"m_CanvasComponent\": {\"$object\": \"A\", \"$component\": \"Canvas\"}}\n",
         "level0:2: the fields of SceneScriptTests.Panel: the game object 'A' has no component 'Canvas'"},
        {"A - 0 0 0\n+ A SceneScriptTests.Panel {\"m_Font\": {\"$asset\": \"Sans\"}}\n",
         "level0:2: the fields of SceneScriptTests.Panel: no asset 'Sans' is made in this scene"},
        {"A - 0 0 0\n+ A SceneScriptTests.Panel {\"m_Target\": {\"$thing\": \"A\"}}\n",
         "level0:2: the fields of SceneScriptTests.Panel: a reference takes \"$object\" (and \"$component\") or \"$asset\", not \"$thing\""},
        {"A - 0 0 0\n+ A SceneScriptTests.Panel {\"m_Target\": {\"$object\": \"A\", \"$object\": \"A\"}}\n",
         "level0:2: the fields of SceneScriptTests.Panel: a reference gives \"$object\" twice"},
        {"A - 0 0 0\n+ A SceneScriptTests.Panel {\"m_Target\": {\"$object\": 5}}\n",
         "level0:2: the fields of SceneScriptTests.Panel: a reference is not an object of \"$...\": \"name\" pairs"},
    };
    for (const Case& c : cases)
    {
        // The scene text is the only thing that identifies a case, so it is attached to each
        // failure.
        SCOPED_TRACE(c.scene);
        std::string error;
        LogCapture log;
        EXPECT_FALSE(Build(c.scene, &error, kUISettings));
        EXPECT_NE(std::string::npos, error.find(c.error)) << error;
    }
    // Each limit itself still builds; a reference-like text inside a string is left alone.
    std::string error;
    LogCapture log;
    // The sprite's rect ends exactly at the texture's edge: 1022 + 2 = 1024. The string under "s"
    // reads {"$object": 1} once unescaped; taken as a reference it would be refused for its
    // number, so a successful build shows that strings are not searched for references.
    EXPECT_TRUE(Build("A - 0 0 0 pivot=0,1\n= A Canvas sortingOrder=32767 scaleFactor=0.5\n= A CanvasGroup alpha=1\n"
                      "font F face=static size=500\ntexture T width=1024 height=2\nsprite S texture=T rect=1022,0,2,2\n"
                      "+ A SceneScriptTests.Panel {\"m_Colors\": {\"m_FadeDuration\": 0}, \"s\": \"{\\\"$object\\\": 1}\"}\n",
                      &error, kUISettings))
        << error;
}
// Puts a Waker on a root object and on its child, so that neither level of the hierarchy may be
// woken during the build.
TEST_F(SceneScripts, TheBuilderRunsNoScriptOfTheSceneAndStoresTheAuthoredValues)
{
    if (!ScriptComponentsCarryScripts())
        GTEST_SKIP() << "script components do not serialize a script in this build";
    std::string error;
    g_WakerAwakes = 0;
    ASSERT_TRUE(Build("Body - 0 0 0\nChild Body 0 1 0\n+ Body SceneScriptTests.Waker {\"count\": 324478056}\n"
                      "+ Child SceneScriptTests.Waker {\"count\": 324478056}\n",
                      &error))
        << error;
    // Checked straight after the build and before any load, so a call counted here could only come
    // from the builder.
    EXPECT_EQ(0, g_WakerAwakes);
    std::ifstream in(m_Folder / "Data/level0", std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The authored 324478056 as a little-endian integer, low byte first. Its four bytes all
    // differ, which makes a chance match elsewhere in the file unlikely.
    const uint8_t authored[] = {0x68, 0x24, 0x57, 0x13};    // 0x13572468
    const uint8_t changed[] = {0x5A, 0x5A, 0x5A, 0x5A};
    EXPECT_NE(file.end(), std::search(file.begin(), file.end(), std::begin(authored), std::end(authored)));
    // The two searches complement each other: the first shows that the authored value was written,
    // this one that no instance was stored with the value from Awake.
    EXPECT_EQ(file.end(), std::search(file.begin(), file.end(), std::begin(changed), std::end(changed)));
}

TEST_F(SceneScripts, EveryBuildSceneIsBuiltFromItsOwnSourceAndItsMessagesNameIt)
{
    // Three scene lines, so three levels: the first is built from level0.txt, the second from
    // level1.txt and the third from level2.txt.
    const std::string settings = "[BuildSettings]\nscene = Assets/Boot.zolva\nscene = Assets/Start.zolva\nscene = Assets/Main.zolva\n"
                                 "m_Version = 2018.2.8f1\n[MonoManager]\nassemblies = ZolvaEngine.dll:0, ZolvaEngine.CoreModule.dll:4, "
                                 "SceneScriptTests.dll:0\n";
    std::filesystem::create_directories(m_Folder / "src");
    // Written directly, since Build only produces level0.txt. It stays in place for all three
    // builds below.
    std::ofstream(m_Folder / "src/level1.txt") << "Start - 0 0 0\n+ Start SceneScriptTests.Waker {\"count\": 1}\n";
    std::string error;
    {
        // level0 and level1 have their sources at this point, so the error has to name the one
        // file that cannot be read.
        LogCapture log;
        EXPECT_FALSE(Build("Boot - 0 0 0\n", &error, settings)) << "level2.txt is missing";
        EXPECT_NE(std::string::npos, error.find("cannot read " + std::string(m_Folder / "src/level2.txt"))) << error;
    }
    {
        // Now the file exists but has a bad value on its second line; the message has to carry
        // level2.txt and not the name of the first level.
        std::ofstream(m_Folder / "src/level2.txt") << "Main - 0 0 0\n= Main Light type=9\n";
        LogCapture log;
        EXPECT_FALSE(Build("Boot - 0 0 0\n", &error, settings));
        EXPECT_NE(std::string::npos, error.find("level2.txt:2: Light type: '9' is not a usable value")) << error;
    }
    // Opening the file again truncates it, so nothing of the faulty text remains.
    std::ofstream(m_Folder / "src/level2.txt") << "Main - 0 0 0\nMainCamera Main 0 0 -3\n= MainCamera Camera\n";
    ASSERT_TRUE(Build("Boot - 0 0 0\n", &error, settings)) << error;
    // This check also gives the negative ones below their meaning: holds returns false for a file
    // it cannot open, just as for one without the text.
    for (const char* file : {"level0", "level1", "level2"})
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(std::string(m_Folder / "Data")) / file)) << file;
    // Each level holds the objects of its own source and the script assets its components use.
    auto holds = [&](const char* file, const std::string& text) {
        std::ifstream in(std::filesystem::path(std::string(m_Folder / "Data")) / file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return bytes.find(text) != std::string::npos;
    };
    EXPECT_TRUE(holds("level0", "Boot"));
    EXPECT_FALSE(holds("level0", "Start"));
    EXPECT_TRUE(holds("level1", "Start"));
    EXPECT_TRUE(holds("level1", "Waker")) << "its script asset";
    EXPECT_TRUE(holds("level2", "MainCamera"));
    EXPECT_FALSE(holds("level2", "Boot"));
}

TEST_F(SceneScripts, StartPicturesAreDrawnPerLanguageAndBadEntriesAreRefused)
{
    // The section is appended to valid settings, so a refusal can only come from the picture
    // lines.
    const std::string base = std::string(kSettings) + "[StartPictures]\n";
    struct Case
    {
        const char* lines;
        const char* error;    // empty: it builds
    };
    // The size limits are tried from both sides: 4096 builds, 4097 and 0 do not. A language code
    // becomes part of the asset path, as in "StartPictures/de-CH", and characters such as '.' and
    // '/' are refused in it. A comma after the third colour value is an error too.
    const Case cases[] = {
        {"size = 1,1\nen = 0,0,0\n", ""},
        {"size = 4096,1\nen = 1,1,1\n", ""},
        {"size = 4097,1\nen = 1,1,1\n", "[StartPictures] size: '4097,1' is not <width>,<height> in whole pixels from 1 to 4096"},
        {"size = 0,8\n", "[StartPictures] size: '0,8' is not <width>,<height> in whole pixels from 1 to 4096"},
        {"size = 8.5,8\n", "[StartPictures] size: '8.5,8' is not <width>,<height> in whole pixels from 1 to 4096"},
        {"../x = 0,0,0\n", "[StartPictures] '../x': a language code is letters, digits, '_' and '-'"},
        {"de = 0,0\n", "[StartPictures] de: '0,0' is not a colour r,g,b from 0 to 1"},
        {"de = 0,0,1.01\n", "[StartPictures] de: '0,0,1.01' is not a colour r,g,b from 0 to 1"},
        {"de = 0,0,1,\n", "[StartPictures] de: '0,0,1,' is not a colour r,g,b from 0 to 1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lines);
        std::string error;
        LogCapture log;
        const bool built = Build("Body - 0 0 0\n", &error, base + c.lines);
        // An empty expected message stands for a build that must succeed, so both outcomes share
        // this one comparison.
        EXPECT_EQ(c.error[0] == '\0', built) << error;
        if (c.error[0] != '\0')
        {
            // The whole message is compared here, not searched for, so text added before or after
            // it fails the test.
            EXPECT_EQ(c.error, error);
        }
    }

    // The picture itself: the ground colour around and inside the heart, the outline colour on the
    // centre column between 0.88 and 1 of the heart's radius (0.3 of the height) above and below
    // the centre, where the heart's curve crosses the column.
    std::map<std::string, std::string> section = {{"size", "200,100"}, {"en", "0.2,0.4,0.6"}, {"de-CH", "1,0,0"}};
    std::vector<ContentBuilder::ResourceAsset> assets;
    std::string error;
    // Called directly, without a build, so that the texels can be read from the textures it
    // returns.
    ASSERT_TRUE(ContentBuilder::MakeStartPictures(section, assets, &error)) << error;
    // "size" sets the dimensions and makes no picture. The map iterates in key order, so de-CH
    // comes before en although it was listed after it.
    ASSERT_EQ(2u, assets.size());
    EXPECT_EQ("StartPictures/de-CH", assets[0].path);
    EXPECT_EQ("StartPictures/en", assets[1].path);
    Texture2D* en = dynamic_zolva_cast<Texture2D>(assets[1].object);
    ASSERT_NE(nullptr, en);
    ASSERT_EQ(200, en->GetDataWidth());
    ASSERT_EQ(100, en->GetDataHeight());
    ImageRef pixels;
    // The pointer refers to the texture's own pixels, so it may only be used until the textures
    // are destroyed at the end.
    ASSERT_TRUE(en->GetWriteImageReference(&pixels, 0, 0));
    auto texel = [&](int x, int y) {
        // Steps from row to row by rowBytes, which need not equal 4 times the width; within a row
        // each texel takes 4 bytes, read as r, g, b, a.
        const uint8_t* p = pixels.data + (std::ptrdiff_t)y * pixels.rowBytes + 4 * x;
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    // The authored colour in bytes: 0.2, 0.4 and 0.6 times 255 are 51, 102 and 153. The outline is
    // opaque white.
    const std::vector<int> ground = {51, 102, 153, 255}, outline = {255, 255, 255, 255};
    EXPECT_EQ(ground, texel(0, 0));
    EXPECT_EQ(ground, texel(199, 99));
    EXPECT_EQ(ground, texel(100, 50)) << "only the outline is drawn";
    // Radius 30 texels: the outline runs from 26.4 to 30 texels off the centre (texel centres at
    // y + 0.5 - 50).
    EXPECT_EQ(outline, texel(99, 50 + 27));
    // Row 21 has its centre at 21.5, which is 28.5 from the middle and so inside the band. Columns
    // 99 and 100 lie half a texel to either side of the centre line, and the checks use both.
    EXPECT_EQ(outline, texel(100, 50 - 29));
    // 75.5 - 50 = 25.5, just short of the band's inner edge at 26.4.
    EXPECT_EQ(ground, texel(100, 50 + 25)) << "inside the outline";
    // 81.5 - 50 = 31.5, past the outer edge at 30.
    EXPECT_EQ(ground, texel(100, 50 + 31)) << "outside the heart";
    // The textures belong to the caller once MakeStartPictures has returned them, so the test
    // destroys them itself.
    for (const ContentBuilder::ResourceAsset& asset : assets)
        DestroySingleObject(asset.object);
}
}

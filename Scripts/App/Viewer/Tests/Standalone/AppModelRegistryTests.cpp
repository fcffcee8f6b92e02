// The model registry and the selection manager over real game objects, in their own process: the
// set-up pass (part keys, handles, layers, tags, the three materials), the layered tables a loaded
// model pushes and its unload drops (base tables and colour counter back), the loads that finish at
// once or fail with a log line, the configuration readers and their refusals, the selection events
// with the has-selection edges, taps, and the default pick handler's quantising. Scenes and
// resources are stand-ins registered under their binding texts; the colour picker is a test class
// with the members the registry calls by name.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/App/Onboarding/InputLock.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Boot/StartScreen.h"
#include "Scripts/App/Viewer/ModelLoader.h"
#include "Scripts/App/Viewer/ModelRegistry.h"
#include "Scripts/App/Base/NameUtil.h"
#include "Scripts/App/Viewer/PartPickMode.h"
#include "Scripts/App/Viewer/SelectionManager.h"
#include "Scripts/App/Viewer/SequencePlayer.h"
#include "Scripts/App/Testing/AppTestObjects.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

// Runs the model registry, the selection manager, the pick handler and a sequence player on native
// objects, with the scene, resource and text calls replaced by functions that answer from global
// tables. The suite set-up starts the runtime and then installs those functions; the per-test
// set-up clears the tables, wakes a registry component and gives it a fake colour picker. Tests
// build trees whose names use the '~' separator, run the set-up pass or a load coroutine, and read
// the registry's tables, the picker's counters, the recorded events and the log. AppSelection
// extends the fixture with a selection manager, listeners and a prepared model.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

// Declared ahead of its registration because FakePicker_TryFind creates instances of this class.
KAVRIN_DECLARE_CLASS(RegistryTests_FakeEntry);
KAVRIN_DECLARE_CLASS(ZolvaEngine_TextAsset);

namespace RegistryTests
{
const char kAssembly[] = "RegistryTests.dll";
using scripttest::Utf8;

// ---- the stand-in colour picker: a counter, an overlay that restores it, a table of keys ----
struct FakeEntry
{
    kavrin::Object header;
    ZolvaEngine::GameObject* target;
};

// While no overlay is open, savedIndex follows index; during an overlay it stands still, and the
// end of the overlay copies it back. With two base parts both are 2, two overlay parts take index
// to 4, and EndOverlay returns it to 2. The begins and ends counters let tests see how often a
// level was opened and closed.
struct FakePicker
{
    kavrin::Object header;
    int32_t index;
    int32_t savedIndex;
    int32_t begins;
    int32_t ends;
    bool overlay;
};

// Script wrappers of the two shaders the fixture makes anew in each SetUp; the picker's getters
// return whatever is stored here at the time of the call.
kavrin::Object* g_PickShader = nullptr;
kavrin::Object* g_FadeShader = nullptr;
std::map<int32_t, ZolvaEngine::GameObject*> g_BaseKeys;     // red step / 15 to part
// Searched before the base keys and emptied when an overlay begins and when it ends.
std::map<int32_t, ZolvaEngine::GameObject*> g_OverlayKeys;
std::vector<std::string> g_Assigned;                        // "name r" per AssignColor call

// Counts up before it builds the colour, so the first one has red 15/255 and red 0 is never handed
// out by a picker that starts at 0. That leaves 0 free to mean "no pick colour yet" in
// AssignColor.
ZolvaEngine::Color FakePicker_NextColor(FakePicker* self)
{
    ++self->index;
    if (!self->overlay)
        self->savedIndex = self->index;
    return {static_cast<float>(self->index * 15) / 255.0f, 0, 0, 1};
}

// A material without a pick colour (r = 0) takes the new one; a coloured one is shared.
bool FakePicker_AssignColor(FakePicker* self, ZolvaEngine::GameObject* part, ZolvaEngine::Vector3& key, float r, float, float)
{
    // The key is on the 0 to 255 scale, unlike the colour from NextColor, and comes from the
    // current index rather than from r. Parts that share an already coloured material therefore
    // still get different keys.
    key = {static_cast<float>(self->index * 15), 0, 0};
    // Adding 0.5 rounds to the nearest whole number. Without it a red of 15/255 that lands just
    // under 15 in float arithmetic would be recorded as 14.
    g_Assigned.push_back(Utf8(ZolvaEngine::Object_get_name(&part->base)) + " " + std::to_string(static_cast<int>(r * 255.0f + 0.5f)));
    (self->overlay ? g_OverlayKeys : g_BaseKeys)[self->index] = part;
    return r == 0.0f;
}

// The index runs on, so the overlay's colours differ from the base's. Nothing has to be saved
// here, since NextColor has kept savedIndex up to date until now.
void FakePicker_BeginOverlay(FakePicker* self)
{
    ++self->begins;
    self->overlay = true;
    g_OverlayKeys.clear();
}

// Harmless without a preceding BeginOverlay: outside an overlay savedIndex equals index, so the
// counter keeps its value. An unload with no open level can therefore still count as an end.
void FakePicker_EndOverlay(FakePicker* self)
{
    ++self->ends;
    self->overlay = false;
    self->index = self->savedIndex;
    g_OverlayKeys.clear();
}

// Accepts exact multiples of 15 in x with y and z at 0. For x = 45 the step is 3 and 3 * 15
// matches; for x = 47 the division also gives 3, but 45 is not 47 and the result is null. The
// overlay is asked first, so a part of a loaded model hides a base part with the same step.
ZolvaEngine::GameObject* FakePickerLookup(ZolvaEngine::Vector3 key)
{
    const int32_t step = static_cast<int32_t>(key.x) / 15;
    if (key.y != 0 || key.z != 0 || static_cast<float>(step * 15) != key.x)
        return nullptr;
    if (auto found = g_OverlayKeys.find(step); found != g_OverlayKeys.end())
        return found->second;
    if (auto found = g_BaseKeys.find(step); found != g_BaseKeys.end())
        return found->second;
    return nullptr;
}

bool FakePicker_Contains(FakePicker*, ZolvaEngine::Vector3 key) { return FakePickerLookup(key) != nullptr; }

bool FakePicker_TryFind(FakePicker*, ZolvaEngine::Vector3 key, kavrin::Object*& entry)
{
    ZolvaEngine::GameObject* part = FakePickerLookup(key);
    // Written before the miss is known, so the caller gets null rather than an old value along
    // with the false result.
    entry = nullptr;
    if (part == nullptr)
        return false;
    auto* made = reinterpret_cast<FakeEntry*>(kavrin_object_new(RegistryTests_FakeEntry));
    made->target = part;
    entry = &made->header;
    return true;
}

kavrin::Object* FakePicker_get_PickShader(FakePicker*) { return g_PickShader; }
kavrin::Object* FakePicker_get_FadeShader(FakePicker*) { return g_FadeShader; }
float FakePicker_get_FadeAlpha(FakePicker*) { return 0.5f; }

// ---- records of callbacks and events ----
std::vector<std::string> g_Events;
void Recorder_Done() { g_Events.push_back("done"); }
// The quotes make an empty name visible as name '', which is what clearing a selection raises.
void Recorder_Name(kavrin::Object*, kavrin::Object* name) { g_Events.push_back("name '" + Utf8(reinterpret_cast<kavrin::String*>(name)) + "'"); }
// Null is a regular value here: it announces that no part is current any more, and is recorded as
// "object none".
void Recorder_Object(kavrin::Object*, kavrin::Object* object)
{
    g_Events.push_back(object == nullptr ? std::string("object none")
                                         : "object " + Utf8(ZolvaEngine::Object_get_name(reinterpret_cast<ZolvaEngine::Object*>(object))));
}
void Recorder_Has(kavrin::Object*, bool has) { g_Events.push_back(has ? "has true" : "has false"); }
// Holds no state of its own, because the callbacks write to g_Events. An instance is still needed
// as the target of the three non-static methods.
struct Recorder
{
    kavrin::Object header;
};

// ---- stand-in engine: scenes, resources, asset release ----
std::vector<std::string> g_SceneLoads;
// Text by resource path. A path that is not in the table loads as null, which is how the "is
// missing" log lines of the registry come about.
std::map<std::string, std::string> g_Texts;
// Links an asset object made by StandInLoad to its text, so that StandInText can answer for it
// later.
std::map<kavrin::Object*, std::string> g_TextOfAsset;
int g_Unloads = 0;
intptr_t g_NextNative = 0x20000;

kavrin::Object* StandInSceneLoad(kavrin::String* name, int32_t, bool, bool)
{
    // The name is recorded before the load fails, so a test can tell a load that was tried from
    // one that was refused beforehand.
    g_SceneLoads.push_back(Utf8(name));
    return nullptr;    // no such scene in the build
}
kavrin::Object* StandInLoad(kavrin::String* path, kavrin::corlib::TypeObject*)
{
    auto found = g_Texts.find(Utf8(path));
    if (found == g_Texts.end())
        return nullptr;
    kavrin::Object* asset = kavrin_object_new(ZolvaEngine_TextAsset);
    // Gives the new asset its own nonzero m_CachedPtr; the first one is 0x20100. There is no
    // native object behind the value, which is why the text comes from StandInText.
    reinterpret_cast<ZolvaEngine::Object*>(asset)->m_CachedPtr = (g_NextNative += 0x100);
    g_TextOfAsset[asset] = found->second;
    return asset;
}
kavrin::String* StandInText(kavrin::Object* asset) { return kavrin_string_new(g_TextOfAsset[asset].c_str()); }
kavrin::Object* StandInUnloadUnused()
{
    ++g_Unloads;
    return nullptr;
}
void StandInPriority(int32_t) {}
kavrin::Object* StandInLoadAsync(kavrin::String* path, kavrin::corlib::TypeObject*)
{
    // Goes into the same list as the scene loads, with a prefix. One comparison then shows the
    // order and the kind of the loads together.
    g_SceneLoads.push_back("resource " + Utf8(path));
    return nullptr;    // no such resource
}
void StandInUnloadAsset(kavrin::Object*) {}
}

// The descriptions in these registrations carry the member names. The registry reaches the picker
// through such names, and the fixture looks up "OnName" and "Done" the same way, so a changed text
// breaks its lookup at run time, not at compile time.
KAVRIN_BEGIN_CLASS(RegistryTests_FakeEntry, RegistryTests::FakeEntry, RegistryTests::kAssembly, "public class RegistryTests.FakeEntry")
    KAVRIN_FIELD(target, "public")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(RegistryTests_FakePicker, RegistryTests::FakePicker, RegistryTests::kAssembly, "public class RegistryTests.FakePicker")
    KAVRIN_FIELD(index, "public")
    KAVRIN_FIELD(savedIndex, "public")
    KAVRIN_FIELD(begins, "public")
    KAVRIN_FIELD(ends, "public")
    KAVRIN_FIELD(overlay, "public")
    KAVRIN_METHOD(RegistryTests::FakePicker_NextColor, "public NextColor()")
    KAVRIN_METHOD(RegistryTests::FakePicker_AssignColor, "public AssignColor(part, out key, r, g, b)")
    KAVRIN_METHOD(RegistryTests::FakePicker_BeginOverlay, "public BeginOverlay()")
    KAVRIN_METHOD(RegistryTests::FakePicker_EndOverlay, "public EndOverlay()")
    KAVRIN_METHOD(RegistryTests::FakePicker_Contains, "public Contains(key)")
    KAVRIN_METHOD(RegistryTests::FakePicker_TryFind, "public TryFind(key, out entry)")
    KAVRIN_METHOD(RegistryTests::FakePicker_get_PickShader, "public ZolvaEngine.Shader get_PickShader()")
    KAVRIN_METHOD(RegistryTests::FakePicker_get_FadeShader, "public ZolvaEngine.Shader get_FadeShader()")
    KAVRIN_METHOD(RegistryTests::FakePicker_get_FadeAlpha, "public get_FadeAlpha()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(RegistryTests_Recorder, RegistryTests::Recorder, RegistryTests::kAssembly, "public class RegistryTests.Recorder")
    KAVRIN_METHOD(RegistryTests::Recorder_Done, "public static Done()")
    KAVRIN_METHOD(RegistryTests::Recorder_Name, "public OnName(object name)")
    KAVRIN_METHOD(RegistryTests::Recorder_Object, "public OnObject(object part)")
    KAVRIN_METHOD(RegistryTests::Recorder_Has, "public OnHas(has)")
KAVRIN_END_CLASS()

namespace RegistryTests
{
// Keeps three kinds of things alive: game objects in m_Objects, shaders and materials in m_Owned,
// and script objects, which a raw pointer in a test does not keep from being collected, through
// the handles in m_Handles.
class AppModelRegistry : public testing::Test
{
protected:
    // AppSelection inherits this function, and GoogleTest calls it for that suite as well, hence
    // the guard inside.
    static void SetUpTestSuite()
    {
        // Once per process, whichever suite runs first: starting the runtime again would register
        // the engine's natives over the stand-ins below.
        static bool s_ProcessReady = false;
        if (s_ProcessReady)
            return;
        // Set before the start-up, so a failed assertion below does not lead to a second start by
        // the other suite.
        s_ProcessReady = true;
        StartScriptingWithObjectLayerForTests(kAssembly, 0, {.tagManager = true});
        ASSERT_EQ(0, kavrin_startup_error_count());
        TagManager& tags = *GetTagManager();
        // The numbers are tied to the layer test, which expects LayerForName to give 8, 9 and 10
        // for normal, bone and skin names. Change them together.
        tags.RegisterLayer(8, App::kLayerNormal);
        tags.RegisterLayer(9, App::kLayerBones);
        tags.RegisterLayer(10, App::kLayerSkin);
        tags.RegisterLayer(11, App::kLayerSelected);
        tags.RegisterTag(TagManager::kFirstUserTag, App::kLeafTag);
        tags.RegisterTag(TagManager::kFirstUserTag + 1, App::kRendererTag);
        kavrin::AddInternalCall("ZolvaEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal", &StandInSceneLoad);
        kavrin::AddInternalCall("ZolvaEngine.Resources::Load", &StandInLoad);
        kavrin::AddInternalCall("ZolvaEngine.Resources::UnloadAsset", &StandInUnloadAsset);
        kavrin::AddInternalCall("ZolvaEngine.Resources::LoadAsyncInternal", &StandInLoadAsync);
        kavrin::AddInternalCall("ZolvaEngine.Resources::UnloadUnusedAssets", &StandInUnloadUnused);
        kavrin::AddInternalCall("ZolvaEngine.TextAsset::get_text", &StandInText);
        kavrin::AddInternalCall("ZolvaEngine.Application::set_backgroundLoadingPriority", &StandInPriority);
    }

    // Starts from empty state, then makes the shaders, wakes the registry and gives it the picker
    // last. The registry's waking step thus runs without a picker, and everything after SetUp runs
    // with one.
    void SetUp() override
    {
        App::ModelRegistry_ResetForTests();
        App::SelectionManager_ResetForTests();
        App::InputLock_ResetForTests();
        g_BaseKeys.clear();
        g_OverlayKeys.clear();
        g_Assigned.clear();
        g_Events.clear();
        g_SceneLoads.clear();
        g_Texts.clear();
        g_Unloads = 0;
        m_PickShader = Own(MakeShader("Hidden/PickColour"));
        m_FadeShader = Own(MakeShader("Zolva/Faded"));
        g_PickShader = Wrap(m_PickShader);
        g_FadeShader = Wrap(m_FadeShader);
        {
            LogCapture quiet;    // no resources: the alias table is missing
            GameObject& holder = Make("Registry");
            m_Registry = Add<App::ModelRegistry>(holder, App_ModelRegistry);
        }
        m_Picker = reinterpret_cast<FakePicker*>(kavrin_object_new(RegistryTests_FakePicker));
        // The picker is created on the script heap and m_Picker is a plain pointer, so the handle
        // is what guarantees that it stays alive for the whole test.
        m_Handles.push_back(kavrin_gchandle_new(&m_Picker->header, false));
        App::ModelRegistry_set_ColorPicker(m_Registry, &m_Picker->header);
    }

    // The order follows the references: game objects first, because their renderers point at the
    // materials in m_Owned, then those materials and shaders, then the handles. The registry and
    // selection state is reset once the components are gone.
    void TearDown() override
    {
        m_Objects.DestroyAll();
        for (Object* object : m_Owned)
            DestroySingleObject(object);
        m_Owned.clear();
        for (uint32_t handle : m_Handles)
            kavrin_gchandle_free(handle);
        m_Handles.clear();
        App::ModelRegistry_ResetForTests();
        App::SelectionManager_ResetForTests();
    }

    // Registers the object for destruction in TearDown and returns the same pointer, so it can
    // wrap a creating call in place.
    template <class T>
    T* Own(T* object)
    {
        m_Owned.push_back(object);
        return object;
    }

    static Shader* MakeShader(const char* name)
    {
        Shader* shader = CreateObjectFromCode<Shader>();
        shader->SetName(name);
        return shader;
    }

    ::Material* MakeMaterial(Shader* shader, float pickRed = 0.0f)
    {
        ::Material* material = Own(::Material::CreateMaterial(shader, 0));
        // Red 0 marks a material that has no pick colour yet; the first part using it then paints
        // it.
        material->SetColor(PropertyNameToID(App::kPickColorProperty), ColorRGBAf(pickRed, 0, 0, 1));
        // The faded copy takes over this property with another alpha, so it has to be present on
        // the authored material.
        material->SetColor(PropertyNameToID("_Color"), ColorRGBAf(0.8f, 0.1f, 0.1f, 1));
        return material;
    }

    GameObject& Make(const char* name, Transform* parent = nullptr) { return *m_Objects.Make(name, parent, "Transform").GetGameObject(); }

    // Unlike Make, this does not record the object for clean-up. It relies on a parent held by
    // m_Objects, with which it is destroyed.
    GameObject& MakeDrawn(const char* name, Transform* parent, ::Material* material)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", "MeshRenderer", nullptr);
        gameObject->QueryComponent<Transform>()->SetParent(parent, false);
        Renderer* renderer = gameObject->QueryComponent<Renderer>();
        // The slot has to exist before a material is stored at index 0.
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<::Material>(material), 0);
        return *gameObject;
    }

    // Binds the class, fetches the script instance and then adds the component. The pointer
    // returned is the instance that was woken, so fields a test sets on it afterwards are seen by
    // later calls but not by the waking step.
    template <class T>
    T* Add(GameObject& gameObject, kavrin::Class* klass)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(klass);
        T* script = reinterpret_cast<T*>(behaviour->GetInstance());
        gameObject.AddComponentInternal(behaviour);    // wakes it
        return script;
    }

    static kavrin::Object* Wrap(Object* object) { return static_cast<kavrin::Object*>(ScriptingWrapperFor(object)); }
    static ZolvaEngine::GameObject* G(GameObject& g) { return reinterpret_cast<ZolvaEngine::GameObject*>(Wrap(&g)); }
    static ZolvaEngine::Transform* T(GameObject& g) { return reinterpret_cast<ZolvaEngine::Transform*>(Wrap(g.QueryComponent<Transform>())); }
    static Transform* N(GameObject& g) { return g.QueryComponent<Transform>(); }
    static kavrin::String* S(const char* text) { return kavrin_string_new(text); }
    // Goes from the wrapper over its instance ID to the native object, so it gives null for a null
    // wrapper and also when the ID no longer belongs to a live object.
    static Object* Native(kavrin::Object* wrapper)
    {
        return wrapper != nullptr ? GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(wrapper)) : nullptr;
    }
    // Looks through the layers of the part table as the registry sees them, so a key in a loaded
    // model hides the same key in the base. A missing key gives null.
    App::PartRef* Handle(const char* key)
    {
        kavrin::Object* found = nullptr;
        return App::LayeredDictionary_TryGetValue(m_Registry->partTable, &S(key)->header, found) ? reinterpret_cast<App::PartRef*>(found) : nullptr;
    }
    // True means the coroutine has yielded and wants another step; false means that it has run to
    // its end.
    static bool Step(kavrin::IEnumerator* routine)
    {
        return scripttest::Invoke<bool>(kavrin_class_get_method_from_name(kavrin_object_get_class(&routine->header), "MoveNext", 0), routine);
    }
    // Makes a delegate on the static Recorder.Done. The helper builds a language-change handler,
    // which is cast to the general delegate type the loads take as their callback.
    static kavrin::corlib::Delegate* Done()
    {
        return reinterpret_cast<kavrin::corlib::Delegate*>(App::LanguageChangedHandler_For(RegistryTests_Recorder, "Done"));
    }
    static std::string Layer(GameObject& g) { return GetTagManager()->LayerToString(static_cast<int>(g.GetLayer())).c_str(); }
    static std::string Tag(GameObject& g) { return GetTagManager()->TagToString(g.GetTag()).c_str(); }

    App::ModelRegistry* m_Registry = nullptr;
    FakePicker* m_Picker = nullptr;
    Shader* m_PickShader = nullptr;
    Shader* m_FadeShader = nullptr;
    AppTesting::TestObjects m_Objects;
    std::vector<Object*> m_Owned;
    std::vector<uint32_t> m_Handles;
};

// ---- part keys and layers ----

TEST_F(AppModelRegistry, PartKeysTakeTheTextAfterTheFirstSeparatorAndKeepTheMarker)
{
    struct Case
    {
        const char* name;
        const char* key;
        const char* partName;    // NameUtil's last-segment rule, kept apart
    };
    // 'Heart~PT_Apex' has the marker after the separator already, so it is not added a second
    // time. A name without a separator gives an empty key, and the set-up test below shows that
    // such a node gets no table entry.
    const Case cases[] = {
        {"Heart~Ventricles", "Ventricles", "Ventricles"},
        {"Heart~PT_Apex", "PT_Apex", "PT_Apex"},
        {"PT_Lung~Left", "PT_Left", "PT_Left"},            // the name has the marker, the key gets it
        {"Chest~Heart~Apex", "Heart~Apex", "Apex"},        // two separators: first for keys, last for part names
        {"NoSeparator", "", "NoSeparator"},
        {"Trailing~", "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.key, Utf8(App::ModelRegistry_PartKey(S(c.name))));
        EXPECT_EQ(c.partName, Utf8(App::NameUtil_StripQualifier(S(c.name))));
    }
}

TEST_F(AppModelRegistry, LayerForNameReadsTheFragmentsWithoutCase)
{
    // 'Body~FAT' reaches the skin layer through its fragment, whatever the case of the letters.
    // 'Heart~Ventricles' matches no fragment and falls back to the normal layer, 8.
    const std::pair<const char*, int> cases[] = {
        {"Chest~Rib_3", 9}, {"BONE", 9}, {"Skin~Outer", 10}, {"Body~FAT", 10}, {"Heart~Ventricles", 8}, {"Ribskin", 9},    // bones first
    };
    for (const auto& [name, layer] : cases)
        EXPECT_EQ(layer, App::ModelRegistry_LayerForName(S(name))) << name;
}

TEST_F(AppModelRegistry, ContentNamesUseOnlyLettersDigitsUnderscoreAndDash)
{
    // The empty name is refused as well. Dots, slashes and spaces are refused because content
    // names become part of scene names and resource paths, such as 'Prefabs/Brain'. The accented
    // letter shows that just the plain A to Z letters count.
    const std::pair<const char16_t*, bool> cases[] = {
        {u"Heart", true}, {u"lung_2-left", true}, {u"", false}, {u"../etc", false}, {u"a b", false}, {u"a/b", false}, {u"\u00e9", false},
    };
    for (const auto& [name, ok] : cases)
        EXPECT_EQ(ok, App::ModelRegistry_IsContentName(name)) << Utf8(kavrin_string_new_utf16(name, std::char_traits<char16_t>::length(name)));
}

// ---- the set-up pass ----

TEST_F(AppModelRegistry, TheSetupPassGivesEachNodeItsKeyHandleLayerTagAndMaterials)
{
    Shader* diffuse = Own(MakeShader("Zolva/Diffuse"));
    // The set-up pass tells transparent parts by their shader, so the skin part drawn with this
    // one is expected to get no faded copy.
    Shader* glass = Own(MakeShader("Zolva/Transparent Diffuse"));
    // Found by its name: the test never passes it to SetupModel, yet the root must end up beneath
    // it.
    GameObject& parent = Make(App::kModelParentName);
    GameObject& root = Make("Extra");
    GameObject& heart = MakeDrawn("Heart~PT_Ventricles", N(root), MakeMaterial(diffuse));
    GameObject& skin = MakeDrawn("Skin~Skin", N(root), MakeMaterial(glass));
    GameObject& rib = MakeDrawn("Ribs~Rib1", N(root), MakeMaterial(diffuse));
    GameObject& loose = MakeDrawn("NoSeparator", N(root), MakeMaterial(diffuse));
    GameObject& group = Make("Heart~Valves", N(root));
    GameObject& valve = MakeDrawn("Valves~Mitral", N(group), MakeMaterial(diffuse));

    LogCapture log;
    ASSERT_TRUE(App::ModelRegistry_SetupModel(m_Registry, G(root)));
    EXPECT_EQ(N(parent), N(root)->GetParent()) << "hung under the model parent";

    // One expected state for each node after the pass. A node that is not drawn still has a handle
    // when its name gives a key, but it is not selectable.
    struct Case
    {
        GameObject* node;
        const char* key;    // "" for no entry
        bool drawn;
        const char* layer;
        const char* tag;
        bool faded;
    };
    const Case cases[] = {
        {&heart, "PT_Ventricles", true, App::kLayerNormal, App::kRendererTag, true},
        {&skin, "Skin", true, App::kLayerSkin, App::kRendererTag, false},    // transparent: no faded copy
        {&rib, "Rib1", true, App::kLayerBones, App::kRendererTag, true},
        {&loose, "", true, App::kLayerNormal, App::kRendererTag, true},
        {&group, "Valves", false, App::kLayerNormal, "Untagged", false},
        {&valve, "Mitral", true, App::kLayerNormal, App::kRendererTag, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.node->GetName());
        EXPECT_EQ(c.layer, Layer(*c.node));
        EXPECT_EQ(c.tag, Tag(*c.node));
        // For the node without a separator this asks for the empty key and must find nothing,
        // which shows that no entry is stored under "".
        App::PartRef* handle = Handle(c.key);
        if (c.key[0] == '\0')
        {
            EXPECT_EQ(nullptr, handle);
            continue;
        }
        ASSERT_NE(nullptr, handle);
        EXPECT_EQ(G(*c.node), App::PartRef_GetTarget(handle));
        EXPECT_EQ(c.drawn, App::PartRef_get_IsSelectable(handle));
        App::ComponentPartRef* selectable = App::ModelRegistry_FindPart(m_Registry, S(c.key));
        if (!c.drawn)
        {
            EXPECT_EQ(nullptr, selectable) << "a grouping node's handle is no drawn part";
            continue;
        }
        ASSERT_NE(nullptr, selectable);
        Renderer* renderer = c.node->QueryComponent<Renderer>();
        // The renderer keeps drawing the authored material, so the original must be that very
        // instance. The pick material must be another instance, since its shader and colour belong
        // to this part alone.
        auto* original = static_cast<::Material*>(Native(&selectable->originalMaterial->base.header));
        auto* pick = static_cast<::Material*>(Native(&selectable->pickMaterial->base.header));
        EXPECT_EQ(renderer->GetMaterialID(0), original->GetInstanceID()) << "the authored material is drawn";
        ASSERT_NE(nullptr, pick);
        EXPECT_NE(original, pick) << "the pick colour goes on the part's own copy";
        EXPECT_EQ(m_PickShader, pick->GetShader());
        if (c.faded)
        {
            ASSERT_NE(nullptr, selectable->fadedMaterial);
            auto* faded = static_cast<::Material*>(Native(&selectable->fadedMaterial->base.header));
            EXPECT_EQ(m_FadeShader, faded->GetShader());
            EXPECT_FLOAT_EQ(0.5f, faded->GetColor(PropertyNameToID("_Color")).a);
        }
        else
            EXPECT_EQ(nullptr, selectable->fadedMaterial);
    }
    // Every drawn node took a colour in walk order (the group took one too, and skipped it).
    EXPECT_EQ((std::vector<std::string>{"Heart~PT_Ventricles 0", "Skin~Skin 0", "Ribs~Rib1 0", "NoSeparator 0", "Valves~Mitral 0"}),
              g_Assigned);
    // The walk goes depth first: heart, skin, rib and loose take 1 to 4, and the valve inside the
    // group takes 5. A colour spent on the root or the group would show as a higher count.
    EXPECT_EQ(5, m_Picker->index) << "one colour per leaf: the root and the group take none";
    const float ventricles = static_cast<::Material*>(heart.QueryComponent<Renderer>()->GetMaterialPPtr(0))->GetColor(PropertyNameToID(App::kPickColorProperty)).r;
    EXPECT_FLOAT_EQ(15 / 255.0f, ventricles) << "the shared material carries its first part's colour";
}

TEST_F(AppModelRegistry, PartsSharingAMaterialKeepItsFirstColourAndEachHaveTheirOwn)
{
    Shader* diffuse = Own(MakeShader("Zolva/Diffuse"));
    ::Material* lungs = MakeMaterial(diffuse);
    GameObject& root = Make("Extra");
    GameObject& left = MakeDrawn("Lungs~LeftLung", N(root), lungs);
    GameObject& right = MakeDrawn("Lungs~RightLung", N(root), lungs);
    LogCapture log;
    ASSERT_TRUE(App::ModelRegistry_SetupModel(m_Registry, G(root)));
    // LeftLung finds red 0, so the shared material is painted with 15/255. RightLung then reads 15
    // from it and the picker answers false, which leaves the material as it is.
    EXPECT_EQ((std::vector<std::string>{"Lungs~LeftLung 0", "Lungs~RightLung 15"}), g_Assigned) << "the second sees the first's colour";
    EXPECT_FLOAT_EQ(15 / 255.0f, lungs->GetColor(PropertyNameToID(App::kPickColorProperty)).r) << "not repainted by the second";
    // Reads the red of the part's own pick copy. That colour comes from the picker's counter, so
    // the two parts stay distinguishable with 15/255 and 30/255 although the shared material shows
    // 15/255 for both.
    const auto ownRed = [&](const char* key) {
        auto* pick = static_cast<::Material*>(Native(&App::ModelRegistry_FindPart(m_Registry, S(key))->pickMaterial->base.header));
        return pick->GetColor(PropertyNameToID(App::kPickColorProperty)).r;
    };
    EXPECT_FLOAT_EQ(15 / 255.0f, ownRed("LeftLung"));
    EXPECT_FLOAT_EQ(30 / 255.0f, ownRed("RightLung"));
    (void)left;
    (void)right;
}

// ---- layers and unloading ----

TEST_F(AppModelRegistry, UnloadingAModelRestoresTheBaseTablesAndTheColourCounter)
{
    Shader* diffuse = Own(MakeShader("Zolva/Diffuse"));
    GameObject& mainRoot = Make("Main");
    // The base model is entered by hand through SetupTree on the root's children. That way its
    // parts land in the base tables with no overlay open, as begins == 1 after the later
    // SetupModel confirms.
    m_Registry->modelRoot = T(mainRoot);
    MakeDrawn("Chest~Heart", N(mainRoot), MakeMaterial(diffuse));
    MakeDrawn("Chest~Lung", N(mainRoot), MakeMaterial(diffuse));
    LogCapture log;
    for (int i = 0; i < static_cast<int>(N(mainRoot)->GetChildrenCount()); ++i)
        App::ModelRegistry_SetupTree(m_Registry, reinterpret_cast<ZolvaEngine::Transform*>(Wrap(N(mainRoot)->GetChild(i))));
    const int32_t baseCounter = m_Picker->index;
    ASSERT_EQ(2, baseCounter);

    GameObject& extra = Make("Extra");
    MakeDrawn("Skull~Jaw", N(extra), MakeMaterial(diffuse));
    MakeDrawn("Chest~Heart", N(extra), MakeMaterial(diffuse));    // hides the base's heart while loaded
    // Set by hand to the state a finished load leaves, so that UnloadModel has a current model to
    // remove.
    m_Registry->currentModel = S("Skull");
    {
        kavrin::Object* entry = nullptr;
        App::ModelRegistry_ReadModelConfig(m_Registry, S("<models><model name=\"Skull\" root=\"Extra\"/></models>"));
        ASSERT_TRUE(kavrin::dictionary_detail::TryGetValue(m_Registry->modelEntries, &S("Skull")->header, entry));
    }
    ASSERT_TRUE(App::ModelRegistry_SetupModel(m_Registry, G(extra)));
    EXPECT_EQ(1, m_Picker->begins);
    EXPECT_NE(nullptr, Handle("Jaw"));
    // Child 1 of Extra is its own Heart. It shares its key with the base's Heart and must win
    // while the model is loaded.
    EXPECT_EQ(G(*N(extra)->GetChild(1)->GetGameObject()), App::PartRef_GetTarget(Handle("Heart")));
    int renderers = 0;
    App::ModelRegistry_ForEachTopRenderer(m_Registry, [&](ZolvaEngine::Renderer*) { ++renderers; });
    // Four parts are drawn at this point, two in the base and two in the model. A count of 2 means
    // that the walk covers just the top layer.
    EXPECT_EQ(2, renderers);

    // The parts' pick and fade copies are held by script fields alone: they are kept out of the
    // unused-asset scan (their destruction with the model is deferred to a frame's end, which this
    // fixture never reaches).
    for (const char* key : {"Jaw", "Lung"})
    {
        // Jaw belongs to the loaded model and Lung to the base, so the copies made on both levels
        // are checked.
        App::ComponentPartRef* part = App::PartRef_AsSelectable(Handle(key));
        ASSERT_NE(nullptr, part) << key;
        for (ZolvaEngine::Material* copy : {part->pickMaterial, part->fadedMaterial})
        {
            ASSERT_NE(nullptr, Native(&copy->base.header)) << key;
            EXPECT_NE(0, Native(&copy->base.header)->GetHideFlags() & kHideFlagDontUnloadUnusedAsset) << key;
        }
    }

    App::ModelRegistry_UnloadModel(m_Registry);
    EXPECT_EQ(1, m_Picker->ends);
    // The base took colours 1 and 2 and the model 3 and 4; after the unload the counter is at 2
    // again, and the next model starts with 3.
    EXPECT_EQ(baseCounter, m_Picker->index) << "the colours of the model are handed out again";
    EXPECT_EQ(nullptr, Handle("Jaw"));
    // Removing the layer uncovers the base entry that had been hidden, so nothing has to be set up
    // again.
    EXPECT_EQ(G(*N(mainRoot)->GetChild(0)->GetGameObject()), App::PartRef_GetTarget(Handle("Heart"))) << "the base's heart again";
    EXPECT_EQ("", Utf8(App::ModelRegistry_get_CurrentModel(m_Registry)));
    // An unload asks once for the release of unused assets.
    EXPECT_EQ(1, g_Unloads);

    // A second unload with nothing loaded leaves the base alone.
    App::ModelRegistry_UnloadModel(m_Registry);
    EXPECT_EQ(1, m_Picker->ends);
    EXPECT_NE(nullptr, Handle("Lung"));
}

TEST_F(AppModelRegistry, ResetTablesWithoutALoadedLevelKeepsTheStartUpParts)
{
    GameObject& mainRoot = Make("Main");
    Make("Chest~Heart", N(mainRoot));
    LogCapture log;
    // Enters the part directly, without SetupModel, so no level is open when the tables are reset.
    // The reset must then keep the base entries.
    App::ModelRegistry_SetupPart(m_Registry, reinterpret_cast<ZolvaEngine::Transform*>(Wrap(N(mainRoot)->GetChild(0))));
    App::ModelRegistry_ResetTables(m_Registry);
    EXPECT_NE(nullptr, Handle("Heart"));
}

// ---- loads ----

TEST_F(AppModelRegistry, LoadingTheCurrentModelOrNoModelCompletesAtOnceAndCallsBack)
{
    m_Registry->currentModel = S("Skull");
    // Cleared first, so that the check below proves the load sets it again and does not just find
    // it true.
    m_Registry->isReady = false;
    LogCapture log;
    kavrin::IEnumerator* routine = App::ModelRegistry_LoadModel(m_Registry, S("Skull"), Done());
    // The first step already returns false: the callback has run and no frame passes for a model
    // that is loaded already.
    EXPECT_FALSE(Step(routine)) << "nothing to wait for";
    EXPECT_TRUE(m_Registry->isReady);
    EXPECT_EQ((std::vector<std::string>{"done"}), g_Events);
    EXPECT_TRUE(g_SceneLoads.empty());
    EXPECT_EQ(0, m_Picker->ends) << "the loaded model stays";

    g_Events.clear();
    // The empty name means "no model". It removes the current one, which is seen in the end of the
    // overlay, and still reports ready and calls back.
    routine = App::ModelRegistry_LoadModel(m_Registry, S(""), Done());
    EXPECT_FALSE(Step(routine));
    EXPECT_EQ((std::vector<std::string>{"done"}), g_Events);
    EXPECT_EQ("", Utf8(m_Registry->currentModel)) << "the empty name unloads the current model";
    EXPECT_EQ(1, m_Picker->ends);
    EXPECT_TRUE(m_Registry->isReady);
}

TEST_F(AppModelRegistry, AModelWhoseSceneIsMissingIsLoggedAndStillCompletes)
{
    // Makes the model known to the registry, with a root name that no object carries.
    App::ModelRegistry_ReadModelConfig(m_Registry, S("<models><model name=\"Nowhere\" root=\"NowhereRoot\"/></models>"));
    LogCapture log;
    kavrin::IEnumerator* routine = App::ModelRegistry_LoadModel(m_Registry, S("Nowhere"), Done());
    EXPECT_FALSE(Step(routine));
    EXPECT_EQ((std::vector<std::string>{"Nowhere"}), g_SceneLoads);
    // A failed load still sets the ready flag and calls back, so a caller waiting for either is
    // not left hanging.
    EXPECT_TRUE(m_Registry->isReady);
    EXPECT_EQ((std::vector<std::string>{"done"}), g_Events);
    EXPECT_EQ(0, m_Picker->begins) << "no level without a root";
    log.Expect(kLogTypeError, "ModelRegistry: the model scene 'Nowhere' could not be loaded");
    // The second line shows that the routine goes on after the failed scene load and looks for the
    // root. Without a root no overlay is opened.
    log.Expect(kLogTypeError, "ModelRegistry: the model 'Nowhere' has no root object 'NowhereRoot'");
}

TEST_F(AppModelRegistry, ModelAndPrefabNamesOutsideTheContentCharactersAreRefused)
{
    struct Case
    {
        const char* name;
        bool prefab;
    };
    // Path characters, a space and a line break are spread over both kinds of load, since each
    // kind has its own entry point.
    const Case cases[] = {{"../Main", false}, {"a b", false}, {"Skull/..", true}, {"x\ny", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_Events.clear();
        LogCapture log;
        kavrin::IEnumerator* routine = c.prefab ? App::ModelRegistry_LoadPrefab(m_Registry, S(c.name), Done())
                                                : App::ModelRegistry_LoadModel(m_Registry, S(c.name), Done());
        EXPECT_FALSE(Step(routine));
        EXPECT_EQ((std::vector<std::string>{"done"}), g_Events);
        // The refusal comes before the load call, and the refused name is not stored as the
        // current one. The callback still runs.
        EXPECT_TRUE(g_SceneLoads.empty());
        EXPECT_EQ("", Utf8(c.prefab ? m_Registry->currentPrefab : m_Registry->currentModel));
        log.Expect(kLogTypeError, std::string("ModelRegistry: the ") + (c.prefab ? "prefab" : "model") + " name '" + c.name +
                                      "' is refused: names use only A-Z, a-z, 0-9, '_' and '-'");
    }
}

TEST_F(AppModelRegistry, LoadingAPrefabUnloadsTheModelFirstTheyShareOneLevel)
{
    Shader* diffuse = Own(MakeShader("Zolva/Diffuse"));
    GameObject& extra = Make("Extra");
    MakeDrawn("Skull~Jaw", N(extra), MakeMaterial(diffuse));
    App::ModelRegistry_ReadModelConfig(m_Registry, S("<models><model name=\"Skull\" root=\"Extra\"/></models>"));
    // Together with SetupModel below this stands for a finished model load, without going through
    // a scene.
    m_Registry->currentModel = S("Skull");
    LogCapture log;
    ASSERT_TRUE(App::ModelRegistry_SetupModel(m_Registry, G(extra)));
    ASSERT_NE(nullptr, Handle("Jaw"));
    kavrin::IEnumerator* routine = App::ModelRegistry_LoadPrefab(m_Registry, S("Brain"), Done());
    // The prefab path may yield between unloading and loading, so it is stepped until it finishes
    // instead of being expected to end in one step.
    while (Step(routine))
    {
    }
    EXPECT_EQ("", Utf8(m_Registry->currentModel)) << "the model went first";
    EXPECT_EQ(nullptr, Handle("Jaw"));
    // Model and prefab use the same overlay level, so the model's overlay has to end before a
    // prefab can take its place.
    EXPECT_EQ(1, m_Picker->ends);
    EXPECT_EQ("Brain", Utf8(m_Registry->currentPrefab));
    EXPECT_EQ((std::vector<std::string>{"resource Prefabs/Brain"}), g_SceneLoads) << "an asynchronous resource load";
    EXPECT_EQ((std::vector<std::string>{"done"}), g_Events);
    log.Expect(kLogTypeError, "ModelRegistry: the prefab resource 'Prefabs/Brain' is missing");
}

// ---- configuration ----

TEST_F(AppModelRegistry, TheModelConfigurationBuildsGroupsAndPairsBothWays)
{
    GameObject& chest = Make("Chest");
    GameObject& heart = Make("Heart~Ventricles", N(chest));
    GameObject& atria = Make("Heart~Atria", N(chest));
    GameObject& lung = Make("Lungs~LeftLung");
    GameObject& faded = Make("Faded~LeftLungFaded");
    // A root with a single child forms no group.
    GameObject& lone = Make("Lone");
    GameObject& only = Make("Lone~Only", N(lone));
    LogCapture log;
    // Reading just stores the entry. Names are turned into objects when the configuration is
    // applied, which is why the missing member and the single-child root are told about later. The
    // empty model name stands for the base entry.
    ASSERT_TRUE(App::ModelRegistry_ReadModelConfig(m_Registry, S("<models>"
                                                                 "<model name=\"\">"
                                                                 "<parent>Chest</parent>"
                                                                 "<parent>Lone</parent>"
                                                                 "<group><item>Heart~Ventricles</item><item>Missing</item><item>Lungs~LeftLung</item></group>"
                                                                 "<pair name=\"lung\">Lungs~LeftLung</pair>"
                                                                 "<pair name=\"lung\">Faded~LeftLungFaded</pair>"
                                                                 "</model>"
                                                                 "</models>")));
    kavrin::Object* entry = nullptr;
    ASSERT_TRUE(kavrin::dictionary_detail::TryGetValue(m_Registry->modelEntries, &S("")->header, entry));
    App::ModelRegistry_ApplyModelConfig(m_Registry, S("Chest_unused"));    // no such entry: logged
    log.Expect(kLogTypeError, "ModelRegistry: the model configuration has no model 'Chest_unused'");

    // The base entry is applied by the empty name (its resources are missing here: both logged).
    App::ModelRegistry_ApplyModelConfig(m_Registry, S(""));
    log.Expect(kLogTypeError, "ModelRegistry: the resource 'Models/models' is missing");
    log.Expect(kLogTypeError, "ModelRegistry: the resource 'Models/prefabs' is missing");
    // The groups are the part-group loader's: a missing member and a root of one child are told.
    log.Expect(kLogTypeWarning, std::string("Lone") + App::kModelLoaderFewChildrenText);
    log.Expect(kLogTypeError, std::string("Missing") + App::kModelLoaderMissingText);
    bool loneGrouped = false;
    // The callback is never run for an object that belongs to no group, so the flag stays false.
    App::ModelRegistry_ForEachInGroupOf(m_Registry, G(only), [&](ZolvaEngine::GameObject*) { loneGrouped = true; });
    EXPECT_FALSE(loneGrouped);
    std::vector<std::string> visited;
    // Heart~Ventricles is in two groups, the children of Chest and the listed items. Both groups
    // are walked one after the other and shared members are not filtered out, so it is visited
    // twice.
    App::ModelRegistry_ForEachInGroupOf(m_Registry, G(heart), [&](ZolvaEngine::GameObject* member) {
        visited.push_back(Utf8(ZolvaEngine::Object_get_name(&member->base)));
    });
    // Through the children of Chest, then through the item group (whose missing member is left out).
    EXPECT_EQ((std::vector<std::string>{"Heart~Ventricles", "Heart~Atria", "Heart~Ventricles", "Lungs~LeftLung"}), visited);
    EXPECT_FALSE(kavrin::dictionary_detail::ContainsKey(m_Registry->modelEntries, &S("")->header)) << "the base entry is used once";

    ZolvaEngine::GameObject* pair = nullptr;
    // Pairs are looked up by part key, the text after the separator: LeftLung for
    // 'Lungs~LeftLung'. The two elements with the same pair name are entered under each other's
    // key.
    ASSERT_TRUE(App::ModelRegistry_TryGetPair(m_Registry, S("LeftLung"), pair));
    EXPECT_EQ(G(faded), pair) << "a part's key gives its stand-in";
    ASSERT_TRUE(App::ModelRegistry_TryGetPair(m_Registry, S("LeftLungFaded"), pair));
    EXPECT_EQ(G(lung), pair) << "and the other way round";
    std::vector<std::string> pairs;
    App::ModelRegistry_CopyPairs(m_Registry, [&](kavrin::String* key, ZolvaEngine::GameObject* object) {
        pairs.push_back(Utf8(key) + "=" + Utf8(ZolvaEngine::Object_get_name(&object->base)));
    });
    EXPECT_EQ((std::vector<std::string>{"LeftLung=Faded~LeftLungFaded", "LeftLungFaded=Lungs~LeftLung"}), pairs);
    (void)atria;
    (void)lung;
}

TEST_F(AppModelRegistry, BadConfigurationsStopTheReadWithALogLine)
{
    Make("Lungs~Left");
    Make("Faded~Left");
    Make("Other~Left2");
    struct Case
    {
        const char* document;
        const char* line;
    };
    // In the second document the first two elements complete the pair 'p' under the keys Left and
    // Left2. The third, 'Faded~Left', also has the key Left, which is taken, so the read stops.
    const Case cases[] = {
        {"<models><model name=\"A\"/><model name=\"A\"/></models>",
         "ModelRegistry: model configuration: the model 'A' is listed twice; the read stops there"},
        {"<models><model name=\"A\"><pair name=\"p\">Lungs~Left</pair><pair name=\"p\">Other~Left2</pair>"
         "<pair name=\"p\">Faded~Left</pair></model></models>",
         "ModelRegistry: model configuration: the pair key 'Left' of the pair 'p' is taken already (a pair has two elements); the read stops there"},
        {"<models><model name=\"../x\"/></models>",
         "ModelRegistry: model configuration: the model name '../x' uses characters other than A-Z, a-z, 0-9, '_' and '-'; the read stops there"},
        {"<models><model name=\"A\">", "ModelRegistry: model configuration: the document is malformed"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.document);
        // The model name 'A' occurs in several of the documents, and a stopped read can leave what
        // it had entered. Without clearing, a later case could fail as a duplicate instead of for
        // its own reason.
        kavrin::dictionary_detail::Clear(m_Registry->modelEntries);
        kavrin::dictionary_detail::Clear(m_Registry->pairMap);
        LogCapture log;
        EXPECT_FALSE(App::ModelRegistry_ReadModelConfig(m_Registry, S(c.document)));
        // The line for a malformed document is matched as a part of the message, so further text
        // in it does not matter. The other lines are compared in full.
        if (std::string(c.line).find("malformed") != std::string::npos)
            log.Expect(LogExpectation().Type(kLogTypeError).MessageContains(c.line));
        else
            log.Expect(kLogTypeError, c.line);
    }
}

TEST_F(AppModelRegistry, PrefabEntriesTakeTheirScaleAndRefuseANonNumber)
{
    LogCapture log;
    // The y scale is left out on purpose: a missing attribute becomes 1, while x and z take the
    // given 2 and 0.5.
    ASSERT_TRUE(App::ModelRegistry_ReadPrefabConfig(m_Registry, S("<prefabs><prefab name=\"Skull\" x=\"2\" z=\"0.5\">"
                                                                  "<group><item>Jaw</item></group></prefab></prefabs>")));
    kavrin::Object* found = nullptr;
    ASSERT_TRUE(kavrin::dictionary_detail::TryGetValue(m_Registry->prefabEntries, &S("Skull")->header, found));
    auto* entry = reinterpret_cast<App::PrefabEntry*>(found);
    EXPECT_EQ(2.0f, entry->scaleX);
    EXPECT_EQ(1.0f, entry->scaleY) << "not given: 1";
    EXPECT_EQ(0.5f, entry->scaleZ);
    EXPECT_EQ(1, kavrin::list_detail::GetCount(entry->base.groups));

    EXPECT_FALSE(App::ModelRegistry_ReadPrefabConfig(m_Registry, S("<prefabs><prefab name=\"Brain\" y=\"wide\"/></prefabs>")));
    log.Expect(kLogTypeError,
               "ModelRegistry: prefab configuration: the prefab 'Brain' has the scale y 'wide', which is not a number; the read stops there");
    // The refused prefab leaves no half-filled entry behind, and 'Skull' from the earlier document
    // is not touched by this check.
    EXPECT_FALSE(kavrin::dictionary_detail::ContainsKey(m_Registry->prefabEntries, &S("Brain")->header));
}

TEST_F(AppModelRegistry, AliasesSplitTheirNamesAtBarsAndALaterElementWins)
{
    LogCapture log;
    // 'Cor|Herz' gives two keys for Heart, and the last element then moves Herz to Heart2. The
    // element without names adds nothing, which leaves two entries in the table.
    ASSERT_TRUE(App::ModelRegistry_ReadAliases(m_Registry, S("<aliases><alias value=\"Heart\" names=\"Cor|Herz\"/>"
                                                             "<alias value=\"Nothing\"/><alias value=\"Heart2\" names=\"Herz\"/></aliases>")));
    EXPECT_EQ(2, kavrin::dictionary_detail::GetCount(m_Registry->aliasTable));
    EXPECT_EQ("Heart", Utf8(kavrin::dictionary_detail::GetItem(m_Registry->aliasTable, S("Cor"))));
    EXPECT_EQ("Heart2", Utf8(kavrin::dictionary_detail::GetItem(m_Registry->aliasTable, S("Herz"))));
}

// ---- the selection manager ----

class AppSelection : public AppModelRegistry
{
protected:
    // The base set-up runs first, because the selection manager works with the registry and the
    // model below needs the picker. The events are put on the component by hand, then the
    // listeners are added, then the model is set up, so that layers and pick keys exist when a
    // test starts.
    void SetUp() override
    {
        AppModelRegistry::SetUp();
        GameObject& holder = Make("Selection");
        m_SelectionHolder = &holder;
        m_Selection = Add<App::SelectionManager>(holder, App_SelectionManager);
        m_Selection->nameEvent = reinterpret_cast<App::SelectionNameEvent*>(NewEvent(App_SelectionNameEvent));
        m_Selection->selectionChanged = reinterpret_cast<App::SelectionObjectEvent*>(NewEvent(App_SelectionObjectEvent));
        m_Selection->hasSelectionEvent = reinterpret_cast<App::SelectionBoolEvent*>(NewEvent(App_SelectionBoolEvent));
        m_Recorder = kavrin_object_new(RegistryTests_Recorder);
        m_Handles.push_back(kavrin_gchandle_new(m_Recorder, false));
        Listen<kavrin::Object*>(&m_Selection->nameEvent->base, "OnName");
        Listen<kavrin::Object*>(&m_Selection->selectionChanged->base, "OnObject");
        Listen<bool>(&m_Selection->hasSelectionEvent->base, "OnHas");

        Shader* diffuse = Own(MakeShader("Zolva/Diffuse"));
        GameObject& root = Make("Chest");
        m_Heart = &MakeDrawn("Heart~Ventricles", N(root), MakeMaterial(diffuse));
        // A group without a renderer, with two drawn children. Aortic carries the '^' marker,
        // which makes a tap on it select its parent; Mitral does not.
        m_Valves = &Make("Heart~Valves", N(root));
        m_Mitral = &MakeDrawn("Valves~Mitral", N(*m_Valves), MakeMaterial(diffuse));
        m_Aortic = &MakeDrawn("^Valves~Aortic", N(*m_Valves), MakeMaterial(diffuse));
        m_Rib = &MakeDrawn("Ribs~Rib1", N(root), MakeMaterial(diffuse));
        LogCapture quiet;
        App::ModelRegistry_SetupModel(m_Registry, G(root));
        // Drops whatever the set-up raised, so the tests compare just the events of their own
        // calls.
        g_Events.clear();
    }

    // Allocation does not run the constructor, so it is invoked separately. The handle keeps the
    // event alive along with the fixture.
    kavrin::Object* NewEvent(kavrin::Class* klass)
    {
        kavrin::Object* event = kavrin_object_new(klass);
        scripttest::Invoke<void>(kavrin_class_get_method_from_name(klass, ".ctor", 0), event);
        m_Handles.push_back(kavrin_gchandle_new(event, false));
        return event;
    }

    // Binds a Recorder method with one parameter to the shared recorder object and adds it to the
    // event. The lookup is by name and parameter count, so both must match the registered method.
    template <class A>
    void Listen(ZolvaEngine::Events::ZolvaEvent1<A>* event, const char* method)
    {
        auto* callback = reinterpret_cast<ZolvaEngine::Events::EventCallback1<A>*>(kavrin_delegate_new(
            ZolvaEngine::Events::EventCallbackClass<A>(), m_Recorder, kavrin_class_get_method_from_name(RegistryTests_Recorder, method, 1)));
        m_Handles.push_back(kavrin_gchandle_new(&callback->base.header, false));
        ZolvaEngine::Events::ZolvaEvent1_AddListener<A>(event, callback);
    }

    // Finds the key by which the picker knows a part. The overlay table is enough, as the
    // fixture's model is set up through SetupModel, which opens an overlay. A part without a key
    // fails the test instead of passing silently as a tap on empty space.
    ZolvaEngine::Vector3 KeyOf(GameObject& part)
    {
        for (const auto& [step, object] : g_OverlayKeys)
            if (object == G(part))
                return {static_cast<float>(step * 15), 0, 0};
        ADD_FAILURE() << "no pick key for " << part.GetName();
        return {0, 0, 0};
    }

    App::SelectionManager* m_Selection = nullptr;
    GameObject* m_SelectionHolder = nullptr;
    kavrin::Object* m_Recorder = nullptr;
    GameObject* m_Heart = nullptr;
    GameObject* m_Valves = nullptr;
    GameObject* m_Mitral = nullptr;
    GameObject* m_Aortic = nullptr;
    GameObject* m_Rib = nullptr;
};

TEST_F(AppSelection, TheHasSelectionEventFiresOnlyOnItsEdges)
{
    LogCapture log;
    // With a null name the event carries the part name taken from the object, here 'Ventricles'. A
    // given text such as 'Rib one' below is passed on as it is.
    App::SelectionManager_Select(m_Selection, G(*m_Heart), true, nullptr);
    EXPECT_EQ(App::kLayerSelected, Layer(*m_Heart));
    App::SelectionManager_SetCurrent(m_Selection, G(*m_Heart), true, S("again"));    // the same part: nothing
    // Replaces the heart, as multi-select is off. Something was selected before and after, so the
    // has-selection event stays silent.
    App::SelectionManager_Select(m_Selection, G(*m_Rib), true, S("Rib one"));
    App::SelectionManager_ClearSelection(m_Selection, true, false);
    EXPECT_EQ(App::kLayerNormal, Layer(*m_Heart)) << "the layer comes back from the name";
    EXPECT_EQ(App::kLayerBones, Layer(*m_Rib));
    EXPECT_EQ((std::vector<std::string>{"object Heart~Ventricles", "name 'Ventricles'", "has true",    // none to some
                                        "object Ribs~Rib1", "name 'Rib one'",                             // some to some
                                        "object none", "name ''", "has false"}),                          // some to none
              g_Events);
}

TEST_F(AppSelection, AQuietClearResetsTheEdgeSoTheNextSelectionRaisesItAgain)
{
    LogCapture log;
    App::SelectionManager_Select(m_Selection, G(*m_Heart), true, nullptr);
    g_Events.clear();
    // Besides raising nothing, this must forget that a selection was announced. Otherwise the
    // selection below would count as a change from some to some, and "has true" would be missing.
    App::SelectionManager_ClearSelectionQuiet(m_Selection);
    EXPECT_TRUE(g_Events.empty()) << "nothing raised";
    App::SelectionManager_Select(m_Selection, G(*m_Rib), true, nullptr);
    EXPECT_EQ((std::vector<std::string>{"object Ribs~Rib1", "name 'Rib1'", "has true"}), g_Events);
}

TEST_F(AppSelection, SelectingAGroupSelectsItsDescendantsAndDeselectingRestoresThem)
{
    LogCapture log;
    App::SelectionManager_Select(m_Selection, G(*m_Valves), true, nullptr);
    EXPECT_EQ(App::kLayerSelected, Layer(*m_Mitral));
    EXPECT_EQ(App::kLayerSelected, Layer(*m_Aortic));
    // The group stays on the list although it draws nothing, so that it can be recognised as
    // selected and removed again with its descendants.
    EXPECT_EQ(3, kavrin::list_detail::GetCount(m_Selection->selection)) << "the group and its two children";
    EXPECT_TRUE(App::SelectionManager_IsSelected(m_Selection, G(*m_Valves)));
    g_Events.clear();
    // Takes the group's transform and removes the whole subtree. With nothing left the three
    // events for an empty selection follow.
    App::SelectionManager_Deselect(m_Selection, T(*m_Valves), true);
    EXPECT_EQ(App::kLayerNormal, Layer(*m_Mitral));
    EXPECT_EQ(0, kavrin::list_detail::GetCount(m_Selection->selection));
    EXPECT_EQ((std::vector<std::string>{"object none", "name ''", "has false"}), g_Events);
}

TEST_F(AppSelection, AfterDeselectingTheCurrentPartTheLastDrawnSelectedPartIsCurrent)
{
    LogCapture log;
    m_Selection->multiSelect = true;
    App::SelectionManager_Select(m_Selection, G(*m_Rib), true, nullptr);
    App::SelectionManager_Select(m_Selection, G(*m_Heart), true, nullptr);
    g_Events.clear();
    App::SelectionManager_Deselect(m_Selection, T(*m_Heart), true);
    EXPECT_EQ(G(*m_Rib), m_Selection->current);
    // The selection is still not empty, so the new current part is announced without a
    // has-selection event.
    EXPECT_EQ((std::vector<std::string>{"object Ribs~Rib1", "name 'Rib1'"}), g_Events);
}

TEST_F(AppSelection, TapsSelectToggleClearAndClimbByTheirMarkers)
{
    // One tap with the manager's two modes and the selection expected after it. The rows build on
    // each other: each tap starts with the selection the previous one left, so they cannot be
    // reordered freely.
    struct Tap
    {
        GameObject* part;    // null: empty space
        bool multi;
        bool keep;
        std::vector<std::string> selected;    // names on the selected list after the tap
    };
    LogCapture log;
    const auto names = [&] {
        std::vector<std::string> out;
        for (int32_t i = 0; i < kavrin::list_detail::GetCount(m_Selection->selection); ++i)
            out.push_back(Utf8(ZolvaEngine::Object_get_name(&kavrin::list_detail::GetItem(m_Selection->selection, i)->base)));
        return out;
    };
    // In the row for Aortic the marker climbs one level to 'Heart~Valves', and selecting that
    // group brings in both children, hence three names. Mitral is then selected already, but with
    // keepSelection the tap selects it alone instead of clearing.
    const Tap taps[] = {
        {m_Heart, false, false, {"Heart~Ventricles"}},
        {m_Rib, false, false, {"Ribs~Rib1"}},                                                  // single select replaces
        {m_Rib, false, false, {}},                                                             // again: clears
        {m_Heart, true, false, {"Heart~Ventricles"}},
        {m_Rib, true, false, {"Heart~Ventricles", "Ribs~Rib1"}},                               // multi adds
        {m_Heart, true, false, {"Ribs~Rib1"}},                                                 // multi: only that one goes
        {nullptr, true, false, {"Ribs~Rib1"}},                                                 // empty space keeps it with multi
        {nullptr, false, false, {}},                                                           // and clears without
        {m_Aortic, false, false, {"Heart~Valves", "Valves~Mitral", "^Valves~Aortic"}},         // one marker: its parent
        {m_Mitral, false, true, {"Valves~Mitral"}},                                            // keep-selection selects again
    };
    for (const Tap& tap : taps)
    {
        SCOPED_TRACE(tap.part ? tap.part->GetName() : "empty space");
        m_Selection->multiSelect = tap.multi;
        m_Selection->keepSelection = tap.keep;
        // A zero key stands for empty space. The picker's first key is 15, so no part can be found
        // under 0.
        App::SelectionManager_OnTapWith(m_Selection, false, tap.part ? KeyOf(*tap.part) : ZolvaEngine::Vector3{0, 0, 0}, false);
        EXPECT_EQ(tap.selected, names());
    }
    App::SelectionManager_OnTapWith(m_Selection, true, KeyOf(*m_Heart), false);
    EXPECT_EQ((std::vector<std::string>{"Valves~Mitral"}), names()) << "a blocked tap does nothing";
}

// ---- the default pick handler ----

TEST_F(AppModelRegistry, PickColoursQuantiseToMultiplesOf15WithHalvesToEven)
{
    // The channel is scaled to 255, divided by 15 and rounded. For 0.5 that is 8.5, which goes to
    // the even 8 and gives 120; rounding halves up would give 135. For 0.7 it is 11.9, so 12 and
    // 180. Values are not clamped, as -1 gives -255.
    const std::pair<float, float> cases[] = {
        {0.5f, 120.0f}, {1.0f, 255.0f}, {0.0f, 0.0f}, {15.0f / 255.0f, 15.0f}, {0.7f, 180.0f}, {-1.0f, -255.0f},
    };
    for (const auto& [c, k] : cases)
        EXPECT_EQ(k, App::PartPickMode_QuantiseChannel(c)) << c;
    // NaN has no nearest step; it is mapped to 0, which is no part's key.
    EXPECT_EQ(0.0f, App::PartPickMode_QuantiseChannel(std::numeric_limits<float>::quiet_NaN()));
}

TEST_F(AppModelRegistry, AKnownColourIsAHitOnlyWithFewerThanTwoFingers)
{
    Shader* diffuse = Own(MakeShader("Zolva/Diffuse"));
    GameObject& root = Make("Extra");
    MakeDrawn("Heart~Ventricles", N(root), MakeMaterial(diffuse));
    LogCapture log;
    App::ModelRegistry_SetupModel(m_Registry, G(root));
    App::PartPickMode* mode = App::PartPickMode_New();
    // Matches the first colour the picker hands out, as the tree has a single drawn part.
    const ZolvaEngine::Color known{15.0f / 255.0f, 0, 0, 1};    // the part's colour (the first)
    struct Case
    {
        ZolvaEngine::Color colour;
        int32_t touches;
        bool hit;
    };
    // With two touches even the known colour is no hit. Red 45/255 is a valid step, 3, but no part
    // took it, and black is step 0, which is never assigned here.
    const Case cases[] = {{known, 0, true}, {known, 1, true}, {known, 2, false}, {{45.0f / 255.0f, 0, 0, 1}, 1, false}, {{0, 0, 0, 1}, 0, false}};
    for (const Case& c : cases)
    {
        // Starts at a value none of the cases produces, so the check on key.x proves that the key
        // is written even when there is no hit.
        ZolvaEngine::Vector3 key{-1, -1, -1};
        EXPECT_EQ(c.hit, App::PartPickMode_TryPickWithTouches(mode, key, c.colour, c.touches)) << c.colour.r << " " << c.touches;
        EXPECT_EQ(App::PartPickMode_QuantiseChannel(c.colour.r), key.x) << "the key is written either way";
    }
    // Through the interface, as the pick render calls it.
    EXPECT_EQ(g_PickShader, reinterpret_cast<kavrin::Object*>(App::IPickHandler_GetReplacementShader(&mode->header)));
}
}

namespace RegistryTests
{
TEST_F(AppSelection, AppComponentsAreFoundInTheSceneAndForgottenWhenGone)
{
    LogCapture log;
    EXPECT_EQ(nullptr, App::ModelRegistry_FindAppComponent("NoSuchViewerClass"));
    EXPECT_EQ(reinterpret_cast<kavrin::Object*>(m_Selection), App::ModelRegistry_FindAppComponent("SelectionManager"));
    // The repeated call must give the same component, whether it is searched for again or
    // remembered.
    EXPECT_EQ(reinterpret_cast<kavrin::Object*>(m_Selection), App::ModelRegistry_FindAppComponent("SelectionManager")) << "kept";
    // Removing the holder takes the component with it. A remembered result must not be returned
    // after that, so the lookup has to notice that the object is gone.
    DestroyObjectHighLevel(m_SelectionHolder);
    EXPECT_EQ(nullptr, App::ModelRegistry_FindAppComponent("SelectionManager")) << "its object is gone";
}
}

namespace RegistryTests
{
TEST_F(AppModelRegistry, TheInitialLoadHangsTheModelUnderTheRootSetsItUpAndAllowsInputAgain)
{
    EXPECT_NE(nullptr, App::StartScreen_GetInitialLoad()) << "installed for the start screen when the registry woke";
    Shader* diffuse = Own(MakeShader("Zolva/Diffuse"));
    GameObject& root = Make("ModelRoot");
    m_Registry->modelRoot = T(root);
    // Placed outside ModelRoot on purpose; hanging it beneath that root is part of what the load
    // has to do.
    GameObject& parent = Make(App::kModelParentName);
    MakeDrawn("Chest~Heart", N(parent), MakeMaterial(diffuse));
    Make(App::kAnchorNames[1]);    // anchor 2 decides whether anchors 2 to 5 are looked up
    GameObject& home = Make(App::kAnchorNames[0]);
    App::InputLock_set_InputAllowed(true);
    LogCapture log;
    kavrin::IEnumerator* routine = App::ModelRegistry_InitialLoad(m_Registry);
    // With no scene operation to wait for, the routine runs to its end in one step and works with
    // the objects that are in place already.
    EXPECT_FALSE(Step(routine)) << "the stand-in scene load fails at once";
    EXPECT_EQ((std::vector<std::string>{App::kMainModelScene}), g_SceneLoads);
    EXPECT_EQ(N(root), N(parent)->GetParent());
    ASSERT_NE(nullptr, App::ModelRegistry_FindPart(m_Registry, S("Heart")));
    EXPECT_EQ(0, m_Picker->begins) << "the main model is the base level";
    // The failed scene load does not keep the start-up from finishing: the registry becomes ready
    // and input is allowed at the end.
    EXPECT_TRUE(m_Registry->isReady);
    EXPECT_TRUE(App::InputLock_get_InputAllowed());
    EXPECT_EQ(T(home), m_Registry->anchor1);
    EXPECT_NE(nullptr, m_Registry->anchor2);
    EXPECT_EQ(nullptr, m_Registry->anchor3) << "a missing anchor stays unset";
    int renderers = 0;
    App::ModelRegistry_ForEachRenderer(m_Registry, [&](ZolvaEngine::Renderer*) { ++renderers; });
    // Counts one, the Heart under the model parent, as it is the one drawn part that was entered.
    EXPECT_EQ(1, renderers);
    log.Expect(kLogTypeLog, "ModelRegistry: loading the main model scene 'MainModel'");
    log.Expect(kLogTypeError, "ModelRegistry: the main model scene 'MainModel' could not be loaded");
    log.Expect(kLogTypeLog, "ModelRegistry: the main model is ready");
    // Run here and not left to TearDown, so that the withdrawal of the start-up hook can be
    // checked.
    App::ModelRegistry_ResetForTests();
    EXPECT_EQ(nullptr, App::StartScreen_GetInitialLoad()) << "withdrawn with the registry";
}
}

namespace RegistryTests
{
// A scene whose sequence player wakes in the same loading step that makes the model ready (its
// Start comes a frame later, after that frame has rendered): the player's first step hides its
// part as the model becomes ready, so no frame draws the part.
TEST_F(AppModelRegistry, ThePlayerWokenBeforeTheModelIsReadyHidesItsPartAsTheModelBecomesReady)
{
    Shader* diffuse = Own(MakeShader("Zolva/Diffuse"));
    GameObject& root = Make("ModelRoot");
    m_Registry->modelRoot = T(root);
    GameObject& parent = Make(App::kModelParentName);
    GameObject& heart = MakeDrawn("Chest~Heart", N(parent), MakeMaterial(diffuse));
    GameObject& lung = MakeDrawn("Chest~Lung", N(parent), MakeMaterial(diffuse));
    // The player is woken while the model is not ready, so its first step has to wait for the
    // registry.
    m_Registry->isReady = false;
    App::SequencePlayer* player = nullptr;
    {
        LogCapture quiet;
        player = Add<App::SequencePlayer>(Make("Player"), App_SequencePlayer);    // awake, not started
    }
    ASSERT_NE(nullptr, player);
    // Given after the component has woken, so the text must be read later than that. The command
    // names the part by its key, Heart.
    player->script = S("{0|0|hide|.Heart}");
    Renderer* heartRenderer = heart.QueryComponent<Renderer>();
    ASSERT_TRUE(heartRenderer->GetEnabled());
    {
        LogCapture quiet;
        kavrin::IEnumerator* routine = App::ModelRegistry_InitialLoad(m_Registry);
        // The load finishes within this one step. No frame passes in between, so the player's
        // Start cannot be what hides the part.
        EXPECT_FALSE(Step(routine));
    }
    EXPECT_TRUE(m_Registry->isReady);
    EXPECT_FALSE(heartRenderer->GetEnabled()) << "hidden in the step that made the model ready";
    EXPECT_TRUE(lung.QueryComponent<Renderer>()->GetEnabled()) << "the other part stays drawn";
    // The fixture's TearDown does not reset the sequence player, so this test does it itself.
    App::SequencePlayer_ResetForTests();
}
}

namespace RegistryTests
{
TEST_F(AppModelRegistry, LoadingAModelUnloadsThePrefabFirstAndTheEmptyPrefabNameKeepsTheModel)
{
    Shader* diffuse = Own(MakeShader("Zolva/Diffuse"));
    GameObject& prefab = Make("BrainInstance");
    MakeDrawn("Brain~Cortex", N(prefab), MakeMaterial(diffuse));
    LogCapture log;
    // The same set-up call and the same overlay level serve prefabs too. The two assignments below
    // complete the state of a loaded prefab.
    ASSERT_TRUE(App::ModelRegistry_SetupModel(m_Registry, G(prefab)));
    m_Registry->prefabInstance = G(prefab);
    m_Registry->currentPrefab = S("Brain");
    ASSERT_NE(nullptr, Handle("Cortex"));
    kavrin::IEnumerator* routine = App::ModelRegistry_LoadModel(m_Registry, S("Nowhere"), Done());
    while (Step(routine))
    {
    }
    EXPECT_EQ("", Utf8(m_Registry->currentPrefab)) << "the prefab went first";
    EXPECT_EQ(nullptr, m_Registry->prefabInstance);
    EXPECT_EQ(nullptr, Handle("Cortex"));
    // One end for the prefab's overlay. The model that follows has neither scene nor root here, so
    // no new level takes its place.
    EXPECT_EQ(1, m_Picker->ends);

    m_Registry->currentModel = S("Skull");
    m_Registry->currentPrefab = S("Brain");
    // Unlike LoadModel, where the empty name removes the current model, an empty prefab name must
    // leave the model alone.
    routine = App::ModelRegistry_LoadPrefab(m_Registry, S(""), Done());
    EXPECT_FALSE(Step(routine));
    EXPECT_EQ("Skull", Utf8(m_Registry->currentModel)) << "no prefab to load: the model stays";
}
}

namespace RegistryTests
{
TEST_F(AppSelection, AGroupSelectsEnabledStandInsAndAStandInWithoutRendererIsLogged)
{
    Shader* diffuse = Own(MakeShader("Zolva/Diffuse"));
    GameObject& standIn = MakeDrawn("Faded~MitralFaded", N(Make("Faded")), MakeMaterial(diffuse));
    standIn.SetLayer(GetTagManager()->StringToLayer(App::kLayerNormal));    // as the set-up pass leaves it
    GameObject& bare = Make("Bare~AorticBare");
    kavrin::dictionary_detail::Add(m_Registry->pairMap, &S("Mitral")->header, &G(standIn)->base.header);
    kavrin::dictionary_detail::Add(m_Registry->pairMap, &S("Aortic")->header, &G(bare)->base.header);
    LogCapture log;
    App::SelectionManager_Select(m_Selection, G(*m_Valves), true, nullptr);
    std::vector<std::string> names;
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(m_Selection->selection); ++i)
        names.push_back(Utf8(ZolvaEngine::Object_get_name(&kavrin::list_detail::GetItem(m_Selection->selection, i)->base)));
    EXPECT_EQ((std::vector<std::string>{"Heart~Valves", "Faded~MitralFaded", "^Valves~Aortic"}), names);
    EXPECT_EQ(App::kLayerSelected, Layer(standIn)) << "the stand-in shows the selection";
    // The replaced part keeps its normal layer, so the selection shows on one of the two objects
    // and not on both.
    EXPECT_EQ(App::kLayerNormal, Layer(*m_Mitral));
    log.Expect(kLogTypeError, "SelectionManager: the stand-in 'Bare~AorticBare' of 'Aortic' has no renderer; the part itself is used");
}
}

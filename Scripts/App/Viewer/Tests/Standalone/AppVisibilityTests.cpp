// The part visibility service over a real set-up model, in its own process: the three looks of a
// part with and without a see-through copy (enabled flag, material, tag), linked groups, group
// walks that stop at drawn parts, stand-ins, the shown-part record, FadeAll and the refusals.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Misc/GameObjectUtility.h"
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
#include "Scripts/App/Viewer/CameraController.h"
#include "Scripts/App/Viewer/CameraOrbit.h"
#include "Scripts/App/Viewer/CameraRig.h"
#include "Scripts/App/Viewer/ModelRegistry.h"
#include "Scripts/App/Viewer/ModelStateScript.h"
#include "Scripts/App/Viewer/ModelVisibility.h"
#include "Scripts/App/Viewer/SequencePlayer.h"
#include "Scripts/App/Viewer/VisibilityToggleGroup.h"
#include "Scripts/App/Viewer/PartVisibility.h"
#include "Scripts/App/Viewer/SelectionManager.h"
#include "Scripts/App/Testing/AppTestObjects.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

// Starts one scripting runtime per process, then builds a small model tree of drawn parts and
// groups afresh for each test and sets it up through the registry. Tests name a part by its key,
// run a visibility, selection or focus command, and read the renderer flag, material and tag back
// as one short text. The services are process-wide singletons, so SetUp and TearDown both reset
// them. Derived fixtures add a selection manager with a sequence player, or plain camera objects,
// on top of the same model. Some tests also run the commands by method name through the script
// classes and compare the results with the direct calls.
TestBootOptions GetTestBootOptions()
{
    // Static init is switched off for the boot; SetUpTestSuite starts the scripting runtime and
    // the object layer instead.
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

KAVRIN_DECLARE_CLASS(List_UIGameObject);
KAVRIN_DECLARE_CLASS(App_ModelVisibility);
KAVRIN_DECLARE_CLASS(App_ModelStateScript);
KAVRIN_DECLARE_CLASS(App_NameUtil);

namespace VisibilityTests
{
const char kAssembly[] = "VisibilityTests.dll";
using scripttest::Utf8;

// The base fixture: it owns the model and the helpers that read a part's state. Each test gets a
// new tree, so a test may destroy, rename or relink parts without affecting the next one.
class AppVisibility : public testing::Test
{
protected:
    // The test framework calls this once for each fixture class that inherits it, all in one
    // process, so everything below the guard must run a single time.
    static void SetUpTestSuite()
    {
        static bool started = false;    // the derived suite shares the process's set-up
        if (started)
            return;
        started = true;
        StartScriptingWithObjectLayerForTests(kAssembly, 0, {.tagManager = true});
        ASSERT_EQ(0, kavrin_startup_error_count());
        TagManager& tags = *GetTagManager();
        // An existing normal layer counts as proof that the whole table is registered, so the tags
        // are skipped together with the layers.
        if (tags.StringToLayer(App::kLayerNormal) >= 0)
            return;
        tags.RegisterLayer(8, App::kLayerNormal);
        tags.RegisterLayer(9, App::kLayerBones);
        tags.RegisterLayer(10, App::kLayerSkin);
        tags.RegisterLayer(11, App::kLayerSelected);
        // The tags take three consecutive slots from the first user tag on. Look() reads tags back
        // as text, so a tag has to be registered before a part can carry it.
        tags.RegisterTag(TagManager::kFirstUserTag, App::kLeafTag);
        tags.RegisterTag(TagManager::kFirstUserTag + 1, App::kRendererTag);
        tags.RegisterTag(TagManager::kFirstUserTag + 2, App::FadedTag);
    }

    void SetUp() override
    {
        // The resets come before the registry is created, so the new instance doesn't meet state
        // left by an earlier test.
        App::ModelRegistry_ResetForTests();
        App::SelectionManager_ResetForTests();
        App::PartVisibility_ResetForTests();
        // The capture lasts until SetUp returns, so it covers the messages of the whole model
        // set-up and none from the test body.
        LogCapture quiet;    // no resources: the alias table is missing
        m_Registry = Add<App::ModelRegistry>(Make("Registry"), App_ModelRegistry);
        Shader* diffuse = Own(MakeShader("Zolva/Diffuse"));
        Shader* glass = Own(MakeShader("Zolva/Transparent Diffuse"));    // no see-through copy
        m_Marker = MakeMaterial(diffuse);
        // The parent is found by its name, and the root is made without a parent. Later tests
        // reach every part by walking from m_Parent, so the set-up pass has to hang the root below
        // it.
        m_Parent = &Make(App::kModelParentName);
        GameObject& root = Make("Chest");
        m_Root = &root;
        // Object names read "qualifier~key", and commands use the part after the last '~'. The
        // tree below the root is Ventricles, Glass, Valves, LeftLung and LeftLungFaded; Valves
        // holds Mitral, Inner with Chorda, and Aortic. Valves and Inner have no renderer and act
        // as groups. Glass and Chorda use the transparent shader.
        m_Ventricles = &MakeDrawn("Heart~Ventricles", N(root), MakeMaterial(diffuse));
        m_Glass = &MakeDrawn("Heart~Glass", N(root), MakeMaterial(glass));
        m_Valves = &Make("Heart~Valves", N(root));
        m_Mitral = &MakeDrawn("Valves~Mitral", N(*m_Valves), MakeMaterial(diffuse));
        m_Inner = &Make("Valves~Inner", N(*m_Valves));
        m_Chorda = &MakeDrawn("Inner~Chorda", N(*m_Inner), MakeMaterial(glass));
        m_Aortic = &MakeDrawn("Valves~Aortic", N(*m_Valves), MakeMaterial(diffuse));
        m_Lung = &MakeDrawn("Lungs~LeftLung", N(root), MakeMaterial(diffuse));
        m_StandIn = &MakeDrawn("Faded~LeftLungFaded", N(root), MakeMaterial(diffuse));
        // Set-up gives each part its handle with the original material and, where there is one,
        // the see-through copy. Whatever is added to the tree after this call has no handle.
        ASSERT_TRUE(App::ModelRegistry_SetupModel(m_Registry, G(root)));
        // Below a drawn part, never reached by a walk (made after the set-up pass: no handle).
        m_Below = &MakeDrawn("Aortic~Below", N(*m_Aortic), MakeMaterial(diffuse));
        kavrin::dictionary_detail::Add(m_Registry->pairMap, &S("LeftLung")->header, &G(*m_StandIn)->base.header);
        m_Service = App::PartVisibility_get_Instance();
    }

    void TearDown() override
    {
        // Scene objects go first because their renderers and mesh filters still refer to the
        // materials and meshes in m_Owned.
        m_Objects.DestroyAll();
        for (Object* object : m_Owned)
            DestroySingleObject(object);
        m_Owned.clear();
        App::ModelRegistry_ResetForTests();
        App::PartVisibility_ResetForTests();
        App::SelectionManager_ResetForTests();
        App::SequencePlayer_ResetForTests();
        // Empty hooks cut the player off from the part service. The derived fixtures rely on this
        // TearDown, so it also clears state that only they create.
        App::SequencePlayer_SetHooks({});
        App::ModelVisibility_ResetForTests();
    }

    // Hands an object that belongs to no scene object, such as a shader, material or mesh, to the
    // fixture, which destroys it in TearDown. It returns the same pointer so that creation and
    // registration fit in one expression.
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
    ::Material* MakeMaterial(Shader* shader) { return Own(::Material::CreateMaterial(shader, 0)); }
    GameObject& Make(const char* name, Transform* parent = nullptr) { return *m_Objects.Make(name, parent, "Transform").GetGameObject(); }
    // Makes an object with a one-slot renderer. It isn't entered in m_Objects, so it is destroyed
    // only along with its parent; the parent must therefore be an object from Make() or lie below
    // one.
    GameObject& MakeDrawn(const char* name, Transform* parent, ::Material* material)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", "MeshRenderer", nullptr);
        // The second argument false keeps the local transform, so the part sits at its parent's
        // origin until Box() or a test moves it.
        gameObject->QueryComponent<Transform>()->SetParent(parent, false);
        Renderer* renderer = gameObject->QueryComponent<Renderer>();
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<::Material>(material), 0);
        return *gameObject;
    }
    // Attaches a script component and returns its managed instance as T. The cast is unchecked: T
    // must be the C++ layout of exactly the class passed as klass.
    template <class T>
    T* Add(GameObject& gameObject, kavrin::Class* klass)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        // The script class has to be set before GetInstance(), since it decides which managed
        // object is created.
        behaviour->SetScriptFromClass(klass);
        T* script = reinterpret_cast<T*>(behaviour->GetInstance());
        gameObject.AddComponentInternal(behaviour);
        return script;
    }
    static kavrin::Object* Wrap(Object* object) { return static_cast<kavrin::Object*>(ScriptingWrapperFor(object)); }
    static ZolvaEngine::GameObject* G(GameObject& g) { return reinterpret_cast<ZolvaEngine::GameObject*>(Wrap(&g)); }
    static ZolvaEngine::Transform* T(GameObject& g) { return reinterpret_cast<ZolvaEngine::Transform*>(Wrap(g.QueryComponent<Transform>())); }
    static Transform* N(GameObject& g) { return g.QueryComponent<Transform>(); }
    static kavrin::String* S(const char* text) { return kavrin_string_new(text); }
    // Goes from a script wrapper back to the engine object through the instance ID, so results can
    // be compared by pointer. A null wrapper gives null.
    static Object* Native(void* wrapper)
    {
        return wrapper != nullptr ? GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(static_cast<kavrin::Object*>(wrapper))) : nullptr;
    }
    static std::string Tag(GameObject& g) { return GetTagManager()->TagToString(g.GetTag()).c_str(); }
    static bool Enabled(GameObject& g) { return g.QueryComponent<Renderer>()->GetEnabled(); }
    static void SetEnabled(GameObject& g, bool on) { g.QueryComponent<Renderer>()->SetEnabled(on); }
    static int DrawnMaterial(GameObject& g) { return g.QueryComponent<Renderer>()->GetMaterialID(0); }
    // Finds the registry's handle by the key cut from the object's current name: "Valves~Mitral"
    // gives "Mitral". For a name without '~', rfind returns npos, npos + 1 wraps to 0, and the
    // whole name is the key. After a rename this looks for the new key.
    App::ComponentPartRef* Handle(GameObject& g)
    {
        std::string name = g.GetName();
        return App::ModelRegistry_FindPart(m_Registry, S(name.substr(name.rfind('~') + 1).c_str()));
    }
    // Requires a registered part whose original material still exists; neither pointer is checked.
    // Faded() has the further condition that the part has a see-through copy.
    int Original(GameObject& g) { return Native(Handle(g)->originalMaterial)->GetInstanceID(); }
    int Faded(GameObject& g) { return Native(Handle(g)->fadedMaterial)->GetInstanceID(); }
    // The look of a part as one text: "on"/"off", which material, the tag.
    std::string Look(GameObject& g)
    {
        // Materials are compared by instance ID, the marker first. The null test on fadedMaterial
        // must stand before Faded(), which would follow a null pointer for Glass or Chorda.
        // Original() needs a handle, so m_Below can't be passed here; tests read its flag and tag
        // directly.
        const int drawn = DrawnMaterial(g);
        const char* material = drawn == m_Marker->GetInstanceID()   ? "marker"
                               : drawn == Original(g)               ? "original"
                               : Handle(g)->fadedMaterial != nullptr && drawn == Faded(g) ? "faded"
                                                                    : "other";
        return std::string(Enabled(g) ? "on " : "off ") + material + " " + Tag(g);
    }
    // Changes the renderer behind the registry's back: the handle keeps the original material.
    // Afterwards "marker" in a look proves that a command didn't write the material, and
    // "original" that it did.
    void Mark(GameObject& g) { g.QueryComponent<Renderer>()->SetMaterial(PPtr<::Material>(m_Marker), 0); }
    // Adds one linked group to the registry's current group list. Each call adds another group,
    // and a group may contain the very part whose key is used later.
    void Link(std::vector<GameObject*> members)
    {
        auto* group = reinterpret_cast<App::GameObjectGroup*>(kavrin_object_new(List_UIGameObject));
        for (GameObject* member : members)
            kavrin::list_detail::Add(group, G(*member));
        kavrin::list_detail::Add(m_Registry->groupList->base.current, group);
    }

    App::ModelRegistry* m_Registry = nullptr;
    App::PartVisibility* m_Service = nullptr;
    ::Material* m_Marker = nullptr;
    GameObject* m_Parent = nullptr;
    GameObject* m_Root = nullptr;
    GameObject* m_Ventricles = nullptr;
    GameObject* m_Glass = nullptr;
    GameObject* m_Valves = nullptr;
    GameObject* m_Mitral = nullptr;
    GameObject* m_Inner = nullptr;
    GameObject* m_Chorda = nullptr;
    GameObject* m_Aortic = nullptr;
    // Drawn but without a handle, since it is made after the set-up pass. It shows where walks
    // stop and what happens to an unregistered part.
    GameObject* m_Below = nullptr;
    GameObject* m_Lung = nullptr;
    GameObject* m_StandIn = nullptr;
    AppTesting::TestObjects m_Objects;
    // Destroyed in TearDown after the scene objects. Objects made by MakeDrawn() don't belong
    // here, as they go with their parents.
    std::vector<Object*> m_Owned;
};

// Held as std::string so that "on original " + kOpaque joins two texts; with a plain character
// pointer on both sides the expression wouldn't compile.
const std::string kOpaque = App::OpaqueTag;
const std::string kFaded = App::FadedTag;

// Show and Fade treat a part without a copy differently. Show only enables Glass and tags it
// faded, leaving the marker in place, while Fade puts the original material back and tags it
// faded. Hide doesn't touch the material of either part.
TEST_F(AppVisibility, ShowFadeAndHideSetFlagMaterialAndTagWithAndWithoutASeeThroughCopy)
{
    enum Op
    {
        kHide,
        kShow,
        kFade
    };
    struct Case
    {
        const char* key;
        Op op;
        // Show and Fade rows start hidden and Hide rows start drawn, so the expected flag is
        // always the opposite of the starting one and a command that leaves it alone fails.
        bool startHidden;
        std::string look;
    };
    // Every part starts drawn with the marker material, so "marker" means the material was left alone.
    const Case cases[] = {
        {"Ventricles", kShow, true, "on original " + kOpaque},
        {"Ventricles", kFade, true, "on faded " + kFaded},
        {"Ventricles", kHide, false, "off marker " + kOpaque},
        {"Glass", kShow, true, "on marker " + kFaded},    // see-through by itself
        {"Glass", kFade, true, "on original " + kFaded},
        {"Glass", kHide, false, "off marker " + kOpaque},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.op));
        GameObject& part = std::string(c.key) == "Glass" ? *m_Glass : *m_Ventricles;
        // Only material and flag are reset between rows; the tag carries over. The Hide row of
        // each part follows its Fade row, so the part arrives tagged faded, and the expected
        // opaque tag proves that Hide writes the tag itself.
        Mark(part);
        SetEnabled(part, !c.startHidden);
        (c.op == kHide ? App::PartVisibility_Hide : c.op == kShow ? App::PartVisibility_Show : App::PartVisibility_Fade)(m_Service, S(c.key));
        EXPECT_EQ(c.look, Look(part));
    }
}

// Follows one group through hide, show and fade. The same Glass ends up tagged opaque when shown
// through the link and faded when shown by its own key, so the order of the calls below matters.
TEST_F(AppVisibility, LinkedMembersChangeWithTheKeyAndShowLinkedSkipsTheSeeThroughTest)
{
    Link({m_Ventricles, m_Glass});
    App::PartVisibility_Hide(m_Service, S("Ventricles"));
    EXPECT_EQ("off original " + kOpaque, Look(*m_Glass)) << "a linked member hides with the key";
    EXPECT_EQ("off original " + kOpaque, Look(*m_Ventricles));

    App::PartVisibility_Show(m_Service, S("Ventricles"));
    EXPECT_EQ("on original " + kOpaque, Look(*m_Glass)) << "shown through the link: no see-through test";
    EXPECT_EQ("on original " + kOpaque, Look(*m_Ventricles));

    // Kept as designed: the part's own step runs after its link and tags it faded.
    App::PartVisibility_Show(m_Service, S("Glass"));
    EXPECT_EQ("on original " + kFaded, Look(*m_Glass));

    // The fade reaches Glass through the link. It has no copy to switch to, so only its tag says
    // faded while the original material stays on.
    App::PartVisibility_Fade(m_Service, S("Ventricles"));
    EXPECT_EQ("on faded " + kFaded, Look(*m_Ventricles));
    EXPECT_EQ("on original " + kFaded, Look(*m_Glass));
}

TEST_F(AppVisibility, AGroupKeyWalksNestedGroupsButNotBelowADrawnPart)
{
    // Valves has no renderer, so the call walks its children: Mitral and Aortic directly, Chorda
    // through the nested group Inner.
    App::PartVisibility_Hide(m_Service, S("Valves"));
    for (GameObject* part : {m_Mitral, m_Chorda, m_Aortic})
        EXPECT_EQ("off original " + kOpaque, Look(*part)) << part->GetName();
    EXPECT_TRUE(Enabled(*m_Below)) << "the walk stops at a drawn part";
    EXPECT_TRUE(Enabled(*m_Ventricles)) << "outside the group";

    App::PartVisibility_Show(m_Service, S("Valves"));
    EXPECT_EQ("on original " + kOpaque, Look(*m_Mitral));
    EXPECT_EQ("on original " + kFaded, Look(*m_Chorda)) << "a walk shows a part without a copy tagged faded";
    // Three parts were switched on, yet the count is 1: the record is kept for the key that was
    // asked for, not for the parts a walk reaches.
    EXPECT_EQ(1, App::PartVisibility_ShownCount(m_Service)) << "the walk records only the group";
    EXPECT_EQ(G(*m_Valves), App::PartVisibility_ShownPart(m_Service, S("Valves")));

    App::PartVisibility_Fade(m_Service, S("Valves"));
    EXPECT_EQ("on faded " + kFaded, Look(*m_Mitral));
    EXPECT_EQ("on faded " + kFaded, Look(*m_Aortic));
}

TEST_F(AppVisibility, ShowRecordsTheFirstObjectOfAKeyOnceAndLinkedMembersToo)
{
    // Ventricles is a member of its own group, so one Show reaches it twice: as the key's object
    // and through the link. Together with the repeated call this tests that the record holds no
    // duplicates.
    Link({m_Ventricles, m_Mitral});
    App::PartVisibility_Show(m_Service, S("Ventricles"));
    App::PartVisibility_Show(m_Service, S("Ventricles"));
    EXPECT_EQ(2, App::PartVisibility_ShownCount(m_Service)) << "Ventricles once (itself and its link), Mitral by the link";
    EXPECT_EQ(G(*m_Ventricles), App::PartVisibility_ShownPart(m_Service, S("Ventricles")));
    EXPECT_EQ(G(*m_Mitral), App::PartVisibility_ShownPart(m_Service, S("Mitral")));
    // Aortic is neither linked nor shown before, so if Fade or Hide recorded a part the count
    // would rise from 2 to 3.
    App::PartVisibility_Fade(m_Service, S("Aortic"));
    App::PartVisibility_Hide(m_Service, S("Aortic"));
    EXPECT_EQ(2, App::PartVisibility_ShownCount(m_Service)) << "fade and hide record nothing";
    App::PartVisibility_ClearShown(m_Service);
    EXPECT_EQ(0, App::PartVisibility_ShownCount(m_Service));
}

TEST_F(AppVisibility, AStandInIsChangedOnlyWhileItIsDrawn)
{
    SetEnabled(*m_StandIn, false);
    App::PartVisibility_Fade(m_Service, S("LeftLung"));
    EXPECT_EQ("on faded " + kFaded, Look(*m_Lung)) << "a hidden stand-in is ignored";
    EXPECT_FALSE(Enabled(*m_StandIn));

    SetEnabled(*m_StandIn, true);
    App::PartVisibility_Hide(m_Service, S("LeftLung"));
    EXPECT_FALSE(Enabled(*m_StandIn)) << "a drawn stand-in is the object changed";
    EXPECT_TRUE(Enabled(*m_Lung));
}

TEST_F(AppVisibility, FadeAllKeepsHiddenPartsHiddenAndEnablesNothing)
{
    // Mitral is hidden first because FadeAll goes by the enabled flag: a hidden part keeps its
    // material and its opaque tag as well as staying off. Compare FadeOthers with an empty
    // selection, which writes the faded look to hidden parts too.
    App::PartVisibility_Hide(m_Service, S("Mitral"));
    App::PartVisibility_FadeAll(m_Service);
    EXPECT_EQ("off original " + kOpaque, Look(*m_Mitral));
    EXPECT_EQ("on faded " + kFaded, Look(*m_Ventricles));
    EXPECT_EQ("on original " + kFaded, Look(*m_Glass)) << "no copy: the original, tagged faded";
}

TEST_F(AppVisibility, AMissingKeyRaisesBeforeAChangeAndAGoneObjectChangesNothing)
{
    // An unknown key and a null key both raise instead of being ignored. That differs from a known
    // key whose object has been destroyed, which is tested next.
    EXPECT_THROW(App::PartVisibility_Hide(m_Service, S("Nowhere")), kavrin::ManagedException);
    EXPECT_THROW(App::PartVisibility_Show(m_Service, nullptr), kavrin::ManagedException);
    Link({m_Ventricles, m_Aortic});
    // The object is destroyed but its key stays in the registry, so the calls below don't raise.
    // The member is cleared because it would otherwise point to a destroyed object.
    DestroyObjectHighLevel(m_Ventricles);
    m_Ventricles = nullptr;
    App::PartVisibility_Hide(m_Service, S("Ventricles"));
    App::PartVisibility_Show(m_Service, S("Ventricles"));
    // Fade comes last on purpose: had any of the three calls followed the link, Aortic would end
    // with the faded material and tag and not with its starting look.
    App::PartVisibility_Fade(m_Service, S("Ventricles"));
    EXPECT_EQ("on original " + kOpaque, Look(*m_Aortic)) << "its links are left alone too";
    EXPECT_EQ(0, App::PartVisibility_ShownCount(m_Service));
}

TEST_F(AppVisibility, ADrawnPartWithoutAHandleIsLoggedAndKeepsItsLook)
{
    LogCapture log;
    // The walk starts with the children of the given transform, so it gets to Below although
    // Aortic itself is drawn. A walk from Valves would have stopped at Aortic.
    App::PartVisibility_FadeChildren(m_Service, T(*m_Aortic));
    log.Expect(kLogTypeError, "PartVisibility: the part 'Below' has no drawn-part entry; its look is left unchanged");
    // Below never went through set-up, which is what tags parts, so an unchanged tag here reads
    // "Untagged" and not the opaque tag.
    EXPECT_EQ("Untagged", Tag(*m_Below)) << "untouched";
    EXPECT_TRUE(Enabled(*m_Below));
}
}

namespace VisibilityTests
{
// The registry's replacement lookup answers under the part visibility documents' name too: same
// answer and same object as TryGetPair, a key without a stand-in finds nothing.
TEST_F(AppVisibility, TryGetReplacementIsThePairLookupThroughTheScriptClass)
{
    for (const char* name : {"TryGetPair", "TryGetReplacement"})
    {
        SCOPED_TRACE(name);
        // The last argument is the parameter count: the key and the out object.
        kavrin::Method* method = kavrin_class_get_method_from_name(App_ModelRegistry, name, 2);
        ASSERT_NE(nullptr, method);
        const std::pair<const char*, GameObject*> keys[] = {{"LeftLung", m_StandIn}, {"Mitral", nullptr}};
        for (const auto& [key, expected] : keys)
        {
            ZolvaEngine::GameObject* out = nullptr;
            kavrin::String* text = S(key);
            // The invoke call takes a reference argument as the object pointer itself and an out
            // parameter as the address of the variable that receives it.
            void* args[] = {text, &out};
            kavrin::Object* exception = nullptr;
            kavrin::Object* found = kavrin_runtime_invoke(method, m_Registry, args, &exception);
            // Must be an assertion that ends the test: after an exception there is no boxed bool
            // to unbox on the next line.
            ASSERT_EQ(nullptr, exception);
            EXPECT_EQ(expected != nullptr, *static_cast<bool*>(kavrin_object_unbox(found))) << key;
            EXPECT_EQ(expected, Native(out)) << key;
        }
    }
}

// The display-state documents' name of the part-name cut gives StripQualifier's answers.
TEST_F(AppVisibility, StripSuffixIsStripQualifierThroughTheScriptClass)
{
    // The cut is made at the last '~', so "a~b~c" gives "c" and a trailing '~' gives an empty
    // text. A leading "PT_" survives the cut: "PT_Heart~Valve" becomes "PT_Valve". It isn't
    // doubled when the remainder already has it.
    const std::pair<const char*, const char*> cases[] = {
        {"a~b~c", "c"}, {"abc", "abc"}, {"a~b~", ""}, {"PT_Heart~Valve", "PT_Valve"}, {"Heart~PT_Valve", "PT_Valve"}, {"Heart~Valve", "Valve"},
    };
    kavrin::Method* suffix = kavrin_class_get_method_from_name(App_NameUtil, "StripSuffix", 1);
    kavrin::Method* qualifier = kavrin_class_get_method_from_name(App_NameUtil, "StripQualifier", 1);
    ASSERT_NE(nullptr, suffix);
    ASSERT_NE(nullptr, qualifier);
    for (const auto& [name, expected] : cases)
    {
        // Both methods are static, hence the null instance. Each is checked against the expected
        // text and not only against the other, so the two can't agree on a wrong answer.
        EXPECT_EQ(expected, Utf8(scripttest::Invoke<kavrin::String*>(suffix, nullptr, S(name)))) << name;
        EXPECT_EQ(expected, Utf8(scripttest::Invoke<kavrin::String*>(qualifier, nullptr, S(name)))) << name;
    }
}
}

namespace VisibilityTests
{
// The selection-based commands with a selection manager and a sequence player in the scene.
class AppModelVisibility : public AppVisibility
{
protected:
    void SetUp() override
    {
        // The base set-up comes first: Make() and the commands need the tags, the registry and the
        // part service it prepares.
        AppVisibility::SetUp();
        App::SequencePlayer_ResetForTests();
        App::ModelVisibility_ResetForTests();
        m_Selection = Add<App::SelectionManager>(Make("Selection"), App_SelectionManager);
        m_Player = Add<App::SequencePlayer>(Make("Player"), App_SequencePlayer);
        App::SequenceHooks hooks;
        // Connects the player to the part service, so that visibility actions of a played script
        // can change real parts. The base TearDown removes the hook again.
        hooks.groupVisibility = &App::PartVisibility_ApplyState;
        App::SequencePlayer_SetHooks(hooks);
    }
    // Adds to the selection: two calls in a row leave both parts selected. Selecting also drops a
    // stored isolate state, so a test that needs one has to store it after its last Select.
    void Select(GameObject& part) { App::SelectionManager_Select(m_Selection, G(part), false, nullptr); }
    // The player's record of the user's choices by part key: 0 shown, 1 faded, 2 hidden. Reading
    // with [] inserts a missing key as 0, so a test for absence has to use count() or compare the
    // whole map.
    std::map<std::string, int32_t>& Record() { return App::SequencePlayer_Data(m_Player).userVisibility; }
    // The look of every part, in a fixed order.
    std::vector<std::string> Looks()
    {
        std::vector<std::string> looks;
        // Every listed part must be alive and have a handle, since Look() follows both. Below is
        // left out for that reason.
        for (GameObject* part : {m_Ventricles, m_Glass, m_Mitral, m_Chorda, m_Aortic, m_Lung, m_StandIn})
            looks.push_back(std::string(part->GetName()) + ": " + Look(*part));
        return looks;
    }

    App::SelectionManager* m_Selection = nullptr;
    App::SequencePlayer* m_Player = nullptr;
};

// The selection commands treat Glass differently from the service calls. FadeSelected leaves the
// marker on it, where PartVisibility_Fade puts the original back, and ShowSelectedAsSolid tags it
// opaque, where ShowSelected tags it faded.
TEST_F(AppModelVisibility, TheSelectionCommandsSetLookAndRecordAndTakeTheGroupsAlong)
{
    struct Case
    {
        void (*command)();
        std::string ventricles;
        std::string glass;
        int32_t recorded;
    };
    const Case cases[] = {
        {&App::ModelVisibility_HideSelected, "off marker " + kOpaque, "off marker " + kOpaque, 2},
        {&App::ModelVisibility_ShowSelected, "on original " + kOpaque, "on marker " + kFaded, 0},
        {&App::ModelVisibility_ShowSelectedAsSolid, "on original " + kOpaque, "on marker " + kOpaque, 0},
        {&App::ModelVisibility_FadeSelected, "on faded " + kFaded, "on marker " + kFaded, 1},
    };
    Link({m_Ventricles, m_Aortic});
    Select(*m_Ventricles);
    Select(*m_Glass);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.recorded);
        for (GameObject* part : {m_Ventricles, m_Glass})
        {
            Mark(*part);
            // The two show rows record 0 and start hidden; the hide and fade rows start drawn.
            SetEnabled(*part, c.recorded != 0);
        }
        // The linked part starts in the opposite state to the expected one: drawn before the hide
        // row, hidden before the other three. In the fade row this proves that a fade through a
        // link also switches the part on.
        SetEnabled(*m_Aortic, c.recorded == 2);
        c.command();
        EXPECT_EQ(c.ventricles, Look(*m_Ventricles));
        EXPECT_EQ(c.glass, Look(*m_Glass));
        EXPECT_EQ(c.recorded, Record()["Ventricles"]);
        EXPECT_EQ(c.recorded, Record()["Glass"]);
        EXPECT_EQ(c.recorded != 2, Enabled(*m_Aortic)) << "the linked part follows";
    }
    EXPECT_EQ(0u, Record().count("Aortic")) << "group members are not recorded";
}

TEST_F(AppModelVisibility, HideSelectedOnAGroupWithoutRendererStillHidesItsLinkedParts)
{
    // Valves has no renderer to hide or record, so what changes here comes through its group:
    // Ventricles as a member, and Mitral because Valves is a member too and is walked.
    Link({m_Valves, m_Ventricles});
    Select(*m_Valves);
    App::ModelVisibility_HideSelected();
    EXPECT_FALSE(Enabled(*m_Ventricles));
    EXPECT_EQ(0u, Record().count("Valves")) << "no renderer: no record";
    EXPECT_FALSE(Enabled(*m_Mitral)) << "the group is a member of its own group: its parts hide";
    EXPECT_TRUE(Enabled(*m_Glass)) << "outside both";
}

TEST_F(AppModelVisibility, FadeOthersFadesTheShownUnselectedAndUnfadeMakesThemSolid)
{
    Select(*m_Mitral);
    // Hidden before the call, so that one unselected part is off while the others are drawn.
    // FadeOthers must pass over it when something is selected.
    SetEnabled(*m_Aortic, false);
    App::ModelVisibility_FadeOthers(nullptr);
    EXPECT_EQ("on original " + kOpaque, Look(*m_Mitral));
    EXPECT_EQ("on faded " + kFaded, Look(*m_Ventricles));
    EXPECT_EQ("on original " + kFaded, Look(*m_Glass));
    EXPECT_EQ("off original " + kOpaque, Look(*m_Aortic)) << "a hidden part stays hidden and unrecorded";
    EXPECT_EQ((std::map<std::string, int32_t>{{"Chorda", 1}, {"Glass", 1}, {"LeftLung", 1}, {"LeftLungFaded", 1}, {"Mitral", 0}, {"Ventricles", 1}}),
              Record());

    App::ModelVisibility_UnfadeOthers();
    EXPECT_EQ("on original " + kOpaque, Look(*m_Ventricles));
    EXPECT_EQ("on original " + kFaded, Look(*m_Glass)) << "see-through by itself";
    EXPECT_EQ(0, Record()["Ventricles"]);
    // Glass has no opaque look to return to, so its record stays at 1, while Ventricles, which has
    // a copy, goes back to 0.
    EXPECT_EQ(1, Record()["Glass"]);
    EXPECT_FALSE(Enabled(*m_Aortic));
}

TEST_F(AppModelVisibility, WithAnEmptySelectionFadeOthersFadesEveryPartAndUnfadeDoesNothing)
{
    // The same hidden part as in the test before, but with nothing selected. Here FadeOthers
    // writes the faded material, tag and record to it as well and leaves only the flag off.
    SetEnabled(*m_Aortic, false);
    App::ModelVisibility_FadeOthers(nullptr);
    EXPECT_EQ("off faded " + kFaded, Look(*m_Aortic)) << "hidden, yet recorded as faded";
    EXPECT_EQ(1, Record()["Aortic"]);
    EXPECT_EQ("on faded " + kFaded, Look(*m_Ventricles));
    // Taken after the fade, so equality proves that UnfadeOthers has no effect without a
    // selection, even though faded parts are there to change.
    const std::vector<std::string> before = Looks();
    App::ModelVisibility_UnfadeOthers();
    EXPECT_EQ(before, Looks());
}

TEST_F(AppModelVisibility, IsolateStoresBothScriptsHidesTheOthersAndTheNextCallRestores)
{
    // Empty selection: only the scripts are stored.
    const std::vector<std::string> before = Looks();
    // With nothing selected there is nothing to isolate, so the view has to stay as it is while
    // the scripts are still stored. A script is a row of {..} entries; the last field is the
    // target, written with a leading '.' when it is a part key.
    App::ModelVisibility_Isolate(S("isolate"));
    EXPECT_TRUE(App::ModelVisibility_get_HasStoredState());
    EXPECT_EQ("{0|0|show|ModelParent}", App::ModelVisibility_RestoreScript());
    EXPECT_EQ(before, Looks());
    // While a state is stored, the next Isolate plays it back instead of storing a new one, so it
    // has to be gone before the second half of the test.
    App::ModelVisibility_ClearStoredState();
    EXPECT_FALSE(App::ModelVisibility_get_HasStoredState());

    Select(*m_Mitral);
    App::ModelVisibility_Isolate(S("isolate"));
    EXPECT_EQ("on original " + kOpaque, Look(*m_Mitral));
    for (GameObject* other : {m_Ventricles, m_Glass, m_Aortic, m_Lung})
        EXPECT_EQ("off original " + kOpaque, Look(*other)) << other->GetName();
    EXPECT_EQ(2, Record()["Ventricles"]);
    EXPECT_EQ("{0|0|show|ModelParent}{0|0|select|.Mitral}", App::ModelVisibility_RestoreScript());
    // The focus script fades the whole parent before it unhides the selection, so the selected
    // part stands out solid among faded ones. With the order reversed the fade would cover Mitral
    // too.
    EXPECT_EQ("{0|0|show|ModelParent}{0|0|fade|ModelParent}{0|0|unhide|.Mitral}{0|0|select|.Mitral}", App::ModelVisibility_FocusScript());
    {
        LogCapture log;
        log.Forbid(kLogTypeException);
        log.Forbid(kLogTypeError);
        // The second call takes the restore path whatever the selection is. Errors and exceptions
        // are forbidden because the script is played by the sequence player, which reports its
        // problems through the log.
        App::ModelVisibility_Isolate(S("isolate"));
    }
    EXPECT_FALSE(App::ModelVisibility_get_HasStoredState()) << "played and cleared";
    for (GameObject* other : {m_Ventricles, m_Aortic, m_Lung})
        EXPECT_EQ("on original " + kOpaque, Look(*other)) << other->GetName() << ": the restore script was played";
    EXPECT_EQ("on original " + kFaded, Look(*m_Glass));
}

TEST_F(AppModelVisibility, ShowAllSolidForgetsPartsWithoutACopyAndRehidesTheStepsHiddenParts)
{
    // The parsed script makes Aortic a part that the current step hides. ShowAllSolid consults
    // this, so it must be loaded before the calls below.
    ASSERT_TRUE(App::SequencePlayer_Parse(m_Player, "{0|0|hide|.Aortic}"));
    App::ModelVisibility_FadeOthers(nullptr);
    App::ModelVisibility_ShowAllSolid(S(App::kShowAllKeepHiddenMode));
    EXPECT_EQ("on original " + kOpaque, Look(*m_Aortic)) << "this mode keeps the step's hidden parts shown";
    EXPECT_EQ("on original " + kFaded, Look(*m_Glass));
    EXPECT_EQ(0u, Record().count("Glass")) << "no copy: forgotten";
    EXPECT_EQ(0, Record()["Ventricles"]);
    // The entry is put in by hand so that the count of 0 below proves a removal and not just that
    // nothing was ever recorded.
    Record()["Aortic"] = 1;
    // A mode other than kShowAllKeepHiddenMode hides the step's hidden parts again and drops their
    // user records.
    App::ModelVisibility_ShowAllSolid(S("rehide"));
    EXPECT_FALSE(Enabled(*m_Aortic));
    EXPECT_EQ(0u, Record().count("Aortic"));
}

TEST_F(AppModelVisibility, ResetViewDropsTheStoredScriptsAndStopsAFlight)
{
    // A rig on the stack serves as the singleton. It starts in flight, so the false flag after
    // ResetView can only come from the call.
    App::CameraRig rig{};
    App::CameraRig_ctor(&rig);
    rig.onArrived = nullptr;
    rig.isFlying = true;
    App::SingletonBehaviour_set_Instance(&rig);
    // Nothing is selected, so this only stores the scripts: exactly the state ResetView is
    // expected to drop.
    App::ModelVisibility_Isolate(S("isolate"));
    ASSERT_TRUE(App::ModelVisibility_get_HasStoredState());
    App::ModelVisibility_ResetView();
    EXPECT_FALSE(App::ModelVisibility_get_HasStoredState());
    EXPECT_FALSE(rig.isFlying);
    // The singleton has to be cleared before the local rig goes out of scope, or later code would
    // find a dangling pointer.
    App::SingletonBehaviour_set_Instance<App::CameraRig>(nullptr);
}

// The toolbar documents' names of six commands run the very same commands through the script
// class: from one starting view (selection hidden, one other part faded, a state stored where the
// command needs one), the named entry leaves what the command leaves, and each command changes it.
TEST_F(AppModelVisibility, TheToolbarsCommandNamesRunTheSameCommandsThroughTheScriptClass)
{
    struct Case
    {
        const char* name;
        void (*command)();
        // Decides both the parameter count in the method lookup and whether a mode text is passed.
        bool withMode;
        // ClearState would change nothing without a stored state, so its row asks for one.
        bool storeFirst;
    };
    // Lambdas without captures convert to plain function pointers, which lets the two commands
    // that take a mode share the table's signature. This one passes null while the named method
    // gets "isolate", so the row also shows that the mode text makes no difference to the result.
    static void (*const fadeOthers)() = [] { App::ModelVisibility_FadeOthers(nullptr); };
    static void (*const isolate)() = [] { App::ModelVisibility_Isolate(kavrin_string_new("isolate")); };
    const Case cases[] = {
        {"ClearState", &App::ModelVisibility_ClearStoredState, false, true},
        {"RevealSelected", &App::ModelVisibility_ShowSelected, false, false},
        {"RestoreSelected", &App::ModelVisibility_ShowSelectedAsSolid, false, false},
        {"ShowOnly", fadeOthers, true, false},
        {"ApplyState", isolate, true, false},
        {"ShowAll", &App::ModelVisibility_UnfadeOthers, false, false},
    };
    const uint16_t opaque = static_cast<uint16_t>(GetTagManager()->StringToTag(App::OpaqueTag));
    // Brings the scene to the same starting view every time. It runs twice per row, once before
    // the direct command and once before the named one, and the comparison holds only if nothing
    // leaks from the first run into the second.
    auto start = [&](bool storeFirst) {
        App::SelectionManager_ClearSelection(m_Selection, false, false);
        App::ModelVisibility_ClearStoredState();
        for (GameObject* part : {m_Ventricles, m_Glass, m_Mitral, m_Chorda, m_Aortic, m_Lung, m_StandIn})
        {
            SetEnabled(*part, true);
            // Material, flag and tag are written directly, not through the service, so the reset
            // doesn't depend on the commands under test and records nothing.
            part->QueryComponent<Renderer>()->SetMaterial(PPtr<::Material>(static_cast<::Material*>(Native(Handle(*part)->originalMaterial))), 0);
            part->SetTag(opaque);
        }
        // Gives UnfadeOthers something to undo: a faded part outside the selection.
        App::PartVisibility_Fade(m_Service, S("Aortic"));
        Select(*m_Ventricles);
        Select(*m_Glass);
        App::ModelVisibility_HideSelected();
        // HideSelected has just recorded both parts. With the record emptied, later entries come
        // from the command being compared.
        Record().clear();
        if (storeFirst)
        {
            // Selecting drops a stored state: store it with the selection cleared.
            App::SelectionManager_ClearSelection(m_Selection, false, false);
            App::ModelVisibility_Isolate(S("isolate"));
        }
    };
    // Joins looks, records and the stored flag into one list. The map is ordered by key, so equal
    // states give equal lists.
    auto view = [&] {
        std::vector<std::string> looks = Looks();
        for (const auto& [name, state] : Record())
            looks.push_back(name + "=" + std::to_string(state));
        looks.push_back(App::ModelVisibility_get_HasStoredState() ? "stored" : "none");
        return looks;
    };
    std::vector<std::vector<std::string>> results;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kavrin::Method* method = kavrin_class_get_method_from_name(App_ModelVisibility, c.name, c.withMode ? 1 : 0);
        ASSERT_NE(nullptr, method);
        start(c.storeFirst);
        // The starting view is kept because two commands that both do nothing would also compare
        // equal.
        const std::vector<std::string> before = view();
        c.command();
        const std::vector<std::string> expected = view();
        EXPECT_NE(before, expected) << "the command changes the starting view";
        start(c.storeFirst);
        LogCapture log;
        log.Forbid(kLogTypeException);
        if (c.withMode)
            scripttest::Invoke<void>(method, nullptr, S("isolate"));
        else
            scripttest::Invoke<void>(method, nullptr);
        EXPECT_EQ(expected, view());
        results.push_back(expected);
    }
    // The indices are rows of the table: 1 is RevealSelected, 2 is RestoreSelected. They differ in
    // Glass's tag, which proves that the two names aren't bound to the same command. Keep the
    // indices in step when adding rows.
    EXPECT_NE(results[1], results[2]) << "revealing keeps a part without a copy see-through, restoring makes it solid";
}

// ---- display-state scripts ----

// The walk through the script class: an App.DisplayState with the four fields of the C++ walk.
TEST_F(AppModelVisibility, CollectDisplayStateGivesScriptsTheWalksFourFields)
{
    kavrin::Method* collect = kavrin_class_get_method_from_name(App_ModelStateScript, "CollectDisplayState", 1);
    ASSERT_NE(nullptr, collect);
    // Turns a script list into engine object names, so a mismatch prints readable text and the
    // order counts.
    auto names = [](kavrin::List<ZolvaEngine::GameObject*>* list) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < kavrin::list_detail::GetCount(list); ++i)
            out.push_back(Native(kavrin::list_detail::GetItem(list, i))->GetName());
        return out;
    };
    // When all parts below the node agree, the flag alone says so and the list is empty. Otherwise
    // the list names the largest subtrees that agree: with Mitral hidden, Valves is missing but
    // Inner stands for Chorda. A single part lists nothing, not even itself.
    struct Case
    {
        const char* change;
        GameObject** node;
        bool allShown;
        std::vector<std::string> shown;
        bool allFaded;
        std::vector<std::string> faded;
    };
    const Case cases[] = {
        {"", &m_Parent, true, {}, false, {}},
        {"hide Mitral", &m_Parent, false, {"Heart~Ventricles", "Heart~Glass", "Valves~Inner", "Valves~Aortic", "Lungs~LeftLung", "Faded~LeftLungFaded"}, false, {}},
        {"fade Ventricles", &m_Parent, true, {}, false, {"Heart~Ventricles"}},
        {"hide Mitral", &m_Mitral, false, {}, false, {}},
        {"fade Ventricles", &m_Ventricles, true, {}, true, {}},
        {"", &m_Inner, true, {}, false, {}},    // Chorda has no see-through copy: never counted faded
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.change) + " / " + (*c.node)->GetName());
        // State 0 puts every part into its shown look, so each row starts clean and only its own
        // change counts.
        App::PartVisibility_ApplyState(G(*m_Parent), 0);
        if (std::string(c.change) == "hide Mitral")
            App::PartVisibility_Hide(m_Service, S("Mitral"));
        else if (std::string(c.change) == "fade Ventricles")
            App::PartVisibility_Fade(m_Service, S("Ventricles"));
        auto* state = scripttest::Invoke<App::DisplayStateRecord*>(collect, nullptr, G(**c.node));
        ASSERT_NE(nullptr, state);
        // The invoke helper only casts the result, so the class is checked before the fields are
        // read through the C++ layout.
        EXPECT_EQ(App_DisplayState.get(), kavrin_object_get_class(&state->header));
        ASSERT_NE(nullptr, state->shown);
        ASSERT_NE(nullptr, state->faded);
        EXPECT_EQ(c.allShown, state->allShown);
        EXPECT_EQ(c.shown, names(state->shown));
        EXPECT_EQ(c.allFaded, state->allFaded);
        EXPECT_EQ(c.faded, names(state->faded));
    }
    // No object: the record as created, never a crash.
    auto* none = scripttest::Invoke<App::DisplayStateRecord*>(collect, nullptr, static_cast<ZolvaEngine::GameObject*>(nullptr));
    ASSERT_NE(nullptr, none);
    EXPECT_TRUE(none->allShown);
    EXPECT_FALSE(none->allFaded);
    // Counts can't be negative, so a sum of 0 means that both lists are empty.
    EXPECT_EQ(0, kavrin::list_detail::GetCount(none->shown) + kavrin::list_detail::GetCount(none->faded));
}

TEST_F(AppModelVisibility, TheRestoreScriptNamesWholeSubtreesOnlyWhenAllTheirPartsAgree)
{
    // An excluded child does not count, even hidden.
    GameObject& excluded = MakeDrawn("Valves~UnregisteredSpare", N(*m_Valves), m_Marker);
    // If this hidden spare counted, Valves would no longer be wholly shown, and the scripts below
    // would have to name single parts instead of ModelParent.
    SetEnabled(excluded, false);
    EXPECT_EQ("{0|0|show|ModelParent}", App::ModelStateScript_BuildRestoreScript());
    EXPECT_EQ("{0|0|show|ModelParent}{0|0|fade|ModelParent}", App::ModelStateScript_BuildFocusScript());

    // One hidden part breaks the agreement of Valves and of the parent, so the script falls back
    // to the next level that agrees. Inner is still wholly shown and is written as one entry;
    // Chorda needs none.
    App::PartVisibility_Hide(m_Service, S("Mitral"));
    EXPECT_EQ("{0|0|show|.Ventricles}{0|0|show|.Glass}{0|0|show|.Inner}{0|0|show|.Aortic}{0|0|show|.LeftLung}{0|0|show|.LeftLungFaded}",
              App::ModelStateScript_BuildRestoreScript());

    // Every part faded (the ones that cannot be are removed first).
    DestroyObjectHighLevel(m_Glass);
    DestroyObjectHighLevel(m_Inner);
    DestroyObjectHighLevel(&excluded);
    // Mitral must be shown again first, because FadeAll leaves hidden parts as they are.
    App::PartVisibility_Show(m_Service, S("Mitral"));
    App::PartVisibility_FadeAll(m_Service);
    EXPECT_EQ("{0|0|fade|ModelParent}", App::ModelStateScript_BuildRestoreScript());
    // All three objects are gone, Chorda through its parent, so no member may keep pointing to
    // them.
    m_Glass = m_Inner = m_Chorda = nullptr;
}

TEST_F(AppModelVisibility, APartInsideASelectedGroupHasNoSelectEntryOfItsOwn)
{
    // The selected group already covers Mitral, so the script needs one select entry although two
    // objects are selected.
    Select(*m_Valves);
    Select(*m_Mitral);
    EXPECT_EQ("{0|0|show|ModelParent}{0|0|select|.Valves}", App::ModelStateScript_BuildRestoreScript());
    // The script builder finds the model root by name, so a rename is enough to make it disappear.
    // The show and fade entries drop out while the selection entries remain.
    m_Parent->SetName("Elsewhere");    // no model root: only the selection is written
    EXPECT_EQ("{0|0|select|.Valves}", App::ModelStateScript_BuildRestoreScript());
    EXPECT_EQ("{0|0|unhide|.Valves}{0|0|select|.Valves}", App::ModelStateScript_BuildFocusScript());
}

TEST_F(AppModelVisibility, BadRestoreScriptsAreLoggedAndNeverCrash)
{
    struct Case
    {
        const char* script;
        // An unknown part key already fails when the run begins. An empty name or an unregistered
        // select target passes and is reported only when the actions are applied.
        bool parsed;
        LogType type;
        const char* line;
    };
    const Case cases[] = {
        {"{0|0|show|.Nowhere}", false, kLogTypeError, "SequencePlayer: the model registry holds no part \"Nowhere\""},
        {"{0|0|fade|}", true, kLogTypeWarning, "SequencePlayer: no scene object is named \"\"; the fade action is skipped"},
        {"{0|0|select|ModelParent}", true, kLogTypeWarning, "SequencePlayer: the model registry holds no part \"ModelParent\" to select"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.script);
        LogCapture log;
        EXPECT_EQ(c.parsed, App::SequencePlayer_BeginRun(m_Player, S(c.script), false));
        // Called even when BeginRun has returned false: applying a run that didn't start must be
        // harmless too.
        App::SequencePlayer_ApplyActions(m_Player, 0);
        log.Expect(c.type, c.line);
    }
    // Ten thousand entries, alternating between two parts, are applied in a single call. Each part
    // gets the same action 5000 times, so the final look is known.
    std::string many;
    for (int i = 0; i < 10000; ++i)
        many += i % 2 == 0 ? "{0|0|fade|.Mitral}" : "{0|0|hide|.Aortic}";
    ASSERT_TRUE(App::SequencePlayer_BeginRun(m_Player, S(many.c_str()), false));
    App::SequencePlayer_ApplyActions(m_Player, 0);
    EXPECT_EQ("on faded " + kFaded, Look(*m_Mitral));
    EXPECT_FALSE(Enabled(*m_Aortic));
}

TEST_F(AppModelVisibility, PlayingTheRestoreScriptPutsTheChangedViewBack)
{
    // A show action tags a part without a copy faded. Putting all parts into that look first keeps
    // Glass and Chorda from coming back with a different tag than they had in the saved view.
    App::PartVisibility_ApplyState(G(*m_Parent), 0);    // every part in its shown look
    App::PartVisibility_Hide(m_Service, S("Mitral"));
    App::PartVisibility_Fade(m_Service, S("Ventricles"));
    // Taken with one part hidden and one faded, so the script has to carry both kinds of change
    // and can't pass by simply showing everything.
    const std::vector<std::string> before = Looks();
    Select(*m_Aortic);
    App::ModelVisibility_Isolate(S("isolate"));
    ASSERT_NE(before, Looks()) << "isolating changed the view";
    LogCapture log;
    // The stored script is played directly and not through a second Isolate, so it is still stored
    // and can be printed if the comparison fails.
    ASSERT_TRUE(App::SequencePlayer_BeginRun(m_Player, S(App::ModelVisibility_RestoreScript().c_str()), false));
    App::SequencePlayer_ApplyActions(m_Player, 0);
    EXPECT_EQ(before, Looks()) << App::ModelVisibility_RestoreScript();
}
}

namespace VisibilityTests
{
// FocusOn over plain camera objects (no live rig: the move is set up, not run).
class AppFocus : public AppVisibility
{
protected:
    void SetUp() override
    {
        // The values below are all different, so each assertion tells whether a result came from
        // the home angles, the current angles or the distance limit.
        AppVisibility::SetUp();
        App::CameraOrbit_ctor(&orbit);
        App::CameraRig_ctor(&rig);
        rig.onArrived = nullptr;
        rig.legDuration = 1.5f;
        App::CameraController_ctor(&controller);
        orbit.MaxDistance = 12.0f;
        orbit.HomeYaw = 30.0f;
        orbit.HomePitch = 15.0f;
        orbit.Yaw = 5.0f;
        orbit.Pitch = 6.0f;
        orbit.Distance = 7.0f;
        GameObject& camera = Make("Camera");
        // The expected boxes and yaw angles are worked out from this camera position.
        N(camera)->SetPosition(Vector3f(0, 0, -10));
        controller.cameraObject = G(camera);
        App::SingletonBehaviour_set_Instance(&orbit);
        App::SingletonBehaviour_set_Instance(&rig);
        App::SingletonBehaviour_set_Instance(&controller);
    }
    void TearDown() override
    {
        // The three camera objects are members of the fixture, so the singletons must let go of
        // them before the fixture is destroyed.
        App::SingletonBehaviour_set_Instance<App::CameraOrbit>(nullptr);
        App::SingletonBehaviour_set_Instance<App::CameraRig>(nullptr);
        App::SingletonBehaviour_set_Instance<App::CameraController>(nullptr);
        AppVisibility::TearDown();
    }
    // Gives a drawn part a box: a mesh of those local bounds, the part placed at `centre`.
    void Box(GameObject& part, Vector3f centre, Vector3f extents)
    {
        // The bounds are centred on the local origin, so moving the part to centre moves the box
        // there. Extents are half sizes: {1, 2, 1} is a box 2 wide, 4 high and 2 deep.
        Mesh* mesh = Own(CreateObjectFromCode<Mesh>());
        mesh->SetBounds(AABB(Vector3f(0, 0, 0), extents));
        static_cast<MeshFilter*>(AddComponent(part, TypeOf<MeshFilter>()))->SetSharedMesh(mesh);
        N(part)->SetPosition(centre);
    }

    App::CameraOrbit orbit{};
    App::CameraRig rig{};
    App::CameraController controller{};
};

// Depth against width picks the rule. Depth 1.375 for width 1 still counts as wide, 1.38 as deep,
// and a deep part is viewed from the side with yaw -90 or 90. For wide parts the distance from the
// camera decides: dz = -9 + 10 = 1 turns the view to 180, while dz = -9.9 + 10 = 0.1 keeps the
// home yaw of 30.
TEST_F(AppFocus, APartIsFramedByItsBoxWithTheDeepOrWideYawRule)
{
    struct Case
    {
        const char* label;
        GameObject* part;
        const char* key;
        Vector3f centre;
        Vector3f extents;
        float yaw;
    };
    // The camera is at z = -10: a part's dz is its centre z + 10, dy its centre y.
    const Case cases[] = {
        {"exactly 1.375 times deeper: wide, far behind", m_Ventricles, "Ventricles", {0, 0, -9}, {1, 1, 1.375f}, 180},
        {"just deeper: deep, right of the camera", m_Glass, "Glass", {3, 0, -9}, {1, 1, 1.38f}, -90},
        {"deep, left of the camera", m_Mitral, "Mitral", {-3, 0, -9}, {1, 1, 1.38f}, 90},
        {"deep, on the camera's line", m_Chorda, "Chorda", {0, 0, -9}, {1, 1, 1.38f}, 90},
        {"wide, near: the home yaw", m_Aortic, "Aortic", {0, 0, -9.9f}, {1, 1, 1}, 30},
        {"wide, high up: limit 1.2 - 0.3825 x 4 = -0.33", m_Lung, "LeftLung", {0, 4, -10.3f}, {1, 2, 1}, 180},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // The previous row left the rig flying; clearing the flag makes the isFlying check below
        // prove that this call started a move.
        rig.isFlying = false;
        Box(*c.part, c.centre, c.extents);
        App::PartVisibility_FocusOn(m_Service, S(c.key));
        EXPECT_FLOAT_EQ(c.yaw, rig.nextYaw);
        EXPECT_FLOAT_EQ(15.0f, rig.nextPitch);
        // The larger of full width and height sets the distance, scaled by MaxDistance / 6.
        // Extents of 1 give 12 x 2 / 6 = 4, and the lung's height extent of 2 gives 8. Depth has
        // no part in it: the rows 1.38 deep also get 4.
        EXPECT_FLOAT_EQ(12.0f * 2.0f * std::max(c.extents.x, c.extents.y) / 6.0f, rig.nextDistance);
        // For a single part the pivot is the box centre in world space; a group's pivot is
        // relative to the camera.
        EXPECT_FLOAT_EQ(c.centre.z, rig.nextPivot.z);
        EXPECT_TRUE(rig.isHomeFlight);
        EXPECT_TRUE(rig.chainPending);
        EXPECT_TRUE(rig.isFlying);
        // The start values come from the orbit's current state, the duration from the rig's
        // legDuration.
        EXPECT_FLOAT_EQ(5.0f, rig.startYaw);
        EXPECT_FLOAT_EQ(7.0f, rig.startDistance);
        EXPECT_FLOAT_EQ(1.5f, rig.duration);
        EXPECT_FLOAT_EQ(-10.0f, rig.startCameraPosition.z);
        EXPECT_EQ(App::FocusMoveLabel, Utf8(rig.flightLabel));
    }
}

TEST_F(AppFocus, AGroupIsFramedByItsPartsBoxRelativeToTheCameraAndDirectFramingIsOneShot)
{
    Box(*m_Mitral, {2, 0, 0}, {0.5f, 0.5f, 0.5f});
    Box(*m_Chorda, {-2, 1, 0}, {0.5f, 0.5f, 0.5f});
    Box(*m_Aortic, {0, 0, 4}, {0.5f, 0.5f, 0.5f});
    controller.pivot = {0, 0, 1};
    App::PartVisibility_FocusOn(m_Service, S("Valves"));
    // The union of the three boxes runs from -2.5 to 2.5 in x, -0.5 to 1.5 in y and -0.5 to 4.5 in
    // z. Subtracting the camera's z of -10 shifts the last range to 9.5 to 14.5, and its middle is
    // the pivot z of 12.
    EXPECT_FLOAT_EQ(-2.5f, rig.boundsMin.x);
    EXPECT_FLOAT_EQ(-0.5f, rig.boundsMin.y);
    EXPECT_FLOAT_EQ(9.5f, rig.boundsMin.z);
    EXPECT_FLOAT_EQ(2.5f, rig.boundsMax.x);
    EXPECT_FLOAT_EQ(1.5f, rig.boundsMax.y);
    EXPECT_FLOAT_EQ(14.5f, rig.boundsMax.z);
    EXPECT_FLOAT_EQ(12.0f, rig.nextPivot.z);
    // The box is 5 wide and 2 high, so the width decides: 5 x 12 / 6 = 10.
    EXPECT_FLOAT_EQ(5.0f * 12.0f / 6.0f, rig.nextDistance);
    EXPECT_FLOAT_EQ(180.0f, rig.nextYaw) << "wide: the centre is far beyond the pivot";
    EXPECT_FLOAT_EQ(1.0f, rig.targetCameraPosition.z) << "a group's move starts from the pivot";
    EXPECT_TRUE(rig.isHomeFlight);

    // Direct framing fills the target values at once and starts no home flight, while the distance
    // and the pivot are the same as before.
    controller.directFraming = true;
    App::PartVisibility_FocusOn(m_Service, S("Valves"));
    EXPECT_FLOAT_EQ(5.0f, rig.targetYaw) << "direct framing keeps the orbit's angles";
    EXPECT_FLOAT_EQ(6.0f, rig.targetPitch);
    EXPECT_FLOAT_EQ(rig.nextDistance, rig.targetDistance);
    EXPECT_FLOAT_EQ(12.0f, rig.targetPivot.z);
    EXPECT_FALSE(rig.isHomeFlight);
    EXPECT_FALSE(controller.directFraming) << "one shot";
}

TEST_F(AppFocus, TheModelsParentFliesHomeAndTheExcludedNameStaysPut)
{
    m_Registry->modelRoot = T(*m_Root);
    // Set-up gives the parent object no key, so one is added by hand to let FocusOn reach it.
    App::LayeredDictionary_Add(m_Registry->partTable, &S("Whole")->header, &App::PartRef_New(G(*m_Parent))->header);
    App::PartVisibility_FocusOn(m_Service, S("Whole"));
    // The home view: the largest distance, the home angles and a pivot at the origin, with no
    // framing by a box.
    EXPECT_FLOAT_EQ(12.0f, rig.targetDistance);
    EXPECT_FLOAT_EQ(30.0f, rig.targetYaw);
    EXPECT_FLOAT_EQ(15.0f, rig.targetPitch);
    EXPECT_FLOAT_EQ(0.0f, rig.targetPivot.z);
    EXPECT_FALSE(rig.isHomeFlight);

    rig.isFlying = false;
    // The registry still finds the object under its old key, so this shows that the exclusion goes
    // by the object's name and not by the key. The flag was cleared before, so a false value means
    // that no move began.
    m_Glass->SetName(App::ExcludedFocusName);
    App::PartVisibility_FocusOn(m_Service, S("Glass"));
    EXPECT_FALSE(rig.isFlying);

    // A single missing camera object is enough to refuse the move; the refusal is logged and
    // doesn't raise.
    App::SingletonBehaviour_set_Instance<App::CameraRig>(nullptr);
    LogCapture log;
    App::PartVisibility_FocusOn(m_Service, S("Mitral"));
    log.Expect(kLogTypeError, "PartVisibility: no camera rig, orbit or controller; the camera is not moved to 'Mitral'");
}
}

namespace VisibilityTests
{
TEST_F(AppVisibility, TheVisibilityToolsAreOffForTheExcludedModelsOnly)
{
    for (const char* excluded : App::kVisibilityExcludedModels)
    {
        m_Registry->currentModel = S(excluded);
        EXPECT_FALSE(App::VisibilityToggleGroup_VisibilityEnabled()) << excluded;
    }
    // An empty name and near matches have to leave the tools on: the model name must match in
    // full, including upper and lower case.
    const char* others[] = {"Heart", "", "skull", "Skull2"};
    for (const char* other : others)
    {
        m_Registry->currentModel = S(other);
        EXPECT_TRUE(App::VisibilityToggleGroup_VisibilityEnabled()) << other;
    }
}
}

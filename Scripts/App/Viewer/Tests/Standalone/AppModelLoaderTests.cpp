// The model registry's part groups over real game objects: a named root's direct children make one
// group (two at least, in child order), named parts the ones that exist and are active; missing
// names are error lines, too few children a warning, each call adds exactly one group to the open
// layer. The bundle start-up fills its name set at once without its preference key, and with it
// only after the manifest operation it waits on is done.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Platform/Kavrin/KavrinText.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Services/AssetBundleManager.h"
#include "Scripts/App/Viewer/ModelLoader.h"
#include "Scripts/Engine/CoreModule/PlayerPrefs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Drives the model loader's group building and the bundle start-up coroutine with real game
// objects and a table of fake bundle services. The group tests create named objects, call the
// loader with script strings and read back both the group lists and the captured log text. The
// start-up test flips s_ManifestDone by hand between two coroutine steps. Its order matters: the
// services are installed, the manager and start-up state reset, the coroutine stepped, the
// manager's tables updated and the coroutine stepped again, and the service table is taken out at
// the end.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

// Needed by the names helper further down, which creates its script list of strings from this
// class.
KAVRIN_DECLARE_CLASS(List_WWWFormFieldNames);

namespace ModelLoaderTests
{
// Returns the captured texts in order and drops their severity. Comparing the whole vector
// therefore also fails on a surplus line, but does not tell a warning from an error.
std::vector<std::string> LoaderMessages(const LogCapture& log)
{
    std::vector<std::string> out;
    for (const CapturedLogEntry& entry : log.Entries())
        out.push_back(entry.message);
    return out;
}

class AppModelLoader : public testing::Test
{
protected:
    static void SetUpTestSuite() { StartScriptingWithObjectLayerForTests(App::kAppScriptAssembly); }

    // Also called by hand between the cases of a test, so it has to leave the fixture ready for
    // use: the list is cleared, and an object that is already gone resolves to null through its
    // PPtr and is skipped.
    void TearDown() override
    {
        for (PPtr<GameObject> gameObject : m_Created)
            if (GameObject* alive = gameObject)
                DestroyObjectHighLevel(alive);
        m_Created.clear();
    }

    // Records just the objects without a parent. A child is expected to go with its root, so
    // destroying the recorded ones is enough.
    GameObject* Make(const char* name, GameObject* parent = nullptr)
    {
        GameObject* made = CreateGameObject(name, "Transform", nullptr);
        if (parent != nullptr)
            made->GetComponent<Transform>().SetParent(&parent->GetComponent<Transform>());
        else
            m_Created.push_back(PPtr<GameObject>(made));
        return made;
    }

    // The names of each group's members, open layer first.
    static std::vector<std::vector<std::string>> Groups(App::ModelLoader* loader)
    {
        std::vector<std::vector<std::string>> out;
        for (int32_t g = 0; g < App::ModelLoader_GroupCount(loader); ++g)
        {
            App::PartGroup* group = App::ModelLoader_GetGroup(loader, g);
            std::vector<std::string> names;
            for (int32_t i = 0; i < kavrin::list_detail::GetCount(group); ++i)
            {
                ZolvaEngine::GameObject* member = kavrin::list_detail::GetItem(group, i);
                kavrin::String* name = ZolvaEngine::Object_get_name(reinterpret_cast<ZolvaEngine::Object*>(member));
                // Script strings are UTF-16 with an explicit length; converting them to UTF-8 lets
                // the expectations be plain literals.
                names.push_back(kavrin::text::EncodeUtf16(kavrin::text::kCodePageUtf8, kavrin_string_chars(name), kavrin_string_length(name)));
            }
            out.push_back(names);
        }
        return out;
    }

    std::vector<PPtr<GameObject>> m_Created;
};

TEST_F(AppModelLoader, ANamedRootsChildrenMakeOneGroupFromTwoChildrenOn)
{
    struct Case
    {
        int children;
        std::vector<std::vector<std::string>> groups;
        std::vector<std::string> logs;
    };
    const std::string fewer = std::string("Root") + App::kModelLoaderFewChildrenText;
    // Two children is the boundary: with 0 or 1 there is no group and one log line, from 2 on
    // there is one group in child order and no log line.
    const Case cases[] = {
        {0, {}, {fewer}},
        {1, {}, {fewer}},
        {2, {{"Child0", "Child1"}}, {}},
        {3, {{"Child0", "Child1", "Child2"}}, {}},
    };
    for (const Case& c : cases)
    {
        GameObject* root = Make("Root");
        for (int i = 0; i < c.children; ++i)
            Make(("Child" + std::to_string(i)).c_str(), root);
        // A new loader for each case, so the groups of an earlier case do not add to the ones
        // compared here.
        App::ModelLoader* loader = App::ModelLoader_New();
        LogCapture log;
        App::ModelLoader_LoadNamedRoot(loader, kavrin_string_new("Root"));
        EXPECT_EQ(c.groups, Groups(loader)) << c.children;
        EXPECT_EQ(c.logs, LoaderMessages(log)) << c.children;
        // The root is looked up by name, and each case makes its own "Root". Without this clean-up
        // the next case could find the previous one, with the wrong number of children.
        TearDown();
    }
    // Missing and inactive roots are reported as missing.
    GameObject* hidden = Make("Hidden");
    Make("A", hidden);
    Make("B", hidden);
    // Hidden has two children, enough for a group, so being inactive is the one thing that keeps
    // it from being found.
    hidden->SetActive(false);
    App::ModelLoader* loader = App::ModelLoader_New();
    LogCapture log;
    App::ModelLoader_LoadNamedRoot(loader, kavrin_string_new("Hidden"));
    App::ModelLoader_LoadNamedRoot(loader, kavrin_string_new("Nowhere"));
    EXPECT_TRUE(Groups(loader).empty());
    EXPECT_EQ((std::vector<std::string>{std::string("Hidden") + App::kModelLoaderMissingText, std::string("Nowhere") + App::kModelLoaderMissingText}),
              LoaderMessages(log));
}

TEST_F(AppModelLoader, NamedPartsMakeOneGroupOfThoseFoundAndAnOverlayDropsItsGroups)
{
    Make("PT_Heart");
    Make("PT_Lung");
    // PT_Rib exists but is inactive, and PT_Liver below is not created at all. Both end in the
    // same missing text.
    Make("PT_Rib")->SetActive(false);
    auto names = [](std::vector<const char*> items) {
        auto* list = reinterpret_cast<kavrin::List<kavrin::String*>*>(kavrin_object_new(List_WWWFormFieldNames));
        for (const char* item : items)
            kavrin::list_detail::Add(list, kavrin_string_new(item));
        return list;
    };
    App::ModelLoader* loader = App::ModelLoader_New();
    LogCapture log;
    // The group follows the order of the request, not of creation: PT_Lung comes before PT_Heart
    // although PT_Heart was made first.
    App::ModelLoader_LoadParts(loader, names({"PT_Lung", "PT_Rib", "PT_Liver", "PT_Heart"}));
    // An empty request still adds its group, an empty one, and logs nothing. That keeps the count
    // at one group per call.
    App::ModelLoader_LoadParts(loader, names({}));
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"PT_Lung", "PT_Heart"}, {}}), Groups(loader));
    EXPECT_EQ((std::vector<std::string>{std::string("PT_Rib") + App::kModelLoaderMissingText, std::string("PT_Liver") + App::kModelLoaderMissingText}),
              LoaderMessages(log));
    // A pushed layer takes the next groups; dropping it leaves the base's.
    App::ModelLoader_PushLayer(loader);
    App::ModelLoader_LoadParts(loader, names({"PT_Heart"}));
    // Index 0 starts at the pushed layer, so its single group comes before the two of the base
    // layer.
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"PT_Heart"}, {"PT_Lung", "PT_Heart"}, {}}), Groups(loader));
    App::ModelLoader_PopLayer(loader);
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"PT_Lung", "PT_Heart"}, {}}), Groups(loader));
}

// ---- the bundle start-up ----

// A manifest download that the test finishes: the fake engine of the content-package manager.
bool s_ManifestDone = false;
// The URL string itself serves as the download object. StartupFakeUrl and StartupFakeBundle can
// then cast it back, and no separate fake type is needed.
kavrin::Object* StartupFakeDownload(kavrin::String* url, bool, ZolvaEngine::Hash128) { return reinterpret_cast<kavrin::Object*>(url); }
kavrin::String* StartupFakeError(kavrin::Object*) { return nullptr; }
kavrin::String* StartupFakeUrl(kavrin::Object* d) { return reinterpret_cast<kavrin::String*>(d); }
// Shares its flag with StartupFakeRequestDone, so one assignment in the test finishes both the
// download and the asset request.
bool StartupFakeDone(kavrin::Object*) { return s_ManifestDone; }
ZolvaEngine::AssetBundle* StartupFakeBundle(kavrin::Object* d) { return reinterpret_cast<ZolvaEngine::AssetBundle*>(d); }
void StartupFakeDispose(kavrin::Object*) {}
void StartupFakeUnload(ZolvaEngine::AssetBundle*) {}
App::BundleStringArray* StartupFakeStrings(kavrin::Object*, kavrin::String*) { return nullptr; }
App::BundleStringArray* StartupFakeVariants(kavrin::Object*) { return nullptr; }
ZolvaEngine::Hash128 StartupFakeHash(kavrin::Object*, kavrin::String*) { return {}; }
kavrin::Object* StartupFakeLoadAsset(ZolvaEngine::AssetBundle* bundle, kavrin::String*, kavrin::corlib::TypeObject*) { return &bundle->base.header; }
bool StartupFakeRequestDone(kavrin::Object*) { return s_ManifestDone; }
// The finished request yields no manifest object, which leads to the "no content manifest" line
// the test expects last.
kavrin::Object* StartupFakeRequestAsset(kavrin::Object*) { return nullptr; }
kavrin::Object* StartupFakeScene(kavrin::String*, bool) { return nullptr; }
void StartupFakeManager() {}
kavrin::String* StartupFakeServer() { return nullptr; }
// The entries are positional and must follow the field order of AssetBundleServices. Some
// neighbours have the same signature, such as the error and URL functions: swapped, they would
// still compile, and the URL would be taken for an error text.
const App::AssetBundleServices kStartupServices = {
    &StartupFakeDownload, &StartupFakeError, &StartupFakeUrl, &StartupFakeDone, &StartupFakeBundle, &StartupFakeDispose,
    &StartupFakeUnload, &StartupFakeStrings, &StartupFakeVariants, &StartupFakeHash, &StartupFakeLoadAsset, &StartupFakeRequestDone,
    &StartupFakeRequestAsset, &StartupFakeScene, &StartupFakeManager, &StartupFakeServer,
};

// One step of a coroutine: its MoveNext.
bool StartupStep(kavrin::IEnumerator* routine)
{
    // MoveNext is looked up on the routine's own class, so this works for whichever coroutine is
    // passed in. It takes no arguments, hence the null argument list, and its result is written
    // through the last pointer: true while the routine waits, false once it has finished.
    kavrin::Method* moveNext = kavrin_class_get_method_from_name(kavrin_object_get_class(&routine->header), "MoveNext", 0);
    bool result = false;
    kavrin_method_get_call(moveNext)(routine, nullptr, &result);
    return result;
}

// Every run waits on the manifest, whatever the stored preferences hold: the old opt-in key set
// or not changes nothing.
TEST_F(AppModelLoader, TheBundleStartUpWaitsOnTheManifestInEveryRunAndFillsItsNamesAfterIt)
{
    App::AssetBundleManager_SetServicesForTests(&kStartupServices);
    kavrin::String* key = kavrin_string_new("UseContentBundles");
    for (const bool keySet : {false, true})
    {
        SCOPED_TRACE(keySet ? "with the old key" : "without it");
        // Brings the manager back to no operations, so the count of 1 below holds in the second
        // pass as well as in the first.
        App::AssetBundleManager_ResetForTests();
        if (keySet)
            ZolvaEngine::PlayerPrefs_SetInt(key, 1);
        else
            ZolvaEngine::PlayerPrefs_DeleteKey(key);
        App::BundleStartup_ResetForTests();
        s_ManifestDone = false;
        LogCapture log;
        kavrin::IEnumerator* routine = App::BundleStartup_Start(nullptr);
        EXPECT_TRUE(StartupStep(routine)) << "waits on the manifest operation";
        EXPECT_FALSE(App::BundleStartup_HasNamesForTests());
        EXPECT_EQ(1, App::AssetBundleManager_OperationCount());
        s_ManifestDone = true;
        // The flag alone moves nothing on. The manager notices the finished download and request
        // when its tables are updated, so that happens before the coroutine is stepped again.
        App::AssetBundleManager_UpdateTables();
        App::AssetBundleManager_UpdateTables();
        EXPECT_FALSE(StartupStep(routine)) << "finished after the manifest";
        ASSERT_TRUE(App::BundleStartup_HasNamesForTests());
        EXPECT_FALSE(App::BundleStartup_Contains(kavrin_string_new("lessons/anatomy"))) << "this platform lists no names";
        const std::vector<std::string> messages = LoaderMessages(log);
        // Guards the call to back() below, which is undefined on an empty vector.
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ("BundleStartup: no content manifest; the content packages are not used.", messages.back()) << "the fake gives no manifest object";
    }
    // The second pass left the key set to 1. Preferences are not part of the fixture's clean-up,
    // so the key is removed here.
    ZolvaEngine::PlayerPrefs_DeleteKey(key);
    App::AssetBundleManager_ResetForTests();
    App::AssetBundleManager_SetServicesForTests(nullptr);
}
}

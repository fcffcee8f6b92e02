// The content-package manager's bookkeeping on fake downloads, manifest and requests: reference
// counts (one download for two early loads, two releases for two late ones), dependencies released
// with their bundle at zero only, variants chosen by the active names, bundle locations joined to
// the base with "/", failed and invalid bundles reported once by their operation, which then
// leaves the list, the manifest operation, and the development server only when allowed.

#include "Platform/Kavrin/KavrinText.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Services/AssetBundleManager.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// Runs the asset bundle manager against a table of plain functions whose whole state sits in one
// BundleTestWorld, so a test decides when a download or request ends. The handles the manager
// passes around are strings cast to its pointer types: a download is its URL, a bundle is "bundle
// " plus that URL, a request is "asset of bundle". The functions turn a handle back into text and
// look up its state by that text. A test asks for something, marks the download finished in the
// world, calls AssetBundleManager_UpdateTables to let the manager notice, and compares counts,
// call lists and log lines. The world has to be in place for as long as the functions are
// installed.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

// Needed by FakeRequestAsset, which creates an object of this class as the loaded manifest.
KAVRIN_DECLARE_CLASS(ZolvaEngine_AssetBundleManifest);

namespace AssetBundleManagerTests
{
using kavrin::String;
using App::BundleStringArray;

// Null becomes "<null>", so an expectation can tell a missing string from an empty one, as the
// platform folder checks at the end do.
std::string BundleTestText(String* s)
{
    return s == nullptr ? std::string("<null>")
                        : kavrin::text::EncodeUtf16(kavrin::text::kCodePageUtf8, kavrin_string_chars(s), kavrin_string_length(s));
}

String* BundleTestNew(const std::string& s) { return kavrin_string_new(s.c_str()); }

BundleStringArray* BundleTestArray(const std::vector<std::string>& items)
{
    // The array gets its full length first and is filled by index; an empty list asks for an array
    // of length zero, not for null.
    auto* array = reinterpret_cast<BundleStringArray*>(kavrin_array_new(System_String, items.size()));
    for (size_t i = 0; i < items.size(); ++i)
        (*array)[i] = BundleTestNew(items[i]);
    return array;
}

// The fake engine: a download is its URL string, which the test finishes with a bundle (a string
// holding the URL), an error, or no bundle; the manifest's dependencies and variants; asset
// requests the test completes.
struct BundleTestWorld
{
    struct Download
    {
        // Read through FakeDownloadDone; a failure needs no done, since the manager also ends a
        // download that has an error while this is false.
        bool done = false;
        std::string error;
        // False makes FakeDownloadBundle return null: the download ended without an error but
        // holds no bundle.
        bool valid = true;
    };
    // Keyed by the plain URL, without the "manifest " mark that the started list carries.
    std::map<std::string, Download> downloads;
    // In the order of the calls, so a comparison with a whole list checks order and number at
    // once.
    std::vector<std::string> started, disposed, unloaded;
    // By bundle name; a name without an entry has no dependencies.
    std::map<std::string, std::vector<std::string>> dependencies;
    std::vector<std::string> variants;
    std::vector<std::string> allBundles;
    std::map<std::string, bool> requestsDone;
    // Counts the calls that create the manager's object; it runs on through a manager reset,
    // because the world is not reset with it.
    int managerObjects = 0;
    const char* developmentServer = nullptr;
};
// The service functions carry no context argument, so they reach the running test's world through
// this pointer; it is null between tests.
BundleTestWorld* s_World = nullptr;

kavrin::Object* FakeStartDownload(String* url, bool manifest, ZolvaEngine::Hash128)
{
    // The mark lets a test see that the manager asked for this download as the manifest's and not
    // as an ordinary bundle's.
    s_World->started.push_back(std::string(manifest ? "manifest " : "") + BundleTestText(url));
    // Indexing creates the entry when the URL is new and leaves an existing one alone, so a state
    // that a test set beforehand survives the start.
    s_World->downloads[BundleTestText(url)];
    return reinterpret_cast<kavrin::Object*>(url);
}
String* FakeDownloadError(kavrin::Object* d)
{
    const std::string& error = s_World->downloads[BundleTestText(reinterpret_cast<String*>(d))].error;
    // An empty error text means no failure and is handed over as null, not as an empty string.
    return error.empty() ? nullptr : BundleTestNew(error);
}
String* FakeDownloadUrl(kavrin::Object* d) { return reinterpret_cast<String*>(d); }
bool FakeDownloadDone(kavrin::Object* d) { return s_World->downloads[BundleTestText(reinterpret_cast<String*>(d))].done; }
ZolvaEngine::AssetBundle* FakeDownloadBundle(kavrin::Object* d)
{
    const BundleTestWorld::Download& download = s_World->downloads[BundleTestText(reinterpret_cast<String*>(d))];
    // A new string is made at each call, so bundles are told apart by their text, not by their
    // address.
    return download.valid ? reinterpret_cast<ZolvaEngine::AssetBundle*>(BundleTestNew("bundle " + BundleTestText(reinterpret_cast<String*>(d)))) : nullptr;
}
void FakeDispose(kavrin::Object* d) { s_World->disposed.push_back(BundleTestText(reinterpret_cast<String*>(d))); }
void FakeUnload(ZolvaEngine::AssetBundle* bundle) { s_World->unloaded.push_back(BundleTestText(reinterpret_cast<String*>(bundle))); }
BundleStringArray* FakeDependencies(kavrin::Object*, String* name) { return BundleTestArray(s_World->dependencies[BundleTestText(name)]); }
BundleStringArray* FakeVariants(kavrin::Object*) { return BundleTestArray(s_World->variants); }
BundleStringArray* FakeAllBundles(kavrin::Object*) { return BundleTestArray(s_World->allBundles); }
// The same default hash for every bundle; FakeStartDownload ignores it.
ZolvaEngine::Hash128 FakeHash(kavrin::Object*, String*) { return ZolvaEngine::Hash128{}; }
kavrin::Object* FakeLoadAsset(ZolvaEngine::AssetBundle* bundle, String* name, kavrin::corlib::TypeObject*)
{
    // Two requests for the same asset of the same bundle give the same text and therefore share
    // one done flag.
    const std::string request = BundleTestText(name) + " of " + BundleTestText(reinterpret_cast<String*>(bundle));
    // Registers the request as not done, unless the test has already completed it.
    s_World->requestsDone[request];
    return reinterpret_cast<kavrin::Object*>(BundleTestNew(request));
}
bool FakeRequestDone(kavrin::Object* request) { return s_World->requestsDone[BundleTestText(reinterpret_cast<String*>(request))]; }
// The manifest request gives a manifest object; others give their request's name.
kavrin::Object* FakeRequestAsset(kavrin::Object* request)
{
    // rfind from position 0 is a starts-with check, so a bundle or asset that merely contains the
    // words further on is not taken for the manifest request.
    if (BundleTestText(reinterpret_cast<String*>(request)).rfind("AssetBundleManifest of ", 0) == 0)
        return kavrin_object_new(ZolvaEngine_AssetBundleManifest);
    return request;
}
// The scene's name serves as its request handle.
kavrin::Object* FakeLoadScene(String* name, bool) { return reinterpret_cast<kavrin::Object*>(name); }
void FakeCreateManagerObject() { ++s_World->managerObjects; }
String* FakeDevelopmentServer() { return s_World->developmentServer != nullptr ? BundleTestNew(s_World->developmentServer) : nullptr; }

// Filled by position, so the order has to follow the members of AssetBundleServices. Some entries
// share a signature, such as FakeVariants and FakeAllBundles, and the compiler would not notice if
// they were swapped.
const App::AssetBundleServices kFakeServices = {
    &FakeStartDownload, &FakeDownloadError, &FakeDownloadUrl, &FakeDownloadDone, &FakeDownloadBundle, &FakeDispose,
    &FakeUnload,        &FakeDependencies,  &FakeVariants,    &FakeHash,         &FakeLoadAsset,      &FakeRequestDone,
    &FakeRequestAsset,  &FakeLoadScene,     &FakeCreateManagerObject, &FakeDevelopmentServer, &FakeAllBundles,
};

// Keeps the texts in log order and drops the type of the entries, so errors, warnings and plain
// lines compare alike.
std::vector<std::string> BundleTestMessages(const LogCapture& log)
{
    std::vector<std::string> out;
    for (const CapturedLogEntry& entry : log.Entries())
        out.push_back(entry.message);
    return out;
}

class AppAssetBundleManager : public testing::Test
{
protected:
    static void SetUpTestSuite() { StartScriptingWithObjectLayerForTests(App::kAppScriptAssembly); }

    void SetUp() override
    {
        m_World = BundleTestWorld();
        // Set before the functions are installed, because they dereference it without a check.
        s_World = &m_World;
        App::AssetBundleManager_SetServicesForTests(&kFakeServices);
        App::AssetBundleManager_ResetForTests();
        // The base is set after the reset, here and in the tests that reset the manager
        // themselves.
        App::AssetBundleManager_set_BaseUrl(BundleTestNew("file:///data/Raw"));
    }

    void TearDown() override
    {
        // The reset comes first, while the functions and the world are still there; the world
        // pointer is cleared last.
        App::AssetBundleManager_ResetForTests();
        App::AssetBundleManager_SetServicesForTests(nullptr);
        s_World = nullptr;
    }

    // The manifest loaded: its download and its asset request finished.
    void LoadManifest()
    {
        // Two updates are needed: the first turns the finished download into a bundle and starts
        // the manifest's asset request, the second finds that request done and stores the
        // manifest.
        App::ManifestLoadOperation* operation = App::AssetBundleManager_Initialize(BundleTestNew("iOS"));
        Finish("file:///data/Raw/iOS");
        App::AssetBundleManager_UpdateTables();
        // This key must match the text FakeLoadAsset builds from the asset name and the bundle;
        // with any other text the request would never complete.
        m_World.requestsDone["AssetBundleManifest of bundle file:///data/Raw/iOS"] = true;
        App::AssetBundleManager_UpdateTables();
        // A failing ASSERT here returns from this helper only; the calling test goes on.
        ASSERT_NE(nullptr, App::AssetBundleManager_GetManifestForTests());
        ASSERT_FALSE(App::BundleLoadOperation_MoveNext(&operation->base.base.base));
        // The manifest's own download is dropped from the lists, so a test sees just the calls it
        // caused. The manifest's bundle itself stays loaded and counted.
        m_World.started.clear();
        m_World.disposed.clear();
    }

    // Only marks the download; the manager sees it at the next UpdateTables. It may be called
    // before the download starts, since the entry is created on demand.
    void Finish(const std::string& url, bool valid = true)
    {
        m_World.downloads[url].done = true;
        m_World.downloads[url].valid = valid;
    }

    int32_t Count(const char* name)
    {
        String* error = nullptr;
        App::LoadedBundle* record = App::AssetBundleManager_GetLoadedBundle(BundleTestNew(name), error);
        // Zero stands for several states: not requested, failed, released, or loaded while a
        // dependency is still missing. The error text is thrown away.
        return record != nullptr ? record->referenceCount : 0;
    }

    BundleTestWorld m_World;
};

// Traces one bundle through its counts: loads a and b share the first download and leave 1, load c
// finds the bundle there and makes 2, and two releases bring 1 and then 0, where it is unloaded.
TEST_F(AppAssetBundleManager, TwoLoadsBeforeTheDownloadEndsCountOneAndTwoAfterItCountTwo)
{
    LoadManifest();
    LogCapture log;
    kavrin::corlib::TypeObject* type = nullptr;
    App::AssetBundleManager_LoadAssetAsync(BundleTestNew("lessons"), BundleTestNew("a"), type);
    App::AssetBundleManager_LoadAssetAsync(BundleTestNew("lessons"), BundleTestNew("b"), type);
    EXPECT_EQ((std::vector<std::string>{"file:///data/Raw/lessons"}), m_World.started) << "one download";
    Finish("file:///data/Raw/lessons");
    App::AssetBundleManager_UpdateTables();
    EXPECT_EQ(1, Count("lessons")) << "the waiting load counted no reference";
    EXPECT_EQ((std::vector<std::string>{"file:///data/Raw/lessons"}), m_World.disposed);
    // An operation leaves the list once its asset request has started, not when the request is
    // done: both requests are still unfinished here.
    EXPECT_EQ(0, App::AssetBundleManager_OperationCount()) << "both requests started";
    App::AssetBundleManager_LoadAssetAsync(BundleTestNew("lessons"), BundleTestNew("c"), type);
    EXPECT_EQ(2, Count("lessons"));
    App::AssetBundleManager_UnloadBundle(BundleTestNew("lessons"));
    EXPECT_EQ(1, Count("lessons"));
    EXPECT_TRUE(m_World.unloaded.empty());
    App::AssetBundleManager_UnloadBundle(BundleTestNew("lessons"));
    EXPECT_EQ(0, Count("lessons"));
    EXPECT_EQ((std::vector<std::string>{"bundle file:///data/Raw/lessons"}), m_World.unloaded);
    // Load b writes the same two lines as load a although it starts no download; "is loaded"
    // appears once, when the bundle enters the table.
    EXPECT_EQ((std::vector<std::string>{"[AssetBundleManager] Loading a from lessons bundle", "[AssetBundleManager] Loading Asset Bundle : lessons",
                                        "[AssetBundleManager] Loading b from lessons bundle", "[AssetBundleManager] Loading Asset Bundle : lessons",
                                        "[AssetBundleManager] lessons is loaded.", "[AssetBundleManager] Loading c from lessons bundle", "[AssetBundleManager] Loading Asset Bundle : lessons",
                                        "[AssetBundleManager] lessons has been unloaded successfully"}),
              BundleTestMessages(log));
    // A release of a bundle that is not loaded does nothing.
    App::AssetBundleManager_UnloadBundle(BundleTestNew("lessons"));
    // The list still holds the single unload from before, so the extra release neither unloaded
    // again nor drove a count below zero.
    EXPECT_EQ(1u, m_World.unloaded.size());
}

// The start-up's packages: the manifest's bundle names (none before it is loaded), and a package
// loaded by name starts its download and its dependencies' without any asset request; the bundle
// entering the table is logged.
TEST_F(AppAssetBundleManager, ThePackagesTheManifestNamesLoadWithTheirDependenciesWithoutARequest)
{
    m_World.allBundles = {"chest/notes", "lessons/heart"};
    // The names are already in the world, yet the list is empty: the manager reads them through
    // the manifest, and gives an empty array rather than null without one.
    EXPECT_EQ(0u, App::AssetBundleManager_GetManifestBundleNames()->length) << "no manifest yet";
    LoadManifest();
    BundleStringArray* names = App::AssetBundleManager_GetManifestBundleNames();
    ASSERT_EQ(2u, names->length);
    EXPECT_EQ("chest/notes", BundleTestText((*names)[0]));
    EXPECT_EQ("lessons/heart", BundleTestText((*names)[1]));
    m_World.dependencies["lessons/heart"] = {"chest/notes"};
    LogCapture log;
    App::AssetBundleManager_LoadPackage(BundleTestNew("lessons/heart"));
    // The package's own download starts before those of its dependencies.
    EXPECT_EQ((std::vector<std::string>{"file:///data/Raw/lessons/heart", "file:///data/Raw/chest/notes"}), m_World.started);
    EXPECT_EQ(0, App::AssetBundleManager_OperationCount()) << "nothing is requested from it";
    Finish("file:///data/Raw/lessons/heart");
    Finish("file:///data/Raw/chest/notes");
    App::AssetBundleManager_UpdateTables();
    // One reference from the package's own load, and below one for the dependency, held by the
    // package.
    EXPECT_EQ(1, Count("lessons/heart"));
    EXPECT_EQ(1, Count("chest/notes"));
    // Only the package asked for by name gets a "Loading" line; the dependency shows up when it is
    // loaded. The loaded lines follow the order in which the downloads started.
    EXPECT_EQ((std::vector<std::string>{"[AssetBundleManager] Loading Asset Bundle : lessons/heart", "[AssetBundleManager] lessons/heart is loaded.",
                                        "[AssetBundleManager] chest/notes is loaded."}),
              BundleTestMessages(log));
}

// A bundle holds one reference on each of its dependencies for as long as it is loaded, however
// often it is requested itself.
TEST_F(AppAssetBundleManager, DependenciesAreReleasedWithTheirBundleWhenItsCountReachesZero)
{
    LoadManifest();
    m_World.dependencies["anatomy"] = {"shared", "textures"};
    kavrin::corlib::TypeObject* type = nullptr;
    App::AssetBundleManager_LoadAssetAsync(BundleTestNew("anatomy"), BundleTestNew("heart"), type);
    EXPECT_EQ((std::vector<std::string>{"file:///data/Raw/anatomy", "file:///data/Raw/shared", "file:///data/Raw/textures"}), m_World.started);
    Finish("file:///data/Raw/anatomy");
    Finish("file:///data/Raw/shared");
    App::AssetBundleManager_UpdateTables();
    // The bundle's own download has ended, but the lookup gives no record until "textures" is in
    // too, so the load operation keeps waiting.
    EXPECT_EQ(0, Count("anatomy")) << "not complete while a dependency loads";
    EXPECT_EQ(1, App::AssetBundleManager_OperationCount());
    Finish("file:///data/Raw/textures");
    App::AssetBundleManager_UpdateTables();
    EXPECT_EQ(1, Count("anatomy"));
    EXPECT_EQ(0, App::AssetBundleManager_OperationCount());
    // A second load counts the bundle again; its dependencies stay counted once, for the bundle.
    App::AssetBundleManager_LoadAssetAsync(BundleTestNew("anatomy"), BundleTestNew("lungs"), type);
    // The second load raises the bundle from 1 to 2 and leaves "shared" at 1; if it counted the
    // dependencies again, the single release at zero would leave them loaded for good.
    EXPECT_EQ(2, Count("anatomy"));
    EXPECT_EQ(1, Count("shared"));
    App::AssetBundleManager_UnloadBundle(BundleTestNew("anatomy"));
    EXPECT_EQ(1, Count("anatomy"));
    EXPECT_EQ(1, Count("shared")) << "still needed by the bundle that stays";
    EXPECT_EQ(1, Count("textures"));
    EXPECT_TRUE(m_World.unloaded.empty());
    App::AssetBundleManager_UnloadBundle(BundleTestNew("anatomy"));
    // The bundle is unloaded first, then its dependencies in their listed order.
    EXPECT_EQ((std::vector<std::string>{"bundle file:///data/Raw/anatomy", "bundle file:///data/Raw/shared", "bundle file:///data/Raw/textures"}),
              m_World.unloaded);
    EXPECT_EQ(1, App::AssetBundleManager_LoadedCount()) << "the manifest's bundle alone stays";
    EXPECT_EQ(1, Count("iOS"));
    // The bundle loads anew with its dependencies (the recorded list went with it).
    m_World.started.clear();
    App::AssetBundleManager_LoadAssetAsync(BundleTestNew("anatomy"), BundleTestNew("heart"), type);
    // The bundle and both dependencies are downloaded again, which shows that nothing of the first
    // load was left to count against.
    EXPECT_EQ(3u, m_World.started.size());
}

// A candidate counts when the part before its dot equals that of the requested name; among those,
// the one whose variant stands earliest in the active list wins.
TEST_F(AppAssetBundleManager, VariantsAreChosenByTheActiveNamesInOrder)
{
    LoadManifest();
    struct Case
    {
        // The requested name may carry a variant of its own, as "models.hd" does; it is replaced
        // by the chosen one.
        const char* name;
        std::vector<std::string> active, candidates;
        const char* resolved;
        const char* warning;   // empty: none
    };
    // With high before low, "models" gives "models.high" although "models.low" is listed first. If
    // no active name fits, the first candidate of the same bundle is taken with a warning:
    // "other.sd" matches "sd" but belongs to another bundle. Without a candidate the name comes
    // back unchanged. Case matters, so "High" does not match "high".
    const Case cases[] = {
        {"models", {"high", "low"}, {"models.low", "models.high"}, "models.high", ""},
        {"models", {"low", "high"}, {"models.low", "models.high"}, "models.low", ""},
        {"models", {}, {"models.low", "models.high"}, "models.low",
         "Ambiguous asset bundle variant chosen because there was no matching active variant: models.low"},
        {"models", {"sd"}, {"other.sd", "models.low", "models.high"}, "models.low",
         "Ambiguous asset bundle variant chosen because there was no matching active variant: models.low"},
        {"models.hd", {"high"}, {"models.low", "models.high"}, "models.high", ""},
        {"textures", {"high"}, {"models.low", "models.high"}, "textures", ""},
        {"models", {"high"}, {}, "models", ""},
        {"models", {"High"}, {"models.high", "models.low"}, "models.high",
         "Ambiguous asset bundle variant chosen because there was no matching active variant: models.high"},
    };
    for (const Case& c : cases)
    {
        m_World.variants = c.candidates;
        App::AssetBundleManager_set_ActiveVariants(BundleTestArray(c.active));
        // The capture starts after the setup, so it holds just what resolving this one name logs.
        LogCapture log;
        EXPECT_EQ(c.resolved, BundleTestText(App::AssetBundleManager_ResolveVariant(BundleTestNew(c.name)))) << c.name;
        EXPECT_EQ(c.warning[0] == '\0' ? std::vector<std::string>{} : std::vector<std::string>{c.warning}, BundleTestMessages(log)) << c.name;
    }
}

TEST_F(AppAssetBundleManager, BundleLocationsJoinTheBaseWithOneSeparator)
{
    struct Case
    {
        const char* base;
        const char* url;
    };
    for (const Case& c : {Case{"file:///data/Raw", "file:///data/Raw/iOS"}, Case{"file:///data/Raw/", "file:///data/Raw/iOS"}, Case{"", "iOS"},
                         Case{"/data/Raw", "file:///data/Raw/iOS"}})
    {
        // Without the reset the manager would still be initialized from the round before.
        App::AssetBundleManager_ResetForTests();
        m_World.started.clear();
        App::AssetBundleManager_set_BaseUrl(BundleTestNew(c.base));
        App::AssetBundleManager_Initialize(BundleTestNew("iOS"));
        // The first word is the mark FakeStartDownload puts before a manifest download; the rest
        // is the joined address.
        EXPECT_EQ((std::vector<std::string>{std::string("manifest ") + c.url}), m_World.started) << c.base;
    }
    // One object for each of the four rounds, as each one initializes a freshly reset manager.
    EXPECT_EQ(4, m_World.managerObjects);
}

// Separates finding a failure from reporting it: the update records it and drops the operations,
// and the message is logged when an operation is first asked whether it is done.
TEST_F(AppAssetBundleManager, AFailedOrInvalidBundleIsReportedOnceAndItsOperationLeavesTheList)
{
    LoadManifest();
    kavrin::corlib::TypeObject* type = nullptr;
    App::BundleAssetLoadOperation* failed = App::AssetBundleManager_LoadAssetAsync(BundleTestNew("missing"), BundleTestNew("a"), type);
    App::BundleAssetLoadOperation* invalid = App::AssetBundleManager_LoadAssetAsync(BundleTestNew("truncated"), BundleTestNew("b"), type);
    // Shares the bundle "missing" with the first operation, so one failed download has two
    // operations to report it.
    App::BundleSceneLoadOperation* scene = App::AssetBundleManager_LoadSceneAsync(BundleTestNew("missing"), BundleTestNew("Lesson"), true);
    // Only the error is set; the download is never marked done.
    m_World.downloads["file:///data/Raw/missing"].error = "404 Not Found";
    Finish("file:///data/Raw/truncated", false);
    LogCapture log;
    App::AssetBundleManager_UpdateTables();
    EXPECT_EQ(0, App::AssetBundleManager_OperationCount()) << "failed operations leave the list";
    EXPECT_EQ(0, App::AssetBundleManager_DownloadCount());
    EXPECT_TRUE(BundleTestMessages(log).empty()) << "the update itself logs nothing";
    // Asking three times shows that an operation keeps its answer and does not repeat its message.
    for (int ask = 0; ask < 3; ++ask)
    {
        // A failed operation counts as done, so a caller waiting on it is not held forever; its
        // asset is null.
        EXPECT_TRUE(App::BundleLoadOperation_IsDone_Virtual(&failed->base.base));
        EXPECT_TRUE(App::BundleLoadOperation_IsDone_Virtual(&invalid->base.base));
        EXPECT_FALSE(App::BundleLoadOperation_MoveNext(&scene->base));
        EXPECT_EQ(nullptr, App::AssetLoadOperation_GetAsset(&failed->base));
        App::AssetBundleManager_UpdateTables();
    }
    // The lines come in the order of the first questions: the failed asset, the invalid bundle,
    // then the scene with the same text as the first.
    EXPECT_EQ((std::vector<std::string>{"Failed downloading bundle missing from file:///data/Raw/missing: 404 Not Found",
                                        "truncated is not a valid asset bundle.",
                                        "Failed downloading bundle missing from file:///data/Raw/missing: 404 Not Found"}),
              BundleTestMessages(log))
        << "once per operation";
    // The failed name stays failed: a later request starts no download and fails at once.
    m_World.started.clear();
    App::BundleAssetLoadOperation* again = App::AssetBundleManager_LoadAssetAsync(BundleTestNew("missing"), BundleTestNew("c"), type);
    // Nothing is finished or failed by the test for this request; the failure recorded for the
    // name is enough to end it.
    App::AssetBundleManager_UpdateTables();
    EXPECT_TRUE(App::BundleLoadOperation_IsDone_Virtual(&again->base.base));
    EXPECT_EQ(0, App::AssetBundleManager_OperationCount());
}

// Follows the manifest operation step by step: it waits first for the download, then for the asset
// request, and stores the manifest only after both.
TEST_F(AppAssetBundleManager, TheManifestOperationStoresTheManifestAndATruncatedManifestIsReported)
{
    {
        LogCapture log;
        App::AssetBundleManager_LoadAssetAsync(BundleTestNew("lessons"), BundleTestNew("a"), nullptr);
        EXPECT_TRUE(m_World.started.empty()) << "nothing starts before the manifest";
        EXPECT_EQ((std::vector<std::string>{"[AssetBundleManager] Loading a from lessons bundle", "[AssetBundleManager] Loading Asset Bundle : lessons",
                                            "Please initialize AssetBundleManifest by calling AssetBundleManager.Initialize()"}),
                  BundleTestMessages(log));
    }
    // Drops the operation left by the early load, so the count of 1 below is the manifest's
    // operation alone.
    App::AssetBundleManager_ResetForTests();
    App::AssetBundleManager_set_BaseUrl(BundleTestNew("file:///data/Raw"));
    App::ManifestLoadOperation* operation = App::AssetBundleManager_Initialize(BundleTestNew("iOS"));
    App::BundleLoadOperation* asOperation = &operation->base.base.base;
    EXPECT_EQ(1, m_World.managerObjects);
    EXPECT_EQ(1, App::AssetBundleManager_OperationCount());
    // An update with the download still open changes nothing.
    App::AssetBundleManager_UpdateTables();
    EXPECT_TRUE(App::BundleLoadOperation_MoveNext(asOperation)) << "waiting for the download";
    Finish("file:///data/Raw/iOS");
    App::AssetBundleManager_UpdateTables();
    EXPECT_TRUE(App::BundleLoadOperation_MoveNext(asOperation)) << "waiting for the request";
    EXPECT_EQ(1, App::AssetBundleManager_OperationCount());
    // The bundle is there but its request is not done, so no manifest has been stored yet.
    EXPECT_EQ(nullptr, App::AssetBundleManager_GetManifestForTests());
    m_World.requestsDone["AssetBundleManifest of bundle file:///data/Raw/iOS"] = true;
    App::AssetBundleManager_UpdateTables();
    EXPECT_NE(nullptr, App::AssetBundleManager_GetManifestForTests());
    EXPECT_FALSE(App::BundleLoadOperation_MoveNext(asOperation));
    EXPECT_EQ(0, App::AssetBundleManager_OperationCount());

    // A manifest bundle that is cut short: one error line, the operation done and gone, no manifest.
    App::AssetBundleManager_ResetForTests();
    // A different base, because the world still holds the first manifest download as done; the new
    // URL starts with a clean entry.
    App::AssetBundleManager_set_BaseUrl(BundleTestNew("file:///data/Raw2"));
    operation = App::AssetBundleManager_Initialize(BundleTestNew("iOS"));
    Finish("file:///data/Raw2/iOS", false);
    LogCapture log;
    App::AssetBundleManager_UpdateTables();
    // Updated twice and asked twice below, to show that the message comes once in all.
    App::AssetBundleManager_UpdateTables();
    EXPECT_EQ(0, App::AssetBundleManager_OperationCount());
    EXPECT_FALSE(App::BundleLoadOperation_MoveNext(&operation->base.base.base));
    EXPECT_FALSE(App::BundleLoadOperation_MoveNext(&operation->base.base.base));
    EXPECT_EQ((std::vector<std::string>{"iOS is not a valid asset bundle."}), BundleTestMessages(log));
    EXPECT_EQ(nullptr, App::AssetBundleManager_GetManifestForTests());
}

// Permission is checked first, then the address; when either is lacking, the base stays as it was
// and one line is logged.
TEST_F(AppAssetBundleManager, TheDevelopmentServerIsUsedOnlyWhenAllowedAndGiven)
{
    struct Case
    {
        bool allowed;
        const char* resource;   // null: none
        const char* baseUrl;
        const char* error;      // empty: none
    };
    // Blanks and line ends around the address are cut off, and text made of blanks alone counts as
    // missing. An address with a closing slash gives the same base as one without.
    const Case cases[] = {
        {false, "http://10.0.0.2:7888", "file:///data/Raw",
         "The development server is not used: AssetBundleManager.AllowDevelopmentServer(true) was not called."},
        {true, nullptr, "file:///data/Raw", "Development Server URL could not be found."},
        {true, "  \n ", "file:///data/Raw", "Development Server URL could not be found."},
        {true, " http://10.0.0.2:7888\n", "http://10.0.0.2:7888/<platform>/", ""},
        {true, "http://10.0.0.2:7888/", "http://10.0.0.2:7888/<platform>/", ""},
    };
    for (const Case& c : cases)
    {
        App::AssetBundleManager_ResetForTests();
        App::AssetBundleManager_set_BaseUrl(BundleTestNew("file:///data/Raw"));
        App::AssetBundleManager_AllowDevelopmentServer(c.allowed);
        m_World.developmentServer = c.resource;
        LogCapture log;
        App::AssetBundleManager_UseDevelopmentServer();
        std::string expected = c.baseUrl;
        // The folder name depends on the machine the test runs on, so the table holds a mark of 10
        // characters that is replaced here; a platform without a folder puts in nothing.
        const size_t platform = expected.find("<platform>");
        if (platform != std::string::npos)
            expected.replace(platform, 10, BundleTestText(App::BundlePlatform_GetCurrentFolderName()) == "<null>" ? "" : BundleTestText(App::BundlePlatform_GetCurrentFolderName()));
        EXPECT_EQ(expected, BundleTestText(App::AssetBundleManager_get_BaseUrl())) << c.error;
        EXPECT_EQ(c.error[0] == '\0' ? std::vector<std::string>{} : std::vector<std::string>{c.error}, BundleTestMessages(log));
    }
    // An operation over an object that is there: done at once, its asset the object.
    kavrin::Object* there = reinterpret_cast<kavrin::Object*>(BundleTestNew("there"));
    App::SimulatedAssetLoadOperation* simulated = App::SimulatedAssetLoadOperation_New(there);
    // No update is needed: the operation is finished as soon as it is made.
    EXPECT_FALSE(App::BundleLoadOperation_MoveNext(&simulated->base.base));
    EXPECT_EQ(there, App::AssetLoadOperation_GetAsset(&simulated->base));
    // The platform folders.
    const std::pair<int32_t, const char*> folders[] = {{1, "OSX"}, {2, "Windows"}, {8, "iOS"}, {11, "Android"}, {17, "WebGL"}, {13, "<null>"}, {0, "<null>"}};
    for (const auto& f : folders)
        EXPECT_EQ(f.second, BundleTestText(App::BundlePlatform_GetFolderName(f.first))) << f.first;
}
}

// The application's placement and lookup routines over real game objects, transforms and script
// components, in their own process: the placed clone's name, parent and pose, the flag-chosen
// lookups, reuse or creation under the caller, the fixed-class forwarding, the drop-down's get-or-add
// and the requested asset of a missing request.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/App/Base/AppGenericOperations.h"
#include "Scripts/App/Testing/AppTestObjects.h"
#include "Scripts/UI/UI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// Drives the App placement and lookup routines with real engine objects and checks the outcome on
// the native side. The fixture starts scripting once for the suite, each test builds named
// transforms through it and hangs Marker scripts on them, and TearDown destroys what is still
// tracked. Routines take script-side pointers while poses and parents are read from native
// transforms, so Script, ScriptObject and Native convert between the two. Lookups and creation
// steps are passed in as lambdas that record their calls, which lets a test check the path taken
// as well as the result.
TestBootOptions GetTestBootOptions()
{
    // The boot skips its own static initialisation; SetUpTestSuite starts scripting and the object
    // layer for this test assembly instead.
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace Placement
{
const char kAssembly[] = "PlacementTests.dll";

// The engine base must stay the first member: the tests cast between Marker and its base pointers.
// Going down the chain, base.base.base is the Component part and one more base is the Object part.
struct Marker
{
    ZolvaEngine::MonoBehaviour base;
    // Tells markers apart, so a test can see which one was copied or handed over.
    int32_t tag;
};

// A request script whose loaded asset is a field.
struct AssetRequest
{
    ZolvaEngine::AsyncOperation base;
    // Written directly by the test, even before the operation counts as done.
    ZolvaEngine::Object* asset;
};
ZolvaEngine::Object* AssetRequest_get_asset(AssetRequest* self) { return self->asset; }

// An operation whose completion the test decides: it reports half progress and not done until the
// flag is set, so both states can be checked without a real load.
class ControlledOperation : public AsyncOperation
{
public:
    ControlledOperation() : AsyncOperation(kMemTempAlloc) {}
    bool IsDone() override { return done; }
    float GetProgress() override { return done ? 1.0f : 0.5f; }
    bool done = false;
};
}

KAVRIN_BEGIN_CLASS(Placement_Marker, Placement::Marker, Placement::kAssembly, "public class Placement.Marker : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(tag, "public")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(Placement_AssetRequest, Placement::AssetRequest, Placement::kAssembly,
                   "public class Placement.AssetRequest : ZolvaEngine.AsyncOperation")
    KAVRIN_FIELD(asset, "public")
    KAVRIN_METHOD(Placement::AssetRequest_get_asset, "public get_asset()")
KAVRIN_END_CLASS()

namespace Placement
{
using ScriptComponent = ZolvaEngine::Component;
using ScriptTransform = ZolvaEngine::Transform;

class AppPlacement : public testing::Test
{
protected:
    // Runs once for all tests here. A startup error fails the suite at this point rather than
    // surfacing later as a puzzling lookup result.
    static void SetUpTestSuite()
    {
        StartScriptingWithObjectLayerForTests(kAssembly, 0, {.tagManager = true});
        ASSERT_EQ(0, kavrin_startup_error_count());
    }

    void TearDown() override
    {
        // Reaches only objects still tracked by m_Objects; one whose ownership passed to a parent
        // has to be forgotten first.
        m_Objects.DestroyAll();
    }

    Transform& Make(const char* name, Transform* parent = nullptr) { return m_Objects.Make<Transform>(name, parent, "Transform"); }

    // Attaches a Marker script to the transform's game object. The script class is set before the
    // component is added, and the tag is written last, on the finished script instance.
    Marker* AddMarker(Transform& transform, int32_t tag)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(Placement_Marker);
        transform.GetGameObject()->AddComponentInternal(behaviour);
        auto* marker = reinterpret_cast<Marker*>(behaviour->GetInstance());
        marker->tag = tag;
        return marker;
    }

    static ScriptTransform* Script(Transform& transform) { return reinterpret_cast<ScriptTransform*>(ScriptingWrapperFor(&transform)); }
    static ZolvaEngine::GameObject* ScriptObject(Transform& transform)
    {
        return reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(transform.GetGameObject()));
    }
    // Goes from any script component to the native transform of its object. The cached pointer is
    // untyped, so it is first read as the native Component and only then downcast to Transform.
    static Transform& Native(ScriptComponent* component)
    {
        return *static_cast<Transform*>(reinterpret_cast<Zolva::Component*>(
            reinterpret_cast<ZolvaEngine::Object*>(ZolvaEngine::Component_get_transform(component))->m_CachedPtr));
    }

    AppTesting::TestObjects m_Objects;
};

void ExpectNear(const Vector3f& expected, const Vector3f& actual)
{
    // World and local positions are converted in floating point, so exact equality would be too
    // strict.
    EXPECT_NEAR(expected.x, actual.x, 1e-5f);
    EXPECT_NEAR(expected.y, actual.y, 1e-5f);
    EXPECT_NEAR(expected.z, actual.z, 1e-5f);
}

TEST_F(AppPlacement, InstantiateUnderNamesTheCloneAfterTheOriginalAndKeepsItsWorldPosition)
{
    Transform& holder = Make("Holder");
    holder.SetPosition(Vector3f(1, 2, 3));
    Transform& card = Make("Card");
    card.SetPosition(Vector3f(5, 0, 0));
    Marker* original = AddMarker(card, 4);

    // The routine takes and returns the Component part; casting back to Marker relies on the base
    // being the first member.
    auto* clone = reinterpret_cast<Marker*>(App::InstantiateUnder(&original->base.base.base, Script(holder), Placement_Marker));
    ASSERT_NE(nullptr, clone);
    ASSERT_NE(original, clone);
    EXPECT_EQ(4, clone->tag);
    Transform& placed = Native(&clone->base.base.base);
    EXPECT_EQ(&holder, placed.GetParent());
    EXPECT_STREQ("Card", placed.GetGameObject()->GetName()) << "the clone keeps the original's name";
    ExpectNear(Vector3f(5, 0, 0), placed.GetPosition());
    // The holder has no rotation or scale set, so the local position is the plain difference: (5,
    // 0, 0) - (1, 2, 3) = (4, -2, -3).
    ExpectNear(Vector3f(4, -2, -3), placed.GetLocalPosition());
}

TEST_F(AppPlacement, FindByFlagsChoosesItsLookupByTheTwoFlags)
{
    Transform& self = Make("self");
    Marker* own = AddMarker(self, 0);
    // A child without a Marker comes first, so the child search has to step over it instead of
    // stopping at child zero.
    Make("plain", &self);
    Transform& second = Make("second", &self);
    Marker* onSecond = AddMarker(second, 2);
    Transform& third = Make("third", &self);
    AddMarker(third, 3);

    auto* me = &own->base.base.base;
    int firstLookups = 0;
    // Counts its calls, which separates the case that uses this lookup from the one that returns
    // the same component by itself.
    auto firstLookup = [&](ScriptComponent*) {
        ++firstLookups;
        return me;
    };
    EXPECT_EQ(me, App::FindByFlags(me, true, false, firstLookup, Placement_Marker)) << "the caller's own component";
    EXPECT_EQ(0, firstLookups);
    EXPECT_EQ(me, App::FindByFlags(me, true, true, firstLookup, Placement_Marker));
    EXPECT_EQ(1, firstLookups);
    // The caller has a Marker too, yet with the first flag off the result comes from the children.
    EXPECT_EQ(&onSecond->base.base.base, App::FindByFlags(me, false, true, firstLookup, Placement_Marker))
        << "the first child that has one, in child order";
    // With both flags off nothing is searched, and the count below stays at one.
    EXPECT_EQ(nullptr, App::FindByFlags(me, false, false, firstLookup, Placement_Marker));
    EXPECT_EQ(1, firstLookups);
}

TEST_F(AppPlacement, ReuseOrCreateKeepsAMatchingItemOrParentsANewOneWithoutKeepingItsPose)
{
    Transform& caller = Make("list");
    caller.SetPosition(Vector3f(10, 0, 0));
    Marker* callerMarker = AddMarker(caller, 0);
    Transform& itemTransform = Make("item");
    Marker* item = AddMarker(itemTransform, 1);
    Transform& templateTransform = Make("template");
    Marker* templateMarker = AddMarker(templateTransform, 9);

    // Starts out pointing at the template. The routine receives it by reference, so it serves as
    // the source for creation and later holds the new object.
    ZolvaEngine::Object* cached = &templateMarker->base.base.base.base;
    std::vector<std::string> steps;
    auto ask = [&](kavrin::Object*) {
        steps.push_back("ask");
        return true;
    };
    Transform& madeTransform = Make("made");
    madeTransform.SetLocalPosition(Vector3f(0, 7, 0));
    Marker* made = AddMarker(madeTransform, 5);
    // Records the answer it was given and the tag of its source, so one string shows both
    // arguments arrived.
    auto create = [&](bool answer, ZolvaEngine::Object*& from) {
        steps.push_back(std::string("create ") + (answer ? "yes" : "no") + " from " + std::to_string(reinterpret_cast<Marker*>(from)->tag));
        return &made->base.base.base;
    };
    // Tests the component itself against the class and does not search its game object.
    auto lookup = [](ScriptComponent* component, kavrin::Class* t) { return kavrin_object_isinst(&component->base.header, t); };

    kavrin::Object* itemObject = &item->base.base.base.base.header;
    EXPECT_EQ(itemObject, App::ReuseOrCreate(true, itemObject, cached, &callerMarker->base.base.base, ask, create, lookup, Placement_Marker));
    EXPECT_EQ(nullptr, App::ReuseOrCreate(true, itemObject, cached, &callerMarker->base.base.base, ask, create, lookup, System_String))
        << "an item that is not of the type";
    // The question is asked even when the item is kept, and a mismatched item gives null without
    // creating a replacement.
    EXPECT_EQ((std::vector<std::string>{"ask", "ask"}), steps);

    steps.clear();
    kavrin::Object* result = App::ReuseOrCreate(false, itemObject, cached, &callerMarker->base.base.base, ask, create, lookup, Placement_Marker);
    EXPECT_EQ(&made->base.base.base.base.header, result);
    EXPECT_EQ((std::vector<std::string>{"ask", "create yes from 9"}), steps);
    EXPECT_EQ(&made->base.base.base.base, cached) << "the new object is stored in the reference";
    EXPECT_EQ(&caller, madeTransform.GetParent());
    m_Objects.Forget(madeTransform.GetGameObject());  // now destroyed with its new parent
    // Had the world pose been kept, the local position would be (-10, 7, 0). Keeping the local one
    // puts the object at (10, 0, 0) + (0, 7, 0) = (10, 7, 0).
    ExpectNear(Vector3f(0, 7, 0), madeTransform.GetLocalPosition());
    ExpectNear(Vector3f(10, 7, 0), madeTransform.GetPosition());
}

TEST_F(AppPlacement, WithComponentOfHandsTheReferencedObjectsComponentToTheOverload)
{
    Transform& target = Make("target");
    Marker* marker = AddMarker(target, 1);
    ZolvaEngine::Object* reference = &marker->base.base.base.base;
    // The reference is a Marker but a Transform is asked for, so the component passed in must come
    // from the Marker's game object. The lambda's return value becomes the result.
    auto result = App::WithComponentOf(42, reference, ZolvaEngine_Transform, [&](int argument, ScriptComponent* component, ZolvaEngine::Object*& ref) {
        EXPECT_EQ(42, argument);
        EXPECT_EQ(&reference, &ref) << "the same reference, not a copy";
        return component;
    });
    EXPECT_EQ(&Script(target)->base, result);
}

TEST_F(AppPlacement, ComponentOrNewAddsOnlyWhenTheObjectHasNone)
{
    Transform& target = Make("dropdown");
    ZolvaEngine::GameObject* go = ScriptObject(target);
    // The Transform is already counted, so the checks compare against this value rather than a
    // fixed number.
    const size_t before = target.GetGameObject()->GetComponentCount();
    ScriptComponent* added = ZolvaEngine::UI::ComponentOrNew(go, Placement_Marker);
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(before + 1, target.GetGameObject()->GetComponentCount());
    // The second call must find the component added by the first, leaving the count unchanged.
    EXPECT_EQ(added, ZolvaEngine::UI::ComponentOrNew(go, Placement_Marker));
    EXPECT_EQ(before + 1, target.GetGameObject()->GetComponentCount());
}

TEST_F(AppPlacement, RequestedAssetIsNullUntilTheRequestIsDoneAndThenOnlyOfTheType)
{
    EXPECT_EQ(nullptr, App::RequestedAsset(nullptr, Placement_Marker)) << "no request";

    auto* operation = new (kMemTempAlloc, alignof(ControlledOperation), __FILE__, __LINE__) ControlledOperation();
    auto* request = reinterpret_cast<AssetRequest*>(WrapAsyncOperationForScript(operation, Placement_AssetRequest));
    ASSERT_NE(nullptr, request);
    Transform& holder = Make("asset");
    Marker* marker = AddMarker(holder, 3);
    // Stored before completion, so the null result that follows is due to the unfinished operation
    // and not to an empty field.
    request->asset = &marker->base.base.base.base;

    EXPECT_EQ(nullptr, App::RequestedAsset(&request->base, Placement_Marker)) << "still loading";
    operation->done = true;
    EXPECT_EQ(&marker->base.base.base.base, App::RequestedAsset(&request->base, Placement_Marker));
    EXPECT_EQ(nullptr, App::RequestedAsset(&request->base, ZolvaEngine_Transform)) << "an asset of another type";
    // The operation was made here and not through m_Objects, so TearDown would not reach it.
    operation->ReleaseScriptingObject();
}
}

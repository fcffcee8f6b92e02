/*
 * Tests how rect transforms derive rectangles and positions, when they send messages, and how the
 * animation binding drives them. The base fixture installs a scripting manager that knows one fake
 * script class, whose static method records each request to reapply driven properties. MakeRect
 * attaches a listener to every object, so a test clears OpsLog and ReapplyCalls, performs one
 * change, then compares the messages and driver calls it caused. The binding fixture adds a fake
 * animation module that captures the registered binding, and the tests reach the properties
 * through that pointer.
 */
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/Animation/AnimationModuleInterface.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestHelpers.h"
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Scripting/ScriptingManagerQueries.h"
#include "Runtime/Transform/RectTransformAnimationBinding.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

// The script side of the rect transform as these tests see it: a ZolvaEngine.RectTransform class
// in a test assembly whose SendReapplyDrivenProperties records the native rect transform it was
// called for.
namespace
{
    // Script-side object as the recorder reads it: the runtime's object header comes first, then
    // the native pointer, which is cast back to the rect transform.
    struct FakeScriptRectTransform
    {
        kavrin::Object header;
        intptr_t m_CachedPtr;
    };

    // One list for the whole process, created at first use. Entries are bare pointers that may
    // outlive their objects, so they are only compared, and the list is cleared before a test
    // counts calls.
    std::vector<UI::RectTransform*>& ReapplyCalls()
    {
        static std::vector<UI::RectTransform*> s_Calls;
        return s_Calls;
    }

    // A null argument is recorded as a null entry instead of being skipped, so the number of
    // entries equals the number of calls.
    void FakeScriptRectTransform_SendReapplyDrivenProperties(FakeScriptRectTransform* driven)
    {
        ReapplyCalls().push_back(driven != nullptr ? reinterpret_cast<UI::RectTransform*>(driven->m_CachedPtr) : nullptr);
    }
}

KAVRIN_BEGIN_CLASS(ObjectsTests_RectTransform, FakeScriptRectTransform, "ObjectsTests.dll",
                   "public class ZolvaEngine.RectTransform : ZolvaEngine.Object")
    KAVRIN_METHOD(FakeScriptRectTransform_SendReapplyDrivenProperties,
                  "public static void SendReapplyDrivenProperties(ZolvaEngine.RectTransform driven)")
KAVRIN_END_CLASS()

namespace
{
    // A scripting manager that knows only the test assembly and its rect transform class.
    class FakeScriptingManager
    {
    public:
        // The script runtime starts first because the queries refer to its classes and images. The
        // earlier queries and manager are saved before being replaced, so that Remove can put them
        // back.
        void Install()
        {
            StartScriptRuntimeForObjectTests();
            m_PreviousQueries = GetScriptingManagerQueries();
            SetScriptingManagerQueries(&kQueries);
            m_PreviousManager = GetManagerFromContext(ManagerContext::kMonoManager);
            m_Manager = CreateObjectFromCode<MonoManager>();
            SetManagerInContext(ManagerContext::kMonoManager, m_Manager);
            ReapplyCalls().clear();
        }
        // After the objects are gone: their script objects are dropped only while a manager exists.
        void Remove()
        {
            // The context gets its previous manager back before ours is destroyed, so it does not
            // point to a dead object in between.
            SetManagerInContext(ManagerContext::kMonoManager, m_PreviousManager);
            DestroySingleObject(m_Manager);
            SetScriptingManagerQueries(m_PreviousQueries);
        }

    private:
        // Only the exact runtime type index of RectTransform has a script class here; other types,
        // Transform included, get null.
        static ScriptingClassPtr ClassForRuntimeTypeIndex(uint32_t index)
        {
            return index == TypeOf<UI::RectTransform>()->runtimeTypeIndex ? ObjectsTests_RectTransform.get() : nullptr;
        }
        // The static is zeroed once, and the image is looked up again at each call. Naming the
        // test assembly as the engine image makes lookups through engineImage land in
        // ObjectsTests.dll, where the fake class is declared.
        static CommonScriptingClasses* CommonClasses()
        {
            static CommonScriptingClasses s_Common = {};
            s_Common.engineImage = kavrin_image_loaded("ObjectsTests.dll");
            return &s_Common;
        }
        static constexpr ScriptingManagerQueries kQueries = {nullptr, &ClassForRuntimeTypeIndex, nullptr, nullptr, nullptr, &CommonClasses};

        const ScriptingManagerQueries* m_PreviousQueries = nullptr;
        Object* m_PreviousManager = nullptr;
        Object* m_Manager = nullptr;
    };

    class RectTransformTest : public ObjectOperationsFixture
    {
    protected:
        void SetUp() override
        {
            ObjectOperationsFixture::SetUp();
            m_Scripting.Install();
        }
        // The base fixture is torn down first, while the fake manager is still installed; see
        // Remove for why the order matters.
        void TearDown() override
        {
            ObjectOperationsFixture::TearDown();
            m_Scripting.Remove();
        }
        // A game object with a rect transform (and a listener), active, under parent when given.
        UI::RectTransform& MakeRect(const char* name, Transform* parent = nullptr)
        {
            GameObject* go = CreateObjectFromCode<GameObject>();
            go->SetName(name);
            Track(go);
            UI::RectTransform* rect = CreateObjectFromCode<UI::RectTransform>();
            go->AddComponentInternal(rect);
            go->AddComponentInternal(CreateObjectFromCode<OpsRectListener>());
            if (parent != nullptr)
                rect->SetParent(parent, false);
            go->Activate();
            return *rect;
        }
        // Compares exactly, without tolerance, so callers use numbers that floats represent
        // exactly, such as halves of whole sizes. Negative zero compares equal to zero.
        static void ExpectRect(const RectTransformRect& rect, float x, float y, float width, float height)
        {
            EXPECT_EQ(x, rect.x);
            EXPECT_EQ(y, rect.y);
            EXPECT_EQ(width, rect.width);
            EXPECT_EQ(height, rect.height);
        }
        FakeScriptingManager m_Scripting;
    };

    // With a 100 by 100 size and the pivot at one half, the lower-left corner is -0.5 * 100 = -50
    // on both axes. The child's rectangle is measured from its own pivot, so it has the same
    // numbers as the parent's.
    TEST_F(RectTransformTest, DefaultsUnderARectParentPlaceTheChildOnTheParentsCentre)
    {
        UI::RectTransform& parent = MakeRect("parent");
        ExpectRect(parent.GetRect(), -50.0f, -50.0f, 100.0f, 100.0f);
        UI::RectTransform& child = MakeRect("child", &parent);
        ExpectRect(child.GetRect(), -50.0f, -50.0f, 100.0f, 100.0f);
        EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), child.GetLocalPosition());
        EXPECT_EQ(Vector2f(0.0f, 0.0f), child.GetAnchoredPosition());
    }

    // A stretched child's width is the parent's width times the anchor span plus its size delta:
    // 100 * 1 + 0 = 100 at first, then 200 * 1 + 0 = 200 once the parent grows, which puts its
    // left edge at -0.5 * 200 = -100.
    TEST_F(RectTransformTest, StretchedAnchorsFollowTheParentAndChildrenHearFirst)
    {
        UI::RectTransform& parent = MakeRect("parent");
        UI::RectTransform& child = MakeRect("child", &parent);
        child.SetAnchorMin(Vector2f(0.0f, 0.0f));
        child.SetAnchorMax(Vector2f(1.0f, 1.0f));
        child.SetSizeDelta(Vector2f(0.0f, 0.0f));
        ExpectRect(child.GetRect(), -50.0f, -50.0f, 100.0f, 100.0f);
        OpsLog().clear();
        parent.SetSizeDelta(Vector2f(200.0f, 100.0f));
        ExpectRect(parent.GetRect(), -100.0f, -50.0f, 200.0f, 100.0f);
        ExpectRect(child.GetRect(), -100.0f, -50.0f, 200.0f, 100.0f);
        EXPECT_EQ((std::vector<std::string>{"child:Dimensions", "parent:Dimensions"}), OpsLog());
    }

    TEST_F(RectTransformTest, AValueWithinTenUnitsInTheLastPlaceChangesNothing)
    {
        UI::RectTransform& rect = MakeRect("rect");
        rect.SetAnchoredPosition(Vector2f(10.0f, 20.0f));
        OpsLog().clear();
        float nearX = 10.0f;
        // Ten steps reach the last value still treated as equal, so the stored 10 stays. farX lies
        // eleven steps from that stored 10, not one step from nearX, because nearX was never
        // stored.
        for (int i = 0; i < 10; ++i)
            nearX = std::nextafter(nearX, 100.0f);
        rect.SetAnchoredPosition(Vector2f(nearX, 20.0f));
        EXPECT_EQ(10.0f, rect.GetAnchoredPosition().x);
        float farX = std::nextafter(nearX, 100.0f);
        rect.SetAnchoredPosition(Vector2f(farX, 20.0f));
        EXPECT_EQ(farX, rect.GetAnchoredPosition().x);
        // Moving keeps the size: no dimension message.
        EXPECT_TRUE(OpsLog().empty());

        EXPECT_TRUE(EqualWithinUlps(0.0f, -0.0f));
        // The two smallest denormals lie next to zero on either side, yet they count as different:
        // with opposite signs only an ordinary equality comparison decides.
        EXPECT_FALSE(EqualWithinUlps(1e-45f, -1e-45f));
        EXPECT_TRUE(EqualWithinUlps(-1.0f, std::nextafter(-1.0f, -2.0f)));
    }

    // The stored value still reads (5, 6) right after the move; the query converts the pending
    // shift of 10 in x, giving 15. GetStoredAnchoredPosition is used for the first check because
    // GetAnchoredPosition would itself trigger the sync.
    TEST_F(RectTransformTest, MovingTheTransformShiftsTheAnchoredPositionLazily)
    {
        UI::RectTransform& parent = MakeRect("parent");
        UI::RectTransform& rect = MakeRect("rect", &parent);
        rect.SetAnchoredPosition(Vector2f(5.0f, 6.0f));
        EXPECT_EQ(Vector3f(5.0f, 6.0f, 0.0f), rect.GetLocalPosition());
        rect.SetLocalPosition(rect.GetLocalPosition() + Vector3f(10.0f, 0.0f, 0.0f));
        EXPECT_EQ(Vector2f(5.0f, 6.0f), rect.GetStoredAnchoredPosition());
        EXPECT_EQ(Vector2f(15.0f, 6.0f), rect.GetAnchoredPosition());
    }

    TEST_F(RectTransformTest, AQueryOnAChildAlsoBringsItsMovedAncestorsUpToDate)
    {
        UI::RectTransform& root = MakeRect("root");
        UI::RectTransform& parent = MakeRect("parent", &root);
        UI::RectTransform& child = MakeRect("child", &parent);
        parent.SetAnchoredPosition(Vector2f(5.0f, 6.0f));
        // Moving the parent flags it and its subtree; the child's query starts at the topmost
        // flagged ancestor, so the parent's anchored position follows too.
        parent.SetLocalPosition(Vector3f(25.0f, 6.0f, 0.0f));
        // Parent and root are read through the stored getter so that the checks do not sync them;
        // only the child's query in between can have changed the parent's value from 5 to 25.
        EXPECT_EQ(Vector2f(5.0f, 6.0f), parent.GetStoredAnchoredPosition());
        EXPECT_EQ(Vector2f(0.0f, 0.0f), child.GetAnchoredPosition());
        EXPECT_EQ(Vector2f(25.0f, 6.0f), parent.GetStoredAnchoredPosition());
        // The walk stops at the first ancestor without a pending move.
        EXPECT_EQ(Vector2f(0.0f, 0.0f), root.GetStoredAnchoredPosition());
    }

    // Both moves happen inside the dimensions message that the awake sends. The move to (30, 40)
    // is overridden by the anchored (5, 6), while the move to (70, 80) turns into the anchored
    // position and is still there after the awake.
    TEST_F(RectTransformTest, DuringItsAwakeOnlyTheFirstSyncTakesThePositionFromTheAnchors)
    {
        UI::RectTransform& rect = MakeRect("rect");
        rect.SetAnchoredPosition(Vector2f(5.0f, 6.0f));
        // A stale cached rectangle makes the awake send the dimensions message.
        rect.SetSizeDelta(Vector2f(200.0f, 50.0f));
        rect.Reset();
        // Writes the field alone, so the local position does not follow yet and it is left to the
        // awake to derive it from the anchors.
        rect.SetAnchoredPositionWithoutNotification(Vector2f(5.0f, 6.0f));
        OpsRectListener* listener = rect.GetGameObject()->QueryComponent<OpsRectListener>();
        ASSERT_NE(nullptr, listener);
        std::vector<Vector2f> seen;
        listener->m_OnDimensions = [&](OpsRectListener&) {
            // The first sync of the awake takes the local position from the anchors (the move is
            // dropped); later ones are ordinary syncs.
            rect.SetLocalPosition(Vector3f(30.0f, 40.0f, 0.0f));
            seen.push_back(rect.GetAnchoredPosition());
            rect.SetLocalPosition(Vector3f(70.0f, 80.0f, 0.0f));
            seen.push_back(rect.GetAnchoredPosition());
        };
        rect.AwakeFromLoad(kAwakeFromLoadDefault);
        // The callback captures local variables by reference, so it is removed before they go out
        // of scope; a dimensions message during teardown would otherwise use dead variables.
        listener->m_OnDimensions = nullptr;
        EXPECT_EQ((std::vector<Vector2f>{Vector2f(5.0f, 6.0f), Vector2f(70.0f, 80.0f)}), seen);
        EXPECT_EQ(Vector2f(70.0f, 80.0f), rect.GetAnchoredPosition());
        EXPECT_EQ(Vector3f(70.0f, 80.0f, 0.0f), rect.GetLocalPosition());
    }

    // The uneven anchors are there to show that they have no effect: the parent has a plain
    // transform and so no rectangle to take fractions of. The size is the size delta alone, 100 by
    // 100, and the pivot (0, 1) puts the corner at -0 * 100 = 0 and -1 * 100 = -100.
    TEST_F(RectTransformTest, WithoutARectParentTheLocalPositionIsTheAnchoredPosition)
    {
        GameObject& plainParent = MakeObject("plain");
        UI::RectTransform& rect = MakeRect("rect", plainParent.QueryComponent<Transform>());
        rect.SetAnchorMin(Vector2f(0.2f, 0.3f));
        rect.SetAnchorMax(Vector2f(0.9f, 0.7f));
        rect.SetPivot(Vector2f(0.0f, 1.0f));
        rect.SetAnchoredPosition(Vector2f(7.0f, -3.0f));
        EXPECT_EQ(Vector3f(7.0f, -3.0f, 0.0f), rect.GetLocalPosition());
        ExpectRect(rect.GetRect(), 0.0f, -100.0f, 100.0f, 100.0f);
    }

    // The corner is minus pivot times size, also for negative sizes: -0.5 * -40 = 20 and -0.5 *
    // -20 = 10. The stretched child inherits -40 and -20 through its anchor span, and the last
    // loop makes sure no division by a size has produced an infinity or a NaN.
    TEST_F(RectTransformTest, ZeroAndNegativeSizesGiveAConsistentRectangle)
    {
        UI::RectTransform& rect = MakeRect("rect");
        rect.SetSizeDelta(Vector2f(0.0f, 0.0f));
        ExpectRect(rect.GetRect(), -0.0f, -0.0f, 0.0f, 0.0f);
        rect.SetSizeDelta(Vector2f(-40.0f, -20.0f));
        // A negative size is kept as such: the rectangle is mirrored about the pivot.
        ExpectRect(rect.GetRect(), 20.0f, 10.0f, -40.0f, -20.0f);
        UI::RectTransform& child = MakeRect("child", &rect);
        child.SetAnchorMin(Vector2f(0.0f, 0.0f));
        child.SetAnchorMax(Vector2f(1.0f, 1.0f));
        child.SetSizeDelta(Vector2f(0.0f, 0.0f));
        ExpectRect(child.GetRect(), 20.0f, 10.0f, -40.0f, -20.0f);
        for (float value : {child.GetRect().x, child.GetRect().y, child.GetLocalPosition().x, child.GetLocalPosition().y})
            EXPECT_TRUE(std::isfinite(value));
    }

    // Calls the save and restore pair by hand around a re-parenting that does not keep the pose.
    // The rect stands at world (12, -8) and second at (40, 30), so the restored local x and y must
    // come out near (-28, -38).
    TEST_F(RectTransformTest, TheWorldPositionAndSizeSurviveAChangeOfParent)
    {
        UI::RectTransform& first = MakeRect("first");
        first.SetSizeDelta(Vector2f(300.0f, 200.0f));
        UI::RectTransform& second = MakeRect("second");
        second.SetLocalPosition(Vector3f(40.0f, 30.0f, 0.0f));
        second.SetAnchorMin(Vector2f(0.0f, 0.0f));
        second.SetAnchorMax(Vector2f(1.0f, 1.0f));
        UI::RectTransform& rect = MakeRect("rect", &first);
        rect.SetAnchoredPosition(Vector2f(12.0f, -8.0f));

        Vector3f position;
        Vector2f size;
        rect.GetWorldPositionAndSize(position, size);
        rect.SetParent(&second, false);
        rect.RestoreWorldPositionAndSize(position, size, true);
        const RectTransformRect after = rect.GetRect();
        EXPECT_EQ(size.x, after.width);
        EXPECT_EQ(size.y, after.height);
        const Vector3f world = rect.GetPosition();
        // Positions pass through parent transforms and back, so they are compared with a
        // tolerance, whereas the size must match exactly.
        EXPECT_NEAR(position.x, world.x, 1e-4f);
        EXPECT_NEAR(position.y, world.y, 1e-4f);
        EXPECT_NEAR(position.z, world.z, 1e-4f);
    }

    // Here SetParent has to do the saving and restoring itself. Under first the width is 300 * 0.5
    // + 100 = 250 and the height 200 * 0.25 + 100 = 150. Second is only 100 by 100, so the same
    // anchors span just 50 by 25 there; leaving the size delta alone would shrink the rectangle to
    // 150 by 125.
    TEST_F(RectTransformTest, ReparentingWithTheWorldPoseKeptKeepsPositionAndSize)
    {
        UI::RectTransform& first = MakeRect("first");
        first.SetSizeDelta(Vector2f(300.0f, 200.0f));
        UI::RectTransform& second = MakeRect("second");
        second.SetLocalPosition(Vector3f(-20.0f, 15.0f, 2.0f));
        second.SetAnchorMin(Vector2f(0.0f, 0.0f));
        second.SetAnchorMax(Vector2f(1.0f, 1.0f));
        second.SetPivot(Vector2f(0.0f, 0.0f));
        UI::RectTransform& rect = MakeRect("rect", &first);
        rect.SetAnchorMin(Vector2f(0.25f, 0.25f));
        rect.SetAnchorMax(Vector2f(0.75f, 0.5f));
        rect.SetAnchoredPosition(Vector2f(12.0f, -8.0f));
        const RectTransformRect before = rect.GetRect();
        const Vector3f position = rect.GetPosition();

        ASSERT_TRUE(rect.SetParent(&second, true));
        const RectTransformRect after = rect.GetRect();
        EXPECT_FLOAT_EQ(before.width, after.width);
        EXPECT_FLOAT_EQ(before.height, after.height);
        const Vector3f world = rect.GetPosition();
        EXPECT_NEAR(position.x, world.x, 1e-4f);
        EXPECT_NEAR(position.y, world.y, 1e-4f);
        EXPECT_NEAR(position.z, world.z, 1e-4f);
    }

    TEST_F(RectTransformTest, OldDataUnderTheFormerFieldNameLoadsIntoTheAnchoredPosition)
    {
        UI::RectTransform& source = MakeRect("source");
        source.SetAnchoredPosition(Vector2f(3.5f, -4.5f));
        source.SetSizeDelta(Vector2f(64.0f, 32.0f));
        WrittenData data;
        WriteObject(source, data);
        TypeTree tree;
        BuildObjectTree(source, tree);
        TypeTreeIterator node = tree.Root().FindByPath("m_AnchoredPosition");
        ASSERT_FALSE(node.IsNull());
        EXPECT_EQ(0x200000u, node.GetNode()->m_MetaFlag & 0x200000u);
        // Only the name in the type tree changes; the written bytes stay as they are. The read
        // therefore succeeds only if the old name is mapped to the present field.
        tree.SetName(node.GetNodeIndex(), "m_Position");

        UI::RectTransform& target = MakeRect("target");
        ReadObjectWithTree(target, tree, data);
        // Loading fills the fields without recomputing the rectangle. The checks that follow use
        // getters that do not sync, so they see exactly what was read.
        EXPECT_TRUE(target.IsRectDirty());
        EXPECT_EQ(Vector2f(3.5f, -4.5f), target.GetStoredAnchoredPosition());
        EXPECT_EQ(Vector2f(64.0f, 32.0f), target.GetSizeDelta());

        // The exact layout appends ten floats to the transform's.
        WrittenData plain;
        Transform& transform = MakeTransform("plain");
        WriteObject(transform, plain);
        // Five two-component vectors of four-byte floats make 5 * 2 * 4 = 40 bytes. The cached
        // rectangle and the flags are not written, or the difference would be larger.
        EXPECT_EQ(plain.Size() + 40, data.Size());
    }

    // The removal message goes to the parent before the child, the opposite of the dimensions
    // message. The drivers are called once, for the removed transform only, not for each transform
    // below it.
    TEST_F(RectTransformTest, RemovingARectTransformTellsItsSubtreeAndTheDrivers)
    {
        UI::RectTransform& parent = MakeRect("parent");
        MakeRect("child", &parent);
        OpsLog().clear();
        ReapplyCalls().clear();
        parent.Deactivate(1);
        EXPECT_EQ((std::vector<std::string>{"parent:RectRemoved", "child:RectRemoved"}), OpsLog());
        EXPECT_EQ(std::vector<UI::RectTransform*>{&parent}, ReapplyCalls());
    }

    // ---- the animation binding ----

    class FakeAnimationModule : public IAnimation
    {
    public:
        void RegisterCustomBinding(const RTTI& type, int bindingType, IAnimationBinding* binding) override
        {
            registeredType = &type;
            registeredIndex = bindingType;
            registered = binding;
        }
        const RTTI* registeredType = nullptr;
        int registeredIndex = -1;
        IAnimationBinding* registered = nullptr;
    };

    class RectTransformBindingTest : public RectTransformTest
    {
    protected:
        void SetUp() override
        {
            RectTransformTest::SetUp();
            SetAnimationInterface(&m_Module);
            // A binding left by earlier setup would make the initialization return early, and this
            // module would never receive it. The module must also be set beforehand, since
            // initialization does nothing without one.
            CleanupRectTransformAnimationBinding();
            InitializeRectTransformAnimationBinding();
        }
        void TearDown() override
        {
            CleanupRectTransformAnimationBinding();
            SetAnimationInterface(nullptr);
            RectTransformTest::TearDown();
        }
        // Follows the two steps from path to usable curve: the path becomes a generic binding,
        // which is then resolved against the given object. The expectations do not stop the test;
        // they print the path that failed.
        BoundCurve Bind(UI::RectTransform& rect, const char* path)
        {
            GenericBinding binding = {};
            EXPECT_TRUE(m_Module.registered->GenerateBinding(path, false, binding)) << path;
            BoundCurve bound = {};
            bound.targetObject = &rect;
            EXPECT_NE(nullptr, m_Module.registered->BindValue(rect, binding, bound)) << path;
            return bound;
        }
        FakeAnimationModule m_Module;
    };

    TEST_F(RectTransformBindingTest, TheBindingIsRegisteredWithElevenFloatProperties)
    {
        EXPECT_EQ(TypeOf<UI::RectTransform>(), m_Module.registeredType);
        EXPECT_EQ(28, m_Module.registeredIndex);
        ASSERT_NE(nullptr, GetRectTransformAnimationBinding());
        GenericPropertyBinding& table = *GetRectTransformAnimationBinding()->GetTable();
        const char* const paths[] = {"m_LocalPosition.z", "m_AnchoredPosition.x", "m_AnchoredPosition.y", "m_AnchorMin.x",
                                     "m_AnchorMin.y",     "m_AnchorMax.x",        "m_AnchorMax.y",        "m_SizeDelta.x",
                                     "m_SizeDelta.y",     "m_Pivot.x",            "m_Pivot.y"};
        ASSERT_EQ(11u, table.GetPropertyCount());
        // Checks the hashes by position, so the order in which the properties are added counts as
        // well as their spelling.
        for (uint32_t i = 0; i < 11; ++i)
            EXPECT_EQ(ComputeCRC32(paths[i], strlen(paths[i])), table.GetPropertyHash(i)) << paths[i];
        // This mapping ignores both arguments, so an unrelated asset will do as the target.
        OpsAsset* asset = CreateObjectFromCode<OpsAsset>();
        EXPECT_EQ(core::string(), m_Module.registered->CurveAttributeToSerializedPath(*asset, GenericBinding()));
        DestroySingleObject(asset);
    }

    // The rect has no parent rectangle, so the animated 25 is also its local x. Its size stays the
    // same, which is why the listener hears nothing although the drivers are called.
    TEST_F(RectTransformBindingTest, AnimatingTheAnchoredPositionMovesWithoutDimensionMessages)
    {
        UI::RectTransform& rect = MakeRect("rect");
        BoundCurve x = Bind(rect, "m_AnchoredPosition.x");
        OpsLog().clear();
        ReapplyCalls().clear();
        m_Module.registered->SetFloatValue(x, 25.0f);
        EXPECT_EQ(25.0f, rect.GetLocalPosition().x);
        EXPECT_EQ(25.0f, m_Module.registered->GetFloatValue(x));
        EXPECT_TRUE(OpsLog().empty());
        EXPECT_EQ(1u, ReapplyCalls().size());
    }

    TEST_F(RectTransformBindingTest, AnimatingTheSizeUpdatesChildrenAndTheDrivers)
    {
        UI::RectTransform& parent = MakeRect("parent");
        UI::RectTransform& child = MakeRect("child", &parent);
        child.SetAnchorMin(Vector2f(0.0f, 0.0f));
        child.SetAnchorMax(Vector2f(1.0f, 1.0f));
        BoundCurve width = Bind(parent, "m_SizeDelta.x");
        OpsLog().clear();
        ReapplyCalls().clear();
        m_Module.registered->SetFloatValue(width, 180.0f);
        EXPECT_EQ(180.0f, parent.GetRect().width);
        // The child keeps its default size delta of 100, so its width is 180 + 100 = 280;
        // subtracting the size delta leaves the part that follows the parent.
        EXPECT_EQ(180.0f, child.GetRect().width - child.GetSizeDelta().x);
        EXPECT_EQ((std::vector<std::string>{"child:Dimensions", "parent:Dimensions"}), OpsLog());
        // The child's rectangle changed too, but only the animated parent is reported to the
        // drivers.
        EXPECT_EQ(1u, ReapplyCalls().size());
    }

    // The first write is setup and its effects are cleared. In the second the setter finds an
    // equal pivot and leaves position and rectangle alone, but the property function calls the
    // drivers regardless of whether anything changed.
    TEST_F(RectTransformBindingTest, TheSameValueTwiceStillCallsTheDrivers)
    {
        UI::RectTransform& rect = MakeRect("rect");
        BoundCurve pivotY = Bind(rect, "m_Pivot.y");
        m_Module.registered->SetFloatValue(pivotY, 0.25f);
        OpsLog().clear();
        ReapplyCalls().clear();
        const Vector3f before = rect.GetLocalPosition();
        m_Module.registered->SetFloatValue(pivotY, 0.25f);
        EXPECT_EQ(before, rect.GetLocalPosition());
        EXPECT_TRUE(OpsLog().empty());
        EXPECT_EQ(1u, ReapplyCalls().size());
        EXPECT_EQ(0.25f, m_Module.registered->GetFloatValue(pivotY));
    }

    TEST_F(RectTransformBindingTest, TheLocalDepthOnlyAwakensWhenItChanges)
    {
        UI::RectTransform& rect = MakeRect("rect");
        BoundCurve z = Bind(rect, "m_LocalPosition.z");
        ReapplyCalls().clear();
        // A new rect has z = 0, so this write is dropped before the awake. Unlike the other
        // properties, an unchanged depth therefore does not reach the drivers.
        m_Module.registered->SetFloatValue(z, 0.0f);
        EXPECT_EQ(0u, ReapplyCalls().size());
        m_Module.registered->SetFloatValue(z, 4.0f);
        EXPECT_EQ(4.0f, rect.GetLocalPosition().z);
        EXPECT_EQ(4.0f, m_Module.registered->GetFloatValue(z));
        // The awake step with mode 16 runs and calls the drivers once.
        EXPECT_EQ(1u, ReapplyCalls().size());
        GenericBinding unknown = {};
        // Binding fails for a name that is not in the table, and also for a known float property
        // requested as an object reference.
        EXPECT_FALSE(m_Module.registered->GenerateBinding("m_Nope", false, unknown));
        EXPECT_FALSE(m_Module.registered->GenerateBinding("m_Pivot.x", true, unknown));
    }
}

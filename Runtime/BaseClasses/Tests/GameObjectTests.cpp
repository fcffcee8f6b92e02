/*
 * Exercises game objects through a log shared by the recorders: each SceneRecorder attached to an
 * object writes entries such as "a:Awake8" there, and the tests compare the exact sequence. A
 * typical test builds objects with the fixture's helpers, clears the log, performs one step and
 * then checks state and messages together. Clearing matters because attaching a component already
 * writes entries. Later tests turn to the saved form: they write an object, look at the bytes or
 * the type tree, and read the data into a second object. The last group looks from the component's
 * side, at its name, its enabled state and its link back to the game object.
 */
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestHelpers.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Tests/SceneTestClasses.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace
{
    // Adds helpers to the scene fixture: one makes an object with no transform, one attaches a
    // recorder, and one searches the lists of active objects. MakeObject, from the base, gives an
    // object whose transform sits at index 0, so recorders attached to it start at index 1, while
    // on a bare object they start at 0.
    class GameObjectTest : public SceneFixture
    {
    protected:
        // A game object without a transform, tracked for destruction.
        GameObject& MakeBare(const char* name)
        {
            GameObject* gameObject = CreateObjectFromCode<GameObject>();
            gameObject->SetName(name);
            // The list keeps the instance id instead of the pointer, so an object that a test
            // destroys early leaves no dangling address in it.
            m_Objects.push_back(gameObject->GetInstanceID());
            return *gameObject;
        }
        // Returns a recorder that is already attached. It isn't entered in m_Objects, so a test
        // that takes it off its game object again has to destroy it by hand.
        SceneRecorder& Record(GameObject& gameObject, const char* tag, uint32_t supported = 0)
        {
            SceneRecorder* recorder = CreateObjectFromCode<SceneRecorder>();
            // Tag and mask are set before attaching, because attaching already reports the mask
            // and awakes the recorder. Set afterwards, the first entries would lack the tag and
            // the object's mask would miss these bits.
            recorder->SetTag(tag);
            recorder->m_Supported = supported;
            gameObject.AddComponentInternal(recorder);
            return *recorder;
        }
        static bool IsLinkedIn(int list, const GameObject& gameObject)
        {
            // Each list is a ring whose head is a node without being an entry, so the walk starts
            // behind the head and stops on reaching it again. An empty ring ends at once. In these
            // tests list 1 holds active objects with tag 0, and list 0 those with another tag.
            GameObject::ActiveListNode& head = GetActiveGameObjectLists()->lists[list];
            for (GameObject::ActiveListNode* node = head.next; node != &head; node = node->next)
                if (node->owner == &gameObject)
                    return true;
            return false;
        }
    };

    TEST_F(GameObjectTest, ANewGameObjectIsInactiveUnknownAndUnlinked)
    {
        GameObject& go = MakeBare("");
        EXPECT_EQ(0u, go.GetLayer());
        EXPECT_EQ(0u, go.GetTag());
        EXPECT_FALSE(go.IsSelfActive());
        // 255 means that activity hasn't been worked out yet. The IsActive call further down
        // computes the answer and stores it, which is why the same getter gives 0 afterwards;
        // swapping those checks would break the test.
        EXPECT_EQ(255, go.GetActiveCacheInternal());
        EXPECT_EQ(0u, go.GetComponentCount());
        EXPECT_STREQ("", go.GetName());
        // A null next pointer marks a node that is in no list. The owner is filled in from the
        // start, so linking the node later needs no further setup.
        EXPECT_EQ(nullptr, go.GetActiveListNode().next);
        EXPECT_EQ(&go, go.GetActiveListNode().owner);
        EXPECT_FALSE(go.IsActive());
        EXPECT_EQ(0, go.GetActiveCacheInternal());
        EXPECT_FALSE(go.IsStaticBatchable());
    }

    TEST_F(GameObjectTest, TypeQueriesUseTheStoredIndicesInListOrder)
    {
        GameObject& go = MakeObject("a", nullptr, false);
        SceneRecorder& first = Record(go, "first");
        SceneRecorder& second = Record(go, "second");
        Transform* transform = go.QueryComponent<Transform>();
        ASSERT_NE(nullptr, transform);

        // The query by type accepts derived classes and returns the first match in list order,
        // here the transform at index 0. The exact query compares the type itself, and no entry is
        // a plain Component, so it finds nothing.
        EXPECT_EQ(transform, go.QueryComponentByType(TypeOf<Zolva::Component>()));
        EXPECT_EQ(nullptr, go.QueryComponentExactType(TypeOf<Zolva::Component>()));
        EXPECT_EQ(&first, go.QueryComponentExactType(TypeOf<SceneRecorder>()));
        EXPECT_EQ(nullptr, go.QueryComponentByType(TypeOf<SceneBehaviour>()));
        EXPECT_EQ(0, go.GetComponentIndex(transform));
        EXPECT_EQ(2, go.GetComponentIndex(&second));
        EXPECT_EQ(-1, go.GetComponentIndex(nullptr));
        EXPECT_EQ(-1, MakeBare("empty").GetComponentIndex(&first));

        const ComponentPair none = MakeComponentPair(nullptr);
        // A pair made from null carries the lowest 32-bit value, -2147483648, as its type index.
        // This differs from the 0 that an entry gets when remapping empties it.
        EXPECT_EQ((int32_t)0x80000000u, none.typeIndex);
        EXPECT_EQ(nullptr, none.component);
        EXPECT_EQ((int32_t)TypeOf<SceneRecorder>()->runtimeTypeIndex, MakeComponentPair(&first).typeIndex);
    }

    TEST_F(GameObjectTest, AttachingSetsTheLinkHideFlagsMessagesAndAwakesByActivity)
    {
        GameObject& go = MakeObject("g", nullptr, false);
        go.SetHideFlags(32);
        SceneRecorder& a = Record(go, "a", 0x1);
        EXPECT_EQ(&go, a.GetGameObject());
        EXPECT_EQ(32, a.GetHideFlags());
        EXPECT_EQ(0x1u, go.GetSupportedMessages());
        // The mask is reported before the awake call, so a component can rely on the object's
        // messages when it awakes. Awake0 belongs to attaching on an inactive object; on an active
        // one the number is 8.
        EXPECT_EQ((std::vector<std::string>{"a:Supported1", "a:Awake0"}), SceneLogFiltered("a:"));

        go.Activate();
        SceneLog().clear();
        SceneRecorder* front = CreateObjectFromCode<SceneRecorder>();
        front->SetTag("front");
        front->m_Supported = 0x4;
        go.InsertComponentAtFront(front);
        // The front insert shifts the transform to index 1 and "a" to index 2. The mask is the
        // union of what the components support: 0x1 | 0x4 = 0x5.
        EXPECT_EQ(0, go.GetComponentIndex(front));
        EXPECT_EQ(0x5u, go.GetSupportedMessages());
        // Every component hears of the new mask, in list order; the newcomer awakes for activation.
        EXPECT_EQ((std::vector<std::string>{"front:Supported5", "a:Supported5", "front:Awake8"}), SceneLog());

        // Hide flags travel in two ways: a component takes over the object's flags when attached,
        // and a later change on the object is passed on to the components it already has.
        go.SetHideFlags(1);
        EXPECT_EQ(1, front->GetHideFlags());
        EXPECT_EQ(1, a.GetHideFlags());
    }

    TEST_F(GameObjectTest, RemovingAComponentTellsTheOthersAndRecomputesTheMask)
    {
        GameObject& go = MakeBare("g");
        SceneRecorder& a = Record(go, "a", 0x1);
        SceneRecorder& b = Record(go, "b", 0x2);
        SceneRecorder& c = Record(go, "c", 0x4);
        SceneLog().clear();

        // Index 1 is b, since a bare object has no transform in front. The others hear of the
        // removal first and of the new mask second, when 0x7 has become 0x5. The removed component
        // gets neither message, and its link to the game object is already null.
        go.RemoveComponentAtIndex(1);
        EXPECT_EQ(2u, go.GetComponentCount());
        EXPECT_EQ(&c, go.GetComponentAtIndex(1));
        EXPECT_EQ(nullptr, b.GetGameObject());
        EXPECT_EQ(&b, a.m_LastRemoved);
        EXPECT_EQ(&b, c.m_LastRemoved);
        EXPECT_EQ(nullptr, b.m_LastRemoved);
        EXPECT_EQ(0x5u, go.GetSupportedMessages());
        EXPECT_EQ((std::vector<std::string>{"a:Removed", "c:Removed", "a:Supported5", "c:Supported5"}), SceneLog());

        // The higher index goes first, because removing index 0 would move the last entry down to
        // 0 and leave index 1 out of range. With both gone no game object holds the recorders, so
        // the test destroys all three itself.
        go.RemoveComponentAtIndex(1);
        go.RemoveComponentAtIndex(0);
        EXPECT_EQ(0u, go.GetComponentCount());
        EXPECT_EQ(0u, go.GetSupportedMessages());
        DestroySingleObject(&a);
        DestroySingleObject(&b);
        DestroySingleObject(&c);
    }

    // Callers keep a component they found until the count moves: every write of a component list
    // moves it, and reading one (queries, saving) does not.
    TEST_F(GameObjectTest, TheComponentListWriteCountMovesWithEveryWriteOfAListAndNoRead)
    {
        GameObject& go = MakeBare("g");
        SceneRecorder& kept = Record(go, "kept");
        WrittenData saved;
        // Saved while the list holds just "kept", so the later reading step has a one-entry list
        // to load whatever the steps before it did to go.
        WriteObject(go, saved);
        GameObject& read = MakeBare("");
        std::vector<SceneRecorder*> removed;
        struct Step
        {
            const char* what;
            bool writes;
            std::function<void()> run;
        };
        // The steps share state and depend on their order. After the adding steps the list of go
        // is front, kept, added, appended, so removing index 0 takes the recorder from the front
        // insert. The reading step makes a second list name "kept", and the container step empties
        // that list again, leaving go as its holder.
        const Step steps[] = {
            {"a query", false, [&] { EXPECT_EQ(&kept, go.QueryComponent<SceneRecorder>()); }},
            {"the count and an entry", false, [&] { EXPECT_EQ(&kept, go.GetComponentAtIndex(go.GetComponentCount() - 1)); }},
            {"saving", false, [&] { WrittenData again; WriteObject(go, again); }},
            {"adding", true, [&] { Record(go, "added"); }},
            {"adding at the front", true, [&] { go.InsertComponentAtFront(CreateObjectFromCode<SceneRecorder>()); }},
            {"appending without attaching", true, [&] { go.AppendComponentNoAttach(CreateObjectFromCode<SceneRecorder>()); }},
            {"removing", true, [&] {
                 // The pointer has to be fetched before the removal, since afterwards the list can
                 // no longer supply it for the cleanup at the end.
                 removed.push_back(static_cast<SceneRecorder*>(go.GetComponentAtIndex(0)));
                 go.RemoveComponentAtIndex(0);
             }},
            {"reading a saved list", true, [&] { ReadObject(read, saved); }},
            {"the container handed out", true, [&] { read.GetComponentContainerInternal().clear(); }},
            {"destroying a game object", true, [&] { DestroySingleObject(CreateObjectFromCode<GameObject>()); }},
        };
        for (const Step& step : steps)
        {
            SCOPED_TRACE(step.what);
            // The count belongs to the class and not to one object, so writes to the list of
            // "read", or destroying an unrelated game object without components, move it as well.
            // A writing step must raise it, by whatever amount; a reading step must leave it
            // equal.
            const uint64_t before = GameObject::GetComponentListWrites();
            step.run();
            if (step.writes)
                EXPECT_LT(before, GameObject::GetComponentListWrites());
            else
                EXPECT_EQ(before, GameObject::GetComponentListWrites());
        }
        for (SceneRecorder* recorder : removed)
            DestroySingleObject(recorder);
    }

    TEST_F(GameObjectTest, LayersOutsideTheRangeAreRefused)
    {
        GameObject& go = MakeBare("g");
        Record(go, "r");
        SceneLog().clear();
        go.SetLayer(31);
        EXPECT_EQ(31u, go.GetLayer());
        EXPECT_EQ((std::vector<std::string>{"r:LayersChanged"}), SceneLog());

        LogCapture log;
        // 31 is the last valid layer, so 32 is the first value past the range. The refusal comes
        // before any change: the layer stays 31, and the log still holds the single entry from the
        // accepted call.
        go.SetLayer(32);
        log.Expect(kLogTypeError, "A game object can only be in one layer. The layer needs to be in the range [0...31]").InstanceID(go.GetInstanceID());
        EXPECT_EQ(31u, go.GetLayer());
        EXPECT_EQ(1u, SceneLog().size());
    }

    TEST_F(GameObjectTest, SettingATagMovesAnActiveObjectBetweenTheLists)
    {
        GameObject& go = MakeObject("tagged", nullptr, true, true);
        EXPECT_TRUE(IsLinkedIn(1, go));
        EXPECT_FALSE(IsLinkedIn(0, go));
        SceneLog().clear();
        // Going from tag 0 to 5 moves the active object from list 1 to list 0. The components are
        // told with the same message that a layer change sends.
        go.SetTag(5);
        EXPECT_TRUE(IsLinkedIn(0, go));
        EXPECT_FALSE(IsLinkedIn(1, go));
        EXPECT_EQ((std::vector<std::string>{"tagged:LayersChanged"}), SceneLog());

        GameObject& inactive = MakeObject("off", nullptr, false);
        // The tag is stored, but an inactive object is in neither list and a tag change must not
        // link it.
        inactive.SetTag(3);
        EXPECT_FALSE(IsLinkedIn(0, inactive));
        EXPECT_FALSE(IsLinkedIn(1, inactive));
    }

    TEST_F(GameObjectTest, AChildOfAnInactiveParentActivatesWithItChildrenFirst)
    {
        GameObject& parent = MakeObject("parent", nullptr, false, true);
        GameObject& child = MakeObject("child", parent.QueryComponent<Transform>(), false, true);
        // Writes the child's own flag without running activation. The child now wants to be active
        // but is held back by its parent, so IsActive is false and nothing is linked or awoken
        // yet.
        child.SetSelfActiveFlagInternal(true);
        EXPECT_FALSE(child.IsActive());
        SceneLog().clear();

        parent.Activate();
        EXPECT_TRUE(parent.IsActive());
        EXPECT_TRUE(child.IsActive());
        EXPECT_EQ((std::vector<std::string>{"child:Awake8", "parent:Awake8"}), SceneLog());
        EXPECT_TRUE(IsLinkedIn(1, child));
        EXPECT_TRUE(IsLinkedIn(1, parent));

        SceneLog().clear();
        // The 7 is handed through unchanged to the components of the whole subtree. The child
        // loses its activity but keeps its own flag, which is what would let it return with the
        // parent.
        parent.Deactivate(7);
        EXPECT_FALSE(child.IsActive());
        EXPECT_TRUE(child.IsSelfActive());
        EXPECT_EQ((std::vector<std::string>{"child:Deactivate7", "parent:Deactivate7"}), SceneLog());
        EXPECT_FALSE(IsLinkedIn(1, child));
        EXPECT_FALSE(IsLinkedIn(1, parent));

        // Deactivating what is inactive only clears the flag.
        SceneLog().clear();
        child.Deactivate(0);
        EXPECT_FALSE(child.IsSelfActive());
        EXPECT_TRUE(SceneLog().empty());
        // The child's own flag is cleared by now, so activating the parent passes it by and its
        // recorder logs nothing.
        parent.Activate();
        EXPECT_FALSE(child.IsActive());
        EXPECT_EQ((std::vector<std::string>{"parent:Awake8"}), SceneLog());
    }

    TEST_F(GameObjectTest, ReenteringActivationOfTheSameObjectIsRefused)
    {
        GameObject& go = MakeObject("g", nullptr, true);
        SceneRecorder& recorder = Record(go, "r");
        // The callback runs in the middle of Deactivate and asks the same object to activate. The
        // inner call is refused with an error, the outer one finishes, and the activation state
        // returns to 0 so that later changes are possible.
        recorder.m_OnDeactivate = [](SceneRecorder& self) { self.GetGameObject()->Activate(); };
        LogCapture log;
        go.Deactivate(0);
        log.Expect(kLogTypeError, "GameObject is already being activated or deactivated.").InstanceID(go.GetInstanceID());
        EXPECT_EQ(0, go.GetActivationState());
    }

    TEST_F(GameObjectTest, AnObjectBeingDestroyedCannotBeActivated)
    {
        GameObject& go = MakeObject("g", nullptr, false);
        Record(go, "r", 0x8);
        SceneLog().clear();
        go.WillBeDestroyed();
        EXPECT_EQ(GameObject::kBeingDestroyed, go.GetActivationState());
        EXPECT_EQ((std::vector<std::string>{"r:WillBeDestroyed"}), SceneLog());
        // Recomputing the mask during destruction gives 0, although the attached recorder still
        // supports 0x8. No message is thus announced as supported by an object that is going away.
        go.UpdateSupportedMessages();
        EXPECT_EQ(0u, go.GetSupportedMessages());

        LogCapture log;
        go.Activate();
        log.Expect(kLogTypeError, "GameObjects can not be made active when they are being destroyed.").InstanceID(go.GetInstanceID());
        // The refused call must leave the object's own flag clear too, not just the resulting
        // activity.
        EXPECT_FALSE(go.IsActive());
        EXPECT_FALSE(go.IsSelfActive());
    }

    TEST_F(GameObjectTest, APersistentObjectIsNeverActive)
    {
        GameObject& go = MakeBare("prefab");
        go.SetIsPersistent(true);
        go.SetSelfActiveFlagInternal(true);
        EXPECT_FALSE(go.IsActive());
        go.SetIsPersistent(false);
        // The value is the same as before, but writing the flag resets the cached answer to 255.
        // The next query then works activity out anew, without the persistent state that forced it
        // to false.
        go.SetSelfActiveFlagInternal(true);
        EXPECT_TRUE(go.IsActive());
    }

    TEST_F(GameObjectTest, TheCacheIsKeptUntilAChangeResetsIt)
    {
        GameObject& parent = MakeObject("p");
        GameObject& child = MakeObject("c", parent.QueryComponent<Transform>());
        EXPECT_TRUE(child.IsActive());
        EXPECT_EQ(1, child.GetActiveCacheInternal());
        // Changing the flag without activation leaves the child's cache as it was.
        parent.SetSelfActiveFlagInternal(false);
        EXPECT_TRUE(child.IsActive());
        // Writing an unchanged value still resets the child's cache. The next query has to ask the
        // parent, whose cache was reset by its own flag write, and so it stores 0 in both objects.
        child.SetSelfActiveFlagInternal(true);
        EXPECT_EQ(255, child.GetActiveCacheInternal());
        EXPECT_FALSE(child.IsActive());
        EXPECT_EQ(0, child.GetActiveCacheInternal());
        EXPECT_EQ(0, parent.GetActiveCacheInternal());
    }

    TEST_F(GameObjectTest, ReparentingUnderAnInactiveParentDeactivates)
    {
        GameObject& off = MakeObject("off", nullptr, false, true);
        GameObject& go = MakeObject("go", nullptr, true, true);
        SceneLog().clear();
        // Reparenting itself triggers the deactivation, with the argument 0. The object's own flag
        // survives, so activating the new parent below is enough to bring it back.
        go.QueryComponent<Transform>()->SetParent(off.QueryComponent<Transform>(), false);
        EXPECT_FALSE(go.IsActive());
        EXPECT_EQ(1u, SceneLogFiltered("go:Deactivate0").size());
        off.Activate();
        EXPECT_TRUE(go.IsActive());
    }

    TEST_F(GameObjectTest, AwakeAfterLoadingForgetsTheCacheAndLinksTheObject)
    {
        GameObject& go = MakeBare("loaded");
        go.SetSelfActiveFlagInternal(true);
        EXPECT_TRUE(go.IsActive());
        go.SetSelfActiveFlagInternal(false);
        go.Deactivate(0);
        // A bare object has no parent, so its flag alone decides its activity. Writing the flag
        // changes the answer of IsActive but doesn't touch the lists, so the object would stay
        // unlinked without the awake call.
        go.SetSelfActiveFlagInternal(true);
        EXPECT_FALSE(IsLinkedIn(1, go));
        go.AwakeFromLoad(kAwakeFromLoadFromFile);
        EXPECT_TRUE(IsLinkedIn(1, go));
        EXPECT_EQ(1, go.GetActiveCacheInternal());
        go.SetSelfActiveFlagInternal(false);
        // Awaking works in both directions: with the flag set it links the object and fills the
        // cache with 1, and with the flag cleared it takes the object out of the list again.
        go.AwakeFromLoad(kAwakeFromLoadFromFile);
        EXPECT_FALSE(IsLinkedIn(1, go));
    }

    TEST_F(GameObjectTest, AParentCycleInUnrepairedLinksNeverHangsTheActivityQuery)
    {
        GameObject& a = MakeBare("a");
        GameObject& b = MakeBare("b");
        Transform* ta = CreateObjectFromCode<Transform>();
        Transform* tb = CreateObjectFromCode<Transform>();
        a.AppendComponentNoAttach(ta);
        b.AppendComponentNoAttach(tb);
        // The links are set directly, as loaded data would leave them, so that each transform has
        // the other as its parent. Neither chain has a root at which a walk upward could end.
        LinkAsLoaded(*ta, *tb);
        LinkAsLoaded(*tb, *ta);
        a.SetSelfActiveFlagInternal(true);
        b.SetSelfActiveFlagInternal(true);
        EXPECT_FALSE(a.IsActive());
        // The query gives up with false but doesn't store that answer. If it stored 0, the object
        // would still count as inactive after the repair below.
        EXPECT_EQ(255, a.GetActiveCacheInternal());

        LogCapture log;
        // Repairing one transform is enough to break the loop for both. Both objects have their
        // own flag set, so both turn active once their chains end.
        ta->CheckConsistency();
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("parent cycle"));
        EXPECT_TRUE(a.IsActive());
        EXPECT_TRUE(b.IsActive());
    }

    TEST_F(GameObjectTest, TheCullingMaskComesFromTheObjectsSceneOrTheActiveOne)
    {
        RuntimeSceneManager& manager = GetSceneManager();
        GameObject& loose = MakeObject("loose");
        // With no scene of its own and no active scene the mask has all 64 bits set, so nothing is
        // culled away.
        EXPECT_EQ(~(uint64_t)0, loose.GetSceneCullingMask());

        ZolvaScene active;
        active.SetSceneCullingMask(0x10);
        manager.SetActiveScene(&active);
        EXPECT_EQ(0x10u, loose.GetSceneCullingMask());

        ZolvaScene own;
        own.SetSceneCullingMask(0x3);
        Transform& root = *loose.QueryComponent<Transform>();
        GameObject& child = MakeObject("child", &root);
        ZolvaScene::AddRootTransform(&own, &root);
        // The child isn't registered in the scene itself; its mask is found through its root. An
        // object without a transform has no root to ask and falls back to the active scene, here
        // 0x10.
        EXPECT_EQ(0x3u, child.GetSceneCullingMask());
        EXPECT_EQ(0x10u, MakeBare("no transform").GetSceneCullingMask());

        // Both scenes are locals of this test, so the root and the manager have to let go of them
        // before they are destroyed at its end.
        ZolvaScene::RemoveRootTransform(&root);
        manager.RemoveScene(&active);
    }

    TEST_F(GameObjectTest, CloneStateCopiesFlagsAndSharesTheName)
    {
        GameObject& source = MakeBare("a long name that is not a common string");
        source.SetLayer(4);
        source.SetTag(9);
        source.SetSelfActiveFlagInternal(true);
        GameObject& copy = MakeBare("");
        copy.CopyStateForClone(source);
        EXPECT_EQ(4u, copy.GetLayer());
        EXPECT_EQ(9u, copy.GetTag());
        EXPECT_TRUE(copy.IsSelfActive());
        EXPECT_EQ(255, copy.GetActiveCacheInternal());
        // This compares the two addresses and not the characters, so it holds just when both
        // objects use the same stored string. An equal copy of the text would fail.
        EXPECT_EQ(source.GetName(), copy.GetName());
    }

    TEST_F(GameObjectTest, ResetClearsLayerTagAndActivity)
    {
        GameObject& go = MakeBare("g");
        go.SetLayer(3);
        go.SetTag(2);
        go.SetSelfActiveFlagInternal(true);
        go.Reset();
        EXPECT_EQ(0u, go.GetLayer());
        EXPECT_EQ(0u, go.GetTag());
        EXPECT_FALSE(go.IsSelfActive());
        // Reset leaves a definite 0 in the cache, unlike a flag write, which leaves 255 and puts
        // the answer off until the next query.
        EXPECT_EQ(0, go.GetActiveCacheInternal());
    }

    // ---- serialized form ----

    template<class T>
    T ReadAt(const dynamic_array<uint8_t>& bytes, size_t offset)
    {
        T value;
        // Copying the bytes avoids reading through a pointer that may not be aligned for T. There
        // is no range check, so the caller must keep offset + sizeof(T) within the array.
        std::memcpy(&value, bytes.data() + offset, sizeof(T));
        return value;
    }

    TEST_F(GameObjectTest, TheBinaryLayoutFollowsTheFieldOrder)
    {
        GameObject& go = MakeBare("Ab");
        SceneRecorder& recorder = Record(go, "r");
        go.SetLayer(7);
        go.SetTag(0x1234);
        go.SetSelfActiveFlagInternal(true);

        WrittenData data;
        WriteObject(go, data);
        const dynamic_array<uint8_t> bytes = data.Bytes();
        // The sum is 4 for the component count, 4 + 8 for one reference, 4 for the layer, 4 for
        // the name length, 2 characters with 2 bytes of padding, 2 for the tag and 1 for the flag:
        // 31. The padding brings the tag to offset 28, a multiple of 4.
        ASSERT_EQ(31u, bytes.size());
        EXPECT_EQ(1u, ReadAt<uint32_t>(bytes, 0));
        EXPECT_EQ(recorder.GetInstanceID(), ReadAt<int32_t>(bytes, 4));
        EXPECT_EQ(0, ReadAt<int64_t>(bytes, 8));
        EXPECT_EQ(7u, ReadAt<uint32_t>(bytes, 16));
        EXPECT_EQ(2u, ReadAt<uint32_t>(bytes, 20));
        EXPECT_EQ('A', bytes[24]);
        EXPECT_EQ('b', bytes[25]);
        EXPECT_EQ(0, bytes[26]);
        EXPECT_EQ(0, bytes[27]);
        EXPECT_EQ(0x1234, ReadAt<uint16_t>(bytes, 28));
        EXPECT_EQ(1, bytes[30]);

        GameObject& read = MakeBare("");
        EXPECT_EQ(31u, ReadObject(read, data));
        ASSERT_EQ(1u, read.GetComponentCount());
        EXPECT_EQ(&recorder, read.GetComponentAtIndex(0));
        // The type index isn't among the 31 bytes, so reading has to derive it from the component
        // that the reference leads to.
        EXPECT_EQ((int32_t)TypeOf<SceneRecorder>()->runtimeTypeIndex, read.GetComponentPairAtIndex(0).typeIndex);
        EXPECT_STREQ("Ab", read.GetName());
        EXPECT_EQ(7u, read.GetLayer());
        EXPECT_EQ(0x1234u, read.GetTag());
        EXPECT_TRUE(read.IsSelfActive());
        // The recorder still belongs to go, but reading has put it in a second list. Emptying that
        // list without detaching leaves one holder when the objects are destroyed.
        read.GetComponentContainerInternal().clear();
    }

    TEST_F(GameObjectTest, TheTreeNamesEveryFieldAndCloningSkipsTheComponents)
    {
        GameObject& go = MakeBare("g");
        TypeTree tree(kMemTypeTree);
        BuildObjectTree(go, tree);
        TypeTreeIterator root = tree.Root();
        EXPECT_STREQ("Base", root.Name());
        EXPECT_STREQ("GameObject", root.Type());
        EXPECT_EQ(6, root.GetNode()->m_Version);
        const char* const names[] = {"m_Component", "m_Layer", "m_Name", "m_Tag", "m_IsActive"};
        const char* const types[] = {"vector", "unsigned int", "string", "UInt16", "bool"};
        TypeTreeIterator field = root.Children();
        for (int i = 0; i < 5; ++i, field = field.Next())
        {
            ASSERT_FALSE(field.IsNull());
            EXPECT_STREQ(names[i], field.Name());
            EXPECT_STREQ(types[i], field.Type());
        }
        // The sixth step must find nothing; without this check an extra field at the end would go
        // unnoticed.
        EXPECT_TRUE(field.IsNull());
        TypeTreeIterator component = root.FindByPath("m_Component");
        // Both bits of 0x41 have to be set; other bits in the flag are ignored by this test.
        EXPECT_EQ(0x41u, component.GetNode()->m_MetaFlag & 0x41u);
        TypeTreeIterator pair = tree.Root().FindByPath("m_Component.Array.data");
        ASSERT_FALSE(pair.IsNull());
        EXPECT_STREQ("ComponentPair", pair.Type());
        EXPECT_STREQ("PPtr<Component>", pair.Children().Type());
        EXPECT_STREQ("component", pair.Children().Name());

        TypeTree cloneTree(kMemTypeTree);
        TypeTreeBuildTransfer clone(cloneTree, kTransferFlagCloneWrite);
        go.TransferTypeTreeBuild(clone);
        EXPECT_STREQ("m_Layer", cloneTree.Root().Children().Name());

        Record(go, "r");
        WrittenData data;
        WriteObject(go, data, kTransferFlagCloneWrite);
        // Without the component list the size is 4 for the layer, 4 + 1 + 3 for the length, the
        // letter and the padding, 2 for the tag and 1 for the flag: 15 bytes. The attached
        // recorder adds nothing.
        EXPECT_EQ(15u, data.Size());
    }

    // The stored form of older versions: components as pairs of class id and reference.
    struct OldGameObject
    {
        DECLARE_SERIALIZE(GameObject)
        int version = 4;
        std::vector<std::pair<int32_t, PPtr<Zolva::Component> > > m_Component;
        uint32_t m_Layer = 0;
        core::string m_Name;
        uint16_t m_Tag = 0;
        bool m_IsActive = false;
    };

    template<class TransferFunction>
    void OldGameObject::Transfer(TransferFunction& transfer)
    {
        // The version comes from a member that isn't itself transferred, so the same struct can
        // stand for version 4 and version 3. The field order below matches the current layout; the
        // difference lies in the component entries.
        transfer.SetVersion(version);
        TRANSFER(m_Component);
        TRANSFER(m_Layer);
        TRANSFER(m_Name);
        TRANSFER(m_Tag);
        TRANSFER(m_IsActive);
    }

    TEST_F(GameObjectTest, VersionFourDropsNullComponentsAndVersionThreeActivatesPrefabs)
    {
        GameObject& owner = MakeBare("owner");
        SceneRecorder& kept = Record(owner, "kept");

        OldGameObject old;
        old.m_Component.push_back(std::make_pair(114, PPtr<Zolva::Component>(&kept)));
        old.m_Component.push_back(std::make_pair(4, PPtr<Zolva::Component>()));
        old.m_Layer = 3;
        old.m_Name = "old";
        WrittenData data;
        WriteRoutine(old, "GameObject", data);
        TypeTree tree(kMemTypeTree);
        BuildRoutineTree(old, "GameObject", tree);

        GameObject& read = MakeBare("");
        // The tree describes the old layout, which lets the reader find the fields and convert the
        // pairs. The pair with the null reference is dropped, so two stored entries become one.
        ReadObjectWithTree(read, tree, data);
        ASSERT_EQ(1u, read.GetComponentCount());
        EXPECT_EQ(&kept, read.GetComponentAtIndex(0));
        EXPECT_EQ((int32_t)TypeOf<SceneRecorder>()->runtimeTypeIndex, read.GetComponentPairAtIndex(0).typeIndex);
        EXPECT_EQ(3u, read.GetLayer());
        EXPECT_STREQ("old", read.GetName());
        EXPECT_FALSE(read.IsSelfActive());
        read.GetComponentContainerInternal().clear();

        OldGameObject older;
        older.version = 3;
        WrittenData olderData;
        WriteRoutine(older, "GameObject", olderData);
        TypeTree olderTree(kMemTypeTree);
        BuildRoutineTree(older, "GameObject", olderTree);
        GameObject& prefab = MakeBare("");
        // Persistence has to be set before reading, because the conversion depends on it. Both
        // objects read the same data with a stored flag of false, yet the persistent one ends up
        // with its own flag set and the other keeps false.
        prefab.SetIsPersistent(true);
        ReadObjectWithTree(prefab, olderTree, olderData);
        EXPECT_TRUE(prefab.IsSelfActive());
        GameObject& scene = MakeBare("");
        ReadObjectWithTree(scene, olderTree, olderData);
        EXPECT_FALSE(scene.IsSelfActive());
    }

    TEST_F(GameObjectTest, RemappingRewritesComponentsWithAClassCheck)
    {
        GameObject& go = MakeBare("g");
        SceneRecorder& a = Record(go, "a");
        GameObject& notAComponent = MakeBare("x");

        // Swaps a single id for another, returns other ids unchanged, and notes the flags of each
        // call so the test can count the references visited.
        struct Replace : GenerateIDFunctor
        {
            InstanceID from, to;
            std::vector<uint32_t> flags;
            int32_t GenerateID(int32_t id, uint32_t metaFlags) override
            {
                flags.push_back(metaFlags);
                return id == from ? to : id;
            }
        } functor;
        functor.from = a.GetInstanceID();
        functor.to = notAComponent.GetInstanceID();
        PPtrRemapTransfer remap(0, &functor, true);
        go.TransferPPtrRemap(remap);
        ASSERT_EQ(1u, functor.flags.size());
        EXPECT_EQ(0x41u, functor.flags[0] & 0x41u);
        ASSERT_EQ(1u, go.GetComponentCount());
        // The new id belongs to a game object, which can't serve as a component. The entry stays
        // in the list, so the count is still 1, but its component is null and its type index is 0.
        EXPECT_EQ(nullptr, go.GetComponentAtIndex(0));
        EXPECT_EQ(0, go.GetComponentPairAtIndex(0).typeIndex);
        go.GetComponentContainerInternal().clear();
        DestroySingleObject(&a);
    }

    // ---- components ----

    TEST_F(GameObjectTest, AComponentTakesItsNameFromItsGameObject)
    {
        Transform* loose = CreateObjectFromCode<Transform>();
        // With no game object to ask, a component answers with its class name, and setting a name
        // has no effect. Once attached, reading and writing both go through to the game object.
        EXPECT_STREQ("Transform", loose->GetName());
        loose->SetName("ignored");
        EXPECT_STREQ("Transform", loose->GetName());
        DestroySingleObject(loose);

        GameObject& go = MakeObject("named");
        Transform& transform = *go.QueryComponent<Transform>();
        EXPECT_STREQ("named", transform.GetName());
        transform.SetName("renamed");
        EXPECT_STREQ("renamed", go.GetName());
    }

    TEST_F(GameObjectTest, SetEnabledOnAComponentWithoutEnabledStateOnlyWarns)
    {
        GameObject& go = MakeObject("g");
        Transform& transform = *go.QueryComponent<Transform>();
        EXPECT_FALSE(transform.HasEnabledState());
        LogCapture log;
        transform.SetEnabled(false);
        log.Expect(kLogTypeWarning, "Component of class 'Transform' does not support SetEnabled calls. Do not call SetEnabled on this class.")
            .InstanceID(transform.GetInstanceID());
        // The call is refused with a warning, and a component without an enabled state keeps
        // reporting itself as enabled.
        EXPECT_TRUE(transform.GetEnabled());
    }

    TEST_F(GameObjectTest, CheckConsistencyAppendsAComponentItsGameObjectForgot)
    {
        GameObject& go = MakeObject("g");
        SceneRecorder* stray = CreateObjectFromCode<SceneRecorder>();
        stray->SetTag("stray");
        // Sets just the link from the component to the game object, so the object's list doesn't
        // know of it. This is the one-sided state that the consistency check repairs.
        stray->SetGameObjectInternal(&go);
        SceneLog().clear();

        LogCapture log;
        stray->CheckConsistency();
        log.Expect(kLogTypeError, "CheckConsistency: GameObject does not reference component SceneRecorder. Fixing.").InstanceID(go.GetInstanceID());
        // The stray is appended behind the transform, hence index 1, and awakes with 8 because its
        // game object is active. A second check finds it in the list and must neither add nor
        // awake it again.
        EXPECT_EQ(1, go.GetComponentIndex(stray));
        EXPECT_EQ((std::vector<std::string>{"stray:Awake8"}), SceneLog());

        SceneLog().clear();
        stray->CheckConsistency();
        EXPECT_EQ(2u, go.GetComponentCount());
        EXPECT_TRUE(SceneLog().empty());

        SceneRecorder* detached = CreateObjectFromCode<SceneRecorder>();
        // With no game object there is no list to compare with, so the check has to cope with a
        // null link.
        detached->CheckConsistency();
        DestroySingleObject(detached);
    }

    TEST_F(GameObjectTest, AComponentWritesItsGameObjectUnlessCloning)
    {
        GameObject& go = MakeBare("g");
        SceneRecorder& recorder = Record(go, "r");
        WrittenData data;
        WriteObject(recorder, data);
        const dynamic_array<uint8_t> bytes = data.Bytes();
        ASSERT_EQ(12u, bytes.size());
        EXPECT_EQ(go.GetInstanceID(), ReadAt<int32_t>(bytes, 0));

        SceneRecorder* copy = CreateObjectFromCode<SceneRecorder>();
        ReadObject(*copy, data);
        EXPECT_EQ(&go, copy->GetGameObject());

        WrittenData cloned;
        WriteObject(recorder, cloned, kTransferFlagCloneWrite);
        // When cloning, the reference is left out altogether, so a recorder without further saved
        // data writes no bytes at all. Otherwise it writes 12: a 4-byte id and an 8-byte value.
        EXPECT_EQ(0u, cloned.Size());
        TypeTree tree(kMemTypeTree);
        BuildObjectTree(recorder, tree);
        TypeTreeIterator field = tree.Root().Children();
        EXPECT_STREQ("m_GameObject", field.Name());
        EXPECT_STREQ("PPtr<GameObject>", field.Type());
        EXPECT_EQ(0x41u, field.GetNode()->m_MetaFlag & 0x41u);

        // A reference to something that is not a game object reads as null.
        WrittenData wrong;
        SceneRecorder* other = CreateObjectFromCode<SceneRecorder>();
        other->SetGameObjectInternal(reinterpret_cast<GameObject*>(copy));
        WriteObject(*other, wrong);
        // A valid link is put back before reading, so the null found afterwards must come from the
        // read and can't be left over.
        other->SetGameObjectInternal(&go);
        ReadObject(*other, wrong);
        EXPECT_EQ(nullptr, other->GetGameObject());
        DestroySingleObject(copy);
        DestroySingleObject(other);
    }
}

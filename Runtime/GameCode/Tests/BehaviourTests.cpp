/*
 * Tests which behaviours a manager pass calls, in which order, and what happens when they are
 * added, removed, re-added or given a cached call while passes run. The earlier tests go through
 * components on game objects and the global managers; several later ones put the behaviours' nodes
 * into a manager of their own. Both observe the outcome through the shared scene log, where an
 * update shows as the behaviour's tag plus the call's name. The log accumulates, so it has to be
 * cleared before the pass being checked.
 */
#include "Runtime/BaseClasses/Tests/ObjectTransferTestHelpers.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Transform/Tests/SceneTestClasses.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    class BehaviourTest : public SceneFixture
    {
    protected:
        SceneBehaviour& MakeBehaviour(GameObject& gameObject, const char* tag, int order = 0)
        {
            SceneBehaviour* behaviour = CreateObjectFromCode<SceneBehaviour>();
            behaviour->SetTag(tag);
            // Order and tag are set before the component is attached: on an active object
            // attaching registers the behaviour at once, under the order it has then.
            behaviour->m_ExecutionOrder = order;
            gameObject.AddComponentInternal(behaviour);
            return *behaviour;
        }
        // Clears the log first, so a check afterwards sees this frame's entries only. Only the
        // normal update runs, not the fixed or late one.
        static void RunFrame()
        {
            SceneLog().clear();
            ScriptRunBehaviourUpdate();
        }
    };

    TEST_F(BehaviourTest, AnEnabledBehaviourOnAnActiveObjectIsUpdatedByEveryManager)
    {
        GameObject& go = MakeObject("go");
        SceneBehaviour& b = MakeBehaviour(go, "b");
        EXPECT_TRUE(b.IsAddedToManager());
        // A single add call is enough for all three managers whose passes are run below.
        EXPECT_EQ(1, b.m_AddCalls);
        EXPECT_TRUE(b.HasEnabledState());
        EXPECT_TRUE(b.GetEnabled());
        SceneLog().clear();
        ScriptRunBehaviourUpdate();
        ScriptRunBehaviourFixedUpdate(true);
        ScriptRunBehaviourLateUpdate();
        EXPECT_EQ((std::vector<std::string>{"b:Update", "b:FixedUpdate", "b:LateUpdate"}), SceneLog());
        // The fixed step does nothing while the world is not playing.
        SceneLog().clear();
        ScriptRunBehaviourFixedUpdate(false);
        EXPECT_TRUE(SceneLog().empty());
        // Nothing adds to the update manager.
        GetUpdateManager().Update();
        EXPECT_TRUE(SceneLog().empty());
        EXPECT_EQ(0u, GetUpdateManager().GetExecutionOrderCount());
    }

    TEST_F(BehaviourTest, EnablingAndDisablingInOneFrameAddsAndRemovesOnce)
    {
        GameObject& go = MakeObject("go");
        SceneBehaviour& b = MakeBehaviour(go, "b");
        b.SetEnabled(false);
        EXPECT_FALSE(b.IsAddedToManager());
        b.SetEnabled(true);
        b.SetEnabled(false);
        b.SetEnabled(false);
        // The first add came from MakeBehaviour. Off, on, off then give one removal, the second
        // add and the second removal; switching off once more changes nothing, so both counters
        // stop at 2.
        EXPECT_EQ(2, b.m_AddCalls);
        EXPECT_EQ(2, b.m_RemoveCalls);
        RunFrame();
        EXPECT_TRUE(SceneLog().empty());
    }

    TEST_F(BehaviourTest, EnablingOnAnInactiveObjectWaitsForActivation)
    {
        GameObject& go = MakeObject("go", nullptr, false);
        SceneBehaviour& b = MakeBehaviour(go, "b");
        b.SetEnabled(false);
        b.SetEnabled(true);
        // Toggling on an inactive object changes the flag alone. The add happens on activation,
        // because the flag is set by then.
        EXPECT_EQ(0, b.m_AddCalls);
        EXPECT_TRUE(b.GetEnabled());
        go.Activate();
        EXPECT_EQ(1, b.m_AddCalls);
        RunFrame();
        EXPECT_EQ((std::vector<std::string>{"b:Update"}), SceneLog());
        go.Deactivate(0);
        EXPECT_EQ(1, b.m_RemoveCalls);
        EXPECT_FALSE(b.IsAddedToManager());
        RunFrame();
        EXPECT_TRUE(SceneLog().empty());
        // Deactivating a behaviour that was never added does nothing.
        b.Deactivate(0);
        EXPECT_EQ(1, b.m_RemoveCalls);
    }

    TEST_F(BehaviourTest, ExecutionOrdersRunAscendingAndInAddOrderWithin)
    {
        GameObject& go = MakeObject("go");
        MakeBehaviour(go, "ten", 10);
        MakeBehaviour(go, "minus5", -5);
        MakeBehaviour(go, "zero-a", 0);
        MakeBehaviour(go, "zero-b", 0);
        RunFrame();
        EXPECT_EQ((std::vector<std::string>{"minus5:Update", "zero-a:Update", "zero-b:Update", "ten:Update"}), SceneLog());
        // The pass moved both behaviours of order 0 from the pending to the active list, so
        // nothing is left waiting.
        EXPECT_EQ(2u, GetBehaviourManager().CountActive(0));
        EXPECT_EQ(0u, GetBehaviourManager().CountPending(0));
    }

    TEST_F(BehaviourTest, RemovalDuringTheLoopSkipsAndAdditionWaitsForTheNextUpdate)
    {
        GameObject& go = MakeObject("go");
        SceneBehaviour& first = MakeBehaviour(go, "first");
        SceneBehaviour& self = MakeBehaviour(go, "self");
        SceneBehaviour& later = MakeBehaviour(go, "later");
        MakeBehaviour(go, "last");
        // Order -100 puts the newcomer ahead of all others. It starts switched off, so that it can
        // be added while the pass is running.
        SceneBehaviour& newcomer = MakeBehaviour(go, "new", -100);
        newcomer.SetEnabled(false);

        // The first behaviour switches off one whose turn is still to come and switches on the
        // newcomer, both in the middle of the pass.
        first.m_OnUpdate = [&](SceneBehaviour&) { later.SetEnabled(false); newcomer.SetEnabled(true); };
        self.m_OnUpdate = [](SceneBehaviour& me) { me.SetEnabled(false); };
        RunFrame();
        // "later" lost its turn, while "self" had its call before leaving. The newcomer did not
        // run and waits in the pending list of its order.
        EXPECT_EQ((std::vector<std::string>{"first:Update", "self:Update", "last:Update"}), SceneLog());
        EXPECT_EQ(1u, GetBehaviourManager().CountPending(-100));

        first.m_OnUpdate = nullptr;
        RunFrame();
        // The newcomer now runs first because of its order. "self" stays away, as it is still
        // switched off.
        EXPECT_EQ((std::vector<std::string>{"new:Update", "first:Update", "last:Update"}), SceneLog());
        // The active list keeps its order after the loop.
        later.SetEnabled(true);
        RunFrame();
        // Switching on again appends: "later" once stood before "last" and now comes after it.
        EXPECT_EQ((std::vector<std::string>{"new:Update", "first:Update", "last:Update", "later:Update"}), SceneLog());
    }

    TEST_F(BehaviourTest, ANewExecutionOrderAddedDuringTheLoopStartsNextTime)
    {
        GameObject& go = MakeObject("go");
        GameObject& waiting = MakeObject("waiting", nullptr, false);
        SceneBehaviour& runner = MakeBehaviour(go, "runner", 0);
        // Orders no other behaviour uses: their entries are made while the loop runs. A repeated
        // run takes new ones, since the manager keeps the orders it has seen.
        static int s_Run = 0;
        // The first run uses orders -778 and 778, the next one -779 and 779.
        const int spread = 777 + ++s_Run;
        MakeBehaviour(waiting, "early", -spread);
        MakeBehaviour(waiting, "late", spread);
        // Counted while the waiting object is inactive. Its two behaviours are not registered yet,
        // so their orders are still missing from this number.
        const size_t orders = GetBehaviourManager().GetExecutionOrderCount();
        runner.m_OnUpdate = [&](SceneBehaviour&) { waiting.Activate(); };
        RunFrame();
        EXPECT_EQ(orders + 2, GetBehaviourManager().GetExecutionOrderCount());
        // Order +spread comes after the running entry, yet it waits too: being added during the
        // loop decides, not whether the order's turn is still ahead.
        EXPECT_EQ((std::vector<std::string>{"runner:Update"}), SceneLog());
        runner.m_OnUpdate = nullptr;
        RunFrame();
        EXPECT_EQ((std::vector<std::string>{"early:Update", "runner:Update", "late:Update"}), SceneLog());
    }

    TEST_F(BehaviourTest, SteadyStateUpdatesAllocateNothing)
    {
        GameObject& go = MakeObject("go");
        // The orders run from -3 (i = 0) to 3 (i = 6) and then repeat, giving 100 behaviours over
        // seven lists. The toggled one joins order 2, which is among them.
        for (int i = 0; i < 100; ++i)
            MakeBehaviour(go, "b", i % 7 - 3);
        SceneBehaviour& toggled = MakeBehaviour(go, "t", 2);
        // A first frame moves the behaviours into the active lists before the counting starts.
        RunFrame();
        // The log's own growth would be counted as well. One round logs at most 101 behaviours
        // times three calls, 303 entries, and clearing keeps the reserved room.
        SceneLog().reserve(4096);
        SceneLog().clear();
        const uint64_t before = MemoryManager::GetThreadAllocationCount();
        for (int frame = 0; frame < 10; ++frame)
        {
            // Round 0 finds it enabled already; from round 1 on it is removed and added in turn,
            // so the measurement covers list changes and not just plain passes.
            toggled.SetEnabled(frame % 2 == 0);
            GetBehaviourManager().Update();
            GetFixedBehaviourManager().Update();
            GetLateBehaviourManager().Update();
            SceneLog().clear();
        }
        EXPECT_EQ(before, MemoryManager::GetThreadAllocationCount());
    }

    TEST_F(BehaviourTest, TheEnabledFlagIsOneAlignedByte)
    {
        GameObject& go = MakeObject("go", nullptr, false);
        SceneBehaviour& b = MakeBehaviour(go, "b");
        b.SetEnabled(false);
        WrittenData data;
        WriteObject(b, data);
        const dynamic_array<uint8_t> bytes = data.Bytes();
        // 12 bytes come before the flag, the flag takes one, and three bytes of padding fill up to
        // 16.
        ASSERT_EQ(16u, bytes.size());
        EXPECT_EQ(0, bytes[12]);
        // Combining the three padding bytes with OR gives zero only if each of them is zero.
        EXPECT_EQ(0, bytes[13] | bytes[14] | bytes[15]);

        TypeTree tree(kMemTypeTree);
        BuildObjectTree(b, tree);
        TypeTreeIterator enabled = tree.Root().FindByPath("m_Enabled");
        ASSERT_FALSE(enabled.IsNull());
        EXPECT_STREQ("UInt8", enabled.Type());
        // Both bits of the mask must be set, hence the comparison with the mask instead of with
        // zero.
        EXPECT_EQ(0x101u, enabled.GetNode()->m_MetaFlag & 0x101u);
        EXPECT_NE(0u, enabled.GetNode()->m_MetaFlag & 0x4000u);

        SceneBehaviour& other = MakeBehaviour(go, "other");
        ReadObject(other, data);
        // A new behaviour starts enabled, so this value can only have come from the data read.
        EXPECT_FALSE(other.GetEnabled());
        // The data was written by another behaviour, so the link to the game object is set again
        // after reading.
        other.SetGameObjectInternal(&go);
    }

    TEST_F(BehaviourTest, TheManagersKeepRemovedNodesOutOfTheirLists)
    {
        BehaviourManager manager;
        SceneBehaviour* a = CreateObjectFromCode<SceneBehaviour>();
        SceneBehaviour* b = CreateObjectFromCode<SceneBehaviour>();
        a->SetTag("a");
        b->SetTag("b");
        manager.AddBehaviour(a->m_UpdateNode, 1);
        manager.AddBehaviour(b->m_UpdateNode, 1);
        EXPECT_EQ(2u, manager.CountPending(1));
        // Moves pending nodes to the active list without calling the behaviours.
        manager.IntegrateLists();
        EXPECT_EQ(2u, manager.CountActive(1));
        // Adding again moves the node to the pending list of its new order.
        manager.AddBehaviour(a->m_UpdateNode, 2);
        // The node left order 1 when it was added to order 2, so it is never in two lists: one
        // active node remains in the first, one is pending in the second.
        EXPECT_EQ(1u, manager.CountActive(1));
        EXPECT_EQ(1u, manager.CountPending(2));
        b->m_UpdateNode.RemoveFromList();
        // Removing a node that is in no list is allowed and does nothing.
        b->m_UpdateNode.RemoveFromList();
        SceneLog().clear();
        manager.Update();
        EXPECT_EQ((std::vector<std::string>{"a:Update"}), SceneLog());
        // These behaviours were never attached to a game object, so the test destroys them itself.
        DestroySingleObject(a);
        DestroySingleObject(b);
    }

    TEST_F(BehaviourTest, APassSkipsBehavioursRemovedDuringItAndDefersOnesAddedDuringIt)
    {
        BehaviourManager manager;
        SceneBehaviour* a = CreateObjectFromCode<SceneBehaviour>();
        SceneBehaviour* b = CreateObjectFromCode<SceneBehaviour>();
        SceneBehaviour* c = CreateObjectFromCode<SceneBehaviour>();
        SceneBehaviour* d = CreateObjectFromCode<SceneBehaviour>();
        a->SetTag("a");
        b->SetTag("b");
        c->SetTag("c");
        d->SetTag("d");
        manager.AddBehaviour(a->m_UpdateNode, 0);
        manager.AddBehaviour(b->m_UpdateNode, 0);
        manager.AddBehaviour(c->m_UpdateNode, 0);
        // a takes b out, puts d in, and moves c behind d (re-adding while the pass runs).
        a->m_OnUpdate = [&](SceneBehaviour&) {
            b->m_UpdateNode.RemoveFromList();
            manager.AddBehaviour(d->m_UpdateNode, 0);
            manager.AddBehaviour(c->m_UpdateNode, 0);
        };
        SceneLog().clear();
        manager.Update();
        // b is out, and d and c are both pending. c was active when the pass began, but adding it
        // again took away its turn.
        EXPECT_EQ((std::vector<std::string>{"a:Update"}), SceneLog());
        a->m_OnUpdate = nullptr;
        SceneLog().clear();
        manager.Update();
        // The pending nodes join behind a in the order they were added, d before c.
        EXPECT_EQ((std::vector<std::string>{"a:Update", "d:Update", "c:Update"}), SceneLog());
        EXPECT_EQ(3u, manager.CountActive(0));
        EXPECT_FALSE(b->m_UpdateNode.IsInList());

        // Switching on and off many times between passes neither repeats nor loses a behaviour.
        for (int i = 0; i < 1000; ++i)
        {
            b->m_UpdateNode.RemoveFromList();
            manager.AddBehaviour(b->m_UpdateNode, 0);
        }
        // However often the node is switched, it ends up with one pending entry.
        EXPECT_EQ(1u, manager.CountPending(0));
        SceneLog().clear();
        manager.Update();
        EXPECT_EQ((std::vector<std::string>{"a:Update", "d:Update", "c:Update", "b:Update"}), SceneLog());
        for (SceneBehaviour* behaviour : {a, b, c, d})
            DestroySingleObject(behaviour);
        // Destroying a behaviour takes its node out of the manager, so the list empties without
        // explicit removals.
        EXPECT_EQ(0u, manager.CountActive(0));
    }

    // A cached call standing in for the behaviours' Update: logs the tag its site's key points
    // at, for the run of records holding that site, or refuses when the test's switch says so.
    bool g_CachedCallAccepts = true;
    // Handles records from index on as long as they hold this site, and returns the index of the
    // first one it did not handle. With sites A, B and a start at 0, it returns 1, where the next
    // run begins.
    size_t BehaviourTestCachedCall(const BaseBehaviourManager::CallSite& site, dynamic_array<BaseBehaviourManager::Record>& records,
                                   size_t index, size_t count)
    {
        // Sites are compared by address, which works because equal calls share one kept site.
        for (; index < count && records[index].site == &site; ++index)
        {
            if (!g_CachedCallAccepts)
            {
                // Refusing clears the record's site and stops on that record. The returned index
                // still points at it, so the manager can make the virtual call instead.
                records[index].site = nullptr;
                break;
            }
            SceneLog().push_back(std::string(static_cast<const char*>(site.key)) + ":cached");
            // The target is the test's call counter, passed in when the call was cached.
            ++*static_cast<int*>(records[index].target);
        }
        return index;
    }

    TEST_F(BehaviourTest, ACachedCallReplacesTheVirtualCallUntilForgottenRemovedOrRefused)
    {
        BehaviourManager manager;
        SceneBehaviour* a = CreateObjectFromCode<SceneBehaviour>();
        SceneBehaviour* b = CreateObjectFromCode<SceneBehaviour>();
        SceneBehaviour* c = CreateObjectFromCode<SceneBehaviour>();
        a->SetTag("a");
        b->SetTag("b");
        c->SetTag("c");
        int calls = 0;
        manager.AddBehaviour(a->m_UpdateNode, 0);
        manager.AddBehaviour(b->m_UpdateNode, 0);
        manager.AddBehaviour(c->m_UpdateNode, 0);
        manager.CacheCall(a->m_UpdateNode, &BehaviourTestCachedCall, &calls, "A", nullptr);
        manager.CacheCall(b->m_UpdateNode, &BehaviourTestCachedCall, &calls, "B", nullptr);
        // c has no cached call, so two of the three records count.
        EXPECT_EQ(2u, manager.CountCachedCalls(0));
        EXPECT_EQ(2u, manager.CountCallSites());
        // Neighbours with the same runner but another key are separate runs, each with its key.
        SceneLog().clear();
        manager.Update();
        EXPECT_EQ((std::vector<std::string>{"A:cached", "B:cached", "c:Update"}), SceneLog());
        // The same call cached again, or by another behaviour, shares the kept site.
        manager.CacheCall(b->m_UpdateNode, &BehaviourTestCachedCall, &calls, "B", nullptr);
        manager.CacheCall(a->m_UpdateNode, &BehaviourTestCachedCall, &calls, "B", nullptr);
        // a changed from "A" to "B" and now shares the existing site. The site for "A" is kept
        // although no record uses it, so the number stays at 2.
        EXPECT_EQ(2u, manager.CountCallSites());
        SceneLog().clear();
        manager.Update();
        EXPECT_EQ((std::vector<std::string>{"B:cached", "B:cached", "c:Update"}), SceneLog());

        // Forgotten: the virtual call again.
        manager.ForgetCachedCall(a->m_UpdateNode);
        SceneLog().clear();
        manager.Update();
        EXPECT_EQ((std::vector<std::string>{"a:Update", "B:cached", "c:Update"}), SceneLog());

        // Removed during the pass by an earlier behaviour: neither call; re-added: no cached call.
        a->m_OnUpdate = [&](SceneBehaviour&) { b->m_UpdateNode.RemoveFromList(); };
        SceneLog().clear();
        manager.Update();
        EXPECT_EQ((std::vector<std::string>{"a:Update", "c:Update"}), SceneLog());
        a->m_OnUpdate = nullptr;
        manager.AddBehaviour(b->m_UpdateNode, 0);
        // a's call was forgotten and b's was lost with its removal; the new record starts without
        // one.
        EXPECT_EQ(0u, manager.CountCachedCalls(0));

        // The cache moves with its record when emptied slots are squeezed out.
        manager.CacheCall(c->m_UpdateNode, &BehaviourTestCachedCall, &calls, "C", nullptr);
        for (int i = 0; i < 1000; ++i)
        {
            a->m_UpdateNode.RemoveFromList();
            manager.AddBehaviour(a->m_UpdateNode, 0);
        }
        SceneLog().clear();
        manager.Update();
        // b went behind c when it was added again, and the loop then moved a behind b, so the
        // order is c, b, a. c keeps its cached call although its record has moved.
        EXPECT_EQ((std::vector<std::string>{"C:cached", "b:Update", "a:Update"}), SceneLog());

        // Refused (its target left the behaviour): forgotten, and the virtual call made this pass.
        g_CachedCallAccepts = false;
        SceneLog().clear();
        manager.Update();
        // Reset right after the pass, since the switch is global and would affect later cached
        // calls.
        g_CachedCallAccepts = true;
        EXPECT_EQ((std::vector<std::string>{"c:Update", "b:Update", "a:Update"}), SceneLog());
        EXPECT_EQ(0u, manager.CountCachedCalls(0));
        // Two calls in each of the first two passes, one after a was forgotten, none while b was
        // removed, and one for "C". The refused call does not count.
        EXPECT_EQ(6, calls);
        for (SceneBehaviour* behaviour : {a, b, c})
            DestroySingleObject(behaviour);
    }

    TEST_F(BehaviourTest, AManagerDestroyedFirstLeavesItsNodesOutOfAnyManager)
    {
        SceneBehaviour* a = CreateObjectFromCode<SceneBehaviour>();
        {
            // The inner scope destroys the manager while the node is still listed. The node must
            // be detached by then, or destroying the behaviour afterwards would reach into a
            // manager that no longer exists.
            BehaviourManager manager;
            manager.AddBehaviour(a->m_UpdateNode, 3);
            EXPECT_TRUE(a->m_UpdateNode.IsInList());
        }
        EXPECT_FALSE(a->m_UpdateNode.IsInList());
        DestroySingleObject(a);
    }
}

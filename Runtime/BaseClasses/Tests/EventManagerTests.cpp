/*
 * Checks EventManager's callback lists on an object: walk order, lookup and removal by callback
 * plus user data, removal while an event is firing, and release when the object is destroyed. A
 * Listener travels as user data, and OnEvent records the call in it, then may remove entries from
 * inside the walk. Listeners of one test share the fixture's m_Calls, so a single vector shows who
 * was called and in what order. The fixture compares the live entry count around each test to
 * catch entries that were not given back.
 */
#include "Runtime/BaseClasses/EventManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/Tests/ObjectTestClasses.h"
#include "Runtime/BaseClasses/Tests/ObjectTestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Serves as both script and record of one registration. Its address is the user data that
    // identifies the entry, so it must not move or be copied while registered.
    struct Listener
    {
        std::string name;
        std::vector<std::string>* calls;
        // What to do when called: remove itself, or remove another listener.
        Listener* removeOther;
        bool removeSelf;
        // Set on each call. MakeListener starts them at nullptr and -1, so a listener that never
        // ran cannot be mistaken for one that received event 0.
        Object* sender;
        int code;
    };

    void OnEvent(void* userData, Object* sender, int eventCode)
    {
        Listener* listener = static_cast<Listener*>(userData);
        // Recorded before any removal, so a listener that removes itself still leaves its entry,
        // for example "b:3".
        listener->calls->push_back(listener->name + ":" + std::to_string(eventCode));
        listener->sender = sender;
        listener->code = eventCode;
        // RemoveCallback drops the list entry, not the Listener, which belongs to the test. That
        // is why listener can still be read below after it has removed itself.
        if (listener->removeSelf)
            EventManager::RemoveCallback(*sender, &OnEvent, listener);
        if (listener->removeOther != nullptr)
            EventManager::RemoveCallback(*sender, &OnEvent, listener->removeOther);
    }

    class EventManagerTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            EnsureObjectLayerForTests();
            m_Object = CreateObjectFromCode<TestComponentSilent>();
            // Taken after m_Object exists, so the baseline covers anything its creation
            // registered.
            m_LiveBefore = EventManager::GetLiveEntryCount();
        }
        void TearDown() override
        {
            DestroySingleObject(m_Object);
            EXPECT_EQ(m_LiveBefore, EventManager::GetLiveEntryCount()) << "entries leaked";
        }

        Listener MakeListener(const char* name)
        {
            // Positional initialisation: the values follow the order of Listener's fields, so
            // reordering the fields means changing this line too.
            return Listener{name, &m_Calls, nullptr, false, nullptr, -1};
        }

        Object* m_Object = nullptr;
        int m_LiveBefore = 0;
        std::vector<std::string> m_Calls;
    };

    TEST_F(EventManagerTest, CallbacksAreAddedAtTheHeadAndFoundByCallbackAndUserData)
    {
        Listener a = MakeListener("a");
        Listener b = MakeListener("b");
        EventManager::AddCallback(*m_Object, &OnEvent, &a);
        EventManager::AddCallback(*m_Object, &OnEvent, &b);
        EXPECT_TRUE(EventManager::HasCallback(*m_Object, &OnEvent, &a));
        // Null user data is compared like any other value and is no wildcard: the callback
        // matches, the pair does not.
        EXPECT_FALSE(EventManager::HasCallback(*m_Object, &OnEvent, nullptr));

        EventManager::FireEvent(*m_Object, 0);
        // Added as a then b, called as b then a, because the newest entry stands at the head.
        EXPECT_EQ((std::vector<std::string>{"b:0", "a:0"}), m_Calls);
        EXPECT_EQ(m_Object, a.sender);

        EventManager::RemoveCallback(*m_Object, &OnEvent, &b);
        // Absent entries are no error.
        EventManager::RemoveCallback(*m_Object, &OnEvent, &b);
        EXPECT_FALSE(EventManager::HasCallback(*m_Object, &OnEvent, &b));
        m_Calls.clear();
        EventManager::FireEvent(*m_Object, 1);
        EXPECT_EQ((std::vector<std::string>{"a:1"}), m_Calls);
        // The listener dies with this scope, while TearDown later destroys m_Object and thereby
        // fires the destroy event. An entry left here would be called with a dangling pointer.
        EventManager::RemoveCallback(*m_Object, &OnEvent, &a);
    }

    TEST_F(EventManagerTest, ACallbackMayRemoveItselfDuringTheWalk)
    {
        Listener a = MakeListener("a");
        Listener b = MakeListener("b");
        Listener c = MakeListener("c");
        b.removeSelf = true;
        EventManager::AddCallback(*m_Object, &OnEvent, &a);
        EventManager::AddCallback(*m_Object, &OnEvent, &b);
        EventManager::AddCallback(*m_Object, &OnEvent, &c);
        EventManager::FireEvent(*m_Object, 3);
        // b removes its own entry in the middle of the walk, yet a, which comes after it, is still
        // reached. The walk must not depend on the entry it has just called.
        EXPECT_EQ((std::vector<std::string>{"c:3", "b:3", "a:3"}), m_Calls);
        EXPECT_FALSE(EventManager::HasCallback(*m_Object, &OnEvent, &b));
        m_Calls.clear();
        EventManager::FireEvent(*m_Object, 3);
        EXPECT_EQ((std::vector<std::string>{"c:3", "a:3"}), m_Calls);
        EventManager::RemoveCallback(*m_Object, &OnEvent, &a);
        EventManager::RemoveCallback(*m_Object, &OnEvent, &c);
    }

    TEST_F(EventManagerTest, AnEntryRemovedByAnotherCallbackIsNotCalledAfterwards)
    {
        Listener a = MakeListener("a");
        Listener b = MakeListener("b");
        Listener c = MakeListener("c");
        // Walk order is c, b, a: c removes b (the next entry), b must not run.
        c.removeOther = &b;
        EventManager::AddCallback(*m_Object, &OnEvent, &a);
        EventManager::AddCallback(*m_Object, &OnEvent, &b);
        EventManager::AddCallback(*m_Object, &OnEvent, &c);
        EventManager::FireEvent(*m_Object, 0);
        EXPECT_EQ((std::vector<std::string>{"c:0", "a:0"}), m_Calls);
        EventManager::RemoveCallback(*m_Object, &OnEvent, &a);
        EventManager::RemoveCallback(*m_Object, &OnEvent, &c);
    }

    TEST_F(EventManagerTest, AnEntryFurtherOnRemovedDuringTheWalkIsSkippedAndFreed)
    {
        // Walk order is d, c, b, a: d removes a, b removes itself; with many listeners.
        std::vector<Listener> many(20, MakeListener("x"));
        // Iterates by reference so that the address of the vector element is registered. The
        // vector must not grow until the last loop has removed these entries.
        for (Listener& listener : many)
            EventManager::AddCallback(*m_Object, &OnEvent, &listener);
        Listener a = MakeListener("a");
        Listener b = MakeListener("b");
        Listener c = MakeListener("c");
        Listener d = MakeListener("d");
        d.removeOther = &a;
        b.removeSelf = true;
        EventManager::AddCallback(*m_Object, &OnEvent, &a);
        EventManager::AddCallback(*m_Object, &OnEvent, &b);
        EventManager::AddCallback(*m_Object, &OnEvent, &c);
        EventManager::AddCallback(*m_Object, &OnEvent, &d);
        EventManager::FireEvent(*m_Object, 1);
        // 24 listeners are registered, 20 plus a, b, c and d. Only a is dropped before its turn,
        // which leaves 23 calls; b still counts because it removes itself while running.
        ASSERT_EQ(23u, m_Calls.size());
        EXPECT_EQ("d:1", m_Calls[0]);
        EXPECT_EQ("c:1", m_Calls[1]);
        EXPECT_EQ("b:1", m_Calls[2]);
        // Index 3 would have been a, directly after b, so an "x" here shows that a was skipped.
        EXPECT_EQ("x:1", m_Calls[3]);
        EXPECT_FALSE(EventManager::HasCallback(*m_Object, &OnEvent, &a));
        EXPECT_FALSE(EventManager::HasCallback(*m_Object, &OnEvent, &b));
        EventManager::RemoveCallback(*m_Object, &OnEvent, &c);
        EventManager::RemoveCallback(*m_Object, &OnEvent, &d);
        for (Listener& listener : many)
            EventManager::RemoveCallback(*m_Object, &OnEvent, &listener);
    }

    TEST_F(EventManagerTest, DestructionFiresTheDestroyEventAndReleasesTheList)
    {
        Object* doomed = CreateObjectFromCode<TestComponentSilent>();
        Listener a = MakeListener("a");
        Listener b = MakeListener("b");
        b.removeSelf = true;
        EventManager::AddCallback(*doomed, &OnEvent, &a);
        EventManager::AddCallback(*doomed, &OnEvent, &b);
        DestroySingleObject(doomed);
        // b removes itself during the destroy event while a stays registered, so the walk has to
        // survive a removal and the destruction has to release what remains.
        EXPECT_EQ((std::vector<std::string>{"b:2", "a:2"}), m_Calls);
        EXPECT_EQ((int)kObjectEventWillDestroy, a.code);
        // TearDown checks that both entries went back to the pool.
    }
}

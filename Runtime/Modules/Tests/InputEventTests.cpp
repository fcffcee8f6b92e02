/*
 * Checks that input events behave as values: a new event has fixed defaults, and a copy, an
 * assignment and a trip through the event queue each yield a command name string of their own.
 * Pointers are compared for difference and text for equality, so a shared buffer would show up.
 */
#include "Runtime/Input/GUIEventManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

namespace
{
    TEST(InputEvent, NewEventIsZeroedWithTypeElevenAndItsDisplay)
    {
        const InputEvent event(3);
        EXPECT_EQ(11, event.type);
        EXPECT_EQ(3, event.displayIndex);
        EXPECT_EQ(nullptr, event.commandName);
        EXPECT_EQ(0.0f, event.mousePosition[0]);
        EXPECT_EQ(0, event.modifiers);
    }

    TEST(InputEvent, CopiesOwnTheirCommandName)
    {
        InputEvent plain(0);
        plain.keycode = 42;
        const InputEvent plainCopy(plain);
        EXPECT_EQ(nullptr, plainCopy.commandName);
        EXPECT_EQ(42, plainCopy.keycode);

        InputEvent* source = new InputEvent(1);
        source->SetCommandName("Copy");
        source->modifiers = 5;
        InputEvent copy(*source);
        InputEvent assigned(2);
        assigned.SetCommandName("Old");
        assigned = *source;
        ASSERT_NE(nullptr, copy.commandName);
        EXPECT_NE(source->commandName, copy.commandName);
        EXPECT_NE(source->commandName, assigned.commandName);
        // With the source gone, a copy that had kept its pointer would read freed memory in the
        // checks below.
        delete source;
        EXPECT_STREQ("Copy", copy.commandName);
        EXPECT_STREQ("Copy", assigned.commandName);
        EXPECT_EQ(5, assigned.modifiers);
        EXPECT_EQ(1, assigned.displayIndex);

        InputEvent& self = assigned;
        // An assignment that released the old name before copying it would lose the text here.
        assigned = self;
        EXPECT_STREQ("Copy", assigned.commandName);

        // The queue hands out copies that outlive the queued event.
        GUIEventManager queue;
        queue.PushEvent(copy);
        InputEvent out(0);
        ASSERT_TRUE(queue.PopEvent(out));
        EXPECT_STREQ("Copy", out.commandName);
        EXPECT_NE(copy.commandName, out.commandName);
    }
}

// The joystick-name registry is an engine static: the static-destroy phase frees it while the
// memory manager still owns its blocks, so nothing of it outlives shut-down.

#include "Runtime/Input/JoystickNames.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

TEST(JoystickRegistryShutdown, StaticDestroyFreesTheRegistry)
{
    // A baseline with exactly the statics that are created at start-up.
    RunStaticInitDestroy();
    RunStaticInitCreate();
    const size_t before = GetMemoryManager().GetTotalAllocatedMemory();
    ASSERT_EQ(0, GetJoystickIndex("a controller with a name long enough to leave the string's inline buffer"));
    EXPECT_GT(GetMemoryManager().GetTotalAllocatedMemory(), before);
    RunStaticInitDestroy();
    RunStaticInitCreate();
    EXPECT_EQ(before, GetMemoryManager().GetTotalAllocatedMemory());
}

/*
 * Starts the object layer once per process: a global test environment, added during static
 * initialization, and the individual fixtures call the same guarded function, and the first call
 * does the work.
 */
#include "Runtime/BaseClasses/Tests/ObjectTestEnvironment.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

void EnsureObjectLayerForTests()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    // Normally done by the test main already; harmless when repeated.
    RunStaticInitCreate();
    // Classes are registered first, since the layer's initialization works on the registered ones.
    RegisterAllClasses();
    ObjectLayerInitializeNoGraphics();
    ObjectLayerInitializeGraphics();
}

namespace
{
    class ObjectLayerEnvironment : public testing::Environment
    {
    public:
        void SetUp() override { EnsureObjectLayerForTests(); }
    };

    testing::Environment* const g_Environment = testing::AddGlobalTestEnvironment(new ObjectLayerEnvironment);
}

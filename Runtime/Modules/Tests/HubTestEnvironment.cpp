// The object layer for the hub's tests (managers and objects are created by type).

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

namespace
{
    class HubEnvironment : public testing::Environment
    {
    public:
        void SetUp() override
        {
            static bool done = false;
            if (done)
                return;
            done = true;
            RunStaticInitCreate();
            RegisterAllClasses();
            ObjectLayerInitializeNoGraphics();
            ObjectLayerInitializeGraphics();
        }
    };

    testing::Environment* const g_Environment = testing::AddGlobalTestEnvironment(new HubEnvironment);
}

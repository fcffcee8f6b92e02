#pragma once

// For test programs of their own process: every class registered and the object layer started
// without graphics, once, before the first test.

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"

#include <gtest/gtest.h>

namespace
{
    class ObjectLayerNoGraphicsEnvironment : public testing::Environment
    {
    public:
        void SetUp() override
        {
            RegisterAllClasses();
            ObjectLayerInitializeNoGraphics();
        }
    };
    testing::Environment* const g_ObjectLayerEnvironment = testing::AddGlobalTestEnvironment(new ObjectLayerNoGraphicsEnvironment);
}

// The static-initialisation registry is process-wide: this program drives start-up and
// shutdown itself.

#include "Runtime/Containers/CommonStringTable.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/ParticleStaticData.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/MaterialPropertyNames.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false; // the tests run the registry themselves
    return options;
}

namespace
{
    std::vector<std::string> gEvents;

    void Create(void* userData) { gEvents.push_back(std::string("create ") + static_cast<const char*>(userData)); }
    void Destroy(void* userData) { gEvents.push_back(std::string("destroy ") + static_cast<const char*>(userData)); }

    std::vector<std::string> Events(const std::initializer_list<const char*>& events)
    {
        return std::vector<std::string>(events.begin(), events.end());
    }
}

// Start-up is once per process and its order is the point: one test holds the whole sequence,
// from what static initialisers left before start-up to the second shut-down.
TEST(StaticInitialize, StaticInitialisersWaitThenNodesCreateAscendingAndDestroyDescending)
{
    // Before start-up: static initialisers queued their work, the engine's nodes have not run.
    EXPECT_EQ(nullptr, GetCommonStringTable());
    EXPECT_FALSE(GetGlobalLazyCallbackArray().Exists());

    // Static initialisers queued their property names and vertex formats before main.
    int pending = GetPendingFastPropertyNameCount();
    std::vector<std::string> names;
    for (int i = 0; i < pending; ++i)
    {
        EXPECT_EQ(-1, GetPendingFastPropertyName(i).propertyName->index);
        names.push_back(GetPendingFastPropertyName(i).name);
    }
    auto has = [&names](const char* name) { return std::find(names.begin(), names.end(), name) != names.end(); };
    EXPECT_TRUE(has("_Color"));
    EXPECT_TRUE(has("_TintColor"));
    EXPECT_TRUE(has("zolva_ParticleUVShiftData"));
    EXPECT_TRUE(has("zolva_ParticleUseMeshColors"));
    EXPECT_TRUE(has("zolva_ParticleInstanceData"));
    EXPECT_FALSE(MaterialPropertyNames::Color.IsValid());

    std::vector<uint32_t> masks;
    for (StaticMeshVertexFormat* format = StaticMeshVertexFormat::GetStaticFormatList(); format != nullptr; format = format->GetNext())
        masks.push_back(format->GetChannelMask());
    EXPECT_NE(std::find(masks.begin(), masks.end(), 25u), masks.end());
    EXPECT_NE(std::find(masks.begin(), masks.end(), 31u), masks.end());
    EXPECT_EQ(nullptr, ParticleStaticData::GetVertexFormat25().GetMeshVertexFormat());

    // Start-up runs the engine's nodes with these.
    static StaticInitNode five, minusOne, zero, destroyOnly;
    RegisterStaticInitNode(&five, &Create, &Destroy, 5, (void*)"5");
    RegisterStaticInitNode(&minusOne, &Create, &Destroy, -1, (void*)"-1");
    RegisterStaticInitNode(&zero, &Create, &Destroy, 0, (void*)"0");
    RegisterStaticInitNode(&destroyOnly, nullptr, &Destroy, 3, (void*)"3");
    EXPECT_EQ(&destroyOnly, GetStaticInitNodeList()) << "registration links at the head";

    gEvents.clear();
    RunStaticInitCreate();
    EXPECT_EQ(Events({ "create -1", "create 0", "create 5" }), gEvents);
    EXPECT_TRUE(destroyOnly.done) << "a node without a create function is still marked done";

    // The engine's nodes ran with ours.
    EXPECT_NE(nullptr, GetCommonStringTable());
    EXPECT_TRUE(GetGlobalLazyCallbackArray().Exists());
    EXPECT_TRUE(IsCRC32TableBuilt());

    gEvents.clear();
    RunStaticInitCreate();
    EXPECT_TRUE(gEvents.empty()) << "a second run creates nothing";

    gEvents.clear();
    RunStaticInitDestroy();
    EXPECT_EQ(Events({ "destroy 5", "destroy 3", "destroy 0", "destroy -1" }), gEvents);
    EXPECT_FALSE(five.done);
    EXPECT_EQ(nullptr, GetCommonStringTable());
    EXPECT_FALSE(GetGlobalLazyCallbackArray().Exists());

    gEvents.clear();
    RunStaticInitDestroy();
    EXPECT_TRUE(gEvents.empty()) << "nodes not created are not destroyed";

    // Created again after a shutdown, then unlinked nodes are no longer visited.
    RunStaticInitCreate();
    UnregisterStaticInitNode(&zero);
    UnregisterStaticInitNode(&zero); // unlinking twice is harmless
    gEvents.clear();
    RunStaticInitDestroy();
    EXPECT_EQ(Events({ "destroy 5", "destroy 3", "destroy -1" }), gEvents);

    UnregisterStaticInitNode(&five);
    UnregisterStaticInitNode(&minusOne);
    UnregisterStaticInitNode(&destroyOnly);
}

// Level-of-detail selection: per-camera masks and fades against the test's own distance rule,
// band, percentage and animated cross-fades, the renderer's share of a fade, the once-a-
// millisecond rule and the ageing of camera records, records of groups added after a camera's
// record existed, a zero bias, the records built from a group's levels, and renderers culled by
// their level. Own process: the manager, the renderer scene and the change dispatch are global.

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RenderNodeQueuePrepare.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace
{
    constexpr float kPi = 3.14159265358979f;

    // A drawable outside the object system whose node carries what its fill was handed.
    class FadeTestRenderer : public BaseRenderer
    {
    public:
        // Clears the base class's renderer data; this drawable has no GameObject or Transform
        // behind it to supply any.
        FadeTestRenderer() { m_RendererData.Reset(0); }
        // FlattenBasicData puts the fade handed in into the queue node, where the pair test reads
        // it back as m_LODFade. Returning the node's own index hands back the same node, and the
        // linear writer is not needed since nothing else is stored.
        int FillRenderNode(RenderNodeQueue& queue, uint32_t nodeIndex, RenderNodeLinearWriter&, float lodFade, uint32_t) override
        {
            FlattenBasicData(*this, queue.GetNode(nodeIndex), lodFade);
            return (int)nodeIndex;
        }
        int GetLayer() const override { return 0; }
        int GetMaterialCount() const override { return 0; }
        PPtr<Material> GetMaterialPPtr(int) const override { return PPtr<Material>(); }
        InstanceID GetMaterialID(int) const override { return kInstanceIDNone; }
    };

    // The test's own rule: the camera-relative distance of a group at world distance d.
    float RelativeDistance(float d, float fov, float bias) { return d * 2.0f * std::tan(fov * 0.5f * kPi / 180.0f) / bias; }

    // The first level from start whose distance (size / height) is beyond rel: its bit, else 0.
    uint8_t ExpectedMask(float rel, float size, const std::vector<float>& heights, int start)
    {
        // The comparison is strict, so a group exactly at a level's distance has already left that
        // level. For size 2 and heights 0.5 and 0.1 the limits are 4 and 20: a relative distance
        // of 11.547 fails the first, passes the second and gives 0x02. A start at or past the last
        // level gives 0.
        for (int i = start; i < (int)heights.size(); ++i)
            if (size / heights[i] > rel)
                return (uint8_t)(1u << i);
        return 0;
    }

    // A record keeps its fades as 32-bit words that hold either a marker or the bits of a float
    // width. Copying the bytes yields those bits, where a cast to uint32_t would turn 5.0 into the
    // integer 5.
    uint32_t FloatBits(float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof(bits));
        return bits;
    }

    // Makes a perspective view; a test that wants an orthographic one overwrites both orthographic
    // and orthoSize afterwards.
    LODCameraParameters Perspective(const Vector3f& position, float fov = 60.0f)
    {
        LODCameraParameters p;
        p.orthographic = 0;
        p.cameraPosition = position;
        p.fieldOfView = fov;
        p.orthoSize = 5.0f;
        return p;
    }

    // Replaces the whole level list, so any renderers already on the levels are lost: tests call
    // this first and push renderers afterwards. A height without a matching width gets a
    // transition width of 0, which means no fade band.
    void SetLevels(LODGroup& group, const std::vector<float>& heights, const std::vector<float>& widths = {})
    {
        group.m_LODs.clear();
        for (size_t i = 0; i < heights.size(); ++i)
        {
            LODLevel level;
            level.screenRelativeHeight = heights[i];
            level.fadeTransitionWidth = i < widths.size() ? widths[i] : 0.0f;
            group.m_LODs.push_back(level);
        }
    }

    class LODGroupManagerTest : public ::testing::Test
    {
    protected:
        // Runs once for the whole suite. The first call runs the static-init list, which makes the
        // global LOD manager that the culling tests and the start-up test use. The job system is
        // made only when the process has none yet.
        static void SetUpTestSuite()
        {
            RunStaticInitCreate();
            RegisterAllClasses();
            ObjectLayerInitializeNoGraphics();
            ObjectLayerInitializeGraphics();
            if (!IsJobSystemCreated())
                CreateJobSystem();
        }
        static void TearDownTestSuite() { Renderer::CleanupClass(); }
        void SetUp() override
        {
            // Has to be read before the initialisation below, after which a light manager exists
            // either way. TearDown cleans it up only if this fixture was the one to bring it in.
            m_OwnLightManager = GetLightManagerPtr() == nullptr;
            InitializeLightManager();
        }
        void TearDown() override
        {
            // Walks from the newest object to the oldest; testing i before the decrement keeps the
            // unsigned index from wrapping when the list is empty. Objects are looked up by ID
            // because some tests destroy their own, and those are skipped here instead of being
            // destroyed twice.
            for (size_t i = m_Objects.size(); i-- > 0;)
                if (Object* o = Object::IDToPointer(m_Objects[i]))
                    DestroyObjectHighLevel(o);
            m_Objects.clear();
            GetRendererScene().ProcessPending();
            if (m_OwnLightManager)
                CleanupLightManager();
        }

        GameObject& MakeObject(const Vector3f& position = Vector3f(0, 0, 0))
        {
            // The ID is recorded as soon as the object exists, so TearDown owns it from then on
            // and callers must not keep the reference past the test. The Transform must be added
            // before the last step, which queries it to set the position.
            GameObject* go = CreateObjectFromCode<GameObject>();
            go->SetName("Node");
            m_Objects.push_back(go->GetInstanceID());
            go->AddComponentInternal(CreateObjectFromCode<Transform>());
            go->Activate();
            go->QueryComponent<Transform>()->SetPosition(position);
            return *go;
        }
        MeshRenderer& MakeRenderer(const Vector3f& position)
        {
            // The object is already active when the renderer is added to it. No mesh is assigned,
            // so a test that culls has to write the bounding box itself.
            GameObject& go = MakeObject(position);
            MeshRenderer* r = CreateObjectFromCode<MeshRenderer>();
            go.AddComponentInternal(r);
            return *r;
        }
        // A 60 degree view with near 0.5 and far 100 takes in the boxes the tests place at z 3 and
        // 10. The camera is never moved, and the expected distances count on it being at the
        // origin.
        Camera& MakeEye()
        {
            GameObject* go = CreateGameObject("Eye", "Transform", nullptr);
            m_Objects.push_back(go->GetInstanceID());
            Camera& camera = *static_cast<Camera*>(AddComponent(*go, TypeOf<Camera>()));
            camera.SetNear(0.5f);
            camera.SetFar(100.0f);
            camera.SetFov(60.0f);
            camera.SetAspect(1.0f);
            return camera;
        }

        // IDs, not pointers, so that an object destroyed during a test is simply not found at the
        // end.
        std::vector<InstanceID> m_Objects;
        bool m_OwnLightManager = false;
    };
}

// ---- masks per camera ----

TEST_F(LODGroupManagerTest, MasksFollowTheRelativeDistanceMaximumLevelBiasAndProjection)
{
    // A group of world size 2 with level heights 0.5 and 0.1: level distances 4 and 20.
    const std::vector<float> heights = {0.5f, 0.1f};
    struct Case
    {
        float distance;
        int maximumLevel;
        float bias;
        float fov;
        int orthographic;
        float orthoSize;
        uint8_t documented; // 0xFF: only the test's rule
    };
    // The rows marked 0xFF sit close to a limit: distance 3.4 gives 3.926, inside 4, and 3.5 gives
    // 4.041, past it. A 20 degree view at distance 10 gives 3.527, so level 0 still shows where 60
    // degrees shows level 1. The orthographic sizes 1, 3 and 11 give 2, 6 and 22, which fall
    // before, between and beyond the limits of 4 and 20.
    const Case cases[] = {
        {10.0f, 0, 1.0f, 60.0f, 0, 0.0f, 0x02},  // relative 11.547: level 0 passed, level 1 shown
        {20.0f, 0, 1.0f, 60.0f, 0, 0.0f, 0x00},  // relative 23.09: beyond the last level, culled
        {1.0f, 1, 1.0f, 60.0f, 0, 0.0f, 0x02},   // the search starts at level 1 even close by
        {1.0f, 0, 1.0f, 60.0f, 0, 0.0f, 0x01},
        {3.4f, 0, 1.0f, 60.0f, 0, 0.0f, 0xFF},   // just inside level 0
        {3.5f, 0, 1.0f, 60.0f, 0, 0.0f, 0xFF},   // just past it
        {5.0f, 0, 2.0f, 60.0f, 0, 0.0f, 0x01},   // a bias of 2 halves the relative distance
        {10.0f, 0, 2.0f, 60.0f, 0, 0.0f, 0x02},
        {10.0f, 0, 1.0f, 20.0f, 0, 0.0f, 0xFF},  // a narrow view keeps finer levels longer
        {50.0f, 0, 1.0f, 60.0f, 1, 1.0f, 0x01},  // orthographic: 2 x size / bias whatever the distance
        {1.0f, 0, 1.0f, 60.0f, 1, 3.0f, 0x02},
        {1.0f, 0, 1.0f, 60.0f, 1, 11.0f, 0x00},
    };
    double now = 100.0;
    for (const Case& c : cases)
    {
        // Each row has a manager of its own, so what camera 7 stored for one row cannot answer for
        // the next.
        LODGroupManager manager;
        manager.SetLODBias(c.bias);
        manager.SetMaximumLODLevel(c.maximumLevel);
        LODGroup group;
        group.m_Size = 2.0f;
        group.m_LocalReferencePoint = Vector3f(0.0f, 0.0f, c.distance);
        SetLevels(group, heights);
        manager.AddLODGroup(group);
        // Slot 0 is reserved, so the first group gets index 1 and the arrays below have a count of
        // 2.
        ASSERT_EQ(1u, group.m_LODGroupIndex);

        LODCameraParameters p = Perspective(Vector3f(0, 0, 0), c.fov);
        p.orthographic = c.orthographic;
        p.orthoSize = c.orthoSize;
        const LODDataArray data = manager.CalculateLODs(7, p, 0.016f, now += 1.0);
        ASSERT_EQ(2u, data.count);
        const float rel = c.orthographic != 0 ? 2.0f * c.orthoSize / c.bias : RelativeDistance(c.distance, c.fov, c.bias);
        const uint8_t expected = ExpectedMask(rel, 2.0f, heights, c.maximumLevel);
        EXPECT_EQ(expected, data.masks[1]) << "distance " << c.distance << " bias " << c.bias << " fov " << c.fov;
        // Checks the helper itself against a result worked out by hand. Without this, an error
        // shared by the helper and the manager would pass unnoticed.
        if (c.documented != 0xFF)
        {
            EXPECT_EQ(c.documented, expected) << "the test's rule disagrees with the worked example at distance " << c.distance;
        }
        EXPECT_EQ(0.0f, data.fades[1]) << "no fade mode, no fade";
        EXPECT_EQ(0, data.masks[0]) << "record 0 is no group";
        // The record keeps a pointer to the group, and the group, declared after the manager, is
        // destroyed before it. Removing it here means the manager never holds a pointer to a dead
        // group.
        manager.RemoveLODGroup(group);
    }
}

TEST_F(LODGroupManagerTest, AForcedLevelOverridesTheDistance)
{
    LODGroupManager manager;
    LODGroup group;
    group.m_Size = 2.0f;
    // Distance 500 is a relative 577, far past the last limit of 20, so a shown level can come
    // only from the forced mask.
    group.m_LocalReferencePoint = Vector3f(0, 0, 500.0f);
    SetLevels(group, {0.5f, 0.1f});
    manager.AddLODGroup(group);
    manager.SetForceLODMask(group.m_LODGroupIndex, 0x01);
    const LODDataArray data = manager.CalculateLODs(1, Perspective(Vector3f(0, 0, 0)), 0.016f, 10.0);
    EXPECT_EQ(0x01, data.masks[1]);
    // A mask of 0 ends the override. The next call is a whole second later, so the level is
    // computed afresh and not taken from the camera's stored result.
    manager.SetForceLODMask(group.m_LODGroupIndex, 0);
    EXPECT_EQ(0x00, manager.CalculateLODs(1, Perspective(Vector3f(0, 0, 0)), 0.016f, 11.0).masks[1]) << "far away: culled";
    manager.RemoveLODGroup(group);
}

// ---- fades ----

TEST_F(LODGroupManagerTest, BandAndPercentageFadesAreThePositionInTheirBand)
{
    // The record is filled by hand and passed to a static function, so no manager, group or camera
    // takes part. Zeroing it first leaves level 1 without a fade and every field not set below at
    // 0. The distances are 2 / 0.5 and 2 / 0.1.
    LODGroupRecord record;
    std::memset(&record, 0, sizeof(record));
    record.worldSize = 2.0f;
    record.lodCount = 2;
    record.lodDistances[0] = 4.0f;
    record.lodDistances[1] = 20.0f;
    record.maxDistance = 20.0f;
    struct Case
    {
        // Either the bits of a band width or one of the kLODFade markers; both kinds share the
        // same 32-bit slot.
        uint32_t fade0;
        float d;
        uint8_t mask;
        float fade;
    };
    // For a band, r is the distance left before the level ends: at 3.5 that is 4 - 3.5 = 0.5, half
    // of a band 1 wide, and both levels are in the mask. A percentage fade keeps a single bit and
    // runs upward instead: 2.5 gives 0.25 and 3.0 gives 0.5.
    const Case cases[] = {
        {FloatBits(5.0f), 2.0f, 0x03, 2.0f / 5.0f},   // r = 2 < 5: the pair, fade r / width
        {FloatBits(1.0f), 2.0f, 0x01, 0.0f},          // r = 2 >= 1: outside the band
        {FloatBits(1.0f), 3.5f, 0x03, 0.5f / 1.0f},
        {kLODFadePercentage, 3.0f, 0x01, (3.0f - 2.0f) / (4.0f - 2.0f)}, // from the world size to the level's distance
        {kLODFadePercentage, 2.5f, 0x01, (2.5f - 2.0f) / (4.0f - 2.0f)},
        {kLODFadeAnimated, 2.0f, 0x01, 0.0f},         // nothing stored to fade from
    };
    for (const Case& c : cases)
    {
        record.lodFades[0] = c.fade0;
        // Mask and fade are inputs as well as results, since an animated fade goes on from the
        // earlier state. Starting at 0 means there is no earlier level, which is why the last row
        // gives level 0 at once.
        uint8_t mask = 0;
        float fade = 0.0f;
        LODGroupManager::CalculateLODMaskAndFade(record, c.d, 0, 0.1f, mask, fade);
        EXPECT_EQ(c.mask, mask) << std::hex << c.fade0 << std::dec << " at " << c.d;
        EXPECT_NEAR(c.fade, fade, 1e-6f) << std::hex << c.fade0 << std::dec << " at " << c.d;
    }
    // Level 1 of a percentage group: from level 0's distance to its own.
    record.lodFades[1] = kLODFadePercentage;
    // Level 0 still carries the animated marker of the last row, but 12 is past its distance of 4,
    // so only level 1's value counts: 8 / 16 = 0.5.
    uint8_t mask = 0;
    float fade = 0.0f;
    LODGroupManager::CalculateLODMaskAndFade(record, 12.0f, 0, 0.1f, mask, fade);
    EXPECT_EQ(0x02, mask);
    EXPECT_NEAR((12.0f - 4.0f) / (20.0f - 4.0f), fade, 1e-6f);
}

TEST_F(LODGroupManagerTest, AnimatedCrossFadesStepByTheFrameShareOfTheDuration)
{
    LODGroupManager manager;
    manager.SetFadeDuration(0.5f);
    LODGroup group;
    group.m_Size = 2.0f;
    group.m_FadeMode = kLODFadeModeCrossFade;
    group.m_AnimateCrossFading = true;
    SetLevels(group, {0.5f, 0.1f});
    manager.AddLODGroup(group);
    // The reference stays good because no other group is added to this manager. Level 0 gets the
    // plain animated marker and the last level the one that fades from the previous level.
    const LODGroupRecord& record = manager.GetLODGroupRecord(1);
    ASSERT_EQ(kLODFadeAnimated, record.lodFades[0]);
    ASSERT_EQ(kLODFadeAnimatedFromPrevious, record.lodFades[1]);

    const float dt = 0.1f;
    const float step = dt / 0.5f;
    double now = 50.0;
    // One call stands for one frame. Time moves on by 0.1 s so that the once-a-millisecond rule
    // never returns the stored result, and the camera is put z in front of the group. Depths of 1,
    // 10 and 30 are relative 1.15, 11.5 and 34.6: level 0, level 1 and culled.
    auto at = [&](InstanceID camera, float z) {
        const LODDataArray data = manager.CalculateLODs(camera, Perspective(Vector3f(0, 0, -z)), dt, now += 0.1);
        return std::make_pair((int)data.masks[1], data.fades[1]);
    };
    // Near: level 0 alone.
    EXPECT_EQ(std::make_pair(0x01, 0.0f), at(3, 1.0f));
    // Into level 1's range: the pair starts at 1 and steps down until level 1 is alone.
    float expected = 1.0f;
    // The fade is the share of the finer level, so it starts at 1 with level 0 still fully shown.
    // The frame that starts a fade does not step it; the next one gives 0.8.
    EXPECT_EQ(std::make_pair(0x03, expected), at(3, 10.0f));
    int frames = 0;
    while (true)
    {
        const auto state = at(3, 10.0f);
        // Steps in float by the same amount as the frame share, so that the test and the manager
        // reach the end in the same frame. The frame limit at the bottom of the loop stops it if
        // the fade never ends.
        expected -= step;
        ++frames;
        if (expected <= 0.0f)
        {
            EXPECT_EQ(std::make_pair(0x02, 0.0f), state);
            break;
        }
        EXPECT_EQ(0x03, state.first) << "frame " << frames;
        EXPECT_FLOAT_EQ(expected, state.second) << "frame " << frames;
        ASSERT_LT(frames, 20);
    }
    // Five steps of 0.2 take 1 down to about 0, but float rounding can leave a tiny remainder that
    // needs a sixth frame, so only the lower bound is checked.
    EXPECT_GE(frames, 5) << "0.5 s at 0.1 s a frame";
    // Beyond the last level: fades out from 1 to nothing over the duration.
    expected = 1.0f;
    // With two levels, bits 0 and 1 are taken and bit 2 stands for culled. Level 1 is then the
    // finer half of the pair 0x06 and its share falls from 1.
    EXPECT_EQ(std::make_pair(0x06, expected), at(3, 30.0f)) << "last level plus the culled bit";
    frames = 0;
    while (true)
    {
        const auto state = at(3, 30.0f);
        expected -= step;
        ++frames;
        if (expected <= 0.0f)
        {
            // The mask ends at 0x04 and not at 0. That bit is what lets the group fade back in
            // later, since a mask of 0 would mean there is nothing to fade from.
            EXPECT_EQ(std::make_pair(0x04, 0.0f), state) << "the culled bit alone";
            break;
        }
        EXPECT_EQ(0x06, state.first);
        EXPECT_FLOAT_EQ(expected, state.second);
        ASSERT_LT(frames, 20);
    }
    // Coming back, the culled bit counts as the next level: the last level fades in from 0.
    EXPECT_EQ(std::make_pair(0x06, 0.0f), at(3, 10.0f));
    // Level 1 is the finer bit of 0x06, so its share climbs when it comes back: 0 on the first
    // frame, 0.2 on this one.
    EXPECT_FLOAT_EQ(step, at(3, 10.0f).second);
    // A frame without time fades nothing.
    const LODDataArray still = manager.CalculateLODs(3, Perspective(Vector3f(0, 0, -30.0f)), 0.0f, now += 0.1);
    // The fade-in stood at 0.2 when this frame asked for the culled range with a delta of 0. The
    // mask goes straight to its target, with no pair and no half-finished fade left behind.
    EXPECT_EQ(0x04, still.masks[1]);

    // Another camera, from level 1 back to level 0: the pair fades up from 0 to level 0 alone.
    EXPECT_EQ(std::make_pair(0x02, 0.0f), at(5, 10.0f)) << "a new record has nothing to fade from";
    // Going to a finer level gives the same pair 0x03 as going to a coarser one; the direction
    // shows only in the fade, which starts at 0 and rises.
    EXPECT_EQ(std::make_pair(0x03, 0.0f), at(5, 1.0f));
    expected = 0.0f;
    frames = 0;
    while (true)
    {
        const auto state = at(5, 1.0f);
        expected += step;
        ++frames;
        // When the share reaches 1 the pair becomes level 0 alone and the fade returns to 0,
        // because a single settled level is not fading.
        if (expected >= 1.0f)
        {
            EXPECT_EQ(std::make_pair(0x01, 0.0f), state);
            break;
        }
        EXPECT_EQ(0x03, state.first);
        EXPECT_FLOAT_EQ(expected, state.second);
        ASSERT_LT(frames, 20);
    }
    manager.RemoveLODGroup(group);
}

TEST_F(LODGroupManagerTest, ARendererTakesItsShareOfTheGroupFade)
{
    struct Case
    {
        uint32_t rendererMask;
        uint32_t groupMask;
        float fade;
        float expected;
    };
    // The lower bit of a pair takes the fade and the higher bit the rest, so 0x02 in 0x03 at 0.4
    // gets 0.6. A fade of exactly 0 reads as no fade, so a pair's share is held between 0.001 and
    // 0.999. For a single level the sign is turned and the result capped at 0: 0.4 gives -0.4,
    // while -0.3 would give 0.3 and becomes 0.
    const Case cases[] = {
        {0x01, 0x03, 0.4f, 0.4f},     // the finer level of the pair
        {0x02, 0x03, 0.4f, 0.6f},     // the coarser level takes 1 - fade
        {0x01, 0x01, 0.4f, -0.4f},    // a single level: the negated fade
        {0x01, 0x01, -0.3f, 0.0f},    // never above 0
        {0x01, 0x03, 0.0f, 0.001f},   // a pair never gives exactly 0
        {0x02, 0x03, 0.0f, 0.999f},
        {0x01, 0x03, 0.5f, 0.499f},   // nor exactly one half
        {0x01, 0x03, 0.7f, 0.7f},
        {0x01, 0x03, 1.0f, 0.999f},
        {0x03, 0x03, 0.4f, 0.0f},     // in both levels: no fade
        {0x01, 0x07, 0.4f, 0.0f},     // more than two bits
        {0x04, 0x0C, 0.25f, 0.25f},   // a pair higher up
        {0x08, 0x0C, 0.25f, 0.75f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.expected, GetRendererLODFade(c.rendererMask, c.groupMask, c.fade), 1e-6f)
            << std::hex << c.rendererMask << " in " << c.groupMask << std::dec << " at " << c.fade;
}

// ---- camera records ----

TEST_F(LODGroupManagerTest, ACameraComputesAtMostOncePerMillisecondAndAgesOut)
{
    LODGroupManager manager;
    LODGroup group;
    group.m_Size = 2.0f;
    SetLevels(group, {0.5f, 0.1f});
    manager.AddLODGroup(group);
    const LODDataArray first = manager.CalculateLODs(9, Perspective(Vector3f(0, 0, -1)), 0.016f, 20.0);
    EXPECT_EQ(0x01, first.masks[1]);
    // The camera has moved into level 1's range, but only half a millisecond has passed since the
    // last computation, so the move is not seen yet.
    const LODDataArray same = manager.CalculateLODs(9, Perspective(Vector3f(0, 0, -10)), 0.016f, 20.0005);
    EXPECT_EQ(first.masks, same.masks);
    EXPECT_EQ(0x01, same.masks[1]) << "within the millisecond the stored arrays answer";
    // Two milliseconds after the computation at 20.0 the level is worked out again, and the
    // camera's age now counts from 20.002.
    EXPECT_EQ(0x02, manager.CalculateLODs(9, Perspective(Vector3f(0, 0, -10)), 0.016f, 20.002).masks[1]);
    ASSERT_EQ(1u, manager.GetCameraData().size());
    manager.CalculateLODs(10, Perspective(Vector3f(0, 0, -10)), 0.016f, 20.3);

    manager.ExpireCameraData(20.45);
    EXPECT_EQ(2u, manager.GetCameraData().size()) << "0.448 s is within the fade duration";
    // Camera 10 was computed 0.3 s ago, which is inside the fade duration, so it stays while
    // camera 9 goes.
    manager.ExpireCameraData(20.6);
    ASSERT_EQ(1u, manager.GetCameraData().size()) << "camera 9 was not computed for 0.598 s";
    EXPECT_EQ(10, manager.GetCameraData()[0]->cameraID);
    manager.RemoveCameraData(10);
    EXPECT_TRUE(manager.GetCameraData().empty());
    // Removing a camera that has no record, here with the list already empty, must do nothing.
    manager.RemoveCameraData(10);
    manager.RemoveLODGroup(group);
}

TEST_F(LODGroupManagerTest, GroupsAddedAfterACameraRecordGetEntriesOfTheirOwn)
{
    LODGroupManager manager;
    // Each group is allocated by itself because the manager's records point at the groups. Groups
    // stored directly in the vector would move when it grows, and those pointers would be left
    // behind.
    std::vector<std::unique_ptr<LODGroup>> groups;
    auto add = [&](float z) {
        groups.emplace_back(new LODGroup());
        LODGroup& g = *groups.back();
        g.m_Size = 2.0f;
        g.m_LocalReferencePoint = Vector3f(0, 0, z);
        SetLevels(g, {0.5f, 0.1f});
        manager.AddLODGroup(g);
    };
    add(10.0f);
    LODDataArray data = manager.CalculateLODs(4, Perspective(Vector3f(0, 0, 0)), 0.016f, 30.0);
    ASSERT_EQ(2u, data.count);
    // More groups than the record was made for (its arrays grow, never written past their end).
    const float zs[] = {1.0f, 5.0f, 15.0f, 19.0f, 40.0f, 2.0f, 3.0f, 12.0f, 25.0f};
    // Nine more groups make ten, in slots 1 to 10. The camera record was made when there was a
    // single group, so the next call has to enlarge its arrays.
    for (float z : zs)
        add(z);
    data = manager.CalculateLODs(4, Perspective(Vector3f(0, 0, 0)), 0.016f, 31.0);
    ASSERT_EQ(11u, data.count);
    for (uint32_t i = 1; i < data.count; ++i)
    {
        // The depth is read from the record, not from the list above, so each mask is compared
        // with the group that really holds the slot. Depth 19 is below the limit of 20 but is
        // relative 21.9, so it is culled; depth 15 is relative 17.3 and shows level 1.
        const float z = manager.GetLODGroupRecord(i).worldReferencePoint.z;
        EXPECT_EQ(ExpectedMask(RelativeDistance(z, 60.0f, 1.0f), 2.0f, {0.5f, 0.1f}, 0), data.masks[i]) << "group at " << z;
        EXPECT_EQ(0.0f, data.fades[i]);
    }
    // Removing a group moves the last one into its slot, renumbered, with its camera entries.
    LODGroup& last = *groups.back();
    // Saved before the removal changes the slots. The last group, at depth 25, is culled with mask
    // 0, while slot 3 holds the group at depth 5 with mask 0x02, so a camera entry that was not
    // moved along would be noticed.
    const uint8_t lastMask = data.masks[10];
    manager.RemoveLODGroup(*groups[2]);
    // Index 0 marks a group that is in no manager, matching the reserved slot.
    EXPECT_EQ(0u, groups[2]->m_LODGroupIndex);
    EXPECT_EQ(3u, last.m_LODGroupIndex);
    EXPECT_EQ(&last, manager.GetLODGroupRecord(3).lodGroup);
    EXPECT_EQ(lastMask, manager.GetCameraData()[0]->masks[3]);
    EXPECT_EQ(10u, manager.GetLODGroupCount());
    // The list still holds the group removed above. Its index is 0, so removing it again changes
    // nothing, and the count ends at the reserved record alone. The others may be renumbered along
    // the way, which is why each removal goes by the group's current index.
    for (auto& g : groups)
        manager.RemoveLODGroup(*g);
    EXPECT_EQ(1u, manager.GetLODGroupCount());
}

TEST_F(LODGroupManagerTest, AZeroOrNonFiniteBiasDividesNothingByZero)
{
    LODGroupManager manager;
    LODGroup group;
    group.m_Size = 2.0f;
    group.m_LocalReferencePoint = Vector3f(0, 0, 0.02f);
    group.m_FadeMode = kLODFadeModeCrossFade;
    SetLevels(group, {0.5f, 0.1f}, {0.5f, 0.5f});
    manager.AddLODGroup(group);
    // Comparisons with NaN are false, so a plain test for a bias below the minimum would let it
    // through. It is listed next to zero and the negative values for that reason.
    const float biases[] = {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() * -1.0f};
    double now = 40.0;
    for (float bias : biases)
    {
        manager.SetLODBias(bias);
        EXPECT_EQ(kMinimumLODBias, manager.GetLODBias()) << bias;
        // Written directly, as a quality level would before any clamp.
        manager.m_LODBias = bias;
        // The field has just been set past the setter, so the calculation itself has to raise the
        // bias to the minimum. Dividing by the raw value would give an infinite or NaN distance.
        const LODDataArray data = manager.CalculateLODs(2, Perspective(Vector3f(0, 0, 0)), 0.016f, now += 1.0);
        EXPECT_TRUE(std::isfinite(data.fades[1])) << bias;
        // Only the two level bits are compared; a culled bit above them is left out.
        EXPECT_EQ(ExpectedMask(RelativeDistance(0.02f, 60.0f, kMinimumLODBias), 2.0f, {0.5f, 0.1f}, 0), data.masks[1] & 0x03) << bias;
    }
    manager.RemoveLODGroup(group);
}

// ---- records from a group ----

TEST_F(LODGroupManagerTest, RecordsHoldLevelDistancesAndFadeValues)
{
    LODGroupManager manager;
    LODGroup group;
    group.m_Size = 2.0f;
    group.m_FadeMode = kLODFadeModeCrossFade;
    SetLevels(group, {0.5f, 0.1f, 0.02f}, {0.5f, 0.0f, 0.25f});
    manager.AddLODGroup(group);
    // The same record is read again after each update below, since an update rewrites it in place.
    // The distances are size / height: 2 / 0.5, 2 / 0.1 and 2 / 0.02.
    const LODGroupRecord& r = manager.GetLODGroupRecord(group.m_LODGroupIndex);
    EXPECT_EQ(3u, r.lodCount);
    EXPECT_FLOAT_EQ(4.0f, r.lodDistances[0]);
    EXPECT_FLOAT_EQ(20.0f, r.lodDistances[1]);
    EXPECT_FLOAT_EQ(100.0f, r.lodDistances[2]);
    EXPECT_FLOAT_EQ(100.0f, r.maxDistance);
    // Band width: the level's distance less the distance at the height part-way to the previous.
    const float fadeHeight0 = 0.5f + 0.5f * (1.0f - 0.5f);
    // Level 2: 0.02 + 0.25 x 0.08 = 0.04, a distance of 2 / 0.04 = 50, so the band covers the last
    // 50 before 100. Level 0 has no previous level and uses the full height of 1: 0.75, a distance
    // of 2.667 and a band of 1.333.
    const float fadeHeight2 = 0.02f + 0.25f * (0.1f - 0.02f);
    float width0, width2;
    std::memcpy(&width0, &r.lodFades[0], 4);
    std::memcpy(&width2, &r.lodFades[2], 4);
    EXPECT_FLOAT_EQ(4.0f - 2.0f / fadeHeight0, width0);
    EXPECT_EQ(0u, r.lodFades[1]) << "no transition width";
    EXPECT_FLOAT_EQ(100.0f - 2.0f / fadeHeight2, width2);

    // Percentage fades on every level but the last.
    group.m_FadeMode = kLODFadeModePercentage;
    // The record holds values derived from the group, so a change to the group takes effect only
    // after an update like this one.
    manager.UpdateLODGroupData(group.m_LODGroupIndex, group, group.GetWorldReferencePoint(), group.GetWorldSize());
    EXPECT_EQ(kLODFadePercentage, r.lodFades[0]);
    EXPECT_EQ(kLODFadePercentage, r.lodFades[1]);
    EXPECT_NE(kLODFadePercentage, r.lodFades[2]);
    // A group of no size fades nothing.
    group.m_Size = 0.0f;
    // With size 0 each level distance is 0 as well, so a percentage would be 0 / 0 and a band
    // would have no width. The fades are therefore 0 although the mode is still percentage.
    manager.UpdateLODGroupData(group.m_LODGroupIndex, group, group.GetWorldReferencePoint(), group.GetWorldSize());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(0u, r.lodFades[i]) << i;
    manager.RemoveLODGroup(group);
}

TEST_F(LODGroupManagerTest, CrossFadingToCulledStopsAtTheEighthLevelWithAWarning)
{
    LogCapture log;
    LODGroupManager manager;
    LODGroup group;
    // Set by hand so that the warning can be matched to this group by its ID.
    group.m_InstanceID = 4242;
    group.m_Size = 2.0f;
    group.m_FadeMode = kLODFadeModeCrossFade;
    group.m_AnimateCrossFading = true;
    // Eight levels use up all the bits of the 8-bit mask. The culled bit would be bit 8, which
    // does not fit, so the last level cannot fade to culled.
    SetLevels(group, {0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f});
    // Any entry will do: the warning depends on the level having renderers listed, and the test
    // creates no object with this ID.
    group.m_LODs[7].renderers.push_back(PPtr<Renderer>(987654));
    manager.AddLODGroup(group);
    const LODGroupRecord& r = manager.GetLODGroupRecord(group.m_LODGroupIndex);
    EXPECT_EQ(8u, r.lodCount);
    EXPECT_EQ(kLODFadeAnimated, r.lodFades[0]);
    EXPECT_EQ(kLODFadeAnimatedFromPrevious, r.lodFades[7]);
    log.Expect(kLogTypeWarning, "Cross-fading from LOD7 to Culled is disabled.").InstanceID(4242);
    EXPECT_TRUE(log.Verify());
    log.Clear();
    // Beyond the last of eight levels there is no culled bit to fade into.
    uint8_t mask = 0x80;
    float fade = 0.0f;
    LODGroupManager::CalculateLODMaskAndFade(r, 1000.0f, 0, 0.1f, mask, fade);
    EXPECT_EQ(0, mask);
    // Without renderers on the last level there is nothing to warn about.
    group.m_LODs[7].renderers.clear();
    manager.UpdateLODGroupData(group.m_LODGroupIndex, group, group.GetWorldReferencePoint(), group.GetWorldSize());
    EXPECT_EQ(0u, log.Count(kLogTypeWarning));
    manager.RemoveLODGroup(group);
}

// ---- renderers and culling ----

TEST_F(LODGroupManagerTest, RendererNodesCarryTheGroupIndexAndTheirLevels)
{
    MeshRenderer& fine = MakeRenderer(Vector3f(0, 0, 10));
    MeshRenderer& coarse = MakeRenderer(Vector3f(0, 0, 10));
    MeshRenderer& both = MakeRenderer(Vector3f(0, 0, 10));
    ASSERT_TRUE(fine.IsInScene());
    LODGroup group;
    group.m_Size = 2.0f;
    SetLevels(group, {0.5f, 0.1f});
    group.m_LODs[0].renderers.push_back(PPtr<Renderer>(&fine));
    group.m_LODs[0].renderers.push_back(PPtr<Renderer>(&both));
    group.m_LODs[1].renderers.push_back(PPtr<Renderer>(&coarse));
    group.m_LODs[1].renderers.push_back(PPtr<Renderer>(&both));
    GetLODGroupManager().AddLODGroup(group);
    // Must follow AddLODGroup, because the nodes are given the index that the group gets there.
    group.SyncRenderers();
    const uint32_t index = group.m_LODGroupIndex;
    ASSERT_NE(0u, index);
    const RendererScene& scene = GetRendererScene();
    struct Row
    {
        MeshRenderer* renderer;
        uint32_t mask;
    };
    // A renderer listed on several levels gets the bits of all of them: 0x01 and 0x02 make 0x03.
    const Row rows[] = {{&fine, 0x01}, {&coarse, 0x02}, {&both, 0x03}};
    for (const Row& row : rows)
    {
        const SceneNode& node = scene.GetNodes()[row.renderer->GetSceneHandle()];
        EXPECT_EQ(index, node.GetLODGroupIndex());
        EXPECT_EQ(row.mask, node.m_LODIndexMask);
        EXPECT_EQ(1u, node.GetShadowCastingMode()) << "the bits above the index stay";
        EXPECT_EQ(&group, row.renderer->GetLODGroup());
    }
    // The levels hold four entries, but the renderer on both levels is cached once.
    EXPECT_EQ(3u, group.m_CachedRenderers.size());

    // A renderer leaving its group gets index and mask 0 and leaves the group's list.
    coarse.RemoveFromLODGroup();
    EXPECT_EQ(0u, scene.GetNodes()[coarse.GetSceneHandle()].GetLODGroupIndex());
    EXPECT_EQ(0u, scene.GetNodes()[coarse.GetSceneHandle()].m_LODIndexMask);
    EXPECT_EQ(2u, group.m_CachedRenderers.size());
    // A destroyed renderer leaves the group's list too.
    DestroyObjectHighLevel(&fine);
    EXPECT_EQ(1u, group.m_CachedRenderers.size());
    GetLODGroupManager().RemoveLODGroup(group);
    // Removal has set the group's index to 0; syncing again carries that to the node of the one
    // renderer still in the group.
    group.SyncRenderers();
    EXPECT_EQ(0u, scene.GetNodes()[both.GetSceneHandle()].GetLODGroupIndex());
}

TEST_F(LODGroupManagerTest, CullingKeepsTheRenderersOfTheShownLevelAndFadesTheirNodes)
{
    Camera& camera = MakeEye();
    MeshRenderer& fine = MakeRenderer(Vector3f(0, 0, 10));
    MeshRenderer& coarse = MakeRenderer(Vector3f(0, 0, 10));
    MeshRenderer& plain = MakeRenderer(Vector3f(0, 0, 10));
    LODGroup group;
    group.m_Size = 2.0f;
    // The group is not a component here, so it is given this object's Transform by hand. Its
    // reference point and world size then follow that Transform, while the renderers stay where
    // they are.
    GameObject& owner = MakeObject(Vector3f(0, 0, 10));
    group.m_Transform = owner.QueryComponent<Transform>();
    SetLevels(group, {0.5f, 0.1f});
    group.m_LODs[0].renderers.push_back(PPtr<Renderer>(&fine));
    group.m_LODs[1].renderers.push_back(PPtr<Renderer>(&coarse));
    GetLODGroupManager().AddLODGroup(group);
    group.SyncRenderers();
    RendererScene& scene = GetRendererScene();
    // The renderers have no mesh, so their boxes are written directly to put them in view. They
    // stay at depth 10 even when the group moves: the level depends on the group's position and
    // visibility on these boxes.
    for (MeshRenderer* r : {&fine, &coarse, &plain})
        scene.GetBoundingBoxes()[r->GetSceneHandle()] = AABB(Vector3f(0, 0, 10), Vector3f(0.5f, 0.5f, 0.5f));

    // Culls once and returns the scene handles that remain. They are copied into a set because the
    // index list belongs to the results, which end with the call. The mask array has one entry for
    // each record including the reserved one, hence index + 1.
    auto inView = [&]() {
        CullResults results;
        camera.Cull(results);
        EXPECT_TRUE(results.m_IsValid);
        const CullingIndexList& list = results.m_SceneOutput.lists[kRendererListScene];
        std::set<int> handles(list.indices, list.indices + list.count);
        EXPECT_EQ(group.m_LODGroupIndex + 1, results.m_LODGroupMasks.size());
        return handles;
    };
    // At distance 10 (relative 11.5) level 1 shows.
    std::set<int> seen = inView();
    EXPECT_EQ(0u, seen.count(fine.GetSceneHandle()));
    EXPECT_EQ(1u, seen.count(coarse.GetSceneHandle()));
    EXPECT_EQ(1u, seen.count(plain.GetSceneHandle())) << "a renderer outside any group is not LOD-tested";
    // The group moves to distance 2 (relative 2.3): level 0, once the move reaches the record.
    group.m_Transform->SetPosition(Vector3f(0, 0, 2));
    // Drops the camera's stored levels. Two culls can fall within one millisecond, and the second
    // would otherwise answer with the levels from before the move.
    GetLODGroupManager().RemoveCameraData(camera.GetInstanceID());
    seen = inView();
    EXPECT_EQ(1u, seen.count(fine.GetSceneHandle()));
    EXPECT_EQ(0u, seen.count(coarse.GetSceneHandle()));
    EXPECT_FLOAT_EQ(2.0f, GetLODGroupManager().GetLODGroupRecord(group.m_LODGroupIndex).worldReferencePoint.z);
    // A scaled group is larger: world size 2 x 4 puts level 0 out to distance 16.
    group.m_Transform->SetPosition(Vector3f(0, 0, 10));
    // Scaling a single axis is enough to enlarge the group. Level 0 now reaches 8 / 0.5 = 16,
    // beyond the relative 11.5 at this distance, so the finer renderer shows.
    group.m_Transform->SetLocalScale(Vector3f(1, 4, 1));
    GetLODGroupManager().RemoveCameraData(camera.GetInstanceID());
    seen = inView();
    EXPECT_FLOAT_EQ(8.0f, GetLODGroupManager().GetLODGroupRecord(group.m_LODGroupIndex).worldSize);
    EXPECT_EQ(1u, seen.count(fine.GetSceneHandle()));
    EXPECT_EQ(0u, seen.count(coarse.GetSceneHandle()));

    // A destroyed camera's record goes with it.
    const InstanceID eye = camera.GetInstanceID();
    DestroyObjectHighLevel(camera.GetGameObject());
    for (LODGroupManager::CameraLODData* data : GetLODGroupManager().GetCameraData())
        EXPECT_NE(eye, data->cameraID);
    // The global manager outlives this local group, so the group must be taken out before the test
    // ends. The start-up test also counts on finding only the reserved record.
    GetLODGroupManager().RemoveLODGroup(group);
}

TEST_F(LODGroupManagerTest, NodesOfACrossFadingPairTakeComplementaryFades)
{
    Camera& camera = MakeEye();
    // Level 0 cross-fades with level 1 in a band of 4 - 2 / 0.75 before its distance of 4.
    LODGroup group;
    group.m_Size = 2.0f;
    group.m_FadeMode = kLODFadeModeCrossFade;
    group.m_LocalReferencePoint = Vector3f(0, 0, 3);
    SetLevels(group, {0.5f, 0.1f}, {0.5f, 0.0f});
    GetLODGroupManager().AddLODGroup(group);
    const uint32_t index = group.m_LODGroupIndex;
    // These live on the stack while the scene keeps pointers to them, so their nodes have to be
    // removed before the function ends.
    FadeTestRenderer fine, coarse, plain;
    RendererScene& scene = GetRendererScene();
    struct Placed
    {
        FadeTestRenderer* renderer;
        uint32_t group;
        uint32_t mask;
    };
    const Placed placed[] = {{&fine, index, 0x01}, {&coarse, index, 0x02}, {&plain, 0, 0}};
    for (const Placed& p : placed)
    {
        const int handle = scene.AddNode(p.renderer, 0);
        scene.GetBoundingBoxes()[handle] = AABB(Vector3f(0, 0, 3), Vector3f(0.5f, 0.5f, 0.5f));
        // The group index sits in the low bits of the flags, so it is added with OR to keep the
        // other bits. This is done by hand because these drawables are not Renderer components
        // that a group could sync.
        scene.GetNode(handle).m_Flags |= p.group;
        scene.GetNode(handle).m_LODIndexMask = p.mask;
    }
    CullResults results;
    camera.Cull(results);
    ASSERT_GT(results.m_LODGroupMasks.size(), index);
    const float rel = RelativeDistance(3.0f, 60.0f, 1.0f);
    const float width = 4.0f - 2.0f / 0.75f;
    const float groupFade = (4.0f - rel) / width;
    // Keeps the example away from the values that the renderer's share adjusts, near 0 and at one
    // half. Here it is (4 - 3.464) / 1.333 = 0.402, which leaves 0.598 for the coarser level.
    ASSERT_GT(groupFade, 0.01f);
    ASSERT_LT(groupFade, 0.49f);
    EXPECT_EQ(0x03, results.m_LODGroupMasks[index]);
    EXPECT_NEAR(groupFade, results.m_LODGroupFades[index], 1e-5f);

    RenderNodeQueue queue(kMemDefault);
    PrepareRenderNodeQueue(results, 0, queue);
    ASSERT_EQ(3u, queue.GetNodeCount()) << "both levels of the pair are drawn";
    // Nodes are matched by renderer because their order in the queue is not part of what is
    // tested.
    for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        if (node.m_Renderer == &fine)
            EXPECT_NEAR(groupFade, node.m_LODFade, 1e-5f) << "the finer level fades by the group's fade";
        else if (node.m_Renderer == &coarse)
            EXPECT_NEAR(1.0f - groupFade, node.m_LODFade, 1e-5f) << "the coarser level by the rest";
        else
            EXPECT_EQ(0.0f, node.m_LODFade) << "outside any group: no fade";
    }
    queue.Clear(false);
    // Removes from the end, so the index passed is always the last valid one. This empties the
    // whole scene, not just the three nodes added here.
    while (scene.GetNodeCount() > 0)
        scene.RemoveRenderer((int)scene.GetNodeCount() - 1);
    GetLODGroupManager().RemoveLODGroup(group);
}

TEST_F(LODGroupManagerTest, StartUpMakesOneManagerTheQualitySettingsAndCullsReach)
{
    LODGroupManager* manager = GetLODGroupManagerPtr();
    ASSERT_NE(nullptr, manager) << "made by the static-init list";
    // Holds after other tests only because each of them removes its groups from the global
    // manager.
    EXPECT_EQ(1u, manager->GetLODGroupCount()) << "only the reserved record";
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    bool positionRotation = false, scale = false;
    // The systems are found by name, since the slot each one received is not known here. A name
    // that is missing leaves its flag false and fails the checks below.
    for (uint32_t i = 0; i < TransformChangeDispatch::kMaxSystems; ++i)
    {
        const std::string name = dispatch.GetSystemName(i);
        // Rotation counts along with translation because turning a Transform moves a reference
        // point that is offset from it. Scale must not be in this system, as it has one of its own
        // for the world size.
        if (name == "kSystemLODGroupPositionRotation")
            positionRotation = (dispatch.GetSystemsMask(kTransformChangeTranslationMask) & TransformChangeDispatch::SystemBit(i)) != 0
                && (dispatch.GetSystemsMask(kTransformChangeRotationMask) & TransformChangeDispatch::SystemBit(i)) != 0
                && (dispatch.GetSystemsMask(kTransformChangeScaleMask) & TransformChangeDispatch::SystemBit(i)) == 0;
        if (name == "kSystemLODGroupScale")
            scale = (dispatch.GetSystemsMask(kTransformChangeScaleMask) & TransformChangeDispatch::SystemBit(i)) != 0
                && (dispatch.GetSystemsMask(kTransformChangeTranslationMask) & TransformChangeDispatch::SystemBit(i)) == 0;
    }
    EXPECT_TRUE(positionRotation);
    EXPECT_TRUE(scale);

    // Applying a quality level writes the bias and the first level.
    ASSERT_NE(nullptr, GetQualityApplyServices().setLODSettings);
    GetQualityApplyServices().setLODSettings(2.5f, 3);
    EXPECT_EQ(2.5f, manager->GetLODBias());
    EXPECT_EQ(3, manager->GetMaximumLODLevel());
    // Out-of-range values are brought to the nearest allowed one: the bias to its minimum, and
    // level 12 to 7, the last of the eight levels a mask can hold.
    GetQualityApplyServices().setLODSettings(0.0f, 12);
    EXPECT_EQ(kMinimumLODBias, manager->GetLODBias());
    EXPECT_EQ(7, manager->GetMaximumLODLevel());
    // Puts back a bias of 1 and first level 0. The manager is shared by the process, and the
    // culling tests work out their distances with those values.
    GetQualityApplyServices().setLODSettings(1.0f, 0);

    // The list a cull reads: this manager first.
    dynamic_array<LODGroupManager*> managers(kMemTempAlloc);
    LODGroupManager::GetLODGroupManagers(nullptr, managers, false);
    ASSERT_GE(managers.size(), 1u);
    EXPECT_EQ(manager, managers[0]);
    EXPECT_EQ(0, manager->GetManagerIndex());
}

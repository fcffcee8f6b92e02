// Culling groups: state bytes of spheres against the test's own plane and band rules for each
// mode, spheres dealt over several jobs, the two event passes, a group another camera drives,
// the registry's swap removal, the event record's bytes and the refused inputs (no spheres, a
// count above the array, a destroyed camera); and a camera's own culling running the groups.
// Own process: the registry, the event hook and the job system are global.

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullingFilters.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace
{
    // One call of the send hook, copied out while it runs. The same records are kept twice: as
    // structs for reading fields, and as raw bytes for checking the layout.
    struct SentEvents
    {
        // Compared by address and never followed, so an entry may outlive its group, as it does
        // between TearDown and the next SetUp.
        CullingGroup* group;
        std::vector<CullingGroupEvent> events;
        std::vector<uint8_t> bytes;
    };
    // In call order, which is what lets a test tell the first pass from the second. It is a global
    // because the hook is a plain function with no context argument.
    std::vector<SentEvents> g_Sent;

    // A call with a count of zero still adds an entry with empty vectors; that is how a test tells
    // "called with nothing" from "not called".
    void RecordEvents(CullingGroup& group, const CullingGroupEvent* events, int count)
    {
        SentEvents sent{&group, std::vector<CullingGroupEvent>(events, events + count), {}};
        // Read from the sender's memory rather than from the copied structs, since copying a
        // struct need not preserve padding bytes.
        sent.bytes.assign(reinterpret_cast<const uint8_t*>(events), reinterpret_cast<const uint8_t*>(events) + count * sizeof(CullingGroupEvent));
        g_Sent.push_back(sent);
    }

    // The test's view: a box x, y in [-10, 10], z in [0, 100], as six planes n.p + d >= 0.
    const Plane kBoxPlanes[6] = {
        Plane(1, 0, 0, 10), Plane(-1, 0, 0, 10), Plane(0, 1, 0, 10), Plane(0, -1, 0, 10), Plane(0, 0, 1, 0), Plane(0, 0, -1, 100),
    };

    // A sphere is four floats: centre x, y, z and radius. It is hidden only when its centre lies
    // more than a radius behind some plane. At x = 10.5 with radius 1 the right plane gives -0.5,
    // not below -1, so it is visible; at z = -1.5 the value -1.5 is below -1, so it is hidden. A
    // sphere just outside a corner of the box can still pass.
    bool ExpectedVisible(const float* s)
    {
        for (const Plane& p : kBoxPlanes)
            if (p.normal.x * s[0] + p.normal.y * s[1] + p.normal.z * s[2] + p.distance < -s[3])
                return false;
        return true;
    }

    // The band is the number of thresholds passed, from 0 up to the size of the list, and 0 when
    // the list is empty.
    int ExpectedBand(const float* s, const Vector3f& reference, const std::vector<float>& distances)
    {
        const float dx = s[0] - reference.x, dy = s[1] - reference.y, dz = s[2] - reference.z;
        // Squared distance minus squared radius, which is not the squared distance to the surface.
        // A centre 5.5 away with radius 1 gives 30.25 - 1 = 29.25, past 5 x 5 = 25, although its
        // nearest point is only 4.5 away. It is negative when the reference is inside the sphere,
        // which gives band 0.
        const float v = dx * dx + dy * dy + dz * dz - s[3] * s[3];
        int band = 0;
        for (float d : distances)
            band += v > d * d ? 1 : 0;
        return band;
    }

    class CullingGroupTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            RunStaticInitCreate();
            RegisterAllClasses();
            ObjectLayerInitializeNoGraphics();
            ObjectLayerInitializeGraphics();
            if (!IsJobSystemCreated())
                CreateJobSystem();
        }
        void SetUp() override
        {
            g_Sent.clear();
            SetCullingGroupSendEventsFunction(&RecordEvents);
            // Tests that go through Cull() are judged against this fixed box, not against the
            // camera's own frustum, so near, far and field of view don't affect their expected
            // visibility.
            m_Parameters.SetCullingPlanes(kBoxPlanes, 6);
            // Must be read before the next line creates the manager; TearDown cleans up only a
            // manager that was absent here.
            m_OwnLightManager = GetLightManagerPtr() == nullptr;
            InitializeLightManager();
        }
        void TearDown() override
        {
            // Groups go first, while the sphere arrays and cameras they refer to still exist.
            for (CullingGroup* g : m_Groups)
                DestroyCullingGroup(g);
            m_Groups.clear();
            SetCullingGroupSendEventsFunction(nullptr);
            // Newest first, and looked up by ID: an object that a test has already destroyed gives
            // null and is skipped.
            for (size_t i = m_Objects.size(); i-- > 0;)
                if (Object* o = Object::IDToPointer(m_Objects[i]))
                    DestroyObjectHighLevel(o);
            m_Objects.clear();
            if (m_OwnLightManager)
                CleanupLightManager();
        }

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
        // Spheres come as a flat list, four floats each, so 12 floats make 3 spheres. The group is
        // registered last, once its spheres, camera and thresholds are set. TearDown destroys it.
        CullingGroup& MakeGroup(const std::vector<float>& spheres, Camera* target, const std::vector<float>& distances = {})
        {
            CullingGroup* group = CreateCullingGroup();
            m_Groups.push_back(group);
            // The group reads this array in place, so it has to live as long as the group. Growing
            // the outer vector moves the inner ones without moving their floats, so pointers held
            // by earlier groups stay valid.
            m_Spheres.emplace_back(spheres);
            group->SetBoundingSpheres(m_Spheres.back().data(), (int)spheres.size() / 4);
            group->SetTargetCamera(target);
            group->SetBandThresholds(distances.data(), (int)distances.size());
            group->SetRegistered(true);
            return *group;
        }
        // Runs the registered groups directly, without the camera's own culling. Tests read the
        // state bytes straight afterwards, so the jobs must have finished when this returns.
        void Cull(const Camera& camera)
        {
            CullResults results;
            CullGroupsForCamera(GetCullingGroupRegistry(), camera, m_Parameters, results);
        }
        // The pointers lead into g_Sent and die when it is cleared or grows, so tests fetch them
        // again after each cull.
        std::vector<const SentEvents*> SentFor(const CullingGroup& group) const
        {
            std::vector<const SentEvents*> out;
            for (const SentEvents& s : g_Sent)
                if (s.group == &group)
                    out.push_back(&s);
            return out;
        }

        CullingParameters m_Parameters;
        // Owned here. A test that destroys a group itself must also take it off this list, or
        // TearDown would destroy it twice.
        std::vector<CullingGroup*> m_Groups;
        std::vector<std::vector<float>> m_Spheres;
        std::vector<InstanceID> m_Objects;
        bool m_OwnLightManager = false;
    };

    // The bands noted are for thresholds 5 and 20 seen from the origin. The seventh sphere is 50
    // past the far plane but has radius 60, so it counts as visible.
    const std::vector<float> kSpheres = {
        0, 0, 3, 1,       // in view, band 0
        0, 0, 12, 1,      // in view, band 1
        0, 0, 40, 2,      // in view, band 2
        30, 0, 12, 1,     // outside, band 2 (distance 32.3)
        10.5f, 0, 5, 1,   // straddles the x = 10 plane
        0, 0, -1.5f, 1,   // behind the near plane by more than its radius
        0, 0, 150, 60,    // far, but reaches into the box
        0, 0, 5.5f, 1,    // |c|^2 - r^2 = 29.25: just beyond a threshold of 5
    };
}

// A state byte is 0x80 for visible, combined with the band in the low bits.
TEST_F(CullingGroupTest, StateBytesFollowThePlaneAndBandRulesInEveryMode)
{
    Camera& eye = MakeEye();
    Camera& other = MakeEye();
    const std::vector<float> bands = {5.0f, 20.0f};
    struct Case
    {
        const char* name;
        Camera* target;
        bool withBands;
        bool keepBeyondLastBand;
    };
    // In the third case the sphere at z = 40 is in view but in band 2 of two thresholds, so 0x02
    // is expected instead of 0x82. In the last case every byte must end as 0, which shows that the
    // stale 0x80 was cleared.
    const Case cases[] = {
        {"visibility", &eye, false, true},
        {"visibility and distance", &eye, true, true},
        {"visibility and distance, hidden past the last band", &eye, true, false},
        {"distance for another camera's group", &other, true, true},
        {"nothing for another camera's group without bands", &other, false, true},
    };
    for (const Case& c : cases)
    {
        CullingGroup& group = MakeGroup(kSpheres, c.target, c.withBands ? bands : std::vector<float>());
        group.keepVisibilityBeyondLastBand = c.keepBeyondLastBand;
        // Stale bytes the job must overwrite or clear.
        for (int i = 0; i < group.GetSphereCount(); ++i)
            group.states[i] = 0x80;
        Cull(eye);
        const bool own = c.target == &eye;
        for (int i = 0; i < group.GetSphereCount(); ++i)
        {
            const float* s = &kSpheres[i * 4];
            const int band = c.withBands ? ExpectedBand(s, Vector3f(0, 0, 0), bands) : 0;
            bool visible = own && ExpectedVisible(s);
            if (!c.keepBeyondLastBand && band >= (int)bands.size())
                visible = false;
            // Visibility alone keeps the band bits it had (none here).
            EXPECT_EQ((visible ? 0x80 : 0) | band, group.GetState(i)) << c.name << ", sphere " << i;
        }
        // Destroyed inside the loop so that the next case's cull does not run this group as well.
        DestroyCullingGroup(&group);
        m_Groups.pop_back();
    }
}

TEST_F(CullingGroupTest, SpheresDealtOverSeveralJobsAreEachEvaluatedOnce)
{
    Camera& eye = MakeEye();
    // 2057 spheres in uneven groups, with an empty one in the middle that any split of the work
    // has to step over.
    const int counts[] = {300, 1000, 0, 57, 700};
    std::vector<CullingGroup*> groups;
    for (int g = 0; g < 5; ++g)
    {
        std::vector<float> spheres;
        for (int i = 0; i < counts[g]; ++i)
        {
            const float t = (float)(i * 7 + g * 3);
            // x runs from -13 to 13, y from -15 to below 16 and z from -10 to below 120, so
            // centres fall on both sides of every box plane.
            spheres.insert(spheres.end(), {std::fmod(t, 27.0f) - 13.0f, std::fmod(t * 0.37f, 31.0f) - 15.0f, std::fmod(t * 1.3f, 130.0f) - 10.0f, 0.5f});
        }
        groups.push_back(&MakeGroup(spheres, &eye, {8.0f, 30.0f, 60.0f}));
        groups.back()->SetReferencePoint(Vector3f(1.0f, 2.0f, 3.0f));
    }
    Cull(eye);
    for (int g = 0; g < 5; ++g)
    {
        // Groups and sphere arrays share an index here because this test creates five groups and
        // removes none.
        const std::vector<float>& spheres = m_Spheres[g];
        for (int i = 0; i < counts[g]; ++i)
        {
            const float* s = &spheres[i * 4];
            const int expected = (ExpectedVisible(s) ? 0x80 : 0) | ExpectedBand(s, Vector3f(1, 2, 3), {8.0f, 30.0f, 60.0f});
            ASSERT_EQ(expected, groups[g]->GetState(i)) << "group " << g << ", sphere " << i;
        }
    }
}

TEST_F(CullingGroupTest, ShownChangesComeFirstThenEveryOtherChangeOncePerCull)
{
    Camera& eye = MakeEye();
    std::vector<float> spheres = {
        0, 0, 12, 1,   // becomes visible in band 1: first pass
        30, 0, 40, 1,  // becomes band 2 without being seen: second pass
        0, 0, -3, 1,   // stays invisible (behind) in band 0: nothing
    };
    CullingGroup& group = MakeGroup(spheres, &eye, {5.0f, 20.0f});
    Cull(eye);
    std::vector<const SentEvents*> sent = SentFor(group);
    ASSERT_EQ(2u, sent.size()) << "one call per pass";
    ASSERT_EQ(1u, sent[0]->events.size());
    EXPECT_EQ(0, sent[0]->events[0].index);
    EXPECT_EQ(0, sent[0]->events[0].prevState);
    // 12 x 12 - 1 = 143 lies between 25 and 400, so band 1, with the visible bit added.
    EXPECT_EQ(0x81, sent[0]->events[0].thisState);
    ASSERT_EQ(1u, sent[1]->events.size());
    EXPECT_EQ(1, sent[1]->events[0].index);
    EXPECT_EQ(0x00, sent[1]->events[0].prevState);
    EXPECT_EQ(0x02, sent[1]->events[0].thisState);
    // The record's bytes: index, previous, current, two zero bytes.
    const uint8_t bytes[8] = {1, 0, 0, 0, 0x00, 0x02, 0, 0};
    // The size is checked before eight bytes are compared. The expected index bytes 1, 0, 0, 0 are
    // in little-endian order.
    ASSERT_EQ(8u, sent[1]->bytes.size());
    EXPECT_EQ(0, std::memcmp(bytes, sent[1]->bytes.data(), 8));
    EXPECT_EQ(4u, offsetof(CullingGroupEvent, prevState));
    EXPECT_EQ(5u, offsetof(CullingGroupEvent, thisState));

    // Nothing changed: both passes still call, with no records.
    g_Sent.clear();
    Cull(eye);
    sent = SentFor(group);
    ASSERT_EQ(2u, sent.size());
    EXPECT_TRUE(sent[0]->events.empty());
    EXPECT_TRUE(sent[1]->events.empty());

    // The first sphere leaves the view: reported in the second pass; the third is seen.
    m_Spheres.back()[0] = 30.0f;
    // Float 10 is 2 x 4 + 2, the z of the third sphere; 9 - 1 = 8 is under 25, so it appears in
    // band 0. The second sphere is unchanged and must show up in neither pass.
    m_Spheres.back()[10] = 3.0f;
    g_Sent.clear();
    Cull(eye);
    sent = SentFor(group);
    ASSERT_EQ(2u, sent.size());
    ASSERT_EQ(1u, sent[0]->events.size());
    EXPECT_EQ(2, sent[0]->events[0].index);
    EXPECT_EQ(0x80, sent[0]->events[0].thisState);
    ASSERT_EQ(1u, sent[1]->events.size());
    EXPECT_EQ(0, sent[1]->events[0].index);
    EXPECT_EQ(0x81, sent[1]->events[0].prevState);
    EXPECT_EQ(0x02, sent[1]->events[0].thisState) << "32.3 from the reference: band 2";
}

TEST_F(CullingGroupTest, AnotherCamerasGroupKeepsItsBandsButHearsNothing)
{
    Camera& eye = MakeEye();
    Camera& other = MakeEye();
    CullingGroup& group = MakeGroup({0, 0, 12, 1}, &other, {5.0f});
    Cull(eye);
    EXPECT_EQ(0x01, group.GetState(0));
    EXPECT_TRUE(SentFor(group).empty());
    // The same group, now culled by its own camera: the band stays, the visible bit is added and
    // both passes call.
    Cull(other);
    EXPECT_EQ(0x81, group.GetState(0));
    EXPECT_EQ(2u, SentFor(group).size());
}

TEST_F(CullingGroupTest, TheReferenceTransformWinsWhileItLives)
{
    Camera& eye = MakeEye();
    CullingGroup& group = MakeGroup({0, 0, 12, 1}, &eye, {5.0f});
    group.SetReferencePoint(Vector3f(0, 0, 12));
    EXPECT_EQ(Vector3f(0, 0, 12), group.GetReferencePosition());
    GameObject* anchor = CreateGameObject("Anchor", "Transform", nullptr);
    anchor->QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, -20));
    group.SetReferenceTransform(anchor->QueryComponent<Transform>());
    Cull(eye);
    EXPECT_EQ(0x81, group.GetState(0)) << "32 from the transform: past the threshold";
    // The group is not told about this; it has to notice by itself that its transform is gone.
    DestroyObjectHighLevel(anchor);
    Cull(eye);
    // The reference point is the sphere's own centre, so the value is 0 - 1 = -1 and the band is
    // 0.
    EXPECT_EQ(0x80, group.GetState(0)) << "the transform is gone: the reference point again";
}

TEST_F(CullingGroupTest, RefusedInputsLeaveGroupsUsable)
{
    LogCapture log;
    Camera& eye = MakeEye();
    // No spheres at all: nothing runs, both passes report none.
    CullingGroup& empty = MakeGroup({}, &eye);
    Cull(eye);
    ASSERT_EQ(2u, SentFor(empty).size());
    EXPECT_TRUE(SentFor(empty)[0]->events.empty());

    // A count above the array is refused; a smaller one limits the spheres evaluated.
    CullingGroup& group = MakeGroup({0, 0, 12, 1, 0, 0, 20, 1}, &eye);
    EXPECT_FALSE(group.SetBoundingSphereCount(3));
    EXPECT_FALSE(group.SetBoundingSphereCount(-1));
    EXPECT_EQ(2, group.GetSphereCount());
    EXPECT_EQ(2u, log.Count(kLogTypeError));
    EXPECT_TRUE(group.SetBoundingSphereCount(1));
    g_Sent.clear();
    Cull(eye);
    EXPECT_EQ(0x80, group.GetState(0));
    // This sphere, at z = 20, is inside the box and would read 0x80 had it been evaluated.
    EXPECT_EQ(0x00, group.states[1]) << "past the count: not evaluated";
    int visible[4] = {-1, -1, -1, -1};
    EXPECT_EQ(1, group.QueryIndices(true, -1, visible, 4));
    EXPECT_EQ(0, visible[0]);

    // A destroyed target camera: the group is evaluated for distance only and hears nothing.
    Camera& gone = MakeEye();
    CullingGroup& orphan = MakeGroup({0, 0, 12, 1}, &gone, {5.0f});
    // Only the camera's object goes; the group stays registered and still gets its band, 143 being
    // past 25.
    DestroyObjectHighLevel(gone.GetGameObject());
    g_Sent.clear();
    Cull(eye);
    EXPECT_EQ(0x01, orphan.GetState(0));
    EXPECT_TRUE(SentFor(orphan).empty());
}

TEST_F(CullingGroupTest, DisablingAGroupMovesTheLastIntoItsSlot)
{
    // The registry is global, so positions are counted from its size at the start: a, b and c take
    // before, before + 1 and before + 2.
    const size_t before = GetCullingGroupRegistry().size();
    CullingGroup& a = MakeGroup({}, nullptr);
    CullingGroup& b = MakeGroup({}, nullptr);
    CullingGroup& c = MakeGroup({}, nullptr);
    b.SetRegistered(false);
    EXPECT_EQ(-1, b.GetRegistryIndex());
    ASSERT_EQ(before + 2, GetCullingGroupRegistry().size());
    EXPECT_EQ(&c, GetCullingGroupRegistry()[before + 1]);
    EXPECT_EQ((int)before + 1, c.GetRegistryIndex());
    EXPECT_EQ((int)before, a.GetRegistryIndex());
    b.SetRegistered(false);
    EXPECT_EQ(before + 2, GetCullingGroupRegistry().size()) << "a call matching the state does nothing";
}

TEST_F(CullingGroupTest, ACamerasCullRunsItsGroups)
{
    Camera& eye = MakeEye();
    // The camera at the origin looks down +z: ahead is seen, behind is not.
    CullingGroup& group = MakeGroup({0, 0, 10, 1, 0, 0, -10, 1}, &eye);
    CullResults results;
    // The one test that uses the camera's own planes; the fixture's box plays no part here.
    eye.Cull(results);
    ASSERT_TRUE(results.m_IsValid);
    EXPECT_EQ(0x80, group.GetState(0));
    EXPECT_EQ(0x00, group.GetState(1));
    ASSERT_EQ(2u, SentFor(group).size());
    ASSERT_EQ(1u, SentFor(group)[0]->events.size());
    EXPECT_EQ(0, SentFor(group)[0]->events[0].index);
}

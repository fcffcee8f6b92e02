// Billboard vectors for known camera orientations against the test's own camera axes, the
// straight-up and straight-down fallback, the published values and keyword, the scope that keeps
// a camera's values across a shadow caster view, and the billboard vertex layout. Own process:
// the keyword registry and the static format list are global.

#include "Runtime/Camera/BillboardRenderer.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
    constexpr float kPi = 3.14159265358979f;

    // The view matrix of a camera turned by yaw about the up axis, then pitched about its right
    // axis (positive pitch looks down): rows right, up, -forward, as the device's view matrix.
    struct ViewAxes
    {
        Vector3f right, up, forward;
    };
    ViewAxes AxesOf(float yawDegrees, float pitchDegrees)
    {
        // At pitch 0, yaw 0 looks along +z and yaw 90 along +x with right = (0, 0, -1). Pitch 90
        // turns forward to (0, -1, 0), up to rounding. Right does not depend on pitch at all.
        const float y = yawDegrees * kPi / 180.0f, p = pitchDegrees * kPi / 180.0f;
        ViewAxes a;
        a.right = Vector3f(std::cos(y), 0.0f, -std::sin(y));
        a.forward = Vector3f(std::sin(y) * std::cos(p), -std::sin(p), std::cos(y) * std::cos(p));
        // Equal to Cross(forward, right), so the three axes stay orthogonal and of unit length for
        // any pair of angles.
        a.up = Vector3f(std::sin(y) * std::sin(p), std::cos(p), std::cos(y) * std::sin(p));
        return a;
    }
    Matrix4x4f ViewMatrix(const ViewAxes& a, float scale = 1.0f)
    {
        Matrix4x4f m;
        m.SetIdentity();
        // The forward row is negated because the view space looks along its own -z. The fourth
        // column keeps the identity's zeros, which puts the camera at the origin.
        const Vector3f rows[3] = {a.right * scale, a.up * scale, a.forward * -scale};
        for (int r = 0; r < 3; ++r)
        {
            m.Get(r, 0) = rows[r].x;
            m.Get(r, 1) = rows[r].y;
            m.Get(r, 2) = rows[r].z;
        }
        return m;
    }

    // Yaw and pitch only label a failure, so the table test can pass its expected angle in the
    // place of the yaw.
    void ExpectNear(const Vector3f& expected, const Vector3f& actual, const char* what, float yaw, float pitch)
    {
        EXPECT_NEAR(expected.x, actual.x, 1e-5f) << what << " yaw " << yaw << " pitch " << pitch;
        EXPECT_NEAR(expected.y, actual.y, 1e-5f) << what << " yaw " << yaw << " pitch " << pitch;
        EXPECT_NEAR(expected.z, actual.z, 1e-5f) << what << " yaw " << yaw << " pitch " << pitch;
    }

    class Billboards : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            RunStaticInitCreate();
            // The registry belongs to the process, so it is filled only if it is still empty.
            if (GetShaderKeywordCount() == 0)
                InitializeShaderKeywords();
        }
        void SetUp() override
        {
            // New values for each test, so vectors and the dirty flag from an earlier one can't
            // satisfy a check.
            m_Values.reset(new BuiltinShaderParamValues());
            InitBuiltinShaderParamValues(*m_Values);
        }
        std::unique_ptr<BuiltinShaderParamValues> m_Values;
    };
}

TEST_F(Billboards, VectorsFaceTheViewForKnownOrientations)
{
    const float yaws[] = {0.0f, 90.0f, 180.0f, 270.0f, 45.0f, -30.0f, 123.0f};
    // Stops at 85 degrees: at 90 the forward axis has no part along the ground, and flattening it
    // would divide by about zero. That case has its own test below.
    const float pitches[] = {0.0f, 30.0f, -60.0f, 85.0f};
    for (float yaw : yaws)
        for (float pitch : pitches)
        {
            const ViewAxes a = AxesOf(yaw, pitch);
            Vector3f t, n;
            // Outside the valid range of 0 to 2 pi, so an angle left unwritten fails.
            float angle = -1.0f;
            ComputeBillboardVectors(ViewMatrix(a), t, n, angle);
            // The tangent is the camera's right axis (pitch keeps it level); the normal points
            // back towards the camera, flattened onto the ground.
            const Vector3f flatBack = Vector3f(-a.forward.x, 0.0f, -a.forward.z) / std::sqrt(a.forward.x * a.forward.x + a.forward.z * a.forward.z);
            ExpectNear(a.right, t, "tangent", yaw, pitch);
            ExpectNear(flatBack, n, "normal", yaw, pitch);
            EXPECT_NEAR(0.0f, t.y, 1e-6f);
            EXPECT_NEAR(0.0f, Dot(n, t), 1e-5f);
            EXPECT_NEAR(0.0f, n.y, 1e-6f);
            // The angle turns with the yaw: 3 pi / 2 at yaw 0, decreasing as the camera turns.
            float expectedAngle = 1.5f * kPi - yaw * kPi / 180.0f;
            // std::fmod keeps the sign of its first argument, so two full turns are added to keep
            // that positive. Yaw -30 gives 270 + 30 = 300 degrees, yaw 123 gives 147.
            expectedAngle = std::fmod(expectedAngle + 4.0f * kPi, 2.0f * kPi);
            EXPECT_NEAR(expectedAngle, angle, 1e-4f) << "yaw " << yaw << " pitch " << pitch;
            EXPECT_GE(angle, 0.0f);
            EXPECT_LT(angle, 2.0f * kPi);
        }
}

TEST_F(Billboards, DocumentedTangentsGiveTheirAngles)
{
    struct Case
    {
        Vector3f firstRow, thirdRow;
        Vector3f tangent, normal;
        float angle;
    };
    // In each row the angle is that of the normal on the ground, counted from +x towards +z:
    // normal (1, 0, 0) is 0, (0, 0, 1) is pi / 2, (-1, 0, 0) is pi and (0, 0, -1) is 3 pi / 2.
    const Case cases[] = {
        {{1, 0, 0}, {0, 0, -1}, {1, 0, 0}, {0, 0, -1}, 1.5f * kPi},
        {{0, 0, 1}, {1, 0, 0}, {0, 0, 1}, {1, 0, 0}, 0.0f},
        {{-1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, 1}, 0.5f * kPi},
        {{0, 0, -1}, {-1, 0, 0}, {0, 0, -1}, {-1, 0, 0}, kPi},
    };
    for (const Case& c : cases)
    {
        Matrix4x4f m;
        m.SetIdentity();
        // The second row stays (0, 1, 0) from the identity; the table gives just the right row and
        // the negated forward row.
        m.Get(0, 0) = c.firstRow.x, m.Get(0, 1) = c.firstRow.y, m.Get(0, 2) = c.firstRow.z;
        m.Get(2, 0) = c.thirdRow.x, m.Get(2, 1) = c.thirdRow.y, m.Get(2, 2) = c.thirdRow.z;
        Vector3f t, n;
        float angle;
        ComputeBillboardVectors(m, t, n, angle);
        ExpectNear(c.tangent, t, "tangent", c.angle, 0);
        ExpectNear(c.normal, n, "normal", c.angle, 0);
        EXPECT_NEAR(c.angle, angle, 1e-5f);
    }
}

TEST_F(Billboards, LookingStraightUpOrDownTakesTheFirstRowAsItStands)
{
    for (float pitch : {90.0f, -90.0f})
    {
        // Right is the same for both pitches, about (0.87, 0, -0.5), so looking up and looking
        // down share one expected tangent and normal.
        const ViewAxes a = AxesOf(30.0f, pitch);
        Vector3f t, n;
        float angle;
        // A scaled view keeps its scale in the fallback tangent: it is not normalized.
        ComputeBillboardVectors(ViewMatrix(a, 2.0f), t, n, angle);
        ExpectNear(a.right * 2.0f, t, "tangent", 30.0f, pitch);
        // The normal comes out as about (-0.5, 0, -0.87). It has unit length although the tangent
        // is twice that long, so the view's scale must not reach it.
        ExpectNear(Cross(Vector3f(0, 1, 0), a.right), n, "normal", 30.0f, pitch);
        EXPECT_NEAR(1.0f, Magnitude(n), 1e-5f);
    }
}

TEST_F(Billboards, SetPublishesTheVectorsAndTheKeyword)
{
    const BillboardBuiltins b = GetBillboardBuiltins();
    // These are used as indices into the parameter values further down, so a missing one stops the
    // test here.
    ASSERT_GE(b.tangent, 0);
    ASSERT_GE(b.normal, 0);
    ASSERT_GE(b.cameraParams, 0);
    int index = -1;
    ASSERT_TRUE(LookupBuiltinVector("zolva_BillboardCameraParams", &index));
    EXPECT_EQ(index, b.cameraParams);
    EXPECT_EQ(GetShaderKeywordIndex("BILLBOARD_FACE_CAMERA_POS"), b.faceCameraPositionKeyword);

    ShaderKeywordSet keywords;
    // Cleared by hand, so the flag found set below must come from publishing the billboard values.
    m_Values->dirty = false;
    const ViewAxes a = AxesOf(180.0f, 0.0f);
    // Yaw 180 gives 270 - 180 = 90 degrees, so pi / 2, the same value that is published in the w
    // of the camera parameters.
    const float angle = SetBillboardParams(keywords, *m_Values, true, ViewMatrix(a), Vector3f(1, 2, 3));
    EXPECT_NEAR(0.5f * kPi, angle, 1e-5f);
    EXPECT_TRUE(m_Values->dirty);
    EXPECT_TRUE(keywords.IsEnabled(b.faceCameraPositionKeyword));
    const Vector4f& t = m_Values->GetVectorParam(b.tangent);
    const Vector4f& n = m_Values->GetVectorParam(b.normal);
    const Vector4f& p = m_Values->GetVectorParam(b.cameraParams);
    EXPECT_NEAR(-1.0f, t.x, 1e-5f);
    EXPECT_EQ(0.0f, t.w);
    EXPECT_NEAR(1.0f, n.z, 1e-5f) << "yaw 180 looks down -z: the normal points back along +z";
    EXPECT_EQ(0.0f, n.w);
    EXPECT_EQ(1.0f, p.x);
    EXPECT_EQ(2.0f, p.y);
    EXPECT_EQ(3.0f, p.z);
    EXPECT_FLOAT_EQ(angle, p.w);
    // The keyword is still on from the first call, so passing false has to switch it off, not
    // merely leave it alone.
    SetBillboardParams(keywords, *m_Values, false, ViewMatrix(a), Vector3f(1, 2, 3));
    EXPECT_FALSE(keywords.IsEnabled(b.faceCameraPositionKeyword));
}

TEST_F(Billboards, AShadowCasterViewLeavesTheCamerasValuesAsTheyWere)
{
    const BillboardBuiltins b = GetBillboardBuiltins();
    ShaderKeywordSet keywords;
    // The camera's values differ from the shadow view's in keyword, orientation and position, so a
    // part that was not restored would show.
    SetBillboardParams(keywords, *m_Values, true, ViewMatrix(AxesOf(20.0f, 10.0f)), Vector3f(4, 5, 6));
    const Vector4f tangent = m_Values->GetVectorParam(b.tangent);
    const Vector4f normal = m_Values->GetVectorParam(b.normal);
    const Vector4f params = m_Values->GetVectorParam(b.cameraParams);
    {
        BillboardParamsScope scope(keywords, *m_Values);
        scope.Set(false, ViewMatrix(AxesOf(200.0f, 40.0f)), Vector3f(-7, 8, -9));
        EXPECT_FALSE(keywords.IsEnabled(b.faceCameraPositionKeyword));
        EXPECT_EQ(-7.0f, m_Values->GetVectorParam(b.cameraParams).x);
        // The tangent's x goes from cos 20 = 0.94 to cos 200 = -0.94, well over the margin. This
        // proves the scope replaced the values before it restores them.
        EXPECT_GT(std::fabs(m_Values->GetVectorParam(b.tangent).x - tangent.x), 0.1f);
    }
    // The first scope has ended by now and may have marked the values. Clearing the flag here
    // leaves the last check to the scope that is never set.
    m_Values->dirty = false;
    EXPECT_TRUE(keywords.IsEnabled(b.faceCameraPositionKeyword));
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(tangent[i], m_Values->GetVectorParam(b.tangent)[i]) << i;
        EXPECT_EQ(normal[i], m_Values->GetVectorParam(b.normal)[i]) << i;
        EXPECT_EQ(params[i], m_Values->GetVectorParam(b.cameraParams)[i]) << i;
    }
    // A scope never set restores nothing and marks nothing.
    {
        BillboardParamsScope scope(keywords, *m_Values);
    }
    EXPECT_FALSE(m_Values->dirty);
}

TEST_F(Billboards, BatchesUsePositionAndTwoTextureCoordinatesInOneStream)
{
    const VertexChannelsInfo layout = GetBillboardVertexFormat().GetLayout();
    // 0x31 has bits 0, 4 and 5 set: three channels and no others.
    EXPECT_EQ(0x31u, GetBillboardVertexFormat().GetChannelMask());
    const ChannelInfo& position = layout.channels[ChannelIndex(ShaderChannel::Position)];
    const ChannelInfo& uv0 = layout.channels[ChannelIndex(ShaderChannel::TexCoord0)];
    const ChannelInfo& uv1 = layout.channels[ChannelIndex(ShaderChannel::TexCoord1)];
    EXPECT_EQ(3, position.GetDimension());
    EXPECT_EQ(2, uv0.GetDimension());
    EXPECT_EQ(4, uv1.GetDimension()) << "channel 5 has four components";
    EXPECT_EQ(0, position.offset);
    // Components of 4 bytes, packed without gaps: 3 * 4 = 12 for the position, then 12 + 2 * 4 =
    // 20 for the second texture coordinate.
    EXPECT_EQ(12, uv0.offset);
    EXPECT_EQ(20, uv1.offset);
    bool listed = false;
    // Compared by address: the list must hold this very format object, not one with an equal
    // layout.
    for (StaticMeshVertexFormat* f = StaticMeshVertexFormat::GetStaticFormatList(); f != nullptr; f = f->GetNext())
        listed = listed || f == &GetBillboardVertexFormat();
    EXPECT_TRUE(listed) << "made at start-up, so devices give it a format";
    EXPECT_NE(nullptr, GetBillboardBatchManager());
    EXPECT_TRUE(BillboardPropertyNames::BillboardInfo.IsValid());
    EXPECT_TRUE(BillboardPropertyNames::BillboardImageTexCoords.IsValid());
    EXPECT_STREQ("zolva_BillboardSize", BillboardPropertyNames::BillboardSize.GetName());
}

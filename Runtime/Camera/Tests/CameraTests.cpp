// The camera component: its stored form (hand-written bytes, type trees, the former field name
// "is ortho graphic", old layer masks, truncated data), its projections (implicit, orthographic,
// physical lens, explicit), the repairs of CheckConsistency, pixel rectangles, validity and the
// depth-buffer parameters of degenerate clip distances. Expected values come from the formulas,
// computed here.

#include "Runtime/Camera/Camera.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Tests/CameraTestObjects.h"
#include "Runtime/Camera/CameraPropertyNames.h"
#include "Runtime/BaseClasses/Tests/ObjectTestEnvironment.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScriptableRenderContext.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialization/Tests/HandWrittenBytes.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
    // A quiet NaN compares false with every value, itself included, so a range check written as
    // "less than the minimum" lets it through. The consistency and validity tables feed it in to
    // cover that case.
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    // Both conversions work in double, so the expected values pick up far less rounding than the
    // camera's own float results they are compared with.
    double Deg(double radians) { return radians * 180.0 / 3.14159265358979323846; }
    double Rad(double degrees) { return degrees * 3.14159265358979323846 / 180.0; }

    // The stored bytes of a camera with the given values, written from the layout: the game
    // object reference and enabled flag first, then the camera's 25 fields.
    std::vector<uint8_t> CameraBytes(float nearClip, float farClip, bool orthographic, uint32_t mask)
    {
        // The record is 144 bytes long. The reference and the padded enabled flag take 16, the
        // viewport starts at byte 60 and the near distance at 76. The truncation and consistency
        // tests cut or patch the stored form at fixed offsets, so a field added or moved here
        // means working those offsets out again.
        SerializationTests::LayoutBytes w;
        w.U32(0).Zeros(8);             // m_GameObject: file ID, path ID
        w.U8(1); w.Align();            // m_Enabled
        w.U32(2);                      // m_ClearFlags: solid colour
        w.F32(0.25f); w.F32(0.5f); w.F32(0.75f); w.F32(1.0f);
        w.U32(1);                      // m_projectionMatrixMode
        w.F32(30.0f); w.F32(20.0f);    // m_SensorSize
        w.F32(0.125f); w.F32(-0.25f);  // m_LensShift
        w.F32(35.0f);                  // m_FocalLength
        w.F32(0.1f); w.F32(0.2f); w.F32(0.5f); w.F32(0.6f);
        w.F32(nearClip); w.F32(farClip);
        w.F32(45.0f);                  // field of view
        // A bool is stored as one byte. The alignment pads it to four, so the orthographic size
        // that follows starts on a four-byte boundary.
        w.U8(orthographic ? 1 : 0); w.Align();
        w.F32(7.5f);                   // orthographic size
        w.F32(-3.0f);                  // m_Depth
        w.U32(mask);
        w.U32(3);                      // m_RenderingPath
        w.U32(0).Zeros(8);             // m_TargetTexture
        w.U32(1);                      // m_TargetDisplay
        w.U32(2);                      // m_TargetEye
        // Five one-byte flags share a single alignment at the end, so they take eight bytes
        // together. Aligning after each flag would make twenty and shift the two stereo floats.
        w.U8(0); w.U8(1); w.U8(1); w.U8(0); w.U8(0); w.Align();
        w.F32(12.0f); w.F32(0.064f);
        return w.b;
    }

    // Searches the flat node list in order and returns the first node with this name at any depth,
    // which is how the nested m_Bits is found too. Names are offsets into the tree's string table,
    // so they are resolved before comparing. The result is null when no node matches, and it
    // points into the tree, so the tree must outlive it.
    const TypeTreeNode* FindNode(const TypeTree& tree, const char* name)
    {
        for (const TypeTreeNode& node : tree.GetNodes())
            if (std::strcmp(tree.GetString(node.m_NameStrOffset), name) == 0)
                return &node;
        return nullptr;
    }

    // Old layouts under the camera's type name; the converting reader matches fields by name.
    struct OldBitField
    {
        static const char* GetTypeString() { return "BitField"; }
        static constexpr bool MightContainPPtr() { return false; }
        static constexpr bool AllowTypeNameConversion() { return false; }
        uint32_t m_Bits = 0;
        // Not transferred itself, but handed to SetVersion, so one struct can produce trees whose
        // mask is marked version 1 or version 2. It has to be set before the tree is built.
        int version = 1;
        template<class T> void Transfer(T& transfer)
        {
            transfer.SetVersion(version);
            TRANSFER(m_Bits);
        }
    };

    // A reduced layout with four fields. What it leaves out, such as the far distance, has no node
    // in its tree, so the reading camera must keep its own value there. The near distance default
    // of 0.5 is the value the old-layout test expects to arrive.
    struct OldCamera
    {
        static const char* GetTypeString() { return "Camera"; }
        static constexpr bool MightContainPPtr() { return false; }
        static constexpr bool AllowTypeNameConversion() { return false; }
        uint8_t m_Enabled = 1;
        float m_NearClip = 0.5f;
        bool m_Ortho = true;
        OldBitField m_CullingMask;
        template<class T> void Transfer(T& transfer)
        {
            transfer.SetVersion(1);
            TRANSFER(m_Enabled);
            // Pads the one-byte enabled flag so that the near distance starts at offset 4. The
            // bool further down is padded in the same way before the mask.
            transfer.Align();
            transfer.Transfer(m_NearClip, "near clip plane");
            transfer.Transfer(m_Ortho, "is ortho graphic");
            transfer.Align();
            TRANSFER(m_CullingMask);
        }
    };

    // Declaring NewCamera and CameraOnObject here hides the base functions of the same names. The
    // using-declaration brings the base NewCamera back, and without it the call without arguments
    // inside the five-argument overload would not compile.
    class CameraTest : public CameraObjectsTest
    {
    protected:
        using CameraObjectsTest::NewCamera;
        Camera& NewCamera(bool ortho, float fov, float size, float zNear, float zFar)
        {
            // The setters used here keep what they are given instead of repairing it. The validity
            // table passes near 0 and far before near through this helper and expects the camera
            // to be still invalid afterwards.
            Camera& camera = NewCamera();
            camera.SetOrthographic(ortho);
            camera.SetFov(fov);
            camera.SetOrthographicSize(size);
            camera.SetNear(zNear);
            camera.SetFar(zFar);
            return camera;
        }
        // A camera on an active game object at a position, rendering into a texture of a size.
        Camera& CameraOnObject(const Vector3f& position, int width = 64, int height = 64)
        {
            // The qualified name is needed because this overload hides the base function that
            // takes an object name.
            Camera& camera = CameraObjectsTest::CameraOnObject("Camera", position);
            // The texture size is what the pixel rectangle and an implicit aspect are worked out
            // from, so a test that checks either picks the size through this call.
            RenderInto(camera, NewTexture(width, height));
            return camera;
        }
    };

    // Compares with an absolute tolerance, so callers with large elements have to scale it
    // themselves. The checks do not stop at the first mismatch, so one run reports every element
    // that differs.
    void ExpectMatrixNear(const Matrix4x4f& expected, const Matrix4x4f& actual, float tolerance, const char* label)
    {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(expected.Get(r, c), actual.Get(r, c), tolerance) << label << " element (" << r << ", " << c << ")";
    }

    // A perspective projection written out from its definition.
    Matrix4x4f Perspective(double fovDegrees, double aspect, double n, double f)
    {
        // The angle is the vertical one: its cotangent scales y directly, and x after division by
        // the aspect. With 90 degrees, aspect 1, near 1 and far 10 the cotangent is 1 and the
        // depth row becomes -11/9 and -20/9, which maps view z = -1 to -1 and z = -10 to 1. Near
        // and far must differ, or the depth row divides by zero.
        const double cot = 1.0 / std::tan(Rad(fovDegrees) / 2.0);
        Matrix4x4f m;
        // Five elements are written below; the others must be zero, so the matrix is cleared
        // first.
        m.SetZero();
        m.Get(0, 0) = float(cot / aspect);
        m.Get(1, 1) = float(cot);
        m.Get(2, 2) = float(-(f + n) / (f - n));
        m.Get(2, 3) = float(-2.0 * f * n / (f - n));
        // Puts the negated view z into w, so points in front of the camera, which have negative z,
        // get a positive divisor.
        m.Get(3, 2) = -1.0f;
        return m;
    }
}

// ---- stored form ----

TEST_F(CameraTest, HandWrittenBytesReadIntoEveryFieldAndWriteBackIdentically)
{
    const std::vector<uint8_t> bytes = CameraBytes(0.5f, 200.0f, true, 0x0000FF0Fu);
    Camera& camera = NewCamera();
    // The reader returns how many bytes it consumed. Equality with the full size shows that
    // nothing was left over, which a missing field or missing padding would cause.
    EXPECT_EQ(bytes.size(), SerializationTests::ReadBinary(camera, bytes));
    EXPECT_EQ(2, camera.GetClearFlags());
    EXPECT_EQ(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), camera.GetBackgroundColor());
    EXPECT_EQ(30.0f, camera.GetSensorSize().x);
    EXPECT_EQ(-0.25f, camera.GetLensShift().y);
    EXPECT_EQ(35.0f, camera.GetFocalLength());
    EXPECT_EQ(Rectf(0.1f, 0.2f, 0.5f, 0.6f), camera.GetNormalizedViewportRect());
    EXPECT_EQ(0.5f, camera.GetNear());
    EXPECT_EQ(200.0f, camera.GetFar());
    EXPECT_EQ(45.0f, camera.GetFov());
    EXPECT_TRUE(camera.GetOrthographic());
    EXPECT_EQ(7.5f, camera.GetOrthographicSize());
    EXPECT_EQ(-3.0f, camera.GetDepth());
    EXPECT_EQ(0x0000FF0Fu, camera.GetCullingMask());
    // This is the stored number. GetRenderingPath gives the path in effect, which also depends on
    // the device and the projection, so it could differ from the stored 3.
    EXPECT_EQ(3, camera.GetSerializedRenderingPath());
    // The stored display index survives the read although the effective one falls back to 0.
    // Storing the fallback instead would change the written bytes checked below.
    EXPECT_EQ(1, camera.GetSerializedTargetDisplay());
    EXPECT_EQ(0, camera.GetTargetDisplay()) << "one display here";
    EXPECT_EQ(2, camera.GetTargetEye());
    EXPECT_FALSE(camera.GetHDR());
    EXPECT_TRUE(camera.GetAllowMSAA());
    EXPECT_TRUE(camera.GetAllowDynamicResolution());
    EXPECT_FALSE(camera.GetForceIntoRT());
    EXPECT_FALSE(camera.GetOcclusionCulling());
    EXPECT_EQ(12.0f, camera.GetStereoConvergence());
    EXPECT_EQ(0.064f, camera.GetStereoSeparation());
    // Writing back byte for byte also shows that reading alone repairs or normalizes nothing in
    // this record.
    EXPECT_EQ(bytes, SerializationTests::Write(camera));
}

TEST_F(CameraTest, TypeTreeCarriesTheStoredNamesVersionsAndFlags)
{
    Camera& camera = NewCamera();
    std::shared_ptr<TypeTree> tree = SerializationTests::BuildTree(camera, "Camera");
    EXPECT_EQ(2, tree->GetNode(0).m_Version);
    struct Case { const char* name; const char* type; uint32_t metaBits; int version; };
    // The metaBits column lists bits that must be present, not the whole flag word, so a row with
    // 0 says nothing about the flags and checks just the name, type and version.
    const Case cases[] = {
        {"m_ClearFlags", "unsigned int", 0, 1},
        {"m_BackGroundColor", "ColorRGBA", 0, 1},
        {"m_projectionMatrixMode", "int", 0, 1},
        {"m_SensorSize", "Vector2f", 0, 1},
        {"m_FocalLength", "float", 0x800000, 1},
        {"m_NormalizedViewPortRect", "Rectf", 0, 2},
        {"near clip plane", "float", 0, 1},
        {"field of view", "float", 0x800000, 1},
        {"orthographic", "bool", 0x4000, 1},
        {"orthographic size", "float", 0, 1},
        {"m_CullingMask", "BitField", 0, 2},
        {"m_Bits", "unsigned int", 0x400001, 1},
        {"m_RenderingPath", "int", 0x800000, 1},
        {"m_TargetTexture", "PPtr<RenderTexture>", 0, 1},
        {"m_TargetDisplay", "int", 0x800000, 1},
        {"m_AllowDynamicResolution", "bool", 0x800000, 1},
        {"m_OcclusionCulling", "bool", 0x4000, 1},
        {"m_StereoSeparation", "float", 0, 1},
    };
    for (const Case& c : cases)
    {
        const TypeTreeNode* node = FindNode(*tree, c.name);
        // Stops the test here because the lines below dereference the node.
        ASSERT_NE(nullptr, node) << c.name;
        EXPECT_STREQ(c.type, tree->GetString(node->m_TypeStrOffset)) << c.name;
        EXPECT_EQ(c.metaBits, node->m_MetaFlag & c.metaBits) << c.name;
        EXPECT_EQ(c.version, node->m_Version) << c.name;
    }
    // The former name is accepted on reading but must not appear in the current tree, otherwise
    // the value would be described twice.
    EXPECT_EQ(nullptr, FindNode(*tree, "is ortho graphic"));
}

TEST_F(CameraTest, OldLayoutReadsTheFormerOrthographicNameAndWidensVersionOneMasks)
{
    struct Case { bool ortho; uint32_t bits; int maskVersion; uint32_t expectedMask; };
    // 0x21 has bits 0 and 5 set. For a version 1 mask bit 5 makes the reader add 0xFFFF0000,
    // giving 0xFFFF0021; the same bits marked version 2 stay 0x21.
    const Case cases[] = {
        {true, 0x21u, 1, 0xFFFF0021u},   // version 1 with bit 5: the upper sixteen layers join
        {false, 0x01u, 1, 0x01u},        // version 1 without bit 5: unchanged
        {true, 0x21u, 2, 0x21u},         // the current version is taken as it is
    };
    for (const Case& c : cases)
    {
        OldCamera old;
        old.m_Ortho = c.ortho;
        old.m_CullingMask.m_Bits = c.bits;
        old.m_CullingMask.version = c.maskVersion;
        std::shared_ptr<TypeTree> tree = SerializationTests::BuildTree(old, "Camera");
        Camera& camera = NewCamera();
        // A value that differs from the default far distance of 1000. If the reader reset fields
        // the old data lacks, 321 would be gone.
        camera.SetFar(321.0f);
        const std::vector<uint8_t> bytes = SerializationTests::Write(old);
        // The byte source supplies the cache that the reader pulls from, so it has to live until
        // the transfer is done.
        SerializationTests::ByteSource data(bytes);
        TypeTreeReadTransfer read(0, camera.GetMemoryLabel());
        // The tree passed in describes the bytes as the old struct wrote them. The reader walks it
        // to locate the fields the camera asks for, so bytes and tree must come from the same
        // struct with the same mask version.
        read.SetupRead(*tree, &data.Cacher(), 0, bytes.size());
        camera.TransferTypeTreeRead(read);
        EXPECT_EQ(c.ortho, camera.GetOrthographic()) << "mask version " << c.maskVersion;
        EXPECT_EQ(c.expectedMask, camera.GetCullingMask()) << "mask version " << c.maskVersion;
        EXPECT_EQ(0.5f, camera.GetNear());
        EXPECT_EQ(321.0f, camera.GetFar()) << "a field the old data lacks keeps its value";
    }
}

TEST_F(CameraTest, TruncatedRecordIsReportedAndConsistencyLeavesUsableDistances)
{
    // Near and far are both stored as 0, so even the longest cut, which still contains them,
    // leaves CheckConsistency something to repair.
    const std::vector<uint8_t> full = CameraBytes(0.0f, 0.0f, false, 0xFFFFFFFFu);
    // Data cut before the viewport leaves an empty viewport (never rendered); cut after it, only
    // the later fields are lost.
    struct Case { size_t cut; bool valid; };
    // Byte 8 lies inside the game object reference and byte 60 is exactly where the viewport
    // begins. The last cut drops four bytes, which is just the stereo separation, so that camera
    // can render once its distances are repaired.
    const Case cases[] = {{8, false}, {60, false}, {full.size() - 4, true}};
    for (const Case& c : cases)
    {
        const size_t cut = c.cut;
        std::vector<uint8_t> bytes(full.begin(), full.begin() + cut);
        Camera& camera = NewCamera();
        // A fresh capture for each cut, so an error logged for one length cannot satisfy the check
        // for the next.
        LogCapture log;
        SerializationTests::ReadBinary(camera, bytes);
        EXPECT_GE(log.Count(LogExpectation().Type(kLogTypeError)), 1u) << "cut at " << cut;
        camera.CheckConsistency();
        // Near is raised to the minimum and far must end up strictly beyond it, whichever values
        // the interrupted read left behind.
        EXPECT_GE(camera.GetNear(), Camera::kMinNearClip) << "cut at " << cut;
        EXPECT_GT(camera.GetFar(), camera.GetNear()) << "cut at " << cut;
        EXPECT_EQ(c.valid, camera.IsValidToRender()) << "cut at " << cut;
    }
}

// ---- projections ----

TEST_F(CameraTest, ImplicitProjectionsFollowTheirFormulas)
{
    struct Case { bool ortho; float fov, size, aspect, n, f; };
    // The last row puts near at -5 and far at 5, which an orthographic camera allows. The depth
    // offset -(f + n) / (f - n) is then 0.
    const Case cases[] = {
        {false, 60.0f, 5.0f, 1.5f, 0.3f, 1000.0f},
        {false, 90.0f, 5.0f, 1.0f, 1.0f, 10.0f},
        {false, 20.0f, 5.0f, 0.5f, 0.01f, 50.0f},
        {true, 60.0f, 5.0f, 2.0f, 0.3f, 100.0f},
        {true, 60.0f, 0.5f, 0.75f, -5.0f, 5.0f},
    };
    for (const Case& c : cases)
    {
        Camera& camera = NewCamera(c.ortho, c.fov, c.size, c.n, c.f);
        // Sets the aspect explicitly; without it the aspect would follow the pixel rectangle.
        camera.SetAspect(c.aspect);
        Matrix4x4f expected;
        if (c.ortho)
        {
            // left -size·aspect, right size·aspect, bottom -size, top size.
            expected.SetZero();
            expected.Get(0, 0) = float(1.0 / (double(c.size) * c.aspect));
            expected.Get(1, 1) = float(1.0 / c.size);
            expected.Get(2, 2) = float(-2.0 / (double(c.f) - c.n));
            expected.Get(2, 3) = float(-(double(c.f) + c.n) / (double(c.f) - c.n));
            expected.Get(3, 3) = 1.0f;
        }
        else
            expected = Perspective(c.fov, c.aspect, c.n, c.f);
        // The tolerance grows with the first element because a narrow angle makes it large: 20
        // degrees at aspect 0.5 gives about 11.3, and so a tolerance of about 0.00024.
        ExpectMatrixNear(expected, camera.GetProjectionMatrix(), 2e-5f * std::fabs(expected.Get(0, 0)) + 1e-5f, c.ortho ? "ortho" : "perspective");
        ExpectMatrixNear(expected, camera.GetNonJitteredProjectionMatrix(), 2e-5f * std::fabs(expected.Get(0, 0)) + 1e-5f, "non-jittered");
        // A change marks the projection dirty: the next read follows it.
        camera.SetFar(c.f * 2.0f);
        // In the second row far goes from 10 to 20 with near 1, so the element moves from -11/9 to
        // -21/19, about -1.105. A cached matrix would still give -1.222 and fail.
        EXPECT_NEAR(c.ortho ? -2.0 / (2.0 * c.f - c.n) : -(2.0 * c.f + c.n) / (2.0 * c.f - c.n), camera.GetProjectionMatrix().Get(2, 2), 1e-5);
    }
}

TEST_F(CameraTest, PhysicalLensDerivesFieldOfViewShiftsAndClampsTheFocalLength)
{
    struct Case { float focal, aspect, shiftX, shiftY; };
    const Case cases[] = {
        {50.0f, 1.5f, 0.0f, 0.0f},
        {50.0f, 2.0f, 0.1f, 0.2f},
        {20.0f, 1.0f, -0.3f, 0.05f},
    };
    for (const Case& c : cases)
    {
        Camera& camera = NewCamera();
        camera.SetSensorSize(Vector2f(36.0f, 24.0f));
        camera.SetFocalLength(c.focal);
        camera.SetLensShift(Vector2f(c.shiftX, c.shiftY));
        camera.SetNear(0.5f);
        camera.SetFar(100.0f);
        camera.SetAspect(c.aspect);
        // The mode is switched last, so the angle read next has to come from the sensor height and
        // focal length set above.
        camera.SetProjectionMatrixMode(Camera::kProjectionMatrixModePhysical);
        EXPECT_NEAR(Deg(2.0 * std::atan(12.0 / c.focal)), camera.GetFov(), 1e-3) << "from the sensor height";
        // The sensor width is what gets fitted, so the visible height is the width divided by the
        // aspect. At aspect 1.5 that is 24, the full sensor height, and both angles agree. At
        // aspect 2 it is 18, and a focal length of 50 gives about 20.4 degrees instead of 27.
        const double physical = Deg(2.0 * std::atan((36.0 / c.aspect) / 2.0 / c.focal));
        EXPECT_NEAR(physical, camera.GetPhysicalFieldOfView(), 1e-3) << "from the sensor width and aspect";
        Matrix4x4f expected = Perspective(physical, c.aspect, 0.5, 100.0);
        // A shift is a fraction of the sensor, while clip space spans two units, hence the factor
        // 2: a shift of 0.1 moves the image by 0.2.
        expected.Get(0, 2) = 2.0f * c.shiftX;
        // The vertical shift is a fraction of the sensor height, but the visible height differs
        // from it, so it is rescaled. In the second row 24 over the visible 18 turns a shift of
        // 0.2 into 0.2667, and doubling gives 0.5333.
        expected.Get(1, 2) = float(2.0 * c.shiftY * c.aspect * 24.0 / 36.0);
        ExpectMatrixNear(expected, camera.GetProjectionMatrix(), 1e-4f, "physical");
        EXPECT_NEAR(c.shiftY * c.aspect * 24.0 / 36.0, camera.GetPhysicalVerticalShift(), 1e-6);
        // The lens shift is an off-centre projection: its near and far are the stored ones.
        EXPECT_NEAR(0.5f, camera.GetProjectionNear(), 1e-4);
        const Vector3f offset = camera.GetLensShiftOffset();
        const double t = std::tan(Rad(physical) / 2.0);
        // The offset is the shift times the full extent of the view at distance 1. In the second
        // row t is 0.18, so the view is 0.72 wide and 0.36 high, and the shifts 0.1 and 0.2 both
        // give 0.072.
        EXPECT_NEAR(c.aspect * c.shiftX * 2.0 * t, offset.x, 1e-5);
        EXPECT_NEAR(c.shiftY * 2.0 * t, offset.y, 1e-5);
    }
    // The two examples with sensor (36, 24) and focal length 50.
    Camera& camera = NewCamera();
    // No sensor or focal length is set here, so these results also pin the defaults of a new
    // camera.
    camera.SetProjectionMatrixMode(Camera::kProjectionMatrixModePhysical);
    camera.SetAspect(1.5f);
    EXPECT_NEAR(Deg(2.0 * std::atan(12.0 / 50.0)), camera.GetPhysicalFieldOfView(), 1e-3);
    camera.SetAspect(2.0f);
    EXPECT_NEAR(Deg(2.0 * std::atan(9.0 / 50.0)), camera.GetPhysicalFieldOfView(), 1e-3);

    // Focal lengths outside the usable range are clamped so the angle stays within [0.00001, 179].
    camera.SetFocalLength(0.0f);
    EXPECT_NEAR(179.0, camera.GetFov(), 1e-3);
    // A focal length of 0 would mean an angle of 180 degrees. The value is raised to the one that
    // gives 179, which is 12 / tan(89.5), about 0.105.
    EXPECT_NEAR(12.0 / std::tan(Rad(89.5)), camera.GetFocalLength(), 1e-4);
    camera.SetFocalLength(1e12f);
    EXPECT_NEAR(0.00001, camera.GetFov(), 1e-7);
    // Setting the field of view in physical mode moves the focal length.
    camera.SetFov(90.0f);
    // Half the sensor height is 12 and tan(45) is 1, so 90 degrees needs a focal length of exactly
    // 12.
    EXPECT_NEAR(12.0, camera.GetFocalLength(), 1e-4);
    EXPECT_NEAR(90.0, camera.GetFov(), 1e-3);
    camera.SetFov(0.0f);
    EXPECT_NEAR(0.00001, camera.GetFov(), 1e-6) << "clamped before conversion, no division by tan 0";
}

TEST_F(CameraTest, ExplicitProjectionsGiveTheirOwnClipDistancesAndRenderingPath)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are shared by the whole process, so the flag is saved here and put back
    // further down. The checks in between use EXPECT, which carries on after a failure; an ASSERT
    // would return early and leave the flag changed for later tests.
    const bool saved3 = caps.supportsRenderingPath3;
    caps.supportsRenderingPath3 = true;

    Camera& camera = NewCamera();
    camera.SetRenderingPath(Camera::kRenderPathDeferred);
    EXPECT_EQ(Camera::kRenderPathDeferred, camera.GetRenderingPath());
    camera.SetProjectionMatrix(Perspective(50.0, 1.0, 2.0, 50.0));
    EXPECT_EQ(Camera::kProjectionMatrixModeExplicit, camera.GetProjectionMatrixMode());
    // Both distances are recovered from the depth row: -4.16667 / (-1.08333 - 1) is 2 and -4.16667
    // / (-1.08333 + 1) is 50. The far divisor is a difference of nearly equal numbers, which loses
    // precision, hence its wider tolerance.
    EXPECT_NEAR(2.0f, camera.GetProjectionNear(), 1e-4);
    EXPECT_NEAR(50.0f, camera.GetProjectionFar(), 1e-2);
    EXPECT_FALSE(camera.IsImplicitNonJitteredProjectionMatrix()) << "a centred projection becomes the non-jittered one";
    EXPECT_EQ(Camera::kRenderPathDeferred, camera.GetRenderingPath());

    Camera& shifted = NewCamera();
    shifted.SetRenderingPath(Camera::kRenderPathDeferred);
    Matrix4x4f offCentre = Perspective(50.0, 1.0, 2.0, 50.0);
    // A value in the third column of the x row moves the centre of the projection sideways, which
    // is what makes it off-centre.
    offCentre.Get(0, 2) = 0.25f;
    shifted.SetProjectionMatrix(offCentre);
    EXPECT_TRUE(shifted.IsImplicitNonJitteredProjectionMatrix());
    EXPECT_EQ(Camera::kRenderPathForward, shifted.GetRenderingPath()) << "off-centre projections render forward";
    EXPECT_EQ(shifted.GetNear(), shifted.GetProjectionNear()) << "not diagonal: the stored distances";

    Camera& ortho = NewCamera();
    ortho.SetRenderingPath(Camera::kRenderPathDeferred);
    ortho.SetOrthographic(true);
    EXPECT_EQ(Camera::kRenderPathForward, ortho.GetRenderingPath());
    caps.supportsRenderingPath3 = false;
    // This camera reported the deferred path earlier and nothing on it has changed since, so the
    // path must be worked out from the capabilities at the time of the call.
    EXPECT_EQ(Camera::kRenderPathForward, camera.GetRenderingPath()) << "without device support";
    caps.supportsRenderingPath3 = saved3;

    // Saved matrices come back whole, and both projections are recomputed after the restore.
    Camera& saved = NewCamera();
    // Taken while both matrices are implicit, so restoring it has to bring back the modes along
    // with the values. The expected projection is that of a new camera: 60 degrees, aspect 1, near
    // 0.3 and far 1000.
    const Camera::MatrixState state = saved.GetMatrices();
    saved.SetProjectionMatrix(offCentre);
    saved.SetWorldToCameraMatrix(offCentre);
    saved.SetMatrices(state);
    EXPECT_TRUE(saved.IsImplicitWorldToCameraMatrix());
    EXPECT_EQ(Camera::kProjectionMatrixModeImplicit, saved.GetProjectionMatrixMode());
    ExpectMatrixNear(Perspective(60.0, 1.0, 0.3, 1000.0), saved.GetProjectionMatrix(), 1e-4f, "restored");
}

TEST_F(CameraTest, CheckConsistencyRepairsLoadedValues)
{
    struct Case { bool ortho; int mode; float n, f, fov; int path; float expectN, expectF, expectFov; int expectPath, expectMode; };
    // Near has to be repaired before far, because far is raised to the repaired near plus 0.01: -4
    // and -5 become 0.01 and 0.02. An orthographic camera keeps a near of 0 or below, so -2 and -3
    // give -2 and -1.99. Paths are limited to -1 through 3, and a loaded explicit mode goes back
    // to mode 1.
    const Case cases[] = {
        {false, 1, 0.0f, 0.001f, 60.0f, -1, 0.01f, 0.02f, 60.0f, -1, 1},
        {false, 1, -4.0f, -5.0f, 0.0f, 7, 0.01f, 0.02f, 0.00001f, 3, 1},
        {false, 1, 1.0f, 1.0f, 180.0f, -9, 1.0f, 1.01f, 179.0f, -1, 1},
        {false, 1, kNaN, kNaN, kNaN, 2, 0.01f, 0.02f, 0.00001f, 2, 1},
        // Physical mode set after the angle: the focal length conversion replaced it first.
        {true, 2, 0.0f, 10.0f, 60.0f, 1, 0.0f, 10.0f, 26.99147f, 1, 1},
        {true, 0, -2.0f, -3.0f, 60.0f, 0, -2.0f, -1.99f, 60.0f, 0, 1},
    };
    for (const Case& c : cases)
    {
        Camera& camera = NewCamera();
        camera.SetOrthographic(c.ortho);
        camera.SetNear(c.n);
        camera.SetFar(c.f);
        camera.SetFov(c.fov);
        camera.SetRenderingPath(c.path);
        // Mode 0 is reached by assigning a matrix, which is what makes a projection explicit. The
        // other modes are set directly.
        if (c.mode == 0)
            camera.SetProjectionMatrix(Perspective(60.0, 1.0, 1.0, 2.0));
        else
            camera.SetProjectionMatrixMode(c.mode);
        camera.CheckConsistency();
        EXPECT_FLOAT_EQ(c.expectN, camera.GetNear()) << "near " << c.n;
        EXPECT_NEAR(c.expectF, camera.GetFar(), 1e-6) << "far " << c.f;
        EXPECT_NEAR(c.expectFov, camera.GetFov(), 1e-4) << "fov " << c.fov;
        EXPECT_EQ(c.expectPath, camera.GetSerializedRenderingPath());
        EXPECT_EQ(c.expectMode, camera.GetProjectionMatrixMode());
    }
    // Physical mode: sensor dimensions are raised and the focal length conversion runs.
    Camera& physical = NewCamera();
    physical.SetProjectionMatrixMode(Camera::kProjectionMatrixModePhysical);
    std::vector<uint8_t> bytes = SerializationTests::Write(physical);
    // Sensor width and height sit after the behaviour fields, clear flags, colour and mode.
    const size_t sensorAt = 16 + 4 + 16 + 4;
    // The offset is 40: 16 bytes of behaviour fields, 4 of clear flags, 16 of colour and 4 of
    // mode. Eight zero bytes are two floats of 0, so the zeros reach the camera through the
    // reader, as loaded data would.
    std::memset(bytes.data() + sensorAt, 0, 8);
    SerializationTests::ReadBinary(physical, bytes);
    physical.CheckConsistency();
    EXPECT_FLOAT_EQ(0.1f, physical.GetSensorSize().x);
    EXPECT_FLOAT_EQ(0.1f, physical.GetSensorSize().y);
    // The raised height of 0.1 gives half a height of 0.05 over the unchanged focal length 50, an
    // angle of about 0.115 degrees. The sensor must be raised before the conversion, since a
    // height of 0 would give an angle of 0.
    EXPECT_NEAR(Deg(2.0 * std::atan(0.05 / 50.0)), physical.GetFov(), 1e-4);
}

// ---- rectangles, validity, depth parameters ----

TEST_F(CameraTest, PixelRectanglesAreCutToTheTargetAndRounded)
{
    struct Case { Rectf normalized; int w, h; Rectf pixels; RectInt rounded; float aspect; };
    // Edges are rounded, not sizes. The fourth row spans 3.33 to 6.66, which becomes 3 to 7 and so
    // a width of 4, where rounding the width itself would give 3. In the third row the left edge
    // at -25 is cut to 0 and the right edge stays at 25.
    const Case cases[] = {
        {Rectf(0.5f, 0.0f, 1.0f, 1.0f), 100, 50, Rectf(50, 0, 50, 50), {50, 0, 50, 50}, 1.0f},
        {Rectf(0.0f, 0.0f, 1.0f, 1.0f), 64, 32, Rectf(0, 0, 64, 32), {0, 0, 64, 32}, 2.0f},
        {Rectf(-0.25f, 0.5f, 0.5f, 1.0f), 100, 100, Rectf(0, 50, 25, 50), {0, 50, 25, 50}, 0.5f},
        {Rectf(0.333f, 0.333f, 0.333f, 0.333f), 10, 10, Rectf(3.33f, 3.33f, 3.33f, 3.33f), {3, 3, 4, 4}, 1.0f},
        // Only the far edges are cut: the origin stays where it was, the width becomes 0.
        {Rectf(1.5f, 0.0f, 1.0f, 1.0f), 100, 100, Rectf(150, 0, 0, 100), {150, 0, 0, 100}, 0.0f},
        {Rectf(0.0f, 0.0f, 0.0f, 0.0f), 100, 100, Rectf(0, 0, 0, 0), {0, 0, 0, 0}, 1.0f},
    };
    for (const Case& c : cases)
    {
        Camera& camera = CameraOnObject(Vector3f(0, 0, 0), c.w, c.h);
        camera.SetNormalizedViewportRect(c.normalized);
        const Rectf r = camera.GetPixelRect();
        EXPECT_NEAR(c.pixels.x, r.x, 1e-3) << c.normalized.x;
        EXPECT_NEAR(c.pixels.y, r.y, 1e-3);
        EXPECT_NEAR(c.pixels.width, r.width, 1e-3);
        EXPECT_NEAR(c.pixels.height, r.height, 1e-3);
        EXPECT_EQ(c.rounded, camera.GetScreenViewportRect());
        EXPECT_FLOAT_EQ(c.aspect, camera.GetAspect()) << "an implicit aspect follows the rectangle (height 0: 1)";
    }
}

TEST_F(CameraTest, InvalidSettingsAreNotRenderedAndDepthParametersStayFinite)
{
    struct Case { const char* label; bool ortho; Rectf rect; float n, f, fov, size; bool valid; };
    // Apart from the first row and the last two, which must stay valid, a row changes one setting
    // to an unusable value. Near 0 is rejected in perspective, where the depth formula divides by
    // it, but accepted in orthographic mode.
    const Case cases[] = {
        {"default", false, Rectf(0, 0, 1, 1), 0.3f, 1000.0f, 60.0f, 5.0f, true},
        {"zero-size viewport", false, Rectf(0, 0, 0, 1), 0.3f, 1000.0f, 60.0f, 5.0f, false},
        {"viewport right of the target", false, Rectf(1, 0, 1, 1), 0.3f, 1000.0f, 60.0f, 5.0f, false},
        {"viewport below the target", false, Rectf(0, -1, 1, 1), 0.3f, 1000.0f, 60.0f, 5.0f, false},
        {"NaN viewport", false, Rectf(0, 0, kNaN, 1), 0.3f, 1000.0f, 60.0f, 5.0f, false},
        {"near 0", false, Rectf(0, 0, 1, 1), 0.0f, 1000.0f, 60.0f, 5.0f, false},
        {"far equal to near", false, Rectf(0, 0, 1, 1), 5.0f, 5.0f, 60.0f, 5.0f, false},
        {"far before near", false, Rectf(0, 0, 1, 1), 5.0f, 1.0f, 60.0f, 5.0f, false},
        {"field of view 0", false, Rectf(0, 0, 1, 1), 0.3f, 1000.0f, 0.0f, 5.0f, false},
        {"field of view 180", false, Rectf(0, 0, 1, 1), 0.3f, 1000.0f, 180.0f, 5.0f, false},
        {"orthographic size 0", true, Rectf(0, 0, 1, 1), 0.3f, 1000.0f, 60.0f, 0.0f, false},
        {"orthographic near 0", true, Rectf(0, 0, 1, 1), 0.0f, 100.0f, 60.0f, 5.0f, true},
        {"orthographic negative near", true, Rectf(0, 0, 1, 1), -10.0f, 10.0f, 60.0f, 5.0f, true},
    };
    for (const Case& c : cases)
    {
        Camera& camera = NewCamera(c.ortho, c.fov, c.size, c.n, c.f);
        camera.SetNormalizedViewportRect(c.rect);
        EXPECT_EQ(c.valid, camera.IsValidToRender()) << c.label;
        // Finite parameters are demanded for the invalid cameras too. Far over near would be
        // infinite for near 0, so the calculation has to guard against it.
        for (bool reversed : {false, true})
        {
            const Vector4f z = camera.CalculateZBufferParams(reversed);
            EXPECT_TRUE(std::isfinite(z.x) && std::isfinite(z.y) && std::isfinite(z.z) && std::isfinite(z.w)) << c.label;
        }
    }
    // Usable distances give the formula's values.
    Camera& camera = NewCamera();
    camera.SetNear(0.5f);
    camera.SetFar(100.0f);
    const Vector4f z = camera.CalculateZBufferParams(false);
    // Far over near is 200, so x is -199, y 200, z -1.99 and w 2. Then 1 / (x * depth + y) gives
    // 1/200 at depth 0, the near distance as a fraction of far, and 1 at depth 1.
    EXPECT_FLOAT_EQ(1.0f - 200.0f, z.x);
    EXPECT_FLOAT_EQ(200.0f, z.y);
    EXPECT_FLOAT_EQ((1.0f - 200.0f) / 100.0f, z.z);
    EXPECT_FLOAT_EQ(2.0f, z.w);
    const Vector4f r = camera.CalculateZBufferParams(true);
    // Reversed depth swaps the two ends: 1 / (199 * depth + 1) gives 1 at depth 0 and 1/200 at
    // depth 1.
    EXPECT_FLOAT_EQ(-(1.0f - 200.0f), r.x);
    EXPECT_FLOAT_EQ(1.0f, r.y);
    EXPECT_FLOAT_EQ(0.01f, r.w);
}

TEST_F(CameraTest, ViewMatrixLooksDownTheLocalMinusZAndIgnoresScale)
{
    Camera& camera = CameraOnObject(Vector3f(1.0f, 2.0f, 3.0f));
    Transform& transform = *camera.GetGameObject()->QueryComponent<Transform>();
    // Any scale leaking into the view matrix would divide distances by 4, so the point 10 units
    // ahead would come out at -2.5 instead of -10.
    transform.SetLocalScale(Vector3f(4.0f, 4.0f, 4.0f));
    const Matrix4x4f view = camera.GetWorldToCameraMatrix();
    // A point ahead of the camera along its transform's forward is in front (negative view z).
    const Vector3f ahead = view.MultiplyPoint3(Vector3f(1.0f, 2.0f, 13.0f));
    EXPECT_NEAR(0.0f, ahead.x, 1e-5);
    EXPECT_NEAR(0.0f, ahead.y, 1e-5);
    EXPECT_NEAR(-10.0f, ahead.z, 1e-5);
    const Vector3f right = view.MultiplyPoint3(Vector3f(2.0f, 2.0f, 3.0f));
    EXPECT_NEAR(1.0f, right.x, 1e-5) << "no scale in the view";
    // The multiplication writes into an output argument, so a lambda wraps it to yield a value. A
    // product equal to the identity shows that the two matrices are inverses of each other.
    ExpectMatrixNear(Matrix4x4f(Matrix4x4f::kIdentity),
                     [&] { Matrix4x4f m; MultiplyMatrices4x4(view, camera.GetCameraToWorldMatrix(), m); return m; }(), 1e-5f, "inverse");
}

TEST_F(CameraTest, AllCamerasListsEveryConstructedCameraUntilItIsDestroyed)
{
    // Counts are taken relative to this number, so cameras that already exist do not disturb the
    // result.
    const size_t before = GetAllCameras().size();
    Camera& disabled = NewCamera();
    disabled.SetEnabled(false);
    Camera& onObject = CameraOnObject(Vector3f(0, 0, 0));
    dynamic_array<Camera*> all = GetAllCameras();
    EXPECT_EQ(before + 2, all.size());
    EXPECT_NE(all.end(), std::find(all.begin(), all.end(), &disabled)) << "disabled cameras too";
    DestroyObjectHighLevel(&disabled);
    // The list is fetched again because the local copy still holds the pointer to the destroyed
    // camera. From here on only the address of that camera is compared; it must not be
    // dereferenced.
    all = GetAllCameras();
    EXPECT_EQ(before + 1, all.size());
    EXPECT_EQ(all.end(), std::find(all.begin(), all.end(), &disabled));
    EXPECT_NE(all.end(), std::find(all.begin(), all.end(), &onObject));
}

TEST_F(CameraTest, ModulePropertyNamesResolveToTheirOwnIds)
{
    // Rows point at the ids themselves, so two ids registered under each other's names fail both
    // the index and the name check.
    const struct { const FastPropertyName* id; const char* name; } names[] = {
        {&CameraPropertyNames::CameraDepthTexture, "_CameraDepthTexture"},
        {&CameraPropertyNames::CameraDepthNormalsTexture, "_CameraDepthNormalsTexture"},
        {&CameraPropertyNames::CameraODSWorldTexture, "_CameraODSWorldTexture"},
        {&CameraPropertyNames::LastCameraDepthTexture, "_LastCameraDepthTexture"},
        {&CameraPropertyNames::LastCameraDepthNormalsTexture, "_LastCameraDepthNormalsTexture"},
        {&CameraPropertyNames::Reflection, "_Reflection"},
        {&CameraPropertyNames::MainTex, "_MainTex"},
        {&CameraPropertyNames::Texel, "_Texel"},
        {&CameraPropertyNames::Level, "_Level"},
        {&CameraPropertyNames::Scale, "_Scale"},
        {&CameraPropertyNames::Radius, "_Radius"},
        {&CameraPropertyNames::TexA, "_TexA"},
        {&CameraPropertyNames::TexB, "_TexB"},
        {&CameraPropertyNames::Value, "_value"},
    };
    for (const auto& n : names)
    {
        EXPECT_TRUE(n.id->IsValid()) << n.name;
        EXPECT_EQ(PropertyNameToID(n.name), n.id->index) << n.name;
        EXPECT_STREQ(n.name, n.id->GetName());
    }
}

TEST_F(CameraTest, ProjectionWithANearRewritesOnlyTheDepthRange)
{
    for (bool ortho : {false, true})
    {
        Camera& camera = NewCamera();
        camera.SetOrthographic(ortho);
        camera.SetAspect(1.25f);
        camera.SetNear(0.3f);
        camera.SetFar(100.0f);
        const Matrix4x4f base = camera.GetNonJitteredProjectionMatrix();
        const Matrix4x4f m = camera.GetProjectionWithNear(2.0f);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                if (r != 2 || (c != 2 && c != 3))
                {
                    // Compared exactly: the elements outside the depth pair must be taken over
                    // from the base matrix, not recomputed.
                    EXPECT_EQ(base.Get(r, c), m.Get(r, c)) << r << c;
                }
        // With near 2 and far 100 the perspective pair is -(100 + 2) / 98 and -2 * 100 * 2 / 98.
        // The orthographic pair is -2 / 98 and -(100 + 2) / 98. The camera's own near of 0.3 plays
        // no part in them.
        EXPECT_FLOAT_EQ(ortho ? -2.0f / 98.0f : -102.0f / 98.0f, m.Get(2, 2));
        EXPECT_FLOAT_EQ(ortho ? -102.0f / 98.0f : -400.0f / 98.0f, m.Get(2, 3));
    }
}

TEST_F(CameraTest, ScriptPipelinesCullWithTheCamerasOwnValues)
{
    Camera& camera = CameraOnObject(Vector3f(1, 2, 3));
    camera.SetNear(0.5f);
    camera.SetFar(200.0f);
    camera.SetCullingMask(0x0Fu);
    ScriptableCullingParameters parameters;
    // The parameters are meaningful only after success, so a failure ends the test before they are
    // read.
    ASSERT_TRUE(ComputeCameraCullingParameters(camera, false, parameters));
    EXPECT_EQ(0x0Fu, parameters.layerMask);
    EXPECT_FLOAT_EQ(0.5f, parameters.cameraNear);
    EXPECT_FLOAT_EQ(200.0f, parameters.cameraFar);
    EXPECT_NEAR(1.0f, parameters.position.x, 1e-5);
    EXPECT_NEAR(3.0f, parameters.position.z, 1e-5);
    // Index 2 is the width, and 64 is the default texture width used by CameraOnObject.
    EXPECT_FLOAT_EQ(64.0f, parameters.pixelRect[2]);
}

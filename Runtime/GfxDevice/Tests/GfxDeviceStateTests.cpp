/*
 * Checks the state a device derives from the matrices it is given, together with the built-in
 * shader parameter tables and the global real device. Setting a view or projection updates the
 * device projection, the view-projection product and the inverse view, which the tests read back
 * through GetBuiltinParamValues(). Expected matrices are computed element by element, so sign, row
 * and depth range are checked separately. The lookup tests fix the index behind each tested name,
 * since the same indices address the value arrays.
 */
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
    // Fills the 16 elements with different values, base to base + 15, so that a swapped row or
    // column shows up in a comparison. An identity matrix would hide many such mistakes.
    Matrix4x4f MakeMatrix(float base)
    {
        Matrix4x4f m;
        for (int i = 0; i < 16; ++i)
            m.m_Data[i] = base + (float)i;
        return m;
    }

    // A device whose API clips depth from -1 to 1 (OpenGL ES style), optionally reversed.
    class ClipMinusOneDevice : public GfxDevice
    {
    public:
        bool reversed = false;
        bool UsesClipDepthMinusOneToOne() const override { return true; }
        bool UsesReversedDepth() const override { return reversed; }
    };
}

TEST(GfxDeviceMatrices, SetViewMatrixDerivesInverseViewProjectionAndResetsWorld)
{
    RecordingGfxDevice device;
    Matrix4x4f world = MakeMatrix(3.0f);
    device.SetWorldMatrix(world);

    Matrix4x4f view;
    view.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    view.Get(0, 0) = 2.0f; // scale x by 2
    device.SetViewMatrix(view);

    EXPECT_EQ(device.GetWorldMatrix(), Matrix4x4f::identity);
    EXPECT_EQ(device.GetViewMatrix(), view);
    EXPECT_EQ(device.GetWorldViewMatrix(), view) << "world-view right after SetViewMatrix equals the view";
    // The view maps x to 2x + 1, so its inverse maps x to 0.5x - 0.5, which gives 0.5 on the
    // diagonal and -0.5 in the last column. Y and z are only translated, by 2 and 3, so their
    // offsets just change sign.
    const Matrix4x4f& inv = device.GetBuiltinParamValues().matrices[kShaderMatInvView];
    EXPECT_FLOAT_EQ(inv.Get(0, 0), 0.5f);
    EXPECT_FLOAT_EQ(inv.Get(0, 3), -0.5f);
    EXPECT_FLOAT_EQ(inv.Get(1, 3), -2.0f);
    EXPECT_FLOAT_EQ(inv.Get(2, 3), -3.0f);
    EXPECT_EQ(inv.Get(3, 3), 1.0f);
    EXPECT_EQ(device.GetMatrixDirtyBits() & 1u, 1u);
    EXPECT_TRUE(device.GetBuiltinParamValues().dirty);
}

TEST(GfxDeviceMatrices, SingularViewGivesZeroInverseAndStillUpdatesViewProjection)
{
    RecordingGfxDevice device;
    Matrix4x4f proj = MakeMatrix(1.0f);
    device.SetProjectionMatrix(proj);
    Matrix4x4f view;
    view.SetZero();
    view.Get(3, 3) = 1.0f;
    view.Get(0, 3) = 5.0f;
    device.SetViewMatrix(view);
    Matrix4x4f zero;
    zero.SetZero();
    // Three columns of this view are zero, so no inverse exists. The stored result is a zero
    // matrix, and shaders never see infinities or values left from an earlier view.
    EXPECT_EQ(device.GetBuiltinParamValues().matrices[kShaderMatInvView], zero);
    Matrix4x4f expected;
    MultiplyMatrices4x4(device.GetDeviceProjectionMatrix(), view, expected);
    EXPECT_EQ(device.GetBuiltinParamValues().matrices[kShaderMatViewProj], expected);
}

TEST(GfxDeviceMatrices, DeviceProjectionRemapsDepthAndInvertsY)
{
    struct Case
    {
        bool clipMinusOne, reversed, invert;
    };
    const Case cases[] = {{false, true, false}, {false, false, false}, {false, true, true}, {true, true, false}, {true, false, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "clipMinusOne " << c.clipMinusOne << " reversed " << c.reversed << " invert " << c.invert);
        const Matrix4x4f in = MakeMatrix(1.0f);
        Matrix4x4f out = in;
        ClipMinusOneDevice probe;
        probe.reversed = c.reversed;
        // The clip style is passed as an argument, while the depth direction comes from the
        // probe's override. The probe's own clip style is therefore irrelevant here, and one class
        // serves all the cases.
        probe.GfxDevice::CalculateDeviceProjectionMatrix(out, c.clipMinusOne, c.invert);
        for (int col = 0; col < 4; ++col)
        {
            // With a -1 to 1 clip range the invert flag leaves row one alone; the last case covers
            // this.
            const float y = c.clipMinusOne || !c.invert ? in.Get(1, col) : -in.Get(1, col);
            EXPECT_EQ(out.Get(1, col), y);
            // For a 0 to 1 range the new z is 0.5z + 0.5w, which takes depth -1 to 0 and 1 to 1.
            // The reversed form, -0.5z + 0.5w, takes -1 to 1 and 1 to 0. A -1 to 1 range needs no
            // shift, so reversing only negates the row.
            float z;
            if (c.clipMinusOne)
                z = c.reversed ? -in.Get(2, col) : in.Get(2, col);
            else
                z = (c.reversed ? -0.5f : 0.5f) * in.Get(2, col) + 0.5f * in.Get(3, col);
            EXPECT_EQ(out.Get(2, col), z);
            EXPECT_EQ(out.Get(0, col), in.Get(0, col));
            EXPECT_EQ(out.Get(3, col), in.Get(3, col));
        }
    }
}

TEST(GfxDeviceMatrices, InvertProjectionTogglesOnceAndRestoresExactly)
{
    RecordingGfxDevice device;
    Matrix4x4f proj;
    proj.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    device.SetProjectionMatrix(proj);
    device.SetViewMatrix(MakeMatrix(0.5f));
    const Matrix4x4f deviceProj = device.GetDeviceProjectionMatrix();
    const Matrix4x4f viewProj = device.GetBuiltinParamValues().matrices[kShaderMatViewProj];

    device.SetInvertProjectionMatrix(true);
    device.SetInvertProjectionMatrix(true);
    EXPECT_EQ(device.GetDeviceProjectionMatrix().Get(1, 1), -deviceProj.Get(1, 1));
    EXPECT_EQ(device.GetDeviceProjectionMatrix().Get(1, 3), -deviceProj.Get(1, 3));
    EXPECT_EQ(device.GetBuiltinParamValues().vectors[kShaderVecProjectionParams].x, -1.0f);
    EXPECT_EQ(device.GetProjectionMatrix(), proj) << "the projection as passed is kept";

    device.SetInvertProjectionMatrix(false);
    // Compares bytes because == treats 0 and -0 as equal. Negating a row twice would restore these
    // values, but the requirement is stricter: after the switch is off again, no sign or rounding
    // trace may remain.
    EXPECT_EQ(memcmp(&device.GetDeviceProjectionMatrix(), &deviceProj, sizeof(Matrix4x4f)), 0);
    EXPECT_EQ(device.GetBuiltinParamValues().matrices[kShaderMatViewProj], viewProj);
    EXPECT_EQ(device.GetBuiltinParamValues().vectors[kShaderVecProjectionParams].x, 1.0f);
}

TEST(GfxDeviceMatrices, ProjectionWithInvertOnNegatesRowOneBeforeRemap)
{
    RecordingGfxDevice device;
    // The switch is already on when the projection arrives, so SetProjectionMatrix must apply the
    // inversion itself, on top of the reversed 0 to 1 depth remap seen in row two.
    device.SetInvertProjectionMatrix(true);
    const Matrix4x4f proj = MakeMatrix(2.0f);
    device.SetProjectionMatrix(proj);
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_EQ(device.GetDeviceProjectionMatrix().Get(1, c), -proj.Get(1, c));
        EXPECT_EQ(device.GetDeviceProjectionMatrix().Get(2, c), -0.5f * proj.Get(2, c) + 0.5f * proj.Get(3, c));
    }
    EXPECT_EQ(device.GetProjectionMatrix(), proj);
}

TEST(GfxDeviceMatrices, WorldMatrixAndTypeSetsWindingFromBitTwo)
{
    RecordingGfxDevice device;
    // The type 4 is 1 << 2, the bit that inverts winding. Passing 0 afterwards must clear the
    // setting and not leave it from the previous draw.
    device.SetWorldMatrixAndType(MakeMatrix(1.0f), 4);
    EXPECT_TRUE(device.GetInvertWindingOrder());
    device.SetWorldMatrixAndType(MakeMatrix(1.0f), 0);
    EXPECT_FALSE(device.GetInvertWindingOrder());
    EXPECT_EQ(device.GetWorldMatrix(), MakeMatrix(1.0f));
}

TEST(GfxDeviceState, PluginEventsInvalidateLikeInvalidateState)
{
    RecordingGfxDevice device;
    device.SetUserBackfaceMode(true);
    device.SetForceCullMode(2);
    device.BeforePluginEvent();
    EXPECT_FALSE(device.GetUserBackfaceMode());
    EXPECT_EQ(device.GetForceCullMode(), -1);
    EXPECT_EQ(device.log.back(), "InvalidateState()");
    device.SetForceCullMode(1);
    device.AfterPluginEvent();
    EXPECT_EQ(device.GetForceCullMode(), -1);
}

TEST(BuiltinShaderParams, LookupsSynonymsArraysAndNames)
{
    InitBuiltinShaderParamNames();
    InitBuiltinShaderParamNames(); // a second build changes nothing
    struct Case
    {
        bool (*lookup)(const char*, int*);
        const char* name;
        bool found;
        int index;
    };
    // An array answers to its base name with the index of its first element, and a numbered name
    // selects one element: the shadow matrices start at 6, so _World2Shadow2 is 6 + 2 = 8. The two
    // misses are one character longer and one shorter than a real name, which rules out prefix
    // matching.
    const Case cases[] = {
        {LookupBuiltinMatrix, "_LightMatrix0", true, 15},
        {LookupBuiltinMatrix, "_World2Shadow2", true, 8},
        {LookupBuiltinMatrix, "zolva_WorldToShadow", true, 6},
        {LookupBuiltinMatrix, "zolva_MatrixVP", true, 3},
        {LookupBuiltinVector, "zolva_CameraWorldClipPlanes", true, 89},
        {LookupBuiltinVector, "_ProjectionParams", true, 38},
        {LookupBuiltinVector, "glstate_light2_spotDirection", true, 18},
        {LookupBuiltinVector, "_ProjectionParamsX", false, -7},
        {LookupBuiltinVector, "_ProjectionParam", false, -7},
        {LookupBuiltinPerDrawMatrix, "_Object2World", true, 0},
        {LookupBuiltinPerDrawMatrix, "glstate_matrix_projection", true, 4},
        {LookupBuiltinTexture, "zolva_ProbeVolumeSH", true, 22},
        {LookupBuiltinTexture, "greyscaleRamp", true, 6},
    };
    for (const Case& c : cases)
    {
        // A value no table returns, so a failed lookup can be seen to leave the output untouched.
        int index = -7;
        EXPECT_EQ(c.lookup(c.name, &index), c.found) << c.name;
        EXPECT_EQ(index, c.index) << c.name;
    }
    EXPECT_TRUE(LookupBuiltinVector("_Time", nullptr));
    EXPECT_EQ(GetBuiltinVectorArraySize(89), 6);
    EXPECT_EQ(GetBuiltinVectorArraySize(48), 4);
    EXPECT_EQ(GetBuiltinVectorArraySize(38), 1);
    EXPECT_EQ(GetBuiltinMatrixArraySize(6), 4);
    // Indices outside a table give a placeholder name, not null. The last valid ones are 119 for
    // vectors, 20 for matrices and 5 for per-draw matrices.
    EXPECT_STREQ(GetBuiltinVectorName(120), "<noninit>");
    EXPECT_STREQ(GetBuiltinVectorName(-1), "<noninit>");
    EXPECT_STREQ(GetBuiltinVectorName(119), "zolva_HalfStereoSeparation");
    EXPECT_STREQ(GetBuiltinMatrixName(20), "zolva_MatrixPreviousMI");
    EXPECT_STREQ(GetBuiltinMatrixName(21), "<noninit>");
    EXPECT_STREQ(GetBuiltinPerDrawMatrixName(6), "<noninit>");
    EXPECT_STREQ(GetBuiltinTextureName(0), "white");
}

TEST(BuiltinShaderParams, InitialValues)
{
    RecordingGfxDevice device;
    const BuiltinShaderParamValues& v = device.GetBuiltinParamValues();
    EXPECT_FALSE(v.dirty);
    EXPECT_EQ(v.vectors[8].x, 1.0f);
    EXPECT_EQ(v.vectors[15].x, 1.0f);
    EXPECT_EQ(v.vectors[8].y, 0.0f);
    EXPECT_EQ(v.vectors[0].x, 0.0f);
    EXPECT_EQ(v.vectors[16].x, 0.0f);
    EXPECT_EQ(v.textures[5].declaredDimension, 1);
    EXPECT_EQ(v.textures[5].samplerIndex, -1);
    EXPECT_EQ(v.textures[5].textureID, 0u);
}

TEST(GfxDeviceGlobals, OwnershipAndRealDevice)
{
    GfxDevice* saved = GetRealGfxDeviceUnchecked();
    SetRealGfxDevice(nullptr);
    SetRealGfxDeviceThreadOwnership(pthread_self()); // with no device: only recorded
    EXPECT_TRUE(IsRealGfxDeviceThreadOwner());
    RecordingGfxDevice device;
    SetRealGfxDevice(&device);
    EXPECT_EQ(&GetRealGfxDevice(), &device);
    // The global holds a pointer to the local device, so the saved one must go back before this
    // scope ends.
    SetRealGfxDevice(saved);
}

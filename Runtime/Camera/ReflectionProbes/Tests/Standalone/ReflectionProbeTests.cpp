// Reflection probes on the recording device: the component's defaults, clamps, texture choice and
// serialized layout (hand-written version-2 bytes, the version-1 intensity upgrade); the render
// request and the manager's queues, run frame by frame (faces rendered per frame counted through
// the camera's render loop); the pooled targets; and the safe paths for requests on unregistered
// probes, removal mid-render and absent global illumination. Runs in its own process: it
// installs the main device, the render hooks and the probe manager.

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestHelpers.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbes.h"
#include "Runtime/Camera/RenderLoops/DeferredLighting.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Tests/CameraTestObjects.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestEnvironment.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Serialization/Tests/HandWrittenBytes.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// Drives reflection probes and their manager without real rendering: the fixture installs a
// recording device, its own quality and time managers, and a camera loop that counts rendered
// faces. Tests build probes either registered on a game object or loose, queue renders with
// RenderProbe, then call Frame, which advances the frame counter before the manager runs its
// queued steps. Results are read from the probe's state, the queue counts, the pooled contexts and
// the culling data. Devices, managers and hooks are process-wide, so TearDown has to undo what
// SetUp installed, and in a fixed order.
void EnsureObjectLayerForTests() { EnsureObjectLayerForMeshTests(); }

namespace
{
// Set to zero by Frame and raised by the camera loop, so after a Frame call it holds the number of
// faces rendered in that frame alone.
int gProbeFacesThisFrame = 0;
// The camera runs its loop once for a cube face, so one call counts as one face: a full cube gives
// 6.
void ProbeCountingLoop(Camera& camera, ShaderPassContext&, const CullResults&)
{
    ++gProbeFacesThisFrame;
    camera.Clear(false);
}

// Takes effect only in a test that installs ProbeGIQuery. SetUp installs a null query, which the
// manager treats as global illumination being ready.
bool gProbeGIReady = true;
bool ProbeGIQuery() { return gProbeGIReady; }

// Keeps the previous device, quality settings and time manager while a test runs on its own, and
// puts them back afterwards.
class ReflectionProbeTest : public CameraObjectsTest
{
protected:
    void SetUp() override
    {
        CameraObjectsTest::SetUp();
        // Shader state and built-in textures outlive a single test, as TearDown does not remove
        // them, so these checks start them once and later tests in the process reuse them.
        if (GetShaderKeywordCount() == 0)
            InitializeShaderRuntime();
        if (GetGlobalShaderRenderStatePtr() == nullptr)
            InitializeGlobalShaderRenderState();
        m_SavedDevice = GetGfxDevicePtr();
        // Both device pointers have to name the recorder before the render buffer manager, the
        // built-in textures and the probe manager are set up below.
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        // Sets the low 16 usage bits for each format, so the tests do not depend on which formats
        // the recording device would otherwise report as usable.
        for (uint32_t& word : GetGraphicsCaps().formatUsage)
            word |= 0xFFFFu;
        GetGraphicsCaps().npotRenderTextureSupport = 2;
        InitRenderBufferManager();
        SetCameraRenderLoopFunction(&ProbeCountingLoop);
        if (GetBlackCubeTexture() == nullptr)
            InitializeBuiltinTextures();
        InitializeReflectionProbes();
        m_SavedQuality = static_cast<QualitySettings*>(GetManagerFromContext(ManagerContext::kQualitySettings));
        m_Quality = CreateObjectFromCode<QualitySettings>();
        m_Quality->Reset();
        // The flag is set on all quality levels, so it does not matter which one is current. With
        // it off, queued probe renders stay in the queue.
        for (QualitySetting& level : m_Quality->m_QualitySettings)
            level.realtimeReflectionProbes = true;
        SetManagerInContext(ManagerContext::kQualitySettings, m_Quality);
        m_SavedTime = GetManagerFromContext(ManagerContext::kTimeManager);
        m_Time = CreateObjectFromCode<TimeManager>();
        m_Time->Reset();
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
        gProbeGIReady = true;
        SetReflectionProbeGIReadyQuery(nullptr);
    }
    void TearDown() override
    {
        // The base class destroys the kept objects first, while the probe manager still exists, so
        // that probes still registered can leave it.
        CameraObjectsTest::TearDown();
        // The pooled targets go as with a change of active scene; the manager keeps none.
        Manager().ReleaseFreeRenderContexts(true);
        CleanupReflectionProbes();
        SetReflectionProbeGIReadyQuery(nullptr);
        SetManagerInContext(ManagerContext::kQualitySettings, m_SavedQuality);
        DestroySingleObject(m_Quality);
        SetManagerInContext(ManagerContext::kTimeManager, m_SavedTime);
        DestroySingleObject(m_Time);
        SetCameraRenderLoopFunction(nullptr);
        CleanupRenderBufferManager();
        // The device goes back last, after the render buffers made on the recorder have been
        // cleaned up.
        SetGfxDevice(m_SavedDevice);
        SetRealGfxDevice(m_SavedDevice);
    }

    ReflectionProbes& Manager() { return *GetReflectionProbesPtr(); }

    // A probe on an active game object: registered at once.
    ReflectionProbe& ProbeOnObject(const char* name, int mode = ReflectionProbe::kModeRealtime, int refresh = ReflectionProbe::kRefreshViaScripting,
                                   const Vector3f& position = Vector3f(0, 0, 0))
    {
        GameObject& go = Keep(CreateGameObject(name, "Transform", nullptr));
        go.QueryComponent<Transform>()->SetPosition(position);
        ReflectionProbe* probe = static_cast<ReflectionProbe*>(AddComponent(go, TypeOf<ReflectionProbe>()));
        // These fields are set after AddComponent has registered the probe, so registration saw
        // the defaults. A test that needs the start-up behaviour of a refresh mode must call
        // AwakeFromLoad or switch the probe off and on again.
        probe->m_Mode = mode;
        probe->m_RefreshMode = refresh;
        // 16 is the smallest size that CreateReflectionProbeTexture accepts without a warning.
        probe->m_Resolution = 16;
        return *probe;
    }
    // Has no game object and so is not registered with the manager; Reset gives it the default
    // field values that creation from code is not relied on for.
    ReflectionProbe& LooseProbe()
    {
        ReflectionProbe& probe = Keep(CreateObjectFromCode<ReflectionProbe>());
        probe.Reset();
        return probe;
    }

    // One frame of the manager: the frame counter advances, then its scheduled steps run.
    bool Frame(bool withUpdate = false)
    {
        // The counter has to move before the steps run, because probes stamp the current count
        // into m_LastFinishedFrame. A request made at frame 40 therefore has its first step at
        // frame 41.
        m_Time->SetFrameCount(m_Time->GetFrameCount() + 1);
        gProbeFacesThisFrame = 0;
        // Update also queues the every-frame probes, while RunScheduledUpdates just runs what is
        // already queued. The result is true in the frame in which a time-sliced render takes its
        // final step.
        return withUpdate ? Manager().Update() : Manager().RunScheduledUpdates();
    }

    RecordingGfxDevice device;
    GfxDevice* m_SavedDevice = nullptr;
    QualitySettings* m_Quality = nullptr;
    QualitySettings* m_SavedQuality = nullptr;
    TimeManager* m_Time = nullptr;
    Object* m_SavedTime = nullptr;
};

// ---- serialized layout ----

// Every field distinct from its default, in the version-2 order.
std::vector<uint8_t> ReflectionProbeVersionTwoBytes()
{
    // The stream is 140 bytes long. The order of the calls is the format itself, so swapping two
    // of them changes which field receives which value.
    SerializationTests::LayoutBytes b;
    b.Zeros(12); // m_GameObject
    b.U8(1);     // m_Enabled
    // Pads the single enabled byte: 12 + 1 = 13 bytes become 16, which is where m_Type starts.
    b.Align();
    b.U32(1);        // m_Type
    b.U32(2);        // m_Mode
    b.U32(1);        // m_RefreshMode
    b.U32(2);        // m_TimeSlicingMode
    b.U32(256);      // m_Resolution
    b.U32(3);        // m_UpdateFrequency
    b.F32(4.0f).F32(5.0f).F32(6.0f);   // m_BoxSize
    b.F32(0.5f).F32(-1.0f).F32(2.0f);  // m_BoxOffset
    b.F32(0.7f);     // m_NearClip
    b.F32(250.0f);   // m_FarClip
    b.F32(40.0f);    // m_ShadowDistance
    b.U32(2);        // m_ClearFlags
    b.F32(0.1f).F32(0.2f).F32(0.3f).F32(0.4f); // m_BackGroundColor
    // Alternating bytes of set and clear bits would show a mask that was shortened or read in the
    // wrong byte order.
    b.U32(0x00FF00FFu); // m_CullingMask.m_Bits
    b.F32(1.5f);     // m_IntensityMultiplier
    b.F32(2.5f);     // m_BlendDistance
    b.U8(0);         // m_HDR
    b.U8(1);         // m_BoxProjection
    b.U8(1);         // m_RenderDynamicObjects
    b.U8(0);         // m_UseOcclusionCulling
    b.U16(7);        // m_Importance
    // Four one-byte flags and the two-byte importance end at offset 114, so two padding bytes
    // bring the texture references to offset 116.
    b.Align();
    b.U32(0).U32(0).U32(0); // m_CustomBakedTexture (file id, path id)
    b.U32(0).U32(0).U32(0); // m_BakedTexture
    return b.b;
}

// The version-1 layout as far as the upgrade reads it.
struct ReflectionProbeVersionOne
{
    DECLARE_SERIALIZE_NO_PPTR(ReflectionProbe)
    int version = 1;
    // 0.5 lies well away from 0 and 1, the two values that the sRGB encode leaves unchanged, so a
    // missing upgrade is visible.
    float m_IntensityMultiplier = 0.5f;
};
// Writes whichever version number the test put in the struct, so one layout can pose as version 1
// or version 2 data with the same stored intensity.
template<class T>
void ReflectionProbeVersionOne::Transfer(T& transfer)
{
    transfer.SetVersion(version);
    TRANSFER(m_IntensityMultiplier);
}
}

TEST_F(ReflectionProbeTest, HandWrittenVersionTwoBytesReadEveryField)
{
    const std::vector<uint8_t> bytes = ReflectionProbeVersionTwoBytes();
    ReflectionProbe& probe = LooseProbe();
    SerializationTests::ByteSource source(bytes);
    BinaryReadTransfer read(0, probe.GetMemoryLabel());
    read.SetupRead(&source.Cacher(), 0, bytes.size());
    probe.TransferBinaryRead(read);
    // EndRead gives the number of bytes consumed. Equality with the input size shows that no field
    // was skipped and none was read twice, which checks of single values could miss.
    EXPECT_EQ(bytes.size(), read.EndRead());

    EXPECT_EQ(1, probe.m_Type);
    EXPECT_EQ(2, probe.m_Mode);
    EXPECT_EQ(1, probe.m_RefreshMode);
    EXPECT_EQ(2, probe.m_TimeSlicingMode);
    EXPECT_EQ(256, probe.m_Resolution);
    EXPECT_EQ(3, probe.m_UpdateFrequency);
    EXPECT_EQ(Vector3f(4, 5, 6), probe.m_BoxSize);
    EXPECT_EQ(Vector3f(0.5f, -1, 2), probe.m_BoxOffset);
    EXPECT_EQ(0.7f, probe.m_NearClip);
    EXPECT_EQ(250.0f, probe.m_FarClip);
    EXPECT_EQ(40.0f, probe.m_ShadowDistance);
    EXPECT_EQ(2u, probe.m_ClearFlags);
    EXPECT_EQ(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f), probe.m_BackGroundColor);
    EXPECT_EQ(0x00FF00FFu, probe.m_CullingMask.m_Bits);
    EXPECT_EQ(1.5f, probe.m_IntensityMultiplier) << "version 2 keeps the stored intensity";
    EXPECT_EQ(2.5f, probe.m_BlendDistance);
    EXPECT_FALSE(probe.m_HDR);
    EXPECT_TRUE(probe.m_BoxProjection);
    EXPECT_TRUE(probe.m_RenderDynamicObjects);
    EXPECT_FALSE(probe.m_UseOcclusionCulling);
    EXPECT_EQ(7, probe.m_Importance);

    // Writing gives the same bytes back.
    WrittenData written;
    WriteObject(probe, written);
    const dynamic_array<uint8_t> out = written.Bytes();
    ASSERT_EQ(bytes.size(), out.size());
    // The comparison starts at offset 16, after the game object reference, the enabled byte and
    // its padding. The size check before it is needed because std::equal takes its length from the
    // first range alone.
    EXPECT_TRUE(std::equal(bytes.begin() + 16, bytes.end(), out.begin() + 16));
}

TEST_F(ReflectionProbeTest, TypeTreeNamesTheFieldsInOrderWithTheirFlags)
{
    ReflectionProbe& probe = LooseProbe();
    TypeTree tree(kMemTypeTree);
    BuildObjectTree(probe, tree);
    const TypeTreeIterator root = tree.Root();
    EXPECT_EQ(2, root.GetNode()->m_Version);
    std::vector<std::string> names;
    // Walks the direct children of the root only, so the components inside vectors, colours and
    // references do not appear in the list.
    for (TypeTreeIterator child = root.Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    const std::vector<std::string> expected = {"m_GameObject", "m_Enabled", "m_Type", "m_Mode", "m_RefreshMode", "m_TimeSlicingMode",
                                               "m_Resolution", "m_UpdateFrequency", "m_BoxSize", "m_BoxOffset", "m_NearClip", "m_FarClip",
                                               "m_ShadowDistance", "m_ClearFlags", "m_BackGroundColor", "m_CullingMask",
                                               "m_IntensityMultiplier", "m_BlendDistance", "m_HDR", "m_BoxProjection",
                                               "m_RenderDynamicObjects", "m_UseOcclusionCulling", "m_Importance", "m_CustomBakedTexture",
                                               "m_BakedTexture"};
    EXPECT_EQ(expected, names);
    for (TypeTreeIterator child = root.Children(); !child.IsNull(); child = child.Next())
    {
        const std::string name = child.Name();
        // m_Resolution sits between flagged fields but must not carry the bit itself, so the flag
        // cannot be applied to the whole run of integers.
        const bool flagged = name == "m_Type" || name == "m_Mode" || name == "m_RefreshMode" || name == "m_TimeSlicingMode" ||
                             name == "m_UpdateFrequency";
        EXPECT_EQ(flagged, (child.GetNode()->m_MetaFlag & 0x800000) != 0) << name;
    }
}

TEST_F(ReflectionProbeTest, VersionOneIntensityIsGammaEncodedAndVersionTwoIsKept)
{
    for (int version : {1, 2})
    {
        ReflectionProbeVersionOne old;
        old.version = version;
        WrittenData data;
        WriteRoutine(old, "ReflectionProbe", data);
        TypeTree tree(kMemTypeTree);
        // The tree describes a single field, so the probe has to match stored data by name and
        // must cope with all its other fields being absent.
        BuildRoutineTree(old, "ReflectionProbe", tree);
        ReflectionProbe& probe = LooseProbe();
        ReadObjectWithTree(probe, tree, data);
        // The sRGB encode of 0.5: 1.055 * 0.5^(1/2.4) - 0.055.
        const float expected = version == 1 ? float(1.055 * std::pow(0.5, 1.0 / 2.4) - 0.055) : 0.5f;
        EXPECT_NEAR(expected, probe.m_IntensityMultiplier, 1e-5f) << version;
    }
    // Checks the formula used above against a worked number: 0.5^(1/2.4) is about 0.7492, times
    // 1.055 is about 0.7904, less 0.055 is about 0.7354.
    EXPECT_NEAR(0.7354f, float(1.055 * std::pow(0.5, 1.0 / 2.4) - 0.055), 1e-4f);
}

// ---- defaults, clamps, texture ----

TEST_F(ReflectionProbeTest, DefaultsAndConsistencyClamps)
{
    ReflectionProbe& probe = LooseProbe();
    EXPECT_EQ(128, probe.m_Resolution);
    EXPECT_EQ(Vector3f(10, 10, 10), probe.m_BoxSize);
    EXPECT_EQ(0.3f, probe.m_NearClip);
    EXPECT_EQ(1000.0f, probe.m_FarClip);
    EXPECT_EQ(0xFFFFFFFFu, probe.m_CullingMask.m_Bits);
    EXPECT_EQ(ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f), probe.m_BackGroundColor);
    EXPECT_TRUE(probe.m_HDR);
    EXPECT_TRUE(probe.m_UseOcclusionCulling);
    EXPECT_EQ(1, probe.m_Importance);
    // Far below any frame count used here, so a probe that has never finished a render cannot look
    // like one that finished recently.
    EXPECT_EQ(-9999, probe.m_LastFinishedFrame);
    // -1 marks a probe without a slot in the manager's arrays, so code must check the index before
    // using it.
    EXPECT_EQ(-1, probe.m_ManagerIndex);

    struct Case
    {
        int resolution;
        float nearClip, farClip, shadow, intensity, blend;
        int importance, frequency;
        int expResolution;
        float expNear, expFar, expShadow, expIntensity, expBlend;
        int expImportance, expFrequency;
    };
    // Row one raises too small a resolution and near plane. Row two has a far plane of 0.005
    // behind a near plane of 0.01, which becomes 0.01001, just past near, while negative values
    // become 0. Row three feeds NaN, which must end at the lower limit and not pass through a
    // comparison unchanged; its frequency of 9 shows that no small upper limit applies.
    const Case cases[] = {
        {1, 0.0f, 5.0f, 1.0f, 1.0f, 1.0f, 1, 0, 2, 0.01f, 5.0f, 1.0f, 1.0f, 1.0f, 1, 0},
        {64, 0.01f, 0.005f, -5.0f, -2.0f, -1.0f, -3, -1, 64, 0.01f, 0.01001f, 0.0f, 0.0f, 0.0f, 0, 0},
        {-7, NAN, 100.0f, NAN, NAN, NAN, 4, 9, 2, 0.01f, 100.0f, 0.0f, 0.0f, 0.0f, 4, 9},
    };
    for (const Case& c : cases)
    {
        // One probe serves all rows, so each row must assign every field it checks, or a value
        // clamped earlier would leak into the next row.
        probe.m_Resolution = c.resolution;
        probe.m_NearClip = c.nearClip;
        probe.m_FarClip = c.farClip;
        probe.m_ShadowDistance = c.shadow;
        probe.m_IntensityMultiplier = c.intensity;
        probe.m_BlendDistance = c.blend;
        probe.m_Importance = (int16_t)c.importance;
        probe.m_UpdateFrequency = c.frequency;
        probe.CheckConsistency();
        EXPECT_EQ(c.expResolution, probe.m_Resolution);
        EXPECT_FLOAT_EQ(c.expNear, probe.m_NearClip);
        EXPECT_FLOAT_EQ(c.expFar, probe.m_FarClip);
        // Holds for all rows, including the one where the far plane started below the near plane.
        EXPECT_GT(probe.m_FarClip, probe.m_NearClip);
        EXPECT_EQ(c.expShadow, probe.m_ShadowDistance);
        EXPECT_EQ(c.expIntensity, probe.m_IntensityMultiplier);
        EXPECT_EQ(c.expBlend, probe.m_BlendDistance);
        EXPECT_EQ(c.expImportance, probe.m_Importance);
        EXPECT_EQ(c.expFrequency, probe.m_UpdateFrequency);
    }
}

TEST_F(ReflectionProbeTest, BoxAndTextureFollowTheModes)
{
    ReflectionProbe& probe = ProbeOnObject("box", ReflectionProbe::kModeBaked, 0, Vector3f(1, 2, 3));
    // A negative size is allowed and counts by its absolute value: |-4| / 2 = 2, 2 / 2 = 1 and 6 /
    // 2 = 3. The centre is the position plus the offset: (1, 2, 3) + (0, 1, 0) = (1, 3, 3).
    probe.m_BoxSize = Vector3f(-4, 2, 6);
    probe.m_BoxOffset = Vector3f(0, 1, 0);
    EXPECT_EQ(Vector3f(2, 1, 3), probe.GetBoxExtents());
    EXPECT_EQ(Vector3f(1, 3, 3), probe.GetBoxCenter());
    EXPECT_EQ(AABB(Vector3f(1, 3, 3), Vector3f(2, 1, 3)), probe.GetWorldBounds());

    RenderTexture& baked = NewTexture(16, 16);
    RenderTexture& custom = NewTexture(16, 16);
    RenderTexture& target = NewTexture(16, 16);
    probe.m_BakedTexture = &baked;
    probe.m_CustomBakedTexture = &custom;
    EXPECT_EQ(baked.GetInstanceID(), probe.GetTextureInstanceID());
    probe.m_Mode = ReflectionProbe::kModeCustom;
    EXPECT_EQ(custom.GetInstanceID(), probe.GetTextureInstanceID());
    probe.m_Mode = ReflectionProbe::kModeRealtime;
    EXPECT_EQ(baked.GetInstanceID(), probe.GetTextureInstanceID()) << "never rendered: the baked texture";
    // A target texture wins over the baked fallback in real-time mode, even though no render has
    // run.
    probe.m_TargetTexture = &target;
    EXPECT_EQ(target.GetInstanceID(), probe.GetTextureInstanceID());
    // Cleared so that the last part of the test really has a real-time probe without a texture.
    probe.m_TargetTexture = PPtr<RenderTexture>();
    {
        LogCapture log;
        // An unknown mode logs an error and yields instance id 0, although baked and custom
        // textures are still assigned.
        probe.m_Mode = 7;
        EXPECT_EQ(0, probe.GetTextureInstanceID());
        EXPECT_TRUE(log.Contains(kLogTypeError, "Unknown probe mode: 7"));
    }
    // A real-time probe with nothing to show hands the black cube to the culling data.
    probe.m_Mode = ReflectionProbe::kModeRealtime;
    probe.m_BakedTexture = PPtr<Texture>();
    // The culling data is a copy that does not follow later field changes, so it has to be rebuilt
    // before the record is read.
    Manager().RebuildCullingData();
    ASSERT_GE(probe.m_ManagerIndex, 0);
    ASSERT_NE(nullptr, GetBlackCubeTexture());
    EXPECT_EQ(GetBlackCubeTextureID(), Manager().GetCullingData().probes[probe.m_ManagerIndex].texture);
    // The record keeps id 0 although its texture handle is the black cube, so a reader can still
    // tell the fallback from a texture of the probe's own.
    EXPECT_EQ(0, Manager().GetCullingData().probes[probe.m_ManagerIndex].textureInstanceID);
}

// ---- render requests and time slicing ----

TEST_F(ReflectionProbeTest, TimeSlicingModesTakeTheirStepsOneAFrame)
{
    struct Case
    {
        int mode;
        std::vector<int> facesPerFrame; // until the frame that finishes
    };
    // Both sliced modes need two more frames after the last face. All faces at once takes 1 + 2 =
    // 3 frames and individual faces take 6 + 2 = 8, while a render without slicing does everything
    // in one frame.
    const Case cases[] = {
        {ReflectionProbe::kAllFacesAtOnce, {6, 0, 0}},
        {ReflectionProbe::kIndividualFaces, {1, 1, 1, 1, 1, 1, 0, 0}},
        {ReflectionProbe::kNoTimeSlicing, {6}},
    };
    for (const Case& c : cases)
    {
        ReflectionProbe& probe = ProbeOnObject("sliced");
        const int id = probe.RenderProbe(c.mode, kInstanceIDNone, false);
        // The request id is the frame count at the time of the request.
        EXPECT_EQ(m_Time->GetFrameCount(), id);
        EXPECT_TRUE(probe.m_RenderInProgress) << c.mode;
        const int first = m_Time->GetFrameCount() + 1;
        for (size_t f = 0; f < c.facesPerFrame.size(); ++f)
        {
            const bool finalStep = Frame();
            const bool last = f + 1 == c.facesPerFrame.size();
            EXPECT_EQ(c.facesPerFrame[f], gProbeFacesThisFrame) << "mode " << c.mode << " frame " << f;
            // The return value reports the last step of a sliced render. A render without slicing
            // finishes in its frame too, yet leaves the result false.
            EXPECT_EQ(last && c.mode != ReflectionProbe::kNoTimeSlicing, finalStep) << "mode " << c.mode << " frame " << f;
            EXPECT_EQ(!last, probe.m_RenderInProgress) << "mode " << c.mode << " frame " << f;
        }
        EXPECT_TRUE(probe.m_RealtimeTextureValid);
        EXPECT_FALSE(probe.m_Dirty);
        // For the three-frame mode requested at frame n, the first step runs at n + 1 and the
        // finish is stamped at n + 3.
        EXPECT_EQ(first + (int)c.facesPerFrame.size() - 1, probe.m_LastFinishedFrame);
        ASSERT_NE(nullptr, probe.m_RealtimeTexture);
        EXPECT_EQ(probe.m_RealtimeTexture->GetInstanceID(), probe.GetTextureInstanceID());
        EXPECT_EQ(4, probe.m_RealtimeTexture->GetDescriptor().dimension);
        EXPECT_EQ(61, probe.m_RealtimeTexture->GetHideFlags());
        // Nothing is left to run.
        EXPECT_FALSE(Frame());
        EXPECT_EQ(0, gProbeFacesThisFrame);
        DestroyObjectHighLevel(probe.GetGameObject());
    }
}

TEST_F(ReflectionProbeTest, ASecondRequestDuringASlicedRenderReturnsTheFirstId)
{
    ReflectionProbe& probe = ProbeOnObject("twice");
    // Sets the counter directly instead of calling Frame, so time passes without any queued step
    // running and the first request is still pending at frame 41.
    m_Time->SetFrameCount(40);
    const int id = probe.RenderProbe(ReflectionProbe::kAllFacesAtOnce, kInstanceIDNone, false);
    EXPECT_EQ(40, id);
    // One entry for the faces and two for the steps that follow them.
    EXPECT_EQ(3u, Manager().GetTimeSlicedCount());
    m_Time->SetFrameCount(41);
    // The running render answers with its own id, 40, and the mode asked for here is ignored.
    EXPECT_EQ(40, probe.RenderProbe(ReflectionProbe::kIndividualFaces, kInstanceIDNone, false));
    EXPECT_EQ(3u, Manager().GetTimeSlicedCount()) << "nothing more queued";
    // The forced flag gets past the in-progress check, so this request receives the current frame
    // as a new id.
    EXPECT_EQ(41, probe.RenderProbe(ReflectionProbe::kAllFacesAtOnce, kInstanceIDNone, true)) << "forced";
}

TEST_F(ReflectionProbeTest, TwoEveryFrameProbesEachFinishEverySixFrames)
{
    ReflectionProbe& a = ProbeOnObject("a", ReflectionProbe::kModeRealtime, ReflectionProbe::kRefreshEveryFrame);
    ReflectionProbe& b = ProbeOnObject("b", ReflectionProbe::kModeRealtime, ReflectionProbe::kRefreshEveryFrame);
    // Registering an every-frame probe asks for one full render; let those run first.
    for (ReflectionProbe* p : {&a, &b})
    {
        // The helper set the refresh mode after registration, so each probe leaves and joins again
        // to be registered as an every-frame probe.
        p->SetEnabled(false);
        p->SetEnabled(true);
    }
    EXPECT_EQ(2u, Manager().GetFullUpdateCount());
    // Runs both full renders, which are not spread over frames, so the 18 counted frames below
    // contain sliced renders alone.
    Frame(true);
    EXPECT_TRUE(a.m_RealtimeTextureValid);
    EXPECT_TRUE(b.m_RealtimeTextureValid);
    std::vector<int> finishedA, finishedB;
    // Two probes of three steps each share one step a frame, which gives a period of 2 x 3 = 6
    // frames. In 18 frames each probe therefore finishes three times.
    for (int f = 0; f < 18; ++f)
    {
        const int lastA = a.m_LastFinishedFrame, lastB = b.m_LastFinishedFrame;
        Frame(true);
        // A finish shows only as a change of the stamped frame, so the old stamps are taken before
        // the frame runs.
        if (a.m_LastFinishedFrame != lastA)
            finishedA.push_back(a.m_LastFinishedFrame);
        if (b.m_LastFinishedFrame != lastB)
            finishedB.push_back(b.m_LastFinishedFrame);
    }
    ASSERT_EQ(3u, finishedA.size());
    ASSERT_EQ(3u, finishedB.size());
    for (size_t i = 1; i < 3; ++i)
    {
        EXPECT_EQ(6, finishedA[i] - finishedA[i - 1]);
        EXPECT_EQ(6, finishedB[i] - finishedB[i - 1]);
    }
    // The steps of one probe run together before those of the other, so the finishes lie three
    // frames apart.
    EXPECT_EQ(3, std::abs(finishedA[0] - finishedB[0])) << "interleaved in one queue";
}

TEST_F(ReflectionProbeTest, TheQualitySwitchHoldsQueuedStepsUntilItIsOnAgain)
{
    ReflectionProbe& probe = ProbeOnObject("held");
    probe.RenderProbe(ReflectionProbe::kNoTimeSlicing, kInstanceIDNone, false);
    // Switched off after the request was accepted, so this tests the running of the queue and not
    // the refusal of a request.
    for (QualitySetting& level : m_Quality->m_QualitySettings)
        level.realtimeReflectionProbes = false;
    EXPECT_FALSE(Frame());
    EXPECT_EQ(0, gProbeFacesThisFrame);
    // The entry must stay queued. If it were dropped, the probe would remain marked as in progress
    // with nothing left to finish it.
    EXPECT_EQ(1u, Manager().GetFullUpdateCount());
    for (QualitySetting& level : m_Quality->m_QualitySettings)
        level.realtimeReflectionProbes = true;
    Frame();
    EXPECT_EQ(6, gProbeFacesThisFrame);
    EXPECT_TRUE(probe.m_RealtimeTextureValid);
}

TEST_F(ReflectionProbeTest, OnAwakeProbesWaitForGlobalIlluminationAndRenderWithoutOne)
{
    // With no global-illumination system the on-awake render runs in the first frame.
    ReflectionProbe& awake = ProbeOnObject("awake", ReflectionProbe::kModeRealtime, ReflectionProbe::kRefreshOnAwake);
    // Called by hand because the probe was added before its refresh mode was set to on-awake.
    awake.AwakeFromLoad(kAwakeFromLoadDefault);
    EXPECT_TRUE(awake.m_RenderInProgress);
    Frame();
    EXPECT_TRUE(awake.m_RealtimeTextureValid) << "a missing GI counts as ready";

    // A system that is not ready holds the on-awake render; the entry behind it still runs.
    SetReflectionProbeGIReadyQuery(&ProbeGIQuery);
    gProbeGIReady = false;
    ReflectionProbe& waiting = ProbeOnObject("waiting", ReflectionProbe::kModeRealtime, ReflectionProbe::kRefreshOnAwake);
    waiting.AwakeFromLoad(kAwakeFromLoadDefault);
    ReflectionProbe& scripted = ProbeOnObject("scripted");
    // Queued behind the waiting probe, to show that an entry that is held back does not block
    // those after it.
    scripted.RenderProbe(ReflectionProbe::kNoTimeSlicing, kInstanceIDNone, false);
    Frame();
    EXPECT_FALSE(waiting.m_RealtimeTextureValid);
    EXPECT_TRUE(scripted.m_RealtimeTextureValid);
    // The entry left over is the waiting probe, kept for a later frame and not discarded.
    EXPECT_EQ(1u, Manager().GetFullUpdateCount());
    gProbeGIReady = true;
    Frame();
    EXPECT_TRUE(waiting.m_RealtimeTextureValid);
}

TEST_F(ReflectionProbeTest, ARequestOnAnUnregisteredProbeWarnsAndLeavesNothingInProgress)
{
    ReflectionProbe& probe = LooseProbe();
    probe.m_Mode = ReflectionProbe::kModeRealtime;
    probe.m_RenderInProgress = true; // left over from an earlier registration
    LogCapture log;
    probe.RenderProbe(ReflectionProbe::kAllFacesAtOnce, kInstanceIDNone, false);
    EXPECT_TRUE(log.Contains(kLogTypeWarning, "Attempting to update a disabled Reflection Probe. Action will be ignored."));
    // The stale flag has to be cleared as well. Left set, it would make the next request look like
    // a repeat during a running render, which returns the old id and queues nothing.
    EXPECT_FALSE(probe.m_RenderInProgress);
    EXPECT_EQ(0u, Manager().GetTimeSlicedCount());
    EXPECT_EQ(0u, Manager().GetFullUpdateCount());
}

TEST_F(ReflectionProbeTest, RemovalMidSliceDropsItsStepsAndALaterRequestRuns)
{
    ReflectionProbe& probe = ProbeOnObject("removed");
    probe.RenderProbe(ReflectionProbe::kIndividualFaces, kInstanceIDNone, false);
    // Two of the six face steps run, so the probe is removed with a partly filled cube and several
    // steps still queued.
    Frame();
    Frame();
    ASSERT_TRUE(probe.m_RenderInProgress);
    ASSERT_NE(nullptr, probe.m_RenderContext);
    probe.SetEnabled(false);
    EXPECT_FALSE(probe.IsRegistered());
    // The flag, the context pointer and the queued steps must all go together. A step left behind
    // would run on a probe that no longer has a context.
    EXPECT_FALSE(probe.m_RenderInProgress);
    EXPECT_EQ(nullptr, probe.m_RenderContext);
    EXPECT_EQ(0u, Manager().GetTimeSlicedCount());
    ASSERT_FALSE(Manager().GetRenderContexts().empty());
    // The manager still owns the context after the removal; it is marked free for reuse and not
    // destroyed.
    EXPECT_TRUE(Manager().GetRenderContexts()[0]->free) << "its pooled targets go back to the pool";

    probe.SetEnabled(true);
    ASSERT_TRUE(probe.IsRegistered());
    probe.RenderProbe(ReflectionProbe::kAllFacesAtOnce, kInstanceIDNone, false);
    EXPECT_EQ(3u, Manager().GetTimeSlicedCount());
    Frame();
    Frame();
    Frame();
    EXPECT_TRUE(probe.m_RealtimeTextureValid);
    // The second render uses another slicing mode but the same resolution and format, so it takes
    // the freed context and the pool stays at one.
    EXPECT_EQ(1u, Manager().GetRenderContexts().size()) << "the same configuration reuses the pooled pair";
}

TEST_F(ReflectionProbeTest, ResolutionsOutsideTheCubeLimitsAreClampedWithTheProbeName)
{
    struct Case
    {
        int resolution, expected;
        const char* warning;
    };
    // The limits of 16 and 2048 are applied when the texture is made. CheckConsistency is looser
    // and lets a resolution as low as 2 stand, so a stored value of 8 can reach this point.
    const Case cases[] = {
        {8, 16, "The minimum cubemap resolution is 16. The reflection probe 'tiny' will use this resolution instead when baking the cubemap."},
        {4096, 2048, "The maximum cubemap resolution is 2048. The reflection probe 'tiny' will use this resolution instead when baking the cubemap."},
        {64, 64, nullptr},
    };
    ReflectionProbe& probe = ProbeOnObject("tiny");
    for (const Case& c : cases)
    {
        probe.m_Resolution = c.resolution;
        // A new capture for each row keeps the warnings of the first two rows out of the count
        // that must be zero for the third.
        LogCapture log;
        RenderTexture* texture = CreateReflectionProbeTexture(probe, false);
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(c.expected, texture->GetDescriptor().width);
        EXPECT_EQ(c.expected, texture->GetDescriptor().height);
        EXPECT_STREQ("tiny", texture->GetName());
        EXPECT_EQ(0, texture->GetDescriptor().depthBufferFormat);
        if (c.warning != nullptr)
            EXPECT_TRUE(log.Contains(kLogTypeWarning, c.warning)) << c.resolution;
        else
            EXPECT_EQ(0u, log.Count(kLogTypeWarning));
        // The texture belongs to the caller: it is not assigned to the probe, so the test has to
        // destroy it.
        DestroySingleObject(texture);
    }
}

TEST_F(ReflectionProbeTest, SchedulingFromInsideAnUpdateIsRefusedAsRecursive)
{
    ReflectionProbe& probe = ProbeOnObject("outer");
    ReflectionProbe& inner = ProbeOnObject("inner");
    // The loop hook is a plain function pointer, so the lambda cannot capture and reaches the
    // inner probe through a static.
    static ReflectionProbe* s_Inner = nullptr;
    s_Inner = &inner;
    SetCameraRenderLoopFunction([](Camera& camera, ShaderPassContext&, const CullResults&) {
        // Runs while the manager is in the middle of an update, once for each face. The request is
        // forced, which shows that forcing does not get past the recursion check.
        s_Inner->RenderProbe(ReflectionProbe::kNoTimeSlicing, kInstanceIDNone, true);
        camera.Clear(false);
    });
    probe.RenderProbe(ReflectionProbe::kNoTimeSlicing, kInstanceIDNone, false);
    LogCapture log;
    Frame();
    EXPECT_TRUE(log.Contains(kLogTypeWarning, "Reflection Probe 'inner' cannot schedule a refresh at this point. Recursive rendering has been detected."));
    // The outer entry has run and the inner one was refused, so nothing is left to render in a
    // later frame.
    EXPECT_EQ(0u, Manager().GetFullUpdateCount());
    s_Inner = nullptr;
}

TEST_F(ReflectionProbeTest, TheProbeCameraIsHiddenDisabledAndOfTheReflectionType)
{
    Camera* camera = Manager().GetProbeCamera();
    ASSERT_NE(nullptr, camera);
    // A second call returns the same camera, so one camera serves all probe renders.
    EXPECT_EQ(camera, Manager().GetProbeCamera());
    // Disabled, so that it takes no part in ordinary camera rendering and draws only when the
    // manager uses it.
    EXPECT_FALSE(camera->GetEnabled());
    EXPECT_EQ(Camera::kCameraTypeReflection, camera->GetCameraType());
    ASSERT_NE(nullptr, camera->GetGameObject());
    EXPECT_STREQ("Reflection Probes Camera", camera->GetGameObject()->GetName());
    EXPECT_EQ(61, camera->GetGameObject()->GetHideFlags());
}

TEST_F(ReflectionProbeTest, BouncesRepeatTheFullRenderAndOneBounceHidesOtherProbesDuringIt)
{
    RenderSettings* settings = CreateObjectFromCode<RenderSettings>();
    settings->Reset();
    Object* savedSettings = GetManagerFromContext(ManagerContext::kRenderSettings);
    SetManagerInContext(ManagerContext::kRenderSettings, settings);

    // A baked neighbour with a texture of its own: what other probes reflect outside a probe render.
    ReflectionProbe& neighbour = ProbeOnObject("neighbour", ReflectionProbe::kModeBaked);
    RenderTexture& baked = NewTexture(16, 16);
    neighbour.m_BakedTexture = &baked;
    // The hidden and visible cases are told apart by texture id alone, so the test would prove
    // nothing if the two ids were equal.
    ASSERT_NE(GetBlackCubeTextureID(), baked.GetTextureID());
    ReflectionProbe& probe = ProbeOnObject("bounced");
    static ReflectionProbe* s_Neighbour = nullptr;
    static std::vector<uint32_t>* s_Seen = nullptr;
    std::vector<uint32_t> seen;
    s_Neighbour = &neighbour;
    s_Seen = &seen;
    SetCameraRenderLoopFunction([](Camera& camera, ShaderPassContext&, const CullResults&) {
        ++gProbeFacesThisFrame;
        const ReflectionProbesCullingData& data = GetReflectionProbesPtr()->GetCullingData();
        // Read while a face is being rendered, as the manager can swap the textures for the render
        // and put them back afterwards. The neighbour's index must be valid, which the rebuild
        // before each request sees to.
        s_Seen->push_back(data.probes[s_Neighbour->m_ManagerIndex].texture);
        camera.Clear(false);
    });

    struct Case
    {
        int bounces, faces;
        bool neighbourHidden;
    };
    // One bounce renders 6 faces with the neighbour replaced by the black cube. Two bounces render
    // 2 x 6 = 12 faces and leave the neighbour's real texture visible throughout.
    for (const Case& c : {Case{1, 6, true}, Case{2, 12, false}})
    {
        settings->m_ReflectionBounces = c.bounces;
        seen.clear();
        // The neighbour received its baked texture after it was registered, so the data must be
        // rebuilt before the loop can see that texture.
        Manager().RebuildCullingData();
        probe.RenderProbe(ReflectionProbe::kNoTimeSlicing, kInstanceIDNone, false);
        Frame();
        EXPECT_EQ(c.faces, gProbeFacesThisFrame) << c.bounces;
        EXPECT_TRUE(probe.m_RealtimeTextureValid);
        // Without this check the loop below would pass without testing anything if no face had
        // been rendered.
        ASSERT_FALSE(seen.empty());
        const uint32_t expected = c.neighbourHidden ? GetBlackCubeTextureID() : baked.GetTextureID();
        for (uint32_t texture : seen)
            EXPECT_EQ(expected, texture) << c.bounces;
        // Afterwards the data shows the real textures again.
        EXPECT_EQ(baked.GetTextureID(), Manager().GetCullingData().probes[neighbour.m_ManagerIndex].texture) << c.bounces;
    }
    s_Neighbour = nullptr;
    s_Seen = nullptr;
    // The previous settings go back into the context before the test's own are destroyed, so the
    // context does not hold a dead pointer.
    SetManagerInContext(ManagerContext::kRenderSettings, savedSettings);
    DestroySingleObject(settings);
}

// The deferred reflections pass gets the manager's cube probes from the source the manager
// installs: each probe's box (position + offset, |size| / 2), importance, blend distance, position,
// box projection, texture and decode values; no source once the manager is gone.
TEST_F(ReflectionProbeTest, TheDeferredReflectionsSourceListsTheManagersProbes)
{
    // Position, offset and size all differ, so a mix-up shows: the centre is (1, 2, 3) + (0.5, 0,
    // -1) = (1.5, 2, 2), and the half size of (4, -6, 2) is (2, 3, 1).
    ReflectionProbe& a = ProbeOnObject("a", ReflectionProbe::kModeRealtime, ReflectionProbe::kRefreshViaScripting, Vector3f(1, 2, 3));
    a.m_BoxOffset = Vector3f(0.5f, 0, -1);
    a.m_BoxSize = Vector3f(4, -6, 2);
    a.m_Importance = 3;
    a.m_BlendDistance = 0.25f;
    a.m_BoxProjection = true;
    ReflectionProbe& b = ProbeOnObject("b", ReflectionProbe::kModeRealtime, ReflectionProbe::kRefreshViaScripting, Vector3f(-5, 0, 0));
    b.m_BoxSize = Vector3f(2, 2, 2);
    b.m_Importance = 1;
    b.m_BlendDistance = 1.5f;
    b.m_BoxProjection = false;
    b.m_IntensityMultiplier = 2.0f;
    // Takes the fields set above into the manager's records; the source reports those records and
    // the test uses the same indices.
    Manager().RebuildCullingData();
    ASSERT_GE(a.m_ManagerIndex, 0);
    ASSERT_GE(b.m_ManagerIndex, 0);

    const DeferredReflectionProbeSource source = GetDeferredReflectionProbeSource();
    ASSERT_NE(nullptr, source) << "the manager installs the probe source";
    dynamic_array<DeferredReflectionProbe> probes(kMemTempAlloc);
    source(probes);
    ASSERT_EQ(2u, probes.size());
    const ReflectionProbesCullingData& data = Manager().GetCullingData();
    struct Expected
    {
        const ReflectionProbe* probe;
        Vector3f position;
    };
    for (const Expected& e : {Expected{&a, Vector3f(1, 2, 3)}, Expected{&b, Vector3f(-5, 0, 0)}})
    {
        const ReflectionProbe& probe = *e.probe;
        // The source lists probes in manager order, so a probe's m_ManagerIndex also finds its
        // entry here, whichever probe was created first.
        const DeferredReflectionProbe& got = probes[(size_t)probe.m_ManagerIndex];
        const Vector3f centre = e.position + probe.m_BoxOffset;
        const Vector3f half(std::fabs(probe.m_BoxSize.x) * 0.5f, std::fabs(probe.m_BoxSize.y) * 0.5f, std::fabs(probe.m_BoxSize.z) * 0.5f);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_FLOAT_EQ(centre[k], got.boxCenter[k]);
            EXPECT_FLOAT_EQ(half[k], got.boxHalfSize[k]);
            // The position is passed separately from the box centre, and the two differ as soon as
            // a probe has an offset.
            EXPECT_FLOAT_EQ(e.position[k], got.position[k]);
        }
        EXPECT_EQ(probe.m_Importance, (int)got.importance);
        EXPECT_EQ(probe.m_BlendDistance, got.blendDistance);
        EXPECT_EQ(probe.m_BoxProjection, got.boxProjection);
        const ReflectionProbeData& record = data.probes[(size_t)probe.m_ManagerIndex];
        EXPECT_EQ(record.texture, (uint32_t)got.texture);
        EXPECT_EQ(record.hdrDecode.x, got.decodeValues.x);
    }
    // Probe b has an intensity of 2 and probe a keeps its default, so equal decode scales would
    // mean that one value was used for both.
    EXPECT_NE(probes[(size_t)a.m_ManagerIndex].decodeValues.x, probes[(size_t)b.m_ManagerIndex].decodeValues.x)
        << "each probe keeps its own intensity";

    // The same order as in TearDown: the pooled targets are released while the manager still
    // exists, then the manager goes.
    Manager().ReleaseFreeRenderContexts(true);
    CleanupReflectionProbes();
    EXPECT_EQ(nullptr, GetDeferredReflectionProbeSource()) << "no manager, no probe source";
    // TearDown dereferences the manager without a check, so one has to exist again before the test
    // ends.
    InitializeReflectionProbes();
}

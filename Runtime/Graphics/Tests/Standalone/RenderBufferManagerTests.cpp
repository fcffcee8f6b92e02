// The temporary render-texture and buffer pool on the recording device: reuse newest first, keys
// that differ in one field, names, ageing and the collection that destroys, the camera-sized
// requests, the sRGB rules, refused releases, textures destroyed behind the pool's back, and no
// allocation once warm. Own process: the pool, the device and the colour space are process-wide.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/EngineLifecycle.h"
#include "Runtime/Misc/PlayerLoopSteps.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"

#include <gtest/gtest.h>

#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Drives the pool through its public calls against a recording device. The fixture installs the
// device, the capability words and two query hooks, then creates the pool; tests borrow textures
// and buffers, release them, run collections and judge the result by pointer identity, instance
// IDs, counters and the device log. The hooks are plain functions that read the globals below, so
// a test changes the colour space or the camera by assigning to them, and SetUp resets them for
// the next test. Pool and device are process-wide, so each test has to leave through TearDown.
int g_ColorSpace = 0;
int TestColorSpace() { return g_ColorSpace; }

int g_CameraWidth = 0, g_CameraHeight = 0;
// A width of 0 stands for "no current camera": the query returns false and leaves the rectangle
// untouched. The offset 10, 20 is non-zero, so a size wrongly taken from the far edges would show.
bool TestCameraRect(RectInt* rect)
{
    if (g_CameraWidth == 0)
        return false;
    *rect = RectInt{10, 20, g_CameraWidth, g_CameraHeight};
    return true;
}

// Gives the default and the HDR default format different values, 0 and 2. The sRGB test needs them
// apart, since it expects the flag with 0 and not with 2.
class HDRRecordingDevice : public RecordingGfxDevice
{
public:
    int GetDefaultRTFormat() const override { return 0; }
    int GetDefaultHDRRTFormat() const override { return 2; }
};

class RenderBufferManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        // Logging stays off until a test turns it on just before the step it examines, which keeps
        // set-up calls out of the log.
        device.logging = false;
        // Every format may be a render target here.
        for (uint32_t& word : GetGraphicsCaps().formatUsage)
            word |= 0xFFFFu;
        GetGraphicsCaps().npotRenderTextureSupport = 2;
        g_ColorSpace = 0;
        SetActiveColorSpaceQuery(&TestColorSpace);
        g_CameraWidth = g_CameraHeight = 0;
        SetCurrentCameraPixelRectQuery(&TestCameraRect);
        // Comes last, so the pool starts with the device, capabilities and hooks already in place.
        InitRenderBufferManager();
    }

    // The pool goes first, while the device is still installed, because destroying pooled buffers
    // goes through the device. Only then are the hooks and the device pointers cleared.
    void TearDown() override
    {
        CleanupRenderBufferManager();
        SetCurrentCameraPixelRectQuery(nullptr);
        SetActiveColorSpaceQuery(nullptr);
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }

    static RenderBufferManager& Pool() { return GetRenderBufferManager(); }
    // The plain request used by most tests: colour format 0, read/write 0 and one sample, with
    // only size and flags varying. Equal arguments therefore mean equal keys.
    static RenderTexture* Get(int w, int h, uint32_t flags = 0) { return Pool().GetTempBuffer(w, h, 0, 0, 0, flags, 1, 0); }
    // Looks the object up by instance ID, so a test can ask about a destroyed texture without
    // touching its old pointer. The ID has to be taken while the texture is still alive.
    static bool Alive(int id) { return Object::IDToPointer(id) != nullptr; }

    HDRRecordingDevice device;
};
}

TEST_F(RenderBufferManagerTest, EqualRequestsGetTwoTexturesAndTheLastReleasedComesBackFirst)
{
    RenderTexture* a = Get(256, 256);
    RenderTexture* b = Get(256, 256);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_NE(a, b);
    EXPECT_STREQ("TempBuffer 1 256x256", a->GetName());
    EXPECT_STREQ("TempBuffer 2 256x256", b->GetName());
    EXPECT_EQ(61, a->GetHideFlags());
    EXPECT_TRUE(a->IsCreated()) << "created at once without the delayed-creation flag";
    EXPECT_TRUE(a->IsTemporary());
    EXPECT_EQ(2, Pool().GetTextures().CountTakenTextures());

    // Released in the order a, b and expected back as b, a: the free list of a key is used as a
    // stack.
    Pool().ReleaseTempBuffer(a);
    Pool().ReleaseTempBuffer(b);
    EXPECT_EQ(2, Pool().GetTextures().CountFreeTextures());
    EXPECT_EQ(1u, Pool().GetTextures().GetFreeTextures().size()) << "both wait under one key";
    EXPECT_EQ(b, Get(256, 256)) << "newest first";
    EXPECT_EQ(a, Get(256, 256));
    // The counter numbers created textures, not requests, so four requests served by two textures
    // leave it at 2.
    EXPECT_EQ(2, Pool().GetTextures().GetTempBufferCounter());
    EXPECT_EQ(0u, Pool().GetTextures().GetFreeTextures().size()) << "a key goes with its last entry";
}

// After each case its texture goes back to the pool, so later requests face a growing set of near
// matches and must still miss them all. The creation counter proves the miss: ten cases take it
// from 1 to 11.
TEST_F(RenderBufferManagerTest, ARequestDifferingInOneFieldMakesANewTextureNamedWithTheNextCount)
{
    struct Case
    {
        const char* what;
        void (*change)(RenderTextureDescriptor&);
    };
    // The volumeDepth row has to change the dimension as well, so it differs from the base in two
    // fields. The later dimension row sets the same dimension with the base depth, and so differs
    // from the volumeDepth row by depth alone.
    const Case cases[] = {
        {"height", [](RenderTextureDescriptor& d) { d.height = 128; }},
        {"antiAliasing", [](RenderTextureDescriptor& d) { d.antiAliasing = 2; }},
        {"volumeDepth", [](RenderTextureDescriptor& d) { d.dimension = 5; d.volumeDepth = 3; }},
        {"colorFormat", [](RenderTextureDescriptor& d) { d.colorFormat = 2; }},
        {"depthFormat", [](RenderTextureDescriptor& d) { d.depthBufferFormat = 1; }},
        {"dimension", [](RenderTextureDescriptor& d) { d.dimension = 5; }},
        {"vrUsage", [](RenderTextureDescriptor& d) { d.vrUsage = 1; }},
        {"random-write flag", [](RenderTextureDescriptor& d) { d.flags |= RenderTextureCreationFlags::EnableRandomWrite; }},
        {"no-mip-generation flag", [](RenderTextureDescriptor& d) { d.flags &= ~RenderTextureCreationFlags::AutoGenerateMips; }},
        {"memoryless", [](RenderTextureDescriptor& d) { d.memoryless = kRTMemorylessDepth; }},
    };
    const RenderTextureDescriptor base = RenderBufferManager::MakeTempBufferDesc(256, 256, 1, 0, 0, 0, 0, 1, 0);
    // A copy is passed because GetTempBufferDesc takes the descriptor by reference and may write
    // the final size into it; `base` has to stay as it was for the cases.
    RenderTextureDescriptor first = base;
    RenderTexture* original = Pool().GetTempBufferDesc(first);
    ASSERT_NE(nullptr, original);
    EXPECT_STREQ("TempBuffer 1 256x256", original->GetName());
    Pool().ReleaseTempBuffer(original);
    int counter = 1;
    for (const Case& c : cases)
    {
        RenderTextureDescriptor d = base;
        c.change(d);
        RenderTexture* t = Pool().GetTempBufferDesc(d);
        ASSERT_NE(nullptr, t) << c.what;
        EXPECT_NE(original, t) << c.what;
        ++counter;
        EXPECT_EQ(counter, Pool().GetTextures().GetTempBufferCounter()) << c.what;
        // Built from the descriptor after the call, so it uses the final size: the height case
        // expects "TempBuffer 2 256x128".
        const std::string name = "TempBuffer " + std::to_string(counter) + " " + std::to_string(d.width) + "x" + std::to_string(d.height);
        EXPECT_EQ(name, t->GetName()) << c.what;
        Pool().ReleaseTempBuffer(t);
    }
    RenderTextureDescriptor again = base;
    EXPECT_EQ(original, Pool().GetTempBufferDesc(again)) << "the unchanged request still finds the first texture";
}

TEST_F(RenderBufferManagerTest, TempBufferFlagsMapOntoTheDescriptor)
{
    struct Case
    {
        uint32_t request;
        int dimension;
        uint32_t flags;
    };
    const uint32_t base = RenderTextureCreationFlags::AllowVerticalFlip | RenderTextureCreationFlags::AutoGenerateMips | RenderTextureCreationFlags::SRGB;
    // The expected flags are written as numbers, which pins the bit values themselves as well as
    // the mapping. When cube and array are both asked for, the cube wins and the dimension is 4.
    const Case cases[] = {
        {0, 2, base},
        {TempBufferFlags::kCube, 4, base},
        {TempBufferFlags::kTextureArray, 5, base},
        {TempBufferFlags::kCube | TempBufferFlags::kTextureArray, 4, base},
        {TempBufferFlags::kCreatedFromScript, 2, base | 0x20u},
        {TempBufferFlags::kForwardToDepthSurface, 2, base | 0x40u},
        {TempBufferFlags::kRandomWrite, 2, base | 0x10u},
        {TempBufferFlags::kDynamicScale, 2, base | 0x400u},
        {TempBufferFlags::kBindMS, 2, base | 0x800u},
        {TempBufferFlags::kMipMap, 2, base | 0x1u},
        {TempBufferFlags::kNoAutoGenerateMips, 2, base & ~0x2u},
    };
    for (const Case& c : cases)
    {
        const RenderTextureDescriptor d = RenderBufferManager::MakeTempBufferDesc(64, 32, 1, 2, 0, 0, c.request, 4, 0);
        EXPECT_EQ(c.dimension, d.dimension) << c.request;
        EXPECT_EQ(c.flags, d.flags) << c.request;
        EXPECT_EQ(2, d.shadowSamplingMode);
        EXPECT_EQ(0, d.vrUsage);
    }
    EXPECT_EQ(0u, RenderBufferManager::MakeTempBufferDesc(64, 32, 1, 2, 0, 1, 0, 4, 0).flags & RenderTextureCreationFlags::SRGB)
        << "read/write 1 is linear";

    // The free map hashes the descriptor's eleven words raw with the engine's seed.
    const RenderTextureDescriptor d = RenderBufferManager::MakeTempBufferDesc(64, 32, 1, 2, 0, 0, 0, 4, 0);
    // 44 bytes are eleven words of four. Hashing raw memory works only if the struct has no
    // padding and equal requests fill every word alike; a new field must change this number too.
    EXPECT_EQ(XXH32(&d, 44, 0x8F37154Bu), PlainKeyXXH32Hash<RenderTextureDescriptor>()(d));
}

TEST_F(RenderBufferManagerTest, AFreeTextureSurvivesFifteenCollectionsAndTheSixteenthDestroysIt)
{
    RenderTexture* kept = Get(64, 64);
    RenderTexture* aged = Get(32, 32);
    // Taken before the textures can be destroyed, since the pointers must not be read afterwards.
    const int keptID = kept->GetInstanceID(), agedID = aged->GetInstanceID();
    Pool().ReleaseTempBuffer(kept);
    Pool().ReleaseTempBuffer(aged);
    // Both textures are released at frame 0 and each collection advances the frame by one. After
    // 15 collections the untouched one has age 15, which equals the limit and is still allowed; at
    // 16 it exceeds the limit and goes.
    for (int i = 0; i < 15; ++i)
    {
        Pool().GarbageCollect(15);
        // True after the tenth collection, so the second release is stamped with frame 10 and this
        // texture outlives the other by ten collections.
        if (i == 9)
        {
            // Asked for again in between: its age starts over at its next release.
            ASSERT_EQ(kept, Get(64, 64));
            Pool().ReleaseTempBuffer(kept);
        }
    }
    EXPECT_TRUE(Alive(agedID));
    EXPECT_TRUE(Alive(keptID));
    Pool().GarbageCollect(15);
    EXPECT_FALSE(Alive(agedID)) << "destroyed by the 16th collection after its release";
    EXPECT_TRUE(Alive(keptID));
    EXPECT_EQ(1, Pool().GetTextures().CountFreeTextures());
    EXPECT_EQ(16, Pool().GetTextures().GetCurrentFrame());

    // The player loop's per-frame step collects with 15 through the hook the pool installs.
    ASSERT_NE(nullptr, GetPlayerGraphicsServices().garbageCollectRenderBuffers);
    // Released again at collection 10: age 15 at collection 25, destroyed by the 26th.
    for (int i = 0; i < 9; ++i)
        GetPlayerGraphicsServices().garbageCollectRenderBuffers(15);
    EXPECT_TRUE(Alive(keptID));
    GetPlayerGraphicsServices().garbageCollectRenderBuffers(15);
    EXPECT_FALSE(Alive(keptID));
    EXPECT_EQ(0, Pool().GetTextures().CountFreeTextures());
}

// Entries under one key wait in release order, oldest first, so a collection can stop at the first
// entry within the limit. Here the older one is released at frame 0 and the newer at frame 3; at
// frame 6 their ages are 6 and 3 against a limit of 5.
TEST_F(RenderBufferManagerTest, AgeingOfAKeyStopsAtItsFirstYoungEntry)
{
    RenderTexture* older = Get(16, 16);
    RenderTexture* newer = Get(16, 16);
    const int olderID = older->GetInstanceID(), newerID = newer->GetInstanceID();
    Pool().ReleaseTempBuffer(older);
    for (int i = 0; i < 3; ++i)
        Pool().GarbageCollect(5);
    Pool().ReleaseTempBuffer(newer);
    for (int i = 0; i < 3; ++i)
        Pool().GarbageCollect(5);
    EXPECT_FALSE(Alive(olderID)) << "age 6";
    EXPECT_TRUE(Alive(newerID)) << "age 3";
    EXPECT_EQ(1, Pool().GetTextures().CountFreeTextures());
    // The key must still work after losing its front entry: the survivor is found, not a new
    // texture.
    EXPECT_EQ(newer, Get(16, 16));
}

TEST_F(RenderBufferManagerTest, ASceneLoadDestroysEveryFreeTextureAndBufferButNoLentOne)
{
    // Shares its size with free1, so both belong to the same key and only the lent state can tell
    // them apart.
    RenderTexture* lent = Get(64, 64);
    RenderTexture* free1 = Get(64, 64);
    RenderTexture* free2 = Get(8, 8);
    const int ids[3] = {lent->GetInstanceID(), free1->GetInstanceID(), free2->GetInstanceID()};
    Pool().ReleaseTempBuffer(free1);
    Pool().ReleaseTempBuffer(free2);
    GfxBuffer* buffer = Pool().GetBuffers().GetTempBuffer(256, kGfxBufferTargetVertex, 0);
    ASSERT_NE(nullptr, buffer);
    Pool().GetBuffers().ReleaseTempBuffer(buffer);
    // Switched on after the buffer was created and released, so what the log holds comes from the
    // clean-up call alone.
    device.logging = true;
    device.log.clear();

    // Called through the installed hook rather than on the pool, which also checks that
    // InitRenderBufferManager connected it.
    ASSERT_NE(nullptr, GetEngineGraphicsLifecycleServices().releasePooledRenderBuffers);
    GetEngineGraphicsLifecycleServices().releasePooledRenderBuffers();
    EXPECT_TRUE(Alive(ids[0]));
    EXPECT_FALSE(Alive(ids[1]));
    EXPECT_FALSE(Alive(ids[2]));
    EXPECT_EQ(0, Pool().GetTextures().CountFreeTextures());
    EXPECT_EQ(1, Pool().GetTextures().CountTakenTextures());
    EXPECT_EQ(0, Pool().GetBuffers().CountFreeBuffers());
    // The recording device names a buffer by its size, here the 256 requested above.
    EXPECT_NE(std::find(device.log.begin(), device.log.end(), "DeleteBuffer(buffer256)"), device.log.end());
}

TEST_F(RenderBufferManagerTest, SizesBelowOneComeFromTheCurrentCamera)
{
    struct Case
    {
        int width, height, flags;
        int wantWidth, wantHeight;
    };
    g_CameraWidth = 1334;
    g_CameraHeight = 750;
    // If either side is below 1, both come from the camera. A negative value divides the camera's
    // side: -2 gives 1334 / 2 = 667 and -3 gives 444, rounded down. A zero or positive value takes
    // the full side, so the 100 in {0, 100} is dropped in favour of 750. INT32_MIN is included
    // because it has no positive counterpart in 32 bits.
    const Case cases[] = {
        {-2, -2, 0, 667, 375},
        {0, 100, 0, 1334, 750},
        {512, 0, 0, 1334, 750},
        {-3, 0, 0, 444, 750},
        {INT32_MIN, -1, 0, 1, 750}, // a divisor larger than the camera: raised to 1
    };
    for (const Case& c : cases)
    {
        RenderTexture* t = Get(c.width, c.height, c.flags);
        ASSERT_NE(nullptr, t) << c.width << "x" << c.height;
        EXPECT_EQ(c.wantWidth, t->GetDescriptor().width) << c.width << "x" << c.height;
        EXPECT_EQ(c.wantHeight, t->GetDescriptor().height) << c.width << "x" << c.height;
        Pool().ReleaseTempBuffer(t);
    }
    EXPECT_EQ(nullptr, Get(0, 0, TempBufferFlags::kCube)) << "a cube is never camera-sized";
    RenderTextureDescriptor d = RenderBufferManager::MakeTempBufferDesc(-2, -2, 1, 0, 0, 0, 0, 1, 0);
    RenderTexture* t = Pool().GetTempBufferDesc(d);
    EXPECT_EQ(667, d.width) << "the caller sees the final size";
    Pool().ReleaseTempBuffer(t);

    g_CameraWidth = 0;
    // Remembered so the check after the block can show that refused requests use up no texture
    // number.
    const int counter = Pool().GetTextures().GetTempBufferCounter();
    {
        LogCapture log; // refusals are silent
        EXPECT_EQ(nullptr, Get(0, 64)) << "no current camera";
        EXPECT_EQ(nullptr, Get(100, 100, TempBufferFlags::kCube)) << "not a power of two";
        EXPECT_EQ(nullptr, Get(64, 32, TempBufferFlags::kCube)) << "not square";
        EXPECT_EQ(nullptr, Pool().GetTempBuffer(64, 64, 0, 0, 0, 0, 0, 0)) << "no samples";
    }
    EXPECT_EQ(counter, Pool().GetTextures().GetTempBufferCounter());
    // The same flag with a square power-of-two size succeeds, so the refusals above were about the
    // size and not the flag.
    RenderTexture* cube = Get(64, 64, TempBufferFlags::kCube);
    ASSERT_NE(nullptr, cube);
    EXPECT_EQ(4, cube->GetDescriptor().dimension);
    Pool().ReleaseTempBuffer(cube);
}

// The flag needs three things together: colour space 1, read/write 0, and a format other than 2 or
// 9. The first three rows fail on the colour space, the last on read/write, and the rows with 9
// and 2 on the format.
TEST_F(RenderBufferManagerTest, OnlyLinearProjectsGetSRGBTemporariesAndNeverInTheHDRFormat)
{
    struct Case
    {
        int colorSpace, colorFormat, readWrite;
        bool sRGB;
    };
    const Case cases[] = {
        {0, 0, 0, false}, {0, 7, 0, false}, {0, 9, 0, false},
        {1, 7, 0, true},  {1, 9, 0, false}, {1, 2, 0, false}, {1, 0, 0, true}, {1, 7, 1, false},
    };
    for (const Case& c : cases)
    {
        // Changed between requests on a live pool, so the colour space has to be asked for again
        // each time and not remembered from start-up.
        g_ColorSpace = c.colorSpace;
        RenderTexture* t = Pool().GetTempBuffer(32, 32, 0, c.colorFormat, c.readWrite, 0, 1, 0);
        ASSERT_NE(nullptr, t);
        EXPECT_EQ(c.sRGB, (t->GetDescriptor().flags & RenderTextureCreationFlags::SRGB) != 0)
            << "space " << c.colorSpace << " format " << c.colorFormat << " rw " << c.readWrite;
        EXPECT_EQ(c.colorFormat, t->GetDescriptor().colorFormat) << "the key keeps 7 and 9";
        Pool().ReleaseTempBuffer(t);
    }
}

TEST_F(RenderBufferManagerTest, ReleasesOfForeignOrAlreadyReleasedTexturesAreRefused)
{
    // Created directly and not by the pool, so it lacks the temporary mark that a release looks
    // for. The refusal leaves it alive, and the test destroys it itself.
    RenderTexture* own = CreateObjectFromCode<RenderTexture>();
    own->AwakeFromLoad(kAwakeFromLoadDefault);
    {
        LogCapture log;
        log.Expect(kLogTypeError, "Attempting to release a non-temporary RenderTexture as a temporary texture.");
        Pool().ReleaseTempBuffer(own);
    }
    EXPECT_EQ(0, Pool().GetTextures().CountFreeTextures());
    DestroySingleObject(own);
    // Null is ignored: the free count stays 0, as the counts further down confirm.
    Pool().ReleaseTempBuffer(nullptr);

    RenderTexture* t = Get(32, 32);
    // Stays lent during the double release, so the check can see that the taken count is left at
    // 1.
    RenderTexture* other = Get(32, 32);
    Pool().ReleaseTempBuffer(t);
    {
        LogCapture log;
        log.Expect(kLogTypeError, "Attempting to release a temporary RenderTexture that was already released.");
        Pool().ReleaseTempBuffer(t);
    }
    EXPECT_EQ(1, Pool().GetTextures().CountFreeTextures()) << "the free list still holds it once";
    EXPECT_EQ(1, Pool().GetTextures().CountTakenTextures());
    Pool().ReleaseTempBuffer(other);
    // Taking both textures back empties the pool. Had the second release stored `t` twice, an
    // entry would remain and the same texture could be lent to two users.
    EXPECT_EQ(other, Get(32, 32));
    EXPECT_EQ(t, Get(32, 32));
    EXPECT_EQ(0, Pool().GetTextures().CountFreeTextures());
}

TEST_F(RenderBufferManagerTest, ATextureDestroyedElsewhereLeavesThePoolConsistent)
{
    RenderTexture* free1 = Get(32, 32);
    RenderTexture* free2 = Get(32, 32);
    RenderTexture* lent = Get(32, 32);
    Pool().ReleaseTempBuffer(free1);
    Pool().ReleaseTempBuffer(free2);
    // As the newest entry it would be the next one handed out, so a pool that kept it would return
    // a dead pointer below. Destroying `lent` tests the same for the taken set.
    DestroySingleObject(free2); // the newest free one
    DestroySingleObject(lent);
    EXPECT_EQ(1, Pool().GetTextures().CountFreeTextures());
    EXPECT_EQ(0, Pool().GetTextures().CountTakenTextures());
    EXPECT_EQ(free1, Get(32, 32));
    Pool().ReleaseTempBuffer(free1);
    // Twenty collections pass the limit of 15 for the remaining texture and would also walk over
    // any stale entry left behind.
    for (int i = 0; i < 20; ++i)
        Pool().GarbageCollect(15);
    EXPECT_EQ(0, Pool().GetTextures().CountFreeTextures());
}

TEST_F(RenderBufferManagerTest, AReusedTextureGetsDefaultSamplingAndDiscardsContentsWhenDelayed)
{
    RenderTexture* t = Get(32, 32);
    // Three values that differ from the defaults checked below, so the next request has to reset
    // them actively.
    t->SetFilterMode(2);
    t->SetWrapMode(0);
    t->SetAnisoLevel(4);
    Pool().ReleaseTempBuffer(t);
    ASSERT_EQ(t, Get(32, 32));
    EXPECT_EQ(1, t->GetFilterMode());
    EXPECT_EQ(1, t->GetWrapModeU());
    EXPECT_EQ(1, t->GetSettings().m_WrapV);
    EXPECT_EQ(0, t->GetAnisoLevel());
    EXPECT_TRUE(t->IsCreated()) << "a released texture keeps its surfaces";
    Pool().ReleaseTempBuffer(t);

    RenderTexture* delayed = Get(16, 16, TempBufferFlags::kCreatedFromScript);
    EXPECT_FALSE(delayed->IsCreated()) << "made on first use";
    // Created by hand because this flag delays creation; the reuse below then finds surfaces whose
    // contents can be discarded.
    ASSERT_TRUE(delayed->Create());
    Pool().ReleaseTempBuffer(delayed);
    device.logging = true;
    device.log.clear();
    ASSERT_EQ(delayed, Get(16, 16, TempBufferFlags::kCreatedFromScript));
    int discards = 0;
    // Searching backwards from position 0 can only match at the start, so this is a prefix test,
    // and the comparison adds 1 for each line that passes.
    for (const std::string& line : device.log)
        discards += line.rfind("DiscardContents(", 0) == 0;
    EXPECT_EQ(2, discards) << "colour and depth";
}

TEST_F(RenderBufferManagerTest, BuffersAreKeyedBySizeTargetAndFlagsAndAgedSeparately)
{
    RenderBufferManager::Buffers& buffers = Pool().GetBuffers();
    // The three requests share the size 128. The second differs from the first only in target and
    // the third only in flags, so a key that ignored either would hand back the wrong buffer.
    GfxBuffer* a = buffers.GetTempBuffer(128, kGfxBufferTargetVertex, 0);
    GfxBuffer* b = buffers.GetTempBuffer(128, kGfxBufferTargetIndex, 0);
    GfxBuffer* c = buffers.GetTempBuffer(128, kGfxBufferTargetVertex, 4);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(128u, a->desc.size);
    EXPECT_EQ(1u, a->desc.usage);
    buffers.ReleaseTempBuffer(a);
    buffers.ReleaseTempBuffer(b);
    buffers.ReleaseTempBuffer(c);
    EXPECT_EQ(3, buffers.CountFreeBuffers());
    EXPECT_EQ(c, buffers.GetTempBuffer(128, kGfxBufferTargetVertex, 4));
    EXPECT_EQ(a, buffers.GetTempBuffer(128, kGfxBufferTargetVertex, 0));
    buffers.ReleaseTempBuffer(a);
    buffers.ReleaseTempBuffer(c);
    // Textures and buffers count their collections apart.
    Pool().GetTextures().GarbageCollect(15);
    // The texture collection just run must not advance the buffers' own frame count, or they would
    // age twice as fast when the pool collects both.
    EXPECT_EQ(0, buffers.GetCurrentFrame());
    device.logging = true;
    // The buffers were released at frame 0, so the sixteenth collection is the first to find an
    // age above 15, the same rule as for textures.
    for (int i = 0; i < 16; ++i)
        buffers.GarbageCollect(15);
    EXPECT_EQ(0, buffers.CountFreeBuffers());
    int deletes = 0;
    // All three carry the same log name because it holds only the size; the count, not the name,
    // shows that each was deleted.
    for (const std::string& line : device.log)
        deletes += line == "DeleteBuffer(buffer128)";
    EXPECT_EQ(3, deletes);
}

TEST_F(RenderBufferManagerTest, AWarmPoolAllocatesNothing)
{
    // Warm-up: three sizes, two at once of one of them.
    for (int round = 0; round < 2; ++round)
    {
        // The measured loop repeats exactly these sizes and this release order. A size missing
        // here would be created during the measurement and counted as an allocation.
        RenderTexture* a = Get(64, 64);
        RenderTexture* b = Get(64, 64);
        RenderTexture* c = Get(32, 16);
        Pool().ReleaseTempBuffer(c);
        Pool().ReleaseTempBuffer(b);
        Pool().ReleaseTempBuffer(a);
        GfxBuffer* buffer = Pool().GetBuffers().GetTempBuffer(64, kGfxBufferTargetVertex, 0);
        Pool().GetBuffers().ReleaseTempBuffer(buffer);
        Pool().GarbageCollect(15);
    }
    const int counter = Pool().GetTextures().GetTempBufferCounter();
    const int live = RenderTexture::GetLiveRenderTextureCount();
    // Read last, after the other two values, so nothing but the loop falls inside the measurement.
    // The count is per thread, which keeps other threads' allocations out of it.
    const uint64_t allocations = MemoryManager::GetThreadAllocationCount();
    for (int frame = 0; frame < 100; ++frame)
    {
        // Lending the last entry of a key removes the key, and releasing adds it again, so every
        // frame also tests that this bookkeeping reuses its memory.
        RenderTexture* a = Get(64, 64);
        RenderTexture* b = Get(64, 64);
        RenderTexture* c = Get(32, 16);
        Pool().ReleaseTempBuffer(c);
        Pool().ReleaseTempBuffer(b);
        Pool().ReleaseTempBuffer(a);
        GfxBuffer* buffer = Pool().GetBuffers().GetTempBuffer(64, kGfxBufferTargetVertex, 0);
        Pool().GetBuffers().ReleaseTempBuffer(buffer);
        // Nothing is destroyed here, as each resource was released in the same frame and its age
        // stays far below 15.
        Pool().GarbageCollect(15);
    }
    EXPECT_EQ(allocations, MemoryManager::GetThreadAllocationCount());
    EXPECT_EQ(counter, Pool().GetTextures().GetTempBufferCounter());
    EXPECT_EQ(live, RenderTexture::GetLiveRenderTextureCount());
}

TEST_F(RenderBufferManagerTest, CleanupDestroysFreeAndLentTexturesAndForgetsTheManager)
{
    RenderTexture* lent = Get(32, 32);
    RenderTexture* free1 = Get(16, 16);
    const int lentID = lent->GetInstanceID(), freeID = free1->GetInstanceID();
    Pool().ReleaseTempBuffer(free1);
    GfxBuffer* buffer = Pool().GetBuffers().GetTempBuffer(32, kGfxBufferTargetVertex, 0);
    Pool().GetBuffers().ReleaseTempBuffer(buffer);
    // Unlike a scene load, this also destroys textures still lent out, so a borrower's pointer is
    // dead afterwards. Both hooks must be cleared too, or the player loop could call into a
    // manager that no longer exists.
    CleanupRenderBufferManager();
    EXPECT_FALSE(Alive(lentID));
    EXPECT_FALSE(Alive(freeID));
    EXPECT_EQ(nullptr, GetRenderBufferManagerPtr());
    EXPECT_EQ(nullptr, GetPlayerGraphicsServices().garbageCollectRenderBuffers);
    EXPECT_EQ(nullptr, GetEngineGraphicsLifecycleServices().releasePooledRenderBuffers);
    // Needed for the Pool() call below, and it leaves TearDown a manager to clean up as in the
    // other tests.
    InitRenderBufferManager();
    EXPECT_EQ(0, Pool().GetTextures().GetTempBufferCounter()) << "a new manager counts from 0";
}

TEST_F(RenderBufferManagerTest, ADescriptionTheDeviceRejectsStillGivesATextureWithoutSurfaces)
{
    // Low enough that both requests below exceed it: 3000 x 100, which is not a power of two and
    // is left at its size, and 4096 x 2048, which is.
    device.SetMaxRenderTextureSize(1024);
    RenderTexture* t = nullptr;
    {
        LogCapture log;
        log.Expect(kLogTypeError, "RenderTexture.Create failed: requested size is too large.");
        t = Get(3000, 100);
    }
    // The caller gets a texture object even though its surfaces could not be made, so a non-null
    // result does not mean it can be rendered to; IsCreated tells the difference.
    ASSERT_NE(nullptr, t);
    EXPECT_FALSE(t->IsCreated());
    EXPECT_TRUE(t->IsTemporary());
    Pool().ReleaseTempBuffer(t);
    // A power-of-two size above the limit is halved until the device takes it.
    RenderTexture* shrunk = Get(4096, 2048);
    ASSERT_NE(nullptr, shrunk);
    // Both sides are halved together, which keeps the proportions: 4096 x 2048, then 2048 x 1024,
    // then 1024 x 512.
    EXPECT_EQ(1024, shrunk->GetDescriptor().width);
    EXPECT_EQ(512, shrunk->GetDescriptor().height);
    EXPECT_STREQ("TempBuffer 2 1024x512", shrunk->GetName()) << "named with the final size";
    EXPECT_TRUE(shrunk->IsCreated());
    Pool().ReleaseTempBuffer(shrunk);
    EXPECT_EQ(shrunk, Get(4096, 2048)) << "the same request finds the shrunk texture";
    device.SetMaxRenderTextureSize(16384);
}

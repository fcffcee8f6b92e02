// The vendor-workaround table driven by fake renderer strings (answered by the call-counting
// wrapper in place of the driver's), timer queries and the device's buffer list.

#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "Runtime/Testing/LogCapture.h"

#include <algorithm>

using namespace glestest;

namespace
{
// Pairs a printable name with a pointer to a bool member of GraphicsCapsGLES, so that a whole caps
// section can be turned into a list of words and a failed comparison names the flags that differ.
struct VendorFlagGLES
{
    const char* name;
    bool GraphicsCapsGLES::*flag;
};
// The row order matters: SetFlags emits names in this order and the cases compare whole vectors,
// so every expected list must follow it. A new row also has to be added to each case whose
// detection sets that flag.
const VendorFlagGLES kVendorFlagsGLES[] = {
    {"isLLVMPipe", &GraphicsCapsGLES::isLLVMPipe},
    {"isPowerVR", &GraphicsCapsGLES::isPowerVR},
    {"isMali", &GraphicsCapsGLES::isMali},
    {"isAdreno", &GraphicsCapsGLES::isAdreno},
    {"isTegra", &GraphicsCapsGLES::isTegra},
    {"isNvidia", &GraphicsCapsGLES::isNvidia},
    {"isAMD", &GraphicsCapsGLES::isAMD},
    {"isVivante", &GraphicsCapsGLES::isVivante},
    {"isLowEndES2", &GraphicsCapsGLES::isLowEndES2},
    {"vivanteWorkaround", &GraphicsCapsGLES::vivanteWorkaround},
    {"bindBuffersToOwnTarget", &GraphicsCapsGLES::bindBuffersToOwnTarget},
    {"hasTextureSwizzle", &GraphicsCapsGLES::hasTextureSwizzle},
    {"hasETC2", &GraphicsCapsGLES::hasETC2},
};

// Detection run again on the device's context, with the renderer and vendor strings replaced.
GraphicsCapsGLES DetectWithFakeStrings(GfxDeviceGLES& d, const char* renderer, const char* vendor)
{
    // The replacement strings have to be in place before InitCapsGLES runs, as that is where they
    // are read. Everything else detection asks for still comes from the real driver.
    CallCounterGLES counter(d.GetApi().gl);
    counter.OverrideString(GL_RENDERER, renderer);
    counter.OverrideString(GL_VENDOR, vendor);
    GraphicsCapsGLES caps;
    GraphicsCaps shared;
    // Detection takes the level by pointer, so it gets a local copy and anything it writes there
    // is dropped on return.
    int level = d.GetLevel();
    // Detection publishes the section it fills: the device's own goes back afterwards.
    GraphicsCapsGLES* const published = GetGraphicsCapsGLES();
    InitCapsGLES(d.GetApi(), caps, &level, shared);
    // The section filled above is a local, so a pointer to it left published would dangle once
    // this function returns.
    SetGraphicsCapsGLES(published);
    EXPECT_EQ(renderer, caps.rendererString);
    return caps;
}

std::vector<std::string> SetFlags(const GraphicsCapsGLES& caps)
{
    std::vector<std::string> names;
    for (const VendorFlagGLES& f : kVendorFlagsGLES)
        if (caps.*(f.flag))
            names.push_back(f.name);
    return names;
}
}

TEST(GfxDeviceGLESVendors, TheWorkaroundTableFollowsTheRendererAndVendorStrings)
{
    // The level is an input to detection as well as the strings: "Mali-400 MP" is low-end at ES2,
    // while at ES3 it is not and has swizzle and ETC2 instead. Hence one device for each level.
    std::unique_ptr<GfxDeviceGLES> es2 = MakeDevice(kGLLevelES2, 4, 4);
    std::unique_ptr<GfxDeviceGLES> es3 = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(es2, nullptr);
    ASSERT_NE(es3, nullptr);
    struct Case
    {
        GfxDeviceGLES* device;
        const char* renderer;
        const char* vendor;
        // The complete set of table flags expected to be true; a flag left out is thereby expected
        // to be false.
        std::vector<std::string> flags;
    };
    // The two AMD rows differ on purpose: the HD 3850 has neither swizzle nor ETC2, the R9 200
    // lacks only ETC2. One renderer may also set several vendor flags, as Tegra does with
    // isNvidia.
    const Case cases[] = {
        {es3.get(), "llvmpipe (LLVM 15.0.6, 256 bits)", "Mesa", {"isLLVMPipe", "hasTextureSwizzle", "hasETC2"}},
        {es3.get(), "Mali-T880", "ARM", {"isMali", "bindBuffersToOwnTarget", "hasTextureSwizzle", "hasETC2"}},
        {es3.get(), "Mali-400 MP", "ARM", {"isMali", "bindBuffersToOwnTarget", "hasTextureSwizzle", "hasETC2"}},
        {es2.get(), "Mali-400 MP", "ARM", {"isMali", "isLowEndES2", "bindBuffersToOwnTarget"}},
        {es2.get(), "NVIDIA Tegra 3", "NVIDIA Corporation", {"isTegra", "isNvidia", "isLowEndES2"}},
        {es3.get(), "Adreno (TM) 330", "Qualcomm", {"isAdreno", "hasTextureSwizzle", "hasETC2"}},
        {es3.get(), "AMD Radeon HD 3850", "ATI Technologies Inc.", {"isAMD"}},
        {es3.get(), "AMD Radeon R9 200", "ATI Technologies Inc.", {"isAMD", "hasTextureSwizzle"}},
        {es3.get(), "GC2000 core", "Vivante Corporation", {"isVivante", "vivanteWorkaround", "hasTextureSwizzle", "hasETC2"}},
        {es3.get(), "PowerVR Rogue GE8320", "Imagination Technologies", {"isPowerVR", "hasTextureSwizzle", "hasETC2"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.renderer) + " at level " + std::to_string(c.device->GetLevel()));
        EXPECT_EQ(c.flags, SetFlags(DetectWithFakeStrings(*c.device, c.renderer, c.vendor)));
    }
    // The device's own detection saw the real driver.
    EXPECT_TRUE(es3->GetCaps().isLLVMPipe);
    // PowerVR was the last row run, so a fake result that leaked into the device's own caps would
    // show here.
    EXPECT_FALSE(es3->GetCaps().isPowerVR);
}

TEST(GfxDeviceGLESVendors, WorkaroundsChangeWhatTheDeviceCallsUnderAFakeRenderer)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    GLInterfaceGLES& api = d->GetApi();
    // Overwrites the device's live caps, so its later calls take the paths of the named renderer
    // until the next redetect, while the real driver still executes them. The vendor string is
    // neutral, which leaves recognition to the renderer string alone.
    auto redetect = [&](const char* renderer) { d->GetWritableCaps() = DetectWithFakeStrings(*d, renderer, "Vendor"); };
    GfxBufferDesc desc{64, kGfxBufferTargetVertex, 0, 0, 16, 0};
    const std::vector<uint8_t> bytes(64, 7);

    // Buffer updates: the copy-write target normally, the buffer's own target on Mali.
    GfxBuffer* plain = d->CreateBuffer(desc);
    d->InitializeBuffer(plain, bytes.data(), 0);
    const uint32_t plainName = static_cast<GfxBufferGLES*>(plain)->Name();
    // The upload leaves its buffer bound, so the binding that holds its name tells which target
    // was used.
    EXPECT_EQ(plainName, api.GetBufferBinding(kGLBufferCopyWrite));
    redetect("Mali-G72");
    GfxBuffer* mali = d->CreateBuffer(desc);
    d->InitializeBuffer(mali, bytes.data(), 0);
    const uint32_t maliName = static_cast<GfxBufferGLES*>(mali)->Name();
    EXPECT_EQ(maliName, api.GetBufferBinding(kGLBufferArray));
    EXPECT_NE(maliName, api.GetBufferBinding(kGLBufferCopyWrite));
    d->DeleteBuffer(plain);
    d->DeleteBuffer(mali);

    // ETC2 on AMD is refused before any GL texture call.
    redetect("AMD Radeon HD 7700");
    {
        // One 4x4 block of ETC2 RGB takes 8 bytes, so the size is right and the refusal must come
        // from the format.
        const std::vector<uint8_t> block(8, 0);
        TextureID t = CreateTextureID();
        CallCounterGLES counter(api.gl);
        LogCapture log;
        EXPECT_FALSE(d->UploadTextureGLES(t, block.data(), block.size(), 4, 4, kGraphicsFormatETC2_RGB, 1));
        EXPECT_EQ(1u, log.Count(kLogTypeError));
        // Both counts are unsigned, so a zero sum means that neither function was called.
        EXPECT_EQ(0u, counter.Count("glGenTextures") + counter.Count("glCompressedTexSubImage2D"));
        FreeTextureID(t);
    }

    // Timer queries are switched off on Adreno: no query call at all.
    redetect("llvmpipe");
    // Detection under the llvmpipe name first drops the AMD result and shows whether this driver
    // offers timer queries at all. Without that, the false values under Adreno would prove
    // nothing.
    const bool timers = d->GetCaps().hasDisjointTimerQuery;
    redetect("Adreno (TM) 540");
    EXPECT_FALSE(d->GetCaps().hasDisjointTimerQuery);
    EXPECT_FALSE(d->GetCaps().hasTimerQuery);
    {
        CallCounterGLES counter(api.gl);
        LogCapture log;
        EXPECT_EQ(0u, d->BeginTimerQueryGLES());
        EXPECT_EQ(1u, log.Count(kLogTypeError));
        EXPECT_EQ(0u, counter.Count("glGenQueries") + counter.Count("glBeginQuery"));
    }
    // The skip comes after the refusal checks, so those run on every driver.
    if (!timers)
        GTEST_SKIP() << "this driver has no disjoint timer queries, so the Adreno row changed nothing";
    EXPECT_TRUE(d->CheckErrors("vendors"));
}

TEST(GfxDeviceGLESTimers, ATimerQueryMeasuresGPUWorkAndMisuseIsRefused)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 64, 64);
    ASSERT_NE(d, nullptr);
    if (!d->GetCaps().hasDisjointTimerQuery)
        GTEST_SKIP() << "GL_EXT_disjoint_timer_query is not offered";
    const uint32_t query = d->BeginTimerQueryGLES();
    ASSERT_NE(0u, query);
    {
        LogCapture log;
        EXPECT_EQ(0u, d->BeginTimerQueryGLES()) << "one query at a time";
        uint64_t ns = 0;
        EXPECT_EQ(GfxDeviceGLES::kTimerQueryInvalid, d->GetTimerQueryResultGLES(query, &ns)) << "still running";
        // An id that is not the running query's: the call must log an error and leave the real
        // query running, since it is ended properly further down.
        d->EndTimerQueryGLES(query + 1000);
        // One error for each misuse: the second begin, the early result read and the end with a
        // wrong id.
        EXPECT_EQ(3u, log.Count(kLogTypeError));
    }
    // Work for the GPU between begin and end, so that the measured time can be above zero.
    for (int i = 0; i < 20; ++i)
        d->Clear(kGfxClearAll, ColorRGBAf(i / 20.0f, 0, 0, 1), 1.0f, 0);
    d->EndTimerQueryGLES(query);
    uint64_t ns = 0;
    const GfxDeviceGLES::TimerQueryStatusGLES status = d->GetTimerQueryResultGLES(query, &ns, 5.0);
    ASSERT_NE(GfxDeviceGLES::kTimerQueryPending, status) << "bounded wait of five seconds";
    // A disjoint event on the GPU can make a measurement worthless, so the time is checked only
    // when the result is ready; only a result still pending after the wait fails the test.
    if (status == GfxDeviceGLES::kTimerQueryReady)
    {
        EXPECT_GT(ns, 0u);
    }
    d->DeleteTimerQueryGLES(query);
    // A new capture, so that the count below covers only the read after deletion.
    LogCapture log;
    EXPECT_EQ(GfxDeviceGLES::kTimerQueryInvalid, d->GetTimerQueryResultGLES(query, &ns)) << "deleted";
    EXPECT_EQ(1u, log.Count(kLogTypeError));
    EXPECT_TRUE(d->CheckErrors("timers"));
}

TEST(GfxDeviceGLESBufferList, BuffersWithStorageAreInTheDevicesListUntilDeleted)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    auto listed = [&] {
        std::vector<GfxBuffer*> all;
        d->ForEachRegisteredBuffer([&](GfxBuffer* b) { all.push_back(b); });
        return all;
    };
    // The device may hold buffers of its own, so all later counts are relative to this one.
    const size_t before = listed().size();
    GfxBufferDesc desc{64, kGfxBufferTargetVertex, 0, 0, 16, 0};
    const std::vector<uint8_t> bytes(64, 1);
    GfxBuffer* withData = d->CreateBuffer(desc);
    GfxBuffer* empty = d->CreateBuffer(desc);
    GfxBuffer* never = d->CreateBuffer(desc);
    EXPECT_EQ(before, listed().size()) << "creation alone gives no storage";
    d->InitializeBuffer(withData, bytes.data(), 0);
    // Null data still gives the buffer storage, so it is listed like the one with contents.
    d->InitializeBuffer(empty, nullptr, 0);
    std::vector<GfxBuffer*> all = listed();
    EXPECT_EQ(before + 2, all.size());
    EXPECT_NE(all.end(), std::find(all.begin(), all.end(), withData));
    EXPECT_NE(all.end(), std::find(all.begin(), all.end(), empty));
    d->InitializeBuffer(withData, bytes.data(), 0);
    EXPECT_EQ(before + 2, listed().size()) << "initialising again does not link twice";
    d->DeleteBuffer(withData);
    // This one never got storage, so deleting it must leave the list alone: of before + 2 entries
    // only withData goes, which leaves before + 1.
    d->DeleteBuffer(never);
    all = listed();
    EXPECT_EQ(before + 1, all.size());
    // The deleted buffer's pointer is only compared by value here, never dereferenced.
    EXPECT_EQ(all.end(), std::find(all.begin(), all.end(), withData));
    d->DeleteBuffer(empty);
    EXPECT_EQ(before, listed().size());
}

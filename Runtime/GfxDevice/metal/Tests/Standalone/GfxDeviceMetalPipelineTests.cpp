// Metal programs and pipeline states: program blob headers, run-time compilation per attachment
// remap, tessellation defaults, pipeline keys and the descriptors built from them, and the
// engine-to-Metal tables. The configured device and the device singleton are process-wide,
// hence an executable of its own.

#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramsMetal.h"
#include "Runtime/GfxDevice/metal/PipelineStateMetal.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Creates a Metal device on a fake GPU for the length of one test. Tests declare it before their
// programs and states, and since locals are destroyed in reverse order, those go before the device
// does.
struct PipelineFixture
{
    // Sole owner of the device. The two raw pointers below are looked up after creation and own
    // nothing, so they must not be used once this is reset.
    std::unique_ptr<GfxDevice> owned;
    GfxDeviceMetal* device = nullptr;
    mtl::Device* gpu = nullptr;

    // The config, hooks and cleared caps all have to be in place before the device is created.
    // Tests read the caps straight after construction, so clearing them any later would wipe what
    // creation filled in.
    explicit PipelineFixture(const mtl::FakeDeviceConfig& config = mtl::FakeDeviceConfig::F4F7())
    {
        mtl::SetFakeDeviceConfig(&config);
        SetMetalShellHooks(MetalShellHooks());
        GetGraphicsCaps() = GraphicsCaps();
        owned.reset(CreateGfxDeviceMetal());
        device = GetMetalDevice();
        gpu = GetMetalDeviceObject();
    }
    ~PipelineFixture()
    {
        // The device goes first, while the hooks it was created with are still set. The default
        // hooks are then put back because they outlive this object and would be seen by the next
        // test.
        owned.reset();
        SetMetalShellHooks(MetalShellHooks());
    }
    // The log also holds entries from device and program creation, so tests compare counts taken
    // before and after a step rather than relying on absolute numbers.
    int CountLog(const std::string& text) const { return (int)gpu->Log().Matching(text).size(); }
    // Builds the eleven-entry layout key: colour formats in 0 to 7, depth in 8, stencil in 9, and
    // samples with the colour count in 10. At most eight colours may be passed, because a ninth
    // would land in the depth entry.
    uint16_t Layout(std::vector<uint16_t> colors, uint16_t depth, uint16_t stencil, int samples)
    {
        // Colour entries that are not filled stay zero, so two calls with the same arguments give
        // identical keys.
        uint16_t key[11] = {};
        for (size_t i = 0; i < colors.size(); ++i)
            key[i] = colors[i];
        key[8] = depth;
        key[9] = stencil;
        // The sample count sits in the low byte and the number of colours in the high byte: one
        // colour at four samples gives 4 | (1 << 8) = 0x0104.
        key[10] = (uint16_t)(samples | (colors.size() << 8));
        return device->GetRenderTargetLayoutId(key);
    }
};

// Little-endian words, then raw bytes, as a blob.
struct BlobWriter
{
    std::vector<uint8_t> bytes;
    BlobWriter& Word(uint32_t w)
    {
        // Shifting writes the low byte first on a host of either byte order: 36 becomes 24 00 00
        // 00 in hex.
        for (int i = 0; i < 4; ++i)
            bytes.push_back((uint8_t)(w >> (8 * i)));
        return *this;
    }
    // The terminator is optional so that source text, whose end is the end of the blob, and
    // deliberately unterminated names can be written too.
    BlobWriter& Text(const std::string& s, bool nul = true)
    {
        bytes.insert(bytes.end(), s.begin(), s.end());
        if (nul)
            bytes.push_back(0);
        return *this;
    }
    // Fills with zeros up to an absolute size, not by an amount. A size below the current one
    // would cut bytes off, so the offset passed must lie at or past the end of the name: "vsmain"
    // at 36 ends at 43 and is padded to 44.
    BlobWriter& PadTo(size_t n)
    {
        bytes.resize(n, 0);
        return *this;
    }
    // Covers the bytes present at the time of the call, so finish the blob before asking for it.
    GfxBytes Bytes() const { return GfxBytes(bytes.data(), bytes.size()); }
};

// Attributes 0 and 3 leave a gap on purpose of the index checks: the position must appear at 0 and
// the colour at 3, not packed together. The half4 type shows up again in the test that draws
// without a declaration.
const char kPipelineVS[] =
    "struct VIn { float3 pos [[attribute(0)]]; half4 col [[attribute(3)]]; };\n"
    "vertex float4 vmain(VIn in [[stage_in]]) { return float4(in.pos, 1); }\n";
const char kPipelineFS[] = "fragment half4 fmain() { return half4(1); }\n";
// Has both kinds of tessellated input, per control point (attributes 0 and 1) and per patch
// (attribute 2), plus a kernel that is found without its name being passed in.
const char kPipelineTessVS[] =
    "struct CP { float3 p [[attribute(0)]]; half2 uv [[attribute(1)]]; };\n"
    "struct PIn { patch_control_point<CP> cps; float4 extra [[attribute(2)]]; };\n"
    "[[patch(triangle, 3)]] vertex float4 tmain(PIn in [[stage_in]]) { return 0; }\n"
    "kernel void patchKernel() { }\n";

// Needs a live device, so a fixture must exist first. The check is EXPECT and not ASSERT because
// ASSERT returns without a value and cannot be used in a function that returns one; on failure the
// program is still handed back.
std::unique_ptr<GpuProgramMetal> MakeProgram(int stage, const char* source, const char* entry)
{
    auto p = std::make_unique<GpuProgramMetal>();
    EXPECT_TRUE(p->CreateFromSource(stage, source, strlen(source), entry)) << entry;
    return p;
}
} // namespace

// Parses hand-written blobs and compares each header field. In the versioned forms word 1 is the
// header size, which is where the name starts, word 2 the version, word 3 the source offset, and
// the tessellation words follow.
TEST(GpuProgramMetalBlob, HeadersAreReadInEachForm)
{
    struct Case
    {
        const char* what;
        BlobWriter blob;
        bool ok;
        // Read only for rows with ok set. In the damaged rows the zeros and the empty name are
        // fillers that nothing is compared with.
        uint32_t sourceOffset, version, partition, winding, maxFactor, perGroup, bufferIndex;
        const char* entry;
    };
    std::vector<Case> cases;
    // Version 2: nine header words, the name at 36, the source after it.
    cases.push_back({"v2", BlobWriter().Word(kMetalProgramBlobMagic).Word(36).Word(2).Word(44).Word(1).Word(2).Word(5).Word(7).Word(9).Text("vsmain").PadTo(44).Text("src", false),
                     true, 44, 2, 1, 2, 5, 7, 9, "vsmain"});
    // Version 1: the ninth word belongs to the name, the buffer index reads as 0.
    cases.push_back({"v1", BlobWriter().Word(kMetalProgramBlobMagic).Word(32).Word(1).Word(40).Word(3).Word(1).Word(0).Word(0).Text("fs").PadTo(40).Text("src", false),
                     true, 40, 1, 3, 1, 0, 0, 0, "fs"});
    // Headerless: the first word is the source offset, the name follows it.
    cases.push_back({"headerless", BlobWriter().Word(12).Text("main").PadTo(12).Text("vertex", false), true, 12, 0, 0, 0, 0, 0, 0, "main"});
    // Damaged forms.
    cases.push_back({"cut header", BlobWriter().Word(kMetalProgramBlobMagic).Word(36).Word(2), false, 0, 0, 0, 0, 0, 0, 0, ""});
    // Eight words make 32 bytes, the full header length of version 1 but four short of version 2.
    // The length check therefore has to depend on the version word.
    cases.push_back({"v2 cut at 32", BlobWriter().Word(kMetalProgramBlobMagic).Word(36).Word(2).Word(44).Word(0).Word(0).Word(0).Word(0), false, 0, 0, 0, 0, 0, 0, 0, ""});
    // The source offset is 64 while the blob has 9 bytes: one word, then "main" with its
    // terminator.
    cases.push_back({"source past end", BlobWriter().Word(64).Text("main"), false, 0, 0, 0, 0, 0, 0, 0, ""});
    // The name starts at 36 and the source at 38, and there is no zero byte from 36 to the end at
    // 40, so an unbounded string read would run past the blob.
    cases.push_back({"name without end", BlobWriter().Word(kMetalProgramBlobMagic).Word(36).Word(2).Word(38).Word(0).Word(0).Word(0).Word(0).Word(0).Text("ab", false).Text("xy", false), false, 0, 0, 0, 0, 0, 0, 0, ""});
    // Two letters and a terminator are less than the one word that even the headerless form needs.
    cases.push_back({"three bytes", BlobWriter().Text("ab"), false, 0, 0, 0, 0, 0, 0, 0, ""});
    for (const Case& c : cases)
    {
        MetalProgramHeader h;
        std::string entry;
        EXPECT_EQ(ParseMetalProgramHeader(c.blob.bytes.data(), c.blob.bytes.size(), h, entry), c.ok) << c.what;
        // After a refused parse the contents of h and entry are not part of the contract, so they
        // are not looked at.
        if (!c.ok)
            continue;
        EXPECT_EQ(h.sourceOffset, c.sourceOffset) << c.what;
        EXPECT_EQ(h.version, c.version) << c.what;
        EXPECT_EQ(h.tessPartitionMode, c.partition) << c.what;
        EXPECT_EQ(h.tessWindingOrder, c.winding) << c.what;
        EXPECT_EQ(h.maxTessFactor, c.maxFactor) << c.what;
        EXPECT_EQ(h.patchesPerGroup, c.perGroup) << c.what;
        EXPECT_EQ(h.tessBufferIndex, c.bufferIndex) << c.what;
        EXPECT_EQ(entry, c.entry) << c.what;
    }
}

// A remap key holds eight 4-bit input entries in its low half and eight output entries in its high
// half. They become two macros placed in front of the unchanged source.
TEST(GpuProgramMetalSource, RemapMacrosAndFastMath)
{
    const std::string src = "fragment half4 f() { return 0; }";
    // The no-remap marker compiles the text as it stands.
    EXPECT_EQ(MetalSourceForRemap(src.data(), src.size(), kMetalNoAttachmentRemap), src);
    // Inputs keep their places, output 0 reads attachment 1: entry i is bits 4i..4i+3.
    const uint64_t key = 0x76543210ull | (1ull << 32);
    EXPECT_EQ(MetalSourceForRemap(src.data(), src.size(), key),
              "#define XLT_REMAP_I {0,1,2,3,4,5,6,7}\n#define XLT_REMAP_O {1,0,0,0,0,0,0,0}\n" + src);
    // The identity remap of a sub-pass is not the marker: it gets the macros.
    const uint64_t identity = 0x76543210ull | (0x76543210ull << 32);
    // Searching backwards from position 0 can match only at the start, so this is a "begins with"
    // test.
    EXPECT_EQ(MetalSourceForRemap(src.data(), src.size(), identity).rfind("#define XLT_REMAP_I {0,1,2,3,4,5,6,7}\n#define XLT_REMAP_O {0,1,2,3,4,5,6,7}\n", 0), 0u);

    const std::string plain = "vertex float4 v() { return 0; }";
    // The marker is longer than ten characters, so the last check below, which passes a length of
    // 10, ends inside it and must not see it even though the rest follows in memory.
    const std::string marked = "// ZOLVA_DISABLE_FASTMATH\n" + plain;
    EXPECT_TRUE(MetalFastMathFor(plain.data(), plain.size()));
    EXPECT_FALSE(MetalFastMathFor(marked.data(), marked.size()));
    // Only the given length is searched.
    EXPECT_TRUE(MetalFastMathFor(marked.data(), 10));
}

// Counts library compilations in the fake GPU's log to show that functions are cached per remap
// key. Comparing pointers alone would not reveal a needless compile.
TEST(GpuProgramMetalCompile, FunctionsAreCompiledOncePerRemapKey)
{
    PipelineFixture f;
    auto fs = MakeProgram(kGpuProgramStageFragment, kPipelineFS, "fmain");
    // Taken after the program is made, so the compile done at creation is already included.
    const int compiles = f.CountLog("newLibraryWithSource");
    auto base = fs->GetFunction(kMetalNoAttachmentRemap);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->name, "fmain");
    EXPECT_EQ(f.CountLog("newLibraryWithSource"), compiles) << "the no-remap function is kept from creation";
    const uint64_t remap = 0x76543210ull | (1ull << 32);
    auto remapped = fs->GetFunction(remap);
    ASSERT_NE(remapped, nullptr);
    EXPECT_NE(remapped, base);
    EXPECT_EQ(fs->GetFunction(remap), remapped);
    // Two requests for the remapped function add a single compile: the first builds it, the second
    // finds it.
    EXPECT_EQ(f.CountLog("newLibraryWithSource"), compiles + 1);
    EXPECT_EQ(fs->functions.size(), 2u);
}

// Each failing block sets up its log expectation before the call, because the errors are raised
// during creation. CreateFromBlob gives back an object even on failure, so callers test
// IsSupported rather than null.
TEST(GpuProgramMetalCompile, BlobProgramsCompileOrFailWithTheirMessages)
{
    PipelineFixture f;
    {
        // Headerless: the source from offset 12, entry "main".
        BlobWriter blob = BlobWriter().Word(12).Text("main").PadTo(12).Text("fragment half4 main() { return 0; }", false);
        std::unique_ptr<GpuProgramMetal> p(GpuProgramMetal::CreateFromBlob(kMetalProgramTypeFragment, blob.Bytes()));
        EXPECT_TRUE(p->IsSupported());
        EXPECT_EQ(p->stage, kGpuProgramStageFragment);
        EXPECT_EQ(p->backendTag, 2);
        EXPECT_EQ(p->entryName, "main");
        EXPECT_EQ(p->source, "fragment half4 main() { return 0; }");
    }
    {
        LogCapture log;
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("Metal: Failed to get shader entry point 'nope'"));
        // The source is valid but defines "main", not "nope", so it is the lookup of the entry
        // point that fails and not the compilation.
        BlobWriter blob = BlobWriter().Word(12).Text("nope").PadTo(12).Text("fragment half4 main() { return 0; }", false);
        std::unique_ptr<GpuProgramMetal> p(GpuProgramMetal::CreateFromBlob(kMetalProgramTypeVertex, blob.Bytes()));
        EXPECT_FALSE(p->IsSupported());
        EXPECT_TRUE(p->functions.empty()) << "failures are not stored";
    }
    {
        LogCapture log;
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("broken on purpose")).Times(2); // creation, then the retry below
        BlobWriter blob = BlobWriter().Word(8).Text("m").PadTo(8).Text("#error broken on purpose\nfragment half4 m() { return 0; }", false);
        std::unique_ptr<GpuProgramMetal> p(GpuProgramMetal::CreateFromBlob(kMetalProgramTypeFragment, blob.Bytes()));
        EXPECT_FALSE(p->IsSupported());
        // Counted after creation has failed once, so the difference below belongs to the retry
        // alone. As failures are not cached, a caller that keeps asking for a broken program pays
        // for a compile each time.
        const int compiles = f.CountLog("newLibraryWithSource");
        EXPECT_EQ(p->GetFunction(kMetalNoAttachmentRemap), nullptr);
        EXPECT_EQ(f.CountLog("newLibraryWithSource"), compiles + 1) << "a failed key is compiled again on the next request";
        // The source is printed for the reader of the log.
        EXPECT_NE(log.ConsoleText().find("#error broken on purpose"), std::string::npos);
    }
    {
        LogCapture log;
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("truncated"));
        // Only 12 bytes, but they begin with the magic word, so the blob is held to the versioned
        // header and not read as the headerless form.
        BlobWriter blob = BlobWriter().Word(kMetalProgramBlobMagic).Word(36).Word(2);
        const int compiles = f.CountLog("newLibraryWithSource");
        std::unique_ptr<GpuProgramMetal> p(GpuProgramMetal::CreateFromBlob(kMetalProgramTypeVertex, blob.Bytes()));
        EXPECT_FALSE(p->IsSupported());
        EXPECT_EQ(f.CountLog("newLibraryWithSource"), compiles) << "nothing is compiled from a cut blob";
    }
    {
        // Without code: an uncompiled program.
        std::unique_ptr<GpuProgramMetal> p(GpuProgramMetal::CreateFromBlob(kMetalProgramTypeVertex, GfxBytes()));
        EXPECT_EQ(p->stage, kGpuProgramStageVertex);
        EXPECT_TRUE(p->functions.empty());
    }
}

// Creation completes the tessellation fields of the header when the entry point is a patch
// function, and picks up the patch kernel from the same source.
TEST(GpuProgramMetalCompile, TessellationDefaultsAndPatchKernel)
{
    PipelineFixture f;
    ASSERT_TRUE(GetGraphicsCaps().metal.tessellation);
    struct Case { uint32_t maxFactor, perGroup, expectedFactor, expectedPerGroup; };
    // A maximum factor of 5 becomes 6 and 0 becomes 64, while 8 is kept. A group size of 0 becomes
    // 10, while 4 is kept.
    const Case cases[] = {{5, 0, 6, 10}, {0, 0, 64, 10}, {8, 4, 8, 4}};
    for (const Case& c : cases)
    {
        GpuProgramMetal p;
        // The header has to be filled before CreateFromSource, which reads these values and
        // replaces them with the ones expected below.
        p.header.maxTessFactor = c.maxFactor;
        p.header.patchesPerGroup = c.perGroup;
        ASSERT_TRUE(p.CreateFromSource(kGpuProgramStageVertex, kPipelineTessVS, strlen(kPipelineTessVS), "tmain"));
        EXPECT_EQ(p.header.maxTessFactor, c.expectedFactor) << c.maxFactor;
        EXPECT_EQ(p.header.patchesPerGroup, c.expectedPerGroup) << c.maxFactor;
        EXPECT_EQ(p.hasPatchKernel, 1);
        ASSERT_NE(p.GetPatchKernel(), nullptr);
        EXPECT_EQ(p.GetPatchKernel()->name, "patchKernel");
        // The program's name also labels its patch kernel where functions take labels.
        ASSERT_TRUE(GetGraphicsCaps().metal.objectLabels);
        // Naming comes after creation, so the label must reach a kernel that already exists.
        f.device->SetGpuProgramName(&p, "Water");
        EXPECT_EQ(p.label, "Water");
        EXPECT_EQ(p.GetPatchKernel()->label(), "Water");
    }
    // A vertex function without a patch type leaves the header as it is.
    GpuProgramMetal plain;
    // Here 0 stays 0 instead of turning into 64, which shows that the defaults depend on the
    // function having a patch type.
    ASSERT_TRUE(plain.CreateFromSource(kGpuProgramStageVertex, kPipelineVS, strlen(kPipelineVS), "vmain"));
    EXPECT_EQ(plain.header.maxTessFactor, 0u);
    EXPECT_EQ(plain.hasPatchKernel, 0);
}

// Keys are hashed and compared as raw memory. A constructor that left padding unset would make
// equal keys differ and defeat the pipeline cache.
TEST(MetalPipeKey, ConstructedKeysAreZeroedButForRemapAndStrides)
{
    metal::PipeKey k;
    EXPECT_EQ(k.attachmentRemap, kMetalNoAttachmentRemap);
    // The default stride must differ from 0, because a stride of 0 has a meaning of its own: the
    // stream holds per-draw data.
    for (uint8_t s : k.streamStrides)
        EXPECT_EQ(s, 255);
    // Bytes outside the named fields are zero, so equal keys hash alike.
    for (uint8_t r : k.reserved)
        EXPECT_EQ(r, 0);
    metal::PipeKey a, b;
    EXPECT_EQ(memcmp(&a, &b, sizeof(a)), 0);
    EXPECT_EQ(GfxGenericHash(&a, sizeof(a)), GfxGenericHash(&b, sizeof(b)));
    // Strides are part of the hashed bytes, so the same programs drawn with another stride lead to
    // a different key.
    b.streamStrides[2] = 12;
    EXPECT_NE(GfxGenericHash(&a, sizeof(a)), GfxGenericHash(&b, sizeof(b)));
}

// Builds one pipeline per row from the same programs and vertex declaration, varying target
// format, samples, blend state and strides, then reads the result back from the descriptor that
// the state carries.
TEST(MetalPipelineState, DescriptorsFollowTheKey)
{
    PipelineFixture f;
    auto vs = MakeProgram(kGpuProgramStageVertex, kPipelineVS, "vmain");
    auto fs = MakeProgram(kGpuProgramStageFragment, kPipelineFS, "fmain");
    // The fragment program's label is the one expected on the finished pipeline.
    fs->label = "Lit";
    // Channels 0 (position) and 3 (colour): position on stream 0, colour on stream 1.
    vs->vertexInputMask = (1 << 0) | (1 << 3);
    // An entry of -1 means the channel feeds no attribute. The two set afterwards map channel to
    // attribute index, and agree with the bits in vertexInputMask.
    for (int& m : vs->channelMap)
        m = -1;
    vs->channelMap[0] = 0;
    vs->channelMap[3] = 3;
    VertexChannelsInfo channels = {};
    // The values are stream, offset, format and dimension. {1, 4, 2, 4} is stream 1, byte 4,
    // format 2 with four components, which comes out as UChar4Normalized at offset 4.
    channels.channels[0] = {0, 0, 0, 3};
    channels.channels[3] = {1, 4, 2, 4};
    // The key stores this object's address, as it does for the programs and blend states, so they
    // all have to live as long as the loop that uses the key.
    VertexDeclarationMetal decl(channels);

    // The fields are source and destination colour factors, the same two for alpha, colour and
    // alpha operations, then the write mask. 1, 0 with operation 0 and mask 15 is a plain
    // overwrite that needs no blending.
    DeviceBlendState opaque = {};
    for (auto& rt : opaque.sourceState.renderTargets)
        rt = {1, 0, 1, 0, 0, 0, 15, 0};
    // Set here and inherited by the alpha state, so the single-sample rows show that the request
    // is ignored there, and only the four-sample row turns coverage on.
    opaque.sourceState.alphaToMask = 1;
    // Differs from opaque in its write mask, and has coverage off so that nothing but the mask can
    // be what enables blending.
    DeviceBlendState maskOnly = opaque;
    maskOnly.sourceState.renderTargets[0].writeMask = 7;
    maskOnly.sourceState.alphaToMask = 0;
    DeviceBlendState alpha = opaque;
    // Source alpha, one minus source alpha, subtract; a logical operation (20) adds.
    alpha.sourceState.renderTargets[0] = {5, 10, 1, 0, 1, 20, 15, 0};

    struct Case
    {
        const char* what;
        uint16_t colorFormat;
        int samples;
        const DeviceBlendState* blend;
        uint8_t stride0, stride1;
        bool alphaToCoverage, blending;
        uint32_t writeMask, srcRGB, dstRGB, rgbOp, alphaOp;
        const char* console;
    };
    // In the integer row the mask is expected to be 15 although the blend state asks for 7: once
    // blending is refused, the partial mask is dropped with it. The zero second stride in the mask
    // row exercises the constant-step layout.
    const Case cases[] = {
        {"one sample never covers by alpha", mtl::PixelFormatRGBA8Unorm, 1, &opaque, 16, 4, false, false, 15, 1, 0, 0, 0, nullptr},
        {"four samples cover by alpha", mtl::PixelFormatRGBA8Unorm, 4, &opaque, 16, 4, true, false, 15, 1, 0, 0, 0, nullptr},
        {"write mask alone blends One/Zero", mtl::PixelFormatRGBA8Unorm, 1, &maskOnly, 16, 0, false, true, 7, kMTLBlendFactorOne, kMTLBlendFactorZero, 0, 0, nullptr},
        {"integer target refuses blending", 73, 1, &maskOnly, 16, 4, false, false, 15, 1, 0, 0, 0, "Metal: Blending not supported for format 73\n"},
        {"alpha blending", mtl::PixelFormatBGRA8Unorm, 1, &alpha, 12, 4, false, true, 15, kMTLBlendFactorSourceAlpha, kMTLBlendFactorOneMinusSourceAlpha, kMTLBlendOperationSubtract, kMTLBlendOperationAdd, nullptr},
    };
    for (const Case& c : cases)
    {
        // A capture per row keeps the console text of one case from being counted in the next.
        LogCapture log;
        metal::PipeKey key;
        key.vertexProgram = vs.get();
        key.fragmentProgram = fs.get();
        key.vertexDeclaration = &decl;
        key.blendState = c.blend;
        key.renderTargetLayout = f.Layout({c.colorFormat}, mtl::PixelFormatDepth32Float, mtl::PixelFormatInvalid, c.samples);
        // Stream n is bound at buffer 3 + n, after the buffers the program uses itself, so
        // position is read from buffer 3 and colour from buffer 4.
        key.firstVertexBufferIndex = 3;
        key.streamStrides[0] = c.stride0;
        key.streamStrides[1] = c.stride1;
        std::shared_ptr<mtl::RenderPipelineState> state = vs->GetPipelineState(key);
        ASSERT_NE(state, nullptr) << c.what;
        const mtl::RenderPipelineDescriptor& d = state->descriptor;
        EXPECT_EQ(d.sampleCount, (uint32_t)c.samples) << c.what;
        EXPECT_EQ(d.depthAttachmentPixelFormat, mtl::PixelFormatDepth32Float) << c.what;
        EXPECT_EQ(d.alphaToCoverageEnabled, c.alphaToCoverage) << c.what;
        EXPECT_EQ(d.colorAttachments[0].pixelFormat, c.colorFormat) << c.what;
        EXPECT_EQ(d.colorAttachments[0].blendingEnabled, c.blending) << c.what;
        EXPECT_EQ(d.colorAttachments[0].writeMask, c.writeMask) << c.what;
        EXPECT_EQ(d.colorAttachments[0].sourceRGBBlendFactor, c.srcRGB) << c.what;
        EXPECT_EQ(d.colorAttachments[0].destinationRGBBlendFactor, c.dstRGB) << c.what;
        EXPECT_EQ(d.colorAttachments[0].rgbBlendOperation, c.rgbOp) << c.what;
        EXPECT_EQ(d.colorAttachments[0].alphaBlendOperation, c.alphaOp) << c.what;
        EXPECT_EQ(d.colorAttachments[1].pixelFormat, mtl::PixelFormatInvalid) << c.what;
        EXPECT_EQ(d.label, "Lit") << c.what;
        // Compared for equality, so the rows without a message also prove that nothing was
        // printed.
        EXPECT_EQ(log.ConsoleText(), c.console != nullptr ? c.console : "") << c.what;
        // Vertex layout: attributes at the program's indices, streams after the program's buffers.
        ASSERT_NE(d.vertexDescriptor, nullptr);
        // Refers into the descriptor held by state, so state has to stay alive through the checks
        // below.
        const mtl::VertexDescriptor& vd = *d.vertexDescriptor;
        EXPECT_EQ(vd.attributes[0].format, mtl::VertexFormatFloat3) << c.what;
        EXPECT_EQ(vd.attributes[0].bufferIndex, 3u) << c.what;
        EXPECT_EQ(vd.attributes[3].format, mtl::VertexFormatUChar4Normalized) << c.what;
        EXPECT_EQ(vd.attributes[3].offset, 4u) << c.what;
        EXPECT_EQ(vd.attributes[3].bufferIndex, 4u) << c.what;
        EXPECT_EQ(vd.layouts[3].stride, (uint32_t)c.stride0) << c.what;
        EXPECT_EQ(vd.layouts[3].stepFunction, 1u) << c.what;
        // A zero stride is per-draw data: stride 16, constant step.
        EXPECT_EQ(vd.layouts[4].stride, c.stride1 != 0 ? (uint32_t)c.stride1 : 16u) << c.what;
        EXPECT_EQ(vd.layouts[4].stepFunction, c.stride1 != 0 ? 1u : 0u) << c.what;
        EXPECT_EQ(vd.layouts[4].stepRate, c.stride1 != 0 ? 1u : 0u) << c.what;
        // The same key finds the same state without building it again.
        const int built = f.CountLog("newRenderPipelineState");
        EXPECT_EQ(vs->GetPipelineState(key), state) << c.what;
        EXPECT_EQ(f.CountLog("newRenderPipelineState"), built) << c.what;
    }
}

// A missing fragment program gives no pipeline; a missing vertex declaration still gives a usable
// one.
TEST(MetalPipelineState, MissingProgramsAndDeclarationlessDraws)
{
    PipelineFixture f;
    auto vs = MakeProgram(kGpuProgramStageVertex, kPipelineVS, "vmain");
    auto fs = MakeProgram(kGpuProgramStageFragment, kPipelineFS, "fmain");
    metal::PipeKey key;
    key.vertexProgram = vs.get();
    key.renderTargetLayout = f.Layout({mtl::PixelFormatBGRA8Unorm}, 0, 0, 1);
    const int built = f.CountLog("newRenderPipelineState");
    EXPECT_EQ(vs->GetPipelineState(key), nullptr) << "no fragment program";
    EXPECT_EQ(vs->GetPipelineState(key), nullptr);
    // Neither of the two requests reached the GPU, so the missing program is noticed before a
    // pipeline is built.
    EXPECT_EQ(f.CountLog("newRenderPipelineState"), built);

    // Without a declaration the function's own attributes are fed as constants from buffer 0.
    key.fragmentProgram = fs.get();
    // The same key object is used again with the fragment program filled in. The formats now come
    // from the shader's own types: half4 gives Half4, where a declaration could have supplied
    // UChar4Normalized.
    std::shared_ptr<mtl::RenderPipelineState> state = vs->GetPipelineState(key);
    ASSERT_NE(state, nullptr);
    const mtl::VertexDescriptor& vd = *state->descriptor.vertexDescriptor;
    EXPECT_EQ(vd.attributes[0].format, mtl::VertexFormatFloat3);
    EXPECT_EQ(vd.attributes[3].format, mtl::VertexFormatHalf4);
    EXPECT_EQ(vd.attributes[3].bufferIndex, 0u);
    EXPECT_EQ(vd.layouts[0].stride, 16u);
    EXPECT_EQ(vd.layouts[0].stepFunction, 0u);
    EXPECT_EQ(vd.layouts[0].stepRate, 0u);
}

// With tessellation the vertex layout is worked out from the function's input types. The
// declaration describes channel 0 only, yet attributes 1 and 2 are laid out as well.
TEST(MetalPipelineState, TessellatedLayoutAndFactors)
{
    PipelineFixture f;
    auto vs = std::make_unique<GpuProgramMetal>();
    // Set before creation, which reads the header. Partition mode and winding order arrive in the
    // descriptor unchanged.
    vs->header.maxTessFactor = 64;
    vs->header.tessPartitionMode = 2;
    vs->header.tessWindingOrder = 1;
    ASSERT_TRUE(vs->CreateFromSource(kGpuProgramStageVertex, kPipelineTessVS, strlen(kPipelineTessVS), "tmain"));
    auto fs = MakeProgram(kGpuProgramStageFragment, kPipelineFS, "fmain");
    VertexChannelsInfo channels = {};
    channels.channels[0] = {0, 0, 0, 3};
    VertexDeclarationMetal decl(channels);
    metal::PipeKey key;
    key.vertexProgram = vs.get();
    key.fragmentProgram = fs.get();
    key.vertexDeclaration = &decl;
    key.tessellated = 1;
    key.firstVertexBufferIndex = 2;
    key.renderTargetLayout = f.Layout({mtl::PixelFormatRGBA8Unorm}, 0, 0, 1);
    std::shared_ptr<mtl::RenderPipelineState> state = vs->GetPipelineState(key);
    ASSERT_NE(state, nullptr);
    const mtl::RenderPipelineDescriptor& d = state->descriptor;
    const mtl::VertexDescriptor& vd = *d.vertexDescriptor;
    // Control points: float3 at 0, half2 at 16 (running offset 20 rounded to the size 16).
    EXPECT_EQ(vd.attributes[0].format, mtl::VertexFormatFloat3);
    EXPECT_EQ(vd.attributes[0].offset, 0u);
    EXPECT_EQ(vd.attributes[1].format, mtl::VertexFormatHalf2);
    EXPECT_EQ(vd.attributes[1].offset, 16u);
    EXPECT_EQ(vd.attributes[1].bufferIndex, 2u);
    // The float3 takes 16 bytes and the half2 another 4, ending at 20; rounded up to a multiple of
    // 16 that gives a stride of 32.
    EXPECT_EQ(vd.layouts[2].stride, 32u);
    // In Metal 4 steps per patch control point, and the 3 expected for the next buffer steps per
    // patch.
    EXPECT_EQ(vd.layouts[2].stepFunction, 4u);
    // Building the pipeline also records both strides on the program.
    EXPECT_EQ(vs->controlPointStride, 32u);
    // Patch data in the next buffer.
    EXPECT_EQ(vd.attributes[2].bufferIndex, 3u);
    EXPECT_EQ(vd.layouts[3].stride, 16u);
    EXPECT_EQ(vd.layouts[3].stepFunction, 3u);
    EXPECT_EQ(vs->patchDataStride, 16u);
    // The header asks for 64, but the pipeline for this fake device is limited to 16.
    EXPECT_EQ(d.maxTessellationFactor, 16u);
    EXPECT_EQ(d.tessellationPartitionMode, 2u);
    EXPECT_EQ(d.tessellationOutputWindingOrder, 1u);
    EXPECT_EQ(d.tessellationFactorStepFunction, 1u);
}

TEST(MetalTables, DepthIsMirroredStencilIsNot)
{
    // Engine compares by meaning; Metal's: never 0, less 1, equal 2, less-equal 3, greater 4,
    // not-equal 5, greater-equal 6, always 7.
    constexpr uint32_t N = 0, L = 1, E = 2, LE = 3, G = 4, NE = 5, GE = 6, A = 7;
    // Indexed by the engine's compare value. Both 0 and 8 stand for "always", so a disabled test
    // lets everything pass.
    const uint32_t engineMeaning[9] = {A, N, L, E, LE, G, NE, GE, A};
    // Reversed depth swaps the sides of every ordered comparison.
    auto mirrored = [=](uint32_t m) -> uint32_t { return m == L ? G : m == G ? L : m == LE ? GE : m == GE ? LE : m; };
    // For c = 2, less, the depth table must give greater (4) and the stencil table less (1).
    // Equal, not-equal, never and always have no direction and are the same in both.
    for (uint8_t c = 0; c < 9; ++c)
    {
        EXPECT_EQ(MetalDepthCompareReversed(c), mirrored(engineMeaning[c])) << (int)c;
        EXPECT_EQ(MetalStencilCompare(c), engineMeaning[c]) << (int)c;
    }
    EXPECT_EQ(MetalStencilOperation(5), 5u);
    // 8 lies past Metal's last stencil operation, 7, and falls back to 0, which is keep.
    EXPECT_EQ(MetalStencilOperation(8), 0u);
}

TEST(MetalTables, VertexAndAttributeFormats)
{
    struct ChannelCase { uint8_t format, dimension; uint32_t expected; };
    // Four rows must give Invalid instead of a nearby format: 1x1 and 10x1, whose formats are
    // accepted only with more components, 13x2, which is past the table, and a channel of
    // dimension 0.
    const ChannelCase channels[] = {
        {0, 1, mtl::VertexFormatFloat}, {0, 4, mtl::VertexFormatFloat4}, {1, 1, mtl::VertexFormatInvalid}, {1, 2, mtl::VertexFormatHalf2},
        {2, 4, mtl::VertexFormatUChar4Normalized}, {3, 3, mtl::VertexFormatUChar3Normalized}, {4, 2, mtl::VertexFormatChar2Normalized},
        {5, 4, mtl::VertexFormatUShort4Normalized}, {6, 3, mtl::VertexFormatShort3Normalized}, {7, 2, mtl::VertexFormatUChar2},
        {8, 4, mtl::VertexFormatChar4}, {9, 3, mtl::VertexFormatUShort3}, {10, 1, mtl::VertexFormatInvalid}, {11, 1, mtl::VertexFormatUInt},
        {12, 4, mtl::VertexFormatInt4}, {13, 2, mtl::VertexFormatInvalid}, {0, 0, mtl::VertexFormatInvalid},
    };
    // The casts in the message matter: a uint8_t would be streamed as a character, not as a
    // number.
    for (const ChannelCase& c : channels)
        EXPECT_EQ(VertexFormatForChannel(ChannelInfo{0, 0, c.format, c.dimension}), c.expected) << (int)c.format << "x" << (int)c.dimension;

    EXPECT_EQ(VertexFormatForDataType(mtl::DataTypeHalf3), mtl::VertexFormatHalf3);
    EXPECT_EQ(VertexFormatForDataType(mtl::DataTypeUChar4), mtl::VertexFormatUChar4);
    EXPECT_EQ(VertexFormatForDataType(mtl::DataTypeHalf), mtl::VertexFormatInvalid);
    EXPECT_EQ(VertexFormatForDataType(mtl::DataTypeFloat4x4), mtl::VertexFormatInvalid);

    struct SizeCase { uint32_t type, size, format; };
    // Three-component types take the room of four: float3 is 16 bytes, half3 is 8 and bool3 is 4.
    // Matrices have a size but no vertex format.
    const SizeCase sizes[] = {
        {mtl::DataTypeFloat3, 16, mtl::VertexFormatFloat3}, {mtl::DataTypeHalf3, 8, mtl::VertexFormatHalf3},
        {mtl::DataTypeFloat3x3, 64, mtl::VertexFormatInvalid}, {mtl::DataTypeFloat4x4, 64, mtl::VertexFormatInvalid},
        {mtl::DataTypeFloat2x2, 16, mtl::VertexFormatInvalid}, {mtl::DataTypeBool3, 4, mtl::VertexFormatInvalid},
        {mtl::DataTypeUChar, 1, mtl::VertexFormatUChar}, {mtl::DataTypeShort2, 4, mtl::VertexFormatShort2}, {mtl::DataTypeNone, 0, mtl::VertexFormatInvalid},
    };
    for (const SizeCase& c : sizes)
    {
        // No row expects 999, so the check on format also proves that the call writes it,
        // including where the answer is Invalid.
        uint32_t format = 999;
        EXPECT_EQ(StageInputAttributeSize(c.type, format), c.size) << c.type;
        EXPECT_EQ(format, c.format) << c.type;
    }

    EXPECT_TRUE(IsBlendablePixelFormat(mtl::PixelFormatRGBA16Float));
    EXPECT_TRUE(IsBlendablePixelFormat(mtl::PixelFormatBGR10_XR));
    EXPECT_FALSE(IsBlendablePixelFormat(mtl::PixelFormatRGBA32Float));
    EXPECT_FALSE(IsBlendablePixelFormat(mtl::PixelFormatR32Uint));
    EXPECT_FALSE(IsBlendablePixelFormat(mtl::PixelFormatDepth32Float));
    EXPECT_EQ(MetalBlendFactorFor(9), kMTLBlendFactorSourceAlphaSaturated);
    EXPECT_EQ(MetalBlendFactorFor(6), kMTLBlendFactorOneMinusSourceColor);
    EXPECT_EQ(MetalBlendOperationFor(4), kMTLBlendOperationMax);
    // An operation without a Metal counterpart falls back to add, as the value 20 does in the
    // alpha blending case.
    EXPECT_EQ(MetalBlendOperationFor(35), kMTLBlendOperationAdd);
}

// The first argument selects the target type and the return value is the number of bytes written.
// Results are tightly packed in out, whose 12 bytes are just enough for three 4-byte values.
TEST(GpuProgramMetalValues, ValuesAreConvertedByType)
{
    const float values[3] = {0.5f, 1.0f, -2.75f};
    uint8_t out[12];
    ASSERT_EQ(ConvertMetalParameterValues(2, values, 3, out), 3u);
    // 0.5 tells a test against zero from a truncating cast, which would give 0.
    EXPECT_EQ(out[0], 1) << "a non-zero bool is 1";
    EXPECT_EQ(out[2], 1);
    const float zero = 0.0f;
    ConvertMetalParameterValues(2, &zero, 1, out);
    // The earlier conversion left 1 in this byte, so the 0 must have been written by the call just
    // made.
    EXPECT_EQ(out[0], 0);

    ASSERT_EQ(ConvertMetalParameterValues(3, values, 3, out), 6u);
    EXPECT_EQ(out[2] | (out[3] << 8), 0x3C00) << "half 1.0";
    EXPECT_EQ(out[0] | (out[1] << 8), 0x3800) << "half 0.5";
    // -2.75 is -1.375 * 2: sign 0x8000, exponent 16 << 10 = 0x4000 and fraction 0.375 * 1024 =
    // 0x180 add up to 0xC180.
    EXPECT_EQ(out[4] | (out[5] << 8), 0xC180) << "half -2.75";

    ASSERT_EQ(ConvertMetalParameterValues(4, values, 3, out), 6u);
    // The cast to int16_t brings the sign back after the bytes are joined as an int. Rounding down
    // would have given -3.
    EXPECT_EQ((int16_t)(out[4] | (out[5] << 8)), -2) << "int16 truncates";

    // These three types share one result, a 32-bit integer truncated toward zero.
    for (int type : {1, 5, 9})
    {
        ASSERT_EQ(ConvertMetalParameterValues(type, values, 3, out), 12u);
        int32_t v;
        // The third value starts at byte 8. It is copied out because a byte array need not be
        // aligned for an int32_t.
        memcpy(&v, out + 8, 4);
        EXPECT_EQ(v, -2) << type;
    }
    // Type 0 keeps the floats as they are, bit for bit.
    ASSERT_EQ(ConvertMetalParameterValues(0, values, 3, out), 12u);
    EXPECT_EQ(memcmp(out, values, 12), 0);
}

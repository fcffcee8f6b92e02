// One script of device calls run through the OpenGL ES device (on llvmpipe) and through the Metal
// device over the recording layer. Each back end's call log (GL calls with their arguments from
// the call counter, the layer's own log) is turned into one event form: passes with their
// attachments, load and store actions and resolves, draws, dispatches, copies, uploads and
// readbacks with digests of their bytes. The two event lists must match but for the differences
// listed in kDifferentialExceptions, and the bytes the script reads back (cleared, uploaded and
// copied, resolved, read synchronously and asynchronously) must be equal on both and equal to what
// the test computes; the rows come back bottom row first on both, which checks Metal's flipped
// origin. The Metal device's logs must also be the same whether the script runs on the device
// directly, through the client without a worker or through the client with a worker thread.
// The devices and the texture table are process-wide, hence an executable of its own.

#include "Classes/Zolva/MetalHelper.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramsMetal.h"
#include "Runtime/GfxDevice/metal/TexturesMetal.h"
#include "Runtime/GfxDevice/metal/Tests/MetalTestDevice.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/GfxDevice/Tests/GfxTestSheet.h"
#include "Runtime/GfxDevice/Tests/GfxTestWatchdog.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr int kDiffW = 8, kDiffH = 4;
constexpr int kDiffFormat = 8;        // graphics format RGBA8 UNorm (surfaces, readback requests)
constexpr int kDiffTextureFormat = 0; // the upload interface's RGBA, 8 bits a channel
constexpr int kDiffDepthStencil = 2;

// Colours whose channels are whole multiples of 1/255, so every back end's text of them reads back
// as the same 8-bit values.
const ColorRGBAf kDiffTargetClear(0.2f, 0.4f, 0.6f, 1.0f);
const ColorRGBAf kDiffMultisampleClear(1.0f, 0.0f, 0.8f, 0.6f);
const ColorRGBAf kDiffDrawClear(0.0f, 0.2f, 0.0f, 1.0f);

struct DiffRegionCopy
{
    int srcX, srcY, w, h, dstX, dstY;
};
const DiffRegionCopy kDiffRegion = {1, 0, 3, 1, 4, 2};

uint8_t DiffUnorm(float v) { return (uint8_t)std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f); }

std::string DiffDigest(const void* data, size_t size)
{
    // FNV-1a: enough to tell byte lists apart in an event line.
    uint64_t h = 1469598103934665603ull;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    char text[24];
    std::snprintf(text, sizeof(text), "%016llx", (unsigned long long)h);
    return text;
}

// Row j of the uploaded image (engine order: row 0 is the bottom row): every texel differs, so a
// flipped, mirrored or shifted copy shows.
std::vector<uint8_t> DiffUploadBytes()
{
    std::vector<uint8_t> t((size_t)kDiffW * kDiffH * 4);
    for (int j = 0; j < kDiffH; ++j)
        for (int i = 0; i < kDiffW; ++i)
        {
            uint8_t* p = &t[((size_t)j * kDiffW + i) * 4];
            p[0] = (uint8_t)(i * 30 + 7);
            p[1] = (uint8_t)(j * 60 + 11);
            p[2] = (uint8_t)(i * j * 9 + 3);
            p[3] = 255;
        }
    return t;
}

std::vector<uint8_t> DiffFilled(const ColorRGBAf& c)
{
    std::vector<uint8_t> t((size_t)kDiffW * kDiffH * 4);
    for (size_t p = 0; p < t.size(); p += 4)
    {
        t[p] = DiffUnorm(c.r);
        t[p + 1] = DiffUnorm(c.g);
        t[p + 2] = DiffUnorm(c.b);
        t[p + 3] = DiffUnorm(c.a);
    }
    return t;
}

// What differs per back end: the programs' bytes and how its render textures are projected.
struct DiffPrograms
{
    // The projection a render texture is drawn with on this device (the engine inverts it where
    // a texture's origin is not the screen's): the rows of such a target are kept as a texture's.
    bool invertTargets = false;
    int vertexType = 0, fragmentType = 0;
    std::vector<uint8_t> vertex, fragment, compute;
};

// The script's resources (texture ids name them in the events) and what it read back.
struct DiffScriptRun
{
    TextureID color = 0, depth = 0, uploaded = 0, copy = 0, multisampled = 0, resolved = 0, drawn = 0;
    std::vector<uint8_t> readCleared, readCopy, readResolved, readAsync;
    bool asyncDone = false;
    // Digests of the readbacks in the order the script made them.
    std::vector<std::string> readbackDigests;
    // The native objects behind each id, filled by the back end before the surfaces go.
    std::map<std::string, std::string> names;
    // Digests of the uploaded bytes as the API received them, by the script's names.
    std::map<std::string, std::string> uploadDigests;
    // False once the script's calls are done (what follows is clean-up, not compared).
    bool measuring = true;
    // The recording layer's log at that point.
    std::vector<std::string> metalLog;
};

using DiffNativeNames = void (*)(GfxDevice& device, const std::vector<std::pair<std::string, RenderSurfaceBase*>>& surfaces,
                                 const std::vector<std::pair<std::string, TextureID>>& textures, DiffScriptRun& run);

RenderTargetSetup DiffTarget(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    RenderTargetSetup s = {};
    s.color[0] = color;
    s.depth = depth;
    s.colorCount = 1;
    s.cubemapFace = -1;
    return s;
}

// The script, written once against the device interface.
void RunDiffScript(GfxDevice& d, const DiffPrograms& programs, DiffNativeNames nativeNames, DiffScriptRun& run)
{
    auto bind = [&](RenderSurfaceBase* color, RenderSurfaceBase* depth) {
        d.SetRenderTargets(DiffTarget(color, depth));
        d.SetInvertProjectionMatrix(programs.invertTargets);
    };
    run.color = d.CreateInternalTextureID();
    run.depth = d.CreateInternalTextureID();
    run.uploaded = d.CreateInternalTextureID();
    run.copy = d.CreateInternalTextureID();
    run.multisampled = d.CreateInternalTextureID();
    run.resolved = d.CreateInternalTextureID();
    run.drawn = d.CreateInternalTextureID();
    RenderSurfaceBase* color = d.CreateRenderColorSurface(run.color, kDiffW, kDiffH, 1, 1, 2, kDiffFormat, 0);
    RenderSurfaceBase* depth = d.CreateRenderDepthSurface(run.depth, kDiffW, kDiffH, 1, 1, 2, kDiffDepthStencil, 0);
    RenderSurfaceBase* copy = d.CreateRenderColorSurface(run.copy, kDiffW, kDiffH, 1, 1, 2, kDiffFormat, 0);
    RenderSurfaceBase* multisampled = d.CreateRenderColorSurface(run.multisampled, kDiffW, kDiffH, 4, 1, 2, kDiffFormat, 0);
    RenderSurfaceBase* resolved = d.CreateRenderColorSurface(run.resolved, kDiffW, kDiffH, 1, 1, 2, kDiffFormat, 0);
    RenderSurfaceBase* drawn = d.CreateRenderColorSurface(run.drawn, kDiffW, kDiffH, 1, 1, 2, kDiffFormat, 0);
    ASSERT_TRUE(color && depth && copy && multisampled && resolved && drawn);

    // Clear a target with depth.
    bind(color, depth);
    d.Clear(kGfxClearColor | kGfxClearDepth, kDiffTargetClear, 1.0f, 0);

    // Upload a texture and copy it into a target.
    const std::vector<uint8_t> upload = DiffUploadBytes();
    d.UploadTexture2D(run.uploaded, upload.data(), upload.size(), kDiffW, kDiffH, kDiffTextureFormat, 1);
    d.CopyTexture(run.uploaded, run.copy);
    // A rectangle of the cleared target into the copy, off its origin (rows count from the bottom).
    d.CopyTextureRegion(run.color, 0, 0, kDiffRegion.srcX, kDiffRegion.srcY, kDiffRegion.w, kDiffRegion.h, run.copy, 0, 0, kDiffRegion.dstX,
                        kDiffRegion.dstY);

    // Clear a multisampled target and resolve it.
    bind(multisampled, nullptr);
    d.Clear(kGfxClearColor, kDiffMultisampleClear, 1.0f, 0);
    d.ResolveColorSurface(multisampled, resolved);

    // Draw a triangle into a target nobody reads: the recording layer does not rasterise.
    bind(drawn, nullptr);
    d.Clear(kGfxClearColor, kDiffDrawClear, 1.0f, 0);
    GpuProgramCreationRecord record;
    std::unique_ptr<GpuProgram> vs(d.CreateGpuProgram(programs.vertexType, GfxBytes(programs.vertex.data(), programs.vertex.size()), record));
    std::unique_ptr<GpuProgram> fs(programs.fragment.empty() ? nullptr
                                                             : d.CreateGpuProgram(programs.fragmentType, GfxBytes(programs.fragment.data(), programs.fragment.size()), record));
    ASSERT_NE(vs, nullptr);
    GfxShaderStages stages = {};
    stages.programs[kGpuProgramStageVertex - 1] = vs.get();
    stages.programs[kGpuProgramStageFragment - 1] = fs.get();
    // As the engine binds a pass: straight to a threadable device, as a recorded binding to a client.
    const GfxTestValueSheet noValues;
    GfxBindShaders(d, stages, noValues);
    const float triangle[9] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
    GfxBuffer* vb = d.CreateBuffer({sizeof(triangle), kGfxBufferTargetVertex, 0, 0, 12, 0});
    d.InitializeBuffer(vb, triangle, 0);
    VertexChannelsInfo layout{};
    layout.channels[0] = {0, 0, 0, 3};
    VertexDeclaration* declaration = d.GetVertexDeclaration(layout);
    const VertexStreamSource stream{vb, 0, 12};
    DrawBuffersRange range = {};
    range.topology = kPrimitiveTriangles;
    range.vertexCount = 3;
    range.instanceCount = 1;
    d.DrawBuffers(nullptr, 0, std::span<const VertexStreamSource>(&stream, 1), std::span<const DrawBuffersRange>(&range, 1), declaration);

    // A dispatch.
    ComputeProgramHandle kernel = d.CreateComputeProgram(GfxBytes(programs.compute.data(), programs.compute.size()), "Differential");
    ASSERT_NE(kernel, nullptr);
    d.SetComputeProgram(kernel);
    d.UpdateComputeResources({}, {}, {}, {});
    d.DispatchComputeProgram(kernel, 2, 1, 1);

    // Synchronous readbacks of the cleared, copied and resolved targets.
    auto readTarget = [&](RenderSurfaceBase* s, std::vector<uint8_t>& out) {
        out.assign((size_t)kDiffW * kDiffH * 4, 0xCD);
        bind(s, nullptr);
        EXPECT_TRUE(d.ReadbackImage(ImageRef(kDiffW, kDiffH, kDiffW * 4, 4, out.data()), 0, 0, kDiffW, kDiffH, 0, 0));
        run.readbackDigests.push_back(DiffDigest(out.data(), out.size()));
    };
    readTarget(color, run.readCleared);
    readTarget(copy, run.readCopy);
    readTarget(resolved, run.readResolved);

    // An asynchronous readback of the uploaded texture.
    run.readAsync.assign((size_t)kDiffW * kDiffH * 4, 0xCD);
    GfxAsyncReadbackData* async = d.CreateAsyncReadbackData();
    GfxAsyncReadbackRequest request = {};
    request.texture = run.uploaded;
    request.width = kDiffW;
    request.height = kDiffH;
    request.depth = 1;
    request.format = kDiffFormat;
    request.kind = 1;
    request.destination = run.readAsync.data();
    d.AsyncReadback(async, request);
    d.UpdateAsyncReadbackData(async, true);
    run.asyncDone = async->status == GfxAsyncReadbackData::kStatusDone;
    run.readbackDigests.push_back(DiffDigest(run.readAsync.data(), run.readAsync.size()));
    d.DeleteAsyncReadbackData(async);
    d.FinishRendering();

    nativeNames(d, {{"C", color}, {"D", depth}, {"U", copy}, {"M", multisampled}, {"R", resolved}, {"V", drawn}}, {{"T", run.uploaded}}, run);

    GfxBindShaders(d, GfxShaderStages{}, noValues);
    d.DestroyComputeProgram(kernel);
    d.DeleteBuffer(vb);
    d.DestroyGpuProgram(fs.release());
    d.DestroyGpuProgram(vs.release());
    d.SetRenderTargets(DiffTarget(d.GetBackBufferColorSurface(), d.GetBackBufferDepthSurface()));
    d.SetInvertProjectionMatrix(false);
    for (RenderSurfaceBase* s : {color, depth, copy, multisampled, resolved, drawn})
        d.DestroyRenderSurface(s);
    d.DeleteTexture(run.uploaded);
}

// ---- The event form ----------------------------------------------------------------------------

// A pass as both back ends describe it; its store actions are known only when it ends.
struct DiffPass
{
    std::string color, colorLoad, colorStore = "store", resolve;
    std::string depth, depthLoad, depthStore = "store";
    std::string Text() const
    {
        std::string t = "pass color=" + color + " load=" + colorLoad + " store=" + colorStore;
        if (!depth.empty())
            t += " depth=" + depth + " load=" + depthLoad + " store=" + depthStore;
        return t;
    }
};

struct DiffEvents
{
    std::vector<std::string> lines;
    // Pass lines are written at the pass's start and completed at its end.
    std::vector<std::pair<size_t, DiffPass>> passes;

    void Add(const std::string& e) { lines.push_back(e); }
    size_t OpenPass(const DiffPass& p)
    {
        lines.push_back("");
        passes.emplace_back(lines.size() - 1, p);
        return passes.size() - 1;
    }
    // Native names replaced by the script's ("tex:5" -> "T"); pass lines written out; readbacks
    // given the digests the script saw, in order.
    std::vector<std::string> Finish(const std::map<std::string, std::string>& names, const std::vector<std::string>& readbackDigests) const
    {
        std::vector<std::string> out = lines;
        for (const auto& p : passes)
            out[p.first] = p.second.Text();
        size_t read = 0;
        for (std::string& l : out)
        {
            std::string renamed;
            std::istringstream words(l);
            std::string w;
            while (words >> w)
            {
                // Replace a native name inside "key=name" or alone.
                const size_t eq = w.find('=');
                const std::string key = eq == std::string::npos ? "" : w.substr(0, eq + 1);
                const std::string value = eq == std::string::npos ? w : w.substr(eq + 1);
                auto it = names.find(value);
                renamed += (renamed.empty() ? "" : " ") + key + (it != names.end() ? it->second : value);
            }
            if (renamed.rfind("readback", 0) == 0)
                renamed += " digest=" + (read < readbackDigests.size() ? readbackDigests[read++] : std::string("none"));
            l = renamed;
        }
        return out;
    }
};

std::string DiffClearText(double r, double g, double b, double a)
{
    auto u = [](double v) { return std::to_string((int)std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    return "clear(" + u(r) + "," + u(g) + "," + u(b) + "," + u(a) + ")";
}

// ---- OpenGL ES: GL calls with arguments to events -------------------------------------------------

class DiffGLEvents
{
public:
    DiffEvents events;
    std::map<std::string, std::string> uploadDigests; // texture -> digest of the bytes GL received

    void OnCall(const LoggedCallGLES& c)
    {
        const std::string name = GetGLESEntryName(c.index);
        if (name == "glBindFramebuffer")
        {
            if (c.Uint(0) == GL_FRAMEBUFFER || c.Uint(0) == GL_DRAW_FRAMEBUFFER)
                m_Draw = c.Uint(1);
            if (c.Uint(0) == GL_FRAMEBUFFER || c.Uint(0) == GL_READ_FRAMEBUFFER)
                m_Read = c.Uint(1);
        }
        else if (name == "glFramebufferTexture2D")
            Attach(c.Uint(0), c.Uint(1), "tex:" + std::to_string(c.Uint(3)), c.Uint(3) != 0);
        else if (name == "glFramebufferTextureLayer")
            Attach(c.Uint(0), c.Uint(1), "tex:" + std::to_string(c.Uint(2)), c.Uint(2) != 0);
        else if (name == "glFramebufferRenderbuffer")
            Attach(c.Uint(0), c.Uint(1), "rb:" + std::to_string(c.Uint(3)), c.Uint(3) != 0);
        else if (name == "glBindRenderbuffer")
            m_Renderbuffer = c.Uint(1);
        else if (name == "glRenderbufferStorageMultisample")
        {
            if (c.Int(1) > 1)
                m_Multisampled.insert("rb:" + std::to_string(m_Renderbuffer));
        }
        else if (name == "glActiveTexture")
            m_Unit = c.Uint(0) - GL_TEXTURE0;
        else if (name == "glBindTexture")
            m_Bound[{m_Unit, c.Uint(0)}] = c.Uint(1);
        else if (name == "glBindBuffer")
        {
            if (c.Uint(0) == GL_PIXEL_PACK_BUFFER)
                m_PackBuffer = c.Uint(1);
            if (c.Uint(0) == GL_PIXEL_UNPACK_BUFFER)
                m_UnpackBuffer = c.Uint(1);
        }
        else if (name == "glClearColor")
            m_ClearColor = DiffClearText(c.ArgFloat(0), c.ArgFloat(1), c.ArgFloat(2), c.ArgFloat(3));
        else if (name == "glClearDepthf")
            m_ClearDepth = c.ArgFloat(0);
        else if (name == "glClear")
        {
            const uint32_t mask = c.Uint(0);
            DiffPass p = PassOn(m_Draw);
            p.colorLoad = (mask & GL_COLOR_BUFFER_BIT) ? m_ClearColor : "load";
            if (!p.depth.empty())
                p.depthLoad = (mask & GL_DEPTH_BUFFER_BIT) ? "clear(" + std::to_string(m_ClearDepth).substr(0, 5) + ")" : "load";
            m_Open = events.OpenPass(p);
            m_OpenFb = m_Draw;
        }
        else if (name.rfind("glDraw", 0) == 0 && name != "glDrawBuffers")
        {
            if (m_Open == kNone || m_OpenFb != m_Draw)
            {
                DiffPass p = PassOn(m_Draw);
                p.colorLoad = "load";
                if (!p.depth.empty())
                    p.depthLoad = "load";
                m_Open = events.OpenPass(p);
                m_OpenFb = m_Draw;
            }
            const bool instanced = name.find("Instanced") != std::string::npos;
            const bool indexed = name.find("Elements") != std::string::npos;
            const int count = c.Int(indexed ? 1 : 2);
            const int instances = instanced ? c.Int(indexed ? 4 : 3) : 1;
            events.Add(std::string("draw ") + (c.Uint(0) == GL_TRIANGLES ? "triangles" : "other") + " count=" + std::to_string(count) +
                       " instances=" + std::to_string(instances));
        }
        else if (name == "glInvalidateFramebuffer")
        {
            const uint32_t fb = c.Uint(0) == GL_READ_FRAMEBUFFER ? m_Read : m_Draw;
            if (m_Open != kNone && fb == m_OpenFb)
            {
                const GLenum* list = static_cast<const GLenum*>(c.Ptr(2));
                for (int i = 0; i < c.Int(1); ++i)
                {
                    DiffPass& p = events.passes[m_Open].second;
                    if (list[i] == GL_COLOR_ATTACHMENT0)
                        p.colorStore = "dontcare";
                    if (list[i] == GL_DEPTH_ATTACHMENT || list[i] == GL_DEPTH_STENCIL_ATTACHMENT)
                        p.depthStore = "dontcare";
                }
            }
        }
        else if (name == "glBlitFramebuffer")
        {
            const std::string src = Attachment(m_Read, GL_COLOR_ATTACHMENT0), dst = Attachment(m_Draw, GL_COLOR_ATTACHMENT0);
            if ((c.Uint(8) & GL_COLOR_BUFFER_BIT) != 0)
                events.Add((m_Multisampled.count(src) ? "resolve " : "copy ") + src + " -> " + dst);
        }
        else if (name == "glCopyImageSubData")
            events.Add("copy tex:" + std::to_string(c.Uint(0)) + " -> tex:" + std::to_string(c.Uint(6)) + " size=" + std::to_string(c.Int(12)) + "x" +
                       std::to_string(c.Int(13)));
        else if (name == "glTexSubImage2D" || name == "glTexImage2D")
        {
            const bool sub = name == "glTexSubImage2D";
            const int w = c.Int(sub ? 4 : 3), h = c.Int(sub ? 5 : 4);
            const void* pixels = c.Ptr(8);
            if (pixels != nullptr && m_UnpackBuffer == 0)
            {
                const std::string texture = "tex:" + std::to_string(m_Bound[{m_Unit, c.Uint(0)}]);
                events.Add("upload " + texture + " size=" + std::to_string(w) + "x" + std::to_string(h));
                uploadDigests[texture] = DiffDigest(pixels, (size_t)w * h * 4);
            }
        }
        else if (name == "glReadPixels")
            events.Add("readback " + Attachment(m_Read, GL_COLOR_ATTACHMENT0) + " size=" + std::to_string(c.Int(2)) + "x" + std::to_string(c.Int(3)) +
                       (m_PackBuffer != 0 ? " async" : ""));
        else if (name == "glDispatchCompute")
            events.Add("dispatch " + std::to_string(c.Uint(0)) + "x" + std::to_string(c.Uint(1)) + "x" + std::to_string(c.Uint(2)));
    }

private:
    static constexpr size_t kNone = (size_t)-1;
    void Attach(uint32_t target, uint32_t attachment, const std::string& object, bool attach)
    {
        const uint32_t fb = target == GL_READ_FRAMEBUFFER ? m_Read : m_Draw;
        auto set = [&](uint32_t a) {
            if (attach)
                m_Attachments[{fb, a}] = object;
            else
                m_Attachments.erase({fb, a});
        };
        if (attachment == GL_DEPTH_STENCIL_ATTACHMENT)
        {
            set(GL_DEPTH_ATTACHMENT);
            set(GL_STENCIL_ATTACHMENT);
        }
        else
            set(attachment);
    }
    std::string Attachment(uint32_t fb, uint32_t attachment) const
    {
        if (fb == 0)
            return "backbuffer";
        auto it = m_Attachments.find({fb, attachment});
        return it != m_Attachments.end() ? it->second : "";
    }
    DiffPass PassOn(uint32_t fb) const
    {
        DiffPass p;
        p.color = Attachment(fb, GL_COLOR_ATTACHMENT0);
        p.depth = Attachment(fb, GL_DEPTH_ATTACHMENT);
        return p;
    }

    uint32_t m_Draw = 0, m_Read = 0, m_Renderbuffer = 0, m_Unit = 0, m_PackBuffer = 0, m_UnpackBuffer = 0, m_OpenFb = 0;
    size_t m_Open = kNone;
    std::map<std::pair<uint32_t, uint32_t>, std::string> m_Attachments;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> m_Bound;
    std::set<std::string> m_Multisampled;
    std::string m_ClearColor = "clear(0,0,0,0)";
    float m_ClearDepth = 1.0f;
};

void DiffGLNames(GfxDevice& d, const std::vector<std::pair<std::string, RenderSurfaceBase*>>& surfaces,
                 const std::vector<std::pair<std::string, TextureID>>& textures, DiffScriptRun& run)
{
    std::map<std::string, std::string>& names = run.names;
    run.measuring = false;
    for (const auto& [name, s] : surfaces)
    {
        if (const uint32_t rb = static_cast<RenderSurfaceGLES*>(s)->renderbuffer)
            names["rb:" + std::to_string(rb)] = name;
        if (void* t = d.GetNativeTexturePointer(s->textureID))
            names["tex:" + std::to_string((uintptr_t)t)] = name;
    }
    for (const auto& [name, id] : textures)
        if (void* t = d.GetNativeTexturePointer(id))
            names["tex:" + std::to_string((uintptr_t)t)] = name;
}

// ---- Metal: the layer's log to events ------------------------------------------------------------

std::string DiffMetalLoad(const std::string& action, const std::string& clear)
{
    return action == "2" ? clear : action == "0" ? "dontcare" : "load";
}

std::string DiffMetalStore(const std::string& action)
{
    return action == "0" ? "dontcare" : action == "2" ? "resolve" : action == "3" ? "store+resolve" : "store";
}

DiffEvents DiffMetalEventsFromLog(const std::vector<std::string>& log)
{
    DiffEvents events;
    size_t open = (size_t)-1;
    for (const std::string& line : log)
    {
        std::istringstream in(line);
        std::vector<std::string> w;
        for (std::string s; in >> s;)
            w.push_back(s);
        if (w.size() < 2)
            continue;
        const std::string& object = w[0];
        const std::string& call = w[1];
        auto after = [&](const std::string& key, size_t from = 0) -> std::string {
            for (size_t i = from; i + 1 < w.size(); ++i)
                if (w[i] == key)
                    return w[i + 1];
            return "";
        };
        if (call == "begin" && w.size() > 2 && w[2] == "pass")
        {
            DiffPass p;
            std::string* load = nullptr;
            std::string* store = nullptr;
            for (size_t i = 3; i < w.size(); ++i)
            {
                const std::string& t = w[i];
                if (t.rfind("color0=", 0) == 0)
                {
                    p.color = t.substr(7);
                    load = &p.colorLoad;
                    store = &p.colorStore;
                }
                else if (t.rfind("depth=", 0) == 0)
                {
                    p.depth = t.substr(6);
                    load = &p.depthLoad;
                    store = &p.depthStore;
                }
                else if (t.rfind("stencil=", 0) == 0 || t.rfind("color", 0) == 0)
                    load = store = nullptr;
                else if (t == "load" && load && i + 1 < w.size())
                    *load = w[++i];
                else if (t == "store" && store && i + 1 < w.size())
                    *store = DiffMetalStore(w[++i]);
                else if (t == "resolve" && load == &p.colorLoad && i + 1 < w.size())
                    p.resolve = w[++i];
                else if (t == "clear" && load && i + 1 < w.size())
                {
                    const std::string v = w[++i];
                    if (load == &p.colorLoad)
                    {
                        double c[4] = {};
                        std::sscanf(v.c_str(), "%lf,%lf,%lf,%lf", &c[0], &c[1], &c[2], &c[3]);
                        *load = "2:" + DiffClearText(c[0], c[1], c[2], c[3]);
                    }
                    else
                    {
                        // The device keeps depth reversed: the engine's clear depth is 1 - this.
                        char text[16];
                        std::snprintf(text, sizeof(text), "%.3f", 1.0 - std::atof(v.c_str()));
                        *load = std::string("2:clear(") + text + ")";
                    }
                }
            }
            for (std::string* l : {&p.colorLoad, &p.depthLoad})
                *l = l->rfind("2:", 0) == 0 ? l->substr(2) : DiffMetalLoad(*l, "");
            open = events.OpenPass(p);
        }
        else if ((call == "setColorStoreAction" || call == "setDepthStoreAction") && open != (size_t)-1)
        {
            DiffPass& p = events.passes[open].second;
            (call == "setColorStoreAction" ? p.colorStore : p.depthStore) = DiffMetalStore(w[2]);
        }
        else if (call == "endEncoding" && object.rfind("RenderCommandEncoder", 0) == 0 && open != (size_t)-1)
        {
            const DiffPass& p = events.passes[open].second;
            if (!p.resolve.empty() && p.colorStore.find("resolve") != std::string::npos)
                events.Add("resolve " + p.color + " -> " + p.resolve);
            open = (size_t)-1;
        }
        else if (call.rfind("draw", 0) == 0)
            events.Add(std::string("draw ") + (after("type") == "3" ? "triangles" : "other") + " count=" + after("count") + " instances=" + after("instances"));
        else if (call == "dispatchThreadgroups")
            events.Add("dispatch " + w[2]);
        else if (call == "copyFromTexture")
        {
            const std::string to = after("to");
            const std::string size = after("size");
            if (to.rfind("Buffer", 0) == 0)
                events.Add("readback " + w[2] + " size=" + size + " async");
            else
                events.Add("copy " + w[2] + " -> " + to + " size=" + size);
        }
        else if (call == "replaceRegion")
            events.Add("upload " + object + " size=" + w[3]);
        else if (call == "getBytes")
            events.Add("readback " + object + " size=" + w[3]);
    }
    return events;
}

void DiffMetalNames(GfxDevice&, const std::vector<std::pair<std::string, RenderSurfaceBase*>>& surfaces,
                    const std::vector<std::pair<std::string, TextureID>>& textures, DiffScriptRun& run)
{
    std::map<std::string, std::string>& names = run.names;
    run.measuring = false;
    run.metalLog = GetMetalDeviceObject()->Log().Lines();
    // Through the texture table, which a client in front of the device does not hide.
    auto add = [&](const std::string& name, TextureID id) {
        if (MetalTextureEntry* e = GetMetalTextureEntry(id))
        {
            if (e->texture)
                names[e->texture->Name()] = name;
            if (e->secondTexture && !names.count(e->secondTexture->Name()))
                names[e->secondTexture->Name()] = name + ".resolve";
        }
    };
    for (const auto& [name, s] : surfaces)
        add(name, s->textureID);
    for (const auto& [name, id] : textures)
    {
        add(name, id);
        // The bytes the layer holds (read without a logged call; nothing wrote them since the upload).
        if (MetalTextureEntry* e = GetMetalTextureEntry(id); e != nullptr && e->texture)
            if (const uint8_t* bytes = std::as_const(*e->texture).LevelData(0, 0))
                run.uploadDigests[name] = DiffDigest(bytes, e->texture->LevelBytes(0));
    }
}

// ---- The back ends ------------------------------------------------------------------------------

std::vector<uint8_t> DiffMetalBlob(const std::string& entry, const std::string& source)
{
    std::vector<uint8_t> name(entry.begin(), entry.end());
    name.resize((name.size() + 4) & ~size_t(3), 0);
    const uint32_t offset = (uint32_t)(4 + name.size());
    std::vector<uint8_t> blob = {(uint8_t)offset, (uint8_t)(offset >> 8), 0, 0};
    blob.insert(blob.end(), name.begin(), name.end());
    blob.insert(blob.end(), source.begin(), source.end());
    return blob;
}

DiffPrograms DiffMetalPrograms()
{
    DiffPrograms p;
    p.vertexType = kMetalProgramTypeVertex;
    p.fragmentType = kMetalProgramTypeFragment;
    p.vertex = DiffMetalBlob("vs", "struct VIn { float3 pos [[attribute(0)]]; };\nvertex float4 vs(VIn in [[stage_in]]) { return float4(in.pos, 1); }\n");
    p.fragment = DiffMetalBlob("fs", "fragment half4 fs() { return half4(0, 1, 0, 1); }\n");
    const std::string kernel = "kernel void computeMain(uint id [[thread_position_in_grid]]) {}\n";
    p.compute.assign(kernel.begin(), kernel.end());
    for (uint32_t v : {4u, 1u, 1u})
        for (int i = 0; i < 4; ++i)
            p.compute.push_back((uint8_t)(v >> (8 * i)));
    return p;
}

DiffPrograms DiffGLPrograms()
{
    DiffPrograms p;
    p.vertexType = glestest::kProgramTypeGLES3;
    const std::string text = glestest::GreenProgramText();
    p.vertex.assign(text.begin(), text.end());
    const std::string kernel = "#version 310 es\nlayout(local_size_x = 4) in;\nvoid main() {}\n";
    p.compute.assign(kernel.begin(), kernel.end());
    return p;
}

struct DiffBackendRun
{
    DiffScriptRun script;
    std::vector<std::string> events;
    std::vector<std::string> rawLog; // object numbers removed
    bool ran = false;
};

// What the copy target holds after the script: the upload, then the cleared target's colour in
// the copied rectangle.
std::vector<uint8_t> DiffExpectedCopy()
{
    std::vector<uint8_t> t = DiffUploadBytes();
    const std::vector<uint8_t> cleared = DiffFilled(kDiffTargetClear);
    for (int y = 0; y < kDiffRegion.h; ++y)
        for (int x = 0; x < kDiffRegion.w; ++x)
            std::memcpy(&t[((size_t)(kDiffRegion.dstY + y) * kDiffW + kDiffRegion.dstX + x) * 4], &cleared[0], 4);
    return t;
}

DiffBackendRun RunDiffOnGLES()
{
    DiffBackendRun out;
    std::unique_ptr<GfxDeviceGLES> d = glestest::MakeDevice(kGLLevelES31AEP, kDiffW, kDiffH);
    if (!d)
        return out;
    DiffGLEvents gl;
    {
        CallCounterGLES counter(d->GetApi().gl);
        DiffScriptRun& run = out.script;
        counter.SetObserver([&gl, &run](const LoggedCallGLES& c) {
            if (run.measuring)
                gl.OnCall(c);
        });
        DiffPrograms programs = DiffGLPrograms();
        programs.invertTargets = !GetGraphicsCaps().textureOriginMatchesScreen;
        RunDiffScript(*d, programs, &DiffGLNames, out.script);
    }
    out.events = gl.events.Finish(out.script.names, out.script.readbackDigests);
    for (const auto& [texture, digest] : gl.uploadDigests)
    {
        auto it = out.script.names.find(texture);
        out.script.uploadDigests[it != out.script.names.end() ? it->second : texture] = digest;
    }
    out.ran = true;
    return out;
}

// The Metal device in a threading mode (0 direct, 1 client, 2 client with a worker thread).
DiffBackendRun RunDiffOnMetal(int mode)
{
    DiffBackendRun out;
    static const mtl::FakeDeviceConfig config = mtl::FakeDeviceConfig::F4F7();
    mtl::SetFakeDeviceConfig(&config);
    MetalShellHooks hooks;
    hooks.installShims = InstallMetalCompatibilityShims;
    SetMetalShellHooks(hooks);
    GetGraphicsCaps() = GraphicsCaps();
    InstallGfxDeviceMetalFactory();
    SetGfxThreadingMode(mode);
    GfxDevice* device = CreateGfxDevice(kGfxRendererMetal, 0);
    EXPECT_NE(device, nullptr) << "mode " << mode;
    if (device == nullptr)
        return out;
    SetGfxDevice(device);
    mtl::Device* gpu = GetMetalDeviceObject();
    gpu->Log().Clear();
    DiffPrograms programs = DiffMetalPrograms();
    programs.invertTargets = !GetGraphicsCaps().textureOriginMatchesScreen;
    RunDiffScript(*device, programs, &DiffMetalNames, out.script);
    const std::vector<std::string>& log = out.script.metalLog;
    EXPECT_EQ(gpu->Log().MisuseCount(), 0) << "mode " << mode;
    out.events = DiffMetalEventsFromLog(log).Finish(out.script.names, out.script.readbackDigests);
    out.rawLog = MetalLogEvents(log);
    DestroyGfxDevice();
    SetRealGfxDeviceFactory(nullptr);
    SetMetalShellHooks(MetalShellHooks());
    out.ran = true;
    return out;
}

// What differs between the two event lists because the APIs differ, not the back ends: each
// exception turns the Metal form of a line into the OpenGL ES form, and must be met by the script
// (a listed difference that never shows is stale). Two further differences are part of the event
// form itself: the depth the Metal device clears to is written reversed (1 - depth) and turned
// back, and stencil attachments are left out (Metal keeps stencil in a texture of its own, GL in
// the depth buffer).
struct DiffException
{
    const char* name;
    const char* metal;
    const char* gles;
    // The line that must follow the changed one (empty: any).
    const char* followedBy;
};
const DiffException kDifferentialExceptions[] = {
    // Metal resolves a multisampled target when its pass ends and, on a device that stores and
    // resolves, keeps the samples too; OpenGL ES stores the multisampled renderbuffer and resolves
    // it by a blit, which is the resolve event after the pass on both.
    {"resolve at the pass end", " store=store+resolve", " store=store", "resolve "},
};

// The Metal events with the listed exceptions applied; used counts how often each applied.
std::vector<std::string> DiffApplyExceptions(std::vector<std::string> metal, std::vector<int>& used)
{
    used.assign(std::size(kDifferentialExceptions), 0);
    for (size_t i = 0; i < metal.size(); ++i)
        for (size_t e = 0; e < std::size(kDifferentialExceptions); ++e)
        {
            const DiffException& x = kDifferentialExceptions[e];
            const size_t at = metal[i].find(x.metal);
            if (at == std::string::npos)
                continue;
            if (*x.followedBy && (i + 1 == metal.size() || metal[i + 1].rfind(x.followedBy, 0) != 0))
                continue;
            metal[i].replace(at, std::strlen(x.metal), x.gles);
            ++used[e];
        }
    return metal;
}

std::string DiffJoin(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += "  " + l + "\n";
    return s;
}
}

TEST(DeviceDifferential, OneScriptGivesTheSameEventsAndBytesOnOpenGLESAndMetal)
{
    GfxTestWatchdog watchdog("DeviceDifferential.OneScript");
    DiffBackendRun gles = RunDiffOnGLES();
    if (!gles.ran)
        GTEST_SKIP() << "no OpenGL ES 3.1 device on this machine";
    DiffBackendRun metal = RunDiffOnMetal(0);
    ASSERT_TRUE(metal.ran);
    // Every kind of event is there (an empty or shortened list would match trivially).
    for (const char* kind : {"pass color=C load=clear(51,102,153,255)", "upload T", "copy T -> U", "copy C -> U", "resolve M -> R", "draw triangles count=3",
                             "dispatch 2x1x1", "readback C", "readback U", "readback R", "readback T size=8x4 async"})
        EXPECT_TRUE(std::any_of(gles.events.begin(), gles.events.end(), [&](const std::string& e) { return e.rfind(kind, 0) == 0; })) << kind;
    std::vector<int> used;
    EXPECT_EQ(gles.events, DiffApplyExceptions(metal.events, used));
    for (size_t e = 0; e < used.size(); ++e)
        EXPECT_GT(used[e], 0) << "the listed difference \"" << kDifferentialExceptions[e].name << "\" no longer shows";
    struct Bytes
    {
        const char* what;
        const std::vector<uint8_t>& gles;
        const std::vector<uint8_t>& metal;
        std::vector<uint8_t> expected;
    };
    const Bytes bytes[] = {
        {"cleared target", gles.script.readCleared, metal.script.readCleared, DiffFilled(kDiffTargetClear)},
        {"copied texture and rectangle", gles.script.readCopy, metal.script.readCopy, DiffExpectedCopy()},
        {"resolved target", gles.script.readResolved, metal.script.readResolved, DiffFilled(kDiffMultisampleClear)},
        {"asynchronous readback of the upload", gles.script.readAsync, metal.script.readAsync, DiffUploadBytes()},
    };
    for (const Bytes& b : bytes)
    {
        EXPECT_EQ(b.gles, b.expected) << "OpenGL ES: " << b.what;
        EXPECT_EQ(b.metal, b.expected) << "Metal: " << b.what;
    }
    EXPECT_TRUE(gles.script.asyncDone);
    EXPECT_TRUE(metal.script.asyncDone);
    // The upload's bytes as each API holds them.
    ASSERT_TRUE(gles.script.uploadDigests.count("T"));
    EXPECT_EQ(gles.script.uploadDigests["T"], DiffDigest(DiffUploadBytes().data(), DiffUploadBytes().size()));
    EXPECT_EQ(metal.script.uploadDigests["T"], gles.script.uploadDigests["T"]);
    if (HasFailure())
        std::printf("OpenGL ES events:\n%sMetal events:\n%sMetal log:\n%s", DiffJoin(gles.events).c_str(), DiffJoin(metal.events).c_str(),
                    DiffJoin(metal.rawLog).c_str());
}

TEST(DeviceDifferential, MetalLogsAreTheSameDirectAndThroughTheClientWithOrWithoutAWorker)
{
    GfxTestWatchdog watchdog("DeviceDifferential.Modes", 120);
    DiffBackendRun runs[3];
    for (int mode = 0; mode < 3; ++mode)
    {
        runs[mode] = RunDiffOnMetal(mode);
        ASSERT_TRUE(runs[mode].ran) << "mode " << mode;
    }
    ASSERT_FALSE(runs[0].rawLog.empty());
    for (int mode = 1; mode < 3; ++mode)
    {
        SCOPED_TRACE(mode);
        EXPECT_EQ(runs[mode].rawLog, runs[0].rawLog);
        EXPECT_EQ(runs[mode].events, runs[0].events);
        EXPECT_EQ(runs[mode].script.readCleared, runs[0].script.readCleared);
        EXPECT_EQ(runs[mode].script.readCopy, runs[0].script.readCopy);
        EXPECT_EQ(runs[mode].script.readResolved, runs[0].script.readResolved);
        EXPECT_EQ(runs[mode].script.readAsync, runs[0].script.readAsync);
    }
    EXPECT_EQ(runs[0].script.readCopy, DiffExpectedCopy());
}

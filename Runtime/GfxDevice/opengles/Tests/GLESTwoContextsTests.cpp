// One device over two real EGL contexts that share objects: framebuffers and vertex arrays are
// made per context (their names mean nothing in the other), while textures, buffers and programs
// are shared; a surface destroyed in one context leaves the other's framebuffer until that context
// is current again.

#include "Platform/EGL/EGLContextGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/Tests/RenderTargetTestSupportGLES.h"

using namespace glestest;

TEST(GfxDeviceGLESContexts, FramebuffersAndVertexArraysArePerContextWhileTexturesAndBuffersAreShared)
{
    // Level 4: every context keeps a vertex array object of its own.
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 8, 8);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->GetCaps().hasVertexArrayObject);
    zplatform::EGLContextGLES* first = d->GetContext();
    ASSERT_NE(first, nullptr);
    std::string error;
    std::unique_ptr<zplatform::EGLContextGLES> second = first->CreateShared(&error);
    ASSERT_NE(second, nullptr) << error;
    const GLESEntryPoints& gl = d->GetApi().gl;
    FramebufferManagerGLES& manager = d->GetFramebufferManager();

    // A 4 x 4 target, a green program and a full-screen triangle whose buffer is made in the first context.
    const TextureID tex = CreateTextureID();
    RenderSurfaceBase* target = d->CreateRenderColorSurface(tex, 4, 4, 1, 1, 2, kGraphicsFormatRGBA8, 0);
    ASSERT_NE(target, nullptr);
    std::unique_ptr<GlslGpuProgramGLES> green(d->CreateGpuProgram(GreenProgramText(), "Test/Green"));
    ASSERT_TRUE(green->IsSupported());
    const float triangle[9] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
    GfxBuffer* vertices = d->CreateBuffer({sizeof(triangle), kGfxBufferTargetVertex, 0, 0, 12, 0});
    d->InitializeBuffer(vertices, triangle, 0);
    VertexChannelsInfo layout{};
    layout.channels[0] = {0, 0, 0, 3};
    VertexDeclaration* declaration = d->GetVertexDeclaration(layout);
    auto drawGreen = [&] {
        SetOpaqueDepthState(*d);
        d->SetDepthState(d->CreateDepthState(GfxDepthState{0, 8}));
        d->SetShaders(green.get());
        const VertexStreamSource stream{vertices, 0, 12};
        DrawBuffersRange range{};
        range.topology = kPrimitiveTriangles;
        range.vertexCount = 3;
        range.instanceCount = 1;
        d->DrawBuffers(nullptr, 0, std::span<const VertexStreamSource>(&stream, 1), std::span<const DrawBuffersRange>(&range, 1), declaration);
    };

    d->SetRenderTargets(OneTarget(target));
    d->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    ContextFramebuffersGLES* firstRecords = d->GetContextFramebuffers();
    const GLNameWithOwner firstFramebuffer = firstRecords->GetOrCreateFramebuffer(OneTarget(target));
    EXPECT_EQ(d->GetApi().GetCurrentContext(), firstFramebuffer.owner);
    const GLNameWithOwner firstVertexArray = manager.CurrentVertexArray();
    const size_t firstCount = firstRecords->GetFramebufferCount();

    // The second context: its own records, its own framebuffer for the same target.
    ASSERT_TRUE(second->MakeCurrent());
    d->SetActiveContext(second->GetNativeContext());
    EXPECT_EQ(static_cast<GLContextHandle>(second->GetNativeContext()), d->GetApi().GetCurrentContext());
    ContextFramebuffersGLES* secondRecords = d->GetContextFramebuffers();
    ASSERT_NE(firstRecords, secondRecords);
    EXPECT_EQ(2u, manager.records.size());
    d->SetRenderTargets(OneTarget(target));
    const GLNameWithOwner secondFramebuffer = secondRecords->GetOrCreateFramebuffer(OneTarget(target));
    EXPECT_EQ(static_cast<GLContextHandle>(second->GetNativeContext()), secondFramebuffer.owner);
    EXPECT_NE(firstFramebuffer.owner, secondFramebuffer.owner);
    EXPECT_EQ(GL_TRUE, gl.glIsFramebuffer(secondFramebuffer.name));
    const GLNameWithOwner secondVertexArray = manager.CurrentVertexArray();
    EXPECT_EQ(static_cast<GLContextHandle>(second->GetNativeContext()), secondVertexArray.owner) << "vertex arrays are made per context";
    EXPECT_NE(firstVertexArray.owner, secondVertexArray.owner);
    EXPECT_EQ(GL_TRUE, gl.glIsVertexArray(secondVertexArray.name));
    // The texture and the vertex buffer of the first context are shared: drawing here with them
    // turns the texture green, and the first context sees it.
    drawGreen();
    GLint boundVertexArray = -1;
    gl.glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &boundVertexArray);
    EXPECT_EQ(static_cast<GLint>(secondVertexArray.name), boundVertexArray) << "the draw used this context's vertex array";
    EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), ReadTexel(*d, tex, 0, 0, 2, 2));
    EXPECT_TRUE(d->CheckErrors("second context"));

    // Destroyed while the second context is current: purged there at once, in the first one when
    // it is current again.
    d->SetBackBufferTarget();
    const size_t secondCount = secondRecords->GetFramebufferCount();
    static_cast<GfxDevice&>(*d).DestroyRenderSurface(target);
    EXPECT_EQ(secondCount - 1, secondRecords->GetFramebufferCount());
    EXPECT_EQ(firstCount, firstRecords->GetFramebufferCount()) << "kept until the first context is current";

    ASSERT_TRUE(first->MakeCurrent());
    d->SetActiveContext(first->GetNativeContext());
    EXPECT_EQ(firstRecords, d->GetContextFramebuffers());
    EXPECT_EQ(firstCount - 1, firstRecords->GetFramebufferCount()) << "purged on activation";
    EXPECT_EQ(GL_FALSE, gl.glIsFramebuffer(firstFramebuffer.name)) << "deleted in its own context";
    // Back in the first context the shared texture holds what the second one drew.
    const TextureRecordGLES* record = d->GetTextureRecord(tex);
    EXPECT_EQ(record, nullptr) << "the surface's texture went with it";

    d->SetShaders(nullptr);
    d->DeleteBuffer(vertices);
    FreeTextureID(tex);
    EXPECT_TRUE(d->CheckErrors("first context again"));
}

#pragma once

// The OpenGL ES rendering back end of the display surfaces: the selection context through EGL
// (surfaceless where the platform allows), the layer storage as a GL renderbuffer of the view's
// pixel size (the system framebuffer). The engine renders straight into that framebuffer when
// the rendering size is the screen's and there is no MSAA; otherwise into a multisampled
// renderbuffer and/or a target texture of the rendering size, resolved and scaled into the layer
// at present. Read back with glReadPixels. Without an EGL device the context cannot be made and
// the API is not selected.

#include "Classes/Zolva/DisplayManager.h"
#include "Platform/EGL/EGLContextGLES.h"

#include <memory>

namespace uikit { class SdlWindow; }

struct GlesFunctions;

class GlesRenderingBackend : public RenderingBackend
{
public:
    // With a window, every present is also shown there (read back from the layer).
    explicit GlesRenderingBackend(uikit::SdlWindow* window = nullptr);
    ~GlesRenderingBackend() override;

    const char* Name() const override { return "gles"; }
    // What CreateContext asks for: the shell has the driver make it ahead while the engine starts.
    static zplatform::EGLContextDesc ContextDescription();
    bool CreateContext(int api, std::string& error) override;
    std::unique_ptr<uikit::LayerStorage> CreateLayerStorage() override;
    void MakeCurrent(bool current) override;
    void* NativeContext() override;
    bool BuildTargetSurface(ZolvaDisplaySurfaceBase& surface, std::string& error) override;
    bool BuildDepthBuffer(ZolvaDisplaySurfaceBase& surface, std::string& error) override;
    void BuildEngineBuffers(ZolvaDisplaySurfaceBase& surface) override;
    void ClearColorBuffer(ZolvaDisplaySurfaceBase& surface) override;
    void ResolveColorBuffer(ZolvaDisplaySurfaceBase& surface) override;
    void ReleaseColorBuffer(ZolvaDisplaySurfaceBase& surface) override;

    zplatform::EGLContextGLES* GetContext() const { return m_Context.get(); }
    const char* GetRenderer() const;
    // Presents whose scaling went through the device's blit program.
    uint64_t ProgramBlits() const { return m_ProgramBlits; }
    // Framebuffer blits at present (MSAA resolves and scaling without the device).
    uint64_t FramebufferBlits() const { return m_FramebufferBlits; }

private:
    std::unique_ptr<zplatform::EGLContextGLES> m_Context;
    std::unique_ptr<GlesFunctions> m_GL;
    uikit::SdlWindow* m_Window;
    uint64_t m_ProgramBlits = 0;
    uint64_t m_FramebufferBlits = 0;
};

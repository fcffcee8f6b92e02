#pragma once

// The OpenGL ES rendering back end of the display surfaces: the selection context through EGL
// (surfaceless where the platform allows), the layer storage as a GL renderbuffer of the view's
// pixel size, the engine's colour buffer as a (multisampled) renderbuffer of the rendering size,
// cleared with GL, resolved and scaled into the layer with framebuffer blits, read back with
// glReadPixels. Without an EGL device the context cannot be made and the API is not selected.

#include "Classes/Zolva/DisplayManager.h"

#include <memory>

namespace zplatform { class EGLContextGLES; }
namespace uikit { class SdlWindow; }

struct GlesFunctions;

class GlesRenderingBackend : public RenderingBackend
{
public:
    // With a window, every present is also shown there (read back from the layer).
    explicit GlesRenderingBackend(uikit::SdlWindow* window = nullptr);
    ~GlesRenderingBackend() override;

    const char* Name() const override { return "gles"; }
    bool CreateContext(int api, std::string& error) override;
    std::unique_ptr<uikit::LayerStorage> CreateLayerStorage() override;
    void MakeCurrent(bool current) override;
    void* NativeContext() override;
    bool AllocateColorBuffer(ZolvaDisplaySurfaceBase& surface, std::string& error) override;
    void ClearColorBuffer(ZolvaDisplaySurfaceBase& surface) override;
    void ResolveColorBuffer(ZolvaDisplaySurfaceBase& surface) override;
    void ReleaseColorBuffer(ZolvaDisplaySurfaceBase& surface) override;

    zplatform::EGLContextGLES* GetContext() const { return m_Context.get(); }
    const char* GetRenderer() const;
    // Presents whose scaling went through the device's blit program.
    uint64_t ProgramBlits() const { return m_ProgramBlits; }

private:
    std::unique_ptr<zplatform::EGLContextGLES> m_Context;
    std::unique_ptr<GlesFunctions> m_GL;
    uikit::SdlWindow* m_Window;
    uint64_t m_ProgramBlits = 0;
};

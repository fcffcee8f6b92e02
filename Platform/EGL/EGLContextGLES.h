#pragma once

// OpenGL ES contexts through EGL, headless or on a pbuffer.
//
// The display is opened once per process on the surfaceless platform when the EGL client
// advertises it, otherwise on the default display (rendering then needs a pbuffer surface). Every
// failure answers false/null with a message; nothing here aborts, so a machine without an EGL
// device gets a clear error from whoever asked for a context.
//
//   std::string error;
//   auto ctx = zplatform::EGLContextGLES::Create({.width = 64, .height = 64}, &error);
//   if (!ctx) { report(error); return; }
//   ctx->MakeCurrent();   // on the thread that issues GL calls
//   ... GL calls ...
//   ctx->SwapBuffers();
//   ctx->ReleaseCurrent();

#include <memory>
#include <string>

namespace zplatform
{
// What a context is asked for. Zero width or height asks for no surface at all (the context
// renders into framebuffer objects only); that needs the surfaceless-context extension, which
// the surfaceless platform always has.
struct EGLContextDesc
{
    int esMajor = 3;
    int esMinor = 0;
    int width = 0;
    int height = 0;
    bool srgb = false;          // an sRGB-encoding default framebuffer; answered false when refused
    int samples = 0;            // MSAA samples of the default framebuffer: fewer are taken if needed
    int depthBits = 24;
    int stencilBits = 8;
    bool debug = false;         // a debug context (the driver may ignore it)

    bool operator==(const EGLContextDesc&) const = default;
};

// The process's EGL display. Shared by every context; terminated when the last holder goes.
class EGLDisplayGLES
{
public:
    // Opens (or shares) the display; null with *error filled when there is no EGL device.
    static std::shared_ptr<EGLDisplayGLES> Acquire(std::string* error);
    // Starts opening the display on a thread of its own, so that loading the driver overlaps the
    // start-up work before it. The display opened ahead is held until the next Acquire shares it,
    // or until FinishAcquireAhead; a failure ahead is not kept (that Acquire tries again and
    // reports its own failure). Given a description, the thread then makes a context of it too
    // (the driver's first context takes 7-10 ms on a quiet machine, 45-55 on a loaded one): the
    // first Create asking for an equal description waits for the thread and takes that context
    // over; any other Create makes its own. Only once the engine's memory is set up: the driver's
    // initialisers allocate through its operator new.
    static void AcquireAhead(const EGLContextDesc* context = nullptr);
    // Waits for the thread started by AcquireAhead and lets go of a display and a context nothing
    // took over (before the engine's memory goes).
    static void FinishAcquireAhead();
    ~EGLDisplayGLES();

    void* GetDisplay() const { return m_Display; }
    bool IsSurfaceless() const { return m_Surfaceless; }
    int GetMajorVersion() const { return m_Major; }
    int GetMinorVersion() const { return m_Minor; }
    const std::string& GetExtensions() const { return m_Extensions; }
    bool HasExtension(const char* name) const;
    std::string GetVendor() const;

private:
    EGLDisplayGLES() = default;
    // Acquire's work, under the display lock.
    static std::shared_ptr<EGLDisplayGLES> OpenLocked(std::string* error);
    void* m_Display = nullptr;
    bool m_Surfaceless = false;
    int m_Major = 0;
    int m_Minor = 0;
    std::string m_Extensions;
};

class EGLContextGLES
{
public:
    // A new context (or the one made ahead for an equal description). Null with *error filled
    // when the display, a matching configuration, the context or its surface cannot be made.
    static std::unique_ptr<EGLContextGLES> Create(const EGLContextDesc& desc, std::string* error);
    ~EGLContextGLES();

    EGLContextGLES(const EGLContextGLES&) = delete;
    EGLContextGLES& operator=(const EGLContextGLES&) = delete;

    // A context sharing this one's objects, for another thread (surfaceless, or a 1x1 pbuffer when
    // the display cannot do without a surface).
    std::unique_ptr<EGLContextGLES> CreateShared(std::string* error) const;

    // Binds the context (and its surface) to the calling thread; false with LastError filled.
    bool MakeCurrent();
    // Unbinds whatever context the calling thread has.
    static bool ReleaseCurrent();
    // The context current on the calling thread (EGLContext), or null.
    static void* GetCurrentNativeContext();
    bool IsCurrent() const;

    // Shows the pbuffer's back buffer (a no-op without a surface); false on failure.
    bool SwapBuffers();

    // Resizes the pbuffer: a new surface of the given size (made current again if it was).
    bool ResizeSurface(int width, int height);

    // 0..1.0 entry points the caller cannot link to: eglGetProcAddress.
    static void* GetProcAddress(const char* name);

    void* GetNativeContext() const { return m_Context; }
    void* GetNativeDisplay() const;
    void* GetNativeSurface() const { return m_Surface; }
    bool HasSurface() const { return m_Surface != nullptr; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetSamples() const { return m_Samples; }
    bool IsSRGB() const { return m_SRGB; }
    int GetESMajor() const { return m_Desc.esMajor; }
    int GetESMinor() const { return m_Desc.esMinor; }
    int GetDepthBits() const { return m_DepthBits; }
    int GetStencilBits() const { return m_StencilBits; }
    const std::string& GetLastError() const { return m_LastError; }
    // Made by the thread of EGLDisplayGLES::AcquireAhead.
    bool WasMadeAhead() const { return m_MadeAhead; }

private:
    friend class EGLDisplayGLES;
    EGLContextGLES() = default;
    static std::unique_ptr<EGLContextGLES> CreateNew(const EGLContextDesc& desc, std::string* error);
    // The context made ahead, when it was made for `desc` and no Create took it yet.
    static std::unique_ptr<EGLContextGLES> TakeAheadContext(const EGLContextDesc& desc);
    bool CreateSurface(int width, int height, std::string* error);

    std::shared_ptr<EGLDisplayGLES> m_Display;
    EGLContextDesc m_Desc;
    void* m_Config = nullptr;
    void* m_Context = nullptr;
    void* m_Surface = nullptr;
    int m_Width = 0;
    int m_Height = 0;
    int m_Samples = 0;
    int m_DepthBits = 0;
    int m_StencilBits = 0;
    bool m_SRGB = false;
    bool m_MadeAhead = false;
    std::string m_LastError;
};

// The text of an EGL error code ("EGL_BAD_ALLOC" ...), for messages.
const char* EGLErrorName(int code);
}

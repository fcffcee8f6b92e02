/*
 * Opens one EGL display for the process and makes OpenGL ES contexts on it, with or without a
 * pbuffer. OpenLocked finds the live display through a weak pointer or initialises a new one;
 * contexts hold it by shared pointer, so it is terminated when the last holder lets go.
 * AcquireAhead does this work early on a thread, and Create tries to take that thread's context
 * before it falls back to CreateNew. Separate locks guard the display, the thread with its
 * description, and the finished context.
 */
#include "Platform/EGL/EGLContextGLES.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <link.h>

namespace zplatform
{
namespace
{
// Guards both display pointers below and is held throughout OpenLocked, so two threads cannot
// initialise the display at once. It is not recursive: code that holds it must not call Acquire.
std::mutex s_EGLDisplayMutex;
// Weak, so that this variable does not keep the display alive: once the last owner is gone, lock()
// answers null and OpenLocked starts afresh.
std::weak_ptr<EGLDisplayGLES> s_EGLDisplay;
// The display opened by AcquireAhead until a user shares it, and the thread that opens it.
std::shared_ptr<EGLDisplayGLES> s_AheadDisplay;
std::mutex s_AheadThreadMutex;
// Destroying a std::thread that is still joinable ends the program, so unless a Create has taken
// this one over, FinishAcquireAhead has to run before static objects are destroyed.
std::thread s_AheadThread;
// What that thread makes a context of (while no Create took it: under the thread lock), and the
// context it made (under its own lock).
std::optional<EGLContextDesc> s_AheadContextDesc;
std::mutex s_AheadContextMutex;
std::unique_ptr<EGLContextGLES> s_AheadContext;

// The shared objects loaded in the process now (the program itself has no name).
std::vector<std::string> LoadedModules()
{
    std::vector<std::string> names;
    dl_iterate_phdr([](dl_phdr_info* info, size_t, void* data) {
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != 0)
            static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
        return 0;
    }, &names);
    return names;
}

// eglInitialize loads the driver, and eglTerminate unloads it when the last context goes. The
// driver keeps process-wide blocks that unloading loses (and the next display would load it
// all again), so what eglInitialize loaded stays loaded for the life of the process.
void KeepModulesLoadedSince(const std::vector<std::string>& before)
{
    // RTLD_NOLOAD restricts dlopen to modules still loaded, and RTLD_NODELETE marks them as never
    // to be unloaded. Names are all that is compared, so a module another thread loaded in the
    // meantime is kept too.
    for (const std::string& name : LoadedModules())
        if (std::find(before.begin(), before.end(), name) == before.end())
            dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

// Matches whole words, since one extension name can be the start of another. Searching "EGL_A_b
// EGL_A" for "EGL_A" first hits offset 0, where '_' follows, then accepts the hit at offset 8,
// which follows a space and ends the list.
bool ExtensionListHas(const char* list, const char* name)
{
    // An empty name has length 0, so the loop below would find it at the same place over and over
    // without moving on.
    if (list == nullptr || name == nullptr || *name == 0)
        return false;
    const size_t len = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += len)
    {
        const bool startOk = p == list || p[-1] == ' ';
        const bool endOk = p[len] == 0 || p[len] == ' ';
        if (startOk && endOk)
            return true;
    }
    return false;
}

// Has to run straight after the failed call, because eglGetError reports on the thread's latest
// EGL call and resets the code. A refused bind gives, for example, "eglMakeCurrent failed
// (EGL_BAD_ACCESS, 0x3002)".
std::string EGLFailure(const char* what)
{
    const EGLint code = eglGetError();
    char buf[256];
    std::snprintf(buf, sizeof(buf), "%s failed (%s, 0x%04X)", what, EGLErrorName(code), static_cast<unsigned>(code));
    return buf;
}

void SetError(std::string* error, const std::string& text)
{
    if (error != nullptr)
        *error = text;
}

EGLint ConfigAttrib(EGLDisplay display, EGLConfig config, EGLint name)
{
    EGLint value = 0;
    eglGetConfigAttrib(display, config, name, &value);
    return value;
}
}

const char* EGLErrorName(int code)
{
    switch (code)
    {
        case EGL_SUCCESS: return "EGL_SUCCESS";
        case EGL_NOT_INITIALIZED: return "EGL_NOT_INITIALIZED";
        case EGL_BAD_ACCESS: return "EGL_BAD_ACCESS";
        case EGL_BAD_ALLOC: return "EGL_BAD_ALLOC";
        case EGL_BAD_ATTRIBUTE: return "EGL_BAD_ATTRIBUTE";
        case EGL_BAD_CONTEXT: return "EGL_BAD_CONTEXT";
        case EGL_BAD_CONFIG: return "EGL_BAD_CONFIG";
        case EGL_BAD_CURRENT_SURFACE: return "EGL_BAD_CURRENT_SURFACE";
        case EGL_BAD_DISPLAY: return "EGL_BAD_DISPLAY";
        case EGL_BAD_SURFACE: return "EGL_BAD_SURFACE";
        case EGL_BAD_MATCH: return "EGL_BAD_MATCH";
        case EGL_BAD_PARAMETER: return "EGL_BAD_PARAMETER";
        case EGL_BAD_NATIVE_PIXMAP: return "EGL_BAD_NATIVE_PIXMAP";
        case EGL_BAD_NATIVE_WINDOW: return "EGL_BAD_NATIVE_WINDOW";
        case EGL_CONTEXT_LOST: return "EGL_CONTEXT_LOST";
        default: return "unknown EGL error";
    }
}

// ---------------------------------------------------------------------------------------------
// Display

std::shared_ptr<EGLDisplayGLES> EGLDisplayGLES::Acquire(std::string* error)
{
    std::lock_guard<std::mutex> lock(s_EGLDisplayMutex);
    // The caller's reference takes over from the hold of a display opened ahead.
    std::shared_ptr<EGLDisplayGLES> ahead = std::move(s_AheadDisplay);
    // `ahead` still owns the display here, so OpenLocked finds it through the weak pointer.
    // Dropping `ahead` before this call could terminate the display just to open it again.
    return OpenLocked(error);
}

void EGLDisplayGLES::AcquireAhead(const EGLContextDesc* context)
{
    std::lock_guard<std::mutex> threadLock(s_AheadThreadMutex);
    // The thread object stays joinable after its work is done, so a further call does nothing
    // until a Create or FinishAcquireAhead takes it out.
    if (s_AheadThread.joinable())
        return;
    std::optional<EGLContextDesc> wanted;
    if (context != nullptr)
        wanted = *context;
    try
    {
        // Joined, not detached: its last frees must not race the teardown of the engine's memory.
        s_AheadThread = std::thread([wanted] {
            std::string ignored;
            {
                // This scope must end before CreateNew below: its Acquire locks the same mutex,
                // and holding it here would deadlock.
                std::lock_guard<std::mutex> lock(s_EGLDisplayMutex);
                s_AheadDisplay = OpenLocked(&ignored);
                if (!s_AheadDisplay || !wanted)
                    return;
            }
            // The context holds the display from here (its Acquire takes over the hold).
            std::unique_ptr<EGLContextGLES> made = EGLContextGLES::CreateNew(*wanted, &ignored);
            // Null when the context could not be made; TakeAheadContext then hands on that null
            // and Create tries for itself.
            if (made)
                made->m_MadeAhead = true;
            std::lock_guard<std::mutex> lock(s_AheadContextMutex);
            s_AheadContext = std::move(made);
        });
        // Set once the thread exists: if starting it threw, this stays empty and no Create waits
        // for a context that is not coming.
        s_AheadContextDesc = wanted;
    }
    catch (const std::system_error&)
    {
        // No thread to spare: the first context opens the display itself.
    }
}

void EGLDisplayGLES::FinishAcquireAhead()
{
    std::thread ahead;
    {
        // No Create waits for this thread or takes its context from here on.
        std::lock_guard<std::mutex> threadLock(s_AheadThreadMutex);
        ahead.swap(s_AheadThread);
        s_AheadContextDesc.reset();
    }
    // Joined without the thread lock, so a Create that checks the description meanwhile is not
    // held up.
    if (ahead.joinable())
        ahead.join();
    // Moved into a local so that its destructor, which calls into EGL, runs after the context lock
    // is released. The context goes before the display hold below.
    std::unique_ptr<EGLContextGLES> unusedContext;
    {
        std::lock_guard<std::mutex> lock(s_AheadContextMutex);
        unusedContext = std::move(s_AheadContext);
    }
    unusedContext.reset();
    std::shared_ptr<EGLDisplayGLES> unused;
    {
        std::lock_guard<std::mutex> lock(s_EGLDisplayMutex);
        unused = std::move(s_AheadDisplay);
    }
}

std::shared_ptr<EGLDisplayGLES> EGLDisplayGLES::OpenLocked(std::string* error)
{
    if (std::shared_ptr<EGLDisplayGLES> existing = s_EGLDisplay.lock())
        return existing;

    // m_Display stays null until initialisation has succeeded, so on an early return the
    // destructor has nothing to terminate.
    std::shared_ptr<EGLDisplayGLES> result(new EGLDisplayGLES());
    const std::vector<std::string> modulesBefore = LoadedModules();
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLint major = 0, minor = 0;
    std::string firstFailure;

    // The surfaceless platform needs neither a window system nor a device node.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (ExtensionListHas(clientExtensions, "EGL_MESA_platform_surfaceless") &&
        ExtensionListHas(clientExtensions, "EGL_EXT_platform_base"))
    {
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay != nullptr)
        {
            display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            if (display != EGL_NO_DISPLAY && eglInitialize(display, &major, &minor) == EGL_TRUE)
                result->m_Surfaceless = true;
            else
            {
                // Read now, because the attempt on the default display overwrites the error; the
                // text is used if that attempt fails too.
                firstFailure = EGLFailure("surfaceless eglInitialize");
                display = EGL_NO_DISPLAY;
            }
        }
    }

    if (display == EGL_NO_DISPLAY)
    {
        display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (display == EGL_NO_DISPLAY || eglInitialize(display, &major, &minor) != EGL_TRUE)
        {
            std::string text = "No EGL device: " + EGLFailure("eglInitialize on the default display");
            if (!firstFailure.empty())
                text += "; " + firstFailure;
            SetError(error, text);
            return nullptr;
        }
    }

    KeepModulesLoadedSince(modulesBefore);
    result->m_Display = display;
    result->m_Major = major;
    result->m_Minor = minor;
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    result->m_Extensions = extensions != nullptr ? extensions : "";
    s_EGLDisplay = result;
    return result;
}

// Unbinds first because eglTerminate puts off freeing a context or surface that is still current.
// This reaches the calling thread alone.
EGLDisplayGLES::~EGLDisplayGLES()
{
    if (m_Display != nullptr)
    {
        eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglTerminate(m_Display);
    }
}

bool EGLDisplayGLES::HasExtension(const char* name) const
{
    return ExtensionListHas(m_Extensions.c_str(), name);
}

std::string EGLDisplayGLES::GetVendor() const
{
    const char* vendor = eglQueryString(m_Display, EGL_VENDOR);
    return vendor != nullptr ? vendor : "";
}

// ---------------------------------------------------------------------------------------------
// Context

namespace
{
// Configurations with exactly 8 bits per colour channel, the asked depth and stencil, the asked
// samples; the driver's own order decides among them.
EGLConfig ChooseEGLConfig(EGLDisplay display, const EGLContextDesc& desc, bool needPbuffer, int samples)
{
    // EGL reads the sizes as minimums and sorts deeper colour first, hence the exact check in the
    // loop below. Depth and stencil stay minimums, so CreateNew reads back what it got. The
    // surface type is given even when 0, since leaving it out would ask for window support.
    std::vector<EGLint> attribs = {
        EGL_RENDERABLE_TYPE, desc.esMajor >= 3 ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_ES2_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
        EGL_DEPTH_SIZE, desc.depthBits, EGL_STENCIL_SIZE, desc.stencilBits,
        EGL_SAMPLE_BUFFERS, samples > 0 ? 1 : 0, EGL_SAMPLES, samples,
        EGL_SURFACE_TYPE, needPbuffer ? EGL_PBUFFER_BIT : 0,
    };
    attribs.push_back(EGL_NONE);

    EGLint count = 0;
    if (eglChooseConfig(display, attribs.data(), nullptr, 0, &count) != EGL_TRUE || count <= 0)
        return nullptr;
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    if (eglChooseConfig(display, attribs.data(), configs.data(), count, &count) != EGL_TRUE)
        return nullptr;
    for (EGLint i = 0; i < count; ++i)
    {
        EGLConfig c = configs[static_cast<size_t>(i)];
        if (ConfigAttrib(display, c, EGL_RED_SIZE) == 8 && ConfigAttrib(display, c, EGL_GREEN_SIZE) == 8 &&
            ConfigAttrib(display, c, EGL_BLUE_SIZE) == 8 && ConfigAttrib(display, c, EGL_ALPHA_SIZE) == 8 &&
            ConfigAttrib(display, c, EGL_SAMPLES) == samples)
            return c;
    }
    return nullptr;
}
}

// The description is cleared under the thread lock, so of two equal requests one gets the context
// and the other makes its own. A different description returns null without joining the thread.
std::unique_ptr<EGLContextGLES> EGLContextGLES::TakeAheadContext(const EGLContextDesc& desc)
{
    std::thread ahead;
    {
        std::lock_guard<std::mutex> threadLock(s_AheadThreadMutex);
        if (!s_AheadContextDesc || !(*s_AheadContextDesc == desc))
            return nullptr;
        s_AheadContextDesc.reset();
        ahead.swap(s_AheadThread);
    }
    if (ahead.joinable())
        ahead.join();
    std::lock_guard<std::mutex> lock(s_AheadContextMutex);
    return std::move(s_AheadContext);
}

std::unique_ptr<EGLContextGLES> EGLContextGLES::Create(const EGLContextDesc& desc, std::string* error)
{
    // Checked before the context made ahead is considered, so an invalid request is refused even
    // if it matches. Depth and stencil are left for EGL to judge.
    if (desc.esMajor < 2 || desc.esMajor > 3 || desc.esMinor < 0 || desc.width < 0 || desc.height < 0 ||
        desc.samples < 0)
    {
        SetError(error, "Invalid OpenGL ES context request");
        return nullptr;
    }
    if (std::unique_ptr<EGLContextGLES> ahead = TakeAheadContext(desc))
    {
        // The API choice is the calling thread's own; later calls here (CreateShared) bind it too.
        eglBindAPI(EGL_OPENGL_ES_API);
        return ahead;
    }
    // None made ahead for this description, or it could not be made (this one then says why).
    return CreateNew(desc, error);
}

std::unique_ptr<EGLContextGLES> EGLContextGLES::CreateNew(const EGLContextDesc& desc, std::string* error)
{
    std::shared_ptr<EGLDisplayGLES> display = EGLDisplayGLES::Acquire(error);
    if (!display)
        return nullptr;
    EGLDisplay dpy = display->GetDisplay();

    // Both sides must be positive: 64x0 counts as no surface.
    const bool wantSurface = desc.width > 0 && desc.height > 0;
    const bool surfacelessOk = display->HasExtension("EGL_KHR_surfaceless_context");
    // Without the surfaceless extension a context needs some surface: a 1x1 pbuffer.
    const bool needPbuffer = wantSurface || !surfacelessOk;

    if (eglBindAPI(EGL_OPENGL_ES_API) != EGL_TRUE)
    {
        SetError(error, EGLFailure("eglBindAPI(EGL_OPENGL_ES_API)"));
        return nullptr;
    }

    EGLConfig config = nullptr;
    int samples = desc.samples;
    // Halves the sample count until a configuration fits, skipping 1: a request for 8 tries 8, 4,
    // 2, 0, and one for 6 tries 6, 3, 0. ChooseEGLConfig wants the exact count, so where 4 is the
    // one multisampled choice, the request for 6 ends at 0.
    for (;;)
    {
        config = ChooseEGLConfig(dpy, desc, needPbuffer, samples);
        if (config != nullptr || samples == 0)
            break;
        samples = samples > 1 ? samples / 2 : 0;
        if (samples == 1)
            samples = 0;
    }
    if (config == nullptr)
    {
        char buf[160];
        std::snprintf(buf, sizeof(buf), "No EGL configuration for OpenGL ES %d with RGBA8, depth %d, stencil %d",
                      desc.esMajor, desc.depthBits, desc.stencilBits);
        SetError(error, buf);
        return nullptr;
    }

    // From here an early return leaves the clean-up to this object's destructor. m_Desc keeps the
    // request, while m_Samples and the depth and stencil fields hold what the configuration has.
    std::unique_ptr<EGLContextGLES> ctx(new EGLContextGLES());
    ctx->m_Display = display;
    ctx->m_Desc = desc;
    ctx->m_Config = config;
    ctx->m_Samples = samples;
    ctx->m_DepthBits = ConfigAttrib(dpy, config, EGL_DEPTH_SIZE);
    ctx->m_StencilBits = ConfigAttrib(dpy, config, EGL_STENCIL_SIZE);

    std::vector<EGLint> contextAttribs = {EGL_CONTEXT_MAJOR_VERSION, desc.esMajor, EGL_CONTEXT_MINOR_VERSION,
                                          desc.esMinor};
    if (desc.debug)
    {
        contextAttribs.push_back(EGL_CONTEXT_OPENGL_DEBUG);
        contextAttribs.push_back(EGL_TRUE);
    }
    contextAttribs.push_back(EGL_NONE);
    ctx->m_Context = eglCreateContext(dpy, config, EGL_NO_CONTEXT, contextAttribs.data());
    if (ctx->m_Context == EGL_NO_CONTEXT)
    {
        ctx->m_Context = nullptr;
        char what[96];
        std::snprintf(what, sizeof(what), "eglCreateContext for OpenGL ES %d.%d", desc.esMajor, desc.esMinor);
        SetError(error, EGLFailure(what));
        return nullptr;
    }

    if (needPbuffer && !ctx->CreateSurface(wantSurface ? desc.width : 1, wantSurface ? desc.height : 1, error))
        return nullptr;
    return ctx;
}

// Members change once a surface exists and not before, which lets ResizeSurface roll back.
// m_Surface is overwritten without being destroyed, so the caller must keep hold of a former
// surface.
bool EGLContextGLES::CreateSurface(int width, int height, std::string* error)
{
    EGLDisplay dpy = m_Display->GetDisplay();
    const bool srgbPossible = m_Desc.srgb && m_Display->HasExtension("EGL_KHR_gl_colorspace");
    EGLSurface surface = EGL_NO_SURFACE;
    bool srgb = false;
    if (srgbPossible)
    {
        const EGLint attribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_GL_COLORSPACE_KHR,
                                  EGL_GL_COLORSPACE_SRGB_KHR, EGL_NONE};
        surface = eglCreatePbufferSurface(dpy, m_Config, attribs);
        srgb = surface != EGL_NO_SURFACE;
    }
    if (surface == EGL_NO_SURFACE)
    {
        const EGLint attribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
        surface = eglCreatePbufferSurface(dpy, m_Config, attribs);
    }
    if (surface == EGL_NO_SURFACE)
    {
        char what[96];
        std::snprintf(what, sizeof(what), "eglCreatePbufferSurface %dx%d", width, height);
        SetError(error, EGLFailure(what));
        return false;
    }
    m_Surface = surface;
    m_SRGB = srgb;
    EGLint w = 0, h = 0;
    eglQuerySurface(dpy, surface, EGL_WIDTH, &w);
    eglQuerySurface(dpy, surface, EGL_HEIGHT, &h);
    m_Width = w;
    m_Height = h;
    return true;
}

// m_Display is released after this body, as a member, so the display is still initialised while
// the surface and context are destroyed. IsCurrent looks at the calling thread alone.
EGLContextGLES::~EGLContextGLES()
{
    if (!m_Display)
        return;
    EGLDisplay dpy = m_Display->GetDisplay();
    if (IsCurrent())
        eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (m_Surface != nullptr)
        eglDestroySurface(dpy, m_Surface);
    if (m_Context != nullptr)
        eglDestroyContext(dpy, m_Context);
}

// Reuses the configuration, which keeps the two contexts compatible. Where the surfaceless
// extension is absent, CreateNew asked for a configuration with pbuffer support, so the 1x1
// surface below fits it.
std::unique_ptr<EGLContextGLES> EGLContextGLES::CreateShared(std::string* error) const
{
    EGLDisplay dpy = m_Display->GetDisplay();
    std::unique_ptr<EGLContextGLES> ctx(new EGLContextGLES());
    ctx->m_Display = m_Display;
    ctx->m_Desc = m_Desc;
    ctx->m_Desc.width = 0;
    ctx->m_Desc.height = 0;
    ctx->m_Config = m_Config;
    ctx->m_Samples = m_Samples;
    ctx->m_DepthBits = m_DepthBits;
    ctx->m_StencilBits = m_StencilBits;
    const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, m_Desc.esMajor, EGL_CONTEXT_MINOR_VERSION, m_Desc.esMinor,
                              EGL_NONE};
    if (eglBindAPI(EGL_OPENGL_ES_API) != EGL_TRUE)
    {
        SetError(error, EGLFailure("eglBindAPI(EGL_OPENGL_ES_API)"));
        return nullptr;
    }
    ctx->m_Context = eglCreateContext(dpy, m_Config, m_Context, attribs);
    if (ctx->m_Context == EGL_NO_CONTEXT)
    {
        ctx->m_Context = nullptr;
        SetError(error, EGLFailure("eglCreateContext (shared)"));
        return nullptr;
    }
    if (!m_Display->HasExtension("EGL_KHR_surfaceless_context") && !ctx->CreateSurface(1, 1, error))
        return nullptr;
    return ctx;
}

bool EGLContextGLES::MakeCurrent()
{
    // A context is left without a surface only where the surfaceless extension exists, so binding
    // none is valid. EGL refuses a context that is current on another thread.
    EGLSurface surface = m_Surface != nullptr ? m_Surface : EGL_NO_SURFACE;
    if (eglMakeCurrent(m_Display->GetDisplay(), surface, surface, m_Context) != EGL_TRUE)
    {
        m_LastError = EGLFailure("eglMakeCurrent");
        return false;
    }
    return true;
}

bool EGLContextGLES::ReleaseCurrent()
{
    EGLDisplay dpy = eglGetCurrentDisplay();
    if (dpy == EGL_NO_DISPLAY)
        return true;
    return eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
}

void* EGLContextGLES::GetCurrentNativeContext()
{
    EGLContext ctx = eglGetCurrentContext();
    return ctx == EGL_NO_CONTEXT ? nullptr : ctx;
}

bool EGLContextGLES::IsCurrent() const
{
    return m_Context != nullptr && eglGetCurrentContext() == m_Context;
}

bool EGLContextGLES::SwapBuffers()
{
    if (m_Surface == nullptr)
        return true;
    if (eglSwapBuffers(m_Display->GetDisplay(), m_Surface) != EGL_TRUE)
    {
        m_LastError = EGLFailure("eglSwapBuffers");
        return false;
    }
    return true;
}

bool EGLContextGLES::ResizeSurface(int width, int height)
{
    if (width <= 0 || height <= 0)
    {
        m_LastError = "Invalid surface size";
        return false;
    }
    const bool wasCurrent = IsCurrent();
    EGLDisplay dpy = m_Display->GetDisplay();
    // EGL puts off destroying a surface that is still current, so the old one is unbound first.
    if (wasCurrent)
        eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    void* old = m_Surface;
    m_Surface = nullptr;
    // On failure the old surface, size and sRGB flag remain in force. On success the new pbuffer
    // starts without the old contents.
    if (!CreateSurface(width, height, &m_LastError))
    {
        m_Surface = old;
        if (wasCurrent)
            MakeCurrent();
        return false;
    }
    if (old != nullptr)
        eglDestroySurface(dpy, old);
    // A false from here means the new surface is in place but could not be made current.
    return wasCurrent ? MakeCurrent() : true;
}

// A non-null answer does not prove that the function is supported; the context's version or
// extension list has to say so.
void* EGLContextGLES::GetProcAddress(const char* name)
{
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

void* EGLContextGLES::GetNativeDisplay() const
{
    return m_Display ? m_Display->GetDisplay() : nullptr;
}
}

/*
 * Chooses the graphics API at start-up and then drives frames from the display link.
 * SelectRenderingAPI runs once, before RenderingAPI is asked. Each tick goes from
 * RepaintDisplayLink to repaint, which settles pending requests and then either runs the engine's
 * loop or, while paused, shows a supplied picture. The Callback functions finish graphics set-up,
 * present frames and set the link's rate. Flags in the shell state connect these steps, such as
 * didResignActive, which stops both drawing and presenting.
 */
#include "Classes/ZolvaAppController.h"

#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Classes/ShellAssert.h"
#include "Classes/UI/ZolvaView.h"
#include "Classes/Zolva/DisplayManager.h"
#include "Platform/UIKit/RunLoop.h"
#include "PlatformDependent/iPhonePlayer/EntryPoints.h"
#include "PlatformDependent/iPhonePlayer/GraphicsGlue.h"
#include "PlatformDependent/iPhonePlayer/RenderingGlue.h"
#include "PlatformDependent/iPhonePlayer/ShellRequests.h"

#include <algorithm>
#include <cstdio>

namespace
{
    // Makes the main display's context current for a block and restores the previous one.
    class ContextScope
    {
    public:
        // The decision is stored, so the destructor undoes exactly what was done here. With no
        // display or with API 4 neither end touches the context.
        explicit ContextScope(DisplayConnection* display) : m_Switch(display != nullptr && display->Surface().api != 4)
        {
            if (m_Switch)
                GetRenderingBackend().MakeCurrent(true);
        }
        ~ContextScope()
        {
            if (m_Switch)
                GetRenderingBackend().MakeCurrent(false);
        }

    private:
        bool m_Switch;
    };
}

// Candidates are tried in the order given and the first whose context can be created wins: with 4,
// 3, 2 and only the last working, the result is 2. Zero stands for no API, which ends the
// application.
void ZolvaAppController::SelectRenderingAPI()
{
    SHELL_ASSERT("Classes/ZolvaAppController+Rendering", GetShellState().renderingAPI == 0, "[ZolvaAppController selectRenderingApi] called twice");
    int candidates[3];
    const int count = ZolvaSelectRenderingAPIs(3, candidates);
    int selected = 0;
    // Gathers the reasons for the final message; a candidate declined without a text adds nothing.
    std::string problems;
    for (int i = 0; i < count && selected == 0; ++i)
    {
        // Metal is kept only by a back end that has a device for it (the others decline code 4).
        std::string error;
        if (GetRenderingBackend().CreateContext(candidates[i], error))
            selected = candidates[i];
        else if (!error.empty())
            problems += (problems.empty() ? "" : "; ") + error;
    }
    GetShellState().renderingAPI = selected;
    ZolvaSetRenderingAPI(selected);
    if (selected == 0)
    {
        std::fprintf(stderr, "No graphics API of the build can be started (%s renderer)%s%s\n", GetRenderingBackend().Name(),
                     problems.empty() ? "" : ": ", problems.c_str());
        uikit::Application::Shared().Exit(1);
    }
}

int ZolvaAppController::RenderingAPI()
{
    SHELL_ASSERT("Classes/ZolvaAppController+Rendering", GetShellState().renderingAPI != 0,
                 "[ZolvaAppController renderingAPI] called before [ZolvaAppController selectRenderingApi]");
    return GetShellState().renderingAPI;
}

// Unlike RenderingAPI this does not assert, so it gives 0 before the selection.
int ZolvaSelectedRenderingAPI() { return GetShellState().renderingAPI; }

// No Metal device exists on this platform, so the selection never keeps Metal objects.
void* ZolvaGetMetalBundle() { return nullptr; }
void* ZolvaGetMetalDevice() { return nullptr; }
void* ZolvaMainDisplayCommandQueue() { return nullptr; }
void* ZolvaMainDisplayDrawableCommandQueue() { return nullptr; }
void* ZolvaGetEAGLContext()
{
    const int api = GetShellState().renderingAPI;
    // Only APIs 2 and 3 have a native context to hand out; any other value, including 0 before the
    // selection, gives null.
    return api == 2 || api == 3 ? GetRenderingBackend().NativeContext() : nullptr;
}

void ZolvaAppController::CreateDisplayLink()
{
    if (m_DisplayLink)
        return;
    m_DisplayLink = std::make_unique<uikit::DisplayLink>([this](uikit::DisplayLink&) { RepaintDisplayLink(); },
                                                         uikit::Screen::Main().GetMaximumFramesPerSecond());
    // A rate of -1 selects the engine's target rate. This comes after m_DisplayLink is set,
    // because the callback applies the rate to it, and before the link joins the run loop, so that
    // the first tick already uses it.
    CallbackFramerateChange(-1);
    m_DisplayLink->AddToRunLoop(uikit::RunLoop::Main());
}

// May be called from inside the link's own tick; RepaintDisplayLink compares the pointer
// afterwards for that case.
void ZolvaAppController::DestroyDisplayLink()
{
    if (m_DisplayLink)
        m_DisplayLink->Invalidate();
    m_DisplayLink.reset();
}

void ZolvaAppController::RepaintDisplayLink()
{
    uikit::DisplayLink* link = m_DisplayLink.get();
    if (link == nullptr)
        return;
    // Paused for the length of the frame, so a run-loop turn made inside it, as by
    // ProcessTouchEvents, does not start another frame.
    link->SetPaused(true);
    if (!GetShellState().didResignActive)
    {
        repaint();
        ProcessTouchEvents();
    }
    // The frame may have ended the link (a quit or stop request).
    if (m_DisplayLink.get() == link)
        link->SetPaused(false);
}

// Takes in waiting input right after a frame. CallbackFramerateChange allows this only at the
// display's full rate with more than one processor.
void ZolvaAppController::ProcessTouchEvents()
{
    if (!GetShellState().processTouchEvents || uikit::Application::Shared().IsIgnoringInteractionEvents())
        return;
    uikit::RunLoop::Main().AcceptInput();
}

// The orientation and the surface are settled first, so the frame is drawn to a current surface.
// The pause state is read after the requests, since handling them may change it.
void ZolvaAppController::repaint()
{
    checkOrientationRequest();
    if (m_ZolvaView != nullptr)
        m_ZolvaView->recreateRenderingSurfaceIfNeeded();
    ZolvaProcessDeferredShellRequests();
    ProcessShellRequests();
    if (!ZolvaIsPaused())
        RunEngineFrame();
    else
        PresentPausedPicture();
}

void ZolvaAppController::PresentPausedPicture()
{
    const PausedPictureSource source = GetPausedPictureSource();
    DisplayConnection* main = m_MainDisplay;
    if (source == nullptr || main == nullptr || !main->HasSurface())
        return;
    uikit::LayerStorage& layer = *main->Surface().layer;
    // Kept between frames: a movie's pictures are all of the layer's size.
    static uikit::PixelBuffer picture;
    // Allocation happens only when the size differs from the layer's; if it fails, this frame is
    // skipped.
    if ((picture.width != layer.GetWidth() || picture.height != layer.GetHeight()) && !picture.Allocate(layer.GetWidth(), layer.GetHeight(), 1))
        return;
    // When the source has no picture, nothing is presented and the display keeps what it shows.
    if (!source(picture))
        return;
    ContextScope scope(main);
    main->PresentPicture(picture);
}

// The context stays current for the whole engine loop and is restored on return. Input is updated
// before the loop so that the loop works with this frame's input.
void ZolvaAppController::RunEngineFrame()
{
    ContextScope scope(m_MainDisplay);
    if (m_MainDisplay != nullptr)
        m_MainDisplay->BeginFrame();
    DisplayManager::Instance().StartFrameRendering();
    ZolvaUpdateInput();
    ZolvaPlayerLoop(false);
}

// The order matters. The main display is initialised before gfxInited says so, and the render
// delegate gets its chance to attach before it is tested and told of the display. Screenshots are
// allowed last, once the view has recreated its surface.
void ZolvaAppController::CallbackGfxInited()
{
    if (m_MainDisplay != nullptr)
        m_MainDisplay->InitRendering();
    GetShellState().gfxInited = true;
    shouldAttachRenderDelegate();
    if (renderDelegate != nullptr && renderDelegate->RespondsTo(RenderPluginDelegateProtocol::kMainDisplayInited) && m_MainDisplay != nullptr)
        renderDelegate->MainDisplayInited(&m_MainDisplay->Surface());
    if (m_ZolvaView != nullptr)
        m_ZolvaView->recreateRenderingSurface();
    if (m_MainDisplay != nullptr)
        m_MainDisplay->Surface().allowScreenshot = true;
}

// Only the presenting is skipped here; the engine's frame has run by then. The statistics are not
// used.
void ZolvaAppController::CallbackPresent(const ZolvaFrameStats*)
{
    const ShellState& state = GetShellState();
    if (state.skipPresent || state.didResignActive)
        return;
    DisplayManager::Instance().Present();
}

// With a display maximum of 60 and two processors, a request for 120 turns touch processing on and
// caps the link at 60. A request of 0 with an engine target of 30 turns it off and sets the link
// to 30.
void ZolvaAppController::CallbackFramerateChange(int fps)
{
    const int max = uikit::Screen::Main().GetMaximumFramesPerSecond();
    if (fps <= 0)
        fps = ZolvaGetTargetFrameRate();
    // Compared before the cap is applied, so a rate above the maximum counts as full rate too.
    GetShellState().processTouchEvents = fps >= max && ZolvaGetSystemProcessorCount() > 1;
    if (m_DisplayLink)
        m_DisplayLink->SetPreferredFramesPerSecond(std::min(fps, max));
}

void ZolvaEndFrameRendering() { DisplayManager::Instance().EndFrameRendering(); }

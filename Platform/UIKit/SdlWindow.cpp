/*
 * Opens an SDL window, copies finished frames into its surface and translates its events into
 * calls on the shared Application. The run loop calls Poll at each turn once the window is added
 * as an input source, while WindowLayerStorage pushes pixels through Show. Open takes a reference
 * on SDL's video subsystem that Close gives back, and the methods that touch the window do nothing
 * while it is closed. Mouse and finger state lives between polls, so that moves and ends follow
 * only a touch that began.
 */
#include "Platform/UIKit/SdlWindow.h"

#include "Platform/UIKit/Application.h"

#include "Platform/RuntimeLibraries/SDLLibrary.h"
#include <cstdlib>

namespace uikit
{
    // A variable that is set but empty counts as no display. Nothing is connected to here, so Open
    // can still fail afterwards.
    bool SdlWindow::DisplayAvailable()
    {
        const char* x = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        return (x != nullptr && x[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
    }

    SdlWindow::~SdlWindow() { Close(); }

    bool SdlWindow::Open(const std::string& title, int widthPoints, int heightPoints, std::string& error)
    {
        if (m_Window != nullptr)
            return true;
        if (widthPoints <= 0 || heightPoints <= 0 || widthPoints > kMaxSurfaceSide || heightPoints > kMaxSurfaceSide)
        {
            error = "a window of " + std::to_string(widthPoints) + " x " + std::to_string(heightPoints) + " points cannot be opened";
            return false;
        }
        std::string unusable;
        // The SDL function table is used only after this succeeds; the calls below all go through
        // it.
        if (!zolva::LoadSDL(&unusable))
        {
            error = "the window system cannot be used: " + unusable;
            return false;
        }
        // Must be set before the subsystem starts. Otherwise SDL would install its own SIGTERM
        // handler and report the signal as a quit event, beside the run loop's handler.
        zolva::SDL().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The window surface stays in software: an accelerated one would make its own GL context
        // current on this thread, beside the rendering back end's.
        zolva::SDL().SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // Without these two hints SDL would also report a finger as a mouse and a mouse as a
        // finger, and one press would begin two touches.
        zolva::SDL().SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
        zolva::SDL().SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
        if (zolva::SDL().SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        {
            error = std::string("the window system cannot be used: ") + zolva::SDL().SDL_GetError();
            return false;
        }
        m_Window = zolva::SDL().SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, widthPoints, heightPoints, SDL_WINDOW_SHOWN);
        if (m_Window == nullptr)
        {
            // The message is read before the subsystem is shut down, which could replace it. The
            // shutdown balances the successful initialisation above.
            error = std::string("the window cannot be created: ") + zolva::SDL().SDL_GetError();
            zolva::SDL().SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return false;
        }
        m_Width = widthPoints;
        m_Height = heightPoints;
        zolva::SDL().SDL_StartTextInput();
        return true;
    }

    void SdlWindow::Close()
    {
        if (m_Window == nullptr)
            return;
        zolva::SDL().SDL_StopTextInput();
        zolva::SDL().SDL_DestroyWindow(m_Window);
        m_Window = nullptr;
        zolva::SDL().SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool SdlWindow::Show(const std::vector<uint8_t>& rgba, int width, int height)
    {
        // Four bytes per pixel: a 320 x 480 frame needs at least 614400 bytes. A shorter buffer is
        // refused, since the blit would read past its end.
        if (m_Window == nullptr || rgba.size() < (size_t)width * height * 4)
            return false;
        // Asked for at every frame because SDL owns this surface and may replace it; it must not
        // be freed here.
        SDL_Surface* target = zolva::SDL().SDL_GetWindowSurface(m_Window);
        if (target == nullptr)
            return false;
        // Wraps the caller's pixels without copying them, so `rgba` must live until the surface is
        // freed. SDL names this format by the packed 32-bit value, which on a little-endian
        // machine lies in memory as R, G, B, A. The blit only reads from it, which is why the
        // const_cast does no harm.
        SDL_Surface* frame = zolva::SDL().SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba.data()), width, height, 32, width * 4, SDL_PIXELFORMAT_ABGR8888);
        if (frame == nullptr)
            return false;
        const bool ok = zolva::SDL().SDL_UpperBlitScaled(frame, nullptr, target, nullptr) == 0 && zolva::SDL().SDL_UpdateWindowSurface(m_Window) == 0;
        zolva::SDL().SDL_FreeSurface(frame);
        // Counts only frames that reached the window, not attempts.
        if (ok)
            ++m_Shown;
        return ok;
    }

    void SdlWindow::Poll()
    {
        if (m_Window == nullptr)
            return;
        Application& app = Application::Shared();
        SDL_Event event;
        while (zolva::SDL().SDL_PollEvent(&event))
        {
            switch (event.type)
            {
            case SDL_MOUSEBUTTONDOWN:
                // m_MouseDown keeps SendTouch's answer: after a false one, neither the moves nor
                // the release are sent.
                if (event.button.button == SDL_BUTTON_LEFT && !m_MouseDown)
                    m_MouseDown = app.SendTouch(Application::kTouchBegan, 0, event.button.x, event.button.y);
                break;
            case SDL_MOUSEMOTION:
                if (m_MouseDown)
                    app.SendTouch(Application::kTouchMoved, 0, event.motion.x, event.motion.y);
                break;
            case SDL_MOUSEBUTTONUP:
                if (event.button.button == SDL_BUTTON_LEFT && m_MouseDown)
                {
                    app.SendTouch(Application::kTouchEnded, 0, event.button.x, event.button.y);
                    m_MouseDown = false;
                }
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP:
            {
                // SDL gives finger positions as fractions of the window, so 0.5 in a window 320
                // points wide becomes 160. Mouse positions already arrive in window units.
                const double x = event.tfinger.x * m_Width, y = event.tfinger.y * m_Height;
                auto it = m_Fingers.find((int64_t)event.tfinger.fingerId);
                if (event.type == SDL_FINGERDOWN)
                {
                    if (it == m_Fingers.end())
                    {
                        // SDL's finger ids are 64-bit and arbitrary, so each press gets the next
                        // small number. Numbers are not reused: a finger that lifts and returns is
                        // a new touch.
                        const int id = m_NextFinger++;
                        m_Fingers[(int64_t)event.tfinger.fingerId] = id;
                        app.SendTouch(Application::kTouchBegan, id, x, y);
                    }
                }
                else if (it != m_Fingers.end())
                {
                    app.SendTouch(event.type == SDL_FINGERUP ? Application::kTouchEnded : Application::kTouchMoved, it->second, x, y);
                    if (event.type == SDL_FINGERUP)
                        m_Fingers.erase(it);
                }
                break;
            }
            case SDL_TEXTINPUT:
                // Collected across polls until TakeText empties it, as one poll may bring several
                // pieces.
                m_Text += event.text.text;
                break;
            case SDL_WINDOWEVENT:
                switch (event.window.event)
                {
                case SDL_WINDOWEVENT_FOCUS_LOST: app.ResignActive(); break;
                case SDL_WINDOWEVENT_FOCUS_GAINED: app.BecomeActive(); break;
                case SDL_WINDOWEVENT_MINIMIZED: app.EnterBackground(); break;
                case SDL_WINDOWEVENT_RESTORED: app.EnterForeground(); break;
                case SDL_WINDOWEVENT_CLOSE: app.Terminate(); break;
                default: break;
                }
                break;
            case SDL_QUIT:
                // SDL also sends this after the last window closes, so one close can lead to two
                // Terminate calls.
                app.Terminate();
                break;
            default:
                break;
            }
        }
    }

    std::string SdlWindow::TakeText()
    {
        std::string text;
        text.swap(m_Text);
        return text;
    }

    bool WindowLayerStorage::Present()
    {
        // The base class presents first and its result is not used: the value returned tells only
        // whether the window showed the frame, and is false while the window is closed.
        CpuLayerStorage::Present();
        return m_Window.Show(GetPixels().rgba, GetWidth(), GetHeight());
    }
}

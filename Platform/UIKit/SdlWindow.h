#pragma once

// The window mode: an SDL2 window that shows the presented frames and turns the window's events
// into the application's: the left mouse button and fingers become touches (the mouse is finger
// 0, SDL fingers 1 and up in order of first sight), text input is kept, focus lost and gained
// resign and activate, minimise and restore enter the background and the foreground, closing
// the window terminates. Used when a display exists (or on request); runs under Xvfb in tests.

#include "Platform/UIKit/LayerStorage.h"
#include "Platform/UIKit/RunLoop.h"

#include <cstdint>
#include <map>
#include <string>

struct SDL_Window;

namespace uikit
{
    class SdlWindow : public InputSource
    {
    public:
        // Whether a display server is reachable through the environment (DISPLAY or WAYLAND_DISPLAY).
        static bool DisplayAvailable();

        ~SdlWindow() override;
        // A window of the screen's size in points. False with the reason.
        bool Open(const std::string& title, int widthPoints, int heightPoints, std::string& error);
        void Close();
        bool IsOpen() const { return m_Window != nullptr; }
        // Shows RGBA8 pixels (top row first), scaled to the window.
        bool Show(const std::vector<uint8_t>& rgba, int width, int height);
        void Poll() override;
        // Text typed since the last call.
        std::string TakeText();
        uint64_t GetShownFrames() const { return m_Shown; }

    private:
        SDL_Window* m_Window = nullptr;
        bool m_MouseDown = false;
        std::map<int64_t, int> m_Fingers;
        int m_NextFinger = 1;
        std::string m_Text;
        uint64_t m_Shown = 0;
        int m_Width = 0, m_Height = 0;
    };

    // Layer storage that also shows every present in a window.
    class WindowLayerStorage : public CpuLayerStorage
    {
    public:
        explicit WindowLayerStorage(SdlWindow& window) : m_Window(window) {}
        const char* Kind() const override { return "window"; }
        bool Present() override;

    private:
        SdlWindow& m_Window;
    };
}

#pragma once

// Touches as the platform reports them: a reference-counted touch object that keeps its identity
// for as long as the finger stays down (the same object is reported in every event), with its
// phase, locations in a view, timestamp, tap count, type, force and radius; views with bounds;
// and the event's set of all touches. Headless runs and tests create and move touches here.

#include <cstdint>
#include <vector>

namespace zplatform
{
    struct PlatformPoint
    {
        float x = 0.0f, y = 0.0f;
    };

    class PlatformView
    {
    public:
        PlatformView(float width, float height) : m_Width(width), m_Height(height) {}
        float GetWidth() const { return m_Width; }
        float GetHeight() const { return m_Height; }
        void SetBounds(float width, float height) { m_Width = width; m_Height = height; }
        bool IsMultipleTouchEnabled() const { return m_MultipleTouch; }
        void SetMultipleTouchEnabled(bool enabled) { m_MultipleTouch = enabled; }

    private:
        float m_Width, m_Height;
        bool m_MultipleTouch = true;
    };

    class PlatformTouch
    {
    public:
        enum Phase { kBegan = 0, kMoved = 1, kStationary = 2, kEnded = 3, kCancelled = 4 };
        enum Type { kDirect = 0, kIndirect = 1, kStylus = 2 };

        // A new touch with one reference (the creator's).
        static PlatformTouch* Create(PlatformView* view, PlatformPoint location, double timestamp, Type type = kDirect);
        void Retain();
        void Release();
        int GetReferenceCount() const;

        // Moves the touch: the current location becomes the previous one.
        void Update(Phase phase, PlatformPoint location, double timestamp);

        Phase phase = kBegan;
        PlatformView* view = nullptr;
        PlatformPoint location;
        PlatformPoint previousLocation;
        PlatformPoint preciseLocation;
        PlatformPoint precisePreviousLocation;
        double timestamp = 0.0;
        int tapCount = 1;
        Type type = kDirect;
        float force = 0.0f;
        float maximumPossibleForce = 0.0f;
        float majorRadius = 0.0f;
        float majorRadiusTolerance = 0.0f;
        float altitudeAngle = 0.0f;
        float azimuthAngle = 0.0f;

    private:
        PlatformTouch() = default;
        ~PlatformTouch() = default;
        int m_References = 1;
    };

    // Touches alive now (created and not yet freed), for leak checks.
    int GetLivePlatformTouchCount();

    // The event that carries changed touches: its set of all touches the platform tracks.
    struct PlatformTouchEvent
    {
        std::vector<PlatformTouch*> allTouches;
        bool Contains(const PlatformTouch* touch) const;
    };
}

namespace zplatform
{
    // What the main screen and the device say about touch input.
    struct TouchScreenTraits
    {
        // The trait collection's force-touch capability: 2 = available.
        int forceTouchCapability = 1;
        // The device is one of the stylus-capable models.
        bool stylusCapableDevice = false;
        // The shell's stylus-precision option (off in this system).
        bool stylusPrecision = false;
    };
    TouchScreenTraits& GetTouchScreenTraits();
}

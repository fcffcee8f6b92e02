#pragma once

// Models of the platform's views: geometry in points with a content scale, an affine transform,
// safe-area insets, a view tree with layout, touch handling, windows, screens (configurable size
// and scale), view controllers with supported orientations and appearance callbacks, and the
// device. Main thread only. Nothing is drawn: pixels live in the layer storage (LayerStorage.h).

#include "Platform/Touches/PlatformTouch.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace uikit
{
    struct Point { double x = 0, y = 0; };
    struct Size { double width = 0, height = 0; };
    struct Rect
    {
        Point origin;
        Size size;
        bool operator==(const Rect& o) const
        {
            return origin.x == o.origin.x && origin.y == o.origin.y && size.width == o.size.width && size.height == o.size.height;
        }
    };
    inline Rect MakeRect(double x, double y, double w, double h) { return Rect{{x, y}, {w, h}}; }

    struct EdgeInsets
    {
        double top = 0, left = 0, bottom = 0, right = 0;
    };

    // [a b 0; c d 0; tx ty 1], applied as x' = a x + c y + tx, y' = b x + d y + ty.
    struct AffineTransform
    {
        double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
        static AffineTransform Rotation(double angle)
        {
            const double s = std::sin(angle), co = std::cos(angle);
            return AffineTransform{co, s, -s, co, 0, 0};
        }
        // This transform followed by `t`.
        AffineTransform Concat(const AffineTransform& t) const
        {
            return AffineTransform{a * t.a + b * t.c, a * t.b + b * t.d, c * t.a + d * t.c, c * t.b + d * t.d,
                                   tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
        }
        AffineTransform Invert() const
        {
            const double det = a * d - b * c;
            if (det == 0)
                return *this;
            return AffineTransform{d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
        }
        // The rotation angle, atan2(b, a).
        double Angle() const { return std::atan2(b, a); }
    };

    enum AutoresizingMask { kFlexibleWidth = 2, kFlexibleHeight = 16 };

    class View;
    class Window;
    class ViewController;

    // The event's touches reach views as the platform's touch objects (stable identity).
    using TouchList = std::vector<zplatform::PlatformTouch*>;

    // Touches reach the view directly, without the assistive gestures in between.
    constexpr uint64_t UIAccessibilityTraitAllowsDirectInteraction = 1ull << 17;

    class View
    {
    public:
        explicit View(const Rect& frame = Rect());
        virtual ~View();

        const Rect& GetFrame() const { return m_Frame; }
        void SetFrame(const Rect& frame);
        Rect GetBounds() const { return MakeRect(0, 0, m_Frame.size.width, m_Frame.size.height); }
        void SetBounds(const Rect& bounds);
        Point GetCenter() const { return Point{m_Frame.origin.x + m_Frame.size.width / 2, m_Frame.origin.y + m_Frame.size.height / 2}; }
        void SetCenter(Point center);
        const AffineTransform& GetTransform() const { return m_Transform; }
        void SetTransform(const AffineTransform& t) { m_Transform = t; }
        double GetContentScaleFactor() const { return m_ContentScale; }
        void SetContentScaleFactor(double scale) { m_ContentScale = scale; }
        EdgeInsets GetSafeAreaInsets() const { return m_SafeArea; }
        // The screen or the test sets the insets; the view hears about it.
        void SetSafeAreaInsets(const EdgeInsets& insets);
        int GetAutoresizingMask() const { return m_Autoresizing; }
        void SetAutoresizingMask(int mask) { m_Autoresizing = mask; }
        bool IsHidden() const { return m_Hidden; }
        void SetHidden(bool hidden) { m_Hidden = hidden; }
        bool IsMultipleTouchEnabled() const { return m_MultipleTouch; }
        void SetMultipleTouchEnabled(bool on) { m_MultipleTouch = on; }
        // A view with exclusive touch takes no touches while another view of the window is touched.
        bool IsExclusiveTouch() const { return m_ExclusiveTouch; }
        void SetExclusiveTouch(bool on) { m_ExclusiveTouch = on; }
        // Accessibility: whether assistive technologies see the view, and its trait bits.
        bool IsAccessibilityElement() const { return m_AccessibilityElement; }
        void SetIsAccessibilityElement(bool on) { m_AccessibilityElement = on; }
        uint64_t GetAccessibilityTraits() const { return m_AccessibilityTraits; }
        void SetAccessibilityTraits(uint64_t traits) { m_AccessibilityTraits = traits; }
        const std::string& GetName() const { return m_Name; }
        void SetName(const std::string& name) { m_Name = name; }

        // The view tree. A view is kept alive by whoever created it; the tree holds plain pointers.
        void AddSubview(View* view);
        void RemoveFromSuperview();
        void BringSubviewToFront(View* view);
        View* GetSuperview() const { return m_Superview; }
        const std::vector<View*>& GetSubviews() const { return m_Subviews; }
        Window* GetWindow() const;

        void SetNeedsLayout() { m_NeedsLayout = true; }
        bool NeedsLayout() const { return m_NeedsLayout; }
        // Lays out this view (if needed) and its subviews.
        void LayoutIfNeeded();
        virtual void layoutSubviews() {}
        virtual void safeAreaInsetsDidChange() {}
        virtual void DidMoveToWindow() {}

        // The view's touch methods; the default passes them to the superview.
        virtual void touchesBegan(const TouchList& touches, const zplatform::PlatformTouchEvent& event);
        virtual void touchesMoved(const TouchList& touches, const zplatform::PlatformTouchEvent& event);
        virtual void touchesEnded(const TouchList& touches, const zplatform::PlatformTouchEvent& event);
        virtual void touchesCancelled(const TouchList& touches, const zplatform::PlatformTouchEvent& event);

        // The deepest visible view containing a point given in this view's coordinates.
        View* HitTest(Point point);
        // The touch objects' view (Platform/Touches keeps its own record of the bounds).
        zplatform::PlatformView* GetTouchView() { return &m_TouchView; }

    private:
        Rect m_Frame;
        AffineTransform m_Transform;
        double m_ContentScale = 1.0;
        EdgeInsets m_SafeArea;
        int m_Autoresizing = 0;
        bool m_Hidden = false;
        bool m_MultipleTouch = true;
        bool m_ExclusiveTouch = false;
        bool m_AccessibilityElement = false;
        uint64_t m_AccessibilityTraits = 0;
        bool m_NeedsLayout = true;
        std::string m_Name;
        View* m_Superview = nullptr;
        std::vector<View*> m_Subviews;
        zplatform::PlatformView m_TouchView{0, 0};
    };

    class Screen
    {
    public:
        // The main screen: 375 x 667 points at scale 2 unless configured.
        static Screen& Main();
        // Secondary screens, connected and disconnected by the host or tests.
        static std::vector<Screen*>& Connected();
        // A secondary screen (an external display) appears: it joins Connected() and
        // kScreenDidConnectNotification is posted with it as the sender. The screen lives until
        // it is disconnected.
        static Screen* Connect(double widthPoints, double heightPoints, double scale);
        // It goes: kScreenDidDisconnectNotification is posted while it still exists, then it is
        // removed and freed. False for the main screen or a screen that is not connected.
        static bool Disconnect(Screen* screen);

        Rect GetBounds() const { return MakeRect(0, 0, m_Width, m_Height); }
        double GetScale() const { return m_Scale; }
        double GetNativeScale() const { return m_NativeScale > 0 ? m_NativeScale : m_Scale; }
        int GetMaximumFramesPerSecond() const { return m_MaxFps; }
        void Configure(double widthPoints, double heightPoints, double scale, double nativeScale = 0, int maxFps = 60);
        EdgeInsets GetSafeAreaInsets() const { return m_SafeArea; }
        void SetSafeAreaInsets(const EdgeInsets& insets) { m_SafeArea = insets; }
        // Whether the screen shows the wide P3 gamut (its trait collection's display gamut);
        // a setting of the screen here, since the desktop displays in sRGB.
        bool ShowsP3() const { return m_ShowsP3; }
        void SetShowsP3(bool showsP3) { m_ShowsP3 = showsP3; }

    private:
        double m_Width = 375, m_Height = 667, m_Scale = 2, m_NativeScale = 0;
        int m_MaxFps = 60;
        bool m_ShowsP3 = false;
        EdgeInsets m_SafeArea;
    };

    class ViewController
    {
    public:
        ViewController();
        virtual ~ViewController();

        View* GetView() const { return m_View; }
        void SetView(View* view) { m_View = view; }
        // Orientation masks: bit (1 << orientation), orientations 1..4.
        virtual unsigned supportedInterfaceOrientations() { return 30; }
        virtual bool shouldAutorotate() { return true; }
        virtual bool prefersStatusBarHidden() { return true; }
        virtual int preferredStatusBarStyle() { return 0; }
        virtual int preferredScreenEdgesDeferringSystemGestures() { return 0; }
        virtual bool prefersHomeIndicatorAutoHidden() { return false; }
        virtual void setNeedsUpdateOfHomeIndicatorAutoHidden() { ++homeIndicatorUpdates; }
        virtual void setNeedsUpdateOfScreenEdgesDeferringSystemGestures() { ++gestureDeferralUpdates; }

        virtual void viewWillLayoutSubviews() {}
        virtual void viewDidLayoutSubviews() {}
        virtual void viewWillAppear(bool animated) {}
        virtual void viewDidAppear(bool animated) {}
        virtual void viewWillDisappear(bool animated) {}
        virtual void viewDidDisappear(bool animated) {}
        // A size transition: `target` is the transform the coordinator applies (identity: none).
        virtual void viewWillTransitionToSize(Size size, const AffineTransform* target) {}

        ViewController* GetPresentedViewController() const { return m_Presented; }
        void PresentViewController(ViewController* controller) { m_Presented = controller; }
        void DismissViewController() { m_Presented = nullptr; }
        // The interface orientation the controller is shown in (the window's).
        int GetInterfaceOrientation() const;
        // The system asks the key window's root controller for its orientations again. The window
        // turns to the way the device is held when the controller allows that orientation and
        // autorotates; else it keeps its orientation while the controller allows it; otherwise it
        // turns to the first one allowed (1..4). A turn tells the controller through
        // viewWillTransitionToSize with the rotation between the two.
        static void attemptRotationToDeviceOrientation();
        static int GetRotationAttemptCount();

        int homeIndicatorUpdates = 0;
        int gestureDeferralUpdates = 0;

    private:
        View* m_View = nullptr;
        ViewController* m_Presented = nullptr;
    };

    class Window : public View
    {
    public:
        explicit Window(const Rect& frame);
        ~Window() override;

        ViewController* GetRootViewController() const { return m_Root; }
        // Installs the controller's view as the window's content, with appearance callbacks.
        void SetRootViewController(ViewController* controller);
        void MakeKeyAndVisible();
        bool IsKeyWindow() const;
        static Window* KeyWindow();
        // The interface orientation the window is shown in (1..4).
        int GetInterfaceOrientation() const { return m_Orientation; }
        void SetInterfaceOrientation(int orientation) { m_Orientation = orientation; }

    private:
        ViewController* m_Root = nullptr;
        int m_Orientation = 1;
    };

    class Device
    {
    public:
        static Device& Current();
        // From the platform's device profile.
        std::string Model() const;
        std::string SystemName() const;
        std::string SystemVersion() const;
        // 0 phone, 1 pad.
        int UserInterfaceIdiom() const;
        bool IsGeneratingDeviceOrientationNotifications() const { return m_OrientationNotifications > 0; }
        void BeginGeneratingDeviceOrientationNotifications() { ++m_OrientationNotifications; }
        void EndGeneratingDeviceOrientationNotifications() { if (m_OrientationNotifications > 0) --m_OrientationNotifications; }
        // The way the device is held: 1..4 as the interface orientations, 0 while unknown (it never
        // turns on its own here: a session's rotate event turns it; 0 makes it unknown again). A
        // change posts kDeviceOrientationDidChangeNotification while notifications are generated;
        // other values are ignored.
        int GetOrientation() const { return m_Orientation; }
        void SetOrientation(int orientation);

    private:
        int m_OrientationNotifications = 0;
        int m_Orientation = 0;
    };

    // Whether view changes animate (the shell turns it off while it sets up).
    void SetAnimationsEnabled(bool enabled);
    bool AreAnimationsEnabled();
}

/*
 * Keeps the view tree and everything built on it: geometry, layout, hit testing, screens, windows,
 * controllers and the held orientation of the device. Frames flow down from parent to flexible
 * children, while hit testing and layout walk the same child lists, whose order is back to front.
 * A resize only marks a view, and LayoutIfNeeded later runs the actual layout. Windows and
 * controllers share one key window pointer, through which a rotation request finds the root
 * controller. View pointers are not owned here, so a view leaves the tree in its destructor.
 */
#include "Platform/UIKit/View.h"

#include "Platform/BundleInfo/BundleInfo.h"
#include "Platform/UIKit/NotificationCenter.h"

#include <algorithm>
#include <cstdio>

namespace uikit
{
    namespace
    {
        Window* gKeyWindow = nullptr;
        bool gAnimations = true;
    }

    View::View(const Rect& frame) : m_Frame(frame)
    {
        // The touch view holds its own float copy of the size, so this constructor and SetFrame
        // must both update it.
        m_TouchView.SetBounds((float)frame.size.width, (float)frame.size.height);
    }

    View::~View()
    {
        // By this point a subclass is already destroyed, so the DidMoveToWindow call made here
        // reaches the View version, not an override.
        RemoveFromSuperview();
        // Children are orphaned, not deleted. Without this their superview pointers would dangle
        // and their own destructors would touch freed memory.
        for (View* child : m_Subviews)
            child->m_Superview = nullptr;
    }

    void View::SetFrame(const Rect& frame)
    {
        const bool resized = frame.size.width != m_Frame.size.width || frame.size.height != m_Frame.size.height;
        m_Frame = frame;
        m_TouchView.SetBounds((float)frame.size.width, (float)frame.size.height);
        if (resized)
        {
            // Moving a view without resizing it needs no new layout, so only a size change gets
            // here.
            m_NeedsLayout = true;
            for (View* child : m_Subviews)
            {
                // A flexible side takes the parent's whole new size, and the origin stays. With
                // the parent resized to 400 x 300, a child at (10, 20) sized 100 x 50 with only
                // kFlexibleWidth becomes 400 x 50, still at (10, 20). The recursion stops at a
                // child whose size did not change.
                Rect f = child->m_Frame;
                if (child->m_Autoresizing & kFlexibleWidth)
                    f.size.width = frame.size.width;
                if (child->m_Autoresizing & kFlexibleHeight)
                    f.size.height = frame.size.height;
                if (child->m_Autoresizing & (kFlexibleWidth | kFlexibleHeight))
                    child->SetFrame(f);
            }
        }
    }

    void View::SetBounds(const Rect& bounds)
    {
        // The view resizes around its centre, and the origin in `bounds` is ignored. A frame of
        // (10, 10, 100, 50) has centre (60, 35), so bounds of 40 x 20 give the frame (40, 25, 40,
        // 20).
        const Point center = GetCenter();
        SetFrame(MakeRect(center.x - bounds.size.width / 2, center.y - bounds.size.height / 2, bounds.size.width, bounds.size.height));
    }

    void View::SetCenter(Point center)
    {
        m_Frame.origin.x = center.x - m_Frame.size.width / 2;
        m_Frame.origin.y = center.y - m_Frame.size.height / 2;
    }

    void View::SetSafeAreaInsets(const EdgeInsets& insets)
    {
        m_SafeArea = insets;
        safeAreaInsetsDidChange();
    }

    void View::AddSubview(View* view)
    {
        if (view == nullptr || view == this)
            return;
        // Leaving the old parent first keeps a view in one child list at most. Adding it again to
        // the same parent therefore moves it to the front, with DidMoveToWindow called once for
        // the removal and once for the insertion.
        view->RemoveFromSuperview();
        view->m_Superview = this;
        m_Subviews.push_back(view);
        view->DidMoveToWindow();
    }

    void View::RemoveFromSuperview()
    {
        if (m_Superview == nullptr)
            return;
        auto& siblings = m_Superview->m_Subviews;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        // Cleared before the callback, so an override that calls GetWindow already sees the view
        // detached.
        m_Superview = nullptr;
        DidMoveToWindow();
    }

    void View::BringSubviewToFront(View* view)
    {
        auto it = std::find(m_Subviews.begin(), m_Subviews.end(), view);
        if (it == m_Subviews.end())
            return;
        m_Subviews.erase(it);
        m_Subviews.push_back(view);
    }

    Window* View::GetWindow() const
    {
        const View* v = this;
        while (v->m_Superview != nullptr)
            v = v->m_Superview;
        // Only the topmost ancestor counts: the result is null when it is not a Window, and a
        // window at the top returns itself.
        return dynamic_cast<Window*>(const_cast<View*>(v));
    }

    void View::LayoutIfNeeded()
    {
        if (m_NeedsLayout)
        {
            // Cleared before the call, so a SetNeedsLayout made inside layoutSubviews survives for
            // the next pass.
            m_NeedsLayout = false;
            layoutSubviews();
        }
        // Iterates over a copy because a child's layout may add or remove siblings, which would
        // invalidate iterators into m_Subviews. Children are visited even when this view itself
        // needed no layout.
        const std::vector<View*> children = m_Subviews;
        for (View* child : children)
            child->LayoutIfNeeded();
    }

    void View::touchesBegan(const TouchList& t, const zplatform::PlatformTouchEvent& e) { if (m_Superview) m_Superview->touchesBegan(t, e); }
    void View::touchesMoved(const TouchList& t, const zplatform::PlatformTouchEvent& e) { if (m_Superview) m_Superview->touchesMoved(t, e); }
    void View::touchesEnded(const TouchList& t, const zplatform::PlatformTouchEvent& e) { if (m_Superview) m_Superview->touchesEnded(t, e); }
    void View::touchesCancelled(const TouchList& t, const zplatform::PlatformTouchEvent& e) { if (m_Superview) m_Superview->touchesCancelled(t, e); }

    View* View::HitTest(Point p)
    {
        // The right and bottom edges are outside: in a view 100 wide, x = 99.5 hits and x = 100
        // misses. A child's part that sticks out of its parent cannot be hit, since the parent is
        // tested first.
        if (m_Hidden || p.x < 0 || p.y < 0 || p.x >= m_Frame.size.width || p.y >= m_Frame.size.height)
            return nullptr;
        // Last child first, because later children lie in front.
        for (auto it = m_Subviews.rbegin(); it != m_Subviews.rend(); ++it)
        {
            View* child = *it;
            if (View* hit = child->HitTest(Point{p.x - child->m_Frame.origin.x, p.y - child->m_Frame.origin.y}))
                return hit;
        }
        return this;
    }

    Screen& Screen::Main()
    {
        // Allocated once and never freed, so the reference stays valid even while static objects
        // are destroyed at exit.
        static Screen* screen = new Screen();
        return *screen;
    }

    std::vector<Screen*>& Screen::Connected()
    {
        static std::vector<Screen*>* screens = new std::vector<Screen*>();
        return *screens;
    }

    Screen* Screen::Connect(double widthPoints, double heightPoints, double scale)
    {
        Screen* screen = new Screen();
        screen->Configure(widthPoints, heightPoints, scale);
        // Listed before the post, so observers already find it in Connected().
        Connected().push_back(screen);
        NotificationCenter::Default().Post(kScreenDidConnectNotification, screen);
        return screen;
    }

    bool Screen::Disconnect(Screen* screen)
    {
        std::vector<Screen*>& list = Connected();
        auto it = std::find(list.begin(), list.end(), screen);
        if (screen == nullptr || it == list.end())
            return false;
        NotificationCenter::Default().Post(kScreenDidDisconnectNotification, screen);
        // Searched again because an observer may have changed the list during the post, leaving
        // `it` invalid.
        list.erase(std::find(list.begin(), list.end(), screen));
        delete screen;
        return true;
    }

    void Screen::Configure(double widthPoints, double heightPoints, double scale, double nativeScale, int maxFps)
    {
        m_Width = widthPoints;
        m_Height = heightPoints;
        m_Scale = scale;
        m_NativeScale = nativeScale;
        m_MaxFps = maxFps;
    }

    ViewController::ViewController() = default;
    ViewController::~ViewController() = default;

    namespace
    {
        int gRotationAttempts = 0;

        // The rotation of an interface orientation against portrait (radians).
        double OrientationAngle(int orientation)
        {
            switch (orientation)
            {
                case 2: return 3.14159265358979323846;
                case 3: return 3.14159265358979323846 / 2.0;
                case 4: return -3.14159265358979323846 / 2.0;
                default: return 0.0;
            }
        }
    }

    void ViewController::attemptRotationToDeviceOrientation()
    {
        // Counts every request, including those that end without a turn.
        ++gRotationAttempts;
        Window* window = gKeyWindow;
        ViewController* root = window != nullptr ? window->GetRootViewController() : nullptr;
        if (root == nullptr)
            return;
        const int current = window->GetInterfaceOrientation();
        const unsigned mask = root->supportedInterfaceOrientations();
        const int held = Device::Current().GetOrientation();
        // The tests run left to right, so the controller's shouldAutorotate is asked only when the
        // device is held in a known, different and allowed orientation.
        const bool followDevice = held >= 1 && held <= 4 && held != current && (mask & (1u << held)) != 0 && root->shouldAutorotate();
        if (!followDevice && current >= 1 && current <= 4 && (mask & (1u << current)) != 0)
            return;
        // When following the device, the first pass already matches `held`. Otherwise the lowest
        // allowed orientation wins: with mask 24 (bits 3 and 4) and current 1, a 375 x 667 window
        // turns to 3, becomes 667 x 375 and rotates by pi / 2. A mask without any of bits 1 to 4
        // changes nothing.
        for (int orientation = followDevice ? held : 1; orientation <= 4; ++orientation)
        {
            if ((mask & (1u << orientation)) == 0)
                continue;
            const Rect bounds = window->GetBounds();
            // Width and height swap only between the pairs 1, 2 and 3, 4; a turn from 1 to 2 keeps
            // the size.
            const bool turned = (current == 3 || current == 4) != (orientation == 3 || orientation == 4);
            const Size size = turned ? Size { bounds.size.height, bounds.size.width } : bounds.size;
            const AffineTransform rotation = AffineTransform::Rotation(OrientationAngle(orientation) - OrientationAngle(current));
            window->SetInterfaceOrientation(orientation);
            window->SetFrame(MakeRect(0, 0, size.width, size.height));
            // The root's view fills the window, as the window's shape is now; it lays out anew.
            if (View* view = root->GetView())
            {
                view->SetFrame(MakeRect(0, 0, size.width, size.height));
                view->SetCenter(window->GetCenter());
            }
            // The window already has its new orientation and frame when this runs. `rotation` is a
            // local, so the pointer must not be kept after the call.
            root->viewWillTransitionToSize(size, &rotation);
            return;
        }
    }

    int ViewController::GetRotationAttemptCount() { return gRotationAttempts; }

    int ViewController::GetInterfaceOrientation() const
    {
        if (m_View != nullptr)
            if (Window* window = m_View->GetWindow())
                return window->GetInterfaceOrientation();
        if (gKeyWindow != nullptr)
            return gKeyWindow->GetInterfaceOrientation();
        return 1;
    }

    Window::Window(const Rect& frame) : View(frame) {}

    Window::~Window()
    {
        // Keeps KeyWindow() from returning a destroyed window.
        if (gKeyWindow == this)
            gKeyWindow = nullptr;
    }

    void Window::SetRootViewController(ViewController* controller)
    {
        if (controller == m_Root)
            return;
        ViewController* old = m_Root;
        if (old != nullptr)
        {
            old->viewWillDisappear(false);
            // The view is taken out only if it is still directly in this window; it may have been
            // moved elsewhere meanwhile.
            if (old->GetView() != nullptr && old->GetView()->GetSuperview() == this)
                old->GetView()->RemoveFromSuperview();
            old->viewDidDisappear(false);
        }
        // Switched between the two sets of callbacks: the old controller is still the root during
        // its own, and the new one is during its appearance.
        m_Root = controller;
        if (controller != nullptr)
        {
            controller->viewWillAppear(false);
            // Read after viewWillAppear, so a view set in that callback is still installed.
            if (View* view = controller->GetView())
            {
                view->SetFrame(GetBounds());
                AddSubview(view);
            }
            controller->viewWillLayoutSubviews();
            LayoutIfNeeded();
            controller->viewDidLayoutSubviews();
            controller->viewDidAppear(false);
        }
    }

    void Window::MakeKeyAndVisible()
    {
        gKeyWindow = this;
        SetHidden(false);
    }

    bool Window::IsKeyWindow() const { return gKeyWindow == this; }
    Window* Window::KeyWindow() { return gKeyWindow; }

    Device& Device::Current()
    {
        static Device* device = new Device();
        return *device;
    }

    std::string Device::Model() const { return zplatform::GetDeviceProfile().model; }
    std::string Device::SystemName() const { return zplatform::GetDeviceProfile().systemName; }
    std::string Device::SystemVersion() const { return zplatform::GetDeviceProfile().systemVersion; }
    // A prefix test: a model such as "iPad8,1" gives 1.
    int Device::UserInterfaceIdiom() const { return Model().rfind("iPad", 0) == 0 ? 1 : 0; }

    void Device::SetOrientation(int orientation)
    {
        if (orientation < 0 || orientation > 4 || orientation == m_Orientation)
            return;
        // Stored before the post, so observers read the new value, and stored even when
        // notifications are off. No window turns here; that takes
        // attemptRotationToDeviceOrientation.
        m_Orientation = orientation;
        if (IsGeneratingDeviceOrientationNotifications())
            NotificationCenter::Default().Post(kDeviceOrientationDidChangeNotification, this);
    }

    void SetAnimationsEnabled(bool enabled) { gAnimations = enabled; }
    bool AreAnimationsEnabled() { return gAnimations; }
}

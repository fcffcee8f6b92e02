#pragma once

// The player's screen-state interface: size, resolution requests applied once per frame, DPI and
// safe area, orientation and allowed auto-rotations, the pointer-inside state, cursor locking
// and the idle timeout. The platform derives from it; the player creates one instance.

#include <cstdint>
#include <vector>

struct Resolution
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t refreshRate = 0;
};

struct ScreenRect
{
    float x = 0, y = 0, width = 0, height = 0;
};

class LowerResBlitTexture;

class ScreenManager
{
public:
    enum CursorLockSuppression { kSuppressedPaused = 1, kSuppressedNoFocus = 4 };

    ScreenManager();
    virtual ~ScreenManager();

    virtual void RequestResolution(int width, int height, int fullScreenMode, int refreshRate);
    virtual bool ApplyPendingResolution();
    virtual void WillApplyResolution() {}
    virtual bool SetResolutionNow(int width, int height, int fullScreenMode, int refreshRate) { return false; }
    virtual void SetActiveDisplay(int display) {}
    virtual void GetResolutions(std::vector<Resolution>& out) { out.clear(); }
    virtual Resolution GetDisplayResolution() { return GetCurrentResolution(); }
    virtual Resolution GetCurrentResolution();
    virtual bool CanShowCursor() { return true; }
    virtual void ShowCursor(bool show) {}
    virtual bool ShouldSkipCursorLock() { return false; }
    virtual int GetIdleTimeout() { return -1; }
    virtual void SetIdleTimeout(int timeout) {}
    virtual bool GetMouseInside() { return m_MouseInside; }
    virtual void SetMouseInside(bool inside);
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    virtual ScreenRect GetSafeArea();
    virtual void RequestResolutionAgain();
    virtual float GetDPI() { return 0.0f; }
    virtual int GetFullScreenMode() { return m_FullScreenMode; }
    virtual bool IsStereoDisplay() { return false; }
    virtual void RequestOrientation(int orientation) { m_RequestedOrientation = orientation; }
    virtual int GetOrientation() { return m_Orientation; }
    virtual void SetOrientation(int orientation) { m_Orientation = orientation; }
    virtual void SetAutorotationAllowed(int orientationBit, bool allowed);
    virtual void ApplyCursorLock() {}

    void SetCursorLockState(int state);
    void SetCursorLockSuppressed(bool allow, int bits);
    // Inside when the input manager's pointer lies on the screen.
    void UpdateMouseInside();
    // From the player settings' four allowed-autorotate flags.
    void ApplyAutorotationSettings(bool portrait, bool portraitUpsideDown, bool landscapeRight, bool landscapeLeft);
    // Player setting 0-3 -> orientation 1, 2, 4, 3; other values do nothing.
    void ApplyDefaultOrientation(int defaultScreenOrientation);
    ScreenRect GetDisplayRect(int display);
    // The screen's blit texture, created on first use (hidden, not saved, not unloaded). Kept by
    // instance id: if something destroyed it, the next request makes a new one.
    LowerResBlitTexture* GetLowerResBlitTexture();

    int GetRequestedCursorLockState() const { return m_RequestedLockState; }
    int GetAppliedCursorLockState() const { return m_AppliedLockState; }
    int GetCursorLockSuppression() const { return m_LockSuppression; }
    int GetAllowedAutorotations() const { return m_AllowedAutorotations; }
    int GetRequestedOrientation() const { return m_RequestedOrientation; }

    // The size of a display other than the main one (the platform's display list).
    typedef bool (*DisplaySizeQuery)(int display, int* width, int* height);
    static void SetDisplaySizeQuery(DisplaySizeQuery query);

protected:
    int32_t m_RequestedWidth, m_RequestedHeight, m_RequestedFullScreenMode, m_RequestedRefreshRate;
    int32_t m_RequestedLockState;
    int32_t m_AppliedLockState;
    int32_t m_LockSuppression;
    bool m_MouseInside;
    int32_t m_FullScreenMode;
    int32_t m_AllowedAutorotations;
    int32_t m_Orientation;
    int32_t m_RequestedOrientation;
    int32_t m_LowerResBlitTextureID;

private:
    void UpdateCursorLock();
};

// The player's instance; null before it is created and after shut-down.
ScreenManager* GetScreenManagerPtr();
ScreenManager& GetScreenManager();
void SetScreenManager(ScreenManager* manager);

/*
 * Holds the platform-independent part of the screen state: requests are stored first and take
 * effect later or under conditions. A resolution request waits in four fields until
 * ApplyPendingResolution passes it to the platform's SetResolutionNow. A cursor lock request goes
 * through UpdateCursorLock, which weighs it against the suppression bits before ApplyCursorLock
 * runs. The instance and the display size query are plain globals that other code sets.
 */
#include "Runtime/Application/ScreenManager.h"

#include "Runtime/Application/LowerResBlitTexture.h"
#include "Runtime/GfxDevice/PlatformSurfaceDevice.h"
#include "Runtime/Input/InputManager.h"

namespace
{
    ScreenManager* gScreenManager = nullptr;
    ScreenManager::DisplaySizeQuery gDisplaySizeQuery = nullptr;
}

ScreenManager* GetScreenManagerPtr() { return gScreenManager; }
// Dereferences the pointer unchecked, so call it only while an instance is set; otherwise use
// GetScreenManagerPtr.
ScreenManager& GetScreenManager() { return *gScreenManager; }
// Only stores the pointer: the previous instance is not deleted.
void SetScreenManager(ScreenManager* manager) { gScreenManager = manager; }

void ScreenManager::SetDisplaySizeQuery(DisplaySizeQuery query) { gDisplaySizeQuery = query; }

// In the four resolution fields -1 means "not requested".
ScreenManager::ScreenManager()
    : m_RequestedWidth(-1), m_RequestedHeight(-1), m_RequestedFullScreenMode(-1), m_RequestedRefreshRate(-1),
      m_RequestedLockState(0), m_AppliedLockState(0), m_LockSuppression(0), m_MouseInside(false), m_FullScreenMode(-1),
      m_AllowedAutorotations(0), m_Orientation(1), m_RequestedOrientation(0),
      m_LowerResBlitTextureID(0)
{
}

LowerResBlitTexture* ScreenManager::GetLowerResBlitTexture()
{
    if (m_LowerResBlitTextureID != 0)
    {
        if (Object* existing = Object::IDToPointer(m_LowerResBlitTextureID))
            return static_cast<LowerResBlitTexture*>(existing);
    }
    LowerResBlitTexture* texture = CreateObjectFromCode<LowerResBlitTexture>();
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->AwakeFromLoad(kAwakeFromLoadDefault);
    // Hidden in every view, never saved, never unloaded by the unused-asset collection.
    texture->SetHideFlags(0x3d);
    texture->SetTextureID(GetPlatformSurfaceDevice().CreateTextureID());
    m_LowerResBlitTextureID = texture->GetInstanceID();
    return texture;
}

ScreenManager::~ScreenManager()
{
    // The blit texture is made for this screen and goes with it (unless something destroyed it
    // first: it is looked up by id).
    if (m_LowerResBlitTextureID != 0)
        DestroySingleObject(Object::IDToPointer(m_LowerResBlitTextureID));
}

// Replaces all four fields, so a later request before the next apply overrides the earlier one
// entirely, even where it passes -1.
void ScreenManager::RequestResolution(int width, int height, int fullScreenMode, int refreshRate)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFullScreenMode = fullScreenMode;
    m_RequestedRefreshRate = refreshRate;
}

// WillApplyResolution runs on every call, even with nothing pending. Fields left at -1 take the
// current value: a request of 1280, 720, -1, -1 changes the size and keeps mode and rate. The
// result says whether a request was pending, not what SetResolutionNow returned.
bool ScreenManager::ApplyPendingResolution()
{
    WillApplyResolution();
    if (m_RequestedWidth == -1 && m_RequestedHeight == -1 && m_RequestedFullScreenMode == -1 && m_RequestedRefreshRate == -1)
        return false;
    const int width = m_RequestedWidth != -1 ? m_RequestedWidth : GetWidth();
    const int height = m_RequestedHeight != -1 ? m_RequestedHeight : GetHeight();
    const int mode = m_RequestedFullScreenMode != -1 ? m_RequestedFullScreenMode : GetFullScreenMode();
    const int rate = m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : GetCurrentResolution().refreshRate;
    SetResolutionNow(width, height, mode, rate);
    m_RequestedWidth = m_RequestedHeight = m_RequestedFullScreenMode = m_RequestedRefreshRate = -1;
    return true;
}

Resolution ScreenManager::GetCurrentResolution()
{
    Resolution resolution;
    resolution.width = GetWidth();
    resolution.height = GetHeight();
    // The base class knows no rate, so unless this is overridden, an unrequested rate reaches
    // SetResolutionNow as 0.
    resolution.refreshRate = 0;
    return resolution;
}

ScreenRect ScreenManager::GetSafeArea()
{
    return ScreenRect{0.0f, 0.0f, (float)GetWidth(), (float)GetHeight()};
}

// Fills the unrequested fields with current values, so the next ApplyPendingResolution finds a
// request and sets the resolution even if nothing has changed.
void ScreenManager::RequestResolutionAgain()
{
    const Resolution current = GetCurrentResolution();
    RequestResolution(m_RequestedWidth != -1 ? m_RequestedWidth : current.width,
                      m_RequestedHeight != -1 ? m_RequestedHeight : current.height,
                      m_RequestedFullScreenMode != -1 ? m_RequestedFullScreenMode : GetFullScreenMode(),
                      m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : current.refreshRate);
}

void ScreenManager::SetMouseInside(bool inside)
{
    m_MouseInside = inside;
    ShowCursor(CanShowCursor() && m_RequestedLockState != 1);
}

void ScreenManager::SetAutorotationAllowed(int orientationBit, bool allowed)
{
    if (allowed)
        m_AllowedAutorotations |= orientationBit;
    else
        m_AllowedAutorotations &= ~orientationBit;
}

// Any suppression bit makes the effective state 0 but leaves the request alone, so the lock
// returns once the last bit is cleared.
void ScreenManager::UpdateCursorLock()
{
    if (ShouldSkipCursorLock())
        return;
    const int effective = m_LockSuppression != 0 ? 0 : m_RequestedLockState;
    if (effective != m_AppliedLockState)
    {
        // Stored before the call: ApplyCursorLock takes no argument, so an override finds the new
        // state here.
        m_AppliedLockState = effective;
        ApplyCursorLock();
    }
}

void ScreenManager::SetCursorLockState(int state)
{
    m_RequestedLockState = state;
    UpdateCursorLock();
}

// Each cause has its own bit. With 1 and 4 both set (5), allowing 4 leaves 1, and the cursor stays
// unlocked.
void ScreenManager::SetCursorLockSuppressed(bool allow, int bits)
{
    if (allow)
        m_LockSuppression &= ~bits;
    else
        m_LockSuppression |= bits;
    UpdateCursorLock();
}

void ScreenManager::UpdateMouseInside()
{
    InputManager* input = GetInputManagerPtr();
    if (input == nullptr)
        return;
    const float x = input->mousePosition[0];
    const float y = input->mousePosition[1];
    // The left and top edges count as inside, the right and bottom do not: at width 1920, x = 1919
    // is inside and 1920 is outside.
    SetMouseInside(x >= 0 && y >= 0 && x < GetWidth() && y < GetHeight());
}

// The bits do not follow the parameter order: landscapeRight is 8 and landscapeLeft is 4. Portrait
// with landscapeLeft gives 1 + 4 = 5.
void ScreenManager::ApplyAutorotationSettings(bool portrait, bool portraitUpsideDown, bool landscapeRight, bool landscapeLeft)
{
    SetAutorotationAllowed(1, portrait);
    SetAutorotationAllowed(2, portraitUpsideDown);
    SetAutorotationAllowed(8, landscapeRight);
    SetAutorotationAllowed(4, landscapeLeft);
}

void ScreenManager::ApplyDefaultOrientation(int defaultScreenOrientation)
{
    static const int kOrientations[] = {1, 2, 4, 3};
    // The range check keeps the index inside the four-entry table.
    if (defaultScreenOrientation >= 0 && defaultScreenOrientation <= 3)
        RequestOrientation(kOrientations[defaultScreenOrientation]);
}

ScreenRect ScreenManager::GetDisplayRect(int display)
{
    if (display == 0)
        return ScreenRect{0.0f, 0.0f, (float)GetWidth(), (float)GetHeight()};
    // Stays 0 by 0 when no query is set or the query writes nothing.
    int width = 0, height = 0;
    if (gDisplaySizeQuery != nullptr)
        gDisplaySizeQuery(display, &width, &height);
    return ScreenRect{0.0f, 0.0f, (float)width, (float)height};
}

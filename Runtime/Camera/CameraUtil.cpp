/*
 * Sets and restores the graphics device's matrices, viewport and stereo mode, and derives frustum
 * planes from a matrix. The scope types copy device state when built and write it back when
 * destroyed, so they must end in reverse order of creation and before the device does. The matrix
 * loaders save nothing; a caller that needs the old matrices opens a saving scope first. The plane
 * functions work on their arguments alone.
 */
#include "Runtime/Camera/CameraUtil.h"

#include "Runtime/Application/ScreenManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <cmath>

SavedMVPMatrices::SavedMVPMatrices(GfxDevice& device)
    : m_Device(&device), m_World(device.GetWorldMatrix()), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
{
}

SavedMVPMatrices::~SavedMVPMatrices()
{
    m_Device->SetProjectionMatrix(m_Projection);
    // Setting the view resets the world matrix: the world goes back last.
    m_Device->SetViewMatrix(m_View);
    m_Device->SetWorldMatrix(m_World);
}

SavedViewProjMatrices::SavedViewProjMatrices(GfxDevice& device)
    : m_Device(&device), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
{
}

// The world matrix is not put back, although setting the view resets it; a caller that needs it
// kept uses SavedMVPMatrices.
SavedViewProjMatrices::~SavedViewProjMatrices()
{
    m_Device->SetProjectionMatrix(m_Projection);
    m_Device->SetViewMatrix(m_View);
}

// The saved mode doubles as the flag for resuming. A nested scope reads 0 and leaves the mode to
// the outer one.
SuspendStereoScope::SuspendStereoScope(GfxDevice& device) : m_Device(&device), m_SuspendedMode(device.GetSinglePassStereo())
{
    if (m_SuspendedMode != 0)
        device.SetSinglePassStereo(0);
}

SuspendStereoScope::~SuspendStereoScope()
{
    if (m_SuspendedMode != 0)
        m_Device->SetSinglePassStereo(m_SuspendedMode);
}

void LoadPixelMatrix(const RectFloat& rect, GfxDevice& device, bool setViewToIdentity)
{
    Matrix4x4f projection;
    projection.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    if (setViewToIdentity)
        device.SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
}

void LoadFullScreenOrthoMatrix(float nearPlane, float farPlane, GfxDevice& device)
{
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, nearPlane, farPlane);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
}

// Rounding corners keeps rectangles that share an edge free of gaps and overlaps. For x 0.4 and
// width 10.4 the corners 0.4 and 10.8 become 0 and 11, so the width is 11, not 10.
RectInt RoundRectToPixels(const RectFloat& rect)
{
    const int x0 = (int)std::lround(rect.x), y0 = (int)std::lround(rect.y);
    const int x1 = (int)std::lround(rect.x + rect.width), y1 = (int)std::lround(rect.y + rect.height);
    return RectInt{x0, y0, x1 - x0, y1 - y0};
}

void SetDeviceViewport(const RectFloat& rect, GfxDevice& device) { device.SetViewport(RoundRectToPixels(rect)); }

void SetupScreenViewport(int display, GfxDevice& device)
{
    RectFloat rect = {0.0f, 0.0f, 0.0f, 0.0f};
    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        if (display == 0)
        {
            rect.width = (float)screen->GetWidth();
            rect.height = (float)screen->GetHeight();
        }
        else
        {
            // Only the size is taken; the origin stays at 0, 0 for every display.
            const ScreenRect r = screen->GetDisplayRect(display);
            rect.width = r.width;
            rect.height = r.height;
        }
    }
    SetDeviceViewport(rect, device);
    LoadPixelMatrix(rect, device, true);
}

namespace
{
// The distance is scaled with the normal, so the plane stays in place: (0, 0, 2, 10) becomes (0,
// 0, 1, 5). A zero normal yields an all-zero plane instead of a division by zero.
Plane NormalizedPlane(float a, float b, float c, float d)
{
    const float length = std::sqrt(a * a + b * b + c * c);
    const float inverse = length > 0.0f ? 1.0f / length : 0.0f;
    return Plane(a * inverse, b * inverse, c * inverse, d * inverse);
}
}

void ExtractProjectionPlanesAndFar(const Matrix4x4f& m, Plane planes[6], float* farDistance)
{
    // Row 3 plus or minus rows 0, 1 and 2 (clip space -w <= x, y, z <= w).
    const float r3[4] = {m.Get(3, 0), m.Get(3, 1), m.Get(3, 2), m.Get(3, 3)};
    for (int row = 0; row < 3; ++row)
    {
        const float r[4] = {m.Get(row, 0), m.Get(row, 1), m.Get(row, 2), m.Get(row, 3)};
        // Points inside give non-negative values. For an orthographic x range of 0 to 1, row 0 is
        // (2, 0, 0, -1) and row 3 is (0, 0, 0, 1), giving (1, 0, 0, 0) and (-1, 0, 0, 1): x >= 0
        // and x <= 1.
        planes[row * 2] = NormalizedPlane(r3[0] + r[0], r3[1] + r[1], r3[2] + r[2], r3[3] + r[3]);
        planes[row * 2 + 1] = NormalizedPlane(r3[0] - r[0], r3[1] - r[1], r3[2] - r[2], r3[3] - r[3]);
    }
    // Equals the far clip distance for a plain perspective projection; with a view matrix
    // multiplied in, it also depends on the camera's position.
    if (farDistance != nullptr)
        *farDistance = planes[5].distance;
}

void ExtractProjectionPlanes(const Matrix4x4f& matrix, Plane planes[6]) { ExtractProjectionPlanesAndFar(matrix, planes, nullptr); }

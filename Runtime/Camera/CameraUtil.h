#pragma once

// Small services every render path shares: scopes that save the device matrices and put them
// back, loaders of the pixel and full-screen orthographic matrices, viewport set-up from float
// rectangles, the scope that suspends single-pass stereo, and the frustum planes of a matrix.

#include "Runtime/Geometry/Plane.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Math/Matrix4x4.h"

class GfxDevice;

// Saves the world, view and projection matrices; puts back projection, then view, then world.
struct SavedMVPMatrices
{
    explicit SavedMVPMatrices(GfxDevice& device);
    ~SavedMVPMatrices();
    SavedMVPMatrices(const SavedMVPMatrices&) = delete;
    SavedMVPMatrices& operator=(const SavedMVPMatrices&) = delete;

    GfxDevice* m_Device;
    Matrix4x4f m_World, m_View, m_Projection;
};

// Saves the view and projection matrices; puts back projection, then view.
struct SavedViewProjMatrices
{
    explicit SavedViewProjMatrices(GfxDevice& device);
    ~SavedViewProjMatrices();
    SavedViewProjMatrices(const SavedViewProjMatrices&) = delete;
    SavedViewProjMatrices& operator=(const SavedViewProjMatrices&) = delete;

    GfxDevice* m_Device;
    Matrix4x4f m_View, m_Projection;
};

// Suspends single-pass stereo for its life when the device is in it; otherwise does nothing.
struct SuspendStereoScope
{
    explicit SuspendStereoScope(GfxDevice& device);
    ~SuspendStereoScope();
    SuspendStereoScope(const SuspendStereoScope&) = delete;
    SuspendStereoScope& operator=(const SuspendStereoScope&) = delete;

    GfxDevice* m_Device;
    int m_SuspendedMode; // the stereo mode to resume, 0 when none was on
};

// Projection := orthographic over the rectangle (near -1, far 100); view := identity when asked.
void LoadPixelMatrix(const RectFloat& rect, GfxDevice& device, bool setViewToIdentity);
// Projection := orthographic (0, 1, 0, 1, near, far); view := identity.
void LoadFullScreenOrthoMatrix(float nearPlane, float farPlane, GfxDevice& device);
// A float rectangle rounded to whole pixels: the corners are rounded, the size follows them.
RectInt RoundRectToPixels(const RectFloat& rect);
void SetDeviceViewport(const RectFloat& rect, GfxDevice& device);
// The viewport and pixel matrix of the whole display (the screen for display 0).
void SetupScreenViewport(int display, GfxDevice& device);

// Planes of a view-projection (or projection) matrix in the order left, right, bottom, top,
// near, far; each normalised by the length of its normal.
void ExtractProjectionPlanes(const Matrix4x4f& matrix, Plane planes[6]);
// The same, also giving the far plane's normalised distance.
void ExtractProjectionPlanesAndFar(const Matrix4x4f& matrix, Plane planes[6], float* farDistance);

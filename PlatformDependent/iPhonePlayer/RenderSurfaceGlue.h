#pragma once

// The render-surface half of the rendering glue: engine render surfaces over the shell's system
// buffers, the OpenGL ES state cache, the main surface's recreation, the final blit of a
// lower-resolution frame, and the queries about anti-aliasing, DPI scaling and colour that the
// shell makes while it builds its surfaces. Everything goes to the graphics device through
// PlatformSurfaceDevice. Main thread.

#include "Runtime/GfxDevice/PlatformSurfaceDevice.h"

#include <cstdint>

bool ZolvaHasGLESExtension(const char* name);
void ZolvaBindGLESFramebuffer(int target, uint32_t framebuffer);
void ZolvaSetCurrentGLESContext(void* context);
void ZolvaUnbindGLESTexture(uint32_t texture);
RenderSurfaceBase* ZolvaCreateGLESRenderSurface(const PlatformSurfaceDesc& desc);
void ZolvaRegisterGLESFramebuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer);
RenderSurfaceBase* ZolvaCreateMetalRenderSurface(const PlatformSurfaceDesc& desc);
// Creates a surface (OpenGL ES or Metal by the API code) when none is given; otherwise takes the
// new size and colour flag and lets the device re-create its resource. Returns the surface.
RenderSurfaceBase* ZolvaUpdateRenderSurface(RenderSurfaceBase* surface, const PlatformSurfaceDesc& desc);
void ZolvaDestroyRenderSurface(RenderSurfaceBase* surface);

// The shell recreated the main view's buffers: the device takes the new pair, the system
// rendering resolution follows the colour surface, and the pair becomes the active target.
void ZolvaMainSurfaceRecreated(RenderSurfaceBase* color, RenderSurfaceBase* depth);
// Makes the main display's system surface the active render target.
void ZolvaSetMainDisplaySurfaceActive();
// The system rendering resolution recorded from the main surface (0 x 0 before one).
void GetSystemRenderingResolution(int* width, int* height);
// Copies the engine's lower-resolution colour surface onto the system buffers.
void ZolvaBlitToSystemSurface(RenderSurfaceBase* engineColor, RenderSurfaceBase* systemColor, RenderSurfaceBase* systemDepth);
void ZolvaFinishRenderingForRotation();

// No frame-capture interface is installed by any module: never wanted, nothing captured.
bool ZolvaFrameCaptureWanted();
void ZolvaCaptureFrame();

// The current quality level as these queries need it; the quality settings install the query.
struct QualityLevelView
{
    int antiAliasing = 0;
    float resolutionScalingFixedDPIFactor = 1.0f;
};
typedef bool (*QualityLevelQuery)(QualityLevelView& out);
void SetQualityLevelQuery(QualityLevelQuery query);

// The quality level's anti-aliasing samples (defaultSamples without quality settings), 0..4.
int ZolvaGetAntiAliasingSamples(int defaultSamples);
// With fixed-DPI scaling and a target density d (x the level's factor) below the screen's DPI:
// d / DPI x the screen's native scale; otherwise -1 (no override).
float ZolvaGetTargetDPIContentScale(float screenNativeScale);
bool ZolvaIsLinearColorSpace();
bool ZolvaIsWideColorGamut();
// 0 (sRGB) always; 3 (Display P3) when the screen shows P3 and the device allows wide colour.
bool ZolvaIsColorGamutSupported(int gamut, bool screenIsP3);
// The active gamut (the first supported entry of the player settings' list) is Display P3.
bool IsWideColorGamutActive();
// The shell's answer to whether the main screen shows Display P3, which the engine's gamut choice
// asks (null: the screen is taken as sRGB).
typedef bool (*MainScreenIsWideGamutFunction)();
void ZolvaSetMainScreenIsWideGamut(MainScreenIsWideGamutFunction query);

// A display went away: OpenGL ES work is finished first, then every camera drawing to that
// display or surface loses its target (the cameras' handler, installed by the camera layer).
typedef void (*DisplayDisconnectedHandler)(void* display, RenderSurfaceBase* surface);
void SetDisplayDisconnectedHandler(DisplayDisconnectedHandler handler);
void ZolvaDisplayDisconnected(void* display, RenderSurfaceBase* surface);

// Forgets the main surface and the resolution (tests).
void ResetRenderSurfaceGlueForTests();

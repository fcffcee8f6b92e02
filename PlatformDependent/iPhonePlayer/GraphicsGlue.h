#pragma once

// The graphics device's side of the shell: the calls the device makes back into the shell
// (graphics initialised, present a frame, frame rate changed, build the main display's
// rendering), the OpenGL ES device hooks that use them, and the frame statistics a present
// carries. The shell installs its callbacks; until then every call is a no-op.

#include <cstdint>

struct ZolvaFrameStats
{
    uint64_t values64[9];
    int32_t values32a[2];
    uint64_t value64b;
    int32_t values32b[3];
    uint64_t value64c;
    int32_t values32c[8];
};

struct ShellGraphicsCallbacks
{
    void (*notifyGfxInited)();
    void (*notifyPresent)(const ZolvaFrameStats* stats);
    void (*notifyFramerateChange)(int fps);
    void (*initMainDisplayRendering)();
    // The main display's context made current (or released with false).
    void (*makeMainDisplayContextCurrent)(bool current);
    // The main display's OpenGL ES context (a zplatform::EGLContextGLES), or null: the engine's
    // OpenGL ES device runs on it.
    void* (*mainDisplayContext)();
};

void SetShellGraphicsCallbacks(const ShellGraphicsCallbacks* callbacks);
const ShellGraphicsCallbacks& GetShellGraphicsCallbacks();

void ZolvaNotifyGfxInited();
void ZolvaNotifyPresent(const ZolvaFrameStats* stats);
void ZolvaNotifyFramerateChange(int fps);
void ZolvaInitMainDisplayRendering();

// OpenGL ES device hooks.
// Device start: keeps the API selection's context, builds the main display's rendering and makes
// its context current; the blit program record is cleared. True when a selection context exists.
bool GlesDeviceStart(void* selectionContext);
// Acquire and release the device for the calling thread.
bool GlesAcquireThread();
void GlesReleaseThread();
// Present: fills the frame statistics from the device's frame counter and calls the shell.
void GlesPresentFrame();
// Frames presented through GlesPresentFrame.
uint64_t GetGlesPresentCount();

// The engine's OpenGL ES device made on the shell's context (null when there is none).
class GfxDeviceGLES;
GfxDeviceGLES* GetShellGlesDevice();
// The display surface's engine framebuffer becomes the device's back buffer.
void GlesSetDisplayBackBuffer(uint32_t framebuffer, int width, int height, int samples);
// Clears the device's back buffer (the frame's start); false without a device.
bool GlesClearBackBuffer(const float rgba[4]);
// Frames cleared through the device; whether the last device made ran on the shell's context.
uint64_t GetGlesDeviceClearCount();
bool GlesDeviceRanOnShellContext();
// The feature level of the last device made on the shell's context (0: none yet).
int GlesDeviceLevel();
// The shell changed GL state on the shared context: the device forgets its cached state.
void GlesDeviceStateChangedOutside();

// The program that copies the engine's colour buffer to the system framebuffer: the device's
// blitter, encoding linear colour to sRGB when the player renders in linear space and the device
// can read sRGB. Cleared when the device starts, built on first use, released at device shut-down.
struct TextureBlitterGLES;
struct GlesBlitProgram
{
    TextureBlitterGLES* blitter;
    int32_t index;
    int32_t srgbConvert;
    int32_t built;
    int32_t reserved[9];
};
// Builds the record if needed; null without an OpenGL ES device.
GlesBlitProgram* GlesGetBlitProgram();
// Releases the present blitter and clears the record.
void GlesReleaseBlitProgram();
// Draws the whole 2D texture of that GL name into the bound framebuffer with the program's
// blitter on the shell's OpenGL ES device; nothing without the blitter or the device.
void GlesBlitTextureWithProgram(const GlesBlitProgram& program, uint32_t textureName);
// The platform layer's blitter for presenting, built on first use on the current device (alpha
// written as 1, sRGB encoding exactly when the colour space is linear and the caps read sRGB);
// null without a device or when it cannot be built.
TextureBlitterGLES* GetPresentBlitter();
// Deletes the present blitter's program and buffers through the current GL interface and clears
// it; the OpenGL ES device calls it as it is destroyed.
void ReleasePresentBlitter();

// The native render texture behind a script reference; a null reference or a destroyed texture
// raises the null-reference exception.
class RenderTexture;
namespace kavrin { struct Object; }
RenderTexture* DereferenceRenderTexture(kavrin::Object* reference);

// Puts the shell into the player's frame: the graphics device's creation ends with the device
// start and the shell's graphics-initialised callback; presents reach the shell. Installed by
// the shell before the graphics start; InstallGraphicsGlue(false) removes it.
void InstallGraphicsGlue(bool install);

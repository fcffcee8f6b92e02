#pragma once

// Caps questions of the GL interface that the detected caps do not hold as flags of their own:
// each answer is derived from the level and the flags that exist. Only the GL interface files
// include this.

#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"

namespace glcaps
{
// Desktop levels (5 to 12) are never detected by this back end: the caps are ES-only.
inline bool IsDesktopLevel(int level) { return level >= 5; }
inline bool isDesktopContext(const GraphicsCapsGLES& caps) { return !caps.isESLevel || IsDesktopLevel(caps.level); }
inline bool hasPolygonMode(const GraphicsCapsGLES& caps) { return isDesktopContext(caps); }
inline bool needsProgramPointSize(const GraphicsCapsGLES& caps) { return isDesktopContext(caps); }
inline bool hasLodBias(const GraphicsCapsGLES& caps) { return isDesktopContext(caps); }
inline bool hasDepthNonlinear(const GraphicsCapsGLES&) { return false; }
inline bool hasCoverageSample(const GraphicsCapsGLES&) { return false; }
// Scaled multisample resolves in one blit exist only through GL_EXT_multisampled_render_to_texture's
// sibling extension, which no detected driver reports.
inline bool hasBlitScaled(const GraphicsCapsGLES&) { return false; }
inline bool hasShadowSamplers(const GraphicsCapsGLES& caps) { return caps.level >= kGLLevelES3; }
inline bool has3DTexture(const GraphicsCapsGLES& caps) { return caps.level >= kGLLevelES3; }
inline bool hasTextureBaseLevel(const GraphicsCapsGLES& caps) { return caps.level >= kGLLevelES3; }
inline bool hasMipMaxLevel(const GraphicsCapsGLES& caps) { return caps.hasTextureMaxLevel; }
inline bool copyTextureSupport(const GraphicsCapsGLES& caps) { return caps.hasCopyImage; }
// Shader capability bits the interface tests.
inline bool hasInstancingBit(const GraphicsCapsGLES& caps) { return caps.hasInstancing; }
inline bool hasComputeBit(const GraphicsCapsGLES& caps) { return caps.hasCompute; }
// Buffer updates go through the copy-write target unless the buffer's own target is asked for.
enum { kBufferUpdateTargetIndex = 2 };
}

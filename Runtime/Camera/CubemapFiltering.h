#pragma once

// Blending and filtering of cubemap render textures (reflection probes): a blend of two cubes
// into a third, and the blur chain that fills a cube's mips with ever wider convolutions. Both
// draw one quad per face with direction texture coordinates. Their three materials are made on
// first use and forgotten at shutdown.

#include <cstdint>

class GfxDevice;
class Material;
class RenderTexture;

// The face corner directions in the device's face order, c0..c3 per face.
extern const float kCubemapFaceCorners[6][4][3];

// Makes mip and face of target active, applies pass 0 of material and draws one quad: the face's
// corner directions (in the order c0, c3, c2, c1) at the vertices (0,0), (0,1), (1,1), (1,0),
// depth z.
void DrawCubemapFace(GfxDevice& device, Material& material, RenderTexture& target, int mip, int face, float z);

// target := lerp(a, b, factor clamped to 0..1) for every face and mip drawn; false only when
// "Hidden/CubeBlend" is missing.
bool BlendCubemap(RenderTexture* a, RenderTexture* b, RenderTexture* target, float factor);

// Blurs the probe cube a through the scratch cube b of the same size over the mips in
// [firstMip, lastMip] for the faces of faceMask. Returns whether this call completed the chain
// (face 5's mask bit); -1 (all bits) when a or b is null or a shader is missing.
int ConvolveCubemap(RenderTexture* a, RenderTexture* b, uint32_t skipCopyFlags, uint32_t faceMask, int firstMip, int lastMip, bool finish);

// The convolution level drawn into mip v of a cube of the given width with the step k = v/6:
// C = k^1.9, scaled by 2 x width unless the mip is 1x1, then (F - 1) + (C - 2^F) / 2^F with
// 2^F the largest power not above C (F at most 8); 7 for the 1x1 mip.
float ConvolutionLevelForMip(int mip, int width);

// Forgets the three materials (they are not destroyed here).
void CleanupCubemapFilteringMaterials();

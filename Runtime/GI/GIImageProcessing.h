#pragma once

// Image steps between the GI meta pass and the kit (dilating charts outward, halving) and the
// hash building blocks that tell whether GI inputs changed.

#include "Runtime/Utilities/Hash128.h"

#include <cstdint>

// In place, each texel (b0, b1, b2, b3) becomes (b1, b2, b3, b0).
void ReorderARGBToRGBA(uint8_t* pixels, int width, int height);

// One dilation pass: an uncovered texel (alpha 0) takes the alpha-weighted colour of its covered
// 3 x 3 neighbours (those of its own chart when a mask is given); covered texels are copied.
// Texels with no covered neighbour are left as the destination holds them.
void DilateGIImage8(const uint8_t* source, uint8_t* destination, int width, int height, const uint32_t* chartMask);
void DilateGIImageHalf(const uint16_t* source, uint16_t* destination, int width, int height, const uint32_t* chartMask);

// In place 2 x 2 box reduction to ceil(width / 2) x ceil(height / 2) texels, output rows packed
// with stride rowStride / 2. A last odd row or column averages with itself: reads stay inside the
// image.
void HalveGIImage8(uint8_t* pixels, int width, int height, int rowStride);
void HalveGIImageHalf(uint16_t* pixels, int width, int height, int rowStride);

// Dilates `dilations` times, halves `halvings` times, copies (width >> L) x (height >> L) texels
// to output. False (nothing written) for sizes that are not positive or too large.
bool PostProcessGIImage8(const uint8_t* source, int width, int height, int halvings, int dilations, uint8_t* output, const uint32_t* chartMask);
bool PostProcessGIImageHalf(const uint16_t* source, int width, int height, int halvings, int dilations, uint16_t* output, const uint32_t* chartMask);

// a then b (16 bytes each) hashed on from seed.
Hash128 HashTwoHash128(const Hash128& seed, const Hash128& a, const Hash128& b);
// Each float quantised to trunc(v * 1000 + 0.5) so changes below 0.001 keep the hash.
Hash128 HashMatrixQuantized(const float matrix[16]);
Hash128 HashVector3Quantized(const float vector[3]);
inline Hash128 ZeroHash128() { return Hash128(); }

// Material lightmap flags: bit 0 realtime emissive, bit 1 baked emissive, bit 2 emission off.
inline bool IsRealtimeEmissiveFlags(uint32_t flags) { return (flags & 1u) != 0 && (flags & 4u) == 0; }
inline bool IsBakedEmissiveFlags(uint32_t flags) { return (flags & 2u) != 0 && (flags & 4u) == 0; }

#pragma once

// Software decoding of ETC1, ETC2 and EAC blocks into plain pixel arrays, for devices that cannot
// sample them and for CPU read-back. Every entry point takes (destination, source blocks, width,
// height, destination width, destination height): the source holds ceil(width / 4) x
// ceil(height / 4) blocks in row-major order, the destination is rows of destination-width
// pixels without padding. Blocks are clipped against the destination, so a destination at least
// the source size (the callers' rule) receives every texel of the image.
//
// EAC R11 and RG11 channels are decoded with the 8-bit alpha formula (base, multiplier and table
// of the RGBA8 alpha block), so they come out as 8-bit values; the textures that use them were
// made that way.

#include "Runtime/Graphics/Image.h"

#include <cstdint>

// The block walkers of the texture decoders: images of 4 x 4 blocks through the image code's
// DecodeBlockImage (Image.h), with its fetchers (FetchBlock64 for 8-byte blocks, FetchBlock128First
// and FetchBlock128Second for 16-byte ones, FetchNoBlock with a decoder that does nothing for a
// missing second part). Destination texels are 2 bytes (16-bit walker) or 4 bytes.
void DecompressBlocksTo16Bit(BlockFetcher fetchFirst, BlockDecoder decodeFirst, BlockFetcher fetchSecond,
    BlockDecoder decodeSecond, uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth, int dstHeight);
void DecompressBlocksTo32Bit(BlockFetcher fetchFirst, BlockDecoder decodeFirst, BlockFetcher fetchSecond,
    BlockDecoder decodeSecond, uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth, int dstHeight);

// ETC1 / ETC2 RGB8 (TextureFormat 34, 45).
void DecompressETCToRGB565(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth, int dstHeight);
void DecompressETCToRGBA32(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth, int dstHeight);
// ETC2 RGB8 with punch-through alpha (46).
void DecompressETC2A1ToRGBA4444(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth, int dstHeight);
void DecompressETC2A1ToRGBA32(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth, int dstHeight);
// ETC2 RGBA8: EAC alpha block, then colour block (47).
void DecompressETC2A8ToRGBA4444(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth, int dstHeight);
void DecompressETC2A8ToRGBA32(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth, int dstHeight);
// EAC R (41): (R, 0, 0, 255), or one byte per texel.
void DecompressEACRToRGBA32(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth, int dstHeight);
void DecompressEACRToR8(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth, int dstHeight);
// EAC RG (43): (R, G, 0, 255), or two bytes per texel.
void DecompressEACRGToRGBA32(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth, int dstHeight);
void DecompressEACRGToRG16(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth, int dstHeight);

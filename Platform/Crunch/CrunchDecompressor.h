#pragma once

// The crunch kit: turns a crunched texture stream back into the DXT or ETC blocks of each mip
// level and face, through four calls (begin, describe, unpack a level, end).
//
// Our stream form carries the blocks as they are: a header, a level table and raw blocks. Streams
// from another encoder do not decode here; every call refuses them.
//
// Stream layout (little-endian):
//   0   "ZCR1"
//   4   u32 width, 8 u32 height (of level 0)
//   12  u8 level count, u8 face count, u8 format code, u8 0
//   16  u32 user data 0, 20 u32 user data 1
//   24  one u32 per level: offset of the level from the stream start
// A level holds its faces one after another, each ceil(w / 4) x ceil(h / 4) blocks in row-major
// order at the level's size (w = max(1, width >> level), likewise h).

#include <cstddef>
#include <cstdint>
#include <vector>

// Block format codes: 0 DXT1, 1 DXT3, 2 DXT5, 3-8 other 16-byte block formats, 9 and 11 other
// 8-byte formats, 10 ETC1, 12 ETC2 RGBA.
enum { kCrunchFormatCodeCount = 13 };

// Bytes of one 4 x 4 block for a format code; 0 for codes outside the table.
uint32_t GetCrunchFormatBlockBytes(uint32_t formatCode);

// 40 bytes; the caller sets structSize.
struct CrunchTextureInfo
{
    uint32_t structSize;
    uint32_t width;
    uint32_t height;
    uint32_t levels;
    uint32_t faces;
    uint32_t bytesPerBlock;
    uint32_t userData0;
    uint32_t userData1;
    uint32_t format;
    uint32_t reserved;
};
static_assert(sizeof(CrunchTextureInfo) == 40, "the info record is 40 bytes");

struct CrunchUnpackContext;

// Null when the bytes are not a stream of ours.
CrunchUnpackContext* CrunchBeginUnpacking(const void* data, size_t size);

// Fills the record; false for a record smaller than 40 bytes or bytes that are not a stream.
bool CrunchGetTextureInfo(const void* data, size_t size, CrunchTextureInfo* info);

// Writes every face of one level: face i to destinations[i], rows of blocks rowPitch bytes apart.
// destinationSize bounds each face's bytes (UINT32_MAX: unbounded). False, writing nothing, for a
// null context, a level outside the stream, a row pitch below the level's block row, a destination
// too small, or a level whose blocks lie beyond the stream's end.
bool CrunchUnpackLevel(CrunchUnpackContext* context, void** destinations, uint32_t destinationSize, uint32_t rowPitch,
    uint32_t level);

// Releases the context; false for a null context.
bool CrunchEndUnpacking(CrunchUnpackContext* context);

// Builds a stream. levelData[level * faces + face] points at that face's blocks of that level,
// each exactly the level's block count times the block bytes of formatCode. False (output
// cleared) for a format code outside the table, zero sizes, or more than 255 levels or faces.
bool CrunchEncodeStream(uint32_t width, uint32_t height, uint32_t levels, uint32_t faces, uint32_t formatCode,
    uint32_t userData0, const void* const* levelData, std::vector<uint8_t>& output);

/*
 * Packs block-compressed texture levels into a small stream and copies them back out without
 * changing the blocks. Unpacking starts by checking the header and level table and then hands out
 * a context, which the level calls use without parsing the header again. The texture description
 * works directly on the stream bytes and needs no context. Encoder and header check size levels
 * with the same helper, so the offsets written by one agree with what the other expects.
 */
#include "Platform/Crunch/CrunchDecompressor.h"

#include <cstring>
#include <new>

namespace
{
    const uint8_t kCrunchMagic[4] = {'Z', 'C', 'R', '1'};
    const size_t kCrunchHeaderBytes = 24;

    // Indexed by format code, so a code must be checked against kCrunchFormatCodeCount before it
    // is used here.
    const uint32_t kCrunchBlockBytes[kCrunchFormatCodeCount] = {8, 16, 16, 16, 16, 16, 16, 16, 16, 8, 8, 8, 16};

    // Reads byte by byte, so the position needs no alignment and the host's byte order does not
    // matter. The casts come before the shifts because a plain int could not hold a high byte
    // shifted by 24.
    uint32_t ReadU32(const uint8_t* p)
    {
        return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
    }

    void AppendU32(std::vector<uint8_t>& out, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back((uint8_t)(v >> (8 * i)));
    }

    struct CrunchHeader
    {
        uint32_t width, height, levels, faces, format, userData0, userData1;
    };

    // Sizes round up to whole 4 x 4 blocks and never drop below one block. For a 10 x 6 DXT1
    // texture, level 0 has 3 x 2 blocks, or 48 bytes; level 1 is 5 x 3, giving 2 x 1 blocks, or 16
    // bytes; level 3 would be 1 x 0 and still takes one block of 8 bytes.
    uint64_t LevelFaceBytes(const CrunchHeader& h, uint32_t level)
    {
        // Shifting a 32-bit value by 32 or more is undefined, and the level count byte allows such
        // levels, so they count as size zero and end up as one block.
        const uint32_t w = level < 32 ? (h.width >> level) : 0, hh = level < 32 ? (h.height >> level) : 0;
        const uint64_t blocksX = ((w > 1 ? w : 1) + 3) / 4, blocksY = ((hh > 1 ? hh : 1) + 3) / 4;
        return blocksX * blocksY * kCrunchBlockBytes[h.format];
    }

    // Reads and checks the header and level table: every level's blocks lie inside the stream.
    bool ParseCrunchHeader(const void* data, size_t size, CrunchHeader& h)
    {
        const uint8_t* p = (const uint8_t*)data;
        if (p == nullptr || size < kCrunchHeaderBytes || std::memcmp(p, kCrunchMagic, 4) != 0)
            return false;
        h.width = ReadU32(p + 4);
        h.height = ReadU32(p + 8);
        h.levels = p[12];
        h.faces = p[13];
        h.format = p[14];
        h.userData0 = ReadU32(p + 16);
        h.userData1 = ReadU32(p + 20);
        // The format check has to come before the level loop, since LevelFaceBytes uses the code
        // as a table index.
        if (h.width == 0 || h.height == 0 || h.levels == 0 || h.faces == 0 || h.format >= kCrunchFormatCodeCount)
            return false;
        // The level table itself must fit before its entries are read below.
        if (size < kCrunchHeaderBytes + 4ull * h.levels)
            return false;
        for (uint32_t level = 0; level < h.levels; ++level)
        {
            const uint64_t offset = ReadU32(p + kCrunchHeaderBytes + 4 * level);
            if (offset + LevelFaceBytes(h, level) * h.faces > size)
                return false;
        }
        return true;
    }
}

// Borrows the stream rather than copying it: the caller's bytes must stay in place and unchanged
// until CrunchEndUnpacking.
struct CrunchUnpackContext
{
    const uint8_t* data;
    size_t size;
    CrunchHeader header;
};

uint32_t GetCrunchFormatBlockBytes(uint32_t formatCode)
{
    return formatCode < kCrunchFormatCodeCount ? kCrunchBlockBytes[formatCode] : 0;
}

CrunchUnpackContext* CrunchBeginUnpacking(const void* data, size_t size)
{
    CrunchHeader header;
    if (!ParseCrunchHeader(data, size, header))
        return nullptr;
    // Below the engine: plain allocation, and no context (a refusal) when memory runs out.
    CrunchUnpackContext* context = new (std::nothrow) CrunchUnpackContext;
    if (context == nullptr)
        return nullptr;
    context->data = (const uint8_t*)data;
    context->size = size;
    context->header = header;
    return context;
}

bool CrunchGetTextureInfo(const void* data, size_t size, CrunchTextureInfo* info)
{
    CrunchHeader h;
    // The caller must set structSize before the call. A larger record is accepted, and on refusal
    // nothing in it is written.
    if (info == nullptr || info->structSize < sizeof(CrunchTextureInfo) || !ParseCrunchHeader(data, size, h))
        return false;
    info->width = h.width;
    info->height = h.height;
    info->levels = h.levels;
    info->faces = h.faces;
    info->bytesPerBlock = kCrunchBlockBytes[h.format];
    info->userData0 = h.userData0;
    info->userData1 = h.userData1;
    info->format = h.format;
    info->reserved = 0;
    return true;
}

bool CrunchUnpackLevel(CrunchUnpackContext* context, void** destinations, uint32_t destinationSize, uint32_t rowPitch,
    uint32_t level)
{
    if (context == nullptr || destinations == nullptr || level >= context->header.levels)
        return false;
    const CrunchHeader& h = context->header;
    const uint32_t w = h.width >> level, hh = h.height >> level;
    const uint64_t blocksX = ((w > 1 ? w : 1) + 3) / 4, blocksY = ((hh > 1 ? hh : 1) + 3) / 4;
    const uint64_t rowBytes = blocksX * kCrunchBlockBytes[h.format];
    // The last row needs only its blocks, not a full pitch. With 2 rows of 24 bytes and a pitch of
    // 32, 56 bytes are enough rather than 64.
    if (rowPitch < rowBytes || (uint64_t)rowPitch * (blocksY - 1) + rowBytes > destinationSize)
        return false;
    // All destinations are checked before the first copy, so a null one cannot leave a level half
    // written.
    for (uint32_t face = 0; face < h.faces; ++face)
        if (destinations[face] == nullptr)
            return false;
    const uint8_t* src = context->data + ReadU32(context->data + kCrunchHeaderBytes + 4 * level);
    for (uint32_t face = 0; face < h.faces; ++face)
    {
        uint8_t* dst = (uint8_t*)destinations[face];
        // The source moves on by tightly packed rows and is not reset between faces, because each
        // face follows the previous one directly; only the destination uses the pitch.
        for (uint64_t row = 0; row < blocksY; ++row, src += rowBytes)
            std::memcpy(dst + row * rowPitch, src, rowBytes);
    }
    return true;
}

bool CrunchEndUnpacking(CrunchUnpackContext* context)
{
    if (context == nullptr)
        return false;
    delete context;
    return true;
}

bool CrunchEncodeStream(uint32_t width, uint32_t height, uint32_t levels, uint32_t faces, uint32_t formatCode,
    uint32_t userData0, const void* const* levelData, std::vector<uint8_t>& output)
{
    output.clear();
    // Level and face counts are stored in one byte each, hence the limit of 255.
    if (width == 0 || height == 0 || levels == 0 || levels > 255 || faces == 0 || faces > 255 ||
        formatCode >= kCrunchFormatCodeCount || levelData == nullptr)
        return false;
    const CrunchHeader h = {width, height, levels, faces, formatCode, userData0, 0};
    for (uint8_t c : kCrunchMagic)
        output.push_back(c);
    AppendU32(output, width);
    AppendU32(output, height);
    output.push_back((uint8_t)levels);
    output.push_back((uint8_t)faces);
    output.push_back((uint8_t)formatCode);
    output.push_back(0);
    AppendU32(output, userData0);
    AppendU32(output, 0);
    // Offsets count from the stream start, so level 0 begins right after the table. With 3 levels
    // and one face of the 10 x 6 DXT1 texture, they are 36, 84 and 100.
    uint64_t offset = kCrunchHeaderBytes + 4ull * levels;
    for (uint32_t level = 0; level < levels; ++level)
    {
        AppendU32(output, (uint32_t)offset);
        offset += LevelFaceBytes(h, level) * faces;
    }
    // Blocks must be appended in the same level and face order that the offsets above were added
    // up in.
    for (uint32_t level = 0; level < levels; ++level)
        for (uint32_t face = 0; face < faces; ++face)
        {
            const uint8_t* blocks = (const uint8_t*)levelData[level * faces + face];
            const uint64_t bytes = LevelFaceBytes(h, level);
            if (blocks == nullptr)
            {
                // A missing face may turn up after other blocks were appended, so the partial
                // stream is thrown away.
                output.clear();
                return false;
            }
            output.insert(output.end(), blocks, blocks + bytes);
        }
    return true;
}

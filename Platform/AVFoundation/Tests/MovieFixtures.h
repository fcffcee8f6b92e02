/*
 * Builds small MP4 files in memory and writes them to disk for tests. Bodies are filled with
 * big-endian numbers, Box puts a length and a type in front, and Mp4 nests and joins the results
 * before WriteBytes stores them. A box's length covers its children, so a body must be complete
 * before it is wrapped.
 */
#pragma once

// MP4 header bytes written by hand from the box layout: "ftyp", then "moov" holding "mvhd"
// (version 0: 32-bit times; version 1: 64-bit) and one "trak" with a "tkhd" giving the picture size.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace moviefixtures
{
    inline void PutBE32(std::vector<unsigned char>& b, uint32_t v)
    {
        // The shift counter is signed so that the loop can end at -8; 0x01020304 is stored as 01
        // 02 03 04.
        for (int s = 24; s >= 0; s -= 8)
            b.push_back(static_cast<unsigned char>(v >> s));
    }
    inline void PutBE64(std::vector<unsigned char>& b, uint64_t v)
    {
        PutBE32(b, uint32_t(v >> 32));
        PutBE32(b, uint32_t(v));
    }
    inline std::vector<unsigned char> Box(const char* type, const std::vector<unsigned char>& body)
    {
        std::vector<unsigned char> b(body.size() + 8);
        // The length counts the eight header bytes too: a 12-byte body gives 20, stored as 00 00
        // 00 14.
        const uint32_t size = uint32_t(b.size());
        for (int k = 0; k < 4; ++k)
        {
            b[size_t(k)] = static_cast<unsigned char>(size >> (24 - 8 * k));
            b[size_t(4 + k)] = static_cast<unsigned char>(type[k]);
        }
        for (size_t k = 0; k < body.size(); ++k)
            b[8 + k] = body[k];
        return b;
    }
    inline std::vector<unsigned char> Mvhd(int version, uint32_t timescale, uint64_t duration)
    {
        std::vector<unsigned char> b{static_cast<unsigned char>(version), 0, 0, 0};
        if (version == 1)
        {
            PutBE64(b, 0); PutBE64(b, 0); PutBE32(b, timescale); PutBE64(b, duration);
        }
        else
        {
            PutBE32(b, 0); PutBE32(b, 0); PutBE32(b, timescale); PutBE32(b, uint32_t(duration));
        }
        // Eighty zero bytes complete the fixed layout, making the body 100 bytes for version 0 and
        // 112 for version 1.
        b.resize(b.size() + 80, 0);   // rate, volume, matrix, next track id...
        return Box("mvhd", b);
    }
    inline std::vector<unsigned char> Tkhd(uint32_t width, uint32_t height)
    {
        std::vector<unsigned char> b{0, 0, 0, 7};
        b.resize(76, 0);   // times, track id, duration, layer, volume, matrix
        // Sizes are 16.16 fixed point, so 640 becomes 0x02800000 and only values up to 65535 fit.
        PutBE32(b, width << 16);
        PutBE32(b, height << 16);
        return Box("tkhd", b);
    }
    inline std::vector<unsigned char> Mp4(int version, uint32_t timescale, uint64_t duration, uint32_t w = 640, uint32_t h = 360)
    {
        std::vector<unsigned char> ftyp{'i', 's', 'o', 'm', 0, 0, 2, 0, 'i', 's', 'o', 'm'};
        std::vector<unsigned char> moovBody = Mvhd(version, timescale, duration);
        const std::vector<unsigned char> trak = Box("trak", Tkhd(w, h));
        moovBody.insert(moovBody.end(), trak.begin(), trak.end());
        std::vector<unsigned char> file = Box("ftyp", ftyp);
        // With version 0 the moov box takes 8 + 108 + 100 = 216 bytes.
        const std::vector<unsigned char> moov = Box("moov", moovBody);
        file.insert(file.end(), moov.begin(), moov.end());
        const std::vector<unsigned char> mdat = Box("mdat", std::vector<unsigned char>(32, 0xAB));
        file.insert(file.end(), mdat.begin(), mdat.end());
        return file;
    }
    inline void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes)
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
}

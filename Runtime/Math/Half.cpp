/*
 * Fills and reads the data for converting between float and half. The table turns a float's biased
 * exponent into a base pattern and a shift, so FloatToHalf needs no branch on the number's size.
 * The static-initialisation node at the end runs the fill, and a FloatToHalf call made earlier
 * reads a zeroed table and gives wrong halves. HalfToFloat works from the bits alone and needs no
 * table.
 */
#include "Runtime/Math/Half.h"
#include "Runtime/Utilities/StaticInitialize.h"

FloatToHalfTable g_FloatToHalfTable;

void FloatToHalfTable::Initialize()
{
    for (int e = 0; e < 256; ++e)
    {
        const int i = e - 127;
        uint32_t base, shift;
        // Shift 24 removes all 23 mantissa bits, leaving zero.
        if (i < -25)
        {
            base = 0;
            shift = 24;
        }
        else if (i < -14)
        {
            // Half denormals: the float's implicit leading one becomes an explicit bit. For i =
            // -25 the base is 1, which rounds up to the smallest half.
            base = 1024u >> (-i - 15);
            shift = static_cast<uint32_t>(-i - 2);
        }
        else if (i <= 15)
        {
            // Exponent 0 gives 15 << 11 = 0x7800, which halves to 0x3C00, the half for 1.0.
            base = static_cast<uint32_t>(i + 15) << 11;
            shift = 12;
        }
        else if (i <= 127)
        {
            base = 0xF800;
            shift = 24;
        }
        else
        {
            // Shift 12 keeps NaN mantissa bits, while infinity has none to keep.
            base = 0xF800;
            shift = 12;
        }
        entries[e] = base | (shift << 16);
    }
}

float HalfToFloat(uint16_t h)
{
    uint32_t sign = static_cast<uint32_t>(h & 0x8000u) << 16;
    uint32_t exponent = (h >> 10) & 0x1Fu;
    uint32_t mantissa = h & 0x3FFu;
    if (exponent == 0x1F)
        return UInt32AsFloat(sign | 0x7F800000u | (mantissa << 13));
    if (exponent == 0)
    {
        // Zero or denormal: mantissa · 2^-24, exact in float.
        float magnitude = static_cast<float>(mantissa) * UInt32AsFloat(0x33800000u);
        return UInt32AsFloat(sign | FloatAsUInt32(magnitude));
    }
    // 112 is the bias difference, 127 - 15.
    return UInt32AsFloat(sign | ((exponent + 112u) << 23) | (mantissa << 13));
}

namespace
{
void CreateFloatToHalfTable(void*)
{
    g_FloatToHalfTable.Initialize();
}

StaticInitRegistration s_FloatToHalfTableNode(&CreateFloatToHalfTable, nullptr, 0);
}

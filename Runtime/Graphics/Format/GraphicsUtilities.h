#pragma once

// Small pieces of the graphics code other parts lean on: the shared-exponent colour packing of
// TextureFormat::RGB9e5 (9-bit mantissas in bits 0-8, 9-17, 18-26, a 5-bit exponent in bits
// 27-31, bias 15, no alpha) and the value-offset lookups of a property sheet.

#include <cstdint>

#include "Runtime/Math/Color.h"

class ShaderPropertySheet;

uint32_t EncodeRGB9e5(float r, float g, float b);
// Alpha is 1.
ColorRGBAf DecodeRGB9e5(uint32_t pixel);

// Byte offset of a float (vector) property's value in the sheet's value buffer, or -1 when the
// sheet has no such property of that kind.
int FindFloatOffset(const ShaderPropertySheet& sheet, int nameId);
int FindVectorOffset(const ShaderPropertySheet& sheet, int nameId);

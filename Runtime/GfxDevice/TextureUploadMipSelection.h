#pragma once

// Which level becomes the top level on the GPU when uploads skip the largest mips (quality mip
// reduction, memory budgets, the device's maximum size), and what compressed formats the device
// cannot sample are decompressed into. Shared by the texture classes and the upload paths.

#include "Runtime/Graphics/Format/FormatEnums.h"

#include <cstdint>

// A skip never makes the top level smaller than 8 x 8; keepOneMore skips one level less.
int ComputeFirstUploadMip(int requestedSkip, int mipCount, int width, int height, bool keepOneMore);
// Advances byteOffset, width and height past the skipped levels; true when the new top level
// fits the device.
bool SkipUploadMips(int requestedSkip, TextureFormat format, int mipCount, uint64_t& byteOffset, int& width, int& height, int& firstLevel, bool keepOneMore);
TextureFormat GetDecompressionFormat(TextureFormat format);

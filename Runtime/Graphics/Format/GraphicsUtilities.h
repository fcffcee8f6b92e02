#pragma once

// Small pieces of the graphics code other parts lean on: the shared-exponent colour packing of
// TextureFormat::RGB9e5 (9-bit mantissas in bits 0-8, 9-17, 18-26, a 5-bit exponent in bits
// 27-31, bias 15, no alpha), the value-offset lookups of a property sheet and the head of a
// mesh-renderer transform batch record.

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

// The context a renderer type's transform-change batches are made in: the value every batch
// record of that context starts with.
struct TransformBatchContext
{
    void* batchData;
};

// The head of a mesh-renderer transform batch record; the renderer count follows it.
struct TransformBatchHead
{
    void* batchData;
    int32_t index;
    TransformBatchHead* next;
};

// A new batch record's head: the context's batch value, no index (-1), no link.
void InitTransformBatchHead(TransformBatchHead& record, const TransformBatchContext& context);

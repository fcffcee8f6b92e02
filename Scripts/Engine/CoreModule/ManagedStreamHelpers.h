#pragma once

// How native loading code reads a script stream: each call checks the result address and the
// stream, then stores the stream's answer at the address. A refused call raises an argument error
// and writes nothing.

#include "Platform/Kavrin/KavrinCorlib.h"

namespace ZolvaEngine
{
void ManagedStreamHelpers_ValidateStream(kavrin::corlib::Stream* stream);
void ManagedStreamHelpers_ManagedStreamRead(kavrin::ArrayOf<uint8_t>* buffer, int32_t offset, int32_t count,
                                            kavrin::corlib::Stream* stream, intptr_t returnValueAddress);
void ManagedStreamHelpers_ManagedStreamSeek(kavrin::Int64 offset, uint32_t origin, kavrin::corlib::Stream* stream,
                                            intptr_t returnValueAddress);
void ManagedStreamHelpers_ManagedStreamLength(kavrin::corlib::Stream* stream, intptr_t returnValueAddress);
}

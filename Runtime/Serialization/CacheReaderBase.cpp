/*
 * Default answers for sources and sinks without contiguous memory: both log an error and return
 * null, so callers must handle null.
 */
#include "Runtime/Serialization/CacheReaderBase.h"

#include "Runtime/Logging/LogAssert.h"

uint8_t* CacheReaderBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheReaderBase which does not support it");
    return nullptr;
}

uint8_t* CacheWriterBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}

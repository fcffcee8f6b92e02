/*
 * Loads a companion file into one heap block at construction and frees it at destruction; a failed
 * allocation or a short read is logged, and the size tells how much was read.
 */
#include "Runtime/Serialization/ResourceImage.h"

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/FileUtilities.h"

ResourceImage::ResourceImage(const char* path) : m_Data(nullptr), m_Size(0)
{
    core::string filePath(path, kMemResource);
    int64_t length = GetFileLength(filePath);
    // A length of zero or less leaves null data and size 0, without a message.
    if (length <= 0)
        return;
    m_Data = (uint8_t*)MallocWithLabel((size_t)length, 16, kMemResource, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (m_Data == nullptr)
    {
        ErrorString("Resource image couldn't be loaded completely");
        return;
    }
    uint64_t read = ReadFromFile(filePath, m_Data, 0, (uint64_t)length);
    m_Size = (size_t)read;
    if (read != (uint64_t)length)
        ErrorString("Resource image couldn't be loaded completely");
}

ResourceImage::~ResourceImage()
{
    if (m_Data != nullptr)
        ZOLVA_FREE(kMemResource, m_Data);
}

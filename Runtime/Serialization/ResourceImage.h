#pragma once

// The whole content of a companion file of a serialized file (".resG", ".res", ".resS"), held in
// memory for the classes whose data lives there.

#include "Runtime/Memory/MemoryManager.h"

#include <cstddef>
#include <cstdint>

class ResourceImage
{
public:
    // Reads the entire file; a short read logs "Resource image couldn't be loaded completely" and
    // keeps what was read.
    explicit ResourceImage(const char* path);
    ~ResourceImage();
    ResourceImage(const ResourceImage&) = delete;
    ResourceImage& operator=(const ResourceImage&) = delete;

    const uint8_t* GetData() const { return m_Data; }
    size_t GetSize() const { return m_Size; }

private:
    uint8_t* m_Data;
    size_t m_Size;
};

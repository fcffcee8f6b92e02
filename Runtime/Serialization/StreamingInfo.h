#pragma once

// Where data that lives outside the object is: offset and size in the file named by path. The
// converting reader accepts it under another stored type name and reads it member-wise.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Serialization/TransferForward.h"

struct StreamingInfo
{
    uint32_t offset = 0;
    uint32_t size = 0;
    core::string path;

    static const char* GetTypeString() { return "StreamingInfo"; }
    static constexpr bool MightContainPPtr() { return false; }
    static constexpr bool AllowTypeNameConversion() { return true; }

    // offset, size, path (length, bytes, padding to 4).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(offset, "offset");
        transfer.Transfer(size, "size");
        transfer.Transfer(path, "path");
    }
};

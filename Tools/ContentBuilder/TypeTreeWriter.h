#pragma once

// Stores type trees in the two layouts serialized files use (flat for format versions 10 and 12
// and later, nested otherwise), and converts object data written in machine byte order into the
// other byte order by walking it with its type tree.

#include "Runtime/Serialization/TypeTree.h"
#include "Tools/ContentBuilder/ByteWriter.h"

#include <string>

namespace ContentBuilder
{
    void WriteTypeTree(const TypeTree& tree, int formatVersion, ByteWriter& out);
    void WriteTypeTreeFlat(const TypeTree& tree, ByteWriter& out);
    void WriteTypeTreeNested(const TypeTree& tree, int formatVersion, ByteWriter& out);

    // Reverses every multi-byte value of the object data described by tree. False (with the
    // reason in error) when the data does not follow the tree.
    bool SwapObjectDataByteOrder(const TypeTree& tree, std::vector<uint8_t>& data, std::string* error);
}

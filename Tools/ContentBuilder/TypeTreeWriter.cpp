/*
 * Serializes type trees through a ByteWriter and reverses the byte order of object data in place.
 * The flat layout is one pass over the node array followed by the string buffer, while the nested
 * one recurses from the root and stores names inline. The byte swap recurses the same way, with a
 * single position in the data shared by all nodes, so nodes must be visited in exactly the order
 * their values are stored.
 */
#include "Tools/ContentBuilder/TypeTreeWriter.h"

#include <algorithm>

namespace ContentBuilder
{
    void WriteTypeTree(const TypeTree& tree, int formatVersion, ByteWriter& out)
    {
        if (TypeTree::UsesFlatLayout(formatVersion))
            WriteTypeTreeFlat(tree, out);
        else
            WriteTypeTreeNested(tree, formatVersion, out);
    }

    // Both counts come first, then one 24-byte record per node (2+1+1 bytes and five 4-byte
    // values), then the strings. Records hold offsets into that string block rather than text;
    // hierarchy is carried by m_Level alone.
    void WriteTypeTreeFlat(const TypeTree& tree, ByteWriter& out)
    {
        const dynamic_array<char>& strings = tree.GetStringBuffer();
        out.U32((uint32_t)tree.GetNodeCount());
        out.U32((uint32_t)strings.size());
        for (size_t i = 0; i < tree.GetNodeCount(); ++i)
        {
            const TypeTreeNode& node = tree.GetNode((uint32_t)i);
            out.S16(node.m_Version);
            out.U8(node.m_Level);
            out.U8(node.m_TypeFlags);
            out.U32(node.m_TypeStrOffset);
            out.U32(node.m_NameStrOffset);
            out.S32(node.m_ByteSize);
            out.S32(node.m_Index);
            out.U32(node.m_MetaFlag);
        }
        out.Raw(strings.data(), strings.size());
    }

    namespace
    {
        // Writes a node before its children, depth first. Flags and version take 32 bits here,
        // against 8 and 16 in the flat layout.
        void WriteNestedNode(const TypeTreeIterator& it, int formatVersion, ByteWriter& out)
        {
            const TypeTreeNode* node = it.GetNode();
            out.CString(it.Type());
            out.CString(it.Name());
            out.S32(node->m_ByteSize);
            // Version 2 has an extra 32-bit value here; version 3 leaves out the index and the
            // meta flag. A changed condition shifts every later field.
            if (formatVersion == 2)
                out.S32(0);
            if (formatVersion != 3)
                out.S32(node->m_Index);
            out.S32(node->m_TypeFlags);
            out.S32(node->m_Version);
            if (formatVersion != 3)
                out.U32(node->m_MetaFlag);
            // The child count precedes the children, so siblings are walked once to count and
            // again to write.
            uint32_t children = 0;
            for (TypeTreeIterator child = it.Children(); !child.IsNull(); child = child.Next())
                ++children;
            out.U32(children);
            for (TypeTreeIterator child = it.Children(); !child.IsNull(); child = child.Next())
                WriteNestedNode(child, formatVersion, out);
        }

        class DataSwapper
        {
        public:
            DataSwapper(std::vector<uint8_t>& data) : m_Data(data), m_Position(0) {}

            // Consumes the bytes of one node and its subtree. On failure, values already passed
            // stay reversed, so the buffer is then in mixed order.
            bool Swap(const TypeTreeIterator& it, std::string* error)
            {
                const TypeTreeNode* node = it.GetNode();
                TypeTreeIterator child = it.Children();
                if (node->IsArray())
                {
                    uint32_t count;
                    if (!Take(4, error))
                        return false;
                    // The count must be copied out before its bytes are reversed, as it is
                    // readable only in machine order. With count 2 and 4-byte elements, the
                    // position goes from 0 to 4, 8 and 12.
                    memcpy(&count, &m_Data[m_Position - 4], 4);
                    std::reverse(m_Data.begin() + (m_Position - 4), m_Data.begin() + m_Position);
                    // The first child describes the count, handled above; its sibling describes
                    // every element.
                    TypeTreeIterator element = child.Next();
                    if (element.IsNull())
                        return Fail("array without an element node", error);
                    for (uint32_t i = 0; i < count; ++i)
                    {
                        if (!Swap(element, error))
                            return false;
                    }
                }
                else if (child.IsNull())
                {
                    int32_t size = node->m_ByteSize;
                    if (size < 0)
                        return Fail("leaf node without a fixed size", error);
                    if (!Take((size_t)size, error))
                        return false;
                    // Other sizes, such as single bytes, are passed over unchanged.
                    if (size == 2 || size == 4 || size == 8)
                        std::reverse(m_Data.begin() + (m_Position - size), m_Data.begin() + m_Position);
                }
                else
                {
                    for (; !child.IsNull(); child = child.Next())
                    {
                        if (!Swap(child, error))
                            return false;
                    }
                }
                // Padding follows the whole node, counted from the start of the data: position 5
                // becomes 8, and 8 stays 8.
                if (node->m_MetaFlag & 0x4000)
                    m_Position = (m_Position + 3) & ~(size_t)3;
                return true;
            }

            size_t GetPosition() const { return m_Position; }

        private:
            // Advances only if the bytes exist, so callers find the value just behind m_Position.
            bool Take(size_t size, std::string* error)
            {
                if (m_Position + size > m_Data.size())
                    return Fail("data shorter than its type tree", error);
                m_Position += size;
                return true;
            }

            bool Fail(const char* reason, std::string* error)
            {
                if (error != nullptr)
                    *error = reason;
                return false;
            }

            // Refers to the caller's vector, which must outlive the swapper.
            std::vector<uint8_t>& m_Data;
            size_t m_Position;
        };
    }

    void WriteTypeTreeNested(const TypeTree& tree, int formatVersion, ByteWriter& out)
    {
        WriteNestedNode(tree.Root(), formatVersion, out);
    }

    bool SwapObjectDataByteOrder(const TypeTree& tree, std::vector<uint8_t>& data, std::string* error)
    {
        // A class without fields has no data (and a tree that is only its root).
        if (data.empty())
            return true;
        DataSwapper swapper(data);
        return swapper.Swap(tree.Root(), error);
    }
}

#pragma once

// A TypeTree describes the serialized layout of one type: nodes in depth-first pre-order, each
// with name, type name, byte size, version, index and meta flags. The structure is encoded only by
// the node levels. Names are references: bit 31 set means an offset into the common-string
// buffer, otherwise an offset into the tree's own string buffer.

#include "Runtime/Containers/dynamic_array.h"

#include <cstdint>

struct TypeTreeNode
{
    enum { kFlagIsArray = 1 };
    enum : uint32_t { kCommonStringBit = 0x80000000u };

    int16_t m_Version;
    uint8_t m_Level;
    uint8_t m_TypeFlags;
    uint32_t m_TypeStrOffset;
    uint32_t m_NameStrOffset;
    int32_t m_ByteSize;
    int32_t m_Index;
    uint32_t m_MetaFlag;

    bool IsArray() const { return (m_TypeFlags & kFlagIsArray) != 0; }
};
static_assert(sizeof(TypeTreeNode) == 24, "TypeTreeNode is the 24-byte record stored in files");
static_assert(alignof(TypeTreeNode) == 4, "TypeTreeNode has no padding");

class TypeTree;

// A (tree, node index) pair; stays valid while nodes are appended. The empty iterator has no tree.
class TypeTreeIterator
{
public:
    TypeTreeIterator() : m_Tree(nullptr), m_Index(0) {}
    TypeTreeIterator(const TypeTree* tree, uint32_t index) : m_Tree(tree), m_Index(index) {}

    bool IsNull() const { return m_Tree == nullptr; }
    const TypeTree* GetTree() const { return m_Tree; }
    uint32_t GetNodeIndex() const { return m_Index; }

    const TypeTreeNode* GetNode() const;
    const char* Name() const;
    const char* Type() const;
    TypeTreeIterator Children() const;
    TypeTreeIterator Next() const;
    TypeTreeIterator Parent() const;
    TypeTreeIterator Last() const;
    int32_t GetByteOffset() const;
    // Follows a dotted path of child names ("m_Curve.Array.size") from this node.
    TypeTreeIterator FindByPath(const char* path) const;

    bool operator==(const TypeTreeIterator& other) const { return m_Tree == other.m_Tree && (m_Tree == nullptr || m_Index == other.m_Index); }
    bool operator!=(const TypeTreeIterator& other) const { return !(*this == other); }

private:
    const TypeTree* m_Tree;
    uint32_t m_Index;
};

class TypeTree
{
public:
    explicit TypeTree(MemLabelId label = kMemTypeTree);
    TypeTree(const TypeTree& other);
    TypeTree& operator=(const TypeTree& other);

    TypeTreeIterator Root() const { return TypeTreeIterator(this, 0); }
    // Appends a child of parent (which must be the most recently opened node to keep pre-order).
    TypeTreeIterator AddChild(const TypeTreeIterator& parent);

    TypeTreeNode& GetNode(uint32_t index) { return m_Nodes[index]; }
    const TypeTreeNode& GetNode(uint32_t index) const { return m_Nodes[index]; }
    size_t GetNodeCount() const { return m_Nodes.size(); }
    const dynamic_array<TypeTreeNode>& GetNodes() const { return m_Nodes; }
    const dynamic_array<char>& GetStringBuffer() const { return m_StringBuffer; }
    const dynamic_array<int32_t>& GetByteOffsets() const { return m_ByteOffsets; }

    // Stores text as a string reference: common string, an equal entry of the own buffer, or a
    // new entry appended to it.
    uint32_t AssignString(const char* text);
    void SetType(uint32_t node, const char* type) { m_Nodes[node].m_TypeStrOffset = AssignString(type); }
    void SetName(uint32_t node, const char* name) { m_Nodes[node].m_NameStrOffset = AssignString(name); }
    // Resolves a string reference; "" for a reference outside the buffers.
    const char* GetString(uint32_t reference) const;

    void SetByteOffset(uint32_t node, int32_t value);
    int32_t GetByteOffset(uint32_t node) const { return node < m_ByteOffsets.size() ? m_ByteOffsets[node] : -1; }

    void CopyFrom(const TypeTree& other);
    // Back to the single default root.
    void Clear();

    // Reads a stored tree: the flat layout for file versions 10 and 12 and later, else the nested
    // one. The cursor advances past the tree. False (logged) on malformed data; the tree is then
    // back to its default root.
    bool Read(const uint8_t*& cursor, const uint8_t* end, int fileVersion, bool swapEndian);

    // Structural comparison: byte sizes, versions, names, type names and the align-after bit.
    static bool IsEqual(const TypeTree& a, const TypeTree& b);

    MemLabelId GetMemoryLabel() const { return m_Label; }

    static bool UsesFlatLayout(int fileVersion) { return fileVersion == 10 || fileVersion >= 12; }

private:
    bool ReadFlat(const uint8_t*& cursor, const uint8_t* end, bool swapEndian);
    bool ReadNested(const uint8_t*& cursor, const uint8_t* end, int fileVersion, bool swapEndian, uint32_t node, int depth);

    MemLabelId m_Label;
    dynamic_array<TypeTreeNode> m_Nodes;
    dynamic_array<char> m_StringBuffer;
    dynamic_array<int32_t> m_ByteOffsets;
};

// Name and type comparison of the type-tree code: two pointers into the common-string buffer are
// equal exactly when they are the same pointer; otherwise the bytes are compared.
bool CommonStringEquals(const char* a, const char* b);

// The common buffer's copy of text, or null; works before the process-wide table exists.
const char* FindCommonString(const char* text);

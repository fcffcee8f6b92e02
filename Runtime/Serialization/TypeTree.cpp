/*
 * Builds, reads, walks and compares trees kept as one flat node array, in which a node's level is
 * the sole record of its place. Iterators hold a tree pointer and an index and find relatives by
 * scanning the levels around them, so they depend on pre-order. Read resets the tree, picks the
 * flat or the nested reader by file version, and resets again on failure. Names and types are kept
 * as references, which GetString turns into text from the shared common strings or the tree's own
 * buffer.
 */
#include "Runtime/Serialization/TypeTree.h"

#include "Runtime/Containers/CommonStringTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/ByteSwap.h"

#include <cstring>

namespace
{
    const char kHeaderInvalid[] = "Fatal error while reading file. Header is invalid!";
    const int kMaxNestedChildren = 5000;
    const int kMaxNestedDepth = 50;

    bool ReadU32(const uint8_t*& cursor, const uint8_t* end, bool swap, uint32_t& out)
    {
        if (end - cursor < 4)
            return false;
        memcpy(&out, cursor, 4);
        cursor += 4;
        if (swap)
            out = SwapBytes32(out);
        return true;
    }

    // Reads text up to its NUL, or up to the end of the data. Returns the text (NUL-terminated in
    // the copy) through out.
    bool ReadCString(const uint8_t*& cursor, const uint8_t* end, dynamic_array<char>& out)
    {
        const uint8_t* start = cursor;
        while (cursor < end && *cursor != 0)
            ++cursor;
        // The added NUL ends the copy even where the data stopped without one; that case returns
        // false with the cursor at end.
        out.assign((const char*)start, (const char*)cursor);
        out.push_back(0);
        if (cursor < end)
        {
            ++cursor;
            return true;
        }
        return false;
    }
}

const char* FindCommonString(const char* text)
{
    if (text == nullptr)
        return nullptr;
    if (CommonStringTable* table = GetCommonStringTable())
        return table->Find(text);
    if (IsCommonStringPointer(text))
        return text;
    const char* end = GetCommonStringBufferEnd();
    for (const char* entry = GetCommonStringBufferBegin(); entry < end; entry += strlen(entry) + 1)
    {
        if (strcmp(entry, text) == 0)
            return entry;
    }
    return nullptr;
}

bool CommonStringEquals(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    if (IsCommonStringPointer(a) && IsCommonStringPointer(b))
        return a == b;
    return strcmp(a, b) == 0;
}

// ---------------------------------------------------------------------------------------------
// Iterator

const TypeTreeNode* TypeTreeIterator::GetNode() const
{
    // The address points into the node array, so unlike the iterator it must not be kept across an
    // AddChild, which may move the array.
    return m_Tree != nullptr ? &m_Tree->GetNode(m_Index) : nullptr;
}

const char* TypeTreeIterator::Name() const
{
    // Needs a non-empty iterator: m_Tree is used without a check, here and in Type.
    return m_Tree->GetString(m_Tree->GetNode(m_Index).m_NameStrOffset);
}

const char* TypeTreeIterator::Type() const
{
    return m_Tree->GetString(m_Tree->GetNode(m_Index).m_TypeStrOffset);
}

TypeTreeIterator TypeTreeIterator::Children() const
{
    if (m_Tree == nullptr)
        return TypeTreeIterator();
    // In pre-order a first child can sit only directly after its parent, one level deeper.
    // Anything else at that index means the node is a leaf.
    uint32_t next = m_Index + 1;
    if (next < m_Tree->GetNodeCount() && m_Tree->GetNode(next).m_Level == m_Tree->GetNode(m_Index).m_Level + 1)
        return TypeTreeIterator(m_Tree, next);
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Next() const
{
    if (m_Tree == nullptr)
        return TypeTreeIterator();
    const TypeTreeNode* nodes = m_Tree->GetNodes().data();
    size_t count = m_Tree->GetNodeCount();
    uint8_t level = nodes[m_Index].m_Level;
    // Deeper nodes belong to this node's subtree and are skipped; a shallower one ends the
    // parent's subtree. With levels 0, 1, 2, 1, Next from index 1 skips index 2 and returns 3,
    // while from index 2 it meets level 1 and returns the empty iterator.
    for (size_t i = m_Index + 1; i < count; ++i)
    {
        if (nodes[i].m_Level == level)
            return TypeTreeIterator(m_Tree, (uint32_t)i);
        if (nodes[i].m_Level < level)
            break;
    }
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Parent() const
{
    if (m_Tree == nullptr)
        return TypeTreeIterator();
    uint8_t level = m_Tree->GetNode(m_Index).m_Level;
    if (level == 0)
        return TypeTreeIterator();
    // The nearest earlier node one level up is the parent. The loop starts at m_Index - 1 and
    // still visits index 0.
    for (uint32_t i = m_Index; i-- > 0;)
    {
        if (m_Tree->GetNode(i).m_Level == level - 1)
            return TypeTreeIterator(m_Tree, i);
    }
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Last() const
{
    TypeTreeIterator current = *this;
    for (TypeTreeIterator next = current.Next(); !next.IsNull(); next = next.Next())
        current = next;
    return current;
}

int32_t TypeTreeIterator::GetByteOffset() const
{
    return m_Tree != nullptr ? m_Tree->GetByteOffset(m_Index) : -1;
}

TypeTreeIterator TypeTreeIterator::FindByPath(const char* path) const
{
    if (m_Tree == nullptr || path == nullptr)
        return TypeTreeIterator();
    const char* dot = strchr(path, '.');
    size_t length = dot != nullptr ? (size_t)(dot - path) : strlen(path);
    for (TypeTreeIterator child = Children(); !child.IsNull(); child = child.Next())
    {
        const char* name = child.Name();
        // strncmp alone would let the segment m_Cur match a child m_Curve; the NUL test demands
        // the whole name. The first child that matches decides: if the rest of the path fails
        // below it, later siblings of the same name are not tried.
        if (strncmp(name, path, length) == 0 && name[length] == 0)
            return dot != nullptr ? child.FindByPath(dot + 1) : child;
    }
    return TypeTreeIterator();
}

// ---------------------------------------------------------------------------------------------
// Tree

namespace
{
    TypeTreeNode MakeNode(uint8_t level)
    {
        TypeTreeNode node;
        node.m_Version = 1;
        node.m_Level = level;
        node.m_TypeFlags = 0;
        node.m_TypeStrOffset = 0;
        node.m_NameStrOffset = 0;
        node.m_ByteSize = -1;
        node.m_Index = -1;
        node.m_MetaFlag = 0;
        return node;
    }
}

TypeTree::TypeTree(MemLabelId label) : m_Label(label), m_Nodes(label), m_StringBuffer(label), m_ByteOffsets(label)
{
    // Node 0 exists from the start, because Root hands out index 0 without checking and the nested
    // reader fills it in rather than adding it.
    m_Nodes.push_back(MakeNode(0));
}

TypeTree::TypeTree(const TypeTree& other)
    : m_Label(other.m_Label), m_Nodes(other.m_Nodes), m_StringBuffer(other.m_StringBuffer), m_ByteOffsets(other.m_ByteOffsets)
{
}

TypeTree& TypeTree::operator=(const TypeTree& other)
{
    CopyFrom(other);
    return *this;
}

void TypeTree::CopyFrom(const TypeTree& other)
{
    if (this == &other)
        return;
    // m_Label is left alone: an assigned tree keeps its own memory label, whereas the copy
    // constructor takes over the other's.
    m_Nodes.assign(other.m_Nodes.begin(), other.m_Nodes.end());
    m_StringBuffer.assign(other.m_StringBuffer.begin(), other.m_StringBuffer.end());
    m_ByteOffsets.assign(other.m_ByteOffsets.begin(), other.m_ByteOffsets.end());
}

void TypeTree::Clear()
{
    m_Nodes.clear();
    m_Nodes.push_back(MakeNode(0));
    m_StringBuffer.clear();
    m_ByteOffsets.clear();
}

TypeTreeIterator TypeTree::AddChild(const TypeTreeIterator& parent)
{
    // The level is the child's one link to its parent, so the position in the array matters. With
    // levels 0, 1, 1, a child added to node 1 gets level 2 at index 3, where Parent finds node 2
    // instead.
    uint8_t level = (uint8_t)(m_Nodes[parent.GetNodeIndex()].m_Level + 1);
    m_Nodes.push_back(MakeNode(level));
    return TypeTreeIterator(this, (uint32_t)(m_Nodes.size() - 1));
}

uint32_t TypeTree::AssignString(const char* text)
{
    if (text == nullptr)
        text = "";
    if (const char* common = FindCommonString(text))
        return (uint32_t)(common - GetCommonStringBufferBegin()) | TypeTreeNode::kCommonStringBit;
    const size_t size = m_StringBuffer.size();
    const char* buffer = m_StringBuffer.data();
    const size_t length = strlen(text);
    // The first entry equal to text is the first occurrence of text and its terminator that
    // starts an entry; an occurrence inside an entry is the tail of a longer one.
    for (size_t from = 0; from < size;)
    {
        // Searching length + 1 bytes makes the terminator part of the match, so a mere prefix of a
        // longer entry is not taken. With "abc" stored at offset 0 and "bc" wanted, the hit at
        // offset 1 follows 'a' and is passed over, the search from 2 finds nothing, and "bc" is
        // appended at offset 4.
        const char* found = (const char*)memmem(buffer + from, size - from, text, length + 1);
        if (found == nullptr)
            break;
        const size_t offset = (size_t)(found - buffer);
        if (offset == 0 || buffer[offset - 1] == '\0')
            return (uint32_t)offset;
        from = offset + 1;
    }
    m_StringBuffer.insert(m_StringBuffer.end(), text, text + length + 1);
    return (uint32_t)size;
}

const char* TypeTree::GetString(uint32_t reference) const
{
    if (reference & TypeTreeNode::kCommonStringBit)
    {
        uint32_t offset = reference & ~TypeTreeNode::kCommonStringBit;
        if (offset < GetCommonStringBufferSize())
            return GetCommonStringBufferBegin() + offset;
        return "";
    }
    // Only the start is checked here. That the text ends inside the buffer is settled when strings
    // enter it: AssignString stores the terminator and ReadFlat looks for one.
    if (reference < m_StringBuffer.size())
        return m_StringBuffer.data() + reference;
    return "";
}

void TypeTree::SetByteOffset(uint32_t node, int32_t value)
{
    // The offsets grow on demand and may be fewer than the nodes. Setting node 3 in an empty array
    // fills 0 to 2 with -1, the value GetByteOffset also gives past the end.
    if (node >= m_ByteOffsets.size())
        m_ByteOffsets.resize_initialized(node + 1, -1);
    m_ByteOffsets[node] = value;
}

// ---------------------------------------------------------------------------------------------
// Reading stored trees

bool TypeTree::Read(const uint8_t*& cursor, const uint8_t* end, int fileVersion, bool swapEndian)
{
    Clear();
    const uint8_t* start = cursor;
    bool ok = UsesFlatLayout(fileVersion) ? ReadFlat(cursor, end, swapEndian)
                                          : ReadNested(cursor, end, fileVersion, swapEndian, 0, 0);
    if (!ok)
    {
        Clear();
        cursor = start;
    }
    return ok;
}

bool TypeTree::ReadFlat(const uint8_t*& cursor, const uint8_t* end, bool swapEndian)
{
    uint32_t nodeCount = 0;
    uint32_t stringSize = 0;
    if (!ReadU32(cursor, end, swapEndian, nodeCount) || !ReadU32(cursor, end, swapEndian, stringSize))
    {
        ErrorString("Invalid type tree: the node and string counts are cut off");
        return false;
    }
    // Computed in 64 bits and checked before the arrays are sized: 200,000,000 nodes take
    // 4,800,000,000 bytes, which in 32 bits would wrap to 505,032,704.
    uint64_t needed = (uint64_t)nodeCount * sizeof(TypeTreeNode) + stringSize;
    uint64_t left = (uint64_t)(end - cursor);
    if (needed > left)
    {
        ErrorStringFormat("Invalid type tree: %u nodes and %u string bytes do not fit in the %llu bytes left",
                          nodeCount, stringSize, (unsigned long long)left);
        return false;
    }
    if (nodeCount == 0)
    {
        ErrorString("Invalid type tree: it has no root node");
        return false;
    }
    m_Nodes.resize_uninitialized(nodeCount, true);
    memcpy(m_Nodes.data(), cursor, (size_t)nodeCount * sizeof(TypeTreeNode));
    cursor += (size_t)nodeCount * sizeof(TypeTreeNode);
    m_StringBuffer.assign((const char*)cursor, (const char*)cursor + stringSize);
    cursor += stringSize;

    for (uint32_t i = 0; i < nodeCount; ++i)
    {
        TypeTreeNode& node = m_Nodes[i];
        // Level and flags are single bytes and need no swap. Swapping comes first because the
        // checks below read the size and the string references.
        if (swapEndian)
        {
            node.m_Version = (int16_t)SwapBytes16((uint16_t)node.m_Version);
            node.m_TypeStrOffset = SwapBytes32(node.m_TypeStrOffset);
            node.m_NameStrOffset = SwapBytes32(node.m_NameStrOffset);
            node.m_ByteSize = (int32_t)SwapBytes32((uint32_t)node.m_ByteSize);
            node.m_Index = (int32_t)SwapBytes32((uint32_t)node.m_Index);
            node.m_MetaFlag = SwapBytes32(node.m_MetaFlag);
        }
        // Pre-order: the root alone at level 0, every other node at most one level deeper than
        // the node before it.
        bool levelOk = i == 0 ? node.m_Level == 0 : (node.m_Level >= 1 && node.m_Level <= m_Nodes[i - 1].m_Level + 1);
        // Levels 0, 1, 2, 1 pass; 0, 2 fails because the parent would be missing, and a second 0
        // fails because it would be another root.
        if (!levelOk)
        {
            ErrorStringFormat("Invalid type tree: node %u has level %u after a node of level %u", i, (unsigned)node.m_Level,
                              i == 0 ? 0u : (unsigned)m_Nodes[i - 1].m_Level);
            return false;
        }
        // -1 marks a variable size; any other negative size would move a reader backwards.
        if (node.m_ByteSize < -1)
        {
            ErrorStringFormat("Invalid type tree: node %u has byte size %d", i, (int)node.m_ByteSize);
            return false;
        }
        uint32_t references[2] = { node.m_TypeStrOffset, node.m_NameStrOffset };
        for (uint32_t reference : references)
        {
            bool stringOk;
            if (reference & TypeTreeNode::kCommonStringBit)
            {
                stringOk = (reference & ~TypeTreeNode::kCommonStringBit) < GetCommonStringBufferSize();
            }
            else
            {
                // A start inside the buffer is not enough: without a NUL before the buffer's end,
                // reading the text returned by GetString would run past it.
                stringOk = reference < stringSize && memchr(m_StringBuffer.data() + reference, 0, stringSize - reference) != nullptr;
            }
            if (!stringOk)
            {
                ErrorStringFormat("Invalid type tree: node %u refers to string 0x%08X outside the string buffers", i, reference);
                return false;
            }
        }
    }
    return true;
}

bool TypeTree::ReadNested(const uint8_t*& cursor, const uint8_t* end, int fileVersion, bool swapEndian, uint32_t nodeIndex, int depth)
{
    dynamic_array<char> text(kMemTypeTree);
    if (!ReadCString(cursor, end, text))
    {
        ErrorString(kHeaderInvalid);
        return false;
    }
    uint32_t type = AssignString(text.data());
    // Old files name the 32-bit integers SInt32 and UInt32.
    const char* typeText = GetString(type);
    // Comparing pointers is enough: AssignString refers to the common entry when there is one, so
    // GetString yields the very address FindCommonString returns.
    if (typeText == FindCommonString("SInt32"))
        type = AssignString("int");
    else if (typeText == FindCommonString("UInt32"))
        type = AssignString("unsigned int");
    m_Nodes[nodeIndex].m_TypeStrOffset = type;

    if (!ReadCString(cursor, end, text))
    {
        ErrorString(kHeaderInvalid);
        return false;
    }
    m_Nodes[nodeIndex].m_NameStrOffset = AssignString(text.data());

    // The defaults stand in for fields some versions do not store: version 3 has neither index nor
    // meta, so its nodes get -1 and 0. Version 2 has one more word after the size, read only to
    // move past it.
    uint32_t byteSize = 0, skipped = 0, index = (uint32_t)-1, arrayFlag = 0, version = 1, meta = 0, childCount = 0;
    bool ok = ReadU32(cursor, end, swapEndian, byteSize);
    if (ok && fileVersion == 2)
        ok = ReadU32(cursor, end, swapEndian, skipped);
    if (ok && fileVersion != 3)
        ok = ReadU32(cursor, end, swapEndian, index);
    if (ok)
        ok = ReadU32(cursor, end, swapEndian, arrayFlag);
    if (ok)
        ok = ReadU32(cursor, end, swapEndian, version);
    if (ok && fileVersion != 3)
        ok = ReadU32(cursor, end, swapEndian, meta);
    if (ok)
        ok = ReadU32(cursor, end, swapEndian, childCount);
    if (!ok)
    {
        ErrorString(kHeaderInvalid);
        return false;
    }
    if ((int32_t)byteSize < -1)
    {
        ErrorString(kHeaderInvalid);
        return false;
    }
    // This reference must not be used once the loop below has started, because AddChild can move
    // the array. For the same reason the recursion hands down an index.
    TypeTreeNode& node = m_Nodes[nodeIndex];
    node.m_ByteSize = (int32_t)byteSize;
    node.m_Index = (int32_t)index;
    node.m_TypeFlags = (uint8_t)(arrayFlag & 0xFF);
    node.m_Version = (int16_t)version;
    node.m_MetaFlag = meta;

    // Each child takes at least its two terminators and its fixed fields; a count that cannot fit
    // in the bytes left is refused before anything is added.
    uint64_t minimumChildSize = 2 + (fileVersion == 2 ? 28 : fileVersion == 3 ? 16 : 24);
    // With version 2 a child needs at least 2 + 28 = 30 bytes, so with 100 bytes left three
    // children pass and four are refused.
    if (childCount > (uint32_t)kMaxNestedChildren || depth >= kMaxNestedDepth ||
        (uint64_t)childCount * minimumChildSize > (uint64_t)(end - cursor))
    {
        ErrorString(kHeaderInvalid);
        return false;
    }
    // A node at depth 49 may be a leaf but not a parent, which bounds the recursion to 50 nested
    // calls.
    if (childCount != 0 && depth + 1 >= kMaxNestedDepth)
    {
        ErrorString(kHeaderInvalid);
        return false;
    }
    for (uint32_t i = 0; i < childCount; ++i)
    {
        // Each child's whole subtree is read before the next child is added, which yields the
        // pre-order the iterators need.
        TypeTreeIterator child = AddChild(TypeTreeIterator(this, nodeIndex));
        if (!ReadNested(cursor, end, fileVersion, swapEndian, child.GetNodeIndex(), depth + 1))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Comparison

namespace
{
    bool NodesEqual(const TypeTreeIterator& a, const TypeTreeIterator& b)
    {
        const TypeTreeNode* na = a.GetNode();
        const TypeTreeNode* nb = b.GetNode();
        // Index, type flags and the other meta bits are left out of the comparison, so trees
        // differing in those alone are equal.
        if (na->m_ByteSize != nb->m_ByteSize || na->m_Version != nb->m_Version)
            return false;
        if (!CommonStringEquals(a.Name(), b.Name()) || !CommonStringEquals(a.Type(), b.Type()))
            return false;
        if (((na->m_MetaFlag ^ nb->m_MetaFlag) & 0x4000) != 0)
            return false;
        TypeTreeIterator ca = a.Children();
        TypeTreeIterator cb = b.Children();
        while (!ca.IsNull() && !cb.IsNull())
        {
            if (!NodesEqual(ca, cb))
                return false;
            ca = ca.Next();
            cb = cb.Next();
        }
        return ca.IsNull() && cb.IsNull();
    }
}

bool TypeTree::IsEqual(const TypeTree& a, const TypeTree& b)
{
    return NodesEqual(a.Root(), b.Root());
}

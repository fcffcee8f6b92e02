/*
 * Keeps a fixed set of common names in one constant buffer and finds the shared copy of a given
 * text. The names lie back to back, each with its terminator, and the table hashes them into
 * buckets whose entries point into the buffer, so a found pointer does not depend on the table's
 * lifetime. The table exists only between StaticInitialize and StaticDestroy, while the buffer
 * functions work at any time.
 */
#include "Runtime/Containers/CommonStringTable.h"

#include "Runtime/Utilities/FNV1aHash.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <cstring>
#include <new>

namespace
{
    // Each name is its own literal so that no "\0" escape runs into the next name.
    const char kCommonStringBuffer[] =
        "AABB\0" "AnimationClip\0" "AnimationCurve\0" "AnimationState\0" "Array\0" "Base\0"
        "BitField\0" "bitset\0" "bool\0" "char\0" "ColorRGBA\0" "Component\0" "data\0" "deque\0"
        "double\0" "dynamic_array\0" "FastPropertyName\0" "first\0" "float\0" "Font\0"
        "GameObject\0" "Generic Mono\0" "GradientNEW\0" "GUID\0" "GUIStyle\0" "int\0" "list\0"
        "long long\0" "map\0" "Matrix4x4f\0" "MdFour\0" "MonoBehaviour\0" "MonoScript\0"
        "m_ByteSize\0" "m_Curve\0" "m_EditorClassIdentifier\0" "m_EditorHideFlags\0"
        "m_Enabled\0" "m_ExtensionPtr\0" "m_GameObject\0" "m_Index\0" "m_IsArray\0"
        "m_IsStatic\0" "m_MetaFlag\0" "m_Name\0" "m_ObjectHideFlags\0" "m_PrefabInternal\0"
        "m_PrefabParentObject\0" "m_Script\0" "m_StaticEditorFlags\0" "m_Type\0" "m_Version\0"
        "Object\0" "pair\0" "PPtr<Component>\0" "PPtr<GameObject>\0" "PPtr<Material>\0"
        "PPtr<MonoBehaviour>\0" "PPtr<MonoScript>\0" "PPtr<Object>\0" "PPtr<Prefab>\0"
        "PPtr<Sprite>\0" "PPtr<TextAsset>\0" "PPtr<Texture>\0" "PPtr<Texture2D>\0"
        "PPtr<Transform>\0" "Prefab\0" "Quaternionf\0" "Rectf\0" "RectInt\0" "RectOffset\0"
        "second\0" "set\0" "short\0" "size\0" "SInt16\0" "SInt32\0" "SInt64\0" "SInt8\0"
        "staticvector\0" "string\0" "TextAsset\0" "TextMesh\0" "Texture\0" "Texture2D\0"
        "Transform\0" "TypelessData\0" "UInt16\0" "UInt32\0" "UInt64\0" "UInt8\0"
        "unsigned int\0" "unsigned long long\0" "unsigned short\0" "vector\0" "Vector2f\0"
        "Vector3f\0" "Vector4f\0" "m_ScriptingClassIdentifier\0" "Gradient\0" "Type*\0"
        "int2_storage\0" "int3_storage\0" "BoundsInt\0" "m_CorrespondingSourceObject\0"
        ""; // the literal's own terminator is the final empty string

    CommonStringTable* gCommonStringTable = nullptr;

    StaticInitRegistration gCommonStringTableNode(&CommonStringTable::StaticInitialize, &CommonStringTable::StaticDestroy, -1);
}

const char* GetCommonStringBufferBegin()
{
    return kCommonStringBuffer;
}

const char* GetCommonStringBufferEnd()
{
    // One past the last byte; sizeof counts the terminator the compiler adds to the joined
    // literal.
    return kCommonStringBuffer + sizeof(kCommonStringBuffer);
}

size_t GetCommonStringBufferSize()
{
    return sizeof(kCommonStringBuffer);
}

const char* GetEmptyCommonString()
{
    // The last name brings its own terminator, so the added one behind it forms an empty string.
    return kCommonStringBuffer + sizeof(kCommonStringBuffer) - 1;
}

bool IsCommonStringPointer(const char* text)
{
    // Compared as integers, because ordering pointers into unrelated objects has no specified
    // result.
    uintptr_t address = (uintptr_t)text;
    return address >= (uintptr_t)kCommonStringBuffer && address < (uintptr_t)(kCommonStringBuffer + sizeof(kCommonStringBuffer));
}

CommonStringTable::CommonStringTable(MemLabelId label) : m_Label(label)
{
    // The label is set before the first entry is added, so the buckets allocate under it.
    for (int i = 0; i < kBucketCount; ++i)
        m_Buckets[i].set_memory_label(label);

    const char* end = GetCommonStringBufferEnd();
    // Steps from name to name: "AABB" starts at 0 and has length 4, so the next name starts at 5.
    // The final empty string is entered too, which lets Find("") succeed.
    for (const char* text = kCommonStringBuffer; text < end;)
    {
        size_t length = strlen(text);
        Entry entry = { ComputeFNV1aHash(text, length), text };
        m_Buckets[entry.hash % kBucketCount].push_back(entry);
        text += length + 1;
    }
    // Nothing is added after construction, so spare capacity would stay unused.
    for (int i = 0; i < kBucketCount; ++i)
        m_Buckets[i].shrink_to_fit();
}

const char* CommonStringTable::Find(const char* text) const
{
    // A pointer into the buffer comes back unchanged without a lookup, even if it points into the
    // middle of a name. Null gives null, the same result as a text that is not found.
    if (text == nullptr || IsCommonStringPointer(text))
        return text;
    size_t length = strlen(text);
    uint32_t hash = ComputeFNV1aHash(text, length);
    const dynamic_array<Entry>& bucket = m_Buckets[hash % kBucketCount];
    for (const Entry& entry : bucket)
    {
        // Different names can share a bucket or even a hash, so the text decides; comparing hashes
        // first spares most of the string comparisons.
        if (entry.hash == hash && strcmp(entry.text, text) == 0)
            return entry.text;
    }
    return nullptr;
}

void CommonStringTable::StaticInitialize(void*)
{
    // A repeated call keeps the existing table, so pointers to it stay valid.
    if (gCommonStringTable != nullptr)
        return;
    void* memory = MallocWithLabel(sizeof(CommonStringTable), 16, kMemString, kAllocateOptionNone, __FILE__, __LINE__);
    gCommonStringTable = new (memory) CommonStringTable(kMemString);
}

void CommonStringTable::StaticDestroy(void*)
{
    if (gCommonStringTable == nullptr)
        return;
    // The table was built in place in labelled memory, so it is destroyed by hand and then freed
    // under the same label.
    gCommonStringTable->~CommonStringTable();
    FreeWithLabel(gCommonStringTable, kMemString);
    // Cleared so that a second destroy does nothing and a later initialize can build the table
    // again.
    gCommonStringTable = nullptr;
}

CommonStringTable* GetCommonStringTable()
{
    // Null before initialization and after destruction.
    return gCommonStringTable;
}

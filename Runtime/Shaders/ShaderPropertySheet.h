#pragma once

// A set of shader property values: floats, vectors (colours included), matrices, textures and
// compute buffers, each under a property name id. All properties of one type sit together in one
// range of two parallel arrays (name ids and descriptor words), so a lookup scans only its type;
// every value lives in one byte buffer addressed by the descriptors, so copying, hashing and
// flattening a sheet are a few block copies. A value never moves once added: properties are
// inserted into the middle of the name arrays, but their bytes are appended.
//
// The count changes atomically: render nodes filled on other threads take their own references,
// and the last release destroys the sheet and frees it under its own label. A sheet has no lock;
// one thread writes it at a time.

#include "Runtime/Math/Color.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/SharedObject.h"

#include <cstdint>

class Matrix4x4f;

// The value of one texture property (36 bytes, copied and flattened as bytes).
struct TextureProperty
{
    uint32_t textureID;
    int32_t dimension;
    // Only textures of this dimension may be assigned unless it is 1 ("any").
    int32_t declaredDimension;
    uint32_t bindingWord;
    uint32_t bindingFlag;
    // Name id of the texture used when none is bound; -1: none.
    int32_t defaultTextureName;
    // Indices of the derived "_ST", "_TexelSize" and "_HDR" vectors, relative to the start of the
    // vector range; -1 until created.
    int32_t scaleOffsetIndex;
    int32_t texelSizeIndex;
    int32_t hdrIndex;

    // Stores the id, dimension, binding word and flag; logs when a non-empty assignment does not
    // match a declared dimension, and stores it anyway.
    void SetWithDimensionCheck(uint32_t texture, int textureDimension, uint32_t binding, uint32_t flag, int propertyName);
};
static_assert(sizeof(TextureProperty) == 36, "texture property values are 36 bytes");

// A texture property's name id and the ids of its derived names; -1 where the caller does not
// know them (they are then resolved from text the first time).
struct FastTexturePropertyName
{
    int32_t name;
    int32_t scaleOffsetName;
    int32_t texelSizeName;
    int32_t hdrName;

    FastTexturePropertyName() : name(-1), scaleOffsetName(-1), texelSizeName(-1), hdrName(-1) {}
    explicit FastTexturePropertyName(int32_t id) : name(id), scaleOffsetName(-1), texelSizeName(-1), hdrName(-1) {}
};
static_assert(sizeof(FastTexturePropertyName) == 16, "texture property names are 16 bytes");

// What a texture tells a sheet about itself (filled by the texture): id, dimension, binding word
// and flag, its "_TexelSize" and "_HDR" vectors.
struct TextureBindingInfo
{
    uint32_t textureID;
    int32_t dimension;
    uint32_t bindingWord;
    uint8_t bindingFlag;
    uint8_t padding[3];
    float texelSize[4];
    float decodeValues[4];
};
static_assert(sizeof(TextureBindingInfo) == 48, "texture binding records are 48 bytes");

class ShaderPropertySheet : public ThreadSharedObject<ShaderPropertySheet>
{
public:
    enum PropertyType { kFloat = 0, kVector = 1, kMatrix = 2, kTexture = 3, kBuffer = 4, kTypeCount = 5 };
    // Setter flags.
    enum { kFlagColor = 1, kFlagKnownAbsent = 2 };
    // Descriptor word.
    enum : uint32_t
    {
        kOffsetMask = 0xFFFFF,
        kArraySizeShift = 20,
        kArraySizeMask = 0x3FF,
        kColorBit = 1u << 30,
        kDerivedBit = 1u << 31,
    };
    enum { kMaxArraySize = 1023, kMaxValueBytes = 1 << 20 };

    explicit ShaderPropertySheet(MemLabelId label);
    ShaderPropertySheet(const ShaderPropertySheet& other, MemLabelId label);
    ~ShaderPropertySheet() override {}

    ShaderPropertySheet& operator=(const ShaderPropertySheet& other);

    virtual bool HasPendingProperties() const { return false; }
    // Whether values added for the current draw are still held apart from the sheet (only a
    // dynamic sheet holds any).
    virtual bool HasDynamicValues() const { return false; }

    void Clear(bool keepMemory);
    void ReserveProperties(int count);
    void ReserveValueBytes(int bytes);

    static int GetElementSize(int type);

    // Lookups; -1 when absent.
    int FindPropertyIndex(int name, int type) const;
    int FindVectorIndex(int name) const { return FindPropertyIndex(name, kVector); }
    int GetFloatValueOffset(int name) const { return ValueOffsetOf(name, kFloat); }
    int GetVectorValueOffset(int name) const { return ValueOffsetOf(name, kVector); }
    int GetMatrixValueOffset(int name) const { return ValueOffsetOf(name, kMatrix); }
    int GetTextureValueOffset(int name) const { return ValueOffsetOf(name, kTexture); }
    int GetBufferValueOffset(int name) const { return ValueOffsetOf(name, kBuffer); }
    bool HasProperty(int name) const;
    // The value offset of the property of that name, whatever its type; -1 when absent.
    int FindPropertyOffset(int name) const;
    // Stored values, colours converted back to gamma space in linear colour space.
    float GetFloat(int index) const;
    void GetVector(int index, float out[4]) const;

    // Adding; -1 (logged) when the sheet cannot hold the value.
    int AddProperty(int name, int type, int count);
    int GetOrAddProperty(int name, int type, int count, uint32_t flags);

    // Setting values (adding absent properties).
    void SetFloat(int name, uint32_t flags, float value);
    void SetVector(int name, const float value[4], uint32_t flags);
    void SetMatrix(int name, const Matrix4x4f& matrix, uint32_t flags);
    void SetBuffer(int name, uint32_t handle, uint32_t flags);
    void SetVectorComponent(int name, int component, const float defaultVector[4], uint32_t flags, float value);
    int SetArray(int name, int type, const void* data, int count);
    void CopyVectorFrom(const ShaderPropertySheet& other, int index);

    // Textures (without a texture object: ids and sizes given by the caller).
    int GetOrAddTextureProperty(FastTexturePropertyName& nameRecord);
    int AddTextureProperty(FastTexturePropertyName& nameRecord);
    void SetTextureFromId(FastTexturePropertyName& nameRecord, uint32_t textureId, int width, int height, float texelX, float texelY);
    // A texture known by its active id and data size ("_TexelSize" = 1/width, 1/height, width,
    // height; 0 for an empty size); a texture addressed top-down for the device gets a negative
    // vertical texel step. Render textures exposed in the global sheet take this form.
    void SetTextureWithDataSize(FastTexturePropertyName& nameRecord, uint32_t textureId, int dataWidth, int dataHeight, bool flippedVertically = false);
    void SetTextureFromBindingInfo(FastTexturePropertyName& nameRecord, const TextureBindingInfo& info);
    void SetTextureWithDimension(int name, uint32_t textureId, int dimension, uint32_t bindingWord);
    // The same with the name record's derived names (ResolveTextureName) used as they are.
    void SetTextureWithDimension(FastTexturePropertyName& nameRecord, uint32_t textureId, int dimension, uint32_t bindingWord);
    // The record of a texture name with the names of its derived vectors ("_ST", "_TexelSize",
    // "_HDR") looked up: a sheet that adds the texture through it looks none of them up again.
    static FastTexturePropertyName ResolveTextureName(int name);
    void SetTextureProperty(int name, const TextureProperty& record);
    void SetTextureScaleOffset(FastTexturePropertyName& nameRecord, const float scale[2], const float offset[2]);
    // The "_ST" vector of the texture value at offset; values within 1e-6 of the identity scale
    // or of a zero offset are stored as exactly that.
    void SetTextureScaleOffsetAt(int textureOffset, FastTexturePropertyName& nameRecord, float sx, float sy, float ox, float oy);
    // SetTextureFromBindingInfo (null info: no texture), then the "_ST" vector.
    void SetTextureWithScaleOffset(FastTexturePropertyName& nameRecord, const TextureBindingInfo* info, const float scale[2], const float offset[2]);
    void SetTextureScaleOffsetComponent(FastTexturePropertyName& nameRecord, int component, float value);
    void CopyTextureFrom(FastTexturePropertyName& nameRecord, const ShaderPropertySheet& other);
    void ClearTextureId(uint32_t textureId);
    int GetOrAddDerivedVector(int textureName, int derivedId, const char* suffix);

    // Hashes of the names and descriptors (layout) and of everything (content); owners call it
    // after a batch of changes.
    void UpdateHash();
    // UpdateHash, then the content hash (0 for an empty sheet).
    uint32_t ComputeHash()
    {
        UpdateHash();
        return m_Hash;
    }
    uint32_t GetHash() const { return m_Hash; }
    uint32_t GetLayoutHash() const { return m_LayoutHash; }

    // The flattened form: range table, names, descriptors, values, content hash, layout hash.
    size_t GetFlattenedSize() const;
    void Flatten(uint8_t* buffer) const;
    // Points the sheet at a flattened form without copying (the sheet then does not own its
    // arrays). Refuses (false, sheet left empty) a buffer whose tables do not fit or disagree.
    bool AttachFlattened(const uint8_t* buffer, size_t size);

    // Raw access for the renderers and pass application.
    int GetRangeStart(int type) const { return m_Ranges[type]; }
    int GetRangeEnd(int type) const { return m_Ranges[type + 1]; }
    int GetPropertyCount() const { return m_Ranges[kTypeCount]; }
    bool IsEmpty() const { return m_Ranges[kTypeCount] == 0; }
    int GetName(int index) const { return m_Names[index]; }
    uint32_t GetDescriptor(int index) const { return m_Descs[index]; }
    static int DescriptorOffset(uint32_t desc) { return (int)(desc & kOffsetMask); }
    static int DescriptorArraySize(uint32_t desc) { return (int)((desc >> kArraySizeShift) & kArraySizeMask); }
    const uint8_t* GetValueData() const { return m_Values.data(); }
    size_t GetValueBytes() const { return m_Values.size(); }
    const uint8_t* GetValueAt(int offset) const { return m_Values.data() + offset; }
    uint32_t GetFlag() const { return m_Flag; }
    void SetFlag(uint32_t flag) { m_Flag = flag; }

protected:
    bool CanAddValue(int type, int count) const;
    int ValueOffsetOf(int name, int type) const;
    void WriteDerivedVector(int textureOffset, int field, const FastTexturePropertyName& nameRecord, const float value[4]);
    void SetTextureNone(int textureOffset, const FastTexturePropertyName& nameRecord);

    int32_t m_Ranges[kTypeCount + 1];
    dynamic_array<int32_t> m_Names;
    dynamic_array<uint32_t> m_Descs;
    dynamic_array<uint8_t> m_Values;
    uint32_t m_Hash;
    uint32_t m_LayoutHash;
    uint32_t m_Flag;
};

// A sheet refilled for every draw: new floats, vectors and matrices wait in a pending list and
// are merged in one pass before the sheet is used; their bytes are appended at once, so their
// offsets are final.
class DynamicPropertySheet : public ShaderPropertySheet
{
public:
    struct PendingEntry
    {
        int32_t type;
        int32_t name;
        uint32_t descriptor;
    };

    explicit DynamicPropertySheet(MemLabelId label) : ShaderPropertySheet(label), m_Pending(label) {}

    bool HasPendingProperties() const override { return !m_Pending.empty(); }
    bool HasDynamicValues() const override { return !m_Pending.empty(); }

    // Unlike the base form, answers the value offset of name (typed range or pending list),
    // appending a pending entry of one element when absent. Only floats, vectors and matrices.
    int GetOrAddProperty(int name, int type, int count, uint32_t flags);
    // The value offset of name in type range `range` (flag kFlagColor marks it colour; with
    // kFlagKnownAbsent the lookups are skipped), else of its queued addition, else a new queued
    // addition of valueSize bytes.
    int FindOrAddProperty(int name, int range, int valueSize, uint32_t flags);
    // A vector under name; colour values (kFlagColor, or a property already marked colour) are
    // stored linearized while the project is in linear colour space.
    void SetVectorWithFlags(int name, const float value[4], uint32_t flags);
    int FindPendingProperty(int name, int type) const;
    void CommitPendingProperties();
    const dynamic_array<PendingEntry>& GetPending() const { return m_Pending; }

private:
    dynamic_array<PendingEntry> m_Pending;
};

// The state a pass is applied with: the active keywords and the global property values. The
// last word is non-zero while passes set their stencil state with its reference value; at zero
// only the reference reaches the device.
struct ShaderRenderState
{
    uint64_t word;
    ShaderKeywordSet keywords;
    ShaderPropertySheet sheet;
    uint32_t setStencilState;

    explicit ShaderRenderState(MemLabelId label) : word(0), sheet(label), setStencilState(1) {}
    ShaderRenderState& operator=(const ShaderRenderState& other)
    {
        word = other.word;
        keywords = other.keywords;
        sheet = other.sheet;
        setStencilState = other.setStencilState;
        return *this;
    }
};

// The one global render state, from graphics start-up to graphics clean-up (null outside).
void InitializeGlobalShaderRenderState();
void CleanupGlobalShaderRenderState();
ShaderRenderState* GetGlobalShaderRenderStatePtr();

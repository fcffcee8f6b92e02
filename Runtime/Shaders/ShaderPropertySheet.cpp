/*
 * Stores shader properties as three parallel structures: names and packed descriptors sorted into
 * ranges by type, plus one byte array holding the values. A lookup scans one type's range and the
 * descriptor found gives the byte offset, so inserting a property moves names and descriptors but
 * leaves value offsets unchanged. Textures are fixed-size records which cache the positions of up
 * to three companion vectors for scale/offset, texel size and HDR decoding. Setters do not refresh
 * the hashes, so UpdateHash has to run after the last write and before a hash is used or Flatten
 * stores it. The dynamic variant queues new names in a pending list, which CommitPendingProperties
 * must merge before range lookups, hashing or flattening can see them.
 */
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace
{
    // Flattened sheets carry hashes computed from this seed. With a different seed, hashes read by
    // AttachFlattened would no longer match those UpdateHash computes for equal content.
    const uint32_t kSheetHashSeed = 0x8F37154Bu;
    // Scale in x and y, offset in z and w, so these values leave texture coordinates unchanged.
    const float kDefaultScaleOffset[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    const float kDefaultTexelSize[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // The decode vector of an untyped texture in either colour space.
    const float kDefaultDecodeValues[4] = {1.0f, 1.0f, 0.0f, 0.0f};

    // These ids also index kDerivedSuffix, so both orders have to change together.
    enum { kFieldScaleOffset = 0, kFieldTexelSize = 1, kFieldHDR = 2 };
    const char* const kDerivedSuffix[3] = {"_ST", "_TexelSize", "_HDR"};

    // Setters convert colours as they store them and GetFloat and GetVector convert back, so both
    // directions depend on the colour space active at the time of the call. Switching it between a
    // write and a read gives back a different number.
    bool SheetColorSpaceIsLinear() { return GetActiveColorSpace() == 1; }

    const char* SheetDimensionName(int dimension)
    {
        // The position is the dimension number: 2 gives "2D" and 6 gives "cubearray", while -1 or
        // 7 falls through to "unknown".
        static const char* const names[] = {"NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray"};
        return dimension >= 0 && dimension < 7 ? names[dimension] : "unknown";
    }

    std::string SheetPropertyNameText(int name)
    {
        FastPropertyName property;
        property.index = name;
        return property.GetName();
    }

    // Returns a reference so that WriteDerivedVector can test the cached index and replace it in
    // one place. An id other than the first two selects the HDR index.
    int32_t& DerivedIndexField(TextureProperty& value, int field)
    {
        return field == kFieldScaleOffset ? value.scaleOffsetIndex : field == kFieldTexelSize ? value.texelSizeIndex : value.hdrIndex;
    }
    int32_t DerivedNameField(const FastTexturePropertyName& record, int field)
    {
        return field == kFieldScaleOffset ? record.scaleOffsetName : field == kFieldTexelSize ? record.texelSizeName : record.hdrName;
    }
}

// A mismatch is logged but does not stop the assignment: the new texture and dimension are stored
// either way. The property name serves the error text alone.
void TextureProperty::SetWithDimensionCheck(uint32_t texture, int textureDimension, uint32_t binding, uint32_t flag, int propertyName)
{
    textureID = texture;
    dimension = textureDimension;
    // Declared dimension 1 accepts any texture, and clearing with texture 0 and dimension 0 skips
    // the check. For example, a cubemap (4) given to a property declared 2D (2) logs an error, but
    // passes silently if the property is declared 1.
    if ((texture != 0 || textureDimension != 0) && declaredDimension != 1 && declaredDimension != textureDimension)
        ErrorStringFormat("Error assigning %s texture to %s texture property '%s': Dimensions must match", SheetDimensionName(textureDimension),
                          SheetDimensionName(declaredDimension), SheetPropertyNameText(propertyName).c_str());
    bindingWord = binding;
    // Collapses the flag to 0 or 1; a value such as 2 becomes 0. The record's bytes go into the
    // hash, so stray flag values would otherwise make equal bindings hash differently.
    bindingFlag = flag == 1 ? 1 : 0;
}

ShaderPropertySheet::ShaderPropertySheet(MemLabelId label)
    : ThreadSharedObject<ShaderPropertySheet>(label), m_Names(label), m_Descs(label), m_Values(label), m_Hash(0), m_LayoutHash(0), m_Flag(1)
{
    memset(m_Ranges, 0, sizeof(m_Ranges));
}

ShaderPropertySheet::ShaderPropertySheet(const ShaderPropertySheet& other, MemLabelId label)
    : ThreadSharedObject<ShaderPropertySheet>(label), m_Names(other.m_Names, label), m_Descs(other.m_Descs, label), m_Values(other.m_Values, label),
      m_Hash(other.m_Hash), m_LayoutHash(other.m_LayoutHash), m_Flag(other.m_Flag)
{
    memcpy(m_Ranges, other.m_Ranges, sizeof(m_Ranges));
}

// The ThreadSharedObject base is not assigned, so its state stays with each object. Copying the
// hashes is valid because the bytes they were computed from are copied as well.
ShaderPropertySheet& ShaderPropertySheet::operator=(const ShaderPropertySheet& other)
{
    // Without this check, assign would be handed iterators into the very array it is rewriting.
    if (this == &other)
        return *this;
    memcpy(m_Ranges, other.m_Ranges, sizeof(m_Ranges));
    m_Names.assign(other.m_Names.begin(), other.m_Names.end());
    m_Descs.assign(other.m_Descs.begin(), other.m_Descs.end());
    m_Values.assign(other.m_Values.begin(), other.m_Values.end());
    m_Hash = other.m_Hash;
    m_LayoutHash = other.m_LayoutHash;
    m_Flag = other.m_Flag;
    return *this;
}

// Leaves m_Flag as it was. After the call every range is empty and both hashes are 0, the same
// values UpdateHash gives an empty sheet.
void ShaderPropertySheet::Clear(bool keepMemory)
{
    memset(m_Ranges, 0, sizeof(m_Ranges));
    m_Hash = m_LayoutHash = 0;
    // Storage is kept for reuse only when all three arrays own it. A sheet attached to an external
    // buffer takes the other branch even if keepMemory is set, so that later writes do not go to
    // the caller's bytes.
    if (keepMemory && m_Names.owns_data() && m_Descs.owns_data() && m_Values.owns_data())
    {
        m_Names.clear();
        m_Descs.clear();
        m_Values.clear();
    }
    else
    {
        m_Names.clear_dealloc();
        m_Descs.clear_dealloc();
        m_Values.clear_dealloc();
    }
}

// Affects capacity, not content. Names and descriptors grow together, one entry of each per
// property, while value bytes are reserved separately.
void ShaderPropertySheet::ReserveProperties(int count)
{
    m_Names.reserve(count);
    m_Descs.reserve(count);
}

void ShaderPropertySheet::ReserveValueBytes(int bytes)
{
    m_Values.reserve(bytes);
}

// Bytes of one array element. The result 0 marks an unknown type, which SetArray relies on to
// refuse it. These sizes are also part of the flattened layout, since AttachFlattened checks value
// bounds with them.
int ShaderPropertySheet::GetElementSize(int type)
{
    switch (type)
    {
    case kFloat: return 4;
    case kVector: return 16;
    case kMatrix: return 64;
    case kTexture: return (int)sizeof(TextureProperty);
    case kBuffer: return 4;
    default: return 0;
    }
}

// Scans the type's half-open range [m_Ranges[type], m_Ranges[type + 1]), so the same name can
// exist once under several types without confusion. The index returned is absolute and goes stale
// as soon as a property is inserted before it.
int ShaderPropertySheet::FindPropertyIndex(int name, int type) const
{
    // The loop reads m_Ranges[type + 1], so a type outside the table has to be turned away first.
    if (type < 0 || type >= kTypeCount)
        return -1;
    for (int i = m_Ranges[type]; i < m_Ranges[type + 1]; ++i)
        if (m_Names[i] == name)
            return i;
    return -1;
}

int ShaderPropertySheet::ValueOffsetOf(int name, int type) const
{
    const int index = FindPropertyIndex(name, type);
    return index < 0 ? -1 : DescriptorOffset(m_Descs[index]);
}

// Searches across all types; if a name exists under two of them, the one with the lower type
// number wins. Offset 0 is a valid result, so callers must compare with -1 rather than test for
// zero.
int ShaderPropertySheet::FindPropertyOffset(int name) const
{
    for (int i = 0; i < m_Ranges[kTypeCount]; ++i)
        if (m_Names[i] == name)
            return DescriptorOffset(m_Descs[i]);
    return -1;
}

bool ShaderPropertySheet::HasProperty(int name) const
{
    for (int i = 0; i < m_Ranges[kTypeCount]; ++i)
        if (m_Names[i] == name)
            return true;
    return false;
}

// Takes an absolute index, as FindPropertyIndex returns it, with no bounds check. The value is
// copied out with memcpy because it lives in a plain byte array.
float ShaderPropertySheet::GetFloat(int index) const
{
    float value;
    memcpy(&value, GetValueAt(DescriptorOffset(m_Descs[index])), 4);
    if ((m_Descs[index] & kColorBit) != 0 && SheetColorSpaceIsLinear())
        value = LinearToGammaSpace(value);
    return value;
}

void ShaderPropertySheet::GetVector(int index, float out[4]) const
{
    memcpy(out, GetValueAt(DescriptorOffset(m_Descs[index])), 16);
    // Undoes the conversion SetVector made. The fourth component is alpha, which is never
    // converted.
    if ((m_Descs[index] & kColorBit) != 0 && SheetColorSpaceIsLinear())
        for (int c = 0; c < 3; ++c)
            out[c] = LinearToGammaSpace(out[c]);
}

// Called before anything is modified, so a refused property leaves the sheet as it was.
bool ShaderPropertySheet::CanAddValue(int type, int count) const
{
    // Offsets have 20 bits and array sizes 10: a value past either would alias another.
    const size_t bytes = (size_t)count * (size_t)GetElementSize(type);
    if (type < 0 || type >= kTypeCount || count < 1 || count > kMaxArraySize)
    {
        ErrorStringFormat("Property sheet cannot hold a property of type %d with %d elements", type, count);
        return false;
    }
    if (m_Values.size() + bytes > (size_t)kMaxValueBytes)
    {
        ErrorStringFormat("Property sheet cannot hold more than %d bytes of values", (int)kMaxValueBytes);
        return false;
    }
    return true;
}

// Inserts at the end of the type's range and appends the value bytes at the end of m_Values. With
// ranges starting 0, 2, 3, a new entry of type 0 lands at index 2 and the next two bounds become 3
// and 4. The new bytes are uninitialized, so the caller must write them. Returns the absolute
// index, or -1 if the value does not fit.
int ShaderPropertySheet::AddProperty(int name, int type, int count)
{
    if (!CanAddValue(type, count))
        return -1;
    const int position = m_Ranges[type + 1];
    const size_t bytes = (size_t)count * (size_t)GetElementSize(type);
    // Every bound after this type moves up by one, including the final one, which doubles as the
    // total property count.
    for (int t = type + 1; t <= kTypeCount; ++t)
        ++m_Ranges[t];
    // Offset and element count share one word. The colour and derived bits start clear and are set
    // by the callers. The offset is the current size, so this has to be computed before m_Values
    // grows.
    const uint32_t desc = ((uint32_t)m_Values.size() & kOffsetMask) | (((uint32_t)count & kArraySizeMask) << kArraySizeShift);
    m_Names.insert(m_Names.begin() + position, name);
    m_Descs.insert(m_Descs.begin() + position, desc);
    m_Values.resize_uninitialized(m_Values.size() + bytes);
    return position;
}

// With kFlagKnownAbsent the search is skipped, so the caller must be certain that the name is
// missing; otherwise a second entry is added, and lookups keep finding the first. An existing
// property keeps its element count, whatever count is asked for.
int ShaderPropertySheet::GetOrAddProperty(int name, int type, int count, uint32_t flags)
{
    if ((flags & kFlagKnownAbsent) == 0)
    {
        const int index = FindPropertyIndex(name, type);
        if (index >= 0)
            return index;
    }
    return AddProperty(name, type, count);
}

// The colour bit is sticky: once a write has carried kFlagColor, later writes without it are
// converted too, which matches GetFloat converting back on every read.
void ShaderPropertySheet::SetFloat(int name, uint32_t flags, float value)
{
    const int index = GetOrAddProperty(name, kFloat, 1, flags);
    if (index < 0)
        return;
    if ((flags & kFlagColor) != 0)
        m_Descs[index] |= kColorBit;
    // Tests the descriptor rather than the flags, so a property marked as colour by an earlier
    // call is included.
    if ((m_Descs[index] & kColorBit) != 0 && SheetColorSpaceIsLinear())
        value = GammaToLinearSpace(value);
    memcpy(m_Values.data() + DescriptorOffset(m_Descs[index]), &value, 4);
}

void ShaderPropertySheet::SetVector(int name, const float value[4], uint32_t flags)
{
    const int index = GetOrAddProperty(name, kVector, 1, flags);
    if (index < 0)
        return;
    if ((flags & kFlagColor) != 0)
        m_Descs[index] |= kColorBit;
    float stored[4] = {value[0], value[1], value[2], value[3]};
    if ((m_Descs[index] & kColorBit) != 0 && SheetColorSpaceIsLinear())
        for (int c = 0; c < 3; ++c)
            stored[c] = GammaToLinearSpace(stored[c]);
    memcpy(m_Values.data() + DescriptorOffset(m_Descs[index]), stored, 16);
}

void ShaderPropertySheet::SetMatrix(int name, const Matrix4x4f& matrix, uint32_t flags)
{
    const int index = GetOrAddProperty(name, kMatrix, 1, flags);
    if (index < 0)
        return;
    memcpy(m_Values.data() + DescriptorOffset(m_Descs[index]), matrix.GetPtr(), 64);
}

void ShaderPropertySheet::SetBuffer(int name, uint32_t handle, uint32_t flags)
{
    const int index = GetOrAddProperty(name, kBuffer, 1, flags);
    if (index < 0)
        return;
    memcpy(m_Values.data() + DescriptorOffset(m_Descs[index]), &handle, 4);
}

// Changes one component and keeps the other three, taken from the stored vector or, if there is
// none, from defaultVector.
void ShaderPropertySheet::SetVectorComponent(int name, int component, const float defaultVector[4], uint32_t flags, float value)
{
    if (component < 0 || component > 3)
        return;
    const bool linear = SheetColorSpaceIsLinear();
    float vector[4];
    // Has to run before GetOrAddProperty: that call would create the vector with uninitialized
    // bytes, and it could then no longer be told from an existing one. Bytes read from an existing
    // vector are already in stored form and are not converted again.
    const int existing = FindPropertyIndex(name, kVector);
    if (existing >= 0)
        memcpy(vector, GetValueAt(DescriptorOffset(m_Descs[existing])), 16);
    else
    {
        memcpy(vector, defaultVector, 16);
        if (component != 3 && (flags & kFlagColor) != 0 && linear)
            for (int c = 0; c < 3; ++c)
                vector[c] = GammaToLinearSpace(vector[c]);
    }
    const int index = GetOrAddProperty(name, kVector, 1, flags);
    if (index < 0)
        return;
    if ((flags & kFlagColor) != 0)
        m_Descs[index] |= kColorBit;
    if (component != 3 && (m_Descs[index] & kColorBit) != 0 && linear)
        value = GammaToLinearSpace(value);
    vector[component] = value;
    memcpy(m_Values.data() + DescriptorOffset(m_Descs[index]), vector, 16);
}

// Writes raw elements without colour conversion and returns the property's index, or -1 if nothing
// was stored. Null data zero-fills the elements instead.
int ShaderPropertySheet::SetArray(int name, int type, const void* data, int count)
{
    if (count <= 0 || GetElementSize(type) == 0)
        return -1;
    if (count > kMaxArraySize)
    {
        WarningStringFormat("Property (%s) exceeds maximum allowed array size (%d). Cap to (%d).", SheetPropertyNameText(name).c_str(), count, (int)kMaxArraySize);
        count = kMaxArraySize;
    }
    const int index = GetOrAddProperty(name, type, count, 0);
    if (index < 0)
        return -1;
    // An array's size is fixed by its first use, because its bytes are followed by other values.
    // If it was created with 4 elements, a later write of 10 stores the first 4, and a write of 2
    // replaces the first 2 and leaves the rest.
    const int existing = DescriptorArraySize(m_Descs[index]);
    if (existing < count)
    {
        WarningStringFormat("Property (%s) exceeds previous array size (%d vs %d). Cap to previous size.", SheetPropertyNameText(name).c_str(), count, existing);
        count = existing;
    }
    uint8_t* value = m_Values.data() + DescriptorOffset(m_Descs[index]);
    const size_t bytes = (size_t)count * (size_t)GetElementSize(type);
    if (data != nullptr)
        memcpy(value, data, bytes);
    else
        memset(value, 0, bytes);
    return index;
}

// The index is absolute in the other sheet; the property is matched by name here, since its
// position may differ.
void ShaderPropertySheet::CopyVectorFrom(const ShaderPropertySheet& other, int index)
{
    float value[4];
    memcpy(value, other.GetValueAt(DescriptorOffset(other.m_Descs[index])), 16);
    const int name = other.m_Names[index];
    // Store the bytes as they are: a colour already converted must not be converted again.
    const int destination = GetOrAddProperty(name, kVector, 1, 0);
    if (destination < 0)
        return;
    memcpy(m_Values.data() + DescriptorOffset(m_Descs[destination]), value, 16);
    // Carries the colour bit across so that later reads convert the copied bytes back correctly.
    m_Descs[destination] |= other.m_Descs[index] & (kColorBit | kDerivedBit);
}

// Finds or creates the companion vector of a texture and returns its index relative to the start
// of the vector range. A relative index survives insertions: a vector at index 5 in a range
// starting at 2 gives 3, and after a property of an earlier type is added it sits at 6 in a range
// starting at 3, which is still 3. New vectors go to the end of the range, so they do not disturb
// it either.
int ShaderPropertySheet::GetOrAddDerivedVector(int textureName, int derivedId, const char* suffix)
{
    // -1 means the caller has no id for the derived name, so it is built from the texture's name
    // plus the suffix.
    if (derivedId == -1)
    {
        // On the stack: the derived names of sheets made per draw (blits) are looked up often.
        FastPropertyName property;
        property.index = textureName;
        char text[256];
        const int length = std::snprintf(text, sizeof(text), "%s%s", property.GetName(), suffix);
        // snprintf returns the length the full text needs, without its terminator. Up to 255
        // characters fit in the buffer; from 256 on the text was cut, and looking it up would give
        // the id of a wrong name.
        if (length >= 0 && length < (int)sizeof(text))
            derivedId = PropertyNameToID(text);
        else
            derivedId = PropertyNameToID((std::string(property.GetName()) + suffix).c_str());
    }
    const int index = GetOrAddProperty(derivedId, kVector, 1, 0);
    if (index < 0)
        return -1;
    m_Descs[index] |= kDerivedBit;
    return index - m_Ranges[kVector];
}

// Works on a copy of the texture record, creates the vector on first use, and saves the record
// back once it has a cached index. If the vector cannot be added, the stored index stays negative
// and the next write tries again. The value must not point into m_Values, because adding a vector
// may reallocate that array.
void ShaderPropertySheet::WriteDerivedVector(int textureOffset, int field, const FastTexturePropertyName& nameRecord, const float value[4])
{
    TextureProperty texture;
    memcpy(&texture, GetValueAt(textureOffset), sizeof(texture));
    int32_t& cached = DerivedIndexField(texture, field);
    if (cached < 0)
    {
        cached = GetOrAddDerivedVector(nameRecord.name, DerivedNameField(nameRecord, field), kDerivedSuffix[field]);
        if (cached < 0)
            return;
        // Values never move, so the texture's offset is still valid after the vector was added.
        memcpy(m_Values.data() + textureOffset, &texture, sizeof(texture));
    }
    // The start of the vector range is read here, after the possible insertion, to turn the cached
    // relative index into an absolute one.
    const int desc = m_Descs[m_Ranges[kVector] + cached];
    memcpy(m_Values.data() + DescriptorOffset(desc), value, 16);
}

// Returns the value offset rather than the index, since adding the three vectors below can shift
// the texture's index but not its offset.
int ShaderPropertySheet::AddTextureProperty(FastTexturePropertyName& nameRecord)
{
    const int index = AddProperty(nameRecord.name, kTexture, 1);
    if (index < 0)
        return -1;
    const int offset = DescriptorOffset(m_Descs[index]);
    // The derived indices must be negative at this point. Otherwise WriteDerivedVector would take
    // them as cached and overwrite unrelated vectors.
    const TextureProperty initial = {0, 0, 1, 0, 0, -1, -1, -1, -1};
    memcpy(m_Values.data() + offset, &initial, sizeof(initial));
    WriteDerivedVector(offset, kFieldScaleOffset, nameRecord, kDefaultScaleOffset);
    WriteDerivedVector(offset, kFieldTexelSize, nameRecord, kDefaultTexelSize);
    WriteDerivedVector(offset, kFieldHDR, nameRecord, kDefaultDecodeValues);
    return offset;
}

int ShaderPropertySheet::GetOrAddTextureProperty(FastTexturePropertyName& nameRecord)
{
    const int offset = GetTextureValueOffset(nameRecord.name);
    return offset >= 0 ? offset : AddTextureProperty(nameRecord);
}

// Resets the texture and its texel size but keeps the scale/offset. Callers reset the HDR vector
// themselves.
void ShaderPropertySheet::SetTextureNone(int textureOffset, const FastTexturePropertyName& nameRecord)
{
    TextureProperty texture;
    memcpy(&texture, GetValueAt(textureOffset), sizeof(texture));
    texture.SetWithDimensionCheck(0, 0, 0, 0, nameRecord.name);
    memcpy(m_Values.data() + textureOffset, &texture, sizeof(texture));
    WriteDerivedVector(textureOffset, kFieldTexelSize, nameRecord, kDefaultTexelSize);
}

// Binds the texture as 2D (dimension 2) with default decode values. The texel vector holds the
// texel size in x and y, and width and height in z and w.
void ShaderPropertySheet::SetTextureFromId(FastTexturePropertyName& nameRecord, uint32_t textureId, int width, int height, float texelX, float texelY)
{
    const int offset = GetOrAddTextureProperty(nameRecord);
    if (offset < 0)
        return;
    if (textureId == 0)
        SetTextureNone(offset, nameRecord);
    else
    {
        TextureProperty texture;
        memcpy(&texture, GetValueAt(offset), sizeof(texture));
        texture.SetWithDimensionCheck(textureId, 2, 0, 0, nameRecord.name);
        memcpy(m_Values.data() + offset, &texture, sizeof(texture));
        const float texel[4] = {texelX, texelY, (float)width, (float)height};
        WriteDerivedVector(offset, kFieldTexelSize, nameRecord, texel);
    }
    WriteDerivedVector(offset, kFieldHDR, nameRecord, kDefaultDecodeValues);
}

// Derives the texel size from the data size: 256 by 128 gives 1/256 and 1/128, and a vertical flip
// makes the second -1/128. A size of zero or less yields 0 instead of a division by zero.
void ShaderPropertySheet::SetTextureWithDataSize(FastTexturePropertyName& nameRecord, uint32_t textureId, int dataWidth, int dataHeight, bool flippedVertically)
{
    const float texelX = dataWidth > 0 ? 1.0f / (float)dataWidth : 0.0f;
    const float texelY = dataHeight > 0 ? 1.0f / (float)dataHeight : 0.0f;
    SetTextureFromId(nameRecord, textureId, dataWidth, dataHeight, texelX, flippedVertically ? -texelY : texelY);
}

// Texture, texel size and HDR vector are all replaced from the info, while the scale/offset stays.
// A texture id of 0 restores the defaults and ignores the info's other fields.
void ShaderPropertySheet::SetTextureFromBindingInfo(FastTexturePropertyName& nameRecord, const TextureBindingInfo& info)
{
    const int offset = GetOrAddTextureProperty(nameRecord);
    if (offset < 0)
        return;
    if (info.textureID == 0)
    {
        SetTextureNone(offset, nameRecord);
        WriteDerivedVector(offset, kFieldHDR, nameRecord, kDefaultDecodeValues);
        return;
    }
    TextureProperty texture;
    memcpy(&texture, GetValueAt(offset), sizeof(texture));
    texture.SetWithDimensionCheck(info.textureID, info.dimension, info.bindingWord, info.bindingFlag, nameRecord.name);
    memcpy(m_Values.data() + offset, &texture, sizeof(texture));
    WriteDerivedVector(offset, kFieldTexelSize, nameRecord, info.texelSize);
    WriteDerivedVector(offset, kFieldHDR, nameRecord, info.decodeValues);
}

void ShaderPropertySheet::SetTextureWithDimension(int name, uint32_t textureId, int dimension, uint32_t bindingWord)
{
    FastTexturePropertyName record(name);
    SetTextureWithDimension(record, textureId, dimension, bindingWord);
}

// Updates the texture record alone. Texel size and decode vectors keep their earlier values, or
// the defaults if the property was just added.
void ShaderPropertySheet::SetTextureWithDimension(FastTexturePropertyName& nameRecord, uint32_t textureId, int dimension, uint32_t bindingWord)
{
    const int offset = GetOrAddTextureProperty(nameRecord);
    if (offset < 0)
        return;
    TextureProperty texture;
    memcpy(&texture, GetValueAt(offset), sizeof(texture));
    texture.SetWithDimensionCheck(textureId, dimension, bindingWord, 0, nameRecord.name);
    memcpy(m_Values.data() + offset, &texture, sizeof(texture));
}

// Looks up the three derived names once, so that a caller keeping the record spares
// GetOrAddDerivedVector from building the strings again.
FastTexturePropertyName ShaderPropertySheet::ResolveTextureName(int name)
{
    FastTexturePropertyName record(name);
    FastPropertyName property;
    property.index = name;
    const std::string base = property.GetName();
    // The names GetOrAddDerivedVector would make of it.
    record.scaleOffsetName = PropertyNameToID((base + kDerivedSuffix[kFieldScaleOffset]).c_str());
    record.texelSizeName = PropertyNameToID((base + kDerivedSuffix[kFieldTexelSize]).c_str());
    record.hdrName = PropertyNameToID((base + kDerivedSuffix[kFieldHDR]).c_str());
    return record;
}

// Stores the record as given, with no dimension check and no derived vectors added. Its cached
// indices must therefore be negative or valid for this sheet's vector range.
void ShaderPropertySheet::SetTextureProperty(int name, const TextureProperty& record)
{
    const int index = GetOrAddProperty(name, kTexture, 1, 0);
    if (index < 0)
        return;
    memcpy(m_Values.data() + DescriptorOffset(m_Descs[index]), &record, sizeof(record));
}

void ShaderPropertySheet::SetTextureScaleOffset(FastTexturePropertyName& nameRecord, const float scale[2], const float offset[2])
{
    const int textureOffset = GetOrAddTextureProperty(nameRecord);
    if (textureOffset < 0)
        return;
    SetTextureScaleOffsetAt(textureOffset, nameRecord, scale[0], scale[1], offset[0], offset[1]);
}

void ShaderPropertySheet::SetTextureScaleOffsetAt(int textureOffset, FastTexturePropertyName& nameRecord, float sx, float sy, float ox, float oy)
{
    // Values within rounding of the identity are stored as the identity exactly.
    float value[4] = {sx, sy, ox, oy};
    // Scale and offset are snapped separately, and only if both components of the pair are close.
    // A scale of (1.0000005, 1) becomes exactly (1, 1), but (1.0000005, 2) is kept. UpdateHash
    // works on raw bytes, so tiny differences would otherwise give different hashes.
    if (fabsf(value[0] - 1.0f) <= 1e-6f && fabsf(value[1] - 1.0f) <= 1e-6f)
        value[0] = value[1] = 1.0f;
    // Also turns -0.0 into 0.0, which compare equal but differ in their bytes.
    if (fabsf(value[2]) <= 1e-6f && fabsf(value[3]) <= 1e-6f)
        value[2] = value[3] = 0.0f;
    WriteDerivedVector(textureOffset, kFieldScaleOffset, nameRecord, value);
}

void ShaderPropertySheet::SetTextureWithScaleOffset(FastTexturePropertyName& nameRecord, const TextureBindingInfo* info, const float scale[2], const float offset[2])
{
    if (info != nullptr)
        SetTextureFromBindingInfo(nameRecord, *info);
    else
    {
        // Null info means no texture: a zeroed binding has texture id 0 and goes through the reset
        // path.
        TextureBindingInfo none = {};
        SetTextureFromBindingInfo(nameRecord, none);
    }
    // Looked up again because the call above returns nothing; it is negative if the texture could
    // not be added.
    const int textureOffset = GetTextureValueOffset(nameRecord.name);
    if (textureOffset >= 0)
        SetTextureScaleOffsetAt(textureOffset, nameRecord, scale[0], scale[1], offset[0], offset[1]);
}

// Components 0 and 1 are the scale, 2 and 3 the offset. The others keep their stored values or
// fall back to the defaults, so setting component 2 to 0.5 on a missing texture adds it with (1,
// 1, 0.5, 0).
void ShaderPropertySheet::SetTextureScaleOffsetComponent(FastTexturePropertyName& nameRecord, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    float current[4] = {kDefaultScaleOffset[0], kDefaultScaleOffset[1], kDefaultScaleOffset[2], kDefaultScaleOffset[3]};
    const int textureOffset = GetTextureValueOffset(nameRecord.name);
    if (textureOffset >= 0)
    {
        TextureProperty texture;
        memcpy(&texture, GetValueAt(textureOffset), sizeof(texture));
        if (texture.scaleOffsetIndex >= 0)
            memcpy(current, GetValueAt(DescriptorOffset(m_Descs[m_Ranges[kVector] + texture.scaleOffsetIndex])), 16);
    }
    current[component] = value;
    SetTextureScaleOffset(nameRecord, current, current + 2);
}

// Copies the texture record and the vectors it refers to. If the other sheet lacks the texture,
// nothing changes here.
void ShaderPropertySheet::CopyTextureFrom(FastTexturePropertyName& nameRecord, const ShaderPropertySheet& other)
{
    const int sourceOffset = other.GetTextureValueOffset(nameRecord.name);
    if (sourceOffset < 0)
        return;
    TextureProperty source;
    memcpy(&source, other.GetValueAt(sourceOffset), sizeof(source));
    TextureProperty copy = source;
    // The cached indices count from the other sheet's vector range and mean nothing in this one.
    // With -1, the next WriteDerivedVector finds the copied vector by its name and caches its
    // position here.
    copy.scaleOffsetIndex = copy.texelSizeIndex = copy.hdrIndex = -1;
    SetTextureProperty(nameRecord.name, copy);
    const int32_t derived[3] = {source.scaleOffsetIndex, source.texelSizeIndex, source.hdrIndex};
    for (int32_t index : derived)
        if (index >= 0)
            CopyVectorFrom(other, other.m_Ranges[kVector] + index);
}

// Zeroes the id in every texture property that holds it, leaving dimension, binding and derived
// vectors alone. This relies on textureID being the first four bytes of the record.
void ShaderPropertySheet::ClearTextureId(uint32_t textureId)
{
    for (int i = m_Ranges[kTexture]; i < m_Ranges[kTexture + 1]; ++i)
    {
        uint8_t* value = m_Values.data() + DescriptorOffset(m_Descs[i]);
        uint32_t id;
        memcpy(&id, value, 4);
        if (id == textureId)
            memset(value, 0, 4);
    }
}

// Chains the hashes, each seeding the next: names, then descriptors, then values. The result after
// the descriptors is the layout hash, so changing just a float's value alters m_Hash but not
// m_LayoutHash. Adding the same properties in another order can change both.
void ShaderPropertySheet::UpdateHash()
{
    const int count = m_Ranges[kTypeCount];
    if (count == 0)
    {
        m_Hash = m_LayoutHash = 0;
        return;
    }
    uint32_t h = XXH32(m_Names.data(), (size_t)count * 4, kSheetHashSeed);
    h = XXH32(m_Descs.data(), (size_t)count * 4, h);
    m_LayoutHash = h;
    m_Hash = XXH32(m_Values.data(), m_Values.size(), h);
}

// The 32 fixed bytes are the range table and two hashes, and each property adds 8 for its name and
// descriptor. A float, a vector and a matrix take 84 value bytes, giving 84 + 24 + 32 = 140.
size_t ShaderPropertySheet::GetFlattenedSize() const
{
    return m_Values.size() + 8 * (size_t)m_Ranges[kTypeCount] + 32;
}

// Writes range table, names, descriptors, values, m_Hash and m_LayoutHash, in the order
// AttachFlattened expects. The buffer must hold GetFlattenedSize() bytes. m_Flag is not stored.
void ShaderPropertySheet::Flatten(uint8_t* buffer) const
{
    const size_t count = (size_t)m_Ranges[kTypeCount];
    memcpy(buffer, m_Ranges, sizeof(m_Ranges));
    buffer += sizeof(m_Ranges);
    // An empty array may have a null data pointer, which memcpy does not allow even for zero
    // bytes.
    if (count != 0)
    {
        memcpy(buffer, m_Names.data(), count * 4);
        memcpy(buffer + count * 4, m_Descs.data(), count * 4);
    }
    buffer += count * 8;
    if (!m_Values.empty())
        memcpy(buffer, m_Values.data(), m_Values.size());
    buffer += m_Values.size();
    memcpy(buffer, &m_Hash, 4);
    memcpy(buffer + 4, &m_LayoutHash, 4);
}

// Uses the buffer in place instead of copying the arrays. Checks run on local copies before any
// member is set, so a failure leaves the sheet empty and not half attached.
bool ShaderPropertySheet::AttachFlattened(const uint8_t* buffer, size_t size)
{
    Clear(false);
    int32_t ranges[kTypeCount + 1];
    if (buffer == nullptr || size < 32)
    {
        ErrorStringFormat("Flattened property sheet of %zu bytes is shorter than its fixed part", size);
        return false;
    }
    memcpy(ranges, buffer, sizeof(ranges));
    // Starting at 0 and never decreasing also rules out negative bounds, so the last one can be
    // used as an unsigned count.
    bool ordered = ranges[0] == 0;
    for (int t = 0; t < kTypeCount && ordered; ++t)
        ordered = ranges[t] <= ranges[t + 1];
    const size_t count = ordered ? (size_t)ranges[kTypeCount] : 0;
    if (!ordered || count * 8 + 32 > size)
    {
        ErrorString("Flattened property sheet has a range table that does not fit its bytes");
        return false;
    }
    // The value size is not stored; it is whatever remains after the fixed part and the 8 bytes
    // per property. The size passed in must therefore be exact, with no padding at the end.
    const size_t valueBytes = size - 32 - count * 8;
    const uint8_t* names = buffer + sizeof(ranges);
    const uint8_t* descs = names + count * 4;
    const uint8_t* values = descs + count * 4;
    // Every descriptor must address whole values inside the value bytes.
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t desc;
        memcpy(&desc, descs + i * 4, 4);
        int type = 0;
        // Finds the type whose range contains entry i, stepping over empty ranges. With bounds 0,
        // 2, 2, 3, entry 2 passes types 0 and 1 and stops at type 2.
        while (type < kTypeCount - 1 && (int)i >= ranges[type + 1])
            ++type;
        const size_t end = (size_t)DescriptorOffset(desc) + (size_t)DescriptorArraySize(desc) * (size_t)GetElementSize(type);
        if (end > valueBytes)
        {
            ErrorString("Flattened property sheet has a value outside its value bytes");
            return false;
        }
    }
    // The arrays do not own the bytes; the caller keeps the buffer alive while the sheet uses it.
    memcpy(m_Ranges, ranges, sizeof(ranges));
    m_Names.assign_external((int32_t*)const_cast<uint8_t*>(names), count, count);
    m_Descs.assign_external((uint32_t*)const_cast<uint8_t*>(descs), count, count);
    m_Values.assign_external(const_cast<uint8_t*>(values), valueBytes, valueBytes);
    // The hashes are taken from the last 8 bytes as stored, not recomputed.
    memcpy(&m_Hash, buffer + size - 8, 4);
    memcpy(&m_LayoutHash, buffer + size - 4, 4);
    return true;
}

int DynamicPropertySheet::FindPendingProperty(int name, int type) const
{
    for (size_t i = 0; i < m_Pending.size(); ++i)
        if (m_Pending[i].name == name && m_Pending[i].type == type)
            return (int)i;
    return -1;
}

// Returns a byte offset, unlike the ShaderPropertySheet method of the same name, which returns an
// index. Types other than float, vector and matrix give -1, and the element count is ignored.
// Passing on the colour flag alone means that the search for an existing entry is always made.
int DynamicPropertySheet::GetOrAddProperty(int name, int type, int, uint32_t flags)
{
    if (type != kFloat && type != kVector && type != kMatrix)
        return -1;
    return FindOrAddProperty(name, type, GetElementSize(type), flags & kFlagColor);
}

// Looks among the committed properties, then the pending ones, and otherwise queues a new entry.
// Its value bytes are appended to m_Values at once, so the offset returned stays the same after
// the commit. New bytes are uninitialized, and valueSize must equal the element size of the type,
// since CanAddValue checks the limit with the latter.
int DynamicPropertySheet::FindOrAddProperty(int name, int range, int valueSize, uint32_t flags)
{
    if ((flags & kFlagKnownAbsent) == 0)
    {
        const int index = FindPropertyIndex(name, range);
        if (index >= 0)
        {
            if ((flags & kFlagColor) != 0)
                m_Descs[index] |= kColorBit;
            return DescriptorOffset(m_Descs[index]);
        }
        const int pending = FindPendingProperty(name, range);
        if (pending >= 0)
        {
            if ((flags & kFlagColor) != 0)
                m_Pending[pending].descriptor |= kColorBit;
            return DescriptorOffset(m_Pending[pending].descriptor);
        }
    }
    if (!CanAddValue(range, 1))
        return -1;
    const uint32_t offset = (uint32_t)m_Values.size();
    uint32_t desc = (offset & kOffsetMask) | (1u << kArraySizeShift);
    if ((flags & kFlagColor) != 0)
        desc |= kColorBit;
    m_Pending.push_back({range, name, desc});
    m_Values.resize_uninitialized(m_Values.size() + (size_t)valueSize);
    return (int)offset;
}

// Writes through the offset, which works the same whether the vector is committed or still
// pending.
void DynamicPropertySheet::SetVectorWithFlags(int name, const float value[4], uint32_t flags)
{
    const int offset = FindOrAddProperty(name, kVector, 16, flags);
    if (offset < 0)
        return;
    bool colour = (flags & kFlagColor) != 0;
    if (!colour)
    {
        // An earlier write may have marked the vector as colour, so without the flag the
        // descriptor decides, wherever it currently lives.
        const int index = FindPropertyIndex(name, kVector);
        const int pending = index < 0 ? FindPendingProperty(name, kVector) : -1;
        const uint32_t desc = index >= 0 ? m_Descs[index] : pending >= 0 ? m_Pending[pending].descriptor : 0u;
        colour = (desc & kColorBit) != 0;
    }
    float stored[4] = {value[0], value[1], value[2], value[3]};
    if (colour && GetActiveColorSpace() == 1)
        for (int c = 0; c < 3; ++c)
            stored[c] = GammaToLinearSpace(value[c]);
    std::memcpy(m_Values.data() + offset, stored, sizeof(stored));
}

// Merges the queue in one pass instead of shifting the arrays for each new property. Example:
// bounds 0, 2, 3 with one pending entry for type 0 and one for type 1 give new starts 0, 3, 5. The
// old type 1 entry moves from index 2 to 3, and the pending entries fill 2 and 4. Values stay
// where they are.
void DynamicPropertySheet::CommitPendingProperties()
{
    if (m_Pending.empty())
        return;
    int pendingPerType[kTypeCount] = {};
    for (const PendingEntry& entry : m_Pending)
        ++pendingPerType[entry.type];
    const int total = (int)m_Pending.size();
    const int oldCount = m_Ranges[kTypeCount];
    m_Names.resize_uninitialized(oldCount + total);
    m_Descs.resize_uninitialized(oldCount + total);
    // New start of each type's range: the earlier types' entries plus their pending entries.
    int newStart[kTypeCount + 1];
    int added = 0;
    for (int t = 0; t <= kTypeCount; ++t)
    {
        // Index kTypeCount gets the new total, as by then the pending entries of every type have
        // been added.
        newStart[t] = m_Ranges[t] + added;
        if (t < kTypeCount)
            added += pendingPerType[t];
    }
    // Ranges only move up: move the later ones first, each from its end backwards.
    for (int t = kTypeCount - 1; t >= 1; --t)
    {
        const int length = m_Ranges[t + 1] - m_Ranges[t];
        for (int i = length - 1; i >= 0; --i)
        {
            m_Names[newStart[t] + i] = m_Names[m_Ranges[t] + i];
            m_Descs[newStart[t] + i] = m_Descs[m_Ranges[t] + i];
        }
    }
    int next[kTypeCount];
    // Pending entries go behind the existing ones of their type, so relative vector indices cached
    // in texture records remain valid.
    for (int t = 0; t < kTypeCount; ++t)
        next[t] = newStart[t] + (m_Ranges[t + 1] - m_Ranges[t]);
    for (const PendingEntry& entry : m_Pending)
    {
        m_Names[next[entry.type]] = entry.name;
        m_Descs[next[entry.type]] = entry.descriptor;
        ++next[entry.type];
    }
    // The old bounds are needed by the loops above, so they are replaced only once every entry is
    // in place.
    memcpy(m_Ranges, newStart, sizeof(m_Ranges));
    m_Pending.clear();
}

namespace
{
    ShaderRenderState* gGlobalShaderRenderState = nullptr;
}

// Calling it again while the state exists does nothing. The pointer is not guarded by a lock, so
// creation and cleanup must not overlap with use on other threads.
void InitializeGlobalShaderRenderState()
{
    if (gGlobalShaderRenderState == nullptr)
        gGlobalShaderRenderState = ZOLVA_NEW(ShaderRenderState, kMemShader)(kMemShader);
}

void CleanupGlobalShaderRenderState()
{
    ShaderRenderState* state = gGlobalShaderRenderState;
    // Cleared before the delete, so code running during destruction gets null from the getter and
    // not a pointer to a dying object. A later initialize call can then create a new state.
    gGlobalShaderRenderState = nullptr;
    if (state != nullptr)
        ZOLVA_DELETE(state, kMemShader);
}

// Returns null before initialization and after cleanup, so callers outside that span must check.
// Ownership stays here.
ShaderRenderState* GetGlobalShaderRenderStatePtr()
{
    return gGlobalShaderRenderState;
}

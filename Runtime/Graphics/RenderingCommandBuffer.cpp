/*
 * Records rendering calls as a compact byte stream, and groups finished buffers by render event. A
 * recording method first files the objects it needs in side tables, as instance ids or retained
 * property sheets, then appends a record made of a command id and a payload that refers to them by
 * index; a few records carry instance ids or raw pointers directly. Stream and tables belong
 * together, because an index in the stream means nothing without its table, so they are copied and
 * cleared as one. The event container at the end holds a counted reference per added buffer and
 * pairs it with a mask at the same position.
 */
#include "Runtime/Graphics/RenderingCommandBuffer.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ScriptingObjectServices.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cstring>

namespace
{
// Record sizes by id; the variable records (6, 30-32) list their fixed head.
constexpr uint32_t kRecordSizes[kRenderCommandCount] = {
    12, 80, 88, 88, 16, 24, 12, 24, 16, 28,  // 0-9
    24, 28, 144, 16, 16, 0, 16, 16, 0, 68,   // 10-19
    16, 48, 28, 56, 4, 8, 20, 68, 16, 8,     // 20-29
    8, 8, 8, 8, 132, 8, 16, 16, 8, 8,        // 30-39
    16, 16, 4, 24, 48, 16, 1, 24, 48,        // 40-48
};
// Commands whose payload stores a raw pointer are listed here, and AppendRecord pads their payload
// to an 8-byte offset. Writer and reader must agree on this list: with a missing or extra id, a
// reader would look for the payload up to four bytes away from where it was written.
bool IsPointerRecord(uint32_t id)
{
    switch (id)
    {
    case 10: case 14: case 37: case 38: case 39: case 40: case 41: case 43: case 44: case 45: case 47: case 48:
        return true;
    default:
        return false;
    }
}

// Copies the raw bytes of the value and moves the cursor on by exactly sizeof(T), so the
// argument's type decides the layout; the casts at the call sites fix field widths. An array
// argument deduces T as the whole array, so an int32_t[6] writes 24 bytes in one call. Copying
// through memcpy also lets a field sit at an offset its type isn't aligned for.
template<typename T>
void Put(uint8_t*& out, const T& value)
{
    std::memcpy(out, &value, sizeof(T));
    out += sizeof(T);
}

// A null object becomes id 0, so a record or table slot can still be written for it.
int32_t InstanceIdOf(const Object* object) { return object != nullptr ? object->GetInstanceID() : 0; }
}

// The result covers the payload only, without the 4-byte id or alignment padding. For a variable
// record it is the fixed head, such as 12 for id 6, and the bytes after it are counted by the head
// itself. Zero is ambiguous: ids 15 and 18 have no payload, and an id past the table gives 0 as
// well.
uint32_t GetRenderCommandRecordSize(uint32_t id) { return id < kRenderCommandCount ? kRecordSizes[id] : 0; }
bool RenderCommandRecordHoldsPointers(uint32_t id) { return IsPointerRecord(id); }

RenderingCommandBuffer::RenderingCommandBuffer(MemLabelId label) : ThreadSharedObject<RenderingCommandBuffer>(label)
{
    m_Stream.set_memory_label(label);
}

// The tables are copied whole and in order, so the indices inside the copied stream stay valid
// without being rewritten.
RenderingCommandBuffer::RenderingCommandBuffer(MemLabelId label, const RenderingCommandBuffer& source)
    : ThreadSharedObject<RenderingCommandBuffer>(label)
    , m_Stream(source.m_Stream, label)
    , m_PropertySheets(source.m_PropertySheets)
    , m_DrawEntries(source.m_DrawEntries)
    , m_Textures(source.m_Textures)
    , m_Materials(source.m_Materials)
    , m_RenderTextures(source.m_RenderTextures)
    , m_ClearedFlag(source.m_ClearedFlag)
    , m_Name(source.m_Name)
    , m_Queue(3)
{
    // The array copy duplicated bare pointers. This buffer's Clear releases each sheet once, so
    // without a Retain here it would give up references that belong to the source.
    for (ShaderPropertySheet* sheet : m_PropertySheets)
        if (sheet != nullptr)
            sheet->Retain();
}

// Clear gives back the property sheet references and the scripting handles.
RenderingCommandBuffer::~RenderingCommandBuffer() { Clear(); }

// Empties stream and tables together, since leftover records would index into empty tables. The
// name is kept.
void RenderingCommandBuffer::Clear()
{
    m_Stream.clear();
    m_DrawEntries.clear_dealloc();
    // Gives back the reference AddPropertySheet or the copy constructor took. This has to come
    // before the array is emptied, while the pointers are still there.
    for (ShaderPropertySheet* sheet : m_PropertySheets)
        if (sheet != nullptr)
            sheet->Release();
    m_PropertySheets.clear_dealloc();
    m_Textures.clear_dealloc();
    m_Materials.clear_dealloc();
    m_RenderTextures.clear_dealloc();
    // Lets go of the callbacks KeepCallback pinned; from here on they no longer stay alive on this
    // buffer's account.
    for (ScriptingGCHandle& handle : m_ScriptingHandles)
        handle.ReleaseAndClear();
    m_ScriptingHandles.clear();
    m_ClearedFlag = 1;
}

// Appends id and zero-filled payload space and returns the payload's start. Ids sit on 4-byte
// offsets, and pointer payloads on 8-byte ones. With 13 bytes in the stream the id goes to 16 and
// the payload would start at 20; for a pointer record it moves to 24. The returned pointer is good
// only until the next append, because growing the stream may move its storage. Fields the caller
// leaves unwritten read as zero.
uint8_t* RenderingCommandBuffer::AppendRecord(uint32_t id, uint32_t size)
{
    // Rounds up to the next multiple of 4: 13 becomes 16, while 16 stays 16.
    size_t position = (m_Stream.size() + 3) & ~size_t(3);
    m_Stream.resize_initialized(position + 4, 0);
    std::memcpy(m_Stream.data() + position, &id, 4);
    position += 4;
    if (IsPointerRecord(id))
        position = (position + 7) & ~size_t(7);
    // Alignment padding and payload are added in one step. With size 0 the stream ends right after
    // the id or its padding, and the result must not be written through.
    m_Stream.resize_initialized(position + size, 0);
    return m_Stream.data() + position;
}

// For payloads already laid out as a struct. The size must match the command's entry in the size
// table, and record may be null only when size is 0.
void RenderingCommandBuffer::AppendCommand(uint32_t id, const void* record, uint32_t size)
{
    uint8_t* out = AppendRecord(id, size);
    if (size != 0)
        std::memcpy(out, record, size);
}

// Entries aren't merged, so adding the same texture twice gives two indices. A null texture still
// takes a slot, holding id 0, and gets a valid index, unlike a null material or property sheet.
int RenderingCommandBuffer::AddTexture(Texture* texture)
{
    m_Textures.push_back(InstanceIdOf(texture));
    return int(m_Textures.size()) - 1;
}

// Works like AddTexture but fills a separate table. An index from one must not be looked up in the
// other, although both kinds travel in the same TargetRef field.
int RenderingCommandBuffer::AddRenderTexture(RenderTexture* texture)
{
    m_RenderTextures.push_back(InstanceIdOf(texture));
    return int(m_RenderTextures.size()) - 1;
}

// A null material adds no entry and is recorded as index -1.
int RenderingCommandBuffer::AddMaterial(Material* material)
{
    if (material == nullptr)
        return -1;
    m_Materials.push_back(InstanceIdOf(material));
    return int(m_Materials.size()) - 1;
}

// Takes a reference that lasts until Clear, so the caller may release its own right after
// recording. A sheet added twice is retained twice and later released twice. Null gives -1 and
// takes nothing.
int RenderingCommandBuffer::AddPropertySheet(ShaderPropertySheet* sheet)
{
    if (sheet == nullptr)
        return -1;
    sheet->Retain();
    m_PropertySheets.push_back(sheet);
    return int(m_PropertySheets.size()) - 1;
}

// Mesh and material are noted in a draw entry, while the record carries the matrix, the small
// values and the entry's index. The entry is pushed first so that size() - 1 names it: the third
// draw of a buffer stores 2.
void RenderingCommandBuffer::DrawMesh(Mesh* mesh, const Matrix4x4f& matrix, Material* material, int subMesh, int pass,
                                      ShaderPropertySheet* properties)
{
    const int materialIndex = AddMaterial(material);
    CommandBufferDrawEntry entry;
    entry.meshInstanceID = InstanceIdOf(mesh);
    entry.materialIndex = materialIndex;
    m_DrawEntries.push_back(entry);
    uint8_t* out = AppendRecord(kRenderCommandDrawMesh, 80);
    Put(out, matrix);
    Put(out, int32_t(materialIndex));
    // Submesh and pass share four bytes, so both must fit in a signed 16-bit value; -1 survives
    // the narrowing.
    Put(out, int16_t(subMesh));
    Put(out, int16_t(pass));
    // Calling this while out is in use is fine because it grows the sheet table, not the stream.
    // An AppendRecord call at this point could leave out dangling.
    Put(out, int32_t(AddPropertySheet(properties)));
    Put(out, int32_t(m_DrawEntries.size() - 1));
}

// Makes no draw entry; the material is reachable only through the index in the record. Pass is
// stored in 32 bits here, not 16 as in the mesh draws.
void RenderingCommandBuffer::DrawProcedural(const Matrix4x4f& matrix, Material* material, int pass, int topology, int vertexCount, int instanceCount,
                                            ShaderPropertySheet* properties)
{
    uint8_t* out = AppendRecord(kRenderCommandDrawProcedural, 88);
    Put(out, matrix);
    Put(out, int32_t(AddMaterial(material)));
    Put(out, int32_t(pass));
    Put(out, int32_t(topology));
    Put(out, int32_t(vertexCount));
    Put(out, int32_t(instanceCount));
    Put(out, int32_t(AddPropertySheet(properties)));
}

// Has the same 88-byte size as the direct form, with the argument buffer's id and offset in place
// of the vertex and instance counts.
void RenderingCommandBuffer::DrawProceduralIndirect(const Matrix4x4f& matrix, Material* material, int pass, int topology, ComputeBufferID arguments,
                                                    uint32_t argumentsOffset, ShaderPropertySheet* properties)
{
    uint8_t* out = AppendRecord(kRenderCommandDrawProceduralIndirect, 88);
    Put(out, matrix);
    Put(out, int32_t(AddMaterial(material)));
    Put(out, int32_t(pass));
    Put(out, int32_t(topology));
    Put(out, uint32_t(arguments));
    Put(out, uint32_t(argumentsOffset));
    Put(out, int32_t(AddPropertySheet(properties)));
}

// The record never names the renderer itself. Its id is kept in the draw entry, and the last field
// of the record leads there.
void RenderingCommandBuffer::DrawRenderer(Renderer* renderer, Material* material, int subMesh, int pass)
{
    CommandBufferDrawEntry entry;
    entry.rendererInstanceID = InstanceIdOf(renderer);
    entry.materialIndex = AddMaterial(material);
    m_DrawEntries.push_back(entry);
    uint8_t* out = AppendRecord(kRenderCommandDrawRenderer, 12);
    Put(out, int32_t(entry.materialIndex));
    Put(out, int16_t(subMesh));
    Put(out, int16_t(pass));
    Put(out, int32_t(m_DrawEntries.size() - 1));
}

// Sets flags to 1 in the draw entry, which tells the instanced mesh draws from DrawMesh and
// DrawRenderer.
void RenderingCommandBuffer::DrawMeshInstanced(Mesh* mesh, int subMesh, Material* material, int pass, ShaderPropertySheet* properties)
{
    CommandBufferDrawEntry entry;
    entry.meshInstanceID = InstanceIdOf(mesh);
    entry.materialIndex = AddMaterial(material);
    entry.flags = 1;
    m_DrawEntries.push_back(entry);
    uint8_t* out = AppendRecord(kRenderCommandDrawMeshInstanced, 16);
    Put(out, int32_t(entry.materialIndex));
    Put(out, int16_t(subMesh));
    Put(out, int16_t(pass));
    Put(out, int32_t(AddPropertySheet(properties)));
    Put(out, int32_t(m_DrawEntries.size() - 1));
}

// The instanced draw with the argument buffer's id and byte offset added between the pass and the
// property sheet index, which takes the payload from 16 to 24 bytes.
void RenderingCommandBuffer::DrawMeshInstancedIndirect(Mesh* mesh, int subMesh, Material* material, int pass, ComputeBufferID arguments,
                                                       uint32_t argumentsOffset, ShaderPropertySheet* properties)
{
    CommandBufferDrawEntry entry;
    entry.meshInstanceID = InstanceIdOf(mesh);
    entry.materialIndex = AddMaterial(material);
    entry.flags = 1;
    m_DrawEntries.push_back(entry);
    uint8_t* out = AppendRecord(kRenderCommandDrawMeshInstancedIndirect, 24);
    Put(out, int32_t(entry.materialIndex));
    Put(out, int16_t(subMesh));
    Put(out, int16_t(pass));
    Put(out, uint32_t(arguments));
    Put(out, argumentsOffset);
    Put(out, int32_t(AddPropertySheet(properties)));
    Put(out, int32_t(m_DrawEntries.size() - 1));
}

// Variable-length record: a 12-byte head whose last field is the byte count, then the values. Four
// floats give 12 + 16 = 28 bytes. Null values are recorded as a count of 0, so the head is still
// complete and a reader can step over it.
void RenderingCommandBuffer::SetComputeValueParam(ComputeShader* shader, int nameID, const void* values, uint32_t byteCount)
{
    if (values == nullptr)
        byteCount = 0;
    uint8_t* out = AppendRecord(kRenderCommandSetComputeValueParam, 12 + byteCount);
    Put(out, int32_t(shader != nullptr ? shader->GetInstanceID() : 0));
    Put(out, int32_t(nameID));
    Put(out, byteCount);
    if (byteCount != 0)
        std::memcpy(out, values, byteCount);
}

// The texture goes in as an instance id, not as a table index. The last two values fill the places
// the TargetRef overload uses, so both overloads share one 24-byte layout.
void RenderingCommandBuffer::SetComputeTextureParam(ComputeShader* shader, int kernel, int nameID, Texture* texture)
{
    uint8_t* out = AppendRecord(kRenderCommandSetComputeTextureParam, 24);
    const int32_t values[6] = {shader != nullptr ? shader->GetInstanceID() : 0, kernel, nameID, InstanceIdOf(texture), kBuiltinRenderTextureNone, -1};
    Put(out, values);
}

// The texture id slot is 0 here, and the target is described by its builtin type and name instead.
void RenderingCommandBuffer::SetComputeTextureParam(ComputeShader* shader, int kernel, int nameID, const TargetRef& target)
{
    uint8_t* out = AppendRecord(kRenderCommandSetComputeTextureParam, 24);
    const int32_t values[6] = {shader != nullptr ? shader->GetInstanceID() : 0, kernel, nameID, 0, target.builtinType, target.nameID};
    Put(out, values);
}

void RenderingCommandBuffer::SetComputeBufferParam(ComputeShader* shader, int kernel, int nameID, ComputeBufferID buffer)
{
    uint8_t* out = AppendRecord(kRenderCommandSetComputeBufferParam, 16);
    Put(out, int32_t(shader != nullptr ? shader->GetInstanceID() : 0));
    Put(out, int32_t(kernel));
    Put(out, int32_t(nameID));
    Put(out, uint32_t(buffer));
}

// Direct and indirect dispatch share one 28-byte record. This form gives the group counts and
// leaves the argument buffer and offset at zero.
void RenderingCommandBuffer::DispatchCompute(ComputeShader* shader, int kernel, int groupsX, int groupsY, int groupsZ)
{
    uint8_t* out = AppendRecord(kRenderCommandDispatchCompute, 28);
    const int32_t values[5] = {shader != nullptr ? shader->GetInstanceID() : 0, kernel, groupsX, groupsY, groupsZ};
    Put(out, values);
    Put(out, uint32_t(0));
    Put(out, uint32_t(0));
}

// Indirect form: the group counts are recorded as zero and the argument buffer and offset are
// filled in.
void RenderingCommandBuffer::DispatchCompute(ComputeShader* shader, int kernel, ComputeBufferID arguments, uint32_t argumentsOffset)
{
    uint8_t* out = AppendRecord(kRenderCommandDispatchCompute, 28);
    const int32_t values[5] = {shader != nullptr ? shader->GetInstanceID() : 0, kernel, 0, 0, 0};
    Put(out, values);
    Put(out, uint32_t(arguments));
    Put(out, argumentsOffset);
}

// The two pointers and the offset take 20 of the 24 bytes; the zeroed tail rounds the record up to
// a multiple of 8. The buffers are stored as bare pointers, and no reference is taken here.
void RenderingCommandBuffer::CopyCounterValue(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffsetBytes)
{
    uint8_t* out = AppendRecord(kRenderCommandCopyCounterValue, 24);
    Put(out, source);
    Put(out, destination);
    Put(out, destinationOffsetBytes);
}

// Records up to eight colour targets plus depth in a fixed-size record, whatever the count.
void RenderingCommandBuffer::SetRenderTargetMulti(const TargetRef* colors, int colorCount, const TargetRef& depth, int mipLevel, int cubeFace,
                                                  int depthSlice)
{
    // A non-null array must hold at least one target, because a count of 0 is raised to 1. A count
    // of 12 is cut to 8, and a null array gives 0 colours, leaving only depth.
    colorCount = colors != nullptr ? std::clamp(colorCount, 1, 8) : 0;
    int32_t indices[8], types[8], names[8];
    // The targets are split into three parallel arrays of index, type and name. Unused places get
    // -1, the builtin type for none and -1, so they can't pass for table index 0.
    for (int i = 0; i < 8; ++i)
    {
        indices[i] = i < colorCount ? colors[i].textureIndex : -1;
        types[i] = i < colorCount ? colors[i].builtinType : kBuiltinRenderTextureNone;
        names[i] = i < colorCount ? colors[i].nameID : -1;
    }
    uint8_t* out = AppendRecord(kRenderCommandSetRenderTargetMulti, 144);
    Put(out, int32_t(colorCount));
    Put(out, indices);
    Put(out, types);
    Put(out, names);
    Put(out, depth);
    Put(out, int32_t(mipLevel));
    Put(out, int32_t(cubeFace));
    Put(out, int32_t(depthSlice));
    // Load and store actions stay zero: the target setup keeps its defaults.
}

void RenderingCommandBuffer::SetRandomWriteTarget(int slot, RenderTexture* target)
{
    TargetRef ref;
    ref.textureIndex = AddRenderTexture(target);
    SetRandomWriteTarget(slot, ref);
}

// Takes the target as given. A textureIndex in it must already come from this buffer's own tables,
// as the RenderTexture overload arranges.
void RenderingCommandBuffer::SetRandomWriteTarget(int slot, const TargetRef& target)
{
    uint8_t* out = AppendRecord(kRenderCommandSetRandomWriteTarget, 16);
    Put(out, int32_t(slot));
    Put(out, target);
}

void RenderingCommandBuffer::SetRandomWriteBuffer(int slot, ComputeBuffer* buffer, bool preserveCounter)
{
    uint8_t* out = AppendRecord(kRenderCommandSetRandomWriteBuffer, 16);
    Put(out, int32_t(slot));
    Put(out, uint8_t(preserveCounter ? 1 : 0));
    // Skips three zero bytes after the flag so that the pointer lands at offset 8: 4 for the slot,
    // 1 for the flag, 3 of padding.
    out += 3;
    Put(out, buffer);
}

// Both indices come from the plain texture table, even when the texture passed is a render
// texture. Element, mip, position and size are recorded as zero along with form 1.
void RenderingCommandBuffer::CopyTexture(Texture* source, Texture* destination)
{
    TargetRef from, to;
    from.textureIndex = AddTexture(source);
    to.textureIndex = AddTexture(destination);
    CopyTexture(from, 0, 0, 0, 0, 0, 0, to, 0, 0, 0, 0, 1);
}

// Field order is part of the format: 12 bytes of source, 24 of source values, 12 of destination,
// 16 of destination values and 4 of form make up the 68.
void RenderingCommandBuffer::CopyTexture(const TargetRef& source, int sourceElement, int sourceMip, int sourceX, int sourceY, int width, int height,
                                         const TargetRef& destination, int destinationElement, int destinationMip, int destinationX, int destinationY,
                                         int form)
{
    uint8_t* out = AppendRecord(kRenderCommandCopyTexture, 68);
    Put(out, source);
    const int32_t from[6] = {sourceElement, sourceMip, sourceX, sourceY, width, height};
    Put(out, from);
    Put(out, destination);
    const int32_t to[4] = {destinationElement, destinationMip, destinationX, destinationY};
    Put(out, to);
    Put(out, int32_t(form));
}

void RenderingCommandBuffer::ConvertTexture(Texture* source, int sourceElement, Texture* destination, int destinationElement)
{
    // Braced initialisers run left to right, so the source is always filed before the destination:
    // with five textures in the table they become 5 and 6.
    const int32_t values[4] = {AddTexture(source), sourceElement, AddTexture(destination), destinationElement};
    uint8_t* out = AppendRecord(kRenderCommandConvertTexture, 16);
    Put(out, values);
}

void RenderingCommandBuffer::SetRenderTarget(RenderTexture* target, int mipLevel, int cubeFace, int depthSlice)
{
    TargetRef ref;
    ref.textureIndex = AddRenderTexture(target);
    SetRenderTarget(ref, mipLevel, cubeFace, depthSlice);
}

void RenderingCommandBuffer::SetRenderTarget(const TargetRef& target, int mipLevel, int cubeFace, int depthSlice)
{
    uint8_t* out = AppendRecord(kRenderCommandSetRenderTarget, 28);
    Put(out, target);
    Put(out, int32_t(mipLevel));
    Put(out, int32_t(cubeFace));
    Put(out, int32_t(depthSlice));
    // Load and store actions: none given, the target setup keeps its defaults.
}

// Colour is bit 0 and depth bit 1, so clearing only depth stores 2 and clearing both stores 3.
// Colour, depth and stencil values are written whatever the flags say.
void RenderingCommandBuffer::ClearRenderTarget(bool clearDepth, bool clearColor, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    uint8_t* out = AppendRecord(kRenderCommandClearRenderTarget, 28);
    Put(out, color);
    Put(out, int32_t((clearColor ? 1 : 0) | (clearDepth ? 2 : 0)));
    Put(out, depth);
    Put(out, stencil);
}

// The source index refers to the plain texture table, while a destination coming through the
// RenderTexture overload refers to the render texture table. A null material is recorded as -1.
void RenderingCommandBuffer::Blit(Texture* source, const TargetRef& destination, Material* material, int pass, float scaleX, float scaleY,
                                  float offsetX, float offsetY)
{
    TargetRef sourceRef;
    sourceRef.textureIndex = AddTexture(source);
    uint8_t* out = AppendRecord(kRenderCommandBlit, 48);
    Put(out, sourceRef);
    Put(out, destination);
    Put(out, int32_t(AddMaterial(material)));
    Put(out, int16_t(pass));
    Put(out, int16_t(0));
    Put(out, scaleX);
    Put(out, scaleY);
    Put(out, offsetX);
    Put(out, offsetY);
}

void RenderingCommandBuffer::Blit(Texture* source, RenderTexture* destination, Material* material, int pass)
{
    TargetRef destinationRef;
    destinationRef.textureIndex = AddRenderTexture(destination);
    Blit(source, destinationRef, material, pass);
}

void RenderingCommandBuffer::Blit(const TargetRef& source, const TargetRef& destination, Material* material, int pass)
{
    uint8_t* out = AppendRecord(kRenderCommandBlit, 48);
    Put(out, source);
    Put(out, destination);
    Put(out, int32_t(AddMaterial(material)));
    Put(out, int16_t(pass));
    Put(out, int16_t(0));
    // Identity mapping, scale 1 and offset 0, in the same four places where the other overload
    // writes its own scale and offset.
    const float scaleOffset[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    Put(out, scaleOffset);
}

void RenderingCommandBuffer::SetViewport(const RectInt& rect)
{
    uint8_t* out = AppendRecord(kRenderCommandSetViewport, 16);
    Put(out, rect);
}

void RenderingCommandBuffer::EnableScissorRect(const RectInt& rect)
{
    uint8_t* out = AppendRecord(kRenderCommandEnableScissorRect, 16);
    Put(out, rect);
}

void RenderingCommandBuffer::DisableScissorRect() { AppendRecord(kRenderCommandDisableScissorRect, 0); }

// The projection is stored ahead of the view, the reverse of the parameter order; swapping the two
// writes would exchange the matrices for a reader.
void RenderingCommandBuffer::SetViewProjectionMatrices(const Matrix4x4f& view, const Matrix4x4f& projection)
{
    uint8_t* out = AppendRecord(kRenderCommandSetViewProjectionMatrices, 132);
    Put(out, projection);
    Put(out, view);
    Put(out, uint8_t(1));
    Put(out, uint8_t(1));
}

void RenderingCommandBuffer::GetTemporaryRT(int nameID, int width, int height, int depthBufferBits, int filterMode, int colorFormat)
{
    // Zero-initialised because the struct is copied into the stream whole, so fields not set below
    // are recorded as zero rather than as stack contents.
    CommandBufferTemporaryRTRecord record{};
    record.nameID = nameID;
    record.width = width;
    record.height = height;
    record.msaaSamples = 1;
    record.volumeDepth = 1;
    record.mipCount = 1;
    record.colorFormat = colorFormat;
    record.depthBufferBits = depthBufferBits;
    record.dimension = 2;
    record.filterMode = filterMode;
    AppendCommand(kRenderCommandGetTemporaryRT, &record, sizeof(record));
}

void RenderingCommandBuffer::ReleaseTemporaryRT(int nameID)
{
    uint8_t* out = AppendRecord(kRenderCommandReleaseTemporaryRT, 4);
    Put(out, int32_t(nameID));
}

void RenderingCommandBuffer::SetGlobalFloat(int nameID, float value)
{
    uint8_t* out = AppendRecord(kRenderCommandSetGlobalFloat, 8);
    Put(out, int32_t(nameID));
    Put(out, value);
}

// value must point at four floats, as 16 bytes are copied without a check.
void RenderingCommandBuffer::SetGlobalVector(int nameID, const float value[4])
{
    uint8_t* out = AppendRecord(kRenderCommandSetGlobalVector, 20);
    Put(out, int32_t(nameID));
    std::memcpy(out, value, 16);
}

void RenderingCommandBuffer::SetGlobalMatrix(int nameID, const Matrix4x4f& value)
{
    uint8_t* out = AppendRecord(kRenderCommandSetGlobalMatrix, 68);
    Put(out, int32_t(nameID));
    Put(out, value);
}

void RenderingCommandBuffer::SetGlobalBuffer(int nameID, uint32_t buffer)
{
    uint8_t* out = AppendRecord(kRenderCommandSetGlobalBuffer, 8);
    Put(out, int32_t(nameID));
    Put(out, buffer);
}

// Files the texture in the plain texture table, and records builtin type -1 next to its index.
void RenderingCommandBuffer::SetGlobalTexture(int nameID, Texture* texture)
{
    TargetRef ref;
    ref.textureIndex = AddTexture(texture);
    ref.builtinType = -1;
    SetGlobalTexture(nameID, ref);
}

void RenderingCommandBuffer::SetGlobalTexture(int nameID, const TargetRef& target)
{
    uint8_t* out = AppendRecord(kRenderCommandSetGlobalTexture, 16);
    Put(out, int32_t(nameID));
    Put(out, target);
}

void RenderingCommandBuffer::SetShadowSamplingMode(RenderTexture* shadowMap, int mode)
{
    TargetRef ref;
    ref.textureIndex = AddRenderTexture(shadowMap);
    SetShadowSamplingMode(ref, mode);
}

void RenderingCommandBuffer::SetShadowSamplingMode(const TargetRef& shadowMap, int mode)
{
    uint8_t* out = AppendRecord(kRenderCommandSetShadowSamplingMode, 16);
    Put(out, shadowMap);
    Put(out, int32_t(mode));
}

// Shared by the three array setters: an 8-byte head of name and count, then the elements. Three
// vectors of 16 bytes give 8 + 48 = 56. The element size isn't stored, so a reader has to derive
// it from the command id.
void RenderingCommandBuffer::AppendGlobalArray(uint32_t id, int nameID, const void* values, int count, uint32_t elementSize)
{
    // A negative count, or a positive one with null values, is recorded as an empty array instead
    // of being dropped, so the command still appears in the stream.
    if (count < 0 || (count > 0 && values == nullptr))
        count = 0;
    uint8_t* out = AppendRecord(id, 8 + uint32_t(count) * elementSize);
    Put(out, int32_t(nameID));
    Put(out, int32_t(count));
    if (count > 0)
        std::memcpy(out, values, size_t(count) * elementSize);
}

void RenderingCommandBuffer::SetGlobalFloatArray(int nameID, const float* values, int count)
{
    AppendGlobalArray(kRenderCommandSetGlobalFloatArray, nameID, values, count, 4);
}

void RenderingCommandBuffer::SetGlobalVectorArray(int nameID, const float* vectors, int count)
{
    // count is in vectors, not floats: the array must hold four floats per element.
    AppendGlobalArray(kRenderCommandSetGlobalVectorArray, nameID, vectors, count, 16);
}

void RenderingCommandBuffer::SetGlobalMatrixArray(int nameID, const Matrix4x4f* matrices, int count)
{
    AppendGlobalArray(kRenderCommandSetGlobalMatrixArray, nameID, matrices, count, 64);
}

void RenderingCommandBuffer::ClearRandomWriteTargets() { AppendRecord(kRenderCommandClearRandomWriteTargets, 0); }

void RenderingCommandBuffer::IssuePluginEvent(void (*callback)(int eventId), int eventID)
{
    uint8_t* out = AppendRecord(kRenderCommandIssuePluginEvent, 16);
    Put(out, callback);
    Put(out, int32_t(eventID));
}

// Only the data pointer is recorded, not what it points at, so that memory has to stay valid until
// the record has been used.
void RenderingCommandBuffer::IssuePluginEventAndData(GfxPluginEventDataCallback callback, int eventID, void* data)
{
    uint8_t* out = AppendRecord(kRenderCommandIssuePluginEventAndData, 24);
    Put(out, callback);
    Put(out, int32_t(eventID));
    // Pads the 12 bytes written so far to 16, which puts the data pointer on an 8-byte boundary.
    out += 4;
    Put(out, data);
}

void RenderingCommandBuffer::IssuePluginCustomBlit(GfxPluginEventDataCallback callback, uint32_t command, const PluginTargetRef& source,
                                                   const PluginTargetRef& destination, uint32_t parameter, uint32_t flags)
{
    uint8_t* out = AppendRecord(kRenderCommandIssuePluginCustomBlit, 48);
    Put(out, callback);
    Put(out, command);
    Put(out, source);
    Put(out, destination);
    Put(out, parameter);
    Put(out, flags);
}

void RenderingCommandBuffer::IssuePluginCustomTextureUpdate(GfxPluginEventDataCallback callback, uint32_t valueA, uint32_t valueB)
{
    uint8_t* out = AppendRecord(kRenderCommandIssuePluginCustomTextureUpdate, 16);
    Put(out, callback);
    Put(out, valueA);
    Put(out, valueB);
}

void RenderingCommandBuffer::InsertGPUFence(GPUFence* fence, uint32_t stageFlags)
{
    uint8_t* out = AppendRecord(kRenderCommandInsertGPUFence, 16);
    Put(out, fence);
    Put(out, stageFlags);
}

void RenderingCommandBuffer::WaitOnGPUFence(GPUFence* fence, uint32_t stageFlags)
{
    uint8_t* out = AppendRecord(kRenderCommandWaitOnGPUFence, 16);
    Put(out, fence);
    Put(out, stageFlags);
}

// The flag takes one byte; the other three bytes of the 8-byte record stay zero.
void RenderingCommandBuffer::SetShaderKeyword(int keywordIndex, bool enable)
{
    uint8_t* out = AppendRecord(kRenderCommandSetShaderKeyword, 8);
    Put(out, int32_t(keywordIndex));
    Put(out, uint8_t(enable ? 1 : 0));
}

void RenderingCommandBuffer::SetGlobalDepthBias(float bias, float slopeBias)
{
    uint8_t* out = AppendRecord(kRenderCommandSetGlobalDepthBias, 8);
    Put(out, bias);
    Put(out, slopeBias);
}

void RenderingCommandBuffer::SetInvertCulling(bool invert)
{
    uint8_t* out = AppendRecord(kRenderCommandSetInvertCulling, 1);
    Put(out, uint8_t(invert ? 1 : 0));
}

// Stores the instance id in the record itself, so no render texture table entry is made. Null is
// recorded as 0.
void RenderingCommandBuffer::GenerateMips(RenderTexture* texture)
{
    uint8_t* out = AppendRecord(kRenderCommandGenerateMips, 4);
    Put(out, InstanceIdOf(texture));
}

// The stream is plain bytes, so a callback pointer inside it doesn't keep the managed object
// alive. A strong handle does, until Clear releases it. Null needs no handle.
void RenderingCommandBuffer::KeepCallback(void* callback)
{
    if (callback == nullptr)
        return;
    m_ScriptingHandles.emplace_back();
    m_ScriptingHandles.back().AcquireStrong(static_cast<ScriptingObjectPtr>(callback));
}

// The callback is pinned before its bare pointer goes into the stream. Only the callback is kept
// alive here; the compute buffer pointer is recorded without a reference.
void RenderingCommandBuffer::RequestBufferReadback(ComputeBuffer* buffer, uint32_t size, uint32_t offset, void* callback)
{
    KeepCallback(callback);
    uint8_t* out = AppendRecord(kRenderCommandRequestBufferReadback, 24);
    Put(out, buffer);
    Put(out, size);
    Put(out, offset);
    Put(out, callback);
}

// The texture is recorded as a pointer rather than an id or index. The eight 32-bit values between
// the two pointers take 32 bytes, so the callback lands at offset 40, again a multiple of 8.
void RenderingCommandBuffer::RequestTextureReadback(Texture* texture, int mip, int x, int y, int z, int width, int height, int depth,
                                                    uint32_t destinationFormat, void* callback)
{
    KeepCallback(callback);
    uint8_t* out = AppendRecord(kRenderCommandRequestTextureReadback, 48);
    Put(out, texture);
    const uint32_t values[8] = {uint32_t(mip), uint32_t(x), uint32_t(y), uint32_t(z), uint32_t(width), uint32_t(height), uint32_t(depth),
                                destinationFormat};
    Put(out, values);
    Put(out, callback);
}

// ---------------------------------------------------------------------------------------------

RenderEventCommandBuffers::RenderEventCommandBuffers(int eventCount)
    : m_EventCount(eventCount < 0 ? 0 : eventCount)
    , m_Buffers(new dynamic_array<RenderingCommandBuffer*>[m_EventCount])
    , m_Masks(new dynamic_array<int>[m_EventCount])
{
}

// The delegated constructor makes the per-event arrays first, and the loop then fills them.
RenderEventCommandBuffers::RenderEventCommandBuffers(const RenderEventCommandBuffers& source) : RenderEventCommandBuffers(source.m_EventCount)
{
    for (int e = 0; e < m_EventCount; ++e)
    {
        // A reference to the source's own array, so the clones below are stored in the source. The
        // new object takes the original pointers along with the references the source held on
        // them, which is why no Retain appears here.
        dynamic_array<RenderingCommandBuffer*>& from = source.m_Buffers[e];
        m_Buffers[e] = from;
        for (size_t i = 0; i < from.size(); ++i)
            if (from[i] != nullptr)
                from[i] = NewSharedObject<RenderingCommandBuffer>(from[i]->GetMemoryLabel(), *from[i]);
        m_Masks[e] = source.m_Masks[e];
    }
}

// The references must be released before the arrays that hold the pointers are deleted.
RenderEventCommandBuffers::~RenderEventCommandBuffers()
{
    ClearAll();
    delete[] m_Buffers;
    delete[] m_Masks;
}

// Buffers and masks are parallel arrays, so both pushes must stay together. A bad event index or a
// null buffer is ignored before anything is retained. Adding the same buffer twice makes two
// entries with a reference for each.
void RenderEventCommandBuffers::AddBuffer(int eventIndex, RenderingCommandBuffer* buffer, int mask)
{
    if (eventIndex < 0 || eventIndex >= m_EventCount || buffer == nullptr)
        return;
    buffer->Retain();
    m_Buffers[eventIndex].push_back(buffer);
    m_Masks[eventIndex].push_back(mask);
}

// Drops one reference per entry, matching AddBuffer, and empties both arrays so that positions
// still pair up for later additions. An out-of-range event is ignored.
void RenderEventCommandBuffers::ClearEvent(int eventIndex)
{
    if (eventIndex < 0 || eventIndex >= m_EventCount)
        return;
    for (RenderingCommandBuffer* buffer : m_Buffers[eventIndex])
        if (buffer != nullptr)
            buffer->Release();
    m_Buffers[eventIndex].clear();
    m_Masks[eventIndex].clear();
}

void RenderEventCommandBuffers::ClearAll()
{
    for (int e = 0; e < m_EventCount; ++e)
        ClearEvent(e);
}

// Counts entries, not distinct buffers: one buffer added to two events counts as 2.
int RenderEventCommandBuffers::CountBuffers() const
{
    int count = 0;
    for (int e = 0; e < m_EventCount; ++e)
        count += int(m_Buffers[e].size());
    return count;
}

/*
 * Turns stored shader programs into Metal functions and pipeline states, and unpacks parameter
 * values into constant buffers and bindings. CreateFromBlob reads the header and passes the source
 * on to be compiled at once, which shows whether the program is usable. The source is kept, so
 * GetFunction can compile further variants for other attachment remaps and cache them by key;
 * pipeline states are cached per program and freed with it. ApplyParameters reads a packed value
 * stream in a fixed order, so the parameter lists must match those the stream was written for.
 */
#include "Runtime/GfxDevice/metal/GpuProgramsMetal.h"

#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

bool GpuProgramMetal::s_ShaderDebug = false;

namespace
{
// Assembles the word from single bytes, lowest first, so it works at unaligned addresses and
// doesn't depend on the host's byte order.
uint32_t ProgramBlobWord(const uint8_t* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
} // namespace

// Reads two blob forms. With the magic word there is a header of 32 bytes, or 36 from version 2
// on. Without it the first word is itself the source offset and the entry name starts at byte 4: a
// first word of 16 leaves bytes 4 to 15 for the name and its NUL. On failure the header may
// already be filled in, so the result has to be checked.
bool ParseMetalProgramHeader(const uint8_t* blob, size_t size, MetalProgramHeader& header, std::string& entryName)
{
    header = MetalProgramHeader();
    entryName.clear();
    if (blob == nullptr || size < 4)
        return false;
    const uint32_t first = ProgramBlobWord(blob);
    uint32_t nameOffset = 4;
    if (first == kMetalProgramBlobMagic)
    {
        if (size < 32)
            return false;
        uint32_t words[9] = {};
        for (int i = 0; i < 8; ++i)
            words[i] = ProgramBlobWord(blob + 4 * i);
        // Version 2 adds the tessellation buffer index; older headers read it as 0.
        if (words[2] >= 2)
        {
            if (size < 36)
                return false;
            words[8] = ProgramBlobWord(blob + 32);
        }
        header.magic = words[0];
        header.entryNameOffset = words[1];
        header.version = words[2];
        header.sourceOffset = words[3];
        header.tessPartitionMode = words[4];
        header.tessWindingOrder = words[5];
        header.maxTessFactor = words[6];
        header.patchesPerGroup = words[7];
        header.tessBufferIndex = words[8];
        nameOffset = header.entryNameOffset;
    }
    else
    {
        header.magic = first;
        header.entryNameOffset = 4;
        header.version = 0;
        header.sourceOffset = first;
    }
    // Both offsets must lie inside the blob, so the later subtractions can't wrap around. An
    // offset equal to the size is refused too, which means at least one byte of source is present.
    if (header.sourceOffset >= size || nameOffset >= size)
        return false;
    // The search for the name's end stops at the end of the blob, so an unterminated name is an
    // error and not a read past the data.
    const void* nul = memchr(blob + nameOffset, 0, size - nameOffset);
    if (nul == nullptr)
        return false;
    entryName.assign(reinterpret_cast<const char*>(blob + nameOffset), static_cast<const uint8_t*>(nul) - (blob + nameOffset));
    return true;
}

// A shader opts out of fast math by containing the marker anywhere in its text, even in a comment.
// Null source counts as empty and leaves fast math on.
bool MetalFastMathFor(const char* source, size_t length)
{
    static const char kMarker[] = "ZOLVA_DISABLE_FASTMATH";
    const std::string_view text(source != nullptr ? source : "", source != nullptr ? length : 0);
    return text.find(kMarker) == std::string_view::npos;
}

std::string MetalSourceForRemap(const char* source, size_t length, uint64_t remapKey)
{
    const std::string text(source != nullptr ? source : "", source != nullptr ? length : 0);
    if (remapKey == kMetalNoAttachmentRemap)
        return text;
    int e[16];
    for (int i = 0; i < 8; ++i)
    {
        // The key packs 16 entries of 4 bits, with the lower 32 bits for XLT_REMAP_I and the upper
        // 32 for XLT_REMAP_O, lowest bits first. A lower half of 0x76543210 gives
        // {0,1,2,3,4,5,6,7}.
        e[i] = (int)((remapKey >> (4 * i)) & 0xF);
        e[8 + i] = (int)((remapKey >> (32 + 4 * i)) & 0xF);
    }
    // Entries are at most 15, so the two lines take no more than 92 characters with the NUL, and
    // the buffer can't cut them off.
    char macros[160];
    snprintf(macros, sizeof(macros), "#define XLT_REMAP_I {%d,%d,%d,%d,%d,%d,%d,%d}\n#define XLT_REMAP_O {%d,%d,%d,%d,%d,%d,%d,%d}",
             e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9], e[10], e[11], e[12], e[13], e[14], e[15]);
    // The source is taken up to its first NUL, as the compiler reads it.
    return std::string(macros) + "\n" + std::string(text.c_str());
}

// Converts floats to the type the shader declares and returns the number of bytes written. Three
// values take 12 bytes for type 0, 3 for type 2, 6 for types 3 and 4, and 12 for the rest. The
// output needs room for 4 * count bytes to fit every type.
size_t ConvertMetalParameterValues(int valueType, const float* values, size_t count, uint8_t* out)
{
    switch (valueType)
    {
        case 0:
            memcpy(out, values, 4 * count);
            return 4 * count;
        case 2:
            for (size_t i = 0; i < count; ++i)
                out[i] = values[i] != 0.0f ? 1 : 0;
            return count;
        case 3:
            for (size_t i = 0; i < count; ++i)
            {
                const uint16_t h = FloatToHalf(values[i]);
                memcpy(out + 2 * i, &h, 2);
            }
            return 2 * count;
        case 4:
            for (size_t i = 0; i < count; ++i)
            {
                const int16_t v = (int16_t)(int32_t)values[i];
                memcpy(out + 2 * i, &v, 2);
            }
            return 2 * count;
        default:
            for (size_t i = 0; i < count; ++i)
            {
                // Out-of-range floats saturate instead of being undefined on conversion.
                const float f = values[i];
                // NaN is the one value unequal to itself and becomes 0. As a float, 2147483647
                // rounds up to 2147483648, so the >= test catches the first value that no longer
                // fits.
                const int32_t v = f != f ? 0 : f >= 2147483647.0f ? INT32_MAX : f <= -2147483648.0f ? INT32_MIN : (int32_t)f;
                memcpy(out + 4 * i, &v, 4);
            }
            return 4 * count;
    }
}

std::shared_ptr<mtl::Library> CompileMetalLibrary(const char* source, size_t length, uint64_t remapKey)
{
    mtl::Device* device = GetMetalDeviceObject();
    if (device == nullptr)
    {
        ErrorString("Metal: no device to compile shader source with");
        return nullptr;
    }
    mtl::CompileOptions options;
    options.fastMathEnabled = MetalFastMathFor(source, length);
    std::string error;
    std::shared_ptr<mtl::Library> library = device->newLibraryWithSource(MetalSourceForRemap(source, length, remapKey), options, &error);
    // Text can also arrive with a library that compiled, such as warnings. It is logged together
    // with the source, and the library is still returned.
    if (library == nullptr || !error.empty())
    {
        // The compiler has no separate failure reason; its text is the description.
        ErrorStringFormat("%s\n%s\n\n", error.empty() ? "<unknown>" : error.c_str(), "");
        // The source comes with a length and may lack a NUL, so it is copied into a string before
        // being printed as C text.
        const std::string text(source != nullptr ? source : "", source != nullptr ? length : 0);
        PrintLongTextLines(text.c_str());
    }
    return library;
}

std::shared_ptr<mtl::Function> CreateMetalFunction(const mtl::Library& library, const char* name)
{
    std::shared_ptr<mtl::Function> function = library.newFunctionWithName(name);
    if (function == nullptr)
        ErrorStringFormat("Metal: Failed to get shader entry point '%s'\n", name);
    return function;
}

GpuProgramMetal::GpuProgramMetal()
{
    backendTag = 2;
}

GpuProgramMetal::~GpuProgramMetal()
{
    // The cache frees its own table; the states it points at are ours.
    m_PipelineCache.ForEach([](const metal::PipeKey&, PipelineSlot* slot) { delete slot; });
}

// Returns a new program in every case, owned by the caller; failure shows in notSupported, not as
// null. An empty blob gives a program without source that isn't marked unsupported.
GpuProgramMetal* GpuProgramMetal::CreateFromBlob(int programType, GfxBytes blob)
{
    GpuProgramMetal* program = new GpuProgramMetal();
    program->stage = programType == kMetalProgramTypeVertex ? kGpuProgramStageVertex : kGpuProgramStageFragment;
    if (blob.size == 0)
        return program;
    const uint8_t* bytes = static_cast<const uint8_t*>(blob.data);
    MetalProgramHeader header;
    std::string name;
    if (!ParseMetalProgramHeader(bytes, blob.size, header, name))
    {
        // A cut or damaged blob never compiles: report it once, here.
        ErrorStringFormat("Metal: shader program data is truncated or damaged (%zu bytes)", (size_t)blob.size);
        program->header = header;
        program->notSupported = 1;
        return program;
    }
    // The header must be in place before compiling, because GetFunction reads its tessellation
    // fields and fills in the ones left at 0.
    program->header = header;
    return CreateFromGlimraSource(programType, name.c_str(), reinterpret_cast<const char*>(bytes + header.sourceOffset), blob.size - header.sourceOffset, program);
}

GpuProgramMetal* GpuProgramMetal::CreateFromGlimraSource(int programType, const char* entryName, const char* source, size_t length, GpuProgramMetal* program)
{
    if (program == nullptr)
        program = new GpuProgramMetal();
    program->stage = programType == kMetalProgramTypeVertex ? kGpuProgramStageVertex : kGpuProgramStageFragment;
    program->source.assign(source != nullptr ? source : "", source != nullptr ? length : 0);
    program->entryName = entryName != nullptr ? entryName : "";
    if (s_ShaderDebug)
    {
        PrintfConsole("CreateFromGlimraSource %p\n", (void*)program);
        PrintLongTextLines(program->source.c_str());
    }
    // Compiling the variant without a remap right away finds broken source at load time, not at
    // the first draw.
    if (program->GetFunction(kMetalNoAttachmentRemap) == nullptr)
        program->notSupported = 1;
    return program;
}

// Fills an existing program and reports failure by its result, leaving notSupported alone. It
// expects a program that has compiled nothing yet: a function already cached would be returned in
// place of the new text.
bool GpuProgramMetal::CreateFromSource(int programStage, const char* text, size_t length, const char* name)
{
    stage = programStage;
    source.assign(text != nullptr ? text : "", text != nullptr ? length : 0);
    entryName = name != nullptr ? name : "";
    return GetFunction(kMetalNoAttachmentRemap) != nullptr;
}

// Returns the entry function for a remap, compiling it on first use. Failures aren't cached, so
// another call with the same key compiles and logs again.
std::shared_ptr<mtl::Function> GpuProgramMetal::GetFunction(uint64_t remapKey)
{
    auto found = functions.find(remapKey);
    if (found != functions.end())
        return found->second;
    std::shared_ptr<mtl::Library> library = CompileMetalLibrary(source.data(), source.size(), remapKey);
    if (library == nullptr)
        return nullptr;
    std::shared_ptr<mtl::Function> function = CreateMetalFunction(*library, entryName.c_str());
    if (function == nullptr)
        return nullptr;
    functions.emplace(remapKey, function);
    if (stage == kGpuProgramStageVertex && GetGraphicsCaps().metal.tessellation && function->patchType != mtl::PatchTypeNone)
    {
        // Fills tessellation values the header leaves at 0: patches per group become 32 divided by
        // the control points, so 3 points give 10. A factor of 0 becomes 64 and an odd one is
        // rounded up, 7 to 8. Further variants leave the results unchanged, since they are then
        // nonzero and even.
        if (header.patchesPerGroup == 0)
            header.patchesPerGroup = function->patchControlPointCount != 0 ? 32 / function->patchControlPointCount : 0;
        if (header.maxTessFactor == 0)
            header.maxTessFactor = 64;
        else if (header.maxTessFactor & 1)
            header.maxTessFactor += 1;
        // Looked up directly and not through CreateMetalFunction, because a shader without this
        // kernel is valid and shouldn't log an error.
        if (std::shared_ptr<mtl::Function> kernel = library->newFunctionWithName("patchKernel"))
        {
            hasPatchKernel = 1;
            patchKernel = std::move(kernel);
        }
    }
    return function;
}

const std::shared_ptr<mtl::RenderPipelineState>& GpuProgramMetal::GetPipelineState(const metal::PipeKey& key)
{
    // The function returns a reference, so a missing slot needs a lasting empty state to refer to.
    // References to real slots end with the program, whose destructor deletes them.
    static const PipelineSlot kNone;
    PipelineSlot* slot = m_PipelineCache.Get(key, [](const metal::PipeKey& k) { return new PipelineSlot(CreateRenderPipelineState(k)); });
    return slot != nullptr ? *slot : kNone;
}

bool GpuProgramMetal::HasPatchFunction()
{
    // A negative value means not yet known; 0 and 1 are the cached answer, so the function is
    // looked up until one lookup succeeds.
    if (m_BasePatchFunction < 0)
    {
        std::shared_ptr<mtl::Function> f = GetFunction(kMetalNoAttachmentRemap);
        if (f == nullptr)
            return false; // not cached: a later compile may still succeed
        m_BasePatchFunction = f->patchType != mtl::PatchTypeNone ? 1 : 0;
    }
    return m_BasePatchFunction == 1;
}

void InstallGpuProgramMetalFactory()
{
    SetGpuProgramFactory(kGfxRendererMetal, [](int programType, GfxBytes code, GpuProgramCreationRecord&) -> GpuProgram* {
        return GpuProgramMetal::CreateFromBlob(programType, code);
    });
}

// ---- Values into constant buffers --------------------------------------------------------------

void GpuProgramMetal::ApplyParameters(const GpuProgramParameters& parameters, const uint8_t* values, size_t size)
{
    GfxDeviceMetal* device = GetMetalDevice();
    if (device == nullptr || values == nullptr)
        return;
    MetalUniformBufferManager& uniforms = device->Uniforms();
    size_t at = 0;
    bool ok = true;
    // On a short stream this clears ok, which ends the loops and skips the later sections.
    auto readWord = [&](uint32_t& word) {
        if (at + 4 > size)
            return ok = false;
        memcpy(&word, values + at, 4);
        at += 4;
        return true;
    };
    // One value list: records {position | count << 16, data} up to the 0xFFFF end mark. Values of
    // a list without a registered buffer (entry -1) are passed over.
    auto walk = [&](const std::vector<GpuValueParam>& list, int scalars, int vectors, int entry) {
        uint32_t word;
        while (ok && readWord(word) && word != 0xFFFFu)
        {
            const uint32_t position = word & 0xFFFFu, count = word >> 16;
            if (position >= list.size())
            {
                ok = false;
                break;
            }
            const GpuValueParam& p = list[position];
            // A list is ordered scalars, vectors, matrices, and the position alone tells which
            // kind it is. With 2 scalars and 3 vectors, positions 0 and 1 are scalars, 2 to 4
            // vectors, and 5 onward matrices, taking 4, 16 and 64 bytes per element.
            const bool scalar = (int)position < scalars, vector = !scalar && (int)position < scalars + vectors;
            const size_t bytes = (size_t)count * (scalar ? 4 : vector ? 16 : 64);
            if (at + bytes > size)
            {
                ok = false;
                break;
            }
            if (entry >= 0)
            {
                // A vector of two columns still takes 16 bytes in the stream, but just its first
                // two floats are converted and written.
                const size_t components = scalar ? count : !vector ? 16 * (size_t)count : p.columns == 2 ? 2 * (size_t)count : 4 * (size_t)count;
                std::vector<float> floats(components);
                memcpy(floats.data(), values + at, components * 4);
                // Up to 500 floats are converted on the stack; larger arrays go to the heap.
                uint8_t small[2000];
                std::vector<uint8_t> large;
                uint8_t* converted = small;
                if (components * 4 > sizeof(small))
                {
                    large.resize(components * 4);
                    converted = large.data();
                }
                const size_t length = ConvertMetalParameterValues(p.type, floats.data(), components, converted);
                uniforms.Write(entry, (uint32_t)p.index, converted, (uint32_t)length);
            }
            // Advances by the size stored in the stream, not the converted length, and does so for
            // skipped values too, so the next record is found either way.
            at += bytes;
        }
    };
    // Metal keeps every value in a constant buffer: the global list is passed over.
    walk(parameters.GetValueParams(), parameters.GetScalarCount(), parameters.GetVectorCount(), -1);
    for (const GpuConstantBuffer& cb : parameters.GetConstantBuffers())
    {
        if (!ok)
            break;
        walk(cb.valueParams, cb.scalarCount, cb.vectorCount, uniforms.Find(MetalUniformBufferManager::MakeKey(cb.nameId, (uint32_t)cb.size)));
    }

    uint32_t textureCount = 0;
    if (ok && readWord(textureCount) && textureCount != 0)
    {
        // The count is widened before multiplying, so a huge value fails this test instead of
        // wrapping to a small size.
        if (at + (size_t)textureCount * sizeof(GfxTextureParam) > size)
            ok = false;
        else
        {
            std::vector<GfxTextureParam> textures(textureCount);
            memcpy(textures.data(), values + at, textureCount * sizeof(GfxTextureParam));
            at += textureCount * sizeof(GfxTextureParam);
            device->SetTextures(stage, textures);
        }
    }
    const int bindingStage = stage == kGpuProgramStageVertex ? kMetalStageVertex : kMetalStageFragment;
    uint32_t position = 0;
    while (ok && readWord(position) && position != 0xFFFFFFFFu)
    {
        uint32_t handle = 0;
        if (!readWord(handle))
            break;
        // Unlike in the value lists, an unknown position is no error here: both words have been
        // read, so the stream is still in step and the pair is skipped.
        if (handle == 0 || position >= parameters.GetBufferParams().size())
            continue;
        if (BufferMetal* buffer = device->FindComputeBuffer(handle))
            device->SetBuffer(bindingStage, parameters.GetBufferParams()[position].index, buffer->slice.buffer,
                              (uint64_t)buffer->slice.offset + buffer->counterHeaderSize, false);
    }
    if (!ok)
        ErrorStringFormat("Metal: the values of program '%s' end early or name parameters it does not have", entryName.c_str());
}

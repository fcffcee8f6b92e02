/*
 * Carries streamed textures from file to graphics device, using one TextureUploadInstruction
 * record per texture. QueueTextureUpload reserves a staging block for the file bytes and any
 * derived images, and hands the record to the upload manager as userData. When the read ends,
 * OnTextureReadComplete points the record into that block and starts at most one job: decode, cube
 * mip reduction or decrunch. The job rewrites the record's sizes, format and pointers, so it must
 * be finished before UploadTextureFromStaging reads them. Records come from a shared pool and go
 * back to it after the upload or a failed read.
 */
#include "Runtime/GfxDevice/TextureUploadInstruction.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TextureUploadMipSelection.h"
#include "Runtime/Graphics/CrunchTexture.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Format/TextureDecompressionEntry.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Threading/AtomicStack.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
    // Null before CreateInstructionPool and after DestroyInstructionPool. Take and Return both
    // test for that and then use the heap directly, so records work outside the pool's lifetime
    // too.
    AtomicStack* gInstructionPool = nullptr;

    // The memory comes from the aligned allocator and the object from placement new, so a record
    // must be released by an explicit destructor call followed by ZOLVA_FREE with the same label,
    // never by delete.
    TextureUploadInstruction* NewInstruction()
    {
        return new (ZOLVA_MALLOC_ALIGNED(kMemGfxDevice, sizeof(TextureUploadInstruction), 16)) TextureUploadInstruction();
    }

    // Fills the pool with 32 constructed records. This is a starting stock and not a limit: Take
    // allocates when the stack is empty, and Return pushes those extra records as well.
    void CreateInstructionPool(void*)
    {
        gInstructionPool = CreateAtomicStack();
        for (int i = 0; i < 32; ++i)
            gInstructionPool->Push(&NewInstruction()->link);
    }

    // Frees the records that are in the pool at this moment. One still in use is not touched here;
    // its later Return finds a null pool and frees it.
    void DestroyInstructionPool(void*)
    {
        if (gInstructionPool == nullptr)
            return;
        while (AtomicNode* node = gInstructionPool->Pop())
        {
            // The stack links records through their link member, and this cast turns the node
            // address straight into the record address. It holds only while link sits at offset 0
            // of TextureUploadInstruction.
            TextureUploadInstruction* instruction = reinterpret_cast<TextureUploadInstruction*>(node);
            instruction->~TextureUploadInstruction();
            ZOLVA_FREE(kMemGfxDevice, instruction);
        }
        DestroyAtomicStack(gInstructionPool);
        gInstructionPool = nullptr;
    }

    // Its constructor runs during static initialisation and registers the create and destroy
    // functions. The node is a member of a global, so it stays valid for as long as it is
    // registered.
    struct InstructionPoolStaticInit
    {
        StaticInitNode node;
        InstructionPoolStaticInit() { RegisterStaticInitNode(&node, &CreateInstructionPool, &DestroyInstructionPool, 0, nullptr); }
    } gInstructionPoolStaticInit;

    TextureFormat Fmt(int format) { return static_cast<TextureFormat>(format); }

    // Uncompressed formats carry one pixel of tail padding for kernels that read a word past
    // the last pixel.
    uint32_t Pad(int format)
    {
        // Validity is tested first, so an unknown format adds 0, as a compressed one does. RGBA32
        // adds 4 bytes. The size calculation and the pointer set-up both use this value and must
        // agree on it.
        const TextureFormat f = Fmt(format);
        return IsValidTextureFormat(f) && !IsCompressedTextureFormat(f) ? GetTextureFormatBlockBytes(f) : 0;
    }

    bool IsCubeWithReduction(const TextureUploadInstruction& instruction)
    {
        return instruction.GetDimension() == kTexDimCUBE && instruction.mipReduction > 0;
    }

    TextureUploadInstruction* Record(AsyncUploadInfo* info) { return static_cast<TextureUploadInstruction*>(info->userData); }

    // Clears the pointer after freeing, so repeated calls are harmless. The upload depends on
    // this: it calls here, and then again through ReturnTextureUploadInstruction.
    void FreeDecompressed(TextureUploadInstruction& instruction)
    {
        if (instruction.decompressedData != nullptr)
        {
            ZOLVA_FREE(kMemTempJobAlloc, instruction.decompressedData);
            instruction.decompressedData = nullptr;
        }
    }

    GfxTextureSamplingParams SamplingParams(const TextureUploadInstruction& instruction)
    {
        GfxTextureSamplingParams params = {};
        params.filterMode = instruction.GetFilterMode();
        params.wrapU = instruction.GetWrapU();
        params.wrapV = instruction.GetWrapV();
        params.wrapW = instruction.GetWrapW();
        params.anisoLevel = instruction.GetAnisoLevel();
        params.mipBias = instruction.mipBias;
        // Far above the 255 levels that the packed mip count can express, so this limit does not
        // cut off any mip.
        params.maxLod = 1000.0f;
        return params;
    }

    // Colour-space choice: the texture's own selection only in linear rendering.
    bool UseSRGB(const TextureUploadInstruction& instruction)
    {
        return GetActiveColorSpace() == 1 && (instruction.flags & kTextureUploadColorSpaceMask) == 1;
    }
}

// Packs the settings into one word, from the low bit up: mip count 8 bits, aniso 6, dimension 4,
// usage 4, filter 3, and 2 for each wrap mode; bit 31 stays 0. Mip count 10, aniso 1 and dimension
// 2 with the rest 0 give 10 + 256 + 32768 = 33034. Values too large for a field lose their high
// bits: a mip count of 256 is stored as 0.
uint32_t TextureUploadInstruction::Pack(int mipCount, int aniso, int dimension, int usage, int filter, int wrapU, int wrapV, int wrapW)
{
    return (static_cast<uint32_t>(mipCount) & 0xFF) | (static_cast<uint32_t>(aniso & 0x3F) << 8) | (static_cast<uint32_t>(dimension & 0xF) << 14) |
           (static_cast<uint32_t>(usage & 0xF) << 18) | (static_cast<uint32_t>(filter & 0x7) << 22) | (static_cast<uint32_t>(wrapU & 3) << 25) |
           (static_cast<uint32_t>(wrapV & 3) << 27) | (static_cast<uint32_t>(wrapW & 3) << 29);
}

// Returns a record in its freshly constructed state, from the pool if it has one and from the heap
// otherwise. The caller owns it until it is queued or returned.
TextureUploadInstruction* TakeTextureUploadInstruction()
{
    TextureUploadInstruction* instruction = nullptr;
    if (gInstructionPool != nullptr)
        if (AtomicNode* node = gInstructionPool->Pop())
            instruction = reinterpret_cast<TextureUploadInstruction*>(node);
    if (instruction == nullptr)
        return NewInstruction();
    // Pooled records are still constructed objects holding the strings and fields of their last
    // use. Destroying and rebuilding in place releases the strings and keeps old flags, pointers
    // or jobKind from leaking into the next upload.
    instruction->~TextureUploadInstruction();
    return new (instruction) TextureUploadInstruction();
}

// Accepts null. The decompressed buffer is freed at once, while the other members keep their
// values until the record is taken again or the pool is destroyed.
void ReturnTextureUploadInstruction(TextureUploadInstruction* instruction)
{
    if (instruction == nullptr)
        return;
    FreeDecompressed(*instruction);
    if (gInstructionPool != nullptr)
        gInstructionPool->Push(&instruction->link);
    else
    {
        instruction->~TextureUploadInstruction();
        ZOLVA_FREE(kMemGfxDevice, instruction);
    }
}

// Lays out the staging block: file bytes, tail padding, then either the two decode targets or the
// reduced cube faces. It is called when queueing and again when the read ends, so the fields it
// uses must not change in between, or the pointers would no longer fit the reserved block.
TextureUploadSizes ComputeTextureUploadSizes(const TextureUploadInstruction& instruction)
{
    TextureUploadSizes sizes;
    sizes.readSize = instruction.imageByteSize * static_cast<uint32_t>(std::max(instruction.imageCount, 1));
    uint64_t total = sizes.readSize + Pad(instruction.format);
    if (instruction.flags & kTextureUploadDecode)
    {
        const TextureDecodeTarget& first = instruction.firstTarget;
        const TextureDecodeTarget& second = instruction.secondTarget;
        total += first.bytesPerImage * static_cast<uint64_t>(std::max(first.imageCount, 0)) + Pad(first.format);
        // The offset counts from the start of the block and already includes the file bytes, the
        // first target and the padding of both.
        sizes.secondTargetStart = static_cast<uint32_t>(total);
        total += second.bytesPerImage * static_cast<uint64_t>(std::max(second.imageCount, 0)) + Pad(second.format);
    }
    else if (IsCubeWithReduction(instruction))
    {
        // Room for six reduced faces beside the originals. A 4x4 RGBA32 cube with 3 mips has faces
        // of 64 + 16 + 4 = 84 bytes; skipping one mip leaves 16 + 4 = 20 per face, so 120 bytes
        // are added to the 504 read and the 4 of padding, 628 in all.
        const int skip = ComputeFirstUploadMip(instruction.mipReduction, instruction.GetMipCount(), instruction.width, instruction.height, false);
        const int w = std::max(instruction.width >> skip, 1), h = std::max(instruction.height >> skip, 1);
        total += 6 * CalculateImageMipMapSize(w, h, Fmt(instruction.format), instruction.GetMipCount() - skip);
    }
    // Rounds up to a multiple of 4: 629 becomes 632, and 628 stays.
    sizes.total = static_cast<uint32_t>((total + 3) & ~uint64_t(3));
    return sizes;
}

// Only readSize bytes come from the file; the remainder is requested as extra space in the same
// block. From here the callbacks return the record to the pool, so the caller must not return it
// as well.
AsyncUploadHandle QueueTextureUpload(TextureUploadInstruction* instruction)
{
    const TextureUploadSizes sizes = ComputeTextureUploadSizes(*instruction);
    return GetAsyncUploadManager().QueueUpload(instruction->path.c_str(), instruction->fileOffset, sizes.readSize, sizes.total - sizes.readSize,
                                               AsyncUploadCallbacks {&OnTextureReadComplete, &UploadTextureFromStaging, instruction});
}

// With no workers the job runs here on the calling thread, and the cleared fence leaves nothing to
// wait for. The function may therefore have finished, and changed the record, before this returns.
void RunOrScheduleJob(JobFence& fence, JobFunc function, void* record)
{
    if (GetJobWorkerCount() <= 0)
    {
        function(record);
        fence.Clear();
        return;
    }
    ScheduleJob(fence, function, record);
}

JobFence OnTextureReadComplete(bool success, AsyncUploadInfo* info)
{
    TextureUploadInstruction& instruction = *Record(info);
    const TextureUploadSizes sizes = ComputeTextureUploadSizes(instruction);
    instruction.totalStagingSize = sizes.total;
    instruction.data = static_cast<uint8_t*>(info->data);
    // The extra area begins where the first decode target would. The two uses never meet, because
    // decoding takes precedence over cube reduction both in the size calculation and in the choice
    // of job below.
    instruction.extraArea = instruction.data + sizes.readSize + Pad(instruction.format);
    if (instruction.flags & kTextureUploadDecode)
    {
        instruction.firstTarget.data = instruction.data + sizes.readSize + Pad(instruction.format);
        instruction.secondTarget.data = instruction.data + sizes.secondTargetStart;
    }
    if (!success)
    {
        ErrorStringFormat("async texture load: failed to load %s from %s\n", instruction.name.c_str(), instruction.path.c_str());
        // The record is given up here, so nothing may use it after this line. The empty fence
        // tells the caller that no job was started.
        ReturnTextureUploadInstruction(&instruction);
        return JobFence();
    }
    JobFence fence;
    const bool crunched = IsCrunchedTextureFormat(Fmt(instruction.format));
    const bool decode = (instruction.flags & kTextureUploadDecode) != 0;
    // The jobKind test lets a record start one job only; a second pass would process data that has
    // already been rewritten.
    if ((crunched || decode || IsCubeWithReduction(instruction)) && instruction.jobKind == kTextureUploadJobNone)
    {
        // Decoding comes first even for crunched sources, since ExtractTextureImage decrunches
        // them itself. A crunched cube with a reduction goes to the decruncher, which leaves out
        // the dropped mips while unpacking.
        if (decode)
        {
            instruction.jobKind = kTextureUploadJobDecode;
            RunOrScheduleJob(fence, &DecodeTextureJob, &instruction);
        }
        else if (IsCubeWithReduction(instruction) && !crunched)
        {
            instruction.jobKind = kTextureUploadJobReduceCubeMips;
            RunOrScheduleJob(fence, &ReduceCubeMipsJob, &instruction);
        }
        else
        {
            instruction.jobKind = kTextureUploadJobDecrunch;
            RunOrScheduleJob(fence, &DoDeCruncherJob, &instruction);
        }
    }
    return fence;
}

// Creates the device textures from whatever the job left in the record, then releases the record.
// Sizes, format and mip count are read from the record here, after any job has adjusted them.
void UploadTextureFromStaging(GfxDevice* device, AsyncUploadInfo* info)
{
    TextureUploadInstruction& instruction = *Record(info);
    const GfxTextureSamplingParams params = SamplingParams(instruction);
    const GraphicsCaps& caps = GetGraphicsCaps();
    // A decrunched copy takes precedence over the staged bytes. After a cube reduction
    // decompressedData is null and data points at the reduced faces, so the same test picks those.
    const uint8_t* data = instruction.decompressedData != nullptr ? instruction.decompressedData : instruction.data;
    const int mipCount = instruction.GetMipCount();
    bool failed = false;

    switch (instruction.GetDimension())
    {
        case kTexDim2D:
            if (instruction.flags & kTextureUploadDecode)
            {
                const TextureDecodeTarget& first = instruction.firstTarget;
                const TextureDecodeTarget& second = instruction.secondTarget;
                device->DeleteTexture(instruction.textureID);
                // With usage 6 the second target becomes the main texture and the first is not
                // used, matching DecodeTextureJob, which fills only the second target then. For
                // other usages the first is the main texture and the second goes to the secondary
                // ID if flagged.
                const TextureDecodeTarget& main = instruction.GetUsage() == 6 ? second : first;
                UploadStreamedTexture2DLevels(*device, instruction.textureID, main.data, main.bytesPerImage, main.width, main.height, static_cast<TextureFormat>(main.format), main.mipCount);
                device->SetTextureParams(instruction.textureID, params);
                if (instruction.GetUsage() != 6 && (instruction.flags & kTextureUploadSecondary))
                {
                    device->DeleteTexture(instruction.secondaryTextureID);
                    UploadStreamedTexture2DLevels(*device, instruction.secondaryTextureID, second.data, second.bytesPerImage, second.width, second.height, static_cast<TextureFormat>(second.format), second.mipCount);
                    device->SetTextureParams(instruction.secondaryTextureID, params);
                }
            }
            else
            {
                // The delete comes before the data check, so it also happens when the load then
                // counts as failed.
                device->DeleteTexture(instruction.textureID);
                if (data == nullptr)
                    failed = true;
                else
                {
                    UploadStreamedTexture2DLevels(*device, instruction.textureID, data, instruction.imageByteSize, instruction.width, instruction.height, static_cast<TextureFormat>(instruction.format), mipCount);
                    device->SetTextureParams(instruction.textureID, params);
                    if (instruction.flags & kTextureUploadSecondary)
                    {
                        device->DeleteTexture(instruction.secondaryTextureID);
                        UploadStreamedTexture2DLevels(*device, instruction.secondaryTextureID, data, instruction.imageByteSize, instruction.width, instruction.height, static_cast<TextureFormat>(instruction.format), mipCount);
                        device->SetTextureParams(instruction.secondaryTextureID, params);
                    }
                }
            }
            break;
        case kTexDim3D:
            // A device without 3D textures skips the upload without counting it as failed, so no
            // error is logged. The two array cases below do the same with their own capability
            // bits.
            if (caps.has3DTexture)
            {
                device->UploadTexture3D(instruction.textureID, GfxBytes(data, instruction.imageByteSize), instruction.width, instruction.height, instruction.depth,
                                        static_cast<int>(GetGraphicsFormatForTextureFormat(Fmt(instruction.format), false)), mipCount, instruction.flags);
                device->SetTextureParams(instruction.textureID, params);
            }
            break;
        case kTexDimCUBE:
            if (data == nullptr)
                failed = true;
            else
            {
                // faceByteSize must describe the current chain, which is why the reduction and
                // decrunch jobs update it along with imageByteSize.
                device->UploadTextureCube(instruction.textureID, GfxBytes(data, static_cast<size_t>(instruction.faceByteSize) * 6), instruction.faceByteSize, instruction.width,
                                          static_cast<int>(GetGraphicsFormatForTextureFormat(Fmt(instruction.format), UseSRGB(instruction))), mipCount, 0);
                device->SetTextureParams(instruction.textureID, params);
            }
            break;
        case kTexDim2DArray:
            if (caps.shaderCaps & kShaderCapTextureArrays)
            {
                device->UploadTexture2DArray(instruction.textureID, GfxBytes(data, static_cast<size_t>(instruction.sliceByteSize) * instruction.depth), instruction.width,
                                             instruction.height, instruction.depth, static_cast<int>(GetGraphicsFormatForTextureFormat(Fmt(instruction.format), UseSRGB(instruction))),
                                             mipCount, instruction.flags);
                device->SetTextureParams(instruction.textureID, params);
            }
            break;
        case kTexDimCubeArray:
            if (caps.shaderCaps & kShaderCapCubeArrays)
            {
                // The byte range is counted in slices through depth, while the device call takes
                // elementCount.
                device->UploadTextureCubeArray(instruction.textureID, GfxBytes(data, static_cast<size_t>(instruction.sliceByteSize) * instruction.depth), instruction.width,
                                               instruction.elementCount, static_cast<int>(GetGraphicsFormatForTextureFormat(Fmt(instruction.format), UseSRGB(instruction))),
                                               mipCount, instruction.flags);
                device->SetTextureParams(instruction.textureID, params);
            }
            break;
        default:
            failed = true;
            break;
    }

    FreeDecompressed(instruction);
    if (failed)
        ErrorString("AsyncResourceUpload failed.");
    if (!instruction.name.empty())
        device->SetTextureName(instruction.textureID, instruction.name.c_str());
    // Must stay the last step: another thread may take the record from the pool as soon as it is
    // pushed.
    ReturnTextureUploadInstruction(&instruction);
}

// Drops the largest mips of each cube face by copying the small end of its chain into the extra
// area, then makes the record describe the shorter chains. It also serves DoDeCruncherJob, in
// which case the source is the decrunched buffer.
void ReduceCubeMipsJob(void* record)
{
    TextureUploadInstruction& instruction = *static_cast<TextureUploadInstruction*>(record);
    const int mipCount = instruction.GetMipCount();
    const int skip = ComputeFirstUploadMip(instruction.mipReduction, mipCount, instruction.width, instruction.height, false);
    if (skip <= 0)
        return;
    const int w = std::max(instruction.width >> skip, 1), h = std::max(instruction.height >> skip, 1);
    const uint64_t reduced = CalculateImageMipMapSize(w, h, Fmt(instruction.format), mipCount - skip);
    const uint8_t* source = instruction.decompressedData != nullptr ? instruction.decompressedData : instruction.data;
    // Here imageByteSize covers all six faces, stored one after another with equal size.
    const uint64_t faceSize = instruction.imageByteSize / 6;
    if (reduced > faceSize)
        return; // a face smaller than its reduced chain: leave the data as it is
    uint8_t* extra = instruction.extraArea;
    if (extra == nullptr)
        return;
    // Mips are stored largest first, so the levels to keep are the last bytes of each face. With
    // 84-byte faces reduced to 20, face 1 is read from 84 + 64 = 148 and written at 20, leaving
    // the faces packed with no gaps.
    for (int face = 0; face < 6; ++face)
        std::memmove(extra + face * reduced, source + face * faceSize + (faceSize - reduced), reduced);
    // The order matters: the copy is done before the decrunched buffer is freed, and freeing it
    // sets the pointer to null so that the upload falls back to data, now the extra area.
    instruction.data = extra;
    FreeDecompressed(instruction);
    instruction.width = w;
    instruction.height = h;
    instruction.SetMipCount(mipCount - skip);
    instruction.imageByteSize = static_cast<uint32_t>(6 * reduced);
    instruction.faceByteSize = static_cast<uint32_t>(reduced);
}

// Unpacks crunched data into a temporary buffer held in decompressedData, which the upload then
// prefers to the staged bytes. The record's format, sizes and mip count are changed to match the
// unpacked data.
void DoDeCruncherJob(void* record)
{
    TextureUploadInstruction& instruction = *static_cast<TextureUploadInstruction*>(record);
    const int mipCount = instruction.GetMipCount();
    const bool cube = instruction.GetDimension() == kTexDimCUBE;
    const bool targetLarger = instruction.firstTarget.width > instruction.width || instruction.firstTarget.height > instruction.height ||
                              instruction.secondTarget.width > instruction.width || instruction.secondTarget.height > instruction.height;
    // Both parts must hold: the record feeds a decode, a secondary texture or usage 6, and one of
    // the targets is wider or higher than the source as it was before any mip is skipped.
    const bool keepOneMore = ((instruction.flags & (kTextureUploadDecode | kTextureUploadSecondary)) != 0 || instruction.GetUsage() == 6) && targetLarger;
    const int skip = ComputeFirstUploadMip(instruction.mipReduction, mipCount, instruction.width, instruction.height, keepOneMore);

    // size and format go in describing the crunched data and are read back below as those of the
    // unpacked result, so they must be local variables and not the record's fields, which stay
    // intact on failure.
    size_t size = static_cast<size_t>(instruction.imageByteSize) * static_cast<size_t>(std::max(instruction.imageCount, 1));
    TextureFormat format = Fmt(instruction.format);
    void* result = DecompressCrunchedTexture(instruction.data, size, format, mipCount, instruction.width, instruction.height, cube ? 6 : 1, kMemTempJobAlloc, skip);
    if (result == nullptr)
    {
        ErrorString("DoDeCruncherJob failed.");
        return; // the upload goes on with the staged bytes
    }
    FreeDecompressed(instruction);
    instruction.decompressedData = static_cast<uint8_t*>(result);
    instruction.format = static_cast<int>(format);
    instruction.imageByteSize = static_cast<uint32_t>(size / std::max(instruction.imageCount, 1));
    if (cube)
        instruction.faceByteSize = static_cast<uint32_t>(size / 6);
    if (skip > 0)
    {
        instruction.width = std::max(instruction.width >> skip, 1);
        instruction.height = std::max(instruction.height >> skip, 1);
        instruction.dataWidth = std::max(instruction.dataWidth >> skip, 1);
        instruction.dataHeight = std::max(instruction.dataHeight >> skip, 1);
        instruction.SetMipCount(mipCount - skip);
        // The decrunched faces already hold only the reduced chains, back to back: reducing them
        // again would drop the reduction twice.
        instruction.mipReduction = 0;
    }
    // A reduction is still set here only if no mip was skipped above. ReduceCubeMipsJob works out
    // the skip again without keeping an extra level, so it may still find mips to drop.
    if (cube && instruction.mipReduction > 0)
        ReduceCubeMipsJob(record);
}

namespace
{
    // Byte offset of a level inside one image's chain, found by adding up the larger levels before
    // it. For 8x8 RGBA32, level 2 starts at 256 + 64 = 320.
    uint64_t ChainOffset(int width, int height, TextureFormat format, int level)
    {
        uint64_t offset = 0;
        for (int mip = 0; mip < level; ++mip)
            offset += CalculateMipLevelSize(width, height, format, mip);
        return offset;
    }

    // Repeats the last column and row of the source region over the rest of the image.
    void ExtendEdges(ImageRef& image, int sourceWidth, int sourceHeight)
    {
        const TextureFormat format = static_cast<TextureFormat>(image.format);
        // Compressed formats have no single pixels to copy, and an empty source has no last column
        // or row to repeat.
        if (IsCompressedTextureFormat(format) || sourceWidth <= 0 || sourceHeight <= 0)
            return;
        const int pixel = static_cast<int>(GetTextureFormatBlockBytes(format));
        uint8_t* base = static_cast<uint8_t*>(image.data);
        const int width = std::min(sourceWidth, image.width);
        const int height = std::min(sourceHeight, image.height);
        // Columns are filled before rows, so that the copied rows are already complete. With a 5x3
        // source in an 8x4 image, columns 5 to 7 of rows 0 to 2 repeat column 4, then row 3 copies
        // the whole of row 2, corner included.
        for (int y = 0; y < height; ++y)
        {
            uint8_t* row = base + static_cast<ptrdiff_t>(y) * image.rowBytes;
            for (int x = width; x < image.width; ++x)
                std::memcpy(row + x * pixel, row + (width - 1) * pixel, pixel);
        }
        for (int y = height; y < image.height; ++y)
            std::memcpy(base + static_cast<ptrdiff_t>(y) * image.rowBytes, base + static_cast<ptrdiff_t>(height - 1) * image.rowBytes, static_cast<size_t>(image.width) * pixel);
    }
}

// Blits one level of one source image into destination, unpacking crunched or block-compressed
// data on the way. Returns false if the source is unusable or cannot be unpacked. imageIndex must
// be below the source's image count.
bool ExtractTextureImage(const TextureDecodeTarget& source, ImageRef& destination, int blitMode, bool matchSize, int imageIndex)
{
    const TextureFormat format = Fmt(source.format);
    if (source.data == nullptr || !IsValidTextureFormat(format) || source.width <= 0 || source.height <= 0)
        return false;
    if (IsCrunchedTextureFormat(format))
    {
        SharedTextureData* decrunched = ZOLVA_NEW(SharedTextureData, kMemTempJobAlloc)(kMemTempJobAlloc);
        bool ok = DecrunchTextureData(*decrunched, source);
        if (ok)
        {
            // Only the data pointer, format and image size change; width, height and mip count
            // still come from the source. The second call then takes one of the plain paths below.
            TextureDecodeTarget unpacked = source;
            unpacked.data = decrunched->GetData();
            unpacked.format = static_cast<int>(decrunched->GetFormat());
            unpacked.bytesPerImage = decrunched->GetImageSize();
            ok = ExtractTextureImage(unpacked, destination, blitMode, matchSize, imageIndex);
        }
        // unpacked.data points into this object, so it may be released only after the nested call
        // has finished.
        decrunched->Release();
        return ok;
    }

    // With matchSize the level is found by its exact size: a 256x256 source with 9 mips and a
    // 64x64 destination gives level 2. If nothing matches, the search stops at the last mip.
    // Without matchSize level 0 is used.
    const int lastMip = std::max(source.mipCount, 1) - 1;
    int level = 0;
    if (matchSize)
        while (level < lastMip && (std::max(source.width >> level, 1) != destination.width || std::max(source.height >> level, 1) != destination.height))
            ++level;
    if (matchSize && (std::max(source.width >> level, 1) != destination.width || std::max(source.height >> level, 1) != destination.height))
        level = std::min(level, lastMip);
    const int width = std::max(source.width >> level, 1), height = std::max(source.height >> level, 1);
    const uint8_t* levelData = source.data + static_cast<uint64_t>(imageIndex) * source.bytesPerImage + ChainOffset(source.width, source.height, format, level);

    if (!IsCompressedTextureFormat(format))
    {
        ImageRef view(width, height, ComputeTextureRowBytes(width, format), format, const_cast<uint8_t*>(levelData));
        destination.BlitFrom(view, blitMode);
    }
    else
    {
        // Decoded whole blocks: the temporary is rounded up to multiples of 4, then only the
        // texture's own width x height is blitted.
        const int paddedWidth = (width + 3) & ~3, paddedHeight = (height + 3) & ~3;
        // Four bytes per RGBA32 pixel. A 5x2 level is padded to 8x4 and needs 128 bytes; the view
        // below is 5x2 but steps by the padded row of 32 bytes.
        uint8_t* temporary = static_cast<uint8_t*>(ZOLVA_MALLOC(kMemTempJobAlloc, static_cast<size_t>(paddedWidth) * paddedHeight * 4));
        // The decoder is reached through a pointer that may be null; that is treated like a failed
        // decode.
        const bool decoded = DecompressTextureFormat != nullptr &&
                             DecompressTextureFormat(format, TextureFormat::RGBA32, width, height, levelData, paddedWidth, paddedHeight, temporary);
        if (decoded)
        {
            ImageRef view(width, height, paddedWidth * 4, TextureFormat::RGBA32, temporary);
            destination.BlitFrom(view, blitMode);
        }
        // Freed before the failure return, so both outcomes release the buffer.
        ZOLVA_FREE(kMemTempJobAlloc, temporary);
        if (!decoded)
            return false;
    }
    if (blitMode == 0)
        ExtendEdges(destination, width, height);
    return true;
}

// Fills the decode targets in the staging block, image by image and mip by mip, from the
// decrunched buffer if there is one and the staged bytes otherwise. UploadTextureFromStaging then
// sends the targets instead of the source.
void DecodeTextureJob(void* record)
{
    TextureUploadInstruction& instruction = *static_cast<TextureUploadInstruction*>(record);
    const TextureDecodeTarget source {instruction.decompressedData != nullptr ? instruction.decompressedData : instruction.data,
                                      instruction.imageByteSize, instruction.width, instruction.height, std::max(instruction.imageCount, 1), instruction.format,
                                      std::max(instruction.GetMipCount(), 1)};
    const int imageCount = std::max(instruction.imageCount, 1);
    for (int image = 0; image < imageCount; ++image)
        for (int mip = 0; mip < source.mipCount; ++mip)
        {
            if (source.width == 0 || source.height == 0)
                continue;
            // With usage 6 the first entry is null and the test below skips it, so only the second
            // target is written.
            TextureDecodeTarget* targets[2] = {instruction.GetUsage() == 6 ? nullptr : &instruction.firstTarget, &instruction.secondTarget};
            for (int t = 0; t < 2; ++t)
            {
                TextureDecodeTarget* target = targets[t];
                // The targets may have fewer images or mips than the source; levels they lack are
                // passed over. A mip count of 0 is treated as 1.
                if (target == nullptr || target->data == nullptr || image >= target->imageCount || mip >= std::max(target->mipCount, 1))
                    continue;
                const TextureFormat targetFormat = Fmt(target->format);
                const int tw = std::max(target->width >> mip, 1), th = std::max(target->height >> mip, 1);
                // The offset uses the target's own size and format, since its chain is laid out
                // independently of the source's.
                uint8_t* level = target->data + static_cast<uint64_t>(image) * target->bytesPerImage + ChainOffset(target->width, target->height, targetFormat, mip);
                if (IsCompressedTextureFormat(targetFormat))
                    continue; // block copies into compressed targets are not made here
                ImageRef view(tw, th, ComputeTextureRowBytes(tw, targetFormat), targetFormat, level);
                // The source level is matched by size and not by mip number: for a 256x256 source
                // and a 128x128 target, target mip 0 is read from source mip 1. The first target
                // is blitted with mode 2, the second with mode 0, which also extends the edges.
                ExtractTextureImage(source, view, t == 0 ? 2 : 0, true, image);
            }
        }
}

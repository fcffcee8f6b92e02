#pragma once

// Textures whose pixels lie in a resource file are created on the device through the upload
// manager: the texture describes itself in a TextureUploadInstruction, the manager stages the
// bytes, a job may decode them, and the upload callback creates the device texture inside the
// per-frame time slice.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Threading/AtomicNode.h"

#include <cstdint>

// One target image of a CPU decode.
struct TextureDecodeTarget
{
    uint8_t* data = nullptr;
    uint64_t bytesPerImage = 0; // distance between images
    int32_t width = 0;
    int32_t height = 0;
    int32_t imageCount = 0;
    int32_t format = 0;
    int32_t mipCount = 0;
};

enum TextureUploadJobKind : uint8_t
{
    kTextureUploadJobNone = 0,
    kTextureUploadJobDecode = 1,
    kTextureUploadJobDecrunch = 2,
    kTextureUploadJobReduceCubeMips = 3
};

// Flag byte bits.
enum
{
    kTextureUploadColorSpaceMask = 0x03,
    kTextureUploadDecode = 0x04,
    kTextureUploadSecondary = 0x08,
    kTextureUploadSettingsFlag = 0x10,
    kTextureUploadReadable = 0x20
};


struct TextureUploadInstruction
{
    AtomicNode link; // pool link

    TextureID textureID = 0;
    TextureID secondaryTextureID = 0;
    uint32_t imageByteSize = 0;
    uint32_t faceByteSize = 0;
    uint32_t sliceByteSize = 0;
    int32_t imageCount = 1;
    int32_t elementCount = 0;
    int32_t width = 0, height = 0, depth = 0;
    int32_t dataWidth = 0, dataHeight = 0;
    float mipBias = 0.0f;
    int32_t format = 0;
    int32_t colorSpace = 0;
    // mip count 0-7, anisotropy 8-13, dimension 14-17, usage 18-21, filter 22-24, wrap U/V/W
    // 25-26, 27-28, 29-30.
    uint32_t packed = 0;
    uint8_t flags = 0;
    uint8_t* data = nullptr;
    uint8_t* decompressedData = nullptr; // owned, freed after the upload
    TextureDecodeTarget secondTarget;
    TextureDecodeTarget firstTarget;
    uint32_t fileOffset = 0;
    uint32_t totalStagingSize = 0;
    int32_t mipReduction = 0;
    core::string path;
    core::string name;
    uint8_t jobKind = kTextureUploadJobNone;
    // Where the staged extra area starts (set by the read callback): the reduced cube chains go
    // there.
    uint8_t* extraArea = nullptr;

    int GetMipCount() const { return packed & 0xFF; }
    int GetAnisoLevel() const { return (packed >> 8) & 0x3F; }
    int GetDimension() const { return (packed >> 14) & 0xF; }
    int GetUsage() const { return (packed >> 18) & 0xF; }
    int GetFilterMode() const { return (packed >> 22) & 0x7; }
    int GetWrapU() const { return (packed >> 25) & 0x3; }
    int GetWrapV() const { return (packed >> 27) & 0x3; }
    int GetWrapW() const { return (packed >> 29) & 0x3; }
    void SetMipCount(int count) { packed = (packed & ~0xFFu) | (static_cast<uint32_t>(count) & 0xFF); }
    static uint32_t Pack(int mipCount, int aniso, int dimension, int usage, int filter, int wrapU, int wrapV, int wrapW);
};

struct TextureUploadSizes
{
    uint32_t readSize = 0;
    uint32_t secondTargetStart = 0;
    uint32_t total = 0;
};

// The pool (32 records made at start-up by a static-init node).
TextureUploadInstruction* TakeTextureUploadInstruction();
void ReturnTextureUploadInstruction(TextureUploadInstruction* instruction);

TextureUploadSizes ComputeTextureUploadSizes(const TextureUploadInstruction& instruction);

// Queues a filled record {path, offset, read size, total - read size}.
AsyncUploadHandle QueueTextureUpload(TextureUploadInstruction* instruction);

// The manager's callbacks, the record as user data.
JobFence OnTextureReadComplete(bool success, AsyncUploadInfo* info);
void UploadTextureFromStaging(GfxDevice* device, AsyncUploadInfo* info);

// Runs the job at once without worker threads (the fence stays empty), else schedules it.
void RunOrScheduleJob(JobFence& fence, JobFunc function, void* record);
void DecodeTextureJob(void* instruction);
void DoDeCruncherJob(void* instruction);
void ReduceCubeMipsJob(void* instruction);

struct ImageRef;
// Copies image imageIndex of source (a whole mip chain per image) into destination with the blit
// mode. With matchSize the first level whose size equals the destination's is used, else level 0.
// Compressed and crunched sources are decoded first; mode 0 then repeats the last column and row
// of the source over the rest of the destination. False when the source cannot be decoded.
bool ExtractTextureImage(const TextureDecodeTarget& source, ImageRef& destination, int blitMode, bool matchSize, int imageIndex);

class Object;
class Texture;
// Describes the texture's streamed pixels in a record and queues it; the texture keeps the handle.
AsyncUploadHandle QueueTextureUpload(Texture& texture, int mipReduction);
// The handle of the upload a texture waits for; {null, 0} for other objects or none.
AsyncUploadHandle GetPendingTextureUpload(Object* object);

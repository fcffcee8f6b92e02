// The texture classes' streamed uploads go through the upload manager: a texture's upload command
// becomes a TextureUploadInstruction, and the texture keeps {request, version} as its handle.

#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TextureUploadInstruction.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/PreloadManager/LoadOperation.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <algorithm>

// The texture first describes its data as a command, which is then copied into an instruction. How
// the byte sizes are split depends on the dimension, so each kind of texture fills its own set of
// size fields below.
AsyncUploadHandle QueueTextureUpload(Texture& texture, int mipReduction)
{
    TextureUploadCommand command;
    texture.BuildAsyncUploadCommand(command, mipReduction);
    // With no path there is nothing to read, and the empty handle makes QueueHook report false.
    if (command.path.empty())
        return AsyncUploadHandle();

    TextureUploadInstruction* instruction = TakeTextureUploadInstruction();
    instruction->textureID = command.textureId;
    instruction->name = command.name;
    instruction->width = instruction->dataWidth = command.width;
    instruction->height = instruction->dataHeight = command.height;
    instruction->depth = std::max(command.depth, 1);
    instruction->mipBias = command.mipBias;
    instruction->format = command.format;
    instruction->colorSpace = command.colorSpace;
    // The mask cuts the colour space down to its own bits before the readable flag is joined to
    // them.
    instruction->flags = static_cast<uint8_t>(command.colorSpace & kTextureUploadColorSpaceMask) | (texture.GetIsReadable() ? kTextureUploadReadable : 0);
    instruction->packed = command.packedSettings;
    instruction->SetMipCount(std::max(command.mipCount, 1));
    instruction->path = command.path;
    instruction->fileOffset = static_cast<uint32_t>(command.offset);

    const TextureFormat format = static_cast<TextureFormat>(command.format);
    const int dimension = instruction->GetDimension();
    // At least 1, which also keeps the division of the data size below valid.
    const int images = std::max(command.imageCount, 1);
    if (dimension == kTexDimCUBE)
    {
        // One image holding the six faces; the reduction is applied after the read.
        instruction->imageCount = 1;
        instruction->imageByteSize = static_cast<uint32_t>(command.dataSize);
        // The six faces share the data equally: 6000 bytes give 1000 per face.
        instruction->faceByteSize = static_cast<uint32_t>(command.dataSize / 6);
        instruction->mipReduction = mipReduction;
    }
    else if (dimension == kTexDim3D || dimension == kTexDim2DArray || dimension == kTexDimCubeArray)
    {
        instruction->imageCount = 1;
        instruction->imageByteSize = static_cast<uint32_t>(command.dataSize);
        instruction->sliceByteSize = static_cast<uint32_t>(command.sliceSize);
        // Depth counts faces for a cube array, so a depth of 12 means 2 cubes; the other two kinds
        // store 0.
        instruction->elementCount = dimension == kTexDimCubeArray ? instruction->depth / 6 : 0;
    }
    else
    {
        instruction->imageCount = images;
        // The data size covers all images together: 4096 bytes in 4 images give 1024 each.
        instruction->imageByteSize = static_cast<uint32_t>(command.dataSize / images);
        // Crunched data is read whole; its skipped levels are dropped by the decrunch job.
        instruction->mipReduction = IsCrunchedTextureFormat(format) ? mipReduction : 0;
    }
    return QueueTextureUpload(instruction);
}

AsyncUploadHandle GetPendingTextureUpload(Object* object)
{
    Texture* texture = object != nullptr ? dynamic_zolva_cast<Texture>(object) : nullptr;
    // A null object, an object that is not a texture and a texture with handle 0 all count as
    // having no upload.
    if (texture == nullptr || texture->GetUploadHandle() == 0)
        return AsyncUploadHandle();
    // The texture keeps the request pointer as an integer and the version as its command id; both
    // are needed to rebuild the handle.
    return AsyncUploadHandle {reinterpret_cast<AsyncUploadRequest*>(texture->GetUploadHandle()), texture->GetUploadCommandId()};
}

AsyncUploadHandle AsyncUploadManager::GetPendingUpload(Object& object) const
{
    const AsyncUploadHandle handle = GetPendingTextureUpload(&object);
    // A finished upload is returned as an empty handle, so a non-null request means the upload is
    // still in flight.
    return IsUploadComplete(handle) ? AsyncUploadHandle() : handle;
}

namespace
{
    // The load operations hold an object back while its upload is in flight. Without a device
    // nothing would ever complete it: the object then integrates at once (and waits itself).
    bool PendingUploadHook(Object& object, uint64_t& command, uint64_t& fence)
    {
        if (!IsGfxDevice())
            return false;
        const AsyncUploadHandle pending = GetAsyncUploadManager().GetPendingUpload(object);
        if (pending.request == nullptr)
            return false;
        // Both outputs are written only when the result is true. UploadCompleteHook later turns
        // the same pair back into a handle.
        command = reinterpret_cast<uint64_t>(pending.request);
        fence = pending.version;
        return true;
    }

    bool UploadCompleteHook(uint64_t command, uint64_t fence)
    {
        // Without a device the upload counts as complete, in line with PendingUploadHook, so a
        // caller does not wait on something that cannot finish. The fence began as a 32-bit
        // version, so narrowing it loses nothing.
        return !IsGfxDevice() || GetAsyncUploadManager().IsUploadComplete(AsyncUploadHandle {reinterpret_cast<AsyncUploadRequest*>(command), (uint32_t)fence});
    }

    bool QueueHook(Texture& texture, int mipSkip, uint64_t* handle, uint32_t* commandId)
    {
        // The outputs are written even when nothing was queued; the null request then becomes
        // handle 0, which GetPendingTextureUpload reads as no upload.
        const AsyncUploadHandle queued = QueueTextureUpload(texture, mipSkip);
        *handle = reinterpret_cast<uint64_t>(queued.request);
        *commandId = queued.version;
        return queued.request != nullptr;
    }

    // complete = false: is it done; true: wait for it (the device's SyncAsyncUpload).
    bool StateHook(uint64_t handle, uint32_t commandId, bool complete)
    {
        const AsyncUploadHandle upload {reinterpret_cast<AsyncUploadRequest*>(handle), commandId};
        AsyncUploadManager& manager = GetAsyncUploadManager();
        // Checked first, so waiting on an upload that is already done never reaches the device.
        if (manager.IsUploadComplete(upload))
            return true;
        if (!complete || !IsGfxDevice())
            return false;
        const QualitySettings* quality = GetQualitySettingsPtr();
        // Falls back to the buffer size of a default-constructed setting when there are no quality
        // settings.
        const int bufferSize = quality != nullptr ? quality->GetCurrent().asyncUploadBufferSize : QualitySetting().asyncUploadBufferSize;
        GetGfxDevice().CompleteAsyncUpload(upload, bufferSize);
        // Asks the manager again instead of assuming that the wait succeeded.
        return manager.IsUploadComplete(upload);
    }

    // Constructing the static object only registers the two callbacks. The first installs the
    // texture hooks and the load services, and the second clears both sets, so they are in place
    // or absent together.
    struct TextureStreamedUploadStaticInit
    {
        // Registered by address, so it lives in the static object rather than on the constructor's
        // stack.
        StaticInitNode node;
        TextureStreamedUploadStaticInit()
        {
            RegisterStaticInitNode(&node,
                                   [](void*) {
                                       Texture::SetStreamedUploadHooks(&QueueHook, &StateHook);
                                       LoadUploadServices services;
                                       services.getPendingUpload = &PendingUploadHook;
                                       services.isUploadComplete = &UploadCompleteHook;
                                       SetLoadUploadServices(services);
                                   },
                                   [](void*) {
                                       Texture::SetStreamedUploadHooks(nullptr, nullptr);
                                       SetLoadUploadServices(LoadUploadServices());
                                   },
                                   0, nullptr);
        }
    } gTextureStreamedUploadStaticInit;
}

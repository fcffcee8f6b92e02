#pragma once

// The kit's view of where a system's output lives: a texture object with an updater that
// answers the output's pixel memory and layout. The engine implements both.

#include <cstdint>

namespace Enlighten
{
    class IGpuTextureUpdater
    {
    public:
        virtual void Release() = 0;
        virtual ~IGpuTextureUpdater() {}
        virtual void* GetPixels() = 0;
        virtual int32_t GetRowBytes() = 0;
        virtual int32_t GetFlags() = 0;
        virtual int32_t GetLayerCount() = 0;
        virtual void BeginUpdate() = 0;
        virtual void EndUpdate() = 0;
        virtual void CommitUpdate() = 0;
        virtual void CancelUpdate() = 0;
        virtual bool HasFormat(int32_t format) = 0;
    };

    class IGpuTexture
    {
    public:
        virtual void Release() = 0;
        virtual ~IGpuTexture() {}
        virtual IGpuTextureUpdater* GetUpdater() = 0;
    };
}

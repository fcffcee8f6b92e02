// The device interface's own vertex declarations and DrawBuffers with a declaration of this
// device (programs and their values: GfxDeviceGLESPrograms.cpp).

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/Logging/LogAssert.h"

#include <cstring>

// Keeps one vertex declaration per channel layout and turns interface draws into DrawGLES calls.
// DrawBuffers hands the draw to the stereo support while single-pass stereo is on, and otherwise
// goes straight to DrawBuffersOnce, which checks the arguments and converts the streams.
VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const VertexChannelsInfo& channels)
{
    // The lookup inserts an empty entry for a new layout; the reference lets the declaration
    // created below land in it.
    std::unique_ptr<VertexDeclarationGLES>& d = m_Declarations[channels];
    if (!d)
        d.reset(new VertexDeclarationGLES(channels));
    // The map keeps ownership, so callers must not delete the result.
    return d.get();
}

void GfxDeviceGLES::DrawBuffers(GfxBuffer* indexBuffer, int indexSize, std::span<const VertexStreamSource> streams,
                                std::span<const DrawBuffersRange> ranges, VertexDeclaration* declaration)
{
    if (GetSinglePassStereo() != 0)
    {
        const StereoDrawArgs args{indexBuffer, indexSize, streams.data(), static_cast<int>(streams.size()), ranges.data(),
                                  static_cast<int>(ranges.size()), declaration};
        m_Stereo.DrawBuffers(args);
        return;
    }
    DrawBuffersOnce(indexBuffer, indexSize, streams, ranges, declaration);
}

void GfxDeviceGLES::DrawBuffersOnce(GfxBuffer* indexBuffer, int indexSize, std::span<const VertexStreamSource> streams,
                                    std::span<const DrawBuffersRange> ranges, VertexDeclaration* declaration)
{
    // A null declaration also casts to null, so one test below covers both cases.
    const VertexDeclarationGLES* layout = dynamic_cast<const VertexDeclarationGLES*>(declaration);
    // The stream count must be checked before the fixed-size array is filled. Index size matters
    // only with an index buffer: 0 passes without one.
    if (layout == nullptr || streams.size() > kMaxVertexStreams || (indexBuffer != nullptr && indexSize != 2 && indexSize != 4))
    {
        ErrorString("OpenGL ES: DrawBuffers needs a vertex declaration of this device, at most the stream limit and 2- or 4-byte indices");
        return;
    }
    VertexStreamGLES converted[kMaxVertexStreams];
    for (size_t i = 0; i < streams.size(); ++i)
        converted[i] = {streams[i].buffer, streams[i].stride, streams[i].offset};
    DrawGLES(converted, static_cast<int>(streams.size()), layout->channels, indexBuffer, indexSize, ranges.data(), static_cast<int>(ranges.size()));
}

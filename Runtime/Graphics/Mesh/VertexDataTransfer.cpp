// Serialized vertex data: the vertex count, the fourteen channel descriptors and the vertex bytes
// (version 2), plus the two older layouts whose channels were in the six-channel order
// position, normal, colour, first and second texture coordinate, tangent.
//
// Files are untrusted: a descriptor with a format past the table, a dimension above 4, a stream
// above 3 or bytes past its stream's vertex makes the whole layout empty (and is reported); a
// byte count shorter than the layout is kept as it stands and every reader stays within it.

#include "Runtime/Graphics/Mesh/VertexData.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <cstring>

namespace
{
    // Holds a descriptor as stored, apart from the VertexData tables, until AreChannelsValid has
    // passed the values. The zero defaults describe an absent channel, since dimension 0 means not
    // present.
    struct SerializedChannelInfo
    {
        DECLARE_SERIALIZE_NO_PPTR(ChannelInfo)
        uint8_t stream = 0;
        uint8_t offset = 0;
        uint8_t format = 0;
        uint8_t dimension = 0;
    };

    template<class TransferFunction>
    void TransferChannelInfo(SerializedChannelInfo& info, TransferFunction& transfer)
    {
        // Reading and writing both go through this one sequence, so names and order are part of
        // the stored format.
        transfer.Transfer(info.stream, "stream", 1);
        transfer.Transfer(info.offset, "offset", 1);
        transfer.Transfer(info.format, "format", 1);
        transfer.Transfer(info.dimension, "dimension", 1);
    }

    template<class TransferFunction>
    void SerializedChannelInfo::Transfer(TransferFunction& transfer)
    {
        TransferChannelInfo(*this, transfer);
    }

    // Old channel k of the six-channel order and the channel it became.
    const ShaderChannel kOldChannelOrder[6] = { ShaderChannel::Position, ShaderChannel::Normal, ShaderChannel::Color,
                                                ShaderChannel::TexCoord0, ShaderChannel::TexCoord1, ShaderChannel::Tangent };

    // Every present descriptor must name a known format, 1 to 4 components, one of the four
    // streams, and lie inside its stream's vertex.
    bool AreChannelsValid(const ChannelInfo* channels)
    {
        // Strides must be summed over all channels before any end can be judged, hence two passes.
        // They are 32-bit so that the sum does not wrap as a byte would.
        uint32_t strides[kMaxVertexStreams] = { 0, 0, 0, 0 };
        for (int i = 0; i < kShaderChannelCount; ++i)
        {
            const ChannelInfo& c = channels[i];
            if ((c.dimension & 0xF) == 0)
                continue;
            // The stream number is checked before it indexes the strides array in the next
            // statement.
            if (c.format > kVertexFormatMax || (c.dimension & 0xF) > 4 || c.stream >= kMaxVertexStreams)
                return false;
            strides[c.stream] += GetVertexFormatSize(c.format) * (c.dimension & 0xF);
        }
        for (int i = 0; i < kShaderChannelCount; ++i)
        {
            const ChannelInfo& c = channels[i];
            if ((c.dimension & 0xF) == 0)
                continue;
            // With a position of three floats and a four-byte colour the stride is 16: colour at
            // offset 12 ends at 16 and passes, at 13 it would end at 17 and fail.
            if (strides[c.stream] > 255 || c.offset + uint32_t(GetVertexFormatSize(c.format)) * (c.dimension & 0xFu) > strides[c.stream])
                return false;
        }
        return true;
    }
}

// Reads and writes through one sequence: count, descriptors, bytes. On reading, the descriptors
// are put into the current channel order and checked, the layout is derived from them, and only
// then are the bytes loaded, because judging their number needs m_DataSize.
template<class TransferFunction>
void TransferVertexData(VertexData& data, TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(data.m_VertexCount, "m_VertexCount", 1);

    dynamic_array<SerializedChannelInfo> channels(kMemTempAlloc);
    if (!transfer.IsReading())
    {
        channels.resize_initialized(kShaderChannelCount);
        for (int i = 0; i < kShaderChannelCount; ++i)
        {
            const ChannelInfo& c = data.m_Channels[i];
            channels[i].stream = c.stream;
            channels[i].offset = c.offset;
            channels[i].format = c.format;
            channels[i].dimension = c.dimension;
        }
    }
    transfer.Transfer(channels, "m_Channels", 1);
    // Has to be asked right after the transfer, as it concerns the last property read. Without
    // type tree conversion the property counts as present.
    const bool channelsPresent = !transfer.IsConvertingTypeTree() || transfer.DidReadLastProperty();

    if (transfer.IsReading())
    {
        const bool oldLayout = transfer.IsConvertingTypeTree() && transfer.IsVersionSmallerOrEqual(1);
        if (oldLayout && !channelsPresent)
        {
            // Oldest layout: a mask in the six-channel order, one packed stream.
            uint32_t oldMask = 0;
            transfer.Transfer(oldMask, "m_CurrentChannels");
            channels.clear();
            channels.resize_initialized(6);
            uint32_t offset = 0;
            for (int k = 0; k < 6; ++k)
            {
                // A skipped entry keeps dimension 0. Mask 0x09, position and first texture
                // coordinate in the old order, gives offsets 0 and 12.
                if ((oldMask & (1u << k)) == 0)
                    continue;
                const ChannelFormat f = kDefaultChannelFormats[ChannelIndex(kOldChannelOrder[k])];
                channels[k].stream = 0;
                channels[k].offset = static_cast<uint8_t>(offset);
                channels[k].format = f.GetFormat();
                channels[k].dimension = f.GetDimension();
                offset += GetVertexFormatSize(f.GetFormat()) * f.GetDimension();
            }
        }

        // Saved for the fallback further down, which rebuilds the layout from the channels held
        // before the read.
        const uint32_t maskBefore = data.m_CurrentChannels;
        ChannelInfo read[kShaderChannelCount];
        memset(read, 0, sizeof(read));
        auto copyEntry = [&](int channel, const SerializedChannelInfo& s) {
            read[channel].stream = s.stream;
            read[channel].offset = s.offset;
            read[channel].format = s.format;
            read[channel].dimension = s.dimension & 0xF;
        };
        // The tangent was last and is now third, so the entries between shift up by one. With six
        // entries, 2, 3 and 4 go to channels 3, 4 and 5, and entry 5 becomes the tangent.
        if (oldLayout && channels.size() > 5)
        {
            const size_t n = channels.size();
            copyEntry(ChannelIndex(ShaderChannel::Position), channels[0]);
            copyEntry(ChannelIndex(ShaderChannel::Normal), channels[1]);
            copyEntry(ChannelIndex(ShaderChannel::Tangent), channels[n - 1]);
            for (size_t j = 0; 3 + j < n && 3 + j < kShaderChannelCount && 2 + j < n - 1; ++j)
                copyEntry(static_cast<int>(3 + j), channels[2 + j]);
            ChannelInfo& color = read[ChannelIndex(ShaderChannel::Color)];
            // Whatever dimension was stored, a present colour in this format counts as four bytes.
            // This must come before the validity check, which sums strides from the dimension.
            if (color.format == FormatByte(VertexFormat::Color) && color.dimension != 0)
                color.dimension = 4;
        }
        else if (channelsPresent)
        {
            // Surplus entries are ignored, and channels without an entry stay absent.
            for (size_t i = 0; i < channels.size() && i < size_t(kShaderChannelCount); ++i)
                copyEntry(static_cast<int>(i), channels[i]);
        }
        else
        {
            // No descriptors were found, so the current table stays in force and is checked like
            // one that was read.
            memcpy(read, data.m_Channels, sizeof(read));
        }

        if (!AreChannelsValid(read))
        {
            ErrorString("Invalid vertex channel descriptor in serialized vertex data; the vertex layout is dropped");
            memset(read, 0, sizeof(read));
        }
        memcpy(data.m_Channels, read, sizeof(read));
        bool anyPresent = false;
        for (const ChannelInfo& c : read)
            anyPresent = anyPresent || c.GetDimension() != 0;
        // Stored offsets are kept when there are any channels. Otherwise the earlier mask is laid
        // out again with default formats in stream 0; for a newly constructed object that mask is
        // 0 and the layout stays empty.
        if (anyPresent)
            data.RecalculateStreams();
        else
            data.UpdateStreams(data.m_VertexCount, maskBefore, ~maskBefore, kDefaultVertexStreamsLayout, kDefaultChannelFormats);

        uint32_t size = 0;
        transfer.TransferTypelessSize(size, "m_DataSize", 1);
        const bool bytesPresent = !transfer.IsConvertingTypeTree() || transfer.DidReadLastProperty();
        if (bytesPresent)
        {
            // Allocates the stored count, not m_DataSize. With a short count HasCompleteData then
            // returns false, which is what keeps FillChannels, SwapEndianess and CopyChannels away
            // from the vertices. If the bytes are absent, the buffer held so far is left alone.
            data.AllocateBufferOfSize(size);
            transfer.TransferTypelessData(size, data.m_Data);
            if (data.m_Data != nullptr && size < data.m_DataSize)
            {
                ErrorStringFormat("Serialized vertex data holds %u bytes but its layout needs %llu; the vertices are not used", size,
                                  (unsigned long long)data.m_DataSize);
            }
        }

        // Old data has the tangent behind the texture coordinates, while SwapEndianess and
        // IsVertexLayoutBatchable count on channel order. Position, normal, one coordinate and
        // tangent at 0, 12, 24 and 32 become position 0, normal 12, tangent 24 and coordinate 40.
        // Without a tangent the old order already matches.
        if (oldLayout && data.HasChannel(ShaderChannel::Tangent) && data.HasCompleteData())
        {
            // Re-pack every stream in channel order: the tangent moves behind the normal.
            ChannelFormat formats[kShaderChannelCount];
            data.GetChannelFormats(formats);
            VertexData repacked(data.m_MemLabel, data, data.m_CurrentChannels, data.GetStreamsLayout(), formats);
            // The temporary takes over the old buffer and frees it at the end of this block.
            data.Swap(repacked);
        }
    }
    else
    {
        // Writes the bytes actually held, without the padding, so a buffer that was loaded short
        // is stored again at the same length.
        uint32_t size = data.m_Data != nullptr ? static_cast<uint32_t>(data.GetAllocatedSize()) : 0;
        transfer.TransferTypelessSize(size, "m_DataSize", 1);
        transfer.TransferTypelessData(size, data.m_Data);
    }
}

template<class TransferFunction>
void VertexData::Transfer(TransferFunction& transfer)
{
    TransferVertexData(*this, transfer);
}

// The template bodies are defined in this .cpp, so they have to be instantiated here for other
// translation units to link against them.
INSTANTIATE_TEMPLATE_TRANSFER(VertexData)

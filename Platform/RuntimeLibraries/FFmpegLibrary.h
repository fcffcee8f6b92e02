#pragma once
// The FFmpeg entry points the sound kit's decoder and the movie reader call, opened at run time
// (RuntimeLibrary.h says why). Callers load the set first and use FFmpeg() only once that has
// succeeded.

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <string>

#define ZOLVA_FFMPEG_ENTRIES(X)                                                                              \
    X(av_channel_layout_default) X(av_dict_free) X(av_dict_get) X(av_dict_set) X(av_find_best_stream)       \
    X(av_frame_alloc) X(av_frame_free) X(av_frame_unref) X(av_free) X(av_freep) X(av_log_set_level)          \
    X(av_malloc) X(av_packet_alloc) X(av_packet_free) X(av_packet_unref) X(av_read_frame) X(av_rescale_q)    \
    X(av_seek_frame) X(av_strerror) X(avcodec_alloc_context3) X(avcodec_find_decoder)                        \
    X(avcodec_flush_buffers) X(avcodec_free_context) X(avcodec_open2) X(avcodec_parameters_to_context)       \
    X(avcodec_receive_frame) X(avcodec_send_packet) X(avformat_alloc_context) X(avformat_close_input)        \
    X(avformat_find_stream_info) X(avformat_open_input) X(avio_alloc_context) X(avio_context_free)           \
    X(swr_alloc_set_opts2) X(swr_convert) X(swr_free) X(swr_get_out_samples) X(swr_init) X(sws_scale)        \
    X(sws_getCachedContext) X(sws_freeContext)

namespace zolva
{
    struct FFmpegEntryPoints
    {
#define ZOLVA_FFMPEG_SLOT(name) decltype(&::name) name = nullptr;
        ZOLVA_FFMPEG_ENTRIES(ZOLVA_FFMPEG_SLOT)
#undef ZOLVA_FFMPEG_SLOT
    };

    // Opens FFmpeg (once; later callers wait for the first): true when every entry point resolved, else the reason.
    bool LoadFFmpeg(std::string* error = nullptr);
    // The entry points; valid after LoadFFmpeg() returned true.
    const FFmpegEntryPoints& FFmpeg();
    // The libraries opened, by their sonames (the build's FFmpeg major versions), null-terminated.
    const char* const* FFmpegLibraryNames();
}

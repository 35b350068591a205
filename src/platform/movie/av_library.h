// The system's FFmpeg libraries, loaded when the first movie opens.
//
// The engine does not link them: their dependency tree is a hundred and more
// libraries (tens of megabytes mapped and relocated at every start) that a
// scene without a movie never needs.  The player calls FFmpeg through the
// pointers below, named as the functions they stand for; they are set by
// Load() from the library versions the engine was built against.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace movie::av {

enum Library { kUtil, kSwresample, kSwscale, kCodec, kFormat, kLibraryCount };

// Every function the player calls, with the library that has it.
#define ZV_AV_FUNCTIONS(X)                                                                    \
  X(kUtil, av_channel_layout_copy)                                                            \
  X(kUtil, av_channel_layout_default)                                                         \
  X(kUtil, av_channel_layout_uninit)                                                          \
  X(kUtil, av_frame_alloc)                                                                    \
  X(kUtil, av_frame_free)                                                                     \
  X(kUtil, av_frame_unref)                                                                    \
  X(kUtil, av_free)                                                                           \
  X(kUtil, av_freep)                                                                          \
  X(kUtil, av_log_set_level)                                                                  \
  X(kUtil, av_malloc)                                                                         \
  X(kUtil, av_max_alloc)                                                                      \
  X(kUtil, av_pix_fmt_desc_get)                                                               \
  X(kUtil, av_strdup)                                                                         \
  X(kUtil, av_strerror)                                                                       \
  X(kSwresample, swr_alloc_set_opts2)                                                         \
  X(kSwresample, swr_convert)                                                                 \
  X(kSwresample, swr_free)                                                                    \
  X(kSwresample, swr_get_delay)                                                               \
  X(kSwresample, swr_get_out_samples)                                                         \
  X(kSwresample, swr_init)                                                                    \
  X(kSwscale, sws_freeContext)                                                                \
  X(kSwscale, sws_getCachedContext)                                                           \
  X(kSwscale, sws_scale)                                                                      \
  X(kCodec, av_packet_alloc)                                                                  \
  X(kCodec, av_packet_free)                                                                   \
  X(kCodec, av_packet_move_ref)                                                               \
  X(kCodec, av_packet_unref)                                                                  \
  X(kCodec, avcodec_alloc_context3)                                                           \
  X(kCodec, avcodec_find_decoder)                                                             \
  X(kCodec, avcodec_flush_buffers)                                                            \
  X(kCodec, avcodec_free_context)                                                             \
  X(kCodec, avcodec_open2)                                                                    \
  X(kCodec, avcodec_parameters_to_context)                                                    \
  X(kCodec, avcodec_receive_frame)                                                            \
  X(kCodec, avcodec_send_packet)                                                              \
  X(kFormat, av_find_best_stream)                                                             \
  X(kFormat, av_find_input_format)                                                            \
  X(kFormat, av_guess_frame_rate)                                                             \
  X(kFormat, av_read_frame)                                                                   \
  X(kFormat, av_seek_frame)                                                                   \
  X(kFormat, avformat_alloc_context)                                                          \
  X(kFormat, avformat_close_input)                                                            \
  X(kFormat, avformat_find_stream_info)                                                       \
  X(kFormat, avformat_open_input)                                                             \
  X(kFormat, avformat_seek_file)                                                              \
  X(kFormat, avio_alloc_context)                                                              \
  X(kFormat, avio_context_free)

#define ZV_AV_POINTER(library, name) inline decltype(&::name) name = nullptr;
ZV_AV_FUNCTIONS(ZV_AV_POINTER)
#undef ZV_AV_POINTER

// The file names the loader asks for: the major versions of the headers the
// engine was built with ("libavformat.so.59" and so on).
const char* SharedObjectName(Library library);

// Loads the libraries and sets every pointer, once; later calls answer the
// first one's result.  False with a one-line reason (which library or
// function is missing) when movies cannot play; the pointers are then all
// left null.  Any thread may call it.
bool Load(std::string* error);

// True once Load has succeeded.
bool Loaded();

// Whether every library can be found where the system's loader looks (the
// library path of the environment, then the loader's cache), without loading
// any: the start-up question "can movies play here".
bool LibrariesPresent();

// Test hook: the names Load and LibrariesPresent look for in place of the
// real ones (empty = the real ones again).  Only before the first Load.
void SetSharedObjectNameForTest(Library library, const std::string& name);

}  // namespace movie::av

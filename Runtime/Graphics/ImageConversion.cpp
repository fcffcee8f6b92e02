/*
 * Decodes PNG and JPEG streams into pixel buffers supplied by the caller, and appends images
 * encoded as PNG, JPEG or EXR to a byte array. A decoder gets its source first, then reads the
 * header, which fills width and height and parks the library's state in libraryState, then reads
 * the image, which uses up that state. Library errors leave the C-style helpers by a long jump, so
 * their callers make and free the memory around them. Encoders first bring the image to a pixel
 * format the writer takes, then walk the rows from last to first, because memory is bottom-up and
 * files start at the top.
 */
#include "Runtime/Graphics/ImageConversion.h"

#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Modules/ModuleManager.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <png.h>
#include <jpeglib.h>
#include <tinyexr.h>

// ---------------------------------------------------------------------------------------------
// Shared pieces

size_t ReadImageMemory(void* memoryReader, void* destination, size_t byteCount)
{
    ImageMemoryReader* reader = (ImageMemoryReader*)memoryReader;
    // Takes the smaller of the request and what is left, so reads at the end come back short and
    // then give 0. The cast loses nothing, since remaining is picked only when it is no larger
    // than byteCount. With 10 bytes left, a request for 16 returns 10 and the next one returns 0.
    const size_t count = byteCount < reader->remaining ? byteCount : (size_t)reader->remaining;
    // SetMemorySource leaves remaining at 0 for null data, so this test also keeps a null pointer
    // away from memcpy.
    if (count != 0)
    {
        std::memcpy(destination, reader->data, count);
        reader->data += count;
        reader->remaining -= count;
    }
    return count;
}

// Grows the array by at least half its capacity, so the many small pieces a writer hands over
// don't cause a reallocation each time. With capacity 4096 and 4000 bytes used, adding 200 needs
// 4200, and 6144 is reserved. A piece larger than that growth gets exactly the room it needs.
void AppendImageOutput(dynamic_array<uint8_t>& output, const void* data, size_t size)
{
    const size_t needed = output.size() + size;
    if (needed > output.capacity())
    {
        const size_t grown = output.capacity() + output.capacity() / 2;
        output.reserve(needed > grown ? needed : grown);
    }
    const uint8_t* bytes = (const uint8_t*)data;
    output.insert(output.end(), bytes, bytes + size);
}

// The reader function returns how many bytes it delivered. The PNG code takes a short count as an
// error, the JPEG code as the end of the data, so a reader must fill the request whenever it still
// can. The data pointer is kept for later calls and has to stay valid until the image has been
// read.
bool ImageDecoder::Open(ImageReadFunction function, void* data)
{
    readFunction = function;
    userData = data;
    return ReadHeader();
}

// Reads nothing yet and copies nothing: the bytes must outlive the decoding. userData points at
// the reader inside this very object, so a copied or moved decoder would still advance the old
// object's reader.
void ImageDecoder::SetMemorySource(const void* data, uint64_t size)
{
    memoryReader.data = (const uint8_t*)data;
    memoryReader.remaining = data != nullptr ? size : 0;
    source = &memoryReader;
    readFunction = ReadImageMemory;
    userData = &memoryReader;
}

// The flag is sticky: both decoders test it at the start of ReadHeader and ReadImage, and none of
// their methods clears it, so a decoder that has failed once stays unusable. Zeroed sizes keep a
// caller from using dimensions of an image it did not get.
void ImageDecoder::Fail()
{
    failed = true;
    width = 0;
    height = 0;
}

namespace
{
    const uint8_t kPlaceholderWhite[3] = {255, 255, 255};

    // Rows bottom-up: a red question mark on white when shown upright.
    const char* const kPlaceholderRows[8] = {
        "WWWRRWWW",
        "WWWRRWWW",
        "WWWWWWWW",
        "WWWRRWWW",
        "WWWWRRWW",
        "WRRWWRRW",
        "WRRWWRRW",
        "WWRRRRWW",
    };

    // Builds the tightly packed 8 x 8 RGB pixels once, during static initialisation. The loops
    // write 8 x 8 x 3 = 192 bytes, so kPlaceholderImageBytes may not be smaller than that.
    struct PlaceholderImage
    {
        uint8_t pixels[kPlaceholderImageBytes];
        PlaceholderImage()
        {
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                {
                    // Three bytes per pixel, without row padding: x = 3, y = 1 starts at (8 + 3) x
                    // 3 = 33. Clearing green and blue of a white pixel leaves 255, 0, 0.
                    uint8_t* p = pixels + (y * 8 + x) * 3;
                    std::memcpy(p, kPlaceholderWhite, 3);
                    if (kPlaceholderRows[y][x] == 'R')
                        p[1] = p[2] = 0;
                }
        }
    };
    const PlaceholderImage kPlaceholder;
}

const uint8_t* GetPlaceholderImagePixels()
{
    return kPlaceholder.pixels;
}

// ---------------------------------------------------------------------------------------------
// PNG. Everything between setjmp and the end of each function below is plain C: no object with
// a destructor lives in these frames, so the jump back from libpng's error handler skips nothing.

namespace
{
    // libpng requires that an error handler does not return. The jump lands at the setjmp of
    // whichever helper is running, which then returns 0.
    void PngErrorHandler(png_structp png, png_const_charp message)
    {
        ErrorStringFormat("Could not decode PNG data: %s", message);
        png_longjmp(png, 1);
    }

    void PngWriteErrorHandler(png_structp png, png_const_charp message)
    {
        ErrorStringFormat("Could not encode PNG data: %s", message);
        png_longjmp(png, 1);
    }

    // An empty function rather than null, because with null libpng falls back to printing warnings
    // to stderr.
    void PngWarningHandler(png_structp, png_const_charp) {}

    // The chunks a decode uses are small (header, palette, transparency, gamma) or streamed (image
    // data); the largest allocation a kept chunk may ask is one row of the widest texture at 16-bit
    // RGBA. Text, profiles and the other metadata are skipped unread, without a buffer: their
    // declared length is not to be trusted (a tiny file can declare a 2 GiB text chunk).
    const png_alloc_size_t kPngChunkByteLimit = png_alloc_size_t(kMaxTextureDimension) * 8 + 1;
    // Caps how many ancillary chunks libpng will store for one file.
    const png_uint_32 kPngChunkCacheLimit = 64;
    // libpng expects five bytes per name, four letters and a zero, so the spelled-out zeros are
    // part of the table. The count below has to change together with it.
    const png_byte kPngSkippedChunks[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0pCAL\0sCAL\0hIST\0";
    const int kPngSkippedChunkCount = 9;

    // Has to run before png_read_info, which already meets most of these chunks. The first keep
    // call, with a count of 0, sets the default for chunks libpng does not know; the second names
    // known ones, which that default would not cover.
    void PngSetReadLimits(png_structp png)
    {
        png_set_user_limits(png, png_uint_32(kMaxTextureDimension), png_uint_32(kMaxTextureDimension));
        png_set_chunk_malloc_max(png, kPngChunkByteLimit);
        png_set_chunk_cache_max(png, kPngChunkCacheLimit);
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kPngSkippedChunks, kPngSkippedChunkCount);
    }

    // png_error does not return: a short read jumps out of the running helper through
    // PngErrorHandler, so libpng never goes on with a partly filled buffer.
    void PngReadFromDecoder(png_structp png, png_bytep destination, size_t length)
    {
        ImageDecoder* decoder = (ImageDecoder*)png_get_io_ptr(png);
        if (decoder->readFunction(decoder->userData, destination, length) != length)
            png_error(png, "Read Error");
    }

    // Can be called at any time and repeatedly, since cleared slots make a second call do nothing.
    // libpng nulls only the local copies of the pointers, so the slots are cleared by hand. The
    // info pointer may still be null when creating it was what failed.
    void ReleasePngState(ImageDecoder* decoder)
    {
        png_structp png = (png_structp)decoder->libraryState[0];
        png_infop info = (png_infop)decoder->libraryState[1];
        if (png != nullptr)
            png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        decoder->libraryState[0] = nullptr;
        decoder->libraryState[1] = nullptr;
    }

    // 1 on success.
    int PngReadHeaderC(ImageDecoder* decoder)
    {
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorHandler, PngWarningHandler);
        if (png == nullptr)
            return 0;
        // Stored at once, before anything else can fail, so that ReleasePngState in the caller
        // frees whatever exists on each early return.
        decoder->libraryState[0] = png;
        png_infop info = png_create_info_struct(png);
        if (info == nullptr)
            return 0;
        decoder->libraryState[1] = info;
        // From here on a libpng error comes back to this line with a nonzero value. It must
        // precede the first call that reads data.
        if (setjmp(png_jmpbuf(png)))
            return 0;
        png_set_read_fn(png, decoder, PngReadFromDecoder);
        PngSetReadLimits(png);
        png_read_info(png, info);
        png_uint_32 w = 0, h = 0;
        int bitDepth = 0, colorType = 0;
        png_get_IHDR(png, info, &w, &h, &bitDepth, &colorType, nullptr, nullptr, nullptr);
        decoder->width = w;
        decoder->height = h;
        return 1;
    }

    // rows: a table of height row pointers made by the caller (outside the jump's reach).
    int PngReadImageC(ImageDecoder* decoder, uint8_t* destination, int rowBytes, int flip, int format, png_bytep* rows)
    {
        png_structp png = (png_structp)decoder->libraryState[0];
        png_infop info = (png_infop)decoder->libraryState[1];
        // The jump target set by PngReadHeaderC died when that function returned, so this one
        // needs its own before it calls into libpng again.
        if (setjmp(png_jmpbuf(png)))
            return 0;
        png_uint_32 w = 0, h = 0;
        int bitDepth = 0, colorType = 0;
        png_get_IHDR(png, info, &w, &h, &bitDepth, &colorType, nullptr, nullptr, nullptr);
        // Judged by the colour type alone. A palette, grey or RGB image with a tRNS chunk counts
        // as having no alpha here, but tRNS is turned into real alpha further down, and libpng
        // adds the constant alpha only to pixels that still lack one.
        const int hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
        // Only three 32-bit layouts are supported; other formats return 0 before any pixel is
        // read. Each branch makes sure four bytes per pixel come out, with 0xFF as alpha for
        // opaque images.
        if (format == (int)TextureFormat::BGRA32)
        {
            png_set_bgr(png);
            if (!hasAlpha)
                png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        }
        else if (format == (int)TextureFormat::ARGB32)
        {
            // Opaque images get the added alpha in front of the colours, while images with alpha
            // of their own have it moved from last to first by the swap. Both end up as A, R, G,
            // B.
            if (!hasAlpha)
                png_set_add_alpha(png, 0xFF, PNG_FILLER_BEFORE);
            png_set_swap_alpha(png);
        }
        else if (format == (int)TextureFormat::RGBA32)
        {
            if (!hasAlpha)
                png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        }
        else
            return 0;

        // Brings all bit depths to one byte per channel: 16-bit samples lose their low byte, and
        // pixels of 1, 2 or 4 bits are spread to a byte each.
        png_set_strip_16(png);
        png_set_packing(png);
        // Checksum mismatches are ignored from here on, for critical and ancillary chunks alike,
        // and the data is used as read. The chunks up to the image data were already read by
        // png_read_info under libpng's default handling.
        png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
        if (colorType == PNG_COLOR_TYPE_PALETTE)
            png_set_palette_to_rgb(png);
        if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS))
            png_set_tRNS_to_alpha(png);
        // Grey becomes three equal channels, because each supported layout stores R, G and B
        // separately.
        if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        double fileGamma = 0.0;
        // Converts to a display gamma of 2.0, and only when the file states its own gamma. A file
        // gamma of 0.5 gives a product of 1, which leaves the values as they are.
        if (png_get_gAMA(png, info, &fileGamma))
            png_set_gamma(png, 2.0, fileGamma);
        // Gives 7 passes for an interlaced image and 1 otherwise. It must come before
        // png_read_update_info, which fixes the row layout according to the transformations
        // requested so far.
        const int passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);

        for (png_uint_32 i = 0; i < h; ++i)
        {
            // With flip, the file's top row goes to the end of the buffer, which gives bottom-up
            // order: for a height of 4, rows 0, 1, 2, 3 land in 3, 2, 1, 0.
            const size_t row = flip ? (size_t)(h - 1 - i) : (size_t)i;
            rows[i] = destination + row * (size_t)rowBytes;
        }
        // Each pass covers the full height and fills in further pixels of the same rows, so the
        // row table and the earlier pixels must stay in place between passes.
        for (int pass = 0; pass < passes; ++pass)
            png_read_rows(png, rows, nullptr, h);
        // Reads on to the end chunk. A stream that breaks off after its last pixel row therefore
        // still jumps back and counts as a failure.
        png_read_end(png, nullptr);
        return 1;
    }

    // Relies on the two-slot layout WritePNGImage sets up: slot 0 is the output array, slot 1 the
    // append function stored as a plain pointer.
    void PngWriteToOutput(png_structp png, png_bytep data, size_t length)
    {
        void** target = (void**)png_get_io_ptr(png);
        ((ImageOutputAppendFunction)target[1])(*(dynamic_array<uint8_t>*)target[0], data, length);
    }

    // There is nothing to flush for a memory target, but a null callback would make libpng use its
    // default, which treats the io pointer as a FILE.
    void PngFlushOutput(png_structp) {}

    // Unlike the reading helpers, this one creates and destroys its libpng state itself, so each
    // return after creation has to release it. Bytes appended before an error stay in the output;
    // the encoder above it cuts them off.
    int PngWriteC(const uint8_t* pixels, int width, int height, int rowBytes, int format, void** target)
    {
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngWriteErrorHandler, PngWarningHandler);
        if (png == nullptr)
            return 0;
        png_infop info = png_create_info_struct(png);
        if (info == nullptr)
        {
            png_destroy_write_struct(&png, nullptr);
            return 0;
        }
        if (setjmp(png_jmpbuf(png)))
        {
            png_destroy_write_struct(&png, &info);
            return 0;
        }
        png_set_write_fn(png, target, PngWriteToOutput, PngFlushOutput);
        // Level 1 is zlib's fastest setting, trading file size for speed.
        png_set_compression_level(png, 1);
        png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8,
            format == (int)TextureFormat::RGB24 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
            PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // The last row in memory is the top of the picture, and PNG stores the top row first.
        for (int y = height - 1; y >= 0; --y)
            png_write_row(png, (png_const_bytep)(pixels + (size_t)y * rowBytes));
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        return 1;
    }
}

PngDecoder::~PngDecoder()
{
    ReleasePngState(this);
}

// Releasing first allows the header to be read again on a decoder that has not failed. On success
// the libpng state stays alive in libraryState, waiting for ReadImage or the destructor.
bool PngDecoder::ReadHeader()
{
    if (failed)
        return false;
    ReleasePngState(this);
    if (PngReadHeaderC(this) == 0)
    {
        ReleasePngState(this);
        Fail();
        return false;
    }
    return true;
}

// One image per header: the state is released on success and on failure, so a second call finds it
// null, fails and zeroes the sizes. The destination needs room for height rows of rowBytes each,
// at four bytes per pixel.
bool PngDecoder::ReadImage(void* destination, int rowBytes, bool flip, TextureFormat format)
{
    if (failed || libraryState[0] == nullptr || destination == nullptr)
    {
        ReleasePngState(this);
        Fail();
        return false;
    }
    // Allocated out here because a jump inside PngReadImageC would skip a free placed there. This
    // way the table is released whether decoding succeeds or not.
    png_bytep* rows = (png_bytep*)ZOLVA_MALLOC_NULL(kMemTempAlloc, sizeof(png_bytep) * (height > 0 ? height : 1));
    const int ok = rows != nullptr && PngReadImageC(this, (uint8_t*)destination, rowBytes, flip ? 1 : 0, (int)format, rows);
    if (rows != nullptr)
        ZOLVA_FREE(kMemTempAlloc, rows);
    ReleasePngState(this);
    if (!ok)
    {
        Fail();
        return false;
    }
    return true;
}

// Takes bottom-up RGB24 or RGBA32 rows only; others are refused before anything is written. A
// false result can leave part of a file in output, so the caller has to restore its size.
bool WritePNGImage(const void* pixels, int width, int height, int rowBytes, TextureFormat format,
    dynamic_array<uint8_t>& output, ImageOutputAppendFunction append)
{
    if (pixels == nullptr || width <= 0 || height <= 0 || append == nullptr ||
        (format != TextureFormat::RGB24 && format != TextureFormat::RGBA32))
        return false;
    void* target[2] = {&output, (void*)append};
    return PngWriteC((const uint8_t*)pixels, width, height, rowBytes, (int)format, target) != 0;
}

// ---------------------------------------------------------------------------------------------
// JPEG. As for PNG, the library calls sit in C-style functions; the error manager jumps back.

namespace
{
    const size_t kJpegSourceBufferBytes = 65536;
    const size_t kJpegDestinationBufferBytes = 65535;

    // The library's struct must stay the first member: libjpeg hands back a pointer to it, which
    // the callbacks cast to the whole struct. The same holds for JpegSource and JpegDestination.
    struct JpegErrorManager
    {
        jpeg_error_mgr manager;
        jmp_buf jump;
        const char* what;   // "decode" or "encode"
        void* source;       // the decoder's source manager, freed with the state
    };

    struct JpegSource
    {
        jpeg_source_mgr manager;
        JpegDecoder* decoder;
        // Just past the end-of-image marker the source added after the data ran out; null when
        // the buffer holds none.
        const JOCTET* addedMarkerEnd;
        // Two spare bytes leave room for the marker JpegFillInput puts after a short read. Since a
        // marker is added only below 65536 bytes, it fits.
        JOCTET buffer[kJpegSourceBufferBytes + 2];
    };

    void JpegOutputMessage(j_common_ptr cinfo)
    {
        char text[JMSG_LENGTH_MAX];
        (*cinfo->err->format_message)(cinfo, text);
        const JpegErrorManager* errors = (const JpegErrorManager*)cinfo->err;
        ErrorStringFormat("Could not %s JPEG data: %s", errors->what, text);
    }

    // libjpeg requires that this does not return. It logs the message, then jumps to the helper
    // that last filled the jump buffer, which makes that helper return 0.
    void JpegErrorExit(j_common_ptr cinfo)
    {
        (*cinfo->err->output_message)(cinfo);
        longjmp(((JpegErrorManager*)cinfo->err)->jump, 1);
    }

    // Warnings (corrupt but readable data) are not reported; a premature end is found by the
    // source itself.
    void JpegEmitMessage(j_common_ptr, int) {}

    void JpegInitSource(j_decompress_ptr) {}

    // A count below the buffer size is taken as the end of the data. For a 100000-byte stream the
    // first call gives 65536 bytes, the second 34464 plus the marker, so 34466. If the length is
    // an exact multiple of 65536, a further call reads nothing and supplies just the marker.
    // Returning TRUE tells libjpeg that data is ready, so decoding never suspends.
    boolean JpegFillInput(j_decompress_ptr cinfo)
    {
        JpegSource* src = (JpegSource*)cinfo->src;
        ImageDecoder* decoder = src->decoder;
        size_t count = decoder->readFunction(decoder->userData, src->buffer, kJpegSourceBufferBytes);
        src->addedMarkerEnd = nullptr;
        if (count < kJpegSourceBufferBytes)
        {
            // The end-of-image marker after the last byte lets a stream cut short finish.
            src->buffer[count] = 0xFF;
            src->buffer[count + 1] = JPEG_EOI;
            count += 2;
            src->addedMarkerEnd = src->buffer + count;
        }
        src->manager.next_input_byte = src->buffer;
        src->manager.bytes_in_buffer = count;
        return TRUE;
    }

    // Refills as often as needed, since a skipped segment may reach past the buffered bytes.
    // Beyond the end of the data each refill still yields the two marker bytes, so the loop comes
    // to an end. A count of zero or less does nothing.
    void JpegSkipInput(j_decompress_ptr cinfo, long count)
    {
        JpegSource* src = (JpegSource*)cinfo->src;
        while (count > 0)
        {
            if (src->manager.bytes_in_buffer == 0)
                JpegFillInput(cinfo);
            const size_t step = (size_t)count < src->manager.bytes_in_buffer ? (size_t)count : src->manager.bytes_in_buffer;
            src->manager.next_input_byte += step;
            src->manager.bytes_in_buffer -= step;
            count -= (long)step;
        }
    }

    void JpegTermSource(j_decompress_ptr) {}

    // The decompressor goes first, because it points into the error manager and the source, which
    // are freed after it. The source is reached through the error manager, as libraryState has no
    // slot for it in use. A repeated call finds null slots and does nothing.
    void ReleaseJpegState(ImageDecoder* decoder)
    {
        jpeg_decompress_struct* cinfo = (jpeg_decompress_struct*)decoder->libraryState[0];
        JpegErrorManager* errors = (JpegErrorManager*)decoder->libraryState[1];
        if (cinfo != nullptr)
        {
            jpeg_destroy_decompress(cinfo);
            ZOLVA_FREE(kMemTexture, cinfo);
        }
        if (errors != nullptr)
        {
            if (errors->source != nullptr)
                ZOLVA_FREE(kMemTexture, errors->source);
            ZOLVA_FREE(kMemTexture, errors);
        }
        decoder->libraryState[0] = nullptr;
        decoder->libraryState[1] = nullptr;
    }

    int JpegReadHeaderC(JpegDecoder* decoder, jpeg_decompress_struct* cinfo, JpegErrorManager* errors, JpegSource* src)
    {
        // jpeg_std_error fills in the defaults, so it must come before the overrides below. The
        // error manager has to be attached before jpeg_CreateDecompress, which can itself report
        // an error.
        cinfo->err = jpeg_std_error(&errors->manager);
        errors->manager.error_exit = JpegErrorExit;
        errors->manager.output_message = JpegOutputMessage;
        errors->manager.emit_message = JpegEmitMessage;
        errors->what = "decode";
        // Set before the first call that may end in JpegErrorExit. The caller frees the state when
        // this returns 0.
        if (setjmp(errors->jump))
            return 0;
        jpeg_CreateDecompress(cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
        // The source is attached after creation, because jpeg_CreateDecompress clears the struct
        // except for a few fields.
        src->decoder = decoder;
        src->manager.init_source = JpegInitSource;
        src->manager.fill_input_buffer = JpegFillInput;
        src->manager.skip_input_data = JpegSkipInput;
        src->manager.resync_to_restart = jpeg_resync_to_restart;
        src->manager.term_source = JpegTermSource;
        src->manager.next_input_byte = nullptr;
        // Starting with an empty buffer makes libjpeg call JpegFillInput for the first byte, so
        // nothing is read before jpeg_read_header.
        src->manager.bytes_in_buffer = 0;
        cinfo->src = &src->manager;
        if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK || cinfo->image_height == 0)
            return 0;
        decoder->width = cinfo->image_width;
        decoder->height = cinfo->image_height;
        return 1;
    }

    int JpegReadImageC(jpeg_decompress_struct* cinfo, JpegErrorManager* errors, uint8_t* destination, int rowBytes, int flip, int format)
    {
        // Replaces the target left by JpegReadHeaderC, whose frame is gone. Skipping this would
        // make a later error jump into a function that has already returned.
        if (setjmp(errors->jump))
            return 0;
        J_COLOR_SPACE space;
        if (format == (int)TextureFormat::RGB24)
            space = JCS_RGB;
        else if (format == (int)TextureFormat::RGBA32)
            space = JCS_EXT_RGBA;
        else if (format == (int)TextureFormat::ARGB32)
            space = JCS_EXT_ARGB;
        else if (format == (int)TextureFormat::BGR24)
            space = JCS_EXT_BGR;
        else if (format == (int)TextureFormat::BGRA32)
            space = JCS_EXT_BGRA;
        else
            return 0;
        // Must be set between reading the header and starting decompression. The EXT layouts are
        // libjpeg-turbo extensions, and those with an alpha byte fill it with 0xFF.
        cinfo->out_color_space = space;
        jpeg_start_decompress(cinfo);
        const JDIMENSION height = cinfo->output_height;
        while (cinfo->output_scanline < height)
        {
            const JDIMENSION y = cinfo->output_scanline;
            // libjpeg advances output_scanline as it delivers rows. With flip and a height of 4,
            // scanline 0 goes to row 3.
            JSAMPROW row = destination + (size_t)(flip ? height - 1 - y : y) * (size_t)rowBytes;
            jpeg_read_scanlines(cinfo, &row, 1);
        }
        jpeg_finish_decompress(cinfo);
        // A complete stream ends at its own marker; one cut short ends at the added one.
        const JpegSource* src = (const JpegSource*)cinfo->src;
        // Take a final fill of 1000 bytes, with the added marker ending at 1002. A complete stream
        // stops at or before 1000 and passes; one cut short has to consume the added marker, stops
        // at 1002 and is flagged for ReadImage to reject.
        if (src->addedMarkerEnd != nullptr && src->manager.next_input_byte >= src->addedMarkerEnd)
            src->decoder->truncated = true;
        return 1;
    }

    struct JpegDestination
    {
        jpeg_destination_mgr manager;
        dynamic_array<uint8_t>* output;
        ImageOutputAppendFunction append;
        JOCTET* buffer;
        size_t lastBytes;
    };

    void JpegInitDestination(j_compress_ptr cinfo)
    {
        JpegDestination* dst = (JpegDestination*)cinfo->dest;
        dst->manager.next_output_byte = dst->buffer;
        dst->manager.free_in_buffer = kJpegDestinationBufferBytes;
    }

    // libjpeg calls this when the buffer is full and expects all of it to be written, whatever
    // free_in_buffer says at that moment. The pointers are then reset to reuse the buffer.
    boolean JpegEmptyOutput(j_compress_ptr cinfo)
    {
        JpegDestination* dst = (JpegDestination*)cinfo->dest;
        dst->append(*dst->output, dst->buffer, kJpegDestinationBufferBytes);
        dst->manager.next_output_byte = dst->buffer;
        dst->manager.free_in_buffer = kJpegDestinationBufferBytes;
        return TRUE;
    }

    // Only records the size of the last, partly filled buffer; JpegWriteC appends it after
    // jpeg_finish_compress. With 60000 bytes still free, 65535 - 60000 = 5535 are left to write.
    void JpegTermDestination(j_compress_ptr cinfo)
    {
        JpegDestination* dst = (JpegDestination*)cinfo->dest;
        dst->lastBytes = kJpegDestinationBufferBytes - dst->manager.free_in_buffer;
    }

    int JpegWriteC(jpeg_compress_struct* cinfo, JpegErrorManager* errors, JpegDestination* dst, const uint8_t* pixels,
        int width, int height, int rowBytes, int quality)
    {
        cinfo->err = jpeg_std_error(&errors->manager);
        errors->manager.error_exit = JpegErrorExit;
        errors->manager.output_message = JpegOutputMessage;
        errors->manager.emit_message = JpegEmitMessage;
        errors->what = "encode";
        if (setjmp(errors->jump))
        {
            // Also works when creation itself failed, because WriteJPEGImage zeroed the struct and
            // libjpeg skips a missing memory manager. Buffers already appended are left for the
            // caller to drop.
            jpeg_destroy_compress(cinfo);
            return 0;
        }
        jpeg_CreateCompress(cinfo, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
        dst->manager.init_destination = JpegInitDestination;
        dst->manager.empty_output_buffer = JpegEmptyOutput;
        dst->manager.term_destination = JpegTermDestination;
        cinfo->dest = &dst->manager;
        cinfo->image_width = (JDIMENSION)width;
        cinfo->image_height = (JDIMENSION)height;
        cinfo->input_components = 3;
        // The input colour space must be known before jpeg_set_defaults, which derives the file's
        // colour space and sampling from it.
        cinfo->in_color_space = JCS_RGB;
        jpeg_set_defaults(cinfo);
        // libjpeg limits quality to 1 to 100 itself. FALSE allows quantiser steps above 255 at
        // very low qualities instead of holding them to the baseline range.
        jpeg_set_quality(cinfo, quality, FALSE);
        jpeg_start_compress(cinfo, TRUE);
        for (int y = height - 1; y >= 0; --y)
        {
            JSAMPROW row = (JSAMPROW)(pixels + (size_t)y * rowBytes);
            jpeg_write_scanlines(cinfo, &row, 1);
        }
        jpeg_finish_compress(cinfo);
        dst->append(*dst->output, dst->buffer, dst->lastBytes);
        jpeg_destroy_compress(cinfo);
        return 1;
    }
}

JpegDecoder::~JpegDecoder()
{
    ReleaseJpegState(this);
}

// Makes the three blocks the decoder needs and hands them to libraryState, from where
// ReleaseJpegState frees them. They live until ReadImage or the destructor, as libjpeg keeps
// pointers into them between the two calls.
bool JpegDecoder::ReadHeader()
{
    if (failed)
        return false;
    ReleaseJpegState(this);
    truncated = false;
    jpeg_decompress_struct* cinfo = (jpeg_decompress_struct*)ZOLVA_MALLOC_NULL(kMemTexture, sizeof(jpeg_decompress_struct));
    JpegErrorManager* errors = (JpegErrorManager*)ZOLVA_MALLOC_NULL(kMemTexture, sizeof(JpegErrorManager));
    JpegSource* src = (JpegSource*)ZOLVA_MALLOC_NULL(kMemTexture, sizeof(JpegSource));
    // Nothing is in libraryState yet, so whichever allocations succeeded are freed one by one
    // here.
    if (cinfo == nullptr || errors == nullptr || src == nullptr)
    {
        if (cinfo != nullptr)
            ZOLVA_FREE(kMemTexture, cinfo);
        if (errors != nullptr)
            ZOLVA_FREE(kMemTexture, errors);
        if (src != nullptr)
            ZOLVA_FREE(kMemTexture, src);
        Fail();
        return false;
    }
    // Zeroing lets jpeg_destroy_decompress run even if creation never completed. For the source,
    // just the part ahead of the 64 KiB buffer is cleared, since each fill overwrites the buffer
    // before it is read.
    std::memset(cinfo, 0, sizeof(*cinfo));
    std::memset(errors, 0, sizeof(*errors));
    std::memset(src, 0, offsetof(JpegSource, buffer));
    // Linked before the state is stored, so that ReleaseJpegState can reach all three blocks from
    // the two slots.
    errors->source = src;
    libraryState[0] = cinfo;
    libraryState[1] = errors;
    if (JpegReadHeaderC(this, cinfo, errors, src) == 0)
    {
        ReleaseJpegState(this);
        Fail();
        return false;
    }
    return true;
}

// Like the PNG version, this uses up the state: another image needs another successful ReadHeader.
// The destination may hold pixels even when the result is false, for instance after a truncated
// stream.
bool JpegDecoder::ReadImage(void* destination, int rowBytes, bool flip, TextureFormat format)
{
    jpeg_decompress_struct* cinfo = (jpeg_decompress_struct*)libraryState[0];
    if (failed || cinfo == nullptr || destination == nullptr)
    {
        ReleaseJpegState(this);
        Fail();
        return false;
    }
    const int ok = JpegReadImageC(cinfo, (JpegErrorManager*)libraryState[1], (uint8_t*)destination, rowBytes, flip ? 1 : 0, (int)format);
    ReleaseJpegState(this);
    // A stream that ran out before its image did still decodes to the end (the source supplies
    // the end marker), but what it gives is not the picture: report it and fail.
    if (ok && truncated)
        ErrorString("Could not decode JPEG data: the data ends before the image does.");
    if (!ok || truncated)
    {
        Fail();
        return false;
    }
    return true;
}

// Expects three bytes per pixel in R, G, B order, bottom row first. The work structs and the
// buffer are allocated here, not in JpegWriteC, so an error jump there cannot leak them.
bool WriteJPEGImage(const void* pixels, int width, int height, int rowBytes, int quality,
    dynamic_array<uint8_t>& output, ImageOutputAppendFunction append)
{
    if (pixels == nullptr || width <= 0 || height <= 0 || append == nullptr)
        return false;
    jpeg_compress_struct* cinfo = (jpeg_compress_struct*)ZOLVA_MALLOC_NULL(kMemTempAlloc, sizeof(jpeg_compress_struct));
    JpegErrorManager* errors = (JpegErrorManager*)ZOLVA_MALLOC_NULL(kMemTempAlloc, sizeof(JpegErrorManager));
    JpegDestination* dst = (JpegDestination*)ZOLVA_MALLOC_NULL(kMemTempAlloc, sizeof(JpegDestination));
    JOCTET* buffer = (JOCTET*)ZOLVA_MALLOC_NULL(kMemTempAlloc, kJpegDestinationBufferBytes);
    int ok = 0;
    if (cinfo != nullptr && errors != nullptr && dst != nullptr && buffer != nullptr)
    {
        std::memset(cinfo, 0, sizeof(*cinfo));
        std::memset(errors, 0, sizeof(*errors));
        std::memset(dst, 0, sizeof(*dst));
        dst->output = &output;
        dst->append = append;
        dst->buffer = buffer;
        ok = JpegWriteC(cinfo, errors, dst, (const uint8_t*)pixels, width, height, rowBytes, quality);
    }
    if (buffer != nullptr)
        ZOLVA_FREE(kMemTempAlloc, buffer);
    if (dst != nullptr)
        ZOLVA_FREE(kMemTempAlloc, dst);
    if (errors != nullptr)
        ZOLVA_FREE(kMemTempAlloc, errors);
    if (cinfo != nullptr)
        ZOLVA_FREE(kMemTempAlloc, cinfo);
    return ok != 0;
}

// ---------------------------------------------------------------------------------------------
// Image encoders

namespace
{
    // The image in format, converted into converted when it has another one.
    const ImageRef* ImageInFormat(const ImageRef& image, TextureFormat format, OwnedImage& converted)
    {
        if (image.GetFormat() == format)
            return &image;
        // The result may point at converted, so the caller has to keep that object alive while
        // using it. Null comes back when no buffer could be made for the new format and size.
        converted.Reformat(image.width, image.height, format, false);
        if (converted.IsEmpty())
            return nullptr;
        converted.BlitFrom(image, kImageBlitCopy);
        return &converted;
    }
}

bool EncodeImageToPNG(const ImageRef& image, dynamic_array<uint8_t>& output)
{
    if (image.IsEmpty())
        return false;
    // Alpha is kept only for formats that have it; the others save a quarter of the raw data by
    // going out as RGB24.
    const TextureFormat target = HasAlphaTextureFormat(image.GetFormat()) ? TextureFormat::RGBA32 : TextureFormat::RGB24;
    OwnedImage converted;
    const ImageRef* source = ImageInFormat(image, target, converted);
    if (source == nullptr)
        return false;
    // The encoded file is appended after existing content. This size marks where it starts and is
    // what the output returns to on failure.
    const size_t before = output.size();
    output.reserve(before + 4096);
    // A writer that fails part-way leaves a broken file behind: drop it rather than hand it on.
    if (!WritePNGImage(source->data, source->width, source->height, source->rowBytes, target, output, AppendImageOutput))
    {
        output.resize_uninitialized(before);
        return false;
    }
    return !output.empty();
}

bool EncodeImageToJPG(const ImageRef& image, dynamic_array<uint8_t>& output, int quality)
{
    if (image.IsEmpty())
        return false;
    OwnedImage converted;
    // JPEG has no alpha channel, so images with alpha lose it in this conversion.
    const ImageRef* source = ImageInFormat(image, TextureFormat::RGB24, converted);
    if (source == nullptr)
        return false;
    const size_t before = output.size();
    if (!WriteJPEGImage(source->data, source->width, source->height, source->rowBytes, quality, output, AppendImageOutput))
    {
        output.resize_uninitialized(before);
        return false;
    }
    return !output.empty();
}

bool EncodeImageToEXR(const ImageRef& image, dynamic_array<uint8_t>& output, int flags)
{
    if (image.IsEmpty())
        return false;
    const TextureFormat format = image.GetFormat();
    // Float images pass through unconverted. Other formats are widened to float, with four
    // channels if they have alpha and three if not.
    const TextureFormat target = (format == TextureFormat::RGBAFloat || format == TextureFormat::RGBFloat)
        ? format
        : (HasAlphaTextureFormat(format) ? TextureFormat::RGBAFloat : TextureFormat::RGBFloat);
    OwnedImage converted;
    const ImageRef* source = ImageInFormat(image, target, converted);
    if (source == nullptr)
        return false;

    const int channels = target == TextureFormat::RGBAFloat ? 4 : 3;
    const size_t pixelCount = (size_t)source->width * source->height;
    // Channel arrays in the file's order: A (with alpha), B, G, R.
    float* planes = (float*)ZOLVA_MALLOC_NULL(kMemTempAlloc, sizeof(float) * pixelCount * channels);
    EXRChannelInfo* channelInfo = (EXRChannelInfo*)ZOLVA_MALLOC_NULL(kMemTempAlloc, sizeof(EXRChannelInfo) * channels);
    // Two halves of channels entries each: first the type of the data in memory, then the type
    // wanted in the file. For three channels that is indices 0 to 2 and 3 to 5.
    int* pixelTypes = (int*)ZOLVA_MALLOC_NULL(kMemTempAlloc, sizeof(int) * channels * 2);
    bool ok = false;
    if (planes != nullptr && channelInfo != nullptr && pixelTypes != nullptr)
    {
        const char* names = channels == 4 ? "ABGR" : "BGR";
        // Source component of each file channel (pixels are R, G, B[, A] floats).
        const int components[4] = {channels == 4 ? 3 : 2, channels == 4 ? 2 : 1, channels == 4 ? 1 : 0, 0};
        unsigned char* images[4];
        for (int c = 0; c < channels; ++c)
        {
            float* plane = planes + pixelCount * c;
            images[c] = (unsigned char*)plane;
            size_t i = 0;
            // Splits the interleaved pixels into one full plane per channel, top picture row
            // first. With four channels, plane 1 is B, component 2, so x = 5 reads float 5 x 4 + 2
            // = 22 of the row.
            for (int y = source->height - 1; y >= 0; --y)
            {
                const float* row = (const float*)source->GetRowPtr(y);
                for (int x = 0; x < source->width; ++x)
                    plane[i++] = row[x * channels + components[c]];
            }
            // Clearing the struct also ends the one-letter name with a zero.
            std::memset(&channelInfo[c], 0, sizeof(EXRChannelInfo));
            channelInfo[c].name[0] = names[c];
            pixelTypes[c] = TINYEXR_PIXELTYPE_FLOAT;
            // tinyexr converts from the first type to this one on saving: half floats by default,
            // at half the size but with less range and precision.
            pixelTypes[channels + c] = (flags & kEXRFlagOutputAsFloat) ? TINYEXR_PIXELTYPE_FLOAT : TINYEXR_PIXELTYPE_HALF;
        }

        EXRHeader header;
        InitEXRHeader(&header);
        EXRImage exrImage;
        InitEXRImage(&exrImage);
        exrImage.num_channels = channels;
        exrImage.images = images;
        exrImage.width = source->width;
        exrImage.height = source->height;
        header.num_channels = channels;
        // The header and image merely borrow the arrays made here. They are freed below with the
        // allocator they came from, not through tinyexr's own release functions.
        header.channels = channelInfo;
        header.pixel_types = pixelTypes;
        header.requested_pixel_types = pixelTypes + channels;
        // If several compression flags are set, the first match wins: ZIP, then RLE, then PIZ.
        if (flags & kEXRFlagCompressZIP)
            header.compression_type = TINYEXR_COMPRESSIONTYPE_ZIP;
        else if (flags & kEXRFlagCompressRLE)
            header.compression_type = TINYEXR_COMPRESSIONTYPE_RLE;
        else if (flags & kEXRFlagCompressPIZ)
            header.compression_type = TINYEXR_COMPRESSIONTYPE_PIZ;
        else
            header.compression_type = TINYEXR_COMPRESSIONTYPE_NONE;

        unsigned char* memory = nullptr;
        const char* error = nullptr;
        const size_t size = SaveEXRImageToMemory(&exrImage, &header, &memory, &error);
        // Output is touched only once the whole file exists in memory, so a failed save needs no
        // trimming as in the PNG and JPEG encoders.
        if (size != 0 && memory != nullptr)
        {
            AppendImageOutput(output, memory, size);
            ok = !output.empty();
        }
        // tinyexr allocates this block with malloc, so it goes back through free and not through
        // the engine's allocator.
        if (memory != nullptr)
            free(memory);
        if (error != nullptr)
            FreeEXRErrorMessage(error);
    }
    if (planes != nullptr)
        ZOLVA_FREE(kMemTempAlloc, planes);
    if (channelInfo != nullptr)
        ZOLVA_FREE(kMemTempAlloc, channelInfo);
    if (pixelTypes != nullptr)
        ZOLVA_FREE(kMemTempAlloc, pixelTypes);
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Module registration

namespace
{
    // Carries just a name, with a null pointer and a zero count; the callbacks passed along with
    // it are empty as well.
    const ModuleTable kImageConversionModuleTable = {"ImageConversion", nullptr, 0};
    void ImageConversionModuleNothing(void*) {}

    void RegisterImageConversionModule(ModuleManager& manager)
    {
        manager.RegisterModule(&kImageConversionModuleTable, &ImageConversionModuleNothing, &ImageConversionModuleNothing,
            &ImageConversionModuleNothing);
    }

    // The constructor of the global below runs during static initialisation and only queues the
    // function. RegisterImageConversionModule itself is called later, with the manager passed in.
    struct ImageConversionModuleRegistration
    {
        ImageConversionModuleRegistration() { AddStaticModuleRegistration(&RegisterImageConversionModule); }
    } gImageConversionModuleRegistration;
}

// Registers directly with the current manager, without going through the queued static
// registration.
void ImageConversionModule::Register()
{
    RegisterImageConversionModule(ModuleManager::Get());
}

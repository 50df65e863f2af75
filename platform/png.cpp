/*
 * Turns a PNG held in memory into 8-bit RGBA rows with libpng. After checking the signature,
 * decodepng asks for the conversions that lead to four bytes a pixel and reads straight into the
 * caller's buffer. libpng pulls its input through readfrommemory; a failure there or in libpng
 * itself goes through onerror back to the setjmp, where one cleanup serves them.
 */
#include "platform/png.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace platform {

namespace {
struct Source {
    const unsigned char* data;
    std::size_t size;
    std::size_t pos;
};

void readfrommemory(png_structp png, png_bytep out, png_size_t count)
{
    auto* src = static_cast<Source*>(png_get_io_ptr(png));
    // pos stays at or below size, so the subtraction cannot wrap. With size 100 and pos 90, a
    // request for 10 passes and one for 11 fails.
    if (count > src->size - src->pos)
        png_error(png, "image data ends early");
    std::memcpy(out, src->data + src->pos, count);
    src->pos += count;
}

void onerror(png_structp png, png_const_charp message)
{
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = message;
    // libpng's error handler must not return; the message is stored before the jump.
    png_longjmp(png, 1);
}

void onwarning(png_structp, png_const_charp) {}
} // namespace

bool decodepng(const unsigned char* data, std::size_t size, Pixels& out, std::string& error)
{
    out = Pixels{};
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) {
        error = "not a PNG file";
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, onerror, onwarning);
    if (!png) {
        error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        error = "out of memory";
        return false;
    }
    Source src{data, size, 8};
    // Row pointers live outside the jump so that a failed decode frees them.
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        out = Pixels{};
        return false;
    }
    png_set_read_fn(png, &src, readfrommemory);
    // Matches src.pos starting at 8: without it libpng would look for the signature in the first
    // chunk.
    png_set_sig_bytes(png, 8);
    // Larger images fail in png_read_info, before the pixels are allocated; the largest accepted
    // takes 8192 * 8192 * 4 bytes, 256 MiB.
    png_set_user_limits(png, 8192, 8192);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, nullptr, nullptr, nullptr);
    png_set_strip_16(png);
    png_set_packing(png);
    if (colour == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The row pointers step by width * 4, so a longer row would overrun the buffer. At width 3 a
    // row must have 12 bytes, and row 2 starts at byte 24.
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4)
        png_error(png, "unexpected row layout");
    out.width = int(width);
    out.height = int(height);
    out.rgba.resize(std::size_t(width) * height * 4);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = out.rgba.data() + std::size_t(y) * width * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace platform

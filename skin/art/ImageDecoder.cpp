// PNG through libpng's simplified reader, which catches its own errors; JPEG through libjpeg
// with an error handler that jumps back out of the library.
#include "skin/art/ImageDecoder.h"

#include "skin/art/ImageHeader.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace halvek::drums::skin
{
namespace
{
// Turns PNG or JPEG bytes into premultiplied ARGB software images. decodeImageBytes first checks
// the size claimed in the header, then picks the reader by the PNG signature. Each reader checks
// the size its library reports once more before it allocates pixels, so a huge picture costs no
// pixel memory. Library errors come back as a null image.
bool sizeAllowed (unsigned width, unsigned height)
{
    return width >= 1 && height >= 1 && width <= unsigned (maxArtSide) && height <= unsigned (maxArtSide)
           && static_cast<long long> (width) * height <= maxArtPixels;
}

// libpng delivers colours not multiplied by alpha, while JUCE's ARGB pixels hold them multiplied.
// Rows are reached through getLinePointer because a line may be longer than its pixels.
void premultiplyRows (const juce::Image::BitmapData& pixels)
{
    for (int y = 0; y < pixels.height; ++y)
    {
        auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
        for (int x = 0; x < pixels.width; ++x)
            line[x].premultiply();
    }
}

juce::Image decodePng (std::string_view bytes)
{
    png_image png {};
    // libpng refuses the structure unless the version is set and the rest is zero before reading
    // begins.
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory (&png, bytes.data(), bytes.size()) == 0)
        return {};
    if (! sizeAllowed (png.width, png.height))
    {
        // Reading has begun, so libpng holds state that only a finished read would otherwise free.
        png_image_free (&png);
        return {};
    }
    // JUCE's ARGB pixels lie in memory as blue, green, red, alpha.
    png.format = PNG_FORMAT_BGRA;
    juce::Image image (juce::Image::ARGB, static_cast<int> (png.width), static_cast<int> (png.height), false,
                       juce::SoftwareImageType());
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    if (png_image_finish_read (&png, nullptr, pixels.data, pixels.lineStride, nullptr) == 0)
        return {}; // the reader frees its state on failure
    premultiplyRows (pixels);
    return image;
}

// The manager must stay the first member: libjpeg knows only the pointer to it, and jumpOut casts
// that pointer back to the whole structure.
struct JpegErrors
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, and its default handler ends the process.
void jumpOut (j_common_ptr info)
{
    std::longjmp (reinterpret_cast<JpegErrors*> (info->err)->jump, 1);
}

void stayQuiet (j_common_ptr) {}

// Only plain C objects live in this frame, so jumping back to setjmp skips no destructor; the
// pixels go to the caller's buffer.
bool readJpeg (std::string_view bytes, std::vector<unsigned char>& rgb, unsigned& width, unsigned& height)
{
    jpeg_decompress_struct info {};
    JpegErrors errors {};
    info.err = jpeg_std_error (&errors.manager);
    errors.manager.error_exit = jumpOut;
    errors.manager.output_message = stayQuiet;
    // Must come before the first libjpeg call that can fail. It answers 0 when set and 1 after a
    // jump; info began zeroed, so destroying it works even if creation failed.
    if (setjmp (errors.jump) != 0)
    {
        jpeg_destroy_decompress (&info);
        return false;
    }
    jpeg_create_decompress (&info);
    jpeg_mem_src (&info, reinterpret_cast<const unsigned char*> (bytes.data()), static_cast<unsigned long> (bytes.size()));
    if (jpeg_read_header (&info, TRUE) != JPEG_HEADER_OK || ! sizeAllowed (info.image_width, info.image_height))
    {
        jpeg_destroy_decompress (&info);
        return false;
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress (&info);
    width = info.output_width;
    height = info.output_height;
    // The buffer size and row offsets below count three bytes per pixel, so any other component
    // count is refused.
    if (info.output_components != 3 || ! sizeAllowed (width, height))
    {
        jpeg_destroy_decompress (&info);
        return false;
    }
    rgb.resize (static_cast<std::size_t> (width) * height * 3);
    while (info.output_scanline < info.output_height)
    {
        // libjpeg advances output_scanline as it delivers rows, which moves the target row and
        // ends the loop.
        JSAMPROW row = rgb.data() + static_cast<std::size_t> (info.output_scanline) * width * 3;
        jpeg_read_scanlines (&info, &row, 1);
    }
    jpeg_finish_decompress (&info);
    jpeg_destroy_decompress (&info);
    return true;
}

juce::Image decodeJpeg (std::string_view bytes)
{
    std::vector<unsigned char> rgb;
    unsigned width = 0, height = 0;
    if (! readJpeg (bytes, rgb, width, height))
        return {};
    juce::Image image (juce::Image::ARGB, static_cast<int> (width), static_cast<int> (height), false,
                       juce::SoftwareImageType());
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    const unsigned char* from = rgb.data();
    for (int y = 0; y < pixels.height; ++y)
    {
        auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
        // JPEG has no alpha; at 255 the premultiplied colours equal the plain ones.
        for (int x = 0; x < pixels.width; ++x, from += 3)
            line[x].setARGB (255, from[0], from[1], from[2]);
    }
    return image;
}
} // namespace

juce::Image decodeImageBytes (std::string_view bytes)
{
    if (! imageSizeAllowed (bytes))
        return {};
    if (bytes.starts_with ("\x89PNG\r\n\x1a\n"))
        return decodePng (bytes);
    return decodeJpeg (bytes);
}
} // namespace halvek::drums::skin

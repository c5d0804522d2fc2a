// Writes the seed corpus of the art fuzz target into the folder given as the argument: PNG and
// JPEG strips encoded by JUCE, each led by its frame-count byte.
#include <juce_graphics/juce_graphics.h>

#include <cstdio>

namespace
{
juce::Image strip (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour (static_cast<juce::uint8> (x * 40), static_cast<juce::uint8> (y * 20), 7,
                                                  static_cast<juce::uint8> (255 - y)));
    return image;
}

bool write (const juce::File& file, juce::uint8 lead, juce::ImageFileFormat& format, const juce::Image& image)
{
    juce::MemoryOutputStream out;
    out.writeByte (static_cast<char> (lead));
    return format.writeImageToStream (image, out) && file.replaceWithData (out.getData(), out.getDataSize());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: skin_art_seeds <corpus folder>\n");
        return 2;
    }
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();
    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;
    const bool ok = write (folder.getChildFile ("vertical.png"), 3, png, strip (4, 12))
                    && write (folder.getChildFile ("horizontal.png"), 0x44, png, strip (16, 5))
                    && write (folder.getChildFile ("strip.jpg"), 2, jpeg, strip (8, 8));
    return ok ? 0 : 1;
}

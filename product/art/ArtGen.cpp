// artgen OUTDIR: draws the product's own art with JUCE graphics and writes
//   OUTDIR/about.jpg       the About box's picture (792 x 722; a stage of drums under warm light)
//   OUTDIR/welcome.hmovie  the welcome movie: a drum kit whose heads pulse in turn, in the
//                          ".hmovie" container (20-byte header, length-prefixed JPEG frames)
//   OUTDIR/kit-NAME-large.jpg, kit-NAME-tile.jpg
//                          the Kit Manager's pictures of each product kit (1000 x 630 and
//                          520 x 306), the kit's stage in its own light: TeskGrande warm and
//                          gold, TeskGroove cool and blue
// The same inputs always give the same pictures; nothing is taken from outside.
#include "core/platform/ProgramArguments.h"
#include "core/platform/SafeFileWrite.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>

namespace
{
constexpr int movieWidth = 480, movieHeight = 270, movieFrames = 36, movieFps = 12;

struct Drum
{
    float x, y, r; // centre and radius, as fractions of the picture's width
    bool cymbal;
};

// One kit, seen from the front, in picture-width units.
const Drum kit[] = {
    {0.50f, 0.66f, 0.15f, false},  // kick
    {0.33f, 0.52f, 0.075f, false}, // snare
    {0.43f, 0.38f, 0.06f, false},  // rack tom 1
    {0.57f, 0.38f, 0.065f, false}, // rack tom 2
    {0.70f, 0.56f, 0.085f, false}, // floor tom
    {0.20f, 0.30f, 0.10f, true},   // hi-hat
    {0.36f, 0.18f, 0.12f, true},   // crash
    {0.78f, 0.24f, 0.13f, true},   // ride
};

// The light a stage is drawn in: the back wall, the pool on the floor and the shells.
struct Light
{
    juce::uint32 wall = 0xff1b1712, pool = 0xffc9a04a, shell = 0xff6e1f1a, litShell = 0xffb0433a;
};

// Draws the kit on a dark stage; `glow` (one value per drum, 0 to 1) lights the heads.
void drawStage (juce::Graphics& g, juce::Rectangle<float> area, const float* glow, float light,
                Light look = {})
{
    const float w = area.getWidth();
    juce::ColourGradient back (juce::Colour (look.wall), area.getCentreX(),
                               area.getY() + area.getHeight() * 0.3f, juce::Colour (0xff050506), area.getX(),
                               area.getBottom(), true);
    g.setGradientFill (back);
    g.fillRect (area);

    // A pool of warm light on the floor.
    juce::ColourGradient pool (juce::Colour (look.pool).withAlpha (0.22f + 0.1f * light), area.getCentreX(),
                               area.getY() + area.getHeight() * 0.8f, juce::Colours::transparentBlack,
                               area.getCentreX() + w * 0.45f, area.getY() + area.getHeight() * 0.8f, true);
    g.setGradientFill (pool);
    g.fillEllipse (area.getX() + w * 0.05f, area.getY() + area.getHeight() * 0.62f, w * 0.9f,
                   area.getHeight() * 0.36f);

    for (std::size_t i = 0; i < std::size (kit); ++i)
    {
        const auto& d = kit[i];
        const float cx = area.getX() + d.x * w, cy = area.getY() + d.y * area.getHeight(), r = d.r * w;
        const float lit = juce::jlimit (0.0f, 1.0f, glow[i]);
        if (d.cymbal)
        {
            const auto bronze = juce::Colour (0xffb88a3a).interpolatedWith (juce::Colour (0xfff3d9a0), lit);
            g.setColour (bronze.withAlpha (0.85f));
            g.fillEllipse (cx - r, cy - r * 0.18f, 2 * r, r * 0.36f);
            g.setColour (juce::Colour (0xff2a2520));
            g.drawLine (cx, cy, cx, cy + r * 1.6f, std::max (1.0f, w * 0.004f));
            continue;
        }
        const auto shell =
            juce::Colour (look.shell).interpolatedWith (juce::Colour (look.litShell), lit * 0.6f);
        g.setColour (shell);
        g.fillEllipse (cx - r, cy - r, 2 * r, 2 * r);
        const auto head = juce::Colour (0xffd8d2c4).interpolatedWith (juce::Colours::white, lit);
        g.setColour (head.withAlpha (0.9f));
        g.fillEllipse (cx - r * 0.82f, cy - r * 0.82f, r * 1.64f, r * 1.64f);
        g.setColour (juce::Colour (0xffc9a04a).withAlpha (0.25f + 0.6f * lit));
        g.drawEllipse (cx - r * 0.9f, cy - r * 0.9f, r * 1.8f, r * 1.8f, std::max (1.0f, w * 0.006f));
    }
}

juce::MemoryBlock jpeg (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat format;
    format.setQuality (0.85f);
    if (!format.writeImageToStream (image, out))
        return {};
    return out.getMemoryBlock();
}

void putU32 (juce::MemoryOutputStream& out, std::uint32_t v)
{
    out.writeInt ((int)v); // JUCE writes little-endian
}

juce::MemoryBlock welcomeMovie()
{
    juce::MemoryOutputStream out;
    out.write ("HMV1", 4);
    putU32 (out, movieFrames);
    putU32 (out, movieFps);
    putU32 (out, movieWidth);
    putU32 (out, movieHeight);
    for (int f = 0; f < movieFrames; ++f)
    {
        juce::Image frame (juce::Image::RGB, movieWidth, movieHeight, true, juce::SoftwareImageType());
        juce::Graphics g (frame);
        float glow[std::size (kit)];
        const float phase = (float)f / (float)movieFrames;
        for (std::size_t i = 0; i < std::size (kit); ++i)
        {
            // Each drum is struck once per loop, in kit order, and rings out.
            const float since = std::fmod (phase - (float)i / (float)std::size (kit) + 1.0f, 1.0f);
            glow[i] = std::exp (-since * 9.0f);
        }
        drawStage (g, frame.getBounds().toFloat(), glow,
                   0.5f + 0.5f * std::sin (phase * juce::MathConstants<float>::twoPi));
        const auto bytes = jpeg (frame);
        putU32 (out, (std::uint32_t)bytes.getSize());
        out.write (bytes.getData(), bytes.getSize());
    }
    return out.getMemoryBlock();
}

juce::Image aboutPicture()
{
    juce::Image picture (juce::Image::RGB, 792, 722, true, juce::SoftwareImageType());
    juce::Graphics g (picture);
    g.fillAll (juce::Colour (0xff08080a));
    // Only the region (84, 225, 681 x 386) is shown; the stage fills it.
    const float glow[std::size (kit)] = {0.3f, 0.8f, 0.2f, 0.2f, 0.4f, 0.6f, 0.9f, 0.5f};
    drawStage (g, juce::Rectangle<float> (84.0f, 225.0f, 681.0f, 386.0f), glow, 1.0f);
    return picture;
}

// A kit's picture at a size: its stage filling the frame, lit in the kit's colours.
juce::Image kitPicture (bool grande, int width, int height)
{
    juce::Image picture (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (picture);
    const Light look = grande ? Light{0xff1d1610, 0xffd9a845, 0xff7a2418, 0xffc0503a}
                              : Light{0xff0f1620, 0xff5a9ad0, 0xff1c3a5e, 0xff3a78b0};
    const float glow[std::size (kit)] = {
        0.5f, grande ? 0.9f : 0.3f, 0.2f, 0.3f, grande ? 0.3f : 0.8f, 0.7f, 0.6f, 0.4f};
    // The stage is drawn a little wider than the frame, so the kit sits large in it.
    const float stageWidth = (float)width * 0.9f, stageHeight = stageWidth * 630.0f / 1000.0f;
    g.fillAll (juce::Colour (look.wall));
    drawStage (g,
               juce::Rectangle<float> (((float)width - stageWidth) / 2.0f,
                                       ((float)height - stageHeight) / 2.0f, stageWidth, stageHeight),
               glow, 0.8f, look);
    return picture;
}

bool writeFile (const juce::File& file, const juce::MemoryBlock& bytes)
{
    if (bytes.isEmpty())
    {
        std::cerr << file.getFullPathName() << ": nothing to write\n";
        return false;
    }
    if (const auto written = halvek::platform::replaceFileSafely (file, bytes.getData(), bytes.getSize());
        written.failed())
    {
        std::cerr << written.getErrorMessage() << "\n";
        return false;
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    constexpr const char* usage = "usage: artgen OUTDIR";
    if (const int code = halvek::platform::checkProgramArguments (argc, argv, {usage}); code >= 0)
        return code;
    if (argc != 2)
    {
        std::cerr << usage << "\n";
        return 1;
    }
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    if (!folder.createDirectory())
    {
        std::cerr << folder.getFullPathName() << ": cannot create\n";
        return 1;
    }
    const bool ok =
        writeFile (folder.getChildFile ("about.jpg"), jpeg (aboutPicture())) &&
        writeFile (folder.getChildFile ("welcome.hmovie"), welcomeMovie()) &&
        writeFile (folder.getChildFile ("kit-TeskGrande-large.jpg"), jpeg (kitPicture (true, 1000, 630))) &&
        writeFile (folder.getChildFile ("kit-TeskGrande-tile.jpg"), jpeg (kitPicture (true, 520, 306))) &&
        writeFile (folder.getChildFile ("kit-TeskGroove-large.jpg"), jpeg (kitPicture (false, 1000, 630))) &&
        writeFile (folder.getChildFile ("kit-TeskGroove-tile.jpg"), jpeg (kitPicture (false, 520, 306)));
    return ok ? 0 : 1;
}

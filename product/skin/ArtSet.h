// The image strips of the product skin: what each one is (read from the skin template's "_art"
// table and its name plates), drawn at a pixel density and written as PNG files with the image
// table that names them.
#pragma once

#include "product/skin/ArtPainters.h"

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

namespace kiru::skinart
{
struct ArtSpec
{
    std::string name;     // image-table name; the file is name + ".png"
    juce::String look;    // which painter draws it
    int width = 0;        // one frame, in canvas units
    int height = 0;
    int frames = 1;       // stacked top to bottom
    juce::var options;    // the look's own settings (glyph, colour, panels...)
};

// Every image the template describes: the "_art" entries in order, then one name plate per entry
// of "_labels" ("label." + id) at the "_labelSize". Throws std::runtime_error ("_art.name:
// problem") on an entry without a known look, a size or a sane frame count.
std::vector<ArtSpec> artSpecs (const juce::var& skinTemplate);

// One strip drawn at `density` pixels per canvas unit.
juce::Image drawArt (const ArtSpec&, const ArtPainters&, int density);

// Writes every strip as folder/name.png at `density` and folder/images.json, the image table
// for a skin "include". Throws std::runtime_error ("path: problem") when a file cannot be written.
void writeArt (const std::vector<ArtSpec>&, const ArtPainters&, int density, const juce::File& folder);
} // namespace kiru::skinart

// The product skin's image strips, drawn and written.
#include "product/skin/ArtSet.h"

#include "core/platform/SafeFileWrite.h"

#include <stdexcept>

namespace kiru::skinart
{
namespace
{
// The words an "_art" entry may give as its look. artSpecs refuses any other word, and paintFrame
// has one branch for each. A word added here without a branch there would pass the check and give
// fully transparent frames, since that chain has no final else.
const juce::StringArray looks { "knob", "fader", "cap", "button", "tab", "menu", "meter", "lamp", "panel", "background", "label" };

// Never returns, so the checks that call it need no return or else of their own.
[[noreturn]] void fail (const std::string& where, const std::string& what)
{
    throw std::runtime_error (where + ": " + what);
}

std::vector<Panel> panelsOf (const juce::var& list)
{
    std::vector<Panel> panels;
    // Anything that is not an array gives no panels, and an item with fewer than four values is
    // skipped without an error. The fifth value is optional: [10, 20, 300, 80, "Mix"] is a titled
    // area 300 wide and 80 high at (10, 20).
    if (const auto* items = list.getArray())
        for (const auto& item : *items)
            if (item.isArray() && item.size() >= 4)
                panels.push_back ({ { (float) item[0], (float) item[1], (float) item[2], (float) item[3] },
                                    item.size() > 4 ? item[4].toString() : juce::String() });
    return panels;
}

// Proportion of travel shown by frame i of n.
float travelOf (int frame, int frames)
{
    // Dividing by frames - 1 makes the last frame reach exactly 1: frame 127 of 128 gives 127 /
    // 127. A single frame would divide by zero, so it shows 0.
    return frames > 1 ? (float) frame / (float) (frames - 1) : 0.0f;
}

// Draws at the origin in canvas units, whichever frame it is. drawArt must have set the clip and
// the transform for that frame first.
void paintFrame (juce::Graphics& g, const ArtSpec& spec, const ArtPainters& paint, int frame)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, (float) spec.width, (float) spec.height);
    const auto& o = spec.options;
    const auto state = ButtonState::ofFrame (frame, spec.frames);
    // Two branches do more than pass the area on: a cap is inset by one unit on each side, so a 20
    // x 30 cap is drawn 18 x 28, and a lamp is dark in frame 0 and lit in every later one.
    if (spec.look == "knob")
        paint.knob (g, area, travelOf (frame, spec.frames), (bool) o.getProperty ("centred", false));
    else if (spec.look == "fader")
        paint.fader (g, area, travelOf (frame, spec.frames));
    else if (spec.look == "cap")
        paint.faderCap (g, area.reduced (1.0f));
    else if (spec.look == "button")
    {
        // A switch names the state it is in: "glyphOn" on its on frames, "glyph" on the others.
        const auto glyph =
            o.getProperty (state.on && o.hasProperty ("glyphOn") ? "glyphOn" : "glyph", {}).toString();
        paint.button (g, area, state, glyph, paint.role (o.getProperty ("colour", "accent").toString()));
    }
    else if (spec.look == "tab")
        paint.tab (g, area, state, o.getProperty ("text", {}).toString());
    else if (spec.look == "menu")
        paint.menu (g, area, state);
    else if (spec.look == "meter")
        paint.meter (g, area, travelOf (frame, spec.frames));
    else if (spec.look == "lamp")
        paint.lamp (g, area, frame > 0);
    else if (spec.look == "panel")
        paint.panel (g, area, o.getProperty ("title", {}).toString());
    else if (spec.look == "background")
        paint.background (g, area, panelsOf (o.getProperty ("panels", {})));
    else if (spec.look == "label")
        paint.label (g, area, o.getProperty ("text", {}).toString());
}
} // namespace

std::vector<ArtSpec> artSpecs (const juce::var& skinTemplate)
{
    std::vector<ArtSpec> specs;
    // Without an "_art" object the loop is skipped. The pointer outlives the temporary it is taken
    // from because the template still holds the object.
    if (auto* art = skinTemplate.getProperty ("_art", {}).getDynamicObject())
        for (const auto& [name, entry] : art->getProperties())
        {
            const auto where = "_art." + name.toString().toStdString();
            ArtSpec spec;
            spec.name = name.toString().toStdString();
            spec.look = entry.getProperty ("look", {}).toString();
            const auto size = entry.getProperty ("size", {});
            spec.frames = (int) entry.getProperty ("frames", 1);
            // The whole entry is kept, not a copy of chosen settings: the var shares the
            // template's object, and paintFrame reads its settings by name when it draws.
            spec.options = entry;
            if (! looks.contains (spec.look))
                fail (where, "unknown look '" + spec.look.toStdString() + "'");
            if (! size.isArray() || size.size() != 2 || (int) size[0] <= 0 || (int) size[1] <= 0)
                fail (where, "size must be [width, height] above 0");
            // The count also bounds the strip's height in drawArt: 128 frames of 60 units at
            // density 2 are already 15360 pixels.
            if (spec.frames < 1 || spec.frames > 128)
                fail (where, "frames must be 1 to 128");
            spec.width = (int) size[0];
            spec.height = (int) size[1];
            specs.push_back (std::move (spec));
        }
    const auto labelSize = skinTemplate.getProperty ("_labelSize", {});
    if (auto* labels = skinTemplate.getProperty ("_labels", {}).getDynamicObject())
    {
        // The size is demanded only here, so a template without name plates needs no "_labelSize".
        if (! labelSize.isArray() || labelSize.size() != 2)
            fail ("_labelSize", "expected [width, height]");
        for (const auto& [id, text] : labels->getProperties())
        {
            // Each plate needs an object of its own. A var holds its object by reference, so one
            // shared object would give every plate the last text.
            auto options = juce::var (new juce::DynamicObject());
            options.getDynamicObject()->setProperty ("text", text);
            // The "label." prefix is also written by labelImages in the composer; change both
            // together or the skin names images that do not exist.
            specs.push_back ({ "label." + id.toString().toStdString(), "label", (int) labelSize[0], (int) labelSize[1], 1, options });
        }
    }
    return specs;
}

juce::Image drawArt (const ArtSpec& spec, const ArtPainters& paint, int density)
{
    const int frameHeight = spec.height * density;
    // Starts fully transparent, so what a painter leaves untouched stays see-through. Three 40 x
    // 40 frames at density 2 make an 80 x 240 image.
    juce::Image image (juce::Image::ARGB, spec.width * density, frameHeight * spec.frames, true);
    juce::Graphics g (image);
    for (int frame = 0; frame < spec.frames; ++frame)
    {
        // Undoes the clip and transform after each frame. Without it the clips would intersect,
        // leaving nothing to draw in from the second frame on.
        juce::Graphics::ScopedSaveState keep (g);
        // Set before the scaling, so it is in pixels; it keeps a painter from spilling into the
        // neighbouring frames.
        g.reduceClipRegion (0, frame * frameHeight, spec.width * density, frameHeight);
        // Scales first, then moves by whole pixels: at density 2 with 40-unit frames, y = 10 in
        // frame 2 lands at 20 + 160 = 180.
        g.addTransform (juce::AffineTransform::scale ((float) density).translated (0.0f, (float) (frame * frameHeight)));
        paintFrame (g, spec, paint, frame);
    }
    return image;
}

void writeArt (const std::vector<ArtSpec>& specs, const ArtPainters& paint, int density, const juce::File& folder)
{
    if (! folder.createDirectory())
        fail (folder.getFullPathName().toStdString(), "cannot create the folder");
    auto table = juce::var (new juce::DynamicObject());
    for (const auto& spec : specs)
    {
        const auto file = folder.getChildFile (juce::String (spec.name) + ".png");
        juce::MemoryOutputStream out;
        juce::PNGImageFormat png;
        // Encoded in memory first, so a failed encoding leaves the file on disk as it was.
        if (! png.writeImageToStream (drawArt (spec, paint, density), out))
            fail (file.getFullPathName().toStdString(), "cannot encode the image");
        if (const auto written = halvek::platform::replaceFileSafely (file, out.getData(), out.getDataSize());
            written.failed())
            throw std::runtime_error (written.getErrorMessage().toStdString());
        auto entry = juce::var (new juce::DynamicObject());
        entry.getDynamicObject()->setProperty ("file", file.getFileName());
        if (spec.frames > 1)
            entry.getDynamicObject()->setProperty ("frames", spec.frames);
        table.getDynamicObject()->setProperty (juce::Identifier (spec.name), entry);
    }
    auto images = juce::var (new juce::DynamicObject());
    images.getDynamicObject()->setProperty ("images", table);
    const auto tableFile = folder.getChildFile ("images.json");
    // Written last, so the table never names an image of this run that is not yet on disk.
    if (const auto written = halvek::platform::replaceFileSafely (tableFile, juce::JSON::toString (images));
        written.failed())
        throw std::runtime_error (written.getErrorMessage().toStdString());
}
} // namespace kiru::skinart

// What the editor shell keeps of a read skin, and the seam through which skins are read and shown:
// the reader of "skin.json" files (the skin model's reader) and a maker of skin views (a
// placeholder view until the skin view is installed).
#pragma once

#include "skin/model/Skin.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace halvek
{
class ParamSet;
}

namespace halvek::drums
{
class KitSurface;
}

namespace halvek::drums::skin
{
class SkinViewBase;

// A read skin: the skin model and the questions the editor asks of it. Shared by every editor
// that shows it and safe to call from any thread; decoded artwork lives in the model's image
// table, whose entries guard their own pixels.
class SkinDocument
{
public:
    explicit SkinDocument (Skin model) : content (std::move (model)) {}

    const Skin& model() const { return content; }
    int canvasWidth() const { return content.canvasWidth; }
    int canvasHeight() const { return content.canvasHeight; }
    std::vector<std::string> pageIds() const;
    // The art names the pages show that the image table holds and that are not decoded yet (an
    // image another thread is decoding counts as not decoded).
    std::vector<std::string> undecodedArt (const std::vector<std::string>& pages) const;
    // Decodes the named images before it returns (off the message thread).
    void decodeArt (const std::vector<std::string>& names) const;
    // Drops every decoded image; the next warm-up decodes them again.
    void releaseArt() const;

private:
    const Skin content;
};

struct SkinLoad
{
    std::shared_ptr<const SkinDocument> skin; // never null once a load has finished
    std::vector<std::string> messages;        // problems met while reading ("where: what"), one per line
};

// Reads a "skin.json" (a plain file or an entry of a packed kit) with the skin model's reader.
// Never throws for bad content: what could not be read becomes a message. Any thread.
SkinLoad readSkinDocument (const juce::File& skinFile);

// How skins are read and shown. Read may throw; it runs on a loader thread.
struct SkinFormat
{
    std::function<SkinLoad (const juce::File& skinFile)> read;
    std::function<std::unique_ptr<SkinViewBase> (KitSurface&, ParamSet&, std::shared_ptr<const SkinDocument>)>
        makeView;
};

// The process-wide format; the skin system replaces its members at start-up (message thread,
// before any editor opens).
SkinFormat& skinFormat();

// An empty skin: no canvas, no pages.
std::shared_ptr<const SkinDocument> emptySkin();
} // namespace halvek::drums::skin

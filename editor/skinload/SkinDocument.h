// What the editor shell needs of a read skin, and the seam through which the skin format fills
// it: a reader of "skin.json" files and a maker of skin views. Until the skin format installs its
// own, a plain reader (canvas size and page ids) and a placeholder view stand in.
#pragma once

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

// A read skin. Shared by every editor that shows it, so everything here is safe to call from
// any thread; decoded artwork is the document's own cache, guarded by the document.
class SkinDocument
{
public:
    virtual ~SkinDocument() = default;
    virtual int canvasWidth() const = 0;
    virtual int canvasHeight() const = 0;
    virtual std::vector<std::string> pageIds() const = 0;
    // The art names the pages show that the image table holds and that are not decoded yet (an
    // image another thread is decoding counts as not decoded).
    virtual std::vector<std::string> undecodedArt (const std::vector<std::string>& pages) const = 0;
    // Decodes the named images before it returns (off the message thread).
    virtual void decodeArt (const std::vector<std::string>& names) const = 0;
    // Drops every decoded image; the next warm-up decodes them again.
    virtual void releaseArt() const = 0;
};

struct LoadResult
{
    std::shared_ptr<const SkinDocument> skin; // never null once a load has finished
    std::vector<std::string> messages;        // problems met while reading, one per line
};

// How skins are read and shown. Read may throw; it runs on a loader thread.
struct SkinFormat
{
    std::function<LoadResult (const juce::File& skinFile)> read;
    std::function<std::unique_ptr<SkinViewBase> (KitSurface&, ParamSet&, std::shared_ptr<const SkinDocument>)>
        makeView;
};

// The process-wide format; the skin system replaces its members at start-up (message thread,
// before any editor opens).
SkinFormat& skinFormat();

// An empty skin: no canvas, no pages.
std::shared_ptr<const SkinDocument> emptySkin();

// The stand-in reader: a JSON object with "width" and "height" and "pages" (objects with "id").
LoadResult readPlainSkin (const juce::File& skinFile);
} // namespace halvek::drums::skin

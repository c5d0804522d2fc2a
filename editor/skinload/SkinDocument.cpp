// The read skin over the skin model, the reader that makes one, and the process-wide format record.
#include "editor/skinload/SkinDocument.h"

#include "editor/skinload/PlaceholderSkinView.h"
#include "skin/art/ArtDecoding.h"
#include "skin/art/DecodedArt.h"
#include "skin/model/SkinReader.h"

namespace halvek::drums::skin
{
// Answers questions about a read skin from its model and builds the documents themselves.
// undecodedArt yields the names that decodeArt then takes, and releaseArt undoes that work.
// skinFormat holds the replaceable reader and view maker through which skins are loaded and shown.
std::vector<std::string> SkinDocument::pageIds() const
{
    std::vector<std::string> ids;
    for (const auto& page : content.pages)
        if (! page.id.empty())
            ids.push_back (page.id);
    return ids;
}

std::vector<std::string> SkinDocument::undecodedArt (const std::vector<std::string>& pages) const
{
    ArtNames names;
    for (const auto& page : pages)
        names.merge (pageArt (content, page));
    std::vector<std::string> undecoded;
    for (const auto& name : names)
    {
        // A name the image table lacks is left out, since there is nothing to decode for it.
        const auto found = content.images.find (name);
        if (found != content.images.end() && ! DecodedArt::isDecoded (found->second))
            undecoded.push_back (name);
    }
    return undecoded;
}

void SkinDocument::decodeArt (const std::vector<std::string>& names) const
{
    // The full qualification is needed: a plain decodeArt would find this member instead of the
    // free function.
    halvek::drums::skin::decodeArt (content, ArtNames (names.begin(), names.end()));
}

void SkinDocument::releaseArt() const
{
    releaseUnusedArt (content, {});
}

SkinLoad readSkinDocument (const juce::File& skinFile)
{
    auto read = loadSkin (skinFile);
    return {std::make_shared<const SkinDocument> (std::move (read.skin)), std::move (read.messages)};
}

std::shared_ptr<const SkinDocument> emptySkin()
{
    // Each call makes a new document, so an empty skin cannot be recognised by comparing pointers.
    return std::make_shared<const SkinDocument> (Skin{});
}

SkinFormat& skinFormat()
{
    static SkinFormat format{&readSkinDocument, [] (KitSurface&, ParamSet&, std::shared_ptr<const SkinDocument> skin)
                             { return std::unique_ptr<SkinViewBase> (new PlaceholderSkinView (std::move (skin))); }};
    return format;
}
} // namespace halvek::drums::skin

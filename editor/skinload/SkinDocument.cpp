// The stand-in skin document, its reader and the process-wide format record.
#include "editor/skinload/SkinDocument.h"

#include "editor/skinload/PlaceholderSkinView.h"
#include "kit/container/ReadKitFileText.h"

namespace halvek::drums::skin
{
namespace
{
class PlainSkin : public SkinDocument
{
public:
    PlainSkin (int w, int h, std::vector<std::string> pages) : width (w), height (h), pages (std::move (pages)) {}

    int canvasWidth() const override { return width; }
    int canvasHeight() const override { return height; }
    std::vector<std::string> pageIds() const override { return pages; }
    std::vector<std::string> undecodedArt (const std::vector<std::string>&) const override { return {}; }
    void decodeArt (const std::vector<std::string>&) const override {}
    void releaseArt() const override {}

private:
    const int width, height;
    const std::vector<std::string> pages;
};
} // namespace

std::shared_ptr<const SkinDocument> emptySkin()
{
    return std::make_shared<PlainSkin> (0, 0, std::vector<std::string>{});
}

LoadResult readPlainSkin (const juce::File& skinFile)
{
    const auto bytes = readKitFileText (skinFile);
    const auto path = skinFile.getFullPathName().toStdString();
    juce::var json;
    const auto parsed = juce::JSON::parse (bytes.toString(), json);
    if (parsed.failed() || ! json.isObject())
        return {emptySkin(), {path + ": not a skin description"}};

    std::vector<std::string> pages;
    LoadResult result;
    if (const auto* list = json["pages"].getArray())
        for (const auto& page : *list)
        {
            const auto id = page["id"].toString().toStdString();
            if (id.empty())
                result.messages.push_back (path + ": a page has no id");
            else
                pages.push_back (id);
        }
    const int w = json["width"], h = json["height"];
    if (w <= 0 || h <= 0)
        result.messages.push_back (path + ": no canvas size");
    result.skin = std::make_shared<PlainSkin> (w, h, std::move (pages));
    return result;
}

SkinFormat& skinFormat()
{
    static SkinFormat format{&readPlainSkin, [] (KitSurface&, ParamSet&, std::shared_ptr<const SkinDocument> skin)
                             { return std::unique_ptr<SkinViewBase> (new PlaceholderSkinView (std::move (skin))); }};
    return format;
}
} // namespace halvek::drums::skin

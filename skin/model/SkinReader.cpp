// The top level of a skin description: format, canvas, scale, includes, images, style, vars,
// pages and overlay.
#include "skin/model/SkinReader.h"

#include "skin/art/DecodedArt.h"
#include "skin/model/ElementReader.h"
#include "skin/model/SkinFiles.h"
#include "skin/model/SkinLimits.h"
#include "skin/model/SkinValues.h"

namespace halvek::drums::skin
{
namespace
{
// Turns the JSON text of a skin into the skin model, gathering problems as messages in one
// LoadResult that the readers pass along. loadSkin fetches the text and hands it with its parent
// folder to parseSkin, which works in a fixed order: canvas and scale, included images, the skin's
// own images, style, vars, pages and overlay. The order matters, because an image takes the scale
// when it is read, and the style and the page backgrounds look names up in the finished image
// table. Text that cannot be read or parsed ends the load; a bad value inside it is reported and
// reading goes on.
const std::vector<std::string> topKeys { "format", "version", "scale", "canvas", "include",
                                         "images", "style",   "vars",  "pages",  "overlay" };
const std::vector<std::string> imageKeys { "file", "frames", "horizontal" };
const std::vector<std::string> styleKeys { "font",       "menuBackground", "menuText",     "menuHighlight",
                                           "menuHighlightText", "valueText", "tempoBlink", "menuFontSize",
                                           "valueFontSize", "popupImage",  "popupHoldMs", "valuePopup" };
const std::vector<std::string> valuePopupKeys { "font",         "fill",          "border",      "text",
                                                "shadow",       "radius",        "borderWidth", "knobTextSize",
                                                "faderTextSize", "knobPadding",  "faderPadding", "minWidth",
                                                "arrow",        "gap",           "shadowOffset", "shadowBlur" };
const std::vector<std::string> pageKeys { "id", "background", "elements" };
const std::vector<std::string> layerKeys { "image", "offset", "visibleWhen" };

std::string missingFile (const juce::File& file)
{
    return "missing file " + file.getFullPathName().toStdString();
}

std::string leavesFolder (const std::string& path) { return "path leaves the skin folder: " + path; }

// A file named by the skin: inside the folder and present, or a message and nothing.
std::optional<juce::File> namedFile (LoadResult& result, const juce::File& root, const juce::File& base,
                                     const std::string& relative, const std::string& where)
{
    // The answer is also empty for an empty path, so an image spec with no "file" key gets the
    // same message as a path that leaves the folder. The existence test below runs only on a path
    // that resolveInside has accepted.
    const auto file = resolveInside (root, base, relative);
    if (! file)
    {
        addError (result, where, leavesFolder (relative));
        return std::nullopt;
    }
    if (! skinFileExists (*file))
    {
        addError (result, where, missingFile (*file));
        return std::nullopt;
    }
    return file;
}

void readFont (LoadResult& result, const juce::var& object, const juce::File& folder, const std::string& where,
               juce::File& font)
{
    // An absent key leaves the font as it was, with no message. A path that namedFile refuses
    // leaves it unchanged too, but with a message.
    if (hasKey (object, "font"))
        if (const auto file = namedFile (result, folder, folder, textOf (object, "font"), where))
            font = *file;
}

// A float of the style read into `target` when it lies within low..high (low itself excluded when
// `open`); otherwise a message, and the value stays as it was.
void readBounded (LoadResult& result, const juce::var& object, const char* key, const std::string& where,
                  float low, float high, bool open, float& target)
{
    // Starts from the current value, so that an absent key carries the default through the range
    // test and back into the target.
    float value = target;
    readFloat (object, key, value);
    // With low 0 and high 256, a value of 0 passes when open is false and is refused when it is
    // true; 256 passes either way.
    if ((open ? value > low : value >= low) && value <= high)
    {
        target = value;
        return;
    }
    addError (result, where + "." + key,
              "expected " + juce::String (low).toStdString() + (open ? " (not included)" : "") + " to " +
                  juce::String (high).toStdString());
}

void readValuePopup (LoadResult& result, const juce::var& object, const juce::File& folder, ValuePopup& popup)
{
    checkKeys (result, object, valuePopupKeys, "style.valuePopup");
    // Set as soon as the object exists, so an empty "valuePopup" object already counts as present
    // and uses the defaults for everything.
    popup.present = true;
    readFont (result, object, folder, "style.valuePopup.font", popup.font);
    popup.fill = readColour (object["fill"], popup.fill);
    popup.border = readColour (object["border"], popup.border);
    popup.text = readColour (object["text"], popup.text);
    popup.shadow = readColour (object["shadow"], popup.shadow);
    const std::string where = "style.valuePopup";
    // These measures may be 0, for example for no border or no gap, while the two text sizes below
    // exclude 0. Both kinds share the font size limit as their upper end.
    const auto length = [&] (const char* key, float& target)
    { readBounded (result, object, key, where, 0.0f, maxSkinFontSize, false, target); };
    length ("borderWidth", popup.borderWidth);
    length ("radius", popup.radius);
    readBounded (result, object, "knobTextSize", where, 0.0f, maxSkinFontSize, true, popup.knobTextSize);
    readBounded (result, object, "faderTextSize", where, 0.0f, maxSkinFontSize, true, popup.faderTextSize);
    length ("knobPadding", popup.knobPadding);
    length ("faderPadding", popup.faderPadding);
    length ("minWidth", popup.minWidth);
    length ("gap", popup.gap);
    length ("shadowOffset", popup.shadowOffset);
    length ("shadowBlur", popup.shadowBlur);
    // The two sizes are taken together or not at all: [10, 300] is refused because 300 is above
    // 256, and the width keeps its default as well. A value that is not an array of exactly two
    // numbers is passed over without a message.
    if (const auto& arrow = object["arrow"]; isNumberArray (arrow, 2))
    {
        const float w = toFloat (arrow[0]), h = toFloat (arrow[1]);
        if (w >= 0.0f && w <= maxSkinFontSize && h >= 0.0f && h <= maxSkinFontSize)
        {
            popup.arrowWidth = w;
            popup.arrowHeight = h;
        }
        else
            addError (result, where + ".arrow",
                      "expected two sizes of 0 to " + juce::String (maxSkinFontSize).toStdString());
    }
}

void readStyle (LoadResult& result, const juce::var& object, const juce::File& folder)
{
    auto& style = result.skin.style;
    checkKeys (result, object, styleKeys, "style");
    readFont (result, object, folder, "style.font", style.font);
    style.menuBackground = readColour (object["menuBackground"], style.menuBackground);
    style.menuText = readColour (object["menuText"], style.menuText);
    style.menuHighlight = readColour (object["menuHighlight"], style.menuHighlight);
    style.menuHighlightText = readColour (object["menuHighlightText"], style.menuHighlightText);
    style.valueText = readColour (object["valueText"], style.valueText);
    style.tempoBlink = readColour (object["tempoBlink"], style.tempoBlink);
    readBounded (result, object, "menuFontSize", "style", 0.0f, maxSkinFontSize, true, style.menuFontSize);
    readBounded (result, object, "valueFontSize", "style", 0.0f, maxSkinFontSize, true, style.valueFontSize);
    style.popupImage = textOf (object, "popupImage");
    style.popupHoldMs = doubleOf (object, "popupHoldMs", style.popupHoldMs);
    // The image table must be complete by now. Clearing an unknown name means that the style ends
    // up with either an empty name or one that is in the table.
    if (! style.popupImage.empty() && ! result.skin.images.contains (style.popupImage))
    {
        addError (result, "style.popupImage", "unknown image '" + style.popupImage + "'");
        style.popupImage.clear();
    }
    // A "valuePopup" that is not an object is skipped, which leaves the popup style at its
    // defaults.
    if (const auto& popup = object["valuePopup"]; popup.isObject())
        readValuePopup (result, popup, folder, style.valuePopup);
}

// Takes nothing but the "images" object from each included file. Its other keys are neither read
// nor reported, and an "include" list inside it is not followed, so includes cannot nest or form a
// loop.
void readIncludes (LoadResult& result, const juce::var& includes, const juce::File& folder)
{
    const auto* array = includes.getArray();
    if (array == nullptr)
        return;
    for (int i = 0; i < array->size(); ++i)
    {
        const auto where = "include[" + std::to_string (i) + "]";
        // Entries 0 to 31 are handled; entry 32 gives one message and ends the loop, so an
        // overlong list causes no further file reads. Entries that were refused count towards the
        // limit too.
        if (i >= maxSkinIncludes)
        {
            addError (result, where, "more than " + std::to_string (maxSkinIncludes) + " includes");
            return;
        }
        const auto file = namedFile (result, folder, folder, (*array)[i].toString().toStdString(), where);
        // namedFile has already added the message. Here and in the two failures below, only this
        // entry is dropped and the next one is still tried.
        if (! file)
            continue;
        const auto text = readSkinText (*file);
        if (! text.text)
        {
            addError (result, where, text.problem);
            continue;
        }
        juce::var included;
        if (const auto problem = parseSkinJson (*text.text, included); ! problem.empty())
        {
            addError (result, where, problem);
            continue;
        }
        // Image paths start from the included file's own folder but are bounded by the skin
        // folder. For an include at "art/knobs.json", the path "../a.png" is accepted and
        // "../../a.png" is refused.
        readImages (result, included["images"], folder, file->getParentDirectory(), where + ".images");
    }
}

void readPages (LoadResult& result, const juce::var& pages)
{
    const auto* array = pages.getArray();
    if (array == nullptr)
        return;
    for (int i = 0; i < array->size(); ++i)
    {
        const auto& object = (*array)[i];
        const auto where = "pages[" + std::to_string (i) + "]";
        checkKeys (result, object, pageKeys, where);
        Page page;
        page.id = textOf (object, "id");
        if (page.id.empty())
            addError (result, where, "missing id");
        // The background may be a single layer object or an array of them; items of an array that
        // are not objects are skipped without a message.
        for (const auto& layerObject : objectList (object["background"]))
        {
            checkKeys (result, layerObject, layerKeys, where + ".background");
            Layer layer { textOf (layerObject, "image"), readPoint (layerObject["offset"]),
                          textOf (layerObject, "visibleWhen") };
            // The tests form one chain, so a layer gets at most one of these messages, and only a
            // layer that passes all three is kept. The kept layers stay in the order of the
            // description.
            if (!result.skin.images.contains (layer.image))
                addError (result, where + ".background", "unknown image '" + layer.image + "'");
            else if (!pointInRange (layer.offset))
                addError (result, where + ".background", "offset out of range: " + extentRule());
            else if (const auto large = expressionTooLarge (layer.visibleWhen, "visibleWhen"))
                addError (result, where + ".background", *large);
            else
                page.background.push_back (std::move (layer));
        }
        page.elements = readElements (result, object["elements"], where + ".elements", false);
        // The page is added even when its id is missing or some of its layers were refused, so
        // pages keep the positions they have in the JSON array.
        result.skin.pages.push_back (std::move (page));
    }
}
} // namespace

void readImages (LoadResult& result, const juce::var& images, const juce::File& root, const juce::File& base,
                 const std::string& where)
{
    // A value that is not an object adds nothing and gives no message, which also covers an
    // included file without "images".
    auto* object = images.getDynamicObject();
    if (object == nullptr)
        return;
    for (const auto& property : object->getProperties())
    {
        const auto name = property.name.toString().toStdString();
        const auto specWhere = where + "." + name;
        const auto& spec = property.value;
        checkKeys (result, spec, imageKeys, specWhere);
        const auto file = namedFile (result, root, base, textOf (spec, "file"), specWhere);
        if (! file)
            continue;
        // Counts of 0 and below become 1 without a message, while counts above the limit drop the
        // image, so a stored image has 1 to 4096 frames.
        const int frames = std::max (1, intOf (spec, "frames", 1));
        if (frames > maxImageFrames)
        {
            addError (result, specWhere, "more than " + std::to_string (maxImageFrames) + " frames");
            continue;
        }
        // Assigning by name lets an image read later replace an earlier one with the same name.
        // Each entry gets a DecodedArt object of its own.
        result.skin.images[name] =
            Art{*file, frames, boolOf (spec, "horizontal", false), std::make_shared<DecodedArt>(), result.skin.scale};
    }
}

// A failure before parsing comes back as a result with a single message. The parent folder handed
// to parseSkin becomes both the starting point and the boundary of the paths in the skin.
LoadResult loadSkin (const juce::File& skinFile)
{
    LoadResult result;
    if (! skinFileExists (skinFile))
    {
        result.messages.push_back ("skin.json: " + missingFile (skinFile));
        return result;
    }
    const auto text = readSkinText (skinFile);
    if (! text.text)
    {
        result.messages.push_back ("skin.json: " + text.problem);
        return result;
    }
    return parseSkin (*text.text, skinFile.getParentDirectory());
}

LoadResult parseSkin (const juce::String& text, const juce::File& folder)
{
    LoadResult result;
    juce::var root;
    if (const auto problem = parseSkinJson (text, root); ! problem.empty())
    {
        result.messages.push_back ("skin.json: " + problem);
        return result;
    }
    auto& skin = result.skin;
    checkKeys (result, root, topKeys, "skin");
    // A wrong or missing format adds a message but does not stop the reading, so the problems
    // further down are reported in the same run.
    if (textOf (root, "format") != "halvek-skin")
        addError (result, "format", "expected \"halvek-skin\"");
    const auto canvas = readPoint (root["canvas"]);
    skin.canvasWidth = canvas.x;
    skin.canvasHeight = canvas.y;
    // readPoint answers 0, 0 for a missing or malformed canvas, which leads to the first message.
    // The size test is repeated below because a canvas such as [0, 5000] takes this first branch
    // and must still be set to 0 by 0.
    if (canvas.x <= 0 || canvas.y <= 0)
        addError (result, "canvas", "expected [width, height]");
    else if (canvas.x > maxSkinExtent || canvas.y > maxSkinExtent)
        addError (result, "canvas",
                  "at most " + std::to_string (maxSkinExtent) + " by " + std::to_string (maxSkinExtent));
    // Not shown at all beyond the bounds: a window and art of that size are beyond any display.
    if (canvas.x > maxSkinExtent || canvas.y > maxSkinExtent)
        skin.canvasWidth = skin.canvasHeight = 0;
    const int scale = intOf (root, "scale", 1);
    if (scale < 1 || scale > 4)
        addError (result, "scale", "expected 1 to 4");
    // A scale outside the range is reported and then moved to the nearest bound, so 7 becomes 4
    // and 0 becomes 1.
    skin.scale = std::clamp (scale, 1, 4);
    readIncludes (result, root["include"], folder);
    // Comes after the includes so that the skin's own image wins when an included file uses the
    // same name.
    readImages (result, root["images"], folder, folder, "images");
    if (const auto& style = root["style"]; style.isObject())
        readStyle (result, style, folder);
    // Values are stored as text whatever their JSON type, which is the form visibility expressions
    // compare: the number 1 is stored as "1" and matches a term ending in "== 1".
    if (auto* vars = root["vars"].getDynamicObject())
        for (const auto& property : vars->getProperties())
            skin.vars[property.name.toString().toStdString()] = property.value.toString().toStdString();
    readPages (result, root["pages"]);
    // A skin without pages is reported but still returned, with its overlay read as usual.
    if (skin.pages.empty())
        addError (result, "pages", "a skin needs at least one page");
    skin.overlay = readElements (result, root["overlay"], "overlay", false);
    return result;
}
} // namespace halvek::drums::skin

// The element record's keys, their reading and the element checks.
#include "skin/model/ElementReader.h"

#include "skin/model/SkinLimits.h"
#include "skin/model/SkinValues.h"
#include "skin/model/Visibility.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace halvek::drums::skin
{
// Turns the JSON objects of a skin description into Element records and refuses those that break a
// rule. For each array entry, readElement checks the raw keys, copies the values over the defaults
// and then asks firstFailure for a verdict, so the rules see values with their defaults already
// filled in. A repeat that passes has its template read by the same functions, one level deeper.
// Problems gather in the shared LoadResult, whose image table also serves as the lookup for image
// names. A refused element is left out while its siblings are still read.
const std::set<std::string> elementTypes { "image", "filmstrip", "button",  "hitbox",      "meter",
                                           "menu",  "repeat",    "veil",    "dropzone",    "filebrowser",
                                           "text",  "value",     "dragsource" };
const std::set<std::string> textSources { "groove", "hihatCC", "pedalPosition", "tempo", "version", "kitCaption" };
const std::set<std::string> repeatSources { "buses", "pieces", "triggers" };

namespace
{
// Must stay in step with readFields, readGroups and completeRepeat: a key that one of them learns
// to read belongs here too, since readElement checks each item against this list. Not each key has
// a field of its own name: "range" fills rangeLow and rangeHigh, and "template" fills
// templateElements.
const std::vector<std::string> elementKeys {
    "type",        "id",        "image",      "tip",        "shape",     "at",         "rect",
    "frame",       "layer",     "bind",       "set",        "toggle",    "action",     "meter",
    "visibleWhen", "drag",      "mode",       "dragSpeed",  "range",     "smoothMs",   "light",
    "style",       "size",      "colour",     "dimColour",  "fontSize",  "font",       "scale",
    "ladder",      "peakHoldMs", "channel",   "imageBy",    "link",      "taper",      "popup",
    "hint",        "showValue", "routeAll",   "alsoBind",   "move",      "moveWhen",   "moveInvert",
    "moveSame",    "slot",      "types",      "params",     "value",     "invert",     "altValue",
    "orientation", "from",      "list",       "x",          "pitch",     "overrides",  "template",
    "piece",       "loadedImage", "cursorColour", "labelAt", "columns",  "rowHeight",  "source",
    "placeholder", "text",      "textOn",     "height",     "textOffset"
};
const std::vector<std::string> lightKeys { "pieces", "piece", "articulations", "frame", "holdMs", "byVelocity" };
const std::vector<std::string> popupKeys { "image", "at", "holdMs" };
const std::vector<std::string> hintKeys { "kind", "sides" };
const std::vector<std::string> taperKeys { "power", "unity", "floor", "skew" };
const std::vector<std::string> imageByKeys { "value", "images" };

// Anything but four numbers gives the zero rectangle. No message is added here; an element type
// that needs a rect is refused later, when hasArea finds no width or height.
Rect readRect (const juce::var& value)
{
    if (! isNumberArray (value, 4))
        return {};
    return { toInt (value[0]), toInt (value[1]), toInt (value[2]), toInt (value[3]) };
}

ElementEntry readLightRule (const juce::var& object)
{
    ElementEntry rule;
    rule.pieces = textList (object["pieces"]);
    // The single form adds to the list form instead of replacing it, so a rule with both keys
    // holds the listed pieces followed by this one.
    if (hasKey (object, "piece"))
        rule.pieces.push_back (textOf (object, "piece"));
    rule.articulations = textList (object["articulations"]);
    rule.frame = intOf (object, "frame", 1);
    rule.holdMs = doubleOf (object, "holdMs", 100.0);
    rule.byVelocity = boolOf (object, "byVelocity", true);
    return rule;
}

// Reads the values that are objects themselves. A group that is missing or is not an object leaves
// its defaults untouched, and a taper that gives only some numbers keeps the defaults of the rest,
// because each current value is passed as the fallback.
void readGroups (const juce::var& item, Element& e)
{
    if (const auto& v = item["taper"]; v.isObject())
    {
        e.taper.power = doubleOf (v, "power", e.taper.power);
        e.taper.unity = doubleOf (v, "unity", e.taper.unity);
        e.taper.floor = doubleOf (v, "floor", e.taper.floor);
        e.taper.skew = doubleOf (v, "skew", e.taper.skew);
    }
    if (const auto& v = item["popup"]; v.isObject())
    {
        e.popup.image = textOf (v, "image");
        e.popup.at = readPoint (v["at"]);
        e.popup.holdMs = doubleOf (v, "holdMs", e.popup.holdMs);
    }
    if (const auto& v = item["hint"]; v.isObject())
    {
        e.hint.kind = textOf (v, "kind");
        e.hint.sides = textList (v["sides"]);
    }
    if (const auto& v = item["imageBy"]; v.isObject())
    {
        e.imageBy.value = textOf (v, "value");
        if (auto* images = v["images"].getDynamicObject())
            for (const auto& p : images->getProperties())
                e.imageBy.images[p.name.toString().toStdString()] = p.value.toString().toStdString();
    }
    // Two levels: an outer name leads to a set of named numbers. An inner value that is not an
    // object, or is an empty one, creates no entry, so each entry this adds to params holds at
    // least one number.
    if (auto* params = item["params"].getDynamicObject())
        for (const auto& p : params->getProperties())
            if (auto* inner = p.value.getDynamicObject(); inner != nullptr && ! inner->getProperties().isEmpty())
            {
                auto& numbers = e.params[p.name.toString().toStdString()];
                for (const auto& q : inner->getProperties())
                    numbers[q.name.toString().toStdString()] = toFloat (q.value);
            }
}

// Expects an element that still has its defaults, since many reads pass the current value as the
// fallback. Nothing is refused here; unsuitable values are left to firstFailure.
void readFields (const juce::var& item, Element& e)
{
    e.type = textOf (item, "type");
    e.id = textOf (item, "id");
    e.image = textOf (item, "image");
    e.tip = textOf (item, "tip");
    e.shape = textOf (item, "shape");
    e.at = readPoint (item["at"]);
    e.rect = readRect (item["rect"]);
    e.frame = intOf (item, "frame", 0);
    e.layer = intOf (item, "layer", 0);
    e.bind = textOf (item, "bind");
    e.set = textOf (item, "set");
    e.toggle = textOf (item, "toggle");
    e.action = textOf (item, "action");
    e.meter = textOf (item, "meter");
    e.visibleWhen = textOf (item, "visibleWhen");
    e.drag = textOf (item, "drag", e.drag);
    e.mode = textOf (item, "mode", e.mode);
    readFloat (item, "dragSpeed", e.dragSpeed);
    // Both ends are taken together or not at all, so a malformed range keeps -60 to 0 and never
    // mixes one given end with one default.
    if (const auto& range = item["range"]; isNumberArray (range, 2))
    {
        e.rangeLow = toFloat (range[0]);
        e.rangeHigh = toFloat (range[1]);
    }
    e.smoothMs = doubleOf (item, "smoothMs", 0.0);
    for (const auto& object : objectList (item["light"]))
        e.light.push_back (readLightRule (object));
    e.style = textOf (item, "style", e.style);
    e.size = readPoint (item["size"]);
    e.colour = readColour (item["colour"], e.colour);
    // The fallback is the colour read just above, not the field's own default, so an element that
    // gives only "colour" gets the same dimColour. This line has to stay after the one that reads
    // colour.
    e.dimColour = readColour (item["dimColour"], e.colour);
    // Records that the key was there, which the colour alone cannot tell: a skin may spell out the
    // default value.
    e.colourSet = hasKey (item, "colour");
    readFloat (item, "fontSize", e.fontSize);
    e.font = textOf (item, "font");
    readFloat (item, "scale", e.scale);
    e.ladder = readColour (item["ladder"], e.ladder);
    e.peakHoldMs = doubleOf (item, "peakHoldMs", 0.0);
    // Without the key the channel stays -1. The word "stereo" must be tested before the conversion
    // to a number, as it has its own code, -2.
    if (hasKey (item, "channel"))
        e.channel = item["channel"].toString() == "stereo" ? -2 : toInt (item["channel"]);
    e.link = textList (item["link"]);
    e.showValue = boolOf (item, "showValue", false);
    e.routeAll = boolOf (item, "routeAll", false);
    e.alsoBind = textList (item["alsoBind"]);
    e.move = textList (item["move"]);
    e.moveWhen = textOf (item, "moveWhen");
    e.moveInvert = boolOf (item, "moveInvert", false);
    e.moveSame = boolOf (item, "moveSame", false);
    e.slot = textOf (item, "slot");
    e.types = textList (item["types"]);
    readFloat (item, "value", e.value);
    // Tells an explicit 0 from a missing key, as both leave value at 0. The same goes for
    // altValueSet below.
    e.valueSet = hasKey (item, "value");
    e.invert = boolOf (item, "invert", false);
    readFloat (item, "altValue", e.altValue);
    e.altValueSet = hasKey (item, "altValue");
    e.orientation = textOf (item, "orientation", e.orientation);
    e.from = textOf (item, "from", e.from);
    e.list = textOf (item, "list");
    e.x = intList (item["x"]);
    e.pitch = readPoint (item["pitch"]);
    if (auto* overrides = item["overrides"].getDynamicObject())
        for (const auto& p : overrides->getProperties())
            e.overrides[p.name.toString().toStdString()] = readPoint (p.value);
    e.piece = textOf (item, "piece");
    e.loadedImage = textOf (item, "loadedImage");
    e.cursorColour = readColour (item["cursorColour"], e.cursorColour);
    e.labelAt = readPoint (item["labelAt"]);
    e.columns = intList (item["columns"]);
    e.rowHeight = intOf (item, "rowHeight", 18);
    e.source = textOf (item, "source");
    e.placeholder = textOf (item, "placeholder");
    e.text = textOf (item, "text");
    // Falls back to the text read on the line before, so a label with no separate "on" wording
    // shows the same text in both states. The order of these two lines matters.
    e.textOn = textOf (item, "textOn", e.text);
    e.height = intOf (item, "height", 0);
    e.textOffset = readPoint (item["textOffset"]);
    readGroups (item, e);
}

bool hasArea (const Rect& r) { return r.w > 0 && r.h > 0; }

// A button that has text and no image takes its size from rect. It is therefore excused from the
// image check but must have an area; a button with neither image nor text is not excused.
bool isTextButton (const Element& e) { return e.type == "button" && e.image.empty() && ! e.text.empty(); }

// Tells whether the element's main image must be in the image table. For the types that do need
// one, leaving the key out is refused as well, because the empty name is looked up like any other.
bool needsKnownImage (const Element& e)
{
    // Nothing to destroy at exit: skin readers on detached threads may still be running then.
    static constexpr std::array<std::string_view, 6> sizedBySkin { "text", "value", "dragsource", "veil", "hitbox", "filebrowser" };
    if (std::find (sizedBySkin.begin(), sizedBySkin.end(), e.type) != sizedBySkin.end() || isTextButton (e))
        return false;
    // An insert's drop area may be a bare area over the panel's own art.
    if (e.type == "dropzone" && e.image.empty() && e.piece.empty() && e.action.starts_with ("loadAsset "))
        return false;
    // A bar meter is sized by its size key, which is checked separately, while a strip meter needs
    // its image.
    return ! (e.type == "meter" && e.style == "bar");
}

bool isOneOf (const std::string& text, std::initializer_list<const char*> options)
{
    for (const char* option : options)
        if (text == option)
            return true;
    return false;
}

bool isVariantsList (const std::string& list)
{
    // "piece:" has 6 characters and ".variants" has 9, so a length of at least 16 leaves one or
    // more for the id: "piece:.variants" has 15 and is refused, "piece:a.variants" has 16 and
    // passes.
    return list.size() >= 16 && list.starts_with ("piece:") && list.ends_with (".variants");
}

std::string unknownImage (const std::string& name) { return "unknown image '" + name + "'"; }

// The first of the element's positions, sizes, font size, scale and expressions that leaves the
// bounds, as its message.
std::optional<std::string> outOfBounds (const Element& e)
{
    const auto place = [] (const char* key) { return std::string (key) + " out of range: " + extentRule(); };
    if (!rectInRange (e.rect))
        return place ("rect");
    // The first entry spells out std::pair so that the list's type can be deduced; the others
    // follow it. The key travels with its point so that the message can name it.
    for (const auto& [key, p] : {std::pair{"at", e.at},
                                 {"labelAt", e.labelAt},
                                 {"textOffset", e.textOffset},
                                 {"pitch", e.pitch},
                                 {"popup.at", e.popup.at}})
        if (!pointInRange (p))
            return place (key);
    for (const auto& [name, p] : e.overrides)
        if (!pointInRange (p))
            return place ("overrides");
    if (!sizeInRange (e.size))
        return place ("size");
    // A negative height is refused, but a negative rowHeight passes here: only a file browser
    // needs it to be positive, and firstFailure checks that.
    if (e.height < 0 || e.height > maxSkinExtent || e.rowHeight > maxSkinExtent)
        return place (e.height < 0 || e.height > maxSkinExtent ? "height" : "rowHeight");
    for (const int width : e.columns)
        if (width < 0 || width > maxSkinExtent)
            return place ("columns");
    // A size or scale of 0 or less means the default; only the upper end is bounded.
    if (!(e.fontSize <= maxSkinFontSize))
        return "fontSize out of range: at most " + juce::String (maxSkinFontSize).toStdString();
    if (!(e.scale <= maxElementScale))
        return "scale out of range: at most " + juce::String (maxElementScale).toStdString();
    if (auto large = expressionTooLarge (e.visibleWhen, "visibleWhen"))
        return large;
    return expressionTooLarge (e.moveWhen, "moveWhen");
}

// The first check the element fails, as its message; nothing when it passes them all. Checks
// 6 to 33 of a repeat are not run (its caller completes it instead).
std::optional<std::string> firstFailure (const Element& e, const Skin& skin, bool nested)
{
    const auto known = [&skin] (const std::string& name) { return skin.images.contains (name); };
    const auto t = [&e] (const char* type) { return e.type == type; };

    if (! elementTypes.contains (e.type))
        return "unknown type '" + e.type + "'";
    // Runs before the repeat branch, so a repeat's own position, pitch and overrides are bounded
    // as well.
    if (const auto bounds = outOfBounds (e))
        return *bounds;
    // The empty string stands for a hint without a kind, which is what an element has when the key
    // is absent.
    if (! isOneOf (e.hint.kind, { "", "none", "popup", "pointer" }))
        return "hint kind is popup, pointer or none";
    for (const auto& side : e.hint.sides)
        if (! isOneOf (side, { "below", "above", "right", "left", "over", "at" }))
            return "a hint side is below, above, right, left, over or at";
    // A repeat leaves here because the remaining checks concern things that are drawn or operated.
    // Refusing a nested one also bounds the recursion: its template is never read, so reading goes
    // one level deep at most.
    if (t ("repeat"))
    {
        if (nested)
            return "repeaters do not nest";
        if (! repeatSources.contains (e.list))
            return "unknown list '" + e.list + "'";
        return std::nullopt;
    }
    if (isTextButton (e) && ! hasArea (e.rect))
        return "a text button needs rect";
    // From here on the order decides which message is seen, as only the first failure is reported.
    // A filmstrip with neither a known image nor a bind, for example, is reported for its image.
    if (needsKnownImage (e) && ! known (e.image))
        return unknownImage (e.image);
    if (t ("filebrowser") && ! (hasArea (e.rect) && ! e.columns.empty() && e.rowHeight > 0))
        return "a file browser needs rect, columns and rowHeight";
    if (t ("value") && ! (hasArea (e.rect) && ! e.bind.empty()))
        return "a value box needs rect and bind";
    // The image of a text element is optional, so needsKnownImage skips it; when one is named, it
    // still has to exist.
    if (t ("text") && ! e.image.empty() && ! known (e.image))
        return "unknown font image '" + e.image + "'";
    if (t ("veil") && ! hasArea (e.rect))
        return "veil needs rect";
    // After "asset:" the rest of the source is not examined here, so a malformed node or asset
    // name passes this check.
    if (t ("text")
        && ! (hasArea (e.rect)
              && (! e.text.empty() || textSources.contains (e.source) || e.source.starts_with ("asset:"))))
        return "a text element needs rect and text, or source groove, hihatCC, pedalPosition, tempo, version, kitCaption or "
               "asset:<node>.<n>.<asset>";
    if (t ("dropzone") && ! (hasArea (e.rect) && (! e.piece.empty() || e.action.starts_with ("loadAsset "))))
        return "a drop zone needs rect and piece, or rect and a loadAsset action";
    if (! e.loadedImage.empty() && ! known (e.loadedImage))
        return unknownImage (e.loadedImage);
    if (! e.popup.image.empty() && ! known (e.popup.image))
        return unknownImage (e.popup.image);
    // Each listed image must exist, whichever value selects it, so one bad name refuses the whole
    // element.
    for (const auto& [value, image] : e.imageBy.images)
        if (! known (image))
            return unknownImage (image);
    if (t ("meter") && ! isOneOf (e.style, { "strip", "bar" }))
        return "style is strip or bar";
    if (t ("meter") && e.style == "bar" && ! (e.size.x > 0 && e.size.y > 0))
        return "a bar meter needs size";
    if (t ("menu"))
    {
        if (! (isOneOf (e.list, { "outputs", "effects", "notes", "mapPresets" }) || isVariantsList (e.list)))
            return "menu lists piece:<id>.variants, outputs, effects, notes or mapPresets";
        if (e.list == "notes" && ! e.bind.starts_with ("map:"))
            return "a notes menu binds map:<trigger>.<slot>";
        if (e.list == "effects" && e.slot.find ('.') == std::string::npos)
            return "an effects menu needs slot <node>.<n>";
        if (e.list == "outputs" && e.bind.empty())
            return "an outputs menu needs bind";
    }
    if (! checkVisibleWhen (e.visibleWhen))
        return "visibleWhen needs == or !=";
    // Only the answer of the parse counts here; the two strings are needed as outputs and then
    // dropped.
    std::string name, value;
    if (! e.set.empty() && ! parseUiAssignment (e.set, name, value))
        return "set needs ui.<name>=<value>";
    if (t ("filmstrip") && e.bind.empty())
        return "filmstrip needs bind";
    if (t ("filmstrip") && ! isOneOf (e.drag, { "vertical", "horizontal", "rotary" }))
        return "drag is vertical, horizontal or rotary";
    if (t ("meter") && e.meter.empty())
        return "meter needs a meter name";
    if (t ("meter") && ! isOneOf (e.mode, { "peak", "rms", "reduction" }))
        return "mode is peak, rms or reduction";
    // Equal ends are refused too: [-60, -60] spans nothing. The default range passes.
    if (t ("meter") && ! (e.rangeLow < e.rangeHigh))
        return "range must rise";
    if (t ("hitbox") && ! hasArea (e.rect))
        return "hitbox needs rect";
    if (t ("dragsource") && ! (hasArea (e.rect) && e.source == "groove"))
        return "a drag source needs rect and source groove";
    if (! e.shape.empty() && ! (t ("hitbox") && isOneOf (e.shape, { "rect", "ellipse" })))
        return "shape is \"rect\" or \"ellipse\", on a hitbox";
    // These two types exist to be operated, so at least one of the four keys must say what they
    // do.
    if ((t ("hitbox") || t ("button")) && e.bind.empty() && e.set.empty() && e.toggle.empty() && e.action.empty())
        return "needs bind, set, toggle or action";
    return std::nullopt;
}

// Works on the raw JSON, because a key that no reader asks for leaves no trace in the element. The
// names inside params, overrides and imageBy.images are free and so are not compared with a list.
void checkSubObjectKeys (LoadResult& result, const juce::var& item, const std::string& where)
{
    for (const auto& object : objectList (item["light"]))
        checkKeys (result, object, lightKeys, where + ".light");
    checkKeys (result, item["popup"], popupKeys, where + ".popup");
    checkKeys (result, item["hint"], hintKeys, where + ".hint");
    checkKeys (result, item["taper"], taperKeys, where + ".taper");
    checkKeys (result, item["imageBy"], imageByKeys, where + ".imageBy");
}

void completeRepeat (LoadResult& result, const juce::var& item, const std::string& where, Element& e)
{
    // Template elements are judged one by one: a refused one is dropped with its message while the
    // repeat itself stays accepted, even if its template ends up empty.
    e.templateElements = readElements (result, item["template"], where + ".template", true);
}
} // namespace

std::vector<Element> readElements (LoadResult& result, const juce::var& value, const std::string& where,
                                   bool nested)
{
    std::vector<Element> elements;
    const auto* array = value.getArray();
    if (array == nullptr)
        return elements;
    for (int i = 0; i < array->size(); ++i)
    {
        // A fresh element for each entry, since readFields relies on the defaults and appends to
        // lists such as light. The index in the path counts refused entries too, so it matches the
        // position in the file.
        Element element;
        if (readElement (result, (*array)[i], where + "[" + std::to_string (i) + "]", nested, element))
            elements.push_back (std::move (element));
    }
    return elements;
}

bool readElement (LoadResult& result, const juce::var& item, const std::string& where, bool nested,
                  Element& element)
{
    // The outcome of the key checks is not used for the verdict; only firstFailure decides whether
    // the element is accepted.
    checkKeys (result, item, elementKeys, where);
    checkSubObjectKeys (result, item, where);
    readFields (item, element);
    if (const auto failure = firstFailure (element, result.skin, nested))
    {
        addError (result, where, *failure);
        return false;
    }
    // Has to come after the verdict, so that a refused repeat does not also report problems from
    // its template.
    if (element.type == "repeat")
        completeRepeat (result, item, where, element);
    return true;
}
} // namespace halvek::drums::skin

// The skin view's widget kinds and action verbs by name.
#include "skin/view/SkinVocabulary.h"

#include "skin/view/StateWiring.h"

namespace halvek::drums::skin
{
// Sorts skin elements and action texts into the names of widget kinds and verbs. The two lists are
// static tables built on the first call and returned by reference; the other two functions
// classify one element or one action text. Lists and classification are separate code, so a new
// kind has to go into both widgetKinds and widgetKindOf.
const std::vector<std::string>& widgetKinds()
{
    static const std::vector<std::string> kinds{
        "menu",        "imageButton", "slotButton", "textButton", "filmstrip",     "picture",        "stripMeter",
        "barMeter",    "fileBrowser", "veil",       "valueBox",   "hihatBox",      "tempoBox",       "grooveName",
        "bitmapText",  "textLabel",   "assetDropZone", "sampleDropZone", "dragSource", "hitbox"};
    return kinds;
}

std::string widgetKindOf (const Element& e)
{
    const auto& type = e.type;
    if (type == "menu")
        return "menu";
    // The image is tested first, so an insert slot button without one counts as a text button.
    if (type == "button")
        return e.image.empty() ? "textButton" : isInsertSlotButton (e) ? "slotButton" : "imageButton";
    if (type == "meter")
        return e.style == "bar" ? "barMeter" : "stripMeter";
    if (type == "image")
        return "picture";
    if (type == "text")
    {
        if (e.source == "hihatCC")
            return "hihatBox";
        if (e.source == "tempo")
            return "tempoBox";
        // A groove text with an image falls through to "bitmapText", while the hi-hat and tempo
        // boxes go by source alone.
        if (e.source == "groove" && e.image.empty())
            return "grooveName";
        return e.image.empty() ? "textLabel" : "bitmapText";
    }
    if (type == "dropzone")
        return e.piece.empty() ? "assetDropZone" : "sampleDropZone";
    static const std::vector<std::pair<std::string, std::string>> plain{
        {"filmstrip", "filmstrip"}, {"filebrowser", "fileBrowser"}, {"veil", "veil"},
        {"value", "valueBox"},      {"dragsource", "dragSource"},   {"hitbox", "hitbox"}};
    for (const auto& [name, kind] : plain)
        if (type == name)
            return kind;
    return {};
}

const std::vector<std::string>& actionVerbs()
{
    static const std::vector<std::string> verbs{"addGrooves", "learn",     "learnCC",   "invertCC",
                                                "clearMap",   "resetCurves", "unload",  "loadAsset",
                                                "clearAsset", "audition",  "reinstallGrooves"};
    return verbs;
}

std::string actionVerbOf (const std::string& action)
{
    // Without a space, find gives npos and substr keeps the whole text: "learn" stays "learn", "a
    // b" gives "a".
    return action.substr (0, action.find (' '));
}
} // namespace halvek::drums::skin

// Element activation ("set", "toggle", "action") and the skin's small action language.
#include "skin/model/Visibility.h"
#include "skin/view/InsertAssets.h"
#include "skin/view/SkinView.h"
#include "skin/widgets/UserSampleDrop.h"

#include <algorithm>
#include <vector>

namespace halvek::drums::skin
{
namespace
{
// Each single space ends a token, so two in a row produce an empty one. That token counts, and
// runAction compares exact counts for most verbs, so actions need single spaces between their
// parts.
std::vector<std::string> splitAtSpaces (const std::string& text)
{
    std::vector<std::string> tokens;
    if (text.empty())
        return tokens;
    std::size_t start = 0;
    for (;;)
    {
        const auto space = text.find (' ', start);
        tokens.push_back (text.substr (start, space == std::string::npos ? std::string::npos : space - start));
        if (space == std::string::npos)
            return tokens;
        start = space + 1;
    }
}

// The text after the token's first "="; empty without one.
std::string valueOf (const std::string& token)
{
    // Only the first "=" separates, so a value may contain further ones: "asset=a=b" gives "a=b".
    const auto equals = token.find ('=');
    return equals == std::string::npos ? std::string() : token.substr (equals + 1);
}

// Leading decimal digits with an optional sign; 0 when there are none.
int leadingInteger (const std::string& text)
{
    return juce::String (text).getIntValue();
}

// "slot=<node>.<n>": the node before the last ".", the slot number after it.
void splitAssetSlot (const std::string& token, std::string& node, int& slot)
{
    const auto value = valueOf (token);
    const auto last = value.rfind ('.');
    // "slot=bus:kick.1" gives the node "bus:kick" and slot 1. Without a '.' the whole value is the
    // node and the slot is 0.
    node = last == std::string::npos ? value : value.substr (0, last);
    slot = last == std::string::npos ? 0 : leadingInteger (value.substr (last + 1));
}

} // namespace

// Runs set, toggle and action in this order. The action's variables are expanded only when it
// runs, so it sees what the set and the toggle have just changed.
void SkinView::activate (const Element& clicked)
{
    // A page switch rebuilds the page at once and destroys the clicked element's item.
    const Element element = clicked;
    std::string name, value;
    // A set text that does not parse as an assignment is skipped, and the toggle and action still
    // run.
    if (! element.set.empty() && parseUiAssignment (element.set, name, value))
        applySet (name, value);
    if (! element.toggle.empty())
        setVar (element.toggle, var (element.toggle) == "1" ? "0" : "1");
    if (! element.action.empty())
        runAction (element.action);
}

void SkinView::applySet (const std::string& name, const std::string& value)
{
    if (name == "ui.page" && overlayPages.contains (value) && var ("ui.page") == value)
    {
        // The open overlay's own button closes it again, back to where it was opened from.
        const auto back = var ("ui.returnPage");
        // The return page is used only if it exists and is not an overlay itself, so closing one
        // overlay never opens another. Otherwise the page is set to the value it already has.
        setVar ("ui.page", hasPage (back) && ! overlayPages.contains (back) ? back : value);
        return;
    }
    setVar (name, value);
}

// The verbs here are listed in SkinVocabulary's actionVerbs as well, which the product skin is
// checked against.
void SkinView::runAction (const std::string& action)
{
    // Variables are expanded before the split, so a value with a space in it adds a token and can
    // make the count tests below fail. An unknown verb or a wrong count matches no branch and does
    // nothing.
    const auto tokens = splitAtSpaces (expandVars (action));
    if (tokens.empty())
        return;
    const auto& verb = tokens[0];
    const auto count = tokens.size();

    if (verb == "addGrooves" && count == 1)
    {
        if (onAddGrooves)
            onAddGrooves();
    }
    else if (verb == "learn" && count == 3)
        surface.drumMaps.toggleNoteLearn (valueOf (tokens[1]), leadingInteger (valueOf (tokens[2])));
    else if (verb == "learnCC" && count == 1)
        surface.drumMaps.toggleControllerLearn();
    else if (verb == "invertCC" && count == 1)
    {
        auto& maps = surface.drumMaps;
        // The setter needs the present state to flip it, so nothing happens unless both functions
        // are set.
        if (maps.invertCC && maps.setInvertCC)
            maps.setInvertCC (! maps.invertCC());
    }
    else if (verb == "clearMap" && count == 1)
    {
        if (onClearMap)
            onClearMap();
    }
    else if (verb == "resetCurves" && count == 1)
    {
        if (auto* tweaks = surface.attached().tweaks)
        {
            // Works on a copy of the whole tweak set in which only the curves are cleared, so
            // applying it leaves the other tweaks as they were. The surface's own reset runs as
            // well, whether or not tweaks are attached.
            auto edited = tweaks->tweakSet();
            edited.curves = {};
            tweaks->apply (edited, "Reset curves");
        }
        if (surface.resetCurves)
            surface.resetCurves();
    }
    else if (verb == "unload" && count == 2 && tokens[1].starts_with ("piece="))
        surface.setUserSample (valueOf (tokens[1]), {});
    else if ((verb == "loadAsset" || verb == "clearAsset") && count == 3 && tokens[1].starts_with ("slot=")
             && tokens[2].starts_with ("asset="))
    {
        std::string node;
        int slot = 0;
        splitAssetSlot (tokens[1], node, slot);
        const auto asset = valueOf (tokens[2]);
        // Clearing stores an empty asset and returns before the file chooser below, which only
        // loading needs.
        if (verb == "clearAsset")
        {
            if (auto* host = surface.attached().insertHost)
                setInsertAsset (*host, node, slot, asset, {});
            return;
        }
        // The chooser answers later, when this view may be gone. The safe pointer is null by then,
        // and the node, slot and asset are captured by copy because these locals end with the
        // call.
        juce::Component::SafePointer<SkinView> self (this);
        auto completion = [self, node, slot, asset] (const juce::File& file)
        {
            if (self != nullptr)
                self->loadAssetFile (node, slot, asset, file);
        };
        askForFiles ({"Load impulse response", juce::File(), "*.wav;*.aif;*.aiff;*.flac"},
                     [completion] (const juce::Array<juce::File>& files)
                     { completion (files.isEmpty() ? juce::File() : files.getFirst()); });
    }
    else if (verb == "audition")
    {
        std::string trigger;
        // Velocity is 100 unless the action names one, and is held to 1 to 127: "velocity=0" plays
        // at 1 and "velocity=200" at 127. The arguments may come in any order, the last of a
        // repeated key wins, and unknown keys are ignored.
        int velocity = 100;
        for (std::size_t i = 1; i < count; ++i)
        {
            const auto& token = tokens[i];
            const auto equals = token.find ('=');
            const auto key = equals == std::string::npos ? token : token.substr (0, equals);
            if (key == "trigger")
                trigger = valueOf (token);
            else if (key == "velocity")
                velocity = std::clamp (leadingInteger (valueOf (token)), 1, 127);
        }
        surface.auditionTrigger (trigger, velocity);
    }
    else if (verb == "reinstallGrooves" && count == 1)
    {
        if (surface.reinstallGrooves)
        {
            surface.reinstallGrooves();
            // The revision goes up only after the reinstall has been called, so whoever compares
            // revisions does not take the old grooves for the new ones.
            ++surface.grooveRevision;
        }
    }
}

void SkinView::chooseUserSample (const std::string& pieceId)
{
    // The callback may outlive the view, so it holds a safe pointer and its own copy of the piece
    // id.
    askForFile ({"Load sample", juce::File(), "*.wav;*.wave"},
                [self = juce::Component::SafePointer<SkinView> (this), pieceId] (const juce::File& file)
                {
                    // A cancelled choice arrives as a file that does not exist, so it leaves the
                    // piece's present sample alone and does not clear it.
                    if (self != nullptr && file.existsAsFile())
                        setUserSample (self->surface, pieceId, file.getFullPathName().toStdString());
                });
}

void SkinView::loadAssetFile (const std::string& node, int slot, const std::string& asset, const juce::File& file)
{
    // An empty File means the chooser was cancelled. That and a folder are passed over without a
    // message.
    if (file != juce::File() && ! file.isDirectory())
    {
        std::string problem;
        // The load runs first, and the report function is looked at only if it fails. The message
        // joins the full path and the loader's reason with a colon.
        if (! loadInsertAsset (surface, node, slot, asset, file, problem) && surface.reportProblem)
            surface.reportProblem ("Impulse response not loaded",
                                   file.getFullPathName().toStdString() + ": " + problem);
    }
    // Runs after success, failure and cancelling alike, so the view shows whatever the slot holds
    // now.
    refresh();
}
} // namespace halvek::drums::skin

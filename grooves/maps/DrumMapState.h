// The drum-map model of one instance: the chosen map (a kit mapping, a user map file or edited
// text), the map text in effect, the hi-hat controller, user map files and the pending learn.
// The processor binds its hooks to the session fields. Message thread, except `learnArmed`.
#pragma once

#include "grooves/maps/DrumMap.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <optional>

namespace halvek::drums
{
class DrumMapState
{
public:
    std::function<std::string()> mapText;
    std::vector<std::string> completableTriggers;
    std::function<void (const std::string& text, const std::string& name, bool user)> storeMap;
    std::function<void (int)> setHihatCC;
    std::function<std::string()> mapName;
    std::function<bool()> isUserMap;
    std::function<int()> hihatCC;
    std::function<bool()> invertCC;
    std::function<void (bool)> setInvertCC;
    std::function<void (const std::string& title, const std::string& text)> notify;
    std::function<void (std::function<void()>)> post;
    std::atomic<bool> learnArmed{false};
    juce::File userMapsFolder;
    // Stands in for the kit host's current loaded kit: null when no kit is loaded.
    std::function<std::shared_ptr<const MapKit>()> kitHost;
    std::string pendingTrigger;
    std::int32_t pendingSlot = 0;
    bool ccLearnPending = false;
    std::string cacheKey;
    std::optional<DrumMap> cachedUserMap;

    std::vector<MapEntry> entries() const;
    // The map text in effect is worked out and parsed again only when what it is made of changed
    // (the notes menus and the skin's "map:" terms ask at every tick); `entryParses` counts the
    // parses.
    const std::vector<MapEntry>& currentEntries() const;
    mutable int entryParses = 0;
    std::pair<int, int> notesOf (const std::string& triggerId) const;
    std::string effectiveText() const;
    void assign (const std::string& triggerId, int slot, int note);
    std::string effectiveName() const;
    bool userMapExists() const;
    std::optional<DrumMap> kitMap (const std::string& name) const;
    std::string defaultMapName() const;
    std::vector<std::string> kitMapNames() const;
    juce::File userMapFile (const std::string& name) const;
    // The user's saved maps by name, sorted by character code (".kirumap" files become ".hmap"
    // first); empty when the folder is missing or unreadable.
    std::vector<std::string> userMapNames() const;
    bool loadUserMap (const std::string& name);
    std::optional<DrumMap> chosenMap();
    // With a kit loaded: whether the map in effect, its hi-hat controller or its inversion differs
    // from the chosen map (true when there is none). False without a kit. The answer is kept while
    // nothing it reads changes (the map label asks at every tick); `comparisons` counts the times
    // it was worked out.
    bool differsFromKit();
    int comparisons = 0;
    std::optional<std::vector<TriggerNotes>> grooveMap (const std::string& reference) const;
    void apply (const DrumMap& map, const std::string& name, bool user);
    // Hands the chosen map, when it is usable, to apply() again under its effective name.
    void reapply();
    // Ends a pending note or controller learn without assigning anything.
    void cancelLearn();

    // The learn toggles of the skin's "learn" and "learnCC" actions and the keys strip's button.
    void toggleNoteLearn (const std::string& triggerId, int slot);
    void toggleControllerLearn();
    // Runs a map command of the keys strip: through `post` when it is set, else at once.
    void runCommand (std::function<void()> job);
    // Completes a pending note learn with a played note (the processor's tick).
    void flushMapEdit (int note);
    // Completes a pending controller learn; false when none was pending (the event is dropped).
    bool flushControllerLearn (int controller);

    // Map files: ".hmap" JSON or ".nka" arrays, read against the loaded kit.
    std::optional<DrumMap> readMapFile (const juce::File& file) const;

    static std::vector<MapEntry> normalize (const sampler::KitDescription& kit,
                                            const std::vector<MapEntry>& entries);

    // A user map name that may name a file: not empty, ".", ".."; no "/", "\", NUL or leading "~".
    static bool isSafeMapName (const std::string& name);

private:
    // What the map text in effect is worked out from: the kit, the session's text, map name and
    // user flag, and the completable triggers.
    struct TextInputs
    {
        std::weak_ptr<const MapKit> kit;
        std::string text, name;
        bool user = false;
        std::vector<std::string> completable;

        bool operator== (const TextInputs& other) const
        {
            return kit.lock() == other.kit.lock() && text == other.text && name == other.name &&
                   user == other.user && completable == other.completable;
        }
    };
    TextInputs readTextInputs (const std::shared_ptr<const MapKit>& loaded) const;

    // What differsFromKit's last answer was worked out from.
    struct DiffersInputs
    {
        TextInputs basis;
        std::string userFile;
        int hihatCC = 0;
        bool invertCC = false;
    };
    bool compareWithKit (const std::shared_ptr<const MapKit>& loaded);
    // The version of a user map file: its path, identity, time to the nanosecond and size.
    std::string userMapVersion (const juce::File& file) const;

    std::optional<DiffersInputs> differsInputs;
    bool differsAnswer = false;
    // What currentEntries last parsed the text in effect of, and its entries.
    mutable std::optional<TextInputs> parsedInputs;
    mutable std::vector<MapEntry> parsedEntries;

    std::shared_ptr<const MapKit> kit() const { return kitHost ? kitHost() : nullptr; }
    std::string readMapName() const { return mapName ? mapName() : std::string(); }
    bool readUserFlag() const { return isUserMap && isUserMap(); }
};
} // namespace halvek::drums

// The outputs menu's rows and choices: output values, the route-everything commands and the
// routing preset rows.
#include "skin/menus/OutputRouting.h"

#include "mixer/host/MixerHost.h"
#include "skin/menus/RoutingPresetFiles.h"
#include "skin/texts/ParameterDisplay.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

namespace halvek::drums::skin
{
namespace
{
constexpr const char* returnPrefix = "return:";
constexpr const char* masterOutput = "master.output";

// Tells output values such as "3" from command ids, which start with a letter.
bool startsWithDigit (const std::string& id)
{
    return !id.empty() && id[0] >= '0' && id[0] <= '9';
}

// The parameter's value rounded to the nearest output number; -1 when the bind names no state.
int currentOutput (const KitSurface& surface, const std::string& bind)
{
    if (!isParameterId (surface, bind))
        return -1;
    return (int)std::lround (surface.stateValue (bind));
}

int routeAllCount (const std::string& id, const KitSurface& surface)
{
    return id == "routeAll16" ? 16 : (int)outputChannels (surface).size();
}

// Every channel of the loaded kit on the stereo outputs from the main pair upward, one each (or one
// per link group once the outputs run short); the master goes to no output.
void routeAllToOwnOutputs (KitSurface& surface, int n)
{
    // Checked again here, so a choice that the host can't serve changes nothing, even if its row
    // was not greyed out.
    if (!canRouteAll (surface, n))
        return;
    const auto counts = outputCounts (surface);
    // Holds the kit's channels in the form outputChannels uses: plain ids for buses, "return:" in
    // front for returns.
    std::set<std::string> present;
    for (const auto& bus : kitBusList (surface))
        present.insert (bus.id);
    for (const auto& ret : kitReturnList (surface))
        present.insert (returnPrefix + ret.id);
    const auto list = outputChannels (surface);
    const auto idx = assignOutputIndices (list, std::min (n, counts.stereo), surface.linkGroups);
    // Entries the kit lacks still use up an index but are not written, so the other channels keep
    // the same outputs from kit to kit. The + 1 is there because value 0 means the master, not an
    // output.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (present.count (list[i]) != 0)
            setChannelOutput (surface, channelKey (list[i]), idx[i] + 1);
    // The master's values count from 0, so the number of stereo outputs is the first value past
    // the last of them: no output.
    surface.setStateValue (masterOutput, (float)counts.stereo);
}

// Stereo channels on the stereo outputs from 2 upward, mono channels on the mono outputs from 1
// upward, each capped at the last; the master stays on the main pair.
void routeAllSequentialMono (KitSurface& surface)
{
    const auto counts = outputCounts (surface);
    // Keyed by mixer channel key, so a bus and a return with the same id stay apart. It also
    // serves below as the test for whether the kit has the channel.
    std::map<std::string, bool> stereoOf;
    for (const auto& bus : kitBusList (surface))
        stereoOf["bus:" + bus.id] = bus.stereo;
    for (const auto& ret : kitReturnList (surface))
        stereoOf[returnPrefix + ret.id] = true;
    // Stereo starts at index 1 because index 0, the main pair, is left to the master. With 16
    // stereo and 8 mono outputs, stereo channels get 2, 3 and so on up to 16, and mono channels
    // 17, 18 and so on up to 24.
    int nextStereo = 1, nextMono = 0;
    const int highestMono = counts.mono >= 2 ? counts.mono - 1 : 0;
    const auto& stereoList = surface.stereoChannels;
    for (const auto& entry : outputChannels (surface))
    {
        const auto key = channelKey (entry);
        const auto known = stereoOf.find (key);
        // For an entry the kit lacks, the surface's own list of stereo channels decides which of
        // the two counters it advances.
        const bool stereo = known != stereoOf.end()
                                ? known->second
                                : std::find (stereoList.begin(), stereoList.end(), entry) != stereoList.end();
        int value = 0;
        // Without mono outputs every channel is treated as stereo. The counters go on past the
        // last output and only the value is capped, so the overflow shares the last one.
        if (counts.mono <= 0 || stereo)
            value = std::min (counts.stereo - 1, nextStereo++) + 1;
        else
            value = counts.stereo + 1 + std::min (highestMono, nextMono++);
        if (known != stereoOf.end())
            setChannelOutput (surface, key, value);
    }
    surface.setStateValue (masterOutput, 0.0f);
}
} // namespace

std::vector<BusEntry> kitBusList (const KitSurface& surface)
{
    std::vector<BusEntry> list;
    if (const auto* kit = surface.currentKit())
        for (const auto& bus : kit->buses)
            list.push_back ({bus.id, bus.name, bus.stereo});
    return list;
}

std::vector<BusEntry> kitReturnList (const KitSurface& surface)
{
    std::vector<BusEntry> list;
    if (const auto* kit = surface.currentKit())
        for (const auto& ret : kit->returns)
            list.push_back ({ret.id, ret.name, true});
    return list;
}

OutputCounts outputCounts (const KitSurface& surface)
{
    // The cast gives null for no host as well as for a host of another type; both fall back to the
    // defaults of OutputCounts.
    if (const auto* host = dynamic_cast<const mixer::MixerHost*> (surface.attached().mixerHost))
        return {host->stereoOutputs, host->monoOutputs};
    return {};
}

std::vector<std::string> outputChannels (const KitSurface& surface)
{
    std::vector<std::string> list;
    std::set<std::string> seen;
    // The first mention fixes the position, so a bus already in the channel order isn't moved by
    // the kit's list.
    const auto add = [&] (const std::string& entry)
    {
        if (seen.insert (entry).second)
            list.push_back (entry);
    };
    for (const auto& entry : surface.channelOrder)
        add (entry);
    for (const auto& bus : kitBusList (surface))
        add (bus.id);
    for (const auto& ret : kitReturnList (surface))
        add (returnPrefix + ret.id);
    return list;
}

std::string channelKey (const std::string& entry)
{
    return entry.starts_with (returnPrefix) ? entry : "bus:" + entry;
}

// Groups share outputs only when there are fewer outputs than entries. For the list A, B, C, D, E
// with three outputs and the group {B, C}, the result is 0, 1, 1, 2, 2: C joins B, D takes the
// last output and E overflows onto it.
std::vector<int> assignOutputIndices (const std::vector<std::string>& list, int a,
                                      const std::vector<std::vector<std::string>>& groups)
{
    const int last = a >= 2 ? a - 1 : 0;
    std::vector<int> idx (list.size(), 0);
    // With enough outputs, or no groups at all, each entry takes its own position and links are
    // ignored.
    if (a >= (int)list.size() || groups.empty())
    {
        for (std::size_t i = 0; i < list.size(); ++i)
            idx[i] = std::min (last, (int)i);
        return idx;
    }
    // The output each group was given, or -1 until its first member comes up in the list.
    std::vector<int> groupIndex (groups.size(), -1);
    int next = 0;
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        // An entry found in several groups follows the first of them.
        const auto group =
            std::find_if (groups.begin(), groups.end(),
                          [&] (const auto& g) { return std::find (g.begin(), g.end(), list[i]) != g.end(); });
        if (group == groups.end())
        {
            idx[i] = std::min (last, next++);
            continue;
        }
        auto& shared = groupIndex[(std::size_t) (group - groups.begin())];
        if (shared < 0)
            shared = std::min (last, next++);
        idx[i] = shared;
    }
    return idx;
}

// Used both to grey out the menu row and to guard the command itself, so the two can't disagree
// for the same surface state.
bool canRouteAll (const KitSurface& surface, int n)
{
    if (!surface.hostIsAudioUnit)
        return true;
    const int channels = (int)outputChannels (surface).size();
    // The command asks for at most n outputs, and a kit with fewer channels needs only as many as
    // it has.
    const int needed = std::min (channels, n);
    const int stereo = outputCounts (surface).stereo;
    if (stereo < 1)
        return 0 >= needed;
    int usable = stereo;
    if (surface.outputAvailable)
    {
        // Only an unbroken run counts, since channels are assigned from the first output up: with
        // outputs 0, 1 and 3 available, usable is 2.
        usable = 0;
        while (usable < stereo && surface.outputAvailable (usable))
            ++usable;
    }
    return usable >= needed;
}

bool isMonoBus (const KitSurface& surface, const std::string& bind)
{
    // Returns, the master and buses the loaded kit doesn't have all give false.
    const auto address = mixer::parseParameterId (bind);
    if (!address || address->scope != mixer::scopeBus)
        return false;
    const auto buses = kitBusList (surface);
    return std::any_of (buses.begin(), buses.end(),
                        [&] (const BusEntry& bus) { return bus.id == address->channel && !bus.stereo; });
}

// For a channel, value 0 goes to the master, 1 to S are the stereo outputs and S + 1 upward the
// mono outputs. The master's own values are shifted by one: 0 is the main pair and S is no output.
void setChannelOutput (KitSurface& surface, const std::string& key, int value)
{
    surface.setStateValue (key + ".output", (float)value);
}

VariantInfo routeAllRow (const KitSurface& surface, const std::string& id, int n)
{
    VariantInfo row{id, "Multi-Out (" + std::to_string (n) + " x Stereo)", {}};
    // outputsMenu reads this attribute and adds the row disabled.
    if (!canRouteAll (surface, n))
        row.attrs["off"] = "1";
    return row;
}

std::vector<VariantInfo> outputRows (const KitSurface& surface, const std::string& bind, bool routeAll)
{
    std::vector<VariantInfo> rows;
    const auto counts = outputCounts (surface);
    if (routeAll || bind == masterOutput)
    {
        rows.push_back ({"routeAllMaster", "All to Master", {}});
        const int n = (int)outputChannels (surface).size();
        // Offered as soon as the outputs cover the channels or 16 of them, whichever is less: ten
        // channels need only ten outputs.
        if (counts.stereo >= std::min (n, 16))
            rows.push_back (routeAllRow (surface, "routeAll16", 16));
        // Up to 16 channels the row above already reaches all of them, so this one appears only
        // for larger kits.
        if (n > 16 && counts.stereo >= n)
            rows.push_back (routeAllRow (surface, "routeAllEach", n));
        if (counts.mono > 0)
            rows.push_back ({"routeAllSequentialMono", "Multi-Out (Mono + Stereo)", {}});
        // The prefix marks a preset row; outputsMenu cuts it off again to get the preset's name.
        for (const auto& name : routingPresetNames (surface.routing.folder))
            rows.push_back ({"routing:" + name.toStdString(), name.toStdString(), {}});
        rows.push_back ({"routingSave", "Save Routing Preset...", {}});
        rows.push_back ({"routingDefault", "Make Current the Default", {}});
        rows.push_back ({"routingFolder", "Show Routing Folder", {}});
    }
    // The row id is the choice's index, which is also the parameter value that chooseOutput
    // writes.
    if (const auto spec = parameterSpec (surface, bind))
        for (std::size_t i = 0; i < spec->choices.size(); ++i)
            rows.push_back ({std::to_string (i), spec->choices[i], {}});
    return rows;
}

std::unique_ptr<Menu<std::string>> outputsMenu (const KitSurface& surface, const std::string& bind,
                                                const std::vector<VariantInfo>& rows,
                                                const std::function<void (const std::string& id)>& choose)
{
    const auto counts = outputCounts (surface);
    const int S = counts.stereo, M = counts.mono;
    const int current = currentOutput (surface, bind);
    const bool master = bind == masterOutput;
    const bool mono = isMonoBus (surface, bind);
    const auto& available = surface.outputAvailable;

    // Outputs the host or the device cannot serve are left out, unless one is the current choice.
    const auto hidden = [&] (int n)
    {
        // Value 0, the main pair for the master and the internal route for a channel, is always
        // offered.
        if (n <= 0)
            return false;
        // With deviceOutputs set, the master keeps only the main pair and the no-output row.
        if (master && surface.deviceOutputs)
            return n < S;
        if (!available)
            return false;
        // The callback takes zero-based indices. The master's values already are; a channel's
        // stereo value is one higher, hence n - 1 below.
        if (master)
            return n < S && !available (n);
        if (n <= S)
            return !available (n - 1);
        // Mono outputs come after the stereo ones in the callback's indices: with S = 16 and M =
        // 8, value 17 asks for index 16, and values past the last mono output ask for index 23.
        return !available (S + std::min (M - 1, n - S - 1));
    };

    // Output rows are value rows (their ticks tick the submenu holding them); routing rows are
    // actions.
    Menu<std::string> stereo, monoMenu, presets;
    std::optional<VariantInfo> internalRow, noOutputRow;
    bool firstPreset = true;
    for (const auto& row : rows)
    {
        if (startsWithDigit (row.id))
        {
            const int n = std::atoi (row.id.c_str());
            // The current output stays listed even when unavailable, so the menu can still tick
            // it.
            if (n != current && hidden (n))
                continue;
            const bool ticked = n == current;
            // The two value scales part here: S is the master's no-output row but a channel's last
            // stereo output. Mono outputs are listed for mono buses only.
            if (master)
            {
                if (n < S)
                    stereo.add (juce::String (row.label), row.id, ticked);
                else
                    noOutputRow = row;
            }
            else if (n <= 0)
                internalRow = row;
            else if (n <= S)
                stereo.add (juce::String (row.label), row.id, ticked);
            else if (mono)
                monoMenu.add (juce::String (row.label), row.id, ticked);
            continue;
        }
        const bool presetRow = row.id.starts_with ("routing:");
        // One separator goes before the first preset and one before the save row, so without
        // presets only the latter appears.
        if (row.id == "routingSave" || (presetRow && firstPreset))
            presets.addSeparator();
        if (presetRow)
            firstPreset = false;
        // Skips the eight characters of "routing:" to compare the bare preset name.
        const bool ticked =
            presetRow && routingPresetIsCurrent (surface.routing, juce::String (row.id.substr (8)));
        const auto off = row.attrs.find ("off");
        // The action holds its own copies of the callback and the id, so it doesn't depend on the
        // rows or the caller's function object once the menu is returned.
        presets.addAction (
            juce::String (row.label), [choose, id = row.id] { choose (id); },
            off == row.attrs.end() || off->second != "1", ticked);
    }

    // The source menu is left with moved-from entries and must not be used afterwards.
    const auto moveInto = [] (Menu<std::string>& folder, Menu<std::string>& from)
    {
        for (auto& entry : from.entries)
            folder.entries.push_back (std::move (entry));
    };
    auto menu = std::make_unique<Menu<std::string>>();
    menu->tickFolders = true;
    if (!master)
    {
        menu->addHeading ("Internal");
        if (internalRow)
            menu->add (juce::String (internalRow->label), internalRow->id,
                       std::atoi (internalRow->id.c_str()) == current);
        menu->addSeparator();
    }
    menu->addHeading ("Multi-out");
    moveInto (menu->addFolder ("Stereo"), stereo);
    // "Stereo" is added even when empty, "Mono" only when it has rows.
    if (!monoMenu.entries.empty())
        moveInto (menu->addFolder ("Mono"), monoMenu);
    if (master && noOutputRow)
        menu->add (juce::String (noOutputRow->label), noOutputRow->id,
                   std::atoi (noOutputRow->id.c_str()) == current);
    if (!presets.entries.empty())
    {
        menu->addSeparator();
        moveInto (menu->addFolder ("Routing Presets"), presets);
    }
    return menu;
}

// True means the id was recognised, not that the state changed: a route-all command that
// canRouteAll refuses still returns true.
bool chooseOutput (KitSurface& surface, const std::string& bind, const std::string& id)
{
    if (id == "routeAllMaster")
    {
        // Every channel gets the same value, so the kit's own lists are enough and the channel
        // order plays no part.
        for (const auto& bus : kitBusList (surface))
            setChannelOutput (surface, "bus:" + bus.id, 0);
        for (const auto& ret : kitReturnList (surface))
            setChannelOutput (surface, returnPrefix + ret.id, 0);
        surface.setStateValue (masterOutput, 0.0f);
        return true;
    }
    if (id == "routeAllEach" || id == "routeAll16")
    {
        routeAllToOwnOutputs (surface, routeAllCount (id, surface));
        return true;
    }
    if (id == "routeAllSequentialMono")
    {
        routeAllSequentialMono (surface);
        return true;
    }
    if (startsWithDigit (id))
    {
        surface.setStateValue (bind, (float)std::atoi (id.c_str()));
        return true;
    }
    // Routing preset ids end up here, which leaves them to the caller.
    return false;
}
} // namespace halvek::drums::skin

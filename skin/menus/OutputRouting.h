// The outputs menu of a mixer channel or of the master: its rows (output values, the commands that
// route every channel of the kit at once, the routing presets) and how its choices are carried out
// on the kit surface. Message thread only.
#pragma once

#include "editor/menu/Menu.h"
#include "grooves/surface/KitSurface.h"
#include "skin/menus/VariantInfo.h"

#include <string>
#include <vector>

namespace halvek::drums::skin
{
// A bus or return of the loaded kit as the routing commands see it.
struct BusEntry
{
    std::string id;
    std::string name;
    bool stereo = false;
};

// The loaded kit's buses in kit order, and its returns (always stereo); empty without a kit.
std::vector<BusEntry> kitBusList (const KitSurface& surface);
std::vector<BusEntry> kitReturnList (const KitSurface& surface);

// S stereo and M mono outputs of the surface's mixer host (16 and 0 without one).
struct OutputCounts
{
    int stereo = 16;
    int mono = 0;
};
OutputCounts outputCounts (const KitSurface& surface);

// The channels the routing commands walk: the product's channel order, then the kit's buses and
// returns not yet listed, without repeats. Entries the kit lacks keep their place.
std::vector<std::string> outputChannels (const KitSurface& surface);
// The mixer channel key of a channel list entry: "return:<id>" as is, any other entry as a bus.
std::string channelKey (const std::string& entry);

// One zero-based stereo output index per entry: the first a outputs in list order, the members of
// one link group sharing the output of the first of them, the last output taking the overflow.
std::vector<int> assignOutputIndices (const std::vector<std::string>& list, int a,
                                      const std::vector<std::vector<std::string>>& groups);

// Whether n channels can each get a stereo output of their own (only the Audio Unit host limits it,
// by the run of usable outputs from the main pair on).
bool canRouteAll (const KitSurface& surface, int n);
// Whether the bind names the output of a bus that the loaded kit describes as mono.
bool isMonoBus (const KitSurface& surface, const std::string& bind);
void setChannelOutput (KitSurface& surface, const std::string& channelKey, int value);
VariantInfo routeAllRow (const KitSurface& surface, const std::string& id, int n);

// The rows of an outputs menu bound to `bind` (already expanded): the routing rows for the master
// or when routeAll is set, then one row per output choice.
std::vector<VariantInfo> outputRows (const KitSurface& surface, const std::string& bind, bool routeAll);

// The menu of those rows: an "Internal" item for channels, "Stereo" and "Mono" submenus, the
// no-output item of the master and the "Routing Presets" submenu. Output rows are value rows whose
// value is the row id; routing rows are actions that hand their row id to `choose`.
std::unique_ptr<Menu<std::string>> outputsMenu (const KitSurface& surface, const std::string& bind,
                                                const std::vector<VariantInfo>& rows,
                                                const std::function<void (const std::string& id)>& choose);

// Carries out an outputs menu choice other than the routing preset commands: an output value for
// the bind, or a command routing every channel. False for an id it does not know.
bool chooseOutput (KitSurface& surface, const std::string& bind, const std::string& id);
} // namespace halvek::drums::skin

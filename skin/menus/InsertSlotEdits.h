// Every edit the skin makes to a channel's insert chain: choosing a slot's kind, adding, replacing
// and removing inserts, copying one to the process-wide clipboard and pasting it elsewhere, and
// the store of audio files inserts refer to under content-derived ids. Each edit copies the host's
// chains, changes the copy and stores it whole under one undo name; a refused edit stores nothing.
// Message thread only.
#pragma once

#include "fx/reverb/AssetStore.h"
#include "grooves/surface/KitSurface.h"
#include "params/ids/InsertState.h"
#include "params/stateids/InsertChainStore.h"

#include <map>
#include <string>

namespace halvek::drums::skin
{
// One copied insert with the audio assets it referred to (those the store held at copy time).
struct InsertClipboard
{
    bool filled = false;
    InsertState state;
    std::map<std::string, AssetStore::Entry> assets; // by asset id
};

// The clipboard shared by every editor of the process, alive until the process ends.
InsertClipboard& insertClipboard();

// A kind the insert catalogue lists.
bool insertKindKnown (const std::string& kind);
// The catalogue version of the kind; 1 for a kind it lacks.
int insertKindVersion (const std::string& kind);


// Slot edits on the host's chains; channels are "master", "bus:<id>" or "return:<id>", slots 0..7.
bool pasteInsert (InsertChainStore& host, const std::string& channel, int slot, InsertState state);
bool replaceInsert (InsertChainStore& host, const std::string& channel, int slot, const std::string& kind,
                    const std::map<std::string, float>& params);
bool removeInsert (InsertChainStore& host, const std::string& channel, int slot);
bool addInsert (InsertChainStore& host, const std::string& channel, int position, const std::string& kind,
                const std::map<std::string, float>& params);

// The effects menu's operations through the kit surface's insert host.
// Whether the clipboard holds an insert the surface's host can take.
bool clipboardInsertUsable (const KitSurface& surface);
bool copyInsert (KitSurface& surface, const std::string& channel, int slot);
bool pasteClipboardInsert (KitSurface& surface, const std::string& channel, int slot);
// A kind row of the effects menu: the kind (empty: "None") into the slot, growing the chain with
// empty slots up to it, or emptying it (the last insert is removed with trailing empty slots).
bool setInsertKind (KitSurface& surface, const std::string& channel, int slot, const std::string& kind,
                    const std::map<std::string, float>& params);
} // namespace halvek::drums::skin

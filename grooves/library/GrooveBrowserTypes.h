// Records the groove browser shares with the kit surface and the skin view: the hand tags and the
// note picture of a groove, and the browser's view state kept across page rebuilds.
#pragma once

#include <string>
#include <vector>

namespace halvek::drums
{
// Up to two tags ("Hat", "Ride", "Crash", "China", "Toms"), strongest first, and whether the
// groove looks like it was written for another drum map.
struct HandTags
{
    std::vector<std::string> tags;
    bool wrongMap = false;

    bool operator== (const HandTags&) const = default;
};

// A groove as a note picture: notes placed in bars on lanes, velocities 0..1.
struct GrooveClip
{
    struct Note
    {
        double position = 0.0; // in bars from the start
        int lane = 0;
        float velocity = 0.0f;

        bool operator== (const Note&) const = default;
    };
    int bars = 0; // at least 1 with notes, 0 for an empty clip
    int lanes = 0;
    std::vector<Note> notes;

    bool operator== (const GrooveClip&) const = default;
};

// What the groove browser restores after a page rebuild: the kit grooves folder it was showing,
// its selection per level and its scroll offsets per level (16 each).
struct BrowserViewState
{
    std::string kitGroovesFolder;
    std::vector<std::string> selectionPath;
    std::vector<int> scrollOffsets;
};
} // namespace halvek::drums

// What a kit file (and the side file a download assembles beside it) holds of a catalogue entry:
// the questions the download and the download queue ask before and while they fetch parts. They
// read parts tables through partsTableOf, so repeated questions cost no reading.
#pragma once

#include "content/downloads/Catalog.h"

#include <juce_core/juce_core.h>

namespace halvek::drums::content
{
// The file a download of this kit writes beside it: the kit file's name followed by ".part".
juce::File partFileFor (const juce::File& kitFile);

// The file a download writes: the kit file itself when it is assembled from parts (an update in
// place), else its side file.
juce::File workFile (const juce::File& kitFile);

// The bytes of the entry's parts that the work file's table lists, committed or not.
juce::int64 bytesOnDisk (const CatalogEntry& entry, const juce::File& kitFile);

// What an update of an installed kit assembled from parts need not fetch again: the bytes of the
// entry's parts among the kit file's committed records. 0 when the work file is the side file or
// the kit is complete.
juce::int64 baselineBytes (const CatalogEntry& entry, const juce::File& kitFile);

// The kit file's committed parts are exactly the entry's (and there is at least one).
bool isComplete (const CatalogEntry& entry, const juce::File& kitFile);

// A download of the entry was started and not finished: the side file exists, or the kit file
// (not complete) holds an uncommitted part of the entry.
bool hasPartialDownload (const CatalogEntry& entry, const juce::File& kitFile);
} // namespace halvek::drums::content

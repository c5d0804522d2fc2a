// How a Hydrogen kit becomes this instrument's kit: instruments grouped into pieces (the
// articulations of one drum or cymbal together), their ids, names, buses and key colours, and the
// velocity layers and round-robin takes of every articulation.
#pragma once

#include "tools/kitimport/HydrogenKit.h"
#include "tools/kitimport/InstrumentNames.h"

#include <string>
#include <vector>

namespace halvek::tools::kitimport
{
struct PlannedTake
{
    std::size_t instrument = 0, layer = 0; // indexes into the Hydrogen kit
};

struct PlannedLayer
{
    int low = 1, high = 127;        // MIDI velocities
    std::vector<PlannedTake> takes; // round robins
};

struct PlannedArticulation
{
    std::string id;        // "Hit", "Rimshot", "Closed", "Open2" ...
    std::string name;      // the instrument's name as written, without its make and model
    std::string triggerId; // the piece's id for the piece's own articulation, else piece id + "_" + stroke
    std::vector<std::string> stroke;
    std::size_t instrument = 0;
    std::vector<PlannedLayer> layers; // tiling 1..127 without gaps
};

struct PlannedPiece
{
    std::string id, name, model;
    Kind kind = Kind::percussion;
    std::string bus;                                // "kick", "snare", "toms", "hihat", "cymbals" or "perc"
    std::string colour;                             // a key-light colour name
    std::vector<PlannedArticulation> articulations; // the piece's own articulation first
    // A hi-hat whose own trigger picks its closed, half-open or open take by the pedal's position.
    bool pedalControlled = false;
    // Hydrogen's mute group: every hit of the piece cuts the piece's sounding voices.
    bool cutsItself = false;
};

struct KitPlan
{
    std::vector<PlannedPiece> pieces;
    std::vector<std::string> warnings; // what could not be carried over, for the user
};

// Throws std::runtime_error "drumkit.xml path: problem" when no instrument has a sample.
KitPlan planKit (const HydrogenKit& kit);

// MIDI velocity layers for an instrument's layers: every velocity 1..127 plays the layer that
// Hydrogen plays for it (the first in file order whose range holds velocity / 127; a velocity in
// no range plays the nearest), and layers with the same range are round robins of one layer.
std::vector<PlannedLayer> velocityLayers (const std::vector<HydrogenLayer>& layers, std::size_t instrument);

// The bus a kind of piece plays through.
const char* busOf (Kind kind);
} // namespace halvek::tools::kitimport

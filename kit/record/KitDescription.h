// The kit record: everything one kit description says, as plain values, handed from the kit
// readers to the engine build and kept with the loaded kit.
#pragma once

#include "kit/facts/DrumFacts.h"
#include "kit/record/KitBus.h"
#include "kit/record/DrumRecord.h"
#include "kit/record/Rule.h"
#include "kit/record/Trigger.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace halvek::sampler
{
struct SampleSource
{
    std::string id; // pack id as 32 lower-case hex digits; empty for a plain folder
    std::string name;
    std::vector<std::string> probes; // paths that must exist in a folder source
};

struct KitReturn
{
    std::string id; // the mixer addresses it as "return:" and this id
    std::string name;
    std::string effect; // "reverb_long" or "reverb_short" ask for a default reverb chain
    float volumeDb = 0.0f;
};

struct InsertSpec
{
    std::string type; // insert kind key in the insert catalogue
    bool bypass = false;
    std::map<std::string, float> params;
    std::int32_t version = 1;
};

struct InsertChain
{
    std::string node; // "master", "bus:<id>" or "return:<id>"
    std::vector<InsertSpec> inserts; // in processing order
};

struct MappingNotes
{
    std::int32_t trigger = -1; // index into the kit's triggers
    std::vector<std::int32_t> notes; // may hold numbers outside 0..127, which the engine ignores
};

struct Mapping
{
    std::string name;
    std::vector<MappingNotes> notes;
};

struct KitDescription
{
    std::string id;
    std::string name;
    std::string samples; // base of relative sample paths
    SampleSource sampleSource;
    bool samplesFound = true;
    std::vector<std::string> skipped; // custom kits: the parts left out
    bool custom = false;
    std::vector<KitBus> buses;
    std::vector<Piece> pieces;
    std::vector<Trigger> triggers;
    std::vector<Mapping> mappings;
    std::vector<RuleSet> rules;
    std::vector<KitReturn> returns;
    std::vector<InsertChain> chains;
    NaturalFacts natural; // null when the kit has none; shared by copies, never modified
    std::int32_t velocityMid = 64; // 2..126
};
} // namespace halvek::sampler

// presetgen OUT.cpp: composes the product's 35 factory presets (18 for TeskGrande, then 17 for
// TeskGroove) as preset documents and writes them as C++: one constant byte array holding the
// documents back to back (no terminating zeros) and the table of kit, title, offset and size.
// Each preset is a mix character (master level, channel levels and pans, the two reverb sends)
// applied to the product's mixer channels; a few carry parameters, automation and a groove.
#include "core/platform/ProgramArguments.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Turns each table row into a preset document and writes all of them as C++ source. A row's levels
// become a JSON mix, which is escaped and placed in an attribute of an XML document. The documents
// are appended to one byte string while their offsets and sizes are noted, and both are printed at
// the end. Table order is therefore the order of the presets in the program.
struct Character
{
    // Joined with the name as "Studio - Tight" to form the title.
    const char* category;
    const char* name;
    double master;             // dB
    // Related channels are derived from these: the kick sub sits 6 dB under the kick, the snare
    // bottom 8 dB under the snare.
    double kick, snare, toms;  // close-mic levels, dB
    // The hats level also sets the ride, 2 dB lower, and the percussion, 1 dB lower; the overheads
    // level also sets the cymbals.
    double hats, overheads, room;
    // Multiplies the fixed pans of the single toms, the hi-hat and the ride; 0 would centre them.
    double width;              // 0..1: how far the toms and overheads spread
    // The snare sends at these levels, the toms 2 dB below them.
    double shortVerb, longVerb; // send levels of the snare and toms, dB
    const char* pluginVersion;
    // Defaults to false, so a row may leave it out.
    bool extras = false;       // parameters, automation and a groove
};

// clang-format off
const Character grande[] = {
    {"Studio", "Default",        0.0,  0.0,  0.0,  -1.0, -4.0, -3.0, -8.0, 0.8, -18.0, -30.0, "1.0.0"},
    {"Studio", "Tight",         -1.0,  1.0,  0.5,  -1.5, -5.0, -5.0, -14.0, 0.7, -24.0, -40.0, "1.0.0"},
    {"Studio", "Close Mics",    -1.5,  2.0,  1.5,   0.0, -3.0, -12.0, -20.0, 0.6, -30.0, -50.0, "1.0.0"},
    {"Studio", "Overheads",     -2.0, -8.0, -8.0,  -9.0, -10.0, 1.5, -6.0, 1.0, -20.0, -30.0, "1.0.0"},
    {"Studio", "Dry",            0.0,  0.5,  0.5,  -1.0, -4.0, -4.0, -60.0, 0.8, -60.0, -60.0, "1.0.0"},
    {"Studio", "Tape",          -2.5,  1.5, -0.5,  -2.0, -6.0, -3.5, -9.0, 0.7, -20.0, -32.0, "1.2.0"},
    {"Live", "Arena",           -3.0,  1.0,  0.0,  -0.5, -5.0, -2.0, -2.0, 1.0, -14.0, -16.0, "1.0.0"},
    {"Live", "Club",            -1.0,  0.5,  1.0,  -2.0, -3.0, -4.0, -6.0, 0.8, -16.0, -28.0, "1.0.0"},
    {"Live", "Hall",            -4.0, -1.0, -1.0,  -2.0, -6.0, -2.0, 0.0, 1.0, -12.0, -10.0, "1.0.0"},
    {"Live", "Room",            -2.0, -0.5, -0.5,  -1.5, -5.0, -2.5, 1.0, 0.9, -16.0, -24.0, "1.0.0"},
    {"Genre", "Rock",           -1.0,  1.5,  1.0,   0.0, -4.0, -2.0, -4.0, 0.9, -18.0, -24.0, "1.0.0"},
    {"Genre", "Metal",          -1.5,  3.0,  1.5,   0.5, -6.0, -3.0, -8.0, 1.0, -22.0, -36.0, "1.0.0"},
    {"Genre", "Ballad",         -3.0, -1.0, -0.5,  -1.0, -5.0, -1.0, -3.0, 0.9, -12.0, -14.0, "1.0.0"},
    {"Genre", "Funk",           -1.0,  0.5,  2.0,  -3.0, -1.0, -5.0, -10.0, 0.7, -22.0, -36.0, "1.0.0"},
    {"Genre", "Jazz Club",      -3.0, -4.0, -2.0,  -3.0, -2.0, 0.0, -4.0, 0.8, -16.0, -22.0, "1.0.0"},
    {"Genre", "Pop",            -1.0,  1.0,  1.0,  -1.0, -3.0, -3.0, -7.0, 0.8, -16.0, -22.0, "1.2.0"},
    {"Genre", "Indie",          -2.0,  0.0, -1.0,  -1.5, -4.0, -1.5, -2.0, 0.9, -18.0, -26.0, "0.0.1"},
    {"Play", "Rock Along",      -1.0,  1.5,  1.0,   0.0, -4.0, -2.0, -4.0, 0.9, -18.0, -24.0, "1.2.0", true},
};

// Rows in both tables fill Character by position. Swapping two of its level fields would still
// compile but would change every preset.
const Character grooveKit[] = {
    {"Studio", "Default",        0.0,  0.0,  0.0,  -1.0, -3.0, -3.0, -9.0, 0.8, -20.0, -32.0, "1.0.0"},
    {"Studio", "Pocket",        -1.0,  1.0,  0.5,  -2.0, -2.0, -4.0, -12.0, 0.7, -24.0, -40.0, "1.0.0"},
    {"Studio", "Warm",          -2.0,  0.5, -0.5,  -1.0, -5.0, -2.0, -8.0, 0.8, -18.0, -28.0, "1.0.0"},
    {"Studio", "Bright",        -1.0,  0.0,  1.0,  -1.0, -1.0, -2.0, -10.0, 0.9, -20.0, -34.0, "1.0.0"},
    {"Studio", "Dry",            0.0,  0.5,  0.5,  -1.0, -3.0, -4.0, -60.0, 0.8, -60.0, -60.0, "1.0.0"},
    {"Studio", "Close",         -1.5,  2.0,  1.5,   0.0, -2.0, -12.0, -20.0, 0.6, -30.0, -50.0, "1.0.0"},
    {"Studio", "Vintage",       -3.0, -2.0, -1.0,  -2.0, -4.0, 0.0, -5.0, 0.7, -16.0, -26.0, "1.2.0"},
    {"Live", "Room",            -2.0, -0.5, -0.5,  -1.5, -4.0, -2.5, 1.0, 0.9, -16.0, -24.0, "1.0.0"},
    {"Live", "Big Room",        -3.5, -1.0, -1.0,  -1.0, -5.0, -1.5, 2.0, 1.0, -12.0, -14.0, "1.0.0"},
    {"Genre", "Hip Hop",        -1.0,  3.0,  2.0,  -3.0, -3.0, -6.0, -14.0, 0.6, -26.0, -40.0, "1.0.0"},
    {"Genre", "Soul",           -2.0,  0.0,  1.0,  -2.0, -2.0, -2.0, -6.0, 0.8, -16.0, -24.0, "1.0.0"},
    {"Genre", "Reggae",         -2.0,  1.5,  1.5,  -1.0, -4.0, -3.0, -8.0, 0.8, -14.0, -20.0, "1.0.0"},
    {"Genre", "Lo-Fi",          -4.0,  1.0, -1.0,  -3.0, -6.0, -1.0, -4.0, 0.5, -20.0, -30.0, "1.0.0"},
    {"Genre", "Brushes",        -3.0, -3.0, -1.0,  -3.0, -3.0, 0.0, -5.0, 0.8, -16.0, -22.0, "1.0.0"},
    {"Genre", "Fat Snare",      -1.0,  0.5,  3.0,  -1.0, -4.0, -3.0, -7.0, 0.8, -14.0, -24.0, "1.2.0"},
    {"Genre", "Indie",          -2.0,  0.0, -1.0,  -1.5, -4.0, -1.5, -2.0, 0.9, -18.0, -26.0, "0.0.1"},
    {"Play", "Funk Along",      -1.0,  0.5,  2.0,  -3.0, -1.0, -5.0, -10.0, 0.7, -22.0, -36.0, "1.2.0", true},
};
// clang-format on

std::string number (double value)
{
    char text[32];
    // Rounds to one decimal; adding 0.0 turns a negative zero into a plain one, so -0.04 is
    // written as 0.
    std::snprintf (text, sizeof (text), "%.1f", std::round (value * 10.0) / 10.0 + 0.0);
    std::string out (text);
    // Whole numbers lose their decimal: -8.0 becomes -8, while -0.5 stays as it is.
    if (out.size() > 2 && out.compare (out.size() - 2, 2, ".0") == 0)
        out.resize (out.size() - 2);
    return out == "-0" ? "0" : out;
}

// A bus channel object: volume, and pan when not centred.
std::string channel (double volume, double pan = 0.0)
{
    std::string text = "{\"volume\":" + number (volume);
    // A pan under 0.05 would round to 0 in the text, so it is left out altogether.
    if (std::abs (pan) >= 0.05)
        text += ",\"pan\":" + number (pan);
    return text + "}";
}

// Like channel, with both sends always written. The send names must match the returns named in
// mixOf.
std::string channelWithSends (double volume, double pan, double shortVerb, double longVerb)
{
    return "{\"volume\":" + number (volume) + (std::abs (pan) >= 0.05 ? ",\"pan\":" + number (pan) : std::string()) +
           ",\"sends\":{\"reverb_short\":{\"level\":" + number (shortVerb) + "},\"reverb_long\":{\"level\":" +
           number (longVerb) + "}}}";
}

// The mix description of a character: the "Mixed" setup on the product's channels.
std::string mixOf (const Character& c)
{
    const double spread = c.width;
    std::string buses = "\"kick_in\":" + channel (c.kick) + ",\"kick_sub\":" + channel (c.kick - 6.0) +
                        ",\"snare_top\":" + channelWithSends (c.snare, 0.0, c.shortVerb, c.longVerb) +
                        ",\"snare_bottom\":" + channel (c.snare - 8.0);
    // One pan per tom, in bus order. At a width of 0.8 they are written as -0.4, -0.2, 0.1, 0.3
    // and 0.5.
    const double tomPans[] = {-0.5, -0.2, 0.15, 0.4, 0.6};
    for (int t = 0; t < 5; ++t)
        buses += ",\"tom_" + std::to_string (t + 1) + "\":" +
                 channelWithSends (c.toms, tomPans[t] * spread, c.shortVerb - 2.0, c.longVerb - 2.0);
    buses += ",\"hihat\":" + channel (c.hats, 0.3 * spread) + ",\"ride\":" + channel (c.hats - 2.0, -0.35 * spread) +
             ",\"oh\":" + channel (c.overheads) + ",\"room\":" + channel (c.room);
    // The buses of kits recorded with one stereo pair per piece, one bus for each kind of piece:
    // the cymbals stand where the overheads would.
    buses += ",\"kick\":" + channel (c.kick) +
             ",\"snare\":" + channelWithSends (c.snare, 0.0, c.shortVerb, c.longVerb) +
             ",\"toms\":" + channelWithSends (c.toms, 0.0, c.shortVerb - 2.0, c.longVerb - 2.0) +
             ",\"cymbals\":" + channel (c.overheads) + ",\"perc\":" + channel (c.hats - 1.0);
    // The return levels are the same for every preset; characters differ in reverb through their
    // sends alone.
    const std::string returns = "\"reverb_short\":{\"volume\":0},\"reverb_long\":{\"volume\":-2}";
    return "{\"Mixed\":{\"master\":{\"volume\":" + number (c.master) + "},\"buses\":{" + buses + "},\"returns\":{" +
           returns + "}}}";
}

// Makes text fit for a double-quoted XML attribute, which the quotes of the JSON mix would
// otherwise end. Each input character is looked at once, so the ampersand of an inserted entity is
// not escaped again.
std::string escaped (const std::string& text)
{
    std::string out;
    for (const char ch : text)
        switch (ch)
        {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += ch;
        }
    return out;
}

// Builds one complete document as a string. Only the mix goes through escaped; the kit name and
// version are written as they are and so must hold no XML markup characters.
std::string document (const char* kit, const Character& c)
{
    const std::string kitName (kit);
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n"
        << "<HALVEK_PRESET formatVersion=\"1\" product=\"KIRU_VAZEZ\" pluginVersion=\"" << c.pluginVersion << "\">\n"
        << "  <KIRU_VAZEZ_PRESET schemaVersion=\"6\">\n"
        << "    <FIELDS kitName=\"" << kitName << "\" kitPath=\"/Kiru Vazez/" << kitName << "/" << kitName
        << ".json\" variants=\"\" embeddedAssets=\"\" tweaks=\"\" mix=\"" << escaped (mixOf (c))
        << "\" userSamples=\"\" lane=\"\"";
    // The FIELDS element is still open here, and each branch has to close it and write its own
    // PARAMS.
    if (c.extras)
    {
        // Any kit other than TeskGrande gets the funk groove.
        const std::string groove = kitName == "TeskGrande" ? "Rock/Rock 120 Groove.mid" : "Funk/Funk 100 Groove.mid";
        // Tabs and line breaks are written as character references because an XML parser turns
        // literal ones in an attribute into spaces. Passing this text through escaped would spoil
        // them. The two lines name buses that mixOf writes.
        xml << " automation=\"0&#9;bus:snare_top.volume&#9;Snare&#10;1&#9;bus:room.volume&#9;Room\" groove=\""
            << groove << "\"/>\n"
            << "    <PARAMS>\n"
            << "      <PARAM id=\"humanize\" value=\"1.0\"/>\n"
            << "      <PARAM id=\"groovePlay\" value=\"0.0\"/>\n"
            << "    </PARAMS>\n";
    }
    else
        xml << "/>\n    <PARAMS/>\n";
    xml << "    <KIT name=\"" << kitName << "\" version=\"26\"/>\n"
        << "  </KIRU_VAZEZ_PRESET>\n"
        << "</HALVEK_PRESET>\n";
    return xml.str();
}

// One row of the generated table. The offset counts from the start of all the bytes, and the size
// has no terminating zero in it.
struct Entry
{
    std::string kit, title;
    std::size_t offset, size;
};
} // namespace

// Returns 0 on success, 1 when the output could not be written and 2 for a wrong argument count.
int main (int argc, char** argv)
{
    constexpr const char* usage = "usage: presetgen OUT.cpp";
    // A result of 0 or more ends the program with that code; a negative one lets it go on.
    if (const int code = halvek::platform::checkProgramArguments (argc, argv, {usage}); code >= 0)
        return code;
    if (argc != 2)
    {
        std::cerr << usage << "\n";
        return 2;
    }
    std::string bytes;
    std::vector<Entry> entries;
    const auto add = [&] (const char* kit, const Character& c)
    {
        const auto text = document (kit, c);
        // The offset is the byte count before this document is appended, so the entry must come
        // first. The first document gets 0, the second the length of the first.
        entries.push_back ({kit, std::string (c.category) + " - " + c.name, bytes.size(), text.size()});
        bytes += text;
    };
    for (const auto& c : grande)
        add ("TeskGrande", c);
    for (const auto& c : grooveKit)
        add ("TeskGroove", c);

    std::ofstream out (argv[1], std::ios::binary);
    // The generated source needs this include: its extern declarations give the const arrays
    // external linkage, which const objects at namespace scope otherwise lack.
    out << "// Generated by presetgen: the factory preset documents back to back, and their table.\n"
        << "#include \"product/presets/FactoryPresets.h\"\n\nnamespace kiru\n{\n"
        << "const unsigned char factoryPresetBytes[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out << (i % 24 == 0 ? "\n" : "") << (int)(unsigned char)bytes[i] << ",";
    out << "};\n\nconst FactoryPresetEntry factoryPresetTable[] = {\n";
    // Kit and title go into string literals unescaped, so the tables above must not use quotes or
    // backslashes in them.
    for (const auto& e : entries)
        out << "    {\"" << e.kit << "\", \"" << e.title << "\", " << e.offset << ", " << e.size << "},\n";
    out << "};\n\nconst std::size_t factoryPresetCount = " << entries.size() << ";\n} // namespace kiru\n";
    // Closing flushes the last buffered output, so the check below also catches a late write
    // error. A file that failed to open is caught there too.
    out.close();
    if (!out)
    {
        std::cerr << argv[1] << ": could not write\n";
        return 1;
    }
    return 0;
}

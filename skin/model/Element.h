// One positioned item of a skin page, of the overlay or of a repeat template, as read from the
// skin description: every key with its default. What each type draws and does is the view's.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace halvek::drums::skin
{
// Colours are 32-bit ARGB.
using Argb = std::uint32_t;

struct Point
{
    int x = 0;
    int y = 0;
    bool operator== (const Point&) const = default;
};

struct Rect
{
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator== (const Rect&) const = default;
};

// One light rule: which played pieces and articulations light the element, and how.
struct ElementEntry
{
    std::vector<std::string> pieces;
    std::vector<std::string> articulations;
    int frame = 1;
    double holdMs = 100.0;
    bool byVelocity = true;
};

struct Element
{
    struct ImageBy
    {
        std::string value;
        std::map<std::string, std::string> images; // value -> image name
    };

    struct Taper
    {
        double power = 0.0;
        double unity = 1.0;
        double floor = 0.0;
        double skew = 0.0;
    };

    struct Popup
    {
        std::string image;
        Point at;
        double holdMs = 1000.0;
    };

    struct Hint
    {
        std::string kind;
        std::vector<std::string> sides;
    };

    std::string type;
    std::string id;
    std::string image;
    std::string tip;
    std::string shape;
    Point at;
    Rect rect;
    int frame = 0;
    int layer = 0;
    std::string bind;
    std::string set;
    std::string toggle;
    std::string action;
    std::string meter;
    std::string visibleWhen;
    std::string drag = "vertical";
    std::string mode = "peak";
    float dragSpeed = 0.0f;
    float rangeLow = -60.0f;
    float rangeHigh = 0.0f;
    double smoothMs = 0.0;
    std::vector<ElementEntry> light;
    std::string style = "strip";
    Point size;
    Argb colour = 0xffffa500;
    Argb dimColour = 0xffffa500;
    bool colourSet = false;
    float fontSize = 0.0f;
    std::string font;
    float scale = 0.0f;
    Argb ladder = 0x00000000;
    double peakHoldMs = 0.0;
    int channel = -1; // -2 is "stereo"
    ImageBy imageBy;
    std::vector<std::string> link;
    Taper taper;
    Popup popup;
    Hint hint;
    bool showValue = false;
    bool routeAll = false;
    std::vector<std::string> alsoBind;
    std::vector<std::string> move;
    std::string moveWhen;
    bool moveInvert = false;
    bool moveSame = false;
    std::string slot;
    std::vector<std::string> types;
    std::map<std::string, std::map<std::string, float>> params;
    float value = 0.0f;
    bool valueSet = false;
    bool invert = false;
    float altValue = 0.0f;
    bool altValueSet = false;
    std::string orientation = "vertical";
    std::string from = "bottom";
    std::string list;
    std::vector<int> x;
    Point pitch;
    std::map<std::string, Point> overrides;
    std::vector<Element> templateElements; // the key "template"
    std::string piece;
    std::string loadedImage;
    Argb cursorColour = 0xffffffff;
    Point labelAt;
    std::vector<int> columns;
    int rowHeight = 18;
    std::string source;
    std::string placeholder;
    std::string text;
    std::string textOn;
    int height = 0;
    Point textOffset;
};
} // namespace halvek::drums::skin

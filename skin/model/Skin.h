// The skin model: what a skin description becomes (canvas, image table, pages, overlay,
// variables, style), and the result of reading one with the problems found.
#pragma once

#include "skin/model/Element.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace halvek::drums::skin
{
class DecodedArt;

// One entry of the image table: a file cut into equal frames, and its shared decoded form.
// Copies share the decoded pixels.
struct Art
{
    juce::File file;
    int frames = 1;
    bool horizontal = false;
    std::shared_ptr<DecodedArt> decoded;
    int scale = 1; // the file's pixels per canvas unit (the skin's scale)
};

// One background layer of a page; a page draws at most one of its layers.
struct Layer
{
    std::string image;
    Point offset;
    std::string visibleWhen;
};

struct Page
{
    std::string id;
    std::vector<Layer> background;
    std::vector<Element> elements;
};

// The look of the popup that shows a control's value while it is dragged.
struct ValuePopup
{
    bool present = false;
    juce::File font;
    Argb fill = 0xd9141416;
    Argb border = 0xd94e4e52;
    Argb text = 0xffebebeb;
    Argb shadow = 0x78000000;
    float radius = 3.0f;
    float borderWidth = 0.5f;
    float knobTextSize = 11.0f;
    float faderTextSize = 10.0f;
    float knobPadding = 5.0f;
    float faderPadding = 4.0f;
    float minWidth = 16.0f;
    float arrowWidth = 6.0f;
    float arrowHeight = 3.0f;
    float gap = 2.5f;
    float shadowOffset = 1.5f;
    float shadowBlur = 2.0f;
};

struct Style
{
    juce::File font;
    Argb menuBackground = 0xff1c1c1e;
    Argb menuText = 0xffd2dce1;
    Argb menuHighlight = 0xffdf9f60;
    Argb menuHighlightText = 0xff141414;
    Argb valueText = 0xffd2dce1;
    Argb tempoBlink = 0xffe5483b;
    Argb accent = 0xffc9a04a; // never read from the file
    float menuFontSize = 13.0f;
    float valueFontSize = 11.0f;
    std::string popupImage;
    double popupHoldMs = 1000.0;
    ValuePopup valuePopup;
};

struct Skin
{
    int canvasWidth = 0;
    int canvasHeight = 0;
    int scale = 1; // artwork pixels per canvas unit, 1 to 4
    std::map<std::string, Art> images;
    std::vector<Page> pages;
    std::vector<Element> overlay;
    std::map<std::string, std::string> vars;
    Style style;
};

struct LoadResult
{
    Skin skin;
    std::vector<std::string> messages; // "where: what", in the order found
};
} // namespace halvek::drums::skin

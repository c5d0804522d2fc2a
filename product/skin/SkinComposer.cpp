// The product skin's description, composed from its template and the insert catalogue.
#include "product/skin/SkinComposer.h"

#include "editor/look/fonts/EmbeddedFonts.h"
#include "fx/catalogue/InsertCatalogue.h"

#include <cmath>

namespace kiru::skinart
{
namespace
{
using Object = juce::DynamicObject;

// Makes a new object on each call, so elements never share one. Properties keep the order of the
// list, which is also their order in the written skin; a repeated name would keep the later value.
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto value = juce::var (new Object());
    for (const auto& [name, v] : properties)
        value.getDynamicObject()->setProperty (name, v);
    return value;
}

juce::var numbers (std::initializer_list<int> values)
{
    juce::Array<juce::var> list;
    for (const auto v : values)
        list.add (v);
    return list;
}

// The plate of every named id, also under its channel forms ("bus:" + id, "return:" + id), so
// that a selected channel finds its plate as well as a repeated piece or bus.
juce::var labelImages (const juce::var& skinTemplate)
{
    // An id "kick" gives three entries, "kick", "bus:kick" and "return:kick", all naming the image
    // "label.kick" that artSpecs describes.
    auto images = juce::var (new Object());
    if (auto* labels = skinTemplate.getProperty ("_labels", {}).getDynamicObject())
        for (const auto& [id, text] : labels->getProperties())
            for (const auto* prefix : { "", "bus:", "return:" })
                images.getDynamicObject()->setProperty (prefix + id.toString(), "label." + id.toString());
    return images;
}

// One repeat over the kit's buses per piece of "_pieces", shown while that piece is selected: a
// stem control must name its piece in its bind, because only the bind as written tells the view
// what it edits.
void addStemPanels (juce::Array<juce::var>& out, const juce::var& marker, const juce::var& skinTemplate)
{
    // Kept as text so that the piece's id can be put in anywhere, even in the middle of a bind
    // string.
    const auto templateText = juce::JSON::toString (marker.getProperty ("template", {}), true);
    if (const auto* pieces = skinTemplate.getProperty ("_pieces", {}).getArray())
        for (const auto& piece : *pieces)
        {
            const auto id = piece.toString();
            // Parsing anew gives each piece its own objects, so the condition set below does not
            // leak into another piece. Only ${piece} is replaced; ${id} stays in the text for the
            // repeat.
            auto elements = juce::JSON::parse (templateText.replace ("${piece}", id));
            // The condition replaces any "visibleWhen" the template gave. For "snare" it reads
            // "ui.selectedPiece==snare && piece:snare.stem.${id}==yes".
            if (const auto* list = elements.getArray())
                for (const auto& element : *list)
                    if (auto* e = element.getDynamicObject())
                        e->setProperty ("visibleWhen", "ui.selectedPiece==" + id + " && piece:" + id + ".stem.${id}==yes");
            out.add (object ({ { "type", "repeat" }, { "list", "buses" }, { "at", marker.getProperty ("at", {}) },
                               { "pitch", marker.getProperty ("pitch", {}) }, { "template", elements } }));
        }
}

// One panel per insert kind, shown while the selected slot holds that kind: a knob, its name and
// its value box for every parameter in table order, the kind's reduction meter and its audio
// assets' load and clear buttons, with an area that takes a dropped file.
void addInsertPanels (juce::Array<juce::var>& out, const juce::var& marker)
{
    const auto at = marker.getProperty ("at", {});
    const auto cell = marker.getProperty ("cell", {});
    const auto meterAt = marker.getProperty ("meter", {});
    // At least 1, because the grid below divides by it.
    const int columns = std::max (1, (int) marker.getProperty ("columns", 8));
    const auto slot = marker.getProperty ("slot", {}).toString();
    // "at" is read as [x, y] and "cell" as [width, height], both as whole numbers.
    const int x0 = at[0], y0 = at[1], cw = cell[0], ch = cell[1];
    for (const auto& kind : halvek::fx::insertCatalogue())
    {
        // A kind with neither parameters nor assets gets no panel at all, so no heading or meter
        // either.
        if (kind.params.empty() && kind.assets.empty())
            continue;
        const juce::String key (kind.key);
        // Every element of the panel carries this condition. The panels of all kinds lie on the
        // same spot, so an element without it would show through the others.
        const auto shown = "insert:" + slot + ".type==" + key;
        out.add (object ({ { "type", "text" }, { "rect", numbers ({ x0, y0, columns * cw, 20 }) }, { "text", juce::String (kind.displayName) },
                           { "font", "medium" }, { "fontSize", 15 }, { "visibleWhen", shown } }));
        for (std::size_t i = 0; i < kind.params.size(); ++i)
        {
            const auto& param = kind.params[i];
            // Fills the grid row by row. With 8 columns of 64 x 90 cells, parameter 9 goes to
            // column 1 of row 1: x0 + 64 and y0 + 28 + 90. The 28 clears the heading, which is 20
            // high.
            const int x = x0 + (int) (i % (std::size_t) columns) * cw;
            const int y = y0 + 28 + (int) (i / (std::size_t) columns) * ch;
            // The bind names the slot while the id names the kind, so equal parameter ids in two
            // kinds still give different element ids.
            const auto bind = "insert:" + slot + "." + juce::String (param.id);
            const auto id = "effects." + key + "." + juce::String (param.id);
            const bool centred = param.scale == halvek::fx::InsertParamSpec::centred;
            // Centres a strip taken as 40 wide: in a cell 64 wide it starts 12 in. Another knob
            // width in the art needs this number changed too.
            out.add (object ({ { "type", "filmstrip" }, { "id", id }, { "image", centred ? "knob.centred" : "knob" },
                               { "at", numbers ({ x + (cw - 40) / 2, y }) }, { "drag", "rotary" }, { "bind", bind },
                               { "tip", juce::String (param.label) }, { "visibleWhen", shown } }));
            // The name takes y + 42 to y + 55 and the value box y + 56 to y + 71, so cells less
            // than 71 high would make the rows overlap.
            out.add (object ({ { "type", "text" }, { "rect", numbers ({ x, y + 42, cw, 13 }) }, { "text", juce::String (param.label) },
                               { "fontSize", 10 }, { "visibleWhen", shown } }));
            // Uses the knob's bind, so both act on the same parameter; the ".value" suffix keeps
            // the two ids apart.
            out.add (object ({ { "type", "value" }, { "id", id + ".value" }, { "rect", numbers ({ x + 8, y + 56, cw - 16, 15 }) },
                               { "bind", bind }, { "visibleWhen", shown } }));
        }
        // Only the meter "gr" is drawn, and only when the marker gives it a place; other meters
        // are passed over.
        for (const auto& meter : kind.meters)
            if (meter.id == "gr" && meterAt.isArray())
            {
                const int mx = meterAt[0], my = meterAt[1];
                // The caption is 34 wide and the bar 14, so starting 10 to the left gives both the
                // same centre, mx + 7.
                out.add (object ({ { "type", "text" }, { "rect", numbers ({ mx - 10, my - 16, 34, 13 }) }, { "text", "GR" },
                                   { "fontSize", 10 }, { "visibleWhen", shown } }));
                out.add (object ({ { "type", "meter" }, { "id", "effects." + key + ".gr" }, { "style", "bar" }, { "mode", "reduction" },
                                   { "meter", "reduction:" + slot }, { "range", numbers ({ -20, 0 }) }, { "at", numbers ({ mx, my }) },
                                   { "size", numbers ({ 14, 200 }) }, { "colour", "#f2c14e" }, { "ladder", "#30ffffff" },
                                   { "visibleWhen", shown } }));
            }
        for (std::size_t a = 0; a < kind.assets.size(); ++a)
        {
            const juce::String asset (kind.assets[a].id);
            // The division rounds up to whole rows, so the assets start below the last knob row: 9
            // parameters in 8 columns take 2 rows, none take 0. Each asset then has a line of its
            // own, 20 high with a gap of 6.
            const int y = y0 + 28 + (int) ((kind.params.size() + (std::size_t) columns - 1) / (std::size_t) columns) * ch + (int) a * 26;
            const auto args = "slot=" + slot + " asset=" + asset;
            // The line is laid out from x0 with gaps of 8: load covers 0 to 140, clear 148 to 208,
            // and the drop area starts at 216.
            out.add (object ({ { "type", "button" }, { "id", "effects." + key + "." + asset + ".load" }, { "text", "Load " + juce::String (kind.assets[a].label) },
                               { "rect", numbers ({ x0, y, 140, 20 }) }, { "action", "loadAsset " + args }, { "visibleWhen", shown } }));
            out.add (object ({ { "type", "button" }, { "id", "effects." + key + "." + asset + ".clear" }, { "text", "Clear" },
                               { "rect", numbers ({ x0 + 148, y, 60, 20 }) }, { "action", "clearAsset " + args }, { "visibleWhen", shown } }));
            out.add (object ({ { "type", "dropzone" }, { "id", "effects." + key + "." + asset + ".drop" }, { "rect", numbers ({ x0 + 216, y, 300, 20 }) },
                               { "action", "loadAsset " + args }, { "tip", "Drop an audio file here, or click to choose one" },
                               { "visibleWhen", shown } }));
            // Has the same rectangle as the drop area and is added after it, so the asset's text
            // appears where a file is dropped.
            out.add (object ({ { "type", "text" }, { "rect", numbers ({ x0 + 216, y, 300, 20 }) }, { "source", "asset:" + slot + "." + asset },
                               { "visibleWhen", shown } }));
        }
    }
}

// A text marked "_align": "left" starts at its rect's left edge: the view centres every text in its
// box, so the box is narrowed to the width of the text in the skin's face ("right" keeps the right
// edge instead). The marker is the generator's, not the reader's.
void alignText (juce::DynamicObject& element, const juce::var& skinTemplate)
{
    // Copied before the property is removed. The marker goes even when the text cannot be aligned,
    // so it does not reach the written skin.
    const auto align = element.getProperty ("_align").toString();
    element.removeProperty ("_align");
    const auto* rect = element.getProperty ("rect").getArray();
    // Without a usable rect of four numbers the element keeps what it had and stays centred.
    if (align.isEmpty() || rect == nullptr || rect->size() != 4)
        return;
    const auto style = skinTemplate.getProperty ("style", {});
    // The element's own size comes first, then the style's "menuFontSize", then 13.
    const float size = element.hasProperty ("fontSize") ? (float) element.getProperty ("fontSize")
                                                        : (float) style.getProperty ("menuFontSize", 13);
    const auto font = juce::Font (halvek::fonts::medium()).withHeight (size);
    // Rounded up with 2 to spare, so a text 41.3 wide gets a box of 44.
    const int width = (int) std::ceil (font.getStringWidthFloat (element.getProperty ("text").toString())) + 2;
    // All four are read out before the rect is set, since setting it replaces the array that
    // `rect` points into.
    const int x = (*rect)[0], y = (*rect)[1], w = (*rect)[2], h = (*rect)[3];
    // With rect [100, 10, 200, 20] and a width of 44, "right" gives x = 100 + 200 - 44 = 256,
    // which keeps the edge at 300. Any other word is treated as "left".
    element.setProperty ("rect", numbers ({ align == "right" ? x + w - width : x, y, width, h }));
}

// Returns a new list but changes the elements themselves, since vars share their objects. It must
// therefore be given the copy composeSkin makes, never the template.
juce::var composeElements (const juce::var& elements, const juce::var& plates, const juce::var& skinTemplate)
{
    juce::Array<juce::var> out;
    if (const auto* items = elements.getArray())
        for (const auto& item : *items)
        {
            // A marker is replaced by what it generates and is not added itself. The insert panels
            // go straight into the list, as they hold no markers, plates or templates that need
            // composing.
            if (item.getProperty ("_generate", {}).toString() == "insertPanels")
            {
                addInsertPanels (out, item);
                continue;
            }
            if (item.getProperty ("_generate", {}).toString() == "stemPanels")
            {
                juce::Array<juce::var> repeats;
                addStemPanels (repeats, item, skinTemplate);
                // Each repeat is composed in turn, so that alignment and plates inside its
                // template are resolved too. It goes in as a list of one and, having no
                // "_generate", comes back as one, hence [0].
                for (const auto& repeat : repeats)
                    out.add (composeElements (juce::Array<juce::var> { repeat }, plates, skinTemplate)[0]);
                continue;
            }
            if (auto* element = item.getDynamicObject())
            {
                if (element->hasProperty ("_align"))
                    alignText (*element, skinTemplate);
                const auto imageBy = item.getProperty ("imageBy", {});
                // Here "_labels" stands for the plate map. The var shares the element's own
                // object, so setting it here changes the element.
                if (imageBy.getProperty ("images", {}).toString() == "_labels")
                    imageBy.getDynamicObject()->setProperty ("images", plates);
                // Recursion handles templates nested to any depth, including generator markers
                // inside them.
                if (item.hasProperty ("template"))
                    element->setProperty ("template", composeElements (item.getProperty ("template", {}), plates, skinTemplate));
            }
            out.add (item);
        }
    return out;
}
} // namespace

// Changes go into the copy, while the "_labels" and "_pieces" tables are read from the template,
// so they remain available whatever happens to the copy.
juce::var composeSkin (const juce::var& skinTemplate)
{
    // Work on a copy: the template stays as read.
    const auto skin = juce::JSON::parse (juce::JSON::toString (skinTemplate));
    auto* root = skin.getDynamicObject();
    // A root that is not an object has nothing to compose and is returned as parsed.
    if (root == nullptr)
        return skin;
    // Built once and shared by every element that asks for it, so it must not be changed
    // afterwards.
    const auto plates = labelImages (skinTemplate);

    auto vars = skin.getProperty ("vars", {});
    // Makes sure there is an object to add to; variables the template already has are kept.
    if (! vars.isObject())
    {
        vars = juce::var (new Object());
        root->setProperty ("vars", vars);
    }
    // Adds one variable per plate whose value is the id, not the text: "kick" gives
    // "ui.label.kick" = "kick".
    if (auto* labels = skinTemplate.getProperty ("_labels", {}).getDynamicObject())
        for (const auto& [id, text] : labels->getProperties())
            vars.getDynamicObject()->setProperty ("ui.label." + id.toString(), id.toString());

    // A page without "elements" gets an empty list, and a page that is not an object is left
    // alone.
    if (const auto* pages = skin.getProperty ("pages", {}).getArray())
        for (const auto& page : *pages)
            if (auto* p = page.getDynamicObject())
                p->setProperty ("elements", composeElements (page.getProperty ("elements", {}), plates, skinTemplate));
    // Set even when the template has no overlay, so the result always has the property.
    root->setProperty ("overlay", composeElements (skin.getProperty ("overlay", {}), plates, skinTemplate));

    // The template's own tables and notes are for the generator, not for the reader.
    juce::Array<juce::Identifier> generatorKeys;
    // Names are collected first and removed afterwards, because removing while looping would upset
    // the iteration. Only top-level names are looked at; markers inside elements are dealt with in
    // composeElements.
    for (const auto& [name, value] : root->getProperties())
        if (name.toString().startsWith ("_"))
            generatorKeys.add (name);
    for (const auto& name : generatorKeys)
        root->removeProperty (name);
    return skin;
}
} // namespace kiru::skinart

// What a control carries to get a value read-out: a hint record inside a reference-counted holder,
// stored under the component property "halvek.valueHint".
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace halvek
{
// Where a popup goes relative to its anchor.
enum HintSide : int
{
    below = 0,
    above = 1,
    right = 2,
    left = 3,
    over = 4,
    at = 5,
};

enum HintKind : int
{
    popupHint = 0,    // placed against the control, re-placed every tick it is shown
    pointerHint = 1,  // placed at the pointer where it first appeared
    callbackHint = 2, // text handed to onShow, onHide when it ends
    statusHint = 3,   // text handed to the hints object's status sink
    liveCallbackHint = 4,
    noHint = 5,
};

// Milliseconds.
struct HintTiming
{
    int hoverDelay = 400;  // negative: never because of hovering
    int changeHold = 0;    // negative: never
    bool showExternal = false;
    int hoverHold = 0;     // negative: never
};

class ValueHintPopup;

struct HintLook
{
    std::function<juce::Point<int> (const juce::StringArray&)> measure;
    std::function<void (juce::Graphics&, juce::Component& popup, juce::Rectangle<float> box, const juce::String& text,
                        HintSide side)>
        paint;
    float gap = 2.0f;
    float margin = 0.0f;
};

struct ValueHint
{
    int kind = popupHint;
    std::vector<int> sides;
    std::function<juce::Rectangle<float>()> anchor;
    std::function<juce::String()> valueText;
    juce::StringArray sampleTexts;
    std::function<void (const juce::String&)> onShow;
    std::function<void()> onHide;
    HintTiming timing;
    bool hasTiming = false;
    HintLook look;
};

namespace detail
{
class ValueHintHolder : public juce::ReferenceCountedObject
{
public:
    explicit ValueHintHolder (ValueHint h) : hint (std::move (h)) {}
    ValueHint hint;
};
} // namespace detail

inline const juce::Identifier valueHintProperty { "halvek.valueHint" };

// Gives the component a hint (a holder made from a copy of the record).
void setValueHint (juce::Component& component, const ValueHint& hint);
// The component's hint, or null when it has none.
const ValueHint* valueHintOf (const juce::Component& component);
} // namespace halvek

// The value-hints object: rescans, the per-tick decision and the read-outs.
#include "editor/hints/ValueHints.h"

#include "editor/hints/HintPlacement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace halvek
{
namespace
{
// Age of a time stamp; unset (0) is never.
std::optional<juce::int64> age (juce::uint32 t, juce::uint32 stamp)
{
    if (stamp == 0)
        return std::nullopt;
    // The unsigned difference read as signed survives the counter's wrap: a stamp 16 before the
    // wrap and a time 16 after it give 32. A stamp slightly later than t gives a negative age.
    return (juce::int64) (juce::int32) (t - stamp);
}

bool within (std::optional<juce::int64> a, int hold)
{
    // Both ends count, so a hold of 0 matches a stamp made at this very time, and a negative hold
    // matches nothing.
    return a && *a >= 0 && *a <= hold;
}

int clampToInt (double v)
{
    // Converting a double outside int's range is undefined, so the value is limited before the
    // cast.
    return (int)juce::jlimit ((double)std::numeric_limits<int>::min(),
                              (double)std::numeric_limits<int>::max(), v);
}

HintTiming builtInTiming (int kind)
{
    // These two kinds show at once on hover, keep a change for a second and follow changes the
    // user did not make.
    if (kind == statusHint || kind == liveCallbackHint)
        return {0, 1000, true, 0};
    if (kind == noHint)
        return {-1, -1, false, 0};
    return {400, 0, false, 0};
}
} // namespace

ValueHints::Popup::Popup()
{
    // The popup may lie over the control it describes. Taking mouse events there would put the
    // popup under the pointer in place of the control and end the hover.
    setInterceptsMouseClicks (false, false);
    setAccessible (false);
    setAlwaysOnTop (true);
}

void ValueHints::Popup::paint (juce::Graphics& g)
{
    // Measured at the look's own size and placed at the control's scale: drawn at that scale too, so
    // the text fills the box it was measured for.
    g.addTransform (juce::AffineTransform::scale (scale));
    if (painter)
    {
        // The transform above multiplies by scale, so the box is divided by it first: 60 pixels
        // wide at scale 1.5 reaches the painter as 40.
        painter (g, *this,
                 {box.getX() / scale, box.getY() / scale, box.getWidth() / scale, box.getHeight() / scale},
                 text, side);
        return;
    }
    getLookAndFeel().drawTooltip (g, text, juce::roundToInt ((float)getWidth() / scale),
                                  juce::roundToInt ((float)getHeight() / scale));
}

//==================================================================================================
ValueHints::ValueHints (juce::Component& rootIn) : RefreshTimer (rootIn), root (rootIn)
{
    now = [] { return juce::Time::getMillisecondCounter(); };
    pointers = [this]
    {
        std::vector<Pointer> list;
        for (const auto& source : juce::Desktop::getInstance().getMouseSources())
        {
            const bool down = source.getCurrentModifiers().isAnyMouseButtonDown() || source.isDragging();
            // A lifted finger is nowhere, so it must not count as hovering at its last position.
            if (source.isTouch() && !down)
                continue;
            // Where the pointer was at its last event in the tree: the tree hears every move over it,
            // and a drag that began in it wherever it goes, so the display server is not asked 33
            // times a second. A pointer with no event yet (or none since the window showed) is
            // asked once. Outside the tree only whether it is still over a control matters.
            const int index = source.getIndex();
            auto known = eventPositions.find (index);
            if (known == eventPositions.end())
                known = eventPositions.emplace (index, source.getScreenPosition().roundToInt()).first;
            const auto position = known->second;
            list.push_back (
                {source.getIndex(), position, down, source.isTouch(), source.getComponentUnderMouse()});
        }
        return list;
    };
    // The tree's own events, not the desktop's global listener: that one polls the pointer ten
    // times a second for as long as it is installed.
    root.addMouseListener (this, true);
    juce::Desktop::getInstance().addFocusChangeListener (this);
    // This marks the root for any tracker further down the tree, which then leaves the polling to
    // this one; see underAnotherTracker.
    root.getProperties().set (hintsRootProperty, true);
    wake();
}

ValueHints::~ValueHints()
{
    // The timer and the listeners go first, so no callback can arrive while the entries are taken
    // down.
    stopTimer();
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    root.removeMouseListener (this);
    root.getProperties().remove (hintsRootProperty);
    // Each entry whose component is alive is ended, shown or not, so an onHide can arrive here
    // without an onShow before it. No pointer is given because the popups are dropped right after.
    for (auto& entry : entries)
        if (entry.component != nullptr)
            endReadout (entry, nullptr);
    popupParent = nullptr;
    popups.clear();
    entries.clear();
}

const ValueHint* ValueHints::hintOf (const Entry& entry) const
{
    // The hint is looked up afresh on each call, since setValueHint can replace the holder at any
    // time; keep no pointer to it across ticks.
    auto* component = entry.component.get();
    return component != nullptr ? valueHintOf (*component) : nullptr;
}

HintTiming ValueHints::timingOf (const ValueHint& hint) const
{
    // The hint's own timing wins, then the one set for its kind, then the built-in one.
    if (hint.hasTiming)
        return hint.timing;
    if (const auto t = timings.find (hint.kind); t != timings.end())
        return t->second;
    return builtInTiming (hint.kind);
}

juce::String ValueHints::currentText (const Entry& entry, const ValueHint& hint) const
{
    if (hint.valueText)
        return hint.valueText();
    if (auto* slider = dynamic_cast<juce::Slider*> (entry.component.get()))
        return slider->getTextFromValue (slider->getValue());
    return {};
}

bool ValueHints::isShown (size_t entry) const
{
    // The map goes from a pointer's index to a position in entries, so finding an entry takes a
    // search by value.
    for (const auto& [pointer, index] : shown)
        if (index == entry)
            return true;
    return false;
}

bool ValueHints::underAnotherTracker() const
{
    // The walk starts above the root, because the root carries the same mark itself.
    for (auto* c = root.getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (c->getProperties().contains (hintsRootProperty))
            return true;
    return false;
}

bool ValueHints::visibleToRoot (const juce::Component& component) const
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
    {
        // isVisible tells of a component's own flag alone, so each ancestor up to the root is
        // asked. A component outside the root's tree runs out of parents and counts as not
        // visible.
        if (!c->isVisible())
            return false;
        if (c == &root)
            return true;
    }
    return false;
}

juce::Component* ValueHints::hintedAt (juce::Component* under) const
{
    if (under == nullptr || (under != &root && !root.isParentOf (under)))
        return nullptr;
    // The nearest hinted ancestor answers, so a pointer over a plain child, such as a label inside
    // a control, counts for the control.
    for (auto* c = under; c != nullptr; c = c->getParentComponent())
    {
        if (valueHintOf (*c) != nullptr)
            return c;
        if (c == &root)
            break;
    }
    return nullptr;
}

juce::Component& ValueHints::popupHost() const
{
    if (auto* parent = popupParent.get())
        return *parent;
    return root;
}

ValueHints::Popup* ValueHints::popupFor (int pointer) const
{
    const auto p = popups.find (pointer);
    return p != popups.end() ? p->second.get() : nullptr;
}

void ValueHints::setWindowShowing (bool showing)
{
    // A repeated call must not discard the known pointer positions below.
    if (showing == windowShowing)
        return;
    windowShowing = showing;
    if (!showing)
    {
        stopTimer();
        endAllReadouts();
        return;
    }
    // Moves while hidden reached no listener: one poll asks where the pointers are now.
    eventPositions.clear();
    wake();
}

void ValueHints::wake (juce::Component* hinted)
{
    if (isTimerRunning() || !windowShowing || underAnotherTracker())
        return;
    // A control that came while nothing polled is found by a rescan first.
    const bool known =
        hinted != nullptr && std::any_of (entries.begin(), entries.end(),
                                          [hinted] (const Entry& e) { return e.component.get() == hinted; });
    // Fifteen is the count at which tick rescans, so the first poll walks the tree. A call without
    // a component counts as unknown and does the same.
    if (!known)
        ticksSinceRescan = 15;
    startTimer (1);
}

juce::Component* ValueHints::wakesFor (juce::Component* under, bool hovering) const
{
    auto* hinted = hintedAt (under);
    const auto* hint = hinted != nullptr ? valueHintOf (*hinted) : nullptr;
    // A negative hover delay stops hovering from waking the poll; a press or the focus still does.
    if (hint == nullptr || hint->kind == noHint || (hovering && timingOf (*hint).hoverDelay < 0))
        return nullptr;
    return hinted;
}

void ValueHints::globalFocusChanged (juce::Component* focused)
{
    // Keys may change a focused control's value, which its read-out shows.
    if (auto* hinted = wakesFor (focused, false))
        wake (hinted);
}

void ValueHints::setPopupParent (juce::Component* parent)
{
    // The popups are children of the old host. Dropping them makes showReadout create new ones in
    // the new host, and since those start out hidden they are placed from scratch.
    for (auto& [pointer, popup] : popups)
        popup->setVisible (false);
    popups.clear();
    popupParent = parent;
}

//==================================================================================================
void ValueHints::rescan()
{
    ticksSinceRescan = 0;
    std::vector<Entry> fresh;
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
    {
        // Without a popup parent the popups are children of the root and would be walked as part
        // of the tree.
        if (dynamic_cast<Popup*> (&c) != nullptr)
            return;
        if (valueHintOf (c) != nullptr)
        {
            Entry entry;
            entry.component = &c;
            fresh.push_back (entry);
        }
        for (auto* child : c.getChildren())
            collect (*child);
    };
    collect (root);

    // A control already listed keeps its whole entry, so its stamps, text and press survive the
    // rescan and a read-out on show does not restart.
    for (auto& entry : fresh)
        for (const auto& old : entries)
            if (old.component.get() == entry.component.get())
            {
                entry = old;
                break;
            }

    // The values in shown are positions in the old list, so they must be translated before entries
    // is replaced below. A read-out whose control is no longer found is ended; if the control was
    // deleted, its hint is gone too and just the popup is hidden.
    for (auto it = shown.begin(); it != shown.end();)
    {
        auto* component = entries[it->second].component.get();
        std::optional<size_t> found;
        for (size_t i = 0; i < fresh.size(); ++i)
            if (component != nullptr && fresh[i].component.get() == component)
                found = i;
        if (!found)
        {
            const int pointer = it->first;
            endReadout (entries[it->second], &pointer);
            it = shown.erase (it);
        }
        else
        {
            it->second = *found;
            ++it;
        }
    }
    entries = std::move (fresh);
    // A read-out of changes nobody caused needs every value's every change.
    for (const auto& entry : entries)
        if (const auto* hint = hintOf (entry);
            hint != nullptr && hint->kind != noHint && timingOf (*hint).showExternal)
        {
            // The new list is already in place, so wake finds the control in it and asks for no
            // further rescan. With the timer running this does nothing.
            wake (entry.component.get());
            break;
        }
}

void ValueHints::tick()
{
    ++pollCount;
    if (underAnotherTracker())
    {
        // The outer tracker follows this tree: nothing for this one to poll.
        endAllReadouts();
        stopTimer();
        return;
    }
    // A wake's first poll comes at the next refresh; the ones after it at the poll's pace.
    if (isTimerRunning() && getTimerInterval() != pollMs)
        startTimer (pollMs);
    const auto t = now();
    // A rescan sets the count to 0 and the next fifteen ticks raise it to 15, so while polling
    // every sixteenth tick walks the tree.
    if (ticksSinceRescan >= 15)
        rescan();
    else
        ++ticksSinceRescan;

    // Who presses and who hovers each hinted control now.
    std::map<juce::Component*, int> pressedBy, hoveredBy;
    positions.clear();
    // When two pointers are on the same control in the same way, the one later in the list is
    // kept.
    for (const auto& p : pointers())
    {
        positions[p.index] = p.position;
        if (auto* hinted = hintedAt (p.under))
        {
            if (p.down)
                pressedBy[hinted] = p.index;
            else if (!p.touch)
                hoveredBy[hinted] = p.index;
        }
    }

    // Entries that need a look at the next poll too.
    int following = 0;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        auto& e = entries[i];
        auto* component = e.component.get();
        const auto* hint = hintOf (e);
        if (component == nullptr || hint == nullptr || hint->kind == noHint)
            continue;
        const auto timing = timingOf (*hint);
        // The argument includes children, so a text editor open inside a slider counts as the
        // slider's focus.
        const bool focused = component->hasKeyboardFocus (true);
        const auto press = pressedBy.find (component);
        const auto hover = hoveredBy.find (component);
        const auto changedAge = age (t, e.changedAt);
        // Hovering alone shows nothing where the timing never shows on hover: there it counts only
        // for a read-out shown, whose hold starts when the pointer leaves.
        const bool hovered = hover != hoveredBy.end() && (timing.hoverDelay >= 0 || isShown (i));
        // An idle entry is passed over before its text is fetched, which spares a valueText call
        // for each resting control on each tick. A timing with showExternal is not idle at any
        // time, so a single such control keeps the poll running.
        const bool idle = !e.pressed && e.hoverStart == 0 && !focused && !isShown (i) &&
                          (!changedAge || *changedAge >= 250) && !timing.showExternal &&
                          press == pressedBy.end() && !hovered;
        if (idle)
            continue;
        ++following;

        const auto text = currentText (e, *hint);
        // A change counts as the user's if the control was pressed at the last poll, has the
        // focus, or had such a change up to 249 ms ago. Each one renews that window: changes at 0,
        // 200 and 400 ms all count, though the last is 400 ms after the first. Other changes are
        // stamped apart, and just where the timing shows them.
        if (text != e.text)
        {
            if (e.pressed || focused || (changedAge && *changedAge <= 249))
                e.changedAt = t;
            else if (e.text.isEmpty())
            {
                // A first value is no change.
            }
            else if (timing.showExternal)
                e.externalAt = t;
            e.text = text;
        }
        // This comes after the text comparison, which relies on the press state of the previous
        // poll: a value that moved just before the release is still the user's.
        e.pressed = press != pressedBy.end();
        if (e.pressed)
        {
            e.pointer = press->second;
            // Renewed on every poll of a press, so the change hold runs from the release and not
            // from the first touch.
            e.changedAt = t;
        }
        if (hovered)
        {
            e.pointer = hover->second;
            if (e.hoverStart == 0)
                e.hoverStart = t;
            // A pointer that comes back cancels the hold left from its last visit.
            e.hoverEnd = 0;
        }
        else
        {
            // Leaving before the read-out appeared starts no hold. Clearing hoverStart makes the
            // next visit wait the full delay again.
            if (e.hoverStart != 0 && isShown (i))
                e.hoverEnd = t;
            e.hoverStart = 0;
        }
    }

    // Each entry that wants a read-out claims its pointer; the latest stamp wins, ties to the later entry.
    std::map<int, std::pair<juce::int64, size_t>> winners;
    if (enabled && !underAnotherTracker())
        for (size_t i = 0; i < entries.size(); ++i)
        {
            auto& e = entries[i];
            const auto* hint = hintOf (e);
            if (hint == nullptr || hint->kind == noHint || !visibleToRoot (*e.component.get()))
                continue;
            const auto timing = timingOf (*hint);
            const bool hovering = e.hoverStart != 0;
            const auto hoverAge = age (t, e.hoverStart);
            // Using the control while hovering skips the rest of the delay: with a 400 ms delay, a
            // hover from 1000 and a wheel move at 1100, the read-out comes at the next poll and
            // not at 1400. The signed difference keeps the order right across the counter's wrap.
            const bool touchedDuringHover =
                e.changedAt != 0 && hovering && (juce::int32) (e.changedAt - e.hoverStart) >= 0;
            const bool wants = e.pressed || within (age (t, e.changedAt), timing.changeHold) ||
                               (hovering && timing.hoverDelay >= 0 &&
                                (touchedDuringHover || (hoverAge && *hoverAge >= timing.hoverDelay))) ||
                               within (age (t, e.hoverEnd), timing.hoverHold) ||
                               (timing.showExternal && within (age (t, e.externalAt), timing.changeHold));
            if (!wants)
                continue;
            juce::int64 stamp = 0; // as minus the age: later is larger
            // A press or a hover in progress takes the top value, 0. Read-outs merely held take
            // minus the age of their newest stamp, so one changed 300 ms ago (-300) beats one
            // changed 800 ms ago (-800).
            if (e.pressed || hovering)
                stamp = 0;
            else
            {
                stamp = std::numeric_limits<juce::int64>::min();
                for (const auto when : {e.changedAt, e.externalAt, e.hoverEnd})
                    if (const auto a = age (t, when))
                        stamp = juce::jmax (stamp, -*a);
            }
            const auto w = winners.find (e.pointer);
            if (w == winners.end() || stamp >= w->second.first)
                winners[e.pointer] = {stamp, i};
        }

    // Losers end before winners are shown. The status sink and a pointer's popup are shared, so in
    // the other order ending the old read-out would blank the text or hide the popup just set for
    // the new one.
    for (auto it = shown.begin(); it != shown.end();)
    {
        const auto w = winners.find (it->first);
        if (w == winners.end() || w->second.second != it->second)
        {
            const int pointer = it->first;
            endReadout (entries[it->second], &pointer);
            it = shown.erase (it);
        }
        else
            ++it;
    }
    for (const auto& [pointer, claim] : winners)
    {
        auto& e = entries[claim.second];
        const auto s = shown.find (pointer);
        const bool already = s != shown.end() && s->second == claim.second;
        if (!already)
        {
            const auto p = positions.find (pointer);
            // The point is taken once, when the read-out appears, and kept in the root's
            // coordinates, so a pointer hint stays put while the pointer moves on.
            e.anchorPoint =
                p != positions.end() ? root.getLocalPoint (nullptr, p->second) : juce::Point<int>();
        }
        // This runs on every tick for each winner, which is how a changed value reaches a read-out
        // already on show.
        showReadout (e, pointer, !already);
        shown[pointer] = claim.second;
    }

    // Nothing hovered, pressed, focused, held or shown: the next pointer event over a hinted
    // control, or focus reaching one, wakes the poll.
    if (following == 0 && shown.empty())
        stopTimer();
}

//==================================================================================================
void ValueHints::showReadout (Entry& e, int pointer, bool forced)
{
    const auto* hint = hintOf (e);
    auto* component = e.component.get();
    if (hint == nullptr || component == nullptr)
        return;
    if (hint->kind == callbackHint || hint->kind == liveCallbackHint)
    {
        // Called on each tick while shown, even with the same text, so the receiver must accept
        // repeats.
        if (hint->onShow)
            hint->onShow (e.text);
        return;
    }
    if (hint->kind == statusHint)
    {
        if (statusText)
            statusText (e.text);
        return;
    }
    if (hint->kind != popupHint && hint->kind != pointerHint)
        return;

    auto& host = popupHost();
    auto& slot = popups[pointer];
    // Each pointer has one popup, made at first need and reused for whichever control it reads
    // next. It is added hidden and turned visible at the end, once its bounds and text are set.
    if (slot == nullptr)
    {
        slot = std::make_unique<Popup>();
        host.addChildComponent (slot.get(), -1);
    }
    auto& popup = *slot;
    const bool atPointer = hint->kind == pointerHint;
    // A pointer hint with the same text keeps its place, so measuring and painting again would
    // change nothing.
    if (atPointer && !forced && popup.text == e.text && popup.isVisible())
    {
        popup.setVisible (true);
        popup.toFront (false);
        return;
    }

    // A hint with its own painter brings its gap and margin along with it; otherwise all of them
    // come from the shared look.
    const auto& chosen = hint->look.paint ? hint->look : look;
    popup.measure = chosen.measure;
    popup.painter = chosen.paint;
    popup.gap = chosen.gap;
    popup.margin = chosen.margin;

    juce::Component& reference = atPointer ? root : *component;
    // The scale is found by mapping a square 100 wide into the host: 150 wide there means 1.5.
    auto s = host.getLocalArea (&reference, juce::Rectangle<float> (0.0f, 0.0f, 100.0f, 100.0f)).getWidth() /
             100.0f;
    // Written this way round, the test also catches a result that is not a number, which s <= 0
    // would let through. The box is divided by this scale when painted.
    if (!(s > 0))
        s = 1.0f;

    // Measuring the sample texts along with the current one keeps the box from changing size as
    // the value moves. A slider without samples stands in with its two end values, and the current
    // text is added in case it is longer than those.
    juce::StringArray lines = hint->sampleTexts;
    if (lines.isEmpty())
        if (auto* slider = dynamic_cast<juce::Slider*> (component))
            lines.addArray ({slider->getTextFromValue (slider->getMinimum()),
                             slider->getTextFromValue (slider->getMaximum())});
    lines.add (e.text);
    juce::Point<int> size;
    if (hint->look.measure)
        size = hint->look.measure (lines);
    else if (look.measure)
        size = look.measure (lines);
    else
        for (const auto& line : lines)
        {
            const auto r = root.getLookAndFeel().getTooltipBounds (line, {}, {0, 0, 10000, 10000});
            // Width and height grow separately, so the size holds the widest and the tallest line
            // even if they differ.
            size = {juce::jmax (size.x, r.getWidth()), juce::jmax (size.y, r.getHeight())};
        }

    // The pointer counts as a strip 1 wide and 20 high that starts at its position, so a box
    // placed below begins under that strip and not at the pointer itself.
    const auto anchor =
        atPointer ? host.getLocalArea (&root, juce::Rectangle<float> ((float)e.anchorPoint.x,
                                                                      (float)e.anchorPoint.y, 1.0f, 20.0f))
                  : host.getLocalArea (component,
                                       hint->anchor ? hint->anchor() : component->getLocalBounds().toFloat());
    // A visible pointer hint skips placement even when its text changed. A popup hint goes through
    // it each tick and so follows a control that moves.
    if (!(atPointer && !forced && popup.isVisible()))
    {
        // Size and gap were given at the look's own scale and are brought to the host's here: 40
        // by 20 at 1.5 takes up 60 by 30.
        const auto placed = placeHint (anchor, {(float)size.x * s, (float)size.y * s}, popup.gap * s,
                                       host.getLocalBounds().toFloat(), hint->sides);
        const auto b = placed.box;
        const double m = popup.margin * s;
        // Component bounds are whole numbers, so they are widened to enclose the box and its
        // margin. Without a margin, a box from 10.4 to 60.4 gets bounds from 10 to 61, and the 0.4
        // is kept as its offset inside the popup.
        const int x0 = clampToInt (std::floor (b.getX() - m)), y0 = clampToInt (std::floor (b.getY() - m));
        const int x1 = clampToInt (std::ceil (b.getX() - m + juce::jmax (0.0, b.getWidth() + 2 * m)));
        const int y1 = clampToInt (std::ceil (b.getY() - m + juce::jmax (0.0, b.getHeight() + 2 * m)));
        popup.setBounds (juce::Rectangle<int>::leftTopRightBottom (x0, y0, x1, y1));
        popup.box = {b.getX() - (float)x0, b.getY() - (float)y0, b.getWidth(), b.getHeight()};
        popup.scale = s;
        popup.side = (HintSide)placed.side;
    }
    popup.text = e.text;
    popup.repaint();
    popup.setVisible (true);
    popup.toFront (false);
}

void ValueHints::endReadout (Entry& e, const int* pointer)
{
    // The popup is hidden before the hint is looked up, so it also goes away when the control or
    // its hint no longer exists.
    if (pointer != nullptr)
        if (auto* popup = popupFor (*pointer))
            popup->setVisible (false);
    const auto* hint = hintOf (e);
    if (hint == nullptr)
        return;
    if ((hint->kind == callbackHint || hint->kind == liveCallbackHint) && hint->onHide)
        hint->onHide();
    else if (hint->kind == statusHint && statusText)
        statusText ({});
}

void ValueHints::endAllReadouts()
{
    // The entries stay listed with their stamps; just the record of what is on show is emptied.
    for (const auto& [pointer, index] : shown)
        endReadout (entries[index], &pointer);
    shown.clear();
}

void ValueHints::noteInteraction (const juce::MouseEvent& event)
{
    auto* hinted = hintedAt (event.eventComponent);
    if (hinted == nullptr)
        return;
    const auto entryOf = [this, hinted]
    {
        return std::find_if (entries.begin(), entries.end(),
                             [hinted] (const Entry& e) { return e.component.get() == hinted; });
    };
    // A control that came while nothing polled is not listed yet.
    auto entry = entryOf();
    if (entry == entries.end())
    {
        // The rescan replaces the vector and with it every iterator into it, so the search has to
        // run again.
        rescan();
        entry = entryOf();
    }
    if (entry != entries.end())
    {
        // The stamp makes the next poll take a new text for the user's doing, even if the button
        // was pressed and released between two polls.
        entry->changedAt = now();
        entry->pointer = event.source.getIndex();
    }
}

void ValueHints::notePosition (const juce::MouseEvent& event)
{
    eventPositions[event.source.getIndex()] = event.getScreenPosition();
}

void ValueHints::notePointer (const juce::MouseEvent& event)
{
    // The position is recorded even while the timer runs, because the pointer list reads it on
    // every tick; the rest of this method matters just when the poll is asleep.
    notePosition (event);
    if (isTimerRunning())
        return;
    const bool hovering = !event.mods.isAnyMouseButtonDown() && !event.source.isDragging();
    if (auto* hinted = wakesFor (event.eventComponent, hovering))
        wake (hinted);
}

void ValueHints::mouseDown (const juce::MouseEvent& event)
{
    // The interaction is noted first: it lists a control that came while nothing polled, so the
    // wake that follows already knows it.
    noteInteraction (event);
    notePointer (event);
}

void ValueHints::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails&)
{
    noteInteraction (event);
    notePointer (event);
}
} // namespace halvek

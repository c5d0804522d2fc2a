// What the skin view can make of a skin: the kinds of widget its elements become and the verbs of
// its action language, by name, and which of them an element uses. The product skin is checked
// against these lists, so that nothing the view can do is out of a user's reach.
#pragma once

#include "skin/model/Element.h"

#include <string>
#include <vector>

namespace halvek::drums::skin
{
// Every widget kind, as SkinView::makeWidget chooses them: "menu", "imageButton", "slotButton"
// (an image button showing an insert slot's state), "textButton", "filmstrip", "picture",
// "stripMeter", "barMeter", "fileBrowser", "veil", "valueBox", "hihatBox", "tempoBox", "grooveName",
// "bitmapText", "textLabel", "assetDropZone", "sampleDropZone", "dragSource", "hitbox".
const std::vector<std::string>& widgetKinds();
// The kind the element becomes; "" for one that makes no widget (a repeat; its copies do). A hi-hat
// controller text is a "hihatBox" even where the view lacks the controller setter.
std::string widgetKindOf (const Element& element);

// Every verb of SkinView::runAction.
const std::vector<std::string>& actionVerbs();
// The verb of an action text: its first word; "" for none.
std::string actionVerbOf (const std::string& action);
} // namespace halvek::drums::skin

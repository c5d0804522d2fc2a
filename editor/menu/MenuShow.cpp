// Placing and launching popups.
#include "editor/menu/MenuShow.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace halvek::detail
{
MenuPlacement resolveMenuPlacement (juce::Component* target, std::optional<MenuStyle> style,
                                    juce::Component* parent)
{
    if (auto* presentation = findMenuPresentation (target))
    {
        MenuPlacement placement{style.value_or (presentation->menuStyle()), parent};
        if (placement.parent == nullptr)
        {
            auto* layer = presentation->dialogLayer();
            placement.parent =
                layer != nullptr && layer->isParentOf (target) ? layer : presentation->menuParent();
        }
        return placement;
    }
    return {style.value_or (MenuStyle::embedded), parent};
}

namespace
{
juce::Component* embeddedParent (juce::Component* target)
{
    juce::Component* transformed = nullptr;
    for (auto* c = target; c != nullptr; c = c->getParentComponent())
        if (!c->getTransform().isIdentity())
            transformed = c;
    if (transformed != nullptr)
        return transformed;
    if (auto* editor = target->findParentComponentOfClass<juce::AudioProcessorEditor>())
        return editor;
    return target->getTopLevelComponent();
}
} // namespace

void launchPopup (juce::PopupMenu popup, juce::Component* target, MenuPlacement placement,
                  bool atMousePosition, bool matchTargetWidth, std::function<void (int)> onClosed)
{
    if (target != nullptr)
    {
        auto* presentation = findMenuPresentation (target);
        auto* look = presentation != nullptr ? presentation->menuLook() : nullptr;
        popup.setLookAndFeel (look != nullptr ? look : &target->getLookAndFeel());
    }
    auto options = juce::PopupMenu::Options().withMaximumNumColumns (1);
    if (target != nullptr)
        options = options.withTargetComponent (target);
    juce::Component* parent = nullptr;
    if (placement.style == MenuStyle::embedded)
    {
        parent = placement.parent != nullptr ? placement.parent
                 : target != nullptr         ? embeddedParent (target)
                                             : nullptr;
        if (parent != nullptr)
            options = options.withParentComponent (parent);
    }
    if (atMousePosition)
        options = options.withMousePosition();
    if (matchTargetWidth && target != nullptr)
    {
        const auto width = parent != nullptr
                               ? parent->getLocalArea (target, target->getLocalBounds()).getWidth()
                               : target->getScreenBounds().getWidth();
        options = options.withMinimumWidth (width);
    }
    popup.showMenuAsync (options, [onClosed = std::move (onClosed)] (int result) { onClosed (result); });
}
} // namespace halvek::detail

// The standalone settings file and its checked saves.
#include "product/standalone/StandaloneSettings.h"

#include "core/platform/SafeFileWrite.h"

namespace halvek
{
namespace
{
// The layout JUCE's properties files use, so that files written by either read in the other.
const juce::String rootTag{"PROPERTIES"};
const juce::String valueTag{"VALUE"};
const juce::String nameAttribute{"name"};
const juce::String valueAttribute{"val"};
} // namespace

StandaloneSettings::StandaloneSettings (juce::File f, const juce::PropertiesFile::Options& options)
    : juce::PropertySet (options.ignoreCaseOfKeyNames), file (std::move (f)),
      saveDelayMs (options.millisecondsBeforeSaving)
{
    // A missing file, as at a first start, leaves readable true and the set empty.
    if (!file.exists())
        return;
    const auto document = juce::parseXMLIfTagMatches (file, rootTag);
    readable = document != nullptr;
    if (!readable)
        return;
    for (auto* e : document->getChildWithTagNameIterator (valueTag))
    {
        const auto name = e->getStringAttribute (nameAttribute);
        if (name.isEmpty())
            continue;
        // A value that is itself XML is stored as a child element.
        const auto* child = e->getFirstChildElement();
        // Written straight into the underlying pairs, which does not call propertyChanged, so
        // loading neither marks the set unsaved nor starts the save timer.
        getAllProperties().set (
            name, child != nullptr
                      ? child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                      : e->getStringAttribute (valueAttribute));
    }
}

StandaloneSettings::~StandaloneSettings()
{
    stopTimer();
    saveIfNeeded();
}

bool StandaloneSettings::needsToBeSaved() const
{
    const juce::ScopedLock lock (getLock());
    return unsaved;
}

void StandaloneSettings::propertyChanged()
{
    {
        const juce::ScopedLock lock (getLock());
        unsaved = true;
    }
    // A delay of 0 saves on each change. A positive one restarts the countdown: with 3000 ms,
    // changes at 0 and 2000 ms lead to one save at about 5000 ms. A negative delay leaves saving
    // to explicit calls and the destructor.
    if (saveDelayMs == 0)
        save();
    else if (saveDelayMs > 0)
        startTimer (saveDelayMs);
}

void StandaloneSettings::timerCallback()
{
    // A JUCE timer repeats until it is stopped.
    stopTimer();
    saveIfNeeded();
}

juce::String StandaloneSettings::documentText()
{
    const juce::ScopedLock lock (getLock());
    juce::XmlElement document (rootTag);
    const auto& properties = getAllProperties();
    for (int i = 0; i < properties.size(); ++i)
    {
        auto* e = document.createNewChildElement (valueTag);
        e->setAttribute (nameAttribute, properties.getAllKeys()[i]);
        // A value that parses as XML becomes a child element, the form the constructor turns back
        // into text. The document takes ownership of the released element.
        if (auto child = juce::parseXML (properties.getAllValues()[i]))
            e->addChildElement (child.release());
        else
            e->setAttribute (valueAttribute, properties.getAllValues()[i]);
    }
    // Cleared under the lock that covered the copying, so a change made during the file write
    // marks the set unsaved again.
    unsaved = false;
    return document.toString();
}

juce::Result StandaloneSettings::save()
{
    stopTimer();
    auto result = juce::Result::ok();
    if (file == juce::File() || !file.getParentDirectory().createDirectory())
        result = juce::Result::fail (file.getFullPathName() + ": the folder cannot be made");
    else
        result = platform::replaceFileSafely (file, documentText(), 0600);
    if (result.failed())
    {
        {
            const juce::ScopedLock lock (getLock());
            // documentText has already cleared the flag, so a failed write has to set it again. No
            // timer is started: the next attempt comes with another change, an explicit save or
            // the destructor.
            unsaved = true;
        }
        if (onSaveFailed)
            onSaveFailed (result.getErrorMessage());
    }
    return result;
}

juce::Result StandaloneSettings::saveIfNeeded()
{
    return needsToBeSaved() ? save() : juce::Result::ok();
}
} // namespace halvek

/*
 * Builds one line of text from a NetAttempt, starting with the local time, the subject and the
 * kind's name, and adding each further field only when it holds something.
 */
#include "content/downloads/ConnectionLine.h"

#include "content/downloads/ErrorKinds.h"

namespace halvek::drums::content
{
juce::String connectionRecordLine (const NetAttempt& attempt, const juce::String& catalogueUrl)
{
    juce::String line = juce::Time (attempt.time).formatted ("%Y-%m-%d %H:%M:%S") + "  " + attempt.what +
                        "  " + errorKindName (attempt.kind);
    if (attempt.httpStatus != 0)
        line << "  HTTP " << attempt.httpStatus;
    // The error code and text depend on the domain: without one, neither is printed, even if set.
    if (attempt.errorDomain.isNotEmpty())
    {
        line << "  " << attempt.errorDomain << " " << attempt.errorCode;
        if (attempt.errorText.isNotEmpty())
            line << " (" << attempt.errorText << ")";
    }
    if (attempt.bytes > 0)
        line << "  " << attempt.bytes << " bytes";
    if (attempt.cfRay.isNotEmpty())
        line << "  cf-ray " << attempt.cfRay;
    if (attempt.url.isNotEmpty() && attempt.url != catalogueUrl)
        line << "  " << attempt.url;
    return line;
}
} // namespace halvek::drums::content

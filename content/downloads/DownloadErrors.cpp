/*
 * Maps an error kind to the texts a user sees: a short title saying what happened, and advice on
 * what to do next. The two switches use the same numbers, 1 to 13, so a new kind needs a case in
 * both. Any other number, 0 included, gives empty text; Download uses 0 for failures on this
 * computer, which bring their own message.
 */
#include "content/downloads/DownloadErrors.h"

namespace kiru
{
juce::String downloadErrorTitle (int kind, int httpStatus, bool kitFile, const juce::String& host)
{
    // Added only to titles where the server's answer matters, for example "The download server had
    // a problem (503)".
    const auto status = " (" + juce::String (httpStatus) + ")";
    switch (kind)
    {
    case 1:
        return "No internet connection";
    case 2:
        return host + " can't be found";
    case 3:
        return "The download server didn't answer in time";
    case 4:
        return "The secure connection failed: check the date and time";
    case 5:
        return "The secure connection failed";
    case 6:
        return "Your network's proxy needs a login";
    case 7:
        return "Couldn't connect to the download server";
    case 8:
        return "The download server refused this computer" + status;
    case 9:
        // The same kinds serve for the kit list and for kit files; kitFile picks the wording.
        return (kitFile ? "A kit file is missing on the server"
                        : "This version's kit list isn't on the server") +
               status;
    case 10:
        return "The download server had a problem" + status;
    case 11:
        return juce::String (kitFile ? "Got a page that isn't the kit file"
                                     : "Got a page that isn't the kit list") +
               (httpStatus == 0 || httpStatus == 200 ? juce::String() : status);
    case 12:
        return "The server has no kits for this version";
    case 13:
        return "The connection dropped";
    default:
        return {};
    }
}

juce::String downloadErrorAdvice (int kind, bool kitFile, const juce::String& productName)
{
    switch (kind)
    {
    case 1:
        return "Check that this computer is online, then try again.";
    case 2:
        return "Check the internet connection. A firewall or filter can also block the name.";
    case 3:
        return "Try again. On a slow or busy connection, try later.";
    case 4:
        return "This computer's date and time look wrong. Set them right and try again.";
    case 5:
        return "Security software that scans web traffic can cause this. Check its settings, or try another "
               "network.";
    case 6:
        return "Ask whoever runs your network, or try another network.";
    case 7:
        return "A firewall or VPN may be blocking it. Try another network.";
    case 8:
        return "A VPN or some networks can be blocked. Try without the VPN, or another network.";
    case 9:
        // A newer program may ask for another kit list, but updating doesn't bring back a missing
        // kit file, so only the list case suggests it.
        return kitFile ? juce::String ("Contact support with Save Machine Info.")
                       : "Update " + productName +
                             ". If you have the latest, contact support with Save Machine Info.";
    case 10:
        return "Try again later.";
    case 11:
        return "A Wi-Fi sign-in or proxy page may be in the way. Open a web page to sign in, then try again.";
    case 12:
        return "Update " + productName + ".";
    case 13:
        return "Try again. A steady connection helps with large kits.";
    default:
        return {};
    }
}
} // namespace kiru

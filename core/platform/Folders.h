// Where the product keeps its files on this platform. Every folder question is answered here,
// with the environment overrides applied first, so that tests can redirect all of them.
#pragma once

#include <juce_core/juce_core.h>

namespace halvek::platform
{
// $XDG_CONFIG_HOME (else ~/.config).
juce::File userConfigFolder();
// $XDG_CACHE_HOME (else ~/.cache).
juce::File userCacheFolder();
// $XDG_DATA_HOME (else ~/.local/share).
juce::File userDataFolder();

// The user's own folder for short-lived files: $XDG_RUNTIME_DIR when it is an absolute folder of
// this user that no one else may enter (mode 0700 or tighter, not a link), else the user's cache
// folder. Never a shared folder such as /tmp.
juce::File userRuntimeFolder();

// `folder`'s file at the relative path `relative`, a leading '~' being part of its first name:
// juce::File::getChildFile reads it as a home folder ("~name/..." as that user's, and an unknown
// user's path stays relative, which isAChildOf then climbs without end). For names from files and
// users; relative paths with ".." still climb, for the caller's isAChildOf to judge.
juce::File childFile (const juce::File& folder, const juce::String& relative);

// Per-user data and settings of one product: <config>/<maker>/<product>.
juce::File productConfigFolder (const juce::String& maker, const juce::String& product);
// The app-wide configuration file: the HALVEK_VAZEZ_APP_CONFIG override when set and not empty,
// else "config.xml" in the product's config folder.
juce::File appConfigFile (const juce::String& maker, const juce::String& product);

// The product's cache folder (measure caches and other rebuildable files): the HALVEK_VAZEZ_CACHE
// override when set and not empty, else <cache>/<maker>/<product>.
juce::File productCacheFolder (const juce::String& maker, const juce::String& product);

// The read-only files installed with a product (the support files): the first folder
// <dir>/<maker in lower case>/<product> that exists, for the user's data folder (as
// userDataFolder gives it) and then each absolute dir of $XDG_DATA_DIRS in order (else
// /usr/local/share and /usr/share), the XDG search order of data files;
// /usr/share/<maker>/<product> when none exists.
juce::File sharedSupportFolder (const juce::String& maker, const juce::String& product);

// Where a save dialog starts for a file the user keeps, such as a report for support: the desktop
// folder as `xdg-user-dir DESKTOP` names it (its own configuration file when the program is missing)
// when that folder exists, else the home folder. Message thread: it runs a small program.
juce::File userDesktopFolder();

// The user's own folder for lock files between processes: "halvek-locks" in $XDG_RUNTIME_DIR
// when that is set and absolute, else "Halvek/locks" in the user cache folder; made with mode
// 0700 and kept at it. An empty File when the folder cannot be made or is not the user's own
// (a link or another user's folder): a lock there then counts as held elsewhere.
juce::File userLockFolder();

// The value of an environment variable, empty when unset.
juce::String environmentValue (const char* name);
} // namespace halvek::platform

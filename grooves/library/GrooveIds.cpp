// Groove ids, link names and the safe joining of ids to folders.
#include "grooves/library/GrooveIds.h"

#include <set>

namespace halvek::drums
{
// Maps between groove ids and files: it tells which ids lie under the user or linked root, joins
// relative paths to a folder, and turns a text of links into files and files into unique link
// names. Joining goes through the path check first, so an id that could lead out of its folder
// gives an empty string.
bool isLibraryGrooveId (std::string_view id)
{
    for (const auto root : {userGroovesRoot, linkedGroovesRoot})
        if (id == root ||
            (id.size() > root.size() && id.substr (0, root.size()) == root && id[root.size()] == '/'))
            return true;
    return false;
}

bool isSafeGroovePath (std::string_view path)
{
    // JUCE takes a leading "/" or "~" as an absolute path, which would replace the folder it is
    // joined to. The explicit length 2 keeps the zero byte in the search set.
    if (path.empty() || path.front() == '/' || path.front() == '~' ||
        path.find_first_of (std::string_view ("\\\0", 2)) != std::string_view::npos)
        return false;
    for (;;)
    {
        const auto slash = path.find ('/');
        const auto part = path.substr (0, slash);
        // Empty parts cover "a//b" and a trailing slash as well as the dot names.
        if (part.empty() || part == "." || part == "..")
            return false;
        if (slash == std::string_view::npos)
            return true;
        path = path.substr (slash + 1);
    }
}

std::string childInside (const juce::File& folder, std::string_view relativePath)
{
    if (folder == juce::File() || !isSafeGroovePath (relativePath))
        return {};
    const auto child = folder.getChildFile (juce::String (std::string (relativePath)));
    // Checks the joined result once more, and also refuses a path that resolves to the folder
    // itself.
    return child.isAChildOf (folder) ? child.getFullPathName().toStdString() : std::string();
}

std::vector<LinkedGroove> linkedGrooves (const std::vector<juce::File>& links)
{
    std::vector<LinkedGroove> named;
    // Starting with the empty name taken means a link without a file name becomes " (2)" rather
    // than nameless.
    std::set<juce::String> taken{juce::String()};
    for (const auto& link : links)
    {
        const bool midi = link.getFileExtension().equalsIgnoreCase (".mid");
        const auto base = midi ? link.getFileNameWithoutExtension() : link.getFileName();
        const juce::String extension = midi ? ".mid" : "";
        auto candidate = base + extension;
        // Names are compared in lower case: after "Beat.mid", a link to "beat.MID" becomes "beat
        // (2).mid". Numbers follow list order, so reordering links can rename them.
        for (int n = 2; taken.count (candidate.toLowerCase()) != 0; ++n)
            candidate = base + " (" + juce::String (n) + ")" + extension;
        taken.insert (candidate.toLowerCase());
        named.push_back ({candidate.toStdString(), link});
    }
    return named;
}

std::vector<juce::File> parseGrooveLinks (const juce::String& text)
{
    std::vector<juce::File> links;
    for (auto line : juce::StringArray::fromLines (text))
    {
        // Only the text before the first tab is the path; the rest of the line is ignored.
        line = line.upToFirstOccurrenceOf ("\t", false, false).trim();
        if (!line.startsWithChar ('/') || line == "/")
            continue;
        links.emplace_back (line);
    }
    return links;
}

std::string grooveNameFromId (std::string_view id)
{
    const auto slash = id.find_last_of ('/');
    auto name = slash == std::string_view::npos ? id : id.substr (slash + 1);
    // Only the last dot ends the name, so "Fill 1.5.mid" gives "Fill 1.5".
    if (const auto dot = name.find_last_of ('.'); dot != std::string_view::npos)
        name = name.substr (0, dot);
    return std::string (name);
}
} // namespace halvek::drums

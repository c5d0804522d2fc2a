// kitlist FOLDER...: scans the folders as kit folders, in the order given, and prints one line per
// kit (name, path, kit folder, "duplicate", "custom", tab-separated) and then the missing folders.
#include "core/platform/ProgramArguments.h"
#include "host/kitlist/KitList.h"

#include <iostream>

int main (int argc, char** argv)
{
    constexpr const char* usage = "usage: kitlist FOLDER...";
    if (const int code = halvek::platform::checkProgramArguments (argc, argv, {usage}); code >= 0)
        return code;
    if (argc < 2)
    {
        std::cerr << usage << "\n";
        return 2;
    }
    halvek::drums::KitList list;
    for (int i = 1; i < argc; ++i)
        list.folders.push_back (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]));
    halvek::drums::scanKitFolders (list);
    for (const auto& entry : list.entries)
        std::cout << entry.name << '\t' << entry.path << '\t' << entry.folderName << '\t'
                  << (entry.duplicate ? "duplicate" : "-") << '\t' << (entry.custom ? "custom" : "-") << '\n';
    for (const auto& folder : list.missingFolders)
        std::cout << "missing\t" << folder.getFullPathName() << '\n';
    return 0;
}

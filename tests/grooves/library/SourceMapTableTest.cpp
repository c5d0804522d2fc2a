// The source-map table as the groove browser edits it: the file's exact bytes after each change,
// folder-wide changes that spare look-alike siblings, ids outside the library left alone,
// hand-edited files read by their rules and rewritten canonically, and changes saved by another
// instance merged before this one saves.
#include "core/files/FileFacts.h"
#include "grooves/surface/KitSurface.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace halvek::drums
{
namespace
{
class SourceMapTable : public test::IsolatedTest
{
protected:
    void SetUp() override
    {
        folder = env.root().getChildFile ("cache");
        surface.setCacheFolder (folder.getChildFile ("favourites.txt"));
        surface.onSourceMapsSaved = [this] { ++saved; };
    }

    juce::File tableFile() const { return folder.getChildFile ("source-maps.txt"); }
    std::string bytes() const
    {
        juce::MemoryBlock block;
        tableFile().loadFileAsData (block);
        return block.toString().toStdString();
    }
    // The file as a hand edit would leave it, with a modification time the table has not seen.
    void handEdit (const std::string& text)
    {
        tableFile().replaceWithData (text.data(), text.size());
        tableFile().setLastModificationTime (juce::Time::getCurrentTime() +
                                             juce::RelativeTime::seconds (++edits));
        FileFacts::instance()->record (tableFile());
    }

    juce::File folder;
    KitSurface surface;
    int saved = 0;
    int edits = 0;
};

TEST_F (SourceMapTable, SettingAndClearingAFolderWritesOneCanonicalLineThenAnEmptyFile)
{
    surface.setSourceMap ("User Grooves/Funk", "user:Studio");
    EXPECT_EQ (bytes(), "User Grooves/Funk\tuser:Studio\r\n");
    EXPECT_EQ (saved, 1);
    EXPECT_EQ (surface.sourceMapOf ("User Grooves/Funk/a.mid"), "user:Studio");

    surface.setSourceMap ("User Grooves/Funk", "");
    ASSERT_TRUE (tableFile().existsAsFile());
    EXPECT_EQ (tableFile().getSize(), 0);
    EXPECT_EQ (saved, 2);
    EXPECT_EQ (surface.sourceMapOf ("User Grooves/Funk/a.mid"), "");
}

TEST_F (SourceMapTable, EverythingInsideAFolderDropsItsDescendantsButKeepsALookAlikeSibling)
{
    surface.setSourceMap ("User Grooves/Funk/Fills", "GM");
    surface.setSourceMap ("User Grooves/Funk/a.mid", "user:A");
    surface.setSourceMap ("User Grooves/Funky", "user:B");
    EXPECT_TRUE (surface.hasSourceMapsInside ("User Grooves/Funk"));
    EXPECT_FALSE (surface.hasSourceMapsInside ("User Grooves/Funky"));

    surface.setSourceMapInside ("User Grooves/Funk", "user:Studio");
    EXPECT_EQ (bytes(), "User Grooves/Funk\tuser:Studio\r\nUser Grooves/Funky\tuser:B\r\n");
    EXPECT_FALSE (surface.hasSourceMapsInside ("User Grooves/Funk"));
    EXPECT_EQ (surface.sourceMapOf ("User Grooves/Funk/Fills/f.mid"), "user:Studio");
    EXPECT_EQ (surface.sourceMapEntryOf ("User Grooves/Funk/a.mid"), "");
}

TEST_F (SourceMapTable, IdsOutsideTheLibraryAndSurfacesWithoutACacheFolderChangeNothing)
{
    for (const char* id : {"Funk/a.mid", "User GroovesX/a.mid", ""})
    {
        surface.setSourceMap (id, "GM");
        surface.setSourceMapInside (id, "GM");
    }
    EXPECT_FALSE (tableFile().exists());
    EXPECT_EQ (saved, 0);

    KitSurface without;
    without.setSourceMap ("User Grooves/Funk", "GM");
    EXPECT_EQ (without.sourceMapOf ("User Grooves/Funk"), "");
    EXPECT_TRUE (without.sourceMaps.entries().empty());
}

TEST_F (SourceMapTable, AHandEditedFileReadsByItsRulesAndTheNextSaveRewritesItCanonically)
{
    handEdit ("User Grooves/B\tGM\nno tab\n\tempty key\rUser Grooves/A\tuser:X\ttail\r"
              "User Grooves/B\tuser:Later\r\nUser Grooves/Funk/a.mid\t\nUser Grooves/Funk\tGM");
    const std::map<std::string, std::string> expected{
        {"User Grooves/A", "user:X\ttail"},
        {"User Grooves/B", "user:Later"},
        {"User Grooves/Funk", "GM"},
        {"User Grooves/Funk/a.mid", ""},
    };
    EXPECT_EQ (surface.sourceMapOf ("User Grooves/Funk/b.mid"), "GM");
    // An empty value stops the search: that groove has no source map, its folder's is not used.
    EXPECT_EQ (surface.sourceMapOf ("User Grooves/Funk/a.mid"), "");
    EXPECT_EQ (surface.sourceMaps.entries(), expected);

    surface.setSourceMap ("User Grooves/C", "GM");
    EXPECT_EQ (bytes(), "User Grooves/A\tuser:X\ttail\r\nUser Grooves/B\tuser:Later\r\nUser Grooves/C\tGM\r\n"
                        "User Grooves/Funk\tGM\r\nUser Grooves/Funk/a.mid\t\r\n");
}

TEST_F (SourceMapTable, AChangeSavedByAnotherInstanceIsMergedBeforeThisOneSaves)
{
    surface.setSourceMap ("User Grooves/A", "GM");
    KitSurface other;
    other.setCacheFolder (folder.getChildFile ("favourites.txt"));
    handEdit (bytes()); // the other instance's write lands with a later time
    other.setSourceMap ("User Grooves/B", "user:Other");
    tableFile().setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (60));
    FileFacts::instance()->record (tableFile());

    surface.setSourceMap ("User Grooves/C", "GM");
    EXPECT_EQ (bytes(), "User Grooves/A\tGM\r\nUser Grooves/B\tuser:Other\r\nUser Grooves/C\tGM\r\n");
}
} // namespace
} // namespace halvek::drums

// The kit list over a generated tree of kit folders: which files are kits, their order, names and
// duplicate marks, and when a lookup rescans.
#include "host/kitlist/KitList.h"
#include "host/kitlist/KitHeader.h"
#include "kit/testing/KitJson.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace halvek::drums::testing
{
namespace
{
// An empty name leaves the key out of the document instead of writing an empty string, which is
// how noname.json comes to be listed under its file name.
std::string kitText (const std::string& name, const std::string& format = "halvek-kit")
{
    sampler::testing::Json document = {{"format", format}, {"version", 1}};
    if (!name.empty())
        document["name"] = name;
    return document.dump();
}

// Creates the parent folders first, so a nested path such as deep/two/d.json needs no setup of its
// own. It has to return void because the ASSERT macros leave the function with a plain return.
void write (const juce::File& file, const std::string& text)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (file.replaceWithText (juce::String::fromUTF8 (text.c_str())));
}

// Moves a folder's or file's time well past anything the test wrote before.
void age (const juce::File& file, int seconds)
{
    // The offset counts from the current time, not from the file's earlier one, and a negative
    // value puts the time in the past. Setting it explicitly keeps the tests independent of how
    // finely the file system records times.
    ASSERT_TRUE (
        file.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (seconds)));
}
} // namespace

// Holds two kit folders and a third path that is not created here, so the scan in SetUp meets
// present and absent folders alike.
class KitListTest : public halvek::test::IsolatedTest
{
protected:
    void SetUp() override
    {
        library = env.root().getChildFile ("Library");
        second = env.root().getChildFile ("Second");
        missing = env.root().getChildFile ("Missing");
        write (library.getChildFile ("b.json"), kitText ("Beta"));
        write (library.getChildFile ("a.json"), kitText ("X"));
        write (library.getChildFile ("noname.json"), kitText (""));
        // Three ways not to be a kit: valid JSON with another format, text that does not parse,
        // and, further down, a proper kit document under a .txt name.
        write (library.getChildFile ("notkit.json"), kitText ("Other", "halvek-mix"));
        write (library.getChildFile ("broken.json"), "{ not json");
        write (library.getChildFile ("upper.JSON"), kitText ("Upper"));
        write (library.getChildFile (".hidden.json"), kitText ("Hidden"));
        write (library.getChildFile ("readme.txt"), kitText ("Text"));
        // Sub-folders are searched one level deep, so this kit is listed while the one in deep/two
        // is not. Folders named grooves, ending in _skin or starting with a dot are passed over,
        // yet a kit file whose own name starts with a dot still counts.
        write (library.getChildFile ("Sub/nested.json"), kitText ("Nested"));
        write (library.getChildFile ("grooves/g.json"), kitText ("InGrooves"));
        write (library.getChildFile ("x_skin/s.json"), kitText ("InSkin"));
        write (library.getChildFile (".hidden/h.json"), kitText ("InHidden"));
        write (library.getChildFile ("Grooves/gg.json"), kitText ("InCapitalGrooves"));
        write (library.getChildFile ("deep/two/d.json"), kitText ("TwoDeep"));
        write (second.getChildFile ("x.json"), kitText ("X"));
        write (second.getChildFile ("custom.json"), kitText ("Y", "halvek-custom-kit"));
        write (second.getChildFile ("y.json"), kitText ("Y"));
        // The order matters: when two folders hold a kit of the same name, the one in the earlier
        // folder is found and the later one is marked as a duplicate.
        list.folders = {library, second, missing};
        scanKitFolders (list);
    }

    juce::File library, second, missing;
    KitList list;
};

// Sorting is by bytes within each folder, so capitals come before small letters and noname follows
// X. Duplicates are marked across folders, as with X, and inside one, as with the two kits named
// Y, where custom.json stands first and y.json carries the mark.
TEST_F (KitListTest, FoldersAreListedInOrderWithTheirKitsSortedByName)
{
    const auto path = [] (const juce::File& f) { return f.getFullPathName().toStdString(); };
    const struct
    {
        std::string name, path, folder;
        bool duplicate, custom;
    } expected[] = {
        {"Beta", path (library.getChildFile ("b.json")), "Library", false, false},
        {"Hidden", path (library.getChildFile (".hidden.json")), "Library", false, false},
        {"InCapitalGrooves", path (library.getChildFile ("Grooves/gg.json")), "Library", false, false},
        {"Nested", path (library.getChildFile ("Sub/nested.json")), "Library", false, false},
        {"Upper", path (library.getChildFile ("upper.JSON")), "Library", false, false},
        {"X", path (library.getChildFile ("a.json")), "Library", false, false},
        {"noname", path (library.getChildFile ("noname.json")), "Library", false, false},
        {"X", path (second.getChildFile ("x.json")), "Second", true, false},
        {"Y", path (second.getChildFile ("custom.json")), "Second", false, true},
        {"Y", path (second.getChildFile ("y.json")), "Second", true, false},
    };
    // Stops here on a wrong count, since the loop below indexes both lists by the same position.
    ASSERT_EQ (list.entries.size(), std::size (expected));
    for (std::size_t i = 0; i < std::size (expected); ++i)
    {
        SCOPED_TRACE (expected[i].name + " " + expected[i].path);
        EXPECT_EQ (list.entries[i].name, expected[i].name);
        EXPECT_EQ (list.entries[i].path, expected[i].path);
        EXPECT_EQ (list.entries[i].folderName, expected[i].folder);
        EXPECT_EQ (list.entries[i].duplicate, expected[i].duplicate);
        EXPECT_EQ (list.entries[i].custom, expected[i].custom);
    }
    ASSERT_EQ (list.missingFolders.size(), 1u);
    EXPECT_EQ (list.missingFolders[0], missing);

    const auto* x = list.find ("X");
    ASSERT_NE (x, nullptr);
    EXPECT_EQ (x->folderName, "Library") << "the first folder's kit wins";
    // A kit in a passed-over folder is not just hidden from the list; a lookup by its name fails
    // too.
    EXPECT_EQ (list.find ("InGrooves"), nullptr);
    EXPECT_EQ (list.find ("x"), nullptr) << "names compare byte for byte";
}

// The steps build on each other: each starts from the list and the folder times the previous one
// left, so they can't be reordered.
TEST_F (KitListTest, ALookupRescansOnlyWhenAFolderListingChanged)
{
    const auto beta = library.getChildFile ("b.json");
    write (beta, kitText ("Renamed"));
    age (beta, 5);
    age (library, -5); // whatever the write did to the folder, its time is back to one of its own
    scanKitFolders (list);
    // Taken as a copy, because a later rescan replaces the signature held by the list.
    const auto signature = list.signature;

    // Rewritten in place: the listing stays, so the list keeps the old name until a scan.
    write (beta, kitText ("Beta again"));
    // Ten seconds instead of five gives the file a time that differs from the one seen by the last
    // scan, which is what makes the header cache read it again.
    age (beta, 10);
    // The first signature value is the library folder's time. Writing the file may have moved that
    // time, so it is put back; otherwise the lookup below would see a changed listing and rescan.
    ASSERT_TRUE (library.setLastModificationTime (juce::Time (list.signature[0])));
    EXPECT_EQ (listKitFolderFiles (list), signature);
    // Finding the outdated name proves that this lookup did not rescan.
    EXPECT_NE (list.find ("Renamed"), nullptr);
    EXPECT_EQ (readKitHeader (beta).name, "Beta again") << "the header cache rereads a changed file";

    // A kit added to a sub-folder changes that sub-folder's time: the next lookup finds it.
    write (library.getChildFile ("Sub/added.json"), kitText ("Added"));
    age (library.getChildFile ("Sub"), 20);
    // The folder name is that of the listed top folder, not Sub. The rescan reads the whole list
    // anew, so the edit to b.json that went unnoticed above now shows under its new name as well.
    const auto* added = list.find ("Added");
    ASSERT_NE (added, nullptr);
    EXPECT_EQ (added->folderName, "Library");
    EXPECT_EQ (list.find ("Beta again")->path, beta.getFullPathName().toStdString());

    // A missing folder that appears is picked up too.
    write (missing.getChildFile ("m.json"), kitText ("Late"));
    // The write created the folder, and the lookup alone must notice it: its rescan adds the kit
    // and also clears the folder from the missing ones.
    EXPECT_NE (list.find ("Late"), nullptr);
    EXPECT_TRUE (list.missingFolders.empty());
}
} // namespace halvek::drums::testing

/*
 * Checks how the text of a kit list turns into catalogue entries, a store folder and an offer of a
 * newer version. The helpers build the JSON as plain text, so a test can spoil one field and leave
 * the rest valid. What parseCatalog reads is resolved against one fixed list address. A spoiled
 * entry or list shows up as an empty result, and a refused offer as a false one, so the tests look
 * at results and not at exceptions.
 */
#include "content/downloads/CatalogParse.h"

#include <gtest/gtest.h>

using namespace halvek::drums::content;

namespace
{
// The two folders in the path give relative stores something to climb out of, and the query must
// not turn up in a resolved store.
const juce::URL manifest ("https://content.example/a/b/content-v26.json?client=kiru");

// A part id is 64 hex digits, the length of a SHA-256; one repeated digit makes a well-formed id
// with no data behind it.
juce::String id (char digit)
{
    return juce::String::repeatedString (juce::String::charToString (digit), 64);
}

// A kit list with one entry per given object text.
std::string list (const juce::String& kits, const juce::String& extra = {})
{
    // `extra` lands before "kits" and has to bring its own trailing comma; left empty, the text is
    // still valid JSON.
    return ("{\"format\": 2, " + extra + "\"kits\": [" + kits + "]}").toStdString();
}

// `fields` follows the parts array inside the object, so it has to start with a comma. The second
// id is in upper case on purpose, and the two sizes add up to 150.
juce::String entry (const juce::String& fields)
{
    return "{\"name\": \"TeskGrande\", \"file\": \"TeskGrande.hkit\", \"edition\": \"full\", \"label\": "
           "\"1.2\", "
           "\"version\": 26, \"parts\": [{\"id\": \"" +
           id ('a') + "\", \"bytes\": 100}, {\"id\": \"" + id ('B') + "\", \"bytes\": 50}]" + fields + "}";
}
} // namespace

TEST (KitCatalogue, AFullEntryIsReadWithItsPartsTotalAndTheStoreBesideTheList)
{
    const auto entries = parseCatalog (list (entry ({})), manifest);
    ASSERT_EQ (entries.size(), 1u);
    const auto& e = entries[0];
    EXPECT_EQ (e.name, "TeskGrande");
    EXPECT_EQ (e.file, "TeskGrande.hkit");
    EXPECT_EQ (e.edition, "full");
    EXPECT_EQ (e.label, "1.2");
    EXPECT_EQ (e.version, 26);
    EXPECT_EQ (e.totalBytes, 150);
    ASSERT_EQ (e.parts.size(), 2u);
    EXPECT_EQ (e.parts[1].id, id ('b')); // upper case is accepted and kept in lower case
    EXPECT_EQ (e.store, "https://content.example/a/b/parts/");
}

TEST (KitCatalogue, StoreFoldersResolveLikeAddressesAndStayOnTheListsServer)
{
    struct Case
    {
        const char* store;
        const char* folder;
    };
    // A usable store is resolved against the list's folder and gains a closing slash, as "stock"
    // shows. Another host, scheme or port, or a query or fragment, makes the store fall back to
    // the default parts/ folder; the entry itself is kept.
    const Case cases[] = {
        {"../shared/", "https://content.example/a/shared/"},
        {"./parts/", "https://content.example/a/b/parts/"},
        {"stock", "https://content.example/a/b/stock/"},
        {"../../../../up/", "https://content.example/up/"}, // ".." stops at the root
        {"/kits/parts/", "https://content.example/kits/parts/"},
        {"https://content.example/c/", "https://content.example/c/"},
        {"https://elsewhere.example/parts/", "https://content.example/a/b/parts/"},
        {"http://content.example/parts/", "https://content.example/a/b/parts/"},
        {"https://content.example:8443/parts/", "https://content.example/a/b/parts/"},
        {"//elsewhere.example/parts/", "https://content.example/a/b/parts/"},
        {"parts/?token=1#x", "https://content.example/a/b/parts/"},
    };
    for (const auto& c : cases)
    {
        const auto entries =
            parseCatalog (list (entry ({}), "\"store\": \"" + juce::String (c.store) + "\", "), manifest);
        ASSERT_EQ (entries.size(), 1u) << c.store;
        EXPECT_EQ (entries[0].store, c.folder) << c.store;
    }
}

TEST (KitCatalogue, EntriesThatDoNotCheckOutAreDropped)
{
    const auto partsWith = [] (const juce::String& part) { return ", \"parts\": [" + part + "]"; };
    // The last two texts leave out the edition. It is optional, as `largest` below shows, so the
    // name alone is what gets them dropped.
    const juce::String dropped[] = {
        // Names outside A-Z a-z 0-9 _ - or longer than 64.
        "{\"name\": \"../Tesk\", \"file\": \"T.hkit\", \"edition\": \"full\", \"parts\": [{\"id\": \"" +
            id ('a') + "\", \"bytes\": 1}]}",
        "{\"name\": \"Tesk Grande\", \"file\": \"T.hkit\", \"edition\": \"full\", \"parts\": [{\"id\": \"" +
            id ('a') + "\", \"bytes\": 1}]}",
        "{\"name\": \"" + juce::String::repeatedString ("x", 65) +
            "\", \"file\": \"T.hkit\", \"parts\": [{\"id\": \"" + id ('a') + "\", \"bytes\": 1}]}",
        "{\"name\": \"\", \"file\": \"T.hkit\", \"parts\": [{\"id\": \"" + id ('a') + "\", \"bytes\": 1}]}",
    };
    for (const auto& text : dropped)
        EXPECT_TRUE (parseCatalog (list (text), manifest).empty()) << text;

    // Separators, a drive colon, a leading dot and an ending other than .hkit each rule a file
    // name out. The backslash is escaped twice: the literal gives two in the JSON text, which JSON
    // reads as one.
    const juce::String files[] = {
        "a/b.hkit",        "a\\\\b.hkit",          "c:b.hkit",   "..",          ".", "",
        ".download-queue", "TeskGrande.hkit.part", "TeskGrande", ".hidden.hkit"};
    for (const auto& file : files)
    {
        // The replaced text must match entry() to the space. If it did not, the entry would stay
        // valid and the check below would fail.
        const auto text = entry ({}).replace ("\"file\": \"TeskGrande.hkit\"", "\"file\": \"" + file + "\"");
        EXPECT_TRUE (parseCatalog (list (text), manifest).empty()) << file;
    }

    // A size has to be a whole JSON number from 1 to 536870912 (512 * 1024 * 1024); the quoted
    // "10" is refused too. The last size is 2^64 - 1, more than a signed 64-bit integer holds.
    const juce::String parts[] = {
        "",                                                           // no parts
        "{\"id\": \"" + id ('a').substring (1) + "\", \"bytes\": 1}", // 63 digits
        "{\"id\": \"" + id ('g') + "\", \"bytes\": 1}",               // a letter beyond f
        "{\"id\": \"" + id ('a') + "\", \"bytes\": 0}",
        "{\"id\": \"" + id ('a') + "\", \"bytes\": -5}",
        "{\"id\": \"" + id ('a') + "\", \"bytes\": 1.5}",
        "{\"id\": \"" + id ('a') + "\", \"bytes\": \"10\"}",
        "{\"id\": \"" + id ('a') + "\", \"bytes\": 536870913}", // 512 MiB and one byte
        "{\"id\": \"" + id ('a') + "\", \"bytes\": 18446744073709551615}",
    };
    for (const auto& part : parts)
    {
        // Written out instead of taken from entry(), whose own parts array would put two "parts"
        // keys in the object.
        const auto text = "{\"name\": \"TeskGrande\", \"file\": \"TeskGrande.hkit\", \"edition\": \"full\", "
                          "\"version\": 26" +
                          partsWith (part) + "}";
        EXPECT_TRUE (parseCatalog (list (text), manifest).empty()) << part;
    }
    EXPECT_TRUE (parseCatalog (list (entry ({}).replace ("\"parts\"", "\"pieces\"")), manifest).empty());
    // Exactly 512 MiB is still accepted. The entry has no edition, which then reads as "free".
    const auto largest = "{\"name\": \"K\", \"file\": \"K.hkit\", \"parts\": [{\"id\": \"" + id ('a') +
                         "\", \"bytes\": 536870912}]}";
    ASSERT_EQ (parseCatalog (list (largest), manifest).size(), 1u);
    EXPECT_EQ (parseCatalog (list (largest), manifest)[0].edition, "free");
}

TEST (KitCatalogue, OnlyAFormatTwoListWithAKitsArrayIsAList)
{
    // The format must be the number 2, not the text "2", and the kits an array, not an object. The
    // last text has both right and is refused for its deep nesting.
    for (const char* text :
         {"", "[]", "{\"format\": 1, \"kits\": []}", "{\"format\": 2}", "{\"format\": \"2\", \"kits\": []}",
          "{\"format\": 2, \"kits\": {}}", "<html><body>Sign in</body></html>", "{\"format\": 2, \"kits\": [",
          "{\"format\": 2, \"kits\": [], \"x\": [[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]}"})
    {
        EXPECT_FALSE (isKitListDocument (text)) << text;
        EXPECT_TRUE (parseCatalog (text, manifest).empty()) << text;
    }
    EXPECT_TRUE (isKitListDocument ("{\"format\": 2, \"kits\": []}"));
    // The JSON is 25 characters long, so this text ends 5 bytes below maxCatalogBytes and the next
    // one 25 above it. Leading spaces are valid JSON, which leaves the length to decide.
    EXPECT_TRUE (
        isKitListDocument (std::string (maxCatalogBytes - 30, ' ') + "{\"format\": 2, \"kits\": []}"));
    EXPECT_FALSE (isKitListDocument (std::string (maxCatalogBytes, ' ') + "{\"format\": 2, \"kits\": []}"));
}

TEST (KitCatalogue, AtMostSixtyFourKitsAreRead)
{
    juce::StringArray kits;
    // The replacement changes both the name and the file, so the entries differ in both. Of Kit0
    // to Kit69 the first 64 in list order stay, which makes Kit63 the last.
    for (int i = 0; i < 70; ++i)
        kits.add (entry ({}).replace ("TeskGrande", "Kit" + juce::String (i)));
    const auto entries = parseCatalog (list (kits.joinIntoString (",")), manifest);
    ASSERT_EQ (entries.size(), 64u);
    EXPECT_EQ (entries.back().name, "Kit63");
}

TEST (KitCatalogue, ANewerOfferNeedsAGreaterVersion)
{
    const auto with = [] (const char* newer)
    { return list (entry ({}), juce::String ("\"newer\": ") + newer + ", "); };
    // An equal version is no offer; below, neither is a version given as text, nor an array in
    // place of the object.
    EXPECT_FALSE (newerOffer (with ("{\"version\": 26, \"label\": \"1.2\", \"url\": \"https://h/\"}"), 26));
    EXPECT_FALSE (newerOffer (with ("{\"version\": \"27\"}"), 26));
    EXPECT_FALSE (newerOffer (with ("[27]"), 26));
    const auto offer = newerOffer (
        with ("{\"version\": 27, \"label\": \"1.3\", \"url\": \"https://halvek.example/get\"}"), 26);
    ASSERT_TRUE (offer);
    EXPECT_EQ (offer->version, 27);
    EXPECT_EQ (offer->label, "1.3");
    EXPECT_EQ (offer->url, "https://halvek.example/get");
}

/*
 * Checks which texts count as openable web addresses and how an accepted one reaches the desktop's
 * opener. The first test feeds isOpenableWebAddress a list it must accept and a list it must
 * refuse. The second puts a fake xdg-open first on PATH and calls openWebAddress, then reads back
 * what the script recorded. PATH belongs to the whole process, so the second test restores it
 * before it ends.
 */
#include "core/platform/OpenAddress.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace halvek::platform;

TEST (OpenAddress, OnlyWellFormedHttpsAddressesWithoutBlanksOrLoginsAreOpenable)
{
    // Shell characters such as $( ) ; and ' are accepted, and the second test builds its address
    // on that.
    for (const char* text :
         {"https://halvek.example", "https://halvek.example/",
          "https://halvek.example:8443/get?v=1.3&os=linux#top", "https://[2001:db8::1]/kits",
          "https://halvek.example/a%20b", "https://halvek.example/$(x);'y'"})
        EXPECT_TRUE (isOpenableWebAddress (text)) << text;
    // The scheme must be lower case, a percent sign needs two hex digits, and port 99999 lies
    // above the largest port, 65535. fromUTF8 decodes the last entry's two bytes to one non-ASCII
    // character.
    for (const char* text : {"",
                             "http://halvek.example/",
                             "file:///etc/passwd",
                             "javascript:alert(1)",
                             "HTTPS://halvek.example/",
                             "https://",
                             "https:///path",
                             "https://halvek.example/a b",
                             "https://halvek.example/\ta",
                             "https://halvek.example/\n",
                             "https://halvek.example/%2",
                             "https://halvek.example/%zz",
                             "https://bank.example@elsewhere.example/",
                             "https://halvek.example:99999/",
                             "https://halvek.example:/",
                             "https://halvek..example/",
                             "https://-halvek.example/",
                             "https://halvek.example/\"quoted\"",
                             "https://halvek.example/<script>",
                             "https://halvek.example/a\\b",
                             "https://halvek.example/\xc3\xa9"})
        EXPECT_FALSE (isOpenableWebAddress (juce::String::fromUTF8 (text))) << text;
}

// A stand-in xdg-open first on PATH records its arguments, one per line.
TEST (OpenAddress, TheAddressReachesXdgOpenAsItsOneArgumentAndARefusedOneStartsNothing)
{
    const auto folder = juce::File::createTempFile ("opener");
    ASSERT_TRUE (folder.createDirectory());
    const auto record = folder.getChildFile ("arguments.txt");
    const auto fake = folder.getChildFile ("xdg-open");
    // The script appends, so a second start would add lines and break the comparison below.
    ASSERT_TRUE (fake.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" +
                                           record.getFullPathName() + "'\n",
                                       false, false, "\n"));
    ASSERT_TRUE (fake.setExecutePermission (true));
    // Copied before setenv, which may invalidate the pointer getenv returned.
    const juce::String path (std::getenv ("PATH"));
    ::setenv ("PATH", (folder.getFullPathName() + ":" + path).toRawUTF8(), 1);

    const auto pwned = folder.getChildFile ("pwned").getFullPathName();
    // Run through a shell, this text would create the file "pwned"; $IFS takes the place of a
    // blank, which the check refuses.
    const juce::String address ("https://halvek.example/get?v=1&x=$(touch$IFS" + pwned + ");touch'" + pwned +
                                "'");
    ASSERT_TRUE (isOpenableWebAddress (address));
    EXPECT_TRUE (openWebAddress (address));
    EXPECT_FALSE (openWebAddress ("https://halvek.example/a b"));
    EXPECT_FALSE (openWebAddress ("file:///etc/passwd"));
    // The opener may still be running when openWebAddress returns, so this polls for up to 200 x
    // 10 ms, or 2 s.
    for (int wait = 0; wait < 200 && !record.existsAsFile(); ++wait)
        juce::Thread::sleep (10);
    // The shell creates the record before printf fills it, so its existence alone does not mean
    // the line is complete.
    juce::Thread::sleep (100);
    EXPECT_EQ (record.loadFileAsString(), address + "\n");
    EXPECT_FALSE (folder.getChildFile ("pwned").exists());
    ::setenv ("PATH", path.toRawUTF8(), 1);
    folder.deleteRecursively();
}

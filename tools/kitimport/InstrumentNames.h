// What an instrument's name says: the kind of drum or cymbal, the way it is struck, the words that
// tell one drum of a kind from another, and the make and model written in parentheses.
#pragma once

#include <string>
#include <vector>

namespace halvek::tools::kitimport
{
enum class Kind
{
    kick,
    snare,
    tom,
    hihat,
    ride,
    crash,
    china,
    splash,
    cymbal,
    percussion,
};

struct NameParts
{
    Kind kind = Kind::percussion;
    // The stroke in lower-case words ("rimshot", "semi open", "bell", "head mute"); empty for a
    // plain hit.
    std::vector<std::string> stroke;
    // The words left once the kind and stroke words are taken out, lower case, in order: what
    // tells two drums of one kind apart ("low", "2", "pearl").
    std::vector<std::string> rest;
    std::string model;                   // the text in parentheses, as written
    std::string shown;                   // the name without the parentheses, blanks trimmed
    std::vector<std::string> shownWords; // `shown` split at blanks, as written
};

NameParts analyseName (const std::string& name);

// The lower-case words of a text: runs of letters, runs of digits ("Tom2" is "tom", "2").
std::vector<std::string> nameWords (const std::string& text);

// True when the word (lower case, letters and digits only) is one of the stroke words of the kind.
bool isStrokeWord (Kind kind, const std::string& word);
} // namespace halvek::tools::kitimport

// Parts of Maven version ordering that only its tests call.
#pragma once

#include "maven/maven_version.h"

namespace tw::maven {

// Orders two versions as Maven does: the texts (lower-cased) are split into numbers and words
// at ".", at "-" (which opens a sub-list) and between digits and letters; trailing zeros and
// release words ("", "ga", "final", "release") carry no weight; numbers compare as numbers
// and rank above words and sub-lists; the words alpha < beta < milestone < rc (cr) < snapshot
// < release < sp (a, b and m followed by a digit stand for the first three) rank below other
// words, which compare as text. Negative, zero or positive like strcmp.
int CompareMavenVersions(std::string_view a, std::string_view b);

}  // namespace tw::maven

// Reading a position for reversi-engine: a picture of the board, one line
// per row (the first line the top row, y = 0), one character per cell (the
// first character the left column, x = 0): 'B' black, 'W' white, '.' empty.
// Blank lines and lines starting with '#' are skipped; a trailing "\r" is
// accepted.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "rules/Rules.h"

namespace reversi::cli {

struct Position {
  std::array<char, kBoardBytes> board{};  // zero outside the n x n area
  int32_t n = 0;
};

// Parses the whole text. On failure returns false and sets error to
// "line L: what is wrong"; pos is then unspecified.
bool ParsePosition(const std::string& text, Position& pos, std::string& error);

// Reads all of path, or of standard input when path is "-". On failure
// returns false and sets error to a one-line description.
bool ReadInput(const std::string& path, std::string& text, std::string& error);

}  // namespace reversi::cli

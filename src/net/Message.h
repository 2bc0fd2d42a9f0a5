// The two match messages, INIT and AIGO, as byte strings. Plain C++.
//
// Both are fixed-column texts without length prefix, terminator or line end.
// Numbers are decimal, right-aligned in four columns, padded with blanks:
//
//   INIT  "INIT" ' ' size(4) ' ' side...        side = GBK side-to-move text
//   AIGO  "AIGO" letter(1) x(4) ' ' y(4)        letter = 'B' or 'W'
//
// A received text is one message: nothing is buffered between reads. Fields
// are cut at fixed offsets, cut short where the text ends, and the bytes
// between and after them are never looked at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace reversi::net {

constexpr uint16_t kMatchPort = 1000;

// The side texts as they travel, in GBK.
inline const std::string kGbkBlack = "\xBA\xDA";  // 黑
inline const std::string kGbkWhite = "\xB0\xD7";  // 白

// Field positions of a received message.
constexpr size_t kTagLength = 4;
constexpr size_t kInitSizeOffset = 5, kInitSizeLength = 4;
constexpr size_t kInitSideOffset = 10, kInitSideLength = 2;
constexpr size_t kAigoLetterOffset = 4;
constexpr size_t kAigoXOffset = 5, kAigoXLength = 4;
constexpr size_t kAigoYOffset = 10, kAigoYLength = 4;

// "INIT %4d %s".
std::string ComposeInit(int32_t boardSize, const std::string& sideGbk);

// "AIGO", the colour byte, then "%4d %4d".
std::string ComposeAigo(char colour, int32_t x, int32_t y);

enum class Tag { None, Init, Aigo };

// By the first four bytes, case-sensitive; a shorter text is None.
Tag Classify(const std::string& text);

// The bytes [offset, offset + length) of text, cut short at its end; empty
// when offset lies at or past the end.
std::string Field(const std::string& text, size_t offset, size_t length);

// Result of converting a number field. On failure value is 0 and error is
// "'<field bytes>' is not a valid integer value".
struct Conversion {
  bool ok = false;
  int32_t value = 0;
  std::string error;
};

// Leading blanks (0x20 only), an optional '+' or '-', then one or more
// decimal digits up to the end of the field. Anything else fails, as does
// a value outside the signed 32-bit range.
Conversion ConvertNumber(const std::string& field);

struct InitMessage {
  Conversion size;
  // Judged by the first two bytes of the side text; both false when the
  // size failed, since the side is then not looked at.
  bool sideIsBlack = false;
  bool sideIsWhite = false;
};

struct AigoMessage {
  bool hasLetter = false;  // false when the text ends right after the tag
  char letter = 0;
  Conversion x;
  // Left as {false, 0, ""} when x failed: y is then not read at all. A real
  // conversion failure always carries an error text.
  Conversion y;
};

// Read the fields of a text already classified as INIT or AIGO; the tag
// itself is not checked again.
InitMessage ReadInit(const std::string& text);
AigoMessage ReadAigo(const std::string& text);

// The conversion at which reading stopped, or nullptr when every number
// field converted. Its error is the text to show the user.
const Conversion* FirstFailure(const InitMessage& message);
const Conversion* FirstFailure(const AigoMessage& message);

}  // namespace reversi::net

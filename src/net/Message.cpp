#include "net/Message.h"

#include <cstdio>

namespace reversi::net {

namespace {

// "%4d": right-aligned in four columns, wider when the number needs it.
std::string Decimal4(int32_t value) {
  char buffer[16];
  const int length = std::snprintf(buffer, sizeof buffer, "%4d", static_cast<int>(value));
  return std::string(buffer, static_cast<size_t>(length));
}

bool StartsWith(const std::string& text, const char* tag) { return text.compare(0, kTagLength, tag) == 0; }

}  // namespace

std::string ComposeInit(int32_t boardSize, const std::string& sideGbk) {
  return "INIT " + Decimal4(boardSize) + " " + sideGbk;
}

std::string ComposeAigo(char colour, int32_t x, int32_t y) {
  return "AIGO" + std::string(1, colour) + Decimal4(x) + " " + Decimal4(y);
}

Tag Classify(const std::string& text) {
  if (text.size() < kTagLength) return Tag::None;
  if (StartsWith(text, "INIT")) return Tag::Init;
  if (StartsWith(text, "AIGO")) return Tag::Aigo;
  return Tag::None;
}

std::string Field(const std::string& text, size_t offset, size_t length) {
  if (offset >= text.size()) return std::string();
  return text.substr(offset, length);
}

Conversion ConvertNumber(const std::string& field) {
  const size_t n = field.size();
  size_t i = 0;
  while (i < n && field[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (field[i] == '+' || field[i] == '-')) {
    negative = field[i] == '-';
    ++i;
  }
  const size_t digitsStart = i;
  // Magnitude saturates just past the int32 range; the range check below
  // then rejects it however many digits follow.
  constexpr int64_t kLimit = int64_t{1} << 31;
  int64_t magnitude = 0;
  while (i < n && field[i] >= '0' && field[i] <= '9') {
    magnitude = magnitude * 10 + (field[i] - '0');
    if (magnitude > kLimit) magnitude = kLimit + 1;
    ++i;
  }
  const bool wellFormed = i > digitsStart && i == n;
  const int64_t value = negative ? -magnitude : magnitude;
  Conversion result;
  if (wellFormed && value >= -kLimit && value < kLimit) {
    result.ok = true;
    result.value = static_cast<int32_t>(value);
  } else {
    result.error = "'" + field + "' is not a valid integer value";
  }
  return result;
}

InitMessage ReadInit(const std::string& text) {
  InitMessage message;
  message.size = ConvertNumber(Field(text, kInitSizeOffset, kInitSizeLength));
  if (!message.size.ok) return message;
  const std::string side = Field(text, kInitSideOffset, kInitSideLength);
  message.sideIsBlack = side == kGbkBlack;
  message.sideIsWhite = side == kGbkWhite;
  return message;
}

AigoMessage ReadAigo(const std::string& text) {
  AigoMessage message;
  if (text.size() > kAigoLetterOffset) {
    message.hasLetter = true;
    message.letter = text[kAigoLetterOffset];
  }
  message.x = ConvertNumber(Field(text, kAigoXOffset, kAigoXLength));
  if (!message.x.ok) return message;
  message.y = ConvertNumber(Field(text, kAigoYOffset, kAigoYLength));
  return message;
}

const Conversion* FirstFailure(const InitMessage& message) {
  return message.size.ok ? nullptr : &message.size;
}

const Conversion* FirstFailure(const AigoMessage& message) {
  if (!message.x.ok) return &message.x;
  if (!message.y.ok) return &message.y;
  return nullptr;
}

}  // namespace reversi::net

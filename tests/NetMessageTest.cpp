// Match messages: the bytes that are sent, and how received texts, whole or
// cut, are classified, cut into fields and converted.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "net/Message.h"

namespace reversi::net {
namespace {

// Taking unsigned char lets values above 0x7F, such as 0xB0, stand in the braces without a
// narrowing error where plain char is signed. Building from iterators keeps the exact count, so a
// zero byte would not end the string.
std::string Bytes(std::initializer_list<unsigned char> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Both sides of a comparison go through here so that a mismatch in bytes that are not ASCII prints
// legibly: "I6" becomes "49 36 ", three characters for each byte.
std::string Hex(const std::string& text) {
  std::string out;
  // Two hex digits, a space and the terminating zero fill the buffer exactly.
  char buffer[4];
  // The loop variable must be unsigned: a negative char would be widened with its sign, so 0xB0
  // would format as FFFFFFB0 and be cut to "FFF".
  for (unsigned char c : text) {
    std::snprintf(buffer, sizeof buffer, "%02X ", c);
    out += buffer;
  }
  return out;
}

// Pins both layouts byte by byte. INIT has a blank at offset 4, the size right-aligned in 5 to 8,
// a blank at 9 and the side from 10; AIGO has the letter at 4, x in 5 to 8, a blank at 9 and y
// from 10. The readers find fields by these offsets, so a change of width here has to be made on
// both sides.
TEST(ComposeTest, BytesOnTheWire) {
  struct Case {
    std::string composed;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {ComposeInit(6, kGbkWhite),
       Bytes({0x49, 0x4E, 0x49, 0x54, 0x20, 0x20, 0x20, 0x20, 0x36, 0x20, 0xB0, 0xD7})},
      {ComposeInit(20, kGbkWhite),
       Bytes({0x49, 0x4E, 0x49, 0x54, 0x20, 0x20, 0x20, 0x32, 0x30, 0x20, 0xB0, 0xD7})},
      {ComposeInit(8, kGbkBlack),
       Bytes({0x49, 0x4E, 0x49, 0x54, 0x20, 0x20, 0x20, 0x20, 0x38, 0x20, 0xBA, 0xDA})},
      // Whatever side text the selector holds goes out whole.
      {ComposeInit(4, "abc"), "INIT    4 abc"},
      {ComposeAigo('B', 2, 3),
       Bytes({0x41, 0x49, 0x47, 0x4F, 0x42, 0x20, 0x20, 0x20, 0x32, 0x20, 0x20, 0x20, 0x20, 0x33})},
      {ComposeAigo('W', 12, 0),
       Bytes({0x41, 0x49, 0x47, 0x4F, 0x57, 0x20, 0x20, 0x31, 0x32, 0x20, 0x20, 0x20, 0x20, 0x30})},
      {ComposeAigo('B', 0, 0),
       Bytes({0x41, 0x49, 0x47, 0x4F, 0x42, 0x20, 0x20, 0x20, 0x30, 0x20, 0x20, 0x20, 0x20, 0x30})},
      // "%4d" widens for longer numbers.
      {ComposeAigo('W', -1, 12345), "AIGOW  -1 12345"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(c.composed), Hex(c.bytes));
  }
}

// Ties the composers to the readers over boards up to 20 x 20. The fixed lengths hold because each
// number fits its four columns: 4 + 1 + 4 + 1 + 4 = 14 for a move, and 12 for a size with a
// two-byte side.
TEST(ComposeTest, EveryMoveAndSizeReadsBack) {
  for (char colour : {'B', 'W'}) {
    for (int32_t x = 0; x < 20; ++x) {
      for (int32_t y = 0; y < 20; ++y) {
        const std::string text = ComposeAigo(colour, x, y);
        ASSERT_EQ(text.size(), 14u);
        ASSERT_EQ(Classify(text), Tag::Aigo);
        const AigoMessage m = ReadAigo(text);
        ASSERT_TRUE(m.hasLetter);
        ASSERT_EQ(m.letter, colour);
        ASSERT_TRUE(m.x.ok && m.y.ok) << text;
        ASSERT_EQ(m.x.value, x);
        ASSERT_EQ(m.y.value, y);
        ASSERT_EQ(FirstFailure(m), nullptr);
      }
    }
  }
  for (int32_t n = 4; n <= 20; ++n) {
    const std::string text = ComposeInit(n, kGbkBlack);
    ASSERT_EQ(text.size(), 12u);
    ASSERT_EQ(Classify(text), Tag::Init);
    const InitMessage m = ReadInit(text);
    ASSERT_TRUE(m.size.ok);
    ASSERT_EQ(m.size.value, n);
    ASSERT_TRUE(m.sideIsBlack);
    ASSERT_FALSE(m.sideIsWhite);
  }
}

TEST(ClassifyTest, ByFirstFourBytes) {
  struct Case {
    std::string text;
    Tag tag;
  };
  // The tag must start at offset 0 and match in case, and what follows it plays no part. The last
  // text is given its length explicitly, as otherwise the literal would end at its zero byte and
  // merely repeat "INI".
  const std::vector<Case> cases = {
      {"", Tag::None},
      {"I", Tag::None},
      {"INI", Tag::None},
      {"AIG", Tag::None},
      {"INIT", Tag::Init},
      {"AIGO", Tag::Aigo},
      {"INIT    6 x", Tag::Init},
      {"AIGOB   2    3", Tag::Aigo},
      {"init    6", Tag::None},
      {"aigoB   2    3", Tag::None},
      {"Aigo", Tag::None},
      {" INIT", Tag::None},
      {"AIGX", Tag::None},
      {std::string("INI\0", 4), Tag::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Classify(c.text), c.tag) << "'" << c.text << "'";
  }
}

// An offset at or past the end yields an empty field, where std::string::substr would throw for
// one past the end. The largest size_t is tried because offset + length wraps round there: adding
// 4 gives 3, which looks like an end inside the text.
TEST(FieldTest, CutShortAtTheEnd) {
  struct Case {
    size_t offset;
    size_t length;
    std::string field;
  };
  const std::string text = "abcdef";
  const std::vector<Case> cases = {
      {0, 4, "abcd"}, {2, 3, "cde"}, {4, 4, "ef"}, {5, 4, "f"},
      {6, 4, ""},     {10, 2, ""},   {0, 0, ""},   {static_cast<size_t>(-1), 4, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Field(text, c.offset, c.length), c.field) << c.offset << "," << c.length;
  }
}

// Accepted are leading spaces, one optional sign, then decimal digits up to the very end of the
// field. Trailing blanks, tabs and hex prefixes fail, and so does a number one past either end of
// the 32-bit range.
TEST(ConvertNumberTest, Table) {
  struct Case {
    std::string field;
    bool ok;
    int32_t value;
  };
  const std::vector<Case> cases = {
      {"   6", true, 6},
      {"  12", true, 12},
      {"  +7", true, 7},
      {"-12", true, -12},
      {"  -1", true, -1},
      {"0", true, 0},
      {"0012", true, 12},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"2   ", false, 0},
      {"1 2", false, 0},
      {"", false, 0},
      {"    ", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {"  -", false, 0},
      {"+-1", false, 0},
      {"- 1", false, 0},
      {"0x1F", false, 0},
      {"$1F", false, 0},
      {"\t  5", false, 0},
      {"  5\t", false, 0},
      {"12a", false, 0},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.field + "'");
    const Conversion r = ConvertNumber(c.field);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.value, c.value);
    // The error quotes the field with its blanks, so a failure shows exactly which characters were
    // cut out.
    EXPECT_EQ(r.error, c.ok ? "" : "'" + c.field + "' is not a valid integer value");
  }
}

// A cut text can still convert: "INIT   10" losing its last digit leaves "  1" from offset 5, read
// as size 1 with no error. The side needs both its bytes, and anything after them is ignored. In
// "blank size" the side sits exactly at offset 10, so its false flags come from the failed size
// alone.
TEST(ReadInitTest, WholeAndCutTexts) {
  struct Case {
    const char* name;
    std::string text;
    bool sizeOk;
    int32_t size;
    std::string error;
    bool black;
    bool white;
  };
  const std::vector<Case> cases = {
      {"white", ComposeInit(6, kGbkWhite), true, 6, "", false, true},
      {"black", ComposeInit(20, kGbkBlack), true, 20, "", true, false},
      {"tag only", "INIT", false, 0, "'' is not a valid integer value", false, false},
      {"cut in size", "INIT   1", true, 1, "", false, false},
      {"nine bytes", "INIT    9", true, 9, "", false, false},
      {"blank after size", "INIT    9 ", true, 9, "", false, false},
      {"half a side", "INIT    6 \xB0", true, 6, "", false, false},
      {"white then more", "INIT    6 \xB0\xD7\xBA\xDA", true, 6, "", false, true},
      {"black then more", "INIT    6 \xBA\xDAxyz", true, 6, "", true, false},
      {"other side", "INIT    6 AB", true, 6, "", false, false},
      {"unchecked range", "INIT   99 \xBA\xDA", true, 99, "", true, false},
      // Offsets 4 and 9 are never looked at.
      {"separators ignored", "INITx   7y\xB0\xD7", true, 7, "", false, true},
      // The side is not judged when the size failed.
      {"bad size", "INIT  6  \xBA\xDA", false, 0, "' 6  ' is not a valid integer value", false, false},
      {"blank size", "INIT      \xB0\xD7", false, 0, "'    ' is not a valid integer value", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InitMessage m = ReadInit(c.text);
    EXPECT_EQ(m.size.ok, c.sizeOk);
    EXPECT_EQ(m.size.value, c.size);
    EXPECT_EQ(m.size.error, c.error);
    EXPECT_EQ(m.sideIsBlack, c.black);
    EXPECT_EQ(m.sideIsWhite, c.white);
    // FirstFailure points into the message it is given, so the address itself is compared, and the
    // result is usable only while that message lives.
    EXPECT_EQ(FirstFailure(m), c.sizeOk ? nullptr : &m.size);
  }
}

Conversion Read(int32_t value) { return Conversion{true, value, std::string()}; }
// Repeats ConvertNumber's wording and its value of 0 on failure, so the expected conversions below
// can be compared member by member.
Conversion Failed(const std::string& field) {
  return Conversion{false, 0, "'" + field + "' is not a valid integer value"};
}

TEST(ReadAigoTest, WholeAndCutTexts) {
  // Names the field where reading should stop, since the table is built before there is a message
  // whose members could be pointed to.
  enum class Stop { None, X, Y };
  struct Case {
    const char* name;
    std::string text;
    bool hasLetter;
    char letter;
    Conversion x;
    Conversion y;
    Stop stop;
  };
  const Conversion empty = Failed("");
  // Differs from the line above in its error text: a field that was tried and found empty reports
  // '' as invalid, while y stays default-constructed when x has already failed.
  const Conversion notRead{};
  // The letter is passed on unjudged, so 'X' is read like 'B' or 'W', and it is 0 when the text
  // ends before it. Cut numbers pass here too: "AIGOW  1" gives x = 1 and fails only at the empty
  // y, while "AIGOB   5   1" has "  1" at offset 10 and reads as a whole move.
  const std::vector<Case> cases = {
      {"black", ComposeAigo('B', 2, 3), true, 'B', Read(2), Read(3), Stop::None},
      {"white", ComposeAigo('W', 12, 0), true, 'W', Read(12), Read(0), Stop::None},
      {"two messages", ComposeAigo('B', 2, 3) + ComposeAigo('W', 12, 0), true, 'B', Read(2), Read(3),
       Stop::None},
      {"tag only", "AIGO", false, 0, empty, notRead, Stop::X},
      {"letter only", "AIGOW", true, 'W', empty, notRead, Stop::X},
      {"cut in two-digit x", "AIGOW  1", true, 'W', Read(1), empty, Stop::Y},
      {"cut after x", "AIGOB  12 ", true, 'B', Read(12), empty, Stop::Y},
      {"cut in two-digit y", "AIGOB   5   1", true, 'B', Read(5), Read(1), Stop::None},
      {"blank y", "AIGOB   5     ", true, 'B', Read(5), Failed("    "), Stop::Y},
      {"x digit first", "AIGOB2      3", true, 'B', Failed("2   "), notRead, Stop::X},
      {"signed fields", "AIGOW  +7   -1", true, 'W', Read(7), Read(-1), Stop::None},
      {"other letter", "AIGOX   1    2", true, 'X', Read(1), Read(2), Stop::None},
      // Offset 9 is never looked at.
      {"separator ignored", "AIGOB   4#   5", true, 'B', Read(4), Read(5), Stop::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AigoMessage m = ReadAigo(c.text);
    EXPECT_EQ(m.hasLetter, c.hasLetter);
    EXPECT_EQ(m.letter, c.letter);
    EXPECT_EQ(m.x.ok, c.x.ok);
    EXPECT_EQ(m.x.value, c.x.value);
    EXPECT_EQ(m.x.error, c.x.error);
    EXPECT_EQ(m.y.ok, c.y.ok);
    EXPECT_EQ(m.y.value, c.y.value);
    EXPECT_EQ(m.y.error, c.y.error);
    // The expected address is taken from this m, as a pointer into another message would differ
    // even with equal contents.
    const Conversion* expected = c.stop == Stop::X ? &m.x : c.stop == Stop::Y ? &m.y : nullptr;
    EXPECT_EQ(FirstFailure(m), expected);
  }
}

}  // namespace
}  // namespace reversi::net

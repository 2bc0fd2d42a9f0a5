/*
 * Turns input into a board in two steps: ReadInput loads the whole source into one string, up to a
 * size limit, and ParsePosition then walks that string line by line. The first board row fixes the
 * size, and later rows are held to it. Both return false with a message on failure.
 */
#include "cli/PositionReader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace reversi::cli {

namespace {

// More than any board with its comments needs; keeps a runaway input (a
// device, a wrong file) from filling the memory.
constexpr size_t kMaxInputBytes = 1 << 20;

// An empty line counts as blank too, so a row that fails this test has a first character to look
// at.
bool IsBlank(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

// The unsigned copy makes bytes from 0x80 up print as two hex digits; a tab comes out as "byte
// 0x09".
std::string Describe(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  char text[16];
  if (u >= 0x21 && u < 0x7f)
    std::snprintf(text, sizeof text, "'%c'", c);
  else if (c == ' ')
    std::snprintf(text, sizeof text, "' '");
  else
    std::snprintf(text, sizeof text, "byte 0x%02x", u);
  return text;
}

bool Fail(std::string& error, int line, const std::string& what) {
  error = "line " + std::to_string(line) + ": " + what;
  return false;
}

}  // namespace

bool ParsePosition(const std::string& text, Position& pos, std::string& error) {
  pos = Position{};
  int32_t rows = 0;
  int line = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string row = text.substr(start, end - start);
    start = end + 1;
    // Skipped lines count too, so the number in an error matches the input.
    ++line;
    // Done before the blank test, since a lone "\r" would otherwise count as a row of one cell.
    if (!row.empty() && row.back() == '\r') row.pop_back();
    if (IsBlank(row) || row[0] == '#') continue;

    const size_t cells = row.size();
    const std::string cellText = std::to_string(cells);
    if (rows == 0) {
      if (cells < static_cast<size_t>(kMinSize) || cells > static_cast<size_t>(kMaxSize))
        return Fail(error, line,
                    "row has " + cellText + " cells, a board has " + std::to_string(kMinSize) + " to " +
                        std::to_string(kMaxSize));
      pos.n = static_cast<int32_t>(cells);
    } else if (rows == pos.n) {
      return Fail(error, line, "too many rows, expected " + std::to_string(pos.n));
    } else if (cells != static_cast<size_t>(pos.n)) {
      return Fail(error, line, "row has " + cellText + " cells, expected " + std::to_string(pos.n));
    }
    for (int32_t x = 0; x < pos.n; ++x) {
      const char c = row[x];
      if (c != 'B' && c != 'W' && c != '.')
        return Fail(error, line,
                    "unknown character " + Describe(c) + " at column " + std::to_string(x + 1) +
                        ", expected B, W or .");
      pos.board[CellIndex(x, rows)] = c == '.' ? kEmpty : c;
    }
    ++rows;
  }
  if (rows == 0) return Fail(error, line + 1, "no board rows before the end of the input");
  if (rows < pos.n)
    return Fail(error, line + 1,
                "input ends after " + std::to_string(rows) + " rows, expected " + std::to_string(pos.n));
  return true;
}

bool ReadInput(const std::string& path, std::string& text, std::string& error) {
  const bool useStdin = path == "-";
  const std::string name = useStdin ? "standard input" : "'" + path + "'";
  std::FILE* file = useStdin ? stdin : std::fopen(path.c_str(), "rb");
  if (!file) {
    error = "cannot read " + name + ": " + std::strerror(errno);
    return false;
  }
  text.clear();
  char buffer[4096];
  bool ok = true;
  while (true) {
    const size_t got = std::fread(buffer, 1, sizeof buffer, file);
    text.append(buffer, got);
    // Checked after each block, so the text passes the limit by at most one buffer; exactly
    // 1048576 bytes are still accepted.
    if (text.size() > kMaxInputBytes) {
      error = "cannot read " + name + ": more than " + std::to_string(kMaxInputBytes) + " bytes";
      ok = false;
      break;
    }
    if (got < sizeof buffer) {
      // A short read means either the end or an error, and ferror tells them apart.
      if (std::ferror(file)) {
        error = "cannot read " + name + ": " + std::strerror(errno);
        ok = false;
      }
      break;
    }
  }
  if (!useStdin) std::fclose(file);
  return ok;
}

}  // namespace reversi::cli

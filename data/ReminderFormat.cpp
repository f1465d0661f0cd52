/*
 * Builds and parses the reminder files in two layers, lines and bytes. Going out, EncodeRow makes
 * each row a line, StartFileLines or DetailFileLines puts the frame around the body, and
 * EncodeFile turns the lines into UTF-16LE bytes. Coming in, DecodeFile gives the lines back and
 * DecodeRow splits one row into its fields. Stamp and ParseStamp convert between date-times and
 * digits. Nothing is kept between calls, and no file is opened here.
 */
#include "data/ReminderFormat.h"

#include <cstdio>

#include "platform/rtl/DateTime.h"

namespace dovra::reminder {
namespace {

bool StartsWith(std::u16string_view text, std::u16string_view prefix) {
  // substr stops at the text's end, so a text shorter than the prefix compares unequal instead of
  // failing.
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::u16string_view KindName(Kind kind) {
  static constexpr std::array<std::u16string_view, 7> kNames = {u"strt", u"todo", u"docs", u"peop",
                                                                u"book", u"plan", u"medc"};
  // The enumerator's value is the index, so the names must keep the order of Kind: Kind::Docs is 2
  // and gives "docs".
  return kNames[static_cast<size_t>(kind)];
}

std::u16string FileName(Kind kind, std::u16string_view stamp) {
  std::u16string name(kFilePrefix);
  name += KindName(kind);
  name += u" - ";
  name += stamp;
  name += kFileSuffix;
  return name;
}

bool IsFileOf(Kind kind, std::u16string_view name) {
  const size_t head = kFilePrefix.size() + KindName(kind).size();
  return name.size() >= head + kFileSuffix.size() && StartsWith(name, kFilePrefix) &&
         name.substr(kFilePrefix.size(), KindName(kind).size()) == KindName(kind) &&
         name.substr(name.size() - kFileSuffix.size()) == kFileSuffix;
}

std::u16string KindLine(Kind kind) {
  return u"C. " + std::u16string(KindName(kind));
}

std::u16string RowsStartLine(Kind kind) {
  // Medication moves on to "G" because its "F" line carries the medication word.
  return (kind == Kind::Medc ? u"G. " : u"F. ") + std::u16string(29, u'-');
}

std::u16string RowsEndLine() {
  return u"Y. " + std::u16string(30, u'-');
}

std::u16string StartLine(std::u16string_view key, std::u16string_view value) {
  std::u16string line(key);
  line += u". ";
  line += value;
  return line;
}

std::u16string FieldMarker(int n) {
  std::u16string marker = u"/*";
  for (char c : std::to_string(n)) marker += static_cast<char16_t>(c);
  return marker + u"*/";
}

std::u16string EncodeRow(int number, const Fields& fields) {
  std::u16string line;
  for (char c : std::to_string(number)) line += static_cast<char16_t>(c);
  line += u". ";
  for (int j = 1; j <= kFieldCount; ++j) {
    line += FieldMarker(j);
    const std::u16string& field = fields[static_cast<size_t>(j - 1)];
    for (size_t i = 0; i < field.size(); ++i) {
      const char16_t c = field[i];
      if (c == u'\r' || c == u'\n') {
        line += u' ';
      } else if (c == u'/' && i + 1 < field.size() && field[i + 1] == u'*') {
        line += u"/ ";
      } else {
        line += c;
      }
    }
  }
  // The tenth marker bounds field 9, so DecodeRow can read all nine fields by the same rule.
  return line + FieldMarker(kFieldCount + 1);
}

bool DecodeRow(std::u16string_view line, Fields& fields) {
  for (int j = 1; j <= kFieldCount; ++j) {
    const std::u16string open = FieldMarker(j);
    const size_t from = line.find(open);
    const size_t to = line.find(FieldMarker(j + 1));
    if (from == std::u16string_view::npos || to == std::u16string_view::npos || to < from + open.size()) return false;
    fields[static_cast<size_t>(j - 1)] = std::u16string(line.substr(from + open.size(), to - from - open.size()));
  }
  return true;
}

std::vector<std::u16string> StartFileLines(const std::vector<std::u16string>& keyedLines) {
  std::vector<std::u16string> lines = {std::u16string(kBegin), std::u16string(kProgramLine), KindLine(Kind::Strt)};
  lines.insert(lines.end(), keyedLines.begin(), keyedLines.end());
  lines.emplace_back(kEnd);
  return lines;
}

std::vector<std::u16string> DetailFileLines(Kind kind, std::u16string_view stamp, const std::vector<Fields>& rows,
                                            std::u16string_view medWord) {
  std::vector<std::u16string> lines = {std::u16string(kBegin), std::u16string(kProgramLine), KindLine(kind)};
  lines.push_back(std::u16string(kStampKey) + std::u16string(stamp));
  std::u16string count(kCountKey);
  for (char c : std::to_string(rows.size())) count += static_cast<char16_t>(c);
  lines.push_back(count);
  if (kind == Kind::Medc) lines.push_back(std::u16string(kMedWordKey) + std::u16string(medWord));
  lines.push_back(RowsStartLine(kind));
  // Without rows the count line reads "E. 0" and the end line follows the start line directly.
  for (size_t i = 0; i < rows.size(); ++i) lines.push_back(EncodeRow(static_cast<int>(i + 1), rows[i]));
  lines.push_back(RowsEndLine());
  lines.emplace_back(kEnd);
  return lines;
}

std::string EncodeFile(const std::vector<std::u16string>& lines) {
  std::string bytes = "\xFF\xFE";
  // The low byte goes first, to agree with the mark FF FE: "A" becomes 41 00.
  auto put = [&bytes](char16_t c) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  };
  for (const std::u16string& line : lines) {
    for (char16_t c : line) put(c);
    put(u'\r');
    put(u'\n');
  }
  return bytes;
}

bool DecodeFile(std::string_view bytes, std::vector<std::u16string>& lines, std::string& reason) {
  lines.clear();
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
      static_cast<unsigned char>(bytes[1]) != 0xFE) {
    reason = "no UTF-16 byte-order mark";
    return false;
  }
  if (bytes.size() % 2 != 0) {
    reason = "UTF-16 text cut inside a character";
    return false;
  }
  std::u16string line;
  bool pendingLine = false;
  for (size_t i = 2; i < bytes.size(); i += 2) {
    // The casts to unsigned char keep a byte of 0x80 or more from being sign-extended and spoiling
    // the other half.
    const char16_t c =
        static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (c == 0) {
      reason = "a zero character";
      return false;
    }
    if (c >= 0xD800 && c <= 0xDBFF) {
      // bytes[i + 3] is the high byte of the next unit; masked with 0xFC it is 0xDC for DC to DF,
      // the range of low surrogates.
      const bool paired = i + 3 < bytes.size() && (static_cast<unsigned char>(bytes[i + 3]) & 0xFC) == 0xDC;
      if (!paired) {
        reason = "a broken UTF-16 surrogate pair";
        return false;
      }
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      const bool paired = !line.empty() && line.back() >= 0xD800 && line.back() <= 0xDBFF;
      if (!paired) {
        reason = "a broken UTF-16 surrogate pair";
        return false;
      }
    }
    if (c == u'\n') {
      if (!line.empty() && line.back() == u'\r') line.pop_back();
      lines.push_back(std::move(line));
      // A moved-from string has no fixed content, so it is emptied before the next line gathers.
      line.clear();
      pendingLine = false;
      continue;
    }
    line += c;
    pendingLine = true;
  }
  // Text after the last LF still counts as a line, while a file that ends in LF gets no extra
  // empty one.
  if (pendingLine) {
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return true;
}

std::u16string Stamp(double dateTime) {
  int64_t day = 0;
  int32_t ms = 0;
  if (!platform::DecodeDayAndTime(dateTime, day, ms)) return {};
  int64_t year = 0;
  int month = 0;
  int dayOfMonth = 0;
  platform::CivilFromDays(day, year, month, dayOfMonth);
  // Whole seconds of the day: 3725 gives 1 hour, 2 minutes and 5 seconds, written "010205".
  const int seconds = ms / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%04lld%02d%02d%02d%02d%02d", static_cast<long long>(year), month, dayOfMonth,
                seconds / 3600, seconds / 60 % 60, seconds % 60);
  std::u16string out;
  for (const char* p = text; *p; ++p) out += static_cast<char16_t>(*p);
  return out;
}

bool ParseStamp(std::u16string_view text, double& dateTime) {
  if (text.size() != 14 && text.size() != 8) return false;
  int parts[6] = {0, 0, 0, 0, 0, 0};
  static constexpr int kWidths[6] = {4, 2, 2, 2, 2, 2};
  size_t at = 0;
  // Both permitted lengths end on a part's edge. With 8 digits the loop stops after the day, and
  // the time parts stay 0.
  for (int p = 0; p < 6 && at < text.size(); ++p) {
    for (int k = 0; k < kWidths[p]; ++k, ++at) {
      const char16_t c = text[at];
      if (c < u'0' || c > u'9') return false;
      parts[p] = parts[p] * 10 + (c - u'0');
    }
  }
  double date = 0;
  double time = 0;
  if (!platform::TryEncodeDate(parts[0], parts[1], parts[2], date) ||
      !platform::TryEncodeTime(parts[3], parts[4], parts[5], 0, time)) {
    return false;
  }
  dateTime = platform::ComposeDateTime(date, time);
  return true;
}

}  // namespace dovra::reminder

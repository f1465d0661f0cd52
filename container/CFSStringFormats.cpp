#include "container/CFSStringFormats.h"

#include <cstring>

#include "platform/rtl/Format.h"

namespace cfs {
namespace {

using namespace std::string_view_literals;

// Tab, line feed and carriage return end every alphabet.
constexpr std::string_view kHexTable = "0123456789ABCDEFX$ abcdefhHx()[]{},;:-_/\\*+\"'\t\n\r"sv;
constexpr std::string_view kHexLTable = "0123456789abcdefX$ ABCDEFhHx()[]{},;:-_/\\*+\"'\t\n\r"sv;
constexpr std::string_view kMimeTable =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/= $()[]{},;:-_\\*\"'\t\n\r"sv;
constexpr std::string_view kUUTable = "`!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_ \t\n\r"sv;
constexpr std::string_view kXXTable =
    "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz \"()[]'\t\n\r"sv;

static_assert(kHexTable.size() == 48 && kHexLTable.size() == 48);
static_assert(kMimeTable.size() == 85 && kUUTable.size() == 68 && kXXTable.size() == 74);

int IndexIn(std::string_view table, char c) {
  const auto p = table.find(c);
  return p == std::string_view::npos ? -1 : static_cast<int>(p);
}

bool AllIn(std::string_view table, std::string_view text) {
  for (char c : text)
    if (IndexIn(table, c) < 0) return false;
  return true;
}

// UU and XX: the 64 data characters, the blank (taken as 0, as the classic
// encoders write it), then separators that never count.
constexpr int kUUBlank = 64;
constexpr int kUUMaxLine = 45;

int UUValue(int pos) {
  return pos == kUUBlank ? 0 : pos;
}
bool UUIsData(int pos) {
  return pos >= 0 && pos <= kUUBlank;
}

std::vector<const TStringFormat*>& Registry() {
  static std::vector<const TStringFormat*> registry = {
      &TStringFormat::Instance(),        &TStringFormat_HEX::Instance(), &TStringFormat_HEXL::Instance(),
      &TStringFormat_MIME64::Instance(), &TStringFormat_UU::Instance(),  &TStringFormat_XX::Instance()};
  return registry;
}

const TStringFormat& FormatOrRaise(int32_t format) {
  const TStringFormat* f = FindStringFormat(format);
  if (!f) throw EStringFormat(platform::Format(u"String Format \"%d\" not exists.", {format}));
  return *f;
}

std::string_view ViewOf(const void* value, int32_t len) {
  const auto* p = static_cast<const char*>(value);
  return std::string_view(p, len < 0 ? std::strlen(p) : static_cast<size_t>(len));
}

}  // namespace

// ---- copy

std::string TStringFormat::ToStr(std::string_view value) const {
  return std::string(value);
}
std::string TStringFormat::StrTo(std::string_view value) const {
  return std::string(value);
}
bool TStringFormat::IsValid(std::string_view, bool) const {
  return true;
}
const TStringFormat& TStringFormat::Instance() {
  static const TStringFormat f;
  return f;
}

// ---- hexadecimal

std::string_view TStringFormat_HEX::CharTable() const {
  return kHexTable;
}
std::string_view TStringFormat_HEXL::CharTable() const {
  return kHexLTable;
}

std::string TStringFormat_HEX::StrTo(std::string_view value) const {
  const std::string_view digits = CharTable().substr(0, 16);
  std::string out;
  out.reserve(value.size() * 2);
  for (unsigned char b : value) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

std::string TStringFormat_HEX::ToStr(std::string_view value) const {
  // The first of X, $ and blank discards what came before it: "$1F", "0x1F".
  const std::string_view lookup = CharTable().substr(0, 19);
  std::string out;
  bool prefixSeen = false;
  bool high = true;
  uint8_t pending = 0;
  for (char c : value) {
    if (UpperCasesInput() && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const int pos = IndexIn(lookup, c);
    if (pos < 0) continue;
    if (pos >= 16) {
      if (!prefixSeen) {
        prefixSeen = true;
        out.clear();
        high = true;
      }
      continue;
    }
    if (high) {
      pending = static_cast<uint8_t>(pos << 4);
    } else {
      out.push_back(static_cast<char>(pending | pos));
    }
    high = !high;
  }
  return out;
}

bool TStringFormat_HEX::IsValid(std::string_view value, bool toStr) const {
  return !toStr || AllIn(CharTable(), value);
}

const TStringFormat_HEX& TStringFormat_HEX::Instance() {
  static const TStringFormat_HEX f;
  return f;
}
const TStringFormat_HEXL& TStringFormat_HEXL::Instance() {
  static const TStringFormat_HEXL f;
  return f;
}

// ---- MIME Base 64

std::string_view TStringFormat_MIME64::CharTable() const {
  return kMimeTable;
}

std::string TStringFormat_MIME64::StrTo(std::string_view value) const {
  std::string out;
  out.reserve((value.size() + 2) / 3 * 4);
  const auto* p = reinterpret_cast<const uint8_t*>(value.data());
  size_t i = 0;
  for (; i + 3 <= value.size(); i += 3) {
    const uint32_t v = uint32_t(p[i]) << 16 | uint32_t(p[i + 1]) << 8 | p[i + 2];
    for (int k = 3; k >= 0; --k) out.push_back(kMimeTable[(v >> (6 * k)) & 63]);
  }
  const size_t rest = value.size() - i;
  if (rest) {
    uint32_t v = uint32_t(p[i]) << 16;
    if (rest == 2) v |= uint32_t(p[i + 1]) << 8;
    out.push_back(kMimeTable[(v >> 18) & 63]);
    out.push_back(kMimeTable[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kMimeTable[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::string TStringFormat_MIME64::ToStr(std::string_view value) const {
  // Missing padding is added (counted over the coding characters only, so
  // that line breaks do not cost a byte); each "=" is six zero bits that take
  // one byte off the result.
  const std::string_view coding = kMimeTable.substr(0, 65);
  std::string text(value);
  size_t codingChars = 0;
  for (char c : value)
    if (IndexIn(coding, c) >= 0) ++codingChars;
  for (; codingChars % 4; ++codingChars) text.push_back('=');
  std::string out;
  uint32_t bits = 0;
  int bitCount = 0;
  size_t pads = 0;
  for (char c : text) {
    const int pos = IndexIn(coding, c);
    if (pos < 0) continue;
    if (pos == 64) ++pads;
    bits = (bits << 6) | static_cast<uint32_t>(pos & 63);
    bitCount += 6;
    if (bitCount >= 8) {
      bitCount -= 8;
      out.push_back(static_cast<char>((bits >> bitCount) & 0xFF));
    }
  }
  out.resize(out.size() > pads ? out.size() - pads : 0);
  return out;
}

const TStringFormat_MIME64& TStringFormat_MIME64::Instance() {
  static const TStringFormat_MIME64 f;
  return f;
}

// ---- UU and XX

std::string_view TStringFormat_UU::CharTable() const {
  return kUUTable;
}
std::string_view TStringFormat_XX::CharTable() const {
  return kXXTable;
}

std::string TStringFormat_UU::StrTo(std::string_view value) const {
  const std::string_view table = CharTable();
  const auto* p = reinterpret_cast<const uint8_t*>(value.data());
  std::string out;
  for (size_t line = 0; line < value.size(); line += kUUMaxLine) {
    const size_t n = std::min(value.size() - line, static_cast<size_t>(kUUMaxLine));
    out.push_back(table[n]);
    for (size_t i = 0; i < n; i += 3) {
      uint32_t v = uint32_t(p[line + i]) << 16;
      if (i + 1 < n) v |= uint32_t(p[line + i + 1]) << 8;
      if (i + 2 < n) v |= p[line + i + 2];
      for (int k = 3; k >= 0; --k) out.push_back(table[(v >> (6 * k)) & 63]);
    }
  }
  return out;
}

std::string TStringFormat_UU::ToStr(std::string_view value) const {
  const std::string_view table = CharTable();
  std::string out;
  size_t i = 0;
  const auto invalid = [&] {
    return EStringFormat(platform::FormatUtf8("Input is not an valid %s Format.", {Name()}));
  };
  while (true) {
    // Line breaks between lines are not length characters.
    while (i < value.size() && IndexIn(table, value[i]) > kUUBlank) ++i;
    if (i >= value.size()) break;
    const int pos = IndexIn(table, value[i++]);
    if (!UUIsData(pos) || UUValue(pos) > kUUMaxLine) throw invalid();
    const int count = UUValue(pos);
    std::string line;
    for (int group = 0; group < (count + 2) / 3; ++group) {
      uint32_t v = 0;
      int got = 0;
      while (got < 4 && i < value.size()) {
        const int d = IndexIn(table, value[i++]);
        if (!UUIsData(d)) continue;
        v = (v << 6) | static_cast<uint32_t>(UUValue(d));
        ++got;
      }
      if (got == 0) break;
      v <<= 6 * (4 - got);
      line.push_back(static_cast<char>(v >> 16));
      line.push_back(static_cast<char>(v >> 8));
      line.push_back(static_cast<char>(v));
    }
    if (line.size() > static_cast<size_t>(count)) line.resize(count);
    out += line;
  }
  return out;
}

bool TStringFormat_UU::IsValid(std::string_view value, bool toStr) const {
  if (!toStr) return true;
  const std::string_view table = CharTable();
  int need = 0;  // data characters still due on the current line
  for (char c : value) {
    const int pos = IndexIn(table, c);
    if (pos < 0) return false;
    if (!UUIsData(pos)) continue;  // separators do not count
    if (need > 0) {
      --need;
      continue;
    }
    const int count = UUValue(pos);
    if (count > kUUMaxLine) return false;
    need = (count * 4 + 2) / 3;
  }
  return need == 0;
}

const TStringFormat_UU& TStringFormat_UU::Instance() {
  static const TStringFormat_UU f;
  return f;
}
const TStringFormat_XX& TStringFormat_XX::Instance() {
  static const TStringFormat_XX f;
  return f;
}

// ---- registry and conversions

const TStringFormat* FindStringFormat(int32_t format) {
  if (format == fmtDEFAULT) format = kDefaultStringFormat;
  for (const TStringFormat* f : Registry())
    if (f->Format() == format) return f;
  return nullptr;
}

void RegisterStringFormats(const std::vector<const TStringFormat*>& formats) {
  auto& registry = Registry();
  for (const TStringFormat* f : formats) {
    if (!f || f->Format() == -1) continue;
    bool replaced = false;
    for (auto& r : registry)
      if (r->Format() == f->Format()) {
        r = f;
        replaced = true;
      }
    if (!replaced) registry.push_back(f);
  }
}

std::string BinaryToText(const void* value, int32_t len, int32_t format) {
  if (!value || format == fmtNONE) return {};
  const std::string_view v = ViewOf(value, len);
  if (v.empty()) return {};
  const TStringFormat& f = FormatOrRaise(format);
  if (!f.IsValid(v, false))
    throw EStringFormat(platform::FormatUtf8("Input can not be convert to %s Format.", {f.Name()}));
  return f.StrTo(v);
}

std::string TextToBinary(const void* value, int32_t len, int32_t format) {
  if (!value || format == fmtNONE) return {};
  const std::string_view v = ViewOf(value, len);
  if (v.empty()) return {};
  const TStringFormat& f = FormatOrRaise(format);
  if (!f.IsValid(v, true)) throw EStringFormat(platform::FormatUtf8("Input is not an valid %s Format.", {f.Name()}));
  return f.ToStr(v);
}

}  // namespace cfs

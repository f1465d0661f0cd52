/*
 * Turns numbers and typed arguments into UTF-16 text. Format walks its pattern once, takes an
 * argument for each conversion and builds a piece that it pads and appends. Floating-point pieces
 * go through FloatToText, which has FloatToDecimal round the value to decimal digits and hands the
 * resulting TFloatRec to a layout helper, so the layouts themselves do no arithmetic on the value.
 * A bad pattern or mismatched argument ends in FormatError, which throws, so no partial text is
 * returned.
 */
#include "platform/rtl/Format.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"

namespace platform {

// A null pointer becomes an empty text here, because the conversion takes a view and a view cannot
// be built from null.
FormatArg::FormatArg(const char* s) : FKind(Kind::String), FStr(Utf8ToUtf16(s ? s : "")) {}
FormatArg::FormatArg(const std::string& s) : FKind(Kind::String), FStr(Utf8ToUtf16(s)) {}
FormatArg::FormatArg(std::string_view s) : FKind(Kind::String), FStr(Utf8ToUtf16(s)) {}

const TFormatSettings& TFormatSettings::Invariant() {
  // Built on the first call and shared by later ones, which is why it is handed out as const.
  static const TFormatSettings settings;
  return settings;
}

namespace {

// Matches the 18 digits that FloatToDecimal prints: one before the point and 17 after it. Raising
// one without the other would promise digits that are not there.
constexpr int kMaxPrecision = 18;
// A marker rather than a count: FloatToDecimal skips the limit on decimals from this value on.
constexpr int kNoDecimalLimit = 9999;

// Copies byte by byte without decoding, so the input must be ASCII. The callers pass digit
// strings.
std::u16string Widen(std::string_view ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

std::u16string ExponentText(int exponent, int minDigits, bool plusSign) {
  std::u16string out;
  if (exponent < 0) {
    out.push_back(u'-');
    exponent = -exponent;
  } else if (plusSign) {
    out.push_back(u'+');
  }
  std::string digits = std::to_string(exponent);
  // Limits the zero padding, not the exponent: a longer one is still written in full. With 3, an
  // exponent of 5 becomes "005".
  if (minDigits > 4) minDigits = 4;
  while (static_cast<int>(digits.size()) < minDigits) digits.insert(digits.begin(), '0');
  return out + Widen(digits);
}

std::u16string SpecialText(const TFloatRec& rec) {
  // NaN goes first because FloatToDecimal leaves its sign unset.
  if (rec.IsNan) return u"NAN";
  return rec.Negative ? u"-INF" : u"INF";
}

// Scientific form shared by the general and exponent formats.
std::u16string Scientific(const TFloatRec& rec, int fractionDigits, bool padFraction, int minExpDigits, bool plusSign,
                          const TFormatSettings& fs) {
  std::u16string out;
  if (rec.Negative) out.push_back(u'-');
  // Zero has no digits, so the leading "0" and the exponent 0 are supplied here instead of being
  // read from the record.
  const bool zero = rec.Digits.empty();
  out.push_back(zero ? u'0' : static_cast<char16_t>(rec.Digits[0]));
  std::u16string fraction;
  for (size_t i = 1; i < rec.Digits.size() && static_cast<int>(fraction.size()) < fractionDigits; ++i)
    fraction.push_back(static_cast<char16_t>(rec.Digits[i]));
  if (padFraction)
    while (static_cast<int>(fraction.size()) < fractionDigits) fraction.push_back(u'0');
  if (!fraction.empty()) {
    out.push_back(fs.DecimalSeparator);
    out += fraction;
  }
  out.push_back(u'E');
  // The record puts the point before the first digit, this form puts it after, hence one less.
  // 1234.5 is held as "12345" with Exponent 4 and is written with exponent 3.
  out += ExponentText(zero ? 0 : rec.Exponent - 1, minExpDigits, plusSign);
  return out;
}

// Integer part and fraction of a fixed form; thousands grouping on request.
std::u16string Fixed(const TFloatRec& rec, int decimals, bool group, const TFormatSettings& fs, bool withSign) {
  std::u16string intPart;
  // Exponent counts the digits before the point, so zero or less means the value is below 1 and
  // the integer part is a single "0".
  if (rec.Exponent <= 0 || rec.Digits.empty()) {
    intPart = u"0";
  } else {
    // Trailing zeros are not stored in Digits and have to be put back: 1200 is held as "12" with
    // Exponent 4, so the last two places are filled here.
    for (int i = 0; i < rec.Exponent; ++i)
      intPart.push_back(i < static_cast<int>(rec.Digits.size()) ? rec.Digits[i] : u'0');
  }
  if (group && fs.ThousandSeparator != 0) {
    std::u16string grouped;
    const int n = static_cast<int>(intPart.size());
    for (int i = 0; i < n; ++i) {
      // A separator goes where the number of digits still to come is a multiple of three. For
      // "1234567" that is before index 1 and index 4, giving "1,234,567"; index 0 is excluded so
      // that "123" gets none in front.
      if (i > 0 && (n - i) % 3 == 0) grouped.push_back(fs.ThousandSeparator);
      grouped.push_back(intPart[i]);
    }
    intPart = grouped;
  }
  std::u16string out;
  if (withSign && rec.Negative && !rec.Digits.empty()) out.push_back(u'-');
  out += intPart;
  if (decimals > 0) {
    out.push_back(fs.DecimalSeparator);
    for (int k = 0; k < decimals; ++k) {
      // Index of this decimal in Digits. It is negative for zeros right after the point and past
      // the end for trailing ones; both print "0". For 0.05 (Digits "5", Exponent -1) the
      // positions are -1 and 0, giving "05".
      const int pos = rec.Exponent + k;
      out.push_back(pos >= 0 && pos < static_cast<int>(rec.Digits.size()) ? rec.Digits[pos] : u'0');
    }
  }
  return out;
}

std::u16string GeneralText(long double value, int precision, int digits, const TFormatSettings& fs) {
  const TFloatRec rec = FloatToDecimal(value, precision, kNoDecimalLimit);
  // Digits is empty for NaN and infinity as well, so this test must come before the one for zero,
  // or both would print as "0".
  if (rec.IsNan || rec.IsInf) return SpecialText(rec);
  if (rec.Digits.empty()) return u"0";
  // Plain notation is kept while the integer part fits the precision and at most three zeros
  // follow the point. 0.0001 has Exponent -3 and stays plain; 0.00001 has -4 and becomes "1E-5"
  // when no minimum of exponent digits is asked for.
  if (rec.Exponent > precision || rec.Exponent < -3) return Scientific(rec, kMaxPrecision, false, digits, false, fs);
  std::u16string out;
  if (rec.Negative) out.push_back(u'-');
  const int n = static_cast<int>(rec.Digits.size());
  if (rec.Exponent <= 0) {
    out += u"0";
    out.push_back(fs.DecimalSeparator);
    out.append(static_cast<size_t>(-rec.Exponent), u'0');
    out += Widen(rec.Digits);
    return out;
  }
  for (int i = 0; i < rec.Exponent; ++i) out.push_back(i < n ? rec.Digits[i] : u'0');
  if (n > rec.Exponent) {
    out.push_back(fs.DecimalSeparator);
    out += Widen(std::string_view(rec.Digits).substr(rec.Exponent));
  }
  return out;
}

std::u16string CurrencyText(const TFloatRec& rec, int decimals, const TFormatSettings& fs) {
  // The amount is made without a sign, since the layouts below place the minus or the parentheses
  // themselves.
  const std::u16string amount = Fixed(rec, decimals, true, fs, false);
  const std::u16string& c = fs.CurrencyString;
  if (!rec.Negative || rec.Digits.empty()) {
    switch (fs.CurrencyFormat) {
      case 1:
        return amount + c;
      case 2:
        return c + u" " + amount;
      case 3:
        return amount + u" " + c;
      // Layout 0 and any number outside the list share the default, here and in the negative
      // table.
      default:
        return c + amount;
    }
  }
  switch (fs.NegCurrFormat) {
    case 1:
      return u"-" + c + amount;
    case 2:
      return c + u"-" + amount;
    case 3:
      return c + amount + u"-";
    case 4:
      return u"(" + amount + c + u")";
    case 5:
      return u"-" + amount + c;
    case 6:
      return amount + u"-" + c;
    case 7:
      return amount + c + u"-";
    case 8:
      return u"-" + amount + u" " + c;
    case 9:
      return u"-" + c + u" " + amount;
    case 10:
      return amount + u" " + c + u"-";
    case 11:
      return c + u" " + amount + u"-";
    case 12:
      return c + u" -" + amount;
    case 13:
      return amount + u"- " + c;
    case 14:
      return u"(" + c + u" " + amount + u")";
    case 15:
      return u"(" + amount + u" " + c + u")";
    default:
      return u"(" + c + amount + u")";
  }
}

}  // namespace

TFloatRec FloatToDecimal(long double value, int precision, int decimals) {
  TFloatRec rec;
  if (std::isnan(value)) {
    rec.IsNan = true;
    return rec;
  }
  // Read before the infinity test, so that "-INF" keeps its sign, and before the magnitude is
  // taken for printing.
  rec.Negative = std::signbit(value);
  if (std::isinf(value)) {
    rec.IsInf = true;
    return rec;
  }
  if (precision > kMaxPrecision) precision = kMaxPrecision;
  if (precision < 1) precision = 1;
  if (value == 0) {
    // Negative zero has its sign bit set; clearing it keeps "-0" out of the results.
    rec.Negative = false;
    return rec;
  }
  char buf[64];
  // This gives 18 significant digits in scientific form, so position in the string equals
  // significance whatever the size of the value.
  std::snprintf(buf, sizeof buf, "%.17Le", std::fabs(value));
  // buf: d.ddddddddddddddddde[+-]xx
  std::string digits;
  const char* p = buf;
  // Collecting digits alone drops the decimal point without naming it, as the C library may print
  // another character there under another locale.
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits.push_back(*p);
  const int exp10 = *p == 'e' ? std::atoi(p + 1) : 0;
  // The printed form is d.ddd times 10^exp10, the record is 0.dddd times 10^Exponent, hence one
  // more.
  rec.Exponent = exp10 + 1;

  long keep = precision;
  // Digits before the point plus the decimals wanted gives the digits to keep, but never more than
  // the precision. 1234.567 with 2 decimals keeps 4 + 2 = 6; 0.006 with 2 keeps -2 + 2 = 0.
  if (decimals < kNoDecimalLimit) keep = std::min<long>(keep, static_cast<long>(rec.Exponent) + decimals);
  // The first digit lies at least one place beyond the rounding digit, so the value is under a
  // tenth of the last unit and becomes zero: 0.0004 with 2 decimals gives -3 + 2 = -1.
  if (keep < 0) {
    rec.Digits.clear();
  } else if (keep < static_cast<long>(digits.size())) {
    // The first dropped digit alone decides. It has to be read before the resize removes it.
    const bool up = digits[static_cast<size_t>(keep)] >= '5';
    digits.resize(static_cast<size_t>(keep));
    if (up) {
      long i = keep - 1;
      for (; i >= 0; --i) {
        if (digits[static_cast<size_t>(i)] == '9') {
          digits[static_cast<size_t>(i)] = '0';
        } else {
          ++digits[static_cast<size_t>(i)];
          break;
        }
      }
      // The carry ran off the front, so the number gained a digit: 9.96 to one decimal goes from
      // "99" to "00" to "100", and Exponent from 1 to 2. With nothing kept the loop does not run
      // and this supplies the digit: 0.006 to two decimals becomes "1" with Exponent -1, that is
      // 0.01.
      if (i < 0) {
        digits.insert(digits.begin(), '1');
        rec.Exponent += 1;
      }
    }
    rec.Digits = digits;
  } else {
    rec.Digits = digits;
  }
  while (!rec.Digits.empty() && rec.Digits.back() == '0') rec.Digits.pop_back();
  // A value that rounded away must look like a true zero. Without this, -0.004 to two decimals
  // would keep its minus sign.
  if (rec.Digits.empty()) {
    rec.Exponent = 0;
    rec.Negative = false;
  }
  return rec;
}

std::u16string FloatToText(long double value, TFloatFormat format, int precision, int digits,
                           const TFormatSettings& fs) {
  // FloatToDecimal limits its own copy too, but the formats below use the number themselves, as in
  // precision - 1 and the comparison with Exponent.
  if (precision > kMaxPrecision) precision = kMaxPrecision;
  if (precision < 1) precision = 1;
  switch (format) {
    case TFloatFormat::ffGeneral:
      return GeneralText(value, precision, digits, fs);
    case TFloatFormat::ffExponent: {
      const TFloatRec rec = FloatToDecimal(value, precision, kNoDecimalLimit);
      if (rec.IsNan || rec.IsInf) return SpecialText(rec);
      return Scientific(rec, precision - 1, true, digits, true, fs);
    }
    case TFloatFormat::ffFixed:
    case TFloatFormat::ffNumber:
    case TFloatFormat::ffCurrency: {
      // Clamped for these three formats, where digits means decimals; in the other two it is the
      // minimum length of the exponent.
      if (digits < 0) digits = 0;
      if (digits > kMaxPrecision) digits = kMaxPrecision;
      const TFloatRec rec = FloatToDecimal(value, precision, digits);
      if (rec.IsNan || rec.IsInf) return SpecialText(rec);
      // An integer part longer than the precision would have to be filled with zeros that look
      // exact. At precision 18, 1e18 has Exponent 19 and comes out as "1E18", also for currency,
      // which then carries no symbol.
      if (rec.Exponent > precision) return GeneralText(value, precision, 0, fs);
      if (format == TFloatFormat::ffCurrency) return CurrencyText(rec, digits, fs);
      return Fixed(rec, digits, format == TFloatFormat::ffNumber, fs, true);
    }
  }
  return {};
}

namespace {

[[noreturn]] void FormatError(bool missing, std::u16string_view format) {
  // Quotes no more than 31 units of the format, which keeps the message short.
  std::u16string shown(format.substr(0, 31));
  std::u16string msg = missing ? u"No argument for format '" : u"Format '";
  msg += shown;
  msg += missing ? u"'" : u"' invalid or incompatible with argument";
  throw EConvertError(msg);
}

// The sign is passed apart from the magnitude so that padding counts digits alone: 7, negative,
// with 5 digits gives "-00007".
std::u16string IntegerText(uint64_t magnitude, bool negative, int minDigits) {
  std::string digits = std::to_string(magnitude);
  while (static_cast<int>(digits.size()) < minDigits) digits.insert(digits.begin(), '0');
  // Appended rather than "sign + digits": GCC 12 at -O2 warns falsely
  // (-Wrestrict) on operator+ of a literal and a temporary.
  std::u16string text = negative ? u"-" : u"";
  text += Widen(digits);
  return text;
}

std::u16string HexText(uint64_t v, int minDigits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(v));
  std::string digits(buf);
  while (static_cast<int>(digits.size()) < minDigits) digits.insert(digits.begin(), '0');
  return Widen(digits);
}

}  // namespace

std::u16string Format(std::u16string_view format, std::span<const FormatArg> args) {
  std::u16string out;
  size_t argIndex = 0;
  size_t i = 0;
  const size_t n = format.size();
  // Arguments are taken in order through this one index, which an explicit "n:" moves; the bounds
  // are checked here, when an argument is really needed. After "%1:s" the next plain conversion
  // takes argument 2.
  auto takeArg = [&]() -> const FormatArg& {
    if (argIndex >= args.size()) FormatError(true, format);
    return args[argIndex++];
  };
  // A number or "*" (which takes an integer argument); -1 when absent.
  auto readNumber = [&]() -> long {
    if (i < n && format[i] == u'*') {
      ++i;
      const FormatArg& a = takeArg();
      // UInt64 is not accepted for "*", nor is any kind that is not an integer.
      if (a.kind() != FormatArg::Kind::Integer && a.kind() != FormatArg::Kind::Int64) FormatError(false, format);
      return static_cast<long>(a.asInt());
    }
    if (i >= n || format[i] < u'0' || format[i] > u'9') return -1;
    long v = 0;
    while (i < n && format[i] >= u'0' && format[i] <= u'9') {
      v = v * 10 + (format[i] - u'0');
      // Checked at every digit, so a long run of digits raises an error before v can overflow.
      if (v > 100000) FormatError(false, format);
      ++i;
    }
    return v;
  };

  while (i < n) {
    const char16_t c = format[i];
    if (c != u'%') {
      out.push_back(c);
      ++i;
      continue;
    }
    ++i;
    if (i >= n) FormatError(false, format);
    if (format[i] == u'%') {
      out.push_back(u'%');
      ++i;
      continue;
    }
    // The first number is either an argument index or a width; only the colon after it tells. In
    // "%1:8s" the 1 moves the index and the 8 is read below as the width.
    long width = readNumber();
    if (i < n && format[i] == u':') {
      ++i;
      if (width < 0) FormatError(false, format);
      argIndex = static_cast<size_t>(width);
      width = -1;
    }
    bool left = false;
    if (i < n && format[i] == u'-') {
      left = true;
      ++i;
    }
    // Still negative if no number has been seen, or if it turned out to be an index.
    if (width < 0) width = readNumber();
    long prec = -1;
    if (i < n && format[i] == u'.') {
      ++i;
      prec = readNumber();
      // A point with no number after it means precision 0, unlike no point at all, which leaves -1
      // and selects each conversion's default.
      if (prec < 0) prec = 0;
    }
    if (i >= n) FormatError(false, format);
    const char16_t type = format[i] >= u'a' && format[i] <= u'z' ? format[i] - 32 : format[i];
    ++i;
    // Taken after any "*" values, so "%*.*f" consumes width, precision and then the number.
    const FormatArg& a = takeArg();
    using K = FormatArg::Kind;
    const bool isInt = a.kind() == K::Integer || a.kind() == K::Int64 || a.kind() == K::UInt64;
    std::u16string piece;
    switch (type) {
      case u'D': {
        if (!isInt) FormatError(false, format);
        const int minDigits = static_cast<int>(prec < 0 ? 0 : prec);
        if (a.kind() == K::UInt64) {
          piece = IntegerText(static_cast<uint64_t>(a.asInt()), false, minDigits);
        } else {
          const int64_t v = a.asInt();
          // Negated as unsigned, because the lowest int64_t has no positive counterpart. It gives
          // 9223372036854775808 here without signed overflow.
          const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
          piece = IntegerText(mag, v < 0, minDigits);
        }
        break;
      }
      case u'U': {
        if (!isInt) FormatError(false, format);
        uint64_t v = static_cast<uint64_t>(a.asInt());
        // A 32-bit value was widened with its sign. Narrowing it makes -1 print as 4294967295
        // instead of the 64-bit 18446744073709551615; %x does the same and gives "FFFFFFFF".
        if (a.kind() == K::Integer) v = static_cast<uint32_t>(a.asInt());
        piece = IntegerText(v, false, static_cast<int>(prec < 0 ? 0 : prec));
        break;
      }
      case u'X': {
        if (!isInt) FormatError(false, format);
        uint64_t v = static_cast<uint64_t>(a.asInt());
        if (a.kind() == K::Integer) v = static_cast<uint32_t>(a.asInt());
        piece = HexText(v, static_cast<int>(prec < 0 ? 0 : prec));
        break;
      }
      case u'E':
      case u'F':
      case u'G':
      case u'N':
      case u'M': {
        // Integers are not converted, so passing 1 where 1.0 is meant raises an error.
        if (a.kind() != K::Extended) FormatError(false, format);
        const TFormatSettings& fs = TFormatSettings::Invariant();
        const long double v = a.asFloat();
        switch (type) {
          case u'E':
            piece = FloatToText(v, TFloatFormat::ffExponent, static_cast<int>(prec < 0 ? 15 : prec), 3, fs);
            break;
          case u'F':
            piece = FloatToText(v, TFloatFormat::ffFixed, kMaxPrecision, static_cast<int>(prec < 0 ? 2 : prec), fs);
            break;
          case u'G':
            piece = FloatToText(v, TFloatFormat::ffGeneral, static_cast<int>(prec < 0 ? 15 : prec), 3, fs);
            break;
          case u'N':
            piece = FloatToText(v, TFloatFormat::ffNumber, kMaxPrecision, static_cast<int>(prec < 0 ? 2 : prec), fs);
            break;
          default:
            piece = FloatToText(v, TFloatFormat::ffCurrency, kMaxPrecision,
                                static_cast<int>(prec < 0 ? fs.CurrencyDecimals : prec), fs);
            break;
        }
        break;
      }
      case u'S': {
        if (a.kind() != K::String) FormatError(false, format);
        piece = a.asString();
        // Precision is a maximum length, in UTF-16 units: "%.2s" of "abc" gives "ab".
        if (prec >= 0 && static_cast<size_t>(prec) < piece.size()) piece.resize(static_cast<size_t>(prec));
        break;
      }
      case u'P': {
        if (a.kind() != K::Pointer) FormatError(false, format);
        // At least 8 digits, more when the address needs them; a precision in the pattern has no
        // effect.
        piece = HexText(static_cast<uint64_t>(a.asInt()), 8);
        break;
      }
      default:
        FormatError(false, format);
    }
    // Width is a minimum: a longer piece is left whole. Padding is blanks, on the left unless "-"
    // was given.
    if (width > 0 && static_cast<size_t>(width) > piece.size()) {
      const std::u16string pad(static_cast<size_t>(width) - piece.size(), u' ');
      piece = left ? piece + pad : pad + piece;
    }
    out += piece;
  }
  return out;
}

std::string FormatUtf8(std::string_view format, std::initializer_list<FormatArg> args) {
  // Formatting happens in UTF-16, so widths and precisions count UTF-16 units, not bytes of the
  // UTF-8 text.
  return Utf16ToUtf8(Format(Utf8ToUtf16(format), args));
}

}  // namespace platform

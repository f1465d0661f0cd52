#include "tools/dvetool/SqlRunner.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVEQuery.h"
#include "engine/foundation/DVEFormatSettings.h"
#include "engine/sql/DVELexer.h"
#include "engine/sql/DVESQLProcessor.h"
#include "engine/sql/DVEStoredFunction.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Streams.h"

namespace dvetool {

namespace {

std::string Hex(const uint8_t* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  s.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    s += kDigits[data[i] >> 4];
    s += kDigits[data[i] & 15];
  }
  return s;
}

std::string TimeText(platform::TDateTime value) {
  const platform::TFormatSettings& fs = SqlFormatSettings();
  std::u16string t = platform::FormatDateTime(u"hh:nn:ss", value, fs);
  const std::u16string ms = platform::FormatDateTime(u"zzz", value, fs);
  if (ms != u"000") t += u"." + ms;
  return platform::Utf16ToUtf8(t);
}

// The field's value in the tool's fixed text forms; empty for NULL.
std::string FieldText(platform::TField& field) {
  if (field.IsNull()) return {};
  const platform::TFormatSettings& fs = SqlFormatSettings();
  switch (field.DataType()) {
    case platform::ftDate:
      return platform::Utf16ToUtf8(platform::FormatDateTime(u"yyyy-mm-dd", field.AsDateTime(), fs));
    case platform::ftTime:
      return TimeText(field.AsDateTime());
    case platform::ftDateTime:
    case platform::ftTimeStamp:
      return platform::Utf16ToUtf8(platform::FormatDateTime(u"yyyy-mm-dd", field.AsDateTime(), fs)) + " " +
             TimeText(field.AsDateTime());
    case platform::ftFloat:
    case platform::ftCurrency:
    case platform::ftBCD:
    case platform::ftFMTBcd:
      return platform::Utf16ToUtf8(platform::FloatToStr(field.AsFloat(), fs));
    case platform::ftBoolean:
      return field.AsBoolean() ? "True" : "False";
    case platform::ftBlob:
    case platform::ftGraphic:
    case platform::ftTypedBinary: {
      std::unique_ptr<platform::TStream> stream = field.DataSet()->CreateBlobStream(&field, platform::bmRead);
      std::vector<uint8_t> bytes(static_cast<size_t>(stream->Size()));
      if (!bytes.empty()) stream->Read(bytes.data(), static_cast<int32_t>(bytes.size()));
      return Hex(bytes.data(), bytes.size());
    }
    case platform::ftBytes: {
      std::vector<uint8_t> bytes(static_cast<size_t>(std::max(field.DataSize(), 0)));
      field.GetData(bytes.data());
      return Hex(bytes.data(), bytes.size());
    }
    case platform::ftVarBytes: {
      // A two-byte length, then the bytes.
      std::vector<uint8_t> bytes(static_cast<size_t>(std::max(field.DataSize(), 2)));
      field.GetData(bytes.data());
      const size_t n = std::min<size_t>(bytes[0] | (bytes[1] << 8), bytes.size() - 2);
      return Hex(bytes.data() + 2, n);
    }
    default:
      return platform::Utf16ToUtf8(field.AsWideString());
  }
}

// Whether the text holds a token outside comments (an empty statement
// prints nothing).
bool HoldsToken(const std::u16string& text) {
  dve::TDVELexer lexer(text, nullptr);
  dve::TDVECommandEnd how;
  while (lexer.CurrentPos() < static_cast<int32_t>(text.size()))
    if (lexer.ScanNextCommand(how)) return true;
  return false;
}

// Whether the statement gives a result set: a query.
bool IsQueryText(const std::u16string& text) {
  dve::TDVELexer lexer(text, nullptr);
  dve::TDVECommandEnd how;
  if (!lexer.ScanNextCommand(how)) return false;
  dve::TToken token;
  lexer.GetCurrentToken(token);
  return token.TokenType == dve::tktLeftParenthesis || dve::IsReservedWord(token, dve::rwSELECT) ||
         dve::IsReservedWord(token, dve::rwGET);
}

}  // namespace

const platform::TFormatSettings& SqlFormatSettings() {
  static const platform::TFormatSettings settings = [] {
    platform::TFormatSettings s = platform::TFormatSettings::Invariant();
    s.DecimalSeparator = u'.';
    s.ThousandSeparator = u'\0';
    s.DateSeparator = u'-';
    s.TimeSeparator = u':';
    s.ShortDateFormat = u"yyyy-mm-dd";
    s.LongDateFormat = u"yyyy-mm-dd";
    s.ShortTimeFormat = u"hh:nn:ss";
    s.LongTimeFormat = u"hh:nn:ss";
    return s;
  }();
  return settings;
}

std::string SqlEscape(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\t':
        s += "\\t";
        break;
      case '\r':
        s += "\\r";
        break;
      case '\n':
        s += "\\n";
        break;
      case '\\':
        s += "\\\\";
        break;
      default:
        s += c;
    }
  }
  return s;
}

SqlRunner::SqlRunner(dve::TDVEDatabase& database, Emit emit)
    : FDatabase(database),
      FEmit(std::move(emit)),
      FSettings(std::make_unique<dve::TDVEFormatSettingsScope>(SqlFormatSettings())),
      FQuery(std::make_unique<dve::TDVEQuery>(nullptr)) {
  FQuery->SetSessionName(database.SessionName());
  FQuery->SetDatabaseName(database.DatabaseName());
  // Parameters are no part of the tool's input: a ":" name is left to the
  // statement's own parse.
  FQuery->SetParamCheck(false);
  // A query's result is the table itself where it can be. Asked for before
  // the first statement is prepared, since the statement takes the request
  // as it is then: every statement runs alike, the first as the others.
  FQuery->SetRequestLive(true);
}

SqlRunner::~SqlRunner() = default;

bool SqlRunner::RunStatement(const std::u16string& text, int32_t line) {
  std::string out;
  try {
    FQuery->Close();
    FQuery->SetSQLText(text);
    FQuery->Prepare();
    if (auto* processor = dynamic_cast<dve::TDVELocalSQLProcessor*>(FQuery->StmtHandle()))
      processor->FirstLineNum = line;
    if (IsQueryText(text)) {
      FQuery->Open();
      const int32_t count = FQuery->FieldCount();
      for (int32_t i = 0; i < count; ++i) {
        if (i) out += '\t';
        out += SqlEscape(platform::Utf16ToUtf8(FQuery->Fields().Fields(i)->FieldName()));
      }
      out += '\n';
      int64_t rows = 0;
      for (FQuery->First(); !FQuery->Eof(); FQuery->Next()) {
        for (int32_t i = 0; i < count; ++i) {
          if (i) out += '\t';
          out += SqlEscape(FieldText(*FQuery->Fields().Fields(i)));
        }
        out += '\n';
        ++rows;
      }
      // The result goes before the next statement runs.
      FQuery->Close();
      out += "(" + std::to_string(rows) + " rows)\n";
    } else {
      FQuery->ExecSQL();
      out += "(" + std::to_string(FQuery->RowsAffected()) + " rows affected)\n";
    }
    FQuery->UnPrepare();
  } catch (const std::exception& e) {
    FLastFailure = std::current_exception();
    const std::string line = "ERROR: " + SqlEscape(e.what());
    try {
      FQuery->Close();
      FQuery->UnPrepare();
    } catch (const std::exception&) {
      // The statement's own error is the one to report.
    }
    ++FFailures;
    FEmit(out + line + "\n", line);
    return false;
  }
  FEmit(out, std::string());
  return true;
}

bool SqlRunner::Feed(std::string_view bytes, bool keepGoing) {
  if (FStopped) return false;
  FPendingBytes.append(bytes);
  // Only whole UTF-8 sequences: a sequence cut by the read waits.
  size_t end = FPendingBytes.size();
  size_t lead = end;
  while (lead > 0 && lead + 4 > end && (static_cast<uint8_t>(FPendingBytes[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead > 0) {
    const uint8_t c = static_cast<uint8_t>(FPendingBytes[lead - 1]);
    const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (c >= 0xC0 && end - (lead - 1) < need) end = lead - 1;
  }
  FText += platform::Utf8ToUtf16(std::string_view(FPendingBytes).substr(0, end));
  FPendingBytes.erase(0, end);
  if (RunComplete(keepGoing, false)) return true;
  FStopped = true;
  return false;
}

bool SqlRunner::RunComplete(bool keepGoing, bool atEnd) {
  // Every statement the pending text completes runs; the rest waits for
  // more input, or at the end runs as it stands.
  size_t consumed = 0;
  bool ok = true;
  while (consumed < FText.size()) {
    const std::u16string_view rest = std::u16string_view(FText).substr(consumed);
    size_t length = 0;
    const bool complete = dve::DVEFindStatementEnd(rest, length);
    if (!complete && !atEnd) break;
    if (!complete) length = rest.size();
    const std::u16string statement(rest.substr(0, length));
    const int32_t line = FLine;
    FLine += static_cast<int32_t>(std::count(statement.begin(), statement.end(), u'\n'));
    consumed += length;
    if (HoldsToken(statement) && !RunStatement(statement, line) && !keepGoing) {
      ok = false;
      break;
    }
  }
  FText.erase(0, consumed);
  return ok;
}

bool SqlRunner::Finish(bool keepGoing) {
  bool ok = true;
  if (!FStopped) {
    if (!FPendingBytes.empty()) FText += platform::Utf8ToUtf16(FPendingBytes);
    FPendingBytes.clear();
    ok = RunComplete(keepGoing, true);
    FStopped = !ok;
  }
  RollbackOpenTransaction();
  return ok;
}

bool SqlRunner::RunScript(std::u16string_view text, bool keepGoing) {
  FText = text;
  FLine = 1;
  const bool ok = RunComplete(keepGoing, true);
  FText.clear();
  return ok;
}

void SqlRunner::RollbackOpenTransaction() {
  FQuery->Close();
  if (FDatabase.InTransaction()) FDatabase.Rollback();
}

}  // namespace dvetool

/*
 * Turns a stream of UTF-8 bytes into SQL statements, runs them on one open database and hands each
 * result as tab-separated text to a callback. Feed decodes bytes into pending text, RunComplete
 * cuts that text into statements, and RunScanned picks how each one runs: through RunShaped, which
 * reuses a prepared query with the literals as parameters, or through the plain query with the
 * text as written. Both execute through RunQuery, which gathers output and error into an outcome
 * that Report emits and counts. Finish belongs at the end of the input, since it runs the
 * remaining text and rolls back an open transaction.
 */
#include "tools/dvetool/SqlRunner.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVEQuery.h"
#include "engine/foundation/DVEFormatSettings.h"
#include "engine/foundation/DVEVariantCore.h"
#include "engine/sql/DVESQLProcessor.h"
#include "engine/sql/DVEStatementScan.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Streams.h"

namespace dvetool {

namespace {

// Two lower-case digits a byte, high half first: 0x1F gives "1f". No bytes give an empty text.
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
  // Milliseconds appear only when they are not zero: 12:30:05 stays as it is, while a quarter
  // second more gives 12:30:05.250.
  if (ms != u"000") t += u"." + ms;
  return platform::Utf16ToUtf8(t);
}

// The field's value in the tool's fixed text forms; empty for NULL.
std::string FieldText(platform::TField& field) {
  // NULL and an empty text therefore look the same in the output.
  if (field.IsNull()) return {};
  // An integer's digits, without a wide text on the way.
  if (const auto* integer = dynamic_cast<const platform::TIntegerField*>(&field))
    return std::to_string(integer->AsLargeInt());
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
      // The length is stored low byte first: 03 00 means three bytes. It is capped at what the
      // buffer holds after the prefix, and the minimum buffer size of 2 above keeps the prefix
      // itself readable.
      const size_t n = std::min<size_t>(bytes[0] | (bytes[1] << 8), bytes.size() - 2);
      return Hex(bytes.data() + 2, n);
    }
    default:
      return platform::Utf16ToUtf8(field.AsWideString());
  }
}

// The value of 1 to 18 decimal digits; false for any other text.
bool PlainDigitsValue(std::u16string_view text, int64_t& value) {
  // Eighteen nines are still below the int64 limit of about 9.22e18, so the loop cannot overflow.
  // A sign or a blank also gives false, and value is written only on success.
  if (text.empty() || text.size() > 18) return false;
  int64_t v = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + (c - u'0');
  }
  value = v;
  return true;
}

}  // namespace

const platform::TFormatSettings& SqlFormatSettings() {
  // Built once, on the first call, and kept until the program ends, so callers may hold the
  // reference.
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

// Escaping keeps a tab or line break inside a value from being read as a column or row boundary,
// and doubling the backslash keeps the result unambiguous. Working byte by byte suits UTF-8, whose
// multi-byte sequences contain none of these four characters.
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

// InOrder is the query's own place in FShapeOrder. List iterators stay valid when other entries
// come and go, so the entry can be moved or erased without a search.
struct SqlRunner::TShape {
  std::unique_ptr<dve::TDVEQuery> Query;
  std::list<const std::u16string*>::iterator InOrder;
};

// FSettings is declared before the queries, so the fixed formats are in force when the first query
// is made and until the last one is destroyed.
SqlRunner::SqlRunner(dve::TDVEDatabase& database, Emit emit)
    : FDatabase(database),
      FEmit(std::move(emit)),
      FSettings(std::make_unique<dve::TDVEFormatSettingsScope>(SqlFormatSettings())),
      FScanner(std::make_unique<dve::TDVEStatementScanner>()),
      FScan(std::make_unique<dve::TDVEStatementScan>()) {
  FQuery = MakeQuery();
}

// Defined here because the header only forward-declares the types its unique_ptr members own, and
// destroying those needs the full types.
SqlRunner::~SqlRunner() {
  // The prepared queries go before the database they use.
  ForgetShapes();
}

std::unique_ptr<dve::TDVEQuery> SqlRunner::MakeQuery() const {
  auto query = std::make_unique<dve::TDVEQuery>(nullptr);
  query->SetSessionName(FDatabase.SessionName());
  query->SetDatabaseName(FDatabase.DatabaseName());
  // Parameters are no part of the tool's input: a ":" name is left to the
  // statement's own parse.
  query->SetParamCheck(false);
  // A query's result is the table itself where it can be. Asked for before
  // the first statement is prepared, since the statement takes the request
  // as it is then: every statement runs alike, the first as the others.
  query->SetRequestLive(true);
  return query;
}

// The two containers must be emptied together, since the list holds pointers to the map's keys.
void SqlRunner::ForgetShapes() {
  FShapeOrder.clear();
  FShapes.clear();
}

bool SqlRunner::RunStatement(std::u16string_view text, int32_t line) {
  FScanner->Scan(text, *FScan);
  return RunScanned(text, *FScan, line);
}

bool SqlRunner::RunScanned(std::u16string_view text, const dve::TDVEStatementScan& scan, int32_t line) {
  // A shape that could not be used goes into FUnparsedShapes and is not tried again, so its later
  // statements skip straight to the plain way.
  if (!scan.Shape.empty() && !FUnparsedShapes.contains(scan.Shape)) {
    bool ran = false;
    TOutcome outcome = RunShaped(scan, line, ran);
    if (ran) return Report(outcome);
    // Bounds the set at 1024 shapes. Clearing it costs only time: a shape met again is tried once
    // more.
    if (FUnparsedShapes.size() >= kPreparedShapes * 32) FUnparsedShapes.clear();
    FUnparsedShapes.insert(scan.Shape);
  }
  // What this statement changes, the prepared queries were not parsed
  // against.
  if (scan.Shape.empty()) ForgetShapes();
  TOutcome outcome;
  try {
    FQuery->Close();
    FQuery->SetSQLText(text);
    FQuery->Prepare();
  } catch (const std::exception& e) {
    outcome.Failed(e);
    return Report(outcome);
  }
  outcome = RunQuery(*FQuery, scan.IsQuery, line);
  try {
    // The plain query is unprepared after each run, so it holds no statement while the next one,
    // possibly a change to the same table, runs.
    FQuery->UnPrepare();
  } catch (const std::exception& e) {
    // A failed statement's own error is the one to report.
    if (!outcome.Failure) outcome.Failed(e);
  }
  return Report(outcome);
}

SqlRunner::TOutcome SqlRunner::RunShaped(const dve::TDVEStatementScan& scan, int32_t line, bool& ran) {
  ran = false;
  // The parse's own values of the literals, through their parameters'
  // types.
  struct TNumber {
    int64_t Integer = 0;
    double Float = 0;
  };
  // One entry for each literal, so that the indexes match; a text literal's entry stays zero and
  // unused. All numbers are converted before the cache is touched, and a failed conversion leaves
  // ran false, which sends the statement to the plain way.
  std::vector<TNumber> numbers(scan.Literals.size());
  try {
    dve::TDVEVariant value;
    for (size_t i = 0; i < scan.Literals.size(); ++i) {
      const dve::TDVEStatementLiteral& literal = scan.Literals[i];
      if (literal.Kind == dve::TDVEStatementLiteral::lkText) continue;
      // The scan gives a whole number as at most 18 plain digits: its value
      // is read here as the parse's text conversion reads it.
      if (literal.Kind == dve::TDVEStatementLiteral::lkInteger && PlainDigitsValue(literal.Text, numbers[i].Integer))
        continue;
      literal.ValueTo(value);
      if (literal.Kind == dve::TDVEStatementLiteral::lkInteger)
        numbers[i].Integer = value.AsInt64();
      else
        numbers[i].Float = value.AsDouble();
    }
  } catch (const std::exception&) {
    return {};
  }
  auto found = FShapes.find(scan.Shape);
  if (found == FShapes.end()) {
    // With 32 queries held, a new shape pushes out the one at the back of the order, the least
    // recently used. The map entry goes first because its key is reached through the list.
    if (FShapes.size() >= kPreparedShapes) {
      FShapes.erase(*FShapeOrder.back());
      FShapeOrder.pop_back();
    }
    auto shape = std::make_unique<TShape>();
    shape->Query = MakeQuery();
    // The shape names its parameters.
    shape->Query->SetParamCheck(true);
    try {
      shape->Query->SetSQLText(scan.Shape);
      shape->Query->Prepare();
    } catch (const std::exception&) {
      return {};
    }
    const platform::TParams& params = shape->Query->Params();
    // Values are assigned by position below, so the parameters must match the literals in number
    // and order. A query that does not match is dropped here, before it enters the cache.
    if (params.Count() != static_cast<int32_t>(scan.Literals.size())) return {};
    for (size_t i = 0; i < scan.Literals.size(); ++i)
      if (params.Items(static_cast<int32_t>(i))->Name() != scan.Literals[i].ParamName) return {};
    found = FShapes.emplace(scan.Shape, std::move(shape)).first;
    // The address stays good because an unordered_map does not move its elements when it rehashes.
    FShapeOrder.push_front(&found->first);
    found->second->InOrder = FShapeOrder.begin();
  } else {
    // Moves the entry to the front without copying it, so InOrder still points at it.
    FShapeOrder.splice(FShapeOrder.begin(), FShapeOrder, found->second->InOrder);
  }
  dve::TDVEQuery& query = *found->second->Query;
  platform::TParams& params = query.Params();
  for (size_t i = 0; i < scan.Literals.size(); ++i) {
    platform::TParam& param = *params.Items(static_cast<int32_t>(i));
    switch (scan.Literals[i].Kind) {
      case dve::TDVEStatementLiteral::lkInteger:
        param.SetAsLargeInt(numbers[i].Integer);
        break;
      case dve::TDVEStatementLiteral::lkFloat:
        param.SetAsFloat(numbers[i].Float);
        break;
      case dve::TDVEStatementLiteral::lkText:
        param.SetAsWideString(scan.Literals[i].Text);
        break;
    }
  }
  TOutcome outcome = RunQuery(query, scan.IsQuery, line);
  auto* processor = dynamic_cast<dve::TDVELocalSQLProcessor*>(query.StmtHandle());
  // A failure before any command ran leaves ran false, and the statement is run again as written,
  // so the error reported comes from its own text. Once a command has run, a second run could
  // apply its changes twice, so the failure stands.
  ran = !outcome.Failure || processor == nullptr || processor->RanACommand();
  // A failed run parses again next time: the shape's query goes.
  if (outcome.Failure) {
    FShapeOrder.erase(found->second->InOrder);
    FShapes.erase(found);
  }
  return outcome;
}

// Must be called inside a catch handler: elsewhere current_exception is null, and the outcome
// would count as a success.
void SqlRunner::TOutcome::Failed(const std::exception& e) {
  Failure = std::current_exception();
  Error = "ERROR: " + SqlEscape(e.what());
}

bool SqlRunner::Report(const TOutcome& outcome) {
  // Failure, not the error text, decides the result. Rows gathered before a failure are still
  // emitted, ahead of the error line. FEmit is called outside the handlers that guard statements,
  // so an exception it throws leaves the runner instead of counting as a failed statement.
  if (!outcome.Failure) {
    FEmit(outcome.Out, std::string());
    return true;
  }
  FLastFailure = outcome.Failure;
  ++FFailures;
  FEmit(outcome.Out + outcome.Error + "\n", outcome.Error);
  return false;
}

SqlRunner::TOutcome SqlRunner::RunQuery(dve::TDVEQuery& query, bool isQuery, int32_t line) {
  TOutcome outcome;
  std::string& out = outcome.Out;
  try {
    // Set on every run, because a cached query serves statements from different lines of the
    // input.
    if (auto* processor = dynamic_cast<dve::TDVELocalSQLProcessor*>(query.StmtHandle())) processor->FirstLineNum = line;
    if (isQuery) {
      query.Open();
      const int32_t count = query.FieldCount();
      for (int32_t i = 0; i < count; ++i) {
        if (i) out += '\t';
        out += SqlEscape(platform::Utf16ToUtf8(query.Fields().Fields(i)->FieldName()));
      }
      // The header line is written even when no row follows; such a query ends with "(0 rows)".
      out += '\n';
      int64_t rows = 0;
      // A query nothing listens to moves without the events nobody hears.
      for (query.First(); !query.Eof(); query.NextUnheard()) {
        for (int32_t i = 0; i < count; ++i) {
          if (i) out += '\t';
          out += SqlEscape(FieldText(*query.Fields().Fields(i)));
        }
        out += '\n';
        ++rows;
      }
      // The result goes before the next statement runs.
      query.Close();
      out += "(" + std::to_string(rows) + " rows)\n";
    } else {
      query.ExecSQL();
      out += "(" + std::to_string(query.RowsAffected()) + " rows affected)\n";
    }
  } catch (const std::exception& e) {
    outcome.Failed(e);
    // A query that failed halfway may still be open, and it is reused or destroyed afterwards.
    try {
      query.Close();
    } catch (const std::exception&) {
      // The statement's own error is the one to report.
    }
  }
  return outcome;
}

bool SqlRunner::Feed(std::string_view bytes, bool keepGoing) {
  if (FStopped) return false;
  // Bytes are held back here until their sequence is whole. If the input so far ends in E2 82, the
  // lead byte E2 calls for three bytes and only two are there, so end moves back to before E2 and
  // both wait for the next call.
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
  // After a stop, later calls to Feed take no input, and Finish runs no more statements.
  FStopped = true;
  return false;
}

bool SqlRunner::RunComplete(bool keepGoing, bool atEnd) {
  // Every statement the pending text completes runs; the rest waits for
  // more input, or at the end runs as it stands.
  size_t consumed = 0;
  bool ok = true;
  dve::TDVEStatementScan& scan = *FScan;
  while (consumed < FText.size()) {
    const std::u16string_view rest = std::u16string_view(FText).substr(consumed);
    FScanner->Scan(rest, scan);
    if (!scan.Complete && !atEnd) break;
    const std::u16string_view statement = rest.substr(0, scan.Length);
    // The statement's starting line is kept before FLine moves past its line breaks. Pieces
    // without a token, such as blank lines, are not run but still count, so later line numbers
    // stay right.
    const int32_t line = FLine;
    FLine += static_cast<int32_t>(std::count(statement.begin(), statement.end(), u'\n'));
    consumed += scan.Length;
    if (scan.HoldsToken && !RunScanned(statement, scan, line) && !keepGoing) {
      ok = false;
      break;
    }
  }
  // Erased only after the loop, since the statements are views into FText. A failed statement is
  // removed along with those that succeeded.
  FText.erase(0, consumed);
  return ok;
}

bool SqlRunner::Finish(bool keepGoing) {
  bool ok = true;
  if (!FStopped) {
    // A sequence still cut short at the end of the input is decoded as it stands.
    if (!FPendingBytes.empty()) FText += platform::Utf8ToUtf16(FPendingBytes);
    FPendingBytes.clear();
    ok = RunComplete(keepGoing, true);
    FStopped = !ok;
  }
  // Runs after a stop as well, so a failed script leaves no transaction open.
  RollbackOpenTransaction();
  return ok;
}

bool SqlRunner::RunScript(std::u16string_view text, bool keepGoing) {
  // Replaces any text still waiting from Feed. Neither FStopped nor the failure count is reset, so
  // Failures covers earlier runs too.
  FText = text;
  FLine = 1;
  const bool ok = RunComplete(keepGoing, true);
  FText.clear();
  return ok;
}

void SqlRunner::RollbackOpenTransaction() {
  // The cached queries and the plain query are let go before the rollback, so none is open on data
  // it takes back.
  ForgetShapes();
  FQuery->Close();
  if (FDatabase.InTransaction()) FDatabase.Rollback();
}

}  // namespace dvetool

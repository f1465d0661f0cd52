// The statement runner of dvetool sql: SQL text arrives in pieces, each
// statement runs as soon as the ";" that ends it has arrived (the engine's
// own command scan decides where a statement ends; a routine definition,
// block or IF statement ends with the ";" after its last END), and its
// output goes out at once. One database component serves every statement, so that a
// transaction spans statements.
//
// Each statement is scanned once, by the engine's own command scan. A
// statement with a shape (DVEStatementScan.h) runs as the prepared query of
// that shape with its literals' values as parameters, so that statements of
// one shape are parsed once; a shape whose text does not parse runs as
// written, as does every statement without a shape, which first gives up
// the prepared queries (it may change what they were parsed against).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/rtl/Format.h"

namespace dve {
class TDVEDatabase;
class TDVEQuery;
class TDVEFormatSettingsScope;
struct TDVEStatementScan;
class TDVEStatementScanner;
}  // namespace dve

namespace dvetool {

// The value forms dvetool sql reads and writes, whatever the machine's
// locale.
const platform::TFormatSettings& SqlFormatSettings();

// text with tab, carriage return, line feed and backslash written \t, \r,
// \n and \\.
std::string SqlEscape(std::string_view text);

class SqlRunner {
 public:
  // Output: a statement's whole output for standard output and, for a
  // failing statement, its "ERROR: ..." line (without line break) for
  // standard error, else empty.
  using Emit = std::function<void(const std::string& out, const std::string& errorLine)>;

  // database: open, not owned. The fixed format settings hold while the
  // runner lives.
  SqlRunner(dve::TDVEDatabase& database, Emit emit);
  ~SqlRunner();
  SqlRunner(const SqlRunner&) = delete;
  SqlRunner& operator=(const SqlRunner&) = delete;

  // Takes more UTF-8 input and runs the statements it completes, stopping
  // after a failing one unless keepGoing. False when it stopped so.
  bool Feed(std::string_view bytes, bool keepGoing);
  // The end of input: the text after the last ";" runs when it holds a
  // token; then a transaction still open is rolled back.
  bool Finish(bool keepGoing);
  int32_t Failures() const { return FFailures; }
  // The exception of the last statement that failed, none before.
  std::exception_ptr LastFailure() const { return FLastFailure; }

  // Runs text as dvetool sql runs its whole input, statement by statement,
  // its line numbers from 1, leaving any transaction open; false when a
  // statement failed (the rest does not run unless keepGoing).
  bool RunScript(std::u16string_view text, bool keepGoing);

  // Runs one whole statement (its text and the line number of its first
  // line); false when it failed.
  bool RunStatement(std::u16string_view text, int32_t line);

  // The prepared queries of statement shapes held at most.
  static constexpr size_t kPreparedShapes = 32;
  size_t PreparedShapeCount() const { return FShapes.size(); }

 private:
  struct TShape;
  // A statement's output and, when it failed, its error line (without
  // line break).
  struct TOutcome {
    std::string Out;
    std::string Error;
    std::exception_ptr Failure;
    void Failed(const std::exception& e);
  };
  bool RunScanned(std::u16string_view text, const dve::TDVEStatementScan& scan, int32_t line);
  // Runs the statement as its shape's query; false in ran when the shape's
  // text did not parse: nothing ran, and the outcome is not to be reported.
  TOutcome RunShaped(const dve::TDVEStatementScan& scan, int32_t line, bool& ran);
  // Runs the query (set up for the statement).
  TOutcome RunQuery(dve::TDVEQuery& query, bool isQuery, int32_t line);
  // Gives the outcome to the output; false for a failure.
  bool Report(const TOutcome& outcome);
  std::unique_ptr<dve::TDVEQuery> MakeQuery() const;
  void ForgetShapes();
  // Runs the statements the pending text completes (at the end all of it);
  // false when one failed and the run stops.
  bool RunComplete(bool keepGoing, bool atEnd);
  void RollbackOpenTransaction();

  dve::TDVEDatabase& FDatabase;
  Emit FEmit;
  std::unique_ptr<dve::TDVEFormatSettingsScope> FSettings;
  std::unique_ptr<dve::TDVEStatementScanner> FScanner;
  std::unique_ptr<dve::TDVEStatementScan> FScan;  // the statement run last
  std::unique_ptr<dve::TDVEQuery> FQuery;
  // The prepared queries by shape, the most recently used first in
  // FShapeOrder; shapes whose text did not parse.
  std::unordered_map<std::u16string, std::unique_ptr<TShape>> FShapes;
  std::list<const std::u16string*> FShapeOrder;
  std::set<std::u16string> FUnparsedShapes;
  std::string FPendingBytes;  // an unfinished UTF-8 sequence
  std::u16string FText;       // input after the last statement run
  int32_t FLine = 1;          // the line FText starts on
  int32_t FFailures = 0;
  std::exception_ptr FLastFailure;
  bool FStopped = false;
};

}  // namespace dvetool

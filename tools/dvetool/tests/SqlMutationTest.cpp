// Statements of the SQL statement scripts under scripts/, damaged at random
// (a fixed seed for each script) and run through the statement runner of
// dvetool sql on a scratch database: tokens dropped, doubled, swapped or
// replaced by others of the scripts, the text cut short, stray characters,
// numbers made huge or negative, quotes and parentheses left open. Every
// statement must end in a result or in an error the engine raises on
// purpose; a crash, a leak or another exception fails the test, and a hang
// fails it through ctest's timeout.
//
// Each statement of a script runs as a few damaged copies and then as it
// is, so that the script's tables exist for the copies of the statements
// after it. The work is bounded by a number of copies per statement and by
// a time budget per script.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/foundation/DVEExcept.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/db/DBError.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"
#include "tools/dvetool/tests/SqlScripts.h"
#include "tools/dvetool/tests/TestRandom.h"

namespace {

namespace fs = std::filesystem;
using namespace dvetool::scripts;
using dvetool::testing::Random;

constexpr uint64_t kSeed = 0x5eed'2705'0000'0001ULL;
constexpr int kCopiesPerStatement = 20;
constexpr auto kBudget = std::chrono::seconds(20);

uint64_t SeedOf(const std::string& name) {
  uint64_t h = 1469598103934665603ULL;  // FNV-1a
  for (unsigned char c : name) h = (h ^ c) * 1099511628211ULL;
  return kSeed ^ h;
}

enum class Kind { Space, Word, Number, Quoted, Symbol };
struct Token {
  Kind kind;
  std::string text;
};

// A rough cut of SQL text into tokens; the spaces between are tokens too,
// so that the joined tokens give the text back.
std::vector<Token> Tokens(const std::string& text) {
  std::vector<Token> tokens;
  size_t i = 0;
  auto isWord = [](unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; };
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t j = i + 1;
    Kind kind = Kind::Symbol;
    if (std::isspace(c)) {
      kind = Kind::Space;
      while (j < text.size() && std::isspace(static_cast<unsigned char>(text[j]))) ++j;
    } else if (std::isdigit(c)) {
      kind = Kind::Number;
      while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '.')) ++j;
    } else if (isWord(c)) {
      kind = Kind::Word;
      while (j < text.size() && isWord(static_cast<unsigned char>(text[j]))) ++j;
    } else if (c == '\'' || c == '"' || c == '[' || c == '`') {
      kind = Kind::Quoted;
      const char close = c == '[' ? ']' : static_cast<char>(c);
      while (j < text.size() && text[j] != close) ++j;
      if (j < text.size()) ++j;
    }
    tokens.push_back({kind, text.substr(i, j - i)});
    i = j;
  }
  return tokens;
}

std::string Joined(const std::vector<Token>& tokens) {
  std::string text;
  for (const Token& t : tokens) text += t.text;
  return text;
}

// Numbers at the edges of the value ranges. None is a valid column size
// near the largest one: such a column is allowed, and a row of it costs a
// gigabyte of work, which is no fault to look for here.
const std::vector<std::string> kNumbers = {"0",
                                           "-1",
                                           "-2147483648",
                                           "2147483647",
                                           "2147483648",
                                           "-2147483649",
                                           "4294967296",
                                           "1e308",
                                           "-1e308",
                                           "9223372036854775807",
                                           "9223372036854775808",
                                           "-9223372036854775809",
                                           "1e-320",
                                           "0.0000001",
                                           "99999999999999999999999999999999999",
                                           "-0",
                                           "65535",
                                           "65536",
                                           "1073741824",
                                           "-100000000"};
const std::string kStray = "()[]`'\",;.:*+-/%=<>!?@#$&|^~\\{}\t\n";

class Mutator {
 public:
  Mutator(Random& random, const std::vector<std::string>& vocabulary) : random(random), vocabulary(vocabulary) {}

  std::string Mutate(const std::string& text) {
    std::string result = text;
    const size_t count = 1 + random.Below(3);
    for (size_t i = 0; i < count; ++i) result = MutateOnce(result);
    return result;
  }

 private:
  std::string MutateOnce(const std::string& text) {
    std::vector<Token> tokens = Tokens(text);
    std::vector<size_t> solid;  // the tokens that are not spaces
    for (size_t i = 0; i < tokens.size(); ++i)
      if (tokens[i].kind != Kind::Space) solid.push_back(i);
    auto any = [&]() -> Token& { return tokens[solid[random.Below(solid.size())]]; };
    switch (random.Below(12)) {
      case 0:  // a token dropped
        if (solid.empty()) break;
        any().text.clear();
        return Joined(tokens);
      case 1: {  // a token doubled
        if (solid.empty()) break;
        Token& t = any();
        t.text += " " + t.text;
        return Joined(tokens);
      }
      case 2: {  // two tokens swapped
        if (solid.size() < 2) break;
        const size_t a = random.Below(solid.size());
        const size_t b = random.OneIn(2) && a + 1 < solid.size() ? a + 1 : random.Below(solid.size());
        std::swap(tokens[solid[a]].text, tokens[solid[b]].text);
        return Joined(tokens);
      }
      case 3:  // the text cut short
        return text.substr(0, random.Below(text.size() + 1));
      case 4: {  // a stray character
        const size_t at = random.Below(text.size() + 1);
        std::string stray(1, kStray[random.Below(kStray.size())]);
        if (random.OneIn(8)) stray = std::string(1, static_cast<char>(random.OneIn(2) ? 0x00 : 0xff));
        return text.substr(0, at) + stray + text.substr(at);
      }
      case 5: {  // a number made huge, negative or odd
        std::vector<size_t> numbers;
        for (size_t i : solid)
          if (tokens[i].kind == Kind::Number) numbers.push_back(i);
        if (numbers.empty()) break;
        tokens[numbers[random.Below(numbers.size())]].text = kNumbers[random.Below(kNumbers.size())];
        return Joined(tokens);
      }
      case 6: {  // a closing parenthesis or quote taken away
        std::vector<size_t> closers;
        for (size_t i = 0; i < text.size(); ++i)
          if (text[i] == ')' || text[i] == '\'' || text[i] == ']' || text[i] == '"') closers.push_back(i);
        if (closers.empty()) break;
        std::string result = text;
        result.erase(closers[random.Below(closers.size())], 1);
        return result;
      }
      case 7: {  // an opening parenthesis or quote that is never closed
        const size_t at = random.Below(text.size() + 1);
        static const char* const kOpeners[] = {"(", "'", "[", "\"", "((", "`"};
        return text.substr(0, at) + kOpeners[random.Below(6)] + text.substr(at);
      }
      case 8:  // a token of another statement
      case 9:
        if (solid.empty() || vocabulary.empty()) break;
        any().text = vocabulary[random.Below(vocabulary.size())];
        return Joined(tokens);
      case 10: {  // a text made long
        std::vector<size_t> quoted;
        for (size_t i : solid)
          if (tokens[i].kind == Kind::Quoted && tokens[i].text.size() >= 2) quoted.push_back(i);
        if (quoted.empty()) break;
        std::string& q = tokens[quoted[random.Below(quoted.size())]].text;
        q = q.substr(0, 1) + std::string(1 + random.Below(5000), 'x') + q.substr(q.size() - 1);
        return Joined(tokens);
      }
      default: {  // a token moved elsewhere
        if (solid.size() < 2) break;
        Token& from = any();
        const std::string moved = from.text;
        from.text.clear();
        any().text += " " + moved;
        return Joined(tokens);
      }
    }
    // Nothing of that sort to change: a stray character instead.
    const size_t at = random.Below(text.size() + 1);
    return text.substr(0, at) + kStray[random.Below(kStray.size())] + text.substr(at);
  }

  Random& random;
  const std::vector<std::string>& vocabulary;
};

// The words and symbols of every script, for tokens put into the wrong
// statement.
const std::vector<std::string>& Vocabulary() {
  static const std::vector<std::string> words = [] {
    std::set<std::string> seen;
    for (const std::string& name : ScriptNames(DOVRA_SQL_STATEMENT_SCRIPTS_DIR))
      for (const Record& r : ReadRecords(fs::path(DOVRA_SQL_STATEMENT_SCRIPTS_DIR) / name))
        for (const Token& t : Tokens(r.Sql()))
          if (t.kind != Kind::Space) seen.insert(t.text);
    return std::vector<std::string>(seen.begin(), seen.end());
  }();
  return words;
}

// Every statement of a text ends in a result or in an error the engine
// raises on purpose: its own, or one of the data-access layer beneath it (a
// field's value refused or not converted, arithmetic out of range).
// Anything else (an index out of bounds, a bad cast, an exception of the
// standard library) is a fault. Empty when all is as it should be.
std::string Fault(const std::string& out, const std::vector<std::exception_ptr>& failures) {
  static const std::regex result(R"(\((-?\d+) rows( affected)?\)\n$)");
  if (failures.empty() && !out.empty() && !std::regex_search(out, result)) return "no result";
  for (const std::exception_ptr& failure : failures) {
    try {
      std::rethrow_exception(failure);
    } catch (const dve::EDVEException&) {
    } catch (const platform::EDatabaseError&) {
    } catch (const platform::EConvertError&) {
    } catch (const platform::EMathError&) {
    } catch (const platform::EIntOverflow&) {
    } catch (const platform::EDivByZero&) {
    } catch (const std::exception& e) {
      return std::string("not an engine error: ") + typeid(e).name() + ": " + e.what();
    }
  }
  return "";
}

// The working folder is the scratch folder while a script runs: the
// database files a damaged statement makes or deletes are its own.
class WorkingFolder {
 public:
  explicit WorkingFolder(const fs::path& path) : previous(fs::current_path()) { fs::current_path(path); }
  ~WorkingFolder() {
    std::error_code ec;
    fs::current_path(previous, ec);
  }

 private:
  fs::path previous;
};

class SqlMutatedStatements : public ::testing::TestWithParam<std::string> {};

TEST_P(SqlMutatedStatements, EndInAResultOrAnEngineError) {
  ForgetMemoryTables();
  dve::testing::TempFolder folder;
  WorkingFolder working(folder.File(""));
  const std::u16string file = platform::AnsiToWide(folder.File("scratch.adb"));
  auto connection = std::make_unique<Connection>("main", file, true);
  Random random(SeedOf(GetParam()));
  Mutator mutator(random, Vocabulary());
  const auto start = std::chrono::steady_clock::now();
  int statements = 0;
  for (const Record& r : ReadRecords(fs::path(DOVRA_SQL_STATEMENT_SCRIPTS_DIR) / GetParam())) {
    if (r.header.empty() || r.text.empty()) continue;
    if (std::chrono::steady_clock::now() - start > kBudget) break;
    const std::string original = r.Sql();
    for (int copy = 0; copy <= kCopiesPerStatement; ++copy) {
      const std::string text = copy < kCopiesPerStatement ? mutator.Mutate(original) : original;
      const std::string out = connection->Run(platform::Utf8ToUtf16(text));
      ++statements;
      const std::string fault = Fault(out, connection->Failures());
      EXPECT_EQ(fault, "") << GetParam() << ":" << r.line << "\n" << text << "\n" << out;
    }
    // Now and then the file is closed and read again, with whatever the
    // statements left in it.
    if (random.OneIn(40)) {
      connection.reset();
      connection = std::make_unique<Connection>("main", file, false);
    }
  }
  connection.reset();
  // What is left is a database that opens and lists its tables.
  Connection last("main", file, false);
  const std::string out = last.Run(u"SELECT COUNT(*) AS n, 0 AS z FROM TABLES;");
  EXPECT_TRUE(out.rfind("n\tz\n", 0) == 0) << out;
  std::cout << GetParam() << ": " << statements << " statements\n";
}

INSTANTIATE_TEST_SUITE_P(Scripts, SqlMutatedStatements,
                         ::testing::ValuesIn(ScriptNames(DOVRA_SQL_STATEMENT_SCRIPTS_DIR)),
                         [](const ::testing::TestParamInfo<std::string>& info) { return TestNameOf(info.param); });

}  // namespace

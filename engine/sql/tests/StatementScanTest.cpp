// The statement scan: where a statement ends, and its shape.
#include "engine/sql/DVEStatementScan.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "engine/foundation/DVEVariantCore.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

TEST(StatementScan, RoutinesEndWithTheirEnd) {
  const std::vector<std::tuple<std::u16string, bool, size_t>> cases = {
      {u"CREATE TABLE T (A INTEGER); X", true, 27},
      {u"CREATE FUNCTION F: INTEGER;", false, 0},
      {u"CREATE FUNCTION F: INTEGER;\nBEGIN\n RESULT := 1;", false, 0},
      {u"CREATE FUNCTION F: INTEGER;\nBEGIN\n RESULT := 1;\nEND;", true, 52},
      {u"CREATE PROCEDURE P; BEGIN @X := CASE WHEN 1 = 1 THEN 1 END; END; NEXT", true, 64},
      {u"IF @A > 0 THEN @B := 1;", true, 23},
      {u"IF @A > 0 THEN BEGIN @B := 1; END ELSE @B := 2; X", true, 47},
      {u"BEGIN @A := 1;", false, 0},
      {u"@A := 1", false, 0},
      {u"SELECT 1); X", true, 10},
      {u" ;; X", true, 2},
      {u"BEGIN ; END; X", true, 12},
      {u"SELECT 1) -- ;", false, 0},
  };
  for (const auto& [text, complete, end] : cases) {
    TDVEStatementScan scan;
    DVEScanStatement(text, scan);
    EXPECT_EQ(scan.Complete, complete) << platform::WideToAnsi(text);
    EXPECT_EQ(scan.Length, complete ? end : text.size()) << platform::WideToAnsi(text);
  }
}

TEST(StatementScan, TokensAndQueries) {
  const std::vector<std::tuple<std::u16string, bool, bool>> cases = {
      {u"  -- nothing\n;", false, false}, {u"/* a */ ;", false, false}, {u"SELECT 1;", true, true},
      {u"(SELECT 1);", true, true},       {u"get tables;", true, true}, {u"INSERT INTO t VALUES (1);", true, false},
  };
  for (const auto& [text, holds, query] : cases) {
    TDVEStatementScan scan;
    DVEScanStatement(text, scan);
    EXPECT_EQ(scan.HoldsToken, holds) << platform::WideToAnsi(text);
    EXPECT_EQ(scan.IsQuery, query) << platform::WideToAnsi(text);
  }
}

// The literals that become parameters, and those that stay: the shape (empty
// for none) and each literal's kind and text.
TEST(StatementScan, ShapesMakeOnlyAnInsertsValueLiteralsParameters) {
  struct Case {
    std::u16string text;
    std::u16string shape;
    std::vector<std::u16string> literals;  // kind letter, then the text
  };
  const std::vector<Case> cases = {
      {u"INSERT INTO t VALUES (1, 'it''s', -2.5, NULL, 1E3);\n",
       u"INSERT INTO t VALUES (:I1, :S2, -:F3, NULL, :F4)",
       {u"I1", u"Sit's", u"F2.5", u"F1E3"}},
      {u"  insert into t (a, b) values (10,\"x\") ;", u"insert into t (a, b) values (:I1,:S2)", {u"I10", u"Sx"}},
      // Kept: arithmetic, nested parentheses, NULL's '', hex and long
      // numbers, a literal that another token touches, a name list.
      {u"INSERT INTO t VALUES (1 + 2, 3 * 4, (5), '', 0x1F, 1234567890123456789, 'x'y, 6)",
       u"INSERT INTO t VALUES (1 + 2, 3 * 4, (5), '', 0x1F, 1234567890123456789, 'x'y, :I1)",
       {u"I6"}},
      {u"INSERT INTO t (a, b) VALUES (1 + 2, 'a' || 'b')", u"", {}},
      // No shape: other statements, queries, parameters, LASTAUTOINC, two
      // commands.
      {u"UPDATE t SET a = a + 1", u"", {}},
      {u"CREATE TABLE t (a VARCHAR(10) DEFAULT 'x', CHECK (a = 'y'))", u"", {}},
      {u"INSERT INTO t SELECT a FROM u WHERE a = 1", u"", {}},
      {u"INSERT INTO t VALUES (1, (SELECT MAX(a) FROM u))", u"", {}},
      {u"INSERT INTO t VALUES (1, :p)", u"", {}},
      {u"INSERT INTO t VALUES (1, ?)", u"", {}},
      {u"INSERT INTO t VALUES (1, LASTAUTOINC(u, a))", u"", {}},
      {u"BEGIN INSERT INTO t VALUES (1); END;", u"", {}},
  };
  for (const Case& c : cases) {
    TDVEStatementScan scan;
    DVEScanStatement(c.text, scan);
    EXPECT_EQ(platform::WideToAnsi(scan.Shape), platform::WideToAnsi(c.shape)) << platform::WideToAnsi(c.text);
    std::vector<std::u16string> literals;
    for (const TDVEStatementLiteral& l : scan.Literals) literals.push_back(std::u16string(1, l.Kind) + l.Text);
    EXPECT_EQ(literals, c.literals) << platform::WideToAnsi(c.text);
  }
}

// An UPDATE's, DELETE's or SELECT's whole numbers compared alone with a
// column; everything else stays as written.
TEST(StatementScan, ShapesMakeTheComparedNumbersOfAnUpdateDeleteOrSelectParameters) {
  struct Case {
    std::u16string text;
    std::u16string shape;
    std::vector<std::u16string> literals;
  };
  const std::vector<Case> cases = {
      {u"UPDATE t2 SET b = 4711 WHERE (a = 25);", u"UPDATE t2 SET b = :I1 WHERE (a = :I2)", {u"I4711", u"I25"}},
      {u"update t set b = b * 2, c = 3 where (a >= 10) and (a < 20) or [d] <> 7",
       u"update t set b = b * 2, c = :I1 where (a >= :I2) and (a < :I3) or [d] <> :I4",
       {u"I3", u"I10", u"I20", u"I7"}},
      {u"DELETE FROM t2 WHERE (a > 10) AND (a < 20000)",
       u"DELETE FROM t2 WHERE (a > :I1) AND (a < :I2)",
       {u"I10", u"I20000"}},
      {u"SELECT COUNT(*), AVG(b) FROM t2 WHERE (b >= 100) AND (b < 200);",
       u"SELECT COUNT(*), AVG(b) FROM t2 WHERE (b >= :I1) AND (b < :I2)",
       {u"I100", u"I200"}},
      // A SELECT keeps its select list, TOP, ORDER BY and GROUP BY numbers:
      // only a comparison before the end, ")", ",", AND, OR or WHERE.
      {u"SELECT TOP 5 a, a = 1, 2 FROM t WHERE a = 3 ORDER BY 1",
       u"SELECT TOP 5 a, a = :I1, 2 FROM t WHERE a = 3 ORDER BY 1",
       {u"I1"}},
      {u"SELECT a FROM t GROUP BY a HAVING COUNT(*) > 1 AND a < 9",
       u"SELECT a FROM t GROUP BY a HAVING COUNT(*) > 1 AND a < :I1",
       {u"I9"}},
      // Kept: texts, floats, signs, arithmetic on either side, a number on
      // the left, a function's result, BETWEEN and IN, NULL.
      {u"DELETE FROM t WHERE a = 'x' OR a = 1.5 OR a = -2 OR a = 3 + 4 OR a + 1 = 5 OR 6 = a OR f(a) = 7 "
       u"OR a BETWEEN 8 AND 9 OR a IN (10, 11) OR a = NULL OR a = 12",
       u"DELETE FROM t WHERE a = 'x' OR a = 1.5 OR a = -2 OR a = 3 + 4 OR a + 1 = 5 OR 6 = a OR f(a) = 7 "
       u"OR a BETWEEN 8 AND 9 OR a IN (10, 11) OR a = NULL OR a = :I1",
       {u"I12"}},
      // No shape: nothing to make a parameter, a sub-query, parameters.
      {u"DELETE FROM t", u"", {}},
      {u"UPDATE t SET a = 1 WHERE b IN (SELECT c FROM u WHERE c = 2)", u"", {}},
      {u"DELETE FROM t WHERE a = 1 AND b = :b", u"", {}},
      {u"SELECT a FROM t WHERE a = 1 UNION SELECT a FROM u WHERE a = 2", u"", {}},
      {u"SELECT a FROM t WHERE a IN (SELECT a FROM u WHERE a = 2) AND a = 1", u"", {}},
      {u"UPDATE t SET a = ? WHERE b = 1", u"", {}},
  };
  for (const Case& c : cases) {
    TDVEStatementScan scan;
    DVEScanStatement(c.text, scan);
    EXPECT_EQ(platform::WideToAnsi(scan.Shape), platform::WideToAnsi(c.shape)) << platform::WideToAnsi(c.text);
    std::vector<std::u16string> literals;
    for (const TDVEStatementLiteral& l : scan.Literals) literals.push_back(std::u16string(1, l.Kind) + l.Text);
    EXPECT_EQ(literals, c.literals) << platform::WideToAnsi(c.text);
  }
}

// Statements that differ in their values have one shape.
TEST(StatementScan, ValuesDoNotChangeTheShape) {
  TDVEStatementScan a, b;
  DVEScanStatement(u"INSERT INTO t VALUES (1, 17);", a);
  DVEScanStatement(u"INSERT INTO t VALUES (250000, 3);", b);
  EXPECT_EQ(a.Shape, b.Shape);
  ASSERT_EQ(b.Literals.size(), 2u);
  TDVEVariant value;
  b.Literals[0].ValueTo(value);
  EXPECT_EQ(value.DataType(), bftSignedInt64);
  EXPECT_EQ(value.AsInt64(), 250000);
  // One variant serves literals of every kind in turn.
  TDVEStatementScan c;
  DVEScanStatement(u"INSERT INTO t VALUES (1, 'x', 2.5, 3)", c);
  ASSERT_EQ(c.Literals.size(), 4u);
  c.Literals[1].ValueTo(value);
  EXPECT_EQ(value.AsWideString(), u"x");
  c.Literals[2].ValueTo(value);
  EXPECT_EQ(value.DataType(), bftDouble);
  EXPECT_EQ(value.AsDouble(), 2.5);
  c.Literals[3].ValueTo(value);
  EXPECT_EQ(value.DataType(), bftSignedInt64);
  EXPECT_EQ(value.AsInt64(), 3);
}

}  // namespace
}  // namespace dve

// Stored functions and procedures through a processor of a local session on
// memory and disk databases: definitions, bodies, calls, the four statements
// and the mended faults (names by text, renames, depth, other connections).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVELocalSession.h"
#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVESQLParams.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/sql/DVEStoredFunction.h"
#include "engine/sql/tests/support/SQLRig.h"
#include "engine/storage/DVEDatabaseData.h"
#include "engine/storage/DVEStoredFunctions.h"

namespace dve {
namespace {

using namespace dve::testing;

// Runs every test twice, once on a disk database and once in memory, as the bool parameter tells
// the rig. A test sends SQL through rig.Exec, lets the bodies leave their results in session
// variables and reads those back as text with Var; Manager reaches the function list behind the
// same session. Functions and variables stay from one Exec to the next within a test, so the order
// of the statements matters. The rig is a member, so each test starts with a new one.
class StoredFunctions : public ::testing::TestWithParam<bool> {
 protected:
  // The session variable's value as text ("NULL" for NULL).
  std::u16string Var(const std::u16string& name) {
    TDVESQLParams* vars = rig.Session().SessionVariables.get();
    TDVESQLParam* p = vars ? vars->GetParamByName(name) : nullptr;
    if (!p) return u"<none>";
    return p->IsNull() ? u"NULL" : p->AsWideString();
  }
  TDVEStoredFunctionManager& Manager() { return *rig.Session().DatabaseData()->StoredFunctionsManager(); }
  SQLRig rig{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(DiskAndMemory, StoredFunctions, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Disk" : "Memory"; });

TEST_P(StoredFunctions, DefinitionsAndCalls) {
  rig.Exec(u"CREATE FUNCTION F: INTEGER; BEGIN RESULT := 1; END;");
  rig.Exec(u"CREATE PROCEDURE P; BEGIN END;");
  // B has a default, so ADD2(1) is 1 + 2 = 3, while ADD2(1, 5) replaces it and gives 6.
  rig.Exec(u"CREATE FUNCTION ADD2(A: INTEGER; B: INTEGER = 2): INTEGER; BEGIN RESULT := A + B; END;");
  rig.Exec(u"@X := F(); @Y := ADD2(1); @Z := ADD2(1, 5);");
  EXPECT_EQ(Var(u"@X"), u"1");
  EXPECT_EQ(Var(u"@Y"), u"3");
  EXPECT_EQ(Var(u"@Z"), u"6");
  // A has no default and is reported by its number, counted from 1. Column 12 is the closing
  // parenthesis, where the first argument was expected.
  EXPECT_DVE_ERROR(rig.Exec(u"@X := ADD2();"), 12097,
                   "Error - missing parameter #1 in function ADD2. ParamCount = 2, line = 1, column = 12 - Native "
                   "error: 12097");
  EXPECT_DVE_ERROR(rig.Exec(u"@X := ADD2(1, 2, 3);"), 12119);
  // Procedures count together with functions: F, P and ADD2. The two failed calls change nothing.
  EXPECT_EQ(Manager().FunctionCount(), 3);
}

TEST_P(StoredFunctions, DeclarationsAndResultTypes) {
  // Parsing alone registers nothing with the manager, so the names P and S can come back in this
  // test without a clash.
  auto parse = [&](const std::u16string& text) { return DVEParseStoredFunctionScript(&rig.Session(), text); };
  auto two = parse(u"CREATE PROCEDURE P(A, B: INTEGER); BEGIN END;");
  EXPECT_EQ(two->ParamCount(), 2);
  // Names without any type are accepted and declare no parameter, but a type that follows its name
  // without the colon is an error.
  EXPECT_EQ(parse(u"CREATE PROCEDURE P(A, B); BEGIN END;")->ParamCount(), 0);
  EXPECT_DVE_ERROR(parse(u"CREATE PROCEDURE P(A INTEGER); BEGIN END;"), 12030);
  // Names are compared without regard to case, within the parameter list and between parameters
  // and VAR alike. The message keeps the spelling of the second declaration.
  EXPECT_DVE_ERROR(parse(u"CREATE PROCEDURE P(A: INTEGER; a: INTEGER); BEGIN END;"), 12054,
                   "Error - identifier 'a' is redeclared - Native error: 12054");
  EXPECT_DVE_ERROR(parse(u"CREATE PROCEDURE P(A: INTEGER); VAR a: INTEGER; BEGIN END;"), 12054);
  auto text = parse(u"CREATE FUNCTION S: VARCHAR; BEGIN END;");
  // 1024 is the size of a VARCHAR result when no length is given, and a length of 0 counts as
  // none.
  EXPECT_EQ(text->ResultTypeSize(), 1024);
  auto guid = parse(u"CREATE FUNCTION G: GUID; BEGIN END;");
  EXPECT_EQ(guid->ResultType(), bftChar);
  EXPECT_EQ(guid->ResultTypeSize(), 38);
  EXPECT_EQ(parse(u"CREATE FUNCTION S: VARCHAR(0); BEGIN END;")->ResultTypeSize(), 1024);
  EXPECT_EQ(parse(u"CREATE FUNCTION S(A: INTEGER): VARCHAR(30); BEGIN END;")->ResultTypeSize(), 30);
  // A body of two statements on one line; a nested block joins its block.
  EXPECT_EQ(parse(u"CREATE PROCEDURE P; VAR A, B: INTEGER; BEGIN A := 1; B := 2; END;")->CommandCount(), 2);
  EXPECT_DVE_ERROR(parse(u"CREATE PROCEDURE P; BEGIN CREATE FUNCTION Q: INTEGER; BEGIN END; END;"), 12113);
  // An assignment needs a known target: X is no parameter, no variable of the body, not RESULT and
  // has no @.
  EXPECT_DVE_ERROR(parse(u"CREATE PROCEDURE P; BEGIN X := 1; END;"), 12055);
}

TEST_P(StoredFunctions, BodiesRunTheirStatements) {
  // With N = 1, RESULT goes 0, 1, 11 (K is 10) and 12. With N = 0 the ELSE branch sets -1 and the
  // last line makes it 0. The ELSE must therefore find its IF across the nested block's END.
  rig.Exec(
      u"CREATE FUNCTION F(N: INTEGER): INTEGER;\n"
      u"VAR K: INTEGER = 10;\n"
      u"BEGIN\n"
      u"  RESULT := 0;\n"
      u"  IF N > 0 THEN BEGIN RESULT := RESULT + 1; BEGIN RESULT := RESULT + K; END; END ELSE RESULT := -1;\n"
      u"  RESULT := RESULT + 1;\n"
      u"END;");
  rig.Exec(u"@A := F(1); @B := F(0);");
  EXPECT_EQ(Var(u"@A"), u"12");
  EXPECT_EQ(Var(u"@B"), u"0");
  // A function that never assigns RESULT gives NULL of its type.
  rig.Exec(u"CREATE FUNCTION N: INTEGER; BEGIN END;");
  rig.Exec(u"@C := N();");
  EXPECT_EQ(Var(u"@C"), u"NULL");
  // Session variables: read first gives NULL, the same entry later.
  rig.Exec(u"@D := @NEVER;");
  EXPECT_EQ(Var(u"@D"), u"NULL");
  EXPECT_EQ(Var(u"@NEVER"), u"NULL");
  rig.Exec(u"@X := 5;");
  EXPECT_EQ(Var(u"@X"), u"5");
  // Outside a body there is no RESULT to assign. In brackets the same word is an ordinary name and
  // ends in a different error.
  EXPECT_DVE_ERROR(rig.Exec(u"X := 5;"), 12055);
  EXPECT_DVE_ERROR(rig.Exec(u"RESULT := 5;"), 12055);
  EXPECT_DVE_ERROR(rig.Exec(u"[RESULT] := 5;"), 12057);
  // A procedure sets session variables through EXECUTE.
  rig.Exec(u"CREATE PROCEDURE P(A: INTEGER; B: VARCHAR(10)); BEGIN @P := B + '-' + CAST(A AS VARCHAR(5)); END;");
  rig.Exec(u"EXECUTE PROCEDURE P(1, 'x');");
  EXPECT_EQ(Var(u"@P"), u"x-1");
  // EXECUTE FUNCTION is refused even though F exists. An unknown procedure gives 12180, not the
  // 12182 of one that vanishes after its EXECUTE was parsed.
  EXPECT_DVE_ERROR(rig.Exec(u"EXECUTE FUNCTION F(1);"), 12118);
  EXPECT_DVE_ERROR(rig.Exec(u"EXECUTE PROCEDURE NOSUCH;"), 12180);
}

TEST_P(StoredFunctions, AlterRenameDrop) {
  rig.Exec(u"CREATE FUNCTION F: INTEGER; BEGIN RESULT := 1; END;");
  // The quoted text is a whole CREATE FUNCTION script that replaces the old definition under the
  // same name.
  rig.Exec(u"ALTER FUNCTION F MODIFY 'CREATE FUNCTION F: INTEGER; BEGIN RESULT := 2; END;'");
  rig.Exec(u"@X := F();");
  EXPECT_EQ(Var(u"@X"), u"2");
  EXPECT_DVE_ERROR(rig.Exec(u"ALTER FUNCTION F RENAME G"), 12213);
  EXPECT_DVE_ERROR(rig.Exec(u"ALTER FUNCTION F DROP"), 12214);
  EXPECT_DVE_ERROR(rig.Exec(u"ALTER FUNCTION F 123"), 12215);
  rig.Exec(u"CREATE FUNCTION H: INTEGER; BEGIN RESULT := 3; END;");
  // H and h are the same name. The refused rename leaves F as it was, so the rename to G below
  // still finds it.
  EXPECT_DVE_ERROR(rig.Exec(u"ALTER FUNCTION F RENAME TO h"), 12236,
                   "Error - stored function 'h' already exists - Native error: 12236");
  rig.Exec(u"ALTER FUNCTION F RENAME TO G");
  rig.Exec(u"@X := G();");
  EXPECT_EQ(Var(u"@X"), u"2");
  std::u16string sql;
  rig.Session().ExportStoredFunctionsToSQL(sql);
  // A rename has to reach the name inside the definition's text too, or the exported script would
  // still say CREATE FUNCTION F.
  EXPECT_NE(sql.find(u"CREATE FUNCTION G:"), std::u16string::npos) << platform::WideToAnsi(sql);
  rig.Exec(u"DROP FUNCTION G");
  // G is no function now: a word before "(" is no operand.
  EXPECT_DVE_ERROR(rig.Exec(u"@X := G();"), 12525);
}

TEST_P(StoredFunctions, ACallThatReachesItselfEndsInTheDepthError) {
  // F must exist before a body can call it, because an unknown word before "(" is no operand. So a
  // plain F comes first and ALTER puts the self-call in.
  rig.Exec(u"CREATE FUNCTION F: INTEGER; BEGIN RESULT := 1; END;");
  rig.Exec(u"ALTER FUNCTION F MODIFY 'CREATE FUNCTION F: INTEGER; BEGIN RESULT := F() + 1; END;'");
  EXPECT_DVE_ERROR(rig.Exec(u"@X := F();"), 12237);
}

TEST_P(StoredFunctions, ARenamedFunctionIsFoundAfterReopening) {
  rig.Exec(u"CREATE FUNCTION F: INTEGER; BEGIN RESULT := 7; END;");
  rig.Exec(u"ALTER FUNCTION F RENAME TO G");
  if (!rig.OnDisk()) return;  // a memory database goes with its close
  rig.Database().Close();
  rig.Database().Open();
  rig.Exec(u"@X := G();");
  EXPECT_EQ(Var(u"@X"), u"7");
}

TEST_P(StoredFunctions, TheManagerRunsWithPositionalParameters) {
  rig.Exec(u"CREATE FUNCTION F(A: INTEGER; B: INTEGER = 2): INTEGER; BEGIN RESULT := A * B; END;");
  TDVEVariant result(bftUnknown);
  // 99 is a marker: an unknown function returns false and must leave the caller's result
  // untouched.
  result.SetAsInteger(99);
  TDVESQLParams params;
  EXPECT_FALSE(rig.Session().ExecuteStoredFunction(u"NOSUCH", result, params));
  EXPECT_EQ(result.AsInteger(), 99);
  // Only A is passed, by position. B takes its default 2, so the result is 5 * 2 = 10.
  params.AddCreated()->SetAsInteger(5);
  ASSERT_TRUE(rig.Session().ExecuteStoredFunction(u"F", result, params));
  EXPECT_EQ(result.AsInteger(), 10);
}

// Runs of one function in several threads keep their own variables.
TEST_P(StoredFunctions, RunsInTwoThreadsNeverShareVariables) {
  // The formula comes to K + A, which is 2 * A only while K holds this run's own A. A value of K
  // from another thread would show as a wrong sum.
  rig.Exec(u"CREATE FUNCTION F(A: INTEGER): INTEGER; VAR K: INTEGER; BEGIN K := A; RESULT := K * 2 + A - K; END;");
  std::vector<std::thread> threads;
  // One counter for each thread, so the threads never write to the same element and need no lock.
  // The counters are read after the joins.
  std::vector<int32_t> wrong(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        TDVEVariant result(bftUnknown);
        TDVESQLParams params;
        // With i below 200 no two threads ever pass the same number. Thread 1 at step 5 passes
        // 1005 and expects 2010.
        params.AddCreated()->SetAsInteger(t * 1000 + i);
        rig.Session().ExecuteStoredFunction(u"F", result, params);
        if (result.AsInteger() != 2 * (t * 1000 + i)) ++wrong[static_cast<size_t>(t)];
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, std::vector<int32_t>(4, 0));
}

// A function dropped while a run holds it is freed by that run, once.
TEST_P(StoredFunctions, AFunctionReleasedWhileHeldIsFreedByItsLastHolder) {
  rig.Exec(u"CREATE FUNCTION F: INTEGER; BEGIN RESULT := 1; END;");
  // The hold marks the function as in use, so DROP can take it out of the manager while the object
  // itself stays alive.
  TDVEStoredFunctionHold held = DVEAcquireStoredFunction(&rig.Session(), u"F");
  ASSERT_TRUE(held);
  EXPECT_TRUE(held.get()->IsInUse());
  rig.Exec(u"DROP FUNCTION F");
  TDVEVariant result(bftUnknown);
  // Runs the held object directly, since its name can no longer be looked up.
  held.get()->RunWithParams(&rig.Session(), nullptr, result);
  EXPECT_EQ(result.AsInteger(), 1);
  held = TDVEStoredFunctionHold();  // frees it (ASan sees a second free or a leak)
}

// An EXECUTE parsed before another session dropped its procedure.
TEST_P(StoredFunctions, AProcedureDroppedBetweenParseAndRunGivesTheNotFoundError) {
  rig.Exec(u"CREATE PROCEDURE P(A: INTEGER); BEGIN @R := A; END;");
  // One processor runs twice. The first run shows that the statement and its parameter work, so
  // the error of the second comes from the drop alone.
  auto p = rig.Processor(u"EXECUTE PROCEDURE P(:X)");
  p->SQLParams->AddCreated()->SetName(u"X");
  p->SQLParams->GetValue(0)->SetAsInteger(4);
  p->ExecuteQuery();
  EXPECT_EQ(Var(u"@R"), u"4");
  rig.Exec(u"DROP PROCEDURE P");
  EXPECT_DVE_ERROR(p->ExecuteQuery(), 12182);
}

}  // namespace
}  // namespace dve

// The engine dataset: the provider steps as plain operations.
#include "engine/components/DVEDataSet.h"
#include "engine/components/DVEDatabase.h"
#include "engine/foundation/DVEBaseSession.h"
#include "engine/sql/DVELexer.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

using namespace platform;

bool TDVEDataSet::PSInTransaction() {
  // An open cursor's own session decides. Without a cursor the bound database is asked, or one
  // found through the default session; nothing is opened for the question.
  if (TDVECursor* c = FHandle.Get()) return c->Session != nullptr && c->Session->GetInTransaction();
  TDVEDatabase* db = FDatabase;
  if (db == nullptr) {
    if (TDVESession* s = DVEDefaultSession()) db = s->LookupDatabase(FDatabaseName, FInMemory, nullptr, FTemporary);
  }
  // Connected is tested first, because InTransaction raises an error on a closed database.
  return db != nullptr && db->Connected() && db->InTransaction();
}

void TDVEDataSet::PSStartTransaction() {
  // The flag keeps the database bound until PSEndTransaction, even if the dataset closes
  // meanwhile. It is given back here only when the start fails.
  SetDatabaseUse(dbuse::kProvider, true);
  platform::TOnFailure onFailure([&] { SetDatabaseUse(dbuse::kProvider, false); });
  if (FDatabase != nullptr) FDatabase->StartTransaction();
}

void TDVEDataSet::PSEndTransaction(bool commit) {
  // The flag goes on leaving the function, also when Commit or Rollback raises.
  platform::TScopeExit back([&] { SetDatabaseUse(dbuse::kProvider, false); });
  if (FDatabase != nullptr) {
    if (commit) {
      FDatabase->Commit(false);
    } else {
      FDatabase->Rollback();
    }
  }
}

bool TDVEDataSet::PSUpdateRecord(TUpdateKind updateKind, TDataSet* /*delta*/) {
  if (!OnUpdateRecord) return false;
  // A handler that leaves the action alone counts as not applied, and the result is false.
  TUpdateAction action = uaFail;
  OnUpdateRecord(this, updateKind, action);
  return action == uaApplied;
}

namespace {

// One token in the engine's form, without the blank after it; nothing for
// the kinds that are not copied.
bool FormatProviderToken(const TToken& token, std::u16string& out) {
  switch (token.TokenType) {
    case tktQuotedString: {
      out += u'"';
      for (char16_t ch : token.Text) {
        // A quote inside the text is doubled, so a"b is written as "a""b".
        if (ch == u'"') out += u'"';
        out += ch;
      }
      out += u'"';
      return true;
    }
    case tktBracketedString:
      out += u'[';
      out += token.Text;
      out += u']';
      return true;
    case tktParameter:
      out += u':';
      out += token.Text;
      return true;
    case tktBackQuotedString:
    case tktAssign:
      // Nothing has been written, and false also keeps the caller from adding a blank.
      return false;
    default:
      out += token.Text;
      return true;
  }
}

}  // namespace

std::u16string TDVEDataSet::ProviderSQLToEngineSQL(std::u16string_view sql) {
  std::u16string out;
  TDVELexer lexer(sql, nullptr);
  while (lexer.GetNextCommand()) {
    TToken token;
    for (bool more = lexer.GetCurrentToken(token); more; more = lexer.GetNextToken(token)) {
      // A name between two @ signs becomes a bracketed one: @Orders@ gives [Orders]. The token
      // after the name is read and dropped as the closing sign.
      if (token.TokenType == tktString && token.Text == u"@") {
        out += u'[';
        TToken name;
        if (lexer.GetNextToken(name)) FormatProviderToken(name, out);
        out += u"] ";
        TToken closing;
        (void)lexer.GetNextToken(closing);
        continue;
      }
      if (FormatProviderToken(token, out)) out += u' ';
    }
    // Each command ends with a semicolon and a line break, so a script of several stays separated.
    out += u";\r\n";
  }
  return out;
}

}  // namespace dve

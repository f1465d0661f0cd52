// The transaction commands, which hand the request to the session of the
// command's context, and the database commands, which create or delete a
// database file or an in-memory database through a database component made
// for the one execution.
//
//   START TRANSACTION
//   COMMIT [WORK | FLUSH | NOFLUSH]
//   ROLLBACK [WORK]
//   CREATE DATABASE FILE name [PAGESIZE n] [MAXSESSIONSCOUNT n] | MEMORY name
//   DROP DATABASE FILE name | MEMORY name
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/sql/DVESQLCommand.h"

namespace dve {

class TDVEDatabase;

class TDVEStartTransaction : public TDVESQLCommand {
 public:
  using TDVESQLCommand::TDVESQLCommand;
  const char16_t* ClassName() const override { return u"TDVEStartTransaction"; }
  // The current token is START. 10845, 10846; 10852 for a token after
  // TRANSACTION.
  void Parse() override;
  // 10854 without a session; the session's errors pass unchanged.
  void ExecSQL(bool isRoot, bool requestLive, bool& readOnly) override;
  std::unique_ptr<TDVESQLCommand> CreateCopy() const override;
};

class TDVECommit : public TDVESQLCommand {
 public:
  using TDVESQLCommand::TDVESQLCommand;
  const char16_t* ClassName() const override { return u"TDVECommit"; }
  // The current token is COMMIT. 10851 for a token after the optional word.
  void Parse() override;
  // The session's Commit(FFlushFileBuffers); 10855 without a session.
  void ExecSQL(bool isRoot, bool requestLive, bool& readOnly) override;
  std::unique_ptr<TDVESQLCommand> CreateCopy() const override;
  void Assign(const TDVESQLCommand* source) override;

  bool FFlushFileBuffers = false;  // FLUSH given
};

class TDVERollback : public TDVESQLCommand {
 public:
  using TDVESQLCommand::TDVESQLCommand;
  const char16_t* ClassName() const override { return u"TDVERollback"; }
  // The current token is ROLLBACK. 10853 for a token after the optional
  // WORK.
  void Parse() override;
  // 10856 without a session.
  void ExecSQL(bool isRoot, bool requestLive, bool& readOnly) override;
  std::unique_ptr<TDVESQLCommand> CreateCopy() const override;
};

// The database named by a CREATE or DROP DATABASE command.
class TDVEDatabaseManagement : public TDVESQLCommand {
 public:
  using TDVESQLCommand::TDVESQLCommand;
  // Wipes the password.
  ~TDVEDatabaseManagement() override;
  void Assign(const TDVESQLCommand* source) override;

  bool FInMemory = false;
  std::string FDatabaseName;
  std::string FDatabaseFileName;
  std::u16string FDatabaseFileNameUnicode;  // used when not empty
  int32_t FMaxSessionsCount = 0;            // 0: the component's default
  int32_t FPageSize = 0;                    // 0: the component's default
  std::string FPassword;

 protected:
  // The current token is DATABASE: FILE name or MEMORY name, with the
  // codes of the command (blank, bad token, after FILE, after MEMORY,
  // neither FILE nor MEMORY). The token after the name is current.
  void ParseDatabase(int32_t blankCode, int32_t badTokenCode, int32_t fileCode, int32_t memoryCode,
                     int32_t keywordCode);
  // A component without owner on the database: InMemory, names, file names.
  std::unique_ptr<TDVEDatabase> CreateDatabaseComponent() const;
  // The file name for messages.
  std::u16string ShownFileName() const;
};

class TDVECreateDatabase : public TDVEDatabaseManagement {
 public:
  using TDVEDatabaseManagement::TDVEDatabaseManagement;
  const char16_t* ClassName() const override { return u"TDVECreateDatabase"; }
  // 11748, 11749, 11750, 11755, 11756; 11740 for a token that is no
  // option after a file name or any token after a memory name.
  void Parse() override;
  // PAGESIZE and MAXSESSIONSCOUNT go to the new file unchanged. 11742 (the
  // file is left alone) when the file exists; the component's errors pass
  // unchanged.
  void ExecSQL(bool isRoot, bool requestLive, bool& readOnly) override;
  std::unique_ptr<TDVESQLCommand> CreateCopy() const override;
};

class TDVEDropDatabase : public TDVEDatabaseManagement {
 public:
  using TDVEDatabaseManagement::TDVEDatabaseManagement;
  const char16_t* ClassName() const override { return u"TDVEDropDatabase"; }
  // 11752, 11753, 11754, 11757, 11758; 11741 for a token after the name.
  void Parse() override;
  // 11743 (the file is left alone) for a file that is no database file;
  // the component's errors pass unchanged (12166 for a file in use).
  void ExecSQL(bool isRoot, bool requestLive, bool& readOnly) override;
  std::unique_ptr<TDVESQLCommand> CreateCopy() const override;
};

}  // namespace dve

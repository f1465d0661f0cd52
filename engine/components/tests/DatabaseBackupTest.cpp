// The database component's backup file: its bytes, round trips through every
// form of the data section, the questions asked of a backup, and restores
// from damaged backups, with a wrong key, onto a database in use or with an
// unfinished commit, each of which must leave the database file as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/DVEBackupFormat.h"
#include "engine/components/DVEDatabase.h"
#include "engine/components/DVEFileReplacement.h"
#include "engine/components/DVESessionList.h"
#include "engine/components/DVETable.h"
#include "engine/components/tests/support/DatabaseComponentRig.h"
#include "engine/components/tests/support/TableRig.h"
#include "engine/foundation/DVECrypto.h"
#include "engine/foundation/DVEMemory.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVEJournal.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "engine/storage/tests/support/UnfinishedCommit.h"
#include "platform/db/DBError.h"
#include "platform/os/Clock.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Encoding.h"
#include "platform/tests/support/FaultInjectionFileSystem.h"

namespace dve {
namespace {

namespace bf = backupformat;
using testing::ReadWholeFile;
using testing::TempFolder;
using testing::WriteWholeFile;
using Bytes = std::vector<uint8_t>;

// Backup, Restore and GetBackupInfo take the file name twice, narrow and wide, and the tests fill
// in one and leave the other empty. This makes the wide one from the same path.
std::u16string Wide(const std::string& s) {
  return platform::AnsiToWide(s);
}

const std::u16string kInvalidBackup = u"Error - invalid backup file";
const std::u16string kInvalidCrypto = u"Error - invalid crypto parameters for the backup file";

// The files of a folder whose names begin with the engine's temporary prefix.
std::vector<std::string> TemporaryFiles(const std::string& anyFileInFolder) {
  // Just the parent folder of the path is used. The database and backup files of these tests share
  // one folder, so either path finds the temporary files left by both operations.
  return testing::TemporaryFilesIn(std::filesystem::path(anyFileInFolder).parent_path());
}

class DatabaseBackupTest : public testing::DatabaseComponentTest {
 protected:
  DatabaseBackupTest() : DatabaseComponentTest("Backups") {}
  // A database with two tables of a few hundred records each, closed.
  TDVEDatabase* Filled(const std::string& name, int32_t records = 300) {
    TDVEDatabase* db = Make(name, dir.File(name + ".adb"));
    db->CreateDatabase();
    for (const char16_t* table : {u"NOTES", u"PLACES"}) {
      TDVETable t(nullptr);
      t.SetSessionName(session->SessionName());
      t.SetDatabaseName(db->DatabaseName());
      t.SetTableName(table);
      t.FieldDefs().Add(u"ID", platform::ftInteger);
      t.FieldDefs().Add(u"TEXT", platform::ftString, 60);
      t.CreateTable();
      t.Open();
      for (int32_t i = 0; i < records; ++i) {
        t.Append();
        t.FieldByName(u"ID")->SetAsInteger(i);
        // The multiplier makes each row's text differ. The largest number, 299 * 7919 = 2367781,
        // gives a text of 25 characters, well inside the field's 60.
        t.FieldByName(u"TEXT")->SetAsString(u"line " + Wide(std::to_string(i * 7919)) + u" of the table");
        t.Post();
      }
      t.Close();
    }
    // Backup and Restore refuse an open database, so the fixture hands it back closed; a test that
    // needs it open must open it itself.
    db->Close();
    return db;
  }
  static std::string FileOf(TDVEDatabase* db) { return platform::Utf16ToUtf8(db->DatabaseFileName()); }
  static void Encrypt(TDVECryptoParamsEditor& params, const char* password) {
    params.SetCryptoAlgorithm(craRijndael_128);
    params.SetCryptoMode(acmCBC);
    params.SetPassword(password);
  }

  TempFolder dir;
};

TEST_F(DatabaseBackupTest, APlainBackupIsTheHeaderTheDescriptionBlockAndTheFileAsItIs) {
  TDVEDatabase* db = Filled("Plain");
  db->BackupParams().SetDescription(u"Weekly");
  const std::string backup = dir.File("plain.dveb");
  // Dates count in days, so 1.0 / 86400 below is one second of tolerance on either side of the
  // backup call.
  const double before = platform::Now();
  db->Backup(backup, {});
  const Bytes file = ReadWholeFile(FileOf(db));
  const Bytes b = ReadWholeFile(backup);
  ASSERT_GT(b.size(), size_t{bf::kHeaderSize});
  const uint8_t* h = b.data();

  EXPECT_EQ(std::memcmp(h, "DVEB", 4), 0);
  // No block size was set in this test, so this is the default, and the header states it although
  // nothing is compressed.
  EXPECT_EQ(platform::GetI32(h + bf::kBlockSizeOffset), 102400);
  EXPECT_EQ(h[bf::kCompressionAlgorithmOffset], 0);
  EXPECT_EQ(h[bf::kCryptoAlgorithmOffset], 0);
  EXPECT_GE(platform::GetF64(h + bf::kDateOffset), before - 1.0 / 86400);
  EXPECT_LE(platform::GetF64(h + bf::kDateOffset), platform::Now() + 1.0 / 86400);
  EXPECT_EQ(platform::GetI64(h + bf::kFileSizeOffset), static_cast<int64_t>(file.size()));
  EXPECT_EQ(platform::GetI32(h + bf::kTableCountOffset), 2);
  // The length is in bytes, not characters: "Weekly" has 6 characters of 2 bytes each, which makes
  // 12.
  EXPECT_EQ(platform::GetI32(h + bf::kDescriptionLengthOffset), 12);
  // The description as a wide string, then the names, each with CR LF.
  const std::string names = "NOTES\r\nPLACES\r\n";
  const int32_t block = platform::GetI32(h + bf::kDescriptionBlockSizeOffset);
  // Four bytes of length, 12 of description and 15 of names (7 for NOTES and 8 for PLACES, each
  // with its CR LF) make a block of 31 bytes.
  ASSERT_EQ(block, 4 + 12 + static_cast<int32_t>(names.size()));
  EXPECT_EQ(platform::GetI32(h + bf::kHeaderSize), 12);
  EXPECT_EQ(platform::Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(h + bf::kHeaderSize + 4), 6)),
            "Weekly");
  // The names begin 16 bytes into the block, after the 4-byte length and the 12 bytes of text, and
  // run to its end without a length or a closing zero of their own.
  EXPECT_EQ(std::string(b.begin() + bf::kHeaderSize + 16, b.begin() + bf::kHeaderSize + block), names);
  EXPECT_EQ(Bytes(b.begin() + bf::kHeaderSize + block, b.end()), file) << "the database file's own bytes";
  EXPECT_EQ(TemporaryFiles(backup), std::vector<std::string>{});
}

TEST_F(DatabaseBackupTest, ADatabaseWithoutTablesCountsNoneAndHasNothingAfterItsDescription) {
  TDVEDatabase* db = Make("Empty", dir.File("empty.adb"));
  db->CreateDatabase();
  const std::string backup = dir.File("empty.dveb");
  db->Backup({}, Wide(backup));
  const Bytes b = ReadWholeFile(backup);
  EXPECT_EQ(platform::GetI32(b.data() + bf::kTableCountOffset), 0);
  EXPECT_EQ(platform::GetI32(b.data() + bf::kDescriptionBlockSizeOffset), 4) << "only the empty description";
  // The 4 bytes are the length field of the empty description, which is written even when no text
  // and no names follow it.
  EXPECT_EQ(b.size(), size_t{bf::kHeaderSize} + 4 + ReadWholeFile(FileOf(db)).size());

  TDVEWideStringList tables;
  // An entry put in beforehand shows that a successful call clears the caller's list, even when
  // the backup has no names to put there.
  tables.Add(u"stale");
  TDVEBackupInfo info = db->GetBackupInfo(backup, &tables, {});
  EXPECT_EQ(info.TableCount, 0);
  EXPECT_EQ(tables.Count(), 0);

  // A block shorter than the cipher's own block, encrypted and read back.
  Encrypt(db->BackupParams().CryptoParams(), "tiny");
  db->Backup({}, Wide(backup));
  tables.Add(u"stale");
  info = db->GetBackupInfo(backup, &tables, {});
  EXPECT_TRUE(info.Encrypted);
  EXPECT_EQ(info.Description, u"");
  EXPECT_EQ(info.FileSize, static_cast<int64_t>(ReadWholeFile(FileOf(db)).size()));
  EXPECT_EQ(tables.Count(), 0);
  const Bytes file = ReadWholeFile(FileOf(db));
  // The bytes put in place are no database at all. Restore must replace the file without needing
  // to read the old one, so the good copy is taken before this line.
  testing::WriteWholeFile(FileOf(db), Bytes(10, 0));
  db->Restore(backup, {});
  EXPECT_EQ(ReadWholeFile(FileOf(db)), file);
}

// Every compressed and encrypted form gives the database file back byte for
// byte, and the last block of a compressed backup states its short size.
TEST_F(DatabaseBackupTest, EveryFormRestoresTheOriginalBytes) {
  struct Case {
    TDVECompressionAlgorithm algorithm;
    bool cipher;
  };
  // No compression without a cipher is left out, since the test of the plain backup already
  // compares that form byte for byte.
  const Case cases[] = {{acaNone, true}, {acaZLIB, false}, {acaZLIB, true}, {acaBZIP, false},
                        {acaBZIP, true}, {acaPPM, false},  {acaPPM, true}};
  TDVEDatabase* db = Filled("Forms");
  const Bytes original = ReadWholeFile(FileOf(db));
  constexpr int32_t kBlock = 10000;
  // With an exact multiple of the block size, the remainder compared below would be 0 while the
  // last block was full, so the check on the last block's size would not hold.
  ASSERT_NE(original.size() % kBlock, 0u) << "the fixture must end in a short block";
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "algorithm " << int{c.algorithm} << (c.cipher ? " with" : " without")
                                      << " a cipher");
    TDVEBackupParamsEditor& params = db->BackupParams();
    params.SetCompressionAlgorithm(c.algorithm);
    params.SetCompressionMode(6);
    params.SetBlockSize(kBlock);
    // The parameters belong to the database and outlive one turn of the loop, so the cipher of the
    // case before is switched off first.
    params.CryptoParams().SetCryptoAlgorithm(craNone);
    if (c.cipher) Encrypt(params.CryptoParams(), "backup secret");
    const std::string backup = dir.File("forms.dveb");
    db->Backup(backup, {});
    const Bytes b = ReadWholeFile(backup);
    EXPECT_EQ(b[bf::kCryptoAlgorithmOffset], c.cipher ? craRijndael_128 : craNone);
    EXPECT_EQ(b[bf::kCompressionAlgorithmOffset], c.algorithm);

    if (c.algorithm != acaNone) {
      // The block headers are never encrypted: walk them to the last one.
      size_t at = bf::kHeaderSize +
                  (c.cipher ? 0 : static_cast<size_t>(platform::GetI32(b.data() + bf::kDescriptionBlockSizeOffset)));
      if (c.cipher) {
        TDVECryptoInfo info = params.CryptoParams().GetCryptoParams();
        // The encrypted part of the header is decrypted in a copy, leaving the bytes of the backup
        // as they are for the walk below. Offsets into the copy count from the date field, where
        // this part begins, hence the subtraction.
        Bytes tail(b.begin() + bf::kEncryptedPartOffset, b.begin() + bf::kHeaderSize);
        DVEDecryptBuffer(info, tail.data(), static_cast<int32_t>(tail.size()));
        at += static_cast<size_t>(platform::GetI32(tail.data() + (bf::kDescriptionBlockSizeOffset - bf::kDateOffset)));
      }
      int32_t last = 0;
      int blocks = 0;
      // Each block has an 8-byte header: the packed size in the first four bytes and the size
      // before packing in the next four. The packed size leads to the next header, and the walk
      // must end exactly at the end of the file.
      while (at + 8 <= b.size()) {
        last = platform::GetI32(b.data() + at + 4);
        at += 8 + static_cast<size_t>(platform::GetI32(b.data() + at));
        ++blocks;
      }
      EXPECT_EQ(at, b.size());
      // The division rounds up. A file of 25,000 bytes, for example, gives (25000 + 9999) / 10000
      // = 3 blocks, the last one stating 25000 % 10000 = 5000.
      EXPECT_EQ(blocks, static_cast<int>((original.size() + kBlock - 1) / kBlock));
      EXPECT_EQ(last, static_cast<int32_t>(original.size() % kBlock));
    }

    // Restored over a database that now holds something else.
    WriteWholeFile(FileOf(db), Bytes(100, 'x'));
    params.CryptoParams().SetCryptoAlgorithm(craNone);  // the backup's own cipher is taken
    db->Restore({}, Wide(backup));
    EXPECT_EQ(ReadWholeFile(FileOf(db)), original);
  }
  EXPECT_EQ(TemporaryFiles(FileOf(db)), std::vector<std::string>{});
}

TEST_F(DatabaseBackupTest, TheInformationOfABackupAndOfAnEncryptedOneUnderAWrongPassword) {
  TDVEDatabase* db = Filled("Info", 20);
  // One letter outside ASCII and one outside Latin-1 show that the description survives as wide
  // text and does not go through a narrow code page.
  db->BackupParams().SetDescription(u"B\u00e4ckup \u0416");
  Encrypt(db->BackupParams().CryptoParams(), "right");
  const std::string backup = dir.File("info.dveb");
  db->Backup(backup, {});

  TDVEWideStringList tables;
  TDVEBackupInfo info = db->GetBackupInfo(backup, &tables, {});
  EXPECT_TRUE(info.Encrypted);
  EXPECT_TRUE(info.EncryptedByPassword);
  EXPECT_EQ(info.Description, u"B\u00e4ckup \u0416");
  EXPECT_EQ(info.TableCount, 2);
  EXPECT_EQ(info.FileSize, static_cast<int64_t>(ReadWholeFile(FileOf(db)).size()));
  EXPECT_NEAR(info.Date, platform::Now(), 60.0 / 86400);
  ASSERT_EQ(tables.Count(), 2);
  EXPECT_EQ(tables.GetStrings(0), u"NOTES");
  EXPECT_EQ(tables.GetStrings(1), u"PLACES");
  EXPECT_TRUE(db->IsVivadozudBackupFileCryptoParamsValid(backup, {}));

  // Just the password changes. That the backup is encrypted, and by a password, can still be told
  // without the right key; the fields that need decryption stay at their empty or zero values, and
  // the call does not raise.
  db->BackupParams().CryptoParams().SetPassword("wrong");
  TDVEWideStringList untouched;
  // With a wrong password the caller's list is left alone, unlike a successful call, which clears
  // it first. A caller can therefore not take an unchanged list for the backup's tables.
  untouched.Add(u"kept");
  info = db->GetBackupInfo(backup, &untouched, {});
  EXPECT_TRUE(info.Encrypted);
  EXPECT_TRUE(info.EncryptedByPassword);
  EXPECT_EQ(info.Description, u"");
  EXPECT_EQ(info.TableCount, 0);
  EXPECT_EQ(info.FileSize, 0);
  EXPECT_EQ(info.Date, 0.0);
  EXPECT_EQ(untouched.Count(), 1);
  EXPECT_FALSE(db->IsVivadozudBackupFileCryptoParamsValid(backup, {}));
  // The two questions differ: this one asks whether the file is a backup and needs no key, while
  // the one before asks whether the current parameters open it.
  EXPECT_TRUE(db->IsVivadozudBackupFile(backup, {}));
}

TEST_F(DatabaseBackupTest, WhatIsNoBackupFile) {
  TDVEDatabase* db = Make("Questions", dir.File("questions.adb"));
  const std::string shortFile = dir.File("short.dveb");
  // One byte short of a whole header, with the right signature, so the length alone decides the
  // answer.
  Bytes bytes(bf::kHeaderSize - 1, 0);
  std::memcpy(bytes.data(), "DVEB", 4);
  WriteWholeFile(shortFile, bytes);
  EXPECT_FALSE(db->IsVivadozudBackupFile(shortFile, {})) << "305 bytes";
  EXPECT_FALSE(db->IsVivadozudBackupFile(dir.File("missing.dveb"), {}));
  EXPECT_FALSE(db->IsVivadozudBackupFileCryptoParamsValid(shortFile, {}));
  // The added byte is zero, as is everything after the signature. The answer turns to true all the
  // same: this question looks at the length and the signature, not at whether the header's values
  // make sense.
  bytes.resize(bf::kHeaderSize);
  WriteWholeFile(shortFile, bytes);
  EXPECT_TRUE(db->IsVivadozudBackupFile(shortFile, {}));
  bytes[3] = 'X';
  WriteWholeFile(shortFile, bytes);
  EXPECT_FALSE(db->IsVivadozudBackupFile(shortFile, {}));

  EXPECT_DB_ERROR(db->GetBackupInfo(dir.File("missing.dveb"), nullptr, {}), u"Error - backup file does not exists");
  // The file still has its wrong signature from above. Where the question answered false, reading
  // the information raises.
  EXPECT_DB_ERROR(db->GetBackupInfo(shortFile, nullptr, {}), kInvalidBackup);
  EXPECT_DB_ERROR(db->Restore(dir.File("missing.dveb"), {}), u"Error - backup file does not exists");
  // With both names empty, each operation has an error code of its own, so a caller can tell which
  // one was called without a file.
  EXPECT_DVE_ERROR(db->Backup({}, {}), 11745);
  EXPECT_DVE_ERROR(db->Restore({}, {}), 11746);
  EXPECT_DVE_ERROR(db->GetBackupInfo({}, nullptr, {}), 11747);
}

TEST_F(DatabaseBackupTest, AWrongPasswordIsRefusedBeforeTheDatabaseFileIsTouched) {
  TDVEDatabase* db = Filled("Password", 30);
  Encrypt(db->BackupParams().CryptoParams(), "right");
  const std::string backup = dir.File("password.dveb");
  db->Backup(backup, {});
  TDVEDatabase* other = Make("Other", dir.File("other.adb"));
  // The target is a sound database of its own, different from the one backed up, so a restore that
  // got as far as replacing the file would show in the comparison.
  other->CreateDatabase();
  const Bytes before = ReadWholeFile(FileOf(other));
  Encrypt(other->BackupParams().CryptoParams(), "wrong");
  EXPECT_DB_ERROR(other->Restore(backup, {}), kInvalidCrypto);
  EXPECT_EQ(ReadWholeFile(FileOf(other)), before);
  EXPECT_EQ(TemporaryFiles(backup), std::vector<std::string>{});
}

// Damaged backups: each is refused and the database file stays as it was.
TEST_F(DatabaseBackupTest, DamagedBackupsLeaveTheDatabaseAsItWas) {
  TDVEDatabase* db = Filled("Damage", 100);
  const std::string plain = dir.File("plain.dveb");
  // This backup is taken before compression is switched on. Both backups hold the same database,
  // so the cases differ just in the form of the data section.
  db->Backup(plain, {});
  db->BackupParams().SetCompressionAlgorithm(acaZLIB);
  db->BackupParams().SetBlockSize(4096);
  const std::string packed = dir.File("packed.dveb");
  db->Backup(packed, {});
  const Bytes plainBytes = ReadWholeFile(plain);
  const Bytes packedBytes = ReadWholeFile(packed);
  // The first block header follows the description block. No cipher is set here, so the block's
  // size can be read straight from the header.
  const size_t packedData =
      bf::kHeaderSize + static_cast<size_t>(platform::GetI32(packedBytes.data() + bf::kDescriptionBlockSizeOffset));
  // From here on the database file holds filler that matches neither backup, so a restore that
  // wrote anything to it would be noticed.
  WriteWholeFile(FileOf(db), Bytes(5000, 'o'));
  const Bytes existing = ReadWholeFile(FileOf(db));

  struct Case {
    const char* what;
    Bytes bytes;
    std::u16string message;  // empty: an engine error of one of codes
    std::vector<int32_t> codes;
  };
  std::vector<Case> cases;
  cases.push_back({"cut short", Bytes(plainBytes.begin(), plainBytes.end() - 100), kInvalidBackup, {}});
  {
    Bytes b = plainBytes;
    // The stated size is that of the whole backup, so added to the header before it, the block
    // must end beyond the file.
    platform::PutI32(b.data() + bf::kDescriptionBlockSizeOffset, static_cast<int32_t>(b.size()));
    cases.push_back({"description block past the end", b, kInvalidBackup, {}});
  }
  {
    Bytes b = plainBytes;
    platform::PutI32(b.data() + bf::kDescriptionBlockSizeOffset, -8);
    cases.push_back({"negative description block", b, kInvalidBackup, {}});
  }
  {
    Bytes b = plainBytes;
    // The description is empty here, so the block holds 4 + 15 = 19 bytes, far fewer than the 1000
    // now stated.
    platform::PutI32(b.data() + bf::kDescriptionLengthOffset, 1000);
    cases.push_back({"description longer than its block", b, kInvalidBackup, {}});
  }
  {
    Bytes b = plainBytes;
    platform::PutI64(b.data() + bf::kFileSizeOffset, platform::GetI64(b.data() + bf::kFileSizeOffset) + 1);
    cases.push_back({"database size other than the data", b, kInvalidBackup, {}});
  }
  // Offsets 0 to 3 hold the packed size and 4 to 7 the size before packing. Which check notices
  // the flipped bit depends on the byte, so either of two codes is accepted.
  for (size_t offset : {0, 1, 2, 3, 4, 5, 6, 7}) {
    Bytes b = packedBytes;
    b[packedData + offset] ^= 0x40;
    cases.push_back({"flipped block header byte", b, {}, {11367, 11368}});
  }
  {
    Bytes b = packedBytes;
    // The header now states one byte less than the blocks unpack to, so the excess turns up while
    // unpacking and raises an engine error, not the message for a bad header.
    platform::PutI64(b.data() + bf::kFileSizeOffset, platform::GetI64(b.data() + bf::kFileSizeOffset) - 1);
    cases.push_back({"compressed data longer than the database size", b, {}, {11367}});
  }
  {
    // Cut after a whole block: what is left reads, but is too short.
    size_t at = packedData;
    // Follows the walk one step behind, so that after the loop it is the start of the last block.
    // Cutting there leaves whole, readable blocks whose total is too small.
    size_t lastStart = at;
    while (at + 8 <= packedBytes.size()) {
      lastStart = at;
      at += 8 + static_cast<size_t>(platform::GetI32(packedBytes.data() + at));
    }
    Bytes b(packedBytes.begin(), packedBytes.begin() + static_cast<std::ptrdiff_t>(lastStart));
    cases.push_back({"compressed backup without its last block", b, kInvalidBackup, {}});
  }

  const std::string damaged = dir.File("damaged.dveb");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteWholeFile(damaged, c.bytes);
    db->BackupParams().SetCompressionAlgorithm(acaNone);
    if (!c.message.empty()) {
      EXPECT_DB_ERROR(db->Restore(damaged, {}), c.message);
      // The header's own damage is found by the information too.
      const std::string_view what = c.what;
      // Two cases are kept out of this question: the file cut short and the compressed one without
      // its last block. Both lose data while their header stays as it was written.
      if (what != "cut short" && what.find("compressed") == std::string_view::npos) {
        EXPECT_DB_ERROR(db->GetBackupInfo(damaged, nullptr, {}), kInvalidBackup);
      }
    } else {
      try {
        db->Restore(damaged, {});
        // Reached when the restore goes through, which would otherwise pass unnoticed, as the
        // codes are compared just inside the handler.
        ADD_FAILURE() << "nothing raised";
      } catch (const EDVEException& e) {
        EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), e.NativeError), c.codes.end()) << e.what();
      }
    }
    EXPECT_EQ(ReadWholeFile(FileOf(db)), existing);
    EXPECT_EQ(TemporaryFiles(damaged), std::vector<std::string>{});
  }
}

// Damage that keeps every size the backup states: the checksum in the
// crypto header's reserved bytes finds it, and the database stays as it
// was. A backup without the checksum (written before it) has the file it
// gives back checked as a database instead: damage the check sees is
// refused with what it found; damage it cannot see restores as before.
TEST_F(DatabaseBackupTest, DamageThatKeepsTheSizesIsFoundByTheChecksumOrTheCheck) {
  TDVEDatabase* db = Filled("Sums", 100);
  const Bytes original = ReadWholeFile(FileOf(db));
  const std::string plain = dir.File("plain.dveb");
  db->Backup(plain, {});
  db->BackupParams().SetCompressionAlgorithm(acaZLIB);
  db->BackupParams().SetBlockSize(4096);
  const std::string packed = dir.File("packed.dveb");
  db->Backup(packed, {});
  db->BackupParams().SetCompressionAlgorithm(acaNone);
  const Bytes plainBytes = ReadWholeFile(plain);
  const Bytes packedBytes = ReadWholeFile(packed);
  EXPECT_EQ(plainBytes[bf::kChecksumKindOffset], bf::kChecksumCRC32);
  // The checksum covers the database file's own bytes, starting from 0, and takes in neither the
  // header nor the description block.
  EXPECT_EQ(platform::GetU32(plainBytes.data() + bf::kChecksumOffset),
            DVECalcBufferCRC32(0, original.data(), static_cast<int32_t>(original.size())));
  const size_t plainData =
      bf::kHeaderSize + static_cast<size_t>(platform::GetI32(plainBytes.data() + bf::kDescriptionBlockSizeOffset));
  // The compressed blocks: where each begins, and its bytes with its header.
  std::vector<Bytes> blocks;
  size_t at =
      bf::kHeaderSize + static_cast<size_t>(platform::GetI32(packedBytes.data() + bf::kDescriptionBlockSizeOffset));
  const Bytes packedHead(packedBytes.begin(), packedBytes.begin() + static_cast<std::ptrdiff_t>(at));
  while (at + 8 <= packedBytes.size()) {
    const size_t end = at + 8 + static_cast<size_t>(platform::GetI32(packedBytes.data() + at));
    blocks.emplace_back(packedBytes.begin() + static_cast<std::ptrdiff_t>(at),
                        packedBytes.begin() + static_cast<std::ptrdiff_t>(end));
    at = end;
  }
  // The cases below move blocks 1 and 2. With at least four blocks neither of them is the last, so
  // both unpack to a full 4096 bytes and the total stays what the header states.
  ASSERT_GE(blocks.size(), 4u);
  // Builds a backup from the unchanged head and the blocks in the given order; an index may be
  // repeated or left out. The head keeps the checksum of the original order, which is what exposes
  // the change.
  auto assemble = [&](const std::vector<size_t>& order) {
    Bytes b = packedHead;
    for (size_t k : order) b.insert(b.end(), blocks[k].begin(), blocks[k].end());
    return b;
  };
  std::vector<size_t> inOrder(blocks.size());
  for (size_t k = 0; k < blocks.size(); ++k) inOrder[k] = k;

  struct Case {
    const char* what;
    Bytes bytes;
    int32_t code;  // 0: restores
  };
  std::vector<Case> cases;
  {
    Bytes b = plainBytes;
    // One bit changes, 333 + 20480 + 700 = 21513 bytes into the data. The file keeps its length
    // and every stated size still fits.
    b[plainData + 333 + 5 * 4096 + 700] ^= 0x01;
    cases.push_back({"a data byte flipped", b, kDVEBackupChecksumMismatch});
  }
  {
    Bytes b = plainBytes;
    // Exchanges the 4096-byte stretches that begin 4 and 6 pages after offset 333. No byte value
    // is lost, so a check that merely added the bytes up would miss it.
    std::swap_ranges(b.begin() + static_cast<std::ptrdiff_t>(plainData + 333 + 4 * 4096),
                     b.begin() + static_cast<std::ptrdiff_t>(plainData + 333 + 5 * 4096),
                     b.begin() + static_cast<std::ptrdiff_t>(plainData + 333 + 6 * 4096));
    cases.push_back({"two pages swapped", b, kDVEBackupChecksumMismatch});
  }
  {
    std::vector<size_t> order = inOrder;
    std::swap(order[1], order[2]);
    cases.push_back({"two blocks swapped", assemble(order), kDVEBackupChecksumMismatch});
  }
  {
    std::vector<size_t> order = inOrder;
    // The order becomes 0, 1, 1, 3 and so on: block 2 is gone, yet each block still unpacks
    // correctly by itself.
    order[2] = 1;
    cases.push_back({"a block doubled in another's place", assemble(order), kDVEBackupChecksumMismatch});
  }
  {
    std::vector<size_t> order = inOrder;
    // Taking out index 1 turns 0, 1, 2, 3 into 0, 2, 3, and putting a 2 in at position 2 gives 0,
    // 2, 2, 3, so the number of blocks is the same as before.
    order.erase(order.begin() + 1);
    order.insert(order.begin() + 2, 2);
    cases.push_back({"a block dropped and the next doubled", assemble(order), kDVEBackupChecksumMismatch});
  }
  Bytes old = plainBytes;
  // Clears the checksum's kind and value and stops before the date, so the rest of the header
  // stays valid. With the kind at 0 the backup counts as one without a checksum.
  std::fill(old.begin() + bf::kChecksumKindOffset, old.begin() + bf::kDateOffset, 0);
  cases.push_back({"written before the checksum, sound", old, 0});
  {
    Bytes b = old;
    // Keeps the first 21 bytes of this 4096-byte stretch and clears the other 4,075. Without a
    // checksum, it is the check of the restored file that has to notice.
    std::fill(b.begin() + static_cast<std::ptrdiff_t>(plainData + 333 + 21),
              b.begin() + static_cast<std::ptrdiff_t>(plainData + 333 + 4096), 0);
    cases.push_back({"written before the checksum, its free-space map zeroed", b, kDVERestoredFileDamaged});
  }

  const std::string damaged = dir.File("damaged.dveb");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written anew for each case, because the sound backup really does replace the file and the
    // next case must not find the original there.
    WriteWholeFile(FileOf(db), Bytes(5000, 'o'));
    WriteWholeFile(damaged, c.bytes);
    if (c.code == 0) {
      db->Restore(damaged, {});
      EXPECT_EQ(ReadWholeFile(FileOf(db)), original);
    } else {
      EXPECT_DVE_ERROR(db->Restore(damaged, {}), c.code);
      EXPECT_EQ(ReadWholeFile(FileOf(db)), Bytes(5000, 'o'));
    }
    EXPECT_EQ(TemporaryFiles(damaged), std::vector<std::string>{});
  }
}

// A block size of 2^31 - 1 in a small backup: the buffers stay within what
// the file can fill.
TEST_F(DatabaseBackupTest, AHugeBlockSizeAllocatesNoMoreThanTheBackupHolds) {
  TDVEDatabase* db = Filled("Huge", 50);
  const Bytes original = ReadWholeFile(FileOf(db));
  struct Case {
    TDVECompressionAlgorithm algorithm;
    bool cipher;
  };
  for (const Case c : {Case{acaNone, false}, Case{acaNone, true}, Case{acaZLIB, false}}) {
    SCOPED_TRACE(::testing::Message() << int{c.algorithm} << " " << c.cipher);
    TDVEBackupParamsEditor& params = db->BackupParams();
    params.SetCompressionAlgorithm(c.algorithm);
    params.SetBlockSize(0x7FFFFFFF);
    params.CryptoParams().SetCryptoAlgorithm(craNone);
    if (c.cipher) Encrypt(params.CryptoParams(), "big");
    const std::string backup = dir.File("huge.dveb");
    // Twice the file plus 1 MiB: for a file of 200,000 bytes that is 1,448,576, a tiny part of the
    // 2 GiB that a buffer of the stated block size would take.
    const int64_t bound = 2 * static_cast<int64_t>(original.size()) + (1 << 20);
    const int64_t peakBefore = DVEMemoryManager().MaxMemAllocated();
    const int64_t heldBefore = DVEMemoryManager().TotalMemAllocated();
    db->Backup(backup, {});
    // The maximum is a high-water mark that earlier work may already have pushed above this limit,
    // so the larger of the old peak and the memory held before plus the bound is allowed.
    EXPECT_LE(DVEMemoryManager().MaxMemAllocated(), std::max(peakBefore, heldBefore + bound));
    WriteWholeFile(FileOf(db), Bytes(10, 'z'));
    db->Restore(backup, {});
    EXPECT_EQ(ReadWholeFile(FileOf(db)), original);
    EXPECT_LE(DVEMemoryManager().MaxMemAllocated(), std::max(peakBefore, heldBefore + bound));
  }
}

TEST_F(DatabaseBackupTest, AnAbortKeepsThePreviousBackupAndTheDatabase) {
  TDVEDatabase* db = Filled("Abort", 200);
  // Small blocks split the work into many steps, so that progress is reported partway, where the
  // handler can stop it.
  db->BackupParams().SetBlockSize(4096);
  db->BackupParams().SetCompressionAlgorithm(acaBZIP);
  const std::string backup = dir.File("abort.dveb");
  db->Backup(backup, {});
  const Bytes previous = ReadWholeFile(backup);
  std::vector<TDVEDatabaseOperation> seen;
  db->OnProgress = [&](platform::TComponent* sender, double progress, TDVEDatabaseOperation operation, bool& abort) {
    EXPECT_EQ(sender, db);
    seen.push_back(operation);
    // A report at 0 is let through, so the operation is stopped after it has begun and not before
    // its first step.
    abort = progress > 0;
  };
  db->BackupParams().SetDescription(u"new");
  // The abort does not raise: the call returns normally. The new description would have changed
  // the bytes, so an equal file shows that the earlier backup was not replaced.
  db->Backup(backup, {});
  EXPECT_EQ(ReadWholeFile(backup), previous);
  EXPECT_EQ(seen.front(), dbopBackup);

  WriteWholeFile(FileOf(db), Bytes(3000, 'q'));
  seen.clear();
  // The handler is still assigned, so the restore is aborted in the same way, and the file must
  // keep its filler.
  db->Restore(backup, {});
  EXPECT_EQ(ReadWholeFile(FileOf(db)), Bytes(3000, 'q'));
  EXPECT_EQ(seen.front(), dbopRestore);
  EXPECT_EQ(TemporaryFiles(backup), std::vector<std::string>{});
}

TEST_F(DatabaseBackupTest, ARestoreIsRefusedWhileTheDatabaseIsInUse) {
  TDVEDatabase* db = Filled("InUse", 10);
  const std::string backup = dir.File("inuse.dveb");
  db->Backup(backup, {});
  TDVEDatabase* user = Make("InUseToo", FileOf(db));
  // A second component opens the same file, while the one that restores stays closed. The refusal
  // therefore concerns the use of the file, not the state of the component called.
  user->Open();
  const Bytes before = ReadWholeFile(FileOf(db));
  EXPECT_DVE_ERROR(db->Restore(backup, {}), 12166);
  EXPECT_EQ(ReadWholeFile(FileOf(db)), before);
  user->Close();

  db->Open();
  // Now the component itself is open, which is refused with a different error and for a backup as
  // well as for a restore.
  EXPECT_DB_ERROR(db->Restore(backup, {}), u"Cannot perform this operation on an open database 4");
  EXPECT_DB_ERROR(db->Backup(backup, {}), u"Cannot perform this operation on an open database 4");
  db->Close();
  db->Restore(backup, {});
  EXPECT_EQ(ReadWholeFile(FileOf(db)), before);
}

TEST_F(DatabaseBackupTest, AnUnfinishedCommitIsNeitherReplacedNorBackedUp) {
  TDVEDatabase* source = Filled("Journal", 10);
  const std::string backup = dir.File("journal.dveb");
  source->Backup(backup, {});
  const std::string path = dir.File("unfinished.adb");
  testing::LeaveUnfinishedCommit(path);
  // Both files are kept for comparison: the journal belongs to the database file's present state,
  // so replacing the file or removing the journal would break up the pair that a recovery needs.
  const Bytes file = ReadWholeFile(path);
  const Bytes journal = ReadWholeFile(TDVEJournal::PathOf(path));
  TDVEDatabase* db = Make("Unfinished", path);
  EXPECT_DVE_ERROR(db->Restore(backup, {}), 50036);
  db->SetReadOnly(true);  // reading the table list must not put the commit back
  EXPECT_DVE_ERROR(db->Backup(dir.File("other.dveb"), {}), 50036);
  EXPECT_EQ(ReadWholeFile(path), file);
  EXPECT_EQ(ReadWholeFile(TDVEJournal::PathOf(path)), journal);
  // The refusal comes before anything appears under the backup's name, so no partial backup can be
  // mistaken for a good one.
  EXPECT_FALSE(std::filesystem::exists(dir.File("other.dveb")));
}

TEST_F(DatabaseBackupTest, ARefusedRenameLeavesTheDatabaseAndNoNewFile) {
  TDVEDatabase* db = Filled("Rename", 10);
  const std::string backup = dir.File("rename.dveb");
  db->Backup(backup, {});
  WriteWholeFile(FileOf(db), Bytes(700, 'r'));
  platform::testing::TFaultInjectionFileSystem fs;
  // Put in place after the fixture's files are written, so the failing rename is the first one the
  // restore makes. Until the scope ends, the platform's file calls go through this file system.
  platform::TActiveFileSystemScope scope(fs);
  fs.FailRename(1);
  EXPECT_DVE_ERROR(db->Restore(backup, {}), kDVEReplaceFileErrorCode);
  // The restored data takes the database's place by a rename at the end, so when that fails the
  // old file is still whole, and the temporary file must be cleared away.
  EXPECT_EQ(ReadWholeFile(FileOf(db)), Bytes(700, 'r'));
  EXPECT_EQ(TemporaryFiles(backup), std::vector<std::string>{});
}

}  // namespace
}  // namespace dve

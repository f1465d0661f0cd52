// The database component's backup file: writing a disk database into one
// "DVEB" file, rebuilding the database file from it, and the questions a
// caller asks of such a file. Offsets are DVEBackupFormat.h's. A damaged
// backup is outside data: every size it states is checked against what the
// file holds before anything is allocated or written for it.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/DVEBackupFormat.h"
#include "engine/components/DVEDatabase.h"
#include "engine/components/DVEFileReplacement.h"
#include "engine/foundation/DVECompressedBlocks.h"
#include "engine/foundation/DVECrypto.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/foundation/DVETypesText.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/storage/DVEDatabaseCheck.h"
#include "engine/storage/DVEDatabaseData.h"
#include "engine/storage/DVEDiskDatabase.h"
#include "platform/db/DBError.h"
#include "platform/os/Clock.h"
#include "platform/os/Files.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

namespace {

namespace bf = backupformat;

constexpr char16_t kNotSupported[] = u"Error - operation is not supported";
constexpr char16_t kBackupMissing[] = u"Error - backup file does not exists";
constexpr char16_t kInvalidBackup[] = u"Error - invalid backup file";
constexpr char16_t kInvalidCrypto[] = u"Error - invalid crypto parameters for the backup file";
constexpr char16_t kEmptyName[] = u"Error - backup file name is empty";

// The backup file as the caller names it: the ANSI name when given.
struct TBackupName {
  std::string Ansi;
  std::u16string Wide;

  bool Empty() const { return Ansi.empty() && Wide.empty(); }
  std::string SystemPath() const {
    return !Ansi.empty() ? DVEAnsiFileNameToSystem(Ansi) : DVEWideFileNameToSystem(Wide);
  }
  std::unique_ptr<TDVEFileStream> Open(uint16_t mode) const {
    return !Ansi.empty() ? std::make_unique<TDVEFileStream>(Ansi, mode) : std::make_unique<TDVEFileStream>(Wide, mode);
  }
};

// The header's fields, read from its 306 bytes.
struct THeader {
  uint8_t Bytes[bf::kHeaderSize] = {};

  bool SignatureValid() const { return std::memcmp(Bytes + bf::kSignatureOffset, bf::kSignature, 4) == 0; }
  int32_t BlockSize() const { return platform::GetI32(Bytes + bf::kBlockSizeOffset); }
  uint8_t CompressionAlgorithm() const { return Bytes[bf::kCompressionAlgorithmOffset]; }
  uint8_t CompressionMode() const { return Bytes[bf::kCompressionModeOffset]; }
  uint8_t CryptoAlgorithm() const { return Bytes[bf::kCryptoAlgorithmOffset]; }
  uint8_t CryptoMode() const { return Bytes[bf::kCryptoModeOffset]; }
  bool Encrypted() const { return CryptoAlgorithm() != craNone; }
  bool EncryptedByPassword() const { return Bytes[bf::kCryptoAskPasswordOffset] != 0; }
  TDVECryptoHeader CryptoHeader() const { return TDVECryptoHeader::FromBytes(Bytes + bf::kCryptoHeaderOffset); }
  double Date() const { return platform::GetF64(Bytes + bf::kDateOffset); }
  int64_t FileSize() const { return platform::GetI64(Bytes + bf::kFileSizeOffset); }
  int32_t TableCount() const { return platform::GetI32(Bytes + bf::kTableCountOffset); }
  int32_t DescriptionLength() const { return platform::GetI32(Bytes + bf::kDescriptionLengthOffset); }
  int32_t DescriptionBlockSize() const { return platform::GetI32(Bytes + bf::kDescriptionBlockSizeOffset); }
  void DecryptTail(const TDVECryptoInfo& crypto) {
    DVEDecryptBuffer(crypto, Bytes + bf::kEncryptedPartOffset, bf::kEncryptedPartSize);
  }
};

[[noreturn]] void InvalidBackup() {
  platform::DatabaseError(kInvalidBackup);
}

// The crypto settings a backup is read with: the backup's own cipher and
// mode, the caller's key or password.
TDVECryptoInfo ReadingCrypto(const TDVEBackupParamsEditor& params, const THeader& header) {
  TDVECryptoInfo crypto = params.CryptoParams().GetCryptoParams();
  crypto.CryptoAlgorithm = header.CryptoAlgorithm();
  crypto.CryptoMode = header.CryptoMode();
  return crypto;
}

// The sizes the (decrypted) header states must fit the file of fileSize
// bytes before anything is allocated from them.
void CheckHeaderBounds(const THeader& header, int64_t fileSize) {
  const int64_t blockSize = header.DescriptionBlockSize();
  if (blockSize < 0 || blockSize > fileSize - bf::kHeaderSize) InvalidBackup();
  const int64_t length = header.DescriptionLength();
  if (length < 0 || length > std::max<int64_t>(0, blockSize - 4)) InvalidBackup();
  if (header.FileSize() < 0) InvalidBackup();
  // Without compression the data section is the database file, byte for
  // byte (encrypted in place or not).
  if (header.CompressionAlgorithm() == acaNone && header.FileSize() != fileSize - bf::kHeaderSize - blockSize)
    InvalidBackup();
}

// The progress relay of the data section; remembers an abort.
TDVEProgressEvent ProgressRelay(TDVEDatabase& db, TDVEDatabaseOperation operation, bool& aborted) {
  if (!db.OnProgress) return nullptr;
  return [&db, operation, &aborted](platform::TStream*, double percentDone, bool& abort) {
    db.DoDatabaseProgress(operation, abort, percentDone);
    if (abort) aborted = true;
  };
}

// The CRC-32 of a stream's bytes from its start, read a piece at a time;
// the position is left at the start.
uint32_t StreamCRC(platform::TStream& stream, int32_t nativeErrorCode) {
  constexpr int64_t kPiece = int64_t{1} << 20;
  const int64_t size = stream.Size();
  TDVEMemoryBlock piece(std::clamp<int64_t>(size, 1, kPiece));
  stream.Seek(0, platform::soBeginning);
  uint32_t crc = 0;
  for (int64_t done = 0; done < size;) {
    const auto n = static_cast<int32_t>(std::min(kPiece, size - done));
    DVEReadBufferFromStream(piece.data(), n, stream, nativeErrorCode);
    crc = DVECalcBufferCRC32(crc, piece.data(), n);
    done += n;
  }
  stream.Seek(0, platform::soBeginning);
  return crc;
}

void ReadHeader(TDVEFileStream& file, THeader& header, int32_t nativeErrorCode) {
  file.Seek(0, platform::soBeginning);
  DVEReadBufferFromStream(header.Bytes, bf::kHeaderSize, file, nativeErrorCode);
}

}  // namespace

void TDVEDatabase::Backup(const std::string& backupFileName, const std::u16string& backupFileNameUnicode) {
  CheckClosed();
  const TBackupName name{backupFileName, backupFileNameUnicode};
  if (name.Empty()) throw EDVEException(11745, kEmptyName);
  if (FInMemory || FTemporary) platform::DatabaseError(kNotSupported);
  const TDVEBackupParamsEditor& params = *FBackupParams;
  const TDVECryptoInfo crypto = params.CryptoParams().GetCryptoParams();
  TDVEWideStringList tables;
  {
    // The table list is read without writing: a read-write open would cut
    // what lies beyond the last page and leave a journal, and the backup
    // would not hold the bytes that were there.
    const bool readOnly = FReadOnly;
    FReadOnly = true;
    platform::TScopeExit back([&] { FReadOnly = readOnly; });
    GetTablesList(&tables);
  }
  RefuseUnfinishedCommit();

  THeader header;
  std::memcpy(header.Bytes + bf::kSignatureOffset, bf::kSignature, 4);
  platform::PutI32(header.Bytes + bf::kBlockSizeOffset, params.BlockSize());
  header.Bytes[bf::kCompressionAlgorithmOffset] = params.CompressionAlgorithm();
  header.Bytes[bf::kCompressionModeOffset] = params.CompressionMode();
  TDVECryptoHeader cryptoHeader{};
  DVEMakeCryptoHeader(crypto, cryptoHeader);
  cryptoHeader.ToBytes(header.Bytes + bf::kCryptoHeaderOffset);
  platform::PutI32(header.Bytes + bf::kTableCountOffset, tables.Count());
  platform::PutI32(header.Bytes + bf::kDescriptionLengthOffset, static_cast<int32_t>(params.Description().size() * 2));

  // Others may read the database file meanwhile, but not write it.
  std::unique_ptr<TDVEFileStream> database =
      !FDatabaseFileNameUnicode.empty()
          ? std::make_unique<TDVEFileStream>(FDatabaseFileNameUnicode,
                                             platform::fmOpenRead | platform::fmShareDenyWrite)
          : std::make_unique<TDVEFileStream>(FDatabaseFileNameAnsi, platform::fmOpenRead | platform::fmShareDenyWrite);
  platform::PutF64(header.Bytes + bf::kDateOffset, platform::Now());
  platform::PutI64(header.Bytes + bf::kFileSizeOffset, database->Size());
  // The room the crypto header leaves: a restore knows the bytes it must
  // give back, whatever blocks the data section holds.
  header.Bytes[bf::kChecksumKindOffset] = bf::kChecksumCRC32;
  platform::PutU32(header.Bytes + bf::kChecksumOffset, StreamCRC(*database, 11353));

  TDVEMemoryStream description;
  DVESaveWideStringToStream(params.Description(), description, 11353);
  tables.SaveToStream(description);
  const auto blockSize = static_cast<int32_t>(description.Size());
  platform::PutI32(header.Bytes + bf::kDescriptionBlockSizeOffset, blockSize);
  if (header.Encrypted()) {
    DVEEncryptBuffer(crypto, header.Bytes + bf::kEncryptedPartOffset, bf::kEncryptedPartSize);
    if (blockSize > 0) DVEEncryptBuffer(crypto, description.Buffer(), blockSize);
  }

  TDVEReplacementFile replacement(name.SystemPath());
  TDVEFileStream backup(replacement.WidePath(), platform::fmCreate);
  DVEWriteBufferToStream(header.Bytes, bf::kHeaderSize, backup, 11353);
  DVEWriteBufferToStream(description.Buffer(), blockSize, backup, 11353);
  bool aborted = false;
  SaveStreamToBackupStream(crypto, params.CompressionAlgorithm(), params.CompressionMode(), params.BlockSize(),
                           *database, backup, ProgressRelay(*this, dbopBackup, aborted));
  if (aborted) return;  // the previous backup stays; the new one goes
  replacement.ReplaceTarget(&backup);
}

void TDVEDatabase::Restore(const std::string& backupFileName, const std::u16string& backupFileNameUnicode) {
  CheckClosed();
  const TBackupName name{backupFileName, backupFileNameUnicode};
  if (name.Empty()) throw EDVEException(11746, kEmptyName);
  if (FInMemory || FTemporary) platform::DatabaseError(kNotSupported);
  if (!platform::FileExists(name.SystemPath())) platform::DatabaseError(kBackupMissing);

  std::unique_ptr<TDVEFileStream> backup = name.Open(platform::fmOpenRead | platform::fmShareDenyWrite);
  const int64_t backupSize = backup->Size();
  if (backupSize < bf::kHeaderSize) InvalidBackup();
  THeader header;
  ReadHeader(*backup, header, 11356);
  if (!header.SignatureValid()) InvalidBackup();
  const TDVECryptoInfo crypto = ReadingCrypto(*FBackupParams, header);
  if (header.Encrypted()) {
    if (!DVECheckCryptoHeader(header.CryptoHeader(), crypto)) platform::DatabaseError(kInvalidCrypto);
    header.DecryptTail(crypto);
  }
  CheckHeaderBounds(header, backupSize);

  // The database file is replaced only when nobody has it open and no
  // commit of it is left unfinished.
  if (FileInUse()) throw DatabaseInUseError();
  RefuseUnfinishedCommit();
  const std::string path = SystemFileName();
  if (path.empty()) platform::DatabaseError(kNotSupported);

  backup->Seek(bf::kHeaderSize + int64_t{header.DescriptionBlockSize()}, platform::soBeginning);
  TDVEReplacementFile replacement(path);
  TDVEFileStream restored(replacement.WidePath(), platform::fmCreate);
  bool aborted = false;
  LoadStreamFromBackupStream(crypto, header.CompressionAlgorithm(), header.CompressionMode(), header.BlockSize(),
                             *backup, restored, ProgressRelay(*this, dbopRestore, aborted), header.FileSize());
  if (aborted) return;  // the database file stays as it was
  if (restored.Size() != header.FileSize()) InvalidBackup();
  const std::u16string shownBackup = name.Ansi.empty() ? name.Wide : platform::AnsiToWide(name.Ansi);
  if (header.Bytes[bf::kChecksumKindOffset] == bf::kChecksumCRC32) {
    if (StreamCRC(restored, 11356) != platform::GetU32(header.Bytes + bf::kChecksumOffset))
      throw EDVEException(kDVEBackupChecksumMismatch,
                          u"Error - backup file '%s' is damaged: the database file it gives back does not have the "
                          u"checksum the backup recorded; the database file was not changed",
                          {shownBackup});
  } else {
    // A backup of before the checksum: the file it gave back is checked
    // as a database before it replaces anything.
    const std::vector<std::string> problems = CheckRestoredFile(replacement.WidePath());
    if (!problems.empty()) {
      std::u16string found;
      for (size_t i = 0; i < problems.size() && i < 10; ++i)
        found += (i == 0 ? u"" : u"; ") + platform::AnsiToWide(problems[i]);
      if (problems.size() > 10) found += u"; ...";
      throw EDVEException(kDVERestoredFileDamaged,
                          u"Error - backup file '%s' has no checksum, and the database file it gives back is damaged "
                          u"(%d problems: %s); the database file was not changed",
                          {shownBackup, static_cast<int32_t>(problems.size()), found});
    }
  }
  if (FileInUse()) throw DatabaseInUseError();
  const std::unique_ptr<platform::TFile> lock = DVELockFileForReplacement(path, [&] { return DatabaseInUseError(); });
  replacement.ReplaceTarget(&restored);
}

std::vector<std::string> TDVEDatabase::CheckRestoredFile(const std::u16string& path) {
  TDVEDatabase restored(nullptr);
  restored.SetSession(FSession);
  std::string name;
  DVEMakeTemporaryObjectName("RestoredDatabase", name);
  restored.SetDatabaseName(name);
  restored.SetDatabaseFileNameUnicode(path);
  restored.CryptoParams().Assign(FCryptoParams.get());
  restored.SetReadOnly(true);
  restored.SetExclusive(false);
  try {
    restored.Open();
  } catch (const EDVEException& e) {
    // Under another key than the one held, nothing can be checked.
    if (e.NativeError == 10712) return {};
    return {platform::WideToAnsi(e.Message())};
  } catch (const std::exception& e) {
    return {e.what()};
  }
  std::vector<std::string> problems;
  try {
    auto* data = dynamic_cast<TDVEDiskDatabaseData*>(restored.Handle()->GetDatabaseData());
    if (data == nullptr) throw EDVEException(12308, u"Nil pointer occured");
    problems = DVECheckDiskDatabase(*data, restored.Handle()->SessionID);
  } catch (const std::exception& e) {
    problems.push_back(e.what());
  }
  restored.Close();
  return problems;
}

TDVEBackupInfo TDVEDatabase::GetBackupInfo(const std::string& backupFileName, TDVEWideStringList* tables,
                                           const std::u16string& backupFileNameUnicode) {
  const TBackupName name{backupFileName, backupFileNameUnicode};
  if (name.Empty()) throw EDVEException(11747, kEmptyName);
  if (!platform::FileExists(name.SystemPath())) platform::DatabaseError(kBackupMissing);
  std::unique_ptr<TDVEFileStream> backup = name.Open(platform::fmOpenRead | platform::fmShareDenyNone);
  const int64_t backupSize = backup->Size();
  if (backupSize < bf::kHeaderSize) InvalidBackup();
  THeader header;
  ReadHeader(*backup, header, 11356);
  if (!header.SignatureValid()) InvalidBackup();

  TDVEBackupInfo info;
  info.Encrypted = header.Encrypted();
  info.EncryptedByPassword = header.EncryptedByPassword();
  const TDVECryptoInfo crypto = ReadingCrypto(*FBackupParams, header);
  if (info.Encrypted) {
    if (!DVECheckCryptoHeader(header.CryptoHeader(), crypto)) return info;
    header.DecryptTail(crypto);
  }
  CheckHeaderBounds(header, backupSize);
  const int32_t blockSize = header.DescriptionBlockSize();
  if (blockSize > 0) {
    TDVEMemoryStream block;
    block.SetSize(blockSize);
    backup->Seek(bf::kHeaderSize, platform::soBeginning);
    DVEReadBufferFromStream(block.Buffer(), blockSize, *backup, 11357);
    if (info.Encrypted) DVEDecryptBuffer(crypto, block.Buffer(), blockSize);
    block.Seek(0, platform::soBeginning);
    DVELoadWideStringFromStream(info.Description, block, 11357);
    if (tables != nullptr) {
      if (block.Position() < block.Size())
        tables->LoadFromStream(block);
      else
        tables->Clear();
    }
  }
  info.TableCount = header.TableCount();
  info.Date = header.Date();
  info.FileSize = header.FileSize();
  return info;
}

bool TDVEDatabase::IsVivadozudBackupFile(const std::string& backupFileName,
                                         const std::u16string& backupFileNameUnicode) {
  const TBackupName name{backupFileName, backupFileNameUnicode};
  if (name.Empty() || !platform::FileExists(name.SystemPath())) return false;
  try {
    std::unique_ptr<TDVEFileStream> backup = name.Open(platform::fmOpenRead | platform::fmShareDenyNone);
    if (backup->Size() < bf::kHeaderSize) return false;
    THeader header;
    ReadHeader(*backup, header, 11356);
    return header.SignatureValid();
  } catch (const EDVEException&) {
    return false;  // a file that cannot be opened or read is no backup to its reader
  }
}

bool TDVEDatabase::IsVivadozudBackupFileCryptoParamsValid(const std::string& backupFileName,
                                                          const std::u16string& backupFileNameUnicode) {
  const TBackupName name{backupFileName, backupFileNameUnicode};
  if (name.Empty() || !platform::FileExists(name.SystemPath())) return false;
  THeader header;
  try {
    std::unique_ptr<TDVEFileStream> backup = name.Open(platform::fmOpenRead | platform::fmShareDenyNone);
    if (backup->Size() < bf::kHeaderSize) return false;
    ReadHeader(*backup, header, 11356);
  } catch (const EDVEException&) {
    return false;  // as IsVivadozudBackupFile: unreadable is no backup
  }
  if (!header.SignatureValid()) return false;
  if (!header.Encrypted()) return true;
  return DVECheckCryptoHeader(header.CryptoHeader(), ReadingCrypto(*FBackupParams, header));
}

}  // namespace dve

#include "container/CFSFileCtrl.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "container/CFSDisk.h"
#include "container/CFSLayout.h"
#include "platform/os/Files.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Encoding.h"

namespace cfs {

namespace L = layout;

void CFSRaise(const std::string& ansiMessage) {
  throw platform::Exception(platform::AnsiToWide(ansiMessage));
}

std::string CFSQuoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

namespace {

constexpr int64_t kHugeCopyChunk = 524288;
constexpr int64_t kFileCopyChunk = 61440;
constexpr int64_t kStubSearchChunk = 65535;
// Bound on the search for a free part-file name.
constexpr int kMaxPartNameTries = 100000;

[[noreturn]] void RaiseLastOSError() {
  const uint32_t code = platform::FileLastError();
  throw platform::EOSError(u"System Error.  Code: " + platform::AnsiToWide(std::to_string(code)) + u".\r\n" +
                           platform::SystemErrorMessage(code));
}

// What a part header says, or ok false when it is missing or damaged.
struct PartHeader {
  bool ok = false;
  int64_t partSize = 0;
  std::string nextName;
};

// A next-part name must be a plain file name in the chain's folder.
bool ValidNextName(const std::string& name) {
  return name != "." && name != ".." && name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

// Whether next is the name the part-naming rule gives the part at index
// (1 for the second): the first part's file name followed by a decimal
// number, never below the index and above the number of the part before
// (number holds it, 0 for the first part). Any other name is damage: it
// could name another container or any file beside the chain.
bool IsRuleName(const std::string& firstName, const std::string& next, size_t index, int64_t& number) {
  if (next.size() <= firstName.size() || next.compare(0, firstName.size(), firstName) != 0) return false;
  const std::string digits = next.substr(firstName.size());
  if (digits.size() > 18 || digits[0] == '0' || digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const int64_t n = std::stoll(digits);
  if (n < static_cast<int64_t>(index) || n <= number) return false;
  number = n;
  return true;
}

PartHeader DecodePartHeader(const uint8_t* h, int32_t got) {
  PartHeader r;
  if (got < L::kPartHeaderSize || std::memcmp(h, L::kPartSignature, 8) != 0) return r;
  r.partSize = platform::GetI64(h + L::kPartSizeOffset);
  // Checked before any arithmetic: a part below the smallest size maps no
  // position, and the most negative sizes would overflow.
  if (r.partSize < L::kPartHeaderSize + L::kMinPartDataSize) return r;
  const char* name = reinterpret_cast<const char*>(h + L::kPartNextNameOffset);
  const auto len = static_cast<size_t>(std::find(name, name + L::kPartNextNameSize, '\0') - name);
  if (len >= static_cast<size_t>(L::kPartNextNameSize)) return r;
  r.nextName.assign(name, len);
  r.ok = ValidNextName(r.nextName);
  return r;
}

PartHeader ReadPartHeaderAt(TCFSAbstractFile& f, int64_t at) {
  uint8_t h[L::kPartHeaderSize];
  const int64_t keep = f.Position();
  PartHeader r;
  if (f.Seek(at, kFromBeginning) == at) r = DecodePartHeader(h, f.Read(h, L::kPartHeaderSize));
  f.Seek(keep, kFromBeginning);
  return r;
}

void EncodePartHeader(uint8_t* h, int64_t partSize, const std::string& nextName) {
  std::memset(h, 0, L::kPartHeaderSize);
  std::memcpy(h, L::kPartSignature, 8);
  platform::PutI64(h + L::kPartSizeOffset, partSize);
  if (nextName.size() > static_cast<size_t>(L::kPartNameMaxLength))
    CFSRaise("TCFSHugeFile - part file name is too long: " + nextName);
  std::memcpy(h + L::kPartNextNameOffset, nextName.data(), nextName.size());
}

// Writes a new next name into the header at `at`, keeping the rest.
bool RewriteNextName(TCFSAbstractFile& f, int64_t at, const std::string& nextName) {
  uint8_t h[L::kPartHeaderSize];
  const int64_t keep = f.Position();
  bool ok = false;
  if (f.Seek(at, kFromBeginning) == at && f.Read(h, L::kPartHeaderSize) == L::kPartHeaderSize &&
      nextName.size() <= static_cast<size_t>(L::kPartNameMaxLength)) {
    std::memset(h + L::kPartNextNameOffset, 0, L::kPartNextNameSize);
    std::memcpy(h + L::kPartNextNameOffset, nextName.data(), nextName.size());
    ok = f.Seek(at, kFromBeginning) == at && f.Write(h, L::kPartHeaderSize) == L::kPartHeaderSize;
  }
  f.Seek(keep, kFromBeginning);
  return ok;
}

// Every occurrence of what in text replaced by with, letter case ignored.
std::string ReplaceIgnoringCase(const std::string& text, const std::string& what, const std::string& with) {
  if (what.empty()) return text;
  const std::string upperText = platform::UpperCaseAnsi(text);
  const std::string upperWhat = platform::UpperCaseAnsi(what);
  if (upperText.size() != text.size() || upperWhat.size() != what.size()) return text;
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (upperText.compare(i, upperWhat.size(), upperWhat) == 0) {
      out += with;
      i += what.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------- abstract

TCFSAbstractFile::TCFSAbstractFile(std::string fileName, bool readOnly, bool exclusive)
    : FExclusive(exclusive), FReadOnly(readOnly), FFileName(std::move(fileName)) {}

void TCFSAbstractFile::SetExclusive(bool value) {
  FExclusive = value;
}
void TCFSAbstractFile::SetPosition(int64_t value) {
  Seek(value, kFromBeginning);
}
int64_t TCFSAbstractFile::GetPosition() {
  return Seek(0, kFromCurrent);
}
void TCFSAbstractFile::SetReadOnly(bool value) {
  FReadOnly = value;
}

int64_t TCFSAbstractFile::GetSize() {
  const int64_t pos = Seek(0, kFromCurrent);
  const int64_t size = Seek(0, kFromEnd);
  Seek(pos, kFromBeginning);
  return size;
}

void TCFSAbstractFile::ReadBuffer(void* buffer, int32_t count) {
  if (count != 0 && Read(buffer, count) != count) CFSRaise("TCFSAbstractFile.ReadBuffer - Stream read error");
}

void TCFSAbstractFile::WriteBuffer(const void* buffer, int32_t count) {
  if (count != 0 && Write(buffer, count) != count) CFSRaise("TCFSAbstractFile.WriteBuffer - Stream write error");
}

int64_t TCFSAbstractFile::CopyFrom(TCFSAbstractFile& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  CopyInChunks(source, *this, count, kFileCopyChunk);
  return count;
}

void TCFSAbstractFile::Reopen() {
  const int64_t pos = Position();
  Close();
  Open(false);
  SetPosition(pos);
}

// ---------------------------------------------------------------- disk file

TCFSDiskFile::TCFSDiskFile(std::string fileName, bool readOnly, bool exclusive)
    : TCFSAbstractFile(std::move(fileName), readOnly, exclusive) {}

TCFSDiskFile::~TCFSDiskFile() {
  Close();
}

void TCFSDiskFile::SetExclusive(bool value) {
  if (value == FExclusive) return;
  FExclusive = value;
  if (IsOpen()) Reopen();
}

void TCFSDiskFile::SetReadOnly(bool value) {
  if (value == FReadOnly) return;
  FReadOnly = value;
  if (IsOpen()) Reopen();
}

bool TCFSDiskFile::Open(bool create) {
  Close();
  const auto share = FExclusive ? platform::TFileShare::None : platform::TFileShare::ReadWrite;
  const std::string path = OsPath(FileName());
  platform::TFileSystem& fs = platform::ActiveFileSystem();
  FFile = create ? fs.CreateAlways(path, share) : fs.OpenExisting(path, !FReadOnly, share);
  if (!FFile) return false;
  FPosition = 0;
  FFile->AdviseRandomAccess();
  return true;
}

void TCFSDiskFile::Close() {
  if (!FFile) return;
  FFile->Sync();
  FFile->Close();
  FFile.reset();
}

void TCFSDiskFile::FlushBuffers() {
  if (FFile) FFile->Sync();
}

int32_t TCFSDiskFile::Read(void* buffer, int32_t count) {
  if (!FFile || count <= 0) return 0;
  const int64_t n = FFile->ReadAt(FPosition, buffer, count);
  if (n < 0) return 0;
  FPosition += n;
  return static_cast<int32_t>(n);
}

int64_t TCFSDiskFile::Seek(int64_t offset, uint16_t origin) {
  if (!FFile) return -1;
  int64_t base = 0;
  if (origin == kFromCurrent) base = FPosition;
  if (origin == kFromEnd) base = FFile->Size();
  if (base < 0 || base + offset < 0) return -1;
  FPosition = base + offset;
  return FPosition;
}

int32_t TCFSDiskFile::Write(const void* buffer, int32_t count) {
  if (!FFile) return 0;
  if (count == 0) {
    FFile->Truncate(FPosition);
    return 0;
  }
  if (count < 0 || !FFile->WriteAt(FPosition, buffer, count)) return 0;
  FPosition += count;
  return count;
}

void TCFSDiskFile::SetSize(int64_t value) {
  if (!FFile || !FFile->Truncate(value)) RaiseLastOSError();
  FPosition = value;
}

// ---------------------------------------------------------------- memory file

TCFSMemoryFile::TCFSMemoryFile(std::string fileName, bool readOnly, bool exclusive)
    : TCFSAbstractFile(std::move(fileName), readOnly, exclusive) {}

bool TCFSMemoryFile::Open(bool create) {
  if (!create) CFSRaise("TCFSMemoryFile.Open - File cannot be open, only creation is available.");
  FStream = std::make_unique<platform::TMemoryStream>();
  return true;
}

void TCFSMemoryFile::Close() {
  FStream.reset();
}

int32_t TCFSMemoryFile::Read(void* buffer, int32_t count) {
  return FStream ? FStream->Read(buffer, count) : 0;
}

int32_t TCFSMemoryFile::Write(const void* buffer, int32_t count) {
  return FStream ? FStream->Write(buffer, count) : 0;
}

int64_t TCFSMemoryFile::Seek(int64_t offset, uint16_t origin) {
  if (!FStream || origin > kFromEnd) return -1;
  return FStream->Seek(offset, static_cast<platform::TSeekOrigin>(origin));
}

void TCFSMemoryFile::SetSize(int64_t value) {
  if (!FStream) CFSRaise("TCFSMemoryFile.SetSize - File is not open.");
  FStream->SetSize(value);
  FStream->Seek(value, platform::soBeginning);
}

// ---------------------------------------------------------------- huge file

TCFSHugeFile::TCFSHugeFile(std::string fileName, TCFSFileMode mode, int64_t partitionSize)
    : FFileName(std::move(fileName)), FExclusive(mode.Exclusive), FReadOnly(mode.ReadOnly), FInMemory(mode.InMemory) {
  int64_t size = partitionSize == -1 ? GetDriveMaxFileSize(FFileName) : partitionSize;
  if (size <= 0) size = 2147483647;
  FPartitionSize = size;
  FRuleSize = size;
  FPartitionDataSize = size - L::kPartHeaderSize;
  if (FPartitionDataSize < L::kMinPartDataSize)
    CFSRaise("File part size is too small. Minimal part size is " +
             std::to_string(L::kPartHeaderSize + L::kMinPartDataSize));
}

TCFSHugeFile::~TCFSHugeFile() {
  FInMemory = false;
  Close();
  FParts.clear();
}

TCFSHugeFile::Location TCFSHugeFile::Locate(int64_t position) const {
  const int64_t q = position + FStubSize;
  Location at{static_cast<size_t>(q / FPartitionDataSize), q % FPartitionDataSize, 0};
  if (at.part == 0) at.offset = position;
  at.filePosition = L::kPartHeaderSize + at.offset + (at.part == 0 ? FStubSize : 0);
  return at;
}

int64_t TCFSHugeFile::RoomInPart(const Location& at) const {
  return FPartitionDataSize - at.offset - (at.part == 0 ? FStubSize : 0);
}

std::unique_ptr<TCFSAbstractFile> TCFSHugeFile::MakePart(const std::string& name) const {
  if (FInMemory) return std::make_unique<TCFSMemoryFile>(name, FReadOnly, FExclusive);
  return std::make_unique<TCFSDiskFile>(name, FReadOnly, FExclusive);
}

bool TCFSHugeFile::Open(bool create, bool ignoreErrors) {
  return InternalOpen(FFileName, create, ignoreErrors);
}

bool TCFSHugeFile::InternalOpen(const std::string& name, bool create, bool ignoreErrors) {
  if (FIsFileOpen) CFSRaise("TCFSHugeFile.InternalOpen - File is already open.");
  bool result;
  if (FInMemory && !FParts.empty() && !create) {
    result = true;
  } else {
    if (!FParts.empty()) CFSRaise("TCFSHugeFile.InternalOpen - File was not closed.");
    if (create) {
      DeleteFile();
      FStubSize = 0;
      FPartitionSize = FRuleSize;
      FPartitionDataSize = FRuleSize - L::kPartHeaderSize;
      FCreated = true;
      FChainDamaged = false;
      result = AddPartFile();
      FSize = 0;
    } else {
      FCreated = false;
      const bool chain = OpenPartFiles(name);
      FChainDamaged = !chain;
      result = (chain || ignoreErrors) && !FParts.empty();
      FSize = 0;
      if (result) {
        for (auto& part : FParts) FSize += std::min(part->Size(), FPartitionSize) - L::kPartHeaderSize;
        FSize -= FStubSize;
        if (FSize < 0) FSize = 0;
      }
    }
  }
  FPosition = 0;
  FIsFileOpen = result;
  return result;
}

bool TCFSHugeFile::OpenPartFiles(const std::string& name) {
  const std::string folder = ExtractFilePath(name);
  const std::string firstName = ExtractFileName(name);
  std::string current = firstName;
  std::set<std::string> seen;
  int64_t number = 0;
  for (;;) {
    // A chain that names a part again would be walked for ever.
    if (!seen.insert(current).second) return false;
    const std::string path = folder + current;
    std::unique_ptr<TCFSAbstractFile> part;
    if (FInMemory) {
      TCFSDiskFile disk(path, true, false);
      if (disk.Open(false)) {
        part = std::make_unique<TCFSMemoryFile>(path, FReadOnly, FExclusive);
        part->Open(true);
        part->CopyFrom(disk, 0);
        part->SetPosition(0);
        disk.Close();
      }
    } else {
      part = std::make_unique<TCFSDiskFile>(path, FReadOnly, FExclusive);
      if (!part->Open(false)) part.reset();
    }
    if (!part) return false;
    FParts.push_back(std::move(part));
    TCFSAbstractFile& f = *FParts.back();
    const bool first = FParts.size() == 1;
    if (first) {
      FindStub(f);
      f.SetPosition(FStubSize);
    }
    uint8_t h[L::kPartHeaderSize];
    const int32_t got = f.Read(h, L::kPartHeaderSize);
    const PartHeader header = DecodePartHeader(h, got);
    if (first && header.ok) {
      FPartitionSize = header.partSize;
      FPartitionDataSize = header.partSize - L::kPartHeaderSize;
    }
    // A part size below the smallest one would make every position unmappable.
    if (!header.ok || FPartitionDataSize < L::kMinPartDataSize) {
      FParts.pop_back();
      return false;
    }
    const int64_t fileSize = f.Size();
    if (fileSize > FPartitionSize) return false;
    if (fileSize < FPartitionSize && !header.nextName.empty()) return false;
    if (header.nextName.empty()) return true;
    if (!IsRuleName(firstName, header.nextName, FParts.size(), number)) return false;
    current = header.nextName;
  }
}

void TCFSHugeFile::FindStub(TCFSAbstractFile& part) {
  FStubSize = 0;
  const int64_t fileSize = part.Size();
  std::vector<uint8_t> chunk(static_cast<size_t>(kStubSearchChunk));
  uint8_t probe[L::kPartHeaderSize + 8];
  // Chunks overlap by three bytes, so that a signature across two chunks is
  // found as well.
  for (int64_t start = 0; start < fileSize; start += kStubSearchChunk - 3) {
    part.SetPosition(start);
    const int32_t got = part.Read(chunk.data(), static_cast<int32_t>(chunk.size()));
    for (int32_t i = 0; i + 4 <= got; ++i) {
      if (std::memcmp(chunk.data() + i, L::kPartSignature, 4) != 0) continue;
      const int64_t at = start + i;
      if (fileSize - at < L::kPartHeaderSize + 8) continue;
      const int64_t keep = part.Position();
      part.SetPosition(at);
      const bool pass = part.Read(probe, sizeof probe) == static_cast<int32_t>(sizeof probe) &&
                        std::memcmp(probe, L::kPartSignature, 8) == 0 &&
                        std::memcmp(probe + L::kPartHeaderSize, L::kContainerSignature, 8) == 0;
      part.SetPosition(keep);
      if (pass) {
        FStubSize = at;
        part.SetPosition(0);
        return;
      }
    }
    if (got < static_cast<int32_t>(chunk.size())) break;
  }
  part.SetPosition(0);
}

std::string TCFSHugeFile::NewPartName() const {
  if (FParts.empty()) return FFileName;
  int64_t number = static_cast<int64_t>(FParts.size());
  for (int tries = 0; tries < kMaxPartNameTries; ++tries, ++number) {
    const std::string name = FFileName + std::to_string(number);
    if (!DiskFileExists(name)) return name;
  }
  CFSRaise("TCFSHugeFile.AddPartFile - no free part file name for " + FFileName);
}

void TCFSHugeFile::WritePartHeader(TCFSAbstractFile& part, size_t index, const std::string& nextName) {
  uint8_t h[L::kPartHeaderSize];
  EncodePartHeader(h, FPartitionSize, nextName);
  const int64_t keep = part.Position();
  part.SetPosition(index == 0 ? FStubSize : 0);
  part.WriteBuffer(h, L::kPartHeaderSize);
  part.SetPosition(keep);
}

bool TCFSHugeFile::AddPartFile() {
  const std::string name = NewPartName();
  auto part = MakePart(name);
  if (!part->Open(true)) return false;
  uint8_t h[L::kPartHeaderSize];
  EncodePartHeader(h, FPartitionSize, "");
  const size_t index = FParts.size();
  if (index == 0) part->SetPosition(FStubSize);
  part->WriteBuffer(h, L::kPartHeaderSize);
  FParts.push_back(std::move(part));
  if (index > 0) WritePartHeader(*FParts[index - 1], index - 1, ExtractFileName(name));
  return true;
}

void TCFSHugeFile::DeleteLastPartFile() {
  if (FParts.size() <= 1) CFSRaise("TCFSHugeFile.DeleteLastPartFile - No parts to delete.");
  const std::string name = FParts.back()->FileName();
  FParts.pop_back();
  if (!FInMemory) DiskDeleteFile(name);
  WritePartHeader(*FParts.back(), FParts.size() - 1, "");
}

void TCFSHugeFile::RefuseWriteIfDamaged(const char* operation) const {
  if (FChainDamaged)
    CFSRaise(std::string("TCFSHugeFile.") + operation + " - the part chain is damaged; it is not written.");
}

void TCFSHugeFile::Close() {
  if (!FInMemory) {
    FParts.clear();
    FSize = 0;
  }
  FPosition = 0;
  FIsFileOpen = false;
}

void TCFSHugeFile::FlushBuffers() {
  for (auto& part : FParts) part->FlushBuffers();
}

int64_t TCFSHugeFile::Seek(int64_t offset, uint16_t origin) {
  int64_t target = FPosition;
  if (origin == kFromBeginning) target = offset;
  if (origin == kFromCurrent) target = FPosition + offset;
  if (origin == kFromEnd) target = FSize + offset;
  if (target < 0) CFSRaise("TCFSHugeFile.Seek - Offset < 0 from file beginning.");
  FPosition = target;
  if (FPosition <= FSize) {
    const Location at = Locate(FPosition);
    if (at.part < FParts.size()) FParts[at.part]->SetPosition(at.filePosition);
  }
  return FPosition;
}

int32_t TCFSHugeFile::Read(void* buffer, int32_t count) {
  if (FPosition > FSize) CFSRaise("TCFSHugeFile.Read - Stream read error.");
  int32_t done = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  while (done < count) {
    const Location at = Locate(FPosition);
    if (at.part >= FParts.size()) break;
    const auto n = static_cast<int32_t>(std::min<int64_t>(RoomInPart(at), count - done));
    TCFSAbstractFile& part = *FParts[at.part];
    if (part.Position() != at.filePosition) part.SetPosition(at.filePosition);
    const int32_t got = part.Read(out + done, n);
    done += got;
    FPosition += got;
    if (got < n) break;
  }
  return done;
}

int32_t TCFSHugeFile::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  RefuseWriteIfDamaged("Write");
  // A write that would need a part the chain may not add is refused whole.
  if (!MayAddParts() && Locate(FPosition + count - 1).part >= FParts.size()) return 0;
  if (FPosition > FSize) {
    const int64_t target = FPosition;
    FPosition = 0;
    SetSize(target);
    FPosition = target;
    if (Position() != target) return 0;
  }
  int32_t done = 0;
  const auto* in = static_cast<const uint8_t*>(buffer);
  while (done < count) {
    const Location at = Locate(FPosition);
    if (at.part > FParts.size()) break;
    if (at.part == FParts.size()) {
      if (!AddPartFile()) break;
    } else {
      TCFSAbstractFile& part = *FParts[at.part];
      if (part.Position() != at.filePosition) part.SetPosition(at.filePosition);
    }
    const auto n = static_cast<int32_t>(std::min<int64_t>(RoomInPart(at), count - done));
    const int32_t put = FParts[at.part]->Write(in + done, n);
    done += put;
    FPosition += put;
    if (FPosition > FSize) FSize = FPosition;
    if (put < n) break;
  }
  return done;
}

void TCFSHugeFile::ReadBuffer(void* buffer, int32_t count) {
  if (count != 0 && Read(buffer, count) != count) CFSRaise("TCFSHugeFile.ReadBuffer - Stream read error");
}

void TCFSHugeFile::WriteBuffer(const void* buffer, int32_t count) {
  if (count != 0 && Write(buffer, count) != count) CFSRaise("TCFSHugeFile.WriteBuffer - Stream write error");
}

void TCFSHugeFile::SetSize(int64_t newSize) {
  if (newSize < 0) CFSRaise("TCFSHugeFile.SetSize - Size < 0.");
  if (FParts.empty()) CFSRaise("TCFSHugeFile.SetSize - File is not open.");
  RefuseWriteIfDamaged("SetSize");
  const Location at = Locate(newSize);
  // Refused before the last part is filled up.
  if (at.part >= FParts.size() && !MayAddParts())
    CFSRaise("TCFSHugeFile.SetSize - the part size is not the one of this volume; no part file is added.");
  while (FParts.size() - 1 < at.part) {
    FParts.back()->SetSize(FPartitionSize);
    if (!AddPartFile()) CFSRaise("TCFSHugeFile.SetSize - can not add part file.");
  }
  while (FParts.size() - 1 > at.part) DeleteLastPartFile();
  FParts[at.part]->SetSize(at.filePosition);
  FSize = newSize;
  FPosition = newSize;
}

void TCFSHugeFile::SetInMemory(bool value) {
  if (value == FInMemory) return;
  for (auto& old : FParts) {
    std::unique_ptr<TCFSAbstractFile> fresh;
    if (value) {
      fresh = std::make_unique<TCFSMemoryFile>(old->FileName(), FReadOnly, FExclusive);
    } else {
      fresh = std::make_unique<TCFSDiskFile>(old->FileName(), FReadOnly, FExclusive);
    }
    if (!fresh->Open(true)) CFSRaise("TCFSHugeFile.SetInMemory - can not create " + old->FileName());
    const int64_t pos = old->Position();
    fresh->CopyFrom(*old, 0);
    fresh->SetPosition(pos);
    old = std::move(fresh);
  }
  FInMemory = value;
}

int64_t TCFSHugeFile::CopyFrom(TCFSHugeFile& source, int64_t count) {
  const int64_t sourceKeep = source.Position();
  int64_t from = sourceKeep;
  if (count <= 0) {
    from = 0;
    count = source.Size();
  }
  SetSize(0);
  SetPosition(0);
  source.SetPosition(from);
  CopyInChunks(source, *this, count, kHugeCopyChunk);
  // This file was cut to 0 and positioned there before the copy.
  SetPosition(0);
  source.SetPosition(sourceKeep);
  return count;
}

void TCFSHugeFile::SaveToStream(platform::TStream& stream) {
  const int64_t keep = Position();
  const int64_t streamKeep = stream.Position();
  uint8_t h[L::kPartHeaderSize];
  EncodePartHeader(h, FPartitionSize, "");
  stream.WriteBuffer(h, L::kPartHeaderSize);
  SetPosition(0);
  CopyInChunks(*this, stream, FSize, kHugeCopyChunk);
  SetPosition(keep);
  stream.SetPosition(streamKeep);
}

void TCFSHugeFile::LoadFromStream(platform::TStream& stream) {
  const int64_t keep = Position();
  const int64_t streamKeep = stream.Position();
  uint8_t h[L::kPartHeaderSize];
  stream.SetPosition(0);
  if (stream.Read(h, L::kPartHeaderSize) != L::kPartHeaderSize || std::memcmp(h, L::kPartSignature, 8) != 0) {
    stream.SetPosition(streamKeep);
    CFSRaise("TCFSHugeFile.LoadFromStream - header corrupted or this is not CFS file.");
  }
  SetSize(0);
  SetPosition(0);
  std::vector<uint8_t> buffer(static_cast<size_t>(kHugeCopyChunk));
  for (;;) {
    const int32_t n = stream.Read(buffer.data(), static_cast<int32_t>(buffer.size()));
    if (n <= 0) break;
    WriteBuffer(buffer.data(), n);
  }
  SetPosition(std::min(keep, FSize));
  stream.SetPosition(streamKeep);
}

bool TCFSHugeFile::CopyFile(const std::string& newName) {
  if (FInMemory) {
    if (FParts.size() != 1) CFSRaise("TCFSHugeFile.CopyFile - Cannot copy memory CFS file.");
    TCFSHugeFile copy(newName, {.Exclusive = true}, -1);
    if (!copy.Open(true, false)) return false;
    copy.CopyFrom(*this, 0);
    copy.Close();
    return true;
  }
  const std::string oldFolder = ExtractFilePath(FFileName);
  const std::string newFolder = ExtractFilePath(newName);
  const std::string oldBase = ExtractFileName(FFileName);
  const std::string newBase = ExtractFileName(newName);
  if (!DiskCopyFile(FFileName, newName)) return false;
  std::string copied = newName;
  std::set<std::string> seen{oldBase};
  int64_t number = 0;
  for (size_t index = 0;; ++index) {
    TCFSDiskFile part(copied, false, false);
    if (!part.Open(false)) return false;
    const int64_t at = index == 0 ? FStubSize : 0;
    const PartHeader header = ReadPartHeaderAt(part, at);
    if (!header.ok) return false;
    if (header.nextName.empty()) return true;
    // Only the chain's own parts are copied, never a file a damaged header names.
    if (!IsRuleName(oldBase, header.nextName, index + 1, number)) return false;
    const std::string newNext = ReplaceIgnoringCase(header.nextName, oldBase, newBase);
    if (!seen.insert(header.nextName).second || newNext.size() > static_cast<size_t>(L::kPartNameMaxLength) ||
        oldFolder + header.nextName == newFolder + newNext)
      return false;
    if (!DiskCopyFile(oldFolder + header.nextName, newFolder + newNext)) return false;
    if (!RewriteNextName(part, at, newNext)) return false;
    copied = newFolder + newNext;
  }
}

bool TCFSHugeFile::RenameFile(const std::string& newName) {
  const std::string folder = ExtractFilePath(FFileName);
  const std::string oldBase = ExtractFileName(FFileName);
  const std::string newBase = ExtractFileName(newName);
  if (FInMemory) {
    if (FParts.empty()) CFSRaise("TCFSHugeFile.RenameFile - No memory files exist.");
    FParts[0]->SetFileName(folder + newBase);
    FFileName = folder + newBase;
    int64_t number = 0;
    for (size_t i = 0; i + 1 < FParts.size(); ++i) {
      const int64_t at = i == 0 ? FStubSize : 0;
      const PartHeader header = ReadPartHeaderAt(*FParts[i], at);
      if (!header.ok || header.nextName.empty()) return header.ok;
      if (!IsRuleName(oldBase, header.nextName, i + 1, number)) return false;
      const std::string newNext = ReplaceIgnoringCase(header.nextName, oldBase, newBase);
      const std::string oldPartName = FParts[i + 1]->FileName();
      FParts[i + 1]->SetFileName(folder + newNext);
      if (!RewriteNextName(*FParts[i], at, newNext)) {
        FParts[i + 1]->SetFileName(oldPartName);
        return false;
      }
    }
    return true;
  }
  if (!DiskRenameFile(FFileName, folder + newBase)) return false;
  FFileName = folder + newBase;
  if (!FParts.empty()) FParts[0]->SetFileName(FFileName);
  std::string current = FFileName;
  std::set<std::string> seen{newBase};
  int64_t number = 0;
  for (size_t index = 0;; ++index) {
    // An open chain is changed through its own parts: a second handle would
    // be refused by the exclusive lock.
    std::unique_ptr<TCFSDiskFile> temp;
    TCFSAbstractFile* part = index < FParts.size() ? FParts[index].get() : nullptr;
    if (!part) {
      temp = std::make_unique<TCFSDiskFile>(current, false, false);
      if (!temp->Open(false)) return false;
      part = temp.get();
    }
    const int64_t at = index == 0 ? FStubSize : 0;
    const PartHeader header = ReadPartHeaderAt(*part, at);
    if (!header.ok) return false;
    if (header.nextName.empty()) return true;
    // A damaged header that names another file does not make it renamed.
    if (!IsRuleName(oldBase, header.nextName, index + 1, number)) return false;
    const std::string newNext = ReplaceIgnoringCase(header.nextName, oldBase, newBase);
    if (!seen.insert(newNext).second) return false;
    if (newNext != header.nextName) {
      if (!DiskRenameFile(folder + header.nextName, folder + newNext)) return false;
      if (!RewriteNextName(*part, at, newNext)) {
        DiskRenameFile(folder + newNext, folder + header.nextName);
        return false;
      }
      if (index + 1 < FParts.size()) FParts[index + 1]->SetFileName(folder + newNext);
    }
    current = folder + newNext;
  }
}

bool TCFSHugeFile::DeleteFile() {
  if (FInMemory) {
    FParts.clear();
    FSize = 0;
    return true;
  }
  // The parts must be closed before their files go.
  if (!FParts.empty()) Close();
  const std::string folder = ExtractFilePath(FFileName);
  std::string current = FFileName;
  const std::string firstName = ExtractFileName(FFileName);
  std::set<std::string> seen{firstName};
  int64_t number = 0;
  for (size_t index = 0;; ++index) {
    TCFSDiskFile part(current, true, false);
    if (!part.Open(false)) return false;
    // A damaged header ends the walk: its name is not followed.
    const PartHeader header = ReadPartHeaderAt(part, index == 0 ? FStubSize : 0);
    part.Close();
    if (!DiskDeleteFile(current)) return false;
    if (!header.ok || header.nextName.empty()) return true;
    // Only the chain's own parts go: a damaged header may name any file.
    if (!IsRuleName(firstName, header.nextName, index + 1, number)) return true;
    if (!seen.insert(header.nextName).second) return true;
    current = folder + header.nextName;
  }
}

}  // namespace cfs

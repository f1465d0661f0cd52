#include "container/CFSProtection.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "container/CFSStringFormats.h"
#include "container/CFSUtil.h"
#include "platform/rtl/ScopeGuard.h"

namespace cfs {
namespace {

constexpr int32_t kWorkBufferSize = 4096;

// Runs body, then end, also when body raises; then the body's exception
// passes on (the scope guard drops an exception of end on that way).
template <class Body, class End>
void RunThenEnd(Body&& body, End&& end) {
  platform::TScopeExit endAfter([&] { end(); });
  body();
}

}  // namespace

bool CodesInPlace(const std::string& source, const std::string& dest) {
  if (std::all_of(dest.begin(), dest.end(), [](unsigned char c) { return c <= ' '; })) return true;
  if (source == dest) return true;
  std::error_code ec;
  return std::filesystem::equivalent(source, dest, ec) && !ec;
}

TProtection::TProtection(std::shared_ptr<TProtection> protection) : FProtection(std::move(protection)) {}

TProtection::~TProtection() = default;

void TProtection::SetProtection(std::shared_ptr<TProtection> value) {
  if (value == FProtection) return;
  for (const TProtection* p = value.get(); p; p = p->FProtection.get())
    if (p == this) throw EProtection("Circular Protection detected, Protection Object is invalid.");
  FProtection = std::move(value);
}

void TProtection::BeginCoding(TPAction action) {
  if (FProtection) FProtection->BeginCoding(action);
}

void TProtection::EndCoding(TPAction action) {
  if (FProtection) FProtection->EndCoding(action);
}

void TProtection::CodeBlock(void* buffer, int32_t size, TPAction action) {
  if (FProtection) FProtection->CodeBlock(buffer, size, action);
}

int32_t TProtection::CodeBuffer(void* buffer, int32_t size, TPAction action) {
  BeginCoding(action);
  RunThenEnd([&] { CodeBlock(buffer, size, action); }, [&] { EndCoding(action); });
  return size;
}

void TProtection::CodeStream(platform::TStream* source, platform::TStream* dest, int32_t dataSize, TPAction action) {
  if (!source) return;
  if (!dest) dest = source;
  if (dataSize < 0) {
    const int64_t size = source->Size();
    dataSize = static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
    source->SetPosition(0);
  }
  BeginCoding(action);
  RunThenEnd([&] { CodeStreamPieces(source, dest, dataSize, action); }, [&] { EndCoding(action); });
}

void TProtection::CodeStreamPieces(platform::TStream* source, platform::TStream* dest, int32_t dataSize,
                                   TPAction action) {
  std::vector<uint8_t> buffer(kWorkBufferSize);
  if (action == paCalc) {
    while (dataSize > 0) {
      const int32_t n = source->Read(buffer.data(), std::min(dataSize, kWorkBufferSize));
      if (n <= 0) break;
      CodeBlock(buffer.data(), n, action);
      dataSize -= n;
    }
    return;
  }
  // Separate positions, so that source and dest may be one stream.
  int64_t readPos = source->Position();
  int64_t writePos = dest->Position();
  while (dataSize > 0) {
    source->SetPosition(readPos);
    const int32_t n = source->Read(buffer.data(), std::min(dataSize, kWorkBufferSize));
    if (n <= 0) break;
    readPos += n;
    CodeBlock(buffer.data(), n, action);
    dest->SetPosition(writePos);
    dest->WriteBuffer(buffer.data(), n);
    writePos += n;
    dataSize -= n;
  }
}

void TProtection::CodeFile(const std::string& source, const std::string& dest, TPAction action) {
  const bool separate = !CodesInPlace(source, dest) || action == paCalc;
  if (separate) {
    platform::TFileStream in(source, platform::fmOpenRead | platform::fmShareDenyNone);
    if (action == paCalc) {
      CodeStream(&in, &in, static_cast<int32_t>(std::min<int64_t>(in.Size(), INT32_MAX)), action);
      return;
    }
    platform::TFileStream out(dest, platform::fmCreate);
    CodeStream(&in, &out, static_cast<int32_t>(std::min<int64_t>(in.Size(), INT32_MAX)), action);
    out.SetSize(out.Position());
  } else {
    platform::TFileStream file(source, platform::fmOpenReadWrite);
    CodeStream(&file, &file, static_cast<int32_t>(std::min<int64_t>(file.Size(), INT32_MAX)), action);
  }
}

std::string TProtection::CodeAnsiString(std::string_view source, TPAction action, int32_t format) {
  if (source.empty()) return {};
  const std::string bytes = action == paDecode ? TextToBinary(source, format) : std::string(source);
  platform::TMemoryStream stream;
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.SetPosition(0);
  CodeStream(&stream, &stream, static_cast<int32_t>(bytes.size()), action);
  const std::string coded(reinterpret_cast<const char*>(stream.Bytes().data()), stream.Bytes().size());
  return action == paDecode ? coded : BinaryToText(coded, format);
}

uint16_t TProtection::Identity() const {
  const std::string name = ClassName();
  return static_cast<uint16_t>(~CRC16Update(0x1234, name.data(), static_cast<uint32_t>(name.size())));
}

std::string RegistryLine(std::string_view className, std::string_view displayName, std::string_view kind) {
  while (!displayName.empty() && static_cast<unsigned char>(displayName.front()) <= ' ') displayName.remove_prefix(1);
  while (!displayName.empty() && static_cast<unsigned char>(displayName.back()) <= ' ') displayName.remove_suffix(1);
  const std::string name = displayName.empty() ? ShortClassName(className) : std::string(displayName);
  return name + "=" + std::string(kind);
}

std::string ShortClassName(std::string_view className) {
  if (!className.empty() && className[0] == 'T') className.remove_prefix(1);
  const auto u = className.find('_');
  if (u != std::string_view::npos) className.remove_prefix(u + 1);
  return std::string(className);
}

}  // namespace cfs

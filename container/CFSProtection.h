// The base of every hash, cipher and random generator of the container's
// protection library: the five coding actions, the chaining of one
// protection behind another, and the coding of buffers, streams, files and
// strings through the three coding steps that the derived classes replace.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "container/CFSExcept.h"
#include "platform/rtl/Streams.h"

namespace cfs {

enum TPAction : uint8_t { paEncode = 0, paDecode = 1, paScramble = 2, paCalc = 3, paWipe = 4 };
// A set of actions: bit n stands for action n.
using TPActions = uint8_t;
inline constexpr TPActions ActionBit(TPAction a) {
  return static_cast<TPActions>(1u << a);
}
inline constexpr TPActions kAllActions = 31;

// Protections are shared: an attached protection is held by a counted
// reference (std::shared_ptr), so make every object that may be attached
// with std::make_shared. Objects are used by one thread at a time.
class TProtection {
 public:
  explicit TProtection(std::shared_ptr<TProtection> protection = nullptr);
  virtual ~TProtection();
  TProtection(const TProtection&) = delete;
  TProtection& operator=(const TProtection&) = delete;

  // The attached protection, or null.
  const std::shared_ptr<TProtection>& Protection() const { return FProtection; }
  // Raises EProtection "Circular Protection detected, Protection Object is
  // invalid." when this object is on value's chain; the old attachment stays.
  void SetProtection(std::shared_ptr<TProtection> value);
  TPActions Actions() const { return FActions; }
  void SetActions(TPActions actions) { FActions = actions; }
  bool HasAction(TPAction a) const { return (FActions & ActionBit(a)) != 0; }

  // The three coding steps; the base forwards each to the attached
  // protection.
  virtual void BeginCoding(TPAction action);
  virtual void EndCoding(TPAction action);
  virtual void CodeBlock(void* buffer, int32_t size, TPAction action);

  // Codes dataSize bytes (below 0: the whole source from position 0) in
  // 4096-byte pieces. dest null means source: the stream is coded in place.
  // paCalc reads only. Stream errors pass through.
  virtual void CodeStream(platform::TStream* source, platform::TStream* dest, int32_t dataSize, TPAction action);
  // File names are in the system's encoding. A different, non-blank dest is
  // created (paCalc never writes); otherwise source is coded in place.
  virtual void CodeFile(const std::string& source, const std::string& dest, TPAction action);
  // paDecode takes source as text in format and gives bytes; every other
  // action takes bytes and gives text in format.
  virtual std::string CodeAnsiString(std::string_view source, TPAction action, int32_t format);
  // BeginCoding, CodeBlock, EndCoding (also when CodeBlock raises); size.
  virtual int32_t CodeBuffer(void* buffer, int32_t size, TPAction action);

  // The class name as the registries and the saved states know it.
  virtual std::string ClassName() const = 0;
  // ~CRC16Update(0x1234, class name).
  uint16_t Identity() const;

 private:
  void CodeStreamPieces(platform::TStream* source, platform::TStream* dest, int32_t dataSize, TPAction action);

  std::shared_ptr<TProtection> FProtection;
  TPActions FActions = kAllActions;
};

// The class name without its leading T and without everything up to and
// including its first underscore ("TRandom_LFSR" gives "LFSR").
std::string ShortClassName(std::string_view className);

// Whether coding from source to dest works in place: dest is blank, or
// both names lead to one file. Names are compared as the file system does
// (here case-sensitively, so "a.bin" and "A.bin" are two files), never by
// their letters alone: a distinct destination must not be taken for the
// source, which would then be overwritten with coded bytes.
bool CodesInPlace(const std::string& source, const std::string& dest);

// The line of a class in a registry of display names: the display name
// (trimmed; the short class name when empty), "=" and the kind.
std::string RegistryLine(std::string_view className, std::string_view displayName, std::string_view kind);

// Enters a class in a registry of {line, cls} entries: a class already there
// has its line replaced, a new one is appended.
template <class Entry, class Class>
void EnterInRegistry(std::vector<Entry>& registry, const Class& cls, std::string_view displayName,
                     std::string_view kind) {
  std::string line = RegistryLine(cls.className, displayName, kind);
  for (Entry& e : registry)
    if (e.cls == &cls) {
      e.line = std::move(line);
      return;
    }
  registry.push_back({std::move(line), &cls});
}

}  // namespace cfs

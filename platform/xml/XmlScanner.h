// The event-driven XML scanner of the weather replies and e-book package
// documents, over expat. What expat does not do itself:
// - text is gathered up to the next tag (expat hands it over in pieces);
// - with Normalize the text is trimmed, each run of white space becomes one
//   blank, and text that is then empty gives no event;
// - "<x/>" (a start whose end has zero bytes) is one empty-tag event, with
//   neither a start nor an end.
// Attributes come in document order, names whole ("dc:creator"). Bytes that
// are not UTF-8 in a UTF-8 document read as Windows-1252. Document type and
// entity declarations are refused, nesting is capped at 256 and input at
// 64 MiB. Events run up to the first error; Execute then answers false.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::xml {

inline constexpr int kMaxXmlDepth = 256;
inline constexpr size_t kMaxXmlBytes = size_t{64} << 20;

using TXmlAttributes = std::vector<std::pair<std::u16string, std::u16string>>;

class TXmlScanner {
 public:
  std::function<void(const std::u16string& name, const TXmlAttributes& attributes)> OnStartTag;
  std::function<void(const std::u16string& name)> OnEndTag;
  std::function<void(const std::u16string& name, const TXmlAttributes& attributes)> OnEmptyTag;
  std::function<void(const std::u16string& content)> OnContent;

  bool Normalize() const { return FNormalize; }
  void SetNormalize(bool on) { FNormalize = on; }
  // The size of the pieces the document is handed to the parser in (tests
  // feed a byte at a time).
  void SetFeedSize(size_t bytes) { FFeedSize = bytes ? bytes : 1; }

  // False when the file cannot be read or passes the size cap.
  bool LoadFromFile(const std::string& path);
  void LoadFromBuffer(std::string_view bytes);
  // Runs the events over the loaded document; false at the first error.
  bool Execute();
  // The reason of the last false answer.
  const std::string& ErrorText() const { return FError; }

 private:
  std::string FDocument;
  bool FNormalize = true;
  size_t FFeedSize = 65536;
  std::string FError;
};

// The document's bytes with every byte that does not belong to a UTF-8
// sequence read as Windows-1252, when the declaration names UTF-8 or no
// encoding; other documents unchanged.
std::string RepairUtf8(std::string_view document);

}  // namespace platform::xml

/*
 * Runs a loaded document through expat and hands on merged events in place of expat's raw ones.
 * Execute repairs stray bytes with RepairUtf8, then a fresh Run feeds the result to expat piece by
 * piece. Expat's callbacks gather character data in FText and hold the latest start tag in
 * FPending until the next event shows how to report it. A held start goes out before the text that
 * follows it, and text before the next tag, so handlers see document order.
 */
#include "platform/xml/XmlScanner.h"

#include <expat.h>
#include <fstream>
#include <optional>

#include "platform/rtl/Encoding.h"

namespace platform::xml {

namespace {

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The encoding named by the XML declaration, lower-cased; empty for none.
std::string DeclaredEncoding(std::string_view doc) {
  if (!doc.starts_with("<?xml")) return {};
  std::string_view decl = doc.substr(0, doc.find("?>"));
  size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return {};
  at = decl.find_first_of("\"'", at);
  if (at == std::string_view::npos) return {};
  // The closing quote must be of the kind that opened the value: encoding='ISO-8859-1' gives
  // iso-8859-1.
  size_t end = decl.find(decl[at], at + 1);
  if (end == std::string_view::npos) return {};
  return LowerAscii(decl.substr(at + 1, end - at - 1));
}

// Length of the well-formed UTF-8 sequence at s[i], or 0.
size_t Utf8SequenceAt(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  // C0, C1, F5 to FF and stray continuation bytes start no sequence. E9 followed by a blank claims
  // three bytes, but the blank is no continuation byte, so the answer is 0.
  size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((b(i + k) & 0xC0) != 0x80) return 0;
  if (c == 0xE0 && b(i + 1) < 0xA0) return 0;   // overlong
  if (c == 0xED && b(i + 1) >= 0xA0) return 0;  // surrogate
  if (c == 0xF0 && b(i + 1) < 0x90) return 0;   // overlong
  if (c == 0xF4 && b(i + 1) >= 0x90) return 0;  // beyond U+10FFFF
  return n;
}

bool IsSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// One parse of one document. Nothing resets the depth or the refusal, so Execute makes a new Run
// each time.
class Run {
 public:
  Run(TXmlScanner& scanner, bool normalize) : LScanner(scanner), FNormalize(normalize) {}

  bool Parse(std::string_view doc, size_t feedSize, std::string& error) {
    XML_Parser p = XML_ParserCreate(nullptr);
    if (!p) {
      error = "out of memory";
      return false;
    }
    FParser = p;
    XML_SetUserData(p, this);
    XML_SetElementHandler(p, &Run::Start, &Run::End);
    XML_SetCharacterDataHandler(p, &Run::Text);
    XML_SetStartDoctypeDeclHandler(p, &Run::Doctype);
    XML_SetEntityDeclHandler(p, &Run::Entity);
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetUnknownEncodingHandler(p, &Run::UnknownEncoding, nullptr);
    bool ok = true;
    for (size_t at = 0; ok; at += feedSize) {
      // Ten bytes fed by four go as 4, 4 and 2, the last marked final. An empty document still
      // makes one final call with no bytes, from which expat reports the missing root element.
      bool last = at + feedSize >= doc.size();
      size_t n = last ? doc.size() - std::min(at, doc.size()) : feedSize;
      if (XML_Parse(p, doc.data() + std::min(at, doc.size()), static_cast<int>(n), last) != XML_STATUS_OK) {
        ok = false;
        error = FRefusal.empty() ? std::string(XML_ErrorString(XML_GetErrorCode(p))) + " at line " +
                                       std::to_string(XML_GetCurrentLineNumber(p))
                                 : FRefusal;
      }
      if (last) break;
    }
    // A start read whole before an error was met is still reported.
    FlushPending();
    XML_ParserFree(p);
    return ok;
  }

 private:
  // Keeps the first reason and stops the parser for good; XML_Parse then fails, which ends the
  // loop in Parse.
  void Refuse(const std::string& why) {
    if (FRefusal.empty()) FRefusal = why;
    XML_StopParser(FParser, XML_FALSE);
  }

  void FlushPending() {
    if (FPending) {
      auto start = std::move(*FPending);
      FPending.reset();
      if (LScanner.OnStartTag) LScanner.OnStartTag(start.first, start.second);
    }
  }

  void FlushText() {
    FlushPending();
    std::u16string text = Utf8ToUtf16(FText);
    FText.clear();
    if (FNormalize) {
      std::u16string out;
      bool blank = false;
      for (char16_t c : text) {
        if (IsSpace(c)) {
          // A blank is only noted here and written before the next other character, so leading and
          // trailing ones vanish: " one \t\n two " becomes "one two".
          blank = !out.empty();
          continue;
        }
        if (blank) out += u' ';
        blank = false;
        out += c;
      }
      text = std::move(out);
    }
    if (!text.empty() && LScanner.OnContent) LScanner.OnContent(text);
  }

  static void XMLCALL Start(void* self, const XML_Char* name, const XML_Char** attributes) {
    auto* run = static_cast<Run*>(self);
    // The 256th open element passes, the 257th is refused.
    if (++run->FDepth > kMaxXmlDepth) return run->Refuse("nested deeper than 256 elements");
    // Must come before the new start is stored, as it sends the previous one from the same
    // FPending.
    run->FlushText();
    TXmlAttributes attrs;
    for (const XML_Char** a = attributes; a && *a; a += 2) attrs.emplace_back(Utf8ToUtf16(a[0]), Utf8ToUtf16(a[1]));
    // Held until the next event tells whether the tag was empty.
    run->FPending.emplace(Utf8ToUtf16(name), std::move(attrs));
  }

  static void XMLCALL End(void* self, const XML_Char* name) {
    auto* run = static_cast<Run*>(self);
    --run->FDepth;
    // Expat reports the end of "<x/>" with a byte count of zero, while "</x>" counts four. Text or
    // a child element in between has already sent the held start.
    if (run->FPending && XML_GetCurrentByteCount(run->FParser) == 0) {
      auto start = std::move(*run->FPending);
      run->FPending.reset();
      run->FText.clear();
      if (run->LScanner.OnEmptyTag) run->LScanner.OnEmptyTag(start.first, start.second);
      return;
    }
    run->FlushText();
    if (run->LScanner.OnEndTag) run->LScanner.OnEndTag(Utf8ToUtf16(name));
  }

  static void XMLCALL Text(void* self, const XML_Char* s, int len) {
    auto* run = static_cast<Run*>(self);
    run->FlushPending();
    run->FText.append(s, static_cast<size_t>(len));
  }

  static void XMLCALL Doctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<Run*>(self)->Refuse("document type declarations are refused");
  }

  static void XMLCALL Entity(void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                             const XML_Char*, const XML_Char*) {
    static_cast<Run*>(self)->Refuse("entity declarations are refused");
  }

  static int XMLCALL UnknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
    std::string n = LowerAscii(name);
    if (n != "windows-1252" && n != "cp1252") return XML_STATUS_ERROR;
    // Each byte maps straight to one character, so expat needs no convert function.
    for (int b = 0; b < 256; ++b) info->map[b] = AnsiByteToWideChar(static_cast<unsigned char>(b));
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
  }

  TXmlScanner& LScanner;
  bool FNormalize;
  XML_Parser FParser = nullptr;
  int FDepth = 0;
  std::string FText;
  std::optional<std::pair<std::u16string, TXmlAttributes>> FPending;
  std::string FRefusal;
};

}  // namespace

std::string RepairUtf8(std::string_view document) {
  std::string encoding = DeclaredEncoding(document);
  if (!encoding.empty() && encoding != "utf-8" && encoding != "utf8") return std::string(document);
  if (document.size() >= 2 &&
      ((document[0] == '\xff' && document[1] == '\xfe') || (document[0] == '\xfe' && document[1] == '\xff')))
    return std::string(document);  // UTF-16, which expat reads itself
  std::string out;
  out.reserve(document.size());
  for (size_t i = 0; i < document.size();) {
    size_t n = Utf8SequenceAt(document, i);
    if (n > 0) {
      out.append(document.substr(i, n));
      i += n;
    } else {
      // Only one byte is consumed, so what follows is examined afresh: in C3 followed by "<" the
      // C3 becomes U+00C3 and the "<" stays markup.
      char16_t c = AnsiByteToWideChar(static_cast<unsigned char>(document[i++]));
      out += Utf16ToUtf8(std::u16string_view(&c, 1));
    }
  }
  return out;
}

bool TXmlScanner::LoadFromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    FError = "cannot read " + path;
    return false;
  }
  std::string bytes;
  char buffer[65536];
  // The cap is checked after each piece, so reading stops at most one buffer past it. The last
  // short read ends the loop, and gcount still gives its bytes.
  while (in) {
    in.read(buffer, sizeof buffer);
    bytes.append(buffer, static_cast<size_t>(in.gcount()));
    if (bytes.size() > kMaxXmlBytes) {
      FError = path + " is larger than 64 MiB";
      FDocument.clear();
      return false;
    }
  }
  FDocument = std::move(bytes);
  return true;
}

// Takes a copy, so the caller's bytes need not outlive the call; the size is checked only in
// Execute.
void TXmlScanner::LoadFromBuffer(std::string_view bytes) {
  FDocument = std::string(bytes);
}

bool TXmlScanner::Execute() {
  FError.clear();
  if (FDocument.size() > kMaxXmlBytes) {
    FError = "the document is larger than 64 MiB";
    return false;
  }
  Run run(*this, FNormalize);
  // The cap applies to the bytes as loaded. Repair works on a copy and can lengthen them, as 80
  // becomes the three bytes E2 82 AC.
  return run.Parse(RepairUtf8(FDocument), FFeedSize, FError);
}

}  // namespace platform::xml

/*
 * Parses JSON text into a tree, looks values up in it, edits it and writes it back as text. Member
 * names and strings are held as UTF-8 and converted for callers that use UTF-16. Lookups hand out
 * copies, so changing a result leaves the tree it came from as it was. A failed parse or path
 * lookup ends as an empty optional.
 */
#include "platform/net/Json.h"

#include "platform/rtl/Encoding.h"

namespace platform::net {

namespace {

struct TooDeep {};

}  // namespace

TJSONValue TJSONValue::String(std::u16string_view text) {
  return TJSONValue(Json(Utf16ToUtf8(text)));
}

std::optional<TJSONValue> TJSONValue::Parse(std::string_view utf8) {
  if (utf8.size() > kMaxJsonBytes) return std::nullopt;
  // The callback sees each opening bracket with its depth; refusing there
  // stops before anything deeper is built.
  Json::parser_callback_t limit = [](int depth, Json::parse_event_t event, Json&) {
    // The outermost bracket arrives with depth 0, so 256 nested arrays pass and the 257th throws.
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= kMaxJsonDepth)
      throw TooDeep{};
    return true;
  };
  try {
    // With exceptions off a syntax error comes back as a discarded value; TooDeep, thrown by the
    // callback, still leaves through the catch below.
    Json json = Json::parse(utf8.begin(), utf8.end(), limit, /*allow_exceptions=*/false);
    if (json.is_discarded()) return std::nullopt;
    return TJSONValue(std::move(json));
  } catch (const TooDeep&) {
    return std::nullopt;
  }
}

std::optional<TJSONValue> TJSONValue::Parse(std::u16string_view text) {
  return Parse(Utf16ToUtf8(text));
}

std::string TJSONValue::ToJSON() const {
  // The replace handler writes U+FFFD for invalid UTF-8, where the default one would throw.
  return FJson.dump(-1, ' ', /*ensure_ascii=*/true, Json::error_handler_t::replace);
}

std::u16string TJSONValue::Value() const {
  if (FJson.is_string()) return Utf8ToUtf16(FJson.get_ref<const std::string&>());
  return Utf8ToUtf16(ToJSON());
}

// An empty path gives the whole value and a dot at the very end is ignored, while "a..b" has an
// empty name and gives none.
std::optional<TJSONValue> TJSONValue::FindValue(std::string_view path) const {
  const Json* at = &FJson;
  size_t i = 0;
  while (i < path.size()) {
    if (path[i] == '[') {
      size_t close = path.find(']', i);
      if (close == std::string_view::npos || close == i + 1 || !at->is_array()) return std::nullopt;
      size_t index = 0;
      for (size_t k = i + 1; k < close; ++k) {
        // Testing index before it is multiplied keeps it at or below 1000000009, so a long run of
        // digits cannot wrap round to an existing item.
        if (path[k] < '0' || path[k] > '9' || index > 100000000) return std::nullopt;
        index = index * 10 + static_cast<size_t>(path[k] - '0');
      }
      if (index >= at->size()) return std::nullopt;
      at = &(*at)[index];
      i = close + 1;
      if (i < path.size() && path[i] == '.') ++i;
      continue;
    }
    size_t end = path.find_first_of(".[", i);
    if (end == std::string_view::npos) end = path.size();
    std::string name(path.substr(i, end - i));
    if (name.empty() || !at->is_object()) return std::nullopt;
    auto it = at->find(name);
    if (it == at->end()) return std::nullopt;
    at = &*it;
    i = end < path.size() && path[end] == '.' ? end + 1 : end;
  }
  return TJSONValue(*at);
}

TJSONValue& TJSONValue::AddPair(std::u16string_view name, TJSONValue value) {
  // Any other kind of value, null included, is dropped here for an empty object.
  if (!FJson.is_object()) FJson = Json::object();
  FJson[Utf16ToUtf8(name)] = std::move(value.FJson);
  return *this;
}

std::optional<TJSONValue> TJSONValue::Get(std::u16string_view name) const {
  if (!FJson.is_object()) return std::nullopt;
  auto it = FJson.find(Utf16ToUtf8(name));
  if (it == FJson.end()) return std::nullopt;
  return TJSONValue(*it);
}

std::u16string TJSONValue::PairName(size_t i) const {
  if (!FJson.is_object() || i >= FJson.size()) return {};
  auto it = FJson.begin();
  std::advance(it, static_cast<std::ptrdiff_t>(i));
  return Utf8ToUtf16(it.key());
}

TJSONValue TJSONValue::Item(size_t i) const {
  // An index past the end gives null, which looks the same as a stored null; Count tells them
  // apart.
  if ((!FJson.is_object() && !FJson.is_array()) || i >= FJson.size()) return {};
  auto it = FJson.begin();
  std::advance(it, static_cast<std::ptrdiff_t>(i));
  return TJSONValue(*it);
}

TJSONValue& TJSONValue::Add(TJSONValue value) {
  if (!FJson.is_array()) FJson = Json::array();
  FJson.push_back(std::move(value.FJson));
  return *this;
}

}  // namespace platform::net

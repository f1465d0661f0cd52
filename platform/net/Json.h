// The JSON object model of the cloud requests: objects keep their members
// in the order they were written (the back end's queries depend on it),
// arrays, texts, numbers, true, false and null. Parsing refuses nesting
// deeper than 256 and texts above 64 MiB; text output escapes every
// non-ASCII character as \u, so that an ANSI body loses nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform::net {

inline constexpr int kMaxJsonDepth = 256;
inline constexpr size_t kMaxJsonBytes = size_t{64} << 20;

class TJSONValue {
 public:
  using Json = nlohmann::ordered_json;

  TJSONValue() = default;  // null
  explicit TJSONValue(Json json) : FJson(std::move(json)) {}
  static TJSONValue Object() { return TJSONValue(Json::object()); }
  static TJSONValue Array() { return TJSONValue(Json::array()); }
  static TJSONValue String(std::u16string_view text);
  static TJSONValue Number(double value) { return TJSONValue(Json(value)); }
  static TJSONValue Integer(int64_t value) { return TJSONValue(Json(value)); }
  static TJSONValue Boolean(bool value) { return TJSONValue(Json(value)); }

  // UTF-8 JSON text; none when it is not JSON, too deep or too large.
  static std::optional<TJSONValue> Parse(std::string_view utf8);
  static std::optional<TJSONValue> Parse(std::u16string_view text);

  bool IsObject() const { return FJson.is_object(); }
  bool IsArray() const { return FJson.is_array(); }
  bool IsString() const { return FJson.is_string(); }
  bool IsNull() const { return FJson.is_null(); }

  // Compact JSON text, pure ASCII.
  std::string ToJSON() const;
  // The value as text: a string without its quotes, any other value its
  // JSON text (a number or true/false as it reads, an object or array whole).
  std::u16string Value() const;
  // The value at a path of member names and indexes ("a.b[0].c", "[2]");
  // none when a step does not exist.
  std::optional<TJSONValue> FindValue(std::string_view path) const;

  // Object members, in order: AddPair appends (an existing name is replaced
  // in place); Get finds a name exactly.
  TJSONValue& AddPair(std::u16string_view name, TJSONValue value);
  std::optional<TJSONValue> Get(std::u16string_view name) const;
  size_t Count() const { return FJson.size(); }
  // The name and value of member i of an object, or item i of an array.
  std::u16string PairName(size_t i) const;
  TJSONValue Item(size_t i) const;
  // Array items.
  TJSONValue& Add(TJSONValue value);

  const Json& Raw() const { return FJson; }

 private:
  Json FJson;
};

}  // namespace platform::net

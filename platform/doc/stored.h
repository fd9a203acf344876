#pragma once
// An op's id and what an op stores, as the document's state keeps them.

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/doc/document.h"

namespace zarn_ui::doc::detail {

struct OpId {
  std::uint64_t counter = 0; // 0: the root object, or the head of a sequence
  std::uint32_t actor = 0;
  bool operator==(OpId const&) const = default;
};

struct OpIdHash {
  std::size_t operator()(OpId const& id) const noexcept {
    return std::hash<std::uint64_t>{}(id.counter * 0x9E3779B97F4A7C15ull ^ id.actor);
  }
};

// What an op stores: the five scalars, a new object, or one code point of a Text.
using Stored =
    std::variant<std::string, bool, double, std::int64_t, std::uint64_t, ObjType, char32_t>;

/// A stored value in 16 bytes, as map entries and ops keep it: a scalar, an object's type or a
/// code point inline, a string's bytes on the heap behind their length. A `Stored` takes 40,
/// for the string it rarely holds.
class MapValue {
public:
  MapValue() = default;          // false
  MapValue(Stored const& value); // NOLINT: any stored value is a map value
  MapValue(MapValue const& other);
  MapValue(MapValue&& other) noexcept;
  MapValue& operator=(MapValue const& other);
  MapValue& operator=(MapValue&& other) noexcept;
  ~MapValue();

  /// The alternative of `Stored` it holds.
  std::size_t index() const { return kind_; }
  /// The value as ops and the encoding hold it (a string copied).
  Stored stored() const;
  /// The object's type when it is one.
  std::optional<ObjType> object_type() const {
    return kind_ == OBJECT ? std::optional(v_.t) : std::nullopt;
  }
  /// A string's bytes; empty for the other kinds.
  std::string_view string() const;
  bool is_string() const { return kind_ == STRING; }
  /// The code point of a Text's one-character insert, when it is one.
  std::optional<char32_t> code_point() const {
    return kind_ == CODE_POINT ? std::optional(v_.c) : std::nullopt;
  }
  bool operator==(MapValue const& other) const;

private:
  static constexpr std::uint8_t STRING = 0;
  static constexpr std::uint8_t OBJECT = 5;
  static constexpr std::uint8_t CODE_POINT = 6;
  /// Copies `text` to the heap behind its length (the kind is set by the caller).
  void hold_string(std::string_view text);
  void release();

  union Bits {
    bool b;
    double d;
    std::int64_t i;
    std::uint64_t u;
    ObjType t;
    char32_t c;
    char* s; // a std::uint32_t length, then the bytes
  };
  void take_bits(MapValue const& other) { std::memcpy(&v_, &other.v_, sizeof v_); }

  Bits v_{.u = 0};
  std::uint8_t kind_ = 1;
};

struct MapEntry {
  OpId id;
  MapValue value;
};

} // namespace zarn_ui::doc::detail

#pragma once
// An op's id and what an op stores, as the document's state keeps them.

#include <cstdint>
#include <functional>
#include <string>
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

struct MapEntry {
  OpId id;
  Stored value;
};

} // namespace zarn_ui::doc::detail

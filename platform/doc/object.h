#pragma once
// A document's objects as the state keeps them: op ids, stored values, Map entries and the runs
// of List and Text elements.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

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

// A run of elements of a List or Text: the ids id.counter .. id.counter + len - 1 of one
// actor, each inserted right after the one before, all equally visible. What was typed in one
// go stays one run, its code points as UTF-8 in Object::chars, so a text costs about its own
// bytes instead of a record per character. A List keeps one element per run, for its value.
struct Element {
  OpId id;
  std::uint32_t len = 1;
  std::uint32_t slot = 0;  // Text: offset of the run's bytes in Object::chars; List: Object::values
  std::uint32_t bytes = 0; // Text: the run's UTF-8 length
  bool visible = true;

  OpId at(std::uint32_t offset) const { return OpId{id.counter + offset, id.actor}; }
  bool holds(OpId const& e) const {
    return e.actor == id.actor && e.counter >= id.counter && e.counter - id.counter < len;
  }
};

struct Object {
  ObjType type = ObjType::Map;
  // Visible values per key, ascending in op order, so the winner is the last one.
  std::map<std::string, std::vector<MapEntry>, std::less<>> map;
  std::vector<Element> seq;
  std::vector<Stored> values; // List element values, by Element::slot
  std::string chars;          // Text: the bytes of every run, deleted ones too, in arrival order
  std::size_t visible = 0;    // visible elements (code points of a Text)
  std::size_t hint = 0;       // the run last touched, where the next op usually lands
};

} // namespace zarn_ui::doc::detail

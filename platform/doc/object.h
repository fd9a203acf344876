#pragma once
// A document's objects as the state keeps them: op ids, stored values, Map entries and the runs
// of List and Text elements.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/doc/document.h"
#include "platform/doc/map_values.h"
#include "platform/doc/stored.h"

namespace zarn_ui::doc::detail {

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

// The values of a List's elements. Only Lists have them, and a document holds far more Maps and
// Texts, so the others pay for a pointer rather than an empty vector.
class ListValues {
public:
  ListValues() = default;
  ListValues(ListValues const& other)
      : values_(other.values_ ? std::make_unique<std::vector<Stored>>(*other.values_) : nullptr) {}
  ListValues& operator=(ListValues const& other) {
    if (this != &other) {
      *this = ListValues(other);
    }
    return *this;
  }
  ListValues(ListValues&&) noexcept = default;
  ListValues& operator=(ListValues&&) noexcept = default;

  std::size_t size() const { return values_ ? values_->size() : 0; }
  Stored const& operator[](std::size_t i) const { return (*values_)[i]; }
  template <class... Args> void emplace_back(Args&&... args) {
    if (!values_) {
      values_ = std::make_unique<std::vector<Stored>>();
    }
    values_->emplace_back(std::forward<Args>(args)...);
  }
  void push_back(Stored value) { emplace_back(std::move(value)); }

private:
  std::unique_ptr<std::vector<Stored>> values_;
};

// What a List or a Text holds.
struct SeqBody {
  std::vector<Element> seq;
  ListValues values; // List element values, by Element::slot
  std::string chars; // Text: the bytes of every run, deleted ones too, in arrival order
};

// An object is a Map or a sequence, never both, and holds only the body its type needs: most
// objects of a document are small Maps and Texts, and a place has six of them.
struct Object {
  ObjType type = ObjType::Map;
  std::uint32_t visible = 0; // visible elements (code points of a Text)
  std::uint32_t hint = 0;    // the run last touched, where the next op usually lands
  std::variant<MapValues, SeqBody> body;

  void set_type(ObjType t) {
    type = t;
    if (t == ObjType::Map) {
      body.emplace<MapValues>();
    } else {
      body.emplace<SeqBody>();
    }
  }

  // Reading the other kind's body finds it empty; writing to it is a fault of the caller,
  // which checks the type first (std::get throws).
  MapValues const& map() const {
    static MapValues const none;
    auto const* m = std::get_if<MapValues>(&body);
    return m != nullptr ? *m : none;
  }
  MapValues& map() { return std::get<MapValues>(body); }
  std::vector<Element> const& seq() const { return seq_body().seq; }
  std::vector<Element>& seq() { return std::get<SeqBody>(body).seq; }
  ListValues const& values() const { return seq_body().values; }
  ListValues& values() { return std::get<SeqBody>(body).values; }
  std::string const& chars() const { return seq_body().chars; }
  std::string& chars() { return std::get<SeqBody>(body).chars; }

private:
  SeqBody const& seq_body() const {
    static SeqBody const none;
    auto const* b = std::get_if<SeqBody>(&body);
    return b != nullptr ? *b : none;
  }
};

} // namespace zarn_ui::doc::detail

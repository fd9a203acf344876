#pragma once
// A document's objects as the state keeps them: op ids, stored values, Map entries and the runs
// of List and Text elements.

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/doc/document.h"
#include "platform/doc/map_values.h"
#include "platform/doc/runs.h"
#include "platform/doc/stored.h"

namespace zarn_ui::doc::detail {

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
  Runs seq;
  ListValues values; // List element values, by Element::slot
  std::string chars; // Text: the bytes of every run, deleted ones too, in arrival order
};

// An object is a Map or a sequence, never both, and holds only the body its type needs: most
// objects of a document are small Maps and Texts, and a place has six of them. The body is a
// union told apart by `type()`, which a variant would have repeated in a word of its own.
class Object {
public:
  std::uint32_t visible = 0; // visible elements (code points of a Text)
  std::uint32_t hint = 0;    // the run last touched, where the next op usually lands

  Object() { new (&body_.map) MapValues(); }
  Object(Object const& other) : visible(other.visible), hint(other.hint), type_(other.type_) {
    if (type_ == ObjType::Map) {
      new (&body_.map) MapValues(other.body_.map);
    } else {
      new (&body_.seq) SeqBody(other.body_.seq);
    }
  }
  Object& operator=(Object const& other) {
    if (this != &other) {
      Object copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  Object(Object&& other) noexcept : Object() { *this = std::move(other); }
  Object& operator=(Object&& other) noexcept {
    if (this != &other) {
      set_type(other.type_);
      if (type_ == ObjType::Map) {
        body_.map = std::move(other.body_.map);
      } else {
        body_.seq = std::move(other.body_.seq);
      }
      visible = other.visible;
      hint = other.hint;
    }
    return *this;
  }
  ~Object() { destroy(); }

  ObjType type() const { return type_; }
  /// Makes this an empty object of type `t`.
  void set_type(ObjType t) {
    destroy();
    type_ = t;
    if (t == ObjType::Map) {
      new (&body_.map) MapValues();
    } else {
      new (&body_.seq) SeqBody();
    }
  }

  // Reading the other kind's body finds it empty; writing to it is a fault of the caller, which
  // checks the type first (it throws).
  MapValues const& map() const {
    static MapValues const none;
    return type_ == ObjType::Map ? body_.map : none;
  }
  MapValues& map() {
    if (type_ != ObjType::Map) {
      throw std::logic_error("a sequence written to as a map");
    }
    return body_.map;
  }
  Runs const& seq() const { return seq_body().seq; }
  Runs& seq() { return seq_body().seq; }
  ListValues const& values() const { return seq_body().values; }
  ListValues& values() { return seq_body().values; }
  std::string const& chars() const { return seq_body().chars; }
  std::string& chars() { return seq_body().chars; }

private:
  union Body {
    Body() {}
    ~Body() {}
    MapValues map;
    SeqBody seq;
  };

  void destroy() {
    if (type_ == ObjType::Map) {
      body_.map.~MapValues();
    } else {
      body_.seq.~SeqBody();
    }
  }
  SeqBody const& seq_body() const {
    static SeqBody const none;
    return type_ != ObjType::Map ? body_.seq : none;
  }
  SeqBody& seq_body() {
    if (type_ == ObjType::Map) {
      throw std::logic_error("a map written to as a sequence");
    }
    return body_.seq;
  }

  ObjType type_ = ObjType::Map;
  Body body_;
};

} // namespace zarn_ui::doc::detail

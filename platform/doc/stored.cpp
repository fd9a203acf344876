#include "platform/doc/stored.h"

#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace zarn_ui::doc::detail {

MapValue::MapValue(Stored const& value) : kind_(static_cast<std::uint8_t>(value.index())) {
  switch (value.index()) {
  case 0:
    hold_string(std::get<0>(value));
    break;
  case 1:
    v_.b = std::get<1>(value);
    break;
  case 2:
    v_.d = std::get<2>(value);
    break;
  case 3:
    v_.i = std::get<3>(value);
    break;
  case 4:
    v_.u = std::get<4>(value);
    break;
  case 5:
    v_.t = std::get<5>(value);
    break;
  default:
    v_.c = std::get<6>(value);
    break;
  }
}

MapValue::MapValue(MapValue const& other) : kind_(other.kind_) {
  take_bits(other);
  if (kind_ == STRING) {
    hold_string(other.string());
  }
}

MapValue::MapValue(MapValue&& other) noexcept : kind_(other.kind_) {
  take_bits(other);
  other.kind_ = 1; // a bool: owns nothing
}

MapValue& MapValue::operator=(MapValue const& other) {
  if (this != &other) {
    *this = MapValue(other);
  }
  return *this;
}

MapValue& MapValue::operator=(MapValue&& other) noexcept {
  if (this != &other) {
    release();
    take_bits(other);
    kind_ = std::exchange(other.kind_, 1);
  }
  return *this;
}

MapValue::~MapValue() {
  release();
}

void MapValue::hold_string(std::string_view text) {
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw std::bad_alloc(); // as the allocator would long before
  }
  auto const n = static_cast<std::uint32_t>(text.size());
  v_.s = new char[sizeof n + n];
  std::memcpy(v_.s, &n, sizeof n);
  std::memcpy(v_.s + sizeof n, text.data(), n);
}

void MapValue::release() {
  if (kind_ == STRING) {
    delete[] v_.s;
    kind_ = 1;
  }
}

std::string_view MapValue::string() const {
  if (kind_ != STRING) {
    return {};
  }
  std::uint32_t n = 0;
  std::memcpy(&n, v_.s, sizeof n);
  return {v_.s + sizeof n, n};
}

Stored MapValue::stored() const {
  switch (kind_) {
  case 0:
    return Stored{std::in_place_index<0>, std::string(string())};
  case 1:
    return Stored{std::in_place_index<1>, v_.b};
  case 2:
    return Stored{std::in_place_index<2>, v_.d};
  case 3:
    return Stored{std::in_place_index<3>, v_.i};
  case 4:
    return Stored{std::in_place_index<4>, v_.u};
  case 5:
    return Stored{std::in_place_index<5>, v_.t};
  default:
    return Stored{std::in_place_index<6>, v_.c};
  }
}

bool MapValue::operator==(MapValue const& other) const {
  if (kind_ != other.kind_) {
    return false;
  }
  switch (kind_) {
  case 0:
    return string() == other.string();
  case 1:
    return v_.b == other.v_.b;
  case 2:
    return v_.d == other.v_.d;
  case 3:
    return v_.i == other.v_.i;
  case 4:
    return v_.u == other.v_.u;
  case 5:
    return v_.t == other.v_.t;
  default:
    return v_.c == other.v_.c;
  }
}

} // namespace zarn_ui::doc::detail

#pragma once
// A Map key as a map's entries and ops keep it: in 16 bytes, inline up to 15 bytes long (every key
// the application writes but a member's id), else on the heap. A std::string takes 32 bytes for the
// same short keys, and a saved place has ten of them.

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace zarn_ui::doc::detail {

class MapKey {
public:
  MapKey() { bytes_[FLAG] = 0; }
  explicit MapKey(std::string_view key) { assign(key); }
  MapKey(MapKey const& other) { assign(other.view()); }
  MapKey(MapKey&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.bytes_[FLAG] = 0; // the other one is empty now and owns nothing
  }
  MapKey& operator=(MapKey const& other) {
    if (this != &other) {
      MapKey copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  MapKey& operator=(MapKey&& other) noexcept {
    if (this != &other) {
      release();
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
      other.bytes_[FLAG] = 0;
    }
    return *this;
  }
  ~MapKey() { release(); }

  std::string_view view() const {
    if (on_heap()) {
      return {heap_data(), heap_size()};
    }
    return {bytes_, static_cast<std::size_t>(bytes_[FLAG])};
  }
  operator std::string_view() const { return view(); } // NOLINT: a key reads as its bytes

  friend bool operator==(MapKey const& a, MapKey const& b) { return a.view() == b.view(); }
  friend bool operator==(MapKey const& a, std::string_view b) { return a.view() == b; }
  friend bool operator<(MapKey const& a, std::string_view b) { return a.view() < b; }

private:
  static constexpr std::size_t FLAG = 15; // inline: the length; HEAP: on the heap
  static constexpr char HEAP = static_cast<char>(0x80);

  bool on_heap() const { return bytes_[FLAG] == HEAP; }
  char const* heap_data() const {
    char const* p = nullptr;
    std::memcpy(&p, bytes_, sizeof p);
    return p;
  }
  std::uint32_t heap_size() const {
    std::uint32_t n = 0;
    std::memcpy(&n, bytes_ + sizeof(char*), sizeof n);
    return n;
  }
  void assign(std::string_view key) {
    if (key.size() <= FLAG) {
      std::memcpy(bytes_, key.data(), key.size());
      bytes_[FLAG] = static_cast<char>(key.size());
      return;
    }
    if (key.size() > UINT32_MAX) {
      throw std::length_error("map key too long");
    }
    char* p = new char[key.size()];
    std::memcpy(p, key.data(), key.size());
    auto const n = static_cast<std::uint32_t>(key.size());
    std::memcpy(bytes_, &p, sizeof p);
    std::memcpy(bytes_ + sizeof p, &n, sizeof n);
    bytes_[FLAG] = HEAP;
  }
  void release() {
    if (on_heap()) {
      delete[] heap_data();
      bytes_[FLAG] = 0;
    }
  }

  char bytes_[16];
};

} // namespace zarn_ui::doc::detail

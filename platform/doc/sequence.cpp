#include "platform/doc/sequence.h"

namespace zarn_ui::doc::detail {

namespace {

bool is_continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Byte offset of code point `index` of the `count` code points of valid UTF-8 `text`, counted
// from the nearer end: deleting or typing at the end of a long run stays cheap.
std::size_t byte_offset(std::string_view text, std::uint32_t index, std::uint32_t count) {
  if (index > count / 2) {
    std::size_t pos = text.size();
    for (std::uint32_t back = count - index; back > 0 && pos > 0; --back) {
      --pos;
      while (pos > 0 && is_continuation(text[pos])) {
        --pos;
      }
    }
    return pos;
  }
  std::size_t pos = 0;
  for (; index > 0 && pos < text.size(); --index) {
    ++pos;
    while (pos < text.size() && is_continuation(text[pos])) {
      ++pos;
    }
  }
  return pos;
}

// Whether `e` can join `prev` into one run: the next ids of the same actor, equally visible,
// and for a Text the bytes right behind prev's. List runs keep one element each.
bool joins(Object const& obj, Element const& prev, Element const& e) {
  return obj.type() == ObjType::Text && e.visible == prev.visible && e.id.actor == prev.id.actor &&
         e.id.counter == prev.id.counter + prev.len && e.slot == prev.slot + prev.bytes;
}

// Joins run `run` into the one before when it continues it; answers the run now holding it.
std::size_t join_back(Object& obj, std::size_t run) {
  if (run == 0 || run >= obj.seq().size() || !joins(obj, obj.seq()[run - 1], obj.seq()[run])) {
    return run;
  }
  auto& prev = obj.seq()[run - 1];
  prev.len += obj.seq()[run].len;
  prev.bytes += obj.seq()[run].bytes;
  obj.seq().erase(obj.seq().begin() + static_cast<std::ptrdiff_t>(run));
  return run - 1;
}

} // namespace

std::optional<ElementAt> find_element(Object const& obj, OpId const& id) {
  auto const& seq = obj.seq();
  auto const n = seq.size();
  auto const at = [&](std::size_t run) {
    return ElementAt{run, static_cast<std::uint32_t>(id.counter - seq[run].id.counter)};
  };
  for (std::size_t guess : {obj.hint, obj.hint + 1, obj.hint - 1}) {
    if (guess < n && seq[guess].holds(id)) {
      return at(guess);
    }
  }
  for (std::size_t i = n; i-- > 0;) {
    if (seq[i].holds(id)) {
      return at(i);
    }
  }
  return std::nullopt;
}

ElementAt position_of(Object const& obj, std::size_t index) {
  auto const& seq = obj.seq();
  if (index >= obj.visible / 2) {
    std::size_t after = obj.visible; // visible elements from run i on
    for (std::size_t i = seq.size(); i-- > 0;) {
      if (seq[i].visible) {
        after -= seq[i].len;
        if (index >= after) {
          return ElementAt{i, static_cast<std::uint32_t>(index - after)};
        }
      }
    }
  } else {
    std::size_t before = 0;
    for (std::size_t i = 0; i < seq.size(); ++i) {
      if (seq[i].visible) {
        if (index < before + seq[i].len) {
          return ElementAt{i, static_cast<std::uint32_t>(index - before)};
        }
        before += seq[i].len;
      }
    }
  }
  return ElementAt{seq.size(), 0};
}

std::string_view run_text(Object const& obj, Element const& e) {
  return std::string_view(obj.chars()).substr(e.slot, e.bytes);
}

std::size_t split_run(Object& obj, std::size_t run, std::uint32_t offset) {
  Element tail = obj.seq()[run];
  auto const head_bytes =
      static_cast<std::uint32_t>(byte_offset(run_text(obj, tail), offset, tail.len));
  tail.id.counter += offset;
  tail.len -= offset;
  tail.slot += head_bytes;
  tail.bytes -= head_bytes;
  auto& head = obj.seq()[run];
  head.len = offset;
  head.bytes = head_bytes;
  obj.seq().insert(obj.seq().begin() + static_cast<std::ptrdiff_t>(run + 1), tail);
  return run + 1;
}

std::size_t insert_text_run(Object& obj, std::size_t pos, Element e, std::string_view text) {
  e.slot = static_cast<std::uint32_t>(obj.chars().size());
  e.bytes = static_cast<std::uint32_t>(text.size());
  obj.chars().append(text);
  obj.seq().insert(obj.seq().begin() + static_cast<std::ptrdiff_t>(pos), e);
  return join_back(obj, pos);
}

void append_text_run(Object& obj, Element e, std::string_view text) {
  (void)insert_text_run(obj, obj.seq().size(), e, text);
}

std::size_t hide_element(Object& obj, ElementAt at) {
  if (!obj.seq()[at.run].visible) {
    return at.run;
  }
  auto run = at.run;
  if (at.offset > 0) {
    run = split_run(obj, run, at.offset);
  }
  if (obj.seq()[run].len > 1) {
    split_run(obj, run, 1);
  }
  obj.seq()[run].visible = false;
  --obj.visible;
  // Deleting along a text, either way, leaves one hidden run rather than one per character.
  join_back(obj, run + 1);
  return join_back(obj, run);
}

} // namespace zarn_ui::doc::detail

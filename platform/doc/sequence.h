#pragma once
// The elements of Lists and Texts held as runs (see Element): finding an element by id or by
// visible index, and the edits that split a run where an op lands inside it and join runs that
// continue each other again. Every answer is the one a record per element would give.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/doc/object.h"

namespace zarn_ui::doc::detail {

/// An element: its run in Object::seq and its place in that run.
struct ElementAt {
  std::size_t run = 0;
  std::uint32_t offset = 0;
};

/// The element with the given id, looked for first around the run last touched.
std::optional<ElementAt> find_element(Object const& obj, OpId const& id);

/// The visible element with the given index; index < obj.visible.
ElementAt position_of(Object const& obj, std::size_t index);

/// The id of an element.
inline OpId id_at(Object const& obj, ElementAt at) {
  return obj.seq()[at.run].at(at.offset);
}

/// A Text run's code points as UTF-8.
std::string_view run_text(Object const& obj, Element const& e);

/// Splits a run so that a new run starts at `offset` (0 < offset < len); answers its index.
std::size_t split_run(Object& obj, std::size_t run, std::uint32_t offset);

/// Inserts the run `e` at `pos` of a Text, its code points `text` stored behind the others;
/// joins it to the run before when it continues it. Answers the index of the run holding it.
std::size_t insert_text_run(Object& obj, std::size_t pos, Element e, std::string_view text);

/// Appends a run read from a file to a Text, joined to the last run when it continues it.
void append_text_run(Object& obj, Element e, std::string_view text);

/// Hides one element; answers the run it ends up in. Deleting a hidden element changes nothing.
std::size_t hide_element(Object& obj, ElementAt at);

} // namespace zarn_ui::doc::detail

#include "platform/doc/text_diff.h"

#include <string>

#include "base/utf8.h"

namespace zarn_ui::doc {

namespace {

bool is_continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

base::Result<void> splice_text_diffed(Document& doc, ObjId const& text, std::string_view new_text) {
  if (!base::utf8::is_valid(new_text)) {
    return base::fail("text is not valid UTF-8");
  }
  auto old_text = doc.text(text);
  if (!old_text) {
    return base::fail(old_text.error());
  }
  if (*old_text == new_text) {
    return {};
  }
  // The common prefix and suffix in bytes, moved to character boundaries: both texts are
  // valid UTF-8, so equal characters are equal bytes. No copy of either text is made.
  std::string_view const before = *old_text;
  std::string_view const after = new_text;
  std::size_t prefix = 0;
  while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) {
    ++prefix;
  }
  while (prefix > 0 && ((prefix < before.size() && is_continuation(before[prefix])) ||
                        (prefix < after.size() && is_continuation(after[prefix])))) {
    --prefix;
  }
  std::size_t suffix = 0;
  while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
    ++suffix;
  }
  while (suffix > 0 && is_continuation(before[before.size() - suffix])) {
    --suffix;
  }
  auto const deleted = before.substr(prefix, before.size() - prefix - suffix);
  return doc.splice_text(text, base::utf8::length(before.substr(0, prefix)),
                         base::utf8::length(deleted),
                         after.substr(prefix, after.size() - prefix - suffix));
}

} // namespace zarn_ui::doc

#pragma once
// How long the texts that enter the persisted model may be, and the check every action passes
// before it reaches the document: a search or an area name at MAX_QUERY_CHARS, the texts of
// places, routes and journeys at MAX_PLACE_TEXT_BYTES (as service answers already are), and
// what one action carries in all (places, text bytes, encoded bytes).

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"
#include "model/actions.h"

namespace maps {

/// Code points of a search text (history entries included) and of an offline area's name; the
/// same as a text field holds.
inline constexpr std::size_t MAX_QUERY_CHARS = 1000;
/// Bytes of a place's id, name and address, and of any other text a route, a journey or a
/// region carries.
inline constexpr std::size_t MAX_PLACE_TEXT_BYTES = 4096;

/// A text composed of several answer texts (a street and its number, an instruction around a
/// street's name), cut on a character boundary with "…" to what a place, route or journey keeps.
std::string fit_place_text(std::string_view text);

/// An area's name cut with "…" to what an offline area keeps.
std::string fit_area_name(std::string_view text);

/// Places one action may carry (a search answer brings at most 50).
inline constexpr std::size_t MAX_ACTION_PLACES = 500;
/// Bytes of text one action may carry in all: every text is written into the document as an
/// editable text, so what one call costs (memory and time on the window's thread) grows with
/// it.
inline constexpr std::size_t MAX_ACTION_TEXT_BYTES = std::size_t{256} << 10;
/// Bytes of an action as it arrives encoded (JSON), checked before it is decoded.
inline constexpr std::size_t MAX_ACTION_PAYLOAD_BYTES = std::size_t{1} << 20;

/// Whether a search text (trimmed) fits the history.
bool query_fits(std::string_view query);

/// Success, or which text of the action is too long, or that it carries too many places or too
/// much text in all, in words an outside caller can act on.
base::Result<void> check_action_texts(MapsAction const& action);

} // namespace maps

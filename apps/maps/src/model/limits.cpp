#include "model/limits.h"

#include <fmt/format.h>

#include "base/overloaded.h"
#include "base/utf8.h"

namespace maps {

namespace {

using base::Overloaded;

// Collects the first text over its limit.
struct Checker {
  std::optional<std::string> problem;
  std::size_t total = 0; // bytes of every text seen

  void bytes(std::string_view what, std::string_view text) {
    total += text.size();
    if (!problem && text.size() > MAX_PLACE_TEXT_BYTES) {
      problem = fmt::format("{} is longer than {} bytes", what, MAX_PLACE_TEXT_BYTES);
    }
  }
  void chars(std::string_view what, std::string_view text) {
    total += text.size();
    if (!problem && base::utf8::length(text) > MAX_QUERY_CHARS) {
      problem = fmt::format("{} is longer than {} characters", what, MAX_QUERY_CHARS);
    }
  }
  void place(Place const& p) {
    bytes("a place's id", p.id);
    bytes("a place's name", p.name);
    bytes("a place's address", p.address);
  }
  void route(Route const& r) {
    for (auto const& step : r.steps) {
      bytes("a route step's instruction", step.instruction);
    }
  }
  void journeys(std::vector<TransitJourney> const& journeys) {
    for (auto const& j : journeys) {
      bytes("a journey's time", j.dep);
      bytes("a journey's time", j.arr);
      for (auto const& leg : j.legs) {
        for (std::string_view t :
             {std::string_view(leg.line), std::string_view(leg.headsign),
              std::string_view(leg.from_name), std::string_view(leg.to_name),
              std::string_view(leg.dep), std::string_view(leg.arr), std::string_view(leg.agency)}) {
          bytes("a journey leg's text", t);
        }
        bytes("a journey leg's colour", leg.color.value_or(""));
        bytes("a journey leg's colour", leg.text_color.value_or(""));
      }
    }
  }
  void endpoints(std::string_view origin_name, std::string_view dest_name) {
    bytes("the start's name", origin_name);
    bytes("the destination's name", dest_name);
  }
};

} // namespace

std::string fit_place_text(std::string_view text) {
  return base::utf8::shorten_to_bytes(text, MAX_PLACE_TEXT_BYTES);
}

std::string fit_area_name(std::string_view text) {
  return base::utf8::shorten_to_chars(text, MAX_QUERY_CHARS);
}

bool query_fits(std::string_view query) {
  return base::utf8::length(base::utf8::trim(query)) <= MAX_QUERY_CHARS;
}

base::Result<void> check_action_texts(MapsAction const& action) {
  Checker c;
  std::visit(Overloaded{
                 [&](MapsAction::UpsertPlaces const& a) {
                   if (a.places.size() > MAX_ACTION_PLACES) {
                     c.problem = fmt::format(
                         "the call carries {} places, more than the {} one call may; send them "
                         "in smaller calls",
                         a.places.size(), MAX_ACTION_PLACES);
                   }
                   for (auto const& p : a.places) {
                     c.place(p);
                   }
                 },
                 [&](MapsAction::SetPlaceSaved const& a) { c.bytes("the place id", a.id); },
                 [&](MapsAction::CommitSearch const& a) {
                   if (!query_fits(a.query)) {
                     c.chars("the search text", base::utf8::trim(a.query));
                   }
                 },
                 [&](MapsAction::SetRoute const& a) {
                   c.route(a.route);
                   c.endpoints(a.origin_name, a.dest_name);
                 },
                 [&](MapsAction::SetTransit const& a) {
                   c.journeys(a.transit);
                   c.endpoints(a.origin_name, a.dest_name);
                 },
                 [&](MapsAction::AddRegion const& a) {
                   c.bytes("the area's id", a.region.id);
                   c.chars("the area's name", a.region.name);
                 },
                 [&](MapsAction::DeleteRegion const& a) { c.bytes("the area's id", a.id); },
                 [](auto const&) {},
             },
             action.value);
  if (!c.problem && c.total > MAX_ACTION_TEXT_BYTES) {
    c.problem = fmt::format("the call carries {} KiB of text, more than the {} KiB one call may; "
                            "send it in smaller calls",
                            (c.total + 1023) >> 10, MAX_ACTION_TEXT_BYTES >> 10);
  }
  if (c.problem) {
    return base::fail(std::move(*c.problem));
  }
  return {};
}

} // namespace maps

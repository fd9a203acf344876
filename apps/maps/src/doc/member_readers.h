#pragma once
// Reading one stored member each into its model value: a place, a history entry, an offline
// area, a route step, a transit journey and leg, a point and a line. A member that is missing,
// deleted or malformed reads as none; the load of the whole model builds on these.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "doc/access.h"
#include "model/types.h"

namespace maps {

/// A history entry as stored: its member key, its rank (newest highest) and its text.
struct RecentEntry {
  std::string key;
  std::uint64_t rank = 0;
  std::string text;
};

/// Texts of the live history entries, by rank, then key.
std::vector<std::string> read_recents(Document const& doc, ObjId const& root);

std::optional<Place> read_place_entry(Document const& doc, ObjId const& collection,
                                      std::string const& key);
std::optional<RecentEntry> read_recent_entry(Document const& doc, ObjId const& collection,
                                             std::string const& key);
std::optional<DownloadedRegion> read_region_entry(Document const& doc, ObjId const& collection,
                                                  std::string const& key);
std::optional<RouteStep> read_route_step(Document const& doc, ObjId const& list, std::size_t index);
std::optional<TransitJourney> read_journey(Document const& doc, ObjId const& list,
                                           std::size_t index);
std::optional<TransitLeg> read_transit_leg(Document const& doc, ObjId const& list,
                                           std::size_t index);
std::optional<LatLon> read_point(Document const& doc, ObjId const& list, std::size_t index);
std::vector<LatLon> read_geometry(Document const& doc, ObjId const& obj);

} // namespace maps

#include "doc/member_readers.h"

#include <algorithm>

#include "doc/schema.h"
#include "model/limits.h"

namespace maps {

namespace zd = zarn_ui::doc;

std::vector<std::string> read_recents(Document const& doc, ObjId const& root) {
  std::vector<RecentEntry> entries;
  read_members_into(entries, doc, root, "recents", read_recent_entry);
  std::stable_sort(entries.begin(), entries.end(), [](auto const& a, auto const& b) {
    return a.rank != b.rank ? a.rank < b.rank : a.key < b.key;
  });
  std::vector<std::string> out;
  out.reserve(entries.size());
  for (auto& e : entries) {
    out.push_back(std::move(e.text));
  }
  return out;
}

std::optional<Place> read_place_entry(Document const& doc, ObjId const& collection,
                                      std::string const& key) {
  auto m = live_member(doc, collection, key);
  if (!m) {
    return std::nullopt;
  }
  auto id = get_string(doc, *m, "id");
  auto name = get_string(doc, *m, "name");
  auto category_word = get_string(doc, *m, "category");
  auto category = category_word ? parse_category(*category_word) : std::nullopt;
  auto pos = read_latlon(doc, *m, "pos");
  if (!id || !name || !category || !pos) {
    return std::nullopt;
  }
  return Place{std::move(*id), std::move(*name),
               *category,      get_string(doc, *m, "address").value_or(""),
               *pos,           get_bool(doc, *m, "saved").value_or(false)};
}

std::optional<RecentEntry> read_recent_entry(Document const& doc, ObjId const& collection,
                                             std::string const& key) {
  auto m = live_member(doc, collection, key);
  if (!m) {
    return std::nullopt;
  }
  auto text = get_string(doc, *m, "text");
  // The history never shows a text longer than a search may be (another program wrote it).
  if (!text || !query_fits(*text)) {
    return std::nullopt;
  }
  return RecentEntry{key, get_u64(doc, *m, "rank").value_or(UINT64_MAX), std::move(*text)};
}

std::optional<DownloadedRegion> read_region_entry(Document const& doc, ObjId const& collection,
                                                  std::string const& key) {
  auto m = live_member(doc, collection, key);
  if (!m) {
    return std::nullopt;
  }
  auto id = get_string(doc, *m, "id");
  auto name = get_string(doc, *m, "name");
  auto min = read_latlon(doc, *m, "min");
  auto max = read_latlon(doc, *m, "max");
  auto z0 = get_u64(doc, *m, "z0");
  auto z1 = get_u64(doc, *m, "z1");
  auto tiles = get_u64(doc, *m, "tiles");
  if (!id || !name || !min || !max || !z0 || !z1 || !tiles) {
    return std::nullopt;
  }
  return DownloadedRegion{std::move(*id),
                          std::move(*name),
                          *min,
                          *max,
                          low_bits<std::uint8_t>(*z0),
                          low_bits<std::uint8_t>(*z1),
                          low_bits<std::uint32_t>(*tiles)};
}

std::optional<RouteStep> read_route_step(Document const& doc, ObjId const& list,
                                         std::size_t index) {
  auto m = get_list_item_map(doc, list, index);
  if (!m) {
    return std::nullopt;
  }
  auto instruction = get_string(doc, *m, "instruction");
  auto distance = get_f64(doc, *m, "distance_m");
  auto word = get_string(doc, *m, "maneuver");
  auto maneuver = word ? parse_maneuver(*word) : std::nullopt;
  if (!instruction || !distance || !maneuver) {
    return std::nullopt;
  }
  return RouteStep{std::move(*instruction), *distance, *maneuver};
}

std::optional<TransitJourney> read_journey(Document const& doc, ObjId const& list,
                                           std::size_t index) {
  auto m = get_list_item_map(doc, list, index);
  if (!m) {
    return std::nullopt;
  }
  TransitJourney j;
  read_list_into(j.legs, doc, *m, "legs", read_transit_leg);
  auto dep = get_string(doc, *m, "dep");
  auto arr = get_string(doc, *m, "arr");
  auto duration = get_u64(doc, *m, "duration_min");
  auto transfers = get_u64(doc, *m, "transfers");
  if (!dep || !arr || !duration || !transfers) {
    return std::nullopt;
  }
  j.dep = std::move(*dep);
  j.arr = std::move(*arr);
  j.duration_min = low_bits<std::uint32_t>(*duration);
  j.transfers = low_bits<std::uint32_t>(*transfers);
  return j;
}

std::optional<TransitLeg> read_transit_leg(Document const& doc, ObjId const& list,
                                           std::size_t index) {
  auto m = get_list_item_map(doc, list, index);
  if (!m) {
    return std::nullopt;
  }
  auto word = get_string(doc, *m, "mode");
  auto mode = word ? parse_leg_mode(*word) : std::nullopt;
  auto line = get_string(doc, *m, "line");
  auto headsign = get_string(doc, *m, "headsign");
  auto from_name = get_string(doc, *m, "from_name");
  auto to_name = get_string(doc, *m, "to_name");
  auto dep = get_string(doc, *m, "dep");
  auto arr = get_string(doc, *m, "arr");
  auto duration = get_u64(doc, *m, "duration_min");
  auto stops = get_u64(doc, *m, "num_stops");
  if (!mode || !line || !headsign || !from_name || !to_name || !dep || !arr || !duration ||
      !stops) {
    return std::nullopt;
  }
  TransitLeg leg;
  leg.mode = *mode;
  leg.line = std::move(*line);
  leg.headsign = std::move(*headsign);
  leg.from_name = std::move(*from_name);
  leg.to_name = std::move(*to_name);
  leg.dep = std::move(*dep);
  leg.arr = std::move(*arr);
  leg.duration_min = low_bits<std::uint32_t>(*duration);
  leg.num_stops = low_bits<std::uint32_t>(*stops);
  leg.geometry = read_geometry(doc, *m);
  leg.color = get_string(doc, *m, "color");
  leg.text_color = get_string(doc, *m, "text_color");
  leg.agency = get_string(doc, *m, "agency").value_or("");
  leg.realtime = get_bool(doc, *m, "realtime").value_or(false);
  return leg;
}

std::optional<LatLon> read_point(Document const& doc, ObjId const& list, std::size_t index) {
  auto m = get_list_item_map(doc, list, index);
  return m ? latlon_of(doc, *m) : std::nullopt;
}

std::vector<LatLon> read_geometry(Document const& doc, ObjId const& obj) {
  std::vector<LatLon> out;
  auto g = get_list(doc, obj, "geometry");
  if (!g) {
    return out;
  }
  // One pass over the list: reading point by point would walk it once per point.
  auto items = doc.list_items(*g);
  if (!items) {
    return out;
  }
  out.reserve(items->size());
  for (auto const& item : *items) {
    if (item.value.object_type() != zd::ObjType::Map) {
      continue;
    }
    if (auto point = latlon_of(doc, item.id)) {
      out.push_back(*point);
    }
  }
  return out;
}

} // namespace maps

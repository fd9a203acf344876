#include "doc/load.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <functional>
#include <string_view>
#include <utility>

#include "doc/apart.h"
#include "doc/member_readers.h"
#include "doc/schema.h"
#include "model/json.h"

namespace maps {

namespace zd = zarn_ui::doc;

namespace {

// Counted from any thread: the document may be read while the window opens.
std::atomic<std::uint64_t> full_loads{0};

std::optional<Route> read_route(Document const& doc, ObjId const& root) {
  if (get_flag(doc, root, "route_deleted")) {
    return std::nullopt;
  }
  auto r = get_map(doc, root, "route");
  if (!r) {
    return std::nullopt;
  }
  Route route;
  read_list_into(route.steps, doc, *r, "steps", read_route_step);
  auto mode_text = get_string(doc, *r, "mode");
  auto mode = mode_text ? parse_travel_mode(*mode_text) : std::nullopt;
  auto distance = get_f64(doc, *r, "distance_m");
  auto duration = get_f64(doc, *r, "duration_s");
  route.geometry = read_geometry(doc, *r);
  auto from = read_latlon(doc, *r, "from");
  auto to = read_latlon(doc, *r, "to");
  if (!mode || !distance || !duration || !from || !to) {
    return std::nullopt;
  }
  route.mode = *mode;
  route.distance_m = *distance;
  route.duration_s = *duration;
  route.from = *from;
  route.to = *to;
  return route;
}

struct Endpoints {
  std::optional<LatLon> origin;
  std::string origin_name;
  std::optional<LatLon> dest;
  std::string dest_name;
};

template <class Plan> Endpoints endpoints_of(Plan const& p) {
  return Endpoints{p.origin, p.origin_name, p.dest, p.dest_name};
}

void sort_by_id(auto& items) {
  std::stable_sort(items.begin(), items.end(),
                   [](auto const& a, auto const& b) { return a.id < b.id; });
}

// Reads the places in full; false when a member's "id" differs from its key (only another
// program writes such members), which rules out refreshing single places by id.
bool read_places(Document const& doc, ObjId const& root, std::vector<Place>& out) {
  out.clear();
  bool keyed_by_id = true;
  read_members_into(out, doc, root, "places",
                    [&](Document const& d, ObjId const& places, std::string const& key) {
                      auto p = read_place_entry(d, places, key);
                      keyed_by_id = keyed_by_id && (!p || p->id == key);
                      return p;
                    });
  sort_by_id(out);
  return keyed_by_id;
}

// Reads the wanted fields into `model`, leaving the others as they are. Answers whether the
// places are keyed by their ids (true when they were not read).
bool read_fields(Document const& doc, ObjId const& root, FieldSet want, MapModel& model) {
  using F = ModelField;
  bool keyed_by_id = true;
  if (want.has(F::Places)) {
    keyed_by_id = read_places(doc, root, model.places);
  }
  if (want.has(F::Recents)) {
    model.recents = read_recents(doc, root);
  }
  // The plans override the "route" Map and the "transit" List, and give the endpoints.
  bool const endpoints =
      want.has(F::Origin) || want.has(F::OriginName) || want.has(F::Dest) || want.has(F::DestName);
  auto const mode_text = get_string(doc, root, "mode");
  auto const mode =
      (mode_text ? parse_travel_mode(*mode_text) : std::nullopt).value_or(TravelMode::Car);
  if (want.has(F::Mode)) {
    model.mode = mode;
  }
  std::optional<ActivePlan> route_plan;
  if (want.has(F::Route) || (endpoints && mode != TravelMode::Transit)) {
    route_plan = get_plan_json(doc, root, "route_plan");
  }
  std::optional<ActivePlan> transit_plan;
  if (want.has(F::Transit) || (endpoints && mode == TravelMode::Transit)) {
    transit_plan = get_plan_json(doc, root, "transit_plan");
  }
  if (want.has(F::Route)) {
    auto* r = route_plan ? std::get_if<ActivePlan::Route>(&route_plan->value) : nullptr;
    if (route_plan && std::holds_alternative<ActivePlan::None>(route_plan->value)) {
      model.route.reset();
    } else if (r != nullptr) {
      model.route = r->route;
    } else {
      model.route = read_route(doc, root);
    }
  }
  if (want.has(F::Transit)) {
    auto* t = transit_plan ? std::get_if<ActivePlan::Transit>(&transit_plan->value) : nullptr;
    if (transit_plan && std::holds_alternative<ActivePlan::None>(transit_plan->value)) {
      model.transit.clear();
    } else if (t != nullptr) {
      model.transit = t->transit;
    } else {
      model.transit.clear();
      if (!get_flag(doc, root, "transit_deleted")) {
        read_list_into(model.transit, doc, root, "transit", read_journey);
      }
    }
  }
  if (endpoints) {
    // The plan of the travel mode gives all four; without one, the plain keys do.
    std::optional<Endpoints> ends;
    if (mode == TravelMode::Transit) {
      if (auto* t =
              transit_plan ? std::get_if<ActivePlan::Transit>(&transit_plan->value) : nullptr) {
        ends = endpoints_of(*t);
      }
    } else if (auto* r =
                   route_plan ? std::get_if<ActivePlan::Route>(&route_plan->value) : nullptr) {
      ends = endpoints_of(*r);
    }
    if (!ends) {
      ends = Endpoints{read_latlon(doc, root, "origin"),
                       get_string(doc, root, "origin_name").value_or("Map centre"),
                       read_latlon(doc, root, "dest"),
                       get_string(doc, root, "dest_name").value_or("")};
    }
    if (want.has(F::Origin)) {
      model.origin = ends->origin;
    }
    if (want.has(F::OriginName)) {
      model.origin_name = std::move(ends->origin_name);
    }
    if (want.has(F::Dest)) {
      model.dest = ends->dest;
    }
    if (want.has(F::DestName)) {
      model.dest_name = std::move(ends->dest_name);
    }
  }
  if (want.has(F::TransitTime)) {
    model.transit_time.mode = get_string(doc, root, "transit_time_mode") == "arrive"
                                  ? TransitTimeMode::Arrive
                                  : TransitTimeMode::Depart;
    // Wider stored values keep their low 32 bits, as the schema's narrowing rule says.
    model.transit_time.offset_min = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(get_transit_offset(doc, root).value_or(0)));
    if (auto json = get_string(doc, root, "transit_time")) {
      if (auto t = from_json_text<TransitTime>(*json)) {
        model.transit_time = *t;
      }
    }
  }
  if (want.has(F::Regions)) {
    model.regions.clear();
    read_members_into(model.regions, doc, root, "regions", read_region_entry);
    sort_by_id(model.regions);
  }
  return keyed_by_id;
}

/// Where `id` stands in stamps sorted by id, or would go, and whether it is there.
std::pair<std::size_t, bool> find_sorted(std::vector<PlaceStamp> const& stamps,
                                         std::string_view id) {
  auto const at =
      std::lower_bound(stamps.begin(), stamps.end(), id,
                       [](PlaceStamp const& p, std::string_view k) { return p.id < k; });
  return {static_cast<std::size_t>(at - stamps.begin()), at != stamps.end() && at->id == id};
}

/// A place an action named, as the document holds it now (none: not stored).
struct NamedPlace {
  std::string_view id;
  std::optional<Place> place;
};

// The places stored under `ids`, sorted by id and each once; none when they cannot stand for a
// full read (no collection, or a member's "id" differs from its key, which only another
// program writes).
std::optional<std::vector<NamedPlace>> read_named_places(Document const& doc, ObjId const& root,
                                                         std::span<std::string const> ids) {
  auto const collection = get_map(doc, root, "places");
  if (!collection) {
    return std::nullopt;
  }
  std::vector<NamedPlace> named;
  named.reserve(ids.size());
  for (auto const& id : ids) {
    auto place = read_place_entry(doc, *collection, id);
    if (place && place->id != id) {
      return std::nullopt;
    }
    named.push_back(NamedPlace{id, std::move(place)});
  }
  std::stable_sort(named.begin(), named.end(),
                   [](NamedPlace const& a, NamedPlace const& b) { return a.id < b.id; });
  named.erase(std::unique(named.begin(), named.end(),
                          [](NamedPlace const& a, NamedPlace const& b) { return a.id == b.id; }),
              named.end());
  return named;
}

// Brings the sorted stamps up to the named places read: a place changed in place is stamped
// again there; new and removed ones are merged in one pass, not inserted one by one into a list
// of thousands.
void restamp(std::vector<PlaceStamp>& stamps, std::vector<NamedPlace> const& named) {
  std::vector<bool> merge(named.size(), false); // new or removed
  bool reshaped = false;
  for (std::size_t i = 0; i < named.size(); ++i) {
    auto const [at, present] = find_sorted(stamps, named[i].id);
    if (present && named[i].place) {
      stamps[at].hash = place_hash(*named[i].place);
    } else if (present || named[i].place) {
      merge[i] = true;
      reshaped = true;
    }
  }
  if (!reshaped) {
    return;
  }
  std::vector<PlaceStamp> merged;
  merged.reserve(stamps.size() + named.size());
  std::size_t next = 0;
  auto const skip_unmerged = [&] {
    while (next < named.size() && !merge[next]) {
      ++next;
    }
  };
  skip_unmerged();
  for (auto& p : stamps) {
    for (; next < named.size() && named[next].id < p.id; ++next, skip_unmerged()) {
      merged.push_back(PlaceStamp{named[next].place->id, place_hash(*named[next].place)}); // new
    }
    if (next < named.size() && named[next].id == p.id) {
      ++next; // removed
      skip_unmerged();
      continue;
    }
    merged.push_back(std::move(p));
  }
  for (; next < named.size(); ++next, skip_unmerged()) {
    merged.push_back(PlaceStamp{named[next].place->id, place_hash(*named[next].place)});
  }
  stamps = std::move(merged);
}

/// The live places take the stored value of each named place (`stamps` sorted by id, as
/// restamp keeps them): replaced, inserted where the stored list has it, or removed. The live
/// list is searched through an index of its ids, and places come and go in one pass.
void take_places_by_id(std::vector<Place>& live, std::vector<PlaceStamp> const& stamps,
                       std::vector<NamedPlace>& named) {
  // Where an id stands in the live list: a search of it for a few ids; for many, a search by
  // its id order when it is the stored list, sorted by id (unless the window added places of
  // its own), else an index of it (one sorted array rather than a node per place).
  auto const by_id = [](Place const& a, Place const& b) { return a.id < b.id; };
  bool const many = named.size() >= 32;
  bool const sorted = many && std::is_sorted(live.begin(), live.end(), by_id);
  std::vector<std::pair<std::string_view, std::size_t>> index;
  if (many && !sorted) {
    index.reserve(live.size());
    for (std::size_t i = 0; i < live.size(); ++i) {
      index.emplace_back(live[i].id, i);
    }
    std::sort(index.begin(), index.end());
  }
  auto const own_index = [&](std::string_view id) -> std::optional<std::size_t> {
    if (sorted) {
      auto const it = std::lower_bound(live.begin(), live.end(), id,
                                       [](Place const& p, std::string_view k) { return p.id < k; });
      return it != live.end() && it->id == id
                 ? std::optional(static_cast<std::size_t>(it - live.begin()))
                 : std::nullopt;
    }
    if (!many) {
      auto const it =
          std::find_if(live.begin(), live.end(), [&](Place const& p) { return p.id == id; });
      return it == live.end() ? std::nullopt
                              : std::optional(static_cast<std::size_t>(it - live.begin()));
    }
    auto const it = std::lower_bound(index.begin(), index.end(), id,
                                     [](auto const& e, std::string_view k) { return e.first < k; });
    return it != index.end() && it->first == id ? std::optional(it->second) : std::nullopt;
  };
  std::vector<std::pair<std::size_t, Place*>> replaced; // live index, its stored value
  std::vector<std::pair<std::size_t, Place*>> inserted; // stored index, the place
  std::vector<bool> removed(live.size(), false);
  bool any_removed = false;
  for (auto& n : named) {
    auto const own = own_index(n.id);
    if (n.place && own) {
      replaced.emplace_back(*own, &*n.place);
    } else if (n.place) {
      inserted.emplace_back(find_sorted(stamps, n.id).first, &*n.place);
    } else if (own) {
      removed[*own] = true;
      any_removed = true;
    }
  }
  index.clear(); // it views the live ids, which change now
  for (auto const& [l, place] : replaced) {
    live[l] = std::move(*place);
  }
  if (!any_removed && inserted.empty()) {
    return;
  }
  // Each new place goes where the stored list has it (as far as the live list reaches).
  std::sort(inserted.begin(), inserted.end(),
            [](auto const& a, auto const& b) { return a.first < b.first; });
  std::vector<Place> next;
  next.reserve(live.size() + inserted.size());
  std::size_t from = 0;
  auto const take_live_until = [&](std::size_t size) {
    for (; from < live.size() && next.size() < size; ++from) {
      if (!removed[from]) {
        next.push_back(std::move(live[from]));
      }
    }
  };
  for (auto const& [st, place] : inserted) {
    take_live_until(st);
    next.push_back(std::move(*place));
  }
  take_live_until(SIZE_MAX);
  live = std::move(next);
}

MapModel read_schema(Document const& doc, ObjId const& root, bool* keyed_by_id = nullptr) {
  MapModel model = default_map_model();
  bool const keyed = read_fields(doc, root, FieldSet::all(), model);
  if (keyed_by_id != nullptr) {
    *keyed_by_id = keyed;
  }
  return model;
}

template <class T> void take(T& live, T const& loaded, T const* previous, bool forced) {
  // The previous copy may be the loaded value itself: equal without comparing thousands of
  // places.
  if (forced || previous == nullptr || (previous != &loaded && !(*previous == loaded))) {
    live = loaded;
  }
}

// Every field but the places, which the callers take by their stamps.
void copy_fields(MapModel& live, MapModel const& loaded, MapModel const* prev, FieldSet force) {
  auto p = [&](auto member) { return prev ? &(prev->*member) : nullptr; };
  take(live.recents, loaded.recents, p(&MapModel::recents), force.has(ModelField::Recents));
  take(live.route, loaded.route, p(&MapModel::route), force.has(ModelField::Route));
  take(live.transit, loaded.transit, p(&MapModel::transit), force.has(ModelField::Transit));
  take(live.mode, loaded.mode, p(&MapModel::mode), force.has(ModelField::Mode));
  take(live.origin, loaded.origin, p(&MapModel::origin), force.has(ModelField::Origin));
  take(live.origin_name, loaded.origin_name, p(&MapModel::origin_name),
       force.has(ModelField::OriginName));
  take(live.dest, loaded.dest, p(&MapModel::dest), force.has(ModelField::Dest));
  take(live.dest_name, loaded.dest_name, p(&MapModel::dest_name), force.has(ModelField::DestName));
  take(live.transit_time, loaded.transit_time, p(&MapModel::transit_time),
       force.has(ModelField::TransitTime));
  take(live.regions, loaded.regions, p(&MapModel::regions), force.has(ModelField::Regions));
}

} // namespace

namespace {

std::optional<MapModel> load_legacy(Document const& doc) {
  auto legacy = doc.get(ObjId::root(), LEGACY_MAPS_KEY);
  if (!legacy || !*legacy || (*legacy)->value.object_type() != zd::ObjType::Text) {
    return std::nullopt;
  }
  auto text = doc.text((*legacy)->id);
  if (!text) {
    return std::nullopt;
  }
  auto model = from_json_text<MapModel>(*text);
  if (!model) {
    return std::nullopt;
  }
  return std::move(*model);
}

// The load, also telling whether the places are keyed by their ids (false for legacy text).
std::optional<MapModel> load_model(Document const& doc, DocBaseline& baseline) {
  full_loads.fetch_add(1, std::memory_order_relaxed);
  baseline.places_keyed_by_id = false;
  baseline.from_schema = false;
  if (auto root = get_map(doc, ObjId::root(), MAPS_ROOT_KEY)) {
    baseline.from_schema = true;
    return read_schema(doc, *root, &baseline.places_keyed_by_id);
  }
  return load_legacy(doc);
}

// The places the document holds now, which `baseline` read at the present heads.
std::vector<Place> stored_places(Document const& doc, DocBaseline& baseline) {
  if (!baseline.unclaimed.empty()) {
    return std::exchange(baseline.unclaimed, {});
  }
  std::vector<Place> places;
  if (auto root = get_map(doc, ObjId::root(), MAPS_ROOT_KEY)) {
    read_places(doc, *root, places);
  } else if (auto legacy = load_legacy(doc)) {
    places = std::move(legacy->places);
  }
  return places;
}

// Keeps `loaded`, but for its places, as the previous copy; answers the places.
std::vector<Place> keep_copy(DocBaseline& baseline, MapModel&& loaded) {
  baseline.places = place_stamps(loaded.places);
  std::vector<Place> places = std::move(loaded.places);
  loaded.places = {};
  baseline.copied = std::move(loaded);
  return places;
}

} // namespace

std::uint64_t place_hash(Place const& place) {
  std::uint64_t h = 0;
  auto const mix = [&h](std::uint64_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
  std::hash<std::string_view> const text;
  mix(text(place.id));
  mix(text(place.name));
  mix(text(place.address));
  mix(std::bit_cast<std::uint64_t>(place.pos.lat));
  mix(std::bit_cast<std::uint64_t>(place.pos.lon));
  mix(static_cast<std::uint64_t>(place.category) << 1 | static_cast<std::uint64_t>(place.saved));
  return h;
}

std::vector<PlaceStamp> place_stamps(std::vector<Place> const& places) {
  std::vector<PlaceStamp> stamps;
  stamps.reserve(places.size());
  for (auto const& p : places) {
    stamps.push_back(PlaceStamp{p.id, place_hash(p)});
  }
  return stamps;
}

bool stamped_alike(std::vector<Place> const& places, std::vector<PlaceStamp> const& stamps) {
  return places.size() == stamps.size() && std::equal(places.begin(), places.end(), stamps.begin(),
                                                      [](Place const& p, PlaceStamp const& s) {
                                                        return p.id == s.id &&
                                                               place_hash(p) == s.hash;
                                                      });
}

std::optional<MapModel> load_model_from_doc(Document const& doc) {
  full_loads.fetch_add(1, std::memory_order_relaxed);
  if (auto root = get_map(doc, ObjId::root(), MAPS_ROOT_KEY)) {
    return read_schema(doc, *root);
  }
  return load_legacy(doc);
}

std::uint64_t full_model_loads() {
  return full_loads.load(std::memory_order_relaxed);
}

bool has_map_data(Document const& doc) {
  return get_map(doc, ObjId::root(), MAPS_ROOT_KEY).has_value() || load_legacy(doc).has_value();
}

bool refresh_model_from_doc(Document& doc, MapModel& live, DocBaseline& baseline, FieldSet force) {
  auto heads = doc.heads();
  if (baseline.heads != heads && join_apart_objects(doc)) {
    // Documents made apart merged in: their objects were joined into the ones read below.
    heads = doc.heads();
  }
  if (baseline.heads == heads) {
    // Unchanged since the last read: `copied` and the stamps are what the document holds.
    if (!baseline.has_data) {
      return false;
    }
    if (!force.empty() && baseline.copied) {
      copy_fields(live, *baseline.copied, &*baseline.copied, force);
      if (force.has(ModelField::Places)) {
        live.places = stored_places(doc, baseline);
      }
    }
    return true;
  }
  auto loaded = load_model(doc, baseline);
  baseline.heads = std::move(heads);
  baseline.has_data = loaded.has_value();
  baseline.unclaimed = {};
  if (!loaded) {
    return false;
  }
  bool const had_copy = baseline.copied.has_value();
  auto previous = std::move(baseline.places);
  copy_fields(live, *loaded, had_copy ? &*baseline.copied : nullptr, force);
  auto places = keep_copy(baseline, std::move(*loaded));
  if (force.has(ModelField::Places) || !had_copy || baseline.places != previous) {
    live.places = std::move(places);
  }
  return true;
}

bool refresh_model_from_doc(Document& doc, MapModel& live) {
  DocBaseline fresh;
  return refresh_model_from_doc(doc, live, fresh);
}

void record_baseline(Document& doc, DocBaseline& baseline, bool keep_places) {
  join_apart_objects(doc);
  baseline.heads = doc.heads();
  auto loaded = load_model(doc, baseline);
  baseline.has_data = loaded.has_value();
  baseline.unclaimed = {};
  if (!loaded) {
    baseline.copied.reset();
    baseline.places.clear();
    return;
  }
  auto places = keep_copy(baseline, std::move(*loaded));
  if (keep_places) {
    baseline.unclaimed = std::move(places);
  }
}

bool refresh_written_fields(Document& doc, MapModel& live, DocBaseline& baseline,
                            std::vector<zd::ChangeHash> const& before, FieldSet written,
                            std::optional<std::span<std::string const>> place_ids) {
  auto root = get_map(doc, ObjId::root(), MAPS_ROOT_KEY);
  if (!root || !baseline.copied || !baseline.from_schema || baseline.heads != before) {
    // Changed from outside since the last copy, or not read from the schema (the first action
    // on a legacy document moves it there): the full comparison.
    return refresh_model_from_doc(doc, live, baseline, written);
  }
  using F = ModelField;
  auto& copied = *baseline.copied;
  auto heads = doc.heads();
  // The endpoints shown follow the travel mode and the plans: re-read them whenever those
  // changed, and take them over when their value did.
  bool const moves_endpoints =
      written.has(F::Mode) || written.has(F::Route) || written.has(F::Transit);
  MapModel const* previous = &copied;
  MapModel before_ends;
  // The places an action named are read and taken over one by one; once they are more than a
  // small share of the list, reading every place afresh costs about as much and is simpler.
  bool const few =
      place_ids && place_ids->size() <= std::max<std::size_t>(16, baseline.places.size() / 16);
  std::optional<std::vector<NamedPlace>> named;
  if (written.has(F::Places) && few && baseline.places_keyed_by_id) {
    named = read_named_places(doc, *root, *place_ids);
  }
  bool read_all_places = false;
  if (heads != before) {
    FieldSet reread = written;
    if (moves_endpoints) {
      reread = reread | F::Origin | F::OriginName | F::Dest | F::DestName;
      before_ends.origin = copied.origin;
      before_ends.origin_name = copied.origin_name;
      before_ends.dest = copied.dest;
      before_ends.dest_name = copied.dest_name;
      previous = &before_ends;
    }
    if (named) {
      restamp(baseline.places, *named);
      reread = FieldSet::from_bits(reread.bits & ~FieldSet(F::Places).bits);
    }
    bool const keyed = read_fields(doc, *root, reread, copied);
    if (reread.has(F::Places)) {
      baseline.places = place_stamps(copied.places);
      baseline.places_keyed_by_id = keyed;
      read_all_places = true;
    }
    baseline.heads = std::move(heads);
    baseline.unclaimed = {};
  }
  if (named) {
    // The live places take over the places written, not a copy of every place: with thousands
    // saved, one change would otherwise copy them all.
    take_places_by_id(live.places, baseline.places, *named);
    written = FieldSet::from_bits(written.bits & ~FieldSet(ModelField::Places).bits);
  }
  if (written.has(F::Places)) {
    live.places = read_all_places ? std::move(copied.places) : stored_places(doc, baseline);
  }
  copied.places = {};
  copy_fields(live, copied, &copied, written);
  if (previous != &copied) {
    take(live.origin, copied.origin, &previous->origin, false);
    take(live.origin_name, copied.origin_name, &previous->origin_name, false);
    take(live.dest, copied.dest, &previous->dest, false);
    take(live.dest_name, copied.dest_name, &previous->dest_name, false);
  }
  return true;
}

} // namespace maps

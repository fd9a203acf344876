#include "doc/load.h"

#include <algorithm>
#include <atomic>
#include <string_view>
#include <unordered_set>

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

/// Whether a sorted list of places holds `id`, and where it is or would go.
std::pair<std::vector<Place>::const_iterator, bool> find_sorted(std::vector<Place> const& places,
                                                                std::string_view id) {
  auto const at = std::lower_bound(places.begin(), places.end(), id,
                                   [](Place const& p, std::string_view k) { return p.id < k; });
  return {at, at != places.end() && at->id == id};
}

// Re-reads the places stored under `ids` into the sorted list; false when that cannot stand
// for a full read (the list is not keyed by id, or a member's "id" differs from its key). A
// place changed in place is replaced there; new and removed ones are merged in one pass, not
// inserted one by one into a list of thousands.
bool refresh_places_by_id(Document const& doc, ObjId const& root, std::span<std::string const> ids,
                          std::vector<Place>& places) {
  auto const collection = get_map(doc, root, "places");
  if (!collection) {
    return false;
  }
  struct Read {
    std::string_view id;
    std::optional<Place> place;
    bool done = false; // replaced in place, or neither stored nor listed
  };
  std::vector<Read> reads;
  reads.reserve(ids.size());
  for (auto const& id : ids) {
    auto place = read_place_entry(doc, *collection, id);
    if (place && place->id != id) {
      return false;
    }
    reads.push_back(Read{id, std::move(place), false});
  }
  std::stable_sort(reads.begin(), reads.end(),
                   [](Read const& a, Read const& b) { return a.id < b.id; });
  reads.erase(std::unique(reads.begin(), reads.end(),
                          [](Read const& a, Read const& b) { return a.id == b.id; }),
              reads.end());
  bool reshaped = false;
  for (auto& r : reads) {
    auto const [at, present] = find_sorted(places, r.id);
    if (present && r.place) {
      places[static_cast<std::size_t>(at - places.begin())] = std::move(*r.place);
      r.done = true;
    } else if (present || r.place) {
      reshaped = true;
    } else {
      r.done = true;
    }
  }
  if (!reshaped) {
    return true;
  }
  std::vector<Place> merged;
  merged.reserve(places.size() + reads.size());
  auto next = reads.begin();
  auto const skip_done = [&] {
    while (next != reads.end() && next->done) {
      ++next;
    }
  };
  skip_done();
  for (auto& p : places) {
    for (; next != reads.end() && next->id < p.id; ++next, skip_done()) {
      merged.push_back(std::move(*next->place)); // new: absent from the list
    }
    if (next != reads.end() && next->id == p.id) {
      ++next; // removed
      skip_done();
      continue;
    }
    merged.push_back(std::move(p));
  }
  for (; next != reads.end(); ++next, skip_done()) {
    merged.push_back(std::move(*next->place));
  }
  places = std::move(merged);
  return true;
}

/// The live places take the stored value of each of `ids` (`stored` sorted by id, as
/// refresh_places_by_id keeps it): replaced, inserted where the stored list has it, or removed.
/// The live list is searched through an index of its ids, and places come and go in one pass.
void take_places_by_id(std::vector<Place>& live, std::vector<Place> const& stored,
                       std::span<std::string const> ids) {
  // Where an id stands in the live list: a search of the list for a few ids, for many an index
  // of it (one sorted array rather than a node per place).
  bool const many = ids.size() >= 32;
  std::vector<std::pair<std::string_view, std::size_t>> index;
  if (many) {
    index.reserve(live.size());
    for (std::size_t i = 0; i < live.size(); ++i) {
      index.emplace_back(live[i].id, i);
    }
    std::sort(index.begin(), index.end());
  }
  auto const own_index = [&](std::string_view id) -> std::optional<std::size_t> {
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
  std::vector<std::pair<std::size_t, std::size_t>> replaced; // live index, stored index
  std::vector<std::size_t> inserted;                         // stored indexes
  std::vector<bool> removed(live.size(), false);
  bool any_removed = false;
  std::unordered_set<std::string_view> seen;
  for (std::size_t n = 0; n < ids.size(); ++n) {
    std::string_view const id = ids[n];
    bool const again = many ? !seen.insert(id).second
                            : std::find(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(n),
                                        id) != ids.begin() + static_cast<std::ptrdiff_t>(n);
    if (again) {
      continue;
    }
    auto const [at, present] = find_sorted(stored, id);
    auto const stored_index = static_cast<std::size_t>(at - stored.begin());
    auto const own = own_index(id);
    if (present && own) {
      replaced.emplace_back(*own, stored_index);
    } else if (present) {
      inserted.push_back(stored_index);
    } else if (own) {
      removed[*own] = true;
      any_removed = true;
    }
  }
  index.clear(); // it views the live ids, which change now
  for (auto const& [l, st] : replaced) {
    live[l] = stored[st];
  }
  if (!any_removed && inserted.empty()) {
    return;
  }
  // Each new place goes where the stored list has it (as far as the live list reaches).
  std::sort(inserted.begin(), inserted.end());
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
  for (std::size_t const st : inserted) {
    take_live_until(st);
    next.push_back(stored[st]);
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

void copy_fields(MapModel& live, MapModel const& loaded, MapModel const* prev, FieldSet force) {
  auto p = [&](auto member) { return prev ? &(prev->*member) : nullptr; };
  take(live.places, loaded.places, p(&MapModel::places), force.has(ModelField::Places));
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

} // namespace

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
    // Unchanged since the last read: `copied` is what the document holds.
    if (!baseline.has_data) {
      return false;
    }
    if (!force.empty() && baseline.copied) {
      copy_fields(live, *baseline.copied, &*baseline.copied, force);
    }
    return true;
  }
  auto loaded = load_model(doc, baseline);
  baseline.heads = std::move(heads);
  baseline.has_data = loaded.has_value();
  if (!loaded) {
    return false;
  }
  copy_fields(live, *loaded, baseline.copied ? &*baseline.copied : nullptr, force);
  baseline.copied = std::move(loaded);
  return true;
}

bool refresh_model_from_doc(Document& doc, MapModel& live) {
  DocBaseline fresh;
  return refresh_model_from_doc(doc, live, fresh);
}

void record_baseline(Document& doc, DocBaseline& baseline) {
  join_apart_objects(doc);
  baseline.heads = doc.heads();
  baseline.copied = load_model(doc, baseline);
  baseline.has_data = baseline.copied.has_value();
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
  // The named places are read and merged into the lists; once they are more than a small share
  // of the list, reading every place afresh costs about as much and is simpler.
  bool const few =
      place_ids && place_ids->size() <= std::max<std::size_t>(16, copied.places.size() / 16);
  // Whether the places the action named can be taken over one by one; with nothing written
  // the copy holds them already.
  bool by_id = heads == before && written.has(F::Places) && few && baseline.places_keyed_by_id;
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
    if (written.has(F::Places) && few && baseline.places_keyed_by_id &&
        refresh_places_by_id(doc, *root, *place_ids, copied.places)) {
      reread = FieldSet::from_bits(reread.bits & ~FieldSet(F::Places).bits);
      by_id = true;
    }
    bool const keyed = read_fields(doc, *root, reread, copied);
    if (reread.has(F::Places)) {
      baseline.places_keyed_by_id = keyed;
    }
    baseline.heads = std::move(heads);
  }
  if (by_id) {
    // The live places take over the places written, not a copy of every place: with thousands
    // saved, one change would otherwise copy them all.
    take_places_by_id(live.places, copied.places, *place_ids);
    written = FieldSet::from_bits(written.bits & ~FieldSet(ModelField::Places).bits);
  }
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

#pragma once
// The document's inner state, shared by the public operations (document.cpp) and the change
// codec (change_codec.cpp). Not part of the public interface.

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "base/result.h"
#include "base/utf8.h"
#include "platform/doc/document.h"
#include "platform/doc/map_key.h"
#include "platform/doc/object_table.h"
#include "platform/doc/packed_bytes.h"
#include "platform/doc/sequence.h"
#include "platform/doc/wire.h"

namespace zarn_ui::doc::detail {

struct HashHash {
  std::size_t operator()(ChangeHash const& h) const noexcept {
    std::size_t v = 0;
    std::memcpy(&v, h.data(), sizeof v);
    return v;
  }
};

// InsertText is a run of code points, each inserted after the one before (a Text's only insert
// besides a single Insert of a code point); it takes one op id per code point.
enum class Action : std::uint8_t {
  Put = 0,
  DeleteKey = 1,
  Insert = 2,
  DeleteElem = 3,
  InsertText = 4
};

struct Op {
  Action action = Action::Put;
  std::uint32_t count = 1; // op ids it takes: the code points of an InsertText, else 1
  OpId obj;
  MapKey key;     // Put, DeleteKey
  OpId elem;      // Insert, InsertText: the element to insert after (0: the head); DeleteElem
  MapValue value; // Put, Insert; InsertText: the code points as UTF-8
  std::vector<OpId> pred; // Put, DeleteKey: the values it overwrites
};

// The ops of the open transaction, in chunks: a transaction of thousands of ops grows without
// copying what it holds, where a vector's doubling needed half as much again on the way.
class PendingOps {
public:
  void push_back(Op op) {
    if (size_ % CHUNK == 0) {
      chunks_.emplace_back().reserve(CHUNK);
    }
    chunks_.back().push_back(std::move(op));
    ++size_;
  }
  Op const& operator[](std::size_t i) const { return chunks_[i / CHUNK][i % CHUNK]; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() {
    chunks_.clear();
    size_ = 0;
  }

private:
  static constexpr std::size_t CHUNK = 256;
  std::vector<std::vector<Op>> chunks_;
  std::size_t size_ = 0;
};

// A change read from its encoding; op ids use the change's own actor table (0 = its author).
struct DecodedChange {
  std::string actor;
  std::uint64_t seq = 0;
  std::uint64_t start_op = 0;
  std::vector<ChangeHash> deps;
  std::vector<std::string> actors; // [author, others...]
  std::vector<Op> ops;
};

struct State {
  std::vector<std::string> actors;       // actor bytes; indexes are stable for the document's life
  std::vector<std::uint64_t> actor_keys; // digest of each actor, as public ObjIds carry it
  std::vector<std::uint64_t> last_seq;   // per actor index
  // Per actor index: the highest op counter its changes used. A change must start above it,
  // or two ops would share an id and every choice made by id (winners, removals) breaks.
  std::vector<std::uint64_t> last_op;
  std::uint32_t self = 0;
  ObjectTable objects;
  std::uint64_t max_op = 0;
  std::vector<Change> log;
  std::unordered_map<ChangeHash, std::size_t, HashHash> by_hash;
  std::vector<ChangeHash> heads;
  PendingOps pending;
  std::uint64_t pending_start = 0;
  std::uint64_t pending_ids = 0; // op ids the pending ops take
  Bytes actor_bytes;             // actors[self] as bytes, for the accessor

  // A compacted document starts from a snapshot instead of the changes that made it (base.cpp).
  // Those changes are "covered": per actor index every seq up to covered_seq and every op
  // counter up to covered_op. Their hashes are gone, apart from the ones later changes name as
  // deps (the snapshot's heads, and hashes learned while merging a document that still holds
  // them), kept in covered_hashes so those deps resolve.
  std::vector<std::uint64_t> covered_seq;
  std::vector<std::uint64_t> covered_op;
  std::unordered_set<ChangeHash, HashHash> covered_hashes;
  // Objects that a snapshot left out because nothing visible leads to them any more, and the
  // objects later ops created inside them: ops on them change nothing anyone can see.
  std::unordered_set<OpId, OpIdHash> collected;
  PackedBytes base;                    // the encoded snapshot this state started from; empty: none
  std::size_t log_bytes = 0;           // encoded size of the changes in `log`
  std::size_t last_snapshot_bytes = 0; // size of the snapshot when a save last measured it
  std::uint64_t revision = 0;          // changes added to this document ever, for noticing edits

  State() { objects.add(OpId{}); }

  static std::uint64_t actor_key(std::string_view bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull; // FNV-1a
    for (unsigned char c : bytes) {
      h = (h ^ c) * 0x100000001b3ull;
    }
    return h;
  }

  // None when another actor of this document has the same digest (never by chance).
  std::optional<std::uint32_t> intern_actor(std::string const& bytes) {
    auto const key = actor_key(bytes);
    for (std::uint32_t i = 0; i < actors.size(); ++i) {
      if (actor_keys[i] == key) {
        if (actors[i] == bytes) {
          return i;
        }
        return std::nullopt;
      }
    }
    actors.push_back(bytes);
    actor_keys.push_back(key);
    last_seq.push_back(0);
    last_op.push_back(0);
    covered_seq.push_back(0);
    covered_op.push_back(0);
    return static_cast<std::uint32_t>(actors.size() - 1);
  }

  OpId internal_id(ObjId const& id) const {
    if (id.counter == 0) {
      return OpId{};
    }
    for (std::uint32_t i = 0; i < actor_keys.size(); ++i) {
      if (actor_keys[i] == id.actor) {
        return OpId{id.counter, i};
      }
    }
    return OpId{id.counter, UINT32_MAX}; // names no object
  }

  ObjId public_id(OpId const& id) const {
    return id.counter == 0 ? ObjId{} : ObjId{id.counter, actor_keys[id.actor]};
  }

  int compare(OpId const& a, OpId const& b) const {
    if (a.counter != b.counter) {
      return a.counter < b.counter ? -1 : 1;
    }
    if (a.actor == b.actor) {
      return 0;
    }
    int const c = actors[a.actor].compare(actors[b.actor]);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }

  Object* find(OpId const& id) { return objects.find(id); }
  Object const* find(OpId const& id) const { return objects.find(id); }

  base::Result<void> create_object(OpId const& id, ObjType type) {
    Object* o = id.counter == 0 ? nullptr : objects.add(id);
    if (o == nullptr) {
      return base::fail("duplicate object id");
    }
    o->set_type(type);
    return {};
  }

  // Integrates one op, local or remote. Local ops always pass these checks; remote ones come
  // from files or other documents and are checked before anything changes.
  // Whether `id` names an object a snapshot left out (or one made inside such an object).
  bool is_collected(OpId const& id) const {
    if (id.counter == 0) {
      return false;
    }
    if (id.actor < covered_op.size() && id.counter <= covered_op[id.actor]) {
      return true;
    }
    return collected.contains(id);
  }

  // An Insert or InsertText: its elements go after op.elem, past the runs other writers
  // inserted there with higher ids (which keep the elements inserted after them).
  base::Result<void> insert(Object& obj, Op const& op, OpId const& id) {
    if (obj.type() == ObjType::Map) {
      return base::fail("sequence op on a map");
    }
    bool const is_text = op.action == Action::InsertText;
    bool const is_char = op.value.code_point().has_value();
    if ((is_text || is_char) != (obj.type() == ObjType::Text)) {
      return base::fail(obj.type() == ObjType::Text ? "non-character in a text"
                                                    : "text character in a list");
    }
    std::size_t pos = 0;
    if (op.elem.counter != 0) {
      auto ref = find_element(obj, op.elem);
      if (!ref) {
        return base::fail("unknown list element");
      }
      if (compare(op.elem, id) >= 0) {
        return base::fail("insert after a later element");
      }
      pos = ref->run + 1;
      if (ref->offset + 1 < obj.seq()[ref->run].len) {
        pos = split_run(obj, ref->run, ref->offset + 1);
      }
    }
    // Within a run ids grow, so a run whose first id is higher is passed as a whole.
    while (pos < obj.seq().size() && compare(obj.seq()[pos].id, id) > 0) {
      ++pos;
    }
    if (pos < obj.seq().size() && obj.seq()[pos].id == id) {
      return base::fail("duplicate element id");
    }
    if (obj.type() == ObjType::Text) {
      std::string one;
      if (is_char) {
        base::utf8::append(one, *op.value.code_point());
      }
      std::string_view const text = is_char ? std::string_view(one) : op.value.string();
      if (obj.chars().size() + text.size() > UINT32_MAX) {
        return base::fail("text too long");
      }
      obj.hint = insert_text_run(obj, pos, Element{id, op.count, 0, 0, true}, text);
      obj.visible += op.count;
      return {};
    }
    if (auto const type = op.value.object_type()) {
      if (auto r = create_object(id, *type); !r) {
        return r;
      }
    }
    if (obj.values().size() >= UINT32_MAX) {
      return base::fail("list too long");
    }
    auto const slot = static_cast<std::uint32_t>(obj.values().size());
    obj.values().push_back(op.value.stored());
    obj.seq().insert(obj.seq().begin() + static_cast<std::ptrdiff_t>(pos),
                     Element{id, 1, slot, 0, true});
    ++obj.visible;
    obj.hint = pos;
    return {};
  }

  base::Result<void> apply(Op const& op, OpId const& id) {
    Object* obj = find(op.obj);
    if (obj == nullptr) {
      if (!is_collected(op.obj)) {
        return base::fail("op on an unknown object");
      }
      // A writer that had not seen the object become unreachable: nothing visible changes.
      if (op.value.object_type() && (op.action == Action::Put || op.action == Action::Insert)) {
        collected.insert(id);
      }
      return {};
    }
    switch (op.action) {
    case Action::Put:
    case Action::DeleteKey: {
      if (obj->type() != ObjType::Map) {
        return base::fail("map op on a sequence");
      }
      if (op.action == Action::Put && op.value.code_point()) {
        return base::fail("text character in a map");
      }
      for (auto const& p : op.pred) {
        if (compare(p, id) >= 0) {
          return base::fail("op overwrites a later op");
        }
      }
      if (op.action == Action::Put) {
        if (auto const type = op.value.object_type()) {
          if (auto r = create_object(id, *type); !r) {
            return r;
          }
        }
      }
      std::optional<MapEntry> added;
      if (op.action == Action::Put) {
        added.emplace(MapEntry{id, op.value});
      }
      obj->map().update(
          op.key,
          [&](OpId const& e) {
            return std::find(op.pred.begin(), op.pred.end(), e) != op.pred.end();
          },
          added ? &*added : nullptr,
          [&](OpId const& a, OpId const& b) { return compare(a, b) < 0; });
      return {};
    }
    case Action::Insert:
    case Action::InsertText:
      return insert(*obj, op, id);
    case Action::DeleteElem: {
      if (obj->type() == ObjType::Map) {
        return base::fail("sequence op on a map");
      }
      auto at = find_element(*obj, op.elem);
      if (!at) {
        return base::fail("unknown list element");
      }
      obj->hint = hide_element(*obj, *at);
      return {};
    }
    }
    return base::fail("unknown op");
  }

  OpId next_id() const { return OpId{max_op + 1, self}; }

  void record_local(Op op) {
    OpId const id = next_id();
    if (pending.empty()) {
      pending_start = id.counter;
    }
    auto r = apply(op, id);
    (void)r; // local ops are built valid
    max_op = id.counter + op.count - 1;
    pending_ids += op.count;
    pending.push_back(std::move(op));
  }
};

ChangeHash sha256(std::span<std::uint8_t const> bytes);

/// A tagged value as changes and snapshots store it.
void put_value(Bytes& out, Stored const& v);
void put_value(Bytes& out, MapValue const& v);
base::Result<Stored> read_value(wire::Reader& r);
/// A Unicode scalar value stored as a LEB128 integer; a surrogate or a number beyond U+10FFFF
/// is an error.
base::Result<char32_t> read_code_point(wire::Reader& r);
/// A list of change hashes: the count, then 32 bytes each.
void put_hashes(Bytes& out, std::vector<ChangeHash> const& hashes);
base::Result<std::vector<ChangeHash>> read_hashes(wire::Reader& r);
/// An op id as changes and snapshots store it: the counter and, unless the counter is 0, an
/// index into the encoding's actor table, which must be below `actor_count`.
base::Result<OpId> read_op_id(wire::Reader& r, std::size_t actor_count);

/// The canonical encoding of the open transaction as change number `seq` of the own actor.
Bytes encode_change(State const& s, std::uint64_t seq, std::vector<ChangeHash> const& deps);

/// Checks, decodes and applies a change from a file or another document. On error `s` may be
/// partly changed: callers work on a copy or discard it.
base::Result<void> apply_encoded(State& s, Bytes encoded);

/// Whether change `seq` of the actor is part of the snapshot the state started from.
inline bool is_covered(State const& s, std::string const& actor, std::uint64_t seq) {
  for (std::size_t i = 0; i < s.actors.size(); ++i) {
    if (s.actors[i] == actor) {
      return seq <= s.covered_seq[i];
    }
  }
  return false;
}

/// The snapshot of the current state (committed; pending ops are not part of it): actors,
/// clocks, heads and every object something visible leads to, with conflicting values and
/// the deleted elements of lists and texts (concurrent inserts may be anchored on them).
Bytes encode_snapshot(State const& s);
/// How a snapshot writes the elements of Lists and Texts: a record per element (files of
/// version 2), or runs of consecutive ops (encode_snapshot's, from version 3 on).
enum class SnapshotFormat : std::uint8_t { Elements, Runs };
/// A fresh state holding the snapshot; `self` is set by the caller.
base::Result<void> restore_snapshot(State& s, std::span<std::uint8_t const> bytes,
                                    SnapshotFormat format = SnapshotFormat::Runs);
/// Makes the current state the snapshot and forgets the change log.
void compact(State& s);

} // namespace zarn_ui::doc::detail

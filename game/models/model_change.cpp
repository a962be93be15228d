// Differences between two versions of a model, kept per sequence and swapped in place.
#include "game/models/model_change.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace zolta::game {
namespace {

// A deletion holds neither places nor values, so the spliced flag alone tells it from a patch with
// no difference.
template <typename T>
bool patch_empty(const ModelChange::Patch<T>& patch) {
  return !patch.spliced && patch.places.empty();
}

// Trims the equal head and tail and keeps what lies between. From now {1,2,3} and other {1,3},
// head and tail are both 1, so the patch is spliced with from 1, length 1 and no values.
template <typename T>
ModelChange::Patch<T> patch_between(const std::vector<T>& now, const std::vector<T>& other) {
  ModelChange::Patch<T> patch;
  const std::size_t shorter = std::min(now.size(), other.size());
  std::size_t head = 0;
  while (head < shorter && now[head] == other[head]) ++head;
  if (head == now.size() && head == other.size()) return patch;
  // The bound shorter - head keeps the tail from counting elements the head already took: for
  // {5,5} against {5,5,5} head is 2 and tail stays 0, which leaves one 5 to insert at index 2.
  std::size_t tail = 0;
  while (tail < shorter - head && now[now.size() - 1 - tail] == other[other.size() - 1 - tail]) ++tail;
  const std::size_t run = now.size() - tail - head;
  if (now.size() == other.size()) {
    std::size_t differing = 0;
    for (std::size_t i = head; i < head + run; ++i) differing += now[i] == other[i] ? 0 : 1;
    // Single places pay only when some element inside the run is equal; when all differ, the run
    // is swapped whole without an index for each.
    if (differing < run) {
      patch.places.reserve(differing);
      patch.values.reserve(differing);
      for (std::size_t i = head; i < head + run; ++i) {
        if (now[i] == other[i]) continue;
        patch.places.push_back(static_cast<uint32_t>(i));
        patch.values.push_back(other[i]);
      }
      return patch;
    }
  }
  patch.spliced = true;
  patch.from = static_cast<uint32_t>(head);
  patch.length = static_cast<uint32_t>(run);
  patch.values.assign(other.begin() + static_cast<std::ptrdiff_t>(head),
                      other.end() - static_cast<std::ptrdiff_t>(tail));
  return patch;
}

// Places and runs are not range-checked, so the sequence must be in the state the patch was made
// for or last left it in.
template <typename T>
void swap_patch(ModelChange::Patch<T>& patch, std::vector<T>& sequence) {
  using std::swap;
  if (!patch.spliced) {
    for (std::size_t i = 0; i < patch.places.size(); ++i) swap(sequence[patch.places[i]], patch.values[i]);
    return;
  }
  const auto first = sequence.begin() + patch.from;
  const auto last = first + patch.length;
  // Equal lengths trade values in place, and length stays right for the way back.
  if (patch.values.size() == patch.length) {
    std::swap_ranges(first, last, patch.values.begin());
    return;
  }
  std::vector<T> taken(std::make_move_iterator(first), std::make_move_iterator(last));
  const auto at = sequence.erase(first, last);
  sequence.insert(at, std::make_move_iterator(patch.values.begin()), std::make_move_iterator(patch.values.end()));
  // The next swap must take out exactly what was just put in, so length becomes the inserted
  // count; from still holds because nothing before it moved. Taking 1 element out for 3 leaves
  // length 3 and one value.
  patch.length = static_cast<uint32_t>(patch.values.size());
  patch.values = std::move(taken);
}

// These overloads count only what an element owns outside itself; patch_bytes adds the element's
// own size through the capacity of values.
std::size_t heap_bytes(const ModelData::Vertex&) { return 0; }
std::size_t heap_bytes(uint16_t) { return 0; }
std::size_t heap_bytes(const ModelData::Face& face) {
  std::size_t bytes = face.polygons.capacity() * sizeof(std::vector<uint16_t>);
  for (const auto& polygon : face.polygons) bytes += polygon.capacity() * sizeof(uint16_t);
  return bytes;
}

template <typename T>
std::size_t patch_bytes(const ModelChange::Patch<T>& patch) {
  std::size_t bytes = patch.places.capacity() * sizeof(uint32_t) + patch.values.capacity() * sizeof(T);
  for (const T& value : patch.values) bytes += heap_bytes(value);
  return bytes;
}

}  // namespace

ModelChange ModelChange::between(const ModelData& model, const ModelData& other) {
  ModelChange change;
  change.vertices_ = patch_between(model.vertices, other.vertices);
  change.faces_ = patch_between(model.faces, other.faces);
  for (int o = 0; o < ModelData::kOctants; ++o) {
    const auto octant = static_cast<std::size_t>(o);
    Patch<uint16_t> patch = patch_between(model.orders[octant], other.orders[octant]);
    // An order without a patch is equal in both versions, so swap_with can leave it alone.
    if (!patch_empty(patch)) change.orders_.push_back({o, std::move(patch)});
  }
  return change;
}

void ModelChange::swap_with(ModelData& model) {
  swap_patch(vertices_, model.vertices);
  swap_patch(faces_, model.faces);
  for (OrderPatch& order : orders_) swap_patch(order.patch, model.orders[static_cast<std::size_t>(order.octant)]);
}

bool ModelChange::empty() const { return patch_empty(vertices_) && patch_empty(faces_) && orders_.empty(); }

std::size_t ModelChange::bytes() const {
  std::size_t bytes = patch_bytes(vertices_) + patch_bytes(faces_) + orders_.capacity() * sizeof(OrderPatch);
  for (const OrderPatch& order : orders_) bytes += patch_bytes(order.patch);
  return bytes;
}

}  // namespace zolta::game

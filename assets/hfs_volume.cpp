// Mounting an HFS volume read-only: the extents overflow and catalog B-trees,
// the paths of the catalog's entries, and the forks of its files.
#include <algorithm>
#include <functional>
#include <span>
#include <unordered_map>

#include "assets/hfs.h"
#include "assets/mac_roman.h"
#include "assets/paths.h"

namespace zolta::assets {
namespace {

constexpr uint32_t kRootFolderId = 2;
constexpr uint32_t kExtentsFileId = 3;
constexpr uint32_t kCatalogFileId = 4;
// A damaged size field could ask for up to 4 GiB; these limits stop at 64 MiB for a B-tree and 512
// MiB for a fork.
constexpr uint32_t kMaxBtreeBytes = 0x4000000;
constexpr uint32_t kMaxForkBytes = 0x20000000;
constexpr uint32_t kMaxExtentRecords = 4096;
constexpr int kMaxPathDepth = 100;

HfsVolume::Extents read_extent_record(const uint8_t* p) {
  HfsVolume::Extents extents{};
  for (size_t i = 0; i < extents.size(); ++i) extents[i] = {be16(p + 4 * i), be16(p + 4 * i + 2)};
  return extents;
}

// Walks the leaf chain of a B-tree file, handing each record to on_record.
// Damage within the chain ends the walk with a warning; a missing header node
// or a bad node size is an error.
bool walk_leaves(const std::vector<uint8_t>& tree, const std::function<void(std::span<const uint8_t>)>& on_record,
                 std::vector<std::string>& warnings, const char* tree_name, std::string* error) {
  const std::string name = tree_name;
  // Byte 8 of a node is its kind, and 1 marks the header node. The fields read below, first leaf
  // at 24 and node size at 32, belong to the header record that starts at byte 14.
  if (tree.size() < 512 || tree[8] != 1) {
    if (error) *error = name + " B-tree has no header node";
    return false;
  }
  const uint32_t node_size = be16(&tree[32]);
  if (node_size < 512 || node_size > 32768 || (node_size & (node_size - 1)) != 0 || node_size > tree.size()) {
    if (error) *error = name + " B-tree has a bad node size";
    return false;
  }
  uint32_t node = be32(&tree[24]);
  // No first leaf means an empty tree, which is valid: a volume without fragmented files has no
  // overflow records.
  if (node == 0) return true;
  const uint64_t node_count = tree.size() / node_size;
  uint64_t visited = 0;
  while (true) {
    // A chain without loops visits each node at most once, so the visited count ends a walk whose
    // links form a circle.
    if (node >= node_count || visited >= node_count) {
      warnings.push_back(name + " B-tree: broken leaf chain");
      return true;
    }
    ++visited;
    const uint8_t* n = tree.data() + uint64_t{node} * node_size;
    if (static_cast<int8_t>(n[8]) != -1) {
      warnings.push_back(name + " B-tree: leaf chain reaches a non-leaf node");
      return true;
    }
    const uint32_t records = be16(n + 10);
    // The node needs 14 bytes of descriptor and records + 1 offsets of two bytes each, hence 2 *
    // records + 16. A 512-byte node can pass with 248 records at most.
    if (2 * records + 16 > node_size) {
      warnings.push_back(name + " B-tree: bad record count");
      return true;
    }
    for (uint32_t j = 0; j < records; ++j) {
      // Offsets are stored backwards from the node's end: in a 512-byte node record 0 starts at
      // the value held at 510 and ends at the one held at 508. The extra last offset closes the
      // final record.
      const uint32_t start = be16(n + node_size - 2 * (j + 1));
      const uint32_t end = be16(n + node_size - 2 * (j + 2));
      // A record must lie between the descriptor and the offset table; a bad one is skipped and
      // the others in the node are still delivered.
      if (start >= 14 && start < end && end <= node_size - 2 - 2 * records) {
        on_record(std::span<const uint8_t>(n + start, end - start));
      } else {
        warnings.push_back(name + " B-tree: bad record offset");
      }
    }
    node = be32(n);
    if (node == 0) return true;
  }
}

// One catalog record that names a file or a folder.
struct Node {
  HfsEntry entry;
  HfsVolume::Forks forks;
};

// Turns a leaf record into a Node, or returns nothing for thread records and for those too short
// for their kind. The key holds its length, a spare byte, the parent's id at 2 and the name from 6
// on.
std::optional<Node> catalog_node(std::span<const uint8_t> rec) {
  const size_t length = rec.size();
  if (length == 0) return std::nullopt;
  const size_t key_length = rec[0];
  if (key_length <= 5 || key_length >= length) return std::nullopt;
  const size_t name_length = rec[6];
  if (name_length + 7 > key_length + 1) return std::nullopt;
  // The data begins at the next even offset after the key and its length byte: key length 11 takes
  // 12 bytes and gives 12, key length 12 takes 13 and gives 14.
  const size_t d = (key_length + 2) & ~size_t{1};
  if (d + 2 > length) return std::nullopt;
  const uint8_t kind = rec[d];
  // This one length test covers all the fixed offsets below; the furthest read, the resource
  // extents, ends at d + 98.
  if ((kind != 1 && kind != 2) || d + (kind == 1 ? 70 : 102) > length) return std::nullopt;

  Node node;
  HfsEntry& e = node.entry;
  e.parent = be32(&rec[2]);
  e.name = mac_name(&rec[7], name_length);
  if (kind == 1) {
    e.folder = true;
    e.id = be32(&rec[d + 6]);
  } else {
    e.type = be32(&rec[d + 4]);
    e.creator = be32(&rec[d + 8]);
    e.flags = be16(&rec[d + 12]);
    e.id = be32(&rec[d + 20]);
    e.data_size = be32(&rec[d + 26]);
    e.rsrc_size = be32(&rec[d + 36]);
    node.forks.data = read_extent_record(&rec[d + 74]);
    node.forks.rsrc = read_extent_record(&rec[d + 86]);
  }
  return node;
}

}  // namespace

std::optional<HfsVolume> HfsVolume::open(std::shared_ptr<const ByteSource> image, std::string* error) {
  auto fail = [error](std::string reason) -> std::optional<HfsVolume> {
    if (error) *error = std::move(reason);
    return std::nullopt;
  };
  if (!image) return fail("no image");
  std::string locate_error;
  const auto location = locate_hfs(*image, &locate_error);
  if (!location) return fail(locate_error.empty() ? "no HFS volume found" : locate_error);

  HfsVolume volume;
  volume.source = std::move(image);
  volume.offset = location->offset;
  volume.layout = location->layout;
  std::array<uint8_t, 162> mdb{};
  if (!volume.source->read(volume.offset + 1024, mdb.data(), mdb.size())) return fail("truncated volume header");
  volume.block_count = be16(&mdb[18]);
  volume.block_size = be32(&mdb[20]);
  volume.alloc_start = uint64_t{be16(&mdb[28])} * 512;
  volume.name = mac_roman_to_utf8(std::span<const uint8_t>(&mdb[37], std::min<size_t>(mdb[36], 27)));

  std::string reason;
  std::vector<uint8_t> tree;
  // The overflow map is still empty here, so the extents file must fit in the three extents of the
  // master directory block. It has to be loaded before the catalog, whose own later extents are
  // looked up in that map.
  if (!volume.load_btree(kExtentsFileId, be32(&mdb[130]), read_extent_record(&mdb[134]), tree, &reason)) {
    return fail(reason);
  }
  auto on_extent = [&volume](std::span<const uint8_t> rec) {
    if (rec.size() < 20 || rec[0] < 7) return;
    const size_t d = (size_t{rec[0]} + 2) & ~size_t{1};
    if (d + 12 > rec.size()) return;
    // The key must be built just as read_extents looks it up: file id, fork type, first file
    // block. If two records share a key, the later one replaces the earlier.
    volume.overflow[OverflowKey{be32(&rec[2]), rec[1], be16(&rec[6])}] = read_extent_record(&rec[d]);
  };
  if (!walk_leaves(tree, on_extent, volume.warnings, "extents", &reason)) return fail(reason);

  if (!volume.load_btree(kCatalogFileId, be32(&mdb[146]), read_extent_record(&mdb[150]), tree, &reason)) {
    return fail(reason);
  }
  std::vector<Node> nodes;
  auto on_catalog = [&nodes](std::span<const uint8_t> rec) {
    if (auto node = catalog_node(rec)) nodes.push_back(std::move(*node));
  };
  if (!walk_leaves(tree, on_catalog, volume.warnings, "catalog", &reason)) return fail(reason);
  tree = {};

  // The map points into nodes, so nodes must not grow or be reordered from here until the paths
  // are built.
  std::unordered_map<uint32_t, const Node*> folders;
  for (const Node& node : nodes) {
    if (node.entry.folder) folders.emplace(node.entry.id, &node);
  }
  std::vector<Node*> kept;
  for (Node& node : nodes) {
    HfsEntry& e = node.entry;
    // The root folder gets no entry, and the climb below stops on reaching its id, so no path
    // contains the volume's name.
    if (e.folder && e.id == kRootFolderId) continue;
    std::string path = e.name;
    uint32_t parent = e.parent;
    int depth = 0;
    // Climbs from parent to parent, prepending names: "C" in folder "B" in folder "A" becomes
    // "B/C", then "A/B/C". The depth limit ends circular parents; such an entry, like an orphan,
    // is kept with the part of the path found so far.
    while (parent != kRootFolderId) {
      const auto found = folders.find(parent);
      if (found == folders.end() || depth == kMaxPathDepth) {
        volume.warnings.push_back("catalog: '" + e.name + "' has no parent folder");
        break;
      }
      path = found->second->entry.name + "/" + path;
      parent = found->second->entry.parent;
      ++depth;
    }
    e.path = std::move(path);
    kept.push_back(&node);
  }
  // Sorts pointers by the bytes of the path; entries with equal paths stay in catalog order, which
  // decides the one find returns.
  std::stable_sort(kept.begin(), kept.end(), [](const Node* a, const Node* b) { return a->entry.path < b->entry.path; });
  volume.entries.reserve(kept.size());
  volume.forks.reserve(kept.size());
  // Both vectors are filled in step because read_fork uses an entry's index to pick its forks.
  for (Node* node : kept) {
    volume.entries.push_back(std::move(node->entry));
    volume.forks.push_back(node->forks);
  }
  if (volume.entries.empty()) volume.warnings.push_back("the volume is empty");
  return volume;
}

bool HfsVolume::load_btree(uint32_t file_id, uint32_t size, const Extents& extents, std::vector<uint8_t>& out,
                           std::string* error) const {
  if (size > kMaxBtreeBytes) {
    out.clear();
    if (error) *error = "B-tree file too large";
    return false;
  }
  return read_extents(file_id, false, size, extents, out, error);
}

// Collects a fork extent by extent: first the three passed in, then records from overflow, each
// keyed by the number of file blocks covered so far. On failure out is left empty, never partly
// filled.
bool HfsVolume::read_extents(uint32_t file_id, bool resource, uint32_t size, const Extents& first,
                             std::vector<uint8_t>& out, std::string* error) const {
  out.clear();
  auto fail = [&out, error](const char* reason) {
    out.clear();
    out.shrink_to_fit();
    if (error) *error = reason;
    return false;
  };
  if (size > kMaxForkBytes || size > uint64_t{block_size} * block_count) return fail("fork too large");
  // The reservation never exceeds the image: a damaged size must not allocate more.
  out.reserve(std::min<uint64_t>(size, source ? source->size() : 0));
  if (size == 0) return true;

  const uint8_t fork_type = resource ? 0xFF : 0x00;
  uint64_t remaining = size;
  uint32_t file_block = 0;
  Extents extents = first;
  for (uint32_t record = 0;; ++record) {
    if (record > 0) {
      // The key holds 16 bits, so a larger block number would be cut down and match an earlier
      // record. The record limit also ends the loop when a record with no blocks leaves file_block
      // unchanged and is found again and again.
      if (record > kMaxExtentRecords || file_block > 0xFFFF) return fail("fork has too many extents");
      const auto found = overflow.find(OverflowKey{file_id, fork_type, static_cast<uint16_t>(file_block)});
      if (found == overflow.end()) return fail("fork's extents are missing");
      extents = found->second;
    }
    for (const Extent& extent : extents) {
      if (extent.count == 0) break;
      if (uint32_t{extent.start} + extent.count > block_count) return fail("fork lies outside the volume");
      // The last extent is cut to the bytes still wanted: with 512-byte blocks, a fork of 1300
      // bytes in a 3-block extent reads 1300, not 1536.
      const uint64_t length = std::min<uint64_t>(uint64_t{extent.count} * block_size, remaining);
      const uint64_t at = offset + alloc_start + uint64_t{extent.start} * block_size;
      const uint64_t total = source->size();
      // Testing at > total first keeps the subtraction from wrapping, and doing this before the
      // resize means out grows only by bytes the image has.
      if (at > total || total - at < length) return fail("image is truncated");
      const size_t old = out.size();
      out.resize(old + static_cast<size_t>(length));
      if (!source->read(at, out.data() + old, static_cast<size_t>(length))) return fail("image is truncated");
      remaining -= length;
      // Counts allocation blocks, not bytes: after extents of 4, 2 and 3 blocks the next record is
      // looked up at block 9.
      file_block += extent.count;
      if (remaining == 0) break;
    }
    if (remaining == 0) return true;
  }
}

bool HfsVolume::read_fork(const HfsEntry& entry, bool resource, std::vector<uint8_t>& out,
                          std::string* error) const {
  // The entry must be an element of this volume's entries, not a copy, since its address gives the
  // index. std::less orders even unrelated pointers, which the built-in < does not promise.
  const std::less<const HfsEntry*> before;
  const bool ours = !entries.empty() && !before(&entry, entries.data()) && before(&entry, entries.data() + entries.size());
  if (!ours || entry.folder) {
    out.clear();
    if (error) *error = "not a file of this volume";
    return false;
  }
  const Forks& first = forks[static_cast<size_t>(&entry - entries.data())];
  return read_extents(entry.id, resource, resource ? entry.rsrc_size : entry.data_size,
                      resource ? first.rsrc : first.data, out, error);
}

// Scans in order because the entries are sorted by exact bytes while this comparison folds case,
// so a binary search could miss a match.
const HfsEntry* HfsVolume::find(std::string_view path) const {
  for (const HfsEntry& entry : entries) {
    if (same_file_name(entry.path, path)) return &entry;
  }
  return nullptr;
}

}  // namespace zolta::assets

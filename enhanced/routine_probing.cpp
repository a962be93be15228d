// The probing plan: which game inputs change a routine's drawing, the runs over every
// combination that matters, and the routine's sorted, numbered variants.
//
// Probes start from the base probe (camera 512, 512, 64 from the object, every toggle
// and flag 0, detail 1). Camera offsets swept: 512, -512, 1536, -1536, ... 14848, -14848;
// heights: 64, -1280, -256, 16, 512, 1280.
#include <algorithm>
#include <vector>

#include "enhanced/routine_prober.h"

namespace zolta::enhanced {

// Works in two passes: changes to the base probe show which inputs alter the signature, then the
// combinations of those inputs are run afresh and their recordings compiled. Variants are appended
// to target.variants, so any already there would be sorted and renumbered with the new ones.
void RoutineProber::probe(Routine& target) {
  found.clear();
  first_error.clear();
  routine = target.id;
  auto sig = [this](const Probe& p, bool measure = false) { return run(p, measure); };
  const Probe p0;

  // Which inputs change the drawing.
  const uint64_t s0 = sig(p0);
  Probe p = p0;
  p.toggle_35c3 = 1;
  bool depends_35c3 = sig(p) != s0;
  p = p0;
  p.toggle_259e = 1;
  const bool same_259e = sig(p) == s0;
  p = p0;
  p.flag_a = 1;
  const bool same_flag_a = sig(p) == s0;
  bool depends_detail = false;
  for (uint8_t level = 2; level <= 4; ++level) {
    p = p0;
    p.detail = level;
    if (sig(p) != s0) depends_detail = true;
  }
  p = p0;
  p.flag_b = 1;
  const bool same_flag_b = sig(p) == s0;

  static constexpr int16_t kHeights[6] = {64, -1280, -256, 16, 512, 1280};
  std::vector<int16_t> offsets;
  for (int k = 0; k < 15; ++k) {
    offsets.push_back(static_cast<int16_t>(1024 * k + 512));
    offsets.push_back(static_cast<int16_t>(-(1024 * k + 512)));
  }
  bool moves_xy = false, moves_z = false;
  // Position is tested under both toggle values because a routine may react to it under one alone.
  // Comparing with sb, the base of the same toggle, keeps the toggle's own effect from counting as
  // movement.
  for (uint8_t c = 0; c <= 1; ++c) {
    Probe base = p0;
    base.toggle_35c3 = c;
    const uint64_t sb = sig(base);
    for (int16_t d : offsets) {
      Probe px = base, py = base;
      px.x = d;
      py.y = d;
      const bool dx = sig(px) != sb;
      const bool dy = sig(py) != sb;
      if (dx || dy) moves_xy = true;
    }
    for (int16_t h : kHeights) {
      Probe pz = base;
      pz.z = h;
      if (sig(pz) != sb) moves_z = true;
    }
  }
  // A toggle without effect at the base position may still matter elsewhere, so pairs of probes
  // that differ in nothing but the toggle are compared along x and y until one pair disagrees.
  if (!depends_35c3) {
    for (int16_t d : offsets) {
      Probe a = p0, b = p0;
      a.x = b.x = d;
      b.toggle_35c3 = 1;
      if (sig(a) != sig(b)) {
        depends_35c3 = true;
        break;
      }
      a = p0, b = p0;
      a.y = b.y = d;
      b.toggle_35c3 = 1;
      if (sig(a) != sig(b)) {
        depends_35c3 = true;
        break;
      }
    }
  }
  // Drops the exploratory recordings, so that masks, distances and run counts come from the sweep
  // below alone. first_error is kept, so an earlier failure can still reach the target.
  found.clear();

  // Every combination of the inputs that matter.
  std::vector<uint8_t> toggles = depends_35c3 ? std::vector<uint8_t>{0, 1} : std::vector<uint8_t>{0};
  std::vector<int16_t> heights = moves_z ? std::vector<int16_t>(kHeights, kHeights + 6) : std::vector<int16_t>{64};
  std::vector<uint8_t> levels = depends_detail ? std::vector<uint8_t>{1, 2, 3, 4} : std::vector<uint8_t>{1};
  const std::vector<uint8_t> v259 = same_259e ? std::vector<uint8_t>{0} : std::vector<uint8_t>{0, 1};
  const std::vector<uint8_t> va = same_flag_a ? std::vector<uint8_t>{0} : std::vector<uint8_t>{0, 1};
  const std::vector<uint8_t> vb = same_flag_b ? std::vector<uint8_t>{0} : std::vector<uint8_t>{0, 1};
  const bool measure = moves_xy || moves_z;
  for (uint8_t t : toggles) {
    // With 30 offsets per axis this is 900 runs per height and toggle, up to 10800 in all, which
    // is why inputs without effect stay at their base value.
    if (moves_xy) {
      for (int16_t h : heights)
        for (int16_t d1 : offsets)
          for (int16_t d2 : offsets) {
            Probe q = p0;
            q.toggle_35c3 = t;
            q.x = d1, q.y = d2, q.z = h;
            sig(q, true);
          }
    } else {
      for (int16_t h : heights) {
        Probe q = p0;
        q.toggle_35c3 = t;
        q.z = h;
        sig(q, measure);
      }
    }
    // Flags and detail are combined at the base camera position only, unmeasured, so an effect
    // they have just at other positions is not recorded.
    for (uint8_t a259 : v259)
      for (uint8_t fa : va)
        for (uint8_t level : levels)
          for (uint8_t fb : vb) {
            Probe q = p0;
            q.toggle_35c3 = t;
            q.toggle_259e = a259;
            q.flag_a = fa;
            q.detail = level;
            q.flag_b = fb;
            sig(q);
          }
  }

  std::vector<const Found*> in_order;
  for (const auto& [signature, entry] : found) in_order.push_back(&entry);
  std::sort(in_order.begin(), in_order.end(), [](const Found* a, const Found* b) { return a->order < b->order; });
  const bool several = found.size() >= 2;
  for (const Found* entry : in_order) {
    Found copy = *entry;
    // An input without effect was swept at its base value alone, so its mask is widened to accept
    // all values: 3 is bits 0 and 1, 0x1E is bits 1 to 4 for the detail levels.
    if (!depends_35c3) copy.masks[kMaskToggle35c3] = 3;
    if (same_259e) copy.masks[kMaskToggle259e] = 3;
    if (same_flag_a) copy.masks[kMaskFlagA] = 3;
    if (!depends_detail) copy.masks[kMaskDetail] = 0x1E;
    if (same_flag_b) copy.masks[kMaskFlagB] = 3;
    copy.positional = measure && several ? 1 : 0;
    // near still at its initial maximum means no distance was measured; zeros keep that maximum
    // out of the sort below.
    if (copy.near == 2147483647) copy.near = copy.far = 0;
    Variant variant;
    std::string error;
    if (build(copy, variant, error)) {
      target.variants.push_back(std::move(variant));
    } else if (target.error.empty()) {
      target.error = error;
    }
  }
  if (target.error.empty() && !first_error.empty()) target.error = first_error;
  // Most drawn first, then nearest; the stable sort leaves full ties in recording order.
  std::stable_sort(target.variants.begin(), target.variants.end(), [](const Variant& a, const Variant& b) {
    if (a.drawn != b.drawn) return a.drawn > b.drawn;
    return a.near < b.near;
  });
  // Numbers saturate: from index 255 on, variants share the number 255.
  for (size_t i = 0; i < target.variants.size(); ++i) target.variants[i].number = static_cast<uint8_t>(std::min<size_t>(i, 255));
  target.has_sub_calls = std::any_of(target.variants.begin(), target.variants.end(),
                                     [](const Variant& v) { return !v.calls.empty(); });
  target.positional = depends_35c3 || moves_xy || moves_z;
}

}  // namespace zolta::enhanced

/*
 * Copies a preset's angles and projection into a viewport, leaving its distance and target as they
 * were.
 */
#include "ui/object_editor/viewport.h"

namespace zolta::ui {

const ViewInfo* view_info(ViewKind kind) {
  for (const ViewInfo& info : kViewInfo) {
    if (info.kind == kind) return &info;
  }
  return nullptr;
}

void Viewport::set(ViewKind new_kind) {
  kind = new_kind;
  const ViewInfo* info = view_info(new_kind);
  if (info == nullptr) return;
  yaw = info->yaw_deg;
  pitch = info->pitch_deg;
  flat = info->flat;
}

}  // namespace zolta::ui

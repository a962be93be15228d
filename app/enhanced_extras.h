// The race loop's extras around the Enhanced view: the hills backdrop over the horizon
// band and lane centering's lane map from the view's city.
#pragma once

#include "app/driving_aids.h"
#include "app/enhanced_view.h"
#include "app/player_markers.h"
#include "platform/presenter.h"
#include "host/ega.h"
#include "host/machine.h"

namespace zolta {

// Repaints the horizon band of the layered picture's back frame with the hills when the
// skyline setting wants them and the scene shows the city.
void apply_backdrop(EnhancedView& view, const host::Ega& ega);

// The lane map step: with an Enhanced view that has not given up, lane centering waits
// for the view's city and takes its markings; otherwise it extracts a city of its own.
void lanes_step(DrivingAids& aids, host::Machine& machine, const EnhancedView* view);

// The two-player markers of the layered picture: drawn into the front picture at the
// game's own resolution, else added to the view's scenes at the display's.
void layered_markers(PlayerMarkers& markers, EnhancedView& view, const Presenter& presenter, uint64_t now_ticks_ns);

// The menu car over the plain picture (320 wide) when the game shows it: the picture
// behind with the car's window from the page at 8000h, the car, the picture in front
// with the window left transparent. False when there is no car to draw.
bool present_menu_car(EnhancedView& view, Presenter& presenter, host::Machine& machine, const Framebuffer& plain);

}  // namespace zolta

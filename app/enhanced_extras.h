// The race loop's extras around the Enhanced view: the hills backdrop over the horizon
// band and lane centering's lane map from the view's city.
#pragma once

#include "app/driving_aids.h"
#include "app/enhanced_view.h"
#include "host/ega.h"
#include "host/machine.h"

namespace zolta {

// Repaints the horizon band of the layered picture's back frame with the hills when the
// skyline setting wants them and the scene shows the city.
void apply_backdrop(EnhancedView& view, const host::Ega& ega);

// The lane map step: with an Enhanced view that has not given up, lane centering waits
// for the view's city and takes its markings; otherwise it extracts a city of its own.
void lanes_step(DrivingAids& aids, host::Machine& machine, const EnhancedView* view);

}  // namespace zolta

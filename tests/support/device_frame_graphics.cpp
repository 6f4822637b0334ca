/*
 * Forwards the frame's graphics calls to the device manager; when its hash device wraps a null
 * device, a present drops that device's draw and clear records from earlier frames.
 */
#include "tests/support/device_frame_graphics.h"

#include <iterator>

#include "platform/gl/frame_hash_device.h"
#include "platform/gl/null_device.h"

namespace v4test {

bool DeviceFrameGraphics::RenderFrame() {
  auto* device = dynamic_cast<plat::NullDevice*>(mgr_->HashDevice() ? mgr_->HashDevice()->Inner() : nullptr);
  if (!device) return mgr_->RenderFrame();
  const auto draws = static_cast<std::ptrdiff_t>(device->draws.size());
  const auto clears = static_cast<std::ptrdiff_t>(device->clears.size());
  const int presents = device->presents;
  const bool ok = mgr_->RenderFrame();
  // Records are trimmed only when this frame presented; otherwise earlier entries stay and pile up
  // with this frame's.
  if (device->presents != presents) {
    device->draws.erase(device->draws.begin(), std::next(device->draws.begin(), draws));
    device->clears.erase(device->clears.begin(), std::next(device->clears.begin(), clears));
  }
  return ok;
}

}  // namespace v4test

#include "net/room_link.h"

namespace zolta::net {

struct RoomLink::Impl {};

}  // namespace zolta::net

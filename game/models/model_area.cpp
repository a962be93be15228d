#include "game/models/model_data.h"

namespace zolta::game {
namespace {

constexpr std::size_t kWordBytes = 2;
constexpr std::size_t kVertexWords = 3;
constexpr std::size_t kFaceHeadWords = 2;  // flags; colour and outline
constexpr std::size_t kListEndWords = 1;   // FFFFh after a face, before and after an order

}  // namespace

std::string too_many_faces() { return "the game takes " + std::to_string(kMaxOrderFaces) + " faces at most"; }

std::size_t area_bytes(const ModelData& model) {
  std::size_t words = kVertexWords * model.vertices.size();
  std::size_t shown = 0;
  for (const ModelData::Face& face : model.faces) {
    words += kFaceHeadWords + kListEndWords;
    for (const std::vector<uint16_t>& polygon : face.polygons) {
      // The count, the points, and a filled polygon's first point again to close it.
      words += 1 + polygon.size() + (face.line() ? 0 : 1);
    }
    if ((face.flags & ModelData::kHiddenFlag) == 0) ++shown;
  }
  bool no_orders = true;
  for (const std::vector<uint16_t>& order : model.orders) no_orders = no_orders && order.empty();
  words += ModelData::kOctants;  // the order table
  for (const std::vector<uint16_t>& order : model.orders) {
    words += 2 * kListEndWords + (no_orders ? shown : order.size());
  }
  return kWordBytes * words;
}

}  // namespace zolta::game

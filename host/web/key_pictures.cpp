#include "host/web/key_pictures.h"

#include <vector>

#include "data/face_pictures.h"

namespace host {

namespace {

// The variants of the icon's face, so that the keys show the face a child
// first meets on the home screen.
constexpr int MOUTH = 2, EYES = 1, EARS = 1;

class Picture {
 public:
  Picture(int width, int height) : width_(width), rows_(static_cast<std::size_t>(height), std::string(width, '.')) {}

  // Lays a face part's set pixels over the picture in `colour`, its top left
  // at x, y; mirrored for the right-hand eye and ear.
  template <std::size_t ROWS>
  void put(const char* const (&part)[ROWS], int x, int y, char colour, bool mirrored = false) {
    for (std::size_t r = 0; r < ROWS; ++r) {
      const std::string row = part[r];
      const int w = static_cast<int>(row.size());
      for (int c = 0; c < w; ++c) {
        if (row[static_cast<std::size_t>(mirrored ? w - 1 - c : c)] != '#') continue;
        const int px = x + c, py = y + static_cast<int>(r);
        if (px >= 0 && px < width_ && py >= 0 && py < static_cast<int>(rows_.size()))
          rows_[static_cast<std::size_t>(py)][static_cast<std::size_t>(px)] = colour;
      }
    }
  }

  std::string json() const {
    std::string out = "{\"width\":" + std::to_string(width_) + ",\"rows\":[";
    for (std::size_t r = 0; r < rows_.size(); ++r) out += (r ? ",\"" : "\"") + rows_[r] + "\"";
    return out + "]}";
  }

 private:
  int width_;
  std::vector<std::string> rows_;
};

// Where the parts stand against each other on the screen: the right eye 40
// pixels right of the left, the first drop of a tear 12 right and 18 down from
// its eye, the tongue 20 right and 7 down from the mouth's corner.
constexpr int RIGHT_EYE_X = 40, TEAR_X = 12, TEAR_Y = 18, TONGUE_X = 20, TONGUE_Y = 7;
constexpr char CYAN = '1', MAGENTA = '2', WHITE = '3';

}  // namespace

std::string key_pictures_json() {
  namespace p = bobblekin::pictures;
  Picture wink(64, 16);  // one eye open, the other shut
  wink.put(p::EYE[EYES], 0, 0, WHITE);
  wink.put(p::WINK[EYES], RIGHT_EYE_X, 0, WHITE, true);
  Picture cry(24, 24);
  cry.put(p::EYE[EYES], 0, 0, WHITE);
  cry.put(p::TEAR[0], TEAR_X, TEAR_Y, CYAN);
  Picture smile(48, 16), frown(48, 16);
  smile.put(p::SMILE[MOUTH], 0, 0, WHITE);
  frown.put(p::FROWN[MOUTH], 0, 0, WHITE);
  Picture tongue(48, 19);
  tongue.put(p::MOUTH[MOUTH], 0, 0, WHITE);
  tongue.put(p::TONGUE[MOUTH], TONGUE_X, TONGUE_Y, MAGENTA);
  Picture ears(40, 24);  // the ear as it stands, then turned
  ears.put(p::EAR[EARS], 0, 0, WHITE);
  ears.put(p::WIGGLE[EARS], 24, 0, WHITE);
  return "{\"W\":" + wink.json() + ",\"C\":" + cry.json() + ",\"S\":" + smile.json() + ",\"F\":" + frown.json() +
         ",\"T\":" + tongue.json() + ",\"E\":" + ears.json() + "}";
}

}  // namespace host

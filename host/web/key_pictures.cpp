#include "host/web/key_pictures.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "data/face_pictures.h"

namespace host {

namespace {

// The variants of the icon's face, so that the keys show the face a child
// first meets on the home screen.
constexpr int MOUTH = 2, EYES = 1, EARS = 1;

// A key's picture, put together while compiling: only the few pictures
// made, not every face part they are cut from, go into the page's module.
template <int WIDTH, int HEIGHT>
struct Picture {
  std::array<std::array<char, WIDTH>, HEIGHT> rows{};

  constexpr Picture() {
    for (auto& row : rows) row.fill('.');
  }

  // Lays a face part's set pixels over the picture in `colour`, its top left
  // at x, y; mirrored for the right-hand eye and ear.
  template <std::size_t ROWS>
  constexpr Picture& put(const char* const (&part)[ROWS], int x, int y, char colour, bool mirrored = false) {
    for (std::size_t r = 0; r < ROWS; ++r) {
      const std::string_view row = part[r];
      const int w = static_cast<int>(row.size());
      for (int c = 0; c < w; ++c) {
        const int px = x + c, py = y + static_cast<int>(r);
        if (row[static_cast<std::size_t>(mirrored ? w - 1 - c : c)] == '#' && px >= 0 && px < WIDTH && py >= 0 &&
            py < HEIGHT)
          rows[static_cast<std::size_t>(py)][static_cast<std::size_t>(px)] = colour;
      }
    }
    return *this;
  }

  static constexpr int WIDTH_ = WIDTH, HEIGHT_ = HEIGHT;
};

// Where the parts stand against each other on the screen: the right eye 40
// pixels right of the left, the first drop of a tear 12 right and 18 down from
// its eye, the tongue 20 right and 7 down from the mouth's corner.
constexpr int RIGHT_EYE_X = 40, TEAR_X = 12, TEAR_Y = 18, TONGUE_X = 20, TONGUE_Y = 7, TURNED_EAR_X = 24;
constexpr char CYAN = '1', MAGENTA = '2', WHITE = '3';

namespace p = bobblekin::pictures;
// One eye open, the other shut.
constexpr auto WINK = Picture<64, 16>().put(p::EYE[EYES], 0, 0, WHITE).put(p::WINK[EYES], RIGHT_EYE_X, 0, WHITE, true);
constexpr auto CRY = Picture<24, 24>().put(p::EYE[EYES], 0, 0, WHITE).put(p::TEAR[0], TEAR_X, TEAR_Y, CYAN);
constexpr auto SMILE = Picture<48, 16>().put(p::SMILE[MOUTH], 0, 0, WHITE);
constexpr auto FROWN = Picture<48, 16>().put(p::FROWN[MOUTH], 0, 0, WHITE);
constexpr auto TONGUE =
    Picture<48, 19>().put(p::MOUTH[MOUTH], 0, 0, WHITE).put(p::TONGUE[MOUTH], TONGUE_X, TONGUE_Y, MAGENTA);
// The ear as it stands, then turned.
constexpr auto EARS_TURNED =
    Picture<40, 24>().put(p::EAR[EARS], 0, 0, WHITE).put(p::WIGGLE[EARS], TURNED_EAR_X, 0, WHITE);

// The pictures written out while compiling, as the JSON the page reads:
// {"W":{"width":64,"rows":["..33..",...]},...}, six of them with five
// commas between, in braces.
// "X":{"width":NN,"rows":[ is 24 characters; a row is its pixels in quotes
// and a comma between rows; then ]}.
template <typename P>
constexpr std::size_t json_size() {
  return 24 + static_cast<std::size_t>(P::HEIGHT_) * (P::WIDTH_ + 3) - 1 + 2;
}

struct Writer {
  char* at;
  constexpr void text(std::string_view t) {
    for (char c : t) *at++ = c;
  }
  template <typename P>
  constexpr void picture(char letter, const P& picture, bool first) {
    static_assert(P::WIDTH_ >= 10 && P::WIDTH_ < 100);
    if (!first) *at++ = ',';
    *at++ = '"';
    *at++ = letter;
    text("\":{\"width\":");
    *at++ = static_cast<char>('0' + P::WIDTH_ / 10);
    *at++ = static_cast<char>('0' + P::WIDTH_ % 10);
    text(",\"rows\":[");
    for (std::size_t r = 0; r < picture.rows.size(); ++r) {
      if (r) *at++ = ',';
      *at++ = '"';
      for (char c : picture.rows[r]) *at++ = c;
      *at++ = '"';
    }
    text("]}");
  }
};

constexpr std::size_t JSON_SIZE = 2 + 5 + json_size<decltype(WINK)>() + json_size<decltype(CRY)>() +
                                  json_size<decltype(SMILE)>() + json_size<decltype(FROWN)>() +
                                  json_size<decltype(TONGUE)>() + json_size<decltype(EARS_TURNED)>();

constexpr std::array<char, JSON_SIZE + 1> make_json() {
  std::array<char, JSON_SIZE + 1> out{};
  Writer w{out.data()};
  w.text("{");
  w.picture('W', WINK, true);
  w.picture('C', CRY, false);
  w.picture('S', SMILE, false);
  w.picture('F', FROWN, false);
  w.picture('T', TONGUE, false);
  w.picture('E', EARS_TURNED, false);
  w.text("}");
  return out;
}

constexpr auto JSON = make_json();
static_assert(JSON[JSON_SIZE - 1] == '}' && JSON[JSON_SIZE] == '\0', "the sizes above are the text written");

}  // namespace

const char* key_pictures_json() { return JSON.data(); }

}  // namespace host

/*
 * Acts out a letter by drawing a change on the face, holding it for the length of a tone, and then
 * undoing it. perform_action picks the action, which reads images and colours from data().face and
 * leaves that state as it was. The tones are the only timing here, so a drawing step has to come
 * before the tone that holds it on the screen.
 */
#include "expressions/perform_action.h"

#include "render/blit.h"
#include "render/face.h"
#include "shell/pc.h"
#include "sound/tone_effects.h"

namespace bobblekin {

namespace {

// Frames lie at fixed distances from the image they belong to.
constexpr std::uint16_t WINK_DISTANCE = 576, WIGGLE_DISTANCE = 576;
constexpr std::uint16_t SMILE_DISTANCE = 1152, FROWN_DISTANCE = 2304;

constexpr ScreenOffset TONGUE_ANCHOR = 0x339C;
constexpr BoxSize TONGUE_BOX{12, 4}, TEAR_BOX{6, 2};
struct TearPlaces {
  ScreenOffset left, right;
};
// Each step falls eight lines and moves eight pixels outward on both sides.
constexpr TearPlaces TEARS[3] = {{0x1078, 0x1080}, {0x11B6, 0x11C2}, {0x12F4, 0x1304}};
// Runs in step with TEARS: cry uses one index for both.
constexpr std::uint16_t TEAR_TONES[3] = {0x9800, 0x5800, 0x1800};

ImageRef offset_ref(ImageRef ref, std::uint16_t distance) { return static_cast<ImageRef>(ref + distance); }

// The wink redraws this eye alone, so the left one keeps its picture.
void draw_right_eye(ImageRef image, std::uint8_t colour) {
  blit_rect_mirrored(image, EYE_ANCHOR_RIGHT, EYE_BOX.rows, EYE_BOX.bytes_per_row, plot_solid_mirrored, colour);
}

void draw_mouth_box(ImageRef image, std::uint8_t colour) {
  blit_rect(image, MOUTH_ANCHOR, MOUTH_BOX.rows, MOUTH_BOX.bytes_per_row, plot_solid, colour);
}

// One image serves both ears, the right one mirrored, so a single wiggle frame moves the pair.
void draw_both_ears(ImageRef image, std::uint8_t colour) {
  blit_rect_keep(image, EAR_ANCHOR_LEFT, EAR_BOX.rows, EAR_BOX.bytes_per_row, plot_solid, colour);
  blit_rect_mirrored(image, EAR_ANCHOR_RIGHT, EAR_BOX.rows, EAR_BOX.bytes_per_row, plot_solid_mirrored, colour);
}

void overlay_tears(ScreenOffset left, ScreenOffset right, std::uint8_t colour) {
  ImageRef tear = image_ref(ImageSet::Tear);
  blit_rect_keep(tear, left, TEAR_BOX.rows, TEAR_BOX.bytes_per_row, plot_overlay, colour);
  blit_rect_keep(tear, right, TEAR_BOX.rows, TEAR_BOX.bytes_per_row, plot_overlay, colour);
}

// A feature's frame drawn over it, a tone, the feature put back, a tone: the
// wink, the smile, the frown and the ear wiggle. A feature not yet chosen
// shows nothing, and its tones sound all the same.
using DrawFeature = void (*)(ImageRef image, std::uint8_t colour);
void frame_and_back(ImageRef feature, std::uint16_t frame_distance, std::uint8_t colour, DrawFeature draw,
                    std::uint16_t frame_tone, std::uint16_t back_tone) {
  // NO_IMAGE is tested before the distance is added, since the sum would no longer match it. With
  // an eye image at 1000, a wink draws 1576, sounds 0x1A00, draws 1000 again and sounds 0x9A00.
  if (feature != NO_IMAGE) draw(offset_ref(feature, frame_distance), colour);
  play_tone(frame_tone);
  if (feature != NO_IMAGE) draw(feature, colour);
  play_tone(back_tone);
}

void wink() {
  const FaceState& face = data().face;
  frame_and_back(face.eye_image, WINK_DISTANCE, face.feature_colour[EYES], draw_right_eye, 0x1A00, 0x9A00);
}

void cry() {
  const FaceState& face = data().face;
  const bool eyes = face.eye_image != NO_IMAGE;
  // From step 0 to step 1 the left place grows by 318 and the right by 322: 320 for the eight
  // lines, less or plus 2 bytes for the eight pixels.
  for (int step = 0; step < 3; ++step) {
    if (eyes) overlay_tears(TEARS[step].left, TEARS[step].right, face.feature_colour[EYES]);
    play_tone(TEAR_TONES[step]);
    // The same shape in COLOUR_0 takes these tears off before the next step draws its own further
    // down.
    if (eyes) overlay_tears(TEARS[step].left, TEARS[step].right, COLOUR_0);
  }
}

void mouth_frame(std::uint16_t distance, std::uint16_t frame_tone, std::uint16_t back_tone) {
  const FaceState& face = data().face;
  frame_and_back(face.mouth_image, distance, face.feature_colour[MOUTH], draw_mouth_box, frame_tone, back_tone);
}

void tongue() {
  const FaceState& face = data().face;
  const ImageRef mouth = face.mouth_image;
  const std::uint8_t colour = face.feature_colour[MOUTH];
  ImageRef tongue_image = face.tongue_image;
  // The test is on the mouth, not the tongue, so tongue_image has to be valid whenever a mouth is
  // chosen.
  if (mouth != NO_IMAGE)
    blit_rect_keep(tongue_image, TONGUE_ANCHOR, TONGUE_BOX.rows, TONGUE_BOX.bytes_per_row, plot_overlay,
                   next_colour(colour));
  play_tone(0x1600);
  if (mouth != NO_IMAGE) {
    // The tongue comes off first, so that the mouth drawn after it mends whatever this pass took
    // from it.
    blit_rect_keep(tongue_image, TONGUE_ANCHOR, TONGUE_BOX.rows, TONGUE_BOX.bytes_per_row, plot_overlay, COLOUR_0);
    draw_mouth_box(mouth, colour);
  }
  play_tone(0x1600);
}

void ear_wiggle() {
  const FaceState& face = data().face;
  frame_and_back(face.ear_image, WIGGLE_DISTANCE, face.feature_colour[EARS], draw_both_ears, 0x1800, 0x9800);
}

}  // namespace

// Only capitals match. The legend texts in the message table show the same letters, as in "W
// WINK", so the two have to change together.
void perform_action(std::uint8_t letter) {
  switch (letter) {
    case 'W': wink(); break;
    case 'C': cry(); break;
    case 'S': mouth_frame(SMILE_DISTANCE, 0x1900, 0x9900); break;
    case 'F': mouth_frame(FROWN_DISTANCE, 0x9700, 0x1700); break;
    case 'T': tongue(); break;
    case 'E': ear_wiggle(); break;
    case '-':
      play_tone(0x0800);
      play_tone(0x0800);
      break;
    default: break;
  }
}

}  // namespace bobblekin

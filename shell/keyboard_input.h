#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace bobblekin {

// The sixteen keys the program accepts, in the order that selects a handler,
// and a 00h that ends the search.
inline constexpr std::array<std::uint8_t, 17> KEY_TABLE = {
    'Y', 'N', ' ', 0x0D, '1', '2', '3', '4', 'W', 'C', 'S', 'F', 'T', 'E', '-', 0x1B, 0x00};
inline constexpr int KEY_COUNT = 16;

// The keys by their places in the KeyTable, and so in every DispatchTable.
enum class Key : std::uint8_t {
  Y, N, Space, Enter, Digit1, Digit2, Digit3, Digit4, W, C, S, F, T, E, Dash, Esc,
};
constexpr std::size_t key_index(Key key) { return static_cast<std::size_t>(key); }

// The six expression letters, in table order: what the game shows and the
// child repeats.
inline constexpr std::array<Key, 6> EXPRESSION_KEYS = {Key::W, Key::C, Key::S, Key::F, Key::T, Key::E};

// A place where the flow continues: a routine and the key it was reached with.
// Each returns the next step, so following the flow never deepens the stack.
struct Step;
using StepRoutine = Step (*)(std::uint8_t key);
struct Step {
  StepRoutine run;
  std::uint8_t key;
};
using DispatchTable = std::array<StepRoutine, KEY_COUNT>;

// Waits for a key of the key table and names the handler the table gives it,
// with the key folded to upper case. Other keys are dropped.
Step read_key_dispatch(const DispatchTable& table);
// Runs the screens from the first step for as long as the machine is on.
[[noreturn]] void run_screens(Step first);

// Up to `count` BIOS ticks, one pass each, for a key typed during the wait.
std::optional<std::uint16_t> wait_key_timed(std::uint16_t count);
// Empties the BIOS keyboard buffer.
void flush_keyboard();

}  // namespace bobblekin

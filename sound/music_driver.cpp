#include "sound/music_driver.h"

#include "platform/machine_view.h"
#include "shell/pc.h"
#include "shell/program_image.h"

namespace bobblekin {

namespace {

constexpr std::uint16_t TIMER_VECTOR_OFFSET = 0x08 * 4;
constexpr std::uint8_t SPEAKER_BITS = 0x03;    // port 61h: channel 2's gate, speaker data
constexpr std::uint8_t SOUND_SOURCE_BITS = 0x60;  // port 61h on the PCjr: the sound generator to the audio output

// The tick's view of one voice: its state in the arrays and the segment its
// Song lives in.
struct Voice {
  platform::MachineView& machine;
  MusicDriverState& s;
  int v;

  std::uint16_t segment() const { return s.voice_headers[static_cast<std::size_t>(2 * v + 1)]; }
  std::uint16_t word(std::uint16_t offset) const { return machine.memory().read16(segment(), offset); }
  Word& at(std::array<Word, 4>& a) const { return a[static_cast<std::size_t>(v)]; }

  // Points the note cursor at the first NoteWord of the Phrase at `phrase`.
  void enter_phrase(std::uint16_t phrase) {
    at(s.notes_left) = word(phrase);
    at(s.note_cursor) = static_cast<std::uint16_t>(phrase + 2);
  }
  // Takes the PhraseList at `list` and enters its first Phrase.
  void enter_phrase_list(std::uint16_t list) {
    at(s.phrases_left) = word(list);
    at(s.phrase_cursor) = static_cast<std::uint16_t>(list + 4);
    enter_phrase(word(static_cast<std::uint16_t>(list + 2)));
  }
};

void or_port_61(platform::MachineView& machine, std::uint8_t bits) {
  machine.out(0x61, static_cast<std::uint8_t>(machine.in(0x61) | bits));
}

void silence_voice(platform::MachineView& machine, int v) {
  if (v == 0) {
    // Only the speaker's data bit: channel 2's gate stays open.
    machine.out(0x61, static_cast<std::uint8_t>(machine.in(0x61) & 0xFD));
  } else {
    machine.out(0xC0, static_cast<std::uint8_t>(0x9F | (v - 1) << 5));
  }
}

void sound_note(Voice& voice, std::uint8_t pitch) {
  platform::MachineView& machine = voice.machine;
  if (voice.v == 0) {
    const std::uint16_t divisor = tone_divisor(pitch);
    machine.out(0x43, 0xB6);
    machine.out(0x42, static_cast<std::uint8_t>(divisor));
    machine.out(0x42, static_cast<std::uint8_t>(divisor >> 8));
    or_port_61(machine, SPEAKER_BITS);
    return;
  }
  const std::uint16_t divisor = music_chip_divisor(pitch);
  const auto channel = static_cast<std::uint8_t>((voice.v - 1) << 5);
  machine.out(0xC0, static_cast<std::uint8_t>(0x80 | channel | (divisor & 0x0F)));
  machine.out(0xC0, static_cast<std::uint8_t>((divisor >> 4) & 0x3F));
  machine.out(0xC0, static_cast<std::uint8_t>(0x90 | channel | (voice.at(voice.s.attenuation) & 0xFF)));
  or_port_61(machine, SOUND_SOURCE_BITS);
}

void start_voice(Voice& voice) {
  MusicDriverState& s = voice.s;
  const std::uint16_t header = s.voice_headers[static_cast<std::size_t>(2 * voice.v)];
  voice.at(s.sections_left) = voice.word(header);
  voice.at(s.attenuation) = voice.word(static_cast<std::uint16_t>(header + 2));
  voice.at(s.section_cursor) = static_cast<std::uint16_t>(header + 6);
  voice.enter_phrase_list(voice.word(static_cast<std::uint16_t>(header + 4)));
  voice.at(s.ticks_left) = 0;
  voice.at(s.release_at) = 0;
}

// Loads the voice's next NoteWord and moves on through its Song. Returns
// false where the count-down is skipped: the voice has finished, or this was
// its last NoteWord.
bool load_note(Voice& voice) {
  MusicDriverState& s = voice.s;
  if (voice.at(s.notes_left) == 0) {
    silence_voice(voice.machine, voice.v);
    s.voices_playing = static_cast<std::uint8_t>(s.voices_playing & ~(1u << voice.v));
    return false;
  }
  const std::uint16_t note = voice.word(voice.at(s.note_cursor));
  voice.at(s.note_cursor) = static_cast<std::uint16_t>(voice.at(s.note_cursor) + 2);
  // The tick count is formed on 8 bits: 32 units and more wrap.
  voice.at(s.ticks_left) = static_cast<std::uint8_t>((note & 0xFF) * TICKS_PER_UNIT);
  const auto pitch = static_cast<std::uint8_t>(note >> 8);
  if ((pitch >> 4) == 0) {
    voice.at(s.release_at) = voice.at(s.ticks_left);  // never reached while counting down
  } else {
    voice.at(s.release_at) = 1;
    sound_note(voice, pitch);
  }

  voice.at(s.notes_left) = static_cast<std::uint16_t>(voice.at(s.notes_left) - 1);
  if (voice.at(s.notes_left) != 0) return true;
  voice.at(s.phrases_left) = static_cast<std::uint16_t>(voice.at(s.phrases_left) - 1);
  if (voice.at(s.phrases_left) != 0) {
    const std::uint16_t cursor = voice.at(s.phrase_cursor);
    voice.at(s.phrase_cursor) = static_cast<std::uint16_t>(cursor + 2);
    voice.enter_phrase(voice.word(cursor));
    return true;
  }
  voice.at(s.sections_left) = static_cast<std::uint16_t>(voice.at(s.sections_left) - 1);
  if (voice.at(s.sections_left) == 0) return false;
  const std::uint16_t entry = voice.at(s.section_cursor);
  // The new attenuation goes out with the next note, not the one just sent.
  voice.at(s.attenuation) = voice.word(entry);
  voice.at(s.section_cursor) = static_cast<std::uint16_t>(entry + 4);
  voice.enter_phrase_list(voice.word(static_cast<std::uint16_t>(entry + 2)));
  return true;
}

void play_voice(Voice& voice) {
  MusicDriverState& s = voice.s;
  if (voice.at(s.ticks_left) == 0 && !load_note(voice)) return;
  voice.at(s.ticks_left) = static_cast<std::uint16_t>(voice.at(s.ticks_left) - 1);
  if (voice.at(s.ticks_left) == voice.at(s.release_at)) silence_voice(voice.machine, voice.v);
}

}  // namespace

void install_music() {
  DataArea& d = data();
  MusicDriverState& s = d.music;
  s.voice_start_requests = 0;
  s.voice_stop_requests = 0;
  s.tempo_reload = 0;
  s.bios_tick_accumulator = 0;
  s.programmed_reload = 0;
  s.voices_playing = 0;
  s.programmed_reload_high = 1;

  platform::Memory& mem = pc().memory();
  for (std::uint16_t i = 0; i < d.saved_vectors.size(); ++i) d.saved_vectors[i] = mem.read8(0, i);

  const bool interrupts = pc().interrupts_enabled();
  pc().cli();
  mem.write16(0, TIMER_VECTOR_OFFSET, IMAGE_TIMER_TICK);
  mem.write16(0, TIMER_VECTOR_OFFSET + 2, PROGRAM_SEGMENT);
  mem.write16(0, DATA_SEGMENT_WORD, data_segment());
  if (interrupts) pc().sti();
}

void timer_tick(platform::MachineView& machine, platform::Registers& regs) {
  DataArea& d = data_area_at(machine.memory(), machine.memory().read16(0, DATA_SEGMENT_WORD));
  MusicDriverState& s = d.music;

  // The BIOS's own handler runs once per 65,536 timer cycles whatever the
  // tempo, so its tick count and the time of day keep their pace.
  const std::uint32_t sum = static_cast<std::uint32_t>(s.bios_tick_accumulator) + s.programmed_reload;
  s.bios_tick_accumulator = static_cast<std::uint16_t>(sum);
  if (s.programmed_reload_high + (sum >> 16) != 0) {
    const auto entry = [&](int i) { return static_cast<std::uint16_t>(d.saved_vectors[TIMER_VECTOR_OFFSET + i] |
                                                                      d.saved_vectors[TIMER_VECTOR_OFFSET + i + 1] << 8); };
    machine.call_far_as_interrupt(entry(2), entry(0), regs);  // it ends the interrupt itself
  } else {
    machine.out(0x20, 0x20);
  }

  if (s.tempo_reload != s.programmed_reload || (s.voice_start_requests & ALL_VOICES) != 0) {
    machine.out(0x43, 0x36);
    machine.out(0x40, static_cast<std::uint8_t>(s.tempo_reload));
    machine.out(0x40, static_cast<std::uint8_t>(s.tempo_reload >> 8));
    s.programmed_reload = s.tempo_reload;
    s.programmed_reload_high = s.tempo_reload == 0 ? 1 : 0;
  }

  for (int v = 3; v >= 0; --v)
    if (s.voice_stop_requests >> v & 1) silence_voice(machine, v);
  s.voices_playing = static_cast<std::uint8_t>(s.voices_playing & ~s.voice_stop_requests);
  s.voice_stop_requests = 0;

  for (int v = 3; v >= 0; --v) {
    if ((s.voice_start_requests >> v & 1) == 0) continue;
    Voice voice{machine, s, v};
    start_voice(voice);
  }
  s.voices_playing = static_cast<std::uint8_t>(s.voices_playing | s.voice_start_requests);
  s.voice_start_requests = 0;

  for (int v = 3; v >= 0; --v) {
    if ((s.voices_playing >> v & 1) == 0) continue;
    Voice voice{machine, s, v};
    play_voice(voice);
  }
}

}  // namespace bobblekin

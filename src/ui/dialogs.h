// The converter's questions and notices: a Yes/No confirmation built on the pick list, a
// message box that waits for any key, the key reader and the beep. Each dialog leaves the
// screen and the current colour exactly as it found them.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/console/keyboard.h"
#include "platform/console/speaker.h"
#include "ui/screen.h"

namespace dorva::ui {

// What the dialogs draw on, read from and sound.
struct Console {
  Screen& screen;
  console::Keyboard& keyboard;
  console::Speaker& speaker;
};

inline constexpr std::string_view kYesPlease = "Yes Please.";
inline constexpr std::string_view kNo = "No!";

// Asks `prompt` with "Yes Please." and "No!" in a box centred across the screen on rows 11
// to 14. True only when "Yes Please." is chosen; "No!" and Esc are both false.
bool Confirm(Console& console, std::string_view prompt);

// The colours the converter's notices use.
inline constexpr std::uint8_t kMessageBoxColour = 0x4F;       // white on red
inline constexpr std::uint8_t kAcknowledgementColour = 0x0F;  // white on black

// Shows `text` in a box on rows 12 to 15 with `acknowledgement` under it, and returns after
// any key.
void MessageBox(Console& console, std::string_view text, std::string_view acknowledgement,
                std::uint8_t box_colour, std::uint8_t acknowledgement_colour);

// Waits for a key: its character code, or its scan code when it makes no character. The
// continue after a stop is no key.
std::uint8_t ReadKey(Console& console);

void Beep(Console& console);

// How the run refuses to go on: two beeps, then `text` in a red box the operator acknowledges
// with "Ok".
void RefusalBox(Console& console, std::string_view text);

}  // namespace dorva::ui

#include "platform/console/terminal_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/console/answer_line_decoder.h"
#include "platform/console/stop_signals.h"

namespace dorva::console {

namespace {

// How long a lone Esc waits for the rest of a sequence. Terminals send a key's sequence in
// one write, so only a slow link splits it by more than this.
constexpr int kEscapeWaitMilliseconds = 100;

// Ctrl+C still interrupts; Ctrl+Z and Ctrl+\ are switched off, since a stopped or dumped
// converter would leave the terminal raw and the tables half built.
termios WithoutSuspendAndQuit(termios modes) {
  modes.c_cc[VSUSP] = _POSIX_VDISABLE;
  modes.c_cc[VQUIT] = _POSIX_VDISABLE;
  return modes;
}

termios RawModes(termios modes) {
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return WithoutSuspendAndQuit(modes);
}

std::unique_ptr<InputDecoder> DecoderFor(KeyboardInput input) {
  if (input == KeyboardInput::kAnswerLines) return std::make_unique<AnswerLineDecoder>();
  return std::make_unique<KeyDecoder>();
}

}  // namespace

TerminalKeyboard::TerminalKeyboard(int fd, std::function<void()> before_wait, KeyboardInput input)
    : fd_(fd), before_wait_(std::move(before_wait)), decoder_(DecoderFor(input)) {
  termios modes{};
  if (isatty(fd_) == 0 || tcgetattr(fd_, &modes) != 0) return;
  saved_modes_ = modes;
  SetEmergencyTerminalModes(fd_, modes);
  const termios new_modes =
      input == KeyboardInput::kKeys ? RawModes(modes) : WithoutSuspendAndQuit(modes);
  // TCSANOW rather than TCSAFLUSH: keys typed before the start are kept.
  tcsetattr(fd_, TCSANOW, &new_modes);
}

TerminalKeyboard::~TerminalKeyboard() { Restore(); }

void TerminalKeyboard::Restore() {
  if (!saved_modes_) return;
  tcsetattr(fd_, TCSANOW, &*saved_modes_);
  ClearEmergencyTerminalModes();
  saved_modes_.reset();
}

Key TerminalKeyboard::ReadKey() {
  for (;;) {
    // A stop signal ends the run at the next key, typed ahead or not, and after the input ends.
    StopIfSignalled();
    if (const auto key = decoder_->TakeKey()) return *key;
    if (at_end_) return Character(kCharEscape);
    if (decoder_->holding()) {
      if (!WaitForInput(kEscapeWaitMilliseconds)) {
        decoder_->Pause();
        continue;
      }
    } else if (before_wait_) {
      before_wait_();
    }
    ReadInput();
  }
}

bool TerminalKeyboard::WaitForInput(int milliseconds) {
  pollfd input{fd_, POLLIN, 0};
  for (;;) {
    const int ready = poll(&input, 1, milliseconds);
    if (ready >= 0) return ready > 0;
    if (errno != EINTR) return true;  // let the read report the trouble
    StopIfSignalled();
  }
}

void TerminalKeyboard::ReadInput() {
  std::uint8_t bytes[64];
  const ssize_t count = read(fd_, bytes, sizeof bytes);
  if (count > 0) {
    for (ssize_t i = 0; i < count; ++i) decoder_->Feed(bytes[i]);
  } else if (count < 0 && errno == EINTR) {
    StopIfSignalled();  // a signal other than a stop signal: read again
  } else {
    // The end of the input, or an input that cannot be read, which ends the same way.
    decoder_->Pause();
    at_end_ = true;
  }
}

}  // namespace dorva::console

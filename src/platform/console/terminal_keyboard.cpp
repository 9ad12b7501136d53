#include "platform/console/terminal_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/console/answer_line_decoder.h"
#include "platform/console/stop_signals.h"
#include "platform/console/terminal_restore.h"
#include "platform/console/terminal_signals.h"

namespace dorva::console {

namespace {

// How long a lone Esc waits for the rest of a sequence. Terminals send a key's sequence in
// one write, so only a slow link splits it by more than this.
constexpr int kEscapeWaitMilliseconds = 100;

// Ctrl+C still interrupts and Ctrl+Z suspends (the terminal is put back for the shell
// first); Ctrl+\ is switched off, since a dumped converter would leave the terminal raw and
// the tables half built.
termios WithoutQuit(termios modes) {
  modes.c_cc[VQUIT] = _POSIX_VDISABLE;
  return modes;
}

termios RawModes(termios modes) {
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return WithoutQuit(modes);
}

std::unique_ptr<InputDecoder> DecoderFor(KeyboardInput input, const Charset& charset) {
  if (input == KeyboardInput::kAnswerLines) return std::make_unique<AnswerLineDecoder>(charset);
  return std::make_unique<KeyDecoder>(charset);
}

}  // namespace

TerminalKeyboard::TerminalKeyboard(int fd, std::function<void()> before_wait, KeyboardInput input,
                                   const Charset& charset)
    : fd_(fd),
      before_wait_(std::move(before_wait)),
      decoder_(DecoderFor(input, charset)),
      continues_seen_(ContinuedCount()) {
  termios modes{};
  if (isatty(fd_) == 0 || tcgetattr(fd_, &modes) != 0) return;
  saved_modes_ = modes;
  SetEmergencyTerminalModes(fd_, modes);
  const termios new_modes = input == KeyboardInput::kKeys ? RawModes(modes) : WithoutQuit(modes);
  SetRunningTerminalModes(new_modes);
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
    if (const std::uint32_t continues = ContinuedCount(); continues != continues_seen_) {
      continues_seen_ = continues;
      decoder_->Reset();
      return Resumed();
    }
    if (const auto key = decoder_->TakeKey()) return *key;
    if (at_end_) return Character(kCharEscape);
    const bool holding = decoder_->holding();
    if (!holding && before_wait_) before_wait_();
    switch (Wait(holding ? kEscapeWaitMilliseconds : -1)) {
      case Woken::kByInput: ReadInput(); break;
      case Woken::kByTimeout: decoder_->Pause(); break;
      // A resize or a continue: the screen is drawn again before the next wait.
      case Woken::kByTerminal: break;
    }
  }
}

// Polls the input together with the terminal signals' wake-up, so that a signal that comes
// just before the wait still ends it.
TerminalKeyboard::Woken TerminalKeyboard::Wait(int milliseconds) {
  pollfd fds[2] = {{fd_, POLLIN, 0}, {TerminalSignalWakeFd(), POLLIN, 0}};
  const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
  for (;;) {
    const int ready = poll(fds, count, milliseconds);
    if (ready == 0) return Woken::kByTimeout;
    if (ready < 0 && errno == EINTR) {
      StopIfSignalled();
      continue;
    }
    if (ready < 0 || fds[0].revents != 0) return Woken::kByInput;  // let the read tell
    DrainTerminalSignalWakeFd();
    return Woken::kByTerminal;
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

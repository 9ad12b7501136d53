// The beep before a refusal: the terminal bell where there is a terminal, nothing in plain
// mode, and a counter for tests.
#pragma once

namespace dorva::console {

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void Beep() = 0;
};

// Rings the bell of the terminal on `fd`; each beep lasts about as long as the tone it
// stands for, so two in a row are two.
class BellSpeaker : public Speaker {
 public:
  explicit BellSpeaker(int fd) : fd_(fd) {}
  void Beep() override;

 private:
  int fd_;
};

class SilentSpeaker : public Speaker {
 public:
  void Beep() override {}
};

class CountingSpeaker : public Speaker {
 public:
  void Beep() override { ++beeps_; }
  int beeps() const { return beeps_; }

 private:
  int beeps_ = 0;
};

}  // namespace dorva::console

// Input for the terminal tests: calendars of a given number of events, and
// a FIFO that a test feeds while the program runs, so that keys and
// signals reach it in the middle of a conversion.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace e2e {

// One event; the program writes one progress dot for it.
inline std::string Event() {
  return "BEGIN:VEVENT\r\nDTSTART:20080217T100000Z\r\nSUMMARY:x\r\nEND:VEVENT\r\n";
}

inline std::string Events(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += Event();
  return text;
}

inline std::string Calendar(int events) {
  return "BEGIN:VCALENDAR\r\n" + Events(events) + "END:VCALENDAR\r\n";
}

inline size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The writing end of a FIFO the program reads as its input.
class FifoFeed {
 public:
  explicit FifoFeed(const std::string& path) : path_(path) {
    if (mkfifo(path.c_str(), 0666) != 0) throw std::runtime_error("mkfifo failed");
    // The program closes its end when the run ends; later writes must fail,
    // not kill the test.
    signal(SIGPIPE, SIG_IGN);
  }
  ~FifoFeed() { Close(); }
  FifoFeed(const FifoFeed&) = delete;
  FifoFeed& operator=(const FifoFeed&) = delete;

  // Waits (at most 5 s) until the program has opened the FIFO for reading.
  void Open() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (fd_ < 0 && std::chrono::steady_clock::now() < deadline) {
      fd_ = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd_ < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (fd_ < 0) throw std::runtime_error("the program never opened the FIFO");
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  }
  void Write(const std::string& bytes) {
    if (fd_ < 0) Open();
    ssize_t ignored = write(fd_, bytes.data(), bytes.size());
    (void)ignored;
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace e2e

// The argument and environment arrays that execve takes, built before a
// fork so that the child only has to call it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace e2e {

// Owns its strings; data() is the NUL-terminated array of pointers to them.
class ExecVector {
 public:
  explicit ExecVector(std::vector<std::string> strings) : strings_(std::move(strings)) {
    for (std::string& s : strings_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
  }
  ExecVector(const ExecVector&) = delete;
  ExecVector& operator=(const ExecVector&) = delete;

  char* const* data() { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

// The built program followed by `args`.
inline std::vector<std::string> CalshiftCommand(const std::string& binary,
                                                const std::vector<std::string>& args) {
  std::vector<std::string> command = {binary};
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

}  // namespace e2e

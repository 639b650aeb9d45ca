#include "tests/support/bench.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace calshift {
namespace {

std::vector<std::string> CallsStartingWith(const FakeHost& host,
                                           std::initializer_list<std::string_view> prefixes) {
  std::vector<std::string> found;
  for (const std::string& call : host.calls()) {
    for (std::string_view prefix : prefixes) {
      if (call.starts_with(prefix)) {
        found.push_back(call);
        break;
      }
    }
  }
  return found;
}

}  // namespace

int RunErrorOf(Runtime& rt, const std::function<void()>& step) {
  try {
    step();
  } catch (const RunEnded&) {
    return rt.run.report_kind() == ReportKind::RunError ? static_cast<int>(rt.run.error()) : -1;
  }
  return 0;
}

void AwaitPause(const StatementPoll& poll) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!poll.paused()) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the statement poll did not pause within a minute";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

int Bench::Open(ChannelMode mode, int number, std::string_view name) {
  return Outcome([&] { rt.channels.OpenChannel(mode, number, {name, {}}); });
}

int Bench::Write(int number, std::string_view text) {
  return Outcome([&] { rt.channels.WriteLine(number, text); });
}

int Bench::Close(int number) {
  return Outcome([&] { rt.channels.CloseChannel(number); });
}

int Bench::Length(int number, int32_t* length) {
  return Outcome([&] { *length = rt.channels.ChannelLength(number); });
}

int Bench::Delete(std::string_view pattern) {
  return Outcome([&] { rt.channels.DeleteFiles({pattern, {}}); });
}

int Bench::Commit() {
  return Outcome([&] { rt.run.Check(rt.delivery.CommitDue()); });
}

void Bench::OpenInput(std::string_view content) {
  host.AddFile("IN.ICS", content);
  ASSERT_EQ(Open(ChannelMode::Input, 1, "IN.ICS"), 0);
}

int Bench::ReadLine(int number, std::string* line) {
  return Outcome([&] {
    Temporary read = rt.lines.ReadLine(number);
    *line = std::string(read.raw());
  });
}

int Bench::AtEnd(int number, bool* at_end) {
  return Outcome([&] { *at_end = rt.lines.AtEndOfFile(number); });
}

int Bench::ReadToEnd(int number, std::vector<std::string>* lines) {
  for (;;) {
    bool at_end = false;
    if (const int failure = AtEnd(number, &at_end); failure != 0 || at_end) return failure;
    std::string line;
    if (const int failure = ReadLine(number, &line); failure != 0) return failure;
    lines->push_back(line);
  }
}

std::string Bench::Content(std::string_view path) const {
  return host.FileContent(path).value_or("<no file>");
}

std::vector<std::string> Bench::Opens() const {
  return CallsStartingWith(host, {"open", "create"});
}

std::vector<std::string> Bench::Reads() const { return CallsStartingWith(host, {"read "}); }

}  // namespace calshift

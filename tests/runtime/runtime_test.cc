// The closing sequence on a terminal: the key prompt, the keyboard watch
// and what is put back; the console's delivery rule over a run.
#include "runtime/runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/support/bench.h"
#include "tests/support/case_printers.h"
#include "tests/support/fake_host.h"
#include "console/console_internal.h"

namespace calshift {
namespace {

const std::string PROMPT =
    "\r\nBeliebige Taste zum Fortsetzen dr\x81"
    "cken";

TEST(Runtime, TheKeyPromptFollowsEveryEndButTheNormalOneOnTheTerminal) {
  const struct {
    const char* what;
    void (*end)(Runtime&);
    bool prompt;
  } cases[] = {
      {"normal end", [](Runtime& rt) { rt.run.EndRun(); }, false},
      {"stop", [](Runtime& rt) { rt.run.StopRun(); }, true},
      {"run-time error", [](Runtime& rt) { rt.run.RaiseRunError(RunError::DiskFull); }, true},
      {"internal failure", [](Runtime& rt) { rt.run.ReportInternalFailure(); }, true},
      {"break", [](Runtime& rt) { rt.run.BreakRun(); }, true},
  };
  for (const auto& c : cases) {
    for (bool stdin_terminal : {false, true}) {
      for (bool stdout_terminal : {false, true}) {
        FakeHost host;
        host.set_standard_input_is_terminal(stdin_terminal);
        host.set_standard_output_is_terminal(stdout_terminal);
        host.KeysAtPrompt("q");
        Runtime rt(host);
        rt.Start();
        EXPECT_THROW(c.end(rt), RunEnded);
        const std::string before = host.standard_output();
        rt.Finish();
        const bool prompt = c.prompt && stdin_terminal && stdout_terminal;
        const std::string what = std::string(c.what) + (stdin_terminal ? " in:tty" : " in:file") +
                                 (stdout_terminal ? " out:tty" : " out:file");
        EXPECT_EQ(Escaped(host.standard_output()),
                  Escaped(before + (prompt ? PROMPT + "\r\n" : "")))
            << what;
        // Whatever happened, the keyboard watch has ended and the terminal
        // has its settings back.
        EXPECT_FALSE(host.watching_keys()) << what;
        EXPECT_FALSE(host.keyboard_mode()) << what;
        EXPECT_TRUE(host.cursor_visible()) << what;
        EXPECT_FALSE(host.watching_signals()) << what;
      }
    }
  }
}

TEST(Runtime, KeysTypedAheadDoNotAnswerThePrompt) {
  FakeHost host;
  host.set_standard_input_is_terminal(true);
  host.set_standard_output_is_terminal(true);
  Runtime rt(host);
  rt.Start();
  EXPECT_TRUE(host.PressKey('a'));
  EXPECT_TRUE(host.PressKey('b'));
  EXPECT_EQ(host.keyboard_buffer(), "ab");
  host.KeysAtPrompt("q");
  EXPECT_THROW(rt.run.StopRun(), RunEnded);
  EXPECT_EQ(rt.Finish(), ExitStatus::Stopped);
  EXPECT_EQ(host.console_calls(),
            (std::vector<std::string>{"keyboard-mode", "watch-keys", "flush-keys", "read-key q",
                                      "stop-keys", "restore-keyboard"}));
}

// Without its watch the terminal keeps its own settings from the start, so
// that Ctrl+C still raises SIGINT; the run goes on, and a signal breaks it.
TEST(Runtime, AKeyboardWatchThatCannotRunLeavesTheTerminalAsItWas) {
  FakeHost host;
  host.set_standard_input_is_terminal(true);
  host.set_standard_output_is_terminal(true);
  host.refuse_key_watch();
  Runtime rt(host);
  rt.Start();
  EXPECT_FALSE(host.keyboard_mode());
  rt.poll();
  rt.poll.NoteSignal(RunSignal::Interrupt);
  EXPECT_THROW(rt.poll(), RunEnded);
  EXPECT_EQ(rt.Finish(), ExitStatus::Interrupted);
  const std::vector<std::string>& calls = host.console_calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3),
            (std::vector<std::string>{"keyboard-mode", "watch-keys refused", "restore-keyboard"}));
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "keyboard-mode"), 1);
}

TEST(Runtime, TheBreakEmptiesTheKeyboardBufferFirst) {
  FakeHost host;
  host.set_standard_input_is_terminal(true);
  Runtime rt(host);
  rt.Start();
  host.PressKey('a');
  host.PressKey('\x03');  // the break key, consumed
  EXPECT_EQ(host.keyboard_buffer(), "a");
  EXPECT_THROW(rt.poll(), RunEnded);
  EXPECT_EQ(host.keyboard_buffer(), "");
  EXPECT_EQ(host.standard_output(), "*Unterbrochen*");
  EXPECT_EQ(rt.Finish(), ExitStatus::Interrupted);
}

TEST(Runtime, KeysAreSortedIntoTheBreakPauseAndEchoKeys) {
  FakeHost host;
  host.set_standard_input_is_terminal(true);
  Runtime rt(host);
  rt.Start();
  host.PressKey('\x10');  // Ctrl+P: the echo key goes on into the buffer too
  host.PressKey('x');
  EXPECT_EQ(host.keyboard_buffer(), "\x10x");
  rt.poll();
  EXPECT_TRUE(ConsoleInternal::PrinterEcho(rt.console));
  host.PressKey('\x13');  // Ctrl+S, consumed
  EXPECT_EQ(host.keyboard_buffer(), "\x10x");
  std::thread resume([&] {
    AwaitPause(rt.poll);
    host.PressKey('y');  // ends the pause, consumed
  });
  rt.poll();
  resume.join();
  EXPECT_EQ(host.keyboard_buffer(), "\x10x");
  rt.Finish();
}

// Before the file checks every operation delivers at once; afterwards the
// console holds its bytes for a moment, but never in front of a report.
TEST(Runtime, TheConsoleHoldsBytesBackOnlyOnceTheFileChecksAreDone) {
  FakeHost host;
  host.AddFile("in.ics", "first\r\nsecond\r\n");
  host.LimitReads("in.ics", 7);
  Runtime rt(host);
  rt.Start();
  rt.channels.OpenChannel(ChannelMode::Input, 1, {"IN.ICS", ""});
  rt.console.ConsoleWriteLine("banner");
  EXPECT_EQ(host.standard_output(), "banner\r\n");
  rt.FileChecksDone();
  rt.console.ConsoleWrite(".");
  rt.console.ConsoleWrite(".");
  EXPECT_EQ(host.standard_output(), "banner\r\n");
  std::this_thread::sleep_for(HOLD_LIMIT + std::chrono::milliseconds(5));
  // Old enough: the next write that reads the clock delivers them all.
  std::string dots = "..";
  while (dots.size() <= OPERATIONS_PER_CLOCK_READING) {
    rt.console.ConsoleWrite(".");
    dots += '.';
  }
  EXPECT_EQ(host.standard_output(), "banner\r\n" + dots);
  rt.console.ConsoleWrite(".");
  EXPECT_EQ(host.standard_output(), "banner\r\n" + dots);
  // Reading the next block of the input delivers them too, once they are
  // old enough, however long no console write comes.
  EXPECT_EQ(rt.text.TextEquals(rt.lines.ReadLine(1), "first"), true);
  EXPECT_EQ(host.standard_output(), "banner\r\n" + dots);
  std::this_thread::sleep_for(HOLD_LIMIT + std::chrono::milliseconds(5));
  EXPECT_EQ(rt.text.TextEquals(rt.lines.ReadLine(1), "second"), true);
  EXPECT_EQ(host.standard_output(), "banner\r\n" + dots + ".");
  rt.console.ConsoleWrite(".");
  EXPECT_THROW(rt.run.RaiseRunError(RunError::DiskFull), RunEnded);
  EXPECT_EQ(host.standard_output(),
            "banner\r\n.." + dots + "\r\nDiskette/Festplatte voll in Zeile Keine Zeilennummer in Modul "
            "CALSHIFT an Adresse " +
                rt.run.LocationAddress() + "\r\n");
}

TEST(Runtime, NothingIsHeldBackWhileAChannelCouldShowTheConsoleOutOfOrder) {
  FakeHost host;
  host.AddFile("in.ics", "x\r\n");
  Runtime rt(host);
  rt.Start();
  rt.channels.OpenChannel(ChannelMode::Input, 1, {"IN.ICS", ""});
  rt.channels.OpenChannel(ChannelMode::Output, 2, {"OUT.VCS", "out.vcs"});
  host.set_standard_output_identity(host.IdentityOf(rt.channels.Lookup(2)->Handle));
  rt.FileChecksDone();
  rt.console.ConsoleWrite(".");
  EXPECT_EQ(host.standard_output(), ".") << "standard output is the output file";
  rt.Finish();
}

// A device that is read may wait for input that a user sends after seeing
// the console: whatever the console holds is delivered before a read that
// waits. A device whose bytes are there already is read as a file is.
TEST(Runtime, TheConsoleIsDeliveredBeforeADeviceReadWaits) {
  for (bool reads_wait : {false, true}) {
    FakeHost host;
    host.AddCharacterDevice("fifo", "x\r\ny\r\n");
    if (reads_wait) host.MakeReadsWait("fifo");
    Runtime rt(host);
    rt.Start();
    rt.channels.OpenChannel(ChannelMode::Input, 1, {"FIFO", ""});
    rt.channels.OpenChannel(ChannelMode::Output, 2, {"OUT.VCS", "out.vcs"});
    rt.FileChecksDone();
    rt.console.ConsoleWrite(".");
    EXPECT_EQ(host.standard_output(), "") << "held while nothing is read";
    EXPECT_FALSE(rt.lines.AtEndOfFile(1));
    EXPECT_EQ(host.standard_output(), reads_wait ? "." : "")
        << (reads_wait ? "delivered before the read waits" : "held across a read that does not");
    rt.Finish();
    EXPECT_EQ(host.standard_output(), ".") << "delivered at the end";
  }
}

// Closing a file can take long (a file system may write it out then): the
// console shows what the run wrote before the channels are closed, by the
// program's own close at its end as by the closing sequence.
TEST(Runtime, TheConsoleIsDeliveredBeforeTheChannelsClose) {
  const struct {
    const char* what;
    void (*end)(Runtime&);
  } ends[] = {
      {"the closing sequence", [](Runtime&) {}},
      {"the program's close", [](Runtime& rt) { rt.channels.CloseAllChannels(); }},
  };
  for (const auto& e : ends) {
    FakeHost host;
    Runtime rt(host);
    rt.Start();
    rt.channels.OpenChannel(ChannelMode::Output, 2, {"OUT.VCS", "out.vcs"});
    const HostHandle output = rt.channels.Lookup(2)->Handle;
    rt.FileChecksDone();
    rt.channels.WriteLine(2, "line");
    rt.console.ConsoleWriteLine("summary");
    EXPECT_EQ(host.standard_output(), "") << "held while the run goes on";
    e.end(rt);
    rt.Finish();
    const auto& calls = host.calls();
    const auto close = std::find(calls.begin(), calls.end(), "close " + std::to_string(output));
    ASSERT_NE(close, calls.end()) << e.what;
    EXPECT_EQ(host.standard_output_at_call(static_cast<size_t>(close - calls.begin())),
              std::string("summary\r\n").size())
        << e.what;
    EXPECT_EQ(host.FileContent("C:/out.vcs"), "line\r\n") << e.what;
  }
}

}  // namespace
}  // namespace calshift

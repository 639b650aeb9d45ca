#include "textio/files/line_input.h"

#include <array>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "textio/files/channel_failures.h"
#include "textio/run/run_errors.h"
#include "textio/run/run_state.h"

namespace calshift {
namespace {

constexpr char CR = 0x0D;
constexpr char LF = 0x0A;
constexpr char NUL = 0x00;

// Bytes that the line rules treat specially; every other byte is simply
// appended, so runs of them are copied in one go.
constexpr std::array<bool, 256> SPECIAL_BYTES = [] {
  std::array<bool, 256> special{};
  special[static_cast<unsigned char>(CR)] = true;
  special[static_cast<unsigned char>(LF)] = true;
  special[static_cast<unsigned char>(NUL)] = true;
  special[static_cast<unsigned char>(END_OF_FILE_MARK)] = true;
  return special;
}();

bool IsSpecial(unsigned char c, bool character_device) {
  return SPECIAL_BYTES[c] && !(c == static_cast<unsigned char>(END_OF_FILE_MARK) && character_device);
}

// The end of the run of ordinary bytes that starts at `from`.
const char* OrdinaryRunEnd(const char* from, const char* end, bool character_device) {
#if defined(__SSE2__)
  // Thirty-two bytes at a time, each compared with the four special bytes
  // (on a device the end-of-data mark is none: CR stands in for it), so
  // that most lines are measured with one test of the mask and no loop.
  const __m128i cr = _mm_set1_epi8(CR);
  const __m128i lf = _mm_set1_epi8(LF);
  const __m128i nul = _mm_setzero_si128();
  const __m128i mark = _mm_set1_epi8(character_device ? CR : END_OF_FILE_MARK);
  auto special_mask = [&](const char* at) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)),
                                _mm_or_si128(_mm_cmpeq_epi8(bytes, nul), _mm_cmpeq_epi8(bytes, mark)));
    return static_cast<uint32_t>(_mm_movemask_epi8(hits));
  };
  while (end - from >= 32) {
    uint32_t mask = special_mask(from) | special_mask(from + 16) << 16;
    if (mask != 0) return from + __builtin_ctz(mask);
    from += 32;
  }
  if (end - from >= 16) {
    if (uint32_t mask = special_mask(from)) return from + __builtin_ctz(mask);
    from += 16;
  }
#endif
  while (from < end && !IsSpecial(static_cast<unsigned char>(*from), character_device)) ++from;
  return from;
}

// Charges a line to the pool the way it is assembled: the first full piece
// becomes an intermediate result, each later one is joined to it, and the
// end joins the rest (with a closing NUL) before the line's own copy is made.
// A line cut short (the text space ran out, a break, a memory shortage)
// gives back what it holds, so the pool's account stays that of what lives.
class LineCharge {
 public:
  LineCharge(TextPool& pool, RunState& run) : pool_(pool), run_(run) {}
  LineCharge(const LineCharge&) = delete;
  LineCharge& operator=(const LineCharge&) = delete;
  ~LineCharge() { pool_.ReleaseTemporary(assembled_); }

  void Grow(size_t count) {
    length_ += static_cast<int32_t>(count);
    while (length_ - assembled_ >= LINE_PIECE_SIZE) Join(assembled_ + LINE_PIECE_SIZE);
  }

  // Leaves exactly one intermediate result of the line's length charged,
  // which the caller's Temporary then owns.
  void Finish() {
    if (assembled_ != 0) {
      Join(length_ + 1);
      pool_.TakeTemporary(length_);
      pool_.ReleaseTemporary(assembled_);
      assembled_ = 0;
      return;
    }
    pool_.TakeTemporary(length_);
  }

 private:
  // Concatenate of the assembled result with a piece: made, then the old
  // result released.
  void Join(int32_t joined) {
    if (joined > MAX_TEXT_LENGTH) run_.RaiseRunError(ERR_ILLEGAL_FUNCTION_CALL);
    pool_.TakeTemporary(joined);
    pool_.ReleaseTemporary(assembled_);
    assembled_ = joined;
  }

  TextPool& pool_;
  RunState& run_;
  int32_t length_ = 0;
  int32_t assembled_ = 0;  // the intermediate result charged now, if any
};

// A storage slot that goes back to the pool unless it was handed on.
class SlotGuard {
 public:
  SlotGuard(TextPool& pool, int slot) : pool_(pool), slot_(slot) {}
  SlotGuard(const SlotGuard&) = delete;
  SlotGuard& operator=(const SlotGuard&) = delete;
  ~SlotGuard() {
    if (slot_ >= 0) pool_.FreeSlot(slot_);
  }
  int number() const { return slot_; }
  int Release() { return std::exchange(slot_, -1); }

 private:
  TextPool& pool_;
  int slot_;
};

}  // namespace

bool LineInput::FillBuffer(Channel& channel) {
  // A device may keep the program waiting: the output written so far is
  // in the file meanwhile, and the console shows all it was given.
  if (channel.IsCharacterDevice) {
    run_.BeforeWaiting();
  } else {
    run_.BetweenBlocks();
  }
  // Values that view the block are about to lose it.
  pool_.PinBorrowedBytes();
  size_t delivered = 0;
  HostAnswer answer =
      host_.Read(channel.Handle, channel.Buffer.get(), channel.BufferSize, &delivered);
  // A pending break reaches a line that never ends between two blocks.
  if (answer == HostAnswer::Interrupted) run_.BreakRun();
  if (answer != HostAnswer::Ok) {
    run_.RaiseRunError(ChannelFailureNumber(ChannelStep::Read, channel.Mode,
                                            channel.IsCharacterDevice, answer));
  }
  if (delivered == 0) {
    channel.EndReached = true;
    return false;
  }
  channel.ReadCount = delivered;
  channel.ReadPosition = 0;
  return true;
}

void LineInput::FailNotInput() { run_.RaiseRunError(ERR_BAD_FILE_MODE); }

Temporary LineInput::ReadLine(int number) {
  Channel& channel = channels_.Require(number);
  if (channel.Mode != ChannelMode::Input) run_.RaiseRunError(ERR_INPUT_PAST_END);
  if (!channel.EndReached) {
    // The common line: shorter than a piece, ordinary bytes up to a CR,
    // and the byte after the CR in the block too. It is read as the rules
    // below would read it, in one go, and handed out as a view into the
    // block.
    const char* start = channel.Buffer.get() + channel.ReadPosition;
    const char* end = channel.Buffer.get() + channel.ReadCount;
    const char* stop = OrdinaryRunEnd(start, end, channel.IsCharacterDevice);
    if (end - stop >= 2 && *stop == CR && stop - start < LINE_PIECE_SIZE) {
      const auto length = static_cast<int32_t>(stop - start);
      const char next = stop[1];
      size_t position = static_cast<size_t>(stop + 1 - channel.Buffer.get());
      if (next == LF) {
        ++position;
      } else if (next == END_OF_FILE_MARK && !channel.IsCharacterDevice) {
        channel.EndReached = true;  // the mark stays unread
      }
      channel.ReadPosition = position;
      // Charged once the line is there, as the piece rules charge it.
      pool_.TakeTemporary(length);
      if (length == 0) return Temporary();
      return Temporary::ViewOfBlock(pool_, start, length);
    }
  }
  char byte;
  if (!ReadByte(channel, &byte)) run_.RaiseRunError(ERR_INPUT_PAST_END);

  SlotGuard slot(pool_, pool_.AcquireSlot());
  ByteBuffer& line = pool_.Slot(slot.number());
  LineCharge charge(pool_, run_);
  auto append = [&](const char* bytes, size_t count) {
    charge.Grow(count);
    size_t at = line.size();
    line.resize(at + count);
    std::memcpy(line.data() + at, bytes, count);
  };

  bool have = true;  // `byte` holds a byte not yet handled
  while (have) {
    if (byte == CR) {
      char next;
      if (ReadByte(channel, &next) && next != LF) --channel.ReadPosition;
      break;
    }
    if (byte == LF) {
      do {
        append(&byte, 1);
        have = ReadByte(channel, &byte);
      } while (have && byte == LF);
      if (have && byte == CR) {
        append(&byte, 1);
        have = ReadByte(channel, &byte);
      }
      continue;
    }
    if (byte != NUL) {
      // This byte and the ordinary bytes that follow it in the buffer are
      // appended in one go.
      const char* run = channel.Buffer.get() + channel.ReadPosition - 1;
      const char* end = channel.Buffer.get() + channel.ReadCount;
      const char* stop = OrdinaryRunEnd(run + 1, end, channel.IsCharacterDevice);
      append(run, static_cast<size_t>(stop - run));
      channel.ReadPosition = static_cast<size_t>(stop - channel.Buffer.get());
    }
    have = ReadByte(channel, &byte);
  }

  charge.Finish();
  return Temporary::FromSlot(pool_, slot.Release());
}

}  // namespace calshift

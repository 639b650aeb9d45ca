#include "text/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace calshift {
namespace {

constexpr char BLANK = 0x20;

// Every single-precision value, converted to double, has an exact decimal
// expansion of at most 112 significant digits, so this precision in
// scientific form prints it without any rounding.
constexpr int EXACT_PRECISION = 120;

// Significant digits of a number, most significant first, with the decimal
// exponent E such that the value is 0.d1d2d3... x 10^E.
struct Digits {
  char digit[EXACT_PRECISION + 1];
  int count = 0;
  int exponent = 0;
};

Digits ExactDigits(double magnitude) {
  char text[EXACT_PRECISION + 16];
  auto result = std::to_chars(text, text + sizeof(text), magnitude,
                              std::chars_format::scientific, EXACT_PRECISION);
  *result.ptr = '\0';  // the longest text is 126 bytes, so there is room
  Digits digits;
  const char* at = text;
  for (; at < result.ptr && *at != 'e'; ++at) {
    if (*at != '.') digits.digit[digits.count++] = *at;
  }
  // The scientific exponent counts from d1.d2..., ours from 0.d1d2...
  digits.exponent = std::atoi(at + 1) + 1;
  return digits;
}

void DropTrailingZeros(Digits& digits) {
  while (digits.count > 1 && digits.digit[digits.count - 1] == '0') --digits.count;
}

// Keeps `keep` digits; the digit after them alone decides whether the last
// kept digit goes up, whatever follows it.
void RoundHalfUp(Digits& digits, int keep) {
  if (digits.count <= keep) return;
  bool up = digits.digit[keep] >= '5';
  digits.count = keep;
  if (!up) return;
  int at = keep - 1;
  while (at >= 0 && digits.digit[at] == '9') {
    digits.digit[at] = '0';
    --at;
  }
  if (at >= 0) {
    ++digits.digit[at];
  } else {
    digits.digit[0] = '1';
    digits.count = 1;
    ++digits.exponent;
  }
}

class Writer {
 public:
  explicit Writer(NumberTextBytes& out) : out_(out) {}
  void Put(char c) { out_.bytes[out_.size++] = c; }
  void PutDigits(const char* digits, int count) {
    for (int i = 0; i < count; ++i) Put(digits[i]);
  }
  void PutZeros(int count) {
    for (int i = 0; i < count; ++i) Put('0');
  }

 private:
  NumberTextBytes& out_;
};

void PutExponentForm(Writer& writer, const Digits& digits) {
  writer.Put(digits.digit[0]);
  if (digits.count > 1) {
    writer.Put('.');
    writer.PutDigits(digits.digit + 1, digits.count - 1);
  }
  int power = digits.exponent - 1;
  writer.Put('E');
  writer.Put(power < 0 ? '-' : '+');
  int magnitude = std::abs(power);
  if (magnitude >= 100) writer.Put(static_cast<char>('0' + magnitude / 100));
  writer.Put(static_cast<char>('0' + magnitude / 10 % 10));
  writer.Put(static_cast<char>('0' + magnitude % 10));
}

void PutPlainForm(Writer& writer, const Digits& digits) {
  int n = digits.count;
  int e = digits.exponent;
  if (e >= n) {
    writer.PutDigits(digits.digit, n);
    writer.PutZeros(e - n);
  } else if (e > 0) {
    writer.PutDigits(digits.digit, e);
    writer.Put('.');
    writer.PutDigits(digits.digit + e, n - e);
  } else {
    writer.Put('.');
    writer.PutZeros(-e);
    writer.PutDigits(digits.digit, n);
  }
}

}  // namespace

NumberTextBytes NumberText(Counter value) {
  NumberTextBytes out;
  Writer writer(out);
  float number = value.value;
  if (number == 0.0f) {
    writer.Put(BLANK);
    writer.Put('0');
    writer.Put(BLANK);
    return out;
  }
  writer.Put(number < 0.0f ? '-' : BLANK);
  if (!std::isfinite(number)) {
    // Counters stay finite; this only keeps a stray value from breaking
    // the digit scan below.
    writer.PutDigits(std::isnan(number) ? "NAN" : "INF", 3);
    writer.Put(BLANK);
    return out;
  }

  // Two roundings on purpose: the 16-digit expansion comes first, and the
  // shown digits are cut from it, not from the exact value.
  Digits digits = ExactDigits(static_cast<double>(std::abs(number)));
  RoundHalfUp(digits, EXPANSION_DIGITS);
  DropTrailingZeros(digits);
  RoundHalfUp(digits, NUMBER_DIGITS);
  DropTrailingZeros(digits);

  if (digits.exponent > NUMBER_DIGITS || digits.count - digits.exponent > NUMBER_DIGITS) {
    PutExponentForm(writer, digits);
  } else {
    PutPlainForm(writer, digits);
  }
  writer.Put(BLANK);
  return out;
}

}  // namespace calshift

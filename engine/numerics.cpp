/*
 * Converts between doubles and a 6-byte real stored as an exponent byte biased by 129 followed by
 * a 39-bit fraction in five little-endian bytes, whose top bit carries the sign. Real48Encode
 * rounds a double's 53-bit mantissa to 40 bits, halves to even, and saturates out-of-range
 * magnitudes. Real48Decode rebuilds the exact double, and RoundToReal48 chains the two.
 * RoundToReal48HalfAway does the same rounding on extended values, with halves away from zero. The
 * rest prints values with up to 15 significant digits and rounds them to 64-bit integers.
 */
#include "engine/numerics.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace engine {

namespace {

// A stored value is 1.fraction * 2^(exponent byte - 129); exponent byte 0 stands for zero.
constexpr int kBias = 129;
constexpr int kFractionBits = 39;
constexpr uint64_t kHidden = uint64_t{1} << kFractionBits;
constexpr uint64_t kFractionMask = kHidden - 1;

// The fraction must be under 2^39, so that the top bit of r[5] stays free for the sign.
Real48 Pack(bool negative, int exponent, uint64_t fraction) {
  Real48 r{};
  r[0] = static_cast<uint8_t>(exponent);
  for (int i = 0; i < 5; ++i) r[1 + i] = static_cast<uint8_t>(fraction >> (8 * i));
  if (negative) r[5] = static_cast<uint8_t>(r[5] | 0x80);
  return r;
}

int64_t ClampToInt64(Extended value) {
  // 2^63 is exact in long double; every value below it converts without overflow.
  constexpr Extended kTwo63 = 9223372036854775808.0L;
  // These values saturate, since converting an out-of-range value to an integer is undefined.
  if (value >= kTwo63) return std::numeric_limits<int64_t>::max();
  if (value < -kTwo63) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

}  // namespace

Real48 Real48Encode(double value) {
  // Zero, negative zero and NaN all encode as the all-zero real.
  if (std::isnan(value) || value == 0.0) return Real48{};
  bool negative = std::signbit(value);
  double magnitude = std::fabs(value);
  if (std::isinf(magnitude) || magnitude > kReal48Max) {
    // Overflow and infinity saturate to the largest real: exponent 255 with every fraction bit
    // set.
    return Pack(negative, 255, kFractionMask);
  }
  // magnitude = m * 2^exp2 with m in [0.5, 1), taken from the double's bits. A subnormal
  // double lies far below the smallest 6-byte real.
  const uint64_t bits = std::bit_cast<uint64_t>(magnitude);
  const int biased = static_cast<int>(bits >> 52);
  if (biased == 0) return Real48{};
  // Example: 1.0 has biased 1023, so exp2 = 1; mant53 = 2^52 becomes mant = 2^39, giving exponent
  // 129 and fraction 0.
  const int exp2 = biased - 1022;
  // The 53-bit mantissa as an integer, then rounded to 40 bits (hidden bit included).
  const uint64_t mant53 = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  constexpr int kDrop = 53 - (kFractionBits + 1);
  uint64_t mant = mant53 >> kDrop;
  uint64_t rest = mant53 & ((uint64_t{1} << kDrop) - 1);
  constexpr uint64_t kHalf = uint64_t{1} << (kDrop - 1);
  // The 13 dropped bits round half to even: above half rounds up, and exactly half rounds up only
  // when mant is odd.
  if (rest > kHalf || (rest == kHalf && (mant & 1))) ++mant;
  // magnitude = 1.fraction * 2^(exp2 - 1), so the biased exponent is exp2 - 1 + 129.
  int exponent = exp2 - 1 + kBias;
  // Rounding up a mantissa of all ones gives 2^40; halving it and raising the exponent keeps 40
  // bits.
  if (mant == (kHidden << 1)) {
    mant >>= 1;
    ++exponent;
  }
  if (exponent > 255) return Pack(negative, 255, kFractionMask);
  // A value too small for exponent 1 flushes to zero, since the format has no subnormal form.
  if (exponent < 1) return Real48{};
  return Pack(negative, exponent, mant & kFractionMask);
}

double Real48Decode(const Real48& r) {
  // An exponent byte of 0 reads as zero whatever the other bytes hold.
  if (r[0] == 0) return 0.0;
  uint64_t fraction = 0;
  // Bytes r[5] down to r[1] form a 40-bit value whose bit 39 is the sign.
  for (int i = 4; i >= 0; --i) fraction = (fraction << 8) | r[1 + i];
  bool negative = (fraction >> kFractionBits) & 1;
  fraction &= kFractionMask;
  // The mantissa times 2^(r[0] - 168), a power of two built from its bits (biased exponent
  // 856 to 1110, always a normal double), so the product is exact.
  const double scale =
      std::bit_cast<double>(static_cast<uint64_t>(r[0] - kBias - kFractionBits + 1023) << 52);
  const double magnitude = static_cast<double>(kHidden | fraction) * scale;
  return negative ? -magnitude : magnitude;
}

double RoundToReal48(double value) { return Real48Decode(Real48Encode(value)); }

Extended RoundToReal48HalfAway(Extended value) {
  if (std::isnan(value) || value == 0.0L) return 0.0L;
  const bool negative = std::signbit(value);
  const Extended magnitude = std::fabs(value);
  const Extended largest = kReal48Max;
  // Unlike Real48Encode, saturation here keeps the sign, and NaN gives 0.
  if (std::isinf(magnitude) || magnitude > largest) return negative ? -largest : largest;
  int exp2 = 0;
  const Extended m = std::frexp(magnitude, &exp2);  // magnitude = m * 2^exp2, m in [0.5, 1)
  // The 64-bit mantissa of the extended value, then rounded to 40 bits, halves up.
  const uint64_t mant64 = static_cast<uint64_t>(std::ldexp(m, 64));
  constexpr int kDrop = 64 - (kFractionBits + 1);
  uint64_t mant = mant64 >> kDrop;
  // Adding one when the highest dropped bit is set rounds halves up on the magnitude, which is
  // away from zero for either sign.
  if ((mant64 >> (kDrop - 1)) & 1) ++mant;
  if (mant == (kHidden << 1)) {
    mant >>= 1;
    ++exp2;
  }
  const int exponent = exp2 - 1 + kBias;
  if (exponent > 255) return negative ? -largest : largest;
  if (exponent < 1) return 0.0L;
  const Extended rounded = std::ldexp(static_cast<Extended>(mant), exp2 - (kFractionBits + 1));
  return negative ? -rounded : rounded;
}

std::string GeneralFloatText(Extended value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0.0L) return "0";
  constexpr int kPrecision = 15;
  // d.dddddddddddddde[+-]x: the value rounded to 15 significant digits.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    std::chars_format::scientific, kPrecision - 1);
  const std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
  const bool negative = text.front() == '-';
  const size_t e_at = text.find('e');
  std::string digits;
  // After this loop, digits holds the 15 significant digits with no sign or point.
  for (char c : text.substr(negative ? 1 : 0, e_at - (negative ? 1 : 0))) {
    if (c != '.') digits += c;
  }
  const int exponent = std::atoi(std::string(text.substr(e_at + 1)).c_str());
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  // Example: 1234.5 yields digits "12345" and exponent 3, so whole = 4 and the text is "1234.5";
  // 0.00012 has exponent -4 and gives "0.00012".
  if (exponent >= -4 && exponent < kPrecision) {
    if (exponent >= 0) {
      const size_t whole = static_cast<size_t>(exponent) + 1;
      if (digits.size() <= whole) {
        out += digits + std::string(whole - digits.size(), '0');
      } else {
        out += digits.substr(0, whole) + "." + digits.substr(whole);
      }
    } else {
      out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    }
    return out;
  }
  // Outside [-4, 15) the text is scientific, without a plus sign: 1e20 gives "1E20" and 1.5e-7
  // gives "1.5E-7".
  out += digits.substr(0, 1);
  if (digits.size() > 1) out += "." + digits.substr(1);
  out += "E" + std::to_string(exponent);
  return out;
}

int64_t RoundHalfAwayFromZero(Extended value) {
  if (std::isnan(value)) return 0;
  Extended t = std::trunc(value);
  Extended frac = std::fabs(value - t);
  // Example: -2.5 truncates to -2 with fraction 0.5, so the result is -3.
  if (frac >= 0.5L) t += value < 0 ? -1.0L : 1.0L;
  return ClampToInt64(t);
}

int64_t RoundHalfToEven(Extended value) {
  if (std::isnan(value)) return 0;
  Extended f = std::floor(value);
  Extended diff = value - f;
  // Example: 2.5 stays 2 and 3.5 becomes 4; -2.5 has floor -3, which is odd, so it becomes -2.
  if (diff > 0.5L || (diff == 0.5L && std::fmod(f, 2.0L) != 0.0L)) f += 1.0L;
  return ClampToInt64(f);
}

}  // namespace engine

// A fixed sample of doubles for the tests of number text: the amounts
// tables usually hold, and the values where a fast route may slip (random
// bits, halfway cases, neighbours of powers of ten, subnormals, extremes).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace tabdump::testing {

inline std::vector<double> SampleDoubles(int count) {
  std::vector<double> values;
  using Limits = std::numeric_limits<double>;
  for (double v : {0.0, -0.0, Limits::min(), Limits::max(), Limits::denorm_min(), Limits::lowest(),
                   Limits::epsilon(), 0.1, 0.5, 1.0, 1e-4, 1e15, 1e21, 1e-7, 9007199254740992.0,
                   9007199254740993.0, 4503599627370495.5, 0.30000000000000004}) {
    values.push_back(v);
    values.push_back(-v);
  }
  for (int e = -324; e <= 308; ++e) {
    const double p = std::pow(10.0, e);
    for (double v : {p, std::nextafter(p, 0.0), std::nextafter(p, Limits::infinity())}) {
      values.push_back(v);
      values.push_back(-v);
    }
  }
  std::uint64_t state = 42;
  auto next = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 11;
  };
  for (int i = 0; i < count; ++i) {
    double v;
    switch (i % 8) {
      case 0: v = static_cast<double>(static_cast<std::int64_t>(next() % 200000001) - 100000000) / 100.0; break;
      case 1: v = static_cast<double>(next() % 1000000007) / std::pow(10.0, static_cast<double>(next() % 12)); break;
      case 2: v = std::bit_cast<double>(next() << 11 | (next() & 0x7FF)); break;
      // Halves of the last decimal place and values near whole powers of
      // ten, where rounding to a whole number of units decides the digits.
      case 3: v = (static_cast<double>(next() % 2000000000000) + 0.5) / std::pow(10.0, static_cast<double>(next() % 7)); break;
      case 4: v = std::nextafter(std::pow(10.0, static_cast<double>(next() % 30) - 10), next() % 2 ? 0.0 : 1e300); break;
      case 5: v = (static_cast<double>(next()) / 9007199254740992.0) * std::pow(10.0, static_cast<double>(next() % 40) - 20); break;
      // Subnormals: exponent bits zero, random fraction and sign.
      case 6: v = std::bit_cast<double>((next() & 0xFFFFFFFFFFFFFULL) | (next() % 2) << 63); break;
      // Amounts of up to four places, of every size, and their neighbours.
      default: {
        const auto digits = static_cast<double>(next() % 1000000000000000000);
        const double amount = std::floor(digits / std::pow(10.0, static_cast<double>(next() % 14))) / 10000.0;
        v = next() % 3 == 0 ? std::nextafter(amount, next() % 2 ? 0.0 : 1e300) : amount;
        break;
      }
    }
    if (std::isfinite(v)) values.push_back(v);
  }
  return values;
}

}  // namespace tabdump::testing

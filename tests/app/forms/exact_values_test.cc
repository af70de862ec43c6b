// Currency amounts as CSV and SQL scripts write them: the stored double's
// decimal of at most four places, or, where the double is no such amount,
// the shortest text that reads back as it.
#include "app/forms/exact_values.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "runtime/convert.h"
#include "tests/support/double_samples.h"

namespace tabdump {
namespace {

// Each expected text is worked out by hand from the double's exact value:
// 900000000000000.125 and 123456789012345.671875 are exact doubles (steps of
// 1/8 and 1/64 there), the latter's nearest four places .6719 reads back as
// it; 922337203685477.5807 is stored as 922337203685477.625, three places,
// written whole although its ten-thousandths pass 2^63; 0.00005 rounds to 0.0001 and
// 1/32 = 0.03125 to 0.0312 (a half, to even), neither of which reads back.
TEST(ExactValues, CurrencyAmountsExactToFourPlaces) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    std::string text;
  };
  const std::vector<Case> cases = {
      {900000000000000.125, "900000000000000.125"},
      {123456789012345.671875, "123456789012345.6719"},
      {0.1, "0.1"},
      {12.5, "12.5"},
      {-3.0, "-3"},
      {-98765.4321, "-98765.4321"},
      {1234.5678, "1234.5678"},
      {0.0001, "0.0001"},
      {-0.0001, "-0.0001"},
      {0.0, "0"},
      {-0.0, "0"},  // an amount has no negative zero
      {922337203685477.5, "922337203685477.5"},
      {-922337203685477.5, "-922337203685477.5"},
      // Past the 64-bit count of ten-thousandths, below 2^52: still exact.
      {922337203685477.5807, "922337203685477.625"},
      {-922337203685477.5807, "-922337203685477.625"},
      {999999999999999.875, "999999999999999.875"},
      // Ten-thousandths past 2^64 (3e15 lies where doubles are 0.5 apart).
      {3000000000000000.5, "3000000000000000.5"},
      {-3000000000000000.5, "-3000000000000000.5"},
      {1e16, "10000000000000000"},
      // Where doubles lie closer than a ten-thousandth the four places win
      // over a shorter text: 12345678901234.3 is 12345678901234.30078125,
      // 99999999999.99 is 99999999999.9900054931640625.
      {12345678901234.3, "12345678901234.3008"},
      {99999999999.99, "99999999999.99"},
      {0.00005, "0.00005"},
      {0.03125, "0.03125"},
      {0.12345, "0.12345"},
      {-0.12345, "-0.12345"},
      {5e-324, "5e-324"},
      {std::nan(""), "NaN"},
      {inf, "Infinity"},
      {-inf, "-Infinity"},
  };
  for (const Case& c : cases) {
    std::string out = "x,";
    AppendCurrencyAmount(out, c.value);
    EXPECT_EQ(out, "x," + c.text) << c.text;
  }
  // A Float that is not currency keeps the shortest text.
  std::string out;
  AppendRoundTripDouble(out, 900000000000000.125);
  out += ',';
  AppendCurrencyAmount(out, 900000000000000.125);
  EXPECT_EQ(out, "900000000000000.1,900000000000000.125");
}

// The shortest text that reads back, from the standard library: plain
// digits from 1e-7 to below 1e21, else with an exponent.
std::string ShortestText(double v) {
  const double magnitude = std::fabs(v);
  const bool plain = magnitude == 0 || (magnitude >= 1e-7 && magnitude < 1e21);
  char digits[400];
  const auto [end, ec] =
      std::to_chars(digits, digits + sizeof digits, v, plain ? std::chars_format::fixed : std::chars_format::general);
  return std::string(digits, end);
}

// The amount by its definition: the nearest four places when they read back
// (by the standard library's reading), else the shortest text.
std::string AmountText(double v) {
  std::string four;
  if (AppendNearestFourPlaces(four, v)) {
    double back = 0;
    const auto [end, ec] = std::from_chars(four.data(), four.data() + four.size(), back);
    if (ec == std::errc() && end == four.data() + four.size() && back == v) return four;
  }
  return ShortestText(v);
}

// The quick route for short decimals must give what the general
// algorithms give, on every kind of double.
TEST(ExactValues, DoublesAndAmountsAgreeWithTheGeneralAlgorithms) {
  for (const double v : testing::SampleDoubles(800000)) {
    std::string out;
    AppendRoundTripDouble(out, v);
    ASSERT_EQ(out, ShortestText(v)) << std::hexfloat << v;
    out.clear();
    AppendCurrencyAmount(out, v);
    ASSERT_EQ(out, AmountText(v)) << std::hexfloat << v;
  }
}

}  // namespace
}  // namespace tabdump

namespace tabdump {
namespace {

// ISO dates and times as printf writes the same parts: every day from
// 0001-01-01 to 9999-12-31, every second of a day, and milliseconds, alone
// and in a time stamp.
TEST(ExactValues, IsoDatesAndTimesAsPrintfWritesThem) {
  char expected[64];
  const std::int32_t first = kDateDelta - 693'593;  // 0001-01-01
  const std::int32_t last = kDateDelta + 2'958'465;  // 9999-12-31
  for (std::int32_t day = first; day <= last; ++day) {
    const DayMs parts{day, 0};
    const Date date = DecodeDate(parts);
    std::snprintf(expected, sizeof expected, "%04d-%02d-%02d", date.year, date.month, date.day);
    std::string out;
    AppendIsoDateTime(out, FieldKind::kDate, parts);
    ASSERT_EQ(out, expected) << day;
  }
  for (std::int32_t ms = 0; ms < kMsPerDay; ms += ms < 5000 ? 1 : 997) {
    const DayMs parts{kDateDelta + 36'000, ms};
    const Date date = DecodeDate(parts);
    const TimeOfDay time = DecodeTime(parts);
    int n = std::snprintf(expected, sizeof expected, "%04d-%02d-%02d %02d:%02d:%02d", date.year, date.month,
                          date.day, time.hour, time.minute, time.second);
    if (time.millisecond != 0) std::snprintf(expected + n, sizeof expected - n, ".%03d", time.millisecond);
    std::string out = "x";
    AppendIsoDateTime(out, FieldKind::kTimeStamp, parts);
    ASSERT_EQ(out, std::string("x") + expected) << ms;
    out.clear();
    AppendIsoDateTime(out, FieldKind::kTime, parts);
    ASSERT_EQ(out, expected + 11) << ms;
  }
}

}  // namespace
}  // namespace tabdump

/*
 * Tests how a command line is split into parameters and how the switches after the two file names
 * become a RunSettings. SplitCommandLine drops the first token, the program path, and returns the
 * rest; CmdLineParamCount, CmdLineParamStr and CmdLineNextParam read the same line by index or by
 * cursor. Parse puts "in.dat" and "out.txt" in front of each switch list, so every switch test
 * sees its files where ParseSwitches reads them. Refused values of /deleted= and of backslash
 * numbers must raise EConvertError with exact messages.
 */
#include "app/settings/command_line.h"

#include <gtest/gtest.h>

#include "app/settings/run_settings.h"
#include "runtime/exceptions.h"

namespace tabdump {
namespace {

using Params = std::vector<std::string>;

TEST(CmdLineSplit, QuotesAndBackslashes) {
  // Backslashes stay literal unless a quote follows: an even run before a quote halves and the
  // quote toggles quoting, while an odd run halves and keeps one literal quote, so a\\"b c" gives
  // a\b c. The last case passes only data(), so the line ends at the zero byte.
  const std::pair<const char*, Params> cases[] = {
      {"prog \"a b\"", {"a b"}},
      {"prog a\\\"b", {"a\"b"}},
      {"prog a\\\\\"b c\"", {"a\\b c"}},
      {"prog a\\\\b", {"a\\\\b"}},
      {"prog \"\"", {""}},
      {"prog \"a\"\"b\"", {"ab"}},
      {"prog a\\\\\\\"b", {"a\\\"b"}},
      {"\"C:\\Program Files\\tabdump.exe\"  x.dat\t\ty.txt  ", {"x.dat", "y.txt"}},
      {"prog \"/where=Name = \\\"Brown\\\"\"", {"/where=Name = \"Brown\""}},
      {"prog /where=Name = \\\"Brown\\\"", {"/where=Name", "=", "\"Brown\""}},
      {"prog", {}},
      {"", {}},
      {std::string_view("prog a\0b", 8).data(), {"a"}},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(SplitCommandLine(line), expected) << line;
}

TEST(CmdLineSplit, CountAndParamStr) {
  const char* line = "prog one \"two three\" four";
  EXPECT_EQ(CmdLineParamCount(line), 3);
  // Index 0 is the program path, so index 2 is the second parameter; index 4 is past the end and
  // gives an empty string.
  EXPECT_EQ(CmdLineParamStr(line, 2), "two three");
  EXPECT_EQ(CmdLineParamStr(line, 4), "");
  EXPECT_EQ(CmdLineParamCount(""), 0);
  EXPECT_EQ(CmdLineParamCount("prog"), 0);
  EXPECT_FALSE(CmdLineParamStr("", 0).empty());  // the program's own path
  // In "prog one", cursor 4 is the space before "one"; the parameter runs from 5 to 7, so length
  // becomes 3 and cursor stops at 8.
  std::size_t cursor = 4, length = 99;
  EXPECT_TRUE(CmdLineNextParam(line, cursor, nullptr, &length));
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(cursor, 8u);  // on the separator that ended it
}

// params is taken by value, so inserting the file names leaves the caller's list as it was.
RunSettings Parse(Params params) {
  params.insert(params.begin(), {"in.dat", "out.txt"});
  return ParseSwitches(params);
}

TEST(Switches, Defaults) {
  const RunSettings s = Parse({});
  EXPECT_FALSE(s.HeaderLine || s.TypeLine || s.FixedWidth);
  EXPECT_EQ(s.Delimiter, "\t");
  EXPECT_EQ(s.Qualifier, NoneMark);
  EXPECT_EQ(s.RecordSeparator, "\r\n");
  EXPECT_EQ(s.SourceFile, "in.dat");
  EXPECT_EQ(s.TargetFile, "out.txt");
}

TEST(Switches, FlagsAndIgnoredLookAlikes) {
  EXPECT_TRUE(Parse({"/h"}).HeaderLine);
  EXPECT_TRUE(Parse({"/F"}).TypeLine);
  EXPECT_TRUE(Parse({"/fixed"}).FixedWidth);
  // A full word, a dash prefix, a value on a flag and a missing slash are each ignored rather than
  // refused.
  const RunSettings s = Parse({"/HEADER", "-h", "/FIXED=1", "where=x>1"});
  EXPECT_FALSE(s.HeaderLine || s.FixedWidth);
  EXPECT_TRUE(s.FilterText.empty());
  // Positions 1 and 2 are the files even when they look like switches.
  const RunSettings odd = ParseSwitches({"/h", "in.dat", "out.txt"});
  EXPECT_EQ(odd.SourceFile, "/h");
  EXPECT_EQ(odd.TargetFile, "in.dat");
  // The "/h" at position 0 is taken both as the source file and as a switch.
  EXPECT_TRUE(odd.HeaderLine);
}

// Which records are written: the header's count or the whole file, and the
// deleted records.  A later /deleted= replaces an earlier one; an unknown
// value is refused, since dropping it would silently skip what was asked.
TEST(Switches, AllRecordsAndDeleted) {
  const RunSettings plain = Parse({});
  EXPECT_FALSE(plain.AllRecords);
  EXPECT_EQ(plain.Deleted, DeletedRecords::kSkip);
  EXPECT_FALSE(plain.ReadsWholeFile());
  EXPECT_TRUE(Parse({"/AllRecords"}).ReadsWholeFile());
  EXPECT_FALSE(Parse({"/allrecords=1"}).AllRecords);
  const std::pair<Params, DeletedRecords> cases[] = {
      {{"/deleted=include"}, DeletedRecords::kInclude},
      {{"/DELETED=ONLY"}, DeletedRecords::kOnly},
      {{"/deleted=only", "/deleted=Include"}, DeletedRecords::kInclude},
  };
  for (const auto& [params, expected] : cases) {
    const RunSettings s = Parse(params);
    EXPECT_EQ(s.Deleted, expected) << params.front();
    EXPECT_TRUE(s.ReadsWholeFile());
    EXPECT_FALSE(s.AllRecords);
  }
  // substr(9) removes the nine characters of "/deleted=", leaving the value quoted in the message;
  // "skip" is refused even though kSkip is the default.
  for (const char* bad : {"/deleted=", "/deleted=yes", "/deleted=skip"}) {
    try {
      Parse({bad});
      FAIL() << bad;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "Unknown /deleted= value \"" + std::string(bad).substr(9) +
                                 "\": use /deleted=include or /deleted=only.");
    }
  }
}

TEST(Switches, DelimiterAndQualifierValues) {
  const std::pair<const char*, std::string> cases[] = {
      {"/delimiter=;", ";"},   {"/delimiter=\\59", ";"}, {"/delimiter=\\$3B", ";"},
      {"/delimiter=\\0", NoneMark}, {"/delimiter=", ""}, {"/delimiter=||", "||"},
      {"/DELIMITER=\\9", "\t"}, {"/delimiter=\\ 44", ","}, {"/delimiter=\\300", ","},
  };
  for (const auto& [param, expected] : cases) EXPECT_EQ(Parse({param}).Delimiter, expected) << param;
  EXPECT_EQ(Parse({"/qualifier=\\34"}).Qualifier, "\"");
  EXPECT_EQ(Parse({"/qualifier=\""}).Qualifier, "\"");
  EXPECT_EQ(Parse({"/qualifier=\\39", "/qualifier=x"}).Qualifier, "x");  // the later one wins
}

TEST(Switches, BadIntegerValue) {
  for (const char* bad : {"/delimiter=\\", "/qualifier=\\x", "/delimiter=\\12a"}) {
    try {
      Parse({bad});
      FAIL() << bad;
    } catch (const EConvertError& e) {
      // The message quotes the text after the backslash, such as 12a from /delimiter=\12a.
      EXPECT_EQ(e.Message(), "'" + std::string(bad).substr(std::string(bad).find('\\') + 1) +
                                 "' is not a valid integer value");
    }
  }
}

// Only lf, cr and crlf, in any letter case, change the separator; an empty or unknown value leaves
// the current one, so cr followed by an empty value stays "\r".
TEST(Switches, RecordSeparator) {
  EXPECT_EQ(Parse({"/recordseparator=lf"}).RecordSeparator, "\n");
  EXPECT_EQ(Parse({"/recordseparator=CR"}).RecordSeparator, "\r");
  EXPECT_EQ(Parse({"/recordseparator="}).RecordSeparator, "\r\n");
  EXPECT_EQ(Parse({"/recordseparator=cr", "/recordseparator=crlf"}).RecordSeparator, "\r\n");
  EXPECT_EQ(Parse({"/recordseparator=cr", "/recordseparator="}).RecordSeparator, "\r");
  EXPECT_EQ(Parse({"/recordseparator=tab"}).RecordSeparator, "\r\n");
}

TEST(Switches, FieldsAndFilter) {
  // The list is stored with a trailing semicolon, and a later empty /fields= clears it.
  EXPECT_EQ(Parse({"/fields=Name;City"}).FieldList, "Name;City;");
  EXPECT_EQ(Parse({"/fields=Name", "/fields="}).FieldList, "");
  EXPECT_EQ(Parse({"/where=Amount>100"}).FilterText, "Amount>100");
  EXPECT_EQ(Parse({"/FILTER=Amount>100"}).FilterText, "Amount>100");
}

}  // namespace
}  // namespace tabdump

// SPDX-License-Identifier: GPL-2.0-or-later
// A reader of the Prometheus text exposition format for the tests, strict in
// what it takes: every line ends with LF and is either "# HELP name text",
// "# TYPE name counter|gauge" (before the metric's samples, once) or a
// sample `name{label="value",...} number` of the metric typed last. A
// counter's name ends in _total.
#ifndef HOPSTONE_TESTS_PROMETHEUS_TEXT_H_
#define HOPSTONE_TESTS_PROMETHEUS_TEXT_H_

#include <map>
#include <regex>
#include <set>
#include <string>
#include <string_view>

namespace hopstone {

struct PrometheusText {
  // Each sample by its name and labels as written
  // (`hopstone_frames_heard_total{port="A",subport="0"}`).
  std::map<std::string, double> samples;
  // Each metric's type.
  std::map<std::string, std::string> types;
  // The first line that breaks the syntax, with its number; empty when
  // there is none.
  std::string error;

  // The sample's value, or -1 when there is none.
  double Value(const std::string& sample) const {
    auto found = samples.find(sample);
    return found == samples.end() ? -1 : found->second;
  }
};

inline PrometheusText ParsePrometheusText(std::string_view text) {
  static const std::string kName = "[a-zA-Z_:][a-zA-Z0-9_:]*";
  static const std::string kLabel =
      "[a-zA-Z_][a-zA-Z0-9_]*=\"(?:[^\"\\\\\\n]|\\\\[\\\\\"n])*\"";
  static const std::regex kHelp("# HELP (" + kName + ") [^\\n]*");
  static const std::regex kType("# TYPE (" + kName + ") (counter|gauge)");
  static const std::regex kSample(
      "(" + kName + ")(\\{(?:" + kLabel + ")(?:," + kLabel +
      ")*\\})? (-?[0-9]+(?:\\.[0-9]+)?(?:[eE][-+]?[0-9]+)?|[+-]Inf|NaN)");
  PrometheusText parsed;
  std::set<std::string> helped;
  std::string current;  // the metric typed last
  int number = 0;
  auto fail = [&](const std::string& what, std::string_view line) {
    parsed.error = "line " + std::to_string(number) + ": " + what + ": " +
                   std::string(line);
    return parsed;
  };
  while (!text.empty()) {
    ++number;
    size_t end = text.find('\n');
    if (end == std::string_view::npos) return fail("no line end", text);
    std::string line(text.substr(0, end));
    text.remove_prefix(end + 1);
    std::smatch match;
    if (std::regex_match(line, match, kHelp)) {
      if (!helped.insert(match[1]).second) return fail("second HELP", line);
    } else if (std::regex_match(line, match, kType)) {
      std::string name = match[1];
      if (parsed.types.count(name)) return fail("second TYPE", line);
      if (match[2] == "counter" && !name.ends_with("_total")) {
        return fail("counter without _total", line);
      }
      parsed.types[name] = match[2];
      current = name;
    } else if (std::regex_match(line, match, kSample)) {
      if (match[1] != current) return fail("sample of no TYPE above", line);
      std::string key = std::string(match[1]) + std::string(match[2]);
      if (parsed.samples.count(key)) return fail("second sample", line);
      parsed.samples[key] = std::stod(match[3]);
    } else {
      return fail("not Prometheus text", line);
    }
  }
  return parsed;
}

}  // namespace hopstone

#endif  // HOPSTONE_TESTS_PROMETHEUS_TEXT_H_

// Time of loading an element with N attributes and a menu file with N sections, for growing N;
// Google Benchmark fits the growth, which should read O(N).
#include <benchmark/benchmark.h>

#include <string>

#include "creator/xml/xml_lib.h"
#include "shared/menufile/menu_reader.h"

namespace {

// "<r><e a0="0" a1="1" .../></r>": the attributes on a child, as the root hides its own.
std::string ElementText(int64_t attributes) {
  std::string text = "<r><e";
  for (int64_t i = 0; i < attributes; ++i) text += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  return text + "/></r>";
}

// One section per program with its title, as the creator writes them.
std::string MenuText(int64_t sections) {
  std::string text;
  for (int64_t i = 0; i < sections; ++i) {
    const std::string n = std::to_string(i);
    text += "[Tools\\Tool" + n + "\\tool" + n + ".exe]\r\nTitle=Tool " + n + "\r\n\r\n";
  }
  return text;
}

void LoadElementWithManyAttributes(benchmark::State& state) {
  const std::string text = ElementText(state.range(0));
  for (auto _ : state) {
    qbcd::TXMLLib document;
    if (!document.LoadFromBuffer(text.data(), text.data() + text.size()) ||
        document.RootNode()->Nodes().GetNodeByIndex(0)->Attributes().Count() != state.range(0))
      state.SkipWithError("the element was not read whole");
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(LoadElementWithManyAttributes)
    ->Arg(10'000)
    ->Arg(50'000)
    ->Arg(200'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void LoadMenuWithManySections(benchmark::State& state) {
  const std::string text = MenuText(state.range(0));
  const auto readFile = [&text](const std::string&) { return std::optional<std::string>(text); };
  const auto fileExists = [](const std::string&) { return false; };
  for (auto _ : state) {
    const std::vector<menufile::TMenuEntry> entries = menufile::LoadMenu("X:\\Apps\\", readFile, fileExists);
    if (static_cast<int64_t>(entries.size()) != state.range(0)) state.SkipWithError("the menu was not read whole");
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(LoadMenuWithManySections)
    ->Arg(10'000)
    ->Arg(20'000)
    ->Arg(40'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();

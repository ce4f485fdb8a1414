// Cost of secret redaction, which runs on every recorded command.
#include <benchmark/benchmark.h>

#include <string>

#include "KorvaneKit/storage/SecretRedactor.h"
#include "KorvaneKit/support/TimedRegex.h"

using namespace korvane;
namespace SR = korvane::SecretRedactor;

namespace {

const std::string plainCommand = "git commit -m 'Fix the parser for nested quotes' --amend";
const std::string assignmentCommand = "CC=clang CFLAGS=-O2 make -j8 install";
const std::string secretCommand =
    "curl -H 'Authorization: Bearer abc.def' -u me:pw https://user:pw@api.example.com/v1";

// Appends the same loop line until the text first reaches 10,000 characters or more, so the script
// ends a little past that size and holds many lines.
std::string longScript() {
    std::string script;
    while (script.size() < 10000) {
        script += "for f in *.log; do gzip -9 \"$f\" && mv \"$f.gz\" archive/; done\n";
    }
    return script;
}

// Times one redaction of the same text per iteration; DoNotOptimize keeps the unused result from
// being dropped.
void redact(benchmark::State& state, const std::string& text, SR::Prefilter prefilter) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(SR::redact(text, prefilter));
    }
    // Reports throughput as iterations times text length, e.g. 1,000 iterations of the
    // 36-character assignment command count as 36,000 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

}  // namespace

// Plain, secrets and script10k each run twice, once with the prefilter and once with every rule,
// so the pairs show what skipping rules saves; assignments runs only with the prefilter.
BENCHMARK_CAPTURE(redact, plain, plainCommand, SR::Prefilter::skipRulesThatCannotMatch);
BENCHMARK_CAPTURE(redact, plain_everyRule, plainCommand, SR::Prefilter::runEveryRule);
BENCHMARK_CAPTURE(redact, assignments, assignmentCommand, SR::Prefilter::skipRulesThatCannotMatch);
BENCHMARK_CAPTURE(redact, secrets, secretCommand, SR::Prefilter::skipRulesThatCannotMatch);
BENCHMARK_CAPTURE(redact, secrets_everyRule, secretCommand, SR::Prefilter::runEveryRule);
BENCHMARK_CAPTURE(redact, script10k, longScript(), SR::Prefilter::skipRulesThatCannotMatch);
BENCHMARK_CAPTURE(redact, script10k_everyRule, longScript(), SR::Prefilter::runEveryRule);

// What a process would pay up front if it compiled the whole table instead of only the
// rules whose literals a command holds.
static void compileEveryRule(benchmark::State& state) {
    // Compiles every rule afresh each iteration, case-insensitive where the rule asks, with
    // nothing kept between iterations.
    for (auto _ : state) {
        for (const auto& rule : SR::rules()) {
            benchmark::DoNotOptimize(
                TimedRegex(rule.pattern(), rule.isCaseInsensitive() ? UREGEX_CASE_INSENSITIVE : 0));
        }
    }
}
BENCHMARK(compileEveryRule);

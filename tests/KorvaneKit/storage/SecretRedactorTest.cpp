#include "KorvaneKit/storage/SecretRedactor.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/RedactionCases.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
namespace SR = korvane::SecretRedactor;

namespace {

const std::string R(SR::placeholder);

std::string repeated(std::string_view unit, size_t count) {
    std::string text;
    text.reserve(unit.size() * count);
    for (size_t i = 0; i < count; ++i) {
        text += unit;
    }
    return text;
}

// One rule alone, with a fresh budget.
std::string applyRule(const SR::Rule& rule, const std::string& text) {
    RegexBudget budget;
    auto replaced = rule.regex().replaceAll(
        icu::UnicodeString::fromUTF8(text),
        icu::UnicodeString::fromUTF8(std::string(rule.replacementTemplate())), budget);
    EXPECT_TRUE(replaced.outcome == RegexOutcome::match ||
                replaced.outcome == RegexOutcome::noMatch)
        << text;
    std::string result;
    replaced.text.toUTF8String(result);
    return result;
}

struct RuleExamples {
    int rule;  // 1-based, in the order of the table
    std::vector<std::pair<std::string, std::string>> positive;  // input, expected output
    std::vector<std::string> negative;                          // left unchanged
};

const std::string alnum36 = "aB3dE5fG7hI9jK1lM3nO5pQ7rS9tU1vW3xY5";

const std::vector<RuleExamples>& ruleExamples() {
    static const std::vector<RuleExamples> examples = {
        {1,
         {{"curl --password=hunter2 https://x", "curl --password=" + R + " https://x"},
          {"mycli --PASSWORD hunter2 -h db", "mycli --PASSWORD " + R + " -h db"},
          {"backup --passwd s3cr3t", "backup --passwd " + R},
          {"tool -pwd=x", "tool -pwd=" + R},
          {"tool -token \"a b c\" next", "tool -token " + R + " next"},
          {"tool --secret 's e'", "tool --secret " + R},
          {"tool --api-key='k e y'", "tool --api-key=" + R},
          {"tool --ApiKey abc", "tool --ApiKey " + R},
          {"tool --api_key=abc", "tool --api_key=" + R},
          {"tool --access_key=def --accesskey=g --Access-Key h",
           "tool --access_key=" + R + " --accesskey=" + R + " --Access-Key " + R},
          {"vault --auth a", "vault --auth " + R},
          {"tool --db-password=x --pass y", "tool --db-password=" + R + " --pass " + R},
          {"openssl enc -pass pass:x -in a", "openssl enc -pass pass:" + R + " -in a"}},
         {"tool --password  hunter2", "tool --passwordfile=x", "ls -la --color=auto",
          "git commit --author=me", "git log -p", "tool --api--key=x",
          "kovo search --current-pwd git", "tool --xpassword y", "openssl enc -pass env:P"}},
        {2,
         {{"curl -H 'Authorization: Bearer abc.def' https://x",
           "curl -H 'Authorization: Bearer " + R + " https://x"},
          {"curl -H \"authorization:basic  dXNlcjpwYXNz\" u",
           "curl -H \"authorization:basic  " + R + " u"}},
         {"curl -H 'Authorization: Token abc'", "echo authorization: bearer",
          "curl -H 'Accept: application/json'"}},
        {3,
         {{"curl -H 'X-API-Key: abc123' u", "curl -H 'X-API-Key: " + R + "' u"},
          {"curl -H \"PRIVATE-TOKEN:glxyz\"", "curl -H \"PRIVATE-TOKEN:" + R + "\""},
          {"http get u x-auth-token:tok", "http get u x-auth-token:" + R},
          {"http get u Api-Key:k", "http get u Api-Key:" + R}},
         {"curl -H 'Content-Type: application/json'", "echo api-key", "echo x-api-key: ''"}},
        {4,
         {{"git clone https://user:s3cret@github.com/x.git",
           "git clone https://user:" + R + "@github.com/x.git"},
          {"psql postgres://admin:pa55@db:5432/app", "psql postgres://admin:" + R + "@db:5432/app"},
          // Quoted, a user name and a password may hold spaces.
          {"psql \"postgres://ada:pa ss@db/app\"", "psql \"postgres://ada:" + R + "@db/app\""},
          {"curl 'https://ann lee:open sesame@x/y' -o out",
           "curl 'https://ann lee:" + R + "@x/y' -o out"},
          {"DATABASE_URL=\"mysql://root: two words @h\" ./run",
           "DATABASE_URL=\"mysql://root:" + R + "@h\" ./run"},
          {"a 'https://u:p@h' \"b c@d\"", "a 'https://u:" + R + "@h' \"b c@d\""}},
         {"ssh git@github.com", "open https://github.com/a:b", "open https://user@host/path",
          "open https://host:8080/a@b", "open \"https://host:8080/a b@c\"",
          "echo \"x\" https://a:b c@d", "echo 'see https://a:b and c@d'"}},
        {5,
         {{"curl -u alice:wonderland https://x", "curl -u alice:" + R + " https://x"},
          {"curl --user=bob:pw https://x", "curl --user=bob:" + R + " https://x"},
          {"-Ualice:pw", "-Ualice:" + R}},
         {"curl -u alice https://x", "echo x-u a:b", "docker run -u 1000 img:tag"}},
        {6,
         {{"mysql -u root -phunter2 db", "mysql -u root -p" + R + " db"},
          {"mysqldump -pSecret db > x.sql", "mysqldump -p" + R + " db > x.sql"},
          {"MYSQLADMIN -psecret status", "MYSQLADMIN -p" + R + " status"}},
         {"mysql -u root -p db", "mysql -u root | grep -pattern", "mysqlsh -psecret",
          "mysql db; ls -pa", "echo mysql\ngrep -pattern"}},
        {7,
         {{"sshpass -p hunter2 ssh host", "sshpass -p " + R + " ssh host"},
          {"SSHPASS -phunter2 ssh host", "SSHPASS -p" + R + " ssh host"}},
         {"sshpass -f pwfile ssh host", "sshpass -e ssh host"}},
        {8,
         {{"docker login -u me -p hunter2 registry", "docker login -u me -p " + R + " registry"},
          {"podman login --username me -p=hunter2 quay.io",
           "podman login --username me -p=" + R + " quay.io"}},
         {"docker login -u me --password-stdin < f", "docker login registry; ls -p",
          "docker logs -p x", "docker  loginx -p y"}},
        {9,
         {{"aws configure set k AKIAIOSFODNN7EXAMPLE now", "aws configure set k " + R + " now"}},
         {"akiaIOSFODNN7EXAMPLE", "AKIAIOSFODNN7EXAMP", "XAKIAIOSFODNN7EXAMPLE",
          "AKIAIOSFODNN7EXAMPLEX"}},
        {10,
         {{"echo ghp_" + alnum36 + " done", "echo " + R + " done"},
          {"gho_" + alnum36, R},
          {"ghs_" + alnum36, R},
          {"ghr_" + alnum36, R},
          {"x=ghu_" + alnum36.substr(0, 30), "x=" + R}},
         {"ghx_" + alnum36, "ghp_" + alnum36.substr(0, 29), "GHP_" + alnum36}},
        {11,
         {{"echo github_pat_11ABCDEFG0123456789_abcdefghijklmnop | gh auth login",
           "echo " + R + " | gh auth login"}},
         {"github_pat_short", "mygithub_pat_11ABCDEFG0123456789_abcdefghijklmnop"}},
        {12,
         {{"slack xoxb-1234567890-abcdefABCDEF end", "slack " + R + " end"},
          {"xoxp-12345-67890-abc", R},
          {"xoxa-1234567890", R},
          {"xoxr-1234567890", R},
          {"xoxs-1234567890", R}},
         {"xoxz-1234567890-abcdef", "xoxb-short", "XOXB-1234567890-abcdef"}},
        {13,
         {{"key=AIza" + alnum36.substr(0, 31) + "-_-a", "key=" + R}},
         {"AIza" + alnum36.substr(0, 34) + " ", "aiza" + alnum36.substr(0, 35), "AIza" + alnum36}},
        {14,
         {{"OPENAI sk-proj-abcdefghijklmnopqrstuvwx", "OPENAI " + R},
          {"sk-abcdefghijklmnopqrst!", R + "!"}},
         {"disk-usage-report-generator-tool", "sk-short", "SK-abcdefghijklmnopqrstuvwx"}},
        {15,
         {{"glab auth glpat-abcdefghij_klmno-pqrst", "glab auth " + R}},
         {"glpat-short", "GLPAT-abcdefghijklmnopqrstuvwx"}},
        {16,
         {{"npm config set token npm_" + alnum36, "npm config set token " + R}},
         {"npm_" + alnum36.substr(0, 35), "npm_" + alnum36 + "x", "npm_install"}},
        {17,
         {{"huggingface-cli login --token hf_" + alnum36, "huggingface-cli login --token " + R}},
         {"hf_short", "hf_" + alnum36.substr(0, 29), "HF_" + alnum36}},
        {18,
         {{"curl -b jwt=eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.abc_DEF-123 u",
           "curl -b jwt=" + R + " u"}},
         {"eyJhbGciOiJIUzI1NiJ9.notjwt.abc", "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0",
          "xeyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.abc"}},
        {19,
         {{"htpasswd -nb ann s3cret", "htpasswd -nb ann " + R},
          {"htpasswd -B -n -b ann s3cret | tee x", "htpasswd -B -n -b ann " + R + " | tee x"}},
         {"htpasswd -b f ann s3cret", "htpasswd -n ann", "HTPASSWD -nb ann x"}},
        {20,
         {{"htpasswd -b .htpasswd ann s3cret", "htpasswd -b .htpasswd ann " + R},
          {"sudo htpasswd -cb f ann s3cret; ls", "sudo htpasswd -cb f ann " + R + "; ls"}},
         {"htpasswd -nb ann s3cret", "htpasswd -c f ann", "htpasswd -b f ann"}},
    };
    return examples;
}

// Texts for the whole redactor: the Part's edge cases, ordinary commands, and texts whose
// case folding goes beyond ASCII.
const std::vector<std::pair<std::string, std::string>>& commandExamples() {
    static const std::vector<std::pair<std::string, std::string>> examples = {
        {"", ""},
        {"git commit -m 'Fix the parser' --amend", "git commit -m 'Fix the parser' --amend"},
        {"ls -la ~/src | grep -v node_modules", "ls -la ~/src | grep -v node_modules"},
        {"export GITHUB_TOKEN=abc123", "export GITHUB_TOKEN=" + R},
        {"DB_PASSWORD=\"a b\" ./run", "DB_PASSWORD=" + R + " ./run"},
        {"DB_PASSWORD='a b' ./run", "DB_PASSWORD=" + R + " ./run"},
        {"PWD=/tmp OLD_PWD=/x cmd", "PWD=/tmp OLD_PWD=/x cmd"},
        {"MYSQL_PWD=x mysql", "MYSQL_PWD=" + R + " mysql"},
        {"SSH_AUTH_SOCK=/tmp/agent.sock ssh host", "SSH_AUTH_SOCK=" + R + " ssh host"},
        {"PASSPORT=1 TOKENIZER=2 run", "PASSPORT=1 TOKENIZER=2 run"},
        {"DBPASSWORD=a PRIVATE_KEY_PATH=b APIKEY=c x",
         "DBPASSWORD=" + R + " PRIVATE_KEY_PATH=" + R + " APIKEY=" + R + " x"},
        {"make -j8 CC=clang install", "make -j8 CC=clang install"},
        {"curl -H 'Authorization: Bearer abc' https://api",
         "curl -H 'Authorization: Bearer " + R + "' https://api"},
        {"mysql -u root -phunter2", "mysql -u root -p" + R},
        {"git clone https://me:pw@example.com/r.git",
         "git clone https://me:" + R + "@example.com/r.git"},
        {"app --Password=x --password y", "app --Password=" + R + " --password " + R},
        {"app --password  y", "app --password  y"},
        {"aws s3 ls AKIAIOSFODNN7EXAMPLE", "aws s3 ls " + R},
        // An assignment pass that leaves the option rule nothing to do, and both in one text.
        {"env API_KEY=sk-abcdefghijklmnopqrstuv ./x --token t",
         "env API_KEY=" + R + " ./x --token " + R},
        // Case folding beyond ASCII: long s, Kelvin sign, sharp s, dotted capital I.
        {"tool --pa\u017F\u017Fword=hunter2", "tool --pa\u017F\u017Fword=" + R},
        {"tool --to\u212Aen=hunter2", "tool --to\u212Aen=" + R},
        {"tool --pa\u00DFword=hunter2", "tool --pa\u00DFword=" + R},
        {"MY\u017FQL -u root -phunter2", "MY\u017FQL -u root -p" + R},
        {"tool --ap\u0130key=x", "tool --ap\u0130key=x"},
        {"caf\u00E9 --password=x \u2603", "caf\u00E9 --password=" + R + " \u2603"},
    };
    return examples;
}

// A secret value ends where the shell ends its word: what follows it stays as written.
const std::vector<std::pair<std::string, std::string>>& wordEndExamples() {
    static const std::string token = "ghp_" + alnum36;
    static const std::vector<std::pair<std::string, std::string>> examples = {
        // Control operators after an unquoted value, for the assignment pass and the rules.
        {"export GITHUB_TOKEN=" + token + "; echo tok", "export GITHUB_TOKEN=" + R + "; echo tok"},
        {"export GITHUB_TOKEN=" + token + "&&echo tok", "export GITHUB_TOKEN=" + R + "&&echo tok"},
        {"PASSWORD=hunter2;echo x", "PASSWORD=" + R + ";echo x"},
        {"mysql -u root -pS3cret; echo next", "mysql -u root -p" + R + "; echo next"},
        {"tool --token=abc|tee log", "tool --token=" + R + "|tee log"},
        {"sshpass -p hunter2&& ssh host", "sshpass -p " + R + "&& ssh host"},
        {"docker login -u me -p hunter2;docker push x",
         "docker login -u me -p " + R + ";docker push x"},
        {"curl -u alice:pw;ls", "curl -u alice:" + R + ";ls"},
        {"echo $(mysql -pS3cret;echo next)", "echo $(mysql -p" + R + ";echo next)"},
        // The quote that closes the word the value began in.
        {"curl -H \"Authorization: Bearer abc.def.ghi\" https://x",
         "curl -H \"Authorization: Bearer " + R + "\" https://x"},
        {"curl -H 'Authorization: Basic dXNlcjpwYXNz';echo",
         "curl -H 'Authorization: Basic " + R + "';echo"},
        {"sh -c \"PASSWORD=a;b\"", "sh -c \"PASSWORD=" + R + "\""},
        // Text glued to the closing quote is still the word, and may be the secret.
        {"curl -H \"Authorization: Bearer \"abc123 u",
         "curl -H \"Authorization: Bearer " + R + " u"},
        {"curl -H \"Authorization: Bearer abc\"def u",
         "curl -H \"Authorization: Bearer " + R + " u"},
        // Quoted values and quoted operators are the secret, whole.
        {"PASSWORD='a;b c' ./run", "PASSWORD=" + R + " ./run"},
        {"export GITHUB_TOKEN=\"" + token + "\"; echo tok",
         "export GITHUB_TOKEN=" + R + "; echo tok"},
        {"curl -H \"X-API-Key: abc|def\"", "curl -H \"X-API-Key: " + R + "\""},
        {"PASSWORD=a\\;b;c", "PASSWORD=" + R + ";c"},
        {"PASSWORD=a\"b;c\"d;e", "PASSWORD=" + R + ";e"},
        {"PASSWORD=$'a\\'b;c' x", "PASSWORD=" + R + " x"},
        {"PASSWORD=\"a;b x", "PASSWORD=" + R + " x"},
        {"echo hi # it's\nPASSWORD=a'b;c' run", "echo hi # it's\nPASSWORD=" + R + " run"},
        // The words after a cut are searched as well.
        {"TOKEN=abc&SECRET=def ./run", "TOKEN=" + R + "&SECRET=" + R + " ./run"},
        {"mysql -pOne;mysql -pTwo", "mysql -p" + R + ";mysql -p" + R},
        // Nothing before the operator: nothing to hide.
        {"PASSWORD=;echo x", "PASSWORD=;echo x"},
    };
    return examples;
}

// The [start, end) ranges of `input` that placeholders stand for in `output`, found by
// matching the text between the placeholders from left to right.
std::vector<std::pair<size_t, size_t>> hiddenRanges(const std::string& input,
                                                    const std::string& output) {
    std::vector<std::string> pieces;
    for (size_t at = 0;;) {
        const size_t next = output.find(R, at);
        pieces.push_back(output.substr(at, next - at));
        if (next == std::string::npos) {
            break;
        }
        at = next + R.size();
    }
    std::vector<std::pair<size_t, size_t>> ranges;
    size_t at = pieces.front().size();
    for (size_t i = 1; i < pieces.size(); ++i) {
        const size_t next = i + 1 == pieces.size() ? input.size() - pieces[i].size()
                                                   : input.find(pieces[i], at + 1);
        ranges.emplace_back(at, next);
        at = next + pieces[i].size();
    }
    return ranges;
}

}  // namespace

TEST(SecretRedactor, PlaceholderIsTheAngleQuotedWord) {
    EXPECT_EQ(SR::placeholder, "\u2039redacted\u203A");
    EXPECT_EQ(SR::placeholder.size(), 14u);
}

TEST(SecretRedactor, EveryRuleRedactsItsPositiveExamplesAndLeavesItsNegativeOnes) {
    const auto rules = SR::rules();
    ASSERT_EQ(rules.size(), 20u);
    ASSERT_EQ(ruleExamples().size(), rules.size());
    for (const auto& examples : ruleExamples()) {
        const SR::Rule& rule = rules[static_cast<size_t>(examples.rule - 1)];
        ASSERT_TRUE(rule.regex().isValid()) << rule.pattern();
        EXPECT_EQ(rule.isCaseInsensitive(), examples.rule <= 8) << examples.rule;
        for (const auto& [input, expected] : examples.positive) {
            EXPECT_EQ(applyRule(rule, input), expected) << "rule " << examples.rule;
        }
        for (const auto& input : examples.negative) {
            EXPECT_EQ(applyRule(rule, input), input) << "rule " << examples.rule;
        }
    }
}

TEST(SecretRedactor, RedactsAssignmentsThenEveryRule) {
    for (const auto& [input, expected] : commandExamples()) {
        EXPECT_EQ(SR::redact(input), expected) << input;
    }
}

TEST(SecretRedactor, SecretValuesEndWhereTheShellWordEnds) {
    for (const auto& [input, expected] : wordEndExamples()) {
        EXPECT_EQ(SR::redact(input), expected) << input;
        EXPECT_EQ(SR::redact(input, SR::Prefilter::runEveryRule), expected) << input;
    }
}

TEST(SecretRedactor, HidesSecretsInEveryShellsAndToolsSyntaxAndChangesNothingElse) {
    for (const auto& [command, stored] : korvane::testing::shellSyntaxRedactionCases()) {
        EXPECT_EQ(SR::redact(command), stored) << command;
        EXPECT_EQ(SR::redact(command, SR::Prefilter::runEveryRule), stored) << command;
    }
}

TEST(SecretRedactor, TypedTextAfterAUrlAndAPunctuationMarkStays) {
    for (const auto& [command, stored] : korvane::testing::urlThenPunctuationCases()) {
        EXPECT_EQ(SR::redact(command), stored) << command;
        EXPECT_EQ(SR::redact(command, SR::Prefilter::runEveryRule), stored) << command;
    }
}

// Each cut sends the search back over the rest of the text, so a long chain of cuts stops
// cutting at some point: from there on the values take all the pattern matched. Nothing of
// the chain may show, wherever that point lies.
TEST(SecretRedactor, ChainedSecretsWithoutSpacesStayHidden) {
    for (const std::string unit : {"API_TOKEN=s3cr3t;", "curl -u a:s3cr3t&", "x --token=s3cr3t|"}) {
        const std::string redacted = SR::redact(repeated(unit, 200) + " done");
        EXPECT_EQ(redacted.find("s3cr3t"), std::string::npos) << unit;
        EXPECT_TRUE(redacted.starts_with(SR::redact(unit))) << unit;
        EXPECT_TRUE(redacted.ends_with(" done")) << unit;
    }
}

// What a rule's pattern replaces alone is what the redactor hid before values ended with
// their word: the redactor must still hide all of it but the closing quote it used to take.
TEST(SecretRedactor, EveryRuleExampleStaysHiddenThroughTheWholeRedactor) {
    for (const auto& examples : ruleExamples()) {
        const SR::Rule& rule = SR::rules()[static_cast<size_t>(examples.rule - 1)];
        for (const auto& [input, expected] : examples.positive) {
            const auto before = hiddenRanges(input, applyRule(rule, input));
            const auto now = hiddenRanges(input, SR::redact(input));
            for (auto [start, end] : before) {
                while (end > start && (input[end - 1] == '\'' || input[end - 1] == '"')) {
                    --end;
                }
                const bool covered = std::any_of(now.begin(), now.end(), [&](const auto& range) {
                    return range.first <= start && end <= range.second;
                });
                EXPECT_TRUE(covered) << "rule " << examples.rule << ": " << input << " hides "
                                     << input.substr(start, end - start) << " no more";
            }
        }
    }
}

TEST(SecretRedactor, TextWithoutSecretsComesBackByteForByte) {
    const std::string illFormed = "printf '\xff\xfe' | od -c";
    EXPECT_EQ(SR::redact(illFormed), illFormed);
    const std::string withNul("echo a\0b", 8);
    EXPECT_EQ(SR::redact(withNul), withNul);
}

TEST(SecretRedactor, PrefilterGivesTheSameResultAsRunningEveryRule) {
    std::vector<std::string> texts;
    for (const auto& examples : ruleExamples()) {
        for (const auto& [input, expected] : examples.positive) {
            texts.push_back(input);
        }
        texts.insert(texts.end(), examples.negative.begin(), examples.negative.end());
    }
    for (const auto& [input, expected] : commandExamples()) {
        texts.push_back(input);
    }
    // Every text in upper and lower case too, and all of them in one line.
    const size_t count = texts.size();
    std::string all;
    for (size_t i = 0; i < count; ++i) {
        icu::UnicodeString text = icu::UnicodeString::fromUTF8(texts[i]);
        std::string upper, lower;
        icu::UnicodeString(text).toUpper(icu::Locale::getRoot()).toUTF8String(upper);
        icu::UnicodeString(text).toLower(icu::Locale::getRoot()).toUTF8String(lower);
        texts.push_back(upper);
        texts.push_back(lower);
        all += texts[i] + " ; ";
    }
    texts.push_back(all);

    for (const auto& text : texts) {
        EXPECT_EQ(SR::redact(text, SR::Prefilter::skipRulesThatCannotMatch),
                  SR::redact(text, SR::Prefilter::runEveryRule))
            << text;
    }
}

// Texts of 90 to 260 KB: compared with EXPECT_TRUE so that a failure names the case, not
// the whole text.
TEST(SecretRedactor, QuadraticInputsEndWithTheSecretNotInTheClear) {
    korvane::testing::TemporaryContainer container;  // the time-out is logged
    const std::string mysqlRun = repeated("mysql ", 20000);
    const std::string dockerRun = repeated("docker login ", 20000);
    const std::string braces = repeated("{{a", 30000);

    // Each "mysql" or "docker login" starts a scan to the end of the text for a "-p" that
    // never comes: the budget runs out, and the whole text goes.
    for (const auto prefilter :
         {SR::Prefilter::skipRulesThatCannotMatch, SR::Prefilter::runEveryRule}) {
        EXPECT_TRUE(SR::redact("mysql -u root -phunter2 ; " + mysqlRun, prefilter) == R);
        EXPECT_TRUE(SR::redact("docker login -p hunter2 ; " + dockerRun, prefilter) == R);
    }

    // Without a "-p" those rules cannot match and are skipped: the text stays whole.
    EXPECT_TRUE(SR::redact(mysqlRun) == mysqlRun);
    EXPECT_TRUE(SR::redact(dockerRun) == dockerRun);
    EXPECT_TRUE(SR::redact(braces) == braces);

    // Linear work: only the secret goes.
    EXPECT_TRUE(SR::redact(mysqlRun + "-phunter2") == mysqlRun + "-p" + R);
    EXPECT_TRUE(SR::redact("curl --password=hunter2 " + braces) ==
                "curl --password=" + R + " " + braces);
    EXPECT_TRUE(SR::redact("API_TOKEN=" + braces + " x") == "API_TOKEN=" + R + " x");
    EXPECT_TRUE(SR::redact(braces + " --token=hunter2") == braces + " --token=" + R);
}

TEST(SecretRedactor, SensitiveNamesFollowTheirWords) {
    const std::pair<const char*, bool> cases[] = {
        {"GITHUB_TOKEN", true},
        {"DB_PASSWORD", true},
        {"dbPassword", true},
        {"AWSSecretKey", true},
        {"APIKEY", true},
        {"DBPASSWORD", true},
        {"PRIVATE_KEY_PATH", true},
        {"AWS_ACCESS_KEY_ID", true},
        {"api_key", true},
        {"MYSQL_PWD", true},
        {"myPwd", true},
        {"SSH_AUTH_SOCK", true},
        {"SSHPASS", false},
        {"PASS", true},
        {"client_credentials", true},
        {"GPG_PASSPHRASE", true},
        {"PWD", false},
        {"OLD_PWD", false},
        {"OldPwd", false},
        {"PASSPORT", false},
        {"TOKENIZER", false},
        {"MY2FA", false},
        {"token2", false},
        {"SECRETS", false},
        {"KEY_API", false},
        {"", false},
        {"__", false},
        {"PATH", false},
        {"HOME", false},
    };
    for (const auto& [name, sensitive] : cases) {
        EXPECT_EQ(SR::isSensitiveName(name), sensitive) << name;
    }
}

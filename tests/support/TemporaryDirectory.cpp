/*
 * Creates and removes unique temporary folders, sets environment variables for a scope, and
 * combines both in a container folder that KORVANE_CONTAINER points at. TemporaryContainer builds
 * directory_ before environment_, in declaration order, so the folder exists when the variable is
 * set, and the variable is restored before the folder is removed.
 */
#include "support/TemporaryDirectory.h"

#include <stdlib.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "KorvaneKit/platform/Env.h"

namespace korvane::testing {

namespace {

std::filesystem::path temporaryFolder() {
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    return base != nullptr && *base != '\0' ? base : "/tmp";
}

}  // namespace

TemporaryDirectory::TemporaryDirectory() : TemporaryDirectory(temporaryFolder()) {}

TemporaryDirectory::TemporaryDirectory(const std::filesystem::path& base) {
    const std::string pattern = (base / "korvane-test-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable, null-terminated copy rather
    // than the string's const buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed in " + base.string());
    }
    path_ = buffer.data();
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) {
        // The old value is copied before setenv, which may invalidate the pointer getenv returned;
        // an absent variable leaves previous_ empty and is unset again on restore.
        previous_ = old;
    }
    if (value) {
        ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

ScopedEnvironment::~ScopedEnvironment() {
    if (previous_) {
        ::setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

TemporaryContainer::TemporaryContainer()
    : environment_("KORVANE_CONTAINER", directory_.path().string()) {
    Env::defaultEnv().logSink().reopen();
}

TemporaryContainer::~TemporaryContainer() {
    Env::defaultEnv().logSink().reopen();
}

std::filesystem::path TemporaryContainer::databasePath() const {
    return directory_.path() / "Korvane" / "db.sqlite";
}

}  // namespace korvane::testing

#pragma once

namespace korvane {

// The onboarding wizard's pages, in the order the user goes through them.
enum class WizardStep { hello, shellConfigure, backgroundProcess, finish };

}  // namespace korvane

// Points the profile folder (XDG_CONFIG_HOME) and the program path at a test's own folder for
// the object's lifetime, then restores XDG_CONFIG_HOME as it was and the real program path.
#pragma once

#include <string>

#include "platform/core/paths.h"
#include "tests/support/scoped_env.h"

namespace testing_support {

class ProfileEnv {
 public:
  ProfileEnv(const std::string& config_home, const std::string& program_path)
      : config_home_("XDG_CONFIG_HOME", config_home) {
    platform::SetProgramPath(program_path);
  }
  ~ProfileEnv() { platform::SetProgramPath(""); }
  ProfileEnv(const ProfileEnv&) = delete;
  ProfileEnv& operator=(const ProfileEnv&) = delete;

 private:
  ScopedEnv config_home_;
};

}  // namespace testing_support

// Files a process may not open, for runs where /dev/null and the rest of
// /dev are refused: the kernel's Landlock sandbox, which any user may set
// up for his own process, limits opening files for reading and writing to
// the folders named. Nothing else (pipes, descriptors already open,
// running programs) is limited.
#pragma once

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace e2e {

// Whether this kernel has the sandbox.
inline bool CanRefuseFiles() {
  return syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) >= 1;
}

// From now on this process, and what it starts, opens files for reading
// only below `readable` and for reading and writing only below `writable`.
// False when that could not be set up. Made to run between fork and exec.
inline bool RefuseFilesOutside(const std::vector<std::string>& readable,
                               const std::vector<std::string>& writable) {
  constexpr __u64 READ = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
  constexpr __u64 WRITE = LANDLOCK_ACCESS_FS_WRITE_FILE;
  landlock_ruleset_attr ruleset{};
  ruleset.handled_access_fs = READ | WRITE;
  const int rules = static_cast<int>(
      syscall(SYS_landlock_create_ruleset, &ruleset, sizeof ruleset, 0));
  if (rules < 0) return false;
  auto allow = [&](const std::string& path, __u64 access) {
    landlock_path_beneath_attr beneath{};
    beneath.allowed_access = access;
    beneath.parent_fd = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (beneath.parent_fd < 0) return true;  // a folder this machine lacks
    const bool added =
        syscall(SYS_landlock_add_rule, rules, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) == 0;
    close(beneath.parent_fd);
    return added;
  };
  for (const std::string& path : readable) {
    if (!allow(path, READ)) return false;
  }
  for (const std::string& path : writable) {
    if (!allow(path, READ | WRITE)) return false;
  }
  const bool limited = prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                       syscall(SYS_landlock_restrict_self, rules, 0) == 0;
  close(rules);
  return limited;
}

}  // namespace e2e

#pragma once

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

// Runs `save` as a user whom permission bits bind: root ignores them, so as root it runs in a
// child process as the unprivileged user 65534, which is given `folders` (and what is in them)
// first and starts in the first of them. The result of `save`, nullopt when it cannot be shown
// here.
inline std::optional<bool> AsUser(const std::vector<std::filesystem::path>& folders,
                                  const std::function<std::optional<bool>()>& save) {
#ifndef _WIN32
  if (geteuid() == 0) {
    constexpr uid_t kUser = 65534;
    const pid_t child = fork();
    if (child == 0) {
      int code = 3;
      std::error_code ec;
      bool given = !folders.empty();
      for (const std::filesystem::path& folder : folders) {
        given = chown(folder.c_str(), kUser, kUser) == 0 && given;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec))
          given = lchown(entry.path().c_str(), kUser, kUser) == 0 && given;
      }
      // It starts in a folder it may enter, not in the caller's (which may be root's home).
      if (given && chdir(folders[0].c_str()) == 0 && setgid(kUser) == 0 && setuid(kUser) == 0) {
        const std::optional<bool> saved = save();
        code = saved ? (*saved ? 1 : 0) : 2;
      }
      _exit(code);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 2) {
      ADD_FAILURE() << "the save as user " << kUser << " did not run (status " << status << ")";
      return std::nullopt;
    }
    return WEXITSTATUS(status) == 2 ? std::nullopt : std::optional<bool>(WEXITSTATUS(status) == 1);
  }
#endif
  (void)folders;
  return save();
}

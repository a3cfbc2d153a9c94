/*
 * Keeps one failure text for the whole process; the mutex guards each access, and readers get a
 * copy.
 */
#include "NetworkFailure.h"

#include <mutex>

namespace {

std::mutex g_mutex;
std::string g_failure;

}  // namespace

void SetNetworkFailure(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_failure = text;
}

void ClearNetworkFailure() { SetNetworkFailure(std::string()); }

std::string LastNetworkFailure() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_failure;
}

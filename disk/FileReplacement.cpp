#include "FileReplacement.h"

#include <random>

std::string FileReplacement::NewTemporaryPath(const std::string& path) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device device;
  std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
  std::string name = path + ".tmp-";
  for (int i = 0; i < 6; ++i) name += kChars[pick(device)];
  return name;
}

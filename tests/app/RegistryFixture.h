#pragma once

#include <windows.h>

#include <string>

#include <gtest/gtest.h>

// A registry key of the tests' own under HKEY_CURRENT_USER\Software, removed before and after
// each test, and the helpers to look at what the profile functions left there.
class RegistryFixture : public ::testing::Test {
 protected:
  static constexpr const char* kRegistryKey = "veltrask app tests";
  static constexpr const char* kAppName = "veltrask-test";
  static std::string AppKeyPath() { return std::string("Software\\") + kRegistryKey + "\\" + kAppName; }
  static std::string SettingsPath() { return AppKeyPath() + "\\Settings"; }

  RegistryFixture() { RemoveTestKey(); }
  ~RegistryFixture() override { RemoveTestKey(); }

  static void RemoveTestKey() { RegDeleteTreeA(HKEY_CURRENT_USER, (std::string("Software\\") + kRegistryKey).c_str()); }

  static bool KeyExists(const std::string& path) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }

  // Sets a value of any type under Settings, creating the keys.
  static void SetRawValue(const char* name, DWORD type, const void* data, DWORD size) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, SettingsPath().c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
  }

  static void SetComPort(DWORD value) { SetRawValue("ComPort", REG_DWORD, &value, sizeof value); }

  // The stored value: type and bytes; false when there is none.
  static bool ReadRawValue(const char* name, DWORD& type, std::string& bytes) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, SettingsPath().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    char data[64];
    DWORD size = sizeof data;
    LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return false;
    bytes.assign(data, size);
    return true;
  }

  // Makes storing refused: the application's key becomes volatile, and a volatile key takes no
  // lasting subkey, so "Settings" can be neither created nor (for reading) opened.
  static void MakeStoreRefused() {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, AppKeyPath().c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_READ,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
};

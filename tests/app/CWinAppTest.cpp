/*
 * Checks how CWinApp gets its name and how it reads and writes whole numbers in a registry-backed
 * profile. RegistryFixture gives raw access to the key, so a test can plant values of other types
 * and sizes, or look at the stored bytes without going through the class's own reader.
 * SetRegistryKey has to come before any store; one test leaves it out to see the refusal.
 */
#include "CWinApp.h"

#include <cstring>

#include "RegistryFixture.h"

namespace {

using ProfileTest = RegistryFixture;

TEST_F(ProfileTest, WithoutANameTheApplicationIsNamedAfterTheExecutable) {
  // The test program has no application-title string, so its file name counts.
  CWinApp app;
  EXPECT_EQ(app.AppName(), "veltrask_app_tests");
  EXPECT_EQ(AfxGetApp(), &app);
}

TEST_F(ProfileTest, ReadingCreatesTheKeysButNotTheValue) {
  CWinApp app(kAppName);
  app.SetRegistryKey(kRegistryKey);
  EXPECT_EQ(static_cast<int>(app.GetProfileInt("Settings", "ComPort", 1)), 1);
  EXPECT_TRUE(KeyExists(SettingsPath()));
  DWORD type;
  std::string bytes;
  EXPECT_FALSE(ReadRawValue("ComPort", type, bytes));
}

TEST_F(ProfileTest, StoredValuesAreReadOnlyAsFourByteDwords) {
  struct Row {
    const char* label;
    DWORD type;
    std::string bytes;
    int expected;
  };
  // Named variables, because the rows copy their bytes straight from memory.
  const DWORD seven = 7, minusThree = static_cast<DWORD>(-3);
  const Row rows[] = {
      {"dword 7", REG_DWORD, std::string(reinterpret_cast<const char*>(&seven), 4), 7},
      // negative numbers survive the unsigned registry type
      {"dword -3", REG_DWORD, std::string(reinterpret_cast<const char*>(&minusThree), 4), -3},
      // larger than 4 bytes: the default
      {"qword", REG_QWORD, std::string("\x07\0\0\0\0\0\0\0", 8), 1},
      {"binary of 8 bytes", REG_BINARY, std::string("\x07\0\0\0\x01\0\0\0", 8), 1},
      // a text that looks like a number is still no number
      {"string", REG_SZ, std::string("7\0", 2), 1},
      {"dword of 2 bytes", REG_DWORD, std::string("\x07\0", 2), 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Nothing left by the previous row may decide this one.
    RemoveTestKey();
    SetRawValue("ComPort", row.type, row.bytes.data(), static_cast<DWORD>(row.bytes.size()));
    CWinApp app(kAppName);
    app.SetRegistryKey(kRegistryKey);
    // The cast to int brings the sign back: -3 is stored as 0xFFFFFFFD and must read as -3 again.
    EXPECT_EQ(static_cast<int>(app.GetProfileInt("Settings", "ComPort", 1)), row.expected);
  }
}

TEST_F(ProfileTest, WritingStoresADwordAndCreatesTheKeys) {
  CWinApp app(kAppName);
  app.SetRegistryKey(kRegistryKey);
  ASSERT_TRUE(app.WriteProfileInt("Settings", "ComPort", 3));
  DWORD type = 0;
  std::string bytes;
  ASSERT_TRUE(ReadRawValue("ComPort", type, bytes));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  // Low byte first. The explicit length 4 keeps the zero bytes, at which a plain literal would
  // end.
  EXPECT_EQ(bytes, std::string("\x03\0\0\0", 4));
  EXPECT_EQ(static_cast<int>(app.GetProfileInt("Settings", "ComPort", 1)), 3);
}

TEST_F(ProfileTest, ARefusedStoreReportsFailureAndReadingFallsBackToTheDefault) {
  MakeStoreRefused();
  CWinApp app(kAppName);
  app.SetRegistryKey(kRegistryKey);
  EXPECT_FALSE(app.WriteProfileInt("Settings", "ComPort", 3));
  // The default 1, not 3: the refused value must not linger in the object.
  EXPECT_EQ(static_cast<int>(app.GetProfileInt("Settings", "ComPort", 1)), 1);
}

TEST_F(ProfileTest, WithoutARegistryKeyNothingIsStored) {
  CWinApp app(kAppName);
  EXPECT_FALSE(app.WriteProfileInt("Settings", "ComPort", 3));
  EXPECT_EQ(static_cast<int>(app.GetProfileInt("Settings", "ComPort", 1)), 1);
  EXPECT_FALSE(KeyExists(SettingsPath()));
}

}  // namespace

#pragma once

#include <gtest/gtest.h>

#include "ReadoutRecord.h"

// Every field of two records alike: info texts, position code, and each row's label, text,
// value and whether it has none (the reason may differ: a log does not keep it).
inline void ExpectSameRecord(const ReadoutRecord& a, const ReadoutRecord& b) {
  EXPECT_EQ(a.info, b.info);
  EXPECT_EQ(a.positionCode, b.positionCode);
  ASSERT_EQ(a.parametersRead, b.parametersRead);
  for (int row = 0; row < kParameterCount; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(a.rows[row].label, b.rows[row].label);
    EXPECT_EQ(a.rows[row].text, b.rows[row].text);
    EXPECT_EQ(a.rows[row].value, b.rows[row].value);
    EXPECT_EQ(a.rows[row].noValue.has_value(), b.rows[row].noValue.has_value());
  }
}

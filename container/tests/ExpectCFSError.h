// Expects a statement to raise the platform's general exception (or one
// derived from it) with exactly the given message.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/Exceptions.h"

#define EXPECT_CFS_ERROR(statement, message)                          \
  do {                                                                \
    bool cfsRaised = false;                                           \
    try {                                                             \
      statement;                                                      \
    } catch (const platform::Exception& cfsThrown) {                  \
      cfsRaised = true;                                               \
      EXPECT_EQ(std::string(cfsThrown.what()), std::string(message)); \
    }                                                                 \
    EXPECT_TRUE(cfsRaised) << "no exception from " #statement;        \
  } while (0)

#include "platform/rtl/ScopeGuard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using platform::TOnFailure;
using platform::TScopeExit;

struct First : std::runtime_error {
  First() : std::runtime_error("first") {}
};
struct Second : std::runtime_error {
  Second() : std::runtime_error("second") {}
};

// Runs a scope holding a guard of the kind OnFailure says over a counter; the
// scope fails with First when fail is set. Returns how often the undo ran.
template <bool OnFailure>
int UndosOf(bool fail) {
  int undos = 0;
  auto undo = [&] { ++undos; };
  try {
    std::conditional_t<OnFailure, TOnFailure<decltype(undo)>, TScopeExit<decltype(undo)>> guard(undo);
    if (fail) throw First();
  } catch (const First&) {
    // The scope's own error, as the case asked; what counts is the undo.
  }
  return undos;
}

TEST(ScopeGuards, EachUndoesOnTheExitsItIsFor) {
  struct Case {
    const char* name;
    int (*undos)(bool);
    bool fail;
    int expected;
  };
  const Case cases[] = {
      {"scope exit, normal exit", &UndosOf<false>, false, 1},
      {"scope exit, error", &UndosOf<false>, true, 1},
      {"on failure, normal exit", &UndosOf<true>, false, 0},
      {"on failure, error", &UndosOf<true>, true, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.undos(c.fail), c.expected) << c.name;
}

TEST(ScopeGuards, ADismissedGuardUndoesNothing) {
  int undos = 0;
  try {
    TScopeExit exit([&] { ++undos; });
    TOnFailure failure([&] { ++undos; });
    exit.Dismiss();
    failure.Dismiss();
    throw First();
  } catch (const First&) {
    // The scope's own error, as the case asked; what counts is the undo.
  }
  EXPECT_EQ(undos, 0);
}

// While unwinding, a failing undo is dropped: the caller gets the first
// error, and the guards made before it still undo.
TEST(ScopeGuards, AFailingUndoWhileUnwindingLeavesTheFirstErrorToTheCaller) {
  std::vector<std::string> undone;
  try {
    TScopeExit outer([&] { undone.push_back("outer"); });
    TOnFailure failing([&] {
      undone.push_back("failing");
      throw Second();
    });
    TScopeExit alsoFailing([&] {
      undone.push_back("also failing");
      throw Second();
    });
    throw First();
  } catch (const First&) {
    undone.push_back("caller got the first error");
  } catch (...) {
    ADD_FAILURE() << "the undo's error replaced the first one";
  }
  EXPECT_EQ(undone, (std::vector<std::string>{"also failing", "failing", "outer", "caller got the first error"}));
}

// On a normal exit the undo is the scope's last step: its failure is the
// scope's error, as a last statement's would be.
TEST(ScopeGuards, AFailingUndoOnANormalExitIsTheScopesError) {
  EXPECT_THROW({ TScopeExit guard([] { throw Second(); }); }, Second);
}

// A scope that runs inside a destructor during unwinding and ends normally is
// no failure of its own: the on-failure guard counts the errors in flight
// from its making.
TEST(ScopeGuards, AScopeEndingNormallyDuringAnotherUnwindingIsNoFailure) {
  int innerUndos = -1;
  struct Cleaner {
    int* undos;
    ~Cleaner() {
      int count = 0;
      {
        TOnFailure inner([&] { ++count; });
      }
      *undos = count;
    }
  };
  try {
    Cleaner cleaner{&innerUndos};
    throw First();
  } catch (const First&) {
    // The scope's own error, as the case asked; what counts is the undo.
  }
  EXPECT_EQ(innerUndos, 0);
}

}  // namespace

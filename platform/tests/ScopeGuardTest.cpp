#include "platform/rtl/ScopeGuard.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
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

// Each kind of guard on each way out of its scope, with how often it undoes.
struct ExitCase {
  const char* name;
  int (*undos)(bool);
  bool fail;
  int expected;
};
const ExitCase kExitCases[] = {
    {"scope exit, normal exit", &UndosOf<false>, false, 1},
    {"scope exit, error", &UndosOf<false>, true, 1},
    {"on failure, normal exit", &UndosOf<true>, false, 0},
    {"on failure, error", &UndosOf<true>, true, 1},
};

TEST(ScopeGuards, EachUndoesOnTheExitsItIsFor) {
  for (const ExitCase& c : kExitCases) EXPECT_EQ(c.undos(c.fail), c.expected) << c.name;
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

// Runs work inside a destructor while an exception of its own unwinds the
// stack, depth times nested: each level's destructor runs during the
// unwinding of the level around it.
void DuringUnwinding(int depth, const std::function<void()>& work) {
  if (depth == 0) {
    work();
    return;
  }
  struct Runner {
    int depth;
    const std::function<void()>& work;
    ~Runner() { DuringUnwinding(depth - 1, work); }
  };
  try {
    Runner runner{depth, work};
    throw Second();
  } catch (const Second&) {
    // Thrown only to have the runner's destructor run while it unwinds.
  }
}

// The guards read the count of exceptions in flight on their thread at their
// making and at their end: inside destructors that run while other errors
// unwind (one and two deep), and on a thread of its own started meanwhile,
// whose count is not the starting thread's, each guard still undoes on its own
// scope's error, and an on-failure guard stays quiet on a normal exit.
TEST(ScopeGuards, EachUndoesOnItsOwnScopesErrorsWhileOthersUnwind) {
  auto runCases = [&](const std::string& where) {
    for (const ExitCase& c : kExitCases) EXPECT_EQ(c.undos(c.fail), c.expected) << c.name << ", " << where;
  };
  for (const int depth : {1, 2}) {
    const std::string where = "inside " + std::to_string(depth) + " unwindings";
    DuringUnwinding(depth, [&] {
      EXPECT_EQ(std::uncaught_exceptions(), depth) << where;
      runCases(where);
      std::thread other([&] {
        EXPECT_EQ(std::uncaught_exceptions(), 0) << where << ", other thread";
        runCases("a thread started " + where);
      });
      other.join();
      // The other thread's guards left this thread's count as it was.
      runCases(where + ", after the other thread");
    });
  }
}

// The guards' count of exceptions in flight is the runtime's own, on every
// thread, at every depth of nested unwinding, before and after a thread's
// first guard.
TEST(ScopeGuards, TheirCountOfExceptionsInFlightIsTheRuntimes) {
  auto compare = [](const char* thread) {
    EXPECT_EQ(platform::scope_detail::ExceptionsInFlight(), 0) << thread;
    for (const int depth : {1, 2, 3})
      DuringUnwinding(depth, [&] {
        EXPECT_EQ(platform::scope_detail::ExceptionsInFlight(), std::uncaught_exceptions()) << thread;
        EXPECT_EQ(std::uncaught_exceptions(), depth) << thread;
      });
    EXPECT_EQ(platform::scope_detail::ExceptionsInFlight(), 0) << thread;
  };
  compare("the test's thread");
  std::thread other([&] { compare("a thread of its own"); });
  other.join();
  // A thread whose first look at the count comes while it unwinds.
  std::thread unwinding([] { DuringUnwinding(1, [] { EXPECT_EQ(platform::scope_detail::ExceptionsInFlight(), 1); }); });
  unwinding.join();
}

}  // namespace
